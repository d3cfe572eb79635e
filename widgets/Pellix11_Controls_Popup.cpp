/*
 * Places a menu under a control, lined up with the side its reading order starts from.
 */
#include "widgets/Pellix11_Controls_Popup.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix90.h"

#include <QMenu>

// ---------------------------------------------------------------------------------------------
// Popup menus
// ---------------------------------------------------------------------------------------------

QPoint PopupMenuPoint(const QPoint &anchor, const QSize &control, const QSize &menu, bool rightToLeft)
{
    // A control of 80 x 25 at (100, 200) gives y = 224, its last pixel row; a menu 150 wide starts
    // at x = 100, or at 30 when right-to-left.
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
    SetBiDiMode(menu, mode);
    const QPoint anchor = control->mapToGlobal(QPoint(0, 0));
    // The size hint is used because the menu gets its real size only when shown.
    menu->popup(PopupMenuPoint(anchor, control->size(), menu->sizeHint(), mode == bdRightToLeft));
}
