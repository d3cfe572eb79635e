#pragma once

// A hash of the rows shown by the values of a set of data fields, for Locate and Lookup: it finds
// the first row shown whose fields hold the values, as the scan in TDataSet::FindRow would, in one
// lookup. Keys are the values in one form per field type (integers as qint64, money by its raw
// amount, dates by their instant, texts case-folded for a case-insensitive index), so values the
// scan takes as equal share a key. Rows whose values are not of their field's own type (which the
// scan still compares) make the index refuse to build; the data set then goes on scanning.

#include <QList>
#include <QVariant>

#include <functional>
#include <span>
#include <unordered_map>

class TField;

class TDataSetIndex
{
public:
    // The stored value of field `field` (an index into Fields()) of row `row` shown.
    using ValueReader = std::function<QVariant(int row, int field)>;
    // The value of field `field` of one row.
    using FieldReader = std::function<QVariant(int field)>;

    TDataSetIndex(const QList<TField *> &fields, bool caseInsensitive);

    const QList<TField *> &Fields() const { return m_fields; }
    bool CaseInsensitive() const { return m_caseInsensitive; }
    // The data set makes an index when a field set is first located and scans; the next locate
    // builds it, once: Tried tells that it did, Built that it succeeded.
    bool Tried() const { return m_tried; }
    bool Built() const { return m_built; }

    // Hashes rows 0..rowCount-1; false (and nothing built) when a value is not of its field's type.
    bool Build(int rowCount, const ValueReader &value);
    // The first row holding the values (converted to the fields' types already); -1 when none
    // does. Returns false when a value cannot be a key, so the caller scans instead.
    bool Find(std::span<const QVariant> values, int &row) const;
    // Whether two rows have the same key (a posted edit that keeps it keeps the index).
    bool SameKey(const FieldReader &a, const FieldReader &b) const;

    // Whether fields of these kinds and types can be indexed at all (data fields only: calculated
    // and lookup values change without the data set knowing).
    static bool CanIndex(const QList<TField *> &fields);

private:
    struct KeyHash
    {
        size_t operator()(const QVariant &key) const;
    };
    struct KeyEqual
    {
        bool operator()(const QVariant &a, const QVariant &b) const;
    };

    bool BuildNumbers(int rowCount, const ValueReader &value);
    bool KeyOf(const FieldReader &value, QVariant &key) const;
    // The key of a field whose values are numbers to the index (integers, Booleans, money,
    // dates): 1 with `number` set, 0 for null, -1 for a value that cannot be a key.
    int NumberKey(const QVariant &value, int field, qint64 &number) const;
    bool IsNumberKey(int field) const;
    bool KeyPart(const QVariant &value, int field, QVariant &part) const;

    QList<TField *> m_fields;
    QList<int> m_metaTypes;
    bool m_caseInsensitive = false;
    bool m_tried = false;
    bool m_built = false;
    std::unordered_map<QVariant, int, KeyHash, KeyEqual> m_rows;
    // One field whose keys are numbers: the rows by number, and the first null row.
    bool m_numbers = false;
    std::unordered_map<qint64, int> m_numberRows;
    int m_nullRow = -1;
};
