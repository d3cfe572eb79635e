// The archive and the file store after a crash, on both engines: the server runs as a process of
// its own (archive_crash_server) and is killed (SIGKILL, as kill -9) at each point of an upload, a
// new version, a move and a move of a document's properties into another folder where a crash can
// fall: with the files written but the rows not committed, with the rows committed but the files
// not yet under their names, and with a moved file in place but its original not yet removed; and
// likewise at the points of a table-bound upload onto a row that names no file and one that names
// a file already, of uploads into "Clock-Data" and "Trans", and while a long text parameter's
// parts are held. The next start of the server puts right what was left; then no temporary file
// remains and none is listed, no file lies without a row, no row lacks its file, and every
// document's current version can be read.

#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcMessage.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Documents.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ServerProcess.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using vhtest::ProgramFolderScope;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr int kAdmin = 2;

QByteArray Scan(qsizetype size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4099 + seed * 7) & 0xff);
    return data;
}

enum class TOperation {
    Upload, // DocDocAddNew
    NewVersion, // DocDocCheckIn after an upload
    Move, // DocDocMove after an upload
    PropsMove, // DocUpdateFolderDocProp into another folder after an upload and a new version
    TableUpload, // DocCheckIn onto a row of a user table that names no file
    TableReplace, // DocCheckIn onto a row that names the file of an earlier DocCheckIn
    ClockData, // DocCheckIn_3 (a stream spooled on its way)
    Trans, // UpLoadFile
    PartsHeld, // rpc.putPart of a long letter-pair text, the server killed before the call
};

// One run: the operation, the crash point and how many times the server passes that point before
// it ends (the steps before the operation pass it too), and whether the operation's rows were
// committed when it ended.
struct TCrashRun
{
    const char *what;
    TOperation operation;
    const char *point;
    int passage;
    bool committed;
};

class ArchiveCrash : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        makeDatabase(m_database, m_settings, m_cleanup, m_files);
        WriteServerDBSettings(m_settings); // the server's default database
        Tx11AdoConnection connection(vhtest::ParamsOf(m_settings));
        connection.OpenConnection();
        for (const int folder : {1, 2}) {
            const QString map = NewFolderMap();
            ASSERT_TRUE(QDir(m_files).mkdir(map));
            connection.connection().exec(
                U("INSERT INTO Folders (Folder_id, Parent_id, Caption, Map, Doc_count, Locked, "
                  "Class_ID) VALUES (?, 0, ?, ?, 0, 0, 0)"),
                {folder, U("F%1").arg(folder), map});
        }
    }

    // A database of the engine as the server makes it, its files in the shared storage root, with
    // a user table whose column holds the file store's files (Pics).
    void makeDatabase(const QString &name, TMMConnectionSettings &settings,
                      std::optional<vhtest::DatabaseCleanup> &cleanup, QString &files)
    {
        QString error;
        ASSERT_TRUE(vhtest::DatabaseSettings(GetParam(), m_folder.path() + U("DBs/"), name, settings, &error))
            << error.toStdString();
        cleanup.emplace(settings);
        TMMConnectionSettings made = settings;
        made.InitUSerData = true;
        ASSERT_TRUE(GetParam() == DbEngine::Sqlite ? CreateJetDatabase(made, &error) : CreateSqlDatabase(made, &error))
            << error.toStdString();
        Tx11AdoConnection connection(vhtest::ParamsOf(settings));
        connection.OpenConnection();
        WriteSettingValue(connection, 2, U("Storage path"), m_root.path());
        files = vhtest::DatabaseFilesFolder(m_root.path(), connection.Params());
        ASSERT_TRUE(QDir().mkpath(files));
        connection.connection().exec(U("CREATE TABLE Pics (AutoNo INTEGER PRIMARY KEY, Pic VARCHAR(254))"));
        connection.connection().exec(U("INSERT INTO Made_User_Tables (Table_Name) VALUES ('Pics')"));
    }

    void TearDown() override { stop(); }

    // Starts the server process, with the crash point when given, and logs in over TCP. The
    // database is opened by the login's first call, when the server puts right what a crash left.
    void start(const QString &crashAt = QString())
    {
        stop();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(U("TMPDIR"), m_spool.path());
        const QString failure = m_server.start(m_folder.path(), crashAt, environment);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_process = m_server.process();
        m_wire = connect(m_database);
    }

    // The administrator logged in to the database over TCP; its first call opens the database.
    std::unique_ptr<TRpcConnection> connect(const QString &database)
    {
        return m_server.connectAdmin(GetParam(), database);
    }

    void stop()
    {
        for (std::unique_ptr<TRpcConnection> *wire : {&m_wire, &m_other}) {
            if (*wire)
                (*wire)->close();
            wire->reset();
        }
        m_server.kill();
        m_process = nullptr;
    }

    QString errorText() { return m_wire->invoke<QString>("TMethodAdmin.ErrorMessage"); }

    int upload(const QString &name, const QByteArray &data)
    {
        return m_wire->invoke<int>("TMethodAdmin.DocDocAddNew", name, QString(), Money(0), 1, int(data.size()),
                                   FileCrc32(data), kAdmin, data, QJsonValue());
    }
    bool newVersion(int doc, const QByteArray &data)
    {
        return m_wire->invoke<bool>("TMethodAdmin.DocDocCheckIn", Money(0), 1, doc, FileCrc32(data), int(data.size()),
                                    kAdmin, data, U("next"), QJsonValue());
    }

    QString checkIn(int row, const QByteArray &data)
    {
        return m_wire->invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Pics"), U("Pic"), U("AutoNo = %1").arg(row),
                                       QString(), data, QJsonValue(), QString());
    }

    // The Pics rows of the database name exactly the files of its folder, each once, and no
    // temporary file is left there.
    void expectPicsAgree(const TMMConnectionSettings &settings, const QString &files, const char *database) const
    {
        SCOPED_TRACE(database);
        TDbConnection db(vhtest::ParamsOf(settings));
        QStringList named = vhtest::QueryRows(db, U("SELECT Pic FROM Pics WHERE Pic IS NOT NULL"));
        named.sort();
        QStringList held = QDir(files).entryList(QDir::Files | QDir::Hidden);
        held.sort();
        EXPECT_EQ(held, named);
    }

    // The file store's steps of the run, which the server does not survive: true when the
    // connection broke (a text's parts are held and the server killed from outside).
    bool crashInFileStore(const TCrashRun &run, const QString &name, int round)
    {
        switch (run.operation) {
        case TOperation::TableUpload:
        case TOperation::TableReplace:
            query(U("INSERT INTO Pics (AutoNo) VALUES (?)"), {round});
            if (run.operation == TOperation::TableReplace) {
                m_replaced = checkIn(round, Scan(1000, round));
                if (m_replaced.isEmpty())
                    ADD_FAILURE() << errorText().toStdString();
            }
            checkIn(round, Scan(900000, round + 100));
            return false;
        case TOperation::ClockData:
            m_wire->invoke<QString>("TMethodAdmin.DocCheckIn_3", kAdmin, name, Scan(900000, round), QJsonValue());
            ADD_FAILURE() << "not ended: " << errorText().toStdString();
            return false;
        case TOperation::Trans:
            m_wire->invoke<QString>("TMethodAdmin.UpLoadFile", kAdmin, name, Scan(300000, round), QJsonValue());
            ADD_FAILURE() << "not ended: " << errorText().toStdString();
            return false;
        case TOperation::PartsHeld: {
            const QString text = LetterPairEncode(QString(rpc::PartSize, u'x'));
            for (qsizetype offset = 0; offset < text.size(); offset += rpc::PartSize)
                m_wire->call(rpc::PutPartMethod, QJsonArray{7, text.mid(offset, rpc::PartSize)});
            EXPECT_EQ(spoolFiles(), QStringList()) << "a spool file with a name";
            m_process->kill();
            throw Exception(U("killed"));
        }
        default:
            return false;
        }
    }

    // The steps of the run up to the operation, which the server does not survive: true when
    // the connection broke.
    bool crashDuring(const TCrashRun &run, const QString &name, int round)
    {
        try {
            if (run.operation >= TOperation::TableUpload)
                return crashInFileStore(run, name, round);
            if (run.operation == TOperation::Upload) {
                upload(name, Scan(300000, round));
                return false;
            }
            const int doc = upload(name, Scan(300000, round));
            if (doc <= 0) {
                ADD_FAILURE() << errorText().toStdString();
                return false;
            }
            switch (run.operation) {
            case TOperation::NewVersion:
                newVersion(doc, Scan(200000, round + 100));
                break;
            case TOperation::Move:
                m_wire->invoke<bool>("TMethodAdmin.DocDocMove", doc, 1, 2, kAdmin);
                break;
            case TOperation::PropsMove:
                if (!newVersion(doc, Scan(200000, round + 100)))
                    ADD_FAILURE() << errorText().toStdString();
                m_wire->invoke<bool>("TMethodAdmin.DocUpdateFolderDocProp", doc, 2, Money(0), U("moved"), QString(),
                                     QString(), 0, kAdmin);
                break;
            case TOperation::Upload:
            case TOperation::TableUpload:
            case TOperation::TableReplace:
            case TOperation::ClockData:
            case TOperation::Trans:
            case TOperation::PartsHeld:
                break;
            }
        } catch (const std::exception &) {
            return true;
        }
        return false;
    }

    QStringList query(const QString &sql, const QVariantList &values = {}) const
    {
        TDbConnection db(vhtest::ParamsOf(m_settings));
        return vhtest::QueryRows(db, sql, values);
    }

    // Whether the run's operation left its rows.
    bool committed(const TCrashRun &run, const QString &name, int round) const
    {
        const QStringList document = query(U("SELECT s.Folder_id, COUNT(*) FROM Doc_Store s JOIN Doc_Ver v ON "
                                             "v.Doc_id = s.Doc_id WHERE s.Doc_name = ? GROUP BY s.Folder_id"),
                                           {name});
        switch (run.operation) {
        case TOperation::Upload:
            return !document.isEmpty();
        case TOperation::NewVersion:
            return document == QStringList{U("1|2")};
        case TOperation::Move:
            return document == QStringList{U("2|2")}; // the move writes a version of its own
        case TOperation::PropsMove:
            return document == QStringList{U("2|2")};
        case TOperation::TableUpload:
            return query(U("SELECT Pic FROM Pics WHERE AutoNo = ? AND Pic IS NOT NULL"), {round}).size() == 1;
        case TOperation::TableReplace:
            return query(U("SELECT Pic FROM Pics WHERE AutoNo = ?"), {round}) != QStringList{m_replaced};
        case TOperation::ClockData:
        case TOperation::Trans:
        case TOperation::PartsHeld:
            return false; // no row
        }
        return false;
    }

    // No temporary file is left, every file of a folder's directory is a version's, every
    // version's file is there once, each document's current file lies in its folder's directory
    // and reads back with its checksum.
    void expectRowsAndFilesAgree()
    {
        QHash<int, QString> directory;
        for (const QString &row : query(U("SELECT Folder_id, Map FROM Folders")))
            directory.insert(row.section(u'|', 0, 0).toInt(), m_files + u'/' + row.section(u'|', 1));
        QHash<QString, QStringList> files; // name -> directories holding it
        QDirIterator walk(m_files, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo file(walk.next());
            EXPECT_FALSE(file.fileName().endsWith(U(".vhpart"))) << file.filePath().toStdString();
            files[file.fileName()].append(file.path());
        }
        QSet<QString> named;
        for (const QString &row : query(U("SELECT v.Doc_map, v.Doc_ver, s.Doc_ver, s.Folder_id, v.Doc_CRC, s.Doc_id "
                                          "FROM Doc_Ver v JOIN Doc_Store s ON s.Doc_id = v.Doc_id"))) {
            const QStringList value = row.split(u'|');
            named.insert(value[0]);
            EXPECT_EQ(files.value(value[0]).size(), 1) << "version file " << row.toStdString();
            if (value[1] != value[2])
                continue;
            EXPECT_EQ(files.value(value[0]), QStringList{directory.value(value[3].toInt())}) << row.toStdString();
            int index = -1;
            const QByteArray current = m_wire->invoke<QByteArray>("TMethodAdmin.DocDocCopyOutForPreview",
                                                                  value[3].toInt(), value[5].toInt(), kAdmin, QString(),
                                                                  rpcOut(index));
            EXPECT_EQ(FileCrc32(current), value[4].toInt()) << row.toStdString() << errorText().toStdString();
        }
        for (const QString &row : query(U("SELECT Pic FROM Pics WHERE Pic IS NOT NULL"))) {
            named.insert(row);
            EXPECT_EQ(files.value(row), QStringList{m_files}) << "the table's file " << row.toStdString();
        }
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            EXPECT_TRUE(named.contains(file.key())) << "file without a row: " << file.key().toStdString();
        // The named folders keep no temporary file and list none; no spool file is left.
        for (const char *folder : {"Clock-Data", "Trans"}) {
            const QStringList left =
                QDir(m_folder.path() + QLatin1String(folder)).entryList(QDir::Files | QDir::Hidden);
            EXPECT_TRUE(left.filter(U(".vhpart")).isEmpty()) << folder << ": " << left.join(u' ').toStdString();
            const QString listed = m_wire->invoke<QString>("TMethodAdmin.GetFolderClokDataFilesList", 0,
                                                           QString::fromLatin1(folder));
            EXPECT_FALSE(listed.contains(U(".vhpart"))) << listed.toStdString();
        }
        EXPECT_EQ(spoolFiles(), QStringList());
    }

    QStringList spoolFiles() const
    {
        return QDir(m_spool.path()).entryList({U("varnhold-part*")}, QDir::Files | QDir::Hidden);
    }

    ProgramFolderScope m_folder;
    QTemporaryDir m_root{QDir::tempPath() + U("/archive-crash-XXXXXX")};
    QString m_files; // the database's folder in the storage root
    QTemporaryDir m_spool{QDir::tempPath() + U("/archive-crash-spool-XXXXXX")}; // the server's temporary folder
    QString m_replaced; // the file a replacement's row named before
    QString m_database = vhtest::UniqueDatabaseName();
    TMMConnectionSettings m_settings;
    std::optional<vhtest::DatabaseCleanup> m_cleanup;
    vhtest::TServerProcess m_server{U(VH_CRASH_SERVER)};
    QProcess *m_process = nullptr; // the server's process while it runs
    std::unique_ptr<TRpcConnection> m_wire;
    std::unique_ptr<TRpcConnection> m_other; // a session of another database
};

TEST_P(ArchiveCrash, AfterAKillNoFileLacksItsRowAndNoRowItsFile)
{
    const TCrashRun runs[] = {
        {"upload, files written", TOperation::Upload, "archive-before-commit", 1, false},
        {"upload, rows committed", TOperation::Upload, "archive-after-commit", 1, true},
        {"new version, files written", TOperation::NewVersion, "archive-before-commit", 2, false},
        {"new version, rows committed", TOperation::NewVersion, "archive-after-commit", 2, true},
        {"move, files copied", TOperation::Move, "archive-before-commit", 2, false},
        {"move, rows committed", TOperation::Move, "archive-after-commit", 2, true},
        {"move, file in place", TOperation::Move, "archive-file-published", 1, true},
        {"properties move, files copied", TOperation::PropsMove, "archive-before-commit", 3, false},
        {"properties move, rows committed", TOperation::PropsMove, "archive-after-commit", 3, true},
        {"properties move, first file in place", TOperation::PropsMove, "archive-file-published", 1, true},
        {"table-bound upload, file written", TOperation::TableUpload, "file-store-before-commit", 1, false},
        {"table-bound upload, row committed", TOperation::TableUpload, "file-store-after-commit", 1, true},
        {"replacement, file written", TOperation::TableReplace, "file-store-before-commit", 2, false},
        {"replacement, row committed", TOperation::TableReplace, "file-store-after-commit", 2, true},
        {"replacement, new file in place", TOperation::TableReplace, "file-store-published", 2, true},
        {"Clock-Data upload, file written", TOperation::ClockData, "file-written", 1, false},
        {"Trans upload, file written", TOperation::Trans, "file-written", 1, false},
        {"a long text's parts held", TOperation::PartsHeld, "", 1, false},
    };
    int round = 0;
    for (const TCrashRun &run : runs) {
        SCOPED_TRACE(run.what);
        const QString name = U("r%1.bin").arg(++round);
        start(*run.point ? U("%1:%2").arg(QString::fromLatin1(run.point)).arg(run.passage) : QString());
        if (HasFatalFailure())
            return;
        expectRowsAndFilesAgree(); // what the run before left, put right by this start
        EXPECT_TRUE(crashDuring(run, name, round));
        EXPECT_TRUE(m_process->waitForFinished(30000));
        EXPECT_EQ(m_process->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(committed(run, name, round), run.committed);
    }
    start();
    if (HasFatalFailure())
        return;
    expectRowsAndFilesAgree();
    EXPECT_FALSE(query(U("SELECT Doc_id FROM Doc_Store")).isEmpty());
}

// Two databases share the storage root: the server's default one (A) and another (B), into which
// the uploads go. The server is killed during an upload, a replacement and a deletion in B; at its
// next start A is opened first, so that its check runs before B's. A's check never touches B's
// files (a temporary file of a committed row among them), and after every start each database's
// rows name exactly the files of its own folder.
TEST_P(ArchiveCrash, AKillInOneDatabaseLeavesEachItsOwnFiles)
{
    const QString other = vhtest::UniqueDatabaseName();
    TMMConnectionSettings otherSettings;
    std::optional<vhtest::DatabaseCleanup> otherCleanup;
    QString otherFiles;
    makeDatabase(other, otherSettings, otherCleanup, otherFiles);
    if (HasFatalFailure())
        return;
    const struct
    {
        const char *what;
        const char *point;
        int passage;
        int picks; // the rows of B the operation leaves (upload, replacement: 1; deletion: 0)
        bool replace; // the row named a file before
        bool remove; // the operation deletes the row
    } runs[] = {
        {"upload, row committed", "file-store-after-commit", 1, 1, false, false},
        {"replacement, row committed", "file-store-after-commit", 2, 1, true, false},
        {"deletion, row deleted", "file-store-after-commit", 2, 0, true, true},
        {"deletion, rows not committed", "file-store-before-commit", 2, 1, true, true},
    };
    const auto call = [&](TRpcConnection &wire, const QString &method, int row, const QByteArray &data) {
        if (method == U("DocDelete"))
            return wire.invoke<bool>("TMethodAdmin.DocDelete", 0, EncodeFreeText(U("Pics")), QString(),
                                     EncodeFreeText(U("AutoNo = %1").arg(row)), QJsonValue(), QJsonValue(), QString())
                ? U("deleted")
                : QString();
        return wire.invoke<QString>("TMethodAdmin.DocCheckIn", 0, U("Pics"), U("Pic"), U("AutoNo = %1").arg(row),
                                    QString(), data, QJsonValue(), QString());
    };
    start(); // A keeps a file of its own all along
    if (HasFatalFailure())
        return;
    query(U("INSERT INTO Pics (AutoNo) VALUES (100)"));
    EXPECT_FALSE(checkIn(100, Scan(2000, 100)).isEmpty()) << errorText().toStdString();
    int round = 0;
    for (const auto &run : runs) {
        SCOPED_TRACE(run.what);
        ++round;
        start(U("%1:%2").arg(QString::fromLatin1(run.point)).arg(run.passage)); // A first
        if (HasFatalFailure())
            return;
        expectPicsAgree(m_settings, m_files, "A");
        m_other = connect(other);
        expectPicsAgree(otherSettings, otherFiles, "B");
        TDbConnection otherDb(vhtest::ParamsOf(otherSettings));
        vhtest::QueryRows(otherDb, U("INSERT INTO Pics (AutoNo) VALUES (?)"), {round});
        try {
            if (run.replace && call(*m_other, U("DocCheckIn"), round, Scan(1000, round)).isEmpty())
                ADD_FAILURE() << "the first file";
            call(*m_other, run.remove ? U("DocDelete") : U("DocCheckIn"), round, Scan(300000, round + 10));
            ADD_FAILURE() << "not ended";
        } catch (const std::exception &) {}
        EXPECT_TRUE(m_process->waitForFinished(30000));
        EXPECT_EQ(m_process->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(vhtest::QueryRows(otherDb, U("SELECT COUNT(*) FROM Pics WHERE AutoNo = ?"), {round}),
                  QStringList{QString::number(run.picks)});
    }
    start();
    if (HasFatalFailure())
        return;
    expectPicsAgree(m_settings, m_files, "A");
    m_other = connect(other);
    expectPicsAgree(otherSettings, otherFiles, "B");
    EXPECT_EQ(query(U("SELECT COUNT(*) FROM Pics WHERE Pic IS NOT NULL")), QStringList{U("1")});
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveCrash, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
