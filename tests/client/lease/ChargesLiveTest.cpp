// Damages and maintenance against the real server on both engines: rows added through the
// detail windows (the unit picked, then a running lease of it), the lease's figures recomputed
// after each save and after a delete from the list, the list's filter, and both lists printed
// in both languages. With VH_SCREENSHOT_DIR set, the PDFs and their first pages as PNG are saved
// there.

#include "client/lease/Charge_Details.h"
#include "client/lease/Charges_List.h"

#include "client/Client_Settings.h"
#include "client/DM.h"
#include "client/Common_Client.h"
#include "client/MethodAdminClient.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/PdfPageSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Reads the amount from its decimal text through Money::fromString, so an expected figure such as
// "7.5" never passes through a floating-point literal.
Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Presses a button by its object name, searching the children of the window at every depth. The
// ASSERT returns from this helper alone: with a wrong name the failure is recorded, but the
// calling test runs on with nothing clicked.
void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

QString PdfText(const QString &pdf)
{
    return vhtest::PdfText(QStringLiteral(PDFTOTEXT), pdf);
}

// Each test gets a new fixture, and with it its own server object for the engine given as the
// parameter. SetUp fills in the rows the tests count on and replaces the picker dialog, so that
// PickUnit and PickLease run without a user.
class ChargesLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // The server is built as a member, before SetUp runs, so a failure to start is reported
        // here with its own text instead of as a failed login.
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Tenant 3 rents unit 5 (lease 1, running; lease 2, ended) and unit 6 (lease 3).
        for (const char *sql :
             {"Insert into Tenants (Tenant_id, Name_a, Name_e) values (3, 'سالم', 'Salem')",
              "Insert into Units (Unit_Id, Estate_ID, Floor_Id, Rooms) values (5, 1, 1, 3), (6, 1, 2, 4)",
              "Insert into Lease (Lease_ID, Unit_id, Tenant_id, Rental_Val, Trans_Date, Checked_Out) values "
              "(1, 5, 3, 1000, 20260101, 0), (2, 5, 3, 800, 20250101, 1), (3, 6, 3, 900, 20260101, 0)"})
            server.QueryRows(QLatin1String(sql)); // leases are written only by the applies that post them
        // Stands in for the selection dialog: it keeps in `offered` the keys the user would have
        // seen and answers with the next key of `pickedKeys`. The key is not compared with the
        // offered ones, so a test that cares about the list must check `offered` itself.
        SetQueryPicker([this](const QString &sql, const QString &keyField, const QString &, QString &text, int &key) {
            // The picker's query runs on the server as the dialog would run it.
            std::unique_ptr<TClientDataSet> rows;
            OpenClientDataSet(rows, QStringLiteral("GeneralSearch"), sql);
            // Emptied at each call, so `offered` describes the latest pick and not a mixture of
            // units and leases.
            offered.clear();
            if (rows && rows->Active()) {
                for (rows->First(); !rows->Eof(); rows->Next())
                    offered << rows->FieldByName(keyField)->AsInteger();
            }
            // With no key queued the picker acts as a cancelled dialog: it returns false and
            // leaves the text and key untouched.
            if (pickedKeys.isEmpty())
                return false;
            // Keys are used up in order: with {5, 1} queued, PickUnit gets unit 5 and the
            // following PickLease gets lease 1.
            key = pickedKeys.takeFirst();
            text = QString::number(key);
            return true;
        });
    }
    void TearDown() override
    {
        // The picker captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    // Reads the stored total straight from the database, past the client's datasets. A lease that
    // does not exist gives zero, the same as a lease whose total is zero.
    Money LeaseTotal(int lease)
    {
        const QStringList rows = server.QueryRows(QStringLiteral("SELECT Total_Cost FROM Lease WHERE Lease_ID = ?"),
                                                  {lease});
        return rows.isEmpty() ? Money() : Money::fromString(rows.first());
    }

    // Hands over the collected texts and leaves the list empty, so each check sees just the
    // messages since the previous one.
    QStringList TakeMessages() { return std::exchange(messages, {}); }

    TLiveServer server{GetParam()};
    QStringList messages;
    // Keys returned by the latest picker query, in row order.
    QList<int> offered;
    // Answers waiting for the picker, first in, first out.
    QList<int> pickedKeys;
    // Keeps the text of a message box and presses OK, since a modal box left open would hold up
    // the test. It writes to `messages`, so it is declared after that list and destroyed before
    // it.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

TEST_P(ChargesLive, ChargesRecomputeTheirLeaseAndALineDeletedFromTheListToo)
{
    // The rate has to be saved before the damage is entered: the tax expected on the saved line
    // further down, 15 percent and 30, follows from it.
    FirmInfo.Taxpercentage = M("15");
    ASSERT_TRUE(SaveAllSettings());
    // The leases were inserted by plain SQL, so their totals are computed here first. The figure
    // read next is the base that the later sums are added to.
    MethodAdminClient->UpdateLease_TenantCRedits(1);
    const Money rentOnly = LeaseTotal(1);
    // A total above zero also proves that lease 1 was found, since LeaseTotal gives zero for a
    // missing row.
    ASSERT_GT(rentOnly, Money());

    // A damage from the list's Add: no unit, no lease; the unit first, then a running lease.
    TDamageDetails damage(0, 0, 0);
    damage.show();
    // The record may open after show() has returned, so the test waits for it before touching its
    // fields.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return damage.Charge()->Active(); }));
    damage.PickLease();
    EXPECT_TRUE(offered.isEmpty()) << "a lease offered before the unit";
    // The order matters: the first key answers the unit, the second the lease.
    pickedKeys = {5, 1};
    damage.PickUnit();
    EXPECT_EQ(offered, (QList<int>{5, 6}));
    damage.PickLease();
    // Lease 2 is also of unit 5 but is checked out, and lease 3 belongs to unit 6, so lease 1
    // alone remains.
    EXPECT_EQ(offered, QList<int>{1}) << "only the running lease of unit 5";
    damage.Charge()->FieldByName(QStringLiteral("DamageDescription_a"))->SetAsString(QStringLiteral("كسر باب"));
    damage.Charge()->FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M("3"));
    damage.Charge()->FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("200"));
    Click(damage, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    // Only the Arabic description was entered, yet the English column is read: on saving, an empty
    // English description takes the Arabic text.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Damage_id, Unit_ID, Lease_ID, DamageDescription_e FROM Damages")),
              QStringList{QStringLiteral("1|5|1|كسر باب")});
    // The tax is stored for one piece, not for the line: 15 percent of the cost 200 is 30,
    // whatever the quantity of 3. Both values are compared as Money, so the number of decimals in
    // the returned text does not matter.
    const QStringList vat = server.QueryRows(QStringLiteral("SELECT Added_Tax_Perc, Added_Tax_amount FROM Damages"));
    ASSERT_EQ(vat.size(), 1);
    EXPECT_EQ(Money::fromString(vat.first().section(u'|', 0, 0)), M("15"));
    EXPECT_EQ(Money::fromString(vat.first().section(u'|', 1, 1)), M("30"));
    // 3 × (200 + 30)
    EXPECT_EQ(LeaseTotal(1), rentOnly + M("690"));

    // Maintenance from the lease editor's tab: its lease and unit given.
    TMaintnanceDetails maintenance(0, 1, 5);
    maintenance.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return maintenance.Charge()->Active(); }));
    maintenance.Charge()->FieldByName(QStringLiteral("Mantain_Description"))->SetAsString(QStringLiteral("Painting"));
    maintenance.Charge()->FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M("2"));
    maintenance.Charge()->FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("100"));
    Click(maintenance, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    // + 2 × (100 + 15)
    EXPECT_EQ(LeaseTotal(1), rentOnly + M("920"));

    // The damages list by tenant and by unit; then the damage deleted recomputes its lease.
    TDamagesList list;
    list.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Rows()->Active(); }));
    EXPECT_EQ(list.Rows()->RecordCount(), 1);
    // The damage is on unit 5, so a search for unit 6 must come back empty.
    list.findChild<Tx11EditButton *>(QStringLiteral("EUnit"))->setText(QStringLiteral("6"));
    Click(list, "btnSearch");
    EXPECT_EQ(list.Rows()->RecordCount(), 0);
    // Without clearing, unit 6 would stay in the filter beside the tenant and the next search
    // would find nothing.
    Click(list, "btnClear");
    list.findChild<Tx11EditButton *>(QStringLiteral("ETenant"))->setText(QStringLiteral("3"));
    Click(list, "btnSearch");
    // Fatal on purpose, because the delete that follows needs this one row to act on.
    ASSERT_EQ(list.Rows()->RecordCount(), 1);
    Click(list, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_TRUE(server.QueryRows(QStringLiteral("SELECT Damage_id FROM Damages")).isEmpty());
    // Deleting the damage takes its 690 off again: 920 − 690 leaves the 230 of the maintenance,
    // which must stay untouched.
    EXPECT_EQ(LeaseTotal(1), rentOnly + M("230"));
}

// A clerk holding only the damages screens' rights adds a damage and deletes it from the list,
// and the lease follows; the maintenance window's save is refused to him. Before, the server
// asked the lease editor's rights for damages, so this clerk was refused his own work.
TEST_P(ChargesLive, AClerkWithOnlyTheDamagesRightsDoesTheirWork)
{
    MethodAdminClient->UpdateLease_TenantCRedits(1);
    const Money rentOnly = LeaseTotal(1);
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    QList<TzSecUsersFormPreviliges> screens;
    for (const char *key : {"Damages_Details", "Damages_List"})
        screens.append(vhtest::ScreenRight(QLatin1String(key), true, true, true, true));
    // These screens are listed with every right off instead of being left out, so the refusal does
    // not hang on how an unlisted screen is treated.
    for (const char *key : {"Maintenance_Details", "Maintenance_List", "Lease_Details", "Leases_List"})
        screens.append(vhtest::ScreenRight(QLatin1String(key), false, false, false, false));
    server.AddUser(QStringLiteral("damages"), QStringLiteral("d1"), group, 0, screens);
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("damages"), QStringLiteral("d1")));

    TDamageDetails damage(0, 0, 0);
    damage.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return damage.Charge()->Active(); }));
    pickedKeys = {5, 1};
    damage.PickUnit();
    damage.PickLease();
    damage.Charge()->FieldByName(QStringLiteral("DamageDescription_a"))->SetAsString(QStringLiteral("كسر باب"));
    damage.Charge()->FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M("1"));
    damage.Charge()->FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("100"));
    Click(damage, "btnSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Damage_id, Lease_ID FROM Damages")),
              QStringList{QStringLiteral("1|1")});
    // This test sets no tax rate of its own, so it checks that the total rose and not by how much.
    EXPECT_GT(LeaseTotal(1), rentOnly);

    // The window still opens for the clerk and its record becomes active; the refusal comes at the
    // save.
    TMaintnanceDetails maintenance(0, 1, 5);
    maintenance.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return maintenance.Charge()->Active(); }));
    maintenance.Charge()->FieldByName(QStringLiteral("Mantain_Description"))->SetAsString(QStringLiteral("Painting"));
    maintenance.Charge()->FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M("1"));
    maintenance.Charge()->FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("100"));
    Click(maintenance, "btnSave");
    // Taking the messages also empties the list, so the check after the delete below sees that
    // step's messages alone.
    EXPECT_FALSE(TakeMessages().isEmpty()) << "the maintenance screens' rights are not his";
    EXPECT_TRUE(server.QueryRows(QStringLiteral("SELECT Mantain_id FROM Mantenance")).isEmpty());

    TDamagesList list;
    list.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Rows()->Active(); }));
    ASSERT_EQ(list.Rows()->RecordCount(), 1);
    Click(list, "btnDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_TRUE(server.QueryRows(QStringLiteral("SELECT Damage_id FROM Damages")).isEmpty());
    // Back to the exact base, which also shows that the refused maintenance added nothing to the
    // lease.
    EXPECT_EQ(LeaseTotal(1), rentOnly);
}

TEST_P(ChargesLive, BothListsPrintInBothLanguages)
{
    vhtest::ClientSetupScope setup;
    SetupData.FirmInfo.FirmName = QStringLiteral("Varnhold Estates");
    // Inserted by SQL, past the detail windows, so the tax amounts are given by hand, for one
    // piece: 15 percent of 50 is 7.5.
    server.QueryRows(QStringLiteral(
        "Insert into Damages (Unit_ID, Damage_id, Lease_ID, Damage_date, DamageDescription_a, DamageDescription_e, "
        "Qty, Cost, Added_Tax_Perc, Added_Tax_amount) values "
        "(5, 1, 1, 20260110, 'كسر باب', 'Broken door', 1, 200, 15, 30), "
        "(6, 2, 3, 20260112, 'زجاج', 'Glass', 2, 50, 15, 7.5)"));
    server.QueryRows(QStringLiteral(
        "Insert into Mantenance (Unit_ID, Mantain_id, Lease_ID, Mantain_date, Mantain_End_Date, Mantain_Description, "
        "Qty, Cost, Added_Tax_Perc, Added_Tax_amount) values "
        "(5, 1, 1, 20260110, 20260115, 'Painting', 1, 1200, 15, 180), "
        "(6, 2, 3, 20260112, 20260120, 'Plumbing', 2, 300.5, 15, 45.075)"));
    QDir().mkpath(AppPaths().ReportsPath);
    // The English layouts carry the prefix "e". QFile::copy does not overwrite, so a layout
    // already in the folder would stay as it is.
    for (const char *name : {"12.fr3", "e12.fr3", "15.fr3", "e15.fr3"})
        QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                    AppPaths().ReportsPath + QLatin1String(name));
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    // Without VH_SCREENSHOT_DIR the PDFs go to the temporary folder, which is deleted with
    // `scratch` at the end of the test.
    const QString folder = shots.isEmpty() ? scratch.path() : shots;

    struct Case
    {
        TChargeKind kind;
        bool arabic;
        const char *file;
        // Texts that must be found in the printed PDF.
        QStringList shown;
    };
    // The totals add up the columns without the quantity: the damages cost 200 + 50 = 250.00 with
    // tax 30 + 7.5 = 37.50, and the maintenance costs 1200 + 300.5 = 1,500.50 with tax 180 +
    // 45.075 = 225.075, printed as 225.08. Maintenance has a single description column, so
    // "Painting" is expected in the Arabic list too.
    const Case cases[] = {
        {TChargeKind::Damage,
         false,
         "e12.fr3",
         {QStringLiteral("Varnhold Estates"), QStringLiteral("Damages List"), QStringLiteral("Broken door"),
          QStringLiteral("Glass"), QStringLiteral("10/01/2026"), QStringLiteral("250.00"), QStringLiteral("37.50"),
          QStringLiteral("Page 1 of 1")}},
        {TChargeKind::Damage,
         true,
         "12.fr3",
         {QStringLiteral("Varnhold Estates"), QStringLiteral("250.00"), QStringLiteral("37.50")}},
        {TChargeKind::Maintenance,
         false,
         "e15.fr3",
         {QStringLiteral("Maintenance List"), QStringLiteral("Painting"), QStringLiteral("Plumbing"),
          QStringLiteral("20/01/2026"), QStringLiteral("1,500.50"), QStringLiteral("225.08"),
          QStringLiteral("Page 1 of 1")}},
        {TChargeKind::Maintenance,
         true,
         "15.fr3",
         {QStringLiteral("Varnhold Estates"), QStringLiteral("Painting"), QStringLiteral("1,500.50")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Set before the window is built and declared ahead of it, so the language holds for the
        // window's whole life.
        vhtest::AppLanguage language(c.arabic);
        std::unique_ptr<TChargesList> form;
        if (c.kind == TChargeKind::Damage)
            form = std::make_unique<TDamagesList>();
        else
            form = std::make_unique<TMaintenanceList>();
        form->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form->Rows()->Active(); }));
        // The engine is part of the name, so the runs on the two engines do not overwrite each
        // other's files in a shared folder.
        const QString pdf = QDir(folder).filePath(QStringLiteral("%1-list-%2-%3.pdf")
                                                      .arg(c.kind == TChargeKind::Damage ? "damages" : "maintenance",
                                                           c.arabic ? "ar" : "en",
                                                           GetParam() == DbEngine::Sqlite ? "sqlite" : "postgres"));
        // A PDF left from an earlier run must not supply the text if this export fails.
        QFile::remove(pdf);
        int pages = 0;
        // Receives the finished report in place of the normal output. `pages` stays 0 if printing
        // never gets this far, which the check after the click then reports.
        SetMasterReportOutput([&](TReport &report) {
            pages = report.PageCount();
            EXPECT_EQ(QFileInfo(report.FileName()).fileName(), QLatin1String(c.file));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(*form, "btnPrint");
        // The callback holds references to variables of this loop pass, so it is removed before
        // they go out of scope.
        SetMasterReportOutput(nullptr);
        EXPECT_EQ(pages, 1);
        const QString text = PdfText(pdf);
        for (const QString &shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in\n" << text.toStdString();
        EXPECT_TRUE(TakeMessages().isEmpty());
    }
}

// Runs each test once on SQLite and once on PostgreSQL, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ChargesLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
