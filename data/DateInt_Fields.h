#pragma once

// Fields that keep a date as a date integer (yyyymmdd, core/Pellix11_DateInt.h), shown and typed
// as a date: a grid, a label and an edit show DateIntToShownText of the value (nothing for a
// null or 0), and what is typed into an edit is read back with ShownTextToWholeDateInt (a blank
// text is 0, no date): a text that is not a whole date is refused with the date message in the
// reading order's language, and the field keeps its value. The stored value stays the integer.

class TField;

// Gives the field those text handlers; nothing for a null pointer.
void ShowDateIntField(TField *field);

// A date field and its Hijri twin (both date integers): whenever either changes, the other is set
// to the same day in its own calendar (SwitchCalendar); no date (0) gives no date. A value
// that is not a whole date leaves the twin alone. Nothing for a null pointer.
void FollowWithHijri(TField *date, TField *hijri);
