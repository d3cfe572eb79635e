#include "server/storage/DBConnectionModule.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/PostgresDialect.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "db/SqliteDialect.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/base/Server_Setup.h"
#include "server/security/PasswordHash.h"
#include "server/security/Table_Rights.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DB_Upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <cstdio>

namespace {

// How long dropping a database file waits for the sessions on it to let go.
constexpr int kReleaseTimeoutMs = 10000;

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------

struct HookStore
{
    QMutex mutex;
    TDbLifeHooks hooks;
};

HookStore &hookStore()
{
    static HookStore store;
    return store;
}

template <typename Member>
void SetHook(Member TDbLifeHooks::*member, Member hook)
{
    HookStore &store = hookStore();
    const QMutexLocker locker(&store.mutex);
    store.hooks.*member = std::move(hook);
}

std::optional<bool> AskLanguage()
{
    const auto hook = DbLifeHooks().askLanguage;
    if (hook)
        return hook();
    WriteLogLine(QStringLiteral("Language question: no window to ask; the current language stays."));
    return IsRightToLeft();
}

bool Confirm(const QString &question)
{
    const auto hook = DbLifeHooks().confirm;
    if (hook)
        return hook(question);
    WriteLogLine(question + QStringLiteral(" - no window to ask; the answer is No."));
    return false;
}

// Reports the steps of an interactive routine to the progress hook; closes the window when it
// goes out of scope, whatever happened.
class Progress
{
public:
    Progress(bool shown, const QString &caption, const QString &text, int steps)
        : m_shown(shown),
          m_report{caption, text, 0, steps, false}
    {
        report();
    }
    ~Progress()
    {
        m_report.finished = true;
        report();
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void step()
    {
        ++m_report.step;
        report();
    }

private:
    void report() const
    {
        if (m_shown)
            ReportDbProgress(m_report);
    }

    bool m_shown;
    TDbProgress m_report;
};

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

QString CreateFailedText()
{
    return LangText(QStringLiteral("خطأ عند إنشاء قاعدة البيانات."), QStringLiteral("Error While Creating Database."));
}

QString AttachFailedText()
{
    return LangText(QStringLiteral("خطأ عند ربط قاعدة البيانات."), QStringLiteral("Error While Attaching Database."));
}

QString DropFailedText()
{
    return LangText(QStringLiteral("لا توجد صلاحية لحذف قاعدة بيانات PostgreSQL.برجاء إخبار مدير النظام لحذفها."),
                    QStringLiteral("No Authority to Delete the PostgreSQL Database,Please tell Administrator "
                                   "to delete it Manualy."));
}

QString WithReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

// Logs the text and hands it to the caller; always false.
bool Fail(QString *error, const QString &text)
{
    WriteLogLine(text);
    if (error)
        *error = text;
    return false;
}

void RequirePlainName(const QString &name)
{
    const QString error = PlainDatabaseNameError(name);
    if (!error.isEmpty())
        throw Exception(error);
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

std::atomic<int> &lastEngine()
{
    static std::atomic<int> engine{etNone};
    return engine;
}

// Writes a setting of the server's settings file; a file that cannot be written is logged.
void WriteIniLogged(const QString &section, const QString &key, const QVariant &value)
{
    try {
        WriteIni(section, key, value);
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
}

void RememberDefaultDatabase(const QString &name)
{
    WriteIniLogged(QStringLiteral("Connection"), QStringLiteral("DataSource"), name);
    WriteIniLogged(QStringLiteral("Settings"), QStringLiteral("DataSource"), name);
}

// The language question of a first start; the choice becomes the reading order and is
// remembered. False when the user cancelled.
bool AskAndRememberLanguage()
{
    const std::optional<bool> rightToLeft = AskLanguage();
    if (!rightToLeft)
        return false;
    SetRightToLeft(*rightToLeft);
    WriteIniLogged(QStringLiteral("Language"), QStringLiteral("LastLanguage"), *rightToLeft ? 1 : 0);
    return true;
}

// "host", "host:port" or "[v6 address]:port"; an address with several colons and no brackets
// is all host.
void SplitServerName(const QString &serverName, TDbParams &params)
{
    QString host = serverName.trimmed();
    QString port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close > 0) {
            port = host.mid(close + 1).startsWith(u':') ? host.mid(close + 2) : QString();
            host = host.mid(1, close - 1);
        }
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    params.host = host;
    bool ok = false;
    const int number = port.toInt(&ok);
    if (ok && number > 0 && number < 65536)
        params.port = number;
}

TDbParams ServerParams(const TMMConnectionSettings &settings, const QString &databaseName)
{
    TMMConnectionSettings server = settings;
    server.EngineType = etSQLServer;
    server.DatabaseNAme = databaseName;
    return DbParamsFromSettings(server);
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void CloseFully(Tx11AdoConnection &connection)
{
    while (connection.Connected())
        connection.Close();
}

// Who opens a database: the server program its default database (saved as the default once
// open), the server program a database it names, or a client's session, which leaves every
// process-wide value alone.
enum class Opener { ProgramDefault, ProgramNamed, Session };

// Opens the settings' database into the connection. A named database that fails is only
// logged; the default database's failure is logged as the connection error.
// Makes the client role ready on the database, once per database for this process.
void PrepareClientRole(const TDbParams &params)
{
    static QMutex mutex;
    static QSet<QString> prepared;
    const QString key = DatabaseKey(params) + u'/' + params.userName; // the role is the login's
    const QMutexLocker lock(&mutex);
    if (prepared.contains(key))
        return;
    TDbConnection server(params);
    RestrictClientRole(server, ServerOnlyTables(), ClientTextNeverWrites());
    prepared.insert(key);
}

// A session's connection on the server engine logs in as the server's own login, which writes
// what the server writes after its checks (an apply and its postings, the methods' rows); the
// client's SQL text runs on a second connection of the session, logged in as the client role
// (Tx11AdoConnection::clientConnection), which cannot write what client text never writes.
void OpenSessionConnection(Tx11AdoConnection &connection, TDbParams params)
{
    if (params.engine == DbEngine::Postgres)
        PrepareClientRole(params);
    connection.SetParams(params);
    connection.SetClientSqlAsClientRole(params.engine == DbEngine::Postgres);
    connection.OpenConnection();
}

// The first-open hook, once per database while it is set; later openers of the database wait
// until it has run.
void RunFirstOpenHook(Tx11AdoConnection &connection, const TDbParams &params)
{
    const auto hook = DbLifeHooks().firstOpen;
    if (!hook)
        return;
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<std::once_flag>> flags;
    std::shared_ptr<std::once_flag> flag;
    {
        const std::lock_guard lock(mutex);
        std::shared_ptr<std::once_flag> &entry = flags[DatabaseKey(params)];
        if (!entry)
            entry = std::make_shared<std::once_flag>();
        flag = entry;
    }
    std::call_once(*flag, [&] {
        try {
            hook(connection);
        } catch (const std::exception &error) {
            WriteLogLine(ErrorText(error));
        }
    });
}

bool OpenWithSettings(Tx11AdoConnection &connection, const TMMConnectionSettings &settings, Opener opener,
                      TConnectionLease *lease, QString *reason = nullptr)
{
    const bool named = opener != Opener::ProgramDefault;
    TDbParams params;
    try {
        RequirePlainName(settings.DatabaseNAme.trimmed());
        params = DbParamsFromSettings(settings);
        params.databaseName = settings.DatabaseNAme.trimmed();
        CloseFully(connection);
        if (opener == Opener::Session) {
            OpenSessionConnection(connection, params);
        } else {
            connection.SetParams(params);
            connection.SetClientSqlAsClientRole(false);
            lastEngine().store(settings.EngineType);
            connection.OpenConnection();
        }
    } catch (const std::exception &error) {
        if (reason)
            *reason = ErrorText(error);
        if (named)
            WriteLogLine(ErrorText(error));
        else
            WriteLogLine(LangText(QStringLiteral("خطأ فى الإتصال بقاعدة البيانات."),
                                  QStringLiteral("Error in Datbase Connecttion."))
                         + u' ' + ErrorText(error));
        return false;
    }
    QString busy;
    if (lease && !lease->attach(params, &busy)) {
        CloseFully(connection);
        WriteLogLine(busy);
        if (reason)
            *reason = busy;
        return false;
    }
    RunFirstOpenHook(connection, params);
    if (!named) {
        settings.SaveDBSettings();
        WriteIniLogged(QStringLiteral("Connection"), QStringLiteral("DataSource"), settings.DatabaseNAme);
    }
    return true;
}

// The settings of a database named by a client or the server's windows: [Port] of the
// server's settings file. Nothing (the reason in the daily log) for a name that is not plain.
std::optional<TMMConnectionSettings> NamedDatabaseSettings(const QString &databaseName)
{
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty()) {
        WriteLogLine(nameError);
        return std::nullopt;
    }
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(name, settings);
    settings.IsStandalone = false;
    return settings;
}

bool ConnectNamed(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease)
{
    const std::optional<TMMConnectionSettings> settings = NamedDatabaseSettings(databaseName);
    if (!settings)
        return false;
    SetCurrentConnectionSettings(*settings);
    return OpenWithSettings(connection, *settings, Opener::ProgramNamed, lease);
}

// The server's default database for a client's session, as the settings files name it; nothing
// (the reason in the daily log) when none is configured.
std::optional<TMMConnectionSettings> SessionDefaultSettings()
{
    std::optional<TMMConnectionSettings> settings = ConfiguredDefaultDatabase();
    if (!settings || IsBlank(settings->DatabaseNAme)) {
        WriteLogLine(LangText(QStringLiteral("لم تحدد قاعدة بيانات افتراضية للخادم."),
                              QStringLiteral("The server has no default database.")));
        return std::nullopt;
    }
    settings->IsStandalone = false;
    return settings;
}

bool ConnectDefault(Tx11AdoConnection &connection, TConnectionLease *lease)
{
    SetRightToLeft(false);
    const std::optional<TMMConnectionSettings> configured = TakeDefaultDatabase();
    if (!configured)
        return false;
    TMMConnectionSettings settings = *configured;
    if (settings.DatabaseNAme.isEmpty()) {
        if (!AskAndRememberLanguage())
            return false;
        const std::optional<TMMConnectionSettings> made = RunNewConnectionWizard();
        if (!made)
            return false;
        settings = *made;
    }
    if (IsBlank(settings.DatabaseNAme))
        return false;
    SetCurrentConnectionSettings(settings);
    const bool connected = OpenWithSettings(connection, settings, Opener::ProgramDefault, lease);
    if (!connected && Confirm(LangText(QStringLiteral("انشاء اتصال جديد"), QStringLiteral("Create new connection ")))
        && AskAndRememberLanguage())
        RunNewConnectionWizard();
    return connected;
}

// ---------------------------------------------------------------------------------------------
// Scripts and creation
// ---------------------------------------------------------------------------------------------

// RunSqlScript with the failing statement's message in *reason.
bool RunScript(Tx11AdoConnection &connection, const QString &script, QString *reason)
{
    if (!connection.Connected())
        return false;
    for (const QString &statement : SplitSqlStatements(script)) {
        try {
            connection.ExecuteSQL(statement);
        } catch (const std::exception &error) {
            *reason = ErrorText(error);
            LogSqlError(*reason + u':' + statement);
            LogSqlError(QString(30, u'-'));
            return false;
        }
    }
    return true;
}

// The schema script, then the first users when asked for; throws Exception.
void FillNewDatabase(Tx11AdoConnection &connection, const TMMConnectionSettings &settings, bool withUsers,
                     Progress &progress)
{
    const QString script = GetCreateScript(connection.Params().engine);
    if (script.trimmed().isEmpty())
        throw Exception(QStringLiteral("The creation script is empty."));
    QString reason;
    if (!RunScript(connection, script, &reason))
        throw Exception(reason);
    progress.step();
    if (withUsers)
        InitUsersAndSettings(connection, settings.AdminGroupName, settings.AdminUserName, settings.AdminUserPass);
    AddMissingClientSettings(connection);
    progress.step();
}

// Makes the empty database file, readable and writable by its owner only; throws when it exists
// or cannot be made.
void CreateOwnerOnlyFile(const TDbParams &params)
{
    if (!QDir().mkpath(params.dataPath))
        throw Exception(LangText(QStringLiteral("تعذر إنشاء المجلد: "), QStringLiteral("Cannot create the folder: "))
                        + params.dataPath);
    const QString file = TSqliteDialect::databaseFile(params);
    QFile newFile(file);
    // An empty file is an empty SQLite database; NewOnly never replaces an existing file.
    if (!newFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(LangText(QStringLiteral("تعذر إنشاء ملف قاعدة البيانات: "),
                                 QStringLiteral("Cannot create the database file: "))
                        + file + QStringLiteral(" (") + newFile.errorString() + u')');
}

QString ExistsText(const QString &name)
{
    return LangText(QStringLiteral("قاعدة البيانات موجودة بالفعل: "), QStringLiteral("The database already exists: "))
        + name;
}

// Makes an empty database of that name on the server. Returns why it could not (a name that
// exists, or the engine's refusal after failedText), else an empty text.
QString CreateEmptyServerDatabase(const TDbParams &params, const QString &name, const QString &failedText)
{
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
    try {
        DialectFor(engine).dropDatabase(params);
    } catch (const Exception &failure) {
        WriteLogLine(failure.message());
    }
}

bool CreateJet(TMMConnectionSettings &settings, QString *error, bool showing)
{
    Progress progress(showing,
                      LangText(QStringLiteral("إنشاء قاعدة البيانات"), QStringLiteral("Creating the database")),
                      settings.DatabaseNAme, 5);
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = settings.DataPath;
    params.databaseName = settings.DatabaseNAme.trimmed();
    const QString nameError = PlainDatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    if (params.dataPath.trimmed().isEmpty())
        return Fail(error,
                    LangText(QStringLiteral("لم يحدد مجلد قواعد البيانات."),
                             QStringLiteral("The folder of the database files is not set.")));
    if (QFileInfo::exists(TSqliteDialect::databaseFile(params)))
        return Fail(error, ExistsText(params.databaseName));
    try {
        CreateOwnerOnlyFile(params);
    } catch (const Exception &failure) {
        return Fail(error, WithReason(CreateFailedText(), failure.message()));
    }
    progress.step();
    try {
        Tx11AdoConnection connection(params);
        connection.OpenConnection();
        progress.step();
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
    Progress progress(showing,
                      LangText(QStringLiteral("إنشاء قاعدة البيانات"), QStringLiteral("Creating the database")),
                      settings.DatabaseNAme, 5);
    const QString name = settings.DatabaseNAme.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    if (settings.UseSQLAnotherDBPath)
        return Fail(error,
                    LangText(QStringLiteral("لا يمكن اختيار مجلد آخر لبيانات قاعدة بيانات الخادم."),
                             QStringLiteral("A separate data folder cannot be chosen for a database on the "
                                            "database server.")));
    const TDbParams params = ServerParams(settings, name);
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

    const QString onPath = QStandardPaths::findExecutable(tool);
    const QString program = onPath.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin/") + tool : onPath;
    QProcess process;
    // The password goes to the child's environment only, never to its command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!params.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), params.password);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw Exception(tool + QStringLiteral(": ") + process.errorString());
    process.waitForFinished(-1);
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

void RequireCompatible(const TDbParams &params)
{
    Tx11AdoConnection connection(params);
    connection.OpenConnection();
    if (!IsDatabaseCompatible(connection))
        throw Exception(LangText(QStringLiteral("الملف لا يحتوي على قاعدة بيانات لهذا البرنامج."),
                                 QStringLiteral("The dump does not hold a database of this program.")));
}

// ---------------------------------------------------------------------------------------------
// Compaction
// ---------------------------------------------------------------------------------------------

QString InUseText()
{
    return LangText(QStringLiteral("قاعدة البيانات مستخدمة حالياً من اتصالات أخرى؛ أغلقها وحاول مرة أخرى."),
                    QStringLiteral("Other connections are using the database; close them and try again."));
}

qint64 WholeKilobytes(const QString &file)
{
    return QFileInfo(file).size() / 1024;
}

QString SizesText(qint64 before, qint64 after)
{
    QString text = LangText(QStringLiteral("حجم قاعدة البيانات قبل الصيانة (@1) وبعد الصيانة (@2)."),
                            QStringLiteral("Database size before compaction (@1) and after compaction (@2)."));
    text.replace(QStringLiteral("@1"), QString::number(before) + QStringLiteral(" KB"));
    text.replace(QStringLiteral("@2"), QString::number(after) + QStringLiteral(" KB"));
    return text;
}

void RemoveWithCompanions(const QString &file)
{
    QFile::remove(file);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Leaves the database usable by one connection only, which the engine allows only when no other
// connection has it open: the test that the sessions really let go. Returns the file's size in
// whole kilobytes afterwards.
qint64 TakeFileAlone(const TDbParams &database, const QString &file)
{
    TDbParams alone = database;
    alone.busyTimeoutMs = 1000;
    TDbConnection connection(alone);
    if (!connection.dialect().takeDatabaseAlone(connection))
        throw Exception(InUseText());
    return WholeKilobytes(file);
}

void ReplaceFile(const QString &copyFile, const QString &file)
{
    QFile::setPermissions(copyFile, QFile::permissions(file));
    // rename() replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(copyFile).constData(), QFile::encodeName(file).constData()) != 0)
        throw Exception(LangText(QStringLiteral("تعذر استبدال ملف قاعدة البيانات: "),
                                 QStringLiteral("Cannot replace the database file: "))
                        + file);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void Compact(const TDbParams &database, int timeoutMs, TCompactResult &result)
{
    const TSqlDialect &dialect = DialectFor(database.engine);
    const QString file = dialect.databaseFilePath(database);
    if (file.isEmpty())
        throw Exception(LangText(QStringLiteral("الصيانة متاحة لملفات قواعد البيانات فقط."),
                                 QStringLiteral("Only database files can be compacted.")));
    RequirePlainName(database.databaseName);
    if (!QFileInfo::exists(file))
        throw Exception(
            LangText(QStringLiteral("قاعدة البيانات غير موجودة: "), QStringLiteral("The database does not exist: "))
            + database.databaseName);
    TDatabaseMaintenance maintenance(database);
    QString reason;
    if (!maintenance.releaseConnections(timeoutMs, &reason))
        throw Exception(reason);
    result.sizeBeforeKb = TakeFileAlone(database, file);

    // The copy's name holds a ".", which no plain database name does.
    TDbParams copy = database;
    copy.databaseName = QFileInfo(file).completeBaseName() + QStringLiteral(".compact");
    const QString copyFile = dialect.databaseFilePath(copy);
    RemoveWithCompanions(copyFile);
    try {
        // The engine writes into an empty file made beforehand, so the copy is never readable
        // by others, not even for a moment.
        CreateOwnerOnlyFile(copy);
        dialect.writeCompactCopy(database, copy);
        ReplaceFile(copyFile, file);
    } catch (...) {
        RemoveWithCompanions(copyFile);
        throw;
    }
    result.sizeAfterKb = WholeKilobytes(file);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------

TDbLifeHooks DbLifeHooks()
{
    HookStore &store = hookStore();
    const QMutexLocker locker(&store.mutex);
    return store.hooks;
}

void SetDbLifeHooks(const TDbLifeHooks &hooks)
{
    HookStore &store = hookStore();
    const QMutexLocker locker(&store.mutex);
    store.hooks = hooks;
}

void SetAskLanguageHook(std::function<std::optional<bool>()> hook)
{
    SetHook(&TDbLifeHooks::askLanguage, std::move(hook));
}

void SetConfirmHook(std::function<bool(const QString &)> hook)
{
    SetHook(&TDbLifeHooks::confirm, std::move(hook));
}

void SetNewConnectionWizardHook(std::function<std::optional<TMMConnectionSettings>()> hook)
{
    SetHook(&TDbLifeHooks::newConnectionWizard, std::move(hook));
}

void SetAutomaticBackupHook(
    std::function<void(const TAppSetupDataRec &, const TMMConnectionSettings &, Tx11AdoConnection &)> hook)
{
    SetHook(&TDbLifeHooks::automaticBackup, std::move(hook));
}

void ReportDbProgress(const TDbProgress &progress)
{
    const auto hook = DbLifeHooks().progress;
    if (hook) {
        hook(progress);
        return;
    }
    if (progress.finished)
        return;
    WriteLog(progress.caption + QStringLiteral(": ") + progress.text
             + QStringLiteral(" (%1/%2)").arg(progress.step).arg(progress.steps));
}

void SetProgressHook(std::function<void(const TDbProgress &)> hook)
{
    SetHook(&TDbLifeHooks::progress, std::move(hook));
}

void SetUpgradeWindowHook(std::function<void(const QString &, bool)> hook)
{
    SetHook(&TDbLifeHooks::upgradeWindow, std::move(hook));
}

void SetFirstOpenHook(std::function<void(Tx11AdoConnection &)> hook)
{
    SetHook(&TDbLifeHooks::firstOpen, std::move(hook));
}

void ShowUpgradeWindow(const QString &databaseName, bool shown)
{
    const auto hook = DbLifeHooks().upgradeWindow;
    if (hook) {
        hook(databaseName, shown);
        return;
    }
    if (shown)
        WriteLogLine(LangText(QStringLiteral("تحديث  البرنامج: "), QStringLiteral("Program upgrade: ")) + databaseName);
}

// ---------------------------------------------------------------------------------------------
// Names and parameters
// ---------------------------------------------------------------------------------------------

QString PlainDatabaseNameError(const QString &name)
{
    if (name.isEmpty())
        return LangText(QStringLiteral("لم يحدد اسم قاعدة البيانات."), QStringLiteral("The database name is empty."));
    for (const QChar c : name) {
        const bool allowed = c.isLetter() || c.isDigit() || c == u'_' || c == u'-' || c == u'(' || c == u')';
        if (!allowed)
            return LangText(QStringLiteral("اسم قاعدة البيانات غير صالح، المسموح فقط الحروف والأرقام و _ - ( ): "),
                            QStringLiteral("The database name may hold only letters, digits, \"_\", \"-\", \"(\" "
                                           "and \")\": "))
                + name;
    }
    return DatabaseNameError(name);
}

TDbParams DbParamsFromSettings(const TMMConnectionSettings &settings)
{
    TDbParams params;
    params.databaseName = settings.DatabaseNAme.trimmed();
    switch (settings.EngineType) {
    case etAccess:
        params.engine = DbEngine::Sqlite;
        params.dataPath = settings.DataPath;
        return params;
    case etSQLServer:
        params.engine = DbEngine::Postgres;
        SplitServerName(settings.ServerName, params);
        if (!settings.Persist_Security_Info) {
            params.userName = settings.SQLUsr;
            params.password = settings.SQlpasswrd;
        }
        return params;
    case etNone:
        break;
    }
    throw Exception(
        LangText(QStringLiteral("لم يحدد نوع قاعدة البيانات: "), QStringLiteral("The kind of database is not set: "))
        + params.databaseName);
}

std::optional<TMMConnectionSettings> ConfiguredDefaultDatabase(bool *fromDatabaseIni)
{
    const QString dataSource = ReadIni(QStringLiteral("Connection"), QStringLiteral("DataSource")).toString();
    const QString serverName = LetterPairDecode(
        ReadIni(QStringLiteral("Port"), QStringLiteral("ServerName")).toString());
    if (dataSource.isEmpty() && !serverName.isEmpty())
        return std::nullopt;
    TMMConnectionSettings settings;
    settings.InitConn();
    if (dataSource.isEmpty())
        settings.ReadDBSettings(QString());
    else if (!IsBlank(dataSource))
        settings.ReadDBSettings(dataSource);
    if (fromDatabaseIni)
        *fromDatabaseIni = dataSource.isEmpty();
    return settings;
}

std::optional<TMMConnectionSettings> TakeDefaultDatabase()
{
    bool fromDatabaseIni = false;
    std::optional<TMMConnectionSettings> settings = ConfiguredDefaultDatabase(&fromDatabaseIni);
    if (settings && fromDatabaseIni && !settings->DatabaseNAme.isEmpty()) {
        settings->SaveDBSettings();
        RememberDefaultDatabase(settings->DatabaseNAme);
    }
    return settings;
}

TMMDBEnginType LastOpenedEngineType()
{
    return TMMDBEnginType(lastEngine().load());
}

// ---------------------------------------------------------------------------------------------
// Connecting
// ---------------------------------------------------------------------------------------------

bool ConnectToDatabase(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease)
{
    const bool connected = databaseName.trimmed().isEmpty() ? ConnectDefault(connection, lease)
                                                            : ConnectNamed(databaseName, connection, lease);
    connection.SetSettingsTableName(QStringLiteral("Settings"));
    return connected;
}

bool ConnectSessionToDatabase(const QString &databaseName, Tx11AdoConnection &connection, TConnectionLease *lease,
                              QString *reason)
{
    const std::optional<TMMConnectionSettings> settings = databaseName.trimmed().isEmpty()
        ? SessionDefaultSettings()
        : NamedDatabaseSettings(databaseName);
    const bool connected = settings && OpenWithSettings(connection, *settings, Opener::Session, lease, reason);
    connection.SetSettingsTableName(QStringLiteral("Settings"));
    return connected;
}

bool StartupConnect(Tx11AdoConnection *serverConnection)
{
    Tx11AdoConnection connection;
    const bool connected = ConnectToDatabase(QString(), connection);
    if (connected && serverConnection && !serverConnection->Connected())
        return connected;
    const TAppSetupDataRec setup = ReloadAppSetupData(connection);
    CloseFully(connection);
    const auto backup = DbLifeHooks().automaticBackup;
    if (backup)
        backup(setup, CurrentConnectionSettings(), connection);
    else
        WriteLogLine(QStringLiteral("Automatic backup: not available in this build; no backup was made."));
    return connected;
}

std::optional<TMMConnectionSettings> RunNewConnectionWizard()
{
    const auto wizard = DbLifeHooks().newConnectionWizard;
    if (!wizard) {
        WriteLogLine(QStringLiteral("New connection: no wizard window; no database was set up."));
        return std::nullopt;
    }
    std::optional<TMMConnectionSettings> settings = wizard();
    if (!settings)
        return std::nullopt;
    settings->SaveDBSettings();
    if (settings->DatabaseNAme.isEmpty())
        return std::nullopt;
    RememberDefaultDatabase(settings->DatabaseNAme);
    return settings;
}

std::unique_ptr<Tx11AdoConnection> OpenSqlConnection(const QString &server, const QString &user,
                                                     const QString &password, bool integratedSecurity,
                                                     const QString &databaseName)
{
    TMMConnectionSettings settings;
    settings.EngineType = etSQLServer;
    settings.ServerName = server;
    settings.SQLUsr = user;
    settings.SQlpasswrd = password;
    settings.Persist_Security_Info = integratedSecurity;
    settings.DatabaseNAme = databaseName;
    try {
        RequirePlainName(databaseName);
        auto connection = std::make_unique<Tx11AdoConnection>(DbParamsFromSettings(settings));
        connection->OpenConnection();
        return connection;
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return nullptr;
    }
}

TDbParams DatabaseFileParams(const QString &fileName)
{
    const QFileInfo file(fileName);
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = file.absolutePath() + u'/';
    params.databaseName = file.completeBaseName();
    if (file.suffix().compare(u"db", Qt::CaseInsensitive) != 0)
        throw Exception(LangText(QStringLiteral("ملف قاعدة البيانات يجب أن ينتهي بـ .db: "),
                                 QStringLiteral("A database file must end in \".db\": "))
                        + fileName);
    RequirePlainName(params.databaseName);
    return params;
}

std::unique_ptr<Tx11AdoConnection> OpenJetConnection(const QString &fileName, const QString &password)
{
    Q_UNUSED(password)
    try {
        auto connection = std::make_unique<Tx11AdoConnection>(DatabaseFileParams(fileName));
        connection->OpenConnection();
        return connection;
    } catch (const std::exception &error) {
        WriteLogLine(ErrorText(error));
        return nullptr;
    }
}

bool IsDatabaseCompatible(Tx11AdoConnection &connection)
{
    if (!connection.Connected())
        return false;
    try {
        TDbConnection &db = connection.connection();
        return db.dialect().tableExists(db, QStringLiteral("Settings"))
            && db.dialect().tableExists(db, QStringLiteral("secUsers"));
    } catch (const Exception &error) {
        WriteLogLine(error.message());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

QString GetCreateScript(DbEngine engine)
{
    return StripSqlComments(DatabaseCreateScript(DialectFor(engine)));
}

bool RunSqlScript(Tx11AdoConnection &connection, const QString &script)
{
    QString reason;
    return RunScript(connection, script, &reason);
}

void InitUsersAndSettings(Tx11AdoConnection &connection, const QString &groupName, const QString &userName,
                          const QString &password)
{
    TDbConnection &db = connection.connection();
    // Hashing is slow on purpose; it is done before the transaction takes the write lock.
    const QString hash = HashPassword(password);
    const TSettingRowDef *backupPath = FindSettingRowDef(SettingId::BackupPath);
    try {
        TDbTransaction transaction(db);
        connection.ExecuteSQL(QStringLiteral("DELETE FROM secUsers"));
        connection.ExecuteSQL(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) "
                                             "VALUES (1, 0, ?, 4095)"),
                              {groupName});
        connection.ExecuteSQL(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, "
                                             "Features) VALUES (2, 1, ?, ?, 4095)"),
                              {userName, StoredPasswordToken()});
        connection.ExecuteSQL(QStringLiteral("DELETE FROM secPasswords"));
        StorePasswordHash(db, 2, hash);
        connection.SetSetting(SettingId::Version, QStringLiteral("Version"), AppVersion());
        connection.SetSetting(SettingId::DoBackup, QStringLiteral("DoBackup"), false);
        connection.SetSetting(SettingId::BackupPath, QStringLiteral("BackupPath"), SettingRowDefault(*backupPath));
        connection.SetSetting(SettingId::BackupCount, QStringLiteral("BackupCount"), 1);
        connection.SetSetting(SettingId::BackupLastDate, QStringLiteral("BackupLastDate"), QStringLiteral("0"));
        transaction.commit();
    } catch (const std::exception &error) {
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
    Progress progress(true, LangText(QStringLiteral("حذف قاعدة البيانات"), QStringLiteral("Deleting the database")),
                      databaseName, 2);
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    try {
        progress.step();
        DialectFor(DbEngine::Postgres).dropDatabase(ServerParams(server, name));
        progress.step();
    } catch (const Exception &failure) {
        return Fail(error, WithReason(DropFailedText(), failure.message()));
    }
    return true;
}

bool DropJetDatabase(const TMMConnectionSettings &settings, QString *error)
{
    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = settings.DataPath;
    params.databaseName = settings.DatabaseNAme.trimmed();
    const QString nameError = PlainDatabaseNameError(params.databaseName);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    const QString file = TSqliteDialect::databaseFile(params);
    if (!QFileInfo::exists(file))
        return true;
    try {
        TDatabaseMaintenance maintenance(params);
        QString reason;
        if (!maintenance.releaseConnections(kReleaseTimeoutMs, &reason))
            throw Exception(reason);
        TakeFileAlone(params, file);
        DialectFor(DbEngine::Sqlite).dropDatabase(params);
    } catch (const Exception &failure) {
        return Fail(error, failure.message());
    }
    return true;
}

bool AttachSqlDatabase(const QString &databaseName, const QString &dumpFile, const TMMConnectionSettings &server,
                       QString *error)
{
    Progress progress(true, LangText(QStringLiteral("ربط قاعدة البيانات"), QStringLiteral("Attaching the database")),
                      databaseName, 3);
    const QString name = databaseName.trimmed();
    const QString nameError = PlainDatabaseNameError(name);
    if (!nameError.isEmpty())
        return Fail(error, nameError);
    if (!QFileInfo(dumpFile).isFile())
        return Fail(
            error,
            WithReason(AttachFailedText(),
                       LangText(QStringLiteral("الملف غير موجود: "), QStringLiteral("The file does not exist: "))
                           + dumpFile));
    const TDbParams params = ServerParams(server, name);
    const QString createError = CreateEmptyServerDatabase(params, name, AttachFailedText());
    if (!createError.isEmpty())
        return Fail(error, createError);
    progress.step();
    try {
        RestoreDump(params, dumpFile);
        progress.step();
        RequireCompatible(params);
        progress.step();
    } catch (const std::exception &failure) {
        DropUnfinishedDatabase(DbEngine::Postgres, params);
        return Fail(error, WithReason(AttachFailedText(), ErrorText(failure)));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// File-engine routines
// ---------------------------------------------------------------------------------------------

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
        const QString moved = db.dialect().tableExists(db, QStringLiteral("secPasswords"))
            ? db.scalar(QStringLiteral("SELECT (SELECT Pass_hash FROM secPasswords p WHERE p.User_id = u.User_id)")
                            + name,
                        {adminUserName})
                  .toString()
            : QString();
        if (!moved.isEmpty())
            return moved;
        const QString stored = db.scalar(QStringLiteral("SELECT u.User_pass") + name, {adminUserName}).toString();
        return stored.isEmpty() || stored == StoredPasswordToken() ? QString() : HashOfStoredPassword(stored);
    } catch (const Exception &error) {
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
        if (settings.ReadDBSettings(QString()) && !settings.DatabaseNAme.isEmpty()) {
            name = settings.DatabaseNAme;
            settings.SaveDBSettings();
            RememberDefaultDatabase(name);
        }
    }
    settings.InitConn();
    if (!IsBlank(name))
        settings.ReadDBSettings(name);
    TCompactResult result;
    if (settings.EngineType != etAccess || settings.DataPath.isEmpty() || settings.DatabaseNAme.isEmpty()) {
        result.message = LangText(QStringLiteral("قاعدة البيانات الافتراضية ليست ملف قاعدة بيانات."),
                                  QStringLiteral("The default database is not a database file."));
        WriteLogLine(result.message);
        return result;
    }
    if (!Confirm(LangText(QStringLiteral("سيتم عمل صيانة لقاعدة البيانات ، من فضلك تأكد من عدم وجود مستخدمين متصلين "
                                         "بقاعدة البيانات حالياً."),
                          QStringLiteral("Attempt to compact and repair the database. Please make sure no users "
                                         "connected right now."))))
        return result;
    return CompactDatabaseFile(DbParamsFromSettings(settings));
}

void CloseAllAdoConnections()
{
    RequestReleaseOfAllConnections();
}

namespace {

QString RoleCannotCreateText(const QString &role)
{
    return LangText(
               QStringLiteral(
                   "دور PostgreSQL ‏%1 لا يملك إنشاء قواعد البيانات، فلا يستطيع العملاء إنشاء قاعدة جديدة: "
                   "ALTER ROLE %1 CREATEDB"),
               QStringLiteral("The PostgreSQL role %1 may not create databases, so clients cannot make a new "
                              "database: ALTER ROLE %1 CREATEDB"))
        .arg(role);
}

QString RoleCannotMakeRolesText(const QString &role)
{
    return LangText(
               QStringLiteral(
                   "دور PostgreSQL ‏%1 لا يملك إنشاء الأدوار، فلا تُفتح جلسات العملاء (تعمل بدور عميل يُنشئه الخادم): "
                   "ALTER ROLE %1 CREATEROLE"),
               QStringLiteral("The PostgreSQL role %1 may not create roles, so client sessions cannot open (they "
                              "run as a client role the server makes): ALTER ROLE %1 CREATEROLE"))
        .arg(role);
}

QString ConnectionCountText(const QString &server, const QString &role, int free, int sessions, int places)
{
    QString text =
        LangText(
            QStringLiteral(
                "يقبل خادم PostgreSQL ‏%1 للدور %2 عدد %3 اتصالاً؛ كل جلسة تعمل في آن واحد تشغل "
                "اتصالين، أحدهما للدور والآخر لدور العملاء (%4 جلسة)."),
            QStringLiteral("PostgreSQL at %1 accepts %3 connections for the role %2; every session busy at "
                           "once holds two, one of the role and one of its client role (%4 sessions)."))
            .arg(server, role)
            .arg(free)
            .arg(sessions);
    if (places > 0 && sessions < places)
        text += u' '
            + LangText(
                  QStringLiteral(
                      "يسمح الخادم لـ %1 جلسة بحمل اتصالات في آن واحد ([Port] SessionDbConnections)؛ "
                      "حين تنفد الاتصالات تُرفض الجلسات الزائدة. ارفع max_connections أو اخفض SessionDbConnections."),
                  QStringLiteral("The server lets %1 sessions hold connections at once ([Port] SessionDbConnections); "
                                 "a session beyond the free connections is refused while they are taken. Raise "
                                 "max_connections or lower SessionDbConnections."))
                  .arg(places);
    return text;
}

} // namespace

QStringList ServerEngineStartChecks(int sessionPlaces)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(QString(), settings);
    if (settings.EngineType != etSQLServer)
        return {};
    TDbParams params = DbParamsFromSettings(settings);
    params.databaseName = params.maintenanceDatabase;
    const QString server = params.host + u':' + QString::number(params.port);
    try {
        TDbConnection connection(params);
        QStringList findings;
        if (!connection
                 .scalar(QStringLiteral("SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user"))
                 .toBool())
            findings.append(RoleCannotCreateText(params.userName));
        if (!connection
                 .scalar(QStringLiteral("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user"))
                 .toBool())
            findings.append(RoleCannotMakeRolesText(params.userName));
        // The connections left for the role: the server's own less the reserved ones, or the
        // role's limit when that is lower. A session holds one of the role and one of the client
        // role, both out of the server's own.
        QSqlQuery counts = connection.exec(
            QStringLiteral("SELECT CASE WHEN rolconnlimit >= 0 AND rolconnlimit < s.n THEN rolconnlimit ELSE s.n END, "
                           "CASE WHEN rolconnlimit >= 0 AND rolconnlimit < s.n / 2 THEN rolconnlimit ELSE s.n / 2 END "
                           "FROM pg_roles, (SELECT current_setting('max_connections')::int "
                           "- current_setting('superuser_reserved_connections')::int AS n) s "
                           "WHERE rolname = current_user"));
        const bool found = counts.next();
        findings.append(ConnectionCountText(server, params.userName, found ? counts.value(0).toInt() : 0,
                                            found ? counts.value(1).toInt() : 0, sessionPlaces));
        return findings;
    } catch (const std::exception &error) {
        return {LangText(QStringLiteral("تعذر الوصول إلى خادم PostgreSQL ‏%1 بالدور %2: "),
                         QStringLiteral("Cannot reach PostgreSQL at %1 as the role %2: "))
                    .arg(server, params.userName)
                + ErrorText(error)};
    }
}
