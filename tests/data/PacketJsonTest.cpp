/*
 * Checks the row-by-row JSON writer and the direct JSON reader of data packets against the
 * QJsonObject form of the same packets, which serves as the reference. Expected results come from
 * ToJsonObject and FromJsonObject through QJsonDocument; the results under test come from
 * TPacketJsonWriter and TDataPacket::FromJson. One table of typed values feeds both writer tests
 * and the first reader test, so a value added there is tried in all three. The remaining tests
 * hand FromJson literal texts: some must read just as the tree reader reads them, the others must
 * end in an Exception with a fixed prefix.
 */
#include "data/PacketJson.h"

#include "core/Exception.h"
#include "data/DataPacket.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace datatest;

namespace {

// The text of the JSON tree form: what clients have always been sent.
QByteArray TreeText(const TDataPacket &packet)
{
    // Compact is needed because the writer's output is compared byte for byte; the indented form
    // would differ in white space alone.
    return QJsonDocument(packet.ToJsonObject()).toJson(QJsonDocument::Compact);
}

// Drives the writer in the order it is used: the fields at construction, then one AppendRow per
// row, then Finish, which hands over the text.
QByteArray WriterText(const TDataPacket &packet)
{
    TPacketJsonWriter writer(packet.Fields);
    for (const QVariantList &row : packet.Rows)
        writer.AppendRow(row);
    return writer.Finish();
}

// Reference reader. QJsonDocument::fromJson does not throw on malformed text but gives a null
// document, whose object is empty, so a broken text shows up here as a packet without fields and
// not as an error.
TDataPacket TreeRead(const QByteArray &json)
{
    return TDataPacket::FromJsonObject(QJsonDocument::fromJson(json).object());
}

// One value with the field type it is stored under. The name labels failures and also becomes a
// field name in the field description test, where it is read as Latin-1, so keep it to plain
// ASCII.
struct ValueCase
{
    const char *name;
    TFieldType type;
    QVariant value;
};

// Builds 33 characters: U+0000 to U+001F, which JSON allows in a string only as escapes, and
// U+007F, which JSON does not require to be escaped. The leading U+0000 survives because QString
// keeps its length and does not stop at a NUL.
QString EveryControlCharacter()
{
    QString text;
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    return text + QChar(0x7f);
}

// Values at the edges of each type. QVariant() is a null, while QString() and QByteArray() are
// empty values inside a valid variant, so the two kinds must stay separate rows. 9007199254740993
// is 2^53 + 1, which no double can hold: passing it through a double would change its last digit.
// Money of -0.0005 has a whole part of 0, so the minus cannot come from that part. The binary blob
// gives its length, 12, because it starts with a zero byte that would otherwise end it.
QList<ValueCase> ValueCases()
{
    // 2^53, the point past which doubles no longer hold every whole number: the next double after
    // it is 2^53 + 2, which is the next row's value.
    constexpr double kWhole53 = 9007199254740992.0;
    return {
        {"null text", ftString, QVariant()},
        {"empty text", ftString, QString()},
        {"Arabic text", ftString, QStringLiteral("عمارة النخيل ١٢")},
        {"quotes and backslashes", ftString, QStringLiteral(R"(say "hi" \ C:\path\ /slash)")},
        {"control characters", ftMemo, EveryControlCharacter()},
        {"a character outside the basic plane", ftMemo, QString::fromUcs4(U"\U0001F600 \U00010348")},
        {"a lone high half of a pair", ftString, QString(QString(QChar(0xd83d)) + u'x')},
        {"a lone low half of a pair", ftString, QString(QChar(0xde00))},
        {"line and paragraph separators", ftMemo, QString(QString(QChar(0x2028)) + QChar(0x2029) + QChar(0xfeff))},
        {"smallint low", ftSmallint, -32768},
        {"smallint high", ftSmallint, 32767},
        {"integer low", ftInteger, std::numeric_limits<int>::min()},
        {"integer high", ftInteger, std::numeric_limits<int>::max()},
        {"zero", ftInteger, 0},
        {"autoinc", ftAutoInc, 17},
        {"largeint low", ftLargeint, QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {"largeint high", ftLargeint, QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {"largeint past doubles", ftLargeint, QVariant::fromValue(qint64(9007199254740993))},
        {"true", ftBoolean, true},
        {"false", ftBoolean, false},
        {"a tenth", ftFloat, 0.1},
        {"negative zero", ftFloat, -0.0},
        {"a whole float", ftFloat, 3.0},
        {"1e15", ftFloat, 1e15},
        {"1e16", ftFloat, 1e16},
        {"2^53", ftFloat, kWhole53},
        {"2^53 + 2", ftFloat, kWhole53 + 2},
        {"-2^53", ftFloat, -kWhole53},
        {"a small fraction", ftFloat, 1.5e-7},
        {"huge", ftFloat, 1e300},
        {"the smallest double", ftFloat, std::numeric_limits<double>::denorm_min()},
        {"infinity", ftFloat, std::numeric_limits<double>::infinity()},
        {"not a number", ftFloat, std::numeric_limits<double>::quiet_NaN()},
        {"zero money", ftCurrency, QVariant::fromValue(M("0"))},
        {"big money", ftCurrency, QVariant::fromValue(M("922337203685477.5807"))},
        {"negative money", ftCurrency, QVariant::fromValue(M("-922337203685477.5807"))},
        {"money with decimals", ftCurrency, QVariant::fromValue(M("-1234.5"))},
        {"money of whole units", ftCurrency, QVariant::fromValue(M("250"))},
        {"less than a unit below zero", ftCurrency, QVariant::fromValue(M("-0.0005"))},
        {"a unit and its smallest part", ftCurrency, QVariant::fromValue(M("1.0001"))},
        {"a date with milliseconds", ftDateTime, QDateTime(QDate(2022, 6, 19), QTime(13, 30, 5, 123))},
        {"midnight", ftDateTime, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"an early year", ftDateTime, QDateTime(QDate(1, 1, 1), QTime(0, 0))},
        {"a late year", ftDateTime, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))},
        {"empty blob", ftBlob, QByteArray()},
        {"binary blob", ftBlob, QByteArray("\x00\xff\x10 binary\n\"", 12)},
        {"null blob", ftBlob, QVariant()},
    };
}

TEST(PacketJsonTest, TheWriterWritesTheTreeFormsText)
{
    for (const ValueCase &c : ValueCases()) {
        SCOPED_TRACE(c.name);
        TDataPacket packet;
        packet.Fields.Add(QStringLiteral("Value"), c.type);
        // The second row holds a null, so each field type is also written without a value, next to
        // the row that has one.
        packet.Rows = {{c.value}, {QVariant()}};
        // Compares text and not parsed values, so a different escape, number form or key order
        // fails even where both texts mean the same.
        EXPECT_EQ(WriterText(packet), TreeText(packet));
    }
}

TEST(PacketJsonTest, TheWriterDescribesFieldsAsTheTreeFormDoes)
{
    // The fields differ in what describes them: read-only, provider flags combined, hidden or
    // zero, a size of 40 with the last argument true, and a name with Arabic letters and quotes
    // that must be escaped. The value cases then add their field types with default settings.
    TDataPacket packet;
    TFieldDef &id = packet.Fields.Add(QStringLiteral("Owner_id"), ftAutoInc);
    id.ReadOnly = true;
    id.ProviderFlags = pfInKey | pfInWhere;
    packet.Fields.Add(QStringLiteral("الاسم \"الكامل\""), ftString, 40, true);
    packet.Fields.Add(QStringLiteral("Secret"), ftMemo).ProviderFlags = pfHidden;
    packet.Fields.Add(QStringLiteral("Computed"), ftCurrency).ProviderFlags = 0;
    for (const ValueCase &c : ValueCases())
        packet.Fields.Add(QString::fromLatin1(c.name), c.type);

    // The field list stays the same for these cases and only the rows change. The short rows hold
    // one and two values under a much longer field list, so the writer has to fill the rest with
    // nulls to match the tree form.
    const struct
    {
        const char *name;
        QList<QVariantList> rows;
    } cases[] = {
        {"no rows", {}},
        {"a row of nulls", {QVariantList(packet.Fields.Count())}},
        {"short rows are written with nulls", {{1}, {2, QStringLiteral("x")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        packet.Rows = c.rows;
        EXPECT_EQ(WriterText(packet), TreeText(packet));
    }

    // Without fields a row has no values at all, which leaves only the brackets and commas between
    // rows to get right.
    TDataPacket noFields;
    noFields.Rows = {{}, {}};
    EXPECT_EQ(WriterText(noFields), TreeText(noFields)) << "no fields";
}

TEST(PacketJsonTest, TheReaderReadsWhatTheTreeReaderReads)
{
    for (const ValueCase &c : ValueCases()) {
        SCOPED_TRACE(c.name);
        TDataPacket packet;
        packet.Fields.Add(QStringLiteral("Value"), c.type);
        packet.Rows = {{c.value}, {QVariant()}};
        // Both readers get the same text, made by the tree form, so a fault in the writer cannot
        // hide or cause a failure here.
        const QByteArray json = TreeText(packet);
        const TDataPacket expected = TreeRead(json);
        const TDataPacket read = TDataPacket::FromJson(json);
        EXPECT_EQ(read.Fields, expected.Fields);
        // Must stop the test on failure, since the next line indexes the first row.
        ASSERT_EQ(read.Rows.size(), 2);
        // Checked apart from the values because QVariant can compare numbers of different types as
        // equal, for example an int 3 and a double 3.0.
        EXPECT_EQ(read.Rows[0][0].typeId(), expected.Rows[0][0].typeId());
        // NaN is not equal to itself, so comparing rows that hold it could fail although both
        // readers agree; for that case only the fields, the row count and the value's type are
        // checked.
        if (!(c.type == ftFloat && std::isnan(c.value.toDouble()))) {
            EXPECT_EQ(read.Rows, expected.Rows);
        }
    }
}

// Texts another writer could send: any key order, white space, escapes, other number forms.
TEST(PacketJsonTest, TheReaderTakesAnyValidSpellingOfAPacket)
{
    // A bare member without the outer braces, so that a case can place it before or after the
    // rows. Its four types decide how the row values below are read.
    const char *fields = R"("fields": [{"name": "N", "type": "integer"}, {"name": "S", "type": "string"},
                                       {"name": "F", "type": "float"}, {"name": "B", "type": "largeint"}])";
    const struct
    {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"rows before fields", QByteArray(R"({ "rows" : [ [1, "a", 1E2, 5] ] , )") + fields + "}"},
        {"white space everywhere", QByteArray("\n{\t") + fields + R"( ,
            "rows": [
              [ 1 , "a" , 100 , 5 ]
            ] }  )"},
        {"escapes", QByteArray("{") + fields + R"(, "rows": [[1, "\u0041\/\ud83d\ude00\"\\\n", 0.5, -0]]})"},
        {"a whole number written with a fraction",
         QByteArray("{") + fields + R"(, "rows": [[1.0, null, -1.25e-3, 9223372036854775807]]})"},
        {"an unknown member",
         QByteArray("{") + fields + R"(, "extra": {"a": [1, {"b": null}]}, "rows": [[2, "", 0, 1]]})"},
        {"rows that are no array", QByteArray("{") + fields + R"(, "rows": {"a": 1}})"},
        {"rows twice", QByteArray("{") + fields + R"(, "rows": [[1, "a", 1, 1]], "rows": [[2, "b", 2, 2]]})"},
        {"a saved data set", QByteArray("{") + fields + R"(, "rows": [[1, "a", 1, 1], [2, "b", 2, 2]],
            "changes": [{"row": 1, "status": "inserted"}, {"row": 0, "status": "modified", "original": [0, "z", 0, 0]}]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TDataPacket expected = TreeRead(c.json);
        // TreeRead turns malformed text into an empty packet, so this catches a typing mistake in
        // a case before it is blamed on the reader.
        ASSERT_FALSE(expected.Fields.IsEmpty()) << "the case is valid JSON";
        const TDataPacket read = TDataPacket::FromJson(c.json);
        EXPECT_EQ(read.Fields, expected.Fields);
        EXPECT_EQ(read.Rows, expected.Rows);
        EXPECT_EQ(read.Changes, expected.Changes);
    }
}

TEST(PacketJsonTest, TheReaderRefusesTextsThatAreNoPacket)
{
    const char *fields = R"("fields": [{"name": "N", "type": "integer"}, {"name": "S", "type": "string"}])";
    // Not all of these are broken JSON. A third value under two fields, a row that is the number
    // 5, and "a" under an integer field are well-formed texts that still do not fit the packet.
    // The last one puts the rows first, so the mismatch can only be found once the fields are
    // known.
    const struct
    {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"empty", ""},
        {"a string", R"("text")"},
        {"cut off in a row", QByteArray("{") + fields + R"(, "rows": [[1, "a"], [2)"},
        {"cut off in a string", QByteArray("{") + fields + R"(, "rows": [[1, "ab)"},
        {"text after the packet", QByteArray("{") + fields + R"(, "rows": []} x)"},
        {"a row with a value too many", QByteArray("{") + fields + R"(, "rows": [[1, "a", 3]]})"},
        {"a row that is no array", QByteArray("{") + fields + R"(, "rows": [5]})"},
        {"a control character in a string", QByteArray("{") + fields + "\"rows\": [[1, \"a\tb\"]]}"},
        {"a bad escape", QByteArray("{") + fields + R"(, "rows": [[1, "\x41"]]})"},
        {"a bad number", QByteArray("{") + fields + R"(, "rows": [[01, "a"]]})"},
        {"a bare word", QByteArray("{") + fields + R"(, "rows": [[nul, "a"]]})"},
        {"a word cut off at the end", QByteArray("{") + fields + R"(, "rows": [[1, "a"], [fals)"},
        {"a missing comma", QByteArray("{") + fields + R"( "rows": []})"},
        {"rows before fields that do not fit", QByteArray(R"({"rows": [["a", 1]], )") + fields + "}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TDataPacket::FromJson(c.json);
            // Reached only if FromJson returned. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            // The prefix is part of what is checked: an Exception raised for some other reason,
            // with another message, fails here, and an exception of another type is not caught at
            // all.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid data packet: "))) << e.what();
        }
    }
}

} // namespace
