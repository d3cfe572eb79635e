// Moves, locks and deletions of the archive's documents and treatments, through the session's
// methods on both engines: the rows and the files under the storage root are checked together
// after every case, and a failure anywhere leaves both as they were.

#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/Method_Admin.h"
#include "server/archive/Doc_Moves.h"
#include "server/archive/Doc_Recovery.h"
#include "server/files/File_Store.h"
#include "support/ArchiveTestSupport.h"
#include "support/DbTestDatabase.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vhtest;

namespace {

// Drives the session's archive methods against a small world of three folders and checks what each
// call did to the tables and to the disk. A case builds its documents with AddDocument, which
// writes rows and files that agree, then makes the call inside Run and compares rows through Rows
// and files through FileIn. Calls that must be refused or undone are checked with Snapshot, taken
// once after the case is arranged and once after the call. Several tests run their cases in one
// database without resetting it, so documents get their own numbers and the order of some case
// tables matters.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The tables a document's rows live in, and what a snapshot reads of each.
const char *const kSnapshotQueries[] = {
    "SELECT Folder_id, Doc_count FROM Folders ORDER BY Folder_id",
    "SELECT Doc_id, Treatment_id, Folder_id, Doc_ver, Locked, User_id FROM Doc_Store ORDER BY Doc_id",
    "SELECT Doc_id, Doc_ver, Folder_ID, Doc_map, Remarks, User_id FROM Doc_Ver ORDER BY Doc_id, Doc_ver",
    "SELECT Treatment_id, Folder_id, Locked, User_Id FROM Doc_TreatmentStore ORDER BY Treatment_id",
    "SELECT Doc_id, Folder_ID FROM Keywords ORDER BY Doc_id",
    "SELECT Doc_Id, Folder_Id FROM SecFolderDoc ORDER BY Doc_Id",
    "SELECT Doc_id, Folder_id FROM Doc_Assignent ORDER BY Doc_id",
    "SELECT Doc_id, Folder_ID FROM DocumentTransitionHistory ORDER BY Doc_id",
    "SELECT Doc_id, Folder_ID FROM WorkflowInbox ORDER BY Doc_id",
    "SELECT Doc_id, Folder_ID FROM WorkflowProcessInstance ORDER BY Doc_id",
    "SELECT Doc_id, Field_id FROM VellidorInfo ORDER BY Doc_id",
    "SELECT Doc_id, Rel_Doc_ID FROM Doc_RelationShips ORDER BY Doc_id, Rel_Doc_ID",
};

// The tables that hold rows of a document.
const char *const kDocumentTables[] = {
    "Doc_Ver",           "VellidorInfo",
    "Doc_Store",         "Keywords",
    "Doc_RelationShips", "SecFolderDoc",
    "Doc_Assignent",     "DocumentTransitionHistory",
    "WorkflowInbox",     "WorkflowProcessInstance",
};

// The folders every case starts with (each counting 10 documents): the key and the directory
// under the storage root (empty: the root itself).
struct TFolder
{
    int id;
    const char *map;
};
// Folders 1 and 2 are directories inside the directory of folder 3, the root. Listing the tree
// under the root therefore covers all three, and a move into or out of folder 3 crosses between a
// directory and its parent.
const TFolder kFolders[] = {
    {1, "{AAAAAAAA-0000-0000-0000-000000000001}"}, {2, "{BBBBBBBB-0000-0000-0000-000000000002}"}, {3, ""}};

// One version of a document: its number, the folder it was written in, and the version whose
// stored name it repeats (-1: a name of its own), as a move repeats the current one.
struct TVersion
{
    int ver;
    int folderId;
    // An index into the version list, not a version number; the two agree here because the lists
    // count from 0. It has to point to an earlier entry, since AddDocument looks the name up among
    // those already given: {2, 2, 1} is version 2, in folder 2, with the file of entry 1.
    int sameFileAs = -1;
};

// The helpers take folder keys and stored names and turn them into paths through FolderDirectory,
// so a case never spells out a directory itself. Connection, storage root and session come from
// the base fixture.
class DocMovesTest : public ArchiveSessionTest
{
protected:
    void SetUp() override
    {
        ArchiveSessionTest::SetUp();
        for (const TFolder &folder : kFolders) {
            // The counter starts at 10 rather than 0, so that a step down shows as clearly as a
            // step up. AddDocument leaves it alone: only the calls under test change it.
            Seed(
                {U("INSERT INTO Folders (Folder_id, Parent_id, Caption, Doc_count, Map, Locked, Owner_USer_ID, User_id) "
                   "VALUES (%1, 0, 'F%1', 10, '%2', 0, 5, 5)")
                     .arg(folder.id)
                     .arg(U(folder.map))});
            // The root's empty map is passed as ".", because QDir::mkpath refuses an empty path.
            ASSERT_TRUE(QDir(root()).mkpath(U(folder.map).isEmpty() ? U(".") : U(folder.map)));
        }
    }

    // Knows only the keys in kFolders. Another key gives an empty string, which QDir takes for the
    // current directory, so callers have to keep to 1, 2 and 3.
    QString FolderDirectory(int folderId) const
    {
        for (const TFolder &folder : kFolders) {
            if (folder.id == folderId)
                return QDir(root()).filePath(U(folder.map));
        }
        return QString();
    }

    // Adds the document with its versions (the last one current), their files in the folders
    // the versions name (a version that repeats an earlier one's file has it moved to its own), and one row in each
    // table that refers to it, with the folder the document is in. Gives the stored name of every version, by number.
    QStringList AddDocument(int docId, int folderId, int treatmentId, const QList<TVersion> &versions, int locked = 0,
                            int userId = 5)
    {
        QStringList names;
        // The document's own row names the last version in the list as the current one. With an
        // empty list it says version 0 while Doc_Ver gets no row at all, which is the state the
        // cases "a document without versions" need.
        QStringList statements{
            U("INSERT INTO Doc_Store (Doc_id, Treatment_id, Folder_id, Doc_name, Owner_USer_ID, User_id, Doc_ver, "
              "Locked) VALUES (%1, %2, %3, 'd%1.pdf', 5, %4, %5, %6)")
                .arg(docId)
                .arg(treatmentId)
                .arg(folderId)
                .arg(userId)
                .arg(versions.isEmpty() ? 0 : versions.last().ver)
                .arg(locked)};
        // For {{0, 1}, {1, 1}, {2, 2, 1}} this writes two files, A and B, into folder 1, then
        // gives version 2 the name B and moves that file to folder 2. The names returned are A, B,
        // B, and version 1's row still says folder 1 although its file has left, just as after a
        // real move.
        for (const TVersion &version : versions) {
            const QString name = version.sameFileAs < 0 ? NewGuidFileName() : names.at(version.sameFileAs);
            names.append(name);
            // The checksum is made from document and version, 1001 for version 1 of document 10,
            // so a test can tell which version's values a new row was copied from.
            statements.append(U("INSERT INTO Doc_Ver (Doc_id, Doc_ver, Treatment_id, Folder_ID, Doc_map, Doc_size, "
                                "Doc_CRC, User_id, Remarks) VALUES (%1, %2, %3, %4, '%5', 4, %6, 5, 'v%2')")
                                  .arg(docId)
                                  .arg(version.ver)
                                  .arg(treatmentId)
                                  .arg(version.folderId)
                                  .arg(name)
                                  .arg(docId * 100 + version.ver));
            const QString file = QDir(FolderDirectory(version.folderId)).filePath(name);
            // The content also carries document and version, "d10v1" for instance, so a file can
            // be recognised wherever it ends up.
            if (version.sameFileAs < 0)
                WriteFile(file, "d%1v%2", docId, version.ver);
            else // the file went along with the version that repeats it
                QFile::rename(QDir(FolderDirectory(versions[version.sameFileAs].folderId)).filePath(name), file);
        }
        for (const char *table :
             {"SecFolderDoc", "DocumentTransitionHistory", "WorkflowInbox", "WorkflowProcessInstance"})
            statements.append(
                U("INSERT INTO %1 (Doc_id, Folder_ID) VALUES (%2, %3)").arg(U(table)).arg(docId).arg(folderId));
        statements.append(
            U("INSERT INTO Keywords (Doc_id, Folder_ID, Keyword) VALUES (%1, %2, 'word')").arg(docId).arg(folderId));
        statements.append(U("INSERT INTO Doc_Assignent (Assignment_Id, Doc_id, Folder_id) VALUES (%1, %1, %2)")
                              .arg(docId)
                              .arg(folderId));
        statements.append(
            U("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Field_id, Field_data) VALUES (%1, %2, 1, 'x')")
                .arg(docId)
                .arg(folderId));
        // One relation in each direction: the document's own to 900, and one that 901 holds to it.
        // A deletion has to treat the two differently.
        statements.append(
            U("INSERT INTO Doc_RelationShips (Doc_id, Rel_Doc_ID) VALUES (%1, 900), (901, %1)").arg(docId));
        Seed(statements);
        return names;
    }

    // The pattern needs both %1 and %2, which become the document and the version. The assertion
    // ends only this helper, not the test that calls it.
    void WriteFile(const QString &fileName, const char *pattern, int docId, int ver)
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
        file.write(QString::fromLatin1(pattern).arg(docId).arg(ver).toUtf8());
    }

    // The file of the stored name in the folder's directory, with its content; empty when missing.
    QString FileIn(int folderId, const QString &name)
    {
        // A missing file and a directory of that name both give an empty string, because neither
        // can be opened for reading. This works as a test for absence only as long as no test file
        // is written empty.
        QFile file(QDir(FolderDirectory(folderId)).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Every row of the archive's tables and every file under the storage root with its content.
    QStringList Snapshot()
    {
        QStringList state;
        TDbConnection &db = m_db.connection();
        for (const char *sql : kSnapshotQueries) {
            // Cuts the table's name out of the query: the part after " FROM " up to the next
            // blank, so "... FROM Folders ORDER BY Folder_id" gives "Folders". A new query has to
            // keep this form, with the table directly after an upper-case FROM.
            const QString table = U(sql).section(U(" FROM "), 1).section(u' ', 0, 0);
            // Some cases drop a table to make a call fail. The check lets the snapshots before and
            // after leave that table out alike, where the query itself would fail.
            if (db.dialect().tableExists(db, table))
                state += QueryRows(db, U(sql));
        }
        // Content is recorded along with the path, so a file replaced by another of the same name
        // counts as a change. Entries that cannot be opened, such as directories, are marked
        // instead.
        for (const QString &entry : StoredTree()) {
            QFile file(QDir(root()).filePath(entry));
            state.append(entry + u'='
                         + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : U("<dir>")));
        }
        // Sorted so that the order in which the directories are listed cannot make two equal
        // states differ.
        state.sort();
        return state;
    }
};

// ---------------------------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------------------------

TEST_P(DocMovesTest, MoveWritesAVersionAndTakesTheCurrentFileAlong)
{
    const struct
    {
        const char *name;
        int docId;
        QList<TVersion> versions;
        int from;
        int to;
    } cases[] = {
        {"to another folder", 10, {{0, 1}, {1, 1}}, 1, 2},
        {"to the folder kept in the storage root", 11, {{0, 1}, {1, 1}}, 1, 3},
        {"out of the root, an older version elsewhere", 12, {{0, 1}, {1, 3}}, 3, 2},
    };
    ActAs(7); // the version's author is the session's user, not the number sent (99)
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList names = AddDocument(c.docId, c.from, 0, c.versions);
        // The counters are compared as differences, because the cases share the folders: after the
        // first one folder 1 stands at 9 and folder 2 at 11.
        const QString counts = U("SELECT Doc_count FROM Folders WHERE Folder_id IN (%1, %2) ORDER BY Folder_id");
        const QStringList before = Rows(counts.arg(c.from).arg(c.to));

        ASSERT_TRUE(Run([&] { return admin().DocDocMove(c.docId, c.from, c.to, 99); })) << ErrorText().toStdString();

        const QString current = names.last();
        const QString where = U(" WHERE Doc_id = %1").arg(c.docId);
        // A move adds a row and rewrites none. For document 10 from folder 1 to 2, versions 0 and
        // 1 keep folder 1 and their own remarks, while version 2 names folder 2, repeats version
        // 1's stored name, size and checksum (1001), and has user 7 as its author.
        EXPECT_EQ(Rows(U("SELECT Doc_ver, Folder_ID, Doc_map, Remarks, User_id, Doc_size, Doc_CRC FROM Doc_Ver") + where
                       + U(" ORDER BY Doc_ver")),
                  (QStringList{U("0|%1|%2|v0|5|4|%3").arg(c.versions[0].folderId).arg(names[0]).arg(c.docId * 100),
                               U("1|%1|%2|v1|5|4|%3").arg(c.versions[1].folderId).arg(current).arg(c.docId * 100 + 1),
                               U("2|%1|%2|Doc Move|7|4|%3").arg(c.to).arg(current).arg(c.docId * 100 + 1)}));
        EXPECT_EQ(Rows(U("SELECT Folder_id, Doc_ver FROM Doc_Store") + where), QStringList{U("%1|2").arg(c.to)});
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM Doc_Ver WHERE Date_in > 20000000 AND Doc_ver = 2 AND Doc_id = %1")
                           .arg(c.docId)),
                  QStringList{U("1")});

        // The current file moved; the older one stays where it was written.
        EXPECT_EQ(FileIn(c.to, current), U("d%1v1").arg(c.docId));
        // Version 1's folder is the one the document leaves in each of these cases, so this proves
        // that the file was moved and not merely copied.
        EXPECT_EQ(FileIn(c.versions[1].folderId, current), QString());
        EXPECT_EQ(FileIn(c.versions[0].folderId, names[0]), U("d%1v0").arg(c.docId));

        const QStringList after = Rows(counts.arg(c.from).arg(c.to));
        // The rows come ordered by folder key, not as source and target. From 1 to 2 the first row
        // is the source and drops by one; from 3 to 2 the first row is folder 2, the target, and
        // gains one.
        EXPECT_EQ(after[0].toInt() - before[0].toInt(), c.from < c.to ? -1 : 1);
        EXPECT_EQ(after[1].toInt() - before[1].toInt(), c.from < c.to ? 1 : -1);
        for (const char *table : {"Keywords", "SecFolderDoc", "Doc_Assignent", "DocumentTransitionHistory",
                                  "WorkflowInbox", "WorkflowProcessInstance"}) {
            // AddDocument gave the document one row in each of these tables, so the whole result
            // must be a single row with the new folder.
            EXPECT_EQ(Rows(U("SELECT Folder_ID FROM %1").arg(U(table)) + where), QStringList{QString::number(c.to)})
                << table;
        }
    }
}

// The last three cases build on each other and must stay in this order. The fourth blocks the
// target, the fifth clears that block and takes the source file away, and the sixth puts the file
// back and drops a table, so that each failure has just one cause.
TEST_P(DocMovesTest, AMoveThatFailsLeavesRowsAndFilesAsBefore)
{
    const QStringList names = AddDocument(10, 1, 0, {{0, 1}, {1, 1}});
    AddDocument(20, 1, 0, {}); // no version at all
    // The path the current file would take in folder 2. The fourth case makes it a directory with
    // another one inside, which neither a file nor a rename can replace.
    const QString occupied = QDir(FolderDirectory(2)).filePath(names[1]);
    const struct
    {
        const char *name;
        int docId;
        int to;
        std::function<void()> arrange;
        // Left empty where the text comes from the file system or the database; such a case only
        // requires that some error is reported.
        QString message;
    } cases[] = {
        {"a document without versions", 20, 2, [] {}, DocumentNotFoundText(20)},
        {"a document that does not exist", 99, 2, [] {}, DocumentNotFoundText(99)},
        {"a folder that does not exist", 10, 77, [] {}, U("The folder (77) does not exist.")},
        {"a directory in the file's place", 10, 2, [&] { ASSERT_TRUE(QDir().mkpath(occupied + U("/x"))); }, QString()},
        {"the current file is missing", 10, 2,
         [&] {
             // Without this the directory left by the case before would still block the target,
             // and the move could fail for that reason instead of the missing file.
             QDir(occupied).removeRecursively();
             ASSERT_TRUE(QFile::rename(QDir(FolderDirectory(1)).filePath(names[1]), QDir(root()).filePath(U("away"))));
         },
         QString()},
        {"a statement fails", 10, 2,
         [&] {
             // With the file back in folder 1, the dropped table is the only thing left to stop
             // the move. The table does not come back, so no case that needs it, or that adds a
             // document, can follow.
             ASSERT_TRUE(QFile::rename(QDir(root()).filePath(U("away")), QDir(FolderDirectory(1)).filePath(names[1])));
             Seed({U("DROP TABLE WorkflowProcessInstance")});
         },
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Taken after arranging, so that the damage done on purpose belongs to the expected state
        // and only the move's own traces would show.
        const QStringList before = Snapshot();
        EXPECT_FALSE(Run([&] { return admin().DocDocMove(c.docId, 1, c.to, 7); }));
        if (c.message.isEmpty())
            EXPECT_FALSE(ErrorText().isEmpty());
        else
            EXPECT_EQ(ErrorText(), c.message);
        EXPECT_EQ(Snapshot(), before);
    }
}

// Saving a document's properties with another folder takes the files of all its versions along,
// from wherever each lies; copy-out then finds the current one.
TEST_P(DocMovesTest, PropertiesIntoAnotherFolderTakeEveryVersionsFileAlong)
{
    const struct
    {
        const char *name;
        int docId;
        int from;
        QList<TVersion> versions;
        int to;
    } cases[] = {
        {"to another folder", 10, 1, {{0, 1}, {1, 1}}, 2},
        {"versions in two folders, into the root", 11, 2, {{0, 1}, {1, 2}}, 3},
        {"after a move, the current file already moved", 12, 2, {{0, 1}, {1, 1}, {2, 2, 1}}, 1},
        {"the same folder", 13, 1, {{0, 1}, {1, 1}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList names = AddDocument(c.docId, c.from, 0, c.versions);
        ASSERT_TRUE(Run([&] {
            return admin().DocUpdateFolderDocProp(c.docId, c.to, Money(0), U("moved"), QString(), QString(), 0, 5);
        })) << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT Folder_id, Remarks FROM Doc_Store WHERE Doc_id = ?"), {c.docId}),
                  QStringList{U("%1|moved").arg(c.to)});
        for (int v = 0; v < names.size(); ++v) {
            // A version that repeats a file must be found with the content of the version that
            // first wrote it. For document 12, version 2 has the name of version 1, so the file
            // expected is "d12v1" and not "d12v2".
            const int content = c.versions[v].sameFileAs < 0 ? v : c.versions[v].sameFileAs;
            EXPECT_EQ(FileIn(c.to, names[v]), U("d%1v%2").arg(c.docId).arg(content)) << v;
            // Looks in the two other folders as well, so a file that was copied without removing
            // the original, or left behind in the folder its version names, is caught. For the
            // case that keeps the same folder it shows that nothing strayed.
            for (const int other : {1, 2, 3}) {
                if (other != c.to) {
                    EXPECT_EQ(FileIn(other, names[v]), QString()) << v << " in " << other;
                }
            }
        }
        int index = -1;
        EXPECT_EQ(Run([&] { return admin().DocDocCopyOutForPreview(c.to, c.docId, 5, QString(), index); }),
                  U("d%1v1").arg(c.docId).toUtf8()); // the current file is always version 1's
    }

    // A folder that does not exist refuses the save and moves nothing.
    const QStringList before = Snapshot();
    // Document 10 has lain in folder 2 since the first case, with both of its files, so a save
    // that moved files before checking the folder would show in the snapshot.
    EXPECT_FALSE(
        Run([&] { return admin().DocUpdateFolderDocProp(10, 77, Money(0), U("x"), QString(), QString(), 0, 5); }));
    EXPECT_EQ(ErrorText(), U("The folder (77) does not exist."));
    EXPECT_EQ(Snapshot(), before);
}

// What a crash leaves in the storage, and what the check at the database's first open does with
// each: temporary files go unless committed rows name them there, originals of finished moves
// go, and everything else stays and is only reported.
TEST_P(DocMovesTest, TheFirstOpenCheckPutsRightWhatACrashLeft)
{
    // Builds the name a file has while it is being written: the stored name, a tag, and the ending
    // .vhpart. The check goes by this form when it tells temporary files from stored ones and
    // finds the stored name in them.
    const auto temporary = [&](int folderId, const QString &name, const char *tag) {
        return QDir(FolderDirectory(folderId)).filePath(name + u'.' + U(tag) + U(".vhpart"));
    };
    const auto path = [&](int folderId, const QString &name) { return QDir(FolderDirectory(folderId)).filePath(name); };
    // An upload whose rows never committed; one whose rows did.
    const QString unfinished = temporary(1, NewGuidFileName(), "aaaaaa");
    WriteFile(unfinished, "x%1%2", 0, 0);
    const QString committed = AddDocument(11, 1, 0, {{0, 1}})[0];
    // The rows of document 11 are there but its file has only the temporary name, so the check
    // must give it the stored name rather than delete the sole copy.
    ASSERT_TRUE(QFile::rename(path(1, committed), temporary(1, committed, "bbbbbb")));
    // A move whose copy got its name but whose original stayed; one whose copy kept its temporary
    // name; one that never committed.
    const QString finished = AddDocument(12, 2, 0, {{0, 1}})[0];
    // Document 12's own row says folder 2, while AddDocument wrote the file into folder 1, the one
    // in the version's row. With a copy in both places, the one in folder 2 has to win and the one
    // in folder 1 has to go.
    ASSERT_TRUE(QFile::copy(path(1, finished), path(2, finished)));
    const QString unnamedCopy = AddDocument(13, 2, 0, {{0, 1}})[0];
    // Here the copy in the document's folder still has its temporary name. It must be given its
    // stored name and the original removed, which is why document 13 appears in two of the lists
    // below.
    ASSERT_TRUE(QFile::copy(path(1, unnamedCopy), temporary(2, unnamedCopy, "cccccc")));
    const QString notMoved = AddDocument(14, 1, 0, {{0, 1}})[0];
    // Document 14 still belongs to folder 1, so the copy in folder 2 is worthless: it is removed,
    // and the original stays.
    ASSERT_TRUE(QFile::copy(path(1, notMoved), temporary(2, notMoved, "dddddd")));
    // A version without its file, a file without a version, a file of the root (the file
    // store's), a temporary file of the root, and one still being written.
    const QString lost = AddDocument(15, 1, 0, {{0, 1}})[0];
    ASSERT_TRUE(QFile::remove(path(1, lost)));
    WriteFile(path(2, U("stray.bin")), "s%1%2", 0, 0);
    WriteFile(path(3, NewGuidFileName()), "t%1%2", 0, 0);
    const QString rootTemporary = temporary(3, NewGuidFileName(), "eeeeee");
    WriteFile(rootTemporary, "r%1%2", 0, 0);
    // Has to stay alive while the check runs. Its temporary file looks like the abandoned ones,
    // and the check must tell that it is still in use and leave it.
    TPendingFile writing(path(1, NewGuidFileName()));
    ASSERT_TRUE(writing.write("busy", nullptr).isEmpty());

    TArchiveSweep sweep = Run([&] { return SweepArchiveStorage(admin().Connection()); });
    // The stored names are generated anew on each run and directories list in no fixed order, so
    // both sides are sorted before comparing.
    for (QStringList *list : {&sweep.removedTemporary, &sweep.named, &sweep.removedOriginals})
        list->sort();
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(sweep.skipped, QString());
    EXPECT_EQ(sweep.removedTemporary, sorted({unfinished, temporary(2, notMoved, "dddddd"), rootTemporary}));
    EXPECT_EQ(sweep.named, sorted({path(1, committed), path(2, unnamedCopy)}));
    EXPECT_EQ(sweep.removedOriginals, sorted({path(1, finished), path(1, unnamedCopy)}));
    // Only the stray file in folder 2 is listed. The plain file put directly into the root has no
    // version either, but must not be reported.
    EXPECT_EQ(sweep.unnamed, QStringList{path(2, U("stray.bin"))});
    // A missing file is given as document, version and stored name, here document 15, version 0.
    EXPECT_EQ(sweep.missing, QStringList{U("15/0/") + lost});

    EXPECT_EQ(FileIn(1, committed), U("d11v0"));
    EXPECT_EQ(FileIn(2, finished), U("d12v0"));
    EXPECT_EQ(FileIn(2, unnamedCopy), U("d13v0"));
    EXPECT_EQ(FileIn(1, notMoved), U("d14v0"));
    EXPECT_TRUE(QFile::exists(path(2, U("stray.bin"))));
    EXPECT_TRUE(QFile::exists(writing.pendingPath()));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("no version names the file ") + path(2, U("stray.bin"))));
}

// ---------------------------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------------------------

// Locks are advisory: another user takes a lock over, and any user ends one.
TEST_P(DocMovesTest, LocksAreTakenOverAndEndWithTheOwner)
{
    // The folder is the first argument and counts only for locking. Document 30 lies in folder 1:
    // locking it through folder 2 reports success but changes nothing, while unlocking through
    // folder 2 still works. An unlock puts the owner, 5, back as the user.
    const struct
    {
        const char *name;
        int locked;
        int holder;
        std::function<bool(TMethodAdmin &)> call;
        QString expected; // Locked <> 0 and User_id afterwards
    } cases[] = {
        {"lock a free document", 0, 5, [](TMethodAdmin &a) { return a.DocDocLock(1, 30, 99); }, U("1|7")},
        {"take over another user's lock", 1, 8, [](TMethodAdmin &a) { return a.DocDocLock(1, 30, 99); }, U("1|7")},
        {"unlock another user's lock", 1, 8, [](TMethodAdmin &a) { return a.DocDocUnLock(2, 30, 7); }, U("0|5")},
        {"unlock a free document", 0, 5, [](TMethodAdmin &a) { return a.DocDocUnLock(1, 30, 7); }, U("0|5")},
        {"a lock names the document's folder", 0, 5, [](TMethodAdmin &a) { return a.DocDocLock(2, 30, 7); }, U("0|5")},
    };
    AddDocument(30, 1, 0, {{0, 1}});
    ActAs(7); // the holder is the session's user, not the number sent (99)
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets lock and holder afresh, so the cases do not depend on what the one before left.
        Seed({U("UPDATE Doc_Store SET Locked = %1, User_id = %2 WHERE Doc_id = 30").arg(c.locked).arg(c.holder)});
        EXPECT_TRUE(Run([&] { return c.call(admin()); })) << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT CASE WHEN Locked <> 0 THEN 1 ELSE 0 END, User_id FROM Doc_Store WHERE Doc_id = 30")),
                  QStringList{c.expected});
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------------------------

TEST_P(DocMovesTest, DeleteRemovesEveryVersionsFileAndTheDocumentsRows)
{
    // Written in folder 1 and checked in there once, then moved to folder 2: version 0's file
    // stayed in folder 1, the current one went along.
    const QStringList names = AddDocument(40, 2, 0, {{0, 1}, {1, 1}, {2, 2, 1}});
    // A second document in the same folder, to show that the deletion goes by document and not by
    // folder.
    const QStringList other = AddDocument(41, 2, 0, {{0, 2}});
    const QStringList otherRows = Rows(U("SELECT * FROM Doc_Ver WHERE Doc_id = 41"));
    // Confirms the starting position; if the files were not there, finding them absent after the
    // deletion would prove nothing.
    ASSERT_EQ(FileIn(1, names[0]), U("d40v0"));
    ASSERT_EQ(FileIn(2, names[1]), U("d40v1"));

    ASSERT_TRUE(Run([&] { return admin().DocDocDelete(40, 2, 7); })) << ErrorText().toStdString();

    for (const char *table : kDocumentTables) {
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM %1 WHERE Doc_id = 40").arg(U(table))), QStringList{U("0")}) << table;
    }
    // The other document's relation to it is the other document's, and stays.
    EXPECT_EQ(Rows(U("SELECT Doc_id FROM Doc_RelationShips WHERE Rel_Doc_ID = 40")), QStringList{U("901")});
    // The counter goes from 10 to 9: one document less, however many versions it had.
    EXPECT_EQ(Rows(U("SELECT Doc_count FROM Folders WHERE Folder_id = 2")), QStringList{U("9")});
    EXPECT_EQ(FileIn(1, names[0]), QString());
    // Version 1's row still names folder 1 although its file went to folder 2 with version 2. The
    // deletion has to find the file where it really is and remove it just once, without failing on
    // the repeated name.
    EXPECT_EQ(FileIn(1, names[1]), QString());
    EXPECT_EQ(FileIn(2, names[1]), QString());
    EXPECT_EQ(FileIn(2, other[0]), U("d41v0"));
    EXPECT_EQ(Rows(U("SELECT * FROM Doc_Ver WHERE Doc_id = 41")), otherRows);
}

// The case that drops a table comes last because the table stays gone. Since the snapshot includes
// the files, that case also shows that none is removed when the rows cannot be deleted.
TEST_P(DocMovesTest, ADeleteThatFailsLeavesRowsAndFilesAsBefore)
{
    AddDocument(40, 1, 0, {{0, 1}, {1, 1}});
    AddDocument(20, 1, 0, {});
    const struct
    {
        const char *name;
        int docId;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"a document without versions", 20, [] {}, DocumentNotFoundText(20)},
        {"a document that does not exist", 99, [] {}, DocumentNotFoundText(99)},
        {"the rows cannot be deleted", 40, [&] { Seed({U("DROP TABLE WorkflowInbox")}); }, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const QStringList before = Snapshot();
        EXPECT_FALSE(Run([&] { return admin().DocDocDelete(c.docId, 1, 7); }));
        if (c.message.isEmpty())
            EXPECT_FALSE(ErrorText().isEmpty());
        else
            EXPECT_EQ(ErrorText(), c.message);
        EXPECT_EQ(Snapshot(), before);
    }
}

// A file that cannot be removed is reported; the rows are gone already, so that none of them
// names a file that is missing.
TEST_P(DocMovesTest, AFileThatCannotBeRemovedIsReported)
{
    const QStringList names = AddDocument(40, 1, 0, {{0, 1}, {1, 1}});
    const QString blocked = QDir(FolderDirectory(1)).filePath(names[0]);
    ASSERT_TRUE(QFile::remove(blocked));
    // A directory that is not empty takes the place of version 0's file, so that removing it as a
    // file fails.
    ASSERT_TRUE(QDir().mkpath(blocked + U("/inside")));

    EXPECT_FALSE(Run([&] { return admin().DocDocDelete(40, 1, 7); }));
    EXPECT_TRUE(ErrorText().contains(names[0])) << ErrorText().toStdString();
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM Doc_Ver WHERE Doc_id = 40")), QStringList{U("0")});
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM Doc_Store WHERE Doc_id = 40")), QStringList{U("0")});
    // The failure on version 0's file does not end the work: version 1's file is still removed.
    EXPECT_EQ(FileIn(1, names[1]), QString());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// ---------------------------------------------------------------------------------------------
// Treatments
// ---------------------------------------------------------------------------------------------

struct TTreatmentCase
{
    const char *name;
    // The treatment's number is a parameter, because one test gives each case a new treatment and
    // another uses the same empty one throughout.
    std::function<bool(TMethodAdmin &, Money treatment)> call;
    // The rows of the treatment's documents and of the treatment afterwards.
    QStringList documents;
    // Written as folder, locked (1 or 0) and user, like the rows of the documents. Empty means
    // that the row is gone.
    QString treatment;
};

// Both tests using this table start from "1|1|8": folder 1, locked by user 8. Locking hands the
// lock to the session's user 7, unlocking gives the row back to its owner 5, and a move changes
// only the folder, so the lock of user 8 goes along.
const TTreatmentCase kTreatmentCases[] = {
    {"lock", [](TMethodAdmin &a, Money t) { return a.DocTreatmentLock(t, 99); }, {U("1|1|7"), U("1|1|7")}, U("1|1|7")},
    {"unlock",
     [](TMethodAdmin &a, Money t) { return a.DocTreatmentUnLock(t, 7); },
     {U("1|0|5"), U("1|0|5")},
     U("1|0|5")},
    {"move",
     [](TMethodAdmin &a, Money t) { return a.DocTreatmentMove(t, 1, 2, 99); },
     {U("2|1|8"), U("2|1|8")},
     U("2|1|8")},
    {"delete", [](TMethodAdmin &a, Money t) { return a.DocTreatmentDelete(t, 7); }, {}, QString()},
};

TEST_P(DocMovesTest, TreatmentsChangeEachOfTheirDocumentsAndThenTheirRow)
{
    int treatment = 500;
    ActAs(7); // the session's user (7) acts, not the number sent (99)
    for (const TTreatmentCase &c : kTreatmentCases) {
        SCOPED_TRACE(c.name);
        ++treatment;
        // Numbers are derived from the treatment to keep the cases apart without clearing tables:
        // treatment 501 gets documents 5010 and 5011, and 5012 belongs to treatment 601.
        const int first = treatment * 10;
        QList<QStringList> names;
        for (const int docId : {first, first + 1})
            names.append(AddDocument(docId, 1, treatment, {{0, 1}, {1, 1}}, 1, 8));
        AddDocument(first + 2, 1, treatment + 100, {{0, 1}}, 1, 8); // of another treatment
        Seed({U("INSERT INTO Doc_TreatmentStore (Treatment_id, Folder_id, Locked, User_Id, Owner_USer_ID) "
                "VALUES (%1, 1, 1, 8, 5)")
                  .arg(treatment)});
        const QString untouched =
            U("SELECT Folder_id, Locked, User_id, Doc_ver FROM Doc_Store WHERE Doc_id = %1").arg(first + 2);
        const QStringList otherBefore = Rows(untouched);

        ASSERT_TRUE(Run([&] { return c.call(admin(), Money(qint64(treatment))); })) << ErrorText().toStdString();

        EXPECT_EQ(Rows(U("SELECT Folder_id, CASE WHEN Locked <> 0 THEN 1 ELSE 0 END, User_id FROM Doc_Store "
                         "WHERE Treatment_id = %1 ORDER BY Doc_id")
                           .arg(treatment)),
                  c.documents);
        EXPECT_EQ(Rows(U("SELECT Folder_id, CASE WHEN Locked <> 0 THEN 1 ELSE 0 END, User_Id FROM Doc_TreatmentStore "
                         "WHERE Treatment_id = %1")
                           .arg(treatment)),
                  c.treatment.isEmpty() ? QStringList() : QStringList{c.treatment});
        EXPECT_EQ(Rows(untouched), otherBefore);
        // The folder expected afterwards is read from the case itself: "2|1|8" gives 2. After a
        // deletion there is no row and the value is 0, which the next check treats like folder 1,
        // where the files were.
        const int folder = c.documents.isEmpty() ? 0 : c.documents[0].section(u'|', 0, 0).toInt();
        for (const QStringList &document : names) {
            // Entry 1 is the current file and follows a move to folder 2; entry 0, the older
            // version, stays in folder 1. Both may be absent only after a deletion, the one case
            // that expects no documents.
            EXPECT_EQ(FileIn(folder == 2 ? 2 : 1, document[1]).isEmpty(), c.documents.isEmpty());
            EXPECT_EQ(FileIn(1, document[0]).isEmpty(), c.documents.isEmpty());
        }
    }
}

// Uses only the treatment half of the shared cases. Document 60 belongs to treatment 0, so it
// would show a call that reached documents outside treatment 600.
TEST_P(DocMovesTest, AnEmptyTreatmentChangesOnlyItsRow)
{
    AddDocument(60, 1, 0, {{0, 1}});
    ActAs(7);
    for (const TTreatmentCase &c : kTreatmentCases) {
        SCOPED_TRACE(c.name);
        // The row is written anew for each case, since the cases change it and the last one
        // deletes it.
        Seed({U("DELETE FROM Doc_TreatmentStore"),
              U("INSERT INTO Doc_TreatmentStore (Treatment_id, Folder_id, Locked, User_Id, Owner_USer_ID) "
                "VALUES (600, 1, 1, 8, 5)")});
        const QStringList documents = Rows(U("SELECT * FROM Doc_Store"));
        const QStringList versions = Rows(U("SELECT * FROM Doc_Ver"));
        ASSERT_TRUE(Run([&] { return c.call(admin(), Money(qint64(600))); })) << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT Folder_id, CASE WHEN Locked <> 0 THEN 1 ELSE 0 END, User_Id FROM Doc_TreatmentStore")),
                  c.treatment.isEmpty() ? QStringList() : QStringList{c.treatment});
        EXPECT_EQ(Rows(U("SELECT * FROM Doc_Store")), documents);
        EXPECT_EQ(Rows(U("SELECT * FROM Doc_Ver")), versions);
    }
}

// A document that fails does not stop the others, and the treatment reports the failure.
TEST_P(DocMovesTest, ATreatmentWithAFailingDocumentIsAFailure)
{
    const struct
    {
        const char *name;
        std::function<bool(TMethodAdmin &)> call;
        QString documents; // the good document afterwards
    } cases[] = {
        {"move", [](TMethodAdmin &a) { return a.DocTreatmentMove(Money(qint64(700)), 1, 2, 7); }, U("2|1")},
        {"delete", [](TMethodAdmin &a) { return a.DocTreatmentDelete(Money(qint64(700)), 7); }, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use documents 70 and 71, so the rows of the first have to go before the
        // second adds them again.
        QStringList fresh{U("DELETE FROM Doc_TreatmentStore")};
        for (const char *table : kDocumentTables)
            fresh.append(U("DELETE FROM %1").arg(U(table)));
        fresh.append(U("INSERT INTO Doc_TreatmentStore (Treatment_id, Folder_id, Locked, User_Id, Owner_USer_ID) "
                       "VALUES (700, 1, 0, 5, 5)"));
        Seed(fresh);
        AddDocument(70, 1, 700, {}); // no version: it fails
        const QStringList names = AddDocument(71, 1, 700, {{0, 1}});
        EXPECT_FALSE(Run([&] { return c.call(admin()); }));
        // The error reported is that of document 70, although document 71 was carried through.
        EXPECT_EQ(ErrorText(), DocumentNotFoundText(70));
        EXPECT_EQ(Rows(U("SELECT Folder_id, Doc_ver FROM Doc_Store WHERE Doc_id = 71")),
                  c.documents.isEmpty() ? QStringList() : QStringList{c.documents});
        EXPECT_EQ(FileIn(2, names[0]).isEmpty(), c.documents.isEmpty());
        // Even with a failed document the deletion removes the treatment's row, while a move keeps
        // it. Only the return value and the error text tell the caller that the treatment was not
        // dealt with completely.
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM Doc_TreatmentStore")),
                  QStringList{c.documents.isEmpty() ? U("0") : U("1")});
    }
}

// ---------------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------------

TEST_P(DocMovesTest, ASessionWithoutALoginChangesNothing)
{
    // Document, folder and treatment all exist and match the arguments below, so each call would
    // have something to change if the missing login did not stop it.
    AddDocument(80, 1, 800, {{0, 1}});
    Seed({U(
        "INSERT INTO Doc_TreatmentStore (Treatment_id, Folder_id, Locked, User_Id, Owner_USer_ID) VALUES (800, 1, 0, 5, 5)")});
    const QStringList before = Snapshot();
    LogOut();
    const std::function<bool(TMethodAdmin &)> calls[] = {
        [](TMethodAdmin &a) { return a.DocDocMove(80, 1, 2, 7); },
        [](TMethodAdmin &a) { return a.DocDocLock(1, 80, 7); },
        [](TMethodAdmin &a) { return a.DocDocUnLock(1, 80, 7); },
        [](TMethodAdmin &a) { return a.DocDocDelete(80, 1, 7); },
        [](TMethodAdmin &a) { return a.DocTreatmentLock(Money(qint64(800)), 7); },
        [](TMethodAdmin &a) { return a.DocTreatmentUnLock(Money(qint64(800)), 7); },
        [](TMethodAdmin &a) { return a.DocTreatmentMove(Money(qint64(800)), 1, 2, 7); },
        [](TMethodAdmin &a) { return a.DocTreatmentDelete(Money(qint64(800)), 7); },
    };
    for (const auto &call : calls) {
        EXPECT_FALSE(Run([&] { return call(admin()); }));
        // The text is compared letter for letter, spelling included, so a change of wording in the
        // server has to be made here too.
        EXPECT_EQ(ErrorText(), U("You have no premission to do this task"));
    }
    EXPECT_EQ(Snapshot(), before);
}

// Each test above runs once per engine, so the SQL written in the cases has to be valid on both.
INSTANTIATE_TEST_SUITE_P(Engines, DocMovesTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
