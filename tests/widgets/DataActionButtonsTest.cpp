// The data-action protocol of both button families: the enabling rules, the rule an action
// brings with it, and what each action does to a client data set (and when it applies the
// change log).

#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix60_Ctrls.h"

#include "core/Exception.h"
#include "tests/support/DataTestData.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

// ---------------------------------------------------------------------------------------------
// Enabling rules
// ---------------------------------------------------------------------------------------------

TEST(DataButtonEnabled, EveryRuleInEveryState)
{
    // A position in enabled stands for a rule: entry n of a row is checked against rules[n] below.
    // Reordering the one without the other would silently test the wrong rule.
    struct Case
    {
        const char *name;
        // The five flags are filled in the order active, canModify, editing, bof, eof. Bof and eof
        // together mean an empty data set, so {true, true, false, true, false} still counts as
        // having rows.
        TxDataLinkState state;
        // txAllways, txEditing, txBrowsing, txBrowsingNotEmpty
        bool enabled[4];
    };
    // active, canModify, editing, bof, eof
    const Case cases[] = {
        {"closed", {false, false, false, true, true}, {false, false, false, false}},
        {"browsing an empty data set", {true, true, false, true, true}, {true, false, true, false}},
        {"browsing on the first of several rows", {true, true, false, true, false}, {true, false, true, true}},
        {"browsing past the last row", {true, true, false, false, true}, {true, false, true, true}},
        {"browsing a read-only data set", {true, false, false, false, false}, {true, false, true, true}},
        {"editing", {true, true, true, false, false}, {true, true, false, false}},
        {"inserting into an empty data set", {true, true, true, true, true}, {true, true, false, false}},
        {"editing what cannot be modified", {true, false, true, false, false}, {true, false, false, false}},
    };
    // The order has to match the columns of Case::enabled. A further rule needs an entry here, a
    // column in the table and a higher bound in the inner loop.
    const TxEnabledWhenType rules[] = {txAllways, txEditing, txBrowsing, txBrowsingNotEmpty};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int rule = 0; rule < 4; ++rule) {
            SCOPED_TRACE(rule);
            // Inserting into an empty data set has bof and eof set, yet editing decides: the first
            // two rules expect true and both browsing rules false. Editing with canModify false
            // turns txEditing off as well, which leaves only txAllways.
            EXPECT_EQ(DataButtonEnabled(rules[rule], c.state), c.enabled[rule]);
        }
    }
}

TEST(Tx60DBBitBtnEnabled, EveryRuleInEveryState)
{
    // This family judges by the data set state and a record count in place of the bof and eof
    // flags. It has no rule that holds in every state, so a closed data set expects false in all
    // three columns.
    struct Case
    {
        const char *name;
        TDataSetState state;
        int recordCount;
        // Editing, Browsing, BrowsingNotEmpty
        bool enabled[3];
    };
    const Case cases[] = {
        {"closed", dsInactive, 0, {false, false, false}},    {"browsing no rows", dsBrowse, 0, {false, true, false}},
        {"browsing rows", dsBrowse, 3, {false, true, true}}, {"editing", dsEdit, 3, {true, false, false}},
        {"inserting", dsInsert, 0, {true, false, false}},
    };
    // Same order as the columns of Case::enabled, since one index serves both.
    const Tx60DBBitBtn::TxEnabledWhenType rules[] = {Tx60DBBitBtn::Editing, Tx60DBBitBtn::Browsing,
                                                     Tx60DBBitBtn::BrowsingNotEmpty};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int rule = 0; rule < 3; ++rule) {
            SCOPED_TRACE(rule);
            // StateEnabled is called on the class, so the rules are checked without a button or an
            // open data set. With dsBrowse, a count of 0 passes Browsing but not BrowsingNotEmpty;
            // a count of 3 passes both.
            EXPECT_EQ(Tx60DBBitBtn::StateEnabled(rules[rule], c.state, c.recordCount), c.enabled[rule]);
        }
    }
}

// A form sets a button's rule first and its action after it: the action's rule wins except on
// buttons that run their own click.
TEST(DataButtonLoadingOrder, TheActionReplacesARuleSetBeforeIt)
{
    // Apart from the own-click rows, setBefore differs from expected, so a case can pass only if
    // SetDataAction changed the rule. The two own-click rows use different rules to show that the
    // rule is kept and not reset to a fixed one.
    struct Case
    {
        const char *name;
        TxActionType action;
        TxEnabledWhenType setBefore;
        TxEnabledWhenType expected;
    };
    const Case cases[] = {
        {"own click keeps always", atUserOnClick, txAllways, txAllways},
        {"own click keeps editing", atUserOnClick, txEditing, txEditing},
        {"save", atSave, txAllways, txEditing},
        {"cancel", atCancel, txAllways, txEditing},
        {"add", atAdd, txAllways, txBrowsing},
        {"edit", atEdit, txAllways, txBrowsing},
        {"delete", atDelete, txAllways, txBrowsingNotEmpty},
        {"close", atCloseForm, txEditing, txBrowsing},
        {"first", atFirst, txAllways, txBrowsing},
        {"prior", atPrior, txAllways, txBrowsing},
        {"next", atNext, txAllways, txBrowsing},
        {"last", atLast, txAllways, txBrowsing},
        {"refresh", atRefresh, txAllways, txBrowsing},
        {"apply updates", atApplyUpdates, txEditing, txAllways},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New buttons for each case, so that no rule or action is carried over from the row
        // before.
        TsDBSpeedButtonMod skinned;
        Tx11dbIconButton library;
        // The casts give both list elements the one pointer type that the braced list needs; the
        // two button classes then run through the same checks.
        for (TxDataActionButton *button :
             {static_cast<TxDataActionButton *>(&skinned), static_cast<TxDataActionButton *>(&library)}) {
            // The rule has to be set before the action here, because the overwriting done by
            // SetDataAction is what the test observes.
            button->SetEnabledWhen(c.setBefore);
            button->SetDataAction(c.action);
            EXPECT_EQ(button->EnabledWhen(), c.expected);
        }
    }
}

TEST(Tx60DBBitBtnLoadingOrder, TheActionReplacesARuleSetBeforeIt)
{
    using B = Tx60DBBitBtn;
    // As in the test above, setBefore differs from expected except for the own click, where the
    // rule must survive.
    struct Case
    {
        const char *name;
        B::TxActionType action;
        B::TxEnabledWhenType setBefore;
        B::TxEnabledWhenType expected;
    };
    const Case cases[] = {
        {"own click keeps its rule", B::at_UserOnClick, B::BrowsingNotEmpty, B::BrowsingNotEmpty},
        {"save", B::at_Save, B::Browsing, B::Editing},
        {"cancel", B::at_Cancel, B::Browsing, B::Editing},
        {"add", B::at_Add, B::Editing, B::Browsing},
        {"edit", B::at_Edit, B::Editing, B::Browsing},
        {"delete", B::at_Delete, B::Editing, B::BrowsingNotEmpty},
        {"close", B::at_CloseForm, B::Editing, B::Browsing},
        {"first", B::at_First, B::Editing, B::Browsing},
        {"last", B::at_Last, B::Editing, B::Browsing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tx60DBBitBtn button;
        button.SetEnabledWhen(c.setBefore);
        button.SetDataAction(c.action);
        EXPECT_EQ(button.EnabledWhen(), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Action dispatch
// ---------------------------------------------------------------------------------------------

// The owners on the fake provider, open on the second row, with one change logged (the third
// row's city), so that an apply reaches the provider.
struct PendingOwners : Owners
{
    // Post puts the city into the change log and ends the edit, so a case starts in dsBrowse with
    // something to apply. The cursor then goes back to the second row, which has a row on either
    // side for the prior and next actions to reach.
    PendingOwners()
    {
        Data.Open();
        Data.SetRecNo(3);
        Data.Edit();
        Data.FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("Taif"));
        Data.Post();
        // SetRecNo counts from 1 and CurrentRow from 0, so the cases start with CurrentRow at 1.
        Data.SetRecNo(2);
    }
};

TEST(DoDataAction, RunsTheActionAndAppliesOnlyAfterTheMarkedOnes)
{
    // The applyUpdates field is what the caller asks for and applyCalls is what comes of it.
    // Nearly all rows ask, so a 0 in applyCalls shows that the action itself declines to apply.
    struct Case
    {
        const char *name;
        TxActionType action;
        bool applyUpdates;
        TDataSetState state; // after the action
        int currentRow; // 0-based, after the action
        int applyCalls;
        bool raises;
    };
    // There are four rows, at 0 to 3. From row 1, prior gives 0, next gives 2 and last gives 3,
    // while add gives 4 because the new row goes behind the last. Delete stays at 1, since the
    // following row moves up into the gap.
    const Case cases[] = {
        {"own click applies", atUserOnClick, true, dsBrowse, 1, 1, false},
        {"save applies", atSave, true, dsBrowse, 1, 1, false},
        {"save without apply asked", atSave, false, dsBrowse, 1, 0, false},
        {"cancel does not apply", atCancel, true, dsBrowse, 1, 0, false},
        {"add appends after the last row", atAdd, true, dsInsert, 4, 0, false},
        {"edit does not apply", atEdit, true, dsEdit, 1, 0, false},
        {"delete applies", atDelete, true, dsBrowse, 1, 1, false},
        {"close only closes", atCloseForm, true, dsBrowse, 1, 0, false},
        {"first applies", atFirst, true, dsBrowse, 0, 1, false},
        {"prior applies", atPrior, true, dsBrowse, 0, 1, false},
        {"next applies", atNext, true, dsBrowse, 2, 1, false},
        {"last applies", atLast, true, dsBrowse, 3, 1, false},
        {"refresh refuses a pending change log", atRefresh, true, dsBrowse, 1, 0, true},
        {"apply updates applies once", atApplyUpdates, true, dsBrowse, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The actions move the cursor, change the state and empty the change log, so each case
        // needs its own owners.
        PendingOwners owners;
        int clicks = 0;
        int closes = 0;
        // The first hook is the button's own click and the second closes the form; the counters
        // tell which of them the action ran.
        const TxActionHooks hooks{[&] { ++clicks; }, [&] { ++closes; }};
        bool raised = false;
        // The exception is caught and recorded so that the checks below also run for refresh:
        // after refusing, it must leave the cursor, the state and the logged change as they were.
        try {
            DoDataAction(c.action, &owners.Data, c.applyUpdates, hooks);
        } catch (const Exception &) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(owners.Data.State(), c.state);
        EXPECT_EQ(owners.Data.CurrentRow(), c.currentRow);
        EXPECT_EQ(owners.Provider.ApplyCalls, c.applyCalls);
        EXPECT_EQ(clicks, c.action == atUserOnClick ? 1 : 0);
        EXPECT_EQ(closes, c.action == atCloseForm ? 1 : 0);
        // An apply that went through leaves no change behind.
        EXPECT_EQ(owners.Data.ChangeCount() == 0, c.applyCalls == 1);
    }
}

TEST(Tx60DBBitBtnAction, AddInsertsBeforeTheCurrentRow)
{
    struct Case
    {
        const char *name;
        Tx60DBBitBtn::TxActionType action;
        TDataSetState state;
        int currentRow;
    };
    // Add gives CurrentRow 1 here, the place of the current row, where atAdd of DoDataAction gives
    // 4.
    const Case cases[] = {
        {"add inserts", Tx60DBBitBtn::at_Add, dsInsert, 1}, {"edit", Tx60DBBitBtn::at_Edit, dsEdit, 1},
        {"delete", Tx60DBBitBtn::at_Delete, dsBrowse, 1},   {"first", Tx60DBBitBtn::at_First, dsBrowse, 0},
        {"next", Tx60DBBitBtn::at_Next, dsBrowse, 2},       {"last", Tx60DBBitBtn::at_Last, dsBrowse, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PendingOwners owners;
        Tx60DBBitBtn::RunDataAction(c.action, &owners.Data);
        EXPECT_EQ(owners.Data.State(), c.state);
        EXPECT_EQ(owners.Data.CurrentRow(), c.currentRow);
        // This family never applies the change log.
        EXPECT_EQ(owners.Provider.ApplyCalls, 0);
    }
}

// An apply the server refuses must not pass for a saved one: it raises the server's message,
// and the change log keeps the change for another try.
TEST(ApplyCachedUpdates, ARefusedRowRaisesTheServersMessageAndKeepsTheChange)
{
    PendingOwners owners;
    // The refusal matches the table, the field and the very value that PendingOwners logged; a
    // different city there would let the apply pass.
    owners.Provider.RefuseRow(QStringLiteral("Owners"), QStringLiteral("City"), QStringLiteral("Taif"),
                              QStringLiteral("Taif is closed to new owners"));
    try {
        ApplyCachedUpdates(&owners.Data);
        // FAIL returns from the test, so the checks of the change log run only after an Exception
        // was caught.
        FAIL() << "a refused apply passed";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Taif is closed to new owners"));
    }
    EXPECT_EQ(owners.Data.ChangeCount(), 1);
    // The fixture left the cursor on the second row, and the changed city is in the third.
    owners.Data.SetRecNo(3);
    EXPECT_EQ(owners.Data.FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Taif"));
}

} // namespace
