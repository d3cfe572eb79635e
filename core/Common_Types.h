#pragma once

// Types and routines that both programs share: the version text, the user and rights records,
// the two rights texts that carry a user's rights from the server to the client with their rights
// check, and the authentication texts of a connection. The client's own screen registry and
// logged-in user are in client/Common_Types_Client.h.

#include "core/Money.h"

#include <QList>
#include <QString>

// The program version, which is also the database schema version.
inline constexpr char AppVersionText[] = "1.0.13";
QString AppVersion();

// ---------------------------------------------------------------------------------------------
// Users and rights
// ---------------------------------------------------------------------------------------------

// The six user-management flags, packed into the users table's Features column as bits 0-5.
struct TzSecUsersPreviliges
{
    bool CanAddGroup = false;
    bool CanDelGroup = false;
    bool CanAddUser = false;
    bool CanDelUser = false;
    bool CanEditPerm = false;
    bool CanViewUserLog = false;

    bool operator==(const TzSecUsersPreviliges &) const = default;
};

struct TzSecFolderPreviliges
{
    bool CanAdd = false;
    bool CanDel = false;
    bool CanMove = false;
    bool CanLock = false;
    bool CanAssign = false;
};

struct TzSecDocPreviliges
{
    bool CanAdd = false;
    bool CanCopyOut = false;
    bool CanDel = false;
    bool CanCheck = false;
    bool CanUndo = false;
    bool CanMove = false;
    bool CanEdit = false;
    bool CanLock = false;
};

struct TzSecUserInfo
{
    int User_id = 0;
    Money Emp_ID;
    QString Emp_Name;
    int Parent_ID = 0; // for a user, the id of its group
    QString Group_Name;
    Money Dept_ID;
    QString Dept_Name;
    QString User_name;
    TzSecUsersPreviliges secUser;
    TzSecFolderPreviliges secFolder;
    TzSecDocPreviliges secDoc;
    TzSecDocPreviliges secTreat;
};

// The rights of a user on one screen.
struct TzSecUsersFormPreviliges
{
    QString ScreenKey;
    QString ScreenNameA;
    QString ScreenNameE;
    bool CanOperate = false; // may open the screen
    bool CanAdd = false;
    bool CanEdit = false;
    bool CanDel = false;

    bool operator==(const TzSecUsersFormPreviliges &) const = default;
};

// The employee view of a login.
struct TSecEmp
{
    bool ISManager = false;
    int ManagedGroupID = 0;
    Money Manage_Dept_ID;
    Money Emp_ID;
    QString DeptCRI;
};

// The user text "id|name|parent|six flags" and the screen text "key|open|add|edit|del|..."
// (flags as "TRUE"/"FALSE"), as the server hands them to the client.
struct TUserRightsTexts
{
    QString UserGrPerm;
    QString UserScrPerm;
};
TUserRightsTexts EncodeUserRights(const TzSecUserInfo &info, const QList<TzSecUsersFormPreviliges> &rights);

// What the two texts say: the user's id, name, parent and management flags (every other field
// of the record as a new record has it), and the screen entries in the text's order with their
// key and four flags (no names). An empty screen text gives no entries. Malformed texts give
// empty names, zero ids and false flags. Reads nothing but its arguments, so both programs use
// it on any thread; the server reads the texts a client sends with it.
struct TDecodedUserRights
{
    TzSecUserInfo Info;
    QList<TzSecUsersFormPreviliges> Screens;
};
TDecodedUserRights DecodeUserRights(const QString &userGrPerm, const QString &userScrPerm);

// May the rights perform the operation ("Open", "Add", "Edit" or "Delete", any letter case) on
// the screen? The first rights entry with exactly this key decides; an operation other than the
// four gives false; a screen the rights do not list is allowed.
bool CheckScreenRight(const QList<TzSecUsersFormPreviliges> &rights, const QString &screenKey,
                      const QString &operation);

// The management flags from and to the Features column (bits 0-5; higher bits are ignored).
void FeaturesToUserRights(int features, TzSecUserInfo &info);
int UserRightsToFeatures(const TzSecUserInfo &info);

// ---------------------------------------------------------------------------------------------
// Authentication texts of a connection
// ---------------------------------------------------------------------------------------------

// The fixed identity the system's own client shows the server: a marker of 20 characters and a
// key of 18. Both programs read them from their settings files; these are the defaults.
QString DefaultClientMarker();
QString DefaultClientKey();

// The database engines as a connection names them.
inline constexpr char DbKindAccess[] = "Access";
inline constexpr char DbKindSqlServer[] = "SQLServer";

// The fields of the user text: marker, site name, database name, "New" or "Exist", database kind
// and, for "New", the master password.
struct TAuthUserFields
{
    QString Marker;
    QString SiteName;
    QString DbName;
    QString Mode; // "New" or "Exist"
    QString DbKind;
    QString MasterPassword;
    bool HasMasterPassword = false; // six fields ("New") rather than five
};

// The fields of the password text: key and site password.
struct TAuthPasswordFields
{
    QString Key;
    QString SitePassword;
};

// Joined by "|", then URL-encoded and letter-pair encoded.
QString AuthUserFields(const TAuthUserFields &fields);
QString AuthPasswordFields(const TAuthPasswordFields &fields);

// The inverse of the two above. Missing fields read as empty.
TAuthUserFields DecodeAuthUserFields(const QString &encoded);
TAuthPasswordFields DecodeAuthPasswordFields(const QString &encoded);
