// Figures for the record, not a test: the cost of the client data set against a plain vector of
// the same rows. Run: bench_dataset [--benchmark_filter=...]

#include "bench/BenchData.h"
#include "data/ClientDataSet.h"
#include "data/Provider.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kRows = 100000;

struct PlainRow
{
    int Id;
    QString Name;
    Money Balance;
    QString City;
};

const TDataPacket &Packet()
{
    static const TDataPacket packet = OwnersPacket(kRows, ftInteger);
    return packet;
}

const QByteArray &PacketJson()
{
    static const QByteArray json = Packet().ToJson();
    return json;
}

class PacketProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &) override { return Packet(); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

struct OpenDataSet
{
    PacketProvider provider;
    TClientDataSet data;
    OpenDataSet()
    {
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
        data.Open();
    }
};

void BM_OpenFromPacket(benchmark::State &state)
{
    PacketProvider provider;
    for (auto _ : state) {
        TClientDataSet data;
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
        data.Open();
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OpenFromPacket)->Unit(benchmark::kMillisecond);

void BM_LoadFromJson(benchmark::State &state)
{
    state.counters["bytes"] = double(PacketJson().size());
    for (auto _ : state) {
        TClientDataSet data;
        data.LoadFromBytes(PacketJson());
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadFromJson)->Unit(benchmark::kMillisecond);

void BM_WalkDataSet(benchmark::State &state)
{
    OpenDataSet open;
    TDataSet &data = open.data;
    TField *id = data.FieldByName(QStringLiteral("Id"));
    TField *balance = data.FieldByName(QStringLiteral("Balance"));
    TField *city = data.FieldByName(QStringLiteral("City"));
    for (auto _ : state) {
        qint64 sum = 0;
        Money total;
        qsizetype cities = 0;
        for (data.First(); !data.Eof(); data.Next()) {
            sum += id->AsInteger();
            total += balance->AsCurrency();
            cities += city->AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(cities);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WalkDataSet)->Unit(benchmark::kMillisecond);

void BM_WalkVector(benchmark::State &state)
{
    std::vector<PlainRow> rows;
    rows.reserve(kRows);
    for (const QVariantList &row : Packet().Rows)
        rows.push_back({row[0].toInt(), row[1].toString(), row[2].value<Money>(), row[3].toString()});
    for (auto _ : state) {
        qint64 sum = 0;
        Money total;
        qsizetype cities = 0;
        for (const PlainRow &row : rows) {
            sum += row.Id;
            total += row.Balance;
            cities += row.City.size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(cities);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WalkVector)->Unit(benchmark::kMillisecond);

void BM_LocateLastKey(benchmark::State &state)
{
    OpenDataSet open;
    for (auto _ : state) {
        open.data.First();
        benchmark::DoNotOptimize(open.data.Locate(QStringLiteral("Id"), kRows));
    }
}
BENCHMARK(BM_LocateLastKey)->Unit(benchmark::kMillisecond);

void BM_LocateTextCaseInsensitive(benchmark::State &state)
{
    OpenDataSet open;
    const QString name = QStringLiteral("OWNER %1").arg(kRows);
    for (auto _ : state) {
        open.data.First();
        benchmark::DoNotOptimize(open.data.Locate(QStringLiteral("Name"), name, loCaseInsensitive));
    }
}
BENCHMARK(BM_LocateTextCaseInsensitive)->Unit(benchmark::kMillisecond);

} // namespace
