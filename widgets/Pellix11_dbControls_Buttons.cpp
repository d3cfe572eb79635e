/*
 * Connects each button's click to ActionStep from the shared TxDataActionButton base; the three
 * classes differ in their skinned base, the Options they pass and whether they look at the result.
 */
#include "widgets/Pellix11_dbControls_Buttons.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/Fields.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

Tx11dbSpeedButton::Tx11dbSpeedButton(QWidget *parent) : Tx11SpeedButton(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] { ActionStep(); });
}

Tx11dbIconButton::Tx11dbIconButton(QWidget *parent)
    : Tx11IconButton(parent),
      TxDataActionButton(this, Options{false, true})
{
    ::OnClick(this, [this] { ActionStep(); });
}

Tx11dbBitBtn::Tx11dbBitBtn(QWidget *parent) : Tx11BitBtn(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] {
        // ActionStep's result matters only here: false aborts the click, so nothing that waits on
        // it, such as closing a dialog, goes ahead.
        if (!ActionStep())
            AbortClick();
    });
}
