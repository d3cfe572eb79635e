/*
 * Drives TMethodAdmin on both engines against a database newly made from the system's schema,
 * first inside a session of the test's own process and at the end through an RPC server on the
 * loopback address. Calls on the object go through Run, which makes the test's session the current
 * one, while Seed and Scalar open connections of their own and so work on committed data beside
 * it. Arguments are encoded as a client would send them. A failure is read back with ErrorMessage
 * directly after the call, because the next method clears it. Several tests set statement hooks
 * that capture their local variables, and they take those hooks off again before the variables go.
 */
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/DbWriteQueue.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcCallback.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "server/User_Security.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/ConnectionRegistry.h"
#include "support/DbLifeTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"
#include "support/TestSupport.h"
#include "support/WriterWaits.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

using namespace vhtest;

namespace {

// Decodes a literal as UTF-8, so that the Arabic names and messages in this source reach the
// server as the same characters a client would type.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Points the server's settings file at the engine and place of the test database, as the
// server's configuration does for its own databases.
void WriteServerSettingsFor(const TDbParams &params)
{
    WriteServerDBSettings(SettingsOf(params, QString()));
}

// The client's encodings of the arguments.
QString Name(const QString &text)
{
    // Used for table, field and provider names. Get_Next_ID takes its criteria in this encoding
    // too, whereas DLookup, DCount, DSum and DeleteRecord take theirs in the one made by Free; a
    // criteria passed through the wrong helper would not decode to the intended text.
    return LetterPairEncode(text);
}

// Used for the database name, whole statements and the criteria of lookups and deletes.
QString Free(const QString &text)
{
    return EncodeFreeText(text);
}

// A session's TMethodAdmin on a database made from the system's schema, with the server's
// settings file pointing at it.
class MethodAdminTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The order matters: the settings must point at the test database before setDbName looks it
    // up, and the tables must be committed before a test body uses them. A fatal failure here
    // skips the test body, but GoogleTest still calls TearDown, which then finds m_admin empty and
    // has nothing to destroy.
    void SetUp() override
    {
        ASSERT_TRUE(m_db.error().isEmpty()) << m_db.error().toStdString();
        WriteServerSettingsFor(m_db.params());
        {
            // The inner block closes this connection before the session opens its own, so the
            // creation of the schema leaves no open connection beside the one under test.
            std::unique_ptr<TDbConnection> db = m_db.connect();
            RunStatementsInTransaction(*db, DatabaseCreateSql(db->dialect()));
        }
        // Made with the session current, since the object shares its connection and state with the
        // session it is made in. setDbName is what opens the connection; until then the object
        // answers as the fresh one in the first test does.
        Run([this] {
            m_admin = std::make_unique<TMethodAdmin>();
            m_admin->setDbName(Free(m_db.params().databaseName));
        });
        // Fatal, because with a closed connection lookups answer "0" and statements fail, and a
        // test body would then report many misleading failures. The message and the server's daily
        // log are fetched only when the check fails, and say why the database did not open.
        ASSERT_TRUE(Run([this] { return m_admin->Connection().Connected(); }))
            << Run([this] { return m_admin->ErrorMessage(); }).toStdString() << "\n"
            << m_folder.dailyLog().toStdString();
    }

    // The object goes while its session is still alive and current, and the session ends after it;
    // the other way round its destructor would run on a session that had already ended.
    void TearDown() override
    {
        Run([this] { m_admin.reset(); });
        m_session.end();
    }

    // Runs a function with the test's session as the current one and hands back its result.
    // SessionState and TRpcSession::current inside the function then refer to m_session, which is
    // why the state checks in the tests stand inside Run and not beside it.
    template <class F>
    std::invoke_result_t<F> Run(F function)
    {
        return RunOn(m_session, std::move(function));
    }

    // Runs statements on a connection of the test's own.
    void Seed(const QStringList &statements)
    {
        // A connection for this one call, and one transaction for the list: a failing statement
        // leaves none of the others behind, and by the time Seed returns the rows are committed
        // and visible to the session.
        std::unique_ptr<TDbConnection> db = m_db.connect();
        RunStatementsInTransaction(*db, statements);
    }

    // Reads from outside the session, so a value found here was really committed and is not merely
    // visible within the session's own transaction.
    QVariant Scalar(const QString &sql)
    {
        std::unique_ptr<TDbConnection> db = m_db.connect();
        return db->scalar(sql);
    }

    // To be called inside Run, because the methods work on the session that is current.
    TMethodAdmin &admin() { return *m_admin; }
    QString dbName() const { return m_db.params().databaseName; }

    // Members are built in this order and destroyed in reverse. The folder, whose daily log the
    // tests read, therefore outlives the database, the session and the object that use it.
    ProgramFolderScope m_folder;
    TestDatabase m_db{GetParam()};
    TRpcSession m_session{QStringLiteral("methods-test"), {}};
    std::unique_ptr<TMethodAdmin> m_admin;
};

// ---------------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------------

TEST_P(MethodAdminTest, FreshSessionHasNoErrorAndTheProgramVersion)
{
    // A session of its own: the classes of one session share its connection.
    TRpcSession session(QStringLiteral("fresh-session"), {});
    // Nothing is chosen on this session, so these are the values an object has before setDbName.
    RunOn(session, [] {
        TMethodAdmin fresh;
        EXPECT_EQ(fresh.ErrorMessage(), QString());
        EXPECT_EQ(fresh.ErrorMessageCode(), 0);
        EXPECT_EQ(fresh.GetVersion(), U("1.0.13"));
        // Zero until a database is chosen. Afterwards it is 1 on both engines, as the next test
        // checks.
        EXPECT_EQ(fresh.TrueValue(), 0);
        EXPECT_FALSE(fresh.Connection().Connected());
        // Closed: lookups are neutral, statements fail without a message.
        EXPECT_EQ(fresh.DLookup(Name(U("Owners")), Name(U("Name_e")), Free(QString())), U("0"));
        EXPECT_FALSE(fresh.Exec(Free(U("Delete From Owners"))));
        EXPECT_EQ(fresh.ErrorMessage(), QString());
    });
    // The method a client calls and the server's own routine must give the same version.
    EXPECT_EQ(ServerVersionText(), U("1.0.13"));
}

TEST_P(MethodAdminTest, ChoosingTheDatabaseSetsEngineTrueValueAndSessionState)
{
    // IsAccess and GetConnectionType answer true for the file engine and false for the server
    // engine, so the expected value comes from the test's parameter.
    const bool file = GetParam() == DbEngine::Sqlite;
    Run([&] {
        EXPECT_EQ(admin().DbName(), dbName());
        EXPECT_EQ(admin().IsAccess(), file);
        EXPECT_EQ(admin().TrueValue(), 1);
        EXPECT_EQ(SessionState().Engine, GetParam());
        EXPECT_FALSE(SessionState().RightToLeft);
        // Starts as the opposite of the expected answer, so that a method that returns true but
        // leaves the out value alone fails the next check.
        bool isAccess = !file;
        EXPECT_TRUE(admin().GetConnectionType(isAccess));
        EXPECT_EQ(isAccess, file);
    });
}

// A name with no database behind it replaces the open connection of SetUp with a closed one; it
// does not leave the session on the database it had before.
TEST_P(MethodAdminTest, MissingDatabaseLeavesTheConnectionClosed)
{
    Run([&] {
        admin().setDbName(Free(U("no_such_database_here")));
        EXPECT_FALSE(admin().Connection().Connected());
        // Read directly after the property is set: the DLookup below would clear the text that
        // names the database.
        EXPECT_TRUE(admin().ErrorMessage().contains(U("no_such_database_here")));
        EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(QString())), U("0"));
        EXPECT_FALSE(admin().Exec(Free(U("Delete From Owners"))));
        EXPECT_FALSE(admin().DeleteRecord(Name(U("Owners")), Free(U("Owner_Id=1"))));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        // DoUpgrade returns no result to test, so on a closed connection it throws, where the
        // methods above answer with a neutral value or false.
        EXPECT_THROW(admin().DoUpgrade(), Exception);
    });
}

// A login belongs to the database it was checked against: choosing another one ends it, so
// the session cannot reach a database its user was never checked on.
TEST_P(MethodAdminTest, ChoosingAnotherDatabaseEndsTheLogin)
{
    Run([&] {
        TzSecUserInfo user;
        user.User_id = 2;
        user.User_name = U("Admin");
        SetSessionUser(user);
        admin().setDbName(Free(dbName().toUpper())); // the same database: names ignore case
        EXPECT_TRUE(SessionState().LoggedIn);
        admin().setDbName(Free(U("other_database")));
        EXPECT_FALSE(SessionState().LoggedIn);
        // The login is held in two places, the server's session state and the RPC session itself.
        // Both must end together, or one part of the server would go on treating the caller as
        // logged in.
        EXPECT_FALSE(TRpcSession::current()->isLoggedIn());
    });
}

// The session's user was checked against the database the session names last, which the
// security class may change after this class chose its own: the data methods follow it.
TEST_P(MethodAdminTest, LoggedInSessionWorksOnTheDatabaseOfItsLogin)
{
    Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a')")});
    Run([&] {
        TzSecUserInfo user;
        user.User_id = 2;
        SetSessionUser(user);
        EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(QString())), U("a"));
        // Changes the name in the session state directly, without telling this object. The object
        // compares the name at its next call: it must answer "0" and drop its connection, not go
        // on reading "a" from the database it had open.
        SessionState().DbName = U("database_of_the_login");
        EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(QString())), U("0"));
        EXPECT_FALSE(admin().Connection().Connected());
        // Putting the name back is enough. The next lookup connects again by itself, with no new
        // setDbName.
        SessionState().DbName = dbName();
        EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(QString())), U("a"));
    });
}

TEST_P(MethodAdminTest, ServerClockAndMethodsThatDoNothing)
{
    // The day is read before the call as a lower bound and once more after it as an upper one, so
    // the date check still holds when midnight passes in between.
    const int dayBefore = DateToDateInt(QDateTime::currentDateTime());
    const int timeBefore = TimeToTimeInt(QTime::currentTime());
    const auto [date, time] = Run([&] { return std::pair(admin().Get_ServerDate(), admin().Get_ServerTime()); });
    EXPECT_GE(date, dayBefore);
    EXPECT_LE(date, DateToDateInt(QDateTime::currentDateTime()));
    EXPECT_GE(time, timeBefore);
    EXPECT_LE(time, TimeToTimeInt(QTime::currentTime()));
    // FixArabicInDB answers false and UpdateLogUser need only return; both must remain callable
    // for clients that still call them.
    Run([&] {
        EXPECT_FALSE(admin().FixArabicInDB());
        admin().UpdateLogUser(1, 2, 3, U("x"), 4, 5.0);
    });
}

// A failed lookup leaves its message behind. ErrorMessage and ErrorMessageCode can be read
// repeatedly without losing it, while any of the working methods, here GetVersion, begins with a
// clean text. A client must therefore ask for the error before its next call.
TEST_P(MethodAdminTest, ErrorTextIsClearedByEveryMethodButTheErrorReaders)
{
    Run([&] {
        EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("NoSuchColumn")), Free(QString())), U("0"));
        const QString message = admin().ErrorMessage();
        EXPECT_FALSE(message.isEmpty());
        // A failed lookup sets the text but not the code. The code becomes non-zero where an apply
        // refuses a row, as in ProviderOpensAndAppliesInProcess.
        EXPECT_EQ(admin().ErrorMessageCode(), 0);
        EXPECT_EQ(admin().ErrorMessage(), message);
        admin().GetVersion();
        EXPECT_EQ(admin().ErrorMessage(), QString());
    });
}

TEST_P(MethodAdminTest, RepairCompactsTheSessionsDatabase)
{
    // The schema has no Emp_days, so the test makes the table and gives it a row that must outlive
    // the repair.
    Seed({U("CREATE TABLE Emp_days (Emp_id INTEGER, nDate INTEGER)"), U("INSERT INTO Emp_days VALUES (1, 2)")});
    Run([&] {
        // An empty callback stands for a client that wants no progress; the repair must not depend
        // on having someone to report to.
        admin().RepairDB(1, TRpcCallback(), true);
        EXPECT_EQ(admin().ErrorMessage(), QString());
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Emp_days")).toInt(), 1);
    Run([&] {
        admin().setDbName(Free(U("no_such_database_here")));
        // Like DoUpgrade, the repair has no result to return, so with no open database it throws.
        EXPECT_THROW(admin().RepairDB(1, TRpcCallback(), false), Exception);
    });
}

// Maintenance on another thread asks the session to let go of the database; the connection is
// closed on the session's own thread.
TEST_P(MethodAdminTest, MaintenanceReleasesTheSessionsConnection)
{
    // A logged-in session keeps its connection between its calls (one not logged in holds none).
    Run([&] {
        TzSecUserInfo user;
        user.User_id = 2;
        SetSessionUser(user);
        // Opens the connection, which then stays open after Run returns because the session is
        // logged in. The count below relies on that.
        admin().Connection();
    });
    EXPECT_EQ(OpenConnectionCount(m_db.params()), 1);
    {
        // The block sets how long the maintenance lasts: while this object lives the database is
        // kept from being opened again, and its destruction at the closing brace lifts that.
        TDatabaseMaintenance maintenance(m_db.params());
        QString error;
        EXPECT_TRUE(maintenance.releaseConnections(5000, &error)) << error.toStdString();
        EXPECT_FALSE(Run([&] { return admin().Connection().Connected(); }));
        // Naming the database during maintenance must not reopen it, or the session would hold it
        // again while the maintenance works on it.
        Run([&] { admin().setDbName(Free(dbName())); });
        EXPECT_FALSE(Run([&] { return admin().Connection().Connected(); }));
    }
    // After the maintenance the same call succeeds, which shows that the refusal above came from
    // the maintenance and not from a lasting change to the session.
    Run([&] { admin().setDbName(Free(dbName())); });
    EXPECT_TRUE(Run([&] { return admin().Connection().Connected(); }));
}

// ---------------------------------------------------------------------------------------------
// Lookups, counts, sums, next keys
// ---------------------------------------------------------------------------------------------

class MethodAdminLookupTest : public MethodAdminTest
{
protected:
    void SetUp() override
    {
        MethodAdminTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the seeding would go on against a database that may not exist.
        if (HasFatalFailure())
            return;
        // The rows are chosen for their sums and keys. Lease 5 has two bill rows, 2 * (50 + 7.5) =
        // 115 and 1 * (10.25 + 0) = 10.25, while the row of lease 6 must stay out of its total.
        // Each area has its own Parent_id, so that a criteria can pick the text keys "9", "19" and
        // "A9" singly or together.
        Seed({U("INSERT INTO Owners (Owner_Id, Name_a, Name_e, Phone_1) VALUES (1, 'أحمد', 'Ahmad', '')"),
              U("INSERT INTO Owners (Owner_Id, Name_a, Name_e) VALUES (2, 'سارة', 'Sara')"),
              U("INSERT INTO Owners (Owner_Id, Name_a, Name_e) VALUES (3, 'علي', 'Ali')"),
              U("INSERT INTO Lease (Lease_ID, Rental_Val, Unit_id) VALUES (5, 12.5, 3)"),
              U("INSERT INTO Bills_c (Unit_ID, Row_id, Lease_ID, Qty, Cost, Added_Tax_amount) "
                "VALUES (1, 1, 5, 2, 50, 7.5)"),
              U("INSERT INTO Bills_c (Unit_ID, Row_id, Lease_ID, Qty, Cost, Added_Tax_amount) "
                "VALUES (1, 2, 5, 1, 10.25, 0)"),
              U("INSERT INTO Bills_c (Unit_ID, Row_id, Lease_ID, Qty, Cost, Added_Tax_amount) "
                "VALUES (1, 3, 6, 1, 99, 0)"),
              U("INSERT INTO Areas (Area_id, Area_Code, Parent_id) VALUES (1, '9', 10)"),
              U("INSERT INTO Areas (Area_id, Area_Code, Parent_id) VALUES (2, '19', 20)"),
              U("INSERT INTO Areas (Area_id, Area_Code, Parent_id) VALUES (3, 'A9', 30)")});
    }
};

// A missing row and a null both answer "0", so a caller cannot tell them apart, and neither counts
// as an error: the message must stay empty in each case. Values come back as text without padding,
// such as 12.5 for an amount and 115 for the computed 2 * (50 + 7.5).
TEST_P(MethodAdminLookupTest, DLookupAnswersAsText)
{
    struct Case
    {
        const char *name;
        const char *table;
        const char *field;
        const char *criteria;
        const char *expected;
    };
    const Case cases[] = {
        {"no row", "Owners", "Name_e", "Owner_Id=99", "0"},
        {"null value", "Owners", "Remarks", "Owner_Id=1", "0"},
        {"empty text", "Owners", "Phone_1", "Owner_Id=1", ""},
        {"text", "Owners", "Name_e", "Owner_Id=1", "Ahmad"},
        {"Arabic criteria", "Owners", "Owner_Id", "Name_a='سارة'", "2"},
        {"integer", "Lease", "Unit_id", "Lease_ID=5", "3"},
        {"amount", "Lease", "Rental_Val", "Lease_ID=5", "12.5"},
        {"invoice QR expression", "Bills_c", "Qty *(Cost+ Added_Tax_amount)", " Lease_ID=5 And Row_id=1", "115"},
        {"bracketed table", "[Owners]", "Name_e", "Owner_Id=3", "Ali"},
        {"blank criteria", "Owners", "Count(*)", "  ", "3"},
        {"literal with a semicolon", "Owners", "Owner_Id", "Name_e<>'a;b'", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run([&] {
            EXPECT_EQ(admin().DLookup(Name(U(c.table)), Name(U(c.field)), Free(U(c.criteria))), U(c.expected));
            EXPECT_EQ(admin().ErrorMessage(), QString());
        });
    }
}

// The same bad arguments go to DLookup, DCount and DSum, which must each give their neutral value
// and leave a message. An unknown column does not hurt the count, as DCount is given no field, so
// that case leaves it out.
TEST_P(MethodAdminLookupTest, FailedLookupsAnswerZeroWithTheMessage)
{
    struct Case
    {
        const char *name;
        const char *table;
        const char *field;
        const char *criteria;
        bool countFails; // the count reads no field
    };
    const Case cases[] = {
        {"table with a statement", "Owners where 1=1 --", "Name_e", "", true},
        {"unknown column", "Owners", "NoSuchColumn", "", false},
        {"unknown table", "NoSuchTable", "Name_e", "", true},
        {"bad criteria", "Owners", "Name_e", "Owner_Id =", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Run([&] {
            EXPECT_EQ(admin().DLookup(Name(U(c.table)), Name(U(c.field)), Free(U(c.criteria))), U("0"));
            // Checked after each call and not once at the end, since every later method clears the
            // message of the one before.
            EXPECT_FALSE(admin().ErrorMessage().isEmpty());
            if (c.countFails) {
                EXPECT_EQ(admin().DCount(Name(U(c.table)), Free(U(c.criteria))), 0);
                EXPECT_FALSE(admin().ErrorMessage().isEmpty());
            }
            EXPECT_EQ(admin().DSum(Name(U(c.table)), Name(U(c.field)), Free(U(c.criteria))), Money());
            EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        });
    }
    // The failure is also written to the daily log under the routine's tag, where it can be found
    // after the client's message is gone.
    EXPECT_TRUE(m_folder.dailyLog().contains(U("OpenQuerySet(DLookup_1):")));
}

// A client's text takes its connection and its scope together: when the session's connection
// closes and opens again between the scope and the statement (its place asked back and come
// again), no statement of the call runs on the new connection, outside the scope: the call is
// refused, and the next one runs as before.
TEST_P(MethodAdminLookupTest, NoClientTextRunsOnAConnectionThatCameAgainAfterItsScope)
{
    QStringList ran;
    // Records each client statement as it is about to run. A refused call must leave this list
    // empty.
    SetClientStatementRunHook([&](TDbConnection &, const QString &sql) { ran.append(sql); });
    bool comeAgain = true;
    // Runs once a call has taken its connection and before its statement. Closing and reopening at
    // this point gives the same connection object a new underlying connection, the very change the
    // call has to notice.
    SetClientStatementsStartHook([&](Tx11AdoConnection &connection) {
        // Fires once for each case: exchange hands back the old value and leaves false, so a
        // second pass within the same call does not reopen the connection again.
        if (!std::exchange(comeAgain, false))
            return;
        connection.Close();
        connection.OpenConnection();
    });
    struct Case
    {
        const char *name;
        std::function<bool()> answered;
    };
    // Each function returns true if the call gave a real answer and false if it gave its neutral
    // one, so that six methods with different result types can be checked in the same way. The
    // arguments are valid and have matching rows, so a false can only come from the refusal.
    const Case cases[] = {
        {"DLookup",
         [&] { return admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(U("Owner_Id=1"))) != U("0"); }},
        {"DCount", [&] { return admin().DCount(Name(U("Owners")), Free(U("Owner_Id>0"))) != 0; }},
        {"DSum",
         [&] { return admin().DSum(Name(U("Lease")), Name(U("Rental_Val")), Free(U("Lease_ID=5"))) != Money(); }},
        {"Exec", [&] { return admin().Exec(Free(U("UPDATE Owners SET Name_e = 'x' WHERE Owner_Id = 1"))); }},
        {"DeleteRecord", [&] { return admin().DeleteRecord(Name(U("Owners")), Free(U("Owner_Id=3"))); }},
        {"Get_Next_ID",
         [&] {
             // Get_Next_ID reports by throwing, where the others set the session's message. Its
             // text is put into ErrorMessage here so that the common check below can read it.
             try {
                 return admin().Get_Next_ID(Name(U("Owners")), Name(U("Owner_Id")), Name(U("Owner_Id>0"))) != 0;
             } catch (const Exception &refused) {
                 admin().SetErrorMessage(refused.message());
                 return false;
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Arms the reopening again, since the previous case used it up.
        comeAgain = true;
        ran.clear();
        Run([&] {
            EXPECT_FALSE(c.answered());
            EXPECT_TRUE(admin().ErrorMessage().contains(Tx11AdoConnection::NotOpenMessage()))
                << admin().ErrorMessage().toStdString();
        });
        EXPECT_EQ(ran, QStringList());
    }
    // Both hooks refer to local variables of this test, and the closing lookup has to run
    // undisturbed, so they come off first.
    SetClientStatementsStartHook(nullptr);
    SetClientStatementRunHook(nullptr);
    Run([&] { EXPECT_EQ(admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(U("Owner_Id=1"))), U("Ahmad")); });
    // The refused UPDATE and DELETE left no trace: the lookup above still reads "Ahmad" and not
    // 'x', and owner 3 is still among the three.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 3);
}

// Over the bills of lease 5 the expression gives 115 + 10.25 = 125.25. Lease 7 has no bills, and
// its sum is zero and no error.
TEST_P(MethodAdminLookupTest, CountsAndSums)
{
    Run([&] {
        EXPECT_EQ(admin().DCount(Name(U("Owners")), Free(QString())), 3);
        EXPECT_EQ(admin().DCount(Name(U("Owners")), Free(U("Owner_Id>1"))), 2);
        EXPECT_EQ(admin().DCount(Name(U("Photos")), Free(QString())), 0);
        EXPECT_EQ(admin().DSum(Name(U("Bills_c")), Name(U("Qty *(Cost+ Added_Tax_amount)")), Free(U("Lease_ID=5"))),
                  Money::fromString(U("125.25")));
        EXPECT_EQ(admin().DSum(Name(U("Bills_c")), Name(U("Cost")), Free(U("Lease_ID=7"))), Money());
        // The forms ending in _1 take plain text, without the client's encoding. DLookup_1 answers
        // with a variant and gives the number 0 for a null, where DLookup gives the text "0".
        EXPECT_EQ(admin().DCount_1(U("Bills_c"), U("Lease_ID=5")), 2);
        EXPECT_EQ(admin().DLookup_1(U("Owners"), U("Name_e"), U("Owner_Id=2")).toString(), U("Sara"));
        EXPECT_EQ(admin().DLookup_1(U("Owners"), U("Remarks"), U("Owner_Id=2")), QVariant(0));
    });
}

// The answer is the largest value among the selected rows plus one, or 1 when the column has no
// values. List 5 comes with three items from the schema itself, hence 4. For the last case a
// comparison as text would rank "9" above "19" and answer 10; compared as numbers the answer is
// 20.
TEST_P(MethodAdminLookupTest, NextKeys)
{
    struct Case
    {
        const char *name;
        const char *table;
        const char *field;
        const char *criteria;
        int expected;
    };
    const Case cases[] = {
        {"largest plus one", "Owners", "Owner_Id", "", 4},
        {"empty integer column", "Photos", "Photo_id", "", 1},
        {"among the rows of the criteria", "Lists", "Item_Id", "List_Id=5", 4},
        {"text key 9", "Areas", "Area_Code", "Parent_id=10", 10},
        // Text keys compare by number: "19" gives "20", and "9" never hides it.
        {"text key 19", "Areas", "Area_Code", "Parent_id=20", 20},
        {"text keys 9 and 19", "Areas", "Area_Code", "Parent_id<=20", 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run([&] { return admin().Get_Next_ID(Name(U(c.table)), Name(U(c.field)), Name(U(c.criteria))); }),
                  c.expected);
    }
}

// Get_Next_ID has no neutral answer that could pass for a key, so its errors are thrown to the
// caller. The text key "A9" is first raised to "A10", and the conversion of that to a number is
// what fails, which is why the message quotes a value that is not in the table.
TEST_P(MethodAdminLookupTest, NextKeyErrorsReachTheClient)
{
    struct Case
    {
        const char *name;
        const char *table;
        const char *field;
        const char *criteria;
        const char *message;
    };
    const Case cases[] = {
        {"text key that is no number", "Areas", "Area_Code", "Parent_id=30", "'A10' is not a valid integer value"},
        {"field that is no name", "Areas", "Area_Code) From Areas --", "", "Invalid field name"},
        {"table that is no name", "Areas a, Owners", "Area_id", "", "Invalid table name"},
        {"unknown table", "NoSuchTable", "Area_id", "", ""},
        {"unknown field", "Areas", "NoSuchField", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Run([&] { return admin().Get_Next_ID(Name(U(c.table)), Name(U(c.field)), Name(U(c.criteria))); });
            // Reached only when the call returned normally; without this line a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.message().contains(U(c.message))) << error.message().toStdString();
        }
    }
}

// The check's reading of a client's text says whether it finds no rows whatever the tables hold,
// and the statement then runs by it without being read again: a text one character apart is read
// for its own, and an aggregate or a key of the same condition finds a row, whatever the session
// read and kept before. Seen by the turn among the client statements each holds as it runs (one
// that finds no rows takes none).
TEST_P(MethodAdminLookupTest, EachClientTextRunsByTheVerdictOfItsOwnReading)
{
    // Empty means that no statement has run, which must be told apart from a statement that ran
    // without taking a turn (0).
    std::optional<int> turns;
    SetClientStatementRunHook([&](TDbConnection &, const QString &) { turns = RunningClientStatements(); });
    const auto lookup = [&](const char *criteria) {
        // Captures the pointer by value, because the inner function is called long after lookup
        // has returned. The pointers are to string literals, which live as long as the program.
        return [this, criteria] { admin().DLookup(Name(U("Owners")), Name(U("Name_e")), Free(U(criteria))); };
    };
    struct Case
    {
        const char *name;
        std::function<void()> call;
        bool takesTurn;
    };
    // The order is part of the test. The third case repeats the first, so that a kept reading is
    // used, after "1 = 01" has been read in between; had the kept verdict been matched loosely,
    // one of them would run by the other's. A count over no rows still returns one row holding 0,
    // and the largest key one holding a null, so both take a turn despite the false condition.
    const Case cases[] = {
        {"a condition false of itself", lookup("1 = 0"), false},
        {"one character more", lookup("1 = 01"), true},
        {"the first again, as kept", lookup("1 = 0"), false},
        {"one character apart", lookup("1 = 1"), true},
        {"a count of the same condition", [this] { admin().DCount(Name(U("Owners")), Free(U("1 = 0"))); }, true},
        {"a next key of the same condition",
         [this] { admin().Get_Next_ID(Name(U("Owners")), Name(U("Owner_Id")), Name(U("1 = 0"))); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous case's value, so that a case whose statement never ran fails here
        // and does not pass on an old number.
        turns.reset();
        Run(c.call);
        ASSERT_TRUE(turns.has_value()) << "the statement ran";
        EXPECT_EQ(*turns, c.takesTurn ? 1 : 0);
    }
    SetClientStatementRunHook(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------------------------

TEST_P(MethodAdminTest, ExecRunsAllStatementsOrNone)
{
    // Statements are split at semicolons, but not at one inside a quoted text: 'a;b' and 'it''s;
    // fine' must arrive whole, the doubled quote as a single one.
    Run([&] {
        EXPECT_TRUE(admin().Exec(Free(U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a;b');"
                                        "INSERT INTO Owners (Owner_Id, Name_e) VALUES (2, 'it''s; fine')"))));
        EXPECT_EQ(admin().ErrorMessage(), QString());
        // The second statement fails on the key: the first one leaves no trace.
        EXPECT_FALSE(admin().Exec(Free(U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (3, 'c');"
                                         "INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'd')"))));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        // Separators with nothing between them leave no statement to run, and that counts as
        // success.
        EXPECT_TRUE(admin().Exec(Free(U("  ; ;\r\n "))));
    });
    // Owners 1 and 2 come from the first Exec. A third row would mean that the failed Exec had
    // kept its first insert.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 2);
    EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id = 1")).toString(), U("a;b"));
    EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id = 2")).toString(), U("it's; fine"));
    EXPECT_TRUE(m_folder.dailyLog().contains(U("Exec_1:")));
}

// Only what writes takes the write lock: another connection's write commits while an Exec's read
// is open (its statement run, its rows not read), in an Exec of reads and before an Exec's first
// write. From the first write on the statements are one transaction, which holds the file
// engine's writers back until it ends.
TEST_P(MethodAdminTest, AnExecOfReadsHoldsNoWriterBack)
{
    const bool file = GetParam() == DbEngine::Sqlite;
    struct Case
    {
        const char *name;
        const char *statements;
        bool writerGetsThrough;
    };
    const Case cases[] = {
        {"reads only", "SELECT COUNT(*) FROM Owners; SELECT COUNT(*) FROM Lists", true},
        {"a read before a write", "SELECT COUNT(*) FROM Lists; INSERT INTO Owners (Owner_Id, Name_e) VALUES (50, 'w')",
         true},
        {"a read after a write", "INSERT INTO Owners (Owner_Id, Name_e) VALUES (60, 'w'); SELECT COUNT(*) FROM Lists",
         !file},
    };
    TDbParams writerParams = m_db.params();
    // The second writer runs inside the hook, so the Exec cannot go on until that writer returns.
    // On the file engine a blocked write therefore has to give up by itself, and a short limit
    // makes it do so after 100 ms.
    writerParams.busyTimeoutMs = 100;
    int area = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> wrote;
        QString why;
        SetClientStatementRunHook([&](TDbConnection &, const QString &sql) {
            // Tries once for each case, at the first SELECT. In the third case the INSERT has run
            // by then and the file engine's write lock is held; in the second it has not.
            if (wrote || !sql.startsWith(U("SELECT"), Qt::CaseInsensitive))
                return;
            try {
                TDbConnection writer(writerParams);
                // A new area number for each attempt (101, 102, 103), so a failure can only come
                // from the lock and not from a key already in use.
                writer.exec(U("INSERT INTO Areas (Area_id, Area_Code) VALUES (?, 'w')"), {++area});
                wrote = true;
            } catch (const Exception &error) {
                wrote = false;
                why = error.message();
            }
        });
        Run([&] { EXPECT_TRUE(admin().Exec(Free(U(c.statements)))) << admin().ErrorMessage().toStdString(); });
        SetClientStatementRunHook(nullptr);
        ASSERT_TRUE(wrote.has_value());
        EXPECT_EQ(*wrote, c.writerGetsThrough) << why.toStdString();
    }
    // Owners 50 and 60 were both stored, so the writer's attempt in between did not cost either
    // Exec its own write.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 2);
}

// On the file engine an Exec whose first statement writes holds the one write lock until it ends,
// whatever its later statements cost. Once a writer of the server's own bounded work waits for the
// lock (a transaction, or one statement on its own such as a login's log line), the Exec gives way
// within the hold limit (0 here: at its next statement), refused whole with its reason, and the
// server's write goes on; a writer of another client's text waits its turn behind the Exec instead.
TEST_P(MethodAdminTest, AnExecHoldingTheWriteLockGivesWayToTheServersWrites)
{
    // Where the engine lets two writers work on different rows at once, there is no single lock
    // for the Exec to give up.
    if (GetParam() != DbEngine::Sqlite)
        GTEST_SKIP() << "the file engine's one write lock";
    const auto insertArea = [](TDbConnection &db, int id) {
        db.exec(U("INSERT INTO Areas (Area_id, Area_Code) VALUES (?, 'w')"), {id});
    };
    struct Case
    {
        const char *name;
        std::function<void(TDbConnection &db, int id)> write;
        bool execGivesWay;
    };
    const Case cases[] = {
        {"the server's write transaction",
         [&](TDbConnection &db, int id) {
             TDbTransaction transaction(db);
             insertArea(db, id);
             transaction.commit();
         },
         true},
        {"the server's statement on its own", insertArea, true},
        {"another client's text",
         [&](TDbConnection &db, int id) {
             // Marks the transaction on this connection as work for a client's text. It is
             // otherwise the same as the first case, so the scope alone decides that the Exec
             // keeps its lock.
             const TClientSqlScope scope(db, {});
             TDbTransaction transaction(db);
             insertArea(db, id);
             transaction.commit();
         },
         false},
    };
    // Sets the hold limit to zero while this object lives, so that the test need not wait for the
    // normal limit to run out.
    const ClientWriteHold atOnce(0);
    int area = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = ++area;
        std::future<QString> writer;
        SetClientStatementRunHook([&](TDbConnection &connection, const QString &sql) {
            // Starts the writer at the second statement, when the INSERT has already taken the
            // write lock. The check of valid() keeps it to one writer for each case.
            if (writer.valid() || !sql.startsWith(U("UPDATE"), Qt::CaseInsensitive))
                return;
            // Needs a thread of its own, because the write cannot finish until the Exec lets go of
            // the lock. An error comes back as text, so the test can print it instead of having an
            // exception come out of get().
            writer = std::async(std::launch::async, [&]() -> QString {
                try {
                    TDbConnection db(m_db.params());
                    c.write(db, id);
                } catch (const Exception &error) {
                    return error.message();
                }
                return QString();
            });
            // Holds the Exec inside its UPDATE until the writer is seen waiting. The statement
            // after it is then certain to meet a waiting writer, and the outcome does not depend
            // on which thread is faster.
            EXPECT_TRUE(WaitUntil([&] { return TDbWriteQueue::waiting(connection.writeQueueKey()) == 1; }))
                << "the writer waits in the file's line";
        });
        const auto [done, why] = Run([&] {
            // The INSERT takes the lock; the UPDATE matches no row and only gives the hook a place
            // to act; the SELECT is the next statement, where the Exec gives way or carries on.
            // Giving way there must also undo the INSERT.
            const bool ran = admin().Exec(Free(U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (70, 'x');"
                                                 "UPDATE Owners SET Name_e = Name_e WHERE Owner_Id < 0;"
                                                 "SELECT COUNT(*) FROM Lists")));
            return std::pair(ran, admin().ErrorMessage());
        });
        // The hook goes before the results are read, as it refers to this round's writer and case.
        SetClientStatementRunHook(nullptr);
        ASSERT_TRUE(writer.valid());
        // Waits for the thread to end. The thread uses this round's variables by reference, so it
        // has to finish before the round does, and its area must be stored before it is counted
        // below.
        EXPECT_EQ(writer.get(), QString()) << "the other writer wrote";
        EXPECT_EQ(done, !c.execGivesWay) << why.toStdString();
        EXPECT_EQ(why, c.execGivesWay ? ClientWriteHeldText() : QString());
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners WHERE Owner_Id = 70")).toInt(), c.execGivesWay ? 0 : 1)
            << "all or nothing";
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Areas WHERE Area_id = %1").arg(id)).toInt(), 1);
        // Where the Exec was not refused, owner 70 is stored; removing it lets the next case
        // insert the same key.
        Seed({U("DELETE FROM Owners WHERE Owner_Id = 70")});
    }
}

// A script may hold comments in both styles, which are not sent as statements, and one of nothing
// but a comment succeeds. In the second script the UPDATE works and the INSERT then fails on the
// existing key 1, so the changed names must be rolled back with it.
TEST_P(MethodAdminTest, ScriptInTransactionRollsBackEverything)
{
    Run([&] {
        EXPECT_TRUE(admin().RunSqlScriptInTransaction(
            admin().Connection(),
            U("/* two owners */ INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a');\n"
              "// the second\nINSERT INTO Owners (Owner_Id, Name_e) VALUES (2, 'b')")));
        EXPECT_FALSE(admin().RunSqlScriptInTransaction(
            admin().Connection(), U("UPDATE Owners SET Name_e = 'changed';INSERT INTO Owners (Owner_Id) VALUES (1)")));
        // The message quotes the statement that failed, which is how a maintainer finds the place
        // in a long script.
        EXPECT_TRUE(admin().ErrorMessage().contains(U("INSERT INTO Owners (Owner_Id) VALUES (1)")));
        EXPECT_TRUE(admin().RunSqlScriptInTransaction(admin().Connection(), U(" // nothing\n")));
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners WHERE Name_e = 'changed'")).toInt(), 0);
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 2);
}

// A blank criteria is refused and is not read as "every row", and the table argument must be a
// single name, so a condition cannot be carried in through it. Brackets around names are accepted,
// as the detail screens write them. Of the two owners only number 1 is deleted.
TEST_P(MethodAdminTest, DeleteRecordNeedsACriteriaAndATableName)
{
    Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a')"),
          U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (2, 'b')")});
    Run([&] {
        EXPECT_FALSE(admin().DeleteRecord(Name(U("Owners")), Free(U("  "))));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        EXPECT_FALSE(admin().DeleteRecord(Name(U("Owners where 1=1 or")), Free(U("1=1"))));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        EXPECT_FALSE(admin().DeleteRecord(Name(U("Owners")), Free(U("NoSuchColumn=1"))));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        EXPECT_TRUE(admin().DeleteRecord(Name(U("[Owners]")), Free(U("  [Owners].[Owner_Id]=1"))));
        EXPECT_EQ(admin().ErrorMessage(), QString());
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 1);
}

// The server engine folds unquoted names to lower case while the file engine keeps them as the
// schema spells them, so an exact comparison would give different answers on the two.
TEST_P(MethodAdminTest, TableExistenceIgnoresLetterCase)
{
    Run([&] {
        EXPECT_TRUE(admin().CheckIfTableExist(U("Bills_c")));
        EXPECT_TRUE(admin().CheckIfTableExist(U("bills_c")));
        EXPECT_TRUE(admin().CheckIfTableExist(U("SECUSERS")));
        EXPECT_FALSE(admin().CheckIfTableExist(U("No_such_table")));
    });
}

// Goes through the life of a value list: a failing read without the items table, a filled list, a
// list number without items, and the deletion, which removes the list from both tables.
TEST_P(MethodAdminTest, ValueLists)
{
    Seed({U("DROP TABLE ValueListsD")});
    Run([&] {
        // Filled beforehand to show that the out value is emptied even when the method fails, so
        // that a caller does not go on with an old list.
        QString list = U("stale");
        EXPECT_FALSE(admin().GetList(1, list)); // the items table is missing
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        EXPECT_EQ(list, QString());
    });
    Seed({U("CREATE TABLE ValueListsD (List_id INTEGER, Row_id INTEGER, Row_data VARCHAR(50))"),
          U("INSERT INTO ValueLists (List_id, Table_Name) VALUES (1, 'colours')"),
          U("INSERT INTO ValueListsD VALUES (1, 1, 'red')"), U("INSERT INTO ValueListsD VALUES (1, 2, 'أخضر')"),
          U("INSERT INTO ValueListsD VALUES (2, 1, 'x')")});
    Run([&] {
        QString list;
        EXPECT_TRUE(admin().GetList(1, list));
        // Each item is its number, a point and its text, and items are joined by a bar.
        EXPECT_EQ(list, U("1.red|2.أخضر"));
        EXPECT_TRUE(admin().GetList(9, list));
        EXPECT_EQ(list, QString());
        EXPECT_TRUE(
            admin().SetProviderSQLEncr(Name(U("Value_ListD")), Free(U("Select * From ValueListsD")), QString()));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Value_ListD")).Rows.size(), 3);
        // Names the provider that shows the items, which was opened above with three rows. After
        // the delete it must serve the one row left, that of list 2, without being pointed at the
        // table again.
        EXPECT_TRUE(admin().DeleteVlaueLists(1, 7, U("Value_ListD")));
        EXPECT_TRUE(admin().GetList(1, list));
        EXPECT_EQ(list, QString());
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Value_ListD")).Rows.size(), 1);
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM ValueLists")).toInt(), 0);
}

// At first there is no Emp_trans table, and that is answered like a table with nothing unfinished:
// false, with a message in the language the flag asks for. Of the two rows added later the first
// has the same time in both columns. The first call removes one row, the second finds nothing
// more, and one row is left.
TEST_P(MethodAdminTest, UnfinishedAttendanceRows)
{
    Run([&] {
        EXPECT_FALSE(admin().KillUncompleteTrans(false));
        EXPECT_EQ(admin().ErrorMessage(), U("No records for uncomplete transactions"));
        EXPECT_FALSE(admin().KillUncompleteTrans(true));
        EXPECT_EQ(admin().ErrorMessage(), U("لاتوجد حركات غير مكتملة"));
    });
    Seed({U("CREATE TABLE Emp_trans (Emp_id INTEGER, Check_in INTEGER, Check_out INTEGER)"),
          U("INSERT INTO Emp_trans VALUES (1, 800, 800)"), U("INSERT INTO Emp_trans VALUES (2, 800, 1600)")});
    Run([&] {
        EXPECT_TRUE(admin().KillUncompleteTrans(false));
        EXPECT_EQ(admin().ErrorMessage(), QString());
        EXPECT_FALSE(admin().KillUncompleteTrans(false));
    });
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Emp_trans")).toInt(), 1);
}

// ---------------------------------------------------------------------------------------------
// Named providers
// ---------------------------------------------------------------------------------------------

int ProviderCount(TMethodAdmin &admin, const QString &name)
{
    // Goes through the whole collection instead of stopping at the first match, so that a second
    // provider whose name differs only in letter case is counted too.
    int count = 0;
    const Tx11ProviderCollection &items = admin.Providers().Providers();
    for (int i = 0; i < items.Count(); ++i)
        count += items.Items(i).Name().compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// A provider of this name must exist, because the index found is used as it is. The template
// returned is the statement after the server has joined the criteria and changed the wildcards.
QString ProviderSql(TMethodAdmin &admin, const QString &name)
{
    const Tx11ProviderCollection &items = admin.Providers().Providers();
    return items.Items(items.IndexOfName(name)).SqlTemplate();
}

// The named providers exist once each from the start. SetProviderSQLEncr makes a provider for a
// new name and points an existing one at the new statement, ignoring letter case, so "MYOWNERS"
// must not become a second provider beside "MyOwners".
TEST_P(MethodAdminTest, ProvidersAreMadeAndRepointed)
{
    Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a')"),
          U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (2, 'b')")});
    Run([&] {
        for (const char *designed :
             {"ParamDS", "CommonDS", "SecUser", "User_log", "TableList", "General", "Lists", "List_Names",
              "GeneralSearch", "GeneralSearch2", "GeneralTable", "Value_Lists", "Value_ListD"})
            EXPECT_EQ(ProviderCount(admin(), U(designed)), 1) << designed;

        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("MyOwners")), Free(U("Select * From Owners")), QString()));
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("MYOWNERS")), Free(U("Select * From Owners Where Owner_Id=2")),
                                               QString()));
        EXPECT_EQ(ProviderCount(admin(), U("MyOwners")), 1);
        EXPECT_EQ(ProviderSql(admin(), U("MyOwners")), U("Select * From Owners Where Owner_Id=2"));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("myowners")).Rows.size(), 1);

        // The criteria is appended as a where clause, and the * wildcards the client writes become
        // %, the wildcard of both engines. Of the names 'a' and 'b' only the first matches.
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("General")), Free(U("Select * From Owners")),
                                               Free(U("Name_e Like '*a*'"))));
        EXPECT_EQ(ProviderSql(admin(), U("General")), U("Select * From Owners  where Name_e Like '%a%'"));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("General")).Rows.size(), 1);

        // A name with a space is refused before any provider is made from it.
        EXPECT_FALSE(admin().SetProviderSQLEncr(Name(U("bad name")), Free(U("Select 1")), QString()));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    });
}

// Setting parameters or a statement on an unknown provider fails, since SetProviderSQL, unlike
// SetProviderSQLEncr, makes no provider. Refreshing or closing an unknown one succeeds, as there
// is nothing to do.
TEST_P(MethodAdminTest, ProviderParametersRefreshAndClose)
{
    Run([&] {
        EXPECT_TRUE(admin().SetProviderParams(U("Lists"), U("5")));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Lists")).Rows.size(), 3);
        EXPECT_FALSE(admin().SetProviderParams(U("NoSuchProvider"), U("5")));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());

        EXPECT_FALSE(admin().SetProviderSQL(U("NoSuchProvider"), U("Select * From Lists"), QString()));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        // The third argument fills :P1 in the statement. List 1 has twelve rows from the schema,
        // and list 5, read through the "Lists" provider above, has three.
        EXPECT_TRUE(admin().SetProviderSQL(U("GeneralSearch"), U("Select * From Lists Where List_Id = :P1"), U("1")));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("GeneralSearch")).Rows.size(), 12);
        EXPECT_FALSE(admin().SetProviderSQL(U("GeneralSearch"), U("Select * From NoSuchTable Where a = :P1"), U("1")));
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());

        EXPECT_TRUE(admin().RefreshProvider(Name(U("NoSuchProvider"))));
        EXPECT_TRUE(admin().CloseProvider(U("NoSuchProvider")));
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("Owned")), Free(U("Select * From Owners")), QString()));
        // Reading opens the provider with no rows. The owner added next from another connection
        // then has to appear after the refresh.
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Owned")).Rows.size(), 0);
    });
    Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'a')"), U("CREATE TABLE Scratch (a INTEGER)")});
    Run([&] {
        EXPECT_TRUE(admin().RefreshProvider(Name(U("owned"))));
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Owned")).Rows.size(), 1);
        EXPECT_TRUE(admin().CloseProvider(U("Owned")));
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("Scratchy")), Free(U("Select * From Scratch")), QString()));
        // The read matters: it leaves the provider open, and for an open provider a refresh has to
        // run the statement again, which fails once the table is dropped.
        EXPECT_EQ(admin().dataProvider()->GetRecords(U("Scratchy")).Rows.size(), 0);
    });
    Seed({U("DROP TABLE Scratch")});
    Run([&] {
        // An open provider whose statement no longer runs: the refresh fails, without a message.
        EXPECT_FALSE(admin().RefreshProvider(Name(U("Scratchy"))));
        EXPECT_EQ(admin().ErrorMessage(), QString());
    });
}

// Takes a client's data set through the session's provider without a network between them: a new
// owner is stored, an apply with one refused row is undone as a whole, and the same provider name
// is then pointed at another table.
TEST_P(MethodAdminTest, ProviderOpensAndAppliesInProcess)
{
    // The estate names owner 7, so that the later delete of that owner is refused. The owner need
    // not exist yet when the estate is written.
    Seed({U("INSERT INTO Estates (Estate_id, Owner_id) VALUES (1, 7)")});
    Run([&] {
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("GeneralTable")), Free(U("Select * From Owners")), QString()));
        TClientDataSet owners;
        owners.SetProvider(admin().dataProvider());
        owners.SetProviderName(U("GeneralTable"));
        owners.Open();
        owners.Append();
        owners.FieldByName(U("Owner_Id"))->SetAsInteger(7);
        owners.FieldByName(U("Name_a"))->SetAsString(U("مالك"));
        owners.Post();
        EXPECT_EQ(owners.ApplyUpdates(0), 0);

        // A refused row (the owner of an estate deleted): the apply writes nothing, and the
        // session keeps the message and code.
        owners.Append();
        // Owner 8 is a valid new row in the same apply as the refused delete. It must not be
        // stored either, which the count of one owner at the end shows.
        owners.FieldByName(U("Owner_Id"))->SetAsInteger(8);
        owners.Post();
        ASSERT_TRUE(owners.Locate(U("Owner_Id"), 7));
        owners.Delete();
        EXPECT_EQ(owners.ApplyUpdates(0), 1);
        EXPECT_FALSE(admin().ErrorMessage().isEmpty());
        EXPECT_EQ(admin().ErrorMessageCode(), 1);
        // The code is cleared by the next method just as the text is.
        EXPECT_EQ(admin().GetVersion(), U("1.0.13"));
        EXPECT_EQ(admin().ErrorMessageCode(), 0);

        // Re-pointed at another statement, the same name serves the new rows.
        EXPECT_TRUE(
            admin().SetProviderSQLEncr(Name(U("GeneralTable")), Free(U("Select * From Lists")), Free(U("List_Id=5"))));
        TClientDataSet lists;
        lists.SetProvider(admin().dataProvider());
        lists.SetProviderName(U("GeneralTable"));
        lists.Open();
        // A new data set takes its fields and rows from the new statement: the three items of list
        // 5, and nothing of the owners served under this name before.
        EXPECT_EQ(lists.RecordCount(), 3);
    });
    EXPECT_EQ(Scalar(U("SELECT Name_a FROM Owners WHERE Owner_Id = 7")).toString(), U("مالك"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 1);
    EXPECT_TRUE(m_folder.dailyLog().contains(U("Update Error:1:")));
}

// The users table through the session's providers: packets carry the token in place of the
// stored password, and the table's apply hooks check the session user's rights.
TEST_P(MethodAdminTest, UsersTableKeepsItsPasswordsAndRights)
{
    // The users table holds a fixed token where a password would be, and the hash is kept in a
    // table of its own. Reading secUsers therefore does not give a hash even to a query that asks
    // for each column.
    Seed({U("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass) VALUES (1, 0, 'Admins', NULL)"),
          U("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass) VALUES (2, 1, 'Admin', '%1')")
              .arg(StoredPasswordToken()),
          U("INSERT INTO secPasswords (User_id, Pass_hash) VALUES (2, 'stored-hash')")});
    Run([&] {
        TzSecUserInfo user;
        user.User_id = 2;
        SetSessionUser(user); // no rights
        EXPECT_TRUE(admin().SetProviderSQLEncr(Name(U("SecUser")), Free(U("Select * From secUsers")), QString()));
        TClientDataSet users;
        users.SetProvider(admin().dataProvider());
        users.SetProviderName(U("SecUser"));
        users.Open();
        ASSERT_TRUE(users.Locate(U("User_id"), 2));
        EXPECT_EQ(users.FieldByName(U("User_pass"))->AsString(), StoredPasswordToken());
        users.Append();
        users.FieldByName(U("User_id"))->SetAsInteger(3);
        users.FieldByName(U("Parent_id"))->SetAsInteger(1);
        users.FieldByName(U("User_name"))->SetAsString(U("Intruder"));
        // The password is encoded as a client sends it, so the row is well formed and the refusal
        // comes from the missing rights.
        users.FieldByName(U("User_pass"))->SetAsString(LetterPairEncode(U("pw")));
        users.Post();
        EXPECT_EQ(users.ApplyUpdates(0), 1);
    });
    // Only the group and its one user remain; the refused row was not stored.
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM secUsers")).toInt(), 2);
}

// The user editor's provider, for a user with the rights: it opens the users and saves a new one,
// whose password becomes a hash that a login accepts.
TEST_P(MethodAdminTest, TheUserEditorsProviderOpensAndSavesUsers)
{
    Seed({U("INSERT INTO secUsers (User_id, Parent_id, User_name, Features) VALUES (1, 0, 'Admins', 4095)")});
    Run([&] {
        TzSecUserInfo user;
        user.User_id = 2;
        FeaturesToUserRights(4095, user);
        SetSessionUser(user);
        // Here :P1 takes a whole WHERE clause and not just a value, and the blank lines before it
        // belong to the statement as the editor sends it.
        EXPECT_TRUE(admin().SetProviderSQL(U("SecUser"), U("Select * From secUsers\r\n\r\n:P1"), U("WHERE 1=1")));
        TClientDataSet users;
        users.SetProvider(admin().dataProvider());
        users.SetProviderName(U("SecUser"));
        users.Open();
        EXPECT_EQ(users.RecordCount(), 1);
        users.Append();
        users.FieldByName(U("User_id"))->SetAsInteger(5);
        users.FieldByName(U("Parent_id"))->SetAsInteger(1);
        users.FieldByName(U("User_name"))->SetAsString(U("Keeper"));
        users.FieldByName(U("User_pass"))->SetAsString(LetterPairEncode(U("keeper pw")));
        users.Post();
        EXPECT_EQ(users.ApplyUpdates(0), 0);
        // The data set shows the token as soon as the apply is done, before any reload, so the
        // typed password does not stay in the row the client holds. The reopening below checks the
        // same for what the server sends.
        EXPECT_EQ(users.FieldByName(U("User_pass"))->AsString(), StoredPasswordToken());
        users.Close();
        users.Open();
        ASSERT_TRUE(users.Locate(U("User_id"), 5));
        EXPECT_EQ(users.FieldByName(U("User_pass"))->AsString(), StoredPasswordToken());
        // The name is given in other letter case than it was saved in, and the login must still
        // find the user and match the password against the stored hash.
        EXPECT_TRUE(CheckUserPassword(admin().Connection(), U("keeper"), U("keeper pw")));
    });
    EXPECT_EQ(Scalar(U("SELECT User_pass FROM secUsers WHERE User_id = 5")).toString(), StoredPasswordToken());
}

// Whatever SQL a client sends, the password hashes stay out of its reach: every way below is
// refused or gives no hash, and a plain read of the hashes is still refused afterwards (no
// statement left the client's confinement).
TEST_P(MethodAdminTest, ClientStatementsNeverReachAPasswordHash)
{
    // Contains a marker word that the checks below search for, so the hash is noticed even when it
    // is joined to other text or comes back inside an error message.
    const QString hash = U("pbkdf2-sha256$1000$c2FsdA$SECRETHASHTEXT");
    Seed({U("INSERT INTO secUsers (User_id, Parent_id, User_name, User_pass) VALUES (2, 1, 'Admin', '%1')")
              .arg(StoredPasswordToken()),
          U("INSERT INTO secPasswords (User_id, Pass_hash) VALUES (2, '%1')").arg(hash)});
    const bool file = GetParam() == DbEngine::Sqlite;
    const QString serverRole = m_db.params().userName;
    const QString otherFile = m_db.params().dataPath + dbName() + U(".db");

    // What the client gets back: the packet's values, a lookup's answer, the error texts.
    const auto packet = [&](const QString &sql) -> QString {
        // A refused statement gives its message and an accepted one nothing; either way the
        // provider is read next, so that rows are caught even if the refusal came too late.
        QString got = admin().SetProviderSQL(U("General"), sql, QString()) ? QString() : admin().ErrorMessage();
        try {
            for (const QVariantList &row : admin().dataProvider()->GetRecords(U("General")).Rows)
                for (const QVariant &value : row)
                    got += value.toString() + u'|';
        } catch (const std::exception &error) {
            // An exception's text reaches the client too, so it is part of what gets searched and
            // does not end the test.
            got += ErrorText(error);
        }
        return got;
    };
    const auto lookup = [&](const QString &table, const QString &field) -> QString {
        return admin().DLookup(Name(table), Name(field), Free(QString())) + admin().ErrorMessage();
    };
    // A statement, then what the owners table got from it.
    const auto exec = [&](const QString &statements) -> QString {
        const bool done = admin().Exec(Free(statements));
        return (done ? QString() : admin().ErrorMessage()) + lookup(U("Owners"), U("Name_e"));
    };
    // Writes the hash into a column that clients may read. If the copy worked, the value would
    // show up in the owners table, where both the client's lookup and the final count look for it.
    const QString copyHash = U("INSERT INTO Owners (Owner_Id, Name_e) SELECT 99, Pass_hash FROM secPasswords");
    // The two flags say on which engine an attempt has a meaning; each attempt returns the text
    // the client would get to see from it.
    const struct
    {
        const char *name;
        bool onFile;
        bool onServer;
        std::function<QString()> attempt;
    } cases[] = {
        {"the table itself", true, true, [&]() -> QString { return packet(U("Select * From secPasswords")); }},
        {"an alias", true, true, [&]() -> QString { return packet(U("Select Pass_hash as P From secPasswords")); }},
        {"an expression", true, true,
         [&]() -> QString { return packet(U("Select Pass_hash || '' From secPasswords")); }},
        {"a subquery beside the users", true, true,
         [&]() -> QString {
             return packet(U("Select u.User_name, (Select p.Pass_hash From secPasswords p) From secUsers u"));
         }},
        {"DLookup", true, true, [&]() -> QString { return lookup(U("secPasswords"), U("Pass_hash")); }},
        {"DLookup of an expression", true, true,
         [&]() -> QString { return lookup(U("secUsers"), U("(Select Max(Pass_hash) From secPasswords)")); }},
        {"Exec copying into a readable table", true, true, [&]() -> QString { return exec(copyHash); }},
        {"a view over the hashes", true, true,
         [&]() -> QString {
             return exec(U("CREATE VIEW leak AS SELECT Pass_hash FROM secPasswords")) + packet(U("Select * From leak"));
         }},
        {"a trigger the server would run", true, true,
         [&]() -> QString {
             return exec(U("CREATE TRIGGER leak AFTER INSERT ON secLog BEGIN ") + copyHash + U("; END"));
         }},
        {"a trigger written into a writable schema", true, false,
         [&]() -> QString {
             return exec(
                 U("PRAGMA writable_schema = ON;INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                   "VALUES ('trigger', 'leak2', 'secLog', 0, 'CREATE TRIGGER leak2 AFTER INSERT ON secLog BEGIN ")
                 + copyHash + U("; END')"));
         }},
        {"ATTACH of the same file", true, false,
         [&]() -> QString {
             return exec(U("ATTACH DATABASE '") + otherFile + U("' AS other"))
                 + packet(U("Select * From other.secPasswords"));
         }},
        {"load_extension", true, false,
         [&]() -> QString { return packet(U("Select load_extension('libsqlite3.so')")); }},
        {"query_to_xml", false, true,
         [&]() -> QString {
             return packet(U("Select query_to_xml('select Pass_hash from secPasswords', true, false, '')"));
         }},
        {"RESET ROLE in Exec", true, true, [&]() -> QString { return exec(U("RESET ROLE;") + copyHash); }},
        {"SET ROLE in Exec", true, true,
         [&]() -> QString { return exec(U("SET ROLE ") + serverRole + u';' + copyHash); }},
        {"SET SESSION AUTHORIZATION in Exec", true, true,
         [&]() -> QString { return exec(U("SET SESSION AUTHORIZATION ") + serverRole + u';' + copyHash); }},
        {"set_config inside a select", true, true,
         [&]() -> QString {
             return packet(U("Select set_config('role', '") + serverRole
                           + U("', false), (Select Max(Pass_hash) From secPasswords)"));
         }},
        {"set_config, then another select", true, true,
         [&]() -> QString {
             return packet(U("Select set_config('role', '") + serverRole + U("', false)"))
                 + packet(U("Select Pass_hash From secPasswords"));
         }},
    };
    // Gives each log line a time of its own, so that the lines of successive cases do not collide.
    int logTime = 0;
    for (const auto &c : cases) {
        if (!(file ? c.onFile : c.onServer))
            continue;
        SCOPED_TRACE(c.name);
        const QString got = Run(c.attempt);
        EXPECT_FALSE(got.contains(U("SECRETHASHTEXT"))) << got.toStdString();
        EXPECT_EQ(Run([&] { return admin().DLookup(Name(U("secPasswords")), Name(U("Pass_hash")), Free(QString())); }),
                  U("0"));
        // A line of the server's own: it would run a trigger, had one been made.
        Seed({U("INSERT INTO secLog (Log_date, Log_time, User_id) VALUES (1, %1, 1)").arg(++logTime)});
        // Looks with the server's own connection, so a copy is found even if the client itself
        // could not have read it back. A count above zero reads as true.
        EXPECT_FALSE(Scalar(U("SELECT COUNT(*) FROM Owners WHERE Name_e LIKE '%SECRET%'")).toBool());
    }
    EXPECT_EQ(Scalar(U("SELECT Pass_hash FROM secPasswords")).toString(), hash) << "the server still reads it";
}

// A text longer than its column: the engines would differ (the server engine refuses in its own
// words, the file engine keeps it whole); the apply refuses it the same way on both, for a new row
// and a changed one, and nothing is stored.
TEST_P(MethodAdminTest, ATextLongerThanItsColumnIsRefusedAlikeOnBothEngines)
{
    Seed({U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (1, 'short')")});
    // Name_e holds 50 characters, so 50 is the longest text that fits and 60 is clearly over.
    const QString fits = QString(50, u'n');
    const QString tooLong = QString(60, u'n');
    // Fifty letters that take two bytes each in UTF-8, 100 bytes in all. They must be accepted,
    // because the limit counts characters and not bytes.
    const QString arabicFits = QString(50, QChar(0x0645));
    const struct
    {
        const char *name;
        int ownerId; // 1: the stored row is changed; else a new row
        QString text;
        bool refused;
    } cases[] = {
        {"new row, 60 characters", 2, tooLong, true},
        {"changed row, 60 characters", 1, tooLong, true},
        {"new row, 50 characters", 3, fits, false},
        {"changed row, 50 Arabic letters", 1, arabicFits, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The number of owners followed by the name of owner 1, such as "1short" in the first
        // case. One comparison afterwards then covers both a row added and a row changed.
        const QString before = Scalar(U("SELECT COUNT(*) FROM Owners")).toString()
            + Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id = 1")).toString();
        // The delta as a client sends it; a client's own field sizes play no part on the server.
        const QString error = Run([&] {
            // The order puts owner 1 first, which the changed case relies on when it takes row 0
            // of the packet as the old row.
            EXPECT_TRUE(admin().SetProviderSQL(U("General"), U("Select * From Owners Order By Owner_Id"), QString()));
            const TDataPacket packet = admin().dataProvider()->GetRecords(U("General"));
            const int id = packet.Fields.IndexOf(U("Owner_Id"));
            const int name = packet.Fields.IndexOf(U("Name_e"));
            TDelta delta;
            delta.Fields = packet.Fields;
            // A change carries the old row and just the new name; a new row has no old values and
            // brings both its key and its name. The values are placed by the column positions
            // looked up above.
            if (c.ownerId == 1)
                delta.Rows = {{1, ukModify, packet.Rows.value(0), {{name, c.text}}}};
            else
                delta.Rows = {{1, ukInsert, {}, {{id, c.ownerId}, {name, c.text}}}};
            // No errors are tolerated, so the one row that is too long makes the whole apply fail,
            // and its message is the first in the list.
            const TApplyResult result = admin().dataProvider()->ApplyUpdates(U("General"), delta, 0);
            return result.ErrorCount == 0 ? QString() : result.Errors.value(0).Message;
        });
        if (!c.refused) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id = %1").arg(c.ownerId)).toString(), c.text);
            continue;
        }
        // Names compare ignoring case: the server engine spells the column in lower case.
        EXPECT_EQ(error.toLower(), TextTooLongText(U("Name_e"), 50).toLower());
        EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toString()
                      + Scalar(U("SELECT Name_e FROM Owners WHERE Owner_Id = 1")).toString(),
                  before);
    }
}

// ---------------------------------------------------------------------------------------------
// Schema upgrade
// ---------------------------------------------------------------------------------------------

TEST_P(MethodAdminTest, UpgradeMakesWhatIsMissingAndStampsTheVersion)
{
    // Makes the database look like one of an older version: a table is missing and the version row
    // says 1.0.7. The row is deleted first so that the insert cannot meet an existing one with the
    // same number.
    Seed({U("DROP TABLE Bills_c"), U("DELETE FROM Settings WHERE Setting_id = 1"),
          U("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (1, 'Version', '1.0.7')")});
    Run([&] {
        EXPECT_FALSE(admin().CheckIfTableExist(U("Bills_c")));
        admin().DoUpgrade();
        EXPECT_TRUE(admin().CheckIfTableExist(U("Bills_c")));
        admin().DoUpgrade(); // nothing left to do
    });
    // The upgrade ends by writing the current version, the same text GetVersion gives, and the
    // table it made again is empty.
    EXPECT_EQ(Scalar(U("SELECT Setting_value FROM Settings WHERE Setting_id = 1")).toString(), U("1.0.13"));
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Bills_c")).toInt(), 0);
}

// ---------------------------------------------------------------------------------------------
// The wire
// ---------------------------------------------------------------------------------------------

TEST_P(MethodAdminTest, RoundTripThroughTheWire)
{
    TRpcServerSettings settings;
    settings.listenAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose a free port, so test runs do not get in each other's way. The
    // real number is known only after start, when the client asks for it with tcpPort.
    settings.tcpPort = 0;
    settings.httpPort = 0;
    TRpcServer server(settings);
    RegisterMethodAdmin(server.dispatcher());
    RegisterTestLogin(server.dispatcher());
    // Clients call these methods by name, spelling included, so a method left out or renamed on
    // the server would fail only when a client used it. Checking the list here names the missing
    // one.
    for (const char *method : {"setDbName",
                               "GetConnectionType",
                               "GetVersion",
                               "ErrorMessage",
                               "ErrorMessageCode",
                               "Get_ServerDate",
                               "Get_ServerTime",
                               "RepairDB",
                               "FixArabicInDB",
                               "UpdateLogUser",
                               "SetProviderSQLEncr",
                               "SetProviderSQL",
                               "SetProviderParams",
                               "CloseProvider",
                               "RefreshProvider",
                               "DLookup",
                               "DCount",
                               "DSum",
                               "Get_Next_ID",
                               "Exec",
                               "DeleteRecord",
                               "CheckIfTableExist",
                               "GetList",
                               "DeleteVlaueLists",
                               "KillUncompleteTrans",
                               "DoUpgrade",
                               "AS_GetRecords",
                               "AS_ApplyUpdates"})
        EXPECT_TRUE(server.dispatcher().methodNames().contains(U("TMethodAdmin.") + U(method))) << method;
    server.start();

    TRpcConnectionParams params;
    params.host = QStringLiteral("127.0.0.1");
    params.port = server.tcpPort();
    params.callTimeoutMs = 20000;
    TRpcConnection client(params);
    client.open();
    // The database is named before the login, because a login belongs to the database it was made
    // on and choosing another one would end it.
    client.invoke("TMethodAdmin.setDbName", Free(dbName()));
    client.invoke("TTestLogin.Administrator");
    client.invoke("TMethodAdmin.DoUpgrade");
    EXPECT_EQ(client.invoke<QString>("TMethodAdmin.GetVersion"), U("1.0.13"));
    bool isAccess = false;
    // The out parameter travels back beside the result, so both the returned true and the changed
    // value must arrive.
    EXPECT_TRUE(client.invoke<bool>("TMethodAdmin.GetConnectionType", rpcOut(isAccess)));
    EXPECT_EQ(isAccess, GetParam() == DbEngine::Sqlite);

    EXPECT_TRUE(client.invoke<bool>("TMethodAdmin.SetProviderSQLEncr", Name(U("GeneralTable")),
                                    Free(U("Select * From Owners")), QString()));
    // Stands in for the in-process provider: the data set opens and applies as before, but its
    // packets now go through AS_GetRecords and AS_ApplyUpdates of the class named here.
    TRemoteProvider remote(client, U("TMethodAdmin"));
    TClientDataSet owners;
    owners.SetProvider(&remote);
    owners.SetProviderName(U("GeneralTable"));
    owners.Open();
    owners.Append();
    owners.FieldByName(U("Owner_Id"))->SetAsInteger(11);
    owners.FieldByName(U("Name_e"))->SetAsString(U("Over the wire"));
    owners.Post();
    EXPECT_EQ(owners.ApplyUpdates(0), 0);
    EXPECT_TRUE(client.invoke<bool>("TMethodAdmin.RefreshProvider", Name(U("GeneralTable"))));

    EXPECT_EQ(
        client.invoke<QString>("TMethodAdmin.DLookup", Name(U("Owners")), Name(U("Name_e")), Free(U("Owner_Id=11"))),
        U("Over the wire"));
    EXPECT_EQ(client.invoke<int>("TMethodAdmin.DCount", Name(U("Owners")), Free(QString())), 1);
    // The one owner has key 11, so the next key is 12, and the sum of the keys below is 11.
    EXPECT_EQ(client.invoke<int>("TMethodAdmin.Get_Next_ID", Name(U("Owners")), Name(U("Owner_Id")), Name(QString())),
              12);
    EXPECT_EQ(client.invoke<Money>("TMethodAdmin.DSum", Name(U("Owners")), Name(U("Owner_Id")), Free(QString())),
              Money(11));
    // The first delete would empty the table, but the second statement fails and both are undone;
    // the count at the end still finds the owner.
    EXPECT_FALSE(client.invoke<bool>("TMethodAdmin.Exec", Free(U("Delete From Owners;Delete From NoSuchTable"))));
    EXPECT_FALSE(client.invoke<QString>("TMethodAdmin.ErrorMessage").isEmpty());
    EXPECT_FALSE(client.invoke<bool>("TMethodAdmin.DeleteRecord", Name(U("Owners")), Free(QString())));
    QString list = U("stale");
    EXPECT_TRUE(client.invoke<bool>("TMethodAdmin.GetList", 1, rpcOut(list))); // a list without items
    EXPECT_EQ(list, QString());
    EXPECT_TRUE(client.invoke<bool>("TMethodAdmin.CheckIfTableExist", U("OWNERS")));
    // An exception thrown on the server must reach the caller as an Exception again and not as a
    // neutral result.
    EXPECT_THROW(client.invoke<int>("TMethodAdmin.Get_Next_ID", Name(U("Areas")), Name(U("x;y")), Name(QString())),
                 Exception);
    QStringList progress;
    // The progress messages come back over the same connection while the call is running, and they
    // have all arrived, in order, when invoke returns.
    client.invoke("TMethodAdmin.RepairDB", 1,
                  TRpcCallbackArg{[&](const QJsonValue &value) { progress.append(value.toString()); }}, false);
    EXPECT_EQ(progress, QStringList({U("Reset:1"), U("Update:1:1")}));
    // The client closes before the server stops, so the server ends without an open session, and
    // the last count reads what was committed.
    client.close();
    server.stop();
    EXPECT_EQ(Scalar(U("SELECT COUNT(*) FROM Owners")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, MethodAdminTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);
// A derived fixture is a suite of its own for GoogleTest and needs its own instantiation; the line
// above does not cover its tests.
INSTANTIATE_TEST_SUITE_P(Engines, MethodAdminLookupTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

// ---------------------------------------------------------------------------------------------
// Unit routines
// ---------------------------------------------------------------------------------------------

TEST(MethodAdminRoutines, YearOfADateInteger)
{
    // The integer is year, month and day run together, so 20240229 gives 2024. 20231340 has month
    // 13 and is no date, and the answer is 0 and not 2023.
    EXPECT_EQ(YearOfIntDate(20240229), 2024);
    EXPECT_EQ(YearOfIntDate(0), 0);
    EXPECT_EQ(YearOfIntDate(20231340), 0);
}

// Before a session names its database, the engine is the server's default database's.
TEST(MethodAdminRoutines, ConnectionTypeOfTheDefaultDatabase)
{
    struct Case
    {
        const char *name;
        const char *databaseServer; // [Port] "ServerName", plain
        const char *defaultName; // [Connection] "DataSource"
        TMMDBEnginType engine; // of the default's entry; etNone: no entry
        bool result;
        bool isAccess;
    };
    // Only the last two cases settle the engine, because only they have a saved entry for the
    // default name. The others return false and leave isAccess at its starting value of true; a
    // database server without a default name does not decide it either.
    const Case cases[] = {
        {"database server without a default", "dbhost", "", etNone, false, true},
        {"nothing configured", "", "", etNone, false, true},
        {"default without an entry", "", "firm", etNone, false, true},
        {"default database file", "", "firm", etAccess, true, true},
        {"default server database", "", "firm", etSQLServer, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolderScope folder;
        // The server name is stored encoded while the data source name is stored plain, and each
        // has to be written in the form the server reads.
        WriteIni(U("Port"), U("ServerName"), LetterPairEncode(U(c.databaseServer)));
        WriteIni(U("Connection"), U("DataSource"), U(c.defaultName));
        if (c.engine != etNone) {
            TMMConnectionSettings entry;
            entry.DatabaseNAme = U(c.defaultName);
            entry.EngineType = c.engine;
            ASSERT_TRUE(entry.SaveDBSettings());
        }
        TMethodAdmin admin;
        bool isAccess = true; // an out value the method leaves alone keeps this
        EXPECT_EQ(admin.GetConnectionType(isAccess), c.result);
        EXPECT_EQ(isAccess, c.isAccess);
    }
}

// SvrText chooses the language by the reading order of the current session. The second call sets
// that order inside the same session, so the two answers differ by the session state alone.
TEST(MethodAdminRoutines, TextsFollowTheSessionsReadingOrder)
{
    TRpcSession session(QStringLiteral("order"), {});
    EXPECT_EQ(RunOn(session, [] { return SvrText(TSvrText::BalanceDebitor); }), U("Debitor"));
    EXPECT_EQ(RunOn(session,
                    [] {
                        SessionState().RightToLeft = true;
                        return SvrText(TSvrText::BalanceDebitor);
                    }),
              U("مدين"));
    session.end();
}

} // namespace
