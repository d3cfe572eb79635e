#pragma once

// The right a published method asks of its caller, checked by the server on every call before
// the method runs (a client can be any program, so a screen's own check is not enough). A right
// is one of:
//  - BeforeLogin: anyone, also before login (the login gate's list);
//  - LoggedIn: any session that has logged in;
//  - conditions on the session user: a user-management flag (CanAddGroup ... CanViewUserLog of
//    the users table's Features) or an operation on a screen key ("Open", "Add", "Edit",
//    "Delete"), decided as the client's CheckScreenRight decides it: the first screen right of
//    the user with exactly that key (letter case counts) answers for the operation (letter case
//    ignored); a key the user has no row for is allowed. "a & b" needs both, "a | b" either;
//  - decided by the call (Decided): a function of the parameters and the session gives the
//    conditions, with a text that says how.
// The user's flags and screen rights are those read at the session's login (TServerSessionState):
// a change takes effect at the user's next login, as on the client.
//
// A refusal raises Exception with the method, the right it asks and the reason, in the session's
// language, and writes a line naming the user to the daily log; the method does not run.

#include "core/Common_Types.h"
#include "rpc/RpcBinding.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct TServerSessionState;

// The six user-management flags.
enum class TUserFlag {
    CanAddGroup,
    CanDelGroup,
    CanAddUser,
    CanDelUser,
    CanEditPerm,
    CanViewUserLog,
};

class TMethodRight
{
public:
    static TMethodRight BeforeLogin();
    static TMethodRight LoggedIn();
    static TMethodRight Flag(TUserFlag flag);
    static TMethodRight Screen(const QString &screenKey, const QString &operation);
    // The right the call asks, from its parameters and the session; text says how it is chosen
    // ("Delete on the voucher type's key").
    using TDecide = std::function<TMethodRight(const QJsonArray &params, const TServerSessionState &session)>;
    static TMethodRight Decided(const QString &text, TDecide decide);

    // Both (of two condition rights), either (of two condition rights).
    TMethodRight operator&(const TMethodRight &other) const;
    TMethodRight operator|(const TMethodRight &other) const;

    bool beforeLogin() const;
    // Asks nothing beyond the login (the login gate's check).
    bool loggedInOnly() const;
    // What the right asks: "before login", "logged in", "CanEditPerm", "User_Log: Delete and
    // CanViewUserLog", "Leases_List: Edit or Lease_Details: Edit", or a decided right's text.
    QString text() const;
    // The same for a refusal, in the language of this thread's texts: the conditions joined by
    // the catalogue's words for "and" and "or"; a decided right as the right it chooses for the
    // parameters and the session.
    QString refusalText(const TServerSessionState &session, const QJsonArray &params = {}) const;
    // Whether the session's user has it (for a decided right: with these parameters). Before
    // login only BeforeLogin is granted.
    bool grantedTo(const TServerSessionState &session, const QJsonArray &params = {}) const;

private:
    // One condition: a flag, or an operation on a screen key.
    struct TAtom
    {
        bool isFlag = false;
        TUserFlag flag = TUserFlag::CanEditPerm;
        QString screenKey;
        QString operation;
    };
    enum class TKind {
        BeforeLogin,
        LoggedIn,
        Conditions,
        Decided,
    };

    static QString AtomText(const TAtom &atom);
    // The conditions, the atoms of each alternative joined by both, the alternatives by either.
    QString conditionsText(const std::function<QString(const QString &, const QString &)> &both,
                           const std::function<QString(const QString &, const QString &)> &either) const;
    static bool AtomGranted(const TAtom &atom, const TServerSessionState &session);

    TKind m_kind = TKind::LoggedIn;
    QList<QList<TAtom>> m_anyOf; // Conditions: any of these, each of all its atoms
    QString m_text; // Decided: what decides
    std::shared_ptr<TDecide> m_decide;
};

// The guard that checks the right on every call of the method (the dispatcher runs it): on a
// refusal it writes the daily-log line and raises the refusal.
TRpcGuard MethodGuard(const TMethodRight &right);

// The refusal of the method for want of the right, in the session's language.
QString MissingRightText(const QString &method, const TMethodRight &right, const TServerSessionState &session,
                         const QJsonArray &params = {});

// The daily log's line of a refusal, "Refused <what> to user <name> (<number>): <reason>", with
// each part as it is (a "%" in a name stays as it was written).
QString RefusalLogLine(const QString &what, const QString &userName, int userId, const QString &reason);
// Writes the refusal's line (RefusalLogLine) for the session's user to the daily log.
void LogRefusal(const TServerSessionState &session, const QString &what, const QString &reason);

// Short forms for the tables that publish the methods, each line naming its method's right.
namespace published {
inline TRpcGuard Needs(const TMethodRight &right)
{
    return MethodGuard(right);
}
inline TRpcGuard BeforeLogin()
{
    return MethodGuard(TMethodRight::BeforeLogin());
}
inline TRpcGuard LoggedIn()
{
    return MethodGuard(TMethodRight::LoggedIn());
}
// The method runs a client's SQL text: its calls hold their places in that lane.
inline TRpcGuard ClientText(TRpcGuard guard)
{
    guard.ClientText = true;
    return guard;
}
inline TMethodRight Flag(TUserFlag flag)
{
    return TMethodRight::Flag(flag);
}
inline TMethodRight Screen(const QString &screenKey, const QString &operation)
{
    return TMethodRight::Screen(screenKey, operation);
}
} // namespace published
