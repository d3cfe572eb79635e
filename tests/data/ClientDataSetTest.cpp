/*
 * Exercises a client-side data set that logs edits, sends them to a provider as a delta, and can
 * undo, merge, refresh or save them. Each fixture test starts on an open set of four owners (Ali,
 * badr, Camil, Dana), edits it through the helpers, then compares the local rows with the rows the
 * fake provider holds. The two sides differ until an apply succeeds, so many tests check the
 * change count, the local names and the provider's calls together. Deltas are compared as short
 * text lines, which keeps the expected values readable in the tables of cases.
 */
#include "data/ClientDataSet.h"

#include "core/Pellix11.h"
#include "data/FieldValue.h"
#include "tests/support/DataTestData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace datatest;

namespace {

// Goes through the field conversion to text, so values of different field types can stand in one
// expected string, such as a balance that reads "5".
QString Text(const QVariant &value)
{
    return ConvertFieldValue(value, QMetaType::QString, QString(), QString()).toString();
}

// "modify 1(Ali) Owner_id=1 Name=Alia": kind, the original key and name, the new values sent.
QStringList Summary(const TDelta &delta)
{
    QStringList rows;
    for (const TDeltaRow &row : delta.Rows) {
        // An insert has no old values, so its line goes straight from the kind to the new values.
        // For the others, columns 0 and 1 are taken as key and name, which ties this helper to
        // tables laid out like Owners.
        QStringList parts{UpdateKindName(row.UpdateKind)};
        if (!row.OldValues.isEmpty())
            parts << QStringLiteral("%1(%2)").arg(Text(row.OldValues[0]), Text(row.OldValues[1]));
        // The Field of a value is an index into the delta's own field list. A delete carries no
        // new values, so its line ends after the name: "delete 2(badr)".
        for (const TDeltaValue &value : row.NewValues)
            parts << delta.Fields[value.Field].Name + QLatin1Char('=') + Text(value.Value);
        rows << parts.join(QLatin1Char(' '));
    }
    return rows;
}

void SetName(TDataSet &ds, const char *name)
{
    ds.FieldByName("Name")->SetAsString(QString::fromUtf8(name));
}

// Works on the current row and posts at once, so two calls in a row are two separate posts to the
// same log entry, not one longer edit.
void EditName(TDataSet &ds, const char *name)
{
    ds.Edit();
    SetName(ds, name);
    ds.Post();
}

// Without a city the field is never touched, and the delta then leaves it out: "insert Name=Emma".
// The key is not set here either; the provider gives it when the insert is applied.
void AppendOwner(TDataSet &ds, const char *name, const char *city = nullptr)
{
    ds.Append();
    SetName(ds, name);
    if (city)
        ds.FieldByName("City")->SetAsString(QString::fromUtf8(city));
    ds.Post();
}

// The two references point into owners, so owners has to stay declared before them. The Open in
// SetUp is the single fetch that a later test counts on when it expects GetRecordsCalls to be 1.
class ClientDataSetTest : public ::testing::Test
{
protected:
    Owners owners;
    TClientDataSet &ds = owners.Data;
    FakeProvider &provider = owners.Provider;

    void SetUp() override { ds.Open(); }

    // Reads the provider's table, not the data set, so a test can tell what was really applied
    // from what is only edited locally.
    QStringList ServerNames() const
    {
        QStringList names;
        for (const QVariantList &row : provider.Rows("Owners"))
            names << row[1].toString();
        return names;
    }
};

// ---- The change log and the delta it becomes -----------------------------------------------------

struct LogCase
{
    const char *name;
    std::function<void(TClientDataSet &)> changes;
    // The count before the apply. It can be 0 while the delta still has a row, as with an edit
    // that is not yet posted.
    int changeCount;
    // The expected Summary lines; an empty list also means that the provider must not be called at
    // all.
    QStringList delta;
};

// Each case gets its own Owners, since an apply changes both the log and the provider's rows and
// would spoil the next case. The set opened by the fixture is not used here.
TEST_F(ClientDataSetTest, ChangeLogBecomesTheDelta)
{
    const LogCase cases[] = {
        {"modify sends the key and the changed field",
         [](TClientDataSet &d) { EditName(d, "Alia"); },
         1,
         {"modify 1(Ali) Owner_id=1 Name=Alia"}},
        {"insert sends the values it has",
         [](TClientDataSet &d) { AppendOwner(d, "Eman", "Taif"); },
         1,
         {"insert Name=Eman City=Taif"}},
        {"delete sends the original values",
         [](TClientDataSet &d) {
             d.SetRecNo(2);
             d.Delete();
         },
         1,
         {"delete 2(badr)"}},
        {"insert, modify, delete leaves nothing",
         [](TClientDataSet &d) {
             // The row never existed on the server, so the delete takes the insert out of the log
             // instead of adding an entry: count 0, no delta.
             AppendOwner(d, "Eman");
             EditName(d, "Emma");
             d.Delete();
         },
         0,
         {}},
        {"modify then delete sends the delete with the original values",
         [](TClientDataSet &d) {
             // Two edits and a delete of one row fold into a single entry. It is sent with the
             // fetched name Ali, not Alia or Aliya, because the server still holds Ali.
             EditName(d, "Alia");
             EditName(d, "Aliya");
             d.Delete();
         },
         1,
         {"delete 1(Ali)"}},
        {"insert then modify stays an insert",
         [](TClientDataSet &d) {
             AppendOwner(d, "Eman");
             EditName(d, "Emma");
         },
         1,
         {"insert Name=Emma"}},
        {"changed back to the fetched value",
         [](TClientDataSet &d) {
             // The second post restores the fetched name, so the row no longer differs from its
             // original and drops out of the log.
             EditName(d, "X");
             EditName(d, "Ali");
         },
         0,
         {}},
        {"rows in the order they first changed",
         [](TClientDataSet &d) {
             // badr is changed first and again last, yet stays first in the delta with both
             // changes in one row: Name from the first edit, Balance from the second. The second
             // edit finds it by key because deleting Ali has shifted the record numbers.
             d.SetRecNo(2);
             EditName(d, "Badr");
             AppendOwner(d, "Eman");
             d.First();
             d.Delete();
             d.Locate("Owner_id", 2);
             d.Edit();
             d.FieldByName("Balance")->SetAsString("5");
             d.Post();
         },
         3,
         {"modify 2(badr) Owner_id=2 Name=Badr Balance=5", "insert Name=Eman", "delete 1(Ali)"}},
        {"a pending edit is posted by the apply",
         [](TClientDataSet &d) {
             // No Post on purpose: the log is still empty, so the count is 0, and ApplyUpdates has
             // to post the row before it builds the delta.
             d.Edit();
             SetName(d, "Alia");
         },
         0,
         {"modify 1(Ali) Owner_id=1 Name=Alia"}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.name);
        Owners fresh;
        fresh.Data.Open();
        c.changes(fresh.Data);
        // Must be read before the apply, which empties the log when it succeeds.
        EXPECT_EQ(fresh.Data.ChangeCount(), c.changeCount);
        EXPECT_EQ(fresh.Data.ApplyUpdates(-1), 0);
        EXPECT_EQ(fresh.Provider.ApplyCalls, c.delta.isEmpty() ? 0 : 1) << "nothing to send, nothing sent";
        if (!c.delta.isEmpty()) {
            EXPECT_EQ(Summary(fresh.Provider.LastDelta), c.delta);
        }
        EXPECT_EQ(fresh.Data.ChangeCount(), 0);
    }
}

TEST_F(ClientDataSetTest, UpdateStatusFollowsTheRow)
{
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EditName(ds, "Alia");
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    ds.Append();
    // The new row already counts as inserted while it is being typed, before any Post.
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    SetName(ds, "Eman");
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    EXPECT_TRUE(ds.UpdatesPending());
    // Visits the rows by index through WithRow. Five are expected: the changed Ali, three
    // untouched rows and the appended Eman.
    QList<TUpdateStatus> statuses;
    for (int row = 0; row < ds.RowCount(); ++row)
        ds.WithRow(row, [&] { statuses << ds.UpdateStatus(); });
    EXPECT_EQ(statuses, QList<TUpdateStatus>({usModified, usUnmodified, usUnmodified, usUnmodified, usInserted}));
}

// Undoes the log in steps, 3 entries to 2 to 1 to 0: the insert, then the name of the first row,
// then the delete, which only CancelUpdates can reach here because a deleted row cannot be made
// current.
TEST_F(ClientDataSetTest, CancelUpdatesAndRevertRecordUndoTheLog)
{
    EditName(ds, "Alia");
    ds.SetRecNo(2);
    ds.Delete();
    AppendOwner(ds, "Eman");
    ds.Edit();
    SetName(ds, "Emma"); // still pending when RevertRecord runs

    // Drops the pending edit and the insert beneath it together, so the row goes away rather than
    // falling back to Eman. The modify and the delete remain, hence a count of 2.
    ds.RevertRecord();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(owners.Names(), QStringList({"Alia", "Camil", "Dana"})) << "the inserted row is gone";
    EXPECT_EQ(ds.ChangeCount(), 2);

    ds.First();
    ds.RevertRecord();
    EXPECT_EQ(owners.Name(), QStringLiteral("Ali"));
    EXPECT_EQ(ds.ChangeCount(), 1);

    ds.CancelUpdates();
    EXPECT_EQ(owners.Names(), QStringList({"Ali", "badr", "Camil", "Dana"})) << "the deleted row is back in its place";
    EXPECT_EQ(ds.ChangeCount(), 0);
}

// Merging makes the current values the new originals without telling the provider, so a following
// apply has nothing to send and the provider's own rows stay as they were.
TEST_F(ClientDataSetTest, MergeChangeLogKeepsTheValuesAndEmptiesTheLog)
{
    EditName(ds, "Alia");
    ds.Last();
    ds.Delete();
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EXPECT_EQ(owners.Names(), QStringList({"Alia", "badr", "Camil"}));
    // Deleting the last row, Dana, leaves the cursor on Camil, whose old value is read here.
    EXPECT_EQ(ds.FieldByName("Name")->OldValue(), QVariant(QStringLiteral("Camil")));
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(provider.ApplyCalls, 0);
}

// ---- Applying -------------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, RefusedRowKeepsEveryEditAndASecondApplySucceeds)
{
    // The provider refuses a row whose Name is Zed, so the first apply fails on the modify while
    // the insert beside it would be acceptable.
    provider.RefuseRow("Owners", "Name", QStringLiteral("Zed"), QStringLiteral("The name Zed is taken"));
    QList<TUpdateError> reconciled;
    ds.OnReconcileError = [&](TClientDataSet &, const TUpdateError &e) { reconciled << e; };

    EditName(ds, "Zed");
    AppendOwner(ds, "Eman", "Taif");
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    ASSERT_EQ(ds.LastApplyErrors().size(), 1);
    const TUpdateError error = ds.LastApplyErrors().first();
    EXPECT_EQ(error.Message, QStringLiteral("The name Zed is taken"));
    EXPECT_EQ(error.UpdateKind, ukModify);
    EXPECT_EQ(reconciled, ds.LastApplyErrors());
    // Both entries stay in the log after the refusal, so the user can correct one row and apply
    // again without retyping the other.
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(owners.Names(), QStringList({"Zed", "badr", "Camil", "Dana", "Eman"}));
    EXPECT_EQ(ServerNames(), QStringList({"Ali", "badr", "Camil", "Dana"}))
        << "all or nothing: the insert was not kept";

    // The error leads back to its row through a bookmark; the cursor was on the appended row until
    // now.
    ds.GotoBookmark(ds.ErrorBookmark(error));
    EXPECT_EQ(owners.Name(), QStringLiteral("Zed"));
    EditName(ds, "Zack");
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_TRUE(ds.LastApplyErrors().isEmpty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ServerNames(), QStringList({"Zack", "badr", "Camil", "Dana", "Eman"}));
    ASSERT_TRUE(ds.Locate("Name", QStringLiteral("Eman")));
    // The four fetched owners have keys 1 to 4, so the inserted one gets 5. Without this
    // write-back the row could not be found by key in a later update.
    EXPECT_EQ(ds.FieldByName("Owner_id")->AsInteger(), 5) << "the key the server gave is written into the row";
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
}

// The apply stops once the errors exceed the limit: 0 gives up at the first, 1 lets one pass and
// stops at the second, and -1 sets no limit. With two refused rows, 5 also yields 2.
TEST_F(ClientDataSetTest, MaxErrorsLimitsHowManyErrorsAreGathered)
{
    provider.RefuseRow("Owners", "City", QStringLiteral("Jeddah"), QStringLiteral("no Jeddah"));
    provider.RefuseRow("Owners", "City", QStringLiteral("Riyadh"), QStringLiteral("no Riyadh"));
    EditName(ds, "Alia");
    ds.Next();
    EditName(ds, "Badr");
    const struct
    {
        int maxErrors;
        int expected;
    } cases[] = {{0, 1}, {1, 2}, {-1, 2}, {5, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxErrors);
        EXPECT_EQ(ds.ApplyUpdates(c.maxErrors), c.expected);
        EXPECT_EQ(ds.LastApplyErrors().size(), c.expected);
        // A refused apply leaves the log whole, which is what lets all the cases run on the same
        // data set.
        EXPECT_EQ(ds.ChangeCount(), 2);
    }
}

TEST_F(ClientDataSetTest, RowChangedOnTheServerIsAnError)
{
    QList<QVariantList> rows = OwnerRows();
    rows.removeAt(1); // someone else deleted badr
    // Replaces only the provider's table; the data set still shows the rows it fetched on opening,
    // so record 2 is still badr.
    provider.SetTable("Owners", OwnerFields(), rows);
    ds.SetRecNo(2);
    EditName(ds, "Badr");
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(ds.LastApplyErrors().first().Message, QStringLiteral("Record not found or changed by another user"));
}

// Here no row is refused: the provider cannot be reached at all, so the failure comes as an
// exception instead of an error count. The log must survive both ways of having no provider.
TEST_F(ClientDataSetTest, ApplyThatCannotBeMadeRaisesAndKeepsTheLog)
{
    EditName(ds, "Alia");
    ds.SetProviderName("Nowhere");
    EXPECT_THROW(ds.ApplyUpdates(0), Exception);
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.SetProvider(nullptr);
    try {
        ds.ApplyUpdates(0);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Missing data provider or data packet"));
    }
    EXPECT_EQ(owners.Name(), QStringLiteral("Alia"));
}

// ---- Refresh --------------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, RefreshKeepsTheCurrentRowByKey)
{
    ds.SetRecNo(3); // Camil
    QList<QVariantList> rows = OwnerRows();
    rows.prepend({9, QStringLiteral("Aaron"), QVariant(), QVariant()});
    // After the prepend Camil is at index 3, and column 3 is the city. His record number moves
    // from 3 to 4, so a refresh that kept the position instead of the key would land on badr.
    rows[3][3] = QStringLiteral("Abha");
    provider.SetTable("Owners", OwnerFields(), rows);
    Recorder rec(ds);
    ds.Refresh();
    // With the same columns the set stays open and its links hear one change, not a close and
    // reopen.
    EXPECT_EQ(rec.Take(), QStringList({"DataSetChanged"}));
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(owners.Name(), QStringLiteral("Camil"));
    EXPECT_EQ(ds.FieldByName("City")->AsString(), QStringLiteral("Abha"));
    EXPECT_EQ(ds.RecNo(), 4);
}

TEST_F(ClientDataSetTest, RefreshWithOtherColumnsMakesTheFieldsAnew)
{
    TFieldDefs fields = OwnerFields();
    fields.Add("Phone", ftString, 15);
    QList<QVariantList> rows = OwnerRows();
    for (QVariantList &row : rows)
        row.append(QVariant());
    // Phone is the fifth column, index 4, which is why every row was lengthened first; row 2 is
    // Camil, the current record.
    rows[2][4] = QStringLiteral("0500");
    provider.SetTable("Owners", fields, rows);
    ds.SetRecNo(3);
    Recorder rec(ds);
    ds.Refresh();
    EXPECT_EQ(rec.Take(), QStringList({"ActiveChanged 0", "ActiveChanged 1"})) << "links let go of the old fields";
    EXPECT_EQ(ds.FieldByName("Phone")->AsString(), QStringLiteral("0500"));
    EXPECT_EQ(owners.Name(), QStringLiteral("Camil"));
}

// The edit is pending when Refresh runs. The count of 1 afterwards shows it was posted before the
// refusal, so the typed name is kept, and no second fetch was made.
TEST_F(ClientDataSetTest, RefreshWithPendingChangesIsRefused)
{
    ds.Edit();
    SetName(ds, "Alia");
    try {
        ds.Refresh();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Must apply updates before refreshing data"));
    }
    EXPECT_EQ(owners.Name(), QStringLiteral("Alia"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(provider.GetRecordsCalls, 1);
}

// ---- Files ------------------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, FileRoundTripKeepsRowsAndChangeLog)
{
    EditName(ds, "Alia");
    ds.Next();
    ds.Delete();
    AppendOwner(ds, "Émile ﻋﻠﻲ", "Taif");
    // Edits the row just inserted, so it adds no fourth entry: the file holds a modify, a delete
    // and an insert that carries the balance.
    ds.Edit();
    ds.FieldByName("Balance")->SetAsCurrency(M("12.3456"));
    // Left pending on purpose: saving posts it.

    QTemporaryDir dir;
    const QString file = dir.filePath("owners.json");
    ds.SaveToFile(file);
    EXPECT_EQ(ds.State(), dsBrowse);

    // A second set with its own provider, so both logs can be applied separately and the resulting
    // tables compared.
    Owners copy;
    copy.Data.LoadFromFile(file);
    EXPECT_EQ(copy.Data.ChangeCount(), 3);
    EXPECT_EQ(copy.Names(), owners.Names());
    EXPECT_EQ(copy.Data.SaveToBytes(), ds.SaveToBytes()) << "the same packet again";
    copy.Data.Last();
    EXPECT_EQ(copy.Data.UpdateStatus(), usInserted);
    // Four decimals must come back exactly; a currency value that passed through rounding to two
    // places would fail here.
    EXPECT_EQ(copy.Data.FieldByName("Balance")->AsCurrency(), M("12.3456"));

    ASSERT_EQ(copy.Data.ApplyUpdates(-1), 0);
    ASSERT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(Summary(copy.Provider.LastDelta), Summary(provider.LastDelta))
        << "the loaded log applies as the original";
    EXPECT_EQ(copy.Provider.Rows("Owners"), provider.Rows("Owners"));
}

TEST_F(ClientDataSetTest, UnreadableFileLeavesTheDataSetAsItWas)
{
    EditName(ds, "Alia");
    // Well-formed JSON, but with a number where the fields belong, so it gets past parsing and
    // must still be refused before the open rows are replaced.
    EXPECT_THROW(ds.LoadFromBytes("{\"fields\": 3}"), Exception);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.ChangeCount(), 1);
    try {
        ds.LoadFromFile("/nonexistent/owners.json");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith("Cannot read file '/nonexistent/owners.json'")) << e.what();
    }
    EXPECT_THROW(ds.SaveToFile("/nonexistent/dir/owners.json"), Exception);
    EXPECT_EQ(owners.Name(), QStringLiteral("Alia"));
}

// Without a provider the structure has to come from fields made beforehand; a set with neither can
// be created or opened in no way and stays inactive.
TEST_F(ClientDataSetTest, CreateDataSetNeedsFields)
{
    TClientDataSet empty;
    EXPECT_THROW(empty.CreateDataSet(), Exception);
    EXPECT_THROW(empty.Open(), Exception);
    EXPECT_FALSE(empty.Active());

    TClientDataSet local;
    auto *code = new TIntegerField(&local);
    code->SetFieldName("Code");
    code->SetRequired(true);
    local.CreateDataSet();
    EXPECT_TRUE(local.IsEmpty());
    local.Append();
    // The required Code is still null, so Post raises but leaves the new row in editing. Setting
    // the value and posting again then succeeds, with one entry in the log.
    EXPECT_THROW(local.Post(), Exception);
    code->SetAsInteger(1);
    local.Post();
    EXPECT_EQ(local.ChangeCount(), 1);
    EXPECT_THROW(local.CreateDataSet(), Exception) << "already open";
}

} // namespace
