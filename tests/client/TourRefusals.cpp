/*
 * Drives input the program must refuse through its open screens, then tries Save, Esc, Cancel and
 * Exit over it. A step notes the tour's message counter, acts, waits for the counter or the screen
 * to change, and then compares the last message, the screen and the typed text with what is
 * expected. Outcomes go out as say lines, failures as fault lines. refusedSave is the shared core
 * of the grid, text and date steps, whose callers then check that the typing survived. A screen
 * may close under a step, so widgets are held in QPointer and tested again after waits.
 */
#include "TourRefusals.h"

#include "ScreenTour.h"
#include "TourRows.h"
#include "XServerKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace {

// Longer than any name column takes.
const int kLongNameLength = 300;
// The sponsors' grid shows the key, the Arabic name and the English name.
const int kSponsorEnglishNameColumn = 2;
// Esc as the X server names it.
const unsigned long kXEscapeKey = 0xff1b;
// The form every date takes on the screens (TourDates.h).
const QString kDateForm = QStringLiteral("dd/MM/yyyy");

// The phrase is 10 characters long and 300 / 10 = 30 repeats, so the name is exactly 300
// characters. It ends in a space, which the later comparisons with the cell's text count too.
QString LongName()
{
    return QStringLiteral("Long name ").repeated(kLongNameLength / 10);
}

// One Arabic letter is enough, so an Arabic message that quotes a Latin word still counts as
// Arabic. An empty text has none and counts as English.
bool HasArabicLetters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

// The editor a cell of the view has open, when it has the keyboard.
QLineEdit *CellEditor(const QAbstractItemView *view)
{
    // The cast gives null when nothing has the keyboard or when it is in something other than a
    // line edit. A view's cell editors are children of its viewport, which tells them from the
    // screen's other edits.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return editor && view->viewport()->isAncestorOf(editor) ? editor : nullptr;
}

// The editor open in a cell of the view, whether it has the keyboard or not.
QLineEdit *OpenCellEditor(const QAbstractItemView *view)
{
    // An editor being closed can remain a hidden child until it is deleted, so only a visible one
    // counts as open.
    for (QLineEdit *editor : view->viewport()->findChildren<QLineEdit *>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Where the keyboard is, for a fault's text.
QString FocusName()
{
    // Both can be null while windows change hands; the text then reads "none of no active window"
    // instead of failing.
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *active = QApplication::activeWindow();
    return QStringLiteral("%1 of %2")
        .arg(focus ? focus->objectName() + u':' + QLatin1String(focus->metaObject()->className())
                   : QStringLiteral("none"),
             active ? active->objectName() : QStringLiteral("no active window"));
}

} // namespace

TTourRefusals::TTourRefusals(TScreenTour &tour, TTourRows &rows) : m_tour(tour), m_rows(rows)
{}

bool TTourRefusals::arabic() const
{
    // The language is taken from the main window's layout: right to left means Arabic, and the
    // expected messages are chosen by it.
    return m_tour.m_main->layoutDirection() == Qt::RightToLeft;
}

void TTourRefusals::say(const QString &line)
{
    m_tour.m_say(line);
}

void TTourRefusals::fault(const QString &text)
{
    m_tour.fault(text);
}

void TTourRefusals::InGrid()
{
    const QString entry = QStringLiteral("mSetupSponsers");
    QPointer<QMdiSubWindow> list = m_rows.openScreen(entry);
    if (!list)
        return;
    // The step gives its new row up before it returns, since a list with an unsaved row answers
    // Esc with a question and stays open. The list is tested again afterwards because it may have
    // closed meanwhile.
    longNameInGrid(list->widget(), entry + QStringLiteral("/grid"));
    if (list)
        m_tour.closeWithEsc(list, entry);
}

// The editor is named by the list's entry and the button that opened it. Names other than the
// three below are left alone.
void TTourRefusals::InEditor(QWidget *screen, const QString &editor)
{
    // The name typed as a person types before clicking Save; the price left with Tab.
    if (editor == QLatin1String("mSetupTenants/btnAdd")) {
        // First: the walk's own "7" in the expiry date would refuse every later save (the step
        // leaves the date empty, as a new tenant has it).
        partialDate(screen, editor, QStringLiteral("EExp_date"));
        // The braces hold the text to type, the column name the message must not contain, the word
        // for the report line, and whether Tab leaves the edit before Save. The long name stays in
        // the edit, so the click on Save is the first to leave it; the price of -5000 has already
        // been left by then.
        typedAndRefused(screen, editor, QStringLiteral("EName_e"),
                        {LongName(), QStringLiteral("Name_e"), QStringLiteral("long"), false});
    } else if (editor == QLatin1String("mLeases/btnAdd"))
        endBeforeStart(screen, editor);
    else if (editor == QLatin1String("mSetupUnits/btnAdd"))
        typedAndRefused(screen, editor, QStringLiteral("ERentPrice"),
                        {QStringLiteral("-5000"), QStringLiteral("Rent_price"), QStringLiteral("negative"), true});
}

// Returns true only when one click on Save gave exactly one message, in the user's language and
// without the column's name, and the screen stayed open. It writes its own fault for each failure,
// so callers add none. An empty column skips the name check. Whether the typing survived is left
// to the caller.
bool TTourRefusals::refusedSave(QWidget *screen, const QString &label, const QString &column)
{
    QPointer<QWidget> window = screen;
    QPointer<QAbstractButton> save = TScreenTour::visibleButton(screen, QStringLiteral("btnSave"));
    if (!save) {
        fault(QStringLiteral("%1: no Save to click").arg(label));
        return false;
    }
    // Taken before the click because a message can be shown and answered while the click is still
    // running. Read afterwards, the counter would already include it and the wait below would run
    // out.
    const int before = m_tour.m_messages;
    {
        TScreenTour::Step step(&m_tour, QStringLiteral("saving ") + label);
        QTest::mouseClick(save, Qt::LeftButton, Qt::NoModifier, save->rect().center());
    }
    // Waits for any change of the counter, so it ends at once when the message came during the
    // click.
    if (!SpinUntil([&] { return m_tour.m_messages != before; }, m_tour.WaitLimitMs)) {
        fault(QStringLiteral("%1: Save showed no message (the keyboard in %2; Save %3)")
                  .arg(label, FocusName(),
                       save && save->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")));
        return false;
    }
    // Copied here so that the checks and fault texts below speak of the same message.
    const QString message = m_tour.m_lastMessage;
    // The messages of the click came while it ran (each in its own loop); one refusal, one message.
    if (m_tour.m_messages != before + 1) {
        fault(QStringLiteral("%1: one click on Save showed %2 messages").arg(label).arg(m_tour.m_messages - before));
        return false;
    }
    // A closed screen or a Save button that has gone grey is taken as the sign that the data was
    // stored in spite of the message.
    if (!window || !window->isVisible() || !save || !save->isEnabled()) {
        fault(QStringLiteral("%1 was saved after the message \"%2\"").arg(label, message));
        return false;
    }
    // Both sides are true or both false when the language fits. An English message on a
    // right-to-left screen gives false against true, which is a fault.
    if (HasArabicLetters(message) != arabic()) {
        fault(QStringLiteral("%1: the message \"%2\" is not in the user's language").arg(label, message));
        return false;
    }
    // Letter case is ignored, so "NAME_E" in a message is caught as well as "Name_e".
    if (!column.isEmpty() && message.contains(column, Qt::CaseInsensitive)) {
        fault(
            QStringLiteral("%1: the message \"%2\" names the column %3, not the caption").arg(label, message, column));
        return false;
    }
    return true;
}

// Adds a row, types the long name into its English name cell and has Save refuse it, then tries
// Esc over it and finally gives the row up with Cancel. The later steps run even when typing or
// the refusal failed, so that the list can be closed afterwards.
void TTourRefusals::longNameInGrid(QWidget *list, const QString &label)
{
    QPointer<QAbstractItemView> view = list->findChild<QAbstractItemView *>(QStringLiteral("G"));
    if (!view || !view->model()) {
        fault(QStringLiteral("%1: the list has no grid").arg(label));
        return;
    }
    // The baseline for the whole step: the grid has rows + 1 rows while the new one exists and
    // must be back at rows after Cancel.
    const int rows = view->model()->rowCount();
    if (!m_rows.click(list, QStringLiteral("btnAdd"), label)
        || !SpinUntil([&] { return view && view->model()->rowCount() > rows; }, m_tour.WaitLimitMs)) {
        fault(QStringLiteral("%1: Add gave the grid no new row").arg(label));
        return;
    }
    // The row is taken from the view's current index, so this relies on Add having made the new
    // row the current one.
    const QModelIndex cell = view->model()->index(view->currentIndex().row(), kSponsorEnglishNameColumn);
    // The cell has to be in view first, as the click below goes to the centre of its visible
    // rectangle and would miss a cell scrolled out of sight.
    view->scrollTo(cell);
    ActivateWindowOf(view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    // The first key opens the cell's editor, which takes the rest.
    const QString name = LongName();
    // No editor exists yet, so the first letter goes to whatever has the keyboard after the click.
    // The other 299 are sent to the editor itself once it is found.
    QTest::keyClicks(QApplication::focusWidget(), name.left(1));
    QPointer<QLineEdit> editor;
    // The assignment inside the condition keeps the editor found. If the wait runs out or the view
    // goes away, it stays null and the test below reports it.
    SpinUntil([&] { return view && (editor = CellEditor(view)) != nullptr; }, m_tour.WaitLimitMs);
    if (!editor) {
        fault(QStringLiteral("%1: typing into the new row's cell opened no editor").arg(label));
    } else {
        QTest::keyClicks(editor, name.mid(1));
        // An edit that limits its length would hold fewer than 300 characters here. Save is then
        // not tried, as the text would no longer be the one meant to be refused.
        if (!editor || editor->text() != name)
            fault(QStringLiteral("%1: the cell did not take the %2 characters typed").arg(label).arg(name.size()));
        else if (refusedSave(list, label, QStringLiteral("Name_e"))) {
            if (editor && editor->isVisible() && editor->text() == name)
                say(QStringLiteral("refused long %1 kept").arg(label));
            else
                fault(QStringLiteral("%1: the typed name is gone from the cell after the refusal").arg(label));
            // Pictured once the X server has drawn over the answered message.
            QTest::qWait(100);
            if (m_tour.OnScreen)
                m_tour.OnScreen(list, label);
            // Needs the refused editor still open over the unsaved row. Its Esc closes that
            // editor, so the shortening below is mainly for runs in which the refusal went wrong.
            escInRefusedCell(list, view, rows, label);
        }
        // The name shortened, as a clerk puts it right, and written with Enter.
        if (editor) {
            // Home and then Shift+End select the whole text, so the short name replaces it instead
            // of being added to the 300 characters. Enter then closes the cell with a name it can
            // take before Cancel is clicked.
            QTest::keyClick(editor, Qt::Key_Home);
            QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClicks(editor, QStringLiteral("Walker sponsor"));
            QTest::keyClick(editor, Qt::Key_Return);
        }
    }
    // The new row given up.
    if (view && view->model()->rowCount() > rows && m_rows.click(list, QStringLiteral("btnCancel"), label)
        && !SpinUntil([&] { return !view || view->model()->rowCount() == rows; }, m_tour.WaitLimitMs))
        fault(QStringLiteral("%1: Cancel left the new row in the grid").arg(label));
}

void TTourRefusals::typedAndRefused(QWidget *screen, const QString &editor, const QString &edit, const TTyping &typing)
{
    const QString label = editor + u'/' + edit;
    QPointer<QLineEdit> line = TTourRows::editOf(screen, edit);
    if (!line) {
        fault(QStringLiteral("%1: no edit").arg(label));
        return;
    }
    // Kept so that the edit can be given its old text at the end.
    const QString before = line->text();
    if (!m_rows.typeInto(screen, edit, typing.text, label, typing.leave))
        return;
    if (refusedSave(screen, label, typing.column)) {
        if (line && line->text() == typing.text)
            say(QStringLiteral("refused %1 %2 kept").arg(typing.kind, label));
        else
            fault(QStringLiteral("%1: what was typed is gone after the refusal: \"%2\"")
                      .arg(label, line ? line->text() : QString()));
    }
    // Done whether or not the refusal went as expected, since the refused text would otherwise
    // stand in the way of the walk's later save.
    m_rows.typeInto(screen, edit, before, label);
}

// Types an end date before the start, expects Save to refuse it with start, end and period left as
// they are, and then brings the right end back by typing the period again.
void TTourRefusals::endBeforeStart(QWidget *screen, const QString &editor)
{
    QPointer<QLineEdit> start = TTourRows::editOf(screen, QStringLiteral("EDate_in"));
    QPointer<QLineEdit> end = TTourRows::editOf(screen, QStringLiteral("EDate_Out"));
    QPointer<QLineEdit> period = TTourRows::editOf(screen, QStringLiteral("ELease_Period"));
    if (!start || !end || !period) {
        fault(QStringLiteral("%1: no start, end or period edit").arg(editor));
        return;
    }
    const QString startText = start->text();
    const QString endText = end->text();
    const QString periodText = period->text();
    // An empty or half typed start gives an invalid date, and no earlier end could be worked out
    // from it.
    const QDate startDate = QDate::fromString(startText, kDateForm);
    if (!startDate.isValid()) {
        fault(QStringLiteral("%1: the start date shows \"%2\"").arg(editor, startText));
        return;
    }
    // A start of 15/03/2025 gives an end of 15/09/2024. Where the month is shorter the day is cut
    // to its last one: 31/08/2025 gives 28/02/2025.
    const QString earlier = startDate.addMonths(-6).toString(kDateForm);
    if (!m_rows.typeInto(screen, QStringLiteral("EDate_Out"), earlier, editor))
        return;
    // Reads the edits at the moment it is called, so each fault shows the state at that point. An
    // edit that is gone reads as empty.
    const auto shown = [&] {
        return QStringLiteral("start \"%1\", end \"%2\", period \"%3\"")
            .arg(start ? start->text() : QString(), end ? end->text() : QString(), period ? period->text() : QString());
    };
    if (refusedSave(screen, editor, QString())) {
        // The period is compared as well, because the refused end must not have been used to work
        // out a new period.
        if (start && end && period && start->text() == startText && end->text() == earlier
            && period->text() == periodText)
            say(QStringLiteral("refused dates %1 kept").arg(editor));
        else
            fault(QStringLiteral("%1: after the end %2 before the start %3 was refused, the lease shows %4")
                      .arg(editor, earlier, startText, shown()));
    }
    // The period typed again gives the end from the start.
    if (m_rows.typeInto(screen, QStringLiteral("ELease_Period"), periodText, editor) && end && end->text() != endText)
        fault(QStringLiteral("%1: the period typed again left %2, not the end %3").arg(editor, shown(), endText));
}

// The partial date has to be refused twice with the same message: when Tab leaves the edit and
// again when Save is clicked. In between, "7" must stay in the edit.
void TTourRefusals::partialDate(QWidget *screen, const QString &editor, const QString &edit)
{
    const QString label = editor + u'/' + edit;
    QPointer<QLineEdit> line = TTourRows::editOf(screen, edit);
    if (!line) {
        fault(QStringLiteral("%1: no edit").arg(label));
        return;
    }
    const QString dateMessage = arabic() ? QStringLiteral("قيمة التاريخ غير صحيحة.")
                                         : QStringLiteral("Invalid date value.");
    // Noted before the typing, since the message can come while typeInto is still pressing Tab.
    const int messages = m_tour.m_messages;
    // Left with Tab: the edit refuses it at once.
    if (!m_rows.typeInto(screen, edit, QStringLiteral("7"), label, true))
        return;
    if (!SpinUntil([&] { return m_tour.m_messages != messages; }, m_tour.WaitLimitMs)
        || m_tour.m_lastMessage != dateMessage) {
        // The last message may be left from an earlier step, so it is quoted only if the counter
        // moved; otherwise the fault shows an empty text.
        fault(QStringLiteral("%1: \"7\" left with Tab showed \"%2\", not \"%3\"")
                  .arg(label, m_tour.m_messages != messages ? m_tour.m_lastMessage : QString(), dateMessage));
        return;
    }
    if (refusedSave(screen, label, QStringLiteral("Exp_date"))) {
        // refusedSave accepts any single message in the right language, so the exact wording is
        // checked here.
        if (m_tour.m_lastMessage != dateMessage)
            fault(QStringLiteral("%1: Save over \"7\" showed \"%2\", not \"%3\"")
                      .arg(label, m_tour.m_lastMessage, dateMessage));
        else if (!line || line->text() != QLatin1String("7"))
            fault(QStringLiteral("%1: \"7\" is gone after the refusal: \"%2\"")
                      .arg(label, line ? line->text() : QString()));
        else
            say(QStringLiteral("refused date %1 kept").arg(label));
        QTest::qWait(100);
        if (m_tour.OnScreen)
            m_tour.OnScreen(screen, label);
    }
    // No date, as a new tenant has.
    m_rows.typeInto(screen, edit, QString(), label);
}

void TTourRefusals::UndoInEditor(QWidget *screen, const QString &editor)
{
    // The date is given its old text back before Cancel, while the remark is left for Cancel
    // itself to undo. Cancel and Exit over a date still refused are the last call's part.
    escAsksAndCancelUndoes(screen, editor, QStringLiteral("EExp_date"), QStringLiteral("7"), false);
    escAsksAndCancelUndoes(screen, editor, QStringLiteral("ERemarks"), QStringLiteral("Rings after noon"), true);
    buttonsOverRefusedDate(screen, editor, QStringLiteral("EExp_date"));
}

// A click through the X server lands on whatever lies at that point of the screen, as a person's
// does; the fallback hands the event straight to the button. True means that a click was sent, not
// that it had an effect, so callers wait for the result themselves.
bool TTourRefusals::clickThroughXServer(QWidget *screen, const QString &button, const QString &label)
{
    QPointer<QAbstractButton> target = TScreenTour::visibleButton(screen, button);
    if (!target || !target->isEnabled()) {
        fault(QStringLiteral("%1: no enabled %2 to click").arg(label, button));
        return false;
    }
    TScreenTour::Step step(&m_tour, QStringLiteral("clicking %1 over %2").arg(button, label));
    if (!ClickXServerMouse(target->mapToGlobal(target->rect().center())))
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    return true;
}

// Sets up the same refused "7" twice, once for Cancel, which must undo it without a message, and
// once for Exit, which must ask and leave it there.
void TTourRefusals::buttonsOverRefusedDate(QWidget *screen, const QString &editor, const QString &edit)
{
    const QString label = editor + u'/' + edit;
    QPointer<QWidget> window = screen;
    QPointer<QLineEdit> line = TTourRows::editOf(screen, edit);
    if (!line) {
        fault(QStringLiteral("%1: no edit").arg(label));
        return;
    }
    const QString before = line->text();
    const QString dateMessage = arabic() ? QStringLiteral("قيمة التاريخ غير صحيحة.")
                                         : QStringLiteral("Invalid date value.");
    const QString asked = arabic() ? QStringLiteral("من فضلك قم بحفظ أو إهمال التعديلات أولاً.")
                                   : QStringLiteral("Please save or cancel changes first.");
    // "7" typed and left with Tab: refused with the date's message, the keyboard back in the edit
    // once the message is answered, as the clerk finds it.
    const auto refuse = [&] {
        // Gives true only when leaving the edit showed the date's message and "7" is still in it,
        // the state both clicks start from.
        const int messages = m_tour.m_messages;
        if (!m_rows.typeInto(screen, edit, QStringLiteral("7"), label, true))
            return false;
        if (!SpinUntil([&] { return m_tour.m_messages != messages; }, m_tour.WaitLimitMs)
            || m_tour.m_lastMessage != dateMessage) {
            fault(QStringLiteral("%1: \"7\" left with Tab showed \"%2\", not \"%3\"")
                      .arg(label, m_tour.m_messages != messages ? m_tour.m_lastMessage : QString(), dateMessage));
            return false;
        }
        // A click made while the message box is still up would not reach the editor's buttons. The
        // pause after it leaves time for the keyboard to return to the edit.
        SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }, m_tour.WaitLimitMs);
        QTest::qWait(300);
        return line && line->text() == QLatin1String("7");
    };
    // Cancel clicked: no message, the date as it was, the editor open.
    if (!refuse())
        return;
    // Read after refuse, whose own date message must not be counted against Cancel.
    int messages = m_tour.m_messages;
    if (!clickThroughXServer(screen, QStringLiteral("btnCancel"), label))
        return;
    // Ends on either outcome, a message or a changed text. The pause that follows lets a message
    // arriving late be counted too.
    SpinUntil([&] { return m_tour.m_messages != messages || !line || line->text() != QLatin1String("7"); },
              m_tour.WaitLimitMs);
    QTest::qWait(300);
    if (m_tour.m_messages != messages)
        fault(QStringLiteral("%1: Cancel over the refused date showed \"%2\"").arg(label, m_tour.m_lastMessage));
    else if (!window || !window->isVisible())
        fault(QStringLiteral("%1: Cancel over the refused date closed the editor").arg(label));
    else if (!line || line->text() != before)
        fault(QStringLiteral("%1: after Cancel over the refused date the edit shows \"%2\", not \"%3\"")
                  .arg(label, line ? line->text() : QString(), before));
    else
        say(QStringLiteral("cancel undid refused date %1").arg(label));
    if (m_tour.OnScreen && window)
        m_tour.OnScreen(screen, label + QStringLiteral("/cancel"));

    // Exit clicked: the question over what is not saved, never the date's message, the editor
    // open with "7"; then Cancel undoes it.
    if (!window || !refuse())
        return;
    // A new baseline, as the second refuse has raised the counter again.
    messages = m_tour.m_messages;
    if (!clickThroughXServer(screen, QStringLiteral("btnExit"), label))
        return;
    SpinUntil([&] { return m_tour.m_messages != messages || !window || !window->isVisible(); }, m_tour.WaitLimitMs);
    QTest::qWait(300);
    if (!window || !window->isVisible()) {
        fault(QStringLiteral("%1: Exit closed the editor over the refused date").arg(label));
        return;
    }
    // With 10 messages before the click there must be 11 now. If the date's message came ahead of
    // the question there would be 12, and the step fails even though the last text is right.
    if (m_tour.m_messages != messages + 1 || m_tour.m_lastMessage != asked) {
        fault(QStringLiteral("%1: Exit over the refused date showed %2 messages, the last \"%3\", not \"%4\"")
                  .arg(label)
                  .arg(m_tour.m_messages - messages)
                  .arg(m_tour.m_lastMessage, asked));
    } else if (line && line->text() == QLatin1String("7")) {
        say(QStringLiteral("exit asked refused date %1").arg(label));
    } else {
        fault(QStringLiteral("%1: Exit over the refused date took the typing away").arg(label));
    }
    // The question must be answered and gone before Cancel can be clicked.
    SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }, m_tour.WaitLimitMs);
    QTest::qWait(300);
    messages = m_tour.m_messages;
    // Runs after a failed Exit check too, so that "7" is not left in the editor. A good result
    // writes no line, as the first Cancel has already reported it.
    if (window && clickThroughXServer(screen, QStringLiteral("btnCancel"), label)) {
        SpinUntil([&] { return m_tour.m_messages != messages || !line || line->text() != QLatin1String("7"); },
                  m_tour.WaitLimitMs);
        QTest::qWait(300);
        if (m_tour.m_messages != messages || !line || line->text() != before)
            fault(QStringLiteral("%1: Cancel after Exit over the refused date left \"%2\" (%3 messages)")
                      .arg(label, line ? line->text() : QString())
                      .arg(m_tour.m_messages - messages));
    }
}

// Types a text, presses Esc and expects the question about unsaved changes with the typing kept,
// then clicks Cancel and expects the old text. With cancel true, Cancel has to undo the typing
// itself; with false the old text is typed back first, and no "cancel undid" line is written.
void TTourRefusals::escAsksAndCancelUndoes(QWidget *screen, const QString &editor, const QString &edit,
                                           const QString &text, bool cancel)
{
    const QString label = editor + u'/' + edit;
    QPointer<QWidget> window = screen;
    QPointer<QLineEdit> line = TTourRows::editOf(screen, edit);
    const QString before = line ? line->text() : QString();
    if (!m_rows.typeInto(screen, edit, text, label))
        return;
    const QString expected = arabic() ? QStringLiteral("من فضلك قم بحفظ أو إهمال التعديلات أولاً.")
                                      : QStringLiteral("Please save or cancel changes first.");
    // The window active and the keyboard in the edit again, as a person's click into it leaves
    // them (a partial date refused as the window manager moved the keyboard is a message of its
    // own, before the step's).
    const auto keyboardBack = [&] {
        if (!line)
            return;
        ActivateWindowOf(line);
        line->setFocus(Qt::MouseFocusReason);
        SpinUntil([&] { return !line || QApplication::focusWidget() == line; }, m_tour.WaitLimitMs);
        QTest::qWait(200);
    };
    keyboardBack();
    // Read after keyboardBack, because moving the keyboard can itself bring up the message about a
    // partial date.
    const int messages = m_tour.m_messages;
    {
        TScreenTour::Step step(&m_tour, QStringLiteral("Esc over the typing of ") + label);
        // Sent to the top-level window and not to the edit, so that Qt passes the key on to the
        // widget with the keyboard as it does with a real one.
        QTest::keyClick(screen->window()->windowHandle(), Qt::Key_Escape);
        SpinUntil([&] { return m_tour.m_messages != messages || !window || !window->isVisible(); }, m_tour.WaitLimitMs);
    }
    // Leaves time for a second message, which the exact count below would then catch.
    QTest::qWait(200);
    if (!window || !window->isVisible()) {
        fault(QStringLiteral("%1: Esc closed the editor over what was typed").arg(label));
        return;
    }
    if (m_tour.m_messages != messages + 1 || m_tour.m_lastMessage != expected) {
        fault(QStringLiteral("%1: Esc over the typing showed %2 messages, the last \"%3\", not \"%4\"")
                  .arg(label)
                  .arg(m_tour.m_messages - messages)
                  .arg(m_tour.m_lastMessage, expected));
        return;
    }
    if (!line || line->text() != text) {
        fault(QStringLiteral("%1: Esc took the typing away").arg(label));
        return;
    }
    say(QStringLiteral("esc asked %1").arg(label));
    QPointer<QAbstractButton> cancelButton = TScreenTour::visibleButton(screen, QStringLiteral("btnCancel"));
    if (!cancel) {
        // What the edit held typed back, so that Cancel meets a text the edit takes.
        m_rows.typeInto(screen, edit, before, label);
        keyboardBack();
    }
    // Checked after the old text has been typed back: the editor must still offer Cancel then,
    // although the edit shows what it did at the start.
    if (!cancelButton || !cancelButton->isEnabled()) {
        fault(QStringLiteral("%1: no enabled Cancel to click").arg(label));
        return;
    }
    keyboardBack();
    // The question after Esc has already been counted, so Cancel needs its own baseline.
    const int beforeCancel = m_tour.m_messages;
    {
        TScreenTour::Step step(&m_tour, QStringLiteral("Cancel over the typing of ") + label);
        QTest::mouseClick(cancelButton, Qt::LeftButton, Qt::NoModifier, cancelButton->rect().center());
        // With the old text typed back the edit already differs from text and this ends at once;
        // otherwise it waits for Cancel to take the typing out.
        SpinUntil([&] { return !line || line->text() != text; }, m_tour.WaitLimitMs);
    }
    QTest::qWait(200);
    if (m_tour.m_messages != beforeCancel)
        fault(QStringLiteral("%1: Cancel over the typing showed \"%2\"").arg(label, m_tour.m_lastMessage));
    else if (!line || line->text() != before)
        fault(QStringLiteral("%1: after Cancel the edit shows \"%2\", not \"%3\"")
                  .arg(label, line ? line->text() : QString(), before));
    else if (cancel)
        say(QStringLiteral("cancel undid %1").arg(label));
}

// Presses Esc twice. The first must close only the cell's editor and bring the old value back
// without a message; the second, with the keyboard on the grid, must make the list ask about its
// unsaved row and stay open. It expects the refused editor open and rows to be the count before
// Add.
void TTourRefusals::escInRefusedCell(QWidget *list, QAbstractItemView *view, int rows, const QString &label)
{
    QPointer<QWidget> window = list;
    QPointer<QAbstractItemView> grid = view;
    const QModelIndex cell = view->model()->index(view->currentIndex().row(), kSponsorEnglishNameColumn);
    // Read from the model, not from the open editor, so it is the value the cell should show once
    // the typing is dropped.
    const QString shownBefore = cell.data().toString();
    // One baseline serves both presses: the counter must still equal it after the first Esc and be
    // exactly one higher after the second.
    const int messages = m_tour.m_messages;
    // As a person presses it: through the X server, to the window that has the keyboard, once
    // the refused cell's editor has it back from the answered message.
    if (QPointer<QLineEdit> cellEditor = OpenCellEditor(view)) {
        ActivateWindowOf(cellEditor);
        if (!SpinUntil([&] { return !cellEditor || QApplication::focusWidget() == cellEditor; }, m_tour.WaitLimitMs))
            fault(QStringLiteral("%1: the refused cell's editor never got the keyboard back (it is in %2)")
                      .arg(label, FocusName()));
    }
    if (!PressXServerKey(kXEscapeKey, 80))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Also ends when the list closes or the grid goes away, so that a wrong outcome is reported
    // without waiting for the limit.
    SpinUntil([&] { return !grid || !OpenCellEditor(grid) || !window || !window->isVisible(); }, m_tour.WaitLimitMs);
    QTest::qWait(200);
    if (!window || !window->isVisible() || !grid) {
        fault(QStringLiteral("%1: Esc in the refused cell closed the list").arg(label));
        return;
    }
    if (OpenCellEditor(grid)) {
        fault(QStringLiteral("%1: Esc left the refused cell's editor open").arg(label));
        return;
    }
    if (m_tour.m_messages != messages) {
        fault(QStringLiteral("%1: Esc in the refused cell showed \"%2\"").arg(label, m_tour.m_lastMessage));
        return;
    }
    if (grid->model()->rowCount() != rows + 1) {
        fault(QStringLiteral("%1: Esc in the refused cell took the new row away").arg(label));
        return;
    }
    // The index is made anew, since a model index is not meant to be kept across changes to the
    // model.
    const QModelIndex restored = grid->model()->index(grid->currentIndex().row(), kSponsorEnglishNameColumn);
    // The length is tested as well: had the model already taken the long name, both texts would be
    // equal and the comparison alone would pass.
    if (restored.data().toString() != shownBefore || restored.data().toString().size() >= kLongNameLength) {
        fault(QStringLiteral("%1: after Esc the cell shows \"%2\", not \"%3\"")
                  .arg(label, restored.data().toString().left(40), shownBefore));
        return;
    }
    say(QStringLiteral("esc restored %1").arg(label));
    if (m_tour.OnScreen)
        m_tour.OnScreen(list, label + QStringLiteral("/esc"));

    // Esc on the list, whose new row is not saved: the list asks instead of closing.
    ActivateWindowOf(grid);
    // Puts the keyboard on the grid itself, so that this Esc is meant for the list and not for a
    // cell.
    grid->setFocus(Qt::OtherFocusReason);
    if (!PressXServerKey(kXEscapeKey, 80))
        QTest::keyClick(grid, Qt::Key_Escape);
    SpinUntil([&] { return m_tour.m_messages != messages || !window || !window->isVisible(); }, m_tour.WaitLimitMs);
    QTest::qWait(200);
    const QString expected = arabic() ? QStringLiteral("من فضلك قم بحفظ أو إهمال التعديلات أولاً.")
                                      : QStringLiteral("Please save or cancel changes first.");
    if (!window || !window->isVisible())
        fault(QStringLiteral("%1: Esc closed the list over its new row").arg(label));
    else if (m_tour.m_messages != messages + 1 || m_tour.m_lastMessage != expected)
        fault(QStringLiteral("%1: Esc on the list with its new row showed %2 messages, the last \"%3\"")
                  .arg(label)
                  .arg(m_tour.m_messages - messages)
                  .arg(m_tour.m_lastMessage));
    else if (!grid || grid->model()->rowCount() != rows + 1)
        fault(QStringLiteral("%1: Esc on the list took its new row away").arg(label));
    else
        say(QStringLiteral("kept new row %1").arg(label));
    if (window && m_tour.OnScreen)
        m_tour.OnScreen(list, label + QStringLiteral("/kept"));
}
