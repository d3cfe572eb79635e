#pragma once

// The client's side of a login: asking the server, and after a yes loading what the session
// needs (the user's flags and screen rights, the settings, the firm texts and the voucher
// footers) and remembering the user name. The login dialog counts the attempts with
// TLoginAttempts.
//
// Section [Login] of the client's settings file:
//   "User name"  the last user name that logged in (plain text)

#include <QString>

// The user name of the last login, empty when none.
QString LastLoginName();

// TUserSecurity.Login_User with the name and password URL-encoded and as letter pairs.
bool LoginUser(const QString &userName, const QString &password);

// After the server accepted the user: TUserSecurity.GetAccountInfo decoded into UserInfo() and
// ScreenRights() (the previous user's are cleared first), LoadAllSettings, LoadFirmTexts, and the
// name written to [Login] "User name".
void LoadUserSession(const QString &userName);

// The firm's name, address, phone and fax (TUserSecurity.GetFirmInfo) and the ten voucher
// footers (TUserSecurity.GetVoucherFooter) into FirmInfo, so that printed vouchers carry them
// from the first one.
void LoadFirmTexts(const QString &userName);
// The ten voucher footers alone; a call that fails changes none of them.
void LoadVoucherFooters(const QString &userName);

// True when the reason the server gave for a refused Login_User (TUserSecurity.ErrorMessage) is
// a wrong name or password: the server's text for it in either language, blanks around it and a
// closing full stop aside. Any other reason (the user's sessions at the server's bound, the
// login reserve, the wait after failed logins, no place for the call) is not.
bool IsWrongLoginText(const QString &serverText);

// The attempts of one login dialog: three refusals for a wrong name or password end it. A
// refusal for another reason is no attempt: its reason is kept for the dialog to show. A call
// that raises (a lost connection, a server error) is not an attempt either: the exception passes
// to the caller and the count stays. A connection the server ended while the dialog waited (its
// PreLoginTimeout for a session not logged in) is made again first, so the login goes through.
class TLoginAttempts
{
public:
    enum TOutcome {
        LoggedIn, // the server accepted and the session is loaded
        Refused, // wrong name or password; another attempt is allowed
        Exhausted, // the third wrong name or password: the dialog closes and the program ends
        RefusedOther, // refused for another reason (Reason()); the count stays
    };

    TOutcome Attempt(const QString &userName, const QString &password);
    int Trials() const { return m_trials; }
    // The server's reason for the last refusal (TUserSecurity.ErrorMessage); empty when it gave
    // none.
    const QString &Reason() const { return m_reason; }

private:
    int m_trials = 3;
    QString m_reason;
};
