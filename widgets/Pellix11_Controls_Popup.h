#pragma once

// Popup menus shown under the control that opens them.

#include <QMenu>

// ---------------------------------------------------------------------------------------------
// Popup menus under a control
// ---------------------------------------------------------------------------------------------

// The top-left corner of a menu popping up under a control whose top-left corner is at anchor
// (screen coordinates): at (anchor x, anchor y + control height - 1), or for a right-to-left
// menu with its right edge at anchor x + control width.
QPoint PopupMenuPoint(const QPoint &anchor, const QSize &control, const QSize &menu, bool rightToLeft);

// Gives the menu the control's reading order and pops it up under the control (not waiting).
void PopupUnderControl(QWidget *control, QMenu *menu);
