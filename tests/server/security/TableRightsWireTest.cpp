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
#include "db/SqlText.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "support/AccountingTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/WriterWaits.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-tables-1");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// How client SQL reaches the server.
enum class TPath {
    ProviderRead,
    ProviderApply, // a new row
    ApplyModify, // detail: "<criteria>|column=value;..."
    ApplyDelete, // detail: the criteria
    Exec,
    DeleteRecord,
    DLookup,
    DocCheckIn, // the file store's; detail: "<field>|<criteria>"
    DocCheckIn_1,
    DocDocCheckIn_3, // the archive's
    DocDelete, // detail: the criteria
    DocDocDelete_4, // detail: the AutoNo
    DocCopyOut, // detail: the criteria
    DeleteVlaueLists, // target: the list number
    DocDeleteVlaueLists,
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
    case TPath::ApplyModify:
        return "provider apply (change)";
    case TPath::ApplyDelete:
        return "provider apply (delete)";
    case TPath::DocCheckIn:
        return "DocCheckIn";
    case TPath::DocCheckIn_1:
        return "DocCheckIn_1";
    case TPath::DocDocCheckIn_3:
        return "DocDocCheckIn_3";
    case TPath::DocDelete:
        return "DocDelete";
    case TPath::DocDocDelete_4:
        return "DocDocDelete_4";
    case TPath::DocCopyOut:
        return "DocCopyOutForPreview";
    case TPath::DeleteVlaueLists:
        return "DeleteVlaueLists";
    case TPath::DocDeleteVlaueLists:
        return "DocDeleteVlaueLists";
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
    TWireUser(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword, 60000)) {}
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
            case TPath::ApplyModify:
            case TPath::ApplyDelete:
                return change(path, target, detail);
            default:
                return file(path, target, detail);
            }
        } catch (const Exception &error) {
            return {false, error.message()};
        }
        return {};
    }

    TRpcConnection &connection() { return *m_connection; }

    // The rows the statement reads, changed by `change` and applied in one delta: the answer.
    TAnswer applyChanged(const QString &sql, const std::function<void(TClientDataSet &)> &change)
    {
        try {
            setProvider(sql);
            TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
            TClientDataSet data;
            data.SetProvider(&remote);
            data.SetProviderName(U("GeneralTable"));
            data.Open();
            change(data);
            if (data.ApplyUpdates(0) == 0)
                return {true, {}};
            return {false,
                    data.LastApplyErrors().isEmpty() ? answer(false).message : data.LastApplyErrors()[0].Message};
        } catch (const Exception &error) {
            return {false, error.message()};
        }
    }

    // New rows ("column=value;..." each) applied in one delta, in order.
    TAnswer applyRows(const QString &table, const QStringList &rows)
    {
        return applyChanged(QStringLiteral("Select * From %1 Where 1 = 0").arg(table), [&](TClientDataSet &data) {
            for (const QString &values : rows) {
                data.Append();
                for (const QString &pair : values.split(u';', Qt::SkipEmptyParts))
                    data.FieldByName(pair.section(u'=', 0, 0))->SetValue(pair.section(u'=', 1));
                data.Post();
            }
        });
    }

    // Every row the statement reads gets the value, in the statement's order, in one delta.
    TAnswer editRows(const QString &sql, const QString &field, const QVariant &value)
    {
        return applyChanged(sql, [&](TClientDataSet &data) {
            for (data.First(); !data.Eof(); data.Next()) {
                data.Edit();
                data.FieldByName(field)->SetValue(value);
                data.Post();
            }
        });
    }

    // Get_Next_ID's number, with the session's message.
    // The number, or nothing with the error the call raised (a number not read is never 0).
    std::pair<std::optional<int>, QString> nextId(const QString &table, const QString &field, const QString &criteria)
    {
        try {
            const int next = m_connection->invoke<int>("TMethodAdmin.Get_Next_ID", LetterPairEncode(table),
                                                       LetterPairEncode(field), LetterPairEncode(criteria));
            return {next, m_connection->invoke<QString>("TMethodAdmin.ErrorMessage")};
        } catch (const Exception &error) {
            return {std::nullopt, error.message()};
        }
    }

    // A method's first answer value, with the session's message when it is empty or false.
    TAnswer call(const char *method, const QJsonArray &params)
    {
        const QJsonArray answer = m_connection->call(QLatin1String(method), params);
        const QJsonValue value = answer.isEmpty() ? QJsonValue() : answer.at(0);
        const bool done = value.isBool() ? value.toBool()
            : value.isString()           ? !value.toString().isEmpty()
                                         : !value.isNull();
        return {done, done ? QString() : m_connection->invoke<QString>("TMethodAdmin.ErrorMessage")};
    }

private:
    TAnswer file(TPath path, const QString &table, const QString &detail)
    {
        const QString bytes = QString::fromLatin1(QByteArray("a file").toBase64());
        const QString field = detail.section(u'|', 0, 0);
        const QString criteria = detail.section(u'|', 1);
        switch (path) {
        case TPath::DocCheckIn:
            return call("TMethodAdmin.DocCheckIn",
                        {0, table, field, criteria, QString(), bytes, QJsonValue(), QString()});
        case TPath::DocCheckIn_1:
            return call("TMethodAdmin.DocCheckIn_1", {0, table, field, criteria, bytes, QJsonValue(), QString()});
        case TPath::DocDocCheckIn_3:
            return call("TMethodAdmin.DocDocCheckIn_3", {0, table, field, criteria, bytes, QJsonValue(), QString()});
        case TPath::DocDelete:
            return call(
                "TMethodAdmin.DocDelete",
                {0, EncodeFreeText(table), QString(), EncodeFreeText(detail), QJsonValue(), QJsonValue(), QString()});
        case TPath::DocDocDelete_4:
            return call("TMethodAdmin.DocDocDelete_4",
                        {detail.toInt(), 0, table, QString(), QJsonValue(), QJsonValue(), QString()});
        case TPath::DocCopyOut:
            return call("TMethodAdmin.DocCopyOutForPreview",
                        {0, EncodeFreeText(table), QString(), EncodeFreeText(detail), U("x"), 0});
        case TPath::DeleteVlaueLists:
            return call("TMethodAdmin.DeleteVlaueLists", {table.toInt(), 0, QString()});
        case TPath::DocDeleteVlaueLists:
            return call("TMethodAdmin.DocDeleteVlaueLists", {table.toInt(), 0});
        default:
            return {};
        }
    }

    // Changes or deletes the rows the criteria pick through a provider, as a screen does.
    TAnswer change(TPath path, const QString &table, const QString &detail)
    {
        setProvider(QStringLiteral("Select * From %1 Where %2").arg(table, detail.section(u'|', 0, 0)));
        TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
        TClientDataSet data;
        data.SetProvider(&remote);
        data.SetProviderName(U("GeneralTable"));
        data.Open();
        if (data.IsEmpty())
            return {false, U("no row")};
        if (path == TPath::ApplyDelete) {
            data.Delete();
        } else {
            data.Edit();
            for (const QString &pair : detail.section(u'|', 1).split(u';', Qt::SkipEmptyParts))
                data.FieldByName(pair.section(u'=', 0, 0))->SetValue(pair.section(u'=', 1));
            data.Post();
        }
        return answer(data.ApplyUpdates(0) == 0);
    }

    void setProvider(const QString &sql)
    {
        m_connection->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                                   EncodeFreeText(sql), QString());
    }

    TAnswer answer(bool done)
    {
        return {done, done ? QString() : m_connection->invoke<QString>("TMethodAdmin.ErrorMessage")};
    }

    TAnswer apply(const QString &table, const QString &values) { return applyRows(table, {values}); }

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
const char *const kKeys[] = {"Setup_list_Form",
                             "User_Log",
                             "Leases_List",
                             "Lease_Details",
                             "Setup_Tenants",
                             "Setup_Tenants_Details",
                             "Voucher_Collect",
                             "Voucher_Outlay",
                             "Voucher_Adjust",
                             "Cash_Deposit",
                             "Cash_Draw",
                             "Cash_Expence_Draw",
                             "Voucher_Insur_Collect",
                             "Voucher_Insur_Outlay",
                             "Cash_Insurance_Deposit",
                             "Cash_Insurance_Draw",
                             "Cheque_Draw",
                             "CreditCard_Draw",
                             "Damages_Details",
                             "Damages_List",
                             "Maintenance_Details",
                             "Maintenance_List",
                             "Settings_Firm",
                             "Settings_Tax",
                             "Settings_Vouchers",
                             "Setup_Estates",
                             "Setup_Estates_Details",
                             "New_Cash_Transfer",
                             "Cash_Transfer",
                             "Setup_Owners",
                             "Setup_Owners_Details",
                             "Setup_Units",
                             "Setup_Units_Details",
                             "Rent_Services"};

// Every right of the allowed keys; of the keys in openOnly, "Open" alone.
QList<TzSecUsersFormPreviliges> Screens(const QStringList &allowed, const QStringList &openOnly = {})
{
    QList<TzSecUsersFormPreviliges> screens;
    for (const char *key : kKeys) {
        const bool all = allowed.contains(QLatin1String(key));
        const bool open = all || openOnly.contains(QLatin1String(key));
        screens.append(vhtest::ScreenRight(QLatin1String(key), open, all, all, all));
    }
    return screens;
}

constexpr int kCanAddUser = 1 << 2;
constexpr int kAllFlags = 63;

struct TCase
{
    const char *what;
    const char *user;
    TPath path;
    QString target;
    QString detail;
    bool allowed;
    const char *table; // named in the refusal (with the right); nullptr for a refused statement kind
};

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
        m_ids[U("lister")] = m_server->AddUser(U("lister"), kPassword, TLiveServer::AdminGroupId, 0,
                                               Screens({U("Setup_list_Form")}));
        m_ids[U("adder")] = m_server->AddUser(U("adder"), kPassword, TLiveServer::AdminGroupId, kCanAddUser,
                                              Screens({}));
        // Clerks holding exactly one screen's rights.
        m_ids[U("leaser")] = m_server->AddUser(U("leaser"), kPassword, TLiveServer::AdminGroupId, 0,
                                               Screens({U("Leases_List"), U("Lease_Details")}));
        m_ids[U("damager")] = m_server->AddUser(U("damager"), kPassword, TLiveServer::AdminGroupId, 0,
                                                Screens({U("Damages_Details"), U("Damages_List")}));
        m_ids[U("taxer")] = m_server->AddUser(U("taxer"), kPassword, TLiveServer::AdminGroupId, 0,
                                              Screens({}, {U("Settings_Tax")}));
        // The receipts' Add and Edit, not their cancel, from the lease editor.
        QList<TzSecUsersFormPreviliges> collect = Screens({U("Voucher_Collect")}, {U("Lease_Details")});
        for (TzSecUsersFormPreviliges &screen : collect)
            screen.CanDel = false;
        m_ids[U("collector")] = m_server->AddUser(U("collector"), kPassword, TLiveServer::AdminGroupId, 0, collect);
        m_ids[U("estater")] = m_server->AddUser(U("estater"), kPassword, TLiveServer::AdminGroupId, 0,
                                                Screens({U("Setup_Estates"), U("Setup_Estates_Details")}));
        QStringList every;
        for (const char *key : kKeys)
            every.append(QLatin1String(key));
        m_ids[U("manager")] = m_server->AddUser(U("manager"), kPassword, TLiveServer::AdminGroupId, kAllFlags,
                                                Screens(every));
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

    // Each case in turn: an allowed one is done; a refused one is not, names its table (or the right)
    // and leaves every row as it was.
    void ExpectCases(const QList<TCase> &cases, TDbConnection &db)
    {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " (" + c.user + ", " + PathName(c.path) + ")");
            const QByteArray before = DatabaseDigest(db);
            TAnswer answer;
            try {
                answer = user(QLatin1String(c.user)).run(c.path, c.target, c.detail);
            } catch (const std::exception &error) {
                answer = {false, QString::fromUtf8(error.what())};
            }
            EXPECT_EQ(answer.done, c.allowed) << answer.message.toStdString();
            if (c.allowed)
                continue;
            EXPECT_EQ(DatabaseDigest(db), before) << "a refused write changed the database";
            if (c.table) {
                EXPECT_TRUE(answer.message.contains(QLatin1String(c.table))) << answer.message.toStdString();
            }
        }
    }

    std::unique_ptr<TLiveServer> m_server;
    QMap<QString, int> m_ids;
    QMap<QString, std::shared_ptr<TWireUser>> m_users;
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
        {"own flags",
         "nobody",
         TPath::Exec,
         U("UPDATE secUsers SET Features=4095 WHERE User_id=") + nobody,
         {},
         false,
         "secUsers"},
        {"own screen rights",
         "nobody",
         TPath::Exec,
         U("UPDATE secUsersList SET Features=15 WHERE User_id=") + nobody,
         {},
         false,
         "secUsersList"},
        {"another user", "nobody", TPath::DeleteRecord, U("secUsers"), U("User_id=") + adder, false, "secUsers"},
        {"user log read", "nobody", TPath::ProviderRead, U("Select * From secLog"), {}, false, "secLog"},
        {"user log lookup", "nobody", TPath::DLookup, U("secLog"), U("1=1"), false, "secLog"},
        {"user log in a condition", "nobody", TPath::DLookup, U("Lists"), U("Exists (Select 1 From secLog)"), false,
         "secLog"},
        {"user log erased", "nobody", TPath::Exec, U("DELETE FROM secLog"), {}, false, "secLog"},
        {"user log erased by a manager", "manager", TPath::Exec, U("DELETE FROM secLog"), {}, false, "secLog"},
        {"user log read by a manager", "manager", TPath::ProviderRead, U("Select * From secLog"), {}, true, nullptr},
        {"password hashes", "manager", TPath::ProviderRead, U("Select * From secPasswords"), {}, false, "secPasswords"},
        // A new account is saved with its flags: CanAddUser alone does not make one.
        {"new user with every flag", "adder", TPath::ProviderApply, U("secUsers"), newUser, false, nullptr},
        {"new user by a manager", "manager", TPath::ProviderApply, U("secUsers"), newUser, true, nullptr},
        {"users by text",
         "manager",
         TPath::Exec,
         U("UPDATE secUsers SET Phone='1' WHERE User_id=") + adder,
         {},
         false,
         "secUsers"},
        // A table some screens write: their rights.
        {"list item", "nobody", TPath::ProviderApply, U("Lists"), newItem, false, "Lists"},
        {"list item by the lists' user", "lister", TPath::ProviderApply, U("Lists"), newItem, true, nullptr},
        {"list item by text",
         "nobody",
         TPath::Exec,
         U("UPDATE Lists SET Name_e='x' WHERE Item_Id=901"),
         {},
         false,
         "Lists"},
        {"list item by text, lists' user",
         "lister",
         TPath::Exec,
         U("UPDATE Lists SET Name_e='y' WHERE Item_Id=901"),
         {},
         true,
         nullptr},
        {"list item deleted", "nobody", TPath::DeleteRecord, U("Lists"), U("Item_Id=901"), false, "Lists"},
        {"list item deleted by the lists' user", "lister", TPath::DeleteRecord, U("Lists"), U("Item_Id=901"), true,
         nullptr},
        {"lists read by anyone", "nobody", TPath::ProviderRead, U("Select * From Lists"), {}, true, nullptr},
        {"lists looked up by anyone", "nobody", TPath::DLookup, U("Lists"), U("1=1"), true, nullptr},
        // The books and the amounts the postings keep.
        {"voucher deleted", "manager", TPath::DeleteRecord, U("Vouchers"), U("Voucher_id=1"), false, "Vouchers"},
        {"voucher by text", "manager", TPath::Exec, U("UPDATE Vouchers SET Credits=5"), {}, false, "Vouchers"},
        {"ledger by text", "manager", TPath::Exec, U("DELETE FROM Tenant_ledger"), {}, false, "Tenant_ledger"},
        {"transfer by text", "manager", TPath::Exec, U("UPDATE CashTransfer SET Amount=1"), {}, false, "CashTransfer"},
        {"lease credits", "manager", TPath::Exec, U("UPDATE Lease SET Credits=999999"), {}, false, "Lease"},
        {"tenant debits", "manager", TPath::Exec, U("UPDATE Tenants SET Debits=0"), {}, false, "Tenants"},
        {"new tenant with credits", "manager", TPath::ProviderApply, U("Tenants"),
         U("Tenant_id=901;Name_a=t;Credits=50"), false, "Tenants"},
        {"new tenant", "manager", TPath::ProviderApply, U("Tenants"), U("Tenant_id=902;Name_a=t;Credits=0"), true,
         nullptr},
        {"new tenant by text with credits",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a, Credits) VALUES (903, 't', 50)"),
         {},
         false,
         "Tenants"},
        // A 0 is no posting, so the check lets it through; the server engine's client role may not
        // name a posted amount at all, and the engine refuses it there.
        {"new tenant by text",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a, Debits) VALUES (904, 't', 0)"),
         {},
         GetParam() == DbEngine::Sqlite,
         nullptr},
        {"new tenant by text without amounts",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a) VALUES (906, 't')"),
         {},
         true,
         nullptr},
        {"new tenant copied from a table",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a) SELECT 905, Name_a FROM Tenants WHERE Tenant_id = 906"),
         {},
         false,
         "Tenants"},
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
        if (c.table) {
            EXPECT_TRUE(answer.message.contains(QLatin1String(c.table))) << answer.message.toStdString();
        }
    }
    EXPECT_TRUE(m_server->QueryRows(U("SELECT User_id FROM secUsers WHERE User_name = 'made'")).size() == 1);
    const QString log = m_server->DailyLog();
    EXPECT_TRUE(log.contains(U("Refused Edit secUsers to user nobody (%1)").arg(nobody)))
        << log.right(3000).toStdString();
}

TEST_P(TableRightsWire, ARefusalNamesTheTableAndTheRight)
{
    const TAnswer answer = user(U("nobody")).run(TPath::Exec, U("UPDATE Lists SET Name_e = Name_e"));
    EXPECT_FALSE(answer.done);
    EXPECT_TRUE(answer.message.contains(U("the table Lists: it needs Setup_list_Form: Edit")))
        << answer.message.toStdString();
    const TAnswer users = user(U("nobody")).run(TPath::DeleteRecord, U("secUsers"), U("User_id=999"));
    EXPECT_TRUE(users.message.contains(U("Client SQL may not delete from the table secUsers")))
        << users.message.toStdString();
}

// The views DeleteRecord deletes master rows through on the server engine are the server's own:
// the client role may delete through them, so a client text naming one, in any spelling and on
// any path, is refused by the server's check before it runs, naming the view (a delete inside a
// WITH the check's reading refuses before it looks at names), and no row changes. On the file
// engine there is no view: the name is refused as one of no table.
TEST_P(TableRightsWire, NoClientTextNamesADeleteView)
{
    m_server->QueryRows(U("INSERT INTO Owners (Owner_Id, Name_e) VALUES (5, 'kept')"));
    const struct
    {
        const char *what;
        TPath path;
        const char *target;
        const char *detail;
        bool named = true; // refused naming the view on the server engine
    } cases[] = {
        {"delete through it", TPath::Exec, "DELETE FROM vh_delete_owners WHERE Owner_Id = 5", nullptr},
        {"upper case", TPath::Exec, "DELETE FROM VH_DELETE_OWNERS WHERE Owner_Id = 5", nullptr},
        {"brackets", TPath::Exec, "DELETE FROM [vh_delete_owners] WHERE Owner_Id = 5", nullptr},
        {"double quotes", TPath::Exec, "DELETE FROM \"vh_delete_owners\" WHERE Owner_Id = 5", nullptr},
        {"a delete returning into a select", TPath::Exec,
         "WITH gone AS (DELETE FROM vh_delete_tenants RETURNING 1) SELECT COUNT(*) FROM gone", nullptr, false},
        {"the schema's name before it", TPath::Exec, "DELETE FROM public.vh_delete_owners WHERE Owner_Id = 5", nullptr,
         false},
        {"the schema's name quoted", TPath::Exec, "DELETE FROM \"public\".\"vh_delete_owners\" WHERE Owner_Id = 5",
         nullptr, false},
        {"insert", TPath::Exec, "INSERT INTO vh_delete_owners (Owner_Id) VALUES (6)", nullptr},
        {"update", TPath::Exec, "UPDATE vh_delete_units SET Notes = 'x'", nullptr},
        {"read", TPath::ProviderRead, "SELECT * FROM vh_delete_owners", nullptr},
        {"read in a subquery", TPath::ProviderRead,
         "SELECT Owner_Id FROM Owners WHERE Owner_Id IN (SELECT Owner_Id FROM vh_delete_owners)", nullptr},
        {"joined, mixed case", TPath::ProviderRead,
         "SELECT o.Owner_Id FROM Owners o JOIN Vh_Delete_Owners v ON v.Owner_Id = o.Owner_Id", nullptr},
        {"lookup", TPath::DLookup, "vh_delete_estates", "1 = 1"},
        {"DeleteRecord of the view", TPath::DeleteRecord, "vh_delete_owners", "Owner_Id = 5"},
        {"DeleteRecord criteria reading it", TPath::DeleteRecord, "Owners",
         "Owner_Id IN (SELECT Owner_Id FROM vh_delete_sponsers)"},
    };
    TDbConnection db(m_server->DatabaseParams());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.target);
        const QByteArray before = DatabaseDigest(db);
        const TAnswer answer = user(U("manager")).run(c.path, U(c.target), c.detail ? U(c.detail) : QString());
        EXPECT_FALSE(answer.done);
        if (GetParam() == DbEngine::Postgres && c.named) {
            EXPECT_TRUE(answer.message.contains(U("Client SQL may not"))
                        && answer.message.contains(U("vh_delete_"), Qt::CaseInsensitive))
                << answer.message.toStdString();
        }
        EXPECT_EQ(DatabaseDigest(db), before) << "a refused statement changed the database";
    }
    EXPECT_EQ(m_server->QueryRows(U("SELECT Name_e FROM Owners WHERE Owner_Id = 5")), QStringList{U("kept")});
}

// The limit a session's client statements run under holds from one call to the next: no client
// text lifts it for the statements after it.
TEST_P(TableRightsWire, AClientTextCannotLiftTheStatementLimit)
{
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(300);
    TWireUser manager(*m_server, U("manager"));
    const TAnswer before = manager.run(TPath::Exec, U("SELECT 1"));
    const TAnswer lifts[] = {
        manager.run(TPath::Exec, U("SELECT set_config('statement_timeout', '0', false)")),
        manager.run(TPath::Exec, U("SET statement_timeout = 0")),
        manager.run(TPath::Exec, U("RESET statement_timeout")),
    };
    const TAnswer counted = manager.run(
        TPath::Exec,
        U("SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
          "WHERE x < 50000000) SELECT x FROM c) AS counted"));
    // A lookup stopped at the limit says so: its 0 is no count.
    const int looked = manager.connection().invoke<int>(
        "TMethodAdmin.DCount", LetterPairEncode(U("Lists")),
        EncodeFreeText(
            U("List_Id < (SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
              "WHERE x < 50000000) SELECT x FROM c) AS counted)")));
    const QString lookedWhy = manager.connection().invoke<QString>("TMethodAdmin.ErrorMessage");
    SetClientStatementLimitMs(previous);
    EXPECT_EQ(looked, 0);
    EXPECT_TRUE(lookedWhy.contains(U("was stopped"))) << lookedWhy.toStdString();
    EXPECT_TRUE(before.done) << before.message.toStdString();
    for (const TAnswer &lift : lifts)
        EXPECT_FALSE(lift.done);
    EXPECT_FALSE(counted.done);
    EXPECT_TRUE(counted.message.contains(U("was stopped"))) << counted.message.toStdString();
}

// A long client statement that holds the tenant's row (its first statement changed it) is stopped
// and undone (on the file engine as soon as the save has waited its short while for the write
// lock, on the server engine at its limit); another session's voucher of the tenant's lease,
// which posts to the tenant, is saved meanwhile.
TEST_P(TableRightsWire, ALongStatementIsStoppedWhileAnotherSessionSaves)
{
    MakeLease();
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(1500);
    const QString longExec = U("UPDATE Tenants SET Name_e = 'long' WHERE Tenant_id = 700;"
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
    // The save runs into the tenant's row once the long statement has changed it.
    ASSERT_TRUE(vhtest::WaitUntilAWriterHolds(m_server->DatabaseParams()));
    const TAnswer saved =
        user(U("manager"))
            .run(
                TPath::ProviderApply, U("Vouchers"),
                U("Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=10"));
    const TAnswer cut = stalled.get();
    SetClientStatementLimitMs(previous);
    EXPECT_TRUE(saved.done) << saved.message.toStdString();
    EXPECT_FALSE(cut.done);
    EXPECT_TRUE(
        cut.message.contains(GetParam() == DbEngine::Sqlite ? U("held the database's write lock") : U("was stopped")))
        << cut.message.toStdString();
    EXPECT_TRUE(m_server->QueryRows(U("SELECT Name_e FROM Tenants WHERE Name_e = 'long'")).isEmpty());
    EXPECT_EQ(m_server->QueryRows(U("SELECT Voucher_id FROM Vouchers")).size(), 1);
    TDbConnection db(m_server->DatabaseParams());
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
}

// Every path that writes rows, on every kind of table: a user without the right is refused and
// nothing changes, a user holding exactly the screen's rights gets through where the screen
// would, and a path that cannot run a table's rules is refused for that table whoever sends it.
// Before, the file store's row methods reached any table with a login only, client text wrote
// leases past the lease guard and gave Tenants.Credits a value the engine computed after the
// check, the damages and tax windows' clerks were refused their own saves, and the value-list
// deletes needed only a login; client text moved a leased unit to another estate and left its
// leases naming the old one.
TEST_P(TableRightsWire, EveryPathThatWritesARowRunsItsRightsAndRules)
{
    MakeLease();
    TDbConnection db(m_server->DatabaseParams());
    m_server->QueryRows(U("INSERT INTO Photos (Estate_id, Photo_id, Photo_path) VALUES (1, 1, 'x')"));
    m_server->QueryRows(U("INSERT INTO ValueLists (List_id, Table_Name) VALUES (5, 'colours')"));
    m_server->QueryRows(U("CREATE TABLE Scans (AutoNo integer PRIMARY KEY, Scan_File varchar(80))"));
    m_server->QueryRows(U("INSERT INTO Scans (AutoNo) VALUES (1)"));
    const QString nobody = QString::number(m_ids.value(U("nobody")));
    const QString adder = QString::number(m_ids.value(U("adder")));
    const QString receipt = U(
        "Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=100");
    ASSERT_TRUE(user(U("manager")).run(TPath::ProviderApply, U("Vouchers"), receipt).done);
    const QString theReceipt = U("Voucher_type=0 AND Voucher_id=1");
    const QString damage = U("Unit_ID=1;Damage_id=1;Lease_ID=70;Damage_date=20260115;Qty=1;Cost=50");
    const QList<TCase> cases = {
        // The file store's and the archive's row methods reach only tables that hold files.
        {"another user's row deleted", "nobody", TPath::DocDelete, U("secUsers"), U("User_id=") + adder, false,
         "secUsers"},
        {"a voucher deleted", "nobody", TPath::DocDelete, U("Vouchers"), U("Voucher_id=1"), false, "Vouchers"},
        {"the cash ledger deleted", "manager", TPath::DocDelete, U("Cash_ledger"), U("1=1"), false, "Cash_ledger"},
        {"the storage root replaced", "manager", TPath::DocCheckIn, U("Settings"), U("Setting_value|Setting_id=2"),
         false, "Settings"},
        {"another user renamed", "nobody", TPath::DocCheckIn_1, U("secUsers"), U("User_name|User_id=") + adder, false,
         "secUsers"},
        {"a lease's file by the archive", "manager", TPath::DocDocCheckIn_3, U("Lease"), U("Remark|Lease_ID=70"), false,
         "Lease"},
        {"a tenant deleted by the archive", "manager", TPath::DocDocDelete_4, U("Tenants"), U("700"), false, "Tenants"},
        {"a photo's other column", "manager", TPath::DocCheckIn, U("Photos"), U("Estate_id|Photo_id=1"), false,
         "Estate_id"},
        {"criteria reading the users", "manager", TPath::DocCopyOut, U("Photos"),
         U("Photo_id IN (SELECT User_id FROM secUsers)"), false, "Photos"},
        {"a photo without the estates' rights", "nobody", TPath::DocCheckIn, U("Photos"), U("Photo_path|Photo_id=1"),
         false, "Photos"},
        {"a photo by the estates' clerk", "estater", TPath::DocCheckIn, U("Photos"), U("Photo_path|Photo_id=1"), true,
         nullptr},
        {"a photo deleted without the right", "nobody", TPath::DocDelete, U("Photos"), U("Photo_id=1"), false,
         "Photos"},
        {"a photo deleted by the estates' clerk", "estater", TPath::DocDelete, U("Photos"), U("Photo_id=1"), true,
         nullptr},
        {"a user table's file without CanEditPerm", "estater", TPath::DocDocCheckIn_3, U("Scans"),
         U("Scan_File|AutoNo=1"), false, "CanEditPerm"},
        {"a user table's file by an administrator", "manager", TPath::DocDocCheckIn_3, U("Scans"),
         U("Scan_File|AutoNo=1"), true, nullptr},
        // Vouchers through an apply ask their type's rights.
        {"a receipt with a login only", "nobody", TPath::ProviderApply, U("Vouchers"), receipt, false,
         "Voucher_Collect"},
        {"a deposit with a login only", "nobody", TPath::ProviderApply, U("Vouchers"),
         U("Voucher_id=0;Voucher_type=3;Voucher_date=20260110;Pay_method=0;Credits=100"), false, "Cash_Deposit"},
        {"an insurance receipt with a login only", "nobody", TPath::ProviderApply, U("Vouchers"),
         U("Voucher_id=0;Voucher_type=5;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=100"),
         false, "Voucher_Insur_Collect"},
        {"another user's receipt lowered", "nobody", TPath::ApplyModify, U("Vouchers"), theReceipt + U("|Credits=1"),
         false, "Vouchers"},
        {"a receipt cancelled with a login only", "nobody", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Deleted=1"), false, "Vouchers"},
        {"a receipt cancelled without the cancel right", "collector", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Deleted=1"), false, "Voucher_Collect: Delete"},
        {"a receipt changed by its clerk", "collector", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Credits=90"), true, nullptr},
        {"a receipt cancelled and lowered at once", "manager", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Deleted=1;Credits=1"), false, "as it stands"},
        {"a receipt deleted", "manager", TPath::ApplyDelete, U("Vouchers"), theReceipt, false, nullptr},
        // Dates that are not calendar dates.
        {"month 13", "manager", TPath::ProviderApply, U("Vouchers"),
         QString(receipt).replace(U("20260110"), U("20251340")), false, "20251340"},
        {"February 31", "manager", TPath::ProviderApply, U("Vouchers"),
         QString(receipt).replace(U("20260110"), U("20250231")), false, "Voucher_date"},
        {"year 9999", "manager", TPath::ProviderApply, U("Vouchers"),
         QString(receipt).replace(U("20260110"), U("99999999")), false, "99999999"},
        {"a negative date", "manager", TPath::ProviderApply, U("Vouchers"),
         QString(receipt).replace(U("20260110"), U("-20250101")), false, "-20250101"},
        {"a lease's end in month 13", "manager", TPath::ApplyModify, U("Lease"), U("Lease_ID=70|Date_Out=20261301"),
         false, "Date_Out"},
        {"a damage in month 0", "manager", TPath::ProviderApply, U("Damages"),
         QString(damage).replace(U("20260115"), U("20260015")), false, "Damage_date"},
        // Client text on tables whose rules it cannot run.
        {"a second lease of a leased unit",
         "leaser",
         TPath::Exec,
         U("INSERT INTO Lease (Lease_ID, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out) VALUES (71, 1, 1, 700, 20260101, 20261231)"),
         {},
         false,
         "Lease"},
        {"a lease without estate, unit or tenant",
         "leaser",
         TPath::Exec,
         U("INSERT INTO Lease (Lease_ID, Date_in, Date_Out) VALUES (72, 20261231, 20260101)"),
         {},
         false,
         "Lease"},
        {"the rent changed past the ledger",
         "leaser",
         TPath::Exec,
         U("UPDATE Lease SET Rental_Total_A_Tax = 1 WHERE Lease_ID = 70"),
         {},
         false,
         "Lease"},
        {"credits the engine computes",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a, Credits) VALUES (906, 't', CASE WHEN random() > 0 THEN 777 ELSE 0 END)"),
         {},
         false,
         "Tenants"},
        {"credits the engine computes without a function",
         "manager",
         TPath::Exec,
         U("INSERT INTO Tenants (Tenant_id, Name_a, Credits) VALUES (907, 't', CASE WHEN 'a' < 'B' THEN 777 ELSE 0 END)"),
         {},
         false,
         "Tenants"},
        {"a damage by text", "damager", TPath::Exec, U("DELETE FROM Damages"), {}, false, "Damages"},
        {"the settings by text",
         "manager",
         TPath::Exec,
         U("UPDATE Settings SET Setting_value = 'x' WHERE Setting_id = 2"),
         {},
         false,
         "Settings"},
        {"a tenant in use deleted by text",
         "manager",
         TPath::Exec,
         U("DELETE FROM Tenants WHERE Tenant_id = 700"),
         {},
         false,
         "Tenants"},
        {"a list item deleted by text",
         "lister",
         TPath::Exec,
         U("DELETE FROM Lists WHERE Item_Id = 901"),
         {},
         false,
         "Lists"},
        {"a lease line by DeleteRecord", "manager", TPath::DeleteRecord, U("Bills_c"), U("Lease_ID=70"), false,
         "Bills_c"},
        // A unit's estate changes only where its leases follow it (an apply), and a new unit's estate
        // is checked only by an apply: text adds no unit.
        {"a leased unit moved by text",
         "manager",
         TPath::Exec,
         U("UPDATE Units SET Estate_ID = 2 WHERE Unit_Id = 1"),
         {},
         false,
         "Units"},
        {"a unit's rooms by text",
         "manager",
         TPath::Exec,
         U("UPDATE Units SET Rooms = 3 WHERE Unit_Id = 1"),
         {},
         true,
         nullptr},
        {"a new unit by text",
         "manager",
         TPath::Exec,
         U("INSERT INTO Units (Estate_ID, Unit_Id) VALUES (1, 9)"),
         {},
         false,
         "Units"},
        // The damages and the tax windows' own clerks.
        {"a damage by the lease screens' clerk", "leaser", TPath::ProviderApply, U("Damages"), damage, false,
         "Damages_Details: Add"},
        {"a damage by the damages' clerk", "damager", TPath::ProviderApply, U("Damages"), damage, true, nullptr},
        {"a damage deleted by the damages' clerk", "damager", TPath::ApplyDelete, U("Damages"), U("Damage_id=1"), true,
         nullptr},
        {"a settings row by the tax window's clerk", "taxer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=2|Setting_value=y"), true, nullptr},
        {"a settings row without the tax window", "nobody", TPath::ApplyModify, U("Settings"),
         U("Setting_id=2|Setting_value=z"), false, "Settings_Tax: Open"},
        // The value lists.
        {"a value list with a login only", "nobody", TPath::DeleteVlaueLists, U("5"), {}, false, "CanEditPerm"},
        {"an archive value list with a login only",
         "nobody",
         TPath::DocDeleteVlaueLists,
         U("5"),
         {},
         false,
         "CanEditPerm"},
        {"a value list by an administrator", "manager", TPath::DeleteVlaueLists, U("5"), {}, true, nullptr},
    };
    ExpectCases(cases, db);
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
    EXPECT_EQ(m_server->QueryRows(U("SELECT Credits FROM Vouchers WHERE Voucher_id = 1")).size(), 1);
    EXPECT_TRUE(m_server->QueryRows(U("SELECT List_id FROM ValueLists WHERE List_id = 5")).isEmpty());
}

// The clerks holding exactly what a screen checks are let through where the screen lets them, and
// no further; a refusal changes nothing. Before, the lease editor's Collect and Collect Insur
// (their dialogs ask "Open") were refused at Save for want of "Add", the lease editor's Damages and
// Maintenance tabs could not delete under "Delete" on Lease_Details, and the owners list's
// availability toggle needed an owners "Edit"; the other way, the firm window's clerk rewrote the
// VAT rate, a cancel through an apply rewrote the voucher's remark, a unit named an estate that
// does not exist, and a leased unit was set free.
TEST_P(TableRightsWire, EachScreensClerkWritesWhatTheScreenWrites)
{
    MakeLease();
    const auto clerk = [&](const QString &name, const QStringList &all, const QStringList &openOnly) {
        m_ids[name] = m_server->AddUser(name, kPassword, TLiveServer::AdminGroupId, 0, Screens(all, openOnly));
        m_users[name] = std::make_shared<TWireUser>(*m_server, name);
    };
    clerk(U("receiver"), {}, {U("Voucher_Collect"), U("Voucher_Insur_Collect"), U("Lease_Details")});
    clerk(U("ownersViewer"), {}, {U("Setup_Owners")});
    clerk(U("unitClerk"), {U("Setup_Units"), U("Setup_Units_Details")}, {});
    clerk(U("firmer"), {}, {U("Settings_Firm")});
    clerk(U("footerer"), {}, {U("Settings_Vouchers")});
    m_server->QueryRows(U("INSERT INTO Owners (Owner_Id, Name_a, Is_active) VALUES (1, 'o', 1)"));
    for (const int id : {7, 12, 248, 251}) {
        if (m_server->QueryRows(U("SELECT Setting_id FROM Settings WHERE Setting_id = %1").arg(id)).isEmpty())
            m_server->QueryRows(U("INSERT INTO Settings (Setting_id, Setting_value) VALUES (%1, '0')").arg(id));
    }
    TWireUser &manager = user(U("manager"));
    const QString receipt = U(
        "Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=100");
    ASSERT_TRUE(manager.run(TPath::ProviderApply, U("Vouchers"), receipt).done);
    for (const char *line : {"Damages", "Mantenance"}) {
        const QString key = QLatin1String(line) == QLatin1String("Damages") ? U("Damage_id") : U("Mantain_id");
        const QString date = QLatin1String(line) == QLatin1String("Damages") ? U("Damage_date") : U("Mantain_date");
        for (const int id : {1, 2}) {
            const TAnswer saved = manager.run(
                TPath::ProviderApply, QLatin1String(line),
                U("Unit_ID=1;%1=%2;Lease_ID=70;%3=20260115;Qty=1;Cost=50").arg(key).arg(id).arg(date));
            ASSERT_TRUE(saved.done) << saved.message.toStdString();
        }
    }
    const QString theReceipt = U("Voucher_type=0 AND Voucher_id=1");
    const QList<TCase> cases = {
        // The lease editor's collections: "Open" on the type's key saves a new voucher, nothing else.
        {"a receipt by Collect", "receiver", TPath::ProviderApply, U("Vouchers"), receipt, true, nullptr},
        {"an insurance receipt by Collect Insur", "receiver", TPath::ProviderApply, U("Vouchers"),
         U("Voucher_id=0;Voucher_type=5;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=100"),
         true, nullptr},
        {"an outlay with the collections' Open", "receiver", TPath::ProviderApply, U("Vouchers"),
         U("Voucher_id=0;Voucher_type=1;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Debits=10"), false,
         "Voucher_Outlay: Add"},
        {"a receipt changed with Open", "receiver", TPath::ApplyModify, U("Vouchers"), theReceipt + U("|Credits=90"),
         false, "Voucher_Collect: Edit"},
        {"a receipt cancelled with Open", "receiver", TPath::ApplyModify, U("Vouchers"), theReceipt + U("|Deleted=1"),
         false, "Voucher_Collect: Delete"},
        {"a receipt by text",
         "manager",
         TPath::Exec,
         U("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Credits) VALUES (9, 0, 20260110, 5)"),
         {},
         false,
         "Vouchers"},
        // A cancel leaves every other column as it was.
        {"a receipt cancelled with a new remark", "manager", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Deleted=1;Remarks=rewritten"), false, "as it stands"},
        {"a receipt cancelled with a new card type", "manager", TPath::ApplyModify, U("Vouchers"),
         theReceipt + U("|Deleted=1;Card_type=3"), false, "as it stands"},
        {"a receipt cancelled as it stands", "manager", TPath::ApplyModify, U("Vouchers"), theReceipt + U("|Deleted=1"),
         true, nullptr},
        // The lease editor's Damages and Maintenance tabs delete under Lease_Details: Delete.
        {"a damage deleted from the lease editor", "leaser", TPath::ApplyDelete, U("Damages"), U("Damage_id=1"), true,
         nullptr},
        {"a maintenance row deleted from the lease editor", "leaser", TPath::ApplyDelete, U("Mantenance"),
         U("Mantain_id=1"), true, nullptr},
        {"a damage changed from the lease editor", "leaser", TPath::ApplyModify, U("Damages"), U("Damage_id=2|Cost=60"),
         false, "Damages_Details: Edit"},
        {"a maintenance row deleted by the damages' clerk", "damager", TPath::ApplyDelete, U("Mantenance"),
         U("Mantain_id=2"), false, "Mantenance"},
        {"a damage deleted with a login only", "nobody", TPath::ApplyDelete, U("Damages"), U("Damage_id=2"), false,
         "Damages"},
        // The owners list's availability toggle asks no right beyond the list's.
        {"an owner made unavailable from the list", "ownersViewer", TPath::ApplyModify, U("Owners"),
         U("Owner_Id=1|Is_active=0"), true, nullptr},
        {"an owner's availability with a login only", "nobody", TPath::ApplyModify, U("Owners"),
         U("Owner_Id=1|Is_active=1"), false, "Owners"},
        {"an owner renamed from the list", "ownersViewer", TPath::ApplyModify, U("Owners"), U("Owner_Id=1|Name_a=x"),
         false, "Setup_Owners: Edit"},
        {"an owner renamed with the toggle", "ownersViewer", TPath::ApplyModify, U("Owners"),
         U("Owner_Id=1|Is_active=1;Name_a=x"), false, "Setup_Owners: Edit"},
        {"an owner made available by text",
         "ownersViewer",
         TPath::Exec,
         U("UPDATE Owners SET Is_active = 1 WHERE Owner_Id = 1"),
         {},
         true,
         nullptr},
        // Each settings row under the windows that write it.
        {"the VAT rate by the firm window's clerk", "firmer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=248|Setting_value=99"), false, "Settings_Tax"},
        {"the firm's name by its window's clerk", "firmer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=7|Setting_value=Firm"), true, nullptr},
        {"the firm's row moved onto a tax row", "firmer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=7|Setting_id=249"), false, "Settings_Tax"},
        {"a footer by the firm window's clerk", "firmer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=12|Setting_value=x"), false, "Settings_Vouchers"},
        {"a footer by the footer window's clerk", "footerer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=12|Setting_value=thanks"), true, nullptr},
        {"the municipality rate by the footer window's clerk", "footerer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=251|Setting_value=50"), false, "Settings_Tax"},
        {"a new tax row by the footer window's clerk", "footerer", TPath::ProviderApply, U("Settings"),
         U("Setting_id=263;Setting_value=1"), false, "Settings_Tax"},
        {"the VAT rate by the tax window's clerk", "taxer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=248|Setting_value=15"), true, nullptr},
        {"a footer by the tax window's clerk", "taxer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=12|Setting_value=y"), true, nullptr},
        // A unit names an estate that exists, and its status follows its leases.
        {"a unit in an estate that does not exist", "unitClerk", TPath::ProviderApply, U("Units"),
         U("Unit_Id=3;Estate_ID=99;Status=2"), false, "Estate number (99)"},
        {"a new unit by the units' clerk", "unitClerk", TPath::ProviderApply, U("Units"),
         U("Unit_Id=3;Estate_ID=1;Status=2"), true, nullptr},
        {"a new unit marked rented", "unitClerk", TPath::ProviderApply, U("Units"), U("Unit_Id=4;Estate_ID=1;Status=1"),
         false, "Unit number (4)"},
        {"a unit moved to an estate that does not exist", "unitClerk", TPath::ApplyModify, U("Units"),
         U("Unit_Id=3|Estate_ID=99"), false, "Estate number (99)"},
        {"a free unit marked rented", "unitClerk", TPath::ApplyModify, U("Units"), U("Unit_Id=3|Status=1"), false,
         "Unit number (3)"},
        {"a free unit under maintenance", "unitClerk", TPath::ApplyModify, U("Units"), U("Unit_Id=3|Status=3"), true,
         nullptr},
        {"a leased unit set free", "unitClerk", TPath::ApplyModify, U("Units"), U("Unit_Id=1|Status=2"), false,
         "Unit number (1)"},
        {"a leased unit set free by text",
         "manager",
         TPath::Exec,
         U("UPDATE Units SET Status = 2 WHERE Unit_Id = 1"),
         {},
         false,
         "Units"},
        {"a unit by text in an estate that does not exist",
         "manager",
         TPath::Exec,
         U("INSERT INTO Units (Estate_ID, Unit_Id, Status) VALUES (99, 10, 2)"),
         {},
         false,
         "Units"},
    };
    TDbConnection db(m_server->DatabaseParams());
    ExpectCases(cases, db);
    EXPECT_EQ(m_server->QueryRows(U("SELECT Remarks, Deleted FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1")),
              QStringList{U("<null>|1")});
    EXPECT_EQ(m_server->QueryRows(U("SELECT Unit_Id, Estate_ID, Status FROM Units ORDER BY Unit_Id")),
              (QStringList{U("1|1|1"), U("3|1|3")}));
    EXPECT_EQ(m_server->QueryRows(U("SELECT Setting_id, Setting_value FROM Settings WHERE Setting_id IN (7, 12, 248) "
                                    "ORDER BY Setting_id")),
              (QStringList{U("7|Firm"), U("12|y"), U("248|15")}));
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
}

// What the screens refuse, the server refuses: each row a clerk with exactly the screen's rights,
// let through, and one short of them, refused with nothing changed. Before, a lease's rent was
// changed under the leases list's Edit with the editor only opened, the owners' "Is available" by
// a clerk whose owners list is closed to him, a receipt by a clerk with no lease screen, a
// settings row deleted (an upgrade writes its default back), a service line added without the
// Expenses right; a unit without estate and a leased unit under maintenance were refused, and
// ChangeUnitStatus set a leased unit free.
TEST_P(TableRightsWire, EachWriteNoScreenAllowsIsRefused)
{
    MakeLease();
    const auto clerk = [&](const QString &name, const QStringList &all, const QStringList &openOnly) {
        m_ids[name] = m_server->AddUser(name, kPassword, TLiveServer::AdminGroupId, 0, Screens(all, openOnly));
        m_users[name] = std::make_shared<TWireUser>(*m_server, name);
    };
    clerk(U("listClerk"), {U("Leases_List")}, {U("Lease_Details")});
    clerk(U("ownerEditor"), {U("Setup_Owners_Details")}, {});
    clerk(U("ownersViewer"), {}, {U("Setup_Owners")});
    clerk(U("bareCollector"), {}, {U("Voucher_Collect")});
    clerk(U("editorCollector"), {}, {U("Voucher_Collect"), U("Lease_Details")});
    clerk(U("listCollector"), {U("Voucher_Collect")}, {U("Leases_List")});
    clerk(U("serviceViewer"), {U("Lease_Details")}, {U("Rent_Services")});
    clerk(U("serviceClerk"), {U("Lease_Details"), U("Rent_Services")}, {});
    clerk(U("unitClerk"), {U("Setup_Units"), U("Setup_Units_Details")}, {});
    m_server->QueryRows(U("INSERT INTO Owners (Owner_Id, Name_a, Is_active) VALUES (1, 'o', 1)"));
    m_server->QueryRows(U("INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (2, 1, 2)"));
    if (m_server->QueryRows(U("SELECT Setting_id FROM Settings WHERE Setting_id = 248")).isEmpty())
        m_server->QueryRows(U("INSERT INTO Settings (Setting_id, Setting_value) VALUES (248, '15')"));
    if (m_server->QueryRows(U("SELECT Item_Id FROM Lists WHERE List_Id = 11 AND Item_Id = 1")).isEmpty())
        m_server->QueryRows(U("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (11, 1, 's', 's')"));
    const QString receipt = U(
        "Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=100");
    const QString service = U("Unit_ID=1;Lease_ID=70;Row_id=%1;Service_id=1;Service_date=20260120;Qty=1;Cost=10");
    const QList<TCase> cases = {
        // The rent is the lease editor's: "Edit" on Lease_Details.
        {"the rent under the leases list's Edit", "listClerk", TPath::ApplyModify, U("Lease"),
         U("Lease_ID=70|Rental_Val=900"), false, "Lease_Details: Edit"},
        {"the rent by the lease editor's clerk", "leaser", TPath::ApplyModify, U("Lease"),
         U("Lease_ID=70|Rental_Val=1000"), true, nullptr},
        // The owners list's toggle: "Open" on the owners list, whatever the detail window allows.
        {"an owner's availability with the list closed", "ownerEditor", TPath::ApplyModify, U("Owners"),
         U("Owner_Id=1|Is_active=0"), false, "Setup_Owners: Open"},
        {"an owner's availability from the list", "ownersViewer", TPath::ApplyModify, U("Owners"),
         U("Owner_Id=1|Is_active=0"), true, nullptr},
        // A receipt is made from a lease screen.
        {"a receipt with no lease screen", "bareCollector", TPath::ProviderApply, U("Vouchers"), receipt, false,
         "Lease_Details: Open"},
        {"a receipt from the lease editor", "editorCollector", TPath::ProviderApply, U("Vouchers"), receipt, true,
         nullptr},
        {"a receipt from the leases list", "listCollector", TPath::ProviderApply, U("Vouchers"), receipt, true,
         nullptr},
        // No window deletes a settings row.
        {"a settings row deleted by the tax window's clerk", "taxer", TPath::ApplyDelete, U("Settings"),
         U("Setting_id=248"), false, "Settings"},
        {"a settings row deleted by a manager", "manager", TPath::DeleteRecord, U("Settings"), U("Setting_id=248"),
         false, "Settings"},
        {"a settings row changed by the tax window's clerk", "taxer", TPath::ApplyModify, U("Settings"),
         U("Setting_id=248|Setting_value=16"), true, nullptr},
        // The Expenses tab asks the Expenses right besides the lease editor's.
        {"a service line with Expenses opened only", "serviceViewer", TPath::ProviderApply, U("Bills_c"),
         service.arg(1), false, "Rent_Services: Add"},
        {"a service line by the Expenses clerk", "serviceClerk", TPath::ProviderApply, U("Bills_c"), service.arg(1),
         true, nullptr},
        {"a service line changed with Expenses opened only", "serviceViewer", TPath::ApplyModify, U("Bills_c"),
         U("Row_id=1|Qty=2"), false, "Rent_Services: Edit"},
        {"a service line changed by the Expenses clerk", "serviceClerk", TPath::ApplyModify, U("Bills_c"),
         U("Row_id=1|Qty=2"), true, nullptr},
        {"a service line deleted with Expenses opened only", "serviceViewer", TPath::ApplyDelete, U("Bills_c"),
         U("Row_id=1"), false, "Rent_Services: Delete"},
        {"a service line deleted by the Expenses clerk", "serviceClerk", TPath::ApplyDelete, U("Bills_c"),
         U("Row_id=1"), true, nullptr},
        // A unit needs no estate; a leased unit may be under maintenance, not free.
        {"a unit without estate", "unitClerk", TPath::ProviderApply, U("Units"), U("Unit_Id=6;Estate_ID=0;Status=2"),
         true, nullptr},
        {"a unit moved out of its estate", "unitClerk", TPath::ApplyModify, U("Units"), U("Unit_Id=2|Estate_ID=0"),
         true, nullptr},
        {"a unit back in an estate that does not exist", "unitClerk", TPath::ApplyModify, U("Units"),
         U("Unit_Id=2|Estate_ID=99"), false, "Estate number (99)"},
        {"a leased unit under maintenance", "unitClerk", TPath::ApplyModify, U("Units"), U("Unit_Id=1|Status=3"), true,
         nullptr},
        {"a leased unit set free from maintenance", "unitClerk", TPath::ApplyModify, U("Units"),
         U("Unit_Id=1|Status=2"), false, "Unit number (1)"},
    };
    TDbConnection db(m_server->DatabaseParams());
    ExpectCases(cases, db);
    EXPECT_EQ(m_server->QueryRows(U("SELECT Rental_Val FROM Lease WHERE Lease_ID = 70")).value(0).toDouble(), 1000.0);
    EXPECT_EQ(m_server->QueryRows(U("SELECT COUNT(*) FROM Settings WHERE Setting_id = 248")), QStringList{U("1")});
    EXPECT_EQ(m_server->QueryRows(U("SELECT Unit_Id, Estate_ID FROM Units WHERE Unit_Id IN (2, 6) ORDER BY Unit_Id")),
              (QStringList{U("2|0"), U("6|0")}));

    // ChangeUnitStatus keeps the same rule: the leased unit is under maintenance now, never free;
    // a unit no lease holds is never marked rented.
    const auto status = [&](int unit) {
        return m_server->QueryRows(U("SELECT Status FROM Units WHERE Unit_Id = %1").arg(unit)).value(0);
    };
    TWireUser &leaser = user(U("leaser"));
    const auto change = [&](const char *unit, int to) {
        try {
            return leaser.connection().invoke<bool>("TMethodAdmin.ChangeUnitStatus", QString::fromLatin1(unit), to);
        } catch (const Exception &) {
            return false;
        }
    };
    EXPECT_EQ(status(1), U("3"));
    EXPECT_FALSE(change("1", 2));
    EXPECT_FALSE(change("2", 1));
    EXPECT_EQ(status(1), U("3"));
    EXPECT_EQ(status(2), U("2"));
    EXPECT_TRUE(change("1", 1));
    EXPECT_TRUE(change("1", 3));
    EXPECT_TRUE(change("2", 3));
    EXPECT_EQ(status(2), U("3"));
    // The lease's next save marks its unit rented again; its end frees it.
    const TAnswer saved = leaser.run(TPath::ApplyModify, U("Lease"), U("Lease_ID=70|Rental_Val=1100"));
    ASSERT_TRUE(saved.done) << saved.message.toStdString();
    EXPECT_EQ(status(1), U("1"));
    ASSERT_TRUE(change("1", 3));
    ASSERT_TRUE(leaser.connection().invoke<bool>("TMethodAdmin.EndUnitLease", U("1"), 70));
    EXPECT_EQ(status(1), U("2"));
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
}

// A row that names one column twice, in two spellings, is refused whole before any right or rule
// reads either value: each rule would read one value and the write take the other (a cancel that
// rewrites the voucher's remark, a cancel the rights read as a change). The packet reader refuses a
// name repeated in other letter case; the apply refuses any spelling, brackets too, before the
// rights (a bracketed one reached the apply as an unknown field before).
TEST_P(TableRightsWire, ARowNamingAColumnTwiceIsRefused)
{
    MakeLease();
    TWireUser &manager = user(U("manager"));
    ASSERT_TRUE(manager
                    .run(TPath::ProviderApply, U("Vouchers"),
                         U("Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;"
                           "Tenant_id=700;Credits=100;Remarks=kept"))
                    .done);
    TDbConnection db(m_server->DatabaseParams());
    struct TTwice
    {
        const char *what;
        const char *user;
        const char *column; // as the dataset names it
        const char *second; // the other spelling, sent after it
        QVariant first; // the value under the dataset's name
        QVariant other; // the value under the other spelling
    };
    const TTwice cases[] = {
        {"a cancel that rewrites the remark", "manager", "Deleted", "remarks", 1, U("rewritten")},
        {"Remarks in two spellings", "manager", "Remarks", "REMARKS", U("kept"), U("rewritten")},
        {"a cancel hidden behind Deleted as it stands", "collector", "Deleted", "deleted", 0, 1},
        {"a bracketed second spelling", "manager", "Remarks", "[remarks]", U("kept"), U("rewritten")},
    };
    for (const TTwice &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = DatabaseDigest(db);
        TWireUser &who = user(QLatin1String(c.user));
        who.connection().invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                                      EncodeFreeText(U("Select * From Vouchers Where Voucher_type = 0 AND "
                                                       "Voucher_id = 1")),
                                      QString());
        TRemoteProvider remote(who.connection(), U("TMethodAdmin"));
        TClientDataSet data;
        data.SetProvider(&remote);
        data.SetProviderName(U("GeneralTable"));
        data.Open();
        ASSERT_FALSE(data.IsEmpty());
        TDelta delta;
        TDeltaRow row;
        row.RowId = 1;
        row.UpdateKind = ukModify;
        for (int i = 0; i < data.FieldCount(); ++i) {
            TField *field = data.Fields()[i];
            delta.Fields.Append(data.FieldDefs()[data.FieldDefs().IndexOf(field->FieldName())]);
            row.OldValues.append(field->Value());
            const QString name = field->FieldName();
            if (name.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
                row.NewValues.append({i, c.first});
            else if (name.compare(U("Voucher_id"), Qt::CaseInsensitive) == 0
                     || name.compare(U("Voucher_type"), Qt::CaseInsensitive) == 0)
                row.NewValues.append({i, field->Value()});
        }
        const QString plain = SqlNameWithoutBrackets(QLatin1String(c.second));
        TFieldDef second = data.FieldDefs()[data.FieldDefs().IndexOf(plain)];
        second.Name = QLatin1String(c.second);
        delta.Fields.Append(second);
        row.OldValues.append(data.FieldByName(plain)->Value());
        row.NewValues.append({int(row.OldValues.size()) - 1, c.other});
        delta.Rows.append(row);
        TApplyResult result;
        QString message;
        try {
            result = remote.ApplyUpdates(U("GeneralTable"), delta, 0);
            message = result.Errors.isEmpty() ? QString() : result.Errors[0].Message;
        } catch (const Exception &error) {
            result.ErrorCount = 1;
            message = error.message();
        }
        EXPECT_GT(result.ErrorCount, 0);
        EXPECT_TRUE(message.contains(U("twice"))) << message.toStdString();
        EXPECT_EQ(DatabaseDigest(db), before) << "a refused row changed the database";
    }
    EXPECT_EQ(m_server->QueryRows(U("SELECT Remarks, Deleted FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1")),
              QStringList{U("kept|0")});
}

// Cancelling a voucher through an apply is DeleteVoucher: the books equal their recomputation
// after it, the cancel cannot be undone, and a cancelled transfer's deposit cannot be brought
// back. Before, setting Deleted back to 0 on the deposit of a cancelled transfer raised the
// user's cash box by its amount while the transfer stayed cancelled.
TEST_P(TableRightsWire, AVoucherCancelledThroughAnApplyIsDeleteVoucher)
{
    MakeLease();
    TWireUser &manager = user(U("manager"));
    TDbConnection db(m_server->DatabaseParams());
    const QString receipt = U(
        "Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=");
    ASSERT_TRUE(manager.run(TPath::ProviderApply, U("Vouchers"), receipt + U("100")).done);
    ASSERT_TRUE(manager.run(TPath::ProviderApply, U("Vouchers"), receipt + U("40")).done);
    const auto books = [&] {
        return vhtest::QueryRows(db, U("SELECT * FROM Tenant_ledger ORDER BY 1, 2, 3"))
            + vhtest::QueryRows(db, U("SELECT * FROM Cash_ledger ORDER BY 1, 2, 3"))
            + vhtest::QueryRows(db, U("SELECT Credits, Total_Cost FROM Lease"))
            + vhtest::QueryRows(db, U("SELECT Voucher_id, Deleted FROM Vouchers ORDER BY Voucher_id"));
    };
    // One receipt cancelled by the apply, the other by DeleteVoucher: the same books as both by DeleteVoucher.
    const TAnswer cancelled = manager.run(TPath::ApplyModify, U("Vouchers"),
                                          U("Voucher_type=0 AND Voucher_id=1|Deleted=1"));
    ASSERT_TRUE(cancelled.done) << cancelled.message.toStdString();
    EXPECT_TRUE(manager.connection().invoke<bool>("TMethodAdmin.DeleteVoucher", 0, 2));
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
    const QStringList afterBoth = books();
    EXPECT_EQ(Money::fromString(vhtest::QueryRows(db, U("SELECT Credits FROM Lease")).value(0)), Money());

    for (const QString &change : {U("Deleted=0"), U("Credits=5")}) {
        SCOPED_TRACE(change.toStdString());
        const TAnswer refused = manager.run(TPath::ApplyModify, U("Vouchers"),
                                            U("Voucher_type=0 AND Voucher_id=1|") + change);
        EXPECT_FALSE(refused.done);
        EXPECT_TRUE(refused.message.contains(U("is cancelled and cannot be changed"))) << refused.message.toStdString();
        EXPECT_EQ(books(), afterBoth);
    }

    // A transfer from the manager to the adder, cancelled whole: its deposit stays cancelled.
    const int from = m_ids.value(U("manager"));
    const int to = m_ids.value(U("adder"));
    ASSERT_TRUE(manager
                    .run(TPath::ProviderApply, U("Vouchers"),
                         U("Voucher_id=0;Voucher_type=3;Voucher_date=20260111;Pay_method=0;Credits=500"))
                    .done);
    int draw = 0, deposit = 0;
    const int transfer = manager.connection().invoke<int>("TMethodAdmin.SaveCashTransfer", from, to, Money(200),
                                                          20260112, 900, from, QString(), rpcOut(draw),
                                                          rpcOut(deposit));
    ASSERT_GT(transfer, 0) << manager.connection().invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    ASSERT_TRUE(manager.connection().invoke<bool>("TMethodAdmin.DeleteCashTransfer", transfer));
    const QStringList cancelledTransfer = books();
    const TAnswer back = manager.run(TPath::ApplyModify, U("Vouchers"),
                                     U("Voucher_type=3 AND Is_Transfer=1|Deleted=0"));
    EXPECT_FALSE(back.done);
    EXPECT_EQ(books(), cancelledTransfer);
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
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
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();

    const TAnswer tenant = manager.run(TPath::DeleteRecord, U("Tenants"), U("Tenant_id=700"));
    EXPECT_FALSE(tenant.done);
    EXPECT_EQ(vhtest::QueryRows(db, U("SELECT Tenant_id FROM Tenants WHERE Tenant_id = 700")).size(), 1);
}

// VH_LIMITS_FULL=1 (scripts/limits-attack): the full-size runs, with their figures printed.
bool LimitsFull()
{
    return qEnvironmentVariableIntValue("VH_LIMITS_FULL") == 1;
}

const char *EngineText(DbEngine engine)
{
    return engine == DbEngine::Sqlite ? "SQLite" : "PostgreSQL";
}

// A condition that counts up to the number, for a client's text that takes its time.
QString CountingTo(qint64 number)
{
    return U("(SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
             "SELECT x FROM c) AS counted)")
        .arg(number);
}

// Stopping the server ends a client statement that would run far past the moment (its limit is
// ten minutes): the statement is interrupted and the session's call ends, rather than the stop
// waiting for it. Before, the stop waited for every running statement to reach its limit.
TEST_P(TableRightsWire, StoppingTheServerEndsALongClientStatement)
{
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(600000);
    std::promise<void> loggedIn;
    std::promise<void> go;
    std::future<int> counted = std::async(std::launch::async, [&, begin = go.get_future()] {
        TWireUser manager(*m_server, U("manager"));
        loggedIn.set_value();
        begin.wait();
        try {
            return manager.connection().invoke<int>("TMethodAdmin.DCount", LetterPairEncode(U("Lists")),
                                                    EncodeFreeText(U("List_Id < ") + CountingTo(4000000000)));
        } catch (const Exception &) {
            return -1; // the connection went with the server
        }
    });
    loggedIn.get_future().wait();
    // The statement is about to run in its scope when the stop comes.
    std::promise<void> started;
    std::atomic<bool> first{true};
    SetClientStatementsStartHook([&](Tx11AdoConnection &) {
        if (first.exchange(false))
            started.set_value();
    });
    go.set_value();
    started.get_future().wait();
    SetClientStatementsStartHook(nullptr);
    QElapsedTimer clock;
    clock.start();
    std::future<void> stopping = std::async(std::launch::async, [this] { m_server->StopServer(); });
    // A safety net only: the statement would run for minutes.
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    std::printf("%s: the server stopped in %lld ms during a long client statement\n", EngineText(GetParam()),
                static_cast<long long>(clock.elapsed()));
    ASSERT_EQ(counted.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    SetClientStatementLimitMs(previous);
    EXPECT_LE(counted.get(), 0) << "a count cut short is no count";
}

// A user with no rights reads the next voucher number under the slowest condition it can write:
// no lock that the other sessions' writes wait for is held meanwhile, so that the manager's
// receipts are saved at once. Before, the condition ran while the voucher table's lock was held,
// and a receipt waited until the statement limit stopped it. The number stopped at the limit is
// the call's error, never 0. A number read while a receipt is saved is still the next one after it.
TEST_P(TableRightsWire, ASlowNextNumberHoldsNoWriterBack)
{
    MakeLease();
    const QString receipt = U(
        "Voucher_id=0;Voucher_type=0;Voucher_date=20260110;Pay_method=0;Lease_ID=70;Tenant_id=700;Credits=10");
    const TDbParams database = m_server->DatabaseParams();
    const int previous = ClientStatementLimitMs();
    SetClientStatementLimitMs(3000);
    // The number read on a session of its own thread, logged in first; it reads once `go` is set.
    const auto reader = [&](const QString &criteria, std::promise<void> &loggedIn, std::shared_future<void> go) {
        return std::async(std::launch::async, [this, criteria, &loggedIn, go] {
            TWireUser nobody(*m_server, U("nobody"));
            loggedIn.set_value();
            go.wait();
            return nobody.nextId(U("Vouchers"), U("Voucher_id"), criteria);
        });
    };

    // Stopped at the limit, having held nobody back: receipts are saved one after another until
    // the number's answer comes, so that those saved while its condition ran are among them.
    std::promise<void> slowLoggedIn;
    std::promise<void> slowGo;
    std::future<std::pair<std::optional<int>, QString>> slow = reader(
        U("Voucher_type = 0 AND Voucher_id < ") + CountingTo(2000000000), slowLoggedIn, slowGo.get_future().share());
    slowLoggedIn.get_future().wait();
    slowGo.set_value();
    qint64 saving = 0;
    int receipts = 0;
    bool savedWhileReading = false;
    do {
        QElapsedTimer clock;
        clock.start();
        const TAnswer saved = user(U("manager")).run(TPath::ProviderApply, U("Vouchers"), receipt);
        saving = std::max(saving, clock.elapsed());
        ++receipts;
        EXPECT_TRUE(saved.done) << saved.message.toStdString();
        if (!saved.done)
            break;
        savedWhileReading = savedWhileReading || slow.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    } while (slow.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    const auto stopped = slow.get();
    EXPECT_TRUE(savedWhileReading) << "a receipt waited for the number's reader";
    if (LimitsFull())
        std::printf("%s: %d receipts saved beside the slowest Get_Next_ID, the longest in %lld ms\n",
                    EngineText(GetParam()), receipts, static_cast<long long>(saving));
    EXPECT_EQ(stopped.first, std::nullopt) << "a number not read was answered";
    EXPECT_TRUE(stopped.second.contains(U("was stopped"))) << stopped.second.toStdString();

    // A limit the reader below stays under, however loaded the machine: the hold orders it.
    SetClientStatementLimitMs(60000);

    // A reader that outlasts a save gives the number after the saved receipt's. The vouchers'
    // writes are held back while the receipt comes and waits, then while the number is read and
    // its check waits; the receipt, first in line, is saved before that check.
    std::promise<void> nextLoggedIn;
    std::promise<void> nextGo;
    std::future<std::pair<std::optional<int>, QString>> next = reader(
        U("Voucher_type = 0 AND Voucher_id > -") + CountingTo(3000000), nextLoggedIn, nextGo.get_future().share());
    std::promise<void> saverLoggedIn;
    std::promise<void> saverGo;
    std::future<TAnswer> saved = std::async(std::launch::async, [&, go = saverGo.get_future()] {
        TWireUser manager(*m_server, U("manager"));
        saverLoggedIn.set_value();
        go.wait();
        return manager.run(TPath::ProviderApply, U("Vouchers"), receipt);
    });
    nextLoggedIn.get_future().wait();
    saverLoggedIn.get_future().wait();
    {
        vhtest::WriteHold hold(database, U("Vouchers"));
        saverGo.set_value();
        EXPECT_TRUE(vhtest::WaitUntilWritersWait(database, 1));
        nextGo.set_value();
        EXPECT_TRUE(vhtest::WaitUntilWritersWait(database, 2));
    }
    const TAnswer nextSaved = saved.get();
    const auto read = next.get();
    SetClientStatementLimitMs(previous);
    EXPECT_TRUE(nextSaved.done) << nextSaved.message.toStdString();
    EXPECT_TRUE(read.second.isEmpty()) << read.second.toStdString();
    EXPECT_EQ(read.first.value_or(0),
              m_server->QueryRows(U("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 0")).value(0).toInt()
                  + 1);
    EXPECT_EQ(user(U("nobody")).nextId(U("Vouchers"), U("Voucher_id"), U("Voucher_type = 0")).first, read.first);
}

// A text longer than its column is refused on every path that writes it, client text included,
// and nothing of the call stays; a text that fits (Arabic letters counted as characters) is kept.
// Before, client text on the file engine stored texts of any length in a 50-character column.
TEST_P(TableRightsWire, ATextLongerThanItsColumnIsRefused)
{
    m_server->QueryRows(U("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (99, 1, 'a', 'a')"));
    const QString fits(50, u'x');
    const QString tooLong(51, u'x');
    const QString arabic(50, QChar(0x0639));
    struct TTextCase
    {
        const char *what;
        QString statements;
        bool kept;
    };
    const QList<TTextCase> cases = {
        {"a new row's text one too long",
         U("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (99, 2, 'b', '%1')").arg(tooLong), false},
        {"a text changed to one too long", U("UPDATE Lists SET Name_e = '%1' WHERE List_Id = 99").arg(tooLong), false},
        {"a text grown past its column", U("UPDATE Lists SET Name_a = Name_a || '%1' WHERE List_Id = 99").arg(fits),
         false},
        {"the second statement too long",
         U("UPDATE Lists SET Name_e = 'first' WHERE List_Id = 99; UPDATE Lists SET Name_a = '%1' WHERE List_Id = 99")
             .arg(tooLong),
         false},
        {"a text that fits", U("UPDATE Lists SET Name_e = '%1' WHERE List_Id = 99").arg(fits), true},
        {"Arabic letters that fit", U("UPDATE Lists SET Name_a = '%1' WHERE List_Id = 99").arg(arabic), true},
    };
    TDbConnection db(m_server->DatabaseParams());
    for (const TTextCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = DatabaseDigest(db);
        const TAnswer answer = user(U("lister")).run(TPath::Exec, c.statements);
        EXPECT_EQ(answer.done, c.kept) << answer.message.toStdString();
        if (c.kept)
            continue;
        EXPECT_EQ(DatabaseDigest(db), before);
        EXPECT_TRUE(answer.message.contains(U("50"))) << answer.message.toStdString();
    }
    EXPECT_EQ(m_server->QueryRows(U("SELECT Name_a, Name_e FROM Lists WHERE List_Id = 99")),
              QStringList{arabic + u'|' + fits});
}

// DeleteRecord deletes the rows the criteria picked, many statements' worth, and nothing else;
// under a short limit it deletes all of them or none and says why.
TEST_P(TableRightsWire, DeleteRecordDeletesThePickedRowsInBatches)
{
    const auto addItems = [&](int from, int to) {
        m_server->QueryRows(U("WITH RECURSIVE c(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM c WHERE x < %2) "
                              "INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) SELECT 99, x, 'n', 'n' FROM c")
                                .arg(from)
                                .arg(to));
    };
    const auto count = [&](const char *condition) {
        return m_server->QueryRows(U("SELECT count(*) FROM Lists WHERE List_Id = 99 AND ") + QLatin1String(condition))
            .value(0)
            .toInt();
    };
    addItems(1, 3500);
    const TAnswer deleted =
        user(U("lister")).run(TPath::DeleteRecord, U("Lists"), U("List_Id = 99 AND Item_Id > 1000"));
    EXPECT_TRUE(deleted.done) << deleted.message.toStdString();
    EXPECT_EQ(count("Item_Id > 1000"), 0);
    EXPECT_EQ(count("Item_Id <= 1000"), 1000);

    // At full size 60,000 rows under the default limit; else 30,000 under 20 ms.
    const int rows = LimitsFull() ? 60000 : 30000;
    addItems(10001, 10000 + rows);
    const int previous = ClientStatementLimitMs();
    if (!LimitsFull())
        SetClientStatementLimitMs(20);
    QElapsedTimer clock;
    clock.start();
    const TAnswer limited =
        user(U("lister")).run(TPath::DeleteRecord, U("Lists"), U("List_Id = 99 AND Item_Id > 10000"));
    const qint64 deleting = clock.elapsed();
    SetClientStatementLimitMs(previous);
    if (LimitsFull())
        std::printf("%s: DeleteRecord of %d rows: %s in %lld ms\n", EngineText(GetParam()), rows,
                    limited.done ? "deleted" : "refused", static_cast<long long>(deleting));
    EXPECT_EQ(count("Item_Id > 10000"), limited.done ? 0 : rows);
    if (!limited.done) {
        EXPECT_TRUE(limited.message.contains(U("was stopped"))) << limited.message.toStdString();
    }
    EXPECT_EQ(count("Item_Id <= 1000"), 1000);
}

// Two sessions apply two-line deltas over the same two leases in opposite orders: each takes the
// keys of its whole delta in one order, so neither waits for the other in a circle (the server
// engine would refuse one of them as a deadlock), and the books equal their recomputation.
TEST_P(TableRightsWire, OppositeMultiRowAppliesDoNotDeadlock)
{
    MakeLease();
    m_server->QueryRows(U("INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (2, 1, 2)"));
    TWireUser &manager = user(U("manager"));
    ASSERT_TRUE(manager.run(TPath::ProviderApply, U("Tenants"), U("Tenant_id=701;Name_a=u")).done);
    const TAnswer lease = manager.run(TPath::ProviderApply, U("Lease"),
                                      U("Lease_ID=71;Tenant_id=701;Trans_Date=20260105;Estate_id=1;Unit_id=2;"
                                        "Date_in=20260101;Date_Out=20261231;Rental_Total_A_Tax=1200"));
    ASSERT_TRUE(lease.done) << lease.message.toStdString();
    // A line on each lease for each session.
    const auto line = [](int lease, int row) {
        return U("Unit_ID=%1;Row_id=%2;Lease_ID=%3;Service_date=20260115;Qty=1;Cost=10")
            .arg(lease - 69)
            .arg(row)
            .arg(lease);
    };
    const TAnswer lines = manager.applyRows(U("Bills_c"), {line(70, 1), line(71, 1), line(70, 2), line(71, 2)});
    ASSERT_TRUE(lines.done) << lines.message.toStdString();
    const int kRounds = LimitsFull() ? 200 : 25;
    // Each round changes the session's two lines in one delta, in the session's order of leases.
    const auto session = [&](int row, const char *order) {
        TWireUser clerk(*m_server, U("manager"));
        QStringList errors;
        for (int round = 0; round < kRounds; ++round) {
            const TAnswer changed = clerk.editRows(
                U("Select * From Bills_c Where Row_id = %1 Order By Lease_ID %2").arg(row).arg(QLatin1String(order)),
                U("Cost"), 11 + round);
            if (!changed.done)
                errors.append(changed.message);
        }
        return errors;
    };
    std::future<QStringList> forward = std::async(std::launch::async, session, 1, "Asc");
    std::future<QStringList> backward = std::async(std::launch::async, session, 2, "Desc");
    const QStringList errors = forward.get() + backward.get();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    if (LimitsFull())
        std::printf("%s: %d rounds of two opposite multi-row applies: %lld failed\n", EngineText(GetParam()), kRounds,
                    static_cast<long long>(errors.size()));
    EXPECT_EQ(m_server->QueryRows(U("SELECT DISTINCT Cost FROM Bills_c")).size(), 1);
    TDbConnection db(m_server->DatabaseParams());
    EXPECT_TRUE(vhtest::AccountingDifferences(db).isEmpty())
        << vhtest::AccountingDifferences(db).join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, TableRightsWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
