#pragma once

// Fields that keep a date as a date integer (yyyymmdd, core/Pellix11_DateInt.h), shown and typed
// as a date: a grid, a label and an edit show DateIntToShownText of the value (nothing for a
// null or 0), and what is typed into an edit is read back with ShownTextToDateInt (a blank text
// is 0, no date). The stored value stays the integer.

class TField;

// Gives the field those text handlers; nothing for a null pointer.
void ShowDateIntField(TField *field);
