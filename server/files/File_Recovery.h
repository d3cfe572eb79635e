#pragma once

// What a crash may leave of the file store's writes, put right when the server first opens a
// database (with the archive's check, Doc_Recovery). Only the database's own folder of the storage
// root is looked at, and only its rows are asked. The file store writes so that a crash at any
// moment leaves only these (File_Store.h):
// - in the named folders ("Clock-Data", "Trans" and those the settings add): the temporary file
//   of an upload not finished. No row names these files: removed.
// - in the database's folder, the temporary file of a table-bound upload: given its real name when a
//   row of the database names that name and no file has it (the row was committed), else removed;
// - in the database's folder, the mark of a replaced file (a second name of the file of its real name,
//   TReplacedFile): when no row names the real name any more (the new row was committed) the
//   file goes with its mark, else the mark alone goes.
// Temporary files that an upload of this process is writing are passed over.

#include <QString>
#include <QStringList>

class TDbConnection;
class Tx11AdoConnection;

// What a check did, file paths.
struct TFileStoreSweep
{
    QStringList removedTemporary; // temporary files and marks removed
    QStringList named; // temporary files given their real names
    QStringList removedReplaced; // replaced files no row names, removed with their marks
};

// Settles one temporary file (TPendingFile's name) of the database's folder as said above.
void SettleRootTemporaryFile(TDbConnection &db, const QString &root, const QString &name, TFileStoreSweep &result);

// Removes the temporary files of the named folders, writing each to the daily log.
TFileStoreSweep SweepNamedFolders();

// Settles every temporary file of the database's folder (Settings row 2 as it is: the check
// writes nothing to the database). Never raises: a failure is logged and ends the check.
TFileStoreSweep SweepStorageRoot(Tx11AdoConnection &connection);

// The upgrade of the storage from the layout where the databases kept their files directly in the
// storage root: each entry of the root (a file, a temporary file by its real name, an archive
// folder's directory) whose name a text column of a row of this database holds is moved into the
// database's folder under the same name (a rename, then both folders are written to the disk).
// Entries no row of this database names stay where they are (another database's, or left
// without a row), and so do names the database's folder already has. Run when the server first
// opens the database, before its folder is checked. Never raises: a failure is logged. The new
// paths.
QStringList MoveEarlierLayout(Tx11AdoConnection &connection);
