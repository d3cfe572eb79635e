#pragma once

// The rules of the user editor, without windows: the six management flag boxes and their bits in
// Features, the screen-rights rows built from a rights list and read back into one, the "all"
// boxes, the expiry toggle, the order in which a save is checked, the password a save sends and
// the two texts sent to TUserSecurity.UpdateAccountInfo.

#include "core/Common_Types.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// ---------------------------------------------------------------------------------------------
// The management flags
// ---------------------------------------------------------------------------------------------

// One flag box of the "Administration Permissions" panel: the permission-row field it shows,
// its captions, and the flag it stands for. The boxes are listed in bit order (bit 0 first).
struct TUserFlagBox
{
    const char *RowField;
    QString CaptionA;
    QString CaptionE;
    bool TzSecUsersPreviliges::*Flag;
};
const QList<TUserFlagBox> &UserFlagBoxes();

// The box states, in the order of UserFlagBoxes, of a Features value, and back.
QList<bool> FeaturesToFlagStates(int features);
int FlagStatesToFeatures(const QList<bool> &states);

// ---------------------------------------------------------------------------------------------
// Screen rights
// ---------------------------------------------------------------------------------------------

// The four rights columns of the grid, in grid order after the screen name.
enum TScreenRightColumn {
    RightOperate = 0,
    RightAdd = 1,
    RightEdit = 2,
    RightDelete = 3,
};
inline constexpr int ScreenRightColumns = 4;

bool ScreenRight(const TzSecUsersFormPreviliges &row, TScreenRightColumn column);
void SetScreenRight(TzSecUsersFormPreviliges &row, TScreenRightColumn column, bool value);

// The grid rows of a rights list: an empty list gives every registered screen (ScreenList) with
// its key and names and all four rights; otherwise the list's entries in order with the names
// ScreenDisplayName gives their key (both name fields), then every registered screen the list does
// not name, with all four rights (a key a user's rights do not name is allowed everything).
QList<TzSecUsersFormPreviliges> ScreenRightsRows(const QList<TzSecUsersFormPreviliges> &rights);

// The rights list the grid rows give back: keys and rights in row order, both names from
// ScreenDisplayName.
QList<TzSecUsersFormPreviliges> RightsFromRows(const QList<TzSecUsersFormPreviliges> &rows);

// An "all" box: every row's column takes the box's state.
void SetRightsColumn(QList<TzSecUsersFormPreviliges> &rows, TScreenRightColumn column, bool value);

// The rights list and the group name one GetUserInfo answer gives (both texts URL-encoded, then
// letter-pair encoded, as the server sends them): the account's name and its screen rows.
struct TAccountRights
{
    QString Name;
    QList<TzSecUsersFormPreviliges> Rights;
};
TAccountRights DecodeAccountRights(const QString &userGrPerm, const QString &userScrPerm);

// ---------------------------------------------------------------------------------------------
// The row
// ---------------------------------------------------------------------------------------------

// "Account Expire" clicked: Expires becomes 0 when it was not 0, else 1.
int ToggledExpires(int expires);

// ---------------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------------

// The numbered messages of the editor's table.
enum TUserDetailsMessage {
    MsgNone = 0,
    MsgPasswordNotSame = 1,
    MsgPasswordEmpty = 2,
    MsgInvalidUserName = 3,
    MsgUserNameExists = 4,
    MsgBarInName = 5,
};

// What the user typed that a save checks.
struct TUserDetailsInput
{
    bool NewUser = false;
    QString Name;
    QString Password;
    QString Confirm;
};

// The first failed check of a save, in this order: a blank name (3); a name holding "|", the
// separator of the rights texts (5); a new user without a password, or a password of blanks (2);
// a password that differs
// from its confirmation (1); a name another account has (4: nameIsFree, asked only when every
// check before it passed). MsgNone when the save may go on. For an existing user both password
// edits left empty keep the stored password.
TUserDetailsMessage CheckUserDetails(const TUserDetailsInput &input, const std::function<bool()> &nameIsFree);

// What a save writes into User_pass: the letter pairs of the typed password, or nothing (the
// field keeps the stored-password token the server sent, which keeps the password) when no
// password was typed.
std::optional<QString> PasswordToSend(const QString &password);

// The two texts of TUserSecurity.UpdateAccountInfo for the account: EncodeUserRights of its id,
// name and flags and of the grid's rights list, each URL-encoded, then letter-pair encoded.
TUserRightsTexts AccountInfoTexts(int userId, const QString &name, int features,
                                  const QList<TzSecUsersFormPreviliges> &rows);
