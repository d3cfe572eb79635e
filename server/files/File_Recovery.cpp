/*
 * Finishes or undoes writes of the file store that were cut short, judging by the temporary names
 * left on the disk and by what the rows name. SweepStorageRoot hands the files of the database's
 * folder one by one to SettleRootTemporaryFile, while SweepNamedFolders removes leftovers without
 * asking a database. MoveEarlierLayout brings entries lying directly in the shared root into the
 * database's own folder. The two functions that take a Tx11AdoConnection log an exception and
 * return what was done up to then.
 */
#include "server/files/File_Recovery.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Store.h"
#include "server/files/Stored_Names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>

#include <cstdio>

namespace {

void Log(const QString &text)
{
    WriteLogLine(QStringLiteral("File store check:") + text);
}

// Whether the two paths are one file under two names.
bool SameFile(const QString &first, const QString &second)
{
    // Two hard links of one file share device and inode; the inode alone may repeat on another
    // file system. A path that cannot be read, such as a missing one, makes the answer false.
    struct stat a
    {};
    struct stat b
    {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
        && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only a file really removed enters the result. One that cannot be removed is logged and left for
// a later check.
void RemoveTemporary(const QString &path, TFileStoreSweep &result)
{
    if (QFile::remove(path)) {
        result.removedTemporary.append(path);
        Log(QStringLiteral("removed the unfinished file ") + path);
    } else {
        Log(QStringLiteral("cannot remove the unfinished file ") + path);
    }
}

} // namespace

void SettleRootTemporaryFile(TDbConnection &db, const QString &root, const QString &name, TFileStoreSweep &result)
{
    QString realName;
    const QString path = root + u'/' + name;
    if (!IsPendingFileName(name, &realName) || IsPendingFileInFlight(path))
        return;
    const QString realPath = root + u'/' + realName;
    // The form of the name is tested first, so a name the store would not have made counts as
    // unnamed without a search through the tables.
    const bool named = IsStoredFileName(realName) && NamedByAnyRow(db, realName);
    // Take "A.q1w2e3.vhpart" beside "A". If both are one file, the first is a mark and the
    // question is whether "A" may go. If "A" is missing and a row names it, the first is a
    // committed upload that still lacks its name.
    if (SameFile(path, realPath)) {
        // The mark of a replaced file: the file goes once no row names it.
        if (!named && QFile::remove(realPath)) {
            result.removedReplaced.append(realPath);
            Log(QStringLiteral("removed the replaced file ") + realPath);
        }
        // The mark goes last. A stop between the two removals leaves a temporary file that the
        // next check clears, while the reverse order could leave an unnamed file without a sign
        // that it was replaced.
        RemoveTemporary(path, result);
    } else if (named && !QFileInfo::exists(realPath) && QFile::rename(path, realPath)) {
        SyncDirectory(root);
        result.named.append(realPath);
        Log(QStringLiteral("gave the committed file its name: ") + realPath);
    } else {
        RemoveTemporary(path, result);
    }
}

TFileStoreSweep SweepNamedFolders()
{
    TFileStoreSweep result;
    for (const QString &folder : NamedFolders()) {
        const QString real = ProgramSubFolder(folder);
        if (real.isEmpty())
            continue;
        for (const QString &name : QDir(real).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = real + u'/' + name;
            if (IsPendingFileName(name) && !IsPendingFileInFlight(path))
                RemoveTemporary(path, result);
        }
    }
    return result;
}

QStringList MoveEarlierLayout(Tx11AdoConnection &connection)
{
    QStringList moved;
    try {
        QString error;
        const QString root = ConfiguredSharedRoot(connection, &error);
        const QString folder = root.isEmpty() ? QString() : DatabaseStorageFolder(root, connection, &error);
        // Either of the two calls above may have failed; both write to the same text, so one log
        // line serves for both.
        if (folder.isEmpty()) {
            Log(error);
            return moved;
        }
        // The entries of the root but the databases' folders, by the name a row holds for each
        // (a temporary file's real name).
        static const QRegularExpression databaseFolder(QStringLiteral("-[0-9a-f]{16}$"));
        // From the name a row would hold to the names on the disk: "A" and "A.abc123.vhpart" are
        // both listed under "A" and move together.
        QHash<QString, QStringList> entries;
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        for (const QFileInfo &entry : QDir(root).entryInfoList(all)) {
            const QString name = entry.fileName();
            // A folder such as "sales-0123456789abcdef" belongs to a database and stays. A plain
            // file with such an ending is still looked at.
            if (entry.isSymLink() || (entry.isDir() && databaseFolder.match(name).hasMatch()))
                continue;
            // Set beforehand, because IsPendingFileName writes the real name only when the name is
            // a temporary one.
            QString realName = name;
            IsPendingFileName(name, &realName);
            entries[realName].append(name);
        }
        if (entries.isEmpty())
            return moved;
        const QSet<QString> candidates(entries.keyBegin(), entries.keyEnd());
        for (const QString &realName : NamesHeldByRows(connection.connection(), candidates)) {
            for (const QString &name : entries.value(realName)) {
                const QString from = root + u'/' + name;
                const QString to = folder + u'/' + name;
                // rename(2) would silently replace a file of that name in the database's folder,
                // so an existing target is ruled out first.
                if (QFileInfo::exists(to)
                    || std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
                    Log(QStringLiteral("cannot move %1 into the database's folder %2").arg(from, folder));
                    continue;
                }
                moved.append(to);
                Log(QStringLiteral("moved %1 into the database's folder %2").arg(from, folder));
            }
        }
        if (!moved.isEmpty()) {
            for (const QString &synced : {folder, root}) {
                if (const QString failure = SyncDirectory(synced); !failure.isEmpty())
                    Log(QStringLiteral("the folder %1 could not be written to the disk: %2").arg(synced, failure));
            }
        }
    } catch (const std::exception &error) {
        Log(ErrorText(error));
    }
    return moved;
}

TFileStoreSweep SweepStorageRoot(Tx11AdoConnection &connection)
{
    TFileStoreSweep result;
    try {
        QString error;
        const QString root = ConfiguredStorageRoot(connection, &error);
        if (root.isEmpty())
            return result;
        // Subfolders are not listed, so a temporary name inside an archive folder is not touched.
        for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System))
            SettleRootTemporaryFile(connection.connection(), root, name, result);
    } catch (const std::exception &error) {
        Log(ErrorText(error));
    }
    return result;
}
