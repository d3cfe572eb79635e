/*
 * Shows one side of a caption, font and hint pair on a control, chosen by its reading order, and
 * carries out button clicks. A setter stores its value in the control's pairs and shows it at once
 * if that side is being read. A change of layout direction travels from changeEvent to
 * BiDiModeChanged, where ChoosePair selects the values and ShowCaption, ApplyFont and setToolTip
 * put them on the widget. On a bit button the clicked handlers run first, then a trailing slot
 * applies the modal result unless OnClick has marked the click as aborted.
 */
#include "widgets/Pellix11_Controls.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix90.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <utility>

namespace {

// True when the release ends a click of the left button on the button.
bool releaseClicks(QAbstractButton *button, const QMouseEvent *event, bool hit)
{
    // The down state must be read before Qt's own release handling, which clears it.
    return event->button() == Qt::LeftButton && button->isDown() && hit;
}

// The tab widget a page stands in: page -> stacked widget -> tab widget.
QTabWidget *tabWidgetOf(QWidget *page)
{
    // A page without a parent ends here as well: qobject_cast turns null into null, so the caller
    // gets nullptr for a page that stands in no tab widget yet.
    QWidget *stack = page->parentWidget();
    if (!qobject_cast<QStackedWidget *>(stack))
        return nullptr;
    return qobject_cast<QTabWidget *>(stack->parentWidget());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The pair rules
// ---------------------------------------------------------------------------------------------

TxPairChoice ChoosePair(const TxBiPairs &pairs, TBiDiMode mode, TxMixedOrder mixed, bool withHints)
{
    // A field left unset tells BiDiModeChanged to leave that part of the control alone, so the
    // empty choice returned for an ignored mixed order changes nothing.
    TxPairChoice choice;
    const bool mixedOrder = mode != bdRightToLeft && mode != bdLeftToRight;
    if (mixedOrder && mixed == TxMixedOrder::Ignore)
        return choice;
    // A mixed order that gets this far counts as not Arabic and takes the _e values.
    const bool arabic = mode == bdRightToLeft;
    const QString &caption = arabic ? pairs.Caption_a : pairs.Caption_e;
    // Caption and font go together, the hint stands apart: reading right-to-left with a Caption_a
    // of two spaces and a Hint_a of "Save", the choice holds the hint alone.
    if (!IsBlank(caption)) {
        choice.caption = caption;
        choice.font = arabic ? pairs.Font_a : pairs.Font_e;
    }
    if (withHints)
        choice.hint = arabic ? pairs.Hint_a : pairs.Hint_e;
    return choice;
}

// ---------------------------------------------------------------------------------------------
// TxBiPairControl
// ---------------------------------------------------------------------------------------------

TxBiPairControl::TxBiPairControl(QWidget *self, TxMixedOrder mixed, bool withHints)
    : m_self(self),
      m_mixed(mixed),
      m_withHints(withHints)
{
    // This reads the widget's font, so the Qt base must be constructed before this one; the
    // controls name it first among their bases.
    ResetPairFonts();
}

// Both sides start from the font the widget has now. A control that changes its own font while
// being constructed has to call this again, or the pairs keep the earlier font.
void TxBiPairControl::ResetPairFonts()
{
    m_pairs.Font_a = m_self->font();
    m_pairs.Font_e = m_self->font();
}

void TxBiPairControl::ApplyFont(const QFont &font)
{
    // Only a different font is set, so a control whose pair fonts are its default font keeps
    // following its parent's font.
    if (m_self->font() != font)
        m_self->setFont(font);
}

// Unlike a reading-order switch, which skips a blank caption, the setter shows the text it is
// given even when blank, provided the right-to-left side is on view.
void TxBiPairControl::SetCaption_a(const QString &caption)
{
    m_pairs.Caption_a = caption;
    if (ReadsRightToLeft())
        ShowCaption(caption);
    m_self->update();
}

void TxBiPairControl::SetCaption_e(const QString &caption)
{
    m_pairs.Caption_e = caption;
    if (!ReadsRightToLeft())
        ShowCaption(caption);
    m_self->update();
}

void TxBiPairControl::SetFont_a(const QFont &font)
{
    m_pairs.Font_a = font;
    if (ReadsRightToLeft())
        ApplyFont(font);
    m_self->update();
}

void TxBiPairControl::SetFont_e(const QFont &font)
{
    m_pairs.Font_e = font;
    if (!ReadsRightToLeft())
        ApplyFont(font);
    m_self->update();
}

// Applies just the fields ChoosePair filled in. Tx11RadioButton also calls this from each paint,
// so it has to settle when nothing differs.
void TxBiPairControl::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, m_mixed, m_withHints);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.font)
        ApplyFont(*choice.font);
    if (choice.hint)
        m_self->setToolTip(*choice.hint);
}

// Setting a font in BiDiModeChanged sends a FontChange event back through the same changeEvent;
// reacting to the direction change alone keeps that from starting the pair logic again.
void TxBiPairControl::PairChangeEvent(const QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(m_self));
}

// ---------------------------------------------------------------------------------------------
// TxBiButton
// ---------------------------------------------------------------------------------------------

TxBiButton::TxBiButton(QWidget *self, TxMixedOrder mixed) : TxBiPairControl(self, mixed, true)
{}

// Bases are destroyed in reverse order, so the Qt button, named first, still exists here and
// Self() is usable. The callback handed to Join captures this, so the button has to leave before
// it is gone.
TxBiButton::~TxBiButton()
{
    TxHotKeys::Leave(Self());
}

void TxBiButton::SetHint_a(const QString &hint)
{
    m_pairs.Hint_a = hint;
    if (ReadsRightToLeft())
        Self()->setToolTip(hint);
}

void TxBiButton::SetHint_e(const QString &hint)
{
    m_pairs.Hint_e = hint;
    if (!ReadsRightToLeft())
        Self()->setToolTip(hint);
}

void TxBiButton::SetHotKey(const QKeySequence &key)
{
    m_hotKey = key;
    // The key's text fills in for a missing hint only; a tooltip already set stays. A later switch
    // to either pure reading order replaces it with the hint of that side.
    if (IsBlank(Self()->toolTip()))
        Self()->setToolTip(key.toString(QKeySequence::NativeText));
    // HotKeyPressed is virtual, so each button class decides what its key does.
    TxHotKeys::Join(Self(), key, [this] { HotKeyPressed(); });
}

// ---------------------------------------------------------------------------------------------
// Tx11RadioButton
// ---------------------------------------------------------------------------------------------

TxLinkedControl::TxLinkedControl(QAbstractButton *button) : m_button(button)
{
    // With the button as context object the connection ends with the button. The lambda holds
    // this, so the link object must stay at its address for as long as the button can toggle.
    QObject::connect(button, &QAbstractButton::toggled, button, [this](bool checked) {
        if (m_control)
            m_control->setEnabled(checked);
    });
}

void TxLinkedControl::SetControl(QWidget *control)
{
    m_control = control;
    // toggled reports changes only, so the present state has to be applied here by hand.
    if (m_control)
        m_control->setEnabled(m_button->isChecked());
}

Tx11RadioButton::Tx11RadioButton(QWidget *parent)
    : QRadioButton(parent),
      TxBiPairControl(this, TxMixedOrder::Ignore, false)
{}

void Tx11RadioButton::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QRadioButton::changeEvent(event);
}

void Tx11RadioButton::paintEvent(QPaintEvent *event)
{
    // This does not repaint endlessly: setText ignores an equal text and ApplyFont an equal font,
    // so the next paint finds nothing left to change.
    BiDiModeChanged(BiDiModeOf(this));
    QRadioButton::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx11GroupBox
// ---------------------------------------------------------------------------------------------

Tx11GroupBox::Tx11GroupBox(QWidget *parent)
    : QGroupBox(parent),
      TxBiPairControl(this, TxMixedOrder::AsLeftToRight, false)
{}

void Tx11GroupBox::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QGroupBox::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx11SpeedButton
// ---------------------------------------------------------------------------------------------

Tx11SpeedButton::Tx11SpeedButton(QWidget *parent) : QToolButton(parent), TxBiButton(this, TxMixedOrder::Ignore)
{
    setCursor(HandCursor());
    // Qt's default style shows the icon alone, which would hide the caption of a button that has
    // an icon.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void Tx11SpeedButton::Click()
{
    // The focus moves before the menu is looked up, so whatever the editor does on losing it has
    // already taken effect when the menu opens or the click runs.
    focusOff();
    if (PopupMenu())
        PopupUnderControl(this, PopupMenu());
    else
        click();
}

void Tx11SpeedButton::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QToolButton::changeEvent(event);
}

void Tx11SpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Other buttons, and a release after dragging off the button, go to Qt unchanged and leave the
    // focus where it is.
    if (!releaseClicks(this, event, hitButton(event->position().toPoint()))) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    focusOff();
    if (!PopupMenu()) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    // Qt's release handling is bypassed for a menu, so the pressed look is undone here and clicked
    // is not emitted.
    setDown(false);
    event->accept();
    PopupUnderControl(this, PopupMenu());
}

void Tx11SpeedButton::focusOff()
{
    if (isWindow())
        return;
    QWidget *form = ParentForm(this);
    QWidget *focused = QApplication::focusWidget();
    // Focus resting on the form itself, or outside it, is left alone; only a widget inside this
    // form has to give it up.
    if (!form || !focused || focused == form || !form->isAncestorOf(focused))
        return;
    // The form itself takes the focus: the editor gets its focus-out (and finishes its
    // editing) now, before the click.
    form->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Tx11CustomBitBtn, Tx11BitBtn
// ---------------------------------------------------------------------------------------------

Tx11CustomBitBtn::Tx11CustomBitBtn(QWidget *parent) : QPushButton(parent), TxBiButton(this, TxMixedOrder::Ignore)
{
    setCursor(HandCursor());
    connectAfterClickHandlers();
}

void Tx11CustomBitBtn::SetLayout(TxGlyphLayout layout)
{
    m_layout = layout;
    update();
}

bool Tx11CustomBitBtn::GlyphOnRight() const
{
    // The two conditions cancel out: blGlyphRight read right-to-left gives true != true, so the
    // glyph is on the left. A mixed order does not mirror.
    return (m_layout == blGlyphRight) != (BiDiModeOf(this) == bdRightToLeft);
}

void Tx11CustomBitBtn::Click()
{
    if (PopupMenu())
        PopupUnderControl(this, PopupMenu());
    else
        click();
}

// A modal result takes precedence over the popup menu and the clicked handlers, neither of which
// runs in that case.
void Tx11CustomBitBtn::HotKeyPressed()
{
    if (m_modalResult != 0)
        applyModalResult();
    else
        Click();
}

void Tx11CustomBitBtn::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QPushButton::changeEvent(event);
}

void Tx11CustomBitBtn::mouseReleaseEvent(QMouseEvent *event)
{
    if (!PopupMenu() || !releaseClicks(this, event, hitButton(event->position().toPoint()))) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    setDown(false);
    event->accept();
    PopupUnderControl(this, PopupMenu());
}

void Tx11CustomBitBtn::paintEvent(QPaintEvent *event)
{
    if (icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style draws the icon on the leading side of the option's direction; the direction
    // chosen here puts it on the glyph's side. The caption is centred either way.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // This must follow initStyleOption, which fills in the widget's own direction.
    option.direction = GlyphOnRight() ? Qt::RightToLeft : Qt::LeftToRight;
    painter.drawControl(QStyle::CE_PushButton, option);
}

void Tx11CustomBitBtn::connectNotify(const QMetaMethod &signal)
{
    QPushButton::connectNotify(signal);
    // What follows the handlers is the last handler of clicked: every handler connected later
    // moves it to the end again.
    if (!m_reconnecting && signal == QMetaMethod::fromSignal(&QAbstractButton::clicked))
        connectAfterClickHandlers();
}

void Tx11CustomBitBtn::connectAfterClickHandlers()
{
    // The connect below triggers connectNotify for clicked again; the flag stops that from calling
    // this method without end.
    m_reconnecting = true;
    if (m_afterClickConnection)
        disconnect(m_afterClickConnection);
    // Qt calls slots in the order they were connected, so this one runs last. exchange clears the
    // flag as it reads it: a click whose handler raised skips the modal result, and the next click
    // starts afresh.
    m_afterClickConnection = connect(this, &QAbstractButton::clicked, this, [this] {
        // A handler before this one that raised ends the click here.
        if (!std::exchange(m_clickAborted, false))
            AfterClickHandlers();
    });
    m_reconnecting = false;
}

void Tx11CustomBitBtn::AfterClickHandlers()
{
    if (m_modalResult != 0)
        applyModalResult();
}

void Tx11CustomBitBtn::applyModalResult()
{
    if (isWindow())
        return;
    auto *dialog = qobject_cast<QDialog *>(ParentForm(this));
    // Only a dialog shown modally ends with a result; on any other form the result is dropped.
    if (!dialog || !dialog->isModal() || !dialog->isVisible())
        return;
    // CloseQuery is asked only once the dialog is known to be able to end; a dialog without a
    // Tx11Form closes unasked.
    if (Tx11Form *controller = Tx11Form::Of(dialog); controller && !controller->CloseQuery())
        return;
    dialog->done(m_modalResult);
}

QMetaObject::Connection OnClick(QAbstractButton *button, std::function<void()> handler)
{
    return QObject::connect(button, &QAbstractButton::clicked, button, [button, handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            // The exception stops here, so handlers connected after this one still run; only the
            // step behind them is skipped. Other kinds of button have no such step.
            if (auto *bitButton = qobject_cast<Tx11CustomBitBtn *>(button))
                bitButton->AbortClick();
            ShowCurrentException();
        }
    });
}

Tx11BitBtn::Tx11BitBtn(QWidget *parent) : Tx11CustomBitBtn(parent)
{}

// ---------------------------------------------------------------------------------------------
// Tx11TabSheet, Tx11PageControl
// ---------------------------------------------------------------------------------------------

Tx11TabSheet::Tx11TabSheet(QWidget *parent) : QWidget(parent), TxBiPairControl(this, TxMixedOrder::Ignore, false)
{
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    // The base recorded the pair fonts before the line above changed the font; without this, a
    // switch would bring the earlier font back.
    ResetPairFonts();
}

void Tx11TabSheet::ShowCaption(const QString &caption)
{
    // Kept even without a tab, because AddPage takes the tab's text from Caption().
    m_caption = caption;
    if (QTabWidget *tabs = tabWidgetOf(this)) {
        const int index = tabs->indexOf(this);
        if (index >= 0)
            tabs->setTabText(index, caption);
    }
}

void Tx11TabSheet::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QWidget::changeEvent(event);
}

Tx11PageControl::Tx11PageControl(QWidget *parent) : QTabWidget(parent)
{}

// Returns the new tab's index, or -1 for a null page.
int Tx11PageControl::AddPage(Tx11TabSheet *page)
{
    return page ? addTab(page, page->Caption()) : -1;
}

// Null for an index out of range and for a page that is no Tx11TabSheet.
Tx11TabSheet *Tx11PageControl::Page(int index) const
{
    return qobject_cast<Tx11TabSheet *>(widget(index));
}

Tx11TabSheet *Tx11PageControl::ActivePage() const
{
    return qobject_cast<Tx11TabSheet *>(currentWidget());
}

// ---------------------------------------------------------------------------------------------
// Popup menus
// ---------------------------------------------------------------------------------------------

QPoint PopupMenuPoint(const QPoint &anchor, const QSize &control, const QSize &menu, bool rightToLeft)
{
    // The menu's top row overlaps the control's bottom row. For an anchor of (100, 50), a control
    // of 80 by 25 and a menu 120 wide, y is 74 and x is 100, or 60 when right-to-left, which lines
    // up both right edges at 180.
    const int y = anchor.y() + control.height() - 1;
    if (rightToLeft)
        return QPoint(anchor.x() + control.width() - menu.width(), y);
    return QPoint(anchor.x(), y);
}

void PopupUnderControl(QWidget *control, QMenu *menu)
{
    if (!control || !menu)
        return;
    const TBiDiMode mode = BiDiModeOf(control);
    // The direction is set before the menu is measured and shown.
    SetBiDiMode(menu, mode);
    const QPoint anchor = control->mapToGlobal(QPoint(0, 0));
    // The size hint is used because a menu not yet shown may have no final size. popup returns at
    // once, without waiting for a choice.
    menu->popup(PopupMenuPoint(anchor, control->size(), menu->sizeHint(), mode == bdRightToLeft));
}
