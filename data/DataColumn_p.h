#pragma once

// The values of one data field for every row of a data set, by slot number (TRecord::Slot): values
// of the field's own type in one contiguous array of that type, so that reading the field of many
// rows touches only this array. A state byte per slot tells null, a value in the array (the code
// of the array's type, TFieldStorage::Held), or a value of another type than the field's (a packet
// may bring one; it is kept as it came, aside, so that every read gives back exactly what was
// stored). The array ends at the last slot that was given
// a value in it: the slots past its end are null or kept aside, so that a column of nulls (the
// fields a list leaves empty) writes, keeps and frees no array at all.

#include "core/Money.h"
#include "data/Field.h"
#include "data/FieldValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The state bytes of a column's slots (TFieldStorage::State), with one more before slot 0: the
// state of slot -1, which the fields read when there is no row, always null. One moved from
// holds no slots until it is assigned again.
class TSlotStates
{
public:
    TSlotStates() : m_bytes(1, TFieldStorage::Null) {}
    size_t size() const { return m_bytes.empty() ? 0 : m_bytes.size() - 1; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return m_bytes.capacity() - 1; }
    void reserve(size_t slots) { m_bytes.reserve(slots + 1); }
    void shrink_to_fit() { m_bytes.shrink_to_fit(); }
    void push_back(quint8 state) { m_bytes.push_back(state); }
    quint8 &operator[](size_t slot) { return m_bytes[slot + 1]; }
    quint8 operator[](size_t slot) const { return m_bytes[slot + 1]; }
    // The state of slot 0.
    const quint8 *data() const { return m_bytes.data() + 1; }

private:
    std::vector<quint8> m_bytes;
};

// The fields that read a column in place (TField::m_storage): each keeps its own copy of where
// the column's values lie, one load nearer its reads than the column itself, and the column
// writes the copy again whenever its arrays move. A field no longer bound is handed back
// TFieldStorage::Unbound (so is every field when the column goes away), and one moved from keeps
// no fields: the column moved to takes them over with its arrays.
class TColumnReaders
{
public:
    TColumnReaders() = default;
    ~TColumnReaders() { Clear(); }
    TColumnReaders(const TColumnReaders &) = delete;
    TColumnReaders &operator=(const TColumnReaders &) = delete;
    TColumnReaders(TColumnReaders &&other) noexcept : m_readers(std::exchange(other.m_readers, {})) {}
    TColumnReaders &operator=(TColumnReaders &&other) noexcept
    {
        if (this != &other) {
            Clear();
            m_readers = std::exchange(other.m_readers, {});
        }
        return *this;
    }

    void Add(TFieldStorage &reader, const TFieldStorage &storage)
    {
        m_readers.push_back(&reader);
        reader = storage;
    }
    void Publish(const TFieldStorage &storage) const
    {
        for (TFieldStorage *reader : m_readers)
            *reader = storage;
    }
    void Clear()
    {
        for (TFieldStorage *reader : m_readers)
            *reader = TFieldStorage::Unbound;
        m_readers.clear();
    }

private:
    std::vector<TFieldStorage *> m_readers;
};

class TDataColumn
{
public:
    // A column for values of the meta type; one of a type the fields do not hold keeps QVariants.
    explicit TDataColumn(int metaType);
    // Fields read copies of Storage() (TColumnReaders): a column moves (its arrays and readers with
    // it) but is never copied.
    TDataColumn(const TDataColumn &) = delete;
    TDataColumn &operator=(const TDataColumn &) = delete;
    TDataColumn(TDataColumn &&) = default;
    TDataColumn &operator=(TDataColumn &&) = default;

    // The type of the values held in the array; an invalid one for a column of QVariants.
    QMetaType Type() const { return m_type; }
    void Reserve(int slots);
    // Gives back room made (Reserve) for slots that never came, when it is more than growing one
    // slot at a time would have left.
    void Trim();
    // Adds a null slot at the end.
    void Append()
    {
        m_state.push_back(Null);
        if (m_state.data() != m_storage.State)
            UpdateBase();
    }
    // Adds a slot at the end holding the value, taking over its text or bytes.
    void Append(QVariant &&value);
    // The same for a value that is not in a variant: into the array when it is of the column's
    // type, else kept as Append keeps the value's variant.
    template <typename T>
    void AppendValue(T &&value);

    bool IsNull(int slot) const { return m_state[size_t(slot)] == Null; }
    QVariant Value(int slot) const;
    void SetValue(int slot, const QVariant &value);
    // Where the values lie, for the fields' reads in place.
    const TFieldStorage &Storage() const { return m_storage; }
    // Gives the field's copy of Storage() and keeps it up to date as the arrays move, until
    // UnbindReaders or the column goes away (see TColumnReaders).
    void BindReader(TFieldStorage &reader) { m_readers.Add(reader, m_storage); }
    void UnbindReaders() { m_readers.Clear(); }

    // Orders the value of a slot against a value, or two slots, as CompareFieldValues does.
    int Compare(int slot, const QVariant &value, bool caseInsensitive) const;
    int Compare(int slotA, int slotB, bool caseInsensitive) const;
    // The first i in 0..count-1 whose slot slotOf(i) holds what Compare finds equal to `value`,
    // which must be of Type() and not null; -1 when there is none. slotOf gives -1 for an i to
    // pass over. One pass over the array: the scan of Locate.
    template <typename SlotOf>
    int FindEqual(int count, const SlotOf &slotOf, const QVariant &value, bool caseInsensitive) const;
    // Sorts first..last stably by the value of slot slotOf(item), as Compare orders them: the
    // array's type is settled once for the whole sort instead of at every comparison.
    template <typename It, typename SlotOf>
    void StableSort(It first, It last, const SlotOf &slotOf, bool caseInsensitive) const;

private:
    using State = quint8;
    static constexpr State Null = TFieldStorage::Null;
    static constexpr State Other = TFieldStorage::Other;
    // A Boolean the array can hand out as a bool in place (std::vector<bool> cannot).
    struct Flag
    {
        bool Value = false;
    };
    using Values =
        std::variant<std::vector<int>, std::vector<qint64>, std::vector<Flag>, std::vector<double>, std::vector<Money>,
                     std::vector<QDateTime>, std::vector<QString>, std::vector<QByteArray>, std::vector<QVariant>>;

    bool HoldsVariants() const { return std::holds_alternative<std::vector<QVariant>>(m_values); }
    void UpdateBase();
    State StateOf(const QVariant &value) const;
    int CompareTyped(int slotA, const void *b, bool caseInsensitive) const;

    template <typename T>
    static bool Equal(const T &a, const T &b, bool caseInsensitive)
    {
        if constexpr (std::is_same_v<T, Flag>)
            return a.Value == b.Value;
        else if constexpr (std::is_same_v<T, QVariant>)
            return false; // never reached: such a column has no Type() a value can be of
        else
            return CompareSameFieldType(a, b, caseInsensitive) == 0;
    }

    QMetaType m_type;
    Values m_values;
    // The state of a slot whose value is in the array (m_storage.Held).
    State m_held = TFieldStorage::Variants;
    TSlotStates m_state;
    QHash<int, QVariant> m_others;
    // The array's first element and element size, and the same for the fields' reads.
    const char *m_base = nullptr;
    size_t m_stride = 0;
    TFieldStorage m_storage;
    TColumnReaders m_readers;
};

template <typename T>
void TDataColumn::AppendValue(T &&value)
{
    using V = std::vector<std::decay_t<T>>;
    V *const values = std::get_if<V>(&m_values);
    if (!values) {
        Append(QVariant::fromValue(std::forward<T>(value)));
        return;
    }
    if (values->size() < m_state.size())
        values->resize(m_state.size());
    values->push_back(std::forward<T>(value));
    m_state.push_back(m_held);
    if (reinterpret_cast<const char *>(values->data()) != m_base || m_state.data() != m_storage.State)
        UpdateBase();
}

template <typename It, typename SlotOf>
void TDataColumn::StableSort(It first, It last, const SlotOf &slotOf, bool caseInsensitive) const
{
    std::visit(
        [&](const auto &values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            std::stable_sort(first, last, [&](const auto &a, const auto &b) {
                const int x = slotOf(a);
                const int y = slotOf(b);
                const quint8 stateX = m_state[size_t(x)];
                const quint8 stateY = m_state[size_t(y)];
                if (stateX == Null || stateY == Null)
                    return stateX == Null && stateY != Null; // nulls first
                if constexpr (!std::is_same_v<T, QVariant>) {
                    if (stateX == m_held && stateY == m_held) {
                        if constexpr (std::is_same_v<T, Flag>)
                            return values[size_t(x)].Value < values[size_t(y)].Value;
                        else
                            return CompareSameFieldType(values[size_t(x)], values[size_t(y)], caseInsensitive) < 0;
                    }
                }
                return Compare(x, y, caseInsensitive) < 0; // a value kept aside
            });
        },
        m_values);
}

template <typename SlotOf>
int TDataColumn::FindEqual(int count, const SlotOf &slotOf, const QVariant &value, bool caseInsensitive) const
{
    return std::visit(
        [&](const auto &values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            const T &key = *static_cast<const T *>(value.constData());
            for (int i = 0; i < count; ++i) {
                const int slot = slotOf(i);
                if (slot < 0)
                    continue;
                const quint8 state = m_state[size_t(slot)];
                if (state == m_held ? Equal(values[size_t(slot)], key, caseInsensitive)
                                    : state == Other && Compare(slot, value, caseInsensitive) == 0)
                    return i;
            }
            return -1;
        },
        m_values);
}
