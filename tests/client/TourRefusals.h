#pragma once

// What a clerk types that the screens must refuse, tried with key and mouse events as part of
// the screen walk (ScreenTour.h): each save is refused with a message in the user's language
// that names the field as the screen shows it (never by its column's name), and what was typed
// stays where it was typed.
//
// InGrid, once the rows are made (TourRows.h): on the sponsors' list, which edits its rows in
// place, Add, then a name of 300 characters typed into the new row's English-name cell (the
// first key opens the cell's editor) and Save clicked: refused, the cell's editor still holds
// the name. Then the name is shortened and written with Enter, the row cancelled and the list
// closed.
//
// InEditor, for an editor the walk opened, once filled (before its choices are clicked and it is
// saved):
//   - the tenants' editor: a name of 300 characters typed into its English name, Save clicked:
//     refused, the edit still holds the name;
//   - the lease editor: an end date six months before the start typed into the end date and left
//     with Tab, Save clicked: refused ("Incorrect date in or Date out"), the start, the end as
//     typed and the period as they were; the period typed again then gives the end date from
//     the start, as before;
//   - the units' editor: -5000 typed into its unit price, Save clicked: refused, the price kept,
//     nothing saved (the editor open, its Save still enabled).
//   - the tenants' editor also: "7" typed into its ID expiry date and left with Tab, then Save
//     clicked: each refused with the date message in the user's language ("Invalid date value."),
//     the edit still holding "7", nothing saved (partialDate); then the date is emptied (the
//     walk's own typing put "7" there too);
// What a step typed over is typed back, so that the walk's own save goes as before.
//
// After the long name is refused in the grid, Esc, pressed on the keyboard of the X server, gives
// up the cell's edit alone: the cell's editor is gone, the cell shows what it held before the
// edit (the new row's empty name), no message comes, and the list stays open with the new row.
// Esc again, on the list, does not close it over the unsaved new row: one message ("Please
// save or cancel changes first."), the list open and the row kept (EscInRefusedCell).
//
// UndoInEditor, on the editor a double click on a tenant opened (an existing row): "7" typed
// into its ID expiry date and not left, then Esc (as the keyboard sends it): one message, "Please
// save or cancel changes first.", never the date's, and the editor open. A remark typed into its
// Remarks and not left: Esc asks the same, then Cancel clicked with the mouse: no message, the
// remark gone. Then "7" typed into the expiry date and left with Tab, refused with the date
// message; Cancel, clicked with the mouse through the X server (the window manager sees the
// click first): no message, the date as it was. "7" refused again, then Exit clicked the same
// way: one message, "Please save or cancel changes first.", never the date's, the editor open
// with "7"; Cancel clicked then undoes it without a word.
//
// Lines (through the walk's Say), each after the driver's "message: <text>" line of its refusal:
//   "refused long <entry>/grid kept", "refused long <editor>/<edit> kept",
//   "refused dates <editor> kept", "refused negative <editor>/<edit> kept",
//   "refused date <editor>/<edit> kept" (the partial date), "kept new row <entry>/grid" (the
//   list's Esc over its unsaved row); and "esc restored <entry>/grid" (no message before it);
//   "esc asked <editor>/<edit>" and "cancel undid <editor>/<edit>" (UndoInEditor), "cancel undid
//   refused date <editor>/<edit>" and "exit asked refused date <editor>/<edit>";
// and "fault: " lines for a save taken, a message missing, shown more than once or in the other
// language or naming the column, or a text not kept.

#include <QString>

class QAbstractItemView;
class QWidget;
class TScreenTour;
class TTourRows;

class TTourRefusals
{
public:
    TTourRefusals(TScreenTour &tour, TTourRows &rows);

    void InGrid();
    void InEditor(QWidget *screen, const QString &editor);
    void UndoInEditor(QWidget *screen, const QString &editor);

private:
    void longNameInGrid(QWidget *list, const QString &label);
    // What a step types into an edit of an editor.
    struct TTyping
    {
        QString text;
        QString column; // the field's column, which the message must not name
        QString kind; // the line's word: "long", "negative"
        bool leave; // left with Tab before Save is clicked
    };
    // The text typed into the edit and Save clicked: refused, the text kept; then what the edit
    // held is typed back.
    void typedAndRefused(QWidget *screen, const QString &editor, const QString &edit, const TTyping &typing);
    void endBeforeStart(QWidget *screen, const QString &editor);
    // "7" into a date field: refused when left and when saved, the text kept, nothing saved.
    void partialDate(QWidget *screen, const QString &editor, const QString &edit);
    // Esc in the refused cell, then Esc on the list with its new row (see above).
    void escInRefusedCell(QWidget *list, QAbstractItemView *view, int rows, const QString &label);
    // Save clicked with the mouse: true when one message came, in the user's language and
    // without the column's name, and the row was not saved; a fault otherwise.
    bool refusedSave(QWidget *screen, const QString &label, const QString &column);
    // Typed into the edit and not left, Esc asks and Cancel undoes (UndoInEditor).
    // cancel false: Cancel is clicked only once the edit's text is typed back.
    void escAsksAndCancelUndoes(QWidget *screen, const QString &editor, const QString &edit, const QString &text,
                                bool cancel);
    // Over a refused partial date, Cancel and then Exit clicked through the X server (UndoInEditor).
    void buttonsOverRefusedDate(QWidget *screen, const QString &editor, const QString &edit);
    // The screen's visible button clicked with the mouse through the X server (with a widget's
    // mouse events where there is none); false, and a fault, when there is no enabled one.
    bool clickThroughXServer(QWidget *screen, const QString &button, const QString &label);
    bool arabic() const;
    void say(const QString &line);
    void fault(const QString &text);

    TScreenTour &m_tour;
    TTourRows &m_rows;
};
