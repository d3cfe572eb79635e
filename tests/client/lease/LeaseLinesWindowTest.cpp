// The lease's line tabs offscreen against a fake server: what they open for a lease, a new
// service row's values, the checks of a service row and the rights behind every change, a row
// the server refuses (kept, reported, the lease not recomputed), the confirmation before a
// service row leaves the grid, and the damage and maintenance lists' actions. With
// VH_SCREENSHOT_DIR set, each tab is saved there in each language.

#include "client/lease/Lease_Lines.h"
#include "client/Common_Types_Client.h"
#include "client/lease/Lease_Lines_Charges.h"
#include "client/lease/Lease_Lines_Services.h"

#include "client/Common_Client.h"
#include "client/DM.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the three line tabs against a fake server that keeps tables in memory, answers method
// calls and records them. A test opens the tabs on the seeded rows, acts through buttons, keys or
// the dataset, then compares three things: the messages collected from the boxes, the rows left on
// the client and on the server, and the recorded recompute calls. Rights, user and percentages are
// global state that the fixture sets before each test. Message boxes are answered from inside the
// click that opens them, so results can be checked right after it.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
constexpr int kLease = 7;
constexpr int kUnit = 12;
// A date as a yyyymmdd number. Adding a few days to it stays valid only within January: kDateIn +
// 22 is 20260123.
constexpr int kDateIn = 20260101;

Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// The columns of Bills_c as the fake server delivers them. The key is unit and row number without
// the lease, which is why a new row has to avoid numbers used by other leases of the same unit.
TFieldDefs ServiceFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Unit_ID"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Lease_ID"), ftInteger);
    fields.Add(QStringLiteral("Row_id"), ftSmallint).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Service_id"), ftSmallint);
    fields.Add(QStringLiteral("Service_date"), ftInteger);
    fields.Add(QStringLiteral("Service_dateH"), ftInteger);
    fields.Add(QStringLiteral("Service_time"), ftSmallint);
    fields.Add(QStringLiteral("Qty"), ftCurrency);
    fields.Add(QStringLiteral("Cost"), ftCurrency);
    fields.Add(QStringLiteral("User_id"), ftSmallint);
    // These six come last, and ServiceRow fills them by position.
    for (const char *name : {"Added_Tax_Perc", "Added_Tax_amount", "Added_Tax_Perc2", "Added_Tax_amount2",
                             "Tax_Balady_Perc", "Tax_Balady_amount"})
        fields.Add(QLatin1String(name), ftCurrency);
    return fields;
}

// One row in the exact column order of ServiceFields, 16 values in all; adding or moving a field
// there means changing this list too. The date is 20260105 with its Hijri twin, and the row
// belongs to user 2, unlike the user 3 the tests run as.
QVariantList ServiceRow(int rowId, int serviceId, const char *qty, const char *cost)
{
    const auto money = [](const char *text) { return QVariant::fromValue(M(text)); };
    return {kUnit,      kLease,     rowId,       serviceId, kDateIn + 4, SwitchCalendar(kDateIn + 4),
            900,        money(qty), money(cost), 2,         money("15"), money("0"),
            money("0"), money("0"), money("0"),  money("0")};
}

// Columns shared by damages and maintenance, which differ in the names of the number and date
// fields and in their text fields. Rows are given by position: unit, number, lease, date, the
// texts, quantity, cost.
TFieldDefs ChargeFields(const char *id, const char *date, QStringList descriptions)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Unit_ID"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QLatin1String(id), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Lease_ID"), ftInteger);
    fields.Add(QLatin1String(date), ftInteger);
    // All of these are text, including the maintenance end date, so its seeded row passes that
    // date as a string.
    for (const QString &name : descriptions)
        fields.Add(name, ftString, 250);
    fields.Add(QStringLiteral("Qty"), ftCurrency);
    fields.Add(QStringLiteral("Cost"), ftCurrency);
    return fields;
}

class LeaseLinesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything is overwritten, since TearDown puts both values back.
        m_savedRights = ScreenRights();
        m_savedUser = UserInfo().User_id;
        // Differs from the user 2 of the seeded rows, so a new row carrying 3 shows that it took
        // the current user.
        UserInfo().User_id = 3;
        // Three different values, so each percentage field of a new row can be traced to its own
        // setting.
        FirmInfo.Taxpercentage = M("15");
        FirmInfo.Taxpercentage2 = M("5");
        FirmInfo.TaxbaladyPercent = M("2.5");
        // Errors shown through ShowError are answered and noted like other boxes, which lets the
        // tests compare their text.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        // Names for services 3 and 4 only, the same two that the count answer below accepts.
        fake().SetTable(QStringLiteral("ServicesList"),
                        [] {
                            TFieldDefs names;
                            names.Add(QStringLiteral("item_id"), ftSmallint).ProviderFlags |= pfInKey;
                            names.Add(QStringLiteral("name_a"), ftString, 50);
                            names.Add(QStringLiteral("name_e"), ftString, 50);
                            return names;
                        }(),
                        {{3, QStringLiteral("كهرباء"), QStringLiteral("Electricity")},
                         {4, QStringLiteral("مياه"), QStringLiteral("Water")}});
        // Rows numbered 1 to 3, which matches the next number 4 the fake server answers by
        // default.
        fake().SetTable(QStringLiteral("Lease_DetailsdbService"), ServiceFields(),
                        {ServiceRow(1, 3, "1", "100"), ServiceRow(2, 4, "2", "30"), ServiceRow(3, 3, "1", "12.5")});
        fake().SetTable(QStringLiteral("Lease_DetailsdbDamages"),
                        ChargeFields("Damage_id", "Damage_date",
                                     {QStringLiteral("DamageDescription_a"), QStringLiteral("DamageDescription_e")}),
                        {{kUnit, 5, kLease, kDateIn + 10, QStringLiteral("باب مكسور"), QStringLiteral("Broken door"),
                          QVariant::fromValue(Money(1)), QVariant::fromValue(Money(250))}});
        fake().SetTable(
            QStringLiteral("Lease_DetailsdbMaint"),
            ChargeFields("Mantain_id", "Mantain_date",
                         {QStringLiteral("Mantain_End_Date"), QStringLiteral("Mantain_Description")}),
            {{kUnit, 9, kLease, kDateIn + 20, QString::number(kDateIn + 22), QStringLiteral("Air conditioner"),
              QVariant::fromValue(Money(1)), QVariant::fromValue(Money(400))}});
        // Answers by method name. Encoded parameters are decoded first, so the tests depend on the
        // condition sent and not on its encoding.
        calls().Answer = [this](const QString &method, const QJsonArray &params) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID")) {
                // The next number is asked for with two conditions, one on the unit and one on the
                // lease. Separate answers let a test make them differ.
                const QString criteria = LetterPairDecode(params[2].toString());
                return QJsonArray{criteria.contains(QStringLiteral("Unit_ID")) ? nextInUnit : nextInLease};
            }
            // List 11 holds services 3 and 4.
            static const QRegularExpression listed(QStringLiteral("Item_id=[34]\\)"));
            // The pattern needs the digit followed directly by the closing bracket: "Item_id=3)"
            // counts 1, while "Item_id=8)" or "Item_id=30)" counts 0.
            if (method == QStringLiteral("TMethodAdmin.DCount"))
                return QJsonArray{DecodeFreeText(params[1].toString()).contains(listed) ? 1 : 0};
            // Whatever field is looked up, the reply is the lease's start date as text; a new
            // lookup in the tabs would need its own branch here.
            if (method == QStringLiteral("TMethodAdmin.DLookup"))
                return QJsonArray{QString::number(kDateIn)};
            // A count of 0 is an answer, not a failure.
            if (method == QStringLiteral("TMethodAdmin.ErrorMessage"))
                return QJsonArray{QString()};
            // Other methods succeed, including the recompute, so only a test's own refusals make a
            // step fail.
            return QJsonArray{true};
        };
        SetRights(true, true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
        UserInfo().User_id = m_savedUser;
    }

    // Replaces the whole list of rights. The first three flags are for the lease editor's screen,
    // the last only for adding on the two detail screens, whose other rights stay granted. That
    // makes it possible to tell which screen's right an action follows.
    void SetRights(bool canAdd, bool canEdit, bool canDelete, bool chargesAdd = true)
    {
        ScreenRights() = {vhtest::ScreenRight(LeaseLinesScreenKey, true, canAdd, canEdit, canDelete),
                          vhtest::ScreenRight(QStringLiteral("Damages_Details"), true, chargesAdd, true, true),
                          vhtest::ScreenRight(QStringLiteral("Maintenance_Details"), true, chargesAdd, true, true)};
    }

    // Opens the tabs on the seeded lease. The caller owns the window, so it closes at the end of
    // the test or of the loop pass.
    std::unique_ptr<TLeaseLines> Open()
    {
        auto lines = std::make_unique<TLeaseLines>();
        lines->resize(900, 320);
        lines->show();
        lines->LoadLeaseLines(kLease, kUnit);
        return lines;
    }

    // Checks that the button exists and is enabled before clicking, because Qt ignores click() on
    // a disabled button and the test would fail later for no visible reason.
    void Click(QWidget &parent, const char *name)
    {
        auto *button = parent.findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    // The lease numbers the server was asked to recompute, in order.
    QList<int> Recomputed()
    {
        // Reads the recorder from the start of the test or from its last clearing, so the result
        // covers all earlier actions and not just the latest one.
        QList<int> leases;
        for (const auto &call : server.Link().Recorder.Calls)
            if (call.Method == QStringLiteral("TMethodAdmin.UpdateLease_TenantCRedits"))
                leases << call.Params[0].toInt();
        return leases;
    }

    // Hands over the messages and empties the list, so each check sees only what was shown since
    // the one before.
    QStringList TakeMessages() { return std::exchange(messages, {}); }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    vhtest::ClientSetupScope setup;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int m_savedUser = 0;
    // Both start at 4, as if no other lease of the unit held rows; a test raises nextInUnit to
    // play an earlier lease.
    int nextInLease = 4;
    int nextInUnit = 4;
    bool answerYes = true;
    QStringList messages;
    // Notes the text first, then answers. A box with a visible Yes button is a question and gets
    // the answer set in answerYes; another box is closed with OK.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        if (box->YesButton() && box->YesButton()->isVisible())
            (answerYes ? box->YesButton() : box->NoButton())->click();
        else
            box->OkButton()->click();
    }};
};

// The three tabs open the lease's rows on their providers, the services first; lease 0 leaves
// them empty.
TEST_F(LeaseLinesWindow, TheTabsOpenTheLeasesRows)
{
    auto lines = Open();
    ASSERT_EQ(lines->count(), 3);
    EXPECT_EQ(lines->currentIndex(), 0);
    EXPECT_EQ(lines->tabText(0), QStringLiteral("Expenses"));
    EXPECT_EQ(lines->tabText(1), QStringLiteral("Damages"));
    EXPECT_EQ(lines->tabText(2), QStringLiteral("Maintenance"));
    QStringList sent;
    for (const auto &call : calls().Calls)
        if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
            sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
    // The comparison is exact and ordered: the list of services first, then the rows in tab order.
    // An extra statement, or one sent twice, fails here.
    EXPECT_EQ(sent,
              (QStringList{
                  QStringLiteral("ServicesList:Select item_id, name_a,name_e from Lists Where   List_id=11"),
                  QStringLiteral("Lease_DetailsdbService:Select * From Bills_c Where   ( Lease_ID =  7 ) Order "
                                 "By Row_id;"),
                  QStringLiteral("Lease_DetailsdbDamages:Select  * From [Damages] Where ( Lease_ID =  7 )"),
                  QStringLiteral("Lease_DetailsdbMaint:Select  * From [Mantenance] Where ( Lease_ID =  7 )"),
              }));
    TClientDataSet &services = *lines->ServicesTab()->Services();
    EXPECT_EQ(services.RecordCount(), 3);
    // Row 2 is service 4 with quantity 2 at 30. The names and the gross are not among the columns
    // the server sends, so these checks cover what the client adds: "Water" from the list, and 2 ×
    // 30 = 60.
    ASSERT_TRUE(services.Locate(QStringLiteral("Row_id"), 2));
    EXPECT_EQ(services.FieldByName(QStringLiteral("ServiceNameE"))->AsString(), QStringLiteral("Water"));
    EXPECT_EQ(services.FieldByName(QStringLiteral("ServiceNameA"))->AsString(), QStringLiteral("مياه"));
    EXPECT_EQ(services.FieldByName(QStringLiteral("Gross"))->AsCurrency(), M("60"));
    EXPECT_EQ(lines->DamagesTab()->Rows()->RecordCount(), 1);
    EXPECT_EQ(lines->MaintenanceTab()->Rows()->RecordCount(), 1);

    // Loading lease 0 over an open lease has to close the old rows rather than leave them visible.
    lines->LoadLeaseLines(0, 0);
    EXPECT_FALSE(services.Active());
    EXPECT_FALSE(lines->DamagesTab()->Rows()->Active());
    // Looked up directly, since the Click helper would fail on a disabled button.
    EXPECT_FALSE(lines->findChild<QAbstractButton *>(QStringLiteral("btnServicesAdd"))->isEnabled());
    EXPECT_TRUE(TakeMessages().isEmpty());
}

// A new row takes the next number (rows 1 to 3: 4), quantity 1, today, the user and the three
// percentages; saved with its tax of one unit, it is applied and the lease recomputed.
TEST_F(LeaseLinesWindow, ANewServiceIsNumberedSavedAndTheLeaseRecomputed)
{
    auto lines = Open();
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &services = *tab.Services();
    Click(tab, "btnServicesAdd");
    // Add only starts the row on the client; it is not sent before Save.
    ASSERT_EQ(services.State(), dsInsert);
    const auto integer = [&](const char *field) { return services.FieldByName(QLatin1String(field))->AsInteger(); };
    const auto money = [&](const char *field) { return services.FieldByName(QLatin1String(field))->AsCurrency(); };
    EXPECT_EQ(integer("Row_id"), 4);
    EXPECT_EQ(integer("Lease_ID"), kLease);
    EXPECT_EQ(integer("Unit_ID"), kUnit);
    EXPECT_EQ(integer("Service_date"), DateToDateInt(QDateTime::currentDateTime()));
    EXPECT_EQ(integer("Service_dateH"), SwitchCalendar(integer("Service_date")));
    EXPECT_EQ(integer("User_id"), 3);
    EXPECT_EQ(money("Qty"), Money(1));
    EXPECT_EQ(money("Added_Tax_Perc"), M("15"));
    EXPECT_EQ(money("Added_Tax_Perc2"), M("5"));
    EXPECT_EQ(money("Tax_Balady_Perc"), M("2.5"));
    EXPECT_EQ(tab.Grid()->SelectedIndex(), 4) << "the new row starts at the service number";

    services.FieldByName(QStringLiteral("Service_id"))->SetAsInteger(3);
    services.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(Money(3));
    services.FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("80.03"));
    // The name follows as soon as the number is set, before anything is saved.
    EXPECT_EQ(services.FieldByName(QStringLiteral("ServiceNameE"))->AsString(), QStringLiteral("Electricity"));
    Click(tab, "btnServicesSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(services.State(), dsBrowse);
    // No pending change is left, so the next save would not send this row again.
    EXPECT_EQ(services.ChangeCount(), 0);
    // 80.03 at 15% is exactly 12.0045; multiplied by the quantity 3 it would be 36.0135. The gross
    // does use the quantity: 3 × 80.03 = 240.09.
    EXPECT_EQ(money("Added_Tax_amount"), M("12.0045")) << "the tax of one unit, whatever the quantity";
    EXPECT_EQ(money("Gross"), M("240.09"));
    // Read from the fake server's table to show that the row arrived there; column 2 is Row_id.
    const QList<QVariantList> rows = fake().Rows(QStringLiteral("Lease_DetailsdbService"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.last()[2].toInt(), 4);
    EXPECT_EQ(Recomputed(), QList<int>{kLease});

    // Another lease of the unit holds the next numbers: the row takes the unit's next.
    nextInUnit = 9;
    // The lease alone would still give 4, so 9 shows that the larger of the two numbers is taken.
    Click(tab, "btnServicesAdd");
    EXPECT_EQ(integer("Row_id"), 9);
    Click(tab, "btnServicesCancel");
}

// Each refused row stays in editing with its message; nothing reaches the server and the lease
// is not recomputed.
TEST_F(LeaseLinesWindow, ARefusedServiceStaysInTheGrid)
{
    // Each case has one fault and is otherwise valid; the start day itself is an accepted date, so
    // it cannot be what refuses the others.
    const struct
    {
        const char *name;
        int service, date;
        const char *qty, *cost; // nullptr: left empty
        QString message;
    } cases[] = {
        {"no service", 0, kDateIn, "1", "10", QStringLiteral("Incorrect service")},
        {"a service list 11 does not hold", 8, kDateIn, "1", "10", QStringLiteral("Incorrect service")},
        {"before the lease", 3, 20251231, "1", "10",
         QStringLiteral("Illegal service date: 31/12/2025 is before the lease's start date 01/01/2026.")},
        {"no date", 3, 0, "1", "10", QStringLiteral("Illegal service date: the service has no date.")},
        {"quantity 0", 3, kDateIn, "0", "10", QStringLiteral("Incorrect quantity.")},
        {"no cost", 3, kDateIn, "1", nullptr, QStringLiteral("Incorrect cost.")},
        {"a negative cost", 3, kDateIn, "1", "-5", QStringLiteral("Incorrect cost.")},
    };
    auto lines = Open();
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &services = *tab.Services();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Click(tab, "btnServicesAdd");
        services.FieldByName(QStringLiteral("Service_id"))->SetAsInteger(c.service);
        services.FieldByName(QStringLiteral("Service_date"))->SetAsInteger(c.date);
        services.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M(c.qty));
        // Left unset when nullptr, so the field stays empty instead of becoming 0, which would be
        // accepted as a cost.
        if (c.cost)
            services.FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M(c.cost));
        Click(tab, "btnServicesSave");
        // Exactly one message per refusal. The date messages say more than the plain rule text:
        // they name both dates, or state that the date is missing.
        EXPECT_EQ(TakeMessages(), QStringList{c.message});
        EXPECT_EQ(services.State(), dsInsert);
        EXPECT_EQ(services.FieldByName(QStringLiteral("Service_id"))->AsInteger(), c.service);
        // Drops the refused row, so the next case starts from a browsing dataset with a fresh row.
        Click(tab, "btnServicesCancel");
    }
    // Covers all cases together: the refusals came from the client's checks, before anything was
    // applied.
    EXPECT_EQ(fake().ApplyCalls, 0);
    EXPECT_TRUE(Recomputed().isEmpty());
    EXPECT_EQ(services.RecordCount(), 3);
}

// The server refuses the row: its reason is shown, the row stays as typed for the next save,
// and the lease is not recomputed. A refused delete brings the row back, again without a
// recomputation.
TEST_F(LeaseLinesWindow, ARowTheServerRefusesIsKeptAndTheLeaseNotRecomputed)
{
    auto lines = Open();
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &services = *tab.Services();
    // Row 2 passes the client's own checks and is turned down only when applied. The refusal stays
    // in force for the delete further down.
    fake().RefuseRow(QStringLiteral("Lease_DetailsdbService"), QStringLiteral("Row_id"), 2,
                     QStringLiteral("the row is locked"));
    ASSERT_TRUE(services.Locate(QStringLiteral("Row_id"), 2));
    services.Edit();
    services.FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M("45"));
    Click(tab, "btnServicesSave");
    const QStringList shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    // Only the reason is looked for, so the wording around it may change freely.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("the row is locked"))) << shown[0].toStdString();
    EXPECT_TRUE(Recomputed().isEmpty());
    EXPECT_GT(services.ChangeCount(), 0) << "the change is kept for the next save";
    // Finds the row again before reading it, so the check does not depend on where the failed save
    // left the cursor.
    ASSERT_TRUE(services.Locate(QStringLiteral("Row_id"), 2));
    EXPECT_EQ(services.FieldByName(QStringLiteral("Cost"))->AsCurrency(), M("45"));
    // Discards the kept edit, so the delete below starts from the row as the server has it.
    services.CancelUpdates();

    ASSERT_TRUE(services.Locate(QStringLiteral("Row_id"), 2));
    Click(tab, "btnServicesDelete");
    // The delete button asks no question, so the single message is the server's refusal.
    EXPECT_EQ(TakeMessages().size(), 1);
    EXPECT_TRUE(services.Locate(QStringLiteral("Row_id"), 2)) << "the row came back";
    EXPECT_EQ(services.RecordCount(), 3);
    EXPECT_TRUE(Recomputed().isEmpty());
}

// Without the right on the lease editor's screen, adding, editing and deleting a service end
// with the permission message and change nothing.
TEST_F(LeaseLinesWindow, ServiceRowsFollowTheRights)
{
    const struct
    {
        const char *name;
        bool add, edit, del;
        // Acts on the dataset or on the tab. Editing has no button, so that case calls Edit() as
        // typing in the grid would need to.
        std::function<void(TClientDataSet &, QWidget &)> act;
    } cases[] = {
        {"add", false, true, true,
         [](TClientDataSet &, QWidget &tab) {
             tab.findChild<QAbstractButton *>(QStringLiteral("btnServicesAdd"))->click();
         }},
        {"edit", true, false, true,
         [](TClientDataSet &db, QWidget &) {
             // The refused edit shows its message and then aborts by exception; it is caught here
             // so the checks after it can run.
             try {
                 db.Edit();
             } catch (const EAbort &) {}
         }},
        {"delete", true, true, false,
         [](TClientDataSet &, QWidget &tab) {
             tab.findChild<QAbstractButton *>(QStringLiteral("btnServicesDelete"))->click();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the tabs are built, so the window knows these rights from the start.
        SetRights(c.add, c.edit, c.del);
        auto lines = Open();
        TClientDataSet &services = *lines->ServicesTab()->Services();
        c.act(services, *lines->ServicesTab());
        EXPECT_EQ(TakeMessages(), QStringList{kNoPermission});
        // The refused action must not leave a half-started row or edit behind.
        EXPECT_EQ(services.State(), dsBrowse);
        EXPECT_EQ(services.RecordCount(), 3);
    }
    EXPECT_EQ(fake().ApplyCalls, 0);
    EXPECT_TRUE(Recomputed().isEmpty());
}

// Ctrl+Delete in the grid asks first: No keeps the row, Yes deletes it, applies and recomputes.
TEST_F(LeaseLinesWindow, TheGridAsksBeforeDeletingAService)
{
    auto lines = Open();
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &services = *tab.Services();
    ASSERT_TRUE(services.Locate(QStringLiteral("Row_id"), 3));
    answerYes = false;
    // Sent as a key press to the grid, because the question belongs to this route; the tab's
    // delete button does not ask.
    QTest::keyClick(tab.Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(services.RecordCount(), 3);
    answerYes = true;
    QTest::keyClick(tab.Grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(services.RecordCount(), 2);
    EXPECT_EQ(fake().Rows(QStringLiteral("Lease_DetailsdbService")).size(), 2);
    // A single entry for the whole test: the answer No caused no recomputation, and Yes caused
    // exactly one.
    EXPECT_EQ(Recomputed(), QList<int>{kLease});
}

// The damage and maintenance lists: Add and a double click open the detail window under the
// detail screen's "Add" right; Delete asks nothing, applies and recomputes under the lease
// editor's "Delete" right; a refused delete brings the row back without a recomputation; Print
// prints the current row's invoice with the editor's options.
TEST_F(LeaseLinesWindow, DamageAndMaintenanceActions)
{
    struct Opened
    {
        int id, lease, unit;
        // Needed to compare the lists of opened windows as a whole.
        bool operator==(const Opened &) const = default;
    };
    const struct
    {
        const TLeaseChargeKind &kind;
        const char *provider, *idField;
        int id;
    } kinds[] = {
        {LeaseDamagesKind(), "Lease_DetailsdbDamages", "Damage_id", 5},
        {LeaseMaintenanceKind(), "Lease_DetailsdbMaint", "Mantain_id", 9},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.provider);
        QList<Opened> opened;
        QList<QPair<int, int>> printed;
        // A copy, so the callbacks are replaced for this tab alone while the provider, names and
        // rules stay those of the real kind.
        TLeaseChargeKind kind = k.kind;
        // Notes the request instead of opening the detail window, which would hold up the test.
        kind.showDetails = [&](int id, int lease, int unit) { opened.append({id, lease, unit}); };
        kind.print = [&](int lease, int id, const TInvoiceOptions &options) {
            EXPECT_TRUE(options.arabic);
            EXPECT_TRUE(options.design);
            printed.append({lease, id});
        };
        // Button names are built from the kind, as in "btnDamages" plus "Delete".
        const QString prefix = QStringLiteral("btn") + QLatin1String(kind.objectName);
        const auto click = [&](TLeaseChargesTab &tab, const char *button) {
            tab.findChild<QAbstractButton *>(prefix + QLatin1String(button))->click();
        };
        TLeaseChargesTab tab(kind);
        tab.resize(800, 240);
        tab.show();
        // Stands in for the lease editor; the print callback above checks that these options reach
        // it.
        tab.SetInvoiceOptions([] { return TInvoiceOptions{true, true, false}; });
        tab.Load(kLease, kUnit);
        ASSERT_EQ(tab.Rows()->RecordCount(), 1);

        // Only adding on the detail screens is taken away. The lease editor's rights stay
        // complete, so the refusals below must come from the detail screen's right.
        SetRights(true, true, true, false);
        click(tab, "Add");
        // Called directly to see the abort itself. With the Add click before it, this makes the
        // two permission messages expected next.
        EXPECT_THROW(tab.OpenRow(), EAbort);
        EXPECT_EQ(TakeMessages(), (QStringList{kNoPermission, kNoPermission}));
        EXPECT_TRUE(opened.isEmpty());
        SetRights(true, true, true, true);
        click(tab, "Add");
        const QRect cell = tab.Grid()->visualRect(tab.Grid()->model()->index(0, 1));
        // A real double click in the first row, sent to the viewport because that is where the
        // grid receives mouse events.
        QTest::mouseDClick(tab.Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        // Add passes number 0 for a new entry, the double click the number of the row, both with
        // the lease and the unit.
        EXPECT_EQ(opened, (QList<Opened>{{0, kLease, kUnit}, {k.id, kLease, kUnit}}));
        click(tab, "Print");
        EXPECT_EQ(printed, (QList<QPair<int, int>>{{kLease, k.id}}));

        // The detail screens still grant deletion here, so the refusal shows that the lease
        // editor's right decides.
        SetRights(true, true, false);
        click(tab, "Delete");
        EXPECT_EQ(TakeMessages(), QStringList{kNoPermission});
        SetRights(true, true, true);
        fake().RefuseRow(QLatin1String(k.provider), QLatin1String(k.idField), k.id, QStringLiteral("locked"));
        click(tab, "Delete");
        EXPECT_EQ(TakeMessages().size(), 1);
        EXPECT_EQ(tab.Rows()->RecordCount(), 1) << "the row came back";
        EXPECT_TRUE(Recomputed().isEmpty());
        // Lifts the refusal so that the same click now succeeds on the row that came back.
        fake().ClearRefusals();
        click(tab, "Delete");
        EXPECT_TRUE(TakeMessages().isEmpty()) << "no question is asked";
        EXPECT_EQ(tab.Rows()->RecordCount(), 0);
        EXPECT_TRUE(fake().Rows(QLatin1String(k.provider)).isEmpty());
        EXPECT_EQ(Recomputed(), QList<int>{kLease});
        // Empties the record for the second kind, whose check for no recomputation would otherwise
        // find this one's.
        calls().Calls.clear();
    }
}

TEST_F(LeaseLinesWindow, ScreenshotsOfTheTabsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const struct
    {
        bool arabic;
        const char *suffix;
        QStringList titles;
    } cases[] = {
        {false, "en", {QStringLiteral("Expenses"), QStringLiteral("Damages"), QStringLiteral("Maintenance")}},
        {true, "ar", {QStringLiteral("المصروفات"), QStringLiteral("التلفيات"), QStringLiteral("الصيانة")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        // Set before the tabs are opened, so their titles and direction are built in this
        // language. It is declared first and therefore outlives the window of the same pass.
        vhtest::AppLanguage language(c.arabic);
        auto lines = Open();
        EXPECT_EQ(lines->layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        const char *names[] = {"expenses", "damages", "maintenance"};
        for (int page = 0; page < 3; ++page) {
            lines->setCurrentIndex(page);
            EXPECT_EQ(lines->tabText(page), c.titles[page]);
            // Without the folder the titles and the direction are still checked; only the pictures
            // are left out.
            if (shots.isEmpty())
                continue;
            const QString file =
                QStringLiteral("lease-lines-%1-%2.png").arg(QLatin1String(names[page]), QLatin1String(c.suffix));
            // The folder has to exist already: saving does not create it, and a failed save fails
            // the test.
            EXPECT_TRUE(lines->grab().save(QDir(shots).filePath(file)));
        }
    }
    // Opening and switching tabs must not raise a box in either language.
    EXPECT_TRUE(TakeMessages().isEmpty());
}

} // namespace
