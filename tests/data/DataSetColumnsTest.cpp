// The rows' values are kept in one typed column per field. What a row reads must be what was
// stored, of every field type (values of another type than the field's too), Locate and the sort
// order must treat them as the general comparison does, and a row made after another went away
// must not see that row's values.

#include "data/DataSet.h"
#include "data/FieldValue.h"
#include "data/PacketJson.h"
#include "data/Provider.h"

#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace datatest;

namespace {

struct TypeCase
{
    const char *name;
    TFieldType type;
    // a orders before b; odd is of another type than the field's.
    QVariant a, b, odd;
};

// Hands out its packet as it is (a packet read from the wire has its values converted already).
class PacketProvider : public IDataProvider
{
public:
    TDataPacket Packet;
    // The rows read from the packet's text as a provider on the wire reads them.
    bool FromBytes = false;
    TDataPacket GetRecords(const QString &) override { return Packet; }
    void ReadRecords(const QString &name, IPacketSink &sink) override
    {
        if (FromBytes)
            ReadPacketJson(Packet.ToJson(), sink);
        else
            IDataProvider::ReadRecords(name, sink);
    }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

// Key 1..4 holding b, null, a, odd.
struct OneColumn
{
    PacketProvider Provider;
    TClientDataSet Data;
    QList<QVariant> Stored;

    explicit OneColumn(const TypeCase &c) : OneColumn(c, {c.b, QVariant(), c.a, c.odd}) {}
    // Key 1.. holding the values given.
    OneColumn(const TypeCase &c, const QList<QVariant> &stored) : Stored(stored)
    {
        Provider.Packet.Fields.Add(QStringLiteral("Key"), ftInteger);
        Provider.Packet.Fields.Add(QStringLiteral("V"), c.type);
        for (int i = 0; i < Stored.size(); ++i)
            Provider.Packet.Rows.append({i + 1, Stored[i]});
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("T"));
        Data.Open();
    }
    int Key() const { return Data.FieldByName(QStringLiteral("Key"))->AsInteger(); }
    int Located(const QVariant &value) { return Data.Locate(QStringLiteral("V"), value) ? Key() : 0; }
};

TEST(DataSetColumnsTest, EveryFieldTypeReadsLocatesAndSortsAsStored)
{
    const QDateTime june(QDate(2022, 6, 19), QTime(13, 5));
    const TypeCase cases[] = {
        {"integer", ftInteger, 5, 9, QVariant::fromValue(qint64(7))},
        {"large integer", ftLargeint, QVariant::fromValue(qint64(-3000000000)), QVariant::fromValue(qint64(3000000000)),
         4},
        {"Boolean", ftBoolean, false, true, 1},
        {"float", ftFloat, -1.5, 2.25, 2},
        {"money", ftCurrency, QVariant::fromValue(M("-20")), QVariant::fromValue(M("100.5")), 3},
        {"date", ftDateTime, june, june.addSecs(60), QDate(2022, 6, 20)},
        {"text, ordered without regard to case", ftString, QStringLiteral("ali"), QStringLiteral("Badr"), 12},
        {"bytes", ftBlob, QByteArray("\x01", 1), QByteArray("\x02", 1), QStringLiteral("x")},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        OneColumn t(c);
        TField *v = t.Data.FieldByName(QStringLiteral("V"));
        for (int row = 0; row < t.Stored.size(); ++row) {
            t.Data.WithRow(row, [&] {
                EXPECT_EQ(v->AsVariant().userType(), t.Stored[row].userType()) << "row " << row;
                EXPECT_TRUE(SameFieldValue(v->AsVariant(), t.Stored[row])) << "row " << row;
                EXPECT_EQ(v->IsNull(), !t.Stored[row].isValid()) << "row " << row;
                // The view reads the stored text in place and any other value as its text.
                EXPECT_EQ(v->AsStringView(), v->AsString()) << "row " << row;
            });
        }
        // The first locate scans the column, the second builds an index over it.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(t.Located(c.a), 3) << "pass " << pass;
            EXPECT_EQ(t.Located(c.b), 1) << "pass " << pass;
            EXPECT_EQ(t.Located(QVariant()), 2) << "pass " << pass;
        }
        std::vector<int> expected = {1, 2, 3, 4};
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int x, int y) { return CompareFieldValues(t.Stored[x - 1], t.Stored[y - 1], true) < 0; });
        t.Data.SetIndexFieldNames(QStringLiteral("V"));
        std::vector<int> keys;
        for (int row = 0; row < t.Data.RowCount(); ++row)
            t.Data.WithRow(row, [&] { keys.push_back(t.Key()); });
        EXPECT_EQ(keys, expected);
        // The data set takes the values of the packet it is given over; the provider's own
        // packet, which it handed out, keeps them for the next read.
        t.Data.Refresh();
        for (int row = 0; row < t.Stored.size(); ++row)
            EXPECT_TRUE(SameFieldValue(t.Provider.Packet.Rows[row][1], t.Stored[row])) << "row " << row;
        t.Data.Locate(QStringLiteral("Key"), 1);
        EXPECT_TRUE(SameFieldValue(v->AsVariant(), t.Stored[0])) << "after the refresh";
    }
}

// A number's text is written into one buffer the field keeps: read row after row, longer and
// shorter, each text is the row's, and a text a caller kept from an earlier row stays as it was
// when the next row's text is written.
TEST(DataSetColumnsTest, ANumbersTextReadsAsItsRowsAndAKeptOneStaysAsItWas)
{
    const struct
    {
        TypeCase column;
        QStringList texts; // of the rows b, null, a, odd
    } cases[] = {
        {{"integer", ftInteger, -7, 123456, QVariant::fromValue(qint64(42))}, {"123456", "", "-7", "42"}},
        {{"large integer", ftLargeint, QVariant::fromValue(qint64(-3000000000)), QVariant::fromValue(qint64(5)), 7},
         {"5", "", "-3000000000", "7"}},
        {{"money", ftCurrency, QVariant::fromValue(M("-20.25")), QVariant::fromValue(M("100000.5")), 3},
         {"100000.5", "", "-20.25", "3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column.name);
        OneColumn t(c.column);
        const TField *v = t.Data.FieldByName(QStringLiteral("V"));
        for (int row = 0; row < t.Stored.size(); ++row)
            t.Data.WithRow(row, [&] { EXPECT_EQ(v->AsString(), c.texts[row]) << "row " << row; });
        QStringList kept;
        for (int row = 0; row < t.Stored.size(); ++row)
            t.Data.WithRow(row, [&] { kept.append(v->AsString()); });
        EXPECT_EQ(kept, c.texts);
    }
}

// Typed reads take the values where the column holds them, most without a look at the slot's
// state: a value of another type kept aside among them, and a null among them, must still read
// as themselves, as the packet brings them and after an edit of the kept one is undone.
TEST(DataSetColumnsTest, TypedReadsOfNullsAndValuesKeptAsideAmongTheValues)
{
    const struct
    {
        TypeCase column;
        std::function<QVariant(const TField &)> read;
        QVariant oddRead, nullRead;
    } cases[] = {
        {{"integer", ftInteger, 5, 9, QVariant::fromValue(qint64(7))},
         [](const TField &f) { return QVariant(f.AsInteger()); },
         7,
         0},
        {{"large integer", ftLargeint, QVariant::fromValue(qint64(-3000000000)), QVariant::fromValue(qint64(5)), 4},
         [](const TField &f) { return QVariant::fromValue(f.AsLargeInt()); },
         QVariant::fromValue(qint64(4)),
         QVariant::fromValue(qint64(0))},
        {{"Boolean", ftBoolean, false, true, 1}, [](const TField &f) { return QVariant(f.AsBoolean()); }, true, false},
        {{"float", ftFloat, -1.5, 2.25, 2}, [](const TField &f) { return QVariant(f.AsFloat()); }, 2.0, 0.0},
        {{"money", ftCurrency, QVariant::fromValue(M("-20")), QVariant::fromValue(M("100.5")), 3},
         [](const TField &f) { return QVariant::fromValue(f.AsCurrency()); },
         QVariant::fromValue(M("3")),
         QVariant::fromValue(Money())},
        {{"text", ftString, QStringLiteral("ali"), QStringLiteral("Badr"), 12},
         [](const TField &f) { return QVariant(f.AsString()); },
         QStringLiteral("12"),
         QString()},
        {{"bytes", ftBlob, QByteArray("\x01", 1), QByteArray("\x02", 1), QStringLiteral("x")},
         [](const TField &f) { return QVariant(f.AsBytes()); },
         QByteArray("x"),
         QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column.name);
        OneColumn t(c.column, {c.column.b, c.column.odd, QVariant(), c.column.a});
        const TField &v = *t.Data.FieldByName(QStringLiteral("V"));
        const QList<QVariant> reads = {c.column.b, c.oddRead, c.nullRead, c.column.a};
        const auto expectReads = [&](const char *when) {
            for (int row = 0; row < reads.size(); ++row)
                t.Data.WithRow(row, [&] {
                    const QVariant read = c.read(v);
                    EXPECT_TRUE(SameFieldValue(read, reads[row]))
                        << when << ", row " << row << ": " << read.toString().toStdString();
                });
        };
        expectReads("as the packet brought them");
        // The kept value given the field's own type, then the edit undone.
        t.Data.Locate(QStringLiteral("Key"), 2);
        t.Data.Edit();
        t.Data.FieldByName(QStringLiteral("V"))->SetAsVariant(c.column.a);
        t.Data.Post();
        EXPECT_TRUE(SameFieldValue(c.read(v), c.column.a)) << "edited";
        // Rows enough to move the column, which then has nothing kept aside, before the undo.
        for (int key = 5; key < 50; ++key) {
            t.Data.Append();
            t.Data.FieldByName(QStringLiteral("Key"))->SetAsInteger(key);
            t.Data.FieldByName(QStringLiteral("V"))->SetAsVariant(c.column.b);
            t.Data.Post();
        }
        t.Data.Locate(QStringLiteral("Key"), 2);
        t.Data.RevertRecord();
        expectReads("after the edit was undone");
    }
}

TEST(DataSetColumnsTest, TextLocatesWithoutRegardToCaseInTheColumn)
{
    OneColumn t({"text", ftString, QStringLiteral("ali"), QStringLiteral("Badr"), QVariant()});
    EXPECT_TRUE(t.Data.Locate(QStringLiteral("V"), QStringLiteral("ALI"), loCaseInsensitive));
    EXPECT_EQ(t.Key(), 3);
    EXPECT_FALSE(t.Data.Locate(QStringLiteral("V"), QStringLiteral("ALI")));
    EXPECT_EQ(t.Key(), 3);
}

// Rows whose values a column has not held yet: the nulls a list brings before its first value
// (more rows than the reader samples before it makes room), then values, one of another type,
// and a column of nulls only. Every row reads as stored, and edits, locates and the sort treat
// the null rows as any others.
TEST(DataSetColumnsTest, LeadingNullsReadEditLocateAndSortAsStored)
{
    constexpr int kRows = 100;
    constexpr int kFirstValue = 70;
    const TypeCase cases[] = {
        {"integer", ftInteger, 5, 9, QVariant::fromValue(qint64(7))},
        {"money", ftCurrency, QVariant::fromValue(M("-20")), QVariant::fromValue(M("100.5")), 3},
        {"text", ftString, QStringLiteral("ali"), QStringLiteral("Badr"), 12},
        {"bytes", ftBlob, QByteArray("\x01", 1), QByteArray("\x02", 1), QStringLiteral("x")},
        {"nulls only", ftString, QVariant(), QVariant(), QVariant()},
    };
    std::vector<std::pair<TypeCase, bool>> runs; // each case handed over, then read from bytes
    for (const TypeCase &c : cases) {
        runs.emplace_back(c, false);
        runs.emplace_back(c, true);
    }
    for (const auto &[c, fromBytes] : runs) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(fromBytes ? "read from the packet's bytes" : "handed over by the provider");
        PacketProvider provider;
        provider.Packet.Fields.Add(QStringLiteral("Key"), ftInteger);
        provider.Packet.Fields.Add(QStringLiteral("V"), c.type);
        QList<QVariant> stored;
        for (int i = 0; i < kRows; ++i)
            stored.append(i < kFirstValue                          ? QVariant()
                              : i == kFirstValue + 5 && !fromBytes ? c.odd // bytes bring the field's type
                              : i % 2                              ? c.b
                                                                   : c.a);
        for (int i = 0; i < kRows; ++i)
            provider.Packet.Rows.append({i + 1, stored[i]});
        provider.FromBytes = fromBytes;
        TClientDataSet data;
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("T"));
        data.Open();
        TField *key = data.FieldByName(QStringLiteral("Key"));
        TField *v = data.FieldByName(QStringLiteral("V"));
        const auto expectStored = [&](const char *when) {
            ASSERT_EQ(data.RowCount(), stored.size()) << when;
            for (int row = 0; row < stored.size(); ++row) {
                data.WithRow(row, [&] {
                    EXPECT_TRUE(SameFieldValue(v->AsVariant(), stored[row])) << when << ", row " << row;
                    EXPECT_EQ(v->IsNull(), !stored[row].isValid()) << when << ", row " << row;
                    if (!stored[row].isValid()) {
                        EXPECT_TRUE(v->AsString().isNull()) << when << ", row " << row;
                    }
                });
            }
        };
        expectStored("opened");

        // A value into a row before the column's first, one into the last row, a value taken
        // back to null, and a new row at the end.
        const QVariant given = c.a.isValid() ? c.a : QVariant(QStringLiteral("given"));
        const auto setRow = [&](int row, const QVariant &value) {
            data.Locate(QStringLiteral("Key"), row + 1);
            data.Edit();
            v->SetAsVariant(value);
            data.Post();
            stored[row] = value;
        };
        setRow(10, given);
        setRow(kRows - 1, given);
        setRow(kFirstValue + 2, QVariant());
        data.Append();
        key->SetAsInteger(kRows + 1);
        v->SetAsVariant(given);
        data.Post();
        stored.append(given);
        expectStored("edited");

        EXPECT_TRUE(data.Locate(QStringLiteral("V"), given));
        EXPECT_EQ(key->AsInteger(), 11);
        EXPECT_TRUE(data.Locate(QStringLiteral("V"), QVariant()));
        EXPECT_EQ(key->AsInteger(), 1);
        std::vector<int> expected(size_t(stored.size()));
        for (int i = 0; i < stored.size(); ++i)
            expected[size_t(i)] = i + 1;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int x, int y) { return CompareFieldValues(stored[x - 1], stored[y - 1], true) < 0; });
        data.SetIndexFieldNames(QStringLiteral("V"));
        std::vector<int> keys;
        for (int row = 0; row < data.RowCount(); ++row)
            data.WithRow(row, [&] { keys.push_back(key->AsInteger()); });
        EXPECT_EQ(keys, expected);
    }
}

QStringList AllValues(Owners &o)
{
    QStringList out;
    for (int row = 0; row < o.Data.RowCount(); ++row) {
        o.Data.WithRow(row, [&] {
            for (const TField *field : o.Data.Fields())
                out.append(field->IsNull() ? QStringLiteral("null") : field->AsString());
        });
    }
    return out;
}

void Fill(Owners &o)
{
    o.Data.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Zed"));
    o.Data.FieldByName(QStringLiteral("Balance"))->SetAsCurrency(M("5"));
    o.Data.FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("Abha"));
}

TEST(DataSetColumnsTest, ARowAppendedAfterAnotherWentAwayStartsEmpty)
{
    struct Case
    {
        const char *name;
        std::function<void(Owners &)> before;
    };
    const Case cases[] = {
        {"cancelled edit",
         [](Owners &o) {
             o.Data.Edit();
             Fill(o);
             o.Data.Cancel();
         }},
        {"posted edit",
         [](Owners &o) {
             o.Data.Edit();
             Fill(o);
             o.Data.Post();
         }},
        {"cancelled insert",
         [](Owners &o) {
             o.Data.Append();
             Fill(o);
             o.Data.Cancel();
         }},
        {"deleted new row",
         [](Owners &o) {
             o.Data.Append();
             Fill(o);
             o.Data.Post();
             o.Data.Delete();
         }},
        {"reverted new row",
         [](Owners &o) {
             o.Data.Append();
             Fill(o);
             o.Data.Post();
             o.Data.RevertRecord();
         }},
        {"cancelled updates",
         [](Owners &o) {
             o.Data.Append();
             Fill(o);
             o.Data.Post();
             o.Data.CancelUpdates();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Owners o;
        o.Data.Open();
        c.before(o);
        const QStringList rows = AllValues(o);
        o.Data.Append();
        for (const TField *field : o.Data.Fields())
            EXPECT_TRUE(field->IsNull()) << field->FieldName().toStdString();
        o.Data.Cancel();
        EXPECT_EQ(AllValues(o), rows);
    }
}

} // namespace

// Owners with fields made in code, held across every change as a screen holds them, and a Note
// column besides. No city is known yet: that column holds nulls only, and no values.
struct HeldOwners
{
    FakeProvider Provider;
    TClientDataSet Data;
    TField *Id = new TAutoIncField(&Data);
    TField *Name = new TStringField(&Data);
    TField *Balance = new TCurrencyField(&Data);
    TField *City = new TStringField(&Data);
    TField *Note = new TStringField(&Data);

    HeldOwners()
    {
        Id->SetFieldName(QStringLiteral("Owner_id"));
        Name->SetFieldName(QStringLiteral("Name"));
        Balance->SetFieldName(QStringLiteral("Balance"));
        City->SetFieldName(QStringLiteral("City"));
        Note->SetFieldName(QStringLiteral("Note"));
        SetRows(2);
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("Owners"));
        Data.Open();
    }
    // Rows 1..count on the provider; every third a city, from `cities` on.
    void SetRows(int count, int cities = 1000)
    {
        TFieldDefs defs = OwnerFields();
        defs.Add(QStringLiteral("Note"), ftString, 40);
        QList<QVariantList> rows;
        for (int id = 1; id <= count; ++id)
            rows.append({id, QStringLiteral("Owner %1").arg(id), QVariant::fromValue(Money::fromRaw(id * 1234)),
                         id >= cities && id % 3 == 0 ? QVariant(QStringLiteral("City %1").arg(id)) : QVariant(),
                         QStringLiteral("n%1").arg(id)});
        Provider.SetTable(QStringLiteral("Owners"), defs, rows);
    }
    void AppendRows(int from, int to)
    {
        for (int id = from; id <= to; ++id) {
            Data.Append();
            Id->SetAsInteger(id);
            Name->SetAsString(QStringLiteral("Owner %1").arg(id));
            Balance->SetAsCurrency(Money::fromRaw(id));
            if (id % 2 == 0)
                City->SetAsString(QStringLiteral("City %1").arg(id));
            Data.Post();
        }
    }
    // The row the fields read, through the held fields' reads in place, and as the data set
    // finds it from the cursor.
    QString InPlace() const
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(Id->AsInteger())
            .arg(Name->AsString(), Balance->AsCurrency().toString(), City->AsString());
    }
    QString AsStored() const
    {
        const QVariant balance = Balance->AsVariant();
        return QStringLiteral("%1|%2|%3|%4")
            .arg(Id->AsVariant().toInt())
            .arg(Name->AsVariant().toString(), (balance.isValid() ? balance.value<Money>() : Money()).toString(),
                 City->AsVariant().toString());
    }
};

// The fields read their columns where the blocks lie now: after each change that moves a
// column's block, the fields held from before it read every row (by a walk, and the row being
// edited) as the data set finds it stored.
TEST(DataSetColumnsTest, HeldFieldsReadTheRowsWhereverTheColumnsMoved)
{
    struct Case
    {
        const char *name;
        std::function<void(HeldOwners &)> move;
        int rows;
    };
    const Case cases[] = {
        {"rows appended past the columns' room", [](HeldOwners &o) { o.AppendRows(3, 300); }, 300},
        {"an edit begun: a slot more in every column",
         [](HeldOwners &o) {
             o.Data.Edit();
             o.Name->SetAsString(QStringLiteral("Aliya"));
         },
         2},
        {"a first value in the column of nulls",
         [](HeldOwners &o) {
             o.Data.Last();
             o.Data.Edit();
             o.City->SetAsString(QStringLiteral("Abha"));
         },
         2},
        {"the rows fetched again",
         [](HeldOwners &o) {
             o.SetRows(200, 1);
             o.Data.Refresh();
         },
         200},
        {"closed and opened again",
         [](HeldOwners &o) {
             o.Data.Close();
             o.SetRows(150, 1);
             o.Data.Open();
         },
         150},
        {"a field destroyed while open, then rows appended",
         [](HeldOwners &o) {
             delete o.Note;
             o.Note = nullptr;
             o.AppendRows(3, 100);
         },
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldOwners o;
        EXPECT_EQ(o.InPlace(), QStringLiteral("1|Owner 1|0.1234|"));
        c.move(o);
        EXPECT_EQ(o.InPlace(), o.AsStored()) << "the row the fields read after the change";
        o.Data.CheckBrowseMode();
        QStringList walked, stored;
        for (o.Data.First(); !o.Data.Eof(); o.Data.Next()) {
            walked << o.InPlace();
            stored << o.AsStored();
        }
        EXPECT_EQ(walked, stored);
        EXPECT_EQ(walked.size(), c.rows);
    }
}
