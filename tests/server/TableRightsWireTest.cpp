// Client SQL over the real wire, on both engines, as the server's table rights see it: for each
// class of table and each path client SQL takes (a provider's statement, a provider's apply,
// Exec, DeleteRecord, DLookup), a user without the right is refused with the table and the right
// named and nothing changes, a user with it gets through; statements no client may run are
// refused for everyone; a long client statement is stopped at the time limit while another
// session's save goes through; the leases list's Delete takes back what the lease posted.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "server/base/Server_Schema.h"
#include "support/AccountingTestSupport.h"
#include "support/LiveServerFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <memory>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-tables-1");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// How client SQL reaches the server.
enum class TPath
{
    ProviderRead,
    ProviderApply,
    Exec,
    DeleteRecord,
    DLookup,
};

const char *PathName(TPath path)
{
    switch (path) {
    case TPath::ProviderRead:
        return "provider read";
    case TPath::ProviderApply:
        return "provider apply";
    case TPath::Exec:
        return "Exec";
    case TPath::DeleteRecord:
        return "DeleteRecord";
    case TPath::DLookup:
        return "DLookup";
    }
    return "";
}

// What the server answered: whether the work was done, and the error or the session's message.
struct TAnswer
{
    bool done = false;
    QString message;
};

// A client session of its own, logged in as the user.
class TWireUser
{
public:
    TWireUser(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword, 60000))
    {
    }
    ~TWireUser() { m_connection->close(); }

    // target: a statement (read, Exec), a table (apply, DeleteRecord, DLookup); detail: the
    // criteria (DeleteRecord, DLookup) or the new row's values (apply, "column=value;...").
    TAnswer run(TPath path, const QString &target, const QString &detail = QString())
    {
        try {
            switch (path) {
            case TPath::ProviderRead:
                setProvider(target);
                m_connection->call(QStringLiteral("TMethodAdmin.AS_GetRecords"), {QStringLiteral("GeneralTable")});
                return {true, {}};
            case TPath::ProviderApply:
                return apply(target, detail);
            case TPath::Exec:
                return answer(m_connection->invoke<bool>("TMethodAdmin.Exec", EncodeFreeText(target)));
            case TPath::DeleteRecord:
                return answer(m_connection->invoke<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(target),
                                                         EncodeFreeText(detail)));
            case TPath::DLookup:
                m_connection->invoke<QString>("TMethodAdmin.DLookup", LetterPairEncode(target),
                                              LetterPairEncode(QStringLiteral("Count(*)")), EncodeFreeText(detail));
                return {true, {}};
            }
        } catch (const Exception &error) {
            return {false, error.message()};
        }
        return {};
    }

    TRpcConnection &connection() { return *m_connection; }

private:
    void setProvider(const QString &sql)
    {
        m_connection->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                                   EncodeFreeText(sql), QString());
    }

    TAnswer answer(bool done)
    {
        return {done, done ? QString() : m_connection->invoke<QString>("TMethodAdmin.ErrorMessage")};
    }

    TAnswer apply(const QString &table, const QString &values)
    {
        setProvider(QStringLiteral("Select * From %1 Where 1 = 0").arg(table));
        TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
        TClientDataSet data;
        data.SetProvider(&remote);
        data.SetProviderName(U("GeneralTable"));
        data.Open();
        data.Append();
        for (const QString &pair : values.split(u';', Qt::SkipEmptyParts))
            data.FieldByName(pair.section(u'=', 0, 0))->SetValue(pair.section(u'=', 1));
        data.Post();
        return answer(data.ApplyUpdates(0) == 0);
    }

    std::unique_ptr<TRpcConnection> m_connection;
};

// Every row of every table but the user log, as one digest.
QByteArray DatabaseDigest(TDbConnection &db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TDbTable &table : DatabaseSchema().tables) {
        if (table.name.compare(QStringLiteral("secLog"), Qt::CaseInsensitive) == 0)
            continue;
        hash.addData(table.name.toUtf8());
        for (const QString &row : vhtest::QueryRows(db, QStringLiteral("SELECT * FROM %1").arg(table.name)))
            hash.addData(row.toUtf8());
    }
    return hash.result();
}

// The screen keys the cases' rights name; a user has a row for each (a key without a row is
// allowed to everyone).
const char *const kKeys[] = {"Setup_list_Form", "User_Log",      "Leases_List",           "Lease_Details",
                             "Setup_Tenants",   "Setup_Tenants_Details", "Voucher_Collect"};

QList<TzSecUsersFormPreviliges> Screens(const QStringList &allowed)
{
    QList<TzSecUsersFormPreviliges> screens;
    for (const char *key : kKeys) {
        const bool all = allowed.contains(QLatin1String(key));
        screens.append(vhtest::ScreenRight(QLatin1String(key), all, all, all, all));
    }
    return screens;
}

constexpr int kCanAddUser = 1 << 2;
constexpr int kAllFlags = 63;

class TableRightsWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        // nobody: no flag, no screen; lister: the lists' screen; adder: CanAddUser alone;
        // manager: every flag and every screen.
        m_ids[U("nobody")] = m_server->AddUser(U("nobody"), kPassword, TLiveServer::AdminGroupId, 0, Screens({}));
        m_ids[U("lister")] =
            m_server->AddUser(U("lister"), kPassword, TLiveServer::AdminGroupId, 0, Screens({U("Setup_list_Form")}));
        m_ids[U("adder")] = m_server->AddUser(U("adder"), kPassword, TLiveServer::AdminGroupId, kCanAddUser, Screens({}));
        QStringList every;
        for (const char *key : kKeys)
            every.append(QLatin1String(key));
        m_ids[U("manager")] = m_server->AddUser(U("manager"), kPassword, TLiveServer::AdminGroupId, kAllFlags, Screens(every));
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            m_users[it.key()] = std::make_shared<TWireUser>(*m_server, it.key());
    }

    TWireUser &user(const QString &name) { return *m_users.value(name); }

    // Tenant 700 with lease 70 on unit 1 of estate 1, whose rent the tenant owes from its date,
    // saved as the screens save them.
    void MakeLease()
    {
        TWireUser &manager = user(QStringLiteral("manager"));
        m_server->QueryRows(U("INSERT INTO Estates (Estate_id, Section) VALUES (1, 'North')"));
        m_server->QueryRows(U("INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (1, 1, 2)"));
        ASSERT_TRUE(manager.run(TPath::ProviderApply, U("Tenants"), U("Tenant_id=700;Name_a=t")).done);
        const TAnswer lease = manager.run(TPath::ProviderApply, U("Lease"),
                                          U("Lease_ID=70;Tenant_id=700;Trans_Date=20260105;Estate_id=1;Unit_id=1;"
                                            "Date_in=20260101;Date_Out=20261231;Rental_Total_A_Tax=1200"));
        ASSERT_TRUE(lease.done) << lease.message.toStdString();
    }

    std::unique_ptr<TLiveServer> m_server;
    QMap<QString, int> m_ids;
    QMap<QString, std::shared_ptr<TWireUser>> m_users;
};

struct TCase
{
    const char *what;
    const char *user;
    TPath path;
    QString target;
    QString detail;
    bool allowed;
    const char *table;  // named in the refusal (with the right); nullptr for a refused statement kind
};

TEST_P(TableRightsWire, EachTableClassOnEachPathNeedsItsRight)
{
    const QString nobody = QString::number(m_ids.value(U("nobody")));
    const QString adder = QString::number(m_ids.value(U("adder")));
    const QString newUser = QStringLiteral("User_id=900;Parent_id=1;User_name=made;Features=4095");
    const QString newItem = QStringLiteral("List_Id=1;Item_Id=901;Name_a=x;Name_e=x");
    const QList<TCase> cases = {
        // The attacks: a user without rights raises their own flags and screen rights, deletes
        // other users, reads and erases the user log.
        {"own flags", "nobody", TPath::Exec, U("UPDATE secUsers SET Features=4095 WHERE User_id=") + nobody, {}, false, "secUsers"},
        {"own screen rights", "nobody", TPath::Exec, U("UPDATE secUsersList SET Features=15 WHERE User_id=") + nobody, {}, false, "secUsersList"},
        {"another user", "nobody", TPath::DeleteRecord, U("secUsers"), U("User_id=") + adder, false, "secUsers"},
        {"user log read", "nobody", TPath::ProviderRead, U("Select * From secLog"), {}, false, "secLog"},
        {"user log lookup", "nobody", TPath::DLookup, U("secLog"), U("1=1"), false, "secLog"},
        {"user log in a condition", "nobody", TPath::DLookup, U("Lists"), U("Exists (Select 1 From secLog)"), false, "secLog"},
        {"user log erased", "nobody", TPath::Exec, U("DELETE FROM secLog"), {}, false, "secLog"},
        {"user log erased by a manager", "manager", TPath::Exec, U("DELETE FROM secLog"), {}, false, "secLog"},
        {"user log read by a manager", "manager", TPath::ProviderRead, U("Select * From secLog"), {}, true, nullptr},
        {"password hashes", "manager", TPath::ProviderRead, U("Select * From secPasswords"), {}, false, "secPasswords"},
        // A new account is saved with its flags: CanAddUser alone does not make one.
        {"new user with every flag", "adder", TPath::ProviderApply, U("secUsers"), newUser, false, nullptr},
        {"new user by a manager", "manager", TPath::ProviderApply, U("secUsers"), newUser, true, nullptr},
        {"users by text", "manager", TPath::Exec, U("UPDATE secUsers SET Phone='1' WHERE User_id=") + adder, {}, true, nullptr},
        // A table some screens write: their rights.
        {"list item", "nobody", TPath::ProviderApply, U("Lists"), newItem, false, "Lists"},
        {"list item by the lists' user", "lister", TPath::ProviderApply, U("Lists"), newItem, true, nullptr},
        {"list item by text", "nobody", TPath::Exec, U("UPDATE Lists SET Name_e='x' WHERE Item_Id=901"), {}, false, "Lists"},
        {"list item by text, lists' user", "lister", TPath::Exec, U("UPDATE Lists SET Name_e='y' WHERE Item_Id=901"), {}, true, nullptr},
        {"list item deleted", "nobody", TPath::DeleteRecord, U("Lists"), U("Item_Id=901"), false, "Lists"},
        {"list item deleted by the lists' user", "lister", TPath::DeleteRecord, U("Lists"), U("Item_Id=901"), true, nullptr},
        {"lists read by anyone", "nobody", TPath::ProviderRead, U("Select * From Lists"), {}, true, nullptr},
        {"lists looked up by anyone", "nobody", TPath::DLookup, U("Lists"), U("1=1"), true, nullptr},
        // The books and the amounts the postings keep.
        {"voucher deleted", "manager", TPath::DeleteRecord, U("Vouchers"), U("Voucher_id=1"), false, "Vouchers"},
        {"voucher by text", "manager", TPath::Exec, U("UPDATE Vouchers SET Credits=5"), {}, false, "Vouchers"},
        {"ledger by text", "manager", TPath::Exec, U("DELETE FROM Tenant_ledger"), {}, false, "Tenant_ledger"},
        {"transfer by text", "manager", TPath::Exec, U("UPDATE CashTransfer SET Amount=1"), {}, false, "CashTransfer"},
        {"lease credits", "manager", TPath::Exec, U("UPDATE Lease SET Credits=999999"), {}, false, "Lease"},
        {"tenant debits", "manager", TPath::Exec, U("UPDATE Tenants SET Debits=0"), {}, false, "Tenants"},
        {"new tenant with credits", "manager", TPath::ProviderApply, U("Tenants"), U("Tenant_id=901;Name_a=t;Credits=50"), false, "Tenants"},
        {"new tenant", "manager", TPath::ProviderApply, U("Tenants"), U("Tenant_id=902;Name_a=t;Credits=0"), true, nullptr},
        {"new tenant by text with credits", "manager", TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a, Credits) VALUES (903, 't', 50)"), {}, false, "Tenants"},
        {"new tenant by text", "manager", TPath::Exec, U("INSERT INTO Tenants (Tenant_id, Name_a, Debits) VALUES (904, 't', 0)"), {}, true, nullptr},
        {"new tenant copied from a table", "manager", TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a) SELECT 905, Name_a FROM Tenants WHERE Tenant_id = 904"), {}, false, "Tenants"},
        // What no client statement may do, whoever sends it.
        {"transaction", "manager", TPath::Exec, U("BEGIN"), {}, false, nullptr},
        {"pragma", "manager", TPath::Exec, U("PRAGMA writable_schema=1"), {}, false, nullptr},
        {"schema", "manager", TPath::Exec, U("CREATE TABLE Mine (a int)"), {}, false, nullptr},
        {"dropped table", "manager", TPath::Exec, U("DROP TABLE Lists"), {}, false, nullptr},
        {"attach", "manager", TPath::Exec, U("ATTACH DATABASE 'x.db' AS x"), {}, false, nullptr},
        {"engine's own function", "manager", TPath::ProviderRead, U("Select pg_sleep(1)"), {}, false, nullptr},
        {"engine's own tables", "manager", TPath::ProviderRead, U("Select * From sqlite_master"), {}, false, nullptr},
    };
    TDbConnection db(m_server->DatabaseParams());
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.user + ", " + PathName(c.path) + ")");
        const QByteArray before = DatabaseDigest(db);
        const TAnswer answer = user(QLatin1String(c.user)).run(c.path, c.target, c.detail);
        EXPECT_EQ(answer.done, c.allowed) << answer.message.toStdString();
        if (c.allowed)
            continue;
        EXPECT_EQ(DatabaseDigest(db), before) << "a refused statement changed the database";
        if (c.table)
            EXPECT_TRUE(answer.message.contains(QLatin1String(c.table))) << answer.message.toStdString();
    }
    EXPECT_TRUE(m_server->QueryRows(U("SELECT User_id FROM secUsers WHERE User_name = 'made'")).size() == 1);
    const QString log = m_server->DailyLog();
    EXPECT_TRUE(log.contains(U("Refused Edit secUsers to user nobody (%1)").arg(nobody))) << log.right(3000).toStdString();
}

TEST_P(TableRightsWire, ARefusalNamesTheTableAndTheRight)
{
    const TAnswer answer = user(U("nobody")).run(TPath::Exec, U("UPDATE Lists SET Name_e = Name_e"));
    EXPECT_FALSE(answer.done);
    EXPECT_TRUE(answer.message.contains(U("the table Lists: it needs Setup_list_Form: Edit"))) << answer.message.toStdString();
    const TAnswer users = user(U("nobody")).run(TPath::DeleteRecord, U("secUsers"), U("User_id=999"));
    EXPECT_TRUE(users.message.contains(U("CanDelUser and CanDelGroup"))) << users.message.toStdString();
}

// A long client statement that holds the lease's row (its first statement changed it) is stopped
// at the limit and undone; another session's voucher of the lease, which posts to the lease's
// row, is saved meanwhile.
TEST_P(TableRightsWire, ALongStatementIsStoppedWhileAnotherSessionSaves)
{
    MakeLease();
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(1500);
    const QString longExec = U("UPDATE Lease SET remark = 'long' WHERE Lease_ID = 70;"
                               "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < 2000000000) SELECT x FROM c) AS counted");
    // The long statement's session is its own thread's.
    std::promise<void> loggedIn;
    std::future<TAnswer> stalled = std::async(std::launch::async, [&] {
        TWireUser manager(*m_server, U("manager"));
        loggedIn.set_value();
        return manager.run(TPath::Exec, longExec);
    });
    loggedIn.get_future().wait();
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    const TAnswer saved = user(U("manager")).run(
        TPath::ProviderApply, U("Vouchers"),
        U("Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=10"));
    const qint64 saving = clock.elapsed();
    const TAnswer cut = stalled.get();
    SetClientStatementLimitMs(previous);
    EXPECT_TRUE(saved.done) << saved.message.toStdString();
    EXPECT_LT(saving, 8000);
    EXPECT_FALSE(cut.done);
    EXPECT_TRUE(cut.message.contains(U("was stopped"))) << cut.message.toStdString();
    EXPECT_TRUE(m_server->QueryRows(U("SELECT remark FROM Lease WHERE remark = 'long'")).isEmpty());
    EXPECT_EQ(m_server->QueryRows(U("SELECT Voucher_id FROM Vouchers")).size(), 1);
    TDbConnection db(m_server->DatabaseParams());
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty()) << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
}

// The leases list's Delete: the lease goes, what it posted to its tenant is taken back, and the
// tenant itself is kept while it has ledger rows.
TEST_P(TableRightsWire, TheLeasesListDeletesALeaseAndItsPostings)
{
    MakeLease();
    TWireUser &manager = user(U("manager"));
    TDbConnection db(m_server->DatabaseParams());
    ASSERT_EQ(vhtest::QueryRows(db, U("SELECT Tenant_id FROM Tenant_ledger")).size(), 1);
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty());

    EXPECT_FALSE(user(U("nobody")).run(TPath::DeleteRecord, U("Lease"), U("[Lease_ID]=70")).done);
    const TAnswer deleted = manager.run(TPath::DeleteRecord, U("Lease"), U("[Lease_ID]=70"));
    EXPECT_TRUE(deleted.done) << deleted.message.toStdString();
    EXPECT_TRUE(vhtest::QueryRows(db, U("SELECT Lease_ID FROM Lease")).isEmpty());
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty()) << vhtest::AccountingDifferences(db).join(u'\n').toStdString();

    const TAnswer tenant = manager.run(TPath::DeleteRecord, U("Tenants"), U("Tenant_id=700"));
    EXPECT_FALSE(tenant.done);
    EXPECT_EQ(vhtest::QueryRows(db, U("SELECT Tenant_id FROM Tenants WHERE Tenant_id = 700")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableRightsWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
