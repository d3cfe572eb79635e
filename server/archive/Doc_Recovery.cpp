/*
 * Compares the archive's version and folder rows with the files on disk, and tidies up what
 * interrupted changes left behind. TSweep first collects the directories and the files the rows
 * expect, then lists each directory once and works from those listings. Temporary files are
 * settled first, then leftover originals of moves are removed, and the rest is reported as missing
 * or unnamed. The listings are shared by all these steps, so a step that renames or removes a file
 * must update them too. Findings go into a TArchiveSweep and to the log.
 */
#include "server/archive/Doc_Recovery.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/files/File_Recovery.h"
#include "server/files/File_Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {

// The files of one directory, listed once.
struct TListing
{
    // Also the key of this entry in m_listings; kept here so that report can loop over the values
    // alone.
    QString directory;
    QSet<QString> files;
};

// One stored file of a document: the versions that name it and the directories where the rows
// may place it, the document's own folder's first.
struct TStoredFile
{
    QString docMap;
    QString home; // the directory of the document's folder; empty when it has none
    QStringList directories; // home first, then those of the versions' folders
    QStringList versions; // "Doc_id/Doc_ver/Doc_map"
    QString foundIn; // where it lies after the sweep; empty when nowhere
};

// Does one check of one database. It keeps references to the connection and the result, so both
// must outlive it, and its collections start empty and are filled once by run.
class TSweep
{
public:
    TSweep(Tx11AdoConnection &connection, TArchiveSweep &result) : m_connection(connection), m_result(result)
    {
        m_label = QStringLiteral("Archive check %1:").arg(connection.Params().databaseName);
    }

    // Each stage needs the one before: versions look up the directories found for folders, and
    // listing needs the full set of directories. Temporary files must have their real names before
    // removeOriginals looks for a complete copy in the document's folder, and report uses the
    // foundIn values set there.
    void run()
    {
        TDbConnection &db = m_connection.connection();
        if (!db.dialect().tableExists(db, QStringLiteral("Doc_Ver"))
            || !db.dialect().tableExists(db, QStringLiteral("Folders"))) {
            m_result.skipped = QStringLiteral("The database has no archive tables.");
            SweepStorageRoot(m_connection); // the file store's table-bound files
            return;
        }
        // The reason is already in m_result.skipped, which readRoot passes on to be filled.
        if (!readRoot())
            return;
        readFolders(db);
        readVersions(db);
        for (const QString &directory : std::as_const(m_directories))
            list(directory);
        settleTemporaryFiles();
        removeOriginals();
        report();
    }

private:
    // Settings row 2 as it is: the check writes nothing to the database.
    bool readRoot()
    {
        m_root = ConfiguredStorageRoot(m_connection, &m_result.skipped);
        if (m_root.isEmpty())
            return false;
        addDirectory(m_root);
        return true;
    }

    // Folders that share a directory add it once, so it is listed and checked once.
    void addDirectory(const QString &directory)
    {
        if (!directory.isEmpty() && !m_directories.contains(directory))
            m_directories.append(directory);
    }

    void readFolders(TDbConnection &db)
    {
        QSqlQuery folders = db.exec(QStringLiteral("SELECT Folder_id, Map FROM Folders"));
        while (folders.next()) {
            // Caught for each folder, so one bad Map does not end the check. That folder gets no
            // entry, and later lookups of it give an empty directory.
            try {
                const QString directory = FolderDirectory(m_root, folders.value(1).toString());
                m_folderDirectory.insert(folders.value(0).toInt(), directory);
                addDirectory(directory);
            } catch (const std::exception &error) {
                log(QStringLiteral("folder %1: %2").arg(folders.value(0).toInt()).arg(ErrorText(error)));
            }
        }
    }

    // Builds one entry per document and file name, however many versions share it. If versions 1
    // and 2 of document 12 both name a.doc, the key is 12/a.doc and its versions are 12/1/a.doc
    // and 12/2/a.doc.
    void readVersions(TDbConnection &db)
    {
        QSqlQuery versions = db.exec(QStringLiteral("SELECT v.Doc_id, v.Doc_ver, v.Doc_map, v.Folder_ID, s.Folder_id "
                                                    "FROM Doc_Ver v LEFT JOIN Doc_Store s ON s.Doc_id = v.Doc_id "
                                                    "ORDER BY v.Doc_id, v.Doc_ver"));
        while (versions.next()) {
            const int docId = versions.value(0).toInt();
            // Names are later compared exactly with those in the listings, so surrounding blanks
            // would make a present file seem missing.
            const QString docMap = versions.value(2).toString().trimmed();
            const QString key = QString::number(docId) + u'/' + docMap;
            TStoredFile &file = m_files[key];
            // A new entry has no docMap yet. Its first row sets the name and home, and puts home
            // at the front of directories before any version's folder is added, which whereNow
            // relies on.
            if (file.docMap.isEmpty()) {
                file.docMap = docMap;
                file.home = versions.value(4).isNull() ? QString() : m_folderDirectory.value(versions.value(4).toInt());
                if (!file.home.isEmpty())
                    file.directories.append(file.home);
                m_byName[docMap].append(key);
            }
            // The version's own Folder_ID can differ from the document's folder, as when a move
            // was cut short, so the file may still lie there.
            const QString own = m_folderDirectory.value(versions.value(3).toInt());
            if (!own.isEmpty() && !file.directories.contains(own))
                file.directories.append(own);
            file.versions.append(QStringLiteral("%1/%2/%3").arg(docId).arg(versions.value(1).toInt()).arg(docMap));
        }
    }

    void list(const QString &directory)
    {
        TListing listing{directory, {}};
        // Hidden and system files are included because a stored file left out here would count as
        // missing. A directory that does not exist gives an empty list.
        const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
        listing.files = QSet<QString>(names.begin(), names.end());
        m_listings.insert(directory, listing);
    }

    bool holds(const QString &directory, const QString &name) const
    {
        // Answers from the listing, not from the disk.
        return m_listings.value(directory).files.contains(name);
    }

    // Where the stored file lies now: its first directory that holds it.
    QString whereNow(const TStoredFile &file) const
    {
        // Since home comes first, a file present both there and in an older folder is found in
        // home.
        for (const QString &directory : file.directories) {
            if (holds(directory, file.docMap))
                return directory;
        }
        return QString();
    }

    // A temporary file whose real name the committed rows place in its directory, where the
    // file is not: its change was committed, and the file is complete.
    bool committedHere(const QString &directory, const QString &realName) const
    {
        if (holds(directory, realName))
            return false;
        // Several documents may use the same file name, so each one is tried until one accounts
        // for the temporary file.
        for (const QString &key : m_byName.value(realName)) {
            const TStoredFile &file = m_files[key];
            if (!file.directories.contains(directory))
                continue;
            const QString now = whereNow(file);
            // Two cases count. Either no directory holds the file, so this is its one known copy,
            // or this is the document's folder and the copy found elsewhere is the original. After
            // a committed move from A to B, with the original in A and the temporary file in B,
            // the second case applies. Had the move not been committed, the rows would not place
            // the file in B.
            if (now.isEmpty() || directory == file.home)
                return true;
        }
        return false;
    }

    void settleTemporaryFiles()
    {
        for (auto listing = m_listings.begin(); listing != m_listings.end(); ++listing) {
            const QString directory = listing.key();
            // A copy, because the loop changes the listing's own set.
            const QSet<QString> names = listing->files;
            for (const QString &name : names) {
                QString realName;
                const QString path = directory + u'/' + name;
                if (!IsPendingFileName(name, &realName) || IsPendingFileInFlight(path))
                    continue;
                // The root is shared with the file store, so a temporary file the versions do not
                // account for is not simply removed there.
                if (directory == m_root && !committedHere(directory, realName)) {
                    settleInRoot(*listing, name, realName);
                } else if (committedHere(directory, realName) && QFile::rename(path, directory + u'/' + realName)) {
                    listing->files.remove(name);
                    listing->files.insert(realName);
                    m_result.named.append(directory + u'/' + realName);
                    log(QStringLiteral("gave the committed file its name: ") + directory + u'/' + realName);
                } else if (QFile::remove(path)) {
                    listing->files.remove(name);
                    m_result.removedTemporary.append(path);
                    log(QStringLiteral("removed the unfinished file ") + path);
                } else {
                    log(QStringLiteral("cannot remove the unfinished file ") + path);
                }
            }
        }
    }

    // A temporary file of the root that no version's change left: the file store's (File_Recovery).
    void settleInRoot(TListing &listing, const QString &name, const QString &realName)
    {
        // The outcome for the file is not returned directly, so the listing is corrected by asking
        // the disk whether the real name now exists.
        TFileStoreSweep settled;
        SettleRootTemporaryFile(m_connection.connection(), m_root, name, settled);
        m_result.removedTemporary.append(settled.removedTemporary);
        m_result.named.append(settled.named);
        listing.files.remove(name);
        if (QFileInfo::exists(m_root + u'/' + realName))
            listing.files.insert(realName);
        else
            listing.files.remove(realName);
    }

    // A stored file that stands in its document's folder and also in another directory the rows
    // may place it in is the original a move left behind: the one in the document's folder is
    // complete, so the original goes.
    void removeOriginals()
    {
        for (TStoredFile &file : m_files) {
            // Set for every file before any is passed over, because report reads it as missing
            // when empty.
            file.foundIn = whereNow(file);
            if (file.foundIn.isEmpty() || file.foundIn != file.home)
                continue;
            // An original goes only when its size equals that of the copy in the document's
            // folder. One of another size stays.
            const qint64 size = QFileInfo(file.home + u'/' + file.docMap).size();
            for (const QString &directory : std::as_const(file.directories)) {
                const QString original = directory + u'/' + file.docMap;
                if (directory == file.home || !holds(directory, file.docMap) || QFileInfo(original).size() != size)
                    continue;
                if (QFile::remove(original)) {
                    m_listings[directory].files.remove(file.docMap);
                    m_result.removedOriginals.append(original);
                    log(QStringLiteral("removed the original of a moved file: ") + original);
                }
            }
        }
    }

    void report()
    {
        // All expected paths are gathered before any directory is checked, since a file may be
        // named by any document.
        QSet<QString> named;
        for (const TStoredFile &file : std::as_const(m_files)) {
            if (file.foundIn.isEmpty()) {
                m_result.missing.append(file.versions);
                for (const QString &version : file.versions)
                    log(QStringLiteral("the file of version %1 is missing").arg(version));
            } else {
                named.insert(file.foundIn + u'/' + file.docMap);
            }
        }
        for (const TListing &listing : std::as_const(m_listings)) {
            if (listing.directory == m_root)
                continue; // the root also keeps the file store's table-bound files
            for (const QString &name : listing.files) {
                const QString path = listing.directory + u'/' + name;
                if (!named.contains(path) && !IsPendingFileName(name)) {
                    m_result.unnamed.append(path);
                    log(QStringLiteral("no version names the file ") + path);
                }
            }
        }
        // Hash order is not fixed, so sorting gives the same lists for the same findings.
        m_result.unnamed.sort();
        m_result.missing.sort();
    }

    void log(const QString &text) const { WriteLogLine(m_label + text); }

    Tx11AdoConnection &m_connection;
    TArchiveSweep &m_result;
    QString m_label;
    QString m_root;
    // The root comes first, then the folders' directories, without duplicates.
    QStringList m_directories;
    QHash<int, QString> m_folderDirectory;
    QHash<QString, TStoredFile> m_files; // by "Doc_id/Doc_map"
    QHash<QString, QStringList> m_byName; // the keys of m_files by Doc_map
    QHash<QString, TListing> m_listings; // by directory
};

} // namespace

TArchiveSweep SweepArchiveStorage(Tx11AdoConnection &connection)
{
    TArchiveSweep result;
    try {
        // The sweep writes straight into result, so whatever it did before an exception stays
        // listed there, alongside the reason in skipped.
        TSweep(connection, result).run();
    } catch (const std::exception &error) {
        result.skipped = ErrorText(error);
        WriteLogLine(QStringLiteral("Archive check %1:").arg(connection.Params().databaseName) + ErrorText(error));
    }
    return result;
}
