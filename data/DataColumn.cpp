/*
 * Stores one field's values in a typed block chosen at construction, and reaches that block
 * through std::visit. StateOf sorts an incoming value into null, held in the block, or kept aside
 * in m_others, and later reads and comparisons follow that state. m_storage mirrors the block's
 * address and the count readable in place; UpdateBase renews it and publishes it to the bound
 * fields. Any step that can move the block must therefore be followed by NoteMoves or UpdateBase
 * before StateAt is used again.
 */
#include "data/DataColumn_p.h"

#include "data/FieldValue.h"

#include <type_traits>
#include <utility>

namespace {

// Tells at compile time whether a block's elements are T, so that each visitor compiles only the
// branch that fits its block.
template <typename T, typename Values>
constexpr bool Holds = std::is_same_v<typename Values::value_type, T>;

} // namespace

TDataColumn::TDataColumn(int metaType)
{
    const QMetaType type(metaType);
    if (type == QMetaType::fromType<int>())
        m_values.emplace<TSlotBlock<int>>();
    else if (type == QMetaType::fromType<qint64>())
        m_values.emplace<TSlotBlock<qint64>>();
    else if (type == QMetaType::fromType<bool>())
        m_values.emplace<TSlotBlock<Flag>>();
    else if (type == QMetaType::fromType<double>())
        m_values.emplace<TSlotBlock<double>>();
    else if (type == QMetaType::fromType<Money>())
        m_values.emplace<TSlotBlock<Money>>();
    else if (type == QMetaType::fromType<QDateTime>())
        m_values.emplace<TSlotBlock<QDateTime>>();
    else if (type == QMetaType::fromType<QString>())
        m_values.emplace<TSlotBlock<QString>>();
    else if (type == QMetaType::fromType<QByteArray>())
        m_values.emplace<TSlotBlock<QByteArray>>();
    else
        m_values.emplace<TSlotBlock<QVariant>>();
    // The type as this program names it (QMetaType::fromType), so that Data compares two equal
    // interface pointers; a column of QVariants hands out nothing in place.
    std::visit(
        [this](const auto &values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            // Flag is the block's own wrapper, so the column reports bool, the type that incoming
            // variants carry.
            if constexpr (std::is_same_v<T, Flag>) {
                m_type = QMetaType::fromType<bool>();
                m_held = TFieldStorage::HeldAs<bool>();
            } else if constexpr (!std::is_same_v<T, QVariant>) {
                m_type = QMetaType::fromType<T>();
                m_held = TFieldStorage::HeldAs<T>();
            }
        },
        m_values);
    // Needed even with no slots: StateAt reads through m_storage.Base, which must point at the
    // block's always-null slot -1.
    UpdateBase();
}

void TDataColumn::UpdateBase()
{
    std::visit(
        [this](const auto &values) {
            // Lets Compare find a slot's address without visiting the block.
            m_stride = sizeof(typename std::decay_t<decltype(values)>::value_type);
            // Every slot among the values holds its value in place, or is null and holds T(),
            // which is what a typed read of null gives, or is kept aside: its place holds T()
            // too, but it reads as the value kept, so while any is kept aside the count is 0.
            m_storage = {values.Base(), m_held, {}};
            // The braces above zero all the counts, and only the entry of the column's own type is
            // filled in, counted from int as entry 0. A typed read of any other type thus finds 0
            // slots.
            if (m_held != TFieldStorage::Variants && m_others.isEmpty())
                m_storage.HeldSlots[size_t(m_held - TFieldStorage::HeldAs<int>())] = quint32(values.size());
        },
        m_values);
    m_readers.Publish(m_storage);
}

void TDataColumn::Reserve(int slots)
{
    std::visit(
        [&](auto &values) {
            // A column that has had only nulls so far makes no room for values that may never come.
            const bool onlyNulls = values.Slots() > 0 && m_others.isEmpty() && values.empty();
            // A column without slots does not count as onlyNulls and gets room for both parts. One
            // with 100 null slots asked for 1000 gets room for 1000 states and no additional
            // values.
            values.Reserve(size_t(slots), onlyNulls ? 0 : size_t(slots));
            NoteMoves(values);
        },
        m_values);
}

void TDataColumn::Trim()
{
    // Appends that fit in the existing room do not move the block, so NoteMoves publishes nothing
    // and the count lags behind. That is why UpdateBase follows unconditionally, whether or not
    // trimming moved anything.
    std::visit([](auto &values) { values.Trim(); }, m_values);
    UpdateBase(); // the values the fill added are read in place without a state test too
}

void TDataColumn::Append()
{
    std::visit(
        [this](auto &values) {
            // Only a state is added; the values stay shorter than the slots until a later value
            // needs a place.
            values.PushState(Null);
            NoteMoves(values);
        },
        m_values);
}

void TDataColumn::Append(QVariant &&value)
{
    // Settled before the value is moved from.
    const State state = StateOf(value);
    int slot = 0;
    std::visit(
        [&](auto &values) {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            slot = int(values.Slots());
            if (state == m_held) {
                // Fills the gap left by nulls so that push_back lands at the slot's own index.
                // With 5 slots and 2 values, places 2 to 4 get T() and the new value becomes
                // number 5.
                values.GrowTo(size_t(slot));
                if constexpr (Holds<QVariant, V>)
                    values.push_back(std::move(value));
                else if constexpr (Holds<Flag, V>)
                    values.push_back(Flag{*static_cast<const bool *>(value.constData())});
                else
                    values.push_back(std::move(*static_cast<T *>(value.data())));
            } // else past the values' end
            values.PushState(state);
            NoteMoves(values);
        },
        m_values);
    if (state == Other)
        m_others.insert(slot, std::move(value)); // past the values: no read in place reaches it
}

QVariant TDataColumn::Value(int slot) const
{
    // The state must be tested before the block is indexed, since a null or kept-aside slot may
    // lie past the end of the values.
    switch (StateAt(slot)) {
    case Null:
        return QVariant();
    case Other:
        return m_others.value(slot);
    default:
        return std::visit(
            [slot](const auto &values) -> QVariant {
                using V = std::decay_t<decltype(values)>;
                const auto &value = values[size_t(slot)];
                if constexpr (Holds<Flag, V>)
                    return QVariant(value.Value);
                else if constexpr (Holds<QVariant, V>)
                    return value;
                else
                    return QVariant::fromValue(value);
            },
            m_values);
    }
}

TDataColumn::State TDataColumn::StateOf(const QVariant &value) const
{
    // Only an invalid variant is null; a valid one holding an empty QString is a value. Nothing is
    // converted: the text "5" given to an int column becomes Other.
    if (!value.isValid())
        return Null;
    return HoldsVariants() || value.metaType() == m_type ? m_held : Other;
}

void TDataColumn::SetValue(int slot, const QVariant &value)
{
    const size_t at = size_t(slot);
    const State was = StateAt(slot);
    if (was == Other)
        m_others.remove(slot);
    const State state = StateOf(value);
    std::visit(
        [&](auto &values) {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            // Null and Other need no place in the block, so a slot past the end stays there
            // without growing the values.
            if (state != m_held) {
                if (at < values.size())
                    values[at] = T(); // lets go of a text or bytes the slot held
            } else {
                if (at >= values.size()) {
                    // Setting slot 6 when there are 3 values grows them to 7; slots 3 to 5 get T()
                    // but keep their own states, so they still read as null or kept aside.
                    values.GrowTo(at + 1);
                    NoteMoves(values);
                }
                if constexpr (Holds<QVariant, V>)
                    values[at] = value;
                else if constexpr (Holds<Flag, V>)
                    values[at] = Flag{*static_cast<const bool *>(value.constData())};
                else
                    values[at] = *static_cast<const T *>(value.constData());
            }
            values.SetState(slot, state);
        },
        m_values);
    if (state == Other)
        m_others.insert(slot, value);
    // Runs after both the removal and the insertion, because UpdateBase looks at whether m_others
    // is empty: the first value kept aside drops the count to 0, and the last one leaving restores
    // it.
    if (was == Other || state == Other)
        UpdateBase();
}

int TDataColumn::CompareTyped(int slotA, const void *b, bool caseInsensitive) const
{
    return std::visit(
        [&](const auto &values) -> int {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            // The caller must have checked that slotA is held in the block and that b points to a
            // value of the block's type, as neither is tested here.
            const T &x = values[size_t(slotA)];
            const T &y = *static_cast<const T *>(b);
            if constexpr (Holds<Flag, V>)
                return CompareSameFieldType(x.Value, y.Value, caseInsensitive);
            else if constexpr (Holds<QVariant, V>)
                return CompareFieldValues(x, y, caseInsensitive);
            else
                return CompareSameFieldType(x, y, caseInsensitive);
        },
        m_values);
}

int TDataColumn::Compare(int slot, const QVariant &value, bool caseInsensitive) const
{
    // A column of QVariants has an invalid m_type, which no valid value matches, so it takes the
    // general path below.
    if (StateAt(slot) == m_held && value.isValid() && value.metaType() == m_type)
        return CompareTyped(slot, value.constData(), caseInsensitive);
    return CompareFieldValues(Value(slot), value, caseInsensitive);
}

int TDataColumn::Compare(int slotA, int slotB, bool caseInsensitive) const
{
    if (StateAt(slotA) == m_held && StateAt(slotB) == m_held && !HoldsVariants())
        return CompareTyped(slotA, m_storage.Base + size_t(slotB) * m_stride, caseInsensitive);
    return CompareFieldValues(Value(slotA), Value(slotB), caseInsensitive);
}
