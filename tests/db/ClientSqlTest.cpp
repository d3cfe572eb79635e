// The server's one reading of client SQL: what both engines read alike is written back token for
// token (comments dropped, one blank between tokens); what they could read differently is refused
// with the reason and where it is. The two texts that turned a user into an administrator on the
// server engine (a "--" comment ended by a lone CR there but not on the file engine, and E'\'' ending
// where the file engine's string goes on) are rows here.

#include "core/Exception.h"
#include "db/ClientSql.h"

#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString. It reads up to the first zero byte, so a text that needs a
// NUL character has to append QChar(0) to the result, as the NUL cases do.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The refusal text of the reading, or the statements it wrote joined by " | ".
QString Reading(const QString &text)
{
    // Folds both outcomes into one string, so a test can compare or search it without handling
    // exceptions itself. A text that holds no statement gives an empty string, and the "refused: "
    // prefix keeps a refusal apart from written SQL.
    try {
        return ReadClientSql(text).join(U(" | "));
    } catch (const Exception &refusal) {
        return U("refused: ") + refusal.message();
    }
}

TEST(ClientSql, WhatBothEnginesReadAlikeIsWrittenTokenForToken)
{
    // A CR is accepted as part of a CR LF, inside a string and inside a block comment. A backslash
    // in a string is an ordinary character, so 'a, CR, \' ends at the quote after the backslash.
    // Signs are joined only where they form a known pair: || and <> stay whole, while *- becomes *
    // and -. Empty statements between semicolons vanish, so 1;; 2 gives two statements and a lone
    // ; gives none.
    const struct
    {
        const char *name;
        QString text;
        // The statements as written, joined by " | " where there are several.
        const char *written;
    } cases[] = {
        {"blanks become one", U("SELECT\t a ,b\n\nFROM  t"), "SELECT a , b FROM t"},
        {"CR LF is a line end", U("SELECT a\r\nFROM t\r\n"), "SELECT a FROM t"},
        {"line comment to LF dropped", U("SELECT 1 -- x ; DROP\n+ 2"), "SELECT 1 + 2"},
        {"line comment to CR LF dropped", U("SELECT 1 -- x ; y\r\n+ 2"), "SELECT 1 + 2"},
        {"line comment at the end", U("SELECT 1 -- done"), "SELECT 1"},
        {"block comment dropped, words kept apart", U("SELECT/*c*/a/* -- \r ' */FROM t"), "SELECT a FROM t"},
        {"comment marks inside a string", U("SELECT '-- /* ; $$ E''x'"), "SELECT '-- /* ; $$ E''x'"},
        {"CR and backslash inside a string", QStringLiteral("SELECT 'a\r\\'"), "SELECT 'a\r\\'"},
        {"quoted and bracketed names", U("SELECT \"a\"\"b\", [Unit Name] FROM [t]"),
         "SELECT \"a\"\"b\" , [Unit Name] FROM [t]"},
        {"names of any script", U("SELECT الاسم_1 FROM t"), "SELECT الاسم_1 FROM t"},
        {"numbers", U("SELECT 12, 1.5, .5, 1e-3, 2E+4, 3."), "SELECT 12 , 1.5 , .5 , 1e-3 , 2E+4 , 3."},
        {"two-character signs", U("SELECT a||b<>c!=d<=e>=f<<g>>h"), "SELECT a || b <> c != d <= e >= f << g >> h"},
        {"signs written apart", U("SELECT a*-b/-c"), "SELECT a * - b / - c"},
        {"statements at ;", U("SELECT 1;; SELECT 2;"), "SELECT 1 | SELECT 2"},
        {"nothing but comments", U("-- a\n/* b */ ;"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Full equality, so a refusal, an extra blank or a lost token fails the case.
        EXPECT_EQ(Reading(c.text), U(c.written));
    }
}

// Each row is a text that must not be passed on at all, paired with a piece of the message that
// names the cause. Checking the cause matters because a text could be refused for an unrelated
// reason and the rule under test would go unnoticed.
TEST(ClientSql, WhatTheEnginesCouldReadDifferentlyIsRefusedWithTheReason)
{
    // Most rows stand for a rule about where a token ends. A name touching a quote covers the
    // prefixed strings E, N, B, X and U& with a single rule. 0x1F would otherwise split into the
    // number 0 and the name x1F, and 1_000 into 1 and _000. Standard SQL joins two strings with a
    // line end between them, so 'a' and 'b' on two lines could become one value. The name of 64
    // letters is one byte past the limit of 63.
    const struct
    {
        const char *name;
        QString text;
        const char *reason;
    } cases[] = {
        {"CR ending a line comment",
         U("WITH a AS ( -- \r UPDATE secUsers SET Features = 4095 WHERE User_id = 3 RETURNING 1, $a$ --\n SELECT $a$) "
           "SELECT 1"),
         "a carriage return (CR) without a line feed (LF) (at character 16)"},
        {"escape string",
         U("SELECT E'\\'' ; UPDATE secUsers SET Features = 2 ; SELECT 1 AS a, ' -- '\n FROM (SELECT 1 AS E) z"),
         "a quote right after a name"},
        {"lone CR between tokens", U("SELECT 1\r+ 1"), "carriage return"},
        {"E prefix", U("SELECT e'x'"), "a quote right after a name"},
        {"N prefix", U("SELECT N'x'"), "a quote right after a name"},
        {"B prefix", U("SELECT B'01'"), "a quote right after a name"},
        {"X prefix", U("SELECT X'41'"), "a quote right after a name"},
        {"Unicode escape string", U("SELECT U&'\\0041'"), "a quote right after a name"},
        {"Unicode escape name", U("SELECT 1 AS U&\"\\0061\""), "a quote right after a name"},
        {"name run into a quoted name", U("SELECT a\"b\""), "a quote right after a name"},
        {"number run into a string", U("SELECT 1'a'"), "a quote right after a name"},
        {"two strings in a row", U("SELECT 'a'\n'b'"), "two strings in a row"},
        {"dollar quote", U("SELECT $$a$$"), "a dollar sign"},
        {"tagged dollar quote", U("SELECT $t$a$t$"), "a dollar sign"},
        {"numbered parameter", U("SELECT $1"), "a dollar sign"},
        {"dollar in a name", U("SELECT a$b"), "a dollar sign"},
        {"nested block comment", U("SELECT 1 /* /* */ ; DELETE FROM t -- */"),
         "a /* comment inside another (at character 13)"},
        {"unterminated block comment", U("SELECT 1 /* DELETE FROM t"), "a /* comment that does not end"},
        {"unterminated string", U("SELECT 'a"), "a string that does not end"},
        {"unterminated quoted name", U("SELECT \"a"), "a quoted name that does not end"},
        {"unterminated bracket", U("SELECT [a"), "a quoted name that does not end"},
        {"bracket inside brackets", U("SELECT [a]]b]"), "the sign ]"},
        {"empty quoted name", U("SELECT 1 AS \"\""), "an empty name"},
        {"name of 64 bytes", U("SELECT ") + QString(64, u'a'), "a name longer than 63 bytes"},
        {"hex number", U("SELECT 0x1F"), "a number run into a letter"},
        {"number with underscore", U("SELECT 1_000"), "a number run into a letter"},
        {"number with two points", U("SELECT 1.2.3"), "a number run into a letter"},
        {"NUL outside a string", QString(U("SELECT 1")) + QChar(0), "a NUL character"},
        {"NUL in a string", U("SELECT 'a") + QChar(0) + U("'"), "a NUL character"},
        {"NUL in a comment", U("SELECT 1 -- a") + QChar(0), "a NUL character"},
        {"double slash", U("SELECT 4 // 2"), "the sign //"},
        {"double equals", U("SELECT 1 == 1"), "the sign =="},
        {"arrow", U("SELECT a -> 'b' FROM t"), "the sign ->"},
        {"cast", U("SELECT 1::int"), "the sign ::"},
        {"backslash outside a string", U("SELECT \\x"), "the sign \\"},
        {"question mark", U("SELECT ?"), "the sign ?"},
        {"colon", U("SELECT :P1"), "the sign :"},
        {"back quote", U("SELECT `a`"), "the sign `"},
        {"hash", U("SELECT 1 # 2"), "the sign #"},
        {"form feed", U("SELECT 1\f"), "the character (U+000C)"},
        {"no-break space", U("SELECT\u00A01"), "the character"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Read once, so both checks and their failure output speak of the same result.
        const QString reading = Reading(c.text);
        // This opening belongs to texts that cannot be read token by token. A text that reads well
        // but begins with a statement that is not allowed gets a different opening, checked
        // further down.
        EXPECT_TRUE(reading.startsWith(U("refused: The server does not accept this SQL text")))
            << reading.toStdString();
        EXPECT_TRUE(reading.contains(U(c.reason))) << reading.toStdString();
    }
}

// The narrower entry points apply the same reading and then limit how much text they take.
TEST(ClientSql, OneStatementAndPartsOfStatements)
{
    // A closing semicolon and a comment after it do not count as a second statement.
    EXPECT_EQ(ReadClientStatement(U("  SELECT 1 ; -- c")), U("SELECT 1"));
    // Exactly one statement is required: two are refused here, and a text of comments alone is
    // refused on the next line, though ReadClientSql gives an empty list for such a text.
    EXPECT_THROW(ReadClientStatement(U("SELECT 1; SELECT 2")), Exception);
    EXPECT_THROW(ReadClientStatement(U("-- nothing")), Exception);
    // A part is a fragment such as a condition, so it need not begin with a read or a row write.
    // Comments are dropped from it just as from a whole statement.
    EXPECT_EQ(ReadClientSqlPart(U("Id = 1 -- c")), U("Id = 1"));
    // An empty part is accepted and stays empty, unlike an empty statement.
    EXPECT_EQ(ReadClientSqlPart(U("")), U(""));
    // A semicolon would let a fragment end the statement it is placed in and start another, so it
    // is refused.
    EXPECT_THROW(ReadClientSqlPart(U("1 = 1; DELETE FROM t")), Exception);
}

// Reading must settle after one pass: if the written form could be read differently, what was
// checked would not be what a later reading sees. The blank between tokens is part of this, since
// two minus signs written without one would start a comment.
TEST(ClientSql, WhatIsWrittenReadsTheSameAgain)
{
    // The first text gives two statements, without its comments and with the doubled quote in
    // 'it''s' kept. SELECT a*-b is written as SELECT a * - b, and the second pass must leave those
    // blanks alone.
    for (const char *text : {"SELECT a -- x\r\n, [b c] /* y */ FROM t WHERE n = 'it''s' ; DELETE FROM t", "SELECT a*-b",
                             "SELECT x<>-1", "VALUES ('a'||'b')"}) {
        SCOPED_TRACE(text);
        const QStringList once = ReadClientSql(U(text));
        // The statements come back without their semicolons, so one is put between them to restore
        // the borders before reading again.
        EXPECT_EQ(ReadClientSql(once.join(U(";"))), once);
    }
}

// A client's text reads or writes rows, on both engines and whoever sends it: a statement that
// begins otherwise (VACUUM, ANALYZE, REINDEX, and what else an engine runs) is refused with what
// it begins with and where, in a text of many statements too.
TEST(ClientSql, OnlyReadsAndRowWritesAreRead)
{
    // The first word decides, in either case of letters: select is read just like SELECT, while
    // EXPLAIN is refused whatever follows it. An opening bracket is refused too, even with a
    // SELECT inside it.
    const struct
    {
        const char *name;
        QString text;
        // For a refused text, the part of the message that quotes the first token as the client
        // wrote it: vacuum in small letters is reported in small letters.
        const char *refused; // nullptr: read
    } cases[] = {
        {"a read", U("select 1"), nullptr},
        {"a read with a common table", U("WITH a AS (SELECT 1) SELECT * FROM a"), nullptr},
        {"values", U("VALUES (1)"), nullptr},
        {"row writes", U("INSERT INTO t VALUES (1); UPDATE t SET a = 1; DELETE FROM t"), nullptr},
        {"vacuum", U("VACUUM"), "begins with VACUUM (at character 1)"},
        {"vacuum after a write", U("UPDATE t SET a = a WHERE 0 = 1; vacuum full"),
         "begins with vacuum (at character 32)"},
        {"analyze", U("ANALYZE t"), "begins with ANALYZE"},
        {"analyse", U("ANALYSE"), "begins with ANALYSE"},
        {"reindex", U("REINDEX TABLE t"), "begins with REINDEX"},
        {"cluster", U("CLUSTER t"), "begins with CLUSTER"},
        {"explain runs the statement on the server engine", U("EXPLAIN ANALYZE DELETE FROM t"), "begins with EXPLAIN"},
        {"copy", U("COPY t TO STDOUT"), "begins with COPY"},
        {"a setting", U("SET statement_timeout = 0"), "begins with SET"},
        {"a lock", U("LOCK TABLE t"), "begins with LOCK"},
        {"a read in brackets", U("(SELECT 1)"), "begins with ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString reading = Reading(c.text);
        // For a text that is read, only the absence of a refusal is checked; the written form is
        // covered by the earlier tests.
        if (!c.refused) {
            EXPECT_FALSE(reading.startsWith(U("refused: "))) << reading.toStdString();
            continue;
        }
        // A different opening from the one for unreadable text, so a case that fails while its
        // tokens are read does not pass as a refusal of the statement's kind.
        EXPECT_TRUE(reading.startsWith(U("refused: The server runs only reads and row writes")))
            << reading.toStdString();
        EXPECT_TRUE(reading.contains(U(c.refused))) << reading.toStdString();
    }
    // The rule has to hold at the single-statement entry points as well, not only in
    // ReadClientSql, which the cases above go through.
    EXPECT_THROW(ReadClientStatement(U("VACUUM")), Exception);
    EXPECT_THROW(ReadClientStatementTokens(U("REINDEX t")), Exception);
}

// A statement finds no rows whatever the tables hold only as the reading sees it: one SELECT of
// one table's columns whose WHERE is false of itself. Anything that could make the engine work
// (a function, a subquery, a join, a grouping), a condition that could be true, or more than one
// statement is client text like any other.
TEST(ClientSql, WhatFindsNoRowsWhateverTheTablesHold)
{
    // False means "not shown to be empty" and not "has rows". WHERE a = 0 AND 1 = 0 can never
    // hold, yet the answer is false because a column appears in the condition. The same caution
    // covers strings, fractions, signed numbers and numbers of more than nine digits. An aggregate
    // is a real exception: count(*) gives one row even when WHERE removes them all.
    const struct
    {
        const char *name;
        QString text;
        // True only where the condition works out as false from its constants. For example, 2 < 1
        // OR 1 > 2 OR 2 <= 1 OR 1 >= 2 is false in all four parts, and NOT 1 = 1 is taken as NOT
        // (1 = 1), which is false as well.
        bool noRows;
    } cases[] = {
        {"a layout's query", U("Select * From Vouchers Where 1 = 0"), true},
        {"without blanks", U("select * from Vouchers where 1=0"), true},
        {"the other way round", U("SELECT * FROM Vouchers WHERE 0 = 1"), true},
        {"false", U("SELECT * FROM Vouchers WHERE false"), true},
        {"not true", U("SELECT * FROM Vouchers WHERE NOT TRUE"), true},
        {"unequal numbers differ", U("SELECT * FROM t WHERE 1 <> 1"), true},
        {"!=", U("SELECT * FROM t WHERE 2 != 2"), true},
        {"orders", U("SELECT * FROM t WHERE 2 < 1 OR 1 > 2 OR 2 <= 1 OR 1 >= 2"), true},
        {"in brackets", U("SELECT * FROM t WHERE ((1 = 0))"), true},
        {"and with a true side", U("SELECT * FROM t WHERE 1 = 1 AND 1 = 0"), true},
        {"not binds looser than =", U("SELECT * FROM t WHERE NOT 1 = 1"), true},
        {"comments dropped and a ; ended", U("/* x */ SELECT * FROM t -- y\n WHERE 1 = 0;"), true},
        {"leading zeros", U("SELECT * FROM t WHERE 01 = 2"), true},
        {"named columns with aliases", U("SELECT a, b AS c, d e, t.f, t.* FROM t WHERE 1 = 0"), true},
        {"distinct", U("SELECT DISTINCT a FROM t WHERE 1 = 0"), true},
        {"a table alias", U("SELECT x.a FROM t AS x WHERE 1 = 0"), true},
        {"quoted and bracketed names", U("SELECT \"a\", [b] FROM [t] WHERE 1 = 0"), true},

        {"a condition that holds", U("SELECT * FROM t WHERE 1 = 1"), false},
        {"one side true", U("SELECT * FROM t WHERE 1 = 0 OR 1 = 1"), false},
        {"not false", U("SELECT * FROM t WHERE NOT false"), false},
        {"a column in the condition", U("SELECT * FROM t WHERE a = 0 AND 1 = 0"), false},
        {"no condition", U("SELECT * FROM t"), false},
        {"an aggregate gives a row", U("SELECT count(*) FROM t WHERE 1 = 0"), false},
        {"a function in the columns", U("SELECT pg_sleep(10) FROM t WHERE 1 = 0"), false},
        {"a subquery in the condition", U("SELECT * FROM t WHERE 1 = (SELECT 0)"), false},
        {"a subquery for the table", U("SELECT * FROM (SELECT * FROM t) x WHERE 1 = 0"), false},
        {"a join", U("SELECT * FROM t JOIN u ON 1 = 1 WHERE 1 = 0"), false},
        {"two tables", U("SELECT * FROM t, u WHERE 1 = 0"), false},
        {"a grouping after", U("SELECT a FROM t WHERE 1 = 0 GROUP BY a"), false},
        {"a union after", U("SELECT a FROM t WHERE 1 = 0 UNION SELECT a FROM u"), false},
        {"an order after", U("SELECT a FROM t WHERE 1 = 0 ORDER BY a"), false},
        {"a literal column", U("SELECT 1 FROM t WHERE 1 = 0"), false},
        {"into a table", U("SELECT * INTO u FROM t WHERE 1 = 0"), false},
        {"a common table", U("WITH c AS (SELECT 1) SELECT * FROM t WHERE 1 = 0"), false},
        {"a write", U("DELETE FROM t WHERE 1 = 0"), false},
        {"two statements", U("SELECT * FROM t WHERE 1 = 0; SELECT * FROM t WHERE 1 = 0"), false},
        {"a refused text", U("SELECT * FROM t WHERE 1 = 0 -- \r"), false},
        {"a fraction", U("SELECT * FROM t WHERE 0.5 = 1"), false},
        {"an exponent", U("SELECT * FROM t WHERE 1e3 = 1"), false},
        {"past nine digits", U("SELECT * FROM t WHERE 1234567890 = 1"), false},
        {"a sign before a number", U("SELECT * FROM t WHERE -1 = 1"), false},
        {"strings", U("SELECT * FROM t WHERE 'a' = 'b'"), false},
        {"null", U("SELECT * FROM t WHERE NULL"), false},
        {"an unclosed bracket", U("SELECT * FROM t WHERE (1 = 0"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is caught here, so the function has to answer false for a refused text, such as
        // the one with a lone CR after --, or for two statements, and must not throw.
        EXPECT_EQ(ClientStatementFindsNoRows(c.text), c.noRows);
    }
}

} // namespace
