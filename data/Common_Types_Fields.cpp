/*
 * Checks for a null field, then converts inside a catch-all handler that turns any exception into
 * the default. FieldIntToText and FieldCurrToText only format what FieldAsIntDef and
 * FieldAsCurrDef return, so they need no handler of their own.
 */
#include "data/Common_Types_Fields.h"

#include "core/Common_Types_Convert.h"
#include "data/Field.h"

int FieldAsIntDef(const TField *field)
{
    if (!field)
        return 0;
    try {
        return field->AsInteger();
    } catch (...) {
        return 0;
    }
}

QString FieldIntToText(const TField *field)
{
    return QString::number(FieldAsIntDef(field));
}

QString FieldAsTextDef(const TField *field)
{
    if (!field)
        return QString();
    try {
        return field->AsString();
    } catch (...) {
        return QString();
    }
}

Money FieldAsCurrDef(const TField *field)
{
    if (!field)
        return Money();
    try {
        return VarAsCurrDef(field->AsVariant());
    } catch (...) {
        return Money();
    }
}

QString FieldCurrToText(const TField *field)
{
    return FieldAsCurrDef(field).toString();
}
