// The delta decoder: a delta that decodes must encode and decode again to the same delta.

#include "data/DataPacket.h"
#include "tests/fuzz/FuzzTarget.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    TDelta delta;
    try {
        delta = TDelta::FromJson(json);
    } catch (const std::exception &) {
        return 0;  // refused: a normal outcome
    }
    const TDelta again = TDelta::FromJson(delta.ToJson());
    FuzzCheck(again.Fields == delta.Fields, "the fields changed on the way back");
    FuzzCheck(again.Rows.size() == delta.Rows.size(), "the row count changed on the way back");
    FuzzCheck(again.ToJson() == delta.ToJson(), "the delta changed on the way back");
    return 0;
}
