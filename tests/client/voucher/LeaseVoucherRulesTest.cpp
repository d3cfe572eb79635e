// The rules of the lease voucher dialogs as tables: what each member does, the pay-method check
// and clearing of a save, the amount rules, and the insurance proposals.

#include "client/voucher/Lease_Voucher_Rules.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

// Parses the amount from text, so a table entry such as "0.0001" reaches Money without passing
// through a double. No parse flag is asked for, so each literal has to be a well-formed number in
// plain digits.
Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

} // namespace

TEST(LeaseVoucherMembers, EachMemberKeyTypeReportAndAmount)
{
    using K = TLeaseVoucherKind;
    using S = TVoucherAmountSide;
    // One row holds everything that sets a kind apart, in the order of the checks in the loop. The
    // pay-method query, the time picker and the cancel rule have no column of their own.
    struct Case
    {
        K kind;
        const char *key;
        int type;
        const char *report;
        S amount;
        bool needsLease, needsInsurance, cashOrChequeOnly, cardPicker;
        TLeaseFigure figure;
    };
    const Case cases[] = {
        {K::Collect, "Voucher_Collect", 0, "5", S::Credits, true, false, false, true, TLeaseFigure::Rent},
        {K::Outlay, "Voucher_Outlay", 1, "6", S::Debits, false, false, true, false, TLeaseFigure::Rent},
        {K::Adjust, "Voucher_Adjust", 2, "7", S::Both, true, false, false, false, TLeaseFigure::None},
        {K::InsurCollect, "Voucher_Insur_Collect", 5, "8", S::Credits, true, false, false, false,
         TLeaseFigure::Insurance},
        {K::InsurOutlay, "Voucher_Insur_Outlay", 6, "9", S::Debits, false, true, true, false, TLeaseFigure::Insurance},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const TLeaseVoucherMember &member = LeaseVoucherMember(c.kind);
        EXPECT_EQ(member.ScreenKey, QLatin1String(c.key));
        EXPECT_EQ(member.VoucherType, c.type);
        EXPECT_EQ(member.ReportName, QLatin1String(c.report));
        EXPECT_EQ(member.Amount, c.amount);
        EXPECT_EQ(member.NeedsLease, c.needsLease);
        EXPECT_EQ(member.NeedsInsurance, c.needsInsurance);
        // The restriction to cash and cheque is recognised by the exact tail of the query, so
        // rewording or respacing that clause fails here even if it selects the same rows.
        EXPECT_EQ(member.PayMethodSql.endsWith(QStringLiteral("where Pay_method in (0,1)")), c.cashOrChequeOnly);
        // An adjustment has no pay-method query at all. The other four must have one, so a
        // collection needs a query that does not end in the (0,1) filter.
        EXPECT_EQ(member.PayMethodSql.isEmpty(), c.kind == K::Adjust);
        EXPECT_EQ(member.CardTypePicker, c.cardPicker);
        EXPECT_EQ(member.LeaseFigure, c.figure);
        EXPECT_EQ(member.CancelClosesOnlyNew, c.kind == K::Adjust);
        EXPECT_EQ(member.TimePicker, c.kind == K::Adjust);
    }
}

TEST(LeaseVoucherPayment, CheckedAndClearedByPayMethod)
{
    using R = TPaymentRefusal;
    struct Case
    {
        const char *name;
        TVoucherPayment in;
        R refusal;
        // Refusal rows leave this empty because it is not read for them; the payment is then
        // compared with the input instead.
        TVoucherPayment out; // when accepted
    };
    const QString no = QStringLiteral("C-17");
    const QString bank = QStringLiteral("Riyad Bank");
    // The row with number, bank and date all missing pins the order of the checks, since only the
    // first refusal is reported. Method 7 shows the fallback: the number is required and kept,
    // while date and bank are cleared.
    const Case cases[] = {
        {"cash clears the cheque fields", {PayCash, no, 20260101, bank}, R::None, {PayCash, {}, 0, {}}},
        {"cheque complete", {PayCheque, no, 20260101, bank}, R::None, {PayCheque, no, 20260101, bank}},
        {"cheque without number", {PayCheque, {}, 20260101, bank}, R::CheckId, {}},
        {"cheque number of blanks", {PayCheque, QStringLiteral("   "), 20260101, bank}, R::CheckId, {}},
        {"cheque without bank", {PayCheque, no, 20260101, QStringLiteral(" ")}, R::Bank, {}},
        {"cheque without maturity date", {PayCheque, no, 0, bank}, R::CheckDate, {}},
        {"number checked before bank and date", {PayCheque, {}, 0, {}}, R::CheckId, {}},
        {"card clears date and bank", {PayCard, no, 20260101, bank}, R::None, {PayCard, no, 0, {}}},
        {"card without number", {PayCard, {}, 0, {}}, R::CheckId, {}},
        {"unknown method is checked as a card", {7, no, 20260101, bank}, R::None, {7, no, 0, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SettleVoucherPayment edits its argument in place, so each row works on a copy and keeps
        // its input for the comparison below.
        TVoucherPayment payment = c.in;
        EXPECT_EQ(SettleVoucherPayment(payment), c.refusal);
        // A refused payment must come back exactly as typed. The number of three blanks, for
        // example, is refused as CheckId but is neither trimmed nor emptied.
        EXPECT_EQ(payment, c.refusal == R::None ? c.out : c.in);
    }
}

// The texts are compared character by character, including the odd capitals and the trailing
// blanks, so tidying a message means changing it here too.
TEST(LeaseVoucherPayment, RefusalTextsAreTheSystemsOwn)
{
    SetRightToLeft(false);
    EXPECT_EQ(PaymentRefusalText(TPaymentRefusal::CheckId), QStringLiteral("Check / Card No"));
    EXPECT_EQ(PaymentRefusalText(TPaymentRefusal::Bank), QStringLiteral("YOu must enter Bank name "));
    EXPECT_EQ(PaymentRefusalText(TPaymentRefusal::CheckDate), QStringLiteral("Please Enter Check date"));
    SetRightToLeft(true);
    EXPECT_EQ(PaymentRefusalText(TPaymentRefusal::CheckId), QStringLiteral("رقم الشيك / البطاقة غير صحيح "));
    // The language setting outlives this test, so it is put back for whatever runs next. The
    // checks above are EXPECTs, which let a failing run still reach this line.
    SetRightToLeft(false);
}

TEST(LeaseVoucherPayment, ControlsOpenByPayMethod)
{
    struct Case
    {
        const char *name;
        int method;
        bool cardPicker;
        // The flags run from the number, which cheque and card share, through the two fields only
        // a cheque opens, to the card type picker. Cash keeps the picker shut even where the
        // dialog has one.
        TPaymentControls open;
    };
    const Case cases[] = {
        {"cash", PayCash, true, {false, false, false, false}},
        {"cheque", PayCheque, true, {true, true, true, false}},
        {"card with a type picker", PayCard, true, {true, false, false, true}},
        {"card without one", PayCard, false, {true, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaymentControlsEditable(c.method, c.cardPicker), c.open);
    }
}

TEST(LeaseVoucherAmounts, AboveZeroAndTheAdjustmentRule)
{
    using S = TVoucherAmountSide;
    struct Case
    {
        const char *name;
        S side;
        const char *debits, *credits;
        bool accepted;
    };
    // A one-sided voucher looks at its own side only, so debits of 40 do not rescue a collection
    // of 0. An adjustment needs one side above zero and the other exactly zero: -5 against 10 is
    // refused although the credits are positive.
    const Case cases[] = {
        {"collection of 0", S::Credits, "0", "0", false},
        {"collection above 0", S::Credits, "0", "12.5", true},
        {"negative collection", S::Credits, "0", "-5", false},
        {"collection ignores debits", S::Credits, "40", "0", false},
        {"outlay above 0", S::Debits, "0.0001", "0", true},
        {"negative outlay", S::Debits, "-1", "0", false},
        {"adjustment debits only", S::Both, "100", "0", true},
        {"adjustment credits only", S::Both, "0", "50", true},
        {"adjustment both", S::Both, "100", "50", false},
        {"adjustment neither", S::Both, "0", "0", false},
        {"adjustment negative debits", S::Both, "-5", "10", false},
        {"adjustment negative credits alone", S::Both, "0", "-10", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Debits come before credits in the call, as in the table.
        EXPECT_EQ(LeaseVoucherAmountsAccepted(c.side, M(c.debits), M(c.credits)), c.accepted);
    }
}

TEST(LeaseVoucherInsurance, HeldAmountAndProposals)
{
    struct Case
    {
        const char *name;
        const char *credits, *debits, *insuranceValue;
        const char *held, *collect, *refund;
        bool refundAllowed;
    };
    // Held is credits less debits: 2000 - 800 = 1200. The collection proposal is the insurance
    // value less that, 2000 - 1200 = 800, and stops at zero when 2500 is held against 2000. The
    // refund proposal is the held amount, also never below zero. A held amount of -200 therefore
    // raises the collection to 0 + 200 = 200 and proposes no refund.
    const Case cases[] = {
        {"nothing collected", "0", "0", "2000", "0", "2000", "0", false},
        {"partly collected", "500", "0", "2000", "500", "1500", "500", true},
        {"fully collected", "2000", "0", "2000", "2000", "0", "2000", true},
        {"partly refunded", "2000", "800", "2000", "1200", "800", "1200", true},
        {"fully refunded", "2000", "2000", "2000", "0", "2000", "0", false},
        {"collected above the value", "2500", "0", "2000", "2500", "0", "2500", true},
        {"refunded above what came in", "100", "300", "0", "-200", "200", "0", false},
        {"no insurance value", "0", "0", "0", "0", "0", "0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The computed amount, not the table's, feeds the three checks that follow, so a wrong
        // result here can make them fail as well.
        const Money held = InsuranceHeld(M(c.credits), M(c.debits));
        EXPECT_EQ(held, M(c.held));
        EXPECT_EQ(InsurCollectProposal(M(c.insuranceValue), held), M(c.collect));
        EXPECT_EQ(InsurRefundAllowed(held), c.refundAllowed);
        EXPECT_EQ(InsurRefundProposal(held), M(c.refund));
    }
}

// The dues were looked up by the tenant (any of the tenant's leases) and before taxes; they are
// the voucher's own lease's rent with taxes less its credits.
TEST(LeaseVoucherDues, KeyedByTheLeaseOnTheTaxedRent)
{
    EXPECT_EQ(LeaseCriteria(17), QStringLiteral("Lease_ID=17"));
    // COALESCE counts a missing rent or missing credits as 0; without it one null would make the
    // whole difference null. A taxed rent of 11500 with credits of 1500.5 gives dues of 9999.5.
    EXPECT_EQ(LeaseDuesExpression(), QStringLiteral("COALESCE(Rental_Total_A_Tax,0)-COALESCE(Credits,0)"));
}
