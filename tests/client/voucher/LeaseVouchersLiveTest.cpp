// The lease vouchers against the real server on both engines: each of the five saved for a
// lease the test inserts, numbered by the server within its type, the lease's credits and
// insurance recomputed, the dues of the voucher's own lease; a save the server refuses keeps
// what was typed; and every voucher printed to PDF in both languages, with its amount in words
// and the footers. With VH_SCREENSHOT_DIR set, each dialog and each printout is saved there.

#include "client/voucher/Lease_Voucher_Dialog.h"
#include "client/voucher/Lease_Vouchers.h"
#include "tests/client/voucher/LeaseVoucherSteps.h"

#include "client/Common_Client.h"
#include "client/DM.h"
#include "client/MethodAdminClient.h"
#include "client/master/Master_Print.h"
#include "core/Amount_Text.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PdfPageSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace leasevouchertest;

using vhtest::TLiveServer;
using K = TLeaseVoucherKind;

QString PdfText(const QString &pdf)
{
    QString text = vhtest::PdfText(QStringLiteral(PDFTOTEXT), pdf);
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    return text;
}

// Rows with their amounts in the machine form, as both engines give them ("50.0000" is "50").
QStringList Amounts(const QStringList &rows)
{
    QStringList normal;
    for (const QString &row : rows) {
        QStringList cells = row.split(u'|');
        for (QString &cell : cells) {
            bool ok = false;
            const Money amount = Money::fromString(cell, &ok);
            if (ok)
                cell = amount.toString();
        }
        normal << cells.join(u'|');
    }
    return normal;
}

class LeaseVouchersLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"5", "6", "7", "8", "9"}) {
            for (const QString &file : {QStringLiteral("%1.fr3"), QStringLiteral("e%1.fr3")})
                QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + file.arg(QLatin1String(name)),
                            AppPaths().ReportsPath + file.arg(QLatin1String(name)));
        }
        savedFirm = FirmInfo;
        FirmInfo.CRFooter.Footer1 = QStringLiteral("Received with thanks");
        FirmInfo.DebFoorer.Footer1 = QStringLiteral("Paid against signature");
        // Tenant 1 holds two leases; the rent collection of type 0 has reached 41 already.
        server.QueryRows(QStringLiteral("INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active) VALUES "
                                        "(1, 'علي', 'Ali', 1), (2, 'عمر', 'Omar', 1)"));
        server.QueryRows(QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Unit_id, Trans_Date, Rental_Val, "
                                        "Ins_Val, Rental_Total_A_Tax, Credits, InsuranceCredits, InsuranceDebits) "
                                        "VALUES (1, 1, 1, 20260101, 10000, 2000, 10000, 0, 0, 0), "
                                        "(2, 1, 2, 20260101, 3000, 0, 3000, 0, 0, 0)"));
        server.QueryRows(QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                                        "Lease_ID, Tenant_id, Pay_method, User_id, Debits, Credits) "
                                        "VALUES (41, 0, 20260101, 900, 2, 1, 0, 2, 0, 100)"));
        shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        folder = shots.isEmpty() ? scratch.path() : shots;
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
        FirmInfo = savedFirm;
    }

    QString Engine() const
    {
        return GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    }

    // Sends every printout to a PDF named after the voucher and the language; its text is kept.
    void PrintTo(const QString &name)
    {
        SetMasterReportOutput([this, name](TReport &report) {
            const QString pdf = QDir(folder).filePath(name + QStringLiteral(".pdf"));
            ASSERT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(report.PageImage(0, 60).save(QDir(folder).filePath(name + QStringLiteral(".png"))));
            }
            printed << PdfText(pdf);
        });
    }

    QStringList Lease(int id)
    {
        return Amounts(server.QueryRows(
            QStringLiteral("SELECT Credits, InsuranceCredits, InsuranceDebits FROM Lease WHERE Lease_ID = ?"), {id}));
    }

    TLiveServer server{GetParam()};
    TFirmInfo savedFirm;
    QTemporaryDir scratch;
    QString shots;
    QString folder;
    QStringList printed;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

void Set(TLeaseVoucherDialog &dialog, const char *field, const QVariant &value)
{
    dialog.Data()->FieldByName(QLatin1String(field))->SetAsVariant(value);
}

TEST_P(LeaseVouchersLive, EachVoucherIsNumberedRecomputesItsLeaseAndPrints)
{
    struct Case
    {
        const char *name;
        K kind;
        const char *debits, *credits; // nullptr: the amount the dialog proposes
        int payMethod;
        int type, number;
        const char *words; // in the English printout
        const char *footer;
    };
    const Case cases[] = {
        {"collect-cash", K::Collect, nullptr, "1500.5", 0, 0, 42, "One Thousand", "Received with thanks"},
        {"collect-cheque", K::Collect, nullptr, "700", 1, 0, 43, "Seven Hundred", "Received with thanks"},
        {"outlay", K::Outlay, "200", nullptr, 0, 1, 1, "Two Hundred", "Paid against signature"},
        {"adjust", K::Adjust, "50", nullptr, -1, 2, 1, "Fifty", "Received with thanks"},
        {"insur-collect", K::InsurCollect, nullptr, nullptr, 0, 5, 1, "Two Thousand", "Received with thanks"},
        {"insur-outlay", K::InsurOutlay, "600", nullptr, 0, 6, 1, "Six Hundred", "Paid against signature"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        printed.clear();
        const QStringList lease = Lease(1).value(0).split(u'|');
        TLeaseVoucherOpening opening{1, 1, 1, 0, M(lease.value(1).toLatin1()), M(lease.value(2).toLatin1())};
        const QString name = QStringLiteral("lease-voucher-%1-%2").arg(QLatin1String(c.name), Engine());
        {
            vhtest::AppLanguage english(false);
            TLeaseVoucherDialog dialog(c.kind, opening);
            ASSERT_TRUE(OpenShown(dialog));
            if (c.kind == K::InsurCollect) {
                // The lease's insurance value less what it holds.
                EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Credits"))->AsCurrency(), M("2000"));
            }
            if (c.kind == K::InsurOutlay) {
                EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Debits"))->AsCurrency(), M("2000"));
            }
            if (c.debits)
                Set(dialog, "Debits", QVariant::fromValue(M(c.debits)));
            if (c.credits)
                Set(dialog, "Credits", QVariant::fromValue(M(c.credits)));
            if (c.payMethod == 1) {
                Set(dialog, "Pay_method", 1);
                Set(dialog, "Check_id", QStringLiteral("CH-9"));
                Set(dialog, "Check_bank", QStringLiteral("Riyad Bank"));
                Set(dialog, "Check_date", 20270101);
            }
            if (!shots.isEmpty()) {
                EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(name + QStringLiteral("-dialog-en.png"))));
            }
            PrintTo(name + QStringLiteral("-en"));
            Click(dialog, "btnSave");
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.VoucherNo(), c.number);
        }
        ASSERT_EQ(printed.size(), 1);
        EXPECT_TRUE(printed[0].contains(QLatin1String(c.words))) << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(QLatin1String(c.footer))) << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(QStringLiteral("Ali"))) << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(QStringLiteral("Admin"))) << printed[0].toStdString();
        EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = ? AND "
                                                  "Voucher_id = ? AND Lease_ID = 1 AND Tenant_id = 1 AND User_id = 2"),
                                   {c.type, c.number}),
                  QStringList{QStringLiteral("1")});

        // Reprinted in Arabic as the cash books do: no tenant given, the voucher's own shown.
        vhtest::AppLanguage arabic(true);
        PrintTo(name + QStringLiteral("-ar"));
        const Money none;
        switch (c.kind) {
        case K::Collect:
            PrintVoucherCollect(0, 0, 0, c.number);
            break;
        case K::Outlay:
            PrintVoucherOutlay(0, 0, 0, c.number);
            break;
        case K::InsurCollect:
            PrintVoucherInsurCollect(0, 0, 0, none, none, c.number);
            break;
        case K::InsurOutlay:
            PrintVoucherInsurOutlay(0, 0, 0, none, none, c.number);
            break;
        case K::Adjust: {
            TLeaseVoucherDialog dialog(c.kind, TLeaseVoucherOpening{0, 0, 0, c.number, none, none});
            ASSERT_TRUE(OpenShown(dialog));
            if (!shots.isEmpty()) {
                EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(name + QStringLiteral("-dialog-ar.png"))));
            }
            EXPECT_TRUE(dialog.Print());
            break;
        }
        }
        ASSERT_EQ(printed.size(), 2);
        EXPECT_TRUE(printed[1].contains(QLatin1String(c.footer))) << printed[1].toStdString();
        EXPECT_TRUE(printed[1].contains(QStringLiteral("ريال"))) << printed[1].toStdString();
        EXPECT_TRUE(printed[1].contains(QStringLiteral("علي"))) << printed[1].toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
    // Recomputed by the server from the vouchers: 1500.5 + 700 - 200 - 50 of rent, 2000 of
    // insurance collected and 600 refunded. The other lease of the tenant keeps its voucher 41.
    EXPECT_EQ(Lease(1), QStringList{QStringLiteral("1950.5|2000|600")});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Pay_method, Check_id, Check_bank, Check_date FROM Vouchers "
                                              "WHERE Voucher_type = 0 ORDER BY Voucher_id")),
              (QStringList{QStringLiteral("0|<null>|<null>|<null>"), QStringLiteral("0|<null>|<null>|0"),
                           QStringLiteral("1|CH-9|Riyad Bank|20270101")}));
}

// The dues are the voucher's own lease's taxed rent less its credits, whatever other lease the
// tenant holds.
TEST_P(LeaseVouchersLive, DuesAreTheVouchersOwnLease)
{
    server.QueryRows(
        QStringLiteral("UPDATE Lease SET Rental_Total_A_Tax = 11500, Credits = 1500.5 WHERE Lease_ID = 1"));
    for (const int lease : {1, 2}) {
        SCOPED_TRACE(lease);
        TLeaseVoucherDialog dialog(K::Collect, TLeaseVoucherOpening{lease, 1, 1, 0, Money(), Money()});
        ASSERT_TRUE(OpenShown(dialog));
        EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Dues"))->AsCurrency(),
                  lease == 1 ? M("9999.5") : M("3000"));
        EXPECT_EQ(dialog.FigureLoads(), 1);
    }
}

// A cash outlay larger than the user's box is refused by the server: the refusal is shown, the
// dialog stays open in edit with the amount typed, and nothing is stored.
TEST_P(LeaseVouchersLive, RefusedSaveKeepsTheInput)
{
    vhtest::AppLanguage english(false);
    TLeaseVoucherDialog dialog(K::Outlay, TLeaseVoucherOpening{1, 1, 1, 0, Money(), Money()});
    ASSERT_TRUE(OpenShown(dialog));
    Set(dialog, "Debits", QVariant::fromValue(M("99999")));
    Set(dialog, "Remarks", QStringLiteral("too much"));
    Click(dialog, "btnSave");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("less than zero"))) << messages[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Data()->State(), dsEdit);
    EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Debits"))->AsCurrency(), M("99999"));
    EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Remarks"))->AsString(), QStringLiteral("too much"));
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 1")),
              QStringList{QStringLiteral("0")});
    // Corrected, the same dialog saves it.
    Set(dialog, "Debits", QVariant::fromValue(M("50")));
    PrintTo(QStringLiteral("lease-voucher-refused-then-saved-") + Engine());
    Click(dialog, "btnSave");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Amounts(server.QueryRows(QStringLiteral("SELECT Debits FROM Vouchers WHERE Voucher_type = 1"))),
              QStringList{QStringLiteral("50")});
}

// Two dialogs open together, on two leases of one tenant: each voucher is numbered when it is
// saved, shows and prints its own number and stays with its own lease.
TEST_P(LeaseVouchersLive, TwoDialogsOpenTogetherSaveUnderTheirOwnNumbers)
{
    vhtest::AppLanguage english(false);
    TLeaseVoucherDialog one(K::Collect, TLeaseVoucherOpening{1, 1, 1, 0, Money(), Money()});
    TLeaseVoucherDialog two(K::Collect, TLeaseVoucherOpening{2, 1, 2, 0, Money(), Money()});
    ASSERT_TRUE(OpenShown(one));
    ASSERT_TRUE(OpenShown(two));
    Set(one, "Credits", QVariant::fromValue(M("10")));
    Set(two, "Credits", QVariant::fromValue(M("20")));
    PrintTo(QStringLiteral("lease-voucher-two-at-once-") + Engine());
    Click(one, "btnSave");
    Click(two, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(one.VoucherNo(), 42);
    EXPECT_EQ(two.VoucherNo(), 43);
    EXPECT_EQ(Amounts(server.QueryRows(QStringLiteral(
                  "SELECT Voucher_id, Lease_ID, Credits FROM Vouchers WHERE Voucher_type = 0 ORDER BY Voucher_id"))),
              (QStringList{QStringLiteral("41|2|100"), QStringLiteral("42|1|10"), QStringLiteral("43|2|20")}));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(QStringLiteral("43"))) << printed[1].toStdString();
}

// A voucher the server cancelled prints with the mark of a deleted voucher.
TEST_P(LeaseVouchersLive, CancelledVoucherPrintsItsMark)
{
    server.QueryRows(QStringLiteral("UPDATE Vouchers SET Deleted = 1 WHERE Voucher_type = 0 AND Voucher_id = 41"));
    vhtest::AppLanguage english(false);
    PrintTo(QStringLiteral("lease-voucher-deleted-") + Engine());
    PrintVoucherCollect(0, 0, 0, 41);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("This record is deleted"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("One Hundred"))) << printed[0].toStdString();
}

// After 5000 of insurance collected and 2000 refunded on a lease whose insurance value is 5000,
// the insurance dialogs and their printouts show "2,000.00 Debitor" (the one amount form). Checked against the lease's
// own figures: the value is charged, collections are credited and refunds debited, so 2000 of the insurance is owed to
// the firm again (5000 - 5000 + 2000). In Arabic the word is "مدين"; the server words it in English, and the Arabic
// dialog and printout used to show "Debitor".
TEST_P(LeaseVouchersLive, InsuranceBalanceFollowsTheLeasesFiguresInBothLanguages)
{
    server.QueryRows(QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id, Unit_id, Trans_Date, Rental_Val, Ins_Val, "
                                    "Rental_Total_A_Tax, Credits, InsuranceCredits, InsuranceDebits) "
                                    "VALUES (3, 1, 3, 20260101, 1000, 5000, 1000, 0, 0, 0)"));
    const Money none;
    int refund = 0;
    {
        vhtest::AppLanguage english(false);
        PrintTo(QStringLiteral("lease-voucher-insurance-collect-") + Engine());
        TLeaseVoucherDialog collect(K::InsurCollect, TLeaseVoucherOpening{3, 1, 3, 0, none, none});
        ASSERT_TRUE(OpenShown(collect));
        Set(collect, "Credits", QVariant::fromValue(M("5000")));
        Click(collect, "btnSave");
        PrintTo(QStringLiteral("lease-voucher-insurance-refund-") + Engine());
        TLeaseVoucherDialog outlay(K::InsurOutlay, TLeaseVoucherOpening{3, 1, 3, 0, M("5000"), none});
        ASSERT_TRUE(OpenShown(outlay));
        Set(outlay, "Debits", QVariant::fromValue(M("2000")));
        Click(outlay, "btnSave");
        refund = outlay.VoucherNo();
    }
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(Lease(3), QStringList{QStringLiteral("0|5000|2000")});
    const QStringList values = Amounts(
        server.QueryRows(QStringLiteral("SELECT Ins_Val - InsuranceCredits + InsuranceDebits FROM Lease "
                                        "WHERE Lease_ID = 3")));
    ASSERT_EQ(values, QStringList{QStringLiteral("2000")});

    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        const QString expected = AmountText(Money::fromString(values[0])) + u' '
            + (arabic ? QStringLiteral("مدين") : QStringLiteral("Debitor"));
        for (const K kind : {K::InsurCollect, K::InsurOutlay}) {
            TLeaseVoucherDialog dialog(kind, TLeaseVoucherOpening{3, 1, 3, 0, M("5000"), M("2000")});
            ASSERT_TRUE(OpenShown(dialog));
            EXPECT_EQ(dialog.Data()->FieldByName(QStringLiteral("Lease_dues"))->AsString(), expected);
        }
        printed.clear();
        PrintTo(QStringLiteral("lease-voucher-insurance-balance-%1-%2").arg(Engine(), arabic ? "ar" : "en"));
        PrintVoucherInsurOutlay(0, 0, 0, none, none, refund);
        ASSERT_EQ(printed.size(), 1);
        EXPECT_TRUE(printed[0].contains(arabic ? QStringLiteral("مدين") : expected)) << printed[0].toStdString();
        EXPECT_FALSE(arabic && printed[0].contains(QStringLiteral("Debitor"))) << printed[0].toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// A receipt prints its balances as the voucher windows show them: the tenant's and the dues in
// the one amount form ("50,500.00": whole units dropped the halalas, and the debt printed three
// ways), the lease's as the server words it in that form, its word in the printout's language
// after one blank. The insurance receipt names its figure for what it is,
// the insurance still owed on the lease (empty once all of it is collected).
TEST_P(LeaseVouchersLive, ReceiptsPrintTheirBalancesAsTheWindowsShowThem)
{
    server.QueryRows(QStringLiteral("UPDATE Tenants SET Debits = 52000, Credits = 1500 WHERE Tenant_id = 1"));
    server.QueryRows(QStringLiteral("INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, "
                                    "Lease_ID, Tenant_id, Pay_method, User_id, Debits, Credits) "
                                    "VALUES (1, 5, 20260101, 900, 1, 1, 0, 2, 0, 2000)"));
    server.QueryRows(QStringLiteral("UPDATE Lease SET InsuranceCredits = 2000 WHERE Lease_ID = 1"));
    const QString leaseFigure = MethodAdminClient->LeaseBalanceStr(Money(2));
    ASSERT_TRUE(leaseFigure.endsWith(QStringLiteral(" Debitor"))) << leaseFigure.toStdString();
    const QString leaseAmount = leaseFigure.section(u' ', 0, 0);
    const Money none;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        printed.clear();
        const QString suffix = QStringLiteral("%1-%2").arg(Engine(), arabic ? "ar" : "en");
        PrintTo(QStringLiteral("lease-voucher-balances-collect-") + suffix);
        PrintVoucherCollect(0, 0, 0, 41);
        PrintTo(QStringLiteral("lease-voucher-balances-insur-collect-") + suffix);
        PrintVoucherInsurCollect(0, 0, 0, none, none, 1);
        ASSERT_EQ(printed.size(), 2);
        const QString &receipt = printed[0];
        EXPECT_TRUE(receipt.contains(QStringLiteral("50,500.00"))) << receipt.toStdString();
        EXPECT_TRUE(leaseAmount.contains(u',') && leaseAmount.contains(u'.')) << leaseAmount.toStdString();
        // Right to left the reader gives the blank before the number: the page shows "2900 مدين".
        const QString figure = arabic ? QString(u' ' + leaseAmount + QStringLiteral("مدين"))
                                      : QString(leaseAmount + QStringLiteral(" Debitor"));
        EXPECT_TRUE(receipt.contains(figure)) << receipt.toStdString();
        const QString &insurance = printed[1];
        EXPECT_TRUE(insurance.contains(arabic ? QStringLiteral("رصيد التأمين") : QStringLiteral("Insurance balance")))
            << insurance.toStdString();
        EXPECT_FALSE(insurance.contains(arabic ? QStringLiteral("رصيد العقد") : QStringLiteral("Lease balance")))
            << insurance.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseVouchersLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
