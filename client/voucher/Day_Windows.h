#pragma once

// What the windows that show one day share (the cash books and the transfer lists): today as a
// date integer and the line above the grid with the day's name
// and the user filter.

#include <QKeySequence>
#include <QString>

#include <functional>

class QHBoxLayout;
class QWidget;
class TsSpeedButtonMod;
class Tx11Label;

int TodayDateInt();

// The line above the grid: "DateName" at the reading start, "SelectedUser" at its end.
QWidget *NewDayLine(QWidget *parent, Tx11Label *&dateName, Tx11Label *&selectedUser);

// The day as the line shows it: two blanks and the date in the screens' one form ("16/12/2026",
// DateIntToShownText), as every other date of the screens and the papers printed from them.
void ShowDayName(Tx11Label *dateName, int day);
