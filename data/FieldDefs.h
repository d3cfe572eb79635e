#pragma once

// Field definitions: the name, type and flags of each column a dataset holds, as a data packet
// describes them. A dataset's fields are created from (or bound to) these definitions when it
// opens.

#include <QList>
#include <QString>
#include <QVariant>

enum TFieldType {
    ftUnknown,
    ftString, // QString, at most Size characters (0: no limit)
    ftSmallint, // int, -32768..32767
    ftInteger, // int
    ftLargeint, // qint64
    ftBoolean, // bool
    ftFloat, // double
    ftCurrency, // Money
    ftDateTime, // QDateTime (local time)
    ftMemo, // QString without a length limit
    ftBlob, // QByteArray
    ftAutoInc, // int the server assigns on insert
};

// The lower-case name of a type as data packets write it ("string", "autoinc", ...), and back;
// ftUnknown for a name that is none of them.
QString FieldTypeName(TFieldType type);
TFieldType FieldTypeFromName(const QString &name);

// The Qt type a field of that type holds its value in (QMetaType::UnknownType for ftUnknown).
int FieldTypeMetaType(TFieldType type);

// The field type for a value a database engine reports in that Qt type. Fractional numbers are
// amounts: the system's schema keeps no other kind (the exact decimal text of the server engine
// would be rounded by a double).
TFieldType FieldTypeOfMetaType(int typeId);

// How the server uses a column when it applies changes: written by INSERT and UPDATE
// (pfInUpdate), compared in the WHERE clause when no key finds the row (pfInWhere), part of the
// row's key (pfInKey), not sent to the client at all (pfHidden).
enum TProviderFlag {
    pfInUpdate = 0x1,
    pfInWhere = 0x2,
    pfInKey = 0x4,
    pfHidden = 0x8,
};
using TProviderFlags = int;
inline constexpr TProviderFlags DefaultProviderFlags = pfInUpdate | pfInWhere;

struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    bool ReadOnly = false;
    TProviderFlags ProviderFlags = DefaultProviderFlags;

    bool IsAutoIncrement() const { return DataType == ftAutoInc; }
    bool operator==(const TFieldDef &) const = default;
};

// An ordered list of definitions; names are looked up without regard to letter case.
class TFieldDefs
{
public:
    TFieldDef &Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    void Append(const TFieldDef &def) { m_defs.append(def); }
    void Clear() { m_defs.clear(); }

    int Count() const { return int(m_defs.size()); }
    bool IsEmpty() const { return m_defs.isEmpty(); }
    TFieldDef &operator[](int index) { return m_defs[index]; }
    const TFieldDef &operator[](int index) const { return m_defs[index]; }

    // -1 when no definition has that name.
    int IndexOf(const QString &name) const;
    // Raises Exception "Field 'name' not found" when there is none.
    const TFieldDef &Find(const QString &name) const;

    QList<TFieldDef>::const_iterator begin() const { return m_defs.cbegin(); }
    QList<TFieldDef>::const_iterator end() const { return m_defs.cend(); }

    bool operator==(const TFieldDefs &) const = default;

private:
    QList<TFieldDef> m_defs;
};
