/*
 * Runs one administration step from the command line and turns its result into an exit code.
 * RunServerCommand sorts the arguments into a hash of options and a list of steps, insists on
 * exactly one step and hands over to that step's function. The steps on an existing database find
 * it through DatabaseSettings, while migrating and attaching build their target with TargetServer
 * and share FinishOnServer. Steps report through Say and Fail, so the daily log and stderr carry
 * the same lines.
 */
#include "server/app/Server_Commands.h"

#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "db/DbConnection.h"
#include "server/app/Select_New_Connection.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/files/Database_Backup.h"
#include "server/storage/Connection_Wizard.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Files.h"
#include "server/storage/Form_Backup.h"

#include <QFileInfo>
#include <QHash>

#include <cstdio>

namespace {

// The step functions return only the first two; kNotUnderstood comes from RunServerCommand alone,
// while it reads the arguments. A refused value such as --backup-count -1 belongs to a step that
// was understood, so it ends with kFailed.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kNotUnderstood = 2;

// The options that take a value, and those that take none.
const QStringList kWithValue = {QStringLiteral("--backup-count"), QStringLiteral("--backup-folder"),
                                QStringLiteral("--restore"),      QStringLiteral("--migrate"),
                                QStringLiteral("--attach"),       QStringLiteral("--database"),
                                QStringLiteral("--server"),       QStringLiteral("--user")};
// --to-postgres is a flag but not a step, because it only qualifies --migrate. Given alone it
// leaves the list of steps empty and the command line is refused.
const QStringList kFlags = {QStringLiteral("--backup-now"), QStringLiteral("--repair"), QStringLiteral("--to-postgres"),
                            QStringLiteral("--help")};
// An option listed here must also stand in kWithValue or kFlags, since RunServerCommand refuses an
// argument found in neither before it looks at this list.
const QStringList kSteps = {QStringLiteral("--backup-now"),    QStringLiteral("--backup-count"),
                            QStringLiteral("--backup-folder"), QStringLiteral("--restore"),
                            QStringLiteral("--migrate"),       QStringLiteral("--repair"),
                            QStringLiteral("--attach"),        QStringLiteral("--help")};

// A line of the step: the daily log and stderr.
void Say(const QString &text)
{
    WriteLogLine(text);
    // The text is an argument of "%s" and not the format itself, so a percent sign in a path or an
    // error is printed as it is.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Returns kFailed so that a step can report and end in one statement. Step "Restore" with reason
// "no such archive: x" is said as "Restore failed: no such archive: x".
int Fail(const QString &step, const QString &reason)
{
    Say(step + QStringLiteral(" failed: ") + reason);
    return kFailed;
}

// The settings of the named database, the server's default one when the name is empty; nothing,
// with the reason said, when there is none.
std::optional<TMMConnectionSettings> DatabaseSettings(const QString &step, const QString &name)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    if (name.trimmed().isEmpty()) {
        const std::optional<TMMConnectionSettings> configured = ConfiguredDefaultDatabase();
        if (!configured || configured->DatabaseNAme.trimmed().isEmpty()) {
            // The reason is said here, so the callers return kFailed without a message of their
            // own.
            Fail(step,
                 QStringLiteral("the server has no default database ([Connection] DataSource); name one with "
                                "--database"));
            return std::nullopt;
        }
        settings = *configured;
    } else if (!settings.ReadDBSettings(name.trimmed())) {
        // Second choice: the server's settings are read for the name only when the database has no
        // readable entry under the trimmed name.
        ReadServerDBSettings(name, settings);
    }
    settings.IsStandalone = false; // nobody to ask
    return settings;
}

// The database server of a migration or an attach: --server and --user, the password from the
// environment (VARNHOLD_PG_PASSWORD, else PGPASSWORD), else [Port] of the settings file.
TMMConnectionSettings TargetServer(const QHash<QString, QString> &options)
{
    TMMConnectionSettings settings;
    settings.InitConn();
    // Has to come before the options are applied, which then replace single values of what was
    // read.
    ReadServerDBSettings(QString(), settings);
    // Set after the read, because both steps that use this target need the server engine whatever
    // the settings file names.
    settings.EngineType = etSQLServer;
    if (settings.ConnectionType == dbctNone)
        settings.ConnectionType = dbctClient;
    // Testing for the option, not for a non-empty value, keeps the file's server when --server is
    // left out. The role below follows the same rule.
    if (options.contains(QStringLiteral("--server")))
        settings.ServerName = options.value(QStringLiteral("--server")).trimmed();
    if (options.contains(QStringLiteral("--user")))
        settings.SQLUsr = options.value(QStringLiteral("--user")).trimmed();
    for (const char *variable : {"VARNHOLD_PG_PASSWORD", "PGPASSWORD"}) {
        // A variable that is set but empty still counts: it gives an empty password and ends the
        // search, so the second variable is not consulted.
        if (qEnvironmentVariableIsSet(variable)) {
            settings.SQlpasswrd = qEnvironmentVariable(variable);
            break;
        }
    }
    settings.Persist_Security_Info = false;
    return settings;
}

// The connection is local to this call and does not stay in use during the backup. An exception
// passes to BackupNow, whose try block surrounds the call.
TAppSetupDataRec ReadSetup(const TMMConnectionSettings &settings)
{
    Tx11AdoConnection connection(DbParamsFromSettings(settings));
    connection.OpenConnection();
    TAppSetupDataRec setup;
    LoadAppSetupData(connection, setup);
    return setup;
}

int BackupNow(const QString &name)
{
    const QString step = QStringLiteral("Backup now");
    const std::optional<TMMConnectionSettings> settings = DatabaseSettings(step, name);
    if (!settings)
        return kFailed;
    try {
        const TBackupOutcome outcome = BackupDatabaseNow(ReadSetup(*settings), *settings, nullptr, true);
        // Only Failed gives a failing exit code. An outcome without an archive still counts as
        // done, and its message is then said in place of the archive's path.
        if (outcome.kind == TBackupOutcome::Failed)
            return Fail(step, outcome.message);
        Say(step + QStringLiteral(": ") + (outcome.archive.isEmpty() ? outcome.message : outcome.archive));
        return kDone;
    } catch (const std::exception &failure) {
        return Fail(step, ErrorText(failure));
    }
}

int WriteBackupSetting(const QString &name, int row, const QVariant &value)
{
    const QString step = QStringLiteral("Backup setting");
    const std::optional<TMMConnectionSettings> settings = DatabaseSettings(step, name);
    if (!settings)
        return kFailed;
    try {
        Tx11AdoConnection connection(DbParamsFromSettings(*settings));
        connection.OpenConnection();
        // The definition is dereferenced directly, so the row must be one that FindSettingRowDef
        // knows; the callers pass BackupCount and BackupPath.
        const TSettingRowDef &definition = *FindSettingRowDef(row);
        connection.SetSetting(row, definition.Name, value);
        // The three texts go into one arg call, which fills %2 to %4 in a single pass. A folder or
        // database name that itself contains "%4" is therefore not taken for a placeholder.
        Say(QStringLiteral("Settings row %1 (%2) of %3: %4")
                .arg(row)
                .arg(definition.Name, settings->DatabaseNAme, value.toString()));
        return kDone;
    } catch (const std::exception &failure) {
        return Fail(step, ErrorText(failure));
    }
}

int Restore(const QString &name, const QString &archive)
{
    const QString step = QStringLiteral("Restore");
    // Checked before the settings are looked up, so a mistyped path ends the step before any
    // database is involved.
    if (!QFileInfo(archive).isFile())
        return Fail(step, QStringLiteral("no such archive: ") + archive);
    const std::optional<TMMConnectionSettings> settings = DatabaseSettings(step, name);
    if (!settings)
        return kFailed;
    QString reason;
    if (!RestoreDatabase(*settings, QFileInfo(archive).absoluteFilePath(), &reason))
        return Fail(step, reason);
    Say(step + QStringLiteral(": ") + settings->DatabaseNAme + QStringLiteral(" from ") + archive);
    return kDone;
}

// The new-connection wizard's steps for the database server, and what it saves after them: the
// database's entry, the server's engine settings and its default database.
int FinishOnServer(const QString &step, TSqlDatabasePage page, TMMConnectionSettings settings)
{
    // Each caller fills just one of the two names, so joining them yields that one: Migrate with
    // "Shop" gives "Shop" + "" = "Shop".
    page.description = settings.DatabaseNAme.isEmpty() ? page.migrationName + page.restoreName : settings.DatabaseNAme;
    const TWizardResult result = FinishSqlServer(page, settings, {});
    // A refusal carries either the number of a wizard text or, with number 0, its own error text.
    if (!result.ok)
        return Fail(step, result.message != 0 ? WizardText(result.message) : result.error);
    QString error;
    // The second save is skipped when the first one fails. The error is then still empty, and the
    // settings file's name is given as the reason instead.
    if (!settings.SaveDBSettings() || !SaveServerDbSettings(settings, QString(), &error))
        return Fail(step, error.isEmpty() ? DatabaseIniFileName() : error);
    // Comes after both saves, so a failed save leaves the previous default database in place.
    RememberDefaultDatabase(settings.DatabaseNAme);
    Say(step + QStringLiteral(": ") + settings.DatabaseNAme + QStringLiteral(" on ") + settings.ServerName
        + QStringLiteral(" is the server's default database now"));
    return kDone;
}

int Migrate(const QHash<QString, QString> &options)
{
    const QString step = QStringLiteral("Migration");
    if (!options.contains(QStringLiteral("--to-postgres")))
        return Fail(step, QStringLiteral("--migrate needs --to-postgres"));
    const QString file = options.value(QStringLiteral("--migrate"));
    TSqlDatabasePage page;
    page.choice = TSqlDatabasePage::MigrateFile;
    page.sourceFile = QFileInfo(file).absoluteFilePath();
    // Without --database the new name is the file's name less its last suffix: "old.shop.db"
    // becomes "old.shop".
    page.migrationName = options.value(QStringLiteral("--database"), QFileInfo(file).completeBaseName());
    return FinishOnServer(step, page, TargetServer(options));
}

int Attach(const QHash<QString, QString> &options)
{
    const QString step = QStringLiteral("Attach");
    // Unlike Migrate, no name is derived from the dump file, so the option is required.
    if (!options.contains(QStringLiteral("--database")))
        return Fail(step, QStringLiteral("--attach needs --database NAME"));
    TSqlDatabasePage page;
    page.choice = TSqlDatabasePage::RestoreDump;
    page.dumpFile = QFileInfo(options.value(QStringLiteral("--attach"))).absoluteFilePath();
    page.restoreName = options.value(QStringLiteral("--database"));
    return FinishOnServer(step, page, TargetServer(options));
}

int Repair(const QString &name)
{
    const QString step = QStringLiteral("Repair");
    const std::optional<TMMConnectionSettings> settings = DatabaseSettings(step, name);
    if (!settings)
        return kFailed;
    try {
        const TDbParams database = DbParamsFromSettings(*settings);
        // The two engines report failure differently: compacting a file returns a result to be
        // checked, while the server's way reports through an exception caught below.
        if (database.engine == DbEngine::Sqlite) {
            const TCompactResult result = CompactDatabaseFile(database);
            if (!result.ok)
                return Fail(step, result.message);
            Say(step + QStringLiteral(": ") + result.message);
            return kDone;
        }
        // No transaction is begun on this connection, because PostgreSQL refuses VACUUM FULL
        // inside one.
        TDbConnection db(database);
        db.dialect().shrinkStorage(db);
        Say(step + QStringLiteral(": ") + settings->DatabaseNAme);
        return kDone;
    } catch (const std::exception &failure) {
        return Fail(step, ErrorText(failure));
    }
}

} // namespace

// The text is written by hand and not built from the option lists, so a new option has to be added
// here as well.
QString ServerCommandsHelp()
{
    return QStringLiteral(
        "VarnholdSvr                          runs the server\n"
        "VarnholdSvr --backup-now [--database NAME]\n"
        "VarnholdSvr --backup-count N [--database NAME]\n"
        "VarnholdSvr --backup-folder DIR [--database NAME]\n"
        "VarnholdSvr --restore ARCHIVE [--database NAME]\n"
        "VarnholdSvr --migrate FILE.db --to-postgres [--database NAME] [--server HOST:PORT] [--user ROLE]\n"
        "VarnholdSvr --repair [--database NAME]\n"
        "VarnholdSvr --attach DUMP --database NAME [--server HOST:PORT] [--user ROLE]\n"
        "NAME is the server's default database when left out. The PostgreSQL password of --migrate and\n"
        "--attach comes from VARNHOLD_PG_PASSWORD (or PGPASSWORD); the server and role not given are\n"
        "[Port] ServerName and SQLUsr of the settings file. See docs/operation.md, \"Without a desktop\".\n");
}

std::optional<int> RunServerCommand(const QStringList &arguments)
{
    // This is the only way to return nothing. Once there is an argument, even an unknown one, the
    // result is an exit code.
    if (arguments.isEmpty())
        return std::nullopt;
    QHash<QString, QString> options;
    QStringList steps;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // An option with a value takes the next argument whatever it looks like and moves i past
        // it. For "--backup-count 7 --database Shop" the loop runs twice, at i = 0 and i = 2. As
        // the last argument such an option has no value and falls through to the refusal.
        if (kWithValue.contains(argument) && i + 1 < arguments.size()) {
            options.insert(argument, arguments.at(++i));
        } else if (kFlags.contains(argument)) {
            options.insert(argument, QString());
        } else {
            Say(QStringLiteral("Not understood: ") + argument + u'\n' + ServerCommandsHelp());
            return kNotUnderstood;
        }
        if (kSteps.contains(argument))
            steps.append(argument);
    }
    // A repeated step counts twice, so "--repair --repair" is refused, while a repeated --database
    // keeps its last value.
    if (steps.size() != 1) {
        Say(QStringLiteral("Name one step\n") + ServerCommandsHelp());
        return kNotUnderstood;
    }
    const QString step = steps.first();
    const QString name = options.value(QStringLiteral("--database"));
    if (step == QLatin1String("--help")) {
        // Help that was asked for goes to stdout and stays out of the log; help after a mistake
        // goes through Say.
        std::fprintf(stdout, "%s", ServerCommandsHelp().toLocal8Bit().constData());
        return kDone;
    }
    if (step == QLatin1String("--backup-now")) {
        // Has to precede BackupNow, so that it is in effect when the backup runs.
        UseStoredFilesInBackups();
        return BackupNow(name);
    }
    if (step == QLatin1String("--backup-count")) {
        bool ok = false;
        const int count = options.value(step).toInt(&ok);
        // "0" and "7" pass; "ten" fails the conversion and "-1" the range test, both before a
        // connection is opened.
        if (!ok || count < 0)
            return Fail(QStringLiteral("Backup count"),
                        QStringLiteral("not a whole number of 0 or more: ") + options.value(step));
        return WriteBackupSetting(name, SettingId::BackupCount, count);
    }
    if (step == QLatin1String("--backup-folder"))
        return WriteBackupSetting(name, SettingId::BackupPath, ProgramRelativePath(options.value(step)));
    if (step == QLatin1String("--restore"))
        return Restore(name, options.value(step));
    if (step == QLatin1String("--migrate"))
        return Migrate(options);
    if (step == QLatin1String("--attach"))
        return Attach(options);
    // Repair is what remains after the seven other entries of kSteps. A new step needs its own
    // branch above, or it would end up here.
    return Repair(name);
}
