// Sessions keep to themselves: what one client's session does on the server (naming the
// server's default database before login, among others) changes neither the process-wide
// values of the server program (its reading order, current connection settings, last opened
// engine) nor another session's language or database, and asks no question on the server.

#include "server/Server_Session.h"

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "db/DbConnection.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/Common_Types_Server.h"
#include "server/DBConnectionModule.h"
#include "server/Method_Admin.h"
#include "server/Server_Schema.h"
#include "server/User_Security.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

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
            db->exec(QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (99, 'Mark', ?)"),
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
        const char *className;  // whose method names the database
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

} // namespace
