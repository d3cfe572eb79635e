#pragma once

// The rules of the users-and-groups window and the group editor, without windows: which
// commands the command menu offers on a node, which management flag each command needs, the
// steps of a deletion, and the checks of a group name. The windows only show what these say.

#include "core/Common_Types.h"
#include "core/Pellix11_BiStrings.h"

#include <QList>
#include <QString>

#include <functional>

// The numbered texts of the users-and-groups window:
//   1 a group with members, 2 the deletion question, 3 the permission message,
//   4 a record with related data, 5 nothing selected.
const TxBiStrings &GroupsUsersMessages();
QString GroupsUsersMessage(int id);
// The numbered texts of the group editor: 1 the name is taken, 2 an invalid name.
const TxBiStrings &GroupDetailsMessages();
QString GroupDetailsMessage(int id);

// The six user-management flags in bit order: the names of their boxes (the permission row's
// fields) and their captions.
struct TFlagCaption
{
    const char *Name;
    const char16_t *Arabic;
    const char16_t *English;
};
const QList<TFlagCaption> &UserFlagCaptions();

// The node the command menu is opened on: none selected, a group (Parent_id 0 or empty) or a
// user (Parent_id the id of its group).
enum class TAdminNode {
    None,
    Group,
    User,
};
TAdminNode AdminNodeOf(bool selected, int parentId);

// The commands of the window's command menu.
enum class TAdminCommand {
    AddGroup,
    AddUser,
    Delete,
    Modify,
    Log,
};

// The items the menu shows on the node for the logged-in user's flags: on a group "Add group",
// "Add user", "Delete" and "Modify"; on a user "Delete", "Modify" and, with CanViewUserLog,
// "Log". With no node the menu does not open (the window shows message 5).
struct TAdminMenuItems
{
    bool AddGroup = false;
    bool AddUser = false;
    bool Delete = false;
    bool Modify = false;
    bool Log = false;

    bool operator==(const TAdminMenuItems &) const = default;
};
TAdminMenuItems AdminMenuItems(TAdminNode node, const TzSecUsersPreviliges &flags);

// Why the logged-in user may not run a command on the node.
enum class TAdminRefusal {
    None,
    Permission, // message 3 of the window: "You don't have permission to do this task"
    PermissionEditing, // "You have no premission to do this task"
};
// Add group needs CanAddGroup, Add user CanAddUser, Delete CanDelGroup on a group and CanDelUser
// on a user (each refused with message 3); Modify needs CanEditPerm (refused with the
// permission-editing text); Log needs no flag.
TAdminRefusal AdminCommandRefusal(TAdminCommand command, TAdminNode node, const TzSecUsersPreviliges &flags);
// The text of a refusal in the application's language (empty for None).
QString AdminRefusalText(TAdminRefusal refusal);
// The refusal of a screen right ("You do not have permission to do this task").
QString ScreenRightRefusalText();

// The steps of "Delete" once its flag is granted (AdminCommandRefusal), in order: a node with
// children (message 1), then the server's CanDeleteUser (message 4 when it says no), then the
// question (message 2, default No).
enum class TDeleteDecision {
    HasChildren, // message 1
    NotDeletable, // message 4
    Ask, // ask, and delete on Yes
};
// serverAllows is CanDeleteUser on the server; it is asked only for a node without children.
TDeleteDecision DecideDelete(bool hasChildren, const std::function<bool()> &serverAllows);

// The question before a deletion: message 2, a line break, the name and a line break.
QString DeleteQuestion(const QString &message, const QString &name);

// A name typed for a group or a user: blank, or holding "|" (which would break the rights texts
// the server and the client exchange), is invalid; it is then not sent to the server.
bool IsAccountNameWellFormed(const QString &name);

// The group editor's check before its row is posted: an invalid name gives message 2 ("Invalid
// group name"); a name another account has (nameIsFree, the server's IsUserNameValid, asked
// only for a well-formed name) gives message 1 ("Group name already Exist"); 0 when the name
// may be saved.
int GroupNameMessage(const QString &name, const std::function<bool()> &nameIsFree);

// The Features of a new group: every flag (and the bits above them) set.
inline constexpr int NewGroupFeatures = 4095;
