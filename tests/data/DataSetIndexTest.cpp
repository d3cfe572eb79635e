// Locate and Lookup after the rows shown or their values change. The first locate on a field set
// scans and the second builds an index over the rows shown, so each case locates twice before
// the change: what comes after must find what a scan of the rows would.

#include "data/DataSet.h"

#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace datatest;

namespace {

// One change and what to find after it. The first expected pair has a second job: its key is the
// one located twice before the change runs, so the list cannot be empty and its order matters.
struct IndexCase
{
    const char *name;
    const char *fields;
    TLocateOptions options;
    // Takes the whole Owners, not just the data set, because the Refresh case also puts new rows
    // into the provider.
    std::function<void(Owners &)> change;
    // Each key located after the change and the name of the row it must find ("" for none).
    std::vector<std::pair<QVariant, QString>> expected;
};

// Writes into the current row, so the caller must already have called Edit, Insert or Append.
// Nothing is posted here, which lets a case end with Post or with Cancel.
void SetName(Owners &owners, const char *name)
{
    owners.Data.FieldByName(QStringLiteral("Name"))->SetAsString(QString::fromLatin1(name));
}

// Without append the new row goes in before the current one, so a caller picks the place with
// SetRecNo first.
void Insert(Owners &owners, bool append, const char *name)
{
    append ? owners.Data.Append() : owners.Data.Insert();
    SetName(owners, name);
    owners.Data.Post();
}

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

TEST(DataSetIndexTest, LocateFindsTheRowAScanWouldAfterEachChange)
{
    // Makes Dana's row current so that the Edit after it changes that row. The cases hold this
    // lambda by reference, which works because they run within this same function.
    const auto locateDana = [](Owners &o) { o.Data.Locate(QStringLiteral("Name"), QStringLiteral("Dana")); };
    // The rows start as Ali, badr, Camil, Dana, and the positions used in the cases count from 1
    // in that order. Where several rows match a key, the expected name is that of the first one in
    // the order shown.
    const IndexCase cases[] = {
        {"edit of the located field",
         "Name",
         0,
         [&](Owners &o) {
             locateDana(o);
             o.Data.Edit();
             // The old key must be gone as well as the new one found, so both Dana and Zed are
             // located afterwards.
             SetName(o, "Zed");
             o.Data.Post();
         },
         {{S("Dana"), ""}, {S("Zed"), "Zed"}, {S("Ali"), "Ali"}}},
        {"edit of another field",
         "Name",
         0,
         [&](Owners &o) {
             locateDana(o);
             o.Data.Edit();
             o.Data.FieldByName("City")->SetAsString("Abha");
             o.Data.Post();
         },
         {{S("Dana"), "Dana"}, {S("Camil"), "Camil"}}},
        {"edit to a name in another case",
         "Name",
         loCaseInsensitive,
         [](Owners &o) {
             // Ali becomes DANA in row 1, ahead of Dana in row 4. Ignoring case both match "dana",
             // and the earlier row must win.
             o.Data.First();
             o.Data.Edit();
             SetName(o, "DANA");
             o.Data.Post();
         },
         {{S("dana"), "DANA"}, {S("Ali"), ""}, {S("BADR"), "badr"}}},
        {"cancelled edit",
         "Name",
         0,
         [&](Owners &o) {
             locateDana(o);
             o.Data.Edit();
             SetName(o, "Zed");
             o.Data.Cancel();
         },
         {{S("Dana"), "Dana"}, {S("Zed"), ""}}},
        {"insert before a row",
         "Name",
         0,
         [](Owners &o) {
             // With badr current, Ann becomes row 2 and badr, Camil and Dana move from 2, 3, 4 to
             // 3, 4, 5. Positions remembered from before the insert would be one too low.
             o.Data.SetRecNo(2);
             Insert(o, false, "Ann");
         },
         {{S("Ann"), "Ann"}, {S("badr"), "badr"}, {S("Dana"), "Dana"}}},
        {"append", "Name", 0, [](Owners &o) { Insert(o, true, "Eve"); }, {{S("Eve"), "Eve"}, {S("Dana"), "Dana"}}},
        {"cancelled insert",
         "Name",
         0,
         [](Owners &o) {
             o.Data.SetRecNo(2);
             o.Data.Insert();
             SetName(o, "Ann");
             // The rows after the insert point moved down by one and now move back, and Ann must
             // leave no key behind.
             o.Data.Cancel();
         },
         {{S("Ann"), ""}, {S("badr"), "badr"}, {S("Dana"), "Dana"}}},
        {"insert with the same key as a later row",
         "City",
         loCaseInsensitive,
         [](Owners &o) {
             // Ann goes in ahead of Ali with an equal city in capitals, so the first match for
             // "riyadh" moves from Ali to the new row.
             o.Data.First();
             o.Data.Insert();
             SetName(o, "Ann");
             o.Data.FieldByName("City")->SetAsString("RIYADH");
             o.Data.Post();
         },
         {{S("riyadh"), "Ann"}}},
        {"delete",
         "Name",
         0,
         [](Owners &o) {
             // Removes badr, after which Camil and Dana move up from 3 and 4 to 2 and 3.
             o.Data.SetRecNo(2);
             o.Data.Delete();
         },
         {{S("badr"), ""}, {S("Camil"), "Camil"}, {S("Dana"), "Dana"}}},
        {"delete of the first of two matches",
         "City",
         loCaseInsensitive,
         [](Owners &o) {
             // Ali is the first match for the city; with that row gone the same key must lead to
             // Dana, not to nothing.
             o.Data.First();
             o.Data.Delete();
         },
         {{S("RIYADH"), "Dana"}}},
        {"filter on",
         "Name",
         0,
         [](Owners &o) {
             o.Data.SetFilter("City = 'riyadh'");
             o.Data.SetFiltered(true);
         },
         {{S("Camil"), ""}, {S("Dana"), "Dana"}, {S("Ali"), "Ali"}}},
        {"filter on and off",
         "Name",
         0,
         [](Owners &o) {
             o.Data.SetFilter("City = 'riyadh'");
             o.Data.SetFiltered(true);
             // Locating twice under the filter builds an index that knows only the filtered rows.
             // Camil is not among them, so finding Camil once the filter is off shows that this
             // index is no longer used.
             o.Data.Locate("Name", "Dana");
             o.Data.Locate("Name", "Dana");
             o.Data.SetFiltered(false);
         },
         {{S("Camil"), "Camil"}, {S("Dana"), "Dana"}}},
        {"CancelUpdates",
         "Name",
         0,
         [](Owners &o) {
             // Row 4 is Dana. The rename and the appended Eve are both indexed by the two locates
             // below before CancelUpdates takes them back.
             o.Data.SetRecNo(4);
             o.Data.Edit();
             SetName(o, "Zed");
             o.Data.Post();
             Insert(o, true, "Eve");
             o.Data.Locate("Name", "Zed");
             o.Data.Locate("Name", "Zed");
             o.Data.CancelUpdates();
         },
         {{S("Zed"), ""}, {S("Eve"), ""}, {S("Dana"), "Dana"}}},
        {"Refresh",
         "Name",
         0,
         [](Owners &o) {
             QList<QVariantList> rows = OwnerRows();
             // The new first row moves every other row down by one, so Dana is at rows[4] on the
             // next line instead of rows[3].
             rows.prepend({9, QStringLiteral("Aaron"), QVariant(), QVariant()});
             rows[4][1] = QStringLiteral("Dina");
             o.Provider.SetTable("Owners", OwnerFields(), rows);
             o.Data.Refresh();
         },
         {{S("Aaron"), "Aaron"}, {S("Dana"), ""}, {S("Dina"), "Dina"}, {S("Ali"), "Ali"}}},
        {"sort order",
         "City",
         loCaseInsensitive,
         [](Owners &o) { o.Data.SetIndexFieldNames("Balance"); },
         {{S("riyadh"), "Dana"}, {QVariant(), "Camil"}}},
        {"sort order back to natural",
         "Balance",
         0,
         [](Owners &o) {
             // The index is built while the rows stand in Name order, so the positions it holds
             // belong to that order and not to the one set afterwards.
             o.Data.SetIndexFieldNames("Name");
             o.Data.Locate("Balance", QVariant());
             o.Data.Locate("Balance", QVariant());
             o.Data.SetIndexFieldNames("");
         },
         {{QVariant::fromValue(M("7.25")), "Dana"}, {QVariant(), "Camil"}}},
        {"two fields, edit of one",
         "City;Balance",
         0,
         [](Owners &o) {
             // The last row is Dana. A key over two fields is a list with one value for each
             // field, in the order the fields are named; here only the second part changes, from
             // 7.25 to 8.
             o.Data.Last();
             o.Data.Edit();
             o.Data.FieldByName("Balance")->SetAsString("8");
             o.Data.Post();
         },
         {{QVariantList{S("riyadh"), S("7.25")}, ""}, {QVariantList{S("riyadh"), 8}, "Dana"}}},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        Owners owners;
        TClientDataSet &ds = owners.Data;
        ds.Open();
        const QString fields = QString::fromLatin1(c.fields);
        // Uses the same fields and options as the checks below, so that the index built here is
        // the one the change has to keep right or drop.
        for (int i = 0; i < 2; ++i)
            ds.Locate(fields, c.expected.front().first, c.options);
        c.change(owners);
        for (const auto &[key, name] : c.expected) {
            SCOPED_TRACE(key.toString().toStdString());
            // Starts each key from the last row, so a hit on an earlier row has to move the data
            // set and a miss has a known row to stay on.
            ds.Last();
            const QString before = owners.Name();
            EXPECT_EQ(ds.Locate(fields, key, c.options), !name.isEmpty());
            // A locate that finds nothing must leave the current row alone.
            EXPECT_EQ(owners.Name(), name.isEmpty() ? before : name);
            // Lookup takes no options, so it is compared only where the locate was case-sensitive
            // too.
            if (!name.isEmpty() && !(c.options & loCaseInsensitive)) {
                EXPECT_EQ(ds.Lookup(fields, key, QStringLiteral("Name")).toString(), name);
            }
        }
    }
}

// While inserting, the new row is among the rows shown but Lookup does not find it, and the rows
// after it are found where they are.
TEST(DataSetIndexTest, LookupDuringAnInsertSkipsTheNewRow)
{
    Owners owners;
    TClientDataSet &ds = owners.Data;
    ds.Open();
    // Builds the index on Owner_id before the insert, while Camil is still row 3.
    for (int i = 0; i < 2; ++i)
        ds.Locate(QStringLiteral("Owner_id"), 3);
    // The new row takes place 2 and pushes Camil to row 4, so a lookup that trusted the old
    // position would read badr's name.
    ds.SetRecNo(2);
    ds.Insert();
    SetName(owners, "Ann");
    EXPECT_EQ(ds.Lookup(QStringLiteral("Name"), QStringLiteral("Ann"), QStringLiteral("Owner_id")), QVariant());
    EXPECT_EQ(ds.Lookup(QStringLiteral("Owner_id"), 3, QStringLiteral("Name")).toString(), QStringLiteral("Camil"));
    ds.Cancel();
}

// Keys that compare equal while their stored forms differ: letter case (folded, not just
// lowered), integers given as other numbers or text, money given as text.
TEST(DataSetIndexTest, EqualKeysOfEveryKindAreFoundByTheIndex)
{
    // Each case fills three rows as other, stored, other, so only the second row may match.
    struct KeyCase
    {
        const char *name;
        TFieldType type;
        QVariant stored; // the key of the second row
        QVariant located;
        TLocateOptions options;
        // Null when left as {}. The null case needs a real value here, or the first row would
        // match before the second.
        QVariant other; // the key of the first and third rows
    };
    // Final sigma (U+03C2) is already lower case, so lowering would keep it apart from U+03C3,
    // while folding makes them equal. Likewise 0.0 and -0.0 compare equal though their bits
    // differ, so a key made from raw bits would miss.
    const KeyCase cases[] = {
        {"folded text",
         ftString,
         QString::fromUtf8("Stra\u00DFe \u03A3"),
         QString::fromUtf8("STRA\u00DFE \u03C3"),
         loCaseInsensitive,
         {}},
        {"final sigma", ftString, QString::fromUtf8("\u03C3"), QString::fromUtf8("\u03C2"), loCaseInsensitive, {}},
        {"case-sensitive text", ftString, QStringLiteral("abc"), QStringLiteral("abc"), 0, QStringLiteral("ABC")},
        {"integer from text", ftInteger, 42, QStringLiteral("42"), 0, {}},
        {"largeint", ftLargeint, QVariant::fromValue(qint64(1) << 40), QVariant::fromValue(qint64(1) << 40), 0, {}},
        {"smallint from a float", ftSmallint, 7, 7.0, 0, {}},
        {"float zero", ftFloat, 0.0, -0.0, 0, {}},
        {"money from text", ftCurrency, QVariant::fromValue(M("12.5")), QStringLiteral("12.50"), 0, {}},
        {"boolean from text", ftBoolean, true, QStringLiteral("Yes"), 0, false},
        {"date and time",
         ftDateTime,
         QDateTime(QDate(2022, 6, 19), QTime(13, 5)),
         QStringLiteral("19-6-2022 13:05"),
         0,
         {}},
        {"bytes", ftBlob, QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2), 0, {}},
        {"null", ftInteger, QVariant(), QVariant(), 0, 1},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("K"), c.type);
        ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
        ds.CreateDataSet();
        TField *key = ds.FieldByName(QStringLiteral("K"));
        TField *n = ds.FieldByName(QStringLiteral("N"));
        for (int i = 1; i <= 3; ++i) {
            ds.Append();
            key->SetAsVariant(i == 2 ? c.stored : c.other);
            n->SetAsInteger(i);
            ds.Post();
        }
        // The first round scans, the second builds the index and the third uses it ready made; all
        // three must agree.
        for (int i = 1; i <= 3; ++i) {
            ds.First();
            EXPECT_TRUE(ds.Locate(QStringLiteral("K"), c.located, c.options)) << "locate " << i;
            // N tells the rows apart, since K may be null or hold the same value in two of them.
            EXPECT_EQ(n->AsInteger(), 2) << "locate " << i;
        }
    }
}

} // namespace
