/*
 * Pins down the stored byte form of bilingual items, the behaviour of the TxBiStrings table built
 * on it, and the list-based Replace function. The stream tests compare WriteBilingualItems with
 * fixed bytes, read them back, and feed ReadBilingualItems damaged input. The table tests run in a
 * fixture that catches error texts and questions through two global hooks, so a test can check
 * both the EAbort thrown and the message shown before it. Tables keep their items sorted by
 * identifier, and many index checks rely on that order.
 */
#include "core/Pellix11_BiStrings.h"

#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in the literals
// merely group the bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads the identifiers by index, so one comparison checks the order and the number of items
// together.
QList<qint32> idsOf(const TxBiStrings &table)
{
    QList<qint32> ids;
    for (int i = 0; i < table.Count(); ++i)
        ids.append(table.GetBilingualItem(i).ID);
    return ids;
}

// Records the error texts shown and the questions asked; answers questions with `answer`.
class TablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both hooks are global and capture this fixture, so TearDown has to clear them; a hook
        // left behind would write into a destroyed object during a later test.
        SetErrorDisplayHook([this](const QString &text) { errors.append(text); });
        SetBiStringsQuestionHook([this](const QString &text, bool yesIsDefault) {
            questions.append(text);
            defaults.append(yesIsDefault);
            // The field is read when the question arrives, so a test may change the reply at any
            // time after SetUp.
            return answer;
        });
    }

    void TearDown() override
    {
        SetErrorDisplayHook({});
        SetBiStringsQuestionHook({});
    }

    QStringList errors;
    QStringList questions;
    QList<bool> defaults;
    bool answer = false;
};

// ---------------------------------------------------------------------------------------------
// Stored form
// ---------------------------------------------------------------------------------------------

TEST(BilingualItemsStream, EmptyTableIsListStartCountZeroListEnd)
{
    EXPECT_EQ(WriteBilingualItems({}), hex("01 02 00 00"));
    EXPECT_TRUE(ReadBilingualItems(hex("01 02 00 00")).isEmpty());
}

TEST(BilingualItemsStream, ItemWithEmptyArabicAndShortEnglish)
{
    // list, count 1, id 1, empty text as UTF-16, "Ok" as a short ASCII string, list end
    const QByteArray expected = hex("01 0201 0201 1200000000 06024F6B 00");
    // An empty text is still written in full, as the UTF-16 marker with a count of zero, so an
    // item holds an id and two texts even when one is blank.
    EXPECT_EQ(WriteBilingualItems({{1, QString(), QStringLiteral("Ok")}}), expected);
}

TEST(BilingualItemsStream, IntegersTakeTheShortestForm)
{
    struct Case
    {
        const char *name;
        qint32 id;
        const char *bytes;
    };
    // Each row sits on one side of a size limit. 127 fits one signed byte after marker 02; 128
    // does not, so it takes marker 03 and two bytes, low byte first, giving 80 00. 32768 in turn
    // needs marker 04 and four bytes.
    const Case cases[] = {
        {"zero", 0, "0200"},
        {"largest int8", 127, "027F"},
        {"smallest int8", -128, "0280"},
        {"just over int8", 128, "038000"},
        {"smallest int16", -32768, "030080"},
        {"largest int16", 32767, "03FF7F"},
        {"just over int16", 32768, "0400800000"},
        {"below int16", -32769, "04FF7FFFFF"},
        {"largest int32", std::numeric_limits<qint32>::max(), "04FFFFFF7F"},
        {"smallest int32", std::numeric_limits<qint32>::min(), "0400000080"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the id bytes vary between rows; the two empty texts and the list end around them
        // stay fixed.
        const QByteArray expected = hex("01 0201") + hex(c.bytes) + hex("1200000000 1200000000 00");
        const QList<TxBilingualItem> items{{c.id, QString(), QString()}};
        EXPECT_EQ(WriteBilingualItems(items), expected);
        EXPECT_EQ(ReadBilingualItems(expected), items);
    }
}

TEST(BilingualItemsStream, TextsTakeTheWritersForm)
{
    struct Case
    {
        const char *name;
        QString text;
        QByteArray bytes;
    };
    const QString ascii255(255, QLatin1Char('x'));
    const QString ascii256(256, QLatin1Char('y'));
    // Pure ASCII has a one-byte length up to 255 and a four-byte length from 256. Other text is
    // stored as UTF-8 only when that is strictly shorter than UTF-16: "café" takes 5 bytes against
    // 8, so UTF-8 wins, while "é" takes 2 in both and stays UTF-16. The count after marker 14 is
    // in bytes, but after marker 12 it is in 16-bit units, which is why the emoji counts as 2.
    const Case cases[] = {
        {"empty text", QString(), hex("1200000000")},
        {"short ASCII", QStringLiteral("Ok"), hex("06024F6B")},
        {"two Arabic letters", QStringLiteral("سل"), hex("1202000000 3306 4406")},
        {"ASCII of 255", ascii255, hex("06FF") + ascii255.toLatin1()},
        {"ASCII of 256", ascii256, hex("0C00010000") + ascii256.toLatin1()},
        {"mostly Latin with an accent", QStringLiteral("café"), hex("1405000000 636166C3A9")},
        {"one accented letter", QStringLiteral("é"), hex("1201000000 E900")},
        {"Arabic with one digit", QStringLiteral("بند1"), hex("1407000000") + QStringLiteral("بند1").toUtf8()},
        {"character beyond the basic plane", QStringLiteral("😀"), hex("1202000000 3DD8 00DE")},
        {"mostly Latin with Arabic", QStringLiteral("Total: مجموع"),
         hex("1411000000") + QStringLiteral("Total: مجموع").toUtf8()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = hex("01 0201 0205") + c.bytes + hex("1200000000 00");
        const QList<TxBilingualItem> items{{5, c.text, QString()}};
        EXPECT_EQ(WriteBilingualItems(items), expected);
        EXPECT_EQ(ReadBilingualItems(expected), items);
    }
}

TEST(BilingualItemsStream, RoundTripsEveryKindOfTable)
{
    struct Case
    {
        const char *name;
        QList<TxBilingualItem> items;
    };
    // A round trip shows only that writer and reader agree; the fixed bytes in the tests above
    // guard the format itself. The text of 70000 characters is longer than a 16-bit length could
    // express.
    const Case cases[] = {
        {"empty table", {}},
        {"empty texts", {{1, QString(), QString()}, {2, QString(), QString()}}},
        {"ASCII", {{10, QStringLiteral("SELECT * FROM Units"), QStringLiteral("Units")}}},
        {"long ASCII", {{1, QString(300, QLatin1Char('a')), QString(70000, QLatin1Char('b'))}}},
        {"Arabic", {{-5, QStringLiteral("الوحدة غير موجودة"), QStringLiteral("Unit not found")}}},
        {"mixed and line breaks",
         {{100000, QStringLiteral("العقد رقم 12\r\nContract"), QStringLiteral("Line 1\r\nسطر 2")}}},
        {"characters beyond the basic plane", {{7, QStringLiteral("😀 ok"), QStringLiteral("𝄞")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadBilingualItems(WriteBilingualItems(c.items)), c.items);
    }
}

// The writer picks the shortest integer and the short ASCII form, and it gives this Arabic text as
// UTF-16, so a round trip cannot reach these longer forms. The reader must still take them.
TEST(BilingualItemsStream, ReaderAcceptsEveryIntegerAndTextForm)
{
    // id 3 as a 4-byte integer, the Arabic as UTF-8, the English as a long ASCII string,
    // the count as a 2-byte integer.
    const QByteArray value = hex("01 030100 0403000000 1404000000 D8B3D984 0C02000000 4F6B 00");
    const QList<TxBilingualItem> expected{{3, QStringLiteral("سل"), QStringLiteral("Ok")}};
    EXPECT_EQ(ReadBilingualItems(value), expected);
}

TEST(BilingualItemsStream, DamagedValuesRaiseTheReadError)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    // Input that ends too early or carries on after the list gives "Stream read error"; a marker
    // that does not belong at its place gives "Invalid property value". With a count of 2 and one
    // item, the reader meets the list end where the second id should be; with a count of 1 and two
    // items, it meets an id where the list end should be. The length FFFFFFFF is -1 as a signed
    // number and must be refused like a text cut short.
    const Case cases[] = {
        {"nothing at all", QByteArray(), "Stream read error"},
        {"no list marker", hex("02 00 00"), "Invalid property value"},
        {"count above the items", hex("01 0202 0201 0600 0600 00"), "Invalid property value"},
        {"count below the items", hex("01 0201 0201 0600 0600 0202 0600 0600 00"), "Invalid property value"},
        {"no list end", hex("01 0201 0201 0600 0600"), "Stream read error"},
        {"text where the id stands", hex("01 0201 0600 0600 0600 00"), "Invalid property value"},
        {"unknown text marker", hex("01 0201 0201 0700 0600 00"), "Invalid property value"},
        {"text shorter than its length", hex("01 0201 0201 06054F6B"), "Stream read error"},
        {"huge UTF-16 count", hex("01 0201 0201 12FFFFFF7F 00"), "Stream read error"},
        {"negative length", hex("01 0201 0201 0CFFFFFFFF 00"), "Stream read error"},
        {"bytes after the list", hex("01 0200 00 00"), "Stream read error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The message is checked as well as the type, hence the catch block in place of
        // EXPECT_THROW. ADD_FAILURE is reached only when nothing was thrown, and the loop then
        // goes on to the next row.
        try {
            ReadBilingualItems(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const EReadError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TxBiStrings
// ---------------------------------------------------------------------------------------------

TEST_F(TablesTest, AddKeepsTheTableInIdentifierOrder)
{
    TxBiStrings table;
    // The identifiers arrive unsorted, and a negative one must sort first. Index 2 then holds id
    // 2, after -4 and 1, and a missing id gives -1.
    for (qint32 id : {3, 1, 2, -4})
        table.Add(id, QStringLiteral("ع"), QStringLiteral("e"), TxAddPolicy::Refuse);
    EXPECT_EQ(idsOf(table), (QList<qint32>{-4, 1, 2, 3}));
    EXPECT_EQ(table.IndexOfID(2), 2);
    EXPECT_EQ(table.IndexOfID(9), -1);
}

TEST_F(TablesTest, AddPolicyDecidesForAnIdentifierInUse)
{
    struct Case
    {
        const char *name;
        TxAddPolicy policy;
        bool answer;
        QString expectedEnglish;
        bool aborts;
        int questionsAsked;
    };
    const QString oldText = QStringLiteral("old");
    const QString newText = QStringLiteral("new");
    // For Replace, Keep and Refuse the prepared answer is the opposite of the expected outcome, so
    // a policy that wrongly consulted the question hook would change the text and fail the row.
    const Case cases[] = {
        {"replace", TxAddPolicy::Replace, false, newText, false, 0},
        {"keep", TxAddPolicy::Keep, true, oldText, false, 0},
        {"refuse", TxAddPolicy::Refuse, true, oldText, true, 0},
        {"ask, answered yes", TxAddPolicy::Ask, true, newText, false, 1},
        {"ask, answered no", TxAddPolicy::Ask, false, oldText, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so whatever the previous row recorded has to go before the
        // counts mean anything.
        errors.clear();
        questions.clear();
        defaults.clear();
        answer = c.answer;
        TxBiStrings table;
        table.Add(1, QStringLiteral("قديم"), oldText, TxAddPolicy::Refuse);
        table.Add(2, QStringLiteral("ثان"), QStringLiteral("second"), TxAddPolicy::Refuse);
        if (c.aborts)
            EXPECT_THROW(table.Add(1, QStringLiteral("جديد"), newText, c.policy), EAbort);
        else
            table.Add(1, QStringLiteral("جديد"), newText, c.policy);
        // The count must stay at 2 for every policy here: a replacement changes the existing item
        // and does not add another one.
        EXPECT_EQ(table.Count(), 2);
        EXPECT_EQ(table.GetBilingualItem(0).English, c.expectedEnglish);
        // Refuse shows its message before throwing EAbort; the other rows must leave the error
        // list empty.
        EXPECT_EQ(errors,
                  c.aborts ? QStringList{QStringLiteral("TxBiStrings.Add\r\nItem ID already exists.")} : QStringList{});
        EXPECT_EQ(questions.size(), c.questionsAsked);
    }
}

TEST_F(TablesTest, AskPolicyAsksTheReplaceQuestionWithNoAsDefault)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    table.Add(1, QStringLiteral("ب"), QStringLiteral("b"), TxAddPolicy::Ask);
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("TxBiStrings.Add\r\nItem ID already exists. "
                                         "Do you want to replace existing item?")});
    // The hook receives false for yesIsDefault, so the prompt offers No and a hasty confirmation
    // keeps the existing item.
    EXPECT_EQ(defaults, QList<bool>{false});
}

TEST_F(TablesTest, AskPolicyTakesNoWithoutAHookOrOffTheGuiThread)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    // With yes as the prepared answer, either of the two Add calls below would replace the text if
    // it reached the hook.
    answer = true;

    QThread *worker = QThread::create(
        [&] { table.Add(1, QStringLiteral("ب"), QStringLiteral("b"), TxAddPolicy::Ask); });
    worker->start();
    // wait() returns once the lambda has finished, so the table is not used by two threads at once
    // and the thread object is deleted only after it has stopped.
    worker->wait();
    delete worker;
    EXPECT_TRUE(questions.isEmpty());

    SetBiStringsQuestionHook({});
    table.Add(1, QStringLiteral("ب"), QStringLiteral("b"), TxAddPolicy::Ask);
    // One check covers both attempts, since a replacement by either would leave "b" here.
    EXPECT_EQ(table.GetText(1), QStringLiteral("a"));
}

TEST_F(TablesTest, NewIdPolicyAddsTheItemAboveTheLargestIdentifier)
{
    TxBiStrings table;
    table.Add(4, QStringLiteral("د"), QStringLiteral("four"), TxAddPolicy::Refuse);
    table.Add(9, QStringLiteral("ط"), QStringLiteral("nine"), TxAddPolicy::Refuse);
    // The new identifier is the largest one plus one, so a clash on 4 gives 10 and not the free 5.
    // The item already stored under 4 keeps its text.
    table.Add(4, QStringLiteral("ج"), QStringLiteral("new"), TxAddPolicy::NewID);
    EXPECT_EQ(idsOf(table), (QList<qint32>{4, 9, 10}));
    EXPECT_EQ(table.GetText(4), QStringLiteral("four"));
    EXPECT_EQ(table.GetText(10), QStringLiteral("new"));

    TxBiStrings full;
    full.Add(std::numeric_limits<qint32>::max(), QString(), QStringLiteral("max"), TxAddPolicy::Refuse);
    // No identifier exists above the largest qint32, so adding one would overflow. The call must
    // abort and leave the single item in place.
    EXPECT_THROW(full.Add(std::numeric_limits<qint32>::max(), QString(), QStringLiteral("x"), TxAddPolicy::NewID),
                 EAbort);
    EXPECT_EQ(full.Count(), 1);
}

TEST_F(TablesTest, GetTextFollowsTheReadingOrder)
{
    TxBiStrings table;
    table.Add(7, QStringLiteral("حفظ"), QStringLiteral("Save"), TxAddPolicy::Refuse);
    {
        // The braces end the first scope before the second begins, so each lookup runs under its
        // own reading order: right to left gives the Arabic text, left to right the English.
        vhtest::ReadingOrderScope rtl(true);
        EXPECT_EQ(table.GetText(7), QStringLiteral("حفظ"));
    }
    {
        vhtest::ReadingOrderScope ltr(false);
        EXPECT_EQ(table.GetText(7), QStringLiteral("Save"));
    }
}

TEST_F(TablesTest, MissingIdentifierOrIndexShowsItsMessageAndAborts)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    EXPECT_THROW(table.GetText(42), EAbort);
    // With one item, index 1 is the first position past the end, and -1 checks the lower bound.
    EXPECT_THROW(table.GetBilingualItem(1), EAbort);
    EXPECT_THROW(table.GetBilingualItem(-1), EAbort);
    const QString outOfRange = QStringLiteral("TxBiStrings.GetBilingualItem: item index out of range.");
    // Comparing the whole list fixes the order of the messages too, and shows that each failed
    // call reports exactly once.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("The item (42) does not exist."), outOfRange, outOfRange}));
}

TEST_F(TablesTest, AssignCopiesTheSourceAndRefusesNone)
{
    TxBiStrings source;
    source.Add(2, QStringLiteral("ب"), QStringLiteral("b"), TxAddPolicy::Refuse);
    source.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    TxBiStrings target;
    // This item must be gone after Assign, which replaces the contents and does not merge them.
    target.Add(9, QStringLiteral("ط"), QStringLiteral("i"), TxAddPolicy::Refuse);

    target.Assign(&source);
    // Comparing the stored forms covers ids, both texts and order in one step.
    EXPECT_EQ(target.WriteItems(), source.WriteItems());

    EXPECT_THROW(target.Assign(nullptr), EAbort);
    EXPECT_EQ(errors, QStringList{QStringLiteral("TxBiStrings.Assign: Incompatible source.")});
    // A null source has to be refused before the target is cleared, so the two items copied
    // earlier are still there.
    EXPECT_EQ(target.Count(), 2);
}

// Assigning a table to itself used to clear it before copying, leaving it empty.
TEST_F(TablesTest, AssigningATableToItselfKeepsItsItems)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    table.Assign(&table);
    EXPECT_EQ(table.Count(), 1);
}

TEST_F(TablesTest, ReadingStoredItemsSortsAndKeepsTheFirstOfARepeatedIdentifier)
{
    // A yes here would let the second item with id 5 win if ReadItems asked about it, so the check
    // on the English text and the empty question list both guard against that.
    answer = true;
    const QList<TxBilingualItem> stored{
        {3, QStringLiteral("ج"), QStringLiteral("three")}, {5, QStringLiteral("هـ"), QStringLiteral("five, first")},
        {1, QStringLiteral("أ"), QStringLiteral("one")},   {5, QStringLiteral("و"), QStringLiteral("five, second")},
        {2, QStringLiteral("ب"), QStringLiteral("two")},
    };
    TxBiStrings table;
    table.Add(8, QString(), QStringLiteral("replaced by the stored items"), TxAddPolicy::Refuse);
    table.ReadItems(WriteBilingualItems(stored));
    // Id 8 is missing because reading replaces what the table held, and 5 appears once although it
    // was stored twice.
    EXPECT_EQ(idsOf(table), (QList<qint32>{1, 2, 3, 5}));
    EXPECT_EQ(table.GetBilingualItem(3).English, QStringLiteral("five, first"));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(TablesTest, DamagedStoredItemsLeaveTheTableAsItWas)
{
    TxBiStrings table;
    table.Add(1, QStringLiteral("أ"), QStringLiteral("a"), TxAddPolicy::Refuse);
    // The value announces one item but ends after its first text. ReadItems must therefore decode
    // the whole value before it touches the table, or the existing item would be lost when the
    // error is thrown.
    EXPECT_THROW(table.ReadItems(hex("01 0201 0202 0600")), EReadError);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetText(1), QStringLiteral("a"));
}

// ---------------------------------------------------------------------------------------------
// Replace
// ---------------------------------------------------------------------------------------------

TEST(MultiReplace, ReplacesEachPatternInTurn)
{
    struct Case
    {
        const char *name;
        QString text;
        QStringList patterns;
        QStringList values;
        // Zero means that only the first match of each pattern is replaced and that case matters;
        // the two rf flags can be combined with a bitwise or.
        int flags;
        QString expected;
    };
    // Pattern and value are paired by position, and each pair works on the result of the one
    // before. "ab" becomes "bb" after the first pair and "cc" after the second; replacing both at
    // once would give "bc".
    const Case cases[] = {
        {"one pattern, all",
         QStringLiteral("a-b-c"),
         {QStringLiteral("-")},
         {QStringLiteral("+")},
         rfReplaceAll,
         QStringLiteral("a+b+c")},
        {"first only without replace-all",
         QStringLiteral("a-b-c"),
         {QStringLiteral("-")},
         {QStringLiteral("+")},
         0,
         QStringLiteral("a+b-c")},
        {"ignoring case",
         QStringLiteral("Select x FROM t"),
         {QStringLiteral("from")},
         {QStringLiteral("IN")},
         rfReplaceAll | rfIgnoreCase,
         QStringLiteral("Select x IN t")},
        {"case matters without the flag",
         QStringLiteral("Select x FROM t"),
         {QStringLiteral("from")},
         {QStringLiteral("IN")},
         rfReplaceAll,
         QStringLiteral("Select x FROM t")},
        {"each step on the previous result",
         QStringLiteral("ab"),
         {QStringLiteral("a"), QStringLiteral("b")},
         {QStringLiteral("b"), QStringLiteral("c")},
         rfReplaceAll,
         QStringLiteral("cc")},
        {"no patterns", QStringLiteral("ab"), {}, {}, rfReplaceAll, QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Replace(c.text, c.patterns, c.values, c.flags), c.expected);
    }
}

TEST_F(TablesTest, ReplaceWithUnmatchedListsShowsTheErrorAndAborts)
{
    // Two patterns against one value leave the second without a partner, so the call aborts
    // instead of replacing just the first. The fixture is needed here to catch the message.
    EXPECT_THROW(
        Replace(QStringLiteral("a-b"), {QStringLiteral("-"), QStringLiteral("b")}, {QStringLiteral("+")}, rfReplaceAll),
        EAbort);
    EXPECT_EQ(errors,
              QStringList{QStringLiteral("Replace: number of patterns doesn't match number of data elements.")});
}

} // namespace
