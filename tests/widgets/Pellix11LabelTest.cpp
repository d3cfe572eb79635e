/*
 * Checks how captions are drawn, measured and placed, then how the label and panel widgets build
 * on that. The drawing test paints into a recording device and compares offsets and colours, and
 * the arithmetic tests call free functions with tables of sizes, so neither needs a window. The
 * widget tests change the reading order on a parent form and expect its children to follow, since
 * captions and fonts come in Arabic and English pairs. A panel shows its text through a label of
 * its own, so many panel tests set a property on the panel and read the result from that label.
 * Dragging is observed through a replaceable hook that is restored afterwards.
 */
#include "widgets/Pellix11_Label.h"

#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_IniForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A paint device that records where and in which colour text is drawn.
class TextRecorder : public QPaintDevice
{
public:
    struct Draw
    {
        QPointF at;
        QColor color;
    };

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<Draw> &Draws() const { return m_engine.draws; }

protected:
    // Describes a 200 x 200 surface at 96 dpi with a pixel ratio of 1. QPainter uses these numbers
    // to lay out text, and zeros for the resolution or ratio would leave it nothing usable to
    // scale by.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 200;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt asks for the ratio in fixed point and divides by this same factor, so returning
            // the factor means a ratio of 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // QPainter refuses to paint on a device whose engine returns false here.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // drawTextItem is not told the colour, so the pen is remembered here. Qt sets DirtyPen
        // only when the pen has changed; without the flag the last colour still holds.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen().color();
        }
        // Pure virtual in QPaintEngine, so it must exist even though nothing is recorded for
        // pixmaps.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &p, const QTextItem &) override { draws.push_back({p, pen}); }
        Type type() const override { return User; }

        QColor pen;
        std::vector<Draw> draws;
    };

    // Mutable because paintEngine() is const but has to return an engine that painting can change.
    mutable Engine m_engine;
};

// ---------------------------------------------------------------------------------------------
// Text drawing and label arithmetic
// ---------------------------------------------------------------------------------------------

TEST(LabelText, StylesDrawTheirLayersInOrder)
{
    const QColor shade(128, 128, 128);
    const QColor navy(0, 0, 128);
    struct Layer
    {
        int dx;
        int dy;
        QColor color;
    };
    struct Case
    {
        const char *name;
        TxTextStyle style;
        bool enabled;
        std::vector<Layer> layers;
    };
    // All cases run with a shadow position of 3, yet the 3-D layers stay at one pixel: only the
    // shadow style uses that value. The disabled case gets the same navy and grey shade and must
    // use neither, taking system colours instead. The order matters because later layers cover
    // earlier ones.
    const Case cases[] = {
        {"normal: the text only", TxNormal, true, {{0, 0, navy}}},
        {"3-D: white up-left, shade down-right, then the text",
         Tx3D,
         true,
         {{-1, -1, Qt::white}, {1, 1, shade}, {0, 0, navy}}},
        {"shadow at its offset, then the text", TxShadow, true, {{3, 3, shade}, {0, 0, navy}}},
        {"disabled 3-D is only embossed",
         Tx3D,
         false,
         {{1, 1, TxColorToQColor(clBtnHighlight)}, {0, 0, TxColorToQColor(clBtnShadow)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextRecorder device;
        {
            // The painter lives in a block of its own, so it has ended before the draws are read
            // and before the device is destroyed.
            QPainter painter(&device);
            TxTextLook look;
            look.style = c.style;
            look.shade = shade;
            look.shadowPos = 3;
            look.color = navy;
            look.enabled = c.enabled;
            DrawStyledText(painter, QRect(10, 10, 100, 20), Qt::AlignLeft, QStringLiteral("Name"), look);
        }
        // Stops the case on a mismatch, because the lines below index the draws and take the last
        // one.
        ASSERT_EQ(device.Draws().size(), c.layers.size());
        // The text itself is drawn last, so offsets are measured from it. This keeps the baseline
        // and the metrics of the font out of the expected values.
        const QPointF base = device.Draws().back().at;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            EXPECT_EQ(device.Draws()[i].at - base, QPointF(c.layers[i].dx, c.layers[i].dy)) << i;
            EXPECT_EQ(device.Draws()[i].color, c.layers[i].color) << i;
        }
    }
}

TEST(LabelText, MeasuredText)
{
    struct Case
    {
        const char *name;
        QString text;
        bool accel;
        QString measured;
    };
    // A lone & read as an accelerator mark shows no glyph and would measure as nothing, so a space
    // is added after it. When marks are shown as they are, the & has a size of its own and needs
    // no help.
    const Case cases[] = {
        {"empty measures a space", QString(), true, QStringLiteral(" ")},
        {"lone accelerator measures a space", QStringLiteral("&"), true, QStringLiteral("& ")},
        {"lone ampersand shown as it is", QStringLiteral("&"), false, QStringLiteral("&")},
        {"ordinary caption", QStringLiteral("&Name"), true, QStringLiteral("&Name")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeasuredLabelText(c.text, c.accel), c.measured);
    }
}

TEST(LabelText, TextRectangle)
{
    struct Case
    {
        const char *name;
        bool framed;
        TxTextLayout layout;
        int textHeight;
        QRect expected;
    };
    // Only the top moves with the layout; the rectangle keeps its height. In a label 21 high,
    // centring gives (21 - 13) / 2 = 4, (21 - 14) / 2 = 3 and, for text 30 high, -9 / 2 = -4, as
    // C++ division drops the fraction. The framed bottom is 21 - 13 = 8, counted from the label
    // and not from the inset rectangle, which would give 1 + 19 - 13 = 7.
    const Case cases[] = {
        {"top", false, tlTop, 13, QRect(0, 0, 101, 21)},
        {"centre takes half of the free height", false, tlCenter, 13, QRect(0, 4, 101, 21)},
        {"centre truncates an odd half", false, tlCenter, 14, QRect(0, 3, 101, 21)},
        {"bottom", false, tlBottom, 13, QRect(0, 8, 101, 21)},
        {"frame insets 2 across and 1 down", true, tlTop, 13, QRect(2, 1, 97, 19)},
        {"framed centre", true, tlCenter, 13, QRect(2, 4, 97, 19)},
        {"framed bottom ends at the label's bottom", true, tlBottom, 13, QRect(2, 8, 97, 19)},
        {"text taller than the label moves up, truncated toward zero", false, tlCenter, 30, QRect(0, -4, 101, 21)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelTextRect(QSize(101, 21), c.framed, c.layout, c.textHeight), c.expected);
    }
}

TEST(LabelText, AutoSizeKeepsTheEdgeOfItsAlignment)
{
    struct Case
    {
        const char *name;
        TxAlignment alignment;
        bool rtl;
        bool keepsRight;
        QRect bounds;
    };
    const QRect start(50, 10, 101, 21);
    const QSize measured(40, 15);
    // The start covers x 50 to 150. Keeping the right edge at width 40 puts the left at 50 + 101 -
    // 40 = 111. Right-to-left swaps the kept edge for left and right alignment but leaves centred
    // labels alone.
    const Case cases[] = {
        {"left-aligned keeps its left edge", taLeftJustify, false, false, QRect(50, 10, 40, 15)},
        {"right-aligned keeps its right edge", taRightJustify, false, true, QRect(111, 10, 40, 15)},
        {"left-aligned mirrored in right-to-left keeps its right edge", taLeftJustify, true, true,
         QRect(111, 10, 40, 15)},
        {"right-aligned mirrored in right-to-left keeps its left edge", taRightJustify, true, false,
         QRect(50, 10, 40, 15)},
        {"centred keeps its left edge", taCenter, true, false, QRect(50, 10, 40, 15)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelKeepsRightEdge(c.alignment, c.rtl), c.keepsRight);
        // Takes the expected flag and not the result of the line above, so a wrong edge choice
        // does not also fail the arithmetic.
        EXPECT_EQ(AutoSizedLabelBounds(start, measured, c.keepsRight), c.bounds);
    }
}

// ---------------------------------------------------------------------------------------------
// Tx11Label
// ---------------------------------------------------------------------------------------------

struct LabelForm
{
    LabelForm()
    {
        // Sets the order explicitly, so the tests start with the English pair whatever order the
        // application runs in.
        SetBiDiMode(&form, bdLeftToRight);
        form.resize(400, 300);
        label = new Tx11Label(&form);
        label->setObjectName(QStringLiteral("lblName"));
        label->SetCaption_e(QStringLiteral("Name"));
        label->SetCaption_a(QStringLiteral("الاسم"));
        // Only the Arabic font is given, at 12 points; the English one stays at its default, so
        // the size tells which font is showing.
        QFont arabic(QStringLiteral("Tahoma"), 12);
        label->SetFont_a(arabic);
    }

    QWidget form;
    // Owned by the form, which deletes it.
    Tx11Label *label = nullptr;
};

TEST(Label, Defaults)
{
    Tx11Label label;
    // 21 high unless a line of the font needs more: widened, never cut.
    EXPECT_EQ(label.width(), 101);
    EXPECT_EQ(label.height(), std::max(21, label.minimumSizeHint().height()));
    EXPECT_FALSE(label.AutoSize());
    EXPECT_EQ(label.Layout(), tlCenter);
    EXPECT_FALSE(label.Transparent());
    EXPECT_EQ(label.Color(), QColor(250, 240, 200));
    EXPECT_EQ(label.FontColor(), QColor(0, 0, 128));
    EXPECT_EQ(label.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(label.TextShade(), QColor(128, 128, 128));
    EXPECT_EQ(label.TextShadowPos(), 1);
    EXPECT_TRUE(label.ShowAccelChar());
}

TEST(Label, CaptionAndFontFollowTheReadingOrder)
{
    LabelForm f;
    // A copy taken while the English pair shows, to compare with after the order has changed back
    // and forth.
    const QFont english = f.label->font();
    EXPECT_EQ(f.label->Caption(), QStringLiteral("Name"));

    // The order is set on the form only; the label has to pick up the change from its parent.
    SetBiDiMode(&f.form, bdRightToLeft);
    EXPECT_EQ(f.form.findChild<Tx11Label *>(QStringLiteral("lblName"))->Caption(), QStringLiteral("الاسم"));
    EXPECT_EQ(f.label->font().pointSize(), 12);

    // The mixed orders show the English pair.
    SetBiDiMode(&f.form, bdRightToLeftReadingOnly);
    EXPECT_EQ(f.label->Caption(), QStringLiteral("Name"));
    EXPECT_EQ(f.label->font(), english);

    // A blank Arabic caption keeps the English caption and font.
    f.label->SetCaption_a(QStringLiteral("  "));
    // A blank text counts as no Arabic caption. The font falls back together with the text, unlike
    // in a panel, whose font follows the order alone.
    SetBiDiMode(&f.form, bdRightToLeft);
    EXPECT_EQ(f.label->Caption(), QStringLiteral("Name"));
    EXPECT_EQ(f.label->font(), english);
}

TEST(Label, AutoSizedWordWrapGrowsDownwardAndKeepsItsRightEdgeInRightToLeft)
{
    LabelForm f;
    SetBiDiMode(&f.form, bdRightToLeft);
    // The right edge is 200 + 101 - 1 = 300, as QRect::right() is the last pixel inside.
    f.label->setGeometry(200, 20, 101, 21);
    f.label->SetWordWrap(true);
    f.label->SetCaption_a(QStringLiteral("هذا نص طويل يلتف على عدة أسطر داخل التسمية"));
    // Turned on last, so the size it produces comes from the wrapped Arabic text. The old width
    // limits the wrapping, which is why the label may grow only in height.
    f.label->SetAutoSize(true);
    // Left alignment reads as right alignment in right-to-left: the right edge stays.
    EXPECT_EQ(f.label->geometry().right(), 300);
    EXPECT_GT(f.label->height(), 21);
    EXPECT_LE(f.label->width(), 101);
    EXPECT_EQ(f.label->y(), 20);
}

TEST(Label, LoneAcceleratorKeepsAnAutoSizedLabelHigh)
{
    LabelForm f;
    f.label->SetAutoSize(true);
    // Without the space that MeasuredLabelText adds, this caption would have no extent and the
    // auto-sized label would collapse.
    f.label->SetCaption_e(QStringLiteral("&"));
    EXPECT_GT(f.label->height(), 0);
    EXPECT_GT(f.label->width(), 0);
    EXPECT_GE(f.label->height(), f.label->fontMetrics().height());
}

TEST(Label, InALayoutItAsksForItsTextAndIsNeverCut)
{
    QWidget form;
    auto *layout = new QHBoxLayout(&form);
    auto *label = new Tx11Label(&form);
    layout->addWidget(label);
    QFont big(QStringLiteral("Tahoma"), 20);
    label->SetFont_e(big);
    label->SetCaption_e(QStringLiteral("Customer name"));
    // Measured with the mnemonic flag and the same font, so it is the room the caption itself
    // needs. The label may ask for more, but not for less.
    const QSize text = QFontMetrics(big).size(Qt::TextShowMnemonic, QStringLiteral("Customer name"));
    EXPECT_GE(label->minimumSizeHint().width(), text.width());
    EXPECT_GE(label->minimumSizeHint().height(), text.height());
    EXPECT_GE(label->sizeHint().height(), 21);
}

TEST(Label, AcceleratorFocusesItsControlAndForgetsADestroyedOne)
{
    QWidget form;
    auto *layout = new QHBoxLayout(&form);
    auto *label = new Tx11Label(&form);
    auto *other = new QLineEdit(&form);
    auto *edit = new QLineEdit(&form);
    layout->addWidget(label);
    layout->addWidget(other);
    layout->addWidget(edit);
    label->SetCaption_e(QStringLiteral("&Name"));
    label->SetFocusControl(edit);
    // Keyboard focus and shortcuts work only in the active window, so nothing after this has
    // meaning if activation fails.
    ASSERT_TRUE(vhtest::ShowActive(form));
    other->setFocus();
    // Focus can arrive after setFocus() returns, so it is waited for before a key is sent.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return other->hasFocus(); }));

    // The & in "&Name" makes Alt+N the shortcut. It is typed into the other edit, so the focus has
    // to move to count as a success.
    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(edit->hasFocus());

    // The label does not own its focus control. Deleting the edit must clear the label's
    // reference, or the next Alt+N would go to a destroyed widget.
    delete edit;
    EXPECT_EQ(label->FocusControl(), nullptr);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(other->hasFocus());
}

// Presses go to the drag hook instead of the window system.
struct DragRecorder
{
    DragRecorder()
    {
        // Setting a hook returns the one before it, kept for the destructor. The lambda holds this
        // object's address, so the recorder must not be copied or moved while its hook is
        // installed.
        previous = SetFormDragHook([this](QWidget *form) { dragged.push_back(form); });
    }
    ~DragRecorder() { SetFormDragHook(previous); }

    TxFormDragHook previous;
    std::vector<QWidget *> dragged;
};

TEST(Label, MovableLabelOrPanelDragsItsFormNotItself)
{
    // Declared before the form, so it is destroyed after it and the hook stays valid while the
    // widgets exist.
    DragRecorder drags;
    QWidget form;
    form.resize(300, 200);
    auto *label = new Tx11Label(&form);
    label->setGeometry(10, 10, 100, 21);
    auto *panel = new Tx11Panel(&form);
    panel->setGeometry(10, 50, 185, 41);
    // With the default bevel of 1 the caption starts at 1 + 4 = 5, which leaves (2, 2) to the
    // panel itself.
    panel->SetBorderWidth(4);

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(drags.dragged.empty());

    label->SetMovable(true);
    panel->SetMovable(true);
    QTest::mouseClick(label, Qt::LeftButton);
    // The caption label covers the panel's inner area and receives the presses there, so the panel
    // has to make it movable too. The next click tests the panel's own border.
    QTest::mouseClick(panel->CaptionLabel(), Qt::LeftButton);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2)); // on the border, outside the caption
    ASSERT_EQ(drags.dragged.size(), 3u);
    // The hook must get the top form, not the label or panel that was pressed.
    for (QWidget *dragged : drags.dragged)
        EXPECT_EQ(dragged, &form);
    EXPECT_EQ(label->pos(), QPoint(10, 10));

    // A handler of the form's own replaces the dragging.
    int ownPresses = 0;
    // A handler set from outside takes the press over although the label is still movable, so the
    // drag count stays at 3.
    label->OnMouseDown = [&](QMouseEvent *) { ++ownPresses; };
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(ownPresses, 1);
    EXPECT_EQ(drags.dragged.size(), 3u);
}

TEST(Label, MouseEnterAndLeave)
{
    Tx11Label label;
    int entered = 0;
    int left = 0;
    label.OnMouseEnter = [&] { ++entered; };
    label.OnMouseLeave = [&] { ++left; };
    // Sent straight to the label, so the test depends neither on a visible window nor on where the
    // mouse pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

// ---------------------------------------------------------------------------------------------
// Tx11Panel
// ---------------------------------------------------------------------------------------------

TEST(Panel, ClientRectangle)
{
    struct Case
    {
        const char *name;
        TxBorderStyle style;
        int border;
        int bevel;
        TxBevelCut outer;
        TxBevelCut inner;
        QRect expected;
    };
    // The inset on each side is the border width, plus the bevel width for each cut other than
    // bvNone, plus 1 for a single border. Both bevels with a border give 3 + 2 + 2 = 7, so 185 -
    // 14 = 171 by 41 - 14 = 27. In the last case 30 + 1 + 1 = 32, and the height 41 - 64 is held
    // at 0.
    const Case cases[] = {
        {"default: one raised bevel", bsNone, 0, 1, bvRaised, bvNone, QRect(1, 1, 183, 39)},
        {"no bevels", bsNone, 0, 1, bvNone, bvNone, QRect(0, 0, 185, 41)},
        {"both bevels and a border", bsNone, 3, 2, bvLowered, bvRaised, QRect(7, 7, 171, 27)},
        {"single border adds one", bsSingle, 0, 1, bvRaised, bvNone, QRect(2, 2, 181, 37)},
        {"a space bevel counts", bsNone, 0, 2, bvSpace, bvNone, QRect(2, 2, 181, 37)},
        {"never negative", bsNone, 30, 1, bvRaised, bvRaised, QRect(32, 32, 121, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelClientRect(QSize(185, 41), c.style, c.border, c.bevel, c.outer, c.inner), c.expected);
    }
}

TEST(Panel, CaptionLayoutFollowsVerticalAlignment)
{
    EXPECT_EQ(LabelLayoutFor(taAlignTop), tlTop);
    EXPECT_EQ(LabelLayoutFor(taAlignBottom), tlBottom);
    EXPECT_EQ(LabelLayoutFor(taVerticalCenter), tlCenter);
    Tx11Panel panel;
    panel.SetVerticalAlignment(taAlignBottom);
    EXPECT_EQ(panel.CaptionLabel()->Layout(), tlBottom);
}

TEST(Panel, DefaultsAndCaptionLabel)
{
    Tx11Panel panel;
    // Qt holds back the resize event of a hidden widget until it is shown, so the panel must be
    // visible for resize() below to move the caption at once.
    panel.show();
    EXPECT_EQ(panel.size(), QSize(185, 41));
    EXPECT_EQ(panel.BevelOuter(), bvRaised);
    EXPECT_EQ(panel.BevelInner(), bvNone);
    EXPECT_TRUE(panel.ParentBackground());
    // Red is the low byte: 15794175 is 240 * 65536 + 255 * 256 + 255, so red 255, green 255 and
    // blue 240.
    EXPECT_EQ(panel.ColorFrom(), TxColorToQColor(15794175));
    EXPECT_EQ(panel.ColorTo(), TxColorToQColor(13291732));
    EXPECT_EQ(panel.Direction(), TxTopToBottom);
    EXPECT_EQ(panel.Caption_a(), QStringLiteral("أكتب العنوان"));
    EXPECT_EQ(panel.Caption_e(), QStringLiteral("Type the caption"));
    EXPECT_TRUE(panel.TextTransparent());
    EXPECT_EQ(panel.TextBackColor(), QColor(192, 192, 192));
    EXPECT_EQ(panel.CaptionLabel()->geometry(), panel.ClientRect());
    EXPECT_EQ(panel.CaptionLabel()->Alignment(), taCenter);

    panel.SetBorderWidth(5);
    // Border 5 and bevel 1 inset each side by 6, leaving 185 - 12 = 173 by 41 - 12 = 29.
    EXPECT_EQ(panel.CaptionLabel()->geometry(), QRect(6, 6, 173, 29));
    panel.resize(300, 60);
    EXPECT_EQ(panel.CaptionLabel()->geometry(), panel.ClientRect());
}

TEST(Panel, PropertiesPassToTheCaptionLabel)
{
    Tx11Panel panel;
    panel.SetTextStyle(TxShadow);
    panel.SetTextShade(Qt::red);
    panel.SetTextShadowPos(2);
    panel.SetMovable(true);
    // A new panel has transparent text on a grey back colour, so false here and yellow below can
    // reach the label only through these setters.
    panel.SetTextTransparent(false);
    panel.SetTextBackColor(Qt::yellow);
    const Tx11Label *label = panel.CaptionLabel();
    EXPECT_EQ(label->TextStyle(), TxShadow);
    EXPECT_EQ(label->TextShade(), QColor(Qt::red));
    EXPECT_EQ(label->TextShadowPos(), 2);
    EXPECT_TRUE(label->Movable());
    EXPECT_FALSE(label->Transparent());
    EXPECT_EQ(label->Color(), QColor(Qt::yellow));
}

TEST(Panel, ParentBackgroundIsRefusedWhileTheGradientIsOn)
{
    Tx11Panel panel;
    // The parent background is on by default, so it is switched off first; otherwise a refused
    // request and an accepted one would look the same.
    panel.SetParentBackground(false);
    panel.SetGradFill(true);
    panel.SetParentBackground(true);
    EXPECT_FALSE(panel.ParentBackground());
    panel.SetGradFill(false);
    panel.SetParentBackground(true);
    EXPECT_TRUE(panel.ParentBackground());
}

TEST(Panel, HiddenCaptionKeepsItsPairs)
{
    QWidget form;
    auto *panel = new Tx11Panel(&form);
    panel->SetCaption_e(QStringLiteral("Customers"));
    panel->SetCaption_a(QStringLiteral("العملاء"));
    panel->SetShowCaption(false);
    // isVisible() is false for any child of a hidden form, so the form must be shown for the two
    // visibility checks to tell anything.
    form.show();
    EXPECT_FALSE(panel->CaptionLabel()->isVisible());
    // The order changes while the caption is hidden. The label must still take the Arabic pair, or
    // it would come back with the English text.
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(panel->Caption_a(), QStringLiteral("العملاء"));
    panel->SetShowCaption(true);
    EXPECT_TRUE(panel->CaptionLabel()->isVisible());
    EXPECT_EQ(panel->CaptionLabel()->Caption(), QStringLiteral("العملاء"));
}

TEST(Panel, CaptionFontIsThePairOfThePanelsOrderEvenWithABlankCaption)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *panel = new Tx11Panel(&form);
    const QFont arabic(QStringLiteral("Tahoma"), 14);
    const QFont english(QStringLiteral("Arial"), 10);
    panel->SetFont_a(arabic);
    panel->SetFont_e(english);
    panel->SetCaption_a(QString());
    EXPECT_EQ(panel->CaptionLabel()->font(), english);
    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(panel->CaptionLabel()->font(), arabic);
    // The caption falls back to the default English text, as no other was set, while the font
    // above is already the Arabic one: text and font are chosen separately here.
    EXPECT_EQ(panel->CaptionLabel()->Caption(), QStringLiteral("Type the caption"));
}

TEST(Panel, PaintsTheGradientBehindATransparentCaption)
{
    Tx11Panel panel;
    // A bevel would be drawn over the outermost rows, and row 0 is one of the two that are
    // sampled.
    panel.SetBevelOuter(bvNone);
    panel.SetParentBackground(false);
    panel.SetGradFill(true);
    panel.SetColorFrom(QColor(255, 0, 0));
    panel.SetColorTo(QColor(0, 0, 255));
    // An empty caption leaves no glyphs that could colour the sampled pixels.
    panel.SetCaption_e(QString());
    const QImage image = panel.grab().toImage();
    // Top to bottom starts with the second colour passed, ColorFrom.
    const QColor top = image.pixelColor(5, 0);
    // The limits of 200 and 55 leave room for an end row that is not quite the pure colour, yet
    // they still fail if the two colours are swapped.
    const QColor bottom = image.pixelColor(5, image.height() - 1);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 55);
    EXPECT_LT(bottom.red(), 55);
    EXPECT_GT(bottom.blue(), 200);
}

} // namespace
