/*
 * Draws a caption label and a framed panel that holds one, with the arithmetic for text, sizes and
 * frames kept in free functions that work on plain values. A caption arrives through ShowCaption,
 * which refreshes the shortcut, repaints and calls AdjustBounds; painting places the text with
 * LabelTextRect and ends in DrawStyledText. The panel hands its caption and fonts to the inner
 * label, and its frame setters go through repaintFrame so that the label keeps covering
 * ClientRect. A left press on either, while movable, leads to StartFormDrag, which uses one hook
 * shared by the whole program.
 */
#include "widgets/Pellix11_Label.h"

#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_IniForm.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

namespace {

// Wide enough for any single line of a caption.
constexpr int kUnboundedWidth = 1 << 20;
// Only sizeHint applies this floor. An auto-sized label placed by hand takes the bare measured
// height, which may be less.
constexpr int kDefaultLabelHeight = 21;

// Searches nested layouts too: an item that carries a sub-layout has no widget of its own, so the
// search has to descend into it.
bool layoutHolds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && layoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

// True when a layout of the parent places the widget: then sizes are the layout's business.
bool placedByLayout(const QWidget *widget)
{
    // A parent with a layout is not enough: the widget may be a child placed by hand beside the
    // laid-out ones, so the layout itself is searched.
    const QWidget *parent = widget->parentWidget();
    return parent && parent->layout() && layoutHolds(parent->layout(), widget);
}

TxFormDragHook &formDragHook()
{
    // Built on first use, so setting the hook from another static initialiser does not depend on
    // initialisation order.
    static TxFormDragHook hook;
    return hook;
}

void moveWindowOf(QWidget *form)
{
    if (!form)
        return;
    // The handle is null until the top-level window has been created natively; there is nothing to
    // move then.
    if (QWindow *window = form->window()->windowHandle())
        window->startSystemMove();
}

// The widest word of the text: the least width a word-wrapped label can take.
int widestWord(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &word : words)
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// A 3-D frame as the platform draws it: the top and left edges in one colour, the bottom and
// right edges in the other, `width` times, shrinking the rectangle by one each time.
void frame3D(QPainter &painter, QRect &rect, const QColor &topLeft, const QColor &bottomRight, int width)
{
    // Stops early once the rectangle is used up. A 10 x 6 rectangle with width 2 is framed at 10 x
    // 6 and 8 x 4, and the caller gets back the 6 x 2 inside.
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        // Drawn second, so the shared top-right and bottom-left corners take the bottom-right
        // colour.
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
}

// Moves the caller's rectangle inward past the bevel, so that the next part of the frame starts
// where this one ended.
void drawBevel(QPainter &painter, QRect &rect, TxBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    // Takes up the same room as a drawn bevel but paints nothing, whereas bvNone takes no room at
    // all.
    if (cut == bvSpace) {
        rect.adjust(width, width, -width, -width);
        return;
    }
    const QColor highlight = TxColorToQColor(clBtnHighlight);
    const QColor shadow = TxColorToQColor(clBtnShadow);
    if (cut == bvLowered)
        frame3D(painter, rect, shadow, highlight, width);
    else
        frame3D(painter, rect, highlight, shadow, width);
}

} // namespace

int horizontalFlag(TxAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

// ---------------------------------------------------------------------------------------------
// Text drawing and label arithmetic
// ---------------------------------------------------------------------------------------------

void DrawStyledText(QPainter &painter, const QRect &rect, int flags, const QString &text, const TxTextLook &look)
{
    // Saved because each pass below sets its own pen; both ways out restore it.
    const QPen pen = painter.pen();
    auto draw = [&](const QColor &color, int dx, int dy) {
        painter.setPen(color);
        painter.drawText(rect.translated(dx, dy), flags, text);
    };
    // The disabled look replaces style, shade and colour altogether, hence the early return.
    if (!look.enabled) {
        draw(TxColorToQColor(clBtnHighlight), 1, 1);
        draw(TxColorToQColor(clBtnShadow), 0, 0);
        painter.setPen(pen);
        return;
    }
    if (look.style == Tx3D) {
        draw(Qt::white, -1, -1);
        draw(look.shade, 1, 1);
    } else if (look.style == TxShadow) {
        draw(look.shade, look.shadowPos, look.shadowPos);
    }
    // The text goes last so that it covers the offset copies; only their displaced edges stay
    // visible.
    draw(look.color, 0, 0);
    painter.setPen(pen);
}

QString MeasuredLabelText(const QString &text, bool showAccelChar)
{
    if (text.isEmpty() || (showAccelChar && text == QLatin1String("&")))
        return text + QLatin1Char(' ');
    return text;
}

QRect LabelTextRect(const QSize &client, bool framed, TxTextLayout layout, int textHeight)
{
    QRect rect(QPoint(0, 0), client);
    if (framed)
        rect.adjust(2, 1, -2, -1);
    if (layout == tlTop)
        return rect;
    // Unframed, 21 high with text 13 high: free is 8, so centred text moves down 4 and bottom text
    // 8. Framed, the top is already at 1, so free is 7 and the moves are 3 and 7. Text taller than
    // the client makes free negative and moves the rectangle up.
    const int free = client.height() - (rect.top() + textHeight);
    return rect.translated(0, layout == tlBottom ? free : free / 2);
}

bool LabelKeepsRightEdge(TxAlignment alignment, bool rightToLeft)
{
    if (alignment == taCenter)
        return false;
    // Right-to-left swaps the sides: a right-justified label keeps its right edge only when read
    // left to right, a left-justified one only when read right to left.
    return (alignment == taRightJustify) != rightToLeft;
}

QRect AutoSizedLabelBounds(const QRect &bounds, const QSize &measured, bool keepRightEdge)
{
    // With left 10, width 100 and a measured width of 60, the new left is 50, so the label still
    // ends at 110. Widths are used because QRect::right() is one less than left plus width.
    const int left = keepRightEdge ? bounds.left() + bounds.width() - measured.width() : bounds.left();
    return QRect(QPoint(left, bounds.top()), measured);
}

// ---------------------------------------------------------------------------------------------
// Form dragging
// ---------------------------------------------------------------------------------------------

TxFormDragHook SetFormDragHook(TxFormDragHook hook)
{
    // Handing back the old hook lets a caller replace it for a while and then restore it by
    // passing it in again.
    TxFormDragHook previous = formDragHook();
    formDragHook() = std::move(hook);
    return previous;
}

void StartFormDrag(QWidget *widget)
{
    if (!widget)
        return;
    // A widget that holds an explicit grab would go on receiving the mouse, so the grab is
    // released before the move begins.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWidget *form = ParentForm(widget);
    if (formDragHook())
        formDragHook()(form);
    else
        moveWindowOf(form);
}

// ---------------------------------------------------------------------------------------------
// Tx11CustomLabel
// ---------------------------------------------------------------------------------------------

Tx11CustomLabel::Tx11CustomLabel(QWidget *parent)
    : QWidget(parent),
      TxBiPairControl(this, TxMixedOrder::AsLeftToRight, false)
{
    // Comes before the font is chosen, and the font before the resize below, because sizeHint
    // measures with the font in force.
    InstallFontSubstitutions();
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    ResetPairFonts();
    m_color = TxColorToQColor(13168890);
    m_look.shade = TxColorToQColor(clGray);
    SetFontColor(TxColorToQColor(clNavy));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // 21 high, or as high as a line of the font when that is more.
    resize(101, sizeHint().height());
    // Installed in every label, and it looks at m_movable at press time, so SetMovable needs no
    // rewiring. Assigning another handler to OnMouseDown also removes this dragging.
    OnMouseDown = [this](QMouseEvent *event) {
        if (m_movable && event->button() == Qt::LeftButton)
            StartFormDrag(this);
    };
}

void Tx11CustomLabel::SetAlignment(TxAlignment alignment)
{
    m_alignment = alignment;
    update();
}

void Tx11CustomLabel::SetFocusControl(QWidget *control)
{
    m_focusControl = control;
    updateAccelerator();
}

void Tx11CustomLabel::SetAutoSize(bool on)
{
    if (on == m_autoSize)
        return;
    // Turning it off leaves the label at its present size; turning it on resizes it at once unless
    // a layout places it.
    m_autoSize = on;
    AdjustBounds();
}

void Tx11CustomLabel::SetLayout(TxTextLayout layout)
{
    m_layout = layout;
    update();
}

void Tx11CustomLabel::SetWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    // A wrapped label's height depends on its width, so the vertical policy must let a layout
    // depart from the one-line height of sizeHint.
    setSizePolicy(QSizePolicy::Preferred, on ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    AdjustBounds();
    update();
}

void Tx11CustomLabel::SetShowAccelChar(bool on)
{
    m_showAccelChar = on;
    updateAccelerator();
    update();
}

void Tx11CustomLabel::SetTransparent(bool on)
{
    m_transparent = on;
    update();
}

void Tx11CustomLabel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor Tx11CustomLabel::FontColor() const
{
    // The palette is the only store of the text colour; DoDrawText reads it from here on each
    // paint.
    return palette().color(QPalette::WindowText);
}

void Tx11CustomLabel::SetFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    update();
}

void Tx11CustomLabel::SetTextStyle(TxTextStyle style)
{
    m_look.style = style;
    update();
}

void Tx11CustomLabel::SetTextShade(const QColor &color)
{
    m_look.shade = color;
    update();
}

void Tx11CustomLabel::SetTextShadowPos(int pos)
{
    m_look.shadowPos = pos;
    update();
}

void Tx11CustomLabel::SetRectangle(bool on)
{
    m_rectangle = on;
    updateGeometry();
    update();
}

void Tx11CustomLabel::SetRectColor(const QColor &color)
{
    m_rectColor = color;
    update();
}

void Tx11CustomLabel::SetRectStyle(Qt::PenStyle style)
{
    m_rectStyle = style;
    update();
}

int Tx11CustomLabel::textFlags() const
{
    // Left and right are given unmirrored; paintEvent sets the painter's layout direction, and
    // drawText does the mirroring for right-to-left labels.
    int flags = Qt::TextExpandTabs | Qt::AlignTop | horizontalFlag(m_alignment);
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QSize Tx11CustomLabel::measureText(int width) const
{
    const QString text = MeasuredLabelText(GetLabelText(), m_showAccelChar);
    // Only the extent matters here, so alignment is forced to the left and cannot influence the
    // measurement.
    const int flags = (textFlags() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    // The width counts only when wrapping. It is kept at 1 or more because a narrow framed label
    // can pass zero or less after its insets are taken off.
    const int limit = m_wordWrap ? std::max(width, 1) : kUnboundedWidth;
    return fontMetrics().boundingRect(QRect(0, 0, limit, kUnboundedWidth), flags, text).size();
}

QSize Tx11CustomLabel::frameInsets() const
{
    // Twice the margins that LabelTextRect leaves when framed: 2 on each side, 1 above and below.
    // The two must change together.
    return m_rectangle ? QSize(4, 2) : QSize(0, 0);
}

void Tx11CustomLabel::AdjustBounds()
{
    // Done before the early return, since a label in a layout relies on its layout asking for the
    // new size hints.
    updateGeometry();
    if (!m_autoSize || placedByLayout(this))
        return;
    const QSize insets = frameInsets();
    // A wrapped label is measured at its present width less the frame, and the frame is then added
    // back around the result.
    const QSize measured = measureText(width() - insets.width()) + insets;
    const bool rtl = BiDiModeOf(this) == bdRightToLeft;
    setGeometry(AutoSizedLabelBounds(geometry(), measured, LabelKeepsRightEdge(m_alignment, rtl)));
}

QSize Tx11CustomLabel::sizeHint() const
{
    // Measured without a width limit, so even a wrapping label prefers to have its text unwrapped.
    const QSize text = measureText(kUnboundedWidth) + frameInsets();
    return QSize(text.width(), std::max(text.height(), kDefaultLabelHeight));
}

QSize Tx11CustomLabel::minimumSizeHint() const
{
    const QSize insets = frameInsets();
    if (!m_wordWrap)
        return measureText(kUnboundedWidth) + insets;
    // Wrapping breaks between words, so the longest word sets the least width; the height is then
    // whatever the text needs when wrapped that narrowly.
    const int width = widestWord(fontMetrics(), GetLabelText()) + insets.width();
    return QSize(width, heightForWidth(width));
}

int Tx11CustomLabel::heightForWidth(int width) const
{
    // The reverse of painting: a framed label 100 wide wraps its text at 96 and adds 2 to the
    // height.
    const QSize insets = frameInsets();
    return measureText(width - insets.width()).height() + insets.height();
}

void Tx11CustomLabel::ShowCaption(const QString &caption)
{
    m_caption = caption;
    textChanged();
}

void Tx11CustomLabel::textChanged()
{
    updateAccelerator();
    update();
    AdjustBounds();
}

void Tx11CustomLabel::updateAccelerator()
{
    // Only a label with a control to focus takes its accelerator key from the window.
    const bool wanted = m_showAccelChar && m_focusControl;
    // A caption such as "&Name" gives Alt+N; one without a marked letter gives an empty sequence,
    // which removes the shortcut below.
    const QKeySequence key = wanted ? QKeySequence::mnemonic(m_caption) : QKeySequence();
    if (key.isEmpty()) {
        delete m_accelerator;
        m_accelerator = nullptr;
        return;
    }
    if (!m_accelerator) {
        // The label is the parent, so the shortcut dies with it; the existing object is reused
        // when only the key changes.
        m_accelerator = new QShortcut(this);
        connect(m_accelerator, &QShortcut::activated, this, [this] { focusFromAccelerator(); });
    }
    m_accelerator->setKey(key);
}

void Tx11CustomLabel::focusFromAccelerator()
{
    // The guarded pointer may have become null since the key was set, because destroying the
    // control does not call updateAccelerator. The states tested below can also have changed since
    // then.
    QWidget *control = m_focusControl;
    if (!isEnabled() || !m_showAccelChar || !control)
        return;
    if (!control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
        return;
    control->setFocus(Qt::ShortcutFocusReason);
}

void Tx11CustomLabel::DoDrawText(QPainter &painter, const QRect &rect, int flags) const
{
    // A copy, because colour and enabled state are filled in at draw time; the values of those two
    // fields in m_look are not used.
    TxTextLook look = m_look;
    look.color = FontColor();
    look.enabled = isEnabled();
    painter.setFont(font());
    DrawStyledText(painter, rect, flags, GetLabelText(), look);
}

void Tx11CustomLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    if (!m_transparent && m_color.isValid())
        painter.fillRect(rect(), m_color);
    if (m_rectangle) {
        painter.setPen(QPen(m_rectColor, 0, m_rectStyle));
        painter.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle each way, so it
        // is shrunk to keep the right and bottom lines inside the label.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const int flags = textFlags();
    int textHeight = 0;
    // Text at the top needs no height, so the measurement is skipped. Otherwise it uses the width
    // inside the frame, so that lines wrap as they will when drawn.
    if (m_layout != tlTop) {
        const QRect area = LabelTextRect(size(), m_rectangle, tlTop, 0);
        textHeight = measureText(area.width()).height();
    }
    DoDrawText(painter, LabelTextRect(size(), m_rectangle, m_layout, textHeight), flags);
}

void Tx11CustomLabel::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    // The font decides the measured size, so a font set from outside, as the panel does in
    // applyLabelFont, also resizes an auto-sized label.
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void Tx11CustomLabel::mousePressEvent(QMouseEvent *event)
{
    // The handler takes the press: a movable caption of a panel drags the form once.
    if (OnMouseDown)
        OnMouseDown(event);
    else
        QWidget::mousePressEvent(event);
}

void Tx11CustomLabel::enterEvent(QEnterEvent *event)
{
    // Calling an empty std::function throws, and this handler starts out empty.
    if (OnMouseEnter)
        OnMouseEnter();
    QWidget::enterEvent(event);
}

void Tx11CustomLabel::leaveEvent(QEvent *event)
{
    if (OnMouseLeave)
        OnMouseLeave();
    QWidget::leaveEvent(event);
}

Tx11Label::Tx11Label(QWidget *parent) : Tx11CustomLabel(parent)
{}

// ---------------------------------------------------------------------------------------------
// Tx11CustomPanel
// ---------------------------------------------------------------------------------------------

QRect PanelClientRect(const QSize &size, TxBorderStyle borderStyle, int borderWidth, int bevelWidth, TxBevelCut outer,
                      TxBevelCut inner)
{
    // For the default panel of 185 x 41 with only a raised outer bevel 1 wide, the inset is 1 and
    // the result is 183 x 39 at (1, 1). Negative widths count as 0.
    int inset = std::max(borderWidth, 0);
    if (borderStyle == bsSingle)
        inset += 1;
    if (outer != bvNone)
        inset += std::max(bevelWidth, 0);
    if (inner != bvNone)
        inset += std::max(bevelWidth, 0);
    const int width = std::max(size.width() - 2 * inset, 0);
    const int height = std::max(size.height() - 2 * inset, 0);
    return QRect(inset, inset, width, height);
}

TxTextLayout LabelLayoutFor(TxVerticalAlignment alignment)
{
    switch (alignment) {
    case taAlignTop:
        return tlTop;
    case taAlignBottom:
        return tlBottom;
    case taVerticalCenter:
        break;
    }
    return tlCenter;
}

Tx11CustomPanel::Tx11CustomPanel(QWidget *parent)
    : QWidget(parent),
      m_color(TxColorToQColor(clBtnFace)),
      m_colorFrom(TxColorToQColor(15794175)),
      m_colorTo(TxColorToQColor(13291732))
{
    // Owned through the parent link. Nearly all the panel's caption methods use this pointer
    // unchecked, so the label must live as long as the panel.
    m_label = new Tx11Label(this);
    m_label->setObjectName(QStringLiteral("CaptionLabel"));
    m_label->SetTransparent(true);
    m_label->SetAlignment(taCenter);
    m_label->SetColor(TxColorToQColor(clSilver));
    m_label->SetCaption_a(QStringLiteral("أكتب العنوان"));
    m_label->SetCaption_e(QStringLiteral("Type the caption"));
    m_label->lower();
    resize(185, 41);
    // Needed here because a hidden widget gets its resize event only when it is shown, and the
    // label would keep its own size until then.
    layoutLabel();
}

void Tx11CustomPanel::SetCaption_a(const QString &caption)
{
    m_label->SetCaption_a(caption);
    updateGeometry();
    update();
}

void Tx11CustomPanel::SetCaption_e(const QString &caption)
{
    m_label->SetCaption_e(caption);
    updateGeometry();
    update();
}

void Tx11CustomPanel::SetFont_a(const QFont &font)
{
    m_label->SetFont_a(font);
    // Runs after the label has taken the pair font, so that the panel's reading direction has the
    // last word on which font shows.
    applyLabelFont();
}

void Tx11CustomPanel::SetFont_e(const QFont &font)
{
    m_label->SetFont_e(font);
    applyLabelFont();
}

void Tx11CustomPanel::SetTextTransparent(bool on)
{
    m_label->SetTransparent(on);
    update();
}

void Tx11CustomPanel::SetTextBackColor(const QColor &color)
{
    m_label->SetColor(color);
    update();
}

void Tx11CustomPanel::SetShowCaption(bool on)
{
    m_showCaption = on;
    m_label->setVisible(on);
}

void Tx11CustomPanel::SetVerticalAlignment(TxVerticalAlignment alignment)
{
    m_verticalAlignment = alignment;
    m_label->SetLayout(LabelLayoutFor(alignment));
    update();
}

void Tx11CustomPanel::SetBevelInner(TxBevelCut cut)
{
    m_bevelInner = cut;
    repaintFrame();
}

void Tx11CustomPanel::SetBevelOuter(TxBevelCut cut)
{
    m_bevelOuter = cut;
    repaintFrame();
}

void Tx11CustomPanel::SetBevelWidth(int width)
{
    // Kept at zero or more, because paintEvent insets by this value and a negative one would make
    // the rectangle grow.
    m_bevelWidth = std::max(width, 0);
    repaintFrame();
}

void Tx11CustomPanel::SetBorderWidth(int width)
{
    m_borderWidth = std::max(width, 0);
    repaintFrame();
}

void Tx11CustomPanel::SetBorderStyle(TxBorderStyle style)
{
    m_borderStyle = style;
    repaintFrame();
}

QRect Tx11CustomPanel::ClientRect() const
{
    return PanelClientRect(size(), m_borderStyle, m_borderWidth, m_bevelWidth, m_bevelOuter, m_bevelInner);
}

void Tx11CustomPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void Tx11CustomPanel::SetParentBackground(bool on)
{
    if (on && m_gradFill)
        return;
    m_parentBackground = on;
    update();
}

void Tx11CustomPanel::SetGradFill(bool on)
{
    m_gradFill = on;
    update();
}

void Tx11CustomPanel::SetColorFrom(const QColor &color)
{
    m_colorFrom = color;
    update();
}

void Tx11CustomPanel::SetColorTo(const QColor &color)
{
    m_colorTo = color;
    update();
}

void Tx11CustomPanel::SetDirection(TxGradDir direction)
{
    m_direction = direction;
    update();
}

void Tx11CustomPanel::BiDiModeChanged(TBiDiMode)
{
    applyLabelFont();
}

QSize Tx11CustomPanel::sizeHint() const
{
    const QSize own = layout() ? QWidget::sizeHint() : QSize(185, 41);
    // Both the fixed default and the layout's wish are widened when the caption needs more room.
    return own.expandedTo(minimumSizeHint());
}

QSize Tx11CustomPanel::minimumSizeHint() const
{
    // The room the frame takes on both sides together, 2 x 2 with the defaults; the caption's
    // least size is added to it.
    const QSize frame = size() - ClientRect().size();
    QSize least = layout() ? QWidget::minimumSizeHint() : QSize(0, 0);
    // Uses the flag rather than the label's visibility, which is false as long as the panel itself
    // has not been shown.
    if (m_showCaption)
        least = least.expandedTo(m_label->minimumSizeHint() + frame);
    return least;
}

void Tx11CustomPanel::layoutLabel()
{
    m_label->setGeometry(ClientRect());
}

void Tx11CustomPanel::applyLabelFont()
{
    const QFont &font = BiDiModeOf(this) == bdRightToLeft ? m_label->Font_a() : m_label->Font_e();
    // Setting an equal font is skipped to spare the label needless work.
    if (m_label->font() != font)
        m_label->setFont(font);
    updateGeometry();
    update();
}

void Tx11CustomPanel::repaintFrame()
{
    // The inset may have changed, so the label is moved first; then the size hints, which include
    // the frame, are announced.
    layoutLabel();
    updateGeometry();
    update();
}

void Tx11CustomPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Shrinks step by step through border, outer bevel, border width and inner bevel, the same
    // parts that PanelClientRect adds up. A change to one needs the same change in the other, or
    // the label will not match the painted area.
    QRect rect = this->rect();
    // Comes first because it covers the whole panel; the frame is drawn over it.
    if (m_gradFill)
        GradientFill(painter, width(), height(), m_direction, m_colorTo, m_colorFrom);
    if (m_borderStyle == bsSingle) {
        painter.setPen(TxColorToQColor(clWindowFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    drawBevel(painter, rect, m_bevelOuter, m_bevelWidth);
    if (!m_parentBackground && m_borderWidth > 0) {
        // Two nested rectangles in one path: under the default odd-even rule the inner one is a
        // hole, so only the band between them is filled.
        QPainterPath ring;
        ring.addRect(rect);
        ring.addRect(rect.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth));
        painter.fillPath(ring, m_color);
    }
    // Applied even when the band was not painted, since the border takes up its room either way.
    rect.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    drawBevel(painter, rect, m_bevelInner, m_bevelWidth);
    if (!m_parentBackground && !m_gradFill)
        painter.fillRect(rect, m_color);
}

void Tx11CustomPanel::resizeEvent(QResizeEvent *event)
{
    layoutLabel();
    QWidget::resizeEvent(event);
}

void Tx11CustomPanel::changeEvent(QEvent *event)
{
    // Reading direction selects between the two fonts, so a change of direction must choose again,
    // as BiDiModeChanged does.
    if (event->type() == QEvent::LayoutDirectionChange)
        applyLabelFont();
    QWidget::changeEvent(event);
}

void Tx11CustomPanel::mousePressEvent(QMouseEvent *event)
{
    // Reached by presses on the frame, on the client area while the caption is hidden, or on
    // children that ignore them. A press on the visible label goes to that label's own handler, so
    // the drag is not started twice.
    if (m_label->Movable() && event->button() == Qt::LeftButton)
        StartFormDrag(this);
    QWidget::mousePressEvent(event);
}

Tx11Panel::Tx11Panel(QWidget *parent) : Tx11CustomPanel(parent)
{}
