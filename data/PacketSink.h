#pragma once

// A data packet taken as it is read: its fields, then its rows value by value, then a saved data
// set's change log. The packet's text reader (data/PacketJson.h) and a provider's ReadRecords hand
// a packet to a sink this way, so that a data set fills its columns while each row's values are
// fresh instead of from a whole packet of rows built first.
//
// The calls come in this order: Fields, then for the rows BeginRows, and for each row its values
// in field order and EndRow, then Changes. A text that names its fields or rows twice gives Fields
// or BeginRows again: the last fields and the last rows are the packet's (rows read before the
// last fields keep the values read against the fields they were read with).

#include "core/Money.h"
#include "data/DataPacket.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class IPacketSink
{
public:
    virtual ~IPacketSink() = default;

    virtual void Fields(const TFieldDefs &fields) = 0;
    // The rows start; rows given before are dropped.
    virtual void BeginRows() = 0;
    // The next value of the current row, taken over (its text or bytes become the sink's).
    virtual void Value(QVariant &&value) = 0;
    // The same for a value a reader has in hand in its field's own type (docs/data-packets.md,
    // "Values"): null, an integer of a smallint, integer or autoinc field, a largeint, a float, an
    // amount, a text. Each is Value of that value in a variant, unless the sink takes it as it is.
    virtual void Null() { Value(QVariant()); }
    virtual void Integer(int value) { Value(QVariant(value)); }
    virtual void LargeInt(qint64 value) { Value(QVariant::fromValue(value)); }
    virtual void Float(double value) { Value(QVariant(value)); }
    virtual void Amount(Money value) { Value(QVariant::fromValue(value)); }
    virtual void Text(QString &&text) { Value(QVariant(std::move(text))); }
    // A text given as its UTF-8 bytes, which last only for the call: Text of them, unless the
    // sink takes them as they are.
    virtual void TextBytes(QByteArrayView utf8) { Text(QString::fromUtf8(utf8.data(), utf8.size())); }
    virtual void EndRow() = 0;
    // About how many rows the current rows will hold in all, guessed from the size of the text
    // (a reader may tell it once after the first rows): room may be made for them; any number of
    // rows may still come.
    virtual void ExpectRows(int rows) { Q_UNUSED(rows); }
    virtual void Changes(QList<TPacketChange> &&changes) = 0;
};

// A sink that builds the packet itself.
class TPacketBuilder : public IPacketSink
{
public:
    void Fields(const TFieldDefs &fields) override { m_packet.Fields = fields; }
    void BeginRows() override { m_packet.Rows.clear(); }
    void Value(QVariant &&value) override;
    void EndRow() override;
    void Changes(QList<TPacketChange> &&changes) override { m_packet.Changes = std::move(changes); }

    // The packet read; the builder is then spent.
    TDataPacket Take() { return std::move(m_packet); }

private:
    TDataPacket m_packet;
    QVariantList m_row;
};

// Hands the packet to the sink, its values taken over (the packet is left spent).
void FeedPacket(TDataPacket &&packet, IPacketSink &sink);
