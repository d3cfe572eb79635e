/*
 * Ties a click to a data set operation and keeps the button enabled in step with that data set.
 * Link notifications end in ApplyEnablingRule or ActiveChangeStep, which judge a snapshot of the
 * link with DataButtonEnabled. A click goes through ActionStep, which settles the form's editor
 * first, then lets DoDataAction run the operation and the optional apply, and turns their
 * Exception failures into a false result.
 */
#include "widgets/AlphaComponentMineDB_DataButtons.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_dbControls_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Widgets.h"

#include <QBoxLayout>
#include <QStringList>

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

TxDataLinkState DataLinkState(const TDataLink &link)
{
    TxDataLinkState state;
    state.active = link.Active();
    state.editing = link.Editing();
    // Without a data set the flags read from it keep their false defaults.
    if (const TDataSet *dataSet = link.DataSet()) {
        state.canModify = dataSet->CanModify();
        state.bof = dataSet->Bof();
        state.eof = dataSet->Eof();
    }
    return state;
}

bool DataButtonEnabled(TxEnabledWhenType when, const TxDataLinkState &state)
{
    if (!state.active)
        return false;
    switch (when) {
    case txAllways:
        return true;
    case txEditing:
        return state.canModify && state.editing;
    case txBrowsing:
        return !state.editing;
    case txBrowsingNotEmpty:
        // A row set standing at its start has bof true and eof false, which gives true; only both
        // together count as empty and give false.
        return !state.editing && !(state.bof && state.eof);
    }
    // Reached only by a value outside the enumeration, which leaves the button disabled.
    return false;
}

TxEnabledWhenType EnabledWhenForAction(TxActionType action, TxEnabledWhenType current)
{
    switch (action) {
    case atUserOnClick:
        return current;
    case atSave:
    case atCancel:
        return txEditing;
    case atDelete:
        return txBrowsingNotEmpty;
    case atApplyUpdates:
        return txAllways;
    // Takes in the moves and refresh too, so those buttons go grey while a row is being edited.
    default:
        return txBrowsing;
    }
}

bool ActionAppliesUpdates(TxActionType action)
{
    switch (action) {
    case atUserOnClick:
    case atSave:
    case atDelete:
    case atFirst:
    case atPrior:
    case atNext:
    case atLast:
        return true;
    // atApplyUpdates belongs here because it has applied the log itself; marking it would apply
    // twice.
    default:
        return false;
    }
}

void ApplyCachedUpdates(TDataSet *dataSet)
{
    // The cast gives null both for a null pointer and for another kind of data set, so one test
    // covers both.
    auto *client = dynamic_cast<TClientDataSet *>(dataSet);
    if (!client)
        return;
    // The argument is the number of errors allowed; any result but 0 is treated as a refusal.
    if (client->ApplyUpdates(0) == 0)
        return;
    QStringList messages;
    for (const TUpdateError &error : client->LastApplyErrors())
        messages << error.Message;
    throw Exception(messages.join(QLatin1Char('\n')));
}

namespace {

void runOnDataSet(TxActionType action, TDataSet &dataSet)
{
    switch (action) {
    case atSave:
        dataSet.Post();
        break;
    case atCancel:
        dataSet.Cancel();
        break;
    case atAdd:
        dataSet.Append();
        break;
    case atEdit:
        dataSet.Edit();
        break;
    case atDelete:
        dataSet.Delete();
        break;
    case atFirst:
        dataSet.First();
        break;
    case atPrior:
        dataSet.Prior();
        break;
    case atNext:
        dataSet.Next();
        break;
    case atLast:
        dataSet.Last();
        break;
    case atRefresh:
        dataSet.Refresh();
        break;
    case atApplyUpdates:
        ApplyCachedUpdates(&dataSet);
        break;
    // DoDataAction handles these two before it would get here; they are listed so that the switch
    // names each action.
    case atUserOnClick:
    case atCloseForm:
        break;
    }
}

} // namespace

void DoDataAction(TxActionType action, TDataSet *dataSet, bool applyUpdates, const TxActionHooks &hooks)
{
    if (action == atUserOnClick) {
        if (hooks.userClick)
            hooks.userClick();
    } else if (action == atCloseForm) {
        if (hooks.closeForm)
            hooks.closeForm();
        // Leaves at once, so the data set is not touched after the window was asked to close.
        return;
    } else if (dataSet) {
        runOnDataSet(action, *dataSet);
    }
    // An exception from the operation skips this line, so updates are applied only after a
    // success. The pointer may be null here after a user click, which ApplyCachedUpdates accepts.
    if (applyUpdates && ActionAppliesUpdates(action))
        ApplyCachedUpdates(dataSet);
}

void TdsdbButtonDataLinkMod::ActiveChanged()
{
    m_button->ActiveChangeStep();
}

void TdsdbButtonDataLinkMod::DataSetChanged()
{
    // A change of rows can alter Bof and Eof, on which txBrowsingNotEmpty depends.
    m_button->ApplyEnablingRule();
}

void TdsdbButtonDataLinkMod::EditingChanged()
{
    m_button->ApplyEnablingRule();
}

TxDataActionButton::TxDataActionButton(QAbstractButton *self, Options options) : m_self(self), m_options(options)
{}

void TxDataActionButton::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    ActiveChangeStep();
}

void TxDataActionButton::SetEnabledWhen(TxEnabledWhenType when)
{
    m_enabledWhen = when;
    ApplyEnablingRule();
}

void TxDataActionButton::SetDataAction(TxActionType action)
{
    m_dataAction = action;
    // Cancel gives up what the edits hold: leaving an edit for it checks nothing.
    if (action == atCancel)
        SetGivesUpEditing(m_self);
    // Going through the setter re-evaluates the button at once; for atUserOnClick the current rule
    // is passed back unchanged.
    SetEnabledWhen(EnabledWhenForAction(action, m_enabledWhen));
}

void TxDataActionButton::ActiveChangeStep()
{
    if (!m_link.Active())
        m_self->setEnabled(false);
    else
        ApplyEnablingRule();
}

void TxDataActionButton::ApplyEnablingRule()
{
    // Overwrites the enabled state each time, so a setEnabled made elsewhere lasts only until the
    // next notification.
    m_self->setEnabled(DataButtonEnabled(m_enabledWhen, DataLinkState(m_link)));
}

bool TxDataActionButton::ActionStep()
{
    // Cancel (or a button of a screen's own that gives up editing) gives up what the editors hold,
    // valid or not, without checking it: a text an editor would refuse never stands in the way of
    // undoing it.
    if (m_dataAction == atCancel || GivesUpEditing(m_self)) {
        (void)TakeExitRefusal(m_self);
        DropFormTyping(m_self);
    }
    // Pressing the button, or the form taking the focus here, made an editor refuse its text: it
    // has shown why and holds the focus again, and the action would only fail on the same text.
    if (TakeExitRefusal(m_self))
        return false;
    // Taking the focus can itself make the editor refuse its text, hence the second check after
    // it.
    if (m_options.focusOff) {
        TakeFocusFromFormEditor(m_self);
        if (TakeExitRefusal(m_self))
            return false;
    }
    TxActionHooks hooks;
    // The hook holds a copy, so a handler that assigns a new OnClick does not destroy the function
    // being run.
    hooks.userClick = OnClick;
    // The pointer turns null when the button is destroyed, and the close hook then does nothing.
    const QPointer<QAbstractButton> self(m_self);
    hooks.closeForm = [self] {
        if (self && self->window())
            self->window()->close();
    };
    // Only EAbort and Exception end here; exceptions of unrelated types pass on to the caller.
    try {
        DoDataAction(m_dataAction, m_link.DataSet(), m_applyUpdates, hooks);
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const Exception &error) {
        // With the default options a failed Cancel shows no dialog but still returns false.
        if (m_dataAction != atCancel || m_options.showCancelFailure)
            ShowError(error.message());
        return false;
    }
}

// The global OnClick is qualified because the member of the same name hides it. The result of
// ActionStep is ignored here, unlike in TsDBButtonMod.
TsDBSpeedButtonMod::TsDBSpeedButtonMod(QWidget *parent) : TsSpeedButtonMod(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] { ActionStep(); });
}

TsSpeedButtonMod *NewToolButton(QWidget *toolBar, const char *name, const QString &arabic, const QString &english,
                                const QKeySequence &hotKey, std::function<void()> command)
{
    auto *button = NewBiControl<TsSpeedButtonMod>(toolBar, name, arabic, english);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (!hotKey.isEmpty())
        button->SetHotKey(hotKey);
    // The button is also the context object, so the connection and the stored command go away with
    // it.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [command = std::move(command)] { RunGuarded(command); });
    // With no box layout the button is still created and returned, and placing it is left to the
    // caller.
    if (auto *box = qobject_cast<QBoxLayout *>(toolBar->layout()))
        box->addWidget(button);
    return button;
}

TsDBSpeedButtonMod *NewDBSpeedButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                                     TxActionType action, TDataSource *source)
{
    auto *button = new TsDBSpeedButtonMod(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption_a(arabic);
    button->SetCaption_e(english);
    // Set before the source, so the first look at the data set already uses the action's rule: a
    // save button on a data set that is only browsed starts disabled.
    button->SetDataAction(action);
    button->SetDataSource(source);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->Loaded();
    return button;
}

TsDBButtonMod::TsDBButtonMod(QWidget *parent) : TsButtonMod(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] {
        // A refused or failed action ends the click here, before the modal result could close the
        // dialog over unsaved data.
        if (!ActionStep())
            AbortClick();
    });
}
