// The cash books' rules headless: the day's SQL of each book, the figures of the balance panel
// and their "#,#" texts, which server methods give them (the day's sums come credits first in
// both the all-users and the one-user forms), the types a book can cancel and reprint, the
// confirmation text and the day steps.

#include "client/MethodAdminClient.h"
#include "client/voucher/Cash_Books_Rules.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Exception.h"
#include "core/Voucher_Texts.h"
#include "support/ClientTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Amounts are given as decimal text, so no floating-point literal takes part in the expected
// figures and 250.25 is compared as exactly that.
Money M(const char *text)
{
    return Money::fromString(QLatin1String(text));
}

TEST(CashBookRules, DaySqlJoinsTheTypesTheDayAndTheUser)
{
    struct Case
    {
        const char *name;
        const TCashBookMember &member;
        int user;
        QString condition;
    };
    // The endings are compared character for character, so the blank before "Where" in the rent
    // book and the one before the bracket in the insurance book both count. The user clause
    // appears for 7 but not for 0 or -1: a number of zero or less means every user.
    const Case cases[] = {
        {"rent book, every user", RentCashBook(), 0,
         " Where (Vouchers.Voucher_type in (0,1,3,4,9,10)) And (Vouchers.Voucher_date=20260110)"},
        {"rent book, one user", RentCashBook(), 7,
         " Where (Vouchers.Voucher_type in (0,1,3,4,9,10)) And (Vouchers.Voucher_date=20260110) And "
         "(Vouchers.User_id=7)"},
        {"insurance book, every user", InsuranceCashBook(), 0,
         "Where (Vouchers.Voucher_type in (5,6,7,8) ) And (Vouchers.Voucher_date=20260110)"},
        {"insurance book, a negative user is every user", InsuranceCashBook(), -1,
         "Where (Vouchers.Voucher_type in (5,6,7,8) ) And (Vouchers.Voucher_date=20260110)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sql = CashBookDaySql(c.member, 20260110, c.user);
        // This must stop the test on failure: the next line cuts the query at the length of the
        // member's select, and the rest is only the condition if the select really stands in
        // front.
        ASSERT_TRUE(sql.startsWith(c.member.select));
        EXPECT_EQ(sql.mid(c.member.select.size()), c.condition);
    }
    // The two joins differ in what they list. A left join keeps a voucher whose type has no row in
    // VoucherTypes, while an inner join drops it, so swapping them would change the rows of the
    // day.
    EXPECT_TRUE(RentCashBook().select.contains(QStringLiteral("Vouchers LEFT JOIN VoucherTypes")));
    EXPECT_TRUE(InsuranceCashBook().select.contains(QStringLiteral("Vouchers inner join VoucherTypes")));
}

TEST(CashBookRules, CurrentBalanceIsPreviousPlusCreditsLessDebits)
{
    TBookBalances b;
    // The figures stand in the order previous, credits, debits. Cash is therefore 1500 + 200 - 700
    // = 1000.
    b.cash = {M("1500"), M("200"), M("700")};
    b.cards = {M("0"), M("300"), M("0")};
    b.cheques = {M("100"), M("0"), M("250.25")};
    EXPECT_EQ(b.cash.current(), M("1000"));
    EXPECT_EQ(VoucherBalanceText(b.cash.current()), QStringLiteral("1,000.00"));
    // The footer's figures add up as shown: 1,000.50 + 500.25 - 500.25 = 1,000.50, where the
    // whole units showed "1,501 - 500 = 1,000".
    const TBookFigures halalas{M("1000.50"), M("500.25"), M("500.25")};
    EXPECT_EQ(VoucherBalanceText(halalas.previous + halalas.credits), QStringLiteral("1,500.75"));
    EXPECT_EQ(VoucherBalanceText(halalas.debits), QStringLiteral("500.25"));
    EXPECT_EQ(VoucherBalanceText(halalas.current()), QStringLiteral("1,000.50"));
    // A balance may go below zero and is not cut off there: 100 + 0 - 250.25 = -150.25.
    EXPECT_EQ(b.cheques.current(), M("-150.25"));
    // The total adds the three pay methods figure by figure: previous 1500 + 0 + 100, credits 200
    // + 300 + 0, debits 700 + 0 + 250.25.
    EXPECT_EQ(b.total(), (TBookFigures{M("1600"), M("500"), M("950.25")}));
    // Both ways of adding agree: 1600 + 500 - 950.25 gives 1149.75, and so do the three current
    // balances, 1000 + 300 - 150.25.
    EXPECT_EQ(b.total().current(), M("1149.75"));
}

// The server's day's-sum methods put the credits in their first output and the debits in the
// second, the one-user forms as well; reading the one-user form's first output as debits would
// show a user's money in as money out.
TEST(CashBookRules, BalancesComeFromTheBookMethodsOfEveryUserOrOne)
{
    struct Case
    {
        const char *name;
        const TCashBookMember &member;
        int user;
        // The methods in the order they must be called: cash, cheques, cards, and for each of them
        // the previous balance before the day's sums.
        QStringList methods;
    };
    const Case cases[] = {
        {"rent book, every user",
         RentCashBook(),
         0,
         {"PreviousCashAmount", "CurrentCashAmountCreditDebit", "PreviousCheckAmount", "CurrentCheckAmountCreditDebit",
          "PreviousCreditCardAmount", "CurrentCreditCardAmountCreditDebit"}},
        {"rent book, one user",
         RentCashBook(),
         5,
         {"PreviousCashAmountUser", "CurrentCashAmountCreditDebitUser", "PreviousCheckAmountUser",
          "CurrentCheckAmountCreditDebitUser", "PreviousCreditCardAmountUser",
          "CurrentCreditCardAmountCreditDebitUser"}},
        {"insurance book, every user",
         InsuranceCashBook(),
         0,
         {"PreviousCashInsuranceAmount", "CurrentCashInsuranceAmountCreditDebit", "PreviousCheckInsuranceAmount",
          "CurrentCheckInsuranceAmountCreditDebit", "PreviousCreditCardInsuranceAmount",
          "CurrentCreditCardInsuranceAmountCreditDebit"}},
        {"insurance book, one user",
         InsuranceCashBook(),
         5,
         {"PreviousCashInsuranceAmountUser", "CurrentCashInsuranceAmountCreditDebitUser",
          "PreviousCheckInsuranceAmountUser", "CurrentCheckInsuranceAmountCreditDebitUser",
          "PreviousCreditCardInsuranceAmountUser", "CurrentCreditCardInsuranceAmountCreditDebitUSer"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that Calls holds the calls of this case alone when the
        // whole list is compared below.
        vhtest::RecordingCaller caller;
        // Each pay method answers its own figures: previous, credits (first output), debits.
        caller.Answer = [](const QString &method, const QJsonArray &) {
            // The leading digit marks the pay method, so figures that land in the wrong box show
            // at once. The search is for "CreditCard" and not "Credit", because a cash method such
            // as CurrentCashAmountCreditDebit has "Credit" in its name too. Cash is what remains
            // when neither word is found.
            const QString base = method.contains(QStringLiteral("Check")) ? QStringLiteral("2")
                : method.contains(QStringLiteral("CreditCard"))           ? QStringLiteral("3")
                                                                          : QStringLiteral("1");
            // A previous balance comes as the first and only element. The day's sums come behind a
            // null first element, credits at index 1 and debits at index 2; for cards that makes
            // 3000, then null, 300 and 30.
            if (method.contains(QStringLiteral("Previous")))
                return QJsonArray{QString(base + QStringLiteral("000"))};
            return QJsonArray{QJsonValue(), QString(base + QStringLiteral("00")), QString(base + QStringLiteral("0"))};
        };
        TMethodAdminClient server(caller);
        const TBookBalances b = ReadBookBalances(c.member, server, 20260110, c.user);
        EXPECT_EQ(b.cash, (TBookFigures{M("1000"), M("100"), M("10")}));
        EXPECT_EQ(b.cheques, (TBookFigures{M("2000"), M("200"), M("20")}));
        EXPECT_EQ(b.cards, (TBookFigures{M("3000"), M("300"), M("30")}));
        QStringList sent;
        for (const auto &call : caller.Calls) {
            // The recorded name has the server class in front of a dot, and only the part after it
            // is compared.
            sent << call.Method.section(u'.', 1);
            EXPECT_EQ(call.Params[0].toInt(), 20260110) << call.Method.toStdString();
            // The one-user methods take the user as their second parameter. For every user the
            // second parameter is not looked at.
            if (c.user > 0) {
                EXPECT_EQ(call.Params[1].toInt(), c.user) << call.Method.toStdString();
            }
        }
        // Comparing whole lists checks the order and the number of calls as well as the names, so
        // one extra or repeated call to the server fails here.
        EXPECT_EQ(sent, c.methods);
    }
}

TEST(CashBookRules, OnlyTypesWithAKeyAreCancelledAndReprinted)
{
    struct Case
    {
        const char *name;
        const TCashBookMember &member;
        int type;
        const char *key; // nullptr: none
    };
    // The lookup goes by book as well as by type: 5 is found in the insurance book but not in the
    // rent book, and 0 the other way round. Type 2 has no entry, and it is not among the types of
    // the rent book's day SQL either.
    const Case cases[] = {
        {"collection", RentCashBook(), 0, "Voucher_Collect"},
        {"outlay", RentCashBook(), 1, "Voucher_Outlay"},
        {"adjustment has no key", RentCashBook(), 2, nullptr},
        {"deposit", RentCashBook(), 3, "Cash_Deposit"},
        {"draw", RentCashBook(), 4, "Cash_Draw"},
        {"cheque draw", RentCashBook(), 9, "Cheque_Draw"},
        {"card draw", RentCashBook(), 10, "CreditCard_Draw"},
        {"an insurance type is not the rent book's", RentCashBook(), 5, nullptr},
        {"insurance collection", InsuranceCashBook(), 5, "Voucher_Insur_Collect"},
        {"insurance outlay", InsuranceCashBook(), 6, "Voucher_Insur_Outlay"},
        {"insurance deposit", InsuranceCashBook(), 7, "Cash_Insurance_Deposit"},
        {"insurance draw", InsuranceCashBook(), 8, "Cash_Insurance_Draw"},
        {"a rent type is not the insurance book's", InsuranceCashBook(), 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TBookVoucherType *entry = BookVoucherType(c.member, c.type);
        // Fails in both directions, when an expected entry is missing and when a type that should
        // have none has one. Past this line a non-null entry guarantees a non-null key for the
        // comparison below.
        ASSERT_EQ(entry != nullptr, c.key != nullptr);
        if (entry) {
            EXPECT_EQ(VoucherCancelScreenKey(entry->type), QString::fromLatin1(c.key));
            // A type that can be cancelled must also carry its reprint.
            EXPECT_NE(entry->reprint, nullptr);
        }
    }
}

TEST(CashBookRules, DeleteQuestionNamesTheTypeAndNumber)
{
    // The language direction is shared by the whole program, so the test sets it before each
    // question and leaves it at English for the tests that follow.
    SetRightToLeft(false);
    EXPECT_EQ(BookDeleteQuestion(QStringLiteral("Cash Draw"), 41),
              QStringLiteral("Attempt to delete voucher (Cash Draw 41)."));
    SetRightToLeft(true);
    EXPECT_EQ(BookDeleteQuestion(QStringLiteral("سحب نقدي"), 41), QStringLiteral("سيتم إلغاء السند (سحب نقدي 41)."));
    SetRightToLeft(false);
}

TEST(CashBookRules, DayStepsCrossMonthsAndYears)
{
    struct Case
    {
        const char *name;
        int day, step, result;
    };
    // Days are whole numbers written year, month, day, so plain arithmetic fails at the edges:
    // 20260228 + 1 would be 20260229, which is no date in 2026, and 20260101 - 1 would be
    // 20260100. The step has to go through the calendar.
    const Case cases[] = {
        {"next day", 20260110, 1, 20260111},
        {"prior day", 20260110, -1, 20260109},
        {"into March of a common year", 20260228, 1, 20260301},
        {"leap day", 20240228, 1, 20240229},
        {"back over the new year", 20260101, -1, 20251231},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BookDayStep(c.day, c.step), c.result);
    }
}

} // namespace
