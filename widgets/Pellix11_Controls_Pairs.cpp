/*
 * Keeps two captions, fonts and hints for a control and shows those that fit its reading order. A
 * setter stores its value and shows it at once only if its side is the current one. A layout
 * direction change goes through PairChangeEvent and BiDiModeChanged to ChoosePair, and the members
 * set in its result are then applied. Buttons add the tooltip and a hot key, which they give up on
 * destruction.
 */
#include "widgets/Pellix11_Controls_Pairs.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix90.h"

// ---------------------------------------------------------------------------------------------
// The pair rules
// ---------------------------------------------------------------------------------------------

TxPairChoice ChoosePair(const TxBiPairs &pairs, TBiDiMode mode, TxMixedOrder mixed, bool withHints)
{
    TxPairChoice choice;
    const bool mixedOrder = mode != bdRightToLeft && mode != bdLeftToRight;
    // The empty choice makes BiDiModeChanged leave the control untouched.
    if (mixedOrder && mixed == TxMixedOrder::Ignore)
        return choice;
    const bool arabic = mode == bdRightToLeft;
    const QString &caption = arabic ? pairs.Caption_a : pairs.Caption_e;
    // Caption and font go together: with a blank Caption_a, a switch to bdRightToLeft keeps both
    // as they are shown. The hint below is taken even when empty, which clears the tooltip.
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
    // Reads the widget's font, so the Qt base class has to be constructed before this one.
    ResetPairFonts();
}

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
    // Every mode but bdRightToLeft counts as this side, the mixed ones included.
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

void TxBiPairControl::PairChangeEvent(const QEvent *event)
{
    // Qt sends this event once the widget has its new direction, so the mode is read from the
    // widget itself.
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(m_self));
}

// ---------------------------------------------------------------------------------------------
// TxBiButton
// ---------------------------------------------------------------------------------------------

TxBiButton::TxBiButton(QWidget *self, TxMixedOrder mixed) : TxBiPairControl(self, mixed, true)
{}

TxBiButton::~TxBiButton()
{
    // The handler that SetHotKey registers captures this, so the registry must drop it before the
    // object is gone.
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
    // A hint already shown stays; only a blank tooltip takes the key's text.
    if (IsBlank(Self()->toolTip()))
        Self()->setToolTip(key.toString(QKeySequence::NativeText));
    TxHotKeys::Join(Self(), key, [this] { HotKeyPressed(); });
}
