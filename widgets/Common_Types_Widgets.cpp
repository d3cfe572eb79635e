#include "widgets/Common_Types_Widgets.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <utility>

namespace {

bool named(const QObject *object, const QString &name)
{
    return object && object->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

bool hasNamedChildWindow(const QWidget *window, const QString &name)
{
    const auto areas = window->findChildren<QMdiArea *>();
    for (const QMdiArea *area : areas) {
        const auto children = area->subWindowList();
        for (const QMdiSubWindow *child : children) {
            if (named(child, name) || named(child->widget(), name))
                return true;
        }
    }
    return false;
}

// A closed child is hidden at once; it may be released only later.
int openChildCount(const QMdiArea *area)
{
    int count = 0;
    const auto children = area->subWindowList();
    for (const QMdiSubWindow *child : children) {
        if (!child->isHidden())
            ++count;
    }
    return count;
}

// The keyboard into the window: to the control that last had it there, else to its first control
// that takes it.
void giveKeyboard(QMdiSubWindow *child)
{
    const QWidget *focus = QApplication::focusWidget();
    if (focus && focus != child && child->isAncestorOf(focus))
        return;
    QWidget *last = child->widget() ? child->widget()->focusWidget() : nullptr;
    if (last && last != child && child->isAncestorOf(last) && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        FocusFirstControlIn(child);
}

} // namespace

QMdiArea *MainMdiArea()
{
    auto areaOf = [](QWidget *widget) -> QMdiArea * {
        auto *main = qobject_cast<QMainWindow *>(widget);
        return main ? main->findChild<QMdiArea *>() : nullptr;
    };
    if (QMdiArea *area = areaOf(QApplication::activeWindow()))
        return area;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (QMdiArea *area = areaOf(window))
            return area;
    }
    return nullptr;
}

bool IsFormOpen(const QString &formName)
{
    if (formName.isEmpty())
        return false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (named(window, formName) || hasNamedChildWindow(window, formName))
            return true;
    }
    return false;
}

bool CloseAllChildForms(QMdiArea *area)
{
    if (!area)
        return true;
    // Guarded: closing one child may release another.
    QList<QPointer<QMdiSubWindow>> children;
    const auto current = area->subWindowList();
    for (QMdiSubWindow *child : current)
        children.append(child);
    for (const QPointer<QMdiSubWindow> &child : children) {
        if (child)
            child->close();
    }
    QCoreApplication::processEvents();
    return openChildCount(area) == 0;
}

bool CloseAllChildForms()
{
    return CloseAllChildForms(MainMdiArea());
}

bool BringSubWindowToFront(QMdiArea *area, const std::function<bool(QWidget *)> &matches)
{
    if (!area)
        return false;
    const auto children = area->subWindowList();
    for (QMdiSubWindow *child : children) {
        if (child->isHidden() || !child->widget() || !matches(child->widget()))
            continue;
        if (child->isMinimized())
            child->showNormal();
        area->setActiveSubWindow(child);
        child->raise();
        giveKeyboard(child);
        return true;
    }
    return false;
}

namespace {

const char *const kHistoryName = "SubWindowHistory";

// The order the area's child windows were last active in, the latest last.
class SubWindowHistory : public QObject
{
public:
    explicit SubWindowHistory(QMdiArea *area) : QObject(area), m_area(area)
    {
        setObjectName(QLatin1String(kHistoryName));
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) { noteActive(window); });
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            // While a dialog or another program has the keyboard, and as the main window gets it
            // back, what Qt makes active is its own guess (the keyboard's round through the
            // windows); the window in front before comes back once that is done.
            if (event->type() == QEvent::WindowDeactivate) {
                m_inactive = true;
            } else if (event->type() == QEvent::WindowActivate && m_inactive) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_inactive = false;
                        activateLatest(false);
                    },
                    Qt::QueuedConnection);
            }
            return QObject::eventFilter(watched, event);
        }
        // Seen before the window handles its close: what its closing makes active on the way
        // (the keyboard moving on as it goes) is not the user's choice. Only a close is read as a
        // window's: the events of a window being taken apart come from what is left of it.
        if (event->type() == QEvent::Close && !m_closing && !m_order.isEmpty() && m_order.last() == watched) {
            m_closing = static_cast<QMdiSubWindow *>(watched);
            QMetaObject::invokeMethod(
                this, [this] { returnToPrevious(); }, Qt::QueuedConnection);
        }
        // A hidden window keeps its place: maximizing or restoring hides the frame for a moment,
        // and a window closed behind the active one is gone or stays hidden, passed over when the
        // one to come back is chosen.
        return QObject::eventFilter(watched, event);
    }

private:
    void noteActive(QMdiSubWindow *window)
    {
        if (!window)
            return;
        const bool known = m_watched.contains(window);
        // A window that opens is the user's next window whenever it comes.
        if (known && (m_closing || m_inactive))
            return;
        m_order.removeAll(window);
        m_order.append(window);
        if (!known) {
            m_watched.append(window);
            window->installEventFilter(this);
        }
    }

    void returnToPrevious()
    {
        QPointer<QMdiSubWindow> closing = std::exchange(m_closing, nullptr);
        // A window that refused to close stays where it is.
        if (closing && !closing->isHidden())
            return;
        m_order.removeAll(closing);
        activateLatest(true);
    }

    // The latest window still open and not minimized made the active one again, the keyboard
    // given to it when it was not the active one (or always, with keyboard).
    void activateLatest(bool keyboard)
    {
        m_order.removeAll(nullptr);
        for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
            QMdiSubWindow *window = m_order.at(i);
            if (window->isHidden() || window->isMinimized())
                continue;
            if (m_area->activeSubWindow() != window) {
                m_area->setActiveSubWindow(window);
                keyboard = true;
            }
            if (keyboard)
                giveKeyboard(window);
            return;
        }
    }

    QMdiArea *m_area;
    QList<QPointer<QMdiSubWindow>> m_order;
    QList<QPointer<QMdiSubWindow>> m_watched;
    QPointer<QMdiSubWindow> m_closing; // the active window closing, until the one before is back
    bool m_inactive = false; // the area's window has not the keyboard
};

} // namespace

void ReturnToPreviousWindowOnClose(QMdiArea *area)
{
    if (area && !area->findChild<QObject *>(QLatin1String(kHistoryName), Qt::FindDirectChildrenOnly))
        new SubWindowHistory(area);
}

void FocusFirstControlIn(QWidget *window)
{
    for (QWidget *control = window->nextInFocusChain(); control && control != window;
         control = control->nextInFocusChain()) {
        if (window->isAncestorOf(control) && control->isEnabled() && control->isVisible()
            && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
