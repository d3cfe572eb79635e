// The lease editor offscreen against a fake server: a new lease's defaults, the taxes recomputed
// as the rent and percentages change, the period and end date on leaving their edits, the
// pickers and date buttons, the save's
// calls in order, the refusals that keep the lease in editing, a save the server refuses, the
// rights of each toolbar command in both languages and ending a lease. With VH_SCREENSHOT_DIR
// set, the editor is saved there new and filled in both languages.

#include "client/lease/Lease_Details.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/lease/Lease_Lines.h"
#include "client/lease/Lease_Rules.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
const QString kNoPermissionArabic = QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة");
const QString kRemarksProvider = QStringLiteral("Lease_Detailsss");

// The lease's columns as the server gives them.
TFieldDefs LeaseFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Lease_ID"), ftInteger).ProviderFlags |= pfInKey;
    for (const char *name : {"Trans_Date", "Estate_id", "Tenant_id", "Lease_Date", "Date_in", "Date_Out", "PayDate"})
        fields.Add(QLatin1String(name), ftInteger);
    for (const char *name : {"Unit_id", "Sponser_ID", "Lease_Period", "Pay_Way", "User_id"})
        fields.Add(QLatin1String(name), ftSmallint);
    fields.Add(QStringLiteral("Phone_No"), ftString, 50);
    for (const char *name : {"Rental_Val", "Ins_Val", "Credits", "InsuranceCredits", "InsuranceDebits",
                             "Added_Tax_Perc", "Added_Tax_amount", "Added_Tax_Perc2", "Added_Tax_amount2",
                             "Tax_Balady_Perc", "Tax_Balady_amount", "Rental_Total_A_Tax", "Total_Cost"})
        fields.Add(QLatin1String(name), ftCurrency);
    fields.Add(QStringLiteral("Checked_Out"), ftBoolean);
    for (const char *name : {"remark", "Note1", "Note2", "Note3"})
        fields.Add(QLatin1String(name), ftMemo);
    return fields;
}

// A row of the lease's columns: the given values, 0 (or empty, or False) for the others.
QVariantList LeaseRow(const QVariantMap &values)
{
    QVariantList row;
    const TFieldDefs fields = LeaseFields();
    for (const TFieldDef &def : fields) {
        if (values.contains(def.Name) && def.DataType == ftCurrency)
            row << QVariant::fromValue(Money::fromString(values.value(def.Name).toString()));
        else if (values.contains(def.Name))
            row << values.value(def.Name);
        else if (def.DataType == ftMemo || def.DataType == ftString)
            row << QVariant();
        else if (def.DataType == ftBoolean)
            row << false;
        else if (def.DataType == ftCurrency)
            row << QVariant::fromValue(Money());
        else
            row << 0;
    }
    return row;
}

// A saved lease of unit 3 for tenant 7 from 15 January 2024 for a year.
QVariantMap SavedLease()
{
    return {
        {"Lease_ID", 5},           {"Trans_Date", 20240110},  {"Estate_id", 1},          {"Unit_id", 3},
        {"Tenant_id", 7},          {"Sponser_ID", 2},         {"Date_in", 20240115},     {"Date_Out", 20250115},
        {"Lease_Period", 12},      {"Rental_Val", 1000},      {"Ins_Val", 500},          {"Added_Tax_Perc", 15},
        {"Added_Tax_amount", 150}, {"Tax_Balady_Perc", 2.5},  {"Tax_Balady_amount", 25}, {"Rental_Total_A_Tax", 1175},
        {"Total_Cost", 1175},      {"InsuranceCredits", 500}, {"Note1", "first"},        {"Note2", "second"},
        {"Note3", "third"}};
}

// The line tabs' data sets, empty: the editor's own steps are what these tests look at.
void SetEmptyLineTables(FakeProvider &fake)
{
    TFieldDefs names;
    names.Add(QStringLiteral("item_id"), ftSmallint).ProviderFlags |= pfInKey;
    names.Add(QStringLiteral("name_a"), ftString, 50);
    names.Add(QStringLiteral("name_e"), ftString, 50);
    fake.SetTable(QStringLiteral("ServicesList"), names);
    auto lines = [](const char *key, const char *date, const QStringList &more) {
        TFieldDefs fields;
        fields.Add(QStringLiteral("Unit_ID"), ftInteger).ProviderFlags |= pfInKey;
        fields.Add(QLatin1String(key), ftInteger).ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Lease_ID"), ftInteger);
        fields.Add(QLatin1String(date), ftInteger);
        for (const QString &name : more)
            fields.Add(name, name.startsWith(QLatin1String("Serv")) ? ftInteger : ftString, 250);
        for (const char *money : {"Qty", "Cost", "Added_Tax_Perc", "Added_Tax_amount"})
            fields.Add(QLatin1String(money), ftCurrency);
        return fields;
    };
    fake.SetTable(QStringLiteral("Lease_DetailsdbService"),
                  lines("Row_id", "Service_date", {QStringLiteral("Service_id"), QStringLiteral("Service_dateH")}));
    fake.SetTable(QStringLiteral("Lease_DetailsdbDamages"),
                  lines("Damage_id", "Damage_date",
                        {QStringLiteral("DamageDescription_a"), QStringLiteral("DamageDescription_e")}));
    fake.SetTable(QStringLiteral("Lease_DetailsdbMaint"),
                  lines("Mantain_id", "Mantain_date",
                        {QStringLiteral("Mantain_End_Date"), QStringLiteral("Mantain_Description")}));
}

TFieldDefs RemarkFields()
{
    TFieldDefs fields;
    for (const char *name : {"Section", "Estatesadress", "AreaName", "AreaNameE", "unittype"})
        fields.Add(QLatin1String(name), ftString, 100);
    return fields;
}

int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

class LeaseEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        m_savedFirm = FirmInfo;
        m_savedUser = UserInfo().User_id;
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {LeaseRow(SavedLease())});
        SetEmptyLineTables(fake());
        fake().SetTable(kRemarksProvider, RemarkFields(),
                        {{QStringLiteral("North"), QStringLiteral("Street 1"), QStringLiteral("الروضة"),
                          QStringLiteral("Rawdah"), QStringLiteral("شقق")}});
        calls().Answer = [this](const QString &method, const QJsonArray &params) -> QJsonArray {
            NoteApplies();
            const QString name = method.section(u'.', 1);
            if (name == QStringLiteral("SetProviderSQLEncr")) {
                if (LetterPairDecode(params[0].toString()) == LeaseDetailsKey)
                    events << QStringLiteral("open lease");
                return {true};
            }
            if (name == QStringLiteral("Get_Next_ID"))
                return {nextId};
            // The unit picker asks whether the estate has an empty unit before it opens.
            if (name == QStringLiteral("DCount"))
                return {emptyUnits};
            if (name == QStringLiteral("DLookup")) {
                // Every unit is in estate 1 unless the test says otherwise.
                if (LetterPairDecode(params[0].toString()) == QStringLiteral("Units"))
                    return {QString::number(unitEstate)};
                return {QString(QStringLiteral("name of ") + DecodeFreeText(params[2].toString()))};
            }
            if (name == QStringLiteral("ErrorMessage"))
                return {serverError};
            QStringList args;
            for (const QJsonValue &param : params)
                args << param.toVariant().toString();
            if (name == QStringLiteral("CheckUnitStatus") || name == QStringLiteral("ChangeUnitStatus")
                || name == QStringLiteral("UpdateLease_TenantCRedits") || name == QStringLiteral("EndUnitLease"))
                events << name + u'(' + args.join(u',') + u')';
            if (name == QStringLiteral("CheckUnitStatus"))
                return {unitFree};
            if (name == QStringLiteral("EndUnitLease"))
                return {endAccepted};
            return {true};
        };
        FirmInfo.Taxpercentage = Money(15);
        FirmInfo.Taxpercentage2 = Money();
        FirmInfo.TaxbaladyPercent = Money::fromString(QStringLiteral("2.5"));
        UserInfo().User_id = 4;
        SetRights({});
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
        FirmInfo = m_savedFirm;
        UserInfo().User_id = m_savedUser;
    }

    // Every right on the editor and the voucher screens but the ones named "key:operation".
    void SetRights(const QStringList &denied)
    {
        auto right = [&](const char *key) {
            auto has = [&](const char *operation) {
                return !denied.contains(QLatin1String(key) + u':' + QLatin1String(operation));
            };
            return vhtest::ScreenRight(QLatin1String(key), has("Open"), has("Add"), has("Edit"), has("Delete"));
        };
        ScreenRights() = {right("Lease_Details"),  right("Voucher_Collect"), right("Voucher_Insur_Collect"),
                          right("Voucher_Outlay"), right("Voucher_Adjust"),  right("Voucher_Insur_Outlay"),
                          right("Print_Invoice")};
    }

    // The applies the fake provider took since the last call are events too.
    void NoteApplies()
    {
        for (; applies < fake().ApplyCalls; ++applies)
            events << QStringLiteral("apply");
    }

    std::unique_ptr<TLeaseDetails> Open(int leaseId)
    {
        auto form = std::make_unique<TLeaseDetails>(leaseId);
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Lease()->Active(); }));
        return form;
    }

    // Opened as the program opens it: a window of the main window's MDI area (on a 1366x768
    // screen).
    static TLeaseDetails *OpenInArea(QMdiArea &area, int leaseId)
    {
        area.resize(1250, 700);
        area.show();
        auto *form = new TLeaseDetails(leaseId);
        area.addSubWindow(form)->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Lease()->Active(); }));
        QCoreApplication::processEvents();
        return form;
    }

    // Fills what a new lease needs to be saved.
    static void FillNewLease(TLeaseDetails &form)
    {
        TClientDataSet &lease = *form.Lease();
        lease.FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(1);
        lease.FieldByName(QStringLiteral("Unit_id"))->SetAsInteger(3);
        lease.FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(7);
        lease.FieldByName(QStringLiteral("Date_in"))->SetAsInteger(20240115);
        lease.FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(12);
        lease.FieldByName(QStringLiteral("Rental_Val"))->SetAsCurrency(Money(1000));
    }

    static Money MoneyOf(TLeaseDetails &form, const char *field)
    {
        return form.Lease()->FieldByName(QLatin1String(field))->AsCurrency();
    }
    static int IntOf(TLeaseDetails &form, const char *field)
    {
        return form.Lease()->FieldByName(QLatin1String(field))->AsInteger();
    }

    void ClearLog()
    {
        NoteApplies();
        events.clear();
        messages.clear();
        calls().Calls.clear();
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    TFirmInfo m_savedFirm;
    int m_savedUser = 0;
    int nextId = 21;
    int emptyUnits = 1; // what DCount answers: the empty units of the estate
    int applies = 0;
    bool unitFree = true;
    int unitEstate = 1;
    bool endAccepted = true;
    bool answerYes = false;
    QString serverError;
    QStringList events;
    QStringList messages;
    QList<bool> noFocused; // per question: No was the default button
    int calendarPick = 0; // the day the calendar is answered with
    QList<int> calendarStarts; // the day each calendar opened on
    vhtest::ModalAnswer<QDialog> answer{[this](QDialog *dialog) {
        if (auto *calendar = qobject_cast<TTFormCalendar *>(dialog)) {
            calendarStarts << calendar->CurrentDate();
            calendar->SetCurrentDate(calendarPick);
            calendar->Ok();
            return;
        }
        auto *box = qobject_cast<TPellix11FormMsg *>(dialog);
        if (!box)
            return;
        messages << box->InfoLabel()->text();
        if (box->YesButton() && box->YesButton()->isVisible()) {
            noFocused << box->NoButton()->isDefault();
            (answerYes ? box->YesButton() : box->NoButton())->click();
        } else {
            box->OkButton()->click();
        }
    }};
};

// A new lease takes the server's next number, today's date, the user and the settings'
// percentages; everything else is 0 and its line tabs are empty.
TEST_F(LeaseEditorWindow, NewLeaseStartsFromTheSettings)
{
    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    auto form = Open(0);
    EXPECT_EQ(form->Lease()->State(), dsInsert);
    EXPECT_EQ(IntOf(*form, "Lease_ID"), 21);
    EXPECT_EQ(IntOf(*form, "Trans_date"), Today());
    EXPECT_EQ(IntOf(*form, "User_id"), 4);
    EXPECT_EQ(MoneyOf(*form, "Added_Tax_Perc"), Money(15));
    EXPECT_EQ(MoneyOf(*form, "Added_Tax_Perc2"), Money());
    EXPECT_EQ(MoneyOf(*form, "Tax_Balady_Perc"), Money::fromString(QStringLiteral("2.5")));
    for (const char *field : {"Rental_Val", "Ins_Val", "Added_Tax_amount", "Added_Tax_amount2", "Tax_Balady_amount",
                              "Rental_Total_A_Tax", "Total_Cost", "InsuranceCredits", "InsuranceDebits"})
        EXPECT_EQ(MoneyOf(*form, field), Money()) << field;
    for (const char *field : {"Unit_id", "Tenant_id", "Sponser_ID", "Date_in", "Date_Out", "Lease_Period"})
        EXPECT_EQ(IntOf(*form, field), 0) << field;
    EXPECT_FALSE(form->Lease()->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean());
    EXPECT_EQ(form->Lines()->LeaseId(), 0) << "a lease not saved yet has no lines";
    // While the lease is being edited it is saved or cancelled, not closed or printed.
    for (const char *enabled : {"btnSave", "btnUndo", "btnRefresh", "btnCollect"})
        EXPECT_TRUE(Child<QAbstractButton>(*form, enabled)->isEnabled()) << enabled;
    for (const char *disabled : {"btnExit", "btnPrintLease", "btnRecalcLease"})
        EXPECT_FALSE(Child<QAbstractButton>(*form, disabled)->isEnabled()) << disabled;
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Opening a new lease needs "Add", changing a saved one "Edit", each refused with the message in
// the user's language.
TEST_F(LeaseEditorWindow, AddAndEditNeedTheirRights)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        const QString refusal = arabic ? kNoPermissionArabic : kNoPermission;
        ClearLog();
        SetRights({QStringLiteral("Lease_Details:Add")});
        auto added = Open(0);
        EXPECT_EQ(added->Lease()->State(), dsBrowse);
        EXPECT_EQ(messages, QStringList{refusal});

        ClearLog();
        SetRights({QStringLiteral("Lease_Details:Edit")});
        auto saved = Open(5);
        try {
            saved->Lease()->Edit();
        } catch (const EAbort &) {}
        EXPECT_EQ(saved->Lease()->State(), dsBrowse);
        EXPECT_EQ(messages, QStringList{refusal});
    }
}

// The rent and the percentages recompute their amounts and the lease total as they change; the
// amounts themselves recompute nothing. A rent brought to 0 leaves the VAT amount until saved.
TEST_F(LeaseEditorWindow, TaxesFollowTheRentAndPercentages)
{
    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    auto form = Open(0);
    TClientDataSet &lease = *form->Lease();
    struct Step
    {
        const char *name;
        const char *field;
        const char *value;
        const char *vat, *tourism, *balady, *total;
    };
    const Step steps[] = {
        {"rent 1000 with 15, 0 and 2.5", "Rental_Val", "1000", "150", "0", "25", "1175"},
        {"tourism percentage 5", "Added_Tax_Perc2", "5", "150", "50", "25", "1225"},
        {"an amount typed over recomputes nothing", "Added_Tax_amount", "1", "1", "50", "25", "1225"},
        {"municipality 3", "Tax_Balady_Perc", "3", "1", "50", "30", "1081"},
        {"a fraction of a ten-thousandth goes to the even digit", "Rental_Val", "0.0010", "0.0002", "0.0000", "0.0000",
         "0.0012"},
        {"rent 0 keeps the VAT amount", "Rental_Val", "0", "0.0002", "0", "0", "0.0002"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        lease.FieldByName(QLatin1String(step.field))->SetAsCurrency(Money::fromString(QLatin1String(step.value)));
        EXPECT_EQ(MoneyOf(*form, "Added_Tax_amount"), Money::fromString(QLatin1String(step.vat)));
        EXPECT_EQ(MoneyOf(*form, "Added_Tax_amount2"), Money::fromString(QLatin1String(step.tourism)));
        EXPECT_EQ(MoneyOf(*form, "Tax_Balady_amount"), Money::fromString(QLatin1String(step.balady)));
        EXPECT_EQ(MoneyOf(*form, "Rental_Total_A_Tax"), Money::fromString(QLatin1String(step.total)));
    }
}

// Leaving the period or a date edit gives the end date from the period, or the period from the
// dates (the days dropped).
TEST_F(LeaseEditorWindow, LeavingTheDatesCompletesThePeriodOrEndDate)
{
    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    auto form = Open(0);
    TClientDataSet &lease = *form->Lease();
    struct Case
    {
        const char *name;
        const char *edit;
        int dateIn, period, dateOut;
        int expectedPeriod, expectedOut;
    };
    const Case cases[] = {
        {"start without period or end", "EDate_in", 20240115, 0, 0, 0, 0},
        {"period 12 from the 15th", "ELease_Period", 20240115, 12, 0, 12, 20250115},
        {"period from the dates, days dropped", "EDate_Out", 20240115, 0, 20250114, 11, 20250114},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lease.FieldByName(QStringLiteral("Date_in"))->SetAsInteger(c.dateIn);
        lease.FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(c.period);
        lease.FieldByName(QStringLiteral("Date_Out"))->SetAsInteger(c.dateOut);
        auto *edit = Child<Tx11dbEdit>(*form, c.edit);
        ASSERT_TRUE(edit->OnExit);
        edit->OnExit(edit);
        EXPECT_EQ(IntOf(*form, "Lease_Period"), c.expectedPeriod);
        EXPECT_EQ(IntOf(*form, "Date_Out"), c.expectedOut);
    }
    EXPECT_EQ(Child<Tx11dbEdit>(*form, "EDate_Out")->text(), QStringLiteral("14/01/2025"));
}

// The pickers list the estates, the empty units of the chosen estate, the tenants and the
// sponsors (their names in the user's language); a pick puts the lease into editing, takes the
// key and shows the name. The unit picker needs an estate and leaves the rent alone.
TEST_F(LeaseEditorWindow, PickersTakeTheirKeysAndNames)
{
    struct Pick
    {
        QString sql, key, display;
    };
    QList<Pick> asked;
    SetQueryPicker(
        [&](const QString &sql, const QString &keyField, const QString &displayField, QString &text, int &key) {
            asked.append({sql, keyField, displayField});
            key = 9;
            text = QStringLiteral("picked ") + keyField;
            return true;
        });
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        QVariantMap noEstate = SavedLease();
        noEstate.insert(QStringLiteral("Estate_id"), 0);
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {LeaseRow(noEstate)});
        auto form = Open(5);
        asked.clear();
        form->PickUnit();
        EXPECT_TRUE(asked.isEmpty()) << "no estate, no unit list";
        EXPECT_EQ(form->Lease()->State(), dsBrowse);
        // An empty picker says why instead of opening on nothing (or not at all, without a word):
        // no estate picked yet, then an estate without an empty unit.
        EXPECT_EQ(messages,
                  QStringList{arabic ? QStringLiteral("من فضلك اختر العقار أولاً: الوحدات المعروضة هي "
                                                      "الوحدات الفارغة في العقار.")
                                     : QStringLiteral("Please select the estate first: the units offered "
                                                      "are the estate's empty units.")});
        messages.clear();

        form->PickEstate();
        EXPECT_EQ(form->Lease()->State(), dsEdit);
        emptyUnits = 0;
        form->PickUnit();
        EXPECT_EQ(asked.size(), 1) << "no empty unit, no unit list";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QStringLiteral("(9)"))) << messages.first().toStdString();
        messages.clear();
        emptyUnits = 1;
        form->PickUnit();
        form->PickTenant();
        form->PickSponsor();
        const QString name = arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
        ASSERT_EQ(asked.size(), 4);
        const Pick expected[] = {
            {QStringLiteral("Select [Estates].[Estate_id] , [Estates].[Section] , [Estates].[Address]  From [Estates]"),
             QStringLiteral("Estate_id"), QStringLiteral("Section")},
            {QStringLiteral("Select [Units].[Unit_id] , [Units].[Floor_id] , [Units].[Rooms] , [Units].[Rent_price]  "
                            "From [Units] Where(Status=2)and  (Estate_id =9)"),
             QStringLiteral("Unit_id"), QStringLiteral("Floor_id")},
            {QStringLiteral("Select [Tenants].[Tenant_id] , [Tenants].[Name_a] , [Tenants].[Name_e]  From [Tenants]"),
             QStringLiteral("Tenant_id"), name},
            {QStringLiteral(
                 "Select [Sponsers].[Sponser_id] , [Sponsers].[Name_a] , [Sponsers].[Name_e]  From [Sponsers]"),
             QStringLiteral("Sponser_id"), name},
        };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(asked[i].sql, expected[i].sql);
            EXPECT_EQ(asked[i].key, expected[i].key);
            EXPECT_EQ(asked[i].display, expected[i].display);
        }
        for (const char *field : {"Estate_id", "Unit_id", "Tenant_id", "Sponser_ID"})
            EXPECT_EQ(IntOf(*form, field), 9) << field;
        EXPECT_EQ(MoneyOf(*form, "Rental_Val"), Money(1000));
        EXPECT_EQ(Child<Tx11Label>(*form, "LNameEstate_id")->Caption(), QStringLiteral("picked Estate_id"));
        EXPECT_EQ(Child<Tx11Label>(*form, "LNameTenant_id")->Caption(), QStringLiteral("picked Tenant_id"));
        EXPECT_EQ(Child<Tx11Label>(*form, "LNameSponser_ID")->Caption(), QStringLiteral("picked Sponser_id"));
    }
    SetQueryPicker({});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// A start date and a period typed into their edits: the date is read day-month-year, and leaving
// the period edit gives the end date.
TEST_F(LeaseEditorWindow, TypedDatesAndPeriodGiveTheEndDate)
{
    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    auto form = std::make_unique<TLeaseDetails>(0);
    ASSERT_TRUE(vhtest::ShowActive(*form));
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form->Lease()->Active(); }));
    auto type = [&](const char *name, const QString &text) {
        auto *edit = Child<Tx11dbEdit>(*form, name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        Child<Tx11dbEdit>(*form, "EPhone_No")->setFocus();
        QApplication::processEvents();
    };
    type("EDate_in", QStringLiteral("16/03/2024")); // the form the edit shows
    EXPECT_EQ(IntOf(*form, "Date_in"), 20240316);
    EXPECT_EQ(Child<Tx11dbEdit>(*form, "EDate_in")->text(), QStringLiteral("16/03/2024"));
    type("EDate_in", QStringLiteral("15-3-2024"));
    EXPECT_EQ(IntOf(*form, "Date_in"), 20240315);
    type("ELease_Period", QStringLiteral("6"));
    EXPECT_EQ(IntOf(*form, "Lease_Period"), 6);
    EXPECT_EQ(IntOf(*form, "Date_Out"), 20240915);
    EXPECT_EQ(Child<Tx11dbEdit>(*form, "EDate_Out")->text(), QStringLiteral("15/09/2024"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// An end date typed before the start gives no period and no new end date, whether the lease has
// no period or one (which gives the end date on leaving the start, not on leaving the end): the
// save is refused with the lease's own message, in the user's language, and the dates and the
// period stay as typed, in the record and in the edits.
TEST_F(LeaseEditorWindow, AnEndTypedBeforeTheStartIsRefusedAndTheDatesStay)
{
    for (const int period : {0, 12}) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(arabic ? "Arabic" : "English");
            SCOPED_TRACE(period);
            vhtest::AppLanguage language(arabic);
            fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
            auto form = Open(0);
            ASSERT_TRUE(vhtest::ShowActive(*form));
            FillNewLease(*form);
            auto type = [&](const char *name, const QString &text) {
                auto *edit = Child<Tx11dbEdit>(*form, name);
                QTest::mouseClick(edit, Qt::LeftButton);
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
                QTest::keyClicks(edit, text);
                QTest::keyClick(edit, Qt::Key_Tab);
                QApplication::processEvents();
            };
            type("ELease_Period", QString::number(period));
            type("EDate_in", QStringLiteral("1-6-2026"));
            type("EDate_Out", QStringLiteral("1-4-2025"));
            EXPECT_EQ(IntOf(*form, "Lease_Period"), period) << "no period from dates the wrong way round";
            EXPECT_EQ(IntOf(*form, "Date_Out"), 20250401) << "the end typed is not replaced";
            ClearLog();
            Click(*form, "btnSave");
            EXPECT_EQ(messages, QStringList{LeaseSaveErrorText(TLeaseSaveError::BadDates, arabic)});
            EXPECT_EQ(form->Lease()->State(), dsInsert);
            EXPECT_EQ(IntOf(*form, "Date_in"), 20260601);
            EXPECT_EQ(IntOf(*form, "Date_Out"), 20250401);
            EXPECT_EQ(IntOf(*form, "Lease_Period"), period);
            EXPECT_EQ(Child<Tx11dbEdit>(*form, "EDate_Out")->text(), QStringLiteral("1-4-2025"));
            EXPECT_TRUE(fake().Rows(LeaseDetailsKey).isEmpty());
        }
    }
}

// The date buttons open the calendar on today and put the lease into editing; a picked start or
// end date gives the period from the two dates.
// Each date's button, pressed with the mouse, opens the calendar on the field's date (today when
// it has none) and stores the day picked.
TEST_F(LeaseEditorWindow, DateButtonsSetTheirDatesAndThePeriod)
{
    struct Case
    {
        const char *name;
        int picked;
        const char *field;
        int period;
    };
    const Case cases[] = {
        {"start date", 20240301, "Date_in", 10},
        {"end date", 20240714, "Date_Out", 5},
        {"contract date", 20231231, "Trans_date", 12},
        {"affect date", 20240120, "PayDate", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Open(5);
        calendarPick = c.picked;
        calendarStarts.clear();
        const int shown = IntOf(*form, c.field);
        const QByteArray edit = QByteArray("E") + QByteArray(c.field);
        auto *button = Child<QWidget>(*form, edit.constData())->findChild<QPushButton *>(QStringLiteral("EditButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(calendarStarts, QList<int>{shown > 0 ? shown : Today()});
        EXPECT_EQ(form->Lease()->State(), dsEdit);
        EXPECT_EQ(IntOf(*form, c.field), c.picked);
        EXPECT_EQ(IntOf(*form, "Lease_Period"), c.period);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Saving asks whether the unit is free, applies the lease, marks the unit rented, recomputes the
// lease on the server and reads it back, in that order. Empty notes are filled from the estate;
// an ended lease does not take its unit back.
TEST_F(LeaseEditorWindow, SaveRunsItsStepsInOrder)
{
    {
        SCOPED_TRACE("a new lease");
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
        auto form = Open(0);
        FillNewLease(*form);
        ClearLog();
        Click(*form, "btnSave");
        NoteApplies();
        EXPECT_EQ(events,
                  (QStringList{QStringLiteral("CheckUnitStatus(20240115,20250115,3,21)"), QStringLiteral("apply"),
                               QStringLiteral("ChangeUnitStatus(3,1)"), QStringLiteral("UpdateLease_TenantCRedits(21)"),
                               QStringLiteral("open lease")}));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(form->LeaseId(), 21);
        EXPECT_EQ(form->Lease()->State(), dsBrowse);
        EXPECT_EQ(form->Lines()->LeaseId(), 21);
        const QList<QVariantList> rows = fake().Rows(LeaseDetailsKey);
        ASSERT_EQ(rows.size(), 1);
        const TFieldDefs fields = LeaseFields();
        auto stored = [&](const char *name) { return rows.first().at(fields.IndexOf(QLatin1String(name))); };
        EXPECT_EQ(stored("Date_Out").toInt(), 20250115);
        EXPECT_EQ(stored("Rental_Total_A_Tax").value<Money>(), Money(1175));
        EXPECT_EQ(stored("Note1").toString(),
                  LeaseNote1(QStringLiteral("شقق"), 3, QStringLiteral("North"), QStringLiteral("الروضة")));
        EXPECT_EQ(stored("Note2").toString(), LeaseNote2(20240115, 20250115));
        EXPECT_EQ(stored("Note3").toString(), LeaseNote3());
    }
    {
        SCOPED_TRACE("an ended lease");
        QVariantMap ended = SavedLease();
        ended.insert(QStringLiteral("Checked_Out"), true);
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {LeaseRow(ended)});
        auto form = Open(5);
        form->Lease()->Edit();
        form->Lease()->FieldByName(QStringLiteral("Phone_No"))->SetAsString(QStringLiteral("0500"));
        ClearLog();
        Click(*form, "btnSave");
        NoteApplies();
        EXPECT_EQ(events,
                  (QStringList{QStringLiteral("CheckUnitStatus(20240115,20250115,3,5)"), QStringLiteral("apply"),
                               QStringLiteral("UpdateLease_TenantCRedits(5)"), QStringLiteral("open lease")}));
        EXPECT_EQ(form->Lease()->FieldByName(QStringLiteral("Note1"))->AsString(), QStringLiteral("first"))
            << "filled notes are kept";
    }
}

// Each refusal of a save shows its text in the user's language, keeps the lease in editing with
// what was typed, and sends nothing to the server past the check that refused it.
TEST_F(LeaseEditorWindow, RefusedSavesKeepTheLease)
{
    struct Case
    {
        const char *name;
        const char *field;
        QVariant value;
        bool unitFree;
        TLeaseSaveError error; // None: the unit check refuses
    };
    const Case cases[] = {
        {"no unit", "Unit_id", 0, true, TLeaseSaveError::NoUnit},
        {"no tenant", "Tenant_id", 0, true, TLeaseSaveError::NoTenant},
        {"no start date", "Date_in", 0, true, TLeaseSaveError::BadDates},
        {"end before start", "Date_Out", 20231201, true, TLeaseSaveError::BadDates},
        {"negative rent", "Rental_Val", -1, true, TLeaseSaveError::BadRent},
        {"negative insurance", "Ins_Val", -1, true, TLeaseSaveError::BadInsurance},
        {"unit held for the period", "Phone_No", QStringLiteral("0500"), false, TLeaseSaveError::None},
    };
    for (const bool arabic : {false, true}) {
        vhtest::AppLanguage language(arabic);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? " (Arabic)" : " (English)"));
            fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
            auto form = Open(0);
            FillNewLease(*form);
            form->Lease()->FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(0);
            form->Lease()->FieldByName(QStringLiteral("Date_Out"))->SetAsInteger(20250115);
            form->Lease()->FieldByName(QLatin1String(c.field))->SetAsVariant(c.value);
            unitFree = c.unitFree;
            ClearLog();
            Click(*form, "btnSave");
            NoteApplies();
            const QString expected = c.error == TLeaseSaveError::None ? UnitConflictText(arabic)
                                                                      : LeaseSaveErrorText(c.error, arabic);
            EXPECT_EQ(messages, QStringList{expected});
            EXPECT_EQ(form->Lease()->State(), dsInsert);
            EXPECT_EQ(form->Lease()->FieldByName(QLatin1String(c.field))->AsString(), c.value.toString());
            EXPECT_EQ(events,
                      c.error == TLeaseSaveError::None
                          ? QStringList{QStringLiteral("CheckUnitStatus(20240115,20250115,3,21)")}
                          : QStringList());
            EXPECT_TRUE(fake().Rows(LeaseDetailsKey).isEmpty());
        }
    }
}

// A save the server refuses shows its reason and keeps the lease in editing as typed; the unit
// is not marked, nothing is recomputed or read back. Saving again once the server takes it
// completes the steps.
TEST_F(LeaseEditorWindow, RefusedApplyKeepsTheLeaseAndSkipsTheRest)
{
    SetRights({QStringLiteral("Lease_Details:Edit")}); // the lease is new: "Add" is what it needs
    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    fake().RefuseRow(LeaseDetailsKey, QStringLiteral("Lease_ID"), 21, QStringLiteral("the unit is taken"));
    auto form = Open(0);
    FillNewLease(*form);
    ClearLog();
    Click(*form, "btnSave");
    NoteApplies();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: the unit is taken")});
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("CheckUnitStatus(20240115,20250115,3,21)"), QStringLiteral("apply")}));
    EXPECT_TRUE(form->Lease()->State() == dsInsert || form->Lease()->State() == dsEdit);
    EXPECT_EQ(MoneyOf(*form, "Rental_Val"), Money(1000));
    EXPECT_EQ(IntOf(*form, "Unit_id"), 3);
    EXPECT_EQ(form->LeaseId(), 0);
    EXPECT_TRUE(Child<QAbstractButton>(*form, "btnSave")->isEnabled());

    fake().ClearRefusals();
    form->Lease()->FieldByName(QStringLiteral("Ins_Val"))->SetAsCurrency(Money(300));
    ClearLog();
    Click(*form, "btnSave");
    NoteApplies();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("CheckUnitStatus(20240115,20250115,3,21)"), QStringLiteral("apply"),
                           QStringLiteral("ChangeUnitStatus(3,1)"), QStringLiteral("UpdateLease_TenantCRedits(21)"),
                           QStringLiteral("open lease")}));
    ASSERT_EQ(fake().Rows(LeaseDetailsKey).size(), 1);
    EXPECT_EQ(MoneyOf(*form, "Ins_Val"), Money(300));
}

// Cancelling after a refused save drops the refused change: a saved lease shows again what the
// server holds, a new one starts afresh.
TEST_F(LeaseEditorWindow, CancelAfterARefusedSaveDropsTheChange)
{
    fake().RefuseRow(LeaseDetailsKey, QStringLiteral("Lease_ID"), 5, QStringLiteral("locked"));
    auto form = Open(5);
    form->Lease()->Edit();
    form->Lease()->FieldByName(QStringLiteral("Ins_Val"))->SetAsCurrency(Money(900));
    Click(*form, "btnSave");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: locked")});
    EXPECT_EQ(MoneyOf(*form, "Ins_Val"), Money(900));
    Click(*form, "btnUndo");
    EXPECT_EQ(form->Lease()->State(), dsBrowse);
    EXPECT_FALSE(form->Lease()->UpdatesPending());
    EXPECT_EQ(MoneyOf(*form, "Ins_Val"), Money(500));

    fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
    fake().RefuseRow(LeaseDetailsKey, QStringLiteral("Lease_ID"), 21, QStringLiteral("locked"));
    auto added = Open(0);
    FillNewLease(*added);
    Click(*added, "btnSave");
    Click(*added, "btnUndo");
    EXPECT_FALSE(added->Lease()->UpdatesPending());
    EXPECT_EQ(added->Lease()->State(), dsInsert);
    EXPECT_EQ(IntOf(*added, "Unit_id"), 0);
    EXPECT_TRUE(fake().Rows(LeaseDetailsKey).isEmpty());
}

// Each toolbar command that checks a right refuses without it, in the user's language, and sends
// nothing to the server.
TEST_F(LeaseEditorWindow, ToolbarCommandsCheckTheirRights)
{
    struct Case
    {
        const char *button;
        const char *denied;
    };
    const Case cases[] = {
        {"btnOutlay", "Voucher_Outlay:Add"},
        {"btnAdjust", "Voucher_Adjust:Add"},
        {"btnOutlayInsur", "Voucher_Insur_Outlay:Add"},
        {"btnRecalcLease", "Lease_Details:Edit"},
        {"btnEndLease", "Lease_Details:Edit"},
        {"btnInvoices", "Print_Invoice:Open"},
    };
    for (const bool arabic : {false, true}) {
        vhtest::AppLanguage language(arabic);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.button) + (arabic ? " (Arabic)" : " (English)"));
            SetRights({QLatin1String(c.denied)});
            auto form = Open(5);
            ClearLog();
            Click(*form, c.button);
            NoteApplies();
            EXPECT_EQ(messages, QStringList{arabic ? kNoPermissionArabic : kNoPermission});
            EXPECT_TRUE(events.isEmpty()) << events.join(u' ').toStdString();
        }
    }
    SetRights({});
    auto form = Open(5);
    ClearLog();
    Click(*form, "btnRecalcLease");
    // The recomputed lease is read again at once: the window shows the stored figures.
    EXPECT_EQ(events, (QStringList{QStringLiteral("UpdateLease_TenantCRedits(5)"), QStringLiteral("open lease")}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The lease's unit must be in its estate when either changes: an estate picked again without
// picking the unit again used to reach the server and come back as "Unit number (3) does not
// exist in estate number (1)". The editor now refuses it, saying to pick the unit again, and sends
// nothing; once the unit is picked the lease saves. A lease that keeps both is not asked about
// (its unit may have moved to another estate).
TEST_F(LeaseEditorWindow, AnEstatePickedWithoutItsUnitIsRefused)
{
    int pickedKey = 2;
    SetQueryPicker([&](const QString &, const QString &, const QString &, QString &text, int &key) {
        key = pickedKey;
        text = QStringLiteral("picked");
        return true;
    });
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        auto form = Open(5);
        unitEstate = 2; // unit 3 has moved to estate 2 since the lease was saved
        ClearLog();
        auto *remark = Child<Tx11dbEdit>(*form, "Eremark");
        remark->setFocus();
        QTest::keyClicks(remark, QStringLiteral("kept"));
        Click(*form, "btnSave");
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(form->Lease()->State(), dsBrowse);

        unitEstate = 1;
        pickedKey = 2;
        QTest::mouseClick(Child<QWidget>(*form, "EEstate_id")->findChild<QPushButton *>(QStringLiteral("EditButton")),
                          Qt::LeftButton);
        ASSERT_EQ(IntOf(*form, "Estate_id"), 2);
        ClearLog();
        Click(*form, "btnSave");
        EXPECT_EQ(messages, QStringList{UnitNotInEstateText(2, 3, arabic)});
        EXPECT_EQ(form->Lease()->State(), dsEdit);
        EXPECT_FALSE(events.contains(QStringLiteral("apply"))) << events.join(u' ').toStdString();

        unitEstate = 2;
        pickedKey = 4;
        QTest::mouseClick(Child<QWidget>(*form, "EUnit_id")->findChild<QPushButton *>(QStringLiteral("EditButton")),
                          Qt::LeftButton);
        ClearLog();
        Click(*form, "btnSave");
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(events.contains(QStringLiteral("apply"))) << events.join(u' ').toStdString();
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {LeaseRow(SavedLease())});
    }
    SetQueryPicker({});
}

// The collections test no right of their own and their openers "Open" alone: with "Open" but
// not "Add" on the voucher screen the voucher window opens. They used to demand "Add" too.
TEST_F(LeaseEditorWindow, CollectionsOpenWithTheOpenRightAlone)
{
    const struct
    {
        const char *button;
        const char *key;
    } cases[] = {{"btnCollect", "Voucher_Collect"}, {"BtnCollectInsur", "Voucher_Insur_Collect"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        SetRights({QLatin1String(c.key) + QStringLiteral(":Add")});
        auto form = Open(5);
        ClearLog();
        Click(*form, c.button);
        EXPECT_FALSE(messages.contains(kNoPermission)) << messages.join(u'\n').toStdString();
        QStringList providers;
        for (const auto &call : calls().Calls) {
            if (call.Method.endsWith(QStringLiteral(".SetProviderSQLEncr")))
                providers << LetterPairDecode(call.Params[0].toString());
        }
        EXPECT_TRUE(providers.contains(QLatin1String(c.key))) << "the voucher window opened its voucher";
    }
}

// End Lease asks first, No being the default. No changes nothing; Yes ends the lease on the
// server and reads it back; a refusal of the server is shown and nothing is read back.
TEST_F(LeaseEditorWindow, EndLeaseAsksAndReportsTheOutcome)
{
    struct Case
    {
        const char *name;
        bool yes;
        bool accepted;
        QString serverReason;
        QStringList events;
        QString failure;
    };
    const Case cases[] = {
        {"No", false, true, {}, {}, {}},
        {"Yes", true, true, {}, {"EndUnitLease(3,5)", "open lease"}, {}},
        {"the server refuses",
         true,
         false,
         QStringLiteral("the lease has vouchers after today"),
         {"EndUnitLease(3,5)"},
         QStringLiteral("the lease has vouchers after today")},
        {"the server refuses without a reason",
         true,
         false,
         {},
         {"EndUnitLease(3,5)"},
         QStringLiteral("The lease was not ended")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Open(5);
        answerYes = c.yes;
        endAccepted = c.accepted;
        serverError = c.serverReason;
        noFocused.clear();
        ClearLog();
        Click(*form, "btnEndLease");
        NoteApplies();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.first().startsWith(EndLeaseQuestion(false))) << messages.first().toStdString();
        EXPECT_EQ(noFocused, QList<bool>{true});
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(messages.mid(1), c.failure.isEmpty() ? QStringList() : QStringList{c.failure});
    }
}

// In the look of the installed program (its skin restyles every control, its button pictures
// are found beside it) the contract notes still take their whole line, the toolbar's buttons
// show their captions whole, and the date and picker buttons inside the edits keep room for
// their "...".
TEST_F(LeaseEditorWindow, InTheProgramsLookNotesTakeTheirLineAndPickersShowTheirDots)
{
    vhtest::InstalledLookScope look;
    QMdiArea area;
    TLeaseDetails *form = OpenInArea(area, 5);
    const auto *note = Child<Tx11dbEdit>(*form, "ENote1");
    const auto *remark = Child<Tx11dbEdit>(*form, "Eremark");
    EXPECT_GT(note->width(), 3 * remark->width())
        << note->width() << " beside " << remark->width() << " max " << note->maximumWidth();
    // The toolbar's buttons, with their pictures and the skin's padding, get what they ask for.
    for (const QAbstractButton *button : Child<QWidget>(*form, "ToolBar")->findChildren<QAbstractButton *>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        }
    }
    for (const char *picker : {"EDate_in", "EEstate_id", "ETrans_date"}) {
        SCOPED_TRACE(picker);
        auto *button = Child<QWidget>(*form, picker)->findChild<QPushButton *>(QStringLiteral("EditButton"));
        ASSERT_NE(button, nullptr);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_GE(room.width(), button->fontMetrics().horizontalAdvance(QStringLiteral("...")));
    }
}

// The editor new and filled, in both languages, in the look of the installed program and opened
// as it opens it.
TEST_F(LeaseEditorWindow, ScreenshotsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    vhtest::InstalledLookScope look;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {});
        QMdiArea addedArea;
        TLeaseDetails *added = OpenInArea(addedArea, 0);
        fake().SetTable(LeaseDetailsKey, LeaseFields(), {LeaseRow(SavedLease())});
        QMdiArea savedArea;
        TLeaseDetails *saved = OpenInArea(savedArea, 5);
        EXPECT_EQ(saved->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(saved->windowTitle(), arabic ? QStringLiteral("بيانات العقد") : QStringLiteral("Lease Details"));
        EXPECT_EQ(Child<Tx11Label>(*saved, "LNameTenant_id")->Caption(), QStringLiteral("name of Tenant_id=7"));
        EXPECT_EQ(Child<Tx11dbEdit>(*saved, "EDate_in")->text(), QStringLiteral("15/01/2024"));
        if (!shots.isEmpty()) {
            const QString suffix = arabic ? QStringLiteral("ar") : QStringLiteral("en");
            QDir().mkpath(shots);
            EXPECT_TRUE(
                added->grab().save(QDir(shots).filePath(QStringLiteral("lease-editor-new-%1.png").arg(suffix))));
            EXPECT_TRUE(saved->grab().save(QDir(shots).filePath(QStringLiteral("lease-editor-%1.png").arg(suffix))));
        }
    }
}

} // namespace
