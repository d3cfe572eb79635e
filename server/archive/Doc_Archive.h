#pragma once

// What every method of the document archive shares. The archive's calls are functions of the
// units of this folder, run on the session's data methods (TArchiveSession) and published by them (folders, documents
// and versions, moves and deletion, table-bound files); they serve an archive client outside this system and work on
// the session's own database connection, where the archive's tables live (Server_Schema).
//
// Who may call: a session that has logged in (Login_User) only. Any other call is refused with
// ArchiveRefusalText() as the session error text and the method's failure value.
//
// Files: the storage root is read from the session's own database on every call (Settings row 2,
// with the file store's "Files" fallback: File_Store's StorageRoot), never from a copy another
// session may have changed. A folder keeps its files in the directory named by its Map (a braced
// upper-case GUID) under the root; a folder with a blank Map keeps them in the root itself. A
// version's file is its folder's directory and the version's Doc_map (32 upper-case hexadecimal
// digits, NewGuidFileName). Map and Doc_map come from the database and are checked to be one
// plain name before they become a path.
//
// Statements: every value is bound; a table name from the client or from stored configuration
// is checked to be an identifier and quoted through the engine's dialect. New keys (largest + 1,
// Tx11AdoConnection::GetNextID) are taken inside the method's transaction, so that two sessions
// adding at once get different keys.
//
// Changes: the rows of one method change in one transaction (TArchiveChange). A file the change
// writes (a new document, a new version, the copy a move makes in the new folder) is written
// first under a temporary name in its directory, checked and flushed to the disk, and gets its
// real name only after the rows are committed; it is removed again when they are not. Files the
// committed rows no longer name (the original of a moved file) are removed after that. So a
// failure never leaves a row naming a missing file, nor a new file no row names, and a crash at
// any moment leaves only what the sweep at the next start (Doc_Recovery) puts right: a temporary
// file, which it removes or, when the committed rows name it there, gives its real name, and the
// original of a moved file, which it removes once the file stands where its document is.
//
// Failures: each method reports a failure one of three ways (TArchiveReport) and returns its
// failure value (False, 0, an empty text or no stream).
//
// Encoded texts: a text that arrives URL-encoded and then letter-pair encoded is decoded with
// DecodeFreeText (core/Pellix11.h), a name that arrives in letter pairs only with
// LetterPairDecode.

#include "rpc/RpcStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class TDbConnection;
class TRpcCallback;
class TSessionFiles;
class Tx11AdoConnection;
class Tx11ProviderList;
struct TFileList;

// What an archive call needs of the session it runs in; the session's data methods are one.
class TArchiveSession
{
public:
    virtual ~TArchiveSession() = default;

    // Starts a published method: clears the session error text and follows the session's
    // database.
    virtual void BeginCall() = 0;
    // Replaces the session error text.
    virtual void SetErrorMessage(const QString &text) = 0;
    // The files handed out to the client, by FIndex (FreeFileList releases one).
    virtual QList<TFileList> &FileList() = 0;
    // BeginCall for a method of the file store: the session's file store steps.
    virtual TSessionFiles &BeginFileCall() = 0;
    // The session's connection, opened again on the session's database when needed.
    virtual Tx11AdoConnection &Connection() = 0;
    // The session's named providers.
    virtual Tx11ProviderList &Providers() = 0;
    // The number of rows of the table (a quoted name) that meet the criteria, counted as the
    // session's lookups count; 0 on failure, with the message as the session error text.
    virtual int DCount_1(const QString &table, const QString &criteria) = 0;
    // The Boolean true value written into statements: 1 once a database is open, 0 before.
    virtual int TrueValue() const = 0;
};

// The text a refused call leaves as the session error text, by the session's reading order.
QString ArchiveRefusalText();
// True on a session's thread once the session has logged in.
bool ArchiveSessionLoggedIn();

// How a method reports a failure.
enum class TArchiveReport {
    SessionError, // the message becomes the session error text
    DailyLog, // the message goes to the daily log after the method's label; the session
              // error text stays as it is
    Raise, // the failure reaches the client as an error with the message
};

// Starts an archive method: clears the session error text and follows the session's database
// (TArchiveSession::BeginCall), then raises Exception with ArchiveRefusalText() unless the session
// has logged in.
void BeginArchiveCall(TArchiveSession &admin);

// Runs an archive method: BeginArchiveCall, then the work. True when the work finished. When
// either raises, false: the refusal always becomes the session error text; any other failure is
// reported as `report` says (the log line is label + message) or, for Raise, thrown on.
bool RunArchiveCall(TArchiveSession &admin, TArchiveReport report, const QString &label,
                    const std::function<void()> &work);

// RunArchiveCall for a method with a result: the work's result, or failureValue after a failure.
template <class T, class Work>
T ArchiveCall(TArchiveSession &admin, TArchiveReport report, const QString &label, T failureValue, Work work)
{
    T result = failureValue;
    RunArchiveCall(admin, report, label, [&] { result = work(); });
    return result;
}

// ---- Keys ------------------------------------------------------------------------------------

// The next key of the field among the rows the condition picks (largest + 1, the first 1:
// Tx11AdoConnection::GetNextID, values bound to the condition's "?"). Call it inside the
// method's TArchiveChange and write the row before it commits: the key is then the call's alone.
// Raises Exception with the connection's message when the key cannot be read.
int NextArchiveKey(TArchiveSession &admin, const QString &table, const QString &field,
                   const QString &condition = QString(), const QVariantList &values = {});

// ---- Files -----------------------------------------------------------------------------------

// The call's storage root, read now from the session's database: a canonical folder path
// without a trailing "/". Raises Exception with the reason when it is not a usable folder.
QString ArchiveStorageRoot(TArchiveSession &admin);

// A new folder's Map: a fresh GUID in braces, upper case ("{0F8A...}", 38 characters).
QString NewFolderMap();

// The directory of a folder with that Map under the root: the root itself for a blank Map.
// Raises Exception when the Map is not one plain name inside the root.
QString FolderDirectory(const QString &root, const QString &map);

// The Map of the folder. Raises Exception ("The folder (@) does not exist.") when Folders has no
// row of that id.
QString FolderMap(TDbConnection &db, int folderId);

// The file of a version stored as docMap in the folder's directory. Raises Exception when the
// name is not one plain name inside the directory.
QString VersionFilePath(const QString &folderDirectory, const QString &docMap);

// The file handed to the client: a stream served from the open file (an empty file gives an empty,
// not a null, stream),
// recorded in the session's file list with the document and the user; FIndex is its place there,
// which FreeFileList releases. Raises Exception with the reason when the file cannot be read
// (FIndex is then left alone).
TRpcStream HandOutArchiveFile(TArchiveSession &admin, const QString &path, int docId, int userId, int &FIndex);

// ---- Changes ---------------------------------------------------------------------------------

// One method's change of rows and files. The rows change in one write transaction on the
// connection, begun by the constructor, or, for a change that writes or copies files, by begin()
// once that file work is done: no other session's write waits for the disk while this change
// holds the write lock. Steps on files are registered with the change:
//  - undo steps (a file the change wrote before its rows is removed again, a file it moved is
//    moved back) run, last first, when the change ends without commit() (a failure);
//  - after-commit steps (removing files the committed rows no longer name) run once the rows
//    are committed; a failure there goes to the daily log and is not raised, since the rows are
//    right already.
// Use it on the session's thread, inside the method's call.
class TArchiveChange
{
public:
    enum TStart { RowsNow, FilesFirst };
    // Begins the transaction (FilesFirst: only begin() does); raises Exception when the engine
    // refuses.
    explicit TArchiveChange(TDbConnection &db, TStart start = RowsNow);
    // Begins the transaction of a FilesFirst change, after its writeFile and moveFile; nothing
    // when it is open already. Raises Exception when the engine refuses.
    void begin();
    // Without commit(): rolls the rows back, then runs the undo steps. Never raises.
    ~TArchiveChange();
    TArchiveChange(const TArchiveChange &) = delete;
    TArchiveChange &operator=(const TArchiveChange &) = delete;

    void onUndo(std::function<void()> step);
    void afterCommit(std::function<void()> step);
    // The file is removed once the change has committed.
    void removeAfterCommit(const QString &path);

    // Writes the upload (progress to the callback) under a temporary name beside the path; the
    // file gets its real name once the change has committed and is removed unless it commits.
    // Raises Exception with the reason when the write fails; nothing of the file is left then.
    void writeFile(const QString &path, const QByteArray &data, const TRpcCallback &callback);
    // Copies the file at from under a temporary name beside to; once the change has committed
    // the copy gets its real name (replacing a file of that name) and the file at from is
    // removed. Without a commit the copy is removed and from stays. Nothing for from == to.
    // Raises Exception with the reason when the copy cannot be made.
    void moveFile(const QString &from, const QString &to);

    // Commits the rows (raises Exception, and undoes, when the engine refuses; begins first when
    // begin() was not called), then runs the after-commit steps.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// ---- Providers -------------------------------------------------------------------------------

// The names of the session's providers the archive client opens on the archive's tables.
namespace ArchiveProviders {
inline const QString DocStore = QStringLiteral("Doc_Store");
inline const QString DocVer = QStringLiteral("Doc_Ver");
inline const QString DocSearch = QStringLiteral("Doc_Search");
inline const QString DocClasses = QStringLiteral("Doc_Classes");
inline const QString ClassFields = QStringLiteral("Class_Fields");
inline const QString CustomFields = QStringLiteral("Custom_Fields");
inline const QString ValueLists = QStringLiteral("Value_Lists");
} // namespace ArchiveProviders

// Runs again the statement of every open provider of the session with one of the names (letter
// case ignored), so that the client's datasets show a change already made. A name no provider
// has, and a closed provider, are left alone; a failure only goes to the daily log.
void RequeryArchiveProviders(TArchiveSession &admin, const QStringList &names);
