// The transfers against the real server on both engines: a rent and an insurance transfer saved
// through the dialog (the row and its two vouchers, numbered by the server, with their fixed
// remarks), the rent book's refusal to delete a transfer's voucher, the list of the day printed
// in both languages, and the cancellation from the list (the row and both vouchers). With
// VH_SCREENSHOT_DIR set, the dialog, the list and the printouts go there.

#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Settings_Firm.h"
#include "client/voucher/Cash_Books.h"
#include "client/voucher/Cash_Transfer.h"
#include "core/Common_Types.h"
#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "tests/client/voucher/DayWindowSteps.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// The day is a yyyymmdd number, so subtracting 1 gives the previous day only while the day of the
// month is above 1: here 20260111 - 1 is 20260110. A kDay on the first of a month would break the
// deposits in SetUp.
constexpr int kDay = 20260111;

// Types the text into the dialog's edit as the keyboard does, after emptying it.
void TypeInto(QWidget &dialog, const char *name, const QString &text)
{
    // The edit is looked up by its object name. A failed ASSERT_NE leaves only this helper, so the
    // calling test carries on without the text having been typed.
    auto *edit = dialog.findChild<QLineEdit *>(QLatin1String(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    // Selecting everything before Delete clears whatever the edit already holds; otherwise the new
    // keys would be mixed into the old text.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Reading the text back catches an edit that drops or reformats keys, which would otherwise
    // show up later as a wrong saved value.
    EXPECT_EQ(edit->text(), text) << name;
}

// Each test runs on a new fixture built for one engine, with its own server object, users and
// opening deposits. SetUp leaves Admin logged in, and Admin is also the user who holds the money.
class CashTransferLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // The hook is set through a free function and outlives the fixture object, which is why
        // TearDown clears it. It passes error texts to ShowError, so that a refused save can be
        // checked through the collected messages.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Salma gets no deposit in SetUp. The first test therefore expects her box to show 0.00,
        // and the second uses her as a giver who cannot pay.
        second = server.AddUser(QStringLiteral("Salma"), QStringLiteral("pass"), TLiveServer::AdminGroupId, 0);
        // The giver's money: a rent and an insurance deposit the day before.
        const Money thousand = Money::fromString(QStringLiteral("1000"));
        // Types 3 and 7 are the rent and insurance deposits. Dating them a day early keeps them
        // out of the lists for kDay, while their money still counts towards the giver's balance on
        // that day.
        ASSERT_TRUE(SaveTestVouchers({{kDay - 1, 3, 0, TLiveServer::AdminUserId, thousand, Money()},
                                      {kDay - 1, 7, 0, TLiveServer::AdminUserId, thousand, Money()}}));
        QDir().mkpath(AppPaths().ReportsPath);
        // The names come in pairs, the plain one for Arabic and the one with "e" for English,
        // matching the file name checked after printing. QFile::copy does not overwrite a file
        // that is already there.
        for (const char *name : {"13.fr3", "e13.fr3", "14.fr3", "e14.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }

    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // Returns a folder that exists in either case: the one named by the variable, or the fixture's
    // temporary one. The PDFs are written even when no pictures are wanted, so a place for them is
    // needed on every run.
    QString PictureFolder() const
    {
        const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        // Rendered in the look of the installed program.
        vhtest::InstalledLookScope look;
        const QString folder = shots.isEmpty() ? scratch.path() : shots;
        QDir().mkpath(folder);
        return folder;
    }

    // Goes into the names of the list's output files, so that two engines writing to the same
    // folder do not replace each other's files.
    QString Engine() const
    {
        return GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    }

    // The temporary folder is removed with its contents when the fixture is destroyed, so files
    // are kept only when VH_SCREENSHOT_DIR is set.
    QTemporaryDir scratch;
    TLiveServer server{GetParam()};
    int second = 0;
    TMessageAnswers boxes;
    // A reference into boxes, so it must stay declared after it. Tests clear it before a step and
    // then compare the whole list, which also proves that no other message came up.
    QStringList &messages = boxes.Texts;
};

TEST_P(CashTransferLive, SavesListsPrintsAndCancelsATransfer)
{
    const bool pictures = !qEnvironmentVariable("VH_SCREENSHOT_DIR").isEmpty();
    // Both kinds go through the same steps on one database. The cancelled rent vouchers are still
    // in Vouchers during the insurance pass, so the voucher queries below filter by type as well
    // as by Is_Transfer.
    for (const TCashTransferMember *member : {&RentCashTransfer(), &InsuranceCashTransfer()}) {
        SCOPED_TRACE(member->table.toStdString());
        // A transfer is a draw from the giver plus a deposit to the receiver: types 4 and 3 for
        // rent, 8 and 7 for insurance.
        const int drawType = member->insurance ? 8 : 4;
        const int depositType = member->insurance ? 7 : 3;
        int transferId = 0;
        // Arabic must come first because it saves nothing. If the saving pass ran first, Admin's
        // balance would already be down by 250.5 and the captions expected below would fail.
        for (const bool arabic : {true, false}) {
            vhtest::AppLanguage reading(arabic);
            TNewCashTransfer dialog(*member);
            dialog.show();
            // The date stays 0 until the dialog has filled it in. Waiting for that keeps the
            // dialog's own start-up from interfering with the day set next.
            ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.Date() != 0; }));
            dialog.SetDate(kDay);
            dialog.SetUserFrom(TLiveServer::AdminUserId, QStringLiteral("Admin"));
            dialog.SetUserTo(second, QStringLiteral("Salma"));
            // Admin holds 1000 in each of the two boxes, yet the caption must read 1,000.00 and
            // not 2,000.00, so this also proves that rent and insurance money are counted apart.
            EXPECT_EQ(dialog.findChild<Tx11Label *>(QStringLiteral("xCurCashAmountFrom"))->Caption(),
                      QStringLiteral("1,000.00"));
            EXPECT_EQ(dialog.findChild<Tx11Label *>(QStringLiteral("xCurCashAmountTo"))->Caption(),
                      QStringLiteral("0.00"));
            TypeInto(dialog, "xAmount", QStringLiteral("250.5"));
            // The apostrophe checks that the remark survives its way into the SQL. It is expected
            // in the transfer row only; the vouchers carry their fixed remarks instead.
            TypeInto(dialog, "xRemarks", QStringLiteral("O'Brien's float"));
            if (pictures) {
                EXPECT_TRUE(dialog.grab().save(
                    QDir(PictureFolder())
                        .filePath(
                            QStringLiteral("transfer-dialog-%1-%2.png").arg(member->report, arabic ? "ar" : "en"))));
            }
            if (arabic)
                continue; // the English dialog saves; the Arabic one is pictured only
            ASSERT_TRUE(dialog.Save()) << messages.join(u'\n').toStdString();
            transferId = dialog.TransferId();
            // Descending type order puts the draw first, 8 before 7 or 4 before 3. The draw
            // belongs to the giver and names the receiver, the deposit the other way round. The
            // remarks are Arabic although this dialog ran in English. Is_Transfer leaves out the
            // deposits made in SetUp.
            EXPECT_EQ(
                server.QueryRows(QStringLiteral("SELECT Voucher_id, Voucher_type, Voucher_date, User_id, Pay_method, "
                                                "Is_Transfer, Deleted, Remarks FROM Vouchers WHERE Is_Transfer <> 0 "
                                                "AND Voucher_type IN (?, ?) ORDER BY Voucher_type DESC"),
                                 {drawType, depositType}),
                (QStringList{QStringLiteral("%1|%2|%3|%4|0|1|0|تحويل إلى المستخدم Salma")
                                 .arg(dialog.DrawVoucherId())
                                 .arg(drawType)
                                 .arg(kDay)
                                 .arg(TLiveServer::AdminUserId),
                             QStringLiteral("%1|%2|%3|%4|0|1|0|تحويل من المستخدم Admin")
                                 .arg(dialog.DepositVoucherId())
                                 .arg(depositType)
                                 .arg(kDay)
                                 .arg(second)}));
            const QStringList amounts = server.QueryRows(
                QStringLiteral("SELECT Debits, Credits FROM Vouchers WHERE Is_Transfer <> 0 AND Voucher_type IN (?, ?) "
                               "ORDER BY Voucher_type DESC"),
                {drawType, depositType});
            // Guards the two indexed reads below, which would run past the end of a shorter list.
            ASSERT_EQ(amounts.size(), 2);
            // Each row reads "Debits|Credits": the draw has its amount in the first part, the
            // deposit in the second. Comparing as Money makes "250.5" and "250.50" equal, however
            // the engine writes its decimals.
            EXPECT_EQ(Money::fromString(amounts[0].section(u'|', 0, 0)), Money::fromString(QStringLiteral("250.5")));
            EXPECT_EQ(Money::fromString(amounts[1].section(u'|', 1, 1)), Money::fromString(QStringLiteral("250.5")));
            // There is no WHERE, so this also proves that the table holds exactly one row and that
            // the Arabic pass wrote nothing.
            EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Transfer_id, User_ID_From, User_ID_To, Voucher_ID_From, "
                                                      "Voucher_ID_To, Remarks, Deleted FROM ")
                                       + member->table),
                      QStringList{QStringLiteral("%1|%2|%3|%4|%5|O'Brien's float|0")
                                      .arg(transferId)
                                      .arg(TLiveServer::AdminUserId)
                                      .arg(second)
                                      .arg(dialog.DrawVoucherId())
                                      .arg(dialog.DepositVoucherId())});
        }

        // The book lists both vouchers and leaves them to the transfer list.
        {
            vhtest::AppLanguage english(false);
            TCashBook book(member->insurance ? InsuranceCashBook() : RentCashBook());
            book.show();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return book.Vouchers()->Active(); }));
            book.SetDay(kDay);
            // Two means the draw and the deposit of this transfer; the SetUp deposit of the same
            // kind lies on the day before.
            EXPECT_EQ(book.Vouchers()->RecordCount(), 2);
            messages.clear();
            book.DeleteVoucher();
            // The text is compared in full, so its spelling here has to follow the program's
            // message letter by letter.
            EXPECT_EQ(messages, QStringList{QStringLiteral("Cann't edit or delete Transfer Vouchers from this form.")});
        }

        // English goes first because the Arabic pass ends by cancelling the transfer; this way
        // both languages print it while it is still active.
        for (const bool arabic : {false, true}) {
            vhtest::AppLanguage reading(arabic);
            TCashTransferList list(*member);
            list.show();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
            list.SetDay(kDay);
            ASSERT_EQ(list.Transfers()->RecordCount(), 1);
            EXPECT_EQ(list.Transfers()->FieldByName(QStringLiteral("UserNameFrom"))->AsString(),
                      QStringLiteral("Admin"));
            EXPECT_EQ(list.Transfers()->FieldByName(QStringLiteral("UserNameTo"))->AsString(), QStringLiteral("Salma"));
            const QString base =
                QDir(PictureFolder())
                    .filePath(QStringLiteral("transfers-%1-%2-%3").arg(member->report, arabic ? "ar" : "en", Engine()));
            QString printed;
            // The callback takes the place of the normal report output and holds references to
            // printed and base. It must be reset before these locals go out of scope, or a later
            // print would use dead variables.
            SetMasterReportOutput([&](TReport &report) {
                printed = QFileInfo(report.FileName()).fileName();
                EXPECT_TRUE(report.ExportToPdf(base + QStringLiteral(".pdf"))) << report.LastError().toStdString();
                if (pictures) {
                    EXPECT_TRUE(report.PageImage(0, 70).save(base + QStringLiteral(".png")));
                }
            });
            list.Print();
            SetMasterReportOutput(nullptr);
            // With a report value of 13, English must load e13.fr3 and Arabic 13.fr3.
            EXPECT_EQ(printed, (arabic ? QString() : QStringLiteral("e")) + member->report + QStringLiteral(".fr3"));
            // The size limit only rules out an empty or stub file; it says nothing about what is
            // printed on the page.
            EXPECT_GT(QFileInfo(base + QStringLiteral(".pdf")).size(), 1000);
            if (pictures) {
                EXPECT_TRUE(list.grab().save(base + QStringLiteral("-window.png")));
            }
            if (arabic) {
                messages.clear();
                list.DeleteTransfer();
                // Exactly one message box is expected on the way to the cancellation. The row then
                // stays in the list, marked as deleted, and can't be cancelled again because its
                // button is disabled.
                EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
                EXPECT_TRUE(list.Transfers()->FieldByName(QStringLiteral("Deleted"))->AsBoolean());
                EXPECT_FALSE(list.findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->isEnabled());
            }
        }
        // One row reading 1 shows that cancelling marks the transfer and does not remove it. The
        // same holds for its two vouchers below, read in ascending type order, so the deposit
        // comes first: 3|1, then 4|1 for rent.
        EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Deleted FROM ") + member->table), QStringList{"1"});
        EXPECT_EQ(
            server.QueryRows(QStringLiteral("SELECT Voucher_type, Deleted FROM Vouchers WHERE Is_Transfer <> 0 AND "
                                            "Voucher_type IN (?, ?) ORDER BY Voucher_type"),
                             {drawType, depositType}),
            (QStringList{QStringLiteral("%1|1").arg(depositType), QStringLiteral("%1|1").arg(drawType)}));
    }
}

// A transfer the server refuses (the giver's box cannot pay it) leaves nothing behind: no row
// and no voucher, and the dialog keeps what was typed.
TEST_P(CashTransferLive, ARefusedTransferWritesNothing)
{
    vhtest::AppLanguage english(false);
    TNewCashTransfer dialog(RentCashTransfer());
    dialog.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.Date() != 0; }));
    dialog.SetDate(kDay);
    // The roles are swapped: Salma's box holds nothing, so giving 10 would take it to -10.
    dialog.SetUserFrom(second, QStringLiteral("Salma"));
    dialog.SetUserTo(TLiveServer::AdminUserId, QStringLiteral("Admin"));
    TypeInto(dialog, "xAmount", QStringLiteral("10"));
    EXPECT_FALSE(dialog.Save());
    // Has to be an ASSERT, since the next line reads the first message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("less than zero"))) << messages[0].toStdString();
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("xAmount"))->text(), QStringLiteral("10"));
    // Zero is right for the whole table, as SetUp makes plain vouchers and no transfer.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM CashTransfer")), QStringList{"0"});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Is_Transfer <> 0")),
              QStringList{"0"});
}

// A clerk with only some rights, through the screens and then straight at the server: what a
// screen allows works, and what it refuses the server refuses too, changing nothing.
TEST_P(CashTransferLive, AClerkDoesWhatTheScreensAllowAndTheServerRefusesTheRest)
{
    vhtest::AppLanguage english(false);
    // Two different texts tell who refused: the first is the screen's full message, the second is
    // the start of the server's, matched as a part because the name of the call follows it.
    const QString noPermission = QStringLiteral("You do not have permission to do this task");
    const QString refused = QStringLiteral("You do not have the right to call ");
    // The first flag of a right is "Open" and the last is "Delete", as the refusals below show.
    // The rent list, the insurance list and Cash_Draw all lack the last one. The user has to be
    // added before the logout, while Admin is still logged in.
    const int clerk = server.AddUser(
        QStringLiteral("Clerk"), QStringLiteral("clerk-pass"), TLiveServer::AdminGroupId, 0,
        {vhtest::ScreenRight(QStringLiteral("New_Cash_Transfer"), true, true, false, false),
         vhtest::ScreenRight(QStringLiteral("Cash_Transfer"), true, false, false, false),
         vhtest::ScreenRight(QStringLiteral("New_Cash_Insurance_Transfer"), true, true, true, true),
         vhtest::ScreenRight(QStringLiteral("Cash_Insurance_Transfer"), true, true, true, false),
         vhtest::ScreenRight(QStringLiteral("Cash_Draw"), true, true, true, false),
         vhtest::ScreenRight(QStringLiteral("Settings_Firm"), false, false, false, false),
         // The tax window saves the firm's data too.
         vhtest::ScreenRight(QStringLiteral("Settings_Tax"), false, false, false, false)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk-pass")));

    // Allowed: a rent transfer through the dialog the list's New opens.
    TNewCashTransfer dialog(RentCashTransfer());
    dialog.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.Date() != 0; }));
    dialog.SetDate(kDay);
    // The money comes from Admin's box, which holds 1000, so the 100 can be paid and only the
    // clerk's rights are put to the test.
    dialog.SetUserFrom(TLiveServer::AdminUserId, QStringLiteral("Admin"));
    dialog.SetUserTo(clerk, QStringLiteral("Clerk"));
    TypeInto(dialog, "xAmount", QStringLiteral("100"));
    ASSERT_TRUE(dialog.Save()) << messages.join(u'\n').toStdString();
    const int transfer = dialog.TransferId();
    // Closing does not destroy this local object; its DrawVoucherId is still read by one of the
    // direct calls further down.
    dialog.close();

    // Refused by the rent list (no "Delete" on its key), and by the server.
    {
        TCashTransferList list(RentCashTransfer());
        list.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
        list.SetDay(kDay);
        ASSERT_EQ(list.Transfers()->RecordCount(), 1);
        messages.clear();
        auto *deleteButton = list.findChild<QAbstractButton *>(QStringLiteral("btnDelete"));
        // The button stays enabled for the clerk, and the refusal comes on the click. A disabled
        // button would ignore the click and leave no message to compare.
        ASSERT_TRUE(deleteButton && deleteButton->isEnabled());
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{noPermission});
    }
    // Refused by the insurance list's New (no "Delete" on its key), and by the server.
    {
        TCashTransferList list(InsuranceCashTransfer());
        list.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Transfers()->Active(); }));
        messages.clear();
        // The clerk holds all four rights on New_Cash_Insurance_Transfer, so the refusal must come
        // from the list's own key, Cash_Insurance_Transfer.
        auto *newButton = list.findChild<QAbstractButton *>(QStringLiteral("btnNew"));
        ASSERT_NE(newButton, nullptr);
        QTest::mouseClick(newButton, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{noPermission});
    }
    // The firm settings do not open without their "Open" right (the permission message says
    // why), and the server keeps them too.
    messages.clear();
    ShowSettingsFirm();
    EXPECT_EQ(messages, QStringList{noPermission});

    // These snapshots are taken after the allowed transfer, so they include it. Reading Deleted
    // next to the ids makes a cancellation show up as a change, as well as an added row.
    const QStringList before = server.QueryRows(QStringLiteral("SELECT Transfer_id, Deleted FROM CashTransfer"));
    const QStringList vouchersBefore = server.QueryRows(
        QStringLiteral("SELECT Voucher_id, Deleted FROM Vouchers ORDER BY Voucher_id"));
    const QStringList settingsBefore = server.QueryRows(QStringLiteral("SELECT * FROM Settings ORDER BY Setting_id"));
    // Each entry calls the server directly, without a screen's own check in between. The lambdas
    // capture by reference and run within this test, while transfer, clerk and dialog still exist.
    const std::function<void()> straightCalls[] = {
        [&] { MethodAdminClient->DeleteCashTransfer(transfer); },
        [&] {
            int from = 0;
            int to = 0;
            // Admin's insurance box holds 1000, so 5 could be paid; a refusal here can't be for
            // lack of money. The two ids are only there to receive results.
            MethodAdminClient->SaveCashInsuranceTransfer(TLiveServer::AdminUserId, clerk,
                                                         Money::fromString(QStringLiteral("5")), kDay, 0, clerk,
                                                         QString(), from, to);
        },
        [&] { MethodAdminClient->DeleteVoucher(4, dialog.DrawVoucherId()); },
        [&] {
            UserSecurityClient->SaveFirmInfo(QString(), QStringLiteral("Clerk's firm"), QString(), QString(),
                                             QString());
        },
    };
    for (const auto &call : straightCalls) {
        try {
            call();
            // Reached only when the call did not throw. It records the failure and lets the loop
            // go on, so every call is tried.
            ADD_FAILURE() << "the server let the call through";
        } catch (const std::exception &error) {
            // Checking the text matters: an error for another reason, such as a missing record,
            // would otherwise pass as a refusal of rights.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(refused)) << error.what();
        }
    }
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Transfer_id, Deleted FROM CashTransfer")), before);
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Voucher_id, Deleted FROM Vouchers ORDER BY Voucher_id")),
              vouchersBefore);
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT * FROM Settings ORDER BY Setting_id")), settingsBefore);
}

// Runs each of the three tests once per engine, six runs in all, with the engine's name as the
// suffix.
INSTANTIATE_TEST_SUITE_P(Engines, CashTransferLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
