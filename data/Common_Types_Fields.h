#pragma once

// Readers that take a value out of a dataset field without ever raising: a null pointer, a
// field of a type that does not convert, a failed conversion or a null value all give the
// default. Money text is Money::toString ("2.5", "3", "0").

#include "core/Money.h"

#include <QString>

class TField;

// The field as an integer; 0 on any failure.
int FieldAsIntDef(const TField *field);
// FieldAsIntDef as decimal text; "0" on any failure.
QString FieldIntToText(const TField *field);
// The field's text (AsString); empty on any failure.
QString FieldAsTextDef(const TField *field);
// The field's value as money, read as VarAsCurrDef reads a Variant (a text may use "." or the
// locale's decimal separator); 0 on any failure.
Money FieldAsCurrDef(const TField *field);
// FieldAsCurrDef as money text; "0" on any failure.
QString FieldCurrToText(const TField *field);
