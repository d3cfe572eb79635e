/*
 * Guards the range and the decimals of amounts. The range is tested on a Money, but the decimals
 * on the raw text, because parsing into Money would already have rounded them.
 */
#include "core/Money_Limits.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

bool IsStoredExactly(Money amount)
{
    // Negating the limit, not the amount, matters: the lowest 64-bit amount has no negative and
    // would throw.
    return amount <= kLargestStoredAmount && amount >= -kLargestStoredAmount;
}

void RequireStoredExactly(Money amount, const QString &field)
{
    if (IsStoredExactly(amount))
        return;
    const QString limit = QStringLiteral("99,999,999,999.9999");
    throw Exception(field.isEmpty() ? SvrText(TSvrText::AmountTooLarge, amount.toString(), limit)
                                    : SvrText(TSvrText::AmountOfFieldTooLarge, amount.toString(), field, limit));
}

bool HasMoreThanFourDecimals(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype point = trimmed.indexOf(u'.');
    if (point < 0)
        return false;
    QStringView decimals = QStringView(trimmed).mid(point + 1);
    // "1.23450" leaves "2345", four digits, and passes; "1.23456" leaves five.
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    return decimals.size() > 4;
}

QString TooManyDecimalsText(const QString &text, const QString &field)
{
    return field.isEmpty() ? SvrText(TSvrText::AmountTooManyDecimals, text.trimmed())
                           : SvrText(TSvrText::AmountOfFieldTooManyDecimals, text.trimmed(), field);
}
