// The lease editor against the real server on both engines: a lease made through the window with
// its estate, unit and tenant picked from the real lists, read back from the database and in a
// second window, its unit marked rented, a second lease of the unit for an overlapping period
// refused with the conflict message, and the lease ended.

#include "client/lease/Lease_Details.h"

#include "client/Common_Client.h"
#include "client/lease/Lease_Rules.h"
#include "client/master/Master_Print.h"
#include "report/Report.h"
#include "client/voucher/Lease_Voucher_Dialog.h"
#include "client/lease/Charge_Details.h"
#include "client/lease/Lease_Lines_Charges.h"
#include "client/lease/Leases_List.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Drives the lease windows against a running server and checks each result twice, on screen and by
// SQL. SetUp logs in, seeds an estate with two units and aligns the client's tax rates with the
// server's; each test then opens editors, fills them and presses their real buttons. Dialogs that
// come up meanwhile are handled by the answer member, which records message texts, picks rows by
// the key that Pick left for it and passes other dialogs to otherDialog. Tests therefore set those
// fields before the click that opens a dialog.
class LeaseEditorLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // Saved before the first ASSERT, because gtest runs TearDown even when SetUp stops early,
        // and TearDown writes this copy back to the global.
        m_savedFirm = FirmInfo;
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Unit 3 starts with Status 2, which the unit picker offers, and unit 4 with Status 1,
        // which it must leave out. The fixed keys are what the tests pick and query by.
        const QStringList seed = {
            "INSERT INTO Areas (Area_id, Area_Code, Name_a, Name_e) VALUES (1, '01', 'الروضة', 'Rawdah')",
            "INSERT INTO Estate_Types (Type_Id, Is_active, Name_a) VALUES (1, 1, 'شقق')",
            "INSERT INTO Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address) "
            "VALUES (1, 1, 1, 1, 'North', 'Street 1')",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status, Floor_Id, Rooms, Rent_price) VALUES (3, 1, 2, 1, 3, 25000)",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status, Floor_Id, Rooms, Rent_price) VALUES (4, 1, 1, 2, 3, 25000)",
            "INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active) VALUES (7, 'مستأجر', 'Tenant Seven', 1)",
            "INSERT INTO Sponsers (Sponser_id, Name_a, Name_e) VALUES (2, 'كفيل', 'Sponsor Two')",
            // The tax rates the server recomputes the lease with: VAT, tourism and municipality.
            "DELETE FROM Settings WHERE Setting_id IN (248, 250, 251)",
            "INSERT INTO Settings (Setting_id, Setting_value) VALUES (248, '15')",
            "INSERT INTO Settings (Setting_id, Setting_value) VALUES (250, '0')",
            "INSERT INTO Settings (Setting_id, Setting_value) VALUES (251, '2.5')",
        };
        // Run one by one in list order, so the old tax settings are deleted before their numbers
        // are inserted again.
        for (const QString &statement : seed)
            server.QueryRows(statement);
        // The same percentages as the client's settings, which a new lease starts from.
        FirmInfo.Taxpercentage = Money(15);
        // A default Money is zero, matching setting 250 above.
        FirmInfo.Taxpercentage2 = Money();
        FirmInfo.TaxbaladyPercent = Money::fromString(QStringLiteral("2.5"));
    }
    void TearDown() override
    {
        // The hook is global, so it is removed here to keep it from reaching into later tests.
        SetErrorDisplayHook(nullptr);
        FirmInfo = m_savedFirm;
    }

    // Opens an editor on a saved lease, or on a new one when the number is 0. It uses EXPECT
    // because gtest's fatal assertions work only in functions returning void; after a timeout the
    // form is still returned.
    std::unique_ptr<TLeaseDetails> Open(int leaseId)
    {
        auto form = std::make_unique<TLeaseDetails>(leaseId);
        form->show();
        // The lease's data may not be there when show() returns, and the tests read its fields
        // straight away.
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Lease()->Active(); })) << messages.join(u'\n').toStdString();
        return form;
    }

    // Picks the row whose key field holds the value in the next pick dialog.
    void Pick(TLeaseDetails &form, void (TLeaseDetails::*pick)(), const QString &field, int value)
    {
        // Set before the call below, since the dialog is answered while the pick method is still
        // running.
        pickField = field;
        pickValue = value;
        const int before = pickDialogs;
        (form.*pick)();
        // A picker that declines to open leaves the count unchanged, and one that opens twice
        // raises it by two; both fail here.
        EXPECT_EQ(pickDialogs, before + 1) << field.toStdString();
    }

    static int IntOf(TLeaseDetails &form, const char *field)
    {
        return form.Lease()->FieldByName(QLatin1String(field))->AsInteger();
    }
    static Money MoneyOf(TLeaseDetails &form, const char *field)
    {
        return form.Lease()->FieldByName(QLatin1String(field))->AsCurrency();
    }

    // gtest builds a new fixture for every test, so each one gets its own server object for the
    // engine being tested.
    TLiveServer server{GetParam()};
    TFirmInfo m_savedFirm;
    QStringList messages;
    QString pickField;
    int pickValue = 0;
    int pickDialogs = 0;
    // One entry per dialog in opening order, its keys joined by commas.
    QStringList pickShown; // the keys each pick dialog listed
    // Questions are answered No unless a test sets this, and it then holds for every later
    // question in that test.
    bool answerYes = false;
    // The message boxes and the pick dialogs, answered as they come.
    vhtest::ModalAnswer<QDialog> answer{[this](QDialog *dialog) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(dialog)) {
            messages << box->InfoLabel()->text();
            // A visible Yes button marks a question; any other message box is closed with OK.
            if (box->YesButton() && box->YesButton()->isVisible())
                (answerYes ? box->YesButton() : box->NoButton())->click();
            else
                box->OkButton()->click();
        } else if (auto *search = qobject_cast<TSearchDialog *>(dialog)) {
            ++pickDialogs;
            QStringList keys;
            TDataSet &rows = *search->DataSet();
            // Walking the rows leaves the cursor at the end, so the Locate below has to move it to
            // the wanted row. An inactive data set adds an empty entry, which keeps pickShown in
            // step with pickDialogs.
            if (rows.Active())
                for (rows.First(); !rows.Eof(); rows.Next())
                    keys << rows.FieldByName(pickField)->AsString();
            pickShown << keys.join(u',');
            // When the key is not listed the dialog is cancelled, so it still counts as shown but
            // nothing is picked.
            if (rows.Active() && rows.Locate(pickField, pickValue))
                search->OkButton()->click();
            else
                search->CancelButton()->click();
        } else if (otherDialog) {
            // With no handler set, an unknown dialog is left as it is.
            otherDialog(dialog);
        }
    }};
    // Any other dialog (a voucher's), when set.
    std::function<void(QDialog *)> otherDialog;
};

// Types the text over what the edit holds, as a person does, and leaves it with Tab.
void TypeOver(QWidget *edit, const QString &text)
{
    // The click gives the edit the focus that the following keys need.
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_End);
    // Shift+Home from the end selects the whole text, so the typed characters replace it instead
    // of being added to it.
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Looks through all buttons of that name and takes the first visible one, as a hidden namesake
// could not be clicked by a person. If there is none, the test is marked failed and null is
// returned.
QAbstractButton *ButtonOf(QWidget &window, const char *name)
{
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>(QLatin1String(name))) {
        if (button->isVisible())
            return button;
    }
    ADD_FAILURE() << "no visible button " << name;
    return nullptr;
}

TEST_P(LeaseEditorLive, CreatesReopensRefusesAnOverlapAndEnds)
{
    auto form = Open(0);
    ASSERT_EQ(form->Lease()->State(), dsInsert);
    Pick(*form, &TLeaseDetails::PickEstate, QStringLiteral("Estate_id"), 1);
    Pick(*form, &TLeaseDetails::PickUnit, QStringLiteral("Unit_id"), 3);
    Pick(*form, &TLeaseDetails::PickTenant, QStringLiteral("Tenant_id"), 7);
    Pick(*form, &TLeaseDetails::PickSponsor, QStringLiteral("Sponser_id"), 2);
    // Entry 1 is the second dialog, the unit picker. Unit 4 belongs to the same estate but has
    // Status 1, so only 3 may appear.
    EXPECT_EQ(pickShown.value(1), QStringLiteral("3")) << "the unit picker lists the empty units of the estate";
    TClientDataSet &lease = *form->Lease();
    // Only the start and the period are set here. Date_Out is left to the program: 12 months from
    // 20240115 gives the 20250115 expected in the stored row below.
    lease.FieldByName(QStringLiteral("Date_in"))->SetAsInteger(20240115);
    lease.FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(12);
    lease.FieldByName(QStringLiteral("Rental_Val"))->SetAsCurrency(Money(1000));
    lease.FieldByName(QStringLiteral("Ins_Val"))->SetAsCurrency(Money(500));
    form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    // A refused save would leave its text here, so the failure prints the reason before the lease
    // number is checked.
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(form->LeaseId(), 1);
    EXPECT_EQ(lease.State(), dsBrowse);

    // Saving must turn the unit's Status from 2 to 1.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Status FROM Units WHERE Unit_Id = 3")), QStringList{"1"});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Lease_ID, Unit_id, Tenant_id, Date_in, Date_Out, Lease_Period, "
                                              "Checked_Out FROM Lease")),
              QStringList{"1|3|7|20240115|20250115|12|0"});
    // The notes are stored as the Unicode text they are.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Note1, Note2, Note3 FROM Lease")),
              QStringList{LeaseNote1(QStringLiteral("شقق"), 3, QStringLiteral("North"), QStringLiteral("الروضة")) + u'|'
                          + LeaseNote2(20240115, 20250115) + u'|' + LeaseNote3()});

    // A second window loads the lease from the server, so these values cannot come from the first
    // editor's memory.
    auto reopened = Open(1);
    EXPECT_EQ(reopened->Lease()->State(), dsBrowse);
    EXPECT_EQ(IntOf(*reopened, "Unit_id"), 3);
    EXPECT_EQ(IntOf(*reopened, "Date_Out"), 20250115);
    EXPECT_EQ(IntOf(*reopened, "User_id"), TLiveServer::AdminUserId);
    // 15% of the rent of 1000 is 150 and 2.5% is 25, giving 1175. The insurance of 500 is not part
    // of this total.
    EXPECT_EQ(MoneyOf(*reopened, "Added_Tax_amount"), Money(150));
    EXPECT_EQ(MoneyOf(*reopened, "Tax_Balady_amount"), Money(25));
    EXPECT_EQ(MoneyOf(*reopened, "Rental_Total_A_Tax"), Money(1175));
    EXPECT_EQ(reopened->findChild<Tx11Label *>(QStringLiteral("LNameTenant_id"))->Caption(),
              QStringLiteral("Tenant Seven"));
    EXPECT_EQ(reopened->findChild<Tx11Label *>(QStringLiteral("LNameEstate_id"))->Caption(), QStringLiteral("North"));

    {
        SCOPED_TRACE("a second lease of the unit overlapping the first");
        auto second = Open(0);
        TClientDataSet &other = *second->Lease();
        other.FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(1);
        other.FieldByName(QStringLiteral("Unit_id"))->SetAsInteger(3);
        other.FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(7);
        // Six months from 1 June 2024 fall wholly inside the first lease, which runs from 15
        // January 2024 to 15 January 2025.
        other.FieldByName(QStringLiteral("Date_in"))->SetAsInteger(20240601);
        other.FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(6);
        second->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        EXPECT_EQ(messages, QStringList{UnitConflictText(false)});
        // The refused lease stays in insert with its data, and the count below shows that no
        // second row was stored.
        EXPECT_EQ(other.State(), dsInsert);
        EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Lease")), QStringList{"1"});
        // Emptied so that the check after End Lease counts only its own question.
        messages.clear();
    }

    answerYes = true;
    reopened->findChild<QAbstractButton *>(QStringLiteral("btnEndLease"))->click();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // Only the start is compared, as the question may go on after this text.
    EXPECT_TRUE(messages.first().startsWith(EndLeaseQuestion(false)));
    const int today = DateToDateInt(QDateTime::currentDateTime());
    // Ending replaces the agreed end date 20250115 with today's and sets Checked_Out; the unit
    // then returns to Status 2.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Checked_Out, Date_Out FROM Lease WHERE Lease_ID = 1")),
              QStringList{QStringLiteral("1|%1").arg(today)});
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Status FROM Units WHERE Unit_Id = 3")), QStringList{"2"});
    EXPECT_TRUE(reopened->Lease()->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean()) << "read back after ending";
    EXPECT_EQ(IntOf(*reopened, "Date_Out"), today);
}

// A rent voucher made from the lease editor shows in the leases list at once (no Search), and a
// damage saved in its window shows in the lease's Damages tab at once (no Refresh).
TEST_P(LeaseEditorLive, AVoucherShowsInTheListAndADamageInItsTabAtOnce)
{
    // Inserted by SQL, so the row starts with no payments and a Total_Cost of exactly 1000,
    // against which later changes show.
    server.QueryRows(
        QStringLiteral("INSERT INTO Lease (Lease_ID, Estate_id, Unit_id, Tenant_id, Trans_Date, Date_in, "
                       "Date_Out, Lease_Period, Rental_Val, Rental_Total_A_Tax, Credits, InsuranceCredits, "
                       "InsuranceDebits, Total_Cost) VALUES (5, 1, 3, 7, 20260101, 20260101, 20261231, 12, "
                       "1000, 1000, 0, 0, 0, 1000)"));
    TLeasesList list;
    list.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Leases()->Active(); }));
    ASSERT_TRUE(list.Leases()->Locate(QStringLiteral("Lease_ID"), 5));
    // Starting from zero means that the 300 seen later can only come from the voucher.
    ASSERT_EQ(list.Leases()->FieldByName(QStringLiteral("Credits"))->AsCurrency(), Money());

    // The receipt prints as it is saved: to nowhere here.
    QDir().mkpath(AppPaths().ReportsPath);
    for (const char *name : {"5.fr3", "e5.fr3"})
        QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                    AppPaths().ReportsPath + QLatin1String(name));
    SetMasterReportOutput([](TReport &) {});
    auto form = Open(5);
    ASSERT_TRUE(vhtest::ShowActive(*form));
    int vouchers = 0;
    // Receives every dialog that is neither a message box nor a pick list. Those that are not
    // vouchers are rejected so that they cannot hold up the test.
    otherDialog = [&](QDialog *dialog) {
        auto *voucher = qobject_cast<TLeaseVoucherDialog *>(dialog);
        if (!voucher) {
            dialog->reject();
            return;
        }
        ++vouchers;
        // The typing is put off to the voucher's own event loop, once this handler has returned.
        // Passing the voucher as context drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, voucher, [voucher] {
            TypeOver(voucher->findChild<QWidget *>(QStringLiteral("xCredits")), QStringLiteral("300"));
            QTest::mouseClick(ButtonOf(*voucher, "btnSave"), Qt::LeftButton);
            // A voucher still open after saving is closed with Escape; otherwise the click on
            // btnCollect would not return.
            if (voucher->isVisible())
                QTest::keyClick(voucher, Qt::Key_Escape);
        });
    };
    QTest::mouseClick(ButtonOf(*form, "btnCollect"), Qt::LeftButton);
    ASSERT_EQ(vouchers, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Compared as a number, so the way an engine writes the amount as text does not matter.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Credits FROM Lease WHERE Lease_ID = 5")).value(0).toDouble(),
              300);
    EXPECT_TRUE(vhtest::WaitUntil([&] {
        // Locates lease 5 on each try, because a reload of the list may move its current row.
        return list.Leases()->Locate(QStringLiteral("Lease_ID"), 5)
            && list.Leases()->FieldByName(QStringLiteral("Credits"))->AsCurrency() == Money(300);
    })) << "the list shows the paid amount without a Search";

    // A damage added from the lease's tab.
    auto *tab = form->findChild<TLeaseChargesTab *>(QStringLiteral("TabDamages"));
    ASSERT_NE(tab, nullptr);
    // The tab must start empty for a row count of 1 to prove that the new damage arrived.
    ASSERT_EQ(tab->Grid()->model()->rowCount(), 0);
    auto *tabs = form->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    // Index 1 is the second tab; the next check confirms that it is the damages tab.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    ASSERT_TRUE(tab->isVisible());
    QTest::mouseClick(ButtonOf(*form, "btnDamagesAdd"), Qt::LeftButton);
    TChargeDetails *damage = nullptr;
    // The damage window is searched for among the visible top-level windows, since the click does
    // not hand it back.
    ASSERT_TRUE(vhtest::WaitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<TChargeDetails *>(top); found && found->isVisible())
                damage = found;
        }
        return damage != nullptr;
    }));
    ASSERT_TRUE(vhtest::ShowActive(*damage));
    TypeOver(damage->findChild<QWidget *>(QStringLiteral("EDescriptionE")), QStringLiteral("Broken window"));
    TypeOver(damage->findChild<QWidget *>(QStringLiteral("EQty")), QStringLiteral("1"));
    TypeOver(damage->findChild<QWidget *>(QStringLiteral("ECost")), QStringLiteral("250"));
    QTest::mouseClick(ButtonOf(*damage, "btnSave"), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return tab->Grid()->model()->rowCount() == 1; }))
        << "the tab shows the saved damage without a Refresh";
    // Queries the database on every call, so the wait below compares the editor with the current
    // total, not an earlier copy.
    const auto storedTotal = [&] {
        return server.QueryRows(QStringLiteral("SELECT Total_Cost FROM Lease WHERE Lease_ID = 5")).value(0).toDouble();
    };
    // A damage of 1 at 250 must raise the total above 1000. The exact figure is left open, and the
    // editor is then held to whatever was stored.
    EXPECT_GT(storedTotal(), 1000);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return MoneyOf(*form, "Total_Cost").toDouble() == storedTotal(); }))
        << "Total All shows the stored total without a Refresh: " << MoneyOf(*form, "Total_Cost").toDouble();
    damage->close();
    // Removes the print hook, which is global like the error hook.
    SetMasterReportOutput(nullptr);
}

// Recalc Lease in the editor: the editor and the open list show the lease's figures as the server
// stored them, without a Refresh. A second open of the lease brings its editor to the front.
TEST_P(LeaseEditorLive, RecalcShowsTheStoredFiguresAndALeaseOpensInOneEditor)
{
    // Stored before the rates: its tax and totals are those of no tax.
    server.QueryRows(
        QStringLiteral("INSERT INTO Lease (Lease_ID, Estate_id, Unit_id, Tenant_id, Trans_Date, Date_in, "
                       "Date_Out, Lease_Period, Rental_Val, Rental_Total_A_Tax, Credits, InsuranceCredits, "
                       "InsuranceDebits, Total_Cost) VALUES (5, 1, 3, 7, 20260101, 20260101, 20261231, 12, "
                       "1000, 1000, 0, 0, 0, 1000)"));
    // ShowLeaseDetails places its editor in an MDI area, so this test needs a main window that has
    // one.
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1200, 800);
    ASSERT_TRUE(vhtest::ShowActive(main));
    TLeasesList list;
    list.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Leases()->Active(); }));
    // Returns -1 when lease 5 is not in the list, a value that no expected total equals, so a wait
    // goes on until the row is there.
    const auto listTotal = [&] {
        return list.Leases()->Locate(QStringLiteral("Lease_ID"), 5)
            ? list.Leases()->FieldByName(QStringLiteral("Rental_Total_A_Tax"))->AsCurrency()
            : Money(-1);
    };
    ASSERT_EQ(listTotal(), Money(1000));

    ShowLeaseDetails(5);
    ASSERT_EQ(area->subWindowList().size(), 1);
    // The subwindow owns the editor, so the test keeps a plain pointer and must not delete it.
    auto *form = qobject_cast<TLeaseDetails *>(area->subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form->Lease()->Active(); }));
    // The editor's figures are compared right after this click without waiting, while the list is
    // given time to follow.
    QTest::mouseClick(ButtonOf(*form, "btnRecalcLease"), Qt::LeftButton);
    const QStringList stored =
        server
            .QueryRows(
                QStringLiteral("SELECT Rental_Total_A_Tax, Added_Tax_amount, Total_Cost FROM Lease WHERE Lease_ID = 5"))
            .value(0)
            .split(u'|');
    // QueryRows joins a row's columns with a bar; three parts confirm that the row was found
    // before they are used.
    ASSERT_EQ(stored.size(), 3);
    // The row was inserted with a total equal to its rent of 1000, so a larger one shows that the
    // seeded rates were applied.
    EXPECT_GT(stored.value(0).toDouble(), 1000);
    EXPECT_EQ(MoneyOf(*form, "Rental_Total_A_Tax").toDouble(), stored.value(0).toDouble());
    EXPECT_EQ(MoneyOf(*form, "Added_Tax_amount").toDouble(), stored.value(1).toDouble());
    EXPECT_EQ(MoneyOf(*form, "Total_Cost").toDouble(), stored.value(2).toDouble());
    EXPECT_TRUE(vhtest::WaitUntil([&] { return listTotal().toDouble() == stored.value(0).toDouble(); }))
        << "the list shows the recomputed total without a Refresh: " << listTotal().toDouble();

    // Another window in front, then the lease opened again: its one editor comes back.
    auto *other = area->addSubWindow(new QWidget);
    other->show();
    // Takes the activation away from the editor, so the last check can tell whether opening the
    // lease again brings it back.
    area->setActiveSubWindow(other);
    ShowLeaseDetails(5);
    // Counts only visible lease editors; the plain widget added above fails the cast and adds 0.
    int editors = 0;
    for (QMdiSubWindow *window : area->subWindowList())
        editors += qobject_cast<TLeaseDetails *>(window->widget()) && !window->isHidden() ? 1 : 0;
    EXPECT_EQ(editors, 1);
    // The editor's parent is the subwindow that wraps it, which is what the area reports as
    // active.
    EXPECT_EQ(area->activeSubWindow(), form->parentWidget());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Runs every test above once per engine, passing the engine to the server member through GetParam.
INSTANTIATE_TEST_SUITE_P(Engines, LeaseEditorLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
