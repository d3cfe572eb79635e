#pragma once

// The dates a window shows a person, for the screen walk (ScreenTour.h) and the printouts' test:
// every text that looks
// like a date (three numbers joined by - / or \, or the eight digits of a date integer of
// 1900-2099) in its visible labels, edits, buttons and combo boxes and in the rows of its visible
// lists and grids.

#include <QStringList>

class QWidget;

// Each date-like text once, in the order found.
QStringList DatesShown(const QWidget *window);

// The date-like texts of a text, in order (a printout's, PrintoutDatesTest.cpp).
QStringList DatesIn(const QString &text);

// The one form every date takes on the screens: day/month/year, "16/12/2026".
bool IsShownDateForm(const QString &text);

// The amounts a window shows, in the same places: every whole text of a control or cell that is
// a number with decimals or with grouped thousands, alone or before one word ("14,503.38
// Debitor"); each once, in the order found.
QStringList AmountsShown(const QWidget *window);
// The one form of an amount: thousands grouped and two decimals, "1,000.50" (and its word).
bool IsShownAmountForm(const QString &text);
