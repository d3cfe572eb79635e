/*
 * Carries the shared steps of the archive's methods: admitting the session, reporting failures,
 * turning stored names into paths, and changing rows and files together. RunArchiveCall admits the
 * session before it runs the work and turns exceptions into the chosen kind of report. Within the
 * work, a TArchiveChange collects undo and after-commit steps while files are prepared under
 * temporary names. Its commit makes the rows final first and only then publishes or removes files;
 * destruction without a commit rolls back and undoes. Failures after the commit are logged,
 * because the rows can no longer be taken back.
 */
#include "server/archive/Doc_Archive.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "rpc/RpcSession.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <optional>

namespace {

// Daily-log lines may quote statements: their values are masked.
void LogArchiveLine(const QString &text)
{
    WriteLogLine(MaskSqlPasswords(text));
}

// Removes the file when it is there; raises when it stays.
std::function<void()> RemoveFileStep(const QString &path)
{
    // The path is captured by value because the step runs long after the caller has returned. A
    // file that is already gone counts as removed.
    return [path] {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            RaiseFileFailure(TSvrText::FileNotRemovedSeeLog, QStringLiteral("Cannot remove ") + path);
    };
}

// Gives a file of a committed change its real name (the same file may stand there already: a
// move's copy replaces it). A file that cannot take it keeps its temporary name, which the next
// start gives it (the committed rows name it there).
void PublishCommitted(TPendingFile &pending)
{
    const QString failure = pending.publish();
    if (failure.isEmpty())
        return;
    pending.keep();
    RaiseFileFailure(TSvrText::FileNotStoredSeeLog, failure);
}

} // namespace

bool ArchiveSessionLoggedIn()
{
    // The order matters: the session state is looked at only when this thread has a current
    // session.
    return TRpcSession::current() && SessionState().LoggedIn;
}

QString ArchiveRefusalText()
{
    return SvrText(TSvrText::YouHaveNoPremissionToDo);
}

void BeginArchiveCall(TArchiveSession &admin)
{
    admin.BeginCall();
    if (!ArchiveSessionLoggedIn())
        throw Exception(ArchiveRefusalText());
}

bool RunArchiveCall(TArchiveSession &admin, TArchiveReport report, const QString &label,
                    const std::function<void()> &work)
{
    // Admission has its own try block, so a refusal reaches the session error text even when the
    // report is DailyLog or Raise.
    try {
        BeginArchiveCall(admin);
    } catch (const std::exception &error) {
        admin.SetErrorMessage(ErrorText(error));
        return false;
    }
    try {
        work();
        return true;
    } catch (const std::exception &error) {
        switch (report) {
        case TArchiveReport::SessionError:
            admin.SetErrorMessage(ErrorText(error));
            break;
        case TArchiveReport::DailyLog:
            LogArchiveLine(label + ErrorText(error));
            break;
        case TArchiveReport::Raise:
            // Rethrows the caught exception itself, so its type and message survive.
            throw;
        }
        return false;
    }
}

// ---- Keys ------------------------------------------------------------------------------------

int NextArchiveKey(TArchiveSession &admin, const QString &table, const QString &field, const QString &condition,
                   const QVariantList &values)
{
    Tx11AdoConnection &connection = admin.Connection();
    // Cleared first, so that a message left by an earlier statement is not reported as the reason
    // for this failure.
    connection.LastError.clear();
    const QVariant next = connection.GetNextID(table, field, condition, values);
    bool ok = false;
    const int key = next.toInt(&ok);
    if (!next.isValid() || !ok)
        throw Exception(connection.LastError.isEmpty() ? SvrText(TSvrText::NoNextKeyOf, QString(table + u'.' + field))
                                                       : connection.LastError);
    return key;
}

// ---- Files -----------------------------------------------------------------------------------

QString ArchiveStorageRoot(TArchiveSession &admin)
{
    return ClientStorageRoot(admin.Connection(), QStringLiteral("Archive:"));
}

QString NewFolderMap()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString FolderDirectory(const QString &root, const QString &map)
{
    // Blank includes a Map of spaces only; it must be caught here, before FileInFolder gets an
    // empty name.
    if (map.trimmed().isEmpty())
        return root;
    const QString directory = FileInFolder(root, map.trimmed());
    if (directory.isEmpty())
        throw Exception(SvrText(TSvrText::FolderDirectoryNotPlain, map));
    return directory;
}

QString FolderMap(TDbConnection &db, int folderId)
{
    QSqlQuery row = db.exec(QStringLiteral("SELECT Map FROM Folders WHERE Folder_id = ?"), {folderId});
    if (!row.next())
        throw Exception(SvrText(TSvrText::FolderDoesNotExist, folderId));
    return row.value(0).toString();
}

QString VersionFilePath(const QString &folderDirectory, const QString &docMap)
{
    const QString path = FileInFolder(folderDirectory, docMap.trimmed());
    if (path.isEmpty())
        throw Exception(SvrText(TSvrText::StoredNameNotPlain, docMap));
    return path;
}

TRpcStream HandOutArchiveFile(TArchiveSession &admin, const QString &path, int docId, int userId, int &FIndex)
{
    // This text is used when the path is not a regular file, since fromFile is then not called to
    // supply a reason.
    QString error = QStringLiteral("the file does not exist");
    const TRpcStream content = QFileInfo(path).isFile() ? TRpcStream::fromFile(path, &error) : TRpcStream();
    if (content.isNull()) // an empty file is an empty stream; null would mean no stream on the wire
        RaiseFileFailure(TSvrText::FileNotReadSeeLog, QStringLiteral("Cannot read %1: %2").arg(path, error));
    QList<TFileList> &list = admin.FileList();
    // The entry is added only after the stream has opened, so a failed read leaves no trace in the
    // list. With two files already handed out, the new one gets FIndex 2.
    list.append(TFileList{docId, userId, 0, path});
    FIndex = int(list.size() - 1);
    return content;
}

// ---- Changes ---------------------------------------------------------------------------------

struct TArchiveChange::Private
{
    explicit Private(TDbConnection &db) : db(db) {}

    TDbConnection &db;
    // Empty until begin(), so that file work can come before the write transaction.
    std::optional<TDbTransaction> transaction;
    QList<std::function<void()>> undo;
    QList<std::function<void()>> afterCommit;
    bool committed = false;
};

TArchiveChange::TArchiveChange(TDbConnection &db, TStart start) : d(std::make_unique<Private>(db))
{
    if (start == RowsNow)
        begin();
}

void TArchiveChange::begin()
{
    // An open transaction is kept, which lets commit() call this without knowing how the change
    // was started.
    if (!d->transaction)
        d->transaction.emplace(d->db);
}

TArchiveChange::~TArchiveChange()
{
    if (d->committed)
        return;
    // The rows go back before the files do, so the undo steps do not run while the transaction is
    // still open.
    d->transaction.reset(); // rolls back
    for (auto step = d->undo.crbegin(); step != d->undo.crend(); ++step) {
        // Each step has its own try block: one failure does not stop the remaining steps, and the
        // exception does not escape the destructor.
        try {
            (*step)();
        } catch (const std::exception &error) {
            LogArchiveLine(QStringLiteral("Archive undo:") + ErrorText(error));
        }
    }
}

void TArchiveChange::onUndo(std::function<void()> step)
{
    d->undo.append(std::move(step));
}

void TArchiveChange::afterCommit(std::function<void()> step)
{
    d->afterCommit.append(std::move(step));
}

void TArchiveChange::removeAfterCommit(const QString &path)
{
    afterCommit(RemoveFileStep(path));
}

namespace {

// A file can take its real name after the commit only where no directory or other entry stands.
void RequireFilePlace(const QString &path)
{
    const QFileInfo place(path);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink test. A
    // free path and a regular file pass; a directory or a dangling link is refused.
    if ((place.exists() || place.isSymLink()) && !place.isFile())
        RaiseFileFailure(TSvrText::FileNotStoredSeeLog,
                         QStringLiteral("Something other than a file stands in the file's place: ") + path);
}

} // namespace

void TArchiveChange::writeFile(const QString &path, const QByteArray &data, const TRpcCallback &callback)
{
    // Checked before the commit, while a refusal can still stop the change; afterwards the failure
    // could only be logged.
    RequireFilePlace(path);
    // Shared, because both steps below need the same pending file and std::function requires
    // captures that can be copied.
    auto pending = std::make_shared<TPendingFile>(path);
    const QString failure = pending->write(data, &callback);
    if (!failure.isEmpty())
        throw Exception(failure);
    onUndo([pending] { QFile::remove(pending->pendingPath()); });
    afterCommit([pending] { PublishCommitted(*pending); });
}

void TArchiveChange::moveFile(const QString &from, const QString &to)
{
    // Without this return the last step would delete the very file it had just published, since
    // from and to are one path.
    if (from == to)
        return;
    RequireFilePlace(to);
    auto pending = std::make_shared<TPendingFile>(to);
    const QString failure = pending->copyFrom(from);
    if (!failure.isEmpty())
        RaiseFileFailure(TSvrText::FileNotMovedSeeLog,
                         QStringLiteral("The file %1 could not be moved to %2: %3").arg(from, to, failure));
    onUndo([pending] { QFile::remove(pending->pendingPath()); });
    // If publishing raises, the removal is skipped and the original stays, so the content is not
    // lost.
    afterCommit([pending, from] {
        PublishCommitted(*pending);
        CrashPointForTests("archive-file-published");
        RemoveFileStep(from)();
    });
}

void TArchiveChange::commit()
{
    CrashPointForTests("archive-before-commit");
    begin();
    // If this raises, committed stays false and the destructor runs the undo steps.
    d->transaction->commit();
    // Set before the steps below, so that from here on the destructor can no longer remove files
    // that committed rows name.
    d->committed = true;
    CrashPointForTests("archive-after-commit");
    // Steps run in the order they were registered, each guarded alone: when the first of two moves
    // cannot be published, the second still is.
    for (const std::function<void()> &step : d->afterCommit) {
        try {
            step();
        } catch (const std::exception &error) {
            LogArchiveLine(QStringLiteral("Archive:") + ErrorText(error));
        }
    }
}

// ---- Providers -------------------------------------------------------------------------------

void RequeryArchiveProviders(TArchiveSession &admin, const QStringList &names)
{
    for (const QString &name : names) {
        // Guarded per name, so one provider that fails does not keep the later ones from being
        // refreshed.
        try {
            admin.Providers().RequeryProvider(name);
        } catch (const std::exception &error) {
            LogArchiveLine(QStringLiteral("Requery ") + name + u':' + ErrorText(error));
        }
    }
}
