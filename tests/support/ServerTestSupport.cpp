/*
 * Gives server tests a controlled surrounding and ways to look at its effects. The scope classes
 * change something beyond themselves in the constructor (program paths, descriptor limit, a
 * database's connection limit, a mount) and undo it in the destructor, so overlapping scopes of
 * one kind must end in reverse order. The free functions run dispatcher calls on a session's
 * thread, or read files, permissions and /proc/self/fd.
 */
#include "support/ServerTestSupport.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcMessage.h"
#include "server/base/Server_Schema.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

namespace vhtest {

ProgramFolderScope::ProgramFolderScope() : m_previous(AppPaths())
{
    // The new paths must be in force before WriteIni, which is given no file name and writes to
    // the current program's settings.
    SetAppPaths(AppPathsFor(m_folder.path() + QStringLiteral("/VarnholdSvr")));
    // The tests keep their storage roots in folders of their own under the system's temporary
    // folder.
    WriteIni(QStringLiteral("Port"), QStringLiteral("StorageParent"), QDir::tempPath());
}

ProgramFolderScope::~ProgramFolderScope()
{
    SetAppPaths(m_previous);
}

QString ProgramFolderScope::dailyLog() const
{
    return ReadTextFile(DailyLogFileName(QDate::currentDate()));
}

TAnswer CallOn(const TRpcDispatcher &dispatcher, TRpcSession &session, const QString &method, const QJsonArray &params)
{
    const QByteArray request = rpc::RequestJson(1, method, params);
    // RunOn waits for the result, so the lambda may capture the locals by reference; an exception
    // from dispatch comes out here.
    const QByteArray answer = RunOn(session, [&] { return dispatcher.dispatch(session, request, {}); });
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    TAnswer result;
    // An answer that is not a JSON object parses to an empty one and leaves both result and error
    // empty.
    if (object.contains(QStringLiteral("error")))
        result.error = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    else
        result.result = object.value(QStringLiteral("result")).toArray();
    return result;
}

void CreateSettingsTable(TDbConnection &connection)
{
    const TDbTable *settings = DatabaseSchema().table(QStringLiteral("Settings"));
    connection.exec(CreateTableSql(connection.dialect(), *settings));
    for (const QString &sql : CreateIndexSql(*settings))
        connection.exec(sql);
}

QFileDevice::Permissions UnixPermissions(const QString &fileName)
{
    // For the running account's own 0600 file Qt also reports ReadUser and WriteUser; the mask
    // drops them, so the value equals kOwnerOnly.
    return QFile::permissions(fileName)
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

int OpenDescriptorCount()
{
    // QDir::System is needed to list sockets and pipes, whose links point to no existing file.
    const QStringList entries =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // With 0, 1 and 2 open the listing itself adds a fourth entry, and 4 - 1 gives 3. A listing
    // that fails gives 0, not -1.
    return entries.isEmpty() ? 0 : int(entries.size()) - 1;
}

QStringList OpenFilesUnder(const QString &prefix)
{
    QStringList open;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(folder.filePath(entry)).symLinkTarget();
        // Every string starts with an empty prefix, so that case is ruled out and returns nothing.
        if (!prefix.isEmpty() && target.startsWith(prefix))
            open.append(target);
    }
    return open;
}

OpenFileLimitScope::OpenFileLimitScope(quint64 softLimit)
{
    rlimit limit{};
    // setrlimit writes both limits, so the current pair is read first to keep the hard one
    // unchanged.
    getrlimit(RLIMIT_NOFILE, &limit);
    m_previous = limit.rlim_cur;
    limit.rlim_cur = softLimit;
    setrlimit(RLIMIT_NOFILE, &limit);
}

OpenFileLimitScope::~OpenFileLimitScope()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = m_previous;
    setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

void SetConnectionLimit(const TDbParams &database, int limit)
{
    TDbConnection owner(database);
    owner.exec(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(database.databaseName).arg(limit));
}

} // namespace

DatabaseConnectionLimitScope::DatabaseConnectionLimitScope(const TDbParams &database, int limit) : m_database(database)
{
    // PostgreSQL checks the limit when a connection is made, so those already open stay.
    SetConnectionLimit(m_database, limit);
}

DatabaseConnectionLimitScope::~DatabaseConnectionLimitScope()
{
    // Once the limit is reached not even the owner gets in: the limit goes from another database.
    TDbParams other = m_database;
    other.databaseName = QStringLiteral("postgres");
    // An exception leaving a destructor would end the test program, so a failure is only logged.
    try {
        TDbConnection owner(other);
        // -1 means no limit; a limit set before the scope does not come back.
        owner.exec(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT -1").arg(m_database.databaseName));
    } catch (const std::exception &error) {
        qWarning("Cannot lift the connection limit: %s", error.what());
    }
}

QString ReadTextFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

TinyDisk::TinyDisk(const QString &size)
{
    // execute() returns 0 only when mount ran and succeeded; a program that cannot start gives a
    // negative value.
    m_mounted = m_folder.isValid()
        && QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), m_folder.path()})
            == 0;
}

TinyDisk::~TinyDisk()
{
    // Unmounting comes before m_folder, destroyed after this body, removes the folder.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_folder.path()});
}

} // namespace vhtest
