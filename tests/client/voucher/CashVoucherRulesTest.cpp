// The cash-box vouchers' rules as tables: what each member is and the checks before a save
// (date, then amount: negative everywhere, 0 on draws).

#include "client/voucher/Cash_Voucher_Rules.h"

#include "core/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The expected properties of one voucher dialog, held as plain literals so that the table does not
// repeat the code it checks. The texts are wrapped in QLatin1String when compared, which compares
// characters and not pointers.
struct MemberCase
{
    TCashVoucherKind kind;
    const char *formClass;
    const char *screenKey;
    // Not unique: the cash draw and the expense draw are both type 4, so a member can't be looked
    // up by its type.
    int type;
    int payMethod;
    // Follows the direction of the money: Debits for the draws, Credits for the deposits.
    const char *amountField;
    bool isDraw;
    const char *balanceField;
    TCashBalanceMethod balance;
    const char *report;
    bool childWindow;
    const char *captionEnglish;
};

// Captions are compared exactly, leading and double spaces included. The expense draw shares type,
// pay method, balance and report with the cash draw, and differs in class, screen key, caption,
// child window and the expense flag.
const MemberCase kMembers[] = {
    {cvCashDraw, "TCashDraw", "Cash_Draw", 4, 0, "Debits", true, "CurCashAmount", cbCashAmountUser, "1", false,
     "  Cash draw"},
    {cvCashDeposit, "TCashDeposit", "Cash_Deposit", 3, 0, "Credits", false, "CurCashAmount", cbCashAmountUser, "3",
     false, "  Cash deposit"},
    {cvChequeDraw, "TChequeDraw", "Cheque_Draw", 9, 1, "Debits", true, "CurChequeAmount", cbCheckAmount, "11", true,
     "Cheque draw"},
    {cvCreditCardDraw, "TCreditcardDraw", "CreditCard_Draw", 10, 2, "Debits", true, "CurCreditcardAmount",
     cbCreditCardAmount, "10", true, "Credit Card draw"},
    {cvExpenseDraw, "TCashDrawExpences", "Cash_Expence_Draw", 4, 0, "Debits", true, "CurCashAmount", cbCashAmountUser,
     "1", true, "  Cash draw - Expenses"},
    {cvInsuranceDeposit, "TCashInsuranceDeposit", "Cash_Insurance_Deposit", 7, 0, "Credits", false, "CurCashAmount",
     cbCashInsuranceAmountUser, "4", true, "Insurance  Cash Deposit"},
    {cvInsuranceDraw, "TCashInsuranceDraw", "Cash_Insurance_Draw", 8, 0, "Debits", true, "CurCashAmount",
     cbCashInsuranceAmountUser, "2", true, "Insurance  Cash Draw"},
};

TEST(CashVoucherRules, EachMemberIsWhatItsDialogNeeds)
{
    // A member added to the rules without a row here fails at once, instead of going unchecked.
    ASSERT_EQ(CashVoucherMembers().size(), qsizetype(std::size(kMembers)));
    for (const MemberCase &c : kMembers) {
        SCOPED_TRACE(c.formClass);
        // Looked up by kind, so the order of the table does not matter; the first check then
        // confirms that the lookup returned the kind asked for.
        const TCashVoucherMember &m = CashVoucherMember(c.kind);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.formClass, QLatin1String(c.formClass));
        EXPECT_EQ(m.screenKey, QLatin1String(c.screenKey));
        EXPECT_EQ(m.voucherType, c.type);
        EXPECT_EQ(m.payMethod, c.payMethod);
        EXPECT_EQ(m.amountField, QLatin1String(c.amountField));
        EXPECT_EQ(m.isDraw, c.isDraw);
        EXPECT_EQ(m.balanceField, QLatin1String(c.balanceField));
        EXPECT_EQ(m.balanceMethod, c.balance);
        EXPECT_EQ(m.report, QLatin1String(c.report));
        EXPECT_EQ(m.childWindow, c.childWindow);
        EXPECT_EQ(m.captionEnglish, QLatin1String(c.captionEnglish));
        // The Arabic caption is only required not to be blank; its wording is not fixed here.
        EXPECT_FALSE(m.captionArabic.trimmed().isEmpty());
        // Worked out from the kind instead of having a column: the flag must be set on the expense
        // draw and on no other member.
        EXPECT_EQ(m.expense, c.kind == cvExpenseDraw);
    }
}

TEST(CashVoucherRules, SaveChecksDateThenAmount)
{
    // Money counts in steps of 1/10000, so 5000 raw is 0.5. Amounts under 1 catch a check that
    // works on whole riyals: 0.5 would look like 0 and be refused on a draw, and -0.5 would look
    // like 0 and pass on a deposit.
    const Money half = Money::fromRaw(5000);
    struct Case
    {
        const char *name;
        TCashVoucherKind kind;
        int date;
        Money amount;
        TCashVoucherFault fault;
    };
    // A date of 0 means none. The amount 0 splits the members: it gives cfAmount on a draw and
    // cfNone on a deposit, while a negative amount is refused on both. The last row has two faults
    // and must report the date.
    const Case cases[] = {
        {"draw of an amount", cvCashDraw, 20261215, Money(500), cfNone},
        {"draw of half a riyal", cvChequeDraw, 20261215, half, cfNone},
        {"draw of 0", cvCashDraw, 20261215, Money(), cfAmount},
        {"card draw of 0", cvCreditCardDraw, 20261215, Money(), cfAmount},
        {"insurance draw of 0", cvInsuranceDraw, 20261215, Money(), cfAmount},
        {"expense draw of 0", cvExpenseDraw, 20261215, Money(), cfAmount},
        {"negative draw", cvCashDraw, 20261215, Money(-5), cfAmount},
        {"deposit of 0", cvCashDeposit, 20261215, Money(), cfNone},
        {"insurance deposit of 0", cvInsuranceDeposit, 20261215, Money(), cfNone},
        {"negative deposit", cvCashDeposit, 20261215, Money(-1), cfAmount},
        {"negative insurance deposit", cvInsuranceDeposit, 20261215, -half, cfAmount},
        {"no date", cvCashDeposit, 0, Money(10), cfDate},
        {"no date and no amount: the date first", cvCashDraw, 0, Money(), cfDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckCashVoucher(CashVoucherMember(c.kind), c.date, c.amount), c.fault);
    }
}

TEST(CashVoucherRules, TextsFollowTheLanguage)
{
    struct Case
    {
        bool rightToLeft;
        QString date, amount, display;
    };
    const Case cases[] = {
        {false, "Invalid date.", "Incorrect amount of money.", "Name_e"},
        {true, QStringLiteral("تاريخ السند غير صحيح."), QStringLiteral("المبلغ غير صحيح."), "Name_a"},
    };
    // The language is shared by the whole process, so the one found here is put back after the
    // loop.
    const bool previous = IsRightToLeft();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rightToLeft ? "Arabic" : "English");
        SetRightToLeft(c.rightToLeft);
        EXPECT_EQ(CashVoucherFaultText(cfDate), c.date);
        EXPECT_EQ(CashVoucherFaultText(cfAmount), c.amount);
        // No fault must give an empty text in both languages.
        EXPECT_EQ(CashVoucherFaultText(cfNone), QString());
        // Gets the language as an argument, unlike the fault texts, which read the setting made
        // above.
        EXPECT_EQ(ExpenseKindDisplayField(c.rightToLeft), c.display);
    }
    SetRightToLeft(previous);
    // Checked after the language is restored, as the key field does not depend on it.
    EXPECT_EQ(ExpenseKindKeyField(), QStringLiteral("Item_Id"));
    // The query brings both name columns, so either display field, Name_a or Name_e, is there
    // whichever language is in use.
    EXPECT_EQ(ExpenseKindsSql(),
              QStringLiteral("Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  "
                             "From  [Lists] where  [Lists].[List_Id]=11"));
}

} // namespace
