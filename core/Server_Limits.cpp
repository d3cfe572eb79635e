/*
 * Turns the text of server settings into usable limits and explains in a log message why a text
 * was not taken. ServerLimitFromText decides the value from the limit's row (default, range, unit,
 * handling of values outside), and ServerLimitRefusal describes the same decision, so the two must
 * change together. The reading functions fetch a setting through ReadIni at each call and keep
 * nothing, so a changed settings file counts from the next read. The login reserve is also checked
 * against the number of connections, in SessionDbReserveFor.
 */
#include "core/Server_Limits.h"

#include "core/Error_Kinds.h"
#include "core/Pellix11_IniFile.h"

#include <algorithm>

namespace {

// The limit a value of the row's limit (in its unit) must stay below and reaches, or nullptr.
const TServerLimitBelow *BelowBroken(TServerLimit id, qint64 value)
{
    // Both sides are compared in milliseconds, against the bound's default and not its configured
    // value. Reaching the bound counts as broken: for a bound of 30000 ms, 29 s passes and 30 s
    // does not.
    const qint64 ms = ServerLimitRow(id).Unit == TLimitUnit::Seconds ? value * 1000 : value;
    for (const TServerLimitBelow &below : kServerLimitsBelow) {
        if (below.Limit == id && ms >= ServerLimitDefaultMs(below.Bound))
            return &below;
    }
    return nullptr;
}

} // namespace

qint64 ServerLimitFromText(TServerLimit id, const QString &text)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // An empty text, a text with other characters and a number too large for 64 bits all end here.
    if (!ok)
        return row.Default;
    // For a range of 1 to 100 with default 10, "500" gives 100 in a Clamp row and 10 in any other.
    qint64 taken = row.Default;
    if (value >= row.Lowest && value <= row.Highest)
        taken = value;
    else if (row.Outside == TLimitOutside::Clamp)
        taken = std::clamp(value, row.Lowest, row.Highest);
    // A clamped value is tested as well, since the end of the row's range may itself reach a limit
    // it must stay below.
    return BelowBroken(id, taken) ? row.Default : taken;
}

namespace {

QString UnitWords(TLimitUnit unit)
{
    switch (unit) {
    case TLimitUnit::Milliseconds:
        return QStringLiteral(" ms");
    case TLimitUnit::Seconds:
        return QStringLiteral(" s");
    case TLimitUnit::Characters:
        return QStringLiteral(" characters");
    case TLimitUnit::Bytes:
        return QStringLiteral(" bytes");
    case TLimitUnit::Percent:
        return QStringLiteral(" percent");
    case TLimitUnit::Count:
        break;
    }
    return QString();
}

QString SettingText(const TServerLimitRow &row)
{
    return QStringLiteral("[%1] %2").arg(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key));
}

QString IntoText(const TServerLimitRow &row, qint64 value)
{
    if (value == row.Default && row.DefaultWords)
        return QStringLiteral("the default (%1)").arg(QString::fromLatin1(row.DefaultWords));
    const QString figure = QString::number(value) + UnitWords(row.Unit);
    // Callers pass the value that replaced a refused one, so anything but the default can only be
    // a clamped bound.
    return (value == row.Default ? QStringLiteral("the default (%1)") : QStringLiteral("the nearer bound (%1)"))
        .arg(figure);
}

} // namespace

QString ServerLimitRefusal(TServerLimit id, const QString &text)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    const QString trimmed = text.trimmed();
    // An empty text means the setting is not made; the default then applies without a message.
    if (!row.IsSetting() || trimmed.isEmpty())
        return QString();
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (ok && value >= row.Lowest && value <= row.Highest) {
        const TServerLimitBelow *below = BelowBroken(id, value);
        if (!below)
            return QString();
        const TServerLimitRow &bound = ServerLimitRow(below->Bound);
        // For the daily log and stderr at the start, never for a client.
        return LogDetail(QStringLiteral("Setting refused: %1=%2 (it must be below %3, %4: %5); %6 is used instead.")
                             .arg(SettingText(row), trimmed.left(100), QString::fromLatin1(bound.Name),
                                  QString::number(bound.Default) + UnitWords(bound.Unit),
                                  QString::fromLatin1(below->Why), IntoText(row, row.Default)));
    }
    const QString may = ok ? QStringLiteral("it may be %1 to %2").arg(row.Lowest).arg(row.Highest)
                           : QStringLiteral("it is not a whole number");
    // For the daily log and stderr at the start, never for a client.
    return LogDetail(
        QStringLiteral("Setting refused: %1=%2 (%3); %4 is used instead.")
            .arg(SettingText(row), trimmed.left(100), may, IntoText(row, ServerLimitFromText(id, trimmed))));
}

QStringList ServerSettingRefusals()
{
    QStringList refusals;
    for (const TServerLimitRow &row : ServerLimitRows()) {
        if (!row.IsSetting())
            continue;
        const QString refusal = ServerLimitRefusal(
            row.Id, ReadIni(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key)).toString());
        if (!refusal.isEmpty())
            refusals.append(refusal);
    }
    // Both values have already passed the checks of their own rows. The pair is tested here
    // because the loop above sees one row at a time.
    const int places = ReadServerLimitInt(TServerLimit::SessionDbConnections);
    const int reserve = ReadServerLimitInt(TServerLimit::SessionDbLoginReserve);
    if (const int used = SessionDbReserveFor(places, reserve); used != reserve) {
        refusals.append(QStringLiteral("Setting refused: %1=%2 (it must be below %3=%4, or the logged-in sessions "
                                       "have no place of their own); %5 is used instead.")
                            .arg(SettingText(ServerLimitRow(TServerLimit::SessionDbLoginReserve)))
                            .arg(reserve)
                            .arg(SettingText(ServerLimitRow(TServerLimit::SessionDbConnections)))
                            .arg(places)
                            .arg(used));
    }
    return refusals;
}

// With 4 places, a reserve of 3 is kept, while 4 or more becomes the default or 3, whichever is
// smaller. A replaced reserve is thus below places and differs from the one passed in, which is
// how ServerSettingRefusals notices it. With places at zero or less the reserve comes back
// unchanged.
int SessionDbReserveFor(int places, int reserve)
{
    if (places <= 0 || reserve < places)
        return reserve;
    return std::min(int(ServerLimitDefault(TServerLimit::SessionDbLoginReserve)), places - 1);
}

qint64 ReadServerLimit(TServerLimit id)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    if (!row.IsSetting())
        return row.Default;
    // A missing key reads as an empty text, which ServerLimitFromText turns into the default.
    return ServerLimitFromText(id, ReadIni(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key)).toString());
}

int ReadServerLimitInt(TServerLimit id)
{
    // Clamped before the cast, so a 64-bit limit beyond the range of int stops at its edge and
    // does not wrap.
    return int(std::clamp<qint64>(ReadServerLimit(id), INT_MIN, INT_MAX));
}

int ReadServerLimitMs(TServerLimit id)
{
    const int value = ReadServerLimitInt(id);
    return ServerLimitRow(id).Unit == TLimitUnit::Seconds ? value * 1000 : value;
}
