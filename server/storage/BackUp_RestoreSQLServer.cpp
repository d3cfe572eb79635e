/*
 * Makes, prunes and restores PostgreSQL backups, turning failures into a logged reason and a false
 * result. A backup runs pg_dump into a temporary folder beside the archive, then packs the dump
 * with the stored files; the daily routine decides whether one is due and removes archives only
 * after a new one is made. A restore unpacks the dump, loads it into a database with a side name
 * and swaps the names at the end. That swap relies on the connection registry: maintenance must be
 * held on both databases and their connections closed before either is renamed.
 */
#include "server/storage/BackUp_RestoreSQLServer.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/PostgresDialect.h"
#include "db/SqlDialect.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Form_Backup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Bounds each of the two waits in SwapIn separately, so a swap can wait up to twice this long.
constexpr int kReleaseTimeoutMs = ServerLimitDefaultMs(TServerLimit::ReleaseTimeout);

// pg_dump -Fc of the database into the file; throws Exception with pg_dump's text.
void DumpDatabase(const TDbParams &params, const QString &file)
{
    // A plain name holds no "=", so pg_dump cannot take it for a connection string.
    RunPostgresTool(QStringLiteral("pg_dump"), {QStringLiteral("-Fc"), QStringLiteral("--no-password")}, params,
                    {QStringLiteral("--file=") + file,
                     QStringLiteral("--dbname=") + TPostgresDialect::serverDatabaseName(params.databaseName)},
                    QStringLiteral("pg_dump: "));
}

QString DamagedText(const QString &archive)
{
    return SvrText(TSvrText::TheBackupArchiveIsDamaged, archive);
}

// Takes the archive's dump entry (its first, beside which only stored files may stand) out into
// the folder; throws Exception when the archive is not a whole zip file with a readable dump.
QString ExtractDump(const QString &archive, const QString &folder)
{
    // Opening the archive also selects its first entry, and that selection is what QuaZipFile
    // reads below; the name must end in ".dump", so an archive that starts with something else is
    // refused before anything is written.
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()
        || !zip.getCurrentFileName().endsWith(QStringLiteral(".dump")))
        throw Exception(DamagedText(archive));
    QuaZipFile entry(&zip);
    QFile dump(folder + QStringLiteral("/restore.dump"));
    if (!entry.open(QIODevice::ReadOnly) || !dump.open(QIODevice::WriteOnly))
        throw Exception(DamagedText(archive));
    // Copies in blocks of 1 MiB (1 << 20 bytes), so a large dump is never held in memory whole. An
    // empty block before the end means a read error; without that test the loop would not finish.
    while (!entry.atEnd()) {
        const QByteArray block = entry.read(1 << 20);
        if (block.isEmpty() || dump.write(block) != block.size())
            throw Exception(DamagedText(archive));
    }
    entry.close();
    // The entry's checksum is checked when it is closed.
    if (entry.getZipError() != 0)
        throw Exception(DamagedText(archive));
    return dump.fileName();
}

// A plain name beside the database's own, at most 63 bytes.
QString SideName(const QString &name, const QString &tag)
{
    // With the tag "restore" the longest result is 40 + 1 + 7 + 13 = 61 characters, the 13 being
    // today's count of milliseconds. The time keeps names from separate runs apart.
    return name.left(40) + QLatin1Char('_') + tag + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// PostgreSQL refuses to rename a database that has sessions or is the one connected to, so the
// caller empties it first and passes a connection to another database.
void RenameDatabase(TDbConnection &server, const TDbParams &from, const TDbParams &to)
{
    const TSqlDialect &dialect = DialectFor(DbEngine::Postgres);
    server.exec(QStringLiteral("ALTER DATABASE ") + dialect.quotedDatabaseName(from) + QStringLiteral(" RENAME TO ")
                + dialect.quotedDatabaseName(to));
}

// The restored database takes the live one's name; the live one is kept under another name until
// the swap is done, and gets its name back when the second rename fails.
void SwapIn(const TDbParams &live, const TDbParams &restored)
{
    // Held until the function returns or throws, so no lease can be attached to the live name
    // while it is missing or changing hands.
    TDatabaseMaintenance maintenance(live);
    QString reason;
    if (!maintenance.isHeld(&reason) || !maintenance.releaseConnections(kReleaseTimeoutMs, &reason))
        throw Exception(reason);
    // The restored copy is renamed too: the connections that checked it must all be gone.
    TDatabaseMaintenance restoredCopy(restored);
    if (!restoredCopy.isHeld(&reason) || !restoredCopy.releaseConnections(kReleaseTimeoutMs, &reason))
        throw Exception(reason);
    TDbParams old = live;
    old.databaseName = SideName(live.databaseName, QStringLiteral("old"));
    // The renames run from the maintenance database, because a session cannot rename the database
    // it is connected to.
    TDbParams admin = live;
    admin.databaseName = live.maintenanceDatabase;
    TDbConnection server(admin);
    // The registry knows only this process's leases. Sessions of other programs on the live
    // database are ended here, since one left open would make the rename fail.
    server.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = ? AND pid <> pg_backend_pid()"),
                {TPostgresDialect::serverDatabaseName(live.databaseName)});
    // From here until the second rename succeeds, no database has the live name. If the first
    // rename fails, nothing has changed yet and the error simply goes to the caller.
    RenameDatabase(server, live, old);
    try {
        RenameDatabase(server, restored, live);
    } catch (...) {
        RenameDatabase(server, old, live);
        throw;
    }
    // The restored data is already live, so a refused drop is logged instead of raised: an error
    // here would make RestoreSqlDatabase report a failed restore.
    try {
        DialectFor(DbEngine::Postgres).dropDatabase(old);
    } catch (const Exception &failure) {
        // The restore is done; the database it replaced is only left behind.
        WriteLogLine(QStringLiteral("Restore: ") + old.databaseName + QStringLiteral(" was not dropped: ")
                     + failure.message());
    }
}

// Takes the settings by value, so the caller's own copy keeps its database name.
TMMConnectionSettings WithName(TMMConnectionSettings settings, const QString &name)
{
    settings.DatabaseNAme = name;
    return settings;
}

// Returns false in every case so that callers can log, fill the optional error and leave in one
// statement.
bool Fail(QString *error, const QString &reason)
{
    WriteLogLine(reason);
    if (error)
        *error = reason;
    return false;
}

QString DateChangedText()
{
    return SvrText(TSvrText::SystemDateHasBeenChangedTo);
}

// Without a confirm hook the answer is No, so an unattended run never goes on to remove archives.
bool ConfirmDateChange()
{
    const auto confirm = DbLifeHooks().confirm;
    if (confirm)
        return confirm(DateChangedText());
    WriteLogLine(DateChangedText() + QStringLiteral(" - no window to ask; the answer is No."));
    return false;
}

// With today at 10 March, archives dated 11 March or later go and the one of 10 March stays. Names
// that give no date for this database are left alone. The folder must end with a separator, as the
// file name is appended directly.
void RemoveArchivesAfter(const QString &backupFolder, const QString &databaseName, const QDate &today)
{
    for (const QString &name : QDir(backupFolder).entryList(QDir::Files)) {
        const std::optional<QDate> date = BackupArchiveDate(name, databaseName);
        if (date && *date > today)
            DeleteBackupFile(backupFolder + name);
    }
}

} // namespace

QDate GetServerDate(Tx11AdoConnection &connection)
{
    return connection.connection().scalar(QStringLiteral("SELECT CURRENT_DATE")).toDate();
}

// The working folder sits beside the archive and is removed with its contents when the function
// leaves, on failure too. The dump is passed as a callback, so TakeRowsAndFiles decides when it
// runs relative to its own work.
bool BackupSqlDatabase(const TDbParams &database, const QString &archive, QString *error)
{
    try {
        QDir().mkpath(QFileInfo(archive).absolutePath() + QStringLiteral("/temp"));
        QTemporaryDir work(QFileInfo(archive).absolutePath() + QStringLiteral("/temp/XXXXXX"));
        if (!work.isValid())
            throw Exception(work.errorString());
        const QString entryName = database.databaseName + QStringLiteral(".dump");
        const QString dump = work.filePath(entryName);
        const QString files = TakeRowsAndFiles(database, work.path(), [&] { DumpDatabase(database, dump); });
        ArchiveBackupFile(dump, entryName, archive, files);
    } catch (const std::exception &failure) {
        return Fail(error, ErrorText(failure));
    }
    return true;
}

bool DoMonthlySqlBackup(const TDbParams &database, const QString &backupFolder, bool interactive, int &lastDate,
                        int keep, const QDate &today, QString *error)
{
    const QString archive = BackupArchiveName(backupFolder, database.databaseName, today);
    // Checked before the dates, so a second call on the same day leaves lastDate as it is, even
    // after the clock was moved back.
    if (QFileInfo::exists(archive))
        return true;
    const int todayInt = DateToDateInt(today.startOfDay());
    // A lastDate of 0 means no backup yet and must not count as a later date.
    const bool clockMovedBack = lastDate != 0 && lastDate > todayInt;
    if (clockMovedBack) {
        if (!interactive)
            return true;
        if (!ConfirmDateChange())
            return false;
    }
    if (!BackupSqlDatabase(database, archive, error))
        return false;
    // Set only after the archive is written, so a failed backup is tried again at the next call.
    // Later-dated archives are removed before pruning, so they do not take up places among those
    // kept.
    lastDate = todayInt;
    if (clockMovedBack)
        RemoveArchivesAfter(backupFolder, database.databaseName, today);
    PruneBackupArchives(backupFolder, database.databaseName, keep);
    return true;
}

// A link is removed itself, not its target. The result tells whether the name is gone: true for a
// file that was never there, false for a folder. The separate link test is needed because exists()
// follows links and reports a broken one as missing.
bool DeleteBackupFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink() || info.isFile())
        QFile::remove(fileName);
    return !QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink();
}

QList<TBackupSet> MonthBackupSets(const QString &backupFolder, const QString &databaseName, int year, int month)
{
    const QDir folder(backupFolder);
    QList<TBackupSet> sets;
    for (const QString &name : DatabaseArchives(folder.entryList(QDir::Files), databaseName)) {
        // The date is taken without a check, so DatabaseArchives must return only names that
        // BackupArchiveDate can read.
        const QDate date = *BackupArchiveDate(name, databaseName);
        if (date.year() != year || date.month() != month)
            continue;
        const QFileInfo info(folder.filePath(name));
        sets.append({info.filePath(), date, info.size(), info.lastModified()});
    }
    return sets;
}

bool RestoreSqlDatabase(const TMMConnectionSettings &settings, const QString &archive, QString *error)
{
    const QString name = settings.DatabaseNAme.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    // The copy gets a side name, so the live database stays in use while the dump is loaded.
    const TMMConnectionSettings restored = WithName(settings, SideName(name, QStringLiteral("restore")));
    try {
        QTemporaryDir work;
        if (!work.isValid())
            throw Exception(work.errorString());
        const QString dump = ExtractDump(archive, work.path());
        QString reason;
        if (!AttachSqlDatabase(restored.DatabaseNAme, dump, settings, &reason))
            throw Exception(reason);
        // When SwapIn throws, its maintenance holds have already ended by the time the handler
        // runs, and the unused copy is dropped before the error goes on to be reported.
        try {
            SwapIn(DbParamsFromSettings(WithName(settings, name)), DbParamsFromSettings(restored));
        } catch (...) {
            DropSqlDatabase(restored.DatabaseNAme, settings);
            throw;
        }
    } catch (const std::exception &failure) {
        return Fail(error, ErrorText(failure));
    }
    return true;
}
