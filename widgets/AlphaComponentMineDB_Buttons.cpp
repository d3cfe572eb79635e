/*
 * Builds the skinned buttons and swaps their caption and tooltip when the reading order changes.
 * Both BiDiModeChanged overrides ask ChoosePair which texts to show and touch only what it hands
 * back. The push button is the bitmap button with another skin section, passed through the
 * protected constructor.
 */
#include "widgets/AlphaComponentMineDB_Buttons.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Widgets.h"

#include <QEvent>

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

TsSpeedButtonMod::TsSpeedButtonMod(QWidget *parent)
    : QToolButton(parent),
      TxBiButton(this, TxMixedOrder::Ignore),
      TxSkinned(this, QStringLiteral("SPEEDBUTTON"), true)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TsSpeedButtonMod::BiDiModeChanged(TBiDiMode mode)
{
    // Caption and hint are chosen separately and each may be missing, so a blank caption can leave
    // the old one standing while the hint still changes.
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

void TsSpeedButtonMod::changeEvent(QEvent *event)
{
    // QToolButton knows nothing of the pairs, so its change events are handed to them here before
    // its own handling.
    PairChangeEvent(event);
    QToolButton::changeEvent(event);
}

TsBitBtnMod::TsBitBtnMod(QWidget *parent) : TsBitBtnMod(parent, QStringLiteral("BITBTN"))
{}

TsBitBtnMod::TsBitBtnMod(QWidget *parent, const QString &section)
    : Tx11CustomBitBtn(parent),
      TxSkinned(this, section, true)
{
    // Runs after the base constructor, so a cursor set there is dropped and the button shows its
    // parent's.
    unsetCursor();
}

void TsBitBtnMod::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

TsButtonMod::TsButtonMod(QWidget *parent) : TsBitBtnMod(parent, QStringLiteral("BUTTON_HUGE"))
{}
