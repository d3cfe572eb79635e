// The archive's documents and versions: every version's row names a complete file in its
// folder's directory, and a call that fails leaves the rows and the files as they were.

#include "core/Money.h"
#include "db/DbConnection.h"
#include "rpc/RpcCallback.h"
#include "server/Method_Admin.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Documents.h"
#include "server/files/File_Store.h"
#include "support/ArchiveTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>

using namespace vhtest;

namespace {

// Drives the archive's add, check-in, copy-out and lookup calls on SQLite and PostgreSQL, and
// compares what each returns with the error text, the rows and the directory tree. The fixture
// seeds two folders with their directories. Its Add and CheckIn send a size and checksum that fit
// the bytes, while the Declared forms let a test send others. State() takes one picture of rows
// and files, so a refused call can be shown to leave both alone. Document ids are expected to
// count from 1 in each test, and the steps within a test build on each other.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A file that cannot be opened reads as empty. A comparison with non-empty contents then fails for
// a missing file too, but a missing file and an empty one look the same here.
QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both slashes end a directory part, so the dot in "c:\x.y\name" belongs to the directory and the
// name has no extension. A leading dot counts like any other: ".hidden" gives "hidden".
TEST(DocumentNames, ExtensionIsWhatFollowsTheLastDotOfTheName)
{
    const struct
    {
        const char *name;
        const char *extension;
    } cases[] = {
        {"scan.pdf", "pdf"},  {"a.tar.gz", "gz"}, {"README", ""},        {"c:\\x.y\\name", ""},
        {"dir/x.y/name", ""}, {"trailing.", ""},  {".hidden", "hidden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocNameExtension(U(c.name)), U(c.extension));
    }
}

// Two folders, each with its directory; file types pdf (1) and an empty extension (3).
class DocDocumentsTest : public ArchiveSessionTest
{
protected:
    // Folder 2 is a child of folder 1, which gives the path Main\Letters that a later test
    // expects. Folder 1 has Class_ID 6, and a document added to it shows that 6 in both of its
    // class columns.
    void SetUp() override
    {
        ArchiveSessionTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the seeding would go on after a failed start.
        if (HasFatalFailure())
            return;
        // The names are kept in members because the Map column and the directory on disk must
        // carry the same one.
        m_main = NewFolderMap();
        m_other = NewFolderMap();
        Seed({U("INSERT INTO Folders (Folder_id, Parent_id, Caption, Map, Doc_count, Class_ID) VALUES "
                "(1, 0, 'Main', '")
                  + m_main + U("', 0, 6), (2, 1, 'Letters', '") + m_other + U("', 0, 0)"),
              U("INSERT INTO File_Type (Type_id, File_ext) VALUES (1, 'pdf'), (2, 'doc'), (3, '')")});
        ASSERT_TRUE(QDir(root()).mkdir(m_main) && QDir(root()).mkdir(m_other));
    }

    // The archive client sends the file's size and CRC-32 with it.
    int Add(const QString &name, const QByteArray &data, int folder = 1, int user = kUser)
    {
        // Size and checksum are computed from the bytes themselves, so a refusal of this call has
        // a cause other than a wrong declaration.
        return AddDeclared(name, data, int(data.size()), FileCrc32(data), folder, user);
    }
    // Sends size and checksum just as given, so that they can disagree with the bytes. It returns
    // the new document's id, or 0 when the archive refuses.
    int AddDeclared(const QString &name, const QByteArray &data, int size, int crc, int folder = 1, int user = kUser)
    {
        return Run([&] {
            return admin().DocDocAddNew(name, U("C:\\scans\\") + name, Money(12), folder, size, crc, user, data,
                                        m_none);
        });
    }

    bool CheckIn(int doc, const QByteArray &data, int user = kUser, int folder = 1)
    {
        return CheckInDeclared(doc, data, int(data.size()), FileCrc32(data), user, folder);
    }
    bool CheckInDeclared(int doc, const QByteArray &data, int size, int crc, int user = kUser, int folder = 1)
    {
        return Run([&] {
            // This call takes the checksum before the size, while DocDocAddNew takes the size
            // first. Both are int, so swapping them would still compile.
            return admin().DocDocCheckIn(Money(12), folder, doc, crc, size, user, data, U("changed; 'yes'"), m_none);
        });
    }
    // The checksum is a signed int, so one with its top bit set reads as a negative number:
    // 0xCBF43926 becomes -873187034. The expected rows need this same form.
    static QString Crc(const QByteArray &data) { return QString::number(FileCrc32(data)); }

    // Doc_ver|Folder_ID|Doc_size|Doc_CRC|User_id of each version, and the files of the versions.
    QStringList Versions(int doc)
    {
        return Rows(
            U("SELECT Doc_ver, Folder_ID, Doc_size, Doc_CRC, User_id FROM Doc_Ver WHERE Doc_id = ? ORDER BY Doc_ver"),
            {doc});
    }
    // Rebuilds the path from the rows as root, the folder's Map, then the version's Doc_map. The
    // folder comes from the version's row and not from the document's, since each version records
    // its own Folder_ID.
    QString VersionFile(int doc, int version)
    {
        const QString map =
            Scalar(U("SELECT Doc_map FROM Doc_Ver WHERE Doc_id = ? AND Doc_ver = ?"), {doc, version}).toString();
        const QString folderMap =
            Scalar(U("SELECT Map FROM Folders WHERE Folder_id = (SELECT Folder_ID FROM Doc_Ver WHERE Doc_id = ? AND "
                     "Doc_ver = ?)"),
                   {doc, version})
                .toString();
        return root() + u'/' + folderMap + u'/' + map;
    }
    // Everything the archive keeps: its rows and its files.
    QStringList State()
    {
        // The queries are ordered because two snapshots are compared line by line, and without
        // ORDER BY an engine may return equal rows in another order.
        QStringList state = Rows(U("SELECT Doc_id, Doc_name, Folder_id, Doc_ver, Status_ID, User_id, Doc_type "
                                   "FROM Doc_Store ORDER BY Doc_id"));
        state += Rows(U("SELECT Doc_id, Doc_ver, Doc_map FROM Doc_Ver ORDER BY Doc_id, Doc_ver"));
        state += Rows(U("SELECT Folder_id, Doc_count FROM Folders ORDER BY Folder_id"));
        // The tree shows a file that no row names, which the queries above cannot. It lists paths,
        // so changed contents of a file would not show here.
        state += StoredTree();
        return state;
    }

    // A call the archive refuses: what it returns then, and the error text it leaves.
    struct TRefusedCall
    {
        const char *what;
        // The result is wrapped in a QVariant so that one table can hold calls that return an id,
        // with 0 for failure, and calls that return a bool. The call runs only when its case is
        // reached.
        std::function<QVariant()> call;
        QVariant failure;
        QString message;
    };
    // Each call is refused with its value and message, and leaves rows and files as they were.
    void ExpectRefusedAndNothingChanged(std::initializer_list<TRefusedCall> cases)
    {
        for (const TRefusedCall &c : cases) {
            SCOPED_TRACE(c.what);
            // The snapshot is taken anew for each case, so a change made by one case is reported
            // there and does not fail the cases after it.
            const QStringList before = State();
            EXPECT_EQ(c.call(), c.failure);
            EXPECT_EQ(ErrorText(), c.message);
            EXPECT_EQ(State(), before);
        }
    }

    // Directory names of folders 1 and 2, as stored in their Map column.
    QString m_main;
    QString m_other;
};

TEST_P(DocDocumentsTest, AddThenCheckInMakesVersionsZeroAndOne)
{
    // The upper-case extension must still find the type seeded as 'pdf', which is why Doc_type is
    // 1 in the row below.
    const int doc = Add(U("Scan.PDF"), "first");
    ASSERT_EQ(doc, 1) << ErrorText().toStdString();
    EXPECT_EQ(Rows(U("SELECT Doc_name, Doc_path, Folder_id, Doc_type, Owner_USer_ID, User_id, Class_ID, "
                     "Parent_Class_ID, Doc_ver, Status_ID FROM Doc_Store")),
              QStringList{U("Scan.PDF|C:\\scans\\Scan.PDF|1|1|1|1|6|6|0|0")});
    // Version numbers start at 0. The row reads version 0, folder 1, the 5 bytes of "first", its
    // checksum and user 1.
    EXPECT_EQ(Versions(doc), QStringList{U("0|1|5|") + Crc("first") + U("|1")});
    const QString stored = Scalar(U("SELECT Doc_map FROM Doc_Ver")).toString();
    EXPECT_TRUE(IsStoredFileName(stored) && !stored.contains(u'_')) << stored.toStdString();
    EXPECT_EQ(ReadAll(VersionFile(doc, 0)), QByteArray("first"));

    EXPECT_TRUE(CheckIn(doc, "second")) << ErrorText().toStdString();
    EXPECT_EQ(Versions(doc),
              (QStringList{U("0|1|5|") + Crc("first") + U("|1"), U("1|1|6|") + Crc("second") + U("|1")}));
    EXPECT_EQ(Rows(U("SELECT Doc_ver, Status_ID FROM Doc_Store")), QStringList{U("1|0")});
    // The remark holds a semicolon and quotes, which must reach the column unchanged and not be
    // read as part of a statement.
    EXPECT_EQ(Scalar(U("SELECT Remarks FROM Doc_Ver WHERE Doc_ver = 1")).toString(), U("changed; 'yes'"));
    // One document with two versions gives 2, so the folder's Doc_count goes up with a check-in as
    // well as with a new document.
    EXPECT_EQ(Scalar(U("SELECT Doc_count FROM Folders WHERE Folder_id = 1")).toInt(), 2);
    EXPECT_EQ(ReadAll(VersionFile(doc, 1)), QByteArray("second"));
    EXPECT_EQ(ReadAll(VersionFile(doc, 0)), QByteArray("first"));
    EXPECT_EQ(StoredTree().size(), 4); // two directories, two files

    const int second = Add(U("letter"), "x", 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(Scalar(U("SELECT Doc_type FROM Doc_Store WHERE Doc_id = 2")).toInt(), 3); // the empty extension's type
    // An extension that File_Type does not list gives type 0 and the document is still stored.
    // That differs from a name with no extension, which found type 3 above.
    EXPECT_EQ(Add(U("x.unknown"), "x"), 3);
    EXPECT_EQ(Scalar(U("SELECT Doc_type FROM Doc_Store WHERE Doc_id = 3")).toInt(), 0);
}

TEST_P(DocDocumentsTest, RefusedCallsLeaveRowsAndFilesAsBefore)
{
    const int doc = Add(U("a.pdf"), "v0");
    ASSERT_TRUE(CheckIn(doc, "v1"));
    const QString name256(256, u'n');
    // Version 1 is current when "v0" is sent again, so its refusal shows that a check-in is
    // compared with the document's older versions too, not just with the latest.
    ExpectRefusedAndNothingChanged({
        {"a name of 257 characters", [&] { return QVariant(Add(name256 + u'n', "x")); }, 0,
         U("Length of file name Exceed 256 charachter.")},
        {"a folder that does not exist", [&] { return QVariant(Add(U("b.pdf"), "x", 9)); }, 0,
         U("The folder (9) does not exist.")},
        {"the checksum of the first version", [&] { return QVariant(CheckIn(doc, "v0")); }, false,
         U("The file has no change.If there is no change please UndoCheckout")},
        {"the checksum of the current version", [&] { return QVariant(CheckIn(doc, "v1")); }, false,
         U("The file has no change.If there is no change please UndoCheckout")},
        {"a document that does not exist", [&] { return QVariant(CheckIn(7, "x")); }, false,
         U("The required document (7) not found in database!.")},
        {"a check-in into a folder that does not exist", [&] { return QVariant(CheckIn(doc, "x", kUser, 9)); }, false,
         U("The folder (9) does not exist.")},
    });
    // A name of exactly 256 characters is still accepted, which fixes the limit from both sides.
    // Its id is 2, so the refused adds before it used up no number.
    EXPECT_EQ(Add(name256, "x"), 2) << ErrorText().toStdString();
}

// Doc_size is what arrived, whatever the client declared; a checksum that does not match the
// bytes, or a file too large for the 32-bit size, stores nothing.
TEST_P(DocDocumentsTest, TheStoredSizeIsTheBytesReceivedAndTheChecksumMustMatchThem)
{
    EXPECT_EQ(FileCrc32("123456789"), int(0xCBF43926u)); // the CRC-32 check value
    const QByteArray ten = "0123456789";
    // The true size, the largest 32-bit int, a negative number and zero. None of them may reach
    // Doc_size, which must read 10 and then 11 in each round.
    const int declaredSizes[] = {10, 2147483647, -5, 0};
    for (const int declared : declaredSizes) {
        SCOPED_TRACE(declared);
        const int doc = AddDeclared(U("s.pdf"), ten, declared, FileCrc32(ten));
        ASSERT_GT(doc, 0) << ErrorText().toStdString();
        EXPECT_TRUE(CheckInDeclared(doc, ten + "!", declared, FileCrc32(ten + "!"))) << ErrorText().toStdString();
        EXPECT_EQ(Rows(U("SELECT Doc_size FROM Doc_Ver WHERE Doc_id = ? ORDER BY Doc_ver"), {doc}),
                  (QStringList{U("10"), U("11")}));
    }
    // Only current versions count: four documents of 11 bytes each make 44, while their first
    // versions of 10 bytes are left out. The result is rounded up to a whole KB.
    EXPECT_EQ(Run([&] { return admin().DocFolderTotalDocSize(1, kUser); }), U("1 KB")); // 44 bytes

    const int doc = Add(U("a.pdf"), "v0");
    // A file of 2 GiB arrives as a mapped file; a sparse one costs no memory.
    QFile big(root() + U("/../big.bin"));
    // 1 << 31 is 2147483648, one more than a 32-bit int can hold, and the shift needs the qint64
    // because int would overflow. The file lies beside root(), not in it.
    ASSERT_TRUE(big.open(QIODevice::ReadWrite | QIODevice::Truncate) && big.resize(qint64(1) << 31));
    uchar *mapped = big.map(0, big.size());
    ASSERT_NE(mapped, nullptr);
    // fromRawData neither copies nor owns the bytes, so the mapping has to stay in place for as
    // long as huge is read.
    const QByteArray huge = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), big.size());
    // The two huge calls declare the size as -1, as 2 GiB does not fit the parameter. The refusal
    // text must name the real length, taken from the data.
    ExpectRefusedAndNothingChanged({
        {"a new document with another checksum", [&] { return QVariant(AddDeclared(U("b.pdf"), "abc", 3, 12345)); }, 0,
         CrcMismatchText(12345, FileCrc32("abc"))},
        {"a new version with another checksum", [&] { return QVariant(CheckInDeclared(doc, "abc", 3, -1)); }, false,
         CrcMismatchText(-1, FileCrc32("abc"))},
        {"a new document of 2 GiB", [&] { return QVariant(AddDeclared(U("big.iso"), huge, -1, 0)); }, 0,
         FileTooLargeText(qint64(1) << 31)},
        {"a new version of 2 GiB", [&] { return QVariant(CheckInDeclared(doc, huge, -1, 0)); }, false,
         FileTooLargeText(qint64(1) << 31)},
    });
    // The mapping goes after the last call that reads huge, and before the file under it is
    // removed.
    big.unmap(mapped);
    big.remove();
}

TEST_P(DocDocumentsTest, AFailedWriteOrStatementLeavesRowsAndFilesAsBefore)
{
    const int doc = Add(U("a.pdf"), "v0");
    ASSERT_EQ(doc, 1);
    TinyDisk disk(U("256k"));
    const QString other = root() + u'/' + m_other;
    // Points the archive's storage setting at another directory, so the same calls write to the
    // small disk until undo sets it back.
    const auto storageRoot = [&](const QString &folder) {
        m_db.connection().exec(U("UPDATE Settings SET Setting_value = ? WHERE Setting_id = 2"), {folder});
    };
    // In the first case the directory is made on the small disk beforehand, so that the write
    // fails for lack of space (1 MiB into 256 KiB) and not for a missing path. The other two put a
    // file where the directory should be, and a Doc_Ver table that lacks the needed columns.
    const struct
    {
        const char *what;
        std::function<void()> inject;
        // Must bring back exactly what inject took away, because the state is compared with the
        // earlier one only after undo has run.
        std::function<void()> undo;
        QByteArray data;
    } cases[] = {
        {"the disk fills up mid-way",
         [&] {
             storageRoot(disk.path());
             QDir().mkpath(disk.path() + u'/' + QFileInfo(root()).fileName() + u'/' + m_other); // the database's folder
         },
         [&] { storageRoot(m_storage.path()); }, QByteArray(1024 * 1024, 'x')},
        {"the folder's directory is a file",
         [&] {
             QDir(other).removeRecursively();
             QFile blocker(other);
             blocker.open(QIODevice::WriteOnly);
         },
         [&] {
             QFile::remove(other);
             QDir(root()).mkdir(m_other);
         },
         "new"},
        {"a failing statement",
         [&] {
             Seed({U("ALTER TABLE Doc_Ver RENAME TO Doc_Ver_Gone"), U("CREATE TABLE Doc_Ver (Doc_id INTEGER)")});
         },
         [&] {
             Seed({U("DROP TABLE Doc_Ver"), U("ALTER TABLE Doc_Ver_Gone RENAME TO Doc_Ver")});
         },
         "new"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The length picks out the disk-full case: its data is 1048576 bytes, that of the others
        // 3.
        if (c.data.size() > 1000 && !disk.mounted())
            continue; // mounting a tmpfs needs root
        // Taken before the fault is put in, since inject itself changes settings, directories or
        // tables.
        const QStringList before = State();
        c.inject();
        // Taken after inject, which may have made directories on the small disk. A half-written
        // file left behind would show as a difference below.
        const QStringList diskBefore = FolderTree(disk.path());
        // Both calls go to folder 2, whose directory the first two faults concern. The document's
        // version 0 lies in folder 1 and is not touched by them.
        EXPECT_EQ(Add(U("b.pdf"), c.data, 2), 0);
        EXPECT_FALSE(ErrorText().isEmpty());
        EXPECT_FALSE(CheckIn(doc, c.data, kUser, 2));
        EXPECT_FALSE(ErrorText().isEmpty());
        EXPECT_EQ(FolderTree(disk.path()), diskBefore);
        c.undo();
        // With the fault undone, leftovers of either call would show: a document row without its
        // version, a raised Doc_count or a file that no row names.
        EXPECT_EQ(State(), before);
    }
}

TEST_P(DocDocumentsTest, CheckOutHandsOutTheCurrentVersionAndMarksTheDocument)
{
    const int doc = Add(U("a.pdf"), "v0");
    ASSERT_TRUE(CheckIn(doc, "v1"));
    const QStringList stored = State();

    int preview = -1;
    // A preview hands out the same bytes as a check-out but does not mark the document, as the
    // unchanged state on the next line shows.
    EXPECT_EQ(Run([&] { return admin().DocDocCopyOutForPreview(1, doc, 4, U("ignored"), preview); }), "v1");
    EXPECT_EQ(State(), stored);

    int index = -1;
    ActAs(4); // the holder is the session's user, not the number sent (99)
    EXPECT_EQ(Run([&] { return admin().DocDocCopyOut(1, doc, 99, U("D:\\work\\a.pdf"), index); }), "v1");
    // Each copy-out takes the next place in the file list. The preview still holds 0, so the
    // check-out gets 1.
    EXPECT_EQ((QList<int>{preview, index}), (QList<int>{0, 1}));
    EXPECT_EQ(Rows(U("SELECT Status_ID, User_id, Doc_path FROM Doc_Store")), QStringList{U("1|4|D:\\work\\a.pdf")});
    EXPECT_GT(Scalar(U("SELECT Status_Date FROM Doc_Store")).toInt(), 20000000);
    // The entry is read before FreeFileList gives its index back. It names the session's user 4,
    // as the document's row does.
    const TFileList handed = Run([&] { return admin().FileList().at(index); });
    EXPECT_EQ((QList<int>{handed.DocID, handed.UserID}), (QList<int>{doc, 4}));
    EXPECT_TRUE(Run([&] { return admin().FreeFileList(index); }));

    // No current version, or its file gone: no stream, and the row stays as it is.
    int unset = -5;
    EXPECT_TRUE(Run([&] { return admin().DocDocCopyOut(1, 9, 4, U("x"), unset); }).isNull());
    EXPECT_EQ(ErrorText(), U("The required document (9) not found in database!."));
    // Version 0 still has its file, but the call must fail and not fall back to the older
    // contents.
    ASSERT_TRUE(QFile::remove(VersionFile(doc, 1)));
    EXPECT_TRUE(Run([&] { return admin().DocDocCopyOut(1, doc, 5, U("elsewhere"), unset); }).isNull());
    EXPECT_FALSE(ErrorText().isEmpty());
    // The index is written only on success, so the caller's -5 survives both failed calls.
    EXPECT_EQ(unset, -5);
    EXPECT_EQ(Rows(U("SELECT Status_ID, User_id, Doc_path FROM Doc_Store")), QStringList{U("1|4|D:\\work\\a.pdf")});
}

// The document's state decides who may check in; the checksum rule holds for everyone.
TEST_P(DocDocumentsTest, WhileCheckedOutOnlyItsUserChecksIn)
{
    const int doc = Add(U("a.pdf"), "v0");
    int index = -1;
    ActAs(4);
    ASSERT_FALSE(Run([&] { return admin().DocDocCopyOut(1, doc, 99, U("c:\\a.pdf"), index); }).isNull());
    // The steps depend on their order. The first two send the same contents, and the second passes
    // only because the refused first one stored nothing that its checksum could match.
    const struct
    {
        const char *what;
        int user;
        // Not sent as a checksum: its decimal digits are the file's contents, so 200 becomes the
        // three bytes "200" and CheckIn computes the checksum from them.
        int crc;
        bool checkedIn;
        QString message;
    } steps[] = {
        {"another user", 5, 200, false, U("The document is checked out by another user.")},
        {"the user who took it", 4, 200, true, QString()},
        {"anyone once it is checked in", 5, 300, true, QString()},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        ActAs(s.user);
        // The user number sent is 99 each time. The outcome follows the session's user, and the
        // versions below carry 1, 4 and 5.
        EXPECT_EQ(CheckIn(doc, QByteArray::number(s.crc), 99), s.checkedIn);
        EXPECT_EQ(ErrorText(), s.message);
    }
    EXPECT_EQ(Rows(U("SELECT Doc_ver, User_id FROM Doc_Ver ORDER BY Doc_ver")),
              (QStringList{U("0|1"), U("1|4"), U("2|5")}));

    ActAs(4);
    ASSERT_FALSE(Run([&] { return admin().DocDocCopyOut(1, doc, 99, U("c:\\b.pdf"), index); }).isNull());
    // Undoing a check-out sets the status back to 0 and makes no version, so Doc_ver stays 2. The
    // last holder and path remain in the row.
    EXPECT_TRUE(Run([&] { return admin().DocDocUndoCheckout(1, doc, 4); }));
    EXPECT_EQ(Rows(U("SELECT Status_ID, User_id, Doc_path, Doc_ver FROM Doc_Store")),
              QStringList{U("0|4|c:\\b.pdf|2")});
}

TEST_P(DocDocumentsTest, ExistsFindsAChecksumAndTheFoldersPath)
{
    Add(U("a.pdf"), "v0", 2);
    const struct
    {
        int crc;
        bool found;
        int doc;
        const char *path;
    } cases[] = {{FileCrc32("v0"), true, 1, "Main\\Letters"}, {999, false, 0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.crc);
        // The outputs start with values that no case expects. When nothing is found the id must
        // become 0 and the path empty, while the file name comes back as it was sent in both
        // cases.
        QString fileName = U("C:\\mine.pdf");
        int doc = -1;
        QString path = U("old");
        EXPECT_EQ(Run([&] { return admin().DocDocExists(c.crc, fileName, doc, path, kUser); }), c.found);
        EXPECT_EQ(doc, c.doc);
        EXPECT_EQ(path, U(c.path));
        EXPECT_EQ(fileName, U("C:\\mine.pdf"));
    }
}

TEST_P(DocDocumentsTest, NameExistCountTakesOnlyATableName)
{
    Add(U("a.pdf"), "v0");
    Add(U("b.pdf"), "v0", 2);
    // A refused call returns 0, just like a count that finds nothing, so the error text is what
    // tells the two apart. An empty criteria counts the whole table.
    const struct
    {
        const char *table;
        const char *criteria;
        int count;
        bool refused;
    } cases[] = {
        {"Doc_Store", "Folder_id=1", 1, false},
        {"[Doc_Store]", "Doc_name like '%.pdf'", 2, false},
        {"Doc_Store", "", 2, false},
        {"Doc_Store; DELETE FROM Folders", "1=1", 0, true},
        {"Doc_Store d, Folders", "1=1", 0, true},
        {"secPasswords", "", 0, true}, // the server's own table
        {"Doc_Store", "No_Such_Column=1", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Run([&] { return admin().DocNameExistCount(U(c.table), U(c.criteria)); }), c.count);
        EXPECT_EQ(ErrorText().isEmpty(), !c.refused) << ErrorText().toStdString();
    }
    // Both seeded folders are still there, so the DELETE placed after the table name did not run.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Folders")).toInt(), 2);
}

// An upload is written before the rows' transaction begins: while it is being written, another
// connection's write to the archive's tables goes through at once. Before, the upload (and its
// flush to disk) ran inside the transaction, and every other session's write waited for the disk.
// VH_LIMITS_FULL=1 uploads 200 MiB and prints the longest such write.
TEST_P(DocDocumentsTest, AnUploadIsWrittenBeforeTheRowsTransaction)
{
    const bool full = qEnvironmentVariableIntValue("VH_LIMITS_FULL") == 1;
    const QByteArray data(full ? 200 * 1024 * 1024 : 4 * 1024 * 1024, 'u');
    // Written only by the probing thread and read after that thread has ended, so it needs no
    // lock. The counter below is read while the thread runs and is guarded by probeMutex.
    qint64 longest = 0;
    std::mutex probeMutex;
    std::condition_variable probed;
    int probes = 0;
    std::future<void> probing;
    std::atomic<bool> uploading{true};
    // Another connection writes, one write after another, while the file's blocks are written.
    const auto probe = [&] {
        // The probe opens its own connection, since a write on the upload's connection would not
        // have to wait for that connection's transaction.
        TDbConnection db(m_db.params());
        while (uploading) {
            QElapsedTimer clock;
            clock.start();
            // No row has the id -1, so nothing changes, yet SQLite still takes its write lock for
            // the statement. It therefore waits if another connection has a write transaction
            // open.
            db.exec(U("UPDATE Doc_Store SET Doc_name = Doc_name WHERE Doc_id = -1"));
            longest = std::max(longest, clock.elapsed());
            {
                std::lock_guard lock(probeMutex);
                ++probes;
            }
            probed.notify_all();
        }
    };
    // Each block of the upload (its progress) goes on once a write of the other connection ended
    // meanwhile. A write that waits for the upload does not end: the block goes on after a loaded
    // machine's while, once, and the write's time shows it.
    bool stalled = false;
    // The function in the context runs for each progress report and holds the upload up until a
    // probe has ended. If the upload ran inside a transaction that blocks the probe, each would
    // wait for the other, and the 30 second limit breaks that tie.
    const TRpcCallback progress = TRpcCallback::fromParam(
        QJsonObject{{U("callback"), 1}},
        TRpcCallContext{U("TMethodAdmin.DocDocAddNew"), 1, [&](const QByteArray &) {
                            // The thread starts with the first progress report, so writes that
                            // ended before the upload had begun are not counted.
                            if (!probing.valid())
                                probing = std::async(std::launch::async, probe);
                            std::unique_lock lock(probeMutex);
                            // Read under the lock, and wait_for releases the lock while it waits,
                            // so the probe can raise the count past this value.
                            const int seen = probes;
                            if (!stalled)
                                stalled = !probed.wait_for(lock, std::chrono::seconds(30),
                                                           [&] { return probes > seen; });
                        }});
    const int doc = Run([&] {
        return admin().DocDocAddNew(U("big.pdf"), U("C:\\big.pdf"), Money(12), 1, int(data.size()), FileCrc32(data),
                                    kUser, data, progress);
    });
    // Must come before get(), because the probe loops until the flag falls and get() waits for it
    // to end.
    uploading = false;
    // Without a progress report no thread was started, and calling get() on a future without a
    // state is undefined.
    ASSERT_TRUE(probing.valid());
    // Ends the thread's use of longest and probes before they are read below, and rethrows an
    // exception that the probe ended with.
    probing.get();
    EXPECT_GT(doc, 0) << ErrorText().toStdString();
    EXPECT_GT(probes, 0);
    EXPECT_FALSE(stalled) << "a write waited for the upload";
    if (full)
        std::printf("%s: 200 MiB upload; %d writes meanwhile, the longest %lld ms\n",
                    vhtest::EngineName({GetParam(), 0}).c_str(), probes, static_cast<long long>(longest));
}

// Runs each TEST_P above once per engine. The plain TEST on names uses no database and runs once.
INSTANTIATE_TEST_SUITE_P(Engines, DocDocumentsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
