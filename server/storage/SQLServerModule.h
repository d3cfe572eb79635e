#pragma once

// The database servers the connection wizards offer. The local list holds this machine's
// PostgreSQL clusters, found without running anything: the port of each cluster configuration
// under /etc/postgresql/<version>/<cluster>/postgresql.conf (the files pg_lsclusters reads), and
// the port of each server socket ".s.PGSQL.<port>" in the socket folders. A host the user types
// is checked by logging in to it. PostgreSQL has no protocol that finds servers on the local
// network, so there is no network list.

#include <QString>
#include <QStringList>

class TSQLServerConnectionsManager
{
public:
    // The folders the clusters are looked for in: Debian's cluster configurations and the
    // folders PostgreSQL puts its sockets in.
    explicit TSQLServerConnectionsManager(QString configFolder = QStringLiteral("/etc/postgresql"),
                                          QStringList socketFolders = {QStringLiteral("/var/run/postgresql"),
                                                                       QStringLiteral("/tmp")});

    // Refills LocalServers: "localhost:<port>" once per port found, in port order. A folder that
    // is missing or cannot be read adds nothing. False when nothing was found.
    bool ListLocalInstances();

    QStringList LocalServers;

private:
    QString m_configFolder;
    QStringList m_socketFolders;
};

// The port a postgresql.conf text sets ("port = 5433", comments and quotes allowed); 5432 when
// it sets none, 0 when the value is not a port.
int ClusterPortOfConfig(const QString &configText);

// True when the login opens the server's maintenance database: the server as host or
// host:port, and either the server account's own login (integrated) or the user and password.
bool TestServerLogin(const QString &server, const QString &user, const QString &password, bool integrated);

// The databases of the server that the login may see, templates left out, in name order;
// throws Exception when the server cannot be reached.
QStringList ServerDatabaseNames(const QString &server, const QString &user, const QString &password, bool integrated);
