/*
 * Keeps the archive's folder tree: rows of Folders linked by Parent_id, directories found through
 * Map, and a dotted Folder_code for the place in the tree. The first functions work out codes from
 * text alone, the next ones apply them to the database and walk the tree, and the client's calls
 * at the end wrap both. A code is built on the parent's code and those of the siblings, so a move
 * renumbers from the top down. Directories depend on Map and not on the parent or caption, so
 * moving or renaming a folder leaves the disk as it is.
 */
#include "server/archive/Doc_Folders.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {

QString Reversed(const QString &text)
{
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

// A code's length without its trailing blanks.
qsizetype CodeLength(const QString &text)
{
    qsizetype length = text.size();
    while (length > 0 && text.at(length - 1) == u' ')
        --length;
    return length;
}

// The order of code windows: letter case and trailing blanks do not count.
bool CodeTextLess(const QString &a, const QString &b)
{
    return QStringView(a).left(CodeLength(a)).compare(QStringView(b).left(CodeLength(b)), Qt::CaseInsensitive) < 0;
}

} // namespace

// ---- The folder-code rule ------------------------------------------------------------------------

QString FolderCodeWindow(const QString &childCode)
{
    // Reverse(Left(Substring(Reverse(c), 0, LEN(Reverse(c)) - charindex('.', Reverse(c))), 2)):
    // a SUBSTRING from position 0 gives one character less than its length asks for.
    const QString reversed = Reversed(childCode);
    // "0 . 1. 2" reversed is "2 .1 . 0": 8 characters with the dot at index 2, so length is 8 - 3
    // = 5. One less is 4, which gives "2 .1"; its first two characters, turned back, are " 2". A
    // code without a dot, such as "0", is left with 1 - 0 - 1 = 0 characters, an empty window.
    const qsizetype length = CodeLength(reversed) - (reversed.indexOf(u'.') + 1);
    // The lower bound of 0 matters: QString::left takes a negative length as the whole text.
    return Reversed(reversed.left(std::max<qsizetype>(length - 1, 0)).left(2));
}

// Looks at the last character alone: "2" gives "3", "12" gives "13" and "9" gives "10". A tail
// that is empty or does not end in a digit comes back unchanged.
QString IncrementCodeTail(const QString &tail)
{
    if (tail.isEmpty() || !tail.back().isDigit())
        return tail;
    const QChar last = tail.back();
    if (last == u'9')
        return tail.left(tail.size() - 1) + QStringLiteral("10");
    return tail.left(tail.size() - 1) + QChar(last.unicode() + 1);
}

// With parent "0 . 1" and children up to "0 . 1. 2", the largest window is " 2", working becomes
// "0 . 1. 2", its last word is "2", and the answer is "0 . 1. 3".
QString NextFolderCode(const std::optional<QString> &parentCode, const QStringList &childCodes)
{
    std::optional<QString> largest;
    for (const QString &code : childCodes) {
        const QString window = FolderCodeWindow(code);
        // Windows are compared as text, not as numbers. The leading blank that a one-digit window
        // can carry sorts before the digits, so " 9" comes before "10".
        if (!largest || CodeTextLess(*largest, window))
            largest = window;
    }
    // Without children, or with blank windows alone, the count starts from "0" and ends in the
    // first-child case below.
    QString working = QStringLiteral("0");
    if (largest && !largest->trimmed().isEmpty())
        working = parentCode ? *parentCode + u'.' + *largest : QString();

    // CutWord takes words off working until nothing is left, so the full text is kept here for
    // cutting the prefix. After the loop, tail is the last word between dots.
    const QString whole = working;
    QString tail;
    while (!working.trimmed().isEmpty())
        tail = CutWord(working, TCharSet{u'.'}).trimmed();
    if (tail.isEmpty())
        tail = QStringLiteral("0");
    // The size test covers the "0" put in for an empty tail, which is not part of an empty whole.
    const QString prefix = whole.size() >= tail.size() ? whole.left(whole.size() - tail.size()) : QString();
    const QString code = prefix.trimmed() + u' ' + IncrementCodeTail(tail);
    // " 1" with nothing before it means that there was no numbering to continue. Parent "0 . 1"
    // then gives "0 . 1 . 1", and a parent without a code gives "0 . 1".
    if (code == QStringLiteral(" 1"))
        return parentCode.value_or(QStringLiteral("0")) + QStringLiteral(" . 1");
    return code;
}

// ---- On the database -------------------------------------------------------------------------------

QString NextFolderCodeOf(TDbConnection &db, int parentId)
{
    QSqlQuery parent = db.exec(QStringLiteral("SELECT Folder_code FROM Folders WHERE Folder_id = ?"), {parentId});
    std::optional<QString> parentCode;
    // A parent without a row and one whose code is null are treated alike: parentCode stays unset.
    if (parent.next() && !parent.value(0).isNull())
        parentCode = parent.value(0).toString();
    QSqlQuery children = db.exec(
        QStringLiteral("SELECT Folder_code FROM Folders WHERE Parent_id = ? AND Folder_code IS NOT NULL"), {parentId});
    QStringList codes;
    while (children.next())
        codes.append(children.value(0).toString());
    return NextFolderCode(parentCode, codes);
}

namespace {

// Renumbers the children of one folder in the order of their ids, going down into each before the
// next. A child's code is written before the recursion because the codes below are built on it.
// seen stops a loop in the parent links from recursing without end.
void Recode(TDbConnection &db, int parentId, QSet<int> &seen)
{
    // The old codes have to go first, or the largest of them would be counted on from. "0" has no
    // dot, so its window is blank and does not count: under "0 . 1" the first child gets "0 . 1 .
    // 1" and the second "0 . 1. 2".
    db.exec(QStringLiteral("UPDATE Folders SET Folder_code = ? WHERE Parent_id = ?"), {QStringLiteral("0"), parentId});
    QSqlQuery children = db.exec(QStringLiteral("SELECT Folder_id FROM Folders WHERE Parent_id = ? ORDER BY Folder_id"),
                                 {parentId});
    // The ids are read to the end first, since the loop below updates the same table.
    QList<int> ids;
    while (children.next())
        ids.append(children.value(0).toInt());
    for (const int id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        db.exec(QStringLiteral("UPDATE Folders SET Folder_code = ? WHERE Folder_id = ?"),
                {NextFolderCodeOf(db, parentId), id});
        Recode(db, id, seen);
    }
}

// Every (folder, parent) pair, in the order of parent and folder.
QList<QPair<int, int>> FolderPairs(TDbConnection &db)
{
    QSqlQuery rows = db.exec(QStringLiteral("SELECT Folder_id, Parent_id FROM Folders ORDER BY Parent_id, Folder_id"));
    QList<QPair<int, int>> pairs;
    while (rows.next())
        pairs.append({rows.value(0).toInt(), rows.value(1).toInt()});
    return pairs;
}

// result is both the answer and the record of what was visited, so a folder is added once and a
// loop in the links ends. The test is for a parent anywhere in result, so siblings may be found
// deeper in the recursion: with 2 and 4 under 1, and 3 under 2, the order from 1 is 1, 2, 4, 3.
void Collect(const QList<QPair<int, int>> &pairs, int folderId, QList<int> &result)
{
    if (!result.contains(folderId))
        result.append(folderId);
    for (const auto &[folder, parent] : pairs) {
        if (result.contains(parent) && !result.contains(folder)) {
            result.append(folder);
            Collect(pairs, folder, result);
        }
    }
}

} // namespace

void RecodeChildFolders(TDbConnection &db, int parentId)
{
    // The starting folder counts as seen, so one that is its own parent keeps the "0" and is not
    // numbered among its children.
    QSet<int> seen{parentId};
    Recode(db, parentId, seen);
}

// The folder itself comes first, even when it has no row or no children. DocFolderMove relies on
// this to refuse a move of a folder into itself.
QList<int> FolderAndDescendants(TDbConnection &db, int folderId)
{
    QList<int> result;
    Collect(FolderPairs(db), folderId, result);
    return result;
}

QString FolderChildrenText(TDbConnection &db, int folderId)
{
    QStringList ids;
    for (const int id : FolderAndDescendants(db, folderId))
        ids.append(QString::number(id));
    return ids.join(u',');
}

QString FolderFullPathText(TDbConnection &db, int folderId, const QString &delimiter)
{
    // All folders are read in one query and the climb happens in memory, instead of one query for
    // each level.
    QSqlQuery rows = db.exec(QStringLiteral("SELECT Folder_id, Parent_id, Caption FROM Folders"));
    QHash<int, QPair<int, QString>> folders;
    while (rows.next())
        folders.insert(rows.value(0).toInt(), {rows.value(1).toInt(), rows.value(2).toString()});
    QString path;
    QSet<int> seen;
    // Climbs from the folder to the top, putting each caption in front: 7 "Scans" under 3 "Lab"
    // under 0 gives "Lab\Scans" with a backslash as delimiter. It ends at parent 0, at an id
    // without a row, or at a folder already passed, such as one that is its own parent. An unknown
    // folderId gives an empty path.
    for (int id = folderId; id != 0 && folders.contains(id) && !seen.contains(id); id = folders.value(id).first) {
        seen.insert(id);
        if (!path.isEmpty())
            path.prepend(delimiter);
        path.prepend(folders.value(id).second);
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: folders
// ---------------------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

// Called after rmdir has failed, to find the reason for the log. QDir::rmdir removes empty
// directories only, so one that exists and is a directory most likely still has something in it.
QString RemoveDirectoryFailure(const QString &directory)
{
    const QFileInfo info(directory);
    if (!info.exists())
        return LogDetail(QStringLiteral("The folder's directory does not exist: ") + directory);
    if (!info.isDir())
        return LogDetail(QStringLiteral("The folder's directory is not a directory: ") + directory);
    return LogDetail(QStringLiteral("The folder's directory is not empty or cannot be removed: ") + directory);
}

} // namespace

// Only reads: the code is not reserved, so two calls without a folder added between them give the
// same answer. DocGetNextFolderCode works out the same code and differs in how a failure is
// reported.
QString GetNextFolderCode(TArchiveSession &admin, int parent_Id)
{
    return ArchiveCall(admin, TArchiveReport::Raise, QString(), QString(),
                       [&] { return NextFolderCodeOf(Db(admin), parent_Id); });
}

QString DocGetNextFolderCode(TArchiveSession &admin, int parent_Id)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocGetNextFolderCode:"), QString(),
                       [&] { return NextFolderCodeOf(Db(admin), parent_Id); });
}

int DocFolderAdd(TArchiveSession &admin, int pParent_id, const QString &pFolderName, const QString &, int pUser_ID)
{
    pUser_ID = SessionUserOr(pUser_ID);
    return ArchiveCall(admin, TArchiveReport::SessionError, QString(), 0, [&] {
        const QString root = ArchiveStorageRoot(admin);
        TArchiveChange change(Db(admin));
        const QString map = NewFolderMap();
        const QString directory = FolderDirectory(root, map);
        if (!QDir().mkpath(directory))
            RaiseFileFailure(TSvrText::FolderNotMadeSeeLog,
                             QStringLiteral("Cannot make the folder's directory ") + directory);
        // Registered once the directory is there, so a failure in the key, the code or the insert
        // takes it away again. rmdir leaves a directory alone that has something in it.
        change.onUndo([directory] { QDir().rmdir(directory); });
        const int key = NextArchiveKey(admin, QStringLiteral("Folders"), QStringLiteral("Folder_id"));
        // The code is worked out before the INSERT runs, so the new folder is not among the
        // siblings it is counted from. Owner and user start out the same; DocFolderLock later
        // changes User_id alone.
        Db(admin).exec(
            QStringLiteral("INSERT INTO Folders (Folder_id, Parent_id, Caption, Doc_count, Map, Locked, "
                           "Owner_USer_ID, User_id, Folder_code) VALUES (?, ?, ?, 0, ?, 0, ?, ?, ?)"),
            {key, pParent_id, pFolderName, map, pUser_ID, pUser_ID, NextFolderCodeOf(Db(admin), pParent_id)});
        change.commit();
        return key;
    });
}

bool DocFolderEdit(TArchiveSession &admin, int pFolder_id, const QString &pFolderName, const QString &, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // The caption is not part of the directory or the code, so a new name needs neither a file
        // operation nor a renumbering.
        Db(admin).exec(QStringLiteral("UPDATE Folders SET Caption = ? WHERE Folder_id = ?"), {pFolderName, pFolder_id});
    });
}

bool DocFolderDelete(TArchiveSession &admin, int pFolder_id, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        TDbConnection &db = Db(admin);
        const QString root = ArchiveStorageRoot(admin);
        TArchiveChange change(db);
        // Counts the Doc_Store rows themselves instead of relying on Doc_count, which grows with
        // versions.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_Store WHERE Folder_id = ?"), {pFolder_id}).toInt() >= 1)
            throw Exception(SvrText(TSvrText::FolderHasChildDocuments));
        // Its sub-folders would be left without a parent the tree can reach.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Folders WHERE Parent_id = ? AND Folder_id <> ?"),
                      {pFolder_id, pFolder_id})
                .toInt()
            >= 1)
            throw Exception(SvrText(TSvrText::FolderHasChildFolders));
        // Has to be read before the DELETE, as the row holds the only link to the directory used
        // here.
        const QString map = FolderMap(db, pFolder_id);
        db.exec(QStringLiteral("DELETE FROM Folders WHERE Folder_id = ?"), {pFolder_id});
        // A blank Map is the storage root itself, which stays.
        if (!map.trimmed().isEmpty()) {
            const QString directory = FolderDirectory(root, map);
            // Comes after the DELETE but inside the change: when the directory cannot be removed,
            // the failure raised keeps the commit from being reached.
            if (!QDir().rmdir(directory))
                RaiseFileFailure(TSvrText::FolderNotRemovedSeeLog, RemoveDirectoryFailure(directory));
            // Makes the directory again if the commit fails, so that the row that stays still has
            // one. It was empty when removed, so nothing else needs restoring.
            change.onUndo([directory] { QDir().mkpath(directory); });
        }
        change.commit();
    });
}

bool DocFolderLock(TArchiveSession &admin, int pFolder_id, int pUser_ID)
{
    pUser_ID = SessionUserOr(pUser_ID);
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        Db(admin).exec(QStringLiteral("UPDATE Folders SET Locked = 1, User_id = ? WHERE Folder_id = ?"),
                       {pUser_ID, pFolder_id});
    });
}

bool DocFolderUnlock(TArchiveSession &admin, int pFolder_id, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // Gives User_id back to the owner, undoing what DocFolderLock wrote there; Owner_USer_ID
        // is left untouched by both calls.
        Db(admin).exec(QStringLiteral("UPDATE Folders SET Locked = 0, User_id = Owner_USer_ID WHERE Folder_id = ?"),
                       {pFolder_id});
    });
}

bool DocFolderMove(TArchiveSession &admin, int pFolder_id, int pNewParent_id, int pOldParent, int)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        TDbConnection &db = Db(admin);
        TArchiveChange change(db);
        // Putting a folder under itself or one of its descendants would cut that branch off the
        // tree as a loop. The list includes the folder itself, so that case is refused as well.
        if (FolderAndDescendants(db, pFolder_id).contains(pNewParent_id))
            throw Exception(SvrText(TSvrText::AFolderCannotBeMovedInto));
        db.exec(QStringLiteral("UPDATE Folders SET Parent_id = ? WHERE Folder_id = ?"), {pNewParent_id, pFolder_id});
        // Runs after the new Parent_id is written, so the moved folder is numbered among its new
        // siblings and its whole branch follows. The second call closes the gap it left.
        // pOldParent is taken from the caller, not read from the row.
        RecodeChildFolders(db, pNewParent_id);
        RecodeChildFolders(db, pOldParent);
        change.commit();
    });
}

QString DocFolderChildren(TArchiveSession &admin, int pFolder_id)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocFolderChildren:"), QString(),
                       [&] { return FolderChildrenText(Db(admin), pFolder_id); });
}

QString DocFolderTotalDocSize(TArchiveSession &admin, int pFolder_id, int)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocFolderTotalDocSize:"), QString(), [&] {
        // The join on Doc_ver counts the current version of each document, not older ones, and
        // sub-folders are left out. The cast is needed because Doc_size has 32 bits: two files of
        // 1,500,000,000 bytes add up to 3,000,000,000, above the limit of 2,147,483,647. Without
        // documents the sum is null and reads as 0.
        const QVariant total = Db(admin).scalar(
            QStringLiteral("SELECT SUM(CAST(Doc_Ver.Doc_size AS BIGINT)) FROM Doc_Store INNER JOIN Doc_Ver ON "
                           "Doc_Store.Doc_id = Doc_Ver.Doc_id AND Doc_Store.Doc_ver = Doc_Ver.Doc_ver "
                           "WHERE Doc_Store.Folder_id = ?"),
            {pFolder_id});
        return FormatFileSize(double(total.toLongLong()));
    });
}

QString DocFolderAllTotalDocSize(TArchiveSession &admin, int, int)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QString(), QString(), [] { return QString(); });
}

QString DocFolderFullPath(TArchiveSession &admin, int pFolder_id, const QString &pDelimiter)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocFolderFullPath:"), QString(),
                       [&] { return FolderFullPathText(Db(admin), pFolder_id, pDelimiter); });
}

// The same answer under a second name; a failure is therefore logged under DocFolderFullPath.
QString FolderFullPath(TArchiveSession &admin, int pFolder_id, const QString &pDelimiter)
{
    return DocFolderFullPath(admin, pFolder_id, pDelimiter);
}
