// The units screens against the real server on both engines: the list's SQL with its nested
// joins, a search by each filter, deleting a free unit and the server's refusal of a unit a
// lease, a damage or a maintenance row names, the rights of a clerk, a unit added and edited
// through the detail window, and the printed list in both languages. With VH_SCREENSHOT_DIR
// set, the windows and the printed lists (as PDF and PNG) are saved there.

#include "client/master/Setup_Units.h"
#include "client/master/Setup_Units_Details.h"
#include "client/master/Units_Rules.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/DialogScript.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The listed units' numbers, in order.
QList<int> Listed(TSetupUnits &form)
{
    QList<int> units;
    TClientDataSet &data = *form.Units();
    if (!data.Active())
        return {-1};
    for (data.First(); !data.Eof(); data.Next())
        units << data.FieldByName(QStringLiteral("Unit_Id"))->AsInteger();
    std::sort(units.begin(), units.end());
    return units;
}

// The folder the pictures go to: VH_SCREENSHOT_DIR, else a scratch folder.
QString PictureFolder(const QTemporaryDir &scratch)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    return folder;
}

// Answers the pick dialogs in the order they open: each picks the row whose field holds the
// value and confirms, or cancels when no row does. The real dialogs run their real queries.
struct TPickAnswers
{
    explicit TPickAnswers(QList<QPair<QString, int>> rows) : picks(std::move(rows)) {}

    QList<QPair<QString, int>> picks;
    int dialogs = 0;
    vhtest::ModalAnswer<TSearchDialog> answer{[this](TSearchDialog *dialog) {
        ++dialogs;
        const auto [field, value] = picks.isEmpty() ? qMakePair(QString(), 0) : picks.takeFirst();
        if (dialog->DataSet()->Active() && dialog->DataSet()->Locate(field, value))
            dialog->OkButton()->click();
        else
            dialog->CancelButton()->click();
    }};
};

class UnitsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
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
            "INSERT INTO Lease (Lease_ID, Estate_id, Unit_id, Tenant_id) VALUES (1, 1, 2, 1)",
            "INSERT INTO Damages (Unit_ID, Damage_id) VALUES (3, 1)",
            "INSERT INTO Mantenance (Unit_ID, Mantain_id) VALUES (4, 1)",
        };
        for (const QString &statement : seed)
            server.QueryRows(statement);
        // Unit, estate, status: free units 1 and 5, unit 2 leased, 3 damaged, 4 in maintenance.
        const int units[][3] = {{1, 1, 2}, {2, 1, 1}, {3, 2, 2}, {4, 2, 3}, {5, 2, 0}};
        for (const auto &unit : units)
            server.QueryRows(
                QStringLiteral("INSERT INTO Units (Unit_Id, Estate_ID, Status, Floor_Id, Rooms, Unit_style, "
                               "Unit_type, Unit_area, Rent_price, IS_Avalable) "
                               "VALUES (?, ?, ?, 1, 3, 1, 2, 120, 25000, 1)"),
                {unit[0], unit[1], unit[2]});
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"UnitsList.fr3", "eUnitsList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }

    void TearDown() override { SetErrorDisplayHook(nullptr); }

    QStringList unitsInTable()
    {
        return server.QueryRows(QStringLiteral("SELECT Unit_Id FROM Units ORDER BY Unit_Id"));
    }

    TLiveServer server{GetParam()};
};

// The list's SQL with its nested joins runs on the engine, and each filter lists its units.
TEST_P(UnitsLive, ListsTheUnitsWithTheirNamesAndSearchesByEachFilter)
{
    // One answerer of modal windows at a time: the message boxes', put aside while a pick
    // dialog is answered.
    std::optional<vhtest::DialogScript<QDialog>> boxes(std::in_place, [](QDialog *) {});
    TSetupUnits form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); })) << boxes->messages.join(u'\n').toStdString();
    EXPECT_EQ(Listed(form), (QList<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(form.Units()->Locate(QStringLiteral("Unit_Id"), 3));
    QStringList names;
    for (const char *field : {"StatusNameA", "StatusNameE", "Section", "Address", "EstateTypeName", "OwnerNamA",
                              "OwnerNameE", "AreaNameA", "AreaNameE"})
        names << form.Units()->FieldByName(QLatin1String(field))->AsString();
    EXPECT_EQ(names,
              (QStringList{"فارغة", "Empty", "O'Hara Street", "Street 2", "فلل", "مالك ثان", "Second Owner", "النسيم",
                           "Naseem"}));

    struct Case
    {
        const char *name;
        TUnitsFilter filter;
        QList<int> units;
    };
    const Case cases[] = {
        {"area", {"2", "0", "0", "", "0"}, {3, 4, 5}},
        {"owner", {"0", "1", "0", "", "0"}, {1, 2}},
        {"estate type", {"0", "0", "2", "", "0"}, {3, 4, 5}},
        {"section with a quote and a star", {"0", "0", "0", "O'Hara*", "0"}, {3, 4, 5}},
        {"section without a star is whole", {"0", "0", "0", "Nor", "0"}, {}},
        {"status", {"0", "0", "0", "", "2"}, {1, 3}},
        {"the empty units of area 2", {"2", "0", "0", "", "2"}, {3}},
        {"nothing filtered", {"0", "0", "0", "", "0"}, {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Child<Tx11EditButton>(form, "EArea")->setText(c.filter.area);
        Child<Tx11EditButton>(form, "EOwner")->setText(c.filter.owner);
        Child<Tx11EditButton>(form, "EType")->setText(c.filter.type);
        Child<Tx11Edit>(form, "ESection")->setText(c.filter.section);
        Child<Tx11EditButton>(form, "EStatus")->setText(c.filter.status);
        Click(form, "btnSearch");
        EXPECT_EQ(Listed(form), c.units);
    }
    // The owner picked from the active owners fills the edit and its name, and filters the list.
    boxes.reset();
    {
        TPickAnswers answers({{QStringLiteral("Owner_Id"), 1}});
        Child<Tx11EditButton>(form, "EOwner")->Button()->click();
        EXPECT_EQ(answers.dialogs, 1);
    }
    boxes.emplace([](QDialog *) {});
    EXPECT_EQ(Child<Tx11EditButton>(form, "EOwner")->text(), QStringLiteral("1"));
    EXPECT_EQ(Child<Tx11Label>(form, "LOwnerName")->Caption(), QStringLiteral("First Owner"));
    Click(form, "btnSearch");
    EXPECT_EQ(Listed(form), (QList<int>{1, 2}));
    EXPECT_EQ(boxes->messages, QStringList());
}

// A free unit is deleted on the server and leaves the list; a unit a lease, a damage or a
// maintenance row names is refused with the in-use message and stays.
TEST_P(UnitsLive, DeletesAFreeUnitAndKeepsTheUnitsInUse)
{
    vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
    TSetupUnits form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); }));
    for (const int unit : {2, 3, 4}) {
        SCOPED_TRACE(unit);
        boxes.messages.clear();
        ASSERT_TRUE(form.Units()->Locate(QStringLiteral("Unit_Id"), unit));
        Click(form, "btnDelete");
        EXPECT_EQ(boxes.messages, QStringList{kInUse});
    }
    boxes.messages.clear();
    ASSERT_TRUE(form.Units()->Locate(QStringLiteral("Unit_Id"), 5));
    Click(form, "btnDelete");
    EXPECT_EQ(boxes.messages, QStringList());
    EXPECT_EQ(Listed(form), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(unitsInTable(), (QStringList{"1", "2", "3", "4"}));
}

// A clerk who may open the list but neither edit, delete nor add is refused each with the
// permission message, and nothing changes; one without the "Open" right gets no window.
TEST_P(UnitsLive, AClerksRightsAreKept)
{
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0,
                   {vhtest::ScreenRight(SetupUnitsKey, true, false, false, false),
                    vhtest::ScreenRight(SetupUnitsDetailsKey, true, false, false, false)});
    server.AddUser(QStringLiteral("Guest"), QStringLiteral("guest pass"), group, 0,
                   {vhtest::ScreenRight(SetupUnitsKey, false, false, false, false)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
    {
        TSetupUnits form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); }));
        ASSERT_TRUE(form.Units()->Locate(QStringLiteral("Unit_Id"), 5));
        Click(form, "btnDelete");
        try {
            form.Units()->Edit();
        } catch (const EAbort &) {}
        Click(form, "btnAdd");
        EXPECT_EQ(boxes.messages, (QStringList{kNoPermission, kNoPermission, kNoPermission}));
        EXPECT_EQ(form.Units()->State(), dsBrowse);
        EXPECT_EQ(unitsInTable().size(), 5);
    }
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Guest"), QStringLiteral("guest pass")));
    boxes.messages.clear();
    ShowSetupUnits();
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TSetupUnits *>(widget), nullptr) << "a window opened";
    // The refusal says why (it used to open nothing without a word).
    EXPECT_EQ(boxes.messages, QStringList{kNoPermission});
}

// An existing unit opens with its names; its rooms changed in the window are saved.
TEST_P(UnitsLive, EditsAUnitInTheDetailWindow)
{
    vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
    TSetupUnitsDetails detail(3);
    detail.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
    EXPECT_EQ(Child<Tx11Label>(detail, "LEstateName")->Caption(), QStringLiteral("O'Hara Street"));
    EXPECT_EQ(Child<Tx11Label>(detail, "LTypeName")->Caption(), QStringLiteral("Personal"));
    EXPECT_EQ(Child<Tx11Label>(detail, "LStyleName")->Caption(), QStringLiteral("Internal"));
    EXPECT_EQ(Child<Tx11Label>(detail, "LStatusName")->Caption(), QStringLiteral("Empty"));
    EXPECT_TRUE(Child<Tx11dbCheckBox>(detail, "CBAvailable")->isChecked());
    detail.Unit()->Edit();
    detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(6);
    Click(detail, "btnSave");
    EXPECT_EQ(boxes.messages, QStringList());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Rooms, Estate_ID FROM Units WHERE Unit_Id = 3")),
              QStringList{QStringLiteral("6|2")});
}

// A negative rent price typed into the unit window is refused before it is sent, in the user's
// language, naming the price as the window labels it; the window keeps what was typed. The server
// refuses it too, whatever sends it: the window's provider without the window's check, and
// client text, which never sets the price.
TEST_P(UnitsLive, ANegativePriceIsRefusedByTheWindowAndByTheServer)
{
    const auto price = [this] {
        return server.QueryRows(QStringLiteral("SELECT Rent_price FROM Units WHERE Unit_Id = 3"));
    };
    const QStringList stored = price();
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
        TSetupUnitsDetails detail(3);
        ASSERT_TRUE(vhtest::ShowActive(detail));
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        auto *edit = Child<Tx11dbEdit>(detail, "ERentPrice");
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(edit, QStringLiteral("-5000"));
        Click(detail, "btnSave");
        EXPECT_EQ(boxes.messages,
                  QStringList{arabic ? QStringLiteral("لا يمكن أن تكون قيمة 'سعر التأجير' سالبة.")
                                     : QStringLiteral("'Unit price' cannot be negative.")});
        EXPECT_EQ(detail.Unit()->State(), dsEdit);
        EXPECT_EQ(edit->text(), QStringLiteral("-5000"));
        EXPECT_EQ(price(), stored);
    }

    // The same row through the window's provider, past the window's check.
    vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
    TSetupUnitsDetails detail(3);
    detail.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
    detail.Unit()->BeforePost = nullptr;
    detail.Unit()->Edit();
    detail.Unit()->FieldByName(QStringLiteral("Rent_price"))->SetAsCurrency(Money(-5000));
    detail.Unit()->Post();
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_TRUE(boxes.messages.first().contains(QStringLiteral("'Unit price' cannot be negative.")))
        << boxes.messages.first().toStdString();
    EXPECT_EQ(price(), stored);
    // Client text never changes the price, and makes no unit at all (a new unit is checked
    // against its estate, which only an apply does).
    struct Text
    {
        const char *sql;
        bool taken;
    };
    const Text texts[] = {
        {"UPDATE Units SET Rent_price = -5000 WHERE Unit_Id = 3", false},
        {"UPDATE Units SET Rent_price = 100 WHERE Unit_Id = 3", false},
        {"INSERT INTO Units (Unit_Id, Estate_ID, Rent_price) VALUES (20, 1, -5000)", false},
        {"INSERT INTO Units (Unit_Id, Estate_ID, Rent_price) VALUES (21, 1, '-1')", false},
        {"INSERT INTO Units (Unit_Id, Estate_ID, Rent_price) VALUES (22, 1, 1 - 2)", false},
        {"INSERT INTO Units (Unit_Id, Estate_ID, Rent_price) VALUES (23, 1, 5000)", false},
        {"INSERT INTO Units (Unit_Id, Estate_ID, Rooms) VALUES (24, 1, 2)", false},
    };
    for (const Text &text : texts)
        EXPECT_EQ(ServerExec(QLatin1String(text.sql)), text.taken) << text.sql;
    EXPECT_EQ(price(), stored);
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Unit_Id FROM Units WHERE Unit_Id >= 20 ORDER BY Unit_Id")),
              QStringList{});
}

// A new unit is numbered one above the largest unit of all estates, takes its estate, type,
// style and status from the pick dialogs and is saved as the user filled it in. Nothing is
// required: a unit without estate (0) or type saves. A
// number another workstation took in the meantime makes the server give the next free one,
// which the window shows.
TEST_P(UnitsLive, AddsNewUnits)
{
    std::optional<vhtest::DialogScript<QDialog>> boxes;
    {
        TSetupUnitsDetails detail(0);
        detail.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        TClientDataSet &unit = *detail.Unit();
        EXPECT_EQ(unit.FieldByName(QStringLiteral("Unit_Id"))->AsInteger(), 6);
        {
            TPickAnswers answers({{QStringLiteral("Estate_id"), 1},
                                  {QStringLiteral("Item_Id"), 1},
                                  {QStringLiteral("Item_Id"), 2},
                                  {QStringLiteral("Item_Id"), 2}});
            for (const char *edit : {"EEstateId", "EUnitType", "EUnitStyle", "EStatus"})
                Child<Tx11dbEditButton>(detail, edit)->Button()->click();
            EXPECT_EQ(answers.dialogs, 4);
        }
        boxes.emplace([](QDialog *) {});
        QStringList names;
        for (const char *label : {"LEstateName", "LTypeName", "LStyleName", "LStatusName"})
            names << Child<Tx11Label>(detail, label)->Caption();
        EXPECT_EQ(names, (QStringList{"North", "Family", "External", "Empty"}));
        unit.FieldByName(QStringLiteral("Rooms"))->SetAsInteger(4);
        Click(detail, "btnSave");
        EXPECT_EQ(boxes->messages, QStringList());
    }
    {
        TSetupUnitsDetails detail(0);
        detail.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        EXPECT_EQ(detail.Unit()->FieldByName(QStringLiteral("Unit_Id"))->AsInteger(), 7);
        detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(2);
        // No estate picked: the unit saves without one.
        Click(detail, "btnSave");
        EXPECT_EQ(boxes->messages, QStringList());
        EXPECT_EQ(detail.Unit()->State(), dsBrowse);
    }
    {
        // Another workstation takes number 8 while this window is open: the unit gets the next
        // free number, and the window shows it.
        TSetupUnitsDetails detail(0);
        detail.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        EXPECT_EQ(detail.Unit()->FieldByName(QStringLiteral("Unit_Id"))->AsInteger(), 8);
        server.QueryRows(QStringLiteral("INSERT INTO Units (Unit_Id, Estate_ID, Rooms) VALUES (8, 2, 1)"));
        detail.Unit()->FieldByName(QStringLiteral("Estate_ID"))->SetAsInteger(2);
        detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(5);
        Click(detail, "btnSave");
        EXPECT_EQ(boxes->messages, QStringList());
        EXPECT_EQ(detail.Unit()->FieldByName(QStringLiteral("Unit_Id"))->AsInteger(), 9);
        EXPECT_EQ(Child<QLineEdit>(detail, "EUnitId")->text(), QStringLiteral("9"));
    }
    EXPECT_EQ(
        server.QueryRows(QStringLiteral("SELECT Unit_Id, Estate_ID, Unit_type, Unit_style, Status, Rooms, IS_Avalable "
                                        "FROM Units WHERE Unit_Id > 5 ORDER BY Unit_Id")),
        // A new unit starts empty (2), the status in which a lease takes it; the one the other
        // workstation inserted past the screens keeps what it was given.
        (QStringList{"6|1|1|2|2|4|1", "7|0|<null>|<null>|2|2|1", "8|2|<null>|<null>|<null>|1|1",
                     "9|2|<null>|<null>|2|5|1"}));
}

// The list printed in each language from the real rows, saved as PDF; the windows are pictured
// too when VH_SCREENSHOT_DIR is set.
TEST_P(UnitsLive, PrintsTheListInBothLanguages)
{
    QTemporaryDir scratch;
    const QString folder = PictureFolder(scratch);
    const bool pictures = !qEnvironmentVariable("VH_SCREENSHOT_DIR").isEmpty();
    const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    vhtest::DialogScript<QDialog> boxes([](QDialog *) {});
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        vhtest::AppLanguage reading(arabic);
        TSetupUnits form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); }));
        const QString pdf = QDir(folder).filePath(QStringLiteral("units-list-%1-%2.pdf").arg(language, engine));
        QFile::remove(pdf);
        QString printed;
        SetMasterReportOutput([&](TReport &report) {
            printed = QFileInfo(report.FileName()).fileName();
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (pictures) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(form, "btnPrint");
        SetMasterReportOutput(nullptr);
        EXPECT_EQ(printed, arabic ? QStringLiteral("UnitsList.fr3") : QStringLiteral("eUnitsList.fr3"));
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_TRUE(form.isEnabled());
        if (pictures) {
            form.resize(1100, 420);
            EXPECT_TRUE(
                form.grab().save(QDir(folder).filePath(QStringLiteral("units-list-window-%1.png").arg(language))));
            TSetupUnitsDetails detail(3);
            detail.show();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
            EXPECT_TRUE(
                detail.grab().save(QDir(folder).filePath(QStringLiteral("units-detail-window-%1.png").arg(language))));
        }
    }
    EXPECT_EQ(boxes.messages, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, UnitsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
