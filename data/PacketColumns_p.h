#pragma once

// The columns of a data set filled straight from a packet as it is read: one column per field, of
// the field's type, each row's values appended as they come, so that each value is written once
// while it is fresh and no packet of rows is built first. Nothing of the data set is touched
// until it takes the columns over (TDataSet::BindAndLoad, LoadColumns), so a read that fails
// partway (a packet refused, a connection lost) leaves the data set as it was.

#include "data/DataColumn_p.h"
#include "data/PacketSink.h"

#include <vector>

class TPacketColumns final : public IPacketSink
{
public:
    void Fields(const TFieldDefs &fields) override;
    void BeginRows() override;
    void Value(QVariant &&value) override;
    // The typed values go into a column of their type without a variant.
    void Null() override;
    void Integer(int value) override { Typed(value); }
    void LargeInt(qint64 value) override { Typed(value); }
    void Float(double value) override { Typed(value); }
    void Amount(Money value) override { Typed(value); }
    void Text(QString &&text) override;
    void TextBytes(QByteArrayView utf8) override;
    void EndRow() override;
    void ExpectRows(int rows) override;
    void Changes(QList<TPacketChange> &&changes) override { m_changes = std::move(changes); }

    const TFieldDefs &FieldDefs() const { return m_fields; }
    // Raises "Invalid data packet: ..." for what a data set cannot load: a row without one value
    // per field, a change naming a missing row or without its original values. Then the columns
    // hold every row in the types of the last fields given.
    void Check();
    int RowCount() const { return m_rows; }
    std::vector<TDataColumn> &Columns() { return m_columns; }
    QList<TPacketChange> &ChangeLog() { return m_changes; }

private:
    // Texts a column repeats (the names of a list joined to every row) are held once: a text
    // equal to one of the last few different ones the column took becomes a copy of that one,
    // sharing its characters, so that the rows neither keep nor later free a copy each. A copy
    // shares as a QString does, so what the fields read is the same. A column whose texts hardly
    // repeat stops looking after its first rows. A text that comes as its UTF-8 bytes is looked
    // for by them, before it is converted: a repeated one costs neither a conversion nor a block
    // of its own. The bytes are the packet text's, kept only while that text is read (a read
    // begins its rows anew, BeginRows).
    class TRepeatedTexts
    {
    public:
        void Share(QString &text);
        QString FromBytes(QByteArrayView utf8);

    private:
        static constexpr int kSlots = 16;
        static constexpr int kTrial = 256;
        struct TBytesSlot
        {
            QByteArrayView Bytes;
            QString Text;
        };
        void Tried(bool hit);

        QString m_recent[kSlots];
        TBytesSlot m_bytes[kSlots];
        int m_tries = 0;
        int m_hits = 0;
        bool m_off = false;
    };

    template <typename T>
    void Typed(T value)
    {
        if (size_t(m_column) < m_columns.size())
            m_columns[size_t(m_column)].AppendValue(std::move(value));
        ++m_column;
    }
    void MakeColumns();
    void Retype();

    TFieldDefs m_fields;
    std::vector<TDataColumn> m_columns;
    // One per column of texts (empty for the others).
    std::vector<TRepeatedTexts> m_texts;
    int m_rows = 0;
    // The values given of the current row.
    int m_column = 0;
    bool m_wrongWidth = false;
    // Fields were given again after rows were read with the fields before them.
    bool m_retype = false;
    QList<TPacketChange> m_changes;
};
