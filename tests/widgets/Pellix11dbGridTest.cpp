/*
 * Tests the data grids, their totals footer and the helper functions behind them. The first tests
 * feed tables of cases to functions that need no window: summing, alignment, automatic widths and
 * text fitting. Many later ones build a FooterWindow, which ties the units table to a grid and a
 * footer, then change the data set and read the totals back from the footer's captions.
 * GridLayoutTest points the application paths at a temporary directory, so that column widths can
 * be saved and read again. The last test draws the grids in both languages and can write the
 * pictures to disk. Message windows are modal, so a test that provokes one installs its answer
 * beforehand.
 */
#include "widgets/Pellix11_dbGrid.h"

#include "GridTestData.h"
#include "core/Pellix11.h"
#include "core/Exception.h"
#include "core/Pellix11_IniFile.h"
#include "support/DataTestData.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix60_dbGrid.h"
#include "widgets/acDBGridMod.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using datatest::M;
using gridtest::Units;

// ---------------------------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------------------------

TEST(FooterSum, KindsAndTexts)
{
    // The values in added go in first and those in removed are then taken out. The format stands
    // for the field's display format, and an empty one asks for plain text.
    struct Case
    {
        const char *name;
        TFieldType type;
        TxTotalKind kind;
        QVariantList added;
        QVariantList removed;
        const char *format;
        const char *text;
    };
    // The large integer is 2^53 + 1, which a double cannot hold: summed as doubles it would end in
    // 992 instead of 994. The floats 0.1 and 0.2 add up to 0.30000000000000004 as doubles, yet
    // must read 0.3. The money case runs 0.1 + 0.2 + 1500.0001 - 0.2 = 1500.1001, with no digit of
    // the four decimals lost on the way. In the count with a format, three values less one give 2
    // and not 2.00.
    const Case cases[] = {
        {"integers, a null counts as nothing", ftInteger, tkSum, {1, 2, QVariant()}, {}, "", "3"},
        {"large integers stay exact",
         ftLargeint,
         tkSum,
         {qint64(9007199254740993), qint64(1)},
         {},
         "",
         "9007199254740994"},
        {"floats in the field's format", ftFloat, tkSum, {1000.25, 234.25}, {}, "#,##0.00", "1,234.50"},
        {"floats as plain text", ftFloat, tkSum, {0.1, 0.2}, {}, "", "0.3"},
        {"money exactly, after many steps",
         ftCurrency,
         tkSum,
         {QVariant::fromValue(M("0.1")), QVariant::fromValue(M("0.2")), QVariant::fromValue(M("1500.0001"))},
         {QVariant::fromValue(M("0.2"))},
         "",
         "1500.1001"},
        {"money in the field's format",
         ftCurrency,
         tkSum,
         {QVariant::fromValue(M("1234.5"))},
         {},
         "#,##0.00",
         "1,234.50"},
        {"a removed value is taken away", ftInteger, tkSum, {5, 7}, {5}, "", "7"},
        {"a count of values that are not null", ftString, tkCount, {"a", QVariant(), "b"}, {}, "", "2"},
        {"a count ignores the field's format", ftInteger, tkCount, {1, 2, 3}, {2}, "#,##0.00", "2"},
        {"nothing added", ftCurrency, tkSum, {}, {}, "", "0"},
    };
    for (const Case &c : cases) {
        // A fresh sum for each case, since Add and Remove change a running state that would
        // otherwise carry over to the next one.
        TxFooterSum sum(c.type, c.kind);
        for (const QVariant &value : c.added)
            sum.Add(value);
        for (const QVariant &value : c.removed)
            sum.Remove(value);
        EXPECT_EQ(sum.Text(QString::fromLatin1(c.format)), QString::fromLatin1(c.text)) << c.name;
    }
}

TEST(FooterSum, SummableTypes)
{
    for (TFieldType type : {ftSmallint, ftInteger, ftLargeint, ftAutoInc, ftFloat, ftCurrency})
        EXPECT_TRUE(IsSummableType(type)) << type;
    for (TFieldType type : {ftString, ftBoolean, ftDateTime, ftMemo, ftBlob})
        EXPECT_FALSE(IsSummableType(type)) << type;
}

TEST(FooterAlignmentRule, MirroredInArabic)
{
    // Both alignments are given in every case, although the mode picks just one of them, so that
    // reading the wrong one shows up as a failure.
    struct Case
    {
        TBiDiMode mode;
        TxAlignment align_a;
        TxAlignment align_e;
        Qt::Alignment shown;
    };
    // Left to right takes align_e as it stands: with right for Arabic and left for English the
    // text goes left. Right to left takes align_a and swaps its sides, so a left-justified column
    // ends up on the right, while centred text stays centred. The NoAlign mode is mirrored in the
    // same way here.
    const Case cases[] = {
        {bdLeftToRight, taRightJustify, taLeftJustify, Qt::AlignLeft},
        {bdLeftToRight, taLeftJustify, taRightJustify, Qt::AlignRight},
        {bdRightToLeft, taLeftJustify, taLeftJustify, Qt::AlignRight},
        {bdRightToLeft, taRightJustify, taLeftJustify, Qt::AlignLeft},
        {bdRightToLeft, taCenter, taLeftJustify, Qt::AlignHCenter},
        {bdRightToLeftNoAlign, taLeftJustify, taRightJustify, Qt::AlignRight},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FooterAlignment(c.mode, c.align_a, c.align_e), c.shown) << c.mode << " " << c.align_a;
}

TEST(GridWidths, AutoSizeColumnsShareTheFreeWidth)
{
    struct Case
    {
        const char *name;
        QList<int> displayWidths;
        int freeWidth;
        QList<int> widths;
    };
    // The free width is split by share: 400 * 30 / 40 = 300 and 400 * 10 / 40 = 100. Three equal
    // columns in 100 pixels get 33 each, and the one pixel left over is given to none of them.
    // With zero or negative free width the share would be zero or less, so the least width of 20,
    // passed as the last argument, takes its place.
    const Case cases[] = {
        {"in proportion to the display widths", {30, 10}, 400, {300, 100}},
        {"rounded toward zero", {1, 1, 1}, 100, {33, 33, 33}},
        {"no free width: the least width, not nothing", {30, 10}, 0, {20, 20}},
        {"fixed columns wider than the grid: still the least width", {30, 10}, -150, {20, 20}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoSizeWidths(c.displayWidths, c.freeWidth, 20), c.widths) << c.name;
}

TEST(GridCells, FitCellTextShowsHashesForDigitsAndCutsTheRest)
{
    // The rooms in the table are measured with the same font metrics that the function receives,
    // so the expected cuts do not depend on fixed pixel numbers for the glyphs.
    const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 9));
    const auto width = [&](const char *text) { return m.horizontalAdvance(QString::fromLatin1(text)); };
    const int dots = width("...");
    struct Case
    {
        const char *name;
        const char *text;
        bool number;
        int room;
        bool rightAligned;
        const char *shown;
        bool cut;
    };
    // Whether a text fits depends on its width plus a margin: the same room, width of 9000 plus 2,
    // holds the number at the left but is 2 pixels short at the right. What happens next depends
    // on the content. A number field whose text is digits only becomes one # per digit, even if
    // the hashes are wider than the room, because a shortened 1234567 would read as a smaller
    // number. Other texts keep as many leading characters as fit before the dots, and never fewer
    // than one.
    const Case cases[] = {
        {"a number that fits with its margin of 2", "9000", true, width("9000") + 2, false, "9000", false},
        {"right-aligned needs a margin of 4", "9000", true, width("9000") + 2, true, "####", true},
        {"digits only: one # per digit", "1234567", true, width("12"), false, "#######", true},
        {"a decimal point: cut with ...", "1500.25", true, width("15") + 2 + dots, false, "15...", true},
        {"a minus sign: cut with ...", "-9000", true, width("-9") + 2 + dots, false, "-9...", true},
        {"digits of a text field: cut with ...", "9000", false, width("90") + 2 + dots, false, "90...", true},
        {"a text cut at its end", "Malaz flat", false, width("Malaz") + 2 + dots, false, "Malaz...", true},
        {"at least one character stays", "Malaz flat", false, 1, false, "M...", true},
        {"an empty text fits", "", false, 1, false, "", false},
    };
    for (const Case &c : cases) {
        const TxFittedText fitted = FitCellText(QString::fromLatin1(c.text), c.number, m, c.room, c.rightAligned);
        EXPECT_EQ(fitted.text, QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(fitted.cut, c.cut) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// A grid with its footer over the units table
// ---------------------------------------------------------------------------------------------

struct FooterWindow
{
    Units units;
    QWidget window;
    Tx11dbGrid *grid = new Tx11dbGrid(&window);
    Tx11dbGridFooter *footer = new Tx11dbGridFooter(&window);

    // Builds the window completely before the data set opens: data source, footer, columns and
    // their totals come first, so that opening already finds the columns it has to total.
    explicit FooterWindow(const QList<QVariantList> &rows = gridtest::UnitRows()) : units(rows)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setSpacing(0);
        layout->addWidget(grid);
        layout->addWidget(footer);
        window.resize(620, 260);
        grid->SetDataSource(&units.Source);
        grid->Set_Footer(footer);
        // Every column is added to the same grid, so the lambda fixes that argument. It returns
        // the new column, which lets the total be switched on in the same statement.
        const auto add = [&](auto... arguments) { return gridtest::AddColumn(grid, arguments...); };
        add("Name_a", "Name_e", "الوحدة", "Unit", 160);
        add("Rent", "Rent", "الإيجار;الشهري", "Monthly;rent", 120)->SetTotalValue(true);
        add("Area", "Area", "المساحة", "Area", 110)->SetTotalValue(true);
        add("Rooms", "Rooms", "الغرف", "Rooms", 80)->SetTotalValue(true);
        // The Count column shows the same field as column 0 in English. Its kind is set to tkCount
        // before the total is switched on, because a sum over a text field is refused.
        TxGridColumn *count = add("Name_e", "Name_e", "العدد", "Count", 100);
        count->SetTotalKind(tkCount);
        count->SetTotalValue(true);
        grid->Set_TitleHeight(2 * grid->DefaultRowHeight());
        units.Data.Open();
        // The display format is set on the open data set, after the footer has taken its first
        // totals. The footer adds values as the cells show them, so the totals have to be
        // calculated again with the format in place.
        units.Field("Area")->SetDisplayFormat(QStringLiteral("#,##0.00"));
        footer->CalcFooterTotals();
    }

    // The captions in column order: rent, area, rooms and count. Column 0 is left out because it
    // has no total.
    QStringList Totals() const
    {
        return {footer->Caption(1), footer->Caption(2), footer->Caption(3), footer->Caption(4)};
    }
    // Moves the cursor by the unit's key and not by its position, so it works in any sort order. A
    // failed ASSERT leaves only this function, and the calling test goes on.
    void Go(int id) { ASSERT_TRUE(units.Data.Locate(QStringLiteral("Unit_id"), id)); }
};

TEST(Tx11dbGrid, StartValues)
{
    QWidget window;
    // Parented to the window, which deletes it, so the test has no delete of its own for the grids
    // and the footer.
    auto *grid = new Tx11dbGrid(&window);
    EXPECT_EQ(grid->TitleHeight(), 24);
    EXPECT_EQ(grid->Options(), Tx11DefaultOptions);
    auto *footer = new Tx11dbGridFooter(&window);
    EXPECT_FALSE(footer->GradFill());
    EXPECT_EQ(footer->ColorFrom(), TxColorToQColor(15794175));
    EXPECT_EQ(footer->ColorTo(), TxColorToQColor(13291732));
    EXPECT_EQ(footer->Direction(), TxTopToBottom);
    auto *skinned = new TsDBGridMod(&window);
    EXPECT_EQ(skinned->Options(), TitleClickGridOptions) << "the platform grid's start options, title clicks included";
}

TEST(GridFooter, PaintsItsGradientSettings)
{
    struct Case
    {
        const char *name;
        bool gradFill;
        TxGradDir direction;
        QColor top, bottom;
    };
    // The two colours are far apart in red and blue, 0x10 against 0xF0, so the tolerance of 32
    // used below cannot take one end of the gradient for the other.
    const QColor from(0x10, 0x80, 0xF0), to(0xF0, 0x20, 0x10);
    const QColor face = TxColorToQColor(clBtnFace);
    // The first case sets both gradient colours as well but leaves the gradient off, so it also
    // proves that the colours alone have no effect on the painting.
    const Case cases[] = {
        {"no gradient: the button face", false, TxTopToBottom, face, face},
        {"top to bottom: from the first colour", true, TxTopToBottom, from, to},
        {"bottom to top: the other way", true, TxBottomToTop, to, from},
    };
    for (const Case &c : cases) {
        Tx11dbGridFooter footer;
        footer.resize(120, 21);
        footer.Set_ColorFrom(from);
        footer.Set_ColorTo(to);
        footer.Set_Direction(c.direction);
        footer.Set_GradFill(c.gradFill);
        const QImage image = footer.grab().toImage();
        // The first and last bands of 255 over 21 rows: near the end colours.
        const auto near = [](const QColor &a, const QColor &b) {
            // Each channel may be off by 32. Red runs over 224 steps in 21 rows, about 11 a row,
            // so an end row may differ a little from the pure colour.
            return std::abs(a.red() - b.red()) <= 32 && std::abs(a.green() - b.green()) <= 32
                && std::abs(a.blue() - b.blue()) <= 32;
        };
        // Row 0 is the top and row 20 the bottom of the 21 pixel high footer. The column at x = 60
        // is its middle, away from the side edges.
        EXPECT_TRUE(near(image.pixelColor(60, 0), c.top))
            << c.name << " " << image.pixelColor(60, 0).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(60, 20), c.bottom))
            << c.name << " " << image.pixelColor(60, 20).name().toStdString();
    }
}

// A total set on a text column before the grid had its data set was taken, and the footer added
// the texts up. It is refused with the message when the data set opens; the data set opens.
TEST(GridFooter, ATextColumnTotalledBeforeTheDataSetIsRefusedWhenItOpens)
{
    Units units;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new Tx11dbGrid(&window);
    auto *footer = new Tx11dbGridFooter(&window);
    layout->addWidget(grid);
    layout->addWidget(footer);
    grid->Set_Footer(footer);
    // Three kinds of column are prepared: a text column to be summed, which is not allowed, a
    // money column, which is, and a text column that is counted, which is allowed as well.
    TxGridColumn *name = gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 160);
    TxGridColumn *rent = gridtest::AddColumn(grid, "Rent", "Rent", "الإيجار", "Rent", 120);
    TxGridColumn *count = gridtest::AddColumn(grid, "Name_e", "Name_e", "العدد", "Count", 100);
    count->SetTotalKind(tkCount);
    for (TxGridColumn *column : {name, rent, count})
        column->SetTotalValue(true);
    EXPECT_TRUE(name->TotalValue()) << "without a data set nothing can be checked yet";
    // The data source is attached last, after the totals are set. With an open data set known to
    // the grid, setting the total on the text column would be refused at once.
    grid->SetDataSource(&units.Source);

    QStringList shown;
    // Has to exist before the data set opens, since the message is modal and nothing else here
    // would press its OK button. The texts are gathered in a list, so that a second message would
    // be noticed by the count.
    vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *msg) {
        shown << msg->InfoLabel()->text();
        msg->OkButton()->click();
    });
    units.Data.Open();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(),
              QStringLiteral("Only the following field types can have total: Smallint, Integer, Word, "
                             "Float, Currency, BCD, AutoInc and LargeInt."));
    EXPECT_TRUE(units.Data.Active());
    EXPECT_FALSE(name->TotalValue());
    EXPECT_TRUE(rent->TotalValue());
    EXPECT_TRUE(count->TotalValue()) << "a count of a text column is no sum";
    EXPECT_EQ(footer->Caption(0), QString());
    EXPECT_EQ(footer->Caption(1), QStringLiteral("14200.85"));
    EXPECT_EQ(footer->Caption(2), QStringLiteral("4"));

    // The refusal has switched the text column's total off, so opening again finds nothing left to
    // refuse and the number of messages stays at one.
    units.Data.Close();
    units.Data.Open();
    EXPECT_EQ(shown.size(), 1) << "checked columns are not refused again";
}

// The record-number column took the indicator's place, and the current row's arrow, "I" and "*"
// were gone. The numbers now stand beside the marks, on the data's side, in both languages.
TEST(Tx11dbGrid, RecordNumbersStandBesideTheIndicatorMarks)
{
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        FooterWindow w;
        // The direction is set on the window and reaches the grid from there. It is set before the
        // window is shown, so the first layout already has the marks and numbers on the right
        // sides.
        SetBiDiMode(&w.window, arabic ? bdRightToLeft : bdLeftToRight);
        w.grid->Set_ViewRecordNo(true);
        ASSERT_TRUE(vhtest::ShowActive(w.window));
        QHeaderView *indicator = w.grid->verticalHeader();
        // The indicator consists of a strip of 11 pixels for the marks and the configured width
        // for the numbers beside it.
        EXPECT_EQ(indicator->width(), 11 + w.grid->ViewRecNoWidth());
        w.Go(2);
        // The row is asked from the model after the move, because the section to inspect is the
        // one the cursor stands in.
        const int row = w.grid->Model()->CursorRow();
        const QRect section(0, indicator->sectionViewportPosition(row), indicator->width(),
                            indicator->sectionSize(row));
        const QRect numbers = w.grid->RecordNumberRect(section);
        EXPECT_EQ(numbers.width(), w.grid->ViewRecNoWidth());
        EXPECT_EQ(numbers.left(), arabic ? 0 : 11) << "on the data's side";
        // Both rectangles cover the 11 pixel mark strip less one pixel on each side. In English
        // the strip is at x 0 to 10, so the marks are looked for at 1 to 9. In Arabic the strip
        // starts after the numbers, at numbers.right() + 1, so the search starts one further on.
        const QRect marks = arabic ? QRect(numbers.right() + 2, section.top() + 1, 9, section.height() - 2)
                                   : QRect(1, section.top() + 1, 9, section.height() - 2);
        // Counts the dark pixels in an area of the indicator. The picture is grabbed anew at each
        // call, so the same rectangle can be tested before and after the data set changes state.
        const auto inked = [&](const QRect &area) {
            const QImage image = indicator->viewport()->grab().toImage();
            int dark = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    dark += image.pixelColor(x, y).lightness() < 100;
            return dark;
        };
        EXPECT_GT(inked(marks), 0) << "the current row's arrow";
        // The rectangle is shrunk by one pixel on every side, so that a border line around the
        // cell is not mistaken for the number.
        EXPECT_GT(inked(numbers.adjusted(1, 1, -1, -1)), 0) << "its number";
        w.units.Data.Edit();
        EXPECT_GT(inked(marks), 0) << "the edit mark";
        w.units.Data.Cancel();
        // Moves the mark rectangle down by the distance between the two rows. This needs a row
        // below the current one, which is why the cursor was not put on the last unit.
        const QRect other = marks.translated(0, indicator->sectionViewportPosition(row + 1) - section.top());
        EXPECT_EQ(inked(other), 0) << "no mark on another row";
    }
}

TEST(GridFooter, FollowsEditsInsertsDeletesAndFilters)
{
    // One window serves all the steps below, so each step starts from the rows, filter and cursor
    // the previous one left. A step that is moved or removed changes the expected numbers of those
    // after it.
    FooterWindow w;
    EXPECT_EQ(w.Totals(), (QStringList{"14200.85", "655.75", "11", "4"}));
    EXPECT_EQ(w.footer->Caption(0), QString()) << "a column without a total shows nothing";

    struct Step
    {
        const char *name;
        std::function<void(FooterWindow &)> change;
        QStringList totals;
        // Counts the work done and not just the result: a footer that summed everything again on
        // every change would show the right totals but fail here.
        int rowsRead; // rows the footer read for the step
    };
    // Unit 2 goes from 2500.50 to 2600.50 and from no rooms to 4, so rent rises by 100 to 14300.85
    // and rooms to 15. The new unit adds 99.15 and 10 but no rooms, as that field is left empty.
    // Deleting unit 3 takes away 9000, 400 and 6. The steps that read all rows count one more than
    // the rows shown: 2 + 1 with the filter, 4 + 1 without it, and 4 + 1 once the changes are
    // cancelled.
    const Step steps[] = {
        // The footer keeps the current row's values as the cursor reaches it (one read a move).
        {"an edit re-reads its row, and the move to it reads it too",
         [](FooterWindow &f) {
             f.Go(2);
             f.units.Data.Edit();
             f.units.Field("Rent")->SetAsString(QStringLiteral("2600.5"));
             f.units.Field("Rooms")->SetAsInteger(4);
             f.units.Data.Post();
         },
         {"14300.85", "655.75", "15", "4"},
         2},
        {"an insert adds its row",
         [](FooterWindow &f) {
             f.units.Data.Append();
             f.units.Field("Unit_id")->SetAsInteger(5);
             f.units.Field("Name_e")->SetAsString(QStringLiteral("Store"));
             f.units.Field("Rent")->SetAsString(QStringLiteral("99.15"));
             f.units.Field("Area")->SetAsFloat(10);
             f.units.Data.Post();
         },
         {"14400", "665.75", "15", "5"},
         1},
        {"a delete takes away the values kept for its row, then reads the new current row",
         [](FooterWindow &f) {
             f.Go(3);
             f.units.Data.Delete();
         },
         {"5400", "265.75", "9", "4"},
         2},
        {"a filter reads the rows it shows",
         [](FooterWindow &f) {
             f.units.Data.SetFilter(QStringLiteral("Furnished = TRUE"));
             f.units.Data.SetFiltered(true);
         },
         {"2700.35", "175.50", "5", "2"},
         3},
        {"the filter off reads the rows shown again",
         [](FooterWindow &f) { f.units.Data.SetFiltered(false); },
         {"5400", "265.75", "9", "4"},
         5},
        {"a new sort order reads nothing",
         [](FooterWindow &f) { f.units.Data.SetIndexFieldNames(QStringLiteral("Rent")); },
         {"5400", "265.75", "9", "4"},
         0},
        {"changes cancelled read every row again",
         [](FooterWindow &f) { f.units.Data.CancelUpdates(); },
         {"14200.85", "655.75", "11", "4"},
         5},
    };
    for (const Step &step : steps) {
        // The counter runs on over the window's life, so only its difference across the step is
        // compared.
        const qint64 before = w.footer->RowsRead();
        step.change(w);
        EXPECT_EQ(w.Totals(), step.totals) << step.name;
        EXPECT_EQ(w.footer->RowsRead() - before, step.rowsRead) << step.name;
    }
}

// Rows of four-decimal amounts (and of areas with more decimals than shown), some rounding up and
// some down in the two decimals their cells show: each footer is the sum of its cells as they
// read, through edits too, while the rows keep their exact values. Before, the footer summed the
// exact values and showed 352.02 under cells adding up to 352.01.
TEST(GridFooter, AddsUpTheRowsAsTheyShow)
{
    // Makes a row in the column order of the units table. Only the key, rent and area differ
    // between the rows; the rest is filler.
    const auto row = [](int id, const char *rent, double area) {
        return QVariantList{id, QString(), QStringLiteral("Unit"), QVariant::fromValue(M(rent)), area, 1, false, 1};
    };
    // The shown rents are 100.12 + 200.38 + 0.00 + 1.01 + 50.50 = 352.01, while the exact ones add
    // up to 352.015. The shown areas give 3 * 10.00 + 2 * 1.00 = 32.00 against an exact 32.004.
    FooterWindow w({
        row(1, "100.125", 10.004), // 100.12 (a half to the even digit), 10.00
        row(2, "200.375", 10.004), // 200.38, 10.00
        row(3, "0.0049", 10.004), // 0.00, 10.00
        row(4, "1.0051", 0.996), // 1.01, 1.00
        row(5, "50.505", 0.996), // 50.50, 1.00
    });
    w.units.Field("Rent")->SetDisplayFormat(QStringLiteral("#,##0.00"));
    // The footer took its totals before the rent had a format. They are calculated again so that
    // the rents are now rounded as their cells are.
    w.footer->CalcFooterTotals();
    // The sum of a column's cells as they read, in cents.
    const auto cellsSum = [&w](const char *field) {
        qint64 cents = 0;
        TDataSet &data = w.units.Data;
        for (int r = 0; r < data.RowCount(); ++r)
            data.WithRow(r,
                         [&] { cents += qRound64(w.units.Field(field)->DisplayText().remove(u',').toDouble() * 100); });
        return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    EXPECT_EQ(cellsSum("Rent"), QStringLiteral("352.01"));
    EXPECT_EQ(w.footer->Caption(1), cellsSum("Rent")) << "the exact sum, 352.015, shows 352.02";
    EXPECT_EQ(cellsSum("Area"), QStringLiteral("32.00"));
    EXPECT_EQ(w.footer->Caption(2), cellsSum("Area")) << "the exact sum, 32.004, shows 32.00";

    // An edited row is taken away and added again as its cells show it.
    w.Go(4);
    w.units.Data.Edit();
    w.units.Field("Rent")->SetAsString(QStringLiteral("2.0049"));
    w.units.Data.Post();
    // Row 4 showed 1.01 and now shows 2.00, so the total is 352.01 - 1.01 + 2.00 = 353.00. Taking
    // away the exact 1.0051 instead would leave the footer out of step with its cells.
    EXPECT_EQ(w.footer->Caption(1), QStringLiteral("353.00"));
    EXPECT_EQ(w.footer->Caption(1), cellsSum("Rent"));

    // The rows keep what they hold.
    w.Go(1);
    EXPECT_EQ(w.units.Field("Rent")->AsCurrency(), M("100.125"));
    EXPECT_DOUBLE_EQ(w.units.Field("Area")->AsFloat(), 10.004);
}

// Each change, from the rows as fetched: the totals followed equal a re-sum of every row shown.
TEST(GridFooter, FollowedTotalsEqualAFullSum)
{
    struct Case
    {
        const char *name;
        std::function<void(FooterWindow &)> change;
        // States whether the change should move the totals at all. Without it a case whose change
        // had no effect would pass, since unchanged totals also equal their full sum.
        bool changesTotals = true;
    };
    const auto set = [](FooterWindow &f, const char *field, const QVariant &value) {
        f.units.Field(field)->SetAsVariant(value);
    };
    // Several cases catch the footer holding the wrong values for a row. In the delete during an
    // edit, Rooms is 1 in the unposted record but 6 in the totals, so 6 has to go and 11 becomes
    // 5, not 10. In the delete with controls disabled, the cursor has moved two rows on since the
    // footer last saw it, so the values it kept for unit 1 are not those of the deleted row.
    const Case cases[] = {
        {"an edit posted in a sort order moves its row",
         [&](FooterWindow &f) {
             f.units.Data.SetIndexFieldNames(QStringLiteral("Rent"));
             f.Go(4);
             f.units.Data.Edit();
             set(f, "Rent", QVariant::fromValue(datatest::M("99999")));
             f.units.Data.Post();
         }},
        {"an edit the filter no longer shows",
         [&](FooterWindow &f) {
             f.units.Data.SetFilter(QStringLiteral("Furnished = TRUE"));
             f.units.Data.SetFiltered(true);
             f.Go(1);
             f.units.Data.Edit();
             set(f, "Furnished", false);
             f.units.Data.Post();
         }},
        {"a row deleted while it is edited",
         [&](FooterWindow &f) {
             f.Go(3);
             f.units.Data.Edit();
             set(f, "Rooms", 1);
             f.units.Data.Delete();
         }},
        {"an edit cancelled",
         [&](FooterWindow &f) {
             f.Go(1);
             f.units.Data.Edit();
             set(f, "Rooms", 30);
             f.units.Data.Cancel();
         },
         false},
        {"an insert cancelled",
         [&](FooterWindow &f) {
             f.units.Data.Append();
             set(f, "Rooms", 30);
             f.units.Data.Cancel();
         },
         false},
        {"an insert posted by a move",
         [&](FooterWindow &f) {
             f.Go(2);
             f.units.Data.Insert();
             set(f, "Unit_id", 9);
             set(f, "Name_e", QStringLiteral("Kiosk"));
             set(f, "Rooms", 1);
             f.units.Data.First();
         }},
        {"a delete after moves the footer did not see",
         [&](FooterWindow &f) {
             f.Go(1);
             f.units.Data.DisableControls();
             f.units.Data.Next();
             f.units.Data.Next();
             f.units.Data.Delete();
             f.units.Data.EnableControls();
         }},
        {"an edit and a delete while the controls were disabled",
         [&](FooterWindow &f) {
             f.units.Data.DisableControls();
             f.Go(2);
             f.units.Data.Edit();
             set(f, "Rooms", 7);
             f.units.Data.Post();
             f.Go(4);
             f.units.Data.Delete();
             f.units.Data.EnableControls();
         }},
    };
    for (const Case &c : cases) {
        // A new window for each case, so that every change starts from the fetched rows and the
        // starting totals can serve as the reference below.
        FooterWindow w;
        c.change(w);
        // Has to be read before the full calculation, which replaces the totals the footer kept by
        // following the change.
        const QStringList followed = w.Totals();
        w.footer->CalcFooterTotals();
        EXPECT_EQ(followed, w.Totals()) << c.name;
        EXPECT_EQ(followed != QStringList({"14200.85", "655.75", "11", "4"}), c.changesTotals) << c.name;
    }
}

TEST(GridFooter, KeepsItsTotalsWhileARecordIsEdited)
{
    FooterWindow w;
    w.Go(1);
    w.units.Data.Edit();
    // Unit 1's new value is still unposted here, so the total must go on showing the stored rows.
    // It changes on posting and not while typing.
    w.units.Field("Rooms")->SetAsInteger(10);
    EXPECT_EQ(w.footer->Caption(3), QStringLiteral("11"));
    w.units.Data.Cancel();
    EXPECT_EQ(w.footer->Caption(3), QStringLiteral("11"));
    EXPECT_EQ(w.units.Data.RecNo(), 1) << "the footer never moves the cursor";
}

TEST(GridFooter, OnlySummableFieldsTakeATotal)
{
    FooterWindow w;
    QString shown;
    // Answers the message that the refused total brings up; without it the modal window would hold
    // up the test.
    vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *msg) {
        shown = msg->InfoLabel()->text();
        msg->OkButton()->click();
    });
    TxGridColumn *name = w.grid->Column(0);
    // With the data set open the field type is known at once, so the setter itself shows the
    // message and throws, and the flag stays off. Set before the data set is known, the same total
    // is accepted first and refused on opening.
    EXPECT_THROW(name->SetTotalValue(true), EAbort);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Only the following field types can have total")))
        << shown.toStdString();
    EXPECT_FALSE(name->TotalValue());

    Units units;
    QWidget window;
    // A grid with an open data set and a field that may be summed, but no footer. Here the setter
    // neither throws nor shows a message; it simply leaves the total off.
    auto *bare = new Tx11dbGrid(&window);
    bare->SetDataSource(&units.Source);
    units.Data.Open();
    TxGridColumn *rent = bare->AddColumn();
    rent->SetFieldName_e(QStringLiteral("Rent"));
    rent->SetTotalValue(true);
    EXPECT_FALSE(rent->TotalValue()) << "a grid without a footer totals nothing";
}

TEST(GridFooter, TotalsStandUnderTheirColumnsInBothLanguages)
{
    for (bool arabic : {false, true}) {
        FooterWindow w;
        SetBiDiMode(&w.window, arabic ? bdRightToLeft : bdLeftToRight);
        ASSERT_TRUE(vhtest::ShowActive(w.window));
        QHeaderView *header = w.grid->horizontalHeader();
        for (int column : {1, 2, 3}) {
            // Compares the footer with the header as laid out on screen, so the window has to be
            // shown first. The header's viewport and the footer are different widgets with
            // different origins, and both positions are therefore mapped to the window before they
            // are compared.
            const QRect label = w.footer->LabelRect(column);
            const int sectionLeft =
                header->viewport()->mapTo(&w.window, QPoint(header->sectionViewportPosition(column), 0)).x();
            EXPECT_EQ(w.footer->mapTo(&w.window, label.topLeft()).x(), sectionLeft + 1) << arabic << column;
            // The label starts one pixel inside its section and is four pixels narrower, so a
            // section of 110 pixels has a label of 106.
            EXPECT_EQ(label.width(), header->sectionSize(column) - 4);
        }
        EXPECT_EQ(w.grid->Column(0)->Title().Caption, arabic ? QStringLiteral("الوحدة") : QStringLiteral("Unit"));
        if (arabic) {
            // Column 1 comes before column 3 in reading order, so in Arabic it has to lie further
            // to the right.
            EXPECT_GT(w.footer->LabelRect(1).x(), w.footer->LabelRect(3).x()) << "mirrored";
        }
    }
}

TEST(GridWidths, AnAutoSizeColumnFillsTheGridAsItResizes)
{
    FooterWindow w;
    ASSERT_TRUE(vhtest::ShowActive(w.window));
    TxGridColumn *name = w.grid->Column(0);
    name->SetAutoSize(true);
    // The width taken by the fixed columns, 120 + 110 + 80 + 100 = 410 as the window is built. It
    // is computed at each call, so it also holds if the columns change.
    const auto others = [&] {
        int sum = 0;
        for (int i = 1; i < w.grid->ColumnCount(); ++i)
            sum += w.grid->Column(i)->Width();
        return sum;
    };
    // The least width of 20 applies if the other columns leave less than that. After the window
    // has grown by 300 there is ample room, so the second check needs no lower limit.
    EXPECT_EQ(name->Width(), std::max(20, w.grid->viewport()->width() - others()));
    w.window.resize(w.window.width() + 300, w.window.height());
    // Lets the pending layout and resize events run, so that the widths read next belong to the
    // new window size.
    QCoreApplication::processEvents();
    EXPECT_EQ(name->Width(), w.grid->viewport()->width() - others());
    // The column object and the header section each have a width, and the two have to agree for
    // cells and titles to line up.
    EXPECT_EQ(w.grid->horizontalHeader()->sectionSize(0), name->Width());
}

TEST(GridFooter, ColumnDefaults)
{
    FooterWindow w;
    const QColor white(255, 255, 255);
    const QColor grey(0xEC, 0xE8, 0xE0);
    EXPECT_EQ(w.grid->Column(0)->Color(), white);
    EXPECT_EQ(w.grid->Column(1)->Color(), grey);
    EXPECT_EQ(w.grid->DefaultTitleColor(0), QColor(0xFA, 0xF0, 0xC8));
    EXPECT_EQ(w.grid->DefaultTitleColor(1), QColor(0xE6, 0xDC, 0xB4));
    EXPECT_TRUE(w.grid->Column(0)->Title().Font_e.bold());
    EXPECT_FALSE(w.grid->Column(0)->Title().Font_a.bold());
    // The width of the number column is kept within 20 to 200: a value outside is moved to the
    // nearer limit and not rejected.
    w.grid->Set_ViewRecNoWidth(10);
    EXPECT_EQ(w.grid->ViewRecNoWidth(), 20);
    w.grid->Set_ViewRecNoWidth(500);
    EXPECT_EQ(w.grid->ViewRecNoWidth(), 200);
    TxGridColumn *fresh = w.grid->AddColumn();
    fresh->SetFieldName_a(QStringLiteral("Area"));
    EXPECT_EQ(fresh->Title().Caption_a, QStringLiteral("Area")) << "an empty Arabic caption takes the field name";
}

// ---------------------------------------------------------------------------------------------
// Saved column widths and dropped files
// ---------------------------------------------------------------------------------------------

class GridLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = AppPaths();
        SetAppPaths(AppPathsFor(m_dir.filePath(QStringLiteral("Varnhold"))));
    }
    void TearDown() override { SetAppPaths(m_saved); }

    // The restore dialog's grid: two columns and a hidden third, on a named window.
    struct Dialog
    {
        Units units;
        QWidget window;
        Tx11dbGrid *grid = new Tx11dbGrid(&window);

        explicit Dialog(bool saveLayout)
        {
            // The object names of the window and the grid form the section under which the widths
            // are stored, RestoreForm.Backups. Two dialogs with the same names therefore share
            // their widths.
            window.setObjectName(QStringLiteral("RestoreForm"));
            grid->setObjectName(QStringLiteral("Backups"));
            grid->Set_SaveLayout(saveLayout);
            grid->SetDataSource(&units.Source);
            gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 100);
            gridtest::AddColumn(grid, "Rent", "Rent", "الإيجار", "Rent", 100);
            gridtest::AddColumn(grid, "Area", "Area", "المساحة", "Area", 77)->SetVisible(false);
        }
        QList<int> Widths() const
        {
            return {grid->Column(0)->Width(), grid->Column(1)->Width(), grid->Column(2)->Width()};
        }
    };
    // Reads a stored width straight from the settings and not through a grid, so writing can be
    // checked apart from reading. A column that was never stored gives an empty text.
    static QString Saved(int column)
    {
        return ReadIni(QStringLiteral("RestoreForm.Backups"), QStringLiteral("Column_%1").arg(column)).toString();
    }

    QTemporaryDir m_dir;
    TAppPaths m_saved;
};

TEST_F(GridLayoutTest, WidthsAreWrittenOnCloseAndReadOnOpen)
{
    {
        Dialog first(true);
        first.units.Data.Open();
        first.grid->Column(0)->SetWidth(140);
        first.grid->Column(1)->SetWidth(90);
        // Closing the data set is what writes the widths here, as the grid still exists when they
        // are checked.
        first.units.Data.Close();
        EXPECT_EQ((QStringList{Saved(0), Saved(1), Saved(2)}), (QStringList{"140", "90", "-1"}))
            << "a hidden column is written as -1";
    }
    // A new dialog starts with its own widths of 100, 100 and 77. The stored 140 and 90 replace
    // the first two on opening, while the stored -1 must not be taken as a width for the hidden
    // column.
    Dialog second(true);
    second.units.Data.Open();
    EXPECT_EQ(second.Widths(), (QList<int>{140, 90, 77})) << "the hidden column keeps its own width";
    EXPECT_EQ(second.grid->columnWidth(0), 140) << "the grid shows them";
}

TEST_F(GridLayoutTest, WidthsAreWrittenWhenTheGridGoesOnlyWithSaveLayout)
{
    // The run without saving has to come first. Both runs use the same directory, and a width
    // written by the saving run would still be there for the other one.
    for (bool saveLayout : {false, true}) {
        {
            // The inner block ends the dialog without closing the data set first, so the
            // destruction of the grid is the event under test.
            Dialog dialog(saveLayout);
            dialog.units.Data.Open();
            dialog.grid->Column(0)->SetWidth(123);
        }
        EXPECT_EQ(Saved(0), saveLayout ? QStringLiteral("123") : QString()) << saveLayout;
    }
}

TEST(GridDrop, FileNamesInDropOrder)
{
    // The path has 5 + 300 = 305 characters, 50 more than the limit, so the cut is certain to take
    // place.
    const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('x'));
    struct Case
    {
        const char *name;
        QList<QUrl> urls;
        QStringList names;
    };
    // The first list is deliberately not in alphabetical order, so a function that sorted the
    // names would fail. The address on the web has a file-like ending, which shows that the kind
    // of address decides and not its name.
    const Case cases[] = {
        {"three files in drop order",
         {QUrl::fromLocalFile("/tmp/c.bak"), QUrl::fromLocalFile("/tmp/a.bak"), QUrl::fromLocalFile("/tmp/b b.bak")},
         {"/tmp/c.bak", "/tmp/a.bak", "/tmp/b b.bak"}},
        {"a long name is cut to 255 characters", {QUrl::fromLocalFile(longName)}, {longName.left(255)}},
        {"addresses that are not files are left out",
         {QUrl(QStringLiteral("https://example.com/a.bak")), QUrl::fromLocalFile("/tmp/a.bak")},
         {"/tmp/a.bak"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DroppedFileNames(c.urls), c.names) << c.name;
}

TEST(GridDrop, DroppedFilesReachTheHandler)
{
    FooterWindow w;
    ASSERT_TRUE(vhtest::ShowActive(w.window));
    // Declared outside the lambda because the events only point to the data and do not own it. The
    // same files are dropped both times.
    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile("/tmp/a.bak"), QUrl::fromLocalFile("/tmp/b.bak"), QUrl::fromLocalFile("/tmp/c.bak")});
    // Sends an enter and then a drop to the grid's viewport, as a real drag would. The result is
    // whether the enter was accepted, which is how a grid tells the source that it takes the
    // files.
    const auto drop = [&] {
        const QPointF at = w.grid->viewport()->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.grid->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.grid->viewport(), &event);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop()) << "without a handler the grid takes no drop";

    int count = 0;
    QString names;
    // A single call delivers all the files: their number and the names joined by a bar, in drop
    // order.
    w.grid->OnDropFile = [&](Tx11dbGrid &, int n, const QString &joined) {
        count = n;
        names = joined;
    };
    EXPECT_TRUE(drop());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names, QStringLiteral("/tmp/a.bak|/tmp/b.bak|/tmp/c.bak"));
}

// ---------------------------------------------------------------------------------------------
// Pictures of each grid kind in both languages, written to VH_SCREENSHOT_DIR when it is set
// ---------------------------------------------------------------------------------------------

void AddShotColumns(TxDBGridBase *grid, bool levels)
{
    const auto add = [&](auto... arguments) { return gridtest::AddColumn(grid, arguments...); };
    add("Name_a", "Name_e", "الوحدة", "Unit", 130);
    add("Rent", "Rent", levels ? "المال|الإيجار" : "الإيجار", levels ? "Money|Rent" : "Rent", 95);
    add("Area", "Area", levels ? "المال|المساحة" : "المساحة", levels ? "money|Area" : "Area", 95);
    add("Furnished", "Furnished", "مفروشة", "Furnished", 80)->SetBoolAsCheckbox(true);
    add("TypeName", "TypeName", "النوع", "Type", 100);
}

TEST(GridPictures, EachKindInBothLanguages)
{
    // When the variable is not set, the windows are still built and checked, and only the writing
    // of files is left out.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (bool arabic : {false, true}) {
        vhtest::ReadingOrderScope order(arabic);
        const TBiDiMode mode = arabic ? bdRightToLeft : bdLeftToRight;
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");

        // The pictures outlive the blocks below, each of which destroys its window and data before
        // the next grid is built.
        QList<std::pair<QString, QPixmap>> pictures;
        {
            Units units;
            QWidget window;
            SetBiDiMode(&window, mode);
            auto *layout = new QVBoxLayout(&window);
            auto *grid = new TsDBGridMod(&window);
            layout->addWidget(grid);
            grid->SetDataSource(&units.Source);
            grid->SetRowColor(1, QColor(0xFF, 0xFF, 0xE1));
            AddShotColumns(grid, true);
            grid->Column(1)->SetSortOrder(csoAsc);
            grid->Column(4)->SetSortOrder(csoDesc);
            grid->SetOptions(grid->Options() | GridOption(dgMultiSelect));
            units.Data.Open();
            // A bookmark needs a row to point to, so the selection is made after the data set has
            // opened.
            grid->SelectedRows().Select(grid->Model()->RowBookmark(2), true);
            window.resize(560, 220);
            ASSERT_TRUE(vhtest::ShowActive(window));
            // The group titles must give the header the height for two levels.
            EXPECT_EQ(grid->horizontalHeader()->height(), TitleRowHeight(grid->DefaultRowHeight(), 2));
            pictures.append({QStringLiteral("skinned-grid"), window.grab()});
        }
        {
            // Narrow columns: a rent of digits only shows "#" per digit, one with decimals and the
            // names are cut with "..." and stand at the reading start, right-aligned or not.
            QList<QVariantList> rows = gridtest::UnitRows();
            // Values wide enough to overflow: the rent is digits only, the area has decimals. In a
            // column of 50 pixels the rent should become seven hashes, one for each digit of
            // 1250000.
            rows.append({5, QStringLiteral("برج"), QStringLiteral("Tower"), QVariant::fromValue(M("1250000")), 12500.75,
                         40, false, 2});
            Units units(rows);
            QWidget window;
            SetBiDiMode(&window, mode);
            auto *layout = new QVBoxLayout(&window);
            auto *grid = new TsDBGridMod(&window);
            layout->addWidget(grid);
            grid->SetDataSource(&units.Source);
            gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 62);
            gridtest::AddColumn(grid, "Rent", "Rent", "الإيجار", "Rent", 50)->SetAlign_e(taRightJustify);
            grid->Column(1)->SetAlign_a(taRightJustify);
            gridtest::AddColumn(grid, "Area", "Area", "المساحة", "Area", 70);
            // The same names once more in a wide column, so the picture shows them in full next to
            // their cut form.
            gridtest::AddColumn(grid, "Name_a", "Name_e", "الوحدة", "Unit", 160);
            units.Data.Open();
            window.resize(400, 180);
            ASSERT_TRUE(vhtest::ShowActive(window));
            pictures.append({QStringLiteral("fitted-cells"), window.grab()});
        }
        {
            Units units;
            QWidget window;
            SetBiDiMode(&window, mode);
            auto *layout = new QVBoxLayout(&window);
            auto *grid = new Tx60DBGrid(&window);
            layout->addWidget(grid);
            grid->SetDataSource(&units.Source);
            AddShotColumns(grid, false);
            units.Data.Open();
            window.resize(560, 200);
            ASSERT_TRUE(vhtest::ShowActive(window));
            pictures.append({QStringLiteral("bilingual-grid"), window.grab()});
        }
        {
            FooterWindow w;
            SetBiDiMode(&w.window, mode);
            w.grid->Set_ViewRecordNo(true);
            w.grid->Set_RowBiColor(true);
            w.footer->Set_Separtor(true);
            ASSERT_TRUE(vhtest::ShowActive(w.window));
            for (int column : {1, 2, 3, 4}) {
                const QString text = w.footer->Caption(column);
                // The label is already 4 pixels narrower than its column and another 4 are kept
                // free for the text, so in a column of 110 pixels a total may take up 102.
                EXPECT_LE(w.footer->fontMetrics().horizontalAdvance(text), w.footer->LabelRect(column).width() - 4)
                    << "a total fits its column: " << text.toStdString();
            }
            pictures.append({QStringLiteral("footer-grid"), w.window.grab()});
        }
        if (shots.isEmpty())
            continue;
        // Creates the directory with any missing parents. The files are named by grid kind and
        // language, such as footer-grid-ar.png, so the second language does not overwrite the
        // first.
        ASSERT_TRUE(QDir().mkpath(shots));
        for (const auto &[name, picture] : pictures)
            EXPECT_TRUE(
                picture.save(QDir(shots).filePath(name + QLatin1Char('-') + language + QStringLiteral(".png"))));
    }
}

} // namespace
