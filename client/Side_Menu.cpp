/*
 * Flattens three popup menus into one list of button entries, each tagged with its group number,
 * and picks a group's entries out of that list by position. Entries hold copies of the actions'
 * texts and names, so a menu that changes afterwards has to be collected again.
 */
#include "client/Side_Menu.h"

#include <QAction>
#include <QMenu>

const QList<TGroupData> &SideMenuGroups()
{
    static const QList<TGroupData> groups = {
        {QStringLiteral("إعدادات"), QStringLiteral("Settings"), 0},
        {QStringLiteral("الإجراءات"), QStringLiteral("Operations"), 1},
        {QStringLiteral("التجهيز"), QStringLiteral("Setup List"), 0},
    };
    return groups;
}

void CollectMenuItems(const QMenu &menu, int groupIndex, QList<TCmpData> &entries)
{
    for (const QAction *action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator() || action->text() == QLatin1String("-"))
            continue;
        TCmpData entry;
        entry.Caption_a = action->text();
        entry.Caption_e = action->text();
        entry.Hint = action->toolTip();
        entry.Hint_a = entry.Hint;
        entry.Hint_e = entry.Hint;
        entry.ButtonName = action->objectName();
        entry.GroupIndex = groupIndex;
        entry.Visible = true;
        entries.append(entry);
    }
}

QList<TCmpData> CollectSideMenu(const QMenu &settings, const QMenu &operation, const QMenu &setupData)
{
    QList<TCmpData> entries;
    CollectMenuItems(setupData, 2, entries);
    CollectMenuItems(operation, 1, entries);
    CollectMenuItems(settings, 0, entries);
    return entries;
}

QList<int> GroupEntries(const QList<TCmpData> &entries, int groupIndex)
{
    // Positions count in the full list, not within the group: for entries of groups 2, 2, 1, 0 and
    // groupIndex 1 the result is {2}.
    QList<int> indexes;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].Visible && entries[i].GroupIndex == groupIndex)
            indexes.append(i);
    }
    return indexes;
}
