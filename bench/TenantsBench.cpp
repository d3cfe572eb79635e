// Figures for the record, not a test: the tenants list over 50,000 tenants, through the screen's
// own path (the list's SQL opened under its provider by OpenClientDataSet, over the wire, on the
// real server in-process), beside the bare query on the same database (a connection of its own
// running the same text through the engine's dialect step and reading every value), one of each
// per iteration; the counters are both medians and their ratio (project_us, bare_us, ratio):
//  - the whole list opened;
//  - the list searched by one nationality (about a sixth of the tenants);
//  - the searched list printed to PDF with "TenantsList", beside the same bare query whose rows a
//    bare QPainter prints into a QPdfWriter.
// Open and search are held to 2.5x the bare query, and to 1.2x the floor the packet's format sets
// (counter floor_us): the bare query written to the packet's JSON text and read back with the
// format's one-pass writer and reader (goal counters beside the ratios).
// The database is made in the run: the system's schema as the server's first start makes it,
// then the tenants. VH_BENCH_ENGINE=postgres runs it on a throwaway PostgreSQL database (PGHOST,
// PGPORT, PGUSER, PGPASSWORD as for the tests); the file engine otherwise.
// Run: bench_tenants [--benchmark_filter=...]
//      bench_tenants --profile-open=N: the list opened N times and nothing else, for a profiler
//      (perf record -g bench_tenants --profile-open=5); the database is made first all the same.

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
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kTenants = 50000;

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

// The bare way: the same text after the dialect's step on a connection of its own, read forward
// only as a bare reader would, every value of every row read; the rows' texts when asked for.
void BareQuery(TDbConnection &db, const QString &sql, int expected, QList<QStringList> *texts = nullptr)
{
    QSqlQuery query(db.database());
    query.setForwardOnly(true);
    if (!query.exec(db.dialect().prepareSql(sql)))
        qFatal("the bare query failed");
    const int columns = query.record().count();
    int count = 0;
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < columns; ++column) {
            const QVariant value = query.value(column);
            benchmark::DoNotOptimize(value);
            if (texts)
                row.append(value.toString());
        }
        if (texts)
            texts->append(row);
        ++count;
    }
    if (count != expected)
        qFatal("the bare query read %d rows, not %d", count, expected);
}

// The floor the packet's format sets: the bare query, its rows written as the packet's JSON
// text as they come and read back into rows of values, with the format's one-pass writer and
// reader (the cheapest way the format is written and read), once each, as the wire and the
// client do. The columns are typed from the values the engine gives (text, whole numbers,
// fractions), without the catalogue reads or the conversions to the fields' types the
// provider makes.
TFieldType FloorFieldType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return ftLargeint;
    case QMetaType::Double:
        return ftFloat;
    default:
        return ftMemo;
    }
}

void BarePacketRoundTrip(TDbConnection &db, const QString &sql, int expected)
{
    QSqlQuery query(db.database());
    query.setForwardOnly(true);
    if (!query.exec(db.dialect().prepareSql(sql)))
        qFatal("the bare query failed");
    const int columns = query.record().count();
    std::optional<TFieldDefs> fields;
    std::optional<TPacketJsonWriter> writer;
    QVariantList row(columns);
    while (query.next()) {
        for (int column = 0; column < columns; ++column)
            row[column] = query.value(column);
        if (!writer) {
            fields.emplace();
            for (int column = 0; column < columns; ++column)
                fields->Add(query.record().fieldName(column), FloorFieldType(row[column]));
            writer.emplace(*fields);
        }
        for (int column = 0; column < columns; ++column)
            writer->Value(row[column].isNull() ? QVariant() : row[column]);
        writer->EndRow();
    }
    if (!writer)
        qFatal("the bare query read no rows");
    const TDataPacket read = TDataPacket::FromJson(writer->Finish());
    if (int(read.Rows.size()) != expected)
        qFatal("the bare packet held %d rows, not %d", int(read.Rows.size()), expected);
}

// The rows printed bare: a QPainter on a QPdfWriter, one line of the row's values each, forty
// rows a page under a title, the page number at the foot.
void BarePrint(const QList<QStringList> &rows, const QString &pdf)
{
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

// Open and search beside the bare query: held to 2.5x.
constexpr double kBareGoal = 2.5;
// Open and search beside the packet's floor: held to 1.2x.
constexpr double kFloorGoal = 1.2;

void BM_TenantsListOpen(benchmark::State &state)
{
    TDbConnection db(Live().DatabaseParams());
    SideBySide(
        state, [] { OpenList(TenantsListSql(), kTenants); }, [&] { BareQuery(db, TenantsListSql(), kTenants); });
    ReportRatio(state, "ratio", state.counters["ratio"], kBareGoal);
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
    ReportRatio(state, "ratio", state.counters["ratio"], kBareGoal);
}
BENCHMARK(BM_TenantsListSearch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Open and search beside the floor of the packet's format: the baseline doing the same work (the
// query, its rows over the packet's format and kept), held to 1.2x (a ratio near 1 is the
// format's cost alone: the wire then adds next to nothing).
void BM_TenantsListVsPacketFloor(benchmark::State &state, bool search)
{
    TDbConnection db(Live().DatabaseParams());
    const QString sql = search ? TenantsSearchSql(OneNationality()) : TenantsListSql();
    const int found = search ? NationalityCount(db) : kTenants;
    SideBySide(
        state, [&] { OpenList(sql, found); }, [&] { BarePacketRoundTrip(db, sql, found); }, "floor_us");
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
            QList<QStringList> rows;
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
