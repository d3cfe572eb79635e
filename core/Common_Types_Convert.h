#pragma once

// Conversions both programs share: amounts in words, the date and time texts of
// screens, reports and the invoice QR code, Variant readers that never raise, and the builder
// of the Or/And filters of the cash-book queries.

#include "core/Money.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// ---------------------------------------------------------------------------------------------
// Amounts in words
// ---------------------------------------------------------------------------------------------

// The whole part of the amount (rounded to two decimals first) in English words, without a
// currency word; the fraction is not spelled. Groups of three digits are joined with " And" and
// keep the blanks their empty words leave: 5 gives "Five ", 100 "One Hundred  ", 21000
// "Twenty One Thousands ", 0 the empty text. A negative amount or one of 10^12 or more gives
// the empty text.
QString AmountToEnglishWords(Money amount);

// The words of one group of three digits with its scale word (0 none, 1 Thousand, 2 Million,
// 3 Billion), plural when the group is more than one: "250" at scale 0 gives
// "Two Hundreds And Fifty  ", "002" at scale 1 "Two Thousands". A group worth 0 gives the empty
// text. A character that is not a digit counts as 0; a scale outside 0-3 counts as 0.
QString HundredsToEnglishWords(const QString &group, int scale);

// Appends a blank when the text is not blank, then the word (which may be empty, so the text can
// end with a blank).
void AppendWord(const QString &word, QString &text);

// The four forms of the riyal that vouchers pass to AmountToArabicWords: singular, dual, plural
// and accusative.
QStringList ArabicCurrencyWords();

// The same four forms of the halala, the hundredth of the riyal.
QStringList ArabicHundredthWords();

// An amount in words as every voucher and paper writes it: the amount rounded to two decimals,
// its whole part in English words (AmountToEnglishWords) or, right to left, in Arabic words with
// the riyal (AmountToArabicWords), then its hundredths when it has any: " And 50/100" in English,
// " وخمسون هللةً" in Arabic (the halalas in Arabic words). An amount below 1 gives its hundredths
// alone ("50/100", "خمسون هللةً"); a whole amount gives the whole part's words unchanged, and 0,
// a negative amount or one of 10^12 or more the same as the whole part's words.
QString AmountInWords(Money amount, bool rightToLeft);

// ---------------------------------------------------------------------------------------------
// Numbers, dates and times (a date is year * 10000 + month * 100 + day, a time of day a count of
// minutes since midnight)
// ---------------------------------------------------------------------------------------------

// The decimal text of the value, left-padded with "0" to (width mod 16) characters; a longer
// text is returned unchanged.
QString IntToStrZeroPad(int width, qint64 value);

// yyyy-mm-dd whatever the reading order: the invoice code's time stamp, never a date a user
// reads (screens and printouts show DateIntToShownText of core/Pellix11_DateInt.h).
QString DateIntToYMDText(int dateInt);
void SplitDateInt(int dateInt, int &year, int &month, int &day);

// hh:mm on the 24-hour clock; 0 gives "00:00".
QString MinutesToHHMM(int minutes);

// The time of day as hh:mm; 0 or less gives the empty text. On the 12-hour clock hours past 12
// lose 12 (hour 0 stays "00") and, when showAmPm is set, the mark follows the minutes directly:
// "a"/"p" in left-to-right reading order, "ص"/"م" in right-to-left (13:05 gives "01:05p").
QString MinutesToClockText(int minutes, bool use12Hour, bool showAmPm);

// The clock text of invoices and their QR code; showAmPm is the AM/PM option of the setup record.
QString MinutesToTimeText(int minutes, bool use12Hour, bool showAmPm);

// ---------------------------------------------------------------------------------------------
// Variant readers: none of them raises, each gives its default on any failure
// ---------------------------------------------------------------------------------------------

// VarToText of the value, "0" when that is blank.
QString VarAsNumText(const QVariant &value);
// VarAsNumText, trimmed, as a 32-bit integer; 0 when it is not one ("12.5" gives 0).
int VarAsIntDef(const QVariant &value);
// VarAsIntDef as decimal text.
QString VarIntToText(const QVariant &value);
// A number, a Money or a text (with "." or the locale's decimal separator) as money; 0 for Null
// and for anything else.
Money VarAsCurrDef(const QVariant &value);
// VarAsCurrDef as machine money text ("2.5", "3").
QString VarCurrToText(const QVariant &value);

// ---------------------------------------------------------------------------------------------
// Query conditions
// ---------------------------------------------------------------------------------------------

// Appends "(condition)" to the filter, after " And " (isAnd) or " Or " when the filter is not
// blank; a blank condition changes nothing.
void AddWhereCondition(const QString &condition, QString &where, bool isAnd);
