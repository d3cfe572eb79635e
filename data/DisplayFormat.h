#pragma once

// The display formats of number, money and date fields (TField::DisplayFormat).
//
// Numbers: an optional literal prefix, a digit pattern of "0", "#", "," and ".", and an optional
// literal suffix; text in double or single quotes is copied without the quotes.
//  - "0" is a digit always shown, "#" a digit shown only when significant;
//  - a "," anywhere in the integer part groups the digits by thousands with ",";
//  - the "0"s and "#"s after "." give the most decimals; the "0"s among them are always shown.
//  The value is rounded to the most decimals (half away from zero; money exactly), and a
//  negative value gets "-" in front of everything. "#,##0.00" gives "1,234.50", "0.00" gives
//  "1234.50", "#,#" gives "1,235" and "" for zero, "#,##0.## SR" gives "1,234.5 SR".
//  Separators are always "." and ","; sections (";") are not supported.
//
// Dates and times: d, dd (day), m, mm (month), yy, yyyy (year), h, hh (hour), n, nn (minute),
// s, ss (second) and ampm (the AM/PM mark of FormatSettings(), which makes the hours run 1-12).
// An "m" or "mm" right after an hour (separators between allowed) is the minute. Any other
// character is copied; quoted text is copied without the quotes. "dd/mm/yyyy hh:nn" gives
// "05/06/2022 13:30".

#include <QDateTime>
#include <QString>
#include <QVariant>

// A number (integer, double or Money variant) in the format; an empty format gives the plain
// text. An invalid variant gives "".
QString FormatNumberText(const QString &format, const QVariant &value);
// The number as FormatNumberText shows it: a Money or a double rounded to the format's most
// decimals by the same rule (Money half to even, a double as its text), an integer as it is. An
// empty format or an invalid or null value gives the value as it is. What adds up shown figures
// (a footer under its rows) adds these, so that the sum agrees with the rows as they read.
QVariant FormatShownNumber(const QString &format, const QVariant &value);

QString FormatDateTimeText(const QString &format, const QDateTime &value);
