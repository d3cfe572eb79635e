/*
 * Runs the commands of the server's main form through its menu and checks which windows they open,
 * in which order, and what they leave in the settings. A test first makes a FormFixture, which
 * supplies a program folder and the language the form will read, then builds the form, and finally
 * triggers actions by name while a Conversation or another ModalAnswer replies to the modal
 * windows. Hooks, reading order and current connection settings are shared by the whole process,
 * so what a test changes there can reach the next one unless it is put back.
 */
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "server/app/Ask_For.h"
#include "server/app/AskforLang.h"
#include "server/app/Server_Main_Form.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "support/DbTestDatabase.h"
#include "support/ModalAnswer.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_SystemTray.h"
#include "widgets/Pellix11_Widgets.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A program folder and the form built in the language of [Global] "GUI"; the reading order
// and the command hooks come back afterwards.
struct FormFixture
{
    // Declared first, so the folder is in place before the constructor body writes to the settings
    // file, and it is still there while the destructor body runs.
    vhtest::ProgramFolderScope folder;
    // Saved before a form exists, because building the form switches the reading order according
    // to "GUI".
    bool previousRightToLeft = IsRightToLeft();

    // Must run before the form is built, since the language is taken from this entry at that time.
    explicit FormFixture(int gui = 0) { WriteIni(QStringLiteral("Global"), QStringLiteral("GUI"), gui); }
    // Tests declare the fixture ahead of the form and of the variables their hooks refer to, so
    // this runs after those are gone and the emptied hooks cannot call into them later.
    ~FormFixture()
    {
        SetServerMenuHooks({});
        SetConfirmHook({});
        SetAppReadingOrder(previousRightToLeft);
    }
};

// Answers every window the commands open and keeps what each said: questions get the answer
// given (Yes or No), messages are closed with Ok, the name question gets the name.
struct Conversation
{
    bool yes = true;
    QString name;
    QStringList said;
    // Holds a pointer to this Conversation, so the object must stay where it was created. As the
    // last member it is built after the fields reply uses and destroyed before them.
    vhtest::ModalAnswer<QWidget> answer{[this](QWidget *shown) { reply(shown); }};

    // Puts a mark for the kind of window in front of each entry, so that one comparison covers
    // both the order and the kind: "? " for a question, "! " for a message, "name? ", "box " and
    // "window ".
    void reply(QWidget *shown)
    {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
            // Questions and messages share one class and differ by the Yes button. isHidden tells
            // whether the button itself was hidden, whereas isVisible would also depend on the
            // windows around it.
            const bool question = !box->YesButton()->isHidden();
            said << (question ? QStringLiteral("? ") : QStringLiteral("! ")) + box->InfoLabel()->text();
            if (!question)
                box->OkButton()->click();
            else
                (yes ? box->YesButton() : box->NoButton())->click();
        } else if (auto *ask = qobject_cast<TFormAskFor *>(shown)) {
            said << QStringLiteral("name? ") + ask->windowTitle();
            // Runs on the next pass of the event loop, after reply has returned. With the dialog
            // as context nothing happens if it is destroyed before that; name is read only then.
            QTimer::singleShot(0, ask, [this, ask] {
                ask->F1()->setText(name);
                ask->OkButton()->click();
            });
        } else if (auto *plain = qobject_cast<QMessageBox *>(shown)) {
            said << QStringLiteral("box ") + plain->text();
            plain->accept();
        } else {
            // An unforeseen window is recorded and closed instead of being left open, which would
            // keep the command from returning. The test fails through the extra entry.
            said << QStringLiteral("window ") + shown->objectName();
            shown->close();
        }
    }
};

TEST(ServerMainForm, MenuItemsInOrderInBothLanguages)
{
    struct Item
    {
        const char *name;
        const char16_t *arabic;
        const char *english;
    };
    // A null name stands for a separator. The blanks at the end of some captions belong to them
    // and are compared too.
    const Item items[] = {
        {"mShutDown", u"إنهاء", "Shut down"},
        {nullptr, nullptr, nullptr},
        {"mBackupOptions", u"خيارات عامة ", "General Options"},
        {"mRestoreDB", u"استعادة قاعدة البيانات ", "Restore Database"},
        {"RepairDB1", u"Repair DB", "Repair DB"},
        {nullptr, nullptr, nullptr},
        {"Changeport1", u"Change port", "Change port"},
        {"ChangeMaindbSetting1", u"Change Main db Setting ", "Change Main db Setting "},
        {"NewDatabaseoldconnection1", u"New Database old connection", "New Database old connection"},
        {nullptr, nullptr, nullptr},
        {"mAbout", u"معلومات ...", "About ..."},
    };
    for (const int gui : {0, 1}) {
        SCOPED_TRACE(gui == 1 ? "GUI 1: Arabic" : "GUI 0: English");
        FormFixture f(gui);
        TServerMainForm form(false);
        EXPECT_EQ(IsRightToLeft(), gui == 1);
        const QList<QAction *> actions = form.Menu()->actions();
        // Must hold before the loop, which uses the same index for both lists: eight commands and
        // three separators make 11.
        ASSERT_EQ(actions.size(), int(std::size(items)));
        for (int i = 0; i < actions.size(); ++i) {
            const Item &item = items[i];
            SCOPED_TRACE(i);
            if (!item.name) {
                EXPECT_TRUE(actions[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(item.name));
            EXPECT_EQ(actions[i]->text(),
                      gui == 1 ? QString::fromUtf16(item.arabic) : QString::fromLatin1(item.english));
        }
        EXPECT_EQ(form.Menu()->defaultAction(), nullptr) << "a double click on the icon does nothing";
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(ServerMainForm, IconCarriesTheMenuAndTheCaptionsAsHints)
{
    FormFixture f;
    TServerMainForm form(true);
    ASSERT_NE(form.SysTray(), nullptr);
    EXPECT_EQ(form.SysTray()->PopupMenu(), form.Menu());
    // Called by hand because this test does not open the form; the hints and the title are checked
    // as they stand after it.
    form.FxBeforeOpen();
    EXPECT_EQ(form.SysTray()->Hint_e(), QStringLiteral("ادارة الاملاك العقارات  Server "));
    EXPECT_EQ(form.SysTray()->Hint_a(), QStringLiteral("ادارة الاملاك العقارات  خادم "));
    // The title is the English hint without its final blank.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ادارة الاملاك العقارات  Server"));
}

// Runs the same two commands twice: first without hooks, where each must answer with a message,
// then with hooks set, where they must call them and open no window.
TEST(ServerMainForm, CommandsOfLaterPartsSayTheyAreNotAvailableYet)
{
    FormFixture f;
    TServerMainForm form(false);
    const char *names[] = {"mBackupOptions", "mRestoreDB"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // New for each command, so that said holds the one message of this command only.
        Conversation talk;
        form.MenuAction(QString::fromLatin1(name))->trigger();
        EXPECT_EQ(talk.said, QStringList{QStringLiteral("! This command is not available yet.")});
    }

    QStringList ran;
    TServerMenuHooks hooks;
    hooks.showBackupOptions = [&] { ran << QStringLiteral("backup options"); };
    hooks.showRestoreDatabase = [&] { ran << QStringLiteral("restore"); };
    // The hooks keep a reference to ran beyond this test's own calls; the fixture's destructor
    // takes them away again.
    SetServerMenuHooks(hooks);
    Conversation talk;
    for (const char *name : {"mBackupOptions", "mRestoreDB"})
        form.MenuAction(QString::fromLatin1(name))->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("backup options"), QStringLiteral("restore")}));
    EXPECT_TRUE(talk.said.isEmpty());
}

TEST(ServerMainForm, ShutDownAsksNothingAndClosingAsks)
{
    FormFixture f;
    TServerMainForm form(false);
    int shutDowns = 0;
    form.SetShutDownHandler([&] { ++shutDowns; });
    {
        // The block ends this Conversation before the loop creates others, so two of them never
        // answer the same window.
        Conversation talk;
        form.MenuAction(QStringLiteral("mShutDown"))->trigger();
        EXPECT_EQ(shutDowns, 1);
        EXPECT_TRUE(talk.said.isEmpty());
    }
    for (const bool yes : {false, true}) {
        Conversation talk;
        talk.yes = yes;
        // The answer is returned unchanged: Yes allows the form to close, No keeps it open.
        EXPECT_EQ(form.FormCloseQuery(), yes);
        EXPECT_EQ(talk.said, QStringList{QStringLiteral("? Attempt to shut down  Quendral Manager  Are you sure?")});
    }
}

TEST(ServerMainForm, NewConnectionAsksTheLanguageAndTakesTheWizardsSettings)
{
    FormFixture f;
    TMMConnectionSettings before;
    before.DatabaseNAme = QStringLiteral("Before");
    SetCurrentConnectionSettings(before);
    std::optional<TMMConnectionSettings> wizardResult;
    // The hook reads wizardResult at the time of the call, so each case only has to change the
    // variable. No value stands for a cancelled wizard.
    SetNewConnectionWizardHook([&] { return wizardResult; });
    TServerMainForm form(false);
    int shutDowns = 0;
    form.SetShutDownHandler([&] { ++shutDowns; });

    struct Case
    {
        const char *name;
        bool yes;
        int language; // -1 cancel, 0 English, 1 Arabic
        const char *wizardName;
        const char *lastLanguage;
        const char *current;
        int shutDowns;
    };
    // The order matters, as the stored language, the current settings and the shutdown count carry
    // over from case to case. The last case expects "1" and "Fresh" because the third one left
    // them there, and 1 is the total number of shutdowns so far.
    const Case cases[] = {
        {"answered No: nothing", false, 1, "Fresh", "", "Before", 0},
        {"wizard cancelled: the settings stay", true, 0, nullptr, "0", "Before", 0},
        {"Arabic, then the wizard's settings", true, 1, "Fresh", "1", "Fresh", 0},
        {"language cancelled: the program ends", true, -1, "Other", "1", "Fresh", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third case turns the program to Arabic, so the reading order is set back each time
        // to keep the question in the English wording compared below.
        SetAppReadingOrder(false);
        wizardResult.reset();
        if (c.wizardName) {
            TMMConnectionSettings made;
            made.InitConn();
            made.DatabaseNAme = QString::fromLatin1(c.wizardName);
            made.EngineType = etAccess;
            made.DataPath = f.folder.path() + QStringLiteral("DBs/");
            wizardResult = made;
        }
        QStringList said;
        vhtest::ModalAnswer<QWidget> answer([&](QWidget *shown) {
            if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
                said << box->InfoLabel()->text();
                (c.yes ? box->YesButton() : box->NoButton())->click();
            } else if (auto *dialog = qobject_cast<TFormAskForLang *>(shown)) {
                said << QStringLiteral("language");
                dialog->R1()->setChecked(c.language == 0);
                // -1 rejects the dialog; 0 and 1 accept it with the choice just made.
                if (c.language < 0)
                    dialog->reject();
                else
                    dialog->accept();
            }
        });
        form.MenuAction(QStringLiteral("NewDatabaseoldconnection1"))->trigger();
        EXPECT_EQ(said.value(0), QStringLiteral("Create new connection  Are you sure?"));
        // A No ends after the question. A Yes adds the language dialog, while the wizard is
        // replaced by the hook and adds no entry.
        EXPECT_EQ(said.size(), c.yes ? 2 : 1);
        // Empty as long as no language was ever accepted. Cancelling the dialog leaves the earlier
        // entry as it was.
        EXPECT_EQ(ReadIni(QStringLiteral("Language"), QStringLiteral("LastLanguage")).toString(),
                  QString::fromLatin1(c.lastLanguage));
        EXPECT_EQ(CurrentConnectionSettings().DatabaseNAme, QString::fromLatin1(c.current));
        EXPECT_EQ(shutDowns, c.shutDowns);
    }
    // The form was built in English and the third case changed its menu. Setting the reading order
    // back for the fourth case does not change the captions again.
    EXPECT_EQ(form.MenuAction(QStringLiteral("mShutDown"))->text(), QStringLiteral("إنهاء")) << "the menu follows";
    // The fixture does not clear this hook, and it refers to a local variable, so it has to be
    // removed here.
    SetNewConnectionWizardHook({});
}

TEST(ServerMainForm, ChangePortAlwaysShowsTheDialog)
{
    FormFixture f;
    WriteIni(QStringLiteral("Port"), QStringLiteral("TCP"), 3000);
    TServerMainForm form(false);
    Conversation talk;
    form.MenuAction(QStringLiteral("Changeport1"))->trigger();
    // The port dialog is none of the kinds reply knows, so it is recorded by its object name and
    // closed. Closing it must work like Cancel and keep the stored 3000.
    EXPECT_EQ(talk.said, QStringList{QStringLiteral("window SettingPort")});
    EXPECT_EQ(ReadIni(QStringLiteral("Port"), QStringLiteral("TCP")).toString(), QStringLiteral("3000"));
}

TEST(ServerMainForm, RepairAnsweredNoDoesNothing)
{
    FormFixture f;
    TServerMainForm form(false);
    Conversation talk;
    talk.yes = false;
    form.MenuAction(QStringLiteral("RepairDB1"))->trigger();
    // The single entry shows that nothing follows a No, neither a message nor a request for a
    // database name.
    EXPECT_EQ(talk.said, QStringList{QStringLiteral("? Database will be repaired Are you sure?")});
}

TEST(ServerMainForm, RepairCompactsTheDefaultDatabaseFile)
{
    FormFixture f;
    TMMConnectionSettings settings;
    settings.InitConn();
    settings.DatabaseNAme = QStringLiteral("Rents");
    settings.EngineType = etAccess;
    settings.DataPath = f.folder.path() + QStringLiteral("DBs/");
    QString error;
    ASSERT_TRUE(CreateJetDatabase(settings, &error)) << error.toStdString();
    ASSERT_TRUE(settings.SaveDBSettings());
    // Names the default database, which the repair command works on. It has to match the settings
    // saved one step before.
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DataSource"), QStringLiteral("Rents"));
    {
        // The engine of the last database opened decides the kind of repair.
        Tx11AdoConnection connection;
        // The connection lasts only for this block, so it is gone before the repair works on the
        // file.
        ASSERT_TRUE(ConnectToDatabase(QStringLiteral("Rents"), connection));
    }
    // Says yes to confirmations that go through the hook, so they appear as no window and add no
    // entry to the three counted below.
    SetConfirmHook([](const QString &) { return true; });

    TServerMainForm form(false);
    Conversation talk;
    form.MenuAction(QStringLiteral("RepairDB1"))->trigger();
    // Stops the test before the entries are read by index, and prints the whole conversation if
    // the number differs.
    ASSERT_EQ(talk.said.size(), 3) << talk.said.join(u'|').toStdString();
    EXPECT_EQ(talk.said[0], QStringLiteral("? Database will be repaired Are you sure?"));
    EXPECT_TRUE(talk.said[1].startsWith(QStringLiteral("! "))) << "the sizes before and after";
    EXPECT_TRUE(talk.said[1].contains(QStringLiteral("KB")));
    EXPECT_EQ(talk.said[2], QStringLiteral("box Process done"));
    // The repaired database must be found under its old path and name.
    EXPECT_TRUE(QFileInfo::exists(settings.DataPath + QStringLiteral("Rents.db")));
}

TEST(ServerMainForm, RepairOfAFileThatIsNotThereReportsNoSuccess)
{
    FormFixture f;
    {
        // A server-engine database opened last would send the repair elsewhere.
        Tx11AdoConnection connection;
        // The result is left unchecked on purpose: no such database was set up, and the call
        // serves only to change which engine was opened last.
        ConnectToDatabase(QStringLiteral("Nothing"), connection);
    }
    SetConfirmHook([](const QString &) { return true; });
    TServerMainForm form(false);
    Conversation talk;
    form.MenuAction(QStringLiteral("RepairDB1"))->trigger();
    // Two entries, the question and the refusal, mean that "box Process done" was not shown.
    ASSERT_EQ(talk.said.size(), 2) << talk.said.join(u'|').toStdString();
    EXPECT_EQ(talk.said[1], QStringLiteral("! The default database is not a database file."));
}

// The server engine's repair runs on a database the server knows, and only there.
TEST(ServerMainForm, RepairOnTheServerEngineVacuumsAKnownDatabase)
{
    // Needs a PostgreSQL server the tests can reach. It is declared before the fixture and the
    // form, so the database outlives both, and params stays a valid reference throughout.
    vhtest::TestDatabase database(DbEngine::Postgres);
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    const TDbParams &params = database.params();
    FormFixture f;
    const QString port = QStringLiteral("Port");
    WriteIni(port, QStringLiteral("Engine"), 2);
    WriteIni(port, QStringLiteral("ConnectionType"), 1);
    // Host and port are joined by a colon before encoding, as in localhost:5432. The user name and
    // password are stored encoded as well.
    WriteIni(port, QStringLiteral("ServerName"), LetterPairEncode(params.host + u':' + QString::number(params.port)));
    WriteIni(port, QStringLiteral("SQLUsr"), LetterPairEncode(params.userName));
    WriteIni(port, QStringLiteral("password"), LetterPairEncode(params.password));
    {
        Tx11AdoConnection connection;
        ASSERT_TRUE(ConnectToDatabase(params.databaseName, connection));
    }
    // The repair command follows the engine opened last, so without this the cases below would
    // test the repair of a file.
    ASSERT_EQ(LastOpenedEngineType(), etSQLServer);

    TServerMainForm form(false);
    // Given in capitals while the first case answers with the name as it is, so the match has to
    // ignore letter case.
    form.SetKnownDatabases([&] { return QStringList{params.databaseName.toUpper()}; });
    struct Case
    {
        const char *name;
        QString answer;
        QString last;
    };
    // A PostgreSQL server normally has a database called postgres, so the second case is refused
    // because the name is not on the known list and not because the connection fails.
    const Case cases[] = {
        {"a known name, any letter case", params.databaseName, QStringLiteral("box Process done")},
        {"a name the server does not know", QStringLiteral("postgres"),
         QStringLiteral("! This server does not know the database: postgres")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Conversation talk;
        // Set before the command is triggered, since the name dialog is filled in while trigger is
        // still running.
        talk.name = c.answer;
        form.MenuAction(QStringLiteral("RepairDB1"))->trigger();
        ASSERT_EQ(talk.said.size(), 3) << talk.said.join(u'|').toStdString();
        EXPECT_EQ(talk.said[1], QStringLiteral("name? Database name"));
        EXPECT_EQ(talk.said[2], c.last);
    }
}

} // namespace
