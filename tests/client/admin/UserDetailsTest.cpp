// The user editor offscreen against a recording fake server: what a new and an existing account
// send, the stored password kept when the password edits stay empty, every refusal shown with the
// dialog kept open and the typed text kept, the screen-rights grid's keys and "all" boxes, and
// the permission checks on flags and rights. With VH_SCREENSHOT_DIR set, the editor is saved
// there in each language for a person to look at.

#include "client/DM.h"
#include "client/Common_Types_Client.h"
#include "client/admin/User_Details.h"
#include "client/admin/User_Details_Rules.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "support/ClientTestSupport.h"
#include "support/DialogScript.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using vhtest::DialogScript;
using vhtest::FakeServerScope;

// What the server keeps in place of a stored password.
const QString kToken = QStringLiteral("OHDFEHPGCHFGEGAFBGDHDHHHPGCHEGOH");

// The three ids must stay distinct: answer() tells the group from the account by kGroupId, and a
// row with id 9 can only have got it from Get_Next_ID. The literal texts "1|Managers", "5|sami"
// and "The account 9 does not exist" repeat these numbers, so change them together.
constexpr int kGroupId = 1;
constexpr int kUserId = 5;
constexpr int kNewId = 9;

// Each test gets its own fixture object, but UserInfo(), ScreenRights() and the error hook are
// global to the test program. SetUp therefore saves and replaces them and TearDown puts them back;
// a test may change them freely in between.
class UserDetailsWindow : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_savedUser = UserInfo();
        m_savedRights = ScreenRights();
        // Start from a blank signed-in user with just the two permissions the editor asks for.
        // WithoutEditPermissionFlagsAndRightsStayAsTheyWere takes CanEditPerm away again before it
        // opens the editor.
        UserInfo() = TzSecUserInfo();
        UserInfo().secUser.CanAddUser = true;
        UserInfo().secUser.CanEditPerm = true;
        // An empty list restricts nothing, because the check allows a screen key that the rights
        // do not name. Rights left over from another test could otherwise keep the editor from
        // opening.
        ScreenRights().clear();
        RegisterStandardScreens();
        // As the application object does: the client's error texts in the message box.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });

        // The order of these fields is a contract: ExistingUser() lists its values in it, and the
        // tests read saved rows by position. Position 3 is User_pass, 4 is Features, 5 is Expires
        // and 8 is Phone, so a field inserted in the middle shifts all of these checks.
        TFieldDefs fields;
        TFieldDef &id = fields.Add(QStringLiteral("User_id"), ftInteger, 0, true);
        // Marks User_id as the key column of a row. The refusal case below also picks the row to
        // refuse by this column.
        id.ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Parent_id"), ftInteger);
        fields.Add(QStringLiteral("User_name"), ftString, 50);
        fields.Add(QStringLiteral("User_pass"), ftString, 64);
        fields.Add(QStringLiteral("Features"), ftInteger);
        fields.Add(QStringLiteral("Expires"), ftSmallint);
        fields.Add(QStringLiteral("Expire_date"), ftInteger);
        fields.Add(QStringLiteral("Expired"), ftSmallint);
        fields.Add(QStringLiteral("Phone"), ftString, 15);
        fields.Add(QStringLiteral("Email"), ftString, 128);
        Fields = fields;
        // The lambda captures the fixture, not copies of its members, so answer() reads NameFree,
        // UpdateAnswer and the others at the moment of the call. That is what lets a test change
        // an answer between two saves of the same editor.
        server.Link().Recorder.Answer = [this](const QString &method, const QJsonArray &params) {
            return answer(method, params);
        };
        ASSERT_TRUE(DM().ConnectToServer());
        // Drops the calls made while connecting, so a test sees just what the editor sent.
        // ScreenRightRefusesToOpen depends on this when it expects an empty list.
        server.Link().Recorder.Calls.clear();
    }

    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        UserInfo() = m_savedUser;
        ScreenRights() = m_savedRights;
    }

    // The provider's table holds the one row the editor's SQL selects (none for a new user).
    void SetRows(const QList<QVariantList> &rows)
    {
        server.Link().Fake.SetTable(QStringLiteral("User_Details"), Fields, rows);
    }
    // One row in the order of Fields: Expires is 0 with a null Expire_date, and the email is
    // empty. Features is 4, which agrees with the third flag being TRUE in the "5|sami" text that
    // answer() gives for the same account.
    QVariantList ExistingUser() const
    {
        return {kUserId,    kGroupId, QStringLiteral("sami"), kToken,   4, 0,
                QVariant(), 0,        QStringLiteral("555"),  QString()};
    }

    // Plays the server's methods. A reply is an array, and a method not named here gets a single
    // true. The members NameFree, UpdateAnswer, UpdateRefusal and ServerError steer the replies,
    // and their initial values let a save succeed.
    QJsonArray answer(const QString &method, const QJsonArray &params)
    {
        if (method == QLatin1String("TUserSecurity.GetUserInfo")) {
            const bool group = params.at(0).toInt() == kGroupId;
            // The text is id, name, a number and six flags. The group has all six flags on, so a
            // test can tell whether a new user's flags come from the features argument or are
            // copied from the group.
            const QString user = group ? QStringLiteral("1|Managers|0|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")
                                       : QStringLiteral("5|sami|0|FALSE|FALSE|TRUE|FALSE|FALSE|FALSE");
            // The reply carries the account text at index 1 and the screen rights at index 2, both
            // encoded as free text; index 0 stays null.
            return QJsonArray{QJsonValue(), EncodeFreeText(user), EncodeFreeText(group ? GroupScreens : UserScreens)};
        }
        if (method == QLatin1String("TMethodAdmin.Get_Next_ID"))
            return QJsonArray{kNewId};
        if (method == QLatin1String("TUserSecurity.IsUserNameValid"))
            return QJsonArray{NameFree};
        if (method == QLatin1String("TUserSecurity.UpdateAccountInfo")) {
            // The server can refuse in two ways, and both are needed: an exception carries its own
            // text, while a plain false leaves the reason to be fetched through
            // TUserSecurity.ErrorMessage below.
            if (!UpdateRefusal.isEmpty())
                throw Exception(UpdateRefusal);
            return QJsonArray{UpdateAnswer};
        }
        if (method == QLatin1String("TUserSecurity.ErrorMessage"))
            return QJsonArray{ServerError};
        return QJsonArray{true};
    }

    // The editor, opened and shown.
    std::unique_ptr<TUserDetails> OpenEditor(int userId, int features = 0)
    {
        // A userId of 0 opens the editor for a new account, and features holds its starting flags
        // as bits. The check on Open() is an EXPECT because a gtest ASSERT returns without a value
        // and cannot stand in a function that returns one.
        auto editor = std::make_unique<TUserDetails>(userId, kGroupId, features);
        EXPECT_TRUE(editor->Open());
        editor->show();
        return editor;
    }

    // Looks through all descendants of the form for a widget of type W with this object name. The
    // names are plain strings, so renaming a widget in the editor shows up here as a failed
    // expectation that prints the name, not as a compile error.
    template <class W>
    static W *Find(QWidget &form, const char *name)
    {
        W *widget = form.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void Type(QWidget &form, const char *name, const QString &text)
    {
        Find<Tx11Edit>(form, name)->setText(text);
    }

    // Saves and returns the texts of the messages the save showed.
    QStringList SaveShowing(TUserDetails &editor)
    {
        // The script has to exist before SaveClick, since it is what collects the message boxes
        // the save opens. An empty result therefore means that the save had nothing to complain
        // about.
        DialogScript<TUserDetails> messages([](TUserDetails *) {});
        editor.SaveClick();
        return messages.messages;
    }

    // Searches from the newest call back, so after repeated saves the latest parameters are found.
    // It returns nullptr if the method was not called, which one test uses as proof that nothing
    // was sent. The pointer leads into the recorder's own list, so read it before causing further
    // calls.
    const QJsonArray *LastCall(const QString &method)
    {
        const auto &calls = server.Link().Recorder.Calls;
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->Method == method)
                return &call->Params;
        }
        return nullptr;
    }

    FakeServerScope server;
    TFieldDefs Fields;
    QString GroupScreens;
    // Each screen takes five parts: its key and four rights. By default the account has one stored
    // screen with just the first right on, while the group has none.
    QString UserScreens = QStringLiteral("Group_Sec|TRUE|FALSE|FALSE|FALSE");
    bool NameFree = true;
    bool UpdateAnswer = true;
    QString UpdateRefusal;
    QString ServerError;

private:
    TzSecUserInfo m_savedUser;
    QList<TzSecUsersFormPreviliges> m_savedRights;
};

TEST_F(UserDetailsWindow, NewUserSendsRowPasswordAndTheGroupsRights)
{
    GroupScreens = QStringLiteral("Rent_Services|TRUE|FALSE|TRUE|FALSE|Group_Sec|FALSE|FALSE|FALSE|TRUE");
    SetRows({});
    // Bit 4 is the add-user flag and bit 32 the view-user-log flag, as the boxes checked below
    // show. GEditPerm stays off although the group has it, so the flags come from this argument.
    auto editor = OpenEditor(0, 4 | 32);
    EXPECT_EQ(Find<Tx11Label>(*editor, "LGroupName")->Caption_e(), QStringLiteral("Managers"));
    // The group's stored rows pass on as they are, first; then every other registered screen,
    // allowed everything as the check allows a key the rights do not name.
    ASSERT_EQ(editor->Rows().size(), ScreenList().size());
    EXPECT_EQ(editor->Rows()[0].ScreenKey, QStringLiteral("Rent_Services"));
    EXPECT_EQ(editor->Rows()[1].ScreenKey, QStringLiteral("Group_Sec"));
    EXPECT_TRUE(Find<Tx11CheckBox>(*editor, "GAddUser")->Checked());
    EXPECT_TRUE(Find<Tx11CheckBox>(*editor, "GViewUserLog")->Checked());
    EXPECT_FALSE(Find<Tx11CheckBox>(*editor, "GEditPerm")->Checked());

    Type(*editor, "EUserName", QStringLiteral("ليلى"));
    Type(*editor, "EPassword", QStringLiteral("pw1"));
    Type(*editor, "EConfirm", QStringLiteral("pw1"));
    Type(*editor, "EPhone", QStringLiteral("0501"));
    EXPECT_TRUE(SaveShowing(*editor).isEmpty());
    EXPECT_EQ(editor->result(), QDialog::Accepted);

    const QList<QVariantList> rows = server.Link().Fake.Rows(QStringLiteral("User_Details"));
    ASSERT_EQ(rows.size(), 1);
    // The editor was opened with id 0, so the 9 shows that the id was fetched from Get_Next_ID
    // before the row was written.
    EXPECT_EQ(rows[0].at(0).toInt(), kNewId);
    EXPECT_EQ(rows[0].at(1).toInt(), kGroupId);
    EXPECT_EQ(rows[0].at(2).toString(), QStringLiteral("ليلى"));
    // The password leaves the editor in its letter-pair form; the typed text itself is not what
    // the row holds.
    EXPECT_EQ(rows[0].at(3).toString(), LetterPairEncode(QStringLiteral("pw1")));
    EXPECT_EQ(rows[0].at(4).toInt(), 4 | 32);
    EXPECT_EQ(rows[0].at(8).toString(), QStringLiteral("0501"));

    const QJsonArray *update = LastCall(QStringLiteral("TUserSecurity.UpdateAccountInfo"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->at(0).toInt(), kNewId);
    // Each feature bit maps to one of the six flags by its position: 4 is the third bit and 32 the
    // sixth, so 4 | 32 gives FALSE, FALSE, TRUE, FALSE, FALSE, TRUE after the id, the name and the
    // 0.
    EXPECT_EQ(DecodeFreeText(update->at(1).toString()), QStringLiteral("9|ليلى|0|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE"));
    const QString sent = DecodeFreeText(update->at(2).toString());
    EXPECT_TRUE(sent.startsWith(GroupScreens + u'|')) << sent.toStdString();
    // What follows the group's own text are the screens added from the register. None of them may
    // carry a FALSE, which is why the group's part, with its mixed values, is cut off before
    // counting.
    EXPECT_EQ(sent.mid(GroupScreens.size()).count(QStringLiteral("|FALSE")), 0) << sent.toStdString();
    const QJsonArray *nameCheck = LastCall(QStringLiteral("TUserSecurity.IsUserNameValid"));
    ASSERT_NE(nameCheck, nullptr);
    // The name is checked under the new id and not under 0, so the id must already be fetched when
    // the name check runs.
    EXPECT_EQ(nameCheck->at(0).toInt(), kNewId);
}

TEST_F(UserDetailsWindow, GroupWithoutRowsOffersEveryRegisteredScreenChecked)
{
    SetRows({});
    auto editor = OpenEditor(0, 0);
    auto *grid = Find<QTableWidget>(*editor, "GridScreens");
    ASSERT_EQ(grid->rowCount(), ScreenList().size());
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Column 0 holds the screen's name and has no right to check; the rights start at column
        // 1.
        for (int column = 1; column <= ScreenRightColumns; ++column)
            EXPECT_EQ(grid->item(row, column)->checkState(), Qt::Checked) << row << "," << column;
    }
}

TEST_F(UserDetailsWindow, ExistingUserWithEmptyPasswordEditsKeepsTheStoredPassword)
{
    SetRows({ExistingUser()});
    auto editor = OpenEditor(kUserId);
    // The stored password is never shown.
    EXPECT_TRUE(Find<Tx11Edit>(*editor, "EPassword")->text().isEmpty());
    EXPECT_TRUE(Find<Tx11Edit>(*editor, "EConfirm")->text().isEmpty());
    EXPECT_EQ(Find<Tx11Edit>(*editor, "EUserName")->text(), QStringLiteral("sami"));
    // The account's own rows replace the group's, then the screens they do not name.
    ASSERT_EQ(editor->Rows().size(), ScreenList().size());
    // Group_Sec is first because it is the one screen in UserScreens. The size check above also
    // shows that it is not listed a second time among the registered screens that follow.
    EXPECT_EQ(editor->Rows()[0].ScreenKey, QStringLiteral("Group_Sec"));

    Type(*editor, "EPhone", QStringLiteral("777"));
    EXPECT_TRUE(SaveShowing(*editor).isEmpty());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    const TDelta &delta = server.Link().Fake.LastDelta;
    ASSERT_EQ(delta.Rows.size(), 1);
    // A null NewValue means that the delta does not change the column at all. Checking the table
    // alone would not be enough, since sending the old token back would leave the same value
    // there.
    EXPECT_EQ(delta.Rows[0].NewValue(delta.Fields.IndexOf(QStringLiteral("User_pass"))), nullptr);
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details"))[0].at(3).toString(), kToken);
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details"))[0].at(8).toString(), QStringLiteral("777"));
}

TEST_F(UserDetailsWindow, ExistingUserWithANewPasswordSendsIt)
{
    SetRows({ExistingUser()});
    auto editor = OpenEditor(kUserId);
    Type(*editor, "EPassword", QStringLiteral("new"));
    Type(*editor, "EConfirm", QStringLiteral("new"));
    EXPECT_TRUE(SaveShowing(*editor).isEmpty());
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details"))[0].at(3).toString(),
              LetterPairEncode(QStringLiteral("new")));
}

// Every refusal is shown in the user's words and the dialog stays open with what was typed.
TEST_F(UserDetailsWindow, RefusalsAreShownAndTheDialogKeepsWhatWasTyped)
{
    // The field "applied" says whether the row is in the table after the refusal. The row is
    // written before the rights are sent, so a refusal of the rights comes too late to keep the
    // row out.
    struct Case
    {
        const char *name;
        std::function<void(UserDetailsWindow &)> arrange;
        QString password, confirm;
        QString shown;
        bool applied;
    };
    const Case cases[] = {
        {"passwords differ", [](UserDetailsWindow &) {}, QStringLiteral("a"), QStringLiteral("b"),
         QStringLiteral("Password not the same"), false},
        {"name taken", [](UserDetailsWindow &t) { t.NameFree = false; }, QStringLiteral("a"), QStringLiteral("a"),
         QStringLiteral("User name already exist"), false},
        {"server refuses the row",
         [](UserDetailsWindow &t) {
             // The refusal is tied to id 9, the one Get_Next_ID hands out, so it hits the row of
             // the new user. This text is shown with "Error: " in front, unlike the refusals of
             // UpdateAccountInfo.
             t.server.Link().Fake.RefuseRow(QStringLiteral("User_Details"), QStringLiteral("User_id"), kNewId,
                                            QStringLiteral("You don't have permission to do this task"));
         },
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("Error: You don't have permission to do this task"),
         false},
        {"server refuses the rights",
         [](UserDetailsWindow &t) { t.UpdateRefusal = QStringLiteral("You have no premission to do this task"); },
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("You have no premission to do this task"), true},
        {"server answers false on the rights",
         [](UserDetailsWindow &t) {
             t.UpdateAnswer = false;
             t.ServerError = QStringLiteral("The account 9 does not exist");
         },
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("The account 9 does not exist"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each starts by undoing what the one before arranged,
        // including its refusals and any row it left in the table. The arrange step must come
        // after this reset and before the editor is used.
        NameFree = true;
        UpdateAnswer = true;
        UpdateRefusal.clear();
        ServerError.clear();
        server.Link().Fake.ClearRefusals();
        SetRows({});
        c.arrange(*this);
        auto editor = OpenEditor(0, 4);
        Type(*editor, "EUserName", QStringLiteral("newbie"));
        Type(*editor, "EPassword", c.password);
        Type(*editor, "EConfirm", c.confirm);
        const QStringList shown = SaveShowing(*editor);
        // This one has to be an ASSERT, because the next line reads the first element of the list.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], c.shown);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_NE(editor->result(), QDialog::Accepted);
        EXPECT_EQ(Find<Tx11Edit>(*editor, "EUserName")->text(), QStringLiteral("newbie"));
        EXPECT_EQ(Find<Tx11Edit>(*editor, "EPassword")->text(), c.password);
        EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details")).size(), c.applied ? 1 : 0);
    }
}

// The first save writes the row and fails on the rights, so the second save finds its own row
// already there. It must neither add another row nor trip over the existing one, hence the single
// row expected at the end.
TEST_F(UserDetailsWindow, ARefusedSaveGoesThroughOnceTheServerTakesIt)
{
    SetRows({});
    UpdateAnswer = false;
    ServerError = QStringLiteral("busy");
    auto editor = OpenEditor(0, 4);
    Type(*editor, "EUserName", QStringLiteral("newbie"));
    Type(*editor, "EPassword", QStringLiteral("a"));
    Type(*editor, "EConfirm", QStringLiteral("a"));
    EXPECT_EQ(SaveShowing(*editor), QStringList{QStringLiteral("busy")});
    UpdateAnswer = true;
    EXPECT_TRUE(SaveShowing(*editor).isEmpty());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details")).size(), 1);
}

TEST_F(UserDetailsWindow, SpaceAndDoubleClickToggleARightAndDeleteAllSetsTheColumn)
{
    SetRows({});
    auto editor = OpenEditor(0, 0);
    auto *grid = Find<QTableWidget>(*editor, "GridScreens");
    // Row 0 is used for the space key and row 1 for the mouse, so the two ways of toggling do not
    // disturb each other's values.
    ASSERT_GE(grid->rowCount(), 2);
    grid->setFocus();

    // Space on the name column changes nothing and is not passed on.
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(editor->Rows()[0].CanOperate);

    // Grid columns 1 to 4 are the rights of a screen; column 2 is CanAdd and column 4 is CanDel.
    // The right starts on, as neither the group nor the account has stored rows.
    grid->setCurrentCell(0, 2);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(editor->Rows()[0].CanAdd);
    EXPECT_EQ(grid->item(0, 2)->checkState(), Qt::Unchecked);
    // The key must toggle the right and leave the selection where it was.
    EXPECT_EQ(grid->currentRow(), 0);

    // A single click changes nothing; the double click does.
    const QPoint cell = grid->visualItemRect(grid->item(1, 4)).center();
    // An item view receives its mouse events on the viewport, and visualItemRect gives viewport
    // coordinates, so the click goes there and not to the grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(editor->Rows()[1].CanDel);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_FALSE(editor->Rows()[1].CanDel);

    // Two clicks as the window system delivers them, which the application makes a double
    // click: toggled back.
    ASSERT_TRUE(vhtest::ShowActive(*editor));
    QWindow *window = editor->windowHandle();
    // Events sent to the window need the position within the window, so the cell's centre is
    // converted from the viewport. The right was switched off by the double click above, and the
    // next pair of clicks must bring it back on.
    const QPoint inWindow = grid->viewport()->mapTo(editor.get(), cell);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseDClick(window, Qt::LeftButton, {}, inWindow);
    EXPECT_TRUE(editor->Rows()[1].CanDel);

    auto *deleteAll = Find<Tx11CheckBox>(*editor, "DeleteAll");
    deleteAll->click();
    ASSERT_TRUE(deleteAll->Checked());
    for (int row = 0; row < editor->Rows().size(); ++row) {
        EXPECT_TRUE(editor->Rows()[row].CanDel) << row;
        EXPECT_EQ(grid->item(row, 4)->checkState(), Qt::Checked) << row;
    }
    // Row 0 lost CanAdd to the space key earlier. It is still off, so the "all" box for deletion
    // touched just its own column.
    EXPECT_FALSE(editor->Rows()[0].CanAdd);
}

TEST_F(UserDetailsWindow, WithoutEditPermissionFlagsAndRightsStayAsTheyWere)
{
    // Taken away before the editor is opened, so it holds for the whole life of the editor,
    // including the save at the end.
    UserInfo().secUser.CanEditPerm = false;
    SetRows({});
    auto editor = OpenEditor(0, 4);
    auto *grid = Find<QTableWidget>(*editor, "GridScreens");
    const QString refusal = QStringLiteral("You have no premission to do this task");
    struct Case
    {
        const char *name;
        std::function<void()> act;
    };
    // These are the different ways to change a permission: a flag of the account, a whole column,
    // and a single right in the grid. Each must ask for the permission itself, so each has a case.
    const Case cases[] = {
        {"flag box", [&] { Find<Tx11CheckBox>(*editor, "GEditPerm")->click(); }},
        {"all box", [&] { Find<Tx11CheckBox>(*editor, "AddAll")->click(); }},
        {"space on a right",
         [&] {
             grid->setFocus();
             grid->setCurrentCell(0, 1);
             QTest::keyClick(grid, Qt::Key_Space);
         }},
    };
    // A copy taken before the attempts; a comparison with the editor's live list would find
    // nothing.
    const QList<TzSecUsersFormPreviliges> before = editor->Rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        {
            // The script lives just for the one attempt, so the messages of one case do not mix
            // with the next. They are copied out before it ends.
            DialogScript<TUserDetails> messages([](TUserDetails *) {});
            c.act();
            shown = messages.messages;
        }
        EXPECT_EQ(shown, QStringList{refusal});
        EXPECT_FALSE(Find<Tx11CheckBox>(*editor, "GEditPerm")->Checked());
        // A click switches a check box by itself, so a refused click has to be undone for the box
        // to read unchecked here.
        EXPECT_FALSE(Find<Tx11CheckBox>(*editor, "AddAll")->Checked());
        EXPECT_EQ(editor->Rows(), before);
    }

    // A new user is saved with its flags: saving needs the right to edit them too, and without
    // it nothing is sent.
    Type(*editor, "EUserName", QStringLiteral("clerk"));
    Type(*editor, "EPassword", QStringLiteral("a"));
    Type(*editor, "EConfirm", QStringLiteral("a"));
    // The name is filled in and the passwords match, so the missing permission is the one thing
    // left to refuse the save.
    EXPECT_EQ(SaveShowing(*editor), QStringList{refusal});
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(server.Link().Fake.Rows(QStringLiteral("User_Details")).isEmpty());
    EXPECT_EQ(LastCall(QStringLiteral("TUserSecurity.UpdateAccountInfo")), nullptr);
}

TEST_F(UserDetailsWindow, ExpiresToggleEnablesTheDateAndIsSaved)
{
    SetRows({ExistingUser()});
    auto editor = OpenEditor(kUserId);
    auto *expires = Find<Tx11CheckBox>(*editor, "CBExpires");
    auto *date = Find<QWidget>(*editor, "PExpireDate");
    EXPECT_FALSE(expires->Checked());
    EXPECT_FALSE(date->isEnabled());
    // The stored row has Expires 0 and no date, so the date starts out disabled. The click must
    // both enable it and end up as 1 in the saved row, at position 5.
    expires->click();
    EXPECT_TRUE(expires->Checked());
    EXPECT_TRUE(date->isEnabled());
    EXPECT_TRUE(SaveShowing(*editor).isEmpty());
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("User_Details"))[0].at(5).toInt(), 1);
}

TEST_F(UserDetailsWindow, ScreenRightRefusesToOpen)
{
    // The first right is off and the other three are on, which shows that this one alone decides
    // whether the screen may be opened.
    ScreenRights() = {{QStringLiteral("User_Details"), QString(), QString(), false, true, true, true}};
    DialogScript<TUserDetails> messages([](TUserDetails *) {});
    EXPECT_FALSE(ShowUserDetails(kUserId, kGroupId, 0));
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("You do not have permission to do this task")});
    // The refusal has to come before any request: not even the account's data is asked for.
    EXPECT_TRUE(server.Link().Recorder.Calls.isEmpty());
}

TEST_F(UserDetailsWindow, BothLanguagesAndScreenshots)
{
    struct Case
    {
        const char *shot;
        bool arabic;
        QString title;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"UserDetails_en", false, QStringLiteral("User  details"), Qt::LeftToRight},
        {"UserDetails_ar", true, QStringLiteral("بيانات مستخدم"), Qt::RightToLeft},
    };
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        // The language is set before the editor is built and, being declared first, is put back
        // after the editor is destroyed. The title, the direction and the grid headers below are
        // those of this language.
        vhtest::AppLanguage language(c.arabic);
        UserScreens.clear();
        SetRows({ExistingUser()});
        auto editor = OpenEditor(kUserId);
        EXPECT_EQ(editor->windowTitle(), c.title);
        EXPECT_EQ(editor->layoutDirection(), c.direction);
        EXPECT_EQ(Find<QTableWidget>(*editor, "GridScreens")->horizontalHeaderItem(4)->text(),
                  c.arabic ? QStringLiteral("حذف ") : QStringLiteral("Delete"));
        // Without VH_SCREENSHOT_DIR the variable reads as an empty string and no picture is
        // written, but the checks above still run for both languages.
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            editor->grab().save(shots + u'/' + QString::fromLatin1(c.shot) + QStringLiteral(".png"));
        }
    }
}

} // namespace
