#include "core/Server_Limits.h"

#include "core/Pellix11_IniFile.h"

#include <algorithm>

qint64 ServerLimitFromText(TServerLimit id, const QString &text)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return row.Default;
    if (value >= row.Lowest && value <= row.Highest)
        return value;
    if (row.Outside == TLimitOutside::Clamp)
        return std::clamp(value, row.Lowest, row.Highest);
    return row.Default;
}

qint64 ReadServerLimit(TServerLimit id)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    if (!row.IsSetting())
        return row.Default;
    return ServerLimitFromText(id, ReadIni(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key)).toString());
}

int ReadServerLimitInt(TServerLimit id)
{
    return int(std::clamp<qint64>(ReadServerLimit(id), INT_MIN, INT_MAX));
}

int ReadServerLimitMs(TServerLimit id)
{
    const int value = ReadServerLimitInt(id);
    return ServerLimitRow(id).Unit == TLimitUnit::Seconds ? value * 1000 : value;
}
