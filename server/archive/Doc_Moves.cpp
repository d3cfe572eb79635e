/*
 * Moves, locks, unlocks and deletes archived documents, singly or for a whole treatment. A single
 * move copies the current file first and then changes the rows in a transaction; a deletion
 * collects the file paths, removes the rows and only then the files. The treatment variants hand
 * the single-document functions to ChangeTreatment, which runs them one document after the other
 * and then changes the treatment's own row. The client's calls at the end run this work through
 * RunLockCall or RunMoveCall, the latter also refreshing the client's document datasets.
 */
#include "server/archive/Doc_Moves.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

#include <functional>

namespace {

// A document's rows in these tables name its folder: a move points them at the new one.
const char *const kFolderLinkTables[] = {
    "Keywords",      "SecFolderDoc",
    "Doc_Assignent", "DocumentTransitionHistory",
    "WorkflowInbox", "WorkflowProcessInstance",
};

// The tables a deletion removes the document's rows from, in this order.
const char *const kDocumentTables[] = {
    "Doc_Ver",           "VellidorInfo",
    "Doc_Store",         "Keywords",
    "Doc_RelationShips", "SecFolderDoc",
    "Doc_Assignent",     "DocumentTransitionHistory",
    "WorkflowInbox",     "WorkflowProcessInstance",
};

// The directory of the folder under the storage root; raises for a folder without a row.
QString DirectoryOf(TDbConnection &db, const QString &root, int folderId)
{
    return FolderDirectory(root, FolderMap(db, folderId));
}

// The document's current version, as a move repeats it.
struct TCurrentVersion
{
    QVariant treatmentId;
    int folderId = 0;
    QString docMap;
    QVariant size;
    QVariant crc;
};

// Follows Doc_Store.Doc_ver to the matching Doc_Ver row, so a document whose Doc_ver names no
// version is refused just like one that does not exist. A null treatment stays null; any other
// goes through Money into the form the database engine expects as a parameter.
TCurrentVersion CurrentVersion(TDbConnection &db, int docId)
{
    QSqlQuery row = db.exec(QStringLiteral("SELECT v.Treatment_id, v.Folder_ID, v.Doc_map, v.Doc_size, v.Doc_CRC "
                                           "FROM Doc_Store s INNER JOIN Doc_Ver v "
                                           "ON v.Doc_id = s.Doc_id AND v.Doc_ver = s.Doc_ver WHERE s.Doc_id = ?"),
                            {docId});
    if (!row.next())
        throw Exception(DocumentNotFoundText(docId));
    const QVariant treatment = row.value(0);
    return {treatment.isNull() ? treatment : db.dialect().moneyParam(MoneyFromDbValue(treatment)), row.value(1).toInt(),
            row.value(2).toString(), row.value(3), row.value(4)};
}

// Where the files of the document's versions may lie: in the folder each version names and in
// the document's own folder (a move takes the current file along); folders without a row or
// without a directory are passed over. Raises, as DocumentNotFoundText, for a document without
// versions.
QStringList VersionFiles(TDbConnection &db, const QString &root, int docId)
{
    // The left join keeps versions whose Doc_Store row is gone; their second folder then reads as
    // 0.
    QSqlQuery versions = db.exec(QStringLiteral("SELECT v.Doc_map, v.Folder_ID, s.Folder_id FROM Doc_Ver v "
                                                "LEFT JOIN Doc_Store s ON s.Doc_id = v.Doc_id WHERE v.Doc_id = ?"),
                                 {docId});
    QList<QPair<QString, QList<int>>> places; // each version's stored name, and its two folders
    while (versions.next())
        places.append({versions.value(0).toString(), {versions.value(1).toInt(), versions.value(2).toInt()}});
    if (places.isEmpty())
        throw Exception(DocumentNotFoundText(docId));
    QStringList files;
    // Example: version 1 was stored in folder 3, and a move to folder 7 wrote version 2 with the
    // same stored name. Version 1 gives the paths in 3 and 7, version 2 gives 7 again, and the
    // list ends with two paths. They are candidates only: whether a file lies there is not tested
    // here.
    for (const auto &[docMap, folders] : places) {
        for (const int folderId : folders) {
            // Tested first because DirectoryOf raises for a folder without a row, which would stop
            // the whole deletion.
            if (!db.scalar(QStringLiteral("SELECT COUNT(*) FROM Folders WHERE Folder_id = ?"), {folderId}).toInt())
                continue;
            const QString directory = DirectoryOf(db, root, folderId);
            const QString file = QFileInfo(directory).isDir() ? VersionFilePath(directory, docMap) : QString();
            if (!file.isEmpty() && !files.contains(file))
                files.append(file);
        }
    }
    return files;
}

struct TTreatmentDocument
{
    int docId = 0;
    int folderId = 0;
};

// Reads the whole list before returning it, so the steps can change or delete these Doc_Store rows
// without disturbing the loop over them.
QList<TTreatmentDocument> TreatmentDocuments(TDbConnection &db, Money treatmentId)
{
    QSqlQuery rows = db.exec(
        QStringLiteral("SELECT Doc_id, Folder_id FROM Doc_Store WHERE Treatment_id = ? ORDER BY Doc_id"),
        {db.dialect().moneyParam(treatmentId)});
    QList<TTreatmentDocument> documents;
    while (rows.next())
        documents.append({rows.value(0).toInt(), rows.value(1).toInt()});
    return documents;
}

// Runs the document's step for every document of the treatment, then the treatment's own
// statement (its values, then the treatment's number, bound), each on its own: a step that fails
// does not stop the others, and the last failure is raised once all have run.
void ChangeTreatment(TArchiveSession &admin, Money treatmentId,
                     const std::function<void(const TTreatmentDocument &)> &step, const QString &treatmentSql,
                     QVariantList values)
{
    TDbConnection &db = admin.Connection().connection();
    QString lastFailure;
    // Keeps only the text of the latest failure; a later one replaces it. Work that was committed
    // before a failure stays committed, since no transaction spans the steps.
    const auto run = [&](const std::function<void()> &work) {
        try {
            work();
        } catch (const std::exception &error) {
            lastFailure = ErrorText(error);
        }
    };
    for (const TTreatmentDocument &document : TreatmentDocuments(db, treatmentId))
        run([&] { step(document); });
    // The treatment number is bound last, so treatmentSql has to end with its Treatment_id
    // placeholder, after those for the given values.
    values.append(db.dialect().moneyParam(treatmentId));
    run([&] { db.exec(treatmentSql, values); });
    if (!lastFailure.isEmpty())
        throw Exception(lastFailure);
}

} // namespace

// Builds the list of folders to try, the document's own first and then those of the versions with
// this stored name by ascending id, and returns the first path that is a file. The order matters
// when copies of the same name lie in more than one folder.
QString StoredFileNow(TDbConnection &db, const QString &root, int docId, const QString &docMap)
{
    QList<int> folders;
    QSqlQuery document = db.exec(QStringLiteral("SELECT Folder_id FROM Doc_Store WHERE Doc_id = ?"), {docId});
    if (document.next())
        folders.append(document.value(0).toInt());
    QSqlQuery versions = db.exec(
        QStringLiteral("SELECT DISTINCT Folder_ID FROM Doc_Ver WHERE Doc_id = ? AND Doc_map = ? ORDER BY Folder_ID"),
        {docId, docMap});
    while (versions.next()) {
        if (!folders.contains(versions.value(0).toInt()))
            folders.append(versions.value(0).toInt());
    }
    for (const int folderId : std::as_const(folders)) {
        // Reads the Map directly instead of calling DirectoryOf, so that a folder without a row is
        // skipped and the next one still gets its turn.
        QSqlQuery map = db.exec(QStringLiteral("SELECT Map FROM Folders WHERE Folder_id = ?"), {folderId});
        if (!map.next())
            continue;
        const QString file = VersionFilePath(FolderDirectory(root, map.value(0).toString()), docMap);
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

// The new directory is worked out before the loop, so a folder without a row raises before any
// file is handed to the change.
void MoveAllVersionFiles(TArchiveChange &change, TDbConnection &db, const QString &root, int docId, int newFolderId)
{
    const QString directory = DirectoryOf(db, root, newFolderId);
    QStringList maps;
    // A move writes a version that repeats the stored name of the one before it, so several
    // versions can share one file. DISTINCT keeps that file from being moved more than once.
    QSqlQuery versions = db.exec(
        QStringLiteral("SELECT DISTINCT Doc_map FROM Doc_Ver WHERE Doc_id = ? ORDER BY Doc_map"), {docId});
    while (versions.next())
        maps.append(versions.value(0).toString());
    for (const QString &map : std::as_const(maps)) {
        const QString from = StoredFileNow(db, root, docId, map);
        if (from.isEmpty())
            WriteLogLine(
                QStringLiteral("Archive:The file %1 of document %2 is missing; it was not moved.").arg(map).arg(docId));
        else
            change.moveFile(from, VersionFilePath(directory, map));
    }
}

// The place of the file and the version to repeat come from the database; oldFolderId serves only
// to lower that folder's counter.
void MoveArchiveDocument(TArchiveSession &admin, int docId, int oldFolderId, int newFolderId, int userId)
{
    const QString root = ArchiveStorageRoot(admin);
    TDbConnection &db = admin.Connection().connection();
    // The copy is made before the rows' transaction begins; a file that cannot be copied leaves
    // every row as it was, and the original goes only after the commit.
    TArchiveChange change(db, TArchiveChange::FilesFirst);
    // Read outside the transaction, because the stored name is needed for the copy that comes
    // before it.
    const TCurrentVersion current = CurrentVersion(db, docId);
    const QString from = StoredFileNow(db, root, docId, current.docMap);
    const QString to = VersionFilePath(DirectoryOf(db, root, newFolderId), current.docMap);
    if (from.isEmpty())
        throw Exception(SvrText(TSvrText::DocumentFileMissing, current.docMap, docId));
    change.moveFile(from, to);
    change.begin();
    // Read again now that the transaction is open: a new version may have been stored during the
    // copying. If the stored name has changed, the copied file is no longer the current one, and
    // raising here drops the change before any row is touched.
    if (CurrentVersion(db, docId).docMap != current.docMap)
        throw Exception(SvrText(TSvrText::DocumentNewVersionMeanwhile, docId));

    db.exec(QStringLiteral("UPDATE Doc_Store SET Folder_id = ? WHERE Doc_id = ?"), {newFolderId, docId});
    // With 5 documents in the new folder and 12 in the old one, the counters become 6 and 11.
    db.exec(QStringLiteral("UPDATE Folders SET Doc_count = Doc_count + 1 WHERE Folder_id = ?"), {newFolderId});
    db.exec(QStringLiteral("UPDATE Folders SET Doc_count = Doc_count - 1 WHERE Folder_id = ?"), {oldFolderId});
    const int version = NextArchiveKey(admin, QStringLiteral("Doc_Ver"), QStringLiteral("Doc_ver"),
                                       QStringLiteral("Doc_id = ?"), {docId});
    // A move adds a version instead of rewriting the current one, so the earlier row goes on
    // naming the old folder. Name, size and checksum are repeated because the content is the same.
    db.exec(QStringLiteral("INSERT INTO Doc_Ver (Treatment_id, Folder_ID, Doc_id, Doc_ver, Date_in, Doc_map, Doc_size, "
                           "Doc_CRC, Remarks, User_id, Time_in) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {current.treatmentId, newFolderId, docId, version, DateToDateInt(QDateTime::currentDateTime()),
             current.docMap, current.size, current.crc, QStringLiteral("Doc Move"), userId,
             TimeToTimeInt(QTime::currentTime())});
    // CurrentVersion joins on this number; without the update the version naming the old folder
    // would stay the current one.
    db.exec(QStringLiteral("UPDATE Doc_Store SET Doc_ver = ? WHERE Doc_id = ?"), {version, docId});
    for (const char *table : kFolderLinkTables) {
        db.exec(QStringLiteral("UPDATE %1 SET Folder_ID = ? WHERE Doc_id = ?").arg(QLatin1String(table)),
                {newFolderId, docId});
    }

    change.commit();
}

// Both ids have to match: a document that is not in the given folder is left as it was. User_id
// takes the locking user, while Owner_USer_ID is untouched, so that unlocking can restore the
// owner from it.
void LockArchiveDocument(TArchiveSession &admin, int folderId, int docId, int userId)
{
    admin.Connection().connection().exec(
        QStringLiteral("UPDATE Doc_Store SET Locked = 1, User_id = ? WHERE Folder_id = ? AND Doc_id = ?"),
        {userId, folderId, docId});
}

// Needs neither the folder nor the user who locked; on a document that is not locked it still sets
// User_id back to the owner.
void UnlockArchiveDocument(TArchiveSession &admin, int docId)
{
    admin.Connection().connection().exec(
        QStringLiteral("UPDATE Doc_Store SET Locked = 0, User_id = Owner_USer_ID WHERE Doc_id = ?"), {docId});
}

void DeleteArchiveDocument(TArchiveSession &admin, int docId, int folderId)
{
    const QString root = ArchiveStorageRoot(admin);
    TDbConnection &db = admin.Connection().connection();
    TArchiveChange change(db);
    // Collected before the deletions, because the paths are worked out from the Doc_Ver and
    // Doc_Store rows that the next loop removes. A document without versions raises here, with
    // nothing changed yet.
    const QStringList files = VersionFiles(db, root, docId);
    for (const char *table : kDocumentTables)
        db.exec(QStringLiteral("DELETE FROM %1 WHERE Doc_id = ?").arg(QLatin1String(table)), {docId});
    // Lowers the counter of the folder the caller names; the document's own row is no longer there
    // to ask.
    db.exec(QStringLiteral("UPDATE Folders SET Doc_count = Doc_count - 1 WHERE Folder_id = ?"), {folderId});
    change.commit();

    // The rows are gone: a file that stays is named by none of them, and the caller hears of it.
    QStringList failures;
    // Files go only after the commit, since a removed file could not be brought back by a
    // rollback. One that cannot be removed does not stop the rest.
    for (const QString &file : files) {
        QFile stored(file);
        // A path where nothing lies is no failure: VersionFiles also lists places the file has
        // left or never was in.
        if (QFileInfo::exists(file) && !stored.remove())
            failures.append(QStringLiteral("The file %1 could not be removed: %2").arg(file, stored.errorString()));
    }
    // One line for each file that stayed. The caller gets an exception although the document's
    // rows are already deleted for good.
    if (!failures.isEmpty())
        throw Exception(failures.join(QStringLiteral("\r\n")));
}

// Each document is locked under the folder from its own row, so the folder condition in
// LockArchiveDocument holds even when the treatment's documents lie in different folders.
void LockArchiveTreatment(TArchiveSession &admin, Money treatmentId, int userId)
{
    ChangeTreatment(admin, treatmentId,
                    [&](const TTreatmentDocument &document) {
                        LockArchiveDocument(admin, document.folderId, document.docId, userId);
                    },
                    QStringLiteral("UPDATE Doc_TreatmentStore SET Locked = 1, User_Id = ? WHERE Treatment_id = ?"),
                    {userId});
}

// The statement takes no values of its own, so the treatment number that ChangeTreatment appends
// is its only parameter.
void UnlockArchiveTreatment(TArchiveSession &admin, Money treatmentId)
{
    ChangeTreatment(
        admin, treatmentId, [&](const TTreatmentDocument &document) { UnlockArchiveDocument(admin, document.docId); },
        QStringLiteral("UPDATE Doc_TreatmentStore SET Locked = 0, User_Id = Owner_USer_ID WHERE Treatment_id = ?"), {});
}

// Each document moves in a change of its own. If the second of three fails, the first and third
// are in the new folder, the second stays where it was, and its message is raised at the end.
void MoveArchiveTreatment(TArchiveSession &admin, Money treatmentId, int oldFolderId, int newFolderId, int userId)
{
    ChangeTreatment(admin, treatmentId,
                    [&](const TTreatmentDocument &document) {
                        MoveArchiveDocument(admin, document.docId, oldFolderId, newFolderId, userId);
                    },
                    QStringLiteral("UPDATE Doc_TreatmentStore SET Folder_id = ? WHERE Treatment_id = ?"),
                    {newFolderId});
}

// Each document is deleted with the folder from its own row, so the right counters go down:
// documents in folders 3, 3 and 7 take two off folder 3 and one off folder 7.
void DeleteArchiveTreatment(TArchiveSession &admin, Money treatmentId)
{
    ChangeTreatment(
        admin, treatmentId,
        [&](const TTreatmentDocument &document) { DeleteArchiveDocument(admin, document.docId, document.folderId); },
        QStringLiteral("DELETE FROM Doc_TreatmentStore WHERE Treatment_id = ?"), {});
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: moves, locks and deletion
// ---------------------------------------------------------------------------------------------

namespace {

// A method that locks or unlocks: a logged-in session's work, its failure as the session error
// text.
bool RunLockCall(TArchiveSession &admin, const std::function<void()> &work)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), work);
}

// A method that moves or deletes: the same, and the client's document datasets brought up to
// date afterwards (a treatment may have changed some of its documents before a step failed).
bool RunMoveCall(TArchiveSession &admin, const std::function<void()> &work)
{
    return RunLockCall(admin, [&] {
        // The guard runs when work returns and also when it throws; a plain call placed after work
        // would be skipped by an exception. It is declared before work for that reason, and an
        // exception must not leave it, as that would end the program.
        const auto requery = qScopeGuard([&] {
            RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
        });
        work();
    });
}

} // namespace

// The user written into the new version is what SessionUserOr makes of pUser_ID, not the client's
// number taken directly.
bool DocDocMove(TArchiveSession &admin, int pDoc_id, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
{
    return RunMoveCall(
        admin, [&] { MoveArchiveDocument(admin, pDoc_id, POldFolder_ID, PNewFolder_Id, SessionUserOr(pUser_ID)); });
}

bool DocDocLock(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID)
{
    return RunLockCall(admin, [&] { LockArchiveDocument(admin, pFolder_id, pDoc_id, SessionUserOr(pUser_ID)); });
}

// The folder and user the client sends are ignored: the document's id alone decides, so any user
// can end a lock.
bool DocDocUnLock(TArchiveSession &admin, int, int pDoc_id, int)
{
    return RunLockCall(admin, [&] { UnlockArchiveDocument(admin, pDoc_id); });
}

// pFolder_id does not help to find the document; it only says which folder's counter goes down.
bool DocDocDelete(TArchiveSession &admin, int pDoc_id, int pFolder_id, int)
{
    return RunMoveCall(admin, [&] { DeleteArchiveDocument(admin, pDoc_id, pFolder_id); });
}

bool DocTreatmentLock(TArchiveSession &admin, Money pTreatment_id, int pUser_ID)
{
    return RunLockCall(admin, [&] { LockArchiveTreatment(admin, pTreatment_id, SessionUserOr(pUser_ID)); });
}

bool DocTreatmentUnLock(TArchiveSession &admin, Money pTreatment_id, int)
{
    return RunLockCall(admin, [&] { UnlockArchiveTreatment(admin, pTreatment_id); });
}

// POldFolder_ID is used for every document of the treatment, and the counter it names goes down
// once for each document moved.
bool DocTreatmentMove(TArchiveSession &admin, Money pTreatmentID, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
{
    return RunMoveCall(admin, [&] {
        MoveArchiveTreatment(admin, pTreatmentID, POldFolder_ID, PNewFolder_Id, SessionUserOr(pUser_ID));
    });
}

// Takes no folder, unlike DocDocDelete, because each document's folder is read from its row.
bool DocTreatmentDelete(TArchiveSession &admin, Money pTreatmentID, int)
{
    return RunMoveCall(admin, [&] { DeleteArchiveTreatment(admin, pTreatmentID); });
}
