// The refusal of deleting a master row (estate type, area, owner, tenant, estate, unit, sponsor)
// that another row still names: every row of the reference table on both engines, through the
// session's provider as a list screen deletes and through DeleteRecord as a detail screen does.

#include "core/Pellix11.h"
#include "server/base/Master_References.h"
#include "server/base/Server_Schema.h"
#include "server/books/Lease_Guard.h"
#include "server/security/Server_Session.h"
#include "support/AccountingTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vhtest;

namespace {

const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");

QString ReferenceText(const TMasterReference &reference)
{
    return QStringLiteral("%1.%2 by %3.%4")
        .arg(QLatin1String(reference.Table), QLatin1String(reference.Key), QLatin1String(reference.RefTable),
             QLatin1String(reference.RefColumn));
}

// A reference naming a table or column the database does not have would never find a use, and
// the master row would be deleted from under the rows that name it.
TEST(MasterReferenceTable, EveryTableAndColumnIsInTheSchema)
{
    for (const TMasterReference &reference : MasterReferences()) {
        SCOPED_TRACE(ReferenceText(reference).toStdString());
        const TDbTable *master = DatabaseSchema().table(QLatin1String(reference.Table));
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(master->primaryKey.last().compare(QLatin1String(reference.Key), Qt::CaseInsensitive), 0)
            << "the key is the table's (last) key column";
        const TDbTable *referencing = DatabaseSchema().table(QLatin1String(reference.RefTable));
        ASSERT_NE(referencing, nullptr);
        EXPECT_NE(referencing->column(QLatin1String(reference.RefColumn)), nullptr);
    }
}

TEST(MasterReferenceTable, TablesMatchIgnoringCaseAndBrackets)
{
    const struct
    {
        const char *table;
        bool master;
    } cases[] = {
        {"Units", true},          {"units", true},  {"[SPONSERS]", true},
        {" Estate_Types ", true}, {"Lists", false}, {"[Lease]", true},
        {"Leases", false},        {"Unit", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsMasterTable(QString::fromUtf8(c.table)), c.master) << c.table;
}

// The master tables whose DeleteRecord is one statement on the server engine are exactly those
// whose rows the rule that no row names them alone checks: a lease takes its postings back with
// it, and an area named by an area deleted with it would be refused only by a check of the rows
// before the delete. Each view has a name of its own, which names no table.
TEST(MasterReferenceTable, DeleteViewsAreTheMasterTablesOfTheRuleAlone)
{
    QStringList expected;
    for (const TMasterReference &reference : MasterReferences()) {
        const QString table = QLatin1String(reference.Table);
        if (!expected.contains(table) && !IsLeaseTable(table) && !MasterRowsNameTheirOwnTable(table))
            expected.append(table);
    }
    QStringList tables;
    QSet<QString> views;
    for (const TClientDeleteView &view : MasterDeleteViews()) {
        tables.append(view.table);
        views.insert(view.view.toLower());
        EXPECT_EQ(MasterDeleteViewOf(view.table.toUpper()), &view);
        EXPECT_EQ(DatabaseSchema().table(view.view), nullptr) << view.view.toStdString();
        EXPECT_TRUE(IsMasterDeleteView(view.view));
    }
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(views.size(), tables.size());
    const struct
    {
        const char *name;
        bool view;
    } names[] = {{"vh_delete_owners", true},    {"VH_DELETE_OWNERS", true}, {"[vh_delete_tenants]", true},
                 {"\"vh_delete_units\"", true}, {"Owners", false},          {"vh_delete_lease", false},
                 {"vh_delete_areas", false}};
    for (const auto &c : names)
        EXPECT_EQ(IsMasterDeleteView(QString::fromUtf8(c.name)), c.view) << c.name;
}

class MasterReferenceTest : public AccountingTest
{
protected:
    // Master rows 7 and 8, and one row of the referencing table naming 7.
    void SeedCase(const TMasterReference &reference)
    {
        const QString table = QLatin1String(reference.Table);
        const QString key = QLatin1String(reference.Key);
        Seed({QStringLiteral("DELETE FROM %1").arg(QLatin1String(reference.RefTable)),
              QStringLiteral("DELETE FROM %1").arg(table), MinimalRowSql(table, key, QStringLiteral("7")),
              MinimalRowSql(table, key, QStringLiteral("8")),
              MinimalRowSql(QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn),
                            QStringLiteral("7"))});
    }

    int Count(const TMasterReference &reference, const QString &keys)
    {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                          .arg(QLatin1String(reference.Table), QLatin1String(reference.Key), keys))
            .toInt();
    }

    // DeleteRecord as the client calls it: the session's error text, empty when it deleted.
    QString DeleteRecord(const QString &table, const QString &criteria)
    {
        return Run([&] {
            const bool deleted = admin().DeleteRecord(LetterPairEncode(table), EncodeFreeText(criteria));
            const QString error = admin().ErrorMessage();
            return deleted == error.isEmpty() ? error : QStringLiteral("result and error text disagree: ") + error;
        });
    }
};

// For each row of the table, through a provider apply: row 7, named by the referencing row, is
// refused and stays; row 8 deletes; once the naming row is gone, row 7 deletes too.
TEST_P(MasterReferenceTest, AProviderDeleteOfARowInUseIsRefused)
{
    for (const TMasterReference &reference : MasterReferences()) {
        SCOPED_TRACE(ReferenceText(reference).toStdString());
        SeedCase(reference);
        const QString table = QLatin1String(reference.Table);
        const QString key = QLatin1String(reference.Key);

        EXPECT_EQ(Remove(table, key + QStringLiteral(" = 7")), kInUse);
        EXPECT_EQ(Count(reference, QStringLiteral("7")), 1);
        EXPECT_EQ(Remove(table, key + QStringLiteral(" = 8")), QString());
        EXPECT_EQ(Count(reference, QStringLiteral("8")), 0);

        Seed({QStringLiteral("DELETE FROM %1 WHERE %2 = 7")
                  .arg(QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn))});
        EXPECT_EQ(Remove(table, key + QStringLiteral(" = 7")), QString());
        EXPECT_EQ(Count(reference, QStringLiteral("7")), 0);
    }
}

// The same through DeleteRecord, with the criteria as the detail screens write them; a criteria
// that selects a row in use and one that is not deletes neither.
TEST_P(MasterReferenceTest, DeleteRecordOfARowInUseIsRefusedAndDeletesNothing)
{
    for (const TMasterReference &reference : MasterReferences()) {
        SCOPED_TRACE(ReferenceText(reference).toStdString());
        SeedCase(reference);
        const QString table = QLatin1String(reference.Table);
        const QString key = QStringLiteral("[%1].[%2]").arg(table, QLatin1String(reference.Key));

        EXPECT_EQ(DeleteRecord(table, QStringLiteral("  ") + key + QStringLiteral("=7")), kInUse);
        EXPECT_EQ(DeleteRecord(QStringLiteral("[%1]").arg(table), key + QStringLiteral(" IN (7, 8)")), kInUse);
        EXPECT_EQ(Count(reference, QStringLiteral("7, 8")), 2);

        EXPECT_EQ(DeleteRecord(table, key + QStringLiteral("=8")), QString());
        EXPECT_EQ(Count(reference, QStringLiteral("7, 8")), 1);

        Seed({QStringLiteral("DELETE FROM %1 WHERE %2 = 7")
                  .arg(QLatin1String(reference.RefTable), QLatin1String(reference.RefColumn))});
        EXPECT_EQ(DeleteRecord(table, key + QStringLiteral("=7")), QString());
        EXPECT_EQ(Count(reference, QStringLiteral("7")), 0);
    }
}

// The criteria run as the detail screens write them, naming the table or not, in any spelling of
// its name: where a master table's rows go in one statement through a view of the table, the
// view stands under the table's name, so that each picks the rows it picks from the table itself.
TEST_P(MasterReferenceTest, DeleteRecordCriteriaNamingTheTablePickTheirRows)
{
    const struct
    {
        const char *table;
        const char *criteria;
    } cases[] = {
        {"Owners", "Owner_Id = 3"},
        {"Owners", "Owners.Owner_Id = 3"},
        {"Owners", "[Owners].[Owner_Id] = 3"},
        {"Owners", "owners.owner_id = 3"},
        {"Owners", "OWNERS.OWNER_ID = 3"},
        {"owners", "Owners.Owner_Id = 3"},
        {"[Owners]", "[Owners].[Owner_Id] = 3"},
        {"Owners", "Owner_Id IN (SELECT o.Owner_Id FROM Owners o WHERE o.Name_e = 'third')"},
        {"Owners", "EXISTS (SELECT 1 FROM Owners o WHERE o.Owner_Id = Owners.Owner_Id + 1 AND o.Name_e = 'fourth')"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " where " + c.criteria);
        Seed({QStringLiteral("DELETE FROM Estates"), QStringLiteral("DELETE FROM Owners"),
              QStringLiteral("INSERT INTO Owners (Owner_Id, Name_e) VALUES (2, 'second'), (3, 'third'), "
                             "(4, 'fourth')")});
        EXPECT_EQ(DeleteRecord(QString::fromUtf8(c.table), QString::fromUtf8(c.criteria)), QString());
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Owners WHERE Owner_Id IN (2, 4)")).toInt(), 2);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Owners")).toInt(), 2);
    }
}

// The refusal is in the language of the calling session.
TEST_P(MasterReferenceTest, TheRefusalIsInTheSessionsLanguage)
{
    const TMasterReference &reference = MasterReferences().first();
    SeedCase(reference);
    Run([] { SessionState().RightToLeft = true; });
    EXPECT_EQ(DeleteRecord(QLatin1String(reference.Table), QLatin1String(reference.Key) + QStringLiteral("=7")),
              QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى"));
}

INSTANTIATE_TEST_SUITE_P(Engines, MasterReferenceTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         EngineName);

} // namespace
