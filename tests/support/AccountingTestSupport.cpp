/*
 * Checks the accounting figures held in a test database and drives row changes through the
 * server's admin methods. The checks recompute ledger months, tenant totals, lease sums and cash
 * boxes from vouchers, leases and lease lines, then list in words where the stored figures
 * disagree, so an empty list means agreement. Row changes open a client data set on a provider
 * query, alter it and apply it, either through the fixture's own admin object or over a loopback
 * RPC connection; they return an empty text on success. The fixture must create the schema before
 * its admin object connects, and it uses that object only inside Run.
 */
#include "support/AccountingTestSupport.h"

#include "core/Money.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcServer.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Schema.h"
#include "server/base/Voucher_Sets.h"
#include "server/books/Voucher_Postings.h"
#include "support/DbLifeTestSupport.h"
#include "support/ServerTestSupport.h"
#include "support/SessionTestSupport.h"

#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <tuple>

namespace vhtest {

namespace {

// Negative so that it cannot meet a tenant's number: postings are made only for tenants above 0.
// It also sorts the cash ledger ahead of the tenants.
constexpr int kCashLedger = -1; // the ledger number of Cash_ledger; tenants' ledgers by tenant

// (ledger, year * 100 + month)
using MonthKey = QPair<int, int>;

// One stored ledger month. Index 0 of each array is the debit side and index 1 the credit side, in
// the column order that StoredMonths selects.
struct Month
{
    Money start[2];
    Money trans[2];
    Money end[2];
};

QString Text(Money debits, Money credits)
{
    return debits.toString() + u'/' + credits.toString();
}

QString LedgerName(int ledger)
{
    return ledger == kCashLedger ? QStringLiteral("Cash_ledger") : QStringLiteral("tenant %1").arg(ledger);
}

// Debit and credit of a net amount, on one side.
QPair<Money, Money> Net(Money net)
{
    // A net of 30 gives 30/0, a net of -20 gives 0/20, and zero gives zero on both sides.
    return net > Money() ? qMakePair(net, Money()) : qMakePair(Money(), -net);
}

Money M(const QSqlQuery &query, int column)
{
    return MoneyFromDbValue(query.value(column));
}

// Reads both ledger tables into one map, so later loops can treat the cash ledger as just another
// ledger number. The map orders by ledger and then by month, which LedgerRuleFaults relies on.
QMap<MonthKey, Month> StoredMonths(TDbConnection &db)
{
    QMap<MonthKey, Month> months;
    const auto read = [&](const QString &sql, bool tenant) {
        QSqlQuery query = db.exec(sql);
        while (query.next()) {
            // The tenant query has Tenant_id in front of the shared columns, which moves each of
            // them one place to the right.
            const int offset = tenant ? 1 : 0;
            Month month;
            for (int side = 0; side < 2; ++side) {
                month.start[side] = M(query, offset + 2 + side);
                month.trans[side] = M(query, offset + 4 + side);
                month.end[side] = M(query, offset + 6 + side);
            }
            const int ledger = tenant ? query.value(0).toInt() : kCashLedger;
            // Year 2024 and month 3 become 202403, the same key that a date such as 20240315 gives
            // when divided by 100 in ExpectedMovements.
            months.insert({ledger, query.value(offset).toInt() * 100 + query.value(offset + 1).toInt()}, month);
        }
    };
    const QString columns = QStringLiteral(
        "Year_id, Month_id, Start_debits, Start_credits, Trans_debits, Trans_credits, End_debits, End_credits");
    read(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Cash_ledger"), false);
    read(QStringLiteral("SELECT Tenant_id, ") + columns + QStringLiteral(" FROM Tenant_ledger"), true);
    return months;
}

// The movements every month should hold, recomputed.
QMap<MonthKey, QPair<Money, Money>> ExpectedMovements(TDbConnection &db)
{
    QMap<MonthKey, QPair<Money, Money>> moves;
    const auto post = [&](int ledger, int date, Money debits, Money credits) {
        // The first posting to a month creates its pair of zero amounts; later ones add to it.
        // Debits and credits are summed separately, because the stored movements are compared side
        // by side and not as a net.
        QPair<Money, Money> &month = moves[{ledger, date / 100}];
        month.first += debits;
        month.second += credits;
    };
    // Only undeleted vouchers of types 0 to 4 move the ledgers. Types 5 to 8 show up in
    // CompareLeases as insurance sums instead.
    QSqlQuery vouchers = db.exec(
        QStringLiteral("SELECT Voucher_type, Voucher_date, Tenant_id, Pay_method, Debits, Credits FROM Vouchers "
                       "WHERE Deleted = 0 AND Voucher_type BETWEEN 0 AND 4"));
    while (vouchers.next()) {
        const int type = vouchers.value(0).toInt();
        const int date = vouchers.value(1).toInt();
        // The two tests are independent: one voucher can post to its tenant, to the cash ledger,
        // to both or to neither. The cash ledger takes pay method 0 only and leaves out type 2.
        if (vouchers.value(2).toInt() > 0)
            post(vouchers.value(2).toInt(), date, M(vouchers, 4), M(vouchers, 5));
        if (type != 2 && vouchers.value(3).toInt() == 0)
            post(kCashLedger, date, M(vouchers, 4), M(vouchers, 5));
    }
    // A lease debits its tenant with the whole taxed rent in the month of Trans_Date, not spread
    // over the months of the lease.
    QSqlQuery leases = db.exec(
        QStringLiteral("SELECT Tenant_id, Trans_Date, Rental_Total_A_Tax FROM Lease WHERE Tenant_id > 0"));
    while (leases.next())
        post(leases.value(0).toInt(), leases.value(1).toInt(), M(leases, 2), Money());
    for (const auto &[table, dateColumn] : {qMakePair(QStringLiteral("Bills_c"), QStringLiteral("Service_date")),
                                            qMakePair(QStringLiteral("Damages"), QStringLiteral("Damage_date")),
                                            qMakePair(QStringLiteral("Mantenance"), QStringLiteral("Mantain_date"))}) {
        // The tenant comes from the lease, so a line whose lease is absent or has no tenant posts
        // nothing.
        QSqlQuery lines = db.exec(QStringLiteral("SELECT Lease.Tenant_id, L.") + dateColumn
                                  + QStringLiteral(", L.Qty, L.Cost, L.Added_Tax_amount FROM ") + table
                                  + QStringLiteral(" L INNER JOIN Lease ON Lease.Lease_ID = L.Lease_ID "
                                                   "WHERE Lease.Tenant_id > 0"));
        // The tax is per unit, so it is added to the cost before multiplying: quantity 3, cost 10
        // and tax 1.50 debit the tenant with 34.50.
        while (lines.next())
            post(lines.value(0).toInt(), lines.value(1).toInt(), M(lines, 2) * (M(lines, 3) + M(lines, 4)), Money());
    }
    return moves;
}

// Walks each ledger's months in time order with a running net of the recomputed movements, and
// compares both the movements and the closing balance with the stored row.
void CompareLedgers(TDbConnection &db, QStringList &differences)
{
    const QMap<MonthKey, Month> stored = StoredMonths(db);
    const QMap<MonthKey, QPair<Money, Money>> expected = ExpectedMovements(db);
    // Months from either side are taken, so a stored month with no source rows is checked as well
    // as a posted month that has no stored row.
    QSet<MonthKey> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys.insert(it.key());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        keys.insert(it.key());
    QList<MonthKey> ordered(keys.begin(), keys.end());
    // The set has no order, while the running net is only right when each ledger's months follow
    // one another from the earliest on.
    std::sort(ordered.begin(), ordered.end());
    int ledger = 0;
    Money net;
    QPair<Money, Money> storedEnd;
    for (int i = 0; i < ordered.size(); ++i) {
        const MonthKey key = ordered[i];
        // Each ledger starts from zero; nothing is carried over from the ledger before it.
        if (i == 0 || key.first != ledger) {
            ledger = key.first;
            net = Money();
            storedEnd = {};
        }
        const QPair<Money, Money> move = expected.value(key);
        net += move.first - move.second;
        QPair<Money, Money> trans;
        // Without a stored row the movements count as zero and the closing stays that of the last
        // stored month. After a closing of 100/0, an unstored month with a credit of 30 reports
        // movements 0/0 against 0/30 and closing 100/0 against 70/0.
        if (stored.contains(key)) {
            const Month &month = stored[key];
            trans = {month.trans[0], month.trans[1]};
            storedEnd = {month.end[0], month.end[1]};
        }
        const QString where = LedgerName(ledger) + QStringLiteral(" month ") + QString::number(key.second);
        if (trans != move)
            differences.append(where + QStringLiteral(": movements ") + Text(trans.first, trans.second)
                               + QStringLiteral(", recomputed ") + Text(move.first, move.second));
        if (storedEnd != Net(net))
            differences.append(where + QStringLiteral(": closing ") + Text(storedEnd.first, storedEnd.second)
                               + QStringLiteral(", recomputed ") + Text(Net(net).first, Net(net).second));
    }
}

// Adds up a tenant's recomputed movements over all months and compares the net, put on one side,
// with the totals in the tenant's row. Debits of 500 and credits of 200 must be stored as 300/0.
void CompareTenants(TDbConnection &db, QStringList &differences)
{
    QMap<int, Money> owed;
    const QMap<MonthKey, QPair<Money, Money>> moves = ExpectedMovements(db);
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        // The cash ledger shares the map but belongs to no tenant.
        if (it.key().first != kCashLedger)
            owed[it.key().first] += it.value().first - it.value().second;
    }
    QSqlQuery tenants = db.exec(QStringLiteral("SELECT Tenant_id, Debits, Credits FROM Tenants"));
    while (tenants.next()) {
        const QPair<Money, Money> stored{M(tenants, 1), M(tenants, 2)};
        // A tenant without any movement gets a zero amount here, so the stored totals must be 0/0.
        const QPair<Money, Money> expected = Net(owed.value(tenants.value(0).toInt()));
        if (stored != expected)
            differences.append(QStringLiteral("tenant %1 totals ").arg(tenants.value(0).toInt())
                               + Text(stored.first, stored.second) + QStringLiteral(", recomputed ")
                               + Text(expected.first, expected.second));
    }
}

// Has the database compute the voucher sums beside the stored lease columns, so each row carries
// both halves of the comparison.
void CompareLeases(TDbConnection &db, QStringList &differences)
{
    // The select order matters: columns 1 to 3 are stored and columns 4 to 6 are their recomputed
    // partners in the same order. Ordinary vouchers count as credits less debits, while the
    // insurance types keep credits and debits apart.
    QSqlQuery leases = db.exec(QStringLiteral(
        "SELECT Lease_ID, Credits, InsuranceCredits, InsuranceDebits, "
        "(SELECT SUM(Credits) - SUM(Debits) FROM Vouchers V WHERE V.Lease_ID = Lease.Lease_ID AND V.Deleted = 0 "
        "AND V.Voucher_type BETWEEN 0 AND 4), "
        "(SELECT SUM(Credits) FROM Vouchers V WHERE V.Lease_ID = Lease.Lease_ID AND V.Deleted = 0 "
        "AND V.Voucher_type BETWEEN 5 AND 8), "
        "(SELECT SUM(Debits) FROM Vouchers V WHERE V.Lease_ID = Lease.Lease_ID AND V.Deleted = 0 "
        "AND V.Voucher_type BETWEEN 5 AND 8) FROM Lease"));
    while (leases.next()) {
        for (int column = 1; column <= 3; ++column) {
            // Column 2, InsuranceCredits, is checked against column 5, the credit sum of types 5
            // to 8. SUM gives NULL for a lease without such vouchers, so both sides go through the
            // same conversion to Money before they are compared.
            if (M(leases, column) != M(leases, column + 3))
                differences.append(QStringLiteral("lease %1 column %2: %3, recomputed %4")
                                       .arg(leases.value(0).toInt())
                                       .arg(column)
                                       .arg(M(leases, column).toString(), M(leases, column + 3).toString()));
        }
    }
}

} // namespace

// Rebuilds the cash box figures from the vouchers and compares them with the day rows and the
// total rows at once. A total is kept under day 0, which lets one map hold both kinds.
QStringList CashBoxDifferences(TDbConnection &db)
{
    QStringList differences;
    using DayKey = std::tuple<int, int, int>; // box, user, day (0 for the total)
    QMap<DayKey, Money> expected;
    QSqlQuery vouchers = db.exec(QStringLiteral(
        "SELECT Voucher_type, Pay_method, User_id, Voucher_date, Credits, Debits FROM Vouchers WHERE Deleted = 0"));
    while (vouchers.next()) {
        // There is no break after a match, because a voucher may count in more than one set and
        // must then be added to each box.
        for (const TVoucherSet *set : kBoxSets) {
            if (!CountsInSet(*set, vouchers.value(0).toInt(), vouchers.value(1).toInt()))
                continue;
            // Boxes count credits less debits, the opposite sign to the tenant and cash ledgers
            // above.
            const Money net = M(vouchers, 4) - M(vouchers, 5);
            expected[{set->box, vouchers.value(2).toInt(), vouchers.value(3).toInt()}] += net;
            // A credit of 80 on 20240315 adds 80 under that day and 80 under day 0, so the total
            // is the sum of the user's days in that box.
            expected[{set->box, vouchers.value(2).toInt(), 0}] += net;
        }
    }
    QMap<DayKey, Money> stored;
    QSqlQuery days = db.exec(QStringLiteral("SELECT Box_id, User_id, Voucher_date, Net FROM Cash_box_days"));
    while (days.next())
        stored[{days.value(0).toInt(), days.value(1).toInt(), days.value(2).toInt()}] += M(days, 3);
    QSqlQuery totals = db.exec(QStringLiteral("SELECT Box_id, User_id, Net FROM Cash_box_totals"));
    while (totals.next())
        stored[{totals.value(0).toInt(), totals.value(1).toInt(), 0}] += M(totals, 2);
    // Zero entries are dropped on both sides, so a stored row of zero and a missing row count as
    // equal.
    expected.removeIf([](const auto &entry) { return entry.value() == Money(); });
    stored.removeIf([](const auto &entry) { return entry.value() == Money(); });
    if (stored == expected)
        return differences;
    // A key present in both maps is visited twice and yields the same text twice; the duplicates
    // are removed after the loop.
    for (const DayKey &key : (stored.keys() + expected.keys())) {
        if (stored.value(key) != expected.value(key))
            differences.append(
                QStringLiteral("cash box %1 user %2 %3: %4, recomputed %5")
                    .arg(std::get<0>(key))
                    .arg(std::get<1>(key))
                    .arg(std::get<2>(key) == 0 ? QStringLiteral("total") : QString::number(std::get<2>(key)),
                         stored.value(key).toString(), expected.value(key).toString()));
    }
    differences.removeDuplicates();
    return differences;
}

// Tells whether a statement begins by inserting into, updating or deleting from Vouchers, in any
// letter case. The closing word boundary keeps out longer table names that merely start with that
// word, and a SELECT on the table does not match.
bool WritesVouchers(const QString &sql)
{
    static const QRegularExpression writes(QStringLiteral("^\\s*(INSERT INTO|UPDATE|DELETE FROM) Vouchers\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return sql.contains(writes);
}

// Compares stored figures with recomputed ones only. The rules that stored months must keep among
// themselves are checked by LedgerRuleFaults, and Faults runs both.
QStringList AccountingDifferences(TDbConnection &db)
{
    QStringList differences;
    CompareLedgers(db, differences);
    CompareTenants(db, differences);
    CompareLeases(db, differences);
    differences += CashBoxDifferences(db);
    return differences;
}

void AccountingTest::SetUp()
{
    ASSERT_TRUE(m_db.error().isEmpty()) << m_db.error().toStdString();
    // The settings and the schema are in place before the admin object is made, since that object
    // opens the database by itself when it is given the name.
    WriteServerDBSettings(SettingsOf(m_db.params(), QString()));
    {
        TDbConnection &db = m_db.connection();
        RunStatementsInTransaction(db, DatabaseCreateSql(db.dialect()));
    }
    // Creation, use and destruction of the admin object all go through Run, so new code that
    // touches m_admin should do the same.
    Run([this] {
        m_admin = std::make_unique<TMethodAdmin>();
        m_admin->setDbName(EncodeFreeText(m_db.params().databaseName));
    });
    ASSERT_TRUE(Run([this] { return m_admin->Connection().Connected(); }))
        << Run([this] { return m_admin->ErrorMessage(); }).toStdString();
}

void AccountingTest::TearDown()
{
    // The admin object goes first, while the session that Run works with is still there.
    Run([this] { m_admin.reset(); });
    m_session.end();
}

// Runs the statements directly on the database, past the admin methods. Cash boxes are rebuilt
// when a statement writes vouchers; ledger months, tenant totals and lease sums are not touched
// here, so a test that seeds vouchers and then calls Faults must seed those as well.
void AccountingTest::Seed(const QStringList &statements)
{
    TDbConnection &db = m_db.connection();
    RunStatementsInTransaction(db, statements);
    if (std::any_of(statements.cbegin(), statements.cend(), WritesVouchers))
        RebuildCashBoxes(db);
}

QVariant AccountingTest::Scalar(const QString &sql)
{
    return m_db.connection().scalar(sql);
}

Money AccountingTest::MoneyOf(const QString &sql)
{
    return MoneyFromDbValue(Scalar(sql));
}

// Replaces the three rates, deleting the old rows first so that a test can call it repeatedly.
void AccountingTest::SetTaxRates(const QString &vat, const QString &tourism, const QString &municipality)
{
    QStringList statements{QStringLiteral("DELETE FROM Settings WHERE Setting_id IN (248, 250, 251)")};
    // The first arg call fills both places marked %1, so id 248 is also named 'Tax248'; the second
    // fills in the rate.
    for (const auto &[id, value] : {qMakePair(248, vat), qMakePair(250, tourism), qMakePair(251, municipality)})
        statements.append(QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (%1, "
                                         "'Tax%1', '%2')")
                              .arg(id)
                              .arg(value));
    Seed(statements);
}

namespace {

// Opens "Select * From <table>[ Where <condition>]" through the session's provider, lets the
// change act on the data set, applies it: the session's error text.
QString Apply(TMethodAdmin &admin, const QString &table, const QString &condition,
              const std::function<void(TClientDataSet &)> &change, QVariantMap *row = nullptr)
{
    QString sql = QStringLiteral("Select * From ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" Where ") + condition;
    // The provider is registered under the name GeneralTable, and the data set must ask for that
    // same name below.
    if (!admin.SetProviderSQLEncr(LetterPairEncode(QStringLiteral("GeneralTable")), EncodeFreeText(sql), QString()))
        return admin.ErrorMessage();
    TClientDataSet data;
    data.SetProvider(admin.dataProvider());
    data.SetProviderName(QStringLiteral("GeneralTable"));
    data.Open();
    change(data);
    // No errors are tolerated, and a result of zero means that none occurred. The row is copied
    // out only then, with lower-case keys, so on failure the caller's map is left as it was.
    if (data.ApplyUpdates(0) == 0) {
        for (const TField *field : data.Fields()) {
            if (row)
                row->insert(field->FieldName().toLower(), field->Value());
        }
        return QString();
    }
    const QString error = admin.ErrorMessage();
    // Success is signalled by an empty text, so a failure without a message still has to return
    // something.
    return error.isEmpty() ? QStringLiteral("refused") : error;
}

// Fields are set in the alphabetical order of their names, because QVariantMap sorts its keys, not
// in the order the test wrote them.
void SetValues(TClientDataSet &data, const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        data.FieldByName(it.key())->SetValue(it.value());
}

} // namespace

// Builds a voucher row ready for Insert. Pay method 1 also gets a check number, bank and date,
// with the check dated like the voucher; pay method 2 gets only a number in Check_id; other
// methods get neither.
QVariantMap VoucherValues(int type, int date, int payMethod, int user, const QVariant &debits, const QVariant &credits,
                          int tenant, int lease)
{
    QVariantMap values{{QStringLiteral("Voucher_id"), 0},         {QStringLiteral("Voucher_type"), type},
                       {QStringLiteral("Voucher_date"), date},    {QStringLiteral("Voucher_time"), 900},
                       {QStringLiteral("Pay_method"), payMethod}, {QStringLiteral("User_id"), user},
                       {QStringLiteral("Debits"), debits},        {QStringLiteral("Credits"), credits},
                       {QStringLiteral("Tenant_id"), tenant},     {QStringLiteral("Lease_ID"), lease}};
    if (payMethod == 1) {
        values.insert(QStringLiteral("Check_id"), QStringLiteral("100234"));
        values.insert(QStringLiteral("Check_bank"), QStringLiteral("Bank"));
        values.insert(QStringLiteral("Check_date"), date);
    } else if (payMethod == 2) {
        values.insert(QStringLiteral("Check_id"), QStringLiteral("4111"));
    }
    return values;
}

// Creates estate 1 with units 1 to 9, the places LeaseValues refers to; a unit number outside that
// range has no row here.
QStringList LeasePlacesSql()
{
    QStringList statements{QStringLiteral("INSERT INTO Estates (Estate_id, Section) VALUES (1, 'Estate one')")};
    for (int unit = 1; unit <= 9; ++unit)
        statements << QStringLiteral("INSERT INTO Units (Estate_ID, Unit_Id, Status) VALUES (1, %1, 2)").arg(unit);
    return statements;
}

// Gives a lease in estate 1 for the year 2024. Entries in more replace the defaults of the same
// name, but keys are case-sensitive, so they must be spelled as here or the field ends up in the
// map twice.
QVariantMap LeaseValues(int lease, int tenant, int unit, const QVariantMap &more)
{
    QVariantMap values{{QStringLiteral("Lease_ID"), lease},   {QStringLiteral("Estate_id"), 1},
                       {QStringLiteral("Unit_id"), unit},     {QStringLiteral("Tenant_id"), tenant},
                       {QStringLiteral("Date_in"), 20240101}, {QStringLiteral("Date_Out"), 20241231}};
    for (auto it = more.begin(); it != more.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// User 7 becomes a row with User_id 7, Parent_id 100 and the name 'user 7'.
QStringList TransferUsersSql(const QList<int> &users)
{
    QStringList statements;
    for (const int user : users)
        statements << QStringLiteral("INSERT INTO secUsers (User_id, Parent_id, User_name) VALUES (%1, 100, 'user %1')")
                          .arg(user);
    return statements;
}

// The condition 1 = 0 opens the table with its columns but no rows, so the appended row is the
// only change that is applied.
QString InsertRow(TMethodAdmin &admin, const QString &table, const QVariantMap &values, QVariantMap *row)
{
    return Apply(
        admin, table, QStringLiteral("1 = 0"),
        [&](TClientDataSet &data) {
            data.Append();
            SetValues(data, values);
            data.Post();
        },
        row);
}

// Registers the admin and login methods before the server starts, so they are there for the first
// caller. Port 0 lets the system choose a free port, which keeps test runs from colliding; port()
// tells which one it was.
TAdminServer::TAdminServer()
{
    TRpcServerSettings settings;
    settings.listenAddress = QStringLiteral("127.0.0.1");
    settings.tcpPort = 0;
    settings.httpPort = 0;
    m_server = std::make_unique<TRpcServer>(settings);
    RegisterMethodAdmin(m_server->dispatcher());
    RegisterTestLogin(m_server->dispatcher());
    m_server->start();
}

TAdminServer::~TAdminServer()
{
    m_server->stop();
}

quint16 TAdminServer::port() const
{
    return m_server->tcpPort();
}

// Connects over loopback and names the database before logging in. Each object has its own
// connection, so several can act as separate clients of one TAdminServer.
TWireAdmin::TWireAdmin(quint16 port, const QString &database)
{
    TRpcConnectionParams params;
    params.host = QStringLiteral("127.0.0.1");
    params.port = port;
    params.callTimeoutMs = 60000;
    m_connection = std::make_unique<TRpcConnection>(params);
    m_connection->open();
    m_connection->invoke("TMethodAdmin.setDbName", EncodeFreeText(database));
    m_connection->invoke("TTestLogin.Administrator");
}

TWireAdmin::~TWireAdmin()
{
    m_connection->close();
}

// Follows the same steps as the in-process Apply, but with every admin call sent over the
// connection. The condition must not be empty, as the Where is written in any case. A caller can
// pass its own provider to stand between the data set and the server.
QString TWireAdmin::Apply(const QString &table, const QString &condition,
                          const std::function<void(TClientDataSet &)> &change, QVariantMap *row,
                          IDataProvider *provider)
{
    const QString sql = QStringLiteral("Select * From ") + table + QStringLiteral(" Where ") + condition;
    if (!m_connection->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(QStringLiteral("GeneralTable")),
                                    EncodeFreeText(sql), QString()))
        return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
    // Declared before the data set so that it is destroyed after it; the data set may point to it.
    TRemoteProvider remote(*m_connection, QStringLiteral("TMethodAdmin"));
    TClientDataSet data;
    data.SetProvider(provider ? provider : &remote);
    data.SetProviderName(QStringLiteral("GeneralTable"));
    data.Open();
    change(data);
    if (data.ApplyUpdates(0) != 0) {
        const QString error = m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
        return error.isEmpty() ? QStringLiteral("refused") : error;
    }
    if (row) {
        for (const TField *field : data.Fields())
            row->insert(field->FieldName().toLower(), field->Value());
    }
    return QString();
}

QString TWireAdmin::Insert(const QString &table, const QVariantMap &values, QVariantMap *row, IDataProvider *provider)
{
    return Apply(
        table, QStringLiteral("1 = 0"),
        [&](TClientDataSet &data) {
            data.Append();
            SetValues(data, values);
            data.Post();
        },
        row, provider);
}

// Edits the row on which the data set stands after opening, so the condition should select exactly
// the row meant.
QString TWireAdmin::Modify(const QString &table, const QString &condition, const QVariantMap &values)
{
    return Apply(table, condition, [&](TClientDataSet &data) {
        data.Edit();
        SetValues(data, values);
        data.Post();
    });
}

QString AccountingTest::Insert(const QString &table, const QVariantMap &values, QVariantMap *row)
{
    return Run([&] { return InsertRow(admin(), table, values, row); });
}

QString AccountingTest::Modify(const QString &table, const QString &condition, const QVariantMap &values)
{
    return Run([&] {
        return Apply(admin(), table, condition, [&](TClientDataSet &data) {
            data.Edit();
            SetValues(data, values);
            data.Post();
        });
    });
}

// Deletes one row, the current one after opening, even if the condition matches more.
QString AccountingTest::Remove(const QString &table, const QString &condition)
{
    return Run([&] { return Apply(admin(), table, condition, [](TClientDataSet &data) { data.Delete(); }); });
}

// Empty when the figures agree with their sources and the stored months are consistent; otherwise
// one finding per line, ready to show in a failed assertion.
QString AccountingTest::Faults()
{
    TDbConnection &db = m_db.connection();
    return (AccountingDifferences(db) + LedgerRuleFaults(db)).join(u'\n');
}

// Builds the smallest row the schema accepts by its key and not-null rules, with the given column
// set to the given value. The table must be one that DatabaseSchema knows, since the result of the
// lookup is used at once.
QVariantMap MinimalRow(const QString &table, const QString &column, const QVariant &value)
{
    const TDbTable *schema = DatabaseSchema().table(table);
    QVariantMap row{{column, value}};
    for (const TDbColumn &each : schema->columns) {
        // A not-null column with a default can be left out, but a primary key column is filled in
        // even then.
        const bool needed = schema->primaryKey.contains(each.name, Qt::CaseInsensitive)
            || (each.notNull && each.defaultValue.isEmpty());
        // Compared without regard to case, so the caller's spelling of the column stays and no
        // second entry for it is added.
        if (!needed || each.name.compare(column, Qt::CaseInsensitive) == 0)
            continue;
        const bool number = each.type == TDbType::Integer || each.type == TDbType::SmallInt
            || each.type == TDbType::TinyInt;
        row.insert(each.name, number ? QVariant(1) : QVariant(QStringLiteral("k")));
    }
    return row;
}

// The value is inserted as SQL text, so a string must bring its own quotes. For a column C with
// value 5, an integer key Id and a required text Name the result lists C, Id, Name with 5, 1, 'k'.
QString MinimalRowSql(const QString &table, const QString &column, const QString &value)
{
    QStringList columns{column};
    QStringList values{value};
    const QVariantMap row = MinimalRow(table, column, QVariant());
    for (auto it = row.begin(); it != row.end(); ++it) {
        // The row holds this column with an empty placeholder; its real value already stands first
        // in both lists.
        if (it.key() == column)
            continue;
        columns.append(it.key());
        values.append(it->typeId() == QMetaType::Int ? it->toString() : QStringLiteral("'%1'").arg(it->toString()));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Checks the stored months only against each other: each opening equals the closing before it, a
// ledger's first opening is zero, no balance stands on both sides, and the closing follows from
// opening and movements.
QStringList LedgerRuleFaults(TDbConnection &db)
{
    QStringList faults;
    const QMap<MonthKey, Month> months = StoredMonths(db);
    int ledger = 0;
    QPair<Money, Money> previousEnd;
    bool first = true;
    for (auto it = months.begin(); it != months.end(); ++it) {
        const Month &month = it.value();
        if (first || it.key().first != ledger) {
            ledger = it.key().first;
            previousEnd = {};
        }
        first = false;
        const QString where = LedgerName(ledger) + QStringLiteral(" month ") + QString::number(it.key().second);
        if (month.start[0] != Money() && month.start[1] != Money())
            faults.append(where + QStringLiteral(": opening on both sides"));
        if (month.end[0] != Money() && month.end[1] != Money())
            faults.append(where + QStringLiteral(": closing on both sides"));
        // The month before is the previous stored row of the ledger, so months without a row in
        // between are allowed.
        if (QPair<Money, Money>{month.start[0], month.start[1]} != previousEnd)
            faults.append(where + QStringLiteral(": opening ") + Text(month.start[0], month.start[1])
                          + QStringLiteral(" after closing ") + Text(previousEnd.first, previousEnd.second));
        // An opening of 100/0 with movements 20/50 nets to 70, so the closing must be 70/0.
        const QPair<Money, Money> end = Net(month.start[0] - month.start[1] + month.trans[0] - month.trans[1]);
        if (QPair<Money, Money>{month.end[0], month.end[1]} != end)
            faults.append(where + QStringLiteral(": closing ") + Text(month.end[0], month.end[1])
                          + QStringLiteral(" after opening and movements ") + Text(end.first, end.second));
        // Carries on the stored closing, not the computed one, so one wrong closing is not
        // reported again in each later month that builds on it.
        previousEnd = {month.end[0], month.end[1]};
    }
    return faults;
}

} // namespace vhtest
