#pragma once

// Shell services on the window side: whether a form is open, and closing the main window's
// child windows.

#include <QString>

class QMdiArea;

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
