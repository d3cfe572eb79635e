#pragma once

// What the programs that drive a running VarnholdSvr for the record share (bench_session_limits,
// bench_login_reserve): the system's client's connection to it, and the server process's open
// descriptors.

#include "rpc/RpcConnectionParams.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Reads the program's "--name value" pairs, each through the reader of its name; false at a
// name without one.
using TOptionReaders = QHash<QString, std::function<void(const QString &value)>>;
bool ReadNamedOptions(const QStringList &arguments, const TOptionReaders &readers);

// The connection the system's client makes to the server on the port: the client's marker and
// key, the database and its kind ("Access" or "SQLServer"); create: the client's "New" with the
// default master password, which makes the database.
TRpcConnectionParams ServerRunClientParams(int port, const QString &database, const QString &kind, bool create);

// The descriptors the process has open.
int ProcessDescriptors(qint64 pid);

// This program's soft open-file limit raised to its hard limit: the client side of hundreds of
// sessions needs more than the usual 1,024.
void RaiseOwnOpenFileLimit();
