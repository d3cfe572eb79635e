#pragma once

// Helpers of the server tests: a temporary program folder (settings file, Database.ini, daily
// logs) and the tables the connection tests work on.

#include "core/Pellix11.h"
#include "db/DbEngine.h"
#include "rpc/RpcSession.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>

#include <future>
#include <memory>
#include <type_traits>

class TDbConnection;
class TRpcDispatcher;

namespace vhtest {

// Makes a new empty folder the program's folder for the life of the object, so that settings
// files and logs of a test never touch anything else; the previous paths come back after. Its
// settings file lets the storage root be any folder under the system's temporary folder
// ([Port] StorageParent).
class ProgramFolderScope
{
public:
    ProgramFolderScope();
    ~ProgramFolderScope();
    ProgramFolderScope(const ProgramFolderScope &) = delete;
    ProgramFolderScope &operator=(const ProgramFolderScope &) = delete;

    // The folder, with a trailing "/".
    QString path() const { return AppPaths().AppPath; }
    // Everything written to today's daily log so far.
    QString dailyLog() const;

private:
    QTemporaryDir m_folder;
    TAppPaths m_previous;
};

// Makes the database's Settings table as the schema describes it.
void CreateSettingsTable(TDbConnection &connection);

// Runs the function as a call of the session (on its thread, with SessionState() available)
// and hands back its result or its exception.
template <class F>
std::invoke_result_t<F> RunOn(TRpcSession &session, F function)
{
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(function));
    std::future<R> result = task->get_future();
    if (!session.post([task] { (*task)(); }))
        throw Exception(QStringLiteral("The session has ended"));
    return result.get();
}

// What a call answers: its result, or the message of its error.
struct TAnswer
{
    QJsonArray result;
    QString error;
};

// Sends the call ("Class.Method" with its arguments) through the dispatcher as a call of the
// session, on its thread, as a client's call arrives, and reads the answer.
TAnswer CallOn(const TRpcDispatcher &dispatcher, TRpcSession &session, const QString &method,
               const QJsonArray &params = {});

// A file's permission bits of owner, group and others (Qt adds the running account's "user"
// flags to the owner's; they are left out).
QFileDevice::Permissions UnixPermissions(const QString &fileName);
// Readable and writable by its owner only (mode 0600).
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The number of descriptors the test process has open (without the one that lists them).
int OpenDescriptorCount();

// Descriptors of the process open on files whose path starts with the prefix.
QStringList OpenFilesUnder(const QString &prefix);

// Sets the process's soft limit of open files for the life of the object; the limit in force
// before comes back after.
class OpenFileLimitScope
{
public:
    explicit OpenFileLimitScope(quint64 softLimit);
    ~OpenFileLimitScope();
    OpenFileLimitScope(const OpenFileLimitScope &) = delete;
    OpenFileLimitScope &operator=(const OpenFileLimitScope &) = delete;

private:
    quint64 m_previous = 0;
};

// Lets the server-engine database take at most `limit` connections of accounts that are not
// superusers (the tests' own account is not), for the life of the object.
class DatabaseConnectionLimitScope
{
public:
    DatabaseConnectionLimitScope(const TDbParams &database, int limit);
    ~DatabaseConnectionLimitScope();
    DatabaseConnectionLimitScope(const DatabaseConnectionLimitScope &) = delete;
    DatabaseConnectionLimitScope &operator=(const DatabaseConnectionLimitScope &) = delete;

private:
    TDbParams m_database;
};

// A tmpfs of the size mounted on a fresh folder for the life of the object (root only): writes
// there fail once it is full.
class TinyDisk
{
public:
    explicit TinyDisk(const QString &size);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// The whole content of a text file; empty when it cannot be read.
QString ReadTextFile(const QString &fileName);

} // namespace vhtest
