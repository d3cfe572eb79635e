// The report designer driven offscreen as a user drives it: the mouse on the page, the panel's
// controls and the toolbar's actions. What it saves is read back by the engine's reader and
// printed by the engine to PDF, whose pages poppler turns back into pixels.

#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "report/QrCode.h"
#include "report/Report.h"
#include "report/designer/ReportDesigner.h"
#include "report/designer/ReportDesignerScene.h"
#include "support/FakeProvider.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Drives a report designer through synthetic mouse events, panel controls and named actions, then
// compares the layout it holds, the layout it saves and the pixels the engine prints with values
// worked out by hand. The helpers come first: a small rent table, a throwaway copy of a layout
// file, input functions and functions that turn a printed page into countable pixels. The fixture
// ties a report to its copy and data, and Open() puts a designer on that report. Most expectations
// are whole-layout comparisons, so a side effect on an attribute the test did not mean to change
// also fails. Scene coordinates and page pixels share this one scale, which holds only while the
// scene draws at 96 dots per inch.
constexpr double kPx = TReportDesignerScene::kPixelsPerMm;

// Leases: Lease_ID, Tenant, Rental_Val (money); rows 1..count, rent id * 100.5.
struct Leases
{
    // Declared before Data, which is given its address, so it is built first and destroyed last.
    FakeProvider Provider;
    TClientDataSet Data;

    explicit Leases(int count)
    {
        TFieldDefs defs;
        defs.Add(QStringLiteral("Lease_ID"), ftInteger);
        defs.Add(QStringLiteral("Tenant"), ftString, 40);
        defs.Add(QStringLiteral("Rental_Val"), ftCurrency);
        QList<QVariantList> rows;
        // Raw money counts ten-thousandths: id 1 gives 1005000, which is 100.50, and id 2 gives
        // 2010000, which is 201.00.
        for (int id = 1; id <= count; ++id)
            rows.append({id, QStringLiteral("Tenant %1").arg(id), QVariant::fromValue(Money::fromRaw(id * 1005000LL))});
        Provider.SetTable(QStringLiteral("Leases"), defs, rows);
        // The provider and the table name have to be set before Open(), which fetches the rows
        // through them.
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("Leases"));
        Data.Open();
    }
};

// Reads the layout from disk with the engine's reader, independently of any report or designer in
// memory. It returns a value, so it can use only EXPECT: after a failure the test goes on with
// whatever the layout holds, and the comparison in the caller fails too.
TReportLayout ReadFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    TReportLayout layout;
    QString error;
    EXPECT_TRUE(ReadReportLayout(file.readAll(), layout, error)) << error.toStdString();
    return layout;
}

// A copy of a layout file in a temporary folder, for the designer to save over.
class LayoutCopy
{
public:
    // Copies an existing layout. The temporary folder is a member, so it exists before the body
    // runs and is deleted, with everything printed into it, when the object goes.
    explicit LayoutCopy(const QString &source)
    {
        EXPECT_TRUE(QFile::copy(source, Path()));
        // QFile::copy carries the source's permissions over, so a copy of a read-only source could
        // not be saved over without this.
        QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Writes the given bytes as the layout. The local QFile closes at the end of the constructor,
    // which flushes the text before anyone reads Path().
    explicit LayoutCopy(const QByteArray &text)
    {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("layout.fr3")); }
    QString Dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// ---- The user's hands ------------------------------------------------------------------------

void Mouse(QGraphicsView *view, QEvent::Type type, const QPointF &scenePoint, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QWidget *viewport = view->viewport();
    const QPoint at = view->mapFromScene(scenePoint);
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void Click(TReportDesigner &designer, const QPointF &scenePoint)
{
    Mouse(designer.View(), QEvent::MouseButtonPress, scenePoint, Qt::LeftButton, Qt::LeftButton);
    Mouse(designer.View(), QEvent::MouseButtonRelease, scenePoint, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

// Presses at `from`, moves by `mm` millimetres in two steps and lets go.
void Drag(TReportDesigner &designer, const QPointF &from, const QPointF &mm)
{
    const QPointF to = from + mm * kPx;
    QGraphicsView *view = designer.View();
    Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents(); // the change is applied once the mouse is let go
}

// Finds the action by object name and fires it as a menu or toolbar would. The enabled check
// matters because a disabled action ignores trigger(), and the test would then fail later for a
// less obvious reason. ASSERT leaves only this helper; the calling test carries on.
void Trigger(TReportDesigner &designer, const char *action)
{
    auto *found = designer.findChild<QAction *>(QLatin1String(action));
    ASSERT_NE(found, nullptr) << action;
    ASSERT_TRUE(found->isEnabled()) << action;
    found->trigger();
}

// Looks a child up by type and object name together, so a widget of another class with the same
// name is not found.
template <class W>
W *Control(TReportDesigner &designer, const char *name)
{
    W *found = designer.findChild<W *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Picks an entry by its visible text, so the caller must use the language the window was built in.
// findText gives -1 for a text that is not listed.
void Choose(TReportDesigner &designer, const char *combo, const QString &text)
{
    auto *box = Control<QComboBox>(designer, combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so it
    // is emitted by hand.
    Q_EMIT box->activated(index);
}

// setText alone does not emit editingFinished, the signal a real edit gives on Enter or on leaving
// the field, so it is sent explicitly.
void Type(TReportDesigner &designer, const char *edit, const QString &text)
{
    auto *line = Control<QLineEdit>(designer, edit);
    line->setText(text);
    Q_EMIT line->editingFinished();
}

// ---- What the pages show ---------------------------------------------------------------------

// The first page of the report's PDF, as poppler renders it at 96 dots per inch.
QImage PrintedPage(TReport &report, const QString &folder, const QString &name)
{
    const QString pdf = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    EXPECT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
    // pdftoppm takes an output name without extension; with -singlefile it adds just .png and no
    // page number, which is the name loaded below.
    const QString png = QDir(folder).filePath(name);
    QProcess process;
    process.start(QStringLiteral(PDFTOPPM),
                  {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, png});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QImage image(png + QStringLiteral(".png"));
    EXPECT_FALSE(image.isNull());
    // One common pixel format lets two pages be compared without differences in how they were
    // stored.
    return image.convertToFormat(QImage::Format_RGB32);
}

// A rectangle of the paper in millimetres, as pixels of a page at 96 dots per inch.
QRect Pixels(double left, double top, double width, double height)
{
    return QRectF(left * kPx, top * kPx, width * kPx, height * kPx).toAlignedRect();
}

// The dark pixels inside the rectangle.
int Ink(const QImage &page, const QRect &rect)
{
    int ink = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += qGray(page.pixel(x, y)) < 128;
    return ink;
}

QImage Crop(const QImage &page, const QRect &rect)
{
    return page.copy(rect);
}

// ---- The scenario --------------------------------------------------------------------------------

class Designer : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the copied file and the two rows of
    // data are ready before the report loads and binds them. Destruction runs backwards: the
    // designer goes before the report it refers to, and the report before its data.
    Designer() : copy(QStringLiteral(DESIGNER_LAYOUTS "/designer.fr3")), leases(2)
    {
        EXPECT_TRUE(report.LoadFromFile(copy.Path())) << report.LastError().toStdString();
        report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
    }

    // Shows a new designer on the report and lets pending events run, so that the view has its
    // final geometry before scene points are mapped to pixels. A second call builds the new
    // designer before the old one is destroyed.
    void Open()
    {
        designer = std::make_unique<TReportDesigner>(report);
        designer->show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return designer->isVisible(); }));
        QCoreApplication::processEvents();
    }

    // In scene coordinates, as drawn now. Ask again after each edit, since a move or resize makes
    // an earlier rectangle stale.
    QRectF ItemRect(int band, int item) const { return designer->Scene()->ItemRect(band, item); }

    LayoutCopy copy;
    Leases leases;
    TReport report;
    std::unique_ptr<TReportDesigner> designer;
};

TEST_F(Designer, EditsSaveToAFileTheEnginePrintsWithTheChanges)
{
    // Set before the window is built, because Choose() looks entries up by their English text.
    vhtest::ReadingOrderScope english(false);
    const TReportLayout original = report.Layout();
    // Printed before any edit, as the reference for every pixel check at the end.
    const QImage before = PrintedPage(report, copy.Dir(), QStringLiteral("before"));
    Open();

    // A text bound to the rent, added to the master band picked by a click on its empty part.
    const QRectF master = designer->Scene()->BandRect(1);
    Click(*designer, master.topLeft() + QPointF(5, 3) * kPx);
    ASSERT_EQ(designer->CurrentBand(), 1);
    Trigger(*designer, "actAddText");
    // The band held one item, so the new one gets index 1 and is selected, which makes the panel
    // calls below act on it.
    ASSERT_EQ(designer->CurrentItem(), 1);
    Choose(*designer, "cbDataSet", QStringLiteral("Leases"));
    Choose(*designer, "cbField", QStringLiteral("Rental_Val"));
    // Dragging the bottom right corner resizes: 10 mm wider and 1 mm taller gives the 50 by 7
    // expected below.
    Drag(*designer, ItemRect(1, 1).bottomRight(), {10, 1});
    Control<QDoubleSpinBox>(*designer, "sbFontSize")->setValue(14);
    Control<QCheckBox>(*designer, "chkBold")->click();
    Choose(*designer, "cbAlign", QStringLiteral("End"));
    Type(*designer, "edFormat", QStringLiteral("#,##0.00"));

    // The stamp moved to the left, the note selected with a click and deleted.
    Drag(*designer, ItemRect(0, 1).center(), {-100, -4});
    Click(*designer, ItemRect(0, 2).center());
    ASSERT_EQ(designer->CurrentItem(), 2);
    Trigger(*designer, "actDelete");

    // The expected layout is built from the original by hand. The item's text is never typed:
    // choosing the data set and field has to produce it. Left and Top stay at their defaults, the
    // corner of the band.
    TReportLayout expected = original;
    TReportItem rent;
    rent.Name = QStringLiteral("Text1");
    rent.Width = 50;
    rent.Height = 7;
    rent.Text = QStringLiteral("[Leases.\"Rental_Val\"]");
    rent.DataSet = QStringLiteral("Leases");
    rent.DataField = QStringLiteral("Rental_Val");
    rent.Font = {QStringLiteral("DejaVu Sans"), 14, true, false};
    rent.Alignment = Qt::AlignRight | Qt::AlignTop;
    rent.Format = QStringLiteral("#,##0.00");
    expected.Bands[1].Items.append(rent);
    // The stamp stood at 100, 12 in the band; the drag of -100, -4 takes it to 0, 8.
    expected.Bands[0].Items[1].Left = 0;
    expected.Bands[0].Items[1].Top = 8;
    // Deleting the note was the last edit, so this state, with every other change in place, is
    // what a single undo must bring back.
    const TReportLayout withNote = expected;
    expected.Bands[0].Items.removeAt(2);
    EXPECT_EQ(designer->Layout(), expected);

    Trigger(*designer, "actUndo");
    EXPECT_EQ(designer->Layout(), withNote);
    Trigger(*designer, "actRedo");
    EXPECT_EQ(designer->Layout(), expected);

    Trigger(*designer, "actSave");
    EXPECT_TRUE(designer->UndoStack()->isClean());
    EXPECT_EQ(ReadFile(copy.Path()), expected);

    // A fresh report that knows only the saved file, so the page printed next cannot draw on
    // anything held by the designer or the first report.
    TReport reloaded;
    ASSERT_TRUE(reloaded.LoadFromFile(copy.Path()));
    reloaded.SetDataSet(QStringLiteral("Leases"), &leases.Data);
    const QImage after = PrintedPage(reloaded, copy.Dir(), QStringLiteral("after"));
    ASSERT_EQ(after.size(), before.size());

    // Places on the paper: margins of 10 mm, the title band 40 mm tall, rows of 8 mm.
    const QRect note = Pixels(10, 40, 60, 6), oldStamp = Pixels(110, 22, 20, 15), newStamp = Pixels(10, 18, 20, 15);
    const QRect rentRow = Pixels(10, 50, 50, 7), rentLeft = Pixels(10, 50, 25, 7), rentRight = Pixels(35, 50, 25, 7);
    // Each place is measured on both pages: ink that vanishes shows something was there to remove,
    // and ink that appears on a blank place can only come from the edit.
    EXPECT_GT(Ink(before, note), 0);
    EXPECT_EQ(Ink(after, note), 0);
    EXPECT_GT(Ink(before, oldStamp), 0);
    EXPECT_EQ(Ink(after, oldStamp), 0);
    EXPECT_EQ(Ink(before, newStamp), 0);
    EXPECT_GT(Ink(after, newStamp), 0);
    EXPECT_EQ(Ink(before, rentRow), 0);
    EXPECT_EQ(Ink(after, rentLeft), 0) << "the rent is aligned to the end of its item";
    EXPECT_GT(Ink(after, rentRight), 0);
    // Items nobody touched print as they did.
    for (const QRect &untouched : {Pixels(60, 10, 70, 8), Pixels(70, 50, 60, 14)})
        EXPECT_EQ(Crop(after, untouched), Crop(before, untouched));
}

// Each control of the panel changes its own attribute of the selection, as one step that undo
// takes back.
TEST_F(Designer, PanelControlsEditTheirOwnAttributeInOneUndoStep)
{
    struct Case
    {
        const char *name;
        // An item of -1 selects the band itself.
        int band, item;
        std::function<void(TReportDesigner &)> act;
        // Applies the same change directly to a copy of the layout, giving the whole expected
        // result.
        std::function<void(TReportLayout &)> expect;
    };
    const auto title = [](TReportLayout &l) -> TReportItem & { return l.Bands[0].Items[0]; };
    const Case cases[] = {
        {"text", 0, 0, [](TReportDesigner &d) { Type(d, "edText", QStringLiteral("Leases of [FirmName]")); },
         [&](TReportLayout &l) { title(l).Text = QStringLiteral("Leases of [FirmName]"); }},
        {"display format", 0, 0, [](TReportDesigner &d) { Type(d, "edFormat", QStringLiteral("0.00")); },
         [&](TReportLayout &l) { title(l).Format = QStringLiteral("0.00"); }},
        {"frame around the text", 0, 0, [](TReportDesigner &d) { Control<QCheckBox>(d, "chkBorder")->click(); },
         [&](TReportLayout &l) { title(l).Border = true; }},
        {"italic", 0, 0, [](TReportDesigner &d) { Control<QCheckBox>(d, "chkItalic")->click(); },
         [&](TReportLayout &l) { title(l).Font.Italic = true; }},
        {"bold off", 0, 0, [](TReportDesigner &d) { Control<QCheckBox>(d, "chkBold")->click(); },
         [&](TReportLayout &l) { title(l).Font.Bold = false; }},
        {"vertical alignment", 0, 0, [](TReportDesigner &d) { Choose(d, "cbVAlign", QStringLiteral("Bottom")); },
         [&](TReportLayout &l) { title(l).Alignment = Qt::AlignLeft | Qt::AlignBottom; }},
        {"centred", 0, 0, [](TReportDesigner &d) { Choose(d, "cbAlign", QStringLiteral("Centre")); },
         [&](TReportLayout &l) { title(l).Alignment = Qt::AlignHCenter | Qt::AlignTop; }},
        {"line width of a frame", 0, 1,
         [](TReportDesigner &d) { Control<QDoubleSpinBox>(d, "sbPenWidth")->setValue(1.5); },
         [](TReportLayout &l) { l.Bands[0].Items[1].PenWidth = 1.5; }},
        {"band height", 1, -1, [](TReportDesigner &d) { Control<QDoubleSpinBox>(d, "sbBandHeight")->setValue(12); },
         [](TReportLayout &l) { l.Bands[1].Height = 12; }},
        {"direction", 1, -1, [](TReportDesigner &d) { Control<QCheckBox>(d, "chkRightToLeft")->click(); },
         [](TReportLayout &l) { l.RightToLeft = true; }},
    };
    vhtest::ReadingOrderScope english(false);
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        designer->Select(c.band, c.item);
        const TReportLayout before = designer->Layout();
        TReportLayout expected = before;
        c.expect(expected);
        // index() counts the commands in effect. An edit that pushed two would give steps + 2, and
        // the single undo below would stop halfway. As each case is undone, the next starts from
        // the unedited layout.
        const int steps = designer->UndoStack()->index();
        c.act(*designer);
        EXPECT_EQ(designer->Layout(), expected);
        EXPECT_EQ(designer->UndoStack()->index(), steps + 1);
        Trigger(*designer, "actUndo");
        EXPECT_EQ(designer->Layout(), before);
    }
}

// The selection's drag and resize in a layout's own terms: a right-to-left layout is drawn
// mirrored, so what moves right on the page moves toward the layout's left edge of 0.
TEST(DesignerMirror, DragsAndResizesLandInTheLayoutsOwnTerms)
{
    struct Case
    {
        const char *name;
        bool rightToLeft;
        bool corner; // drag the resize corner, not the body
        QRectF expected; // left, top, width, height
    };
    // The box starts at 10, 2 and is 30 by 10; each drag goes 10 mm right and 2 mm down on the
    // screen. Mirrored, moving right lowers Left from 10 to 0. The corner dragged is then the
    // layout's left side: Left drops to 0 and the width grows to 40, so the far edge stays at 0 +
    // 40 = 10 + 30.
    const Case cases[] = {
        {"left to right, moved", false, false, {20, 4, 30, 10}},
        {"left to right, resized", false, true, {10, 2, 40, 12}},
        {"right to left, moved", true, false, {0, 4, 30, 10}},
        {"right to left, resized", true, true, {0, 2, 40, 12}},
    };
    vhtest::ReadingOrderScope english(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two directions use the same box, so differing results come from mirroring alone.
        LayoutCopy copy(QStringLiteral(R"({"direction": "%1", "bands": [{"type": "title", "height": 30, "items": [
            {"type": "frame", "name": "Box", "left": 10, "top": 2, "width": 30, "height": 10}]}]})")
                            .arg(QLatin1String(c.rightToLeft ? "rtl" : "ltr"))
                            .toUtf8());
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(copy.Path()));
        TReportDesigner designer(report);
        designer.show();
        QCoreApplication::processEvents();
        const QRectF box = designer.Scene()->ItemRect(0, 0);
        Drag(designer, c.corner ? box.bottomRight() : box.center(), {10, 2});
        const TReportItem &item = designer.Layout().Bands[0].Items[0];
        EXPECT_EQ(QRectF(item.Left, item.Top, item.Width, item.Height), c.expected);
    }
}

TEST_F(Designer, BandsAreAddedInPrintingOrderAndRemovedWithTheirItems)
{
    struct Case
    {
        const char *action;
        int at;
        QString groupField;
    };
    // The layout starts with a title at 0 and a master band at 1. A page header or group header
    // goes between them, a summary after both, and a second title right after the first.
    const Case cases[] = {
        {"actBandPageHeader", 1, {}},
        {"actBandSummary", 2, {}},
        {"actBandGroupHeader", 1, QStringLiteral("Lease_ID")}, // the main data set's first field
        {"actBandTitle", 1, {}},
    };
    vhtest::ReadingOrderScope english(false);
    Open();
    const TReportLayout original = designer->Layout();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Trigger(*designer, c.action);
        ASSERT_EQ(designer->Layout().Bands.size(), 3);
        EXPECT_EQ(designer->CurrentBand(), c.at);
        EXPECT_EQ(designer->Layout().Bands[c.at].GroupField, c.groupField);
        EXPECT_EQ(designer->Layout().Bands[c.at].Height, 20);
        Trigger(*designer, "actUndo");
        EXPECT_EQ(designer->Layout(), original);
    }
    designer->Select(0, -1);
    Trigger(*designer, "actRemoveBand");
    ASSERT_EQ(designer->Layout().Bands.size(), 1);
    // Removing band 0 moves the master band to index 0, where it must be unchanged.
    EXPECT_EQ(designer->Layout().Bands[0], original.Bands[1]);
    Trigger(*designer, "actUndo");
    EXPECT_EQ(designer->Layout(), original);
}

// The reader refuses a group header without its field, so the designer does not write one.
// A new QR code had no text and showed nothing to place; it starts with a sample address.
TEST_F(Designer, ANewQrCodeShowsASampleAddress)
{
    vhtest::ReadingOrderScope english(false);
    Open();
    const QRectF master = designer->Scene()->BandRect(1);
    Click(*designer, master.topLeft() + QPointF(5, 3) * kPx);
    ASSERT_EQ(designer->CurrentBand(), 1);
    Trigger(*designer, "actAddQr");
    const int added = designer->CurrentItem();
    // A negative index means no item is selected, and must stop the test before it is used on the
    // list below.
    ASSERT_GE(added, 0);
    const TReportItem &qr = designer->Layout().Bands[1].Items[added];
    EXPECT_EQ(qr.Kind, TReportItemKind::QrCode);
    EXPECT_EQ(qr.Text, QStringLiteral("https://www.example.com"));
    EXPECT_EQ(qr.PixelSize, 3);
    EXPECT_EQ(qr.Margin, 4);
    // Feeds the item's own text and sizes to the QR encoder; a null image would mean nothing to
    // show on the page.
    EXPECT_FALSE(QrCodeImage(qr.Text, qr.PixelSize, qr.Margin).isNull()) << "the sample is drawn";
}

TEST_F(Designer, AGroupHeaderWithoutItsFieldIsNotSaved)
{
    vhtest::ReadingOrderScope english(false);
    report.SetDataSet(QStringLiteral("Leases"), nullptr); // no main data set to take a field from
    Open();
    Trigger(*designer, "actBandGroupHeader");
    QString error;
    // Set up before Save(), which does not return until the message box is answered.
    vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
        error = box->InfoLabel()->text();
        box->OkButton()->click();
    });
    EXPECT_FALSE(designer->Save());
    EXPECT_EQ(error, QStringLiteral("The group header needs a group field"));
    // The refused save left the file alone, and the report still has the layout it loaded: the new
    // band exists in the designer only.
    EXPECT_EQ(ReadFile(copy.Path()), report.Layout());

    Type(*designer, "edGroupField", QStringLiteral("Tenant"));
    EXPECT_TRUE(designer->Save());
    EXPECT_EQ(ReadFile(copy.Path()), designer->Layout());
}

TEST_F(Designer, PreviewPrintsTheLayoutBeingDesignedWithTheBoundData)
{
    vhtest::ReadingOrderScope english(false);
    Open();
    designer->Select(0, 2);
    Trigger(*designer, "actDelete");
    int pages = 0;
    vhtest::ModalAnswer<QPrintPreviewDialog> answer([&](QPrintPreviewDialog *dialog) {
        const auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        // -1 sets a dialog without a preview widget apart from a preview with no pages.
        pages = preview ? preview->pageCount() : -1;
        dialog->reject();
    });
    Trigger(*designer, "actPreview");
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(pages, 1);
    // Previewing hands the unsaved layout to the report, so the two agree although nothing was
    // written.
    EXPECT_EQ(report.Layout(), designer->Layout());
}

// Closing with changes not saved asks; Yes writes the file, No leaves the file and the report as
// they were saved.
TEST_F(Designer, ClosingWithUnsavedChangesAsksWhetherToSave)
{
    vhtest::ReadingOrderScope english(false);
    // The Yes pass comes first and leaves the file one item shorter. The second pass reloads that
    // file and takes its own `saved`, so it does not depend on the original contents.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ASSERT_TRUE(report.LoadFromFile(copy.Path()));
        const TReportLayout saved = report.Layout();
        Open();
        designer->Select(0, 0);
        Trigger(*designer, "actDelete");
        {
            vhtest::ModalAnswer<QPrintPreviewDialog> preview([](QPrintPreviewDialog *dialog) { dialog->reject(); });
            Trigger(*designer, "actPreview"); // the report prints the change until it is dropped
        }
        const TReportLayout changed = designer->Layout();
        QString question;
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
            question = box->InfoLabel()->text();
            (yes ? box->YesButton() : box->NoButton())->click();
        });
        // Blocks until the question is answered. After No the report must go back to `saved`, even
        // though the preview had given it the changed layout.
        designer->reject();
        EXPECT_EQ(question, QStringLiteral("Save the changes to the layout?"));
        EXPECT_FALSE(designer->isVisible());
        EXPECT_EQ(ReadFile(copy.Path()), yes ? changed : saved);
        EXPECT_EQ(report.Layout(), yes ? changed : saved);
    }
}

// A layout that went through the designer untouched prints the same pages.
TEST(DesignerSave, UntouchedLayoutsPrintTheSame)
{
    vhtest::ReadingOrderScope english(false);
    Leases leases(30);
    for (const char *name : {"list.fr3", "grouped.fr3", "arabic.fr3", "qr.fr3"}) {
        SCOPED_TRACE(name);
        LayoutCopy copy(QStringLiteral(REPORT_LAYOUTS "/") + QLatin1String(name));
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(copy.Path()));
        report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
        ASSERT_TRUE(report.Prepare()) << report.LastError().toStdString();
        QList<QImage> before;
        for (int page = 0; page < report.PageCount(); ++page)
            before.append(report.PageImage(page));
        {
            TReportDesigner designer(report);
            Trigger(designer, "actSave");
        }
        TReport reloaded;
        ASSERT_TRUE(reloaded.LoadFromFile(copy.Path()));
        reloaded.SetDataSet(QStringLiteral("Leases"), &leases.Data);
        ASSERT_TRUE(reloaded.Prepare());
        // Equal page counts also keep the loop below within `before`.
        ASSERT_EQ(reloaded.PageCount(), before.size());
        for (int page = 0; page < before.size(); ++page)
            EXPECT_EQ(reloaded.PageImage(page), before[page]) << "page " << page + 1;
    }
}

// Both languages: the Arabic window is mirrored (the panel on the left of the page) and speaks
// Arabic. With VH_SCREENSHOT_DIR set, each is saved there for a person to look at.
TEST(DesignerWindow, BothLanguagesMirrored)
{
    struct Case
    {
        bool arabic;
        QString title, save, itemBox;
        const char *shot;
    };
    // The titles end in layout.fr3 because LayoutCopy gives every copy that name, whichever layout
    // it came from.
    const Case cases[] = {
        {false, QStringLiteral("Report designer - layout.fr3"), QStringLiteral("Save"), QStringLiteral("Item"),
         "report-designer-en.png"},
        {true, QStringLiteral("مصمم التقارير - layout.fr3"), QStringLiteral("حفظ"), QStringLiteral("العنصر"),
         "report-designer-ar.png"},
    };
    Leases leases(3);
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        // Has to precede the designer, whose texts and mirroring are checked below.
        vhtest::ReadingOrderScope order(c.arabic);
        LayoutCopy copy(QStringLiteral(REPORT_LAYOUTS "/") + QLatin1String(c.arabic ? "arabic.fr3" : "list.fr3"));
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(copy.Path()));
        report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
        TReportDesigner designer(report);
        designer.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return designer.isVisible(); }));
        designer.Select(c.arabic ? 0 : 2, c.arabic ? 1 : 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(designer.windowTitle(), c.title);
        EXPECT_EQ(designer.findChild<QAction *>(QStringLiteral("actSave"))->text(), c.save);
        EXPECT_EQ(designer.findChild<QGroupBox *>(QStringLiteral("ItemBox"))->title(), c.itemBox);
        // The panel and the view may have different parents, so both positions are mapped to the
        // window before their x is compared.
        const int panel =
            designer.findChild<QWidget *>(QStringLiteral("PropertyPanel"))->mapTo(&designer, QPoint()).x();
        const int view = designer.View()->mapTo(&designer, QPoint()).x();
        EXPECT_EQ(panel < view, c.arabic);
        // An unset variable reads as an empty string, and then no picture is written.
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(designer.grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
    }
}

} // namespace
