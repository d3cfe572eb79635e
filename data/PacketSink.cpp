/*
 * Builds a packet from sink calls, and FeedPacket turns a packet back into them.
 */
#include "data/PacketSink.h"

void TPacketBuilder::Value(QVariant &&value)
{
    if (m_row.isEmpty())
        m_row.reserve(m_packet.Fields.Count());
    m_row.append(std::move(value));
}

void TPacketBuilder::EndRow()
{
    m_packet.Rows.append(std::move(m_row));
    // A moved-from list's contents are not to be relied on, so the next row starts fresh.
    m_row = QVariantList();
}

void FeedPacket(TDataPacket &&packet, IPacketSink &sink)
{
    sink.Fields(packet.Fields);
    sink.BeginRows();
    for (QVariantList &row : packet.Rows) {
        for (QVariant &value : row)
            sink.Value(std::move(value));
        sink.EndRow();
    }
    sink.Changes(std::move(packet.Changes));
}
