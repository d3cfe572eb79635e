/*
 * Runs an RPC server inside the test process, with a service whose methods show how calls, values,
 * errors and threads are carried. TTestServer registers the classes, the login rule and the hooks,
 * then starts listening and hands out connections for either transport. The hooks record errors
 * and the last login under m_mutex, which the test's getters also take. WaitForRelease and Release
 * share a process-wide flag with a mutex of its own. FillOwners and FillLarge load tables into the
 * fake provider.
 */
#include "support/RpcTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace rpctest {

void PrintTo(Transport transport, std::ostream *os)
{
    *os << (transport == Transport::Tcp ? "Tcp" : "Http");
}

// GoogleTest puts this text into the test's name, so it must be unique for each value and hold
// only letters and digits.
std::string TransportName(const testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Http";
}

// ---- TTestService ------------------------------------------------------------------------------

std::atomic<int> TTestService::Live{0};

namespace {

std::mutex g_releaseMutex;
std::condition_variable g_releaseSignal;
// Stays true after Release, so later waits return at once until ResetRelease clears it.
bool g_released = false;

} // namespace

TTestService::TTestService()
{
    ++Live;
}

TTestService::~TTestService()
{
    // Empty unless OpenDb ran. The temporary handle on the next line is gone before
    // removeDatabase, which needs a connection nobody holds any more.
    if (!m_dbName.isEmpty()) {
        QSqlDatabase::database(m_dbName, false).close();
        QSqlDatabase::removeDatabase(m_dbName);
    }
    --Live;
}

bool TTestService::Login_User(const QString &, const QString &password)
{
    // The user name is ignored. Only a correct password marks the session as logged in; a wrong
    // one leaves it as it was.
    const bool ok = password == QLatin1String("secret");
    if (ok)
        TRpcSession::current()->setLoggedIn();
    return ok;
}

bool TTestService::AllTypes(const QString &text, int number, qint16 small, qint64 large, bool flag, double real,
                            const Money &amount, const QByteArray &stream, const QVariant &variant, QString &textOut,
                            int &numberOut, qint16 &smallOut, qint64 &largeOut, bool &flagOut, double &realOut,
                            Money &amountVar, QByteArray &streamOut, QVariant &variantOut)
{
    textOut = text;
    numberOut = number;
    smallOut = small;
    largeOut = large;
    flagOut = flag;
    realOut = real;
    // The one parameter that is both read and written: 2.50 coming in with an amount of 1.25 goes
    // back as 3.75, which shows that the caller's value arrived.
    amountVar += amount;
    streamOut = stream;
    variantOut = variant;
    return true;
}

TDataPacket TTestService::Packets(const TDelta &delta, TDelta &deltaOut) const
{
    TDataPacket packet;
    packet.Fields = delta.Fields;
    for (const TDeltaRow &row : delta.Rows) {
        // Each row answers with its RowId in the first column and nulls after it: RowId 7 with
        // three fields gives 7, null, null. A delta with rows therefore needs at least one field.
        QVariantList values(delta.Fields.Count());
        values[0] = int(row.RowId);
        packet.Rows.append(values);
    }
    deltaOut = delta;
    return packet;
}

void TTestService::Fail(const QString &message) const
{
    throw Exception(message);
}

void TTestService::FailStandard() const
{
    // A plain standard exception, so that a test can compare its handling with that of the
    // Exception thrown by Fail.
    throw std::runtime_error("standard failure");
}

qint64 TTestService::ThreadId() const
{
    // The address of the thread object, good only for comparing calls while those threads live.
    return qint64(reinterpret_cast<quintptr>(QThread::currentThread()));
}

QString TTestService::SessionProtocol() const
{
    return TRpcSession::current()->info().Protocol;
}

bool TTestService::OpenDb(const QString &fileName)
{
    // The session's id keeps the connections of different sessions apart. The name is stored
    // before opening, so the destructor also removes a connection that failed to open.
    m_dbName = QStringLiteral("rpc-test-") + TRpcSession::current()->id();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_dbName);
    db.setDatabaseName(fileName);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    return query.exec(QStringLiteral("create table t (x integer)"))
        && query.exec(QStringLiteral("insert into t values (1), (2), (3)"));
}

// Gives 3 after a successful OpenDb, and -1 when the connection is not open or the query fails.
int TTestService::CountRows() const
{
    // Another thread would get an invalid handle here ("does not belong to the calling thread").
    QSqlDatabase db = QSqlDatabase::database(m_dbName, false);
    QSqlQuery query(db);
    if (!db.isOpen() || !query.exec(QStringLiteral("select count(*) from t")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int TTestService::Upload(const QByteArray &data, const TRpcCallback &progress) const
{
    constexpr int kBlock = 16384;
    // Starts at the second block, so the first is not reported. For 40000 bytes the notices are
    // 16384, 7232 and then the closing 0; up to 16384 bytes bring only the 0, and empty data
    // brings none.
    for (qsizetype offset = kBlock; offset < data.size(); offset += kBlock)
        progress.notify(int(std::min<qsizetype>(kBlock, data.size() - offset)));
    if (!data.isEmpty())
        progress.notify(0);
    return int(data.size());
}

QString TTestService::Digest(const QByteArray &data) const
{
    // A short text to compare, so that large data need not travel back.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString TTestService::MappedFrom(const QByteArray &data) const
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    // The address of the bytes themselves, not of the QByteArray that points to them.
    const auto address = quintptr(data.constData());
    // Each line: "start-end perms offset dev inode path".
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // The padding before the path is collapsed first, so the path starts at field 5. Memory
        // without a path has only five fields and is skipped, which leads to an empty answer.
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (fields.size() < 6 || range.size() != 2)
            continue;
        // The end address is exclusive.
        if (address >= range[0].toULongLong(nullptr, 16) && address < range[1].toULongLong(nullptr, 16))
            return QString::fromLocal8Bit(fields.mid(5).join(' '));
    }
    return QString();
}

int TTestService::Pause(int milliseconds) const
{
    // Blocks the thread that runs the call, which stays busy for the whole time.
    QThread::msleep(milliseconds);
    return milliseconds;
}

std::atomic<int> TTestService::Waiting{0};

bool TTestService::WaitForRelease() const
{
    std::unique_lock lock(g_releaseMutex);
    // Raised before the wait, so a test can watch Waiting to learn that its calls have got this
    // far.
    ++Waiting;
    // The mutex is given up while waiting, so several calls can wait together. The condition
    // covers an earlier Release and false wake-ups; after ten seconds without a release the result
    // is false.
    const bool released = g_releaseSignal.wait_for(lock, std::chrono::seconds(10), [] { return g_released; });
    --Waiting;
    return released;
}

void TTestService::Release()
{
    std::lock_guard lock(g_releaseMutex);
    g_released = true;
    g_releaseSignal.notify_all();
}

void TTestService::ResetRelease()
{
    std::lock_guard lock(g_releaseMutex);
    g_released = false;
}

// ---- TTestServer -------------------------------------------------------------------------------

TRpcServerSettings TestSettings()
{
    TRpcServerSettings settings;
    settings.listenAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system pick a free one, so test programs can run side by side; port() tells
    // which it was.
    settings.tcpPort = 0;
    settings.httpPort = 0;
    settings.httpKeepAliveMs = 1000;
    return settings;
}

TRpcServerSettings WithOneHttpThreadAndNoWaits(TRpcServerSettings settings)
{
    // With one thread and waits of ten minutes (600000 ms), a request served while other
    // connections stay open owes it neither to a spare thread nor to a timeout.
    settings.httpThreads = 1;
    settings.httpReadTimeoutMs = 600000;
    settings.httpRequestTimeoutMs = 600000;
    settings.httpKeepAliveMs = 600000;
    return settings;
}

TTestServer::TTestServer(const TRpcServerSettings &settings, const std::optional<QStringList> &allowedBeforeLogin)
    : m_server(settings)
{
    TRpcDispatcher &dispatcher = m_server.dispatcher();
    dispatcher.registerClass<TTestService>(QStringLiteral("TTestService"))
        .registerMethod(QStringLiteral("GetVersion"), &TTestService::GetVersion)
        .registerMethod(QStringLiteral("Login_User"), &TTestService::Login_User)
        .registerMethod(QStringLiteral("Echo"), &TTestService::Echo)
        .registerMethod(QStringLiteral("AllTypes"), &TTestService::AllTypes)
        .registerMethod(QStringLiteral("Packets"), &TTestService::Packets)
        .registerMethod(QStringLiteral("Procedure"), &TTestService::Procedure)
        .registerMethod(QStringLiteral("Fail"), &TTestService::Fail)
        .registerMethod(QStringLiteral("FailStandard"), &TTestService::FailStandard)
        .registerMethod(QStringLiteral("SetValue"), &TTestService::SetValue)
        .registerMethod(QStringLiteral("Value"), &TTestService::Value)
        .registerMethod(QStringLiteral("ThreadId"), &TTestService::ThreadId)
        .registerMethod(QStringLiteral("SessionProtocol"), &TTestService::SessionProtocol)
        .registerMethod(QStringLiteral("OpenDb"), &TTestService::OpenDb)
        .registerMethod(QStringLiteral("CountRows"), &TTestService::CountRows)
        .registerMethod(QStringLiteral("Upload"), &TTestService::Upload)
        .registerMethod(QStringLiteral("Digest"), &TTestService::Digest)
        .registerMethod(QStringLiteral("MappedFrom"), &TTestService::MappedFrom)
        .registerMethod(QStringLiteral("FileStream"), &TTestService::FileStream)
        .registerMethod(QStringLiteral("WaitForRelease"), &TTestService::WaitForRelease)
        .registerMethod(QStringLiteral("Pause"), &TTestService::Pause)
        .registerMethod(QStringLiteral("EchoPacket"), &TTestService::EchoPacket);
    // Every TTestData gets the same provider, so rows that a test puts into Fake are seen by all
    // sessions.
    IDataProvider *provider = &Fake;
    dispatcher.registerClass<TTestData>(QStringLiteral("TTestData"),
                                        [provider] { return std::make_unique<TTestData>(provider); });
    // No list leaves the login rule unset, while an empty list sets it with no method allowed
    // beforehand.
    if (allowedBeforeLogin)
        dispatcher.requireLogin(*allowedBeforeLogin);
    dispatcher.setErrorHook([this](const QString &message) {
        std::lock_guard lock(m_mutex);
        m_errors.append(message);
    });
    m_server.setAuthenticator([this](const TRpcAuthRequest &request) {
        {
            // Recorded before the decision, so lastLogin also shows refused attempts.
            std::lock_guard lock(m_mutex);
            m_lastLogin = request;
        }
        // Three names give the three ways to refuse: an exception with a text, one with an empty
        // text, and a plain false. Any other name is accepted, whatever the password.
        if (request.User == QLatin1String("refuse-throw"))
            throw Exception(QStringLiteral("Server:Incorrect User Name or Password "));
        if (request.User == QLatin1String("refuse-empty"))
            throw Exception(QString());
        return request.User != QLatin1String("refuse-false");
    });
    // Comes last, so that no call can arrive before the methods and hooks are in place.
    m_server.start();
}

TTestServer::~TTestServer()
{
    // The hooks hold this object's pointer, so the server stops while the members they write to
    // still exist.
    m_server.stop();
}

quint16 TTestServer::port(Transport transport) const
{
    return transport == Transport::Tcp ? m_server.tcpPort() : m_server.httpPort();
}

TRpcConnectionParams TTestServer::params(Transport transport, const QString &user, const QString &password) const
{
    TRpcConnectionParams params;
    params.protocol = transport == Transport::Tcp ? QStringLiteral("tcp/ip") : QStringLiteral("http");
    params.host = QStringLiteral("127.0.0.1");
    params.port = port(transport);
    params.user = user;
    params.password = password;
    params.callTimeoutMs = 10000 * kTimeStretch;
    return params;
}

std::unique_ptr<TRpcConnection> TTestServer::connect(Transport transport, const QString &user,
                                                     const QString &password) const
{
    auto connection = std::make_unique<TRpcConnection>(params(transport, user, password));
    connection->open();
    return connection;
}

QStringList TTestServer::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

TRpcAuthRequest TTestServer::lastLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_lastLogin;
}

void FillOwners(FakeProvider &fake)
{
    TFieldDefs fields;
    TFieldDef &id = fields.Add(QStringLiteral("Owner_id"), ftAutoInc);
    id.ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Name"), ftString, 40);
    fields.Add(QStringLiteral("Balance"), ftCurrency);
    // The two rows cover Arabic and Latin text, and a balance that is set and one that is null.
    fake.SetTable(QStringLiteral("Owners"), fields,
                  {{1, QStringLiteral("علي"), QVariant::fromValue(Money::fromRaw(1005000))},
                   {2, QStringLiteral("Badr"), QVariant()}});
}

QList<QVariantList> FillLarge(FakeProvider &fake)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Id"), ftInteger);
    fields.Add(QStringLiteral("Text"), ftMemo);
    QList<QVariantList> rows;
    // Row 7 has a text of 9 characters repeated 12 times, so 108. The rows are also returned, for
    // comparison with what a client reads.
    for (int i = 0; i < 40000; ++i)
        rows.append({i, QStringLiteral("صف %1 row ").arg(i).repeated(12)});
    fake.SetTable(QStringLiteral("Large"), fields, rows);
    return rows;
}

} // namespace rpctest
