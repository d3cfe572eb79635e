#pragma once

// The server's file store: files its clients upload into the storage root and into a few
// folders of the program folder, and files handed back to them.
//
// Places: the storage root (Settings row 2 of the session's database; when that is empty, the
// folder "Files" of the program folder, which is then written to row 2), and the program
// folder's sub-folders "Clock-Data", "Trans" and any the caller names. Every name that comes
// from outside and becomes a path is one plain name component (no separators, not "." or "..",
// hence never absolute), and the path it gives must stay inside its folder once links are
// resolved; no place may be the program folder itself, where the server's settings live.
//
// Writing: a file is written under a temporary name beside its place and renamed over it when
// complete, so that a failure leaves no partial file and a reader never sees one.

#include <QByteArray>
#include <QList>
#include <QString>

class TRpcCallback;
class Tx11AdoConnection;

// One file handed out to the session's client.
struct TFileList
{
    int DocID = 0;      // the document number when an archive method handed it out
    int UserID = 0;     // the user the caller named; -1 once released
    int AutoNo = 0;     // the row number when handed out for a table row
    QString Stream;     // the file handed out; empty once released
};

// The file of that name in the folder: the folder's canonical path + "/" + name. Empty when the
// name is not one plain name component, the folder does not exist or is the program folder, or
// an existing entry of that name leads outside the folder (a link).
QString FileInFolder(const QString &folder, const QString &name);

// A new stored name: 32 upper-case hexadecimal digits of a fresh GUID.
QString NewGuidFileName();
// A name a check-in gives: optionally a plain prefix and "_", then the 32 digits.
bool IsStoredFileName(const QString &name);

// The storage root with the check-ins' fallback (see above), as a canonical folder path. Empty,
// with the reason in *error, when the folder does not exist or is the program folder.
QString StorageRoot(Tx11AdoConnection &connection, QString *error);

// Writes the data to the file in blocks of 16384 bytes through a temporary name, replacing an
// existing file only once the whole data is written. The callback receives, as a JSON number,
// the size of every block after the first and a final 0 (nothing for empty data): 40000 bytes
// give 16384, 7232, 0. Returns the failure's text, empty on success; on failure no file of that
// name is made and an existing one stays as it was.
QString CopyStreamToFile(const QByteArray &source, const QString &fileName, const TRpcCallback *callback);

// The text the archive client must send (letter pairs) to upload without a table:
// [FileStore] UploadText of the server's settings file. No upload is accepted while it is empty.
QString UploadAccessText();
