#pragma once

// Windows that open inside the screen: the place and size a window takes so that it lies inside
// the area it opens in (the screen's free area for a window of its own, the MDI area for a
// window inside one) and is large enough to show its controls whole where the area allows.

#include <QMargins>
#include <QRect>
#include <QSize>

class QMdiArea;
class QMdiSubWindow;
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

// The frame a desktop's window manager is taken to add round a window whose own frame is not
// known yet (a title bar of up to 30 px and borders of 4): its margins, and the room they take;
// none where windows have no frames (the offscreen platform).
QMargins WindowFrameMarginsAssumed();
QSize WindowFrameAssumed();

// FitWindowBounds for bounds the window is about to take, in its area. The window frame a
// window manager adds is kept inside the area too: its own once the window has been shown, that
// of the window it opens over, else WindowFrameAssumed.
// The bounds stay as they are while the MDI area of a window inside one is not shown.
QRect FitIntoWindowArea(const QWidget *window, const QRect &bounds);

// Gives the window FitIntoWindowArea of its current bounds (nothing for a maximized one).
void FitWindowIntoArea(QWidget *window);

// Places a window of its own that has not been shown yet: FitIntoWindowArea's size, centred in
// the screen's free area with the frame FitIntoWindowArea keeps room for. A place given before the
// window shows is that of its frame's corner, which the window manager keeps; without it a dialog
// centres itself when shown by its contents' corner and a guessed frame, which puts the title bar
// of a dialog almost as tall as the screen above the screen. A shown, maximized or MDI window
// gets FitWindowIntoArea.
void PlaceWindowInArea(QWidget *window);

// Keeps the area's windows inside it whenever it changes size (a side panel opens beside it, the
// main window is made smaller): each window that is neither maximized nor minimized is given
// FitWindowIntoArea again, so that its title bar and close button stay in sight.
void KeepSubWindowsInArea(QMdiArea *area);

// Sizes an MDI window so that the form it holds gets the size given (the size the form was
// built or restored at), and fits a shown one into its area; each time it comes back from
// maximized it is fitted into its area again. Called before the window is shown, the size is
// also the one it comes back to after opening maximized. An MDI window would otherwise open at
// its form's smallest layout, cutting the grids the form shows.
void SizeSubWindowToForm(QMdiSubWindow *frame, const QSize &formSize);
