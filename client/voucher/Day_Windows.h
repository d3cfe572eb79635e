#pragma once

// What the windows that show one day share (the cash books and the transfer lists): today as a
// date integer, the tool bar's command buttons, and the line above the grid with the day's name
// and the user filter.

#include <QKeySequence>
#include <QString>

#include <functional>

class QHBoxLayout;
class QWidget;
class TsSpeedButtonMod;
class Tx11Label;

int TodayDateInt();

// A command button of the tool bar (text beside its picture, the hot key when one is given)
// added to the layout; a refused right the command has shown ends the command there.
TsSpeedButtonMod *AddDayCommand(QWidget *toolBar, QHBoxLayout *tools, const char *name, const QString &arabic,
                                const QString &english, const QKeySequence &key, const std::function<void()> &action);

// The line above the grid: "DateName" at the reading start, "SelectedUser" at its end.
QWidget *NewDayLine(QWidget *parent, Tx11Label *&dateName, Tx11Label *&selectedUser);

// The day's name as the line shows it: two blanks and the long date.
void ShowDayName(Tx11Label *dateName, int day);
