#pragma once

// Windows that open inside the screen: the place and size a window takes so that it lies inside
// the area it opens in (the screen's free area for a window of its own, the MDI area for a
// window inside one) and is large enough to show its controls whole where the area allows.

#include <QRect>
#include <QSize>

class QWidget;

// The bounds (left and top of the window, its size) moved and sized into the area:
//  - a window of fixed size keeps its size;
//  - otherwise the width and height are at most the area's, and at least the size that shows
//    the controls whole (whole) as far as the area allows;
//  - the window is moved so that it lies inside the area; a window larger than the area (only a
//    fixed one) starts at the area's left and top.
QRect FitWindowBounds(const QRect &bounds, const QSize &whole, bool fixedSize, const QRect &area);

// The area a window opens in: the viewport of its MDI area for a window inside one, else the
// free area (without panels and docks) of the screen it is on.
QRect WindowArea(const QWidget *window);

// The size that shows a window's controls whole: its layout's minimum, and its own minimum.
QSize WholeWindowSize(const QWidget *window);

// FitWindowBounds for bounds the window is about to take, in its area. The window frame a
// window manager adds is kept inside the area too, once it is known (the window has been shown).
// The bounds stay as they are while the MDI area of a window inside one is not shown.
QRect FitIntoWindowArea(const QWidget *window, const QRect &bounds);

// Gives the window FitIntoWindowArea of its current bounds (nothing for a maximized one).
void FitWindowIntoArea(QWidget *window);
