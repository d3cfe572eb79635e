/*
 * Collects the rows of a packet column by column. Fields and BeginRows set up the columns, then
 * each value given goes to the column m_column points at and moves it on, and EndRow closes the
 * row. A row of the wrong width is only noted while reading; Check must run after the last row, as
 * it raises that error and brings the columns to the final field types. Columns of text pass their
 * values through a small cache of recent texts, one per column.
 */
#include "data/PacketColumns_p.h"

#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <cstring>

namespace {

// A text's slot among a few by its length and a few of its units (characters or bytes): cheaper
// than a hash of the whole, and enough to tell apart the few texts a column repeats.
template <typename Unit>
size_t SlotKey(const Unit *units, qsizetype size)
{
    // The text must not be empty, as its first and last units are read. "abc" gives 3 * 31 + 97 +
    // 98 * 7 + 99 * 13 = 2163, slot 3 of 16. Different texts may share a slot: callers compare the
    // whole text, so that costs only a miss.
    return size_t(size) * 31 + units[0] + units[size / 2] * 7u + units[size - 1] * 13u;
}

} // namespace

void TPacketColumns::TRepeatedTexts::Share(QString &text)
{
    if (m_off || text.isEmpty())
        return;
    QString &recent = m_recent[SlotKey(reinterpret_cast<const char16_t *>(text.constData()), text.size()) % kSlots];
    const bool hit = recent == text;
    if (hit)
        text = recent;
    else
        recent = text;
    Tried(hit);
}

QString TPacketColumns::TRepeatedTexts::FromBytes(QByteArrayView utf8)
{
    if (m_off || utf8.isEmpty())
        return QString::fromUtf8(utf8.data(), utf8.size());
    // An unused slot has size 0 and so never matches the text, which is not empty here.
    TBytesSlot &slot = m_bytes[SlotKey(reinterpret_cast<const uchar *>(utf8.data()), utf8.size()) % kSlots];
    // Compared in place: QByteArrayView's operator== calls out of line for the few bytes.
    const bool hit = slot.Bytes.size() == utf8.size()
        && std::memcmp(slot.Bytes.data(), utf8.data(), size_t(utf8.size())) == 0;
    if (!hit) {
        slot.Bytes = utf8;
        slot.Text = QString::fromUtf8(utf8.data(), utf8.size());
    }
    Tried(hit);
    return slot.Text;
}

void TPacketColumns::TRepeatedTexts::Tried(bool hit)
{
    if (hit)
        ++m_hits;
    // The try count stops at kTrial, so this is decided once: with 63 hits in 256 tries the cache
    // goes off, with 64 it stays on.
    if (m_tries < kTrial && ++m_tries == kTrial)
        m_off = m_hits < kTrial / 4;
}

void TPacketColumns::MakeColumns()
{
    m_columns.clear();
    m_columns.reserve(size_t(m_fields.Count()));
    for (const TFieldDef &def : m_fields)
        m_columns.emplace_back(FieldTypeMetaType(def.DataType));
    // Cleared first because resize alone would keep old slots, with their views into an earlier
    // packet's text and their finished trial.
    m_texts.clear();
    m_texts.resize(m_columns.size());
}

void TPacketColumns::Fields(const TFieldDefs &fields)
{
    // Rows read before keep their values, to be taken in the types of these fields (Check).
    if (m_rows > 0) {
        // The mismatch is kept even if later fields have the old count again, so Retype can rely
        // on one column per field.
        m_wrongWidth = m_wrongWidth || fields.Count() != m_fields.Count();
        m_retype = true;
        m_fields = fields;
        return;
    }
    m_fields = fields;
    MakeColumns();
}

void TPacketColumns::BeginRows()
{
    m_rows = 0;
    m_column = 0;
    m_wrongWidth = false;
    m_retype = false;
    MakeColumns();
}

void TPacketColumns::Value(QVariant &&value)
{
    if (size_t(m_column) < m_columns.size()) {
        TDataColumn &column = m_columns[size_t(m_column)];
        if (value.typeId() == QMetaType::QString && column.Type() == QMetaType::fromType<QString>())
            m_texts[size_t(m_column)].Share(*static_cast<QString *>(value.data()));
        column.Append(std::move(value));
    }
    // Counted even when there is no column for it: the surplus value is dropped, and EndRow sees
    // the row as too wide.
    ++m_column;
}

void TPacketColumns::Null()
{
    if (size_t(m_column) < m_columns.size())
        m_columns[size_t(m_column)].Append();
    ++m_column;
}

void TPacketColumns::Text(QString &&text)
{
    if (size_t(m_column) < m_columns.size()) {
        TDataColumn &column = m_columns[size_t(m_column)];
        if (column.Type() == QMetaType::fromType<QString>())
            m_texts[size_t(m_column)].Share(text);
        column.AppendValue(std::move(text));
    }
    ++m_column;
}

void TPacketColumns::TextBytes(QByteArrayView utf8)
{
    if (size_t(m_column) >= m_columns.size() || m_columns[size_t(m_column)].Type() != QMetaType::fromType<QString>()) {
        // Text moves m_column on itself, hence the return before the increment below.
        Text(QString::fromUtf8(utf8.data(), utf8.size()));
        return;
    }
    m_columns[size_t(m_column)].AppendValue(m_texts[size_t(m_column)].FromBytes(utf8));
    ++m_column;
}

void TPacketColumns::EndRow()
{
    if (size_t(m_column) != m_columns.size())
        m_wrongWidth = true;
    // The columns stay one slot a row.
    for (size_t column = size_t(m_column); column < m_columns.size(); ++column)
        m_columns[column].Append();
    m_column = 0;
    ++m_rows;
}

void TPacketColumns::ExpectRows(int rows)
{
    for (TDataColumn &column : m_columns)
        column.Reserve(rows);
}

void TPacketColumns::Retype()
{
    // Runs only after Check has refused wrong widths, so m_columns[i] exists for each field. The
    // new column is filled completely before it replaces the old one.
    for (int i = 0; i < m_fields.Count(); ++i) {
        TDataColumn &old = m_columns[size_t(i)];
        TDataColumn column(FieldTypeMetaType(m_fields[i].DataType));
        if (column.Type() == old.Type())
            continue;
        column.Reserve(m_rows);
        for (int slot = 0; slot < m_rows; ++slot)
            column.Append(old.Value(slot));
        old = std::move(column);
    }
    m_retype = false;
}

void TPacketColumns::Check()
{
    const int width = m_fields.Count();
    if (m_wrongWidth)
        throw Exception(SvrText(TSvrText::DataPacketRowWidth, width));
    for (const TPacketChange &change : std::as_const(m_changes)) {
        if (change.Row < 0 || change.Row >= m_rows)
            throw Exception(SvrText(TSvrText::DataPacketChangeMissingRow));
        // An inserted row needs no original values; any other change must bring one per field.
        if (change.Status != usInserted && change.Original.size() != width)
            throw Exception(SvrText(TSvrText::DataPacketChangeOriginals, width));
    }
    if (m_retype)
        Retype();
    // Room made for more rows than came is not kept for the data set's life.
    for (TDataColumn &column : m_columns)
        column.Trim();
}
