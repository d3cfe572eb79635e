/*
 * Lets the user pick a day from a month grid, by typing or by stepping, in the Gregorian or the
 * Hijri calendar. The free functions decide what is accepted and the dialog applies them around
 * one date integer, m_date, from which the grid, the caption and the frame are drawn. Clicks and
 * steps go through SetCurrentDate, which also rewrites the three edits; typing changes m_date but
 * leaves the edits to the user. PickDate wraps a whole run, from choosing the start date to
 * converting the result to the calendar its caller wants.
 */
#include "client/Form_Calendar.h"

#include "client/Common_Client_Style.h"
#include "core/Common_Types_Convert.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------------------------

namespace {

// The grid column of a Gregorian day's weekday: Saturday 1, Sunday 2 ... Friday 7.
int ColumnOfWeekday(const QDate &day)
{
    // Qt numbers Monday 1 to Sunday 7. Saturday, 6, gives 7 % 7 + 1 = 1; Sunday, 7, gives 2;
    // Friday, 5, gives 7.
    return (day.dayOfWeek() + 1) % 7 + 1;
}

// The day labels, Saturday first.
constexpr const char *kDayLabels[][2] = {
    {"السبت", "Saturday"},     {"الأحد", "Sunday"},    {"الإثنين", "Monday"}, {"الثلاثاء", "Tuesday"},
    {"الأربعاء", "Wednesday"}, {"الخميس", "Thursday"}, {"الجمعة", "Friday"},
};

// Empty, non-numeric or overflowing text gives 0, which lies outside every range the rules accept
// and so leads to their fallback.
int TextNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TCalendarMonth CalendarMonthLayout(int dateInt)
{
    int year = 0, month = 0, day = 0;
    DecodeDateInt(dateInt, year, month, day);
    // The weekday wanted is that of the first of the month, so the day is set before any
    // conversion. HijriToGregorian replaces the three variables in place and takes them day first,
    // unlike DecodeDateInt.
    day = 1;
    if (IsHijriDateInt(dateInt))
        HijriToGregorian(day, month, year);
    return {ColumnOfWeekday(QDate(year, month, day)), DaysInMonthInt(dateInt)};
}

int CalendarDayAt(const TCalendarMonth &month, int row, int column)
{
    // With firstColumn 3, row 1 column 3 gives 0 + 3 - 3 + 1 = 1, and column 1 gives -1, a blank.
    // The latest start, column 7, with 31 days ends at cell 37, so 42 cells are enough.
    const int day = (row - 1) * CalendarColumns + column - month.firstColumn + 1;
    return day >= 1 && day <= month.days ? day : 0;
}

QString CalendarButtonName(int row, int column)
{
    return QStringLiteral("W%1%2").arg(row).arg(column);
}

bool CalendarYearInRange(int year, bool hijri)
{
    return hijri ? year >= 1334 && year <= 1482 : year >= 1911 && year <= 2049;
}

TCalendarTyped CalendarDayTyped(const QString &text)
{
    // A single character may be the start of a longer number, "3" of "31", so it is left alone.
    // "05" is kept as typed and moves on; "45" becomes "1" and the focus stays.
    if (text.size() <= 1)
        return {text, false};
    const int day = TextNumber(text);
    if (day <= 0 || day >= 32)
        return {QStringLiteral("1"), false};
    return {text, true};
}

TCalendarTyped CalendarMonthTyped(const QString &text, int currentMonth)
{
    // "1" may still become "10", "11" or "12". With 5 as the current month, "13" is replaced by
    // "5".
    if (text.size() <= 1)
        return {text, false};
    const int month = TextNumber(text);
    if (month < 1 || month > 12)
        return {QString::number(currentMonth), false};
    return {text, true};
}

TCalendarTyped CalendarYearTyped(const QString &text, int currentYear, bool hijri)
{
    // Up to three digits the year is unfinished, so "202" stays. A Gregorian "2060" is replaced.
    // The focus does not move on, as the year is the last edit.
    if (text.size() <= 3 || CalendarYearInRange(TextNumber(text), hijri))
        return {text, false};
    return {QString::number(currentYear), false};
}

bool CalendarKeyAccepted(QChar key)
{
    // Backspace and similar keys carry a control character as their text, which is not printable
    // and so passes. Digits of other scripts, such as the Arabic-Indic ones, are printable and are
    // refused.
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || !key.isPrint();
}

int CalendarOkDate(const QString &yearText, const QString &monthText, const QString &dayText, int currentDate,
                   bool hijri)
{
    int year = TextNumber(yearText);
    int month = TextNumber(monthText);
    if (!CalendarYearInRange(year, hijri))
        year = DateIntYear(currentDate);
    if (month < 1 || month > 12)
        month = DateIntMonth(currentDate);
    // Year and month are settled first because they decide the length of the month: 31 typed for
    // February 2023 becomes 28. An empty day counts as 0 and is raised to 1.
    const int days = DaysInMonthInt(EncodeDateInt(year, month, 1));
    return EncodeDateInt(year, month, std::clamp(TextNumber(dayText), 1, days));
}

int CalendarStartDate(int dateInt, bool hijri, int today)
{
    // Validity is tested first, so the year and day are taken apart only for a date that passed
    // it.
    const bool shown = IsValidDateInt(dateInt) && CalendarYearInRange(DateIntYear(dateInt), IsHijriDateInt(dateInt))
        && DateIntDay(dateInt) <= DaysInMonthInt(dateInt);
    if (shown)
        return dateInt;
    // Today is converted only when it is not Hijri yet, since SwitchCalendar would otherwise turn
    // it the other way.
    return hijri && !IsHijriDateInt(today) ? SwitchCalendar(today) : today;
}

int CalendarResultDate(int picked, bool hijri)
{
    // The user may have switched calendars inside the dialog, so the picked date can be in the
    // other one from what the caller asked.
    return hijri != IsHijriDateInt(picked) ? SwitchCalendar(picked) : picked;
}

// ---------------------------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------------------------

TTFormCalendar::TTFormCalendar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormCalendar"));
    const bool arabic = IsRightToLeft();
    if (arabic)
        SetBiDiMode(this, bdRightToLeft);
    setWindowTitle(BiText(QStringLiteral(" التقويم"), QStringLiteral("Calendar")));

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(BiText(QStringLiteral(" نوع التقويم "), QStringLiteral(" Calendar type ")), this);
    group->setObjectName(QStringLiteral("G"));
    auto *groupLayout = new QHBoxLayout(group);
    m_gregorian = new QRadioButton(BiText(QStringLiteral("ميلادي"), QStringLiteral("Gregorian")), group);
    m_hijriButton = new QRadioButton(BiText(QStringLiteral("هجري"), QStringLiteral("Hijri")), group);
    m_gregorian->setObjectName(QStringLiteral("G0"));
    m_hijriButton->setObjectName(QStringLiteral("G1"));
    groupLayout->addWidget(m_gregorian);
    groupLayout->addWidget(m_hijriButton);
    // The clicked signal comes from the user only. The setChecked in SetHijri does not emit it, so
    // setting the choice from code never converts the date.
    connect(m_gregorian, &QRadioButton::clicked, this, [this] { ChooseCalendar(false); });
    connect(m_hijriButton, &QRadioButton::clicked, this, [this] { ChooseCalendar(true); });
    layout->addWidget(group);

    auto *days = new QWidget(this);
    days->setObjectName(QStringLiteral("Days"));
    buildDayGrid(new QGridLayout(days), arabic);
    layout->addWidget(days);
    layout->addWidget(buildToolBar());
    // This comes last because it writes to the edits, the caption, the day buttons and the frame,
    // which the two build methods create.
    SetCurrentDate(DateToDateInt(QDateTime::currentDateTime()));
}

// The layout must already sit on its widget, because that widget becomes the parent of the labels,
// buttons and frame. Buttons are appended row by row, and drawMonth works out each cell from its
// index in that order.
void TTFormCalendar::buildDayGrid(QGridLayout *grid, bool arabic)
{
    grid->setSpacing(2);
    for (int column = 1; column <= CalendarColumns; ++column) {
        auto *label = new QLabel(QString::fromUtf8(kDayLabels[column - 1][arabic ? 0 : 1]), grid->parentWidget());
        label->setObjectName(QStringLiteral("LD%1").arg(column));
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 0, column - 1);
    }
    for (int row = 1; row <= CalendarRows; ++row) {
        for (int column = 1; column <= CalendarColumns; ++column) {
            auto *button = new QToolButton(grid->parentWidget());
            button->setObjectName(CalendarButtonName(row, column));
            button->setMinimumSize(40, 30);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            button->installEventFilter(this);
            // The day is read from the button's text at the time of the click, since drawMonth
            // reuses the same buttons for every month. Blank text gives 0, which DayClicked
            // ignores.
            connect(button, &QToolButton::clicked, this, [this, button] { DayClicked(button->text().toInt()); });
            grid->addWidget(button, row, column - 1);
            m_days.append(button);
        }
    }
    // The frame is kept out of the layout so that placeBox can lay it over a button. It lets mouse
    // events through, or it would block clicks on the day it surrounds.
    m_box = new QFrame(grid->parentWidget());
    m_box->setObjectName(QStringLiteral("Box"));
    m_box->setFrameShape(QFrame::Box);
    m_box->setLineWidth(2);
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget *TTFormCalendar::buildToolBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(bar);
    auto *ok = new QPushButton(BiText(QStringLiteral("موافق"), QStringLiteral("OK")), bar);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setToolTip(QStringLiteral("[Enter]"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(BiText(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), bar);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setToolTip(QStringLiteral("[Esc]"));
    connect(ok, &QPushButton::clicked, this, &TTFormCalendar::Ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const auto stepper = [&](const char *name, auto step) {
        auto *box = new QWidget(bar);
        box->setObjectName(QLatin1String(name));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(0);
        // The direction is both the order and the sign of the step: 1 makes the upper arrow, -1
        // the lower one.
        for (const int direction : {1, -1}) {
            auto *arrow = new QToolButton(box);
            arrow->setObjectName(QLatin1String(name) + (direction > 0 ? QStringLiteral("Up") : QStringLiteral("Down")));
            arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setFixedSize(18, 12);
            // Too small for a skin's button padding: the arrow takes the whole button.
            arrow->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
            // Both values are copied into the handler, as they are gone by the time the arrow is
            // clicked.
            connect(arrow, &QToolButton::clicked, this, [step, direction] { step(direction); });
            boxLayout->addWidget(arrow);
        }
        return box;
    };
    const auto edit = [&](const char *name, int width) {
        auto *line = new QLineEdit(bar);
        line->setObjectName(QLatin1String(name));
        line->setFixedWidth(width);
        line->setAlignment(Qt::AlignCenter);
        // A paste goes in only when it is all digits, as typing does.
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
        // The dialog's eventFilter needs this to refuse keys and to note the date when an edit
        // gains the focus.
        line->installEventFilter(this);
        // Unlike textChanged, textEdited is silent on setText, so showDate and the replacement
        // made in typed do not start typed again.
        connect(line, &QLineEdit::textEdited, this, [this, line] { typed(line); });
        return line;
    };
    m_day = edit("edtDay", 32);
    m_month = edit("edtMonth", 32);
    m_year = edit("edtYear", 48);
    m_caption = new QLabel(bar);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setAlignment(Qt::AlignCenter);

    layout->addWidget(ok);
    layout->addWidget(cancel);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_day);
    layout->addWidget(m_month);
    layout->addWidget(stepper("udMonth", [this](int d) { StepMonth(d); }));
    layout->addWidget(m_year);
    layout->addWidget(stepper("udYear", [this](int d) { StepYear(d); }));
    return bar;
}

void TTFormCalendar::SetCurrentDate(int dateInt)
{
    m_date = dateInt;
    // A click on a step arrow can leave the focus in an edit, so no new FocusIn would refresh
    // this. Without the line, a refused value would go back to the date before the step.
    m_typedFrom = dateInt;
    showDate();
    drawMonth();
}

// Sets the choice only and leaves m_date as it is; ChooseCalendar also converts the date. Checking
// one radio button unchecks its sibling.
void TTFormCalendar::SetHijri(bool hijri)
{
    m_hijri = hijri;
    (hijri ? m_hijriButton : m_gregorian)->setChecked(true);
}

void TTFormCalendar::showDate()
{
    m_year->setText(QString::number(DateIntYear(m_date)));
    m_month->setText(QString::number(DateIntMonth(m_date)));
    m_day->setText(QString::number(DateIntDay(m_date)));
    m_caption->setText(DateIntToShownText(m_date));
}

void TTFormCalendar::drawMonth()
{
    const TCalendarMonth month = CalendarMonthLayout(m_date);
    // Cleared first, because the buttons take new days and the old one may no longer show the
    // current day.
    m_today = nullptr;
    for (int i = 0; i < m_days.size(); ++i) {
        QToolButton *button = m_days[i];
        // Index 9 is row 9 / 7 + 1 = 2 and column 9 % 7 + 1 = 3.
        const int day = CalendarDayAt(month, i / CalendarColumns + 1, i % CalendarColumns + 1);
        button->setEnabled(day != 0);
        // Restyling is limited to cells that turn from blank to day or back.
        if (button->autoRaise() != (day == 0)) {
            button->setAutoRaise(day == 0);
            // A skin styles buttons by this property: the style sheet is applied to it again.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
        button->setText(day != 0 ? QString::number(day) : QString());
        button->update();
        if (day != 0 && day == DateIntDay(m_date) && !m_today)
            m_today = button;
    }
    placeBox();
}

void TTFormCalendar::placeBox()
{
    m_box->setVisible(m_today != nullptr);
    if (m_today) {
        // Frame and button share a parent, so the button's geometry can be used directly, widened
        // by one pixel on each side.
        m_box->setGeometry(m_today->geometry().adjusted(-1, -1, 1, 1));
        m_box->raise();
    }
}

void TTFormCalendar::StepMonth(int months)
{
    SetCurrentDate(IncMonthInt(m_date, months));
}

void TTFormCalendar::StepYear(int years)
{
    SetCurrentDate(IncYearInt(m_date, years));
}

void TTFormCalendar::ChooseCalendar(bool hijri)
{
    // A radio button also emits clicked when it is already chosen. Without this test, such a click
    // would convert the date away from the calendar shown.
    if (hijri != m_hijri) {
        SetHijri(hijri);
        SetCurrentDate(SwitchCalendar(m_date));
    }
}

void TTFormCalendar::DayClicked(int day)
{
    if (day <= 0)
        return;
    // Typing keeps m_date in step with the grid, so its year and month are those of the button
    // clicked.
    SetCurrentDate(EncodeDateInt(DateIntYear(m_date), DateIntMonth(m_date), day));
    // The bar is found by the object name buildToolBar gives it, so the two must change together.
    findChild<QWidget *>(QStringLiteral("ToolBar"))->setFocus();
}

void TTFormCalendar::Ok()
{
    // The date is stored before accept closes the dialog, because PickDate reads CurrentDate
    // afterwards.
    m_date = CalendarOkDate(m_year->text(), m_month->text(), m_day->text(), m_date, m_hijri);
    accept();
}

void TTFormCalendar::typed(QLineEdit *edit)
{
    TCalendarTyped result;
    QLineEdit *next = nullptr;
    // A value out of range goes back to the date shown before the typing began.
    if (edit == m_day) {
        result = CalendarDayTyped(edit->text());
        next = m_month;
    } else if (edit == m_month) {
        // The fallback is m_typedFrom because m_date follows each keystroke. From month 5, typing
        // "1" already moves m_date to month 1; "13" must then restore 5, not 1.
        result = CalendarMonthTyped(edit->text(), DateIntMonth(m_typedFrom));
        next = m_year;
    } else {
        result = CalendarYearTyped(edit->text(), DateIntYear(m_typedFrom), m_hijri);
    }
    if (result.text != edit->text())
        edit->setText(result.text);
    // The grid, the frame and the caption follow the day, month and year as typed so far (what
    // OK would give); the edits keep what was typed.
    const int typedDate = CalendarOkDate(m_year->text(), m_month->text(), m_day->text(), m_typedFrom, m_hijri);
    if (typedDate != m_date) {
        // SetCurrentDate would not do here: it would rewrite the edits under the user's hands and
        // move m_typedFrom.
        m_date = typedDate;
        m_caption->setText(DateIntToShownText(m_date));
        drawMonth();
    }
    // The focus moves last, since the FocusIn it causes copies m_date into m_typedFrom. Moved
    // earlier, the next edit would fall back to a date without the value just typed.
    if (result.moveOn && next)
        next->setFocus();
}

void TTFormCalendar::showEvent(QShowEvent *event)
{
    ApplyFormStyle(this, false);
    QDialog::showEvent(event);
    // The layout is forced to run now so that the buttons have their places before drawMonth puts
    // the frame round one of them.
    if (QLayout *grid = findChild<QWidget *>(QStringLiteral("Days"))->layout())
        grid->activate();
    drawMonth();
}

bool TTFormCalendar::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only noted here and still reaches the edit.
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit *>(watched))
        m_typedFrom = m_date;
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key held with Ctrl, Alt or Meta is a command (Ctrl+A, Ctrl+V), not typing.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // Returning true swallows the key. Keys without text, such as the arrows, go through to
        // the edit.
        return !key->text().isEmpty() && !CalendarKeyAccepted(key->text().at(0));
    }
    // The day buttons move when the dialog is resized (maximized, restored): the frame follows.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == m_today)
        placeBox();
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Only the edits and the day buttons have this filter, so a tool button here is a day;
        // double clicks on the step arrows do not end the dialog. A disabled button is a blank
        // cell.
        auto *button = qobject_cast<QToolButton *>(watched);
        if (button && button->isEnabled()) {
            // DayClicked must run before Ok, as it writes the day into the edits from which Ok
            // takes the date.
            DayClicked(button->text().toInt());
            Ok();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool PickDate(int &dateInt, bool hijri)
{
    TTFormCalendar dialog;
    dialog.SetHijri(hijri);
    dialog.SetCurrentDate(CalendarStartDate(dateInt, hijri, DateToDateInt(QDateTime::currentDateTime())));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's hijri decides the result, not the calendar left chosen in the dialog.
    dateInt = CalendarResultDate(dialog.CurrentDate(), hijri);
    return true;
}
