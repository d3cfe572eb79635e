#pragma once

// The rows a clerk makes before the operations' editors have anything to save, and the fields
// those editors need, done through the screens with key and mouse events as part of the screen
// walk (ScreenTour.h).
//
// Make, at the start of the walk, makes in a new database:
//   - an estate (the estates list's Add: its section and address typed, saved);
//   - an empty unit of that estate (the units list's Add: the estate picked from its list with
//     the mouse and Enter, the status code 2 typed, the price and floor typed, saved);
//   - a tenant (the tenants list's Add: both names typed, saved);
//   - a second user in the first group (the users screen: the group clicked, Task, "Add user"
//     clicked in the menu, name, password and its confirmation typed, OK);
//   - a cash deposit in the cash book and one in the insurance book (Deposit, 1000.50 typed,
//     Save), so that the boxes hold money, with halalas, for a transfer out.
// The names carry the language of the run ("en" or "ar"), so that a second run on the same
// database picks its own rows.
//
// Fill, for an editor the walk opened (after its typing, before its choices are clicked and it is
// saved), fills what the editor needs to be saved:
//   - the lease: estate, unit and tenant picked, the contract, start and affect dates picked in
//     the calendar (OK), period, rent and insurance typed;
//   - damages and maintenance: the unit and its lease picked, description, quantity and cost
//     typed;
//   - both transfers: from the administrator to the second user, both picked, an amount typed.
//
// Receipts, once the walk's lease editor has saved its lease (and stays open): a rent receipt made
// from it for each way an Esc comes, as a clerk makes one: Collect clicked, an amount typed into
// the voucher, Save clicked (which prints it: the print preview opens over the voucher), then one
// Esc on the preview:
//   - "key": pressed and released on the keyboard of the X server, which gives the press to the
//     preview and the release to the window focused after it closed;
//   - "held key": the same key held for a second, which the X server repeats;
//   - "key event": a key press and release sent to the preview's window (QTest).
// The Esc must close the preview only; the voucher closes after its printout (its Save prints and
// closes it) and the lease editor stays open. The Collect dialog is pictured as it opens (the
// first receipt's: "<editor>/receipt key/collect"), its figures told ("collect <label> lease
// <text> tenant <text>"); each one after the first must show the lease balance of the one before
// less the 100.00 it collected ("collect adds up <label>").
//
// AfterSaved, once a transfer editor saved its transfer of 25.00 from the administrator to the
// second user: New on the list again, the same two users picked, the dialog pictured
// ("<editor>/again") and closed. The administrator's balance must show 25.00 less than the editor
// showed before the save, the user's 25.00 more ("transfer adds up <editor>", after "transfer
// <editor> from <text> to <text>" for each dialog).
//
// Lines (through the walk's Say): "made <row> <key>" for a row made, "picked <editor>/<edit>
// <text>" for a picker's row taken, "filled <editor>" once an editor's fields are filled,
// "one esc <editor>/receipt <way>" for a receipt whose preview one Esc closed alone, and "fault: "
// lines for what did not go.

#include <QString>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QMdiSubWindow;
class QWidget;
class TScreenTour;

class TTourRows
{
public:
    explicit TTourRows(TScreenTour &tour);

    void Make();
    // True when the editor is one of those and all it needs was filled.
    bool Fill(QWidget *screen, const QString &editor);
    // The receipts of a lease editor that saved its lease.
    void Receipts(QWidget *screen, const QString &editor);
    // Once a transfer's editor saved its transfer, from its list: New again, the same two users
    // picked, the balances shown then with the dialog closed (transferAddsUp).
    void AfterSaved(QWidget *list, const QString &editor);

private:
    friend class TTourRefusals;
    friend class TTourLease;

    // The line edit a named control of the screen is or holds (a code edit with its button is
    // one); nullptr for none.
    static QLineEdit *editOf(QWidget *screen, const QString &name);
    QMdiSubWindow *openScreen(const QString &entry);
    // A row made through a list's Add: fill types into its editor, which is then saved; the
    // key its editor's keyEdit shows afterwards, empty when it was not made.
    QString makeRow(const QString &entry, const QString &row, const std::function<bool(QWidget *)> &fill,
                    const QString &keyEdit);
    void makeEstate();
    void makeUnit();
    void makeTenant();
    void makeUser();
    void makeDeposit(const QString &entry, const QString &voucherForm, const QString &amountEdit);

    bool fillLease(QWidget *screen, const QString &editor);
    bool fillCharge(QWidget *screen, const QString &editor, bool damage);
    bool fillTransfer(QWidget *screen, const QString &editor);
    // One receipt, its preview given one Esc by escape; false when it could not be made.
    void receipt(QWidget *screen, const QString &label, const std::function<void(QWidget *)> &escape);
    // The Collect dialog as it opens: its figures told and checked against the one before.
    void collected(QWidget *dialog, const QString &label);

    // Clicks into the edit, selects its text (Home, Shift+End) and types the text over it (Delete
    // for an empty one), then leaves it with Tab unless told not to; false (and a fault) when the
    // edit is missing or did not take the text.
    bool typeInto(QWidget *screen, const QString &edit, const QString &text, const QString &label, bool leave = true);
    // The "..." button of the field pressed with the mouse and the dialog it opens answered; false
    // (and a fault) when the field has no button a person could press.
    bool pressFieldButton(QWidget *screen, const QString &name, const QString &pick,
                          const std::function<void(QWidget *)> &answer);
    // The edit's "..." button pressed with the mouse, and in the list it opens the row showing
    // text in the column given (any column for -1; the first row for an empty text) clicked and
    // taken with Enter.
    bool pickRow(QWidget *screen, const QString &edit, int column, const QString &text, const QString &label);
    // The date edit's button pressed, and the calendar's OK clicked: the day shown (today).
    bool pickToday(QWidget *screen, const QString &edit, const QString &label);
    bool click(QWidget *screen, const QString &button, const QString &label);
    // The text a named label or edit of the screen shows.
    static QString shownText(QWidget *screen, const QString &name);
    // The two balances the transfer dialog shows for its users, read once both are picked.
    void readTransferBalances(QWidget *dialog, QString &from, QString &to);
    void say(const QString &line);
    void fault(const QString &text);

    TScreenTour &m_tour;
    QString m_tag;
    QString m_estate;
    QString m_unit;
    QString m_tenant;
    QString m_user;
    // The balances the transfer editor showed for its two users before its save.
    QString m_transferFrom;
    QString m_transferTo;
    // The lease balance the last Collect dialog showed.
    QString m_leaseBalance;
};
