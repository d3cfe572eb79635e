// The tenants windows offscreen against a fake server: the SQL the list opens and searches with,
// the filters' Clear, which right governs each of the list's actions, the name rule of a save,
// the names beside the codes in each language, and the pickers filling a code and its name.
// With VH_SCREENSHOT_DIR set, both windows are saved there in each language.

#include "client/master/Setup_Tenants.h"
#include "client/Common_Types_Client.h"
#include "client/master/Setup_Tenants_Details.h"

#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/master/Select_Lists.h"
#include "client/master/Tenants_Rules.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Compared with the whole text of the message box, so a change of wording in the program has to be
// made here too.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// Gives each test a connected fake server, two known tenants and full rights on both screens. What
// the windows do is then read from three records: the calls the server received, the lookups it
// answered and the messages that were shown. Tests that run several cases empty the records they
// check between cases.
class TenantsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rights are global to the program, so they are kept before anything changes them and
        // put back in TearDown.
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(DM().ConnectToServer());
        FillTables();
        // Stands in for the server's methods. A new tenant gets nextId, a lookup is decoded and
        // passed to Lookup, and every other method, DeleteRecord included, is answered with true.
        // A test that needs a refusal from the server has to replace this answer.
        calls().Answer = [this](const QString &method, const QJsonArray &params) -> QJsonArray {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return {nextId};
            if (method == QStringLiteral("TMethodAdmin.DLookup"))
                return {Lookup(LetterPairDecode(params[0].toString()), LetterPairDecode(params[1].toString()),
                               DecodeFreeText(params[2].toString()))};
            return {true};
        };
        SetRights(true, true, true, true, true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // The name the fake server finds: "<table>.<field>:<criteria>" for the codes it knows.
    QString Lookup(const QString &table, const QString &field, const QString &criteria) const
    {
        // The same name comes back whatever the table or criteria, so a caption alone doesn't
        // prove that the right row was asked for. That is why the request is recorded as well.
        lookups << table + u'.' + field + u':' + criteria;
        return field == QStringLiteral("Name_a") ? QStringLiteral("اسم") : QStringLiteral("name");
    }

    // Both screens get the same two tenants: 1 with every code set and 2 with every code 0. Tests
    // that write call this again before each case, so that one case's changes don't reach the
    // next.
    void FillTables()
    {
        TFieldDefs fields;
        // The id is flagged as the key field; the other fields carry no such flag.
        fields.Add(QStringLiteral("Tenant_id"), ftInteger).ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Name_a"), ftString, 200);
        fields.Add(QStringLiteral("Name_e"), ftString, 200);
        fields.Add(QStringLiteral("Is_active"), ftBoolean);
        for (const char *code : {"Id_type", "Nation_id", "Religion_id", "Job_ID", "Area_id", "Exp_date"})
            fields.Add(QLatin1String(code), ftInteger);
        // The values follow the order in which the fields were added, so in row 1 the identity
        // type is 1, the nationality 3, the religion 1, the job 2 and the area 7. Dates are whole
        // numbers, year first: 20300101 is 1 January 2030. Some tests read the rows by position,
        // so a new field belongs at the end.
        const QList<QVariantList> rows = {
            {1, QStringLiteral("علي"), QStringLiteral("Ali"), true, 1, 3, 1, 2, 7, 20300101},
            {2, QStringLiteral("عمر"), QStringLiteral("Omar"), true, 0, 0, 0, 0, 0, 0},
        };
        fake().SetTable(SetupTenantsProvider, fields, rows);
        fake().SetTable(SetupTenantsDetailsProvider, fields, rows);
    }

    static void SetRights(bool listAdd, bool listEdit, bool listDelete, bool detailAdd, bool detailEdit,
                          bool detailDelete)
    {
        TzSecUsersFormPreviliges list;
        list.ScreenKey = SetupTenantsScreenKey;
        list.CanOperate = true;
        list.CanAdd = listAdd;
        list.CanEdit = listEdit;
        list.CanDel = listDelete;
        // The detail screen starts as a copy of the list's rights and so keeps CanOperate; its key
        // and its three action rights are then replaced.
        TzSecUsersFormPreviliges detail = list;
        detail.ScreenKey = SetupTenantsDetailsScreenKey;
        detail.CanAdd = detailAdd;
        detail.CanEdit = detailEdit;
        detail.CanDel = detailDelete;
        // The order matters to callers: the list is entry 0 and the detail entry 1, which one test
        // changes by its index.
        ScreenRights() = {list, detail};
    }

    // The SQL texts sent to the providers, as "<provider>:<sql>".
    QStringList SentSql()
    {
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            // Other calls are skipped, so the size of the result counts how often a window set its
            // SQL and is not disturbed by lookups or deletes.
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
                sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    // Members are built in this order and destroyed in reverse, so the folder is there before the
    // server scope starts and outlasts it.
    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    // The first id free after tenants 1 and 2; it is not advanced, so each new tenant in a test is
    // offered 3.
    int nextId = 3;
    // Mutable because Lookup is const and still has to record what it was asked.
    mutable QStringList lookups;
    QStringList messages;
    // A modal box would hold the test until someone closed it, so its text is recorded and OK is
    // pressed at once. An empty messages list therefore means that no such box came up.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// A missing button fails the test, but ASSERT only leaves this helper: the caller carries on with
// its next line.
void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

// Showing the form is not enough to read its data, so this waits until the dataset is active. The
// result has to be checked before any record is touched.
template <class W>
bool OpenShown(W &form)
{
    form.show();
    return vhtest::WaitUntil([&] { return form.Data()->Active(); });
}

TEST_F(TenantsWindow, ListOpensWithItsSqlAndSearchesWithTheFiltersSet)
{
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    // One SQL text in all, and without a Where clause: the " Where 1=1" ending comes from a
    // search, not from opening.
    EXPECT_EQ(SentSql(), QStringList{QStringLiteral("Setup_Tenants:") + TenantsListSql()});
    EXPECT_EQ(list.Data()->RecordCount(), 2);

    list.FilterEdit(TSetupTenants::ReligionFilter)->setText(QStringLiteral("2"));
    list.FilterEdit(TSetupTenants::JobFilter)->setText(QStringLiteral("5"));
    // The name is set by hand, since no picker runs here; it gives Clear a caption to remove.
    list.FilterName(TSetupTenants::JobFilter)->SetCaption_e(QStringLiteral("Manager"));
    Click(list, "btnSearch");
    EXPECT_TRUE(
        SentSql().last().endsWith(QStringLiteral(" Where ([Tenants].[Religion_id]=2)And ([Tenants].[Job_ID]=5)")));

    // Clear empties the filters and their names; the list waits for the next search.
    const int sent = SentSql().size();
    Click(list, "btnClear");
    // Clear puts "0" in each edit rather than an empty text, and does so for every filter,
    // including the two that were not set above.
    for (int filter = 0; filter < TSetupTenants::FilterCount; ++filter) {
        EXPECT_EQ(list.FilterEdit(TSetupTenants::TFilter(filter))->text(), QStringLiteral("0"));
        EXPECT_EQ(list.FilterName(TSetupTenants::TFilter(filter))->Caption(), QString());
    }
    // An unchanged count shows that Clear sent no SQL of its own.
    EXPECT_EQ(SentSql().size(), sent);
    // With all four filters back at "0" the search has no condition left, which shows that the old
    // religion and job were not remembered anywhere.
    Click(list, "btnSearch");
    EXPECT_TRUE(SentSql().last().endsWith(QStringLiteral(" Where 1=1")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Add takes the list's Add right; Delete and editing in the grid take the detail screen's rights,
// whatever the list's own say.
TEST_F(TenantsWindow, EachListActionTakesItsOwnRight)
{
    enum Action { Add, Delete, GridEdit };
    struct Case
    {
        const char *name;
        // Each flag switches Add, Edit and Delete together for its screen. The two are opposite in
        // every case, so an action that looked at the wrong screen would give the wrong result.
        bool listRight, detailRight;
        Action action;
        bool allowed;
    };
    const Case cases[] = {
        {"add with the list's Add", true, false, Add, true},
        {"add with only the detail's Add", false, true, Add, false},
        {"delete with the detail's Delete", false, true, Delete, true},
        {"delete with only the list's Delete", true, false, Delete, false},
        {"grid edit with the detail's Edit", false, true, GridEdit, true},
        {"grid edit with only the list's Edit", true, false, GridEdit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        calls().Calls.clear();
        // An allowed grid edit changes the fake's row to "Ali K"; without new rows a later case
        // would not start from "Ali".
        FillTables();
        SetRights(c.listRight, c.listRight, c.listRight, c.detailRight, c.detailRight, c.detailRight);
        // Without the detail's Open right the detail window of Add never opens (and says why):
        // what is checked first is the list's Add right alone.
        ScreenRights()[1].CanOperate = false;
        TSetupTenants list;
        ASSERT_TRUE(OpenShown(list));
        // Tenant 1 is made current because the grid edit is checked on the provider's first row.
        ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 1));
        switch (c.action) {
        case Add:
            Click(list, "btnAdd");
            break;
        case Delete:
            Click(list, "btnDelete");
            // The call is looked for among all the methods sent, since opening the window may have
            // made others. It must be there when the right is given and absent when it is not.
            EXPECT_EQ(calls().Methods().contains(QStringLiteral("TMethodAdmin.DeleteRecord")), c.allowed);
            break;
        case GridEdit:
            // A refused edit ends in EAbort, which is swallowed here so that the row can be
            // checked. Were an allowed edit aborted, the stored name would still be "Ali" and the
            // comparison below would fail.
            try {
                list.Data()->Edit();
                list.Data()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Ali K"));
                list.Data()->Post();
            } catch (const EAbort &) {}
            // Position 2 is Name_e. The value is read from the provider, not from the window, so
            // it shows what was really posted.
            EXPECT_EQ(fake().Rows(SetupTenantsProvider).first().at(2).toString(),
                      c.allowed ? QStringLiteral("Ali K") : QStringLiteral("Ali"));
            break;
        }
        // An Add the list allows reaches the detail, whose refused Open says so.
        const bool detailRefused = c.action == Add && c.allowed;
        // An allowed delete or grid edit expects no message and a refused one expects exactly one.
        // An allowed Add also expects one, from the detail window whose Open right was taken away
        // above.
        EXPECT_EQ(messages, c.allowed && !detailRefused ? QStringList() : QStringList{kNoPermission});
    }
}

TEST_F(TenantsWindow, DeleteSendsTheTenantsCriteriaAndReloads)
{
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 2));
    // The calls made while opening are dropped, so that entry 0 is the first thing the delete
    // sends; the read counter is zeroed so that it counts the reload alone.
    calls().Calls.clear();
    fake().GetRecordsCalls = 0;
    Click(list, "btnDelete");
    ASSERT_FALSE(calls().Calls.isEmpty());
    EXPECT_EQ(calls().Calls[0].Method, QStringLiteral("TMethodAdmin.DeleteRecord"));
    // The table name and the criteria are encoded in different ways, so each needs its own
    // decoder. The two leading spaces come from TenantDeleteCriteria.
    EXPECT_EQ(LetterPairDecode(calls().Calls[0].Params[0].toString()), QStringLiteral("Tenants"));
    EXPECT_EQ(DecodeFreeText(calls().Calls[0].Params[1].toString()), QStringLiteral("  Tenant_id=2"));
    EXPECT_GT(fake().GetRecordsCalls, 0) << "the list was not read again";
}

TEST_F(TenantsWindow, SaveNeedsANameAndOneNameFillsTheOther)
{
    struct Case
    {
        const char *name;
        QString arabic, english;
        bool saved;
        QString storedArabic, storedEnglish;
    };
    const Case cases[] = {
        {"no name", QString(), QString(), false, QString(), QString()},
        {"only the English name", QString(), QStringLiteral("Khaled"), true, QStringLiteral("Khaled"),
         QStringLiteral("Khaled")},
        {"only the Arabic name", QStringLiteral("خالد"), QString(), true, QStringLiteral("خالد"),
         QStringLiteral("خالد")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A successful save adds a third row, so the two starting rows are restored for each case;
        // the refused save counts on finding exactly two.
        FillTables();
        messages.clear();
        // The expected message is in English, so the language is fixed while the case runs.
        vhtest::AppLanguage english(false);
        // Id 0 opens the window for a new tenant: the dataset is already inserting, with the id 3
        // that Get_Next_ID gave.
        TSetupTenantsDetails detail(0);
        ASSERT_TRUE(OpenShown(detail));
        ASSERT_EQ(detail.Data()->State(), dsInsert);
        EXPECT_EQ(detail.Data()->FieldByName(QStringLiteral("Tenant_id"))->AsInteger(), 3);
        detail.Data()->FieldByName(QStringLiteral("Name_a"))->SetAsString(c.arabic);
        detail.Data()->FieldByName(QStringLiteral("Name_e"))->SetAsString(c.english);
        Click(detail, "btnSave");
        if (!c.saved) {
            EXPECT_EQ(messages, QStringList{QStringLiteral("Tenants  name required")});
            // A refused save must leave the record open for typing and send nothing, so the state
            // is still insert and the provider still has its two rows.
            EXPECT_EQ(detail.Data()->State(), dsInsert);
            EXPECT_EQ(fake().Rows(SetupTenantsDetailsProvider).size(), 2);
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        const QVariantList stored = fake().Rows(SetupTenantsDetailsProvider).last();
        // The first three values are the id, Name_a and Name_e. With only "Khaled" typed as the
        // English name, the row must start 3, Khaled, Khaled.
        EXPECT_EQ(stored.mid(0, 3), (QVariantList{3, c.storedArabic, c.storedEnglish}));
    }
}

// The names beside the codes come from the lists (and the areas) in the user's language; a new
// tenant's codes are not set and their names stay empty, not the server's "0" of no row.
TEST_F(TenantsWindow, NamesBesideTheCodesFollowTheLanguage)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        const QString field = arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
        lookups.clear();
        TSetupTenantsDetails detail(1);
        ASSERT_TRUE(OpenShown(detail));
        // The whole list is compared, so the order of the lookups and their number are fixed too:
        // identity type, religion, nationality, job, then the area from its own table. The numbers
        // are tenant 1's codes, and the field is the one for the current language.
        EXPECT_EQ(lookups,
                  (QStringList{QStringLiteral("Lists.%1: (List_id=4) And (Item_id=1)").arg(field),
                               QStringLiteral("Lists.%1: (List_id=2) And (Item_id=1)").arg(field),
                               QStringLiteral("Lists.%1: (List_id=3) And (Item_id=3)").arg(field),
                               QStringLiteral("Lists.%1: (List_id=9) And (Item_id=2)").arg(field),
                               QStringLiteral("Areas.%1:Area_id=7").arg(field)}));
        EXPECT_EQ(detail.CodeName(TSetupTenantsDetails::NationCode)->Caption(),
                  arabic ? QStringLiteral("اسم") : QStringLiteral("name"));

        // The lookups of tenant 1 are dropped, so that what follows belongs to the new tenant
        // alone.
        lookups.clear();
        TSetupTenantsDetails added(0);
        ASSERT_TRUE(OpenShown(added));
        // A lookup for a code of 0 would end in "=0)" for a list and in "=0" for an area, so both
        // endings are refused. The fake would have answered with a name, which the empty captions
        // below rule out as well.
        for (const QString &lookup : lookups)
            EXPECT_FALSE(lookup.endsWith(QStringLiteral("=0)")) || lookup.endsWith(QStringLiteral("=0")))
                << lookup.toStdString();
        // The codes numbered below ExpiryCode are the ones with a name beside them. A code added
        // to the enum after it would not be covered by this loop.
        for (int code = 0; code < TSetupTenantsDetails::ExpiryCode; ++code)
            EXPECT_EQ(added.CodeName(TSetupTenantsDetails::TCode(code))->Caption(), QString()) << code;

        const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        // Rendered in the look of the installed program.
        vhtest::InstalledLookScope look;
        // Without the variable no picture is taken and no list window is opened. The detail
        // picture shows tenant 1, whose names are filled in.
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            TSetupTenants list;
            ASSERT_TRUE(OpenShown(list));
            const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
            EXPECT_TRUE(list.grab().save(QDir(shots).filePath(QStringLiteral("tenants-list-%1.png").arg(language))));
            EXPECT_TRUE(
                detail.grab().save(QDir(shots).filePath(QStringLiteral("tenants-detail-%1.png").arg(language))));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The expiry date shows as a date, never the integer it is kept as; its picker, pressed with the
// mouse, opens on the date the tenant holds, and the day picked goes into the field with the row
// put into edit.
TEST_F(TenantsWindow, ExpiryPickerOpensOnTheTenantsDateAndStoresThePickedDay)
{
    TSetupTenantsDetails detail(1);
    ASSERT_TRUE(OpenShown(detail));
    // Checks the starting value, so that the date shown and the date the picker opens on can both
    // be traced to 20300101.
    ASSERT_EQ(detail.Data()->FieldByName(QStringLiteral("Exp_date"))->AsInteger(), 20300101);
    EXPECT_EQ(detail.CodeEdit(TSetupTenantsDetails::ExpiryCode)->text(), QStringLiteral("01/01/2030"));
    int opened = 0;
    // The handler has to be in place before the button is pressed, because the calendar is modal.
    // The date is read before a day is clicked, so it is the one the dialog opened on; day 15 then
    // stays in that month and gives 20300115.
    vhtest::ModalAnswer<TTFormCalendar> calendar([&](TTFormCalendar *dialog) {
        opened = dialog->CurrentDate();
        dialog->DayClicked(15);
        dialog->Ok();
    });
    QTest::mouseClick(detail.CodeEdit(TSetupTenantsDetails::ExpiryCode)->Button(), Qt::LeftButton);
    // Exactly one calendar came up; with none, opened would still be 0.
    EXPECT_EQ(calendar.seen(), 1);
    EXPECT_EQ(opened, 20300101);
    // The pick itself puts the row into edit, with no Edit call from the test, and nothing has
    // been saved yet.
    EXPECT_EQ(detail.Data()->State(), dsEdit);
    EXPECT_EQ(detail.Data()->FieldByName(QStringLiteral("Exp_date"))->AsInteger(), 20300115);
    EXPECT_EQ(detail.CodeEdit(TSetupTenantsDetails::ExpiryCode)->text(), QStringLiteral("15/01/2030"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// What is typed and not left, valid or not: Exit (Esc) asks instead of closing the editor over it,
// and Cancel gives it up without a word. Before, Exit closed the editor over a name typed and
// not left (the typing lost), and Cancel and Exit answered a partial date "7" with "Invalid date
// value." and did nothing.
TEST_F(TenantsWindow, CancelAndExitOverTypingNotLeft)
{
    const QString saveOrCancel = QStringLiteral("Please save or cancel changes first.");
    const struct
    {
        const char *edit;
        // Typed at the end of what the edit holds, so "Ali" becomes "Ali Jr".
        const char *typed;
    } cases[] = {{"EExp_date", "7"}, {"EName_e", " Jr"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        messages.clear();
        TSetupTenantsDetails detail(1);
        ASSERT_TRUE(OpenShown(detail));
        // An edit takes the keyboard focus only in the active window, so typing has to wait for
        // it.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return detail.isActiveWindow(); }));
        auto *edit = detail.findChild<QLineEdit *>(QLatin1String(c.edit));
        ASSERT_NE(edit, nullptr);
        // Kept to show both that the typing was added and that Cancel brings back exactly this
        // text.
        const QString before = edit->text();
        edit->setFocus();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        ASSERT_EQ(edit->text(), before + QLatin1String(c.typed));
        // The focus is still in the edit when Exit is pressed, so the typed text has not been
        // committed by leaving it. The window must stay open and ask once.
        QTest::mouseClick(detail.findChild<QAbstractButton *>(QStringLiteral("btnExit")), Qt::LeftButton);
        EXPECT_TRUE(detail.isVisible());
        EXPECT_EQ(messages, QStringList{saveOrCancel});
        messages.clear();
        QTest::mouseClick(detail.findChild<QAbstractButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(edit->text(), before);
        // After Cancel the row is back in browse, which is what lets the second Exit below close
        // the window without a message.
        EXPECT_EQ(detail.Data()->State(), dsBrowse);
        QTest::mouseClick(detail.findChild<QAbstractButton *>(QStringLiteral("btnExit")), Qt::LeftButton);
        EXPECT_FALSE(detail.isVisible());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

// Each code's picker asks for its own list (the area for its query); a confirmed pick fills the
// code and its name, a cancelled one changes nothing.
TEST_F(TenantsWindow, PickersFillTheCodesAndTheirNames)
{
    struct Asked
    {
        int listId = 0;
        QString sql, keyField, displayField;
    } asked;
    // Read by both pickers each time they run, so changing it switches between a confirmed and a
    // cancelled pick without installing them again.
    bool confirm = true;
    SetProgramListPicker([&](int listId, int &itemId, QString &name) {
        // Recorded before the answer is chosen, so a cancelled pick still shows which list was
        // asked for.
        asked.listId = listId;
        if (!confirm)
            return false;
        itemId = 3;
        name = QStringLiteral("Egypt");
        return true;
    });
    SetQueryPicker(
        [&](const QString &sql, const QString &keyField, const QString &displayField, QString &text, int &key) {
            asked.sql = sql;
            asked.keyField = keyField;
            asked.displayField = displayField;
            if (!confirm)
                return false;
            key = 3;
            text = QStringLiteral("Egypt");
            return true;
        });
    struct Case
    {
        const char *name;
        TSetupTenantsDetails::TCode code;
        const char *field;
        // 0 marks the code that goes through the query picker instead: asked is reset before each
        // press, so its listId must still be 0 afterwards.
        int listId;
    };
    const Case cases[] = {
        {"identity type", TSetupTenantsDetails::IdTypeCode, "Id_type", 4},
        {"religion", TSetupTenantsDetails::ReligionCode, "Religion_id", 2},
        {"nationality", TSetupTenantsDetails::NationCode, "Nation_id", 3},
        {"job", TSetupTenantsDetails::JobCode, "Job_ID", 9},
        {"area", TSetupTenantsDetails::AreaCode, "Area_id", 0},
    };
    vhtest::AppLanguage english(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens a new window and saves nothing, so tenant 2 starts with its codes at 0
        // both times.
        for (const bool confirmed : {false, true}) {
            confirm = confirmed;
            asked = {};
            TSetupTenantsDetails detail(2);
            ASSERT_TRUE(OpenShown(detail));
            // The fake server hands out every row: the tenant without codes is made current.
            ASSERT_TRUE(detail.Data()->Locate(QStringLiteral("Tenant_id"), 2));
            detail.CodeEdit(c.code)->Button()->click();
            EXPECT_EQ(asked.listId, c.listId);
            if (c.listId == 0) {
                EXPECT_EQ(asked.sql, TenantAreaPickSql());
                EXPECT_EQ(asked.keyField, QStringLiteral("Area_id"));
                // The display column follows the language, which is English here, so it is Name_e.
                EXPECT_EQ(asked.displayField, QStringLiteral("Name_e"));
            }
            // A confirmed pick stores the key 3, shows the name and puts the row into edit. A
            // cancelled one leaves the code at 0, the name empty and the row in browse, so there
            // is nothing to save.
            EXPECT_EQ(detail.Data()->FieldByName(QLatin1String(c.field))->AsInteger(), confirmed ? 3 : 0);
            EXPECT_EQ(detail.CodeName(c.code)->Caption(), confirmed ? QStringLiteral("Egypt") : QString());
            EXPECT_EQ(detail.Data()->State(), confirmed ? dsEdit : dsBrowse);
        }
    }

    // The list's filters ask for their lists and show the pick.
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    const std::pair<TSetupTenants::TFilter, int> filters[] = {{TSetupTenants::ReligionFilter, 2},
                                                              {TSetupTenants::JobFilter, 9},
                                                              {TSetupTenants::NationFilter, 3},
                                                              {TSetupTenants::IdTypeFilter, 4}};
    // The loop above ended with a confirmed round, so confirm is still true and each of these
    // picks is accepted. A filter holds the code as text, hence "3".
    for (const auto &[filter, listId] : filters) {
        list.FilterEdit(filter)->Button()->click();
        EXPECT_EQ(asked.listId, listId);
        EXPECT_EQ(list.FilterEdit(filter)->text(), QStringLiteral("3"));
        EXPECT_EQ(list.FilterName(filter)->Caption(), QStringLiteral("Egypt"));
    }
    // The pickers refer to local variables of this test, so they are removed before those
    // variables go.
    SetProgramListPicker(nullptr);
    SetQueryPicker(nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

} // namespace
