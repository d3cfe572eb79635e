// The lease voucher dialogs offscreen against a fake server: the openers' refusals and rights,
// the checks of a save and the server's refusal each keeping what was typed, the pay method and
// the bank picked, and Cancel. With VH_SCREENSHOT_DIR set, every dialog is saved there in each
// language.

#include "client/voucher/Lease_Voucher_Dialog.h"
#include "client/Common_Types_Client.h"
#include "client/voucher/Lease_Vouchers.h"
#include "tests/client/voucher/LeaseVoucherSteps.h"

#include "client/DM.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace leasevouchertest;

using K = TLeaseVoucherKind;

// These texts are compared with the message boxes by exact equality, so capitals, full stops and
// odd spelling count. Rewording a message in the dialog means changing it here too.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kNoLease = QStringLiteral("Invoice number must be specified.");
const QString kNoInsurance = QStringLiteral("Sorry, This customer has no insurance credits.");
const QString kAmount = QStringLiteral("Incorrect amount of money.");
const QString kAdjust = QStringLiteral("Please enter debits or credits correctly but not both of them.");

// Drives the tables, the rights and the tour of the dialogs. A kind left out here would have no
// provider table and no rights entry, so its dialog could not be tested like the others.
const K kAllKinds[] = {K::Collect, K::InsurCollect, K::Outlay, K::Adjust, K::InsurOutlay};

// Googletest builds a new fixture for each test, so tables, recorded calls and message lists start
// afresh. The rights, the user and the two hooks are global and need the restoring done in
// TearDown.
class LeaseVouchersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copies of the global rights and user, taken before the lines below overwrite them, so
        // that TearDown can put them back for whichever test runs next.
        m_savedRights = ScreenRights();
        m_savedUser = UserInfo();
        // The same user number stands in SavedRow, and the name is what the dialogs are expected
        // to show in UserName.
        UserInfo().User_id = 2;
        UserInfo().User_name = QStringLiteral("Admin");
        // Turns reported errors into message boxes, which the modal answer below reads into
        // messages. Without this hook the refusals could not be compared.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A fatal failure here makes googletest skip the test body, though TearDown still runs.
        ASSERT_TRUE(DM().ConnectToServer());
        // Starts with empty tables. Tests that need a saved voucher call FillTables again with
        // their own rows.
        FillTables({});
        // Scripted replies to the remote calls, chosen by method name, with the result as the
        // first element of the array. Methods not named here get a plain true.
        calls().Answer = [](const QString &method, const QJsonArray &params) -> QJsonArray {
            if (method == QStringLiteral("TMethodAdmin.DLookup")) {
                // The looked-up field arrives encoded in the second parameter, so it has to be
                // decoded before it can be compared.
                const QString field = LetterPairDecode(params[1].toString());
                // Matched with contains, because the column name may be part of a longer
                // expression. The other fields are compared whole.
                if (field.contains(QStringLiteral("Rental_Total_A_Tax")))
                    return {QStringLiteral("9999.5")};
                // The insurance value of the lease. With 1200 collected and 200 refunded, 1000 is
                // held, so a new insurance collection proposes 2000 - 1000 = 1000.
                if (field == QStringLiteral("Ins_Val"))
                    return {QStringLiteral("2000")};
                // Any other lookup is answered with a name, Arabic for Name_a and Latin otherwise,
                // which lets a test see which language column the dialog asked for.
                return {field == QStringLiteral("Name_a") ? QStringLiteral("علي") : QStringLiteral("Ali")};
            }
            // Sent without grouping and with one decimal, so the expected display text -1,500.50
            // can come only from the client's own formatting.
            if (method == QStringLiteral("TMethodAdmin.TenantBalance"))
                return {QStringLiteral("-1500.5")};
            // Both balances return the same text, so this value cannot tell rent from insurance.
            // The test of the figures tells them apart by the label's caption.
            if (method == QStringLiteral("TMethodAdmin.LeaseBalanceStr")
                || method == QStringLiteral("TMethodAdmin.LeaseInsBalanceStr"))
                return {QStringLiteral("8499.5 Debitor")};
            return {true};
        };
        // Full rights are the starting point; tests about refusals narrow them afterwards.
        SetRights(true, true, true);
    }
    void TearDown() override
    {
        // The hook and the picker are global. A picker set by a test captures that test's locals
        // by reference, so one left installed would refer to variables that are gone.
        SetErrorDisplayHook(nullptr);
        SetQueryPicker(nullptr);
        ScreenRights() = m_savedRights;
        UserInfo() = m_savedUser;
    }

    // Every member's provider holds the rows (one Vouchers table for all).
    void FillTables(const QList<QVariantList> &rows)
    {
        // The order of the Add calls fixes the column indexes. SavedRow lists its values in this
        // order, and the tests read index 14 as Remarks and 16 as Credits, so a new field belongs
        // at the end or those places must change with it.
        TFieldDefs fields;
        // Number and type together form the key, which lets two vouchers of different types share
        // number 7. The |= adds the key flag to the provider flags already set.
        fields.Add(QStringLiteral("Voucher_id"), ftInteger).ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Voucher_type"), ftSmallint).ProviderFlags |= pfInKey;
        for (const char *name : {"Voucher_date", "Lease_ID", "Tenant_id", "Unit_id", "Check_date"})
            fields.Add(QLatin1String(name), ftInteger);
        for (const char *name : {"Voucher_time", "Pay_method", "Expense_id", "Card_type", "User_id"})
            fields.Add(QLatin1String(name), ftSmallint);
        fields.Add(QStringLiteral("Check_id"), ftString, 20);
        fields.Add(QStringLiteral("Check_bank"), ftString, 50);
        fields.Add(QStringLiteral("Remarks"), ftString, 100);
        fields.Add(QStringLiteral("Debits"), ftCurrency);
        fields.Add(QStringLiteral("Credits"), ftCurrency);
        for (const char *name : {"Deleted", "Is_Transfer", "Is_insTransfer"})
            fields.Add(QLatin1String(name), ftBoolean);
        // The server numbers a new voucher as it saves it.
        for (const K kind : kAllKinds) {
            // Each screen key receives the same rows, including those of other voucher types, as
            // if the screens read one shared table.
            fake().SetTable(LeaseVoucherMember(kind).ScreenKey, fields, rows);
            // The lambda reads nextId at the moment a row is numbered. Nothing here increases it,
            // so new vouchers get 42 unless a test changes the member.
            fake().NumberNewRows(LeaseVoucherMember(kind).ScreenKey, QStringLiteral("Voucher_id"),
                                 [this] { return QVariant(nextId); });
        }
    }

    // A saved voucher row of the kind: number 7, 250 on its amount side.
    static QVariantList SavedRow(K kind, bool deleted = false)
    {
        // The member's amount side decides where the 250 goes: in Debits when Amount is Debits,
        // otherwise in Credits. The opposite side gets an empty Money.
        const TLeaseVoucherMember &member = LeaseVoucherMember(kind);
        const bool debits = member.Amount == TVoucherAmountSide::Debits;
        // In the order of FillTables' fields.
        return {7,
                member.VoucherType,
                20260310,
                1,
                1,
                1,
                QVariant(),
                930,
                0,
                QVariant(),
                QVariant(),
                2,
                QVariant(),
                QVariant(),
                QStringLiteral("saved"),
                QVariant::fromValue(debits ? M("250") : Money()),
                QVariant::fromValue(debits ? Money() : M("250")),
                deleted,
                false,
                false};
    }

    // Replaces the whole rights list with one entry per voucher kind, the same for all five. The
    // open flag is stored as CanOperate, and rights for other screens are absent until TearDown
    // restores the saved list.
    static void SetRights(bool add, bool edit, bool open = true)
    {
        QList<TzSecUsersFormPreviliges> rights;
        for (const K kind : kAllKinds) {
            TzSecUsersFormPreviliges right;
            right.ScreenKey = LeaseVoucherMember(kind).ScreenKey;
            right.CanOperate = open;
            right.CanAdd = add;
            right.CanEdit = edit;
            rights << right;
        }
        ScreenRights() = rights;
    }

    // Gives both the log of remote methods called and the Answer function that SetUp scripts.
    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    // Members are destroyed in reverse order, so the log folder and the fake server outlive
    // everything declared below them.
    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    TzSecUserInfo m_savedUser;
    // The number the fake server gives to a newly saved voucher, expected again as VoucherNo() and
    // in the stored row.
    int nextId = 42;
    // Both lists are declared before answer because its lambda appends to them; in the reverse
    // order of destruction they are still alive when it goes.
    QStringList messages;
    QStringList opened;
    // Error boxes are read and closed; a voucher dialog an opener shows is noted and closed.
    vhtest::ModalAnswer<QWidget> answer{[this](QWidget *modal) {
        // The text is read before OK is clicked, since the click ends the box.
        if (auto *box = qobject_cast<TPellix11FormMsg *>(modal)) {
            messages << box->InfoLabel()->text();
            box->OkButton()->click();
        } else if (auto *dialog = qobject_cast<TLeaseVoucherDialog *>(modal)) {
            // Rejecting the dialog lets the opener that showed it return to the test, and the
            // noted name proves that it was shown.
            opened << dialog->objectName();
            dialog->reject();
        }
    }};
};

// Reaches the dataset behind the dialog, not its controls. Values set this way bypass the key
// handling of the edits, so tests about typing use QTest::keyClicks instead.
TField *F(TLeaseVoucherDialog &dialog, const char *name)
{
    return dialog.Data()->FieldByName(QLatin1String(name));
}

// Runs the opener functions themselves, not the dialog class, and records whether a message, a
// dialog or neither came up.
TEST_F(LeaseVouchersWindow, OpenersRefuseWithoutLeaseOrInsuranceAndCheckRights)
{
    struct Case
    {
        const char *name;
        std::function<void()> open;
        bool add, edit, openRight;
        QString message; // empty: none
        bool opens;
    };
    const Money none;
    // For the refunds the two amounts are insurance collected and refunded: 500 and 500 leave
    // nothing and are refused, while 500 and 100 leave 400 and open. The last argument is the
    // voucher number, and 0 means a new one; number 7 opens even with nothing held, so that check
    // concerns new refunds.
    const Case cases[] = {
        {"collection without lease", [] { ShowVoucherCollect(0, 1, 1, 0); }, true, true, true, kNoLease, false},
        {"insurance collection without lease", [none] { ShowVoucherInsurCollect(0, 1, 1, none, none, 0); }, true, true,
         true, kNoLease, false},
        {"adjustment without lease", [] { ShowVoucherAdjust(0, 1, 1, 0); }, true, true, true, kNoLease, false},
        {"outlay without lease opens", [] { ShowVoucherOutlay(0, 1, 1, 0); }, true, true, true, {}, true},
        {"refund with nothing held", [] { ShowVoucherInsurOutlay(1, 1, 1, M("500"), M("500"), 0); }, true, true, true,
         kNoInsurance, false},
        {"refund with insurance held",
         [] { ShowVoucherInsurOutlay(1, 1, 1, M("500"), M("100"), 0); },
         true,
         true,
         true,
         {},
         true},
        {"saved refund shown with nothing held",
         [none] { ShowVoucherInsurOutlay(1, 1, 1, none, none, 7); },
         true,
         true,
         true,
         {},
         true},
        {"no Open right: nothing at all", [] { ShowVoucherCollect(1, 1, 1, 0); }, true, true, false, {}, false},
        // The opener asks "Open" alone; it used to refuse a new voucher without "Add" too.
        {"new voucher without Add", [] { ShowVoucherCollect(1, 1, 1, 0); }, false, true, true, {}, true},
        {"new insurance collection without Add",
         [none] { ShowVoucherInsurCollect(1, 1, 1, none, none, 0); },
         false,
         true,
         true,
         {},
         true},
        {"saved voucher without Add", [] { ShowVoucherCollect(1, 1, 1, 7); }, false, false, true, {}, true},
    };
    // Provides voucher 7, which the case of the saved collection opens.
    FillTables({SavedRow(K::Collect)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        opened.clear();
        // Set anew for each case, because the rights are global and would otherwise carry over
        // from the case before.
        SetRights(c.add, c.edit, c.openRight);
        c.open();
        // An empty message expects no box whatsoever. Without the Open right both lists stay
        // empty: the opener returns silently.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

// Viewing a saved voucher is allowed without the Edit right; the refusal comes when the dataset is
// asked to go into edit.
TEST_F(LeaseVouchersWindow, EditingASavedVoucherTakesTheEditRight)
{
    // The row is marked deleted so that the status text is covered too. Add is granted and Edit is
    // not, which shows that Add does not stand in for Edit.
    FillTables({SavedRow(K::Collect, true)});
    SetRights(true, false);
    TLeaseVoucherDialog dialog(K::Collect, TLeaseVoucherOpening{1, 1, 1, 7, Money(), Money()});
    ASSERT_TRUE(OpenShown(dialog));
    EXPECT_EQ(F(dialog, "DeletedStatus")->AsString(), QStringLiteral("This record is deleted"));
    // The words are derived from the row's 250, and the two trailing spaces are part of the
    // expected text.
    EXPECT_EQ(F(dialog, "AmountInWord")->AsString(), QStringLiteral("Two Hundreds And Fifty  "));
    // The refusal shows its box first and then aborts with EAbort, so the dataset must still be
    // browsing afterwards.
    EXPECT_THROW(dialog.Data()->Edit(), EAbort);
    EXPECT_EQ(messages, QStringList{kNoPermission});
    EXPECT_EQ(dialog.Data()->State(), dsBrowse);
}

// Each refusal of a save is shown, leaves the voucher in insert with what was typed, and sends
// nothing to the server.
TEST_F(LeaseVouchersWindow, RefusedSavesKeepTheInput)
{
    struct Case
    {
        const char *name;
        K kind;
        const char *debits, *credits;
        // -1 leaves the pay fields untouched, as the adjustment cases do; 0 is cash, 1 a cheque
        // and 2 a card.
        int payMethod;
        const char *checkId, *bank;
        // A date as a yyyymmdd number, with 0 standing for no date.
        int checkDate;
        QString message;
    };
    // Each cheque case leaves exactly one of number, bank and maturity date blank, so the message
    // shows which check stopped the save. Their credit of 10 passes the amount check, which would
    // otherwise answer first or hide the result.
    const Case cases[] = {
        {"collection of 0", K::Collect, "0", "0", 0, "", "", 0, kAmount},
        {"outlay of 0", K::Outlay, "0", "0", 0, "", "", 0, kAmount},
        {"refund below 0", K::InsurOutlay, "-5", "0", 0, "", "", 0, kAmount},
        {"adjustment on both sides", K::Adjust, "100", "50", -1, "", "", 0, kAdjust},
        {"adjustment on neither", K::Adjust, "0", "0", -1, "", "", 0, kAdjust},
        {"cheque without number", K::Collect, "0", "10", 1, "", "Bank", 20270101, QStringLiteral("Check / Card No")},
        {"cheque without bank", K::Collect, "0", "10", 1, "C1", "", 20270101,
         QStringLiteral("YOu must enter Bank name ")},
        {"cheque without maturity date", K::Collect, "0", "10", 1, "C1", "Bank", 0,
         QStringLiteral("Please Enter Check date")},
        {"card without number", K::Collect, "0", "10", 2, "", "", 0, QStringLiteral("Check / Card No")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The fake server is shared by the cases, so the count is compared with its value before
        // this one and not with zero.
        const int applies = fake().ApplyCalls;
        // 900 of insurance is held, so the refund of -5 is refused for its amount and not for lack
        // of insurance.
        TLeaseVoucherDialog dialog(c.kind, TLeaseVoucherOpening{1, 1, 1, 0, M("900"), Money()});
        ASSERT_TRUE(OpenShown(dialog));
        // Both sides are written even when 0, which also overwrites the amount an insurance dialog
        // proposes when it opens.
        F(dialog, "Debits")->SetAsCurrency(M(c.debits));
        F(dialog, "Credits")->SetAsCurrency(M(c.credits));
        F(dialog, "Remarks")->SetAsString(QStringLiteral("typed"));
        if (c.payMethod >= 0) {
            F(dialog, "Pay_method")->SetAsInteger(c.payMethod);
            F(dialog, "Check_id")->SetAsString(QLatin1String(c.checkId));
            F(dialog, "Check_bank")->SetAsString(QLatin1String(c.bank));
            F(dialog, "Check_date")->SetAsInteger(c.checkDate);
        }
        Click(dialog, "btnSave");
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        // Still in insert means the refused row was not posted, so the user can correct it and
        // save again.
        EXPECT_EQ(dialog.Data()->State(), dsInsert);
        EXPECT_EQ(F(dialog, "Remarks")->AsString(), QStringLiteral("typed"));
        EXPECT_EQ(F(dialog, "Credits")->AsCurrency(), M(c.credits));
        EXPECT_EQ(fake().ApplyCalls, applies);
    }
}

// Follows one voucher through a refusal by the server and then a successful save from the same
// open dialog.
TEST_F(LeaseVouchersWindow, ServerRefusalKeepsTheInputAndTheNextSaveSendsIt)
{
    // The refusal depends on the text in Remarks, so changing that one field is enough to let the
    // same voucher through the second time.
    fake().RefuseRow(LeaseVoucherMember(K::Collect).ScreenKey, QStringLiteral("Remarks"), QStringLiteral("refuse me"),
                     QStringLiteral("This procedure can not be completed."));
    TLeaseVoucherDialog dialog(K::Collect, TLeaseVoucherOpening{1, 1, 1, 0, Money(), Money()});
    ASSERT_TRUE(OpenShown(dialog));
    F(dialog, "Credits")->SetAsCurrency(M("12.5"));
    F(dialog, "Remarks")->SetAsString(QStringLiteral("refuse me"));
    Click(dialog, "btnSave");
    // Fatal on purpose: the next check indexes messages[0], which would be out of range on an
    // empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("This procedure can not be completed.")))
        << messages[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(F(dialog, "Credits")->AsCurrency(), M("12.5"));
    // The tenant's credits are to be updated after a successful save, so a refused voucher must
    // not have triggered the call.
    EXPECT_FALSE(calls().Methods().contains(QStringLiteral("TMethodAdmin.UpdateLease_TenantCRedits")));

    messages.clear();
    F(dialog, "Remarks")->SetAsString(QStringLiteral("fine"));
    Click(dialog, "btnSave");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.VoucherNo(), 42);
    EXPECT_TRUE(calls().Methods().contains(QStringLiteral("TMethodAdmin.UpdateLease_TenantCRedits")));
    // The server numbers the voucher as it saves it, and the dialog reads it again on new SQL:
    // no number and no refresh of the provider are asked.
    EXPECT_FALSE(calls().Methods().contains(QStringLiteral("TMethodAdmin.Get_Next_ID")));
    EXPECT_FALSE(calls().Methods().contains(QStringLiteral("TMethodAdmin.RefreshProvider")));
    const QList<QVariantList> rows = fake().Rows(LeaseVoucherMember(K::Collect).ScreenKey);
    // One row proves that the refused attempt left nothing behind and that the second save did not
    // add the voucher twice.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 42);
    EXPECT_EQ(rows[0][14].toString(), QStringLiteral("fine"));
}

// A new outlay starts as cash, with the cheque number locked. Picking a pay method unlocks it and
// makes the bank list available.
TEST_F(LeaseVouchersWindow, PickedPayMethodOpensItsControlsAndTheBankIsStoredByName)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        QStringList asked;
        // Stands in for the pick list: it records the query, supplies a value and a text, and
        // returns true as if the user had chosen. The key column tells the bank list from the pay
        // method list.
        SetQueryPicker([&](const QString &sql, const QString &key, const QString &display, QString &text, int &value) {
            asked << sql + u'|' + key + u'|' + display;
            const bool bank = key == QStringLiteral("Item_Id");
            // The two values differ in use: pay method 1 is stored as the number, while for the
            // bank the text goes into Check_bank and not the 3.
            value = bank ? 3 : 1;
            text = bank ? (arabic ? QStringLiteral("بنك الرياض") : QStringLiteral("Riyad Bank"))
                        : (arabic ? QStringLiteral("شيك") : QStringLiteral("Check"));
            return true;
        });
        TLeaseVoucherDialog dialog(K::Outlay, TLeaseVoucherOpening{1, 1, 1, 0, Money(), Money()});
        ASSERT_TRUE(OpenShown(dialog));
        auto *checkId = dialog.findChild<Tx11dbEdit *>(QStringLiteral("xCheck_id"));
        ASSERT_NE(checkId, nullptr);
        EXPECT_TRUE(checkId->isReadOnly());
        dialog.PickBank(); // not while paying cash
        EXPECT_TRUE(asked.isEmpty());
        dialog.PickPayMethod();
        EXPECT_FALSE(checkId->isReadOnly());
        EXPECT_EQ(F(dialog, "Pay_method")->AsInteger(), 1);
        EXPECT_EQ(dialog.findChild<Tx11Label *>(QStringLiteral("x11Label1"))->Caption(),
                  arabic ? QStringLiteral("شيك") : QStringLiteral("Check"));
        dialog.PickBank();
        EXPECT_EQ(F(dialog, "Check_bank")->AsString(),
                  arabic ? QStringLiteral("بنك الرياض") : QStringLiteral("Riyad Bank"));
        // Two queries for three calls: the PickBank made while paying cash did not reach the
        // picker.
        ASSERT_EQ(asked.size(), 2);
        // The recorded string ends in filter, key column and display column, so one comparison
        // covers all three. An outlay offers methods 0 and 1, and the display column follows the
        // language.
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral("where Pay_method in (0,1)|Pay_method|")
                                      + (arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e"))))
            << asked[0].toStdString();
        // Removed before the round ends, because the lambda refers to asked and arabic, which
        // belong to this round.
        SetQueryPicker(nullptr);
    }
}

// Cancel drops the typed text in all four cases; they differ in whether the window stays open.
TEST_F(LeaseVouchersWindow, CancelClosesExceptASavedAdjustment)
{
    // Both rows carry number 7 and differ in voucher type, the second part of the key.
    FillTables({SavedRow(K::Adjust), SavedRow(K::Collect)});
    struct Case
    {
        const char *name;
        K kind;
        int voucherNo;
        bool closes;
    };
    const Case cases[] = {
        {"new collection", K::Collect, 0, true},
        {"saved collection", K::Collect, 7, true},
        {"new adjustment", K::Adjust, 0, true},
        {"saved adjustment", K::Adjust, 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLeaseVoucherDialog dialog(c.kind, TLeaseVoucherOpening{1, 1, 1, c.voucherNo, Money(), Money()});
        ASSERT_TRUE(OpenShown(dialog));
        // A new voucher is already in insert, whereas a saved one opens in browse and must be put
        // into edit before a field can be changed.
        if (c.voucherNo != 0)
            dialog.Data()->Edit();
        F(dialog, "Remarks")->SetAsString(QStringLiteral("changed"));
        Click(dialog, "btnCancel");
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        // The dialog is a local object, so its dataset can still be read after the window has
        // closed.
        EXPECT_NE(F(dialog, "Remarks")->AsString(), QStringLiteral("changed"));
    }
}

// The figures beside a new voucher, and the proposals of the insurance dialogs; every dialog
// saved as a picture in each language.
TEST_F(LeaseVouchersWindow, EachDialogShowsItsFiguresInBothLanguages)
{
    // Empty when the variable is not set; the checks below then run without writing pictures.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        vhtest::AppLanguage language(arabic);
        for (const K kind : kAllKinds) {
            const TLeaseVoucherMember &member = LeaseVoucherMember(kind);
            SCOPED_TRACE(member.ScreenKey.toStdString() + (arabic ? " ar" : " en"));
            // 1200 collected less 200 refunded leaves 1000 held, the base of both insurance
            // proposals checked below.
            TLeaseVoucherDialog dialog(kind, TLeaseVoucherOpening{1, 1, 1, 0, M("1200"), M("200")});
            ASSERT_TRUE(OpenShown(dialog));
            // The title bar without the blanks the captions begin with.
            EXPECT_EQ(dialog.windowTitle(), (arabic ? member.CaptionA : member.CaptionE).trimmed());
            EXPECT_EQ(F(dialog, "TenantNAme")->AsString(), arabic ? QStringLiteral("علي") : QStringLiteral("Ali"));
            EXPECT_EQ(F(dialog, "UserName")->AsString(), QStringLiteral("Admin"));
            EXPECT_EQ(F(dialog, "Lease_dues")->AsString(),
                      member.LeaseFigure == TLeaseFigure::None ? QString()
                          : arabic                             ? QStringLiteral("8499.5 مدين")
                                                               : QStringLiteral("8499.5 Debitor"));
            EXPECT_EQ(F(dialog, "Dues")->AsCurrency(), member.Dues ? M("9999.5") : Money());
            // The balances in the one amount form (thousands grouped, two decimals: the halalas
            // kept, so that the figures beside them add up), and
            // the lease figure named for what it is: the insurance vouchers show the insurance
            // still owed on the lease.
            EXPECT_EQ(F(dialog, "TenantBalance")->DisplayText(),
                      member.TenantBalance ? QStringLiteral("-1,500.50") : QStringLiteral("0.00"));
            EXPECT_EQ(F(dialog, "Dues")->DisplayText(),
                      member.Dues ? QStringLiteral("9,999.50") : QStringLiteral("0.00"));
            // A kind whose figure is None matches neither entry, so its label is not checked.
            const struct
            {
                TLeaseFigure figure;
                const char *arabic, *english;
            } figureLabels[] = {{TLeaseFigure::Rent, "رصيد العقد", "Lease balance"},
                                {TLeaseFigure::Insurance, "رصيد التأمين", "Insurance balance"}};
            for (const auto &expected : figureLabels) {
                if (member.LeaseFigure != expected.figure)
                    continue;
                const auto *figureLabel = dialog.findChild<Tx11Label *>(QStringLiteral("LLease_dues"));
                ASSERT_NE(figureLabel, nullptr);
                EXPECT_EQ(figureLabel->Caption(), QString::fromUtf8(arabic ? expected.arabic : expected.english));
            }
            // Held 1000 of an insurance value of 2000.
            if (kind == K::InsurCollect) {
                EXPECT_EQ(F(dialog, "Credits")->AsCurrency(), M("1000"));
            }
            if (kind == K::InsurOutlay) {
                EXPECT_EQ(F(dialog, "Debits")->AsCurrency(), M("1000"));
                EXPECT_EQ(dialog.findChild<Tx11Label *>(QStringLiteral("x11Label1"))->Caption(),
                          arabic ? QStringLiteral("نقدى") : QStringLiteral("cash"));
            }
            // Several fields draw on the figures, yet opening the dialog must load them a single
            // time.
            EXPECT_EQ(dialog.FigureLoads(), 1);
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                // Screen key and language are both in the file name, so the pictures do not
                // overwrite one another.
                EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath(
                    QStringLiteral("lease-voucher-window-%1-%2.png").arg(member.ScreenKey, arabic ? "ar" : "en"))));
            }
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

} // namespace

namespace {

// The amount edits used to swallow the "." key, so 12.5 typed was stored as 125.
TEST_F(LeaseVouchersWindow, TypedDecimalAmountIsSavedAsTyped)
{
    TLeaseVoucherDialog dialog(K::Collect, TLeaseVoucherOpening{1, 1, 1, 0, Money(), Money()});
    ASSERT_TRUE(OpenShown(dialog));
    auto *credits = dialog.findChild<Tx11dbEdit *>(QStringLiteral("xCredits"));
    ASSERT_NE(credits, nullptr);
    // Selecting the content first makes the keys replace the shown amount instead of adding to it.
    credits->selectAll();
    // The minus sign is dropped and the decimal point kept, so the typed -12.5 becomes 12.5.
    QTest::keyClicks(credits, QStringLiteral("-12.5"));
    EXPECT_EQ(credits->text(), QStringLiteral("12.5"));
    // Saving a voucher prints it, so the report template has to be in the folder the program reads
    // reports from before Save is clicked.
    QDir().mkpath(AppPaths().ReportsPath);
    QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/e5.fr3"), AppPaths().ReportsPath + QStringLiteral("e5.fr3"));
    int printed = 0;
    // Takes the place of the real report output and counts the calls. It captures a local by
    // reference, hence the reset straight after the click.
    SetMasterReportOutput([&](TReport &) { ++printed; });
    Click(dialog, "btnSave");
    SetMasterReportOutput(nullptr);
    EXPECT_EQ(printed, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const QList<QVariantList> rows = fake().Rows(LeaseVoucherMember(K::Collect).ScreenKey);
    ASSERT_EQ(rows.size(), 1);
    // Index 16 is Credits in the field order of FillTables.
    EXPECT_EQ(rows[0][16].value<Money>(), M("12.5"));
}

// A new refund above the insurance the lease holds is refused before it reaches the server, in
// the user's language, and keeps the typed amount.
TEST_F(LeaseVouchersWindow, RefundAboveWhatIsHeldIsRefusedInTheUsersLanguage)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::ReadingOrderScope order(arabic);
        messages.clear();
        const int applies = fake().ApplyCalls;
        // 900 collected less 100 refunded leaves 800 held, so 801 is the smallest whole amount
        // over the limit. Lease number 3 is chosen to be recognisable in the message.
        TLeaseVoucherDialog dialog(K::InsurOutlay, TLeaseVoucherOpening{3, 1, 1, 0, M("900"), M("100")});
        ASSERT_TRUE(OpenShown(dialog));
        auto *debits = dialog.findChild<Tx11dbEdit *>(QStringLiteral("xDebits"));
        ASSERT_NE(debits, nullptr);
        debits->setFocus();
        debits->selectAll();
        QTest::keyClicks(debits, QStringLiteral("801"));
        Click(dialog, "btnSave");
        const QString refusal = arabic
            ? QStringLiteral("مبلغ الاسترداد أكبر من رصيد التأمين المحصل لعقد الإيجار رقم (3): 800")
            : QStringLiteral("The refund is more than the insurance held for lease number (3): 800");
        EXPECT_EQ(messages, QStringList{refusal});
        // An unchanged count shows that the limit is checked in the client, before anything is
        // sent.
        EXPECT_EQ(fake().ApplyCalls, applies);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(debits->text(), QStringLiteral("801"));
        // What is held may be refunded.
        messages.clear();
        // Continues in the same dialog, which also shows that a refusal does not block a corrected
        // save. Exactly 800 must pass, so the limit itself is included.
        debits->selectAll();
        QTest::keyClicks(debits, QStringLiteral("800"));
        Click(dialog, "btnSave");
        // Looks for the refusal alone, so another message raised during the save does not fail
        // this check.
        EXPECT_FALSE(messages.contains(refusal)) << messages.join(u'\n').toStdString();
        EXPECT_EQ(fake().ApplyCalls, applies + 1);
    }
}

} // namespace
