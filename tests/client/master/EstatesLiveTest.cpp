// The estates list and editor against the real server on both engines: the list's joins and
// filters (a quote in a section included), the pick lists answered from their own queries on
// the server (only active owners offered), estates added and edited through the editor, a
// number another workstation took, the grid's in-place edit, deletes (refused for an estate
// with units), the rights that refuse each of them, a save the server refuses keeping the
// user's edits, and the list printed in both languages. With VH_SCREENSHOT_DIR set, the list
// window, the PDFs and their first pages are saved there.

#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/master/Setup_Estates.h"
#include "client/master/Setup_Estates_Details.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/DialogScript.h"
#include "support/LiveServerFixture.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

// Runs the estates windows through a real login and server, once per database engine. SetUp seeds
// owners, types, areas, estates and a unit, and swaps the pick-list dialog for a function that
// runs the list's own SQL on the server and takes the key a test asked for. Tests then work the
// list or an editor as a user would and read the outcome back from the database with QueryRows,
// past the client under test. The same direct path plays the other workstation. Editors are
// separate top-level windows, so they are found through the application and removed in TearDown.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The estates listed, as "id|type|owner|area|section".
QStringList Listed(TSetupEstates &window)
{
    // Walks the window's own dataset and leaves it at the end, so a caller that needs a current
    // row has to Locate it afterwards. A dataset that is not open gives "<closed>", which makes
    // the failed comparison explain itself.
    TClientDataSet &data = *window.DataSet();
    if (!data.Active())
        return {QStringLiteral("<closed>")};
    QStringList rows;
    for (data.First(); !data.Eof(); data.Next()) {
        QStringList values;
        for (const char *field : {"Estate_id", "EstateTypeName", "OwnerNameE", "AreaNameE", "Section"})
            values << data.FieldByName(QLatin1String(field))->AsString();
        rows << values.join(u'|');
    }
    // The list's query has no order: the server engine may give the rows in any.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A missing button is reported by name, but ASSERT returns only from this helper: the calling test
// goes on to its next line.
void Click(QWidget &window, const char *button)
{
    auto *found = window.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

// The estate editors open as windows of their own.
QList<TSetupEstatesDetails *> OpenEditors()
{
    // Hidden editors are passed over, so one that has closed but is not yet deleted does not count
    // as open.
    QList<TSetupEstatesDetails *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<TSetupEstatesDetails *>(widget); editor && editor->isVisible())
            editors << editor;
    }
    return editors;
}

// The parameter picks the database engine. Each test gets a server and seeded rows of its own, so
// deletes and edits in one are not seen by another.
class EstatesLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // The server member has already tried to start when SetUp runs; its error text is checked
        // first, because the login would otherwise fail for a less telling reason.
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // The picker holds a pointer to this fixture, so TearDown has to unset it before the
        // fixture is gone.
        SetQueryPicker([this](const QString &sql, const QString &keyField, const QString &displayField, QString &text,
                              int &key) { return PickFromServer(sql, keyField, displayField, text, key); });
        for (const QString &sql : {
                 // Values the tests count on: Khalid (5) is the only inactive owner, Salem (4)
                 // owns estates 1 and 2, Ahmed (1) owns estate 3, and 3 is the highest estate
                 // number. In 'O''Hara' the doubled quote is SQL for a single one.
                 QStringLiteral("Insert into Estate_Types (Type_Id, Is_active, Name_a) values (1, 1, 'شقق')"),
                 QStringLiteral("Insert into Estate_Types (Type_Id, Is_active, Name_a) values (2, 1, 'فيلا')"),
                 QStringLiteral(
                     "Insert into Owners (Owner_Id, Name_a, Name_e, Is_active) values (1, 'أحمد', 'Ahmed', 1)"),
                 QStringLiteral(
                     "Insert into Owners (Owner_Id, Name_a, Name_e, Is_active) values (4, 'سالم', 'Salem', 1)"),
                 QStringLiteral(
                     "Insert into Owners (Owner_Id, Name_a, Name_e, Is_active) values (5, 'خالد', 'Khalid', 0)"),
                 QStringLiteral(
                     "Insert into Areas (Area_id, Area_Code, Name_a, Name_e) values (1, 'N', 'الشمال', 'North')"),
                 QStringLiteral(
                     "Insert into Areas (Area_id, Area_Code, Name_a, Name_e) values (2, 'S', 'الجنوب', 'South')"),
                 QStringLiteral(
                     "Insert into Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address, Amount, "
                     "Joint_date, Status, User_id) values (1, 4, 1, 1, 'Al Noor', 'Street 1', 1000, 20240101, 2, 0)"),
                 QStringLiteral(
                     "Insert into Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address, Amount, "
                     "Joint_date, Status, User_id) values (2, 4, 2, 2, 'Al Rawda', 'Street 2', 2000, 20240201, 1, 0)"),
                 QStringLiteral(
                     "Insert into Estates (Estate_id, Owner_id, Type_id, Area_id, Section, Address, Amount, "
                     "Joint_date, Status, User_id) values (3, 1, 1, 2, 'O''Hara', 'Street 3', 3000, 20240301, 2, 0)"),
             })
            ASSERT_TRUE(ServerExec(sql)) << sql.toStdString();
        // Written straight into the database: client text adds no unit.
        server.QueryRows(QStringLiteral("Insert into Units (Estate_ID, Unit_Id, Status) values (1, 1, 2)"));
    }
    void TearDown() override
    {
        // Editors left open, by a failed test for instance, are deleted at once rather than
        // closed, while the picker, the hook and the server they may use still exist.
        for (TSetupEstatesDetails *editor : OpenEditors())
            delete editor;
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    // Answers the query pick lists from the rows their SQL gives on the server: the row whose
    // key is the one wanted for the key column; the keys offered are kept by key column.
    bool PickFromServer(const QString &sql, const QString &keyField, const QString &displayField, QString &text,
                        int &key)
    {
        // Opened through the client's own call, so the pick list's SQL is really run by the server
        // on each engine. If it fails, false is returned and the text and key stay untouched.
        std::unique_ptr<TClientDataSet> rows;
        OpenClientDataSet(rows, QStringLiteral("GeneralSearch"), sql);
        if (!rows || !rows->Active())
            return false;
        QList<int> keys;
        for (rows->First(); !rows->Eof(); rows->Next())
            keys << rows->FieldByName(keyField)->AsInteger();
        std::sort(keys.begin(), keys.end());
        // Noted before the wanted row is looked for, so a test can check what was offered even
        // when nothing is picked. Sorted, because the order of the rows is not what is being
        // tested.
        offered[keyField] = keys;
        // A key column the test did not set gives 0 here. None of the seeded owners, types or
        // areas has that key, so nothing is picked from those lists.
        if (!rows->Locate(keyField, wanted.value(keyField)))
            return false;
        key = rows->FieldByName(keyField)->AsInteger();
        text = rows->FieldByName(displayField)->AsString();
        return true;
    }

    // Gives one text per estate with the columns joined by "|". An amount of 3000 reads 30000000,
    // and 1500.5 reads 15005000. The condition is pasted into the SQL as it is, and the fixed
    // order lets two snapshots be compared directly.
    QStringList estates(const QString &where = QStringLiteral("1=1"))
    {
        // The amount in ten-thousandths and the area as integers: each engine has its own text
        // of a fraction.
        return server.QueryRows(
            QStringLiteral("SELECT Estate_id, Owner_id, Type_id, CAST(Area_id AS INTEGER), Section, "
                           "Address, CAST(Amount * 10000 AS INTEGER), Joint_date, Status, User_id "
                           "FROM Estates WHERE ")
            + where + QStringLiteral(" ORDER BY Estate_id"));
    }

    // Logs in a clerk with these rights on the list and the editor.
    void LoginClerk(const TzSecUsersFormPreviliges &list, const TzSecUsersFormPreviliges &details)
    {
        // The group and the user, with both sets of rights, are made before the login, because the
        // clerk's session has to start with them in place.
        const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
        server.AddUser(QStringLiteral("Clerk"), QStringLiteral("clerk pass"), group, 0, {list, details});
        server.Logout();
        ASSERT_TRUE(server.Login(QStringLiteral("Clerk"), QStringLiteral("clerk pass")));
    }

    TLiveServer server{GetParam()};
    // Set by a test before it picks: the key column of a list mapped to the key to choose from it.
    // The counterpart below collects the keys each list offered.
    QHash<QString, int> wanted;
    QHash<QString, QList<int>> offered;
    // Message boxes are handled here with no extra step of the test's own. Their texts gather in
    // messages.messages, which a test clears between two refusals so that each is compared alone.
    vhtest::DialogScript<QDialog> messages{[](QDialog *) {}};
};

TEST_P(EstatesLive, ListJoinsTheNamesAndFilters)
{
    TSetupEstates window;
    window.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window.DataSet()->Active(); }));
    EXPECT_EQ(Listed(window),
              (QStringList{QStringLiteral("1|شقق|Salem|North|Al Noor"), QStringLiteral("2|فيلا|Salem|South|Al Rawda"),
                           QStringLiteral("3|شقق|Ahmed|South|O'Hara")}));
    // Needed because Listed has run to the end of the rows. Estate 1 was seeded with status 2,
    // which the list shows as "Empty".
    ASSERT_TRUE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 1));
    EXPECT_EQ(window.DataSet()->FieldByName(QStringLiteral("StatusNameE"))->AsString(), QStringLiteral("Empty"));
    // 0 in an edit means that the list is not filtered by it.
    EXPECT_EQ(window.OwnerEdit()->text(), QStringLiteral("0"));

    // The filter's pick lists put the key in the edit and the name beside it.
    wanted = {{QStringLiteral("Owner_Id"), 4}, {QStringLiteral("Type_Id"), 2}, {QStringLiteral("Area_id"), 2}};
    // Each button runs its pick list through PickFromServer, which returns the key set in wanted
    // for that list's key column.
    for (Tx11EditButton *edit : {window.OwnerEdit(), window.TypeEdit(), window.AreaEdit()})
        edit->Button()->click();
    EXPECT_EQ(window.OwnerEdit()->text(), QStringLiteral("4"));
    EXPECT_EQ(window.OwnerName()->Caption(), QStringLiteral("Salem"));
    EXPECT_EQ(window.TypeEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(window.TypeName()->Caption(), QStringLiteral("فيلا"));
    EXPECT_EQ(window.AreaName()->Caption(), QStringLiteral("South"));
    Click(window, "btnSearch");
    // Owner 4 alone would leave estates 1 and 2; type 2 and area 2 narrow that to estate 2.
    EXPECT_EQ(Listed(window), QStringList{QStringLiteral("2|فيلا|Salem|South|Al Rawda")});

    struct Case
    {
        const char *name;
        QString area, owner, type, section;
        QList<int> ids;
    };
    // The star matches any ending, so "Al*" finds Al Noor and Al Rawda. Area 2 holds estates 2 and
    // 3, and adding type 1 leaves only 3. The case without a filter comes last, to show that the
    // empty result before it does not stick.
    const Case cases[] = {
        {"the owner and a section with a star", "0", "4", "0", "Al*", {1, 2}},
        {"an area", "2", "0", "0", "", {2, 3}},
        {"an area and a type", "2", "0", "1", "", {3}},
        {"a quote in the section", "0", "0", "0", "O'Hara", {3}},
        {"a section nobody has", "0", "0", "0", "Zz*", {}},
        {"no filter", "0", "0", "0", "", {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four edits are written in every round, so no filter is carried over from the one
        // before.
        window.AreaEdit()->setText(c.area);
        window.OwnerEdit()->setText(c.owner);
        window.TypeEdit()->setText(c.type);
        window.SectionEdit()->setText(c.section);
        Click(window, "btnSearch");
        QList<int> ids;
        // The id is the part before the first "|". Listed sorts its rows as text, which agrees
        // with the order of the numbers while they have a single digit.
        for (const QString &row : Listed(window))
            ids << row.section(u'|', 0, 0).toInt();
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();

    Click(window, "btnClear");
    for (Tx11EditButton *edit : {window.AreaEdit(), window.OwnerEdit(), window.TypeEdit()})
        EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_TRUE(window.SectionEdit()->text().isEmpty());
    // The name beside the edit must go with the key, or the window would show an owner it no
    // longer filters by.
    EXPECT_TRUE(window.OwnerName()->Caption().isEmpty());
}

TEST_P(EstatesLive, AnEstateWithUnitsStaysOneWithoutIsDeleted)
{
    TSetupEstates window;
    window.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window.DataSet()->Active(); }));
    // Estate 1 is the one SetUp gave a unit.
    ASSERT_TRUE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 1));
    Click(window, "btnDelete");
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral("you can not delete this record beacause it has been used by another data.")});
    // Checked in the database, not in the window, since the row could be back in the list and
    // still be gone from the server.
    EXPECT_EQ(estates(QStringLiteral("Estate_id=1")).size(), 1);

    messages.messages.clear();
    ASSERT_TRUE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 2));
    Click(window, "btnDelete");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
    EXPECT_TRUE(estates(QStringLiteral("Estate_id=2")).isEmpty());
    EXPECT_FALSE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 2)) << "the deleted estate is still listed";
    // Estates 1 and 3 are left: the refused delete took nothing out of the list either.
    EXPECT_EQ(window.DataSet()->RecordCount(), 2);
}

TEST_P(EstatesLive, GridEditIsAppliedAtOnce)
{
    TSetupEstates window;
    window.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window.DataSet()->Active(); }));
    ASSERT_TRUE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 3));
    window.DataSet()->Edit();
    window.DataSet()->FieldByName(QStringLiteral("Section"))->SetAsString(QStringLiteral("O'Hara Park"));
    // Post is the last step; no Save is clicked, so the row can only have reached the database
    // through it. The new text keeps its quote to show that it survives the trip into SQL.
    window.DataSet()->Post();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Section FROM Estates WHERE Estate_id=3")),
              QStringList{QStringLiteral("O'Hara Park")});
}

TEST_P(EstatesLive, RefusedRightsChangeNothing)
{
    // The clerk can open both windows, while adding, deleting and editing are expected to be
    // refused.
    LoginClerk(vhtest::ScreenRight(QStringLiteral("Setup_Estates"), true, true, false, false),
               vhtest::ScreenRight(QStringLiteral("Setup_Estates_Details"), true, false, false, false));
    TSetupEstates window;
    window.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return window.DataSet()->Active(); }));
    // A snapshot of the whole table, compared once at the end, so that it covers every attempt in
    // between.
    const QStringList before = estates();

    ASSERT_TRUE(window.DataSet()->Locate(QStringLiteral("Estate_id"), 2));
    Click(window, "btnDelete");
    EXPECT_EQ(messages.messages, QStringList{kNoPermission}) << "delete";
    messages.messages.clear();
    Click(window, "btnAdd");
    EXPECT_EQ(messages.messages, QStringList{kNoPermission}) << "add";
    // The message alone would not prove the refusal; an editor might have opened behind it.
    EXPECT_TRUE(OpenEditors().isEmpty());
    messages.messages.clear();
    // Called directly on the dataset, so the abort that ends the refusal reaches the test and can
    // be expected here. The dataset must not have entered edit mode.
    EXPECT_THROW(window.DataSet()->Edit(), EAbort);
    EXPECT_EQ(messages.messages, QStringList{kNoPermission}) << "edit in the grid";
    EXPECT_EQ(window.DataSet()->State(), dsBrowse);

    // The editor of an estate opens, but its fields are not changed.
    messages.messages.clear();
    ShowSetupEstatesDetails(2);
    ASSERT_EQ(OpenEditors().size(), 1);
    TSetupEstatesDetails &editor = *OpenEditors().first();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return editor.DataSet()->Active(); }));
    EXPECT_THROW(editor.DataSet()->Edit(), EAbort);
    EXPECT_EQ(messages.messages, QStringList{kNoPermission}) << "edit in the editor";
    EXPECT_EQ(estates(), before);
}

// The editor numbers a new estate max+1 and writes it with trimmed texts; an opened estate is
// written back with its user; each save closes the editor.
TEST_P(EstatesLive, EditorAddsAndEditsEstates)
{
    // 0 asks for a new estate; any other number opens that estate.
    ShowSetupEstatesDetails(0);
    ASSERT_EQ(OpenEditors().size(), 1);
    // The editor goes away by itself after a save. QPointer turns null when that happens, so the
    // wait below can ask about it without touching a deleted window.
    QPointer<TSetupEstatesDetails> added = OpenEditors().first();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return added->DataSet()->Active(); }));
    TClientDataSet &row = *added->DataSet();
    // The highest seeded number is 3, so 4 is offered.
    EXPECT_EQ(row.FieldByName(QStringLiteral("Estate_id"))->AsInteger(), 4);
    wanted = {{QStringLiteral("Type_Id"), 2},
              {QStringLiteral("Owner_Id"), 1},
              {QStringLiteral("Area_id"), 1},
              {QStringLiteral("Item_Id"), 3}};
    added->PickType();
    added->PickOwner();
    added->PickArea();
    added->PickStatus();
    // Owner 5 is in the table but inactive, so the list must give 1 and 4 only.
    EXPECT_EQ(offered.value(QStringLiteral("Owner_Id")), (QList<int>{1, 4})) << "an inactive owner is offered";
    EXPECT_EQ(offered.value(QStringLiteral("Item_Id")), (QList<int>{1, 2, 3}));
    EXPECT_EQ(added->TypeName()->Caption(), QStringLiteral("فيلا"));
    EXPECT_EQ(added->OwnerName()->Caption(), QStringLiteral("Ahmed"));
    EXPECT_EQ(added->AreaName()->Caption(), QStringLiteral("North"));
    EXPECT_EQ(added->StatusName()->Caption(), QStringLiteral("Under maintenance"));
    // The blanks around the two texts are there to be trimmed; the stored row below has "Al Waha"
    // and "King's Road".
    row.FieldByName(QStringLiteral("Section"))->SetAsString(QStringLiteral("  Al Waha "));
    row.FieldByName(QStringLiteral("Address"))->SetAsString(QStringLiteral("King's Road "));
    // Raw money counts ten-thousandths, so 15005000 is 1500.5, and estates() reads the same figure
    // back from the stored amount.
    row.FieldByName(QStringLiteral("Amount"))->SetAsCurrency(Money::fromRaw(15005000));
    Click(*added, "btnSave");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return added.isNull() || !added->isVisible(); }));
    // In order: number, owner, type, area, section, address, amount, joint date, status and user.
    // No joint date was entered, and it is stored as 0.
    EXPECT_EQ(estates(QStringLiteral("Estate_id=4")),
              QStringList{QStringLiteral("4|1|2|1|Al Waha|King's Road|15005000|0|3|0")});

    // The seeded user is 0. With 9 in its place, the 9 at the end of the expected row shows that
    // the save kept the estate's own user; with 0 a lost value could go unnoticed.
    server.QueryRows(QStringLiteral("UPDATE Estates SET User_id = 9 WHERE Estate_id = 3"));
    ShowSetupEstatesDetails(3);
    ASSERT_EQ(OpenEditors().size(), 1);
    QPointer<TSetupEstatesDetails> opened = OpenEditors().first();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return opened->DataSet()->Active(); }));
    EXPECT_EQ(opened->OwnerName()->Caption(), QStringLiteral("Ahmed"));
    EXPECT_EQ(opened->TypeName()->Caption(), QStringLiteral("شقق"));
    EXPECT_EQ(opened->AreaName()->Caption(), QStringLiteral("South"));
    EXPECT_EQ(opened->StatusName()->Caption(), QStringLiteral("Empty"));
    // An existing estate opens in browse mode, so Edit has to come before the field is written;
    // the new one above was ready for input as it opened.
    opened->DataSet()->Edit();
    opened->DataSet()->FieldByName(QStringLiteral("Address"))->SetAsString(QStringLiteral(" O'Hara Street "));
    Click(*opened, "btnSave");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
    EXPECT_TRUE(vhtest::WaitUntil([&] { return opened.isNull() || !opened->isVisible(); }));
    // Only the address differs from the seeded row, trimmed on both sides, with its quote intact.
    EXPECT_EQ(estates(QStringLiteral("Estate_id=3")),
              QStringList{QStringLiteral("3|1|1|2|O'Hara|O'Hara Street|30000000|20240301|2|9")});
}

// Another workstation deletes the estate while it is being edited: the save is refused, the
// reason shown, and the editor stays open with the user's edit.
TEST_P(EstatesLive, ARefusedSaveKeepsTheEditorAndItsEdits)
{
    ShowSetupEstatesDetails(2);
    ASSERT_EQ(OpenEditors().size(), 1);
    QPointer<TSetupEstatesDetails> editor = OpenEditors().first();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return editor->DataSet()->Active(); }));
    editor->DataSet()->Edit();
    editor->DataSet()->FieldByName(QStringLiteral("Address"))->SetAsString(QStringLiteral("Street 22"));
    // Goes straight to the database, so the editor has no way of knowing before it saves.
    server.QueryRows(QStringLiteral("DELETE FROM Estates WHERE Estate_id = 2"));
    Click(*editor, "btnSave");
    // The number of messages is checked but not the wording.
    EXPECT_EQ(messages.messages.size(), 1);
    // Fatal, because the lines below use the editor and would crash if the refused save had closed
    // and deleted it.
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->DataSet()->FieldByName(QStringLiteral("Address"))->AsString(), QStringLiteral("Street 22"));
    // The refused save must not bring the deleted estate back as a new row either.
    EXPECT_TRUE(estates(QStringLiteral("Estate_id=2")).isEmpty());
}

// Another workstation took the number the editor showed: the server gives the new estate the
// next free one, and the user is told the number it got.
TEST_P(EstatesLive, ANumberTakenMeanwhileGivesTheNextFreeOne)
{
    ShowSetupEstatesDetails(0);
    ASSERT_EQ(OpenEditors().size(), 1);
    TSetupEstatesDetails *editor = OpenEditors().first();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return editor->DataSet()->Active(); }));
    EXPECT_EQ(editor->DataSet()->FieldByName(QStringLiteral("Estate_id"))->AsInteger(), 4);
    // The editor still shows 4, taken as max + 1 when it opened. This row takes that number before
    // the save, so the next free one is 5.
    server.QueryRows(QStringLiteral("INSERT INTO Estates (Estate_id, Section) VALUES (4, 'Other desk')"));
    editor->DataSet()->FieldByName(QStringLiteral("Section"))->SetAsString(QStringLiteral("Mine"));
    Click(*editor, "btnSave");
    EXPECT_EQ(editor->EstateId(), 5);
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("The estate was saved as number 5")});
    // Starts at 4 to leave the seeded estates out. Both rows must be there: the other
    // workstation's estate is neither overwritten nor renumbered.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Estate_id, Section FROM Estates WHERE Estate_id >= 4 "
                                              "ORDER BY Estate_id")),
              (QStringList{QStringLiteral("4|Other desk"), QStringLiteral("5|Mine")}));
}

// The list printed through its report in each language, from the real rows.
TEST_P(EstatesLive, ListIsPrintedInBothLanguages)
{
    // The program loads its reports from this folder, so the two layouts are copied there first.
    // QFile::copy does not overwrite, so a file already in place is kept.
    QDir().mkpath(AppPaths().ReportsPath);
    for (const char *name : {"EstatesList.fr3", "eEstatesList.fr3"})
        QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                    AppPaths().ReportsPath + QLatin1String(name));
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    // Without a screenshot folder the PDF is still written and checked, in a temporary folder that
    // is removed when the test ends.
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    QDir().mkpath(folder);
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        TSetupEstates window;
        window.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return window.DataSet()->Active(); }));
        // The language and the engine are both part of the name, as in estates-list-ar-sqlite, so
        // the runs do not overwrite each other's files in a shared folder.
        const QString name = QStringLiteral("estates-list-%1-%2")
                                 .arg(arabic ? "ar" : "en", GetParam() == DbEngine::Sqlite ? "sqlite" : "postgres");
        const QString pdf = QDir(folder).filePath(name + QStringLiteral(".pdf"));
        // A PDF from an earlier run would otherwise let the size check below pass although nothing
        // was written this time.
        QFile::remove(pdf);
        QStringList printed;
        // Receives the finished report in place of the usual output. It captures locals of this
        // loop by reference, so it has to be taken off again before they go out of scope.
        SetMasterReportOutput([&](TReport &report) {
            printed << QFileInfo(report.FileName()).fileName();
            // Three estates fit on one page; more would point to a broken layout or to repeated
            // rows.
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
            if (!shots.isEmpty()) {
                EXPECT_TRUE(report.PageImage(0, 70).save(QDir(folder).filePath(name + QStringLiteral(".png"))));
            }
            if (!shots.isEmpty()) {
                EXPECT_TRUE(window.grab().save(QDir(folder).filePath(name + QStringLiteral("-window.png"))));
            }
        });
        Click(window, "btnPrint");
        SetMasterReportOutput(nullptr);
        // Exactly one report, and the layout of the current language: the file whose name starts
        // with "e" is the English one.
        EXPECT_EQ(printed,
                  QStringList{arabic ? QStringLiteral("EstatesList.fr3") : QStringLiteral("eEstatesList.fr3")});
        // A lower bound that catches an empty or cut-off file; the content itself is not compared.
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
    }
}

// Every test above runs once per engine, and EngineName labels each run, so a failure says which
// database it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, EstatesLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
