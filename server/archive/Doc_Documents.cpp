/*
 * Stores, versions and hands out the archive's documents: the rows go to Doc_Store and Doc_Ver,
 * the bytes to a file in the folder's directory under a newly made name. Both upload calls take
 * the same path: check size and checksum, write the file through a TArchiveChange, begin the rows'
 * transaction, insert, then commit. Reading goes the other way, from the current version number in
 * Doc_Store to the Doc_Ver row and its stored name. Status_ID and User_id of Doc_Store are the
 * state that check-out, check-in and undo share.
 */
#include "server/archive/Doc_Documents.h"

#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcSpool.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Folders.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/files/DB_Table_Operation3.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"

#include <QDateTime>
#include <algorithm>
#include <QSqlQuery>

#include <zlib.h>

QString DocNameExtension(const QString &docName)
{
    const qsizetype dot = docName.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    const QString extension = docName.mid(dot + 1);
    // The last dot may belong to a directory and not to the name: "c:\x.y\name" leaves "y\name"
    // here, and the separator in it shows that the name itself has no extension.
    if (extension.contains(u'/') || extension.contains(u'\\') || extension.contains(u':'))
        return QString();
    return extension;
}

int DocTypeOf(TDbConnection &db, const QString &docName)
{
    QString extension = DocNameExtension(docName);
    if (extension.isNull())
        extension = QStringLiteral(""); // a null text would bind as NULL and match no row
    // The ORDER BY keeps the choice stable when several types share an extension: the lowest
    // Type_id wins. No match gives 0, which DocDocAddNew stores as the Doc_type.
    QSqlQuery type = db.exec(
        QStringLiteral("SELECT Type_id FROM File_Type WHERE LOWER(File_ext) = LOWER(?) ORDER BY Type_id"), {extension});
    return type.next() ? type.value(0).toInt() : 0;
}

QString FileTooLargeText(qint64 size)
{
    return SvrText(TSvrText::TheFileCannotBeStoredIt, size, kMaxArchiveFileSize);
}

QString CrcMismatchText(int declared, int received)
{
    return SvrText(TSvrText::TheFileWasNotStoredThe, declared, received);
}

int FileCrc32(const QByteArray &data)
{
    // In blocks, letting go of what was read: an upload may be a file mapped from its spool.
    constexpr qsizetype block = 4 << 20;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    // 10 MiB are read as blocks of 4, 4 and 2 MiB. Each result is fed into the next call, so the
    // sum equals that of one pass over the whole; empty data skips the loop and gives 0.
    for (qsizetype offset = 0; offset < data.size(); offset += block) {
        const qsizetype size = std::min(block, data.size() - offset);
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(data.constData() + offset), size_t(size));
        rpc::ReleaseReadPages(data, offset + size);
    }
    // Through quint32 first, because uLong may be 64 bits wide and only the low 32 count.
    // 0xFFFFFFFF becomes -1.
    return int(quint32(crc));
}

void CheckUploadedFile(const QByteArray &data, int declaredCrc)
{
    // The size is tested first, so a file that is too large is refused without reading its bytes.
    // This limit is also what lets both upload calls store int(pFileData.size()) without loss.
    if (data.size() > kMaxArchiveFileSize)
        throw Exception(FileTooLargeText(data.size()));
    const int received = FileCrc32(data);
    if (received != declaredCrc)
        throw Exception(CrcMismatchText(declaredCrc, received));
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: documents and versions
// ---------------------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

int ServerDate()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

int ServerTime()
{
    return TimeToTimeInt(QTime::currentTime());
}

// The directory of the folder, which must exist.
QString ExistingFolderDirectory(TArchiveSession &admin, int folderId)
{
    return FolderDirectory(ArchiveStorageRoot(admin), FolderMap(Db(admin), folderId));
}

// The current version's file of the document.
QString CurrentVersionFile(TArchiveSession &admin, int docId)
{
    // Doc_Store tells which version is current and which folder holds it; Doc_Ver has the stored
    // name. A row missing from either table raises the same not-found text before a path is built.
    TDbConnection &db = Db(admin);
    QSqlQuery document = db.exec(QStringLiteral("SELECT Doc_ver, Folder_id FROM Doc_Store WHERE Doc_id = ?"), {docId});
    if (!document.next())
        throw Exception(DocumentNotFoundText(docId));
    QSqlQuery version = db.exec(QStringLiteral("SELECT Doc_map FROM Doc_Ver WHERE Doc_id = ? AND Doc_ver = ?"),
                                {docId, document.value(0).toInt()});
    if (!version.next())
        throw Exception(DocumentNotFoundText(docId));
    return VersionFilePath(ExistingFolderDirectory(admin, document.value(1).toInt()), version.value(0).toString());
}

QString CheckedOutByAnotherText()
{
    return SvrText(TSvrText::TheDocumentIsCheckedOutBy);
}

} // namespace

// Searches old versions as well as current ones and answers the lowest Doc_id with this checksum.
// The checksum alone is compared, not the bytes or the name. pPath gets the path of the document's
// folder, without the document's name.
bool DocDocExists(TArchiveSession &admin, int pDoc_CRC, QString &, int &pDoc_id, QString &pPath, int)
{
    // When nothing matches, the caller finds 0 and an empty path here, not its former values.
    pPath.clear();
    pDoc_id = 0;
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocDocExists:"), false, [&] {
        TDbConnection &db = Db(admin);
        QSqlQuery version = db.exec(
            QStringLiteral("SELECT Doc_id FROM Doc_Ver WHERE Doc_CRC = ? ORDER BY Doc_id, Doc_ver"), {pDoc_CRC});
        pDoc_id = version.next() ? version.value(0).toInt() : 0;
        if (pDoc_id <= 0)
            return false;
        const int folder =
            db.scalar(QStringLiteral("SELECT Folder_id FROM Doc_Store WHERE Doc_id = ?"), {pDoc_id}).toInt();
        pPath = FolderFullPathText(db, folder, QStringLiteral("\\"));
        return true;
    });
}

int DocDocAddNew(TArchiveSession &admin, const QString &pDocName, const QString &pDocPath, Money treatment_ID,
                 int pFolder_id, int, int pDocCRC, int pUser_ID, const QByteArray &pFileData,
                 const TRpcCallback &pCallBack)
{
    pUser_ID = SessionUserOr(pUser_ID);
    return ArchiveCall(admin, TArchiveReport::SessionError, QString(), 0, [&] {
        // Name and upload are checked before the change object exists, so a refusal at this point
        // has nothing to undo.
        if (pDocName.size() > kMaxDocNameLength)
            throw Exception(SvrText(TSvrText::FileNameTooLong));
        CheckUploadedFile(pFileData, pDocCRC);
        TDbConnection &db = Db(admin);
        // The upload is on disk before the rows' transaction begins.
        TArchiveChange change(db, TArchiveChange::FilesFirst);
        const QString directory = ExistingFolderDirectory(admin, pFolder_id);
        const QString stored = NewGuidFileName();
        // Written before begin(), so a long upload does not keep the rows' transaction open. The
        // file goes under the new stored name, not pDocName, so documents of the same name can
        // share a folder.
        change.writeFile(VersionFilePath(directory, stored), pFileData, pCallBack);
        change.begin();
        const int key = NextArchiveKey(admin, QStringLiteral("Doc_Store"), QStringLiteral("Doc_id"));
        // The document takes its folder's class for both Class_ID and Parent_Class_ID. A null
        // class reads as 0.
        const int folderClass =
            db.scalar(QStringLiteral("SELECT Class_ID FROM Folders WHERE Folder_id = ?"), {pFolder_id}).toInt();
        const QVariant treatment = db.dialect().moneyParam(treatment_ID);
        // Doc_ver and Status_ID are not named here and are left to the table. CurrentVersionFile
        // reads Doc_ver with toInt(), so 0 and null both lead to the version 0 inserted next.
        db.exec(
            QStringLiteral("INSERT INTO Doc_Store (Treatment_id, Doc_id, Doc_type, Doc_name, Folder_id, Doc_path, "
                           "Owner_USer_ID, User_id, Class_ID, Parent_Class_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {treatment, key, DocTypeOf(db, pDocName), pDocName, pFolder_id, pDocPath, pUser_ID, pUser_ID, folderClass,
             folderClass});
        db.exec(
            QStringLiteral("INSERT INTO Doc_Ver (Treatment_id, Folder_ID, Doc_id, Doc_ver, Date_in, Doc_map, "
                           "Doc_size, Doc_CRC, User_id, Time_in) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
            {treatment, pFolder_id, key, ServerDate(), stored, int(pFileData.size()), pDocCRC, pUser_ID, ServerTime()});
        // Counted up inside the database instead of being read and written back, so two uploads
        // into one folder at the same time both count.
        db.exec(QStringLiteral("UPDATE Folders SET Doc_count = Doc_count + 1 WHERE Folder_id = ?"), {pFolder_id});
        change.commit();
        RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
        return key;
    });
}

// The declared checksum comes before the declared size here, the other way round from
// DocDocAddNew; both are int, so swapped arguments still compile. pFolder_id has to be the
// document's own folder: the new file is written there, while CurrentVersionFile looks under
// Doc_Store.Folder_id.
bool DocDocCheckIn(TArchiveSession &admin, Money treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int,
                   int pUser_ID, const QByteArray &pFileData, const QString &pRemark, const TRpcCallback &pCallBack)
{
    pUser_ID = SessionUserOr(pUser_ID);
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        CheckUploadedFile(pFileData, pDocCRC);
        TDbConnection &db = Db(admin);
        // The upload is on disk before the rows' transaction begins (a refused check-in removes it).
        TArchiveChange change(db, TArchiveChange::FilesFirst);
        const QString stored = NewGuidFileName();
        change.writeFile(VersionFilePath(ExistingFolderDirectory(admin, pFolder_id), stored), pFileData, pCallBack);
        change.begin();
        // Compares with every version of the document, not just the current one: bringing back the
        // bytes of version 0 when version 2 is current is refused as no change.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_Ver WHERE Doc_id = ? AND Doc_CRC = ?"),
                      {pDoc_id, pDocCRC})
                .toInt()
            >= 1)
            throw Exception(SvrText(TSvrText::FileHasNoChange));
        QSqlQuery document = db.exec(QStringLiteral("SELECT Status_ID, User_id FROM Doc_Store WHERE Doc_id = ?"),
                                     {pDoc_id});
        if (!document.next())
            throw Exception(DocumentNotFoundText(pDoc_id));
        // Refuses when the status is 1 and another user holds the document. The holder passes, and
        // a document with status 0 passes for whoever sends it.
        if (document.value(0).toInt() == 1 && document.value(1).toInt() != pUser_ID)
            throw Exception(CheckedOutByAnotherText());
        // The number is counted within this document: with versions 0, 1 and 2 it is 3, whatever
        // other documents have.
        const int version = NextArchiveKey(admin, QStringLiteral("Doc_Ver"), QStringLiteral("Doc_ver"),
                                           QStringLiteral("Doc_id = ?"), {pDoc_id});
        // Read once, so that Date_in and Status_Date agree even when midnight falls between the
        // two statements.
        const int today = ServerDate();
        db.exec(
            QStringLiteral("INSERT INTO Doc_Ver (Treatment_id, Folder_ID, Doc_id, Doc_ver, Date_in, Doc_map, "
                           "Doc_size, Doc_CRC, User_id, Remarks, Time_in) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {db.dialect().moneyParam(treatment_ID), pFolder_id, pDoc_id, version, today, stored, int(pFileData.size()),
             pDocCRC, pUser_ID, pRemark, ServerTime()});
        // Makes the new version current and ends the check-out in the same statement, so neither
        // can happen without the other.
        db.exec(QStringLiteral("UPDATE Doc_Store SET Status_ID = 0, Status_Date = ?, Doc_ver = ? WHERE Doc_id = ?"),
                {today, version, pDoc_id});
        db.exec(QStringLiteral("UPDATE Folders SET Doc_count = Doc_count + 1 WHERE Folder_id = ?"), {pFolder_id});
        change.commit();
        RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
    });
}

// Changes just the status and its date. User_id and Doc_path keep what the check-out wrote, so
// they tell who holds the document only while Status_ID is 1.
bool DocDocUndoCheckout(TArchiveSession &admin, int, int pDoc_id, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        Db(admin).exec(QStringLiteral("UPDATE Doc_Store SET Status_ID = 0, Status_Date = ? WHERE Doc_id = ?"),
                       {ServerDate(), pDoc_id});
        RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
    });
}

// The check-out mark and the hand-out of the file form one change: when the file cannot be handed
// out, the mark is undone too, and the document does not stay checked out for a user who received
// nothing.
TRpcStream DocDocCopyOut(TArchiveSession &admin, int, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex)
{
    pUser_ID = SessionUserOr(pUser_ID);
    return ArchiveCall(admin, TArchiveReport::SessionError, QString(), TRpcStream(), [&] {
        TDbConnection &db = Db(admin);
        TArchiveChange change(db);
        // Looked up before the update, so an unknown document is refused here instead of passing
        // as an update of no rows.
        const QString file = CurrentVersionFile(admin, pDoc_id);
        db.exec(QStringLiteral("UPDATE Doc_Store SET Status_ID = 1, Status_Date = ?, User_id = ?, Doc_path = ? "
                               "WHERE Doc_id = ?"),
                {ServerDate(), pUser_ID, CheckPath, pDoc_id});
        // The local index leaves the caller's FIndex as it was until the commit has succeeded.
        int index = -1;
        const TRpcStream content = HandOutArchiveFile(admin, file, pDoc_id, pUser_ID, index);
        // Registered after the hand-out, when index names a real entry of FileList. A failed
        // commit must free that entry here, since the caller is not given its index.
        change.onUndo([&admin, index] {
            admin.FileList()[index].Stream.clear(); // released, as FreeFileList does
            admin.FileList()[index].UserID = -1;
        });
        change.commit();
        FIndex = index;
        RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
        return content;
    });
}

// Hands out the current version as DocDocCopyOut does, but leaves status, holder and path of the
// document alone. With no rows of its own to undo, it needs no TArchiveChange and fills FIndex
// directly.
TRpcStream DocDocCopyOutForPreview(TArchiveSession &admin, int, int pDoc_id, int pUser_ID, const QString &, int &FIndex)
{
    return ArchiveCall(admin, TArchiveReport::SessionError, QString(), TRpcStream(), [&] {
        const TRpcStream content = HandOutArchiveFile(admin, CurrentVersionFile(admin, pDoc_id), pDoc_id, pUser_ID,
                                                      FIndex);
        RequeryArchiveProviders(admin, {ArchiveProviders::DocStore, ArchiveProviders::DocVer});
        return content;
    });
}

int DocNameExistCount(TArchiveSession &admin, const QString &TableName, const QString &CRI)
{
    return ArchiveCall(admin, TArchiveReport::SessionError, QString(), 0, [&] {
        // The bare name is made first, so that the text checked is the same text that is then
        // quoted. A table name cannot be bound as a parameter, so the check has to come before the
        // count.
        const QString table = SqlNameWithoutBrackets(TableName.trimmed());
        RequireUserTableName(table);
        // The criteria is the client's condition: the count runs it as a client's text.
        return admin.DCount_1(admin.Connection().connection().dialect().quotedIdentifier(table), CRI);
    });
}
