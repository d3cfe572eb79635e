#pragma once

// The amounts the database keeps exactly, on both engines: at most 99,999,999,999.9999 in size
// and four decimals. The file engine stores an amount as a double, which carries fifteen
// significant digits; anything larger would come back rounded, so the server refuses it on
// every engine alike rather than store one figure and post another. An amount with more than
// four decimals is refused too, never rounded.

#include "core/Money.h"

#include <QString>

// 99,999,999,999.9999: the largest amount in size the database keeps exactly.
constexpr Money kLargestStoredAmount = Money::fromRaw(999'999'999'999'999LL);

// True when the amount is no larger in size than kLargestStoredAmount.
bool IsStoredExactly(Money amount);

// Refuses (Exception, in the reading order's language) an amount larger in size than
// kLargestStoredAmount; field names the column in the message (empty: no column named).
void RequireStoredExactly(Money amount, const QString &field = QString());

// True when the decimal text has more than four decimals that are not trailing zeros
// ("1.23456" does, "1.23450" does not).
bool HasMoreThanFourDecimals(const QString &text);

// The refusal of an amount text with more than four decimals, naming the field when one is
// given.
QString TooManyDecimalsText(const QString &text, const QString &field = QString());
