/*
 * Serves the remote calls by which a client chooses a database, logs in, and reads or changes
 * users, their rights, the firm's details and the voucher footers. SetDbName has to come first: it
 * opens the database and records its name in the session state, and Connection() raises while that
 * name is empty. Login_User then sets the session's user, against which the checks inside the
 * methods and the rights given at registration are measured. The database connection is shared
 * within the session and may close between uses, so methods ask Connection() for it on each call.
 * Methods that catch a failure leave its text in m_error, which ErrorMessage hands out.
 */
#include "server/User_Security.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcLogThrottle.h"
#include "rpc/RpcSession.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/Method_Rights.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/Session_Connection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>

namespace {

// The security code of login lines in the user log.
constexpr int kLoginSecId = 128;

QString NotLoggedInText()
{
    return SvrText(TSvrText::PleaseLogInFirst);
}

QString NoDatabaseText()
{
    return SvrText(TSvrText::ThisSessionHasNotChosenA);
}

QString DatabaseNotOpenText(const QString &name)
{
    return SvrText(TSvrText::TheDatabaseCouldNotBeOpened, name);
}

QString NoSuchAccountText(int userId)
{
    return SvrText(TSvrText::ThereIsNoAccountNumber, QString::number(userId));
}

int IntOf(const QVariant &value)
{
    // An absent value and a database NULL both become 0, so a caller cannot tell them from a
    // stored 0.
    return value.isValid() && !value.isNull() ? value.toInt() : 0;
}

int Count(TDbConnection &db, const QString &sql, const QVariantList &values = {})
{
    return IntOf(db.scalar(sql, values));
}

// The account's two rights texts; nothing when there is no such account.
std::optional<TUserRightsTexts> ReadRightsTexts(TDbConnection &db, int userId, bool withParent)
{
    TzSecUserInfo info;
    {
        // The query lives only in this block, so it is gone before ReadScreenRights runs its own
        // statement on the same connection.
        QSqlQuery query = db.exec(
            QStringLiteral("SELECT User_id, User_name, Parent_id, Features FROM secUsers WHERE User_id = ?"), {userId});
        if (!query.next())
            return std::nullopt;
        info.User_id = IntOf(query.value(0));
        info.User_name = query.value(1).toString();
        // Without withParent the parent goes out as 0 whatever the row holds: GetAccountInfo asks
        // for it, GetUserInfo does not.
        info.Parent_ID = withParent ? IntOf(query.value(2)) : 0;
        FeaturesToUserRights(IntOf(query.value(3)), info);
    }
    return EncodeUserRights(info, ReadScreenRights(db, userId));
}

// ---- Parsing the rights texts a client sends ---------------------------------------------------

TzSecUserInfo ParseUserText(const QString &text)
{
    // The decoder takes both rights texts at once, so the half that is not wanted is passed empty
    // and its part of the result dropped.
    return DecodeUserRights(text, QString()).Info;
}

QList<TzSecUsersFormPreviliges> ParseScreenText(const QString &text)
{
    return DecodeUserRights(QString(), text).Screens;
}

int ScreenFeatures(const TzSecUsersFormPreviliges &right)
{
    // Each right has its own bit, so the sum is unique: operate and edit give 1 + 4 = 5, all four
    // give 15. UpdateAccountInfo stores this number in secUsersList.Features.
    return (right.CanOperate ? 1 : 0) + (right.CanAdd ? 2 : 0) + (right.CanEdit ? 4 : 0) + (right.CanDel ? 8 : 0);
}

QString LoginFailedText()
{
    return SvrText(TSvrText::IncorrectUserNameOrPassword);
}

// The refused logins' lines of the daily log, counted by address as the transports' lines of
// clients that have not logged in are (RpcLogThrottle.h).
TRpcLogThrottle &LoginRefusals()
{
    // One throttle serves the whole process, made on first use, so refusals from different
    // sessions with the same address are counted together.
    static TRpcLogThrottle refusals([](const QString &line) { WriteLogLine(line); });
    return refusals;
}

// The most characters of a user name a client sent that reach the log.
constexpr qsizetype kLoggedNameLength = 100;

// ---- The employee login ----------------------------------------------------------------------

// The firm's id followed by the ids of the firms below it, depth first: "5,7,9". Empty when the
// firms cannot be read. A firm met twice (a loop in the tree) is not followed again.
QString CollectChildFirms(TDbConnection &db, Money firmId, QSet<qint64> &seen)
{
    // The firm is marked before its children are looked at, so a firm that is its own parent is
    // already known when it turns up in its own list.
    seen.insert(firmId.raw());
    // The children are read to the end first, and the query is destroyed with the try block, so no
    // result set stays open on the connection during the recursion.
    QList<Money> children;
    try {
        QSqlQuery query = db.exec(QStringLiteral("SELECT Firm_id FROM Firms WHERE Parent_id = ?"),
                                  {db.dialect().moneyParam(firmId)});
        while (query.next())
            children.append(MoneyFromDbValue(query.value(0)).roundTo(0));
    } catch (const std::exception &) {
        return QString();
    }
    QString result = firmId.toString();
    // The set is shared by the whole recursion and is asked again for each child, because an
    // earlier sibling's branch may have added it meanwhile. With firm 5 listed as parent of both 5
    // and 7, the inner 5 is skipped and the result is "5,7".
    for (const Money child : std::as_const(children)) {
        if (!seen.contains(child.raw()))
            result += u',' + CollectChildFirms(db, child, seen);
    }
    return result;
}

// Runs the step; a failure is ignored.
template <class F>
void IgnoringFailure(F step)
{
    // Only exceptions derived from std::exception are swallowed. Login_Employee wraps each output
    // in its own call, so one column that cannot be read does not keep the others from being
    // filled.
    try {
        step();
    } catch (const std::exception &) {}
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The session's connection
// ---------------------------------------------------------------------------------------------

struct TUserSecurity::Private
{
    // The session's connection, shared with the session's other class.
    std::shared_ptr<TSessionConnection> shared = SessionConnection();

    // Opens the database on the session's connection; raises when it does not open, with the
    // limit that kept it closed when there is one.
    void Open(const QString &name)
    {
        if (!shared->Open(name))
            throw Exception(shared->LimitText().isEmpty() ? DatabaseNotOpenText(name) : shared->LimitText());
    }
};

// ---------------------------------------------------------------------------------------------
// TUserSecurity
// ---------------------------------------------------------------------------------------------

TUserSecurity::TUserSecurity() : d(std::make_unique<Private>())
{
    // The constructor is the place for this because texts built by the first method already depend
    // on the session's reading order.
    UseSessionReadingOrder();
    DetectStandaloneServer();
}

// Defaulted here and not in the class, because unique_ptr can destroy Private only where that type
// is complete.
TUserSecurity::~TUserSecurity() = default;

// Gives the session's connection, open on the database named in the session state, or raises. When
// the shared connection stands on that database it is reused or reopened; when it stands on
// another one, the wanted database is opened in its place. The names are compared without regard
// to case, so "Main" and "main" do not cause a reopening.
Tx11AdoConnection &TUserSecurity::Connection()
{
    const QString wanted = SessionState().DbName;
    if (wanted.isEmpty())
        throw Exception(NoDatabaseText());
    if (wanted.compare(d->shared->DatabaseName(), Qt::CaseInsensitive) == 0) {
        Tx11AdoConnection &connection = d->shared->Connection();
        if (connection.Connected())
            return connection;
        // A limit is reported at once. Any other failure to reopen falls through to one more full
        // Open, which raises its own text if that fails too.
        if (!d->shared->LimitText().isEmpty())
            throw Exception(d->shared->LimitText());
    }
    d->Open(wanted);
    return d->shared->Current();
}

void TUserSecurity::RequireLoggedIn() const
{
    if (!SessionState().LoggedIn)
        throw Exception(NotLoggedInText());
}

void TUserSecurity::RequireRight(bool granted, bool editingPermissions) const
{
    // The second argument does not affect the decision; it only picks which refusal text the
    // client sees.
    if (!granted)
        throw Exception(editingPermissions ? NoRightToEditText() : NoRightText());
}

void TUserSecurity::SetDbName(const QString &_currDBName)
{
    m_error.clear();
    const QString name = DecodeFreeText(_currDBName).trimmed();
    // The logout comes before the opening. If Open then raises, the session is logged out while
    // state.DbName still holds the former name. An empty name, which asks for the server's
    // default, also differs from the stored one and so logs the user out.
    TServerSessionState &state = SessionState();
    // A user id means nothing in another database.
    if (state.LoggedIn && name.compare(state.DbName, Qt::CaseInsensitive) != 0)
        ClearSessionUser();
    d->Open(name);
    // The name is taken back from the connection and not from the argument, since the argument may
    // be empty and an empty DbName would make Connection() refuse every later call.
    state.DbName = d->shared->DatabaseName();
    state.Engine = d->shared->Current().Params().engine;
}

QString TUserSecurity::ErrorMessage()
{
    return m_error;
}

bool TUserSecurity::IsAccountValid(const QString &pUserName, const QString &pPassword)
{
    m_error.clear();
    RequireLoggedIn();
    return CheckUserPassword(Connection(), pUserName, pPassword);
}

bool TUserSecurity::IsUserNameValid(int pUser_Id, const QString &pUserName)
{
    m_error.clear();
    // The user's own row is left out of the count, so keeping one's name is allowed. If user 7 is
    // called "Ann", then "ann" is valid for user 7 but not for user 8, because both sides are
    // compared in lower case.
    return Count(Connection().connection(),
                 QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id <> ? AND lower(User_name) = lower(?)"),
                 {pUser_Id, pUserName})
        < 1;
}

// Reading can also write: a setting with no row yet gets one holding the default, named from the
// row definition, or with an empty name if there is no definition. A row that exists but holds an
// empty text stays as it is, and only the answer falls back to the default.
QString TUserSecurity::ReadSettingText(int id, const QString &defaultValue)
{
    Tx11AdoConnection &connection = Connection();
    const std::optional<QVariant> stored = connection.FindSetting(id);
    if (!stored) {
        const TSettingRowDef *row = FindSettingRowDef(id);
        connection.SetSetting(id, row ? row->Name : QString(), defaultValue);
        return defaultValue;
    }
    const QString text = stored->toString();
    return text.isEmpty() ? defaultValue : text;
}

void TUserSecurity::GetFirmInfo(const QString &pUserName, QString &FName, QString &FFax, QString &FPhone,
                                QString &FAdress)
{
    Q_UNUSED(pUserName)
    m_error.clear();
    // The firm name falls back to a single space, so an unset or empty name reaches the client as
    // " " and not as an empty text like the other three.
    FName = ReadSettingText(SettingId::Firm, QStringLiteral(" "));
    FFax = ReadSettingText(SettingId::Fax, QString());
    FPhone = ReadSettingText(SettingId::Phone, QString());
    FAdress = ReadSettingText(SettingId::Adress, QString());
}

namespace {

// Writes the texts into consecutive Settings rows from the first id, in one transaction.
void WriteSettingTexts(Tx11AdoConnection &connection, int firstId, const QStringList &texts)
{
    QList<QPair<QString, QString>> values;
    for (const QString &text : texts)
        values.append({QStringLiteral("Setting_value"), text});
    // All texts are checked together before the transaction starts, so a refusal raised here comes
    // before any row has changed.
    RequireTextsFit(connection.connection(), connection.SettingsTableName(), values);
    TDbTransaction transaction(connection.connection());
    for (int i = 0; i < texts.size(); ++i) {
        const TSettingRowDef *row = FindSettingRowDef(firstId + i);
        // The id follows from the position in the list alone: the third text goes to firstId + 2.
        // Callers must therefore keep their lists in the order of the setting ids.
        connection.SetSetting(firstId + i, row ? row->Name : QString(), texts[i]);
    }
    transaction.commit();
}

} // namespace

void TUserSecurity::SaveFirmInfo(const QString &pUserName, const QString &FName, const QString &FFax,
                                 const QString &FPhone, const QString &FAdress)
{
    Q_UNUSED(pUserName)
    m_error.clear();
    // GetFirmInfo reads these rows by their own ids, so Firm, Fax, Phone and Adress must stay
    // consecutive and in this order; otherwise a saved text would come back in another field.
    WriteSettingTexts(Connection(), SettingId::Firm, {FName, FFax, FPhone, FAdress});
}

void TUserSecurity::GetVoucherFooter(const QString &pUserName, QString &crFooter1, QString &CrFooter2,
                                     QString &CrFooter3, QString &CrFooter4, QString &CrFooter5, QString &DebFooter1,
                                     QString &DebFooter2, QString &DebFooter3, QString &DebFooter4, QString &DebFooter5)
{
    Q_UNUSED(pUserName)
    m_error.clear();
    // The order of this array is the order of the setting ids from CrFooter1 on: indexes 0 to 4
    // are the Cr lines and 5 to 9 the Deb lines, so DebFooter1 is read from CrFooter1 + 5.
    // SaveVoucherFooter has to list its texts the same way.
    QString *lines[] = {&crFooter1,  &CrFooter2,  &CrFooter3,  &CrFooter4,  &CrFooter5,
                        &DebFooter1, &DebFooter2, &DebFooter3, &DebFooter4, &DebFooter5};
    for (int i = 0; i < 10; ++i)
        *lines[i] = ReadSettingText(SettingId::CrFooter1 + i, QString());
}

void TUserSecurity::SaveVoucherFooter(const QString &pUserName, const QString &crFooter1, const QString &CrFooter2,
                                      const QString &CrFooter3, const QString &CrFooter4, const QString &CrFooter5,
                                      const QString &DebFooter1, const QString &DebFooter2, const QString &DebFooter3,
                                      const QString &DebFooter4, const QString &DebFooter5)
{
    Q_UNUSED(pUserName)
    m_error.clear();
    WriteSettingTexts(Connection(), SettingId::CrFooter1,
                      {crFooter1, CrFooter2, CrFooter3, CrFooter4, CrFooter5, DebFooter1, DebFooter2, DebFooter3,
                       DebFooter4, DebFooter5});
}

void TUserSecurity::GetAccountInfo(const QString &pUserName, QString &UserGrPerm, QString &UserScrPerm)
{
    m_error.clear();
    RequireLoggedIn();
    const TzSecUserInfo &user = SessionState().User;
    // The name sent must be the session user's own, but it serves only for this check; the rights
    // are read by the id kept in the session. If that account's row is gone, both texts come back
    // empty.
    RequireRight(pUserName.compare(user.User_name, Qt::CaseInsensitive) == 0, false);
    const std::optional<TUserRightsTexts> texts = ReadRightsTexts(Connection().connection(), user.User_id, true);
    UserGrPerm = texts ? texts->UserGrPerm : QString();
    UserScrPerm = texts ? texts->UserScrPerm : QString();
}

void TUserSecurity::GetUserInfo(int pUserID, QString &UserGrPerm, QString &UserScrPerm)
{
    m_error.clear();
    RequireLoggedIn();
    const TzSecUserInfo &user = SessionState().User;
    // One's own account needs no flag. UserInfoRight states the same rule for the dispatcher, so
    // the two have to be changed together.
    if (pUserID != user.User_id)
        RequireRight(user.secUser.CanEditPerm || user.secUser.CanAddUser, false);
    const std::optional<TUserRightsTexts> texts = ReadRightsTexts(Connection().connection(), pUserID, false);
    // Unlike GetAccountInfo, the texts pass through EncodeFreeText here, so the two methods answer
    // in different forms and a client cannot read both the same way.
    UserGrPerm = texts ? EncodeFreeText(texts->UserGrPerm) : QString();
    UserScrPerm = texts ? EncodeFreeText(texts->UserScrPerm) : QString();
}

bool TUserSecurity::UpdateAccountInfo(int pUser_Id, const QString &pUserPrvillage, const QString &UserScrPerm)
{
    m_error.clear();
    RequireLoggedIn();
    RequireRight(SessionState().User.secUser.CanEditPerm, true);
    // Parsing happens outside the try block, as do the login and right checks, so an exception
    // from them goes to the caller and does not become a false answer with m_error.
    const TzSecUserInfo info = ParseUserText(DecodeFreeText(pUserPrvillage));
    // A blank screen text means that the screen rights stay as they are. A text that is not blank
    // but yields no screens deletes all of the user's screen rows.
    const bool withScreens = !IsBlank(UserScrPerm);
    const QList<TzSecUsersFormPreviliges> screens = withScreens ? ParseScreenText(DecodeFreeText(UserScrPerm))
                                                                : QList<TzSecUsersFormPreviliges>();
    try {
        TDbConnection &db = Connection().connection();
        TDbTransaction transaction(db);
        // An UPDATE that matches no row is not an error in SQL, so without this count a wrong id
        // would be answered with success.
        if (Count(db, QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id = ?"), {pUser_Id}) == 0)
            throw Exception(NoSuchAccountText(pUser_Id));
        RequireTextsFit(db, QStringLiteral("secUsers"), {{QStringLiteral("User_name"), info.User_name}});
        QList<QPair<QString, QString>> screenNames;
        for (const TzSecUsersFormPreviliges &screen : screens)
            screenNames.append({QStringLiteral("Sec_name"), screen.ScreenKey});
        RequireTextsFit(db, QStringLiteral("secUsersList"), screenNames);
        // Only the name and the features are written from the parsed text; Parent_id is left
        // alone, so this call cannot move a user to another group.
        db.exec(QStringLiteral("UPDATE secUsers SET User_name = ?, Features = ? WHERE User_id = ?"),
                {info.User_name, UserRightsToFeatures(info), pUser_Id});
        if (withScreens) {
            // The list replaces the old one completely. Rows are numbered from 1 in the order
            // sent, so three screens get Sec_ID 1, 2 and 3 whatever numbers they had before. The
            // commit comes after the last insert, which keeps the deletion and the new rows
            // together.
            db.exec(QStringLiteral("DELETE FROM secUsersList WHERE User_id = ?"), {pUser_Id});
            for (int i = 0; i < screens.size(); ++i)
                db.exec(QStringLiteral("INSERT INTO secUsersList (User_id, Sec_ID, Sec_name, Features) "
                                       "VALUES (?, ?, ?, ?)"),
                        {pUser_Id, i + 1, screens[i].ScreenKey, ScreenFeatures(screens[i])});
        }
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        m_error = ErrorText(error);
        WriteLogLine(QStringLiteral("UpdateAccountInfo: ") + m_error);
        return false;
    }
}

bool TUserSecurity::CanDeleteUser(int User_Id, bool IsRoot)
{
    m_error.clear();
    TDbConnection &db = Connection().connection();
    // With IsRoot the row may go only when no other row names it as its parent. Otherwise the
    // users that have a parent are counted: exactly 1 gives false, while 2 or more, and also 0,
    // give true.
    if (IsRoot)
        return Count(db, QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE Parent_id = ?"), {User_Id}) <= 0;
    // The last user cannot go; which user is asked about plays no part.
    return Count(db, QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE Parent_id > 0")) != 1;
}

bool TUserSecurity::CLearUserLog(int pUser_Id, int pDateStart, int pDateEnd)
{
    m_error.clear();
    RequireLoggedIn();
    RequireRight(SessionState().User.secUser.CanViewUserLog, false);
    // BETWEEN includes both ends, so equal start and end values clear the lines of that single
    // Log_date. Finding no line to delete still counts as success.
    try {
        // The client role may not write the log: the session's own connection, the server's login, clears it.
        Connection().connection().exec(
            QStringLiteral("DELETE FROM secLog WHERE Log_date BETWEEN ? AND ? AND User_id = ?"),
            {pDateStart, pDateEnd, pUser_Id});
        return true;
    } catch (const std::exception &error) {
        m_error = ErrorText(error);
        return false;
    }
}

// Runs from the cheapest check to the dearest: the address's waiting time, then the account's own
// state, then the password hash, and last the place among the user's sessions. The session's user
// is set only when all of them pass.
bool TUserSecurity::Login_User(const QString &pUserName, const QString &pPassword)
{
    m_error.clear();
    const QString name = DecodeFreeText(pUserName);
    const QString password = DecodeFreeText(pPassword);
    // A try from an address that must wait is refused before it takes a database connection and
    // writes nothing; its answer comes after a pause, so that the session cannot ask again at once.
    const QString address = SessionPeerAddress();
    const QString database = SessionState().DbName;
    // The name comes from the client at any length, so the daily log takes only its first 100
    // characters.
    const auto logRefusal = [&](const QString &reason) {
        LoginRefusals().write(address,
                              QStringLiteral("Login refused: the user %1 of %2 from %3: %4")
                                  .arg(name.left(kLoggedNameLength), database, address, reason));
    };
    TLoginTry loginTry(database, name, address);
    // This path returns without calling loginTry.end, so unlike the later refusals it is not
    // reported as a finished try.
    if (const int wait = loginTry.waitSeconds(); wait > 0) {
        PauseThrottledLogin(wait);
        m_error = LoginWaitText(wait, false);
        logRefusal(m_error);
        return false;
    }
    const std::optional<TStoredUser> user = FindUserByName(Connection().connection(), name);
    // A login of a disabled or expired account, or one the user's sessions refuse (at their
    // bound, or on the login reserve), costs no password hash; it counts as a failure of the
    // address like a wrong password, but its own reason tells the client it was not a wrong one.
    QString refusal = user ? ClosedAccountText(*user, false) : QString();
    if (refusal.isEmpty() && user)
        refusal = SessionUserRefusal(user->Id);
    bool accepted = false;
    if (refusal.isEmpty() && user) {
        // The hash is waited for and worked out holding no database place: the session lets go
        // of its connection, and takes one again for what follows.
        d->shared->Release();
        // The account was read before the connection was let go, and this copy is what the rest of
        // the login works with.
        accepted = PasswordAccepted(user, password, address, database);
    }
    // Asked for only now because Release closed the connection; a reference opened before the hash
    // could not be used for the reads and log lines below.
    Tx11AdoConnection &connection = Connection();
    // A refusal goes to two places, the throttled daily log and the database's user log. The
    // latter gets user id 0, since no user has been accepted.
    const auto refuse = [&](const QString &reason) {
        m_error = reason;
        logRefusal(reason);
        AddSecLog(connection, 0, kLoginSecId, QStringLiteral("Log in Failed of User Name :") + name);
        return false;
    };
    if (accepted) {
        const QList<TzSecUsersFormPreviliges> screens = ReadScreenRights(connection.connection(), user->Id);
        // This can still refuse, putting its reason in refusal, although SessionUserRefusal found
        // nothing before: the user's sessions may have changed while the hash was worked out. The
        // try is ended as successful only after this step, so such a refusal counts as a failed
        // one.
        if (SetSessionUser(SessionUserOf(*user), screens, &refusal)) {
            loginTry.end(true);
            AddSecLog(connection, user->Id, kLoginSecId, QStringLiteral("Log in  success of User Name :") + name);
            return true;
        }
    }
    loginTry.end(false);
    // An empty refusal means that the name was unknown or the password not accepted, and both get
    // the same text.
    return refuse(refusal.isEmpty() ? LoginFailedText() : refusal);
}

// Checks an employee on top of the user login that registration demands; the session's user and
// login flag stay as they are. The output parameters are written only after success, so on a
// refusal they keep the values they came in with.
bool TUserSecurity::Login_Employee(const QString &pEmpId, const QString &pPassword, bool &ISManager,
                                   int &ManagedGroupID, Money &Manage_Dept_ID, QString &DeprCri)
{
    m_error.clear();
    const QString empId = DecodeFreeText(pEmpId);
    const QString password = DecodeFreeText(pPassword);
    Tx11AdoConnection &connection = Connection();
    TDbConnection &db = connection.connection();
    bool result = false;
    try {
        QSqlQuery query = db.exec(QStringLiteral("SELECT * FROM Employees WHERE Emp_id = ?"),
                                  {db.dialect().moneyParam(Money::fromString(empId))});
        const bool found = query.next();
        // The record is a copy of the row, which allows the query to be finished before further
        // statements run on this connection.
        const QSqlRecord row = query.record();
        query.finish();
        // All columns are selected and these two looked up by name, so a table without one of them
        // gives index -1 and a refused login, not an SQL error. A NULL in AllowLogin refuses as
        // well.
        const int passwordField = row.indexOf(QStringLiteral("Password"));
        const int allowField = row.indexOf(QStringLiteral("AllowLogin"));
        result = found && passwordField >= 0 && row.value(passwordField).toString() == password;
        if (result)
            result = allowField >= 0 && !row.isNull(allowField) && row.value(allowField).toBool();
        if (result) {
            IgnoringFailure([&] { ISManager = row.value(QStringLiteral("IsManager")).toBool(); });
            IgnoringFailure([&] { ManagedGroupID = IntOf(row.value(QStringLiteral("Manage_Group_ID"))); });
            IgnoringFailure([&] { Manage_Dept_ID = MoneyFromDbValue(row.value(QStringLiteral("Manage_Dept_ID"))); });
            IgnoringFailure([&] {
                // The list starts with the managed department's own id and goes down from there,
                // with a fresh set for each login: 5 with 7 and 9 below it gives "5,7,9".
                QSet<qint64> seen;
                DeprCri = CollectChildFirms(db, Manage_Dept_ID, seen);
            });
            const QVariant id = connection.LookupValue(QStringLiteral("EmpUsers"), QStringLiteral("Emp_id"),
                                                       QStringLiteral("Emp_Name = ?"), {empId});
            AddSecLog(connection, int(MoneyFromDbValue(id).roundTo(0).wholePart()), kLoginSecId,
                      QStringLiteral("Log in  success of Emp  ID :") + empId);
        } else {
            AddSecLog(connection, 0, kLoginSecId, QStringLiteral("Log in Failed of Emp ID :") + empId);
        }
    } catch (const std::exception &error) {
        m_error = ErrorText(error);
    }
    return result;
}

void TUserSecurity::GetUserMainPerm(int pUser_Id, int &pFeatures)
{
    m_error.clear();
    m_operations.GetUserFeatures(Connection(), pUser_Id, pFeatures);
    // The helper keeps its own error text, which has to be copied for ErrorMessage to return it.
    m_error = m_operations.LastError;
}

bool TUserSecurity::CopyUserPermitions(int pSourceUser_ID, int pDestUser_ID)
{
    m_error.clear();
    RequireLoggedIn();
    RequireRight(SessionState().User.secUser.CanEditPerm, true);
    const bool copied = m_operations.CopyFolderDocPermissions(Connection(), pSourceUser_ID, pDestUser_ID);
    m_error = m_operations.LastError;
    return copied;
}

bool TUserSecurity::OverrideChildrenPremissions(int pParent_Id, int pFeatures)
{
    m_error.clear();
    RequireLoggedIn();
    RequireRight(SessionState().User.secUser.CanEditPerm, true);
    Tx11AdoConnection &connection = Connection();
    int features = pFeatures;
    // A pFeatures of 0 means "use the parent's own features", so 0 is written to the children only
    // when the parent has 0 itself. The update reaches the direct children alone; users further
    // down keep their features.
    if (features == 0 && !m_operations.GetUserFeatures(connection, pParent_Id, features)) {
        m_error = m_operations.LastError;
        return false;
    }
    try {
        connection.ExecuteSQL(QStringLiteral("UPDATE secUsers SET Features = ? WHERE Parent_id = ?"),
                              {features, pParent_Id});
        return true;
    } catch (const std::exception &error) {
        m_error = ErrorText(error);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------

namespace {

// A user's rights texts: the user's own for anyone logged in, another's for those who edit or add
// users.
TMethodRight UserInfoRight()
{
    return TMethodRight::Decided(QStringLiteral("CanEditPerm or CanAddUser (logged in for the caller's own account)"),
                                 [](const QJsonArray &params, const TServerSessionState &session) {
                                     // The decision is made for each call from its first
                                     // parameter. A missing value or one that is not a whole
                                     // number is read as -1, which matches no ordinary user id, so
                                     // the flags are then required.
                                     if (params.at(0).toInt(-1) == session.User.User_id)
                                         return TMethodRight::LoggedIn();
                                     return TMethodRight::Flag(TUserFlag::CanEditPerm)
                                         | TMethodRight::Flag(TUserFlag::CanAddUser);
                                 });
}

} // namespace

void FlushLoginRefusals()
{
    // Works on the same process-wide throttle that Login_User writes to, so it covers the refusals
    // of all sessions.
    LoginRefusals().flush();
}

void RegisterUserSecurity(TRpcDispatcher &dispatcher)
{
    using C = TUserSecurity;
    using namespace published;
    // The strings are the names clients call, so their spelling, "CLearUserLog" included, is part
    // of the protocol. The BeforeLogin entries are what a client needs to get logged in: choosing
    // a database, logging in and reading the error. Some methods, GetUserMainPerm for one, make no
    // check of their own and rely on the right given here, so a new method needs a fitting right
    // in this list.
    dispatcher.registerClass<C>(QStringLiteral("TUserSecurity"))
        .registerMethod(QStringLiteral("SetDbName"), &C::SetDbName, BeforeLogin())
        .registerMethod(QStringLiteral("ErrorMessage"), &C::ErrorMessage, BeforeLogin())
        .registerMethod(QStringLiteral("IsAccountValid"), &C::IsAccountValid, LoggedIn())
        .registerMethod(QStringLiteral("IsUserNameValid"), &C::IsUserNameValid, LoggedIn())
        .registerMethod(QStringLiteral("GetFirmInfo"), &C::GetFirmInfo, LoggedIn())
        .registerMethod(QStringLiteral("SaveFirmInfo"), &C::SaveFirmInfo,
                        Needs(Screen("Settings_Firm", "Open") | Screen("Settings_Tax", "Open")))
        .registerMethod(QStringLiteral("GetVoucherFooter"), &C::GetVoucherFooter, LoggedIn())
        .registerMethod(QStringLiteral("SaveVoucherFooter"), &C::SaveVoucherFooter,
                        Needs(Screen("Settings_Vouchers", "Open") | Screen("Settings_Tax", "Open")))
        .registerMethod(QStringLiteral("GetAccountInfo"), &C::GetAccountInfo, LoggedIn())
        .registerMethod(QStringLiteral("GetUserInfo"), &C::GetUserInfo, Needs(UserInfoRight()))
        .registerMethod(QStringLiteral("UpdateAccountInfo"), &C::UpdateAccountInfo, Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("CanDeleteUser"), &C::CanDeleteUser,
                        Needs(Flag(TUserFlag::CanDelGroup) | Flag(TUserFlag::CanDelUser)))
        .registerMethod(QStringLiteral("CLearUserLog"), &C::CLearUserLog,
                        Needs(Flag(TUserFlag::CanViewUserLog) & Screen("User_Log", "Delete")))
        .registerMethod(QStringLiteral("Login_User"), &C::Login_User, BeforeLogin())
        .registerMethod(QStringLiteral("Login_Employee"), &C::Login_Employee, LoggedIn())
        .registerMethod(QStringLiteral("GetUserMainPerm"), &C::GetUserMainPerm,
                        Needs(Flag(TUserFlag::CanEditPerm) | Flag(TUserFlag::CanAddUser)))
        .registerMethod(QStringLiteral("CopyUserPermitions"), &C::CopyUserPermitions,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("OverrideChildrenPremissions"), &C::OverrideChildrenPremissions,
                        Needs(Flag(TUserFlag::CanEditPerm)));
}
