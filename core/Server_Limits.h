#pragma once

// The server's limits and bounds, one row each in Server_Limits.def: the limit's name in the
// code, its default, where the settings file sets it (section and key), its unit, the values a
// setting may take and the catalogue text that names it when it is reached. The settings reader
// reads every limit through its row (ReadServerLimit), the code that holds a limit starts from
// the row's default, and docs/operation.md's tables of settings show the same defaults (a test
// compares them).

#include "core/Server_Texts.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <optional>
#include <span>

enum class TServerLimit : int {
#define VH_LIMIT(name, section, key, value, unit, lowest, highest, outside, refusal, words) name,
#include "core/Server_Limits.def"
#undef VH_LIMIT
};

enum class TLimitUnit { Count, Milliseconds, Seconds, Characters, Bytes, Percent };

// What a setting outside the row's bounds becomes.
enum class TLimitOutside {
    Default, // the default
    Clamp, // the nearer bound
};

struct TServerLimitRow
{
    TServerLimit Id;
    const char *Name;
    const char *Section; // "" when the settings file does not set it
    const char *Key;
    qint64 Default; // in Unit
    TLimitUnit Unit;
    qint64 Lowest; // the values a setting may take
    qint64 Highest;
    TLimitOutside Outside;
    std::optional<TSvrText> Refusal;
    const char *DefaultWords; // the default where it is worked out at start, else nullptr

    constexpr bool IsSetting() const { return Key[0] != '\0'; }
};

namespace server_limits_detail {
inline constexpr qint64 kIntLowest = INT_MIN;
inline constexpr qint64 kIntHighest = INT_MAX;
// Seconds the server counts in milliseconds of an int.
inline constexpr qint64 kSecondsHighest = INT_MAX / 1000;
inline constexpr qint64 kLargeHighest = LLONG_MAX;

inline constexpr TServerLimitRow kRows[] = {
#define VH_LIMIT(name, section, key, value, unit, lowest, highest, outside, refusal, words)                            \
    TServerLimitRow{TServerLimit::name,                                                                                \
                    #name,                                                                                             \
                    section,                                                                                           \
                    key,                                                                                               \
                    qint64(value),                                                                                     \
                    TLimitUnit::unit,                                                                                  \
                    qint64(lowest),                                                                                    \
                    qint64(highest),                                                                                   \
                    TLimitOutside::outside,                                                                            \
                    std::optional<TSvrText>(refusal),                                                                  \
                    words},
#include "core/Server_Limits.def"
#undef VH_LIMIT
};
} // namespace server_limits_detail

// Every row, in the table's order.
constexpr std::span<const TServerLimitRow> ServerLimitRows()
{
    return server_limits_detail::kRows;
}

constexpr const TServerLimitRow &ServerLimitRow(TServerLimit id)
{
    return server_limits_detail::kRows[int(id)];
}

// The default in the row's unit.
constexpr qint64 ServerLimitDefault(TServerLimit id)
{
    return ServerLimitRow(id).Default;
}

// The default of a limit of time in milliseconds (its row in seconds or milliseconds).
constexpr int ServerLimitDefaultMs(TServerLimit id)
{
    const TServerLimitRow &row = ServerLimitRow(id);
    return int(row.Unit == TLimitUnit::Seconds ? row.Default * 1000 : row.Default);
}

// The wait that stands for none where a wait must be given (a day): a limit of 0 or less that
// means "no limit" becomes this where the code it is given to has no such value.
inline constexpr int NoLimitMs = 24 * 3600 * 1000;

// A limit of time that must stay below another (a bound no key sets): a setting of Limit at or
// past Bound is refused at start, and Limit's default is used, as for a value outside its row's
// bounds. Why says what breaks otherwise.
struct TServerLimitBelow
{
    TServerLimit Limit;
    TServerLimit Bound;
    const char *Why;
};

inline constexpr TServerLimitBelow kServerLimitsBelow[] = {
    {TServerLimit::ClientStatementSeconds, TServerLimit::FileWriteLockWait,
     "a client's statement holding the file engine's write lock must end before another writer's wait for it "
     "does"},
};

// The value a setting's text gives the limit: the default when the text is empty or not a whole
// number (blanks around it aside), the default or the nearer bound (by the row) when it lies
// outside the row's bounds or at or past a limit it must stay below (kServerLimitsBelow). In the
// row's unit.
qint64 ServerLimitFromText(TServerLimit id, const QString &text);

// Empty when the row takes the setting's text as it is (a missing text included); otherwise the
// line that says the setting was refused: its section and key, the text, the values it may take
// and what is used instead (the default, or the nearer bound).
QString ServerLimitRefusal(TServerLimit id, const QString &text);
// The refusals of every setting the server's settings file holds (ServerLimitRefusal), in the
// table's order, and of a login reserve that leaves the sessions no place (SessionDbReserveFor):
// the server writes each to its daily log and stderr when it starts.
QStringList ServerSettingRefusals();

// The login reserve of the sessions' database places that the server uses: a reserve at or above
// the places (when they are bounded) would leave logged-in sessions one place or none, so it
// becomes the default reserve, or one place less than the places when that is still too many.
int SessionDbReserveFor(int places, int reserve);

// The limit as the server's settings file sets it ([section] key of its row), by
// ServerLimitFromText; the default for a limit that is no setting.
qint64 ReadServerLimit(TServerLimit id);
// The same for a limit the code holds in an int (every row but the large totals'); a limit of
// time in milliseconds (its row in seconds or milliseconds).
int ReadServerLimitInt(TServerLimit id);
int ReadServerLimitMs(TServerLimit id);
