// A database's stored files follow the database, on both engines: a database with stored photos
// (Photos.Photo_path) and archive documents is reached after its data folder moved, through
// "localhost" instead of "127.0.0.1", through another port (a relay of this test in front of the
// cluster: the port the server reaches changes, the cluster stays where it is), after a backup was
// restored in its place and under another name, and after its migration from a database file to
// the database server; each time every row's file opens with its bytes. A copy under another name
// gets an identity and a folder of its own, holding copies of the original's files, which keeps its
// own. And the folder the earlier versions named by how the server reached the database moves to
// the identity's name at the first opening, with the server killed (SIGKILL, as kill -9) before the
// move and in the middle of it: no file is lost. The server runs as a process of its own
// (archive_crash_server).

#include "core/Common_Types.h"
#include "core/Common_Types_Setup.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "rpc/RpcConnection.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Documents.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Database_Identity.h"
#include "server/files/Database_Backup.h"
#include "server/files/File_Store.h"
#include "server/storage/BackUp_RestoreSQLServer.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Migration.h"
#include "server/storage/Form_Backup.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ServerProcess.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vhtest::ProgramFolderScope;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr int kAdmin = 2;

QByteArray Content(int seed, qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 37 + seed * 101 + i / 997) & 0xff);
    return data;
}

// A TCP relay on loopback: what connects to port() talks to the target port, byte for byte.
class TPortRelay
{
public:
    explicit TPortRelay(quint16 target) : m_target(target)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0)
            throw Exception(U("The relay cannot listen"));
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_threads.emplace_back([this] { acceptLoop(); });
    }
    ~TPortRelay()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        {
            const std::lock_guard lock(m_mutex);
            for (const int socket : m_sockets)
                ::shutdown(socket, SHUT_RDWR);
        }
        for (std::thread &thread : m_threads)
            thread.join();
        ::close(m_listener);
        for (const int socket : m_sockets)
            ::close(socket);
    }
    TPortRelay(const TPortRelay &) = delete;
    TPortRelay &operator=(const TPortRelay &) = delete;

    quint16 port() const { return m_port; }

private:
    static sockaddr_in Loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void acceptLoop()
    {
        while (!m_stopping) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(m_target);
            const std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            if (m_stopping || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::shutdown(client, SHUT_RDWR);
                continue;
            }
            m_threads.emplace_back([client, server] { Pump(client, server); });
        }
    }

    static void Pump(int first, int second)
    {
        pollfd ends[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
        char buffer[65536];
        while (::poll(ends, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (ends[i].revents == 0)
                    continue;
                const ssize_t read = ::read(ends[i].fd, buffer, sizeof buffer);
                if (read <= 0 || ::send(ends[1 - i].fd, buffer, size_t(read), MSG_NOSIGNAL) != read) {
                    ::shutdown(first, SHUT_RDWR);
                    ::shutdown(second, SHUT_RDWR);
                    return;
                }
            }
        }
    }

    quint16 m_target;
    quint16 m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads; // the accepting thread first
};

// A stored file a row names: a photo (Photos row) or an archive document (folder, document).
struct TStoredFile
{
    bool photo = false;
    int row = 0; // Photo_id, or the document's number
    QString name; // the stored name of a photo
    QByteArray bytes;
};

// The archive's one entry written to the file.
bool ExtractEntry(const QString &archive, const QString &target)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile())
        return false;
    QuaZipFile entry(&zip);
    QFile out(target);
    return entry.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        && out.write(entry.readAll()) >= 0;
}

class DatabaseFolders : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_settings = makeDatabase(GetParam(), m_database);
        if (HasFatalFailure())
            return;
        WriteServerDBSettings(m_settings); // the server's default database
        ASSERT_TRUE(QDir().mkpath(m_folder.path() + U("Files"))); // the storage root
        start();
        if (HasFatalFailure())
            return;
        // The database's folder is settled by its first opening (the login above).
        const QString files = folderOf(m_settings);
        const QString map = NewFolderMap();
        ASSERT_TRUE(QDir(files).mkdir(map));
        query(m_settings,
              U("INSERT INTO Folders (Folder_id, Parent_id, Caption, Map, Doc_count, Locked, Class_ID) "
                "VALUES (1, 0, 'F1', ?, 0, 0, 0)"),
              {map});
        for (int photo = 1; photo <= 3; ++photo) {
            query(m_settings, U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, ?)"), {photo});
            const QByteArray bytes = Content(photo, 20000 * photo);
            const QString name = m_wire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Photos"), U("Photo_path"),
                                                         photoRow(photo), QString(), bytes, QJsonValue(), QString());
            ASSERT_TRUE(IsStoredFileName(name)) << errorText().toStdString();
            m_stored.append({true, photo, name, bytes});
        }
        for (int doc = 1; doc <= 2; ++doc) {
            const QByteArray bytes = Content(doc + 10, 30000 * doc);
            const int id = m_wire->invoke<int>("TMethodAdmin.DocDocAddNew", U("doc%1.bin").arg(doc), QString(),
                                               Money(0), 1, int(bytes.size()), FileCrc32(bytes), kAdmin, bytes,
                                               QJsonValue());
            ASSERT_GT(id, 0) << errorText().toStdString();
            m_stored.append({false, id, QString(), bytes});
        }
        stop();
    }

    void TearDown() override { stop(); }

    // A database of the engine as the server makes it, in the program folder's "DBs" for the file
    // engine; removed when the test ends.
    TMMConnectionSettings makeDatabase(DbEngine engine, const QString &name)
    {
        TMMConnectionSettings settings;
        QString error;
        EXPECT_TRUE(vhtest::DatabaseSettings(engine, m_folder.path() + U("DBs/"), name, settings, &error))
            << error.toStdString();
        m_cleanups.push_back(std::make_unique<vhtest::DatabaseCleanup>(settings));
        TMMConnectionSettings made = settings;
        made.InitUSerData = true;
        EXPECT_TRUE(engine == DbEngine::Sqlite ? CreateJetDatabase(made, &error) : CreateSqlDatabase(made, &error))
            << error.toStdString();
        return settings;
    }

    static QString photoRow(int photo) { return U("Estate_id = 1 AND Photo_id = %1").arg(photo); }

    // Starts the server process of the program folder, with the crash point when given, and logs
    // in to the default database over TCP (its first opening, unless a crash ends it).
    void start(const QString &crashAt = QString(), std::optional<DbEngine> engine = std::nullopt)
    {
        stop();
        const QString failure = m_server.start(m_folder.path(), crashAt);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        if (crashAt.isEmpty())
            m_wire = connect(m_database, engine.value_or(GetParam()));
    }

    std::unique_ptr<TRpcConnection> connect(const QString &database, DbEngine engine) const
    {
        return m_server.connectAdmin(engine, database);
    }

    // A start that the crash point ends during the first opening.
    void startAndCrash(const QString &crashAt)
    {
        start(crashAt);
        if (HasFatalFailure())
            return;
        try {
            connect(m_database, GetParam());
            ADD_FAILURE() << "not ended at " << crashAt.toStdString();
        } catch (const std::exception &) {}
        EXPECT_TRUE(m_server.waitForCrash());
    }

    void stop()
    {
        if (m_wire)
            m_wire->close();
        m_wire.reset();
        m_server.kill();
    }

    QString errorText() const { return m_wire->invoke<QString>("TMethodAdmin.ErrorMessage"); }

    static QStringList query(const TMMConnectionSettings &settings, const QString &sql, const QVariantList &values = {})
    {
        TDbConnection db(vhtest::ParamsOf(settings));
        return vhtest::QueryRows(db, sql, values);
    }

    static QString identityOf(const TMMConnectionSettings &settings)
    {
        TDbConnection db(vhtest::ParamsOf(settings));
        return StoredDatabaseIdentity(db);
    }

    QString root() const { return QFileInfo(m_folder.path() + U("Files")).canonicalFilePath(); }
    // The database's folder as its identity names it.
    QString folderOf(const TMMConnectionSettings &settings) const
    {
        return root() + u'/' + DatabaseFolderName(settings.DatabaseNAme, identityOf(settings));
    }

    // The database file migrated into a new database of the same name on the test cluster; its
    // settings.
    TMMConnectionSettings migrateToServer()
    {
        TMMConnectionSettings target;
        QString error;
        EXPECT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), m_database, target, &error))
            << error.toStdString();
        m_cleanups.push_back(std::make_unique<vhtest::DatabaseCleanup>(target));
        const TMigrationResult result = MigrateJetToSql(m_settings.DataPath + m_database + U(".db"), target);
        EXPECT_TRUE(result.ok) << result.message.toStdString();
        return target;
    }

    // The database as the earlier versions left it: no identity, its folder named by how the
    // server reaches it. That folder.
    QString makeEarlierLayout()
    {
        const QString earlier = root() + u'/' + EarlierDatabaseFolderName(vhtest::ParamsOf(m_settings));
        if (!QDir().rename(folderOf(m_settings), earlier))
            return QString();
        query(m_settings, U("DELETE FROM Settings WHERE Setting_id = ?"), {SettingId::DatabaseIdentity});
        return earlier;
    }

    // Every stored file opens through the wire with its bytes: a photo through its row, a document
    // as its folder's current version.
    void expectEveryFileOpens(TRpcConnection &wire)
    {
        for (const TStoredFile &file : std::as_const(m_stored)) {
            int index = -1;
            const QByteArray bytes = file.photo
                ? wire.invoke<QByteArray>("TMethodAdmin.DocCopyOutForPreview", 1, EncodeFreeText(U("Photos")),
                                          EncodeFreeText(U("Photo_path")), EncodeFreeText(photoRow(file.row)),
                                          file.name, rpcOut(index))
                : wire.invoke<QByteArray>("TMethodAdmin.DocDocCopyOutForPreview", 1, file.row, kAdmin, QString(),
                                          rpcOut(index));
            EXPECT_TRUE(bytes == file.bytes)
                << (file.photo ? "photo " : "document ") << file.row << ": " << bytes.size() << " bytes; "
                << wire.invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
        }
    }

    // The names under the folder, sub-folders' files as "<sub-folder>/<name>".
    static QStringList Tree(const QString &folder)
    {
        QStringList names;
        QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            names.append(QDir(folder).relativeFilePath(walk.next()));
        names.sort();
        return names;
    }

    // Today's backup archive of the database, made in the program folder's "BackUp".
    QString backup(const TMMConnectionSettings &settings)
    {
        const QString folder = m_folder.path() + U("BackUp/");
        QDir().mkpath(folder);
        const QString archive = BackupArchiveName(folder, settings.DatabaseNAme, QDate::currentDate());
        QFile::remove(archive);
        QString error;
        if (settings.EngineType == etSQLServer)
            EXPECT_TRUE(BackupSqlDatabase(vhtest::ParamsOf(settings), archive, &error)) << error.toStdString();
        else
            EXPECT_EQ(BackupJetDatabase(vhtest::ParamsOf(settings), 0, folder, QDate::currentDate()).kind,
                      TBackupOutcome::Made);
        return archive;
    }

    // The backup restored as a new database of that name beside the original.
    TMMConnectionSettings restoreAs(const QString &archive, const QString &name)
    {
        TMMConnectionSettings copy = m_settings;
        copy.DatabaseNAme = name;
        m_cleanups.push_back(std::make_unique<vhtest::DatabaseCleanup>(copy));
        const QString file = m_folder.path() + U("BackUp/") + name
            + (GetParam() == DbEngine::Sqlite ? U(".db") : U(".dump"));
        EXPECT_TRUE(ExtractEntry(archive, GetParam() == DbEngine::Sqlite ? copy.DataPath + name + U(".db") : file));
        if (GetParam() == DbEngine::Postgres) {
            QString error;
            EXPECT_TRUE(AttachSqlDatabase(name, file, m_settings, &error)) << error.toStdString();
        }
        return copy;
    }

    ProgramFolderScope m_folder;
    QString m_database = vhtest::UniqueDatabaseName();
    std::vector<std::unique_ptr<vhtest::DatabaseCleanup>> m_cleanups;
    TMMConnectionSettings m_settings;
    QList<TStoredFile> m_stored;
    vhtest::TServerProcess m_server{U(VH_CRASH_SERVER)};
    std::unique_ptr<TRpcConnection> m_wire;
};

TEST_P(DatabaseFolders, EveryRowsFileOpensWhereverTheDatabaseIsReachedFrom)
{
    const QString identity = identityOf(m_settings);
    ASSERT_TRUE(IsDatabaseIdentity(identity));
    const QString folder = folderOf(m_settings);
    const QStringList tree = Tree(folder);
    ASSERT_EQ(tree.size(), int(m_stored.size()));
    std::unique_ptr<TPortRelay> relay;
    const struct
    {
        const char *what;
        std::optional<DbEngine> engine; // the engine whose database the case moves; none: either
        std::function<void()> change; // with the server stopped
        std::optional<DbEngine> reached; // the engine of the database reached after it; none: the same
    } cases[] = {
        {"the data folder moved", DbEngine::Sqlite,
         [&] {
             const QString moved = m_folder.path() + U("MovedData/");
             ASSERT_TRUE(QDir().rename(m_settings.DataPath, moved));
             m_settings.DataPath = moved;
             WriteServerDBSettings(m_settings);
         },
         DbEngine::Sqlite},
        {"localhost in place of 127.0.0.1", DbEngine::Postgres,
         [&] {
             m_settings.ServerName = U("localhost:%1").arg(vhtest::ParamsOf(m_settings).port);
             WriteServerDBSettings(m_settings);
         },
         DbEngine::Postgres},
        {"another port", DbEngine::Postgres,
         [&] {
             relay = std::make_unique<TPortRelay>(quint16(vhtest::ParamsOf(m_settings).port));
             m_settings.ServerName = U("127.0.0.1:%1").arg(relay->port());
             WriteServerDBSettings(m_settings);
         },
         DbEngine::Postgres},
        {"a backup restored in its place", std::nullopt,
         [&] {
             const QString archive = backup(m_settings);
             if (GetParam() == DbEngine::Postgres) {
                 QString error;
                 EXPECT_TRUE(RestoreSqlDatabase(m_settings, archive, &error)) << error.toStdString();
                 return;
             }
             const QString file = m_settings.DataPath + m_database + U(".db");
             for (const char *suffix : {"", "-wal", "-shm"})
                 QFile::remove(file + QLatin1String(suffix));
             ASSERT_TRUE(ExtractEntry(archive, file));
         },
         std::nullopt},
        {"migrated to the database server", DbEngine::Sqlite,
         [&] {
             m_settings = migrateToServer();
             WriteServerDBSettings(m_settings);
         },
         DbEngine::Postgres},
    };
    for (const auto &c : cases) {
        if (c.engine && *c.engine != GetParam())
            continue;
        SCOPED_TRACE(c.what);
        c.change();
        if (HasFatalFailure())
            return;
        start(QString(), c.reached);
        if (HasFatalFailure())
            return;
        expectEveryFileOpens(*m_wire);
        EXPECT_EQ(identityOf(m_settings), identity);
        EXPECT_EQ(folderOf(m_settings), folder);
        EXPECT_EQ(Tree(folder), tree);
        stop();
    }
    relay.reset();
}

// A backup restored beside the original under another name is a copy: at its first opening it
// takes an identity of its own and copies of the original's files that its rows name (not one the
// original stored after the backup), in a folder of its own; both open every file, and a file the
// copy stores later is not the original's.
TEST_P(DatabaseFolders, ACopyUnderAnotherNameGetsItsOwnIdentityAndFiles)
{
    const QString identity = identityOf(m_settings);
    const QString folder = folderOf(m_settings);
    const QString copyName = vhtest::UniqueDatabaseName();
    const TMMConnectionSettings copy = restoreAs(backup(m_settings), copyName);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(identityOf(copy), identity) << "the backup carries the identity";
    const QStringList copied = Tree(folder);
    // A file the original stored after the backup: no row of the copy names it.
    query(m_settings, U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, 9)"));
    const QString later = NewGuidFileName();
    query(m_settings, U("UPDATE Photos SET Photo_path = ? WHERE ") + photoRow(9), {later});
    QFile file(folder + u'/' + later);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("later") == 5);
    file.close();
    QStringList tree = copied + QStringList{later};
    tree.sort();
    start();
    if (HasFatalFailure())
        return;
    const auto copyWire = connect(copyName, GetParam());
    expectEveryFileOpens(*copyWire);
    expectEveryFileOpens(*m_wire);
    const QString copyIdentity = identityOf(copy);
    EXPECT_TRUE(IsDatabaseIdentity(copyIdentity));
    EXPECT_NE(copyIdentity, identity);
    EXPECT_EQ(copyIdentity, DerivedDatabaseIdentity(identity, copyName));
    const QString copyFolder = folderOf(copy);
    EXPECT_NE(copyFolder, folder);
    EXPECT_EQ(Tree(copyFolder), copied);
    EXPECT_EQ(Tree(folder), tree);
    // A photo the copy replaces goes from the copy's folder only.
    const QString replaced = copyWire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Photos"), U("Photo_path"),
                                                       photoRow(1), QString(), QByteArray("new"), QJsonValue(),
                                                       QString());
    EXPECT_TRUE(IsStoredFileName(replaced));
    EXPECT_TRUE(QFileInfo::exists(copyFolder + u'/' + replaced));
    EXPECT_FALSE(QFileInfo::exists(copyFolder + u'/' + m_stored.first().name));
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + replaced));
    EXPECT_EQ(Tree(folder), tree);
    expectEveryFileOpens(*m_wire);
    copyWire->close();
}

// A backup holds the database's rows and its stored files, readable by the server's account only;
// a restore, after a photo was replaced, another's row deleted (its file with it) and a third photo
// stored, brings back the rows and their files: every row's file opens with its bytes of the
// backup, and the database's folder holds no file that no row names (the files of the later rows
// go aside with the folder they were in).
TEST_P(DatabaseFolders, ABackupRestoresTheRowsAndTheirFilesTogether)
{
    SetBackupFilesStep(&TakeStoredFiles);
    const auto unset = qScopeGuard([] { SetBackupFilesStep(nullptr); });
    const QString folder = folderOf(m_settings);
    const QStringList before = Tree(folder);
    ASSERT_EQ(before.size(), int(m_stored.size()));
    const QString archive = backup(m_settings);
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::Permissions())
        << "the archive is the server account's alone";

    start();
    if (HasFatalFailure())
        return;
    const QString replaced = m_wire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Photos"), U("Photo_path"),
                                                     photoRow(1), QString(), QByteArray("replaced"), QJsonValue(),
                                                     QString());
    ASSERT_TRUE(IsStoredFileName(replaced)) << errorText().toStdString();
    EXPECT_TRUE(m_wire->invoke<bool>("TMethodAdmin.DocDelete", 0, EncodeFreeText(U("Photos")), QString(),
                                     EncodeFreeText(photoRow(2)), QJsonValue(), QJsonValue(), QString()))
        << errorText().toStdString();
    query(m_settings, U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, 4)"));
    const QString later = m_wire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Photos"), U("Photo_path"),
                                                  photoRow(4), QString(), QByteArray("later"), QJsonValue(), QString());
    ASSERT_TRUE(IsStoredFileName(later)) << errorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + m_stored.at(0).name)) << "the replaced photo's file went";
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + m_stored.at(1).name)) << "the deleted row's file went";
    for (const QString &name : {replaced, later})
        EXPECT_EQ(QFileInfo(folder + u'/' + name).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                  QFile::Permissions())
            << "a stored file is the server account's alone";
    stop();

    QString error;
    ASSERT_TRUE(RestoreDatabase(m_settings, archive, &error)) << error.toStdString();
    EXPECT_EQ(Tree(folder), before) << "the folder holds the backup's files, and no file no row names";
    start();
    if (HasFatalFailure())
        return;
    expectEveryFileOpens(*m_wire);
    EXPECT_EQ(query(m_settings, U("SELECT COUNT(*) FROM Photos WHERE Photo_id = 4")), QStringList{U("0")});
}

// The program folder copied elsewhere with all it holds (the settings, the database files, the
// stored files) works where it stands: its server reads every row's file and stores new ones in its
// own Files. On PostgreSQL the copy is a second server on the same database, running beside the
// first: each reads and stores files in the Files of its own program folder.
TEST_P(DatabaseFolders, AProgramFolderCopiedElsewhereReadsAndStoresItsFiles)
{
    EXPECT_EQ(query(m_settings, U("SELECT Setting_value FROM Settings WHERE Setting_id = 2")), QStringList{U("Files")})
        << "the storage root is stored relative to the program folder";
    QTemporaryDir copied;
    ASSERT_TRUE(copied.isValid());
    const QString copy = copied.path() + U("/VarnholdSvr/");
    ASSERT_TRUE(QDir().mkpath(copy));
    QDirIterator walk(m_folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString from = walk.next();
        const QString to = copy + QDir(m_folder.path()).relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    }
    const QString original = m_folder.path();
    if (GetParam() == DbEngine::Postgres) {
        start();
        if (HasFatalFailure())
            return;
    }
    vhtest::TServerProcess second{U(VH_CRASH_SERVER)};
    const QString failure = second.start(copy);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const auto wire = second.connectAdmin(GetParam(), m_database);
    expectEveryFileOpens(*wire);
    // The copy's own database: its file in the copy, or the one database on PostgreSQL.
    TMMConnectionSettings reached = m_settings;
    if (GetParam() == DbEngine::Sqlite)
        reached.DataPath = copy + U("DBs/");
    query(reached, U("INSERT INTO Photos (Estate_id, Photo_id) VALUES (1, 8)"));
    const QString stored = wire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Photos"), U("Photo_path"),
                                                 photoRow(8), QString(), QByteArray("copy"), QJsonValue(), QString());
    ASSERT_TRUE(IsStoredFileName(stored)) << wire->invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    const QString name = DatabaseFolderName(m_database, identityOf(reached));
    EXPECT_TRUE(QFileInfo::exists(copy + U("Files/") + name + u'/' + stored)) << "stored in the copy's own Files";
    EXPECT_FALSE(QFileInfo::exists(original + U("Files/") + name + u'/' + stored));
    int index = -1;
    EXPECT_EQ(wire->invoke<QByteArray>("TMethodAdmin.DocCopyOutForPreview", 1, EncodeFreeText(U("Photos")),
                                       EncodeFreeText(U("Photo_path")), EncodeFreeText(photoRow(8)), stored,
                                       rpcOut(index)),
              QByteArray("copy"));
    if (GetParam() == DbEngine::Postgres)
        expectEveryFileOpens(*m_wire); // the first server goes on beside the second
    wire->close();
}

// A database of the earlier versions: no identity, its files in the folder named by how the
// server reached it. Its first opening gives it an identity and moves the folder to the new name.
// The server is killed once with the identity written and the folder not yet moved, and once in
// the middle of moving the entries one by one (when a folder of the new name is there already);
// after each kill every file is in one of the two folders, and the next start finishes the move.
TEST_P(DatabaseFolders, TheEarlierFolderMovesToItsNewNameAndAKillLosesNoFile)
{
    const QString folder = folderOf(m_settings);
    const QStringList tree = Tree(folder);
    const QString earlier = makeEarlierLayout();
    ASSERT_FALSE(earlier.isEmpty());

    startAndCrash(U("database-folder-before-move"));
    const QString identity = identityOf(m_settings);
    ASSERT_TRUE(IsDatabaseIdentity(identity)) << "written before the move";
    const QString renamed = folderOf(m_settings);
    EXPECT_FALSE(QFileInfo::exists(renamed));
    EXPECT_EQ(Tree(earlier), tree);

    ASSERT_TRUE(QDir().mkdir(renamed));
    startAndCrash(U("database-folder-entry-moved:1"));
    QStringList both = Tree(earlier) + Tree(renamed);
    both.sort();
    EXPECT_EQ(both, tree);
    EXPECT_FALSE(Tree(renamed).isEmpty());
    EXPECT_FALSE(Tree(earlier).isEmpty());

    start();
    if (HasFatalFailure())
        return;
    expectEveryFileOpens(*m_wire);
    EXPECT_EQ(identityOf(m_settings), identity);
    EXPECT_EQ(Tree(renamed), tree);
    EXPECT_FALSE(QFileInfo::exists(earlier));
}

// A database file of the earlier versions (no identity, its files in the folder named by its path)
// migrated to the database server before this server ever opened it: the new database takes the
// digits of that folder as its identity and opens every file from it.
TEST_P(DatabaseFolders, AFileMigratedBeforeItWasOpenedFindsItsEarlierFolder)
{
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "the migration's source is a database file";
    const QString folder = folderOf(m_settings);
    const QStringList tree = Tree(folder);
    const QString earlier = makeEarlierLayout();
    ASSERT_FALSE(earlier.isEmpty());
    const TMMConnectionSettings target = migrateToServer();
    if (HasFailure())
        return;
    EXPECT_EQ(identityOf(target), EarlierDatabaseDigits(vhtest::ParamsOf(m_settings)));
    WriteServerDBSettings(target);
    start(QString(), DbEngine::Postgres);
    if (HasFatalFailure())
        return;
    expectEveryFileOpens(*m_wire);
    EXPECT_EQ(folderOf(target), earlier);
    EXPECT_EQ(Tree(earlier), tree);
}

// An archive that names a stored file by a path leading out of the database's folder is refused
// before anything changes: the database file stays, nothing is written outside.
TEST(DatabaseRestore, AnArchiveWhoseFilePathLeadsOutsideIsRefusedBeforeAnythingChanges)
{
    ProgramFolderScope folder;
    TMMConnectionSettings settings;
    QString error;
    const QString name = vhtest::UniqueDatabaseName();
    ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Sqlite, folder.path() + U("DBs/"), name, settings, &error));
    const vhtest::DatabaseCleanup cleanup(settings);
    TMMConnectionSettings made = settings;
    made.InitUSerData = true;
    ASSERT_TRUE(CreateJetDatabase(made, &error)) << error.toStdString();
    const QString file = settings.DataPath + name + U(".db");
    QFile database(file);
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    const QByteArray rows = database.readAll();
    database.close();
    for (const char *path : {"Files/../escape", "Files//escape", "Files/a/../../escape"}) {
        SCOPED_TRACE(path);
        const QString archive = folder.path() + U("crafted.zip");
        QFile::remove(archive);
        {
            QuaZip zip(archive);
            ASSERT_TRUE(zip.open(QuaZip::mdCreate));
            const QList<std::pair<QString, QByteArray>> entries = {
                {name + U(".db"), rows}, {U("Files/"), QByteArray()}, {U(path), QByteArray("outside")}};
            for (const auto &[entry, bytes] : entries) {
                QuaZipFile out(&zip);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry)));
                out.write(bytes);
                out.close();
            }
            zip.close();
        }
        EXPECT_FALSE(RestoreDatabase(settings, archive, &error));
        EXPECT_TRUE(error.startsWith(U("The backup archive is damaged"))) << error.toStdString();
        EXPECT_EQ(QDir(settings.DataPath).entryList(QDir::Files), QStringList{name + U(".db")});
        QDirIterator walk(QFileInfo(folder.path()).absolutePath() + U("/.."), {U("escape")}, QDir::Files,
                          QDirIterator::Subdirectories);
        EXPECT_FALSE(walk.hasNext());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseFolders, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
