#pragma once

// The pieces of reading a data packet that its JSON tree form (DataPacket.cpp) and its text
// reader (PacketJson.cpp) share, so both accept and refuse the same packets in the same words.

#include "data/DataPacket.h"

#include <QByteArrayView>
#include <QJsonValue>

// Raises Exception "Invalid data packet: <detail>".
[[noreturn]] void InvalidPacket(const QString &detail);
// The "fields" array; raises when it is missing, a field has no name or type, or a name repeats.
TFieldDefs FieldDefsFromJson(const QJsonValue &value);
// A value of a column of the field's type; null and a missing value are null.
QVariant PacketValueFromJson(const TFieldDef &def, const QJsonValue &value);
// The same for a value that came as a JSON string.
QVariant PacketValueFromText(const TFieldDef &def, const QString &text);
// The "changes" array of a saved data set, against a packet of these fields and rowCount rows.
QList<TPacketChange> ReadPacketChanges(const TFieldDefs &fields, qsizetype rowCount, const QJsonValue &changes);
