// The users-and-groups window and the group editor against the real server on both engines:
// the administrator makes a group whose flags reach its users, a user without CanAddGroup is
// refused, a group with users is not deleted while a user is, and a user with some screen
// rights sees only what they allow.

#include "client/Open_Procedures.h"
#include "client/Common_Types_Client.h"
#include "client/admin/Admin_Screens.h"
#include "client/admin/Group_Details.h"
#include "client/admin/Groups_Users_Sec.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vhtest::TLiveServer;

// Every test runs once per engine, each time with a server of its own.
class GroupsUsersLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        // Error texts are collected instead of shown, so a test can compare them. The hook
        // captures this fixture, so TearDown must remove it before Messages is gone.
        SetErrorDisplayHook([this](const QString &text) { Messages << text; });
        RegisterStandardScreens();
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ClearOpenProcedures();
    }

    QStringList rows(const QString &sql) const { return server.QueryRows(sql); }

    // A failed assertion here leaves only this helper: the failure is recorded, but the calling
    // test goes on.
    static void select(TGroupsUsersSec &window, int id)
    {
        ASSERT_TRUE(window.Tree()->SelectNodeByData(id));
        window.Tree()->setCurrentItem(window.Tree()->NodeOf(id));
    }

    // Answers the next group editor: the name, the flags of the features, OK.
    static void AnswerGroupEditor(const QString &name, int features)
    {
        // Call this before the command that opens the editor: the command blocks in the editor's
        // modal loop, and the zero timer fires inside that loop. The values are captured by copy
        // because this function has returned by then.
        QTimer::singleShot(0, [=] {
            auto *editor = qobject_cast<TGroupDetails *>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            editor->NameEdit()->setText(name);
            // Bit n sets box n, so 63 ticks boxes 0 to 5 and 32 ticks box 5 alone; every other box
            // is cleared.
            for (int bit = 0; bit < editor->FlagBoxes().size(); ++bit)
                editor->FlagBoxes().at(bit)->setChecked(features & (1 << bit));
            editor->Ok();
            // An editor left open would keep its modal loop running, and RunCommand would not
            // return.
            if (editor->isVisible())
                editor->reject(); // refused: the messages say why
        });
    }

    // Constructed before SetUp runs, which is why a failed start is reported there through
    // error().
    TLiveServer server{GetParam()};
    QStringList Messages;
};

// The group is made with 63 and later changed to 32. Its users start with 63 and 7 and both must
// end with 32; as 7 does not contain bit 5, this shows that the group's flags replace a user's own
// and do not merely mask them.
TEST_P(GroupsUsersLive, AdministratorMakesAGroupWhoseFlagsReachItsUsers)
{
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    TGroupsUsersSec window;
    window.show();
    select(window, TLiveServer::AdminGroupId);
    AnswerGroupEditor(QStringLiteral("Cashiers"), 63);
    window.RunCommand(TAdminCommand::AddGroup);
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    const QStringList made = rows(
        QStringLiteral("SELECT User_id, Parent_id, Features FROM secUsers WHERE User_name = 'Cashiers'"));
    ASSERT_EQ(made.size(), 1);
    // A row comes back as its columns joined by a bar, for example 5|0|63, so the first section is
    // the new id. Parent 0 shows that the group is made at the top, although the administrators'
    // group was selected.
    const int group = made.first().section(u'|', 0, 0).toInt();
    EXPECT_EQ(made.first(), QStringLiteral("%1|0|63").arg(group));
    ASSERT_NE(window.Tree()->NodeOf(group), nullptr);

    const int mona = server.AddUser(QStringLiteral("Mona"), QStringLiteral("mona pass"), group, 63);
    const int omar = server.AddUser(QStringLiteral("Omar"), QStringLiteral("omar pass"), group, 7);
    // The two users were added through the server, not through this window, so its tree must be
    // read again before the group is selected.
    window.Reload();
    select(window, group);
    AnswerGroupEditor(QStringLiteral("Cashiers"), 32);
    window.RunCommand(TAdminCommand::Modify);
    ASSERT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // Both %1 places take the group's id. Group, Mona and Omar were made in that order, which is
    // the order of ids the expected list relies on.
    EXPECT_EQ(rows(QStringLiteral(
                       "SELECT User_id, Features FROM secUsers WHERE Parent_id = %1 OR User_id = %1 ORDER BY User_id")
                       .arg(group)),
              QStringList({QStringLiteral("%1|32").arg(group), QStringLiteral("%1|32").arg(mona),
                           QStringLiteral("%1|32").arg(omar)}));
}

// The clerk's features are 4, bit 2 alone. The same selected group is used for both commands, so
// only the command differs between the refusal and the success.
TEST_P(GroupsUsersLive, UserWithoutCanAddGroupIsRefusedButMayAddUsers)
{
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), TLiveServer::AdminGroupId, 4);
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    QList<int> userEditor;
    TGroupsUsersSec window;
    // Takes the place of the user editor: it records its arguments and returns false, so no dialog
    // waits for an answer. The list is declared before the window and so outlives it.
    window.Openers.ShowUserDetails = [&](int user, int group, int features) {
        userEditor << user << group << features;
        return false;
    };
    window.show();
    select(window, TLiveServer::AdminGroupId);
    window.RunCommand(TAdminCommand::AddGroup);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("You don't have permission to do this task")});
    // No answer was queued for a group editor, so the refusal has to come before one is opened.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    window.RunCommand(TAdminCommand::AddUser);
    // The opener receives user 0, the selected group and 4095, which is bits 0 to 11 all set,
    // rather than the clerk's own 4.
    EXPECT_EQ(userEditor, (QList<int>{0, TLiveServer::AdminGroupId, 4095}));
}

TEST_P(GroupsUsersLive, GroupWithUsersStaysAndAUserIsDeleted)
{
    const int group = server.AddGroup(QStringLiteral("Cashiers"), 63);
    const int mona = server.AddUser(QStringLiteral("Mona"), QStringLiteral("mona pass"), group, 63);
    const int omar = server.AddUser(QStringLiteral("Omar"), QStringLiteral("omar pass"), group, 63);
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    TGroupsUsersSec window;
    window.show();
    // Stays in place for both deletions and counts the boxes it answers. The count of 0 after the
    // group shows that the refusal comes before any question; the count of 1 after Omar shows that
    // a user's deletion is confirmed first.
    vhtest::ModalAnswer<TPellix11FormMsg> yes([](TPellix11FormMsg *box) { box->YesButton()->click(); });

    select(window, group);
    window.RunCommand(TAdminCommand::Delete);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("This Group contain groups or users")});
    EXPECT_EQ(yes.seen(), 0);

    // Drops the group's refusal so that the next check sees only what deleting the user reports.
    Messages.clear();
    select(window, omar);
    window.RunCommand(TAdminCommand::Delete);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(yes.seen(), 1);
    // Mona's row must remain, so the deletion took the selected user and not the whole group.
    EXPECT_EQ(rows(QStringLiteral("SELECT User_id FROM secUsers WHERE Parent_id = %1").arg(group)),
              QStringList{QString::number(mona)});
    EXPECT_EQ(window.Tree()->NodeOf(omar), nullptr);
    ASSERT_NE(window.Tree()->NodeOf(mona), nullptr);
}

// The right is checked twice: by asking CheckScreenRight, and by running the open procedure, which
// must refuse with a message and show no window.
TEST_P(GroupsUsersLive, UserSeesOnlyWhatTheScreenRightsAllow)
{
    RegisterAdminScreens();
    // The two screens differ only in the first flag, and that flag decides the Open right asked
    // for below.
    server.AddUser(QStringLiteral("Viewer"), QStringLiteral("viewer pass"), TLiveServer::AdminGroupId, 63,
                   {vhtest::ScreenRight(QStringLiteral("Group_Details"), true, true, true, true),
                    vhtest::ScreenRight(QStringLiteral("Group_Sec"), false, true, true, true)});
    ASSERT_TRUE(server.Login(QStringLiteral("Viewer"), QStringLiteral("viewer pass")));
    EXPECT_FALSE(CheckScreenRight(QStringLiteral("Group_Sec"), QStringLiteral("Open")));
    EXPECT_TRUE(CheckScreenRight(QStringLiteral("Group_Details"), QStringLiteral("Open")));

    // Counts only visible windows, since a closed one may still be listed among the top-level
    // widgets. It is called again after the second login.
    const auto openWindows = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(),
                             [](QWidget *w) { return qobject_cast<TGroupsUsersSec *>(w) && w->isVisible(); });
    };
    RunOpenProcedure(QStringLiteral("ShowGroupsUsers"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("You do not have permission to do this task")});
    EXPECT_EQ(openWindows(), 0);

    // The administrator, whose rights name no screen, opens it.
    server.Logout();
    Messages.clear();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    RunOpenProcedure(QStringLiteral("ShowGroupsUsers"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(openWindows(), 1);
    // The procedure made this window and the test holds no pointer to it, so it is found by type.
    // Left open, it would be counted in the next engine's run.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TGroupsUsersSec *>(w))
            w->close();
}

// Gives each test above one run on Sqlite and one on Postgres, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, GroupsUsersLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
