/*
 * Collects a database's stored files for a backup by linking them into the backup's work folder,
 * and rebuilds a database with its files folder from a backup archive. RestoreDatabase checks the
 * name and the archive first, then restores the rows (a database file through RestoreJetRows, a
 * server database through RestoreSqlDatabase), and only then the files, because the restored rows
 * decide which archived files still count. The database file and the files folder are built under
 * a temporary name and renamed into place, with one time stamp shared by the names made in a run.
 * The restoring steps throw on failure; RestoreDatabase turns that into a log line, an error text
 * and false.
 */
#include "server/files/Database_Backup.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqliteDialect.h"
#include "server/base/Database_Identity.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"
#include "server/files/Stored_Names.h"
#include "server/storage/BackUp_RestoreSQLServer.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/Form_Backup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kReleaseTimeoutMs = ServerLimitDefaultMs(TServerLimit::ReleaseTimeout);
// Without Hidden, QDir would leave out names that start with a dot, and without System special
// files and broken links. The "." and ".." entries must stay out, or LinkTree would walk into the
// same folder again and into its parent.
const QDir::Filters kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Local time with a resolution of one second: a run at 14:30:05 gets a stamp ending in 143005. Two
// runs within that second would share their names, and the mkdir of the second building folder
// then fails instead of mixing the two.
QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

void LogRestore(const QString &databaseName, const QString &text)
{
    WriteLogLine(QStringLiteral("Restore of ") + databaseName + QStringLiteral(": ") + text);
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The entries of the folder into the target, which exists: folders made and walked, files linked
// (copied across file systems); links and names the target has are passed over.
void LinkTree(const QString &from, const QString &to)
{
    // The listing is complete before the first entry is handled, so entries that come or go
    // meanwhile do not upset the loop; they show up as a failing link, handled below.
    for (const QFileInfo &entry : QDir(from).entryInfoList(kAllEntries, QDir::Name)) {
        const QString target = to + u'/' + entry.fileName();
        // Has to come before isDir, which follows links: a link to a folder would otherwise be
        // walked as if it were a folder of the store.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            // A second pass over the same target finds the folders of the first. They are entered
            // and not made again, since mkdir reports failure for a folder that exists.
            if (!QFileInfo(target).isDir() && !QDir(to).mkdir(entry.fileName()))
                throw Exception(SvrText(TSvrText::UnableToWriteTo, target));
            LinkTree(entry.filePath(), target);
            continue;
        }
        if (QFileInfo::exists(target))
            continue;
        // A hard link copies no bytes and keeps the content reachable even if the store later
        // removes its own name for the file. Where linking is refused, as across file systems, the
        // code goes on to the copy below.
        if (::link(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(target).constData()) == 0)
            continue;
        // A file of the folder may go between the listing and its link: it is then named by no row
        // of the copy (or was taken by the first pass).
        if (errno == ENOENT)
            continue;
        // A failed copy counts only while the source still exists; a source removed during the
        // copy is the same case as the vanished file above.
        if (!QFile::copy(entry.filePath(), target) && QFileInfo::exists(entry.filePath()))
            throw Exception(SvrText(TSvrText::UnableToWriteToBecause, target, ErrnoText()));
    }
}

// A relative path of plain names (no "..", nothing absolute, no empty part).
bool IsPlainRelativePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Qt's split keeps empty parts: "a//b" gives "a", "" and "b", and "/a" gives "" and "a". So
    // the empty parts, too, are put to IsPlainFolderName.
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (!IsPlainFolderName(part))
            return false;
    }
    return true;
}

// The archive's database entry (its first), or empty when the archive is not a whole zip file or
// names a stored file by anything but a path of plain names inside its folder.
QString FirstEntryName(const QString &archive)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile())
        return QString();
    // Read while the zip stands on its first entry, so that the answer does not depend on where
    // the listing of the names leaves it.
    const QString first = zip.getCurrentFileName();
    // All file names are checked here, before a restore changes anything: the same check in
    // RestoreStoredFiles comes when the rows have already been replaced. The bare prefix is
    // allowed, being the entry that shows that the archive holds stored files.
    for (const QString &name : zip.getFileNameList()) {
        if (name.startsWith(kBackupFilesEntry) && name != kBackupFilesEntry
            && !IsPlainRelativePath(name.mid(kBackupFilesEntry.size())))
            return QString();
    }
    return first;
}

// Writes the entry the zip stands on into the file (made new, the server account's only).
void ExtractCurrent(QuaZip &zip, const QString &archive, const QString &target)
{
    QuaZipFile entry(&zip);
    QFile out(target);
    if (!entry.open(QIODevice::ReadOnly))
        throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
    // NewOnly makes a second entry with the same path fail instead of overwriting the first. The
    // permissions are narrowed before the first byte is written, so the content is at no time open
    // to other accounts.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, target));
    // Blocks of 1,048,576 bytes keep the memory needed independent of the file's size. An empty
    // block before the end means that reading failed; without that test the loop would not end.
    while (!entry.atEnd()) {
        const QByteArray block = entry.read(1 << 20);
        if (block.isEmpty() || out.write(block) != block.size())
            throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
    }
    entry.close();
    // The zip library compares the entry's checksum when a fully read entry is closed, so the
    // error is asked for only after close. The fsync puts the bytes on the disk before a caller
    // renames the file or its folder into place.
    if (entry.getZipError() != 0 || !out.flush() || ::fsync(out.handle()) != 0)
        throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
}

// Puts the archive's first entry in place of the live database file. The order matters: the new
// file is extracted and checked under its own name first, so that a damaged archive fails while
// the live file is still untouched; only then are the connections released and the two files
// swapped by renames.
void RestoreJetRows(const TMMConnectionSettings &settings, const QString &archive, const QString &stamp)
{
    const TDbParams live = DbParamsFromSettings(settings);
    const QString liveFile = TSqliteDialect::databaseFile(live);
    TDbParams restored = live;
    // The path of the new file comes from a changed database name, "sales" becoming
    // "sales_restoring" and the stamp, so an ordinary TDbConnection can open it for the check.
    restored.databaseName = live.databaseName + QStringLiteral("_restoring") + stamp;
    const QString restoredFile = TSqliteDialect::databaseFile(restored);
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile())
        throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
    try {
        ExtractCurrent(zip, archive, restoredFile);
        {
            // The inner block closes this connection before the side files are removed and the
            // file is renamed.
            TDbConnection check(restored);
            // SQLite answers "ok" for a sound file and describes the damage otherwise; that
            // description becomes part of the failure's text.
            const QString verdict = check.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (verdict != QStringLiteral("ok"))
                throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive + QStringLiteral(": ") + verdict));
        }
        // Opening the file for the check may have made these two. Once the file is renamed they
        // would stay behind under a name that nothing uses.
        QFile::remove(restoredFile + QStringLiteral("-wal"));
        QFile::remove(restoredFile + QStringLiteral("-shm"));
        // Stays in scope to the end of the try block, and so spans the whole swap of the files.
        TDatabaseMaintenance maintenance(live);
        QString reason;
        if (!maintenance.isHeld(&reason) || !maintenance.releaseConnections(kReleaseTimeoutMs, &reason))
            throw Exception(reason);
        // Needed before the rename: a "-wal" file left under the live name would then lie beside
        // the restored file, and SQLite would take it for that file's own.
        if (!WriteDatabaseFileWhole(live))
            throw Exception(SvrText(TSvrText::TheDatabaseIsInUseStop, live.databaseName));
        // A missing live file is no error. There is nothing to set aside, and the restored file
        // simply takes the name.
        if (QFileInfo::exists(liveFile)) {
            const QString aside = liveFile + QStringLiteral(".before-restore-") + stamp;
            if (!QFile::rename(liveFile, aside))
                throw Exception(SvrText(TSvrText::UnableToWriteTo, aside));
            QFile::remove(liveFile + QStringLiteral("-shm"));
            LogRestore(settings.DatabaseNAme, QStringLiteral("the database file it replaces is kept as ") + aside);
        }
        if (!QFile::rename(restoredFile, liveFile))
            throw Exception(SvrText(TSvrText::UnableToWriteTo, liveFile));
        // Only logged, because the swap has been made by now; throwing would report a failure for
        // a database that is already replaced.
        if (const QString failure = SyncDirectory(QFileInfo(liveFile).absolutePath()); !failure.isEmpty())
            LogRestore(settings.DatabaseNAme, failure);
    } catch (...) {
        // Once the file has been renamed into place nothing has this name any more, so this
        // removes only a file that did not get there.
        QFile::remove(restoredFile);
        throw;
    }
}

// The archive's stored files that a row of the restored database names, as the database's new
// folder (see the header).
void RestoreStoredFiles(const TMMConnectionSettings &settings, const QString &archive, const QString &stamp)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
    QStringList entries = zip.getFileNameList();
    // The entry with the bare prefix tells an archive without any stored files from one whose
    // files folder was empty; the second still replaces the folder.
    if (!entries.contains(kBackupFilesEntry)) {
        LogRestore(settings.DatabaseNAme,
                   QStringLiteral("the archive holds no stored files; the database's folder "
                                  "stays as it is"));
        return;
    }
    // Opens the database just restored, so both the folder's identity and the names asked for
    // below are those of the backup. This is why the rows have to be in place first.
    Tx11AdoConnection connection(DbParamsFromSettings(settings));
    connection.OpenConnection();
    QString error;
    const QString folder = ConfiguredStorageRoot(connection, &error);
    if (folder.isEmpty())
        throw Exception(error);
    // The top names of the archive's files, and which of them the restored rows name.
    QSet<QString> tops;
    // Rows name only the top part of a path: "docs/a.txt" is asked for as "docs", and
    // "X.ab12cd.vhpart" as "X", the name its row holds.
    for (const QString &name : std::as_const(entries)) {
        if (name.startsWith(kBackupFilesEntry) && name.size() > kBackupFilesEntry.size()) {
            const QString path = name.mid(kBackupFilesEntry.size());
            QString real;
            const QString top = path.section(u'/', 0, 0);
            tops.insert(IsPendingFileName(top, &real) ? real : top);
        }
    }
    const QSet<QString> named = NamesHeldByRows(connection.connection(), tops);
    const QString root = QFileInfo(folder).absolutePath();
    // The building folder has the same parent as the live one, so the swap below needs only
    // renames and the live folder is not seen half filled.
    const QString building = folder + QStringLiteral(".restoring-") + stamp;
    if (!QDir().mkdir(building))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, building));
    int restored = 0;
    int left = 0;
    try {
        // Goes through the entries by position, since ExtractCurrent reads the one the zip stands
        // on.
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            const QString name = zip.getCurrentFileName();
            if (!name.startsWith(kBackupFilesEntry) || name == kBackupFilesEntry)
                continue;
            const QString path = name.mid(kBackupFilesEntry.size());
            // The archive has been opened anew here, so the name is checked again right before it
            // becomes a path on the disk.
            if (!IsPlainRelativePath(path))
                throw Exception(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive + QStringLiteral(": ") + name));
            const QString top = path.section(u'/', 0, 0);
            QString real;
            const bool pending = IsPendingFileName(top, &real);
            // A temporary file of a committed row counts when the archive has no file of its name.
            if (!named.contains(pending ? real : top) || (pending && entries.contains(kBackupFilesEntry + real))) {
                ++left;
                continue;
            }
            // A temporary file keeps its temporary name in the new folder; SettleRootTemporaryFile
            // can give it the real one later, as it does after a crash.
            const QString target = building + u'/' + path;
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                throw Exception(SvrText(TSvrText::UnableToWriteTo, target));
            ExtractCurrent(zip, archive, target);
            ++restored;
        }
        if (const QString failure = SyncDirectory(building); !failure.isEmpty())
            throw Exception(failure);
    } catch (...) {
        QDir(building).removeRecursively();
        throw;
    }
    // From here two renames do the swap. If the first one fails, the live folder is still in its
    // place and only the new one is thrown away.
    const QString aside = folder + QStringLiteral(".before-restore-") + stamp;
    if (QFileInfo::exists(folder) && !QDir().rename(folder, aside)) {
        QDir(building).removeRecursively();
        throw Exception(SvrText(TSvrText::UnableToWriteTo, aside));
    }
    if (!QDir().rename(building, folder))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, folder));
    // Both renames changed entries of this folder, so one sync covers them.
    if (const QString failure = SyncDirectory(root); !failure.isEmpty())
        LogRestore(settings.DatabaseNAme, failure);
    LogRestore(settings.DatabaseNAme,
               QStringLiteral("%1 stored files restored into %2, %3 no row names left out; the "
                              "folder it replaces is kept as %4")
                   .arg(restored)
                   .arg(folder)
                   .arg(left)
                   .arg(aside));
}

} // namespace

void TakeStoredFiles(const TDbParams &database, const QString &folder)
{
    // The default root is made as the file calls make it: a server that has stored no file yet
    // has an empty folder to back up.
    QDir().mkpath(AppPaths().AppPath + QStringLiteral("Files"));
    // The folder's name contains an identity kept in the database, so a connection is needed to
    // find it.
    Tx11AdoConnection connection(database);
    connection.OpenConnection();
    QString error;
    const QString source = ConfiguredStorageRoot(connection, &error);
    if (source.isEmpty())
        throw Exception(error);
    LinkTree(source, folder);
}

void UseStoredFilesInBackups()
{
    SetBackupFilesStep(&TakeStoredFiles);
}

bool RestoreDatabase(const TMMConnectionSettings &settings, const QString &archive, QString *error)
{
    // Always gives false, so an exit can log the reason, hand it on and return in one statement.
    // The caller may pass no error string.
    const auto fail = [&](const QString &reason) {
        LogRestore(settings.DatabaseNAme, QStringLiteral("failed: ") + reason);
        if (error)
            *error = reason;
        return false;
    };
    const QString nameError = PlainDatabaseNameError(settings.DatabaseNAme.trimmed());
    if (!nameError.isEmpty())
        return fail(nameError);
    const QString entry = FirstEntryName(archive);
    const bool file = settings.EngineType == etAccess;
    // With etAccess a first entry "sales.db" is accepted and "sales.dump" refused; for the other
    // engines it is the reverse. The empty name FirstEntryName gives for a bad archive has neither
    // ending and is refused here as well.
    if (!entry.endsWith(file ? QStringLiteral(".db") : QStringLiteral(".dump")))
        return fail(SvrText(TSvrText::TheBackupArchiveIsDamaged, archive));
    // Taken once, so that the database file and the folder set aside by one run carry the same
    // ending and can be matched later.
    const QString stamp = Stamp();
    try {
        if (file) {
            RestoreJetRows(settings, archive, stamp);
        } else {
            QString reason;
            if (!RestoreSqlDatabase(settings, archive, &reason))
                throw Exception(reason);
        }
        LogRestore(settings.DatabaseNAme, QStringLiteral("the rows of ") + archive);
        RestoreStoredFiles(settings, archive, stamp);
    } catch (const std::exception &failure) {
        return fail(ErrorText(failure));
    }
    return true;
}
