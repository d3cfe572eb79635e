#pragma once

// What the two connection wizards do without their windows: the check of the server page, the
// finish paths of the new-connection wizard (a new, restored or existing database on the
// database server; a new or existing database file), and the finish of the server's
// database-server settings.
//
// A refusal names the message of the wizards' text table and the control (by object name) that
// gets the focus; a failure of a routine that makes or opens a database carries its reason.

#include "server/base/Common_Types_Server.h"
#include "server/storage/DBConnectionModule_Migration.h"

#include <QString>
#include <QStringList>

#include <functional>

// The numbers of the wizards' texts that the checks below return.
enum TWizardText {
    wtSelectServer = 3,
    wtInvalidUserName = 4,
    wtNoAuthority = 5,
    wtBadLogin = 6,
    wtFillDescription = 8,
    wtFillName = 9,
    wtFillPath = 10,
    wtFileExists = 11,
    wtSpecifyDatabase = 12,
    wtFileMissing = 13,
    wtFillDumpFile = 16,
    wtDatabaseMissing = 18,
    wtNoConnection = 19,
    wtFillSourceFile = 20,
    wtNotCompatible = 23,
};

struct TWizardResult
{
    bool ok = false;
    int message = 0; // a TWizardText, 0 when error holds the reason
    QString error; // the reason given by the routine that failed; empty when it was shown
    QString focus; // the object name of the control to focus; empty for none

    static TWizardResult Passed() { return {true, 0, QString(), QString()}; }
    static TWizardResult Refused(int message, const QString &focus = QString()) { return {false, message, {}, focus}; }
    static TWizardResult Failed(const QString &error, const QString &focus = QString())
    {
        return {false, 0, error, focus};
    }
};

// Runs a migration and shows its progress and final message (the window side). Without one, the
// migration runs directly and a failure's message is the wizard's reason.
using TMigrationRunner = std::function<TMigrationResult(const std::function<TMigrationResult()> &migration)>;

// The server page: a server must be named, a specific login needs a user name; then the login
// must open the server's maintenance database (refused with "no authority" for the server
// account's own login, "invalid user name or password" otherwise). Fills the settings' server,
// login kind, user and password.
TWizardResult ValidateServerPage(const QString &server, bool integrated, const QString &user, const QString &password,
                                 TMMConnectionSettings &settings);

// The database page of the server engine.
struct TSqlDatabasePage
{
    enum Choice { NewDatabase, RestoreDump, ExistingDatabase, MigrateFile };
    Choice choice = NewDatabase;
    QString description;
    QString newName; // NewDatabase
    QString dumpFile; // RestoreDump: a pg_dump archive in its custom format
    QString restoreName; // RestoreDump: the database it becomes
    QString existingName; // ExistingDatabase
    QStringList existingList;
    QString sourceFile; // MigrateFile: the database file moved into the new database
    QString migrationName; // MigrateFile: the new database on the server
};

// Checks the page in the order of its fields and makes, restores or checks the database on the
// server of the settings (ValidateServerPage filled them). On success the settings describe the
// database.
// A migration runs through the runner (MigrateJetToSql).
TWizardResult FinishSqlServer(const TSqlDatabasePage &page, TMMConnectionSettings &settings,
                              const TMigrationRunner &runner = {});

// The database page of the file engine.
struct TJetDatabasePage
{
    enum Choice { NewDatabase, ExistingDatabase, UpgradeFile };
    Choice choice = NewDatabase;
    QString description;
    QString newName; // NewDatabase
    QString folder; // NewDatabase
    QString existingFile; // ExistingDatabase: "<folder>/<name>.db"
    QString sourceFile; // UpgradeFile: the older database file copied into a new one
    QString migrationName; // UpgradeFile: the new file's name
    QString migrationFolder; // UpgradeFile: the new file's folder
};

// An upgrade runs through the runner (CopyJetToNewJet).
TWizardResult FinishJet(const TJetDatabasePage &page, TMMConnectionSettings &settings,
                        const TMigrationRunner &runner = {});

// True when [Port] "ServerName" of the server's settings file names a database server.
bool ServerDbSettingsStored();

// Stores the database server the server works with by default ([Port], see
// WriteServerDBSettings) and ends the standalone mode ("standaloneServer" "0"). A master
// password given replaces the stored one (kept as a hash); an empty one keeps it. False, with
// the reason in *error, when the settings file cannot be written.
bool SaveServerDbSettings(const TMMConnectionSettings &settings, const QString &masterPassword,
                          QString *error = nullptr);
