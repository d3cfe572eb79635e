// Over the real wire, on both engines: two databases of one server keep their stored files in the
// one storage root, each in a folder of its own, and a call reaches only the files its database's
// rows name. An estate clerk of database A (Setup_Estates only) tries to read a file of database
// B and of a user table of A, to write another row's or B's stored name into Photos.Photo_path
// by text and by an apply, and to have such a name removed by DocDelete or DocCheckIn; each is
// refused or leaves the file, while clearing the column, deleting one of two rows naming a file
// and deleting several rows behave as the rows say. Files that were kept directly in the storage
// root before are moved into their database's folder when it is first opened, and read from there.

#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "server/base/Common_Types_Server.h"
#include "server/files/File_Store.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"
#include "support/TestSupport.h"
#include "support/WriterWaits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-files-70");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

void WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QString Photo(int id)
{
    return U("Estate_id = 1 AND Photo_id = %1").arg(id);
}

// A logged-in session of one database, with the file calls the archive client makes.
class TFileUser
{
public:
    TFileUser(const TRpcConnectionParams &params, const QString &database, const QString &user)
    {
        m_connection = std::make_unique<TRpcConnection>(params);
        m_connection->open();
        m_connection->invoke("TUserSecurity.SetDbName", EncodeFreeText(database));
        m_connection->invoke("TMethodAdmin.setDbName", EncodeFreeText(database));
        if (!m_connection->invoke<bool>(
                "TUserSecurity.Login_User", EncodeFreeText(user),
                EncodeFreeText(user == TLiveServer::AdminName() ? TLiveServer::AdminPassword() : kPassword)))
            throw Exception(user + U(" cannot log in"));
    }
    ~TFileUser() { m_connection->close(); }

    QString checkIn(const QString &table, const QString &field, const QString &criteria, const QByteArray &data)
    {
        return m_connection->invoke<QString>("TMethodAdmin.DocCheckIn", 0, table, field, criteria, QString(), data,
                                             QJsonValue(), QString());
    }
    // The bytes handed out, empty when refused.
    QByteArray copyOut(const QString &table, const QString &field, const QString &criteria, const QString &name)
    {
        int index = -1;
        return m_connection->invoke<QByteArray>("TMethodAdmin.DocCopyOutForPreview", 1, EncodeFreeText(table),
                                                EncodeFreeText(field), EncodeFreeText(criteria), name, rpcOut(index));
    }
    QByteArray copyOutByName(const QString &name)
    {
        int index = -1;
        return m_connection->invoke<QByteArray>("TMethodAdmin.DocCopyOutForPreview_2", 1, name, rpcOut(index));
    }
    bool remove(const QString &table, const QString &criteria)
    {
        return m_connection->invoke<bool>("TMethodAdmin.DocDelete", 0, EncodeFreeText(table), QString(),
                                          EncodeFreeText(criteria), QJsonValue(), QJsonValue(), QString());
    }
    bool exec(const QString &sql)
    {
        try {
            return m_connection->invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(sql));
        } catch (const std::exception &) {
            return false;
        }
    }
    // Sets Photo_path of the Photos row through a provider's apply: true when it was written.
    bool applyPhotoPath(int photo, const QString &name)
    {
        try {
            m_connection->invoke("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                                 EncodeFreeText(U("Select * From Photos Where ") + Photo(photo)), QString());
            TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
            TClientDataSet data;
            data.SetProvider(&remote);
            data.SetProviderName(U("GeneralTable"));
            data.Open();
            data.Edit();
            data.FieldByName(U("Photo_path"))->SetValue(name);
            data.Post();
            return data.ApplyUpdates(0) == 0;
        } catch (const std::exception &error) {
            m_refusal = ErrorText(error);
            return false;
        }
    }
    // The error of the last apply that raised one.
    QString refusal() const { return m_refusal; }
    // An upload stored without a row (DocCheckIn_2): its stored name.
    QString upload(const QString &accessText, const QByteArray &data)
    {
        return m_connection->invoke<QString>("TMethodAdmin.DocCheckIn_2", 0, LetterPairEncode(accessText), data,
                                             QJsonValue());
    }
    QString error() { return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage"); }

private:
    std::unique_ptr<TRpcConnection> m_connection;
    QString m_refusal;
};

class FileOwnershipWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AllowRefusedClientSqlTexts();
        const QList<TzSecUsersFormPreviliges> estates{vhtest::ScreenRight(U("Setup_Estates"), true, true, true, true)};
        const int group = m_server->AddGroup(U("Estates"), 0, estates);
        m_server->AddUser(U("clerk"), kPassword, group, 0, estates);
        // Database B, beside A (the server's default) on the same engine and storage root.
        QString error;
        ASSERT_TRUE(
            vhtest::DatabaseSettings(GetParam(), AppPaths().AppPath + U("DBs/"), m_other, m_otherSettings, &error))
            << error.toStdString();
        m_otherCleanup.emplace(m_otherSettings);
        TMMConnectionSettings made = m_otherSettings;
        made.InitUSerData = true;
        ASSERT_TRUE(GetParam() == DbEngine::Sqlite ? CreateJetDatabase(made, &error) : CreateSqlDatabase(made, &error))
            << error.toStdString();
        for (int photo = 1; photo <= 8; ++photo)
            m_server->QueryRows(U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, ?)"), {photo});
        m_server->QueryRows(U("CREATE TABLE Scans (AutoNo INTEGER PRIMARY KEY, Pic VARCHAR(254))"));
        m_server->QueryRows(U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Scans')"));
        m_server->QueryRows(U("INSERT INTO Scans (AutoNo) VALUES (1)"));
        queryOther(U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, 1)"));
    }

    std::unique_ptr<TFileUser> user(const QString &database, const QString &name) const
    {
        return std::make_unique<TFileUser>(vhtest::ClientParamsFor(GetParam(), database, m_server->tcpPort()), database,
                                           name);
    }

    QStringList queryOther(const QString &sql, const QVariantList &values = {}) const
    {
        TDbConnection db(vhtest::ParamsOf(m_otherSettings));
        return vhtest::QueryRows(db, sql, values);
    }
    QString photoPath(int photo) const
    {
        return m_server->QueryRows(U("SELECT COALESCE(Photo_path, '-') FROM Photos WHERE ") + Photo(photo)).value(0);
    }
    // The database's folder in the shared root (<program>/Files).
    QString folderOf(const TDbParams &database) const
    {
        return vhtest::DatabaseFilesFolder(AppPaths().AppPath + U("Files"), database);
    }

    std::unique_ptr<TLiveServer> m_server;
    QString m_other = vhtest::UniqueDatabaseName();
    TMMConnectionSettings m_otherSettings;
    std::optional<vhtest::DatabaseCleanup> m_otherCleanup;
};

TEST_P(FileOwnershipWire, ACallReachesOnlyTheFilesItsRowsName)
{
    const auto admin = user(m_server->databaseName(), TLiveServer::AdminName());
    const auto otherAdmin = user(m_other, TLiveServer::AdminName());
    const QString own = admin->checkIn(U("Photos"), U("Photo_path"), Photo(1), "own");
    const QString shared = admin->checkIn(U("Photos"), U("Photo_path"), U("Estate_id = 1 AND Photo_id IN (2, 3)"),
                                          "shared");
    const QString six = admin->checkIn(U("Photos"), U("Photo_path"), Photo(6), "six");
    const QString seven = admin->checkIn(U("Photos"), U("Photo_path"), Photo(7), "seven");
    const QString scan = admin->checkIn(U("Scans"), U("Pic"), U("AutoNo = 1"), "scan");
    const QString theirs = otherAdmin->checkIn(U("Photos"), U("Photo_path"), Photo(1), "theirs");
    for (const QString &name : {own, shared, six, seven, scan, theirs})
        ASSERT_TRUE(IsStoredFileName(name)) << admin->error().toStdString() << otherAdmin->error().toStdString();
    const QString files = folderOf(m_server->DatabaseParams());
    const QString otherFiles = folderOf(vhtest::ParamsOf(m_otherSettings));
    ASSERT_NE(files, otherFiles);
    EXPECT_EQ(QDir(otherFiles).entryList(QDir::Files), QStringList{theirs});

    const auto clerk = user(m_server->databaseName(), U("clerk"));
    const QString fresh = NewGuidFileName();
    const struct
    {
        const char *what;
        std::function<bool()> done; // true when the call did what it asked
    } refused[] = {
        {"copy-out of B's file through a row of A",
         [&] { return !clerk->copyOut(U("Photos"), U("Photo_path"), Photo(1), theirs).isEmpty(); }},
        {"copy-out of B's file by its name", [&] { return !clerk->copyOutByName(theirs).isEmpty(); }},
        {"copy-out of a user table's file through a Photos row",
         [&] { return !clerk->copyOut(U("Photos"), QString(), Photo(1), scan).isEmpty(); }},
        {"copy-out of another row's file",
         [&] { return !clerk->copyOut(U("Photos"), U("Photo_path"), Photo(4), own).isEmpty(); }},
        {"text writes another row's name",
         [&] { return clerk->exec(U("UPDATE Photos SET Photo_path = '%1' WHERE %2").arg(scan, Photo(4))); }},
        {"text writes B's name",
         [&] { return clerk->exec(U("UPDATE Photos SET Photo_path = '%1' WHERE %2").arg(theirs, Photo(4))); }},
        {"text writes a name no file has",
         [&] { return clerk->exec(U("UPDATE Photos SET Photo_path = '%1' WHERE %2").arg(fresh, Photo(4))); }},
        {"text writes a name that is no stored name",
         [&] { return clerk->exec(U("UPDATE Photos SET Photo_path = '../x' WHERE %1").arg(Photo(4))); }},
        {"text writes a name read from a row",
         [&] {
             return clerk->exec(U("UPDATE Photos SET Photo_path = (SELECT Pic FROM Scans) WHERE %1").arg(Photo(4)));
         }},
        {"text inserts a row with another row's name",
         [&] {
             return clerk->exec(U("INSERT INTO Photos (Estate_id, Photo_id, Photo_path) VALUES (1, 9, '%1')").arg(own));
         }},
        {"an apply writes another row's name", [&] { return clerk->applyPhotoPath(4, scan); }},
        {"an apply writes B's name", [&] { return clerk->applyPhotoPath(4, theirs); }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.done());
        EXPECT_EQ(photoPath(4), U("-"));
        EXPECT_TRUE(m_server->QueryRows(U("SELECT Photo_id FROM Photos WHERE Photo_id = 9")).isEmpty());
    }
    EXPECT_TRUE(clerk->exec(U("UPDATE Photos SET Photo_path = NULL WHERE %1").arg(Photo(5)))) << "clearing is allowed";
    EXPECT_TRUE(clerk->exec(U("UPDATE Photos SET Photo_path = '' WHERE %1").arg(Photo(5))))
        << clerk->error().toStdString();
    EXPECT_EQ(clerk->copyOut(U("Photos"), U("Photo_path"), Photo(1), own), QByteArray("own")) << "the row's own file";

    // Names that got into rows before (written straight into the database): DocDelete and
    // DocCheckIn of those rows keep the files other rows, and B, still name.
    m_server->QueryRows(U("UPDATE Photos SET Photo_path = ? WHERE ") + Photo(4), {scan});
    m_server->QueryRows(U("UPDATE Photos SET Photo_path = ? WHERE ") + Photo(5), {theirs});
    m_server->QueryRows(U("UPDATE Photos SET Photo_path = ? WHERE ") + Photo(8), {own});
    EXPECT_TRUE(clerk->remove(U("Photos"), Photo(4))) << clerk->error().toStdString();
    EXPECT_TRUE(IsStoredFileName(clerk->checkIn(U("Photos"), U("Photo_path"), Photo(5), "five")));
    EXPECT_TRUE(IsStoredFileName(clerk->checkIn(U("Photos"), U("Photo_path"), Photo(8), "eight")));
    EXPECT_EQ(admin->copyOut(U("Scans"), U("Pic"), U("AutoNo = 1"), scan), QByteArray("scan"));
    EXPECT_EQ(admin->copyOut(U("Photos"), U("Photo_path"), Photo(1), own), QByteArray("own"));

    // One of two rows naming a file goes: the file stays for the other; then it goes too.
    EXPECT_TRUE(clerk->remove(U("Photos"), Photo(2)));
    EXPECT_EQ(clerk->copyOut(U("Photos"), U("Photo_path"), Photo(3), shared), QByteArray("shared"));
    EXPECT_TRUE(clerk->remove(U("Photos"), Photo(3)));
    EXPECT_FALSE(QFileInfo::exists(files + u'/' + shared));
    // Several rows at once: each row's file goes.
    EXPECT_TRUE(clerk->remove(U("Photos"), U("Estate_id = 1 AND Photo_id IN (6, 7)")));
    EXPECT_FALSE(QFileInfo::exists(files + u'/' + six));
    EXPECT_FALSE(QFileInfo::exists(files + u'/' + seven));

    // B's file survived every call made in A.
    EXPECT_EQ(QDir(otherFiles).entryList(QDir::Files), QStringList{theirs});
    EXPECT_EQ(otherAdmin->copyOut(U("Photos"), U("Photo_path"), Photo(1), theirs), QByteArray("theirs"));
}

// Files a database kept directly in the storage root, as before each database had a folder of
// its own, move into its folder when the server first opens it, and are read from there; what
// no row of the database names stays in the root.
TEST_P(FileOwnershipWire, FilesOfTheEarlierLayoutAreReadAfterTheUpgrade)
{
    ASSERT_TRUE(QDir().mkpath(AppPaths().AppPath + U("Files")));
    const QString root = QFileInfo(AppPaths().AppPath + U("Files")).canonicalFilePath();
    ASSERT_FALSE(root.isEmpty());
    const QString photo = NewGuidFileName(), scan = U("Scan_") + NewGuidFileName(), stranger = NewGuidFileName();
    WriteAll(root + u'/' + photo, "photo");
    WriteAll(root + u'/' + scan, "scan");
    WriteAll(root + u'/' + stranger, "another database's");
    queryOther(U("UPDATE Photos SET Photo_path = ? WHERE ") + Photo(1), {photo});
    queryOther(U("CREATE TABLE Scans (AutoNo INTEGER PRIMARY KEY, Pic VARCHAR(254))"));
    queryOther(U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Scans')"));
    queryOther(U("INSERT INTO Scans (AutoNo, Pic) VALUES (1, ?)"), {scan});

    const auto otherAdmin = user(m_other, TLiveServer::AdminName()); // B's first opening
    EXPECT_EQ(otherAdmin->copyOut(U("Photos"), U("Photo_path"), Photo(1), photo), QByteArray("photo"));
    EXPECT_EQ(otherAdmin->copyOut(U("Scans"), U("Pic"), U("AutoNo = 1"), scan), QByteArray("scan"));
    QStringList moved = QDir(folderOf(vhtest::ParamsOf(m_otherSettings))).entryList(QDir::Files);
    moved.sort();
    QStringList expected{photo, scan};
    expected.sort();
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{stranger});
    EXPECT_TRUE(otherAdmin->copyOutByName(stranger).isEmpty());
}

// A point of the file store's writes at which the first session to reach it waits, holding what
// it holds there (the lock of the database's file names), until the test lets it go on.
class PausedAt
{
public:
    explicit PausedAt(const char *point)
    {
        s_point = point;
        s_reached = false;
        s_released = false;
        SetCrashPointHookForTests(&Reach);
    }
    ~PausedAt()
    {
        release();
        SetCrashPointHookForTests(nullptr);
    }
    bool waitReached()
    {
        std::unique_lock lock(s_mutex);
        return s_changed.wait_for(lock, std::chrono::seconds(60), [] { return s_reached; });
    }
    void release()
    {
        std::lock_guard lock(s_mutex);
        s_released = true;
        s_changed.notify_all();
    }

private:
    static void Reach(const char *point)
    {
        std::unique_lock lock(s_mutex);
        if (s_reached || std::strcmp(point, s_point) != 0)
            return;
        s_reached = true;
        s_changed.notify_all();
        s_changed.wait_for(lock, std::chrono::seconds(60), [] { return s_released; });
    }

    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline const char *s_point = "";
    static inline bool s_reached = false;
    static inline bool s_released = false;
};

// A session of its own thread (a connection is used on the thread that made it): logged in once
// made, it runs each step handed to it, in turn.
class SessionThread
{
public:
    explicit SessionThread(const std::function<std::unique_ptr<TFileUser>()> &login)
        : m_thread([this, login] {
              std::unique_ptr<TFileUser> session = login();
              {
                  std::lock_guard lock(m_mutex);
                  m_ready = true;
                  m_changed.notify_all();
              }
              for (;;) {
                  std::function<void(TFileUser &)> step;
                  {
                      std::unique_lock lock(m_mutex);
                      m_changed.wait(lock, [this] { return !m_steps.empty(); });
                      step = std::move(m_steps.front());
                      m_steps.pop_front();
                  }
                  if (!step)
                      return;
                  step(*session);
                  std::lock_guard lock(m_mutex);
                  ++m_done;
                  m_changed.notify_all();
              }
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~SessionThread()
    {
        post({});
        m_thread.join();
    }
    void post(std::function<void(TFileUser &)> step)
    {
        std::lock_guard lock(m_mutex);
        m_posted += step ? 1 : 0;
        m_steps.push_back(std::move(step));
        m_changed.notify_all();
    }
    // Waits until every step handed so far has run.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == m_posted; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void(TFileUser &)>> m_steps;
    int m_posted = 0;
    int m_done = 0;
    bool m_ready = false;
    std::thread m_thread;
};

// Two sessions write the name of one unclaimed upload into two rows at once, the first holding
// the lock of the file names inside its apply until the second has checked the name and waits for
// the lock: exactly one row names the upload, and the other session is refused.
TEST_P(FileOwnershipWire, TwoSessionsClaimingOneUploadLeaveOneRowNamingIt)
{
    const QString access = U("the upload text of 25 let");
    WriteIni(U("FileStore"), U("UploadText"), access);
    const auto admin = [this] { return user(m_server->databaseName(), TLiveServer::AdminName()); };
    const QString upload = admin()->upload(access, "upload");
    ASSERT_TRUE(IsStoredFileName(upload));
    bool firstWrote = false;
    bool secondWrote = false;
    QString refusal;
    {
        SessionThread first(admin);
        SessionThread second(admin);
        PausedAt claimed("stored-names-claimed");
        first.post([&](TFileUser &session) { firstWrote = session.applyPhotoPath(1, upload); });
        ASSERT_TRUE(claimed.waitReached()) << "the name was not checked inside the apply";
        second.post([&](TFileUser &session) {
            secondWrote = session.applyPhotoPath(2, upload);
            refusal = session.refusal();
        });
        EXPECT_TRUE(vhtest::WaitUntilAWriterWaits(m_server->DatabaseParams()));
        claimed.release();
        first.wait();
        second.wait();
    }
    EXPECT_TRUE(firstWrote);
    EXPECT_FALSE(secondWrote);
    EXPECT_TRUE(refusal.contains(upload)) << refusal.toStdString();
    EXPECT_EQ(m_server->QueryRows(U("SELECT COUNT(*) FROM Photos WHERE Photo_path = ?"), {upload}).value(0), U("1"));
}

// A file given up (its row deleted) is removed while its removal holds the lock of the file
// names; meanwhile one session writes its name into a row and another writes an unclaimed upload's
// name, which waits for the lock: the given-up name is refused, the upload is named, and no row
// names a file that is gone.
TEST_P(FileOwnershipWire, NoFileGoesWhileAnotherSessionCommitsARowNamingIt)
{
    const QString access = U("the upload text of 25 let");
    WriteIni(U("FileStore"), U("UploadText"), access);
    const auto admin = [this] { return user(m_server->databaseName(), TLiveServer::AdminName()); };
    const QString given = admin()->checkIn(U("Photos"), U("Photo_path"), Photo(4), "given up");
    const QString upload = admin()->upload(access, "upload");
    ASSERT_TRUE(IsStoredFileName(given) && IsStoredFileName(upload));
    const QString files = folderOf(m_server->DatabaseParams());
    bool removed = false;
    bool givenWritten = true;
    bool uploadWritten = false;
    QString refusal;
    {
        SessionThread remover(admin);
        SessionThread writer(admin);
        SessionThread claimer(admin);
        PausedAt locked("file-store-names-locked");
        remover.post([&](TFileUser &session) { removed = session.remove(U("Photos"), Photo(4)); });
        ASSERT_TRUE(locked.waitReached()) << "the removal did not take the lock of the file names";
        writer.post([&](TFileUser &session) {
            givenWritten = session.applyPhotoPath(5, given);
            refusal = session.refusal();
        });
        writer.wait();
        claimer.post([&](TFileUser &session) { uploadWritten = session.applyPhotoPath(6, upload); });
        EXPECT_TRUE(vhtest::WaitUntilAWriterWaits(m_server->DatabaseParams()));
        locked.release();
        remover.wait();
        claimer.wait();
    }
    EXPECT_TRUE(removed);
    EXPECT_FALSE(givenWritten) << "the name of a file being given up was written";
    EXPECT_TRUE(refusal.contains(given)) << refusal.toStdString();
    EXPECT_TRUE(uploadWritten);
    EXPECT_FALSE(QFileInfo::exists(files + u'/' + given));
    EXPECT_TRUE(QFileInfo::exists(files + u'/' + upload));
    EXPECT_EQ(photoPath(5), U("-"));
    EXPECT_EQ(photoPath(6), upload);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileOwnershipWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
