#pragma once

// The archive's folders: a tree of Folders rows, each with a directory of its own under the
// storage root (its Map), a dotted code that places it in the tree and a document counter. The
// archive client's calls of this unit (DocFolderAdd, ... FolderFullPath) run the routines below
// under the archive's conventions (Doc_Archive).
//
// Folder codes. The code of a new child of folder P comes from the codes of P's children and
// P's own code, by the rule the archive client expects, computed the same way on every engine:
//  1. Each child's code c gives a window: c's last k characters, where k is the length of the
//     text before c's last "." (all of c when it has none) without its leading blanks, less one,
//     and at most 2 ("0 . 1" gives "1", "0 . 12" gives "2", "3. 2" gives "", "123" gives "23").
//     The largest window is taken, texts compared with letter case and trailing blanks
//     ignored.
//  2. The working code is "0" when P has no child with a code or that largest window is blank;
//     otherwise P's code + "." + the window (empty when P has no row or no code).
//  3. The tail is the last "."-separated, trimmed segment of the working code ("0" when empty),
//     the prefix the working code without as many last characters as the tail has.
//  4. The tail's final digit goes up: "4" gives "5", "9" gives "10", "19" gives "110"; a final
//     non-digit stays.
//  5. The code is the trimmed prefix, a space and the tail; when that is " 1", P's code ("0"
//     when P has no row or no code) followed by " . 1".
// So the first top folder is "0 . 1", and the first child of "3" is "3 . 1". The rule gives
// repeated codes (every top folder is "0 . 1"); they are display codes and no key.

#include "server/archive/Doc_Archive.h"
#include <QString>
#include <QStringList>

#include <optional>

class TDbConnection;

// ---- The folder-code rule (pure) ---------------------------------------------------------------

// Step 1 for one child's code.
QString FolderCodeWindow(const QString &childCode);
// Step 4.
QString IncrementCodeTail(const QString &tail);
// The whole rule: the parent's code (nothing when the parent has no row or a null code) and the
// codes of its children (null codes left out).
QString NextFolderCode(const std::optional<QString> &parentCode, const QStringList &childCodes);

// ---- On the database ---------------------------------------------------------------------------

// The code of a new child of the folder, from the rows as they are now.
QString NextFolderCodeOf(TDbConnection &db, int parentId);

// Gives the children of the folder new codes, one after the other in the order of their ids,
// and then their own children, down the tree (a folder met twice is not entered again).
void RecodeChildFolders(TDbConnection &db, int parentId);

// The folder and every folder below it, as decimal ids joined by ",": the folder first; then,
// going through the folders in the order of (parent id, folder id), each one whose parent is
// already listed is added, and the search starts over from it before going on (so a folder's
// sub-folders follow it, and any folder whose parent is listed comes before them).
QString FolderChildrenText(TDbConnection &db, int folderId);

// The folder and every folder below it (its id first).
QList<int> FolderAndDescendants(TDbConnection &db, int folderId);

// The captions from the top folder down to the folder, joined by the delimiter. The walk stops
// at parent 0, at a parent no row has and at a folder it has met before (a cycle in the parent
// links), giving the captions met until then.
QString FolderFullPathText(TDbConnection &db, int folderId, const QString &delimiter);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

QString GetNextFolderCode(TArchiveSession &admin, int parent_Id);
QString DocGetNextFolderCode(TArchiveSession &admin, int parent_Id);
int DocFolderAdd(TArchiveSession &admin, int pParent_id, const QString &pFolderName, const QString &strUserList,
                 int pUser_ID);
bool DocFolderEdit(TArchiveSession &admin, int pFolder_id, const QString &pFolderName, const QString &strUserList,
                   int pUser_ID);
bool DocFolderDelete(TArchiveSession &admin, int pFolder_id, int pUser_ID);
bool DocFolderLock(TArchiveSession &admin, int pFolder_id, int pUser_ID);
bool DocFolderUnlock(TArchiveSession &admin, int pFolder_id, int pUser_ID);
bool DocFolderMove(TArchiveSession &admin, int pFolder_id, int pNewParent_id, int pOldParent, int pUser_ID);
QString DocFolderChildren(TArchiveSession &admin, int pFolder_id);
QString DocFolderTotalDocSize(TArchiveSession &admin, int pFolder_id, int pUser_ID);
QString DocFolderAllTotalDocSize(TArchiveSession &admin, int pFolder_id, int pUser_ID);
QString DocFolderFullPath(TArchiveSession &admin, int pFolder_id, const QString &pDelimiter);
QString FolderFullPath(TArchiveSession &admin, int pFolder_id, const QString &pDelimiter);
