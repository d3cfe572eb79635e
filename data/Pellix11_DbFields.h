#pragma once

// Dataset fields for the date and time integers (core/Pellix11_DateInt.h): the data set keeps the
// integer, every grid, edit and report shows and takes a text.
//
//  - Tx11DateField: an integer field holding year * 10000 + month * 100 + day, Gregorian or
//    Hijri, shown as "d-m-yyyy".
//  - Tx11TimeField: a small-integer field holding hour * 100 + minute, shown as "hh:mm" (Format24,
//    the default) or "hh:mm am" / "hh:mm pm" (" ص" / " م" in right-to-left reading order).
//
// Both read as integers (0 when null), as Variants (an integer or null), and as text (empty when
// null); Text, DisplayText and AsString all give the same text. Assigning: an integer, a Variant's
// integer, a date or time value, or a text; an empty text clears the field, any other is read by
// the rules below and refused with Exception in the reading order's language. Text an editor
// assigns (SetText) is checked first: text that is empty, or (time) not a time at all, shows
// "Incorrect number." and clears the field.

#include "data/Fields.h"

#include <QChar>
#include <QString>
#include <QTime>

// ---------------------------------------------------------------------------------------------
// The rules, as pure functions. fieldName goes into the conversion messages.
// ---------------------------------------------------------------------------------------------

// Day, month and year, in that order, as exactly three whole numbers separated by any of
// - . / : \ ("5.6.2022" is 20220605). The day must be 1-31 and the month 1-12; the year
// 1900-2100 (Gregorian, and then a real date) or 1300-1599 (Hijri, any day up to 30, whose
// Gregorian twin is not after 2099: every Hijri twin of a Gregorian date accepted). Raises
// "Invalid date value." or "Invalid Hijri date." (Arabic in right-to-left reading order), or the
// platform's conversion error for a part that is not a whole number.
int DateFieldTextToInt(const QString &text, const QString &fieldName);

// d itself when it is a whole date by the rule above (its day, month and year in their ranges,
// a Gregorian one a real calendar date); otherwise raises "Invalid date value." or "Invalid Hijri
// date." as DateFieldTextToInt does. 0 (no date) and a part left out ("7" read as 00/00/0007)
// are refused.
int CheckedDateInt(int d);

// A date typed into a date field of a screen, in the forms ShownTextToDateInt reads (day, month
// and year as "19/06/2022" or with any of its separators, the year first as "2022/06/19", or the
// eight digits "20220619"), checked as a whole date: 0 for a blank text; anything else that is
// not a whole date (a part left out or not a number, "7" alone) raises the date rule's message.
int ShownTextToWholeDateInt(const QString &text);

// Reads a time of day: hours, optionally ":" minutes and ":" seconds (dropped), with an optional
// AM mark (AM, or the settings' mark "ص") or PM mark (PM, or "م") before or after the numbers,
// in any letter case, blanks allowed between the parts. With a mark the hour is 1-12 (12 AM is
// hour 0, PM adds 12); without one 0-23. Minutes and seconds 0-59. Returns false for anything
// else (the empty text included) and leaves time alone; on success time is hour * 100 + minute.
bool TryReadTimeText(const QString &text, int &time);

// Format24: hour and minute cut at the first "." or ":", each a whole number. Otherwise every
// "." becomes ":" and the text is read with TryReadTimeText. Raises "Invalid Time value." (Arabic
// in right-to-left reading order) for an hour outside 0-23 or a minute outside 0-59, or the
// platform's conversion error for a part that is not a number or a text that is not a time.
int TimeFieldTextToInt(const QString &text, bool format24, const QString &fieldName);

// The characters an editor lets the user type: digits and - . / : \ for a date; digits, "." and
// ":" for a 24-hour time, plus A M P a m p (left-to-right reading order) or the marks "ص" and
// "م" (right-to-left) for a 12-hour time.
bool IsDateFieldChar(QChar c);
bool IsTimeFieldChar(QChar c, bool format24);

// ---------------------------------------------------------------------------------------------
// The fields
// ---------------------------------------------------------------------------------------------

class Tx11DateField : public TIntegerField
{
public:
    explicit Tx11DateField(TDataSet *dataSet = nullptr) : TIntegerField(dataSet) {}

    // Midnight of the day (DateIntToDate: a Hijri value reads as that Gregorian year); an invalid
    // value when null.
    QDateTime AsDateTime() const override;

protected:
    QVariant Coerce(const QVariant &value) const override;
    void ReadText(bool displayText, QString &text) const override;
    void WriteText(const QString &text) override;
};

class Tx11TimeField : public TSmallintField
{
public:
    explicit Tx11TimeField(TDataSet *dataSet = nullptr) : TSmallintField(dataSet) {}

    // 24-hour text when true (the default), 12-hour text with marks when false.
    bool Format24() const { return m_format24; }
    void SetFormat24(bool format24) { m_format24 = format24; }

    // The time of day; an invalid time when null or not a time.
    QTime AsTime() const;
    void SetAsTime(const QTime &time);

protected:
    QVariant Coerce(const QVariant &value) const override;
    void ReadText(bool displayText, QString &text) const override;
    void WriteText(const QString &text) override;

private:
    bool m_format24 = true;
};
