// The log's lines about clients that have not logged in are counted by address: on a fake clock,
// the first line of an address in a minute is written and the rest are counted into one line when
// the minute is over; and over the wire, many connections from one address that each call before
// their login (raw frames on the TCP port, and sessions calling a method that does not exist) add
// a few lines, not one each. VH_LOG_FLOOD_CONNECTIONS sets how many connections of each kind the
// wire test opens (scripts/limits-attack runs it with 10,000).

#include "core/Exception.h"
#include "rpc/RpcLogThrottle.h"
#include "support/RpcTestSupport.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>

using namespace rpctest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

struct FakeLog
{
    std::atomic<qint64> now{1000};
    QStringList lines;
    TRpcLogThrottle throttle{[this](const QString &line) { lines.append(line); }, [this] { return now.load(); }};
};

TEST(RpcLogThrottle, AnAddressGetsOneLineAMinuteAndThenItsCount)
{
    FakeLog log;
    for (int i = 1; i <= 500; ++i)
        log.throttle.write(U("10.0.0.7"), U("unknown method %1").arg(i));
    EXPECT_EQ(log.lines, QStringList{U("unknown method 1")});

    // Another address, and an IPv6 address of the same /64 as an earlier one, in the same minute.
    log.throttle.write(U("10.0.0.8"), U("from eight"));
    log.throttle.write(U("2001:db8:1:2::1"), U("six one"));
    log.throttle.write(U("2001:db8:1:2::ffff"), U("six two"));
    EXPECT_EQ(log.lines, (QStringList{U("unknown method 1"), U("from eight"), U("six one")}));

    // The minute is over: the counts come with the next line, and a new minute begins.
    log.now += TRpcLogThrottle::kWindowMs;
    log.lines.clear();
    log.throttle.write(U("10.0.0.7"), U("again"));
    EXPECT_EQ(log.lines,
              (QStringList{U("... and 499 more from 10.0.0.7 in the minute after it; the last: unknown method 500"),
                           U("... and 1 more from 2001:db8:1:2::/64 in the minute after it; the last: six two"),
                           U("again")}));

    // A sweep writes what a minute counted even when no line follows; a flush writes the rest.
    log.lines.clear();
    log.throttle.write(U("10.0.0.7"), U("counted"));
    log.throttle.sweep();
    EXPECT_TRUE(log.lines.isEmpty()) << "its minute is not over";
    log.now += TRpcLogThrottle::kWindowMs;
    log.throttle.sweep();
    EXPECT_EQ(log.lines, QStringList{U("... and 1 more from 10.0.0.7 in the minute after it; the last: counted")});
    log.lines.clear();
    log.throttle.write(U("10.0.0.9"), U("first"));
    log.throttle.write(U("10.0.0.9"), U("second"));
    log.throttle.flush();
    EXPECT_EQ(log.lines,
              (QStringList{U("first"), U("... and 1 more from 10.0.0.9 in the minute after it; the last: second")}));
}

// Addresses past those tracked are counted together: no address spread grows the memory or the
// log without bound.
TEST(RpcLogThrottle, AddressesPastTheTrackedOnesAreCountedTogether)
{
    FakeLog log;
    const int tracked = int(TRpcLogThrottle::kMaxAddresses);
    for (int i = 0; i < tracked + 300; ++i)
        log.throttle.write(U("10.%1.%2.1").arg(i / 256).arg(i % 256), U("line"));
    EXPECT_EQ(log.lines.size(), tracked + 1) << "one line for each tracked address and one for the others";
    log.lines.clear();
    log.throttle.flush();
    EXPECT_EQ(log.lines,
              QStringList{U("... and 299 more from other addresses in the minute after it; the last: line")});
}

int FloodConnections()
{
    const int wanted = qEnvironmentVariableIntValue("VH_LOG_FLOOD_CONNECTIONS");
    return wanted > 0 ? wanted : 300;
}

QByteArray Framed(const QByteArray &json)
{
    const quint32 big = qToBigEndian(quint32(json.size()));
    return QByteArray(reinterpret_cast<const char *>(&big), 4) + json;
}

// Reads one framed answer (or nothing when the connection closes first).
void ReadAnswer(QTcpSocket &socket)
{
    QByteArray buffer;
    while (socket.waitForReadyRead(5000)) {
        buffer.append(socket.readAll());
        if (buffer.size() >= 4 && buffer.size() >= 4 + qsizetype(qFromBigEndian<quint32>(buffer.constData())))
            return;
    }
}

TEST(RpcLogFlood, ManyConnectionsFromOneAddressAddAFewLines)
{
    TTestServer server(TestSettings(), QStringList{U("GetVersion")});
    const int connections = FloodConnections();
    // Raw frames calling before any login: the TCP port refuses each and closes it.
    const QByteArray call = Framed(rpc::RequestJson(1, U("TTestService.NoSuchMethod"), {}));
    for (int i = 0; i < connections; ++i) {
        QTcpSocket socket;
        socket.connectToHost(U("127.0.0.1"), server.port(Transport::Tcp));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(call);
        socket.waitForBytesWritten(5000);
        ReadAnswer(socket);
        socket.abort();
    }
    // Sessions not yet logged in calling a method that does not exist, on both transports.
    for (const Transport transport : {Transport::Tcp, Transport::Http}) {
        for (int i = 0; i < connections / 10; ++i) {
            const std::unique_ptr<TRpcConnection> session = server.connect(transport);
            EXPECT_THROW(session->invoke<QString>(U("TTestService.NoSuchMethod")), Exception);
            session->close();
        }
    }
    const QStringList during = server.errors();
    EXPECT_LE(during.size(), 3) << during.join(u'\n').toStdString();
    server.server().stop();
    const QStringList all = server.errors();
    EXPECT_LE(all.size(), 4) << all.join(u'\n').toStdString();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.last().startsWith(U("... and "))) << all.last().toStdString();
    qint64 accounted = 0;
    for (const QString &line : all)
        accounted += line.startsWith(U("... and ")) ? line.section(u' ', 2, 2).toLongLong() : 1;
    EXPECT_EQ(accounted, connections + 2 * (connections / 10)) << "every refusal is written or counted";
}

} // namespace
