#pragma once

// Dates and times of day as integers: a date is year * 10000 + month * 100 + day (0 is no date;
// years 1300-1599 are Hijri, 1900-2099 Gregorian: the Hijri twin of 31 December 2099 is in 1522) and a time is hour *
// 100 + minute.
//
// The Hijri calendar is the arithmetic (tabular) one; the conversions are exact integer
// arithmetic and inverse to each other for every day of 1900-2099. Everything here is a pure
// function on constant tables and may be called from any thread.

#include <QDateTime>
#include <QString>
#include <QTime>

// ---------------------------------------------------------------------------------------------
// Construction and parts (plain arithmetic, no validation; division truncates toward zero)
// ---------------------------------------------------------------------------------------------

int EncodeDateInt(int year, int month, int day);
void DecodeDateInt(int d, int &year, int &month, int &day);
int DateIntYear(int d);
int DateIntMonth(int d);
int DateIntDay(int d);

// Replaces the day of d, keeping its year and month.
void SetDayInt(int &d, int day);

int EncodeTimeInt(int hour, int minute);
void DecodeTimeInt(int t, int &hour, int &minute);
int TimeIntToMinutes(int t);

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

// d >= 1, year 1900-2099 or 1300-1599, month 1-12, day 1-31. The day is not compared with the
// length of the month, so 20220231 passes.
bool IsValidDateInt(int d);

// The year is 1300-1599.
bool IsHijriDateInt(int d);

// ---------------------------------------------------------------------------------------------
// Conversions with Qt values (local time; an invalid value stands for "none")
// ---------------------------------------------------------------------------------------------

// The date part of the value; 0 for an invalid value.
int DateToDateInt(const QDateTime &value);

// Midnight of that Gregorian day; an invalid value when year, month and day do not form a real
// Gregorian date. Hijri dates are not converted here: convert them first.
QDateTime DateIntToDate(int d);

// hour * 100 + minute; 0 for an invalid time.
int TimeToTimeInt(const QTime &time);

// The time of hour t div 100 and minute t mod 100; an invalid time when they do not form one.
QTime TimeIntToTime(int t);

// ---------------------------------------------------------------------------------------------
// Calendar
// ---------------------------------------------------------------------------------------------

// Convert a day in place between the Gregorian and the Hijri calendar.
void GregorianToHijri(int &day, int &month, int &year);
void HijriToGregorian(int &day, int &month, int &year);

// A Hijri date converted to Gregorian, any other value to Hijri. No validation: a Hijri year
// above 1522 gives a Gregorian date after 2099.
int SwitchCalendar(int d);

// The number of days of d's month: 28-31 for a Gregorian date, 29 or 30 for a Hijri one.
int DaysInMonthInt(int d);

// d moved by whole months (or years of 12 months), the day clamped to the last day of the month
// reached. A Hijri date is moved by Gregorian months and converted back. 0 when d, or its
// Gregorian equivalent, is not a real date.
int IncMonthInt(int d, int months);
int IncYearInt(int d, int years);

// The span between two dates in whole years, months and days, whatever their order. Hijri dates
// are measured in Gregorian terms. Whole months are stepped from the earlier date (31 January
// plus one month is 28 February), then the remaining days are counted. Nothing happens when
// either date fails IsValidDateInt; the outputs stay 0 when either is not a real date.
void DateIntSpan(int d1, int d2, int &years, int &months, int &days);

// ---------------------------------------------------------------------------------------------
// Names (English, or Arabic when arabic is true); empty for an index out of range
// ---------------------------------------------------------------------------------------------

// 0 is Saturday, 6 Friday.
QString DayName(int weekdayFromSaturday0, bool arabic);
QString GregorianMonthName(int month, bool arabic);
QString HijriMonthName(int month, bool arabic);

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

// Day, month and year separated by any of - . / : \ ("5/6/2022" is 20220605). A field that is
// not a whole number reads as 0; the result is not checked.
int TextToDateInt(const QString &text);

// Day name, day, month name and year ("Sun. 19 June, 2022"), in Arabic when the reading order
// is right-to-left. A Hijri date gets the Hijri month name. Empty when d is not a real date.
QString DateIntToLongText(int d);

// The decimal text of the value, left-padded with "0" to (width mod 16) characters.
QString ZeroPad(qint64 value, int width);

// The one form of a date on every screen and printout, in both languages: two-digit day,
// two-digit month and four-digit year separated by "/" ("19/06/2022"); a Hijri date the same
// way with its Hijri parts. Empty for 0. Screens, lists and printouts show dates only through
// it, so that a change of form is made here alone.
QString DateIntToShownText(int d);

// A date a user typed into a date field (or a shown date) as a date integer: day, month and
// year separated by any of TextToDateInt's separators ("19/06/2022", "19-6-2022", "1.1.2027");
// the year first when the first field has four digits ("2022/06/19", "2022-6-19"); or the eight
// digits of a stored date ("20220619"). 0 for a blank text; the result is not checked.
int ShownTextToDateInt(const QString &text);

// The text of a time field: "13:30", or in 12-hour form "01:30 pm" (" م" and " ص" when the
// reading order is right-to-left).
QString TimeIntToFieldText(int t, bool use12Hour);
