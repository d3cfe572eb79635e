/*
 * Sends packets, deltas and apply results through their JSON form and back, expecting equal
 * contents, and feeds hand-written JSON to the parsers to see unfit input refused with an
 * exception. AllTypes and FullRow are the shared material, a list of columns and one row of values
 * in the same order. The tests address values by column position, so reordering the columns means
 * changing the row and the positions written in the tests as well.
 */
#include "data/DataPacket.h"

#include "core/Pellix11.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <limits>

using namespace datatest;

namespace {

TFieldDefs AllTypes()
{
    TFieldDefs defs;
    TFieldDef &id = defs.Add("Id", ftAutoInc);
    // Flags and the read-only mark are set on some columns so that the definitions compared after
    // the round trip are not all alike.
    id.ProviderFlags = pfInKey | pfInWhere;
    id.ReadOnly = true;
    defs.Add("Name", ftString, 40, true);
    defs.Add("Small", ftSmallint);
    defs.Add("Count", ftInteger);
    defs.Add("Big", ftLargeint);
    defs.Add("Flag", ftBoolean);
    defs.Add("Ratio", ftFloat);
    defs.Add("Amount", ftCurrency);
    defs.Add("Stamp", ftDateTime);
    defs.Add("Notes", ftMemo);
    defs.Add("Picture", ftBlob).ProviderFlags = pfInUpdate;
    return defs;
}

QVariantList FullRow()
{
    // The values sit at the edges of their types. The money amount is 9223372036854775807
    // ten-thousandths below zero, more digits than a double holds exactly. Notes gets an empty
    // text, which is a value and not the invalid variant used for null. The byte array is given
    // its length, 10, because it starts with a zero byte that would otherwise end it.
    return {7,
            QStringLiteral("عمارة \"النخيل\"\n"),
            -32768,
            std::numeric_limits<int>::max(),
            QVariant::fromValue(std::numeric_limits<qint64>::min() + 1),
            true,
            0.1,
            QVariant::fromValue(M("-922337203685477.5807")),
            QDateTime(QDate(2022, 6, 19), QTime(13, 30, 5, 123)),
            QString(),
            QByteArray("\x00\xff\x10 binary", 10)};
}

TEST(DataPacketTest, EveryTypeSurvivesTheJsonForm)
{
    TDataPacket packet;
    packet.Fields = AllTypes();
    // Builds one invalid variant per column, so the second row is null throughout.
    QVariantList nulls(packet.Fields.Count());
    packet.Rows = {FullRow(), nulls};
    // The first number is the zero-based position in Rows. One change carries an empty list and
    // the other a full row of nulls, so both shapes make the trip.
    packet.Changes = {{1, usInserted, {}}, {0, usModified, nulls}};

    const TDataPacket back = TDataPacket::FromJson(packet.ToJson());
    EXPECT_EQ(back.Fields, packet.Fields);
    EXPECT_EQ(back.Rows, packet.Rows);
    EXPECT_EQ(back.Changes, packet.Changes);
    EXPECT_EQ(back.Rows[0][7].value<Money>(), M("-922337203685477.5807")) << "money travels exactly";
    // The quotes are part of the searched text: they show that the amount is written as a JSON
    // string, not as a number.
    EXPECT_TRUE(packet.ToJson().contains("\"-922337203685477.5807\"")) << "as a decimal text";
}

TEST(DataPacketTest, DeltaAndApplyResultSurviveTheJsonForm)
{
    TDelta delta;
    delta.Fields = AllTypes();
    TDeltaRow insert;
    insert.RowId = 3;
    insert.UpdateKind = ukInsert;
    // New values are pairs of column position and value, and only the columns sent are listed:
    // here Name (1) and Amount (7).
    insert.NewValues = {{1, QStringLiteral("New")}, {7, QVariant::fromValue(M("5"))}};
    TDeltaRow modify;
    modify.RowId = 1;
    modify.UpdateKind = ukModify;
    modify.OldValues = FullRow();
    // Position 9 is paired with an invalid variant, which means Notes is set to null; columns left
    // out are not touched by the row.
    modify.NewValues = {{0, 7}, {9, QVariant()}};
    TDeltaRow remove;
    remove.RowId = 2;
    remove.UpdateKind = ukDelete;
    remove.OldValues = FullRow();
    delta.Rows = {insert, modify, remove};

    const TDelta back = TDelta::FromJson(delta.ToJson());
    EXPECT_EQ(back.Fields, delta.Fields);
    EXPECT_EQ(back.Rows, delta.Rows);
    // NewValue has two kinds of nothing: a pointer to an invalid variant for a column set to null,
    // and a null pointer for a column the row does not send, such as position 2. The assertion
    // ends the test before the next line would follow a null pointer.
    ASSERT_NE(back.Rows[1].NewValue(9), nullptr) << "a value set to null is still sent";
    EXPECT_FALSE(back.Rows[1].NewValue(9)->isValid());
    EXPECT_EQ(back.Rows[1].NewValue(2), nullptr);

    TApplyResult result;
    result.ErrorCount = 1;
    result.Errors = {{2, ukDelete, QStringLiteral("In use")}};
    // Row id 3 is the insert above, and 42 is a value for position 0, the Id column.
    result.Applied = {{3, {{0, 42}}}};
    // The result refers to columns by position only, so writing and reading are both given the
    // delta's field list.
    const TApplyResult again = TApplyResult::FromJson(result.ToJson(delta.Fields), delta.Fields);
    EXPECT_EQ(again.ErrorCount, 1);
    EXPECT_EQ(again.Errors, result.Errors);
    EXPECT_EQ(again.Applied, result.Applied);
}

TEST(DataPacketTest, PacketsThatDoNotFitAreRefused)
{
    // Some cases turn on a limit: 40000 is above the smallint maximum of 32767, February has no
    // 30th, and change rows count from 0, so row 1 lies past the only row. "A" and "a" count as
    // the same field name.
    const struct
    {
        const char *name;
        const char *json;
    } cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"no fields", R"({"rows": []})"},
        {"unknown type", R"({"fields": [{"name": "A", "type": "money"}], "rows": []})"},
        {"field without a name", R"({"fields": [{"type": "integer"}], "rows": []})"},
        {"field twice",
         R"({"fields": [{"name": "A", "type": "integer"}, {"name": "a", "type": "string"}], "rows": []})"},
        {"short row",
         R"({"fields": [{"name": "A", "type": "integer"}, {"name": "B", "type": "string"}], "rows": [[1]]})"},
        {"text in an integer", R"({"fields": [{"name": "A", "type": "integer"}], "rows": [["1"]]})"},
        {"decimals in an integer", R"({"fields": [{"name": "A", "type": "integer"}], "rows": [[1.5]]})"},
        {"smallint out of range", R"({"fields": [{"name": "A", "type": "smallint"}], "rows": [[40000]]})"},
        {"money as a number", R"({"fields": [{"name": "A", "type": "currency"}], "rows": [[1.5]]})"},
        {"money text", R"({"fields": [{"name": "A", "type": "currency"}], "rows": [["1.5x"]]})"},
        {"bad date", R"({"fields": [{"name": "A", "type": "datetime"}], "rows": [["2022-02-30T00:00:00"]]})"},
        {"bad base64", R"({"fields": [{"name": "A", "type": "blob"}], "rows": [["@@@"]]})"},
        {"number in a Boolean", R"({"fields": [{"name": "A", "type": "boolean"}], "rows": [[1]]})"},
        {"change of a missing row", R"({"fields": [{"name": "A", "type": "integer"}], "rows": [[1]],
                                        "changes": [{"row": 1, "status": "inserted"}]})"},
        {"unknown change status", R"({"fields": [{"name": "A", "type": "integer"}], "rows": [[1]],
                                      "changes": [{"row": 0, "status": "gone"}]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TDataPacket::FromJson(QByteArray(c.json));
            // Reached only when nothing was thrown. ADD_FAILURE records the failure without
            // throwing, so the loop goes on to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid data packet: "))) << e.what();
        }
    }
}

TEST(DataPacketTest, DeltaNamingAnUnknownFieldIsRefused)
{
    // The only column is A, so the value named B has no position it could be stored under.
    const QByteArray json = R"({"fields": [{"name": "A", "type": "integer"}],
                               "rows": [{"id": 1, "kind": "insert", "new": {"B": 1}}]})";
    EXPECT_THROW(TDelta::FromJson(json), Exception);
}

// A delta names each column once, whatever its spelling: a second name of one column in the
// fields or in a row's old or new values is refused whole; one name in another spelling is read
// as the column's.
TEST(DataPacketTest, ADeltaNamesEachColumnOnceWhateverItsSpelling)
{
    // An unfinished object: each case that uses it appends the rows and the closing brace.
    const QByteArray fields =
        R"({"fields": [{"name": "Status", "type": "integer"}, {"name": "Unit_Id", "type": "integer"}], )";
    const struct
    {
        const char *what;
        QByteArray json;
        bool refused;
    } cases[] = {
        {"two letter cases in new",
         fields + R"("rows": [{"id": 1, "kind": "insert", "new": {"Status": 2, "status": 1}}]})", true},
        {"brackets in new", fields + R"("rows": [{"id": 1, "kind": "insert", "new": {"Status": 2, "[Status]": 1}}]})",
         true},
        {"quotes in old",
         fields + R"("rows": [{"id": 1, "kind": "delete", "old": {"Status": 2, "Unit_Id": 1, "\"STATUS\"": 1}}]})",
         true},
        {"blanks in old of a change",
         fields
             + R"("rows": [{"id": 1, "kind": "modify", "old": {"Status": 2, " status ": 1}, "new": {"Status": 3}}]})",
         true},
        {"two spellings in the fields",
         R"({"fields": [{"name": "Status", "type": "integer"}, {"name": " [status]", "type": "integer"}], "rows": []})",
         true},
        {"one name in brackets", fields + R"("rows": [{"id": 1, "kind": "insert", "new": {"[status]": 1}}]})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const TDelta delta = TDelta::FromJson(c.json);
            EXPECT_FALSE(c.refused) << "accepted";
            if (!c.refused) {
                ASSERT_EQ(delta.Rows.size(), 1);
                // "[status]" must resolve to the Status column, so the value 1 is stored under
                // position 0.
                EXPECT_EQ(delta.Rows[0].NewValues, (QList<TDeltaValue>{{0, 1}}));
            }
        } catch (const Exception &e) {
            EXPECT_TRUE(c.refused) << e.what();
            // Checking for this word makes sure the refusal is about the repeated name and not
            // some other fault in the JSON.
            EXPECT_TRUE(e.message().contains(QStringLiteral("twice"))) << e.what();
        }
    }
}

} // namespace
