#pragma once

// What the programs that drive a running VarnholdSvr for the record share (bench_session_limits,
// bench_login_reserve, bench_limits_attack): the system's client's connection to it, the
// administrator's work on it, sessions that speak the frames themselves from a chosen loopback
// address, and the server process's open descriptors.

#include "rpc/RpcConnectionParams.h"
#include "rpc/RpcFrameReader.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TRpcConnection;

// Reads the program's "--name value" pairs, each through the reader of its name; false at a
// name without one.
using TOptionReaders = QHash<QString, std::function<void(const QString &value)>>;
bool ReadNamedOptions(const QStringList &arguments, const TOptionReaders &readers);

// The connection the system's client makes to the server on the port: the client's marker and
// key, the database and its kind ("Access" or "SQLServer"); create: the client's "New" with the
// default master password, which makes the database.
TRpcConnectionParams ServerRunClientParams(int port, const QString &database, const QString &kind, bool create);

// Connects with the parameters and chooses the database as the client does (both SetDbName
// calls); with a user name, logs it in. Raises the server's refusal (a transport login refused,
// or Login_User's ErrorMessage).
std::unique_ptr<TRpcConnection> ServerRunLogIn(const TRpcConnectionParams &params, const QString &database,
                                               const QString &user, const QString &password);

// Called after each step of a save with the step's name ("sql", "open", "apply"), so that a bench
// times the steps; may be empty.
using TServerRunSteps = std::function<void(const char *step)>;

// One row through a provider of the admin class, applied; raises the refusal.
void ServerRunApplyRow(TRpcConnection &connection, const QString &provider, const QString &select,
                       const std::vector<std::pair<const char *, QVariant>> &values, const TServerRunSteps &steps = {});

// A user without rights, in the administrators' group with no flags and no screen rights, made
// by the administrator's connection.
void ServerRunMakeUserWithoutRights(TRpcConnection &admin, const QString &name, const QString &password);

// A cash deposit, as the voucher dialog saves it.
void ServerRunSaveDeposit(TRpcConnection &connection, const TServerRunSteps &steps = {});

// A session from a chosen loopback address: a plain socket that speaks the frames itself (the
// client's connection cannot choose its source address). One thread uses it.
class TServerRunBareSession
{
public:
    // Empty when the session is open and has chosen its database (an empty name: none, the
    // transport's login only); otherwise the refusal.
    QString open(const TRpcConnectionParams &params, const QString &database, const QString &from);
    // Sends the head of a message of `length` bytes and all of them but the last `held`, as fast
    // as the server takes them; the bytes the server took (less when it closed the connection).
    qint64 sendUnfinished(qint64 length, qint64 held);
    // Waits until the server has closed the connection, at most the time; true when it has.
    bool waitClosed(int milliseconds);
    // Empty when answered with a result (its first value to *result); otherwise the error's text.
    QString call(const QString &method, const QJsonArray &params, QJsonValue *result = nullptr);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    TRpcFrameReader m_reader{rpc::DefaultMaxMessageSize};
    int m_id = 0;
};

// The descriptors the process has open.
int ProcessDescriptors(qint64 pid);

// A figure in kB of the process's /proc/PID/status, by its line's key ("VmRSS:", "VmHWM:",
// "RssAnon:"); -1 when it cannot be read.
qint64 ProcessStatusKb(qint64 pid, const QByteArray &key);

// This program's soft open-file limit raised to its hard limit: the client side of hundreds of
// sessions needs more than the usual 1,024.
void RaiseOwnOpenFileLimit();
