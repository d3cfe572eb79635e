#pragma once

// The automatic backup the server makes of its default database each time it starts, and the
// backup archives' names and retention.
//
// Every backup is one zip archive in the backup folder, "<database>_<yyyymmdd>.zip" (the date
// zero-padded, so that no two days share a name), holding the database's rows under a bare file
// name: a database file gives a consistent copy of itself ("<database>.db", written by the engine
// while sessions go on writing), a server database its pg_dump archive ("<database>.dump", see
// BackUp_RestoreSQLServer.h); and, once the file store has set its step (SetBackupFilesStep), the
// database's stored files under "Files/" (Database_Backup.h says how they are kept consistent with
// the rows). An archive is written under a temporary name, readable by the server's account only,
// and gets its own name only when it is complete, so a failed backup leaves no archive behind and
// never removes one.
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

#include <functional>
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

// The entry name of a stored file in an archive: "Files/" and its path in the database's folder.
extern const QString kBackupFilesEntry;

// Writes the file into a new archive as its first entry under entryName, followed by every file
// under filesFolder (when given) as "Files/<its path there>": into a temporary file beside the
// archive (mode 600), which takes the archive's name when it is complete. Throws Exception
// (nothing left behind) when the archive exists already or cannot be written.
void ArchiveBackupFile(const QString &file, const QString &entryName, const QString &archive,
                       const QString &filesFolder = QString());

// What a backup takes of a database besides its rows: the step links (or copies) the database's
// stored files into the folder given; it runs once before the rows' copy is taken and once after,
// and throws Exception when the files cannot be taken (the backup then fails). None set: archives
// hold the rows alone.
using TBackupFilesStep = std::function<void(const TDbParams &database, const QString &folder)>;
void SetBackupFilesStep(TBackupFilesStep step);
TBackupFilesStep BackupFilesStep();

// The rows' copy of a backup taken between the two runs of the files step into work/Files: the
// copy runs with the work folder; the folder of the files taken is returned (empty when no step
// is set).
QString TakeRowsAndFiles(const TDbParams &database, const QString &work, const std::function<void()> &copyRows);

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

// The backup folder the setup gives (row 4, "BackUp/" when blank), read through ProgramFolderPath
// (a relative folder lies in the program folder), with a trailing separator; a backslash the
// older programs wrote becomes "/".
QString BackupFolderOf(const TAppSetupDataRec &setup);

// The start-up backup of the default database: the backup folder is made when missing (no
// backup, and a line in the daily log, when it cannot be); a database file gets the day's
// archive; a server database (whatever its ConnectionType) the run of DoMonthlySqlBackup, asking
// its question only when the settings are interactive (IsStandalone); the new last backup date is
// written to Settings row 6. The DoBackup setting is not consulted: the backup is made at every
// start. Every outcome, made, skipped or failed, goes to the daily log with its archive or reason;
// a failure is also shown as an error. Never throws.
void RunAutomaticBackup(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                        Tx11AdoConnection &connection);

// The backup of the database as the start makes it (the day's archive; nothing when it exists),
// with its outcome written to the daily log; with replaceToday ("backup now") a day's archive
// that exists is replaced by a new one once that is complete (kept when the new one fails). The
// connection, when given, is closed first (a database file is copied alone). Never throws.
TBackupOutcome BackupDatabaseNow(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                                 Tx11AdoConnection *connection = nullptr, bool replaceToday = false);
