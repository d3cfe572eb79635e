/*
 * Exercises the database grids in two layers: first the free functions that hold their rules, such
 * as option numbers, column language, title levels and thumb positions, then live grids driven by
 * simulated keys, clicks and scroll-bar moves. The typical live test builds a GridWindow, which
 * ties a grid to a small units table, adds columns, shows the window, sends input and reads back
 * both the grid's selection and the data set's record, since the two have to move together. Input
 * comes after the window is shown active, because focus and cell rectangles depend on it. Where a
 * question or message box is expected, its answer is installed before the key or click that raises
 * it.
 */
#include "widgets/DBGridBase.h"

#include "GridTestData.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix60_dbGrid.h"
#include "widgets/acDBGridMod.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using gridtest::Units;

// ---------------------------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------------------------

TEST(GridOptions, NumberBothWays)
{
    struct Case
    {
        const char *name;
        int value;
        // How many of the lowest bits count as options of the grid. 27901 is 3325 plus bits 13 and
        // 14 (8192 + 16384), so a count of 15 gives it back whole while a count of 13 gives 3325.
        int optionCount;
        int expected;
    };
    const Case cases[] = {
        {"the platform's start options", 3325, 13, 3325},
        {"with the title-click options, on a grid that has them", 27901, 15, 27901},
        {"the title-click options dropped by a grid without them", 27901, 13, 3325},
        {"no options", 0, 15, 0},
        {"every option", 0x7FFF, 15, 0x7FFF},
    };
    for (const Case &c : cases) {
        // Going to the option set and back with the same count checks both directions in one
        // comparison. A mistake mirrored in both directions would cancel out, so the named options
        // are also looked at one by one below.
        const TxDBGridOptions options = GridOptionsFromInt(c.value, c.optionCount);
        EXPECT_EQ(GridOptionsToInt(options, c.optionCount), c.expected) << c.name;
    }
    const TxDBGridOptions defaults = GridOptionsFromInt(3325, 13);
    for (TxDBGridOption option : {dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                                  dgConfirmDelete, dgCancelOnExit})
        EXPECT_TRUE(defaults & GridOption(option)) << option;
    // These four and the nine above make up the 13 options the count admits, so an option missing
    // from the number and one wrongly present are both caught.
    for (TxDBGridOption option : {dgAlwaysShowEditor, dgRowSelect, dgAlwaysShowSelection, dgMultiSelect})
        EXPECT_FALSE(defaults & GridOption(option)) << option;
}

TEST(GridColumnLanguage, ReadingOrderPicksTheSet)
{
    // The two fonts differ in size, 9 against 11, so that comparing the result tells which set it
    // came from.
    QFont arabicFont(QStringLiteral("Arial"), 9);
    QFont englishFont(QStringLiteral("Arial"), 11);
    struct Case
    {
        const char *name;
        const char *fieldName_a;
        const char *fieldName_e;
        TBiDiMode mode;
        // No value here goes with an empty name in the chosen set. It concerns the field only: the
        // font and alignment are still taken from that set, which is why the third case has no
        // name but arabicSet true.
        std::optional<QString> fieldName;
        bool arabicSet;
    };
    // Of the modes listed, bdRightToLeft alone picks the Arabic set; the two partial right-to-left
    // modes count as English although their names also begin with right-to-left.
    const Case cases[] = {
        {"right-to-left takes the Arabic set", "Name_a", "Name_e", bdRightToLeft, QStringLiteral("Name_a"), true},
        {"left-to-right takes the English set", "Name_a", "Name_e", bdLeftToRight, QStringLiteral("Name_e"), false},
        {"an empty Arabic name keeps the field", "", "Name_e", bdRightToLeft, std::nullopt, true},
        {"right-to-left without alignment is English", "Name_a", "Name_e", bdRightToLeftNoAlign,
         QStringLiteral("Name_e"), false},
        {"right-to-left reading only is English", "Name_a", "Name_e", bdRightToLeftReadingOnly,
         QStringLiteral("Name_e"), false},
    };
    for (const Case &c : cases) {
        // The values come in pairs, Arabic before English, for name, font and alignment. The order
        // matters because the structure is filled by position.
        const TxColumnPairs pairs{QString::fromLatin1(c.fieldName_a),
                                  QString::fromLatin1(c.fieldName_e),
                                  arabicFont,
                                  englishFont,
                                  taRightJustify,
                                  taLeftJustify};
        const TxColumnSet set = ChooseColumnSet(pairs, c.mode);
        EXPECT_EQ(set.fieldName, c.fieldName) << c.name;
        EXPECT_EQ(set.font, c.arabicSet ? arabicFont : englishFont) << c.name;
        EXPECT_EQ(set.alignment, c.arabicSet ? taRightJustify : taLeftJustify) << c.name;
    }
}

TEST(GridTitles, LevelsAndHeights)
{
    struct Case
    {
        const char *name;
        QStringList captions;
        int levels;
        int height; // at a row height of 20
    };
    // Each level takes a full row height and neighbouring levels are parted by one pixel, so the
    // height is levels x 20 + (levels - 1): two levels give 40 + 1 = 41 and three give 60 + 2 =
    // 62.
    const Case cases[] = {
        {"plain captions: one level", {"Rent", "Area"}, 1, 20},
        {"no captions at all: still one level", {"", ""}, 1, 20},
        {"one delimiter: two levels", {"Lease|Rent", "Area"}, 2, 41},
        {"the deepest caption decides", {"A|B", "A|B|C", "D"}, 3, 62},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TitleLevels(c.captions, QLatin1Char('|')), c.levels) << c.name;
        EXPECT_EQ(TitleRowHeight(20, TitleLevels(c.captions, QLatin1Char('|'))), c.height) << c.name;
    }
    // A single empty caption has zero levels, yet TitleLevels over empty captions gives one. The
    // minimum belongs to the row as a whole and keeps the title row from shrinking to nothing.
    EXPECT_EQ(TitleLevelCount(QString(), QLatin1Char('|')), 0);
    // A null delimiter turns the splitting off, so the bar is ordinary caption text and the count
    // stays at one.
    EXPECT_EQ(TitleLevelCount(QStringLiteral("A|B"), QChar()), 1) << "a grid without levels";
}

TEST(GridTitles, RunsMergeEqualUpperPartsOnly)
{
    struct Case
    {
        const char *name;
        // One inner list for each column, holding its caption parts from the top level down.
        QList<QStringList> parts;
        int level;
        // First and last column of a run, both inclusive, so a column standing alone is written
        // {2, 2}.
        QList<std::pair<int, int>> runs;
    };
    // In the first case "Lease" and "LEASE" match and both have a part below them, so columns 0
    // and 1 join as {0, 1}, and "Unit" starts {2, 2}. The last part of a caption names the column
    // itself, so it stays apart even when its neighbour reads the same.
    const Case cases[] = {
        {"equal upper parts merge, letter case aside",
         {{"Lease", "Rent"}, {"LEASE", "Tax"}, {"Unit", "Area"}},
         0,
         {{0, 1}, {2, 2}}},
        {"last levels never merge", {{"Lease", "Rent"}, {"Lease", "Rent"}}, 1, {{0, 0}, {1, 1}}},
        {"a one-part caption is its own last level", {{"Lease"}, {"Lease", "Tax"}}, 0, {{0, 0}, {1, 1}}},
        {"only neighbours merge", {{"A", "1"}, {"B", "2"}, {"A", "3"}}, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {"a column without that level gives no run", {{"A", "1"}, {"B"}}, 1, {{0, 0}}},
    };
    for (const Case &c : cases) {
        QList<std::pair<int, int>> runs;
        for (const TxTitleRun &run : TitleRuns(c.parts, c.level))
            runs.append({run.first, run.last});
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

TEST(GridCheckCells, ToggledValues)
{
    struct Case
    {
        TFieldType type;
        QVariant value;
        QVariant toggled;
    };
    // An integer is toggled by whether it is zero, not by flipping a bit: 7 becomes 0. A null
    // counts as unchecked and so becomes true or 1.
    const Case cases[] = {
        {ftBoolean, true, false}, {ftBoolean, false, true}, {ftBoolean, QVariant(), true},
        {ftInteger, 0, 1},        {ftInteger, 7, 0},        {ftSmallint, QVariant(), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToggledCheckValue(c.type, c.value), c.toggled) << c.type << " " << c.value.toString().toStdString();
    EXPECT_TRUE(IsCheckBoxCapable(ftInteger));
    EXPECT_FALSE(IsCheckBoxCapable(ftString));
}

TEST(GridCells, StateBesidesTheViewsState)
{
    struct Case
    {
        const char *name;
        bool highlighted;
        bool activeRow;
        TGridDrawStateEx expected;
    };
    // A highlighted row that is not the active one can only be lit by a pick, and that is how
    // geMultiSelected is derived. When both flags are set the result says nothing about a pick, so
    // a picked current row looks like a plain current one.
    const Case cases[] = {
        {"a plain cell", false, false, 0},
        {"a cell of the current row", false, true, geActiveRow},
        {"the highlighted current cell", true, true, geHighlight | geActiveRow},
        {"a picked row away from the current one", true, false, geHighlight | geMultiSelected},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellStateEx(c.highlighted, c.activeRow), c.expected) << c.name;
}

TEST(GridCells, MemoButtonPlace)
{
    struct Case
    {
        const char *name;
        QRect cell;
        bool rightToLeft;
        QRect button;
    };
    // The button is a square of the cell's height less 2, here 18. The first cell ends at x = 179
    // and a button starting at 161 ends at 178, one pixel inside; mirrored, it starts at 101. A
    // width of 25 is exactly 20 + 5 and puts it at 25 - 1 - 18 = 6, while 24 is too narrow and
    // gives an empty rectangle.
    const Case cases[] = {
        {"at the trailing edge, 1 pixel inside", QRect(100, 20, 80, 20), false, QRect(161, 21, 18, 18)},
        {"at the left edge in right-to-left", QRect(100, 20, 80, 20), true, QRect(101, 21, 18, 18)},
        {"a cell just wide enough", QRect(0, 0, 25, 20), false, QRect(6, 1, 18, 18)},
        {"a cell narrower than its height + 5 has none", QRect(0, 0, 24, 20), false, QRect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MemoButtonRect(c.cell, c.rightToLeft), c.button) << c.name;
}

TEST(GridScrolling, ThumbRecordSpreadsTheBarOverTheRecords)
{
    struct Case
    {
        const char *name;
        int position, maximum, recordCount;
        int record;
    };
    // Positions 0 to maximum are spread over records 1 to recordCount. Position 25 of 50 with 60
    // records is 1 + 25 x 59 / 50 = 30.5, which comes out as 31. Positions outside the range are
    // first brought to its ends, and a maximum of 0 gives record 1 instead of a division by zero.
    const Case cases[] = {
        {"the top is the first record", 0, 50, 60, 1},
        {"the bottom is the last record, not the top row shown", 50, 50, 60, 60},
        {"in between, evenly", 25, 50, 60, 31},
        {"beyond the ends clamped", 70, 50, 60, 60},
        {"before the start clamped", -3, 50, 60, 1},
        {"one record", 0, 0, 1, 1},
        {"no room to scroll", 0, 0, 10, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ThumbRecord(c.position, c.maximum, c.recordCount), c.record) << c.name;
    // Every record asked for is among the rows shown from the thumb on (10 rows shown).
    for (int position = 0; position <= 50; ++position) {
        // With 60 records and 10 rows shown the bar runs to 50, and position p shows records p + 1
        // to p + 10. At 25 the answer 31 lies within 26 to 35. A record outside that span would
        // make the grid scroll to show it and so move the bar away from the thumb.
        const int record = ThumbRecord(position, 50, 60);
        EXPECT_GE(record, position + 1) << position;
        EXPECT_LE(record, position + 10) << position;
    }
}

// ---------------------------------------------------------------------------------------------
// A grid on a window over the units table
// ---------------------------------------------------------------------------------------------

template <class Grid>
struct GridWindow
{
    // Keep this before window. Members are destroyed in reverse order, so the window goes first
    // and takes the grid with it, and the grid never outlives the data source and data set it
    // points to.
    Units units;
    QWidget window;
    // The window owns the grid as its Qt parent, so it is not deleted through this pointer.
    Grid *grid = new Grid(&window);

    GridWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        window.resize(640, 240);
        // The source is attached while the data set is still closed, so the grid sees it become
        // active. Columns are added separately, which lets a test set up the language or options
        // first.
        grid->SetDataSource(&units.Source);
        units.Data.Open();
    }

    // Columns: the name by language, rent, rooms, the Furnished check box and the unit type.
    void AddColumns()
    {
        // The tests address the columns by position: 0 name, 1 rent, 2 rooms, 3 Furnished, 4 type.
        // Field names and captions are given Arabic first, then English. The name column is the
        // one that reads a different field in each language; the others change their title and
        // keep their field.
        gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 150);
        gridtest::AddColumn(grid, "Rent", "Rent", "الإيجار", "Rent", 95);
        gridtest::AddColumn(grid, "Rooms", "Rooms", "الغرف", "Rooms", 95);
        gridtest::AddColumn(grid, "Furnished", "Furnished", "مفروشة", "Furnished", 95)->SetBoolAsCheckbox(true);
        gridtest::AddColumn(grid, "TypeName", "TypeName", "النوع", "Type", 95);
    }

    // Callers assert on this result, because key presses and focus checks mean little in a window
    // that did not become active.
    bool Show() { return vhtest::ShowActive(window); }
    int Recno() const { return units.Data.RecNo(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(grid, Qt::Key(key), modifiers);
    }
    // Rows and columns count from 0, while Recno counts from 1, so a click on row 0 lands on
    // record 1.
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = grid->visualRect(grid->Model()->index(row, column));
        // The click goes to the viewport, not to the grid: a Qt item view takes its mouse input
        // there, and visualRect gives its rectangle in the viewport's coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    QList<int> Ids()
    {
        QList<int> ids;
        // WithRow lets the field read the given row while the callback runs, so the ids come out
        // in the present row order without stepping the current record by SetRecNo.
        for (int row = 0; row < units.Data.RowCount(); ++row)
            units.Data.WithRow(row, [&] { ids.append(units.Field("Unit_id")->AsInteger()); });
        return ids;
    }
};

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

TEST(GridKeys, EnterMovesAcrossColumnsThenToTheNextRecord)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    w.grid->setFocus();
    w.grid->SetSelectedIndex(0);
    ASSERT_EQ(w.Recno(), 1);

    // Four presses go from column 0 to column 4 and must leave the record at 1. Only the fifth
    // press, made on the last column, may change it.
    for (int column = 1; column < 5; ++column) {
        w.Key(Qt::Key_Return);
        EXPECT_EQ(w.grid->SelectedIndex(), column);
        EXPECT_EQ(w.Recno(), 1);
    }
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.grid->SelectedIndex(), 0) << "the last column goes on to the first one";
    EXPECT_EQ(w.Recno(), 2) << "of the next record";

    w.Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.grid->SelectedIndex(), 0) << "Shift+Enter is not the grid's";
    // Added to the options already set, so row selection is the only difference from the presses
    // above. The record is checked once at the end: still being 2, it covers both Shift+Enter and
    // Enter in this mode.
    w.grid->SetOptions(w.grid->Options() | GridOption(dgRowSelect));
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.grid->SelectedIndex(), 0) << "nor Enter in row-select mode";
    EXPECT_EQ(w.Recno(), 2);
}

TEST(GridKeys, EnterInAnEditorWritesTheValueAndMovesOn)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    w.grid->setFocus();
    // Column 2 is Rooms, an integer field, so the word typed below cannot be converted.
    w.grid->SetSelectedIndex(2);
    w.grid->edit(w.grid->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QString refusal;
    // The hook writes to a local variable by reference, so it has to be removed before that
    // variable goes out of scope. It is cleared right after the refused key press.
    SetErrorDisplayHook([&](const QString &text) { refusal = text; });
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("many"));
    QTest::keyClick(editor, Qt::Key_Return);
    SetErrorDisplayHook(nullptr);
    EXPECT_FALSE(refusal.isEmpty()) << "a value the field refuses is shown";
    EXPECT_EQ(w.grid->SelectedIndex(), 2) << "and the editor stays";
    // This has to stop the test on failure, because the second attempt types into the same editor
    // through the same pointer.
    ASSERT_EQ(QApplication::focusWidget(), editor);

    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The value is in the field and the selection has gone from 2 to 3, so one Enter both wrote
    // and moved.
    EXPECT_EQ(w.units.Field("Rooms")->AsInteger(), 5);
    EXPECT_EQ(w.grid->SelectedIndex(), 3);
}

// A text longer than its field is refused however the clerk leaves the cell (Enter, Tab, a click
// on another row): the message names the column as its title reads, in the user's language, and
// the cell keeps the typed text open in its editor. Esc gives the edit up and nothing else: the
// cell shows its value from before the edit, and neither a shortcut of the window nor a button
// whose hot key is Esc (a list's Exit) closes it.
TEST(GridKeys, ATextTooLongForItsFieldStaysInTheCellAndIsNamedByTheTitle)
{
    enum class Leave { Enter, Tab, OtherRow };
    struct Case
    {
        const char *name;
        bool rightToLeft;
        Leave leave;
        const char *message;
    };
    const Case cases[] = {
        {"Enter", false, Leave::Enter, "Text of 40 characters is too long for field 'Unit' (at most 30)"},
        {"Tab", false, Leave::Tab, "Text of 40 characters is too long for field 'Unit' (at most 30)"},
        {"a click on another row", false, Leave::OtherRow,
         "Text of 40 characters is too long for field 'Unit' (at most 30)"},
        {"in Arabic", true, Leave::Enter, "النص من 40 حرفاً أطول مما يتسع له الحقل 'الوحدة' (30 حرفاً على الأكثر)"},
    };
    // Ten characters over the limit of 30 named in the messages. A single repeated letter lets the
    // first key press on the grid supply one character and the opened editor receive the other 39.
    const QString typed = QString(40, QLatin1Char('n'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the grid is built, so the window starts in the language of the case and
        // column 0 shows Name_a or Name_e accordingly.
        vhtest::AppLanguage language(c.rightToLeft);
        GridWindow<Tx60DBGrid> w;
        w.AddColumns();
        ASSERT_TRUE(w.Show());
        w.grid->setFocus();
        w.grid->SetSelectedIndex(0);
        // The window's Esc closes it, as a list's Exit button does, both as a shortcut and as
        // the library's hot key of a button.
        QShortcut close(QKeySequence(Qt::Key_Escape), &w.window);
        QObject::connect(&close, &QShortcut::activated, &w.window, &QWidget::close);
        // This button and the shortcut above are locals with the window as their parent. They are
        // declared after w and so are destroyed before it and detach themselves; in the other
        // order the window would delete objects that live on the stack.
        QPushButton exit(&w.window);
        int exitPressed = 0;
        TxHotKeys::Join(&exit, QKeySequence(Qt::Key_Escape), [&] {
            ++exitPressed;
            w.window.close();
        });
        QStringList shown;
        // Shown in the library's message box, as the program shows it.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // Installed before the edit is left, because the box is modal and the key press or click
        // that raises it does not return until the box is closed. The texts are appended, not
        // overwritten, so that a second message would show up in the count.
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *msg) {
            shown << msg->InfoLabel()->text();
            msg->OkButton()->click();
        });
        QTest::keyClick(w.grid, Qt::Key_N); // the first key opens the cell's editor
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, typed.mid(1));
        ASSERT_EQ(editor->text(), typed);
        switch (c.leave) {
        case Leave::Enter:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case Leave::Tab:
            QTest::keyClick(editor, Qt::Key_Tab);
            break;
        case Leave::OtherRow:
            // Row 2 is record 3. The refused text has to hold the grid back, so the record checked
            // below is still 1.
            w.ClickCell(2, 1);
            break;
        }
        // The message box held the focus. Waiting for the same editor pointer also shows that the
        // old editor was kept and not replaced by a new one.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return QApplication::focusWidget() == editor; }));
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(editor->text(), typed) << "the typed text stays";
        EXPECT_EQ(w.Recno(), 1) << "on its row";
        EXPECT_EQ(w.grid->SelectedIndex(), 0);
        // Read from the field, not from the cell, to show that the refused text never reached the
        // record.
        EXPECT_EQ(w.units.Field(c.rightToLeft ? "Name_a" : "Name_e")->AsString(),
                  QString::fromUtf8(c.rightToLeft ? "شقة الملز" : "Malaz flat"));

        QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return QApplication::focusWidget() == w.grid; }));
        EXPECT_TRUE(w.window.isVisible()) << "Esc gave up the cell's edit only";
        // Counted apart from the window's visibility, so a press of the button is noticed even if
        // the window stayed open.
        EXPECT_EQ(exitPressed, 0);
        EXPECT_EQ(w.grid->model()->index(0, 0).data().toString(),
                  QString::fromUtf8(c.rightToLeft ? "شقة الملز" : "Malaz flat"))
            << "the cell shows its value from before the edit";
        // The first key replaces the cell's text as it opens the editor, so the result is "Malaz"
        // and not the old name with letters added to it.
        QTest::keyClick(w.grid, 'M');
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alaz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w.units.Field(c.rightToLeft ? "Name_a" : "Name_e")->AsString(), QStringLiteral("Malaz"))
            << "a text that fits is written after it";
        // Still the one refusal from before: writing the shorter text raised no further message.
        EXPECT_EQ(shown.size(), 1);
        SetErrorDisplayHook(nullptr);
    }
}

TEST(GridKeys, SpaceOpensTheListOfAnEditableLookupColumnOnly)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    w.grid->setFocus();
    w.grid->SetSelectedIndex(4);
    w.Key(Qt::Key_Space);
    auto *combo = w.grid->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr) << "the lookup column edits with a list";
    // The list may open a little after the key press, hence the wait and not a direct check.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return combo->view()->isVisible(); }));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Residential"));
    // The list is closed and the entry set in code, so that the Enter below reaches the combo box
    // as the cell's editor and not the open list.
    combo->hidePopup();
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(w.Recno(), 2) << "Enter on the last column went on to the next record";
    // Enter has already moved on to record 2, so the edited record must be found again before its
    // key is read. Index 1 is the second name in the list, and it is stored as key 2 in Type_id,
    // not as text in the column's own field.
    ASSERT_TRUE(w.units.Data.Locate(QStringLiteral("Unit_id"), 1));
    EXPECT_EQ(w.units.Field("Type_id")->AsInteger(), 2) << "choosing a name set the key";

    GridWindow<Tx60DBGrid> readOnly;
    readOnly.AddColumns();
    readOnly.grid->Column(4)->SetReadOnly(true);
    ASSERT_TRUE(readOnly.Show());
    readOnly.grid->setFocus();
    readOnly.grid->SetSelectedIndex(4);
    readOnly.Key(Qt::Key_Space);
    EXPECT_EQ(readOnly.grid->findChild<QComboBox *>(), nullptr) << "a read-only lookup column opens nothing";
    // Space did not even start an edit, so the record is not left in an edit state that somebody
    // has to post or cancel.
    EXPECT_EQ(readOnly.units.Data.State(), dsBrowse);
}

TEST(GridKeys, CtrlDeleteAsksInTheReadingOrderLanguage)
{
    struct Case
    {
        const char *name;
        bool rightToLeft;
        bool answerYes;
        const char *question;
        int recordsLeft;
    };
    const Case cases[] = {
        {"No keeps the record", false, false, "Delete record?", 4},
        {"Yes deletes it", false, true, "Delete record?", 3},
        {"asked in Arabic", true, true, "حذف السجل؟", 3},
    };
    for (const Case &c : cases) {
        vhtest::ReadingOrderScope order(c.rightToLeft);
        GridWindow<Tx60DBGrid> w;
        w.AddColumns();
        ASSERT_TRUE(w.Show());
        w.grid->setFocus();
        // The second of four records, so that a delete that always hit the first one would be
        // found out by the search for Unit_id 2 below.
        w.units.Data.SetRecNo(2);
        // Stays empty if no box appears, so a delete without a question fails the comparison with
        // the expected text.
        QString asked;
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *msg) {
            asked = msg->InfoLabel()->text();
            (c.answerYes ? msg->YesButton() : msg->NoButton())->click();
        });
        w.Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(asked, QString::fromUtf8(c.question)) << c.name;
        EXPECT_EQ(w.units.Data.RecordCount(), c.recordsLeft) << c.name;
        if (c.answerYes) {
            EXPECT_FALSE(w.units.Data.Locate(QStringLiteral("Unit_id"), 2)) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

TEST(GridMouse, CheckBoxClickRules)
{
    struct Case
    {
        const char *name;
        bool immediateToggle;
        bool readOnlyColumn;
        // After the first and the second click on record 1 (Furnished is true there).
        TDataSetState stateAfterFirst;
        bool valueAfterFirst;
        bool valueAfterSecond;
    };
    // Record 1 starts as true. Without ImmediateToggle it stays true and then turns false; with it
    // the value turns false and then true again. Both of these reach dsEdit on the first click, so
    // the state alone does not tell them apart. In the read-only column the data set remains in
    // dsBrowse.
    const Case cases[] = {
        {"the first click only starts editing, the second toggles", false, false, dsEdit, true, false},
        {"with ImmediateToggle the first click toggles", true, false, dsEdit, false, true},
        {"a read-only column is never toggled", false, true, dsBrowse, true, true},
    };
    for (const Case &c : cases) {
        GridWindow<Tx60DBGrid> w;
        w.AddColumns();
        w.grid->Column(3)->SetImmediateToggle(c.immediateToggle);
        w.grid->Column(3)->SetReadOnly(c.readOnlyColumn);
        ASSERT_TRUE(w.Show());
        // One field object serves both checks, because it reads the current record and both clicks
        // land on row 0.
        TField *furnished = w.units.Field("Furnished");
        w.ClickCell(0, 3);
        EXPECT_EQ(w.units.Data.State(), c.stateAfterFirst) << c.name;
        EXPECT_EQ(furnished->AsBoolean(), c.valueAfterFirst) << c.name;
        w.ClickCell(0, 3);
        EXPECT_EQ(furnished->AsBoolean(), c.valueAfterSecond) << c.name;
        EXPECT_EQ(w.grid->findChild<QLineEdit *>(), nullptr) << c.name << ": a check-box cell has no editor";
    }

    GridWindow<Tx60DBGrid> text;
    text.AddColumns();
    // The request is made on a text column, and the getter still answers false: the field's type
    // decides, not the stored wish alone.
    text.grid->Column(0)->SetBoolAsCheckbox(true);
    EXPECT_FALSE(text.grid->Column(0)->BoolAsCheckbox()) << "a text field is never a check box";
}

// A click on the current cell opens its editor once no double click can follow. A key typed
// before then opens the editor at once, and the click's edit is gone with it: Esc (or Enter)
// ends that edit for good, and no editor opens over the cell behind it.
TEST(GridMouse, AClickOnTheCurrentCellOpensItsEditorUnlessAKeyOpenedItFirst)
{
    enum class After { Nothing, TypedThenEsc, TypedThenEnter };
    const struct
    {
        const char *name;
        After after;
    } cases[] = {{"the click alone", After::Nothing},
                 {"a key typed, then Esc", After::TypedThenEsc},
                 {"a key typed, then Enter", After::TypedThenEnter}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow<Tx60DBGrid> w;
        w.AddColumns();
        ASSERT_TRUE(w.Show());
        w.grid->setFocus();
        w.grid->SetSelectedIndex(0);
        // Only a visible editor counts, since Qt hides a closed editor first and deletes it later,
        // so it can still be found among the children.
        const auto openEditor = [&] {
            for (QLineEdit *editor : w.grid->viewport()->findChildren<QLineEdit *>()) {
                if (editor->isVisible())
                    return editor;
            }
            // The cast gives this return the same type as the one inside the loop, which a lambda
            // without a stated return type needs.
            return static_cast<QLineEdit *>(nullptr);
        };
        // Column 0 of record 1 was made current above, so this click falls on the current cell,
        // the case in which a click asks for the editor.
        w.ClickCell(0, 0);
        if (c.after == After::Nothing) {
            EXPECT_TRUE(vhtest::WaitUntil([&] { return openEditor() != nullptr; })) << "the click opens the editor";
            continue;
        }
        QTest::keyClick(w.grid, Qt::Key_N);
        // Guarded because the key pressed next closes the editor, after which Qt may delete it.
        QPointer<QLineEdit> editor = openEditor();
        ASSERT_NE(editor, nullptr) << "the key opens the editor at once";
        QTest::keyClick(editor, c.after == After::TypedThenEsc ? Qt::Key_Escape : Qt::Key_Return);
        ASSERT_TRUE(vhtest::WaitUntil([&] { return QApplication::focusWidget() == w.grid; }));
        // Past the moment the click's own edit was due.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        // The wait above runs 200 ms past the double-click interval. Checked any earlier, the
        // absence of an editor would prove nothing, as the click's delayed edit could still be
        // coming.
        EXPECT_EQ(openEditor(), nullptr) << "an editor opened again over the cell";
        EXPECT_EQ(QApplication::focusWidget(), w.grid);
        // Esc brings back the old name, while Enter keeps "n", since the key that opened the
        // editor replaced the whole text.
        EXPECT_EQ(w.grid->model()->index(0, 0).data().toString(),
                  c.after == After::TypedThenEsc ? QStringLiteral("Malaz flat") : QStringLiteral("n"));
    }
}

TEST(GridMouse, OneWheelStepMovesOneRecord)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    const auto wheel = [&](int delta) {
        const QPoint at = w.grid->viewport()->rect().center();
        // The movement is given as an angle, the last of the four points, with 120 for one notch
        // of an ordinary wheel; the pixel distance is left empty.
        QWheelEvent event(at, w.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.grid->viewport(), &event);
    };
    // A negative angle goes down the records: -120 takes record 1 to 2, -360 is three notches but
    // reaches only 3, and +120 returns to 2, which is row 1 counted from 0.
    wheel(-120);
    EXPECT_EQ(w.Recno(), 2);
    wheel(-360);
    EXPECT_EQ(w.Recno(), 3) << "a large delta is still one record";
    wheel(120);
    EXPECT_EQ(w.Recno(), 2);
    EXPECT_EQ(w.grid->currentIndex().row(), 1) << "the grid's current row follows";
}

TEST(GridMultiSelect, PickedRecordsAreDeletedTogether)
{
    struct Click
    {
        int row;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case
    {
        const char *name;
        bool rightToLeft;
        QList<Click> clicks;
        int recNoAtDelete; // 0: where the clicks left it
        const char *question;
        QList<int> idsLeft;
    };
    // Rows 0 and 2 hold records 1 and 3, so deleting them leaves 2 and 4. For Shift, the plain
    // click on row 1 is the start and row 3 the end, so 2, 3 and 4 go. In the fourth case only row
    // 2 is still picked, and the question falls back to the one for a single record.
    const Case cases[] = {
        {"two picked: both go, asked as all selected",
         false,
         {{0, Qt::ControlModifier}, {2, Qt::ControlModifier}},
         0,
         "Delete all selected records?",
         {2, 4}},
        {"asked in Arabic",
         true,
         {{0, Qt::ControlModifier}, {2, Qt::ControlModifier}},
         0,
         "حذف كل السجلات المحددة؟",
         {2, 4}},
        {"Shift picks from the current record to the clicked one",
         false,
         {{1, {}}, {3, Qt::ShiftModifier}},
         0,
         "Delete all selected records?",
         {1}},
        {"a second Ctrl+click drops the pick",
         false,
         {{0, Qt::ControlModifier}, {2, Qt::ControlModifier}, {0, Qt::ControlModifier}},
         0,
         "Delete record?",
         {1, 2, 4}},
        {"one picked: that record goes, not the current one",
         false,
         {{3, Qt::ControlModifier}},
         1,
         "Delete record?",
         {1, 2, 3}},
        {"a plain click drops every pick",
         false,
         {{0, Qt::ControlModifier}, {1, Qt::ControlModifier}, {3, {}}},
         0,
         "Delete record?",
         {1, 2, 3}},
    };
    for (const Case &c : cases) {
        vhtest::ReadingOrderScope order(c.rightToLeft);
        GridWindow<TsDBGridMod> w;
        w.AddColumns();
        w.grid->SetOptions(w.grid->Options() | GridOption(dgMultiSelect));
        ASSERT_TRUE(w.Show());
        for (const Click &click : c.clicks)
            w.ClickCell(click.row, 0, click.modifiers);
        // Moving by record number, unlike a plain click, leaves the picks alone. In the fifth case
        // this puts record 1 under the cursor while record 4 is picked, and record 4 is the one
        // deleted.
        if (c.recNoAtDelete)
            w.units.Data.SetRecNo(c.recNoAtDelete);
        // The delete key goes to the grid, so it is given the focus after the clicks and any move
        // of the record.
        w.grid->setFocus();
        QString asked;
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *msg) {
            asked = msg->InfoLabel()->text();
            msg->YesButton()->click();
        });
        w.Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(asked, QString::fromUtf8(c.question)) << c.name;
        EXPECT_EQ(w.Ids(), c.idsLeft) << c.name;
        // No pick may survive the delete, in the case of a single unpicked record as well, or a
        // later delete would start from stale picks.
        EXPECT_EQ(w.grid->SelectedRows().Count(), 0) << c.name;
    }
}

TEST(GridMultiSelect, PicksFollowTheirRecordsAndTheOption)
{
    GridWindow<TsDBGridMod> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    // The same click is made before and after the option is set, so only the option can explain
    // the difference.
    w.ClickCell(1, 0, Qt::ControlModifier);
    EXPECT_EQ(w.grid->SelectedRows().Count(), 0) << "without dgMultiSelect nothing is picked";

    w.grid->SetOptions(w.grid->Options() | GridOption(dgMultiSelect));
    w.ClickCell(1, 0, Qt::ControlModifier);
    w.ClickCell(3, 0, Qt::ControlModifier);
    // The last click was on row 3, so the current record is itself one of the two picked.
    EXPECT_TRUE(w.grid->SelectedRows().CurrentRowSelected());
    // A record that goes before the picked ones moves them; they stay picked.
    w.units.Data.SetRecNo(1);
    // Deleted through the data set, with no question asked and no grid key involved, so the grid
    // has to learn of the change from the data. Picks on rows 1 and 3 become picks on rows 0 and
    // 2.
    w.units.Data.Delete();
    EXPECT_TRUE(w.grid->RowPicked(0)) << "record 2, now first";
    EXPECT_TRUE(w.grid->RowPicked(2)) << "record 4, now third";
    EXPECT_FALSE(w.grid->RowPicked(1));
    // A picked record deleted meanwhile no longer counts.
    w.units.Data.SetRecNo(1);
    // Record 1 is now the unit with id 2, which is picked. Of the two picks only the one on the
    // unit with id 4 is left, hence the count of 1.
    w.units.Data.Delete();
    EXPECT_EQ(w.grid->SelectedRows().Count(), 1);
}

TEST(GridMouse, TitleClickRaisedByTheGridsRule)
{
    struct Case
    {
        const char *name;
        // The grid class differs from case to case, which the GridWindow template cannot express
        // at run time, so each case brings a function that makes its grid and the window is put
        // together by hand below.
        std::function<TxDBGridBase *(QWidget *)> make;
        // No value leaves the options the grid was created with, which is what the first and last
        // cases are about. DefaultGridOptions, in contrast, is assigned explicitly.
        std::optional<TxDBGridOptions> options;
        Qt::MouseButton button;
        bool raised;
    };
    const auto skinned = [](QWidget *parent) -> TxDBGridBase * { return new TsDBGridMod(parent); };
    const auto bilingual = [](QWidget *parent) -> TxDBGridBase * { return new Tx60DBGrid(parent); };
    const Case cases[] = {
        {"the skinned grid's start options take title clicks", skinned, std::nullopt, Qt::LeftButton, true},
        {"without dgTitleClick nothing", skinned, DefaultGridOptions, Qt::LeftButton, false},
        {"with dgTitleClick a left click", skinned, DefaultGridOptions | GridOption(dgTitleClick), Qt::LeftButton,
         true},
        {"never the right button", skinned, DefaultGridOptions | GridOption(dgTitleClick), Qt::RightButton, false},
        {"the bilingual grid always, having no such option", bilingual, std::nullopt, Qt::LeftButton, true},
    };
    for (const Case &c : cases) {
        Units units;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        TxDBGridBase *grid = c.make(&window);
        layout->addWidget(grid);
        window.resize(640, 240);
        grid->SetDataSource(&units.Source);
        units.Data.Open();
        gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 150);
        gridtest::AddColumn(grid, "Rent", "Rent", "الإيجار", "Rent", 95);
        if (c.options)
            grid->SetOptions(*c.options);
        QList<int> clicked;
        grid->OnTitleClick = [&](TxDBGridBase &, int column) { clicked.append(column); };
        ASSERT_TRUE(vhtest::ShowActive(window));
        QHeaderView *header = grid->horizontalHeader();
        // The middle of the second title, well away from its borders, where a press could begin to
        // resize the column instead.
        const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), c.button, Qt::NoModifier, at);
        // Comparing the whole list checks that the event came once and carried column 1; a doubled
        // event would fail too.
        EXPECT_EQ(clicked, c.raised ? QList<int>{1} : QList<int>{}) << c.name;
    }
}

TEST(GridCells, CellEventsReadTheirRowAndColourIt)
{
    GridWindow<TsDBGridMod> w;
    w.AddColumns();
    // Rooms shown as words; the villa's row red, also while it is the highlighted current cell.
    w.grid->OnGetCellText = [](TsDBGridMod &, TField *field, QString &text) {
        if (field->FieldName() == QLatin1String("Rooms"))
            text = field->IsNull() ? QStringLiteral("none") : field->AsString() + QStringLiteral(" rooms");
    };
    QHash<int, TGridDrawStateEx> states;
    w.grid->OnGetCellParams = [&](TsDBGridMod &grid, TField *field, QFont &, QColor &, QColor &background,
                                  QStyle::State, TGridDrawStateEx stateEx) {
        // While a cell is painted, the data set's fields read that cell's row and not the current
        // record. That is what lets a handler look at a column other than the one it was called
        // for.
        const int id = grid.DataSet()->FieldByName(QStringLiteral("Unit_id"))->AsInteger();
        if (field->FieldName() == QLatin1String("Name_e"))
            states[id] = stateEx;
        if (id == 3)
            background = Qt::red;
    };
    ASSERT_TRUE(w.Show());
    // Record 3 is made the current one so that its row carries both the handler's red and the
    // grid's own highlight, and it can be seen which wins.
    w.units.Data.SetRecNo(3);
    w.grid->setFocus();
    // Grabbing paints the viewport at once, so both handlers have run and states is filled before
    // the checks below.
    const QImage image = w.grid->viewport()->grab().toImage();
    // A point clear of the text (names stand left, money right) and of the focus frame.
    const auto red = [&](int row, int column) {
        const QRect cell = w.grid->visualRect(w.grid->Model()->index(row, column));
        // Column 0 is probed 8 pixels from its right edge and the others 8 pixels from their left
        // edge. The colour is compared with limits, not exactly, to allow for blending by the
        // style.
        const QColor color = image.pixelColor(column == 0 ? cell.right() - 8 : cell.left() + 8, cell.center().y());
        return color.red() > 200 && color.green() < 60 && color.blue() < 60;
    };
    EXPECT_TRUE(red(2, 1));
    EXPECT_TRUE(red(2, 0)) << "the highlighted current cell takes the given background";
    EXPECT_FALSE(red(1, 1));
    EXPECT_EQ(states.value(3), geHighlight | geActiveRow);
    EXPECT_EQ(states.value(1), 0);

    QStringList shown;
    // This replaces the earlier handler, so the text that arrives is the field's own, "3" and not
    // "3 rooms".
    w.grid->OnGetCellText = [&](TsDBGridMod &grid, TField *field, QString &text) {
        if (field->FieldName() == QLatin1String("Rooms"))
            shown.append(grid.DataSet()->FieldByName(QStringLiteral("Name_e"))->AsString() + QLatin1Char('=') + text);
    };
    w.grid->viewport()->grab();
    // The second unit has no room count, so its text is empty and the entry ends at the equals
    // sign. The current record is still 3, so names from all four rows can appear only if each
    // cell reads its own row.
    for (const char *expected : {"Malaz flat=3", "Olaya shop=", "Palm villa=6", "Roses office=2"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(expected))) << expected << ": the field reads the cell's row";
}

TEST(GridMouse, ThumbDragMovesTheDataSetFromTheFirstToTheLastRecord)
{
    // Sixty records in a window 200 pixels high are far more than fit, so the bar has a real range
    // to drag over.
    QList<QVariantList> rows;
    for (int id = 1; id <= 60; ++id)
        rows.append({id, QStringLiteral("وحدة"), QStringLiteral("Unit %1").arg(id),
                     QVariant::fromValue(datatest::M("100")), 10.0, 1, false, 1});
    Units units(rows);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TsDBGridMod(&window);
    layout->addWidget(grid);
    window.resize(400, 200);
    grid->SetDataSource(&units.Source);
    units.Data.Open();
    ASSERT_TRUE(vhtest::ShowActive(window));
    QScrollBar *bar = grid->verticalScrollBar();
    // The bar has to count as held down, because the position is then a drag by the user and not a
    // scroll made by the program.
    bar->setSliderDown(true);
    const int maximum = bar->maximum();
    // Makes sure that position 10, used below, lies strictly between the two ends.
    ASSERT_GT(maximum, 10);
    // The end, the start and a point between. The last record number is worked out with
    // ThumbRecord because the maximum depends on how many rows fit on the screen.
    for (const auto &[position, record] : {std::pair{maximum, 60}, {0, 1}, {10, ThumbRecord(10, maximum, 60)}}) {
        bar->setSliderPosition(position);
        EXPECT_EQ(units.Data.RecNo(), record) << "thumb at " << position;
        // Moving to a record can itself scroll the grid. The bar must not have moved, so the
        // chosen record has to be among the rows already shown.
        EXPECT_EQ(bar->value(), position) << "the record is shown where the thumb stands";
    }
    bar->setSliderDown(false);
}

TEST(GridMouse, DoubleClickOnABorderSizesTheColumnToItsWidestText)
{
    GridWindow<TsDBGridMod> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    // Measured with the column's own font, since that is the font its cells are drawn in.
    const QFontMetrics metrics(w.grid->Column(0)->Font());
    int widest = 0;
    for (const char *name : {"Malaz flat", "Olaya shop", "Palm villa", "Roses office"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(name)));
    QHeaderView *header = w.grid->horizontalHeader();
    // The last pixel that belongs to column 0, close enough to the border for the header to take
    // the double click as one on the border.
    const QPoint border(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    // The widest name plus 4 pixels. Both numbers are checked because the column object keeps its
    // width apart from the view, and the two must agree.
    EXPECT_EQ(w.grid->Column(0)->Width(), widest + 4);
    EXPECT_EQ(w.grid->columnWidth(0), widest + 4);
}

TEST(GridMouse, MemoButtonClickRunsTheEditButtonHandler)
{
    struct Case
    {
        const char *name;
        bool showMemoBtn;
        bool releaseOnTheButton;
        int clicks;
    };
    const Case cases[] = {
        {"press and release on the button", true, true, 1},
        {"released away from the button", true, false, 0},
        {"a column without the button", false, true, 0},
    };
    for (const Case &c : cases) {
        // A separate data set, since the units table has no memo column in use here. It and the
        // source are declared before the window, so the grid is destroyed while both still exist.
        TClientDataSet memos;
        memos.FieldDefs().Add(QStringLiteral("Id"), ftInteger);
        memos.FieldDefs().Add(QStringLiteral("Note"), ftMemo);
        memos.CreateDataSet();
        memos.Append();
        memos.FieldByName(QStringLiteral("Id"))->SetAsInteger(1);
        memos.FieldByName(QStringLiteral("Note"))->SetAsString(QStringLiteral("Water leak reported"));
        memos.Post();
        TDataSource source(&memos);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new TsDBGridMod(&window);
        layout->addWidget(grid);
        window.resize(400, 160);
        grid->SetDataSource(&source);
        gridtest::AddColumn(grid, "Id", "Id", "الرقم", "No", 60);
        gridtest::AddColumn(grid, "Note", "Note", "ملاحظة", "Note", 200)->SetShowMemoBtn(c.showMemoBtn);
        int clicks = 0;
        grid->OnEditButtonClick = [&](TxDBGridBase &) { ++clicks; };
        ASSERT_TRUE(vhtest::ShowActive(window));
        // Makes the memo cell current before the press, so that the click acts on a cell that
        // already has the selection.
        grid->SetSelectedIndex(1);
        const QRect cell = grid->visualRect(grid->Model()->index(0, 1));
        // Worked out even when the column has no button, so the third case clicks the very spot
        // where one would be.
        const QPoint button = MemoButtonRect(cell, false).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
        // The other place is 5 pixels from the cell's top left corner, far from a button at the
        // right end of the same cell. Releasing there shows that the press alone does not count as
        // a click.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                            c.releaseOnTheButton ? button : cell.topLeft() + QPoint(5, 5));
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(grid->findChild<QLineEdit *>(), nullptr) << c.name << ": a memo cell's button opens no editor";
    }
}

// ---------------------------------------------------------------------------------------------
// Both languages
// ---------------------------------------------------------------------------------------------

TEST(GridLanguage, ArabicMirrorsTheColumnsAndShowsTheArabicSet)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    QHeaderView *header = w.grid->horizontalHeader();
    EXPECT_EQ(w.grid->Column(0)->Title().Caption, QStringLiteral("Unit"));
    EXPECT_EQ(w.grid->Model()->index(0, 0).data().toString(), QStringLiteral("Malaz flat"));
    EXPECT_LT(header->sectionViewportPosition(0), header->sectionViewportPosition(1));

    // Switched on the window and not on the grid, so the grid has to follow its parent.
    SetBiDiMode(&w.window, bdRightToLeft);
    // Lets the pending layout work run before the section positions are read. The switch back
    // further down does without it because only captions and cell texts are checked there.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.grid->Column(0)->Title().Caption, QStringLiteral("الوحدة"));
    EXPECT_EQ(w.grid->Column(1)->Title().Caption, QStringLiteral("الإيجار"));
    EXPECT_EQ(w.grid->Model()->index(0, 0).data().toString(), QStringLiteral("شقة الملز"));
    EXPECT_EQ(w.grid->Column(0)->Alignment(), taRightJustify);
    EXPECT_GT(header->sectionViewportPosition(0), header->sectionViewportPosition(1))
        << "the first column stands right";

    // Two spaces count as no caption. After the switch back the column therefore keeps its Arabic
    // title while column 0 returns to English.
    w.grid->Column(1)->SetTitleCaption_e(QStringLiteral("  "));
    SetBiDiMode(&w.window, bdLeftToRight);
    EXPECT_EQ(w.grid->Column(0)->Title().Caption, QStringLiteral("Unit"));
    EXPECT_EQ(w.grid->Column(1)->Title().Caption, QStringLiteral("الإيجار")) << "a blank caption keeps the one shown";
    EXPECT_EQ(w.grid->Model()->index(0, 0).data().toString(), QStringLiteral("Malaz flat"));
}

TEST(GridLanguage, TheSkinnedGridTakesTheLanguageWhenAssignedAndKeepsIt)
{
    // The reading order and the window's direction are both set before the columns are added,
    // since this grid takes its titles and field names at that moment.
    vhtest::ReadingOrderScope arabic(true);
    GridWindow<TsDBGridMod> w;
    SetBiDiMode(&w.window, bdRightToLeft);
    w.AddColumns();
    ASSERT_TRUE(w.Show());
    EXPECT_EQ(w.grid->Column(0)->Title().Caption, QStringLiteral("الوحدة"));
    EXPECT_EQ(w.grid->Model()->index(0, 0).data().toString(), QStringLiteral("شقة الملز"));

    // Unlike the bilingual grid above, this one keeps its Arabic titles when the window changes
    // direction afterwards; only the placing of the columns follows.
    SetBiDiMode(&w.window, bdLeftToRight);
    EXPECT_EQ(w.grid->Column(0)->Title().Caption, QStringLiteral("الوحدة")) << "no switch by itself";
    EXPECT_LT(w.grid->horizontalHeader()->sectionViewportPosition(0),
              w.grid->horizontalHeader()->sectionViewportPosition(1))
        << "the layout still mirrors";
}

TEST(GridTitles, SecondTitleExistsWithTheColumn)
{
    GridWindow<TsDBGridMod> w;
    w.AddColumns();
    // A copy is changed and handed back, so nothing reaches the column until SetTitle2 is called.
    TxColumnTitle title = w.grid->Column(1)->Title2();
    title.Caption_a = QStringLiteral("الأجرة");
    title.Caption_e = QStringLiteral("Rent due");
    w.grid->Column(1)->SetTitle2(title);
    EXPECT_EQ(w.grid->Column(1)->Title2().Caption_e, QStringLiteral("Rent due"));
    // Setting the second title also changes what Title reports, so the two cannot be treated as
    // independent captions.
    EXPECT_EQ(w.grid->Column(1)->Title().Caption, QStringLiteral("Rent due"));
}

// A column designed narrower than its title (in either language) is shown wide enough for the
// title to show whole; the column keeps its own width, and one wide enough is left alone.
TEST(GridTitles, ANarrowColumnIsShownWideEnoughForItsTitle)
{
    GridWindow<Tx60DBGrid> w;
    w.AddColumns();
    // Both titles are given texts far longer than the column's 95 pixels, so the widening has to
    // happen in each language.
    w.grid->Column(1)->SetTitleCaption_a(QStringLiteral("إجمالي الإيجار مع الضريبة"));
    w.grid->Column(1)->SetTitleCaption_e(QStringLiteral("Total rent with the tax"));
    ASSERT_TRUE(w.Show());
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        SetBiDiMode(&w.window, arabic ? bdRightToLeft : bdLeftToRight);
        QCoreApplication::processEvents();
        const QString shown = w.grid->Column(1)->Title().Caption;
        ASSERT_EQ(shown,
                  arabic ? QStringLiteral("إجمالي الإيجار مع الضريبة") : QStringLiteral("Total rent with the tax"));
        // Measured in the title's font, which may differ from the font of the cells. The extra 6
        // pixels checked below leave room around the text.
        const int needed = QFontMetrics(w.grid->Column(1)->Title().Font).horizontalAdvance(shown);
        EXPECT_GE(w.grid->columnWidth(1), needed + 6);
        // The widening belongs to the view alone. If it were written back to the column, its
        // designed width of 95 would be lost after the first switch of language.
        EXPECT_EQ(w.grid->Column(1)->Width(), 95);
        EXPECT_EQ(w.grid->columnWidth(0), 150);
    }
}

TEST(GridTitles, MultiLevelTitleRowIsTallerByLevels)
{
    GridWindow<TsDBGridMod> w;
    w.AddColumns();
    // Taken before any caption has a delimiter: a one-level title row is as high as a data row.
    const int oneLevel = w.grid->horizontalHeader()->sizeHint().height();
    EXPECT_EQ(oneLevel, w.grid->DefaultRowHeight());
    // Two captions of two levels each, with upper parts that differ only in letter case. The
    // height follows the number of levels, so a row height of 20 would give 41.
    w.grid->Column(1)->SetTitleCaption_e(QStringLiteral("Money|Rent"));
    w.grid->Column(2)->SetTitleCaption_e(QStringLiteral("money|Rooms"));
    EXPECT_EQ(w.grid->horizontalHeader()->sizeHint().height(), TitleRowHeight(w.grid->DefaultRowHeight(), 2));
}

} // namespace
