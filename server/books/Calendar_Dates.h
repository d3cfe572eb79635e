#pragma once

// The dates the books keep (a voucher's and its cheque's, a lease's, a lease line's, a
// transfer's) are real calendar dates from 1900-01-01 to 2099-12-31, the range the Hijri
// conversion serves: the ledgers are kept by year and month, and a date such as 20251340 would
// open a month 13. Every path that writes such a row checks its dates here.

#include <QString>

// True for a date (yyyymmdd) whose month has that day, from 19000101 to 20991231.
bool IsCalendarDate(int date);

// The refusal naming the field and the date, in the session's language.
QString NotCalendarDateText(const QString &field, int date);

// Raises Exception(NotCalendarDateText) unless the date is a calendar date; an optional date may
// also be 0 (none).
void RequireCalendarDate(const char *field, int date, bool optional = false);
