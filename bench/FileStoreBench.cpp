// Figures for the record, not a test: a 100 MB file checked in (DocCheckIn_3) and copied out
// again (ClokDataCopyOutForPreview_2) over loopback TCP through the server, beside a bare socket
// doing the same work: the file's Base64 in parts of rpc::PartSize characters, one frame each way
// per part (a part and its acknowledgement, a request and its part), decoded and written to a
// file on the receiving side, read and encoded on the sending side. Counters project_us, bare_us
// and ratio, one benchmark for each direction.
// Run: bench_file_store [--benchmark_filter=...]

#include "bench/BenchBareSocket.h"
#include "bench/BenchSideBySide.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcServer.h"
#include "server/Method_Admin.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr qsizetype kFileSize = 100 * 1024 * 1024;

const QByteArray &FileData()
{
    static const QByteArray data = [] {
        QByteArray bytes(kFileSize, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bytes.data()), kFileSize / 4);
        return bytes;
    }();
    return data;
}

QByteArray ReadFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// The bare receiver, one connection: "P" + part appends the part and answers "ok"; "E" decodes
// what came and writes it to the upload file; "R" reads the download file and keeps its Base64;
// "G" answers its next part.
void ServeParts(int fd, const QString &folder)
{
    std::string message;
    std::string incoming;
    QByteArray outgoing;
    qsizetype offset = 0;
    while (ReadFrame(fd, message)) {
        std::string answer = "ok";
        if (message[0] == 'P') {
            incoming.append(message, 1);
        } else if (message[0] == 'E') {
            WriteFile(folder + QStringLiteral("/bare-in"), QByteArray::fromBase64(QByteArray::fromStdString(incoming)));
            incoming.clear();
        } else if (message[0] == 'R') {
            outgoing = ReadFile(folder + QStringLiteral("/bare-out")).toBase64();
            offset = 0;
        } else {
            const qsizetype size = std::min<qsizetype>(rpc::PartSize, outgoing.size() - offset);
            answer.assign(outgoing.constData() + offset, size_t(size));
            offset += size;
        }
        if (!WriteFrame(fd, answer))
            return;
    }
}

void BareCheckIn(int fd, const QByteArray &data)
{
    const QByteArray text = data.toBase64();
    std::string answer;
    for (qsizetype offset = 0; offset < text.size(); offset += rpc::PartSize) {
        std::string part = "P";
        part.append(text.constData() + offset, size_t(std::min<qsizetype>(rpc::PartSize, text.size() - offset)));
        WriteFrame(fd, part);
        ReadFrame(fd, answer);
    }
    WriteFrame(fd, "E");
    ReadFrame(fd, answer);
}

QByteArray BareCheckOut(int fd, qsizetype base64Size)
{
    std::string answer;
    WriteFrame(fd, "R");
    ReadFrame(fd, answer);
    QByteArray text;
    text.reserve(base64Size);
    while (text.size() < base64Size) {
        WriteFrame(fd, "G");
        ReadFrame(fd, answer);
        text.append(answer.data(), qsizetype(answer.size()));
    }
    return QByteArray::fromBase64(text);
}

// The server in a program folder of its own, a client logged in over TCP, and the bare pair.
struct Setup
{
    QTemporaryDir folder;
    TRpcServer server{[] {
        TRpcServerSettings settings;
        settings.listenAddress = QStringLiteral("127.0.0.1");
        settings.tcpPort = 0;
        settings.httpPort = 0;
        return settings;
    }()};
    std::unique_ptr<TRpcConnection> client;
    std::unique_ptr<BareLoopbackServer> bare;
    int bareFd = -1;

    Setup()
    {
        SetAppPaths(AppPathsFor(folder.filePath(QStringLiteral("VarnholdSvr"))));
        RegisterMethodAdmin(server.dispatcher());
        server.start();
        TRpcConnectionParams params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = server.tcpPort();
        client = std::make_unique<TRpcConnection>(params);
        client->open();
        bare = std::make_unique<BareLoopbackServer>([this](int fd) { ServeParts(fd, folder.path()); });
        bareFd = ConnectLoopback(bare->port());
        WriteFile(folder.filePath(QStringLiteral("bare-out")), FileData());
    }
    ~Setup()
    {
        ::close(bareFd);
        bare.reset();
        client.reset();
        server.stop();
    }

    QString checkIn()
    {
        return client->invoke<QString>("TMethodAdmin.DocCheckIn_3", 1, QStringLiteral("bench.bin"), FileData(), QJsonValue());
    }
    QByteArray checkOut()
    {
        int index = 0;
        return client->invoke<QByteArray>("TMethodAdmin.ClokDataCopyOutForPreview_2", 1, QStringLiteral("bench.bin"),
                                          rpcOut(index));
    }
};

void BM_CheckIn100MbVsBare_Tcp(benchmark::State &state)
{
    Setup setup;
    SideBySide(
        state, [&] { benchmark::DoNotOptimize(setup.checkIn()); },
        [&] { BareCheckIn(setup.bareFd, FileData()); });
    if (ReadFile(setup.folder.filePath(QStringLiteral("Clock-Data/bench.bin"))) != FileData()
        || ReadFile(setup.folder.filePath(QStringLiteral("bare-in"))) != FileData())
        state.SkipWithError("a file arrived changed");
}
BENCHMARK(BM_CheckIn100MbVsBare_Tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckOut100MbVsBare_Tcp(benchmark::State &state)
{
    Setup setup;
    setup.checkIn();
    const qsizetype base64Size = FileData().toBase64().size();
    QByteArray project;
    QByteArray bare;
    SideBySide(
        state, [&] { project = setup.checkOut(); }, [&] { bare = BareCheckOut(setup.bareFd, base64Size); });
    if (project != FileData() || bare != FileData())
        state.SkipWithError("a file arrived changed");
}
BENCHMARK(BM_CheckOut100MbVsBare_Tcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FileData();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
