#pragma once

// The library's three data-action buttons (see widgets/Pellix11_dbControls.h).

#include "widgets/AlphaComponentMineDB_DataButtons.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls_Buttons.h"

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

// The library's data buttons share the skinned buttons' protocol, actions and link.
using Tx11dbButtonDataLink = TdsdbButtonDataLinkMod;

// Moves the focus off the editor before acting; a failed Cancel is ignored.
class Tx11dbSpeedButton : public Tx11SpeedButton, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbSpeedButton(QWidget *parent = nullptr);
};

// Acts without moving the focus first; a failed Cancel is shown like any failure.
class Tx11dbIconButton : public Tx11IconButton, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbIconButton(QWidget *parent = nullptr);
};

// Moves the focus off the editor before acting; a failed Cancel is ignored. A failed action
// keeps its dialog open.
class Tx11dbBitBtn : public Tx11BitBtn, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit Tx11dbBitBtn(QWidget *parent = nullptr);
};
