#pragma once

// The server's file store: files its clients upload into the storage root and into a few
// folders of the program folder, and files handed back to them.
//
// Places: the storage root (Settings row 2 of the session's database; when that is empty, the
// folder "Files" of the program folder, which is then written to row 2 as "Files", relative to the
// program folder, read through ProgramFolderPath so that a moved program folder or a second server
// on the same database finds its own), which must lie inside
// the storage parent of the server's settings file and may be shared by several databases; in it
// each database keeps its files in a folder of its own (DatabaseFolderName), and every rule about
// a stored file looks only at that folder and at that database's rows; and the named folders: the program folder's
// sub-folders "Clock-Data", "Trans" and those the settings file adds. Every name that comes
// from outside and becomes a path is one plain name component (no separators, not "." or "..",
// hence never absolute), and the path it gives must stay inside its folder once links are
// resolved; no place may be the program folder itself, where the server's settings live.
//
// Writing: a file is written under a temporary name beside its place (TPendingFile) and given
// its real name only when complete, so that a failure leaves no partial file and a reader never
// sees one. A file that a row will name gets its real name only once that row is committed: a
// crash before leaves a temporary file that the next start removes, never a file without a row.

#include "core/Server_Texts.h"
#include "rpc/RpcStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class TReplacedFile;
class TRpcCallback;
struct TDbParams;
class Tx11AdoConnection;
class Tx11ProviderList;

// One file handed out to the session's client.
struct TFileList
{
    int DocID = 0; // the document number when an archive method handed it out
    int UserID = 0; // the user the caller named; -1 once released
    int AutoNo = 0; // the row number when handed out for a table row
    QString Stream; // the file handed out; empty once released
};

// The file of that name in the folder: the folder's canonical path + "/" + name. Empty when the
// name is not one plain name component, the folder does not exist or is the program folder, or
// an existing entry of that name leads outside the folder (a link).
QString FileInFolder(const QString &folder, const QString &name);

// A new stored name: 32 upper-case hexadecimal digits of a fresh GUID.
QString NewGuidFileName();
// A name a check-in gives: optionally a plain prefix and "_", then the 32 digits.
bool IsStoredFileName(const QString &name);

// The folders of the program folder that the named-folder methods reach: "Clock-Data", "Trans"
// and those [FileStore] Folders of the server's settings file names ("|"-separated plain names).
// Never the databases, backups, temporary files, reports or stored files ("DBs", "ServerDBs",
// "BackUp", "Temp", "Reports", "Files", "Logs", in any letter case), even when listed.
QStringList NamedFolders();
// The named folder as a canonical path, made when missing. Empty, with the reason (in the
// session's language, naming the folder) in *error, when it is not one of NamedFolders() or
// cannot be used.
QString NamedFolder(const QString &name, QString *error);

// The folder the storage root must lie in: [Port] StorageParent of the server's settings file (a
// relative path is in the program folder), by default the program folder's "Files".
QString StorageParent();
// Empty when the folder may be the storage root: an existing folder that is the storage parent or
// lies below it, and is not the program folder, a folder that holds it, or one of the program
// folder's own folders (databases, backups, Temp, Reports, logs); otherwise the reason, in the
// session's language.
QString StorageRootError(const QString &folder);

// The folder of the database's files in a storage root: the database's name in lower case (a
// character other than a letter, a digit, "-" or "_" as "_"), "-" and its identity
// (Database_Identity.h), so that two databases never share one and a database finds its folder
// whatever path, host or port reaches it.
QString DatabaseFolderName(const QString &databaseName, const QString &identity);
// The name the earlier versions gave that folder: the identity's place taken by the digits of how
// the server reached the database (EarlierDatabaseDigits).
QString EarlierDatabaseFolderName(const TDbParams &database);
// The connection's database's folder in the root (a canonical folder path), its identity written
// first when it has none. When the folder is missing it is made from what there is, in this order:
// - a folder of the root with the same identity under another database name: this database is a
//   copy of that one (a backup restored or a database attached under another name). It takes an
//   identity of its own (DerivedDatabaseIdentity) and a copy of the entries of that folder that its
//   own rows name (NamesHeldByRows; an archive folder's directory whole), each file complete under
//   its name before the next; the identity is written last, so that a copy broken off is begun
//   again and ends the same;
// - the folder of the earlier name: it takes the new name (one rename, the root written to the disk).
// The first time in the process that a folder is asked for, the entries of a folder of the earlier
// name that is still there are moved into it one by one (names the folder has already stay). Empty,
// with the reason in *error, when the folder cannot be made, is not a folder of the root (a link),
// or the identity cannot be read or written.
QString DatabaseStorageFolder(const QString &root, Tx11AdoConnection &connection, QString *error);

// The connection's database folder (DatabaseStorageFolder) in the storage root with the
// check-ins' fallback (see above), as a canonical folder path: where the database's stored files
// live. Empty, with the reason in *error, when the root does not exist or StorageRootError
// refuses it, or the database's folder cannot be used.
QString StorageRoot(Tx11AdoConnection &connection, QString *error);
// Writes the failure's detail (which names the server's files or carries the system's words) to
// the daily log, and raises the catalogue's text for the client, without them.
[[noreturn]] void RaiseFileFailure(TSvrText told, const QString &detail);
// StorageRoot for a client's call: a failure's reason, which names the server's folders, goes to
// the daily log under the label, and the client is told only that the folder cannot be used now
// (an Exception).
QString ClientStorageRoot(Tx11AdoConnection &connection, const QString &label);

// The storage root Settings row 2 names (ProgramFolderPath; the program folder's "Files" when
// empty), as a canonical
// path, without writing the row; empty, with the reason in *error, when StorageRootError refuses it.
QString ConfiguredSharedRoot(Tx11AdoConnection &connection, QString *error);
// The database's own folder in it (DatabaseStorageFolder: made when missing, from a copied
// database's files or the folder of the earlier name): where its stored files live. Empty, with
// the reason in *error, when either cannot be used.
QString ConfiguredStorageRoot(Tx11AdoConnection &connection, QString *error);

// Writes the folder's entries to the disk (fsync of the folder), so that a name just given to a
// file by a rename or a link survives a power loss. The failure's text, empty on success.
QString SyncDirectory(const QString &folder);

// A file written under a temporary name in the folder of its real one: "<real name>.<6 letters
// or digits>.vhpart", readable and writable by the server's account only (mode 600). The bytes are
// flushed to the disk before publish() gives the file its real name, so a file that has its real
// name is always complete. While the object lives the temporary file is in flight: a clean-up of
// leftover temporary files in this process passes it over (IsPendingFileInFlight). Unless published
// or kept, the temporary file is removed when the object goes. Use one object on one thread. The
// failures' texts name the files and carry the system's words: they are for the daily log
// (RaiseFileFailure), never for a client.
class TPendingFile
{
public:
    explicit TPendingFile(const QString &path);
    ~TPendingFile();
    TPendingFile(const TPendingFile &) = delete;
    TPendingFile &operator=(const TPendingFile &) = delete;

    const QString &path() const { return m_path; }
    const QString &pendingPath() const { return m_pending; }

    // Writes the data in blocks of 16384 bytes, on the disk before the answer; the callback
    // receives, as a JSON number, the size of every block after the first and a final 0 (nothing
    // for empty data). An upload's spooled file takes the temporary name instead of a copy where
    // it can (rpc::LinkSpooledFile). The failure's text, empty on success (nothing of the
    // temporary file is left then).
    QString write(const QByteArray &data, const TRpcCallback *callback);
    // Writes a copy of the file at source. The failure's text, empty on success.
    QString copyFrom(const QString &source);
    // Gives the written file its real name, replacing a file of that name, and writes its folder
    // to the disk (a failure of that only goes to the daily log). The failure's text, empty on
    // success.
    QString publish();
    // Leaves the temporary file where it is when the object goes (a row already names its real
    // name: the next start gives it that name).
    void keep() { m_kept = true; }

private:
    QString m_path;
    QString m_pending;
    bool m_done = false;
    bool m_kept = false;
};

// A second name, in TPendingFile's form, of a stored file that rows about to be committed stop
// naming (a hard link, made at construction and written to the disk with its folder). It marks the file for the next
// start: should the process end before the file is removed, the start removes the file with its mark once no row names
// it (File_Recovery.h). Unless removeReplaced() ran, the mark alone goes with the object. A file system without hard
// links leaves no mark.
class TReplacedFile
{
public:
    explicit TReplacedFile(const QString &path);

    const QString &path() const { return m_mark.path(); }
    // Removes the file, then its mark.
    void removeReplaced();

private:
    TPendingFile m_mark;
};

// True for the name of a temporary file of TPendingFile; *realName then holds the real name.
bool IsPendingFileName(const QString &fileName, QString *realName = nullptr);
// True while a TPendingFile of this process writes or holds the temporary file at that path.
bool IsPendingFileInFlight(const QString &pendingPath);
// True when a temporary file of the real path is in its folder: the file of that name is being
// written, or it is being given up (the mark of a replaced file, TReplacedFile).
bool HasPendingFile(const QString &path);

// Named points of the archive's and the file store's writes (between a file written, its rows
// committed and its real name given) at which a test of crashes may end the process, as a crash
// or kill -9 would, and points where a test orders another session's work ("delete-record-picked":
// DeleteRecord has picked the rows on the client's connection and not yet deleted them). They do
// nothing unless a test program has set a hook; the server never sets one.
using TCrashPointHook = void (*)(const char *point);
void SetCrashPointHookForTests(TCrashPointHook hook);
void CrashPointForTests(const char *point);

// Writes the data to the file in blocks of 16384 bytes through a temporary name, replacing an
// existing file only once the whole data is written. The callback receives, as a JSON number,
// the size of every block after the first and a final 0 (nothing for empty data): 40000 bytes
// give 16384, 7232, 0. Returns the failure's text, empty on success; on failure no file of that
// name is made and an existing one stays as it was.
QString CopyStreamToFile(const QByteArray &source, const QString &fileName, const TRpcCallback *callback);

// The text the archive client must send (letter pairs) to upload without a table:
// [FileStore] UploadText of the server's settings file. No upload is accepted while it is empty.
QString UploadAccessText();

// "The required document (@) not found in database!." with the row's description in place of "@".
QString DocumentNotFoundText(const QString &shown);
// The same with a document's number.
inline QString DocumentNotFoundText(int docId)
{
    return DocumentNotFoundText(QString::number(docId));
}

// The file store's steps on one session: its connection, its providers, its list of handed-out
// files and its error text. The session's file methods (the file store's and the archive's
// table-bound ones) are made of these. A failure is kept as the session error text and written
// to the daily log after the method's label ("DocCheckIn:"). Tables and fields named by the
// client must be plain identifiers and are quoted for the session's engine; criteria are the
// client's SQL and run as the client's statements do (without the server-only tables).
class TSessionFiles
{
public:
    // connection: the session's connection, opened again when it was closed for being idle.
    TSessionFiles(std::function<Tx11AdoConnection &()> connection, Tx11ProviderList &providers, QString &errorText);

    QList<TFileList> fileList; // the files handed out to the client, by FIndex

    // Keeps the message as the session error text; fail also writes it to the daily log.
    void setError(const QString &message);
    void fail(const QString &label, const QString &message);
    // Writes the detail (which may name the server's files and folders, or carry the system's
    // words) to the daily log, and keeps only the catalogue's text as the session error text.
    void failLogged(const QString &label, TSvrText told, const QString &detail);
    // Refreshes the provider after a change that is done: a failure is only logged.
    void requery(const QString &label, const QString &provider);
    // StorageRoot; empty after a failure.
    QString storageRoot(const QString &label);
    // NamedFolder; empty after a failure.
    QString namedFolder(const QString &label, const QString &name);
    // Writes the upload to the path (empty: a refused name): the path, or "" after a failure.
    QString upload(const QString &label, const QString &path, const QByteArray &data, const TRpcCallback &callback);
    // Writes the upload into the storage root under the stored name: the path, or "".
    QString store(const QString &label, const QString &name, const QByteArray &data, const TRpcCallback &callback);
    // Opens the file (empty path: a refused name) as the stream to answer, served from the open
    // file (RpcStream.h), and records it in the file list under the user and the row number; its
    // place in index. A missing file is logged ("File not found") and gives no stream (null)
    // without a message.
    TRpcStream handOut(const QString &label, const QString &path, const QString &checkPath, int userId, int &index,
                       int autoNo = 0);
    // handOut of the file CheckPath of the storage root.
    TRpcStream handOutStored(const QString &label, const QString &checkPath, int userId, int &index, int autoNo = 0);

    // Stores the upload under a new stored name (prefix + "_" in front when not blank; the
    // prefix must be a plain name), then sets the field of the rows the criteria picks to it and
    // refreshes the provider: the stored name. An empty table is "Incorrect Table Name". Rows
    // that cannot take the name, or no row picked ("The required document (<criteria>) not found
    // in database!.", with shown in place of <criteria> when given), leave no file behind; "" then.
    QString checkIn(const QString &table, const QString &field, const QString &criteria, const QString &prefix,
                    const QByteArray &data, const TRpcCallback &callback, const QString &provider,
                    const QString &shown = QString());
    // Hands out the file CheckPath of the database's folder when "Select * From <table> where
    // <criteria>" (values bound in order) has a row and a picked row names that file in a file
    // column (the field when given, else the table's: Stored_Names.h); otherwise "The required
    // document (@) not found in database!." with shown in place of "@" for no row, and a refusal
    // for a file no picked row names. Nothing for an empty CheckPath.
    TRpcStream copyOutForRow(const QString &table, const QString &field, const QString &criteria,
                             const QVariantList &values, const QString &shown, const QString &checkPath, int userId,
                             int &index, int autoNo = 0);
    // Deletes the rows the criteria picks in one transaction, marking first the stored files of
    // the database's folder that their file columns name (values of the stored-name form only);
    // after the commit each of those files goes unless a row of the database still names it
    // (Stored_Names.h). Then refreshes the provider. The number of rows deleted; -1, with the
    // message, when they could not be read or deleted (no file is removed then).
    int deleteRows(const QString &table, const QString &criteria, const QVariantList &values, const QString &provider);

private:
    void removeUnnamed(const QString &label, std::vector<std::unique_ptr<TReplacedFile>> &marks);
    // The name quoted for the session's engine; empty, with the message, when it is not a plain
    // identifier.
    QString quotedName(const QString &label, const QString &name, bool field);

    std::function<Tx11AdoConnection &()> m_connection;
    Tx11ProviderList &m_providers;
    QString &m_errorText;
};

// Stores an upload without a table under a new stored name of the storage root when accessName
// (letter pairs) is the upload text (UploadAccessText): the stored name. Else "" with
// "Incorrect Login" as the session error text; a failed write also gives "".
QString StoreAccessUpload(TSessionFiles &files, const QString &accessName, const QByteArray &data,
                          const TRpcCallback &callback);
