// The leases list offscreen against a fake server: what it opens and searches, Clear, the one
// Ctrl+P, and each row action's right in both languages: refused with the permission message and
// no call, or granted and sent to the server with the current row's lease.

#include "client/lease/Leases_List.h"
#include "client/Common_Types_Client.h"
#include "client/lease/Leases_List_Rules.h"

#include "client/DM.h"
#include "client/lease/Lease_Rules.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "tests/client/master/UnitsWindowSteps.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

const QString kNoPermissionE = QStringLiteral("You do not have permission to do this task");
const QString kNoPermissionA = QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة");
const QStringList kScreens{LeasesListKey,
                           QStringLiteral("Lease_Details"),
                           QStringLiteral("Print_Invoice"),
                           "Voucher_Collect",
                           "Voucher_Outlay",
                           "Voucher_Adjust",
                           "Voucher_Insur_Collect",
                           "Voucher_Insur_Outlay"};

TFieldDefs ListFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Lease_ID"), ftInteger).ProviderFlags |= pfInKey;
    for (const char *name : {"Trans_Date", "Estate_id", "Unit_id", "Tenant_id", "Checked_Out"})
        fields.Add(QLatin1String(name), ftInteger);
    for (const char *name :
         {"Rental_Val", "Rental_Total_A_Tax", "Credits", "Ins_Val", "InsuranceDebits", "InsuranceCredits"})
        fields.Add(QLatin1String(name), ftCurrency);
    for (const char *name : {"TenantNameA", "TenantNameE", "StatusNameA", "StatusNameE", "Section", "User_name"})
        fields.Add(QLatin1String(name), ftString, 50);
    return fields;
}

QVariantList LeaseRow(int lease, int unit, int tenant)
{
    return {lease,
            20260101,
            1,
            unit,
            tenant,
            0,
            12000,
            13800,
            5000,
            2000,
            0,
            2000,
            QStringLiteral("مستأجر"),
            QStringLiteral("Tenant"),
            QStringLiteral("مؤجرة"),
            QStringLiteral("Rented"),
            QStringLiteral("North"),
            QStringLiteral("Admin")};
}

class LeasesListWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        fake().SetTable(LeasesListKey, ListFields(), {LeaseRow(4, 7, 9), LeaseRow(5, 8, 10)});
        calls().Answer = [this](const QString &method, const QJsonArray &) {
            if (method == QStringLiteral("TMethodAdmin.ErrorMessage"))
                return QJsonArray{serverError};
            if (method == QStringLiteral("TMethodAdmin.DeleteRecord")
                || method == QStringLiteral("TMethodAdmin.EndUnitLease"))
                return QJsonArray{serverAnswer};
            return QJsonArray{true};
        };
        SetRights({});
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // Every right on every screen, but the one refused ("key/operation").
    void SetRights(const QStringList &refused)
    {
        ScreenRights().clear();
        for (const QString &key : kScreens) {
            const auto has = [&](const char *operation) {
                return !refused.contains(key + u'/' + QLatin1String(operation));
            };
            ScreenRights().append(vhtest::ScreenRight(key, has("Open"), has("Add"), has("Edit"), has("Delete")));
        }
    }

    QStringList SentSql() const
    {
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr")
                && LetterPairDecode(call.Params[0].toString()) == LeasesListKey)
                sent << DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }

    // The calls of the method, with their parameters as text.
    QStringList CallsOf(const QString &method) const
    {
        QStringList found;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method != QStringLiteral("TMethodAdmin.") + method)
                continue;
            QStringList params;
            for (const QJsonValue &param : call.Params)
                params << param.toVariant().toString();
            found << params.join(u',');
        }
        return found;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    bool serverAnswer = true;
    QString serverError;
    bool sayYes = true;
    QStringList messages;
    // Message boxes are read and closed; questions are answered by sayYes.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        if (box->YesButton() && box->YesButton()->isVisible())
            (sayYes ? box->YesButton() : box->NoButton())->click();
        else
            box->OkButton()->click();
    }};
};

// The list opens every lease with the panel cleared; Search sends the panel's condition; Clear
// empties the panel, both radio buttons included, without reading the list again.
TEST_F(LeasesListWindow, OpensSearchesAndClears)
{
    TLeasesList form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
    EXPECT_EQ(form.Leases()->RecordCount(), 2);
    for (const char *edit : {"xNationID", "xReligionID", "xtenantID", "TransDate", "xEndDate"})
        EXPECT_EQ(Child<Tx11EditButton>(form, edit)->text(), QStringLiteral("0")) << edit;

    Child<Tx11EditButton>(form, "xReligionID")->setText(QStringLiteral("2"));
    Child<Tx11EditButton>(form, "xtenantID")->setText(QStringLiteral("7"));
    Child<Tx11EditButton>(form, "XstartDate")->setText(QStringLiteral("20260101"));
    Child<Tx11Edit>(form, "SectionName")->setText(QStringLiteral("Al*"));
    Child<QRadioButton>(form, "rbcheckedout")->setChecked(true);
    EXPECT_EQ(Child<Tx11Edit>(form, "XstartDateText")->text(), QStringLiteral("01/01/2026"));
    Click(form, "btnSearch");
    EXPECT_EQ(SentSql(),
              (QStringList{ContractSql(),
                           ContractSql()
                               + QStringLiteral(" Where ([Religion_id]=2)And([Estates].[Section] like 'Al%')"
                                                "And([Lease].[Tenant_id]=7)And([Lease].[Date_in]=20260101)"
                                                "And([Lease].[Checked_Out]=1)")}));

    Click(form, "btnClear");
    EXPECT_EQ(Child<Tx11EditButton>(form, "xReligionID")->text(), QStringLiteral("0"));
    EXPECT_EQ(Child<Tx11Edit>(form, "XstartDateText")->text(), QString());
    EXPECT_EQ(Child<Tx11Edit>(form, "SectionName")->text(), QString());
    EXPECT_FALSE(Child<QRadioButton>(form, "rbcheckedout")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(form, "rbRunning")->isChecked());
    EXPECT_EQ(SentSql().size(), 2) << "Clear read the list again";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // Ctrl+P belongs to the list's printout alone.
    for (const char *button : {"btnPrint", "btnPrintLease", "btnInvoices"})
        EXPECT_EQ(Child<TsSpeedButtonMod>(form, button)->HotKey().isEmpty(), QByteArray(button) != "btnPrint")
            << button;
}

// Each code filter's picker: a program list by its number or a query with its key and shown
// column (the name by the user's language, the estate type's Arabic name in both); the picked key
// fills the edit and the name the label beside it.
TEST_F(LeasesListWindow, PickersFillTheCodeAndItsName)
{
    struct Case
    {
        const char *edit;
        int list; // the program list, or 0 for a query
        const char *query; // a piece of the query's SQL
        const char *key;
        const char *shown;
    };
    const Case cases[] = {
        {"xNationID", 3, nullptr, nullptr, nullptr},
        {"xReligionID", 2, nullptr, nullptr, nullptr},
        {"xIDType", 4, nullptr, nullptr, nullptr},
        {"xJobId", 9, nullptr, nullptr, nullptr},
        {"xAreaID", 0, "From [Areas]", "Area_id", "Name_e"},
        {"xEstateType", 0, "From [Estate_Types]", "Type_Id", "Name_a"},
        {"xOwnerID", 0, "where [Owners].[Is_active]=1", "Owner_Id", "Name_e"},
        {"statusId", 0, "[Lists].[List_Id]=5", "Item_Id", "Name_e"},
        {"xtenantID", 0, "From [Tenants]", "Tenant_id", "Name_e"},
    };
    TLeasesList form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
    int asked = 0;
    QString askedSql, askedKey, askedShown;
    SetProgramListPicker([&](int listId, int &itemId, QString &name) {
        asked = listId;
        itemId = 40 + listId;
        name = QStringLiteral("item");
        return true;
    });
    SetQueryPicker(
        [&](const QString &sql, const QString &keyField, const QString &displayField, QString &text, int &key) {
            askedSql = sql, askedKey = keyField, askedShown = displayField;
            key = 12;
            text = QStringLiteral("row");
            return true;
        });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        asked = 0;
        askedSql.clear();
        Child<Tx11EditButton>(form, c.edit)->Button()->click();
        if (c.list) {
            EXPECT_EQ(asked, c.list);
            EXPECT_EQ(Child<Tx11EditButton>(form, c.edit)->text(), QString::number(40 + c.list));
        } else {
            EXPECT_TRUE(askedSql.contains(QLatin1String(c.query))) << askedSql.toStdString();
            EXPECT_EQ(askedKey, QLatin1String(c.key));
            EXPECT_EQ(askedShown, QLatin1String(c.shown));
            EXPECT_EQ(Child<Tx11EditButton>(form, c.edit)->text(), QStringLiteral("12"));
        }
        EXPECT_EQ(Child<Tx11Label>(form, (std::string(c.edit) + "Name").c_str())->Caption(),
                  c.list ? QStringLiteral("item") : QStringLiteral("row"));
    }
    SetProgramListPicker(nullptr);
    SetQueryPicker(nullptr);
}

// Each row action checks its own right: without it the permission message in the user's language
// and no call; with it the call for the current row (lease 5 on unit 8).
TEST_F(LeasesListWindow, EachActionChecksItsRightInBothLanguages)
{
    struct Case
    {
        const char *button;
        const char *refused; // key/operation
        QString method; // the server call the action makes, empty when it makes none here
        QString params;
    };
    const Case cases[] = {
        {"btnAdd", "Lease_Details/Add", {}, {}},
        {"btnDelete", "Leases_List/Delete", QStringLiteral("DeleteRecord"), {}},
        {"btnRecalcLease", "Leases_List/Edit", QStringLiteral("UpdateLease_TenantCRedits"), QStringLiteral("5")},
        {"btnEndLease", "Leases_List/Edit", QStringLiteral("EndUnitLease"), QStringLiteral("8,5")},
        {"btnCollect", "Voucher_Collect/Add", {}, {}},
        {"btnOutlay", "Voucher_Outlay/Add", {}, {}},
        {"btnAdjust", "Voucher_Adjust/Add", {}, {}},
        {"btnCollectIns", "Voucher_Insur_Collect/Add", {}, {}},
        {"btnOutlayInsur", "Voucher_Insur_Outlay/Add", {}, {}},
        {"btnInvoices", "Print_Invoice/Open", {}, {}},
    };
    for (const bool arabic : {false, true}) {
        vhtest::AppLanguage language(arabic);
        TLeasesList form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
        ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 5));
        for (const Case &c : cases) {
            for (const bool granted : {false, true}) {
                SCOPED_TRACE(std::string(c.button) + (granted ? " granted" : " refused")
                             + (arabic ? " Arabic" : " English"));
                // A granted voucher or Add button calls its window's opener, which opens nothing
                // here without its own "Open" right: the list's check is what is tested.
                const QString key = QString::fromLatin1(c.refused).section(u'/', 0, 0);
                const bool opens = key.startsWith(QStringLiteral("Voucher_")) || key == QStringLiteral("Lease_Details");
                SetRights(granted ? (opens ? QStringList{key + QStringLiteral("/Open")} : QStringList())
                                  : QStringList{QLatin1String(c.refused)});
                messages.clear();
                calls().Calls.clear();
                sayYes = false; // the questions answered No: nothing is deleted or ended here
                Click(form, c.button);
                const bool asks = c.method == QStringLiteral("DeleteRecord")
                    || c.method == QStringLiteral("EndUnitLease");
                if (!granted) {
                    EXPECT_EQ(messages, QStringList{arabic ? kNoPermissionA : kNoPermissionE});
                } else if (asks) {
                    EXPECT_EQ(messages.size(), 1) << "the question";
                } else if (QLatin1String(c.button) == QLatin1String("btnOutlayInsur")
                           || QLatin1String(c.button) == QLatin1String("btnInvoices")) {
                    // Past the list's check: the row holds no insurance, so the refund's opener
                    // refuses; the invoice finds no layout in this test's empty report folder.
                    EXPECT_EQ(messages.size(), 1);
                } else if (QLatin1String(c.button) == QLatin1String("btnAdd")) {
                    // Past the list's check: the editor's refused "Open" says why.
                    EXPECT_EQ(messages, QStringList{arabic ? kNoPermissionA : kNoPermissionE});
                } else {
                    EXPECT_EQ(messages, QStringList());
                }
                if (!c.method.isEmpty() && !asks) {
                    EXPECT_EQ(CallsOf(c.method), granted ? QStringList{c.params} : QStringList());
                }
                if (asks) {
                    EXPECT_EQ(CallsOf(c.method), QStringList()) << "answered No";
                }
            }
        }
    }
}

// Delete asks first and sends the lease's delete; a refusal shows the server's reason and the
// list stays, a delete reads the list again. End Lease likewise: a failure is reported, a
// success reads the list again.
TEST_F(LeasesListWindow, DeleteAndEndLeaseReportFailuresAndReloadOnSuccess)
{
    const QString inUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
    struct Case
    {
        const char *name;
        const char *button;
        QString method;
        bool accepted;
        QString reason;
        QStringList shown; // after the question
        int reads; // list reads of the action
    };
    const Case cases[] = {
        {"delete refused", "btnDelete", QStringLiteral("DeleteRecord"), false, inUse, {inUse}, 0},
        {"delete done", "btnDelete", QStringLiteral("DeleteRecord"), true, {}, {}, 1},
        {"end refused",
         "btnEndLease",
         QStringLiteral("EndUnitLease"),
         false,
         {},
         {QStringLiteral("The lease was not ended")},
         0},
        {"end refused with blanks for a reason",
         "btnEndLease",
         QStringLiteral("EndUnitLease"),
         false,
         QStringLiteral("  "),
         {QStringLiteral("The lease was not ended")},
         0},
        {"end refused with the server's reason",
         "btnEndLease",
         QStringLiteral("EndUnitLease"),
         false,
         inUse,
         {inUse},
         0},
        {"end done", "btnEndLease", QStringLiteral("EndUnitLease"), true, {}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLeasesList form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
        ASSERT_TRUE(form.Leases()->Locate(QStringLiteral("Lease_ID"), 4));
        serverAnswer = c.accepted;
        serverError = c.reason;
        sayYes = true;
        messages.clear();
        calls().Calls.clear();
        const int readsBefore = fake().GetRecordsCalls;
        Click(form, c.button);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.mid(1), c.shown);
        const QString expected = c.method == QStringLiteral("DeleteRecord") ? QStringLiteral("Lease,[Lease_ID]=4")
                                                                            : QStringLiteral("7,4");
        QStringList sent = CallsOf(c.method);
        if (c.method == QStringLiteral("DeleteRecord") && sent.size() == 1) {
            const QStringList parts = sent.first().split(u',');
            sent = {LetterPairDecode(parts[0]) + u',' + DecodeFreeText(parts.mid(1).join(u','))};
        }
        EXPECT_EQ(sent, QStringList{expected});
        EXPECT_EQ(fake().GetRecordsCalls - readsBefore, c.reads);
    }
}

// The server's reason is converted as the editor converts it: a known one shows in Arabic.
TEST_F(LeasesListWindow, EndLeaseShowsTheServersReasonInTheUsersLanguage)
{
    vhtest::AppLanguage language(true);
    TLeasesList form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Leases()->Active(); }));
    serverAnswer = false;
    serverError = QStringLiteral("you can not delete this record beacause it has been used by another data.");
    sayYes = true;
    messages.clear();
    Click(form, "btnEndLease");
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى"));
}

} // namespace
