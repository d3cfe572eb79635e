#pragma once

// Amounts in Arabic words, as vouchers and receipts print them beside the digits.

#include "core/Money.h"

#include <QString>
#include <QStringList>

// The whole part of the amount, after rounding it to two decimals, in Arabic words with the
// currency word in the form each number calls for. currencyWords holds four forms in this order:
// singular, dual, plural (three to ten) and the accusative singular that follows eleven and more
// (as "ريال", "ريالان", "ريالات", "ريالاً"). An amount below 1 gives a blank and the singular;
// a negative amount or one of 10^12 or more gives the empty text.
QString AmountToArabicWords(const QStringList &currencyWords, Money amount);
