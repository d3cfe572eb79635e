// The leases list against the real server on both engines: the contract query with each filter,
// a delete the server refuses (a lease with a voucher) and one it makes (the unit freed), ending a
// lease from the list, and the list printed in both languages. With VH_SCREENSHOT_DIR set, the
// window and the printed lists (as PDF and PNG) are saved there.

#include "client/lease/Leases_List.h"
#include "client/lease/Leases_List_Rules.h"

#include "client/master/Master_Print.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Compared with the shown message as a whole string, so it must match letter for letter, spelling
// included.
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");

// Reads the ids of the leases the window now holds by walking its own dataset, not the database,
// so it tells whether the window took up a change. The walk leaves the cursor past the last row: a
// test that acts on one lease after calling this must Locate it again.
QList<int> Listed(TLeasesList &form)
{
    QList<int> leases;
    TClientDataSet &data = *form.Leases();
    // A dataset that is not open gives {-1}, which no seeded lease has, so a query that failed is
    // not taken for a search that found nothing.
    if (!data.Active())
        return {-1};
    for (data.First(); !data.Eof(); data.Next())
        leases << data.FieldByName(QStringLiteral("Lease_ID"))->AsInteger();
    // Sorted so that the expected lists don't depend on the order in which an engine returns the
    // rows.
    std::sort(leases.begin(), leases.end());
    return leases;
}

// Each test gets its own fixture, with its own server object, seed and empty message list. The
// tests can therefore delete and end leases without regard to one another.
class LeasesListLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The login comes before the seed and the seed before any window opens. A failed ASSERT here
    // ends the set-up, and gtest then skips the test's body.
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Tenant 7 holds lease 1, tenant 8 leases 2 and 3; estate 1 has leases 1 and 2, estate 2
        // has lease 3. A filter on the tenant thus splits the leases as {1} and {2, 3}, one on the
        // estate as {1, 2} and {3}, and the result shows which table was filtered. Rows come after
        // the rows whose ids they name.
        const QStringList seed = {
            "INSERT INTO Owners (Owner_Id, Name_a, Name_e, Is_active) VALUES (1, 'مالك أول', 'First Owner', 1)",
            "INSERT INTO Owners (Owner_Id, Name_a, Name_e, Is_active) VALUES (2, 'مالك ثان', 'Second Owner', 1)",
            "INSERT INTO Estate_Types (Type_Id, Is_active, Name_a) VALUES (1, 1, 'شقق')",
            "INSERT INTO Estate_Types (Type_Id, Is_active, Name_a) VALUES (2, 1, 'فلل')",
            "INSERT INTO Areas (Area_id, Area_Code, Name_a, Name_e) VALUES (1, '01', 'الروضة', 'Rawdah')",
            "INSERT INTO Areas (Area_id, Area_Code, Name_a, Name_e) VALUES (2, '02', 'النسيم', 'Naseem')",
            "INSERT INTO Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address) "
            "VALUES (1, 1, 1, 1, 'North', 'Street 1')",
            "INSERT INTO Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address) "
            "VALUES (2, 2, 2, 2, 'O''Hara Street', 'Street 2')",
            "INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Religion_id, Job_ID, Nation_id, Id_type, Area_id) "
            "VALUES (7, 'سالم', 'Salem', 2, 3, 1, 1, 1)",
            "INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Religion_id, Job_ID, Nation_id, Id_type, Area_id) "
            "VALUES (8, 'نورة', 'Noura', 1, 4, 2, 2, 2)",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (1, 1, 1)",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (2, 1, 1)",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (3, 2, 2)",
            // Lease 1 runs on unit 1 and has a voucher; 2 runs on unit 2; 3 ended on unit 3.
            "INSERT INTO Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Rental_Val, "
            "Rental_Total_A_Tax, Checked_Out) VALUES (1, 20260101, 1, 1, 7, 20260101, 20261231, 12000, 13800, 0)",
            "INSERT INTO Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Rental_Val, "
            "Rental_Total_A_Tax, Checked_Out) VALUES (2, 20260201, 1, 2, 8, 20260201, 20270131, 9000, 10350, 0)",
            "INSERT INTO Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Rental_Val, "
            "Rental_Total_A_Tax, Checked_Out) VALUES (3, 20250101, 2, 3, 8, 20250101, 20251231, 7000, 8050, 1)",
            "INSERT INTO Vouchers (Voucher_id, Voucher_type, Lease_ID, Tenant_id, Unit_id, Credits, Debits) "
            "VALUES (1, 0, 1, 7, 1, 500, 0)",
        };
        for (const QString &statement : seed)
            server.QueryRows(statement);
        // QFile::copy does not create folders, so the reports folder is made first. Nor does it
        // overwrite: a layout already there is kept and the copy's false result is of no concern.
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"LeaseList.fr3", "eLeaseList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }

    // gtest calls this even when SetUp stopped at a failed ASSERT, so the hook never outlasts the
    // test.
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    TLiveServer server{GetParam()};
    // Declared before the answerer that appends to it, and so destroyed after it.
    QStringList messages;
    // Answers the message boxes the windows open, which would otherwise wait for a user. The text
    // is stored before the click, so messages holds the questions as well as the errors, in the
    // order they appeared.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        // A question is accepted with Yes. A box without a Yes button, or with a hidden one, is
        // closed with OK.
        if (box->YesButton() && box->YesButton()->isVisible())
            box->YesButton()->click();
        else
            box->OkButton()->click();
    }};
};

// The contract query with its joins runs on the engine, and each filter lists its leases.
TEST_P(LeasesListLive, SearchesByEachFilter)
{
    TLeasesList form;
    form.show();
    // The rows are not there as soon as show() returns, so the test waits for the dataset to open.
    // If it never does, the messages collected so far are printed as the reason.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); })) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Listed(form), (QList<int>{1, 2, 3}));

    // One search and the leases it must list. A null edit types nothing and a null radio chooses
    // nothing; with both null the search runs on the cleared panel.
    struct Case
    {
        const char *name;
        const char *edit; // a code edit, or the section
        QString value;
        const char *radio;
        QList<int> leases;
    };
    // The area case tells two columns apart: tenant 8 is in area 2 and holds leases 2 and 3, but
    // only lease 3 is on an estate in area 2, so {3} proves that the estate's area is meant. The
    // last case follows a chosen radio button, so it also proves that Clear resets the buttons.
    const Case cases[] = {
        {"religion", "xReligionID", "2", nullptr, {1}},
        {"job", "xJobId", "4", nullptr, {2, 3}},
        {"nationality", "xNationID", "1", nullptr, {1}},
        {"identity type", "xIDType", "2", nullptr, {2, 3}},
        {"area of the estate", "xAreaID", "2", nullptr, {3}},
        {"owner", "xOwnerID", "1", nullptr, {1, 2}},
        {"estate type", "xEstateType", "2", nullptr, {3}},
        {"section with a quote and a star", "SectionName", "O'Hara*", nullptr, {3}},
        {"unit status", "statusId", "1", nullptr, {1, 2}},
        {"tenant", "xtenantID", "8", nullptr, {2, 3}},
        {"contract date", "TransDate", "20260201", nullptr, {2}},
        {"start date", "XstartDate", "20260101", nullptr, {1}},
        {"end date", "xEndDate", "20251231", nullptr, {3}},
        {"checked out", nullptr, {}, "rbcheckedout", {3}},
        {"running", nullptr, {}, "rbRunning", {1, 2}},
        {"nothing", nullptr, {}, nullptr, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same window serves all the cases and filters add up with And. Religion 2 left over
        // from the first case would leave job 4 with no lease at all, as tenant 7 has the one and
        // tenant 8 the other.
        Click(form, "btnClear");
        if (c.edit)
            Child<QLineEdit>(form, c.edit)->setText(c.value);
        if (c.radio)
            Child<QRadioButton>(form, c.radio)->setChecked(true);
        Click(form, "btnSearch");
        EXPECT_EQ(Listed(form), c.leases);
    }
    // No search may raise a message box, not even one that was answered and closed.
    EXPECT_EQ(messages, QStringList());
}

// A lease with a voucher is refused with the server's in-use message and stays; a lease without
// vouchers or lines is deleted, leaves the list and frees its unit. End Lease ends a running lease
// today, frees its unit and the list shows it ended.
TEST_P(LeasesListLive, DeletesAndEndsLeases)
{
    TLeasesList form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
    // The buttons act on the dataset's current row, so the lease is located before each click.
    ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 1));
    Click(form, "btnDelete");
    // The first message is the question before the delete, left out of the comparison. Exactly one
    // more must follow, the refusal.
    EXPECT_EQ(messages.mid(1), QStringList{kInUse});
    EXPECT_EQ(Listed(form), (QList<int>{1, 2, 3}));

    messages.clear();
    ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 2));
    Click(form, "btnDelete");
    // One message means that only the question was asked and no error came after it.
    EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Listed(form), (QList<int>{1, 3}));
    // Read from the database: the unit was seeded with status 1, and the delete must have set it
    // to 2.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Status FROM Units WHERE Unit_Id = 2")), QStringList{"2"});

    messages.clear();
    // Lease 1 is still there because its delete was refused above, and Listed has moved the
    // cursor, so it is located anew.
    ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 1));
    Click(form, "btnEndLease");
    EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    const QString today = QString::number(DateToDateInt(QDateTime::currentDateTime()));
    // QueryRows gives one string per row with the fields joined by a bar, here "1|" followed by
    // today's date integer.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Checked_Out, Date_Out FROM Lease WHERE Lease_ID = 1")),
              QStringList{QStringLiteral("1|") + today});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Status FROM Units WHERE Unit_Id = 1")), QStringList{"2"});
    // The window's own row is checked too: it was loaded with 20261231, so today's date can only
    // show if the list was read again after the lease ended.
    ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 1));
    EXPECT_EQ(form.Leases()->FieldByName(QStringLiteral("Date_Out"))->AsInteger(), today.toInt()) << "read again";
}

// The list printed in each language from the real rows, saved as PDF; the window is pictured too
// when VH_SCREENSHOT_DIR is set.
TEST_P(LeasesListLive, PrintsTheListInBothLanguages)
{
    // Deleted with its contents when the test ends, so without the screenshots folder nothing is
    // kept.
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        // Set before the window is built and restored after it is destroyed, so the window spends
        // its whole life in one language.
        vhtest::AppLanguage reading(arabic);
        TLeasesList form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
        const QString pdf = QDir(folder).filePath(QStringLiteral("leases-list-%1-%2.pdf").arg(language, engine));
        // A PDF kept from an earlier run would satisfy the size check below even if nothing were
        // printed now.
        QFile::remove(pdf);
        QString printed;
        // Takes the finished report in place of the usual output. The layout's name is noted here,
        // so printed stays empty, and the check below fails, if the click never gets as far as a
        // report.
        SetMasterReportOutput([&](TReport &report) {
            printed = QFileInfo(report.FileName()).fileName();
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(form, "btnPrint");
        // The handler refers to locals of this pass of the loop, so it is removed before they go
        // out of scope.
        SetMasterReportOutput(nullptr);
        EXPECT_EQ(printed, arabic ? QStringLiteral("LeaseList.fr3") : QStringLiteral("eLeaseList.fr3"));
        // A missing file has size 0, so this catches an export that wrote nothing as well as a
        // nearly empty one.
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_TRUE(form.isEnabled());
        if (!shots.isEmpty()) {
            EXPECT_TRUE(
                form.grab().save(QDir(folder).filePath(QStringLiteral("leases-list-window-%1.png").arg(language))));
        }
    }
    EXPECT_EQ(messages, QStringList());
}

// Runs every test above once on SQLite and once on PostgreSQL, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, LeasesListLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
