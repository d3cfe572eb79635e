/*
 * Stores, hands out and deletes files that rows of other tables name. Each call first goes through
 * BeginBoundCall, which gives the session's file steps or null for a session that has not logged
 * in; after null the call returns its empty or false value at once. The work itself is done by
 * TSessionFiles and StoreAccessUpload. The calls here differ in how the row is found: by the
 * client's criteria, by AutoNo, or not at all.
 */
#include "server/archive/Doc_Table_Files.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "server/archive/Doc_Archive.h"
#include "server/files/File_Store.h"

namespace {

// The single placeholder takes the AutoNo, so each use must pass exactly one value with it.
const QString kAutoNoCriteria = QStringLiteral("AutoNo = ?");

// Starts a table-bound method: the session's file steps, or nothing (the refusal kept as the
// session error text) for a session that has not logged in.
TSessionFiles *BeginBoundCall(TArchiveSession &admin)
{
    // Begun before the login is checked, because the refusal text is kept in the object this
    // returns.
    TSessionFiles &files = admin.BeginFileCall();
    if (ArchiveSessionLoggedIn())
        return &files;
    files.setError(ArchiveRefusalText());
    return nullptr;
}

} // namespace

QString DocDocCheckIn_2(TArchiveSession &admin, int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                        const TRpcCallback &pCallBack)
{
    TSessionFiles *files = BeginBoundCall(admin);
    return files ? StoreAccessUpload(*files, pTableName, pFileData, pCallBack) : QString();
}

QString DocDocCheckIn_3(TArchiveSession &admin, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                        const QString &criteria, const QString &shown, const QByteArray &pFileData,
                        const TRpcCallback &pCallBack, const QString &ProvName)
{
    TSessionFiles *files = BeginBoundCall(admin);
    return files ? files->checkIn(pTableName, pFieldName, criteria, QString(), pFileData, pCallBack, ProvName, shown)
                 : QString();
}

QString DocDocCheckIn_4(TArchiveSession &admin, int, int, const QString &, const QString &, const QByteArray &pFileData,
                        const TRpcCallback &pCallBack, const QString &ProvName)
{
    // The AutoNo, user, table and field are ignored: this form stores the file and returns its new
    // name, and gives the name to no row itself.
    TSessionFiles *files = BeginBoundCall(admin);
    if (!files)
        return QString();
    const QString label = QStringLiteral("DocCheckIn:");
    const QString name = NewGuidFileName();
    // An empty result means that the file was not stored. The provider is then not requeried and
    // no name is returned, so the client never gets the name of a file that is not there.
    if (files->store(label, name, pFileData, pCallBack).isEmpty())
        return QString();
    files->requery(label, ProvName);
    return name;
}

TRpcStream DocDocCopyOutForPreview_2(TArchiveSession &admin, int pUser_ID, const QString &CheckPath, int &FIndex)
{
    TSessionFiles *files = BeginBoundCall(admin);
    return files ? files->handOutStored(QStringLiteral("DocCopyOutForPreview:"), CheckPath, pUser_ID, FIndex)
                 : TRpcStream();
}

TRpcStream DocDocCopyOutForPreview_3(TArchiveSession &admin, int pUser_ID, const QString &table,
                                     const QString &pFieldName, const QString &criteria, const QString &shown,
                                     const QString &CheckPath, int &FIndex)
{
    // For a refused call FIndex keeps the value the caller gave it.
    TSessionFiles *files = BeginBoundCall(admin);
    if (!files)
        return QByteArray();
    // The criteria come as complete SQL text, so the list of bound values is empty.
    return files->copyOutForRow(table, pFieldName, criteria, {}, shown, CheckPath, pUser_ID, FIndex);
}

TRpcStream DocDocCopyOutForPreview_4(TArchiveSession &admin, int PAutoNo, int pUser_ID, const QString &pTableName,
                                     const QString &pFieldName, const QString &CheckPath, int &FIndex)
{
    TSessionFiles *files = BeginBoundCall(admin);
    if (!files)
        return QByteArray();
    // The AutoNo is bound to the criteria as a number and also passed as text, to be shown when no
    // row is found.
    return files->copyOutForRow(pTableName, pFieldName, kAutoNoCriteria, {PAutoNo}, QString::number(PAutoNo), CheckPath,
                                pUser_ID, FIndex, PAutoNo);
}

bool DocDocDelete_4(TArchiveSession &admin, int PAutoNo, int, const QString &pTableName, const QString &,
                    const QByteArray &, const TRpcCallback &, const QString &ProvName)
{
    // Only the AutoNo, the table and the provider count here; the user, field, file data and
    // callback are ignored.
    TSessionFiles *files = BeginBoundCall(admin);
    if (!files)
        return false;
    const int deleted = files->deleteRows(pTableName, kAutoNoCriteria, {PAutoNo}, ProvName);
    // Only a count of exactly 0 gets the "not found" message here; a negative one would give false
    // without it.
    if (deleted == 0)
        files->fail(QStringLiteral("DocDelete:"), DocumentNotFoundText(QString::number(PAutoNo)));
    return deleted > 0;
}
