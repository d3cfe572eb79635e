/*
 * Checks the data set itself: its states and the order of its events, refused changes, moving,
 * searching, filtering and sorting, calculated and lookup fields, observers, and which row the
 * fields read. Most event tests attach a Recorder, act, and compare what Take hands over with a
 * list written with L; Take also empties the log, so each comparison covers the steps since the
 * last one. Three long tests run a table of steps in order on one data set. There each expected
 * result rests on all the steps before it, so a step added or moved changes what the later ones
 * should give.
 */
#include "data/DataSet.h"

#include "core/Pellix11.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace datatest;

namespace {

// Turns plain literals into the list type that the Recorder's log has, so the two can be compared
// directly.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *line : lines)
        out << QString::fromLatin1(line);
    return out;
}

// The four rows the expectations rest on: 1 Ali, 100.5, Riyadh; 2 badr, -20, Jeddah; 3 Camil with
// null Balance and City; 4 Dana, 7.25, riyadh. The small b in badr and the two spellings of Riyadh
// are what the tests of case rely on.
class DataSetTest : public ::testing::Test
{
protected:
    Owners owners;
    TClientDataSet &ds = owners.Data;
    TField *Field(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// ---- States and the order of events -------------------------------------------------------------

TEST_F(DataSetTest, OpenAndCloseRunTheirEventsAroundTheActiveChange)
{
    Recorder rec(ds);
    ds.Open();
    // ActiveChanged lies between the two events, so observers already know of the open data set
    // when AfterOpen runs.
    EXPECT_EQ(rec.Take(), L({"BeforeOpen", "ActiveChanged 1", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldCount(), 4);

    ds.Close();
    EXPECT_EQ(rec.Take(), L({"BeforeClose", "ActiveChanged 0", "AfterClose"}));
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ds.FieldCount(), 0) << "fields Open created go with Close";
}

TEST_F(DataSetTest, EditAndPostInThatOrder)
{
    ds.Open();
    Recorder rec(ds);
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    Field("Name")->SetAsString(QStringLiteral("Alia"));
    ds.Post();
    // UpdateRecord comes before BeforePost, so a value an observer writes then is already in the
    // record when BeforePost looks at it. The state is back to dsBrowse before DataSetChanged and
    // AfterPost, so neither sees an edit still in progress.
    EXPECT_EQ(rec.Take(),
              L({"BeforeEdit", "StateChanged dsEdit", "AfterEdit", "RecordChanged Name", "UpdateRecord", "BeforePost",
                 "StateChanged dsBrowse", "DataSetChanged", "AfterPost"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Field("Name")->AsString(), QStringLiteral("Alia"));
}

TEST_F(DataSetTest, InsertRunsOnNewRecordQuietlyThenPosts)
{
    ds.Open();
    ds.Next();
    Recorder rec(ds);
    ds.OnNewRecord = [&](TDataSet &d) {
        // Writes into the Recorder's own log, which fixes the place of OnNewRecord among the other
        // entries. The City set below adds no RecordChanged to that log: the new row is announced
        // once, by DataSetChanged, when its defaults are in.
        rec.Log << QStringLiteral("OnNewRecord");
        d.FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("Taif"));
    };
    ds.Insert();
    EXPECT_EQ(rec.Take(),
              L({"BeforeInsert", "BeforeScroll", "StateChanged dsInsert", "OnNewRecord", "DataSetChanged",
                 "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_FALSE(ds.Modified()) << "what OnNewRecord sets does not count as a change";
    EXPECT_EQ(ds.RecNo(), 2) << "Insert puts the new row before the current one";
    // RecordCount leaves out the row not yet posted, while RowCount counts the rows shown, this
    // one included: 4 against 5.
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.RowCount(), 5);
    EXPECT_EQ(Field("City")->AsString(), QStringLiteral("Taif"));

    Field("Name")->SetAsString(QStringLiteral("Eman"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(owners.Names(), QStringList({"Ali", "Eman", "badr", "Camil", "Dana"}));
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(DataSetTest, CancelAndDeleteRunTheirEvents)
{
    ds.Open();
    Recorder rec(ds);
    ds.Append();
    // Drops the entries of Append, so that the next list holds those of Cancel alone.
    rec.Take();
    ds.Cancel();
    EXPECT_EQ(rec.Take(), L({"BeforeCancel", "StateChanged dsBrowse", "DataSetChanged", "AfterCancel"}));
    EXPECT_EQ(ds.RecordCount(), 4);

    ds.First();
    ds.Edit();
    rec.Take();
    // Deleting while in edit drops the edit without a cancel of its own: the list has no
    // BeforeCancel or AfterCancel, only the change back to dsBrowse.
    ds.Delete();
    EXPECT_EQ(
        rec.Take(),
        L({"BeforeDelete", "BeforeScroll", "StateChanged dsBrowse", "DataSetChanged", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(owners.Name(), QStringLiteral("badr")) << "the row after the deleted one becomes current";
}

TEST_F(DataSetTest, CheckBrowseModePostsAChangeAndCancelsAnUntouchedInsert)
{
    ds.Open();
    ds.Append();
    ds.Next(); // moving posts or cancels the pending insert
    EXPECT_EQ(ds.RecordCount(), 4) << "an insert nobody filled in is cancelled";

    ds.First();
    ds.Edit();
    Field("City")->SetAsString(QStringLiteral("Abha"));
    // Last leaves the edited row and so posts it; First comes back to read what was kept.
    ds.Last();
    ds.First();
    EXPECT_EQ(Field("City")->AsString(), QStringLiteral("Abha")) << "the edit was posted by the move";
}

TEST_F(DataSetTest, EditOnAnEmptyDataSetInserts)
{
    // Gives the provider the same fields but no rows, before the data set opens.
    owners.Provider.SetTable(QStringLiteral("Owners"), OwnerFields());
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    // There is no row to edit, so Edit begins an insert, and Cancel leads back to the empty set.
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.IsEmpty());
}

// ---- A Before event that raises ------------------------------------------------------------------

struct AbortCase
{
    const char *name;
    // A pointer to member, so the table can name an event and the test can set it on whichever
    // data set it has just made.
    TDataSet::TDataSetNotifyEvent TDataSet::*event;
    // Runs before the raising handler is set and before the snapshot is taken, so its own edit is
    // part of the state that must survive.
    std::function<void(TDataSet &)> prepare;
    std::function<void(TDataSet &)> action;
};

// The two scroll cases for insert and delete matter because BeforeScroll runs after BeforeInsert
// or BeforeDelete: the refusal comes when the operation is already under way, and still nothing
// may have changed.
const AbortCase kAbortCases[] = {
    {"post", &TDataSet::BeforePost,
     [](TDataSet &d) {
         d.Edit();
         d.FieldByName("Name")->SetAsString("Zed");
     },
     [](TDataSet &d) { d.Post(); }},
    {"insert", &TDataSet::BeforeInsert, [](TDataSet &) {}, [](TDataSet &d) { d.Insert(); }},
    {"scroll of insert", &TDataSet::BeforeScroll, [](TDataSet &) {}, [](TDataSet &d) { d.Append(); }},
    {"edit", &TDataSet::BeforeEdit, [](TDataSet &) {}, [](TDataSet &d) { d.Edit(); }},
    {"delete", &TDataSet::BeforeDelete, [](TDataSet &) {}, [](TDataSet &d) { d.Delete(); }},
    {"scroll of delete", &TDataSet::BeforeScroll, [](TDataSet &) {}, [](TDataSet &d) { d.Delete(); }},
    {"cancel", &TDataSet::BeforeCancel,
     [](TDataSet &d) {
         d.Edit();
         d.FieldByName("Name")->SetAsString("Zed");
     },
     [](TDataSet &d) { d.Cancel(); }},
    {"scroll", &TDataSet::BeforeScroll, [](TDataSet &) {}, [](TDataSet &d) { d.Next(); }},
    {"close", &TDataSet::BeforeClose, [](TDataSet &) {}, [](TDataSet &d) { d.Close(); }},
};

struct Snapshot
{
    TDataSetState state;
    int recNo;
    int count;
    int changes;
    QString name;
    // Compares member by member, so a member added here is checked by the test without further
    // work.
    bool operator==(const Snapshot &) const = default;
};

Snapshot Snap(TClientDataSet &d)
{
    // The name is read through the current row, so a pending edit counts too: for the post and
    // cancel cases it is Zed, not badr.
    return {d.State(), d.RecNo(), d.RecordCount(), d.ChangeCount(), d.FieldByName("Name")->AsString()};
}

TEST_F(DataSetTest, ARaisingBeforeEventLeavesStateAndDataAsTheyWere)
{
    for (const AbortCase &c : kAbortCases) {
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(std::string(c.name) + (kind == 0 ? " / EAbort" : " / other error"));
            // A new data set for each pass, as the raising handler and the edit begun by prepare
            // would otherwise carry over to the next.
            Owners fresh;
            TClientDataSet &d = fresh.Data;
            d.Open();
            // Leaves the first row, so that a cursor wrongly put back to the start would differ
            // from the snapshot.
            d.Next();
            c.prepare(d);
            const Snapshot before = Snap(d);
            // The member access binds first, so this reads as d.*(c.event).
            d.*c.event = [kind](TDataSet &) {
                if (kind == 0)
                    throw EAbort();
                throw Exception(QStringLiteral("refused"));
            };
            // An EAbort has to arrive as EAbort; the check for the wider Exception is kept for the
            // other kind of error.
            if (kind == 0)
                EXPECT_THROW(c.action(d), EAbort);
            else
                EXPECT_THROW(c.action(d), Exception);
            EXPECT_EQ(Snap(d), before);
            // The snapshot does not hold RowCount. A row left behind by a refused insert would
            // show here as 5 instead of 4.
            EXPECT_EQ(d.RowCount(), before.count + (before.state == dsInsert ? 1 : 0));
        }
    }
}

TEST_F(DataSetTest, OnNewRecordThatRaisesCancelsTheInsert)
{
    ds.Open();
    ds.OnNewRecord = [](TDataSet &) { throw Exception(QStringLiteral("no defaults")); };
    EXPECT_THROW(ds.Append(), Exception);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RowCount(), 4);
    // Back on the row that was current before Append, not on the last one.
    EXPECT_EQ(ds.RecNo(), 1);
}

// ---- Required fields ----------------------------------------------------------------------------

TEST_F(DataSetTest, PostRefusesAnEmptyRequiredFieldAndStaysInEdit)
{
    ds.Open();
    // The label is set to something other than the field name to show that the message uses the
    // label.
    Field("Name")->SetDisplayLabel(QStringLiteral("Owner name"));
    ds.Append();
    Field("City")->SetAsString(QStringLiteral("Taif"));
    try {
        ds.Post();
        FAIL() << "Post accepted an empty required field";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'Owner name' must have a value"));
    }
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(Field("City")->AsString(), QStringLiteral("Taif")) << "nothing typed is lost";

    ds.Edit(); // already editing: nothing happens
    Field("Name")->SetAsString(QString());
    EXPECT_TRUE(Field("Name")->IsNull()) << "empty text is null, so it does not satisfy Required";
    // Required is checked after BeforePost has run: Name is null when Post is called, and the
    // value written here is enough.
    ds.BeforePost = [](TDataSet &d) { d.FieldByName("Name")->SetAsString("Filled"); };
    ds.Post(); // BeforePost may still fill it in
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_TRUE(Field("Owner_id")->IsNull()) << "an auto-increment key waits for the server";
}

// ---- Moving -------------------------------------------------------------------------------------

TEST_F(DataSetTest, WalkingVisitsEveryRowOnceAndSetsBofEof)
{
    ds.Open();
    QStringList seen;
    // Eof is not set by reaching the last row but by a Next that finds no further one. That is why
    // the loop still sees Dana, and why the cursor stays on row 4 afterwards.
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << owners.Name();
    EXPECT_EQ(seen, QStringList({"Ali", "badr", "Camil", "Dana"}));
    EXPECT_EQ(ds.RecNo(), 4);

    // The return value is the distance really moved: from row 4 only three rows lie before it, so
    // -10 gives -3 and sets Bof.
    EXPECT_EQ(ds.MoveBy(-10), -3);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(2), 2);
    EXPECT_FALSE(ds.Bof());
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3);

    ds.SetRecNo(2);
    EXPECT_EQ(owners.Name(), QStringLiteral("badr"));
    ds.SetRecNo(9);
    EXPECT_EQ(ds.RecNo(), 2) << "a number out of range is ignored";
}

TEST_F(DataSetTest, ScrolledIsSentOnlyWhenTheRowChanges)
{
    ds.Open();
    Recorder rec(ds);
    ds.Next();
    ds.Last();
    ds.Next();
    // Next moves from row 1 to 2, Last from 2 to 4, a distance of 2. The final Next finds no row:
    // BeforeScroll and AfterScroll still run, but observers get no Scrolled.
    EXPECT_EQ(rec.Take(),
              L({"BeforeScroll", "Scrolled 1", "AfterScroll", "BeforeScroll", "Scrolled 2", "AfterScroll",
                 "BeforeScroll", "AfterScroll"}));
}

TEST_F(DataSetTest, ClosedDataSetRefusesToMove)
{
    try {
        ds.Next();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

TEST_F(DataSetTest, BookmarkSurvivesInsertsDeletesAndSorting)
{
    ds.Open();
    ds.SetRecNo(3);
    // The bookmark must name the record and not its number. Camil is row 3 now and row 4 when it
    // is used, once Aaron has been added, Dana deleted and the rows sorted by name.
    const TBookmark camil = ds.GetBookmark();
    ds.First();
    ds.Insert();
    Field("Name")->SetAsString(QStringLiteral("Aaron"));
    ds.Post();
    ds.Last();
    ds.Delete();
    ds.SetIndexFieldNames(QStringLiteral("Name"));
    ds.First();
    ASSERT_TRUE(ds.BookmarkValid(camil));
    ds.GotoBookmark(camil);
    EXPECT_EQ(owners.Name(), QStringLiteral("Camil"));

    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(camil));
    // Going to the bookmark of a deleted record raises, so a caller who is not sure asks
    // BookmarkValid first.
    EXPECT_THROW(ds.GotoBookmark(camil), Exception);
    Owners other;
    other.Data.Open();
    EXPECT_FALSE(other.Data.BookmarkValid(ds.GetBookmark())) << "a bookmark of another data set";
}

// ---- Locate, Lookup, filter, sort order ----------------------------------------------------------

struct LocateCase
{
    const char *name;
    const char *fields;
    QVariant values;
    TLocateOptions options;
    QString expected; // empty: not found
};

TEST_F(DataSetTest, LocateFindsTheFirstMatch)
{
    ds.Open();
    // Several fields take a list of values in the order of the names. In that case Ali fails, as
    // Riyadh is not riyadh without the option, and the text 7.25 is compared as money. An invalid
    // QVariant stands for null and finds Camil.
    const LocateCase cases[] = {
        {"exact text", "Name", QStringLiteral("Dana"), 0, QStringLiteral("Dana")},
        {"case differs", "Name", QStringLiteral("BADR"), 0, QString()},
        {"case-insensitive", "name", QStringLiteral("BADR"), loCaseInsensitive, QStringLiteral("badr")},
        {"partial", "Name", QStringLiteral("Ca"), loPartialKey, QStringLiteral("Camil")},
        {"partial, any case", "City", QStringLiteral("RIY"), loPartialKey | loCaseInsensitive, QStringLiteral("Ali")},
        {"two fields", "City;Balance", QVariantList{QStringLiteral("riyadh"), QStringLiteral("7.25")}, 0,
         QStringLiteral("Dana")},
        {"number as text", "Owner_id", QStringLiteral("2"), 0, QStringLiteral("badr")},
        {"null matches null", "City", QVariant(), 0, QStringLiteral("Camil")},
        {"money", "Balance", QVariant::fromValue(M("-20")), 0, QStringLiteral("badr")},
        {"no match", "Name", QStringLiteral("Zed"), 0, QString()},
    };
    for (const LocateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every search begins with the cursor on the last row. RIY must still find Ali and not
        // Dana, whose city matches too, so the search starts from the first row; a search that
        // fails has to leave the cursor on Dana.
        ds.Last();
        const bool found = ds.Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, !c.expected.isEmpty());
        EXPECT_EQ(owners.Name(), c.expected.isEmpty() ? QStringLiteral("Dana") : c.expected);
    }
    // A value that cannot be turned into the field's type raises, and so does an unknown field
    // name; neither is reported as not found.
    EXPECT_THROW(ds.Locate(QStringLiteral("Owner_id"), QStringLiteral("two"), 0), Exception);
    EXPECT_THROW(ds.Locate(QStringLiteral("Nobody"), 1, 0), Exception);
}

TEST_F(DataSetTest, LookupReadsWithoutMoving)
{
    ds.Open();
    ds.SetRecNo(2);
    Recorder rec(ds);
    EXPECT_EQ(ds.Lookup(QStringLiteral("Owner_id"), 4, QStringLiteral("Name")), QVariant(QStringLiteral("Dana")));
    // One result field gives the plain value, several give a list in the order asked for, and no
    // match gives an invalid QVariant.
    EXPECT_EQ(ds.Lookup(QStringLiteral("Owner_id"), 1, QStringLiteral("Name;City")),
              QVariant(QVariantList{QStringLiteral("Ali"), QStringLiteral("Riyadh")}));
    EXPECT_FALSE(ds.Lookup(QStringLiteral("Owner_id"), 9, QStringLiteral("Name")).isValid());
    EXPECT_EQ(ds.RecNo(), 2);
    // Neither an event nor a notification, so Lookup must not be done as a Locate followed by a
    // move back.
    EXPECT_TRUE(rec.Log.isEmpty());
}

struct FilterCase
{
    const char *name;
    const char *filter;
    QStringList expected;
};

TEST_F(DataSetTest, FilterShowsTheRowsItAccepts)
{
    ds.Open();
    // A comparison with a null is false, so City <> 'Jeddah' drops Camil. NOT turns that false
    // into true, so NOT (City = 'riyadh') keeps him: the two forms are not the same. Text is
    // compared without regard to case, * and % both stand for any text in LIKE, and a doubled
    // quote is one quote.
    const FilterCase cases[] = {
        {"equal text, any case", "City = 'RIYADH'", {"Ali", "Dana"}},
        {"not equal skips nulls", "City <> 'Jeddah'", {"Ali", "Dana"}},
        {"money compared", "Balance > 0", {"Ali", "Dana"}},
        {"less or equal", "Balance <= 7.25", {"badr", "Dana"}},
        {"integer", "Owner_id >= 3", {"Camil", "Dana"}},
        {"like", "Name LIKE 'd*'", {"Dana"}},
        {"like with %", "Name like '%a%'", {"Ali", "badr", "Camil", "Dana"}},
        {"not like", "Name NOT LIKE 'd*'", {"Ali", "badr", "Camil"}},
        {"is null", "City IS NULL", {"Camil"}},
        {"= null", "Balance = NULL", {"Camil"}},
        {"and / or / brackets", "(Owner_id = 1 OR Owner_id = 2) AND Balance < 0", {"badr"}},
        {"not passes a null", "NOT (City = 'riyadh')", {"badr", "Camil"}},
        {"bracketed name, quote", "[Name] = 'O''Neil' OR Name = 'Ali'", {"Ali"}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        ds.SetFilter(QString::fromLatin1(c.filter));
        ds.SetFiltered(true);
        EXPECT_EQ(owners.Names(), c.expected);
        EXPECT_EQ(ds.RecNo(), 1);
        // Switched off again so that each case starts from all four rows.
        ds.SetFiltered(false);
    }
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, WrongFilterIsRefusedAndTheOldOneKept)
{
    ds.Open();
    ds.SetFilter(QStringLiteral("Owner_id > 2"));
    ds.SetFiltered(true);
    // An unknown field, values of the wrong type, an open quote, missing operands, an open bracket
    // and an unknown operator: each must be found when the filter is set, not when a row is
    // tested.
    const char *wrong[] = {"Nobody = 1",       "Owner_id = 'abc'", "Name = 'open", "Owner_id >",
                           "Owner_id = 1 AND", "(Owner_id = 1",    "Owner_id ~ 2", "Balance > 'x'"};
    for (const char *filter : wrong) {
        SCOPED_TRACE(filter);
        try {
            ds.SetFilter(QString::fromLatin1(filter));
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid filter expression: "))) << e.what();
        }
        EXPECT_EQ(ds.Filter(), QStringLiteral("Owner_id > 2"));
        // Camil and Dana: the earlier filter is not only still stored but still applied.
        EXPECT_EQ(ds.RecordCount(), 2);
    }
}

TEST_F(DataSetTest, OnFilterRecordReadsTheRowBeingTested)
{
    ds.Open();
    // The handler reads through the ordinary fields, so during the call these must give the row
    // being tested and not the cursor's row. Four letters fit badr and Dana; Danah, posted below,
    // has five.
    ds.OnFilterRecord = [](TDataSet &d, bool &accept) { accept = d.FieldByName("Name")->AsString().size() == 4; };
    ds.SetFiltered(true);
    EXPECT_EQ(owners.Names(), QStringList({"badr", "Dana"}));

    ds.Last();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Danah");
    ds.Post();
    EXPECT_EQ(owners.Names(), QStringList({"badr"})) << "a posted row the filter refuses leaves the view";
    EXPECT_EQ(owners.Name(), QStringLiteral("badr"));
}

TEST_F(DataSetTest, IndexFieldNamesSortsAndKeepsTheCurrentRow)
{
    ds.Open();
    ds.SetRecNo(2); // badr
    ds.SetIndexFieldNames(QStringLiteral("City;Name"));
    // Equal cities are ordered by the second field: Riyadh and riyadh count as the same, so the
    // name puts Ali before Dana.
    EXPECT_EQ(owners.Names(), QStringList({"Camil", "badr", "Ali", "Dana"})) << "null first, any case";
    EXPECT_EQ(owners.Name(), QStringLiteral("badr"));

    ds.SetIndexFieldNames(QStringLiteral("name"));
    EXPECT_EQ(owners.Names(), QStringList({"Ali", "badr", "Camil", "Dana"}));
    ds.Append();
    ds.FieldByName("Name")->SetAsString("Bilal");
    ds.Post();
    EXPECT_EQ(owners.Names(), QStringList({"Ali", "badr", "Bilal", "Camil", "Dana"})) << "a posted row takes its place";
    EXPECT_EQ(owners.Name(), QStringLiteral("Bilal"));

    EXPECT_THROW(ds.SetIndexFieldNames(QStringLiteral("Nobody")), Exception);
    // The refused order leaves the old one in force, spelled as it was given.
    EXPECT_EQ(ds.IndexFieldNames(), QStringLiteral("name"));
    ds.SetIndexFieldNames(QString());
    // An empty list means the natural order, where Bilal, appended last, stands behind Dana.
    EXPECT_EQ(owners.Names(), QStringList({"Ali", "badr", "Camil", "Dana", "Bilal"}));
}

// ---- Calculated and lookup fields ---------------------------------------------------------------

TEST_F(DataSetTest, CalculatedFieldIsWorkedOutPerRowInCalcState)
{
    // Added before Open, so the open data set has five fields: the four of the table and this one.
    auto *label = new TStringField(&ds);
    label->SetFieldName(QStringLiteral("Label"));
    label->SetFieldKind(fkCalculated);
    QList<TDataSetState> states;
    ds.OnCalcFields = [&](TDataSet &d) {
        // Notes the state at each call; every one has to be dsCalcFields, although reading Label
        // outside the handler finds the data set in dsBrowse or dsEdit.
        states << d.State();
        d.FieldByName("Label")->SetAsString(d.FieldByName("Name")->AsString() + "/"
                                            + d.FieldByName("City")->AsString());
    };
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 5);
    EXPECT_EQ(label->AsString(), QStringLiteral("Ali/Riyadh"));
    ds.Next();
    EXPECT_EQ(label->AsString(), QStringLiteral("badr/Jeddah"));
    QStringList all;
    // WithRow lets the fields read another row without moving the cursor: after this loop the edit
    // below still works on badr.
    for (int row = 0; row < ds.RowCount(); ++row)
        ds.WithRow(row, [&] { all << label->AsString(); });
    EXPECT_EQ(all, QStringList({"Ali/Riyadh", "badr/Jeddah", "Camil/", "Dana/riyadh"}));
    EXPECT_FALSE(states.isEmpty());
    EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](TDataSetState s) { return s == dsCalcFields; }));

    Recorder rec(ds);
    ds.Edit();
    ds.FieldByName("City")->SetAsString("Dammam");
    EXPECT_EQ(label->AsString(), QStringLiteral("badr/Dammam")) << "recalculated on each change while editing";
    // The change of City is told first and Label follows as its own RecordChanged, so an observer
    // showing only Label learns of it too.
    EXPECT_EQ(rec.Take(),
              L({"BeforeEdit", "StateChanged dsEdit", "AfterEdit", "RecordChanged City", "RecordChanged Label"}));
    EXPECT_THROW(label->SetAsString("x"), Exception) << "only OnCalcFields sets a calculated field";
    ds.Cancel();
    EXPECT_EQ(label->AsString(), QStringLiteral("badr/Jeddah"));
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, LookupFieldReadsAndSetsThroughTheOtherDataSet)
{
    // Declared before people and so destroyed after it, because the lookup field in people refers
    // to this data set.
    TClientDataSet cities;
    cities.FieldDefs().Add(QStringLiteral("Code"), ftInteger);
    cities.FieldDefs().Add(QStringLiteral("CityName"), ftString, 30);
    cities.CreateDataSet();
    for (const auto &[code, name] : {std::pair{1, "Riyadh"}, {2, "Jeddah"}}) {
        cities.Append();
        cities.FieldByName("Code")->SetAsInteger(code);
        cities.FieldByName("CityName")->SetAsString(QString::fromLatin1(name));
        cities.Post();
    }

    TClientDataSet people;
    people.FieldDefs().Add(QStringLiteral("Who"), ftString, 20);
    people.FieldDefs().Add(QStringLiteral("CityCode"), ftInteger);
    auto *city = new TStringField(&people);
    city->SetFieldName(QStringLiteral("City"));
    city->SetFieldKind(fkLookup);
    // The chain set up here: CityCode of the current person is looked up in Code of cities, and
    // CityName of the row found is the value of City.
    city->SetLookupDataSet(&cities);
    city->SetKeyFields(QStringLiteral("CityCode"));
    city->SetLookupKeyFields(QStringLiteral("Code"));
    city->SetLookupResultField(QStringLiteral("CityName"));
    people.CreateDataSet();

    people.Append();
    people.FieldByName("Who")->SetAsString("Ali");
    EXPECT_TRUE(city->IsNull());
    people.FieldByName("CityCode")->SetAsInteger(2);
    EXPECT_EQ(city->AsString(), QStringLiteral("Jeddah"));
    // Works the other way round: the text is searched in CityName, and the Code found, 1, is
    // written to CityCode.
    city->SetAsString(QStringLiteral("Riyadh"));
    EXPECT_EQ(people.FieldByName("CityCode")->AsInteger(), 1) << "setting the lookup field sets its key";
    EXPECT_THROW(city->SetAsString(QStringLiteral("Mecca")), Exception);
    // Mecca is not among the cities, so the assignment raises and the key keeps its value.
    EXPECT_EQ(people.FieldByName("CityCode")->AsInteger(), 1);
    people.Post();
    EXPECT_EQ(city->AsString(), QStringLiteral("Riyadh"));
    cities.Close();
    // Makes people work out the lookup again. With cities closed there is nothing to find,
    // although CityCode is still 1.
    people.Refresh();
    EXPECT_TRUE(city->IsNull()) << "a closed lookup data set gives null";
}

// ---- Controls and observers -----------------------------------------------------------------------

TEST_F(DataSetTest, DisabledControlsGetOneDataSetChangedAtTheEnd)
{
    ds.Open();
    Recorder rec(ds);
    ds.DisableControls();
    // The calls nest: two disables need two enables, which is why the first EnableControls below
    // changes nothing.
    ds.DisableControls();
    ds.Last();
    ds.Edit();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    rec.Take();
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // The Edit made meanwhile is told as a state change, while the move by Last gets no Scrolled
    // of its own: DataSetChanged covers it.
    EXPECT_EQ(rec.Take(), L({"StateChanged dsEdit", "DataSetChanged"}));
}

TEST_F(DataSetTest, ObserverMayUnregisterWhileNotified)
{
    struct Leaver : TDataSetObserver
    {
        int calls = 0;
        void Scrolled(TDataSet &d, int) override
        {
            ++calls;
            // Leaves the list of observers while the data set is going through it. The second Next
            // must then not reach this observer, so the count stays at 1.
            d.RemoveObserver(this);
        }
    } leaver;
    struct Destroyed : TDataSetObserver
    {
        bool told = false;
        void DataSetDestroyed(TDataSet &) override { told = true; }
    } watcher;
    {
        // The data set dies at the end of this block, before the checks, while both observers live
        // on; one that is still registered is told of the destruction.
        Owners local;
        local.Data.Open();
        local.Data.AddObserver(&leaver);
        local.Data.AddObserver(&watcher);
        local.Data.Next();
        local.Data.Next();
    }
    EXPECT_EQ(leaver.calls, 1);
    EXPECT_TRUE(watcher.told);
}

TEST_F(DataSetTest, FieldOrderAndVisibilityAreLayoutChanges)
{
    ds.Open();
    Recorder rec(ds);
    Field("City")->SetIndex(0);
    Field("Balance")->SetVisible(false);
    EXPECT_EQ(rec.Take(), L({"LayoutChanged", "LayoutChanged"}));
    EXPECT_EQ(ds.Fields().first()->FieldName(), QStringLiteral("City"));
    // City went from the last place to the first and pushed the others back by one: City,
    // Owner_id, Name, Balance.
    EXPECT_EQ(Field("Name")->Index(), 2);
}

TEST_F(DataSetTest, ReadOnlyDataSetRefusesChanges)
{
    ds.Open();
    ds.SetReadOnly(true);
    const std::function<void()> actions[] = {[&] { ds.Edit(); }, [&] { ds.Append(); }, [&] { ds.Delete(); }};
    for (const auto &action : actions) {
        try {
            action();
            ADD_FAILURE();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot modify a read-only dataset"));
        }
    }
    EXPECT_EQ(ds.State(), dsBrowse);
}

// ---- The row the fields read --------------------------------------------------------------------

// The typed reads take the value in place at the row the data set keeps for them; AsVariant finds
// the row from the cursor, state and rows shown every time. The two must agree after every change.
QString TypedReads(TDataSet &d)
{
    // A null reads as 0 or empty text through the typed reads, so Camil gives 3|Camil|0| and a
    // data set without a row gives 0||0|.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(d.FieldByName("Owner_id")->AsInteger())
        .arg(d.FieldByName("Name")->AsStringView())
        .arg(d.FieldByName("Balance")->AsCurrency().toString())
        .arg(d.FieldByName("City")->AsStringView());
}

QString VariantReads(TDataSet &d)
{
    // A null balance comes as an invalid QVariant. It is replaced by a zero Money, so that the
    // text matches what AsCurrency gives for a null.
    const QVariant balance = d.FieldByName("Balance")->AsVariant();
    return QStringLiteral("%1|%2|%3|%4")
        .arg(d.FieldByName("Owner_id")->AsVariant().toInt())
        .arg(d.FieldByName("Name")->AsVariant().toString())
        .arg((balance.isValid() ? balance.value<Money>() : Money()).toString())
        .arg(d.FieldByName("City")->AsVariant().toString());
}

TEST_F(DataSetTest, TypedReadsFollowTheRowThroughEveryChange)
{
    auto *label = new TStringField(&ds);
    label->SetFieldName(QStringLiteral("Label"));
    label->SetFieldKind(fkCalculated);
    QStringList calcMismatches;
    // The two ways of reading are compared inside the calculation as well, where the row may not
    // be the cursor's. Differences are only collected here and checked once at the end.
    ds.OnCalcFields = [&](TDataSet &d) {
        if (TypedReads(d) != VariantReads(d))
            calcMismatches << TypedReads(d) + " / " + VariantReads(d);
        d.FieldByName("Label")->SetAsString(d.FieldByName("Name")->AsString());
    };
    const auto set = [&](const char *field, const QVariant &value) { Field(field)->SetAsVariant(value); };
    struct Step
    {
        const char *name;
        std::function<void()> change;
        const char *current; // what the typed reads give after it ("" when there is no row)
    };
    // The expected text is the current row after each step, so the table also fixes where the
    // cursor goes: a cancelled insert returns to Ali, and deleting the last row moves to the one
    // before it.
    const Step steps[] = {
        {"open", [&] { ds.Open(); }, "1|Ali|100.5|Riyadh"},
        {"next", [&] { ds.Next(); }, "2|badr|-20|Jeddah"},
        {"last", [&] { ds.Last(); }, "4|Dana|7.25|riyadh"},
        {"prior", [&] { ds.Prior(); }, "3|Camil|0|"},
        {"move by", [&] { ds.MoveBy(-2); }, "1|Ali|100.5|Riyadh"},
        {"locate", [&] { ds.Locate("Name", "dana", loCaseInsensitive); }, "4|Dana|7.25|riyadh"},
        {"edit: the pending edit",
         [&] {
             ds.Edit();
             set("City", "Abha");
         },
         "4|Dana|7.25|Abha"},
        {"post", [&] { ds.Post(); }, "4|Dana|7.25|Abha"},
        {"edit cancelled",
         [&] {
             ds.Edit();
             set("Balance", QVariant::fromValue(M("9")));
             ds.Cancel();
         },
         "4|Dana|7.25|Abha"},
        {"insert",
         [&] {
             // The new row is put before Ali. The fields must read this pending row, with zero and
             // empty text wherever nothing was set.
             ds.First();
             ds.Insert();
             set("Name", "Eman");
         },
         "0|Eman|0|"},
        {"insert cancelled", [&] { ds.Cancel(); }, "1|Ali|100.5|Riyadh"},
        {"append posted",
         [&] {
             ds.Append();
             set("Owner_id", 5);
             set("Name", "Fadi");
             ds.Post();
         },
         "5|Fadi|0|"},
        {"delete", [&] { ds.Delete(); }, "4|Dana|7.25|Abha"},
        {"filter",
         [&] {
             ds.SetFilter("City = 'Jeddah'");
             ds.SetFiltered(true);
         },
         "2|badr|-20|Jeddah"},
        {"no row passes the filter", [&] { ds.SetFilter("City = 'Abha' AND Balance > 100"); }, "0||0|"},
        {"a step with no row", [&] { ds.Next(); }, "0||0|"},
        {"filter off", [&] { ds.SetFiltered(false); }, "1|Ali|100.5|Riyadh"},
        {"sort order",
         [&] {
             // Dana is made current before the sort, and after it the fields must still read her
             // row, wherever it now stands.
             ds.Last();
             ds.SetIndexFieldNames("Name");
         },
         "4|Dana|7.25|Abha"},
        {"a posted row moves in the sort order",
         [&] {
             // Ali is first by name and goes to the end as Zaid. The cursor goes with the record,
             // so the fields must not read whichever row took the first place.
             ds.First();
             ds.Edit();
             set("Name", "Zaid");
             ds.Post();
         },
         "1|Zaid|100.5|Riyadh"},
        {"record reverted", [&] { ds.RevertRecord(); }, "1|Ali|100.5|Riyadh"},
        {"changes cancelled",
         [&] {
             // Undoes the earlier edit of Dana's city: Abha becomes riyadh again, and the cursor
             // stays on her.
             ds.Last();
             ds.CancelUpdates();
         },
         "4|Dana|7.25|riyadh"},
        {"refresh", [&] { ds.Refresh(); }, "4|Dana|7.25|riyadh"},
        {"closed", [&] { ds.Close(); }, ""},
        {"open again", [&] { ds.Open(); }, "1|Ali|100.5|Riyadh"},
    };
    for (const Step &step : steps) {
        step.change();
        // An empty text marks the step that closes the data set. The fields Open made are gone
        // then, so nothing may be read; a filter that lets nothing through is different, as the
        // fields are there and read 0||0|.
        if (!*step.current) {
            EXPECT_FALSE(ds.Active()) << step.name;
            continue;
        }
        EXPECT_EQ(TypedReads(ds), QString::fromUtf8(step.current)) << step.name;
        EXPECT_EQ(TypedReads(ds), VariantReads(ds)) << step.name;
        // Reads every row through WithRow and then the current one again: the row the fields read
        // has to be put back after each visit.
        for (int row = 0; row < ds.RowCount(); ++row)
            ds.WithRow(row, [&] { EXPECT_EQ(TypedReads(ds), VariantReads(ds)) << step.name << " row " << row; });
        EXPECT_EQ(TypedReads(ds), QString::fromUtf8(step.current)) << step.name << ": after the reads of other rows";
    }
    EXPECT_EQ(calcMismatches, QStringList());
}

TEST_F(DataSetTest, StepsWithNobodyListeningMoveAsAnnouncedOnes)
{
    ds.Open();
    const auto walk = [&] {
        QStringList seen;
        // From row 1 the steps lead to 2, 3 and 4, find no further row, go back to 2, stop at 1
        // after one of the five asked for, go to 4 and stay there.
        for (const int distance : {1, 1, 1, 1, -2, -5, 3, 0}) {
            const int moved = ds.MoveBy(distance);
            // Distance moved, record number, the Bof and Eof flags side by side as 0 or 1, and the
            // name. After the first step that is 1 2 00 badr.
            seen << QStringLiteral("%1 %2 %3%4 %5")
                        .arg(moved)
                        .arg(ds.RecNo())
                        .arg(ds.Bof())
                        .arg(ds.Eof())
                        .arg(owners.Name());
        }
        // Back to the first row, so every walk starts from the same place and can be compared with
        // the quiet one.
        ds.First();
        return seen;
    };
    const QStringList quiet = walk();
    EXPECT_EQ(quiet.first(), QStringLiteral("1 2 00 badr"));
    EXPECT_EQ(quiet[3], QStringLiteral("0 4 01 Dana")) << "past the last row: Eof, no move";

    // Each event is tried alone, as either one by itself has to stop the steps from being quiet.
    for (TDataSet::TDataSetNotifyEvent TDataSet::*event : {&TDataSet::BeforeScroll, &TDataSet::AfterScroll}) {
        int scrolls = 0;
        ds.*event = [&](TDataSet &) { ++scrolls; };
        EXPECT_EQ(walk(), quiet) << "with a scroll event";
        EXPECT_EQ(scrolls, 8);
        // Set between two quiet steps, the event runs at the next one.
        ds.*event = nullptr;
        // A quiet step, with the event set only after it: whether someone listens has to be asked
        // at each step and not remembered from the one before.
        ds.Next();
        ds.*event = [&](TDataSet &) { ++scrolls; };
        ds.Next();
        EXPECT_EQ(scrolls, 9) << "set in the middle of a walk";
        ds.*event = nullptr;
        ds.First();
    }

    Recorder rec(ds);
    EXPECT_EQ(walk(), quiet) << "with an observer";
    // The first three steps of the walk. The fourth stands on the last row and moves nothing, and
    // the later ones cover other distances.
    EXPECT_EQ(rec.Log.count(QStringLiteral("Scrolled 1")), 3) << "every announced step is still told";
    ds.DisableControls();
    EXPECT_EQ(walk(), quiet) << "with the controls disabled";
    ds.EnableControls();
}

// A step while editing posts first, and one with calculated fields works them out again for the
// row it reaches: neither is a quiet step, whatever else is set.
TEST_F(DataSetTest, StepsThatPostOrCalculateAreNotQuiet)
{
    ds.Open();
    ds.Edit();
    Field("Name")->SetAsString("Aliya");
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(owners.Name(), QStringLiteral("badr"));
    EXPECT_EQ(owners.Names(), QStringList({"Aliya", "badr", "Camil", "Dana"})) << "the edit was posted";

    ds.Last();
    ds.Append();
    Field("Owner_id")->SetAsInteger(5);
    Field("Name")->SetAsString("Eman");
    // Owner_id and Name are filled in, so the move posts the insert instead of cancelling it, then
    // goes from row 5 back to Dana.
    ds.Prior();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 5) << "the insert was posted";
    EXPECT_EQ(owners.Name(), QStringLiteral("Dana"));

    Owners withLabel;
    TDataSet &calc = withLabel.Data;
    auto *label = new TStringField(&calc);
    label->SetFieldName(QStringLiteral("Label"));
    label->SetFieldKind(fkCalculated);
    int calculated = 0;
    calc.OnCalcFields = [&](TDataSet &d) {
        ++calculated;
        d.FieldByName("Label")->SetAsString(d.FieldByName("Name")->AsString());
    };
    calc.Open();
    const auto walk = [&] {
        QStringList labels;
        for (calc.First(); !calc.Eof(); calc.Next())
            labels << label->AsString();
        return labels;
    };
    EXPECT_EQ(walk(), QStringList({"Ali", "badr", "Camil", "Dana"}));
    // Leaves out the calculations made by Open and the first walk. The second walk reaches row 1
    // by First and three more by Next; its last Next finds no row, which makes 4.
    calculated = 0;
    walk();
    EXPECT_EQ(calculated, 4) << "every row is worked out again as it becomes current";
}

// A walk with nobody listening reads each row where the list of rows shown says it is, not from
// the row itself: after every change of the rows or of a row's values, a walk either way reads
// what the rows hold.
TEST_F(DataSetTest, AQuietWalkReadsEveryRowAfterEveryChange)
{
    const auto set = [&](const char *field, const QVariant &value) { Field(field)->SetAsVariant(value); };
    // Finds the row by its key, so a step does not depend on the sort order in force.
    const auto postEdit = [&](int owner, const char *field, const QVariant &value) {
        ds.Locate("Owner_id", owner);
        ds.Edit();
        set(field, value);
        ds.Post();
    };
    // Going back uses Prior until Bof and puts each row in front, so both directions must give the
    // same text. Like Eof, Bof is set only by a step that finds no row, so the first row is still
    // read.
    const auto walk = [&](bool forward) {
        QStringList rows;
        if (forward) {
            for (ds.First(); !ds.Eof(); ds.Next())
                rows << TypedReads(ds);
        } else {
            for (ds.Last(); !ds.Bof(); ds.Prior())
                rows.prepend(TypedReads(ds));
        }
        return rows.join(QStringLiteral("; "));
    };
    // The check against the two walks: it leaves the cursor alone and reads through AsVariant, so
    // it does not share the quick way a quiet step takes to a row.
    const auto rowByRow = [&] {
        QStringList rows;
        for (int row = 0; row < ds.RowCount(); ++row)
            ds.WithRow(row, [&] { rows << VariantReads(ds); });
        return rows.join(QStringLiteral("; "));
    };
    struct Step
    {
        const char *name;
        std::function<void()> change;
        const char *rows;
    };
    // Each text lists all rows shown after the step, in order. A walk that still used an old place
    // for a row would give old values or another row here.
    const Step steps[] = {
        {"open", [&] { ds.Open(); }, "1|Ali|100.5|Riyadh; 2|badr|-20|Jeddah; 3|Camil|0|; 4|Dana|7.25|riyadh"},
        {"an edit posted in place",
         [&] {
             ds.Locate("Owner_id", 2);
             ds.Edit();
             set("Name", "Badr");
             set("City", "Taif");
             ds.Post();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|-20|Taif; 3|Camil|0|; 4|Dana|7.25|riyadh"},
        {"the same row posted again", [&] { postEdit(2, "Balance", QVariant::fromValue(M("5"))); },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 3|Camil|0|; 4|Dana|7.25|riyadh"},
        {"an edit cancelled",
         [&] {
             ds.First();
             ds.Edit();
             set("Name", "Adel");
             ds.Cancel();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 3|Camil|0|; 4|Dana|7.25|riyadh"},
        {"an insert posted",
         [&] {
             ds.Append();
             set("Owner_id", 5);
             set("Name", "Eman");
             set("City", "Abha");
             ds.Post();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 3|Camil|0|; 4|Dana|7.25|riyadh; 5|Eman|0|Abha"},
        {"an insert cancelled",
         [&] {
             ds.First();
             ds.Insert();
             set("Name", "Fadi");
             ds.Cancel();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 3|Camil|0|; 4|Dana|7.25|riyadh; 5|Eman|0|Abha"},
        {"a row deleted",
         [&] {
             ds.Locate("Owner_id", 3);
             ds.Delete();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 4|Dana|7.25|riyadh; 5|Eman|0|Abha"},
        {"an inserted row deleted and its slot taken by the next",
         [&] {
             // Eman goes and Ghada comes in at the same end of the list, so the number of rows is
             // as before; a remembered place must not bring Eman back.
             ds.Locate("Owner_id", 5);
             ds.Delete();
             ds.Append();
             set("Owner_id", 6);
             set("Name", "Ghada");
             ds.Post();
         },
         "1|Ali|100.5|Riyadh; 2|Badr|5|Taif; 4|Dana|7.25|riyadh; 6|Ghada|0|"},
        {"sorted", [&] { ds.SetIndexFieldNames("City"); },
         "6|Ghada|0|; 1|Ali|100.5|Riyadh; 4|Dana|7.25|riyadh; 2|Badr|5|Taif"},
        {"a posted row moves in the sort order", [&] { postEdit(6, "City", "Yanbu"); },
         "1|Ali|100.5|Riyadh; 4|Dana|7.25|riyadh; 2|Badr|5|Taif; 6|Ghada|0|Yanbu"},
        {"a posted row keeps its place in the sort order", [&] { postEdit(4, "Balance", QVariant::fromValue(M("8"))); },
         "1|Ali|100.5|Riyadh; 4|Dana|8|riyadh; 2|Badr|5|Taif; 6|Ghada|0|Yanbu"},
        {"filtered",
         [&] {
             // Keeps 100.5 and 8; Badr with 5 and Ghada with a null balance are left out.
             ds.SetFilter("Balance > 6");
             ds.SetFiltered(true);
         },
         "1|Ali|100.5|Riyadh; 4|Dana|8|riyadh"},
        {"an edit posted while filtered",
         [&] {
             ds.Last();
             ds.Edit();
             set("Name", "Dalal");
             ds.Post();
         },
         "1|Ali|100.5|Riyadh; 4|Dalal|8|riyadh"},
        {"a posted row the filter no longer shows",
         [&] {
             // Ali's balance falls to 1, below the filter's limit, so the post takes him out of
             // view. The change itself is kept and shows again when the filter goes off.
             ds.First();
             ds.Edit();
             set("Balance", QVariant::fromValue(M("1")));
             ds.Post();
         },
         "4|Dalal|8|riyadh"},
        {"filter off", [&] { ds.SetFiltered(false); },
         "1|Ali|1|Riyadh; 4|Dalal|8|riyadh; 2|Badr|5|Taif; 6|Ghada|0|Yanbu"},
        {"record reverted",
         [&] {
             // Takes back everything posted to this one row: Dalal becomes Dana and 8 becomes
             // 7.25, while the changes of the other rows stay.
             ds.Locate("Owner_id", 4);
             ds.RevertRecord();
         },
         "1|Ali|1|Riyadh; 4|Dana|7.25|riyadh; 2|Badr|5|Taif; 6|Ghada|0|Yanbu"},
        {"changes cancelled", [&] { ds.CancelUpdates(); },
         "3|Camil|0|; 2|badr|-20|Jeddah; 1|Ali|100.5|Riyadh; 4|Dana|7.25|riyadh"},
        {"natural order", [&] { ds.SetIndexFieldNames(QString()); },
         "1|Ali|100.5|Riyadh; 2|badr|-20|Jeddah; 3|Camil|0|; 4|Dana|7.25|riyadh"},
        {"refreshed after an edit applied",
         [&] {
             postEdit(1, "City", "Hail");
             // A failed ASSERT returns only from this lambda, not from the test, so the checks
             // after the step still run. Hail is then read back by Refresh, which shows that the
             // change reached the provider.
             ASSERT_EQ(ds.ApplyUpdates(0), 0);
             ds.Refresh();
         },
         "1|Ali|100.5|Hail; 2|badr|-20|Jeddah; 3|Camil|0|; 4|Dana|7.25|riyadh"},
    };
    for (const Step &step : steps) {
        step.change();
        // Every step has to end in dsBrowse: a walk begun with an edit pending would post it and
        // so change the rows it is meant to check.
        ASSERT_EQ(ds.State(), dsBrowse) << step.name;
        EXPECT_EQ(walk(true), QString::fromUtf8(step.rows)) << step.name;
        EXPECT_EQ(walk(false), QString::fromUtf8(step.rows)) << step.name << ": walking back";
        EXPECT_EQ(rowByRow(), QString::fromUtf8(step.rows)) << step.name << ": read row by row";
    }
}

TEST_F(DataSetTest, LastRowsChangeNamesTheRowOfEachChange)
{
    ds.Open();
    using C = TDataSet::TRowsChange;
    struct Step
    {
        const char *name;
        std::function<void()> change;
        C::TKind kind;
        // Rows count from 0, and -1 means that the change has no single row. The destination is
        // compared only for a move.
        int row, to;
        const char *owner; // the name of the row concerned ("" for none)
    };
    const auto set = [&](const char *field, const QVariant &value) { Field(field)->SetAsVariant(value); };
    const Step steps[] = {
        {"an edit posted",
         [&] {
             ds.SetRecNo(2);
             ds.Edit();
             set("City", "Abha");
             ds.Post();
         },
         C::Values, 1, -1, "badr"},
        {"an edit cancelled",
         [&] {
             // The cursor is still on badr from the step before. Cancel puts the values back, and
             // that too is reported as a change of the row's values.
             ds.Edit();
             set("City", "Taif");
             ds.Cancel();
         },
         C::Values, 1, -1, "badr"},
        {"an insert begun",
         [&] {
             // The name set afterwards does not replace the report: the last change is still the
             // insertion at row 1.
             ds.Insert();
             set("Name", "Eman");
         },
         C::Inserted, 1, -1, "Eman"},
        {"the insert posted", [&] { ds.Post(); }, C::Values, 1, -1, "Eman"},
        {"an append cancelled",
         [&] {
             // Five rows are shown by now, with Eman among them, so the appended one is row 5 and
             // is reported gone from there.
             ds.Append();
             ds.Cancel();
         },
         C::Removed, 5, -1, ""},
        {"a delete",
         [&] {
             ds.SetRecNo(3);
             ds.Delete();
         },
         C::Removed, 2, -1, ""},
        {"a sort order", [&] { ds.SetIndexFieldNames("Name"); }, C::Sorted, -1, -1, ""},
        {"a posted row sorted",
         [&] {
             // Sorted, the rows are Ali, Camil, Dana, Eman. As Zaid, Ali goes from row 0 to row 3.
             // This destination is the place after the move, unlike Qt's rowsMoved, which would
             // say 4.
             ds.First();
             ds.Edit();
             set("Name", "Zaid");
             ds.Post();
         },
         C::Moved, 0, 3, "Zaid"},
        {"a filter",
         [&] {
             ds.SetFilter("Name <> 'Dana'");
             ds.SetFiltered(true);
         },
         C::Reset, -1, -1, ""},
        {"a posted row the filter hides",
         [&] {
             // Camil is first once Dana is hidden. Given the name the filter rejects, his row is
             // reported as removed from row 0, not as changed.
             ds.First();
             ds.Edit();
             set("Name", "Dana");
             ds.Post();
         },
         C::Removed, 0, -1, ""},
        {"changes cancelled", [&] { ds.CancelUpdates(); }, C::Reset, -1, -1, ""},
    };
    for (const Step &step : steps) {
        const quint64 before = ds.RowsVersion();
        step.change();
        const C &change = ds.LastRowsChange();
        EXPECT_EQ(change.Kind, step.kind) << step.name;
        EXPECT_EQ(change.Row, step.row) << step.name;
        if (step.kind == C::Moved) {
            EXPECT_EQ(change.To, step.to) << step.name;
        }
        // Only a rise is asked for, as one step may change the rows several times.
        EXPECT_GT(ds.RowsVersion(), before) << step.name;
        if (*step.owner) {
            ASSERT_FALSE(change.Bookmark.IsNull()) << step.name;
            // After a move the record stands at its destination, so its bookmark is looked for
            // there and not at the row it left.
            const int row = step.kind == C::Moved ? change.To : change.Row;
            EXPECT_EQ(ds.RowBookmark(row), change.Bookmark) << step.name;
            ds.WithRow(row, [&] { EXPECT_EQ(owners.Name(), QString::fromUtf8(step.owner)) << step.name; });
        }
    }
    const quint64 version = ds.RowsVersion();
    ds.First();
    ds.Edit();
    EXPECT_EQ(ds.RowsVersion(), version) << "moving and entering edit change no row";
}

TEST_F(DataSetTest, LocateFindsAFieldByItsNameAfterARename)
{
    ds.Open();
    // Searches by City once before the rename, so that a field remembered by its old name from
    // this call would show in the searches below.
    ASSERT_TRUE(ds.Locate("City", "Jeddah"));
    Field("City")->SetFieldName(QStringLiteral("Town"));
    EXPECT_TRUE(ds.Locate("Town", "riyadh", loCaseInsensitive));
    EXPECT_EQ(owners.Name(), QStringLiteral("Ali"));
    EXPECT_THROW(ds.Locate("City", "Jeddah"), Exception) << "the old name is gone";
}

} // namespace
