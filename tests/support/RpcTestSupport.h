#pragma once

// A server for the wire tests: published test classes, a fake provider, a recording
// authentication hook and error hook, and connections to it over either transport.

#include "core/Thread_Handover.h"
#include "rpc/RpcClock.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"
#include "rpc/RpcSession.h"
#include "rpc/RpcStream.h"
#include "support/FakeProvider.h"
#include "support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

namespace rpctest {

enum class Transport { Tcp, Http };
void PrintTo(Transport transport, std::ostream *os);
std::string TransportName(const testing::TestParamInfo<Transport> &info);

using vhtest::WaitUntil;

// Built with ThreadSanitizer the code runs many times slower, and with AddressSanitizer a few
// times: the tests' limits that are about time (how long a call may take, how long a session may
// idle) stretch by this much there.
#if defined(VH_THREAD_SANITIZER)
inline constexpr int kTimeStretch = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kTimeStretch = 4;
#else
inline constexpr int kTimeStretch = 1;
#endif

// The sessions' idle clock held still from the making of the object until moved on; the steady
// clock again when it goes. Made before the server it serves, so that it outlives its sessions.
class HeldIdleClock
{
public:
    HeldIdleClock()
    {
        s_now = 1000000;
        TRpcSession::setIdleClock([] { return s_now.load(); });
    }
    ~HeldIdleClock() { TRpcSession::setIdleClock(nullptr); }
    HeldIdleClock(const HeldIdleClock &) = delete;
    HeldIdleClock &operator=(const HeldIdleClock &) = delete;

    void moveOn(qint64 milliseconds) { s_now += milliseconds; }

private:
    static inline std::atomic<qint64> s_now{0};
};

// The server's clock of the messages' and HTTP connections' deadlines (RpcClock.h) held at the
// time of the making of the object until moved; the steady clock again when it goes. Made before
// the server it serves. A deadline is then met only where the case moves the clock, however
// slowly the machine runs it; the server's checks still run on its ticks and reads, so a case
// waits for what a check does (a close, an answer) after it moves the clock.
class HeldDeadlineClock
{
public:
    HeldDeadlineClock()
    {
        s_now = TRpcClock::now().time_since_epoch().count();
        TRpcClock::hold([] { return TRpcClock::time_point(TRpcClock::duration(s_now.load())); });
    }
    ~HeldDeadlineClock() { TRpcClock::hold(nullptr); }
    HeldDeadlineClock(const HeldDeadlineClock &) = delete;
    HeldDeadlineClock &operator=(const HeldDeadlineClock &) = delete;

    TRpcClock::time_point now() const { return TRpcClock::time_point(TRpcClock::duration(s_now.load())); }
    void moveOn(qint64 milliseconds) { s_now += TRpcClock::duration(std::chrono::milliseconds(milliseconds)).count(); }
    // To `milliseconds` after `from`, a time the clock has shown.
    void moveTo(TRpcClock::time_point from, qint64 milliseconds)
    {
        s_now = (from + std::chrono::milliseconds(milliseconds)).time_since_epoch().count();
    }

private:
    static inline std::atomic<TRpcClock::rep> s_now{0};
};

// A published class with a method for each thing the wire must carry.
class TTestService
{
public:
    TTestService();
    ~TTestService();
    static std::atomic<int> Live;

    QString GetVersion() const { return QStringLiteral("1.0.13"); }
    // Marks the session logged in when the password is "secret".
    bool Login_User(const QString &user, const QString &password);
    QString Echo(const QString &text) const { return text; }
    // Copies every input to its out parameter; the var amount gets the input amount added.
    bool AllTypes(const QString &text, int number, qint16 small, qint64 large, bool flag, double real,
                  const Money &amount, const QByteArray &stream, const QVariant &variant, QString &textOut,
                  int &numberOut, qint16 &smallOut, qint64 &largeOut, bool &flagOut, double &realOut, Money &amountVar,
                  QByteArray &streamOut, QVariant &variantOut);
    // A packet of the delta's fields with one row per delta row (the row ids), and the delta back.
    TDataPacket Packets(const TDelta &delta, TDelta &deltaOut) const;
    TDataPacket EchoPacket(const TDataPacket &packet) const { return packet; }
    void Procedure(int &counter) const { ++counter; }
    void Fail(const QString &message) const;
    void FailStandard() const;
    void SetValue(int value) { m_value = value; }
    int Value() const { return m_value; }
    qint64 ThreadId() const;
    QString SessionProtocol() const;
    // Opens a SQLite database on the session's thread; CountRows uses it in a later call.
    bool OpenDb(const QString &fileName);
    int CountRows() const;
    // Sends the size of each block of 16384 bytes after the first, then 0, as the file
    // uploads do; returns the size.
    int Upload(const QByteArray &data, const TRpcCallback &progress) const;
    // The stream's SHA-256 in hex, and the file it is mapped from (as /proc/self/maps names it;
    // empty when it lies in the server's own memory).
    QString Digest(const QByteArray &data) const;
    QString MappedFrom(const QByteArray &data) const;
    // The file as the stream of the answer, served from the file opened now.
    TRpcStream FileStream(const QString &path) const { return TRpcStream::fromFile(path); }
    // A slow call: sleeps for the time and returns it.
    int Pause(int milliseconds) const;
    // Blocks until Release() (at most 10 s). Waiting counts the calls blocked in it.
    bool WaitForRelease() const;
    static std::atomic<int> Waiting;
    static void Release();
    static void ResetRelease();

private:
    int m_value = 0;
    QString m_dbName;
};

// A published class that serves client data sets from the shared fake provider.
class TTestData : public IRpcProviderHost
{
public:
    explicit TTestData(IDataProvider *provider) : m_provider(provider) {}
    IDataProvider *dataProvider() override { return m_provider; }

private:
    IDataProvider *m_provider;
};

TRpcServerSettings TestSettings();
// The settings with one HTTP thread and HTTP waits far past any test: a client that stalls holds
// whatever it can for the whole test.
TRpcServerSettings WithOneHttpThreadAndNoWaits(TRpcServerSettings settings);

class TTestServer
{
public:
    // Users "refuse-throw", "refuse-false" and "refuse-empty" are refused; any other is accepted.
    explicit TTestServer(const TRpcServerSettings &settings = TestSettings(),
                         const std::optional<QStringList> &allowedBeforeLogin = std::nullopt);
    ~TTestServer();

    TRpcServer &server() { return m_server; }
    TRpcConnectionParams params(Transport transport, const QString &user = QStringLiteral("good"),
                                const QString &password = QStringLiteral("pw")) const;
    std::unique_ptr<TRpcConnection> connect(Transport transport, const QString &user = QStringLiteral("good"),
                                            const QString &password = QStringLiteral("pw")) const;
    quint16 port(Transport transport) const;

    QStringList errors() const;
    TRpcAuthRequest lastLogin() const;

    FakeProvider Fake;

private:
    mutable std::mutex m_mutex;
    QStringList m_errors;
    TRpcAuthRequest m_lastLogin;
    TRpcServer m_server;
};

// The Owners table of the fake provider: Owner_id (auto-increment key), Name, Balance.
void FillOwners(FakeProvider &fake);
// The Large table of the fake provider, whose packet (some 9 MB) is more than a socket takes at
// once: Id and Text, in Arabic and English. Its rows.
QList<QVariantList> FillLarge(FakeProvider &fake);

} // namespace rpctest
