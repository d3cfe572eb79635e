#include "client/Login_Session.h"

#include "client/Client_Settings.h"
#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "rpc/RpcError.h"

namespace {

const QString kLogin = QStringLiteral("Login");
const QString kUserName = QStringLiteral("User name");

} // namespace

QString LastLoginName()
{
    return ReadIni(kLogin, kUserName, QString()).toString();
}

bool LoginUser(const QString &userName, const QString &password)
{
    return UserSecurityClient->Login_User(EncodeFreeText(userName), EncodeFreeText(password));
}

void LoadUserSession(const QString &userName)
{
    QString userGrPerm;
    QString userScrPerm;
    UserSecurityClient->GetAccountInfo(userName, userGrPerm, userScrPerm);
    UserInfo() = TzSecUserInfo();
    DecodeUserRights(userGrPerm, userScrPerm, UserInfo());
    LoadAllSettings();
    LoadFirmTexts(userName);
    WriteIni(kLogin, kUserName, userName);
}

void LoadFirmTexts(const QString &userName)
{
    UserSecurityClient->GetFirmInfo(userName, FirmInfo.FirmName, FirmInfo.Fax, FirmInfo.Phone, FirmInfo.Address);
    LoadVoucherFooters(userName);
}

void LoadVoucherFooters(const QString &userName)
{
    TCreditFooter &cr = FirmInfo.CRFooter;
    TDebitsFooter &deb = FirmInfo.DebFoorer;
    UserSecurityClient->GetVoucherFooter(userName, cr.Footer1, cr.Footer2, cr.Footer3, cr.Footer4, cr.Footer5,
                                         deb.Footer1, deb.Footer2, deb.Footer3, deb.Footer4, deb.Footer5);
}

bool IsWrongLoginText(const QString &serverText)
{
    // The catalogue's entry for a wrong name or password, in either of the server's languages; a
    // full stop after it is the older servers' way of writing it.
    QString text = serverText.trimmed();
    if (text.endsWith(u'.'))
        text.chop(1);
    return SvrTextOf(text) == TSvrText::IncorrectUserNameOrPassword;
}

namespace {

// The server ends a session that waits for its login longer than its PreLoginTimeout (the
// dialog left open while the clerk answers the phone). A login over a connection that has gone
// connects again as the program's start does, and logs in on the new session: the first OK after
// any wait logs in. A connection that cannot be made again has said why (EAbort follows).
bool LoginOnLiveConnection(const QString &userName, const QString &password)
{
    if (!DM().Connected() && !DM().ConnectToServer())
        throw EAbort();
    try {
        return LoginUser(userName, password);
    } catch (const ERpcConnectionError &) {
        // Gone while the dialog waited, and noticed only now: once more, on a new connection.
        if (!DM().ConnectToServer())
            throw EAbort();
        return LoginUser(userName, password);
    }
}

} // namespace

TLoginAttempts::TOutcome TLoginAttempts::Attempt(const QString &userName, const QString &password)
{
    m_reason.clear();
    if (!LoginOnLiveConnection(userName, password)) {
        m_reason = UserSecurityClient->ErrorMessage();
        // A refusal without a reason is taken for a wrong name or password, as the server's
        // older answers were.
        if (!m_reason.trimmed().isEmpty() && !IsWrongLoginText(m_reason))
            return RefusedOther;
        --m_trials;
        return m_trials <= 0 ? Exhausted : Refused;
    }
    LoadUserSession(userName);
    return LoggedIn;
}
