// A data set fills its columns straight from the packet's text as the reader goes. What it holds
// must be what the packet read whole holds, value for value and type for type, whatever order the
// text gives its members in; and a packet refused partway (a bad value, a text cut short as by a
// lost connection) must leave the data set as it was, never half filled.

#include "data/FieldValue.h"
#include "data/PacketJson.h"
#include "data/Provider.h"

#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <limits>

using namespace datatest;

namespace {

// Answers with a packet's text, read into the data set as it comes.
class TextProvider : public IDataProvider
{
public:
    // Tests replace this between Open and Refresh to make the next read bring something else.
    QByteArray Text;
    TDataPacket GetRecords(const QString &) override { return TDataPacket::FromJson(Text); }
    // The path under test: the text goes to the sink piece by piece, so an error can come after
    // some rows have already been handed over. GetRecords above parses the same text whole.
    void ReadRecords(const QString &, IPacketSink &sink) override { ReadPacketJson(Text, sink); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

// Hands out a packet made in code (values of another type than the field's too).
class PacketProvider : public IDataProvider
{
public:
    TDataPacket Packet;
    // Returns a copy, so what the data set does with its rows cannot reach Packet. ReadRecords is
    // not overridden here, so reading goes through the interface's own version.
    TDataPacket GetRecords(const QString &) override { return Packet; }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

// Provider is declared before Data and so is destroyed after it, which keeps the pointer given to
// SetProvider good for the data set's whole life.
struct TextData
{
    TextProvider Provider;
    TClientDataSet Data;

    // Only connects the two. Opening is left to the test, since some texts are meant to fail
    // there.
    explicit TextData(const QByteArray &text)
    {
        Provider.Text = text;
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("T"));
    }
};

// A column of every type, with a row of values, a row of nulls and a row of the ends of ranges.
TDataPacket EveryType()
{
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Id"), ftAutoInc).ProviderFlags |= pfInKey;
    packet.Fields.Add(QStringLiteral("Name"), ftString, 20);
    packet.Fields.Add(QStringLiteral("Note"), ftMemo);
    packet.Fields.Add(QStringLiteral("Small"), ftSmallint);
    packet.Fields.Add(QStringLiteral("Count"), ftInteger);
    packet.Fields.Add(QStringLiteral("Big"), ftLargeint);
    packet.Fields.Add(QStringLiteral("Flag"), ftBoolean);
    packet.Fields.Add(QStringLiteral("Ratio"), ftFloat);
    packet.Fields.Add(QStringLiteral("Amount"), ftCurrency);
    packet.Fields.Add(QStringLiteral("At"), ftDateTime);
    packet.Fields.Add(QStringLiteral("Data"), ftBlob);
    // The 250 milliseconds are there to show whether the fraction of a second survives the trip
    // through text.
    const QDateTime june(QDate(2022, 6, 19), QTime(13, 30, 5, 250));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through one it would come
    // back as 9007199254740992. The blob's length is given because its first byte is zero. The
    // third row puts a null QString next to an empty one, along with the smallest and largest
    // integers.
    packet.Rows = {
        {1, QStringLiteral("عليّ \"Ali\""), QStringLiteral("line 1\nline 2\t😀"), -5, 20220619,
         QVariant::fromValue(qint64(9007199254740993)), true, 0.1, QVariant::fromValue(M("-1234.5")), june,
         QByteArray("\x00\xff\x10", 3)},
        {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()},
        {3, QString(), QStringLiteral(""), -32768, std::numeric_limits<int>::min(),
         QVariant::fromValue(std::numeric_limits<qint64>::max()), false, -2.5e-300, QVariant::fromValue(M("0.0001")),
         june.addYears(-100), QByteArray()},
    };
    return packet;
}

// Every value the data set holds against the packet's: the same type and the same value.
void ExpectHolds(TClientDataSet &data, const TDataPacket &packet)
{
    // The rows are indexed by the packet's count below, so a wrong count has to stop here. ASSERT
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(data.RecordCount(), packet.Rows.size());
    ASSERT_EQ(data.FieldDefs(), packet.Fields);
    for (int row = 0; row < int(packet.Rows.size()); ++row) {
        data.WithRow(row, [&] {
            for (int column = 0; column < packet.Fields.Count(); ++column) {
                const QVariant held = data.FieldByName(packet.Fields[column].Name)->AsVariant();
                const QVariant &sent = packet.Rows[row][column];
                // The type is compared apart from the value, so that an int held where a qint64
                // was sent shows up even if the two compare equal.
                EXPECT_EQ(held.userType(), sent.userType())
                    << "row " << row << " " << packet.Fields[column].Name.toStdString();
                EXPECT_TRUE(SameFieldValue(held, sent))
                    << "row " << row << " " << packet.Fields[column].Name.toStdString();
            }
        });
    }
}

// Turns an outcome into text so that two readers can be compared with one EXPECT_EQ: they agree
// when both load or both fail with the same message. Exceptions of other types pass through and
// fail the test.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Lists the names in the order the rows are shown. Callers check RecNo after this, so they count
// on WithRow giving the current row back.
QStringList Names(TClientDataSet &data)
{
    QStringList names;
    for (int row = 0; row < data.RowCount(); ++row)
        data.WithRow(row, [&] { names << data.FieldByName(QStringLiteral("Name"))->AsString(); });
    return names;
}

QByteArray OwnersText()
{
    TDataPacket packet;
    packet.Fields = OwnerFields();
    packet.Rows = OwnerRows();
    return packet.ToJson();
}

} // namespace

TEST(DataSetLoadTest, EveryTypeArrivesAsThePacketReadWholeHoldsIt)
{
    const QByteArray text = EveryType().ToJson();
    // Cuts out the fields member without the braces: it starts after the opening one and stops
    // before the comma in front of "rows". This and the next line rely on ToJson writing fields
    // first and rows last.
    const QByteArray fields = text.sliced(1, text.indexOf(",\"rows\"") - 1);
    // Runs from "rows" up to, but not including, the closing brace, so the two pieces can be
    // joined again in either order.
    const QByteArray rows = text.sliced(text.indexOf("\"rows\""), text.size() - 1 - text.indexOf("\"rows\""));
    // With the rows first, values arrive before their column types are known. With rows given
    // twice, the row starting with 9 must disappear, leaving three rows and not four.
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"as a provider writes it", text},
        {"rows before fields", "{" + rows + "," + fields + "}"},
        {"rows twice: the last ones hold",
         "{" + fields + R"(,"rows":[[9,"x",null,null,null,null,null,null,null,null,null]],)" + rows + "}"},
        {"no rows", "{" + fields + "}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextData t(c.text);
        t.Data.Open();
        // The expected packet is read from the same text in one piece, so each spelling is judged
        // by what the whole reader makes of it.
        ExpectHolds(t.Data, TDataPacket::FromJson(c.text));
        // The same again through a refresh, into the columns there are.
        t.Data.Refresh();
        ExpectHolds(t.Data, TDataPacket::FromJson(c.text));
    }
}

// The reader makes room for the rows it guesses from the first rows' length: whatever the rows
// are like after them (many more, longer, shorter, a text without them), every row arrives.
TEST(DataSetLoadTest, RowsUnlikeTheFirstOnesArriveAllTheSame)
{
    const struct
    {
        const char *name;
        int rows;
        // Gives the length of the name for a row number. The long and short cases switch at row
        // 40, past the 32 rows the cases call a first few, so a guess made from those rows is
        // wrong for the other 560.
        std::function<int(int)> nameLength;
    } cases[] = {
        {"fewer rows than a first few", 5, [](int) { return 3; }},
        {"a first few exactly", 32, [](int) { return 3; }},
        {"one more", 33, [](int) { return 3; }},
        {"short rows, then long ones", 600, [](int row) { return row < 40 ? 0 : 300; }},
        {"long rows, then short ones", 600, [](int row) { return row < 40 ? 300 : 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDataPacket packet;
        packet.Fields.Add(QStringLiteral("Id"), ftInteger);
        packet.Fields.Add(QStringLiteral("Name"), ftString);
        packet.Fields.Add(QStringLiteral("Amount"), ftCurrency);
        // Row 4, for example, gets "eee" when the length is 3 and an amount of raw 49380; every
        // third row, from row 0 on, has a null amount. Neighbouring rows differ, so a value put in
        // the wrong row is noticed.
        for (int row = 0; row < c.rows; ++row)
            packet.Rows.append({row, QString(c.nameLength(row), QLatin1Char('a' + row % 26)),
                                row % 3 == 0 ? QVariant() : QVariant::fromValue(Money::fromRaw(row * 12345))});
        const QByteArray text = packet.ToJson();
        const QByteArray fields = text.sliced(1, text.indexOf(",\"rows\"") - 1);
        const QByteArray rows = text.sliced(text.indexOf("\"rows\""), text.size() - 1 - text.indexOf("\"rows\""));
        for (const QByteArray &spelling : {text, QByteArray("{" + rows + "," + fields + "}")}) {
            TextData t(spelling);
            t.Data.Open();
            // Compared with the packet made above and not with one read back from the text, so a
            // mistake shared by both readers would show too.
            ExpectHolds(t.Data, packet);
        }
    }
}

TEST(DataSetLoadTest, FieldsGivenAgainAfterTheRowsAreLoadedAsThePacketReadWhole)
{
    // In the first case the value 5 was read as an integer before the column was declared again as
    // a string, and it must stay an integer. In the second the rows have one value each while the
    // last fields member names two columns.
    const struct
    {
        const char *name;
        QByteArray text;
        const char *error; // empty: loads
    } cases[] = {
        {"the same width, other types: the values stay as read",
         R"({"fields":[{"name":"A","type":"integer"}],"rows":[[5],[null]],"fields":[{"name":"A","type":"string"}]})",
         ""},
        {"another width",
         R"({"fields":[{"name":"A","type":"integer"}],"rows":[[5]],"fields":[{"name":"A","type":"integer"},{"name":"B","type":"string"}]})",
         "Invalid data packet: a row does not have 2 values"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextData t(c.text);
        const QString error = ErrorOf([&] { t.Data.Open(); });
        // Tests the first character, so an empty text means the packet should load.
        if (*c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
            EXPECT_FALSE(t.Data.Active());
            continue;
        }
        EXPECT_EQ(error, QStringLiteral("(no error)"));
        ExpectHolds(t.Data, TDataPacket::FromJson(c.text));
    }
}

TEST(DataSetLoadTest, APacketRefusedPartwayLeavesTheDataSetAsItWas)
{
    const QByteArray good = OwnersText();
    // Finds the row whose key is 3, so two good rows have been read before anything goes wrong.
    const qsizetype thirdRow = good.indexOf("[3,");
    QByteArray badValue = good;
    // Turns [3, into ["x", by replacing the single byte after the bracket; the key column is an
    // integer and does not take this text.
    badValue.replace(thirdRow + 1, 1, "\"x\"");
    QByteArray otherColumns = badValue;
    // Starts from the text with the bad value, so the new column name is met first and the error
    // comes only later, in the rows.
    otherColumns.replace("\"City\"", "\"Town\"");
    // The cut keeps five bytes of the third row, [3,"C, and so ends inside a string. The last case
    // works on a copy of good because replace changes the array it is called on.
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"a value that does not fit, rows in", badValue},
        {"cut short, as by a lost connection", good.left(thirdRow + 5)},
        {"other columns, refused in the rows", otherColumns},
        {"a row short of values", QByteArray(good).replace("[4,\"Dana\",", "[4,")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The message is taken from reading the text whole, so both ways of reading must refuse it
        // in the same words.
        const QString expected = ErrorOf([&] { TDataPacket::FromJson(c.text); });
        // Makes sure the text really is refused. Otherwise both sides could be "(no error)" and
        // the comparisons below would pass without testing a failure.
        ASSERT_TRUE(expected.startsWith(QStringLiteral("Invalid data packet: "))) << expected.toStdString();

        // Closed: it stays closed, with no fields left made.
        TextData closed(c.text);
        EXPECT_EQ(ErrorOf([&] { closed.Data.Open(); }), expected);
        EXPECT_FALSE(closed.Data.Active());
        // Fields made on the way to the failure must be gone again.
        EXPECT_EQ(closed.Data.FieldCount(), 0);

        // Open: the refresh leaves the rows, the fields and the current row as they were.
        TextData open(good);
        open.Data.Open();
        // Moves off the first row, so that a refresh which went back to the start would be
        // noticed.
        open.Data.Locate(QStringLiteral("Name"), QStringLiteral("Camil"));
        const quint64 version = open.Data.RowsVersion();
        // Kept as a pointer to check below that the field object itself survives, not just one of
        // the same name.
        TField *name = open.Data.FieldByName(QStringLiteral("Name"));
        // Only the text changes; the data set stays open on the good rows until Refresh reads it.
        open.Provider.Text = c.text;
        EXPECT_EQ(ErrorOf([&] { open.Data.Refresh(); }), expected);
        EXPECT_TRUE(open.Data.Active());
        EXPECT_EQ(open.Data.FieldByName(QStringLiteral("Name")), name) << "the same fields";
        EXPECT_EQ(Names(open.Data), QStringList({"Ali", "badr", "Camil", "Dana"}));
        EXPECT_EQ(open.Data.RecNo(), 3);
        EXPECT_EQ(name->AsString(), QStringLiteral("Camil"));
        // Rows put in and then taken back would leave the same values but could still raise the
        // version; it must not move at all.
        EXPECT_EQ(open.Data.RowsVersion(), version) << "no change told";
    }
}

TEST(DataSetLoadTest, APacketMadeInCodeThatDoesNotFitLeavesTheRowsThereAre)
{
    PacketProvider provider;
    provider.Packet.Fields = OwnerFields();
    provider.Packet.Rows = OwnerRows();
    TClientDataSet data;
    data.SetProvider(&provider);
    data.SetProviderName(QStringLiteral("Owners"));
    data.Open();
    const struct
    {
        const char *name;
        // Damages a packet that was good until then, so each case has exactly one thing wrong with
        // it.
        std::function<void(TDataPacket &)> spoil;
        const char *error;
    } cases[] = {
        {"a row short of a value", [](TDataPacket &p) { p.Rows[1].removeLast(); },
         "Invalid data packet: a row does not have 4 values"},
        {"a change naming a missing row",
         [](TDataPacket &p) {
             // There are four rows, so a change that points to row 7 has nothing to refer to.
             p.Changes.append({7, usInserted, {}});
         },
         "Invalid data packet: a change names a missing row"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the damage of one does not carry over into the next.
        TDataPacket spoilt{OwnerFields(), OwnerRows(), {}};
        c.spoil(spoilt);
        provider.Packet = spoilt;
        EXPECT_EQ(ErrorOf([&] { data.Refresh(); }), QString::fromUtf8(c.error));
        EXPECT_TRUE(data.Active());
        // Each failed refresh must leave these names in place, and the second case starts from
        // what the first one left.
        EXPECT_EQ(Names(data), QStringList({"Ali", "badr", "Camil", "Dana"}));
    }
    // The provider's packet is handed out as a copy: it keeps its values for the next read.
    provider.Packet = {OwnerFields(), OwnerRows(), {}};
    data.Refresh();
    EXPECT_EQ(provider.Packet.Rows[1][1].toString(), QStringLiteral("badr"));
    EXPECT_EQ(provider.Packet.Rows[0][2].value<Money>(), M("100.5"));
    EXPECT_EQ(Names(data), QStringList({"Ali", "badr", "Camil", "Dana"}));
}

TEST(DataSetLoadTest, RefreshWithAnotherColumnKeepsTheFieldsMadeInCode)
{
    TextData t(OwnersText());
    auto *label = new TStringField(&t.Data);
    label->SetFieldName(QStringLiteral("Label"));
    label->SetFieldKind(fkCalculated);
    // The label joins two columns that come from the provider, so it is right after the refresh
    // only if it is worked out again from the new values.
    t.Data.OnCalcFields = [](TDataSet &d) {
        d.FieldByName(QStringLiteral("Label"))
            ->SetAsString(d.FieldByName(QStringLiteral("Name"))->AsString() + u'/'
                          + d.FieldByName(QStringLiteral("City"))->AsString());
    };
    t.Data.Open();
    t.Data.SetIndexFieldNames(QStringLiteral("City;Name"));
    // Puts the data set on the row with key 4, whose name changes in the next packet, so only the
    // key can lead back to it.
    t.Data.Locate(QStringLiteral("Owner_id"), 4);

    TDataPacket wider{OwnerFields(), OwnerRows(), {}};
    wider.Fields.Add(QStringLiteral("Phone"), ftString, 15);
    // Makes the phone from the key in column 0, so owner 4 gets "054" and owner 2 gets "052".
    for (QVariantList &row : wider.Rows)
        row.append(QStringLiteral("05%1").arg(row[0].toInt()));
    wider.Rows[3][1] = QStringLiteral("Dina");
    t.Provider.Text = wider.ToJson();
    t.Data.Refresh();

    // Five columns from the packet and the calculated Label.
    EXPECT_EQ(t.Data.FieldCount(), 6);
    EXPECT_EQ(t.Data.Fields().first(), label) << "the field made in code stays, first";
    EXPECT_EQ(t.Data.FieldByName(QStringLiteral("Owner_id"))->AsInteger(), 4) << "the current row by its key";
    EXPECT_EQ(label->AsString(), QStringLiteral("Dina/riyadh"));
    EXPECT_EQ(t.Data.FieldByName(QStringLiteral("Phone"))->AsString(), QStringLiteral("054"));
    // Camil has no city and comes first, then Jeddah, then the two rows of the same city by name.
    EXPECT_EQ(Names(t.Data), QStringList({"Camil", "badr", "Ali", "Dina"})) << "sorted by the index kept";
    EXPECT_TRUE(t.Data.Locate(QStringLiteral("Phone"), QStringLiteral("052")));
    EXPECT_EQ(label->AsString(), QStringLiteral("badr/Jeddah"));
    t.Data.Edit();
    t.Data.FieldByName(QStringLiteral("Phone"))->SetAsString(QStringLiteral("0599"));
    t.Data.Post();
    // One edit gives one change, so the refresh itself added nothing to the log.
    EXPECT_EQ(t.Data.ChangeCount(), 1) << "the change log works on the new columns";
}

TEST(DataSetLoadTest, TextsThatRepeatAreHeldOnceButEachRowKeepsItsOwn)
{
    // Enough rows for the column to be found repeating; an empty text and a null stay apart.
    TDataPacket packet;
    packet.Fields.Add(QStringLiteral("Id"), ftInteger).ProviderFlags |= pfInKey;
    packet.Fields.Add(QStringLiteral("Name"), ftString, 20);
    // "Saudi " with a space at the end is a text of its own and must not be taken for "Saudi".
    const QStringList names = {QStringLiteral("Saudi"), QStringLiteral("سعودي"), QString(""), QStringLiteral("Saudi ")};
    // The rows repeat in fives: the four names in turn and then a null. Ids 0 and 5 therefore both
    // hold "Saudi", and Id 3 is the first with the trailing space.
    for (int i = 0; i < 1000; ++i)
        packet.Rows.append({i, i % 5 == 4 ? QVariant() : QVariant(names[i % 5])});
    TextData t(packet.ToJson());
    t.Data.Open();
    ExpectHolds(t.Data, TDataPacket::FromJson(t.Provider.Text));
    TField *name = t.Data.FieldByName(QStringLiteral("Name"));
    t.Data.WithRow(2, [&] { EXPECT_FALSE(name->IsNull()) << "an empty text is no null"; });
    t.Data.WithRow(4, [&] { EXPECT_TRUE(name->IsNull()); });

    // Record numbers count from 1 while Id counts from 0, so this is the row with Id 5.
    t.Data.SetRecNo(6);
    t.Data.Edit();
    name->SetAsString(QStringLiteral("Omani"));
    t.Data.Post();
    EXPECT_TRUE(t.Data.Locate(QStringLiteral("Id"), 0));
    EXPECT_EQ(name->AsString(), QStringLiteral("Saudi")) << "the row sharing the text keeps it";
    EXPECT_TRUE(t.Data.Locate(QStringLiteral("Id"), 5));
    EXPECT_EQ(name->AsString(), QStringLiteral("Omani"));
    t.Data.CancelUpdates();
    // No locate is needed: the current row is still Id 5, and its old text must be back after the
    // cancel.
    EXPECT_EQ(name->AsString(), QStringLiteral("Saudi"));
    EXPECT_EQ(t.Data.Lookup(QStringLiteral("Name"), QStringLiteral("Saudi "), QStringLiteral("Id")).toInt(), 3);
}

// Texts are looked for among the ones a column repeats by their bytes before they are
// converted: texts of the same length and ends, texts spelled with escapes and texts in Arabic
// are held as the packet read as a JSON tree holds them, row by row.
TEST(DataSetLoadTest, RepeatedTextsFoundByTheirBytesAreTheTextsTheyStandFor)
{
    const QList<QByteArray> spellings = {
        R"("Saudi")", R"("Sxudi")", R"("Saudj")", R"("Sa\u0075di")", R"("a\"b")",  R"("عمان")",
        R"("عمار")",  R"("")",      "null",       R"("Saudi ")",     R"("سعودي")",
    };
    QByteArray text = R"({"fields":[{"name":"Id","type":"integer"},{"name":"Name","type":"string"}],"rows":[)";
    // Every seventh row takes the next spelling of the whole list and the others go round the
    // first three. Row 27, for example, has 27 % 7 = 6 and takes spelling 27 / 7 = 3, the escaped
    // "Saudi".
    for (int i = 0; i < 1200; ++i) {
        // Mostly a few texts, as a list's names are: the column is found repeating.
        const QByteArray &name = spellings[i % 7 == 6 ? (i / 7) % spellings.size() : i % 3];
        text += (i ? ",[" : "[") + QByteArray::number(i) + "," + name + "]";
    }
    text += "]}";
    // Parsed by Qt's own JSON reader, so the expected texts do not depend on the byte comparison
    // being tested.
    const TDataPacket tree = TDataPacket::FromJsonObject(QJsonDocument::fromJson(text).object());
    // Text that is not valid JSON would give an empty document with no rows, so the count catches
    // a slip in the string built above.
    ASSERT_EQ(tree.Rows.size(), 1200) << "the case is valid JSON";
    TextData t(text);
    t.Data.Open();
    ExpectHolds(t.Data, tree);
}

// The reader takes the forms its writer writes straight into the columns; every other spelling a
// value may have (another writer's) must still be held, or refused, as the JSON tree reader does.
TEST(DataSetLoadTest, EverySpellingOfAValueIsHeldOrRefusedAsTheTreeReaderDoes)
{
    // Many values sit on an edge: 2147483647 is the largest 32-bit integer and 2147483648 is one
    // past it. 922337203685477.5807 times 10000 is the largest 64-bit integer. No outcome is
    // written down here; the tree reader decides which values load.
    const struct
    {
        const char *type;
        // Put into the packet as it stands, so a text value carries its own quotes.
        const char *value; // the value's JSON text
    } cases[] = {
        {"integer", "null"},
        {"integer", "-0"},
        {"integer", "1.0"},
        {"integer", "1e3"},
        {"integer", "2147483647"},
        {"integer", "2147483648"},
        {"integer", "-2147483649"},
        {"integer", "9223372036854775808"},
        {"integer", "1.5"},
        {"integer", R"("12")"},
        {"integer", "true"},
        {"smallint", "-32768"},
        {"smallint", "32768"},
        {"autoinc", "7"},
        {"autoinc", "-2147483649"},
        {"largeint", "-9223372036854775808"},
        {"largeint", "9223372036854775807"},
        {"largeint", "9223372036854775808"},
        {"largeint", "2e3"},
        {"float", "5"},
        {"float", "-0"},
        {"float", "9007199254740993"},
        {"float", "0.5"},
        {"float", "-1.5e300"},
        {"float", R"("5")"},
        {"currency", R"("-1234.5")"},
        {"currency", R"("0.0001")"},
        {"currency", R"("-0")"},
        {"currency", R"("007.50")"},
        {"currency", R"("99999999999999.9999")"},
        {"currency", R"("922337203685477.5807")"},
        {"currency", R"("-922337203685477.5808")"},
        {"currency", R"("922337203685477.5808")"},
        {"currency", R"("1.23450")"},
        {"currency", R"("1.23456")"},
        {"currency", R"("3000081612222222222.5")"},
        {"currency", R"("1.00000000000000000000001")"},
        {"currency", R"(" 12 ")"},
        {"currency", R"("+5")"},
        {"currency", R"("1.")"},
        {"currency", R"(".5")"},
        {"currency", R"("-")"},
        {"currency", R"("")"},
        {"currency", R"("1,5")"},
        {"currency", R"("\u0031.5")"},
        {"currency", R"("١٢")"},
        {"currency", "12"},
        {"string", R"("")"},
        {"string", R"("a\"b\u00e9\ud83d\ude00")"},
        {"string", "5"},
        {"memo", "null"},
        {"boolean", "true"},
        {"datetime", R"("2022-06-19T13:30:05.250")"},
        {"blob", R"("AP8Q")"},
    };
    for (const auto &c : cases) {
        // Makes a packet with one column and one row, so the value under test is the only thing
        // that can be refused.
        const QByteArray text = QByteArray(R"({"fields":[{"name":"V","type":")") + c.type + R"("}],"rows":[[)" + c.value
            + "]]}";
        SCOPED_TRACE(text.toStdString());
        TDataPacket tree;
        // The packet is assigned inside the lambda but declared outside it, because the values are
        // needed again once the error is known.
        const QString treeError = ErrorOf(
            [&] { tree = TDataPacket::FromJsonObject(QJsonDocument::fromJson(text).object()); });
        TextData t(text);
        // Holds for both outcomes: a value the tree reader loads must load here, and one it
        // refuses must fail with the same message.
        EXPECT_EQ(ErrorOf([&] { t.Data.Open(); }), treeError);
        // After a refusal there is no packet to compare with, so the values are checked only when
        // the tree reader loaded them.
        if (treeError == QStringLiteral("(no error)"))
            ExpectHolds(t.Data, tree);
    }
}
