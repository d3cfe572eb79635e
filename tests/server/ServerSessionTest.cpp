// Sessions keep to themselves: what one client's session does on the server (naming the
// server's default database before login, among others) changes neither the process-wide
// values of the server program (its reading order, current connection settings, last opened
// engine) nor another session's language or database, and asks no question on the server.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/SqlDialect.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Server_Schema.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Session_Connection.h"
#include "server/storage/Session_Places.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "support/ThreadOwnership.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Records every question the database routines put to the server's windows, for the life of
// the object; the hooks in force before come back after.
class QuestionRecorder
{
public:
    QuestionRecorder() : m_previous(DbLifeHooks())
    {
        TDbLifeHooks hooks = m_previous;
        hooks.askLanguage = [this] {
            record(U("language"));
            return std::optional<bool>(false);
        };
        hooks.confirm = [this](const QString &question) {
            record(U("confirm: ") + question);
            return true;
        };
        hooks.newConnectionWizard = [this] {
            record(U("wizard"));
            return std::optional<TMMConnectionSettings>();
        };
        SetDbLifeHooks(hooks);
    }
    ~QuestionRecorder() { SetDbLifeHooks(m_previous); }
    QuestionRecorder(const QuestionRecorder &) = delete;
    QuestionRecorder &operator=(const QuestionRecorder &) = delete;

    QStringList asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    void record(const QString &question)
    {
        const std::lock_guard lock(m_mutex);
        m_asked.append(question);
    }

    TDbLifeHooks m_previous;
    mutable std::mutex m_mutex;
    QStringList m_asked;
};

// Makes the settings the server program's current ones for the life of the object.
class CurrentSettingsScope
{
public:
    explicit CurrentSettingsScope(const TMMConnectionSettings &settings) : m_previous(CurrentConnectionSettings())
    {
        SetCurrentConnectionSettings(settings);
    }
    ~CurrentSettingsScope() { SetCurrentConnectionSettings(m_previous); }
    CurrentSettingsScope(const CurrentSettingsScope &) = delete;
    CurrentSettingsScope &operator=(const CurrentSettingsScope &) = delete;

private:
    TMMConnectionSettings m_previous;
};

// Two databases with the system's schema, each with a Settings row 99 that holds its own name:
// the first is the one the Arabic session names, the second the server's default database.
class ServerSessionTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        for (const TestDatabase *database : {&m_first, &m_second}) {
            ASSERT_TRUE(database->error().isEmpty()) << database->error().toStdString();
            const std::unique_ptr<TDbConnection> db = database->connect();
            for (const QString &sql : DatabaseCreateSql(db->dialect()))
                db->exec(sql);
            db->exec(
                QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (99, 'Mark', ?)"),
                {database->params().databaseName});
        }
        WriteServerDBSettings(SettingsOf(m_first.params(), QString()));
        RegisterMethodAdmin(m_dispatcher);
        RegisterUserSecurity(m_dispatcher);
    }

    TAnswer Call(TRpcSession &session, const QString &method, const QJsonArray &params = {})
    {
        return CallOn(m_dispatcher, session, method, params);
    }

    // Names the database through the class's method; the error text it leaves, empty when the
    // database opened.
    QString ChooseDatabase(TRpcSession &session, const QString &className, const QString &name)
    {
        if (className == U("TUserSecurity"))
            return Call(session, U("TUserSecurity.SetDbName"), {EncodeFreeText(name)}).error;
        const TAnswer chosen = Call(session, U("TMethodAdmin.setDbName"), {EncodeFreeText(name)});
        if (!chosen.error.isEmpty())
            return chosen.error;
        return Call(session, U("TMethodAdmin.ErrorMessage")).result.at(0).toString();
    }

    // The Settings row 99 read through the session's own connection: the name of its database.
    QString DatabaseMark(TRpcSession &session)
    {
        return Call(session, U("TMethodAdmin.DLookup"),
                    {LetterPairEncode(U("Settings")), LetterPairEncode(U("Setting_value")),
                     EncodeFreeText(U("Setting_id = 99"))})
            .result.at(0)
            .toString();
    }

    // A text the session gets from the server's libraries.
    QString ProviderMissingText(TRpcSession &session)
    {
        return Call(session, U("TMethodAdmin.AS_GetRecords"), {U("NoSuchProvider")}).error;
    }

    ProgramFolderScope m_folder;
    TestDatabase m_first{GetParam()};
    TestDatabase m_second{GetParam()};
    TRpcDispatcher m_dispatcher;
};

INSTANTIATE_TEST_SUITE_P(Engines, ServerSessionTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

TEST_P(ServerSessionTest, TheDefaultDatabaseBeforeLoginChangesNothingOutsideTheSession)
{
    const QString arabicMissing = U("المزود NoSuchProvider غير موجود");
    const QString englishMissing = U("Provider 'NoSuchProvider' not found");
    const QString notOpened = U("The database could not be opened: ");
    const QString first = m_first.params().databaseName;
    const QString second = m_second.params().databaseName;

    ReadingOrderScope process(true);
    TMMConnectionSettings programs;
    programs.InitConn();
    programs.DatabaseNAme = U("the_programs_own");
    const CurrentSettingsScope current(programs);
    const QuestionRecorder questions;
    const TMMDBEnginType lastEngine = LastOpenedEngineType();

    // The Arabic session, on the first database.
    TRpcSession arabic(U("arabic"), {});
    ASSERT_EQ(ChooseDatabase(arabic, U("TMethodAdmin"), first), QString());
    RunOn(arabic, [] { SessionState().RightToLeft = true; });
    EXPECT_EQ(ProviderMissingText(arabic), arabicMissing);

    enum class Default { Opens, DoesNotOpen, Blank, NotSet };
    struct Case
    {
        const char *name;
        const char *className; // whose method names the database
        Default configured;
    };
    const Case cases[] = {
        {"methods: the default database", "TMethodAdmin", Default::Opens},
        {"methods: a default that does not open", "TMethodAdmin", Default::DoesNotOpen},
        {"methods: a blank default", "TMethodAdmin", Default::Blank},
        {"methods: no default beside a database server", "TMethodAdmin", Default::NotSet},
        {"security: the default database", "TUserSecurity", Default::Opens},
        {"security: a default that does not open", "TUserSecurity", Default::DoesNotOpen},
        {"security: a blank default", "TUserSecurity", Default::Blank},
        {"security: no default beside a database server", "TUserSecurity", Default::NotSet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString missing = U("vh_no_default_here");
        switch (c.configured) {
        case Default::Opens:
            WriteIni(U("Connection"), U("DataSource"), second);
            ASSERT_TRUE(SettingsOf(m_second.params(), second).SaveDBSettings());
            break;
        case Default::DoesNotOpen:
            WriteIni(U("Connection"), U("DataSource"), missing);
            ASSERT_TRUE(SettingsOf(m_second.params(), missing).SaveDBSettings());
            break;
        case Default::Blank:
            WriteIni(U("Connection"), U("DataSource"), U(" "));
            break;
        case Default::NotSet:
            WriteIni(U("Connection"), U("DataSource"), QString());
            break;
        }
        const QString iniBefore = ReadTextFile(AppPaths().IniFileName);

        // The English session names the server's default database before it logs in.
        TRpcSession english(U("english"), {});
        const bool opens = c.configured == Default::Opens;
        EXPECT_EQ(ChooseDatabase(english, U(c.className), QString()), opens ? QString() : notOpened);
        if (opens) {
            EXPECT_EQ(RunOn(english, [] { return SessionState().DbName; }), second);
            if (U(c.className) == U("TMethodAdmin")) {
                EXPECT_EQ(DatabaseMark(english), second);
            }
        }
        EXPECT_EQ(ProviderMissingText(english), englishMissing);

        // The server program's values.
        EXPECT_TRUE(IsRightToLeft()) << "the process's reading order";
        EXPECT_EQ(CurrentConnectionSettings().DatabaseNAme, programs.DatabaseNAme);
        EXPECT_EQ(LastOpenedEngineType(), lastEngine);
        EXPECT_EQ(questions.asked(), QStringList());
        EXPECT_EQ(ReadTextFile(AppPaths().IniFileName), iniBefore) << "the settings file is not written";

        // The other session: its language, its database and its connection.
        EXPECT_EQ(ProviderMissingText(arabic), arabicMissing);
        EXPECT_EQ(DatabaseMark(arabic), first);
        const auto [name, engine, rightToLeft] = RunOn(arabic, [] {
            const TServerSessionState &state = SessionState();
            return std::tuple{state.DbName, state.Engine, state.RightToLeft};
        });
        EXPECT_EQ(name, first);
        EXPECT_EQ(engine, GetParam());
        EXPECT_TRUE(rightToLeft);
        english.end();
    }
    arabic.end();
}

// ---------------------------------------------------------------------------------------------
// The session's one database connection
// ---------------------------------------------------------------------------------------------

// Sets how long a session's connection may stay idle, for the life of the object.
class IdleIntervalScope
{
public:
    explicit IdleIntervalScope(int milliseconds) : m_previous(SessionConnectionIdleMs())
    {
        SetSessionConnectionIdleMs(milliseconds);
    }
    ~IdleIntervalScope() { SetSessionConnectionIdleMs(m_previous); }
    IdleIntervalScope(const IdleIntervalScope &) = delete;
    IdleIntervalScope &operator=(const IdleIntervalScope &) = delete;

private:
    int m_previous;
};

// Sets the bounds of the sessions' connections, for the life of the object.
class SessionDbLimitsScope
{
public:
    explicit SessionDbLimitsScope(const TSessionDbLimits &limits) : m_previous(SessionDbLimits())
    {
        SetSessionDbLimits(limits);
    }
    ~SessionDbLimitsScope() { SetSessionDbLimits(m_previous); }
    SessionDbLimitsScope(const SessionDbLimitsScope &) = delete;
    SessionDbLimitsScope &operator=(const SessionDbLimitsScope &) = delete;

private:
    TSessionDbLimits m_previous;
};

// A database with the system's schema, its name in Settings row 99 and the user "Admin"; the
// server's settings point at it; both classes are published.
class SessionConnectionTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.error().isEmpty()) << m_database.error().toStdString();
        const std::unique_ptr<TDbConnection> db = m_database.connect();
        for (const QString &sql : DatabaseCreateSql(db->dialect()))
            db->exec(sql);
        db->exec(
            QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (99, 'Mark', ?)"),
            {name()});
        const QString account = QStringLiteral(
            "INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features, "
            "Expires, Expire_date, Expired) VALUES (?, ?, ?, ?, ?, 0, 0, 0)");
        db->exec(account, {1, 0, U("Administrators"), QVariant(), 4095});
        db->exec(account, {2, 1, U("Admin"), StoredPasswordToken(), 63});
        StorePasswordHash(*db, 2, HashPassword(U("secret"), QByteArray(16, 's'), 1000));
        WriteServerDBSettings(SettingsOf(m_database.params(), QString()));
        RegisterMethodAdmin(m_dispatcher);
        RegisterUserSecurity(m_dispatcher);
        // The logins one test has refused (they count as failures) make no other test's wait.
        SetLoginThrottleSettings({});
    }

    QString name() const { return m_database.params().databaseName; }

    std::unique_ptr<TRpcSession> NewSession()
    {
        static int count = 0;
        return std::make_unique<TRpcSession>(QStringLiteral("connection-test-%1").arg(++count), TRpcSession::TInfo{});
    }

    TAnswer Call(TRpcSession &session, const QString &method, const QJsonArray &params = {})
    {
        return CallOn(m_dispatcher, session, method, params);
    }

    // A call that must succeed.
    bool LogInAdmin(TRpcSession &session)
    {
        return Ok(session, U("TUserSecurity.Login_User"), {EncodeFreeText(U("Admin")), EncodeFreeText(U("secret"))})
            .at(0)
            .toBool();
    }

    QJsonArray Ok(TRpcSession &session, const QString &method, const QJsonArray &params = {})
    {
        const TAnswer answer = Call(session, method, params);
        EXPECT_EQ(answer.error, QString()) << method.toStdString();
        return answer.result;
    }

    // The Settings row 99, read by the data methods' class: the name of the session's database.
    QString DatabaseMark(TRpcSession &session)
    {
        return Ok(session, U("TMethodAdmin.DLookup"),
                  {LetterPairEncode(U("Settings")), LetterPairEncode(U("Setting_value")),
                   EncodeFreeText(U("Setting_id = 99"))})
            .at(0)
            .toString();
    }

    // What a client does with a session: the security class chooses the database and logs in,
    // the data methods read, write through Exec and open a provider.
    void UseSession(TRpcSession &session)
    {
        Ok(session, U("TUserSecurity.SetDbName"), {EncodeFreeText(name())});
        EXPECT_TRUE(LogInAdmin(session));
        EXPECT_EQ(DatabaseMark(session), name());
        EXPECT_TRUE(Ok(session, U("TMethodAdmin.Exec"),
                       {EncodeFreeText(U("INSERT INTO List_Names (List_Id, Name_a) VALUES (")
                                       + session.id().section(u'-', -1) + U(" + 1000, 'Session')"))})
                        .at(0)
                        .toBool());
        Ok(session, U("TMethodAdmin.AS_GetRecords"), {U("List_Names")});
    }

    // Connections the sessions hold: the server engine's backends on the database (other than
    // those of this count, whose backend may still be ending a moment after it closed); on the
    // file engine the connection registry's count, as a closed connection's descriptor may wait
    // there until the file's last connection closes (the engine keeps its locks on the file that
    // way).
    // The connections sessions hold; on the server engine those kept for the next session after
    // their session let go of them are not counted.
    int DatabaseConnections() const
    {
        const TDbParams &params = m_database.params();
        if (params.engine == DbEngine::Sqlite)
            return OpenConnectionCount(params);
        const std::unique_ptr<TDbConnection> db = m_database.connect();
        db->exec(QStringLiteral("SET application_name = 'connection count'"));
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? "
                                         "AND COALESCE(application_name, '') <> 'connection count'"),
                          {params.databaseName.toLower()})
                   .toInt()
            - KeptConnectionCount(params);
    }

    // The connections a session holds once its client sent SQL: on the server engine one of the
    // server's login and one of the client role, which runs the client's text.
    int PerSession() const { return GetParam() == DbEngine::Postgres ? 2 : 1; }

    // The sessions' connections once those just closed have ended: a server engine's backend
    // goes a moment after its client closed it.
    int ConnectionsSettleAt(int expected) const
    {
        int count = DatabaseConnections();
        WaitUntil([&] { return (count = DatabaseConnections()) == expected; }, 5000);
        return count;
    }

    ProgramFolderScope m_folder;
    TestDatabase m_database{GetParam()};
    TRpcDispatcher m_dispatcher;
};

INSTANTIATE_TEST_SUITE_P(Engines, SessionConnectionTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// Each of the two classes of a session used to open a connection of its own: two per session,
// so that 50 sessions filled a server engine's 100 connections.
TEST_P(SessionConnectionTest, BothClassesOfASessionShareOneConnection)
{
    std::unique_ptr<TRpcSession> first = NewSession();
    std::unique_ptr<TRpcSession> second = NewSession();
    UseSession(*first);
    EXPECT_EQ(DatabaseConnections(), PerSession());
    EXPECT_EQ(OpenConnectionCount(m_database.params()), 1);
    UseSession(*second);
    EXPECT_EQ(DatabaseConnections(), 2 * PerSession());

    // Choosing the database again through the data methods' class reopens the same one.
    Ok(*first, U("TMethodAdmin.setDbName"), {EncodeFreeText(name())});
    EXPECT_EQ(DatabaseMark(*first), name());
    EXPECT_EQ(ConnectionsSettleAt(2 * PerSession()), 2 * PerSession());

    first.reset();
    EXPECT_EQ(ConnectionsSettleAt(PerSession()), PerSession());
    second.reset();
    EXPECT_EQ(ConnectionsSettleAt(0), 0);
    EXPECT_EQ(OpenConnectionCount(m_database.params()), 0);
}

// The client role's connection opened at the session's first client text: on the server engine
// that first screen waited tens of milliseconds for a login. It opens with the session's database.
TEST_P(SessionConnectionTest, ASessionHoldsItsConnectionsOnceLoggedIn)
{
    std::unique_ptr<TRpcSession> session = NewSession();
    Ok(*session, U("TUserSecurity.SetDbName"), {EncodeFreeText(name())});
    EXPECT_TRUE(LogInAdmin(*session));
    // The client role's connection opens after the login's answer has left.
    EXPECT_EQ(ConnectionsSettleAt(PerSession()), PerSession());
    session.reset();
    EXPECT_EQ(ConnectionsSettleAt(0), 0);
}

// An idle session held its connections for as long as it lived: a thousand idle sessions held a
// thousand connections and three thousand descriptors.
TEST_P(SessionConnectionTest, AnIdleSessionLetsGoOfItsConnectionAndTheNextCallOpensItAgain)
{
    const IdleIntervalScope idle(200);
    std::unique_ptr<TRpcSession> session = NewSession();
    UseSession(*session);
    EXPECT_TRUE(WaitUntil([&] { return DatabaseConnections() == 0; }, 10000)) << "closed after the idle interval";
    EXPECT_EQ(OpenConnectionCount(m_database.params()), 0);

    // Nothing the session had is lost: its login, its database, its providers. (A long interval
    // while the reopened connection is counted.)
    SetSessionConnectionIdleMs(60000);
    EXPECT_TRUE(RunOn(*session, [] { return SessionState().LoggedIn; }));
    EXPECT_EQ(DatabaseMark(*session), name());
    EXPECT_EQ(DatabaseConnections(), PerSession());
    SetSessionConnectionIdleMs(200);
    Ok(*session, U("TMethodAdmin.AS_GetRecords"), {U("List_Names")});
    EXPECT_TRUE(WaitUntil([&] { return DatabaseConnections() == 0; }, 10000));
    SetSessionConnectionIdleMs(60000);
    EXPECT_FALSE(Ok(*session, U("TUserSecurity.IsUserNameValid"), {0, U("Admin")}).at(0).toBool())
        << "the security class reopens it too";
    EXPECT_EQ(DatabaseConnections(), 1);
}

// Ended sessions left descriptors on the database file open, and Qt SQL's registry of connection
// names grew with every session.
TEST_P(SessionConnectionTest, EndedSessionsLeaveNoDescriptorsAndNoConnectionNames)
{
    {
        // The first session loads the engine's driver, which stays loaded.
        std::unique_ptr<TRpcSession> warmUp = NewSession();
        UseSession(*warmUp);
    }
    CloseKeptConnections(m_database.params());
    const int descriptors = OpenDescriptorCount();
    const QStringList names = QSqlDatabase::connectionNames();
    {
        std::vector<std::unique_ptr<TRpcSession>> sessions;
        for (int i = 0; i < 20; ++i) {
            sessions.push_back(NewSession());
            UseSession(*sessions.back());
        }
        EXPECT_EQ(DatabaseConnections(), 20 * PerSession());
        EXPECT_GT(OpenDescriptorCount(), descriptors);
    }
    EXPECT_EQ(ConnectionsSettleAt(0), 0);
    const TDbParams &params = m_database.params();
    // The server engine's connections wait for the next sessions until their interval ends.
    EXPECT_EQ(KeptConnectionCount(params), params.engine == DbEngine::Postgres ? 20 * PerSession() : 0);
    CloseKeptConnections(params);
    EXPECT_EQ(OpenFilesUnder(DialectFor(params.engine).databaseFilePath(params)), QStringList());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(QSqlDatabase::connectionNames(), names);
}

// At the server engine's connection limit, or with the process out of descriptors, a session
// could not open its database and the client got an empty message.
TEST_P(SessionConnectionTest, ADatabaseBeyondTheLimitIsRefusedWithTheLimitsMessageAndOthersGoOn)
{
    const bool fileEngine = GetParam() == DbEngine::Sqlite;
    if (fileEngine && kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    // The server engine: the database takes one connection, which the running session holds (its
    // login, which reads the password on a connection of the server's own, is done before).
    std::unique_ptr<TRpcSession> running = NewSession();
    UseSession(*running);
    std::optional<DatabaseConnectionLimitScope> limited;
    if (!fileEngine)
        limited.emplace(m_database.params(), 1);
    std::unique_ptr<TRpcSession> refused = NewSession();
    RunOn(*refused, [] {}); // its thread is up before the descriptors run out
    // The file engine: the process has no descriptor left.
    std::optional<OpenFileLimitScope> files;
    if (fileEngine)
        files.emplace(OpenDescriptorCount());

    const QString limit = fileEngine ? U("limit of open files") : U("limit of connections");
    struct Case
    {
        const char *name;
        const char *method;
        const char *errorMethod; // where the class keeps the message, when it does not raise it
    };
    const Case cases[] = {
        {"security class", "TUserSecurity.SetDbName", nullptr},
        {"data methods", "TMethodAdmin.setDbName", "TMethodAdmin.ErrorMessage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAnswer answer = Call(*refused, U(c.method), {EncodeFreeText(name())});
        const QString message = c.errorMethod ? Call(*refused, U(c.errorMethod)).result.at(0).toString() : answer.error;
        EXPECT_TRUE(message.contains(limit)) << message.toStdString();
        EXPECT_EQ(DatabaseMark(*running), name()) << "the running session goes on";
    }
    files.reset();
    running.reset();
    refused.reset();
}

// A session whose connection closed while it was idle, and that cannot open it again at a limit
// of the server, had its client statements fail without a word.
TEST_P(SessionConnectionTest, ACallThatCannotOpenTheDatabaseAgainSaysWhy)
{
    const bool fileEngine = GetParam() == DbEngine::Sqlite;
    if (fileEngine && kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    std::unique_ptr<TRpcSession> session = NewSession();
    {
        const IdleIntervalScope idle(200);
        UseSession(*session);
        EXPECT_TRUE(WaitUntil([&] { return DatabaseConnections() == 0; }, 10000));
    }
    // Nothing kept for it: the next call needs a new connection, which the limit refuses.
    CloseKeptConnections(m_database.params());
    std::optional<DatabaseConnectionLimitScope> limited;
    std::unique_ptr<TDbConnection> holder;
    std::optional<OpenFileLimitScope> files;
    if (fileEngine) {
        files.emplace(OpenDescriptorCount());
    } else {
        limited.emplace(m_database.params(), 1);
        holder = m_database.connect();
    }
    const TAnswer exec = Call(*session, U("TMethodAdmin.Exec"),
                              {EncodeFreeText(U("DELETE FROM List_Names WHERE 1 = 0"))});
    const QString message = Call(*session, U("TMethodAdmin.ErrorMessage")).result.at(0).toString();
    files.reset();
    EXPECT_FALSE(exec.result.at(0).toBool());
    EXPECT_TRUE(message.contains(fileEngine ? U("limit of open files") : U("limit of connections")))
        << message.toStdString();
}

// A session that had not logged in held the server engine's two connections from its SetDbName
// on: 49 such sessions from two addresses took PostgreSQL's 100, and the administrator could not
// log in. The start-up calls borrow a connection for the call.
TEST_P(SessionConnectionTest, ASessionNotLoggedInHoldsNoConnectionBetweenItsCalls)
{
    std::unique_ptr<TRpcSession> session = NewSession();
    const struct
    {
        const char *method;
        QJsonArray params;
    } calls[] = {
        {"TUserSecurity.SetDbName", {EncodeFreeText(name())}},
        {"TMethodAdmin.setDbName", {EncodeFreeText(name())}},
        {"TMethodAdmin.GetVersion", {}},
        {"TMethodAdmin.GetConnectionType", {false}},
        {"TMethodAdmin.DoUpgrade", {}},
        {"TUserSecurity.Login_User", {EncodeFreeText(U("Admin")), EncodeFreeText(U("wrong"))}},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.method);
        Call(*session, U(c.method), c.params);
        EXPECT_EQ(ConnectionsSettleAt(0), 0);
        EXPECT_EQ(HeldSessionDbPlaces(), 0);
    }
    EXPECT_TRUE(Ok(*session, U("TUserSecurity.Login_User"), {EncodeFreeText(U("Admin")), EncodeFreeText(U("secret"))})
                    .at(0)
                    .toBool());
    // The client role's connection opens after the login's answer has left.
    EXPECT_EQ(ConnectionsSettleAt(PerSession()), PerSession()) << "a logged-in session keeps them for its next call";
    EXPECT_EQ(HeldSessionDbPlaces(), 1);
    session.reset();
    EXPECT_EQ(HeldSessionDbPlaces(), 0);
}

// Logged-in sessions held their connections until they had been idle a minute: a thousand
// sessions that each read once took PostgreSQL's connections, and 347 calls failed. A session
// that finds every place held takes the one of the session idle longest, which opens it again
// at its next call.
TEST_P(SessionConnectionTest, ASessionWaitingForAConnectionTakesTheOneOfTheSessionIdleLongest)
{
    const SessionDbLimitsScope bound({.Places = 2, .LoginReserve = 1, .WaitMs = 10000});
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < 4; ++i) {
        sessions.push_back(NewSession());
        UseSession(*sessions.back());
        EXPECT_LE(HeldSessionDbPlaces(), 2);
        EXPECT_LE(DatabaseConnections(), 2 * PerSession());
    }
    for (auto &session : sessions)
        EXPECT_EQ(DatabaseMark(*session), name());
    EXPECT_EQ(HeldSessionDbPlaces(), 1) << "logged-in sessions hold all but the login reserve";
}

// While every place logged-in sessions may hold is busy in a call of the same user, a call of the
// user waits for the bound and is refused with a message that names the user's share; a login
// still gets the place kept for logins, and once the busy call is over the waiting one goes
// through.
TEST_P(SessionConnectionTest, ACallThatFindsNoConnectionInTimeIsRefusedWhileALoginStillGetsOne)
{
    const SessionDbLimitsScope bound({.Places = 2, .LoginReserve = 1, .WaitMs = 300});
    std::unique_ptr<TRpcSession> busy = NewSession();
    UseSession(*busy);
    std::promise<void> started;
    std::promise<void> finish;
    std::shared_future<void> finished = finish.get_future().share();
    busy->post([&started, finished] {
        SessionConnection()->Connection();
        started.set_value();
        finished.wait();
    });
    started.get_future().wait();

    std::unique_ptr<TRpcSession> other = NewSession();
    Ok(*other, U("TUserSecurity.SetDbName"), {EncodeFreeText(name())});
    EXPECT_TRUE(Ok(*other, U("TUserSecurity.Login_User"), {EncodeFreeText(U("Admin")), EncodeFreeText(U("secret"))})
                    .at(0)
                    .toBool());
    const TAnswer refused = Call(*other, U("TUserSecurity.IsUserNameValid"), {0, U("Admin")});
    const QString share = U("This user's sessions hold 1 of the server's database connections for sessions (2)");
    EXPECT_TRUE(refused.error.contains(share)) << refused.error.toStdString();
    const TAnswer dataMethod = Call(*other, U("TMethodAdmin.Exec"),
                                    {EncodeFreeText(U("DELETE FROM List_Names WHERE 1 = 0"))});
    EXPECT_FALSE(dataMethod.result.at(0).toBool());
    const QString message = Call(*other, U("TMethodAdmin.ErrorMessage")).result.at(0).toString();
    EXPECT_TRUE(message.contains(share)) << message.toStdString();

    finish.set_value();
    EXPECT_FALSE(Ok(*other, U("TUserSecurity.IsUserNameValid"), {0, U("Admin")}).at(0).toBool());
    EXPECT_EQ(DatabaseMark(*other), name());
}

// One user could log in on any number of sessions. Past the bound a login is refused with the
// bound's message; a session that ends makes room.
TEST_P(SessionConnectionTest, AUserLogsInOnAtMostTheBoundsNumberOfSessions)
{
    const int previous = MaxSessionsPerUser();
    SetMaxSessionsPerUser(2);
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < 3; ++i) {
        sessions.push_back(NewSession());
        Ok(*sessions.back(), U("TUserSecurity.SetDbName"), {EncodeFreeText(name())});
    }
    EXPECT_TRUE(LogInAdmin(*sessions[0]));
    EXPECT_TRUE(LogInAdmin(*sessions[1]));
    EXPECT_FALSE(LogInAdmin(*sessions[2]));
    const QString message = Ok(*sessions[2], U("TUserSecurity.ErrorMessage")).at(0).toString();
    EXPECT_TRUE(message.contains(U("already has 2 sessions logged in"))) << message.toStdString();
    EXPECT_FALSE(RunOn(*sessions[2], [] { return SessionState().LoggedIn; }));
    sessions[0].reset();
    EXPECT_TRUE(LogInAdmin(*sessions[2]));
    SetMaxSessionsPerUser(previous);
}

// A session that came in on the reserve of descriptors for logins may log in a user who has no
// session yet, not one more session of a user who has; an ordinary session is bound by the
// per-user limit only. Once the user's sessions have gone, the reserve takes the user again.
TEST_P(SessionConnectionTest, TheLoginReserveTakesOnlyAUsersFirstSession)
{
    std::unique_ptr<TRpcSession> first = NewSession();
    std::unique_ptr<TRpcSession> second = NewSession();
    std::unique_ptr<TRpcSession> ordinary = NewSession();
    first->setOnLoginReserve(true);
    second->setOnLoginReserve(true);
    for (TRpcSession *session : {first.get(), second.get(), ordinary.get()})
        Ok(*session, U("TUserSecurity.SetDbName"), {EncodeFreeText(name())});
    EXPECT_TRUE(LogInAdmin(*first));
    EXPECT_FALSE(LogInAdmin(*second));
    const QString message = Ok(*second, U("TUserSecurity.ErrorMessage")).at(0).toString();
    EXPECT_TRUE(message.contains(U("reserve for logins is for users who have no session yet")))
        << message.toStdString();
    EXPECT_FALSE(RunOn(*second, [] { return SessionState().LoggedIn; }));
    EXPECT_TRUE(LogInAdmin(*ordinary));
    first.reset();
    ordinary.reset();
    EXPECT_TRUE(LogInAdmin(*second));
}

// Many logged-in sessions call at once on fewer places than sessions, so that places are asked
// back and handed over all the time, while their connections close after a short idle interval,
// the server engine's kept connections are swept out at theirs, and a hold on the database goes on
// and off. Every call gets its session's database, the places held never pass the bound, and no
// connection is used or closed by a thread that does not own it.
TEST_P(SessionConnectionTest, ManySessionsCallAtOnceWhilePlacesMoveAndKeptConnectionsSweep)
{
    constexpr int Sessions = 6;
    constexpr int Places = 3;
    constexpr int Rounds = 12;
    const SessionDbLimitsScope bound({.Places = Places, .LoginReserve = 1, .WaitMs = 60000});
    const IdleIntervalScope idle(20);
    const ThreadOwnershipMessages foreign;
    std::vector<std::unique_ptr<TRpcSession>> sessions;
    for (int i = 0; i < Sessions; ++i) {
        sessions.push_back(NewSession());
        UseSession(*sessions.back());
    }

    std::atomic<int> running{Sessions};
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < Sessions; ++i) {
        callers.emplace_back([&, i] {
            for (int round = 0; round < Rounds; ++round) {
                if (DatabaseMark(*sessions[i]) != name())
                    ++wrong;
            }
            --running;
        });
    }
    std::thread holder([&] {
        while (!stop.load()) {
            HoldKeptConnections(m_database.params());
            std::this_thread::yield();
            UnholdKeptConnections(m_database.params());
            std::this_thread::yield();
        }
    });
    // The sweep of kept connections runs on this thread's event loop.
    int mostHeld = 0;
    const QDeadlineTimer deadline(180000);
    while (running.load() > 0 && !deadline.hasExpired()) {
        mostHeld = std::max(mostHeld, HeldSessionDbPlaces());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    stop = true;
    holder.join();
    for (std::thread &caller : callers)
        caller.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(mostHeld, Places);
    sessions.clear();
    EXPECT_EQ(HeldSessionDbPlaces(), 0);
    // The kept connections close at their time by the sweep (within a minute: a sweep an earlier
    // test of the same program set for the default interval comes first).
    EXPECT_TRUE(WaitUntil([&] { return KeptConnectionCount(m_database.params()) == 0; }, 90000));
    EXPECT_EQ(foreign.count(), 0) << "a connection was used or closed on a thread that does not own it";
}

} // namespace
