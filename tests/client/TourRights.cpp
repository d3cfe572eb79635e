/*
 * Drives the rights-dependent screens through a TScreenTour and turns what happens into report
 * lines, judging an attempted Add or expense by what changed: the walk's message count against the
 * rows or windows that appeared. Counts and window lists are therefore taken before the click, and
 * the result is the difference. UserEditor stands alone; Expenses opens a lease for serviceAdd and
 * then goes on to cashExpense, even when the lease gave no editor, though not when the list itself
 * failed. Windows are held in QPointer because the steps run the event loop, during which a window
 * can be destroyed.
 */
#include "TourRights.h"

#include "ScreenTour.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

namespace {

// The first visible list of the widget that holds rows.
QAbstractItemView *ListWithRows(QWidget *widget)
{
    // Hidden views and lists still waiting for their data are passed over, so a caller can poll
    // this until rows arrive.
    for (QAbstractItemView *view : widget->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->model() && view->model()->rowCount() > 0)
            return view;
    }
    return nullptr;
}

int Rows(const QAbstractItemView *view)
{
    // A missing view or model counts as 0 rows. Without a grid serviceAdd can thus end as refused
    // or as a fault, but not as taken, since 0 is not 0 + 1.
    return view && view->model() ? view->model()->rowCount() : 0;
}

// The window as the X server shows it (with its frame); elsewhere as Qt paints it.
QPixmap Picture(QWidget *window)
{
    // A grab from the screen takes whatever is displayed in that rectangle, so the window has to
    // be shown and painted by now; QWidget::grab renders the widget itself, without a frame.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect frame = window->frameGeometry();
        return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    return window->grab();
}

} // namespace

void TTourRights::say(const QString &line)
{
    m_tour.m_say(line);
}

void TTourRights::fault(const QString &text)
{
    m_tour.fault(text);
}

void TTourRights::UserEditor(const QString &user)
{
    QPointer<QMdiSubWindow> window = m_tour.openEntry(0, QStringLiteral("mSecurity"));
    if (!window) {
        fault(QStringLiteral("mSecurity opened no window"));
        return;
    }
    auto *tree = window->widget()->findChild<QTreeWidget *>(QStringLiteral("Tree"));
    QAction *modify = window->widget()->findChild<QAction *>(QStringLiteral("mModify"));
    QTreeWidgetItem *node = nullptr;
    // The tree may still be filling when the window shows, so the search is repeated until the
    // node turns up or the limit runs out. It goes below the top level too, and takes the first
    // match; value(0) of an empty list is a null node.
    SpinUntil(
        [&] {
            const QList<QTreeWidgetItem *> found = tree ? tree->findItems(user, Qt::MatchExactly | Qt::MatchRecursive)
                                                        : QList<QTreeWidgetItem *>();
            node = found.value(0);
            return node != nullptr;
        },
        m_tour.WaitLimitMs);
    if (!node || !modify) {
        fault(QStringLiteral("no node %1 or no Modify in the users window").arg(user));
        window->close();
        return;
    }
    tree->setCurrentItem(node);
    const QString label = QStringLiteral("mSecurity/mModify");
    // The first lambda starts the editor, the second works on it once the walk hands it over. The
    // second captures locals by reference, so it must run before this function returns.
    m_tour.answerDialog([modify] { modify->trigger(); }, label,
                        [&](QWidget *editor) {
                            ActivateWindowOf(editor, m_tour.WaitLimitMs);
                            auto *grid = editor->findChild<QTableWidget *>(QStringLiteral("GridScreens"));
                            if (!grid) {
                                fault(QStringLiteral("the user editor has no screen grid"));
                            } else {
                                // A cell without an item still gives its line, with an empty
                                // caption, so the number of "right" lines equals the count
                                // reported after them.
                                for (int row = 0; row < grid->rowCount(); ++row)
                                    say(QStringLiteral("right ")
                                        + (grid->item(row, 0) ? grid->item(row, 0)->text() : QString()));
                                say(QStringLiteral("rights listed %1").arg(grid->rowCount()));
                            }
                            const QString shots = qEnvironmentVariable("VH_DRIVER_SHOTS");
                            if (!shots.isEmpty()) {
                                // qWait keeps the event loop running, so outstanding paints are
                                // done before the picture is taken.
                                QTest::qWait(300);
                                Picture(editor).save(QDir(shots).filePath(QStringLiteral("user-editor.png")));
                            }
                            m_tour.closeWithEsc(editor, label);
                        });
    if (window)
        window->close();
}

void TTourRights::Expenses()
{
    QPointer<QMdiSubWindow> list = m_tour.openEntry(1, QStringLiteral("mLeases"));
    if (!list) {
        fault(QStringLiteral("mLeases opened no window"));
        return;
    }
    QAbstractItemView *view = nullptr;
    SpinUntil([&] { return (view = ListWithRows(list->widget())) != nullptr; }, m_tour.WaitLimitMs);
    QWindow *handle = list->window()->windowHandle();
    if (!view || !handle) {
        fault(QStringLiteral("the leases list shows no lease"));
        list->close();
        return;
    }
    const QModelIndex first = view->model()->index(0, 0);
    // The events below go to the top-level QWindow and not to the viewport, so the point has to be
    // in that window's coordinates; Qt then finds the widget under it, as for a real mouse.
    const QPoint point = view->viewport()->mapTo(view->window(), view->visualRect(first).center());
    // The editor is recognised as the window missing from this list, so the list must be taken
    // before the double click.
    const QList<QMdiSubWindow *> before = m_tour.m_area->subWindowList();
    QPointer<QMdiSubWindow> editor;
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, point);
    SpinUntil(
        [&] {
            for (QMdiSubWindow *window : m_tour.m_area->subWindowList()) {
                if (!before.contains(window))
                    editor = window;
            }
            return editor != nullptr;
        },
        m_tour.WaitLimitMs);
    if (!editor) {
        fault(QStringLiteral("the lease opened no editor"));
    } else {
        serviceAdd(editor->widget());
        if (editor)
            editor->close();
    }
    if (list)
        list->close();
    cashExpense();
}

void TTourRights::serviceAdd(QWidget *editor)
{
    auto *add = editor->findChild<QAbstractButton *>(QStringLiteral("btnServicesAdd"));
    if (!add) {
        fault(QStringLiteral("the lease editor has no Expenses Add"));
        return;
    }
    // The services' grid: the one list of the tab that holds the Add button.
    QWidget *tab = add->parentWidget() ? add->parentWidget()->parentWidget() : nullptr;
    QAbstractItemView *grid = tab ? tab->findChild<QAbstractItemView *>() : nullptr;
    // The outcome is not tested: a button still disabled at the limit ignores the click, which
    // leaves 0 messages and no new row and so ends in the fault below.
    SpinUntil([add] { return add->isEnabled(); }, m_tour.WaitLimitMs);
    const int rows = Rows(grid);
    const int messages = m_tour.m_messages;
    // Queued, so that the click runs inside the wait below; a message with an event loop of its
    // own then does not hold this function up before the wait begins.
    QMetaObject::invokeMethod(add, "click", Qt::QueuedConnection);
    SpinUntil([&] { return m_tour.m_messages > messages || Rows(grid) > rows; }, m_tour.WaitLimitMs);
    // The wait ends at the first sign, message or row. Settling gives the other one time to
    // arrive, so that 1 message together with 1 new row is told as a fault instead of passing for
    // either answer.
    AwaitWindowSystem();
    if (m_tour.m_messages > messages && Rows(grid) == rows)
        say(QStringLiteral("service add refused"));
    else if (m_tour.m_messages == messages && Rows(grid) == rows + 1)
        say(QStringLiteral("service add taken"));
    else
        fault(QStringLiteral("the Expenses Add: %1 messages, %2 rows (%3 before)")
                  .arg(m_tour.m_messages - messages)
                  .arg(Rows(grid))
                  .arg(rows));
    if (auto *cancel = editor->findChild<QAbstractButton *>(QStringLiteral("btnServicesCancel"));
        cancel && cancel->isEnabled())
        cancel->click();
}

void TTourRights::cashExpense()
{
    QPointer<QMdiSubWindow> book = m_tour.openEntry(1, QStringLiteral("mCashbook"));
    if (!book) {
        fault(QStringLiteral("mCashbook opened no window"));
        return;
    }
    QAbstractButton *expenses = nullptr;
    for (QAbstractButton *button : book->widget()->findChildren<QAbstractButton *>(QStringLiteral("btnExpenses"))) {
        if (button->isVisible())
            expenses = button;
    }
    if (!expenses) {
        fault(QStringLiteral("the cash book has no Expenses button"));
        book->close();
        return;
    }
    const int messages = m_tour.m_messages;
    const QString label = QStringLiteral("mCashbook/btnExpenses");
    // The walk's modal state is set by hand because the click can end in three ways: a dialog, a
    // window in the area or a message alone. All of it must be in place before the click is
    // queued.
    m_tour.m_currentEntry = label;
    m_tour.m_modalScreen = nullptr;
    m_tour.m_modalDone = false;
    bool opened = false;
    m_tour.m_modalAnswer = [&](QWidget *dialog) {
        opened = true;
        m_tour.closeWithEsc(dialog, label);
    };
    m_tour.m_expecting = true;
    // The expense opens as a window of the main form's area (a dialog where the screen is one).
    const QList<QMdiSubWindow *> before = m_tour.m_area->subWindowList();
    QPointer<QMdiSubWindow> window;
    const auto newWindow = [&] {
        for (QMdiSubWindow *sub : m_tour.m_area->subWindowList()) {
            if (!before.contains(sub))
                window = sub;
        }
        return window != nullptr;
    };
    QMetaObject::invokeMethod(expenses, "click", Qt::QueuedConnection);
    SpinUntil([&] { return m_tour.m_modalDone || m_tour.m_messages > messages || newWindow(); }, m_tour.WaitLimitMs);
    AwaitWindowSystem();
    m_tour.m_expecting = false;
    // The answer refers to locals of this function, so it must not stay set after the return.
    m_tour.m_modalAnswer = nullptr;
    // Looked for once more, as the wait may have ended on a message before the window came;
    // newWindow also stores what it finds in window.
    if (newWindow()) {
        opened = true;
        m_tour.closeWithEsc(window, label);
    }
    // The count is read after the Esc, so a message that comes while the window closes also rules
    // out "opened".
    if (opened && m_tour.m_messages == messages)
        say(QStringLiteral("cash expense opened"));
    else if (!opened && m_tour.m_messages > messages)
        say(QStringLiteral("cash expense refused"));
    else
        fault(QStringLiteral("the cash book's Expenses: %1 messages, dialog %2")
                  .arg(m_tour.m_messages - messages)
                  .arg(opened ? u"opened" : u"not opened"));
    if (book)
        book->close();
}
