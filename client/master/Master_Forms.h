#pragma once

// The window side every master list and detail window shares: the open procedure's part (the
// "Open" right, a child window of the main window), the opening steps, the rights check of a
// row event, applying every post and delete at once with the server's refusal shown, and the
// code filter edits of the list windows.

#include "client/Server_Calls.h"
#include "client/Window_Base.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QAbstractItemView;
class QVBoxLayout;
class TField;
class QWidget;
class TDataSource;
class TsGradientPanelMod;
class TClientDataSet;
class TDataSet;
class Tx11EditButton;
class Tx11Label;

// When the logged-in user has the "Open" right on the screen, makes the window and shows it as
// a child window of the main window's area (on its own, freed when it closes, when there is no
// area), and returns it. Without the right nothing is made: the permission message says why,
// and nullptr.
QWidget *ShowMasterForm(const QString &screenKey, const std::function<QWidget *()> &make);

// Closes the window: its child-window frame when it has one, else the window itself.
void CloseMasterForm(QWidget *form);

// A master editor's tool bar: Save and Cancel of the source's record, then the editor's Exit
// (Esc), which closes the form (CloseMasterForm) without checking what its edits hold on the way:
// the close check (KeepOpenOverUnsavedRows) judges their typing, valid or not.
TsGradientPanelMod *NewEditorToolBar(QWidget *form, TDataSource *source);

// "<class>: <message>": how an error of the opening steps is shown.
QString ErrorWithClassName(const std::exception &error);

// The opening steps of a master window, run from its controller's BeforeOpen: the fields of the
// data sets adapted to the engine (ConvertFieldsForAccess), the form styled (ApplyFormStyle,
// flag 0), then `open`, which opens them through OpenClientDataSet (which shows a query the
// server refuses as "Error: <message>" and leaves the data set closed). Any other error of
// these steps is shown as ErrorWithClassName; the silent abort shows nothing. The window stays
// open either way.
void RunMasterOpening(QWidget *form, const QList<TClientDataSet *> &dataSets, const std::function<void()> &open);

// The rights check of a row event (before insert, edit or delete) and of a toolbar command:
// without the operation's right on the screen, shows the permission message in the user's
// language and raises the silent abort, which cancels the operation.
void CheckMasterRight(const QString &screenKey, const QString &operation);

// The name rule of a post (before post): Name_a and Name_e of the data set completed by
// CompleteNames; both empty shows the form's "name required" text and raises the silent abort,
// which refuses the post and gives the focus to the control.
void CompleteNameFields(TDataSet &dataSet, const QString &nameRequiredText, QWidget *focus);

// Applies a post at once. A refusal of the server is shown in the user's language and the
// change stays in the data set, so the window keeps what the user typed and the next save sends
// it again. True when the server took it; a new record then holds the key the server gave it.
// A window that opens the provider afresh after the save says so (TAfterApply::Reopen).
bool ApplyMasterPost(TClientDataSet &dataSet, const QString &providerName, TAfterApply after = TAfterApply::Refresh);

// Applies a delete at once. A refusal of the server (a record still in use) is shown in the
// user's language and the deleted row is brought back. True when the server deleted it.
bool ApplyMasterDelete(TClientDataSet &dataSet, const QString &providerName);

// Sets the data set's AfterPost and AfterDelete to ApplyMasterPost and ApplyMasterDelete.
void ApplyAtOnce(TClientDataSet &dataSet, const QString &providerName);

// Runs the action (under the library's catch policy) when the grid's rows are double-clicked.
// The view's own doubleClicked signal is not used: the grid's row selection on the first click
// leaves it unsent.
// A time-integer field shown as "13:30"; 0 or empty shows nothing. Editing still works on the
// integer. (Date-integer fields: ShowDateIntField of data/DateInt_Fields.h.)
void ShowAsTime(TField *field);
// Before a row of the table is posted: an amount of it that may not go below 0
// (core/Amount_Checks) and does is refused in the user's language (ShowErrorAbort), the row
// staying in editing. The focus goes to the edit of the window bound to that amount, or to the
// control given (a grid).
void RefuseNegativeAmounts(TDataSet &row, const QString &table, QWidget *window);

// A flag field shown as the lists show availability, "√" or "X" (AvailableMark); empty shows
// nothing. Editing still works on the value.
void ShowAsAvailableMark(TField *field);

// The window's parts stacked top to bottom without margins or gaps (caption, tool bar, filter
// panel, grid...), the growing one taking the height left.
QVBoxLayout *StackWindowParts(QWidget *window, const QList<QWidget *> &parts, QWidget *growing);

// A double click on the grid makes the row under the pointer the current one and runs the
// action; the grid does not put the cell into editing, also when the row was the current one.
void OnGridDoubleClick(QAbstractItemView *grid, std::function<void()> action);

// A code filter edit of a list window's filter panel: digits only (typed or pasted), holding
// "0" (any) to start; its "..." button runs onPick with the edit.
Tx11EditButton *NewCodeFilterEdit(QWidget *parent, const char *name,
                                  const std::function<void(Tx11EditButton *)> &onPick);

// Shows a looked-up or picked name beside its code, the same in both languages.
void ShowCodeName(Tx11Label *label, const QString &name);

// The server's DLookup of the field as text ("" when the lookup fails).
QString LookupText(const QString &table, const QString &field, const QString &criteria);
