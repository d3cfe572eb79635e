// Figures for the record, not a test: a file uploaded into the file store (DocCheckIn_3, read
// from a file on disk) and downloaded from it again (ClokDataCopyOutForPreview_2, written to a
// file on disk) through the server over loopback TCP and HTTP, each beside a bare program moving
// the same Base64 parts of rpc::PartSize characters, one message each way per part, between the
// same files of the same disk in the same run (bare TCP: length-prefixed frames on POSIX
// sockets; bare HTTP: cpp-httplib POSTs). The bare upload decodes each part as it arrives and
// writes it under a temporary name, synced and renamed when complete, as the file store writes a
// file; the bare download reads and encodes a part per request. Before each timed step the files
// the steps before it wrote or removed are settled on the disk, so that neither side pays for
// writing back the other's.
//
// Printed for each transport and direction: both times and their ratio beside the goal (1.5),
// and how much the process grew while the file crossed (the server and the client both run in
// it, so this bounds the server's growth) beside the goal (64 MiB): its private memory (RssAnon,
// sampled every few milliseconds) and all its resident memory (the peak VmHWM since a reset),
// which also counts the pages of files the process maps: the upload's spooled file is mapped
// while the method copies it to its place, and those pages are the system's file cache, not
// memory the server holds.
//
// Run: bench_file_store [MiB]     the file's size, default 1024 (also VH_BENCH_FILE_MB);
//      VH_BENCH_DIR names the folder for the files (default: the temporary folder).

#include "bench/BenchBareSocket.h"
#include "bench/BenchServer.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcServer.h"
#include "rpc/RpcStream.h"
#include "server/Method_Admin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kTimeGoal = 1.5;
constexpr double kGrowthGoalMiB = 64;

using Exchange = std::function<std::string(const std::string &message)>;

double SecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Fail(const QString &what)
{
    std::fprintf(stderr, "bench_file_store: %s\n", qPrintable(what));
    std::exit(1);
}

// The files earlier steps wrote or removed reach the disk before a step is timed: otherwise the
// step would pay for writing back what another left in the page cache (the source file, a
// download's copy), and which side pays would depend on the order.
void SettleDisk(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        Fail(QStringLiteral("cannot open ") + folder);
    ::syncfs(descriptor);
    ::close(descriptor);
}

void MakeSourceFile(const QString &name, qint64 size)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        Fail(file.errorString());
    QRandomGenerator generator(11);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

QByteArray DigestOf(const QString &name)
{
    QFile file(name);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// ---- The process's memory while a file crosses ----------------------------------------------

qint64 StatusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class TMemoryWatch
{
public:
    TMemoryWatch() : m_rssBefore(StatusKiB("VmRSS")), m_anonBefore(StatusKiB("RssAnon")), m_anonPeak(m_anonBefore)
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_hwmReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_anonPeak = std::max<qint64>(m_anonPeak, StatusKiB("RssAnon"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // The growth in MiB: private (sampled peak) and resident (peak; -1 when it could not be reset).
    std::pair<double, double> stop()
    {
        m_stop = true;
        m_thread.join();
        m_anonPeak = std::max<qint64>(m_anonPeak, StatusKiB("RssAnon"));
        const double resident = m_hwmReset ? (StatusKiB("VmHWM") - m_rssBefore) / 1024.0 : -1;
        return {(m_anonPeak - m_anonBefore) / 1024.0, resident};
    }

private:
    qint64 m_rssBefore;
    qint64 m_anonBefore;
    std::atomic<qint64> m_anonPeak;
    bool m_hwmReset = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// ---- The bare program ------------------------------------------------------------------------

// One bare connection's side of the transfer. Messages: "W" + name starts writing the file (under
// name + ".part"); "P" + Base64 part decodes and appends it; "C" syncs, closes and renames it;
// "R" + name opens the file for reading and answers its size; "G" answers its next part.
class BareFiles
{
public:
    std::string answer(const std::string &message)
    {
        const char command = message.empty() ? '?' : message[0];
        const QString name = QString::fromStdString(message.substr(1));
        if (command == 'W') {
            m_name = name;
            m_file.setFileName(name + QStringLiteral(".part"));
            return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) ? "ok" : "no";
        }
        if (command == 'P') {
            const QByteArray bytes = QByteArray::fromBase64(
                QByteArray::fromRawData(message.data() + 1, qsizetype(message.size() - 1)));
            return m_file.write(bytes) == bytes.size() ? "ok" : "no";
        }
        if (command == 'C') {
            const bool written = m_file.flush() && ::fdatasync(m_file.handle()) == 0;
            m_file.close();
            QFile::remove(m_name);
            return written && QFile::rename(m_file.fileName(), m_name) ? "ok" : "no";
        }
        if (command == 'R') {
            m_file.setFileName(name);
            return m_file.open(QIODevice::ReadOnly) ? std::to_string(m_file.size()) : "no";
        }
        return m_file.read(rpc::StreamPartBytes).toBase64().toStdString();
    }

private:
    QFile m_file;
    QString m_name;
};

void BareUpload(const Exchange &exchange, const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || exchange("W" + target.toStdString()) != "ok")
        Fail(QStringLiteral("the bare upload cannot start"));
    for (QByteArray block; !(block = in.read(rpc::StreamPartBytes)).isEmpty();)
        exchange("P" + block.toBase64().toStdString());
    if (exchange("C") != "ok")
        Fail(QStringLiteral("the bare upload was not written"));
}

void BareDownload(const Exchange &exchange, const QString &source, const QString &target)
{
    QFile out(target);
    const qint64 size = std::stoll(exchange("R" + source.toStdString()));
    if (!out.open(QIODevice::WriteOnly))
        Fail(out.errorString());
    for (qint64 done = 0; done < size;) {
        const std::string part = exchange("G");
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(part.data(), qsizetype(part.size())));
        if (bytes.isEmpty())
            Fail(QStringLiteral("the bare download ended early"));
        out.write(bytes);
        done += bytes.size();
    }
}

// The bare server and a client's exchange with it, over raw frames or over HTTP.
struct BareSide
{
    BareFiles files;
    std::unique_ptr<BareLoopbackServer> tcp;
    int fd = -1;
    httplib::Server http;
    std::thread httpThread;
    std::unique_ptr<httplib::Client> httpClient;
    Exchange exchange;

    explicit BareSide(bool overHttp)
    {
        if (!overHttp) {
            tcp = std::make_unique<BareLoopbackServer>([this](int connection) {
                for (std::string message; ReadFrame(connection, message);) {
                    if (!WriteFrame(connection, files.answer(message)))
                        return;
                }
            });
            fd = ConnectLoopback(tcp->port());
            exchange = [this](const std::string &message) {
                std::string answer;
                if (!WriteFrame(fd, message) || !ReadFrame(fd, answer))
                    Fail(QStringLiteral("the bare connection was lost"));
                return answer;
            };
            return;
        }
        http.set_tcp_nodelay(true);
        http.set_payload_max_length(size_t(64) * 1024 * 1024);
        http.Post("/bare", [this](const httplib::Request &request, httplib::Response &response) {
            response.set_content(files.answer(request.body), "text/plain");
        });
        const int port = http.bind_to_any_port("127.0.0.1");
        httpThread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::yield();
        httpClient = std::make_unique<httplib::Client>("127.0.0.1", port);
        httpClient->set_keep_alive(true);
        httpClient->set_tcp_nodelay(true);
        exchange = [this](const std::string &message) {
            const auto result = httpClient->Post("/bare", message, "text/plain");
            if (!result || result->status != 200)
                Fail(QStringLiteral("the bare HTTP request failed"));
            return result->body;
        };
    }
    ~BareSide()
    {
        if (fd >= 0)
            ::close(fd);
        tcp.reset();
        if (httpThread.joinable()) {
            httpClient.reset();
            http.stop();
            httpThread.join();
        }
    }
};

// ---- The project's side ----------------------------------------------------------------------

std::unique_ptr<TRpcConnection> Connect(const TRpcServer &server, bool overHttp)
{
    TRpcConnectionParams params;
    params.host = QStringLiteral("127.0.0.1");
    params.port = overHttp ? server.httpPort() : server.tcpPort();
    if (overHttp)
        params.protocol = QStringLiteral("http");
    params.callTimeoutMs = 0;
    auto client = std::make_unique<TRpcConnection>(params);
    client->open();
    return client;
}

void ProjectUpload(TRpcConnection &client, const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        Fail(in.errorString());
    const QString name = client.invoke<QString>("TMethodAdmin.DocCheckIn_3", 1, QStringLiteral("bench.bin"),
                                                rpcUpload(in), QJsonValue());
    if (name != QStringLiteral("bench.bin"))
        Fail(QStringLiteral("the upload was refused: ") + client.invoke<QString>("TMethodAdmin.ErrorMessage"));
}

void ProjectDownload(TRpcConnection &client, const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        Fail(out.errorString());
    TRpcDevices devices;
    devices.Downloads.insert(0, &out);
    const QJsonArray answer = client.call(QStringLiteral("TMethodAdmin.ClokDataCopyOutForPreview_2"),
                                          QJsonArray{1, QStringLiteral("bench.bin"), QJsonValue()}, {}, devices);
    if (answer.at(0).isNull())
        Fail(QStringLiteral("no file came back"));
}

void PrintRow(const char *transport, const char *direction, double project, double bare,
              std::pair<double, double> growth)
{
    const double ratio = bare > 0 ? project / bare : 0;
    const auto verdict = [](bool met) { return met ? "met" : "not"; };
    std::printf("%-5s %-9s %9.2f %9.2f %7.2f %5.1f  %-4s %11.1f %-4s %12.1f %-4s %6.0f\n", transport, direction,
                project, bare, ratio, kTimeGoal, verdict(ratio <= kTimeGoal), growth.first,
                verdict(growth.first <= kGrowthGoalMiB), growth.second, verdict(growth.second <= kGrowthGoalMiB),
                kGrowthGoalMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : qEnvironmentVariableIntValue("VH_BENCH_FILE_MB");
    if (mib <= 0)
        mib = 1024;
    const QString base = qEnvironmentVariableIsEmpty("VH_BENCH_DIR") ? QDir::tempPath()
                                                                     : qEnvironmentVariable("VH_BENCH_DIR");
    QTemporaryDir folder(base + QStringLiteral("/bench-file-store-XXXXXX"));
    if (!folder.isValid())
        Fail(QStringLiteral("cannot make a folder in ") + base);
    qputenv("TMPDIR", folder.path().toLocal8Bit()); // the server spools its parts on the same disk
    SetAppPaths(AppPathsFor(folder.filePath(QStringLiteral("VarnholdSvr"))));
    const QString source = folder.filePath(QStringLiteral("source.bin"));
    MakeSourceFile(source, mib * 1024 * 1024);
    const QByteArray digest = DigestOf(source);

    TRpcServer server(BenchServerSettings());
    RegisterMethodAdmin(server.dispatcher());
    server.start();

    std::printf("bench_file_store: a file of %lld MiB in parts of %lld Base64 characters, in %s\n", mib,
                qint64(rpc::PartSize), qPrintable(folder.path()));
    std::printf("%-5s %-9s %9s %9s %7s %5s  %-4s %11s %-4s %12s %-4s %6s\n", "", "", "project_s", "bare_s", "ratio",
                "goal", "", "private_MiB", "", "resident_MiB", "", "goal");
    const QString stored = AppPaths().AppPath + QStringLiteral("Clock-Data/bench.bin");
    for (const bool overHttp : {false, true}) {
        const char *transport = overHttp ? "HTTP" : "TCP";
        auto client = Connect(server, overHttp);
        BareSide bare(overHttp);

        SettleDisk(folder.path());
        TMemoryWatch uploadWatch;
        const double projectUp = SecondsOf([&] { ProjectUpload(*client, source); });
        const auto uploadGrowth = uploadWatch.stop();
        SettleDisk(folder.path());
        const double bareUp = SecondsOf(
            [&] { BareUpload(bare.exchange, source, folder.filePath(QStringLiteral("bare-in.bin"))); });
        PrintRow(transport, "upload", projectUp, bareUp, uploadGrowth);

        const QString projectOut = folder.filePath(QStringLiteral("project-out.bin"));
        const QString bareOut = folder.filePath(QStringLiteral("bare-out.bin"));
        SettleDisk(folder.path());
        TMemoryWatch downloadWatch;
        const double projectDown = SecondsOf([&] { ProjectDownload(*client, projectOut); });
        const auto downloadGrowth = downloadWatch.stop();
        SettleDisk(folder.path());
        const double bareDown = SecondsOf([&] { BareDownload(bare.exchange, stored, bareOut); });
        PrintRow(transport, "download", projectDown, bareDown, downloadGrowth);

        // Every file goes, the stored one too: the next upload of each side makes a new file.
        for (const QString &name : {stored, folder.filePath(QStringLiteral("bare-in.bin")), projectOut, bareOut}) {
            if (DigestOf(name) != digest)
                Fail(name + QStringLiteral(" arrived changed"));
            QFile::remove(name);
        }
        client->close();
    }
    server.stop();
    return 0;
}
