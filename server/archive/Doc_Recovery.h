#pragma once

// What a crash may leave in the archive's storage, put right when the server first opens a
// database (TServerContainer sets SweepArchiveStorage as the storage's first-open hook).
//
// The archive's changes write files so that a crash at any moment leaves only these (Doc_Archive):
// - a temporary file (TPendingFile's name) of a change whose rows were not committed: removed;
// - a temporary file of a change whose rows were committed but the file not yet given its real
//   name: given it, when the committed rows place the file in that directory and it is not there;
// - the original of a moved file whose copy already stands where the document now is: removed
//   (the copy is complete: it got its real name only once written and flushed).
// Beyond that nothing is ever removed: files in the folders' directories that no Doc_Ver row
// names, and versions whose file is nowhere, are written to the daily log.
//
// Where a version's file lies: in the directory of the document's folder when it is there, else
// in that of the folder of a version of the document with the same stored name (Doc_Moves'
// StoredFileNow). The storage root itself also holds the table-bound files of the file store,
// which Doc_Ver does not name: a temporary file there that no version's change left is the file
// store's (File_Recovery.h settles it), and its other files are not reported. A database without
// archive tables has its storage root checked by the file store's rule alone.
//
// It lists each directory once and reads the folders and the versions with one query each, so
// that a large archive is checked quickly.

#include <QString>
#include <QStringList>

class Tx11AdoConnection;

// What a sweep found and did, file paths (versions as "Doc_id/Doc_ver/Doc_map").
struct TArchiveSweep
{
    QStringList removedTemporary; // temporary files of uncommitted changes, removed
    QStringList named; // temporary files given their real names
    QStringList removedOriginals; // originals of moved files, removed
    QStringList unnamed; // files no version names (logged)
    QStringList missing; // versions whose file is nowhere (logged)
    QString skipped; // why nothing was checked (no archive tables, no storage root)
};

// Checks the storage of the connection's database as said above, writing what it did and found
// to the daily log (each line starting "Archive check <database>:"). Never raises: a failure is
// logged and ends the check.
TArchiveSweep SweepArchiveStorage(Tx11AdoConnection &connection);
