/*
 * Makes a day's zip archive of a database and thins out the older ones. BackupDatabaseNow drives a
 * run: it settles the folder, sets an existing archive of the day aside when asked to replace it,
 * hands over to BackupJetDatabase or ServerBackup by engine type, then restores or drops the
 * archive set aside and reports the outcome. For a database file, the rows are copied into a work
 * folder between two runs of the files step, zipped under a temporary name, renamed, and then
 * retention is applied. The files step is process-wide state behind a mutex. Failures travel as
 * exceptions up to the function that turns them into a TBackupOutcome.
 */
#include "server/storage/Form_Backup.h"

#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqliteDialect.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/storage/BackUp_RestoreSQLServer.h"
#include "server/storage/DBConnectionModule.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <mutex>

namespace {

const QString kArchiveSuffix = QStringLiteral(".zip");

// A function-local static is constructed on first use, so the step can be set during start-up
// whatever order the sources' globals are initialised in.
std::mutex &FilesStepMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared step, so a caller must hold FilesStepMutex for as long as it
// uses the reference.
TBackupFilesStep &FilesStep()
{
    static TBackupFilesStep step;
    return step;
}

// Gives a null date when no reading is valid, which BackupArchiveDate then treats as "not an
// archive".
QDate LaterValidDate(const QList<QDate> &readings)
{
    QDate best;
    for (const QDate &date : readings) {
        if (date.isValid() && (!best.isValid() || date > best))
            best = date;
    }
    return best;
}

// The date of the digits after "<database>_": eight zero-padded digits, or the older unpadded
// year, month and day (six or seven digits).
QDate DateOfDigits(const QString &digits)
{
    const auto number = [&digits](int from, int length) { return digits.mid(from, length).toInt(); };
    const int year = number(0, 4);
    // With seven digits either the month or the day has one digit, so both readings are tried:
    // 2023125 is 25 January or 5 December and gives 5 December, while 2023131 can only be 31
    // January because there is no month 13. Six digits leave one each: 202234 is 4 March 2022.
    switch (digits.size()) {
    case 8:
        return QDate(year, number(4, 2), number(6, 2));
    case 7:
        return LaterValidDate({QDate(year, number(4, 1), number(5, 2)), QDate(year, number(4, 2), number(6, 1))});
    case 6:
        return QDate(year, number(4, 1), number(5, 1));
    default:
        return QDate();
    }
}

// Logs a failed removal instead of throwing, so it can be called while an exception is being
// handled and inside the retention loop.
void RemoveQuietly(const QString &file)
{
    if (QFileInfo::exists(file) && !QFile::remove(file))
        WriteLogLine(QStringLiteral("Backup: could not remove ") + file);
}

// Streams one file into the open zip. Any read or write failure throws, which makes
// ArchiveBackupFile discard the whole unfinished archive.
void WriteEntry(QuaZip &zip, const QString &file, const QString &entryName)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(source.errorString() + QStringLiteral(": ") + file);
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName, file)))
        throw ELocalError(QStringLiteral("zip error %1").arg(entry.getZipError()));
    while (!source.atEnd()) {
        // Blocks of 1 << 20 bytes (1 MiB) keep memory use level however large the database is.
        const QByteArray block = source.read(1 << 20);
        // An empty block alone does not tell a failed read from the end of the file, so the file's
        // error state decides.
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            throw Exception(source.errorString() + QStringLiteral(": ") + file);
        if (entry.write(block) != block.size())
            throw ELocalError(QStringLiteral("zip error %1").arg(entry.getZipError()));
    }
    entry.close();
    // Closing finishes the entry's compressed data and can itself fail, so the error is read after
    // close and not before it.
    if (entry.getZipError() != 0)
        throw ELocalError(QStringLiteral("zip error %1").arg(entry.getZipError()));
}

QString NoBackupText(const QString &reason)
{
    return SvrText(TSvrText::NoBackupWasMade, reason);
}

// A consistent copy of the database file into the (new) file: the engine writes it from one read
// transaction, so rows other sessions commit meanwhile are either all in it or not at all.
void CopyDatabaseFile(const TDbParams &database, const QString &copy)
{
    // SQLite refuses VACUUM inside an open transaction, so it runs on a connection opened just for
    // it. The path goes in as a bound value, so quotes in a folder name need no escaping. The
    // target must not already hold data, or the statement fails.
    TDbConnection connection(database);
    connection.exec(QStringLiteral("VACUUM INTO ?"), {copy});
}

void ReportOutcome(const QString &databaseName, const TBackupOutcome &outcome)
{
    switch (outcome.kind) {
    case TBackupOutcome::Made:
        WriteLogLine(QStringLiteral("Backup of ") + databaseName + QStringLiteral(": ") + outcome.archive
                     + (outcome.message.isEmpty() ? QString() : QStringLiteral(" (") + outcome.message + u')'));
        break;
    case TBackupOutcome::AlreadyMade:
    case TBackupOutcome::Skipped:
        WriteLogLine(QStringLiteral("Backup of ") + databaseName + QStringLiteral(": ") + outcome.message);
        break;
    case TBackupOutcome::Failed:
        WriteLogLine(QStringLiteral("Backup of ") + databaseName + QStringLiteral(" failed: ") + outcome.message);
        ShowErrorText(NoBackupText(outcome.message));
        break;
    }
}

// What a made archive holds besides the rows.
QString FilesNote()
{
    return BackupFilesStep() ? QStringLiteral("rows and stored files") : QStringLiteral("rows only");
}

// Runs the server engine's backup and works out what happened from the archive's presence before
// and after. lastDate is passed on by reference; the caller compares it with the setup's value and
// stores it when it changed.
TBackupOutcome ServerBackup(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings, const QString &folder,
                            int &lastDate)
{
    const TDbParams database = DbParamsFromSettings(settings);
    // The day comes from the database server's clock, not this machine's. The connection lives
    // only inside the lambda, so it is gone before the backup starts.
    const QDate today = [&database] {
        Tx11AdoConnection connection(database);
        connection.OpenConnection();
        return GetServerDate(connection);
    }();
    TBackupOutcome outcome;
    outcome.archive = BackupArchiveName(folder, database.databaseName, today);
    // Must be read before the backup runs: afterwards an existing file no longer tells whether
    // this run made it.
    const bool existed = QFileInfo::exists(outcome.archive);
    QString error;
    if (!DoMonthlySqlBackup(database, folder, settings.IsStandalone, lastDate, setup.BackupCount, today, &error)) {
        outcome.kind = TBackupOutcome::Failed;
        // A false result without an error text is taken as the user having answered no to the
        // question.
        outcome.message = error.isEmpty() ? SvrText(TSvrText::TheUserDeclined) : error;
        return outcome;
    }
    outcome.kind = existed ? TBackupOutcome::AlreadyMade : TBackupOutcome::Made;
    outcome.message = existed ? QStringLiteral("the day's archive exists, ") + outcome.archive : FilesNote();
    // Checked last because it overrides the two lines above: a run that reported success but left
    // no archive counts as skipped, not made.
    if (!QFileInfo::exists(outcome.archive)) {
        outcome.kind = TBackupOutcome::Skipped;
        outcome.message = QStringLiteral("the clock is earlier than the last backup (Settings row 6)");
    }
    return outcome;
}

void StoreLastDate(const TMMConnectionSettings &settings, int lastDate)
{
    Tx11AdoConnection connection(DbParamsFromSettings(settings));
    connection.OpenConnection();
    WriteSettingValue(connection, SettingId::BackupLastDate, QStringLiteral("BackupLastDate"), lastDate);
}

} // namespace

QString BackupArchiveName(const QString &backupFolder, const QString &databaseName, const QDate &date)
{
    // The folder is joined as it stands, so it must end with a separator, as BackupFolderOf
    // ensures: "/srv/BackUp/", "Shop" and 5 January 2024 give "/srv/BackUp/Shop_20240105.zip".
    return backupFolder + databaseName + QLatin1Char('_') + date.toString(QStringLiteral("yyyyMMdd")) + kArchiveSuffix;
}

std::optional<QDate> BackupArchiveDate(const QString &fileName, const QString &databaseName)
{
    // Anchored at both ends, so what follows the database name must be the digits and suffix
    // alone. For the database "Shop", "Shop_Old_20240105.zip" leaves "_Old_20240105.zip" and is
    // refused, which keeps retention away from another database's archives. Names ending in ".tmp"
    // or ".earlier" are refused too.
    static const QRegularExpression digitsAndSuffix(QStringLiteral("^_(\\d{6,8})\\.zip$"),
                                                    QRegularExpression::CaseInsensitiveOption);
    if (databaseName.isEmpty() || !fileName.startsWith(databaseName, Qt::CaseInsensitive))
        return std::nullopt;
    const QRegularExpressionMatch match = digitsAndSuffix.match(fileName.mid(databaseName.size()));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date = DateOfDigits(match.captured(1));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QStringList DatabaseArchives(const QStringList &fileNames, const QString &databaseName)
{
    QList<std::pair<QDate, QString>> dated;
    for (const QString &name : fileNames) {
        if (const std::optional<QDate> date = BackupArchiveDate(name, databaseName))
            dated.append({*date, name});
    }
    // Pairs compare by date first and by name second, so two archives of the same date still get a
    // fixed order.
    std::sort(dated.begin(), dated.end());
    QStringList names;
    for (const auto &entry : dated)
        names.append(entry.second);
    return names;
}

QStringList ArchivesToRemove(const QStringList &fileNames, const QString &databaseName, int keep)
{
    const QStringList archives = DatabaseArchives(fileNames, databaseName);
    if (keep < 1 || archives.size() <= keep)
        return {};
    // The list is oldest first, so the front is what goes: ten archives with a keep of 7 give the
    // first three.
    return archives.mid(0, archives.size() - keep);
}

void PruneBackupArchives(const QString &backupFolder, const QString &databaseName, int keep)
{
    const QStringList files = QDir(backupFolder).entryList(QDir::Files);
    for (const QString &name : ArchivesToRemove(files, databaseName, keep))
        RemoveQuietly(backupFolder + name);
}

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be local to this source. The closing slash makes it a folder entry in the zip
// and also lets it serve as the prefix of the stored files' names.
const QString kBackupFilesEntry = QStringLiteral("Files/");

void SetBackupFilesStep(TBackupFilesStep step)
{
    const std::lock_guard lock(FilesStepMutex());
    FilesStep() = std::move(step);
}

// Returns a copy, so the lock is held only while copying and a long-running step does not block
// SetBackupFilesStep.
TBackupFilesStep BackupFilesStep()
{
    const std::lock_guard lock(FilesStepMutex());
    return FilesStep();
}

QString TakeRowsAndFiles(const TDbParams &database, const QString &work, const std::function<void()> &copyRows)
{
    // Fetched once, so both runs use the same step even if another one is set while the rows are
    // being copied.
    const TBackupFilesStep step = BackupFilesStep();
    if (!step) {
        copyRows();
        return QString();
    }
    const QString files = work + QStringLiteral("/Files");
    if (!QDir().mkpath(files))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, files));
    // The order matters: files, rows, files again, into the same folder. An exception from any of
    // the three goes straight to the caller, and no folder is returned.
    step(database, files);
    copyRows();
    step(database, files);
    return files;
}

void ArchiveBackupFile(const QString &file, const QString &entryName, const QString &archive,
                       const QString &filesFolder)
{
    if (QFileInfo::exists(archive))
        throw Exception(SvrText(TSvrText::TheFileExists, archive));
    const QString unfinished = archive + QStringLiteral(".tmp");
    RemoveQuietly(unfinished);
    try {
        {
            // The archive is the server account's alone from its first byte.
            QFile created(unfinished);
            // NewOnly makes the open fail when the name still exists, so a leftover that could not
            // be removed is never written into with its old permissions. The block closes the file
            // before QuaZip opens it again by name, which truncates it but keeps its mode.
            if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                || !created.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw Exception(created.errorString() + QStringLiteral(": ") + unfinished);
        }
        QuaZip zip(unfinished);
        // Has entry names stored as UTF-8, so database and file names outside ASCII survive.
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            throw ELocalError(QStringLiteral("zip error %1: ").arg(zip.getZipError()) + unfinished);
        WriteEntry(zip, file, entryName);
        if (!filesFolder.isEmpty()) {
            // The folder's own entry says that the archive holds the database's stored files,
            // however few (a restore then makes the folder from them alone).
            QuaZipFile marker(&zip);
            if (!marker.open(QIODevice::WriteOnly, QuaZipNewInfo(kBackupFilesEntry)))
                throw ELocalError(QStringLiteral("zip error %1").arg(marker.getZipError()));
            // A zip being written has one open entry at a time, so the marker must be closed
            // before WriteEntry opens the next.
            marker.close();
            // Hidden and System are asked for because the iterator would otherwise pass over such
            // files and the archive would lack them without an error.
            QDirIterator walk(filesFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            QStringList stored;
            while (walk.hasNext())
                stored.append(walk.next());
            // A folder walk has no set order; sorting makes the entry order depend on the paths
            // alone.
            stored.sort();
            for (const QString &path : std::as_const(stored))
                WriteEntry(zip, path, kBackupFilesEntry + QDir(filesFolder).relativeFilePath(path));
        }
        zip.close();
        // Closing writes the zip's central directory, without which the archive cannot be read, so
        // its error is checked before the file gets its final name.
        if (zip.getZipError() != 0)
            throw ELocalError(QStringLiteral("zip error %1: ").arg(zip.getZipError()) + unfinished);
        // QFile::rename does not overwrite, so an archive that appeared under this name since the
        // check at the top is left alone and this run fails instead.
        if (!QFile::rename(unfinished, archive))
            throw ELocalError(QStringLiteral("rename: ") + archive);
    } catch (...) {
        RemoveQuietly(unfinished);
        throw;
    }
}

// Exceptions from copying and archiving become a Failed outcome. Retention comes after the try
// block, so neither a failed run nor one that finds the day's archive removes anything.
TBackupOutcome BackupJetDatabase(const TDbParams &database, int keep, const QString &backupFolder, const QDate &today)
{
    TBackupOutcome outcome;
    outcome.archive = BackupArchiveName(backupFolder, database.databaseName, today);
    if (QFileInfo::exists(outcome.archive)) {
        outcome.kind = TBackupOutcome::AlreadyMade;
        outcome.message = QStringLiteral("the day's archive exists");
        return outcome;
    }
    try {
        // A fresh folder for each run, so no copy of an earlier run can be archived as today's.
        QDir().mkpath(backupFolder + QStringLiteral("temp"));
        // The work folder and the copies in it are deleted when this object goes out of scope,
        // also when an exception is thrown. Being new, it also meets the need of VACUUM INTO for
        // an unused target.
        QTemporaryDir work(backupFolder + QStringLiteral("temp/XXXXXX"));
        if (!work.isValid())
            throw Exception(work.errorString());
        const QString entryName = database.databaseName + QStringLiteral(".db");
        const QString copy = work.filePath(entryName);
        const QString files = TakeRowsAndFiles(database, work.path(), [&] { CopyDatabaseFile(database, copy); });
        ArchiveBackupFile(copy, entryName, outcome.archive, files);
    } catch (const std::exception &failure) {
        outcome.kind = TBackupOutcome::Failed;
        outcome.message = ErrorText(failure);
        return outcome;
    }
    outcome.kind = TBackupOutcome::Made;
    outcome.message = FilesNote();
    PruneBackupArchives(backupFolder, database.databaseName, keep);
    return outcome;
}

QString BackupFolderOf(const TAppSetupDataRec &setup)
{
    QString folder = setup.BackupPath.trimmed();
    if (folder.isEmpty())
        folder = SettingRowDefault(*FindSettingRowDef(SettingId::BackupPath)).toString();
    folder = ProgramFolderPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void RunAutomaticBackup(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                        Tx11AdoConnection &connection)
{
    // The outcome can be dropped here because BackupDatabaseNow has already reported it.
    BackupDatabaseNow(setup, settings, &connection);
}

TBackupOutcome BackupDatabaseNow(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                                 Tx11AdoConnection *connection, bool replaceToday)
{
    const QString folder = BackupFolderOf(setup);
    TBackupOutcome outcome;
    // The day's archive a backup made now replaces, kept aside until the new one is complete.
    const QString today = BackupArchiveName(folder, settings.DatabaseNAme, QDate::currentDate());
    QString earlier;
    try {
        if (!QDir().mkpath(folder))
            throw ELocalError(QStringLiteral("the backup folder cannot be made: ") + folder);
        // The archive is moved away because both engines' paths treat an existing archive of the
        // day as already made. An older ".earlier" file goes first, since the rename would fail on
        // it.
        if (replaceToday && QFileInfo::exists(today)) {
            earlier = today + QStringLiteral(".earlier");
            RemoveQuietly(earlier);
            if (!QFile::rename(today, earlier))
                throw Exception(SvrText(TSvrText::UnableToWriteTo, today));
        }
        if (settings.EngineType == etAccess) {
            // Closing is repeated until the connection reports itself closed. Only this branch
            // touches the caller's connection; with the server engine it stays as it is.
            while (connection && connection->Connected())
                connection->Close();
            outcome = BackupJetDatabase(DbParamsFromSettings(settings), setup.BackupCount, folder,
                                        QDate::currentDate());
        } else if (settings.EngineType == etSQLServer) {
            // The server engine's backup is made whatever its ConnectionType (1 as the settings
            // are written, 2 as the connection wizard writes them).
            int lastDate = setup.BackupLastDate;
            outcome = ServerBackup(setup, settings, folder, lastDate);
            if (lastDate != setup.BackupLastDate)
                StoreLastDate(settings, lastDate);
        } else {
            outcome.kind = TBackupOutcome::Skipped;
            outcome.message = QStringLiteral("the settings name no database engine ([Port] Engine)");
        }
    } catch (const std::exception &failure) {
        outcome = {TBackupOutcome::Failed, QString(), ErrorText(failure)};
    }
    // After a successful run the old archive is dropped. Otherwise it gets its name back, provided
    // that name is free, so a failed "backup now" still leaves the day with its earlier archive.
    if (!earlier.isEmpty()) {
        if (outcome.kind == TBackupOutcome::Made)
            RemoveQuietly(earlier);
        else if (!QFileInfo::exists(today))
            QFile::rename(earlier, today);
    }
    ReportOutcome(settings.DatabaseNAme, outcome);
    return outcome;
}
