// The data packet decoder: a packet that decodes must encode and decode again to the same packet.

#include "tests/fuzz/PacketRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckPacketRoundTrip<TDataPacket>(data, size);
    return 0;
}
