/*
 * Creates, fills, drops and restores databases, both files of the file engine and databases on a
 * PostgreSQL server. The create, drop and attach calls test the trimmed name first; the helpers
 * below them throw or return a text, which these calls turn into a logged message, a copy in
 * *error and a false result. Creating makes an empty database, opens it, runs the schema script
 * and then adds users and settings, while attaching lets pg_restore fill the empty database. Both
 * refuse a database that already exists before they make one, because their clean-up after a later
 * failure drops the database.
 */
#include "server/storage/DBConnectionModule_Create.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/PostgresDialect.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "db/SqliteDialect.h"
#include "server/base/Database_Identity.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordHash.h"
#include "server/security/Table_Rights.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/DB_Upgrade.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// How long dropping a database file waits for the sessions on it to let go.
constexpr int kReleaseTimeoutMs = ServerLimitDefaultMs(TServerLimit::ReleaseTimeout);

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

QString CreateFailedText()
{
    return SvrText(TSvrText::ErrorWhileCreatingDatabase);
}

QString AttachFailedText()
{
    return SvrText(TSvrText::ErrorWhileAttachingDatabase);
}

QString DropFailedText()
{
    return SvrText(TSvrText::NoAuthorityToDeleteThePostgreSQL);
}

// Joins a general text and the engine's reason on two lines. An empty reason gives the text alone,
// so "Failed" with no reason stays "Failed" without a trailing line break.
QString WithReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

// Logs the text and hands it to the caller; always false.
bool Fail(QString *error, const QString &text)
{
    // Logging comes before the test of the pointer, so a caller that passes no error string still
    // leaves the text in the log. Successful calls do not touch *error.
    WriteLogLine(text);
    if (error)
        *error = text;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Scripts and creation
// ---------------------------------------------------------------------------------------------

// RunSqlScript with the failing statement's message in *reason.
bool RunScript(Tx11AdoConnection &connection, const QString &script, QString *reason)
{
    // A closed connection gives false with *reason left as it was and nothing logged, so a caller
    // cannot count on a text for every failure.
    if (!connection.Connected())
        return false;
    // Statements run one by one and no transaction is opened here: when the third fails, the first
    // two stay as they are. Creation copes with this by dropping the whole database.
    for (const QString &statement : SplitSqlStatements(script)) {
        try {
            connection.ExecuteSQL(statement);
        } catch (const std::exception &error) {
            *reason = ErrorText(error);
            // The failing statement is logged after the message, since the message alone need not
            // show which part of a long script it came from. Only the message goes to the caller.
            LogSqlError(*reason + u':' + statement);
            LogSqlError(QString(30, u'-'));
            return false;
        }
    }
    return true;
}

// The schema script, then the first users when asked for; throws Exception.
void FillNewDatabase(Tx11AdoConnection &connection, const TMMConnectionSettings &settings, bool withUsers,
                     TDbProgressSteps &progress)
{
    const QString script = GetCreateScript(connection.Params().engine);
    // GetCreateScript has already stripped the comments, so a script made of nothing but comments
    // counts as empty here too. Without this test it would run no statement, and RunScript would
    // report success for a database without tables.
    if (script.trimmed().isEmpty())
        throw Exception(SvrText(TSvrText::CreationScriptEmpty));
    QString reason;
    if (!RunScript(connection, script, &reason))
        throw Exception(reason);
    progress.step();
    // The users are optional, but the two calls after this block run for each new database, with
    // or without them. They come after the schema script because they work on the database it has
    // just built.
    if (withUsers)
        InitUsersAndSettings(connection, settings.AdminGroupName, settings.AdminUserName, settings.AdminUserPass);
    AddMissingClientSettings(connection);
    EnsureDatabaseIdentity(connection);
    progress.step();
}

QString ExistsText(const QString &name)
{
    return SvrText(TSvrText::TheDatabaseAlreadyExists2, name);
}

// Makes an empty database of that name on the server. Returns why it could not (a name that
// exists, or the engine's refusal after failedText), else an empty text.
QString CreateEmptyServerDatabase(const TDbParams &params, const QString &name, const QString &failedText)
{
    // The result is a text instead of an exception: empty means the database was made. An existing
    // name gives its own text without failedText, while a refusal by the engine puts failedText on
    // the first line and the engine's message below it.
    const TSqlDialect &dialect = DialectFor(DbEngine::Postgres);
    try {
        if (dialect.databaseExists(params))
            return ExistsText(name);
        dialect.createDatabase(params);
    } catch (const Exception &failure) {
        return WithReason(failedText, failure.message());
    }
    return QString();
}

// Removes a database that could not be finished; a failure to remove it only goes to the log.
void DropUnfinishedDatabase(DbEngine engine, const TDbParams &params)
{
    // This runs while another failure is being reported. Letting a second exception out would hide
    // the first reason from the caller, so it is logged here and goes no further.
    try {
        DialectFor(engine).dropDatabase(params);
    } catch (const Exception &failure) {
        WriteLogLine(failure.message());
    }
}

// The database file of the settings: their data folder and their name, trimmed.
TDbParams FileDatabaseParams(const TMMConnectionSettings &settings)
{
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = settings.DataPath;
    params.databaseName = settings.DatabaseNAme.trimmed();
    return params;
}

// The settings are not const because the group, user and password are overwritten with the
// defaults; after a successful call the caller can read from them which account was made.
bool CreateJet(TMMConnectionSettings &settings, QString *error, bool showing)
{
    // The five steps are: file made, connection opened, schema run, users and settings written,
    // finished. The third and fourth are counted inside FillNewDatabase, so a change to its step
    // calls changes the total needed here and in CreateServerDatabase.
    TDbProgressSteps progress(showing, SvrText(TSvrText::CreatingTheDatabase), settings.DatabaseNAme, 5);
    const TDbParams params = FileDatabaseParams(settings);
    const QString nameError = PlainDatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    if (params.dataPath.trimmed().isEmpty())
        return Fail(error, SvrText(TSvrText::TheFolderOfTheDatabaseFiles));
    // This has to come before the file is made: the handler further down drops the database file,
    // which must not be one that was there before the call.
    if (QFileInfo::exists(TSqliteDialect::databaseFile(params)))
        return Fail(error, ExistsText(params.databaseName));
    try {
        CreateOwnerOnlyDatabaseFile(params);
    } catch (const Exception &failure) {
        // A failure to make the file returns without a drop, unlike the failures after it.
        return Fail(error, WithReason(CreateFailedText(), failure.message()));
    }
    progress.step();
    try {
        // The connection is local to the try block, so it is destroyed before the handler drops
        // the file it was opened on.
        Tx11AdoConnection connection(params);
        connection.OpenConnection();
        progress.step();
        // Whatever account the caller put into the settings is replaced. CreateServerDatabase
        // differs: it uses the account of the settings, and only when InitUSerData is set.
        TMMConnectionSettings defaults;
        defaults.InitConn();
        settings.AdminGroupName = defaults.AdminGroupName;
        settings.AdminUserName = defaults.AdminUserName;
        settings.AdminUserPass = defaults.AdminUserPass;
        FillNewDatabase(connection, settings, true, progress);
    } catch (const std::exception &failure) {
        DropUnfinishedDatabase(DbEngine::Sqlite, params);
        return Fail(error, WithReason(CreateFailedText(), ErrorText(failure)));
    }
    progress.step();
    return true;
}

bool CreateServerDatabase(const TMMConnectionSettings &settings, QString *error, bool showing)
{
    TDbProgressSteps progress(showing, SvrText(TSvrText::CreatingTheDatabase), settings.DatabaseNAme, 5);
    const QString name = settings.DatabaseNAme.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    if (settings.UseSQLAnotherDBPath)
        return Fail(error, SvrText(TSvrText::ASeparateDataFolderCannotBe));
    const TDbParams params = ServerDatabaseParams(settings, name);
    // From here on the database exists on the server, so each later failure has to go through the
    // handler that drops it. A failure of this call itself returns directly, which leaves an
    // existing database of that name alone.
    const QString createError = CreateEmptyServerDatabase(params, name, CreateFailedText());
    if (!createError.isEmpty())
        return Fail(error, createError);
    progress.step();
    try {
        Tx11AdoConnection connection(params);
        connection.OpenConnection();
        progress.step();
        FillNewDatabase(connection, settings, settings.InitUSerData, progress);
    } catch (const std::exception &failure) {
        DropUnfinishedDatabase(DbEngine::Postgres, params);
        return Fail(error, WithReason(CreateFailedText(), ErrorText(failure)));
    }
    progress.step();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dump restore
// ---------------------------------------------------------------------------------------------

} // namespace

// Runs a PostgreSQL command line program and waits for it to end; failure is an exception. The
// arguments are the leading ones, then the connection options, then the trailing ones. Host "db1",
// port 5432 and user "app" give --host=db1 --port=5432 --username=app in the middle. An empty host
// or user leaves its option out, so the tool falls back on its own default.
void RunPostgresTool(const QString &tool, const QStringList &leading, const TDbParams &params,
                     const QStringList &trailing, const QString &errorPrefix)
{
    QStringList arguments = leading;
    if (!params.host.isEmpty())
        arguments << QStringLiteral("--host=") + params.host;
    arguments << QStringLiteral("--port=") + QString::number(params.port);
    if (!params.userName.isEmpty())
        arguments << QStringLiteral("--username=") + params.userName;
    arguments << trailing;

    // The search path wins over the fixed folder, which is tried only when the tool is not found
    // there. If it is missing from both, the start fails and the exception names the tool.
    const QString onPath = QStandardPaths::findExecutable(tool);
    const QString program = onPath.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin/") + tool : onPath;
    QProcess process;
    // The password goes to the child's environment only, never to its command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A password inherited from the server's own environment is removed first. Otherwise, with no
    // password in the parameters, the tool would silently log in with the inherited one.
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!params.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), params.password);
    process.setProcessEnvironment(environment);
    // The arguments go as a list and no shell is involved, so spaces or quotes in a file name need
    // no escaping.
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw Exception(tool + QStringLiteral(": ") + process.errorString());
    // -1 means no time limit, since a large dump can take far longer than the default 30 seconds
    // of QProcess. The calling thread is blocked until the tool ends.
    process.waitForFinished(-1);
    // Both tests are needed: the exit code means nothing after a crash, and a normal exit can
    // still carry a non-zero code. The tool's error output becomes the message, after the caller's
    // prefix.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(errorPrefix + QString::fromUtf8(process.readAllStandardError()).trimmed());
}

namespace {

// Restores the dump into the existing empty database; throws Exception with pg_restore's text.
void RestoreDump(const TDbParams &params, const QString &dumpFile)
{
    // A plain name holds no "=", so pg_restore cannot take it for a connection string.
    RunPostgresTool(QStringLiteral("pg_restore"),
                    {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("--no-password")},
                    params,
                    {QStringLiteral("--dbname=") + TPostgresDialect::serverDatabaseName(params.databaseName),
                     QFileInfo(dumpFile).absoluteFilePath()},
                    QString());
}

// Opens its own connection to the restored database and throws if the system's tables are missing.
// That test precedes the change of rights, so a foreign dump is turned away before anything in it
// is altered.
void RequireCompatible(const TDbParams &params)
{
    Tx11AdoConnection connection(params);
    connection.OpenConnection();
    if (!IsDatabaseCompatible(connection))
        throw Exception(SvrText(TSvrText::TheDumpDoesNotHoldA));
    // The dump holds the client role's rights and views as the server that made it kept them (a
    // restore takes the live database's name, whose rights this process made already).
    RestrictTheServersClientRole(connection.connection());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

QString GetCreateScript(DbEngine engine)
{
    return StripSqlComments(DatabaseCreateScript(DialectFor(engine)));
}

bool RunSqlScript(Tx11AdoConnection &connection, const QString &script)
{
    // The reason is dropped here, so callers learn only true or false; the message of a failed
    // statement is in the SQL log.
    QString reason;
    return RunScript(connection, script, &reason);
}

// Replaces all users with one group and one user inside it, and writes the first settings.
// Existing rows of secUsers and secPasswords are deleted, so calling this on a database in use
// would remove its accounts.
void InitUsersAndSettings(Tx11AdoConnection &connection, const QString &groupName, const QString &userName,
                          const QString &password)
{
    TDbConnection &db = connection.connection();
    // Hashing is slow on purpose; it is done before the transaction takes the write lock.
    const QString hash = HashPassword(password);
    const TSettingRowDef *backupPath = FindSettingRowDef(SettingId::BackupPath);
    try {
        // One transaction covers the users, the password and the settings. The commit is the last
        // statement, so an exception from any earlier one skips it.
        TDbTransaction transaction(db);
        connection.ExecuteSQL(QStringLiteral("DELETE FROM secUsers"));
        connection.ExecuteSQL(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) "
                                             "VALUES (1, 0, ?, 4095)"),
                              {groupName});
        connection.ExecuteSQL(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, "
                                             "Features) VALUES (2, 1, ?, ?, 4095)"),
                              {userName, StoredPasswordToken()});
        connection.ExecuteSQL(QStringLiteral("DELETE FROM secPasswords"));
        // The hash is stored apart from the user row, whose User_pass holds only
        // StoredPasswordToken. The 2 must match the User_id inserted above, as the group has id 1
        // and no password.
        StorePasswordHash(db, 2, hash);
        connection.SetSetting(SettingId::Version, QStringLiteral("Version"), AppVersion());
        connection.SetSetting(SettingId::DoBackup, QStringLiteral("DoBackup"), false);
        connection.SetSetting(SettingId::BackupPath, QStringLiteral("BackupPath"), SettingRowDefault(*backupPath));
        connection.SetSetting(SettingId::BackupCount, QStringLiteral("BackupCount"), 1);
        connection.SetSetting(SettingId::BackupLastDate, QStringLiteral("BackupLastDate"), QStringLiteral("0"));
        transaction.commit();
    } catch (const std::exception &error) {
        // The message is kept on the connection as well as thrown, and any standard exception
        // leaves here as an Exception with the same text.
        connection.LastError = ErrorText(error);
        throw Exception(connection.LastError);
    }
}

// ---------------------------------------------------------------------------------------------
// Creating, dropping, attaching
// ---------------------------------------------------------------------------------------------

bool CreateJetDatabase(TMMConnectionSettings &settings, QString *error)
{
    return CreateJet(settings, error, false);
}

bool CreateJetDatabaseShowing(TMMConnectionSettings &settings, QString *error)
{
    return CreateJet(settings, error, true);
}

bool CreateSqlDatabase(const TMMConnectionSettings &settings, QString *error)
{
    return CreateServerDatabase(settings, error, false);
}

bool CreateSqlDatabaseShowing(const TMMConnectionSettings &settings, QString *error)
{
    return CreateServerDatabase(settings, error, true);
}

bool DropSqlDatabase(const QString &databaseName, const TMMConnectionSettings &server, QString *error)
{
    TDbProgressSteps progress(true, SvrText(TSvrText::DeletingTheDatabase), databaseName, 2);
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    try {
        progress.step();
        DialectFor(DbEngine::Postgres).dropDatabase(ServerDatabaseParams(server, name));
        progress.step();
    } catch (const Exception &failure) {
        return Fail(error, WithReason(DropFailedText(), failure.message()));
    }
    return true;
}

bool DropJetDatabase(const TMMConnectionSettings &settings, QString *error)
{
    const TDbParams params = FileDatabaseParams(settings);
    const QString nameError = PlainDatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    const QString file = TSqliteDialect::databaseFile(params);
    // A file that is already gone counts as dropped, so repeating the call succeeds.
    if (!QFileInfo::exists(file))
        return true;
    try {
        // The maintenance object is made before the connections are released and lives to the end
        // of the block, so it spans the release, the taking of the file and the drop.
        TDatabaseMaintenance maintenance(params);
        QString reason;
        // Sessions that do not let go within kReleaseTimeoutMs stop the drop with the file still
        // in place. The reason is thrown so that it takes the same way out as the failures below.
        if (!maintenance.releaseConnections(kReleaseTimeoutMs, &reason))
            throw Exception(reason);
        TakeDatabaseFileAlone(params, file);
        DialectFor(DbEngine::Sqlite).dropDatabase(params);
    } catch (const Exception &failure) {
        return Fail(error, failure.message());
    }
    return true;
}

bool AttachSqlDatabase(const QString &databaseName, const QString &dumpFile, const TMMConnectionSettings &server,
                       QString *error)
{
    TDbProgressSteps progress(true, SvrText(TSvrText::AttachingTheDatabase), databaseName, 3);
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    // Tested before anything is made on the server, so a wrong path leaves no empty database
    // behind. A folder fails the test as well as a missing file.
    if (!QFileInfo(dumpFile).isFile())
        return Fail(error, WithReason(AttachFailedText(), SvrText(TSvrText::TheFileDoesNotExist, dumpFile)));
    const TDbParams params = ServerDatabaseParams(server, name);
    const QString createError = CreateEmptyServerDatabase(params, name, AttachFailedText());
    if (!createError.isEmpty())
        return Fail(error, createError);
    progress.step();
    try {
        RestoreDump(params, dumpFile);
        progress.step();
        // A restore that ran without error is not enough: a valid dump of some other program's
        // database is refused here, and the handler then drops what was restored.
        RequireCompatible(params);
        progress.step();
    } catch (const std::exception &failure) {
        DropUnfinishedDatabase(DbEngine::Postgres, params);
        return Fail(error, WithReason(AttachFailedText(), ErrorText(failure)));
    }
    return true;
}
