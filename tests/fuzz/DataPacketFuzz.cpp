// The data packet decoder: a packet that decodes must encode and decode again to the same packet.

#include "data/DataPacket.h"
#include "tests/fuzz/FuzzTarget.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    TDataPacket packet;
    try {
        packet = TDataPacket::FromJson(json);
    } catch (const std::exception &) {
        return 0;  // refused: a normal outcome
    }
    const TDataPacket again = TDataPacket::FromJson(packet.ToJson());
    FuzzCheck(again.Fields == packet.Fields, "the fields changed on the way back");
    FuzzCheck(again.Rows.size() == packet.Rows.size(), "the row count changed on the way back");
    FuzzCheck(again.ToJson() == packet.ToJson(), "the packet changed on the way back");
    return 0;
}
