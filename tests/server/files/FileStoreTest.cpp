// The file store: names from outside never lead out of their folder, uploads are whole or
// absent (a full disk included), rows name only complete files, and large files cross the wire
// both ways in parts with progress.

#include "client/MethodAdminClient.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "rpc/RpcCallback.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcServer.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"
#include "support/AccountingTestSupport.h"
#include "support/ArchiveTestSupport.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/RpcTestSupport.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// An unreadable or missing file gives the same empty array as a file with no bytes, so a
// comparison with empty content does not prove that the file exists. Tests that need that check
// the file itself as well.
QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fatal assertion leaves this helper alone: a file that cannot be opened marks the test as
// failed, but the caller goes on with its next statement. The content is on disk when the function
// returns, as the destructor of the QFile closes it.
void WriteAll(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(data);
}

// The seed is fixed, so the generated words are the same in each run. Callers keep the returned
// array and compare the stored file with it, instead of generating the bytes a second time.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// A callback as the wire makes it, recording the values the method sends.
struct RecordedCallback
{
    // Declared before the callback that appends to it. The values stand in the order they were
    // sent, so a test can compare the whole sequence.
    QList<qint64> values;
    // The sending function captures this, so a RecordedCallback has to stay where it was made
    // while its callback is in use; a copy would still write into the first object's list.
    TRpcCallback callback = TRpcCallback::fromParam(
        QJsonObject{{QStringLiteral("callback"), 1}},
        TRpcCallContext{U("Test.Upload"), 1, [this](const QByteArray &message) {
                            // Each message is a JSON object whose params array carries the
                            // reported number in its third place.
                            values.append(QJsonDocument::fromJson(message)["params"][2].toInteger());
                        }});
};

// ---------------------------------------------------------------------------------------------
// Path rules
// ---------------------------------------------------------------------------------------------

TEST(FileStorePaths, NamesThatLeadOutOfTheirFolderAreRefused)
{
    // The paths below are made by plain concatenation, which relies on program.path() ending in a
    // separator.
    ProgramFolderScope program;
    QTemporaryDir outside;
    const QString folder = program.path() + U("Store");
    ASSERT_TRUE(QDir().mkpath(folder));
    // QFile::link takes the target first and the name of the link second. The target is written on
    // the next line, so by the time the name is tried the link leads to a readable file and cannot
    // be refused for dangling.
    ASSERT_TRUE(QFile::link(outside.path() + U("/secret"), folder + U("/link-out")));
    WriteAll(outside.path() + U("/secret"), "secret");

    // The names fall into groups: dots, separators of both kinds, blank text, a control character
    // and a link whose target is elsewhere. The last two rows use harmless names and are refused
    // for their folder instead.
    const struct
    {
        const char *name;
        QString folder;
    } refused[] = {
        {"..", folder},
        {".", folder},
        {"../VarnholdSvr.ini", folder},
        {"a/b", folder},
        {"a\\b", folder},
        {"/etc/passwd", folder},
        {"", folder},
        {"   ", folder},
        {"bad\x01name", folder},
        {"link-out", folder}, // a link to a file outside
        {"Secret.ini", program.path()}, // the program folder itself
        {"x", folder + U("/missing")}, // no such folder
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Qt compares a null and an empty string as equal, so this accepts either as the refusal.
        EXPECT_EQ(FileInFolder(c.folder, U(c.name)), QString());
    }
    // FileInFolder answers with links in the path resolved. The expected paths are therefore built
    // from the canonical folder, since the temporary folder may itself be reached through a link.
    const QString real = QFileInfo(folder).canonicalFilePath();
    EXPECT_EQ(FileInFolder(folder, U("scan 1.pdf")), real + U("/scan 1.pdf"));
    // Two leading dots are fine when more characters follow, because the name is then an ordinary
    // one. The slash at the end of the folder must not show up twice in the result.
    EXPECT_EQ(FileInFolder(folder + U("/"), U("..scan")), real + U("/..scan"));
}

// ProgramSubFolder makes the folder it is asked for, so a refusal has to be checked on disk too:
// the tree of the program folder stays the same and the probe name does not appear beside it.
TEST(FileStorePaths, SubFoldersOfTheProgramFolderArePlainNamesOnly)
{
    ProgramFolderScope program;
    const QString parent = QFileInfo(program.path() + U("..")).canonicalFilePath();
    const QStringList before = FolderTree(program.path());
    const QString probe = NewGuidFileName(); // a name nothing beside the program folder has
    for (const QString &name :
         {QString(), U("."), U(".."), QString(U("../") + probe), U("/tmp"), U("a/b"), U("a\\b")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ProgramSubFolder(name), QString());
    }
    EXPECT_EQ(FolderTree(program.path()), before);
    EXPECT_FALSE(QFileInfo::exists(parent + u'/' + probe));
    const QString made = ProgramSubFolder(U("Clock-Data"));
    EXPECT_EQ(made, QFileInfo(program.path() + U("Clock-Data")).canonicalFilePath());
    // canonicalFilePath returns an empty string for a folder that does not exist. Without this
    // check the comparison above would also hold if both sides were empty and no folder had been
    // made.
    EXPECT_FALSE(made.isEmpty());
}

// A stored name is 32 upper-case hexadecimal digits, optionally after a prefix that ends in an
// underscore. The prefix may contain further underscores, as in a_b_ before the digits, but no
// path separator.
TEST(FileStorePaths, StoredNames)
{
    const QString guid = NewGuidFileName();
    EXPECT_TRUE(QRegularExpression(U("^[0-9A-F]{32}$")).match(guid).hasMatch()) << guid.toStdString();
    EXPECT_NE(NewGuidFileName(), guid);
    // The refused rows each break one part of the form: lower-case digits, an extension, 31 digits
    // instead of 32, a prefix without its underscore, or a separator in front.
    const struct
    {
        QString name;
        bool stored;
    } cases[] = {
        {guid, true},
        {U("Scan_") + guid, true},
        {U("a_b_") + guid, true},
        {guid.toLower(), false},
        {guid + U(".pdf"), false},
        {guid.left(31), false},
        {U("Scan") + guid, false},
        {U("../") + guid, false},
        {U("x/_") + guid, false},
        {U("VarnholdSvr.ini"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(IsStoredFileName(c.name), c.stored);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing a file
// ---------------------------------------------------------------------------------------------

TEST(FileStoreWrite, ProgressReportsEveryBlockAfterTheFirstThenZero)
{
    QTemporaryDir folder;
    // 40000 bytes make blocks of 16384, 16384 and 7232; the first is silent, so 16384, 7232 and
    // the closing 0 arrive. 16385 bytes report 1 and 0, a single full block just the 0, and an
    // empty file reports nothing, not even the 0.
    const struct
    {
        qsizetype size;
        QList<qint64> progress;
    } cases[] = {
        {0, {}}, {1, {0}}, {16384, {0}}, {16385, {1, 0}}, {40000, {16384, 7232, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        RecordedCallback recorded;
        const QByteArray data = RandomBytes(c.size);
        const QString fileName = folder.filePath(QString::number(c.size));
        // The return value is the error text, so an empty string means that the file was written.
        EXPECT_EQ(CopyStreamToFile(data, fileName, &recorded.callback), QString());
        EXPECT_EQ(recorded.values, c.progress);
        EXPECT_EQ(ReadAll(fileName), data);
        // For the case of size 0 the content check above would also pass with no file there, as
        // ReadAll gives an empty array for both. This line shows that the empty file was really
        // made.
        EXPECT_TRUE(QFileInfo(fileName).isFile());
    }
}

// The upload is 1 MiB and the disk holds 256 KiB, so the write has to fail part of the way
// through. The test then looks for leftovers of it and for damage to the file that already had the
// name.
TEST(FileStoreWrite, AFullDiskLeavesTheFolderAsItWas)
{
    TinyDisk disk(U("256k"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QString kept = disk.path() + U("/kept.bin");
    WriteAll(kept, "the old content");
    const QStringList before = FolderTree(disk.path());

    // The first name belongs to an existing file and the second to none. A failed write must keep
    // the old content in the first case and leave no partial file in the second.
    for (const QString &name : {U("kept.bin"), U("new.bin")}) {
        SCOPED_TRACE(name.toStdString());
        const QString failure = CopyStreamToFile(RandomBytes(1024 * 1024), disk.path() + u'/' + name, nullptr);
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_EQ(FolderTree(disk.path()), before);
        EXPECT_EQ(ReadAll(kept), QByteArray("the old content"));
    }
}

// A file written in two steps: nothing under the real name until it is published, and a
// temporary file that is abandoned or kept is recognised by its name.
TEST(FileStoreWrite, APendingFileHasItsNameOnlyOncePublished)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.path() + U("/0123456789ABCDEF0123456789ABCDEF");
    {
        // The inner block sets the lifetime of the object: while it lives, the folder holds just
        // its temporary file and that file counts as in flight. Its destructor removes the file,
        // as publish and keep were not called, which the check after the block relies on.
        TPendingFile abandoned(path);
        ASSERT_EQ(abandoned.write("first", nullptr), QString());
        EXPECT_EQ(FolderTree(folder.path()), QStringList{QFileInfo(abandoned.pendingPath()).fileName()});
        EXPECT_TRUE(IsPendingFileInFlight(abandoned.pendingPath()));
    }
    EXPECT_EQ(FolderTree(folder.path()), QStringList());
    QString kept;
    {
        TPendingFile file(path);
        ASSERT_EQ(file.write("second", nullptr), QString());
        // Publishing gives the finished temporary file its real name, so the content can be read
        // under path from here on, while the object still exists.
        EXPECT_EQ(file.publish(), QString());
        EXPECT_EQ(ReadAll(path), QByteArray("second"));

        // A second pending file for the same path can be filled while the published one is in
        // place. It takes its content from that file and does not replace it, because publish is
        // not called.
        TPendingFile again(path);
        ASSERT_EQ(again.copyFrom(path), QString());
        // keep leaves the temporary file on disk when the object is destroyed. The two checks
        // after the block tell the cases apart: the file still has its content but is no longer in
        // flight.
        again.keep();
        kept = again.pendingPath();
    }
    EXPECT_FALSE(IsPendingFileInFlight(kept));
    EXPECT_EQ(ReadAll(kept), QByteArray("second"));
    ASSERT_EQ(CopyStreamToFile("third", path, nullptr), QString()); // replaces the file
    EXPECT_EQ(ReadAll(path), QByteArray("third"));

    // A pending name is the real name, a dot, six characters and .vhpart. The last two parts alone
    // are cut off, so x_A.b.000000.vhpart gives back x_A.b with its own dot. A five-character or
    // upper-case tag, an empty real name or anything after .vhpart is refused.
    const struct
    {
        const char *name;
        const char *realName;
    } names[] = {
        {"0123456789ABCDEF0123456789ABCDEF.ab12cd.vhpart", "0123456789ABCDEF0123456789ABCDEF"},
        {"x_A.b.000000.vhpart", "x_A.b"},
        {"0123456789ABCDEF0123456789ABCDEF", nullptr},
        {"A.ab12c.vhpart", nullptr},
        {"A.AB12CD.vhpart", nullptr},
        {".ab12cd.vhpart", nullptr},
        {"A.ab12cd.vhpart.bak", nullptr},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        QString realName;
        EXPECT_EQ(IsPendingFileName(U(n.name), &realName), n.realName != nullptr);
        // The real name is compared for accepted names alone; what the output holds after a
        // refusal is not part of the check.
        if (n.realName) {
            EXPECT_EQ(realName, U(n.realName));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The methods on a session's database
// ---------------------------------------------------------------------------------------------

class FileStoreMethodsTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The order matters: the settings are written and the schema exists before the method object
    // is told its database by name. A fatal failure here skips the test body, but TearDown still
    // runs, which works because resetting an empty pointer does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(m_db.error().isEmpty()) << m_db.error().toStdString();
        WriteServerDBSettings(SettingsOf(m_db.params(), QString()));
        Seed(DatabaseCreateSql(m_db.connect()->dialect()));
        Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'before')")});
        // The object is made, called and destroyed through Run. New tests should do the same,
        // since the error text and the file list they look at belong to the session.
        Run([this] {
            m_admin = std::make_unique<TMethodAdmin>();
            m_admin->setDbName(EncodeFreeText(m_db.params().databaseName));
        });
    }

    // The method object goes first, while its session still exists; the session is ended after it.
    void TearDown() override
    {
        Run([this] { m_admin.reset(); });
        m_session.end();
    }

    // Passes on whatever the function returns, so a test can compare the result of a method call
    // directly or run a function that returns nothing.
    template <class F>
    std::invoke_result_t<F> Run(F function)
    {
        return RunOn(m_session, std::move(function));
    }

    // Opens a connection of its own and closes it on return. The session under test therefore
    // meets the rows as committed data, and a call that fails on one statement takes the others of
    // that call back with it.
    void Seed(const QStringList &statements)
    {
        std::unique_ptr<TDbConnection> db = m_db.connect();
        RunStatementsInTransaction(*db, statements);
    }

    // Reads over a new connection, so it sees what the session has committed and not changes that
    // are still open in the session's own transaction.
    QVariant Scalar(const QString &sql) { return m_db.connect()->scalar(sql); }

    // Row 2 of Settings holds the storage path. Deleting before inserting works whether or not the
    // row exists. The folder goes into the SQL text as it is, so it must not contain a single
    // quote.
    void SetStorageRoot(const QString &folder)
    {
        Seed({U("DELETE FROM Settings WHERE Setting_id=2"),
              U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (2, 'Storage path', '") + folder
                  + U("')")});
    }

    QString ErrorText()
    {
        return Run([this] { return m_admin->ErrorMessage(); });
    }

    // The session's database's folder in the storage root, made when missing.
    QString FilesOf(const QString &root)
    {
        const QString folder = Run([&] { return vhtest::DatabaseFilesFolder(root, m_admin->Connection().Params()); });
        QDir().mkpath(folder);
        return folder;
    }

    // Members are built from the top down and destroyed in reverse, so the temporary program
    // folder is there before the database is made and goes after the database, session and method
    // object are gone.
    ProgramFolderScope m_folder;
    TestDatabase m_db{GetParam()};
    TRpcSession m_session{U("file-store-test"), {}};
    std::unique_ptr<TMethodAdmin> m_admin;
    // Passed by the tests that do not look at progress.
    const TRpcCallback m_none{};
};

// Each method that takes a name or folder from the client is tried with values that lead
// elsewhere. Besides the return values, the test checks the row, the file in the program folder
// and the places where a wrong write would have landed.
TEST_P(FileStoreMethodsTest, RefusedNamesWriteAndReadNothingOutsideTheirFolder)
{
    const QString parent = QFileInfo(m_folder.path() + U("..")).canonicalFilePath();
    const QString x = NewGuidFileName(); // a name nothing beside the program folder has
    // The closing check says that no such file appeared beside the program folder, which means
    // something just when none was there at the start.
    ASSERT_FALSE(QFileInfo::exists(parent + U("/Secret.ini")));
    // This file lies one level above folders such as Clock-Data, where ../Secret.ini from inside
    // them would find it. Its content shows afterwards that no upload replaced it.
    WriteAll(m_folder.path() + U("Secret.ini"), "secret");
    const QByteArray data("payload");
    // The rows differ in which argument carries the bad value: the file name, the folder name, the
    // end of a client path, or the prefix put in front of a generated name.
    const struct
    {
        const char *what;
        std::function<QString(TMethodAdmin &)> call;
    } uploads[] = {
        {"DocCheckIn_3 ..", [&](TMethodAdmin &a) { return a.DocCheckIn_3(1, U(".."), data, m_none); }},
        {"DocCheckIn_3 traversal",
         [&](TMethodAdmin &a) { return a.DocCheckIn_3(1, U("../Secret.ini"), data, m_none); }},
        {"DocCheckIn_3 absolute", [&](TMethodAdmin &a) { return a.DocCheckIn_3(1, parent + u'/' + x, data, m_none); }},
        {"DocCheckIn_Fdir program folder",
         [&](TMethodAdmin &a) { return a.DocCheckIn_Fdir(1, U("Secret.ini"), U("."), data, m_none); }},
        {"DocCheckIn_Fdir no folder",
         [&](TMethodAdmin &a) { return a.DocCheckIn_Fdir(1, U("Secret.ini"), QString(), data, m_none); }},
        {"DocCheckIn_Fdir parent", [&](TMethodAdmin &a) { return a.DocCheckIn_Fdir(1, x, U(".."), data, m_none); }},
        {"DocCheckIn_Fdir absolute folder",
         [&](TMethodAdmin &a) { return a.DocCheckIn_Fdir(1, x, parent, data, m_none); }},
        {"DocCheckIn_Fdir separator",
         [&](TMethodAdmin &a) { return a.DocCheckIn_Fdir(1, U("x"), U("a/b"), data, m_none); }},
        {"UpLoadFile ends in ..", [&](TMethodAdmin &a) { return a.UpLoadFile(1, U("c:\\files\\.."), data, m_none); }},
        {"DocCheckIn prefix",
         [&](TMethodAdmin &a) {
             // The prefix becomes the start of the stored name, as Scan becomes Scan_ plus the
             // digits elsewhere in these tests, so a prefix with a separator in it would change
             // the folder as well.
             return a.DocCheckIn(1, U("Owners"), U("Name_e"), U("Owner_Id=1"), QString(U("../") + x), data, m_none,
                                 QString());
         }},
    };
    for (const auto &c : uploads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run([&] { return c.call(*m_admin); }), QString());
        EXPECT_FALSE(ErrorText().isEmpty());
    }
    EXPECT_EQ(ReadAll(m_folder.path() + U("Secret.ini")), QByteArray("secret"));
    // The prefix case names a real row and column, so this shows that the refusal came without the
    // name being written there.
    EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id=1")).toString(), U("before"));

    const struct
    {
        const char *what;
        std::function<QByteArray(TMethodAdmin &, int &)> call;
    } reads[] = {
        {"storage root traversal",
         [](TMethodAdmin &a, int &i) { return a.DocCopyOutForPreview_2(1, U("../Secret.ini"), i); }},
        {"storage root absolute",
         [](TMethodAdmin &a, int &i) { return a.DocCopyOutForPreview_2(1, U("/etc/passwd"), i); }},
        {"clock data traversal",
         [](TMethodAdmin &a, int &i) { return a.ClokDataCopyOutForPreview_2(1, U("../Secret.ini"), i); }},
        {"program folder",
         [](TMethodAdmin &a, int &i) { return a.DirDataCopyOutForPreview_2(1, U("Secret.ini"), U("."), i); }},
        {"parent folder", [](TMethodAdmin &a, int &i) { return a.DirDataCopyOutForPreview_2(1, U("x"), U(".."), i); }},
    };
    for (const auto &c : reads) {
        SCOPED_TRACE(c.what);
        // A value that no file list place can have. If it is still there after the call, the
        // refused copy-out recorded nothing for the caller.
        int index = -5;
        // Null is checked rather than empty, because an empty array could also be the content of a
        // file with no bytes.
        EXPECT_TRUE(Run([&] { return c.call(*m_admin, index); }).isNull());
        EXPECT_EQ(index, -5); // left unset
    }
    EXPECT_EQ(Run([this] { return m_admin->GetFolderClokDataFilesList(1, U("..")); }), QString());

    // Nothing appeared beside the program folder, and no upload anywhere in it.
    EXPECT_FALSE(QFileInfo::exists(parent + u'/' + x) || QFileInfo::exists(parent + U("/Secret.ini")));
    // Looks for the payload under any name in the program folder, which also finds an upload that
    // landed in an unexpected place. Entries that are folders read as empty and so differ from the
    // payload.
    for (const QString &entry : FolderTree(m_folder.path()))
        EXPECT_NE(ReadAll(m_folder.path() + entry), data) << entry.toStdString();
}

TEST_P(FileStoreMethodsTest, AStorageRootThatIsTheProgramFolderIsRefused)
{
    // The setting itself points at a folder that exists and holds a readable file, so the refusal
    // has to come from which folder it is.
    SetStorageRoot(m_folder.path());
    WriteAll(m_folder.path() + U("Secret.ini"), "secret");
    int index = 0;
    EXPECT_TRUE(Run([&] { return m_admin->DocCopyOutForPreview_2(1, U("Secret.ini"), index); }).isNull());
    EXPECT_EQ(Run([&] {
                  return m_admin->DocCheckIn_1(1, U("Owners"), U("Name_e"), U("Owner_Id=1"), "x", m_none, QString());
              }),
              QString());
    // The reason names the server's folders: the daily log has it, the client only the refusal.
    EXPECT_EQ(ErrorText(), SvrText(TSvrText::StorageFolderUnusableSeeLog));
    // path() ends in a separator; cutting it off makes the check find the folder in the message
    // whether or not a separator follows it there.
    EXPECT_FALSE(ErrorText().contains(m_folder.path().chopped(1))) << ErrorText().toStdString();
    EXPECT_TRUE(m_folder.dailyLog().contains(U("must lie inside")));
    EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id=1")).toString(), U("before"));
}

// No storage path is set in this test, so the first check-in has to choose the folder, write the
// setting and store the file. The copy-outs afterwards depend on that setting.
TEST_P(FileStoreMethodsTest, CheckInFallsBackToFilesAndCopyOutsFindItThere)
{
    RecordedCallback progress;
    const QByteArray data = RandomBytes(40000);
    const QString name = Run([&] {
        return m_admin->DocCheckIn(1, U("Owners"), U("Name_e"), U("Owner_Id=1"), U("Scan"), data, progress.callback,
                                   QString());
    });
    ASSERT_TRUE(IsStoredFileName(name) && name.startsWith(U("Scan_")))
        << name.toStdString() << ErrorText().toStdString();
    // 40000 bytes are written as 16384, 16384 and 7232. The first block is not reported and a 0
    // closes the sequence, the same as when the file is written directly.
    EXPECT_EQ(progress.values, (QList<qint64>{16384, 7232, 0}));
    EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id=1")).toString(), name);
    const QString files = FilesOf(m_folder.path() + U("Files"));
    EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id=2")).toString(), U("Files"))
        << "relative to the program folder";
    EXPECT_EQ(FolderTree(files), QStringList{name});

    // The file list numbers every file handed out; a released place is not used again.
    int first = -1, second = -1, third = -1;
    EXPECT_EQ(Run([&] {
                  return m_admin->DocCopyOutForPreview(1, EncodeFreeText(U("Owners")), EncodeFreeText(U("Name_e")),
                                                       EncodeFreeText(U("Owner_Id=1")), name, first);
              }),
              data);
    EXPECT_EQ(Run([&] { return m_admin->DocCopyOutForPreview_2(1, name, second); }), data);
    EXPECT_TRUE(Run([&] { return m_admin->FreeFileList(0); }));
    EXPECT_EQ(Run([&] {
                  return m_admin->DocCopyOutForPreview_1(1, EncodeFreeText(U("Owners")), EncodeFreeText(U("Name_e")),
                                                         EncodeFreeText(U("Owner_Id=1")), name, third);
              }),
              data);
    EXPECT_EQ((QList<int>{first, second, third}), (QList<int>{0, 1, 2}));
    // Three files were handed out, in places 0 to 2, so 3 is the first place that does not exist.
    EXPECT_FALSE(Run([&] { return m_admin->FreeFileList(3); }));
    EXPECT_FALSE(ErrorText().isEmpty());

    // No row, no file; no name, nothing.
    int unset = 0;
    // The name belongs to a file that is there, so it is the missing row that stops the call. The
    // error text quotes the criteria in their decoded form.
    EXPECT_TRUE(Run([&] {
                    return m_admin->DocCopyOutForPreview(1, EncodeFreeText(U("Owners")), QString(),
                                                         EncodeFreeText(U("Owner_Id=99")), name, unset);
                }).isNull());
    EXPECT_EQ(ErrorText(), U("The required document (Owner_Id=99) not found in database!."));
    EXPECT_TRUE(Run([&] { return m_admin->DocCopyOutForPreview_2(1, QString(), unset); }).isNull());
    EXPECT_EQ(unset, 0);
}

// The two cases fail on either side of the file write: the large upload does not fit on the disk,
// while the small one fits and fails when its name is to go into the row. The second shows that a
// file already written is taken away again.
TEST_P(FileStoreMethodsTest, FailuresLeaveTheRowAndTheFolderAsBefore)
{
    TinyDisk disk(U("256k"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    SetStorageRoot(disk.path());
    WriteAll(disk.path() + U("/kept.bin"), "kept");
    // Makes the database's folder before the tree is recorded. Otherwise the server could make it
    // during the first check-in, and the tree would differ although no file was left.
    FilesOf(disk.path());
    const QStringList before = FolderTree(disk.path());

    const struct
    {
        const char *what;
        QByteArray data;
        QString criteria;
    } cases[] = {
        {"the disk fills up", RandomBytes(1024 * 1024), U("Owner_Id=1")},
        {"the row cannot take the name", "small", U("No_Such_Column=1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run([&] {
                      return m_admin->DocCheckIn_1(1, U("Owners"), U("Name_e"), c.criteria, c.data, m_none, QString());
                  }),
                  QString());
        EXPECT_FALSE(ErrorText().isEmpty());
        EXPECT_EQ(FolderTree(disk.path()), before);
        EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id=1")).toString(), U("before"));
    }
    EXPECT_TRUE(m_folder.dailyLog().contains(U("DocCheckIn:")));
}

// An upload onto rows that named a file used to leave the old file behind with no row. The old
// file goes once the new name is committed and no row of the column names it any more; a
// refused upload keeps it, and no mark of it is left either way.
TEST_P(FileStoreMethodsTest, AReplacedFileGoesOnceNoRowNamesIt)
{
    QTemporaryDir root;
    SetStorageRoot(root.path());
    Seed({vhtest::MinimalRowSql(U("Owners"), U("Owner_Id"), U("2"))});
    // The criteria choose how many rows take the new name, which is how the test lets two owners
    // share one file.
    const auto checkIn = [&](const QString &criteria, const QByteArray &data) {
        return Run(
            [&] { return m_admin->DocCheckIn_1(1, U("Owners"), U("Name_e"), criteria, data, m_none, QString()); });
    };
    // Stored names are random, so the expected list has to be put in order before it can be
    // compared with the folder listing.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    // One upload onto two rows gives a single file that owners 1 and 2 both name. Replacing it for
    // owner 1 leaves one reference, and replacing it for owner 2 leaves none; just then may the
    // file go.
    const QString first = checkIn(U("Owner_Id IN (1, 2)"), "first");
    ASSERT_FALSE(first.isEmpty()) << ErrorText().toStdString();
    const QString files = FilesOf(root.path());
    const QString second = checkIn(U("Owner_Id=1"), "second");
    EXPECT_EQ(FolderTree(files), sorted({first, second})) << "owner 2 still names the first file";
    const QString third = checkIn(U("Owner_Id=2"), "third");
    EXPECT_EQ(FolderTree(files), sorted({second, third}));
    // The statement fails, so neither the new file nor the removal of an old one may remain: the
    // folder still holds the second and third file.
    EXPECT_EQ(checkIn(U("No_Such_Column=1"), "refused"), QString());
    EXPECT_EQ(FolderTree(files), sorted({second, third}));
    EXPECT_EQ(ReadAll(files + u'/' + third), QByteArray("third"));
}

// One row names three existing files: a stored name directly in the folder, a plain name, and a
// stored name inside a sub-folder. Deleting the row removes the first of them alone.
TEST_P(FileStoreMethodsTest, DeleteRemovesOnlyStoredNamesDirectlyInTheRoot)
{
    QTemporaryDir storage;
    SetStorageRoot(storage.path());
    const QDir root(FilesOf(storage.path()));
    const QString stored = NewGuidFileName();
    const QString storedElsewhere = NewGuidFileName();
    WriteAll(root.filePath(stored), "stored");
    WriteAll(root.filePath(U("keep.txt")), "not a stored name");
    ASSERT_TRUE(QDir(root.path()).mkdir(U("sub")));
    WriteAll(root.filePath(U("sub/") + storedElsewhere), "in a sub-folder");
    // A table of the user's own: a master row (Owners) goes only through DeleteRecord's rules, and
    // the server engine's client role, which runs the file store's criteria, may not delete one.
    Seed({U("CREATE TABLE Scans (Scan_Id integer, Name_a varchar(60), Name_e varchar(60), Remarks varchar(60))"),
          U("INSERT INTO Scans (Scan_Id, Name_e, Name_a, Remarks) VALUES (1, '") + stored + U("', 'keep.txt', 'sub/")
              + storedElsewhere + U("')")});

    // The criteria fail in the database, so no row is deleted, and the file must still be there
    // afterwards.
    EXPECT_FALSE(Run([&] {
        return m_admin->DocDelete(1, EncodeFreeText(U("Scans")), QString(), EncodeFreeText(U("No_Such_Column=1")), {},
                                  m_none, QString());
    }));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(stored)));

    // The field argument is empty here, and the file that Name_e holds is still found and removed
    // with the row.
    EXPECT_TRUE(Run([&] {
        return m_admin->DocDelete(1, EncodeFreeText(U("Scans")), QString(), EncodeFreeText(U("Scan_Id=1")), {}, m_none,
                                  QString());
    })) << ErrorText().toStdString();
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Scans")).toInt(), 0);
    // keep.txt stays because it does not have the form of a stored name. The file in sub stays
    // although its last part does, because the row's value contains a separator.
    EXPECT_EQ(FolderTree(root.path()), (QStringList{U("keep.txt"), U("sub"), U("sub/") + storedElsewhere}));
}

TEST_P(FileStoreMethodsTest, FixedFoldersAndTheUploadText)
{
    // The client's full path comes back unchanged, while the file is stored under its last part.
    // Both kinds of separator count, so C:\scans/2024\a.pdf ends up as a.pdf in Trans.
    EXPECT_EQ(Run([&] { return m_admin->UpLoadFile(1, U("C:\\scans/2024\\a.pdf"), "pdf", m_none); }),
              U("C:\\scans/2024\\a.pdf"));
    EXPECT_EQ(ReadAll(m_folder.path() + U("Trans/a.pdf")), QByteArray("pdf"));
    EXPECT_EQ(Run([&] { return m_admin->DocCheckIn_3(1, U("clock.txt"), "1", m_none); }), U("clock.txt"));
    // A named folder beside "Clock-Data" and "Trans" only once the settings file lists it, and
    // never one of the program's own folders.
    EXPECT_EQ(Run([&] { return m_admin->DocCheckIn_Fdir(1, U("b.txt"), U("Inbox"), "2", m_none); }), QString());
    EXPECT_TRUE(ErrorText().contains(U("Inbox")));
    // Three folders are listed, but DBs and temp belong to the program itself and do not become
    // named folders. The next check therefore expects Inbox as the one addition.
    WriteIni(U("FileStore"), U("Folders"), U("Inbox|DBs|temp"));
    EXPECT_EQ(NamedFolders(), QStringList({U("Clock-Data"), U("Trans"), U("Inbox")}));
    EXPECT_EQ(Run([&] { return m_admin->DocCheckIn_Fdir(1, U("b.txt"), U("Inbox"), "2", m_none); }), U("b.txt"));
    EXPECT_EQ(Run([&] { return m_admin->GetClokDataFilesList(1); }), U("clock.txt"));
    EXPECT_EQ(Run([&] { return m_admin->GetFolderClokDataFilesList(1, U("Inbox")); }), U("b.txt"));
    int index = -1;
    EXPECT_EQ(Run([&] { return m_admin->ClokDataCopyOutForPreview_2(1, U("clock.txt"), index); }), QByteArray("1"));
    EXPECT_EQ(Run([&] { return m_admin->DirDataCopyOutForPreview_2(1, U("b.txt"), U("Inbox"), index); }),
              QByteArray("2"));
    // Clock-data and named-folder copy-outs share one file list: the first took place 0 and the
    // second place 1.
    EXPECT_EQ(index, 1);

    // Without an upload text no access text is accepted; with one, only it.
    const auto upload = [&](const QString &text) {
        // The method expects its access text as letter pairs, so the helper encodes it. What is
        // tested is which text is accepted, not how it is encoded.
        return Run([&] { return m_admin->DocCheckIn_2(1, LetterPairEncode(text), "doc", m_none); });
    };
    EXPECT_EQ(upload(QString()), QString());
    EXPECT_EQ(ErrorText(), U("Incorrect Login"));
    // From here on the setting exists, so the two calls below show both sides of the comparison: a
    // different text is refused and the same text stores the file.
    WriteIni(U("FileStore"), U("UploadText"), U("a text of 21 letters."));
    EXPECT_EQ(upload(U("another text")), QString());
    const QString name = upload(U("a text of 21 letters."));
    EXPECT_TRUE(IsStoredFileName(name)) << ErrorText().toStdString();
    // No storage root was set in this test, so the file is looked for in the default folder,
    // inside the part that belongs to this database.
    EXPECT_EQ(ReadAll(FilesOf(m_folder.path() + U("Files")) + u'/' + name), QByteArray("doc"));
}

INSTANTIATE_TEST_SUITE_P(Engines, FileStoreMethodsTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// The archive's table-bound files
// ---------------------------------------------------------------------------------------------

// A table of the archive client's own, keyed by AutoNo, whose rows name stored files; a session
// logged in unless a test says otherwise; the storage root a temporary folder.
class DocTableFilesTest : public FileStoreMethodsTest
{
protected:
    // The base class comes first, because the statements below need its schema and FilesOf needs
    // its method object. The user is set last and on the session, where the methods look for it.
    void SetUp() override
    {
        FileStoreMethodsTest::SetUp();
        // Scan_File and Thumb start as NULL in both rows, which Rows shows as dashes. Title holds
        // ordinary text, which lets a test see that a column value is not taken for a file unless
        // it has the form of a stored name.
        Seed({U("CREATE TABLE Scans (AutoNo integer PRIMARY KEY, Title varchar(50), Scan_File varchar(80), "
                "Thumb varchar(80))"),
              U("INSERT INTO Scans (AutoNo, Title) VALUES (1, 'first')"),
              U("INSERT INTO Scans (AutoNo, Title) VALUES (2, 'second')")});
        SetStorageRoot(m_storage.path());
        m_root = QDir(FilesOf(m_storage.path()));
        Run([] {
            TzSecUserInfo user;
            user.User_id = 1;
            user.secUser.CanEditPerm = true; // the user tables' rows are written under it
            SetSessionUser(user);
        });
    }

    // Row 1's title and file columns ("-" for none), and the number of rows: "first|-|-/2".
    QString Rows()
    {
        // COALESCE keeps the text whole: joining with a NULL column would make the entire result
        // NULL.
        const QString row = Scalar(U("SELECT COALESCE(Title, '-') || '|' || COALESCE(Scan_File, '-') || '|' || "
                                     "COALESCE(Thumb, '-') FROM Scans WHERE AutoNo=1"))
                                .toString();
        return row + u'/' + Scalar(U("SELECT COUNT(*) FROM Scans")).toString();
    }

    // One copy-out call with its name for the failure trace. Tests use throughRow to know whether
    // a file that no row names yet may be handed out by that call.
    struct CopyOut
    {
        const char *method;
        std::function<QByteArray(TMethodAdmin &, int &)> copyOut;
        bool throughRow; // hands out only a file the row names
    };
    // The three copy-outs of the file of that name, those bound to a row through row 1.
    static std::vector<CopyOut> CopyOutsThroughRow1(const QString &name)
    {
        // The functions capture the name by value, because they are called after this function has
        // returned and its parameter may be gone.
        return {
            {"DocDocCopyOutForPreview_2",
             [=](TMethodAdmin &a, int &i) { return a.DocDocCopyOutForPreview_2(1, name, i); }, false},
            {"DocDocCopyOutForPreview_3",
             [=](TMethodAdmin &a, int &i) {
                 // Finds row 1 by its title, so a test that uses these calls must leave Title as
                 // it is. This method takes its texts encoded, while the one ending in _4 takes
                 // the table name plain and the row by number.
                 return a.DocDocCopyOutForPreview_3(1, EncodeFreeText(U("Scans")), QString(),
                                                    EncodeFreeText(U("Title='first'")), name, i);
             },
             true},
            {"DocDocCopyOutForPreview_4",
             [=](TMethodAdmin &a, int &i) { return a.DocDocCopyOutForPreview_4(1, 1, U("Scans"), QString(), name, i); },
             true},
        };
    }

    QTemporaryDir m_storage;
    QDir m_root; // the database's folder in the storage root
    const QString m_accessText = U("a text of 21 letters.");
};

TEST_P(DocTableFilesTest, ASessionThatHasNotLoggedInIsRefused)
{
    // The base set-up logged a user in; this takes the login away again on the same session.
    Run([] { ClearSessionUser(); });
    // The file exists, row 1 names it and the upload text is set. Each call would therefore have
    // something to work on, and the missing login is what remains as the reason to refuse.
    const QString stored = NewGuidFileName();
    WriteAll(m_root.filePath(stored), "stored");
    Seed({U("UPDATE Scans SET Scan_File='") + stored + U("' WHERE AutoNo=1")});
    WriteIni(U("FileStore"), U("UploadText"), m_accessText);
    const QStringList tree = FolderTree(m_root.path());
    const QString rows = Rows();
    const QByteArray data("payload");
    const struct
    {
        const char *method;
        // Returns true when the call was refused. For the copy-outs that includes the index
        // keeping its starting value of -5.
        std::function<bool(TMethodAdmin &)> failed;
    } calls[] = {
        {"DocDocCheckIn_2",
         [&](TMethodAdmin &a) { return a.DocDocCheckIn_2(1, LetterPairEncode(m_accessText), data, m_none).isEmpty(); }},
        {"DocDocCheckIn_3",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Thumb"), U("AutoNo=1"), data, m_none, QString()).isEmpty();
         }},
        {"DocDocCheckIn_4",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_4(1, 1, QString(), QString(), data, m_none, QString()).isEmpty();
         }},
        {"DocDocCopyOutForPreview_2",
         [&](TMethodAdmin &a) {
             int i = -5;
             return a.DocDocCopyOutForPreview_2(1, stored, i).isNull() && i == -5;
         }},
        {"DocDocCopyOutForPreview_3",
         [&](TMethodAdmin &a) {
             int i = -5;
             return a.DocDocCopyOutForPreview_3(1, EncodeFreeText(U("Scans")), QString(), EncodeFreeText(U("AutoNo=1")),
                                                stored, i)
                        .isNull()
                 && i == -5;
         }},
        {"DocDocCopyOutForPreview_4",
         [&](TMethodAdmin &a) {
             int i = -5;
             return a.DocDocCopyOutForPreview_4(1, 1, U("Scans"), QString(), stored, i).isNull() && i == -5;
         }},
        {"DocDocDelete_4",
         [&](TMethodAdmin &a) { return !a.DocDocDelete_4(1, 1, U("Scans"), QString(), {}, m_none, QString()); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.method);
        EXPECT_TRUE(Run([&] { return c.failed(*m_admin); }));
        EXPECT_EQ(ErrorText(), U("You have no premission to do this task"));
        EXPECT_EQ(FolderTree(m_root.path()), tree);
        EXPECT_EQ(Rows(), rows);
    }
}

// Each check-in stores the file whole in the root and each copy-out hands the same bytes back,
// recorded in the session's file list in turn.
TEST_P(DocTableFilesTest, CheckInsAndCopyOutsRoundTrip)
{
    // The upload text is needed by the first check-in alone; the others are bound to a table or a
    // row number.
    WriteIni(U("FileStore"), U("UploadText"), m_accessText);
    const QByteArray data = RandomBytes(40000);
    // In the expected row the @ stands for the name that the check-in returned. The methods ending
    // in _2 and _4 store the file and leave the row as it was, so their rows contain no @.
    const struct
    {
        const char *method;
        std::function<QString(TMethodAdmin &, const TRpcCallback &)> checkIn;
        const char *row; // what row 1 holds afterwards
    } checkIns[] = {
        {"DocDocCheckIn_2",
         [&](TMethodAdmin &a, const TRpcCallback &cb) {
             return a.DocDocCheckIn_2(1, LetterPairEncode(m_accessText), data, cb);
         },
         "first|-|-"},
        {"DocDocCheckIn_3",
         [&](TMethodAdmin &a, const TRpcCallback &cb) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Scan_File"), U("AutoNo=1"), data, cb, U("Scans"));
         },
         "first|@|-"},
        {"DocDocCheckIn_3 bracketed names",
         [&](TMethodAdmin &a, const TRpcCallback &cb) {
             // Brackets around names are accepted, in the criteria too, and the column is found
             // although its case differs from Thumb in the table.
             return a.DocDocCheckIn_3(1, U("[Scans]"), U("[THUMB]"), U("[AutoNo]=1"), data, cb, QString());
         },
         "first|-|@"},
        {"DocDocCheckIn_4",
         [&](TMethodAdmin &a, const TRpcCallback &cb) {
             // There is no row with AutoNo 7, and the check-in still succeeds, since this method
             // does not write the name into a row.
             return a.DocDocCheckIn_4(7, 1, U("Scans"), U("Thumb"), data, cb, U("Scans"));
         },
         "first|-|-"},
    };
    // Counts the copy-outs that succeed across all cases, because the file list belongs to the
    // session and goes on growing. The four check-ins allow 1, 3, 3 and 1 copy-outs, so the places
    // run from 0 to 7.
    int expectedIndex = 0;
    for (const auto &c : checkIns) {
        SCOPED_TRACE(c.method);
        // Clears the columns directly in the database, past the file store, so the files of
        // earlier cases stay on disk. That is why four files are expected at the end.
        Seed({U("UPDATE Scans SET Scan_File=NULL, Thumb=NULL")});
        RecordedCallback progress;
        const QString name = Run([&] { return c.checkIn(*m_admin, progress.callback); });
        ASSERT_TRUE(IsStoredFileName(name) && !name.contains(u'_')) << name.toStdString() << ErrorText().toStdString();
        EXPECT_EQ(progress.values, (QList<qint64>{16384, 7232, 0}));
        EXPECT_EQ(ReadAll(m_root.filePath(name)), data);
        // For the second case the text first|@|- becomes first|, the stored name, |- and then /2
        // for the number of rows.
        EXPECT_EQ(Rows(), QString(U(c.row)).replace(u'@', name) + U("/2"));

        // A file no row names yet is handed out by its name alone, never through a row.
        const bool named = QString(U(c.row)).contains(u'@');
        for (const auto &out : CopyOutsThroughRow1(name)) {
            SCOPED_TRACE(out.method);
            int index = -1;
            if (out.throughRow && !named) {
                EXPECT_TRUE(Run([&] { return out.copyOut(*m_admin, index); }).isNull());
                EXPECT_EQ(index, -1);
                continue;
            }
            EXPECT_EQ(Run([&] { return out.copyOut(*m_admin, index); }), data) << ErrorText().toStdString();
            // Moves on only after a copy-out that was allowed; the refused ones above continue the
            // loop without using up a place.
            EXPECT_EQ(index, expectedIndex++);
        }
    }
    EXPECT_EQ(FolderTree(m_root.path()).size(), 4);
}

TEST_P(DocTableFilesTest, AnEmptyStorageRowTakesTheFilesFolderAndKeepsIt)
{
    // Takes away the storage root that the set-up had chosen, so the first check-in has to fill in
    // the setting again.
    Seed({U("DELETE FROM Settings WHERE Setting_id=2")});
    const QString first = Run(
        [&] { return m_admin->DocDocCheckIn_4(0, 1, QString(), QString(), "one", m_none, QString()); });
    ASSERT_TRUE(IsStoredFileName(first)) << ErrorText().toStdString();
    EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id=2")).toString(), U("Files"))
        << "relative to the program folder";
    const QString files = FilesOf(m_folder.path() + U("Files"));
    EXPECT_EQ(ReadAll(files + u'/' + first), QByteArray("one"));
    // The second check-in finds the setting filled and has to use the same folder, so both files
    // are looked for in one place.
    const QString second = Run([&] {
        return m_admin->DocDocCheckIn_3(1, U("Scans"), U("Scan_File"), U("AutoNo=2"), "two", m_none, QString());
    });
    EXPECT_EQ(ReadAll(files + u'/' + second), QByteArray("two"));
    int index = -1;
    EXPECT_EQ(Run([&] { return m_admin->DocDocCopyOutForPreview_4(2, 1, U("Scans"), QString(), second, index); }),
              QByteArray("two"));
    // The temporary root of the set-up is no longer named by the setting, so nothing may have been
    // stored there.
    EXPECT_TRUE(FolderTree(m_root.path()).isEmpty());
}

// A check-in that is refused, or whose row cannot take the name, leaves the root and the rows
// as they were.
TEST_P(DocTableFilesTest, RefusedCheckInsStoreNothing)
{
    WriteIni(U("FileStore"), U("UploadText"), m_accessText);
    const QString tree = FolderTree(m_root.path()).join(u',');
    const QString rows = Rows();
    const QByteArray data("payload");
    // The error column holds the start of the expected message. It is left empty where the text
    // comes from elsewhere, such as the database, and the test then asks just for some message.
    const struct
    {
        const char *what;
        std::function<QString(TMethodAdmin &)> checkIn;
        QString error; // the start of the session error text
    } cases[] = {
        {"a wrong access text",
         [&](TMethodAdmin &a) {
             // Differs from the accepted text in the last character alone, an exclamation mark in
             // place of the full stop.
             return a.DocDocCheckIn_2(1, LetterPairEncode(U("a text of 21 letters!")), data, m_none);
         },
         U("Incorrect Login")},
        {"the access text not in letter pairs",
         [&](TMethodAdmin &a) { return a.DocDocCheckIn_2(1, m_accessText, data, m_none); }, U("Incorrect Login")},
        {"no table",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, QString(), U("Scan_File"), U("AutoNo=1"), data, m_none, QString());
         },
         U("Incorrect Table Name")},
        {"a table that is no name",
         [&](TMethodAdmin &a) {
             // The table name would change the meaning of the statement if it were placed into the
             // SQL as it stands, so it has to be refused as a name before any statement runs.
             return a.DocDocCheckIn_3(1, U("Scans set Title='x' --"), U("Scan_File"), U("AutoNo=1"), data, m_none,
                                      QString());
         },
         U("Invalid table name: ")},
        {"a field that is no name",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Title='x', Scan_File"), U("AutoNo=1"), data, m_none, QString());
         },
         U("Invalid field name: ")},
        {"no row",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Scan_File"), U("AutoNo=99"), data, m_none, QString());
         },
         U("The required document (AutoNo=99) not found in database!.")},
        {"a failing statement",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Scan_File"), U("No_Such_Column=1"), data, m_none, QString());
         },
         QString()},
        {"a server-only table",
         [&](TMethodAdmin &a) {
             // The criteria match any row and the names are well formed, so the refusal depends on
             // which table is asked for.
             return a.DocDocCheckIn_3(1, U("secUsers"), U("User_name"), U("1=1"), data, m_none, QString());
         },
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run([&] { return c.checkIn(*m_admin); }), QString());
        const QString error = ErrorText();
        EXPECT_FALSE(error.isEmpty());
        // An empty expected text is the start of any string, so for those cases the check for a
        // non-empty error above is the one that counts.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(FolderTree(m_root.path()).join(u','), tree);
        EXPECT_EQ(Rows(), rows);
    }
    // One of the cases sent the correct text unencoded. A refused attempt must not copy it into
    // the log, where it could be read.
    EXPECT_FALSE(m_folder.dailyLog().contains(m_accessText));
}

TEST_P(DocTableFilesTest, ANameThatLeadsOutOfTheRootReadsNothing)
{
    QTemporaryDir outside;
    WriteAll(outside.filePath(U("secret")), "secret");
    WriteAll(m_folder.path() + U("Secret.ini"), "secret");
    ASSERT_TRUE(QFile::link(outside.filePath(U("secret")), m_root.filePath(U("link-out"))));
    ASSERT_TRUE(QDir(m_root.path()).mkdir(U("sub")));
    WriteAll(m_root.filePath(U("sub/inner")), "inner");
    // The folder's own name is used to build a path that leaves the folder and comes back to an
    // existing file. It is refused all the same, so a name is judged by its form and not just by
    // where it ends.
    const QString root = QFileInfo(m_root.path()).fileName();
    const QStringList names = {U(".."),
                               U("../") + root + U("/sub/inner"),
                               U("sub/inner"),
                               U("../../Secret.ini"),
                               outside.filePath(U("secret")),
                               U("link-out"),
                               U("sub"),
                               U("missing")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Row 1 names no file in this test, so the two calls bound to a row have that reason to
        // refuse as well. The call that takes the name alone is the one that depends entirely on
        // the rules for names.
        for (const auto &c : CopyOutsThroughRow1(name)) {
            SCOPED_TRACE(c.method);
            int index = -5;
            EXPECT_TRUE(Run([&] { return c.copyOut(*m_admin, index); }).isNull());
            EXPECT_EQ(index, -5);
        }
    }
    EXPECT_TRUE(Run([&] {
                    int index = -5;
                    return m_admin->DocDocCopyOutForPreview_2(1, QString(), index);
                }).isNull());
}

TEST_P(DocTableFilesTest, CopyOutsOfAMissingRowSayWhichRow)
{
    const QString stored = NewGuidFileName();
    // The file is there under a valid name, so each error below is about the row or the table and
    // not about the file.
    WriteAll(m_root.filePath(stored), "stored");
    // The message repeats what the caller used to find the row: the criteria for the method ending
    // in _3, the bare number for the one ending in _4. A text that is no table name is quoted
    // whole.
    const struct
    {
        const char *what;
        std::function<QByteArray(TMethodAdmin &, int &)> copyOut;
        QString error;
    } cases[] = {
        {"_3 no row",
         [&](TMethodAdmin &a, int &i) {
             return a.DocDocCopyOutForPreview_3(1, EncodeFreeText(U("Scans")), QString(),
                                                EncodeFreeText(U("AutoNo=99")), stored, i);
         },
         U("The required document (AutoNo=99) not found in database!.")},
        {"_4 no row",
         [&](TMethodAdmin &a, int &i) { return a.DocDocCopyOutForPreview_4(99, 1, U("Scans"), QString(), stored, i); },
         U("The required document (99) not found in database!.")},
        {"_4 a table that is no name",
         [&](TMethodAdmin &a, int &i) {
             return a.DocDocCopyOutForPreview_4(1, 1, U("Scans where 1=1 --"), QString(), stored, i);
         },
         U("Invalid table name: Scans where 1=1 --")},
        {"_4 a table whose rows hold no files",
         [&](TMethodAdmin &a, int &i) { return a.DocDocCopyOutForPreview_4(1, 1, U("Owners"), QString(), stored, i); },
         U("The rows of the table Owners hold no files")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int index = -5;
        EXPECT_TRUE(Run([&] { return c.copyOut(*m_admin, index); }).isNull());
        EXPECT_EQ(index, -5);
        EXPECT_EQ(ErrorText(), c.error);
    }
}

// The row goes first; only then its stored files, and only those directly in the root.
TEST_P(DocTableFilesTest, DeleteRemovesTheRowThenTheFilesItNamed)
{
    const QString scan = NewGuidFileName(), thumb = U("Small_") + NewGuidFileName(), other = NewGuidFileName();
    for (const QString &name : {scan, thumb, other})
        WriteAll(m_root.filePath(name), name.toLatin1());
    // Row 1 has the title first, so one of its columns holds the name of an existing file. The
    // file must survive the deletion, because the title does not have the form of a stored name.
    WriteAll(m_root.filePath(U("first")), "a plain name");
    Seed({U("UPDATE Scans SET Scan_File='") + scan + U("', Thumb='") + thumb + U("' WHERE AutoNo=1"),
          U("UPDATE Scans SET Scan_File='") + other + U("' WHERE AutoNo=2")});

    // Each case fails before a row is deleted, so both rows and all four files have to be there
    // after it. The last two leave the wording of the error open.
    const struct
    {
        const char *what;
        int autoNo;
        QString table;
        QString error;
    } refused[] = {
        {"no such row", 99, U("Scans"), U("The required document (99) not found in database!.")},
        {"a table that is no name", 1, U("Scans; DELETE FROM Owners"),
         U("Invalid table name: Scans; DELETE FROM Owners")},
        {"a table without AutoNo", 1, U("Owners"), QString()},
        {"no such table", 1, U("No_Such_Table"), QString()},
    };
    const QStringList tree = FolderTree(m_root.path());
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(
            Run([&] { return m_admin->DocDocDelete_4(c.autoNo, 1, c.table, QString(), {}, m_none, QString()); }));
        const QString error = ErrorText();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(FolderTree(m_root.path()), tree);
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Scans")).toInt(), 2);
    }
    EXPECT_TRUE(m_folder.dailyLog().contains(U("DocDelete:")));

    // The call names Scan_File, yet the file in Thumb goes with the row too: the files are those
    // of the deleted row, not of the one column.
    EXPECT_TRUE(Run([&] { return m_admin->DocDocDelete_4(1, 1, U("Scans"), U("Scan_File"), {}, m_none, U("Scans")); }))
        << ErrorText().toStdString();
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Scans WHERE AutoNo=1")).toInt(), 0);
    // The file of row 2 and the plain file remain. The listing puts the stored name first, as
    // digits and upper-case letters sort before the lower-case f.
    EXPECT_EQ(FolderTree(m_root.path()), (QStringList{other, U("first")}));
}

TEST_P(DocTableFilesTest, AFailedWriteLeavesTheRowAndTheRootAsBefore)
{
    TinyDisk disk(U("256k"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Replaces the root of the set-up by the small disk, so m_root is not the folder in use in
    // this test.
    SetStorageRoot(disk.path());
    WriteIni(U("FileStore"), U("UploadText"), m_accessText);
    WriteAll(disk.path() + U("/kept.bin"), "kept");
    // The database's folder has to exist before the tree is recorded, or its creation during a
    // check-in would look like something left behind.
    FilesOf(disk.path());
    const QStringList tree = FolderTree(disk.path());
    const QString rows = Rows();
    // Four times what the disk can hold, so each of the three check-ins runs out of room while
    // writing, whether or not it would go on to touch a row.
    const QByteArray data = RandomBytes(1024 * 1024);
    const struct
    {
        const char *method;
        std::function<QString(TMethodAdmin &)> checkIn;
    } cases[] = {
        {"DocDocCheckIn_2",
         [&](TMethodAdmin &a) { return a.DocDocCheckIn_2(1, LetterPairEncode(m_accessText), data, m_none); }},
        {"DocDocCheckIn_3",
         [&](TMethodAdmin &a) {
             return a.DocDocCheckIn_3(1, U("Scans"), U("Scan_File"), U("AutoNo=1"), data, m_none, QString());
         }},
        {"DocDocCheckIn_4",
         [&](TMethodAdmin &a) { return a.DocDocCheckIn_4(1, 1, U("Scans"), U("Scan_File"), data, m_none, QString()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(Run([&] { return c.checkIn(*m_admin); }), QString());
        EXPECT_FALSE(ErrorText().isEmpty());
        EXPECT_EQ(FolderTree(disk.path()), tree);
        EXPECT_EQ(Rows(), rows);
    }
    EXPECT_TRUE(m_folder.dailyLog().contains(U("DocCheckIn:")));
}

INSTANTIATE_TEST_SUITE_P(Engines, DocTableFilesTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// Over the wire
// ---------------------------------------------------------------------------------------------

class FileStoreWireTest : public ::testing::TestWithParam<std::tuple<DbEngine, rpctest::Transport>>
{
protected:
    // Used to initialise m_db while the fixture is still being built. That works because GetParam
    // is static and does not depend on a finished object.
    DbEngine engine() const { return std::get<0>(GetParam()); }
    rpctest::Transport transport() const { return std::get<1>(GetParam()); }

    // A database of the engine with the schema and owner 1, the server on loopback, and a client
    // connected over the transport with the database chosen.
    void SetUp() override
    {
        ASSERT_TRUE(m_db.error().isEmpty()) << m_db.error().toStdString();
        WriteServerDBSettings(SettingsOf(m_db.params(), QString()));
        {
            // The block closes this connection once the schema and the owner are committed, before
            // the server starts and opens connections of its own.
            std::unique_ptr<TDbConnection> connection = m_db.connect();
            RunStatementsInTransaction(*connection, DatabaseCreateSql(connection->dialect()));
            RunStatementsInTransaction(*connection, {U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'before')")});
        }
        m_server = std::make_unique<TRpcServer>(rpctest::TestSettings());
        // The methods are registered before the server starts, so they are there for the first
        // call that arrives.
        RegisterMethodAdmin(m_server->dispatcher());
        m_server->start();
        TRpcConnectionParams params;
        params.host = U("127.0.0.1");
        // The server listens on both ports; the parameter decides which one the client uses and,
        // for HTTP, the protocol that goes with it.
        params.port = transport() == rpctest::Transport::Tcp ? m_server->tcpPort() : m_server->httpPort();
        if (transport() == rpctest::Transport::Http)
            params.protocol = U("http");
        params.callTimeoutMs = 0; // a loaded machine may take long
        m_client = std::make_unique<TRpcConnection>(params);
        m_client->open();
        m_client->invoke("TMethodAdmin.setDbName", EncodeFreeText(m_db.params().databaseName));
    }
    // The client closes while the server still runs, and the server stops after that. Both are
    // tested for null, because a failed assertion in SetUp can end it before they are made.
    void TearDown() override
    {
        if (m_client)
            m_client->close();
        if (m_server)
            m_server->stop();
    }

    ProgramFolderScope m_folder;
    TestDatabase m_db{engine()};
    std::unique_ptr<TRpcServer> m_server;
    std::unique_ptr<TRpcConnection> m_client;
};

// A large file checked in and copied out again through the proxy's wire names: it crosses in
// parts, whose progress the connection reports; over TCP the server's write progress arrives too.
// 16 MB makes 22 parts each way; bench_file_store moves 100 MB the same way and times it.
TEST_P(FileStoreWireTest, LargeFileRoundTripWithProgress)
{
    TRpcConnection &client = *m_client;

    const QByteArray data = RandomBytes(16 * 1024 * 1024);
    QList<qint64> parts;
    qint64 total = 0;
    // Called once for each part that crosses, with the amount done so far. It stays set on the
    // connection and refers to local variables, so the connection must not be used after this test
    // body ends.
    client.setTransferProgress([&](qint64 done, qint64 all) {
        parts.append(done);
        total = all;
    });
    qint64 written = 0;
    const QString name = client.invoke<QString>(
        "TMethodAdmin.DocCheckIn_1", 1, U("Owners"), U("Name_e"), U("Owner_Id=1"), data,
        TRpcCallbackArg{[&](const QJsonValue &value) { written += value.toInteger(); }}, QString());
    ASSERT_TRUE(IsStoredFileName(name)) << client.invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    // The content travels as base64 text, so progress counts encoded characters. 16777216 bytes
    // make 5592406 groups of three, the last one padded, and so 22369624 characters.
    const qint64 base64 = data.toBase64().size();
    // Rounds up, so that a last part that is not full still counts as one.
    EXPECT_EQ(parts.size(), (base64 + rpc::PartSize - 1) / rpc::PartSize);
    EXPECT_EQ(parts.last(), base64);
    EXPECT_EQ(total, base64);
    // The first block of 16384 bytes is not reported.
    EXPECT_EQ(written, transport() == rpctest::Transport::Tcp ? data.size() - 16384 : 0);

    // The progress function is still set, so the same list now counts the parts of the way back.
    parts.clear();
    int index = -1;
    const QByteArray back = client.invoke<QByteArray>("TMethodAdmin.DocCopyOutForPreview", 1,
                                                      EncodeFreeText(U("Owners")), EncodeFreeText(U("Name_e")),
                                                      EncodeFreeText(U("Owner_Id=1")), name, rpcOut(index));
    // Compared inside EXPECT_TRUE, so a difference does not print both arrays of 16 MiB, as
    // EXPECT_EQ would.
    EXPECT_TRUE(back == data);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(parts.size(), (base64 + rpc::PartSize - 1) / rpc::PartSize);
}

// The process's memory in KiB: its resident size now, or the most it has had since the last
// ResetPeakMemory ("VmRSS", "VmHWM" of /proc/self/status).
qint64 MemoryKiB(const char *key)
{
    QFile status(U("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as VmRSS: 1234 kB loses its key and colon, is trimmed and split at the
        // space, which leaves 1234. The colon is part of the match, so a longer key with the same
        // start is not taken.
        if (line.startsWith(QByteArray(QByteArray(key) + ':')))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// On Linux, writing 5 to this file sets the peak resident size back to the present one. The result
// is false where the file cannot be opened, and the caller then has no peak to measure.
bool ResetPeakMemory()
{
    QFile clear(U("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A file several parts long goes in from a file on disk and comes back to one through the
// proxies' device methods, byte for byte, with the connection's progress; neither the server nor
// the client holds it whole: the process (both sides) grows far less than the file while it
// comes back.
TEST_P(FileStoreWireTest, FilesCrossBetweenDevicesWithoutBeingHeldWhole)
{
    // One byte more than a multiple of three, so the encoded text ends in an incomplete group:
    // 50331649 bytes make 16777217 groups and 67108868 characters. A mistake at the end of the
    // last part would change the digest.
    const QByteArray data = RandomBytes(48 * 1024 * 1024 + 1);
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    QTemporaryDir local;
    const QString source = local.filePath(U("scan.pdf"));
    WriteAll(source, data);
    TRpcMethodCaller caller(*m_client);
    TMethodAdminClient proxy(caller);
    // The first file of a few parts costs the process memory once, which later transfers reuse
    // (the buffers a part passes through on both sides and the allocator keeps): it goes in first,
    // so that the bounds below measure what the large file adds.
    QBuffer first;
    first.setData(RandomBytes(4 * 1024 * 1024));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(IsStoredFileName(proxy.DocCheckIn_1(1, U("Owners"), U("Name_e"), U("Owner_Id=1"), first, QString())))
        << proxy.ErrorMessage().toStdString();
    // Holds the last amount reported, so after a transfer it has to equal the full encoded size.
    qint64 sent = 0;
    m_client->setTransferProgress([&](qint64 done, qint64 total) {
        sent = done;
        EXPECT_EQ(total, (data.size() + 2) / 3 * 4);
    });
    // The peak growth of the process while the work runs, in KiB; -1 where the peak cannot be reset.
    // Nothing when the peak cannot be reset; the growth may be below 0 (the process gave memory back).
    const auto peakGrowth = [](const auto &work) -> std::optional<qint64> {
        // The starting size is read before the peak is reset and the work runs. What is already in
        // memory, such as the 48 MiB of test data, is therefore part of the starting value and not
        // of the growth.
        const qint64 before = MemoryKiB("VmRSS");
        const bool peakReset = ResetPeakMemory();
        work();
        if (!peakReset)
            return std::nullopt;
        return MemoryKiB("VmHWM") - before;
    };
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString name;
    const std::optional<qint64> upGrowth = peakGrowth(
        [&] { name = proxy.DocCheckIn_1(1, U("Owners"), U("Name_e"), U("Owner_Id=1"), in, QString()); });
    ASSERT_TRUE(IsStoredFileName(name)) << proxy.ErrorMessage().toStdString();
    EXPECT_EQ(sent, (data.size() + 2) / 3 * 4);
    // A file held whole would grow the process by its size.
    if (!vhtest::kSanitizerHoldsFreedMemory && upGrowth) {
        // The limit is 24 MiB, half the size of the file, so a side that held the whole file would
        // exceed it. The check is left out where a sanitizer keeps freed memory or the peak could
        // not be reset.
        EXPECT_LT(*upGrowth, 24 * 1024) << "the process grew by " << *upGrowth << " KiB while a file of "
                                        << data.size() / 1024 << " KiB went in";
    }

    QFile out(local.filePath(U("back.pdf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    int index = -1;
    // Set back to 0, since the upload left the same total here and the check after the download
    // would pass without any progress reported.
    sent = 0;
    const std::optional<qint64> downGrowth = peakGrowth([&] {
        EXPECT_EQ(proxy.DocCopyOutForPreview(1, EncodeFreeText(U("Owners")), EncodeFreeText(U("Name_e")),
                                             EncodeFreeText(U("Owner_Id=1")), name, index, out),
                  data.size());
    });
    // Closing writes out what the QFile still buffers; the digest below reads the file again by
    // its name.
    out.close();
    EXPECT_EQ(sent, (data.size() + 2) / 3 * 4);
    // The file is read whole only now, after the growth has been measured, so the reading does not
    // count towards it.
    EXPECT_EQ(QCryptographicHash::hash(ReadAll(out.fileName()), QCryptographicHash::Sha256), digest);
    if (!vhtest::kSanitizerHoldsFreedMemory && downGrowth) {
        EXPECT_LT(*downGrowth, 24 * 1024) << "the process grew by " << *downGrowth << " KiB while a file of "
                                          << data.size() / 1024 << " KiB came back";
    }
    if (!upGrowth || !downGrowth)
        ADD_FAILURE() << "the peak memory of the process cannot be reset here (/proc/self/clear_refs)";

    // A name with no file: no stream, nothing written.
    QBuffer nothing;
    nothing.open(QIODevice::WriteOnly);
    // -1 says that there was no file, which a length of 0 could not tell apart from an empty one.
    // The device must stay untouched in that case.
    EXPECT_EQ(proxy.DocCopyOutForPreview_2(1, U("NOSUCHFILE"), index, nothing), -1);
    EXPECT_TRUE(nothing.data().isEmpty());
}

// Two of the four combinations run: SQLite over TCP and Postgres over HTTP. Each engine and each
// transport is thereby covered once.
INSTANTIATE_TEST_SUITE_P(Engines, FileStoreWireTest,
                         ::testing::Values(std::make_tuple(DbEngine::Sqlite, rpctest::Transport::Tcp),
                                           std::make_tuple(DbEngine::Postgres, rpctest::Transport::Http)),
                         [](const auto &info) {
                             // The engine's name generator expects a parameter that is just an
                             // engine, so one is built from the first part of the pair; the
                             // transport is added to keep the test names telling.
                             return EngineName({std::get<0>(info.param), info.index})
                                 + (std::get<1>(info.param) == rpctest::Transport::Tcp ? "_Tcp" : "_Http");
                         });

} // namespace
