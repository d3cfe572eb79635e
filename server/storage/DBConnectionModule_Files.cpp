/*
 * Handles SQLite databases as whole files: creates an empty one, reads the administrator's hash
 * out of one, compacts one, and folds write-ahead logs back into their files. Compaction keeps a
 * fixed order: the sessions are asked to let go, one connection proves that it has the file alone,
 * a compact copy is written beside it, and a rename puts the copy in place. The inner steps throw
 * Exception; CompactDatabaseFile turns that into a result with a message.
 */
#include "server/storage/DBConnectionModule_Files.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqliteDialect.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/security/PasswordHash.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

QString InUseText()
{
    return SvrText(TSvrText::OtherConnectionsAreUsingTheDatabase);
}

// Whole division drops the rest: 2,559 bytes give 2. A missing file gives 0.
qint64 WholeKilobytes(const QString &file)
{
    return QFileInfo(file).size() / 1024;
}

// The text carries the markers @1 and @2, so each language can place the sizes where its sentence
// needs them.
QString SizesText(qint64 before, qint64 after)
{
    QString text = SvrText(TSvrText::DatabaseSizeBeforeCompactionAndAfter);
    text.replace(QStringLiteral("@1"), QString::number(before) + QStringLiteral(" KB"));
    text.replace(QStringLiteral("@2"), QString::number(after) + QStringLiteral(" KB"));
    return text;
}

// SQLite finds a log or journal by the database file's name, so one left behind could be applied
// to a later file of that name. Files that do not exist are passed over.
void RemoveWithCompanions(const QString &file)
{
    QFile::remove(file);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void ReplaceFile(const QString &copyFile, const QString &file)
{
    // Set before the rename, so the file never stands under its final name with the copy's
    // narrower owner-only permissions.
    QFile::setPermissions(copyFile, QFile::permissions(file));
    // rename() replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(copyFile).constData(), QFile::encodeName(file).constData()) != 0)
        throw Exception(SvrText(TSvrText::CannotReplaceTheDatabaseFile, file));
    // These belonged to the replaced file; SQLite must not find them beside the new content.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Fills the sizes as it goes and throws on failure, so sizeBeforeKb can be set in a result that is
// not ok.
void Compact(const TDbParams &database, int timeoutMs, TCompactResult &result)
{
    const TSqlDialect &dialect = DialectFor(database.engine);
    const QString file = dialect.databaseFilePath(database);
    if (file.isEmpty())
        throw Exception(SvrText(TSvrText::OnlyDatabaseFilesCanBeCompacted));
    // The name becomes part of a file path, so it is checked before anything on the disk is
    // touched.
    RequirePlainDatabaseName(database.databaseName);
    if (!QFileInfo::exists(file))
        throw Exception(SvrText(TSvrText::TheDatabaseDoesNotExist, database.databaseName));
    TDatabaseMaintenance maintenance(database);
    QString reason;
    if (!maintenance.releaseConnections(timeoutMs, &reason))
        throw Exception(reason);
    result.sizeBeforeKb = TakeDatabaseFileAlone(database, file);

    // The copy's name holds a ".", which no plain database name does.
    TDbParams copy = database;
    // For "archive.db" the copy is named "archive.compact" and its file "archive.compact.db". It
    // stays in the same folder, because rename() cannot move a file to another file system.
    copy.databaseName = QFileInfo(file).completeBaseName() + QStringLiteral(".compact");
    const QString copyFile = dialect.databaseFilePath(copy);
    // A copy left by an interrupted run would make the creation below fail, as that refuses an
    // existing file.
    RemoveWithCompanions(copyFile);
    try {
        // The engine writes into an empty file made beforehand, so the copy is never readable
        // by others, not even for a moment.
        CreateOwnerOnlyDatabaseFile(copy);
        dialect.writeCompactCopy(database, copy);
        ReplaceFile(copyFile, file);
    } catch (...) {
        // The original is untouched until the rename succeeds, so a failure before that costs only
        // the copy.
        RemoveWithCompanions(copyFile);
        throw;
    }
    result.sizeAfterKb = WholeKilobytes(file);
}

} // namespace

void CreateOwnerOnlyDatabaseFile(const TDbParams &params)
{
    if (!QDir().mkpath(params.dataPath))
        throw Exception(SvrText(TSvrText::CannotCreateTheFolder, params.dataPath));
    const QString file = TSqliteDialect::databaseFile(params);
    QFile newFile(file);
    // An empty file is an empty SQLite database; NewOnly never replaces an existing file.
    if (!newFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(
            SvrText(TSvrText::CannotCreateTheDatabaseFile, file + QStringLiteral(" (") + newFile.errorString() + u')'));
}

qint64 TakeDatabaseFileAlone(const TDbParams &database, const QString &file)
{
    TDbParams alone = database;
    // Changed on a copy of the parameters, so the one-second lock wait holds for this connection
    // alone.
    alone.busyTimeoutMs = 1000;
    TDbConnection connection(alone);
    if (!connection.dialect().takeDatabaseAlone(connection))
        throw Exception(InUseText());
    return WholeKilobytes(file);
}

// Looks in three places, newest knowledge last: sec_Users, then secPasswords, then User_pass; the
// first that is filled wins. A password found in plain text is hashed for the caller, and the file
// itself is not changed.
QString ReadJetAdminPassword(const QString &fileName, const QString &password, const QString &adminUserName)
{
    const std::unique_ptr<Tx11AdoConnection> connection = OpenJetConnection(fileName, password);
    if (!connection)
        return QString();
    try {
        TDbConnection &db = connection->connection();
        // Older layouts kept the administrator as row -1 of sec_Users, in plain text.
        if (db.dialect().tableExists(db, QStringLiteral("sec_Users"))) {
            const QString old =
                db.scalar(QStringLiteral("SELECT User_pass FROM sec_Users WHERE User_id = -1")).toString();
            if (!old.isEmpty())
                return IsPasswordHash(old) ? old : HashPassword(old);
        }
        // The hash is in secPasswords once the file has been upgraded, in User_pass before.
        const QString name = QStringLiteral(" FROM secUsers u WHERE lower(u.User_name) = lower(?)");
        // The inner SELECT gives NULL for a user without a secPasswords row; that becomes an empty
        // string and the search goes on to User_pass.
        const QString moved = db.dialect().tableExists(db, QStringLiteral("secPasswords"))
            ? db.scalar(QStringLiteral("SELECT (SELECT Pass_hash FROM secPasswords p WHERE p.User_id = u.User_id)")
                            + name,
                        {adminUserName})
                  .toString()
            : QString();
        if (!moved.isEmpty())
            return moved;
        const QString stored = db.scalar(QStringLiteral("SELECT u.User_pass") + name, {adminUserName}).toString();
        // The token only marks that the hash is kept elsewhere. Reaching it here means no hash was
        // found there, so the answer is empty.
        return stored.isEmpty() || stored == StoredPasswordToken() ? QString() : HashOfStoredPassword(stored);
    } catch (const Exception &error) {
        // The caller sees a failed query as "no password"; only the log tells the two apart.
        WriteLogLine(error.message());
        return QString();
    }
}

bool ChangeJetPassword(const QString &fileName, const QString &oldPassword, const QString &newPassword)
{
    Q_UNUSED(oldPassword)
    Q_UNUSED(newPassword)
    WriteLogLine(QStringLiteral("Database files have no password of their own; nothing to change for ") + fileName);
    return true;
}

TCompactResult CompactDatabaseFile(const TDbParams &database, int timeoutMs)
{
    TCompactResult result;
    try {
        Compact(database, timeoutMs, result);
        result.ok = true;
        result.message = SizesText(result.sizeBeforeKb, result.sizeAfterKb);
    } catch (const std::exception &error) {
        result.message = ErrorText(error);
    }
    WriteLogLine(result.message);
    return result;
}

TCompactResult CompactJetDatabase()
{
    TMMConnectionSettings settings;
    settings.InitConn();
    QString name = settings.ReadDatasourceDBSettings();
    if (name.isEmpty()) {
        // Without a recorded default, the settings read under an empty name are tried; if they
        // name a database, it is saved and becomes the default for later runs.
        if (settings.ReadDBSettings(QString()) && !settings.DatabaseNAme.isEmpty()) {
            name = settings.DatabaseNAme;
            settings.SaveDBSettings();
            RememberDefaultDatabase(name);
        }
    }
    // Starts again from the defaults, so nothing of the read above mixes with the values read by
    // name. With a blank name the defaults alone go to the check below.
    settings.InitConn();
    if (!IsBlank(name))
        settings.ReadDBSettings(name);
    TCompactResult result;
    if (settings.EngineType != etAccess || settings.DataPath.isEmpty() || settings.DatabaseNAme.isEmpty()) {
        result.message = SvrText(TSvrText::TheDefaultDatabaseIsNotA);
        WriteLogLine(result.message);
        return result;
    }
    if (!ConfirmDbQuestion(SvrText(TSvrText::AttemptToCompactAndRepairThe)))
        return result;
    return CompactDatabaseFile(DbParamsFromSettings(settings));
}

void CloseAllAdoConnections()
{
    RequestReleaseOfAllConnections();
}

bool WriteDatabaseFileWhole(const TDbParams &database)
{
    const QString file = TSqliteDialect::databaseFile(database);
    if (!QFileInfo::exists(file))
        return true;
    {
        // The block closes this connection before the check below: SQLite removes the "-wal" file
        // when the last connection closes, so checking earlier would still find it.
        TDbConnection db(database);
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return !QFileInfo::exists(file + QStringLiteral("-wal"));
}

void WriteDatabaseFilesWhole(const QStringList &folders)
{
    QStringList seen;
    for (const QString &folder : folders) {
        // Resolves links, so a folder reached by two paths is handled once; a folder that does not
        // exist gives an empty path and is skipped.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.append(canonical);
        // The list is complete before the loop starts, so logs that disappear during the work do
        // not disturb it.
        const QStringList logs = QDir(canonical).entryList({QStringLiteral("*.db-wal")}, QDir::Files);
        for (const QString &log : logs) {
            TDbParams database;
            database.engine = DbEngine::Sqlite;
            database.dataPath = canonical + u'/';
            // "archive.db-wal" loses its last 7 characters and gives "archive"; with the folder's
            // closing slash this leads back to "archive.db".
            database.databaseName = log.chopped(int(QStringLiteral(".db-wal").size()));
            // Caught for each file, so one that fails does not keep the others from being written.
            try {
                if (!WriteDatabaseFileWhole(database))
                    WriteLogLine(
                        QStringLiteral("Stop: the database file %1 is still open elsewhere; its -wal file stays")
                            .arg(TSqliteDialect::databaseFile(database)));
            } catch (const std::exception &failure) {
                WriteLogLine(QStringLiteral("Stop: the database file %1 could not be written whole: %2")
                                 .arg(TSqliteDialect::databaseFile(database), ErrorText(failure)));
            }
        }
    }
}
