// Which client inserts give the columns the postings keep literal values only: a value the engine
// computes may come out otherwise when the statement runs than when the server tried it; and
// which give the amounts that may not go below 0 literals not below 0; and the literal texts a
// statement gives a file column.

#include "server/security/Insert_Literals.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs three table-driven tests on the functions that read a client's SQL text; no database is
// opened, since each statement is passed as a string. Two of the functions answer yes or no for a
// list of columns, and the third returns the texts given to one column, or no value at all. Each
// test walks its table of statements and compares the answer with the expected one in the same
// row. The tests share no state, so a row can be added to a table without touching the others.
TEST(InsertLiterals, OnlyLiteralValuesInTheNamedColumns)
{
    // A statement need not name both columns: the first row gives only Credits and passes.
    // Tenant_id and Name_a are not in the list, so 1 + 1 and upper('a') are accepted there.
    // CREDITS must still match Credits, or random() would slip by as the value of an unlisted
    // column.
    const QStringList amounts{QStringLiteral("Debits"), QStringLiteral("Credits")};
    const struct
    {
        const char *name;
        const char *sql;
        // One answer for the whole statement: (0), (0 * 5) is false because of its second row
        // alone. It is also false when values cannot be paired with columns, as with no column
        // list, or one value for two columns.
        bool literal;
    } cases[] = {
        {"numbers and texts", "INSERT INTO Tenants (Tenant_id, Name_a, Credits) VALUES (1, 'a', 0)", true},
        {"a signed number and NULL", "insert into Tenants (Credits, Debits) values (-0.0, NULL)", true},
        {"several rows", "INSERT INTO Tenants (Tenant_id, Credits) VALUES (1, 0), (2, 0);", true},
        {"computed values in other columns", "INSERT INTO Tenants (Tenant_id, Name_a) VALUES (1 + 1, upper('a'))",
         true},
        {"quoted and bracketed names", "INSERT INTO [Tenants] (\"Tenant_id\", [Credits]) VALUES (1, '0')", true},
        {"a text holding a parenthesis and a comma", "INSERT INTO Tenants (Name_a, Credits) VALUES ('a), (b', 0)",
         true},
        {"a comment between", "INSERT INTO Tenants (Credits /* the amount */) VALUES (0)", true},
        {"CASE", "INSERT INTO Tenants (Credits) VALUES (CASE WHEN random() > 0 THEN 777 ELSE 0 END)", false},
        {"a function", "INSERT INTO Tenants (Credits) VALUES (abs(-5))", false},
        {"arithmetic", "INSERT INTO Tenants (Credits) VALUES (0 + 777)", false},
        {"a subquery", "INSERT INTO Tenants (Credits) VALUES ((SELECT 777))", false},
        {"a computed value in the second row", "INSERT INTO Tenants (Credits) VALUES (0), (0 * 5)", false},
        {"letter case of the column", "INSERT INTO Tenants (CREDITS) VALUES (random())", false},
        {"no column list", "INSERT INTO Tenants VALUES (1, 'a', 0)", false},
        {"a select", "INSERT INTO Tenants (Tenant_id, Credits) SELECT 1, 0", false},
        {"fewer values than columns", "INSERT INTO Tenants (Tenant_id, Credits) VALUES (1)", false},
        {"something after the values", "INSERT INTO Tenants (Credits) VALUES (0) RETURNING Credits", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so a failing row does not keep the later ones from being
        // checked.
        EXPECT_EQ(InsertGivesLiterals(QString::fromUtf8(c.sql), amounts), c.literal) << c.sql;
    }
}

// An amount that may not go below 0 is taken from client text only as a literal not below 0.
TEST(InsertLiterals, LiteralsNotBelowZeroInTheNamedColumns)
{
    // Only this column's sign counts: Rooms gets -2 in the row without a price, and that statement
    // is taken.
    const QStringList prices{QStringLiteral("Rent_price")};
    const struct
    {
        const char *name;
        const char *sql;
        // The number decides, not the minus sign: -0 equals 0 and is taken, while the quoted ' -1
        // ' is refused. A value that is not a literal is refused whatever it would come to, so
        // SELECT 1 is false too.
        bool taken;
    } cases[] = {
        {"a price", "INSERT INTO Units (Unit_Id, Rent_price) VALUES (1, 5000)", true},
        {"zero with a sign", "INSERT INTO Units (Rent_price) VALUES (-0)", true},
        {"no price", "INSERT INTO Units (Unit_Id, Rooms) VALUES (1, -2)", true},
        {"NULL", "INSERT INTO Units (Rent_price) VALUES (NULL)", true},
        {"a negative number", "INSERT INTO Units (Unit_Id, Rent_price) VALUES (1, -5000)", false},
        {"a negative number in the second row", "INSERT INTO Units (Rent_price) VALUES (1), (-0.5)", false},
        {"a text that reads as a negative number", "INSERT INTO Units (Rent_price) VALUES (' -1 ')", false},
        {"arithmetic", "INSERT INTO Units (Rent_price) VALUES (1 - 2)", false},
        {"a select", "INSERT INTO Units (Rent_price) SELECT 1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InsertGivesLiteralsNotBelowZero(QString::fromUtf8(c.sql), prices), c.taken) << c.sql;
    }
}

// The values a statement gives a file column, as texts: each a literal, or nothing at all.
TEST(InsertLiterals, TheLiteralTextsAStatementGivesAColumn)
{
    // No value at all, which differs from an empty list: the list says the statement leaves the
    // column alone, as when it sets only Photo_id.
    const std::optional<QStringList> none;
    // Takes C strings so that a row can write nullptr where the statement gives NULL.
    const auto texts = [](std::initializer_list<const char *> values) {
        QStringList list;
        for (const char *value : values)
            list.append(value ? QString::fromUtf8(value) : QString());
        // Wrapped explicitly, so texts({}) is an optional holding an empty list and does not
        // compare equal to none.
        return std::optional<QStringList>(list);
    };
    const struct
    {
        const char *name;
        const char *sql;
        // An insert gives one entry for each row, in order: (1, 'a'), (2, NULL) gives "a" and then
        // a null text. An update gives a single entry, with doubled quotes undone, so 'it''s'
        // becomes it's. A mention of the column in WHERE adds nothing.
        std::optional<QStringList> values;
    } cases[] = {
        {"an update to a text", "UPDATE Photos SET Photo_path = 'A_1' WHERE Photo_id = 1", texts({"A_1"})},
        {"an update to NULL", "update Photos set Photo_id = 2, PHOTO_PATH = NULL where Photo_id = 1", texts({nullptr})},
        {"an update to an empty text", "UPDATE [Photos] SET \"Photo_path\" = '' ;", texts({""})},
        {"a quote inside the text", "UPDATE Photos SET Photo_path = 'it''s'", texts({"it's"})},
        {"an update of other columns", "UPDATE Photos SET Photo_id = (SELECT 1) WHERE Photo_path = 'x'", texts({})},
        {"an update to a column", "UPDATE Photos SET Photo_path = Photo_id WHERE Photo_id = 1", none},
        {"an update to a subquery", "UPDATE Photos SET Photo_path = (SELECT Pic FROM Scans)", none},
        {"an update joining text", "UPDATE Photos SET Photo_path = 'A' || 'B'", none},
        {"an update from another table", "UPDATE Photos SET Photo_path = s.Pic FROM Scans s", none},
        {"an insert of two rows", "INSERT INTO Photos (Estate_id, Photo_path) VALUES (1, 'a'), (2, NULL)",
         texts({"a", nullptr})},
        {"an insert without the column", "INSERT INTO Photos (Estate_id) VALUES (1)", texts({})},
        {"an insert of a computed name", "INSERT INTO Photos (Photo_path) VALUES (upper('a'))", none},
        {"an insert from a select", "INSERT INTO Photos (Photo_path) SELECT Pic FROM Scans", none},
        {"a delete", "DELETE FROM Photos WHERE Photo_path = 'a'", none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiteralTextsGiven(QString::fromUtf8(c.sql), QStringLiteral("Photo_path")), c.values) << c.sql;
    }
}

} // namespace
