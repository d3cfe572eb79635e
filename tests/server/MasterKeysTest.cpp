// The server's taking of a new master row's key when the key the client numbered is already
// taken: each master table on both engines, the key that comes back to the client's data set,
// and two sessions adding rows at once.

#include "db/DbConnection.h"
#include "server/Master_Keys.h"
#include "server/base/Server_Schema.h"
#include "support/AccountingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vhtest;

namespace {

QString KeyText(const TMasterKey &key)
{
    return QStringLiteral("%1.%2").arg(QLatin1String(key.Table), QLatin1String(key.Key));
}

// A key that is not in its table's primary key (with its group) would let two rows share it on
// an engine, and the rows that name one of them would name both. (Units are keyed by estate and
// unit, while their unit numbers run over the whole table: the hook keeps those distinct.)
TEST(MasterKeyTable, EveryKeyIsInItsTablesPrimaryKey)
{
    for (const TMasterKey &key : MasterKeys()) {
        SCOPED_TRACE(KeyText(key).toStdString());
        const TDbTable *table = DatabaseSchema().table(QLatin1String(key.Table));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->primaryKey.contains(QLatin1String(key.Key), Qt::CaseInsensitive));
        // A key numbered within a group that is not in the primary key must be free within the
        // rest of the primary key too (AlsoFreeWithin).
        if (key.Group) {
            const char *inKey = key.AlsoFreeWithin ? key.AlsoFreeWithin : key.Group;
            EXPECT_TRUE(table->primaryKey.contains(QLatin1String(inKey), Qt::CaseInsensitive));
        }
    }
}

class MasterKeyTest : public AccountingTest
{
protected:
    // The table emptied (list 6 of Lists only), then rows with keys 3 and 5 (in list 6).
    void SeedKeys(const TMasterKey &key)
    {
        const QString table = QLatin1String(key.Table);
        QString empty = QStringLiteral("DELETE FROM ") + table;
        if (key.Group)
            empty += QStringLiteral(" WHERE %1 = 6").arg(QLatin1String(key.Group));
        QStringList statements{empty};
        for (int taken : {3, 5}) {
            QVariantMap row = MinimalRow(table, QLatin1String(key.Key), taken);
            if (key.Group)
                row.insert(QLatin1String(key.Group), 6);
            statements.append(InsertSql(table, row));
        }
        Seed(statements);
    }

    static QString InsertSql(const QString &table, const QVariantMap &row)
    {
        QStringList values;
        for (const QVariant &value : row)
            values.append(value.typeId() == QMetaType::Int ? value.toString()
                                                           : QStringLiteral("'%1'").arg(value.toString()));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, row.keys().join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }
};

// Each master table: a taken key becomes one more than the largest, a free key stays; the data
// set holds the key the row got, and the row is stored under it.
TEST_P(MasterKeyTest, ATakenKeyBecomesTheNextFreeOne)
{
    const struct
    {
        int sent;
        int got;
    } cases[] = {{3, 6}, {5, 6}, {4, 4}, {9, 9}};
    for (const TMasterKey &key : MasterKeys()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(QString(KeyText(key) + QStringLiteral(" sent %1").arg(c.sent)).toStdString());
            SeedKeys(key);
            const QString table = QLatin1String(key.Table);
            QVariantMap values = MinimalRow(table, QLatin1String(key.Key), c.sent);
            if (key.Group)
                values.insert(QLatin1String(key.Group), 6);
            if (table == QLatin1String("Lease")) {
                // A lease is saved with its estate, unit and tenant there and both its dates.
                Seed(QStringList{QStringLiteral("DELETE FROM Units WHERE Estate_ID = 1"),
                                 QStringLiteral("DELETE FROM Estates WHERE Estate_id = 1"),
                                 QStringLiteral("DELETE FROM Tenants WHERE Tenant_id = 1"),
                                 QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)")}
                     + LeasePlacesSql());
                values = LeaseValues(c.sent, 1, 1);
            } else if (table == QLatin1String("Units")) {
                // A unit is saved into an estate that exists.
                Seed(QStringList{QStringLiteral("INSERT INTO Estates (Estate_id) SELECT 1 WHERE NOT EXISTS "
                                                "(SELECT 1 FROM Estates WHERE Estate_id = 1)")});
            }
            QVariantMap row;
            ASSERT_EQ(Insert(table, values, &row), QString());
            EXPECT_EQ(row.value(QString::fromLatin1(key.Key).toLower()).toInt(), c.got);
            QString where = QStringLiteral("%1 = %2").arg(QLatin1String(key.Key)).arg(c.got);
            if (key.Group)
                where += QStringLiteral(" AND %1 = 6").arg(QLatin1String(key.Group));
            EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt(), 1);
        }
    }
}

// Keys of a list are numbered within the list: item 1 of list 5 is taken, and the next free item
// of list 5 is one more than list 5's largest, whatever other lists hold.
TEST_P(MasterKeyTest, ListItemsAreNumberedWithinTheirList)
{
    Seed({QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (6, 40, 'a', 'b')")});
    const int largest = Scalar(QStringLiteral("SELECT MAX(Item_Id) FROM Lists WHERE List_Id = 5")).toInt();
    QVariantMap row;
    ASSERT_EQ(Insert(QStringLiteral("Lists"), {{"List_Id", 5}, {"Item_Id", 1}, {"Name_a", "x"}, {"Name_e", "y"}}, &row),
              QString());
    EXPECT_EQ(row.value(QStringLiteral("item_id")).toInt(), largest + 1);
}

// A new area's code is its key's text: it follows the key when the key moves, and a code the
// user typed stays.
TEST_P(MasterKeyTest, AnAreaCodeFollowsItsKey)
{
    const struct
    {
        const char *code;
        const char *stored;
    } cases[] = {{"3", "6"}, {" 3", "6"}, {"N-3", "N-3"}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        SeedKeys(MasterKeys()[1]);
        QVariantMap row;
        ASSERT_EQ(Insert(QStringLiteral("Areas"), {{"Area_id", 3}, {"Area_Code", QString::fromUtf8(c.code)}}, &row),
                  QString());
        EXPECT_EQ(row.value(QStringLiteral("area_id")).toInt(), 6);
        EXPECT_EQ(row.value(QStringLiteral("area_code")).toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT Area_Code FROM Areas WHERE Area_id = 6")).toString(),
                  QString::fromUtf8(c.stored));
    }
}

// Two sessions add tenants at once, each numbering every new row with a key the other one has
// already used: every insert succeeds, each row gets a key of its own, and each session's data
// set holds the key its row got.
TEST_P(MasterKeyTest, TwoSessionsAddingAtOnceGetDistinctKeys)
{
    Seed({QStringLiteral("DELETE FROM Tenants")});
    TRpcSession otherSession{QStringLiteral("other-session"), {}};
    std::unique_ptr<TMethodAdmin> other;
    RunOn(otherSession, [&] {
        other = std::make_unique<TMethodAdmin>();
        other->setDbName(EncodeFreeText(m_db.params().databaseName));
    });

    constexpr int kRows = 25;
    const auto addRows = [](TMethodAdmin &admin) {
        QStringList results;
        for (int i = 0; i < kRows; ++i) {
            QVariantMap row;
            const QString error = InsertRow(admin, QStringLiteral("Tenants"), {{"Tenant_id", 1}, {"Name_e", "t"}},
                                            &row);
            results.append(error.isEmpty() ? row.value(QStringLiteral("tenant_id")).toString() : error);
        }
        return results;
    };
    QStringList mine, theirs;
    std::thread first([&] { mine = RunOn(m_session, [&] { return addRows(admin()); }); });
    std::thread second([&] { theirs = RunOn(otherSession, [&] { return addRows(*other); }); });
    first.join();
    second.join();
    RunOn(otherSession, [&] { other.reset(); });
    otherSession.end();

    const QStringList got = mine + theirs;
    std::unique_ptr<TDbConnection> db = m_db.connect();
    QStringList stored = QueryRows(*db, QStringLiteral("SELECT Tenant_id FROM Tenants"));
    QStringList expected;
    for (int key = 1; key <= 2 * kRows; ++key)
        expected.append(QString::number(key));
    QStringList sortedGot = got;
    const auto byNumber = [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); };
    std::sort(sortedGot.begin(), sortedGot.end(), byNumber);
    std::sort(stored.begin(), stored.end(), byNumber);
    EXPECT_EQ(sortedGot, expected) << got.join(u' ').toStdString();
    EXPECT_EQ(stored, expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, MasterKeyTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), EngineName);

} // namespace
