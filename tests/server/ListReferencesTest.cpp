// The refusal of deleting a program-list item that a master or money row still holds: every row
// of the reference table on both engines, through the session's provider as a client applies.

#include "db/SqlDialect.h"
#include "server/List_References.h"
#include "server/base/Server_Schema.h"
#include "support/AccountingTestSupport.h"

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");

bool IsNumber(TDbType type)
{
    return type == TDbType::Integer || type == TDbType::SmallInt || type == TDbType::TinyInt;
}

QString ItemKey(int listId, int itemId)
{
    return QStringLiteral("List_Id = %1 AND Item_Id = %2").arg(listId).arg(itemId);
}

QString ReferenceText(const TListReference &reference)
{
    return QStringLiteral("%1.%2 (list %3)")
        .arg(QLatin1String(reference.Table), QLatin1String(reference.Column))
        .arg(reference.ListId);
}

// A reference pointing at a table or column the database does not have would never find a use,
// and the item would be deleted from under the rows that hold it.
TEST(ListReferenceTable, EveryColumnIsInTheSchemaWithTheKindOfValueItHolds)
{
    for (const TListReference &reference : ListReferences()) {
        SCOPED_TRACE(ReferenceText(reference).toStdString());
        const TDbTable *table = DatabaseSchema().table(QLatin1String(reference.Table));
        ASSERT_NE(table, nullptr);
        const TDbColumn *column = table->column(QLatin1String(reference.Column));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(IsNumber(column->type), !reference.ByName);
        EXPECT_GE(reference.ListId, 2) << "the months are never deleted";
        EXPECT_LE(reference.ListId, 11);
    }
}

using ListReferenceTest = AccountingTest;

// For each row of the table: item 90 of the list held by one row is refused and stays, item 91
// of the same list deletes; once the holding row is gone item 90 deletes too.
TEST_P(ListReferenceTest, AnItemHeldByARowIsNotDeleted)
{
    for (const TListReference &reference : ListReferences()) {
        SCOPED_TRACE(ReferenceText(reference).toStdString());
        const int list = reference.ListId;
        Seed({QStringLiteral("DELETE FROM Lists WHERE List_Id = %1 AND Item_Id IN (90, 91)").arg(list),
              QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (%1, 90, 'بند', 'Item')")
                  .arg(list),
              QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (%1, 91, 'آخر', 'Other')")
                  .arg(list),
              MinimalRowSql(QLatin1String(reference.Table), QLatin1String(reference.Column),
                            reference.ByName ? QStringLiteral("'Item'") : QStringLiteral("90"))});

        EXPECT_EQ(Remove(QStringLiteral("Lists"), ItemKey(list, 90)), kInUse);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Lists WHERE ") + ItemKey(list, 90)).toInt(), 1);
        EXPECT_EQ(Remove(QStringLiteral("Lists"), ItemKey(list, 91)), QString());

        Seed({QStringLiteral("DELETE FROM %1").arg(QLatin1String(reference.Table))});
        EXPECT_EQ(Remove(QStringLiteral("Lists"), ItemKey(list, 90)), QString());
        EXPECT_EQ(
            Scalar(QStringLiteral("SELECT COUNT(*) FROM Lists WHERE List_Id = %1 AND Item_Id >= 90").arg(list)).toInt(),
            0);
    }
}

// A bank is held by its name in either language; a voucher without a bank holds no bank whose
// English name is empty.
TEST_P(ListReferenceTest, BanksAreHeldByEitherName)
{
    struct Case
    {
        const char *name;
        QString arabic, english, voucherBank, error;
    };
    const Case cases[] = {
        {"named in Arabic", QStringLiteral("الراجحي"), QStringLiteral("Rajhi"), QStringLiteral("الراجحي"), kInUse},
        {"named in English", QStringLiteral("الراجحي"), QStringLiteral("Rajhi"), QStringLiteral("Rajhi"), kInUse},
        {"another bank named", QStringLiteral("الراجحي"), QStringLiteral("Rajhi"), QStringLiteral("Ahli"), QString()},
        {"empty English name, voucher without a bank", QStringLiteral("الراجحي"), QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seed({QStringLiteral("DELETE FROM Vouchers"), QStringLiteral("DELETE FROM Lists WHERE List_Id = 10"),
              QStringLiteral("INSERT INTO Lists (List_Id, Item_Id, Name_a, Name_e) VALUES (10, 1, '%1', '%2')")
                  .arg(c.arabic, c.english),
              QStringLiteral(
                  "INSERT INTO Vouchers (Voucher_id, Voucher_type, Pay_method, Check_bank) VALUES (1, 9, 1, '%1')")
                  .arg(c.voucherBank)});
        EXPECT_EQ(Remove(QStringLiteral("Lists"), ItemKey(10, 1)), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ListReferenceTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
