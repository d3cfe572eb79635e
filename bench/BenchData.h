#pragma once

// The rows the benchmarks work on: owners with a key, a name, a balance and a city that is null
// in every third row.

#include "core/Money.h"
#include "data/DataPacket.h"

inline TDataPacket OwnersPacket(int rows, TFieldType keyType)
{
    TDataPacket p;
    p.Fields.Add(QStringLiteral("Id"), keyType).ProviderFlags |= pfInKey;
    p.Fields.Add(QStringLiteral("Name"), ftString, 40);
    p.Fields.Add(QStringLiteral("Balance"), ftCurrency);
    p.Fields.Add(QStringLiteral("City"), ftString, 30);
    p.Rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        p.Rows.append({i + 1, QStringLiteral("Owner %1").arg(i + 1), QVariant::fromValue(Money::fromRaw(i * 12345LL)),
                       i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("City %1").arg(i % 50))});
    }
    return p;
}
