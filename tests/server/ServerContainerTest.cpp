/*
 * Tests the server container in two ways on SQLite and PostgreSQL: by calling its authentication
 * directly, and through real TCP and HTTP connections on loopback. A setup object made for each of
 * these tests owns a temporary program folder, writes the server's settings there, builds the
 * login requests and at the end drops the databases whose names it gave out. The answer to a login
 * is reduced to one text, so a case compares either the accepted marker or the refusal. The later
 * tests need no engine database and check how the settings file, the list files and the stop
 * signal reach the code they govern. Several limits belong to the whole process, so the settings
 * must be written before a container is made, and values changed by a case are put back.
 */
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Limits.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbWriteQueue.h"
#include "db/SqlDialect.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "server/Server_Container.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/security/PasswordChecks.h"
#include "server/security/PasswordHash.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/DBConnectionModule.h"
#include "server/storage/DBConnectionModule_Create.h"
#include "server/storage/DBConnectionModule_Hooks.h"
#include "server/storage/Session_Connection.h"
#include "server/storage/Session_Places.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <future>

#include <latch>
#include <map>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using namespace vhtest;

namespace {

// Some literals are Arabic, so the bytes are read as UTF-8; read as Latin-1, each Arabic letter
// would become two wrong characters and comparisons with the server's texts would fail.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The angle brackets keep this marker apart from the refusal texts, so one string comparison tells
// acceptance from any refusal.
const QString kAccepted = QStringLiteral("<accepted>");
// The two refusals are taken from the server's own text table in their two-language form, so
// rewording a text there does not break the cases that compare it whole.
const QString kIncorrectUser = SvrTextBoth(TSvrText::TransportIncorrectLogin);
const QString kNoPermission = SvrTextBoth(TSvrText::AuthNoPermission);
// Groups lie in the same table as users, so this name does find a row there; the login cases use
// it to show that such a row is still refused, even with an empty password.
const QString kAdminGroup = U("Administratorالادارة");

// Called when the expected text is built, after the login that stamped the list row, so both have
// to fall on the same day for the texts to agree.
int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

// What the authentication answered: kAccepted, or the refusal's text.
QString Outcome(TServerContainer &container, const TRpcAuthRequest &request)
{
    // A plain false return gets a text of its own: it matches neither the accepted marker nor a
    // refusal, so a case expecting either one fails visibly. Only Exception is turned into text;
    // an exception of another kind leaves the helper and fails the test.
    try {
        return container.AuthUserAuthenticate(request) ? kAccepted : QStringLiteral("<false>");
    } catch (const Exception &refusal) {
        return refusal.message();
    }
}

// One line per row, so a whole list is compared at once and a difference shows every field. The
// first arg call fills %1, the call with three texts fills %2 to %4 together, and the last two
// fill %5 and %6, giving for example "1|name|active|name|20200101|1.0.5". An empty list gives an
// empty text.
QString RowsText(const QList<TDatabaseListRow> &rows)
{
    QStringList lines;
    for (const TDatabaseListRow &row : rows)
        lines.append(
            QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(row.F_ID)
                .arg(row.DBName, row.Active ? QStringLiteral("active") : QStringLiteral("inactive"), row.Constring)
                .arg(row.LastBackUpDate)
                .arg(row.LastUpgraedeVer));
    return lines.join(u'\n');
}

// A program folder with the server's settings for one engine, and the databases a test makes
// there (dropped at the end).
class ServerSetup
{
public:
    // The folder is a member and so already exists when this body runs. Failures are recorded with
    // EXPECT because a constructor cannot return early through ASSERT; the fixtures check ready()
    // in SetUp and stop the test there.
    explicit ServerSetup(DbEngine engine) : m_engine(engine)
    {
        // The hooks are set for the process, not for this object, so they are replaced by empty
        // ones before any database is made; one set by an earlier test would otherwise still be in
        // force.
        SetDbLifeHooks({});
        TDbParams params;
        QString error;
        m_ready = EngineParams(engine, m_folder.path() + QStringLiteral("DBs/"), params, &error);
        EXPECT_TRUE(m_ready) << error.toStdString();
        m_server = SettingsOf(params, QString());
        // Has to be done before a container is made, because the container finds the engine and
        // its connection values in the settings of the program folder.
        WriteServerDBSettings(m_server);
    }

    ~ServerSetup()
    {
        // The server's reasons for a refusal the test did not expect are in its daily log.
        if (::testing::Test::HasFailure())
            std::cerr << "The server's daily log:\n" << m_folder.dailyLog().toStdString() << std::endl;
        // The list also holds names no database was ever made for, such as those of the refusal
        // cases, so dropping a name that does not exist must not raise, or each of them would be
        // reported as a failure here.
        for (const QString &name : std::as_const(m_made)) {
            // An exception leaving a destructor ends the program, so a failed drop is recorded as
            // a test failure and the loop goes on to the remaining databases.
            try {
                DialectFor(m_engine).dropDatabase(params(name));
            } catch (const Exception &error) {
                ADD_FAILURE() << "Cannot drop " << name.toStdString() << ": " << error.message().toStdString();
            }
        }
    }

    bool ready() const { return m_ready; }
    DbEngine engine() const { return m_engine; }
    const ProgramFolderScope &folder() const { return m_folder; }
    // The client's login speaks of two kinds of database. Here the Access kind means the SQLite
    // files and the SQL Server kind means PostgreSQL, so the kind sent must match the engine under
    // test; otherKind() gives the mismatch a refusal case needs.
    QString kind() const { return m_engine == DbEngine::Sqlite ? U(DbKindAccess) : U(DbKindSqlServer); }
    QString otherKind() const { return m_engine == DbEngine::Sqlite ? U(DbKindSqlServer) : U(DbKindAccess); }

    // A name the test may use; its database is dropped at the end.
    QString newName()
    {
        // The name is noted before anything is made under it, so a database left by a creation
        // that failed halfway, or made by the server during a login, is dropped too.
        const QString name = UniqueDatabaseName();
        m_made.append(name);
        return name;
    }

    TDbParams params(const QString &name) const
    {
        // Goes through the same settings record the server was given, so the test's own
        // connections reach the same engine and place as the server's; only the database name
        // differs.
        TDbParams params = DbParamsFromSettings(m_server);
        params.databaseName = name;
        return params;
    }

    // A new database with the first users: group 1 and "Admin" (user 2, password "123").
    QString makeDatabase(const QString &suffix = QString())
    {
        // newName() notes the name without the suffix, while the database is made under the longer
        // one. Both are therefore in the list to drop; without the second append the real database
        // would stay behind.
        const QString name = newName() + suffix;
        if (!suffix.isEmpty())
            m_made.append(name);
        TMMConnectionSettings settings = m_server;
        settings.DatabaseNAme = name;
        // Asks for the first group and the first user. The login cases depend on them: "Admin" is
        // user 2 in group 1, which is why users added later start at id 3 and name 1 as their
        // parent.
        settings.InitUSerData = true;
        QString error;
        const bool made = m_engine == DbEngine::Sqlite ? CreateJetDatabase(settings, &error)
                                                       : CreateSqlDatabase(settings, &error);
        EXPECT_TRUE(made) << error.toStdString();
        return name;
    }

    // A connection of the test's own, beside those of the container. It lasts as long as the
    // returned pointer, so a call chained on the result closes it again at the end of the
    // statement.
    std::unique_ptr<TDbConnection> open(const QString &name) const
    {
        return std::make_unique<TDbConnection>(params(name));
    }

    // The name must not clash with ids 1 and 2 of a new database. The three last values drive the
    // expiry cases: (0, 0, 1) is an account already marked expired, (1, 20000101, 0) one whose
    // date has passed, and (1, 20991231, 0) one that expires later and may still log in.
    void addUser(const QString &database, int id, const QString &name, const QString &password, int expires = 0,
                 int expireDate = 0, int expired = 0) const
    {
        const std::unique_ptr<TDbConnection> db = open(database);
        // The user's row gets only a token in its password column; the hash is stored separately
        // under the same id, after the row exists. A login checks that hash, so leaving out the
        // second step would make a user whose password is never accepted.
        db->exec(QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass, Features, "
                                "Expires, Expire_date, Expired) VALUES (?, 1, ?, ?, 4095, ?, ?, ?)"),
                 {id, name, StoredPasswordToken(), expires, expireDate, expired});
        StorePasswordHash(*db, id, HashPassword(password));
    }

    QString version(const QString &database) const
    {
        // The value is turned into a string within the same statement, while the temporary
        // connection is still open.
        return open(database)
            ->scalar(QStringLiteral("SELECT Setting_value FROM Settings WHERE Setting_id = 1"))
            .toString();
    }

    void setVersion(const QString &database, const QString &version) const
    {
        // Changes only the recorded number and not the layout. That is enough to see whether an
        // upgrade ran, since the upgrade writes the number again.
        open(database)->exec(QStringLiteral("UPDATE Settings SET Setting_value = ? WHERE Setting_id = 1"), {version});
    }

    // The layout of an older version: a table the upgrade makes is missing and row 1 says 1.0.7.
    void makeOlder(const QString &database) const
    {
        // The missing table makes the layout itself differ, so a comparison of the catalogue
        // proves that the upgrade did its work and did not merely write a new version number.
        open(database)->exec(QStringLiteral("DROP TABLE Bills_c"));
        setVersion(database, QStringLiteral("1.0.7"));
    }

    // The system's own client: marker and key, then the database and what to do with it.
    TRpcAuthRequest clientLogin(const QString &database, const QString &mode = QStringLiteral("Exist"),
                                const QString &kind = QString(), const QString &masterPassword = QString()) const
    {
        // The flag at the end of the login fields is derived from the mode, so the two cannot
        // contradict each other. An empty kind means the kind of the engine under test; this-> is
        // needed there because the parameter hides the method of the same name.
        const bool isNew = mode == QStringLiteral("New");
        TAuthUserFields user{DefaultClientMarker(),
                             QStringLiteral("site"),
                             database,
                             mode,
                             kind.isEmpty() ? this->kind() : kind,
                             masterPassword,
                             isNew};
        return {QStringLiteral("tcp/ip"), AuthUserFields(user),
                AuthPasswordFields({DefaultClientKey(), QStringLiteral("site password")}), QStringLiteral("127.0.0.1")};
    }

    // A user logging in with a name and password.
    TRpcAuthRequest userLogin(const QString &database, const QString &name, const QString &password) const
    {
        // Differs from clientLogin() in what stands in the name and password fields: a user's own
        // instead of the client's marker and key. That alone makes the server look the account up
        // in the named database, so the mode is always "Exist" and no master password is sent.
        TAuthUserFields user{name, QStringLiteral("site"), database, QStringLiteral("Exist"), kind(), QString(), false};
        return {QStringLiteral("tcp/ip"), AuthUserFields(user), AuthPasswordFields({password, QString()}),
                QStringLiteral("127.0.0.1")};
    }

    // The rows of a central list: "DBID|DBName|ISAccess|SQL_Password".
    QStringList centralRows(const QString &subFolder) const
    {
        // The central lists are SQLite files even when the server keeps its databases on
        // PostgreSQL, so the engine is fixed here and not taken from the setup. The file is
        // Server.db in the given folder under the program folder.
        TDbParams params;
        params.engine = DbEngine::Sqlite;
        params.dataPath = m_folder.path() + subFolder + u'/';
        params.databaseName = QStringLiteral("Server");
        TDbConnection central(params);
        QSqlQuery query = central.exec(
            QStringLiteral("SELECT DBID, DBName, ISAccess, SQL_Password FROM DBList ORDER BY DBID"));
        // A NULL password is written as "<null>", since an empty string would otherwise look the
        // same in the joined row and the cases expect NULL.
        QStringList rows;
        while (query.next())
            rows.append(QStringLiteral("%1|%2|%3|%4")
                            .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                 query.value(3).isNull() ? QStringLiteral("<null>") : query.value(3).toString()));
        return rows;
    }

private:
    DbEngine m_engine;
    // As a member it outlives the destructor's body, so the daily log can still be read and SQLite
    // files can still be dropped there before the folder goes.
    ProgramFolderScope m_folder;
    TMMConnectionSettings m_server;
    QStringList m_made;
    bool m_ready = false;
};

// ---------------------------------------------------------------------------------------------
// Authentication, in process
// ---------------------------------------------------------------------------------------------

class ContainerAuthTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // Done here and not in a constructor so that ASSERT can stop the test: without a working
    // engine each case would only add misleading failures.
    void SetUp() override
    {
        m_setup = std::make_unique<ServerSetup>(GetParam());
        ASSERT_TRUE(m_setup->ready());
    }
    // A container made inside a test body is destroyed before this runs, so the databases are
    // dropped after the server that used them is gone.
    void TearDown() override { m_setup.reset(); }

    ServerSetup &setup() { return *m_setup; }

private:
    std::unique_ptr<ServerSetup> m_setup;
};

// The marker and key come bare, not packed into the login field texts, so they name no database.
// The case then looks for each trace that database work would leave: a list row, the PushDB folder
// and the list file.
TEST_P(ContainerAuthTest, BareMarkerAndKeyAreAcceptedWithoutDatabaseWork)
{
    TServerContainer container;
    // Nothing but the constructor has run yet, so this central list is made at start-up, while the
    // one in PushDB must not appear for a bare login.
    EXPECT_TRUE(QFileInfo::exists(setup().folder().path() + QStringLiteral("ServerDBs/Server.db")));
    const TRpcAuthRequest bare{QStringLiteral("tcp/ip"), DefaultClientMarker(), DefaultClientKey(), QString()};
    EXPECT_EQ(Outcome(container, bare), kAccepted);
    EXPECT_TRUE(container.DatabaseList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(setup().folder().path() + QStringLiteral("PushDB")));
    EXPECT_FALSE(QFileInfo::exists(container.ListFileName()));
}

TEST_P(ContainerAuthTest, ExistRecordsTheNamedDatabaseOnceAndUpgradesIt)
{
    const QString first = setup().makeDatabase();
    const QString second = setup().makeDatabase();
    // Both databases start at an old number so that each upgrade is visible separately. If the
    // second login upgraded the first database again, the second would still read 1.0.5 below.
    setup().setVersion(first, QStringLiteral("1.0.5"));
    setup().setVersion(second, QStringLiteral("1.0.5"));
    TServerContainer container;

    ASSERT_EQ(Outcome(container, setup().clientLogin(first)), kAccepted);
    // Each login upgrades the database it names, not the first one the server reached.
    ASSERT_EQ(Outcome(container, setup().clientLogin(second)), kAccepted);
    EXPECT_NE(setup().version(first), QStringLiteral("1.0.5"));
    EXPECT_NE(setup().version(second), QStringLiteral("1.0.5"));
    // The two names are filled in by one arg call and the date by the next, as %3. Ids follow the
    // order of the logins, so swapping the two logins above would change the expected text.
    const QString expected =
        QStringLiteral("1|%1|active|%1|%3|1.0.13\n2|%2|active|%2|%3|1.0.13").arg(first, second).arg(Today());
    EXPECT_EQ(RowsText(container.DatabaseList()), expected);
    const QString listFile = ReadTextFile(container.ListFileName());
    EXPECT_TRUE(listFile.contains(second));

    // Once recorded, a login (with the name in other letter case) changes nothing.
    setup().setVersion(first, QStringLiteral("1.0.5"));
    // The version was set back to 1.0.5 while the list still says 1.0.13. That it stays 1.0.5
    // after this login shows that the list row decides whether to upgrade, and that the row was
    // found despite the upper-case name.
    ASSERT_EQ(Outcome(container, setup().clientLogin(first.toUpper())), kAccepted);
    EXPECT_EQ(setup().version(first), QStringLiteral("1.0.5"));
    EXPECT_EQ(RowsText(container.DatabaseList()), expected);
    EXPECT_EQ(ReadTextFile(container.ListFileName()), listFile);

    // Both central lists must have received the same two rows. The third column is 1 for a
    // database of the file engine and 0 for one on the database server.
    for (const QString &folder : {QStringLiteral("ServerDBs"), QStringLiteral("PushDB")})
        EXPECT_EQ(
            setup().centralRows(folder),
            QStringList({QStringLiteral("1|%1|%2|<null>").arg(first).arg(GetParam() == DbEngine::Sqlite ? 1 : 0),
                         QStringLiteral("2|%1|%2|<null>").arg(second).arg(GetParam() == DbEngine::Sqlite ? 1 : 0)}))
            << folder.toStdString();
}

TEST_P(ContainerAuthTest, AnOlderListFileIsReadAndItsOlderRowUpgradedOnce)
{
    const QString name = setup().makeDatabase();
    setup().setVersion(name, QStringLiteral("1.0.5"));
    {
        // Writes a list file by hand as an older server left it, with a name field of only 20
        // characters. It has to be saved before the container is made, because the container takes
        // its list from this file.
        TClientDataSet list;
        list.FieldDefs().Add(QStringLiteral("F_ID"), ftInteger);
        list.FieldDefs().Add(QStringLiteral("DBName"), ftString, 20);
        list.FieldDefs().Add(QStringLiteral("Active"), ftBoolean);
        list.FieldDefs().Add(QStringLiteral("Constring"), ftString, 1000);
        list.FieldDefs().Add(QStringLiteral("LastBackUpDate"), ftInteger);
        list.FieldDefs().Add(QStringLiteral("LastUpgraedeVer"), ftString, 20);
        list.CreateDataSet();
        list.Append();
        list.FieldByName(QStringLiteral("F_ID"))->SetAsInteger(1);
        list.FieldByName(QStringLiteral("DBName"))->SetAsString(name);
        list.FieldByName(QStringLiteral("Active"))->SetAsBoolean(true);
        list.FieldByName(QStringLiteral("Constring"))->SetAsString(name);
        list.FieldByName(QStringLiteral("LastBackUpDate"))->SetAsInteger(20200101);
        // The old version in the row is what makes the login upgrade the database; the old backup
        // date beside it lets the final comparison show that the row was also stamped with today.
        list.FieldByName(QStringLiteral("LastUpgraedeVer"))->SetAsString(QStringLiteral("1.0.5"));
        list.Post();
        list.SaveToFile(setup().folder().path() + QStringLiteral("MyFileExo.Dat"));
    }
    TServerContainer container;
    ASSERT_EQ(Outcome(container, setup().clientLogin(name)), kAccepted);
    EXPECT_NE(setup().version(name), QStringLiteral("1.0.5"));
    // The file's narrow name field does not cut a long name (it would never be found again).
    const QString longName = setup().makeDatabase(QStringLiteral("_a_name_well_over_twenty"));
    // The unique name plus this suffix is longer than the 20 characters the file's own field
    // allows. Cut to that width, the row would no longer match the database name at the next login
    // and would be added again.
    ASSERT_EQ(Outcome(container, setup().clientLogin(longName)), kAccepted);
    EXPECT_EQ(RowsText(container.DatabaseList()),
              QStringLiteral("1|%1|active|%1|%3|1.0.13\n2|%2|active|%2|%3|1.0.13").arg(name, longName).arg(Today()));

    // A second container reads what the first one wrote, so equal texts show that the long name
    // and the upgraded row reached the file and not only the memory of the first container.
    TServerContainer restarted;
    EXPECT_EQ(RowsText(restarted.DatabaseList()), RowsText(container.DatabaseList()));
}

// The cases share one container, and none may leave a trace: at the end the list is still empty
// and no file was made. A case added here must therefore be a refusal too.
TEST_P(ContainerAuthTest, RefusalsOfTheSystemsOwnClient)
{
    const QString name = setup().makeDatabase();
    TServerContainer container;
    struct Case
    {
        const char *what;
        TRpcAuthRequest request;
        QString refusal;
        bool whole = true; // else the refusal holds it
    };
    // A name is reserved but no database is made for it, so the login meets a well-formed name
    // with nothing behind it.
    const QString missing = setup().newName();
    // Each "New" case after the wrong master password sends the right one, so its refusal comes
    // from the name or the engine and not from the password. For a name already taken the two
    // engines answer with different texts, so the expected one depends on the parameter.
    const Case cases[] = {
        {"a database that does not exist", setup().clientLogin(missing),
         QStringLiteral("The database \"%1\" does not exist on the server.").arg(missing), false},
        {"a name that is not plain", setup().clientLogin(QStringLiteral("../") + name),
         PlainDatabaseNameError(QStringLiteral("../") + name), false},
        {"new with a wrong master password",
         setup().clientLogin(setup().newName(), QStringLiteral("New"), QString(), QStringLiteral("734")),
         kNoPermission},
        {"new of the other engine",
         setup().clientLogin(setup().newName(), QStringLiteral("New"), setup().otherKind(), QStringLiteral("735")),
         GetParam() == DbEngine::Sqlite ? QStringLiteral("This server keeps its databases in SQLite files.")
                                        : QStringLiteral("This server keeps its databases on PostgreSQL."),
         false},
        {"new with a blank name",
         setup().clientLogin(QStringLiteral(" "), QStringLiteral("New"), QString(), QStringLiteral("735")),
         QStringLiteral("DB name is invalid")},
        {"new with a path for a name",
         setup().clientLogin(QStringLiteral("../escape"), QStringLiteral("New"), QString(), QStringLiteral("735")),
         QStringLiteral("DB name is invalid")},
        {"new of a database that exists (other letter case)",
         setup().clientLogin(name.toUpper(), QStringLiteral("New"), QString(), QStringLiteral("735")),
         GetParam() == DbEngine::Sqlite ? QStringLiteral("DB name is exist") : QStringLiteral("Error create db")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString outcome = Outcome(container, c.request);
        // Some refusals are wrapped in a longer message and can only be searched for. The search
        // also demands a non-empty expected text, because each string contains the empty one and
        // such a case would pass whatever the answer.
        if (c.whole)
            EXPECT_EQ(outcome, c.refusal);
        else
            EXPECT_TRUE(!c.refusal.isEmpty() && outcome.contains(c.refusal)) << outcome.toStdString();
    }
    EXPECT_TRUE(Outcome(container, setup().clientLogin(missing)).contains(missing)) << "the refusal names it";
    EXPECT_TRUE(container.DatabaseList().isEmpty());
    // A path of "../escape" joined to the DBs folder would end in the program folder, and with its
    // path cut off it would end in DBs itself. Both places are checked.
    EXPECT_FALSE(QFileInfo::exists(setup().folder().path() + QStringLiteral("escape.db")));
    EXPECT_FALSE(QFileInfo::exists(setup().folder().path() + QStringLiteral("DBs/escape.db")));
}

// One request with an empty database name is sent three times to the same container, and only the
// settings change in between. The answers differ, so the server reads these settings at each login
// and not just at its start.
TEST_P(ContainerAuthTest, AnEmptyDatabaseNameMeansTheDefaultDatabaseOfAStandaloneServer)
{
    TServerContainer container;
    const TRpcAuthRequest request = setup().clientLogin(QString());
    EXPECT_TRUE(Outcome(container, request).contains(QStringLiteral("The server has no default database")))
        << "stand-alone, but no default database";

    const QString name = setup().makeDatabase();
    // The default database takes two steps: the connection section must name it, and settings must
    // be saved for it under that name. The record is filled from the server's own settings first,
    // so the saved one points at the same engine.
    WriteIni(QStringLiteral("Connection"), QStringLiteral("DataSource"), name);
    TMMConnectionSettings settings;
    settings.InitConn();
    ReadServerDBSettings(name, settings);
    ASSERT_TRUE(settings.SaveDBSettings());
    EXPECT_EQ(Outcome(container, request), kAccepted);

    // Marks the setup as client-server. The default database is still there, yet it may no longer
    // stand in for a missing name, so the login that was just accepted is refused.
    WriteIni(QStringLiteral("Port"), QStringLiteral("IsClientServerapp"), 1);
    EXPECT_TRUE(Outcome(container, request).contains(QStringLiteral("No database was named")))
        << "a client-server setup needs the name";
    // The accepted login used the default database without recording it: only databases a client
    // names get a list row.
    EXPECT_TRUE(container.DatabaseList().isEmpty());
}

// The server makes the database itself here; the test only reserves the name so that it is dropped
// at the end. The case ends with an ordinary login to the same database, which must find the row
// and not add a second.
TEST_P(ContainerAuthTest, NewMakesTheDatabaseAndOneListRow)
{
    TServerContainer container;
    const QString name = setup().newName();
    ASSERT_EQ(Outcome(container, setup().clientLogin(name, QStringLiteral("New"), QString(), QStringLiteral("735"))),
              kAccepted);
    EXPECT_TRUE(DialectFor(GetParam()).databaseExists(setup().params(name)));
    // A new database starts at the program's current version, so the logins that follow have
    // nothing to upgrade.
    EXPECT_EQ(setup().version(name), AppVersion());
    EXPECT_EQ(RowsText(container.DatabaseList()), QStringLiteral("1|%1|active|%1|%2|1.0.13").arg(name).arg(Today()));
    // Its first user can log in by name.
    EXPECT_EQ(Outcome(container, setup().userLogin(name, QStringLiteral("Admin"), QStringLiteral("123"))), kAccepted);
    ASSERT_EQ(Outcome(container, setup().clientLogin(name)), kAccepted);
    EXPECT_EQ(container.DatabaseList().size(), 1);
}

// The same name and password are tried against two databases, which shows that the account is
// looked up in the database named by the login and not in one the server already has open.
TEST_P(ContainerAuthTest, NamedUsersAreCheckedAgainstTheDatabaseTheyName)
{
    const QString first = setup().makeDatabase();
    const QString second = setup().makeDatabase();
    setup().addUser(second, 3, QStringLiteral("Zed"), QStringLiteral("zed pass"));
    TServerContainer container;
    struct Case
    {
        const char *what;
        TRpcAuthRequest request;
        QString outcome;
    };
    // "zed" finds the user "Zed", so names are compared without regard to letter case. A wrong
    // password, an unknown user, a group and an empty name get the same text, so the answer does
    // not tell which of them it was.
    const Case cases[] = {
        {"the administrator of the first", setup().userLogin(first, QStringLiteral("Admin"), QStringLiteral("123")),
         kAccepted},
        {"a user of the second", setup().userLogin(second, QStringLiteral("zed"), QStringLiteral("zed pass")),
         kAccepted},
        {"that user on the first", setup().userLogin(first, QStringLiteral("Zed"), QStringLiteral("zed pass")),
         kIncorrectUser},
        {"a wrong password", setup().userLogin(second, QStringLiteral("Zed"), QStringLiteral("zed")), kIncorrectUser},
        {"a group's name", setup().userLogin(first, kAdminGroup, QString()), kIncorrectUser},
        {"an empty name", setup().userLogin(first, QString(), QString()), kIncorrectUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outcome(container, c.request), c.outcome);
    }
    const QString missing = setup().newName();
    EXPECT_TRUE(Outcome(container, setup().userLogin(missing, QStringLiteral("Admin"), QStringLiteral("123")))
                    .contains(QStringLiteral("The database \"%1\" does not exist on the server.").arg(missing)))
        << "a database that does not exist says so";
    // No login of the client's own kind was made in this test, so these two rows come from the
    // named users' logins. The missing database was refused and adds none.
    EXPECT_EQ(container.DatabaseList().size(), 2);
}

// A login refused because the database could not be opened at the server engine's connection
// limit answered an empty message; with the process out of descriptors it could not be told
// from a missing database. The limit's message came in the server's language alone.
TEST_P(ContainerAuthTest, ALoginAtTheDatabaseLimitIsRefusedWithTheLimitsMessage)
{
    const QString name = setup().makeDatabase();
    TServerContainer container;
    // Done while connections are still to be had, so the database is already recorded and
    // upgraded. The later refusals then have the limit as their one cause.
    ASSERT_EQ(Outcome(container, setup().clientLogin(name)), kAccepted);

    const bool fileEngine = GetParam() == DbEngine::Sqlite;
    if (fileEngine && kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
    // The limits are held in optional objects so that each engine sets up just its own. They live
    // to the end of the test and go in reverse order, so the held connection is closed before the
    // limit on the database is lifted.
    std::optional<DatabaseConnectionLimitScope> limited;
    std::unique_ptr<TDbConnection> held;
    std::optional<OpenFileLimitScope> files;
    if (fileEngine) {
        // The limit is set to the number of descriptors already open, so the next file the process
        // tries to open, here the SQLite database, fails. The server engine is brought to the same
        // point by a limit of one connection, which the test itself occupies.
        files.emplace(OpenDescriptorCount());
    } else {
        limited.emplace(setup().params(name), 1);
        held = setup().open(name);
    }
    // Sent before a session exists: in both languages, a line each.
    const QString limit = fileEngine ? U("limit of open files") : U("limit of connections");
    const QString arabicLimit = fileEngine ? U("الحد الأقصى لعدد الملفات المفتوحة") : U("الحد الأقصى لعدد الاتصالات");
    const TRpcAuthRequest requests[] = {setup().clientLogin(name),
                                        setup().userLogin(name, QStringLiteral("Admin"), QStringLiteral("123"))};
    for (const TRpcAuthRequest &request : requests) {
        // The first line must hold the English text and the second the Arabic one. The count is
        // asserted because the two lines are then read by index.
        const QStringList lines = Outcome(container, request).split(U("\r\n"));
        ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines[0].contains(limit)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(arabicLimit)) << lines[1].toStdString();
    }
}

// A transport login reads the account and gives its database connection back before its password
// waits for a check thread and is hashed: logins waiting for the hash hold none of the engine's
// connections, and the connection is among the kept ones again meanwhile.
TEST_P(ContainerAuthTest, ATransportLoginHoldsNoConnectionWhileItsPasswordIsChecked)
{
    const QString name = setup().makeDatabase();
    TServerContainer container;
    const TRpcAuthRequest login = setup().userLogin(name, QStringLiteral("Admin"), QStringLiteral("123"));
    // A first login brings the process to its settled state: the database is recorded, and the
    // server engine has a kept connection. Without it the count taken below would include the work
    // of a first login.
    ASSERT_EQ(Outcome(container, login), kAccepted);
    // The connections of the process open now and not kept for a next user (the server engine's
    // are kept, the file engine's closed).
    const TDbParams params = setup().params(name);
    // Counts open connections less those merely kept for later use. With three open and two of
    // them kept, one is in use; a login that still held its connection while waiting would raise
    // the result by one.
    const auto inUse = [&params] { return QSqlDatabase::connectionNames().size() - KeptConnectionCount(params); };
    const qsizetype before = inUse();
    const int previousThreads = PasswordCheckThreads();
    const auto restore = qScopeGuard([previousThreads] { SetPasswordCheckThreads(previousThreads); });
    // With a single check thread, one blocked check is enough to make the next login wait. The
    // guard above gives the process its former number of threads back, however the test ends.
    SetPasswordCheckThreads(1);
    std::promise<void> release;
    std::promise<void> running;
    // Occupies the only check thread until the test lets it go. The first promise reports that the
    // check is really running; the second, shared into the check, holds it there.
    std::thread blocker([released = release.get_future().share(), &running] {
        RunPasswordCheck(QStringLiteral("192.0.2.98"), QStringLiteral("db/blocker"), [&released, &running] {
            running.set_value();
            released.wait();
            return false;
        });
    });
    // The login may start only once the blocker has the thread. Started earlier, it could take the
    // thread itself and finish without ever waiting.
    running.get_future().wait();
    auto waiting = std::async(std::launch::async, [&] { return Outcome(container, login); });
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // ends the program. The test has to reach the release and the join below even if this fails.
    EXPECT_TRUE(WaitUntil([] { return PasswordChecksWaiting() == 1; }));
    EXPECT_EQ(inUse(), before) << "the login waiting for its check holds no connection";
    // Must come before the join, since the blocker ends only after its check is released, and the
    // waiting login gets the thread only then.
    release.set_value();
    blocker.join();
    EXPECT_EQ(waiting.get(), kAccepted);
}

INSTANTIATE_TEST_SUITE_P(Engines, ContainerAuthTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// The client's start-up through the wire
// ---------------------------------------------------------------------------------------------

enum class Transport {
    Tcp,
    Http,
};

// GoogleTest finds this function by the type of the value and uses it to show the parameter in
// failure messages; without it the value would not appear by name.
void PrintTo(Transport transport, std::ostream *os)
{
    *os << (transport == Transport::Tcp ? "Tcp" : "Http");
}

using WireParam = std::tuple<DbEngine, Transport>;

// GoogleTest needs test names that are unique and made of letters and digits, so the two parts are
// simply joined, for example "SqliteTcp" or "PostgresHttp".
std::string WireName(const ::testing::TestParamInfo<WireParam> &info)
{
    return std::string(std::get<0>(info.param) == DbEngine::Sqlite ? "Sqlite" : "Postgres")
        + (std::get<1>(info.param) == Transport::Tcp ? "Tcp" : "Http");
}

// Holds a running server and the setup behind it. connect() does the transport login, while
// StartUp(), ChooseDatabase() and Login() are the calls inside an open session. A session can be
// connected and still not be logged in, which many of the cases rely on.
class ContainerWireTest : public ::testing::TestWithParam<WireParam>
{
protected:
    void SetUp() override
    {
        m_setup = std::make_unique<ServerSetup>(std::get<0>(GetParam()));
        ASSERT_TRUE(m_setup->ready());
        startContainer();
    }

    // A new container (it reads the settings file), on free ports of loopback.
    void startContainer()
    {
        // The old container is ended first. Assigning the new one directly would build it while
        // the old one still ran, with two servers in the process at once.
        m_container.reset();
        m_container = std::make_unique<TServerContainer>();
        // Starts from the settings the container has already read and changes just a few, so
        // limits a test wrote to the settings file stay in force. They have to be set before
        // start().
        TRpcServerSettings settings = m_container->Server().settings();
        settings.listenAddress = QStringLiteral("127.0.0.1");
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The number
        // actually chosen is asked of the running server when a connection is made.
        settings.tcpPort = 0;
        settings.httpPort = 0;
        settings.httpKeepAliveMs = 1000;
        m_container->Server().setSettings(settings);
        m_container->Server().start();
    }

    void TearDown() override
    {
        // The server goes before the setup, because the setup's destructor drops the databases the
        // server's sessions were using.
        m_container.reset();
        m_setup.reset();
    }

    ServerSetup &setup() { return *m_setup; }
    TServerContainer &container() { return *m_container; }

    // An open connection with the login texts of the request; raises the server's refusal.
    std::unique_ptr<TRpcConnection> connect(const TRpcAuthRequest &login)
    {
        // The transport decides both the protocol text and the port, which is read at each call
        // because startContainer() may have brought up a new server on another port. If open()
        // raises, the connection object is released on the way out.
        const bool tcp = std::get<1>(GetParam()) == Transport::Tcp;
        TRpcConnectionParams params;
        params.protocol = tcp ? QStringLiteral("tcp/ip") : QStringLiteral("http");
        params.host = QStringLiteral("127.0.0.1");
        params.port = tcp ? m_container->Server().tcpPort() : m_container->Server().httpPort();
        params.user = login.User;
        params.password = login.Password;
        auto connection = std::make_unique<TRpcConnection>(params);
        connection->open();
        return connection;
    }

    // What opening a connection with the login texts answers: kAccepted or the refusal.
    QString connectOutcome(const TRpcAuthRequest &login)
    {
        // The connection is not kept: it is destroyed at the end of the statement, so an accepted
        // login is only a probe. A test that needs the session to stay calls connect() and holds
        // the result.
        try {
            connect(login);
            return kAccepted;
        } catch (const ERpcError &refusal) {
            return refusal.message();
        }
    }

    // The calls the client makes after every connect, before its login.
    static void StartUp(TRpcConnection &connection, const QString &database)
    {
        // The database is chosen twice because both server classes take the name through a call of
        // their own. Both calls come before the upgrade, which works on the database the session
        // has chosen.
        connection.invoke("TUserSecurity.SetDbName", EncodeFreeText(database));
        connection.invoke("TMethodAdmin.setDbName", EncodeFreeText(database));
        connection.invoke("TMethodAdmin.DoUpgrade");
        EXPECT_EQ(connection.invoke<QString>("TMethodAdmin.GetVersion"), QStringLiteral("1.0.13"));
    }

    // The session's choice of its database, with no login.
    static void ChooseDatabase(TRpcConnection &connection, const QString &database)
    {
        // The first half of StartUp() alone, for cases that call the upgrade themselves to look at
        // the database before and after it, or to make several sessions start it together.
        connection.invoke("TUserSecurity.SetDbName", EncodeFreeText(database));
        connection.invoke("TMethodAdmin.setDbName", EncodeFreeText(database));
    }

    static bool Login(TRpcConnection &connection, const QString &user, const QString &password)
    {
        // A refused login is an answer of false, not an error, and the session stays open for
        // another try. Errors of the transport still come as exceptions.
        return connection.invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(user), EncodeFreeText(password));
    }

    // The number of users and groups, a data call that needs a logged-in session.
    static int CountUsers(TRpcConnection &connection)
    {
        // The empty condition counts all rows. A new database has two, the first group and
        // "Admin", so three added users make five. Before login the same call raises, which makes
        // it the usual test of whether a session is logged in.
        return connection.invoke<int>("TMethodAdmin.DCount", LetterPairEncode(QStringLiteral("secUsers")),
                                      EncodeFreeText(QString()));
    }

private:
    std::unique_ptr<ServerSetup> m_setup;
    std::unique_ptr<TServerContainer> m_container;
};

TEST_P(ContainerWireTest, ClientStartUpThenLogin)
{
    const QString name = setup().makeDatabase();
    // The three users differ only in their expiry values: one marked expired, one whose date has
    // passed and one whose date lies far ahead. Only the last may log in.
    setup().addUser(name, 3, QStringLiteral("Old"), QStringLiteral("old pass"), 0, 0, 1);
    setup().addUser(name, 4, QStringLiteral("Late"), QStringLiteral("late pass"), 1, 20000101, 0);
    setup().addUser(name, 5, QStringLiteral("Later"), QStringLiteral("later pass"), 1, 20991231, 0);
    std::unique_ptr<TRpcConnection> client = connect(setup().clientLogin(name));

    try {
        // A try block is used so that the text of the refusal can be checked: an error of another
        // kind, such as a wrong method name, must not pass for the login gate.
        CountUsers(*client);
        ADD_FAILURE() << "a data call before the login was served";
    } catch (const ERpcError &refusal) {
        EXPECT_TRUE(refusal.message().contains(QStringLiteral("not available before login")))
            << refusal.message().toStdString();
    }
    StartUp(*client, name);

    struct Case
    {
        const char *what;
        QString user;
        QString password;
        bool accepted;
    };
    const Case refused[] = {
        {"a wrong password", QStringLiteral("Admin"), QStringLiteral("124"), false},
        {"an expired account", QStringLiteral("Old"), QStringLiteral("old pass"), false},
        {"an account past its expiry date", QStringLiteral("Late"), QStringLiteral("late pass"), false},
        {"a group's name", kAdminGroup, QString(), false},
    };
    // All refused logins go over one session, and the accepted one follows on it, so a refusal
    // neither logs the session in nor makes it useless.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Login(*client, c.user, c.password));
        EXPECT_THROW(CountUsers(*client), ERpcError) << "still not logged in";
    }

    // The lower-case name finds the account "Admin", as the comparison ignores letter case here as
    // it does in the transport login.
    ASSERT_TRUE(Login(*client, QStringLiteral("admin"), QStringLiteral("123")));
    QString userText;
    QString screenText;
    client->invoke("TUserSecurity.GetAccountInfo", QStringLiteral("Admin"), rpcOut(userText), rpcOut(screenText));
    // The text starts with the user's id, name and group: user 2, "Admin", group 1, as made with
    // the new database.
    EXPECT_EQ(userText, QStringLiteral("2|Admin|1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"));
    EXPECT_EQ(CountUsers(*client), 5);

    // Another session starts out logged out; an account that expires later may log in.
    std::unique_ptr<TRpcConnection> other = connect(setup().clientLogin(name));
    StartUp(*other, name);
    // The first session is logged in by now, so this refusal shows that the login belongs to the
    // session and not to the address or the database.
    EXPECT_THROW(CountUsers(*other), ERpcError);
    EXPECT_TRUE(Login(*other, QStringLiteral("Later"), QStringLiteral("later pass")));
    EXPECT_EQ(CountUsers(*other), 5);

    EXPECT_EQ(RowsText(container().DatabaseList()), QStringLiteral("1|%1|active|%1|%2|1.0.13").arg(name).arg(Today()));
}

TEST_P(ContainerWireTest, NewDatabaseNeedsTheMasterPassword)
{
    const QString refusedName = setup().newName();
    EXPECT_EQ(connectOutcome(setup().clientLogin(refusedName, QStringLiteral("New"), QString(), QStringLiteral("999"))),
              kNoPermission);
    // The wrong master password must stop the work before anything is made, so the engine itself
    // is asked whether the database exists.
    EXPECT_FALSE(DialectFor(setup().engine()).databaseExists(setup().params(refusedName)));

    const QString first = setup().newName();
    const QString second = setup().newName();
    for (const QString &name : {first, second})
        EXPECT_EQ(connectOutcome(setup().clientLogin(name, QStringLiteral("New"), QString(), QStringLiteral("735"))),
                  kAccepted);
    EXPECT_EQ(RowsText(container().DatabaseList()),
              QStringLiteral("1|%1|active|%1|%3|1.0.13\n2|%2|active|%2|%3|1.0.13").arg(first, second).arg(Today()));

    // The probes above closed their connections, so the new database is now opened as any existing
    // one would be, and its first user logs in. The list must still have two rows afterwards.
    std::unique_ptr<TRpcConnection> client = connect(setup().clientLogin(second));
    StartUp(*client, second);
    EXPECT_TRUE(Login(*client, QStringLiteral("Admin"), QStringLiteral("123")));
    EXPECT_EQ(container().DatabaseList().size(), 2);
}

// The same checks as in process, here with the refusal carried by the wire: its text must arrive
// unchanged for both transports.
TEST_P(ContainerWireTest, NamedUserConnections)
{
    const QString name = setup().makeDatabase();
    EXPECT_EQ(connectOutcome(setup().userLogin(name, QStringLiteral("Admin"), QStringLiteral("123"))), kAccepted);
    EXPECT_EQ(connectOutcome(setup().userLogin(name, QStringLiteral("Admin"), QStringLiteral("321"))), kIncorrectUser);
    EXPECT_EQ(connectOutcome(setup().userLogin(name, kAdminGroup, QString())), kIncorrectUser);
}

// The wire's limits come from [Port] of the settings file. The server's own Login_User marks
// the session logged in, which frees its place among those not logged in; a huge method name
// sent before it leaves a bounded line in the daily log.
TEST_P(ContainerWireTest, SettingsFileLimitsTheSessionsNotLoggedIn)
{
    const QString name = setup().makeDatabase();
    // The limits are read when a container is made, so the one started by SetUp knows nothing of
    // this value and has to be replaced by a new one.
    WriteIni(QStringLiteral("Port"), QStringLiteral("MaxPreLoginSessionsPerAddress"), 2);
    startContainer();
    // Both connections are kept in variables: they hold the two places for sessions not logged in,
    // so the third attempt goes over the limit.
    std::unique_ptr<TRpcConnection> first = connect(setup().clientLogin(name));
    std::unique_ptr<TRpcConnection> second = connect(setup().clientLogin(name));
    const QString refusal = connectOutcome(setup().clientLogin(name));
    EXPECT_TRUE(
        refusal.contains(QStringLiteral("limit of 2 sessions that have not logged in from the address 127.0.0.1")))
        << refusal.toStdString();

    // The name is 1,048,576 characters long, while the lines it leaves in the log may have at most
    // 500. The session is used again below, so the refused call must not end it.
    EXPECT_THROW(first->invoke(QString(1024 * 1024, QLatin1Char('M'))), ERpcError);
    const QStringList logged = setup().folder().dailyLog().split(QLatin1Char('\n')).filter(QStringLiteral("MMMM"));
    // With no matching line the loop would check nothing and pass, so the presence of one is
    // asserted first.
    ASSERT_FALSE(logged.isEmpty());
    for (const QString &line : logged)
        EXPECT_LE(line.size(), 500);

    // Logging in takes this session out of the count, which falls from two to one, so the
    // connection refused before now fits.
    StartUp(*first, name);
    ASSERT_TRUE(Login(*first, QStringLiteral("Admin"), QStringLiteral("123")));
    EXPECT_EQ(connectOutcome(setup().clientLogin(name)), kAccepted);
}

// The client's connect step: a session that has only chosen its database upgrades that database
// and no other, and stays logged out.
TEST_P(ContainerWireTest, DoUpgradeBeforeLoginBringsOnlyTheNamedDatabaseUpToDate)
{
    const QString name = setup().makeDatabase();
    const QString other = setup().makeDatabase();
    // The layout of a new database is the target. It has to be read before makeOlder() removes a
    // table, and the upgrade must bring back exactly this text.
    const QString current = CatalogueText(*setup().open(name));
    // Once listed as current, a database is not upgraded again by the logins that name it.
    std::unique_ptr<TRpcConnection> client = connect(setup().clientLogin(name));
    // Connected only so that the second database is listed as current too; the connection is
    // dropped at once. Otherwise it would differ from the first in more than not being chosen.
    connect(setup().clientLogin(other));
    for (const QString &database : {name, other})
        setup().makeOlder(database);
    // Makes sure that the older layout really differs, since the equality after the upgrade would
    // otherwise prove nothing.
    ASSERT_NE(CatalogueText(*setup().open(name)), current);

    ChooseDatabase(*client, name);
    client->invoke("TMethodAdmin.DoUpgrade");
    EXPECT_EQ(CatalogueText(*setup().open(name)), current);
    EXPECT_EQ(setup().version(name), AppVersion());
    // The second database was made old in the same way, so its unchanged layout and number show
    // that the call kept to the database the session had chosen.
    EXPECT_NE(CatalogueText(*setup().open(other)), current);
    EXPECT_EQ(setup().version(other), QStringLiteral("1.0.7"));
    EXPECT_THROW(CountUsers(*client), ERpcError) << "still not logged in";
}

// Sessions that connect at the same moment all upgrade one old database: each call succeeds, no
// step fails, and the database ends up as a new one.
TEST_P(ContainerWireTest, ConcurrentDoUpgradesOfOneOldDatabaseAllSucceed)
{
    constexpr int kSessions = 6;
    const QString name = setup().makeDatabase();
    const QString current = CatalogueText(*setup().open(name));
    // Lists the database as current before it is made old, so the logins of the threads do not
    // upgrade it themselves and the work is left to the simultaneous calls.
    connect(setup().clientLogin(name));
    setup().makeOlder(name);

    // Holds each thread back until all six have connected and chosen the database, so the upgrades
    // start together and not one after another.
    std::latch ready(kSessions);
    std::mutex mutex;
    QStringList errors;
    std::vector<std::thread> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.emplace_back([&] {
            try {
                std::unique_ptr<TRpcConnection> client = connect(setup().clientLogin(name));
                ChooseDatabase(*client, name);
                ready.arrive_and_wait();
                client->invoke("TMethodAdmin.DoUpgrade");
            } catch (const std::exception &error) {
                // The list of errors is shared by all the threads, so each append is made under
                // the lock. An exception must also be caught here, because one leaving a thread's
                // function ends the program.
                const std::lock_guard lock(mutex);
                errors.append(ErrorText(error));
            }
        });
    }
    // All threads are joined before the errors and the database are looked at, so the checks need
    // no lock and see the finished state.
    for (std::thread &session : sessions)
        session.join();

    EXPECT_EQ(errors.join(u'\n'), QString());
    EXPECT_EQ(CatalogueText(*setup().open(name)), current);
    EXPECT_EQ(setup().version(name), AppVersion());
    EXPECT_FALSE(setup().folder().dailyLog().contains(QStringLiteral("Update Problem")))
        << setup().folder().dailyLog().toStdString();
}

// An up-to-date database: its layout, settings, users and their hashes stay as they were.
TEST_P(ContainerWireTest, DoUpgradeLeavesAnUpToDateDatabaseUnchanged)
{
    const QString name = setup().makeDatabase();
    setup().addUser(name, 3, QStringLiteral("Clerk"), QStringLiteral("clerk pass"));
    std::unique_ptr<TRpcConnection> client = connect(setup().clientLogin(name));
    // Each call opens a fresh connection, so the text shows what is stored and not what an older
    // connection may still see. The layout is one entry and each row of the three tables adds one.
    const auto snapshot = [&] {
        const std::unique_ptr<TDbConnection> db = setup().open(name);
        return QStringList{CatalogueText(*db)}
        + QueryRows(*db,
                    QStringLiteral("SELECT Setting_id, Setting_name, Setting_value FROM Settings ORDER BY Setting_id"))
            + QueryRows(*db, QStringLiteral("SELECT * FROM secUsers ORDER BY User_id"))
            + QueryRows(*db, QStringLiteral("SELECT User_id, Pass_hash FROM secPasswords ORDER BY User_id"));
    };
    const QStringList before = snapshot();
    // Guards against comparing two nearly empty snapshots: the layout gives one entry, so more
    // than three means that rows were read as well.
    ASSERT_GT(before.size(), 3);

    ChooseDatabase(*client, name);
    client->invoke("TMethodAdmin.DoUpgrade");
    EXPECT_EQ(snapshot(), before);
}

// Each of the wire tests runs four times, once for each pair of engine and transport.
INSTANTIATE_TEST_SUITE_P(EnginesAndTransports, ContainerWireTest,
                         ::testing::Combine(::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                                            ::testing::Values(Transport::Tcp, Transport::Http)),
                         WireName);

// ---------------------------------------------------------------------------------------------
// Settings, list file and central lists without a database
// ---------------------------------------------------------------------------------------------

TEST(MasterPassword, LegacyValueIsAcceptedAndRewrittenAsAHash)
{
    ProgramFolderScope folder;
    struct Case
    {
        const char *what;
        QString stored;
        QString typed;
        bool accepted;
    };
    // The default counts only when nothing is stored, either no text or an encoded empty one. A
    // damaged value is something stored, so it refuses the default instead of falling back to it.
    const Case cases[] = {
        {"nothing stored: the default", QString(), QStringLiteral("735"), true},
        {"nothing stored: another password", QString(), QStringLiteral("736"), false},
        {"encoded empty: the default", LetterPairEncode(QString()), QStringLiteral("735"), true},
        {"legacy encoding", LetterPairEncode(U("كلمة 9")), U("كلمة 9"), true},
        {"legacy encoding, wrong password", LetterPairEncode(QStringLiteral("master")), QStringLiteral("Master"),
         false},
        {"a hash", HashPassword(QStringLiteral("master")), QStringLiteral("master"), true},
        {"a hash, wrong password", HashPassword(QStringLiteral("master")), QStringLiteral("735"), false},
        {"a damaged value", QStringLiteral("pbkdf2-sha256$x"), QStringLiteral("735"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(QStringLiteral("Port"), QStringLiteral("mainP"), c.stored);
        EXPECT_EQ(CheckMasterPassword(c.typed), c.accepted);
        const QString after = ReadIni(QStringLiteral("Port"), QStringLiteral("mainP")).toString();
        // Holds for a stored text in the reversible encoding that is not empty. The rewriting does
        // not depend on the typed password: for the wrong "Master" the stored "master" becomes a
        // hash all the same, and the second check must give the same answer from that hash.
        if (IsLetterPairText(c.stored) && !LetterPairDecode(c.stored).isEmpty()) {
            EXPECT_TRUE(VerifyPassword(LetterPairDecode(c.stored), after)) << "rewritten as its hash";
            EXPECT_EQ(CheckMasterPassword(c.typed), c.accepted) << "and read as the hash next time";
        } else {
            // An empty value, an encoded empty one, a hash and a damaged value have to stay
            // exactly as stored.
            EXPECT_EQ(after, c.stored);
        }
    }

    // A default named in the settings replaces the built-in one while no master password is
    // stored. Once one is written, neither default is accepted any more.
    WriteIni(QStringLiteral("Port"), QStringLiteral("DefaultMasterPassword"), QStringLiteral("246"));
    WriteIni(QStringLiteral("Port"), QStringLiteral("mainP"), QString());
    EXPECT_TRUE(CheckMasterPassword(QStringLiteral("246")));
    EXPECT_FALSE(CheckMasterPassword(QStringLiteral("735")));
    WriteMasterPassword(QStringLiteral("new master"));
    EXPECT_TRUE(IsPasswordHash(ReadIni(QStringLiteral("Port"), QStringLiteral("mainP")).toString()));
    EXPECT_TRUE(CheckMasterPassword(QStringLiteral("new master")));
    EXPECT_FALSE(CheckMasterPassword(QStringLiteral("246")));
}

TEST(ClientIdentity, MarkerAndKeyAreSettings)
{
    ProgramFolderScope folder;
    TServerContainer container;
    const TRpcAuthRequest bare{QStringLiteral("tcp/ip"), DefaultClientMarker(), DefaultClientKey(), QString()};
    EXPECT_EQ(Outcome(container, bare), kAccepted);
    // The container is already running, so the new marker and key must be read at the next login
    // and not only at the start.
    WriteIni(QStringLiteral("Port"), QStringLiteral("ClientMarker"), QStringLiteral("AnotherClientMarker!"));
    WriteIni(QStringLiteral("Port"), QStringLiteral("ClientKey"), QStringLiteral("AnotherClientKey!!"));
    // The old pair now reads as a user's login, and there is no database to find it in.
    EXPECT_TRUE(Outcome(container, bare).contains(QStringLiteral("The server has no default database")));
    EXPECT_EQ(Outcome(container,
                      {QStringLiteral("tcp/ip"), QStringLiteral("AnotherClientMarker!"),
                       QStringLiteral("AnotherClientKey!!"), QString()}),
              kAccepted);
}

// The server's one stop signal reaches the database work's waits: a writer waiting in the write
// queue and a call waiting for a database place are refused at once with the stopping text when
// the server's stop raises it, and wait as before once the stop is over.
TEST(ServerStop, TheStopSignalEndsTheDatabaseWaits)
{
    ProgramFolderScope folder;
    TServerContainer container;
    const QString key = QStringLiteral("stop-signal-write-queue");
    // Takes the only turn for this key with no waiting, as nobody else uses it. The variable keeps
    // the turn held, which makes the writer below wait.
    TDbWriteQueue::Turn held = TDbWriteQueue::take(key, 0);
    auto writer = std::async(std::launch::async, [&key]() -> QString {
        try {
            // The limit of 60,000 ms is far longer than the test should need, so a prompt refusal
            // can come only from the stop signal; a timeout would also give another text than the
            // one expected.
            TDbWriteQueue::take(key, 60000);
        } catch (const Exception &error) {
            return error.message();
        }
        return QString();
    });
    // The signal must find a writer already in the queue. Raised too early, it would test only the
    // refusal of a newcomer.
    ASSERT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(key) == 1; }));
    container.Server().stopSignal().raise();
    // The server never ran, so its stop does not let the work go again: the case does, all that
    // the raise stopped in the process (the password checks too), however it ends. The later
    // cases of the program check passwords and run statements.
    const auto resume = qScopeGuard([&container] {
        container.Server().stopSignal().reset();
        ResumeDatabaseStatements();
        StopSessionDbPlaceWaits(false);
        TDbWriteQueue::stopWaits(false);
        StopPasswordChecks(false);
    });
    EXPECT_EQ(writer.get(), ServerStoppingText());
    QString refusal;
    // The other half of the rule: this call comes after the signal was raised and must be turned
    // away without waiting, with the same text as the writer.
    TSessionDbPlace place({});
    EXPECT_FALSE(place.Take(QStringLiteral("someone"), &refusal)) << "a call that comes for a place";
    EXPECT_EQ(refusal, ServerStoppingText());
}

// Under the usual soft limit of 1024 descriptors the server ran out at about 170 sessions while
// the hard limit allowed many more.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t hard = limit.rlim_max;
    struct Case
    {
        const char *name;
        rlim_t soft;
    };
    // A soft limit may not be above the hard one, so 1024 is capped by it. The second case starts
    // at the hard limit, where the call has nothing to raise and must still report the value.
    const Case cases[] = {{"below the hard limit", std::min<rlim_t>(1024, hard)}, {"at the hard limit", hard}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OpenFileLimitScope scope(c.soft);
        EXPECT_EQ(RaiseOpenFileLimit(), quint64(hard));
        // The limit is asked of the system again, since the returned number alone would not show
        // that it was really set.
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        EXPECT_EQ(limit.rlim_cur, hard);
    }
}

TEST(SessionConnectionIdle, SecondsFromTheSettingsFileAppliedByTheContainer)
{
    ProgramFolderScope folder;
    const int previous = SessionConnectionIdleMs();
    struct Case
    {
        const char *name;
        const char *value; // nullptr: not in the file
        int seconds;
    };
    // The missing key has to come first: the cases share one settings file, and each later one
    // overwrites the key. Zero, a negative number and a word all fall back to 60 seconds, while 5
    // is taken as it is.
    const Case cases[] = {
        {"missing", nullptr, 60}, {"a number", "5", 5},         {"zero", "0", 60},
        {"negative", "-3", 60},   {"not a number", "soon", 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            WriteIni(QStringLiteral("Port"), QStringLiteral("SessionDbIdleSeconds"), QString::fromLatin1(c.value));
        // First the reading of the setting is checked, in seconds; then a container is made, which
        // must apply it in milliseconds, so 5 becomes 5000.
        EXPECT_EQ(SessionConnectionIdleSetting(), c.seconds);
        const TServerContainer container;
        EXPECT_EQ(SessionConnectionIdleMs(), c.seconds * 1000);
    }
    // The idle time belongs to the process and outlives the containers, so the former value is set
    // again for the tests that follow.
    SetSessionConnectionIdleMs(previous);
}

// Every limit the settings file sets reaches what it bounds when the container is made: each
// key of the table of limits, set to a value other than its default, is the value in force.
TEST(LimitSettings, EveryKeyOfTheTableReachesItsLimit)
{
    using L = TServerLimit;
    ProgramFolderScope folder;
    // Collects each limit from the place where it takes effect, be it the wire settings, the
    // dispatcher or a value of the process. Limits set in seconds but held in milliseconds are
    // divided by 1000, so each entry is in the unit of the settings file.
    const auto applied = [](TServerContainer &server) {
        const TRpcServerSettings wire = server.Server().settings();
        const TSessionDbLimits places = SessionDbLimits();
        const TLoginThrottleSettings throttle = LoginThrottleSetting();
        return std::map<L, qint64>{
            {L::MaxSessions, wire.maxSessions},
            {L::MaxSessionsPerAddress, wire.maxSessionsPerAddress},
            {L::MaxSessionsPerUser, MaxSessionsPerUser()},
            {L::PasswordCheckThreads, PasswordCheckThreads()},
            {L::MaxPreLoginSessions, wire.maxPreLoginSessions},
            {L::MaxPreLoginSessionsPerAddress, wire.maxPreLoginSessionsPerAddress},
            {L::PreLoginTimeout, wire.preLoginTimeoutMs},
            {L::DescriptorReserve, wire.descriptorReserve},
            {L::HttpSessionTimeout, wire.httpSessionTimeoutMs},
            {L::HttpReadTimeout, wire.httpReadTimeoutMs},
            {L::HttpRequestTimeout, wire.httpRequestTimeoutMs},
            {L::HttpWriteTimeout, wire.httpWriteTimeoutMs},
            {L::HttpThreads, wire.httpThreads},
            {L::HttpConnectionsPerAddress, wire.httpConnectionsPerAddress},
            {L::HttpConnections, wire.httpConnections},
            {L::HttpSessionConnectionsPercent, wire.httpSessionConnectionsPercent},
            {L::SessionDbIdleSeconds, SessionConnectionIdleMs() / 1000},
            {L::SessionDbConnections, places.Places},
            {L::SessionDbLoginReserve, places.LoginReserve},
            {L::SessionDbWaitSeconds, places.WaitMs / 1000},
            {L::SessionDbClientTextPercent, places.ClientTextPercent},
            {L::ClientStatementSeconds, ClientStatementLimitMs() / 1000},
            {L::ClientStatementsAtOnce, ClientStatementTurns()},
            {L::ClientWriteHoldMs, TDbWriteQueue::clientHoldMs()},
            {L::MaxUnclaimedParts, server.Server().dispatcher().unclaimedPartsLimit()},
            {L::MaxPartsInMemory, wire.partsInMemoryTotal},
            {L::MaxSpooledBytes, wire.partsOnDiskTotal},
            {L::SpoolFreeDiskFloor, wire.spoolFreeDiskFloor},
            {L::PartsUserShare, wire.partsUserSharePercent},
            {L::MaxAnswerMemory, server.Server().dispatcher().answerBudget().total()},
            {L::MaxMessageMemory, wire.messagesMemoryTotal},
            {L::MessageUserShare, wire.messageSharePercent},
            {L::MessageTimeout, wire.messageTimeoutMs},
            {L::LoginFreeTries, throttle.FreeFailures},
            {L::LoginDelayMs, throttle.DelayMs},
            {L::LoginLockSeconds, throttle.LockMs / 1000},
        };
    };
    std::map<L, qint64> set;
    for (const TServerLimitRow &row : ServerLimitRows()) {
        if (!row.IsSetting())
            continue;
        // A limit that must stay below another (ClientStatementSeconds) goes one past its default,
        // still below.
        const bool below = std::ranges::any_of(
            kServerLimitsBelow, [&](const TServerLimitBelow &relation) { return relation.Limit == row.Id; });
        // Differs from the default by 3, or by 1 for a limit that must stay below another, so a
        // key that never reached its limit shows up as the default still being in force.
        const qint64 value = row.Default + (below ? 1 : 3);
        set.emplace(row.Id, value);
        WriteIni(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key), QString::number(value));
    }
    {
        // The block ends this container before the defaults are written back, so the values are
        // read while it is the one that applied them.
        TServerContainer container;
        const std::map<L, qint64> read = applied(container);
        for (const auto &[limit, value] : set) {
            const char *name = ServerLimitRow(limit).Name;
            // A new setting in the table fails here until applied() gets an entry for it, so none
            // can be added without stating where it takes effect.
            ASSERT_TRUE(read.contains(limit)) << name << " is read nowhere by this test";
            EXPECT_EQ(read.at(limit), value) << name;
        }
    }
    // The defaults again, for the tests after this one.
    for (const TServerLimitRow &row : ServerLimitRows()) {
        // An empty value counts as not set. Writing it is not enough by itself, since limits of
        // the process change only when a container applies them, hence the one made below.
        if (row.IsSetting())
            WriteIni(QString::fromLatin1(row.Section), QString::fromLatin1(row.Key), QString());
    }
    const TServerContainer container;
    EXPECT_EQ(MaxSessionsPerUser(), ServerLimitDefault(L::MaxSessionsPerUser));
}

// TLS of each service and the HTTP session timeout come from [Port] of the settings file; a
// relative file name is in the program folder.
TEST(WireSettings, TlsOfEachServiceAndTheHttpSessionTimeout)
{
    struct Case
    {
        const char *name;
        QList<std::pair<const char *, const char *>> keys;
        TRpcTlsSettings tcp;
        TRpcTlsSettings http;
        int sessionTimeoutMs;
    };
    ProgramFolderScope folder;
    const QString program = AppPaths().AppPath;
    // The certificate switches TLS on for its service: a key alone is read but leaves it off.
    // Relative names get the program folder in front, absolute ones stay, and a timeout that is no
    // number gives the default of 1,200,000 ms, which is 20 minutes.
    const Case cases[] = {
        {"nothing set", {}, {}, {}, 1200000},
        {"TCP only, relative names",
         {{"TcpTlsCertificate", "tls/cert.pem"}, {"TcpTlsKey", "tls/key.pem"}},
         {true, program + QStringLiteral("tls/cert.pem"), program + QStringLiteral("tls/key.pem")},
         {},
         1200000},
        {"HTTP only, absolute names, a timeout",
         {{"HttpTlsCertificate", "/etc/varnhold/cert.pem"},
          {"HttpTlsKey", "/etc/varnhold/key.pem"},
          {"HttpSessionTimeout", "60000"}},
         {},
         {true, QStringLiteral("/etc/varnhold/cert.pem"), QStringLiteral("/etc/varnhold/key.pem")},
         60000},
        {"a key without a certificate leaves TLS off",
         {{"HttpTlsKey", "/k.pem"}, {"HttpSessionTimeout", "soon"}},
         {},
         {false, QString(), QStringLiteral("/k.pem")},
         1200000},
    };
    const char *allKeys[] = {"TcpTlsCertificate", "TcpTlsKey", "HttpTlsCertificate", "HttpTlsKey",
                             "HttpSessionTimeout"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All keys are emptied before each case, because the cases share one settings file and a
        // certificate from the case before would otherwise still switch TLS on.
        for (const char *key : allKeys)
            WriteIni(QStringLiteral("Port"), QString::fromLatin1(key), QString());
        for (const auto &[key, value] : c.keys)
            WriteIni(QStringLiteral("Port"), QString::fromLatin1(key), QString::fromUtf8(value));
        TServerContainer container;
        const TRpcServerSettings settings = container.Server().settings();
        // Both services are checked in each case, so a key of one that also changed the other
        // would be noticed.
        for (const auto &[service, read, expected] :
             {std::tuple("TCP", settings.tcpTls, c.tcp), std::tuple("HTTP", settings.httpTls, c.http)}) {
            SCOPED_TRACE(service);
            EXPECT_EQ(read.on, expected.on);
            EXPECT_EQ(read.certificateFile, expected.certificateFile);
            EXPECT_EQ(read.privateKeyFile, expected.privateKeyFile);
        }
        EXPECT_EQ(settings.httpSessionTimeoutMs, c.sessionTimeoutMs);
    }
}

TEST(ClientCredentials, NamedUserTexts)
{
    // Packs and unpacks the login texts in one go. The values hold a space, Arabic letters and, in
    // the site password, a "|", and each must come back whole in its own field.
    const TClientCredentials user = DecodeClientCredentials(
        AuthUserFields({U("أحمد"), QStringLiteral("main site"), U("عقارات_1"), QStringLiteral("Exist"), U(DbKindAccess),
                        QString(), false}),
        AuthPasswordFields({QStringLiteral("p@ss word"), QStringLiteral("site|pw")}));
    EXPECT_EQ(user.UserName, U("أحمد"));
    EXPECT_EQ(user.SiteName, QStringLiteral("main site"));
    EXPECT_EQ(user.DbName, U("عقارات_1"));
    EXPECT_EQ(user.Mode, QStringLiteral("Exist"));
    EXPECT_EQ(user.Password, QStringLiteral("p@ss word"));
    EXPECT_EQ(user.SitePassword, QStringLiteral("site|pw"));
    EXPECT_TRUE(user.MasterPassword.isEmpty());

    // Two empty texts are a valid input and give empty fields, not an error.
    const TClientCredentials empty = DecodeClientCredentials(QString(), QString());
    EXPECT_TRUE(empty.UserName.isEmpty() && empty.DbName.isEmpty() && empty.Password.isEmpty());
}

TEST(DatabaseListFile, AnUnreadableFileIsKeptAsideAndTheListStartsEmpty)
{
    ProgramFolderScope folder;
    const QString fileName = folder.path() + QStringLiteral("MyFileExo.Dat");
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a packet");
    }
    // The constructor reads the list, so it is here that the bad file is met. It must neither stop
    // the server from starting nor be lost: its bytes are found again under the added ending, and
    // the log has an entry.
    TServerContainer container;
    EXPECT_TRUE(container.DatabaseList().isEmpty());
    EXPECT_EQ(ReadTextFile(fileName + QStringLiteral(".unreadable")), QStringLiteral("not a packet"));
    EXPECT_FALSE(folder.dailyLog().isEmpty());
}

TEST(CentralList, MadeOnceAndOneRowPerDatabase)
{
    ProgramFolderScope folder;
    const QString central = folder.path() + QStringLiteral("deep/er/");
    // Registering never makes the central file, so before EnsureCentralDatabase() has run the call
    // has no effect and raises nothing.
    RegisterCentralDatabase(QStringLiteral("Server"), central, QStringLiteral("firm")); // no file: nothing
    EXPECT_FALSE(QFileInfo::exists(CentralDatabaseFile(QStringLiteral("Server"), central)));

    // The folder is two levels deep and neither level exists, so making the file includes making
    // the folders above it.
    ASSERT_TRUE(EnsureCentralDatabase(QStringLiteral("Server"), central));
    // Three calls give two rows: the blanks around the first name are cut off, "FIRM" is the same
    // database in other letters, and only the Arabic name is new.
    RegisterCentralDatabase(QStringLiteral("Server"), central, QStringLiteral(" firm "));
    RegisterCentralDatabase(QStringLiteral("Server"), central, QStringLiteral("FIRM"));
    RegisterCentralDatabase(QStringLiteral("Server"), central, U("شركة"));
    // Read after the rows are in, so the size compared at the end is that of a filled file; making
    // it anew would lose the rows.
    const QByteArray before = [&] {
        QFile file(CentralDatabaseFile(QStringLiteral("Server"), central));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_TRUE(EnsureCentralDatabase(QStringLiteral("Server"), central));

    TDbParams params;
    params.engine = DbEngine::Sqlite;
    params.dataPath = central;
    params.databaseName = QStringLiteral("Server");
    TDbConnection db(params);
    QSqlQuery query = db.exec(QStringLiteral("SELECT DBID, DBName, ISAccess, ISActive, group_Id, SQL_Password, "
                                             "Access_DBPath FROM DBList ORDER BY DBID"));
    QStringList rows;
    while (query.next())
        rows.append(QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                query.value(3).toString(), query.value(4).toString(),
                                query.value(5).isNull() ? QStringLiteral("<null>") : query.value(5).toString(),
                                QFileInfo(query.value(6).toString()).fileName()}
                        .join(u'|'));
    EXPECT_EQ(rows, QStringList({QStringLiteral("1|firm|1|1|-2|<null>|firm.db"), U("2|شركة|1|1|-2|<null>|شركة.db")}));

    QFile file(CentralDatabaseFile(QStringLiteral("Server"), central));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().size(), before.size()) << "an existing file is left alone";
}

TEST(CentralList, AFileThatCannotBeMadeIsLoggedAndLeftOut)
{
    ProgramFolderScope folder;
    // A file where the folder should be.
    QFile blocker(folder.path() + QStringLiteral("blocked"));
    // Opening for writing creates the file, and a file in that place cannot hold anything below
    // it, so the central list cannot be made on any run. The failure must come back as false and a
    // log entry, not as an exception.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(EnsureCentralDatabase(QStringLiteral("Server"), folder.path() + QStringLiteral("blocked/")));
    EXPECT_TRUE(folder.dailyLog().contains(QStringLiteral("Error While Creating Database.")));
}

TEST(LoginGate, OnlyTheStartUpCallsAreOpenBeforeLogin)
{
    ProgramFolderScope folder;
    TServerContainer container;
    const TRpcDispatcher &dispatcher = container.Server().dispatcher();
    const QStringList published = dispatcher.methodNames();
    // Compared below as a whole list, so the order counts too: it is by class and then method,
    // with capitals before small letters, which puts setDbName after GetVersion. A method opened
    // before login has to be added in its place.
    const QStringList allowed{
        QStringLiteral("TMethodAdmin.DoUpgrade"),         QStringLiteral("TMethodAdmin.ErrorMessage"),
        QStringLiteral("TMethodAdmin.GetConnectionType"), QStringLiteral("TMethodAdmin.GetVersion"),
        QStringLiteral("TMethodAdmin.setDbName"),         QStringLiteral("TUserSecurity.ErrorMessage"),
        QStringLiteral("TUserSecurity.Login_User"),       QStringLiteral("TUserSecurity.SetDbName")};
    EXPECT_EQ(dispatcher.methodsAllowedBeforeLogin(), allowed);
    for (const QString &call : allowed)
        EXPECT_TRUE(published.contains(call)) << call.toStdString() << " is not published";
    // The gate itself is asked about each published method, with the name split at the first
    // point, so "TMethodAdmin.GetVersion" is asked as class and method. This ties the list of
    // names to the answer calls really get.
    for (const QString &call : published) {
        const QString className = call.section(u'.', 0, 0);
        const QString method = call.section(u'.', 1);
        EXPECT_EQ(dispatcher.isAllowedBeforeLogin(className, method), allowed.contains(call)) << call.toStdString();
    }
    // Two methods that need a login must be among the published ones; otherwise the loop above
    // might have had only the open ones to check.
    EXPECT_TRUE(published.contains(QStringLiteral("TMethodAdmin.AS_GetRecords")));
    EXPECT_TRUE(published.contains(QStringLiteral("TUserSecurity.UpdateAccountInfo")));
}

TEST(ServerErrors, GoToTheDailyLog)
{
    ProgramFolderScope folder;
    // Called on the class without any container, so the entry depends only on the program folder,
    // which has to exist first.
    TServerContainer::ServerError(QStringLiteral("socket closed"));
    EXPECT_TRUE(folder.dailyLog().contains(QStringLiteral(":ServerError_socket closed")));
}

} // namespace
