// Figures for the record, not a test: what the client's provider data sets cost over the wire.
// A 1,000-row provider data set is opened and every row's balance changed and applied through
// the client (OpenClientDataSet and ApplyProviderUpdates over the proxies and the remote
// provider), beside the same calls made raw on the wire (the same requests as JSON, the rows'
// changes written straight from the received packet). Both run against one in-process server
// whose "TMethodAdmin" serves the rows from a file database, one of each per iteration; the
// counters are both medians and their ratio (project_us, raw_us, ratio).
// Run: bench_client [--benchmark_filter=...]

#include "bench/BenchOwnersDb.h"
#include "bench/BenchServer.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "core/Pellix11.h"
#include "data/Field.h"
#include "db/SqlProvider.h"
#include "rpc/RpcServer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 1000;
const QString kProvider = QStringLiteral("Owners");
const QString kSql = QStringLiteral("SELECT Id, Name, Balance, City FROM Owners ORDER BY Id");

// The server class the client's calls reach: the provider on the file database and the two
// provider calls the client makes around it.
class BenchMethodAdmin : public IRpcProviderHost
{
public:
    BenchMethodAdmin() : m_db(OwnersDb()), m_provider(m_db, kProvider, kSql) {}
    bool SetProviderSQLEncr(const QString &, const QString &, const QString &) { return true; }
    bool RefreshProvider(const QString &) { return true; }
    QString ErrorMessage() { return QString(); }
    IDataProvider *dataProvider() override { return &m_provider; }

private:
    TDbConnection m_db;
    TSqlProvider m_provider;
};

TRpcServer &Server()
{
    static TRpcServer *server = [] {
        MakeOwnersDb(kRows);
        auto *s = new TRpcServer(BenchServerSettings());
        s->dispatcher()
            .registerClass<BenchMethodAdmin>(QStringLiteral("TMethodAdmin"))
            .registerMethod(QStringLiteral("SetProviderSQLEncr"), &BenchMethodAdmin::SetProviderSQLEncr)
            .registerMethod(QStringLiteral("RefreshProvider"), &BenchMethodAdmin::RefreshProvider)
            .registerMethod(QStringLiteral("ErrorMessage"), &BenchMethodAdmin::ErrorMessage);
        s->start();
        return s;
    }();
    return *server;
}

TRpcConnectionParams Params()
{
    TRpcConnectionParams params;
    params.host = QStringLiteral("127.0.0.1");
    params.port = Server().tcpPort();
    return params;
}

// The client's way: open, change every balance, apply.
void ThroughTheClient(int round)
{
    std::unique_ptr<TClientDataSet> dataSet;
    OpenClientDataSet(dataSet, kProvider, kSql);
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        dataSet->Edit();
        dataSet->FieldByName(QStringLiteral("Balance"))->SetAsCurrency(Money(round));
        dataSet->Post();
    }
    if (!ApplyProviderUpdates(*dataSet, kProvider, false))
        qFatal("the client's apply failed");
}

// The same requests made raw: the packet's rows are read as JSON and each row's change written
// straight into the delta.
void Raw(TRpcConnection &connection, int round)
{
    connection.call(QStringLiteral("TMethodAdmin.SetProviderSQLEncr"),
                    {LetterPairEncode(kProvider), EncodeFreeText(kSql), QString()});
    const QJsonObject packet =
        connection.call(QStringLiteral("TMethodAdmin.AS_GetRecords"), {kProvider}).at(0).toObject();
    const QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
    QJsonArray changes;
    int id = 0;
    for (const QJsonValue &row : packet.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray values = row.toArray();
        QJsonObject old;
        for (qsizetype i = 0; i < fields.size(); ++i)
            old.insert(fields[i].toObject().value(QStringLiteral("name")).toString(), values[i]);
        const QJsonObject changed{{QStringLiteral("Id"), values[0]},
                                  {QStringLiteral("Balance"), QString::number(round)}};
        changes.append(QJsonObject{{QStringLiteral("id"), ++id},
                                   {QStringLiteral("kind"), QStringLiteral("modify")},
                                   {QStringLiteral("old"), old},
                                   {QStringLiteral("new"), changed}});
    }
    const QJsonObject delta{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), changes}};
    const QJsonObject result =
        connection.call(QStringLiteral("TMethodAdmin.AS_ApplyUpdates"), {kProvider, delta, 0}).at(0).toObject();
    if (!result.value(QStringLiteral("errors")).toArray().isEmpty())
        qFatal("the raw apply failed");
    connection.call(QStringLiteral("TMethodAdmin.RefreshProvider"), {LetterPairEncode(kProvider)});
}

void BM_ProviderDataSetOpenAndApply_1000Rows(benchmark::State &state)
{
    const TRpcConnectionParams params = Params();
    DM().Conn().Open(params);
    MethodAdminClient = std::make_unique<TMethodAdminClient>(DM().Conn().Caller());
    TRpcConnection raw(params);
    raw.open();
    // Each side writes rows of its own: the project even numbers, the bare side odd ones.
    int projectRound = 0;
    int bareRound = 0;
    SideBySide(
        state, [&] { ThroughTheClient(++projectRound * 2); }, [&] { Raw(raw, ++bareRound * 2 + 1); }, "raw_us");
    DM().CloseConnection();
}
BENCHMARK(BM_ProviderDataSetOpenAndApply_1000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
