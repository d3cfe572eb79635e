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
// What a step typed over is typed back, so that the walk's own save goes as before.
//
// Lines (through the walk's Say), each after the driver's "message: <text>" line of its refusal:
//   "refused long <entry>/grid kept", "refused long <editor>/<edit> kept",
//   "refused dates <editor> kept", "refused negative <editor>/<edit> kept";
// and "fault: " lines for a save taken, a message missing, shown more than once or in the other
// language or naming the column, or a text not kept.

#include <QString>

class QWidget;
class TScreenTour;
class TTourRows;

class TTourRefusals
{
public:
    TTourRefusals(TScreenTour &tour, TTourRows &rows);

    void InGrid();
    void InEditor(QWidget *screen, const QString &editor);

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
    // Save clicked with the mouse: true when one message came, in the user's language and
    // without the column's name, and the row was not saved; a fault otherwise.
    bool refusedSave(QWidget *screen, const QString &label, const QString &column);
    bool arabic() const;
    void say(const QString &line);
    void fault(const QString &text);

    TScreenTour &m_tour;
    TTourRows &m_rows;
};
