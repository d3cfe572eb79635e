/*
 * Turns field values into hashable keys and maps each distinct key to the first row that has it.
 * The constructor picks one of two stores: a single field of number type uses a qint64 map with a
 * separate slot for the null row, other field sets use a map of QVariant keys. Build fills the
 * store and Find probes it, and both pass values through the same conversion, NumberKey or KeyOf,
 * since a difference there would make equal values miss each other. A value the conversion refuses
 * empties the store in Build and makes Find and SameKey return false.
 */
#include "data/DataSetIndex_p.h"

#include "core/Money.h"
#include "data/Field.h"

#include <QDateTime>
#include <QHashFunctions>

#include <cmath>

namespace {

// Points into the variant's own storage without converting, so the result lasts only as long as
// the variant stays unchanged. Null means the stored type differs; callers that dereference at
// once have compared the type first.
template <typename T>
const T *StoredAs(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<T>() ? static_cast<const T *>(value.constData()) : nullptr;
}

} // namespace

TDataSetIndex::TDataSetIndex(const QList<TField *> &fields, bool caseInsensitive)
    : m_fields(fields),
      m_caseInsensitive(caseInsensitive)
{
    for (const TField *field : fields)
        m_metaTypes.append(FieldTypeMetaType(field->DataType()));
    // IsNumberKey reads m_metaTypes, so this has to follow the loop.
    m_numbers = fields.size() == 1 && IsNumberKey(0);
}

bool TDataSetIndex::IsNumberKey(int field) const
{
    const int metaType = m_metaTypes[field];
    return metaType == QMetaType::Int || metaType == QMetaType::LongLong || metaType == QMetaType::Bool
        || metaType == QMetaType::QDateTime || metaType == qMetaTypeId<Money>();
}

int TDataSetIndex::NumberKey(const QVariant &value, int field, qint64 &number) const
{
    if (!value.isValid())
        return 0;
    const int metaType = m_metaTypes[field];
    if (metaType == QMetaType::Int || metaType == QMetaType::LongLong) {
        // An integer field may hold either width: an int 5 and a qint64 5 both give 5 and so share
        // a key.
        if (const int *n = StoredAs<int>(value))
            number = *n;
        else if (const qint64 *n = StoredAs<qint64>(value))
            number = *n;
        else
            return -1;
    } else if (value.userType() != metaType) {
        return -1;
    } else if (metaType == QMetaType::Bool) {
        number = *StoredAs<bool>(value) ? 1 : 0;
    } else if (metaType == QMetaType::QDateTime) {
        const QDateTime &time = *StoredAs<QDateTime>(value);
        if (!time.isValid())
            return -1;
        // The instant counts, not the wall clock: 12:00 at UTC+2 and 10:00 UTC give the same
        // number.
        number = time.toMSecsSinceEpoch();
    } else {
        number = StoredAs<Money>(value)->raw();
    }
    return 1;
}

bool TDataSetIndex::CanIndex(const QList<TField *> &fields)
{
    for (const TField *field : fields) {
        if (field->FieldKind() != fkData || FieldTypeMetaType(field->DataType()) == QMetaType::UnknownType)
            return false;
    }
    return !fields.isEmpty();
}

// One field's part of a key: null stays null; integers and Booleans become qint64, money its raw
// amount, dates their milliseconds, floats a double (0 for -0); texts are folded when the index
// ignores case. A value of another type than the field's, or one the scan orders oddly (an
// invalid date, a float that is not finite), is refused.
bool TDataSetIndex::KeyPart(const QVariant &value, int field, QVariant &part) const
{
    if (!value.isValid()) {
        part = QVariant();
        return true;
    }
    if (IsNumberKey(field)) {
        qint64 number = 0;
        if (NumberKey(value, field, number) < 0)
            return false;
        // Booleans, dates and money become qint64 here too, so the LongLong case of KeyHash and
        // KeyEqual covers them.
        part = QVariant::fromValue(number);
        return true;
    }
    const int metaType = m_metaTypes[field];
    if (value.userType() != metaType)
        return false;
    if (metaType == QMetaType::Double) {
        const double d = *StoredAs<double>(value);
        if (!std::isfinite(d))
            return false;
        part = QVariant::fromValue(d == 0 ? 0.0 : d);
    } else if (metaType == QMetaType::QString) {
        part = m_caseInsensitive ? QVariant(StoredAs<QString>(value)->toCaseFolded()) : value;
    } else if (metaType == QMetaType::QByteArray) {
        part = value;
    } else {
        return false;
    }
    return true;
}

bool TDataSetIndex::KeyOf(const FieldReader &value, QVariant &key) const
{
    // A lone field is its own key. Several form a list in field order, so (5, null) is a two-part
    // list whose second part is an invalid variant.
    if (m_fields.size() == 1)
        return KeyPart(value(0), 0, key);
    QVariantList parts(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!KeyPart(value(i), i, parts[i]))
            return false;
    }
    key = QVariant(parts);
    return true;
}

bool TDataSetIndex::Build(int rowCount, const ValueReader &value)
{
    // Set before the outcome is known, so a refused build counts as tried too.
    m_tried = true;
    if (m_numbers)
        return BuildNumbers(rowCount, value);
    m_rows.clear();
    m_rows.reserve(size_t(rowCount));
    QVariant key;
    for (int row = 0; row < rowCount; ++row) {
        // One refusal discards the whole index, because a partial one would answer -1 for values
        // held by the rows left out.
        if (!KeyOf([&](int field) { return value(row, field); }, key)) {
            m_rows.clear();
            return false;
        }
        m_rows.emplace(std::move(key), row); // the first row with a key keeps it
    }
    m_built = true;
    return true;
}

bool TDataSetIndex::BuildNumbers(int rowCount, const ValueReader &value)
{
    m_numberRows.clear();
    m_numberRows.reserve(size_t(rowCount));
    m_nullRow = -1;
    for (int row = 0; row < rowCount; ++row) {
        qint64 number = 0;
        switch (NumberKey(value(row, 0), 0, number)) {
        case 1:
            m_numberRows.emplace(number, row); // the first row with a key keeps it
            break;
        case 0:
            // With rows 3 and 7 both null, 3 is kept. Without a null row the -1 stays, and Find
            // hands it out as "not found".
            if (m_nullRow < 0)
                m_nullRow = row;
            break;
        default:
            m_numberRows.clear();
            return false;
        }
    }
    m_built = true;
    return true;
}

bool TDataSetIndex::Find(std::span<const QVariant> values, int &row) const
{
    if (m_numbers) {
        qint64 number = 0;
        const int kind = NumberKey(values[0], 0, number);
        if (kind < 0)
            return false;
        // A null must not probe the map: its number is still 0 and would match a genuine 0 or
        // false.
        const auto it = kind ? m_numberRows.find(number) : m_numberRows.end();
        row = kind == 0 ? m_nullRow : (it == m_numberRows.end() ? -1 : it->second);
        return true;
    }
    QVariant key;
    if (!KeyOf([&](int field) { return values[field]; }, key))
        return false;
    const auto it = m_rows.find(key);
    row = it == m_rows.end() ? -1 : it->second;
    return true;
}

bool TDataSetIndex::SameKey(const FieldReader &a, const FieldReader &b) const
{
    // True needs both keys to exist and be equal; a value that cannot be a key gives false.
    QVariant keyA, keyB;
    return KeyOf(a, keyA) && KeyOf(b, keyB) && KeyEqual()(keyA, keyB);
}

size_t TDataSetIndex::KeyHash::operator()(const QVariant &key) const
{
    switch (key.userType()) {
    case QMetaType::LongLong:
        return qHash(*StoredAs<qint64>(key));
    case QMetaType::Double:
        return qHash(*StoredAs<double>(key));
    case QMetaType::QString:
        return qHash(*StoredAs<QString>(key));
    case QMetaType::QByteArray:
        return qHash(*StoredAs<QByteArray>(key));
    case QMetaType::QVariantList: {
        size_t seed = 0;
        // Each part's hash becomes the seed for the next, down to a single value. Collisions do no
        // harm, as KeyEqual decides.
        for (const QVariant &part : *StoredAs<QVariantList>(key))
            seed = qHashMulti(seed, operator()(part));
        return seed;
    }
    default:
        return 0; // null
    }
}

bool TDataSetIndex::KeyEqual::operator()(const QVariant &a, const QVariant &b) const
{
    // Comparing types first keeps null and 0 apart: one is an invalid variant, the other a
    // LongLong.
    if (a.userType() != b.userType())
        return false;
    switch (a.userType()) {
    case QMetaType::LongLong:
        return *StoredAs<qint64>(a) == *StoredAs<qint64>(b);
    case QMetaType::Double:
        return *StoredAs<double>(a) == *StoredAs<double>(b);
    case QMetaType::QString:
        return *StoredAs<QString>(a) == *StoredAs<QString>(b);
    case QMetaType::QByteArray:
        return *StoredAs<QByteArray>(a) == *StoredAs<QByteArray>(b);
    case QMetaType::QVariantList: {
        const QVariantList &x = *StoredAs<QVariantList>(a);
        const QVariantList &y = *StoredAs<QVariantList>(b);
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i) {
            if (!operator()(x[i], y[i]))
                return false;
        }
        return true;
    }
    default:
        return true; // both null
    }
}
