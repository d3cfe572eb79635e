/*
 * Pins how SQL text is rewritten for an engine, cut into statements, stripped of comments and
 * quoted, and which database names and engine words are accepted. Most tests walk a table: a row's
 * text goes through U into the function under test, the whole result is compared, and SCOPED_TRACE
 * puts the row's name into a failure. The rewriter, the splitter and the stripper must agree on
 * what is code and what is a literal, a quoted or bracketed name or a comment, so similar rows
 * recur in their tables. The tests keep no state between them and can run in any order.
 */
#include "db/DbEngine.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, so this source must stay saved as UTF-8 or the Arabic and accented
// rows change meaning. The text ends at its first NUL, so a row built this way cannot hold one.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Serves both the rewriting and the comment-stripping test. The comparison is exact, so blanks and
// line breaks in the expected text count.
struct TextCase
{
    const char *name;
    const char *input;
    const char *expected;
};

// PostgreSQL folds unquoted names to lower case, so a bracket name must be lowered when it gets
// quotes, or [Lists] and a plain Lists would name different tables. Its LIKE minds case, hence
// ILIKE. The added letter follows the case of the L: "like" gives "ilike", "Like" gives "ILike".
// In "[a]]b]" the first two closing brackets stand for one character and the third ends the name,
// which gives "a]b" in quotes.
TEST(SqlDialectTest, ServerEngineRewritesBracketsAndLikeOnlyInCode)
{
    const TextCase cases[] = {
        {"bracket names become quoted lower-case names", "SELECT [Name_a] FROM [Lists]",
         "SELECT \"name_a\" FROM \"lists\""},
        {"bracket in a literal stays", "SELECT '[x]' FROM t", "SELECT '[x]' FROM t"},
        {"bracket in a line comment stays", "SELECT 1 -- [x]\nFROM [T]", "SELECT 1 -- [x]\nFROM \"t\""},
        {"bracket in a block comment stays", "SELECT /* [x] */ 1", "SELECT /* [x] */ 1"},
        {"name with a blank", "SELECT [Tenant Name] FROM t", "SELECT \"tenant name\" FROM t"},
        {"doubled closing bracket stands for one", "SELECT [a]]b]", "SELECT \"a]b\""},
        {"double quote inside a bracket name is doubled", "SELECT [a\"b]", "SELECT \"a\"\"b\""},
        {"reserved word as a name", "SELECT [User] FROM [Order]", "SELECT \"user\" FROM \"order\""},
        {"only ASCII letters fold, as the server folds names", "SELECT [Ärger], [الاسم]",
         "SELECT \"Ärger\", \"الاسم\""},
        {"unclosed bracket stays", "SELECT [Name FROM t", "SELECT [Name FROM t"},
        {"LIKE becomes ILIKE", "WHERE Name_e LIKE 'a%'", "WHERE Name_e ILIKE 'a%'"},
        {"lower-case like keeps its case", "where x like ?", "where x ilike ?"},
        {"NOT LIKE", "WHERE x NOT LIKE 'a' AND y Like 'b'", "WHERE x NOT ILIKE 'a' AND y ILike 'b'"},
        {"like at the very start and end", "LIKE x LIKE", "ILIKE x ILIKE"},
        {"like in a literal stays", "WHERE x = 'LIKE' OR y = 'a like b'", "WHERE x = 'LIKE' OR y = 'a like b'"},
        {"like inside longer words stays", "SELECT Likes, unlike_x, alike, like2 FROM t",
         "SELECT Likes, unlike_x, alike, like2 FROM t"},
        {"like as a quoted name stays", "SELECT \"like\" FROM t", "SELECT \"like\" FROM t"},
        {"like as a bracket name is a name", "SELECT [Like] FROM t", "SELECT \"like\" FROM t"},
        {"ILIKE already there stays", "WHERE x ILIKE 'a'", "WHERE x ILIKE 'a'"},
        {"dollar body untouched", "CREATE FUNCTION f() AS $$ SELECT a[1] WHERE b LIKE 'x' $$ LANGUAGE sql",
         "CREATE FUNCTION f() AS $$ SELECT a[1] WHERE b LIKE 'x' $$ LANGUAGE sql"},
        {"doubled quote in a literal", "WHERE a = 'it''s [x]' AND [b] LIKE 'c'",
         "WHERE a = 'it''s [x]' AND \"b\" ILIKE 'c'"},
        {"nothing to do", "SELECT 1", "SELECT 1"},
    };
    const TSqlDialect &postgres = DialectFor(DbEngine::Postgres);
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(postgres.prepareSql(U(c.input)), U(c.expected));
    }
}

// SQLite reads bracketed names itself and its LIKE ignores the case of ASCII letters by default,
// so the text must come back unchanged.
TEST(SqlDialectTest, FileEngineRunsStatementsAsWritten)
{
    const QString sql = U("SELECT [Name_a] FROM [Lists] WHERE [Name_e] LIKE 'a%'");
    EXPECT_EQ(DialectFor(DbEngine::Sqlite).prepareSql(sql), sql);
}

struct SplitCase
{
    const char *name;
    const char *script;
    // The statements in script order, without their semicolons and trimmed. An empty list element
    // would mean that a blank statement was kept.
    QStringList expected;
};

// Comments inside a statement stay with it, while a piece holding only blanks or comments is
// dropped: " ;; SELECT 1 ;\n ; " has four semicolons but yields one statement. A dollar body ends
// only at its own tag, so "$$" inside "$body$" closes nothing, and a dollar sign within a name
// such as a$b$ opens nothing.
TEST(SqlDialectTest, SplitterCutsOnlyAtSemicolonsInCode)
{
    const SplitCase cases[] = {
        {"semicolon in a literal",
         "INSERT INTO t VALUES ('a;b'); SELECT 1",
         {"INSERT INTO t VALUES ('a;b')", "SELECT 1"}},
        {"doubled quote before a semicolon", "SELECT 'it''s; fine'; SELECT 2", {"SELECT 'it''s; fine'", "SELECT 2"}},
        {"semicolon in a -- comment", "SELECT 1 -- a;b\n; SELECT 2", {"SELECT 1 -- a;b", "SELECT 2"}},
        {"semicolon in a // comment", "SELECT 1 // a;b\n; SELECT 2", {"SELECT 1 // a;b", "SELECT 2"}},
        {"semicolon in a block comment", "SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        {"semicolon in a bracket name", "SELECT [a;b] FROM t; SELECT 2", {"SELECT [a;b] FROM t", "SELECT 2"}},
        {"semicolon in a quoted name", "SELECT \"a;b\" FROM t; SELECT 2", {"SELECT \"a;b\" FROM t", "SELECT 2"}},
        {"semicolons in a dollar body",
         "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql; SELECT f()",
         {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql", "SELECT f()"}},
        {"tagged dollar body holding $$",
         "SELECT $body$ ; $$ ; $body$; SELECT 2",
         {"SELECT $body$ ; $$ ; $body$", "SELECT 2"}},
        {"a name with dollars is no dollar body", "SELECT a$b$ FROM t; SELECT 2", {"SELECT a$b$ FROM t", "SELECT 2"}},
        {"empty statements and blanks dropped", " ;; SELECT 1 ;\n ; ", {"SELECT 1"}},
        {"statement of comments only dropped", "SELECT 1; -- the end\n/* really */", {"SELECT 1"}},
        {"last statement without a semicolon", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"unclosed literal runs to the end", "SELECT 'a; b", {"SELECT 'a; b"}},
        {"Arabic text kept whole",
         "INSERT INTO t VALUES ('مسلم\t'); SELECT 1",
         {"INSERT INTO t VALUES ('مسلم\t')", "SELECT 1"}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitSqlStatements(U(c.script)), c.expected);
    }
}

TEST(SqlDialectTest, CommentStripperLeavesLiteralsAndNames)
{
    const TextCase cases[] = {
        {"line comment to the end of the line", "SELECT 1 // note\nFROM t", "SELECT 1 \nFROM t"},
        {"Arabic line comment", "Name_a VarChar(50), // الاسم\nName_e", "Name_a VarChar(50), \nName_e"},
        {"block comment becomes a blank", "SELECT/* a */1", "SELECT 1"},
        {"block comment over lines", "SELECT 1 /* a\nb */ FROM t", "SELECT 1   FROM t"},
        {"the first */ closes a block", "a /* x /* y */ b */ c", "a   b */ c"},
        {"unclosed block stays", "SELECT 1 /* open", "SELECT 1 /* open"},
        {"line comment after an unclosed block still goes", "SELECT 1 /* open\n// x\nFROM t",
         "SELECT 1 /* open\n\nFROM t"},
        {"// in a literal stays", "SELECT 'http://x' FROM t", "SELECT 'http://x' FROM t"},
        {"/* in a literal stays", "SELECT '/* x */'", "SELECT '/* x */'"},
        {"markers in a bracket name stay", "SELECT [a//b], [c/*d]", "SELECT [a//b], [c/*d]"},
        {"-- comments stay for the engine", "SELECT 1 -- note", "SELECT 1 -- note"},
        {"// inside a -- comment stays", "SELECT 1 -- a // b", "SELECT 1 -- a // b"},
        {"line comment at the end of the text", "SELECT 1 //", "SELECT 1 "},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripSqlComments(U(c.input)), U(c.expected));
    }
}

TEST(SqlDialectTest, QuotedTextDoublesQuotes)
{
    EXPECT_EQ(SqlQuoteText(U("it's")), U("'it''s'"));
    // Empty text still gives a pair of quotes, so the statement has a literal in that place.
    EXPECT_EQ(SqlQuoteText(U("")), U("''"));
    // Outer blanks and tabs are part of the value and must not be trimmed.
    EXPECT_EQ(SqlQuoteText(U(" مسلم\t")), U("' مسلم\t'"));
}

// Quoting takes every character as part of the name, brackets too; taking a name out of its
// brackets leaves everything but the pair and the blanks around it.
TEST(SqlDialectTest, NamesQuotedAndTakenOutOfBrackets)
{
    const struct
    {
        const char *name;
        const char *input;
        // Quoting keeps the case, unlike the server dialect's bracket rewrite: "Items" stays
        // capitalised here, where prepareSql turns [Items] into "items".
        const char *quoted;
        // Brackets come off only as a pair, so "[Items" and a lone "[" stay whole. Inside a pair a
        // doubled closing bracket becomes one: "[a]]b]" gives "a]b".
        const char *withoutBrackets;
    } cases[] = {
        {"plain", "Items", "\"Items\"", "Items"},
        {"already bracketed", "[Items]", "\"[Items]\"", "Items"},
        {"blanks around the brackets go", "  [Items] ", "\"  [Items] \"", "Items"},
        {"with spaces", "Unit Name", "\"Unit Name\"", "Unit Name"},
        {"bracketed with spaces, kept inside", "[ Unit Name ]", "\"[ Unit Name ]\"", " Unit Name "},
        {"with quotes inside", "Say \"hi\"", "\"Say \"\"hi\"\"\"", "Say \"hi\""},
        {"bracketed with a quote inside", "[a\"b]", "\"[a\"\"b]\"", "a\"b"},
        {"doubled closing bracket stands for one", "[a]]b]", "\"[a]]b]\"", "a]b"},
        {"Arabic", "[الاسم]", "\"[الاسم]\"", "الاسم"},
        {"only an opening bracket", "[Items", "\"[Items\"", "[Items"},
        {"only a closing bracket", "Items]", "\"Items]\"", "Items]"},
        {"a lone bracket", "[", "\"[\"", "["},
        {"empty brackets", "[]", "\"[]\"", ""},
        {"empty", "", "\"\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqlQuoteName(U(c.input)), U(c.quoted));
        EXPECT_EQ(SqlNameWithoutBrackets(U(c.input)), U(c.withoutBrackets));
    }
}

// The file engine's database name becomes part of a file path, so separators and dot folders are
// refused. The length limit counts UTF-8 bytes, not characters, and matches PostgreSQL's 63-byte
// names: 31 Arabic letters of two bytes make 62 and pass, 32 make 64 and fail.
TEST(SqlDialectTest, DatabaseNames)
{
    const struct
    {
        const char *name;
        QString databaseName;
        bool valid;
    } cases[] = {
        {"plain", U("Firm1"), true},
        {"Arabic with a blank", U("شركة الرياض"), true},
        {"empty", U(""), false},
        {"blanks only", U("  "), false},
        {"slash", U("a/b"), false},
        {"backslash", U("a\\b"), false},
        {"parent folder", U(".."), false},
        {"this folder", U("."), false},
        {"control character", U("a\tb"), false},
        {"63 bytes", QString(63, u'a'), true},
        {"64 bytes", QString(64, u'a'), false},
        {"31 Arabic letters (62 bytes)", QString(31, QChar(0x0628)), true},
        {"32 Arabic letters (64 bytes)", QString(32, QChar(0x0628)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty error means the name is valid. The wording of the error is not checked.
        EXPECT_EQ(DatabaseNameError(c.databaseName).isEmpty(), c.valid);
    }
}

TEST(SqlDialectTest, EngineWords)
{
    // Starts false so that the first check proves the call sets it.
    bool ok = false;
    EXPECT_EQ(DbEngineFromName(U("Access"), &ok), DbEngine::Sqlite);
    EXPECT_TRUE(ok);
    // The word is matched whatever its case: DbEngineName writes "SQLServer" for the same engine.
    EXPECT_EQ(DbEngineFromName(U("sqlserver"), &ok), DbEngine::Postgres);
    EXPECT_TRUE(ok);
    // The flag is still true from the call before, so this shows that an unknown word clears it.
    // The returned engine means nothing then, and callers must look at the flag.
    DbEngineFromName(U("Oracle"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DbEngineName(DbEngine::Postgres), U("SQLServer"));
    EXPECT_EQ(DbEngineFromNumber(2, &ok), DbEngine::Postgres);
    EXPECT_TRUE(ok);
    DbEngineFromNumber(3, &ok);
    EXPECT_FALSE(ok);
}

} // namespace
