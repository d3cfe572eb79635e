/*
 * Builds a tool button whose caption and font follow the reading order and which passes the focus
 * on after a click. Mouse and key releases run Qt's own handling inside ClickThen, which watches
 * m_clicked to learn whether a click came of it; the shortcut goes through Click instead. Layout
 * direction changes arrive in changeEvent and lead to BiDiModeChanged.
 */
#include "widgets/Pellix60_SpeedButton.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix90.h"

#include <QKeyEvent>
#include <QMouseEvent>

Tx60SpeedButton::Tx60SpeedButton(QWidget *parent)
    : QToolButton(parent),
      TxBiPairControl(this, TxMixedOrder::Ignore, false),
      TxMirroredAnchors(this)
{
    QFont bold = font();
    bold.setBold(true);
    m_pairs.Font_e = bold;
    setCursor(HandCursor());
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Connected before any outside handler, so the flag is already set when those run.
    connect(this, &QAbstractButton::clicked, this, [this] { m_clicked = true; });
}

Tx60SpeedButton::~Tx60SpeedButton()
{
    TxHotKeys::Leave(this);
}

void Tx60SpeedButton::SetHotKey(const QKeySequence &key)
{
    m_hotKey = key;
    if (IsBlank(toolTip()))
        setToolTip(key.toString(QKeySequence::NativeText));
    TxHotKeys::Join(this, key, [this] { Click(); });
}

void Tx60SpeedButton::Click()
{
    click();
    FocusAfterClick();
}

void Tx60SpeedButton::FocusAfterClick()
{
    // A control that cannot take the focus now (hidden, disabled) simply does not get it.
    if (m_focusControl)
        m_focusControl->setFocus(Qt::OtherFocusReason);
}

template <class Handler>
void Tx60SpeedButton::ClickThen(Handler handler)
{
    // Cleared first, so a release that makes no click, such as one outside the button, moves no
    // focus. A clicked handler may destroy the button, hence the guarded pointer is tested before
    // m_clicked is read.
    m_clicked = false;
    QPointer<Tx60SpeedButton> self(this);
    handler();
    if (self && m_clicked)
        FocusAfterClick();
}

void Tx60SpeedButton::ShowPair(TBiDiMode mode)
{
    if (mode != bdLeftToRight && mode != bdRightToLeft)
        return;
    // One blank caption is enough to leave both text and font as they are.
    if (IsBlank(m_pairs.Caption_a) || IsBlank(m_pairs.Caption_e))
        return;
    const bool arabic = mode == bdRightToLeft;
    ShowCaption(arabic ? m_pairs.Caption_a : m_pairs.Caption_e);
    ApplyFont(arabic ? m_pairs.Font_a : m_pairs.Font_e);
}

void Tx60SpeedButton::BiDiModeChanged(TBiDiMode mode)
{
    ShowPair(mode);
    FollowReadingOrder(mode);
}

void Tx60SpeedButton::changeEvent(QEvent *event)
{
    // A direction taken over from a new parent counts as a new reading order.
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(this));
    QToolButton::changeEvent(event);
}

void Tx60SpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    ClickThen([&] { QToolButton::mouseReleaseEvent(event); });
}

void Tx60SpeedButton::keyReleaseEvent(QKeyEvent *event)
{
    ClickThen([&] { QToolButton::keyReleaseEvent(event); });
}
