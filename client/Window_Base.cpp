/*
 * Builds toolbars from button tables and gives windows their closing, refreshing and teardown
 * behaviour. NewToolBar lays the entries out in a grid or in lines and has NewTableButton make
 * each button. Data sets report to windows through observers, and saves elsewhere arrive through
 * OnProviderApplied for as long as a context object lives. Teardown relies on order: watches, then
 * widgets, then the kept objects from last to first.
 */
#include "client/Window_Base.h"

#include "client/Server_Calls.h"
#include "core/Common_Types_Services.h"
#include "data/ClientDataSet.h"
#include "data/DataSetObserver.h"
#include "data/DataSource.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_dbControls_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QTimer>

namespace {

// The table's lines: the buttons between its breaks.
QList<QList<TToolButton>> ToolBarLines(const QList<TToolButton> &buttons)
{
    // Starts with one empty line, so last() is valid even for an empty table. An entry without a
    // name is a break: A, break, B gives two lines of one button each.
    QList<QList<TToolButton>> lines(1);
    for (const TToolButton &button : buttons) {
        if (button.name.isEmpty())
            lines.append(QList<TToolButton>());
        else
            lines.last().append(button);
    }
    return lines;
}

TsSpeedButtonMod *NewTableButton(TsGradientPanelMod *toolBar, const TToolButton &entry, const TToolBarShape &shape)
{
    TDataSource *source = shape.source;
    const QByteArray name = (shape.namePrefix + entry.name).toLatin1();
    TsSpeedButtonMod *made = nullptr;
    // Tests whether an action is set, not its value. The command of a data button is used just for
    // atUserOnClick, and enabledWhen has no effect on a plain button.
    if (entry.dataAction) {
        TsDBSpeedButtonMod *data = NewDBSpeedButton(toolBar, name.constData(), entry.arabic, entry.english,
                                                    *entry.dataAction, source);
        if (entry.enabledWhen)
            data->SetEnabledWhen(*entry.enabledWhen);
        if (*entry.dataAction == atUserOnClick)
            data->OnClick = entry.command;
        data->Loaded();
        if (!entry.hotKey.isEmpty())
            data->SetHotKey(entry.hotKey);
        made = data;
    } else {
        made = NewToolButton(toolBar, name.constData(), entry.arabic, entry.english, entry.hotKey, entry.command);
    }
    if (entry.leavesEditorsAlone)
        SetLeavesEditorsAlone(made);
    // Written while the toolbar is being built, so the window's pointer must already exist. It is
    // a raw pointer and is not cleared when the button goes.
    if (entry.keep)
        *entry.keep = made;
    return made;
}

// Belongs to the form as its child and goes with it. The rows are held by reference and must be
// alive whenever the form gets a close event.
class TUnsavedRowsGuard : public QObject
{
public:
    TUnsavedRowsGuard(QWidget *form, TClientDataSet &rows, bool newRowCounts)
        : QObject(form),
          m_rows(rows),
          m_newRowCounts(newRowCounts)
    {
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || watched != parent() || !holdsUnsaved())
            return false;
        // Ignoring the event refuses the close; returning true below also keeps it from the form's
        // own closeEvent, so a list window's reactions survive a refused close.
        event->ignore();
        ShowError(SaveOrCancelChangesText(IsRightToLeft()));
        return true;
    }

private:
    bool holdsUnsaved() const
    {
        if (!m_rows.Active())
            return false;
        // Typing in an edit not yet left counts as much as a field written.
        return m_rows.Modified() || (m_newRowCounts && m_rows.State() == dsInsert)
            || FormHoldsTyping(static_cast<QWidget *>(parent()));
    }

    TClientDataSet &m_rows;
    bool m_newRowCounts;
};

} // namespace

TToolButton ToolBarLineBreak()
{
    return {};
}

TsGradientPanelMod *NewToolBar(QWidget *window, const QList<TToolButton> &buttons, const TToolBarShape &shape)
{
    auto *toolBar = new TsGradientPanelMod(window);
    toolBar->setObjectName(shape.name);
    if (shape.columns > 0) {
        auto *grid = new QGridLayout(toolBar);
        grid->setContentsMargins(2, 2, 2, 2);
        int placed = 0;
        for (const TToolButton &entry : buttons) {
            // Fills row by row: with 3 columns the fifth button has placed = 4 and lands in row 1,
            // column 1, counted from 0. Breaks are not split out here, so a grid's table must hold
            // none.
            grid->addWidget(NewTableButton(toolBar, entry, shape), placed / shape.columns, placed % shape.columns);
            ++placed;
        }
        // The column after the last button takes the spare width, keeping the buttons together at
        // the left.
        grid->setColumnStretch(shape.columns, 1);
        return toolBar;
    }
    const QList<QList<TToolButton>> lines = ToolBarLines(buttons);
    QBoxLayout *outer = nullptr;
    // One line uses the outer layout itself as its row; several lines nest a row in a vertical
    // box. AddToToolBarLine tells the two apart by the layout's type.
    if (lines.size() > 1) {
        outer = new QVBoxLayout(toolBar);
        outer->setSpacing(2);
    } else {
        outer = new QHBoxLayout(toolBar);
    }
    outer->setContentsMargins(2, 2, 2, 2);
    for (const QList<TToolButton> &line : lines) {
        QBoxLayout *row = outer;
        if (lines.size() > 1) {
            row = new QHBoxLayout;
            outer->addLayout(row);
        }
        for (const TToolButton &entry : line)
            row->addWidget(NewTableButton(toolBar, entry, shape));
        // Must stay the row's last item, as AddToToolBarLine inserts just before it.
        row->addStretch();
    }
    return toolBar;
}

void AddToToolBarLine(TsGradientPanelMod *toolBar, QWidget *widget, int line)
{
    auto *outer = qobject_cast<QBoxLayout *>(toolBar->layout());
    // A grid toolbar has no box layout, so the widget is not added.
    if (!outer)
        return;
    QBoxLayout *row = outer;
    if (qobject_cast<QVBoxLayout *>(outer)) {
        // With three lines, -1 gives index 2. Any other value must name an existing line; a
        // toolbar of one line ignores it.
        const int index = line < 0 ? outer->count() - 1 : line;
        row = qobject_cast<QBoxLayout *>(outer->itemAt(index)->layout());
    }
    // Before the line's stretch.
    row->insertWidget(row->count() - 1, widget);
}

void KeepOpenOverUnsavedRows(QWidget *form, TClientDataSet &rows, bool newRowCounts)
{
    new TUnsavedRowsGuard(form, rows, newRowCounts);
}

void RefreshAfterSaves(QObject *context, TClientDataSet &rows, const QStringList &providerNames)
{
    // The rows are captured by reference, so the context must not outlive them while saves can
    // still arrive.
    OnProviderApplied(context, providerNames, [&rows] {
        if (rows.Active() && rows.State() == dsBrowse && !rows.UpdatesPending())
            rows.Refresh();
    });
}

TWindowKeep::TWindowKeep(QWidget *window) : m_window(window)
{}

TWindowKeep::~TWindowKeep()
{
    // The widgets go before the data sets and sources they show.
    qDeleteAll(m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // Popping one by one fixes the order, which the vector's own destructor does not promise. A
    // source kept after its data set therefore goes before it.
    while (!m_kept.empty())
        m_kept.pop_back();
}

// The returned reference stays valid as more is kept: it points into a holder on the heap, and a
// growing m_kept moves just the pointers to the holders.
std::unique_ptr<TClientDataSet> &TWindowKeep::KeepDataSet()
{
    return Keep(std::make_unique<TClientDataSet>());
}

std::unique_ptr<TDataSource> &TWindowKeep::KeepSource(TClientDataSet *rows)
{
    return Keep(std::make_unique<TDataSource>(rows));
}

// Tells the list window each time its rows have been read.
class TListWindow::TRowsWatch : public TDataSetObserver
{
public:
    TRowsWatch(TListWindow *window, TClientDataSet &rows) : m_window(window), m_rows(&rows) { rows.AddObserver(this); }
    ~TRowsWatch() override
    {
        if (m_rows)
            m_rows->RemoveObserver(this);
    }
    TRowsWatch(const TRowsWatch &) = delete;
    TRowsWatch &operator=(const TRowsWatch &) = delete;

    void ActiveChanged(TDataSet &dataSet) override
    {
        if (dataSet.Active())
            Q_EMIT m_window->Refreshed();
    }
    void DataSetChanged(TDataSet &) override { Q_EMIT m_window->Refreshed(); }
    // Clears the pointer so that the destructor does not unregister from a data set already gone.
    void DataSetDestroyed(TDataSet &) override { m_rows = nullptr; }

private:
    TListWindow *m_window;
    TClientDataSet *m_rows;
};

TListWindow::TListWindow(QWidget *parent) : QWidget(parent), TWindowKeep(this), m_reactions(new QObject(this))
{}

TListWindow::~TListWindow()
{
    // Before the rows they watch.
    m_watches.clear();
}

void TListWindow::ListRows(TClientDataSet &rows)
{
    m_watches.push_back(std::make_unique<TRowsWatch>(this, rows));
}

void TListWindow::RefreshAfterSaves(TClientDataSet &rows, const QStringList &providerNames)
{
    // Null once the window has closed, so nothing more is registered. The leading :: is needed
    // because this method hides the free function of the same name.
    if (m_reactions)
        ::RefreshAfterSaves(m_reactions, rows, providerNames);
}

void TListWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A closed window waits for its deletion; other windows' saves no longer concern it.
    if (event->isAccepted())
        delete m_reactions;
}

TDetailWindow::TDetailWindow(QWidget *parent) : QWidget(parent), TWindowKeep(this)
{}

void TDetailWindow::SaysSaved(const QStringList &providerNames)
{
    OnProviderApplied(this, providerNames, [this] { Q_EMIT Saved(); });
}

void TDetailWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Returns the old value: false on the first show, true on later ones, so hiding and showing
    // again does not repeat EditorShown.
    if (std::exchange(m_shown, true))
        return;
    // Once the show's own work (the record's reading included) is done.
    QTimer::singleShot(0, this, [this] {
        // Set before the signal, so a slot that reads editorShown already finds it true.
        m_editorShown = true;
        Q_EMIT EditorShown();
    });
}
