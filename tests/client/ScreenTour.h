#pragma once

// A walk over every screen of the installed client's side bar, as a person at the keyboard
// would make it, run inside the client program by its test driver (ClientDriver.cpp). For each
// entry of the three groups (but "Change Current user" and "End Program") it opens the group,
// presses the entry and waits for the screen: a new window of the main form's MDI area, or a
// modal dialog. An MDI screen is opened while the one before it is still open and maximized;
// then the one before is closed, the new one is maximized, restored and typed into; a list's
// Add or New button then opens its editor (a window or a modal dialog), which is maximized,
// restored, typed into and closed with Esc; the list stays open maximized while the next entry
// opens. A modal screen gets the same where it opens and is closed with Esc. Some screens'
// buttons then open the dialogs they lead to (a list picker, the calendar, the print preview,
// the report designer), which are measured and pictured (one the user can size also maximized
// and restored) and closed with Esc.
//
// Typing: every visible, enabled, editable control (line edits, editable combo boxes, spin and
// date/time boxes) gets the key "7" as key events; its text must then hold it. Afterwards each
// enabled Cancel (or Undo) button of the screen is pressed, so that the typing leaves nothing
// to save.
//
// Saving: an editor a list's Add or New opened gets, after the typing (which fills its names),
// what it needs filled (TourRows.h: the lease, damages, maintenance and transfer editors pick
// the rows the walk made at its start), a mouse click on every check box and radio button it
// shows, then a click on its Save (or OK) button. When the save was taken (the editor closed or
// its Save went back to disabled), the list that opened it must show one row more within two
// seconds. Then a double click on the current row of a list with an editor (saved or not)
// opens its editor in front of the list, with the keyboard in it and no cell of the list edited
// behind it, and one Esc closes the editor only (the transfer lists, whose rows have no editor,
// open nothing).
//
// Before the first screen, the walk makes the rows those editors need through the screens
// (TourRows.h): an estate, an empty unit, a tenant, a second user and a deposit in each cash
// box. Then it types what the screens must refuse (TourRefusals.h): a name too long for its
// column into the sponsors' grid and, once filled, into the tenants' editor, an end date before
// the start into the lease editor and a negative unit price into the units' editor.
//
// The calendar a screen's date button opens also gets the editing keys in its day, month and
// year boxes: End and Backspace, Home and Delete, then Ctrl+A and new digits over the whole
// text; each must change the box's text as it does in any edit.
//
// Lines on standard output (through the driver's Say):
//   "screen <entry>: <window title>"        a screen opened ("<entry>/<button>" for an editor
//                                            or a dialog, "<entry>/<check box>+<button>" for a
//                                            dialog a ticked check box leads to)
//   "typed <entry>/<control> ok|lost"        what a typed key did
//   "in place <entry>/<button>"              an Add that opened no editor (a row in the list)
//   "dialog closed: <title>"                 a dialog a screen opened by itself, closed
//   "esc closed <entry>" / "esc kept <entry>"  whether Esc closed it (kept ones are closed by
//                                            their window's close)
//   "cancel closed <entry>"                  a dialog its Cancel button closed
//   "fault: <text>"                          a screen that did not open or close, a control that
//                                            lost what was typed, or a step over the time limit
//   "fits <entry>"                           a screen (or "main", the main window, at the
//                                            start) whose frame, as the window manager drew it,
//                                            lies inside the screen's free area (maximized too),
//                                            that lies inside its MDI area, and whose buttons
//                                            show their captions whole; a "fault: " line for
//                                            each that does not (the walk runs under a window
//                                            manager: a window it did not frame is a fault)
//   "clicked <editor>/<box> on|off"          a check box or radio button clicked, and its state
//   "saved <editor>" / "not saved <editor>"  whether the editor took its Save
//   "listed <editor> <n>"                    the list shows the saved row (n rows now)
//   "heard <signal> <editor>"                what a window of the client's frame said, which the
//                                            walk waited for (TWindowSays): EditorShown once the
//                                            editor shows its record, Saved once it is saved,
//                                            Refreshed once its list has read its rows again
//   "front <entry>/double-click"             a double click on the list's current row opened
//                                            its editor in front with the keyboard in it, no
//                                            cell of the list edited behind it (then "esc
//                                            closed <entry>/double-click": one Esc closed the
//                                            editor, the list kept); "no editor
//                                            <entry>/double-click" for a list whose rows have
//                                            no editor, where nothing opened
//   "calendar <box>/<keys> ok"               an editing key that changed a calendar box
//   "made ...", "picked ...", "filled ..."   the rows made first and the editors filled
//                                            (TourRows.h)
//   "refused long|dates|negative ... kept"   a refusal that kept what was typed, after the
//                                            driver's "message: " line (TourRefusals.h)
//   "tour done <n> screens"                  the end of the walk
//
// OnScreen, when set, is called with each screen once it is open and restored (a later test
// takes its pictures or measures it there); an editor also while it is maximized
// ("<editor>/maximized"), once it is filled ("<editor>/filled") and once saved, while it stays
// open ("<editor>/saved").

#include <QElapsedTimer>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QMdiArea;
class QMdiSubWindow;
class QWidget;
class TTourLease;
class TTourRefusals;
class TTourRows;
class TWindowSays;

// The longest the walk waits for a thing to happen before it is a fault (TScreenTour::WaitLimitMs).
constexpr int kTourWaitMs = 15000;

class TScreenTour
{
public:
    using SayFn = std::function<void(const QString &)>;

    TScreenTour(QWidget *mainForm, SayFn say);
    ~TScreenTour();

    // A step that takes longer than this, in milliseconds, is named on a "slow:" line; it is not
    // a fault, since a loaded machine may take it.
    int StepLimitMs = 2000;
    // The longest the walk waits for a thing to happen (a window to open, maximize or close, the
    // keyboard to arrive): a step that has not happened by then is a fault. Waits end as soon as
    // the thing happens, so a generous limit costs nothing when all is well.
    int WaitLimitMs = kTourWaitMs;
    std::function<void(QWidget *screen, const QString &entry)> OnScreen;
    // The side-bar entries walked, when not every one (a step tried alone, again and again): the
    // rows are made first as always, the sponsors' grid is tried when it is named.
    QStringList Only;

    // Runs the walk; returns when every screen has been opened and closed.
    void Run();

    // A message box was shown (and answered by the driver), with its text: a save it comes with
    // was refused.
    void NoteMessage(const QString &text)
    {
        ++m_messages;
        m_lastMessage = text;
    }

    // A modal dialog that appeared while the walk runs: typed into and closed when it is a
    // screen the walk opened (the first modal after an entry was pressed), otherwise closed.
    // Called by the driver from the modal's own event loop.
    void ExerciseModal(QWidget *modal);
    bool Handles(QWidget *modal) const;

private:
    friend class TTourRows;
    friend class TTourRefusals;
    friend class TTourRights;
    friend class TTourLease;

    struct Step
    {
        TScreenTour *tour;
        QString what;
        QElapsedTimer clock;
        Step(TScreenTour *t, QString w);
        ~Step();
    };

    QList<QAbstractButton *> groupButtons() const;
    void showGroup(int group);
    QStringList entryNames(int group);
    QAbstractButton *entryButton(int group, const QString &name);
    QMdiSubWindow *openEntry(int group, const QString &name);
    // Presses the button and waits for what it opens; the wait ends early too when done() holds
    // (a list's Add that adds its row in place opens nothing).
    QMdiSubWindow *press(QAbstractButton *button, const QString &label, int waitMs,
                         const std::function<bool()> &done = {});
    // Runs open from the event loop; the modal dialog it opens gets answer, run in the dialog's
    // own loop, which should close it (else it is closed with Esc, a fault). True when a dialog
    // came and was answered.
    bool answerDialog(const std::function<void()> &open, const QString &label, std::function<void(QWidget *)> answer);
    enum class Kind {
        Screen, // a side-bar entry: its Add or New opens an editor
        Dialog, // a modal screen of the side bar: walked only
        Editor, // an editor a list opened: its choices are clicked and it is saved
    };
    // True when an editor took its Save.
    bool exercise(QWidget *window, QWidget *screen, const QString &label, Kind kind);
    // With picture, OnScreen also gets the window while it is maximized ("<entry>/maximized").
    void maximizeAndRestore(QWidget *window, const QString &entry, bool picture);
    void typeIntoControls(QWidget *screen, const QString &entry);
    void cancelChanges(QWidget *screen, const QString &entry);
    void closeWithEsc(QWidget *window, const QString &entry);
    void openDialogs(QWidget *screen, const QString &entry);
    void clickChoices(QWidget *screen, const QString &entry);
    bool save(QWidget *window, QWidget *screen, const QString &entry);
    void checkListed(QWidget *list, int rowsBefore, const TWindowSays &refreshed, const QString &editor);
    // Waits for an editor of the windows' frame to say it is shown (a fault past the hang guard).
    void awaitEditorShown(QWidget *screen, const QString &entry);
    void openCurrentRow(QWidget *list, const QString &entry);
    void typeCalendarKeys(QWidget *calendar, const QString &entry);
    static int listRows(QWidget *list);
    static QAbstractButton *visibleButton(QWidget *screen, const QString &name);
    void fault(const QString &text);
    // Names a step that took longer than StepLimitMs.
    void slow(const QString &what, qint64 ms);
    bool frameInside(QWidget *window, const QString &entry);
    void CheckFits(QWidget *window, const QString &entry);
    static QString Text(const QRect &rect);

    QWidget *m_main;
    QMdiArea *m_area;
    SayFn m_say;
    QString m_currentEntry;
    bool m_expecting = false; // a button was pressed that opens a screen
    QElapsedTimer m_pressClock;
    QPointer<QWidget> m_modalScreen;
    bool m_modalDone = false;
    bool m_dialogOnly = false; // the modal expected is a dialog to measure and picture only
    bool m_modalSaved = false; // the modal editor last exercised took its Save
    int m_messages = 0; // message boxes shown so far
    QString m_lastMessage; // the text of the last one
    std::function<void(QWidget *)> m_modalAnswer; // what the dialog expected gets instead of the walk
    std::unique_ptr<TTourRows> m_rows;
    std::unique_ptr<TTourRefusals> m_refusals;
    std::unique_ptr<TTourLease> m_lease;
    int m_screens = 0;
};

// Runs the event loop for the time given, or until the condition holds; true when it held.
bool SpinUntil(const std::function<bool()> &condition, int timeoutMs);

// Until what the window system has sent so far (a key's release and repeats included) has
// arrived and been handled: a round trip to the window system between two rounds of events.
void AwaitWindowSystem();

// What a window says, counted from the making of this object on: a signal without arguments of
// the client's window frame ("Refreshed()" of a list, "EditorShown()" and "Saved()" of an
// editor), named as the meta-object names it. The walk waits for what a window says instead of
// for a while; a window without the signal is not Listening() and says nothing.
class TWindowSays
{
public:
    TWindowSays(QObject *window, const char *signal);
    bool Listening() const { return m_spy != nullptr; }
    int Count() const { return m_spy ? int(m_spy->count()) : 0; }

private:
    std::unique_ptr<QSignalSpy> m_spy;
};
// Makes the widget's window the active one, as a click on it does on a desktop, and waits until
// it is; without a window manager nothing activates a dialog by itself.
void ActivateWindowOf(QWidget *widget, int timeoutMs = kTourWaitMs);
