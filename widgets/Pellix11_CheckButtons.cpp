/*
 * Draws and runs a bilingual check box and a speed-button-like icon button. Both leave their
 * geometry to free functions, CheckBoxLayout and IconButtonLayout, which take the reading order as
 * a flag, so painting works from computed places. The check box leaves toggling to QAbstractButton
 * and adds pictures, focus and Enter handling. The icon button replaces the mouse handling: press,
 * move and release drive m_state, the latch m_down is kept beside it, and Click ends the path with
 * a menu or the clicked signal. Grouped buttons find one another through their parent widget and
 * adjust each other directly.
 */
#include "widgets/Pellix11_CheckButtons.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_IniForm.h"

#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

constexpr int kPictureSize = 16;
// The 16 pixel picture plus a gap of 4.
constexpr int kCaptionIndent = 20;

// The four looks of the box: a square with a tick, a rounded box filled when checked, a round
// box with a dot, a square with a filled centre.
void drawBox(QPainter &painter, int style, bool checked)
{
    const QColor frame(0x40, 0x40, 0x60);
    const QColor mark(0x10, 0x30, 0x90);
    // The square boxes have edges on whole pixels and stay sharp without smoothing. The rounded
    // and round ones need it, and their rectangles start at 1.5 so that the one-pixel pen runs
    // through pixel centres.
    painter.setRenderHint(QPainter::Antialiasing, style != 1 && style != 4);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::white);
    switch (style) {
    case 1:
    case 4:
        painter.drawRect(1, 1, 13, 13);
        break;
    case 2:
        painter.setBrush(checked ? mark : QColor(Qt::white));
        painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        break;
    case 3:
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    }
    if (!checked)
        return;
    switch (style) {
    case 1: {
        // The frame was drawn without smoothing; the slanting lines of the tick need it.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{4, 8}, {7, 11}, {12, 4.5}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case 2: {
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{4.5, 8}, {7, 10.5}, {11.5, 5}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case 3:
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawEllipse(QRectF(5, 5, 6, 6));
        break;
    case 4:
        // Covers pixels 4 to 11 inside a frame at 1 and 14, which leaves two white pixels on each
        // side.
        painter.fillRect(4, 4, 8, 8, mark);
        break;
    }
}

QPixmap makePicture(int style, bool checked)
{
    QPixmap picture(kPictureSize, kPictureSize);
    // A new pixmap's contents are undefined, and drawBox does not paint the corners, so they must
    // be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawBox(painter, style, checked);
    return picture;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Check box pictures and layout
// ---------------------------------------------------------------------------------------------

QString CheckBoxPictureName(TxCheckBoxStyles style, bool checked)
{
    return QStringLiteral("CheckBox%1_%2")
        .arg(int(style) + 1)
        .arg(checked ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// The eight pictures are drawn on the first call and kept for later ones. QPixmap needs a running
// GUI application, so this must not be called before one exists. Keys are stored in upper case and
// the name is converted the same way, which is what makes the lookup ignore letter case.
QPixmap CheckBoxPicture(const QString &name)
{
    static QHash<QString, QPixmap> pictures;
    if (pictures.isEmpty()) {
        for (int style = cbsStyle_1; style <= cbsStyle_4; ++style) {
            for (bool checked : {false, true}) {
                const QString key = CheckBoxPictureName(TxCheckBoxStyles(style), checked).toUpper();
                // The enumeration starts at 0, while drawBox numbers its styles from 1.
                pictures.insert(key, makePicture(style + 1, checked));
            }
        }
    }
    return pictures.value(name.toUpper());
}

TxCheckBoxLayout CheckBoxLayout(const QSize &size, bool rightToLeft)
{
    TxCheckBoxLayout layout;
    QRect caption(QPoint(0, 0), size);
    // AlignAbsolute keeps left and right as given; without it a right-to-left painter would mirror
    // the flags that are already chosen for the reading order here.
    const int common = Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextWordWrap;
    if (rightToLeft) {
        // Moves the right edge and leaves the left one in place. At a width of 100 the caption
        // covers x from 0 to 79 and the picture starts at 84.
        caption.setRight(caption.right() - kCaptionIndent);
        layout.picture = QPoint(size.width() - kPictureSize, 0);
        layout.captionFlags = common | Qt::AlignRight;
    } else {
        caption.setLeft(kCaptionIndent);
        layout.picture = QPoint(0, 0);
        layout.captionFlags = common | Qt::AlignLeft;
    }
    layout.caption = caption;
    return layout;
}

// ---------------------------------------------------------------------------------------------
// Tx11CheckBox
// ---------------------------------------------------------------------------------------------

Tx11CheckBox::Tx11CheckBox(QWidget *parent)
    : QAbstractButton(parent),
      TxBiPairControl(this, TxMixedOrder::AsLeftToRight, false)
{
    InstallFontSubstitutions();
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    ResetPairFonts();
    m_look.shade = TxColorToQColor(clGray);
    SetFontColor(TxColorToQColor(clNavy));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // sizeHint measures with the pair font, so the height is taken after the font calls above.
    resize(100, sizeHint().height());
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
    // A click from code takes the focus as a click of the mouse does.
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void Tx11CheckBox::SetStyle(TxCheckBoxStyles style)
{
    m_style = style;
    update();
}

void Tx11CheckBox::SetTextStyle(TxTextStyle style)
{
    m_look.style = style;
    update();
}

void Tx11CheckBox::SetTextShade(const QColor &color)
{
    m_look.shade = color;
    update();
}

void Tx11CheckBox::SetTextShadowPos(int pos)
{
    m_look.shadowPos = pos;
    update();
}

QColor Tx11CheckBox::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

// The colour lives in the widget's palette and not in m_look; paintEvent copies it into the look
// it draws with.
void Tx11CheckBox::SetFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    update();
}

void Tx11CheckBox::ShowCaption(const QString &caption)
{
    // Kept apart from QAbstractButton's text, which would make "&" a shortcut.
    m_caption = caption;
    setAccessibleName(caption);
    updateGeometry();
    update();
}

// Painting and sizing read the pair through this method and not m_caption, so they follow the
// current reading order even where that language's caption is empty.
QString Tx11CheckBox::pairCaption() const
{
    return BiDiModeOf(this) == bdRightToLeft ? Caption_a() : Caption_e();
}

QFont Tx11CheckBox::pairFont() const
{
    return BiDiModeOf(this) == bdRightToLeft ? Font_a() : Font_e();
}

// A caption 60 pixels wide asks for 20 + 60 + 2 = 82 pixels; an empty one asks for the indent
// alone. The height never falls below the picture's 16.
QSize Tx11CheckBox::sizeHint() const
{
    const QFontMetrics metrics(pairFont());
    const QString caption = pairCaption();
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption) + 2;
    return QSize(kCaptionIndent + textWidth, std::max(kPictureSize, metrics.height()));
}

// A layout may squeeze the caption away completely, but not the box picture.
QSize Tx11CheckBox::minimumSizeHint() const
{
    return QSize(kPictureSize, sizeHint().height());
}

void Tx11CheckBox::paintEvent(QPaintEvent *)
{
    const bool rtl = BiDiModeOf(this) == bdRightToLeft;
    const TxCheckBoxLayout layout = CheckBoxLayout(size(), rtl);
    QPainter painter(this);
    painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(pairFont());
    // Works on a copy, so the colour and enabled state are read afresh at each painting and the
    // stored look keeps just the style settings.
    TxTextLook look = m_look;
    look.color = FontColor();
    look.enabled = isEnabled();
    DrawStyledText(painter, layout.caption, layout.captionFlags, pairCaption(), look);
    painter.drawPixmap(layout.picture, CheckBoxPicture(CheckBoxPictureName(m_style, isChecked())));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // initFrom sets the rectangle to the whole widget, so it is narrowed to the caption
        // afterwards.
        option.rect = layout.caption;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void Tx11CheckBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (window()->isVisible())
            focusNextChild();
        // Accepted even when the window is hidden and the focus stays put: an ignored Enter would
        // travel to the parent, where a dialog could press its default button.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Tx11CheckBox::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    // The two languages may differ in caption and font, so a change of reading order can change
    // the size hint as well.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Icon button layout
// ---------------------------------------------------------------------------------------------

TxIconButtonPlaces IconButtonLayout(const QRect &client, int iconSize, const QSize &textSize, TxButtonLayout layout,
                                    int margin, int spacing, bool rightToLeft, const QPoint &pressOffset)
{
    if (rightToLeft && layout == blIconLeft)
        layout = blIconRight;
    else if (rightToLeft && layout == blIconRight)
        layout = blIconLeft;
    const int width = client.width();
    const int height = client.height();
    const int g = iconSize;
    const int tw = textSize.width();
    const int th = textSize.height();
    const bool across = layout == blIconLeft || layout == blIconRight;

    QPoint icon;
    QPoint text;
    if (across) {
        icon.setY((height - g + 1) / 2);
        text.setY((height - th + 1) / 2);
    } else {
        icon.setX((width - g + 1) / 2);
        text.setX((width - tw + 1) / 2);
    }
    // Must come before the margin is worked out: it also turns a negative spacing into 0, so a
    // lone icon is centred and not placed at a third. An icon of 16 in a width of 22 gets the
    // margin (22 - 16 + 1) / 2 = 3.
    if (tw == 0 || g == 0)
        spacing = 0;
    const int length = across ? width : height;
    const int textLength = across ? tw : th;
    // For a length of 100, an icon of 16 and a text of 40: spacing 4 gives the margin (100 - 60 +
    // 1) / 2 = 20, so the text starts at 40. A spacing of -1 gives 44 / 3 = 14 for both, so it
    // starts at 44.
    if (margin == -1) {
        if (spacing < 0) {
            margin = (length - (g + textLength)) / 3;
            spacing = margin;
        } else {
            margin = (length - (g + spacing + textLength) + 1) / 2;
        }
    } else if (spacing < 0) {
        // With the same sizes and a margin of 10, the spacing is (100 - 26 - 40) / 2 = 17, leaving
        // 17 pixels after the text too.
        spacing = (length - (margin + g) - textLength) / 2;
    }

    switch (layout) {
    case blIconLeft:
        icon.setX(margin);
        text.setX(margin + g + spacing);
        break;
    case blIconRight:
        icon.setX(width - margin - g);
        text.setX(icon.x() - spacing - tw);
        break;
    case blIconTop:
        icon.setY(margin);
        text.setY(margin + g + spacing);
        break;
    case blIconBottom:
        icon.setY(height - margin - g);
        text.setY(icon.y() - spacing - th);
        break;
    }
    const QPoint shift = client.topLeft() + pressOffset;
    return TxIconButtonPlaces{icon + shift, QRect(text + shift, textSize)};
}

// ---------------------------------------------------------------------------------------------
// Tx11IconButton
// ---------------------------------------------------------------------------------------------

Tx11IconButton::Tx11IconButton(QWidget *parent)
    : QAbstractButton(parent),
      TxBiButton(this, TxMixedOrder::AsLeftToRight),
      m_color(TxColorToQColor(clBtnFace))
{
    // A click leaves the keyboard focus where it is, for example in the field being edited.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    resize(22, 23);
}

void Tx11IconButton::ShowCaption(const QString &caption)
{
    // Kept apart from QAbstractButton's text, whose shortcut would click without the popup menu.
    m_caption = caption;
    setAccessibleName(caption);
    // Reads m_caption, so it has to follow the assignment.
    updateAccelerator();
    updateGeometry();
    update();
}

void Tx11IconButton::SetGroupIndex(int index)
{
    if (index == m_groupIndex)
        return;
    m_groupIndex = index;
    // The button that joins prevails: if it is down, a down button already in that group is
    // released, and the others take over its AllowAllUp.
    notifyGroup();
}

void Tx11IconButton::SetAllowAllUp(bool allow)
{
    if (allow == m_allowAllUp)
        return;
    m_allowAllUp = allow;
    notifyGroup();
}

void Tx11IconButton::SetDown(bool down)
{
    if (m_groupIndex == 0)
        down = false;
    // Refuses to raise a down button while AllowAllUp is off. Such a button is released when
    // another one in its group goes down, through groupChanged, which does not pass this test.
    if (down == m_down || (m_down && !m_allowAllUp))
        return;
    m_down = down;
    if (down) {
        m_state = bsExclusive;
        update();
        notifyGroup();
    } else {
        m_state = bsUp;
        repaint();
    }
}

void Tx11IconButton::notifyGroup()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    // Direct children only, so buttons with the same index inside a nested panel belong to a
    // different group.
    const auto siblings = parentWidget()->findChildren<Tx11IconButton *>(Qt::FindDirectChildrenOnly);
    for (Tx11IconButton *button : siblings) {
        if (button != this && button->m_groupIndex == m_groupIndex)
            button->groupChanged(this);
    }
}

void Tx11IconButton::groupChanged(const Tx11IconButton *sender)
{
    if (sender->m_down && m_down) {
        // Written directly and not through SetDown, which would refuse the change while AllowAllUp
        // is off and would notify the group again from inside a notification.
        m_down = false;
        m_state = bsUp;
        update();
    }
    m_allowAllUp = sender->m_allowAllUp;
}

void Tx11IconButton::SetFlat(bool flat)
{
    m_flat = flat;
    update();
}

void Tx11IconButton::SetLayout(TxButtonLayout layout)
{
    m_layout = layout;
    updateGeometry();
    update();
}

// No updateGeometry here, because sizeHint does not count the margin.
void Tx11IconButton::SetMargin(int margin)
{
    if (margin < -1)
        return;
    m_margin = margin;
    update();
}

void Tx11IconButton::SetSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void Tx11IconButton::SetTransparent(bool on)
{
    m_transparent = on;
    update();
}

void Tx11IconButton::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void Tx11IconButton::SetIconEnabled(const QIcon &icon)
{
    m_iconEnabled = icon;
    updateGeometry();
    update();
}

// The icon size is always taken from the enabled icon, so a change here cannot alter the size
// hint.
void Tx11IconButton::SetIconDisabled(const QIcon &icon)
{
    m_iconDisabled = icon;
    update();
}

// The mouse handlers do not call those of QAbstractButton, so a mouse click raises clicked by way
// of this method. With a popup menu set, clicked is not raised.
void Tx11IconButton::Click()
{
    if (!isEnabled())
        return;
    if (PopupMenu())
        PopupUnderControl(this, PopupMenu());
    else
        click();
}

int Tx11IconButton::iconSize() const
{
    if (m_iconEnabled.isNull())
        return 0;
    const QList<QSize> sizes = m_iconEnabled.availableSizes();
    // An icon that lists no sizes of its own, as a scalable one may, is drawn at 16. Otherwise the
    // width of the first size serves for both directions.
    return sizes.isEmpty() ? 16 : sizes.constFirst().width();
}

// Measuring and painting share these flags, so the "&" is left out of the measured width just as
// it is left out of the drawn text.
int Tx11IconButton::textFlags() const
{
    return Qt::AlignCenter | Qt::TextShowMnemonic;
}

QSize Tx11IconButton::captionSize() const
{
    if (m_caption.isEmpty())
        return QSize(0, 0);
    return fontMetrics().boundingRect(QRect(0, 0, std::max(width(), 1), 0), textFlags(), m_caption).size();
}

TxIconButtonPlaces Tx11IconButton::Places() const
{
    const QPoint offset = pressedLook() ? QPoint(1, 1) : QPoint(0, 0);
    return IconButtonLayout(rect(), iconSize(), captionSize(), m_layout, m_margin, m_spacing,
                            BiDiModeOf(this) == bdRightToLeft, offset);
}

QSize Tx11IconButton::sizeHint() const
{
    const int g = iconSize();
    // Measured in a rectangle 65536 pixels wide, so the hint does not depend on the button's
    // present width.
    const QSize text = m_caption.isEmpty()
        ? QSize(0, 0)
        : fontMetrics().boundingRect(QRect(0, 0, 1 << 16, 0), textFlags(), m_caption).size();
    const int gap = (g == 0 || text.width() == 0) ? 0 : std::max(m_spacing, 0);
    QSize hint;
    if (m_layout == blIconLeft || m_layout == blIconRight)
        hint = QSize(g + gap + text.width(), std::max(g, text.height()));
    else
        hint = QSize(std::max(g, text.width()), g + gap + text.height());
    // An icon of 16 and a text of 40 x 13 with spacing 4 give 60 x 16, and with the 8 added 68 x
    // 24.
    return (hint + QSize(8, 8)).expandedTo(QSize(22, 23));
}

// Brings m_state in line with the enabled state. Disabling also ends a press in progress, so its
// later release does nothing. On enabling, a latched button returns to bsExclusive because m_down
// outlived the disabled time.
void Tx11IconButton::normaliseState()
{
    if (!isEnabled()) {
        m_state = bsDisabled;
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
    }
}

void Tx11IconButton::drawFace(QPainter &painter)
{
    const bool hot = m_mouseInControl && isEnabled();
    if (!m_transparent)
        painter.fillRect(rect(), m_color);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    option.state |= pressedLook() ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hot)
        option.state |= QStyle::State_MouseOver;
    if (!m_flat)
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    else if (hot || pressedLook())
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    // Drawn after the panel, which would otherwise cover it, and 2 pixels in so that the frame
    // stays visible. A flat button under the mouse goes without the pattern and shows its hot
    // panel.
    if (m_state == bsExclusive && !(m_flat && hot)) {
        QBrush pattern(palette().color(QPalette::Light), Qt::Dense4Pattern);
        painter.fillRect(rect().adjusted(2, 2, -2, -2), pattern);
    }
}

void Tx11IconButton::paintEvent(QPaintEvent *)
{
    // First, because the choice of icon, the face and the press offset all depend on m_state.
    normaliseState();
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    drawFace(painter);
    const TxIconButtonPlaces places = Places();
    const QIcon &icon = m_state == bsDisabled ? m_iconDisabled : m_iconEnabled;
    // The size comes from the enabled icon, so without one the disabled icon is not drawn either.
    const int g = iconSize();
    if (!icon.isNull() && g > 0)
        icon.paint(&painter, QRect(places.icon, QSize(g, g)));
    if (m_caption.isEmpty())
        return;
    painter.setFont(font());
    TxTextLook look;
    look.color = palette().color(QPalette::ButtonText);
    look.enabled = isEnabled();
    DrawStyledText(painter, places.text, textFlags(), m_caption, look);
}

void Tx11IconButton::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        normaliseState();
        update();
    }
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void Tx11IconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // Left unaccepted so that the parent can handle it, for instance a right click.
        event->ignore();
        return;
    }
    if (m_state != bsExclusive) {
        m_state = bsDown;
        repaint();
    }
    // Marks a press that began on this button; moves and releases without it are ignored.
    m_dragging = true;
    event->accept();
}

void Tx11IconButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    // Outside the button the state falls back to where it rests, latched or up, and inside it
    // shows as pressed again. A latched button keeps its look throughout.
    TxButtonState state = m_down ? bsExclusive : bsUp;
    if (inside && !m_down)
        state = bsDown;
    if (state != m_state) {
        m_state = state;
        update();
    }
}

void Tx11IconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const bool doClick = rect().contains(event->position().toPoint());
    if (m_groupIndex == 0) {
        m_state = bsUp;
        update();
    } else if (doClick) {
        // May be refused, so the state below is taken from m_down and not from the requested
        // value.
        SetDown(!m_down);
        // A down button that may not be raised stays latched.
        m_state = m_down ? bsExclusive : bsUp;
        update();
    } else {
        m_state = m_down ? bsExclusive : bsUp;
        update();
    }
    // Comes last, so a handler that asks for Down() or State() already sees the result of the
    // click. It runs even when the latch did not change.
    if (doClick)
        Click();
}

void Tx11IconButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event, so it is treated as a press;
    // otherwise the second release would not count as a click. m_down still holds what the first
    // click left.
    mousePressEvent(event);
    if (m_down && OnDblClick)
        OnDblClick();
}

void Tx11IconButton::enterEvent(QEnterEvent *event)
{
    // Recorded whether or not the button is enabled, so the hot look is right if it is enabled
    // under the mouse.
    m_mouseInControl = true;
    if (m_flat && isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void Tx11IconButton::leaveEvent(QEvent *event)
{
    m_mouseInControl = false;
    if (m_flat && isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

void Tx11IconButton::updateAccelerator()
{
    // A caption "&Save" gives Alt+S, and one without a marked letter gives an empty sequence,
    // which removes the shortcut. An existing shortcut is kept and given the new key, so activated
    // is connected once.
    const QKeySequence key = QKeySequence::mnemonic(m_caption);
    if (key.isEmpty()) {
        delete m_accelerator;
        m_accelerator = nullptr;
        return;
    }
    if (!m_accelerator) {
        m_accelerator = new QShortcut(this);
        connect(m_accelerator, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                Click();
        });
    }
    m_accelerator->setKey(key);
}
