#pragma once

// The automatic backup the server makes of its default database each time it starts, and the
// backup archives' names and retention.
//
// Every backup is one zip archive in the backup folder, "<database>_<yyyymmdd>.zip" (the date
// zero-padded, so that no two days share a name), holding one entry under a bare file name: a
// database file gives a consistent copy of itself ("<database>.db", written by the engine while
// sessions go on writing), a server database its pg_dump archive ("<database>.dump", see
// BackUp_RestoreSQLServer.h). An archive is written under a temporary name and gets its own name
// only when it is complete, so a failed backup leaves no archive behind and never removes one.
//
// Retention looks only at this database's archives, ordered by the date their names carry;
// names of the older form "<database>_<y><m><d>.Zip" (month and day without leading zeros) are
// recognised too.

#include "core/Common_Types_Setup.h"
#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Tx11AdoConnection;

// The archive of the database for that day: <folder><database>_<yyyymmdd>.zip.
QString BackupArchiveName(const QString &backupFolder, const QString &databaseName, const QDate &date);

// The date an archive's file name (without its folder) carries when it is an archive of that
// database, in either form; nothing for any other file. An older name that reads as two dates
// (2022111: 11 January or 1 November) counts as the later one, so it is kept the longer.
std::optional<QDate> BackupArchiveDate(const QString &fileName, const QString &databaseName);

// The database's archives among the file names, oldest first (by date, then by name).
QStringList DatabaseArchives(const QStringList &fileNames, const QString &databaseName);

// The names retention removes so that at most `keep` of the database's archives remain: the
// oldest. A keep below 1 keeps all.
QStringList ArchivesToRemove(const QStringList &fileNames, const QString &databaseName, int keep);

// Removes those archives from the folder; a file that cannot be removed is written to the daily
// log and the others still go.
void PruneBackupArchives(const QString &backupFolder, const QString &databaseName, int keep);

// Writes the file into a new archive as its one entry under entryName: into a temporary file
// beside the archive, which takes the archive's name when it is complete. Throws Exception
// (nothing left behind) when the archive exists already or cannot be written.
void ArchiveBackupFile(const QString &file, const QString &entryName, const QString &archive);

// What one backup run did.
struct TBackupOutcome
{
    enum Kind { Made, AlreadyMade, Skipped, Failed };
    Kind kind = Skipped;
    QString archive; // the archive made or found
    QString message; // why nothing was made, or the failure, in the reading order's language
};

// The backup of a database file for the day: nothing when the day's archive exists; otherwise a
// consistent copy of the database (taken while other sessions write) archived, and then the
// database's oldest archives removed down to `keep`.
TBackupOutcome BackupJetDatabase(const TDbParams &database, int keep, const QString &backupFolder, const QDate &today);

// The backup folder the setup gives (row 4, the program folder's "BackUp/" when blank), with a
// trailing separator; a "\" the older programs wrote becomes "/".
QString BackupFolderOf(const TAppSetupDataRec &setup);

// The start-up backup of the default database: the backup folder is made when missing (no
// backup, and a line in the daily log, when it cannot be); a database file gets the day's
// archive; a server database the run of DoMonthlySqlBackup, asking its question only when the
// settings are interactive (IsStandalone); the new last backup date is written to Settings row
// 6. The DoBackup setting is not consulted: the backup is made at every start. Every outcome goes
// to the daily log; a failure is also shown as an error. Never throws.
void RunAutomaticBackup(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                        Tx11AdoConnection &connection);
