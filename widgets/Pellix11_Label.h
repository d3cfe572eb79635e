#pragma once

// The bilingual label and the gradient panel. The label draws its caption itself (plain,
// engraved or shadowed, with an optional frame); the panel paints bevels and a two-colour
// gradient and shows its caption through a label it owns. Both take their text and font only
// from the Arabic/English pairs (widgets/Pellix11_Controls.h), and either can be made a handle by
// which the user drags the whole form.

#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Gradient.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QShortcut;

// ---------------------------------------------------------------------------------------------
// Text drawing
// ---------------------------------------------------------------------------------------------

enum TxTextStyle { TxNormal, Tx3D, TxShadow };

// Horizontal alignment of a label's text; right-to-left labels mirror left and right.
enum TxAlignment { taLeftJustify, taRightJustify, taCenter };

// The Qt flag of an alignment (Qt::AlignLeft, AlignRight or AlignHCenter), before any mirroring.
int horizontalFlag(TxAlignment alignment);

// Vertical placement of a label's text.
enum TxTextLayout { tlTop, tlCenter, tlBottom };

// How styled text is drawn.
struct TxTextLook
{
    TxTextStyle style = TxNormal;
    QColor shade{128, 128, 128}; // the 3-D and shadow colour
    int shadowPos = 1; // the shadow's offset right and down
    QColor color{Qt::black}; // the text itself
    bool enabled = true;
};

// Draws the text into the rectangle with the QPainter::drawText flags:
//  - disabled: the text at (+1, +1) in the button highlight colour, then at the rectangle in the
//    button shadow colour (embossed), and nothing else;
//  - Tx3D: white at (-1, -1), the shade at (+1, +1), then the text;
//  - TxShadow: the shade at (+shadowPos, +shadowPos), then the text;
//  - TxNormal: the text.
// The painter's pen is left as it was.
void DrawStyledText(QPainter &painter, const QRect &rect, int flags, const QString &text, const TxTextLook &look);

// ---------------------------------------------------------------------------------------------
// Label arithmetic
// ---------------------------------------------------------------------------------------------

// The text a label measures: an empty text, and "&" alone while the accelerator is shown (it
// draws nothing), measure as one space, so that an auto-sized label keeps a height.
QString MeasuredLabelText(const QString &text, bool showAccelChar);

// The rectangle a label of the client size draws its text in: the client area, less 2 pixels
// left and right and 1 at top and bottom when framed; for tlCenter moved down by half (truncated)
// and for tlBottom by all of the client height less the text's bottom edge.
QRect LabelTextRect(const QSize &client, bool framed, TxTextLayout layout, int textHeight);

// True when an auto-sized label keeps its right edge: its alignment after mirroring a
// right-to-left label is right-justified.
bool LabelKeepsRightEdge(TxAlignment alignment, bool rightToLeft);

// The bounds of an auto-sized label: the measured size, at the same left edge, or ending at the
// same right edge.
QRect AutoSizedLabelBounds(const QRect &bounds, const QSize &measured, bool keepRightEdge);

// ---------------------------------------------------------------------------------------------
// Form dragging
// ---------------------------------------------------------------------------------------------

// What starts moving a form with the mouse; the default asks the window system to move the
// form's window until the button is released (nothing where the platform cannot).
using TxFormDragHook = std::function<void(QWidget *form)>;
// Replaces the hook (an empty one restores the default); returns the previous hook.
TxFormDragHook SetFormDragHook(TxFormDragHook hook);
// Releases the mouse and starts dragging the form the widget is on (ParentForm).
void StartFormDrag(QWidget *widget);

// ---------------------------------------------------------------------------------------------
// Tx11CustomLabel, Tx11Label
// ---------------------------------------------------------------------------------------------

// The caption control of the screens. Its caption and font come from the pairs; the mixed
// reading orders show the English pair. Defaults: 101 x 21, opaque, colour 13168890 (cream),
// Tahoma 8 pt in navy, centred vertically, not auto-sized.
//
// Sizes: in a layout the label asks for its text's size (at least 21 high) and never less than
// the text; placed by hand, an auto-sized label takes the measured size (keeping its left edge,
// or its right edge when it is right-aligned after mirroring), and any label grows downward when
// its text would be cut.
class Tx11CustomLabel : public QWidget, public TxBiPairControl
{
    Q_OBJECT
    // The caption shown, read by name where the class is not known (a program's driver).
    Q_PROPERTY(QString caption READ Caption)

public:
    explicit Tx11CustomLabel(QWidget *parent = nullptr);

    // The caption shown now; GetLabelText is what is drawn.
    const QString &Caption() const { return m_caption; }
    virtual QString GetLabelText() const { return m_caption; }

    TxAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TxAlignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    TxTextLayout Layout() const { return m_layout; }
    void SetLayout(TxTextLayout layout);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    // The accelerator: "&" marks the next letter, which Alt focuses FocusControl with.
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);
    // The control Alt and the accelerator focus; forgotten when it is destroyed.
    QWidget *FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget *control);

    // Transparent: the parent shows through; otherwise the label fills itself with Color.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    const QColor &Color() const { return m_color; }
    void SetColor(const QColor &color);
    // The colour of the text (the pair fonts carry no colour).
    QColor FontColor() const;
    void SetFontColor(const QColor &color);

    TxTextStyle TextStyle() const { return m_look.style; }
    void SetTextStyle(TxTextStyle style);
    const QColor &TextShade() const { return m_look.shade; }
    void SetTextShade(const QColor &color);
    int TextShadowPos() const { return m_look.shadowPos; }
    void SetTextShadowPos(int pos);

    // The frame: a rectangle around the label in RectColor with the pen style.
    bool Rectangle() const { return m_rectangle; }
    void SetRectangle(bool on);
    const QColor &RectColor() const { return m_rectColor; }
    void SetRectColor(const QColor &color);
    Qt::PenStyle RectStyle() const { return m_rectStyle; }
    void SetRectStyle(Qt::PenStyle style);

    // While on, pressing the label drags its form (through OnMouseDown's default handler).
    bool Movable() const { return m_movable; }
    void SetMovable(bool on) { m_movable = on; }

    // Raised on a mouse press; starts as the label's own handler, which drags the form while
    // Movable. A form may put its own handler here instead.
    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // Resizes an auto-sized label to its text (see above).
    void AdjustBounds();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wordWrap; }
    int heightForWidth(int width) const override;

protected:
    void ShowCaption(const QString &caption) override;
    // Draws the text into the rectangle (see DrawStyledText).
    virtual void DoDrawText(QPainter &painter, const QRect &rect, int flags) const;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int textFlags() const;
    QSize measureText(int width) const;
    QSize frameInsets() const;
    void textChanged();
    void updateAccelerator();
    void focusFromAccelerator();

    QString m_caption;
    TxAlignment m_alignment = taLeftJustify;
    bool m_autoSize = false;
    TxTextLayout m_layout = tlCenter;
    bool m_wordWrap = false;
    bool m_showAccelChar = true;
    QPointer<QWidget> m_focusControl;
    bool m_transparent = false;
    QColor m_color;
    TxTextLook m_look;
    bool m_rectangle = false;
    QColor m_rectColor{Qt::black};
    Qt::PenStyle m_rectStyle = Qt::SolidLine;
    bool m_movable = false;
    QShortcut *m_accelerator = nullptr;
};

class Tx11Label : public Tx11CustomLabel
{
    Q_OBJECT

public:
    explicit Tx11Label(QWidget *parent = nullptr);
};

// ---------------------------------------------------------------------------------------------
// Tx11CustomPanel, Tx11Panel
// ---------------------------------------------------------------------------------------------

enum TxBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TxBorderStyle { bsNone, bsSingle };
enum TxVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };

// The client area of a panel: inset by 1 for a single border, by the border width, and by one
// bevel width for each of the outer and inner bevels that is not bvNone. Never negative.
QRect PanelClientRect(const QSize &size, TxBorderStyle borderStyle, int borderWidth, int bevelWidth, TxBevelCut outer,
                      TxBevelCut inner);

// The caption label's layout for the panel's vertical alignment.
TxTextLayout LabelLayoutFor(TxVerticalAlignment alignment);

// A framed panel that carries screen titles and groups controls. Its caption lives in an inner
// Tx11Label that covers the client area (below the panel's other children): the caption pair,
// text style and Movable are that label's. Painting: the gradient (when GradFill) over the whole
// panel from ColorTo to ColorFrom in Direction, the outer bevel, the border (in Color; skipped
// over a parent background), the inner bevel, and the client area in Color unless the gradient
// or the parent background shows there. Defaults: 185 x 41, raised outer bevel 1 wide, the
// button-face colour, parent background, gradient colours 15794175 and 13291732 top to bottom;
// the caption transparent, silver behind it, "أكتب العنوان" / "Type the caption".
class Tx11CustomPanel : public QWidget, public TxBiDiAware
{
    Q_OBJECT

public:
    explicit Tx11CustomPanel(QWidget *parent = nullptr);

    Tx11Label *CaptionLabel() const { return m_label; }

    // The caption label's pairs. The label shows its Font_a in a right-to-left panel, else its
    // Font_e, even while the caption of that language is blank.
    const QString &Caption_a() const { return m_label->Caption_a(); }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_label->Caption_e(); }
    void SetCaption_e(const QString &caption);
    const QFont &Font_a() const { return m_label->Font_a(); }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_label->Font_e(); }
    void SetFont_e(const QFont &font);
    QColor FontColor() const { return m_label->FontColor(); }
    void SetFontColor(const QColor &color) { m_label->SetFontColor(color); }

    TxTextStyle TextStyle() const { return m_label->TextStyle(); }
    void SetTextStyle(TxTextStyle style) { m_label->SetTextStyle(style); }
    const QColor &TextShade() const { return m_label->TextShade(); }
    void SetTextShade(const QColor &color) { m_label->SetTextShade(color); }
    int TextShadowPos() const { return m_label->TextShadowPos(); }
    void SetTextShadowPos(int pos) { m_label->SetTextShadowPos(pos); }
    bool Movable() const { return m_label->Movable(); }
    void SetMovable(bool on) { m_label->SetMovable(on); }
    bool TextTransparent() const { return m_label->Transparent(); }
    void SetTextTransparent(bool on);
    const QColor &TextBackColor() const { return m_label->Color(); }
    void SetTextBackColor(const QColor &color);

    // false hides the caption; its pairs stay.
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool on);
    TxVerticalAlignment VerticalAlignment() const { return m_verticalAlignment; }
    void SetVerticalAlignment(TxVerticalAlignment alignment);

    TxBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TxBevelCut cut);
    TxBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TxBevelCut cut);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    TxBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TxBorderStyle style);
    QRect ClientRect() const;

    const QColor &Color() const { return m_color; }
    void SetColor(const QColor &color);
    // true lets the parent show through the client area; refused (nothing changes) while
    // GradFill is on.
    bool ParentBackground() const { return m_parentBackground; }
    void SetParentBackground(bool on);

    bool GradFill() const { return m_gradFill; }
    void SetGradFill(bool on);
    const QColor &ColorFrom() const { return m_colorFrom; }
    void SetColorFrom(const QColor &color);
    const QColor &ColorTo() const { return m_colorTo; }
    void SetColorTo(const QColor &color);
    TxGradDir Direction() const { return m_direction; }
    void SetDirection(TxGradDir direction);

    void BiDiModeChanged(TBiDiMode mode) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutLabel();
    void applyLabelFont();
    void repaintFrame();

    Tx11Label *m_label = nullptr;
    bool m_showCaption = true;
    TxVerticalAlignment m_verticalAlignment = taVerticalCenter;
    TxBevelCut m_bevelInner = bvNone;
    TxBevelCut m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TxBorderStyle m_borderStyle = bsNone;
    QColor m_color;
    bool m_parentBackground = true;
    bool m_gradFill = false;
    QColor m_colorFrom;
    QColor m_colorTo;
    TxGradDir m_direction = TxTopToBottom;
};

class Tx11Panel : public Tx11CustomPanel
{
    Q_OBJECT

public:
    explicit Tx11Panel(QWidget *parent = nullptr);
};
