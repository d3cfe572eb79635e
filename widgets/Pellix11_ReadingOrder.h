#pragma once

// The reading order of windows and controls. Every widget has one of four reading orders; Qt's
// layout direction (which mirrors layouts and aligns text) is derived from it. A widget either
// has a reading order of its own or follows its parent's; windows without one of their own
// follow the application.
//
// Setting a widget's reading order tells the widget and every child that follows it (at any
// depth, in child order, stopping at children with a reading order of their own) through
// TxBiDiAware, so that bilingual controls show the caption, font and hint of the new order.

#include <Qt>

class QWidget;

enum TBiDiMode {
    bdLeftToRight, // English
    bdRightToLeft, // Arabic
    bdRightToLeftNoAlign, // right-to-left reading, left-to-right alignment
    bdRightToLeftReadingOnly, // right-to-left reading only
};

// Only bdRightToLeft lays a widget out right-to-left.
Qt::LayoutDirection LayoutDirectionFor(TBiDiMode mode);

// The widget's own reading order when it has one; otherwise its parent's (for a child), or the
// one its layout direction gives (for a window).
TBiDiMode BiDiModeOf(const QWidget *widget);

// Gives the widget a reading order of its own, sets its layout direction, and tells it and the
// children that follow it. Setting the same order again tells them again.
void SetBiDiMode(QWidget *widget, TBiDiMode mode);

// True when the widget follows its parent (it has no reading order of its own).
bool ParentBiDiMode(const QWidget *widget);
// true drops the widget's own reading order: it follows its parent again (and is told the
// parent's order); false keeps the current order as its own.
void SetParentBiDiMode(QWidget *widget, bool followParent);

// A widget that reacts to its reading order.
class TxBiDiAware
{
public:
    virtual ~TxBiDiAware() = default;
    // The widget's reading order was set (or changed with its parent's).
    virtual void BiDiModeChanged(TBiDiMode mode) = 0;
};
