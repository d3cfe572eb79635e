/*
 * Serves the archive calls that check files in, preview them and delete them for a table. Each one
 * begins with BeginBoundCall and returns an empty or false result when that refuses the session.
 * After that, some pass their arguments on to the general method of the same kind, while those
 * that work by row number or need no row use the session's file steps directly.
 */
#include "server/Doc_Table_Files.h"

#include "core/Exception.h"
#include "server/Doc_Archive.h"
#include "server/File_Store.h"
#include "server/Method_Admin.h"

namespace {

const QString kAutoNoCriteria = QStringLiteral("AutoNo = ?");

// Starts a table-bound method: the session's file steps, or nothing (the refusal kept as the
// session error text) for a session that has not logged in.
TSessionFiles *BeginBoundCall(TMethodAdmin &admin)
{
    // Comes before the login test because a refusal also needs the file steps, to hold its text.
    // The pointer returned refers to this object, which the caller must not delete.
    TSessionFiles &files = admin.BeginFileCall();
    if (ArchiveSessionLoggedIn())
        return &files;
    files.setError(ArchiveRefusalText());
    return nullptr;
}

} // namespace


QString TMethodAdmin::DocDocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                                      const TRpcCallback &pCallBack)
{
    // Only the refusal matters here; the method called below does its own file work.
    if (!BeginBoundCall(*this))
        return QString();
    return DocCheckIn_2(pUser_ID, pTableName, pFileData, pCallBack);
}

QString TMethodAdmin::DocDocCheckIn_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                      const QString &FCRI, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                                      const QString &ProvName)
{
    if (!BeginBoundCall(*this))
        return QString();
    return DocCheckIn_1(pUser_ID, pTableName, pFieldName, FCRI, pFileData, pCallBack, ProvName);
}

QString TMethodAdmin::DocDocCheckIn_4(int, int, const QString &, const QString &, const QByteArray &pFileData,
                                      const TRpcCallback &pCallBack, const QString &ProvName)
{
    TSessionFiles *files = BeginBoundCall(*this);
    if (!files)
        return QString();
    const QString label = QStringLiteral("DocCheckIn:");
    const QString name = NewGuidFileName();
    // The caller's user, row, table and field are ignored: the data is stored under a fresh name
    // and no table row is written here. An empty result from store ends the call before the
    // requery, so the caller never gets the name of a file that was not stored.
    if (files->store(label, name, pFileData, pCallBack).isEmpty())
        return QString();
    files->requery(label, ProvName);
    return name;
}

QByteArray TMethodAdmin::DocDocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    // On refusal FIndex keeps whatever the caller had in it, so the empty result is the sign to go
    // by.
    if (!BeginBoundCall(*this))
        return QByteArray();
    return DocCopyOutForPreview_2(pUser_ID, CheckPath, FIndex);
}

QByteArray TMethodAdmin::DocDocCopyOutForPreview_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                                   const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    if (!BeginBoundCall(*this))
        return QByteArray();
    return DocCopyOutForPreview(pUser_ID, pTableName, pFieldName, FCRI, CheckPath, FIndex);
}

QByteArray TMethodAdmin::DocDocCopyOutForPreview_4(int PAutoNo, int pUser_ID, const QString &pTableName,
                                                   const QString &, const QString &CheckPath, int &FIndex)
{
    TSessionFiles *files = BeginBoundCall(*this);
    if (!files)
        return QByteArray();
    // The row number serves three times: bound to the criteria, as text, and as the row number of
    // the file handed out.
    return files->copyOutForRow(pTableName, kAutoNoCriteria, {PAutoNo}, QString::number(PAutoNo), CheckPath, pUser_ID,
                                FIndex, PAutoNo);
}

bool TMethodAdmin::DocDocDelete_4(int PAutoNo, int, const QString &pTableName, const QString &, const QByteArray &,
                                  const TRpcCallback &, const QString &ProvName)
{
    TSessionFiles *files = BeginBoundCall(*this);
    if (!files)
        return false;
    const int deleted = files->deleteRows(pTableName, kAutoNoCriteria, {PAutoNo}, ProvName);
    // Only a count of exactly 0 is reported as a document not found; a negative count would return
    // false without that text.
    if (deleted == 0)
        files->fail(QStringLiteral("DocDelete:"), DocumentNotFoundText(QString::number(PAutoNo)));
    return deleted > 0;
}
