#pragma once

// Moving, locking and deleting the archive's documents, one at a time or all the documents of a
// treatment together.
//
// The archive's conventions hold (Doc_Archive): the calls work on the session's database and
// storage root, and a change that touches rows and files changes the rows in one transaction and
// the files around its commit (TArchiveChange), so that no row ever names a file that is not
// where the row says:
// - a move copies the file under a temporary name into the new folder's directory before the
//   commit; once the rows are committed the copy gets its real name and the original goes. A
//   file that cannot be copied rolls the rows back; rows that do not commit remove the copy;
// - a deletion removes the rows first and then the file of every version from the folder where
//   that version lies; a file that cannot be removed is reported (it stays, unnamed by any row).
// Every function throws Exception with the reason; a document function that throws has changed
// nothing, except a deletion whose rows are gone and one of whose files could not be removed.
// Locks are advisory: any user may take over a lock or end it.

#include "core/Money.h"
#include "server/archive/Doc_Archive.h"

#include <QString>

class TDbConnection;

// Moves the document to the new folder: its Folder_id, one document more in the new folder's
// Doc_count and one less in the old folder's, a new current version (the next number) that
// repeats the current one's stored name, size and checksum with the new folder, today's date and
// time, the remark "Doc Move" and the moving user, and its rows of Keywords, SecFolderDoc,
// Doc_Assignent, DocumentTransitionHistory, WorkflowInbox and WorkflowProcessInstance pointed at
// the new folder. The current version's file goes from where it lies (StoredFileNow) to the new
// folder's directory; older versions' files stay where they are. Refuses a document without a
// current version, one whose current file is nowhere, and a new folder that does not exist.
void MoveArchiveDocument(TArchiveSession &admin, int docId, int oldFolderId, int newFolderId, int userId);

// Where the file the document stores as docMap lies now: in the directory of the document's
// folder when it is there (a move of the document's properties takes all its files along), else
// in that of the folder of a version with that stored name (a move takes only the current file
// along, and the version it writes names the folder the file went to). Empty when it is in
// none of them.
QString StoredFileNow(TDbConnection &db, const QString &root, int docId, const QString &docMap);

// Moves the files of all the document's versions into the new folder's directory as part of the
// change (TArchiveChange::moveFile), each from where it lies now; call it before the document's
// Folder_id changes. A version whose file is nowhere is passed over (the daily log names it).
void MoveAllVersionFiles(TArchiveChange &change, TDbConnection &db, const QString &root, int docId, int newFolderId);

// Marks the document of that folder locked by the user (whoever held it before).
void LockArchiveDocument(TArchiveSession &admin, int folderId, int docId, int userId);
// Unlocks the document; its User_id goes back to its owner.
void UnlockArchiveDocument(TArchiveSession &admin, int docId);

// Deletes the document with its rows of Doc_Ver, VellidorInfo, Doc_Store, Keywords,
// Doc_RelationShips (where it is Doc_id), SecFolderDoc, Doc_Assignent,
// DocumentTransitionHistory, WorkflowInbox and WorkflowProcessInstance, one document less in
// the folder's Doc_count, then the file of every version. Relations in which the document is the
// related one (Rel_Doc_ID) stay: they belong to the other document. Refuses a document without
// versions.
void DeleteArchiveDocument(TArchiveSession &admin, int docId, int folderId);

// The treatment's variants run the document's operation on each of its documents in row order,
// going on after a document that fails, then change the treatment's Doc_TreatmentStore row. They
// throw, after all of that, with the message of the last step that failed.
void LockArchiveTreatment(TArchiveSession &admin, Money treatmentId, int userId);
void UnlockArchiveTreatment(TArchiveSession &admin, Money treatmentId);
void MoveArchiveTreatment(TArchiveSession &admin, Money treatmentId, int oldFolderId, int newFolderId, int userId);
void DeleteArchiveTreatment(TArchiveSession &admin, Money treatmentId);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocDocMove(TArchiveSession &admin, int pDoc_id, int POldFolder_ID, int PNewFolder_Id, int pUser_ID);
bool DocDocLock(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID);
bool DocDocUnLock(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID);
bool DocDocDelete(TArchiveSession &admin, int pDoc_id, int pFolder_id, int pUser_ID);
bool DocTreatmentLock(TArchiveSession &admin, Money pTreatment_id, int pUser_ID);
bool DocTreatmentUnLock(TArchiveSession &admin, Money pTreatment_id, int pUser_ID);
bool DocTreatmentMove(TArchiveSession &admin, Money pTreatmentID, int POldFolder_ID, int PNewFolder_Id, int pUser_ID);
bool DocTreatmentDelete(TArchiveSession &admin, Money pTreatmentID, int pUser_ID);
