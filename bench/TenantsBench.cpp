// Figures for the record, not a test: the tenants list over 50,000 tenants (VH_BENCH_TENANTS
// another number), through the screen's own path (the list's SQL opened under its provider by
// OpenClientDataSet, over the wire, on the real server in-process), beside the bare engine on the same database, one of
// each per iteration; the counters are both medians and their ratio (project_us, bare_us, ratio):
//  - the whole list opened;
//  - the list searched by one nationality (about a sixth of the tenants);
//  - the searched list printed to PDF with "TenantsList", beside the same bare query whose rows a
//    bare QPainter prints into a QPdfWriter.
// The bare query is the same text after the dialect's step run through the engine's own
// interface (the sqlite3 C API; libpq, its result read whole) on the connection of a
// TDbConnection of its own, every value read into plain structs (a whole number, a fraction or
// the engine's UTF-8 bytes a value). Open and search are held to 2.5x it on the file engine and
// 2.0x on the server engine, and to 1.5x the fast floor (counter floor_us): the bare query's
// values written as one JSON text in one pass, sent as one frame over a loopback socket and read
// back in one pass into the same structs by another thread (goal counters beside the ratios).
// The database is made in the run: the system's schema as the server's first start makes it,
// then the tenants. VH_BENCH_ENGINE=postgres runs it on a throwaway PostgreSQL database (PGHOST,
// PGPORT, PGUSER, PGPASSWORD as for the tests); the file engine otherwise.
// Run: bench_tenants [--benchmark_filter=...]
//      bench_tenants --profile-open=N: the list opened N times and nothing else, for a profiler
//      (perf record -g bench_tenants --profile-open=5); the database is made first all the same.

#include "bench/BenchBareSocket.h"
#include "bench/BenchSideBySide.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Tenants_Rules.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/PacketJson.h"
#include "db/DbConnection.h"
#include "support/LiveServerFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <malloc.h>

#include <charconv>
#include <cmath>
#include <string>
#include <thread>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The tenants made: 50,000, or VH_BENCH_TENANTS (a search then finds a sixth of them).
const int kTenants = qEnvironmentVariableIntValue("VH_BENCH_TENANTS") > 0
    ? qEnvironmentVariableIntValue("VH_BENCH_TENANTS")
    : 50000;

// Every tenant with its codes spread over the seeded lists: six nationalities, four religions,
// two identity types and two jobs.
const QString kFillTenants = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active, Id_No, Id_type, Nation_id, Religion_id, Job_ID, "
    "Phone_No, Debits, Credits) "
    "SELECT i, 'مستأجر ' || i, 'Tenant ' || i, 1, '10' || i, i % 2 + 1, i % 6 + 1, i % 4 + 1, i % 2 + 1, "
    "'055' || i, 0, 0 FROM n");

vhtest::TLiveServer &Live()
{
    static vhtest::TLiveServer *live = [] {
        const bool postgres = qEnvironmentVariable("VH_BENCH_ENGINE") == QStringLiteral("postgres");
        auto *server = new vhtest::TLiveServer(postgres ? DbEngine::Postgres : DbEngine::Sqlite);
        if (!server->error().isEmpty())
            qFatal("no server: %s", qPrintable(server->error()));
        if (!server->Login(vhtest::TLiveServer::AdminName(), vhtest::TLiveServer::AdminPassword()))
            qFatal("the administrator's login was refused");
        server->QueryRows(kFillTenants.arg(kTenants));
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"TenantsList.fr3", "eTenantsList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
        return server;
    }();
    return *live;
}

// The tenants of nationality 3, as the database counts them.
int NationalityCount(TDbConnection &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Tenants WHERE Nation_id = 3")).toInt();
}

TTenantsFilter OneNationality()
{
    TTenantsFilter filter;
    filter.Nationality = QStringLiteral("3");
    return filter;
}

// The screen's way: the SQL opened under the list's provider.
std::unique_ptr<TClientDataSet> OpenList(const QString &sql, int expected)
{
    std::unique_ptr<TClientDataSet> rows;
    OpenClientDataSet(rows, SetupTenantsProvider, sql);
    if (!rows || !rows->Active() || rows->RecordCount() != expected)
        qFatal("the list opened %d rows, not %d", rows && rows->Active() ? rows->RecordCount() : -1, expected);
    return rows;
}

// ---- The bare engine ---------------------------------------------------------------------------

// One value of a row as a plain program keeps it.
struct BareValue
{
    enum Kind : quint8 { Null, Integer, Real, Text } kind = Null;
    qint64 integer = 0;
    double real = 0;
    std::string text;
};

// The rows, each a row of values.
struct BareRows
{
    int columns = 0;
    std::vector<std::vector<BareValue>> rows;
    int Count() const { return int(rows.size()); }
    // Keeps the value of the next column, in a new row after a row's last.
    std::vector<BareValue> &Row()
    {
        if (rows.empty() || int(rows.back().size()) == columns) {
            rows.emplace_back();
            rows.back().reserve(size_t(columns));
        }
        return rows.back();
    }
    void Integer(qint64 n) { Row().push_back({BareValue::Integer, n, 0, {}}); }
    void Real(double x) { Row().push_back({BareValue::Real, 0, x, {}}); }
    void Text(const char *text, size_t size) { Row().push_back({BareValue::Text, 0, 0, std::string(text, size)}); }
    void Text(std::string &&text) { Row().push_back({BareValue::Text, 0, 0, std::move(text)}); }
    void Null() { Row().emplace_back(); }
};

sqlite3 *SqliteOf(TDbConnection &db)
{
    const QVariant handle = db.database().driver()->handle();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

PGconn *PostgresOf(TDbConnection &db)
{
    // The driver registers the pointer under the structure's own name.
    const QVariant handle = db.database().driver()->handle();
    const bool named = qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0;
    return named ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
}

// The text after the dialect's step run through the engine's own interface on the connection,
// every value handed to `to` (a BareRows or anything with its four calls) as the engine holds it:
// the file engine's by its storage class, the server engine's parsed by its column's type (whole
// numbers, fractions and decimals as numbers, anything else as its text). The rows' count.
template <class To>
int BareEngineQuery(TDbConnection &db, const QString &sql, To &to)
{
    const QByteArray text = db.dialect().prepareSql(sql).toUtf8();
    int rows = 0;
    if (db.engine() == DbEngine::Sqlite) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(SqliteOf(db), text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            qFatal("the bare query failed");
        const int columns = sqlite3_column_count(statement);
        to.columns = columns;
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    to.Integer(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    to.Real(sqlite3_column_double(statement, i));
                    break;
                case SQLITE_NULL:
                    to.Null();
                    break;
                default:
                    to.Text(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                            size_t(sqlite3_column_bytes(statement, i)));
                    break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE)
            qFatal("the bare query failed");
        return rows;
    }
    PGresult *result = PQexec(PostgresOf(db), text.constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        qFatal("the bare query failed: %s", PQresultErrorMessage(result));
    const int columns = PQnfields(result);
    to.columns = columns;
    // 0: a text, 1: a whole number, 2: a fraction or a decimal.
    std::vector<int> kinds;
    for (int i = 0; i < columns; ++i) {
        switch (PQftype(result, i)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
            kinds.push_back(1);
            break;
        case 700: // float4
        case 701: // float8
        case 1700: // numeric
            kinds.push_back(2);
            break;
        default:
            kinds.push_back(0);
            break;
        }
    }
    rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < columns; ++i) {
            if (PQgetisnull(result, row, i)) {
                to.Null();
                continue;
            }
            const char *value = PQgetvalue(result, row, i);
            const int length = PQgetlength(result, row, i);
            if (kinds[size_t(i)] == 1) {
                qint64 n = 0;
                std::from_chars(value, value + length, n);
                to.Integer(n);
            } else if (kinds[size_t(i)] == 2) {
                double x = 0;
                std::from_chars(value, value + length, x);
                to.Real(x);
            } else {
                to.Text(value, size_t(length));
            }
        }
    }
    PQclear(result);
    return rows;
}

// The bare way: the query's rows into plain structs.
void BareQuery(TDbConnection &db, const QString &sql, int expected, BareRows *kept = nullptr)
{
    BareRows rows;
    const int count = BareEngineQuery(db, sql, rows);
    benchmark::DoNotOptimize(rows.rows.data());
    if (count != expected)
        qFatal("the bare query read %d rows, not %d", count, expected);
    if (kept)
        *kept = std::move(rows);
}

// ---- The fast floor -----------------------------------------------------------------------------

// The values written as they come into one JSON text: an array of rows, each an array of values.
struct BareJsonWriter
{
    int columns = 0;
    int column = 0;
    bool firstRow = true;
    std::string out;
    void Next()
    {
        if (column == 0) {
            out += firstRow ? "[" : ",[";
            firstRow = false;
        } else
            out += ',';
    }
    void Done()
    {
        if (++column == columns) {
            out += ']';
            column = 0;
        }
    }
    void Integer(qint64 n)
    {
        Next();
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        Done();
    }
    void Real(double x)
    {
        Next();
        char digits[32];
        if (std::isfinite(x))
            out.append(digits, std::to_chars(digits, digits + sizeof digits, x).ptr);
        else
            out += "null";
        Done();
    }
    void Text(const char *text, size_t size)
    {
        Next();
        out += '"';
        for (size_t i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
        out += '"';
        Done();
    }
    void Null()
    {
        Next();
        out += "null";
        Done();
    }
};

void AppendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// The text BareJsonWriter writes, read in one pass into the structs.
void BareJsonRead(const char *p, const char *const end, int columns, BareRows &rows)
{
    rows.columns = columns;
    const auto fail = [] { qFatal("the floor's text does not read"); };
    const auto hex = [&](const char *at) {
        unsigned value = 0;
        if (std::from_chars(at, at + 4, value, 16).ptr != at + 4)
            fail();
        return char32_t(value);
    };
    if (p == end || *p++ != '[')
        fail();
    while (p < end && *p != ']') {
        if (*p == ',')
            ++p;
        if (*p++ != '[')
            fail();
        while (*p != ']') {
            if (*p == ',')
                ++p;
            if (*p == 'n') {
                rows.Null();
                p += 4;
            } else if (*p == '"') {
                ++p;
                std::string text;
                for (;;) {
                    const char *run = p;
                    while (p < end && *p != '"' && *p != '\\')
                        ++p;
                    text.append(run, p);
                    if (p == end)
                        fail();
                    if (*p++ == '"')
                        break;
                    const char escape = *p++;
                    if (escape == 'u') {
                        char32_t code = hex(p);
                        p += 4;
                        if (code >= 0xd800 && code < 0xdc00 && p + 6 <= end && p[0] == '\\' && p[1] == 'u') {
                            code = 0x10000 + ((code - 0xd800) << 10) + (hex(p + 2) - 0xdc00);
                            p += 6;
                        }
                        AppendUtf8(text, code);
                    } else {
                        text += escape == 'n' ? '\n'
                            : escape == 't'   ? '\t'
                            : escape == 'r'   ? '\r'
                            : escape == 'b'   ? '\b'
                            : escape == 'f'   ? '\f'
                                              : escape;
                    }
                }
                rows.Text(std::move(text));
            } else {
                const char *start = p;
                bool whole = true;
                while (p < end && *p != ',' && *p != ']') {
                    whole = whole && *p != '.' && *p != 'e' && *p != 'E';
                    ++p;
                }
                if (whole) {
                    qint64 n = 0;
                    std::from_chars(start, p, n);
                    rows.Integer(n);
                } else {
                    double x = 0;
                    std::from_chars(start, p, x);
                    rows.Real(x);
                }
            }
        }
        ++p;
    }
}

// A loopback TCP connection: the floor's frame goes from `writer` to `reader`.
struct LoopbackPair
{
    int writer = -1;
    int reader = -1;
    LoopbackPair()
    {
        quint16 port = 0;
        const int listener = ListenLoopback(&port);
        writer = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(writer, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            qFatal("no loopback connection");
        reader = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        NoDelay(writer);
        NoDelay(reader);
    }
    ~LoopbackPair()
    {
        ::close(writer);
        ::close(reader);
    }
};

// The fast floor: the bare query's values written as one JSON text in one pass on a thread of
// its own (as the server writes its answer), sent as one frame over loopback, and read back in
// one pass into the structs on the calling thread (as the client reads it).
void FastFloor(TDbConnection &db, LoopbackPair &pair, const QString &sql, int expected)
{
    // The frame: its length and the rows' width (4 bytes each, big-endian), then the text.
    BareJsonWriter writer;
    writer.out.assign(8, '\0');
    writer.out += '[';
    BareEngineQuery(db, sql, writer);
    writer.out += ']';
    const quint32 length = htonl(quint32(writer.out.size() - 4));
    const quint32 width = htonl(quint32(writer.columns));
    std::memcpy(writer.out.data(), &length, 4);
    std::memcpy(writer.out.data() + 4, &width, 4);
    std::thread sender([&] {
        if (!WriteAll(pair.writer, writer.out.data(), writer.out.size()))
            qFatal("the floor's frame did not go");
    });
    std::string frame;
    if (!ReadFrame(pair.reader, frame) || frame.size() < 4)
        qFatal("the floor's frame did not come");
    sender.join();
    quint32 columns = 0;
    std::memcpy(&columns, frame.data(), 4);
    BareRows rows;
    BareJsonRead(frame.data() + 4, frame.data() + frame.size(), int(ntohl(columns)), rows);
    if (rows.Count() != expected)
        qFatal("the floor read %d rows, not %d", rows.Count(), expected);
}

// The rows printed bare: a QPainter on a QPdfWriter, one line of the row's values each, forty
// rows a page under a title, the page number at the foot.
void BarePrint(const BareRows &bareRows, const QString &pdf)
{
    QList<QStringList> rows;
    for (int row = 0; row < bareRows.Count(); ++row) {
        QStringList texts;
        for (int i = 0; i < bareRows.columns; ++i) {
            const BareValue &value = bareRows.rows[size_t(row)][size_t(i)];
            switch (value.kind) {
            case BareValue::Integer:
                texts.append(QString::number(value.integer));
                break;
            case BareValue::Real:
                texts.append(QString::number(value.real));
                break;
            case BareValue::Text:
                texts.append(QString::fromUtf8(value.text));
                break;
            case BareValue::Null:
                texts.append(QString());
                break;
            }
        }
        rows.append(texts);
    }
    QPdfWriter writer(pdf);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    constexpr int kRowsPerPage = 40;
    const double mm = 300 / 25.4;
    const int pages = (int(rows.size()) + kRowsPerPage - 1) / kRowsPerPage;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(10 * mm, 15 * mm), QStringLiteral("Tenants"));
        for (int i = 0; i < kRowsPerPage && page * kRowsPerPage + i < rows.size(); ++i)
            painter.drawText(QPointF(10 * mm, (22 + 6 * i) * mm), rows[page * kRowsPerPage + i].join(u' '));
        painter.drawText(QPointF(10 * mm, 283 * mm), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
}

// Open and search beside the bare engine: held to 2.5x the sqlite3 C API, 2.0x libpq.
double BareGoal()
{
    return Live().DatabaseParams().engine == DbEngine::Postgres ? 2.0 : 2.5;
}
// Open and search beside the fast floor: held to 1.5x.
constexpr double kFloorGoal = 1.5;

void BM_TenantsListOpen(benchmark::State &state)
{
    TDbConnection db(Live().DatabaseParams());
    SideBySide(
        state, [] { OpenList(TenantsListSql(), kTenants); }, [&] { BareQuery(db, TenantsListSql(), kTenants); });
    ReportRatio(state, "ratio", state.counters["ratio"], BareGoal());
}
BENCHMARK(BM_TenantsListOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_TenantsListSearch(benchmark::State &state)
{
    TDbConnection db(Live().DatabaseParams());
    const QString sql = TenantsSearchSql(OneNationality());
    const int found = NationalityCount(db);
    SideBySide(
        state, [&] { OpenList(sql, found); }, [&] { BareQuery(db, sql, found); });
    ReportRatio(state, "ratio", state.counters["ratio"], BareGoal());
}
BENCHMARK(BM_TenantsListSearch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Open and search beside the fast floor: the same work (the query, its rows over one text and one
// frame on loopback, read into structs) done bare, held to 1.5x.
void BM_TenantsListVsPacketFloor(benchmark::State &state, bool search)
{
    TDbConnection db(Live().DatabaseParams());
    LoopbackPair pair;
    const QString sql = search ? TenantsSearchSql(OneNationality()) : TenantsListSql();
    const int found = search ? NationalityCount(db) : kTenants;
    SideBySide(
        state, [&] { OpenList(sql, found); }, [&] { FastFloor(db, pair, sql, found); }, "floor_us");
    ReportRatio(state, "ratio", state.counters["ratio"], kFloorGoal);
}
BENCHMARK_CAPTURE(BM_TenantsListVsPacketFloor, Open, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TenantsListVsPacketFloor, Search, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_TenantsListSearchAndPrintPdf(benchmark::State &state)
{
    TDbConnection db(Live().DatabaseParams());
    QTemporaryDir folder;
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("tenants.pdf"));
    const QString bare = QDir(folder.path()).filePath(QStringLiteral("bare.pdf"));
    const QString sql = TenantsSearchSql(OneNationality());
    const int found = NationalityCount(db);
    SideBySide(
        state,
        [&] {
            std::unique_ptr<TClientDataSet> rows = OpenList(sql, found);
            if (!PrintMasterListToPdf(*rows, QStringLiteral("TenantsList"), pdf))
                qFatal("the list did not print");
        },
        [&] {
            BareRows rows;
            BareQuery(db, sql, found, &rows);
            BarePrint(rows, bare);
        });
    state.counters["pdf_bytes"] = double(QFile(pdf).size());
}
BENCHMARK(BM_TenantsListSearchAndPrintPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Both sides build tens of megabytes of rows an iteration: the allocator keeps what they free
    // instead of giving it back to the system, so that neither side's time is the kernel's
    // faulting the same memory in again.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString profileOpen = QStringLiteral("--profile-open=");
    for (const QString &argument : arguments) {
        if (argument.startsWith(profileOpen)) {
            Live();
            const int times = argument.mid(profileOpen.size()).toInt();
            for (int i = 0; i < times; ++i)
                OpenList(TenantsListSql(), kTenants);
            delete &Live();
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    Live();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &Live();
    return 0;
}
