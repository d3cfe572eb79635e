// A provider's delta over the real wire, on both engines, as clerks holding a few screens' rights
// send it: the server reads each row once, each column by one name whatever its spelling, before
// any right or rule reads a value, so the value a rule checks is the value stored.
//  - A row naming one column twice (two letter cases, [brackets], "quotes", blanks around), in a
//    row's values or in the field list, is refused whole and nothing is stored; the same row with
//    the one honest name is applied; the books equal their recomputation after every case.
//  - A change finds its row holding the values it changes: a second session's save of the same
//    column is refused with "Record not found or changed by another user", and the client's data
//    set reads the row again; changes of different columns are both kept.
//  - An expense draw asks the Expenses window's right; a text with NUL or half a surrogate pair is
//    refused, a clerk's Arabic text kept.
// One server, set to Arabic, with its rows made once, serves the three parts in turn: each login
// costs a password's hash, so the clerks are few and log in once.

#include "client/Server_Calls.h"
#include "core/Common_Types.h"
#include "core/Money.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "rpc/RpcConnection.h"
#include "support/AccountingTestSupport.h"
#include "support/LiveServerFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-delta-1");
const QString kProvider = QStringLiteral("GeneralTable");
constexpr int kAllFlags = 63;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The screen keys the users' rights name; each user has a row for each (a key without a row is
// allowed to everyone).
const char *const kKeys[] = {"Leases_List",           "Lease_Details",         "Rent_Services",
                             "Voucher_Collect",       "Cash_Deposit",          "Cash_Draw",
                             "Cash_Expence_Draw",     "Setup_Units",           "Setup_Units_Details",
                             "Setup_Tenants",         "Setup_Tenants_Details", "Voucher_Outlay",
                             "Voucher_Insur_Collect", "Voucher_Insur_Outlay",  "Setup_Estates",
                             "Setup_Estates_Details"};

// Every right of the allowed keys but "Delete" unless deleting; none of the others.
QList<TzSecUsersFormPreviliges> Screens(const QStringList &allowed, bool deleting = true)
{
    QList<TzSecUsersFormPreviliges> screens;
    for (const char *key : kKeys) {
        const bool all = allowed.contains(QLatin1String(key));
        screens.append(vhtest::ScreenRight(QLatin1String(key), all, all, all, all && deleting));
    }
    return screens;
}

// A session of a user over the wire, sending deltas as JSON as a client may write them.
class TClerk
{
public:
    TClerk(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword, 60000)) {}
    ~TClerk() { m_connection->close(); }

    TRpcConnection &connection() { return *m_connection; }

    // The provider's packet for the statement.
    QJsonObject read(const QString &sql)
    {
        m_connection->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(kProvider), EncodeFreeText(sql),
                                   QString());
        return m_connection->call(QStringLiteral("TMethodAdmin.AS_GetRecords"), {kProvider}).at(0).toObject();
    }

    // The refusal of the delta (the call's error or the first row's), empty when it was applied.
    QString apply(const QJsonObject &delta)
    {
        try {
            const QJsonObject result = m_connection
                                           ->call(QStringLiteral("TMethodAdmin.AS_ApplyUpdates"), {kProvider, delta, 0})
                                           .at(0)
                                           .toObject();
            const QJsonArray errors = result.value(QStringLiteral("errors")).toArray();
            if (result.value(QStringLiteral("errorCount")).toInt() == 0)
                return QString();
            return errors.isEmpty() ? U("refused")
                                    : errors.at(0).toObject().value(QStringLiteral("message")).toString();
        } catch (const Exception &error) {
            return error.message();
        }
    }

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

// A row of a delta: its kind, its old values (modify, delete) and its new ones (insert, modify).
QJsonObject DeltaOf(const QJsonArray &fields, const QString &kind, const QJsonObject &old, const QJsonObject &now)
{
    QJsonObject row{{QStringLiteral("id"), 1}, {QStringLiteral("kind"), kind}};
    if (kind != U("insert"))
        row.insert(QStringLiteral("old"), old);
    if (kind != U("delete"))
        row.insert(QStringLiteral("new"), now);
    return QJsonObject{{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), QJsonArray{row}}};
}

// The first row of the packet by its field names.
QJsonObject FirstRow(const QJsonObject &packet)
{
    const QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
    const QJsonArray row = packet.value(QStringLiteral("rows")).toArray().at(0).toArray();
    QJsonObject values;
    for (int i = 0; i < fields.size(); ++i)
        values.insert(fields.at(i).toObject().value(QStringLiteral("name")).toString(), row.at(i));
    return values;
}

// The key columns of the packet with their values in the row, as a client's change sends them,
// but for the columns the change names itself (in any letter case).
QJsonObject KeyValues(const QJsonObject &packet, const QJsonObject &row, const QJsonObject &change)
{
    QJsonObject keys;
    for (const QJsonValue &field : packet.value(QStringLiteral("fields")).toArray()) {
        const QString name = field.toObject().value(QStringLiteral("name")).toString();
        if (!field.toObject().value(QStringLiteral("flags")).toArray().contains(QStringLiteral("key")))
            continue;
        bool named = false;
        for (auto it = change.begin(); it != change.end(); ++it)
            named = named || it.key().compare(name, Qt::CaseInsensitive) == 0;
        if (!named)
            keys.insert(name, row.value(name));
    }
    return keys;
}

QJsonObject Merged(QJsonObject into, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        into.insert(it.key(), it.value());
    return into;
}

// The rows of the table, and of the ledgers the books post to, as one digest.
QByteArray StoredDigest(TDbConnection &db, const QString &table)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : {table, U("Lease"), U("Tenant_ledger"), U("Cash_ledger")}) {
        for (const QString &row : vhtest::QueryRows(db, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(name)))
            hash.addData(row.toUtf8());
    }
    return hash.result();
}

bool SameAmount(const QString &stored, const QString &expected)
{
    return Money::fromString(stored.trimmed()) == Money::fromString(expected);
}

// The server, in Arabic, with its places, lease, vouchers and clerks.
class DeltaReadingWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(GetParam(),
                                                 QList<std::pair<QString, QString>>{{U("Global/GUI"), U("1")}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_db = std::make_unique<TDbConnection>(m_server->DatabaseParams());
        Prepare();
    }

    void TearDown() override
    {
        m_clerks.clear();
        m_db.reset();
        m_server.reset();
    }

    // The user's session, logged in once.
    TClerk &clerk(const QString &user)
    {
        auto &kept = m_clerks[user];
        if (!kept)
            kept = std::make_unique<TClerk>(*m_server, user);
        return *kept;
    }

    // Estates 1 and 2; unit 1 of estate 1 leased (lease 70 of tenant 700), unit 2 empty; receipt 1
    // of 10 on the lease, expense lines 1 and 2 of 10, deposit 1 of 500.
    void Prepare()
    {
        QStringList every;
        for (const char *key : kKeys)
            every.append(QLatin1String(key));
        TLiveServer &server = *m_server;
        server.AddUser(U("manager"), kPassword, TLiveServer::AdminGroupId, kAllFlags, Screens(every));
        // A clerk of the units, leases and tenants screens (no voucher's, no cash box's); a
        // collection clerk without any cancel; a cash clerk with the draw's right and not the
        // expenses'. Each login costs a password's hash: the clerks are few.
        server.AddUser(U("clerk"), kPassword, TLiveServer::AdminGroupId, 0,
                       Screens({U("Setup_Units"), U("Setup_Units_Details"), U("Lease_Details"), U("Leases_List"),
                                U("Rent_Services"), U("Setup_Tenants"), U("Setup_Tenants_Details")}));
        server.AddUser(U("collector"), kPassword, TLiveServer::AdminGroupId, 0,
                       Screens({U("Lease_Details"), U("Leases_List"), U("Voucher_Collect")}, false));
        server.AddUser(U("drawer"), kPassword, TLiveServer::AdminGroupId, 0,
                       Screens({U("Cash_Draw"), U("Cash_Deposit")}));
        server.QueryRows(U("INSERT INTO Estates (Estate_id, Section) VALUES (1, 'North')"));
        server.QueryRows(U("INSERT INTO Estates (Estate_id, Section) VALUES (2, 'South')"));
        server.QueryRows(U("INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (1, 1, 2)"));
        server.QueryRows(U("INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (2, 1, 2)"));
        TClerk &manager = clerk(U("manager"));
        const auto insert = [&](const QString &table, const QJsonObject &values) {
            const QJsonObject packet = manager.read(QStringLiteral("Select * From %1 Where 1 = 0").arg(table));
            const QString refusal = manager.apply(
                DeltaOf(packet.value(QStringLiteral("fields")).toArray(), U("insert"), {}, values));
            ASSERT_TRUE(refusal.isEmpty()) << table.toStdString() << ": " << refusal.toStdString();
        };
        insert(U("Tenants"), {{U("Tenant_id"), 700}, {U("Name_a"), U("t")}, {U("Phone_No"), U("0555000000")}});
        insert(U("Lease"),
               QJsonObject{{U("Lease_ID"), 70},
                           {U("Tenant_id"), 700},
                           {U("Trans_Date"), 20260105},
                           {U("Estate_id"), 1},
                           {U("Unit_id"), 1},
                           {U("Date_in"), 20260101},
                           {U("Date_Out"), 20261231},
                           {U("Rental_Val"), U("1200")},
                           {U("Rental_Total_A_Tax"), U("1200")}});
        insert(U("Vouchers"),
               QJsonObject::fromVariantMap(
                   vhtest::VoucherValues(0, 20260110, 0, TLiveServer::AdminUserId, U("0"), U("10"), 700, 70)));
        insert(U("Vouchers"),
               QJsonObject::fromVariantMap(
                   vhtest::VoucherValues(3, 20260110, 0, TLiveServer::AdminUserId, U("0"), U("500"))));
        for (const int line : {1, 2}) {
            insert(U("Bills_c"),
                   {{U("Unit_ID"), 1},
                    {U("Lease_ID"), 70},
                    {U("Row_id"), line},
                    {U("Service_id"), 1},
                    {U("Service_date"), 20260110},
                    {U("Qty"), U("1")},
                    {U("Cost"), U("10")}});
        }
    }

    void RowsNamingAColumnTwice();
    void ChangesOfOneRowByTwoSessions();
    void TheExpenseDrawAndTheTexts();

    QStringList BooksFaults() const { return vhtest::AccountingDifferences(*m_db); }

    std::unique_ptr<TLiveServer> m_server;
    // The test's own connection, for its checks.
    std::unique_ptr<TDbConnection> m_db;
    std::map<QString, std::unique_ptr<TClerk>> m_clerks;
};

// One row a clerk sends: the column it names twice, its honest value under the screens' name
// and the other value under another spelling.
struct TTwiceCase
{
    const char *what;
    const char *user;
    const char *kind; // insert, modify, delete
    const char *table;
    const char *where; // the row (modify, delete); the fields for an insert
    const char *column;
    QJsonValue honest;
    QJsonValue other;
    QJsonObject more; // other values the row sends
    const char *check; // what the honest row leaves stored, as a query of one value
    const char *stored;
};

// The Arabic form of the catalogue's entry before its value, and after it.
QString FormBeforeValue(TSvrText id)
{
    return SvrTextIn(true, id, {QString(QChar(1))}).section(QChar(1), 0, 0);
}

QString FormAfterValue(TSvrText id)
{
    return SvrTextIn(true, id, {QString(QChar(1))}).section(QChar(1), 1);
}

// The second spellings of a column: another letter case, brackets, quotes, blanks around it.
QStringList OtherSpellings(const QString &column)
{
    return {column.toLower(), u'[' + column + u']', u'"' + column + u'"', u' ' + column + u' '};
}

void DeltaReadingWire::RowsNamingAColumnTwice()
{
    const QString twice = FormBeforeValue(TSvrText::TheChangesNameTheFieldTwice);
    const TTwiceCase cases[] = {
        {"the unit's status",
         "clerk",
         "modify",
         "Units",
         "Unit_Id = 2",
         "Status",
         3,
         1,
         {},
         "SELECT Status FROM Units WHERE Unit_Id = 2",
         "3"},
        {"the unit's estate",
         "clerk",
         "modify",
         "Units",
         "Unit_Id = 2",
         "Estate_ID",
         2,
         987654,
         {},
         "SELECT Estate_ID FROM Units WHERE Unit_Id = 2",
         "2"},
        {"the lease's end",
         "clerk",
         "modify",
         "Lease",
         "Lease_ID = 70",
         "Date_Out",
         20261130,
         7,
         {},
         "SELECT Date_Out FROM Lease WHERE Lease_ID = 70",
         "20261130"},
        {"the lease's rent",
         "clerk",
         "modify",
         "Lease",
         "Lease_ID = 70",
         "Rental_Val",
         U("1100"),
         U("7"),
         {},
         "SELECT Rental_Val FROM Lease WHERE Lease_ID = 70",
         "1100"},
        {"the receipt's amount",
         "collector",
         "modify",
         "Vouchers",
         "Voucher_type = 0 AND Voucher_id = 1",
         "Credits",
         U("15"),
         U("5000"),
         {},
         "SELECT Credits FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1",
         "15"},
        {"the receipt's cancel",
         "collector",
         "modify",
         "Vouchers",
         "Voucher_type = 0 AND Voucher_id = 1",
         "Deleted",
         0,
         1,
         {},
         "SELECT Deleted FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1",
         "0"},
        {"the receipt's type",
         "collector",
         "modify",
         "Vouchers",
         "Voucher_type = 0 AND Voucher_id = 1",
         "Voucher_type",
         0,
         6,
         {},
         "SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 6",
         "0"},
        {"the receipt's lease",
         "collector",
         "modify",
         "Vouchers",
         "Voucher_type = 0 AND Voucher_id = 1",
         "Lease_ID",
         70,
         987654,
         {},
         "SELECT Lease_ID FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1",
         "70"},
        {"a new receipt's amount", "collector", "insert", "Vouchers", "1 = 0", "Credits", U("20"), U("5000"),
         QJsonObject::fromVariantMap(
             vhtest::VoucherValues(0, 20260111, 0, TLiveServer::AdminUserId, U("0"), QVariant(), 700, 70)),
         "SELECT SUM(Credits) FROM Vouchers WHERE Voucher_type = 0", "35"},
        {"the expense line's cost",
         "clerk",
         "modify",
         "Bills_c",
         "Row_id = 1",
         "Cost",
         U("15"),
         U("5000"),
         {},
         "SELECT Cost FROM Bills_c WHERE Row_id = 1",
         "15"},
        {"an expense line deleted as it was not",
         "clerk",
         "delete",
         "Bills_c",
         "Row_id = 2",
         "Cost",
         U("10"),
         U("5000"),
         {},
         "SELECT COUNT(*) FROM Bills_c WHERE Row_id = 2",
         "0"},
        {"the cancel with its remarks",
         "manager",
         "modify",
         "Vouchers",
         "Voucher_type = 3 AND Voucher_id = 1",
         "Remarks",
         QJsonValue(),
         U("rewritten"),
         {{U("Deleted"), 1}},
         "SELECT Deleted FROM Vouchers WHERE Voucher_type = 3 AND Voucher_id = 1",
         "1"},
    };
    ASSERT_TRUE(BooksFaults().isEmpty()) << BooksFaults().join(u'\n').toStdString();
    for (const TTwiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        TClerk &clerk = this->clerk(QLatin1String(c.user));
        const QString kind = QLatin1String(c.kind);
        const QString column = QLatin1String(c.column);
        const QString sql =
            QStringLiteral("Select * From %1 Where %2").arg(QLatin1String(c.table), QLatin1String(c.where));
        // The row's values under the packet's names, the case's column under the screens' name (the
        // server engine's packet names its columns in lower case).
        const auto rowAsStored = [&] {
            const QJsonObject packet = clerk.read(sql);
            QJsonObject row = kind == U("insert") ? QJsonObject() : FirstRow(packet);
            for (const QString &name : row.keys()) {
                if (name != column && name.compare(column, Qt::CaseInsensitive) == 0) {
                    row.insert(column, row.take(name));
                    break;
                }
            }
            return std::pair{packet, row};
        };
        // A refused row leaves the row as it was read: it is read once for them all.
        const auto [packet, old] = rowAsStored();
        const QByteArray stored = StoredDigest(*m_db, QLatin1String(c.table));
        for (const QString &spelling : OtherSpellings(column)) {
            for (const bool inFields : {false, true}) {
                SCOPED_TRACE(
                    QStringLiteral("'%1'%2").arg(spelling, inFields ? U(" in the fields") : QString()).toStdString());
                QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
                QJsonObject now = Merged(c.more, {{column, c.honest}});
                QJsonObject before = old;
                if (kind == U("delete"))
                    before.insert(spelling, c.other);
                else
                    now.insert(spelling, c.other);
                if (inFields) {
                    for (const QJsonValue &field : packet.value(QStringLiteral("fields")).toArray()) {
                        QJsonObject def = field.toObject();
                        if (def.value(QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) != 0)
                            continue;
                        def.insert(QStringLiteral("name"), spelling);
                        fields.append(def);
                    }
                    if (kind == U("modify"))
                        before.insert(spelling, old.value(column));
                }
                if (kind == U("modify"))
                    now = Merged(KeyValues(packet, old, now), now);
                const QString refusal = clerk.apply(DeltaOf(fields, kind, before, now));
                EXPECT_TRUE(refusal.contains(twice)) << refusal.toStdString();
                EXPECT_EQ(StoredDigest(*m_db, QLatin1String(c.table)), stored) << "a refused row changed the database";
            }
        }
        // The same row with the one honest name.
        QJsonObject now = Merged(c.more, {{column, c.honest}});
        if (kind == U("modify"))
            now = Merged(KeyValues(packet, old, now), now);
        const QString refusal = clerk.apply(DeltaOf(packet.value(QStringLiteral("fields")).toArray(), kind, old, now));
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        const QStringList kept = vhtest::QueryRows(*m_db, QLatin1String(c.check));
        EXPECT_TRUE(SameAmount(kept.value(0), QLatin1String(c.stored))) << kept.value(0).toStdString();
        EXPECT_TRUE(BooksFaults().isEmpty()) << BooksFaults().join(u'\n').toStdString();
    }
}

// Two sessions read one tenant; each saves a change of the row as it read it.
void DeltaReadingWire::ChangesOfOneRowByTwoSessions()
{
    const QString sql = U("Select * From Tenants Where Tenant_id = 700");
    const QString notFound = SvrTextIn(true, TSvrText::RecordNotFoundOrChangedBy);
    TClerk &first = clerk(U("clerk"));
    TClerk &second = clerk(U("manager"));
    const auto change = [&](TClerk &who, const QJsonObject &packet, const QJsonObject &values) {
        const QJsonObject old = FirstRow(packet);
        return who.apply(DeltaOf(packet.value(QStringLiteral("fields")).toArray(), U("modify"), old,
                                 Merged(KeyValues(packet, old, values), values)));
    };
    // The same column: the second save of a row read before the first is refused, nothing stored.
    const QJsonObject firstRead = first.read(sql);
    const QJsonObject secondRead = second.read(sql);
    EXPECT_EQ(change(second, secondRead, {{U("Phone_No"), U("0555000111")}}), QString());
    EXPECT_EQ(change(first, firstRead, {{U("Phone_No"), U("0555999999")}}), notFound);
    EXPECT_EQ(vhtest::QueryRows(*m_db, U("SELECT Phone_No FROM Tenants WHERE Tenant_id = 700")),
              QStringList{U("0555000111")});

    // Different columns of one row read by both: both kept.
    const QJsonObject firstAgain = first.read(sql);
    const QJsonObject secondAgain = second.read(sql);
    EXPECT_EQ(change(second, secondAgain, {{U("Phone_No"), U("0555000222")}}), QString());
    EXPECT_EQ(change(first, firstAgain, {{U("Remarks"), U("يدفع أول الشهر")}}), QString());
    EXPECT_EQ(vhtest::QueryRows(*m_db, U("SELECT Phone_No, Remarks FROM Tenants WHERE Tenant_id = 700")),
              QStringList{U("0555000222|يدفع أول الشهر")});

    // The client's editor: told in the user's language, its row read again as stored.
    ASSERT_TRUE(m_server->Login(U("clerk"), kPassword));
    std::unique_ptr<TClientDataSet> editor;
    OpenClientDataSet(editor, U("Tenant_Edit"), sql);
    ASSERT_TRUE(editor && editor->Active());
    EXPECT_EQ(change(second, second.read(sql), {{U("Phone_No"), U("0555000333")}}), QString());
    editor->Edit();
    editor->FieldByName(U("Phone_No"))->SetAsString(U("0555999999"));
    editor->Post();
    EXPECT_FALSE(ApplyProviderUpdates(*editor, U("Tenant_Edit"), false));
    EXPECT_EQ(editor->ChangeCount(), 0);
    EXPECT_EQ(editor->FieldByName(U("Phone_No"))->AsString(), U("0555000333"));
    m_server->Logout();
    EXPECT_EQ(vhtest::QueryRows(*m_db, U("SELECT Phone_No FROM Tenants WHERE Tenant_id = 700")),
              QStringList{U("0555000333")});
}

// The expense draw asks the Expenses window's right; texts with NUL or half a surrogate pair are
// refused, a clerk's Arabic text is kept.
void DeltaReadingWire::TheExpenseDrawAndTheTexts()
{
    const auto idOf = [&](const QString &user) {
        return vhtest::QueryRows(*m_db, U("SELECT User_id FROM secUsers WHERE User_name = ?"), {user}).value(0).toInt();
    };
    const auto save = [&](const QString &user, const QVariantMap &values) {
        TClerk &who = clerk(user);
        const QJsonObject packet = who.read(U("Select * From Vouchers Where 1 = 0"));
        return who.apply(DeltaOf(packet.value(QStringLiteral("fields")).toArray(), U("insert"), {},
                                 QJsonObject::fromVariantMap(values)));
    };
    const auto draw = [&](const QString &user, int type, const QVariant &amount, const QVariant &expense) {
        const int id = idOf(user);
        QVariantMap values = type == 3 ? vhtest::VoucherValues(3, 20260112, 0, id, U("0"), amount)
                                       : vhtest::VoucherValues(4, 20260112, 0, id, amount, U("0"));
        if (expense.isValid())
            values.insert(U("Expense_id"), expense);
        return save(user, values);
    };
    for (const QString &user : {U("drawer"), U("manager")})
        ASSERT_EQ(draw(user, 3, U("100"), QVariant()), QString());
    const QByteArray before = StoredDigest(*m_db, U("Vouchers"));
    const QString refused = draw(U("drawer"), 4, U("30"), 1);
    EXPECT_TRUE(refused.contains(U("Cash_Expence_Draw"))) << refused.toStdString();
    EXPECT_EQ(StoredDigest(*m_db, U("Vouchers")), before);
    EXPECT_EQ(draw(U("drawer"), 4, U("30"), QVariant()), QString());
    EXPECT_EQ(draw(U("manager"), 4, U("20"), 1), QString());
    EXPECT_EQ(m_server
                  ->QueryRows(U("SELECT Debits, Expense_id FROM Vouchers WHERE Voucher_type = 4 ORDER BY "
                                "Voucher_id"))
                  .size(),
              2);

    // Texts: a NUL and a lone half of a surrogate pair are refused, nothing stored; Arabic is kept.
    const QString arabic = U("دفعة إيجار شهر يناير");
    const struct
    {
        QString text;
        TSvrText refusal;
    } texts[] = {{U("a") + QChar(0) + U("b"), TSvrText::TheTextForHoldsANul},
                 {U("a") + QChar(0xD800) + U("b"), TSvrText::TheTextForIsNotUnicode},
                 {U("a") + QChar(0xDC00), TSvrText::TheTextForIsNotUnicode}};
    for (const auto &t : texts) {
        const QByteArray stored = StoredDigest(*m_db, U("Vouchers"));
        QVariantMap values = vhtest::VoucherValues(3, 20260112, 0, idOf(U("drawer")), U("0"), U("5"));
        values.insert(U("Remarks"), t.text);
        const QString refusal = save(U("drawer"), values);
        EXPECT_TRUE(refusal.contains(FormAfterValue(t.refusal))) << refusal.toStdString();
        EXPECT_EQ(StoredDigest(*m_db, U("Vouchers")), stored);
    }
    QVariantMap values = vhtest::VoucherValues(3, 20260112, 0, idOf(U("drawer")), U("0"), U("5"));
    values.insert(U("Remarks"), arabic);
    EXPECT_EQ(save(U("drawer"), values), QString());
    EXPECT_EQ(vhtest::QueryRows(*m_db, U("SELECT COUNT(*) FROM Vouchers WHERE Remarks = ?"), {arabic}),
              QStringList{U("1")});
    EXPECT_TRUE(BooksFaults().isEmpty()) << BooksFaults().join(u'\n').toStdString();
}

// One server, its rows made once, for the three parts in turn.
TEST_P(DeltaReadingWire, EveryRuleReadsTheValueThatIsStored)
{
    {
        SCOPED_TRACE("rows naming a column twice");
        RowsNamingAColumnTwice();
    }
    {
        SCOPED_TRACE("changes of one row by two sessions");
        ChangesOfOneRowByTwoSessions();
    }
    {
        SCOPED_TRACE("the expense draw and the texts");
        TheExpenseDrawAndTheTexts();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DeltaReadingWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &info) {
                             return info.param == DbEngine::Postgres ? "Postgres" : "Sqlite";
                         });

} // namespace
