// The connection wizards offscreen: each finish path driven page by page with the settings files
// it leaves, the refusals that keep a wizard on its page, and (with VH_SCREENSHOT_DIR set)
// pictures of every page in both languages for a person to look at.

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "server/Server_Container.h"
#include "server/app/Select_New_Connection.h"
#include "server/app/Server_Main_Form.h"
#include "server/app/SetUp_Server_db.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/DialogScript.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vhtest::DialogScript;

// Finds the button by object name at any depth. A failed ASSERT leaves only this helper and the
// test goes on, so a wrong name shows up here first. Qt ignores click() on a disabled button.
void Click(QWidget *form, const char *name)
{
    auto *button = form->findChild<QAbstractButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Tries a line edit first and then a combo box, so callers need not know which kind a field is.
// The combo box has to be editable, or setEditText has no effect.
void SetText(QWidget *form, const char *name, const QString &text)
{
    if (auto *edit = form->findChild<QLineEdit *>(QString::fromLatin1(name))) {
        edit->setText(text);
        return;
    }
    auto *combo = form->findChild<QComboBox *>(QString::fromLatin1(name));
    ASSERT_NE(combo, nullptr) << name;
    combo->setEditText(text);
}

// The server page filled with the settings' server, user and password.
void FillServerPage(TConnectionWizard *wizard, const TMMConnectionSettings &server)
{
    SetText(wizard, "CbSqlServersList", server.ServerName);
    Click(wizard, "rbUserLogin");
    SetText(wizard, "eUserName", server.SQLUsr);
    SetText(wizard, "ePassword", server.SQlpasswrd);
}

// Step 1 to the page after the server page, logging in with the settings' login.
void PassServerPage(TConnectionWizard *wizard, const TMMConnectionSettings &server)
{
    // The wizard must be on step 1 with the database server still chosen there; after RAccess the
    // same click would lead to the file page. Whether the last click leaves the server page
    // depends on the login being accepted.
    Click(wizard, "btnNext");
    FillServerPage(wizard, server);
    Click(wizard, "btnNext");
}

// Reads the file that holds one section per database, not the program's own settings file that
// ReadIni reads.
QString DatabaseIni(const QString &section, const char *key)
{
    return ReadIniFile(DatabaseIniFileName(), section, QString::fromLatin1(key)).toString();
}

// Returns the value as stored, still encoded where the file encodes it. A key that was never
// written compares equal to an empty QString, which the cancel test uses.
QString PortText(const char *key)
{
    return ReadIni(QStringLiteral("Port"), QString::fromLatin1(key)).toString();
}

// A file that cannot be opened gives an empty array, in which no password is found, so callers
// also check values read from the same file.
QByteArray FileText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The new-connection wizard as the server runs it: through the database routines' hook.
struct NewConnectionFixture
{
    // Built before the constructor body sets the hook and destroyed after the destructor clears
    // it, so the wizard runs with this program folder in place.
    vhtest::ProgramFolderScope folder;
    NewConnectionFixture()
    {
        SetNewConnectionWizardHook([] { return SelectNewConnection(); });
    }
    // The hook is cleared so that it does not stay set for the tests that follow.
    ~NewConnectionFixture() { SetNewConnectionWizardHook({}); }

    // Runs the wizard once with pages as its user and returns what it made, or nothing after
    // Cancel. pages should end with Finish or Cancel. Without a messages list, any message window
    // counts as a failure.
    std::optional<TMMConnectionSettings> run(std::function<void(TSelectNewConnectionForm *)> pages,
                                             QStringList *messages = nullptr)
    {
        // The script has to exist before the wizard is run, because the call below returns only
        // once the dialog is over.
        DialogScript<TSelectNewConnectionForm> script(std::move(pages));
        std::optional<TMMConnectionSettings> made = RunNewConnectionWizard();
        // A count of 0 would mean that the hook never led to the wizard.
        EXPECT_EQ(script.dialogs, 1);
        if (messages)
            *messages = script.messages;
        else
            EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join(u'\n').toStdString();
        return made;
    }
};

// Writes a custom-format archive of the source database and returns its file name. pg_dump must be
// on the path; a failure is recorded, but the name is returned all the same.
QString DumpOf(const TMMConnectionSettings &source, const QString &file)
{
    const TDbParams params = vhtest::ParamsOf(source);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password is passed in the environment and so stays off the command line. It is added to
    // the system environment, which keeps the path for finding pg_dump. With --no-password the
    // tool fails instead of waiting for a prompt.
    environment.insert(QStringLiteral("PGPASSWORD"), params.password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pg_dump"),
                  {QStringLiteral("-Fc"), QStringLiteral("--no-password"), QStringLiteral("-h"), params.host,
                   QStringLiteral("-p"), QString::number(params.port), QStringLiteral("-U"), params.userName,
                   QStringLiteral("-f"), file, params.databaseName.toLower()});
    // False after 60 seconds, and also when the program could not be started.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return file;
}

// ---------------------------------------------------------------------------------------------
// The new-connection wizard
// ---------------------------------------------------------------------------------------------

class NewConnectionWizard : public ::testing::TestWithParam<DbEngine>
{};

INSTANTIATE_TEST_SUITE_P(Engines, NewConnectionWizard, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

// The paths build on each other: the first creates the database, the second chooses that same
// database as an existing one, and on PostgreSQL a third step dumps it and restores it under a new
// name.
TEST_P(NewConnectionWizard, EachFinishPathMakesOrChoosesTheDatabaseAndWritesItsEntry)
{
    NewConnectionFixture f;
    QTemporaryDir files;
    TMMConnectionSettings server;
    QString error;
    ASSERT_TRUE(vhtest::DatabaseSettings(GetParam(), files.path() + u'/', vhtest::UniqueDatabaseName(), server, &error))
        << error.toStdString();
    const QString name = server.DatabaseNAme;
    const vhtest::DatabaseCleanup cleanup(server);

    // What one run enters and what it must leave behind. databaseName is both the expected name in
    // the result and the section of its entry in the database file.
    struct Path
    {
        const char *name;
        QString databaseName;
        QString description;
        std::function<void(TSelectNewConnectionForm *)> pages;
    };
    std::vector<Path> paths;
    const QString folder = files.path() + u'/';
    if (GetParam() == DbEngine::Sqlite) {
        // The lambdas capture name, folder and server by reference, so these must live until the
        // loop has run. This path types no description, so the wizard's own default is expected.
        paths.push_back({"a new database file", name, QStringLiteral("DozadaVE"), [&](TSelectNewConnectionForm *w) {
                             Click(w, "RAccess");
                             Click(w, "btnNext");
                             SetText(w, "xNewDBName_A", name);
                             SetText(w, "xDBPath_A", folder);
                             Click(w, "btnFinish");
                         }});
        // Needs the file the first path made. The wizard is given one full path, folder + name +
        // ".db", and must split it: name becomes the section and folder the DataPath.
        paths.push_back({"the existing file", name, QStringLiteral("Old rents"), [&](TSelectNewConnectionForm *w) {
                             Click(w, "RAccess");
                             Click(w, "btnNext");
                             Click(w, "rbExistedDB_A");
                             SetText(w, "XDBDesc_A", QStringLiteral("Old rents"));
                             SetText(w, "ExistedAccessDBName", folder + name + QStringLiteral(".db"));
                             Click(w, "btnFinish");
                         }});
    } else {
        paths.push_back({"a new database", name, QStringLiteral("DozadaVE"), [&](TSelectNewConnectionForm *w) {
                             PassServerPage(w, server);
                             SetText(w, "xNewDBName", name);
                             Click(w, "btnFinish");
                         }});
        // The existing database is chosen in small letters, so its section is expected in small
        // letters too.
        paths.push_back(
            {"an existing database", name.toLower(), QStringLiteral("Old rents"), [&](TSelectNewConnectionForm *w) {
                 PassServerPage(w, server);
                 Click(w, "rbExistedDB");
                 SetText(w, "XDBDesc", QStringLiteral("Old rents"));
                 SetText(w, "ExistingSQLDbName", name.toLower());
                 Click(w, "btnFinish");
             }});
    }
    // The same server and login under a second unique name, the target of the restore at the end.
    // Its cleanup is set up before anything is created under that name.
    TMMConnectionSettings restored = server;
    restored.DatabaseNAme = vhtest::UniqueDatabaseName();
    const vhtest::DatabaseCleanup restoredCleanup(restored);
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        const std::optional<TMMConnectionSettings> made = f.run(path.pages);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->DatabaseNAme, path.databaseName);
        // Checks with the returned settings themselves, so they must really lead to a database.
        EXPECT_TRUE(vhtest::DatabaseExists(*made));
        const QString section = path.databaseName;
        EXPECT_EQ(DatabaseIni(QStringLiteral("Data Sources"), section.toLatin1()), QStringLiteral("0"));
        EXPECT_EQ(DatabaseIni(section, "Description"), path.description);
        // This is in the program's own settings file: the database just made or chosen becomes the
        // current data source.
        EXPECT_EQ(ReadIni(QStringLiteral("Connection"), QStringLiteral("DataSource")).toString(), section);
        // The file holds a login, so only its owner may have access to it.
        EXPECT_EQ(vhtest::UnixPermissions(DatabaseIniFileName()), vhtest::kOwnerOnly);
        if (GetParam() == DbEngine::Sqlite) {
            // Engine 1 is written for a database file and 2 for the database server.
            EXPECT_EQ(DatabaseIni(section, "Engine"), QStringLiteral("1"));
            EXPECT_EQ(DatabaseIni(section, "DataPath"), folder);
        } else {
            EXPECT_EQ(DatabaseIni(section, "Engine"), QStringLiteral("2"));
            // The server name and password are stored as letter pairs, so they are decoded before
            // being compared.
            EXPECT_EQ(LetterPairDecode(DatabaseIni(section, "ServerName")), server.ServerName);
            EXPECT_EQ(LetterPairDecode(DatabaseIni(section, "password")), server.SQlpasswrd);
            EXPECT_FALSE(FileText(DatabaseIniFileName()).contains(server.SQlpasswrd.toUtf8()))
                << "the password is not kept in the clear";
        }
    }
    // Comes after the loop because the dump is taken from the database the first path created.
    if (GetParam() == DbEngine::Postgres) {
        SCOPED_TRACE("restoring a pg_dump archive");
        const QString dump = DumpOf(server, files.filePath(QStringLiteral("firm.dump")));
        const std::optional<TMMConnectionSettings> made = f.run([&](TSelectNewConnectionForm *w) {
            PassServerPage(w, server);
            Click(w, "rbAttachDB");
            SetText(w, "eAttachedMDF", dump);
            // The restored database gets a name of its own, as the dumped one still exists on the
            // same server.
            SetText(w, "eAttachedDBName", restored.DatabaseNAme);
            Click(w, "btnFinish");
        });
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->DatabaseNAme, restored.DatabaseNAme);
        EXPECT_TRUE(vhtest::DatabaseExists(restored));
        EXPECT_EQ(DatabaseIni(restored.DatabaseNAme, "Engine"), QStringLiteral("2"));
    }
}

// Each refusal is shown by the step number after it: 2 without a server, 2 with a wrong password,
// 3 once the login works. Going back after the refused Finish gives 2, so the wizard had stayed on
// 3.
TEST(NewConnectionWizardPages, RefusalsKeepTheWizardOnItsPageAndCancelWritesNothing)
{
    NewConnectionFixture f;
    TMMConnectionSettings server;
    QString error;
    // The name is only a filler: the test logs in to the server but creates no database.
    ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), QStringLiteral("unused"), server, &error))
        << error.toStdString();
    QStringList steps;
    QStringList messages;
    const std::optional<TMMConnectionSettings> made = f.run(
        [&](TSelectNewConnectionForm *w) {
            Click(w, "btnNext");
            SetText(w, "CbSqlServersList", QString());
            Click(w, "btnNext");
            steps << QString::number(w->Step());
            TMMConnectionSettings wrong = server;
            wrong.SQlpasswrd += u'x';
            // PassServerPage starts with a Next from step 1, so the wizard must first go back from
            // step 2.
            Click(w, "btnPrev");
            PassServerPage(w, wrong);
            steps << QString::number(w->Step());
            Click(w, "btnPrev");
            PassServerPage(w, server);
            steps << QString::number(w->Step());
            // With the login accepted, the empty description is what stops Finish.
            SetText(w, "XDBDesc", QString());
            Click(w, "btnFinish");
            Click(w, "btnPrev");
            steps << QString::number(w->Step());
            Click(w, "btnCancel");
        },
        &messages);
    EXPECT_FALSE(made.has_value());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2")}));
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Please Select the Database Server."),
                           QStringLiteral("Invalid user name or password"),
                           QStringLiteral("Please Fill The Database Description.")}));
    // Cancel leaves no database file behind, although a login had already succeeded in this run.
    EXPECT_FALSE(QFile::exists(DatabaseIniFileName()));
    EXPECT_TRUE(ReadIni(QStringLiteral("Connection"), QStringLiteral("DataSource")).toString().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The server's database-server settings wizard
// ---------------------------------------------------------------------------------------------

TEST(ServerDbSettingsWizard, FinishPathsStoreTheChoices)
{
    TMMConnectionSettings server;
    QString error;
    ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), QStringLiteral("unused"), server, &error))
        << error.toStdString();
    // One way through the wizard. An empty master means the password field is left empty, which
    // must keep the old password; port lists the keys expected in the Port section.
    struct Case
    {
        const char *name;
        bool fileEngine;
        const char *master;
        std::map<std::string, QString> port; // decoded where the file keeps the value encoded
    };
    const Case cases[] = {
        {"the database server with a login",
         false,
         "n3w-master",
         {{"Engine", QStringLiteral("2")},
          {"ServerName", server.ServerName},
          {"SQLUsr", server.SQLUsr},
          {"password", server.SQlpasswrd},
          {"Persist_Security_Info", QStringLiteral("False")},
          {"standaloneServer", QStringLiteral("0")}}},
        {"database files in a folder",
         true,
         "",
         {{"Engine", QStringLiteral("1")},
          {"ServerName", QStringLiteral("AccessDB")},
          {"DataPath", QStringLiteral("/srv/rents/")},
          {"standaloneServer", QStringLiteral("0")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new program folder for each case, so that keys written by the first cannot satisfy the
        // checks of the second.
        vhtest::ProgramFolderScope folder;
        WriteMasterPassword(QStringLiteral("old-master"));
        // Starts at 1 so that the expected 0 proves the wizard wrote the key.
        WriteIni(QStringLiteral("Port"), QStringLiteral("standaloneServer"), QStringLiteral("1"));
        DialogScript<TSetUpServerdb> script([&](TSetUpServerdb *w) {
            SetText(w, "txtMasterPassword", QString::fromLatin1(c.master));
            if (c.fileEngine) {
                Click(w, "RAccess");
                Click(w, "btnNext");
                SetText(w, "xDBPath_A_2", QStringLiteral("/srv/rents/"));
            } else {
                PassServerPage(w, server);
            }
            Click(w, "btnFinish");
        });
        EXPECT_TRUE(ShowServerDbSettings(true));
        EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join(u'\n').toStdString();
        for (const auto &[key, value] : c.port) {
            const QString stored = PortText(key.c_str());
            // These three keys are encoded with either engine: in the file case ServerName decodes
            // to AccessDB. The other keys are plain text.
            const bool encoded = key == "ServerName" || key == "SQLUsr" || key == "password";
            EXPECT_EQ(encoded ? LetterPairDecode(stored) : stored, value) << key;
        }
        // The first case must now accept n3w-master; the second typed nothing, so old-master must
        // still be accepted.
        EXPECT_TRUE(CheckMasterPassword(c.master[0] ? QString::fromLatin1(c.master) : QStringLiteral("old-master")));
        EXPECT_EQ(vhtest::UnixPermissions(AppPaths().IniFileName), vhtest::kOwnerOnly);
        EXPECT_FALSE(FileText(AppPaths().IniFileName).contains(server.SQlpasswrd.toUtf8()));
    }
}

// One script serves the whole test and cancels every wizard that appears. Its dialog count tells
// whether a call showed one: 1 after the first call, still 1 with a server stored, 2 after the
// menu command.
TEST(ServerDbSettingsWizard, CancelWritesNothingAndAStoredServerNeedsNoWizard)
{
    vhtest::ProgramFolderScope folder;
    WriteMasterPassword(QStringLiteral("old-master"));
    // Kept as stored text, so that any rewriting of the master password would show up after
    // Cancel.
    const QString stored = PortText("mainP");
    // If the script never ran, this text would remain and the comparison with an empty string
    // would fail.
    QString offered = QStringLiteral("unset");
    DialogScript<TSetUpServerdb> script([&](TSetUpServerdb *w) {
        offered = w->findChild<QLineEdit *>(QStringLiteral("txtMasterPassword"))->text();
        SetText(w, "txtMasterPassword", QStringLiteral("changed"));
        Click(w, "btnCancel");
    });
    // No server is stored yet, so the wizard appears, and cancelling it makes the call return
    // false.
    EXPECT_FALSE(ShowServerDbSettings(false));
    EXPECT_EQ(offered, QString()) << "no password is offered";
    EXPECT_EQ(PortText("mainP"), stored);
    for (const char *key : {"Engine", "ServerName", "DataPath", "standaloneServer"})
        EXPECT_EQ(PortText(key), QString()) << key;

    // The server name alone is enough to count as a stored server. It is written encoded, as the
    // wizard stores it.
    WriteIni(QStringLiteral("Port"), QStringLiteral("ServerName"), LetterPairEncode(QStringLiteral("db.example")));
    EXPECT_TRUE(ShowServerDbSettings(false));
    EXPECT_EQ(script.dialogs, 1) << "a stored server needs no wizard";

    TServerMainForm form(false);
    form.MenuAction(QStringLiteral("ChangeMaindbSetting1"))->trigger();
    EXPECT_EQ(script.dialogs, 2) << "the menu command always shows it";
}

// ---------------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------------

TEST(ConnectionWizardPictures, EveryPageInBothLanguages)
{
    // Taking pictures is the whole purpose here, so the test is skipped without a folder, before
    // it needs the database server.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "VH_SCREENSHOT_DIR is not set";
    QDir().mkpath(shots);
    vhtest::ProgramFolderScope folder;
    TMMConnectionSettings server;
    QString error;
    ASSERT_TRUE(vhtest::DatabaseSettings(DbEngine::Postgres, QString(), QStringLiteral("unused"), server, &error))
        << error.toStdString();
    for (const bool arabic : {false, true}) {
        // Set before the wizards are built and kept until both have been pictured in this
        // language.
        const vhtest::AppLanguage language(arabic);
        const QString suffix = arabic ? QStringLiteral("_ar.png") : QStringLiteral("_en.png");
        // Pending events are handled first, so that page changes and layout are finished when the
        // picture is taken. The suffix keeps the languages apart, as in
        // new_connection_1_engine_ar.png.
        auto save = [&](QWidget *w, const QString &name) {
            QApplication::processEvents();
            EXPECT_TRUE(w->grab().save(shots + u'/' + name + suffix)) << name.toStdString();
        };
        {
            // Shown without a modal loop, so the clicks are made directly and no DialogScript is
            // needed.
            TSelectNewConnectionForm w;
            w.show();
            save(&w, QStringLiteral("new_connection_1_engine"));
            Click(&w, "btnNext");
            FillServerPage(&w, server);
            save(&w, QStringLiteral("new_connection_2_server"));
            Click(&w, "btnNext");
            // Step 3 is reached only with a login the server accepts; otherwise the picture would
            // show the server page under the wrong name.
            ASSERT_EQ(w.Step(), 3);
            save(&w, QStringLiteral("new_connection_3_server_database"));
            // Two steps back lead from 3 to 1, where choosing RAccess opens the other branch of
            // the wizard.
            Click(&w, "btnPrev");
            Click(&w, "btnPrev");
            Click(&w, "RAccess");
            Click(&w, "btnNext");
            save(&w, QStringLiteral("new_connection_4_database_file"));
        }
        {
            // The same route through the settings wizard: its server branch first, then back to
            // step 1 for the folder page.
            TSetUpServerdb w;
            w.show();
            save(&w, QStringLiteral("server_settings_1_engine"));
            Click(&w, "btnNext");
            FillServerPage(&w, server);
            save(&w, QStringLiteral("server_settings_2_server"));
            Click(&w, "btnNext");
            ASSERT_EQ(w.Step(), 3);
            save(&w, QStringLiteral("server_settings_3_ready"));
            Click(&w, "btnPrev");
            Click(&w, "btnPrev");
            Click(&w, "RAccess");
            Click(&w, "btnNext");
            save(&w, QStringLiteral("server_settings_4_folder"));
        }
    }
}

} // namespace
