#pragma once

// The routines of the file engine's databases: the administrator's stored password of a database
// file, making an empty database file for its owner only, taking a file away from the sessions on
// it, and compacting a database file.

#include "core/Server_Limits.h"
#include "db/DbEngine.h"

#include <QString>
#include <QStringList>

class Tx11AdoConnection;

// Makes the empty database file of the parameters (and its folder), readable and writable by its
// owner only; throws Exception when it exists or cannot be made.
void CreateOwnerOnlyDatabaseFile(const TDbParams &params);

// Leaves the database file usable by one connection only, which the engine allows only when no
// other connection has it open: the test that the sessions really let go (throws Exception when
// they have not). Returns the file's size in whole kilobytes afterwards.
qint64 TakeDatabaseFileAlone(const TDbParams &database, const QString &file);

// The stored password hash of the administrator user of the database file (the older layout's
// sec_Users row -1 first, then the secUsers row of that user name); a password the file still
// keeps letter-pair encoded is returned hashed. Empty when there is none or the file cannot be
// read. The file engine has no database password: the password plays no part.
QString ReadJetAdminPassword(const QString &fileName, const QString &password, const QString &adminUserName);

// The file engine has no database password: nothing changes, a line in the daily log says so,
// and the result is true (the file opens whatever password is given).
bool ChangeJetPassword(const QString &fileName, const QString &oldPassword, const QString &newPassword);

struct TCompactResult
{
    bool ok = false;
    qint64 sizeBeforeKb = 0; // whole kilobytes of 1,024 bytes, rounded down
    qint64 sizeAfterKb = 0;
    // The sizes before and after ("... (<n> KB) ... (<n> KB).") or the reason of the failure,
    // in the reading order's language.
    QString message;
};

// Compacts a database file: the sessions on it are asked to release it (and must, within
// timeoutMs), a compact copy is written beside it and checked, and the copy takes the file's
// place with the file's permissions.
TCompactResult CompactDatabaseFile(const TDbParams &database,
                                   int timeoutMs = ServerLimitDefaultMs(TServerLimit::ReleaseTimeout));

// Compacts the server's default database after the confirm hook agreed to "Attempt to compact
// and repair the database. Please make sure no users connected right now."; the result's
// message is also written to the daily log. Not ok when the default database is not a database
// file (with a message) or the answer was No (without one).
TCompactResult CompactJetDatabase();

// Writes whatever the database file's "-wal" holds into the file itself (a checkpoint that
// empties the log), so that the file alone holds every committed row; the last connection to
// close removes the "-wal" file. True when none is left (a missing file counts); false when
// another connection still has the file open. Throws Exception when the file cannot be opened.
bool WriteDatabaseFileWhole(const TDbParams &database);

// The clean stop's last step: every database file "<name>.db" of the folders that has a "-wal"
// file beside it is written whole (WriteDatabaseFileWhole); one that cannot be, and one that
// keeps its "-wal" (another program has it open), is written to the daily log.
void WriteDatabaseFilesWhole(const QStringList &folders);

// Asks every session that registered a connection to release it (see ConnectionRegistry.h).
void CloseAllAdoConnections();
