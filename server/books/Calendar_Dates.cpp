#include "server/books/Calendar_Dates.h"

#include "core/Exception.h"

#include <QDate>

bool IsCalendarDate(int date)
{
    if (date < 19000101 || date > 20991231)
        return false;
    return QDate(date / 10000, date / 100 % 100, date % 100).isValid();
}

QString NotCalendarDateText(const QString &field, int date)
{
    return BiText(QStringLiteral("التاريخ (@2) في الحقل @1 غير صحيح: يجب أن يكون تاريخا بين 1900-01-01 و 2099-12-31."),
                  QStringLiteral(
                      "The date (@2) of the field @1 is not a calendar date between 1900-01-01 and 2099-12-31."))
        .replace(QStringLiteral("@1"), field)
        .replace(QStringLiteral("@2"), QString::number(date));
}

void RequireCalendarDate(const char *field, int date, bool optional)
{
    if ((optional && date == 0) || IsCalendarDate(date))
        return;
    throw Exception(NotCalendarDateText(QLatin1String(field), date));
}
