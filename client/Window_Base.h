#pragma once

// The frame the client's windows are built on: the toolbar made from a table of buttons, the
// order in which a window's widgets and data sets go, and the list and detail windows with the
// signals a window's user (or a test acting as one) can wait on.
//
// A list window (TListWindow) shows rows in a grid under its toolbar and filter panel; it says
// Refreshed each time its rows have been read (opened, searched or read again after a save in
// another window) and stops reacting to other windows' saves once it is closed, though it waits
// for its deletion. A detail window (TDetailWindow) edits one record; it says EditorShown once it
// is shown with its record and Saved each time its record has been applied on the server, and it
// keeps itself open over typing not yet saved when asked to.

#include "widgets/AlphaComponentMineDB_DataButtons.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TClientDataSet;
class TDataSource;
class TsGradientPanelMod;
class TsSpeedButtonMod;

// One button of a toolbar's table. A plain button runs its command under RunGuarded's policy; a
// data button (dataAction set) acts on the toolbar's source, atUserOnClick by running the
// command. The button is kept in *keep when the window needs it later. A button that leaves
// editors alone takes no focus from an edit on its way (SetLeavesEditorsAlone).
struct TToolButton
{
    QString name;
    QString arabic;
    QString english;
    std::function<void()> command = {};
    QKeySequence hotKey = {};
    std::optional<TxActionType> dataAction = {};
    std::optional<TxEnabledWhenType> enabledWhen = {};
    TsSpeedButtonMod **keep = nullptr;
    bool leavesEditorsAlone = false;
};

// A break in a toolbar's table: the buttons after it go on the next line.
TToolButton ToolBarLineBreak();

// How a toolbar is laid out: its object name, the data source of its data buttons, when columns
// is set its buttons in a grid of that many columns instead of lines, and what its buttons' names
// start with (the tabs of one window tell theirs apart so).
struct TToolBarShape
{
    QString name = QStringLiteral("ToolBar");
    TDataSource *source = nullptr;
    int columns = 0;
    QString namePrefix = {};
};

// The toolbar strip of a window: the table's buttons in its order, each line ended by a stretch.
TsGradientPanelMod *NewToolBar(QWidget *window, const QList<TToolButton> &buttons, const TToolBarShape &shape = {});

// The line of a toolbar the widget is added to, before the line's stretch (the last line when
// line is -1).
void AddToToolBarLine(TsGradientPanelMod *toolBar, QWidget *widget, int line = -1);

// What a window keeps beside its widgets: its data sets and their sources. When the window goes,
// its widgets go first (a grid or an edit reads its source as it goes), then what it keeps, the
// last kept first, whatever order the window declared them in.
class TWindowKeep
{
public:
    TWindowKeep(const TWindowKeep &) = delete;
    TWindowKeep &operator=(const TWindowKeep &) = delete;

protected:
    explicit TWindowKeep(QWidget *window);
    virtual ~TWindowKeep();

    // The kept object's owner, for the window to hold a reference to.
    template <class T>
    std::unique_ptr<T> &Keep(std::unique_ptr<T> object)
    {
        auto held = std::make_unique<THeldObject<T>>(std::move(object));
        std::unique_ptr<T> &owner = held->object;
        m_kept.push_back(std::move(held));
        return owner;
    }
    std::unique_ptr<TClientDataSet> &KeepDataSet();
    std::unique_ptr<TDataSource> &KeepSource(TClientDataSet *rows);

private:
    struct THeld
    {
        virtual ~THeld() = default;
    };
    template <class T>
    struct THeldObject : THeld
    {
        explicit THeldObject(std::unique_ptr<T> kept) : object(std::move(kept)) {}
        std::unique_ptr<T> object;
    };

    QWidget *m_window;
    std::vector<std::unique_ptr<THeld>> m_kept;
};

// The window stays open over what the user has not saved, as the library's forms with unsaved
// changes do (FoCheckModified): a close (Exit, Esc, the frame's close button) while the data set
// holds a row typed into and not saved (an edit's typing not yet left included), or (newRowCounts)
// a row being added, shows "Please save or cancel changes first." in the user's language and is
// refused. An editor that adds its row as it opens passes newRowCounts false: the row counts once
// typed into.
void KeepOpenOverUnsavedRows(QWidget *form, TClientDataSet &rows, bool newRowCounts);

// A list shows what its editors save: each time a window of one of the named providers has
// saved (OnProviderApplied), the list's rows are read again, keeping its current row, for as long
// as the context lives. A list whose rows the user is changing in place (an edit or insert, or
// changes not yet applied) is left alone.
void RefreshAfterSaves(QObject *context, TClientDataSet &rows, const QStringList &providerNames);

// A window of rows: see the top of this file.
class TListWindow : public QWidget, protected TWindowKeep
{
    Q_OBJECT

public:
    ~TListWindow() override;

Q_SIGNALS:
    // The list's rows have been read: opened, searched, or read again.
    void Refreshed();

protected:
    explicit TListWindow(QWidget *parent = nullptr);

    // The rows whose reading the window tells with Refreshed.
    void ListRows(TClientDataSet &rows);
    // Each time a window of one of the named providers has saved, the rows are read again
    // (the free RefreshAfterSaves above), until this window is closed.
    void RefreshAfterSaves(TClientDataSet &rows, const QStringList &providerNames);
    void closeEvent(QCloseEvent *event) override;

private:
    class TRowsWatch;
    std::vector<std::unique_ptr<TRowsWatch>> m_watches;
    // The context of the reactions to other windows: gone once the window is closed.
    QPointer<QObject> m_reactions;
};

// A window of one record: see the top of this file.
class TDetailWindow : public QWidget, protected TWindowKeep
{
    Q_OBJECT
    // Whether the window has said EditorShown: for whoever comes to wait after it was said.
    Q_PROPERTY(bool editorShown READ IsEditorShown NOTIFY EditorShown)

public:
    bool IsEditorShown() const { return m_editorShown; }

Q_SIGNALS:
    // The window is shown with its record.
    void EditorShown();
    // The window's record has been applied on the server.
    void Saved();

protected:
    explicit TDetailWindow(QWidget *parent = nullptr);

    // Saved each time a window of one of the named providers has applied its rows.
    void SaysSaved(const QStringList &providerNames);
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
    bool m_editorShown = false;
};
