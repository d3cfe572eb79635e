#pragma once

// The side menu's data: its three groups and its entries, collected from the main form's popup
// menus. The main form makes a button per group and, for the open group, a button per entry;
// pressing an entry runs the menu item of its name.

#include <QList>
#include <QString>

class QMenu;

struct TGroupData
{
    QString Caption_a;
    QString Caption_e;
    int ImgIndex = 0;
};

struct TCmpData
{
    QString Caption_a;
    QString Caption_e;
    QString Hint;
    QString Hint_a;
    QString Hint_e;
    int ImgIndex = 0;
    int GroupIndex = 0;
    int ImgListIndex = 0;
    QString ButtonName;
    QString ButtonFunctionName;
    int FrameType = 0;
    bool Visible = false;

    bool operator==(const TCmpData &) const = default;
};

// Groups 0 "Settings", 1 "Operations" and 2 "Setup List".
const QList<TGroupData> &SideMenuGroups();

// Appends an entry for each action of the menu that is visible and is not a separator (nor
// captioned "-"), in the menu's order: both captions the action's current text, the three hints
// its tool tip, ButtonName its object name, the group, and Visible set.
void CollectMenuItems(const QMenu &menu, int groupIndex, QList<TCmpData> &entries);

// The entries of the three menus: the setup menu as group 2, then the operations as group 1,
// then the settings as group 0.
QList<TCmpData> CollectSideMenu(const QMenu &settings, const QMenu &operation, const QMenu &setupData);

// The entries of the group to show, in order, as indexes into the entries.
QList<int> GroupEntries(const QList<TCmpData> &entries, int groupIndex);
