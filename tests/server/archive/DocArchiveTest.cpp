// The archive's shared conventions: only a logged-in session gets through, failures are reported
// the way each method says, paths come from the database's own storage root and never leave it,
// and a change's rows and files succeed or fail together.

#include "core/Exception.h"
#include "db/DbConnection.h"
#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"
#include "support/ArchiveTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace vhtest;

namespace {

// Checks the archive helpers by calling them through `Run` in the session `admin()`, then
// comparing what is left behind: error text, daily log, table rows and files under `root()`. A
// `TArchiveChange` lives inside the lambda given to `Run`, so its commit or undo is over before a
// test looks at the results. Cases in a loop share one database and one storage folder, so they
// reset both before each round.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The ASSERT leaves only this helper, so a test goes on after a file that could not be opened. The
// file closes when the function returns, which puts the data on disk before the code under test
// reads it.
void WriteAll(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(data);
}

class DocArchiveTest : public ArchiveSessionTest
{};

TEST_P(DocArchiveTest, OnlyALoggedInSessionGetsThrough)
{
    int runs = 0;
    // Counting the runs tells a call refused before its body from one whose body ran and failed:
    // after the logout the count must still be 1.
    const auto call = [&] {
        return Run([&] { return RunArchiveCall(admin(), TArchiveReport::DailyLog, U("Test:"), [&] { ++runs; }); });
    };
    EXPECT_TRUE(call());
    EXPECT_EQ(runs, 1);
    LogOut();
    EXPECT_FALSE(call());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ErrorText(), U("You have no premission to do this task"));
    // A refusal reaches the error text even though this call asked for `DailyLog`, and the log
    // gets no line with the call's label.
    EXPECT_FALSE(m_folder.dailyLog().contains(U("Test:")));
}

TEST_P(DocArchiveTest, FailuresAreReportedAsTheMethodSays)
{
    // The older text is set first so that a call which fails to clear it shows up. The inner
    // lambda names `int` as its result because a body that only throws would otherwise return
    // void, which does not fit the fallback value -1.
    const auto fail = [&](TArchiveReport report) {
        return Run([&] {
            admin().SetErrorMessage(U("older text"));
            return ArchiveCall(admin(), report, U("Label:"), -1, []() -> int { throw Exception(U("it broke")); });
        });
    };
    EXPECT_EQ(fail(TArchiveReport::SessionError), -1);
    EXPECT_EQ(ErrorText(), U("it broke"));
    EXPECT_FALSE(m_folder.dailyLog().contains(U("Label:it broke")));

    EXPECT_EQ(fail(TArchiveReport::DailyLog), -1);
    EXPECT_EQ(ErrorText(), QString()); // cleared when the call began, left alone after
    EXPECT_TRUE(m_folder.dailyLog().contains(U("Label:it broke")));

    // With `Raise` the fallback is not used: the exception travels through `Run` to the test. When
    // nothing fails, the body's own 7 comes back, not the fallback 0.
    EXPECT_THROW(fail(TArchiveReport::Raise), Exception);
    EXPECT_EQ(Run([&] { return ArchiveCall(admin(), TArchiveReport::Raise, QString(), 0, [] { return 7; }); }), 7);
}

TEST_P(DocArchiveTest, EachCallReadsTheStorageRootOfItsOwnDatabase)
{
    EXPECT_EQ(Run([&] { return ArchiveStorageRoot(admin()); }), root());
    QTemporaryDir other;
    // The setting changes in the middle of the session, so a root remembered from the first call
    // would give the old path here.
    Seed({U("UPDATE Settings SET Setting_value = '") + other.path() + U("' WHERE Setting_id = 2")});
    EXPECT_EQ(Run([&] { return ArchiveStorageRoot(admin()); }),
              QFileInfo(other.path()).canonicalFilePath() + u'/'
                  + QFileInfo(root()).fileName()); // the database's folder
    Seed({U("UPDATE Settings SET Setting_value = '") + m_folder.path() + U("' WHERE Setting_id = 2")});
    EXPECT_THROW(Run([&] { return ArchiveStorageRoot(admin()); }), Exception);
}

TEST_P(DocArchiveTest, FolderAndVersionPathsStayInsideTheRoot)
{
    const QString map = NewFolderMap();
    EXPECT_TRUE(QRegularExpression(U("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")).match(map).hasMatch())
        << map.toStdString();
    // An empty or blank map means the root itself, while a map that climbs, is absolute or holds
    // either kind of slash is refused. An empty `directory` can stand for refusal because no
    // accepted case yields an empty path.
    const struct
    {
        QString map;
        QString directory; // empty: refused
    } cases[] = {
        {QString(), root()},   {U("  "), root()},      {map, root() + u'/' + map}, {U(".."), QString()},
        {U("a/b"), QString()}, {U("/etc"), QString()}, {U("a\\b"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.map.toStdString());
        if (c.directory.isEmpty())
            EXPECT_THROW(FolderDirectory(root(), c.map), Exception);
        else
            EXPECT_EQ(FolderDirectory(root(), c.map), c.directory);
    }
    const QString name = NewGuidFileName();
    EXPECT_EQ(VersionFilePath(root(), name), root() + u'/' + name);
    // Unlike a folder map, an empty file name is refused: it would otherwise give the path of the
    // root folder instead of a file.
    for (const QString &bad : {QString(), U(".."), U("../x"), U("a/b")})
        EXPECT_THROW(VersionFilePath(root(), bad), Exception) << bad.toStdString();

    Seed({U("INSERT INTO Folders (Folder_id, Parent_id, Caption, Map) VALUES (4, 0, 'Main', '") + map + U("')")});
    EXPECT_EQ(Run([&] { return FolderMap(admin().Connection().connection(), 4); }), map);
    // The message has to be compared too, which EXPECT_THROW cannot do. The leading `::` picks the
    // global function that takes an exception, not the session's own `ErrorText()`.
    try {
        Run([&] { return FolderMap(admin().Connection().connection(), 5); });
        ADD_FAILURE() << "a missing folder has no Map";
    } catch (const Exception &error) {
        EXPECT_EQ(::ErrorText(error), U("The folder (5) does not exist."));
    }
}

// A change's rows and its files: both stay when it commits, neither when it does not.
TEST_P(DocArchiveTest, AChangeKeepsRowsAndFilesTogether)
{
    const QString old = root() + U("/old.bin");
    const struct
    {
        const char *what;
        bool commit;
        QStringList rows;
        QStringList tree;
    } cases[] = {
        {"committed", true, {U("1|Kept")}, {U("new.bin")}},
        {"failed", false, {}, {U("old.bin")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Seed({U("DELETE FROM Folders")});
        WriteAll(old, "old");
        // The committed case leaves new.bin behind, and without this sweep the failed case would
        // find it and seem to have kept its file.
        for (const QString &entry : StoredTree())
            if (entry != U("old.bin"))
                QFile::remove(root() + u'/' + entry);
        Run([&] {
            TDbConnection &db = admin().Connection().connection();
            // Leaving the lambda destroys `change`; if `commit` was not called by then, the
            // inserted row and the written file are both taken back.
            TArchiveChange change(db);
            // The table was just emptied, so the next key is 1 and the committed row reads
            // "1|Kept".
            db.exec(U("INSERT INTO Folders (Folder_id, Caption) VALUES (?, ?)"),
                    {NextArchiveKey(admin(), U("Folders"), U("Folder_id")), U("Kept")});
            change.writeFile(root() + U("/new.bin"), "new", m_none);
            // This only notes the removal. The old file is still counted among the two pending
            // entries below, and it survives when the change fails.
            change.removeAfterCommit(old);
            // Until the rows commit, the new file has only a temporary name.
            const QStringList pending = StoredTree();
            EXPECT_EQ(pending.size(), 2);
            EXPECT_FALSE(pending.contains(U("new.bin")));
            // The listing may give the two names in either order, so the one that is not old.bin
            // is tested.
            EXPECT_TRUE(IsPendingFileName(pending.value(0) == U("old.bin") ? pending.value(1) : pending.value(0)));
            if (c.commit)
                change.commit();
        });
        EXPECT_EQ(Rows(U("SELECT Folder_id, Caption FROM Folders")), c.rows);
        EXPECT_EQ(StoredTree(), c.tree);
    }
}

TEST_P(DocArchiveTest, UndoStepsRunLastFirstAndAFailedWriteLeavesNothing)
{
    QStringList order;
    // Nothing is committed, so the three steps run when `change` goes, in reverse order. The
    // middle one throws; that goes to the daily log and does not keep "first" from running.
    Run([&] {
        TArchiveChange change(admin().Connection().connection());
        change.onUndo([&] { order.append(U("first")); });
        change.onUndo([&] { throw Exception(U("undo broke")); });
        change.onUndo([&] { order.append(U("last")); });
    });
    EXPECT_EQ(order, (QStringList{U("last"), U("first")}));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("undo broke")));

    const QString missing = root() + U("/no such folder/file.bin");
    EXPECT_THROW(Run([&] {
                     TArchiveChange change(admin().Connection().connection());
                     change.writeFile(missing, "data", m_none);
                 }),
                 Exception);
    // The failed write neither created the missing folder nor left a temporary file in the root.
    EXPECT_EQ(StoredTree(), QStringList());
}

TEST_P(DocArchiveTest, HandedOutFilesAreRecordedInTheFileList)
{
    WriteAll(root() + U("/empty.bin"), QByteArray());
    WriteAll(root() + U("/full.bin"), "content");
    // The -7 is no index a hand-out gives here, so finding it afterwards proves that a failed
    // hand-out leaves the caller's variable alone.
    int first = -1, second = -1, unset = -7;
    const QByteArray empty = Run(
        [&] { return HandOutArchiveFile(admin(), root() + U("/empty.bin"), 3, kUser, first); });
    // A file without content must come back as empty but not null, so that a caller can tell it
    // from no data at all.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(Run([&] { return HandOutArchiveFile(admin(), root() + U("/full.bin"), 4, 2, second); }), "content");
    EXPECT_THROW(Run([&] { return HandOutArchiveFile(admin(), root() + U("/missing.bin"), 5, 2, unset); }), Exception);
    EXPECT_EQ((QList<int>{first, second, unset}), (QList<int>{0, 1, -7}));
    // Indexes count from 0 in the order of the hand-outs, so entry 1 is full.bin with document 4
    // and user 2. The failed third call took no index.
    const TFileList recorded = Run([&] { return admin().FileList().at(1); });
    EXPECT_EQ((QList<int>{recorded.DocID, recorded.UserID}), (QList<int>{4, 2}));
    EXPECT_TRUE(Run([&] { return admin().FreeFileList(1); }));
}

INSTANTIATE_TEST_SUITE_P(Engines, DocArchiveTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
