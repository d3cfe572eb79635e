#pragma once

// The one form of an amount on every screen, list, footer and paper: rounded to two decimals, a
// half to the even digit (as Money rounds, and the display formats with it), thousands grouped
// with "," ("1,000.50", "-14,100.59", "1,800.08" for 1800.075, "0.00"). AmountFormat is the display format
// (data/DisplayFormat.h) that shows the same text; fields and printed placeholders of amounts use it.

#include "core/Money.h"

#include <QString>

inline const QString AmountFormat = QStringLiteral("#,##0.00");

// The amount as it is shown: rounded to two decimals, a half to the even digit. What is added up
// or carried (a QR code's figures) beside shown amounts is made of these.
Money ShownAmount(Money amount);
// ShownAmount's figure with grouped thousands and two decimals.
QString AmountText(Money amount);
