/*
 * Finds the PostgreSQL servers on this machine and asks a chosen server for its databases.
 * ListLocalInstances gathers ports from the cluster configurations and from the socket names into
 * one ordered set, then turns them into "localhost:<port>" entries. The two login functions are
 * independent of that list: each opens a connection of its own to the maintenance database and
 * lets it go on return.
 */
#include "server/storage/SQLServerModule.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "db/DbConnection.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/storage/DBConnectionModule.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <set>

namespace {

constexpr int kDefaultPort = 5432;
// A server's socket is "<prefix><port>"; its lock file "<prefix><port>.lock" names no port.
const QString kSocketPrefix = QStringLiteral(".s.PGSQL.");

bool IsPort(int port)
{
    return port > 0 && port <= 65535;
}

// Walks two folder levels, version and then cluster. A configuration that cannot be opened is
// passed over; its cluster can still be found through its socket. A file that sets no port counts
// as 5432, and the 0 of an unusable value is dropped by IsPort.
void AddConfiguredPorts(const QString &configFolder, std::set<int> &ports)
{
    const QDir root(configFolder);
    for (const QString &version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir versionFolder(root.filePath(version));
        for (const QString &cluster : versionFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile config(versionFolder.filePath(cluster + QStringLiteral("/postgresql.conf")));
            if (!config.open(QIODevice::ReadOnly))
                continue;
            const int port = ClusterPortOfConfig(QString::fromUtf8(config.readAll()));
            if (IsPort(port))
                ports.insert(port);
        }
    }
}

void AddSocketPorts(const QString &socketFolder, std::set<int> &ports)
{
    const QDir folder(socketFolder);
    // Sockets are neither regular files nor folders, so QDir lists them only with System, and
    // their leading dot calls for Hidden.
    const QStringList sockets = folder.entryList({kSocketPrefix + u'*'}, QDir::System | QDir::Hidden | QDir::Files);
    for (const QString &socket : sockets) {
        bool ok = false;
        // The whole rest of the name must be a number: "5432" is taken, "5432.lock" fails the
        // conversion.
        const int port = socket.mid(kSocketPrefix.size()).toInt(&ok);
        if (ok && IsPort(port))
            ports.insert(port);
    }
}

} // namespace

TSQLServerConnectionsManager::TSQLServerConnectionsManager(QString configFolder, QStringList socketFolders)
    : m_configFolder(std::move(configFolder)),
      m_socketFolders(std::move(socketFolders))
{}

bool TSQLServerConnectionsManager::ListLocalInstances()
{
    std::set<int> ports;
    AddConfiguredPorts(m_configFolder, ports);
    for (const QString &folder : m_socketFolders)
        AddSocketPorts(folder, ports);
    // Cleared first, so a repeated search replaces the list instead of adding to it.
    LocalServers.clear();
    // The set has already merged duplicates and sorted them: 5433 from a configuration with 5433
    // and 5432 from sockets gives localhost:5432, then localhost:5433.
    for (const int port : ports)
        LocalServers << QStringLiteral("localhost:%1").arg(port);
    return !LocalServers.isEmpty();
}

int ClusterPortOfConfig(const QString &configText)
{
    // The equals sign, the quotes and a trailing comment are optional. A line starting with "#"
    // does not match, so a commented-out port leaves the default.
    static const QRegularExpression line(QStringLiteral(R"(^\s*port\s*=?\s*'?([^'#\s]*)'?\s*(#.*)?$)"),
                                         QRegularExpression::MultilineOption
                                             | QRegularExpression::CaseInsensitiveOption);
    int port = kDefaultPort;
    // The last setting wins, as PostgreSQL reads the file.
    for (auto it = line.globalMatch(configText); it.hasNext();) {
        bool ok = false;
        port = it.next().captured(1).toInt(&ok);
        // A bad value replaces a good one before it: "port = 5433" followed by "port = 70000"
        // gives 0, not 5433.
        if (!ok || !IsPort(port))
            port = 0;
    }
    return port;
}

bool TestServerLogin(const QString &server, const QString &user, const QString &password, bool integrated)
{
    // Default parameters, used only for the name of the maintenance database they carry.
    const TDbParams maintenance;
    return OpenSqlConnection(server, user, password, integrated, maintenance.maintenanceDatabase) != nullptr;
}

QStringList ServerDatabaseNames(const QString &server, const QString &user, const QString &password, bool integrated)
{
    const TDbParams maintenance;
    const std::unique_ptr<Tx11AdoConnection> connection = OpenSqlConnection(server, user, password, integrated,
                                                                            maintenance.maintenanceDatabase);
    // A failed login throws here, so an empty list does not stand for an unreachable server.
    if (!connection)
        throw ELocalError(QStringLiteral("No connection to the server %1").arg(server));
    // pg_database is shared by the whole cluster, so one connection to the maintenance database
    // sees the names of the others.
    QSqlQuery query = connection->connection().exec(
        QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname"));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}
