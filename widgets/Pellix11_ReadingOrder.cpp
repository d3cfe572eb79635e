/*
 * Keeps a widget's own reading order in a dynamic property and finds the effective order by
 * walking up the parents. Setting or dropping an order changes the property first, then Qt's
 * layout direction, and then passes the result down to the children that inherit it. The walk
 * upward and the notice downward both stop at windows and at widgets with an order of their own,
 * so they agree on who follows whom.
 */
#include "widgets/Pellix11_ReadingOrder.h"

#include <QVariant>
#include <QWidget>

namespace {

// The dynamic property holding a widget's own reading order.
constexpr const char *kBiDiModeProperty = "vhBiDiMode";

bool hasOwnMode(const QWidget *widget)
{
    return widget->property(kBiDiModeProperty).isValid();
}

// Tells the widget and the children that follow it, depth first in child order.
void tellFollowers(QWidget *widget, TBiDiMode mode)
{
    if (auto *aware = dynamic_cast<TxBiDiAware *>(widget))
        aware->BiDiModeChanged(mode);
    const QObjectList children = widget->children();
    for (QObject *object : children) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !hasOwnMode(child))
            tellFollowers(child, mode);
    }
}

} // namespace

Qt::LayoutDirection LayoutDirectionFor(TBiDiMode mode)
{
    return mode == bdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

TBiDiMode BiDiModeOf(const QWidget *widget)
{
    if (!widget)
        return bdLeftToRight;
    const QVariant own = widget->property(kBiDiModeProperty);
    if (own.isValid())
        return static_cast<TBiDiMode>(own.toInt());
    if (!widget->isWindow() && widget->parentWidget())
        return BiDiModeOf(widget->parentWidget());
    return widget->layoutDirection() == Qt::RightToLeft ? bdRightToLeft : bdLeftToRight;
}

void SetBiDiMode(QWidget *widget, TBiDiMode mode)
{
    if (!widget)
        return;
    // The property first: controls reacting to Qt's own direction change read it.
    widget->setProperty(kBiDiModeProperty, int(mode));
    widget->setLayoutDirection(LayoutDirectionFor(mode));
    tellFollowers(widget, mode);
}

bool ParentBiDiMode(const QWidget *widget)
{
    return widget && !hasOwnMode(widget);
}

void SetParentBiDiMode(QWidget *widget, bool followParent)
{
    if (!widget || followParent == ParentBiDiMode(widget))
        return;
    if (!followParent) {
        SetBiDiMode(widget, BiDiModeOf(widget));
        return;
    }
    // An invalid QVariant removes a dynamic property, so BiDiModeOf already finds the parent's
    // order when the followers are told; a window without a property reads the layout direction
    // that the next line resets.
    widget->setProperty(kBiDiModeProperty, QVariant());
    widget->unsetLayoutDirection();
    tellFollowers(widget, BiDiModeOf(widget));
}
