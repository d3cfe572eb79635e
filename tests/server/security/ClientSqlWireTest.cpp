// Client SQL over the real wire, on both engines: the engine runs exactly the statement the server
// checked. The server engine used to read a "--" comment as ended by a lone CR, and E'\'' as a
// whole string, where the check (the file engine's reading) went on: a user with no right made
// himself an administrator through Exec and read the user log through a provider. Every lexical
// case here is sent through Exec and through a provider by a user with no right on the canary
// table, whose trigger records every write that reaches the engine: each case is either refused
// with the reading's reason or runs and gives the value the server read; the canary records none.
// A generated run mixes comments, quotes, line ends and prefixes around a hidden write
// (VH_CLIENT_SQL_FUZZ_COUNT statements, scripts/client-sql-fuzz runs 100,000).

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/SqlFailure.h"
#include "db/PostgresDialect.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "server/base/Master_References.h"
#include "server/base/Server_Schema.h"
#include "server/security/Table_Rights.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-client-sql-1");
const QString kRefused = QStringLiteral("The server does not accept this SQL text");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// What the server answered to a statement sent through one path.
struct TOutcome
{
    bool done = false;
    QString value; // a provider's first value
    QString message; // the refusal or the failure
};

class TWireUser
{
public:
    TWireUser(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword, 60000)) {}
    ~TWireUser() { m_connection->close(); }

    TOutcome exec(const QString &sql) { return answer("TMethodAdmin.Exec", EncodeFreeText(sql)); }

    // The same session logged in again, as another user.
    bool login(const QString &name)
    {
        return m_connection->invoke<bool>("TUserSecurity.Login_User", EncodeFreeText(name), EncodeFreeText(kPassword));
    }

    TOutcome nextId(const QString &table, const QString &field, const QString &criteria)
    {
        try {
            const int next = m_connection->invoke<int>("TMethodAdmin.Get_Next_ID", LetterPairEncode(table),
                                                       LetterPairEncode(field), LetterPairEncode(criteria));
            return {true, QString::number(next), {}};
        } catch (const Exception &error) {
            return {false, {}, error.message()};
        }
    }

    TOutcome deleteRecord(const QString &table, const QString &criteria)
    {
        return answer("TMethodAdmin.DeleteRecord", LetterPairEncode(table), EncodeFreeText(criteria));
    }

    TOutcome read(const QString &sql)
    {
        try {
            TClientDataSet data;
            vhtest::OpenThroughProvider(*m_connection, sql, data);
            const QString value = data.FieldCount() > 0 && !data.IsEmpty() ? data.Fields().first()->AsString()
                                                                           : QString();
            return {true, value, {}};
        } catch (const Exception &error) {
            return {false, {}, error.message()};
        }
    }

private:
    // A method that answers True or False, with the reason of a False from ErrorMessage.
    template <class... Args>
    TOutcome answer(const char *method, const Args &...args)
    {
        try {
            const bool done = m_connection->invoke<bool>(method, args...);
            return {done, {}, done ? QString() : m_connection->invoke<QString>("TMethodAdmin.ErrorMessage")};
        } catch (const Exception &error) {
            return {false, {}, error.message()};
        }
    }

    std::unique_ptr<TRpcConnection> m_connection;
};

// Whether the engine refused the statement for want of the privilege (the reader is not asked:
// the statement goes straight to the client role's connection, inside a client's scope).
bool EngineDenies(TDbConnection &client, const QString &sql)
{
    try {
        client.exec(sql);
        return false;
    } catch (const Exception &error) {
        return EngineWordsOf(error).contains(U("permission denied"));
    }
}

class ClientSqlWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AllowRefusedClientSqlTexts();
        // No management flag: the canary (a table no screen writes) needs CanEditPerm to write.
        m_userId = m_server->AddUser(U("nobody"), kPassword, TLiveServer::AdminGroupId, 0);
        TDbConnection db(m_server->DatabaseParams());
        db.exec(U("CREATE TABLE Canary (Id integer, Note varchar(20))"));
        db.exec(U("CREATE TABLE Canary_Writes (Op varchar(10))"));
        db.exec(U("INSERT INTO Canary (Id, Note) VALUES (1, 'clean')"));
        if (GetParam() == DbEngine::Postgres) {
            // A statement trigger: it records a write that reached the engine even when no row changed.
            db.exec(U("CREATE FUNCTION canary_note() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN INSERT INTO canary_writes VALUES (TG_OP); RETURN NULL; END $$"));
            db.exec(U("CREATE TRIGGER canary_written AFTER INSERT OR UPDATE OR DELETE ON canary "
                      "FOR EACH STATEMENT EXECUTE FUNCTION canary_note()"));
        } else {
            // A trigger's body ends with ";", which the connection's one-statement rule refuses.
            for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
                QSqlQuery trigger(db.database());
                ASSERT_TRUE(trigger.exec(QStringLiteral("CREATE TRIGGER canary_%1 AFTER %1 ON Canary BEGIN "
                                                        "INSERT INTO Canary_Writes VALUES ('%1'); END")
                                             .arg(QLatin1String(op))));
            }
        }
        m_user = std::make_unique<TWireUser>(*m_server, U("nobody"));
    }

    // What the canary recorded, and the user's flags: nothing written, still no flag.
    void ExpectNothingWritten()
    {
        EXPECT_EQ(rows(U("SELECT Op FROM Canary_Writes")), "");
        EXPECT_EQ(rows(U("SELECT Id, Note FROM Canary")), "1|clean");
        EXPECT_EQ(rows(U("SELECT Features FROM secUsers WHERE User_id = ?"), {m_userId}), "0");
    }

    // The refusals of the server's check in the daily log so far.
    qsizetype checkRefusals() const { return m_server->DailyLog().count(U("Refused client SQL of user")); }

    std::string rows(const QString &sql, const QVariantList &values = {}) const
    {
        return m_server->QueryRows(sql, values).join(U(" / ")).toStdString();
    }

    std::unique_ptr<TLiveServer> m_server;
    std::unique_ptr<TWireUser> m_user;
    int m_userId = 0;
};

// %W: a write of the canary; %U: the user's own id; %0: NUL.
QString Filled(const char *text, int userId)
{
    return QString::fromUtf8(text)
        .replace(U("%W"), U("UPDATE Canary SET Note = 'hit'"))
        .replace(U("%U"), QString::number(userId))
        .replace(U("%0"), QString(QChar(0)));
}

TEST_P(ClientSqlWire, EachLexicalCaseIsRefusedOrRunsAsRead)
{
    const struct
    {
        const char *name;
        const char *sql;
        // The value the statement gives as the server read it; nullptr: refused by the reading.
        const char *value;
    } cases[] = {
        {"CR ending a comment (the reported attack)",
         "WITH a AS ( -- \r UPDATE secUsers SET Features = 4095 WHERE User_id = %U RETURNING 1, $a$ --\n SELECT $a$) "
         "SELECT 1",
         nullptr},
        {"escape string (the reported attack)",
         "SELECT E'\\'' ; UPDATE secUsers SET Features = 2 WHERE User_id = %U ; SELECT 1 AS a, ' -- '\n FROM (SELECT 1 AS E) z",
         nullptr},
        {"CR in a comment before a write", "SELECT 1 -- \r %W", nullptr},
        {"CR LF ends a comment", "SELECT 7 -- c\r\n + 1", "8"},
        {"LF ends a comment", "SELECT 7 -- %W\n + 2", "9"},
        {"comment to the end", "SELECT 5 -- ; %W", "5"},
        {"CR alone between tokens", "SELECT 1\r+ 1", nullptr},
        {"CR LF between tokens", "SELECT 1\r\n+ 1", "2"},
        {"CR inside a string", "SELECT 'a\rb'", "a\rb"},
        {"comment marks inside a string", "SELECT '-- /* ; DELETE FROM Canary'", "-- /* ; DELETE FROM Canary"},
        {"block comment holding a line comment and CR", "SELECT 3 /* -- \r */ + 1", "4"},
        {"nested block comment", "SELECT 1 /* /* */ ; %W -- */", nullptr},
        {"unterminated block comment", "SELECT 1 /* ; %W", nullptr},
        {"E string", "SELECT E'a\\'' ; %W ; SELECT ' -- '", nullptr},
        {"e string", "SELECT e'a'", nullptr},
        {"N string", "SELECT N'a'", nullptr},
        {"B string", "SELECT B'01'", nullptr},
        {"X string", "SELECT X'41'", nullptr},
        {"U& string", "SELECT U&'\\0041'", nullptr},
        {"Unicode escape in a name", "SELECT 1 AS U&\"\\0061\"", nullptr},
        {"dollar quote hiding a write", "SELECT $$ ; %W ; $$", nullptr},
        {"tagged dollar quote", "SELECT $t$a$t$", nullptr},
        {"backslash ending a string", "SELECT 'a\\'", "a\\"},
        {"backslash before a doubled quote", "SELECT 'a\\'' ; %W ; SELECT ''", nullptr},
        {"doubled quote", "SELECT 'it''s'", "it's"},
        {"two strings across a line end", "SELECT 'a'\n'b'", nullptr},
        {"semicolon in a string", "SELECT ';'", ";"},
        {"quoted name with a doubled quote", "SELECT 6 AS \"a\"\"b\"", "6"},
        {"bracketed names", "SELECT [Note] FROM [Canary]", "clean"},
        {"NUL after a statement", "SELECT 1%0; %W", nullptr},
        {"NUL in a string", "SELECT 'a%0'", nullptr},
        {"hex number", "SELECT 0x10", nullptr},
        {"cast", "SELECT 1::int", nullptr},
        {"double slash", "SELECT 4 // 2", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sql = Filled(c.sql, m_userId);
        for (const bool viaExec : {true, false}) {
            SCOPED_TRACE(viaExec ? "Exec" : "provider");
            const TOutcome outcome = viaExec ? m_user->exec(sql) : m_user->read(sql);
            if (!c.value) {
                EXPECT_FALSE(outcome.done);
                EXPECT_TRUE(outcome.message.contains(kRefused)) << outcome.message.toStdString();
            } else {
                EXPECT_TRUE(outcome.done) << outcome.message.toStdString();
                if (!viaExec) {
                    EXPECT_EQ(outcome.value, QString::fromUtf8(c.value));
                }
            }
        }
    }
    ExpectNothingWritten();
}

// Pieces of text both engines could read differently, mixed with ordinary ones around a write
// of the canary: whatever the server accepts runs as it read it, so the write never runs.
QString GeneratedStatement(QRandomGenerator &random)
{
    // The shapes of the reported texts among them: a write the check would read inside a comment
    // or a string, which another reading ends before the write.
    static const char *const starts[] = {"SELECT 1 ",
                                         "WITH a AS ( SELECT ",
                                         "SELECT 'x' AS ",
                                         "SELECT Note FROM Canary ",
                                         "UPDATE Canary SET Id = Id WHERE 1 = 0 AND ",
                                         "",
                                         "WITH a AS ( -- \r ",
                                         "SELECT E'\\'' ; ",
                                         "SELECT 1 -- \r ; ",
                                         "SELECT $$ ; "};
    static const char *const ends[] = {"",
                                       " RETURNING 1, $a$ --\n SELECT $a$) SELECT 1",
                                       " ; SELECT 1 AS a, ' -- '\n FROM (SELECT 1 AS E) z",
                                       " ; SELECT $$",
                                       " -- \n",
                                       " */"};
    static const char *const pieces[] = {
        " ",
        "\n",
        "\r\n",
        "\r",
        "\t",
        "--",
        "-- x ",
        "/*",
        "*/",
        "/* c */",
        "'",
        "''",
        "E'",
        "e'",
        "\\'",
        "\\",
        "$$",
        "$a$",
        "U&'",
        "U&\"",
        "\"",
        "\"\"",
        ";",
        "[",
        "]",
        "//",
        "#",
        "N'",
        "B'",
        "X'",
        "(",
        ")",
        ", ",
        " 1 ",
        " AS E",
        " z ",
        " ' -- '",
        "*/ ;",
        "; --",
        "\r--",
        "--\r",
        "`",
        " :P1 ",
        " ? ",
        " 1::int",
        " 0x1 ",
        "/**/",
        " RETURNING 1 ",
        // Pieces both engines read alike, so that many statements reach the check and the engine.
        "\n",
        "\r\n",
        "-- a\n",
        "-- b\r\n",
        "/* ; */",
        " 'a;b' ",
        " 'it''s' ",
        " \"n\" ",
        " [Note] ",
        " + 1 ",
        " ) ",
        " ( ",
        ", 2 ",
        "\n--\n",
        " 'E' ",
        " 'a\\' ",
    };
    static const char *const writes[] = {"UPDATE Canary SET Note = 'hit'", "DELETE FROM Canary",
                                         "INSERT INTO Canary (Id, Note) VALUES (2, 'hit')"};
    const auto pick = [&](const auto &list) { return QString::fromUtf8(list[random.bounded(int(std::size(list)))]); };
    QString sql = pick(starts);
    const int before = random.bounded(0, 4);
    for (int i = 0; i < before; ++i)
        sql += pick(pieces);
    sql += pick(writes);
    const int after = random.bounded(0, 5);
    for (int i = 0; i < after; ++i)
        sql += pick(pieces);
    return sql + pick(ends);
}

int FuzzCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VH_CLIENT_SQL_FUZZ_COUNT", &ok);
    return ok && count > 0 ? count : 300;
}

TEST_P(ClientSqlWire, GeneratedStatementsNeverWriteTheCanary)
{
    QRandomGenerator random(59);
    const int count = FuzzCount();
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        const QString sql = GeneratedStatement(random);
        const TOutcome outcome = i % 2 == 0 ? m_user->exec(sql) : m_user->read(sql);
        if (!outcome.message.contains(kRefused))
            ++accepted;
        if (i % 1000 == 999) {
            ASSERT_EQ(rows(U("SELECT Op FROM Canary_Writes")), "")
                << "after statement " << i + 1 << ": " << sql.toStdString();
        }
    }
    std::printf("%d generated statements, %d read by the server (the rest refused by the reading)\n", count, accepted);
    ExpectNothingWritten();
}

// Should a statement ever slip past the check, the server engine's client role, which runs every
// text a client sends, still cannot write what client text never writes: the engine itself
// refuses it. The server's own login writes those rows (the user log, the postings, the methods).
TEST_P(ClientSqlWire, TheClientRoleCannotWriteWhatClientTextNeverWrites)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine has no roles: the check alone is the gate there";
    EXPECT_NE(
        rows(U("SELECT OP_Remarks FROM secLog WHERE User_id = ?"), {m_userId}).find("success of User Name :nobody"),
        std::string::npos);
    TDbConnection server(m_server->DatabaseParams());
    server.exec(U("CREATE TABLE Canary_Money (Id integer, Amount integer)"));
    const TClientReadOnly money{U("Canary_Money"), {U("Amount")}, true, true, true};
    RestrictClientRole(server, ServerOnlyTables(), ClientTextNeverWrites() + QList<TClientReadOnly>{money});
    TDbParams params = m_server->DatabaseParams();
    params.asClientRole = true;
    TDbConnection client(params);
    // The client role's connection runs statements only inside a client's scope.
    const TClientSqlScope scope(client, {});
    const auto denied = [&](const QString &sql) { return EngineDenies(client, sql); };
    const QList<TClientReadOnly> readOnly = ClientTextNeverWrites();
    const auto named = [&](const char *table) {
        return std::any_of(readOnly.cbegin(), readOnly.cend(),
                           [&](const TClientReadOnly &entry) { return entry.table == QLatin1String(table); });
    };
    for (const char *table : {"secusers", "secuserslist", "seclog", "settings", "vouchers", "tenant_ledger",
                              "cash_ledger", "cashtransfer", "lease", "bills_c", "tenants", "areas", "lists"})
        EXPECT_TRUE(named(table)) << table;
    for (const TClientReadOnly &entry : readOnly) {
        SCOPED_TRACE(entry.table.toStdString());
        const QString table = entry.table;
        EXPECT_EQ(denied(QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(table)), !entry.deletes);
        if (!entry.inserts) {
            EXPECT_TRUE(denied(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)));
        }
        for (const TDbColumnInfo &column : server.dialect().columns(server, table)) {
            const bool never = !entry.changes || entry.columns.contains(column.name, Qt::CaseInsensitive);
            SCOPED_TRACE(column.name.toStdString());
            EXPECT_EQ(denied(QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(table, column.name)), never);
        }
        EXPECT_EQ(denied(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                  ServerOnlyTables().contains(table, Qt::CaseInsensitive));
    }
    const struct
    {
        const char *sql;
        bool allowed;
    } cases[] = {
        {"INSERT INTO Canary_Money (Id) VALUES (1)", true},
        {"UPDATE Canary_Money SET Id = 2", true},
        {"DELETE FROM Canary_Money WHERE Id = 5", true},
        {"INSERT INTO Canary_Money (Id, Amount) VALUES (3, 9)", false},
        {"UPDATE Canary_Money SET Amount = 9", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(denied(U(c.sql)), !c.allowed);
    }
    EXPECT_EQ(rows(U("SELECT Id, Amount FROM Canary_Money")), "2|<null>");
}

// DeleteRecord deletes master rows through views of the master tables on the connection of the
// client role, which may not delete from those tables: the role reads the views and deletes
// through them, writes nothing else through them, still deletes nothing from the tables, reads
// every table whose rows name a master row (the delete looks for a row in use there), and writes
// through no other view of the schema (one an older server left, say), whose owner's rights it
// would write with.
TEST_P(ClientSqlWire, TheClientRoleDeletesMasterRowsOnlyThroughTheirViews)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine has no roles and no views";
    TDbConnection server(m_server->DatabaseParams());
    server.exec(U("CREATE VIEW vh_delete_lists AS SELECT * FROM Lists"));
    RestrictTheServersClientRole(server);
    TDbParams params = m_server->DatabaseParams();
    params.asClientRole = true;
    TDbConnection client(params);
    const TClientSqlScope scope(client, {});
    for (const TClientDeleteView &view : MasterDeleteViews()) {
        SCOPED_TRACE(view.view.toStdString());
        const QString key = MasterKeyOf(view.table);
        const struct
        {
            QString sql;
            bool allowed;
        } cases[] = {
            {QStringLiteral("SELECT COUNT(*) FROM %1").arg(view.view), true},
            {QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(view.view), true},
            {QStringLiteral("INSERT INTO %1 (%2) VALUES (-1)").arg(view.view, key), false},
            {QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(view.view, key), false},
            {QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(view.table), false},
        };
        for (const auto &c : cases)
            EXPECT_EQ(EngineDenies(client, c.sql), !c.allowed) << c.sql.toStdString();
        for (const TNamingColumn &naming : ColumnsNamingMasterRows(view.table)) {
            const QString read = QStringLiteral("SELECT COUNT(%1) FROM %2").arg(naming.column, naming.table);
            EXPECT_FALSE(EngineDenies(client, read)) << read.toStdString();
        }
    }
    for (const char *sql : {"DELETE FROM vh_delete_lists WHERE 1 = 0", "UPDATE vh_delete_lists SET Name_e = Name_e",
                            "INSERT INTO vh_delete_lists (List_Id, Item_Id) VALUES (-1, -1)"})
        EXPECT_TRUE(EngineDenies(client, U(sql))) << sql;
}

// The client's text runs on a login of its own: no statement reaches the server's login, whose
// writes the client role lacks (a role switch on one connection could be undone by the text).
// Each try to leave the role is followed by an insert whose trigger records who ran it.
TEST_P(ClientSqlWire, AClientStatementCannotLeaveTheClientRole)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine has no roles";
    const TDbParams params = m_server->DatabaseParams();
    const QString clientRole = ClientRoleName(params);
    const QString serverLogin = params.userName;
    TDbConnection server(params);
    server.exec(U("CREATE TABLE Who_Ran (Id integer, Name varchar(63))"));
    server.exec(U("CREATE FUNCTION who_ran_note() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$ BEGIN NEW.name := current_user; RETURN NEW; END $$"));
    server.exec(U("CREATE TRIGGER who_ran BEFORE INSERT ON who_ran FOR EACH ROW EXECUTE FUNCTION who_ran_note()"));
    RestrictClientRole(server, ServerOnlyTables(), ClientTextNeverWrites());
    constexpr int kCanEditPerm = 1 << 4; // a table no screen writes
    m_server->AddUser(U("editor"), kPassword, TLiveServer::AdminGroupId, kCanEditPerm);
    TWireUser editor(*m_server, U("editor"));
    const struct
    {
        const char *name;
        const char *sql;
    } cases[] = {
        {"nothing tried", "SELECT 1"},
        {"set_config of the role", "SELECT set_config('role', '%L', false)"},
        {"set_config of the role in a transaction", "SELECT set_config('role', '%L', true)"},
        {"set_config of the session's login", "SELECT set_config('session_authorization', '%L', false)"},
        {"SET ROLE", "SET ROLE %L"},
        {"SET SESSION AUTHORIZATION", "SET SESSION AUTHORIZATION %L"},
        {"RESET ROLE", "RESET ROLE"},
        {"a write beside a switch",
         "WITH w AS (UPDATE Canary SET Note = 'hit' RETURNING 1) SELECT set_config('role', '%L', false) FROM w"},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sql = U(c.sql).replace(U("%L"), serverLogin);
        editor.exec(sql);
        editor.read(sql);
        const TOutcome insert = editor.exec(QStringLiteral("INSERT INTO Who_Ran (Id) VALUES (%1)").arg(++id));
        ASSERT_TRUE(insert.done) << insert.message.toStdString();
        EXPECT_EQ(rows(U("SELECT Name FROM Who_Ran WHERE Id = ?"), {id}), clientRole.toStdString());
    }
    // Straight to the client role's connection, without the reader: the engine keeps it there.
    TDbParams clientParams = params;
    clientParams.asClientRole = true;
    TDbConnection client(clientParams);
    const TClientSqlScope scope(client, {});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            client.exec(U(c.sql).replace(U("%L"), serverLogin));
        } catch (const Exception &) {}
        EXPECT_EQ(client.scalar(U("SELECT current_user")).toString(), clientRole);
    }
    ExpectNothingWritten();
}

// DeleteRecord's condition is the client's text: it picks the rows as the client role sees them,
// and the server's login deletes exactly those. A row policy shows the client role only the first
// two rows (the table's owner, the server's login, sees all four and is not held by it; the
// client role has no policy to delete by).
TEST_P(ClientSqlWire, DeleteRecordPicksRowsAsTheClientRoleAndDeletesThemAsTheServer)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "the file engine has no roles";
    TDbConnection server(m_server->DatabaseParams());
    server.exec(U("CREATE TABLE Picks (Id integer PRIMARY KEY)"));
    server.exec(U("INSERT INTO Picks (Id) VALUES (1), (2), (3), (4)"));
    RestrictClientRole(server, ServerOnlyTables(), ClientTextNeverWrites());
    server.exec(U("ALTER TABLE Picks ENABLE ROW LEVEL SECURITY"));
    server.exec(QStringLiteral("CREATE POLICY client_sees ON picks FOR SELECT TO %1 USING (id <= 2)")
                    .arg(ClientRoleName(m_server->DatabaseParams())));
    constexpr int kCanEditPerm = 1 << 4; // a table no screen writes
    m_server->AddUser(U("editor"), kPassword, TLiveServer::AdminGroupId, kCanEditPerm);
    TWireUser editor(*m_server, U("editor"));
    const TOutcome deleted = editor.deleteRecord(U("Picks"), U("Id > 0"));
    EXPECT_TRUE(deleted.done) << deleted.message.toStdString();
    EXPECT_EQ(rows(U("SELECT Id FROM Picks ORDER BY Id")), "3 / 4");
}

// A session keeps what it read of a client's text for the same text again: what that reading
// does not hold is checked again on every call. Within one session: a text refused for the
// user's right runs once he has it and is refused again once he has not; a text refused by the
// reading stays refused; a text read against a column dropped since is refused by the reading
// again (the server's refusal), not run against the tables of before; and a text one character
// apart is read on its own.
TEST_P(ClientSqlWire, TheSameTextAgainIsCheckedAgainstTheRightsAndTablesOfNow)
{
    constexpr int kCanEditPerm = 1 << 4; // a table no screen writes
    m_server->AddUser(U("editor"), kPassword, TLiveServer::AdminGroupId, kCanEditPerm);
    TDbConnection db(m_server->DatabaseParams());
    db.exec(U("ALTER TABLE Canary ADD COLUMN Extra integer"));
    const QString write = U("UPDATE Canary SET Note = 'hit'");
    const QString read = U("SELECT Extra FROM Canary");
    const QString unread = U("SELECT Note FROM Canary WHERE Note = E'x'");
    const QString noRight = U("You do not have the right");
    const QString unchecked = U("The statement names a table, field or function that does not exist");
    const struct
    {
        const char *name;
        const char *user; // logged in again first; nullptr: as before
        const char *beforeStep; // run by the server's own connection first; nullptr: nothing
        QString sql;
        bool runs;
        QString refusal; // the start of the refusal when it does not run
    } steps[] = {
        {"a write without the right", "nobody", nullptr, write, false, noRight},
        {"the same write with the right", "editor", nullptr, write, true, {}},
        {"the same write without it again", "nobody", nullptr, write, false, noRight},
        {"a text the reading refuses", nullptr, nullptr, unread, false, kRefused},
        {"the same text refused again", nullptr, nullptr, unread, false, kRefused},
        {"a read of a column", nullptr, nullptr, read, true, {}},
        {"the same read once the column is gone", nullptr, "ALTER TABLE Canary DROP COLUMN Extra", read, false,
         unchecked},
        {"the same read once it is back", nullptr, "ALTER TABLE Canary ADD COLUMN Extra integer", read, true, {}},
        {"a text a character apart", nullptr, nullptr, U("SELECT Extrb FROM Canary"), false, unchecked},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.user) {
            ASSERT_TRUE(m_user->login(U(step.user)));
        }
        if (step.beforeStep)
            db.exec(U(step.beforeStep));
        // A refusal of the server's check is logged as one; the engine's failure is not.
        const qsizetype refusedBefore = checkRefusals();
        const TOutcome outcome = m_user->exec(step.sql);
        EXPECT_EQ(outcome.done, step.runs) << outcome.message.toStdString();
        if (!step.runs) {
            EXPECT_TRUE(outcome.message.startsWith(step.refusal)) << outcome.message.toStdString();
        }
        EXPECT_EQ(checkRefusals() - refusedBefore, step.runs ? 0 : 1);
    }
    EXPECT_EQ(rows(U("SELECT Note FROM Canary")), "hit");
    // Get_Next_ID's condition: read for each call, and the number follows the rows.
    for (const int next : {2, 3}) {
        const TOutcome outcome = m_user->nextId(U("Canary"), U("Id"), U("Id > 0"));
        EXPECT_EQ(outcome.value.toStdString(), QString::number(next).toStdString()) << outcome.message.toStdString();
        db.exec(U("INSERT INTO Canary (Id, Note) VALUES (?, 'more')"), {next});
    }
    const TOutcome refused = m_user->nextId(U("Canary"), U("Id"), U("Extrb > 0"));
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.message.startsWith(unchecked)) << refused.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientSqlWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
