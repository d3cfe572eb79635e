/*
 * Decides where a database's files lie and writes them so that a file gets its real name only once
 * it is written completely. StorageRoot and ConfiguredStorageRoot check the configured root and
 * settle the database's own folder through DatabaseStorageFolder; FileInFolder then joins a name
 * to that folder or refuses it with an empty path. TPendingFile writes under a temporary name and
 * publishes by a rename, and TReplacedFile marks a file that rows are about to stop naming.
 * TSessionFiles ties these to a transaction: write, mark, commit, publish, then remove what no row
 * names. Settled folders and temporary paths in use are remembered for the whole process behind
 * mutexes.
 */
#include "server/files/File_Store.h"

#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcCallback.h"
#include "rpc/RpcSpool.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Database_Identity.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Setup.h"
#include "server/files/Stored_Names.h"
#include "server/security/User_Accounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBlockSize = 16384;
// 256 blocks of 16,384 bytes, that is 4,194,304. It has to stay a multiple of kBlockSize, because
// TPendingFile::write tests its offset for an exact multiple and would otherwise seldom meet one.
constexpr qsizetype kReleaseEvery = 256 * kBlockSize;

// Links are resolved, so the result can be compared as text with other canonical paths. It is
// empty when the folder does not exist.
QString CanonicalProgramFolder()
{
    return QFileInfo(AppPaths().AppPath).canonicalFilePath();
}

// Daily-log lines of the file store may quote SQL, which may hold a password: its values are
// masked.
void LogLine(const QString &text)
{
    WriteLogLine(MaskSqlPasswords(text));
}

} // namespace

// Joins a plain name to an existing folder. An empty result means refused, and callers pass it on
// as such; a path that comes back says nothing about whether the file exists, since new files are
// named here too.
QString FileInFolder(const QString &folder, const QString &name)
{
    if (!IsPlainFolderName(name))
        return QString();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir() || real == CanonicalProgramFolder())
        return QString();
    const QString path = real + u'/' + name;
    const QFileInfo entry(path);
    // exists() follows a link and is false for a broken one, so isSymLink is asked as well. A link
    // is accepted only if it ends at an entry directly in this folder; one pointing to "../x" or
    // to nothing is refused.
    if (entry.isSymLink() || entry.exists()) {
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || QFileInfo(target).absolutePath() != real)
            return QString();
    }
    // Built on the canonical folder, so two calls for the same file give equal strings.
    // copyOutForRow relies on this when it looks a path up in a list.
    return path;
}

namespace {

// The program folder's own folders: the databases, backups, temporary files and reports.
const QStringList &ReservedProgramFolders()
{
    static const QStringList reserved{QStringLiteral("DBs"),  QStringLiteral("ServerDBs"), QStringLiteral("BackUp"),
                                      QStringLiteral("Temp"), QStringLiteral("Reports"),   QStringLiteral("Logs")};
    return reserved;
}

// The added slash keeps "/srv/Files2" from counting as inside "/srv/Files". A base that ends in a
// slash already, such as "/", is used as it is. Both paths should be canonical, as only their text
// is compared.
bool IsWithin(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

} // namespace

QStringList NamedFolders()
{
    QStringList reserved = ReservedProgramFolders();
    // "Files" is the default storage root and so not open as a named folder. It is added only
    // here, since StorageRootError goes by the shorter list and must accept it.
    reserved.append(QStringLiteral("Files"));
    QStringList folders{QStringLiteral("Clock-Data"), QStringLiteral("Trans")};
    const QString listed = ReadIni(QStringLiteral("FileStore"), QStringLiteral("Folders"), QString()).toString();
    for (const QString &entry : listed.split(u'|', Qt::SkipEmptyParts)) {
        // With the setting "Scans| files |Trans", "Scans" is added, "files" is refused as reserved
        // whatever its case, and "Trans" is there already. The result is "Clock-Data", "Trans" and
        // "Scans".
        const QString name = entry.trimmed();
        if (IsPlainFolderName(name) && !reserved.contains(name, Qt::CaseInsensitive) && !folders.contains(name))
            folders.append(name);
    }
    return folders;
}

QString NamedFolder(const QString &name, QString *error)
{
    // The name has to equal a listed one, case included, before a path is made of it. On success
    // the error text is not touched.
    const QString folder = NamedFolders().contains(name) ? ProgramSubFolder(name) : QString();
    if (folder.isEmpty())
        *error = SvrText(TSvrText::TheFolderIsNotOneOf, name);
    return folder;
}

QString StorageParent()
{
    const QString parent =
        ReadIni(QStringLiteral("Port"), QStringLiteral("StorageParent"), QString()).toString().trimmed();
    // absoluteFilePath leaves an absolute path as it is, so the setting may be absolute or
    // relative to the program folder.
    return QDir(AppPaths().AppPath).absoluteFilePath(parent.isEmpty() ? QStringLiteral("Files") : parent);
}

// An empty text means that the folder may be used. It must exist, lie in the storage parent or be
// that parent, and neither contain the program folder nor lie in one of its reserved folders. All
// comparisons use canonical paths, so a link cannot lead around them.
QString StorageRootError(const QString &folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return SvrText(TSvrText::TheStorageFolderDoesNotExist, folder);
    const QString parent = QFileInfo(StorageParent()).canonicalFilePath();
    const QString program = CanonicalProgramFolder();
    // Turned round on purpose: this asks whether the program folder lies in the storage folder,
    // which rules out the program folder itself and everything above it.
    bool reserved = IsWithin(program, real);
    for (const QString &name : ReservedProgramFolders()) {
        // A reserved folder that does not exist has an empty canonical path. IsWithin would turn
        // that into "/" and count every absolute path as reserved, hence the test for empty.
        const QString own = QFileInfo(program + u'/' + name).canonicalFilePath();
        reserved = reserved || (!own.isEmpty() && IsWithin(real, own));
    }
    if (parent.isEmpty() || !IsWithin(real, parent) || reserved)
        return SvrText(TSvrText::TheStorageFolderMustLieInside, StorageParent(), folder);
    return QString();
}

QString NewGuidFileName()
{
    // The 16 bytes of the identifier as 32 upper-case hex digits without dashes, the form that
    // IsStoredFileName recognizes.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex().toUpper());
}

bool IsStoredFileName(const QString &name)
{
    // Accepts 32 upper-case hex digits, alone or after a prefix and an underscore, as in "INV_"
    // and the digits. Lower-case digits do not match. Code that removes files relies on this form
    // to leave other texts found in a column alone.
    static const QRegularExpression pattern(QStringLiteral("^(.+_)?[0-9A-F]{32}$"));
    return IsPlainFolderName(name) && pattern.match(name).hasMatch();
}

namespace {

// " Sales 2.0 " becomes "sales_2_0". Different names can give the same prefix, "a b" and "a.b" for
// example, so it is the identity after it that keeps their folders apart.
QString FolderPrefix(const QString &databaseName)
{
    QString name = databaseName.trimmed().toLower();
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    }
    return name;
}

// isDir follows links, so a link to a folder has to be excluded by its own test.
bool IsFolder(const QString &path)
{
    const QFileInfo entry(path);
    return entry.isDir() && !entry.isSymLink();
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Calls rename(2) directly, since QFile::rename may fall back to copying, which is not one step.
// An existing target file would be replaced, so callers look at the target first.
bool Rename(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void LogFolder(const QString &text)
{
    WriteLogLine(QStringLiteral("Database folder:") + text);
}

// The change in the folder has been made by the time this runs, so a failed sync is written to the
// log and does not stop the caller.
void SyncLogged(const QString &folder)
{
    if (const QString failure = SyncDirectory(folder); !failure.isEmpty())
        LogFolder(QStringLiteral("the folder %1 could not be written to the disk: %2").arg(folder, failure));
}

// Copies the folder's files and folders (links and temporary files left out; at the top, only the
// entries of those names when given) into the target, which exists: each file through a temporary
// name, so that one with its name is complete, and those the target has already are passed over.
// The failure's text, empty on success.
QString CopyFolderTree(const QString &from, const QString &to, const QSet<QString> *only = nullptr)
{
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : QDir(from).entryInfoList(all, QDir::Name)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isSymLink() || IsPendingFileName(entry.fileName()) || (only && !only->contains(entry.fileName())))
            continue;
        if (entry.isDir()) {
            // A folder left by an earlier, unfinished copy is used again, so the copy goes on
            // where it stopped.
            if (!QFileInfo::exists(target)) {
                if (!QDir(to).mkdir(entry.fileName()))
                    return LogDetail(QStringLiteral("Cannot make the folder ") + target);
                SyncLogged(to);
            }
            // Catches a file or a link that already has the folder's name; copying through a link
            // would put the files somewhere else.
            if (!IsFolder(target))
                return LogDetail(QStringLiteral("Not a folder: ") + target);
            // The filter is not passed down: rows name entries of the top level, and a folder that
            // is named belongs to them with all it holds.
            if (const QString failure = CopyFolderTree(entry.filePath(), target); !failure.isEmpty())
                return failure;
            continue;
        }
        if (QFileInfo::exists(target))
            continue;
        // On an early return the destructor removes the temporary file, so a failed copy leaves
        // nothing under the target's name.
        TPendingFile copy(target);
        QString failure = copy.copyFrom(entry.filePath());
        if (failure.isEmpty())
            failure = copy.publish();
        if (!failure.isEmpty())
            return failure;
        CrashPointForTests("database-folder-file-copied");
    }
    return QString();
}

// Moves the entries of the earlier folder into the folder, one rename each; a name the folder has
// already stays where it was. The earlier folder goes once it is empty.
void MoveEntriesInto(const QString &root, const QString &earlier, const QString &folder)
{
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    int moved = 0;
    for (const QString &name : QDir(earlier).entryList(all, QDir::Name)) {
        const QString from = earlier + u'/' + name;
        const QString to = folder + u'/' + name;
        // The test for a link catches a broken one, which exists() does not see and which a rename
        // would replace.
        if (QFileInfo(to).exists() || QFileInfo(to).isSymLink() || !Rename(from, to)) {
            LogFolder(QStringLiteral("%1 stays where it is: %2").arg(from, QFileInfo::exists(to) ? to : ErrnoText()));
            continue;
        }
        ++moved;
        CrashPointForTests("database-folder-entry-moved");
    }
    if (moved > 0) {
        SyncLogged(folder);
        SyncLogged(earlier);
        LogFolder(QStringLiteral("moved %1 entries of %2 into %3").arg(moved).arg(earlier, folder));
    }
    // rmdir succeeds only for an empty folder, so entries that had to stay keep the earlier folder
    // in being.
    if (QDir(root).rmdir(QFileInfo(earlier).fileName()))
        SyncLogged(root);
}

// The folders this process has found settled, by path.
std::mutex &SettledMutex()
{
    // Made at the first call, so it is there however early another static object asks for it; the
    // language makes that first call thread-safe.
    static std::mutex mutex;
    return mutex;
}

QSet<QString> &Settled()
{
    static QSet<QString> folders;
    return folders;
}

bool IsSettled(const QString &folder)
{
    const std::lock_guard lock(SettledMutex());
    return Settled().contains(folder);
}

// Makes the database's missing folder from what the root holds (see DatabaseStorageFolder); the
// failure's text, empty on success. *folder becomes the copy's folder when the database is a copy.
QString MakeDatabaseFolder(const QString &root, TDbConnection &db, const QString &databaseName, const QString &identity,
                           const QString &earlier, QString *folder)
{
    const QString prefix = FolderPrefix(databaseName);
    const QString suffix = u'-' + identity;
    // A folder with the same identity but another name before it shows that this database came
    // from another one: "sales_test" still holding the identity of "sales" finds the folder that
    // starts with "sales-". The folder with its own name is skipped.
    for (const QFileInfo &other : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (other.isSymLink() || !other.fileName().endsWith(suffix) || other.fileName() == prefix + suffix)
            continue;
        const QString copied = DerivedDatabaseIdentity(identity, databaseName);
        const QString target = root + u'/' + DatabaseFolderName(databaseName, copied);
        if (!QFileInfo::exists(target) && QDir(root).mkdir(QFileInfo(target).fileName()))
            SyncLogged(root);
        if (!IsFolder(target))
            return LogDetail(QStringLiteral("Cannot make the folder ") + target);
        // Only what the copy's own rows name: a file of the original no row of the copy names is
        // none of the copy's.
        const QStringList entries =
            QDir(other.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // The entries found in the other folder are the candidates; the rows of the copy then say
        // which of them it uses.
        const QSet<QString> named = NamesHeldByRows(db, QSet<QString>(entries.cbegin(), entries.cend()));
        if (const QString failure = CopyFolderTree(other.filePath(), target, &named); !failure.isEmpty())
            return failure;
        CrashPointForTests("database-folder-copied");
        // Written only after the files are copied. Should the copy fail, the database keeps its
        // old identity, so a later call comes through here again instead of taking a half-filled
        // folder for a finished one.
        WriteDatabaseIdentity(db, copied);
        LogFolder(QStringLiteral("the database %1 is a copy of the one whose files are in %2: it has the identity %3 "
                                 "and a copy of those files in %4")
                      .arg(databaseName, other.filePath(), copied, target));
        *folder = target;
        return QString();
    }
    // One rename takes over the whole earlier folder. If it fails, an empty folder is made below
    // and DatabaseStorageFolder moves the entries one at a time.
    if (IsFolder(earlier)) {
        CrashPointForTests("database-folder-before-move");
        if (Rename(earlier, *folder)) {
            SyncLogged(root);
            LogFolder(QStringLiteral("moved %1 to %2").arg(earlier, *folder));
            return QString();
        }
        LogFolder(QStringLiteral("cannot move %1 to %2: %3").arg(earlier, *folder, ErrnoText()));
    }
    // A failed mkdir is not reported here; DatabaseStorageFolder finds that the folder is missing
    // and reports that.
    if (!QFileInfo::exists(*folder) && QDir(root).mkdir(QFileInfo(*folder).fileName()))
        SyncLogged(root);
    return QString();
}

} // namespace

// "Sales" with the identity "0123456789abcdef" gives "sales-0123456789abcdef". MoveEarlierLayout
// knows such folders by the dash and the 16 hex digits at the end, so the two have to change
// together.
QString DatabaseFolderName(const QString &databaseName, const QString &identity)
{
    return FolderPrefix(databaseName) + u'-' + identity;
}

QString EarlierDatabaseFolderName(const TDbParams &database)
{
    return DatabaseFolderName(database.databaseName, EarlierDatabaseDigits(database));
}

// Finds or makes the database's own folder below a root that has been checked, and takes over what
// an earlier folder holds. It gives an empty path with the text in *error on failure, and clears
// *error on success; error must not be null. Exceptions from the database are turned into the same
// kind of failure.
QString DatabaseStorageFolder(const QString &root, Tx11AdoConnection &connection, QString *error)
{
    const TDbParams &database = connection.Params();
    QString failure;
    QString folder;
    try {
        const QString identity = EnsureDatabaseIdentity(connection);
        folder = FileInFolder(root, DatabaseFolderName(database.databaseName, identity));
        // A folder settled once in this process skips the search for copies and earlier folders.
        // It is still looked at on the disk, as it may have been removed since.
        if (!folder.isEmpty() && IsSettled(folder) && IsFolder(folder)) {
            error->clear();
            return folder;
        }
        const QString earlier = FileInFolder(root, EarlierDatabaseFolderName(database));
        // May change folder: for a copied database the result is the folder of its new identity.
        if (!folder.isEmpty() && !QFileInfo::exists(folder))
            failure = MakeDatabaseFolder(root, connection.connection(), database.databaseName, identity, earlier,
                                         &folder);
        // Both folders can exist at once, after a move that was cut short or a rename that failed.
        // The paths are compared so that a folder is not moved into itself.
        if (failure.isEmpty() && !folder.isEmpty() && earlier != folder && IsFolder(earlier) && IsFolder(folder))
            MoveEntriesInto(root, earlier, folder);
    } catch (const std::exception &exception) {
        failure = ErrorText(exception);
    }
    if (folder.isEmpty() || !failure.isEmpty() || !IsFolder(folder)) {
        *error = SvrText(TSvrText::TheDatabasesFileFolderCannotBe, folder.isEmpty() ? root : folder);
        if (!failure.isEmpty())
            *error += u'\n' + failure;
        return QString();
    }
    {
        // Remembered only when everything above went well, so a failure is tried again at the next
        // call.
        const std::lock_guard lock(SettledMutex());
        Settled().insert(folder);
    }
    error->clear();
    return folder;
}

QString StorageRoot(Tx11AdoConnection &connection, QString *error)
{
    // mkpath also succeeds when the folder is there. It has to run before StorageRootError, which
    // refuses a folder that does not exist.
    QDir().mkpath(AppPaths().AppPath + QStringLiteral("Files"));
    QString stored = ReadSettingValue(connection, 2, QStringLiteral("Storage path"), QString()).toString().trimmed();
    if (stored.isEmpty()) {
        // Kept relative to the program folder: a copy of the program folder, or a second server
        // on the same database, finds its own.
        stored = QStringLiteral("Files");
        WriteSettingValue(connection, 2, QStringLiteral("Storage path"), stored);
    }
    const QString root = ProgramFolderPath(stored);
    *error = StorageRootError(root);
    if (!error->isEmpty())
        return QString();
    // The canonical root makes the folder's path the same text each time, as the set of settled
    // folders needs.
    return DatabaseStorageFolder(QFileInfo(root).canonicalFilePath(), connection, error);
}

// Splits a failure in two: the detail, which may hold paths or SQL, goes to the log, and the
// caller's exception carries only the general text.
void RaiseFileFailure(TSvrText told, const QString &detail)
{
    LogLine(detail);
    throw Exception(SvrText(told));
}

QString ClientStorageRoot(Tx11AdoConnection &connection, const QString &label)
{
    QString error;
    const QString root = StorageRoot(connection, &error);
    if (root.isEmpty())
        RaiseFileFailure(TSvrText::StorageFolderUnusableSeeLog, label + error);
    return root;
}

// Reads the storage setting without changing it. Where StorageRoot writes the default into an
// empty setting, this only assumes "Files" for a missing row or a blank value, so a check or a
// backup leaves the settings as they were.
QString ConfiguredSharedRoot(Tx11AdoConnection &connection, QString *error)
{
    TDbConnection &db = connection.connection();
    QSqlQuery setting = db.exec(QStringLiteral("SELECT Setting_value FROM ")
                                + db.dialect().quotedIdentifier(connection.SettingsTableName())
                                + QStringLiteral(" WHERE Setting_id = 2"));
    const QString stored = setting.next() ? setting.value(0).toString().trimmed() : QString();
    const QString root = ProgramFolderPath(stored.isEmpty() ? QStringLiteral("Files") : stored);
    *error = StorageRootError(root);
    return error->isEmpty() ? QFileInfo(root).canonicalFilePath() : QString();
}

QString ConfiguredStorageRoot(Tx11AdoConnection &connection, QString *error)
{
    const QString root = ConfiguredSharedRoot(connection, error);
    return root.isEmpty() ? QString() : DatabaseStorageFolder(root, connection, error);
}

// ---------------------------------------------------------------------------------------------
// Files written in two steps
// ---------------------------------------------------------------------------------------------

namespace {

// IsPendingFileName spells the same ending out in its pattern; the two have to be changed
// together, or leftovers would no longer be recognized.
const QString kPendingSuffix = QStringLiteral(".vhpart");

std::mutex &InFlightMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Absolute temporary paths of this process's unfinished writes. To be used only with InFlightMutex
// held; the recovery reads it to tell a running upload from a leftover.
QSet<QString> &InFlight()
{
    static QSet<QString> paths;
    return paths;
}

// Six characters out of 36 give 2,176,782,336 possible tags. Their number and alphabet match the
// pattern in IsPendingFileName.
QString RandomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]));
    return tag;
}

// Flushes the file's bytes to the disk; the failure's text, empty on success.
QString SyncToDisk(QFile &file)
{
    // flush hands Qt's buffer to the system and fsync brings the system's copy to the disk.
    // Without the first, the second would miss the bytes still in the buffer.
    if (!file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// SyncDirectory of the folder of the path, a failure written to the daily log: the name is
// given already, and what follows (a committed row) must not be undone for it.
void SyncFolderOf(const QString &path)
{
    const QString failure = SyncDirectory(QFileInfo(path).absolutePath());
    if (!failure.isEmpty())
        LogLine(QStringLiteral("The folder of %1 could not be written to the disk: %2").arg(path, failure));
}

} // namespace

// A new or changed name is part of the folder and not of the file, so syncing the file alone does
// not make the name last through a power failure. The result is the error's text, empty on
// success.
QString SyncDirectory(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const bool synced = ::fsync(handle) == 0;
    // The text is taken before close, which may change errno.
    const QString failure = synced ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    ::close(handle);
    return failure;
}

bool IsPendingFileName(const QString &fileName, QString *realName)
{
    // The first group is greedy, so only the last tag is cut off: "a.b.abc123.vhpart" gives "a.b".
    // Without a match realName stays as it was, and callers may set a default beforehand.
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.[a-z0-9]{6}\\.vhpart$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (match.hasMatch() && realName)
        *realName = match.captured(1);
    return match.hasMatch();
}

bool IsPendingFileInFlight(const QString &pendingPath)
{
    // Made absolute, as the constructor of TPendingFile enters its paths in that form; a relative
    // path would otherwise not be found.
    const std::lock_guard lock(InFlightMutex());
    return InFlight().contains(QFileInfo(pendingPath).absoluteFilePath());
}

// Any tag counts, so for "A" the file "A.q1w2e3.vhpart" is found whichever process wrote it.
bool HasPendingFile(const QString &path)
{
    const QFileInfo file(path);
    return !file.dir()
                .entryList({file.fileName() + QStringLiteral(".*") + kPendingSuffix},
                           QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

namespace {

// A stored file is the server account's alone, as the database and its backups are. The
// failure's text, empty on success.
QString MakeOwnerOnly(const QString &path)
{
    // Sets the mode outright, so the result does not depend on the process's umask or on the mode
    // a linked spool file came with.
    if (::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0)
        return QString();
    return LogDetail(QStringLiteral("The file %1 could not be made the server's alone: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// Only reserves a temporary name; the file itself is made by write or copyFrom. Choosing the name
// and entering it happen under one lock, so two uploads of the same path cannot get the same one.
// The temporary file lies beside its target, which lets publish work by a rename.
TPendingFile::TPendingFile(const QString &path) : m_path(path)
{
    const std::lock_guard lock(InFlightMutex());
    do
        m_pending = QFileInfo(path).absoluteFilePath() + u'.' + RandomTag() + kPendingSuffix;
    while (InFlight().contains(m_pending) || QFileInfo::exists(m_pending));
    InFlight().insert(m_pending);
}

// An unpublished file is removed unless it was kept on purpose for the next start. The path leaves
// the set last, so a check running meanwhile passes it over until its fate is settled.
TPendingFile::~TPendingFile()
{
    if (!m_done && !m_kept)
        QFile::remove(m_pending);
    const std::lock_guard lock(InFlightMutex());
    InFlight().remove(m_pending);
}

QString TPendingFile::write(const QByteArray &data, const TRpcCallback *callback)
{
    // An upload spooled whole to a file of the same file system becomes the file itself; anything
    // else is copied. The callback hears of the same blocks either way.
    QString failure;
    const rpc::TSpoolLink link = rpc::LinkSpooledFile(data, m_pending, &failure);
    if (link == rpc::TSpoolLink::Failed)
        return failure;
    const bool linked = link == rpc::TSpoolLink::Linked;
    QFile file(m_pending);
    if (!linked && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    qsizetype offset = 0;
    // For 40,000 bytes the rounds take 16,384, 16,384, 7,232 and 0. The callback hears of all but
    // the first, so the last thing it gets is the 0 that ends the loop. Empty data ends in the
    // first round without a call and leaves an empty file.
    for (bool first = true;; first = false) {
        const qsizetype size = std::min(kBlockSize, data.size() - offset);
        // Leaving the loop here keeps offset short of the data's size, and that is how the code
        // below knows that the write failed.
        if (!linked && size > 0 && file.write(data.constData() + offset, size) != size)
            break;
        offset += size;
        if (!linked && offset % kReleaseEvery == 0)
            rpc::ReleaseReadPages(data, offset); // an upload mapped from its spool file
        if (!first && callback)
            callback->notify(qint64(size));
        if (size == 0)
            break;
    }
    // The bytes are in place already and file was not opened, so only the permissions are left to
    // set.
    if (linked) {
        failure = MakeOwnerOnly(m_pending);
        if (!failure.isEmpty())
            QFile::remove(m_pending);
        return failure;
    }
    failure = offset == data.size() ? MakeOwnerOnly(m_pending) : file.errorString();
    if (failure.isEmpty() && offset == data.size())
        failure = SyncToDisk(file);
    // An empty text stands for success throughout, so a short write has to get some text even if
    // the file object offers none.
    if (offset != data.size() && failure.isEmpty())
        failure = LogDetail(QStringLiteral("The file could not be written: ") + m_path);
    file.close();
    // Removed at once and not only by the destructor, so a full disk gets its space back while the
    // caller still handles the failure.
    if (!failure.isEmpty())
        QFile::remove(m_pending);
    return failure;
}

QString TPendingFile::copyFrom(const QString &source)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return LogDetail(QStringLiteral("Cannot read %1: %2").arg(source, from.errorString()));
    QFile file(m_pending);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    QString failure;
    QByteArray block;
    // Copies in blocks of up to 1 MiB and stops at the first failure. An empty block counts as a
    // failure only if the source reports an error; otherwise nothing is written and atEnd decides.
    while (failure.isEmpty() && !from.atEnd()) {
        block = from.read(1 << 20);
        if (block.isEmpty() && from.error() != QFileDevice::NoError)
            failure = QStringLiteral("Cannot read %1: %2").arg(source, from.errorString());
        else if (file.write(block) != block.size())
            failure = file.errorString();
    }
    if (failure.isEmpty())
        failure = MakeOwnerOnly(m_pending);
    if (failure.isEmpty())
        failure = SyncToDisk(file);
    // Closed on success and failure alike, before the file may be removed or get its name.
    file.close();
    if (!failure.isEmpty())
        QFile::remove(m_pending);
    return failure;
}

QString TPendingFile::publish()
{
    // rename(2) puts the new file in place of an existing one in one step.
    if (std::rename(QFile::encodeName(m_pending).constData(), QFile::encodeName(m_path).constData()) != 0)
        return LogDetail(QStringLiteral("The file %1 could not be given its name: %2")
                             .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    // Set right after the rename: the file has its name now, whatever becomes of the folder's
    // sync. If the rename failed, the flag stays false and the destructor removes the temporary
    // file unless keep was called.
    m_done = true;
    SyncFolderOf(m_path);
    return QString();
}

// The mark is a second hard link to the file under a temporary name. Having the same inode as the
// real name is what lets SameFile in the recovery tell it from an unfinished upload. If no link
// can be made, that is logged and the change goes on without a mark.
TReplacedFile::TReplacedFile(const QString &path) : m_mark(path)
{
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(m_mark.pendingPath()).constData()) != 0)
        WriteLogLine(QStringLiteral("No mark for the replaced file %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    else
        SyncFolderOf(path); // the mark stands before the rows that stop naming the file commit
}

// Takes away only the real name. The mark is still there, so a crash right after this leaves a
// leftover the next check knows how to remove.
void TReplacedFile::removeReplaced()
{
    QFile::remove(m_mark.path());
}

namespace {
// Atomic, so that a hook can be set while other threads pass crash points.
std::atomic<TCrashPointHook> CrashPointHook{nullptr};
} // namespace

void SetCrashPointHookForTests(TCrashPointHook hook)
{
    CrashPointHook = hook;
}

void CrashPointForTests(const char *point)
{
    // Loaded once into a local, so the pointer tested is the one called even if the hook is
    // cleared in between.
    if (const TCrashPointHook hook = CrashPointHook.load())
        hook(point);
}

QString CopyStreamToFile(const QByteArray &source, const QString &fileName, const TRpcCallback *callback)
{
    // An existing file of this name is replaced only by publish, so a write that fails leaves it
    // as it was.
    TPendingFile file(fileName);
    const QString failure = file.write(source, callback);
    if (!failure.isEmpty())
        return failure;
    CrashPointForTests("file-written");
    return file.publish();
}

QString DocumentNotFoundText(const QString &shown)
{
    return SvrText(TSvrText::DocumentNotFound).replace(u'@', shown);
}

QString UploadAccessText()
{
    return ReadIni(QStringLiteral("FileStore"), QStringLiteral("UploadText"), QString()).toString();
}

// ---------------------------------------------------------------------------------------------
// TSessionFiles
// ---------------------------------------------------------------------------------------------

TSessionFiles::TSessionFiles(std::function<Tx11AdoConnection &()> connection, Tx11ProviderList &providers,
                             QString &errorText)
    : m_connection(std::move(connection)),
      m_providers(providers),
      m_errorText(errorText)
{}

// The three ways to report differ in who hears what: setError tells only the session, fail gives
// the same text to the session and the log, and failLogged gives the session a general text and
// the log the detail.
void TSessionFiles::setError(const QString &message)
{
    m_errorText = message;
}

void TSessionFiles::fail(const QString &label, const QString &message)
{
    m_errorText = message;
    LogLine(label + message);
}

void TSessionFiles::failLogged(const QString &label, TSvrText told, const QString &detail)
{
    m_errorText = SvrText(told);
    LogLine(label + detail);
}

// Runs after the change is committed, so an exception is only logged; passing it on would make a
// finished change look failed.
void TSessionFiles::requery(const QString &label, const QString &provider)
{
    try {
        m_providers.RequeryProvider(provider);
    } catch (const std::exception &error) {
        LogLine(label + ErrorText(error));
    }
}

QString TSessionFiles::storageRoot(const QString &label)
{
    // The connection is asked for at each use through the function given to the constructor, not
    // held from the start.
    QString failure;
    const QString root = StorageRoot(m_connection(), &failure);
    if (root.isEmpty())
        failLogged(label, TSvrText::StorageFolderUnusableSeeLog, failure);
    return root;
}

QString TSessionFiles::namedFolder(const QString &label, const QString &name)
{
    QString failure;
    const QString folder = NamedFolder(name, &failure);
    if (folder.isEmpty())
        fail(label, failure);
    return folder;
}

QString TSessionFiles::upload(const QString &label, const QString &path, const QByteArray &data,
                              const TRpcCallback &callback)
{
    // An empty path is how FileInFolder refuses a name, so store can hand its result on without a
    // test of its own.
    if (path.isEmpty()) {
        fail(label, SvrText(TSvrText::FileNameNotPlain));
        return QString();
    }
    const QString failure = CopyStreamToFile(data, path, &callback);
    if (!failure.isEmpty()) {
        failLogged(label, TSvrText::FileNotStoredSeeLog, failure);
        return QString();
    }
    return path;
}

QString TSessionFiles::store(const QString &label, const QString &name, const QByteArray &data,
                             const TRpcCallback &callback)
{
    const QString root = storageRoot(label);
    return root.isEmpty() ? QString() : upload(label, FileInFolder(root, name), data, callback);
}

TRpcStream TSessionFiles::handOut(const QString &label, const QString &path, const QString &checkPath, int userId,
                                  int &index, int autoNo)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        LogLine(label + QStringLiteral("File not found ") + checkPath);
        return TRpcStream();
    }
    QString error;
    TRpcStream content = TRpcStream::fromFile(path, &error);
    if (content.isNull()) {
        failLogged(label, TSvrText::FileNotReadSeeLog, error);
        return TRpcStream();
    }
    // Entered only once the content could be opened, so index refers to a file really handed out;
    // on a failure index stays as it was. The first file of a session gets index 0.
    fileList.append(TFileList{0, userId, autoNo, path});
    index = int(fileList.size() - 1);
    return content;
}

TRpcStream TSessionFiles::handOutStored(const QString &label, const QString &checkPath, int userId, int &index,
                                        int autoNo)
{
    if (checkPath.isEmpty())
        return QByteArray();
    const QString root = storageRoot(label);
    if (root.isEmpty())
        return QByteArray();
    return handOut(label, FileInFolder(root, checkPath), checkPath, userId, index, autoNo);
}

// Lets a name from a client into SQL text only if it has the form of an identifier, then drops its
// brackets and quotes it the way the database's dialect does. An empty result means refused, with
// the error already set; the last argument only chooses between the two messages.
QString TSessionFiles::quotedName(const QString &label, const QString &name, bool field)
{
    if (!IsSqlIdentifier(name)) {
        fail(label, field ? BadFieldText(name) : BadTableText(name));
        return QString();
    }
    try {
        return m_connection().connection().dialect().quotedIdentifier(SqlNameWithoutBrackets(name));
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return QString();
    }
}

// Stores the data as a new file and points the field of the matching rows at it. The result is the
// new name, or empty on failure. The file is written before the transaction starts, so a slow
// upload does not keep the transaction open.
QString TSessionFiles::checkIn(const QString &table, const QString &field, const QString &criteria,
                               const QString &prefix, const QByteArray &data, const TRpcCallback &callback,
                               const QString &provider, const QString &shown)
{
    const QString label = QStringLiteral("DocCheckIn:");
    if (table.isEmpty()) {
        setError(SvrText(TSvrText::IncorrectTableName));
        return QString();
    }
    const QString quotedTable = quotedName(label, table, false);
    // After a refused table the field is not looked at, so the error text of the table stands.
    const QString quotedField = quotedTable.isEmpty() ? QString() : quotedName(label, field, true);
    if (quotedField.isEmpty())
        return QString();
    if (!prefix.trimmed().isEmpty() && !IsPlainFolderName(prefix)) {
        fail(label, SvrText(TSvrText::FileNamePrefixNotPlain, prefix));
        return QString();
    }
    // The prefix "INV" gives "INV_" and 32 hex digits; a prefix of blanks counts as none. The new
    // name for each upload is what lets the old file stay readable until the commit.
    const QString name = (prefix.trimmed().isEmpty() ? QString() : prefix + u'_') + NewGuidFileName();
    const QString root = storageRoot(label);
    const QString path = root.isEmpty() ? QString() : FileInFolder(root, name);
    if (root.isEmpty() || path.isEmpty()) {
        // storageRoot has set its own error when the root is missing, so only a refused name needs
        // one here.
        if (!root.isEmpty())
            fail(label, SvrText(TSvrText::FileNameNotPlain));
        return QString();
    }
    // The file has its real name only once the rows naming it are committed, and a file the rows
    // named before goes only then: a crash at any moment leaves what the next start puts right
    // (File_Recovery.h). A row that cannot take the name, or no row at all, leaves no file behind.
    TPendingFile pending(path);
    if (const QString failure = pending.write(data, &callback); !failure.isEmpty()) {
        failLogged(label, TSvrText::FileNotStoredSeeLog, failure);
        return QString();
    }
    // Declared outside the try block, so the marks outlast the commit and are still there for
    // removeUnnamed.
    std::vector<std::unique_ptr<TReplacedFile>> replaced;
    try {
        const TClientStatements statements(m_connection());
        TDbConnection &db = statements.connection();
        TDbTransaction transaction(db);
        // The old names must be read before the update overwrites them. A set is used because
        // several rows may name the same file, which needs only one mark.
        QSqlQuery before = db.exec(QStringLiteral("Select ") + quotedField + QStringLiteral(" from ") + quotedTable
                                       + QStringLiteral(" where ") + criteria,
                                   {});
        QSet<QString> named;
        while (before.next())
            named.insert(before.value(0).toString());
        const QString sql = QStringLiteral("Update ") + quotedTable + QStringLiteral(" set ") + quotedField
            + QStringLiteral("=? where ") + criteria;
        // No matching row is a failure: the exception ends the check-in, and the destructor of
        // pending removes the file just written.
        if (db.exec(sql, {name}).numRowsAffected() == 0)
            throw Exception(DocumentNotFoundText(shown.isEmpty() ? criteria : shown));
        for (const QString &old : std::as_const(named)) {
            // A field may hold a text that is not a stored name; such a value is not marked and so
            // not removed.
            const QString oldPath = IsStoredFileName(old) ? FileInFolder(root, old) : QString();
            if (!oldPath.isEmpty() && QFileInfo(oldPath).isFile())
                replaced.push_back(std::make_unique<TReplacedFile>(oldPath));
        }
        CrashPointForTests("file-store-before-commit");
        transaction.commit();
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return QString();
    }
    CrashPointForTests("file-store-after-commit");
    // The rows are committed, so the check-in still counts as done when the rename fails, and the
    // name is returned all the same.
    if (const QString failure = pending.publish(); !failure.isEmpty()) {
        pending.keep(); // the row names it: the next start gives it its name
        LogLine(label + failure);
    }
    CrashPointForTests("file-store-published");
    removeUnnamed(label, replaced);
    requery(label, provider);
    return name;
}

// The one rule for a stored file that committed rows stopped naming: it goes once no row of the
// database names it (a row the change did not touch, of any table, may still name it); otherwise
// its mark alone goes. The rows are read under the lock of the database's file names, so a write
// naming the file that is still open is committed first and seen; the file itself goes after, while
// its mark keeps every session from claiming it (Stored_Names.h).
void TSessionFiles::removeUnnamed(const QString &label, std::vector<std::unique_ptr<TReplacedFile>> &marks)
{
    if (marks.empty())
        return;
    // Points into marks, so that vector must not change until the loop at the end is through.
    QList<TReplacedFile *> unnamed;
    try {
        TDbConnection &db = m_connection().connection();
        TDbTransaction transaction(db);
        LockStoredNames(db);
        CrashPointForTests("file-store-names-locked");
        for (const auto &file : marks) {
            // Rows hold bare names, so the file's name is asked for without its folder.
            if (!NamedByAnyRow(db, QFileInfo(file->path()).fileName()))
                unnamed.append(file.get());
        }
        transaction.commit();
    } catch (const std::exception &error) {
        LogLine(label + ErrorText(error));
        // Without a sure answer no file is removed: one that no row names any more may stay
        // behind, but one still in use is not lost.
        return;
    }
    for (TReplacedFile *file : std::as_const(unnamed))
        file->removeReplaced();
}

namespace {

// The stored files of the folder that the row names in its file columns (Stored_Names.h), or in
// the field when given (a client's session may name only a file column: acceptFileTableUse):
// values of the stored-name form only, and only files that exist when asked.
void AddNamedFiles(const QSqlQuery &row, const QString &table, const QString &field, const QString &folder,
                   bool existing, QStringList &paths)
{
    const QSqlRecord record = row.record();
    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        // Without a field the table's file columns decide. With one, only that column counts,
        // compared without brackets and case, so "[DocFile]" finds the column "docfile".
        if (field.isEmpty() ? !IsFileColumn(table, column)
                            : column.compare(SqlNameWithoutBrackets(field), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = row.value(i).toString();
        const QString path = IsStoredFileName(value) ? FileInFolder(folder, value) : QString();
        // Each path is listed once. Two deleted rows naming the same file thus lead to a single
        // mark.
        if (!path.isEmpty() && (!existing || QFileInfo(path).isFile()) && !paths.contains(path))
            paths.append(path);
    }
}

} // namespace

TRpcStream TSessionFiles::copyOutForRow(const QString &table, const QString &field, const QString &criteria,
                                        const QVariantList &values, const QString &shown, const QString &checkPath,
                                        int userId, int &index, int autoNo)
{
    const QString label = QStringLiteral("DocCopyOutForPreview:");
    if (checkPath.isEmpty())
        return QByteArray();
    const QString quotedTable = quotedName(label, table, false);
    if (quotedTable.isEmpty())
        return QByteArray();
    const QString folder = storageRoot(label);
    if (folder.isEmpty())
        return QByteArray();
    // The file handed out is one the picked rows name, never merely the client's name.
    bool found = false;
    QStringList named;
    try {
        // Without a connection no row is read, and the call ends below with the text that the
        // document was not found.
        if (m_connection().Connected()) {
            const TClientStatements statements(m_connection());
            QSqlQuery rows = statements.connection().exec(
                QStringLiteral("Select * From ") + quotedTable + QStringLiteral("  where ") + criteria, values);
            while (rows.next()) {
                found = true;
                // Files missing on the disk are listed as well, so that handOut is the one to log
                // that the file is not there.
                AddNamedFiles(rows, table, field, folder, false, named);
            }
        }
    } catch (const std::exception &error) {
        LogLine(label + ErrorText(error));
    }
    if (!found) {
        setError(DocumentNotFoundText(shown));
        return QByteArray();
    }
    const QString path = FileInFolder(folder, checkPath);
    // Both paths come from FileInFolder with the same folder, so comparing them as text is enough.
    if (path.isEmpty() || !named.contains(path)) {
        fail(label, SvrText(TSvrText::TheFileIsNotAFile, checkPath, shown));
        return QByteArray();
    }
    return handOut(label, path, checkPath, userId, index, autoNo);
}

// Deletes the matching rows and then the files that no row names any more. The result is the
// number of rows deleted, or -1 on failure; 0 is no failure here, unlike in checkIn, where no
// matching row raises an exception.
int TSessionFiles::deleteRows(const QString &table, const QString &criteria, const QVariantList &values,
                              const QString &provider)
{
    const QString label = QStringLiteral("DocDelete:");
    const QString quotedTable = quotedName(label, table, false);
    if (quotedTable.isEmpty())
        return -1;
    const QString folder = storageRoot(label);
    if (folder.isEmpty())
        return -1;
    // The files every picked row names are marked before the rows go, so that a crash after the
    // commit leaves the next start to remove those no row names any more (File_Recovery.h).
    std::vector<std::unique_ptr<TReplacedFile>> marks;
    int deleted = 0;
    try {
        const TClientStatements statements(m_connection());
        TDbConnection &db = statements.connection();
        TDbTransaction transaction(db);
        QSqlQuery rows = db.exec(QStringLiteral(" Select * from ") + quotedTable + QStringLiteral(" where ") + criteria,
                                 values);
        QStringList named;
        // Asks for existing files only, as a mark is a link and cannot be made for a file that is
        // not there.
        while (rows.next())
            AddNamedFiles(rows, table, QString(), folder, true, named);
        for (const QString &path : std::as_const(named))
            marks.push_back(std::make_unique<TReplacedFile>(path));
        // Uses the same criteria and values as the Select above and runs in the same transaction,
        // since the marks were made for the rows that one found.
        deleted = db.exec(QStringLiteral("Delete from ") + quotedTable + QStringLiteral(" where ") + criteria, values)
                      .numRowsAffected();
        CrashPointForTests("file-store-before-commit");
        transaction.commit();
    } catch (const std::exception &error) {
        fail(label, ErrorText(error));
        return -1;
    }
    CrashPointForTests("file-store-after-commit");
    removeUnnamed(label, marks);
    requery(label, provider);
    return deleted;
}

// Lets an upload in by a text from the settings in place of a table and a row, so no row names the
// file when this returns. The caller gets the new name with which to refer to it.
QString StoreAccessUpload(TSessionFiles &files, const QString &accessName, const QByteArray &data,
                          const TRpcCallback &callback)
{
    const QString accessText = UploadAccessText();
    // The test for an empty setting comes first: with no text configured every upload is refused,
    // whatever accessName decodes to.
    if (accessText.isEmpty() || LetterPairDecode(accessName) != accessText) {
        files.setError(SvrText(TSvrText::IncorrectLogin));
        return QString();
    }
    const QString name = NewGuidFileName();
    // store gives the full path; only the bare name is handed back, so the server's folders are
    // not shown to the caller.
    return files.store(QStringLiteral("DocCheckIn:"), name, data, callback).isEmpty() ? QString() : name;
}
