// The delta decoder: a delta that decodes must encode and decode again to the same delta.

#include "tests/fuzz/PacketRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckPacketRoundTrip<TDelta>(data, size);
    return 0;
}
