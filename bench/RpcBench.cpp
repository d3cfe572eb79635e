// Figures for the record, not a test: what the wire costs. Each benchmark runs the project's
// path and a bare baseline built into this program side by side, one of each per iteration,
// and reports both medians and their ratio (counters project_us, bare_us, ratio):
//   - a trivial call over TCP beside a bare length-prefixed echo (POSIX sockets, TCP_NODELAY), the
//     same echo parsing the request and writing a JSON-RPC answer while its client writes the
//     request and parses the answer, and (threads anywhere) both as a process of their own;
//   - a trivial call over HTTP beside a bare cpp-httplib POST echo, the project's server and the
//     echo each a process of its own (this program started as either), the clients here;
//     each of the two trivial calls twice: with the threads where the kernel puts them
//     (AnyProcessor), and with every thread on one processor (OneProcessor), which times the
//     work alone, without waking an idle processor (bench/BenchOneProcessor.h);
//   - a 10,000-row provider open (TSqlProvider on a file database, through the server) over
//     TCP and HTTP beside the bare work: the same query through Qt SQL, one JSON pass each way
//     into a vector of rows.
// The trivial calls run five repetitions each and give the medians of their figures, with the
// machine's one-minute load beside them (counter load).
// Before the benchmarks it prints the idle server's threads and memory (a started server with
// no session). The older in-process comparisons stay (counter x_in_process).
// Run: bench_rpc [--benchmark_filter=...]

#include "bench/BenchBareSocket.h"
#include "bench/BenchData.h"
#include "bench/BenchOneProcessor.h"
#include "bench/BenchOwnersDb.h"
#include "bench/BenchProcesses.h"
#include "bench/BenchServer.h"
#include "data/ClientDataSet.h"
#include "db/DbConnection.h"
#include "db/SqlProvider.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 10000;
const QString kOwnersSql = QStringLiteral("SELECT Id, Name, Balance, City FROM Owners ORDER BY Id");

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

// ---- The file database both open paths read ------------------------------------------------------

// OwnersDb() and MakeOwnersDb(kRows): bench/BenchOwnersDb.h.

// ---- The server ----------------------------------------------------------------------------------

class BenchService : public IRpcProviderHost
{
public:
    QString Echo(const QString &text) const { return text; }
    IDataProvider *dataProvider() override { return &m_provider; }

private:
    PacketProvider m_provider;
};

// Serves the owners table from the file database, opened on the session's thread.
class BenchSql : public IRpcProviderHost
{
public:
    BenchSql() : m_db(OwnersDb()), m_provider(m_db, QStringLiteral("Owners"), kOwnersSql) {}
    IDataProvider *dataProvider() override { return &m_provider; }

private:
    TDbConnection m_db;
    TSqlProvider m_provider;
};

TRpcServer &Server()
{
    static TRpcServer *server = [] {
        auto *s = new TRpcServer(BenchServerSettings());
        s->dispatcher()
            .registerClass<BenchService>(QStringLiteral("TBench"))
            .registerMethod(QStringLiteral("Echo"), &BenchService::Echo);
        s->dispatcher().registerClass<BenchSql>(QStringLiteral("TBenchSql"));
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

// ---- Bare baselines ------------------------------------------------------------------------------

// A length-prefixed echo server on a thread of its own, one connection at a time.
class BareEchoServer : public BareLoopbackServer
{
public:
    BareEchoServer()
        : BareLoopbackServer([](int fd) {
              std::string message;
              while (ReadFrame(fd, message) && WriteFrame(fd, message)) {}
          })
    {}
};

// The JSON-RPC echo: the request parsed, the answer written as a JSON-RPC result ({"jsonrpc",
// "id", "result": the first parameter}), as the server's dispatch does at the least.
std::string JsonRpcAnswer(const std::string &request)
{
    const QJsonObject call =
        QJsonDocument::fromJson(QByteArray::fromRawData(request.data(), qsizetype(request.size()))).object();
    const QJsonObject answer{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), call.value(QStringLiteral("id"))},
                             {QStringLiteral("result"), call.value(QStringLiteral("params")).toArray().at(0)}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// Serves one connection with the echo (json: the JSON-RPC echo) until the client closes it.
void ServeEcho(int fd, bool json)
{
    std::string message;
    while (ReadFrame(fd, message) && WriteFrame(fd, json ? JsonRpcAnswer(message) : message)) {}
}

class BareJsonEchoServer : public BareLoopbackServer
{
public:
    BareJsonEchoServer() : BareLoopbackServer([](int fd) { ServeEcho(fd, true); }) {}
};

// A server as a process of its own (this program, started with the arguments): its threads are
// placed by the kernel as another program's would be. It prints its port, and ends when its input
// closes. Started inside a OneProcessorScope, it runs on that processor too.
class ServerProcess
{
public:
    explicit ServerProcess(const QStringList &arguments)
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000))
            qFatal("the server process %s did not start", qPrintable(arguments.join(QLatin1Char(' '))));
        m_port = quint16(m_process.readLine().trimmed().toUInt());
    }
    ~ServerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// The plain or the JSON-RPC echo server (--bare-echo-server).
class BareEchoProcess : public ServerProcess
{
public:
    explicit BareEchoProcess(bool json)
        : ServerProcess({QStringLiteral("--bare-echo-server"), json ? QStringLiteral("json") : QStringLiteral("plain")})
    {}
};

// Prints the port and waits until the input closes.
void ServeUntilInputCloses(quint16 port)
{
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {}
}

// The process's work: prints its port and serves connections until its input closes.
int RunBareEchoServer(bool json)
{
    quint16 port = 0;
    const int listener = ListenLoopback(&port);
    std::thread([listener, json] {
        for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) {
            NoDelay(fd);
            ServeEcho(fd, json);
            ::close(fd);
        }
    }).detach();
    ServeUntilInputCloses(port);
    return 0;
}

class BareEchoClient
{
public:
    explicit BareEchoClient(quint16 port) : m_fd(ConnectLoopback(port)) {}
    ~BareEchoClient() { ::close(m_fd); }
    std::string call(const std::string &message)
    {
        std::string answer;
        WriteFrame(m_fd, message);
        ReadFrame(m_fd, answer);
        return answer;
    }

private:
    int m_fd = -1;
};

class BareHttpServer
{
public:
    BareHttpServer()
    {
        m_server.set_tcp_nodelay(true);
        m_server.Post("/rpc", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body, "application/json");
        });
        m_port = quint16(m_server.bind_to_any_port("127.0.0.1"));
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~BareHttpServer()
    {
        m_server.stop();
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    httplib::Server m_server;
    quint16 m_port = 0;
    std::thread m_thread;
};

// The bare HTTP echo as a process of its own (--bare-http-echo).
int RunBareHttpEcho()
{
    const BareHttpServer server;
    ServeUntilInputCloses(server.port());
    return 0;
}

// The project's server as a process of its own (--project-server): the bench's classes, the
// HTTP port printed.
int RunProjectServer(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    ServeUntilInputCloses(Server().httpPort());
    Server().stop();
    return 0;
}

// The bare open: the query through Qt SQL, the rows to JSON text and parsed back into a vector.
std::vector<QVariantList> BareOpen(TDbConnection &db)
{
    QSqlQuery query = db.exec(kOwnersSql);
    QJsonArray rows;
    while (query.next()) {
        rows.append(QJsonArray{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                               query.value(3).isNull() ? QJsonValue() : QJsonValue(query.value(3).toString())});
    }
    const QByteArray text = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    const QJsonArray parsed = QJsonDocument::fromJson(text).array();
    std::vector<QVariantList> out;
    out.reserve(size_t(parsed.size()));
    for (const QJsonValue &row : parsed) {
        const QJsonArray values = row.toArray();
        out.push_back(
            {values.at(0).toInteger(), values.at(1).toString(), values.at(2).toString(), values.at(3).toVariant()});
    }
    return out;
}

const std::string kEchoRequest = R"({"jsonrpc":"2.0","id":1,"method":"TBench.Echo","params":["ping"]})";

// The JSON-RPC client's side of the bare echo: the request written and the answer parsed.
QString JsonRpcCall(BareEchoClient &client, int id)
{
    const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("method"), QStringLiteral("TBench.Echo")},
                              {QStringLiteral("params"), QJsonArray{QStringLiteral("ping")}}};
    const std::string answer = client.call(QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString());
    return QJsonDocument::fromJson(QByteArray::fromRawData(answer.data(), qsizetype(answer.size())))
        .object()
        .value(QStringLiteral("result"))
        .toString();
}

QString ProjectEcho(TRpcConnection &connection)
{
    return connection.invoke<QString>(QStringLiteral("TBench.Echo"), "ping");
}

// The threads the connection and the bare side start inherit the scope's processor. Beside the
// project's call, in turn: the plain echo (ratio), and the JSON-RPC echo (ratio_json), each on a
// thread of this process; AnyProcessor adds both as a process of their own (ratio_process,
// ratio_json_process), whose threads the scope does not hold.
void BM_TrivialCallVsBare_Tcp(benchmark::State &state, bool oneProcessor)
{
    std::optional<OneProcessorScope> scope;
    if (oneProcessor)
        scope.emplace();
    auto connection = Connect(false);
    BareEchoServer echo;
    BareJsonEchoServer jsonEcho;
    BareEchoClient client(echo.port());
    BareEchoClient jsonClient(jsonEcho.port());
    std::optional<BareEchoProcess> echoProcess;
    std::optional<BareEchoProcess> jsonProcess;
    std::optional<BareEchoClient> processClient;
    std::optional<BareEchoClient> jsonProcessClient;
    if (!oneProcessor) {
        echoProcess.emplace(false);
        jsonProcess.emplace(true);
        processClient.emplace(echoProcess->port());
        jsonProcessClient.emplace(jsonProcess->port());
    }
    std::vector<double> project, plain, json, plainProcess, jsonOfProcess;
    int id = 0;
    const auto bareSides = [&] {
        plain.push_back(MicrosOf([&] { benchmark::DoNotOptimize(client.call(kEchoRequest)); }));
        json.push_back(MicrosOf([&] { benchmark::DoNotOptimize(JsonRpcCall(jsonClient, ++id)); }));
        if (processClient) {
            plainProcess.push_back(MicrosOf([&] { benchmark::DoNotOptimize(processClient->call(kEchoRequest)); }));
            jsonOfProcess.push_back(MicrosOf([&] { benchmark::DoNotOptimize(JsonRpcCall(*jsonProcessClient, ++id)); }));
        }
    };
    bool projectFirst = true;
    for (auto _ : state) {
        if (!projectFirst)
            bareSides();
        const double p = MicrosOf([&] { benchmark::DoNotOptimize(ProjectEcho(*connection)); });
        if (projectFirst)
            bareSides();
        projectFirst = !projectFirst;
        project.push_back(p);
        state.SetIterationTime(p / 1e6);
    }
    const double p = Median(project);
    state.counters["project_us"] = p;
    const auto beside = [&](const std::string &bareCounter, const std::string &ratioCounter,
                            const std::vector<double> &bare) {
        const double b = Median(bare);
        state.counters[bareCounter] = b;
        state.counters[ratioCounter] = b > 0 ? p / b : 0;
    };
    beside("bare_us", "ratio", plain);
    beside("bare_json_us", "ratio_json", json);
    if (processClient) {
        beside("bare_process_us", "ratio_process", plainProcess);
        beside("bare_json_process_us", "ratio_json_process", jsonOfProcess);
    }
    ReportRatio(state, "ratio", state.counters["ratio"], 3.0);
    if (processClient)
        state.counters["ratio_process_goal"] = 3.0;
    state.counters["load"] = LoadAverage();
}
BENCHMARK_CAPTURE(BM_TrivialCallVsBare_Tcp, AnyProcessor, false)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TrivialCallVsBare_Tcp, OneProcessor, true)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The project's server and the bare echo each run as a process of their own; the clients are
// this program's. OneProcessor starts both on this program's one processor.
void BM_TrivialCallVsBare_Http(benchmark::State &state, bool oneProcessor)
{
    std::optional<OneProcessorScope> scope;
    if (oneProcessor)
        scope.emplace();
    const ServerProcess projectServer({QStringLiteral("--project-server")});
    const ServerProcess echo({QStringLiteral("--bare-http-echo")});
    TRpcConnectionParams params;
    params.protocol = QStringLiteral("http");
    params.host = QStringLiteral("127.0.0.1");
    params.port = projectServer.port();
    TRpcConnection connection(params);
    connection.open();
    httplib::Client client("127.0.0.1", echo.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    SideBySide(
        state, [&] { benchmark::DoNotOptimize(ProjectEcho(connection)); },
        [&] { benchmark::DoNotOptimize(client.Post("/rpc", kEchoRequest, "application/json")); });
    ReportRatio(state, "ratio", state.counters["ratio"], 1.3);
    state.counters["load"] = LoadAverage();
}
BENCHMARK_CAPTURE(BM_TrivialCallVsBare_Http, AnyProcessor, false)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TrivialCallVsBare_Http, OneProcessor, true)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SqlOpenVsBare(benchmark::State &state, bool http)
{
    auto connection = Connect(http);
    TRemoteProvider remote(*connection, QStringLiteral("TBenchSql"));
    TDbConnection db(OwnersDb());
    SideBySide(
        state, [&] { benchmark::DoNotOptimize(remote.GetRecords(QStringLiteral("Owners")).Rows.size()); },
        [&] { benchmark::DoNotOptimize(BareOpen(db).size()); });
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK_CAPTURE(BM_SqlOpenVsBare, Tcp, false)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SqlOpenVsBare, Http, true)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- The older comparisons with in-process work ------------------------------------------------------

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

void BM_TrivialCall(benchmark::State &state, bool http)
{
    auto connection = Connect(http);
    BenchService service;
    const double inProcess = NanosPerRun(100000, [&] { benchmark::DoNotOptimize(EchoInProcess(service)); });
    Measure(state, inProcess,
            [&] { benchmark::DoNotOptimize(connection->invoke<QString>(QStringLiteral("TBench.Echo"), "ping")); });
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

// ---- The idle server ---------------------------------------------------------------------------------

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The resident memory in kB.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// A server started with no session: the threads of the process and what it added.
void ReportIdleServer()
{
    const int threadsBefore = ThreadCount();
    const long memoryBefore = ResidentKb();
    TRpcServer server(BenchServerSettings());
    server.start();
    QThread::msleep(200);
    const int threads = ThreadCount();
    const long memory = ResidentKb();
    std::printf("Idle server: %d threads in the process (%d added by the server), %.1f MB resident (%.1f MB added)\n",
                threads, threads - threadsBefore, double(memory) / 1024.0, double(memory - memoryBefore) / 1024.0);
    std::fflush(stdout);
    server.stop();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bare-echo-server") == 0)
        return RunBareEchoServer(std::strcmp(argv[2], "json") == 0);
    if (argc == 2 && std::strcmp(argv[1], "--bare-http-echo") == 0)
        return RunBareHttpEcho();
    if (argc == 2 && std::strcmp(argv[1], "--project-server") == 0)
        return RunProjectServer(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ReportIdleServer();
    MakeOwnersDb(kRows);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Server().stop();
    return 0;
}
