#include "data/DataColumn_p.h"

#include "data/FieldValue.h"

#include <type_traits>
#include <utility>

namespace {

template <typename T, typename Values>
constexpr bool Holds = std::is_same_v<typename Values::value_type, T>;

} // namespace

TDataColumn::TDataColumn(int metaType)
{
    const QMetaType type(metaType);
    if (type == QMetaType::fromType<int>())
        m_values = std::vector<int>();
    else if (type == QMetaType::fromType<qint64>())
        m_values = std::vector<qint64>();
    else if (type == QMetaType::fromType<bool>())
        m_values = std::vector<Flag>();
    else if (type == QMetaType::fromType<double>())
        m_values = std::vector<double>();
    else if (type == QMetaType::fromType<Money>())
        m_values = std::vector<Money>();
    else if (type == QMetaType::fromType<QDateTime>())
        m_values = std::vector<QDateTime>();
    else if (type == QMetaType::fromType<QString>())
        m_values = std::vector<QString>();
    else if (type == QMetaType::fromType<QByteArray>())
        m_values = std::vector<QByteArray>();
    else
        m_values = std::vector<QVariant>();
    // The type as this program names it (QMetaType::fromType), so that Data compares two equal
    // interface pointers; a column of QVariants hands out nothing in place.
    std::visit(
        [this](const auto &values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            if constexpr (std::is_same_v<T, Flag>)
                m_type = QMetaType::fromType<bool>();
            else if constexpr (!std::is_same_v<T, QVariant>)
                m_type = QMetaType::fromType<T>();
        },
        m_values);
    UpdateBase();
}

void TDataColumn::UpdateBase()
{
    std::visit(
        [this](auto &values) {
            m_base = reinterpret_cast<const char *>(values.data());
            m_stride = sizeof(typename std::decay_t<decltype(values)>::value_type);
        },
        m_values);
    m_storage = {m_base, m_stride, m_state.data(), m_type.iface()};
}

void TDataColumn::Reserve(int slots)
{
    m_state.reserve(size_t(slots));
    std::visit([slots](auto &values) { values.reserve(size_t(slots)); }, m_values);
    UpdateBase();
}

void TDataColumn::Append()
{
    m_state.push_back(Null);
    std::visit([](auto &values) { values.emplace_back(); }, m_values);
    UpdateBase();
}

void TDataColumn::AppendNulls(int count)
{
    const size_t size = m_state.size() + size_t(count);
    m_state.resize(size, Null);
    std::visit([size](auto &values) { values.resize(size); }, m_values);
    UpdateBase();
}

QVariant TDataColumn::Value(int slot) const
{
    switch (m_state[size_t(slot)]) {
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

void TDataColumn::SetValue(int slot, const QVariant &value)
{
    Store(slot, value);
}

void TDataColumn::SetValue(int slot, QVariant &&value)
{
    Store(slot, std::move(value));
}

template <typename Variant>
void TDataColumn::Store(int slot, Variant &&value)
{
    constexpr bool taken = !std::is_const_v<std::remove_reference_t<Variant>>;
    const size_t at = size_t(slot);
    if (m_state[at] == Other)
        m_others.remove(slot);
    State state = Null;
    if (value.isValid())
        state = HoldsVariants() || value.metaType() == m_type ? Typed : Other;
    std::visit(
        [&](auto &values) {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            if (state != Typed)
                values[at] = T();  // lets go of a text or bytes the slot held
            else if constexpr (Holds<QVariant, V>)
                values[at] = std::forward<Variant>(value);
            else if constexpr (Holds<Flag, V>)
                values[at] = Flag{*static_cast<const bool *>(value.constData())};
            else if constexpr (taken)
                values[at] = std::move(*static_cast<T *>(value.data()));
            else
                values[at] = *static_cast<const T *>(value.constData());
        },
        m_values);
    if (state == Other)
        m_others.insert(slot, std::forward<Variant>(value));
    m_state[at] = state;
}

int TDataColumn::CompareTyped(int slotA, const void *b, bool caseInsensitive) const
{
    return std::visit(
        [&](const auto &values) -> int {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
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
    if (m_state[size_t(slot)] == Typed && value.isValid() && value.metaType() == m_type)
        return CompareTyped(slot, value.constData(), caseInsensitive);
    return CompareFieldValues(Value(slot), value, caseInsensitive);
}

int TDataColumn::Compare(int slotA, int slotB, bool caseInsensitive) const
{
    if (m_state[size_t(slotA)] == Typed && m_state[size_t(slotB)] == Typed && !HoldsVariants())
        return CompareTyped(slotA, m_base + size_t(slotB) * m_stride, caseInsensitive);
    return CompareFieldValues(Value(slotA), Value(slotB), caseInsensitive);
}
