/*
 * Maps field types to and from their packet names, Qt value types and the types an engine reports,
 * and finds column definitions by name. Both name directions walk one table, so an entry added
 * there serves reading and writing alike. The two Qt type mappings are separate switches and not
 * inverses: ftFloat holds a Double, yet a reported Double becomes ftCurrency.
 */
#include "data/FieldDefs.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Money.h"

#include <QDateTime>

namespace {

struct TypeName
{
    TFieldType Type;
    const char *Name;
};

// ftUnknown has no entry: looked up by type it falls through to "unknown", and a name that matches
// no entry, "unknown" included, comes back as ftUnknown.
constexpr TypeName kTypeNames[] = {
    {ftString, "string"},   {ftSmallint, "smallint"}, {ftInteger, "integer"},   {ftLargeint, "largeint"},
    {ftBoolean, "boolean"}, {ftFloat, "float"},       {ftCurrency, "currency"}, {ftDateTime, "datetime"},
    {ftMemo, "memo"},       {ftBlob, "blob"},         {ftAutoInc, "autoinc"},
};

} // namespace

QString FieldTypeName(TFieldType type)
{
    for (const TypeName &entry : kTypeNames) {
        if (entry.Type == type)
            return QString::fromLatin1(entry.Name);
    }
    return QStringLiteral("unknown");
}

TFieldType FieldTypeFromName(const QString &name)
{
    for (const TypeName &entry : kTypeNames) {
        if (name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Type;
    }
    return ftUnknown;
}

int FieldTypeMetaType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftMemo:
        return QMetaType::QString;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
        return QMetaType::Int;
    case ftLargeint:
        return QMetaType::LongLong;
    case ftBoolean:
        return QMetaType::Bool;
    case ftFloat:
        return QMetaType::Double;
    case ftCurrency:
        return qMetaTypeId<Money>();
    case ftDateTime:
        return QMetaType::QDateTime;
    case ftBlob:
        return QMetaType::QByteArray;
    case ftUnknown:
        break;
    }
    return QMetaType::UnknownType;
}

// The reference points into the list, so it holds only until the list next changes. ReadOnly and
// ProviderFlags keep their defaults unless the caller sets them through it. A duplicate name is
// not refused; IndexOf then finds the first.
TFieldDef &TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    m_defs.append(def);
    return m_defs.last();
}

int TFieldDefs::IndexOf(const QString &name) const
{
    // Names of another length never match (the comparison folds letter by letter), and the
    // length is checked far faster than the letters are folded.
    for (int i = 0; i < m_defs.size(); ++i) {
        if (m_defs[i].Name.size() == name.size() && m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TFieldDef &TFieldDefs::Find(const QString &name) const
{
    const int index = IndexOf(name);
    if (index < 0)
        throw EProgramError(QStringLiteral("Field '%1' not found").arg(name));
    return m_defs[index];
}

TFieldType FieldTypeOfMetaType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftInteger;
    // An unsigned 32-bit value such as 3000000000 does not fit an int, so it takes the 64-bit
    // type. A ULongLong has no wider type to go to; a value past the qint64 range is refused when
    // ConvertFieldValue makes an integer of it.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftCurrency;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftString;
    }
}
