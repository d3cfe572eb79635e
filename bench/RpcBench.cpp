// Figures for the record, not a test: what the wire costs. Trivial calls over TCP and HTTP on
// loopback, and opening a client data set of 10,000 rows through the server, each beside the
// same work done in-process; the counter "x_in_process" is the ratio.
// Run: bench_rpc [--benchmark_filter=...]

#include "bench/BenchData.h"
#include "data/ClientDataSet.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr int kRows = 10000;

const TDataPacket &Packet()
{
    static const TDataPacket packet = OwnersPacket(kRows, ftAutoInc);
    return packet;
}

class PacketProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &) override { return Packet(); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

class BenchService : public IRpcProviderHost
{
public:
    QString Echo(const QString &text) const { return text; }
    IDataProvider *dataProvider() override { return &m_provider; }

private:
    PacketProvider m_provider;
};

TRpcServer &Server()
{
    static TRpcServer *server = [] {
        TRpcServerSettings settings;
        settings.listenAddress = QStringLiteral("127.0.0.1");
        settings.tcpPort = 0;
        settings.httpPort = 0;
        auto *s = new TRpcServer(settings);
        s->dispatcher().registerClass<BenchService>(QStringLiteral("TBench")).registerMethod(QStringLiteral("Echo"), &BenchService::Echo);
        s->start();
        return s;
    }();
    return *server;
}

std::unique_ptr<TRpcConnection> Connect(bool http)
{
    TRpcConnectionParams params;
    params.protocol = http ? QStringLiteral("http") : QStringLiteral("tcp/ip");
    params.host = QStringLiteral("127.0.0.1");
    params.port = http ? Server().httpPort() : Server().tcpPort();
    auto connection = std::make_unique<TRpcConnection>(params);
    connection->open();
    return connection;
}

// Nanoseconds per run of the work, over enough runs to be steady.
template <class F>
double NanosPerRun(int runs, F work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs the benchmark's loop and sets the ratio to the in-process time.
template <class F>
void Measure(benchmark::State &state, double inProcessNanos, F work)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        work();
    const double nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_in_process"] = nanos / double(state.iterations()) / inProcessNanos;
}

// The direct call the wire stands in for, through a function object so it is not inlined away.
QString EchoInProcess(BenchService &service)
{
    static const std::function<QString(BenchService &, const QString &)> call = &BenchService::Echo;
    return call(service, QStringLiteral("ping"));
}

void BM_TrivialCall_InProcess(benchmark::State &state)
{
    BenchService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(EchoInProcess(service));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrivialCall_InProcess);

void BM_TrivialCall(benchmark::State &state, bool http)
{
    auto connection = Connect(http);
    BenchService service;
    const double inProcess = NanosPerRun(100000, [&] { benchmark::DoNotOptimize(EchoInProcess(service)); });
    Measure(state, inProcess, [&] { benchmark::DoNotOptimize(connection->invoke<QString>(QStringLiteral("TBench.Echo"), "ping")); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TrivialCall, Tcp, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_TrivialCall, Http, true)->UseRealTime();

void OpenInProcess(IDataProvider &provider)
{
    TClientDataSet data;
    data.SetProvider(&provider);
    data.SetProviderName(QStringLiteral("Owners"));
    data.Open();
    benchmark::DoNotOptimize(data.RecordCount());
}

void BM_ProviderOpen_InProcess(benchmark::State &state)
{
    PacketProvider provider;
    for (auto _ : state)
        OpenInProcess(provider);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ProviderOpen_InProcess)->Unit(benchmark::kMillisecond);

void BM_ProviderOpen(benchmark::State &state, bool http)
{
    auto connection = Connect(http);
    TRemoteProvider remote(*connection, QStringLiteral("TBench"));
    PacketProvider local;
    const double inProcess = NanosPerRun(20, [&] { OpenInProcess(local); });
    Measure(state, inProcess, [&] { OpenInProcess(remote); });
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK_CAPTURE(BM_ProviderOpen, Tcp, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProviderOpen, Http, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Server().stop();
    return 0;
}
