#include "support/DbTestDatabase.h"

#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// A fresh database per test, with a table T (N, Name) of five rows.
class StatementCacheTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
        m_db = m_database->connect();
        m_db->exec(U("CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20))"));
        for (int n = 1; n <= 5; ++n)
            m_db->exec(U("INSERT INTO T (N, Name) VALUES (?, ?)"), {n, U("row %1").arg(n)});
    }

    QList<int> Numbers(TDbConnection &db, int above)
    {
        QList<int> numbers;
        db.forEachRow(U("SELECT N FROM T WHERE N > ? ORDER BY N"), {above},
                      [&](const QSqlQuery &row) { numbers.append(row.value(0).toInt()); });
        return numbers;
    }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<TDbConnection> m_db;
};

// A statement run again is the kept one, and what each run changed is its own; texts that carry
// their own values (every one new) never grow the cache past its bound.
TEST_P(StatementCacheTest, StatementsAreKeptWithinTheBoundAndEachRunReportsItsOwnRows)
{
    const QString rename = U("UPDATE T SET Name = ? WHERE N >= ?");
    struct Case
    {
        int from;
        int changed;
    };
    for (const Case c : {Case{4, 2}, Case{9, 0}, Case{1, 5}})
        EXPECT_EQ(m_db->exec(rename, {U("x"), c.from}).numRowsAffected(), c.changed) << c.from;
    const int kept = m_db->keptStatements();
    EXPECT_EQ(m_db->exec(rename, {U("y"), 5}).numRowsAffected(), 1);
    EXPECT_EQ(m_db->keptStatements(), kept);
    for (int i = 0; i < 300; ++i)
        m_db->scalar(U("SELECT COUNT(*) FROM T WHERE N > ? AND Name <> '%1'").arg(i), {0});
    EXPECT_LE(m_db->keptStatements(), 128);
    EXPECT_EQ(m_db->scalar(U("SELECT Name FROM T WHERE N = ?"), {5}).toString(), U("y"));
}

// A read that runs the same text inside itself gets a statement of its own: neither loses rows.
TEST_P(StatementCacheTest, AReadInsideAReadOfTheSameTextKeepsBothWhole)
{
    QStringList seen;
    m_db->forEachRow(U("SELECT N FROM T WHERE N > ? ORDER BY N"), {2}, [&](const QSqlQuery &row) {
        const int n = row.value(0).toInt();
        QStringList inner;
        for (int m : Numbers(*m_db, n))
            inner.append(QString::number(m));
        seen.append(QString::number(n) + u':' + inner.join(u','));
    });
    EXPECT_EQ(seen.join(u' '), U("3:4,5 4:5 5:"));
    EXPECT_EQ(Numbers(*m_db, 0), QList<int>({1, 2, 3, 4, 5}));
}

// A read that stops after its first row holds nothing open: the connection's next read sees
// what another session wrote meanwhile (a statement left open would keep the old snapshot on
// the file engine).
TEST_P(StatementCacheTest, AReadStoppedEarlyLeavesNothingOpen)
{
    EXPECT_EQ(m_db->scalar(U("SELECT N FROM T WHERE N > ? ORDER BY N"), {0}).toInt(), 1);
    {
        std::unique_ptr<TDbConnection> other = m_database->connect();
        TDbTransaction transaction(*other);
        other->exec(U("INSERT INTO T (N, Name) VALUES (?, ?)"), {6, U("row 6")});
        transaction.commit();
    }
    EXPECT_EQ(m_db->scalar(U("SELECT COUNT(*) FROM T WHERE N > ?"), {0}).toInt(), 6);
    EXPECT_EQ(Numbers(*m_db, 4), QList<int>({5, 6}));
}

// A schema change on another connection of the process reaches this one's kept statements and
// catalogue before its next statement; one undone with its transaction leaves nothing behind.
TEST_P(StatementCacheTest, SchemaChangesDropWhatWasKept)
{
    const QString row = U("SELECT * FROM T WHERE N = ?");
    int columns = 0;
    m_db->forEachRow(row, {1}, [&](const QSqlQuery &query) { columns = query.record().count(); });
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(m_db->catalogue().columns(U("t")).size(), 2);
    EXPECT_EQ(DeclaredTextLengths(*m_db, U("T")).value(U("name")), 20);
    {
        std::unique_ptr<TDbConnection> other = m_database->connect();
        other->exec(U("ALTER TABLE T ADD COLUMN City VARCHAR(30)"));
    }
    m_db->forEachRow(row, {1}, [&](const QSqlQuery &query) { columns = query.record().count(); });
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(m_db->catalogue().columns(U("T")).size(), 3);
    EXPECT_EQ(DeclaredTextLengths(*m_db, U("T")).value(U("city")), 30);

    {
        TDbTransaction transaction(*m_db);
        m_db->exec(U("CREATE TABLE Later (K INTEGER)"));
        EXPECT_TRUE(m_db->catalogue().tableNames().contains(U("Later"), Qt::CaseInsensitive));
    } // rolled back
    EXPECT_FALSE(m_db->catalogue().tableNames().contains(U("Later"), Qt::CaseInsensitive));
    EXPECT_FALSE(m_db->dialect().tableExists(*m_db, U("Later")));
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementCacheTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
