/*
 * Gives benchmark programs two ways to talk to a running server over loopback: the normal client
 * connection, and a bare socket that builds and reads the message frames itself. The normal path
 * goes from connection parameters to a logged-in connection, which then saves rows through a
 * provider and a client data set. The normal path reports a refusal as an exception, while the
 * bare session returns its error text, with an empty string for success. The remaining helpers
 * read a process's figures from /proc and raise this process's own descriptor limit.
 */
#include "bench/ServerRunClient.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr int kAdminGroupId = 1;
// Applies to each single wait on the bare socket, not to a whole call: an answer arriving in
// several parts restarts it with each part.
constexpr int kBareWaitMs = 120000;

} // namespace

// Readers run as their pairs are met, so values may already have been stored when false comes
// back.
bool ReadNamedOptions(const QStringList &arguments, const TOptionReaders &readers)
{
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const auto reader = readers.constFind(arguments.at(i));
        if (reader == readers.constEnd())
            return false;
        (*reader)(arguments.at(i + 1));
    }
    // The program's name plus whole pairs makes an odd count. With 5 arguments the pairs at 1 and
    // 3 are read and the result is true; with 4, the last name has no value and the result is
    // false.
    return arguments.size() % 2 == 1;
}

TRpcConnectionParams ServerRunClientParams(int port, const QString &database, const QString &kind, bool create)
{
    TAuthUserFields user;
    user.Marker = DefaultClientMarker();
    user.SiteName = QStringLiteral("Head office");
    user.DbName = database;
    user.Mode = create ? QStringLiteral("New") : QStringLiteral("Exist");
    user.DbKind = kind;
    // Only the creating session carries a master password; otherwise the flag stays at its
    // default.
    if (create) {
        user.MasterPassword = QStringLiteral("735");
        user.HasMasterPassword = true;
    }
    TAuthPasswordFields password;
    password.Key = DefaultClientKey();
    TRpcConnectionParams params;
    params.protocol = QStringLiteral("tcp/ip");
    params.host = QStringLiteral("127.0.0.1");
    params.port = port;
    params.user = AuthUserFields(user);
    params.password = AuthPasswordFields(password);
    params.connectTimeoutMs = 60000;
    params.callTimeoutMs = 120000;
    return params;
}

std::unique_ptr<TRpcConnection> ServerRunLogIn(const TRpcConnectionParams &params, const QString &database,
                                               const QString &user, const QString &password)
{
    auto connection = std::make_unique<TRpcConnection>(params);
    connection->open();
    connection->invoke(QStringLiteral("TUserSecurity.SetDbName"), EncodeFreeText(database));
    connection->invoke(QStringLiteral("TMethodAdmin.setDbName"), EncodeFreeText(database));
    if (!connection->invoke<bool>(QStringLiteral("TUserSecurity.Login_User"), EncodeFreeText(user),
                                  EncodeFreeText(password))) {
        // Asked on the same connection, before the exception unwinds and destroys it.
        const QString reason = connection->invoke<QString>(QStringLiteral("TUserSecurity.ErrorMessage"));
        throw Exception(reason.isEmpty() ? QStringLiteral("Login_User answered False") : reason);
    }
    return connection;
}

void ServerRunApplyRow(TRpcConnection &connection, const QString &provider, const QString &select,
                       const std::vector<std::pair<const char *, QVariant>> &values, const TServerRunSteps &steps)
{
    const auto done = [&steps](const char *step) {
        if (steps)
            steps(step);
    };
    // The provider needs its statement before the data set opens through it below.
    connection.invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(provider), EncodeFreeText(select),
                            QString());
    done("sql");
    // Declared before the data set, which holds a pointer to it, so that it is destroyed after the
    // data set.
    TRemoteProvider remote(connection, QStringLiteral("TMethodAdmin"));
    TClientDataSet data;
    data.SetProvider(&remote);
    data.SetProviderName(provider);
    data.Open();
    done("open");
    data.Append();
    for (const auto &[field, value] : values)
        data.FieldByName(QLatin1String(field))->SetValue(value);
    data.Post();
    // Prefers the row error the data set recorded; without one, the server is asked for its last
    // message. The "apply" step is reported only after success.
    if (data.ApplyUpdates(0) != 0) {
        const QString error = data.LastApplyErrors().isEmpty() ? connection.invoke<QString>("TMethodAdmin.ErrorMessage")
                                                               : data.LastApplyErrors().first().Message;
        throw Exception(QStringLiteral("the apply was refused: ") + error);
    }
    done("apply");
}

// The new id goes into both the select and the row, so the statement the provider works with names
// the very row being added.
void ServerRunMakeUserWithoutRights(TRpcConnection &admin, const QString &name, const QString &password)
{
    const int id = admin.invoke<int>("TMethodAdmin.Get_Next_ID", LetterPairEncode(QStringLiteral("secUsers")),
                                     LetterPairEncode(QStringLiteral("User_ID")), LetterPairEncode(QString()));
    ServerRunApplyRow(admin, QStringLiteral("ServerRun_secUsers"),
                      QStringLiteral("select * from secUsers where User_ID=%1").arg(id),
                      {{"User_id", id},
                       {"Parent_id", kAdminGroupId},
                       {"User_name", name},
                       {"User_pass", LetterPairEncode(password)},
                       {"Features", 0}});
}

void ServerRunSaveDeposit(TRpcConnection &connection, const TServerRunSteps &steps)
{
    // The condition matches no row, so opening fetches no existing vouchers however large the
    // table is.
    ServerRunApplyRow(connection, QStringLiteral("GeneralTable"), QStringLiteral("Select * From Vouchers Where 1 = 0"),
                      {{"Voucher_id", 0},
                       {"Voucher_type", 3},
                       {"Voucher_date", 20260110},
                       {"Voucher_time", 900},
                       {"Pay_method", 0},
                       {"Credits", 100}},
                      steps);
}

QString TServerRunBareSession::open(const TRpcConnectionParams &params, const QString &database, const QString &from)
{
    // Binding comes before connecting because it fixes the source address; port 0 lets the system
    // pick a free port. The host in the parameters is not used: the target is always loopback.
    m_socket.bind(QHostAddress(from), 0);
    m_socket.connectToHost(QHostAddress::LocalHost, quint16(params.port));
    if (!m_socket.waitForConnected(kBareWaitMs))
        return QStringLiteral("cannot connect: ") + m_socket.errorString();
    QString error = call(rpc::LoginMethod, {params.user, params.password});
    // The first error stops the remaining calls and is the one returned.
    for (const char *method : {"TUserSecurity.SetDbName", "TMethodAdmin.setDbName"}) {
        if (error.isEmpty() && !database.isEmpty())
            error = call(QString::fromLatin1(method), {EncodeFreeText(database)});
    }
    return error;
}

qint64 TServerRunBareSession::sendUnfinished(qint64 length, qint64 held)
{
    // The frame's head is four bytes, the body length in big-endian order; it is not counted in
    // the result.
    QByteArray head(4, '\0');
    qToBigEndian<quint32>(quint32(length), head.data());
    m_socket.write(head);
    const QByteArray chunk(1024 * 1024, ' ');
    qint64 sent = 0;
    while (sent < length - held && isOpen()) {
        // With length 2,621,440 and held 1, the pieces are 1,048,576, 1,048,576 and 524,287 bytes,
        // leaving one byte unsent.
        const qint64 piece = std::min<qint64>(chunk.size(), length - held - sent);
        m_socket.write(chunk.constData(), piece);
        // Draining the socket's buffer before the next piece keeps memory at about one chunk and
        // lets the count follow what has left this process. A piece cut short by a timeout or a
        // close is not counted.
        while (m_socket.bytesToWrite() > 0 && isOpen()) {
            if (!m_socket.waitForBytesWritten(kBareWaitMs))
                return sent;
        }
        if (!isOpen())
            break;
        sent += piece;
    }
    return sent;
}

bool TServerRunBareSession::waitClosed(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (isOpen() && !deadline.hasExpired()) {
        // Slices last 1 to 200 ms, so the deadline is rechecked often. Waiting for input is also
        // what lets the socket notice the close; anything that arrives is thrown away.
        m_socket.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200))));
        m_socket.readAll();
    }
    return !isOpen();
}

QString TServerRunBareSession::call(const QString &method, const QJsonArray &params, QJsonValue *result)
{
    m_socket.write(rpc::Frame(rpc::RequestJson(++m_id, method, params)));
    if (!m_socket.waitForBytesWritten(kBareWaitMs))
        return QStringLiteral("cannot send: ") + m_socket.errorString();
    QByteArray message;
    for (;;) {
        // Reads before waiting, since the buffer may already hold a complete frame and no further
        // data would then come to end the wait.
        const TRpcFrameReader::Status status = m_reader.read(m_socket, message);
        if (status == TRpcFrameReader::Ready)
            break;
        if (status == TRpcFrameReader::TooLarge)
            return QStringLiteral("answer too large");
        if (!m_socket.waitForReadyRead(kBareWaitMs))
            return QStringLiteral("no answer: ") + m_socket.errorString();
    }
    const QJsonObject answer = QJsonDocument::fromJson(message).object();
    if (answer.contains(QLatin1String("result"))) {
        // The result is an array with the returned value first. An answer that is not a JSON
        // object has neither result nor error and ends as "refused".
        if (result)
            *result = answer.value(QLatin1String("result")).toArray().at(0);
        return QString();
    }
    const QString text = answer.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    return text.isEmpty() ? QStringLiteral("refused") : text;
}

int ProcessDescriptors(qint64 pid)
{
    // The entries are links, many to sockets or pipes, which Qt lists only with the System filter.
    // A process that has gone gives 0.
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

qint64 ProcessStatusKb(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void RaiseOwnOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        // A process may raise its soft limit up to the hard one without privileges. A failure is
        // silent and leaves the old limit.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
