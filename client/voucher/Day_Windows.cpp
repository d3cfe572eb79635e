/*
 * Supplies the date integer of the current day and builds the line above a day grid, whose date
 * label ShowDayName then fills.
 */
#include "client/voucher/Day_Windows.h"

#include "client/master/Master_Forms.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QDateTime>
#include <QHBoxLayout>

int TodayDateInt()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

// Both labels are children of the returned line, so they die with it and the caller must not keep
// the two pointers longer. The stretch between them pushes them to opposite ends.
QWidget *NewDayLine(QWidget *parent, Tx11Label *&dateName, Tx11Label *&selectedUser)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(6, 2, 6, 2);
    dateName = new Tx11Label(line);
    dateName->setObjectName(QStringLiteral("DateName"));
    dateName->setMinimumWidth(260);
    selectedUser = new Tx11Label(line);
    selectedUser->setObjectName(QStringLiteral("SelectedUser"));
    selectedUser->setMinimumWidth(200);
    layout->addWidget(dateName);
    layout->addStretch();
    layout->addWidget(selectedUser);
    return line;
}

void ShowDayName(Tx11Label *dateName, int day)
{
    ShowCodeName(dateName, QStringLiteral("  ") + DateIntToShownText(day));
}
