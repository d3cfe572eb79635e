/*
 * Turns a description of who may call a method into a guard for the RPC dispatcher and into the
 * texts of a refusal. A right made of conditions is kept as a list of alternatives, each a list of
 * atoms that must all hold; the operators build that list, and granting and wording both walk it.
 * MethodGuard ties this together: it finds the running thread's session, asks grantedTo, and on a
 * refusal logs first and then raises.
 */
#include "server/security/Method_Rights.h"

#include "core/Common_Types_Services.h"
#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "rpc/RpcBinding.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"

namespace {

// A flag added to TUserFlag needs a case both here and in HasFlag: without one its name is empty
// in the texts, and HasFlag falls through to false, so the condition is never met.
const char *FlagName(TUserFlag flag)
{
    switch (flag) {
    case TUserFlag::CanAddGroup:
        return "CanAddGroup";
    case TUserFlag::CanDelGroup:
        return "CanDelGroup";
    case TUserFlag::CanAddUser:
        return "CanAddUser";
    case TUserFlag::CanDelUser:
        return "CanDelUser";
    case TUserFlag::CanEditPerm:
        return "CanEditPerm";
    case TUserFlag::CanViewUserLog:
        return "CanViewUserLog";
    }
    return "";
}

bool HasFlag(const TzSecUsersPreviliges &rights, TUserFlag flag)
{
    switch (flag) {
    case TUserFlag::CanAddGroup:
        return rights.CanAddGroup;
    case TUserFlag::CanDelGroup:
        return rights.CanDelGroup;
    case TUserFlag::CanAddUser:
        return rights.CanAddUser;
    case TUserFlag::CanDelUser:
        return rights.CanDelUser;
    case TUserFlag::CanEditPerm:
        return rights.CanEditPerm;
    case TUserFlag::CanViewUserLog:
        return rights.CanViewUserLog;
    }
    return false;
}

// Could the session's calls be refused at all? Outside a client session (the server's own code)
// there is no caller to refuse.
const TServerSessionState *CurrentSession()
{
    // SessionState raises when the thread runs no client session; that becomes null here, which
    // MethodGuard takes as leave to go on.
    try {
        return &SessionState();
    } catch (const Exception &) {
        return nullptr;
    }
}

} // namespace

TMethodRight TMethodRight::BeforeLogin()
{
    TMethodRight right;
    right.m_kind = TKind::BeforeLogin;
    return right;
}

TMethodRight TMethodRight::LoggedIn()
{
    // A default-made right has the kind LoggedIn.
    return TMethodRight();
}

TMethodRight TMethodRight::Flag(TUserFlag flag)
{
    TMethodRight right;
    right.m_kind = TKind::Conditions;
    TAtom atom;
    atom.isFlag = true;
    atom.flag = flag;
    right.m_anyOf = {{atom}};
    return right;
}

TMethodRight TMethodRight::Screen(const QString &screenKey, const QString &operation)
{
    TMethodRight right;
    right.m_kind = TKind::Conditions;
    TAtom atom;
    atom.screenKey = screenKey;
    atom.operation = operation;
    right.m_anyOf = {{atom}};
    return right;
}

TMethodRight TMethodRight::Decided(const QString &text, TDecide decide)
{
    TMethodRight right;
    right.m_kind = TKind::Decided;
    right.m_text = text;
    // Copies of the right, such as the one a guard captures, share this one function object and
    // whatever state it holds.
    right.m_decide = std::make_shared<TDecide>(std::move(decide));
    return right;
}

TMethodRight TMethodRight::operator&(const TMethodRight &other) const
{
    // The other kinds hold no alternatives, so without this check joining one with & would give an
    // empty list, which grantedTo refuses to everyone.
    if (m_kind != TKind::Conditions || other.m_kind != TKind::Conditions)
        throw EProgramError(QStringLiteral("Only conditions on the user combine into a right"));
    TMethodRight both;
    both.m_kind = TKind::Conditions;
    // Multiplies out, so that the result is again alternatives of atoms: (A | B) & C becomes [A,
    // C], [B, C].
    for (const QList<TAtom> &mine : m_anyOf) {
        for (const QList<TAtom> &theirs : other.m_anyOf)
            both.m_anyOf.append(mine + theirs);
    }
    return both;
}

TMethodRight TMethodRight::operator|(const TMethodRight &other) const
{
    if (m_kind != TKind::Conditions || other.m_kind != TKind::Conditions)
        throw EProgramError(QStringLiteral("Only conditions on the user combine into a right"));
    TMethodRight either = *this;
    either.m_anyOf += other.m_anyOf;
    return either;
}

bool TMethodRight::beforeLogin() const
{
    return m_kind == TKind::BeforeLogin;
}

bool TMethodRight::loggedInOnly() const
{
    return m_kind == TKind::LoggedIn;
}

QString TMethodRight::AtomText(const TAtom &atom)
{
    return atom.isFlag ? QString::fromLatin1(FlagName(atom.flag))
                       : atom.screenKey + QStringLiteral(": ") + atom.operation;
}

QString TMethodRight::text() const
{
    switch (m_kind) {
    case TKind::BeforeLogin:
        return QStringLiteral("before login");
    case TKind::LoggedIn:
        return QStringLiteral("logged in");
    case TKind::Decided:
        return m_text;
    case TKind::Conditions:
        break;
    }
    return conditionsText(
        [](const QString &first, const QString &second) -> QString { return first + QStringLiteral(" and ") + second; },
        [](const QString &first, const QString &second) -> QString { return first + QStringLiteral(" or ") + second; });
}

QString TMethodRight::conditionsText(const std::function<QString(const QString &, const QString &)> &both,
                                     const std::function<QString(const QString &, const QString &)> &either) const
{
    QString alternatives;
    // Joins from the left, an empty text marking the first item. [A, C], [B, C] reads "A and C or
    // B and C"; an alternative never holds an "or" itself.
    for (const QList<TAtom> &all : m_anyOf) {
        QString atoms;
        for (const TAtom &atom : all)
            atoms = atoms.isEmpty() ? AtomText(atom) : both(atoms, AtomText(atom));
        alternatives = alternatives.isEmpty() ? atoms : either(alternatives, atoms);
    }
    return alternatives;
}

QString TMethodRight::refusalText(const TServerSessionState &session, const QJsonArray &params) const
{
    // On a refused call this runs the decision a second time, after grantedTo; it must choose the
    // same right both times, or the text names another right than the one tested.
    if (m_kind == TKind::Decided)
        return (*m_decide)(params, session).refusalText(session, params);
    if (m_kind != TKind::Conditions)
        return text();
    return conditionsText(
        [](const QString &first, const QString &second) { return SvrText(TSvrText::RightsBoth, first, second); },
        [](const QString &first, const QString &second) { return SvrText(TSvrText::RightsEither, first, second); });
}

bool TMethodRight::AtomGranted(const TAtom &atom, const TServerSessionState &session)
{
    if (atom.isFlag)
        return HasFlag(session.User.secUser, atom.flag);
    return CheckScreenRight(session.Screens, atom.screenKey, atom.operation);
}

bool TMethodRight::grantedTo(const TServerSessionState &session, const QJsonArray &params) const
{
    if (m_kind == TKind::BeforeLogin)
        return true;
    // Comes before the other kinds, so that no decision function or atom is evaluated here for a
    // session without a login.
    if (!session.LoggedIn)
        return false;
    switch (m_kind) {
    case TKind::BeforeLogin:
    case TKind::LoggedIn:
        return true;
    case TKind::Decided:
        // The chosen right may be of any kind, even another decided one, and is tested with the
        // same parameters.
        return (*m_decide)(params, session).grantedTo(session, params);
    case TKind::Conditions:
        break;
    }
    // One alternative with all its atoms granted is enough. For [A, C], [B, C] and a user who has
    // B and C, the first fails at A and the second grants.
    for (const QList<TAtom> &all : m_anyOf) {
        if (std::all_of(all.cbegin(), all.cend(), [&](const TAtom &atom) { return AtomGranted(atom, session); }))
            return true;
    }
    return false;
}

QString MissingRightText(const QString &method, const TMethodRight &right, const TServerSessionState &session,
                         const QJsonArray &params)
{
    return SvrText(TSvrText::NoRightToCall, method, right.refusalText(session, params));
}

QString RefusalLogLine(const QString &what, const QString &userName, int userId, const QString &reason)
{
    // Joined with + because chained QString::arg calls could take a "%1" inside a name as a place
    // to fill.
    return QStringLiteral("Refused ") + what + QStringLiteral(" to user ") + userName + QStringLiteral(" (")
        + QString::number(userId) + QStringLiteral("): ") + reason;
}

void LogRefusal(const TServerSessionState &session, const QString &what, const QString &reason)
{
    WriteLogLine(RefusalLogLine(what, session.User.User_name, session.User.User_id, reason));
}

TRpcGuard MethodGuard(const TMethodRight &right)
{
    TRpcGuard guard;
    guard.Text = right.text();
    guard.BeforeLogin = right.beforeLogin();
    // Being logged in is the login gate's check (TRpcDispatcher::requireLogin).
    if (right.beforeLogin() || right.loggedInOnly())
        return guard;
    // The right is captured by value, since the guard may outlive the reference passed in.
    guard.Check = [right](const QString &method, const QJsonArray &params) {
        const TServerSessionState *session = CurrentSession();
        if (!session || right.grantedTo(*session, params))
            return;
        // The log gets the fixed text(), the caller the session's language. For a decided right
        // the log therefore says how the right is chosen, while the caller reads the right chosen
        // for these parameters.
        LogRefusal(*session, method, QStringLiteral("it needs ") + right.text());
        throw Exception(MissingRightText(method, right, *session, params));
    };
    return guard;
}
