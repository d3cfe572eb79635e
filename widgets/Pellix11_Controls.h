#pragma once

// The bilingual standard controls. Each keeps an Arabic and an English caption and font (and,
// for buttons, hint) and shows the member of each pair that matches its reading order
// (widgets/Pellix11_ReadingOrder.h). A form switches language through its Tx11Form, which sets the
// form's reading order; every control that follows it then swaps its caption, font and hint.
//
// Pair setters: SetCaption_a, SetFont_a and SetHint_a store the value and show it at once when
// the control reads right-to-left; the _e setters when it reads any other way.
//
// A reading-order switch shows, by the table:
//   right-to-left: caption and font _a, when the caption _a is not blank; buttons: hint _a
//   left-to-right: caption and font _e, when the caption _e is not blank; buttons: hint _e
//   the mixed orders: nothing (radio button, tab sheet, speed and bit button), or as
//   left-to-right (group box and the members built on TxMixedOrder::AsLeftToRight)
// A blank caption (empty or spaces only) leaves the caption and font in place; a button's
// hint is set even when blank.
//
// One header per family; this one brings them all.

#include "widgets/Pellix11_Controls_Pairs.h"
#include "widgets/Pellix11_Controls_Buttons.h"
#include "widgets/Pellix11_Controls_Pages.h"
#include "widgets/Pellix11_Controls_Popup.h"
