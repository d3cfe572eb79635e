#pragma once

// Shell services on the window side: whether a form is open, bringing an open one to the front,
// the order the main window's child windows come back in, and closing them.

#include <QString>

#include <functional>

class QMdiArea;
class QWidget;

// True when a top-level window of the application, or a child window of a QMdiArea in one of
// them (the sub-window or the form it holds), is named formName; letter case does not matter.
// An empty name finds nothing.
bool IsFormOpen(const QString &formName);

// The main window's area: the QMdiArea of the active main window (its central widget or one
// inside it, as below a header), else the first main window's; nullptr when there is none.
QMdiArea *MainMdiArea();

// Asks every child window of the area to close, in order, then lets pending events run. A child
// whose close handling refuses stays open. True when no child window is left open.
bool CloseAllChildForms(QMdiArea *area);

// The same for the main window's area: the active main window's central QMdiArea, else the
// first main window's. True when there is no such area.
bool CloseAllChildForms();

// The keyboard to the first control inside the window that takes it by Tab, in the order of the
// keyboard's round; nothing when there is none.
void FocusFirstControlIn(QWidget *window);

// The first open child window of the area whose form matches, made the active window (shown
// again first when it is minimized) and raised, with the keyboard in it (in the control that had
// it last there): true when there was one.
bool BringSubWindowToFront(QMdiArea *area, const std::function<bool(QWidget *)> &matches);

// When the area's active child window closes, the one that was active before it (of those still
// open and not minimized) becomes the active one again, with the keyboard, as a dialog hands the
// keyboard back to the window it was opened from: an editor closed over the lease editor gives the
// lease editor back, not the list made before it. The same when the main window gets the keyboard
// back from a dialog or another program: the child window in front before comes back. Without
// this the keyboard's round through the windows, in the order they were made, picks the window.
// A window that opens meanwhile is the one in front. Installed once per area.
void ReturnToPreviousWindowOnClose(QMdiArea *area);
