#pragma once

// What the screens let a clerk do with his rights, tried through the side bar as a person would
// (ScreenTour.h gives the steps), for the end-to-end tests of rights.
//
// UserEditor, as an administrator: the users and groups window (side bar "mSecurity"), the node
// of the user named selected in its tree and its Modify command run; in the user editor that
// opens, one line per row of its screen grid, then Esc. With VH_DRIVER_SHOTS set, a picture of
// the editor is kept there ("user-editor.png").
//
// Expenses, as a clerk: the leases list ("mLeases"), its first lease opened with a double click,
// the lease editor's Expenses tab's Add clicked (then Cancel); the cash book ("mCashbook") and
// its Expenses button clicked (the window or dialog that opens is closed with Esc).
//
// Lines (through the walk's Say):
//   "right <caption>"                         a row of the user editor's screen grid
//   "rights listed <n>"                       the rows the grid holds
//   "service add taken|refused"               the Expenses tab's Add made a new row, or a
//                                             message came and no row was added
//   "cash expense opened|refused"             the cash book's Expenses opened its window, or a
//                                             message came and none opened
// and "fault: " lines for a window or a control that is not found.

#include <QString>

class QWidget;
class TScreenTour;

class TTourRights
{
public:
    explicit TTourRights(TScreenTour &tour) : m_tour(tour) {}

    void UserEditor(const QString &user);
    void Expenses();

private:
    void serviceAdd(QWidget *editor);
    void cashExpense();
    void say(const QString &line);
    void fault(const QString &text);

    TScreenTour &m_tour;
};
