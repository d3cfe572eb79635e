// A day of work against the real server on both engines, through the voucher dialogs where they
// exist and the server's own calls where none does: two users collect rent in cash, by cheque and
// by card, pay outlays, adjust a lease, collect and refund insurance, deposit and draw from their
// boxes, transfer cash and cancel a transfer, and a cancellation that would leave a later day
// short is refused. At the end every figure of both books, the cash ledger, the tenants' ledgers
// and each lease's figures equal the test's own sums over the vouchers it made; every voucher and
// both books are printed to PDF in both languages.

#include "client/voucher/Cash_Books.h"
#include "client/Common_Types_Client.h"
#include "client/voucher/Cash_Vouchers.h"
#include "client/voucher/Lease_Voucher_Dialog.h"
#include "client/voucher/Lease_Vouchers.h"

#include "client/DM.h"
#include "client/MethodAdminClient.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;
using K = TLeaseVoucherKind;

// A voucher the test made, as the test itself keeps it.
struct TMade
{
    // The user whose box the voucher belongs to. For a transfer these are the giver and the
    // receiver, not the one who is logged in.
    int user;
    int type;
    int id;
    // 0 is cash, 1 a cheque and 2 a card, the numbers by which OwnFigures separates the boxes.
    int payMethod;
    int date;
    // Lease and tenant are 0 for cash-box vouchers and transfers, which keeps these out of the
    // sums by lease and by tenant.
    int lease;
    int tenant;
    Money debits;
    Money credits;
    // A cancelled voucher stays in the list: it no longer counts in any sum but is still printed
    // again with the others.
    bool cancelled = false;
};

// The test's own figures of a box: the vouchers of the pay method and types, of the user (0: all).
TBookFigures OwnFigures(const QList<TMade> &made, int payMethod, const QList<int> &types, int day, int user)
{
    TBookFigures figures;
    for (const TMade &v : made) {
        if (v.cancelled || v.payMethod != payMethod || !types.contains(v.type) || (user > 0 && v.user != user))
            continue;
        // Everything before the day runs together into the previous balance, the day itself is
        // kept as credits and debits, and later vouchers are left out. Dates written as year,
        // month, day compare correctly as plain numbers.
        if (v.date < day)
            figures.previous += v.credits - v.debits;
        else if (v.date == day) {
            figures.credits += v.credits;
            figures.debits += v.debits;
        }
    }
    return figures;
}

Money MoneyText(const QString &text)
{
    // QueryRows writes a database null as "<null>", which counts as no money here.
    return text == QStringLiteral("<null>") ? Money() : Money::fromString(text);
}

class CashDayLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        QDir().mkpath(AppPaths().ReportsPath);
        // The reports are copied to the place the client prints from. QFile::copy does not
        // overwrite, so a report that is already there stays as it is.
        for (const QFileInfo &file :
             QDir(QStringLiteral(VH_SOURCE_DIR "/Reports")).entryInfoList({QStringLiteral("*.fr3")}))
            QFile::copy(file.filePath(), AppPaths().ReportsPath + file.fileName());
        // With the variable set, the PDFs remain in that folder after the run; otherwise they go
        // to the temporary folder, which disappears with the fixture.
        folder = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = scratch.path();
        QDir().mkpath(folder);
        // Every report goes to a numbered PDF instead of a printer, such as
        // day-sqlite-001-CashBook.pdf. The running number keeps files apart that come from the
        // same report, and the test compares it at the end with the prints it expects.
        SetMasterReportOutput([this](TReport &report) {
            const QString pdf = QDir(folder).filePath(QStringLiteral("day-%1-%2-%3.pdf")
                                                          .arg(Engine())
                                                          .arg(++printed, 3, 10, QLatin1Char('0'))
                                                          .arg(QFileInfo(report.FileName()).baseName()));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            printedReports << QFileInfo(report.FileName()).baseName();
        });
        // Stands in for the selection list, which would wait for a user: kind 3 is always chosen.
        SetQueryPicker([](const QString &, const QString &, const QString &, QString &text, int &key) {
            key = 3;
            text = QStringLiteral("kind 3");
            return true;
        });
        // Both days are fixed once here, so that the vouchers and the expected sums all use the
        // same dates.
        today = DateToDateInt(QDateTime::currentDateTime());
        tomorrow = BookDayStep(today, 1);
        server.QueryRows(QStringLiteral("INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active) VALUES "
                                        "(1, 'علي', 'Ali', 1), (2, 'عمر', 'Omar', 1)"));
        // The leases start with zero credits and zero insurance, so their figures at the end come
        // from the test's vouchers alone.
        server.QueryRows(
            QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Unit_id, Trans_Date, Rental_Val, Ins_Val, "
                           "Rental_Total_A_Tax, Credits, InsuranceCredits, InsuranceDebits) VALUES "
                           "(1, 1, 1, 20260101, 12000, 3000, 12000, 0, 0, 0), "
                           "(2, 2, 2, 20260101, 6000, 0, 6000, 0, 0, 0)"));
    }
    void TearDown() override
    {
        // The report output refers to this fixture, so it must be taken out before the fixture is
        // destroyed.
        SetMasterReportOutput(nullptr);
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    QString Engine() const
    {
        return GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    }
    // Hands over the messages and empties the list, so each check sees only what came since the
    // last one.
    QStringList TakeMessages() { return std::exchange(messages, {}); }

    // A lease voucher through its dialog; the number the server gave it.
    int LeaseVoucher(K kind, int lease, int tenant, int payMethod, Money debits, Money credits)
    {
        // The dialog is opened with the insurance the lease holds at this moment. It is read again
        // for each voucher because the earlier ones change it: the refund of 1000 is opened on the
        // 3000 collected before.
        const QStringList held = server.QueryRows(
            QStringLiteral("SELECT InsuranceCredits, InsuranceDebits FROM Lease WHERE Lease_ID = ?"), {lease});
        const QStringList insurance = held.value(0).split(u'|');
        TLeaseVoucherDialog dialog(kind,
                                   TLeaseVoucherOpening{lease, tenant, lease, 0, MoneyText(insurance.value(0)),
                                                        MoneyText(insurance.value(1))});
        dialog.show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.Data()->Active(); }));
        TClientDataSet &data = *dialog.Data();
        data.FieldByName(QStringLiteral("Debits"))->SetAsCurrency(debits);
        data.FieldByName(QStringLiteral("Credits"))->SetAsCurrency(credits);
        // A negative pay method leaves the field as the dialog set it, which is how the adjustment
        // is entered.
        if (payMethod >= 0)
            data.FieldByName(QStringLiteral("Pay_method"))->SetAsInteger(payMethod);
        // A cheque gets a number, a bank and a date; a card gets a number and a card type; cash
        // needs none of them.
        if (payMethod == 1 || payMethod == 2)
            data.FieldByName(QStringLiteral("Check_id"))->SetAsString(QStringLiteral("CH-7"));
        if (payMethod == 1) {
            data.FieldByName(QStringLiteral("Check_bank"))->SetAsString(QStringLiteral("Riyad Bank"));
            data.FieldByName(QStringLiteral("Check_date"))->SetAsInteger(today);
        }
        if (payMethod == 2)
            data.FieldByName(QStringLiteral("Card_type"))->SetAsInteger(1);
        dialog.findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        // The dialog is shown without exec, so its result is the sign that the save went through
        // and closed it.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const int type = LeaseVoucherMember(kind).VoucherType;
        // The voucher is booked to whoever is logged in now, so the login must be right before
        // this is called. A pay method left alone is recorded as 0.
        made.append({UserInfo().User_id, type, dialog.VoucherNo(), payMethod < 0 ? 0 : payMethod, today, lease, tenant,
                     debits, credits});
        return dialog.VoucherNo();
    }

    // A cash-box voucher through its dialog, dated the day; the number the server gave it.
    int CashVoucher(TCashVoucherKind kind, Money amount, int day)
    {
        const TCashVoucherMember &member = CashVoucherMember(kind);
        // A guarded pointer, because the dialog deletes itself after a successful save; the
        // pointer turning null is what the wait below looks for. The 0 asks for a new voucher.
        QPointer<TCashVoucherDialog> dialog = ShowCashVoucher(kind, 0);
        EXPECT_TRUE(dialog);
        // A function that returns a value cannot use ASSERT, so it leaves by hand before the null
        // pointer is used.
        if (!dialog)
            return 0;
        EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog->Voucher()->Active(); }));
        TClientDataSet &data = *dialog->Voucher();
        // The kind of expense comes through the query picker that SetUp replaced, so no list
        // opens.
        if (member.expense)
            dialog->PickExpenseKind();
        data.FieldByName(QStringLiteral("Voucher_date"))->SetAsInteger(day);
        data.FieldByName(member.amountField)->SetAsCurrency(amount);
        dialog->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.isNull(); })) << TakeMessages().join(u'\n').toStdString();
        // The dialog is gone by now and cannot be asked for its number. The highest number of the
        // type is taken as the new voucher, which holds as long as nobody else writes to this
        // database.
        const QStringList id = server.QueryRows(
            QStringLiteral("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = ?"), {member.voucherType});
        // The field that takes the amount tells the direction: Debits is money out of the box,
        // otherwise it came in.
        const bool draw = member.amountField == QStringLiteral("Debits");
        made.append({UserInfo().User_id, member.voucherType, id.value(0).toInt(), member.payMethod, day, 0, 0,
                     draw ? amount : Money(), draw ? Money() : amount});
        return id.value(0).toInt();
    }

    // A transfer of rent cash between two users through the server's call: its number. Its two
    // vouchers are the test's own from then on.
    int Transfer(int from, int to, Money amount)
    {
        int drawId = 0;
        int depositId = 0;
        // The call returns the number of the transfer and fills drawId and depositId with the
        // numbers of the two vouchers it made.
        const int id = MethodAdminClient->SaveCashTransfer(from, to, amount, today, 0, UserInfo().User_id, QString(),
                                                           drawId, depositId);
        EXPECT_GT(id, 0) << MethodAdminClient->ErrorMessage().toStdString();
        // Both vouchers must be marked as transfers, in cash, with the draw on the giver and the
        // deposit on the receiver. Sorting by type puts the deposit, type 3, before the draw, type
        // 4, as in the expected list.
        const QStringList kinds = server.QueryRows(
            QStringLiteral(
                "SELECT Voucher_type, Voucher_id, Pay_method, User_id FROM Vouchers WHERE Is_Transfer = 1 AND "
                "((Voucher_type = 4 AND Voucher_id = ?) OR (Voucher_type = 3 AND Voucher_id = ?)) ORDER BY Voucher_type"),
            {drawId, depositId});
        EXPECT_EQ(kinds,
                  (QStringList{QStringLiteral("3|%1|0|%2").arg(depositId).arg(to),
                               QStringLiteral("4|%1|0|%2").arg(drawId).arg(from)}));
        // The two sides cancel out over all users but not for one: 250 adds to the credits and to
        // the debits of everyone, yet lowers the giver's box and raises the receiver's.
        made.append({from, 4, drawId, 0, today, 0, 0, amount, Money()});
        made.append({to, 3, depositId, 0, today, 0, 0, Money(), amount});
        return id;
    }

    void CancelTransferVouchers(int drawId, int depositId)
    {
        for (TMade &v : made) {
            // Type and number are matched together, since a number alone does not identify a
            // voucher.
            if ((v.type == 4 && v.id == drawId) || (v.type == 3 && v.id == depositId))
                v.cancelled = true;
        }
    }

    // Prints every voucher the test made again, in the current language, as the books reprint them.
    void ReprintAll()
    {
        const Money none;
        // Cancelled vouchers are not skipped, so one pass prints exactly as many reports as the
        // list has entries. The count at the end of the test relies on that.
        for (const TMade &v : made) {
            switch (v.type) {
            case 0:
                PrintVoucherCollect(0, 0, 0, v.id);
                break;
            case 1:
                PrintVoucherOutlay(0, 0, 0, v.id);
                break;
            // The adjustment is printed through its dialog, opened on the existing number; the
            // other types have a print function that takes the number.
            case 2: {
                TLeaseVoucherDialog dialog(K::Adjust, TLeaseVoucherOpening{0, 0, 0, v.id, none, none});
                dialog.show();
                EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.Data()->Active(); }));
                EXPECT_TRUE(dialog.Print());
                break;
            }
            case 3:
                PrintCashDeposit(v.id);
                break;
            case 4:
                PrintCashDraw(v.id);
                break;
            case 5:
                PrintVoucherInsurCollect(0, 0, 0, none, none, v.id);
                break;
            case 6:
                PrintVoucherInsurOutlay(0, 0, 0, none, none, v.id);
                break;
            case 7:
                PrintCashInsuranceDeposit(v.id);
                break;
            case 8:
                PrintCashInsuranceDraw(v.id);
                break;
            case 9:
                PrintChequeDraw(v.id);
                break;
            case 10:
                PrintCreditCardDraw(v.id);
                break;
            // A type without a case fails by name here, not merely as a wrong number of prints
            // later.
            default:
                ADD_FAILURE() << "no reprint for type " << v.type;
            }
        }
    }

    // The first member, so it is created before the others and destroyed after them. Each run of
    // the test gets a server on the engine it was started with.
    TLiveServer server{GetParam()};
    vhtest::ClientSetupScope setup;
    QTemporaryDir scratch;
    QString folder;
    int printed = 0;
    QStringList printedReports;
    int today = 0;
    int tomorrow = 0;
    QList<TMade> made;
    QStringList messages;
    // Notes the text of every message box and confirms it, so an unexpected one does not block the
    // run but shows up when the messages are checked.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

TEST_P(CashDayLive, TwoUsersDayOfWorkAddsUp)
{
    vhtest::AppLanguage english(false);
    const int admin = TLiveServer::AdminUserId;
    // Salem joins the administrators' group, so his part of the day works under the same group as
    // the first user's.
    const int salem = server.AddUser(QStringLiteral("Salem"), QStringLiteral("pw-7"), TLiveServer::AdminGroupId, 0);

    // The first user's day.
    LeaseVoucher(K::Collect, 1, 1, 0, Money(), Money(1000));
    LeaseVoucher(K::Collect, 1, 1, 1, Money(), Money(700));
    LeaseVoucher(K::Collect, 2, 2, 2, Money(), Money(400));
    LeaseVoucher(K::Outlay, 1, 1, 0, Money(150), Money());
    // Type 2 belongs to no box and is missing from both books' sums, but it does lower the ledger
    // of tenant 2 and the credits of lease 2 by 50.
    LeaseVoucher(K::Adjust, 2, 2, -1, Money(50), Money());
    // Insurance goes to its own box and its own lease figures. Lease 1 ends with 3000 in and 1000
    // out, while the deposit of 100 and the draw of 400 further down touch only the box.
    LeaseVoucher(K::InsurCollect, 1, 1, 0, Money(), Money(3000));
    LeaseVoucher(K::InsurOutlay, 1, 1, 0, Money(1000), Money());
    // The number is kept because this is the deposit whose cancellation must be refused later.
    const int deposit = CashVoucher(cvCashDeposit, Money(200), today);
    CashVoucher(cvCashDraw, Money(300), today);
    // The cheque box was filled with 700 above, so this leaves 200; the card draw takes 100 of 400
    // and leaves 300.
    CashVoucher(cvChequeDraw, Money(500), today);
    CashVoucher(cvCreditCardDraw, Money(100), today);
    CashVoucher(cvExpenseDraw, Money(50), today);
    CashVoucher(cvInsuranceDeposit, Money(100), today);
    CashVoucher(cvInsuranceDraw, Money(400), today);
    EXPECT_TRUE(TakeMessages().isEmpty());

    // A transfer to the second user, and one cancelled again.
    Transfer(admin, salem, Money(250));
    // The cancelled transfer leaves two vouchers in the list, which have to be marked by hand
    // because only the server knows of the cancellation.
    const int cancelled = Transfer(admin, salem, Money(100));
    EXPECT_TRUE(MethodAdminClient->DeleteCashTransfer(cancelled)) << MethodAdminClient->ErrorMessage().toStdString();
    // The transfer's row can still be read after the cancellation, and it gives the numbers of
    // both vouchers.
    const QStringList cancelledVouchers = server.QueryRows(
        QStringLiteral("SELECT Voucher_ID_From, Voucher_ID_To FROM CashTransfer WHERE Transfer_id = ?"), {cancelled});
    ASSERT_EQ(cancelledVouchers.size(), 1);
    CancelTransferVouchers(cancelledVouchers[0].section(u'|', 0, 0).toInt(),
                           cancelledVouchers[0].section(u'|', 1, 1).toInt());

    // Tomorrow's draw leaves the box 50; cancelling today's deposit of 200 would take tomorrow
    // below zero: refused, and nothing changes.
    CashVoucher(cvCashDraw, Money(400), tomorrow);
    QString refusal;
    // The box would end at 50 - 200 = -150 tomorrow. The refusal may arrive as false with an error
    // message or as an exception, and either way its text ends up in refusal.
    try {
        EXPECT_FALSE(MethodAdminClient->DeleteVoucher(3, deposit));
        refusal = MethodAdminClient->ErrorMessage();
    } catch (const Exception &error) {
        refusal = error.message();
    }
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("less than zero on one of the future days"))) << refusal.toStdString();
    // The refused deposit must still count, so its mark in the database is read directly.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Deleted FROM Vouchers WHERE Voucher_type = 3 AND Voucher_id = ?"),
                               {deposit}),
              QStringList{QStringLiteral("0")});

    // The second user's day.
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Salem"), QStringLiteral("pw-7")));
    // The helpers book each voucher to the current user, so a login that left the first user in
    // place would falsify every sum from here on.
    ASSERT_EQ(UserInfo().User_id, salem);
    LeaseVoucher(K::Collect, 2, 2, 0, Money(), Money(600));
    CashVoucher(cvCashDraw, Money(100), today);
    EXPECT_TRUE(TakeMessages().isEmpty());

    // Both books, for each user and for all, today and tomorrow, against the test's own sums;
    // worked by hand, today's rent cash of everyone: in 1000 + 200 + 250 + 600, out 150 + 300 +
    // 50 + 250 + 100 (the cancelled transfer counts nowhere), and tomorrow's 400 out of the first
    // user's 450.
    const QList<int> rent = {0, 1, 3, 4};
    const QList<int> insurance = {5, 6, 7, 8};
    // Seven lease vouchers, seven cash-box vouchers, four from the two transfers, tomorrow's draw
    // and two of Salem's make 21.
    ASSERT_EQ(made.size(), 21);
    EXPECT_EQ(OwnFigures(made, 0, rent, today, 0), (TBookFigures{Money(), Money(2050), Money(850)}));
    // The first user's cash today is 1000 + 200 - 150 - 300 - 50 - 250 = 450, which is tomorrow's
    // previous balance. The day's own figures are then only the draw of 400.
    EXPECT_EQ(OwnFigures(made, 0, rent, tomorrow, admin), (TBookFigures{Money(450), Money(), Money(400)}));
    for (const int day : {today, tomorrow}) {
        // User 0 asks for everyone, both in ReadBookBalances and in OwnFigures.
        for (const int user : {0, admin, salem}) {
            SCOPED_TRACE(QStringLiteral("day %1 user %2").arg(day).arg(user).toStdString());
            const TBookBalances rentBook = ReadBookBalances(RentCashBook(), *MethodAdminClient, day, user);
            EXPECT_EQ(rentBook.cash, OwnFigures(made, 0, rent, day, user));
            // The cheque draw, type 9, and the card draw, type 10, join the rent types only for
            // their own pay method.
            EXPECT_EQ(rentBook.cheques, OwnFigures(made, 1, rent + QList<int>{9}, day, user));
            EXPECT_EQ(rentBook.cards, OwnFigures(made, 2, rent + QList<int>{10}, day, user));
            const TBookBalances insuranceBook = ReadBookBalances(InsuranceCashBook(), *MethodAdminClient, day, user);
            EXPECT_EQ(insuranceBook.cash, OwnFigures(made, 0, insurance, day, user));
            // No insurance was paid by cheque or card, so the expected figures are zero here and
            // on the next line, and the server has to answer just that.
            EXPECT_EQ(insuranceBook.cheques, OwnFigures(made, 1, insurance, day, user));
            EXPECT_EQ(insuranceBook.cards, OwnFigures(made, 2, insurance, day, user));
        }
    }

    // The cash ledger holds the rent cash of everyone; each tenant's ledger its rent vouchers;
    // each lease its rent credits and its insurance.
    Money cash;
    QHash<int, Money> tenants;
    QHash<int, Money> leaseCredits, insuranceIn, insuranceOut;
    for (const TMade &v : made) {
        if (v.cancelled)
            continue;
        // Without a limit on the day, tomorrow's draw counts as well: 2050 - 850 - 400 = 800.
        if (v.payMethod == 0 && rent.contains(v.type))
            cash += v.credits - v.debits;
        // Tenant 1 comes to 1000 + 700 - 150 = 1550 and tenant 2 to 400 - 50 + 600 = 950. The pay
        // method plays no part, and the box vouchers drop out because their tenant is 0.
        if (v.type <= 4 && v.tenant > 0)
            tenants[v.tenant] += v.credits - v.debits;
        if (v.type <= 4 && v.lease > 0)
            leaseCredits[v.lease] += v.credits - v.debits;
        // Insurance counts for a lease only when the voucher names one, so the box's own deposit
        // and draw are passed over.
        if (insurance.contains(v.type) && v.lease > 0) {
            insuranceIn[v.lease] += v.credits;
            insuranceOut[v.lease] += v.debits;
        }
    }
    const QStringList ledger = server.QueryRows(QStringLiteral("SELECT End_credits, End_debits FROM Cash_ledger "
                                                               "ORDER BY Year_id DESC, Month_id DESC"));
    ASSERT_FALSE(ledger.isEmpty());
    // The month's closing figures carry everything before them, so the newest row alone, first in
    // the descending order, must equal the sum over all vouchers.
    EXPECT_EQ(MoneyText(ledger[0].section(u'|', 0, 0)) - MoneyText(ledger[0].section(u'|', 1, 1)), cash);
    for (const int tenant : {1, 2}) {
        SCOPED_TRACE(tenant);
        const QStringList months = server.QueryRows(
            QStringLiteral("SELECT End_credits, End_debits FROM Tenant_ledger WHERE "
                           "Tenant_id = ? ORDER BY Year_id DESC, Month_id DESC"),
            {tenant});
        ASSERT_FALSE(months.isEmpty());
        EXPECT_EQ(MoneyText(months[0].section(u'|', 0, 0)) - MoneyText(months[0].section(u'|', 1, 1)), tenants[tenant]);
    }
    for (const int lease : {1, 2}) {
        SCOPED_TRACE(lease);
        const QStringList figures = server.QueryRows(
            QStringLiteral("SELECT Credits, InsuranceCredits, InsuranceDebits FROM Lease WHERE Lease_ID = ?"), {lease});
        ASSERT_EQ(figures.size(), 1);
        // Lease.Credits is a net figure, with outlays and adjustments taken off: 1550 for lease 1
        // and 950 for lease 2. The insurance columns keep what came in and what went out apart.
        EXPECT_EQ(MoneyText(figures[0].section(u'|', 0, 0)), leaseCredits[lease]);
        EXPECT_EQ(MoneyText(figures[0].section(u'|', 1, 1)), insuranceIn[lease]);
        EXPECT_EQ(MoneyText(figures[0].section(u'|', 2, 2)), insuranceOut[lease]);
    }

    // Every voucher again and both books of today, in both languages.
    const int onSave = printed;
    // 21 vouchers less the four of the transfers, which went straight to the server, leave 17
    // prints.
    EXPECT_EQ(onSave, made.size() - 4) << "each dialog save printed its voucher (the transfers have none)";
    for (const bool arabic : {false, true}) {
        // Set before the dialogs and books of this round are created, so that each round prints in
        // its own language.
        vhtest::AppLanguage language(arabic);
        ReprintAll();
        for (const TCashBookMember *member : {&RentCashBook(), &InsuranceCashBook()}) {
            TCashBook book(*member);
            book.show();
            EXPECT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
            // Puts the book on the day the vouchers were dated, as fixed in SetUp, rather than
            // relying on the day it opens on.
            book.SetDay(today);
            book.Print();
        }
    }
    // Each language prints the 21 vouchers and two books, so the total is 17 + 2 * 23 = 63.
    EXPECT_EQ(printed, onSave + 2 * (made.size() + 2));
    EXPECT_TRUE(printedReports.contains(QStringLiteral("CashBook")));
    EXPECT_TRUE(printedReports.contains(QStringLiteral("eCashINSBook")));
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// Runs the whole day once for each engine, with the same expected sums for both.
INSTANTIATE_TEST_SUITE_P(Engines, CashDayLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
