#include "core/Money_Limits.h"

#include "core/Exception.h"

namespace {

// "of <field> " when a field is named, else nothing, in each language.
QString OfFieldArabic(const QString &field)
{
    return field.isEmpty() ? QString() : QStringLiteral("في الحقل ") + field + u' ';
}

QString OfFieldEnglish(const QString &field)
{
    return field.isEmpty() ? QString() : QStringLiteral("of ") + field + u' ';
}

} // namespace

bool IsStoredExactly(Money amount)
{
    return amount <= kLargestStoredAmount && amount >= -kLargestStoredAmount;
}

void RequireStoredExactly(Money amount, const QString &field)
{
    if (IsStoredExactly(amount))
        return;
    const QString limit = QStringLiteral("99,999,999,999.9999");
    throw Exception(BiText(QStringLiteral("المبلغ ") + amount.toString() + u' ' + OfFieldArabic(field)
                               + QStringLiteral("أكبر من ") + limit
                               + QStringLiteral("، وهو أكبر مبلغ تحفظه قاعدة البيانات بدقة."),
                           QStringLiteral("The amount ") + amount.toString() + u' ' + OfFieldEnglish(field)
                               + QStringLiteral("is larger than ") + limit
                               + QStringLiteral(", the largest amount the database keeps exactly.")));
}

bool HasMoreThanFourDecimals(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype point = trimmed.indexOf(u'.');
    if (point < 0)
        return false;
    QStringView decimals = QStringView(trimmed).mid(point + 1);
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    return decimals.size() > 4;
}

QString TooManyDecimalsText(const QString &text, const QString &field)
{
    return BiText(QStringLiteral("المبلغ ") + text.trimmed() + u' ' + OfFieldArabic(field)
                      + QStringLiteral("فيه أكثر من أربعة أرقام عشرية."),
                  QStringLiteral("The amount ") + text.trimmed() + u' ' + OfFieldEnglish(field)
                      + QStringLiteral("has more than four decimals."));
}
