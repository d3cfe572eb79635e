#include "widgets/Common_Types_Widgets.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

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
