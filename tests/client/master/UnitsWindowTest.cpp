// The units windows offscreen against a fake server: what the list opens and searches, Clear,
// which rights let the user edit in the grid, delete and add, the detail window's numbering of a
// new unit and its name labels, and a save the server refuses, which keeps the window and what
// the user typed.

#include "client/master/Setup_Units.h"
#include "client/Common_Types_Client.h"
#include "client/master/Setup_Units_Details.h"
#include "client/master/Units_Rules.h"

#include "client/DM.h"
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
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

TFieldDefs UnitFields()
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("Estate_ID"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Unit_Id"), ftSmallint).ProviderFlags |= pfInKey;
    for (const char *name : {"Floor_Id", "Rooms", "Unit_style", "Paths", "Unit_type", "Status"})
        fields.Add(QLatin1String(name), ftSmallint);
    fields.Add(QStringLiteral("Unit_area"), ftCurrency);
    fields.Add(QStringLiteral("Rent_price"), ftCurrency);
    fields.Add(QStringLiteral("Notes"), ftString, 200);
    fields.Add(QStringLiteral("IS_Avalable"), ftBoolean);
    return fields;
}

// The list's rows: the unit's columns, then the joined names.
TFieldDefs ListFields()
{
    TFieldDefs fields = UnitFields();
    for (const char *name : {"StatusNameA", "StatusNameE", "Section", "Address", "EstateTypeName", "OwnerNamA",
                             "OwnerNameE", "AreaNameA", "AreaNameE"})
        fields.Add(QLatin1String(name), ftString, 50);
    return fields;
}

QVariantList UnitRow(int estate, int unit, int status)
{
    return {estate, unit, 2, 3, 1, 1, 1, status, 120, 5000, QStringLiteral("corner flat"), true};
}

class UnitsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        QList<QVariantList> listRows;
        for (const QVariantList &unit : {UnitRow(1, 1, 2), UnitRow(1, 2, 0)})
            listRows.append(unit
                            + QVariantList{QStringLiteral("فارغة"), QStringLiteral("Empty"), QStringLiteral("North"),
                                           QString(), QStringLiteral("شقق"), QStringLiteral("مالك"),
                                           QStringLiteral("Owner"), QStringLiteral("الروضة"),
                                           QStringLiteral("Rawdah")});
        fake().SetTable(SetupUnitsKey, ListFields(), listRows);
        fake().SetTable(SetupUnitsDetailsKey, UnitFields(), {UnitRow(1, 1, 2), UnitRow(1, 2, 0)});
        calls().Answer = [this](const QString &method, const QJsonArray &params) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            if (method == QStringLiteral("TMethodAdmin.DLookup"))
                return QJsonArray{QString(QStringLiteral("name of ") + DecodeFreeText(params[2].toString()))};
            return QJsonArray{true};
        };
        SetRights(true, true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // The rights on both screens.
    void SetRights(bool canAdd, bool canEdit, bool canDelete)
    {
        ScreenRights() = {vhtest::ScreenRight(SetupUnitsKey, true, canAdd, canEdit, canDelete),
                          vhtest::ScreenRight(SetupUnitsDetailsKey, true, canAdd, canEdit, canDelete)};
    }

    // The SQL texts sent for the provider, in order.
    QStringList SentSql(const QString &provider) const
    {
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr")
                && LetterPairDecode(call.Params[0].toString()) == provider)
                sent << DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }

    QStringList Methods() const { return server.Link().Recorder.Methods(); }

    // Runs a data set step that a refusal ends with the silent abort.
    static void Act(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EAbort &) {}
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int nextId = 17;
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// The list opens every unit, with the code filters at "0"; Search sends the panel's condition,
// Clear empties the panel without reading the list again.
TEST_F(UnitsWindow, ListOpensSearchesAndClears)
{
    TSetupUnits form;
    form.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); }));
    EXPECT_EQ(form.Units()->RecordCount(), 2);
    for (const char *edit : {"EOwner", "EType", "EArea", "EStatus"})
        EXPECT_EQ(Child<Tx11EditButton>(form, edit)->text(), QStringLiteral("0")) << edit;

    Child<Tx11EditButton>(form, "EArea")->setText(QStringLiteral("2"));
    Child<Tx11EditButton>(form, "EStatus")->setText(QStringLiteral("2"));
    Child<Tx11Edit>(form, "ESection")->setText(QStringLiteral("O'Hara*"));
    Click(form, "btnSearch");
    EXPECT_EQ(SentSql(SetupUnitsKey),
              (QStringList{UnitsListSql(),
                           UnitsListSql()
                               + QStringLiteral(" Where (Estates.[Area_id]=2)And([Estates].[Section] like 'O''Hara%')"
                                                "And([Units].[Status]=2)")}));
    EXPECT_TRUE(form.Units()->Active());

    Click(form, "btnClear");
    EXPECT_EQ(Child<Tx11EditButton>(form, "EArea")->text(), QStringLiteral("0"));
    EXPECT_EQ(Child<Tx11Edit>(form, "ESection")->text(), QString());
    EXPECT_EQ(SentSql(SetupUnitsKey).size(), 2) << "Clear read the list again";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Editing in the grid needs "Edit" on the list's screen; a change is applied at once. Delete
// needs "Delete" and goes to the server as one DeleteRecord of the unit; a refusal shows the
// server's reason.
TEST_F(UnitsWindow, RightsGuardGridEditsAndDeletes)
{
    struct Case
    {
        const char *name;
        bool canEdit, canDelete;
        bool deleteAccepted;
        QStringList expectedMessages;
        int applies;
        bool deleteCalled;
    };
    const QString refusal = QStringLiteral("you can not delete this record beacause it has been used by another data.");
    const Case cases[] = {
        {"every right", true, true, true, {}, 1, true},
        {"no edit right", false, true, true, {kNoPermission}, 0, true},
        {"no delete right", true, false, true, {kNoPermission}, 1, false},
        {"the server refuses the delete", true, true, false, {refusal}, 1, true},
    };
    int rooms = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        calls().Calls.clear();
        ++rooms;
        fake().ApplyCalls = 0;
        SetRights(true, c.canEdit, c.canDelete);
        const auto answerBefore = calls().Answer;
        calls().Answer = [&](const QString &method, const QJsonArray &params) {
            if (method == QStringLiteral("TMethodAdmin.DeleteRecord"))
                return QJsonArray{c.deleteAccepted};
            if (method == QStringLiteral("TMethodAdmin.ErrorMessage"))
                return QJsonArray{refusal};
            return answerBefore(method, params);
        };
        TSetupUnits form;
        form.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.Units()->Active(); }));
        Act([&] {
            form.Units()->Edit();
            form.Units()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(rooms);
            form.Units()->Post();
        });
        EXPECT_EQ(fake().ApplyCalls, c.applies);
        EXPECT_EQ(form.Units()->State(), dsBrowse);

        ASSERT_TRUE(form.Units()->Locate(QStringLiteral("Unit_Id"), 2));
        calls().Calls.clear();
        Click(form, "btnDelete");
        EXPECT_EQ(Methods().contains(QStringLiteral("TMethodAdmin.DeleteRecord")), c.deleteCalled);
        for (const auto &call : calls().Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.DeleteRecord")) {
                EXPECT_EQ(LetterPairDecode(call.Params[0].toString()), QStringLiteral("Units"));
                EXPECT_EQ(DecodeFreeText(call.Params[1].toString()), QStringLiteral("[Unit_Id]=2"));
            }
        }
        EXPECT_EQ(messages, c.expectedMessages);
        calls().Answer = answerBefore;
    }
}

// Add opens a detail window for a new unit only with the "Add" right on the detail screen.
TEST_F(UnitsWindow, AddNeedsTheAddRightOfTheDetailScreen)
{
    for (const bool canAdd : {false, true}) {
        SCOPED_TRACE(canAdd ? "with the right" : "without the right");
        messages.clear();
        SetRights(canAdd, true, true);
        TSetupUnits form;
        form.show();
        Click(form, "btnAdd");
        TSetupUnitsDetails *detail = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<TSetupUnitsDetails *>(widget); found && found->isVisible())
                detail = found;
        }
        EXPECT_EQ(detail != nullptr, canAdd);
        EXPECT_EQ(messages, canAdd ? QStringList() : QStringList{kNoPermission});
        if (detail) {
            EXPECT_EQ(detail->UnitId(), 0);
            detail->close();
        }
    }
}

// A new unit takes the server's next number over all units and nothing is required to save it.
TEST_F(UnitsWindow, NewUnitIsNumberedByTheServerAndSavesWithoutEstate)
{
    TSetupUnitsDetails detail(0);
    detail.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
    EXPECT_EQ(detail.Unit()->State(), dsInsert);
    EXPECT_EQ(SentSql(SetupUnitsDetailsKey),
              QStringList{QStringLiteral("Select \r\n[Units].*\r\nFrom \r\n\r\n[Units]\r\n\r\nWhere Unit_ID=0")});
    for (const auto &call : calls().Calls) {
        if (call.Method == QStringLiteral("TMethodAdmin.Get_Next_ID")) {
            EXPECT_EQ(LetterPairDecode(call.Params[0].toString()), QStringLiteral("Units"));
            EXPECT_EQ(LetterPairDecode(call.Params[2].toString()), QString());
        }
    }
    EXPECT_EQ(detail.Unit()->FieldByName(QStringLiteral("Unit_Id"))->AsInteger(), 17);
    detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(3);
    Click(detail, "btnSave");
    EXPECT_EQ(fake().ApplyCalls, 1);
    EXPECT_EQ(fake().Rows(SetupUnitsDetailsKey).size(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Nothing is required of a unit: one saved before its estate is picked is sent without one (0,
// the estate being part of the table's key), with no message.
TEST_F(UnitsWindow, AUnitWithoutEstateSaves)
{
    TFieldDefs fields = UnitFields();
    fields[0].Required = true;
    fake().SetTable(SetupUnitsDetailsKey, fields, {UnitRow(1, 1, 2)});
    TSetupUnitsDetails detail(0);
    detail.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
    detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(3);
    messages.clear();
    Click(detail, "btnSave");
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(fake().ApplyCalls, 1);
    EXPECT_EQ(fake().Rows(SetupUnitsDetailsKey).size(), 2);
    EXPECT_EQ(fake().Rows(SetupUnitsDetailsKey).last().at(0).toInt(), 0);
}

// A saved unit shows the names of its estate, type and style, and of its status only when the
// status is above 0.
TEST_F(UnitsWindow, DetailShowsTheNamesOfTheUnitsCodes)
{
    struct Case
    {
        const char *name;
        int unit;
        QString status;
    };
    const Case cases[] = {
        {"status 2", 1, QStringLiteral("name of  (List_id=5) And (Item_id=2)")},
        {"status 0 leaves the label empty", 2, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake provider answers every SQL with its whole table: it holds the one unit.
        fake().SetTable(SetupUnitsDetailsKey, UnitFields(), {UnitRow(1, c.unit, c.unit == 1 ? 2 : 0)});
        TSetupUnitsDetails detail(c.unit);
        detail.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        EXPECT_EQ(Child<Tx11Label>(detail, "LEstateName")->Caption(), QStringLiteral("name of Estate_id=1"));
        EXPECT_EQ(Child<Tx11Label>(detail, "LTypeName")->Caption(),
                  QStringLiteral("name of  (List_id=6) And (Item_id=1)"));
        EXPECT_EQ(Child<Tx11Label>(detail, "LStyleName")->Caption(),
                  QStringLiteral("name of  (List_id=7) And (Item_id=1)"));
        EXPECT_EQ(Child<Tx11Label>(detail, "LStatusName")->Caption(), c.status);
    }
}

// Changing a saved unit needs "Edit" on the detail screen. A save the server refuses is shown, and
// the window stays with the values the user typed.
TEST_F(UnitsWindow, RefusedEditsKeepTheWindowAndWhatWasTyped)
{
    SetRights(true, false, true);
    {
        TSetupUnitsDetails detail(1);
        detail.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
        Act([&] { detail.Unit()->Edit(); });
        EXPECT_EQ(detail.Unit()->State(), dsBrowse);
        EXPECT_EQ(messages, QStringList{kNoPermission});
    }
    messages.clear();
    SetRights(true, true, true);
    fake().RefuseRow(SetupUnitsDetailsKey, QStringLiteral("Unit_Id"), 1, QStringLiteral("the unit is locked"));
    TSetupUnitsDetails detail(1);
    detail.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.Unit()->Active(); }));
    detail.Unit()->Edit();
    detail.Unit()->FieldByName(QStringLiteral("Rooms"))->SetAsInteger(9);
    Click(detail, "btnSave");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: the unit is locked")});
    EXPECT_TRUE(detail.isVisible());
    EXPECT_EQ(detail.Unit()->FieldByName(QStringLiteral("Rooms"))->AsInteger(), 9);
    EXPECT_EQ(fake().Rows(SetupUnitsDetailsKey).first().at(3), 3) << "the refused change reached the table";
}

} // namespace
