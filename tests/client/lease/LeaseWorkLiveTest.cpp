// A lease's whole round against the real server on both engines, as the staff work it: the lease
// made in the editor, two services typed into its Expenses tab, a damage and a maintenance row
// added through their detail windows. The lease's figures and the tenant's balance must equal a
// recomputation made here from the stored rows. Then the contract and every invoice are printed
// to PDF in both languages from the editor and its tabs, each first page rendered and its QR code
// read by zbar: the five tags must be the firm, its VAT number, the invoice's date and the
// invoice's own total and VAT. With VH_SCREENSHOT_DIR set, the PDFs and pages are kept there.

#include "client/lease/Lease_Details.h"

#include "client/lease/Charge_Details.h"

#include "client/Common_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/lease/Lease_Lines.h"
#include "client/lease/Lease_Lines_Charges.h"
#include "client/lease/Lease_Lines_Services.h"
#include "client/master/Master_Print.h"
#include "core/Amount_Text.h"
#include "core/Common_Types_Services.h"
#include "core/Money.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PrintedPageSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

const QString FirmName = QStringLiteral("Varnhold Estates");
const QString FirmVat = QStringLiteral("300123456700003");
constexpr int kUnit = 7;
constexpr int kTenant = 1;

const char *const Seed[] = {
    "Insert into Estate_Types (Type_Id, Name_a) values (1, 'شقة')",
    "Insert into Areas (Area_id, Name_a, Name_e) values (1, 'العليا', 'Olaya')",
    "Insert into Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address) values "
    "(1, 1, 1, 1, 'النخيل', 'شارع الملك فهد')",
    "Insert into Units (Estate_ID, Unit_Id, Status, Rent_price) values (1, 7, 2, 10000)",
    "Insert into Tenants (Tenant_id, Name_a, Name_e, VAT_NO, City) values "
    "(1, 'محمد علي', 'Mohammed Ali', '310000000000003', 'Riyadh')",
    // The rates the server recomputes with, the same as the client's below: VAT and tourism fee.
    "Delete from Settings Where Setting_id In (248, 250, 251)",
    "Insert into Settings (Setting_id, Setting_value) values (248, '15')",
    "Insert into Settings (Setting_id, Setting_value) values (250, '2.5')",
    "Insert into Settings (Setting_id, Setting_value) values (251, '0')",
};

const char *const Layouts[] = {"Invoice.fr3", "EInvoice.fr3", "simpleInvoice.fr3", "EsimpleInvoice.fr3",
                               "Damage.fr3",  "eDamage.fr3",  "Maint.fr3",         "eMaint.fr3",
                               "Service.fr3", "eService.fr3", "Contract.fr3",      "eContract.fr3"};

Money M(const QString &text)
{
    return Money::fromString(text);
}

// A line's total with the VAT of one unit, as the firm bills it: quantity × (cost + cost's VAT).
Money LineTotal(Money qty, Money cost, Money vatPercent)
{
    return qty * (cost + Money::mulDiv(cost, vatPercent, 100));
}

class LeaseWorkLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_savedFirm = FirmInfo;
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        FirmInfo.Taxpercentage = Money(15);
        FirmInfo.Taxpercentage2 = M(QStringLiteral("2.5"));
        FirmInfo.TaxbaladyPercent = Money();
        SetupData.FirmInfo.FirmName = FirmName;
        SetupData.VatNumber = FirmVat;
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : Layouts)
            ASSERT_TRUE(QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                                    AppPaths().ReportsPath + QLatin1String(name)))
                << name;
        // The settings rows are written only by the settings windows' saves: the seed goes to the
        // database directly.
        for (const char *statement : Seed)
            server.QueryRows(QString::fromUtf8(statement));
        SetMasterReportOutput([this](TReport &report) {
            const QString pdf = QDir(folder).filePath(stem + QLatin1Char('-') + EngineText() + QStringLiteral(".pdf"));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            printed.append(pdf);
        });
    }
    void TearDown() override
    {
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
        FirmInfo = m_savedFirm;
    }

    QString EngineText() const
    {
        return GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

    // The one figure of the query's first row.
    Money Figure(const QString &sql) { return M(server.QueryRows(sql).value(0)); }

    TLiveServer server{GetParam()};
    vhtest::ClientSetupScope setup;
    TFirmInfo m_savedFirm;
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QString stem = QStringLiteral("lease-work");
    QStringList printed;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// Adds a row through the tab's Add and the detail window it opens: its description, quantity 2
// and cost 120.5 for a damage, quantity 1 and cost 700 for maintenance.
void AddChargeThroughItsWindow(TLeaseDetails &editor, bool damage)
{
    TLeaseChargesTab &tab = damage ? *editor.Lines()->DamagesTab() : *editor.Lines()->MaintenanceTab();
    tab.AddRow();
    TChargeDetails *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *found = damage ? static_cast<TChargeDetails *>(qobject_cast<TDamageDetails *>(widget))
                             : static_cast<TChargeDetails *>(qobject_cast<TMaintnanceDetails *>(widget));
        if (found && found->isVisible())
            window = found;
    }
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window->Charge()->Active(); }));
    TClientDataSet &row = *window->Charge();
    row.FieldByName(damage ? QStringLiteral("DamageDescription_a") : QStringLiteral("Mantain_Description"))
        ->SetAsString(damage ? QStringLiteral("كسر زجاج") : QStringLiteral("Painting"));
    row.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(damage ? Money(2) : Money(1));
    row.FieldByName(QStringLiteral("Cost"))
        ->SetAsCurrency(damage ? Money::fromString(QStringLiteral("120.5")) : Money(700));
    Click(*window, "btnSave");
    window->close();
}

// The invoice a printout must carry in its QR code.
struct TInvoiceFigures
{
    int date = 0;
    Money total, vat;
};

TEST_P(LeaseWorkLive, ALeaseWithItsLinesAddsUpAndPrintsItsInvoices)
{
    const int today = DateToDateInt(QDateTime::currentDateTime());
    TLeaseDetails editor(0);
    editor.resize(1180, 760);
    editor.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return editor.Lease()->Active(); }));
    TClientDataSet &lease = *editor.Lease();
    lease.FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(1);
    lease.FieldByName(QStringLiteral("Unit_id"))->SetAsInteger(kUnit);
    lease.FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(kTenant);
    lease.FieldByName(QStringLiteral("Date_in"))->SetAsInteger(20260101);
    lease.FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(12);
    lease.FieldByName(QStringLiteral("Rental_Val"))->SetAsCurrency(Money(10000));
    lease.FieldByName(QStringLiteral("Ins_Val"))->SetAsCurrency(Money(1000));
    Click(editor, "btnSave");
    ASSERT_TRUE(TakeMessages().isEmpty());
    const int leaseId = editor.LeaseId();
    ASSERT_GT(leaseId, 0);

    // Two services typed into the Expenses tab.
    TLeaseServicesTab &services = *editor.Lines()->ServicesTab();
    TClientDataSet &bills = *services.Services();
    ASSERT_TRUE(bills.Active());
    const struct
    {
        int service;
        const char *qty, *cost;
    } typed[] = {{1, "2", "150.5"}, {2, "1", "80.25"}};
    for (const auto &row : typed) {
        Click(services, "btnServicesAdd");
        bills.FieldByName(QStringLiteral("Service_id"))->SetAsInteger(row.service);
        bills.FieldByName(QStringLiteral("Service_date"))->SetAsInteger(20260115);
        bills.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M(QLatin1String(row.qty)));
        bills.FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M(QLatin1String(row.cost)));
        Click(services, "btnServicesSave");
        ASSERT_TRUE(TakeMessages().isEmpty());
    }

    // A damage and a maintenance row through their detail windows.
    AddChargeThroughItsWindow(editor, /*damage=*/true);
    AddChargeThroughItsWindow(editor, /*damage=*/false);
    ASSERT_TRUE(TakeMessages().isEmpty());

    // The lease's figures, recomputed here from the stored rows.
    Click(editor, "btnRefresh");
    const Money rent(10000);
    const Money rentWithTax = rent + Money::mulDiv(rent, Money(15), 100) + Money::mulDiv(rent, M("2.5"), 100);
    Money lines;
    for (const char *table : {"Bills_c", "Damages", "Mantenance"}) {
        for (const QString &row : server.QueryRows(
                 QStringLiteral("SELECT Qty, Cost FROM %1 WHERE Lease_ID = %2").arg(QLatin1String(table)).arg(leaseId)))
            lines += LineTotal(M(row.section(u'|', 0, 0)), M(row.section(u'|', 1, 1)), Money(15));
    }
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Bills_c WHERE Lease_ID = %1").arg(leaseId)),
              QStringList{"2"});
    auto shown = [&](const char *field) { return lease.FieldByName(QLatin1String(field))->AsCurrency(); };
    EXPECT_EQ(shown("Added_Tax_amount"), Money(1500));
    EXPECT_EQ(shown("Added_Tax_amount2"), Money(250));
    EXPECT_EQ(shown("Rental_Total_A_Tax"), rentWithTax);
    EXPECT_EQ(shown("Total_Cost"), rentWithTax + lines);
    EXPECT_EQ(shown("InsuranceCredits"), Money());
    EXPECT_EQ(shown("InsuranceDebits"), Money());
    EXPECT_EQ(Figure(QStringLiteral("SELECT Total_Cost FROM Lease WHERE Lease_ID = %1").arg(leaseId)),
              rentWithTax + lines);
    // Nothing is paid yet: the tenant owes the whole lease.
    EXPECT_EQ(MethodAdminClient->TenantBalance(Money(kTenant), 0, 0), rentWithTax + lines);

    // What each invoice must carry: the lease's date and taxed rent with its VAT, and each line's
    // date, total and VAT.
    const TInvoiceFigures leaseInvoice{today, rentWithTax, Money(1500)};
    auto lineInvoice = [&](const char *table, const char *dateField, const char *key, int id) {
        const QString row = server
                                .QueryRows(
                                    QStringLiteral("SELECT %1, Qty, Cost FROM %2 WHERE Lease_ID = %3 AND %4 = %5")
                                        .arg(QLatin1String(dateField), QLatin1String(table))
                                        .arg(leaseId)
                                        .arg(QLatin1String(key))
                                        .arg(id))
                                .value(0);
        const Money qty = M(row.section(u'|', 1, 1));
        const Money cost = M(row.section(u'|', 2, 2));
        return TInvoiceFigures{row.section(u'|', 0, 0).toInt(), LineTotal(qty, cost, Money(15)),
                               qty * Money::mulDiv(cost, Money(15), 100)};
    };

    auto *arabicBox = editor.findChild<Tx11CheckBox *>(QStringLiteral("CBArabicInvoice"));
    auto *simpleBox = editor.findChild<Tx11CheckBox *>(QStringLiteral("CBSimpleInvoice"));
    ASSERT_TRUE(arabicBox && simpleBox);
    TClientDataSet &damages = *editor.Lines()->DamagesTab()->Rows();
    TClientDataSet &maintenance = *editor.Lines()->MaintenanceTab()->Rows();
    ASSERT_EQ(damages.RecordCount(), 1);
    ASSERT_EQ(maintenance.RecordCount(), 1);
    ASSERT_TRUE(bills.Locate(QStringLiteral("Service_id"), 2));
    struct Printout
    {
        const char *name;
        std::function<void()> print;
        TInvoiceFigures figures;
    };
    const Printout printouts[] = {
        {"contract", [&] { Click(editor, "btnPrintLease"); }, leaseInvoice},
        {"lease-invoice",
         [&] {
             simpleBox->SetChecked(false);
             Click(editor, "btnInvoices");
         },
         leaseInvoice},
        {"simple-invoice",
         [&] {
             simpleBox->SetChecked(true);
             Click(editor, "btnInvoices");
         },
         leaseInvoice},
        {"service-invoice", [&] { services.PrintService(); },
         lineInvoice("Bills_c", "Service_date", "Row_id", bills.FieldByName(QStringLiteral("Row_id"))->AsInteger())},
        {"damage-invoice", [&] { editor.Lines()->DamagesTab()->PrintRow(); },
         lineInvoice("Damages", "Damage_date", "Damage_id",
                     damages.FieldByName(QStringLiteral("Damage_id"))->AsInteger())},
        {"maintenance-invoice", [&] { editor.Lines()->MaintenanceTab()->PrintRow(); },
         lineInvoice("Mantenance", "Mantain_date", "Mantain_id",
                     maintenance.FieldByName(QStringLiteral("Mantain_id"))->AsInteger())},
    };
    for (const Printout &p : printouts) {
        for (const bool arabic : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (arabic ? ", Arabic" : ", English"));
            vhtest::AppLanguage language(arabic);
            arabicBox->SetChecked(arabic);
            stem = QLatin1String(p.name) + (arabic ? QStringLiteral("-ar") : QStringLiteral("-en"));
            printed.clear();
            p.print();
            EXPECT_TRUE(TakeMessages().isEmpty());
            ASSERT_EQ(printed.size(), 1);
            // Rendered beside the PDF, where the screenshots folder keeps it.
            const QImage page = vhtest::PdfFirstPage(QStringLiteral(PDFTOPPM), printed[0], 150);
            const QList<QByteArray> codes = vhtest::DecodeQrCodes(page);
            ASSERT_EQ(codes.size(), 1);
            const QStringList tags = vhtest::InvoiceQrTags(codes[0]);
            ASSERT_EQ(tags.size(), 5) << codes[0].toStdString();
            EXPECT_EQ(tags[0], FirmName);
            EXPECT_EQ(tags[1], FirmVat);
            const int date = p.figures.date;
            EXPECT_TRUE(tags[2].startsWith(QStringLiteral("%1-%2-%3 ")
                                               .arg(DateIntYear(date))
                                               .arg(DateIntMonth(date), 2, 10, QLatin1Char('0'))
                                               .arg(DateIntDay(date), 2, 10, QLatin1Char('0'))))
                << tags[2].toStdString();
            // The figures as the invoice prints them, two decimals.
            EXPECT_EQ(M(tags[3]), ShownAmount(p.figures.total));
            EXPECT_EQ(M(tags[4]), ShownAmount(p.figures.vat));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseWorkLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
