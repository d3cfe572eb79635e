#include "widgets/Window_Fit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The start that puts a span of the length inside [areaStart, areaStart + areaLength): the
// nearest to the one given; the area's start for a span longer than the area.
int PlaceInside(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// The room the window manager's frame takes around a window's contents: its own once it has
// been shown; before, that of the window it opens over (as a dialog is placed). With neither
// known, a desktop's frame is assumed (WindowFrameAssumed): a window sized to the whole free
// area would otherwise get its title bar above the screen or its bottom below it.
QSize FrameExtra(const QWidget *window)
{
    const auto extra = [](const QWidget *shown) {
        return (shown->frameGeometry().size() - shown->geometry().size()).expandedTo(QSize(0, 0));
    };
    if (!window->isWindow())
        return QSize(0, 0);
    QSize known(0, 0);
    if (window->testAttribute(Qt::WA_WState_Created)) {
        known = extra(window);
    } else {
        // A maximized window's frame is not the one a window of its own gets: the window manager
        // drops its borders (some drop its title bar too).
        const QWidget *over = window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
        if (over && over != window && over->testAttribute(Qt::WA_WState_Created) && !over->isMaximized()
            && !over->isFullScreen())
            known = extra(over);
    }
    // A window just shown has no frame yet either: the window manager tells it a moment later.
    return known.isNull() ? WindowFrameAssumed() : known;
}

} // namespace

QSize WindowFrameAssumed()
{
    // Only a desktop's windows have frames; the offscreen and minimal platforms draw none.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        && QGuiApplication::platformName() != QLatin1String("wayland"))
        return QSize(0, 0);
    const QMargins frame = WindowFrameMarginsAssumed();
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QMargins WindowFrameMarginsAssumed()
{
    return QMargins(4, 30, 4, 4);
}

QRect FitWindowBounds(const QRect &bounds, const QSize &whole, bool fixedSize, const QRect &area)
{
    QSize size = bounds.size();
    if (!fixedSize) {
        size = size.expandedTo(whole.boundedTo(area.size()));
        size = size.boundedTo(area.size());
    }
    return QRect(PlaceInside(bounds.x(), size.width(), area.x(), area.width()),
                 PlaceInside(bounds.y(), size.height(), area.y(), area.height()), size.width(), size.height());
}

QRect WindowArea(const QWidget *window)
{
    if (qobject_cast<const QMdiSubWindow *>(window) && window->parentWidget())
        return QRect(QPoint(0, 0), window->parentWidget()->size());
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize WholeWindowSize(const QWidget *window)
{
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

QRect FitIntoWindowArea(const QWidget *window, const QRect &bounds)
{
    // An MDI area not shown yet has no size of its own to fit into.
    if (qobject_cast<const QMdiSubWindow *>(window) && window->parentWidget() && !window->parentWidget()->isVisible())
        return bounds;
    QRect area = WindowArea(window);
    area.setSize(area.size() - FrameExtra(window));
    const bool fixedSize = window->minimumSize() == window->maximumSize();
    return FitWindowBounds(bounds, WholeWindowSize(window), fixedSize, area);
}

void FitWindowIntoArea(QWidget *window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect fitted = FitIntoWindowArea(window, QRect(window->pos(), window->size()));
    if (fitted.size() != window->size())
        window->resize(fitted.size());
    if (fitted.topLeft() != window->pos())
        window->move(fitted.topLeft());
}

void PlaceWindowInArea(QWidget *window)
{
    if (!window)
        return;
    if (!window->isWindow() || window->isVisible() || window->isMaximized() || window->isFullScreen()) {
        FitWindowIntoArea(window);
        return;
    }
    const QRect area = WindowArea(window);
    const QSize size = FitIntoWindowArea(window, QRect(window->pos(), window->size())).size();
    const QSize framed = size + FrameExtra(window);
    const QPoint corner(area.x() + std::max(0, (area.width() - framed.width()) / 2),
                        area.y() + std::max(0, (area.height() - framed.height()) / 2));
    if (size != window->size())
        window->resize(size);
    // Moved even where it already is: the place given before the window shows is its frame's.
    window->move(corner);
}

namespace {

// Fits the area's windows into it after each change of its size.
class SubWindowKeeper : public QObject
{
public:
    explicit SubWindowKeeper(QMdiArea *area) : QObject(area), m_area(area)
    {
        setObjectName(QStringLiteral("SubWindowKeeper"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            for (QMdiSubWindow *window : m_area->subWindowList()) {
                if (!window->isMinimized())
                    FitWindowIntoArea(window);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMdiArea *m_area;
};

} // namespace

void KeepSubWindowsInArea(QMdiArea *area)
{
    if (area && !area->findChild<QObject *>(QStringLiteral("SubWindowKeeper"), Qt::FindDirectChildrenOnly))
        area->viewport()->installEventFilter(new SubWindowKeeper(area));
}

void SizeSubWindowToForm(QMdiSubWindow *frame, const QSize &formSize)
{
    QWidget *form = frame ? frame->widget() : nullptr;
    if (!form || !formSize.isValid())
        return;
    // The frame's title bar and borders: what its size hint adds to its form's.
    const QSize extra = (frame->sizeHint() - form->sizeHint()).expandedTo(QSize(0, 0));
    frame->resize(formSize.expandedTo(form->minimumSizeHint()) + extra);
    if (frame->isVisible())
        FitWindowIntoArea(frame);
    // Back from maximized, the window takes its normal place again, which may lie partly outside
    // an area that has shrunk (or was placed before the area had its size).
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame,
                     [frame](Qt::WindowStates before, Qt::WindowStates now) {
                         if ((before & Qt::WindowMaximized) && !(now & (Qt::WindowMaximized | Qt::WindowMinimized)))
                             QMetaObject::invokeMethod(
                                 frame, [frame] { FitWindowIntoArea(frame); }, Qt::QueuedConnection);
                     });
}
