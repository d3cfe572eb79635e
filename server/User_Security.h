#pragma once

// The user-security server class, published as "TUserSecurity": the database of the session,
// login and the user log, a user's or group's rights in the two rights texts, user-name and
// deletion checks, and the firm information and voucher footers of the Settings table. Each
// client session has its own instance, working on the session's database connection
// (TSessionConnection, shared with the data methods' class), used on the session's thread.
//
// Rights: the methods that change rights need the session user's CanEditPerm; GetUserInfo needs
// CanEditPerm or CanAddUser unless it reads the session's own user; CLearUserLog needs
// CanViewUserLog; GetAccountInfo answers for the session's own user only; IsAccountValid needs
// a logged-in session. A refusal raises Exception with the reason in the session's language.
//
// Passwords are kept as salted hashes (server/PasswordHash.h) in secPasswords, a table no client
// statement can reach (ServerOnlyTables), and never leave the server: the users table's
// User_pass holds only StoredPasswordToken(), and the apply hooks turn a password a client sends
// into a hash in secPasswords (InstallUserTableHooks).

#include "core/Money.h"
#include "server/security/Operation_Security.h"

#include <QString>

#include <memory>

class TRpcDispatcher;
class Tx11AdoConnection;

class TUserSecurity
{
public:
    // Made on the session's thread; the connection opens when the session names its database.
    TUserSecurity();
    ~TUserSecurity();
    TUserSecurity(const TUserSecurity &) = delete;
    TUserSecurity &operator=(const TUserSecurity &) = delete;

    // Opens the database the client names (URL-encoded, then letter-pair encoded) for the
    // session. Raises Exception when it cannot be opened. Choosing another database than the
    // session's ends the session's login.
    void SetDbName(const QString &_currDBName);

    // The reason of the last failure of a method of this instance; every other method clears it
    // when it starts.
    QString ErrorMessage();

    // True when a user (not a group) has the name (any letter case), the password and an account
    // that has not expired. Plain texts. Needs a logged-in session.
    bool IsAccountValid(const QString &pUserName, const QString &pPassword);

    // True when no other account (user or group) than pUser_Id has the name, in any letter case.
    bool IsUserNameValid(int pUser_Id, const QString &pUserName);

    // Settings rows 7-10 ("Firm", "Fax", "Phone", "Adress"); a missing row is written with its
    // name and default (one blank for the firm name, empty for the others). pUserName plays no
    // part.
    void GetFirmInfo(const QString &pUserName, QString &FName, QString &FFax, QString &FPhone, QString &FAdress);
    void SaveFirmInfo(const QString &pUserName, const QString &FName, const QString &FFax, const QString &FPhone,
                      const QString &FAdress);

    // Settings rows 11-15 ("crFooter1" to "crFooter5") and 16-20 ("DebFooter1" to
    // "DebFooter5"); missing rows are written empty. pUserName plays no part.
    void GetVoucherFooter(const QString &pUserName, QString &crFooter1, QString &CrFooter2, QString &CrFooter3,
                          QString &CrFooter4, QString &CrFooter5, QString &DebFooter1, QString &DebFooter2,
                          QString &DebFooter3, QString &DebFooter4, QString &DebFooter5);
    void SaveVoucherFooter(const QString &pUserName, const QString &crFooter1, const QString &CrFooter2,
                           const QString &CrFooter3, const QString &CrFooter4, const QString &CrFooter5,
                           const QString &DebFooter1, const QString &DebFooter2, const QString &DebFooter3,
                           const QString &DebFooter4, const QString &DebFooter5);

    // The session user's rights texts (EncodeUserRights), plain. The name must be the session
    // user's (any letter case).
    void GetAccountInfo(const QString &pUserName, QString &UserGrPerm, QString &UserScrPerm);

    // The rights texts of any account, each URL-encoded and then letter-pair encoded; the
    // parent travels as 0. Both empty when there is no such account.
    void GetUserInfo(int pUserID, QString &UserGrPerm, QString &UserScrPerm);

    // Stores the user's name and management flags from the first text and, when the second is
    // not blank, replaces the user's screen rights by its entries (numbered 1, 2, 3, ...), all
    // in one transaction, for the account pUser_Id (the id inside the text plays no part).
    // Both texts arrive URL-encoded, then letter-pair encoded. False, with the reason in
    // ErrorMessage and nothing written, when the account does not exist or a statement fails.
    bool UpdateAccountInfo(int pUser_Id, const QString &pUserPrvillage, const QString &UserScrPerm);

    // A group (IsRoot) may be deleted when it has no members; a user unless it is the only one.
    bool CanDeleteUser(int User_Id, bool IsRoot);

    // Deletes the user's log rows between the two date integers, both included. False, with
    // the reason in ErrorMessage, when the statement fails.
    bool CLearUserLog(int pUser_Id, int pDateStart, int pDateEnd);

    // Logs the session in as the user when the name (any letter case), the password and the
    // account are good (texts URL-encoded, then letter-pair encoded); writes the user log line
    // of the success or failure either way. A failure leaves the session as it was, with the
    // reason in ErrorMessage; while failed logins of the name or the session's address must
    // wait (TLoginThrottleSettings) the password is not looked at.
    bool Login_User(const QString &pUserName, const QString &pPassword);

    // The employee login of the document archive, on its Employees, EmpUsers and Firms tables;
    // false on a database without them. Does not log the session in.
    bool Login_Employee(const QString &pEmpId, const QString &pPassword, bool &ISManager, int &ManagedGroupID,
                        Money &Manage_Dept_ID, QString &DeprCri);

    // pFeatures := the account's Features (0 when none); a failure's reason goes to ErrorMessage.
    void GetUserMainPerm(int pUser_Id, int &pFeatures);

    // Copies the source user's folder and document permissions to the destination user. False,
    // with the reason in ErrorMessage, when that fails.
    bool CopyUserPermitions(int pSourceUser_ID, int pDestUser_ID);

    // Gives every member of the group the management flags pFeatures, or the group's own when
    // pFeatures is 0. False, with the reason in ErrorMessage, when that fails.
    bool OverrideChildrenPremissions(int pParent_Id, int pFeatures);

    // The session's connection, opened on the session's database when it is closed (idle, or
    // after a maintenance job asked for it) or open on another one. Raises Exception when the
    // session has no database or it cannot be opened (naming the limit when a limit of the
    // server kept it closed).
    Tx11AdoConnection &Connection();

private:
    struct Private;

    void RequireLoggedIn() const;
    void RequireRight(bool granted, bool editingPermissions) const;
    QString ReadSettingText(int id, const QString &defaultValue);

    QString m_error;
    TOperationSecurity m_operations;
    std::unique_ptr<Private> d;
};

// Publishes "TUserSecurity" with every method by its wire name and parameter order.
void RegisterUserSecurity(TRpcDispatcher &dispatcher);

// Writes the counts of refused logins not yet written. Every refused login goes to the daily log
// ("Login refused: the user <name> of <database> from <address>: <reason>"), counted by address
// as the lines of clients that have not logged in are (RpcLogThrottle.h): the first of an
// address in a minute, then one line with the count.
void FlushLoginRefusals();
