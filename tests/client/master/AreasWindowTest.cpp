// The estate types and areas editors offscreen against a fake server: what they open, the areas
// tree from rows in any order, the new area under the selected one, the names an area or a type
// is saved with, the availability toggle and the rights behind it, and a delete the server
// refuses. With VH_SCREENSHOT_DIR set, each window is saved there in each language.

#include "client/master/Setup_Areas.h"
#include "client/Common_Types_Client.h"
#include "client/master/Setup_Estate_Classification.h"

#include "client/DM.h"
#include "client/Open_Procedures.h"
#include "client/master/Master_Screens.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/DBGridBase.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Drives the real windows against tables held in memory by a fake provider. A test fills the
// tables and the global screen rights, opens a window with Open, acts on its dataset, tree, grid
// or buttons, and then compares three things: the window, the rows left in the fake, and the texts
// of the message boxes. The fixture answers those boxes by itself, so no modal dialog stops a
// test. Rights and rows must be set before the step that reads them, and loops over cases fill the
// tables afresh because a saved row stays in the fake.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");
// The fake server is given this text as its refusal, and the English cases expect it back after
// "Error: ", so both sides of the comparison move together when it is changed. The Arabic cases
// expect a translation instead.
const QString kInUse = QStringLiteral("you can not delete this record beacause it has been used by another data.");
// This name and the next serve twice: as the table's name in the fake provider and as the
// ScreenKey the rights are looked up by.
const QString kTypes = QStringLiteral("Setup_Estate_Classification");
const QString kAreas = QStringLiteral("Setup_Areas");

// A parent of 0 marks a top-level area; any other value is the id of the area it hangs under.
struct TAreaRow
{
    int id, parent;
    QString name;
};

// The tree as lines, two blanks of indent a level: "A", "  B", ...
QStringList TreeLines(const QTreeWidget &tree)
{
    // The iterator walks depth first, so a parent's line comes right before those of its branch,
    // and the list shows both nesting and sibling order. The cast is needed because
    // QTreeWidgetItemIterator takes a non-const tree; nothing is changed through it.
    QStringList lines;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it) {
        int depth = 0;
        // Depth is the number of ancestors: none for a top-level node, two for a grandchild, which
        // is then indented by four blanks.
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        lines << QString(depth * 2, u' ') + (*it)->text(0);
    }
    return lines;
}

// Runs what a toolbar button or a key runs; the refusals end it with the silent abort.
void Act(const std::function<void()> &action)
{
    // Only EAbort is swallowed. Any other exception goes on to the test and fails it, so a real
    // error is not mistaken for a refusal.
    try {
        action();
    } catch (const EAbort &) {}
}

// Each test gets its own fake server, tables and message list. Windows are locals of the test
// bodies, so they are destroyed before TearDown takes the error hook away and before the server
// member goes.
class MasterAreasWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ScreenRights is state shared by the whole program, so it is kept here and put back in
        // TearDown; otherwise one test's rights would leak into the next.
        m_savedRights = ScreenRights();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // connection.
        ASSERT_TRUE(DM().ConnectToServer());
        FillTypes();
        FillAreas(
            {{1, 0, QStringLiteral("Riyadh")}, {2, 1, QStringLiteral("Olaya")}, {3, 0, QStringLiteral("Jeddah")}});
        // Stands for the server's methods outside the tables. The next-key call gets nextId, read
        // when the call is made; every other method is answered with true.
        calls().Answer = [this](const QString &method, const QJsonArray &) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            return QJsonArray{true};
        };
        // Only the types screen has rights by default. SetRights replaces the whole list, so a
        // test that changes areas has to call it again with kAreas.
        SetRights(kTypes, true, true, true);
    }
    void TearDown() override
    {
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // The rows are in key order, so type n is at index n - 1, and the tests rely on it. They also
    // read by position: column 1 is Is_active and column 2 is Name_a. Type 1 starts available and
    // type 2 not.
    void FillTypes()
    {
        TFieldDefs types;
        types.Add(QStringLiteral("Type_Id"), ftSmallint).ProviderFlags |= pfInKey;
        types.Add(QStringLiteral("Is_active"), ftSmallint);
        types.Add(QStringLiteral("Name_a"), ftString, 50);
        types.Add(QStringLiteral("Remarks"), ftString, 100);
        fake().SetTable(
            kTypes, types,
            {{1, 1, QStringLiteral("فيلا"), QStringLiteral("villas")}, {2, 0, QStringLiteral("عمارة"), QString()}});
    }

    // Puts a fresh table in place of the old one, dropping what an earlier case saved. Column
    // order matters to the tests that read the names at positions 2 and 3. The Arabic name is the
    // English one with a letter put before it, so Riyadh differs in the two languages.
    void FillAreas(const QList<TAreaRow> &rows)
    {
        TFieldDefs areas;
        areas.Add(QStringLiteral("Area_id"), ftInteger).ProviderFlags |= pfInKey;
        areas.Add(QStringLiteral("Area_Code"), ftString, 15);
        areas.Add(QStringLiteral("Name_a"), ftString, 50);
        areas.Add(QStringLiteral("Name_e"), ftString, 50);
        areas.Add(QStringLiteral("Parent_id"), ftInteger);
        areas.Add(QStringLiteral("Count_id"), ftSmallint);
        areas.Add(QStringLiteral("Is_main"), ftSmallint);
        areas.Add(QStringLiteral("Level_id"), ftSmallint);
        QList<QVariantList> values;
        for (const TAreaRow &row : rows)
            values.append(QVariantList{row.id, QString::number(row.id), QString(QStringLiteral("م ") + row.name),
                                       row.name, row.parent, 0, 0, 0});
        fake().SetTable(kAreas, areas, values);
    }

    // Grants rights on one screen and leaves all others without an entry. CanOperate is always set
    // here; the test of the menu commands builds its own entry to go without it.
    void SetRights(const QString &key, bool canAdd, bool canEdit, bool canDelete)
    {
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = key;
        rights.CanOperate = true;
        rights.CanAdd = canAdd;
        rights.CanEdit = canEdit;
        rights.CanDel = canDelete;
        ScreenRights() = {rights};
    }

    // The dataset may become active only after show returns, so this waits for it. EXPECT is used
    // rather than ASSERT because googletest's fatal assertions need a void function, and this one
    // returns the window.
    template <class Form>
    std::unique_ptr<Form> Open()
    {
        auto form = std::make_unique<Form>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Db()->Active(); }));
        return form;
    }

    QList<QVariantList> AreaRows() { return fake().Rows(kAreas); }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    // Members are built in this order and destroyed in reverse, so the trace folder is there
    // before the server starts and outlives it.
    vhtest::TraceLogScope folder;
    vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    // Above each key the tests using it put in the tables, so a row with key 8 can only be the one
    // just added.
    int nextId = 8;
    QStringList messages;
    // Notes the text of each message box and clicks its OK button. It is declared after messages,
    // which it writes to, so it is destroyed first.
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

// Each window opens its provider on its own SQL.
TEST_F(MasterAreasWindow, EachWindowOpensItsProviderOnItsSql)
{
    auto types = Open<TSetupEstateClassification>();
    auto areas = Open<TSetupAreas>();
    QStringList sent;
    for (const auto &call : calls().Calls) {
        // Other calls are recorded too, connecting included, so only those that set a provider's
        // SQL are kept. Both parameters travel encoded; of the decoded SQL just the last line is
        // compared, which is enough to tell the two statements apart.
        if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
            sent << LetterPairDecode(call.Params[0].toString()) + u':'
                    + DecodeFreeText(call.Params[1].toString()).section(u'\n', -1);
    }
    // The order of the list is the order the windows were opened in. The blank after the first
    // colon belongs to the SQL line itself.
    EXPECT_EQ(
        sent,
        (QStringList{QStringLiteral("Setup_Estate_Classification: Where 1=1"), QStringLiteral("Setup_Areas:[Areas]")}));
    EXPECT_EQ(types->Db()->RecordCount(), 2);
    EXPECT_EQ(areas->Db()->RecordCount(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The tree shows every area under its parent whatever the order the rows come in; an area whose
// parent is missing, and areas whose parents loop, are left out without holding the window up.
TEST_F(MasterAreasWindow, TheTreeHangsEachAreaUnderItsParentInAnyOrder)
{
    // A chain of forty areas, each the child of the one numbered below it, given deepest first: 40
    // under 39, down to 1 under 0. A tree built in one pass over the rows would find no parent for
    // 39 of them.
    QList<TAreaRow> deep;
    QStringList deepLines;
    for (int level = 40; level >= 1; --level)
        deep.append({level, level - 1, QStringLiteral("L%1").arg(level)});
    // Level 1 has no indent and level 40 has 39 * 2 = 78 blanks.
    for (int level = 1; level <= 40; ++level)
        deepLines << QString((level - 1) * 2, u' ') + QStringLiteral("L%1").arg(level);

    struct Case
    {
        const char *name;
        QList<TAreaRow> rows;
        QStringList tree;
    };
    // Siblings are expected in the order of their rows: Jeddah is read before Central and so
    // stands above it, though its id is higher. In the second case area 9 does not exist, so area
    // 2 is dropped and its child 3 with it. In the third, 2 and 3 point at each other and 4 at
    // itself, so none of them leads up to 0.
    const Case cases[] = {
        {"children read before their parents",
         {{3, 2, QStringLiteral("Olaya")},
          {2, 1, QStringLiteral("Riyadh")},
          {4, 0, QStringLiteral("Jeddah")},
          {1, 0, QStringLiteral("Central")},
          {5, 1, QStringLiteral("Qassim")}},
         {QStringLiteral("Jeddah"), QStringLiteral("Central"), QStringLiteral("  Riyadh"), QStringLiteral("    Olaya"),
          QStringLiteral("  Qassim")}},
        {"a missing parent leaves the branch out",
         {{1, 0, QStringLiteral("Riyadh")}, {2, 9, QStringLiteral("Lost")}, {3, 2, QStringLiteral("Lost child")}},
         {QStringLiteral("Riyadh")}},
        {"looping parents are left out",
         {{1, 0, QStringLiteral("Riyadh")},
          {2, 3, QStringLiteral("Ping")},
          {3, 2, QStringLiteral("Pong")},
          {4, 4, QStringLiteral("Self")}},
         {QStringLiteral("Riyadh")}},
        {"forty levels read from the deepest up", deep, deepLines},
        {"no areas", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled before the window opens, since the tree is built from the rows the window reads
        // then.
        FillAreas(c.rows);
        auto form = Open<TSetupAreas>();
        EXPECT_EQ(TreeLines(*form->Tree()), c.tree);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The tree reads the Arabic names in Arabic.
TEST_F(MasterAreasWindow, TheTreeShowsTheNamesOfTheUsersLanguage)
{
    // Set before the window is made, so that it is built in Arabic from the start.
    vhtest::AppLanguage arabic(true);
    auto form = Open<TSetupAreas>();
    EXPECT_EQ(TreeLines(*form->Tree()),
              (QStringList{QStringLiteral("م Riyadh"), QStringLiteral("  م Olaya"), QStringLiteral("م Jeddah")}));
}

// Selecting a node makes its area current; Add then makes a child of it, coded by its key, that
// shows under it once saved.
TEST_F(MasterAreasWindow, ANewAreaBecomesAChildOfTheSelectedOne)
{
    SetRights(kAreas, true, true, true);
    struct Case
    {
        const char *name;
        int select;
        int parent;
        QStringList tree;
    };
    const Case cases[] = {
        {"under Olaya",
         2,
         2,
         {QStringLiteral("Riyadh"), QStringLiteral("  Olaya"), QStringLiteral("    Malqa"), QStringLiteral("Jeddah")}},
        {"under Jeddah",
         3,
         3,
         {QStringLiteral("Riyadh"), QStringLiteral("  Olaya"), QStringLiteral("Jeddah"), QStringLiteral("  Malqa")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before saved Malqa with key 8; without a refill the next one would begin with
        // that key already taken.
        FillAreas(
            {{1, 0, QStringLiteral("Riyadh")}, {2, 1, QStringLiteral("Olaya")}, {3, 0, QStringLiteral("Jeddah")}});
        auto form = Open<TSetupAreas>();
        // Only the tree is touched here. The two checks below show that the dataset moved to the
        // same area, which is what Add takes as the parent.
        form->Tree()->setCurrentItem(form->Tree()->NodeOf(c.select));
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Area_id"))->AsInteger(), c.select);
        EXPECT_EQ(form->CurrentAreaId(), c.select);

        form->findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->click();
        // Fatal, because the steps below write into the new record and would mean nothing outside
        // insert mode.
        ASSERT_EQ(form->Db()->State(), dsInsert);
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Area_id"))->AsInteger(), 8);
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Parent_id"))->AsInteger(), c.parent);
        // The code is the key as text: the server answers 8, so Area_id is 8 and Area_Code is "8".
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Area_Code"))->AsString(), QStringLiteral("8"));
        form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Malqa"));
        form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();

        EXPECT_EQ(form->Db()->State(), dsBrowse);
        EXPECT_EQ(TreeLines(*form->Tree()), c.tree);
        EXPECT_EQ(form->CurrentAreaId(), 8) << "the saved area stays current";
        // Each node keeps its area's id in column 0 under Qt::UserRole. This compares the selected
        // node with the dataset, which could otherwise drift apart when the tree changes after a
        // save.
        EXPECT_EQ(form->Tree()->currentItem()->data(0, Qt::UserRole).toInt(), 8);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // Opened, the first area is current and its node selected; with no area at all, a new one
    // is a top-level area.
    auto form = Open<TSetupAreas>();
    // The table still holds the last case's rows, Malqa included, and area 1 is the first of them.
    EXPECT_EQ(form->CurrentAreaId(), 1);
    EXPECT_EQ(form->Tree()->currentItem()->data(0, Qt::UserRole).toInt(), 1);
    FillAreas({});
    form->findChild<QAbstractButton *>(QStringLiteral("btnRefresh"))->click();
    // Refresh reads the emptied table, and 0 is the answer for no current area. The Append below
    // then takes that 0 as Parent_id, the value that marks a top-level area.
    EXPECT_EQ(form->CurrentAreaId(), 0);
    form->Db()->Append();
    EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Parent_id"))->AsInteger(), 0);
}

// An area is saved with its only name in both languages; without a name it is refused, nothing
// is sent, and what was typed stays.
TEST_F(MasterAreasWindow, AnAreaTakesItsOnlyNameAndNeedsOne)
{
    SetRights(kAreas, true, true, true);
    struct Case
    {
        const char *name;
        QString arabic, english;
        QStringList shown;
        QString storedArabic, storedEnglish;
    };
    // With one name given, both stored columns get it; with two, each stays in its own column. An
    // empty list of messages marks a case that must be saved.
    const Case cases[] = {
        {"only the English name",
         QString(),
         QStringLiteral("Malqa"),
         {},
         QStringLiteral("Malqa"),
         QStringLiteral("Malqa")},
        {"only the Arabic name",
         QStringLiteral("الملقا"),
         QString(),
         {},
         QStringLiteral("الملقا"),
         QStringLiteral("الملقا")},
        {"both names",
         QStringLiteral("الملقا"),
         QStringLiteral("Malqa"),
         {},
         QStringLiteral("الملقا"),
         QStringLiteral("Malqa")},
        {"no name", QString(), QString(), {QStringLiteral("Area name required")}, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillAreas({{1, 0, QStringLiteral("Riyadh")}});
        messages.clear();
        // Counted afresh for each case, as the saves before it have already raised it and the
        // refused case must find 0.
        fake().ApplyCalls = 0;
        auto form = Open<TSetupAreas>();
        form->Db()->Append();
        form->Db()->FieldByName(QStringLiteral("Name_a"))->SetAsString(c.arabic);
        form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(c.english);
        // Stands for something else the user typed. It has no part in the name rule, and is read
        // back after the refusal to show that the record was not thrown away.
        form->Db()->FieldByName(QStringLiteral("Level_id"))->SetAsInteger(2);
        // Post alone is expected to reach the server; no Save button is clicked. Without a name it
        // ends in EAbort, which Act absorbs.
        Act([&] { form->Db()->Post(); });
        EXPECT_EQ(messages, c.shown);
        if (c.shown.isEmpty()) {
            ASSERT_EQ(AreaRows().size(), 2);
            // Positions 2 and 3 are Name_a and Name_e. With only "Malqa" typed in English the
            // slice is Malqa, Malqa.
            EXPECT_EQ(AreaRows().last().mid(2, 2), (QVariantList{c.storedArabic, c.storedEnglish}));
        } else {
            EXPECT_EQ(form->Db()->State(), dsInsert);
            EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Level_id"))->AsInteger(), 2);
            EXPECT_EQ(fake().ApplyCalls, 0);
        }
    }
}

// Adding, editing and deleting an area each need their right; a refusal shows the permission
// message and changes nothing.
TEST_F(MasterAreasWindow, RightsDecideWhoChangesAreas)
{
    enum Action { Insert, Change, Remove };
    struct Case
    {
        const char *name;
        bool canAdd, canEdit, canDelete;
        Action action;
        bool allowed;
    };
    // Each action is tried once with its own right alone and once with just the other two. A check
    // that looked at the wrong right would fail one of the pair.
    const Case cases[] = {
        {"add with the right", true, false, false, Insert, true},
        {"add without the right", false, true, true, Insert, false},
        {"edit with the right", false, true, false, Change, true},
        {"edit without the right", true, false, true, Change, false},
        {"delete with the right", false, false, true, Remove, true},
        {"delete without the right", true, true, false, Remove, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillAreas({{1, 0, QStringLiteral("Riyadh")}, {3, 0, QStringLiteral("Jeddah")}});
        messages.clear();
        SetRights(kAreas, c.canAdd, c.canEdit, c.canDelete);
        auto form = Open<TSetupAreas>();
        // Jeddah is made current, so editing and deleting act on it. It has no children, and
        // Riyadh stays behind in the delete case.
        ASSERT_TRUE(form->Db()->Locate(QStringLiteral("Area_id"), 3));
        const QList<QVariantList> before = AreaRows();
        // A refusal leaves the lambda at once: when Append or Edit aborts, the lines after it do
        // not run, so nothing is typed or posted.
        Act([&] {
            switch (c.action) {
            case Insert:
                form->Db()->Append();
                form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Taif"));
                form->Db()->Post();
                break;
            case Change:
                form->Db()->Edit();
                form->Db()->FieldByName(QStringLiteral("Name_e"))->SetAsString(QStringLiteral("Jiddah"));
                form->Db()->Post();
                break;
            case Remove:
                form->findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->click();
                break;
            }
        });
        EXPECT_EQ(messages, c.allowed ? QStringList() : QStringList{kNoPermission});
        // Compares whole rows, so an edit counts as a change although the number of rows stays the
        // same.
        EXPECT_EQ(AreaRows() != before, c.allowed);
        EXPECT_EQ(form->Db()->State(), dsBrowse);
        EXPECT_EQ(form->Db()->RecordCount(), AreaRows().size());
        // Holds in each case: three after the add, one after the delete, two otherwise.
        EXPECT_EQ(TreeLines(*form->Tree()).size(), AreaRows().size()) << "the tree follows the table";
    }
}

// Space on the "Is available" column flips the type (with the Edit right), the mark follows at
// once, and the type is stored when it is saved. Without the right it stays as it was.
TEST_F(MasterAreasWindow, SpaceFlipsTheAvailabilityOfATypeWithTheEditRight)
{
    struct Case
    {
        const char *name;
        bool canEdit;
        int type;
        QString mark;
        int stored;
        QStringList shown;
    };
    // A stored 1 is shown as √ and a stored 0 as X. Type 1 starts at 1 and type 2 at 0, so the
    // first two cases flip in opposite directions, while the third must keep both mark and value.
    const Case cases[] = {
        {"available made unavailable", true, 1, QStringLiteral("X"), 0, {}},
        {"unavailable made available", true, 2, QStringLiteral("√"), 1, {}},
        {"without the Edit right", false, 1, QStringLiteral("√"), 1, {kNoPermission}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillTypes();
        messages.clear();
        SetRights(kTypes, true, c.canEdit, true);
        auto form = Open<TSetupEstateClassification>();
        ASSERT_TRUE(form->Db()->Locate(QStringLiteral("Type_Id"), c.type));
        // Column 3 is the availability column; the key acts on the selected column, so this has to
        // come before it.
        form->Grid()->SetSelectedIndex(3);
        QTest::keyClick(form->Grid(), Qt::Key_Space);
        EXPECT_EQ(messages, c.shown);
        EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("ISAvailable"))->AsString(), c.mark);
        // The mark is read from the field and again from the grid's own model, before any save, to
        // show that the grid has caught up. Row c.type - 1 works because the types are listed in
        // key order.
        EXPECT_EQ(form->Grid()->model()->index(c.type - 1, 3).data().toString(), c.mark);
        // A flip leaves the record in edit mode until it is saved. A refused one never entered it,
        // so there is nothing to save.
        if (form->Db()->State() == dsEdit)
            form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
        EXPECT_EQ(form->Db()->State(), dsBrowse);
        EXPECT_EQ(fake().Rows(kTypes)[c.type - 1][1].toInt(), c.stored);
    }

    // Space elsewhere in the grid leaves the type alone.
    FillTypes();
    // The last case above took the Edit right away. It is given back so that an unchanged mark is
    // due to the column and not to a refusal.
    SetRights(kTypes, true, true, true);
    auto form = Open<TSetupEstateClassification>();
    form->Grid()->SetSelectedIndex(0);
    QTest::keyClick(form->Grid(), Qt::Key_Space);
    EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("ISAvailable"))->AsString(), QStringLiteral("√"));
}

// A type is numbered by the server's next key and needs its name.
TEST_F(MasterAreasWindow, ANewTypeIsNumberedAndNeedsItsName)
{
    auto form = Open<TSetupEstateClassification>();
    form->findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->click();
    // The number comes from the fixture's nextId, not from the two types in the table.
    EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Type_Id"))->AsInteger(), 8);
    form->Db()->FieldByName(QStringLiteral("Remarks"))->SetAsString(QStringLiteral("towers"));
    // Remarks alone does not make a type. The refusal must come before anything is sent, so the
    // server still has its two rows and the record stays in insert mode.
    Act([&] { form->Db()->Post(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("Estate Classification name required")});
    EXPECT_EQ(form->Db()->State(), dsInsert);
    EXPECT_EQ(fake().Rows(kTypes).size(), 2);

    // The same record is completed and saved, which shows that a refusal does not spoil it and
    // that it keeps number 8.
    form->Db()->FieldByName(QStringLiteral("Name_a"))->SetAsString(QStringLiteral("برج"));
    form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    ASSERT_EQ(fake().Rows(kTypes).size(), 3);
    EXPECT_EQ(fake().Rows(kTypes).last()[0].toInt(), 8);
    EXPECT_EQ(fake().Rows(kTypes).last()[2].toString(), QStringLiteral("برج"));
}

// Add with the mouse, then typing: the keys go into the new type's name, and Enter and Save keep it.
TEST_F(MasterAreasWindow, TypingAfterAddGoesIntoTheNewTypesName)
{
    auto form = Open<TSetupEstateClassification>();
    // Keyboard focus needs an active window; without it focusWidget would give null and the typing
    // below would have no target.
    ASSERT_TRUE(vhtest::ShowActive(*form));
    auto *add = form->findChild<QAbstractButton *>(QStringLiteral("btnAdd"));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(form->Db()->State(), dsInsert);
    // The test asks where the focus went after the click instead of choosing a widget, since that
    // is the very thing being checked.
    QWidget *typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClick(typedInto, 'T');
    // Asked again because the first key may open a cell editor that takes the focus. The remaining
    // letters must go there, giving T + owers = Towers.
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("owers"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Read before Save is clicked, so it shows that Enter alone carried the text into the field.
    EXPECT_EQ(form->Db()->FieldByName(QStringLiteral("Name_a"))->AsString(), QStringLiteral("Towers"));
    QTest::mouseClick(form->findChild<QAbstractButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(fake().Rows(kTypes).size(), 3);
    EXPECT_EQ(fake().Rows(kTypes).last()[2].toString(), QStringLiteral("Towers"));
}

// A type or an area the server will not delete comes back, with the server's refusal shown in
// the user's language; deleting asks no question.
TEST_F(MasterAreasWindow, ADeleteTheServerRefusesKeepsTheRow)
{
    struct Case
    {
        const char *name;
        bool arabic;
        bool areas;
        QString shown;
    };
    const QString arabicRefusal = QStringLiteral("خطأ: لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى");
    const Case cases[] = {
        {"a type, in English", false, false, QStringLiteral("Error: ") + kInUse},
        {"a type, in Arabic", true, false, arabicRefusal},
        {"an area, in English", false, true, QStringLiteral("Error: ") + kInUse},
        {"an area, in Arabic", true, true, arabicRefusal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::AppLanguage language(c.arabic);
        FillTypes();
        FillAreas({{1, 0, QStringLiteral("Riyadh")}, {2, 1, QStringLiteral("Olaya")}});
        SetRights(c.areas ? kAreas : kTypes, true, true, true);
        // Only the row with key 1 is refused. For areas that is Riyadh, which has Olaya beneath
        // it, so the tree must come back with both levels.
        fake().RefuseRow(c.areas ? kAreas : kTypes, c.areas ? QStringLiteral("Area_id") : QStringLiteral("Type_Id"), 1,
                         kInUse);
        messages.clear();
        // Held as a plain QWidget so that both kinds of window share the checks below. The dataset
        // pointer is borrowed from the window and stays good after the move, because the window
        // itself does not move.
        std::unique_ptr<QWidget> form;
        TClientDataSet *db = nullptr;
        if (c.areas) {
            auto areas = Open<TSetupAreas>();
            db = areas->Db();
            form = std::move(areas);
        } else {
            auto types = Open<TSetupEstateClassification>();
            db = types->Db();
            form = std::move(types);
        }
        ASSERT_TRUE(db->Locate(c.areas ? QStringLiteral("Area_id") : QStringLiteral("Type_Id"), 1));
        form->findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->click();
        // Exactly one message is allowed, so a question before the delete would fail here as well.
        EXPECT_EQ(messages, QStringList{c.shown});
        EXPECT_EQ(db->RecordCount(), 2);
        // No change may stay pending: a delete left in the dataset's log could be sent again with
        // the next save.
        EXPECT_EQ(db->ChangeCount(), 0);
        EXPECT_TRUE(db->Locate(c.areas ? QStringLiteral("Area_id") : QStringLiteral("Type_Id"), 1));
        // The cast gives null for the types window, which has no tree to check.
        if (auto *areas = qobject_cast<TSetupAreas *>(form.get())) {
            EXPECT_EQ(TreeLines(*areas->Tree()).size(), 2);
        }
        fake().ClearRefusals();
    }
}

// The main form's commands open each window as a child of the main window; without the Open
// right nothing opens, and the permission message says why.
TEST_F(MasterAreasWindow, TheMenuCommandsOpenChildWindowsForAUserWithTheRight)
{
    RegisterMasterScreens();
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.show();
    for (const auto &[command, key] :
         {std::pair{"ShowSetupEstateClassification", kTypes}, std::pair{"ShowSetupAreas", kAreas}}) {
        SCOPED_TRACE(command);
        // The entry carries the screen's key but no right is set on it, so the command finds the
        // screen listed and must still refuse.
        TzSecUsersFormPreviliges closed;
        closed.ScreenKey = key;
        ScreenRights() = {closed};
        RunOpenProcedure(QLatin1String(command));
        EXPECT_TRUE(area->subWindowList().isEmpty());
        EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have permission to do this task")});
        messages.clear();
        // Adding, editing and deleting stay off; CanOperate, which SetRights turns on, is enough
        // to open the window.
        SetRights(key, false, false, false);
        RunOpenProcedure(QLatin1String(command));
        RunOpenProcedure(QLatin1String(command));
        ASSERT_EQ(area->subWindowList().size(), 2) << "each command makes a new window";
        // The windows are closed by their own Exit button. subWindowList returns a copy, so
        // closing while looping does no harm.
        for (QMdiSubWindow *child : area->subWindowList())
            child->widget()->findChild<QAbstractButton *>(QStringLiteral("btnExit"))->click();
        // Closing may finish only in the event loop. The area must be empty before the next
        // command, whose first check is that no window is there.
        EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().isEmpty(); }));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Titles, direction and row count are checked on each run, with or without a screenshot folder;
// only the pictures depend on it.
TEST_F(MasterAreasWindow, ScreenshotsInBothLanguages)
{
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    struct Case
    {
        bool arabic;
        const char *types, *areas;
        const char *typesTitle, *areasTitle;
    };
    const Case cases[] = {
        {false, "estate-types-en.png", "areas-en.png", "Setup Estate Classification", "Setup Areas"},
        {true, "estate-types-ar.png", "areas-ar.png", "تصنيف العقارات", "تعريف المناطق"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.types);
        vhtest::AppLanguage language(c.arabic);
        auto types = Open<TSetupEstateClassification>();
        auto areas = Open<TSetupAreas>();
        // Olaya is a child node, so the picture shows an opened branch with a selection in it.
        areas->Tree()->setCurrentItem(areas->Tree()->NodeOf(2));
        for (QWidget *form : std::initializer_list<QWidget *>{types.get(), areas.get()})
            EXPECT_EQ(form->layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(types->windowTitle(), QString::fromUtf8(c.typesTitle));
        EXPECT_EQ(areas->windowTitle(), QString::fromUtf8(c.areasTitle));
        EXPECT_EQ(types->Grid()->model()->rowCount(), 2);
        if (!shots.isEmpty()) {
            // The folder has to exist already: nothing here creates it, and save returns false
            // when it cannot write.
            EXPECT_TRUE(types->grab().save(QDir(shots).filePath(QLatin1String(c.types))));
            EXPECT_TRUE(areas->grab().save(QDir(shots).filePath(QLatin1String(c.areas))));
        }
    }
}

} // namespace
