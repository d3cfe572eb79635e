#pragma once

// The data-action buttons (see widgets/AlphaComponentMineDB.h): a data set operation added to a
// click, the button enabled from the data set's state, and the protocol the library's own data
// buttons share, its rules as functions that need no window.

#include "data/DataSource.h"
#include "widgets/AlphaComponentMineDB_Buttons.h"

#include <QKeySequence>
#include <QString>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

// What a data-action button does to the data set of its data source when it is clicked.
enum TxActionType {
    atUserOnClick, // the button's own click handler (OnClick)
    atSave, // Post
    atCancel, // Cancel
    atAdd, // Append
    atEdit, // Edit
    atDelete, // Delete
    atCloseForm, // closes the button's window
    atFirst,
    atPrior,
    atNext,
    atLast,
    atRefresh, // Refresh
    atApplyUpdates // ApplyUpdates(0) of a client data set
};

// When a data-action button is enabled (always only while its data source is open).
enum TxEnabledWhenType { txAllways, txEditing, txBrowsing, txBrowsingNotEmpty };

// What the enabling rule reads from a button's link and its data set.
struct TxDataLinkState
{
    bool active = false; // the data source is open
    bool canModify = false; // the data set can be modified
    bool editing = false; // the data set is in edit or insert
    bool bof = false;
    bool eof = false;
};

TxDataLinkState DataLinkState(const TDataLink &link);

// txAllways: active; txEditing: active, can modify and editing; txBrowsing: active and not
// editing; txBrowsingNotEmpty: as txBrowsing and not empty (Bof and Eof together).
bool DataButtonEnabled(TxEnabledWhenType when, const TxDataLinkState &state);

// The enabling rule an action brings with it: txEditing for save and cancel, txBrowsing for add,
// edit, close, the moves and refresh, txBrowsingNotEmpty for delete, txAllways for applying the
// updates; atUserOnClick keeps the current rule. Setting the action after the rule (as a form
// built in code does) therefore keeps a rule set by hand only on atUserOnClick buttons.
TxEnabledWhenType EnabledWhenForAction(TxActionType action, TxEnabledWhenType current);

// True for the actions after which the button applies the cached updates when asked to: the
// user's click, save, delete and the four moves.
bool ActionAppliesUpdates(TxActionType action);

// Applies the change log of a client data set (any other data set, or none, is left alone) with
// no error allowed. The change log stays when the server refuses a row; the refusal raises
// Exception with the server's messages, one a line, so that it is never taken for success.
void ApplyCachedUpdates(TDataSet *dataSet);

// What an action needs from the window side.
struct TxActionHooks
{
    std::function<void()> userClick; // atUserOnClick
    std::function<void()> closeForm; // atCloseForm
};

// Runs the action on the data set (no data set: only the user's click and the close run), then,
// with applyUpdates and a marked action, ApplyCachedUpdates. Add appends. Raises what the action
// or the apply raises; after a failed action nothing is applied.
void DoDataAction(TxActionType action, TDataSet *dataSet, bool applyUpdates, const TxActionHooks &hooks);

class TxDataActionButton;

// The link of a data-action button: the data set opening or closing runs the button's
// active-change step, every change of its rows or editing state its enabling rule. The button
// holds it, so either end going away unlinks them.
class TdsdbButtonDataLinkMod : public TDataLink
{
public:
    explicit TdsdbButtonDataLinkMod(TxDataActionButton *button) : m_button(button) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TxDataActionButton *m_button;
};

// The data-action protocol the skinned buttons and the library's own data buttons share. A
// click moves the focus off the editor first (when the button does so), so that its text
// reaches the field; then runs DoDataAction. A failure of the action or of the apply is shown
// with the library's error dialog and leaves the data set and its change log as the failed call
// left it; a failed Cancel is shown only by buttons that say so. The silent abort shows nothing.
class TxDataActionButton
{
public:
    TxDataActionButton(const TxDataActionButton &) = delete;
    TxDataActionButton &operator=(const TxDataActionButton &) = delete;

    bool ApplyUpdates() const { return m_applyUpdates; }
    void SetApplyUpdates(bool on) { m_applyUpdates = on; }
    // Not owned; a destroyed source unlinks itself. Setting it runs the active-change step.
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    TxEnabledWhenType EnabledWhen() const { return m_enabledWhen; }
    void SetEnabledWhen(TxEnabledWhenType when);
    // Also sets EnabledWhen (EnabledWhenForAction).
    TxActionType DataAction() const { return m_dataAction; }
    void SetDataAction(TxActionType action);

    // The button's own click for atUserOnClick.
    std::function<void()> OnClick;

    // Ends the set-up: the active-change step.
    void Loaded() { ActiveChangeStep(); }
    // What a click does (see above); false when the action or the apply failed.
    bool ActionStep();

    // Not active: disabled; otherwise the enabling rule.
    void ActiveChangeStep();
    void ApplyEnablingRule();

protected:
    struct Options
    {
        bool focusOff = true; // take the focus from the form's editor before acting
        bool showCancelFailure = false; // show a failed Cancel (else it is ignored)
    };
    TxDataActionButton(QAbstractButton *self, Options options);
    virtual ~TxDataActionButton() = default;

private:
    QAbstractButton *m_self;
    Options m_options;
    TdsdbButtonDataLinkMod m_link{this};
    bool m_applyUpdates = false;
    TxEnabledWhenType m_enabledWhen = txAllways;
    TxActionType m_dataAction = atUserOnClick;
};

// The tool-bar button of the list and detail screens with the data-action protocol.
class TsDBSpeedButtonMod : public TsSpeedButtonMod, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit TsDBSpeedButtonMod(QWidget *parent = nullptr);
};

// A command button of a window's tool bar, named, with its Arabic and English captions and an
// optional hot key, running the command under RunGuarded's policy (a refused right has been
// shown and ends the command there); added to the tool bar's box layout when it has one.
TsSpeedButtonMod *NewToolButton(QWidget *toolBar, const char *name, const QString &arabic, const QString &english,
                                const QKeySequence &hotKey, std::function<void()> command);

// A tool-bar button of the parent, named, with its Arabic and English captions, running the
// action on the source's data set; loaded, so it follows the data set from the start.
TsDBSpeedButtonMod *NewDBSpeedButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                                     TxActionType action, TDataSource *source);

// The push button with the data-action protocol; a modal result still closes its dialog after
// the action.
class TsDBButtonMod : public TsButtonMod, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit TsDBButtonMod(QWidget *parent = nullptr);
};
