// The rules of the users-and-groups window and the group editor, headless: the command menu by
// node and flags, the flag each command needs, the steps of a deletion (and that the server is
// asked only when the earlier steps pass), and the checks of a group name.

#include "client/admin/Groups_Users_Rules.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Turns a bit mask into the rights value the rules take, through the same FeaturesToUserRights the
// client uses. The local info supplies the rest of the user record, which these tests don't need.
TzSecUsersPreviliges Flags(int features)
{
    TzSecUserInfo info;
    FeaturesToUserRights(features, info);
    return info.secUser;
}

// One bit per right, 63 in all, so `63 & ~kViewLog` is 31: everything except the log.
constexpr int kAddGroup = 1, kDelGroup = 2, kAddUser = 4, kDelUser = 8, kEditPerm = 16, kViewLog = 32;

// TAdminMenuItems is filled by position, and its last value is the log entry. The two group rows
// expect the same menu for masks 63 and 0: a missing right does not hide a group's entries, it is
// refused when the command runs. On a user node the log entry does follow its flag.
TEST(GroupsUsersRules, MenuItemsByNodeAndFlags)
{
    struct Case
    {
        const char *what;
        TAdminNode node;
        int features;
        TAdminMenuItems items;
    };
    const Case cases[] = {
        {"nothing selected", TAdminNode::None, 63, {}},
        {"a group, every flag", TAdminNode::Group, 63, {true, true, true, true, false}},
        {"a group, no flag", TAdminNode::Group, 0, {true, true, true, true, false}},
        {"a user, may view the log", TAdminNode::User, kViewLog, {false, false, true, true, true}},
        {"a user, every flag but the log", TAdminNode::User, 63 & ~kViewLog, {false, false, true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AdminMenuItems(c.node, Flags(c.features)), c.items);
    }
}

// The first argument tells whether anything is selected, and false wins over whatever parent is
// passed. With a selection, parent 0 makes a group and a nonzero parent a user.
TEST(GroupsUsersRules, NodeKindFromParent)
{
    EXPECT_EQ(AdminNodeOf(false, 5), TAdminNode::None);
    EXPECT_EQ(AdminNodeOf(true, 0), TAdminNode::Group);
    EXPECT_EQ(AdminNodeOf(true, 5), TAdminNode::User);
}

// Most refusals are tried with every bit but the needed one, and the matching success with that
// bit alone, so 62 fails and 1 passes for adding a group. Delete takes its flag from the node:
// kDelUser does not help on a group, nor kDelGroup on a user. The log passes even with mask 0,
// since its flag acts on the menu.
TEST(GroupsUsersRules, EachCommandNeedsItsFlag)
{
    struct Case
    {
        const char *what;
        TAdminCommand command;
        TAdminNode node;
        int features;
        TAdminRefusal refusal;
    };
    const Case cases[] = {
        {"add group without CanAddGroup", TAdminCommand::AddGroup, TAdminNode::Group, 63 & ~kAddGroup,
         TAdminRefusal::Permission},
        {"add group with it", TAdminCommand::AddGroup, TAdminNode::Group, kAddGroup, TAdminRefusal::None},
        {"add user with CanAddUser only", TAdminCommand::AddUser, TAdminNode::Group, kAddUser, TAdminRefusal::None},
        {"add user without it", TAdminCommand::AddUser, TAdminNode::Group, 63 & ~kAddUser, TAdminRefusal::Permission},
        {"delete a group needs CanDelGroup", TAdminCommand::Delete, TAdminNode::Group, kDelUser,
         TAdminRefusal::Permission},
        {"delete a group with it", TAdminCommand::Delete, TAdminNode::Group, kDelGroup, TAdminRefusal::None},
        {"delete a user needs CanDelUser", TAdminCommand::Delete, TAdminNode::User, kDelGroup,
         TAdminRefusal::Permission},
        {"delete a user with it", TAdminCommand::Delete, TAdminNode::User, kDelUser, TAdminRefusal::None},
        {"modify without CanEditPerm", TAdminCommand::Modify, TAdminNode::User, 63 & ~kEditPerm,
         TAdminRefusal::PermissionEditing},
        {"modify with it", TAdminCommand::Modify, TAdminNode::Group, kEditPerm, TAdminRefusal::None},
        {"the log needs no flag", TAdminCommand::Log, TAdminNode::User, 0, TAdminRefusal::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AdminCommandRefusal(c.command, c.node, Flags(c.features)), c.refusal);
    }
}

TEST(GroupsUsersRules, RefusalTextsInBothLanguages)
{
    struct Case
    {
        TAdminRefusal refusal;
        bool arabic;
        const char *text;
    };
    const Case cases[] = {
        {TAdminRefusal::Permission, false, "You don't have permission to do this task"},
        {TAdminRefusal::Permission, true, "ليس لديك الصلاحيات لاداء هذه الوظيفة"},
        {TAdminRefusal::PermissionEditing, false, "You have no premission to do this task"},
        {TAdminRefusal::PermissionEditing, true, "ليس لديك الصلاحية لتنفيذ هذا الامر"},
        {TAdminRefusal::None, false, ""},
    };
    for (const Case &c : cases) {
        // The texts are looked up under the current reading order, so the scope has to stand
        // before the call.
        vhtest::ReadingOrderScope order(c.arabic);
        EXPECT_EQ(AdminRefusalText(c.refusal), QString::fromUtf8(c.text));
    }
    vhtest::ReadingOrderScope arabic(true);
    EXPECT_EQ(ScreenRightRefusalText(), QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة"));
}

// The first row lets the server say yes, so HasChildren can only come from the local check. The
// server's answer decides between Ask and NotDeletable once that check has passed.
TEST(GroupsUsersRules, DeleteStepsInOrder)
{
    struct Case
    {
        const char *what;
        bool hasChildren;
        bool serverAllows;
        TDeleteDecision decision;
        bool serverAsked;
    };
    const Case cases[] = {
        {"a node with children", true, true, TDeleteDecision::HasChildren, false},
        {"one the server lets go", false, true, TDeleteDecision::Ask, true},
        {"one the server keeps (the only user)", false, false, TDeleteDecision::NotDeletable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set only inside the callback, which makes it the proof that DecideDelete did or did not
        // call it.
        bool asked = false;
        const TDeleteDecision decision = DecideDelete(c.hasChildren, [&] {
            asked = true;
            return c.serverAllows;
        });
        EXPECT_EQ(decision, c.decision);
        EXPECT_EQ(asked, c.serverAsked);
    }
}

TEST(GroupsUsersRules, DeleteQuestionNamesTheAccountOnItsOwnLine)
{
    vhtest::ReadingOrderScope english(false);
    EXPECT_EQ(DeleteQuestion(GroupsUsersMessage(2), QStringLiteral("Cashiers")),
              QStringLiteral("This record will be deleted : \nCashiers\n"));
}

// The result is a message number for GroupDetailsMessage: 0 accepts the name, 1 says it is taken,
// 2 that it is invalid. The three invalid names come with free = true, so a check that relied on
// the server would return 0 and fail here.
TEST(GroupsUsersRules, GroupNameChecksBeforeAskingTheServer)
{
    struct Case
    {
        const char *what;
        const char *name;
        bool free;
        int message;
        bool serverAsked;
    };
    const Case cases[] = {
        {"empty", "", true, 2, false},
        {"blank", "   ", true, 2, false},
        {"a bar would break the rights texts", "Sales|1", true, 2, false},
        {"taken by another account", "Admin", false, 1, true},
        {"free", "Cashiers", true, 0, true},
        {"free, in Arabic", "المحاسبة", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        EXPECT_EQ(GroupNameMessage(QString::fromUtf8(c.name),
                                   [&] {
                                       asked = true;
                                       return c.free;
                                   }),
                  c.message);
        EXPECT_EQ(asked, c.serverAsked);
    }
}

// Each row carries the function to call because the two tables number their messages separately: 1
// is a group that is not empty in one and a name already in use in the other.
TEST(GroupsUsersRules, MessageTablesInBothLanguages)
{
    struct Case
    {
        QString (*text)(int);
        int id;
        const char *english;
        const char *arabic;
    };
    const Case cases[] = {
        {GroupsUsersMessage, 1, "This Group contain groups or users", "هذه المجموعة تحتوى على مجموعات أو مستخدمين"},
        {GroupsUsersMessage, 4, "You can't delete this record it has related data",
         "لا يمكن حذف هذا السجل لوجود بيانات مرتبطة به"},
        {GroupsUsersMessage, 5, "Please select user or group first.", "من فضلك اختر مجموعة او مستخدم أولا."},
        {GroupDetailsMessage, 1, "Group name already Exist", "اسم المجموعة موجود مسبقا"},
        {GroupDetailsMessage, 2, "Invalid group name", "اسم المجموعة غير صحيح"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english);
        {
            vhtest::ReadingOrderScope english(false);
            EXPECT_EQ(c.text(c.id), QString::fromUtf8(c.english));
        }
        vhtest::ReadingOrderScope arabic(true);
        EXPECT_EQ(c.text(c.id), QString::fromUtf8(c.arabic));
    }
}

} // namespace
