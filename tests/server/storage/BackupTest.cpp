/*
 * Checks backups end to end: how archives are named, dated and thinned out, how one file is
 * zipped, and how live SQLite and PostgreSQL databases are backed up and, on the server engine,
 * restored. The pure functions are tested with tables of cases, while the database tests share a
 * fixture that creates a fresh database and a backup folder for each run. Its writer thread
 * commits matching rows to two tables, so a copy taken meanwhile can be judged by comparing them.
 * A test starts the writer, waits for committed rows, takes its backup and stops the writer before
 * it reads the final count.
 */
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Master_References.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/storage/BackUp_RestoreSQLServer.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Form_Backup.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Empty parts are dropped, so an empty string gives an empty list; the retention table uses that
// for "nothing removed".
QStringList Split(const char *names)
{
    return U(names).split(u' ', Qt::SkipEmptyParts);
}

// Replaces whatever the file held. A failed open ends only this helper: the failure is recorded,
// but the calling test runs on. The default content is a single byte, which is enough where a test
// looks at names alone.
void Touch(const QString &file, const QByteArray &content = "x")
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    out.write(content);
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The archive's entries, and the content of its one entry written to the file.
QStringList ExtractOnly(const QString &archive, const QString &target)
{
    QuaZip zip(archive);
    // An archive that cannot be opened yields an empty list, so a caller comparing it with the
    // expected entry name fails there.
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    const QStringList names = zip.getFileNameList();
    // QuaZipFile reads the entry the archive is currently positioned on, so the first one must be
    // selected before it is opened.
    zip.goToFirstFile();
    QuaZipFile entry(&zip);
    entry.open(QIODevice::ReadOnly);
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    out.write(entry.readAll());
    return names;
}

// ---------------------------------------------------------------------------------------------
// Names and retention
// ---------------------------------------------------------------------------------------------

TEST(BackupNames, ArchiveNameIsZeroPaddedSoNoTwoDaysShareOne)
{
    // Without the padding, 11 January and 1 November would both be written as 2022111, and the
    // second backup would find its name already taken.
    EXPECT_EQ(BackupArchiveName(U("/b/"), U("Main"), QDate(2022, 1, 11)), U("/b/Main_20220111.zip"));
    EXPECT_EQ(BackupArchiveName(U("/b/"), U("Main"), QDate(2022, 11, 1)), U("/b/Main_20221101.zip"));
}

TEST(BackupNames, DateOfAnArchiveNameInEitherForm)
{
    struct Case
    {
        const char *file;
        QDate date; // invalid: not an archive of "Main"
    };
    const Case cases[] = {
        {"Main_20221010.zip", QDate(2022, 10, 10)},
        {"main_20221010.ZIP", QDate(2022, 10, 10)},
        {"Main_2022619.Zip", QDate(2022, 6, 19)}, // older form: month without its zero
        {"Main_2022111.Zip", QDate(2022, 11, 1)}, // reads as 11 January or 1 November: the later
        {"Main_2022131.Zip", QDate(2022, 1, 31)}, // 13/1 is no date: only 31 January
        {"Main_202211.Zip", QDate(2022, 1, 1)},
        {"Main2_20221010.zip", QDate()}, // another database whose name starts alike
        {"Other_20221010.zip", QDate()},
        {"Main_20221010.zip.tmp", QDate()}, // an unfinished archive
        {"Main_20221310.zip", QDate()},
        {"Main_2022101.dump", QDate()},
    };
    // A name that is no archive gives no value, which value_or turns into the same invalid QDate
    // the table holds, so one comparison serves both kinds of case.
    for (const Case &c : cases) {
        const std::optional<QDate> date = BackupArchiveDate(U(c.file), U("Main"));
        EXPECT_EQ(date.value_or(QDate()), c.date) << c.file;
    }
}

TEST(BackupRetention, KeepsTheNewestOfThisDatabaseAcrossAMonthBoundary)
{
    struct Case
    {
        const char *name;
        const char *files;
        int keep;
        const char *removed;
    };
    // In the first case 2022129 can be read as 29 January or 9 December, and the later date
    // counts. The four files are then of 30 November, 9, 1 and 10 December; keeping two leaves 9
    // and 10 December, and the other two go.
    const Case cases[] = {
        {"old and new names ordered by date, not by name",
         "Main_20221130.zip Main_2022129.Zip Main_20221201.zip Main_20221210.zip", 2,
         "Main_20221130.zip Main_20221201.zip"},
        {"other databases' archives and other files are left alone",
         "Main_20221129.zip Other_20221101.zip Main2_20221001.zip list.txt Main_20221202.zip", 1, "Main_20221129.zip"},
        {"the last day of a month goes before the first of the next",
         "Main_20230101.zip Main_20221231.zip Main_20221230.zip", 2, "Main_20221230.zip"},
        {"as many as kept: nothing goes", "Main_20221130.zip Main_20221201.zip", 2, ""},
        {"a count below 1 keeps all", "Main_20221130.zip Main_20221201.zip", 0, ""},
    };
    // The lists are compared element by element, so the order of the names to remove matters as
    // well as which ones they are.
    for (const Case &c : cases)
        EXPECT_EQ(ArchivesToRemove(Split(c.files), U("Main"), c.keep), Split(c.removed)) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Writing archives
// ---------------------------------------------------------------------------------------------

TEST(BackupArchive, HoldsOneEntryUnderItsBareName)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(U("source.bin"));
    Touch(source, QByteArray(300000, 'v'));
    const QString archive = folder.filePath(U("Main_20221201.zip"));
    // The source is called source.bin and the entry Main.db, so the check below proves that the
    // entry's name comes from the argument and not from the source path.
    ArchiveBackupFile(source, U("Main.db"), archive);
    EXPECT_EQ(ExtractOnly(archive, folder.filePath(U("out.bin"))), QStringList{U("Main.db")});
    QFile out(folder.filePath(U("out.bin")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray(300000, 'v'));
}

TEST(BackupArchive, AFailedArchiveLeavesNothingAndAnExistingOneIsKept)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(U("Main_20221201.zip"));
    // The source does not exist. This case runs first, while the folder is still empty, so that
    // any leftover of the failed attempt would show in the listing.
    EXPECT_THROW(ArchiveBackupFile(folder.filePath(U("missing.db")), U("Main.db"), archive), Exception);
    EXPECT_EQ(FilesIn(folder.path()), QStringList());

    Touch(archive, "earlier");
    Touch(folder.filePath(U("source.bin")));
    // Here the source does exist, so the archive already in place is what makes the call throw.
    // Its old content must survive.
    EXPECT_THROW(ArchiveBackupFile(folder.filePath(U("source.bin")), U("Main.db"), archive), Exception);
    QFile kept(archive);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
}

// ---------------------------------------------------------------------------------------------
// Backups of live databases on both engines
// ---------------------------------------------------------------------------------------------

// A system database on the engine with two tables a writer fills in pairs, one transaction a
// pair, so that a copy taken in the middle shows whether it is consistent.
class BackupDbTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetDbLifeHooks({});
        QString error;
        ASSERT_TRUE(DatabaseSettings(GetParam(), m_data.path() + U("/data/"), UniqueDatabaseName(), m_settings, &error))
            << error.toStdString();
        // Set up before the database is created, so the cleanup object already exists if a later
        // step of the set-up fails.
        m_cleanup = std::make_unique<DatabaseCleanup>(m_settings);
        m_settings.InitUSerData = true;
        const bool made = GetParam() == DbEngine::Sqlite ? CreateJetDatabase(m_settings, &error)
                                                         : CreateSqlDatabase(m_settings, &error);
        ASSERT_TRUE(made) << error.toStdString();
        const std::unique_ptr<TDbConnection> db = connect();
        for (const char *table : {"BackupLeft", "BackupRight"})
            db->exec(U("CREATE TABLE %1 (Row_ID integer PRIMARY KEY, Note varchar(40))").arg(U(table)));
        // The trailing slash is needed because file names are appended straight to this path.
        m_backups = m_data.path() + U("/backups/");
        QDir().mkpath(m_backups);
    }
    // Runs after a test that stopped early at a failed assertion too. The writer uses this
    // object's members, and destroying a std::thread that is still joinable ends the program, so
    // it has to be joined here.
    void TearDown() override
    {
        stopWriting();
        SetDbLifeHooks({});
    }

    std::unique_ptr<TDbConnection> connect() const { return std::make_unique<TDbConnection>(ParamsOf(m_settings)); }
    QString name() const { return m_settings.DatabaseNAme; }

    // Call it once per test: the stop flag is not set back, so a writer started after stopWriting
    // would leave its loop at once.
    void startWriting()
    {
        m_writer = std::thread([this] {
            // The writer opens its own connection because a Qt SQL connection may be used only in
            // the thread that created it.
            TDbConnection db(ParamsOf(m_settings));
            // The flag is looked at between pairs, so a normal stop does not interrupt a pair
            // halfway. Ids run from 1 without gaps, which is what ConsistentRows relies on.
            for (int id = 1; !m_stop; ++id) {
                TDbTransaction transaction(db);
                for (const char *table : {"BackupLeft", "BackupRight"})
                    db.exec(U("INSERT INTO %1 (Row_ID, Note) VALUES (?, ?)").arg(U(table)), {id, U("row %1").arg(id)});
                transaction.commit();
                // Set after the commit, so a reader that sees n knows that rows 1 to n are
                // committed in both tables.
                m_written = id;
            }
        });
    }
    void waitForRows(int count)
    {
        // A timeout is recorded as a failure but does not end the test.
        EXPECT_TRUE(WaitUntil([&] { return m_written >= count; }, 20000));
    }
    // May be called twice, by the test and again by TearDown, since a joined thread is no longer
    // joinable. Once it returns, m_written no longer changes.
    void stopWriting()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
    }

    // A consistent copy holds rows 1..n of both tables for one n, as the writer wrote them.
    static int ConsistentRows(TDbConnection &db)
    {
        int rows[2] = {0, 0};
        int side = 0;
        for (const char *table : {"BackupLeft", "BackupRight"}) {
            QSqlQuery query = db.exec(U("SELECT Row_ID, Note FROM %1 ORDER BY Row_ID").arg(U(table)));
            int expected = 1;
            // Row ids must count up from 1 with matching notes. With rows 1, 2 and 4 the third
            // comparison finds 4 where 3 is expected.
            while (query.next()) {
                EXPECT_EQ(query.value(0).toInt(), expected);
                EXPECT_EQ(query.value(1).toString(), U("row %1").arg(expected));
                ++expected;
            }
            rows[side++] = expected - 1;
        }
        // The writer commits both rows of a pair together, so unequal counts mean the copy caught
        // half a transaction.
        EXPECT_EQ(rows[0], rows[1]);
        return rows[0];
    }

    // Members are destroyed in reverse order: the cleanup goes before the settings it was built
    // from and before the temporary folder that holds the data path.
    ProgramFolderScope m_folder;
    QTemporaryDir m_data;
    TMMConnectionSettings m_settings;
    std::unique_ptr<DatabaseCleanup> m_cleanup;
    QString m_backups;
    std::thread m_writer;
    // Atomic because the test thread and the writer thread both use these two values without a
    // lock.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_written{0};
};

TEST_P(BackupDbTest, StartupBackupMakesTheDaysArchiveAndKeepsTheCount)
{
    // RunAutomaticBackup is given no date, so the prepared archives are dated relative to the real
    // current day.
    const QDate today = QDate::currentDate();
    for (int days : {40, 31, 3})
        Touch(BackupArchiveName(m_backups, name(), today.addDays(-days)));
    Touch(BackupArchiveName(m_backups, U("Other"), today.addDays(-90)));
    TAppSetupDataRec setup;
    setup.BackupPath = m_backups;
    // Today's archive joins those of 40, 31 and 3 days ago. Keeping two leaves today's and the one
    // of 3 days ago; the other database's archive, though 90 days old, is not counted and stays.
    setup.BackupCount = 2;
    // The server engine's settings as scripts/run and docs/operation.md write them.
    if (GetParam() == DbEngine::Postgres)
        m_settings.ConnectionType = dbctClient;
    Tx11AdoConnection connection;
    RunAutomaticBackup(setup, m_settings, connection);

    const QString archive = BackupArchiveName(m_backups, name(), today);
    const QString entry = name() + (GetParam() == DbEngine::Sqlite ? U(".db") : U(".dump"));
    EXPECT_EQ(ExtractOnly(archive, m_data.filePath(U("entry"))), QStringList{entry});
    // The folder is listed in name order, so the expected list relies on the database name sorting
    // after "Other".
    EXPECT_EQ(FilesIn(m_backups),
              (QStringList{QFileInfo(BackupArchiveName(m_backups, U("Other"), today.addDays(-90))).fileName(),
                           QFileInfo(BackupArchiveName(m_backups, name(), today.addDays(-3))).fileName(),
                           QFileInfo(archive).fileName()}));
    // The server engine keeps the date of its last backup in Settings row 6.
    Tx11AdoConnection check(ParamsOf(m_settings));
    check.OpenConnection();
    // The default of 0 is what the SQLite run is expected to get back, as no date is stored there.
    const int stored = ReadSettingValue(check, SettingId::BackupLastDate, U("BackupLastDate"), 0).toInt();
    EXPECT_EQ(stored, GetParam() == DbEngine::Postgres ? DateToDateInt(today.startOfDay()) : 0);

    // A second start on the same day makes no second archive; each run says what it did.
    const QDateTime written = QFileInfo(archive).lastModified();
    RunAutomaticBackup(setup, m_settings, connection);
    // An unchanged modification time shows that the first archive was left alone and not written
    // anew under the same name.
    EXPECT_EQ(QFileInfo(archive).lastModified(), written);
    EXPECT_EQ(FilesIn(m_backups).size(), 3);
    const QString log = m_folder.dailyLog();
    EXPECT_TRUE(log.contains(U("Backup of %1: %2 (rows only)").arg(name(), archive))) << log.toStdString();
    EXPECT_TRUE(log.contains(U("Backup of %1: the day's archive exists").arg(name()))) << log.toStdString();
    // The pattern looks for a log line that ends right after the colon. The optional \r allows for
    // Windows line ends, and the multiline option makes $ match at the end of each line.
    EXPECT_FALSE(
        log.contains(QRegularExpression(U("Backup of %1: *\\r?$").arg(name()), QRegularExpression::MultilineOption)))
        << "never a line with nothing after the colon";
}

TEST_P(BackupDbTest, AFailedBackupKeepsEveryEarlierArchive)
{
    const QDate today(2022, 12, 1);
    // Two earlier archives with a keep count of 1: if old archives were thinned out in spite of
    // the failed backup, one of these would disappear.
    for (int days : {2, 1})
        Touch(BackupArchiveName(m_backups, name(), today.addDays(-days)));
    const QStringList before = FilesIn(m_backups);
    // Only the database name is changed, to one that was never created, so the backup fails for
    // want of a source.
    TDbParams missing = ParamsOf(m_settings);
    missing.databaseName = name() + U("_gone");
    if (GetParam() == DbEngine::Sqlite) {
        EXPECT_EQ(BackupJetDatabase(missing, 1, m_backups, today).kind, TBackupOutcome::Failed);
    } else {
        int lastDate = 0;
        QString error;
        EXPECT_FALSE(DoMonthlySqlBackup(missing, m_backups, false, lastDate, 1, today, &error));
        EXPECT_TRUE(error.contains(U("pg_dump"))) << error.toStdString();
        // The last date must not move on a failure, or the day would count as backed up.
        EXPECT_EQ(lastDate, 0);
    }
    QDir(m_backups + U("temp")).removeRecursively();
    EXPECT_EQ(FilesIn(m_backups), before);
}

TEST_P(BackupDbTest, ABackupTakenWhileSessionsWriteIsConsistent)
{
    startWriting();
    // At least 30 pairs are committed before the backup begins, which gives the lower bound
    // checked on the copy.
    waitForRows(30);
    const QDate today = QDate::currentDate();
    const QString archive = BackupArchiveName(m_backups, name(), today);
    if (GetParam() == DbEngine::Sqlite) {
        ASSERT_EQ(BackupJetDatabase(ParamsOf(m_settings), 5, m_backups, today).kind, TBackupOutcome::Made);
    } else {
        QString error;
        ASSERT_TRUE(BackupSqlDatabase(ParamsOf(m_settings), archive, &error)) << error.toStdString();
    }
    // Lets the writer commit 30 more pairs after the backup has returned. The final count is then
    // above what the copy can hold, and it shows that the writer was still able to work.
    waitForRows(m_written + 30);
    stopWriting();
    const int written = m_written;

    if (GetParam() == DbEngine::Sqlite) {
        // The archived file opens and holds the database as it was at one moment.
        QTemporaryDir copyFolder;
        ExtractOnly(archive, copyFolder.filePath(name() + U(".db")));
        // The copy keeps the database name and changes only the folder, so the file extracted
        // above must be named after the database for this connection to open it.
        TDbParams copy = ParamsOf(m_settings);
        copy.dataPath = copyFolder.path() + U("/");
        TDbConnection db(copy);
        EXPECT_EQ(db.scalar(U("PRAGMA integrity_check")).toString(), U("ok"));
        const int rows = ConsistentRows(db);
        EXPECT_GE(rows, 30);
        // Fewer rows than were finally written proves that this is the archived state and not the
        // live file.
        EXPECT_LT(rows, written);
        return;
    }
    // Restored through the restore screen's path: the month's sets, then the chosen one.
    const QList<TBackupSet> sets = MonthBackupSets(m_backups, name(), today.year(), today.month());
    ASSERT_EQ(sets.size(), 1);
    QString error;
    // This restores over the live database, so the writer has to be stopped by now. The row count
    // below the final one then shows that the content came from the dump.
    ASSERT_TRUE(RestoreSqlDatabase(m_settings, sets.first().fileName, &error)) << error.toStdString();
    const std::unique_ptr<TDbConnection> db = connect();
    const int rows = ConsistentRows(*db);
    EXPECT_GE(rows, 30);
    EXPECT_LT(rows, written);
    EXPECT_EQ(db->scalar(U("SELECT COUNT(*) FROM secUsers")).toInt(), 2);
    // The restored database has the views DeleteRecord deletes master rows through as this
    // version makes them, whatever the dump held.
    QStringList views;
    for (const TClientDeleteView &view : MasterDeleteViews())
        views.append(view.view);
    views.sort();
    EXPECT_EQ(vhtest::QueryRows(*db,
                                U("SELECT viewname FROM pg_views WHERE schemaname = current_schema() "
                                  "ORDER BY viewname")),
              views);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupDbTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

// ---------------------------------------------------------------------------------------------
// The server engine's day backups and restore
// ---------------------------------------------------------------------------------------------

class ServerBackupTest : public BackupDbTest
{};

// Each case starts from the folder holding an archive dated after today (a clock moved back
// later) and one of last month.
TEST_P(ServerBackupTest, DayBackupByLastDate)
{
    // A fixed day is passed to the backup, so the cases do not depend on the clock.
    const QDate today(2022, 3, 15);
    const int todayInt = 20220315;
    struct Case
    {
        const char *name;
        int lastDate;
        bool todayExists;
        bool interactive;
        // What the confirm hook returns. The case that is not interactive sets it to true and
        // still expects no backup, so a question asked there by mistake would show.
        bool answer;
        bool result;
        // Whether a real archive was written today, told by size: the prepared file has 7 bytes, a
        // real one more than 100, and a missing file counts as 0.
        bool made;
        // The archive of 20 March goes only when the user answers Yes to the clock having moved
        // back; only then does the last date also go back, from 20220320 to 20220315.
        bool futureKept;
        int lastDateAfter;
    };
    const Case cases[] = {
        {"no backup yet", 0, false, true, false, true, true, true, todayInt},
        {"last backup earlier", 20220301, false, false, false, true, true, true, todayInt},
        {"today's archive exists", todayInt, true, true, false, true, false, true, todayInt},
        {"clock moved back, not interactive", 20220320, false, false, true, true, false, true, 20220320},
        {"clock moved back, answered No", 20220320, false, true, false, false, false, true, 20220320},
        {"clock moved back, answered Yes", 20220320, false, true, true, true, true, false, todayInt},
    };
    const QString todayArchive = BackupArchiveName(m_backups, name(), today);
    const QString future = BackupArchiveName(m_backups, name(), QDate(2022, 3, 20));
    const QString lastMonth = BackupArchiveName(m_backups, name(), QDate(2022, 2, 10));
    for (const Case &c : cases) {
        // The folder is rebuilt for each case, so archives made or removed by one do not affect
        // the next.
        QDir(m_backups).removeRecursively();
        QDir().mkpath(m_backups);
        Touch(future);
        Touch(lastMonth);
        if (c.todayExists)
            Touch(todayArchive, "earlier");
        QStringList asked;
        SetConfirmHook([&](const QString &question) {
            asked << question;
            return c.answer;
        });
        int lastDate = c.lastDate;
        // The keep count of 10 is above the three archives there can be at most, so a file that
        // disappears was not removed for exceeding the count. lastDate is passed by reference and
        // checked afterwards.
        EXPECT_EQ(DoMonthlySqlBackup(ParamsOf(m_settings), m_backups, c.interactive, lastDate, 10, today), c.result)
            << c.name;
        EXPECT_EQ(lastDate, c.lastDateAfter) << c.name;
        EXPECT_EQ(QFileInfo(todayArchive).size() > 100, c.made) << c.name;
        EXPECT_EQ(QFileInfo::exists(future), c.futureKept) << c.name;
        EXPECT_TRUE(QFileInfo::exists(lastMonth)) << c.name;
        // One question is expected only if the last date lies after today and the run is
        // interactive. A last date equal to today asks nothing.
        EXPECT_EQ(asked.size(), c.lastDate > todayInt && c.interactive ? 1 : 0) << c.name;
    }
}

TEST_P(ServerBackupTest, ARestoreFromADamagedArchiveLeavesTheLiveDatabase)
{
    {
        const std::unique_ptr<TDbConnection> db = connect();
        db->exec(U("INSERT INTO BackupLeft (Row_ID, Note) VALUES (1, 'live')"));
    }
    const QString good = BackupArchiveName(m_backups, name(), QDate(2022, 3, 1));
    ASSERT_TRUE(BackupSqlDatabase(ParamsOf(m_settings), good));
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    struct Case
    {
        const char *name;
        QByteArray archive;
    };
    QByteArray flipped = bytes;
    // XOR with a value other than zero always changes the byte, so this copy surely differs from
    // the good archive while keeping its length.
    flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x5a);
    QTemporaryDir scratch;
    Touch(scratch.filePath(U("list.txt")), "not a dump");
    // A well-formed zip whose entry has the name of a dump but holds plain text, so the refusal
    // has to come from the content.
    ArchiveBackupFile(scratch.filePath(U("list.txt")), name() + U(".dump"), scratch.filePath(U("text.zip")));
    QFile text(scratch.filePath(U("text.zip")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const Case cases[] = {
        {"cut short", bytes.left(bytes.size() / 2)},
        {"a byte changed", flipped},
        {"not a zip file", "plain text"},
        {"a zip holding no dump", text.readAll()},
    };
    for (const Case &c : cases) {
        const QString archive = m_backups + U("damaged.zip");
        QFile::remove(archive);
        Touch(archive, c.archive);
        QString error;
        EXPECT_FALSE(RestoreSqlDatabase(m_settings, archive, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        const std::unique_ptr<TDbConnection> db = connect();
        EXPECT_EQ(db->scalar(U("SELECT Note FROM BackupLeft WHERE Row_ID = 1")).toString(), U("live")) << c.name;
        TDbParams admin = ParamsOf(m_settings);
        // The list of databases is read over a separate connection to the maintenance database.
        admin.databaseName = admin.maintenanceDatabase;
        TDbConnection server(admin);
        // Looks for databases left behind under this database's name plus an underscore and a
        // suffix. The backslash makes the underscore literal, since in LIKE it otherwise stands
        // for any one character: abc\_% finds abc_x but not abcdx.
        EXPECT_EQ(server
                      .scalar(U("SELECT COUNT(*) FROM pg_database WHERE datname LIKE ?"),
                              {QVariant(name().toLower().left(40) + U("\\_%"))})
                      .toInt(),
                  0)
            << c.name;
    }
}

// The derived suite needs its own instantiation and does not run the tests of BackupDbTest again.
// It runs on PostgreSQL alone because its cases call the server engine's backup and restore
// functions.
INSTANTIATE_TEST_SUITE_P(Engines, ServerBackupTest, ::testing::Values(DbEngine::Postgres), EngineName);

} // namespace
