// The lease's invoices and contract against the real server on both engines. A lease with two
// services, two damages and two maintenance rows is printed by every routine in both languages
// to PDF; the PDF is read back by poppler and the QR code on the rendered page by zbar, and the
// code's five tags must equal the invoice's own figures, which the page prints. Refused rights
// print nothing, and a printout that cannot be made says why and prints nothing.
// With VH_SCREENSHOT_DIR set, the PDFs and their first pages as PNG are kept there.

#include "client/lease/Invoice_Print.h"

#include "client/Client_Settings.h"
#include "client/Common_Client.h"
#include "client/DM.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/syQRcode.h"
#include "core/Common_Types_Services.h"
#include "core/Money.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/DisplayFormat.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DataTestData.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PrintedPageSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using vhtest::TLiveServer;

const QString FirmName = QStringLiteral("Varnhold Estates");
const QString FirmVat = QStringLiteral("300123456700003");

// Lease 1 rents unit 7 of an estate with its type and area, to a tenant with a VAT number: rent
// 10000 with 15 % VAT and a 2.5 % tourism fee. The estate's section, which the unit's line of
// the invoice shows, holds a quote and a bracket: it prints as it is written. Every line kind has two rows, so that a
// printout showing the wrong one is caught.
const char *const Seed[] = {
    "Insert into Estate_Types (Type_Id, Name_a) values (1, 'شقة')",
    "Insert into Areas (Area_id, Name_a, Name_e) values (1, 'العليا', 'Olaya')",
    "Insert into Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address) values "
    "(1, 1, 1, 1, 'Al-Nakheel''s [Page]', 'شارع الملك فهد')",
    "Insert into Units (Estate_ID, Unit_Id, Rent_price) values (1, 7, 10000)",
    "Insert into Tenants (Tenant_id, Name_a, Name_e, VAT_NO, City, District, street_Name, Mobile_No) values "
    "(1, 'محمد علي', 'Mohammed O''Neil', '310000000000003', 'Riyadh', 'Olaya', 'King Fahd Rd', '0500000001')",
    "Insert into Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Lease_Date, Lease_Period, Rental_Val,"
    " Date_in, Date_Out, Ins_Val, Added_Tax_Perc, Added_Tax_amount, Added_Tax_Perc2, Added_Tax_amount2,"
    " Tax_Balady_Perc, Tax_Balady_amount, Rental_Total_A_Tax, Note1, Note2, Note3) values"
    " (1, 20260101, 1, 7, 1, 20260101, 12, 10000, 20260101, 20261231, 1000, 15, 1500, 2.5, 250, 0, 0, 11750,"
    " 'first note', 'second note', 'تحويل بنكى')",
    "Insert into Bills_c (Unit_ID, Lease_ID, Row_id, Service_id, Service_date, ServiceDescription_a,"
    " ServiceDescription_e, Qty, Cost, Added_Tax_Perc, Added_Tax_amount) values"
    " (7, 1, 1, 5, 20260115, 'فاتورة يناير', 'January bill', 2, 150.5, 15, 22.575),"
    " (7, 1, 2, 6, 20260116, 'مياه', 'Water', 1, 80, 15, 12)",
    "Insert into Damages (Unit_ID, Damage_id, Lease_ID, Damage_date, DamageDescription_a, DamageDescription_e,"
    " Qty, Cost, Added_Tax_Perc, Added_Tax_amount) values"
    " (7, 1, 1, 20260201, 'كسر زجاج', 'Broken glass', 1, 300, 15, 45),"
    " (7, 2, 1, 20260202, 'باب تالف', 'Damaged door', 3, 120, 15, 18)",
    "Insert into Mantenance (Unit_ID, Mantain_id, Lease_ID, Mantain_date, Mantain_Description, Qty, Cost,"
    " Added_Tax_Perc, Added_Tax_amount) values"
    " (7, 1, 1, 20260301, 'Paint', 1, 700, 15, 105),"
    " (7, 2, 1, 20260302, 'AC repair', 2, 225.5, 15, 33.825)",
    "Insert into Vouchers (Voucher_id, Voucher_type, Voucher_date, Lease_ID, Tenant_id, Unit_id, Pay_method,"
    " Credits, User_id) values (1, 0, 20260105, 1, 1, 7, 0, 5000, 2), (2, 5, 20260105, 1, 1, 7, 0, 1000, 2)",
};

const char *const Layouts[] = {"Invoice.fr3", "EInvoice.fr3", "simpleInvoice.fr3", "EsimpleInvoice.fr3",
                               "Damage.fr3",  "eDamage.fr3",  "Maint.fr3",         "eMaint.fr3",
                               "Service.fr3", "eService.fr3", "Contract.fr3",      "eContract.fr3"};

class LeasePrintLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        SetupData.FirmInfo.FirmName = FirmName;
        SetupData.FirmInfo.Address = QStringLiteral("Riyadh, Olaya St. 12");
        SetupData.FirmInfo.Phone = QStringLiteral("011 234 5678");
        SetupData.FirmInfo.Fax = QString();
        SetupData.VatNumber = FirmVat;
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : Layouts)
            ASSERT_TRUE(QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                                    AppPaths().ReportsPath + QLatin1String(name)))
                << name;
        // Written straight into the database: client SQL may not write vouchers.
        TDbConnection db(server.DatabaseParams());
        for (const char *statement : Seed)
            db.exec(QString::fromUtf8(statement));
        SetMasterReportOutput([this](TReport &report) {
            const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite")
                                                                  : QStringLiteral("postgres");
            const QString pdf = QDir(folder).filePath(stem + QLatin1Char('-') + engine + QStringLiteral(".pdf"));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            printed.append({QFileInfo(report.FileName()).fileName(), pdf});
        });
    }
    void TearDown() override
    {
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

    struct Printed
    {
        QString layout;
        QString pdf;
    };

    TLiveServer server{GetParam()};
    vhtest::ClientSetupScope setup;
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QString stem = QStringLiteral("printout");
    QList<Printed> printed;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

using PrintCall = std::function<void(const TInvoiceOptions &)>;

struct PrintCase
{
    const char *name;
    PrintCall print;
    bool simple;
    const char *arabicLayout;
    const char *englishLayout;
    // The invoice's date, total with tax and VAT, and what else the page must show (the total
    // before VAT among them) or must not (the lease's other line of the same kind).
    const char *date;
    const char *total;
    const char *vat;
    QStringList shown;
    QString notShown;
};

// The printed figure as the layouts format money.
QString MoneyText(const char *amount)
{
    return FormatNumberText(QStringLiteral("#,##0.00"), QVariant::fromValue(Money::fromString(QLatin1String(amount))));
}

TEST_P(LeasePrintLive, EveryPrintoutShowsItsFiguresAndAQrCodeOfThem)
{
    const PrintCase cases[] = {
        {"lease invoice",
         [](const TInvoiceOptions &o) { PrintLeaseInvoice(1, o); },
         false,
         "Invoice.fr3",
         "EInvoice.fr3",
         "2026-01-01",
         "11750",
         "1500",
         {QStringLiteral("10,250.00"), QStringLiteral("10,000.00"), QStringLiteral("250.00"),
          QStringLiteral("310000000000003"), QStringLiteral("Al-Nakheel's")},
         QString()},
        {"simplified lease invoice",
         [](const TInvoiceOptions &o) { PrintLeaseInvoice(1, o); },
         true,
         "simpleInvoice.fr3",
         "EsimpleInvoice.fr3",
         "2026-01-01",
         "11750",
         "1500",
         {QStringLiteral("10,250.00")},
         QString()},
        {"damage invoice",
         [](const TInvoiceOptions &o) { PrintDamageInvoice(1, 2, o); },
         false,
         "Damage.fr3",
         "eDamage.fr3",
         "2026-02-02",
         "414",
         "54",
         {QStringLiteral("360.00"), QStringLiteral("120.00")},
         QStringLiteral("300.00")},
        {"maintenance invoice",
         [](const TInvoiceOptions &o) { PrintMaintenanceInvoice(1, 2, o); },
         false,
         "Maint.fr3",
         "eMaint.fr3",
         "2026-03-02",
         "518.65",
         "67.65",
         {QStringLiteral("451.00"), QStringLiteral("225.50"), QStringLiteral("AC repair")},
         QStringLiteral("Paint")},
        {"service invoice",
         [](const TInvoiceOptions &o) { PrintServiceInvoice(1, 1, o); },
         true,
         "Service.fr3",
         "eService.fr3",
         "2026-01-15",
         "346.15",
         "45.15",
         {QStringLiteral("301.00"), QStringLiteral("150.50"), QStringLiteral("كهرباء")},
         QStringLiteral("80.00")},
        {"contract",
         [](const TInvoiceOptions &o) { PrintLeaseContract(1, o, QStringLiteral("Lease_DetailsDbInvoice")); },
         false,
         "Contract.fr3",
         "eContract.fr3",
         "2026-01-01",
         "11750",
         "1500",
         // The lease has no telephone of its own: the tenant's mobile is printed.
         {QStringLiteral("10,000.00"), QStringLiteral("1,000.00"), QStringLiteral("first note"),
          QStringLiteral("310000000000003"), QStringLiteral("0500000001")},
         QString()},
    };
    for (const PrintCase &c : cases) {
        for (const bool arabic : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? ", Arabic" : ", English"));
            // The screens in the other language: the flag alone chooses the layout.
            vhtest::AppLanguage language(!arabic);
            stem = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))
                + (arabic ? QStringLiteral("-ar") : QStringLiteral("-en"));
            printed.clear();
            c.print(TInvoiceOptions{false, arabic, c.simple});
            EXPECT_TRUE(TakeMessages().isEmpty());
            ASSERT_EQ(printed.size(), 1);
            EXPECT_EQ(printed[0].layout, QLatin1String(arabic ? c.arabicLayout : c.englishLayout));

            const QString text = vhtest::PdfText(QStringLiteral(PDFTOTEXT), printed[0].pdf);
            QStringList shown = c.shown;
            shown << FirmName << FirmVat << MoneyText(c.total) << MoneyText(c.vat);
            // Right to left, the reader mirrors the brackets; left to right they come back whole.
            if (!arabic && shown.contains(QStringLiteral("Al-Nakheel's")))
                shown << QStringLiteral("Al-Nakheel's [Page]");
            for (const QString &figure : shown)
                EXPECT_TRUE(text.contains(figure)) << figure.toStdString() << " not in\n" << text.toStdString();
            if (!c.notShown.isEmpty()) {
                EXPECT_FALSE(text.contains(c.notShown)) << c.notShown.toStdString();
            }

            const QImage page = vhtest::PdfFirstPage(QStringLiteral(PDFTOPPM), printed[0].pdf, 150);
            const QList<QByteArray> codes = vhtest::DecodeQrCodes(page);
            ASSERT_EQ(codes.size(), 1);
            const QStringList tags = vhtest::InvoiceQrTags(codes[0]);
            ASSERT_EQ(tags.size(), 5) << codes[0].toStdString();
            EXPECT_EQ(tags[0], FirmName);
            EXPECT_EQ(tags[1], FirmVat);
            EXPECT_TRUE(tags[2].startsWith(QLatin1String(c.date) + QLatin1Char(' '))) << tags[2].toStdString();
            EXPECT_EQ(Money::fromString(tags[3]), Money::fromString(QLatin1String(c.total)));
            EXPECT_EQ(Money::fromString(tags[4]), Money::fromString(QLatin1String(c.vat)));
        }
    }
}

// A lease saved while the VAT rate was 0, then the rates set to 15 % VAT and a 2.5 % municipality
// fee and the lease recomputed: the lease's own tax columns carry the rates its total is made
// with, and the QR code, the simplified tax invoice (both languages) and the contract print
// those figures, before VAT plus VAT making the total. Before, the recomputation wrote the new
// total and left the lease's taxes at 0, so the invoice printed "Total before VAT 70,500.00 /
// VAT 0.00 / Total with VAT 70,500.00" and its QR code a VAT of 0.
TEST_P(LeasePrintLive, ALeaseRecomputedAtNewRatesPrintsFiguresThatAddUp)
{
    TDbConnection db(server.DatabaseParams());
    db.exec(QStringLiteral("Insert into Units (Estate_ID, Unit_Id, Status, Rent_price) values (1, 8, 2, 60000)"));
    FirmInfo.Taxpercentage = Money();
    FirmInfo.Taxpercentage2 = Money();
    FirmInfo.TaxbaladyPercent = Money();
    ASSERT_TRUE(SaveAllSettings());
    std::unique_ptr<TClientDataSet> lease;
    OpenClientDataSet(lease, QStringLiteral("Lease_Details"), QStringLiteral("Select * From Lease Where Lease_ID = 2"));
    ASSERT_TRUE(lease && lease->Active());
    lease->Append();
    const std::pair<const char *, int> numbers[] = {
        {"Lease_ID", 2},  {"Trans_Date", 20260201}, {"Estate_id", 1},      {"Unit_id", 8},
        {"Tenant_id", 1}, {"Lease_Period", 12},     {"Date_in", 20260201}, {"Date_Out", 20270131}};
    for (const auto &[field, value] : numbers)
        lease->FieldByName(QLatin1String(field))->SetAsInteger(value);
    for (const char *field : {"Added_Tax_Perc", "Added_Tax_amount", "Added_Tax_Perc2", "Added_Tax_amount2",
                              "Tax_Balady_Perc", "Tax_Balady_amount"})
        lease->FieldByName(QLatin1String(field))->SetAsCurrency(Money());
    lease->FieldByName(QStringLiteral("Rental_Val"))->SetAsCurrency(Money(60000));
    lease->FieldByName(QStringLiteral("Rental_Total_A_Tax"))->SetAsCurrency(Money(60000));
    lease->Post();
    ASSERT_EQ(lease->ApplyUpdates(0), 0) << lease->LastApplyErrors().value(0).Message.toStdString();
    MethodAdminClient->UpdateLease_TenantCRedits(2);

    FirmInfo.Taxpercentage = Money(15);
    FirmInfo.TaxbaladyPercent = Money::fromString(QStringLiteral("2.5"));
    ASSERT_TRUE(SaveAllSettings());
    MethodAdminClient->UpdateLease_TenantCRedits(2);
    const auto stored = [&](const char *column) {
        return MoneyFromDbValue(
            db.scalar(QStringLiteral("SELECT %1 FROM Lease WHERE Lease_ID = 2").arg(QLatin1String(column))));
    };
    EXPECT_EQ(stored("Added_Tax_Perc"), Money(15));
    EXPECT_EQ(stored("Added_Tax_amount"), Money(9000));
    EXPECT_EQ(stored("Added_Tax_Perc2"), Money());
    EXPECT_EQ(stored("Added_Tax_amount2"), Money());
    EXPECT_EQ(stored("Tax_Balady_Perc"), Money::fromString(QStringLiteral("2.5")));
    EXPECT_EQ(stored("Tax_Balady_amount"), Money(1500));
    EXPECT_EQ(stored("Rental_Total_A_Tax"), Money(70500));
    const TQrReq req = InvoiceQrRequest(TInvoiceKind::Lease, 2, 0);
    EXPECT_EQ(req.BillAmoun, Money(70500));
    EXPECT_EQ(req.Taxamount, Money(9000));

    struct Paper
    {
        const char *name;
        std::function<void(bool arabic)> print;
        QStringList shown;
    };
    const Paper papers[] = {
        {"recomputed simplified invoice",
         [](bool arabic) {
             PrintLeaseInvoice(2, TInvoiceOptions{false, arabic, true});
         },
         {MoneyText("60000"), MoneyText("1500"), MoneyText("61500"), MoneyText("9000"), MoneyText("70500")}},
        {"recomputed contract",
         [](bool arabic) {
             PrintLeaseContract(2, TInvoiceOptions{false, arabic, false}, QStringLiteral("Lease_DetailsDbInvoice"));
         },
         {MoneyText("60000"), MoneyText("1500"), MoneyText("9000"), MoneyText("70500")}},
    };
    for (const Paper &paper : papers) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(paper.name) + (arabic ? ", Arabic" : ", English"));
            stem = QString::fromLatin1(paper.name).replace(QLatin1Char(' '), QLatin1Char('-'))
                + (arabic ? QStringLiteral("-ar") : QStringLiteral("-en"));
            printed.clear();
            paper.print(arabic);
            EXPECT_TRUE(TakeMessages().isEmpty());
            ASSERT_EQ(printed.size(), 1);
            const QString text = vhtest::PdfText(QStringLiteral(PDFTOTEXT), printed[0].pdf);
            for (const QString &figure : paper.shown)
                EXPECT_TRUE(text.contains(figure)) << figure.toStdString() << " not in\n" << text.toStdString();
            const QList<QByteArray> codes = vhtest::DecodeQrCodes(
                vhtest::PdfFirstPage(QStringLiteral(PDFTOPPM), printed[0].pdf, 150));
            ASSERT_EQ(codes.size(), 1);
            const QStringList tags = vhtest::InvoiceQrTags(codes[0]);
            ASSERT_EQ(tags.size(), 5) << codes[0].toStdString();
            EXPECT_EQ(Money::fromString(tags[3]), Money(70500));
            EXPECT_EQ(Money::fromString(tags[4]), Money(9000));
        }
    }
}

// A lease whose taxes run to ten-thousandths (rent 12,300.50 at 15 % VAT and a 2.5 % municipality
// fee: VAT 1845.075, total 14453.0875): the invoice and the contract print 14,453.09 and 1,845.08,
// and their QR codes carry exactly those figures. Before, the codes carried 14453.0875 and
// 1845.075 beside the printed 14,453.09 and 1,845.08.
TEST_P(LeasePrintLive, TheQrCodeCarriesTheFiguresAsPrinted)
{
    TDbConnection db(server.DatabaseParams());
    db.exec(QStringLiteral("Insert into Units (Estate_ID, Unit_Id, Status, Rent_price) values (1, 9, 2, 12300.5)"));
    FirmInfo.Taxpercentage = Money(15);
    FirmInfo.Taxpercentage2 = Money();
    FirmInfo.TaxbaladyPercent = Money::fromString(QStringLiteral("2.5"));
    ASSERT_TRUE(SaveAllSettings());
    std::unique_ptr<TClientDataSet> lease;
    OpenClientDataSet(lease, QStringLiteral("Lease_Details"), QStringLiteral("Select * From Lease Where Lease_ID = 3"));
    ASSERT_TRUE(lease && lease->Active());
    lease->Append();
    const std::pair<const char *, int> numbers[] = {
        {"Lease_ID", 3},  {"Trans_Date", 20260301}, {"Estate_id", 1},      {"Unit_id", 9},
        {"Tenant_id", 1}, {"Lease_Period", 12},     {"Date_in", 20260301}, {"Date_Out", 20270228}};
    for (const auto &[field, value] : numbers)
        lease->FieldByName(QLatin1String(field))->SetAsInteger(value);
    lease->FieldByName(QStringLiteral("Rental_Val"))->SetAsCurrency(Money::fromString(QStringLiteral("12300.5")));
    lease->Post();
    ASSERT_EQ(lease->ApplyUpdates(0), 0) << lease->LastApplyErrors().value(0).Message.toStdString();
    MethodAdminClient->UpdateLease_TenantCRedits(3);
    const TQrReq req = InvoiceQrRequest(TInvoiceKind::Lease, 3, 0);
    ASSERT_EQ(req.BillAmoun, Money::fromString(QStringLiteral("14453.0875")));
    ASSERT_EQ(req.Taxamount, Money::fromString(QStringLiteral("1845.075")));

    const std::pair<const char *, std::function<void(bool)>> papers[] = {
        {"invoice of ten-thousandths",
         [](bool arabic) {
             PrintLeaseInvoice(3, TInvoiceOptions{false, arabic, true});
         }},
        {"contract of ten-thousandths",
         [](bool arabic) {
             PrintLeaseContract(3, TInvoiceOptions{false, arabic, false}, QStringLiteral("Lease_DetailsDbInvoice"));
         }},
    };
    for (const auto &[name, print] : papers) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(name) + (arabic ? ", Arabic" : ", English"));
            stem = QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'))
                + (arabic ? QStringLiteral("-ar") : QStringLiteral("-en"));
            printed.clear();
            print(arabic);
            EXPECT_TRUE(TakeMessages().isEmpty());
            ASSERT_EQ(printed.size(), 1);
            const QString text = vhtest::PdfText(QStringLiteral(PDFTOTEXT), printed[0].pdf);
            for (const char *figure : {"14,453.09", "1,845.08"})
                EXPECT_TRUE(text.contains(QLatin1String(figure))) << figure << " not in\n" << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("14453.0875"))) << text.toStdString();
            const QList<QByteArray> codes = vhtest::DecodeQrCodes(
                vhtest::PdfFirstPage(QStringLiteral(PDFTOPPM), printed[0].pdf, 150));
            ASSERT_EQ(codes.size(), 1);
            const QStringList tags = vhtest::InvoiceQrTags(codes[0]);
            ASSERT_EQ(tags.size(), 5) << codes[0].toStdString();
            EXPECT_EQ(tags[3], QStringLiteral("14453.09"));
            EXPECT_EQ(tags[4], QStringLiteral("1845.08"));
        }
    }
}

// Every data set of every invoice opens on the engine; the damages hold the printed damage
// alone on the damage invoice and every damage of the lease on the others, and the other lines
// always hold every row of the lease.
TEST_P(LeasePrintLive, TheDataSetsOpenAndOnlyTheDamageInvoiceNarrowsTheDamages)
{
    struct Kind
    {
        const char *name;
        TInvoiceKind kind;
        int damages;
    };
    const Kind kinds[] = {{"lease", TInvoiceKind::Lease, 2},
                          {"damage", TInvoiceKind::Damage, 1},
                          {"maintenance", TInvoiceKind::Maintenance, 2},
                          {"service", TInvoiceKind::Service, 2}};
    for (const Kind &k : kinds) {
        for (const TInvoiceDataSet &dataSet : InvoiceDataSets(k.kind, 1, 2)) {
            SCOPED_TRACE(std::string(k.name) + " " + dataSet.provider.toStdString());
            std::unique_ptr<TClientDataSet> set;
            OpenClientDataSet(set, dataSet.provider, dataSet.sql);
            ASSERT_TRUE(set->Active());
            switch (dataSet.data) {
            case TInvoiceData::Lease:
                EXPECT_EQ(set->RecordCount(), 1);
                EXPECT_EQ(set->FieldByName(QStringLiteral("unittype"))->AsString(), QStringLiteral("شقة"));
                EXPECT_EQ(set->FieldByName(QStringLiteral("AreaName"))->AsString(), QStringLiteral("العليا"));
                EXPECT_EQ(set->FieldByName(QStringLiteral("TenantNameE"))->AsString(),
                          QStringLiteral("Mohammed O'Neil"));
                break;
            case TInvoiceData::Vouchers:
            case TInvoiceData::VoucherIns:
                EXPECT_EQ(set->RecordCount(), 1);
                break;
            case TInvoiceData::Damages:
                EXPECT_EQ(set->RecordCount(), k.damages);
                if (k.damages == 1) {
                    EXPECT_EQ(set->FieldByName(QStringLiteral("Damage_id"))->AsInteger(), 2);
                }
                break;
            case TInvoiceData::Maintenance:
            case TInvoiceData::Services:
                EXPECT_EQ(set->RecordCount(), 2);
                break;
            case TInvoiceData::ServiceNames:
                EXPECT_GE(set->RecordCount(), 7);
                break;
            }
        }
    }
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// A user without the "Open" right of an invoice gets nothing printed and no message.
TEST_P(LeasePrintLive, ARefusedRightPrintsNothing)
{
    QList<TzSecUsersFormPreviliges> rights;
    for (const char *key : {"Print_Invoice", "Print_Damage", "Print_Maint", "Print_Service"})
        rights << vhtest::ScreenRight(QLatin1String(key), false, true, true, true);
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0, rights);
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    const TInvoiceOptions options{false, true, false};
    PrintLeaseInvoice(1, options);
    PrintDamageInvoice(1, 1, options);
    PrintMaintenanceInvoice(1, 1, options);
    PrintServiceInvoice(1, 1, options);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// A printout that cannot be made says why, and prints nothing: a missing layout names its file; a
// line that is not the lease's is not printed as an invoice of nothing.
TEST_P(LeasePrintLive, AFailedPrintoutSaysWhyAndPrintsNothing)
{
    vhtest::AppLanguage language(false);
    QFile::remove(AppPaths().ReportsPath + QStringLiteral("EInvoice.fr3"));
    PrintLeaseInvoice(1, TInvoiceOptions{false, false, false});
    QStringList shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Can't load report file."))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("EInvoice.fr3"))) << shown[0].toStdString();

    PrintMaintenanceInvoice(1, 99, TInvoiceOptions{false, false, false});
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("PrintRep401 : There is no line number 99")});
    EXPECT_TRUE(printed.isEmpty());
}

// A data set that does not open ends the printout at once, with the opener's error alone: no
// invoice goes out without the rows it should show.
TEST_P(LeasePrintLive, ADataSetThatDoesNotOpenEndsThePrintout)
{
    vhtest::AppLanguage language(false);
    server.QueryRows(QStringLiteral("DROP TABLE Mantenance"));
    PrintDamageInvoice(1, 1, TInvoiceOptions{false, false, false});
    const QStringList shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error: "))) << shown[0].toStdString();
    EXPECT_TRUE(printed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, LeasePrintLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
