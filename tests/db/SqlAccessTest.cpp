// What a client statement does, learnt on the empty copy without running it: the tables and
// columns it reads and writes; what no client statement may do is refused; tables made later are
// learnt from the catalogue, again after their columns changed; an insert's values are learnt by
// running it on the copy. Classifiers share one copy of the tables, each with the tables it learnt
// of its own, also on a connection an earlier classifier gave back; the copy of a database is made
// once and again after a schema change.

#include "core/Exception.h"
#include "db/SqlAccess.h"
#include "tests/support/DbTestDatabase.h"

#include <QMap>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

TDbColumn Column(const char *name, TDbType type, int length = 0, const char *defaultValue = "")
{
    TDbColumn column;
    column.name = QString::fromLatin1(name);
    column.type = type;
    column.length = length;
    column.defaultValue = QString::fromLatin1(defaultValue);
    return column;
}

TDbSchema SmallSchema()
{
    TDbTable lists;
    lists.name = QStringLiteral("Lists");
    lists.columns = {Column("Item_Id", TDbType::Integer), Column("Name_e", TDbType::VarChar, 50)};
    TDbTable tenants;
    tenants.name = QStringLiteral("Tenants");
    tenants.columns = {Column("Tenant_id", TDbType::Integer), Column("Name_a", TDbType::VarChar, 50),
                       Column("Credits", TDbType::Money, 0, "0")};
    return TDbSchema{{lists, tenants}};
}

using K = TSqlAccessKind;

// The accesses as sorted texts "kind table column", for comparing and reading.
QStringList Texts(const QList<TSqlAccess> &accesses)
{
    QStringList texts;
    for (const TSqlAccess &access : accesses)
        texts.append(QStringLiteral("%1 %2 %3").arg(int(access.kind)).arg(access.table, access.column).trimmed());
    texts.sort();
    return texts;
}

TEST(SqlAccess, StatementsAreClassifiedByTableAndColumn)
{
    TSqlAccessClassifier classifier(SmallSchema());
    const struct
    {
        const char *sql;
        QList<TSqlAccess> accesses;
    } cases[] = {
        {"SELECT Name_e FROM Lists", {{K::Read, "Lists", "Name_e"}}},
        {"UPDATE Lists SET Name_e = 'x' WHERE Item_Id = 1",
         {{K::Update, "Lists", "Name_e"}, {K::Read, "Lists", "Item_Id"}}},
        {"DELETE FROM [Lists] WHERE Item_Id IN (SELECT Tenant_id FROM Tenants)",
         {{K::Delete, "Lists", ""}, {K::Read, "Lists", "Item_Id"}, {K::Read, "Tenants", "Tenant_id"}}},
        {"INSERT INTO Tenants (Tenant_id, Name_a) VALUES (1, 'a')", {{K::Insert, "Tenants", ""}}},
        {"SELECT 1", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Texts(classifier.classify(QString::fromUtf8(c.sql))), Texts(c.accesses));
    }
}

TEST(SqlAccess, WhatNoClientStatementMayDoIsRefused)
{
    TSqlAccessClassifier classifier(SmallSchema());
    for (const char *sql : {"BEGIN", "COMMIT", "SAVEPOINT a", "PRAGMA writable_schema = 1", "ATTACH DATABASE 'x' AS x",
                            "CREATE TABLE Mine (a int)", "DROP TABLE Lists", "ALTER TABLE Lists ADD b int",
                            "CREATE TRIGGER t AFTER INSERT ON Lists BEGIN DELETE FROM Tenants; END",
                            "SELECT * FROM sqlite_master", "SELECT pg_sleep(1)", "SELECT * FROM NoSuchTable",
                            "SELECT NoSuchColumn FROM Lists", "SELECT 1; SELECT 2", "SELEC 1"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(classifier.classify(QString::fromUtf8(sql)), Exception);
    }
}

TEST(SqlAccess, TablesMadeLaterAreLearntAgainWhenTheirColumnsChange)
{
    QMap<QString, QStringList> catalogue{{QStringLiteral("mine"), {QStringLiteral("a")}}};
    TSqlAccessClassifier classifier(SmallSchema(),
                                    [&](const QString &table) { return catalogue.value(table.toLower()); });
    EXPECT_EQ(Texts(classifier.classify(QStringLiteral("SELECT a FROM Mine"))), Texts({{K::Read, "Mine", "a"}}));
    catalogue[QStringLiteral("mine")] = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(Texts(classifier.classify(QStringLiteral("UPDATE Mine SET b = 1"))), Texts({{K::Update, "Mine", "b"}}));
    EXPECT_THROW(classifier.classify(QStringLiteral("SELECT c FROM Mine")), Exception);
}

TEST(SqlAccess, AnInsertsValuesAreLearntOnTheCopy)
{
    TSqlAccessClassifier classifier(SmallSchema());
    const QStringList amounts{QStringLiteral("Credits")};
    const struct
    {
        const char *sql;
        QStringList given;
    } cases[] = {
        {"INSERT INTO Tenants (Tenant_id, Name_a) VALUES (1, 'a')", {}},
        {"INSERT INTO Tenants (Tenant_id, Credits) VALUES (1, 0), (2, 0.0)", {}},
        {"INSERT INTO Tenants (Tenant_id, Credits) VALUES (1, 0), (2, 5)", {"Credits"}},
        {"INSERT INTO Tenants VALUES (1, 'a', '12.5')", {"Credits"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(classifier.insertedValues(QString::fromUtf8(c.sql), QStringLiteral("Tenants"), amounts), c.given);
    }
    // Nothing stays on the copy.
    EXPECT_EQ(classifier.insertedValues(QStringLiteral("INSERT INTO Tenants (Tenant_id) VALUES (1)"),
                                        QStringLiteral("Tenants"), amounts),
              QStringList());
    EXPECT_THROW(classifier.insertedValues(QStringLiteral("INSERT INTO Tenants (Nothing) VALUES (1)"),
                                           QStringLiteral("Tenants"), amounts),
                 Exception);
}

TEST(SqlAccess, ClassifiersOnOneCopyKeepWhatTheyLearntToThemselves)
{
    const auto copy = std::make_shared<const TSqlSchemaCopy>(SmallSchema());
    // Two sessions whose catalogues give the same user table different columns (it changed
    // between their looks).
    TSqlAccessClassifier first(copy, [](const QString &) { return QStringList{QStringLiteral("a")}; });
    TSqlAccessClassifier second(copy, [](const QString &) { return QStringList{QStringLiteral("b")}; });
    EXPECT_EQ(Texts(first.classify(QStringLiteral("SELECT a FROM Mine"))), Texts({{K::Read, "Mine", "a"}}));
    EXPECT_EQ(Texts(second.classify(QStringLiteral("SELECT b FROM Mine"))), Texts({{K::Read, "Mine", "b"}}));
    EXPECT_THROW(first.classify(QStringLiteral("SELECT b FROM Mine")), Exception);
    // A probe's rows are gone before the other classifier looks; the shared tables stay as made.
    const QStringList amounts{QStringLiteral("Credits")};
    EXPECT_EQ(first.insertedValues(QStringLiteral("INSERT INTO Tenants (Tenant_id, Credits) VALUES (1, 5)"),
                                   QStringLiteral("Tenants"), amounts),
              amounts);
    EXPECT_EQ(second.insertedValues(
                  QStringLiteral("INSERT INTO Tenants (Tenant_id, Credits) SELECT 2, COUNT(*) FROM Tenants"),
                  QStringLiteral("Tenants"), amounts),
              QStringList());
    EXPECT_EQ(Texts(second.classify(QStringLiteral("SELECT Name_e FROM Lists"))),
              Texts({{K::Read, "Lists", "Name_e"}}));
}

TEST(SqlAccess, AConnectionGivenBackCarriesNothingOfItsLastClassifier)
{
    const auto copy = std::make_shared<const TSqlSchemaCopy>(SmallSchema());
    {
        TSqlAccessClassifier first(copy, [](const QString &) { return QStringList{QStringLiteral("a")}; });
        EXPECT_EQ(Texts(first.classify(QStringLiteral("SELECT a FROM Mine"))), Texts({{K::Read, "Mine", "a"}}));
        EXPECT_EQ(first.insertedValues(QStringLiteral("INSERT INTO Tenants (Tenant_id, Credits) VALUES (1, 5)"),
                                       QStringLiteral("Tenants"), {QStringLiteral("Credits")}),
                  QStringList{QStringLiteral("Credits")});
    }
    // The next classifier gets that connection: the user table's columns are learnt again from its
    // own catalogue, and a refusal is still a refusal.
    TSqlAccessClassifier second(copy, [](const QString &) { return QStringList{QStringLiteral("b")}; });
    EXPECT_EQ(Texts(second.classify(QStringLiteral("SELECT b FROM Mine"))), Texts({{K::Read, "Mine", "b"}}));
    EXPECT_THROW(second.classify(QStringLiteral("SELECT a FROM Mine")), Exception);
    EXPECT_THROW(second.classify(QStringLiteral("DROP TABLE Lists")), Exception);
    EXPECT_EQ(Texts(second.classify(QStringLiteral("SELECT Name_e FROM Lists"))),
              Texts({{K::Read, "Lists", "Name_e"}}));

    // A connection left with something of its own (a table, an open transaction, a statement) is
    // closed, not handed on.
    const struct
    {
        const char *left;
    } cases[] = {{"CREATE TEMP TABLE kept (x)"}, {"BEGIN"}, {nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left ? c.left : "an unfinished statement");
        sqlite3 *used = copy->connect();
        sqlite3_stmt *open = nullptr;
        if (c.left)
            ASSERT_EQ(sqlite3_exec(used, c.left, nullptr, nullptr, nullptr), SQLITE_OK);
        else
            ASSERT_EQ(sqlite3_prepare_v2(used, "SELECT 1", -1, &open, nullptr), SQLITE_OK);
        copy->giveBack(used);
        if (open)
            sqlite3_finalize(open); // a statement keeps its connection open until it is finalized
        sqlite3 *next = copy->connect();
        EXPECT_EQ(sqlite3_next_stmt(next, nullptr), nullptr);
        sqlite3_stmt *count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(next, "SELECT count(*) FROM temp.sqlite_master", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 0);
        EXPECT_TRUE(sqlite3_get_autocommit(next));
        sqlite3_finalize(count);
        copy->giveBack(next);
    }
}

TEST(SqlAccess, ADatabasesCopyIsMadeOnceAndAgainAfterASchemaChange)
{
    static const TDbSchema schema = SmallSchema();
    const auto named = [](const char *name) {
        TDbParams params;
        params.engine = DbEngine::Postgres;
        params.host = QStringLiteral("localhost");
        params.databaseName = QString::fromLatin1(name);
        return params;
    };
    const auto copy = SharedSqlSchemaCopy(named("Firm"), schema);
    EXPECT_EQ(SharedSqlSchemaCopy(named("FIRM"), schema), copy);
    EXPECT_NE(SharedSqlSchemaCopy(named("Other"), schema), copy);

    vhtest::TestDatabase database(DbEngine::Sqlite);
    ASSERT_TRUE(database.error().isEmpty()) << database.error().toStdString();
    database.connect()->exec(QStringLiteral("CREATE TABLE Later (a INTEGER)"));
    const auto again = SharedSqlSchemaCopy(named("Firm"), schema);
    EXPECT_NE(again, copy);
    EXPECT_EQ(SharedSqlSchemaCopy(named("Firm"), schema), again);
}

} // namespace
