#pragma once

// The accounts of a database: passwords kept as salted hashes (server/security/PasswordHash.h)
// in secPasswords, a table no client statement can reach (ServerOnlyTables), which never leave
// the server: the users table's User_pass holds only StoredPasswordToken(), and the apply hooks
// turn a password a client sends into a hash in secPasswords (InstallUserTableHooks). Also the
// login check, the throttle of failed logins and the user log (secLog).

#include "core/Common_Types.h"
#include "core/Server_Limits.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QTime;
class TApplyHooks;
class TDbConnection;
class Tx11AdoConnection;

// The refusals of a right, in the session's language.
QString NoRightText();
QString NoRightToEditText();

// A users-table row as the login checks read it.
struct TStoredUser
{
    int Id = 0;
    QString Name;
    int ParentId = 0;
    int Features = 0;
    QString Password; // the hash from secPasswords
    int Expires = 0;
    int ExpireDate = 0;
    int Expired = 0;
};

// The user (not a group) with the name in any letter case, with its password hash. Read on a
// connection of the server's own login (the client role may not read the hashes).
std::optional<TStoredUser> FindUserByName(TDbConnection &db, const QString &name);
// Expired = 1, or Expires = 1 with an Expire_date before today.
bool AccountExpired(const TStoredUser &user);
// Why the account may not log in whatever the password, in the language of this thread's texts
// or in both: disabled (Expired = 1), or expired on its Expire_date; empty when it may. A login
// refused so costs no password hash; the client does not count it as one of the user's tries.
QString ClosedAccountText(const TStoredUser &user, bool bothLanguages);
// The same for the user (not a group) of the name, read on the connection; empty for no such user.
QString ClosedAccountText(Tx11AdoConnection &connection, const QString &name, bool bothLanguages);
// There is such a user, its account has not expired and the password matches its hash. The hash
// is checked on the password checks' threads in the client address's turn, and within it the
// account's (server/security/PasswordChecks.h); no hash when there is no such user or it has
// expired. database: the one the login names.
bool PasswordAccepted(const std::optional<TStoredUser> &user, const QString &password, const QString &address,
                      const QString &database);
// The key of an account as logins name it: the database and the user name, in any letter case.
QString LoginAccountKey(const QString &database, const QString &name);
// The session user of a login: id, name, group and the flags of Features.
TzSecUserInfo SessionUserOf(const TStoredUser &user);
// The account's screen rights (secUsersList) in their order; raises when they cannot be read.
QList<TzSecUsersFormPreviliges> ReadScreenRights(TDbConnection &db, int userId);

// The apply hooks of the users table (secUsers) and the screen rights table (secUsersList),
// checked against the session user: inserting a group or a user needs CanAddGroup or
// CanAddUser and CanEditPerm (a new account is saved with its flags), changing one CanEditPerm, deleting one
// CanDelGroup or CanDelUser; any change of screen rights needs CanEditPerm. Names with "|" are refused. A User_pass of
// StoredPasswordToken() keeps the stored password; an empty one removes it; any other text is
// letter-pair decoded and stored as a hash in secPasswords (the row keeps the token), which never
// comes back to the client. Deleting an account deletes its hash. Every row of a server-only
// table (ServerOnlyTables) is refused.
void InstallUserTableHooks(TApplyHooks &hooks);

// Replaces the account's password hash in secPasswords / removes it; inside the caller's
// transaction when one is open. Raise Exception when the engine refuses.
void StorePasswordHash(TDbConnection &db, int userId, const QString &hash);
void DeletePasswordHash(TDbConnection &db, int userId);

// What a packet carries in place of a stored password: the letter-pair encoding of a fixed
// marker text.
QString StoredPasswordToken();

// True when a user (not a group) has the name (any letter case) and the password, and the
// account has not expired (Expired = 1, or Expires = 1 with an Expire_date before today). The
// hash is checked in the turn of the client address (empty: the current session's).
// Raises Exception when the users table cannot be read.
bool CheckUserPassword(Tx11AdoConnection &connection, const QString &name, const QString &password,
                       const QString &address = QString());

// Failed logins are counted per client address and per user name (of a database) from that
// address, by both logins: Login_User and the transport's; a login refused before its password
// is checked (the user's sessions at their bound) counts as a failure too. After FreeFailures
// failures of an address, or of a name from it, each further one makes it wait before the next
// try: DelayMs, doubling with every failure, at most LockMs, which is then a refusal for a while.
// A try during the wait is refused without looking at the password. Failures from one address
// never make a login from another wait. The name's count ends with its successful login from the
// address; both are forgotten LockMs after their last failure. Read from the server's settings
// file ([Port] LoginFreeTries, LoginDelayMs, LoginLockSeconds) when the server starts.
struct TLoginThrottleSettings
{
    int FreeFailures = int(ServerLimitDefault(TServerLimit::LoginFreeTries));
    int DelayMs = ServerLimitDefaultMs(TServerLimit::LoginDelayMs);
    int LockMs = ServerLimitDefaultMs(TServerLimit::LoginLockSeconds);
    // How long a try waits for the tries in flight while neither its address nor its name from
    // there has a failure counted: as long as a call waits for a database place.
    int CleanWaitMs = ServerLimitDefaultMs(TServerLimit::SessionDbWaitSeconds);
};
void SetLoginThrottleSettings(const TLoginThrottleSettings &settings);
// The throttle's clock, in milliseconds: a steady clock of the process unless one is set (an
// empty function sets it back), so that a test moves the time on instead of waiting for it.
void SetLoginThrottleClock(std::function<qint64()> nowMs);

// A login of the name on the database from the address begins: how many whole seconds (rounded
// up) it must still wait, for the failures of the address or of the name from it, with nothing
// counted; or 0, and the try is counted in flight before its password is looked at. At most the
// tries left before a wait (the free ones less the failures, and the one that makes the wait; one
// once past them) are in flight at once: another waits until those in flight have ended, so that
// a burst of tries at the same moment has no more passwords checked than tries one after another
// would. When one in flight ends, the waiting try of the address to go next is chosen as the
// password checks choose (core/Owner_Turns.h): an account that logged in lately from the address
// first, then the account with fewest tries in flight, then the try that came first, so that one
// account's burst never keeps another account's try waiting for the burst's others. It waits at
// most DelayMs while failures are counted, else CleanWaitMs (the tries in flight are colleagues' as
// likely as not: an office behind one address starting its day), and is then refused with a
// second's wait. Every try begun (0) ends with EndLoginTry: a failed
// one is counted, a successful one ends the name's count from the address; one that ended without an answer (checked
// false: an error before its password could be looked at) counts nothing.
int BeginLoginTry(const QString &database, const QString &name, const QString &address);
// Tries waiting (in BeginLoginTry) for those in flight to end.
int LoginTriesWaiting();
void EndLoginTry(const QString &database, const QString &name, const QString &address, bool accepted,
                 bool checked = true);
// One login try begun (BeginLoginTry) and ended on every path: waitSeconds() is the wait it met
// (nothing was begun then); otherwise end() says how it went, and a try an error cut short ends
// counting nothing when the object goes.
class TLoginTry
{
public:
    TLoginTry(QString database, QString name, QString address);
    ~TLoginTry();
    TLoginTry(const TLoginTry &) = delete;
    TLoginTry &operator=(const TLoginTry &) = delete;
    int waitSeconds() const { return m_wait; }
    void end(bool accepted);

private:
    QString m_database;
    QString m_name;
    QString m_address;
    int m_wait = 0;
    bool m_open = false;
};
// The reason of a login refused for waitSeconds ("1 second", "N seconds"): in both languages for
// the transport's login, before a session exists; in the language of this thread's texts (the
// server's) for a session's Login_User.
QString LoginWaitText(int waitSeconds, bool bothLanguages);
// Holds the calling session's thread before it answers a login refused for waitSeconds: DelayMs,
// or the wait when that is shorter, so that a session cannot try again at once. No pause while a
// clock is set (SetLoginThrottleClock): the test moves the time itself. Call on the session's
// own thread, holding nothing others wait for.
void PauseThrottledLogin(int waitSeconds);

// The user log's time of day: hhmmss followed by hundredths of a second (hour * 1000000 +
// minute * 10000 + second * 100 + hundredths).
int SecLogTime(const QTime &time);

// Writes a user log line (secLog) stamped now, or at the given moment. A line the same user
// already has at that hundredth goes to the next free hundredth, however many are taken (past
// midnight into the next day); this server writes one line at a time. Remarks longer than the
// column are cut. A failure goes to the daily log and is not raised.
void AddSecLog(Tx11AdoConnection &connection, int userId, int secId, const QString &remarks);
void AddSecLogAt(Tx11AdoConnection &connection, const QDateTime &when, int userId, int secId, const QString &remarks);

// ---- The server's master password ([Port] of the server's settings file) ----

// The master password that applies while "mainP" holds none: "DefaultMasterPassword", "735"
// when missing.
QString DefaultMasterPasswordSetting();

// True when the password is the master password that lets a client make a new database.
// "mainP" holds it as a salted hash. A value still kept letter-pair encoded (older settings
// files) is compared once and replaced by its hash at that first reading; a value that is
// neither (a damaged hash) matches nothing. With "mainP" empty, the default applies.
bool CheckMasterPassword(const QString &password);

// Stores the password's salted hash as "mainP" (the settings file made owner-only first); an
// empty password clears "mainP", so that the default applies. Throws Exception when the file
// cannot be written.
void WriteMasterPassword(const QString &password);
