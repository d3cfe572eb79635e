/*
 * Turns mouse releases, hot keys and checked states into the actions of the radio, speed and bit
 * buttons. A completed left click opens the popup menu if there is one; otherwise Qt emits clicked
 * and the handlers run. On a bit button a slot kept at the end of clicked then ends the modal
 * dialog, and m_clickAborted, set by OnClick when a handler raises, cancels that step for one
 * click. Changes of reading order pass through changeEvent to the shared pair logic.
 */
#include "widgets/Pellix11_Controls_Buttons.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Controls_Popup.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix90.h"

#include <QDialog>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <utility>

namespace {

// True when the release ends a click of the left button on the button.
bool releaseClicks(QAbstractButton *button, const QMouseEvent *event, bool hit)
{
    return event->button() == Qt::LeftButton && button->isDown() && hit;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tx11RadioButton
// ---------------------------------------------------------------------------------------------

TxLinkedControl::TxLinkedControl(QAbstractButton *button) : m_button(button)
{
    // toggled also fires when a sibling unchecks this button, which clicked would not report.
    QObject::connect(button, &QAbstractButton::toggled, button, [this](bool checked) {
        if (m_control)
            m_control->setEnabled(checked);
    });
}

void TxLinkedControl::SetControl(QWidget *control)
{
    // The control linked before is simply let go and keeps the enabled state it last had.
    m_control = control;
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
    // Refreshing before Qt paints lets this very paint draw the pair's caption and font.
    BiDiModeChanged(BiDiModeOf(this));
    QRadioButton::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx11SpeedButton
// ---------------------------------------------------------------------------------------------

Tx11SpeedButton::Tx11SpeedButton(QWidget *parent) : QToolButton(parent), TxBiButton(this, TxMixedOrder::Ignore)
{
    setCursor(HandCursor());
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void Tx11SpeedButton::Click()
{
    // This comes before both branches, so a menu opens with the focus already moved, just as a
    // click does.
    TakeFocusFromFormEditor(this);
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
    if (!releaseClicks(this, event, hitButton(event->position().toPoint()))) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    // Qt's release handling below emits clicked, so the focus has to move before it.
    TakeFocusFromFormEditor(this);
    if (!PopupMenu()) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    // No clicked follows on this path, so the button has to be raised by hand.
    setDown(false);
    event->accept();
    PopupUnderControl(this, PopupMenu());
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
    // Layout and reading order work as an exclusive or: blGlyphLeft gives false when read
    // left-to-right and true when read right-to-left.
    return (m_layout == blGlyphRight) != (BiDiModeOf(this) == bdRightToLeft);
}

void Tx11CustomBitBtn::Click()
{
    if (PopupMenu())
        PopupUnderControl(this, PopupMenu());
    else
        click();
}

void Tx11CustomBitBtn::HotKeyPressed()
{
    // The dialog is ended directly, without emitting clicked, so handlers connected to it do not
    // run for the key.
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
    // Without a menu Qt handles the release whole, including the clicked signal that leads to the
    // modal result.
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
    // The change is made in the option alone; the widget's layout direction stays as it is.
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
    // Guards against recursion: connecting to clicked below calls connectNotify, which would
    // otherwise come straight back here.
    m_reconnecting = true;
    if (m_afterClickConnection)
        disconnect(m_afterClickConnection);
    // Suppose a first click raises: the flag is true, exchange returns true and resets it, and the
    // dialog stays. A second click that succeeds reads false and goes on to AfterClickHandlers.
    m_afterClickConnection = connect(this, &QAbstractButton::clicked, this, [this] {
        // A handler before this one that raised ends the click here.
        if (!std::exchange(m_clickAborted, false))
            AfterClickHandlers();
    });
    m_reconnecting = false;
}

// Overriding this changes what follows the handlers; an override that leaves out the base call
// also drops the modal result.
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
    // A refusal from CloseQuery leaves the dialog open, and the button can be clicked again.
    if (Tx11Form *controller = Tx11Form::Of(dialog); controller && !controller->CloseQuery())
        return;
    // done hides the dialog and makes its exec return the modal result.
    dialog->done(m_modalResult);
}

QMetaObject::Connection OnClick(QAbstractButton *button, std::function<void()> handler)
{
    // The button serves as context object, so the handler is released with it and is not called
    // afterwards.
    return QObject::connect(button, &QAbstractButton::clicked, button, [button, handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            if (auto *bitButton = qobject_cast<Tx11CustomBitBtn *>(button))
                bitButton->AbortClick();
            // This takes no argument and works on the exception being handled, so it has to be
            // called inside the catch block.
            ShowCurrentException();
        }
    });
}

// The base constructor is protected; this public one makes the standard bit button available to
// forms.
Tx11BitBtn::Tx11BitBtn(QWidget *parent) : Tx11CustomBitBtn(parent)
{}
