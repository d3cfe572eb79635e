// The user-security methods on both engines: each call goes through the dispatcher on a session's
// own thread, as a client's call does; the users-table hooks run under a provider on that thread.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlProvider.h"
#include "rpc/RpcClientAddress.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordChecks.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/Session_Connection.h"
#include "server/storage/Session_Places.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>
#include <map>
#include <memory>
#include <mutex>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A hash that verifies quickly: the count travels with the hash.
QString QuickHash(const QString &password)
{
    return HashPassword(password, QByteArray(16, 's'), 1000);
}

int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

TzSecUserInfo SessionUser(int userId, const QString &name, int features)
{
    TzSecUserInfo user;
    user.User_id = userId;
    user.User_name = name;
    FeaturesToUserRights(features, user);
    return user;
}

// ---- Deltas of the users table, as a client builds them from a packet ----

using TValues = QList<QPair<QString, QVariant>>;

QList<TDeltaValue> DeltaValues(const TDataPacket &packet, const TValues &values)
{
    QList<TDeltaValue> result;
    for (const auto &[name, value] : values)
        result.append({packet.Fields.IndexOf(name), value});
    return result;
}

QVariantList PacketRow(const TDataPacket &packet, const QString &keyField, int key)
{
    const int field = packet.Fields.IndexOf(keyField);
    for (const QVariantList &row : packet.Rows) {
        if (row.value(field).toInt() == key)
            return row;
    }
    ADD_FAILURE() << "no row " << key;
    return {};
}

TDeltaRow ModifyRow(const TDataPacket &packet, int userId, const TValues &values)
{
    const QVariantList old = PacketRow(packet, QStringLiteral("User_id"), userId);
    TValues withKey = values;
    withKey.append({QStringLiteral("User_id"), userId});
    return {1, ukModify, old, DeltaValues(packet, withKey)};
}

TDeltaRow InsertRow(const TDataPacket &packet, const TValues &values)
{
    return {1, ukInsert, {}, DeltaValues(packet, values)};
}

TDeltaRow DeleteRow(const TDataPacket &packet, int userId, const TValues &changedOldValues = {})
{
    QVariantList old = PacketRow(packet, QStringLiteral("User_id"), userId);
    for (const auto &[name, value] : changedOldValues)
        old[packet.Fields.IndexOf(name)] = value;
    return {1, ukDelete, old, {}};
}

TDelta DeltaOf(const TDataPacket &packet, const TDeltaRow &row)
{
    TDelta delta;
    delta.Fields = packet.Fields;
    delta.Rows = {row};
    return delta;
}

// True when the apply sends back a password value other than the token.
bool CarriesPassword(const TApplyResult &result, const TDataPacket &packet)
{
    const int index = packet.Fields.IndexOf(QStringLiteral("User_pass"));
    for (const TAppliedRow &row : result.Applied) {
        for (const TDeltaValue &value : row.Values) {
            if (value.Field == index && value.Value.toString() != StoredPasswordToken())
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The fixture: one database per engine with the system's schema, refilled for every test
// ---------------------------------------------------------------------------------------------

class UserSecurityTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    static std::map<DbEngine, std::unique_ptr<TestDatabase>> &Databases()
    {
        static std::map<DbEngine, std::unique_ptr<TestDatabase>> databases;
        return databases;
    }

    static void TearDownTestSuite() { Databases().clear(); }

    void SetUp() override
    {
        std::unique_ptr<TestDatabase> &slot = Databases()[GetParam()];
        if (!slot) {
            slot = std::make_unique<TestDatabase>(GetParam());
            if (slot->error().isEmpty()) {
                const std::unique_ptr<TDbConnection> db = slot->connect();
                for (const QString &sql : DatabaseCreateSql(db->dialect()))
                    db->exec(sql);
            }
        }
        m_database = slot.get();
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        WriteServerSettings();
        m_db = m_database->connect();
        if (GetParam() == DbEngine::Postgres)
            m_db->exec(QStringLiteral("SET client_min_messages TO WARNING")); // no notices from DROP ... IF EXISTS
        ResetTables();
        AddAccounts();
        // Failed logins of one test count for no other; only the throttling test throttles.
        SetLoginThrottleSettings({.FreeFailures = 1000});
        RegisterUserSecurity(m_dispatcher);
        m_session = NewSession();
    }

    void TearDown() override
    {
        m_session.reset();
        m_db.reset();
    }

    void WriteServerSettings() { WriteServerDBSettings(SettingsOf(m_database->params(), QString())); }

    void ResetTables()
    {
        for (const char *table : {"SecFolderDoc", "Employees", "EmpUsers", "Firms"})
            m_db->exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
        m_db->exec(QStringLiteral("DROP INDEX IF EXISTS test_screen_names"));
        for (const char *table : {"secUsers", "secPasswords", "secUsersList", "secLog", "Settings"})
            m_db->exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    }

    // An account as the server keeps it: the token in secUsers, the hash in secPasswords.
    void AddAccount(int id, int parent, const QString &name, const QString &password, int features, int expires = 0,
                    int expireDate = 0, int expired = 0)
    {
        m_db->exec(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features, Expires, "
                                  "Expire_date, Expired) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, parent, name, password.isNull() ? QVariant() : QVariant(StoredPasswordToken()), features,
                    expires, expireDate, expired});
        if (!password.isNull())
            m_db->exec(QStringLiteral("INSERT INTO secPasswords (User_id, Pass_hash) VALUES (?, ?)"),
                       {id, QuickHash(password)});
    }

    // Groups 1 (every right) and 3 (Add user and View log); their users.
    void AddAccounts()
    {
        const int yesterday = DateToDateInt(QDateTime::currentDateTime().addDays(-1));
        AddAccount(1, 0, U("Administrators"), QString(), 4095);
        AddAccount(2, 1, U("Admin"), U("secret"), 63);
        AddAccount(3, 0, U("Clerks"), QString(), 36);
        AddAccount(4, 3, U("clerk"), U("clerkpw"), 36);
        AddAccount(5, 3, U("Expired"), U("pw"), 36, 0, 0, 1);
        AddAccount(6, 3, U("Lapsed"), U("pw"), 36, 1, yesterday);
        AddAccount(7, 3, U("Renewed"), U("pw"), 36, 1, Today());
        AddAccount(8, 3, U("plain"), U("pw"), 0);
        AddAccount(9, 1, U("مدير"), U("كلمة سر"), 63);
        for (const auto &[sec, name, features] : {std::tuple{1, "Setup_Owners", 3}, std::tuple{2, "Cash_Book", 1}})
            m_db->exec(
                QStringLiteral("INSERT INTO secUsersList (User_id, Sec_ID, Sec_name, Features) VALUES (4, ?, ?, ?)"),
                {sec, QString::fromLatin1(name), features});
    }

    std::unique_ptr<TRpcSession> NewSession(const QString &address = QString())
    {
        static int count = 0;
        TRpcSession::TInfo info;
        info.PeerAddress = address;
        return std::make_unique<TRpcSession>(QStringLiteral("session%1").arg(++count), info);
    }

    // ---- Calls ----

    TAnswer Call(TRpcSession &session, const QString &method, const QJsonArray &params)
    {
        return CallOn(m_dispatcher, session, QStringLiteral("TUserSecurity.") + method, params);
    }
    TAnswer Call(const QString &method, const QJsonArray &params = {}) { return Call(*m_session, method, params); }

    // The answer of a call that must succeed.
    QJsonArray Ok(TRpcSession &session, const QString &method, const QJsonArray &params = {})
    {
        const TAnswer answer = Call(session, method, params);
        EXPECT_TRUE(answer.error.isEmpty()) << method.toStdString() << ": " << answer.error.toStdString();
        return answer.result;
    }
    QJsonArray Ok(const QString &method, const QJsonArray &params = {}) { return Ok(*m_session, method, params); }

    // The error text of a call that must fail.
    QString Refused(const QString &method, const QJsonArray &params = {})
    {
        const TAnswer answer = Call(method, params);
        EXPECT_FALSE(answer.error.isEmpty()) << method.toStdString() << " was not refused";
        return answer.error;
    }

    QString DatabaseName() const { return m_database->params().databaseName; }

    void ChooseDatabase(TRpcSession &session)
    {
        Ok(session, QStringLiteral("SetDbName"), {EncodeFreeText(DatabaseName())});
    }

    bool Login(TRpcSession &session, const QString &name, const QString &password)
    {
        return Ok(session, QStringLiteral("Login_User"), {EncodeFreeText(name), EncodeFreeText(password)})
            .at(0)
            .toBool();
    }

    // The main session on the database, logged in as the user.
    void LoginAs(const QString &name, const QString &password)
    {
        ChooseDatabase(*m_session);
        ASSERT_TRUE(Login(*m_session, name, password));
    }

    // ---- Rows ----

    QStringList Rows(const QString &sql)
    {
        QSqlQuery query = m_db->exec(sql);
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values.append(query.value(i).isNull() ? U("<null>") : query.value(i).toString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }

    QString StoredPassword(int userId)
    {
        return m_db->scalar(QStringLiteral("SELECT Pass_hash FROM secPasswords WHERE User_id = ?"), {userId})
            .toString();
    }

    // ---- Providers on the session's thread ----

    // Runs the body with a provider over the SQL, the users-table hooks installed and the session
    // logged in as the user (or not logged in).
    template <class F>
    auto WithProvider(const QString &sql, const std::optional<TzSecUserInfo> &user, F body)
    {
        return RunOn(*m_session, [&] {
            if (user)
                SetSessionUser(*user);
            else
                ClearSessionUser();
            TDbConnection connection(m_database->params());
            TSqlProvider provider(connection, QStringLiteral("Users"), sql);
            TApplyHooks hooks;
            InstallUserTableHooks(hooks);
            provider.SetHooks(&hooks);
            return body(provider);
        });
    }

    // The users packet as a client gets it.
    static TDataPacket ClientPacket(TSqlProvider &provider) { return provider.GetRecords(); }

    ProgramFolderScope m_folder;
    TestDatabase *m_database = nullptr;
    std::unique_ptr<TDbConnection> m_db;
    TRpcDispatcher m_dispatcher;
    std::unique_ptr<TRpcSession> m_session;
};

INSTANTIATE_TEST_SUITE_P(Engines, UserSecurityTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

const QString kUsersSql = QStringLiteral("SELECT * FROM secUsers ORDER BY User_id");

// ---------------------------------------------------------------------------------------------
// Publishing and the session's database
// ---------------------------------------------------------------------------------------------

TEST(UserSecurityWire, PublishesEveryMethodByItsWireName)
{
    TRpcDispatcher dispatcher;
    RegisterUserSecurity(dispatcher);
    QStringList expected;
    for (const char *name : {"SetDbName", "ErrorMessage", "IsAccountValid", "IsUserNameValid", "GetFirmInfo",
                             "SaveFirmInfo", "GetVoucherFooter", "SaveVoucherFooter", "GetAccountInfo", "GetUserInfo",
                             "UpdateAccountInfo", "CanDeleteUser", "CLearUserLog", "Login_User", "Login_Employee",
                             "GetUserMainPerm", "CopyUserPermitions", "OverrideChildrenPremissions"})
        expected.append(QStringLiteral("TUserSecurity.") + QString::fromLatin1(name));
    expected.sort();
    EXPECT_EQ(dispatcher.methodNames(), expected);
}

TEST_P(UserSecurityTest, SetDbNameOpensTheNamedDatabaseForBothClassesOfTheSession)
{
    EXPECT_TRUE(Refused(QStringLiteral("IsUserNameValid"), {0, U("x")}).contains(U("not chosen a database")));
    EXPECT_TRUE(Refused(QStringLiteral("SetDbName"), {EncodeFreeText(U("no_such_db"))}).contains(U("no_such_db")));

    // The name travels URL-encoded and letter-pair encoded.
    Ok(QStringLiteral("SetDbName"), {EncodeFreeText(DatabaseName())});
    const auto [name, engine] = RunOn(*m_session, [] {
        return std::pair{SessionState().DbName, SessionState().Engine};
    });
    EXPECT_EQ(name, DatabaseName());
    EXPECT_EQ(engine, GetParam());
    EXPECT_TRUE(Ok(QStringLiteral("IsUserNameValid"), {0, U("nobody")}).at(0).toBool());

    // The other class of the session may be the one that chose the database.
    const auto other = NewSession();
    RunOn(*other, [&] { SessionState().DbName = DatabaseName(); });
    EXPECT_FALSE(Ok(*other, QStringLiteral("IsUserNameValid"), {0, U("Admin")}).at(0).toBool());
}

TEST_P(UserSecurityTest, ChoosingAnotherDatabaseEndsTheLogin)
{
    LoginAs(U("Admin"), U("secret"));
    Ok(QStringLiteral("SetDbName"), {EncodeFreeText(DatabaseName())});
    EXPECT_TRUE(RunOn(*m_session, [] { return SessionState().LoggedIn; })) << "the same database keeps the login";

    // A second database beside the first, where the server's settings look for it.
    TDbParams second = m_database->params();
    second.databaseName = UniqueDatabaseName();
    const TSqlDialect &dialect = DialectFor(second.engine);
    dialect.createDatabase(second);
    Ok(QStringLiteral("SetDbName"), {EncodeFreeText(second.databaseName)});
    EXPECT_FALSE(RunOn(*m_session, [] { return SessionState().LoggedIn; }));
    m_session.reset(); // lets go of the second database before it is dropped
    dialect.dropDatabase(second);
}

TEST_P(UserSecurityTest, AMaintenanceJobGetsTheConnectionAndTheNextCallOpensItAgain)
{
    // A logged-in session keeps its connection between its calls (one not logged in holds none).
    LoginAs(U("Admin"), U("secret"));
    const TDbParams &params = m_database->params();
    EXPECT_EQ(OpenConnectionCount(params), 1);
    {
        // From another thread: the request reaches the session's thread, which closes it.
        TDatabaseMaintenance maintenance(params);
        QString error;
        EXPECT_TRUE(maintenance.releaseConnections(5000, &error)) << error.toStdString();
        EXPECT_EQ(OpenConnectionCount(params), 0);
    }
    EXPECT_FALSE(Ok(QStringLiteral("IsUserNameValid"), {0, U("Admin")}).at(0).toBool());
    EXPECT_EQ(OpenConnectionCount(params), 1);

    // From the session's own thread (a maintenance method of the same session).
    const bool released = RunOn(*m_session, [&] {
        TDatabaseMaintenance maintenance(params);
        return maintenance.releaseConnections(1000);
    });
    EXPECT_TRUE(released);
    EXPECT_EQ(OpenConnectionCount(params), 0);
}

// ---------------------------------------------------------------------------------------------
// Login and the user log
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, LoginUserChecksTheAccountAndLogsSuccessAndFailure)
{
    const struct
    {
        const char *name;
        QString user;
        QString password;
        int loggedId; // 0: refused
    } cases[] = {
        {"right password", U("Admin"), U("secret"), 2},
        {"name in other letter case", U("aDMIN"), U("secret"), 2},
        {"Arabic name and password", U("مدير"), U("كلمة سر"), 9},
        {"wrong password", U("Admin"), U("Secret"), 0},
        {"empty password", U("Admin"), QString(), 0},
        {"group name", U("Administrators"), QString(), 0},
        {"unknown name", U("ghost"), U("secret"), 0},
        {"account marked expired", U("Expired"), U("pw"), 0},
        {"expiry date passed", U("Lapsed"), U("pw"), 0},
        {"expiry date today", U("Renewed"), U("pw"), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_db->exec(QStringLiteral("DELETE FROM secLog"));
        const auto session = NewSession();
        ChooseDatabase(*session);
        const int before = SecLogTime(QTime::currentTime());
        EXPECT_EQ(Login(*session, c.user, c.password), c.loggedId != 0);
        const int after = SecLogTime(QTime::currentTime());

        const QString remarks = c.loggedId ? U("Log in  success of User Name :") : U("Log in Failed of User Name :");
        EXPECT_EQ(Rows(QStringLiteral("SELECT Log_date, User_id, Sec_ID, OP_Remarks FROM secLog")),
                  QStringList{QStringLiteral("%1|%2|128|").arg(Today()).arg(c.loggedId) + remarks + c.user});
        const int logged = m_db->scalar(QStringLiteral("SELECT Log_time FROM secLog")).toInt();
        EXPECT_GE(logged, before);
        EXPECT_LE(logged, after);

        const auto [loggedIn, userId] = RunOn(*session, [] {
            return std::pair{SessionState().LoggedIn, SessionState().User.User_id};
        });
        EXPECT_EQ(loggedIn, c.loggedId != 0);
        EXPECT_EQ(userId, c.loggedId);
    }
}

TEST_P(UserSecurityTest, AFailedLoginLeavesTheSessionsUser)
{
    LoginAs(U("Admin"), U("secret"));
    EXPECT_FALSE(Login(*m_session, U("clerk"), U("wrong")));
    EXPECT_EQ(RunOn(*m_session, [] { return SessionState().User.User_name; }), U("Admin"));
}

TEST_P(UserSecurityTest, CheckUserPasswordAndIsAccountValidApplyTheLoginRules)
{
    const auto check = [&](const QString &name, const QString &password) {
        Tx11AdoConnection connection(m_database->params());
        connection.OpenConnection();
        return CheckUserPassword(connection, name, password);
    };
    EXPECT_TRUE(check(U("CLERK"), U("clerkpw")));
    EXPECT_FALSE(check(U("clerk"), U("CLERKPW")));
    EXPECT_FALSE(check(U("Clerks"), QString()));
    EXPECT_FALSE(check(U("Lapsed"), U("pw")));

    ChooseDatabase(*m_session);
    EXPECT_TRUE(Refused(QStringLiteral("IsAccountValid"), {U("clerk"), U("clerkpw")}).contains(U("log in")));
    ASSERT_TRUE(Login(*m_session, U("plain"), U("pw")));
    EXPECT_TRUE(Ok(QStringLiteral("IsAccountValid"), {U("Clerk"), U("clerkpw")}).at(0).toBool());
    EXPECT_FALSE(Ok(QStringLiteral("IsAccountValid"), {U("clerk"), U("nope")}).at(0).toBool());
    EXPECT_FALSE(Ok(QStringLiteral("IsAccountValid"), {U("Expired"), U("pw")}).at(0).toBool());
}

TEST_P(UserSecurityTest, LogTimeKeepsHundredthsAndNeverLosesALine)
{
    const struct
    {
        const char *name;
        QTime time;
        int expected;
    } times[] = {
        {"afternoon", QTime(13, 5, 7, 250), 13050725},
        {"five seconds", QTime(0, 0, 5, 0), 500},
        {"half a second", QTime(0, 0, 0, 500), 50},
        {"last hundredth of the day", QTime(23, 59, 59, 999), 23595999},
    };
    for (const auto &t : times) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(SecLogTime(t.time), t.expected);
    }

    Tx11AdoConnection connection(m_database->params());
    connection.OpenConnection();
    const QDateTime when(QDate(2024, 2, 29), QTime(9, 30, 15, 420));
    AddSecLogAt(connection, when, 4, 128, U("first"));
    AddSecLogAt(connection, when, 4, 128, U("second, same hundredth"));
    AddSecLogAt(connection, when, 2, 128, U("another user"));
    AddSecLogAt(connection, when, 2, 128, QString(120, u'x'));
    EXPECT_EQ(Rows(QStringLiteral("SELECT Log_date, Log_time, User_id, OP_Remarks FROM secLog "
                                  "ORDER BY User_id DESC, Log_time")),
              (QStringList{U("20240229|9301542|4|first"), U("20240229|9301543|4|second, same hundredth"),
                           U("20240229|9301542|2|another user"), U("20240229|9301543|2|") + QString(100, u'x')}));
}

// Many logins of one user at the same moment, from sessions working at once: every one keeps its
// line, each at a hundredth of its own; so do lines stamped with one and the same moment.
TEST_P(UserSecurityTest, ConcurrentLoginsKeepEveryLogLine)
{
    constexpr int kSessions = 8;
    constexpr int kEach = 75;
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(NewSession());
        ChooseDatabase(*sessions.back());
    }
    const QDateTime moment(QDate(2024, 3, 1), QTime(23, 59, 59, 0));
    const auto together = [&](const std::function<void(TRpcSession &)> &each) {
        std::vector<std::thread> threads;
        for (const auto &session : sessions)
            threads.emplace_back([&, session = session.get()] {
                for (int i = 0; i < kEach; ++i)
                    each(*session);
            });
        for (std::thread &thread : threads)
            thread.join();
    };
    together([&](TRpcSession &session) { EXPECT_TRUE(Login(session, U("clerk"), U("clerkpw"))); });
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM secLog WHERE User_id = 4")).toInt(), kSessions * kEach);
    together([&](TRpcSession &session) {
        RunOn(session, [&] { AddSecLogAt(SessionConnection()->Connection(), moment, 2, 128, U("same moment")); });
    });
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM secLog WHERE User_id = 2")).toInt(), kSessions * kEach);
    EXPECT_EQ(
        m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM secLog WHERE User_id = 2 AND Log_date = 20240302")).toInt(),
        kSessions * kEach - 100)
        << "the last second of the day has 100 hundredths; the other lines go into the next day";
}

// Wrong passwords are throttled per address: after the free tries each failure makes the next
// try wait, a try during the wait is refused with the reason whatever the password (and whatever
// the name), without a line in the user log, and once the wait is over the right password works
// again.
TEST_P(UserSecurityTest, WrongPasswordsAreThrottledAndTheRightOneWorksAfterTheWait)
{
    // The throttle's time stands still while the tries run, so that they all fall into waits
    // however long a try takes (under the sanitizers a good part of a second), and moves on when
    // the test says.
    std::atomic<qint64> nowMs{1000};
    SetLoginThrottleClock([&nowMs] { return nowMs.load(); });
    const auto steadyClockAgain = qScopeGuard([] { SetLoginThrottleClock({}); });
    SetLoginThrottleSettings({.FreeFailures = 3, .DelayMs = 2000, .LockMs = 3000});
    ChooseDatabase(*m_session);
    FlushLoginRefusals(); // what earlier tests left counted
    const qsizetype logged = m_folder.dailyLog().size();
    QStringList reasons;
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(Login(*m_session, U("clerk"), U("wrong %1").arg(i)));
        reasons.append(Ok(QStringLiteral("ErrorMessage")).at(0).toString());
    }
    EXPECT_EQ(reasons.first(), U("Incorrect user name or password"));
    EXPECT_TRUE(reasons.last().startsWith(U("Too many failed logins: try again in "))) << reasons.last().toStdString();
    // A session's Login_User knows the server's language (English here): the wait is said in it alone.
    EXPECT_FALSE(reasons.last().contains(U("محاولات دخول فاشلة كثيرة")));

    EXPECT_FALSE(Login(*m_session, U("clerk"), U("clerkpw"))) << "the right password waits too";
    EXPECT_FALSE(Login(*m_session, U("plain"), U("pw"))) << "another name from the same address waits";
    EXPECT_EQ(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM secLog WHERE User_id = 0")).toInt(), 4)
        << "each failure has its line; the tries refused during the wait, which looked at nothing, write none";
    // The daily log has the first refusal of the address, and the count of the others once they
    // are flushed (or their minute is over).
    QString log = m_folder.dailyLog().mid(logged);
    EXPECT_EQ(log.count(U("Login refused: the user clerk of ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(U(": Incorrect user name or password"))) << log.toStdString();
    FlushLoginRefusals();
    log = m_folder.dailyLog().mid(logged);
    EXPECT_EQ(log.count(u'\n'), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(U("\\.\\.\\. and 21 more from .* in the minute after it; the last: "
                                                  "Login refused: the user plain of "))))
        << log.toStdString();

    // The fourth failure, the first past the free ones, made the wait (DelayMs); the tries in it
    // counted none.
    nowMs += 1999;
    EXPECT_FALSE(Login(*m_session, U("clerk"), U("clerkpw"))) << "a moment before the wait is over";
    nowMs += 1;
    EXPECT_TRUE(Login(*m_session, U("clerk"), U("clerkpw")));
    EXPECT_EQ(Ok(QStringLiteral("ErrorMessage")).at(0).toString(), QString());
}

// Failures lock the address they come from, not the name: after wrong passwords for Admin from
// one address, his right password from another is accepted at once, while the failing address
// waits for every name. A login refused because the user's sessions are at their bound counts as
// a failure of its address like a wrong password.
TEST_P(UserSecurityTest, FailedLoginsMakeOnlyTheirOwnAddressWait)
{
    // The throttle's time stands still: no wait ends while the tries run.
    std::atomic<qint64> nowMs{1000};
    SetLoginThrottleClock([&nowMs] { return nowMs.load(); });
    const int previousBound = MaxSessionsPerUser();
    const auto restore = qScopeGuard([previousBound] {
        SetLoginThrottleClock({});
        SetMaxSessionsPerUser(previousBound);
    });
    SetMaxSessionsPerUser(1);
    const QString a = U("10.0.0.1"), b = U("10.0.0.2");
    const struct
    {
        const char *name;
        QString failingName; // tried 7 times from b
        QString failingPassword;
        QString from; // then this login
        QString user;
        QString password;
        const char *reason; // empty: accepted
    } cases[] = {
        {"Admin's wrong passwords from b, his right one from a", U("Admin"), U("wrong"), a, U("Admin"), U("secret"),
         ""},
        {"Admin's wrong passwords from b, his right one from b", U("Admin"), U("wrong"), b, U("Admin"), U("secret"),
         "Too many failed logins"},
        {"Admin's wrong passwords from b, another user from b", U("Admin"), U("wrong"), b, U("plain"), U("pw"),
         "Too many failed logins"},
        {"logins at the bound from b, Admin from b", U("clerk"), U("clerkpw"), b, U("Admin"), U("secret"),
         "Too many failed logins"},
        {"logins at the bound from b, Admin from a", U("clerk"), U("clerkpw"), a, U("Admin"), U("secret"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLoginThrottleSettings({.FreeFailures = 5, .DelayMs = 1000, .LockMs = 300000});
        // clerk's one session, from a third address.
        const auto clerks = NewSession(U("10.0.0.3"));
        ChooseDatabase(*clerks);
        ASSERT_TRUE(Login(*clerks, U("clerk"), U("clerkpw")));
        const auto failing = NewSession(b);
        ChooseDatabase(*failing);
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(Login(*failing, c.failingName, c.failingPassword));
        const auto trying = NewSession(c.from);
        ChooseDatabase(*trying);
        EXPECT_EQ(Login(*trying, c.user, c.password), *c.reason == 0);
        const QString reason = Ok(*trying, QStringLiteral("ErrorMessage")).at(0).toString();
        EXPECT_TRUE(reason.startsWith(U(c.reason))) << reason.toStdString();
    }
}

// Another address's password check holding the one check thread until released (at the latest
// when the object goes).
class HeldPasswordCheck
{
public:
    HeldPasswordCheck()
    {
        std::promise<void> running;
        std::future<void> started = running.get_future();
        m_thread = std::thread([this, &running] {
            RunPasswordCheck(QStringLiteral("192.0.2.99"), QStringLiteral("db/blocker"), [this, &running] {
                running.set_value();
                m_released.wait();
                return false;
            });
        });
        started.wait();
    }
    ~HeldPasswordCheck() { release(); }
    HeldPasswordCheck(const HeldPasswordCheck &) = delete;
    HeldPasswordCheck &operator=(const HeldPasswordCheck &) = delete;

    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::thread m_thread;
};

// Wrong passwords sent at the same moment from one address: each try is counted before its hash,
// so the burst hashes no more than tries one after another would (the free ones and the one that
// makes the wait), and the others are refused with the wait once those have failed. The tries
// wait for the password checks (held by another address's check) holding no database place.
TEST_P(UserSecurityTest, ABurstOfTriesFromOneAddressHashesOnlyItsFreeTries)
{
    std::atomic<qint64> nowMs{1000};
    SetLoginThrottleClock([&nowMs] { return nowMs.load(); });
    const int previousThreads = PasswordCheckThreads();
    const auto restore = qScopeGuard([previousThreads] {
        SetLoginThrottleClock({});
        SetPasswordCheckThreads(previousThreads);
    });
    SetLoginThrottleSettings({.FreeFailures = 3, .DelayMs = 1000, .LockMs = 300000});
    SetPasswordCheckThreads(1);
    HeldPasswordCheck blocker;
    constexpr int kTries = 12;
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < kTries; ++i) {
        sessions.push_back(NewSession(QStringLiteral("10.0.0.9")));
        ChooseDatabase(*sessions.back());
    }
    const qint64 hashes = PasswordHashesComputed();
    std::atomic<int> refusedAtOnce{0};
    std::vector<std::thread> tries;
    for (const auto &session : sessions)
        tries.emplace_back([&, session = session.get()] {
            if (!Login(*session, QStringLiteral("clerk"), QStringLiteral("wrong")))
                refusedAtOnce += Ok(*session, QStringLiteral("ErrorMessage"))
                                     .at(0)
                                     .toString()
                                     .startsWith(QStringLiteral("Too many failed logins"));
        });
    // The free tries and the one that makes the wait wait for the one check thread; the others
    // wait for them to end.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return PasswordChecksWaiting() == 4; }));
    // Read once it settles (under load one place was seen counted for a moment): places the
    // waiting tries held would stay counted while their checks wait.
    EXPECT_TRUE(vhtest::WaitUntil([] { return HeldSessionDbPlaces() == 0; }))
        << "the tries waiting for their hash hold no database place";
    blocker.release();
    for (std::thread &thread : tries)
        thread.join();
    EXPECT_EQ(PasswordHashesComputed(), hashes + 4);
    EXPECT_EQ(refusedAtOnce.load(), kTries - 4);
}

// Right passwords sent at the same moment from one address (an office behind one address starting
// its day), more than the tries left before a wait: those past them wait for the ones in flight,
// past the short wait a counted failure allows, and every one logs in; no hash more runs at once.
TEST_P(UserSecurityTest, ABurstOfRightPasswordsFromOneAddressWaitsAndLogsIn)
{
    const int previousThreads = PasswordCheckThreads();
    const auto restore = qScopeGuard([previousThreads] { SetPasswordCheckThreads(previousThreads); });
    SetLoginThrottleSettings({.FreeFailures = 3, .DelayMs = 1, .LockMs = 300000, .CleanWaitMs = 600000});
    SetPasswordCheckThreads(1);
    HeldPasswordCheck blocker;
    constexpr int kTries = 6;
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < kTries; ++i) {
        sessions.push_back(NewSession(QStringLiteral("10.0.0.10")));
        ChooseDatabase(*sessions.back());
    }
    std::atomic<int> accepted{0};
    std::vector<std::thread> tries;
    for (const auto &session : sessions)
        tries.emplace_back([&, session = session.get()] {
            accepted += Login(*session, QStringLiteral("clerk"), QStringLiteral("clerkpw"));
        });
    // The free tries and the one that makes the wait are in flight; the other two wait for them.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return PasswordChecksWaiting() == 4 && LoginTriesWaiting() == 2; }));
    blocker.release();
    for (std::thread &thread : tries)
        thread.join();
    EXPECT_EQ(accepted.load(), kTries);
}

// Tries of one address past those it may have in flight wait, and when one in flight ends the
// next to go is chosen by the rule of the password checks, not by whichever waiter wakes first: an
// account that logged in lately from the address (the administrator at his workstation, behind
// the address of an office whose programs log in a burst of sessions), then the account with fewest
// tries in flight, then the try that came first. The throttle's bound is kept: one goes in flight
// for the one that ended.
TEST(LoginThrottleTurns, TheTryToGoInFlightIsChosenByAccount)
{
    struct Case
    {
        const char *name;
        const char *inFlight; // the accounts of the tries in flight, the first to end first
        const char *waiting; // then the accounts of the tries that wait, in the order they came
        const char *knownHere; // accounts that logged in lately from the address
        const char *knownElsewhere; // accounts that logged in lately from another address only
        const char *first; // the account of the try that goes in flight when one ends
    };
    const Case cases[] = {
        {"an account known at the address before a burst", "c c c c", "c c a", "a", "", "a"},
        {"the account with fewest in flight", "c c c c", "c c b", "", "", "b"},
        {"of equals, the try that came first", "c c a a", "c a", "", "", "c"},
        {"of equals, one known at the address", "c c a a", "c a", "a", "", "a"},
        {"of equals, one known at another address only", "c c a a", "c a", "", "a", "c"},
    };
    const auto restore = qScopeGuard([] {
        SetLoginThrottleSettings({});
        ForgetLoginAddresses();
    });
    SetLoginThrottleSettings({.FreeFailures = 3, .DelayMs = 1, .LockMs = 300000, .CleanWaitMs = 600000});
    const QString database = U("turns");
    const auto letters = [](const char *text) { return U(text).split(u' ', Qt::SkipEmptyParts); };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLoginAddresses();
        const QString address = U("10.0.8.%1").arg(++number);
        for (const QString &known : letters(c.knownHere))
            NoteLoginFrom(address, LoginAccountKey(database, known));
        for (const QString &known : letters(c.knownElsewhere))
            NoteLoginFrom(U("10.0.9.1"), LoginAccountKey(database, known));
        const QStringList inFlight = letters(c.inFlight);
        for (const QString &account : inFlight)
            ASSERT_EQ(BeginLoginTry(database, account, address), 0);
        std::mutex mutex;
        QStringList entered;
        std::vector<std::thread> waiting;
        for (const QString &account : letters(c.waiting)) {
            waiting.emplace_back([&, account] {
                EXPECT_EQ(BeginLoginTry(database, account, address), 0);
                const std::lock_guard lock(mutex);
                entered.append(account);
            });
            const int count = int(waiting.size());
            ASSERT_TRUE(vhtest::WaitUntil([count] { return LoginTriesWaiting() == count; }));
        }
        const auto enteredCount = [&] {
            const std::lock_guard lock(mutex);
            return entered.size();
        };
        EndLoginTry(database, inFlight.first(), address, false, false);
        EXPECT_TRUE(vhtest::WaitUntil([&] { return enteredCount() == 1; }));
        {
            const std::lock_guard lock(mutex);
            EXPECT_EQ(entered.join(u' '), U(c.first));
        }
        // The rest end, letting the others in, and theirs end too, counting nothing.
        for (const QString &account : inFlight.mid(1))
            EndLoginTry(database, account, address, false, false);
        for (std::thread &thread : waiting)
            thread.join();
        for (const QString &account : entered)
            EndLoginTry(database, account, address, false, false);
    }
}

// A login that cannot succeed, its user's sessions at their bound or the session on the login
// reserve while the user has one, is refused before its password is looked at: it costs no
// password hash, whether the password is right or not.
TEST_P(UserSecurityTest, ALoginTheUsersSessionsRefuseCostsNoHash)
{
    const int previousBound = MaxSessionsPerUser();
    const auto restore = qScopeGuard([previousBound] { SetMaxSessionsPerUser(previousBound); });
    const auto clerks = NewSession();
    ChooseDatabase(*clerks);
    qint64 hashes = PasswordHashesComputed();
    ASSERT_TRUE(Login(*clerks, U("clerk"), U("clerkpw")));
    EXPECT_EQ(PasswordHashesComputed(), hashes + 1) << "a login that may succeed checks its password";
    const struct
    {
        const char *name;
        int bound;
        bool onReserve;
        QString password;
        const char *reason;
    } cases[] = {
        {"at the bound, the right password", 1, false, U("clerkpw"), "This user already has 1 session logged in"},
        {"at the bound, a wrong password", 1, false, U("wrong"), "This user already has 1 session logged in"},
        {"on the login reserve", 32, true, U("clerkpw"), "The server is short of open files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetMaxSessionsPerUser(c.bound);
        const auto session = NewSession();
        session->setOnLoginReserve(c.onReserve);
        ChooseDatabase(*session);
        hashes = PasswordHashesComputed();
        EXPECT_FALSE(Login(*session, U("clerk"), c.password));
        EXPECT_EQ(PasswordHashesComputed(), hashes);
        const QString reason = Ok(*session, QStringLiteral("ErrorMessage")).at(0).toString();
        EXPECT_TRUE(reason.startsWith(U(c.reason))) << reason.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Names and deletion checks
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, IsUserNameValidComparesNamesIgnoringCase)
{
    ChooseDatabase(*m_session);
    const struct
    {
        const char *name;
        int userId;
        QString userName;
        bool valid;
    } cases[] = {
        {"another user's name in other case", 0, U("ADMIN"), false},
        {"a group's name", 4, U("clerks"), false},
        {"the account's own name", 2, U("admin"), true},
        {"a new name", 0, U("newcomer"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ok(QStringLiteral("IsUserNameValid"), {c.userId, c.userName}).at(0).toBool(), c.valid);
    }
}

TEST_P(UserSecurityTest, CanDeleteUserRefusesAGroupWithMembersAndTheLastUser)
{
    LoginAs(U("Admin"), U("secret"));
    AddAccount(20, 0, U("Empty group"), QString(), 4095);
    EXPECT_FALSE(Ok(QStringLiteral("CanDeleteUser"), {3, true}).at(0).toBool()) << "group with members";
    EXPECT_TRUE(Ok(QStringLiteral("CanDeleteUser"), {20, true}).at(0).toBool()) << "empty group";
    EXPECT_TRUE(Ok(QStringLiteral("CanDeleteUser"), {4, false}).at(0).toBool()) << "one of several users";

    m_db->exec(QStringLiteral("DELETE FROM secUsers WHERE Parent_id > 0 AND User_id <> 2"));
    EXPECT_FALSE(Ok(QStringLiteral("CanDeleteUser"), {2, false}).at(0).toBool()) << "the only user";
}

// ---------------------------------------------------------------------------------------------
// Rights texts
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, GetAccountInfoAnswersForTheSessionsOwnUser)
{
    ChooseDatabase(*m_session);
    Refused(QStringLiteral("GetAccountInfo"), {U("clerk"), QJsonValue(), QJsonValue()});
    ASSERT_TRUE(Login(*m_session, U("clerk"), U("clerkpw")));

    const QJsonArray answer = Ok(QStringLiteral("GetAccountInfo"), {U("Clerk"), QJsonValue(), QJsonValue()});
    EXPECT_EQ(answer.at(1).toString(), U("4|clerk|3|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE")) << "Features 36";
    EXPECT_EQ(answer.at(2).toString(), U("Setup_Owners|TRUE|TRUE|FALSE|FALSE|Cash_Book|TRUE|FALSE|FALSE|FALSE"));

    EXPECT_TRUE(
        Refused(QStringLiteral("GetAccountInfo"), {U("Admin"), QJsonValue(), QJsonValue()}).contains(U("permission")));
}

TEST_P(UserSecurityTest, GetUserInfoSendsEncodedTextsWithoutTheParent)
{
    LoginAs(U("clerk"), U("clerkpw")); // CanAddUser without CanEditPerm
    QJsonArray answer = Ok(QStringLiteral("GetUserInfo"), {4, QJsonValue(), QJsonValue()});
    EXPECT_EQ(DecodeFreeText(answer.at(1).toString()), U("4|clerk|0|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE"));
    EXPECT_EQ(DecodeFreeText(answer.at(2).toString()),
              U("Setup_Owners|TRUE|TRUE|FALSE|FALSE|Cash_Book|TRUE|FALSE|FALSE|FALSE"));

    answer = Ok(QStringLiteral("GetUserInfo"), {9, QJsonValue(), QJsonValue()});
    EXPECT_EQ(DecodeFreeText(answer.at(1).toString()), U("9|مدير|0|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"));
    EXPECT_EQ(answer.at(2).toString(), QString());

    answer = Ok(QStringLiteral("GetUserInfo"), {99, QJsonValue(), QJsonValue()});
    EXPECT_EQ(answer.at(1).toString(), QString()) << "no such account";

    // Neither CanEditPerm nor CanAddUser: only the user's own.
    const auto plain = NewSession();
    ChooseDatabase(*plain);
    ASSERT_TRUE(Login(*plain, U("plain"), U("pw")));
    EXPECT_FALSE(Ok(*plain, QStringLiteral("GetUserInfo"), {8, QJsonValue(), QJsonValue()}).at(1).toString().isEmpty());
    EXPECT_FALSE(Call(*plain, QStringLiteral("GetUserInfo"), {4, QJsonValue(), QJsonValue()}).error.isEmpty());
}

TEST_P(UserSecurityTest, UpdateAccountInfoStoresFlagsAndScreensForOneUserInOneTransaction)
{
    LoginAs(U("Admin"), U("secret"));
    const auto update = [&](int userId, const char *userText, const char *screenText) {
        const TAnswer answer = Call(QStringLiteral("UpdateAccountInfo"),
                                    {userId, EncodeFreeText(U(userText)), EncodeFreeText(U(screenText))});
        EXPECT_TRUE(answer.error.isEmpty()) << answer.error.toStdString();
        return answer.result.at(0).toBool();
    };
    const auto account = [&] {
        return Rows(QStringLiteral("SELECT User_name, Parent_id, Features FROM secUsers WHERE User_id = 4"));
    };
    const auto screens = [&] {
        return Rows(
            QStringLiteral("SELECT Sec_ID, Sec_name, Features FROM secUsersList WHERE User_id = 4 ORDER BY Sec_ID"));
    };
    const QStringList storedScreens = screens();

    // A blank screen text changes the name and flags only.
    EXPECT_TRUE(update(4, "4|Clerk One|3|FALSE|FALSE|FALSE|FALSE|TRUE|TRUE", ""));
    EXPECT_EQ(account(), QStringList{U("Clerk One|3|48")});
    EXPECT_EQ(screens(), storedScreens);

    // Three screens replace the user's rows, numbered 1, 2, 3; the id inside the text plays no part.
    EXPECT_TRUE(update(4, "77|clerk|0|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE",
                       "Setup_Owners|TRUE|FALSE|FALSE|FALSE|Cash_Book|TRUE|TRUE|TRUE|TRUE|"
                       "Rent_Services|FALSE|FALSE|TRUE|FALSE|"));
    EXPECT_EQ(account(), QStringList{U("clerk|3|36")});
    EXPECT_EQ(screens(), (QStringList{U("1|Setup_Owners|1"), U("2|Cash_Book|15"), U("3|Rent_Services|4")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id = 77")), QStringList{U("0")});

    // A statement failing after the old rows were deleted leaves everything as it was.
    m_db->exec(QStringLiteral("CREATE UNIQUE INDEX test_screen_names ON secUsersList (User_id, Sec_name)"));
    EXPECT_FALSE(update(4, "4|renamed|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE", "A|TRUE|TRUE|TRUE|TRUE|A|TRUE|TRUE|TRUE|TRUE"));
    EXPECT_EQ(account(), QStringList{U("clerk|3|36")});
    EXPECT_EQ(screens().size(), 3);
    EXPECT_FALSE(Ok(QStringLiteral("ErrorMessage")).at(0).toString().isEmpty());

    // No such user: nothing is made (a new row would be a group).
    EXPECT_FALSE(update(50, "50|ghost|0|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE", ""));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM secUsers WHERE User_id = 50")), QStringList{U("0")});
}

TEST_P(UserSecurityTest, RightsMethodsRefuseAUserWithoutTheRight)
{
    LoginAs(U("clerk"), U("clerkpw")); // CanAddUser and CanViewUserLog only
    const struct
    {
        const char *method;
        QJsonArray params;
    } cases[] = {
        {"UpdateAccountInfo", {4, EncodeFreeText(U("4|clerk|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")), QString()}},
        {"OverrideChildrenPremissions", {3, 63}},
        {"CopyUserPermitions", {2, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(Refused(QString::fromLatin1(c.method), c.params),
                  U("You do not have the right to call TUserSecurity.%1: it needs CanEditPerm").arg(U(c.method)));
    }
    EXPECT_EQ(Rows(QStringLiteral("SELECT Features FROM secUsers WHERE User_id = 4")), QStringList{U("36")});

    const auto plain = NewSession(); // no CanViewUserLog either
    ChooseDatabase(*plain);
    ASSERT_TRUE(Login(*plain, U("plain"), U("pw")));
    RunOn(*plain, [] { SessionState().RightToLeft = true; });
    EXPECT_EQ(Call(*plain, QStringLiteral("CLearUserLog"), {4, 20240101, 20241231}).error,
              U("ليس لديك الصلاحية لاستدعاء TUserSecurity.CLearUserLog: يلزم CanViewUserLog و User_Log: Delete"));
}

TEST_P(UserSecurityTest, CLearUserLogRemovesTheUsersRowsOfThePeriodWithBothEnds)
{
    for (const int date : {20240131, 20240201, 20240215, 20240229, 20240301}) {
        for (const int user : {7, 4})
            m_db->exec(QStringLiteral("INSERT INTO secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                                      "VALUES (?, 1000000, ?, 128, 'x')"),
                       {date, user});
    }
    LoginAs(U("clerk"), U("clerkpw"));
    EXPECT_TRUE(Ok(QStringLiteral("CLearUserLog"), {7, 20240201, 20240229}).at(0).toBool());
    EXPECT_EQ(Rows(QStringLiteral("SELECT Log_date FROM secLog WHERE User_id = 7 ORDER BY Log_date")),
              (QStringList{U("20240131"), U("20240301")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM secLog WHERE User_id = 4")).value(0), U("6"))
        << "the login line and the five rows of user 4";
}

TEST_P(UserSecurityTest, GetUserMainPermAndOverrideChildrenPremissions)
{
    LoginAs(U("Admin"), U("secret"));
    EXPECT_EQ(Ok(QStringLiteral("GetUserMainPerm"), {4, 99}), (QJsonArray{QJsonValue(), 36}));
    EXPECT_EQ(Ok(QStringLiteral("GetUserMainPerm"), {404, 99}), (QJsonArray{QJsonValue(), 0}));

    const auto members = [&] {
        return Rows(QStringLiteral("SELECT DISTINCT Features FROM secUsers WHERE Parent_id = 3"));
    };
    EXPECT_TRUE(Ok(QStringLiteral("OverrideChildrenPremissions"), {3, 48}).at(0).toBool());
    EXPECT_EQ(members(), QStringList{U("48")});
    EXPECT_TRUE(Ok(QStringLiteral("OverrideChildrenPremissions"), {3, 0}).at(0).toBool()) << "the group's own";
    EXPECT_EQ(members(), QStringList{U("36")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT Features FROM secUsers WHERE User_id IN (1, 2) ORDER BY User_id")),
              (QStringList{U("4095"), U("63")}));
}

TEST_P(UserSecurityTest, CopyUserPermitionsReturnsItsRealResult)
{
    LoginAs(U("Admin"), U("secret"));
    EXPECT_FALSE(Ok(QStringLiteral("CopyUserPermitions"), {2, 4}).at(0).toBool()) << "no archive tables";
    EXPECT_FALSE(Ok(QStringLiteral("ErrorMessage")).at(0).toString().isEmpty());

    m_db->exec(QStringLiteral("CREATE TABLE SecFolderDoc (Folder_Id INT, Doc_Id INT, User_Id INT, Folder_perm INT, "
                              "Doc_Perm INT)"));
    for (const auto &[folder, doc, user, folderPerm, docPerm] :
         {std::tuple{1, 1, 2, 7, 9}, std::tuple{1, 2, 2, 5, 3}, std::tuple{1, 1, 4, 0, 0}, std::tuple{2, 1, 4, 1, 1}})
        m_db->exec(QStringLiteral("INSERT INTO SecFolderDoc VALUES (?, ?, ?, ?, ?)"),
                   {folder, doc, user, folderPerm, docPerm});
    EXPECT_TRUE(Ok(QStringLiteral("CopyUserPermitions"), {2, 4}).at(0).toBool());
    EXPECT_EQ(Ok(QStringLiteral("ErrorMessage")).at(0).toString(), QString()) << "cleared by the call";
    EXPECT_EQ(Rows(QStringLiteral("SELECT Folder_Id, Doc_Id, Folder_perm, Doc_Perm FROM SecFolderDoc WHERE User_Id = 4 "
                                  "ORDER BY Folder_Id, Doc_Id")),
              (QStringList{U("1|1|7|9"), U("2|1|1|1")}));
}

// ---------------------------------------------------------------------------------------------
// Settings rows
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, FirmInfoAndVoucherFootersLiveInSettingsRows)
{
    LoginAs(U("Admin"), U("secret"));
    const QJsonValue out;
    EXPECT_EQ(Ok(QStringLiteral("GetFirmInfo"), {U("Admin"), out, out, out, out}),
              (QJsonArray{QJsonValue(), U(" "), U(""), U(""), U("")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT Setting_id, Setting_name, Setting_value FROM Settings ORDER BY Setting_id")),
              (QStringList{U("7|Firm| "), U("8|Fax|<null>"), U("9|Phone|<null>"), U("10|Adress|<null>")}));

    Ok(QStringLiteral("SaveFirmInfo"), {U("ignored"), U("شركة النور"), U("011-1"), U("011-2"), U("Riyadh")});
    EXPECT_EQ(Ok(QStringLiteral("GetFirmInfo"), {QString(), out, out, out, out}),
              (QJsonArray{QJsonValue(), U("شركة النور"), U("011-1"), U("011-2"), U("Riyadh")}));

    QJsonArray footers{QString()};
    for (int i = 0; i < 10; ++i)
        footers.append(out);
    QJsonArray expected{QJsonValue()};
    for (int i = 0; i < 10; ++i)
        expected.append(QString());
    EXPECT_EQ(Ok(QStringLiteral("GetVoucherFooter"), footers), expected);

    QJsonArray save{QString()};
    expected = QJsonArray{QJsonValue()};
    for (int i = 1; i <= 5; ++i) {
        save.append(QStringLiteral("credit %1").arg(i));
        expected.append(QStringLiteral("credit %1").arg(i));
    }
    for (int i = 1; i <= 5; ++i) {
        save.append(QStringLiteral("مدين %1").arg(i));
        expected.append(QStringLiteral("مدين %1").arg(i));
    }
    Ok(QStringLiteral("SaveVoucherFooter"), save);
    EXPECT_EQ(Ok(QStringLiteral("GetVoucherFooter"), footers), expected);
    EXPECT_EQ(Rows(QStringLiteral("SELECT Setting_id, Setting_name, Setting_value FROM Settings "
                                  "WHERE Setting_id IN (11, 15, 16, 20) ORDER BY Setting_id")),
              (QStringList{U("11|crFooter1|credit 1"), U("15|crFooter5|credit 5"), U("16|DebFooter1|مدين 1"),
                           U("20|DebFooter5|مدين 5")}));
}

// A text longer than the column a method writes it into is refused in the same words on both
// engines (the file engine would keep it whole) and nothing of the call is stored; a text of the
// column's length in Arabic letters, two bytes each, still fits.
TEST_P(UserSecurityTest, TextsLongerThanTheirColumnsAreRefusedAndNothingIsStored)
{
    LoginAs(U("Admin"), U("secret"));
    Ok(QStringLiteral("SaveFirmInfo"), {QString(), U("Firm"), U("fax"), U("phone"), U("address")});
    QJsonArray footers{QString()};
    for (int i = 0; i < 10; ++i)
        footers.append(U("footer"));
    Ok(QStringLiteral("SaveVoucherFooter"), footers);
    const QString longName(51, u'n');
    const QString longValue(129, u'v');
    QJsonArray longFooters = footers;
    longFooters[10] = longValue; // the last line, after nine that fit
    const QString flags = U("|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE");
    const struct
    {
        const char *method;
        QJsonArray params;
        QString column; // empty: the call is taken
        int length;
    } cases[] = {
        {"SaveFirmInfo", {QString(), U("Firm"), U("fax"), U("phone"), longValue}, U("Setting_value"), 128},
        {"SaveFirmInfo", {QString(), QString(128, QChar(0x0645)), U("fax"), U("phone"), U("address")}, {}, 0},
        {"SaveVoucherFooter", longFooters, U("Setting_value"), 128},
        {"UpdateAccountInfo", {4, EncodeFreeText(U("4|") + longName + flags), QString()}, U("User_name"), 50},
        {"UpdateAccountInfo",
         {4, EncodeFreeText(U("4|clerk") + flags),
          EncodeFreeText(U("Setup_Owners|TRUE|TRUE|TRUE|TRUE|") + longName + U("|TRUE|TRUE|TRUE|TRUE|"))},
         U("Sec_name"),
         50},
    };
    const auto stored = [&] {
        return Rows(QStringLiteral("SELECT Setting_id, Setting_value FROM Settings ORDER BY Setting_id"))
            + Rows(QStringLiteral("SELECT User_id, User_name, Features FROM secUsers ORDER BY User_id"))
            + Rows(QStringLiteral(
                "SELECT User_id, Sec_ID, Sec_name, Features FROM secUsersList ORDER BY User_id, Sec_ID"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + ": " + c.column.toStdString());
        const QStringList before = stored();
        const TAnswer answer = Call(QString::fromLatin1(c.method), c.params);
        // UpdateAccountInfo answers False and keeps the reason for ErrorMessage; the others fail the call.
        const QString error = answer.error.isEmpty() ? Ok(QStringLiteral("ErrorMessage")).at(0).toString()
                                                     : answer.error;
        if (c.column.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_NE(stored(), before);
            continue;
        }
        EXPECT_EQ(error, TextTooLongText(c.column, c.length));
        EXPECT_EQ(stored(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// The employee login of the document archive
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, LoginEmployeeAnswersFromTheArchiveTables)
{
    LoginAs(U("Admin"), U("secret"));
    const auto employeeLogin = [&](const char *id, const char *password) {
        return Ok(QStringLiteral("Login_Employee"),
                  {EncodeFreeText(U(id)), EncodeFreeText(U(password)), QJsonValue(), QJsonValue(), QJsonValue(),
                   QJsonValue()});
    };
    EXPECT_EQ(employeeLogin("5", "pw"), (QJsonArray{false, false, 0, U("0"), QString()})) << "no archive tables";

    m_db->exec(
        QStringLiteral("CREATE TABLE Employees (Emp_id NUMERIC(19,4), Password VARCHAR(30), AllowLogin SMALLINT, "
                       "IsManager SMALLINT, Manage_Group_ID INT, Manage_Dept_ID NUMERIC(19,4))"));
    m_db->exec(QStringLiteral("INSERT INTO Employees VALUES (5, 'pw', 1, 1, 3, 10), (6, 'pw', 0, 0, 0, 0)"));
    m_db->exec(QStringLiteral("CREATE TABLE EmpUsers (Emp_id INT, Emp_Name VARCHAR(50))"));
    m_db->exec(QStringLiteral("INSERT INTO EmpUsers VALUES (77, '5')"));
    m_db->exec(QStringLiteral("CREATE TABLE Firms (Firm_id NUMERIC(19,4), Parent_id NUMERIC(19,4))"));
    // 10 has 11 and 12, 11 has 13; 13 points back at 10.
    m_db->exec(QStringLiteral("INSERT INTO Firms VALUES (11, 10), (12, 10), (13, 11), (10, 13)"));
    m_db->exec(QStringLiteral("DELETE FROM secLog"));

    const QJsonArray ok = employeeLogin("5", "pw");
    EXPECT_EQ((QJsonArray{ok.at(0), ok.at(1), ok.at(2), ok.at(3)}), (QJsonArray{true, true, 3, U("10")}));
    const QStringList firms = ok.at(4).toString().split(u',');
    EXPECT_EQ(firms.value(0), U("10"));
    EXPECT_EQ(QSet<QString>(firms.begin(), firms.end()), (QSet<QString>{U("10"), U("11"), U("12"), U("13")}));
    EXPECT_EQ(firms.size(), 4) << "a loop in the firms is not followed twice";

    EXPECT_FALSE(employeeLogin("5", "PW").at(0).toBool());
    EXPECT_FALSE(employeeLogin("6", "pw").at(0).toBool()) << "AllowLogin 0";
    EXPECT_EQ(Rows(QStringLiteral("SELECT User_id, Sec_ID, OP_Remarks FROM secLog ORDER BY Log_time")),
              (QStringList{U("77|128|Log in  success of Emp  ID :5"), U("0|128|Log in Failed of Emp ID :5"),
                           U("0|128|Log in Failed of Emp ID :6")}));
    EXPECT_TRUE(RunOn(*m_session, [] { return SessionState().User.User_id == 2; })) << "the session's login stays";
}

// ---------------------------------------------------------------------------------------------
// The users table through a provider
// ---------------------------------------------------------------------------------------------

TEST_P(UserSecurityTest, PacketsCarryTheTokenAndAFlagsOnlySaveKeepsThePassword)
{
    const TzSecUserInfo admin = SessionUser(2, U("Admin"), 63);
    const QString token = StoredPasswordToken();
    const auto [packet, results] = WithProvider(kUsersSql, admin, [&](TSqlProvider &provider) {
        const TDataPacket packet = ClientPacket(provider);
        QList<TApplyResult> results;
        // Unchanged password field, and a client that sends the token back as it got it.
        results.append(provider.ApplyUpdates(DeltaOf(packet, ModifyRow(packet, 4, {{U("Features"), 48}})), 0));
        results.append(provider.ApplyUpdates(
            DeltaOf(packet, ModifyRow(packet, 4, {{U("Features"), 36}, {U("User_pass"), token}})), 0));
        return std::pair{packet, results};
    });
    const int pass = packet.Fields.IndexOf(U("User_pass"));
    EXPECT_EQ(PacketRow(packet, U("User_id"), 4).value(pass).toString(), token);
    EXPECT_TRUE(PacketRow(packet, U("User_id"), 3).value(pass).isNull()) << "a group has no password";
    for (const TApplyResult &result : results) {
        EXPECT_EQ(result.ErrorCount, 0) << (result.Errors.isEmpty() ? "" : result.Errors[0].Message.toStdString());
        EXPECT_FALSE(CarriesPassword(result, packet));
    }
    EXPECT_TRUE(VerifyPassword(U("clerkpw"), StoredPassword(4)));
    ChooseDatabase(*m_session);
    EXPECT_TRUE(Login(*m_session, U("clerk"), U("clerkpw")));
}

TEST_P(UserSecurityTest, APasswordSentThroughTheProviderIsStoredAsAHashThatNeverComesBack)
{
    const TzSecUserInfo admin = SessionUser(2, U("Admin"), 63);
    const auto results = WithProvider(kUsersSql, admin, [&](TSqlProvider &provider) {
        const TDataPacket packet = ClientPacket(provider);
        QList<std::pair<TDataPacket, TApplyResult>> results;
        const auto apply = [&](const TDeltaRow &row) {
            results.append({packet, provider.ApplyUpdates(DeltaOf(packet, row), 0)});
        };
        apply(ModifyRow(packet, 4, {{U("User_pass"), LetterPairEncode(U("new pw"))}}));
        apply(InsertRow(packet,
                        {{U("User_id"), 30},
                         {U("Parent_id"), 3},
                         {U("User_name"), U("newbie")},
                         {U("User_pass"), LetterPairEncode(U("كلمة"))},
                         {U("Features"), 36}}));
        apply(InsertRow(packet, {{U("User_id"), 31}, {U("User_name"), U("New group")}}));
        return results;
    });
    for (const auto &[packet, result] : results) {
        EXPECT_EQ(result.ErrorCount, 0) << (result.Errors.isEmpty() ? "" : result.Errors[0].Message.toStdString());
        EXPECT_FALSE(CarriesPassword(result, packet));
    }
    EXPECT_TRUE(IsPasswordHash(StoredPassword(4)));
    EXPECT_EQ(Rows(QStringLiteral("SELECT User_id, Parent_id, User_name, Features, Expired FROM secUsers "
                                  "WHERE User_id >= 30 ORDER BY User_id")),
              (QStringList{U("30|3|newbie|36|0"), U("31|0|New group|4095|0")}));
    EXPECT_TRUE(StoredPassword(31).isEmpty());

    ChooseDatabase(*m_session);
    EXPECT_FALSE(Login(*m_session, U("clerk"), U("clerkpw")));
    EXPECT_TRUE(Login(*m_session, U("clerk"), U("new pw")));
    EXPECT_TRUE(Login(*m_session, U("Newbie"), U("كلمة")));
}

TEST_P(UserSecurityTest, UsersTableChangesNeedTheSessionUsersRights)
{
    const QString screensSql = QStringLiteral("SELECT * FROM secUsersList ORDER BY User_id, Sec_ID");
    using TBuild = std::function<TDeltaRow(const TDataPacket &)>;
    const struct
    {
        const char *name;
        std::optional<int> features; // the session user's; none: not logged in
        QString sql;
        TBuild row;
        QString message;
    } cases[] = {
        {"user added without CanAddUser", 63 & ~4, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p,
                              {{U("User_id"), 40},
                               {U("Parent_id"), 3},
                               {U("User_name"), U("x")},
                               {U("User_pass"), LetterPairEncode(U("pw"))}});
         },
         U("You don't have permission to do this task")},
        {"group added without CanAddGroup", 63 & ~1, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p, {{U("User_id"), 40}, {U("Parent_id"), 0}, {U("User_name"), U("g")}});
         },
         U("You don't have permission to do this task")},
        {"group added before login", std::nullopt, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p, {{U("User_id"), 40}, {U("User_name"), U("g")}});
         },
         U("You don't have permission to do this task")},
        {"account changed without CanEditPerm", 63 & ~16, kUsersSql,
         [](const TDataPacket &p) {
             return ModifyRow(p, 4, {{U("Features"), 63}});
         },
         U("You have no premission to do this task")},
        {"user deleted without CanDelUser", 63 & ~8, kUsersSql, [](const TDataPacket &p) { return DeleteRow(p, 8); },
         U("You don't have permission to do this task")},
        {"group deleted without CanDelGroup, claiming to be a user", 63 & ~2, kUsersSql,
         [](const TDataPacket &p) {
             return DeleteRow(p, 3, {{U("Parent_id"), 1}});
         },
         U("You don't have permission to do this task")},
        {"screen rights changed without CanEditPerm", 63 & ~16, screensSql,
         [](const TDataPacket &p) {
             return TDeltaRow{
                 1,
                 ukInsert,
                 {},
                 DeltaValues(
                     p, {{U("User_id"), 8}, {U("Sec_ID"), 1}, {U("Sec_name"), U("Cash_Book")}, {U("Features"), 15}})};
         },
         U("You have no premission to do this task")},
        {"name with a bar", 63, kUsersSql,
         [](const TDataPacket &p) {
             return ModifyRow(p, 4, {{U("User_name"), U("a|b")}});
         },
         U("A group or user name may not contain \"|\"")},
        {"new user with the stored-password token", 63, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p,
                              {{U("User_id"), 40},
                               {U("Parent_id"), 3},
                               {U("User_name"), U("x")},
                               {U("User_pass"), StoredPasswordToken()}});
         },
         U("A new user needs a password of its own")},
        // A new account is saved with its flags: CanAddUser alone does not make one.
        {"user added with CanAddUser alone", 4, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p, {{U("User_id"), 41}, {U("Parent_id"), 3}, {U("User_name"), U("n")}});
         },
         U("You don't have permission to do this task")},
        // The rights each change needs are enough.
        {"user added with CanAddUser and CanEditPerm", 4 | 16, kUsersSql,
         [](const TDataPacket &p) {
             return InsertRow(p, {{U("User_id"), 41}, {U("Parent_id"), 3}, {U("User_name"), U("n")}});
         },
         QString()},
        {"user deleted with CanDelUser only", 8, kUsersSql, [](const TDataPacket &p) { return DeleteRow(p, 41); },
         QString()},
        {"group deleted with CanDelGroup only", 2, kUsersSql, [](const TDataPacket &p) { return DeleteRow(p, 1); },
         QString()},
    };
    const auto snapshot = [&] {
        return Rows(QStringLiteral("SELECT * FROM secUsers ORDER BY User_id"))
            + Rows(QStringLiteral("SELECT * FROM secUsersList ORDER BY User_id, Sec_ID"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = snapshot();
        std::optional<TzSecUserInfo> user;
        if (c.features)
            user = SessionUser(2, U("Admin"), *c.features);
        const TApplyResult result = WithProvider(c.sql, user, [&](TSqlProvider &provider) {
            const TDataPacket packet = ClientPacket(provider);
            return provider.ApplyUpdates(DeltaOf(packet, c.row(packet)), 0);
        });
        if (c.message.isEmpty()) {
            EXPECT_EQ(result.ErrorCount, 0) << (result.Errors.isEmpty() ? "" : result.Errors[0].Message.toStdString());
            EXPECT_NE(snapshot(), before);
            continue;
        }
        ASSERT_EQ(result.ErrorCount, 1);
        EXPECT_EQ(result.Errors.value(0).Message, c.message);
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
