// The archive's folders: the folder-code rule against its worked examples (and the same codes on
// both engines), the tree kept whole (no move into its own subtree, no delete that orphans), and
// each folder's row and directory changing together.

#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Folders.h"
#include "server/base/Pellix11_AdoDB.h"
#include "support/ArchiveTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace vhtest;

namespace {

// Checks how folder codes are built, first on plain strings and then through the admin calls on
// SQLite and PostgreSQL, together with adding, locking, deleting, moving and measuring folders. A
// code is made by cutting a window from each sibling's code, raising its tail and joining that to
// the parent's code, and the first three tests follow these steps. The fixture writes folder rows
// directly, so a test can begin with trees the calls would not build, such as a loop. Refused
// calls are compared with the rows, and where directories matter with the tree, taken before them.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------------------------
// The folder-code rule
// ---------------------------------------------------------------------------------------------

TEST(FolderCode, WindowReadsAChildsCodeAsSqlServerDid)
{
    // If n characters stand before the last dot, the window is at most the last n - 1 characters
    // of the text after it. "12 . 19" has three before the dot and keeps "19". "0 . 1. 2" has five
    // and could keep four, but only " 2" follows the dot.
    const struct
    {
        const char *code;
        const char *window;
    } cases[] = {
        {"0 . 1", "1"}, // the text before the last "." is "0 ": one character is kept
        {"0 . 12", "2"},    {"12 . 19", "19"}, // "12 " before the dot: two characters
        {"3. 2", ""}, // "3" before the dot: nothing
        {"0 . 1. 2", " 2"}, {"123", "23"}, // no dot: the whole code counts
        {"0", ""}, // as recoding leaves the children first
        {"  12", "2"}, // leading blanks do not count (LEN of the reversed text)
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(FolderCodeWindow(U(c.code)), U(c.window));
    }
}

TEST(FolderCode, TailIncrement)
{
    // Only the last character is raised, and the text before it stays: "19" keeps its 1 and turns
    // 9 into 10, which gives "110" and not "20". A tail that ends in a letter comes back
    // unchanged.
    const struct
    {
        const char *tail;
        const char *next;
    } cases[] = {
        {"0", "1"}, {"4", "5"}, {"8", "9"}, {"9", "10"}, {"19", "110"}, {"a", "a"}, {"1a", "1a"}, {"Yc", "Yc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(IncrementCodeTail(U(c.tail)), U(c.next));
    }
}

TEST(FolderCode, NextCodeOfTheWorkedExamples)
{
    // Stands for a folder without a parent. Such a folder gets "0 . 1" whatever its siblings are.
    const std::optional<QString> none;
    // A first child is joined with " . " and later ones with ". ". Children "3 . 1" and "3. 2"
    // have the windows "1" and "", so the largest is still "1" and the next code is "3. 2" again.
    // "35 . 4" gives " 4", which sorts below "1" because a blank comes before digits.
    const struct
    {
        const char *what;
        std::optional<QString> parent;
        QStringList children;
        const char *code;
    } cases[] = {
        {"first top folder", none, {}, "0 . 1"},
        {"every top folder after it too", none, {U("0 . 1")}, "0 . 1"},
        {"first child of 3", U("3"), {}, "3 . 1"},
        {"children reset to 0 count as none", U("3"), {U("0"), U("0")}, "3 . 1"},
        {"second child of 3", U("3"), {U("3 . 1")}, "3. 2"},
        {"a one-character parent repeats", U("3"), {U("3 . 1"), U("3. 2")}, "3. 2"},
        {"texts compare, not numbers", U("3"), {U("3 . 1"), U("35 . 4")}, "3. 2"},
        {"tail 9", U("4"), {U("4 . 9")}, "4. 10"},
        {"tail 19", U("12"), {U("12 . 19")}, "12. 110"},
        {"tail ending in a letter", U("A"), {U("XYc")}, "A. Yc"},
        {"under a dotted code", U("0 . 1"), {U("0 . 1 . 1")}, "0 . 1. 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextFolderCode(c.parent, c.children), U(c.code));
    }
}

// ---------------------------------------------------------------------------------------------
// The folder methods on both engines
// ---------------------------------------------------------------------------------------------

class DocFoldersTest : public ArchiveSessionTest
{
protected:
    // Folders as (id, parent, caption, code, map) rows.
    void SeedFolders(const QList<std::tuple<int, int, QString, QString, QString>> &folders)
    {
        QStringList statements;
        // The texts go into the statement as they are, so a caption with a single quote would
        // break it. Owner and user are both 9, a number no session here uses, and a null map is
        // stored as an empty text.
        for (const auto &[id, parent, caption, code, map] : folders)
            statements.append(QStringLiteral("INSERT INTO Folders (Folder_id, Parent_id, Caption, Folder_code, Map, "
                                             "Doc_count, Locked, Owner_USer_ID, User_id) VALUES (%1, %2, '%3', '%4', "
                                             "'%5', 0, 0, 9, 9)")
                                  .arg(id)
                                  .arg(parent)
                                  .arg(caption, code, map));
        Seed(statements);
    }

    QStringList Folders()
    {
        // Map is left out, so expected rows can be written down without knowing the directory
        // names.
        return Rows(U("SELECT Folder_id, Parent_id, Caption, Folder_code FROM Folders ORDER BY Folder_id"));
    }
};

TEST_P(DocFoldersTest, CodesAreTheSameOnBothEngines)
{
    SeedFolders({{3, 0, U("A"), U("3"), QString()},
                 {4, 3, U("B"), U("3 . 1"), QString()},
                 {5, 0, U("C"), U("12"), QString()},
                 {6, 5, U("D"), U("12 . 19"), QString()}});
    // Folder 4 has no children and gets a first child's code. Folder 99 does not exist and is
    // treated like the top level, so it gives "0 . 1" and no error.
    const struct
    {
        int parent;
        const char *code;
    } cases[] = {{0, "0 . 1"}, {3, "3. 2"}, {4, "3 . 1 . 1"}, {5, "12. 110"}, {99, "0 . 1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(Run([&] { return admin().GetNextFolderCode(c.parent); }), U(c.code));
        EXPECT_EQ(Run([&] { return admin().DocGetNextFolderCode(c.parent); }), U(c.code));
    }
}

TEST_P(DocFoldersTest, AddMakesTheRowAndItsDirectory)
{
    // Run as the first session user, number 1. The two folders after it belong to user 4.
    const int main = Run([&] { return admin().DocFolderAdd(0, U("Main"), QString(), kUser); });
    ActAs(4); // the owner is the session's user, not the number sent (99)
    const int letters = Run([&] { return admin().DocFolderAdd(main, U("Letters; O'Brien's"), QString(), 99); });
    const int second = Run([&] { return admin().DocFolderAdd(main, U("Bills"), QString(), 4); });
    ASSERT_EQ((QList<int>{main, letters, second}), (QList<int>{1, 2, 3})) << ErrorText().toStdString();
    // The codes show the rule at work: the first child of "0 . 1" gets "0 . 1 . 1", and the second
    // gets "0 . 1. 2". The caption with a semicolon and quotes is stored unchanged.
    EXPECT_EQ(Rows(U("SELECT Folder_id, Parent_id, Caption, Doc_count, Locked, Owner_USer_ID, User_id, Folder_code "
                     "FROM Folders ORDER BY Folder_id")),
              (QStringList{U("1|0|Main|0|0|1|1|0 . 1"), U("2|1|Letters; O'Brien's|0|0|4|4|0 . 1 . 1"),
                           U("3|1|Bills|0|0|4|4|0 . 1. 2")}));
    QStringList maps = Rows(U("SELECT Map FROM Folders"));
    // The query has no order, so the names are sorted here before they are compared with the tree.
    maps.sort();
    for (const QString &map : maps)
        EXPECT_TRUE(QRegularExpression(U("^\\{[0-9A-F-]{36}\\}$")).match(map).hasMatch()) << map.toStdString();
    EXPECT_EQ(StoredTree(), maps); // one directory per folder, directly under the root
}

TEST_P(DocFoldersTest, AFailedAddLeavesNoRowAndNoDirectory)
{
    // The storage directory named here does not exist, so the folder's own directory cannot be
    // made in it.
    Seed({U("UPDATE Settings SET Setting_value = '") + root() + U("/missing' WHERE Setting_id = 2")});
    EXPECT_EQ(Run([&] { return admin().DocFolderAdd(0, U("Main"), QString(), kUser); }), 0);
    EXPECT_FALSE(ErrorText().isEmpty());
    // The second failure is on the other side: the storage works again, but the table in place of
    // Folders has only an id column and cannot take the row.
    Seed({U("UPDATE Settings SET Setting_value = '") + m_storage.path() + U("' WHERE Setting_id = 2"),
          U("ALTER TABLE Folders RENAME TO Folders_Gone"),
          U("CREATE TABLE Folders (Folder_id INTEGER NOT NULL)")}); // the row cannot be written
    EXPECT_EQ(Run([&] { return admin().DocFolderAdd(0, U("Main"), QString(), kUser); }), 0);
    EXPECT_FALSE(ErrorText().isEmpty());
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Folders")).toInt(), 0);
    // A directory made before the row failed must have been removed again, so the tree is empty.
    EXPECT_EQ(StoredTree(), QStringList());
}

TEST_P(DocFoldersTest, EditLockAndUnlock)
{
    SeedFolders({{1, 0, U("Main"), U("0 . 1"), QString()}});
    EXPECT_TRUE(Run([&] { return admin().DocFolderEdit(1, U("Renamed; 'x'"), QString(), kUser); }));
    // The holder is the session's user, not the number sent (99).
    const struct
    {
        const char *what;
        int user;
        std::function<bool(TMethodAdmin &)> call;
        const char *row; // Caption|Locked|User_id
    } steps[] = {
        {"lock", 5, [](TMethodAdmin &a) { return a.DocFolderLock(1, 99); }, "Renamed; 'x'|1|5"},
        {"another user takes the lock", 6, [](TMethodAdmin &a) { return a.DocFolderLock(1, 99); }, "Renamed; 'x'|1|6"},
        {"unlock gives it back to the owner", 7, [](TMethodAdmin &a) { return a.DocFolderUnlock(1, 7); },
         "Renamed; 'x'|0|9"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        ActAs(s.user);
        EXPECT_TRUE(Run([&] { return s.call(admin()); })) << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT Caption, Locked, User_id FROM Folders")), QStringList{U(s.row)});
    }
}

TEST_P(DocFoldersTest, DeleteRemovesRowAndDirectoryOrNeither)
{
    const QString a = NewFolderMap(), b = NewFolderMap(), c = NewFolderMap(), d = NewFolderMap();
    SeedFolders({{1, 0, U("With a document"), U("0 . 1"), a},
                 {2, 0, U("With a sub-folder"), U("0 . 1"), b},
                 {3, 2, U("Sub-folder"), U("0 . 1 . 1"), c},
                 {4, 0, U("With a stray file"), U("0 . 1"), d},
                 {5, 0, U("Kept in the root"), U("0 . 1"), QString()}});
    // The document needs only a row to keep folder 1 from being deleted. It has no version and no
    // file.
    Seed({U("INSERT INTO Doc_Store (Doc_id, Folder_id, Doc_name) VALUES (1, 1, 'a.pdf')")});
    for (const QString &map : {a, b, c, d})
        ASSERT_TRUE(QDir(root()).mkdir(map));
    // No row tells of this file, so folder 4 looks empty to the database and only its directory
    // can stop the delete.
    QFile stray(root() + u'/' + d + U("/stray.bin"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // Folder 5 has an empty Map, so its directory would be the root itself. This file and the root
    // must outlive the delete of that folder's row.
    QFile inRoot(root() + U("/kept.bin"));
    ASSERT_TRUE(inRoot.open(QIODevice::WriteOnly));
    inRoot.close();

    // The order matters: folder 2 is refused while folder 3 is in it, and the same call succeeds
    // once 3 has been deleted.
    const struct
    {
        int folder;
        bool deleted;
        const char *message; // empty: any message
    } cases[] = {
        {1, false, "Folder has child documents"},
        {2, false, "Folder has child folders"},
        {4, false, ""}, // its directory is not empty
        {9, false, "The folder (9) does not exist."},
        {3, true, ""},
        {2, true, ""}, // once its sub-folder is gone
        {5, true, ""}, // the root stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        // Both snapshots are taken again for each case, as the later deletes do change the rows
        // and the tree.
        const QStringList before = Folders();
        const QStringList tree = StoredTree();
        EXPECT_EQ(Run([&] { return admin().DocFolderDelete(c.folder, kUser); }), c.deleted);
        if (c.deleted) {
            EXPECT_EQ(ErrorText(), QString());
            EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Folders WHERE Folder_id = ?"), {c.folder}).toInt(), 0);
        } else {
            EXPECT_EQ(Folders(), before);
            EXPECT_EQ(StoredTree(), tree);
            EXPECT_FALSE(ErrorText().isEmpty());
            if (*c.message) {
                EXPECT_EQ(ErrorText(), U(c.message));
            }
        }
    }
    // The directories of folders 2 and 3 are gone. Those of the refused folders 1 and 4 remain,
    // with the stray file, and so does the file in the root.
    QStringList left{a, d, d + U("/stray.bin"), U("kept.bin")};
    left.sort();
    EXPECT_EQ(StoredTree(), left);
    EXPECT_TRUE(QFileInfo(root()).isDir());
}

TEST_P(DocFoldersTest, MoveRecodesBothParentsAndRefusesItsOwnSubtree)
{
    SeedFolders({{1, 0, U("Main"), U("7"), QString()},
                 {2, 1, U("Archive"), U("7 . 1"), QString()},
                 {3, 2, U("Letters"), U("7 . 1 . 1"), QString()},
                 {4, 1, U("Bills"), U("7. 2"), QString()},
                 {5, 0, U("Other"), U("8"), QString()}});
    const QStringList before = Folders();
    // The folder itself, its child and its grandchild, so the check has to follow the parents all
    // the way up and not just one step.
    for (const int into : {1, 2, 3}) {
        SCOPED_TRACE(into);
        EXPECT_FALSE(Run([&] { return admin().DocFolderMove(1, into, 0, kUser); }));
        EXPECT_EQ(ErrorText(), U("A folder cannot be moved into itself or one of its sub-folders"));
        EXPECT_EQ(Folders(), before);
    }

    // The third number is the parent the folder leaves: 1 here, and 0 for the top folder in the
    // loop above.
    EXPECT_TRUE(Run([&] { return admin().DocFolderMove(2, 5, 1, kUser); })) << ErrorText().toStdString();
    // Both parents' children are coded afresh. Bills is now the only child of Main and drops from
    // "7. 2" to "7 . 1". Archive becomes the first child of "8", and Letters below it follows with
    // "8 . 1 . 1". The parents keep their own codes.
    EXPECT_EQ(Folders(),
              (QStringList{U("1|0|Main|7"), U("2|5|Archive|8 . 1"), U("3|2|Letters|8 . 1 . 1"), U("4|1|Bills|7 . 1"),
                           U("5|0|Other|8")}));
}

TEST_P(DocFoldersTest, ChildrenAndFullPaths)
{
    // Folders 7 and 8 are each other's parent, and the parent of 9 does not exist. Walks down and
    // up the tree must both end on such rows.
    SeedFolders({{1, 0, U("Main"), U("0 . 1"), QString()},
                 {2, 1, U("Archive"), U(""), QString()},
                 {3, 2, U("Letters"), U(""), QString()},
                 {4, 1, U("Bills"), U(""), QString()},
                 {5, 0, U("Other"), U(""), QString()},
                 {7, 8, U("Loop A"), U(""), QString()},
                 {8, 7, U("Loop B"), U(""), QString()},
                 {9, 41, U("Lost parent"), U(""), QString()}});
    // The list of children starts with the folder itself and goes level by level, so 1 is followed
    // by 2 and 4, then by 3. An unknown folder such as 42 still lists itself but has an empty
    // path.
    const struct
    {
        int folder;
        const char *children;
        const char *path;
    } cases[] = {
        {1, "1,2,4,3", "Main\\Archive\\Letters"}, // 4's parent is listed before 3's
        {3, "3", "Main\\Archive\\Letters"},
        {5, "5", "Other"},
        {7, "7,8", "Loop B\\Loop A"}, // the walk stops where it began
        {9, "9", "Lost parent"},
        {42, "42", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(Run([&] { return admin().DocFolderChildren(c.folder); }), U(c.children));
        // The first case lists the children of folder 1 but checks the path of folder 3, which is
        // three levels deep.
        const int pathOf = c.folder == 1 ? 3 : c.folder;
        EXPECT_EQ(Run([&] { return admin().DocFolderFullPath(pathOf, U("\\")); }), U(c.path));
        EXPECT_EQ(Run([&] { return admin().FolderFullPath(pathOf, U("\\")); }), U(c.path));
    }
}

TEST_P(DocFoldersTest, SizeCountsTheCurrentVersionsOfTheFoldersOwnDocuments)
{
    SeedFolders({{1, 0, U("Main"), U("0 . 1"), QString()}, {2, 1, U("Sub"), U("0 . 1 . 1"), QString()}});
    // Document 1 is at version 1, so the 5 bytes of its version 0 do not count, and document 3
    // lies in the sub-folder. That leaves twice 2000000000 bytes, a sum beyond a 32-bit int.
    Seed({U("INSERT INTO Doc_Store (Doc_id, Folder_id, Doc_ver) VALUES (1, 1, 1), (2, 1, 0), (3, 2, 0)"),
          U("INSERT INTO Doc_Ver (Doc_id, Doc_ver, Doc_size) VALUES (1, 0, 5), (1, 1, 2000000000), "
            "(2, 0, 2000000000), (3, 0, 2000000000)")});
    // 4000000000 / 1048576 is about 3814.7, shown as a whole number with a thousands separator.
    EXPECT_EQ(Run([&] { return admin().DocFolderTotalDocSize(1, kUser); }), U("3,815 MB")); // 4e9 bytes
    EXPECT_EQ(Run([&] { return admin().DocFolderTotalDocSize(5, kUser); }), U("0 KB"));
    EXPECT_EQ(Run([&] { return admin().DocFolderAllTotalDocSize(1, kUser); }), QString());
}

TEST_P(DocFoldersTest, ASessionThatHasNotLoggedInIsRefused)
{
    SeedFolders({{1, 0, U("Main"), U("0 . 1"), QString()}});
    // The session ends only after the seeding, so folder 1 exists and a refusal cannot come from a
    // missing folder.
    LogOut();
    const QStringList before = Folders();
    const struct
    {
        const char *what;
        std::function<QVariant(TMethodAdmin &)> call;
        // Each call fails with the empty value of its own type: an empty text, 0 or false.
        QVariant failure;
    } calls[] = {
        {"GetNextFolderCode", [](TMethodAdmin &a) { return QVariant(a.GetNextFolderCode(0)); }, QString()},
        {"DocFolderAdd", [](TMethodAdmin &a) { return QVariant(a.DocFolderAdd(0, U("x"), QString(), 1)); }, 0},
        {"DocFolderEdit", [](TMethodAdmin &a) { return QVariant(a.DocFolderEdit(1, U("x"), QString(), 1)); }, false},
        {"DocFolderDelete", [](TMethodAdmin &a) { return QVariant(a.DocFolderDelete(1, 1)); }, false},
        {"DocFolderLock", [](TMethodAdmin &a) { return QVariant(a.DocFolderLock(1, 1)); }, false},
        {"DocFolderMove", [](TMethodAdmin &a) { return QVariant(a.DocFolderMove(1, 0, 0, 1)); }, false},
        {"DocFolderChildren", [](TMethodAdmin &a) { return QVariant(a.DocFolderChildren(1)); }, QString()},
        {"DocFolderFullPath", [](TMethodAdmin &a) { return QVariant(a.DocFolderFullPath(1, U("/"))); }, QString()},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run([&] { return c.call(admin()); }), c.failure);
        EXPECT_EQ(ErrorText(), U("You have no premission to do this task"));
    }
    EXPECT_EQ(Folders(), before);
    // The seeded folder has no directory, so an entry here could only come from the refused
    // DocFolderAdd.
    EXPECT_EQ(StoredTree(), QStringList());
}

// The tests of the fixture run once per engine with the same expected codes and texts, so a
// difference between the engines shows as a failure of one of them.
INSTANTIATE_TEST_SUITE_P(Engines, DocFoldersTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
