#pragma once

// Backups and restore of a server-engine database. A backup is a full pg_dump archive in its
// custom format (-Fc), zipped like every backup (Form_Backup.h): one archive a day,
// "<database>_<yyyymmdd>.zip" holding "<database>.dump". The backup sets of a month are that
// month's archives. A restore makes a new database from an archive and swaps it in for the live
// one only when it was made completely; a failed restore leaves the live database as it was and
// reachable.
//
// pg_dump and pg_restore get every name and path as a process argument of their own (no shell),
// and the password only through their environment. Nothing changes the database server's
// configuration.

#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Tx11AdoConnection;

// The date of the database server.
QDate GetServerDate(Tx11AdoConnection &connection);

// Dumps the database into a new archive (see ArchiveBackupFile). False, with pg_dump's reason in
// *error, when the dump or the archive could not be written; an existing archive stays as it was.
bool BackupSqlDatabase(const TDbParams &database, const QString &archive, QString *error = nullptr);

// The day's backup of a server database, with its last backup date (a date integer, 0 for none):
//  - the day's archive exists: nothing, true;
//  - the last date is later than today (the clock was moved back): not interactive, nothing and
//    true; interactive, the confirm hook is asked "System date has been changed, ..."; No gives
//    false; Yes makes today's backup and, once it is made, removes the database's archives dated
//    after today;
//  - otherwise today's backup is made.
// A backup that is made sets the last date to today and removes the oldest archives down to
// `keep` (below 1 keeps all). False when the backup failed (the reason in *error); no archive is
// removed then.
bool DoMonthlySqlBackup(const TDbParams &database, const QString &backupFolder, bool interactive, int &lastDate,
                        int keep, const QDate &today, QString *error = nullptr);

// Removes a backup file of the server program's machine. True when it is gone.
bool DeleteBackupFile(const QString &fileName);

// One backup set of a month: an archive of the database.
struct TBackupSet
{
    QString fileName; // with its folder
    QDate date; // the date its name carries
    qint64 size = 0; // bytes
    QDateTime written; // when the file was last written
};

// The database's archives in the folder dated in that month, oldest first.
QList<TBackupSet> MonthBackupSets(const QString &backupFolder, const QString &databaseName, int year, int month);

// Restores the server database of the settings from the archive: the dump is taken out of the
// archive, restored into a new database beside the live one and checked; only then are the
// other sessions on the live database ended and the new database takes its name (the old one is
// dropped). False, with the reason in *error, when the archive is damaged, the dump does not
// restore or the swap cannot be made; the live database is then as it was.
bool RestoreSqlDatabase(const TMMConnectionSettings &settings, const QString &archive, QString *error = nullptr);
