// The table of the server's limits: what a setting's text gives each limit, the rows agree with
// themselves and with the catalogue's refusals, a limit that must stay below another does, no wait
// is written as a figure beside the table, and docs/operation.md's tables of settings show every
// setting's default as the table has it (a planted difference shows each check fails).

#include "core/Server_Limits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#ifndef VH_SOURCE_DIR
#error "VH_SOURCE_DIR names the source tree"
#endif

namespace {

using L = TServerLimit;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

struct TFromTextCase
{
    const char *what;
    TServerLimit limit;
    const char *text;
    qint64 expected;
};

TEST(ServerLimits, ASettingsTextGivesTheValueTheDefaultOrTheNearerBound)
{
    const TFromTextCase cases[] = {
        {"missing", L::MaxSessions, "", 2000},
        {"a number", L::MaxSessions, "10", 10},
        {"blanks around it", L::MaxSessions, "  10 ", 10},
        {"zero turns a count off", L::MaxSessions, "0", 0},
        {"not a number", L::MaxSessions, "many", 2000},
        {"a number and more", L::MaxSessions, "10x", 2000},
        {"a hexadecimal number", L::MaxSessions, "0x10", 2000},
        {"past an int", L::MaxSessions, "3000000000", 2000},
        {"a large total past an int", L::MaxSpooledBytes, "8589934593", 8589934593},
        {"a large total of zero: no total", L::MaxPartsInMemory, "0", 0},
        {"a large total below zero", L::MaxAnswerMemory, "-1", 1073741824},
        {"a session's parts may not be none", L::MaxUnclaimedParts, "0", 2147483648},
        {"seconds of zero", L::ClientStatementSeconds, "0", 8},
        {"seconds below zero", L::SessionDbIdleSeconds, "-5", 60},
        {"seconds past what milliseconds hold", L::ClientStatementSeconds, "2147484", 8},
        {"the most seconds", L::SessionDbIdleSeconds, "2147483", 2147483},
        {"a statement limit at the write lock's wait", L::ClientStatementSeconds, "10", 8},
        {"a statement limit past the write lock's wait", L::ClientStatementSeconds, "600", 8},
        {"a statement limit just below the write lock's wait", L::ClientStatementSeconds, "9", 9},
        {"a wait below one second keeps the default", L::SessionDbWaitSeconds, "-3", 15},
        {"a session timeout of zero keeps the default", L::HttpSessionTimeout, "0", 1200000},
        {"a pre-login timeout below zero keeps the default", L::PreLoginTimeout, "-1", 30000},
        {"a session bound below zero keeps the default", L::MaxSessionsPerUser, "-1", 32},
        {"a percent past 100 keeps the default", L::HttpSessionConnectionsPercent, "150", 25},
        {"free tries below zero are none", L::LoginFreeTries, "-1", 0},
        {"a delay of zero is the least", L::LoginDelayMs, "0", 1},
        {"a lock past what milliseconds hold", L::LoginLockSeconds, "99999999", 2147483},
        {"worked out at start", L::ClientStatementsAtOnce, "", 0},
        {"no setting", L::MaxMessageSize, "5", 268435456},
    };
    for (const TFromTextCase &c : cases)
        EXPECT_EQ(ServerLimitFromText(c.limit, U(c.text)), c.expected) << c.what;
}

// A bad setting is refused with a line that names the key, the text, what it may be and what is
// used instead; a good one, a missing one and a limit that is no setting give no line.
TEST(ServerLimits, ABadSettingIsRefusedWithWhatIsUsedInstead)
{
    const struct
    {
        TServerLimit limit;
        const char *text;
        const char *refusal; // empty: taken
    } cases[] = {
        {L::HttpSessionTimeout, "0",
         "Setting refused: [Port] HttpSessionTimeout=0 (it may be 1 to 2147483647); the default (1200000 ms) is used "
         "instead."},
        {L::HttpSessionTimeout, "-1",
         "Setting refused: [Port] HttpSessionTimeout=-1 (it may be 1 to 2147483647); the default (1200000 ms) is used "
         "instead."},
        {L::PreLoginTimeout, "-1",
         "Setting refused: [Port] PreLoginTimeout=-1 (it may be 1 to 2147483647); the default (30000 ms) is used "
         "instead."},
        {L::MaxSessions, "-5",
         "Setting refused: [Port] MaxSessions=-5 (it may be 0 to 2147483647); the default (2000) is used instead."},
        {L::MaxSessions, "lots",
         "Setting refused: [Port] MaxSessions=lots (it is not a whole number); the default (2000) is used instead."},
        {L::SessionDbWaitSeconds, "0",
         "Setting refused: [Port] SessionDbWaitSeconds=0 (it may be 1 to 2147483); the default (15 s) is used "
         "instead."},
        {L::LoginFreeTries, "-1",
         "Setting refused: [Port] LoginFreeTries=-1 (it may be 0 to 2147483647); the nearer bound (0) is used "
         "instead."},
        {L::ClientStatementsAtOnce, "-2",
         "Setting refused: [Port] ClientStatementsAtOnce=-2 (it may be 0 to 2147483647); the default (the "
         "processors less two, at least 2) is used instead."},
        {L::PartsUserShare, "101",
         "Setting refused: [Port] PartsUserShare=101 (it may be 0 to 100); the default (25 percent) is used instead."},
        {L::ClientStatementSeconds, "10",
         "Setting refused: [Port] ClientStatementSeconds=10 (it must be below FileWriteLockWait, 10000 ms: a "
         "client's statement holding the file engine's write lock must end before another writer's wait for it "
         "does); the default (8 s) is used instead."},
        {L::ClientStatementSeconds, "9", ""},
        {L::MaxSessions, "0", ""},
        {L::HttpSessionTimeout, " 60000 ", ""},
        {L::HttpSessionTimeout, "", ""},
        {L::MaxMessageSize, "-1", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServerLimitRefusal(c.limit, U(c.text)), U(c.refusal))
            << ServerLimitRow(c.limit).Name << "=" << c.text;
}

// A login reserve at or above the bounded places leaves the logged-in sessions none of their own.
TEST(ServerLimits, ALoginReserveAtOrAboveThePlacesBecomesTheDefaultOrOneLess)
{
    const struct
    {
        int places, reserve, used;
    } cases[] = {{40, 4, 4}, {40, 39, 39}, {40, 40, 4}, {40, 400, 4}, {3, 3, 2}, {1, 5, 0}, {0, 100, 100}};
    for (const auto &c : cases)
        EXPECT_EQ(SessionDbReserveFor(c.places, c.reserve), c.used) << c.places << " places, reserve " << c.reserve;
}

TEST(ServerLimits, RowsAreInTheirOrderWithOneKeyEachAndDefaultsWithinTheirBounds)
{
    QSet<QString> names;
    QSet<QString> keys;
    int index = 0;
    for (const TServerLimitRow &row : ServerLimitRows()) {
        const QString name = U(row.Name);
        EXPECT_EQ(int(row.Id), index++) << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        EXPECT_EQ(row.IsSetting(), row.Section[0] != '\0') << name.toStdString();
        if (!row.IsSetting())
            continue;
        const QString key = U(row.Section) + u'/' + U(row.Key).toLower();
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        keys.insert(key);
        EXPECT_GE(row.Default, row.Lowest) << name.toStdString();
        EXPECT_LE(row.Default, row.Highest) << name.toStdString();
        // A default worked out at start is the zero that says so.
        if (row.DefaultWords) {
            EXPECT_EQ(row.Default, 0) << name.toStdString();
        }
    }
}

// A refusal names its limit as a value (the figure in force, which starts as the row's default),
// never as a figure written into its text.
TEST(ServerLimits, RefusalsTakeTheirFiguresAsValues)
{
    static const QRegularExpression value(QStringLiteral("%\\d"));
    for (const TServerLimitRow &row : ServerLimitRows()) {
        if (!row.Refusal)
            continue;
        const TSvrTextEntry &entry = SvrTextEntry(*row.Refusal);
        const QString figure = QString::number(row.Default);
        for (const QString &form : {entry.English, entry.Arabic}) {
            EXPECT_TRUE(form.contains(value)) << row.Name << ": " << form.toStdString();
            if (row.Default != 0) {
                EXPECT_FALSE(form.contains(figure)) << row.Name << ": " << form.toStdString();
            }
        }
    }
}

// A limit that must stay below another does so at their defaults; both are times, and the bound is
// no setting (a setting of the limit is checked against the bound's default).
TEST(ServerLimits, ALimitThatMustStayBelowAnotherDoesSoByDefault)
{
    for (const TServerLimitBelow &below : kServerLimitsBelow) {
        const TServerLimitRow &limit = ServerLimitRow(below.Limit);
        const TServerLimitRow &bound = ServerLimitRow(below.Bound);
        for (const TServerLimitRow *row : {&limit, &bound}) {
            EXPECT_TRUE(row->Unit == TLimitUnit::Milliseconds || row->Unit == TLimitUnit::Seconds) << row->Name;
        }
        EXPECT_FALSE(bound.IsSetting()) << bound.Name;
        EXPECT_LT(ServerLimitDefaultMs(below.Limit), ServerLimitDefaultMs(below.Bound))
            << limit.Name << " must stay below " << bound.Name;
        EXPECT_EQ(ServerLimitFromText(below.Limit, QString()), limit.Default) << limit.Name;
    }
}

// ---------------------------------------------------------------------------------------------
// Waits written as figures in the code
// ---------------------------------------------------------------------------------------------

// The waits of the code that serves clients that are no row of the table, each for its reason:
// none is a wait a user meets at a call. By "file name".
const QHash<QString, const char *> &WaitsNoUserMeets()
{
    static const QHash<QString, const char *> waits{
        {QStringLiteral("core/Server_Limits.h NoLimitMs"), "the one \"no limit\" itself"},
        {QStringLiteral("core/Pellix11_IniFile.cpp kSettledSeconds"),
         "how recent a change of the settings file makes it read again; nothing waits for it"},
        {QStringLiteral("rpc/RpcAcceptPause.h kFirstRetryMs"),
         "a listener's first pause after the system refused it a connection, cut short when one closes"},
        {QStringLiteral("rpc/RpcAcceptPause.h kLastRetryMs"),
         "a listener's longest pause while the system refuses it connections, cut short when one closes"},
        {QStringLiteral("rpc/RpcLogThrottle.h kWindowMs"), "the time the daily log counts one address's refusals in"},
        {QStringLiteral("rpc/RpcConnectionParams.h connectTimeoutMs"), "the client's own, set by its connection lines"},
        {QStringLiteral("rpc/RpcConnectionParams.h callTimeoutMs"), "the client's own, set by its connection lines"},
        {QStringLiteral("server/storage/DBConnectionModule_Files.cpp busyTimeoutMs"),
         "a compaction's or a restore's one try for the file alone, once the sessions let it go within "
         "ReleaseTimeout"},
    };
    return waits;
}

// What a file of the code declares as a wait given by a figure, one "file:line: name = figure"
// each: a name of a time (ending in Timeout, Wait, Ms, Sec or Seconds) given a figure other than 0
// as a constant, a member's default or an assignment, unless WaitsNoUserMeets names it; and "no
// limit" spelt as a day anywhere but in a name. Comments are not read.
QStringList FigureWaits(const QString &file, const QString &text)
{
    static const QRegularExpression wait(
        QStringLiteral("\\b(\\w*(?:Timeout|Wait|Ms|Sec|Seconds))\\s*(?:=|\\{)\\s*([0-9][0-9' *]*)\\s*[;,})]"));
    static const QRegularExpression day(QStringLiteral("\\b24\\s*\\*\\s*3600\\b|\\b86400000\\b"));
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString code = lines.at(at).left(lines.at(at).indexOf(QStringLiteral("//")));
        const QString place = QStringLiteral("%1:%2: ").arg(file).arg(at + 1);
        bool named = false;
        for (auto it = wait.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString figure = match.captured(2).trimmed();
            QString digits = figure;
            if (digits.remove(u'\'').toLongLong() == 0 && !figure.contains(u'*'))
                continue;
            named = true;
            if (!WaitsNoUserMeets().contains(file + u' ' + match.captured(1)))
                found.append(place + match.captured(1) + QStringLiteral(" = ") + figure);
        }
        if (!named && day.match(code).hasMatch())
            found.append(place + QStringLiteral("\"no limit\" spelt as a day"));
    }
    return found;
}

// Every wait the code of the layers that serve clients (core, data, db, rpc, server) declares with
// a figure of its own.
QStringList TreeFigureWaits()
{
    QStringList found;
    int read = 0;
    const QString root = QStringLiteral(VH_SOURCE_DIR "/");
    for (const char *folder : {"core", "data", "db", "rpc", "server"}) {
        QDirIterator files(root + QLatin1String(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found.append(path + QStringLiteral(": not read"));
                continue;
            }
            ++read;
            found += FigureWaits(path.mid(root.size()), QString::fromUtf8(file.readAll()));
        }
    }
    if (read < 100)
        found.append(QStringLiteral("%1 files read: the source tree was not found at %2").arg(read).arg(root));
    return found;
}

// A wait a user meets takes its figure from its row: none is written beside the table, and "no
// limit" is spelt once.
TEST(ServerLimits, NoWaitIsAFigureBesideTheTable)
{
    const QStringList found = TreeFigureWaits();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(ServerLimits, TheFigureCheckFindsAPlantedWait)
{
    const struct
    {
        const char *what;
        const char *file;
        const char *text;
        const char *found; // empty: nothing
    } plants[] = {
        {"a member's default", "db/DbEngine.h", "    int busyTimeoutMs = 10000;",
         "db/DbEngine.h:1: busyTimeoutMs = 10000"},
        {"a constant in braces", "rpc/RpcHttpStream_p.h", "\nconstexpr int kCloseWait{2500};",
         "rpc/RpcHttpStream_p.h:2: kCloseWait = 2500"},
        {"an assignment with separators", "server/x.cpp", "    params.connectTimeoutSec = 1'000;",
         "server/x.cpp:1: connectTimeoutSec = 1'000"},
        {"a day named as a wait", "rpc/RpcHttpClient.cpp", "constexpr int kNoLimitMs = 24 * 3600 * 1000;",
         "rpc/RpcHttpClient.cpp:1: kNoLimitMs = 24 * 3600 * 1000"},
        {"a day in an expression", "db/DbConnection.cpp", "    limitMs > 0 ? limitMs : 24 * 3600 * 1000);",
         "db/DbConnection.cpp:1: \"no limit\" spelt as a day"},
        {"a wait no user meets", "rpc/RpcAcceptPause.h", "    static constexpr int kFirstRetryMs = 50;", ""},
        {"the same name elsewhere", "rpc/RpcHttpClient.cpp", "    static constexpr int kFirstRetryMs = 50;",
         "rpc/RpcHttpClient.cpp:1: kFirstRetryMs = 50"},
        {"zero", "db/DbEngine.h", "    int busyTimeoutMs = 0;", ""},
        {"a comment", "db/DbEngine.h", "    // int busyTimeoutMs = 10000;", ""},
        {"a row's default", "db/DbEngine.h",
         "    int busyTimeoutMs = ServerLimitDefaultMs(TServerLimit::FileWriteLockWait);", ""},
        {"a name that only holds a time word", "server/x.cpp", "constexpr int kLoginSecId = 128;", ""},
    };
    for (const auto &plant : plants) {
        const QStringList expected = *plant.found ? QStringList{U(plant.found)} : QStringList();
        EXPECT_EQ(FigureWaits(U(plant.file), U(plant.text)), expected) << plant.what;
    }
}

// ---------------------------------------------------------------------------------------------
// docs/operation.md
// ---------------------------------------------------------------------------------------------

QString ReadDocument(const QString &name)
{
    QFile file(QStringLiteral(VH_SOURCE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The default cell of each key in the document's tables of settings, by section and key (lower
// case): a row "| `Key` | default | ... |" under a heading "### `[Section]`: ...". A first cell
// may name several keys ("`A`, `B`").
QHash<QString, QStringList> DocumentDefaults(const QString &document)
{
    static const QRegularExpression heading(QStringLiteral("^#+ `\\[(\\w+)\\]`"));
    static const QRegularExpression key(QStringLiteral("`(\\w+)`"));
    QHash<QString, QStringList> defaults;
    QString section;
    for (const QString &line : document.split(u'\n')) {
        if (line.startsWith(u'#')) {
            const QRegularExpressionMatch match = heading.match(line);
            section = match.hasMatch() ? match.captured(1) : QString();
            continue;
        }
        if (section.isEmpty() || !line.startsWith(QStringLiteral("| `")))
            continue;
        const QStringList cells = line.split(u'|');
        if (cells.size() < 4)
            continue;
        for (auto it = key.globalMatch(cells.at(1)); it.hasNext();)
            defaults[section + u'/' + it.next().captured(1).toLower()].append(cells.at(2).trimmed());
    }
    return defaults;
}

// How the document writes a row's default.
QString DocumentDefaultOf(const TServerLimitRow &row)
{
    if (row.DefaultWords)
        return U(row.DefaultWords);
    return u'`' + QString::number(row.Default) + u'`';
}

// Every setting of the table whose default the document does not show as the table has it, with
// what the document shows.
QStringList DocumentDifferences(const QString &document)
{
    const QHash<QString, QStringList> defaults = DocumentDefaults(document);
    QStringList differences;
    for (const TServerLimitRow &row : ServerLimitRows()) {
        if (!row.IsSetting())
            continue;
        const QStringList shown = defaults.value(U(row.Section) + u'/' + U(row.Key).toLower());
        const QString expected = DocumentDefaultOf(row);
        if (shown != QStringList{expected}) {
            differences.append(QStringLiteral("[%1] %2: the table's %3, the document's %4")
                                   .arg(U(row.Section), U(row.Key), expected,
                                        shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", "))));
        }
    }
    return differences;
}

// The same for docs/wire.md's table of limits ("Limits and timeouts"), whose rows name the key in
// their third cell and write the default as a number with thousands separated, then its unit:
// every key there is a setting of the table, with the table's default.
QStringList WireDocumentDifferences(const QString &document)
{
    static const QRegularExpression key(QStringLiteral("^`(\\w+)`$"));
    static const QRegularExpression number(QStringLiteral("^([0-9,]+)"));
    QHash<QString, const TServerLimitRow *> byKey;
    for (const TServerLimitRow &row : ServerLimitRows()) {
        if (row.IsSetting())
            byKey.insert(U(row.Key).toLower(), &row);
    }
    QStringList differences;
    const qsizetype start = document.indexOf(QStringLiteral("\n## Limits and timeouts\n"));
    if (start < 0)
        return {QStringLiteral("no table of limits")};
    for (const QString &line : document.mid(start + 1).split(u'\n').mid(1)) {
        if (line.startsWith(QStringLiteral("## ")))
            break;
        const QStringList cells = line.split(u'|');
        if (!line.startsWith(u'|') || cells.size() < 5)
            continue;
        const QRegularExpressionMatch named = key.match(cells.at(3).trimmed());
        if (!named.hasMatch())
            continue;
        const TServerLimitRow *row = byKey.value(named.captured(1).toLower());
        const QString shown = cells.at(2).trimmed();
        if (!row) {
            differences.append(named.captured(1) + QStringLiteral(": no row of the table"));
            continue;
        }
        const QString figure = number.match(shown).captured(1).remove(u',');
        if (figure != QString::number(row->Default)) {
            differences.append(QStringLiteral("%1: the table's %2, the document's %3")
                                   .arg(U(row->Key), QString::number(row->Default), shown));
        }
    }
    return differences;
}

// The same for the bounds no key sets: a row "| `Name` | `value` | ... |" each under the heading
// "### Bounds no key sets".
QStringList BoundsDocumentDifferences(const QString &document)
{
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| `(\\d+)` \\|"));
    QHash<QString, QStringList> shown;
    bool inBounds = false;
    for (const QString &line : document.split(u'\n')) {
        if (line.startsWith(u'#'))
            inBounds = line == QStringLiteral("### Bounds no key sets");
        else if (const QRegularExpressionMatch match = row.match(line); inBounds && match.hasMatch())
            shown[match.captured(1)].append(match.captured(2));
    }
    QStringList differences;
    for (const TServerLimitRow &limit : ServerLimitRows()) {
        if (limit.IsSetting())
            continue;
        const QStringList values = shown.value(U(limit.Name));
        if (values != QStringList{QString::number(limit.Default)}) {
            differences.append(QStringLiteral("%1: the table's %2, the document's %3")
                                   .arg(U(limit.Name), QString::number(limit.Default),
                                        values.isEmpty() ? QStringLiteral("none") : values.join(QStringLiteral(", "))));
        }
    }
    return differences;
}

TEST(ServerLimits, TheOperationDocumentShowsEverySettingsDefault)
{
    const QString document = ReadDocument(QStringLiteral("docs/operation.md"));
    ASSERT_FALSE(document.isEmpty());
    const QStringList differences = DocumentDifferences(document);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

// Every row of the table is in the document: the bounds no key sets as well as the settings.
TEST(ServerLimits, TheOperationDocumentListsEveryBoundNoKeySets)
{
    const QString document = ReadDocument(QStringLiteral("docs/operation.md"));
    ASSERT_FALSE(document.isEmpty());
    const QStringList differences = BoundsDocumentDifferences(document);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();

    QString planted = document;
    planted.replace(QStringLiteral("| `HttpKeepAlive` | `5000` |"), QStringLiteral("| `HttpKeepAlive` | `6000` |"));
    planted.replace(QStringLiteral("| `PartSize` |"), QStringLiteral("| `PartLength` |"));
    EXPECT_EQ(BoundsDocumentDifferences(planted),
              (QStringList{QStringLiteral("HttpKeepAlive: the table's 5000, the document's 6000"),
                           QStringLiteral("PartSize: the table's 1048576, the document's none")}));
}

TEST(ServerLimits, TheWireDocumentsLimitsShowTheTablesDefaults)
{
    const QString document = ReadDocument(QStringLiteral("docs/wire.md"));
    ASSERT_FALSE(document.isEmpty());
    const QStringList differences = WireDocumentDifferences(document);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();

    QString planted = document;
    planted.replace(QStringLiteral("| 15 s | `SessionDbWaitSeconds` |"),
                    QStringLiteral("| 16 s | `SessionDbWaitSeconds` |"));
    planted.replace(QStringLiteral("`MaxSessions` |"), QStringLiteral("`MostSessions` |"));
    EXPECT_EQ(WireDocumentDifferences(planted),
              (QStringList{QStringLiteral("MostSessions: no row of the table"),
                           QStringLiteral("SessionDbWaitSeconds: the table's 15, the document's 16 s")}));
}

// The check above finds a default changed on one side, a setting left out of the document and one
// written twice.
TEST(ServerLimits, TheDocumentCheckFindsAPlantedDifference)
{
    const QString document = ReadDocument(QStringLiteral("docs/operation.md"));
    ASSERT_TRUE(document.contains(QStringLiteral("| `MaxSessionsPerUser` | `32` |")));
    struct TPlant
    {
        const char *what;
        const char *from;
        const char *to;
        const char *found;
    };
    const TPlant plants[] = {
        {"a default changed", "| `MaxSessionsPerUser` | `32` |", "| `MaxSessionsPerUser` | `33` |",
         "[Port] MaxSessionsPerUser: the table's `32`, the document's `33`"},
        {"a setting left out", "| `MaxSessionsPerUser` | `32` |", "| `MaxSessionsForUser` | `32` |",
         "[Port] MaxSessionsPerUser: the table's `32`, the document's none"},
        {"a setting written twice", "| `MaxSessionsPerUser` | `32` |",
         "| `MaxSessionsPerUser` | `32` | |\n| `MaxSessionsPerUser` | `32` |",
         "[Port] MaxSessionsPerUser: the table's `32`, the document's `32`, `32`"},
    };
    for (const TPlant &plant : plants) {
        QString planted = document;
        planted.replace(U(plant.from), U(plant.to));
        EXPECT_EQ(DocumentDifferences(planted), QStringList{U(plant.found)}) << plant.what;
    }
}

} // namespace
