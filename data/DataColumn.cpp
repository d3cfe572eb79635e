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
            if constexpr (std::is_same_v<T, Flag>) {
                m_type = QMetaType::fromType<bool>();
                m_held = TFieldStorage::HeldAs<bool>();
            } else if constexpr (!std::is_same_v<T, QVariant>) {
                m_type = QMetaType::fromType<T>();
                m_held = TFieldStorage::HeldAs<T>();
            }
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
    m_storage = {m_base, m_state.data(), m_held};
    m_readers.Publish(m_storage);
}

void TDataColumn::Reserve(int slots)
{
    m_state.reserve(size_t(slots));
    // A column that has had only nulls so far makes no room for values that may never come.
    const bool onlyNulls = !m_state.empty() && m_others.isEmpty()
        && std::visit([](const auto &values) { return values.empty(); }, m_values);
    if (!onlyNulls)
        std::visit([slots](auto &values) { values.reserve(size_t(slots)); }, m_values);
    UpdateBase();
}

void TDataColumn::Trim()
{
    const auto loose = [](const auto &vector) { return vector.capacity() > 2 * vector.size() + 64; };
    bool trimmed = false;
    if (loose(m_state)) {
        m_state.shrink_to_fit();
        trimmed = true;
    }
    std::visit(
        [&](auto &values) {
            if (loose(values)) {
                values.shrink_to_fit();
                trimmed = true;
            }
        },
        m_values);
    if (trimmed)
        UpdateBase();
}

void TDataColumn::Append(QVariant &&value)
{
    const State state = StateOf(value);
    const int slot = int(m_state.size());
    m_state.push_back(state);
    std::visit(
        [&](auto &values) {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            if (state != m_held)
                return; // past the array's end
            const char *const base = reinterpret_cast<const char *>(values.data());
            if (values.size() < size_t(slot))
                values.resize(size_t(slot));
            if constexpr (Holds<QVariant, V>)
                values.push_back(std::move(value));
            else if constexpr (Holds<Flag, V>)
                values.push_back(Flag{*static_cast<const bool *>(value.constData())});
            else
                values.push_back(std::move(*static_cast<T *>(value.data())));
            if (reinterpret_cast<const char *>(values.data()) != base)
                UpdateBase();
        },
        m_values);
    if (m_state.data() != m_storage.State)
        UpdateBase();
    if (state == Other)
        m_others.insert(slot, std::move(value));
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

TDataColumn::State TDataColumn::StateOf(const QVariant &value) const
{
    if (!value.isValid())
        return Null;
    return HoldsVariants() || value.metaType() == m_type ? m_held : Other;
}

void TDataColumn::SetValue(int slot, const QVariant &value)
{
    const size_t at = size_t(slot);
    if (m_state[at] == Other)
        m_others.remove(slot);
    const State state = StateOf(value);
    std::visit(
        [&](auto &values) {
            using V = std::decay_t<decltype(values)>;
            using T = typename V::value_type;
            if (state != m_held) {
                if (at < values.size())
                    values[at] = T(); // lets go of a text or bytes the slot held
                return;
            }
            if (at >= values.size()) {
                values.resize(at + 1);
                UpdateBase();
            }
            if constexpr (Holds<QVariant, V>)
                values[at] = value;
            else if constexpr (Holds<Flag, V>)
                values[at] = Flag{*static_cast<const bool *>(value.constData())};
            else
                values[at] = *static_cast<const T *>(value.constData());
        },
        m_values);
    if (state == Other)
        m_others.insert(slot, value);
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
    if (m_state[size_t(slot)] == m_held && value.isValid() && value.metaType() == m_type)
        return CompareTyped(slot, value.constData(), caseInsensitive);
    return CompareFieldValues(Value(slot), value, caseInsensitive);
}

int TDataColumn::Compare(int slotA, int slotB, bool caseInsensitive) const
{
    if (m_state[size_t(slotA)] == m_held && m_state[size_t(slotB)] == m_held && !HoldsVariants())
        return CompareTyped(slotA, m_base + size_t(slotB) * m_stride, caseInsensitive);
    return CompareFieldValues(Value(slotA), Value(slotB), caseInsensitive);
}
