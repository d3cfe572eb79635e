#include "server/User_Security.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Common_Types_Server.h"
#include "server/DBConnectionModule.h"
#include "server/PasswordHash.h"
#include "server/Pellix11_AdoDB.h"
#include "server/Server_Schema.h"
#include "server/Server_Session.h"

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
// The width of secLog.OP_Remarks.
constexpr int kRemarksLength = 100;
// How often a log line is tried again when its insert fails (another server took its hundredth).
constexpr int kLogInsertAttempts = 20;

// The marker a packet's User_pass carries instead of a stored password. Printable, so that it
// survives an edit box that shows it masked and sends it back unchanged.
const QString kStoredPasswordMarker = QStringLiteral("~StoredPassword~");

// ---- Texts in the session's language ----------------------------------------------------------

QString SessionText(const char *arabic, const char *english)
{
    return SessionState().RightToLeft ? QString::fromUtf8(arabic) : QString::fromUtf8(english);
}

QString NoPermissionText()
{
    return SessionText("ليس لديك الصلاحيات لاداء هذه الوظيفة", "You don't have permission to do this task");
}

QString NoPermissionToEditText()
{
    return SessionText("ليس لديك الصلاحية لتنفيذ هذا الامر", "You have no premission to do this task");
}

QString NotLoggedInText()
{
    return SessionText("يجب تسجيل الدخول أولاً.", "Please log in first.");
}

QString NoDatabaseText()
{
    return SessionText("لم تختر هذه الجلسة قاعدة بيانات بعد.", "This session has not chosen a database yet.");
}

QString DatabaseNotOpenText(const QString &name)
{
    return SessionText("تعذر فتح قاعدة البيانات: ", "The database could not be opened: ") + name;
}

QString NoSuchAccountText(int userId)
{
    return SessionText("لا يوجد حساب بالرقم ", "There is no account number ") + QString::number(userId);
}

QString BarInNameText()
{
    return SessionText("لا يجوز أن يحتوي اسم المجموعة أو المستخدم على الرمز |",
                       "A group or user name may not contain \"|\"");
}

QString NewUserPasswordText()
{
    return SessionText("يجب إدخال كلمة سر للمستخدم الجديد", "A new user needs a password of its own");
}

QString PasswordFormText()
{
    return SessionText("كلمة السر لم تصل بالصيغة المتوقعة", "The password did not arrive in the expected form");
}

QString PasswordWithoutKeyText()
{
    return SessionText("لا يمكن تغيير كلمة السر إلا مع رقم الحساب (User_id)",
                       "A password can be changed only together with the account's User_id");
}

// ---- Reading ------------------------------------------------------------------------------------

int TodayInt()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

int IntOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toInt() : 0;
}

int Count(TDbConnection &db, const QString &sql, const QVariantList &values = {})
{
    return IntOf(db.scalar(sql, values));
}

// A users-table row as the login checks read it.
struct TStoredUser
{
    int Id = 0;
    QString Name;
    int ParentId = 0;
    int Features = 0;
    QString Password;
    int Expires = 0;
    int ExpireDate = 0;
    int Expired = 0;
};

// Runs the step on a connection of the server's own login when db is logged in as the client
// role (which may not read or write the hashes), else on db.
template <class F>
auto WithServerLogin(TDbConnection &db, F step)
{
    const std::unique_ptr<TDbConnection> server = ServerLoginConnection(db);
    return step(server ? *server : db);
}

// The user (not a group) with the name in any letter case, with its password hash.
std::optional<TStoredUser> FindUserByName(TDbConnection &db, const QString &name)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT u.User_id, u.User_name, u.Parent_id, u.Features, p.Pass_hash, "
                                             "u.Expires, u.Expire_date, u.Expired FROM secUsers u "
                                             "LEFT JOIN secPasswords p ON p.User_id = u.User_id "
                                             "WHERE lower(u.User_name) = lower(?) AND u.Parent_id > 0"),
                              {name});
    if (!query.next())
        return std::nullopt;
    TStoredUser user;
    user.Id = IntOf(query.value(0));
    user.Name = query.value(1).toString();
    user.ParentId = IntOf(query.value(2));
    user.Features = IntOf(query.value(3));
    user.Password = query.value(4).toString();
    user.Expires = IntOf(query.value(5));
    user.ExpireDate = IntOf(query.value(6));
    user.Expired = IntOf(query.value(7));
    return user;
}

bool AccountExpired(const TStoredUser &user)
{
    return user.Expired == 1 || (user.Expires == 1 && user.ExpireDate < TodayInt());
}

bool PasswordAccepted(const std::optional<TStoredUser> &user, const QString &password)
{
    return user && !AccountExpired(*user) && VerifyPassword(password, user->Password);
}

TzSecUserInfo SessionUserOf(const TStoredUser &user)
{
    TzSecUserInfo info;
    info.User_id = user.Id;
    info.User_name = user.Name;
    info.Parent_ID = user.ParentId;
    FeaturesToUserRights(user.Features, info);
    return info;
}

// The account's two rights texts; nothing when there is no such account.
std::optional<TUserRightsTexts> ReadRightsTexts(TDbConnection &db, int userId, bool withParent)
{
    TzSecUserInfo info;
    {
        QSqlQuery query = db.exec(
            QStringLiteral("SELECT User_id, User_name, Parent_id, Features FROM secUsers WHERE User_id = ?"), {userId});
        if (!query.next())
            return std::nullopt;
        info.User_id = IntOf(query.value(0));
        info.User_name = query.value(1).toString();
        info.Parent_ID = withParent ? IntOf(query.value(2)) : 0;
        FeaturesToUserRights(IntOf(query.value(3)), info);
    }
    QList<TzSecUsersFormPreviliges> rights;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT Sec_name, Features FROM secUsersList WHERE User_id = ? ORDER BY Sec_ID"), {userId});
    while (query.next()) {
        TzSecUsersFormPreviliges right;
        right.ScreenKey = query.value(0).toString();
        const int features = IntOf(query.value(1));
        right.CanOperate = features & 1;
        right.CanAdd = features & 2;
        right.CanEdit = features & 4;
        right.CanDel = features & 8;
        rights.append(right);
    }
    return EncodeUserRights(info, rights);
}

// ---- Parsing the rights texts a client sends ---------------------------------------------------

TzSecUserInfo ParseUserText(const QString &text)
{
    return DecodeUserRights(text, QString()).Info;
}

QList<TzSecUsersFormPreviliges> ParseScreenText(const QString &text)
{
    return DecodeUserRights(QString(), text).Screens;
}

int ScreenFeatures(const TzSecUsersFormPreviliges &right)
{
    return (right.CanOperate ? 1 : 0) + (right.CanAdd ? 2 : 0) + (right.CanEdit ? 4 : 0) + (right.CanDel ? 8 : 0);
}

// ---- The user log ---------------------------------------------------------------------------------

// The log's time of day (SecLogTime) as hundredths since midnight, and back.
int HundredthsOfLogTime(int logTime)
{
    return ((logTime / 1000000 * 60 + logTime / 10000 % 100) * 60 + logTime / 100 % 100) * 100 + logTime % 100;
}

int LogTimeOfHundredths(int hundredths)
{
    const int seconds = hundredths / 100;
    return seconds / 3600 * 1000000 + seconds / 60 % 60 * 10000 + seconds % 60 * 100 + hundredths % 100;
}

constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

// This server writes one user log line at a time, so that the hundredth a line finds free is
// still free when it is written.
std::mutex &LogLineMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The first hundredth of the user's day from the given one on that no line of theirs has.
int FirstFreeHundredth(TDbConnection &db, int date, int userId, int from)
{
    QSqlQuery taken = db.exec(QStringLiteral("SELECT Log_time FROM secLog WHERE Log_date = ? AND User_id = ? "
                                             "AND Log_time >= ? ORDER BY Log_time"),
                              {date, userId, LogTimeOfHundredths(from)});
    int free = from;
    while (taken.next()) {
        const int at = HundredthsOfLogTime(taken.value(0).toInt());
        if (at > free)
            break;
        free = at + 1;
    }
    return free;
}

// The line goes to its own hundredth or, when the user has a line there, to the next free one,
// past midnight into the next day when it must. Another server on the same database may take the
// hundredth in between: the line then moves on again.
void InsertLogLine(TDbConnection &db, const QDateTime &when, int userId, int secId, const QString &remarks)
{
    const std::lock_guard lock(LogLineMutex());
    QDate day = when.date();
    int from = HundredthsOfLogTime(SecLogTime(when.time()));
    for (int attempt = 0;; ++attempt) {
        int free = FirstFreeHundredth(db, DateToDateInt(QDateTime(day, QTime())), userId, from);
        if (free >= kHundredthsPerDay) {
            day = day.addDays(1);
            from = 0;
            continue;
        }
        try {
            db.exec(QStringLiteral("INSERT INTO secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {DateToDateInt(QDateTime(day, QTime())), LogTimeOfHundredths(free), userId, secId,
                     remarks.left(kRemarksLength)});
            return;
        } catch (const Exception &) {
            if (attempt >= kLogInsertAttempts)
                throw;
            from = free;
        }
    }
}

// ---- Throttling failed logins --------------------------------------------------------------------

struct TFailedLogins
{
    int Failures = 0;
    qint64 LastFailureMs = 0;
    qint64 WaitUntilMs = 0;
};

struct TLoginThrottle
{
    std::mutex Mutex;
    TLoginThrottleSettings Settings;
    QHash<QString, TFailedLogins> Counts;  // by "name:<database>/<user name>" and "address:<address>"
    QElapsedTimer Clock;

    TLoginThrottle() { Clock.start(); }
};

TLoginThrottle &Throttle()
{
    static TLoginThrottle throttle;
    return throttle;
}

QString NameKey(const QString &database, const QString &name)
{
    return QStringLiteral("name:") + database.trimmed().toLower() + u'/' + name.toLower();
}

QString AddressKey(const QString &address)
{
    return QStringLiteral("address:") + address;
}

// Counts kept longer than the longest wait no longer play a part.
void ForgetOldFailures(TLoginThrottle &throttle, qint64 now)
{
    throttle.Counts.removeIf([&](const QHash<QString, TFailedLogins>::iterator &entry) {
        return now - entry.value().LastFailureMs > throttle.Settings.LockMs;
    });
}

void CountFailure(TLoginThrottle &throttle, const QString &key, qint64 now)
{
    TFailedLogins &count = throttle.Counts[key];
    count.Failures += 1;
    count.LastFailureMs = now;
    const TLoginThrottleSettings &settings = throttle.Settings;
    const int beyond = count.Failures - settings.FreeFailures;
    if (beyond <= 0)
        return;
    const qint64 delay = beyond > 30 ? settings.LockMs : qint64(settings.DelayMs) << (beyond - 1);
    count.WaitUntilMs = now + std::min<qint64>(delay, settings.LockMs);
}

QString LoginFailedText()
{
    return SessionText("اسم المستخدم أو كلمة السر غير صحيحة", "Incorrect user name or password");
}

QString SessionPeerAddress()
{
    TRpcSession *session = TRpcSession::current();
    return session ? session->info().PeerAddress : QString();
}

// ---- Apply hooks ---------------------------------------------------------------------------------

bool HasField(const TApplyRow &row, const QString &field)
{
    return row.Fields().IndexOf(field) >= 0;
}

// The value the row is about to get; null when the delta has no such field.
QVariant RowValue(const TApplyRow &row, const QString &field)
{
    return HasField(row, field) ? row.Value(field) : QVariant();
}

void Refuse(const QString &message)
{
    throw Exception(message);
}

// The group of the row as stored (the old values come from the client), else as the row says.
int StoredParentId(const TApplyRow &row)
{
    const QString key = QStringLiteral("User_id");
    if (HasField(row, key)) {
        const QVariant stored = row.Connection().scalar(QStringLiteral("SELECT Parent_id FROM secUsers WHERE User_id = ?"),
                                                        {row.OldValue(key)});
        if (stored.isValid())
            return IntOf(stored);
    }
    const QString parent = QStringLiteral("Parent_id");
    return HasField(row, parent) ? IntOf(row.OldValue(parent)) : 0;
}

void CheckUsersRowRights(const TApplyRow &row)
{
    const TServerSessionState &state = SessionState();
    const TzSecUsersPreviliges &rights = state.User.secUser;
    const bool loggedIn = state.LoggedIn;
    const QString parent = QStringLiteral("Parent_id");
    switch (row.UpdateKind()) {
    case ukInsert: {
        const bool group = IntOf(RowValue(row, parent)) <= 0;
        if (!loggedIn || !(group ? rights.CanAddGroup : rights.CanAddUser))
            Refuse(NoPermissionText());
        break;
    }
    case ukModify:
        if (!loggedIn || !rights.CanEditPerm)
            Refuse(NoPermissionToEditText());
        break;
    case ukDelete: {
        const bool group = StoredParentId(row) <= 0;
        if (!loggedIn || !(group ? rights.CanDelGroup : rights.CanDelUser))
            Refuse(NoPermissionText());
        break;
    }
    }
}

void CheckUsersRowName(const TApplyRow &row)
{
    const QString name = QStringLiteral("User_name");
    if (row.UpdateKind() != ukDelete && HasField(row, name) && row.HasNewValue(name)
        && row.Value(name).toString().contains(u'|'))
        Refuse(BarInNameText());
}

void DropNewValue(TApplyRow &row, const QString &field)
{
    const int index = row.Fields().IndexOf(field);
    row.Row().NewValues.removeIf([index](const TDeltaValue &value) { return value.Field == index; });
}

QString HashOfSentPassword(const QString &sent)
{
    if (!IsLetterPairText(sent))
        Refuse(PasswordFormText());
    return HashPassword(LetterPairDecode(sent));
}

// The account the row's password belongs to: the key as fetched, or as sent for a new row.
QVariant PasswordOwner(const TApplyRow &row)
{
    const QString key = QStringLiteral("User_id");
    if (!HasField(row, key))
        Refuse(PasswordWithoutKeyText());
    const QVariant owner = row.UpdateKind() == ukInsert ? row.Value(key) : row.OldValue(key);
    if (!owner.isValid() || owner.isNull())
        Refuse(PasswordWithoutKeyText());
    return owner;
}

// The hash goes to secPasswords, inside the apply's transaction (on the server engine, whose
// session logs in as the client role, on a connection of the server's login, committed at once);
// the users row keeps (or, when new, gets) the token in its place.
void StoreUsersRowPassword(TApplyRow &row)
{
    const QString field = QStringLiteral("User_pass");
    if (row.UpdateKind() == ukDelete) {
        if (HasField(row, QStringLiteral("User_id")))
            WithServerLogin(row.Connection(), [&](TDbConnection &db) {
                DeletePasswordHash(db, row.OldValue(QStringLiteral("User_id")).toInt());
            });
        return;
    }
    if (!HasField(row, field) || !row.HasNewValue(field))
        return;
    const QVariant sent = row.Value(field);
    const QString text = sent.toString();
    if (text == StoredPasswordToken()) {
        if (row.UpdateKind() == ukInsert)
            Refuse(NewUserPasswordText());
        DropNewValue(row, field);
        return;
    }
    if (sent.isNull() || text.isEmpty()) {
        if (row.UpdateKind() == ukModify)
            WithServerLogin(row.Connection(), [&](TDbConnection &db) { DeletePasswordHash(db, PasswordOwner(row).toInt()); });
        return;
    }
    const QString hash = HashOfSentPassword(text);
    const int owner = PasswordOwner(row).toInt();
    WithServerLogin(row.Connection(), [&](TDbConnection &db) { StorePasswordHash(db, owner, hash); });
    if (row.UpdateKind() == ukInsert)
        row.SetNewValue(field, StoredPasswordToken());
    else
        DropNewValue(row, field);
}

// A new user starts with the screen rights of its group, so that an account made by someone who
// may add users but not edit rights does not start with every right (screens without a row are
// open to their user). Runs in the apply's transaction; rights stored later replace these.
void CopyGroupScreenRights(const TApplyRow &row)
{
    const QString key = QStringLiteral("User_id");
    if (row.UpdateKind() != ukInsert || !HasField(row, key))
        return;
    const int groupId = IntOf(RowValue(row, QStringLiteral("Parent_id")));
    const int userId = IntOf(row.Value(key));
    if (groupId <= 0 || userId <= 0)
        return;
    TDbConnection &db = row.Connection();
    if (IntOf(db.scalar(QStringLiteral("SELECT COUNT(*) FROM secUsersList WHERE User_id = ?"), {userId})) > 0)
        return;
    db.exec(QStringLiteral("INSERT INTO secUsersList (User_id, Sec_ID, Sec_name, Features) "
                           "SELECT ?, Sec_ID, Sec_name, Features FROM secUsersList WHERE User_id = ?"),
            {userId, groupId});
}

void UsersHook(TApplyRow &row)
{
    CheckUsersRowRights(row);
    CheckUsersRowName(row);
    StoreUsersRowPassword(row);
    CopyGroupScreenRights(row);
}

// No client writes a password hash itself, whatever provider SQL it names.
void ServerOnlyTableHook(TApplyRow &)
{
    Refuse(NoPermissionToEditText());
}

void ScreenRightsHook(TApplyRow &row)
{
    const TServerSessionState &state = SessionState();
    if (!state.LoggedIn || !state.User.secUser.CanEditPerm)
        Refuse(NoPermissionToEditText());
}

// ---- The employee login ----------------------------------------------------------------------

// The firm's id followed by the ids of the firms below it, depth first: "5,7,9". Empty when the
// firms cannot be read. A firm met twice (a loop in the tree) is not followed again.
QString CollectChildFirms(TDbConnection &db, Money firmId, QSet<qint64> &seen)
{
    seen.insert(firmId.raw());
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
    try {
        step();
    } catch (const std::exception &) {
    }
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
    UseSessionReadingOrder();
    DetectStandaloneServer();
}

TUserSecurity::~TUserSecurity() = default;

Tx11AdoConnection &TUserSecurity::Connection()
{
    const QString wanted = SessionState().DbName;
    if (wanted.isEmpty())
        throw Exception(NoDatabaseText());
    if (wanted.compare(d->shared->DatabaseName(), Qt::CaseInsensitive) == 0) {
        Tx11AdoConnection &connection = d->shared->Connection();
        if (connection.Connected())
            return connection;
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
    if (!granted)
        throw Exception(editingPermissions ? NoPermissionToEditText() : NoPermissionText());
}

void TUserSecurity::SetDbName(const QString &_currDBName)
{
    m_error.clear();
    const QString name = DecodeFreeText(_currDBName).trimmed();
    TServerSessionState &state = SessionState();
    // A user id means nothing in another database.
    if (state.LoggedIn && name.compare(state.DbName, Qt::CaseInsensitive) != 0)
        ClearSessionUser();
    d->Open(name);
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
    return Count(Connection().connection(),
                 QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id <> ? AND lower(User_name) = lower(?)"),
                 {pUser_Id, pUserName})
        < 1;
}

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
    RequireTextsFit(connection.connection(), connection.SettingsTableName(), values);
    TDbTransaction transaction(connection.connection());
    for (int i = 0; i < texts.size(); ++i) {
        const TSettingRowDef *row = FindSettingRowDef(firstId + i);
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
    WriteSettingTexts(Connection(), SettingId::Firm, {FName, FFax, FPhone, FAdress});
}

void TUserSecurity::GetVoucherFooter(const QString &pUserName, QString &crFooter1, QString &CrFooter2,
                                     QString &CrFooter3, QString &CrFooter4, QString &CrFooter5, QString &DebFooter1,
                                     QString &DebFooter2, QString &DebFooter3, QString &DebFooter4,
                                     QString &DebFooter5)
{
    Q_UNUSED(pUserName)
    m_error.clear();
    QString *lines[] = {&crFooter1,  &CrFooter2,  &CrFooter3,  &CrFooter4,  &CrFooter5,
                        &DebFooter1, &DebFooter2, &DebFooter3, &DebFooter4, &DebFooter5};
    for (int i = 0; i < 10; ++i)
        *lines[i] = ReadSettingText(SettingId::CrFooter1 + i, QString());
}

void TUserSecurity::SaveVoucherFooter(const QString &pUserName, const QString &crFooter1, const QString &CrFooter2,
                                      const QString &CrFooter3, const QString &CrFooter4, const QString &CrFooter5,
                                      const QString &DebFooter1, const QString &DebFooter2,
                                      const QString &DebFooter3, const QString &DebFooter4,
                                      const QString &DebFooter5)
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
    if (pUserID != user.User_id)
        RequireRight(user.secUser.CanEditPerm || user.secUser.CanAddUser, false);
    const std::optional<TUserRightsTexts> texts = ReadRightsTexts(Connection().connection(), pUserID, false);
    UserGrPerm = texts ? EncodeFreeText(texts->UserGrPerm) : QString();
    UserScrPerm = texts ? EncodeFreeText(texts->UserScrPerm) : QString();
}

bool TUserSecurity::UpdateAccountInfo(int pUser_Id, const QString &pUserPrvillage, const QString &UserScrPerm)
{
    m_error.clear();
    RequireLoggedIn();
    RequireRight(SessionState().User.secUser.CanEditPerm, true);
    const TzSecUserInfo info = ParseUserText(DecodeFreeText(pUserPrvillage));
    const bool withScreens = !IsBlank(UserScrPerm);
    const QList<TzSecUsersFormPreviliges> screens =
        withScreens ? ParseScreenText(DecodeFreeText(UserScrPerm)) : QList<TzSecUsersFormPreviliges>();
    try {
        TDbConnection &db = Connection().connection();
        TDbTransaction transaction(db);
        if (Count(db, QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id = ?"), {pUser_Id}) == 0)
            throw Exception(NoSuchAccountText(pUser_Id));
        RequireTextsFit(db, QStringLiteral("secUsers"), {{QStringLiteral("User_name"), info.User_name}});
        QList<QPair<QString, QString>> screenNames;
        for (const TzSecUsersFormPreviliges &screen : screens)
            screenNames.append({QStringLiteral("Sec_name"), screen.ScreenKey});
        RequireTextsFit(db, QStringLiteral("secUsersList"), screenNames);
        db.exec(QStringLiteral("UPDATE secUsers SET User_name = ?, Features = ? WHERE User_id = ?"),
                {info.User_name, UserRightsToFeatures(info), pUser_Id});
        if (withScreens) {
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
    Tx11AdoConnection &connection = Connection();
    try {
        connection.ExecuteSQL(QStringLiteral("DELETE FROM secLog WHERE Log_date BETWEEN ? AND ? AND User_id = ?"),
                              {pDateStart, pDateEnd, pUser_Id});
        return true;
    } catch (const std::exception &error) {
        m_error = ErrorText(error);
        return false;
    }
}

bool TUserSecurity::Login_User(const QString &pUserName, const QString &pPassword)
{
    m_error.clear();
    const QString name = DecodeFreeText(pUserName);
    const QString password = DecodeFreeText(pPassword);
    Tx11AdoConnection &connection = Connection();
    const QString database = SessionState().DbName;
    const QString address = SessionPeerAddress();
    const int wait = LoginWaitSeconds(database, name, address);
    const std::optional<TStoredUser> user =
        wait > 0 ? std::nullopt
                 : WithServerLogin(connection.connection(), [&](TDbConnection &db) { return FindUserByName(db, name); });
    const bool accepted = wait == 0 && PasswordAccepted(user, password);
    if (wait == 0)
        RecordLoginResult(database, name, address, accepted);
    if (!accepted) {
        m_error = wait > 0 ? LoginWaitText(wait) : LoginFailedText();
        AddSecLog(connection, 0, kLoginSecId, QStringLiteral("Log in Failed of User Name :") + name);
        return false;
    }
    AddSecLog(connection, user->Id, kLoginSecId, QStringLiteral("Log in  success of User Name :") + name);
    SetSessionUser(SessionUserOf(*user));
    return true;
}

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
        const QSqlRecord row = query.record();
        query.finish();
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

void RegisterUserSecurity(TRpcDispatcher &dispatcher)
{
    using C = TUserSecurity;
    dispatcher.registerClass<C>(QStringLiteral("TUserSecurity"))
        .registerMethod(QStringLiteral("SetDbName"), &C::SetDbName)
        .registerMethod(QStringLiteral("ErrorMessage"), &C::ErrorMessage)
        .registerMethod(QStringLiteral("IsAccountValid"), &C::IsAccountValid)
        .registerMethod(QStringLiteral("IsUserNameValid"), &C::IsUserNameValid)
        .registerMethod(QStringLiteral("GetFirmInfo"), &C::GetFirmInfo)
        .registerMethod(QStringLiteral("SaveFirmInfo"), &C::SaveFirmInfo)
        .registerMethod(QStringLiteral("GetVoucherFooter"), &C::GetVoucherFooter)
        .registerMethod(QStringLiteral("SaveVoucherFooter"), &C::SaveVoucherFooter)
        .registerMethod(QStringLiteral("GetAccountInfo"), &C::GetAccountInfo)
        .registerMethod(QStringLiteral("GetUserInfo"), &C::GetUserInfo)
        .registerMethod(QStringLiteral("UpdateAccountInfo"), &C::UpdateAccountInfo)
        .registerMethod(QStringLiteral("CanDeleteUser"), &C::CanDeleteUser)
        .registerMethod(QStringLiteral("CLearUserLog"), &C::CLearUserLog)
        .registerMethod(QStringLiteral("Login_User"), &C::Login_User)
        .registerMethod(QStringLiteral("Login_Employee"), &C::Login_Employee)
        .registerMethod(QStringLiteral("GetUserMainPerm"), &C::GetUserMainPerm)
        .registerMethod(QStringLiteral("CopyUserPermitions"), &C::CopyUserPermitions)
        .registerMethod(QStringLiteral("OverrideChildrenPremissions"), &C::OverrideChildrenPremissions);
}

void InstallUserTableHooks(TApplyHooks &hooks)
{
    hooks.Add(QStringLiteral("secUsers"), UsersHook);
    hooks.Add(QStringLiteral("secUsersList"), ScreenRightsHook);
    for (const QString &table : ServerOnlyTables())
        hooks.Add(table, ServerOnlyTableHook);
}

QString StoredPasswordToken()
{
    return LetterPairEncode(kStoredPasswordMarker);
}

void StorePasswordHash(TDbConnection &db, int userId, const QString &hash)
{
    DeletePasswordHash(db, userId);
    db.exec(QStringLiteral("INSERT INTO secPasswords (User_id, Pass_hash) VALUES (?, ?)"), {userId, hash});
}

void DeletePasswordHash(TDbConnection &db, int userId)
{
    db.exec(QStringLiteral("DELETE FROM secPasswords WHERE User_id = ?"), {userId});
}

bool CheckUserPassword(Tx11AdoConnection &connection, const QString &name, const QString &password)
{
    return PasswordAccepted(
        WithServerLogin(connection.connection(), [&](TDbConnection &db) { return FindUserByName(db, name); }), password);
}

void SetLoginThrottleSettings(const TLoginThrottleSettings &settings)
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    throttle.Settings = settings;
    throttle.Counts.clear();
}

TLoginThrottleSettings LoginThrottleSettings()
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    return throttle.Settings;
}

int LoginWaitSeconds(const QString &database, const QString &name, const QString &address)
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    const qint64 now = throttle.Clock.elapsed();
    qint64 until = 0;
    for (const QString &key : {NameKey(database, name), AddressKey(address)})
        until = std::max(until, throttle.Counts.value(key).WaitUntilMs);
    return until > now ? int((until - now + 999) / 1000) : 0;
}

void RecordLoginResult(const QString &database, const QString &name, const QString &address, bool accepted)
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    const qint64 now = throttle.Clock.elapsed();
    if (accepted) {
        throttle.Counts.remove(NameKey(database, name));
        return;
    }
    ForgetOldFailures(throttle, now);
    CountFailure(throttle, NameKey(database, name), now);
    CountFailure(throttle, AddressKey(address), now);
}

QString LoginWaitText(int waitSeconds)
{
    return QStringLiteral("Too many failed logins: try again in %1 seconds. "
                          "محاولات دخول فاشلة كثيرة: حاول مرة أخرى بعد %1 ثانية.")
        .arg(waitSeconds);
}

int SecLogTime(const QTime &time)
{
    return time.hour() * 1000000 + time.minute() * 10000 + time.second() * 100 + time.msec() / 10;
}

void AddSecLog(Tx11AdoConnection &connection, int userId, int secId, const QString &remarks)
{
    AddSecLogAt(connection, QDateTime::currentDateTime(), userId, secId, remarks);
}

void AddSecLogAt(Tx11AdoConnection &connection, const QDateTime &when, int userId, int secId,
                 const QString &remarks)
{
    try {
        InsertLogLine(connection.connection(), when, userId, secId, remarks);
    } catch (const std::exception &error) {
        connection.LastError = ErrorText(error);
        LogSqlError(QStringLiteral("User log: ") + connection.LastError);
    }
}
