// The transfers' rules headless: the check of a transfer before it is sent (users set and
// different, an amount above 0, decimals allowed) with its messages, the list's SQL for a day,
// and the balance shown beside a user.

#include "client/voucher/Cash_Transfer_Rules.h"

#include "client/MethodAdminClient.h"
#include "core/Exception.h"
#include "support/ClientTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Amounts are built from text, so 0.0001 or 1234.5 reaches Money without first being rounded as a
// double.
Money M(const char *text)
{
    return Money::fromString(QLatin1String(text));
}

TEST(CashTransferRules, ATransferNeedsTwoDifferentUsersAndAnAmountAboveZero)
{
    struct Case
    {
        const char *name;
        TTransferInput input;
        TTransferFault fault;
        QString english;
    };
    // These are compared whole, spaces included, so a reworded message in the rules has to be
    // changed here too.
    const QString users = QStringLiteral("InValid From user  or To user.");
    const QString same = QStringLiteral("Cann't Transfer cash to the same user.");
    const QString amount = QStringLiteral("Incorrect amount of money.");
    // Rows with several faults fix the order of the checks: users set, then users different, then
    // the amount. {0, 0, 0} also has equal users and no amount, yet must give MissingUser; {4, 4,
    // 0} must give SameUser. 0.0001 is the smallest step Money holds, so it is the lowest amount
    // that passes.
    const Case cases[] = {
        {"a whole amount", {3, 5, M("500")}, TTransferFault::None, {}},
        {"decimals", {3, 5, M("0.0001")}, TTransferFault::None, {}},
        {"no giver", {0, 5, M("500")}, TTransferFault::MissingUser, users},
        {"no receiver", {3, 0, M("500")}, TTransferFault::MissingUser, users},
        {"neither, before the amount", {0, 0, M("0")}, TTransferFault::MissingUser, users},
        {"the same user", {4, 4, M("500")}, TTransferFault::SameUser, same},
        {"the same user, before the amount", {4, 4, M("0")}, TTransferFault::SameUser, same},
        {"zero", {3, 5, M("0")}, TTransferFault::Amount, amount},
        {"negative", {3, 5, M("-10")}, TTransferFault::Amount, amount},
    };
    // TransferFaultText takes no language argument and follows this process-wide setting, so it is
    // set before the texts are read and put back to left to right at the end for the tests that
    // follow.
    SetRightToLeft(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckTransfer(c.input), c.fault);
        // For None the expected text is a null QString, which compares equal to an empty one.
        EXPECT_EQ(TransferFaultText(c.fault), c.english);
    }
    SetRightToLeft(true);
    EXPECT_EQ(TransferFaultText(TTransferFault::MissingUser), QStringLiteral(" رقم المستخدم غير صحيح"));
    EXPECT_EQ(TransferFaultText(TTransferFault::SameUser), QStringLiteral("لا يمكن عمل تحويل نقدى لنفس المستخدم."));
    EXPECT_EQ(TransferFaultText(TTransferFault::Amount), QStringLiteral("المبلغ غير صحيح."));
    SetRightToLeft(false);
}

TEST(CashTransferRules, ListSqlSelectsTheDaysTransfersWithBothNames)
{
    // The day goes into the filter as a bare yyyymmdd integer, without quotes. The users table is
    // joined twice under two aliases, once for each side of the transfer, and the left joins keep
    // a transfer whose user row is missing.
    EXPECT_EQ(
        TransferListSql(RentCashTransfer(), 20260111),
        QStringLiteral("Select [CashTransfer].*,Fr.[User_name] as UserNameFrom ,  TUser.[User_name] as UserNameTO "
                       "From  ([CashTransfer] Left join [secUsers] as Fr on  ([CashTransfer].[User_ID_From]= "
                       "[Fr].[User_id])  ) Left join [secUsers] as TUser on  ([CashTransfer].[User_ID_TO]= "
                       "[TUser].[User_id]) Where (CashTransfer.Transfer_date=20260111)"));
    // The ending is enough here: it shows that the table name in the filter comes from the member
    // passed in.
    EXPECT_TRUE(TransferListSql(InsuranceCashTransfer(), 20260111)
                    .endsWith(QStringLiteral(" Where (CashInsuranceTransfer.Transfer_date=20260111)")));
}

TEST(CashTransferRules, BalanceBesideAUserComesFromTheMembersMethod)
{
    struct Case
    {
        const char *name;
        // A reference, not a copy: the rows point at the member objects the two functions return.
        const TCashTransferMember &member;
        int user;
        QString method; // empty: no call
    };
    const Case cases[] = {
        {"rent box", RentCashTransfer(), 3, "TMethodAdmin.CashAmountUser"},
        {"insurance box", InsuranceCashTransfer(), 3, "TMethodAdmin.CashInsuranceAmountUser"},
        {"no user asks nothing", RentCashTransfer(), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::RecordingCaller caller;
        // The fake gives the same reply whatever the method, so the balance alone can't tell the
        // two boxes apart; the method name is checked for that.
        caller.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{QStringLiteral("1234.5")}; };
        TMethodAdminClient server(caller);
        const Money balance = TransferUserBalance(c.member, server, c.user, 20260111);
        // With user 0 the fake would still have answered 1234.5, so a zero balance together with
        // an empty call list shows that the server was not asked.
        if (c.method.isEmpty()) {
            EXPECT_TRUE(caller.Calls.isEmpty());
            EXPECT_EQ(balance, Money());
            continue;
        }
        // Fatal on a mismatch, because the next lines index the first call.
        ASSERT_EQ(caller.Calls.size(), 1);
        EXPECT_EQ(caller.Calls[0].Method, c.method);
        EXPECT_EQ(caller.Calls[0].Params, (QJsonArray{c.user, 20260111}));
        EXPECT_EQ(balance, M("1234.5"));
    }
}

} // namespace
