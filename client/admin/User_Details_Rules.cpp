/*
 * Translates between the forms an account's rights take on the server and the ones the user editor
 * shows, and decides whether typed input may be saved. On the way in, DecodeAccountRights unwraps
 * the two texts into a rights list and ScreenRightsRows turns such a list into grid rows. On the
 * way out, AccountInfoTexts sends the rows through RightsFromRows and wraps the result again.
 * Apart from the constant table of flag boxes nothing is kept between calls, so results depend on
 * the arguments and the screen registry.
 */
#include "client/admin/User_Details_Rules.h"

#include "client/Common_Types_Client.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"

#include <algorithm>

// Built once, on the first call. Both conversions below walk this table by position, so moving an
// entry changes which box a state in the list belongs to.
const QList<TUserFlagBox> &UserFlagBoxes()
{
    static const QList<TUserFlagBox> boxes{
        {"GGAdd", QStringLiteral("اضافة / تعديل  مجموعة"), QStringLiteral("Add/edit group"),
         &TzSecUsersPreviliges::CanAddGroup},
        {"GGDelete", QStringLiteral("حذف مجموعة"), QStringLiteral("Delete group"), &TzSecUsersPreviliges::CanDelGroup},
        {"GAddUser", QStringLiteral("اضافة / تعديل مستخدم"), QStringLiteral("Add/edit user"),
         &TzSecUsersPreviliges::CanAddUser},
        {"GDeleteUser", QStringLiteral("حذف مستخدم"), QStringLiteral("Delete user"), &TzSecUsersPreviliges::CanDelUser},
        {"GEditPerm", QStringLiteral("تعديل الصلاحيات"), QStringLiteral("Edit permissions"),
         &TzSecUsersPreviliges::CanEditPerm},
        {"GViewUserLog", QStringLiteral("رؤية سجل مستخدم"), QStringLiteral("View user log"),
         &TzSecUsersPreviliges::CanViewUserLog},
    };
    return boxes;
}

QList<bool> FeaturesToFlagStates(int features)
{
    TzSecUserInfo info;
    FeaturesToUserRights(features, info);
    QList<bool> states;
    for (const TUserFlagBox &box : UserFlagBoxes())
        states.append(info.secUser.*box.Flag);
    return states;
}

int FlagStatesToFeatures(const QList<bool> &states)
{
    TzSecUserInfo info;
    const QList<TUserFlagBox> &boxes = UserFlagBoxes();
    // Stops at the shorter list: with four states the first four flags are set, and the last two
    // keep what a fresh TzSecUserInfo holds.
    for (int i = 0; i < boxes.size() && i < states.size(); ++i)
        info.secUser.*boxes[i].Flag = states[i];
    return UserRightsToFeatures(info);
}

namespace {

bool TzSecUsersFormPreviliges::*RightMember(TScreenRightColumn column)
{
    switch (column) {
    case RightOperate:
        return &TzSecUsersFormPreviliges::CanOperate;
    case RightAdd:
        return &TzSecUsersFormPreviliges::CanAdd;
    case RightEdit:
        return &TzSecUsersFormPreviliges::CanEdit;
    // Leaves the switch for the shared return, so the function has a valid pointer to give for any
    // column value.
    case RightDelete:
        break;
    }
    return &TzSecUsersFormPreviliges::CanDel;
}

TzSecUsersFormPreviliges NamedByRegistry(TzSecUsersFormPreviliges row)
{
    // The key alone decides the names; those the row came with are overwritten. The row is a copy,
    // so the caller's stays as it was.
    row.ScreenNameA = ScreenDisplayName(row.ScreenKey);
    row.ScreenNameE = row.ScreenNameA;
    return row;
}

} // namespace

bool ScreenRight(const TzSecUsersFormPreviliges &row, TScreenRightColumn column)
{
    return row.*RightMember(column);
}

void SetScreenRight(TzSecUsersFormPreviliges &row, TScreenRightColumn column, bool value)
{
    row.*RightMember(column) = value;
}

QList<TzSecUsersFormPreviliges> ScreenRightsRows(const QList<TzSecUsersFormPreviliges> &rights)
{
    QList<TzSecUsersFormPreviliges> rows;
    if (rights.isEmpty()) {
        for (const TScreen_List &screen : ScreenList())
            rows.append({screen.Key, screen.ScreenNameA, screen.ScreenNameE, true, true, true, true});
        return rows;
    }
    for (const TzSecUsersFormPreviliges &right : rights)
        rows.append(NamedByRegistry(right));
    // A registered screen the stored list does not name is allowed everything (as the check
    // answers): its row shows that, and saving stores it.
    for (const TScreen_List &screen : ScreenList()) {
        // Searches the rows built so far, not the stored list, so a key registered twice is added
        // once. Stored A with A and B registered gives A, then B with all four rights.
        const bool listed = std::any_of(rows.cbegin(), rows.cend(), [&](const TzSecUsersFormPreviliges &row) {
            return row.ScreenKey == screen.Key;
        });
        if (!listed)
            rows.append(NamedByRegistry({screen.Key, QString(), QString(), true, true, true, true}));
    }
    return rows;
}

QList<TzSecUsersFormPreviliges> RightsFromRows(const QList<TzSecUsersFormPreviliges> &rows)
{
    QList<TzSecUsersFormPreviliges> rights;
    for (const TzSecUsersFormPreviliges &row : rows)
        rights.append(NamedByRegistry(row));
    return rights;
}

void SetRightsColumn(QList<TzSecUsersFormPreviliges> &rows, TScreenRightColumn column, bool value)
{
    for (TzSecUsersFormPreviliges &row : rows)
        SetScreenRight(row, column, value);
}

TAccountRights DecodeAccountRights(const QString &userGrPerm, const QString &userScrPerm)
{
    const TDecodedUserRights decoded = DecodeUserRights(DecodeFreeText(userGrPerm), DecodeFreeText(userScrPerm));
    return {decoded.Info.User_name, decoded.Screens};
}

int ToggledExpires(int expires)
{
    return expires != 0 ? 0 : 1;
}

TUserDetailsMessage CheckUserDetails(const TUserDetailsInput &input, const std::function<bool()> &nameIsFree)
{
    // Trimming serves the test alone; a name with blanks around it passes and is not changed here.
    if (input.Name.trimmed().isEmpty())
        return MsgInvalidUserName;
    if (input.Name.contains(u'|'))
        return MsgBarInName;
    // A typed password of blanks is no password either.
    if (input.Password.trimmed().isEmpty() && (input.NewUser || !input.Password.isEmpty()))
        return MsgPasswordEmpty;
    // Also catches an existing user whose password is left empty while something stands in the
    // confirmation.
    if (input.Password != input.Confirm)
        return MsgPasswordNotSame;
    if (!nameIsFree())
        return MsgUserNameExists;
    return MsgNone;
}

std::optional<QString> PasswordToSend(const QString &password)
{
    // Tests for empty, not blank: three spaces would be encoded as a password, so CheckUserDetails
    // has to refuse them first.
    if (password.isEmpty())
        return std::nullopt;
    return LetterPairEncode(password);
}

TUserRightsTexts AccountInfoTexts(int userId, const QString &name, int features,
                                  const QList<TzSecUsersFormPreviliges> &rows)
{
    TzSecUserInfo info;
    info.User_id = userId;
    info.User_name = name;
    FeaturesToUserRights(features, info);
    const TUserRightsTexts plain = EncodeUserRights(info, RightsFromRows(rows));
    // Wraps each text separately, the reverse of the unwrapping in DecodeAccountRights; the two
    // must change together.
    return {EncodeFreeText(plain.UserGrPerm), EncodeFreeText(plain.UserScrPerm)};
}
