#pragma once

// The values of one data field for every row of a data set, by slot number (TRecord::Slot): values
// of the field's own type in one contiguous block, so that reading the field of many rows touches
// only this block. A state byte per slot, in the same block (TFieldStorage), tells null, a value in
// the block (the code of its type, TFieldStorage::Held), or a value of another type than the
// field's (a packet may bring one; it is kept as it came, aside, so that every read gives back
// exactly what was stored). The values end at the last slot that was given a value in the
// block: the slots past their end are null or kept aside, so that a column of nulls (the fields
// a list leaves empty) writes, keeps and frees states alone.

#include "core/Money.h"
#include "data/Field.h"
#include "data/FieldValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The slots of a column in one block: the states of the slots, below the value of slot 0, one byte
// a slot downwards as TFieldStorage::StateOf finds them (slot -1's first, always null), and the
// values held in place, from there upwards, one T apart (std::vector's names where they do the
// same: size, push_back, operator[]). The two parts have room each of their own; the block is made again, both parts
// moved into it, whenever either outgrows its room, which doubles. With no slots it holds no
// block, only slot -1's state; one moved from holds no slots until it is assigned again.
template <typename T>
class TSlotBlock
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // The states' part is a whole number of these, so that the values after it are aligned.
    static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

public:
    using value_type = T;

    TSlotBlock() = default;
    ~TSlotBlock() { Release(); }
    TSlotBlock(const TSlotBlock &) = delete;
    TSlotBlock &operator=(const TSlotBlock &) = delete;
    TSlotBlock(TSlotBlock &&other) noexcept { TakeFrom(other); }
    TSlotBlock &operator=(TSlotBlock &&other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }

    // The value of slot 0: what TFieldStorage::Base is.
    const char *Base() const { return reinterpret_cast<const char *>(m_base); }

    // ---- The states, slot 0 to Slots() - 1 (and -1) -------------------------------------------
    size_t Slots() const { return m_slots; }
    void SetState(int slot, quint8 state) { *const_cast<quint8 *>(TFieldStorage::StateOf(Base(), slot)) = state; }
    // Adds a slot at the end in the state.
    void PushState(quint8 state)
    {
        if (m_slots == m_slotRoom)
            Remake(Grown(m_slotRoom, m_slots + 1), m_room);
        ++m_slots;
        SetState(int(m_slots - 1), state);
    }

    // ---- The values, slot 0 to size() - 1 -------------------------------------------------------
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t slot) { return m_base[slot]; }
    const T &operator[](size_t slot) const { return m_base[slot]; }
    // Values up to slot values - 1, the new ones T(): the values only ever grow, so that a slot
    // among them stays among them (what the fields' counts rely on, TFieldStorage::HeldSlots).
    void GrowTo(size_t values)
    {
        if (values > m_room)
            Remake(m_slotRoom, Grown(m_room, values));
        for (; m_size < values; ++m_size)
            new (m_base + m_size) T();
    }
    template <typename U>
    void push_back(U &&value)
    {
        if (m_size == m_room) {
            T held(std::forward<U>(value)); // may be one of the values that move
            Remake(m_slotRoom, Grown(m_room, m_size + 1));
            new (m_base + m_size) T(std::move(held));
        } else {
            new (m_base + m_size) T(std::forward<U>(value));
        }
        ++m_size;
    }

    // Makes room for that many slots and values at once (one block made, not two).
    void Reserve(size_t slots, size_t values)
    {
        if (slots > m_slotRoom || values > m_room)
            Remake(std::max(slots, m_slotRoom), std::max(values, m_room));
    }
    // Gives back the room of either part that is more than growing one slot at a time would have
    // left.
    void Trim()
    {
        const auto loose = [](size_t room, size_t used) { return room > 2 * used + 64; };
        const bool slots = loose(m_slotRoom, m_slots);
        const bool values = loose(m_room, m_size);
        if (slots || values)
            Remake(slots ? m_slots : m_slotRoom, values ? m_size : m_room);
    }

private:
    // Slot -1's state, and the place of slot 0's value, while there is no block.
    alignas(kAlign) static constexpr quint8 kNoSlots[kAlign] = {TFieldStorage::Null};

    static T *NoBlockBase() { return reinterpret_cast<T *>(const_cast<quint8 *>(kNoSlots) + kAlign); }
    static size_t Grown(size_t room, size_t needed) { return std::max({needed, 2 * room, size_t(8)}); }

    // Moves the states and values into a new block with room for that many of each.
    void Remake(size_t slotRoom, size_t room)
    {
        const size_t head = (slotRoom + 1 + kAlign - 1) / kAlign * kAlign;
        char *const block = static_cast<char *>(::operator new(head + room * sizeof(T)));
        T *const base = reinterpret_cast<T *>(block + head);
        // The states of slots -1 .. m_slots - 1 lie just below the base, the last one lowest.
        std::memcpy(reinterpret_cast<char *>(base) - 1 - m_slots, Base() - 1 - m_slots, m_slots + 1);
        std::uninitialized_move(m_base, m_base + m_size, base);
        std::destroy(m_base, m_base + m_size);
        ::operator delete(m_block);
        m_block = block;
        m_base = base;
        m_slotRoom = slotRoom;
        m_room = room;
    }
    void Release()
    {
        std::destroy(m_base, m_base + m_size);
        ::operator delete(m_block);
        m_block = nullptr;
        m_base = NoBlockBase();
        m_slots = m_slotRoom = m_size = m_room = 0;
    }
    void TakeFrom(TSlotBlock &other)
    {
        m_block = std::exchange(other.m_block, nullptr);
        m_base = std::exchange(other.m_base, NoBlockBase());
        m_slots = std::exchange(other.m_slots, 0);
        m_slotRoom = std::exchange(other.m_slotRoom, 0);
        m_size = std::exchange(other.m_size, 0);
        m_room = std::exchange(other.m_room, 0);
    }

    char *m_block = nullptr;
    T *m_base = NoBlockBase();
    size_t m_slots = 0;
    size_t m_slotRoom = 0;
    size_t m_size = 0;
    size_t m_room = 0;
};

// The fields that read a column in place (TField::m_storage): each keeps its own copy of where
// the column's values lie, one load nearer its reads than the column itself, and the column
// writes the copy again whenever its block moves. A field no longer bound is handed back
// TFieldStorage::Unbound (so is every field when the column goes away), and one moved from keeps
// no fields: the column moved to takes them over with its block.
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
    // Fields read copies of where the values lie (TColumnReaders): a column moves (its block and
    // readers with it) but is never copied.
    TDataColumn(const TDataColumn &) = delete;
    TDataColumn &operator=(const TDataColumn &) = delete;
    TDataColumn(TDataColumn &&) = default;
    TDataColumn &operator=(TDataColumn &&) = default;

    // The type of the values held in the block; an invalid one for a column of QVariants.
    QMetaType Type() const { return m_type; }
    void Reserve(int slots);
    // Gives back room made (Reserve) for slots that never came, when it is more than growing one
    // slot at a time would have left.
    void Trim();
    // Adds a null slot at the end.
    void Append();
    // Adds a slot at the end holding the value, taking over its text or bytes.
    void Append(QVariant &&value);
    // The same for a value that is not in a variant: into the block when it is of the column's
    // type, else kept as Append keeps the value's variant.
    template <typename T>
    void AppendValue(T &&value);

    bool IsNull(int slot) const { return StateAt(slot) == Null; }
    QVariant Value(int slot) const;
    void SetValue(int slot, const QVariant &value);
    // Gives the field its copy of where the values lie, for its reads in place, and keeps it up
    // to date as the block moves, until UnbindReaders or the column goes away (see TColumnReaders).
    void BindReader(TFieldStorage &reader) { m_readers.Add(reader, m_storage); }
    void UnbindReaders() { m_readers.Clear(); }

    // Orders the value of a slot against a value, or two slots, as CompareFieldValues does.
    int Compare(int slot, const QVariant &value, bool caseInsensitive) const;
    int Compare(int slotA, int slotB, bool caseInsensitive) const;
    // The first i in 0..count-1 whose slot slotOf(i) holds what Compare finds equal to `value`,
    // which must be of Type() and not null; -1 when there is none. slotOf gives -1 for an i to
    // pass over. One pass over the values: the scan of Locate.
    template <typename SlotOf>
    int FindEqual(int count, const SlotOf &slotOf, const QVariant &value, bool caseInsensitive) const;
    // Sorts first..last stably by the value of slot slotOf(item), as Compare orders them: the
    // block's type is settled once for the whole sort instead of at every comparison.
    template <typename It, typename SlotOf>
    void StableSort(It first, It last, const SlotOf &slotOf, bool caseInsensitive) const;

private:
    using State = quint8;
    static constexpr State Null = TFieldStorage::Null;
    static constexpr State Other = TFieldStorage::Other;
    // A Boolean the block can hand out as a bool in place (a packed one could not).
    struct Flag
    {
        bool Value = false;
    };
    using Values =
        std::variant<TSlotBlock<int>, TSlotBlock<qint64>, TSlotBlock<Flag>, TSlotBlock<double>, TSlotBlock<Money>,
                     TSlotBlock<QDateTime>, TSlotBlock<QString>, TSlotBlock<QByteArray>, TSlotBlock<QVariant>>;

    bool HoldsVariants() const { return std::holds_alternative<TSlotBlock<QVariant>>(m_values); }
    // The state of a slot (from -1), where the fields read it.
    State StateAt(int slot) const { return *TFieldStorage::StateOf(m_storage.Base, slot); }
    // Records where the block lies and how many slots a typed read may take as they lie there
    // (m_storage) and tells the fields: called after every change of the block that may
    // have moved it, when it moved; when a value is kept aside or one kept aside goes; after a fill.
    void UpdateBase();
    template <typename V>
    void NoteMoves(const V &values)
    {
        if (values.Base() != m_storage.Base)
            UpdateBase();
    }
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
    // The state of a slot whose value is in the block (m_storage.Held).
    State m_held = TFieldStorage::Variants;
    // The values of another type, by slot. While there are none, a typed read takes any slot
    // among the block's values as it lies there, without testing its state (see UpdateBase).
    QHash<int, QVariant> m_others;
    // The size of a value in the block; where the block lies and what the fields read in place
    // without a state test, as the fields' copies hold it.
    size_t m_stride = 0;
    TFieldStorage m_storage;
    TColumnReaders m_readers;
};

template <typename T>
void TDataColumn::AppendValue(T &&value)
{
    using V = TSlotBlock<std::decay_t<T>>;
    V *const values = std::get_if<V>(&m_values);
    if (!values) {
        Append(QVariant::fromValue(std::forward<T>(value)));
        return;
    }
    values->GrowTo(values->Slots());
    values->push_back(std::forward<T>(value));
    values->PushState(m_held);
    NoteMoves(*values);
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
                const quint8 stateX = StateAt(x);
                const quint8 stateY = StateAt(y);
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
                const quint8 state = StateAt(slot);
                if (state == m_held ? Equal(values[size_t(slot)], key, caseInsensitive)
                                    : state == Other && Compare(slot, value, caseInsensitive) == 0)
                    return i;
            }
            return -1;
        },
        m_values);
}
