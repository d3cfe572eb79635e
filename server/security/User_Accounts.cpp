#include "server/security/User_Accounts.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Owner_Turns.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordChecks.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>

namespace {

const QString kPort = QStringLiteral("Port");
const QString kDefaultMasterPassword = QStringLiteral("735");

// The width of secLog.OP_Remarks.
constexpr int kRemarksLength = 100;
// How often a log line is tried again when its insert fails (another server took its hundredth).
constexpr int kLogInsertAttempts = 20;

// The marker a packet's User_pass carries instead of a stored password. Printable, so that it
// survives an edit box that shows it masked and sends it back unchanged.
const QString kStoredPasswordMarker = QStringLiteral("~StoredPassword~");

QString BarInNameText()
{
    return SvrText(TSvrText::AGroupOrUserNameMay);
}

QString NewUserPasswordText()
{
    return SvrText(TSvrText::ANewUserNeedsAPassword);
}

QString PasswordFormText()
{
    return SvrText(TSvrText::ThePasswordDidNotArriveIn);
}

QString PasswordWithoutKeyText()
{
    return SvrText(TSvrText::APasswordCanBeChangedOnly);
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
    int InFlight = 0; // tries begun whose password is still being checked
};

// A try waiting for the tries in flight (BeginLoginTry).
struct TWaitingTry
{
    QStringList Keys; // its name's from the address, its address's
    bool Known = false; // its account logged in lately from the address
    quint64 Came = 0; // the order the tries came in
};

struct TLoginThrottle
{
    std::mutex Mutex;
    std::condition_variable Settled; // a try in flight ended
    TLoginThrottleSettings Settings;
    QHash<QString, TFailedLogins> Counts; // by "address:<address>" and "name:<address>\n<database>/<user name>"
    QElapsedTimer Clock;
    std::function<qint64()> SetClock; // in place of Clock when set
    int Waiting = 0; // tries waiting for those in flight
    std::list<const TWaitingTry *> Line; // those tries
    quint64 Came = 0;

    TLoginThrottle() { Clock.start(); }

    qint64 NowMs() const { return SetClock ? SetClock() : Clock.elapsed(); }
};

TLoginThrottle &Throttle()
{
    static TLoginThrottle throttle;
    return throttle;
}

// A name's failures count from one address alone (an IPv6 address by its /64 network, as every
// count of the server's by address): failures from elsewhere never make a login of the name wait.
QString NameKey(const QString &database, const QString &name, const QString &address)
{
    return QStringLiteral("name:") + ClientAddressKey(address) + u'\n' + LoginAccountKey(database, name);
}

QString AddressKey(const QString &address)
{
    return QStringLiteral("address:") + ClientAddressKey(address);
}

// Counts kept longer than the longest wait no longer play a part (nor those of tries in flight).
void ForgetOldFailures(TLoginThrottle &throttle, qint64 now)
{
    throttle.Counts.removeIf([&](const QHash<QString, TFailedLogins>::iterator &entry) {
        return entry.value().InFlight <= 0 && now - entry.value().LastFailureMs > throttle.Settings.LockMs;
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
        const QVariant stored = row.Connection().scalar(
            QStringLiteral("SELECT Parent_id FROM secUsers WHERE User_id = ?"), {row.OldValue(key)});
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
        // A new account is saved with its flags: adding it needs the right to give them too.
        const bool group = IntOf(RowValue(row, parent)) <= 0;
        if (!loggedIn || !(group ? rights.CanAddGroup : rights.CanAddUser) || !rights.CanEditPerm)
            Refuse(NoRightText());
        break;
    }
    case ukModify:
        if (!loggedIn || !rights.CanEditPerm)
            Refuse(NoRightToEditText());
        break;
    case ukDelete: {
        const bool group = StoredParentId(row) <= 0;
        if (!loggedIn || !(group ? rights.CanDelGroup : rights.CanDelUser))
            Refuse(NoRightText());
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

// The hash goes to secPasswords, inside the apply's transaction (an apply runs on the server's
// own login, which may reach the hashes); the users row keeps (or, when new, gets) the token in
// its place.
void StoreUsersRowPassword(TApplyRow &row)
{
    const QString field = QStringLiteral("User_pass");
    if (row.UpdateKind() == ukDelete) {
        if (HasField(row, QStringLiteral("User_id")))
            DeletePasswordHash(row.Connection(), row.OldValue(QStringLiteral("User_id")).toInt());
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
            DeletePasswordHash(row.Connection(), PasswordOwner(row).toInt());
        return;
    }
    const QString hash = HashOfSentPassword(text);
    StorePasswordHash(row.Connection(), PasswordOwner(row).toInt(), hash);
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
    Refuse(NoRightToEditText());
}

void ScreenRightsHook(TApplyRow &row)
{
    const TServerSessionState &state = SessionState();
    if (!state.LoggedIn || !state.User.secUser.CanEditPerm)
        Refuse(NoRightToEditText());
}

} // namespace

QString NoRightText()
{
    return SvrText(TSvrText::YouDontHavePermissionToDo);
}

QString NoRightToEditText()
{
    return SvrText(TSvrText::YouHaveNoPremissionToDo);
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

QString ClosedAccountText(const TStoredUser &user, bool bothLanguages)
{
    if (!AccountExpired(user))
        return QString();
    if (user.Expired == 1)
        return bothLanguages ? SvrTextBoth(TSvrText::AccountDisabled) : SvrText(TSvrText::AccountDisabled);
    const QString day = DateIntToShownText(user.ExpireDate);
    return bothLanguages ? SvrTextBoth(TSvrText::AccountExpiredOn, day) : SvrText(TSvrText::AccountExpiredOn, day);
}

QString ClosedAccountText(Tx11AdoConnection &connection, const QString &name, bool bothLanguages)
{
    const std::optional<TStoredUser> user = FindUserByName(connection.connection(), name);
    return user ? ClosedAccountText(*user, bothLanguages) : QString();
}

bool PasswordAccepted(const std::optional<TStoredUser> &user, const QString &password, const QString &address,
                      const QString &database)
{
    if (!user || AccountExpired(*user))
        return false;
    const QString stored = user->Password;
    return RunPasswordCheck(address, LoginAccountKey(database, user->Name),
                            [&password, &stored] { return VerifyPassword(password, stored); });
}

QString LoginAccountKey(const QString &database, const QString &name)
{
    return database.trimmed().toLower() + u'/' + name.toLower();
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

bool CheckUserPassword(Tx11AdoConnection &connection, const QString &name, const QString &password,
                       const QString &address)
{
    // The database as the session named it, as its logins do; outside a session, the one open.
    const QString database = TRpcSession::current() ? SessionState().DbName : connection.Params().databaseName;
    return PasswordAccepted(FindUserByName(connection.connection(), name), password,
                            address.isEmpty() ? SessionPeerAddress() : address, database);
}

void SetLoginThrottleSettings(const TLoginThrottleSettings &settings)
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    throttle.Settings = settings;
    throttle.Counts.clear();
}

void SetLoginThrottleClock(std::function<qint64()> nowMs)
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    throttle.SetClock = std::move(nowMs);
}

// Whether a try of the keys may be in flight beside those in flight now: the tries left before a
// wait (the free ones and the one that makes it), and one at a time once past them.
bool RoomInFlight(const TLoginThrottle &throttle, const QStringList &keys)
{
    for (const QString &key : keys) {
        const TFailedLogins &count = throttle.Counts.value(key);
        if (count.InFlight >= std::max(1, throttle.Settings.FreeFailures + 1 - count.Failures))
            return false;
    }
    return true;
}

// Of the tries of one address that may go in flight, the one that goes first by the server's order
// of lines (GoesFirst, core/Owner_Turns.h), its owner the account: an account that logged in lately
// from the address, then the account with fewest tries in flight, then the try that came first.
// One account's burst therefore never holds the address's room for itself while another waits.
bool GoesBefore(const TLoginThrottle &throttle, const TWaitingTry &a, const TWaitingTry &b)
{
    const auto claim = [&throttle](const TWaitingTry &waiting) {
        return TTurnClaim{waiting.Known, throttle.Counts.value(waiting.Keys.first()).InFlight, 0, waiting.Came};
    };
    return GoesFirst(claim(a), claim(b));
}

// A waiting try of the same address that may go in flight too and goes before this one.
bool WaiterGoesFirst(const TLoginThrottle &throttle, const TWaitingTry &self)
{
    return std::any_of(throttle.Line.cbegin(), throttle.Line.cend(), [&](const TWaitingTry *other) {
        return other != &self && other->Keys.last() == self.Keys.last() && RoomInFlight(throttle, other->Keys)
            && GoesBefore(throttle, *other, self);
    });
}

int BeginLoginTry(const QString &database, const QString &name, const QString &address)
{
    TLoginThrottle &throttle = Throttle();
    std::unique_lock lock(throttle.Mutex);
    const QStringList keys{NameKey(database, name, address), AddressKey(address)};
    TWaitingTry self{keys, LoggedInLatelyFrom(address, LoginAccountKey(database, name)), ++throttle.Came};
    // In the line while it waits; out of it on every way out, the others told.
    bool inLine = false;
    const auto leaveLine = qScopeGuard([&] {
        if (!inLine)
            return;
        throttle.Line.remove(&self);
        throttle.Settled.notify_all();
    });
    // A try waits, a while at most, for the tries in flight that could still use up the free
    // ones: a burst from one address never has more passwords checked than tries one after
    // another would.
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        const qint64 now = throttle.NowMs();
        qint64 until = 0;
        bool failed = false;
        for (const QString &key : keys) {
            const TFailedLogins &count = throttle.Counts.value(key);
            until = std::max(until, count.WaitUntilMs);
            failed = failed || count.Failures > 0;
        }
        if (until > now)
            return int((until - now + 999) / 1000);
        if (RoomInFlight(throttle, keys) && !WaiterGoesFirst(throttle, self)) {
            for (const QString &key : keys)
                ++throttle.Counts[key].InFlight;
            return 0;
        }
        // With no failure counted the tries in flight may well all succeed: it waits for them as
        // a call waits for a place, not only the short while a counted failure allows.
        const auto settledBy = began
            + std::chrono::milliseconds(failed ? throttle.Settings.DelayMs : throttle.Settings.CleanWaitMs);
        if (!inLine) {
            throttle.Line.push_back(&self);
            inLine = true;
        }
        ++throttle.Waiting;
        const std::cv_status waited = throttle.Settled.wait_until(lock, settledBy);
        --throttle.Waiting;
        if (waited == std::cv_status::timeout)
            return 1;
    }
}

int LoginTriesWaiting()
{
    TLoginThrottle &throttle = Throttle();
    const std::lock_guard lock(throttle.Mutex);
    return throttle.Waiting;
}

void EndLoginTry(const QString &database, const QString &name, const QString &address, bool accepted, bool checked)
{
    TLoginThrottle &throttle = Throttle();
    {
        const std::lock_guard lock(throttle.Mutex);
        const QString nameKey = NameKey(database, name, address);
        const QString addressKey = AddressKey(address);
        for (const QString &key : {nameKey, addressKey}) {
            if (const auto count = throttle.Counts.find(key); count != throttle.Counts.end())
                count->InFlight = std::max(0, count->InFlight - 1);
        }
        const qint64 now = throttle.NowMs();
        if (!checked) {
            // Nothing was learnt of the password.
        } else if (accepted) {
            NoteLoginFrom(address, LoginAccountKey(database, name));
            throttle.Counts.remove(nameKey);
        } else {
            CountFailure(throttle, nameKey, now);
            CountFailure(throttle, addressKey, now);
        }
        ForgetOldFailures(throttle, now);
    }
    throttle.Settled.notify_all();
}

TLoginTry::TLoginTry(QString database, QString name, QString address)
    : m_database(std::move(database)),
      m_name(std::move(name)),
      m_address(std::move(address))
{
    m_wait = BeginLoginTry(m_database, m_name, m_address);
    m_open = m_wait == 0;
}

TLoginTry::~TLoginTry()
{
    if (m_open)
        EndLoginTry(m_database, m_name, m_address, false, false);
}

void TLoginTry::end(bool accepted)
{
    if (!m_open)
        return;
    m_open = false;
    EndLoginTry(m_database, m_name, m_address, accepted);
}

QString LoginWaitText(int waitSeconds, bool bothLanguages)
{
    const TSvrText text = waitSeconds == 1 ? TSvrText::LoginWaitOneSecond : TSvrText::LoginWait;
    return bothLanguages ? SvrTextBoth(text, waitSeconds) : SvrText(text, waitSeconds);
}

void PauseThrottledLogin(int waitSeconds)
{
    TLoginThrottle &throttle = Throttle();
    qint64 pauseMs = 0;
    {
        const std::lock_guard lock(throttle.Mutex);
        if (!throttle.SetClock)
            pauseMs = std::min<qint64>(qint64(waitSeconds) * 1000, throttle.Settings.DelayMs);
    }
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

int SecLogTime(const QTime &time)
{
    return time.hour() * 1000000 + time.minute() * 10000 + time.second() * 100 + time.msec() / 10;
}

void AddSecLog(Tx11AdoConnection &connection, int userId, int secId, const QString &remarks)
{
    AddSecLogAt(connection, QDateTime::currentDateTime(), userId, secId, remarks);
}

void AddSecLogAt(Tx11AdoConnection &connection, const QDateTime &when, int userId, int secId, const QString &remarks)
{
    try {
        // The client role may not write the log: the session's own connection, the server's login, does.
        InsertLogLine(connection.connection(), when, userId, secId, remarks);
    } catch (const std::exception &error) {
        connection.LastError = ErrorText(error);
        LogSqlError(QStringLiteral("User log: ") + connection.LastError);
    }
}

QString DefaultMasterPasswordSetting()
{
    return ReadIni(kPort, QStringLiteral("DefaultMasterPassword"), kDefaultMasterPassword).toString();
}

bool CheckMasterPassword(const QString &password)
{
    const QString stored = ReadIni(kPort, QStringLiteral("mainP")).toString().trimmed();
    if (IsPasswordHash(stored))
        return VerifyPassword(password, stored);
    if (!stored.isEmpty() && !IsLetterPairText(stored))
        return false;
    const QString legacy = LetterPairDecode(stored);
    if (legacy.isEmpty())
        return password == DefaultMasterPasswordSetting();
    try {
        WriteMasterPassword(legacy);
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
    return password == legacy;
}

void WriteMasterPassword(const QString &password)
{
    const QString ini = AppPaths().IniFileName;
    if (!MakeFileOwnerOnly(ini))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, ini));
    WriteIni(kPort, QStringLiteral("mainP"), password.isEmpty() ? QString() : HashPassword(password));
}

QList<TzSecUsersFormPreviliges> ReadScreenRights(TDbConnection &db, int userId)
{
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
    return rights;
}
