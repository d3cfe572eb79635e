#pragma once

// The calendar dialog every date field of the client is filled through: one month as a grid of
// 42 day buttons (column 1 is Saturday), the Gregorian or the Hijri calendar, steps by month and
// by year, and typed day, month and year (the grid follows them as they are typed). PickDate
// opens on the date it is given (a field's date) and returns the picked day as a date integer
// in the calendar the caller asks for.
//
// The rules (month layout, typing, the date OK gives) are functions without windows, so that
// they can be checked on their own; the dialog only shows them.

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------

inline constexpr int CalendarRows = 6;
inline constexpr int CalendarColumns = 7;

// Where a month sits in the grid: the column of its first day (1 Saturday ... 7 Friday) and its
// number of days. A Hijri month takes the weekday of its first day's Gregorian equivalent.
struct TCalendarMonth
{
    int firstColumn = 1;
    int days = 0;
    bool operator==(const TCalendarMonth &) const = default;
};
TCalendarMonth CalendarMonthLayout(int dateInt);

// The day a button shows, 0 for a blank button; row 1-6 and column 1-7.
int CalendarDayAt(const TCalendarMonth &month, int row, int column);

// The button name of a cell: "W" + row + column ("W11" ... "W67").
QString CalendarButtonName(int row, int column);

// The years the typed year may take: Hijri 1334-1482, Gregorian 1911-2049.
bool CalendarYearInRange(int year, bool hijri);

// What typing leaves in an edit: the text to show (the typed one, or its replacement) and
// whether the focus moves on to the next edit.
struct TCalendarTyped
{
    QString text;
    bool moveOn = false;
    bool operator==(const TCalendarTyped &) const = default;
};
// The day: once it has two or more digits, a value of 0 or 32 and above becomes "1"; a value
// in between moves on to the month.
TCalendarTyped CalendarDayTyped(const QString &text);
// The month: once it has two or more digits, a value outside 1-12 becomes the current month;
// a value in range moves on to the year.
TCalendarTyped CalendarMonthTyped(const QString &text, int currentMonth);
// The year: once it has four or more digits, a year outside the calendar's range becomes the
// current year.
TCalendarTyped CalendarYearTyped(const QString &text, int currentYear, bool hijri);

// What a key may put into the three edits: the digits 0-9, and the editing keys (Backspace,
// Delete, Ctrl+A and the other control characters); any other printable character is refused.
bool CalendarKeyAccepted(QChar key);

// The date OK makes of the three edits. A year outside the calendar's range keeps the current
// year and a month outside 1-12 the current month; the day is clamped to 1 and to the length of
// the month, so the dialog never returns a day that does not exist.
int CalendarOkDate(const QString &yearText, const QString &monthText, const QString &dayText, int currentDate,
                   bool hijri);

// The date PickDate starts on: the given one (a field's date) when it is a real day of the years
// the calendar shows, else today (in Hijri when Hijri is asked).
int CalendarStartDate(int dateInt, bool hijri, int today);
// The picked date in the calendar the caller asked for.
int CalendarResultDate(int picked, bool hijri);

// ---------------------------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------------------------

class TTFormCalendar : public QDialog
{
    Q_OBJECT

public:
    // Laid out right-to-left with the Arabic captions when the application reads right-to-left.
    explicit TTFormCalendar(QWidget *parent = nullptr);

    // The current date and the calendar shown; set them before the dialog opens.
    int CurrentDate() const { return m_date; }
    void SetCurrentDate(int dateInt);
    bool Hijri() const { return m_hijri; }
    void SetHijri(bool hijri);

    // Steps of the up-down controls and the calendar choice.
    void StepMonth(int months);
    void StepYear(int years);
    void ChooseCalendar(bool hijri);
    // A click on a day button; a double click is OK.
    void DayClicked(int day);
    // OK: the date of the three edits (CalendarOkDate), then close with Accepted.
    void Ok();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildDayGrid(class QGridLayout *grid, bool arabic);
    QWidget *buildToolBar();
    void showDate();
    void drawMonth();
    // The frame round today's button, placed again wherever the button now stands.
    void placeBox();
    void typed(QLineEdit *edit);

    int m_date = 0;
    int m_typedFrom = 0; // the date shown when the typing into an edit began
    bool m_hijri = false;
    QList<QToolButton *> m_days; // in row order, W11 first
    QToolButton *m_today = nullptr; // the current day's button, which the frame surrounds
    QFrame *m_box = nullptr;
    QRadioButton *m_gregorian = nullptr;
    QRadioButton *m_hijriButton = nullptr;
    QLabel *m_caption = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_month = nullptr;
    QLineEdit *m_day = nullptr;
};

// Shows the dialog modally on dateInt (today when 0); on OK stores the picked day, converted to
// Hijri or Gregorian as asked, and returns true. Cancel leaves dateInt alone.
bool PickDate(int &dateInt, bool hijri);
