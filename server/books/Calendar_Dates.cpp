/*
 * Checks that a yyyymmdd integer is a real date within the kept range and turns a failure into an
 * exception naming the field and the value.
 */
#include "server/books/Calendar_Dates.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QDate>

bool IsCalendarDate(int date)
{
    if (date < 19000101 || date > 20991231)
        return false;
    // 20250230 splits into 2025, 2 and 30, which QDate rejects.
    return QDate(date / 10000, date / 100 % 100, date % 100).isValid();
}

QString NotCalendarDateText(const QString &field, int date)
{
    return SvrText(TSvrText::TheDateOfTheFieldIs)
        .replace(QStringLiteral("@1"), field)
        .replace(QStringLiteral("@2"), QString::number(date));
}

void RequireCalendarDate(const char *field, int date, bool optional)
{
    if ((optional && date == 0) || IsCalendarDate(date))
        return;
    throw Exception(NotCalendarDateText(QLatin1String(field), date));
}
