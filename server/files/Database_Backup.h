#pragma once

// A database's backup holds its rows and its stored files together, and a restore brings both
// back.
//
// Taking the files (TakeStoredFiles, the backup's files step of Form_Backup.h): every entry of the
// database's folder in the storage root is linked (a hard link; a copy where the backup lies on
// another file system) into the backup's work folder, once before the rows' copy is taken and once
// after. A stored file is never written again under its name: a replaced file gets a new name, and
// one goes only after the rows that stop naming it are committed. So every file a row of the copy
// names is among those taken: it had its name before the copy (first pass) or got it after the
// row's commit and before any later commit could remove it (second pass); a file taken that no row
// of the copy names is left out at the restore.
//
// Restoring (RestoreDatabase), with the server that uses the database stopped or its sessions on
// it ended:
//  - rows: a database file is put in place of the live one, which is kept beside it as
//    "<name>.db.before-restore-<yyyyMMddhhmmss>" (first written whole into its own file, so that
//    nothing is left in a "-wal" file); a server database is restored beside the live one and
//    swapped in (RestoreSqlDatabase);
//  - files: the archive's files that a row of the restored database names (a temporary file of
//    a committed row counted by its real name) make the database's new folder; the folder it had
//    is kept beside it as "<folder>.before-restore-<yyyyMMddhhmmss>". An archive without stored
//    files (one made before they were kept) leaves the folder as it is.
// Each step goes to the daily log after "Restore of <database>:". The rows are restored first:
// should the files then fail (a full disk), the restored rows stay with the folder as it was,
// and the failure says so.

#include "db/DbEngine.h"
#include "server/base/Common_Types_Server.h"

#include <QString>

// Links (or copies) every entry of the database's folder in its storage root into the folder,
// keeping what the folder has already. Throws Exception when the database's folder cannot be
// found or an entry cannot be taken.
void TakeStoredFiles(const TDbParams &database, const QString &folder);

// Sets TakeStoredFiles as the backups' files step.
void UseStoredFilesInBackups();

// Restores the database of the settings from the backup archive (see above). False, with the
// reason in *error and the daily log, when the archive is not a backup of the engine, is damaged,
// the database is in use, or a step fails; the database is then as it was.
bool RestoreDatabase(const TMMConnectionSettings &settings, const QString &archive, QString *error = nullptr);
