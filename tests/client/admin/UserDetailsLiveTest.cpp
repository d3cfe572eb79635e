// The user editor against the real server on both engines, driven offscreen as a user would:
// the screen rights ticked for a new user are what that user gets at login, the server's refusal
// of a user who may not add users is shown with the typed name kept, empty password edits keep
// the password, a new one works at the next login, and a name another account has is refused.

#include "client/Login_Session.h"
#include "client/Common_Types_Client.h"
#include "client/admin/User_Details.h"
#include "client/admin/User_Details_Rules.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Voucher_Texts.h"
#include "server/security/Table_Rights.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/DialogScript.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vhtest::TLiveServer;

constexpr int kCanAddUser = 4;
constexpr int kCanEditPerm = 16;
constexpr int kCanViewUserLog = 32;

class UserDetailsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // As the program does at start: the screens registered, the client's error texts in the
        // message box.
        RegisterStandardScreens();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(server->error().isEmpty()) << server->error().toStdString();
    }

    void TearDown() override
    {
        server.reset();
        SetErrorDisplayHook(nullptr);
    }

    bool LoginAs(const QString &name, const QString &password)
    {
        server->Logout();
        return server->Login(name, password);
    }

    // An editor of the account (0: a new one in the group), opened on the live server.
    std::unique_ptr<TUserDetails> OpenEditor(int userId, int groupId, int features)
    {
        auto editor = std::make_unique<TUserDetails>(userId, groupId, features);
        EXPECT_TRUE(editor->Open());
        editor->show();
        return editor;
    }

    static Tx11Edit *Edit(QWidget &editor, const char *name)
    {
        return editor.findChild<Tx11Edit *>(QString::fromLatin1(name));
    }

    static void Type(QWidget &editor, const char *name, const QString &text) { Edit(editor, name)->setText(text); }

    // Saves and gives the texts of the messages the save showed.
    static QStringList Save(TUserDetails &editor)
    {
        vhtest::DialogScript<TUserDetails> messages([](TUserDetails *) {});
        editor.SaveClick();
        return messages.messages;
    }

    std::unique_ptr<TLiveServer> server;
};

TEST_P(UserDetailsLive, TickedRightsAreWhatTheNewUserGetsAtLogin)
{
    const int group = server->AddGroup(QStringLiteral("Clerks"), kCanViewUserLog);
    ASSERT_TRUE(LoginAs(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    auto editor = OpenEditor(0, group, kCanViewUserLog);
    // The group stores no screen rows: every registered screen is offered with every right.
    const QList<TzSecUsersFormPreviliges> offered = editor->Rows();
    ASSERT_EQ(offered.size(), ScreenList().size());
    int groupsRow = -1;
    for (int row = 0; row < offered.size(); ++row) {
        if (offered[row].ScreenKey == QLatin1String("Group_Sec"))
            groupsRow = row;
    }
    ASSERT_GE(groupsRow, 0);

    // No one may delete anywhere, and the groups screen does not open.
    auto *deleteAll = editor->findChild<Tx11CheckBox *>(QStringLiteral("DeleteAll"));
    deleteAll->click();
    deleteAll->click();
    auto *grid = editor->findChild<QTableWidget *>(QStringLiteral("GridScreens"));
    grid->setFocus();
    grid->setCurrentCell(groupsRow, 1);
    QTest::keyClick(grid, Qt::Key_Space);
    Type(*editor, "EUserName", QStringLiteral("نور"));
    Type(*editor, "EPassword", QStringLiteral("pw-1"));
    Type(*editor, "EConfirm", QStringLiteral("pw-1"));
    ASSERT_EQ(Save(*editor), QStringList());
    EXPECT_EQ(editor->result(), QDialog::Accepted);

    ASSERT_TRUE(LoginAs(QStringLiteral("نور"), QStringLiteral("pw-1")));
    EXPECT_EQ(UserInfo().User_name, QStringLiteral("نور"));
    EXPECT_EQ(UserRightsToFeatures(UserInfo()), kCanViewUserLog);
    EXPECT_EQ(ScreenRights().size(), offered.size());
    for (const TzSecUsersFormPreviliges &screen : offered) {
        SCOPED_TRACE(screen.ScreenKey.toStdString());
        const bool groups = screen.ScreenKey == QLatin1String("Group_Sec");
        EXPECT_EQ(CheckScreenRight(screen.ScreenKey, QStringLiteral("Open")), !groups);
        EXPECT_TRUE(CheckScreenRight(screen.ScreenKey, QStringLiteral("Add")));
        EXPECT_TRUE(CheckScreenRight(screen.ScreenKey, QStringLiteral("Edit")));
        EXPECT_FALSE(CheckScreenRight(screen.ScreenKey, QStringLiteral("Delete")));
    }
}

TEST_P(UserDetailsLive, UserWhoMayNotAddUsersSeesTheServersRefusalAndKeepsTheName)
{
    const int group = server->AddGroup(QStringLiteral("Editors"), kCanEditPerm);
    server->AddUser(QStringLiteral("editor"), QStringLiteral("e1"), group, kCanEditPerm);
    ASSERT_TRUE(LoginAs(QStringLiteral("editor"), QStringLiteral("e1")));
    auto editor = OpenEditor(0, group, kCanEditPerm);
    Type(*editor, "EUserName", QStringLiteral("intruder"));
    Type(*editor, "EPassword", QStringLiteral("x"));
    Type(*editor, "EConfirm", QStringLiteral("x"));
    EXPECT_EQ(Save(*editor), QStringList{QStringLiteral("Error: You don't have permission to do this task")});
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Edit(*editor, "EUserName")->text(), QStringLiteral("intruder"));
    EXPECT_TRUE(server
                    ->QueryRows(QStringLiteral("SELECT User_id FROM secUsers WHERE User_name = ?"),
                                {QStringLiteral("intruder")})
                    .isEmpty());
}

// An account, a new one too, is saved with its flags: someone who may add users but not edit
// rights is refused by the screen before anything is sent (and by the server, whatever program
// sends the row: TableRightsWire).
TEST_P(UserDetailsLive, AddingAUserWithoutEditPermissionIsRefused)
{
    const int group = server->AddGroup(QStringLiteral("Tellers"), 0);
    server->AddUser(QStringLiteral("hiring"), QStringLiteral("h1"), group, kCanAddUser);
    ASSERT_TRUE(LoginAs(QStringLiteral("hiring"), QStringLiteral("h1")));
    auto editor = OpenEditor(0, group, 0);
    Type(*editor, "EUserName", QStringLiteral("newcomer"));
    Type(*editor, "EPassword", QStringLiteral("n1"));
    Type(*editor, "EConfirm", QStringLiteral("n1"));
    EXPECT_EQ(Save(*editor), QStringList{QStringLiteral("You have no premission to do this task")});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Edit(*editor, "EUserName")->text(), QStringLiteral("newcomer"));
    EXPECT_TRUE(server
                    ->QueryRows(QStringLiteral("SELECT User_id FROM secUsers WHERE User_name = ?"),
                                {QStringLiteral("newcomer")})
                    .isEmpty());
}

TEST_P(UserDetailsLive, PasswordKeptWhenLeftEmptyAndChangedWhenTyped)
{
    const int group = server->AddGroup(QStringLiteral("Staff"), 0);
    const int user = server->AddUser(QStringLiteral("omar"), QStringLiteral("old"), group, 0);
    struct Case
    {
        const char *name;
        QString typed;
        QString works;
        QString refused;
    };
    const Case cases[] = {
        {"both edits empty keep the password", QString(), QStringLiteral("old"), QString()},
        {"a typed password replaces it", QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("old")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoginAs(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        auto editor = OpenEditor(user, group, 0);
        EXPECT_TRUE(Edit(*editor, "EPassword")->text().isEmpty());
        Type(*editor, "EPhone", QStringLiteral("0555"));
        Type(*editor, "EPassword", c.typed);
        Type(*editor, "EConfirm", c.typed);
        ASSERT_EQ(Save(*editor), QStringList());
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        editor.reset();
        EXPECT_TRUE(LoginAs(QStringLiteral("omar"), c.works));
        if (!c.refused.isEmpty()) {
            EXPECT_FALSE(LoginAs(QStringLiteral("omar"), c.refused));
        }
    }
    EXPECT_EQ(server->QueryRows(QStringLiteral("SELECT Phone FROM secUsers WHERE User_id = ?"), {user}),
              QStringList{QStringLiteral("0555")});
}

TEST_P(UserDetailsLive, NameAnotherAccountHasIsRefused)
{
    const int group = server->AddGroup(QStringLiteral("Sales"), 0);
    ASSERT_TRUE(LoginAs(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    // A user's name, in another letter case, and a group's name.
    for (const QString &taken : {QStringLiteral("admin"), QStringLiteral("Sales")}) {
        SCOPED_TRACE(taken.toStdString());
        auto editor = OpenEditor(0, group, 0);
        Type(*editor, "EUserName", taken);
        Type(*editor, "EPassword", QStringLiteral("p"));
        Type(*editor, "EConfirm", QStringLiteral("p"));
        EXPECT_EQ(Save(*editor), QStringList{QStringLiteral("User name already exist")});
        EXPECT_TRUE(editor->isVisible());
    }
}

// Every screen key the server asks a right of, for any table it lets clients write or any voucher
// type, is one the editor offers under a caption in both languages: none is allowed to everyone
// for want of a row.
TEST(UserDetailsScreens, TheEditorOffersEveryKeyTheServerAsks)
{
    RegisterStandardScreens();
    QStringList keys;
    for (const TWritableTable &table : WritableTables()) {
        keys += table.keys + table.deleteKeys + table.openKeys + table.openAddKeys + table.withKeys + table.madeFromKeys
            + table.toggleKeys;
        for (const TRowKeys &range : table.rowKeys)
            keys += range.keys;
    }
    for (int type = 0; type <= 10; ++type)
        keys += VoucherScreenKeys(type) << VoucherCancelScreenKey(type);
    keys.removeAll(QString());
    keys.removeDuplicates();
    const QList<TzSecUsersFormPreviliges> rows = ScreenRightsRows({});
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const TzSecUsersFormPreviliges &r) { return r.ScreenKey == key; });
        ASSERT_NE(row, rows.cend());
        const auto screen = std::find_if(ScreenList().cbegin(), ScreenList().cend(),
                                         [&](const TScreen_List &s) { return s.Key == key; });
        ASSERT_NE(screen, ScreenList().cend());
        EXPECT_FALSE(screen->ScreenNameE.trimmed().isEmpty());
        EXPECT_FALSE(screen->ScreenNameA.trimmed().isEmpty());
        EXPECT_FALSE(screen->ScreenNameE.contains(u'_')) << screen->ScreenNameE.toStdString();
    }
    // The screens that announce themselves come first, in their order.
    const QStringList first{QStringLiteral("Group_Details"), QStringLiteral("User_Details"),
                            QStringLiteral("Group_Sec"), QStringLiteral("Setup_list_Form"),
                            QStringLiteral("Rent_Services")};
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(ScreenList()[i].Key, first[i]);
        // Under a caption, never the key itself (the first four were shown raw).
        EXPECT_FALSE(ScreenList()[i].ScreenNameE.contains(u'_')) << ScreenList()[i].ScreenNameE.toStdString();
    }
    EXPECT_EQ(ScreenDisplayName(QStringLiteral("Cash_Expence_Draw")), QStringLiteral("Cash draw - Expenses"));
}

INSTANTIATE_TEST_SUITE_P(Engines, UserDetailsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
