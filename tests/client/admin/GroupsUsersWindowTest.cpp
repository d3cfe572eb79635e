// The users-and-groups window and the group editor offscreen against a fake server: the tree
// from rows in any order, the command menu, each command's flag check and what it opens, the
// delete flow (and what reaches the server), the group editor's defaults, saving and refusals,
// in both languages. With VH_SCREENSHOT_DIR set, both windows are saved there in each language.

#include "client/DM.h"
#include "client/Common_Types_Client.h"
#include "client/admin/Group_Details.h"
#include "client/admin/Groups_Users_Sec.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

// Shared by Group_Sec and Group_Details, so a row has the same layout in both. User_id carries
// pfInKey, which marks it as the key when changes are applied.
TFieldDefs AccountFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("User_id"), ftInteger, 0, true).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Parent_id"), ftInteger);
    fields.Add(QStringLiteral("User_name"), ftString, 50);
    fields.Add(QStringLiteral("User_pass"), ftString, 200);
    fields.Add(QStringLiteral("Features"), ftInteger);
    return fields;
}

// The values must keep the order of AccountFields; the delete test reads the name back as value 2.
// Features defaults to all six rights.
QVariantList Account(int id, int parent, const QString &name, int features = 63)
{
    return {id, parent, name, QString(), features};
}

// Users listed before their groups, and groups out of order.
const QList<QVariantList> kAccounts = {
    Account(4, 3, QStringLiteral("Mona")),          Account(2, 1, QStringLiteral("Admin")),
    Account(3, 0, QStringLiteral("Cashiers"), 4),   Account(5, 3, QStringLiteral("Omar")),
    Account(1, 0, QStringLiteral("Administrator")), Account(6, 0, QStringLiteral("Empty")),
};

class GroupsUsersWindow : public ::testing::Test
{
protected:
    // The tables and the answering function are in place before ConnectToServer, so that calls
    // made while connecting find them. Every right is granted at the start, and a test that needs
    // fewer sets its own mask.
    void SetUp() override
    {
        server.Link().Fake.SetTable(QStringLiteral("Group_Sec"), AccountFields(), kAccounts);
        server.Link().Fake.SetTable(QStringLiteral("Group_Details"), AccountFields(), {});
        server.Link().Recorder.Answer = [this](const QString &method, const QJsonArray &params) {
            return answer(method, params);
        };
        ASSERT_TRUE(DM().ConnectToServer());
        // Drops the calls made while connecting, so that calls() reports what the test itself
        // caused.
        server.Link().Recorder.Calls.clear();
        // Error texts land in Messages, where a test can compare them. The lambda holds this, so
        // the hook must not outlive the fixture.
        SetErrorDisplayHook([this](const QString &text) { Messages << text; });
        setFlags(63);
    }

    // The hook and the user's rights are global state: a hook left behind would write into a
    // destroyed fixture, and the rights would carry over into the next test.
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        UserInfo() = TzSecUserInfo();
    }

    // Stands in for the server's methods. An entry in Answers comes first, then the two methods
    // that need something other than true; everything else succeeds. A test therefore states only
    // the answer it wants to go wrong.
    QJsonArray answer(const QString &method, const QJsonArray &params)
    {
        // Takes what follows the first dot, so the keys of Answers are bare method names without
        // their prefix.
        const QString name = method.section(u'.', 1);
        if (Answers.contains(name))
            return QJsonArray{Answers.value(name)};
        // The next number after accounts 1 to 6. The editor tests count on 7 as the id of each new
        // group.
        if (name == QLatin1String("Get_Next_ID"))
            return QJsonArray{7};
        if (name == QLatin1String("ErrorMessage"))
            return QJsonArray{QStringLiteral("the server's reason")};
        Q_UNUSED(params);
        return QJsonArray{true};
    }

    static void setFlags(int features) { FeaturesToUserRights(features, UserInfo()); }

    // Gives one text per call of the method, in call order, with the parameters joined by commas:
    // an id 4 and a false become "4,false". The dot in the comparison keeps a longer method name
    // with the same ending from matching.
    QStringList calls(const QString &method)
    {
        QStringList found;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method.endsWith(u'.' + method)) {
                QStringList params;
                for (const QJsonValue &value : call.Params)
                    params << value.toVariant().toString();
                found << params.join(u',');
            }
        }
        return found;
    }

    // Selects the node and then checks that the accounts dataset has moved to the same record,
    // since the tests read the selected account from there. A failed ASSERT leaves only this
    // helper; the calling test runs on.
    static void select(TGroupsUsersSec &window, int id)
    {
        ASSERT_TRUE(window.Tree()->SelectNodeByData(id));
        window.Tree()->setCurrentItem(window.Tree()->NodeOf(id));
        ASSERT_EQ(window.Accounts()->FieldByName(QStringLiteral("User_id"))->AsInteger(), id);
    }

    // The tree as text: each node with its children in brackets.
    static QString TreeText(QTreeWidgetItem *item)
    {
        QString text = item->text(0);
        if (item->childCount() > 0) {
            QStringList children;
            for (int i = 0; i < item->childCount(); ++i)
                children << TreeText(item->child(i));
            text += u'[' + children.join(u',') + u']';
        }
        return text;
    }
    // Joins the top nodes with spaces and leaves each subtree to the other overload, giving texts
    // such as "Administrator[Admin] Empty".
    static QString TreeText(QTreeWidget *tree)
    {
        QStringList top;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            top << TreeText(tree->topLevelItem(i));
        return top.join(u' ');
    }

    // Members are built in this order and destroyed in reverse, so the server scope goes before
    // the trace folder and the client setup it was created after.
    vhtest::ClientSetupScope setup;
    vhtest::TraceLogScope folder;
    FakeServerScope server;
    QStringList Messages;
    // Answers by bare method name that replace the defaults in answer(). An entry stays until it
    // is overwritten or cleared, so loops have to reset it for each row.
    QHash<QString, QJsonValue> Answers;
};

TEST_F(GroupsUsersWindow, TreeFromRowsInAnyOrderInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Declared before the window, so the language is set while the window builds its texts and
        // is still in force when the window is destroyed.
        vhtest::AppLanguage language(arabic);
        TGroupsUsersSec window;
        window.show();
        // Nodes keep the order of the rows, not of the ids: the groups arrive as 3, 1, 6 and the
        // users of group 3 as 4, 5. Mona's row comes before that of her group and still has to end
        // up under it.
        EXPECT_EQ(TreeText(window.Tree()), QStringLiteral("Cashiers[Mona,Omar] Administrator[Admin] Empty"));
        EXPECT_EQ(window.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(window.windowTitle(),
                  arabic ? QStringLiteral("المجموعات والمستخدمين") : QStringLiteral("Groups & Users"));
        EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("btnTask"))->text(),
                  arabic ? QStringLiteral("مهام") : QStringLiteral("Task"));
        EXPECT_EQ(window.CommandAction(TAdminCommand::AddGroup)->text(),
                  arabic ? QStringLiteral("اضافة مجموعة") : QStringLiteral("Add group"));
        // Takes the last call because the second round still has the first round's calls on
        // record. The expected text ends in a comma because the third parameter prints as empty.
        EXPECT_EQ(calls(QStringLiteral("SetProviderSQLEncr")).last(),
                  LetterPairEncode(QStringLiteral("Group_Sec")) + u','
                      + EncodeFreeText(QStringLiteral("Select * from secUsers where User_ID>0")) + u',');
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            select(window, 4);
            EXPECT_TRUE(window.grab().save(
                QDir(shots).filePath(QStringLiteral("groups-users-%1.png").arg(arabic ? u"ar" : u"en"))));
        }
    }
}

TEST_F(GroupsUsersWindow, CommandMenuByNodeAndFlags)
{
    TGroupsUsersSec window;
    window.show();
    // Clears the selection explicitly, as the window may have chosen a node itself. PrepareMenu
    // then has to return false and report the missing selection exactly once.
    window.Tree()->setCurrentItem(nullptr);
    EXPECT_FALSE(window.PrepareMenu());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Please select user or group first.")});

    // Hidden actions stay in the menu, so only the visible ones are collected, in menu order.
    const auto shown = [&] {
        QStringList names;
        for (QAction *action : window.CommandMenu()->actions())
            if (action->isVisible())
                names << action->text();
        return names.join(u',');
    };
    struct Case
    {
        int id;
        int features;
        const char *items;
    };
    const Case cases[] = {
        {3, 63, "Add group,Add user,Delete,Modify"},
        {4, 63, "Delete,Modify,Log"},
        {4, 63 & ~32, "Delete,Modify"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        // The rights change while the window stays open, so each row also shows that PrepareMenu
        // works from the current rights and selection and not from those of the previous row.
        setFlags(c.features);
        select(window, c.id);
        ASSERT_TRUE(window.PrepareMenu());
        EXPECT_EQ(shown(), QLatin1String(c.items));
    }
}

// The openers are replaced by recorders, so no editor appears and the text in opened shows which
// one was asked for and with what. An id of 0 stands for a new record: "user 0 3 4" is a new user
// in group 3, while "user 5 3 0" is the existing user 5 of that group.
TEST_F(GroupsUsersWindow, CommandsCheckTheirFlagThenOpenTheirEditor)
{
    QStringList opened;
    // False is what an editor returns on Cancel. It stays so through the whole table, so none of
    // its rows counts as a saved change.
    bool editorAnswer = false;
    TGroupsUsersSec window;
    window.Openers.ShowGroupDetails = [&](int id) {
        opened << QStringLiteral("group %1").arg(id);
        return editorAnswer;
    };
    window.Openers.ShowUserDetails = [&](int user, int group, int features) {
        opened << QStringLiteral("user %1 %2 %3").arg(user).arg(group).arg(features);
        return editorAnswer;
    };
    window.Openers.ShowUserLog = [&](int user) { opened << QStringLiteral("log %1").arg(user); };
    window.show();

    struct Case
    {
        const char *what;
        int selected;
        int features;
        TAdminCommand command;
        const char *opened; // empty: nothing opened
        const char *message; // empty: no message
    };
    const Case cases[] = {
        {"add user with CanAddUser only", 3, 4, TAdminCommand::AddUser, "user 0 3 4", ""},
        {"add group without CanAddGroup", 3, 4, TAdminCommand::AddGroup, "",
         "You don't have permission to do this task"},
        {"add group", 3, 1, TAdminCommand::AddGroup, "group 0", ""},
        {"modify a group", 3, 16, TAdminCommand::Modify, "group 3", ""},
        {"modify a user", 5, 16, TAdminCommand::Modify, "user 5 3 0", ""},
        {"modify without CanEditPerm", 5, 63 & ~16, TAdminCommand::Modify, "",
         "You have no premission to do this task"},
        {"the log", 4, 32, TAdminCommand::Log, "log 4", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        Messages.clear();
        setFlags(c.features);
        select(window, c.selected);
        window.RunCommand(c.command);
        EXPECT_EQ(opened.join(u';'), QLatin1String(c.opened));
        EXPECT_EQ(Messages.join(u';'), QString::fromUtf8(c.message));
    }

    // An editor closing with OK reloads the accounts; one closing with Cancel does not.
    setFlags(63);
    // Counts from here, because opening the window has already fetched records. The first Modify
    // returns false and must add nothing; the second returns true and must add exactly one fetch.
    const int before = server.Link().Fake.GetRecordsCalls;
    select(window, 3);
    window.RunCommand(TAdminCommand::Modify);
    EXPECT_EQ(server.Link().Fake.GetRecordsCalls, before);
    editorAnswer = true;
    window.RunCommand(TAdminCommand::Modify);
    EXPECT_EQ(server.Link().Fake.GetRecordsCalls, before + 1);
    // The reload fetches the accounts again, and the selection must still be on the group that was
    // edited.
    EXPECT_EQ(window.Tree()->currentItem()->text(0), QStringLiteral("Cashiers"));
}

// All rows share one window and one server table, and the last two really delete accounts 6 and 5.
// Rows that need these accounts must stay above them; account 4 survives its rows because one is
// refused and the other answered with No.
TEST_F(GroupsUsersWindow, DeleteFlow)
{
    TGroupsUsersSec window;
    window.show();
    struct Case
    {
        const char *what;
        int selected;
        int features;
        bool serverAllows;
        bool yes;
        const char *message;
        const char *serverAsked; // CanDeleteUser's arguments, empty when not asked
        bool deleted;
    };
    // The second argument of CanDeleteUser is true for group 6 and false for users 4 and 5. It
    // stays empty in the first three rows, where a missing right or the users in the group end the
    // deletion before the server is asked.
    const Case cases[] = {
        {"an empty group without CanDelGroup", 6, 63 & ~2, true, true, "You don't have permission to do this task", "",
         false},
        {"a user without CanDelUser", 4, 63 & ~8, true, true, "You don't have permission to do this task", "", false},
        {"a group with users", 3, 63, true, true, "This Group contain groups or users", "", false},
        {"the server keeps the user", 4, 63, false, true, "You can't delete this record it has related data", "4,false",
         false},
        {"the user answers No", 4, 63, true, false, "", "4,false", false},
        {"an empty group, Yes", 6, 63, true, true, "", "6,true", true},
        {"a user, Yes", 5, 63, true, true, "", "5,false", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages.clear();
        // Without this the calls of earlier rows would be joined into the text compared below.
        server.Link().Recorder.Calls.clear();
        Answers[QStringLiteral("CanDeleteUser")] = c.serverAllows;
        setFlags(c.features);
        QString question;
        // Must be in place before RunCommand, because the question opens inside that call. If no
        // box appears, question stays empty, which the check further down reads as not asked.
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
            question = box->InfoLabel()->text();
            (c.yes ? box->YesButton() : box->NoButton())->click();
        });
        select(window, c.selected);
        // Read before the command, as a successful deletion removes the record the name comes
        // from.
        const QString name = window.Accounts()->FieldByName(QStringLiteral("User_name"))->AsString();
        window.RunCommand(TAdminCommand::Delete);
        EXPECT_EQ(Messages.join(u';'), QLatin1String(c.message));
        EXPECT_EQ(calls(QStringLiteral("CanDeleteUser")).join(u';'), QLatin1String(c.serverAsked));
        // An empty message means no check refused, so the question must have appeared. This holds
        // for the No row too, where it was asked and nothing was deleted.
        const bool asked = QLatin1String(c.message).isEmpty(); // the question comes only after every check
        EXPECT_EQ(question.startsWith(QStringLiteral("This record will be deleted : \n") + name + u'\n'), asked)
            << question.toStdString();
        // Looks in the server's own rows, so a deletion that reached only the client's copy would
        // fail. Searching by name works because the names in kAccounts are unique.
        bool present = false;
        for (const QVariantList &row : server.Link().Fake.Rows(QStringLiteral("Group_Sec")))
            present = present || row.value(2).toString() == name;
        EXPECT_EQ(present, !c.deleted);
        EXPECT_EQ(window.Tree()->NodeOf(c.selected) == nullptr, c.deleted);
    }
}

// The open procedure puts the window into the main window's area; its Close button closes the
// child window with it.
TEST_F(GroupsUsersWindow, OpensAsAChildOfTheMainWindowAndClosesWithIt)
{
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.show();
    // Takes no argument, so it has to find the main window and its area by itself; both are set up
    // and shown before the call.
    ShowGroupsUsers();
    ASSERT_EQ(area->subWindowList().size(), 1);
    auto *window = qobject_cast<TGroupsUsersSec *>(area->subWindowList().first()->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    // Polls, since a closed child window may leave the area only once events have been processed.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().isEmpty(); }));
}

// Enter opens the command menu (after message 5 with nothing selected, not at all); Esc closes.
TEST_F(GroupsUsersWindow, EnterOpensTheCommandMenuAndEscCloses)
{
    // Created with new because closing has to destroy it. The QPointer turns null when that
    // happens, which the last check waits for; a window on the stack would be destroyed twice.
    auto *window = new TGroupsUsersSec;
    QPointer<TGroupsUsersSec> alive(window);
    ASSERT_TRUE(vhtest::ShowActive(*window));
    select(*window, 4);
    window->Tree()->setFocus();
    QTest::keyClick(window->Tree(), Qt::Key_Return);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window->CommandMenu()->isVisible(); }));
    // Account 4 is a user, so the hidden Add group entry shows that Enter prepared the menu for
    // the selected node before opening it.
    EXPECT_FALSE(window->CommandAction(TAdminCommand::AddGroup)->isVisible());
    // Puts the menu away first, so that Escape is tested on the window and not on an open menu.
    window->CommandMenu()->hide();
    QTest::keyClick(window->Tree(), Qt::Key_Escape);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return alive.isNull(); }));
}

// Adds nothing; it gives the editor tests a suite name of their own while they use the same
// server, rights and helpers.
class GroupDetailsEditor : public GroupsUsersWindow
{};

TEST_F(GroupDetailsEditor, NewGroupStartsWithEveryFlagAndSavesOnlyTheChecked)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        // Id 0 opens the editor for a new group. The editors in this loop are only looked at and
        // dropped without saving, so Group_Details is still empty when the saving part begins.
        TGroupDetails editor(0);
        editor.show();
        EXPECT_EQ(editor.windowTitle(), arabic ? QStringLiteral("بيانات مجموعة") : QStringLiteral("Group  details"));
        EXPECT_EQ(editor.layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(editor.FlagBoxes().at(5)->text(),
                  arabic ? QStringLiteral("رؤية سجل مستخدم") : QStringLiteral("View user log"));
        for (QCheckBox *box : editor.FlagBoxes())
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            editor.NameEdit()->setText(arabic ? QStringLiteral("المحاسبة") : QStringLiteral("Cashiers"));
            EXPECT_TRUE(editor.grab().save(
                QDir(shots).filePath(QStringLiteral("group-details-%1.png").arg(arabic ? u"ar" : u"en"))));
        }
    }

    TGroupDetails editor(0);
    editor.NameEdit()->setText(QStringLiteral("Auditors"));
    // The boxes stand in bit order, so unchecking 0 to 4 leaves box 5, and 1 << 5 gives the 32
    // expected in the saved row. The clicks take effect because the user holds every right here.
    for (int bit = 0; bit < 5; ++bit)
        editor.FlagBoxes().at(bit)->click();
    editor.Ok();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // The row has the id from Get_Next_ID, parent 0 as for any group, and a null password because
    // the editor sets none.
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("Group_Details")),
              (QList<QVariantList>{{7, 0, QStringLiteral("Auditors"), QVariant(), 32}}));
    // The name is checked together with the new id, so the id must be fetched before the check and
    // not at the moment of saving.
    EXPECT_EQ(calls(QStringLiteral("IsUserNameValid")), QStringList{QStringLiteral("7,Auditors")});
    EXPECT_EQ(calls(QStringLiteral("OverrideChildrenPremissions")), QStringList{QStringLiteral("7,0")});
}

// Each refusal is shown, the editor stays open and keeps what was typed; the server is not
// asked about a name that is refused where it is typed.
TEST_F(GroupDetailsEditor, RefusalsKeepTheEditorOpenWithWhatWasTyped)
{
    struct Case
    {
        const char *what;
        const char *name;
        int features;
        const char *refusedMethod; // answers false
        bool refuseApply;
        const char *message;
        int nameChecks;
    };
    // The rows follow the order of the steps: the right to edit, the form of the name, the
    // server's check of the name, saving the row, then passing on the flags. nameChecks turns from
    // 0 to 1 where the server is first asked. In the last row the text comes from the server's
    // ErrorMessage, in the row before it from the refused update.
    const Case cases[] = {
        {"no CanEditPerm", "Auditors", 63 & ~16, "", false, "You don't have permission to do this task", 0},
        {"a blank name", "  ", 63, "", false, "Invalid group name", 0},
        {"a bar in the name", "Audit|ors", 63, "", false, "Invalid group name", 0},
        {"a name another account has", "Admin", 63, "IsUserNameValid", false, "Group name already Exist", 1},
        {"the server refuses the row", "Auditors", 63, "", true, "Error: no groups today", 1},
        {"the flags are not pushed", "Auditors", 63, "OverrideChildrenPremissions", false, "the server's reason", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages.clear();
        // Answers and refusals set for one row would otherwise still apply to the next and make it
        // fail at the wrong step.
        Answers.clear();
        server.Link().Recorder.Calls.clear();
        server.Link().Fake.ClearRefusals();
        if (*c.refusedMethod)
            Answers[QLatin1String(c.refusedMethod)] = false;
        // The refusal is tied to key 7, the id the fake server gives every new group.
        if (c.refuseApply)
            server.Link().Fake.RefuseRow(QStringLiteral("Group_Details"), QStringLiteral("User_id"), 7,
                                         QStringLiteral("no groups today"));
        setFlags(c.features);
        TGroupDetails editor(0);
        editor.show();
        editor.NameEdit()->setText(QString::fromUtf8(c.name));
        editor.Ok();
        EXPECT_EQ(Messages.join(u';'), QString::fromUtf8(c.message));
        EXPECT_TRUE(editor.isVisible());
        // Compared unchanged, so even the two blanks must still be in the field: the check may not
        // trim what the user sees.
        EXPECT_EQ(editor.NameEdit()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(calls(QStringLiteral("IsUserNameValid")).size(), c.nameChecks);
        // Every round creates a group with id 7, so a row saved in this round must not be there
        // for the next.
        server.Link().Fake.SetTable(QStringLiteral("Group_Details"), AccountFields(), {});
    }
}

// Mask 47 lacks only the right to edit permissions. A click on a checkbox flips it, so finding it
// still checked means the editor put it back, and the message tells the user why.
TEST_F(GroupDetailsEditor, FlagsNeedCanEditPerm)
{
    setFlags(63 & ~16);
    TGroupDetails editor(0);
    editor.show();
    editor.FlagBoxes().at(2)->click();
    EXPECT_TRUE(editor.FlagBoxes().at(2)->isChecked());
    EXPECT_EQ(Messages, QStringList{QStringLiteral("You have no premission to do this task")});
}

} // namespace
