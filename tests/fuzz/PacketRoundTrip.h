#pragma once

// The property both JSON decoders of data/DataPacket.h must have: what decodes encodes and
// decodes again to the same value.

#include "data/DataPacket.h"
#include "tests/fuzz/FuzzTarget.h"

#include <exception>

// T is TDataPacket or TDelta.
template <class T>
void CheckPacketRoundTrip(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    T decoded;
    try {
        decoded = T::FromJson(json);
    } catch (const std::exception &) {
        return; // refused: a normal outcome
    }
    const QByteArray encoded = decoded.ToJson();
    const T again = T::FromJson(encoded);
    FuzzCheck(again.Fields == decoded.Fields, "the fields changed on the way back");
    FuzzCheck(again.Rows.size() == decoded.Rows.size(), "the row count changed on the way back");
    FuzzCheck(again.ToJson() == encoded, "the value changed on the way back");
}
