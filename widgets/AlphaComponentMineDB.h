#pragma once

// The skinned bilingual buttons and panels: the screens' caption bars and tool bars (gradient
// panels), the main and login forms' buttons and the cash books' search button. Each keeps an
// Arabic and an English caption, hint and font beside the visible ones and shows one set when
// its reading order changes (widgets/Pellix11_Controls.h). Buttons switch caption and hint but keep
// their font; panels switch caption and font but keep their hint. Only right-to-left and
// left-to-right switch anything; the mixed orders change nothing. A blank caption (empty or
// spaces and control characters only) never replaces the shown caption (nor, for panels, the
// font); a button's hint is replaced even by a blank one.
//
// The data-action buttons (TsDBSpeedButtonMod, TsDBButtonMod) add a data set operation to a
// click and enable themselves from the data set's state; the protocol they share with the
// library's own data buttons (widgets/Pellix11_dbControls.h) is here, its rules as functions
// that need no window.
//
// Skins are style sheets. Every control carries its skin section as the dynamic property
// "skinSection" (e.g. QPushButton[skinSection="BUTTON_HUGE"] in a skin's sheet), and the look
// the appearance settings give it (colours, gradient, hover colour, corner radius) is a
// TxSkinLook that overrides the skin for that control.
//
// One header per family; this one brings them all.

#include "widgets/AlphaComponentMineDB_Skin.h"
#include "widgets/AlphaComponentMineDB_Buttons.h"
#include "widgets/AlphaComponentMineDB_Panels.h"
#include "widgets/AlphaComponentMineDB_DataButtons.h"
