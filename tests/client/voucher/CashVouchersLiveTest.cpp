// The cash-box dialogs against the real server on both engines: each member saved through its
// dialog, numbered by the server within its type, its box's balance afterwards equal to the sum
// of the test's own vouchers, printed on saving (English, with the footers of collections or of
// outlays) and reprinted (Arabic) to PDF; a draw
// its box cannot pay refused by the server with the user's input kept. With VH_SCREENSHOT_DIR
// set, the dialogs, the PDFs and their first pages as PNG are saved there.

#include "client/voucher/Cash_Vouchers.h"

#include "client/DM.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DisplayFormat.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PdfPageSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// The English text the refusal is looked up by: LangErrorText turns it into the user's language,
// and the test compares the whole message, so the wording here must match the server's to the
// letter.
const QString kBelowZero = QStringLiteral("This procedure can not be completed. cash ledger will be less than zero");

// PDFTOTEXT is a macro set outside this code and has to expand to a string literal, because
// QStringLiteral accepts nothing else.
QString PdfText(const QString &pdf)
{
    return vhtest::PdfText(QStringLiteral(PDFTOTEXT), pdf);
}

// The user's balance of the member's box, as the server gives it.
Money BoxBalance(const TCashVoucherMember &member, int user, int date)
{
    // The two user methods take the user before the date, the other two the date first. Both
    // arguments are plain ints, so the compiler does not notice a swap.
    switch (member.balanceMethod) {
    case cbCashAmountUser:
        return MethodAdminClient->CashAmountUser(user, date);
    case cbCheckAmount:
        return MethodAdminClient->CheckAmount(date, user);
    case cbCreditCardAmount:
        return MethodAdminClient->CreditCardAmount(date, user);
    case cbCashInsuranceAmountUser:
        return MethodAdminClient->CashInsuranceAmountUser(user, date);
    }
    // Reached only by a balance method without a case above. It gives zero, so a new method needs
    // its own case before a member using it is tested.
    return Money();
}

// One fixture for both engines: the test parameter picks the engine its server runs on. The hooks
// it sets are global, while the reports and messages they collect live in the fixture.
class CashVouchersLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // Routes errors into the message box, where the answer member below records their text.
        // This is how a refusal by the server reaches TakeMessages.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        SetupData.FirmInfo.FirmName = QStringLiteral("Varnhold Estates");
        // Collections and outlays get different footers, so the PDF text shows which set a voucher
        // was printed with.
        FirmInfo.CRFooter.Footer1 = QStringLiteral("Received by");
        FirmInfo.DebFoorer.Footer1 = QStringLiteral("Paid by");
        FirmInfo.DebFoorer.Footer5 = QStringLiteral("Cashier");
        // QFile::copy creates no folders, so the path has to exist before the loop.
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"1", "2", "3", "4", "10", "11"}) {
            // Each number stands for two reports: "1" copies 1.fr3, printed in Arabic, and e1.fr3,
            // printed in English.
            for (const QString &file : {QString::fromLatin1(name), QString(QStringLiteral("e") + QLatin1String(name))})
                QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + file + QStringLiteral(".fr3"),
                            AppPaths().ReportsPath + file + QStringLiteral(".fr3"));
        }
        folder = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        // Without the variable the output goes to the temporary folder, which is removed together
        // with the fixture.
        if (folder.isEmpty())
            folder = scratch.path();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // The output hook captures this fixture, so it must be gone before the fixture is
        // destroyed.
        SetMasterReportOutput(nullptr);
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    QString EngineName() const
    {
        // Part of the file names, so that the runs on the two engines do not overwrite each
        // other's output in a shared folder.
        return GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    }

    // Prints the next report to the PDF of that name (and its first page as PNG); its path.
    QString PrintTo(const QString &name)
    {
        const QString pdf = QDir(folder).filePath(name + QStringLiteral("-") + EngineName() + QStringLiteral(".pdf"));
        // Removes the PDF of an earlier run, which could otherwise be read as the result of this
        // one.
        QFile::remove(pdf);
        // Nothing prints here: the hook waits for the next report, so PrintTo has to come before
        // the save or reprint it catches. It stays set until replaced, and holds its own copy of
        // the path because it outlives this call.
        SetMasterReportOutput([this, pdf](TReport &report) {
            reports << QFileInfo(report.FileName()).fileName();
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!qEnvironmentVariableIsEmpty("VH_SCREENSHOT_DIR")) {
                EXPECT_TRUE(
                    report.PageImage(0, 60).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        return pdf;
    }

    // Hands over the messages and empties the list, so a check sees only what was shown since the
    // previous one.
    QStringList TakeMessages() { return std::exchange(messages, {}); }

    TLiveServer server{GetParam()};
    vhtest::ClientSetupScope setup;
    QTemporaryDir scratch;
    QString folder;
    QStringList reports;
    QStringList messages;
    // Answers a modal box that would otherwise wait for a user. Declared after messages, which its
    // lambda fills, so it is destroyed before that list.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// Each member in turn: saved through its dialog, numbered within its type, the box's balance
// equal to the test's own sum, and the voucher printed in both languages.
TEST_P(CashVouchersLive, EachMemberIsSavedNumberedBalancedAndPrinted)
{
    const int user = TLiveServer::AdminUserId;
    const int today = DateToDateInt(QDateTime::currentDateTime());
    // Money the cheque and card boxes hold before their draws: a rent collection of each kind, and
    // an older cash draw that numbers the next one 2.
    server.QueryRows(
        QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                       "Pay_method, Credits, Debits, User_id, Deleted) VALUES (?, ?, ?, 600, ?, ?, ?, ?, 0)"),
        {1, 0, today, 1, 800, 0, user});
    // With the row above, the cheque box holds 800 and the card box 300, which the later draws
    // bring to 800 - 800 = 0 and 300 - 120 = 180.
    server.QueryRows(
        QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                       "Pay_method, Credits, Debits, User_id, Deleted) VALUES (?, ?, ?, 600, ?, ?, ?, ?, 0)"),
        {2, 0, today, 2, 300, 0, user});
    // Stands in for the user's choice in the pick list: returning true means picked, and key 3 is
    // the Expense_id expected in the saved row.
    SetQueryPicker([](const QString &, const QString &, const QString &displayField, QString &text, int &key) {
        key = 3;
        text = displayField == QStringLiteral("Name_a") ? QStringLiteral("كهرباء") : QStringLiteral("Electricity");
        return true;
    });

    struct Step
    {
        TCashVoucherKind kind;
        Money amount;
        int number; // the number the server gives
        Money balance; // the box's balance afterwards: the test's own sum
        const char *title;
        // The amount in words, or just the start of it: 1500 is looked for as "One Thousand".
        const char *words;
        QStringList footers;
    };
    // Money counts raw units of a ten-thousandth, so 5000 is 0.50 and the first draw is 250.50.
    const Money half = Money::fromRaw(5000);
    // The order matters, as balances and numbers build on earlier steps. Cash goes 1000, then 1000
    // - 250.50 = 749.50, then 749.50 - 100 = 649.50, and the deposit of 0 leaves it there. The
    // expense draw gets number 2 because it shares its type with the cash draw before it.
    // Insurance is a box of its own: 2000 - 1500 = 500.
    const Step steps[] = {
        {cvCashDeposit, Money(1000), 1, Money(1000), "Cash Deposit Voucher", "One Thousand", {"Received by"}},
        {cvCashDraw,
         Money(250) + half,
         1,
         Money(749) + half,
         "Cash Draw Voucher",
         "Two Hundreds And Fifty",
         {"Paid by", "Cashier"}},
        {cvExpenseDraw, Money(100), 2, Money(649) + half, "Cash Draw Voucher", "One Hundred", {"Paid by"}},
        {cvCashDeposit, Money(), 2, Money(649) + half, "Cash Deposit Voucher", "", {"Received by"}},
        {cvChequeDraw, Money(800), 1, Money(), "Cheque Draw Voucher", "Eight Hundreds", {"Paid by"}},
        {cvCreditCardDraw,
         Money(120),
         1,
         Money(180),
         "Credit Card Draw Voucher",
         "One Hundred And Twenty",
         {"Cashier"}},
        {cvInsuranceDeposit,
         Money(2000),
         1,
         Money(2000),
         "Insurance Cash Deposit Voucher",
         "Two Thousands",
         {"Received by"}},
        {cvInsuranceDraw, Money(1500), 1, Money(500), "Insurance Cash Draw Voucher", "One Thousand", {"Paid by"}},
    };
    for (const Step &s : steps) {
        const TCashVoucherMember &member = CashVoucherMember(s.kind);
        SCOPED_TRACE(member.formClass.toStdString() + " " + s.amount.toString().toStdString());
        // The number keeps the two cash deposits apart, which use the same report.
        const QString name = QStringLiteral("cash-voucher-%1-%2").arg(member.report).arg(s.number);
        // Set before the dialog opens, because the save itself prints.
        const QString english = PrintTo(name + QStringLiteral("-en"));
        // Number 0 opens a new voucher. The QPointer turns null once the dialog is deleted, which
        // is how the closing is noticed below.
        QPointer<TCashVoucherDialog> dialog = ShowCashVoucher(s.kind, 0);
        ASSERT_TRUE(dialog);
        // The voucher's data may arrive after the dialog is shown, and its fields are usable only
        // once the dataset is active.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog->Voucher()->Active(); }));
        // Belongs to the dialog, so it must not be touched after a save has closed it.
        TClientDataSet &data = *dialog->Voucher();
        if (member.expense)
            dialog->PickExpenseKind();
        data.FieldByName(member.amountField)->SetAsCurrency(s.amount);
        // The apostrophe checks that quotes survive the way into the database. An expense draw has
        // no remarks edit, so its column stays null.
        if (!member.expense)
            data.FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("O'Hara's float"));
        dialog->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        EXPECT_TRUE(TakeMessages().isEmpty());
        EXPECT_TRUE(vhtest::WaitUntil([&] { return dialog.isNull(); })) << "the dialog closes after the save";
        // Exactly one report, and the "e" file because the program is in English here. The list is
        // then cleared so that the reprint is counted by itself.
        EXPECT_EQ(reports, QStringList{QStringLiteral("e") + member.report + QStringLiteral(".fr3")});
        reports.clear();

        // Read straight from the table, past the dialog and its dataset. A row comes back as one
        // string, its columns joined by "|" and a null written as <null>.
        const QStringList saved = server.QueryRows(
            QStringLiteral(
                "SELECT Pay_method, User_id, Expense_id, Remarks FROM Vouchers WHERE Voucher_type = ? AND Voucher_id = ?"),
            {member.voucherType, s.number});
        ASSERT_EQ(saved.size(), 1) << "numbered within its type";
        // An expense draw ends in "|3|<null>", the others in "|<null>|O'Hara's float". The last
        // two values go in through one arg call, so inserted text is not searched for place
        // markers.
        EXPECT_EQ(saved[0],
                  QStringLiteral("%1|%2|%3|%4")
                      .arg(member.payMethod)
                      .arg(user)
                      .arg(member.expense ? QStringLiteral("3") : QStringLiteral("<null>"),
                           member.expense ? QStringLiteral("<null>") : QStringLiteral("O'Hara's float")));
        EXPECT_EQ(BoxBalance(member, user, today), s.balance);

        const QString text = PdfText(english);
        const QStringList shownTexts = QStringList{QString::fromLatin1(s.title), QStringLiteral("Varnhold Estates"),
                                                   TLiveServer::AdminName(), QString::fromLatin1(s.words)}
            + s.footers;
        for (const QString &shown : shownTexts)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in\n" << text.toStdString();

        // The reprint, in Arabic, of the saved voucher.
        if (member.expense)
            continue;
        // Switched before the reprint, since the language decides which report file is used, and
        // in force until the end of this step.
        vhtest::AppLanguage arabic(true);
        const QString arabicPdf = PrintTo(name + QStringLiteral("-ar"));
        PrintCashVoucher(s.kind, s.number);
        EXPECT_EQ(reports, QStringList{member.report + QStringLiteral(".fr3")});
        reports.clear();
        // That voucher, not a new one: its amount.
        const QString arabicText = PdfText(arabicPdf);
        EXPECT_TRUE(arabicText.contains(QStringLiteral("Varnhold Estates")));
        // Formatted as on the voucher, so 250.50 is looked for as "250.50" and 1000 as "1,000.00".
        EXPECT_TRUE(arabicText.contains(FormatNumberText(QStringLiteral("#,##0.00"), QVariant::fromValue(s.amount))))
            << arabicText.toStdString();
        EXPECT_TRUE(TakeMessages().isEmpty());
    }
}

// A draw its box cannot pay: the server refuses it, the refusal shows in the user's language,
// nothing is written and the dialog keeps the amount; a smaller amount then saves.
TEST_P(CashVouchersLive, ServerRefusesADrawBeyondTheBoxAndTheInputStays)
{
    const int user = TLiveServer::AdminUserId;
    const int today = DateToDateInt(QDateTime::currentDateTime());
    // A cash deposit of 200, the only money in the box.
    server.QueryRows(
        QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                       "Pay_method, Credits, Debits, User_id, Deleted) VALUES (1, 3, ?, 600, 0, 200, 0, ?, 0)"),
        {today, user});
    // A refused draw writes nothing, so the Arabic pass starts from the same 200 as the English
    // one.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        // The path is not needed: the hook is set so that a report printed despite the refusal
        // would show up in reports.
        PrintTo(QStringLiteral("cash-voucher-refused"));
        QPointer<TCashVoucherDialog> dialog = ShowCashVoucher(cvCashDraw, 0);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog->Voucher()->Active(); }));
        TClientDataSet &data = *dialog->Voucher();
        // The dialog already shows the 200, yet lets 500 be entered and sent: the refusal comes
        // from the server.
        EXPECT_EQ(data.FieldByName(QStringLiteral("CurCashAmount"))->AsCurrency(), Money(200));
        data.FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money(500));
        dialog->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        // Compares the whole list, so a second message would fail as well.
        EXPECT_EQ(
            TakeMessages(),
            QStringList{(arabic ? QStringLiteral("خطأ: ") : QStringLiteral("Error: ")) + LangErrorText(kBelowZero)});
        // The dialog must still exist before data, which it owns, is read again.
        ASSERT_TRUE(dialog);
        EXPECT_EQ(data.FieldByName(QStringLiteral("Debits"))->AsCurrency(), Money(500));
        EXPECT_TRUE(reports.isEmpty());
        // Type 4 is the cash draw, so a count of 0 means the refused voucher left no row.
        EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 4")),
                  QStringList{QStringLiteral("0")});
        if (!qEnvironmentVariableIsEmpty("VH_SCREENSHOT_DIR")) {
            EXPECT_TRUE(dialog->grab().save(
                QDir(folder).filePath(QStringLiteral("cash-voucher-refused-%1.png").arg(arabic ? "ar" : "en"))));
        }
        dialog->close();
    }
    EXPECT_EQ(MethodAdminClient->CashAmountUser(user, today), Money(200));

    // Draws exactly what the box holds: 200 - 200 = 0 is allowed, as only a balance below zero is
    // refused. The hook of the last pass is still set and takes the voucher printed by this save.
    QPointer<TCashVoucherDialog> dialog = ShowCashVoucher(cvCashDraw, 0);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog->Voucher()->Active(); }));
    dialog->Voucher()->FieldByName(QStringLiteral("Debits"))->SetAsCurrency(Money(200));
    dialog->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(MethodAdminClient->CashAmountUser(user, today), Money());
}

INSTANTIATE_TEST_SUITE_P(Engines, CashVouchersLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
