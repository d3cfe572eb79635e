#pragma once

// Files of the document archive bound to rows of other tables: the archive client's own tables
// (keyed by AutoNo) or any table it names. Such a file lies directly in the database's folder of
// the storage root under a new stored name (NewGuidFileName), a column of the row holds that name,
// and the file is handed out again only to a call whose row names it. The calls are DocDocCheckIn_2/_3/_4,
// DocDocCopyOutForPreview_2/_3/_4 and DocDocDelete_4 (the session's data methods publish them);
// they are made of the file store's steps (TSessionFiles), so that they share its rules:
//
// - Only a session that has logged in may call them; any other call is refused with
//   ArchiveRefusalText() (Doc_Archive) as the session error text and the method's failure value.
// - The storage root is read from the session's own database on every call, with the file
//   store's "Files" fallback (StorageRoot).
// - A name the client gives for a file of the root is one plain name that stays inside the root.
// - A file is written whole under a temporary name before any row names it; a row that cannot
//   take the name removes the file again. A failure gives "", with the message.
// - A deletion deletes the row first and removes only then the files its values name (values of
//   the stored-name form, directly in the database's folder) that no row of the database names
//   any more (Stored_Names.h).
// - Table and field names are plain identifiers quoted for the session's engine; the AutoNo is
//   bound; criteria are the client's SQL, run as the client's statements are.

#include "server/archive/Doc_Archive.h"

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

QString DocDocCheckIn_2(TArchiveSession &admin, int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                        const TRpcCallback &pCallBack);
// The criteria as the session read them; shown names them in the "not found" message.
QString DocDocCheckIn_3(TArchiveSession &admin, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                        const QString &criteria, const QString &shown, const QByteArray &pFileData,
                        const TRpcCallback &pCallBack, const QString &ProvName);
QString DocDocCheckIn_4(TArchiveSession &admin, int PAutoNo, int pUser_ID, const QString &pTableName,
                        const QString &pFieldName, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                        const QString &ProvName);
TRpcStream DocDocCopyOutForPreview_2(TArchiveSession &admin, int pUser_ID, const QString &CheckPath, int &FIndex);
// The table and criteria as the session read them (not letter pairs); shown names the criteria in
// the "not found" message.
TRpcStream DocDocCopyOutForPreview_3(TArchiveSession &admin, int pUser_ID, const QString &table,
                                     const QString &pFieldName, const QString &criteria, const QString &shown,
                                     const QString &CheckPath, int &FIndex);
TRpcStream DocDocCopyOutForPreview_4(TArchiveSession &admin, int PAutoNo, int pUser_ID, const QString &pTableName,
                                     const QString &pFieldName, const QString &CheckPath, int &FIndex);
bool DocDocDelete_4(TArchiveSession &admin, int PAutoNo, int pUser_ID, const QString &pTableName,
                    const QString &pFieldName, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                    const QString &ProvName);
