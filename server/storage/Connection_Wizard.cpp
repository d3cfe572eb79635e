/*
 * Carries out the decisions of the connection wizards: each page's values are checked, copied into
 * the caller's settings and then used to create, restore, open or migrate a database.
 * ValidateServerPage comes first on the server path, because FinishSqlServer works with the server
 * and login it leaves in the settings. The two finish functions store engine and description and
 * hand over to one helper per choice. Every helper stops at its first problem and returns a
 * TWizardResult. Settings are filled before the database work starts, so a result that is not ok
 * can leave them partly changed.
 */
#include "server/storage/Connection_Wizard.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/SQLServerModule.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Section of the server's settings file that both ServerDbSettingsStored and SaveServerDbSettings
// use; the two must agree on it.
const QString kPort = QStringLiteral("Port");

// Text of spaces alone counts as not filled in, which matches the trimming done before most values
// are stored.
bool Blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A name the database routines would refuse is refused here already, so that its edit gets the
// focus.
TWizardResult CheckName(const QString &name, const QString &focus)
{
    if (Blank(name))
        return TWizardResult::Refused(wtFillName, focus);
    // Only the blank name has a number in the wizards' text table. Any other objection comes back
    // as the text of PlainDatabaseNameError, so the result carries that text and message 0. The
    // name is trimmed here as it is when stored, so "shop " is judged as "shop".
    const QString error = PlainDatabaseNameError(name.trimmed());
    if (!error.isEmpty())
        return TWizardResult::Failed(error, focus);
    return TWizardResult::Passed();
}

// Takes a pointer because OpenSqlConnection and OpenJetConnection return null when they fail,
// having written the reason to the log. That case becomes wtNoConnection, while an open database
// without the expected tables becomes wtNotCompatible.
TWizardResult CheckCompatible(Tx11AdoConnection *connection)
{
    if (!connection)
        return TWizardResult::Refused(wtNoConnection);
    if (!IsDatabaseCompatible(*connection))
        return TWizardResult::Refused(wtNotCompatible);
    return TWizardResult::Passed();
}

TWizardResult RoutineResult(bool ok, const QString &error)
{
    return ok ? TWizardResult::Passed() : TWizardResult::Failed(error);
}

// The name and the options must be in the settings before the create call, as the routine gets
// nothing else to work from. The name check comes first, so a refused name changes none of them
// here.
TWizardResult NewSqlDatabase(const TSqlDatabasePage &page, TMMConnectionSettings &settings)
{
    const TWizardResult name = CheckName(page.newName, QStringLiteral("xNewDBName"));
    if (!name.ok)
        return name;
    settings.DatabaseNAme = page.newName.trimmed();
    settings.UseSQLAnotherDBPath = false;
    settings.InitUSerData = true;
    QString error;
    return RoutineResult(CreateSqlDatabaseShowing(settings, &error), error);
}

TWizardResult RestoreSqlDatabase(const TSqlDatabasePage &page, TMMConnectionSettings &settings)
{
    const TWizardResult name = CheckName(page.restoreName, QStringLiteral("eAttachedDBName"));
    if (!name.ok)
        return name;
    if (Blank(page.dumpFile))
        return TWizardResult::Refused(wtFillDumpFile, QStringLiteral("eAttachedMDF"));
    // isFile is false for a folder as well as for a missing path, so both are refused before the
    // server is asked to do anything.
    if (!QFileInfo(page.dumpFile).isFile())
        return TWizardResult::Refused(wtFileMissing, QStringLiteral("eAttachedMDF"));
    settings.DatabaseNAme = page.restoreName.trimmed();
    QString error;
    return RoutineResult(AttachSqlDatabase(settings.DatabaseNAme, page.dumpFile, settings, &error), error);
}

TWizardResult ExistingSqlDatabase(const TSqlDatabasePage &page, TMMConnectionSettings &settings)
{
    const QString name = page.existingName.trimmed();
    if (name.isEmpty())
        return TWizardResult::Refused(wtSpecifyDatabase, QStringLiteral("ExistingSQLDbName"));
    // The name must be one of those in the page's list, compared without regard to case, so an
    // unlisted name is refused without an attempt to connect.
    if (!page.existingList.contains(name, Qt::CaseInsensitive))
        return TWizardResult::Refused(wtDatabaseMissing, QStringLiteral("ExistingSQLDbName"));
    settings.DatabaseNAme = name;
    // The connection serves only the compatibility check and is released on return; the caller
    // gets the filled settings and opens its own.
    const std::unique_ptr<Tx11AdoConnection> connection = OpenSqlConnection(
        settings.ServerName, settings.SQLUsr, settings.SQlpasswrd, settings.Persist_Security_Info, name);
    return CheckCompatible(connection.get());
}

// The outcome of a migration. A runner has shown the final message itself, so its failure comes
// back without a text; without one the failure message is the reason.
TWizardResult MigrationResult(const TMigrationRunner &runner, const std::function<TMigrationResult()> &migration)
{
    // An empty std::function tests false, so the migration is then called directly on this thread.
    const TMigrationResult result = runner ? runner(migration) : migration();
    if (result.ok)
        return TWizardResult::Passed();
    return TWizardResult::Failed(runner ? QString() : result.message);
}

// The source of a migration: named and an existing file.
TWizardResult CheckSourceFile(const QString &file, const QString &focus)
{
    if (Blank(file))
        return TWizardResult::Refused(wtFillSourceFile, focus);
    // The path is trimmed here and again where the migration is built, so the file that was
    // checked is the file that is read.
    if (!QFileInfo(file.trimmed()).isFile())
        return TWizardResult::Refused(wtFileMissing, focus);
    return TWizardResult::Passed();
}

TWizardResult MigrateSqlDatabase(const TSqlDatabasePage &page, TMMConnectionSettings &settings,
                                 const TMigrationRunner &runner)
{
    const TWizardResult source = CheckSourceFile(page.sourceFile, QStringLiteral("MigrationDBAccessName"));
    if (!source.ok)
        return source;
    const TWizardResult name = CheckName(page.migrationName, QStringLiteral("MigrationSQLDBName"));
    if (!name.ok)
        return name;
    settings.DatabaseNAme = page.migrationName.trimmed();
    settings.UseSQLAnotherDBPath = false;
    const QString file = QFileInfo(page.sourceFile.trimmed()).absoluteFilePath();
    // The closure holds its own copies of the path and the settings, so a runner may call it
    // without depending on the page or on the caller's settings object. The absolute path keeps it
    // independent of the working directory too.
    const TMMConnectionSettings target = settings;
    return MigrationResult(runner, [file, target] { return MigrateJetToSql(file, target); });
}

TWizardResult UpgradeJetDatabase(const TJetDatabasePage &page, TMMConnectionSettings &settings,
                                 const TMigrationRunner &runner)
{
    const TWizardResult source = CheckSourceFile(page.sourceFile, QStringLiteral("MigrationDBAccessName2"));
    if (!source.ok)
        return source;
    const TWizardResult name = CheckName(page.migrationName, QStringLiteral("xNewDBName_A_2"));
    if (!name.ok)
        return name;
    if (Blank(page.migrationFolder))
        return TWizardResult::Refused(wtFillPath, QStringLiteral("xDBPath_A_2"));
    // absolutePath drops a trailing slash, so "/data" and "/data/" both become "/data/". With the
    // name "shop" the file looked for is "/data/shop.db", and an existing one is refused rather
    // than handed to the copy as its target.
    const QString folder = QDir(page.migrationFolder.trimmed()).absolutePath() + u'/';
    if (QFileInfo::exists(folder + page.migrationName.trimmed() + QStringLiteral(".db")))
        return TWizardResult::Refused(wtFileExists, QStringLiteral("xNewDBName_A_2"));
    settings.DatabaseNAme = page.migrationName.trimmed();
    settings.DataPath = folder;
    const QString file = QFileInfo(page.sourceFile.trimmed()).absoluteFilePath();
    // Copied only after the new name and folder are set, since the migration reads its target from
    // this copy.
    const TMMConnectionSettings target = settings;
    return MigrationResult(runner, [file, target] { return CopyJetToNewJet(file, target); });
}

TWizardResult NewJetDatabase(const TJetDatabasePage &page, TMMConnectionSettings &settings)
{
    const TWizardResult name = CheckName(page.newName, QStringLiteral("xNewDBName_A"));
    if (!name.ok)
        return name;
    if (Blank(page.folder))
        return TWizardResult::Refused(wtFillPath, QStringLiteral("xDBPath_A"));
    // Same path form as in UpgradeJetDatabase: the folder ends in one slash and DatabaseNAme has
    // no extension, so ".db" is added only for this existence test.
    const QString folder = QDir(page.folder.trimmed()).absolutePath() + u'/';
    if (QFileInfo::exists(folder + page.newName.trimmed() + QStringLiteral(".db")))
        return TWizardResult::Refused(wtFileExists, QStringLiteral("xNewDBName_A"));
    settings.DatabaseNAme = page.newName.trimmed();
    settings.DataPath = folder;
    QString error;
    return RoutineResult(CreateJetDatabaseShowing(settings, &error), error);
}

TWizardResult ExistingJetDatabase(const TJetDatabasePage &page, TMMConnectionSettings &settings)
{
    if (Blank(page.existingFile))
        return TWizardResult::Refused(wtFillPath, QStringLiteral("ExistedAccessDBName"));
    const QFileInfo file(page.existingFile.trimmed());
    if (!file.isFile())
        return TWizardResult::Refused(wtFileMissing, QStringLiteral("ExistedAccessDBName"));
    // Splits the path into the two values the settings keep: "/data/shop.db" gives the name "shop"
    // and the path "/data/".
    settings.DatabaseNAme = file.completeBaseName();
    settings.DataPath = file.absolutePath() + u'/';
    // OpenJetConnection accepts only files ending in ".db". An existing file with another ending
    // passes the test above, gets a null connection and is reported as wtNoConnection.
    const std::unique_ptr<Tx11AdoConnection> connection = OpenJetConnection(file.absoluteFilePath());
    return CheckCompatible(connection.get());
}

} // namespace

TWizardResult ValidateServerPage(const QString &server, bool integrated, const QString &user, const QString &password,
                                 TMMConnectionSettings &settings)
{
    if (Blank(server))
        return TWizardResult::Refused(wtSelectServer, QStringLiteral("CbSqlServersList"));
    if (!integrated && Blank(user))
        return TWizardResult::Refused(wtInvalidUserName, QStringLiteral("eUserName"));
    // Filled before the login test because the test uses these values; they stay in the settings
    // when it fails.
    settings.ServerName = server.trimmed();
    settings.Persist_Security_Info = integrated;
    // The server account's own login clears user and password, so values from an earlier attempt
    // with a specific login do not remain. The password is not trimmed, as spaces can belong to
    // it.
    settings.SQLUsr = integrated ? QString() : user.trimmed();
    settings.SQlpasswrd = integrated ? QString() : password;
    if (!TestServerLogin(settings.ServerName, settings.SQLUsr, settings.SQlpasswrd, integrated))
        return TWizardResult::Refused(integrated ? wtNoAuthority : wtBadLogin);
    return TWizardResult::Passed();
}

TWizardResult FinishSqlServer(const TSqlDatabasePage &page, TMMConnectionSettings &settings,
                              const TMigrationRunner &runner)
{
    if (Blank(page.description))
        return TWizardResult::Refused(wtFillDescription, QStringLiteral("XDBDesc"));
    settings.EngineType = etSQLServer;
    settings.Description = page.description.trimmed();
    // No default branch, so a compiler can warn when a new choice is left out; the return below
    // covers a value outside the enumeration.
    switch (page.choice) {
    case TSqlDatabasePage::NewDatabase:
        return NewSqlDatabase(page, settings);
    case TSqlDatabasePage::RestoreDump:
        return RestoreSqlDatabase(page, settings);
    case TSqlDatabasePage::ExistingDatabase:
        return ExistingSqlDatabase(page, settings);
    case TSqlDatabasePage::MigrateFile:
        return MigrateSqlDatabase(page, settings, runner);
    }
    return TWizardResult::Refused(wtSpecifyDatabase);
}

TWizardResult FinishJet(const TJetDatabasePage &page, TMMConnectionSettings &settings, const TMigrationRunner &runner)
{
    if (Blank(page.description))
        return TWizardResult::Refused(wtFillDescription, QStringLiteral("XDBDesc_A"));
    settings.EngineType = etAccess;
    settings.Description = page.description.trimmed();
    if (page.choice == TJetDatabasePage::NewDatabase)
        return NewJetDatabase(page, settings);
    if (page.choice == TJetDatabasePage::UpgradeFile)
        return UpgradeJetDatabase(page, settings, runner);
    // Every choice other than NewDatabase and UpgradeFile ends here, so a new enumerator needs its
    // own test above.
    return ExistingJetDatabase(page, settings);
}

bool ServerDbSettingsStored()
{
    // The name is stored encoded, so the test is made on the decoded text.
    // ConfiguredDefaultDatabase reads the same key in the same way.
    return !LetterPairDecode(ReadIni(kPort, QStringLiteral("ServerName")).toString()).isEmpty();
}

bool SaveServerDbSettings(const TMMConnectionSettings &settings, const QString &masterPassword, QString *error)
{
    try {
        // The steps run in this order and the first Exception ends them, so standalone mode is
        // left only after the server settings and the master password have been written. What an
        // earlier step wrote stays written when a later one fails.
        WriteServerDBSettings(settings);
        if (!masterPassword.isEmpty())
            WriteMasterPassword(masterPassword);
        SetStandaloneServer(false);
        WriteIni(kPort, QStringLiteral("standaloneServer"), QStringLiteral("0"));
    } catch (const Exception &failure) {
        if (error)
            *error = failure.message();
        return false;
    }
    return true;
}
