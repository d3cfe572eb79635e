// The tenants screens against the real server on both engines: a tenant added through the
// detail window with its codes picked, edited, found by each filter of the list, deleted; a
// tenant a lease names that stays; a save the server refuses that keeps what was typed; a user
// without the rights; two windows adding at once; and the list printed in both languages.

#include "client/master/Setup_Tenants.h"
#include "client/master/Setup_Tenants_Details.h"

#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/master/Tenants_Rules.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbControls.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Exercises the list and detail windows against a live server, once per database engine. Rows are
// usually planted or changed straight in the database through AddTenantRow and QueryRows, as if
// from elsewhere, while the action under test goes through a window; the outcome is then read from
// the window, from the stored rows and from the message texts the fixture collects. A window reads
// its rows when it opens, so rows it should show are planted before OpenShown, and a rival change
// comes after it.
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The server is a member built from the test's parameter, so each test has its own server object
// on its engine. Tests rely on starting without tenants: they choose ids from 1 up and compare
// whole tables.
class TenantsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Errors are routed into the message box, whose text ends up in messages; the hook is
        // global, so TearDown takes it out again.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        QDir().mkpath(AppPaths().ReportsPath);
        // The print test looks for the report files in the client's reports folder, so they are
        // copied from the source tree. QFile::copy does not overwrite: a file already there stays.
        for (const char *name : {"TenantsList.fr3", "eTenantsList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // A tenant as another workstation stores it.
    void AddTenantRow(int id, const QString &nameE, int religion, int job, int nation, int idType)
    {
        server.QueryRows(
            QStringLiteral("INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active, Religion_id, Job_ID, "
                           "Nation_id, Id_type) VALUES (?, ?, ?, 1, ?, ?, ?, ?)"),
            {id, nameE, nameE, religion, job, nation, idType});
    }
    // Reads the stored rows in id order, one string a row with the columns joined by "|", such as
    // "1|Kept". The column list is put into the SQL text as it is, so it has to be a fixed list
    // written in the test.
    QStringList Tenants(const QString &columns)
    {
        return server.QueryRows(QStringLiteral("SELECT %1 FROM Tenants ORDER BY Tenant_id").arg(columns));
    }

    TLiveServer server{GetParam()};
    QStringList messages;
    // Presses OK on each message box so that a modal box cannot hold up the test. It is declared
    // last and so destroyed first, while messages still exists.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// Presses a button by its object name. A failed ASSERT leaves only this helper, so the test runs
// on with the failure recorded. click() triggers the button without moving the focus, which
// matters where an edit checks its text on being left.
void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->isEnabled()) << button;
    found->click();
}

// Shows either kind of window and waits until its dataset is open; false means the wait ran out,
// so callers assert on it before touching the data.
template <class W>
bool OpenShown(W &form)
{
    form.show();
    return vhtest::WaitUntil([&] { return form.Data()->Active(); });
}

// Reads from the dataset's current row, so a caller that cares which row it is has to Locate it
// first.
QString Text(TClientDataSet &data, const char *field)
{
    return data.FieldByName(QLatin1String(field))->AsString();
}

// The list's rows as their ids, in the order the grid holds them.
QStringList ListedIds(TSetupTenants &list)
{
    QStringList ids;
    TClientDataSet &data = *list.Data();
    data.First();
    while (!data.Eof()) {
        ids << Text(data, "Tenant_id");
        data.Next();
    }
    ids.sort();
    return ids;
}

TEST_P(TenantsLive, FiltersFindTheirTenantsWithTheNamesOfTheirCodes)
{
    // religion, job, nationality, identity type
    AddTenantRow(1, QStringLiteral("Ali"), 1, 1, 3, 1);
    AddTenantRow(2, QStringLiteral("Omar"), 2, 2, 3, 2);
    AddTenantRow(3, QStringLiteral("Sara"), 1, 2, 5, 1);
    // A tenant without codes must still be listed: looking up the names of the codes may not drop
    // a row that has none.
    AddTenantRow(4, QStringLiteral("No codes"), 0, 0, 0, 0);
    vhtest::AppLanguage english(false);
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    EXPECT_EQ(ListedIds(list), (QStringList{"1", "2", "3", "4"}));
    // Tenant 2 has religion 2, job 2, nationality 3 and identity type 2; the four names below must
    // be those of these codes.
    ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 2));
    EXPECT_EQ(Text(*list.Data(), "NationNameE"), QStringLiteral("Egypt"));
    EXPECT_EQ(Text(*list.Data(), "RelgionNameA"), QStringLiteral("مسيحي"));
    EXPECT_EQ(Text(*list.Data(), "JobNameE"), QStringLiteral("Manager"));
    EXPECT_EQ(Text(*list.Data(), "IdtypeNameE"), QStringLiteral("Family"));
    // A filter at 0 does not restrict the list, which is why all four tenants were listed above.
    for (int filter = 0; filter < TSetupTenants::FilterCount; ++filter)
        EXPECT_EQ(list.FilterEdit(TSetupTenants::TFilter(filter))->text(), QStringLiteral("0"));

    struct Case
    {
        const char *name;
        TSetupTenants::TFilter filter;
        const char *code;
        QStringList found;
    };
    // The expected ids follow from the rows planted above: job 2, for example, belongs to tenants
    // 2 and 3, and nationality 3 to tenants 1 and 2.
    const Case cases[] = {
        {"religion", TSetupTenants::ReligionFilter, "1", {"1", "3"}},
        {"job", TSetupTenants::JobFilter, "2", {"2", "3"}},
        {"nationality", TSetupTenants::NationFilter, "3", {"1", "2"}},
        {"identity type", TSetupTenants::IdTypeFilter, "2", {"2"}},
        {"a code no tenant has", TSetupTenants::NationFilter, "6", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the codes would add up from case to case: religion 1 left in place would
        // cut the job case from 2 and 3 down to 3.
        list.ClearFilters();
        list.FilterEdit(c.filter)->setText(QLatin1String(c.code));
        Click(list, "btnSearch");
        // A search that finds nothing must still leave the dataset open, as the case with code 6
        // shows.
        ASSERT_TRUE(list.Data()->Active());
        EXPECT_EQ(ListedIds(list), c.found);
    }
    // Two filters together; Clear empties the filters and keeps the list until the next search.
    list.ClearFilters();
    list.FilterEdit(TSetupTenants::ReligionFilter)->setText(QStringLiteral("1"));
    list.FilterEdit(TSetupTenants::JobFilter)->setText(QStringLiteral("2"));
    Click(list, "btnSearch");
    // Filters are combined with "and": religion 1 gives 1 and 3, job 2 gives 2 and 3, and only 3
    // is in both.
    EXPECT_EQ(ListedIds(list), QStringList{"3"});
    Click(list, "btnClear");
    EXPECT_EQ(list.FilterEdit(TSetupTenants::JobFilter)->text(), QStringLiteral("0"));
    EXPECT_EQ(ListedIds(list), QStringList{"3"});
    Click(list, "btnSearch");
    EXPECT_EQ(ListedIds(list).size(), 4);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_P(TenantsLive, DetailAddsAndEditsATenantWithTheNamesOfItsCodes)
{
    // One tenant numbered 4 tells the highest number plus one, 5, from a mere count of rows plus
    // one, which would be 2.
    AddTenantRow(4, QStringLiteral("Earlier"), 0, 0, 0, 0);
    server.QueryRows(QStringLiteral("INSERT INTO Areas (Area_id, Area_Code, Name_a, Name_e) VALUES (7, '7', ?, ?)"),
                     {QStringLiteral("الروضة"), QStringLiteral("Rawda")});
    vhtest::AppLanguage arabic(true);
    // Id 0 opens the window on a new row; another id, as in the second window below, opens that
    // tenant.
    TSetupTenantsDetails detail(0);
    ASSERT_TRUE(OpenShown(detail));
    TClientDataSet &data = *detail.Data();
    EXPECT_EQ(data.State(), dsInsert);
    EXPECT_EQ(Text(data, "Tenant_id"), QStringLiteral("5"));
    EXPECT_EQ(detail.CodeName(TSetupTenantsDetails::NationCode)->Caption(), QString());
    // Only the English name is typed; the save is expected to put it into the Arabic column as
    // well, as the stored row below shows.
    data.FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Khaled"));
    data.FieldByName(QStringLiteral("Phone_No"))->SetAsString(QStringLiteral("0551"));
    // The codes are picked in the real dialogs, from the server's rows.
    {
        // The answer must exist before the click, because the click opens a modal dialog and
        // returns only when that is closed. Each answer has its own block, so it is gone before
        // the next dialog opens.
        vhtest::ModalAnswer<TListsSearch> egypt([](TListsSearch *dialog) {
            ASSERT_TRUE(dialog->DataSet()->Locate(QStringLiteral("Item_Id"), 3));
            dialog->Confirm();
        });
        detail.CodeEdit(TSetupTenantsDetails::NationCode)->Button()->click();
    }
    {
        // Areas are picked in a different dialog from nationalities, keyed by Area_id and not by
        // Item_Id, hence the second type of answer.
        vhtest::ModalAnswer<TGeneralSearch> rawda([](TGeneralSearch *dialog) {
            ASSERT_TRUE(dialog->DataSet()->Locate(QStringLiteral("Area_id"), 7));
            dialog->Confirm();
        });
        detail.CodeEdit(TSetupTenantsDetails::AreaCode)->Button()->click();
    }
    // The captions come from the picked rows in the user's language, Arabic here, before anything
    // has been saved.
    EXPECT_EQ(detail.CodeName(TSetupTenantsDetails::NationCode)->Caption(), QStringLiteral("مصر"));
    EXPECT_EQ(detail.CodeName(TSetupTenantsDetails::AreaCode)->Caption(), QStringLiteral("الروضة"));
    Click(detail, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(
        server.QueryRows(QStringLiteral("SELECT Tenant_id, Name_a, Name_e, Nation_id, Area_id, Phone_No FROM Tenants "
                                        "WHERE Tenant_id = 5")),
        QStringList{QStringLiteral("5|Khaled|Khaled|3|7|0551")});

    // Opened again, the names of its codes are read in the user's language.
    TSetupTenantsDetails again(5);
    ASSERT_TRUE(OpenShown(again));
    EXPECT_EQ(again.CodeName(TSetupTenantsDetails::NationCode)->Caption(), QStringLiteral("مصر"));
    EXPECT_EQ(again.CodeName(TSetupTenantsDetails::AreaCode)->Caption(), QStringLiteral("الروضة"));
    // No job was ever picked, so its name stays empty.
    EXPECT_EQ(again.CodeName(TSetupTenantsDetails::JobCode)->Caption(), QString());
    again.Data()->Edit();
    again.Data()->FieldByName(QStringLiteral("Name_a"))->SetAsString(QStringLiteral("خالد"));
    Click(again, "btnSave");
    // Only the Arabic name was changed. Since the English one is filled, it keeps its value and is
    // not overwritten by the new name.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Name_a, Name_e FROM Tenants WHERE Tenant_id = 5")),
              QStringList{QStringLiteral("خالد|Khaled")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_P(TenantsLive, DeleteRemovesATenantButNotOneALeaseNames)
{
    AddTenantRow(1, QStringLiteral("Leased"), 0, 0, 0, 0);
    AddTenantRow(2, QStringLiteral("Free"), 0, 0, 0, 0);
    // The lease row is all that makes tenant 1 undeletable; tenant 2 has none and serves as the
    // counterpart.
    server.QueryRows(QStringLiteral("INSERT INTO Lease (Lease_ID, Tenant_id) VALUES (1, 1)"));
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        messages.clear();
        TSetupTenants list;
        ASSERT_TRUE(OpenShown(list));
        ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 1));
        Click(list, "btnDelete");
        // LangErrorText gives the text for the language in force, so it has to be called while the
        // language scope of this round is alive.
        EXPECT_EQ(messages, QStringList{LangErrorText(kInUse)});
        EXPECT_EQ(Tenants(QStringLiteral("Tenant_id")).first(), QStringLiteral("1"));
        // The row must be back in the window as well: a delete takes it from the dataset first,
        // and the refusal has to undo that.
        EXPECT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 1)) << "the tenant left the list";
    }
    messages.clear();
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 2));
    Click(list, "btnDelete");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Tenants(QStringLiteral("Tenant_id")), QStringList{"1"});
    EXPECT_EQ(ListedIds(list), QStringList{"1"});
}

// A save of a row another user changed since the window read it is refused with "Record not
// found or changed by another user" in the user's language; the window stays open and reads the
// row again, so that it shows what is stored (never what the user's save would have written over).
TEST_P(TenantsLive, ASaveOfARowChangedMeanwhileIsRefusedAndTheRowReadAgain)
{
    AddTenantRow(1, QStringLiteral("Read"), 0, 0, 0, 0);
    TSetupTenantsDetails detail(1);
    ASSERT_TRUE(OpenShown(detail));
    // Has to come after the window has read the row. The window still holds "Read" as the old
    // value while the table holds "Changed", and that mismatch is what gets the save refused.
    server.QueryRows(QStringLiteral("UPDATE Tenants SET Name_e = 'Changed' WHERE Tenant_id = 1"));
    detail.Data()->Edit();
    detail.Data()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Typed"));
    Click(detail, "btnSave");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(SvrTextIn(IsRightToLeft(), TSvrText::RecordNotFoundOrChangedBy)))
        << messages[0].toStdString();
    EXPECT_TRUE(detail.isVisible());
    EXPECT_EQ(Text(*detail.Data(), "Name_e"), QStringLiteral("Changed"));
    // The refused edit is dropped and not kept for another try, so a second Save cannot send
    // "Typed" after all.
    EXPECT_FALSE(detail.Data()->UpdatesPending());
    EXPECT_EQ(Tenants(QStringLiteral("Name_e")), QStringList{"Changed"});
}

// A date that is not a whole date typed into the expiry date ("7": no month, no year; a day
// that the month lacks; letters) is refused with the date message in the user's language when
// the edit is left and again at Save; the edit keeps the text and the stored date stays. The
// server refuses such a date too, whatever sends it: the window's provider past the window's own
// check.
TEST_P(TenantsLive, APartialExpiryDateIsRefusedAndTheStoredDateStays)
{
    AddTenantRow(1, QStringLiteral("Dated"), 0, 0, 0, 0);
    // Dates are stored as whole numbers in the form yyyymmdd: 20291231 is the 31/12/2029 that the
    // edit shows below.
    server.QueryRows(QStringLiteral("UPDATE Tenants SET Exp_date = 20291231 WHERE Tenant_id = 1"));
    const auto stored = [this] { return Tenants(QStringLiteral("Exp_date")); };
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        const QString refusal = arabic ? QStringLiteral("قيمة التاريخ غير صحيحة.")
                                       : QStringLiteral("Invalid date value.");
        // Each text fails in its own way: a day alone, a 31st of February, a month and year
        // without a day, and letters in place of numbers.
        for (const char *typed : {"7", "31/02/2030", "7/2030", "ab/cd/2030"}) {
            SCOPED_TRACE(typed);
            messages.clear();
            TSetupTenantsDetails detail(1);
            ASSERT_TRUE(OpenShown(detail));
            // The window has to be the active one, or the edit would not get the focus whose loss
            // sets off the check.
            ASSERT_TRUE(vhtest::ShowActive(detail));
            Tx11dbEditButton *edit = detail.CodeEdit(TSetupTenantsDetails::ExpiryCode);
            EXPECT_EQ(edit->text(), QStringLiteral("31/12/2029"));
            edit->setFocus();
            // End and then Shift+Home select the whole text, so the typing that follows replaces
            // the old date and is not added to it.
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
            QTest::keyClicks(edit, QLatin1String(typed));
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_EQ(messages, QStringList{refusal});
            // Save clicked with the mouse: the edit, left again, refuses the text again, and
            // nothing is saved.
            auto *save = detail.findChild<QAbstractButton *>(QStringLiteral("btnSave"));
            ASSERT_NE(save, nullptr);
            // A real mouse press is used because, unlike click(), it tries to take the focus from
            // the edit. It must add exactly one refusal to the one from Tab, hence two in all.
            QTest::mouseClick(save, Qt::LeftButton);
            EXPECT_EQ(messages, (QStringList{refusal, refusal}));
            EXPECT_EQ(edit->text(), QLatin1String(typed));
            // The text stays in the edit only: the field behind it still holds the old date, so
            // the bad value never got as far as the dataset.
            EXPECT_EQ(detail.Data()->FieldByName(QStringLiteral("Exp_date"))->AsInteger(), 20291231);
            EXPECT_EQ(stored(), QStringList{QStringLiteral("20291231")});
            detail.Data()->Cancel();
        }
    }

    // The window's provider, with the partial date set past the edit.
    messages.clear();
    vhtest::AppLanguage english(false);
    TSetupTenantsDetails detail(1);
    ASSERT_TRUE(OpenShown(detail));
    detail.Data()->Edit();
    // Writing to the field passes by the edit and its check, and click() does not move the focus,
    // so the refusal must come from further on.
    detail.Data()->FieldByName(QStringLiteral("Exp_date"))->SetAsInteger(7);
    Click(detail, "btnSave");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("Invalid date value."))) << messages.first().toStdString();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("20291231")});
    // A whole date and no date (0) are taken.
    for (const int date : {20300115, 0}) {
        messages.clear();
        detail.Data()->Edit();
        detail.Data()->FieldByName(QStringLiteral("Exp_date"))->SetAsInteger(date);
        Click(detail, "btnSave");
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(stored(), QStringList{QString::number(date)});
    }
}

TEST_P(TenantsLive, UserWithoutRightsIsRefusedAndNothingChanges)
{
    AddTenantRow(1, QStringLiteral("Kept"), 0, 0, 0, 0);
    // The clerk is put into the administrators' group but may only open the two screens, so the
    // test also shows that the group alone does not grant adding, editing or deleting.
    server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), TLiveServer::AdminGroupId, 0,
                   {vhtest::ScreenRight(SetupTenantsScreenKey, true, false, false, false),
                    vhtest::ScreenRight(SetupTenantsDetailsScreenKey, true, false, false, false)});
    // The row and the user were created in the administrator's session; from here on the windows
    // work in the clerk's.
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    vhtest::AppLanguage english(false);
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    ASSERT_TRUE(list.Data()->Locate(QStringLiteral("Tenant_id"), 1));
    // Click requires an enabled button, so the buttons stay usable without the right and the
    // refusal comes when they are pressed.
    Click(list, "btnAdd");
    Click(list, "btnDelete");
    EXPECT_THROW(list.Data()->Edit(), EAbort) << "the grid edits without the Edit right";
    // One message for each attempt, in turn Add, Delete and Edit.
    EXPECT_EQ(messages, QStringList(3, kNoPermission));
    EXPECT_EQ(Tenants(QStringLiteral("Tenant_id, Name_e")), QStringList{"1|Kept"});

    messages.clear();
    TSetupTenantsDetails detail(1);
    ASSERT_TRUE(OpenShown(detail));
    // The detail window has a screen key of its own, so its rights are checked apart from those of
    // the list.
    EXPECT_THROW(detail.Data()->Edit(), EAbort);
    EXPECT_EQ(messages, QStringList{kNoPermission});
    EXPECT_EQ(detail.Data()->State(), dsBrowse);
}

// Two windows take the same max+1 number; both saves succeed and each shows the number it got.
TEST_P(TenantsLive, TwoWindowsAddingAtOnceGetDistinctNumbers)
{
    AddTenantRow(1, QStringLiteral("First"), 0, 0, 0, 0);
    TSetupTenantsDetails one(0);
    TSetupTenantsDetails two(0);
    ASSERT_TRUE(OpenShown(one));
    // Both windows must be open before either saves; otherwise the second would be offered 3 from
    // the start and nothing would clash.
    ASSERT_TRUE(OpenShown(two));
    EXPECT_EQ(Text(*one.Data(), "Tenant_id"), QStringLiteral("2"));
    EXPECT_EQ(Text(*two.Data(), "Tenant_id"), QStringLiteral("2"));
    one.Data()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("One"));
    two.Data()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Two"));
    Click(one, "btnSave");
    Click(two, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // The first save takes 2. The second finds 2 taken and is stored as 3, with neither name lost
    // nor written over the other.
    EXPECT_EQ(Tenants(QStringLiteral("Tenant_id, Name_e")), (QStringList{"1|First", "2|One", "3|Two"}));
    EXPECT_EQ(Text(*one.Data(), "Tenant_id"), QStringLiteral("2"));
    EXPECT_EQ(Text(*two.Data(), "Tenant_id"), QStringLiteral("3"));
}

// A new tenant could not be saved once "Is Available" was clicked: the box wrote "True" (or
// "False") into the integer Is_active, and every button then showed "'True' is not a valid
// integer value". The list open beside the editor did not show the saved tenant either.
TEST_P(TenantsLive, AvailableClickedTenantSavesAndShowsInTheOpenList)
{
    const struct
    {
        const char *name;
        // A new tenant starts unticked, so one click stores 1 and two clicks bring it back to 0.
        int clicks;
        const char *active;
    } cases[] = {
        {"ticked", 1, "1"},
        {"ticked and unticked", 2, "0"},
    };
    // Opened once, before the first tenant exists, and never refreshed by the test; it has to pick
    // up each saved tenant by itself.
    TSetupTenants list;
    ASSERT_TRUE(OpenShown(list));
    // Counts the tenants saved so far. As the table starts empty and numbers run from 1, it is at
    // once the expected Tenant_id and the number of rows in the list, up to 4 after two cases in
    // two languages.
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(arabic ? "Arabic" : "English");
            vhtest::AppLanguage language(arabic);
            ++id;
            TSetupTenantsDetails detail(0);
            ASSERT_TRUE(OpenShown(detail));
            auto *name = detail.findChild<Tx11dbEdit *>(QStringLiteral("EName_a"));
            ASSERT_NE(name, nullptr);
            // Mouse and keyboard are used throughout and not the fields, so that the controls
            // themselves write to the dataset and focus moves between them as it does for a user.
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClicks(name, QStringLiteral("T%1").arg(id));
            auto *available = detail.findChild<Tx11dbCheckBox *>(QStringLiteral("CBIs_active"));
            ASSERT_NE(available, nullptr);
            for (int i = 0; i < c.clicks; ++i)
                QTest::mouseClick(available, Qt::LeftButton);
            auto *save = detail.findChild<QAbstractButton *>(QStringLiteral("btnSave"));
            ASSERT_TRUE(save && save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            // Cleared after the check, so that a message from this round is not reported again in
            // the next.
            messages.clear();
            EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Is_active FROM Tenants WHERE Tenant_id = ?"), {id}),
                      QStringList{QLatin1String(c.active)});
            // The list is brought up to date after the save and not necessarily within it, so its
            // count is waited for.
            EXPECT_TRUE(vhtest::WaitUntil([&] { return list.Data()->RecordCount() == id; }))
                << "the list shows " << list.Data()->RecordCount() << " tenants";
        }
    }
}

TEST_P(TenantsLive, ListPrintsInBothLanguages)
{
    AddTenantRow(1, QStringLiteral("Ali"), 1, 1, 3, 1);
    AddTenantRow(2, QStringLiteral("Omar"), 2, 2, 5, 2);
    server.QueryRows(QStringLiteral("UPDATE Tenants SET Id_No = '1023', Phone_No = '0551' WHERE Tenant_id = 1"));
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    // Without the variable the output goes to a temporary folder, which is deleted with scratch at
    // the end of the test.
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        TSetupTenants list;
        ASSERT_TRUE(OpenShown(list));
        // The name carries language and engine, so the four runs into one folder do not overwrite
        // each other.
        const QString name = QStringLiteral("tenants-list-%1-%2")
                                 .arg(arabic ? "ar" : "en", GetParam() == DbEngine::Sqlite ? "sqlite" : "postgres");
        if (!shots.isEmpty()) {
            EXPECT_TRUE(list.grab().save(QDir(folder).filePath(name + QStringLiteral("-window.png"))));
        }
        const QString pdf = QDir(folder).filePath(name + QStringLiteral(".pdf"));
        // A PDF left by an earlier run would otherwise satisfy the size check below even if
        // nothing had been printed.
        QFile::remove(pdf);
        // Stays 0 if Print never hands over a report, and the page count check below then fails.
        int pages = 0;
        // Takes over the finished report in place of the normal output. The function holds
        // references to pages, pdf and shots, so it must not remain set once these are gone.
        SetMasterReportOutput([&](TReport &report) {
            pages = report.PageCount();
            EXPECT_EQ(QFileInfo(report.FileName()).fileName(),
                      arabic ? QStringLiteral("TenantsList.fr3") : QStringLiteral("eTenantsList.fr3"));
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            }
        });
        Click(list, "btnPrint");
        // The output function is global. It is reset in each round, before the locals it refers to
        // go out of scope.
        SetMasterReportOutput(nullptr);
        EXPECT_EQ(pages, 1);
        // Only a rough sign that the file has content; the text of the pages is not read here.
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

// Runs each test of the fixture once per engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, TenantsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
