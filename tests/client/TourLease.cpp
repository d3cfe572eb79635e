/*
 * Drives the open lease editor with simulated clicks and typing, and checks that its figures
 * follow changes made elsewhere. Steps runs an adjustment with its printout, a recalculation at
 * another tax rate and back again, a new damage charge, and a second double click on the lease's
 * row in the list. The figures on screen are read first and then compared with what the Refresh
 * button brings back, so the order of the reads matters. Every step handles events and may lose a
 * window, hence the guarded pointers. Results go to the tour as lines through say or as faults.
 */
#include "TourLease.h"

#include "ScreenTour.h"
#include "TourRows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

const QString kLeaseEditor = QStringLiteral("mLeases/btnAdd");
// The lease editor's figures the server recomputes.
const char *const kFigureEdits[] = {"EAdded_Tax_amount", "ERental_Total_A_Tax", "ETotal_Cost"};
// The adjustment's amount, and the words its paper must carry for the hundredths.
const QString kAdjustment = QStringLiteral("497.50");
// Compared after Letters has removed the blanks, but capitals and the slash must match exactly.
const QString kEnglishWords = QStringLiteral("Four Hundreds And Ninety Seven And 50/100");
const QString kArabicWords = QStringLiteral("أربعمائة وسبعة وتسعون ريالاً وخمسون هللةً");

// The name may belong to a line edit or to a control that contains one, in which case its first
// line edit is read. A missing screen or widget gives an empty text, the same as an empty field.
QString EditText(QWidget *screen, const char *name)
{
    QWidget *widget = screen ? screen->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    auto *edit = qobject_cast<QLineEdit *>(widget);
    if (!edit && widget)
        edit = widget->findChild<QLineEdit *>();
    return edit ? edit->text().trimmed() : QString();
}

// A shown number as a value: Arabic-Indic digits as digits, separators of thousands left out.
double Number(const QString &text)
{
    // Whatever is not a digit, a decimal sign or a minus is dropped, so "1,150.00" becomes
    // 1150.00. A comma is therefore never a decimal sign here.
    QString plain;
    for (const QChar c : text) {
        if (c.isDigit())
            plain += QChar(u'0' + c.digitValue());
        else if (c == u'.' || c == u'\u066B')
            plain += u'.';
        else if (c == u'-')
            plain += c;
    }
    // A text without digits gives 0, so callers cannot tell an empty field from a zero.
    return plain.toDouble();
}

// A text as pdftotext may give it back: letters in their plain forms, without the short vowels
// and the blanks, so that words compare whatever the shaping and the line breaks did.
QString Letters(const QString &text)
{
    QString plain;
    // The compatibility normalization turns the joined presentation forms of Arabic letters, which
    // a PDF may contain, back into the plain letters of the expected words.
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        // U+064B to U+065F are the combining vowel signs, and U+0640 is the stroke that only
        // lengthens a word.
        const char16_t code = c.unicode();
        if (c.isSpace() || (code >= 0x064B && code <= 0x065F) || code == 0x0640)
            continue;
        plain += c;
    }
    return plain;
}

// Gives the program's output, or an empty text if it cannot be started, runs longer than 30
// seconds or ends with an error code. Callers see no difference between these and a program that
// printed nothing.
QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The tour's m_rows is dereferenced here, so it must be set before this object is made.
TTourLease::TTourLease(TScreenTour &tour) : m_tour(tour), m_rows(*tour.m_rows)
{}

void TTourLease::say(const QString &line)
{
    m_tour.m_say(line);
}

void TTourLease::fault(const QString &text)
{
    m_tour.fault(text);
}

// Does nothing for any editor but the lease's. The order matters: the first recalculation changes
// the rate and the second restores it, so the damage charge is added at the rate the lease began
// with.
void TTourLease::Steps(QWidget *screen, const QString &editor)
{
    if (editor != kLeaseEditor)
        return;
    // The steps run the event loop, in which the editor may be closed and deleted. The guard then
    // turns null and the remaining steps are left out.
    QPointer<QWidget> guard(screen);
    adjustment(screen, editor);
    if (!guard)
        return;
    // The new rate must differ from this one, because recalc counts unchanged figures as a fault.
    const QString before = EditText(screen, "EAdded_Tax_Perc");
    // Another rate than the lease has: 10, or 5 where it is 10 already.
    recalc(screen, editor, Number(before) == 10 ? QStringLiteral("5") : QStringLiteral("10"), QStringLiteral("recalc"));
    // Number strips the field's formatting, so a shown "15.00" is typed back as "15".
    if (guard)
        recalc(screen, editor, QString::number(Number(before)), QStringLiteral("recalc back"));
    if (guard)
        damage(screen, editor);
    if (guard)
        secondOpen(screen, editor);
}

// Enters an adjustment, saves it, prints the preview that follows into a PDF and looks for the
// amount in figures and in words. The two answerDialog calls are nested because the preview opens
// from the Save click while the adjustment dialog is still being handled.
void TTourLease::adjustment(QWidget *screen, const QString &label)
{
    const QString step = label + QStringLiteral("/adjust");
    // With this variable set, the PDF and the pictures stay in its folder; otherwise the PDF goes
    // into a temporary folder that disappears when the method ends.
    const QString shots = qEnvironmentVariable("VH_DRIVER_SHOTS");
    QTemporaryDir temporary;
    // The step name contains slashes, which would be read as folders in a file name.
    const QString name = QString(step).replace(u'/', u'-');
    const QString pdf = QDir(shots.isEmpty() ? temporary.path() : shots).filePath(name + QStringLiteral(".pdf"));
    // A PDF left in the folder by an earlier run could otherwise be read below in place of this
    // one.
    QFile::remove(pdf);
    // Set only by the innermost handler, so it stays false when the amount could not be typed or
    // no preview came up, and one check after the dialogs covers both.
    bool printed = false;
    m_tour.answerDialog([&] { m_rows.click(screen, QStringLiteral("btnAdjust"), step); }, step,
                        [&](QWidget *dialog) {
                            if (!m_rows.typeInto(dialog, QStringLiteral("xCredits"), kAdjustment, step)) {
                                dialog->close();
                                return;
                            }
                            if (m_tour.OnScreen) {
                                // A picture only: the X server is given a moment to draw.
                                QTest::qWait(100);
                                m_tour.OnScreen(dialog, step + QStringLiteral("/typed"));
                            }
                            m_tour.answerDialog([&] { m_rows.click(dialog, QStringLiteral("btnSave"), step); },
                                                step + QStringLiteral("/btnSave"),
                                                [&](QWidget *shown) {
                                                    if (m_tour.OnScreen) {
                                                        // A picture only.
                                                        QTest::qWait(300);
                                                        m_tour.OnScreen(shown, step + QStringLiteral("/preview"));
                                                    }
                                                    // As the preview's Print does it when the printer writes a file.
                                                    auto *preview = qobject_cast<QPrintPreviewDialog *>(shown);
                                                    auto *pages = shown->findChild<QPrintPreviewWidget *>();
                                                    if (preview && pages) {
                                                        // Format and file name must be set before print is
                                                        // called, since that call sends the pages to this
                                                        // printer with the settings it has then.
                                                        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                                                        preview->printer()->setOutputFileName(pdf);
                                                        pages->print();
                                                        printed = true;
                                                    }
                                                    // Closed whether or not it was the expected preview,
                                                    // so an unknown dialog does not hold up the Save
                                                    // click that is waiting for it.
                                                    shown->close();
                                                });
                        });
    if (!printed) {
        fault(QStringLiteral("%1: the adjustment's Save opened no print preview").arg(step));
        return;
    }
    // The final dash makes pdftotext write to its standard output, where Run picks the text up. If
    // the tool is missing the text is empty and the check below reports a fault.
    const QString text = Run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // This picture is an extra: it is made only if a folder was given and pdftoppm is installed,
    // and its outcome is not checked.
    if (!shots.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        Run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"), QStringLiteral("-singlefile"), pdf,
             QDir(shots).filePath(name)});
    // The layout direction of the main window decides which language the paper is expected in.
    const bool arabic = m_tour.m_main->layoutDirection() == Qt::RightToLeft;
    const QString words = arabic ? kArabicWords : kEnglishWords;
    const bool figure = Letters(text).contains(QStringLiteral("497.50"));
    // pdftotext gives the last letter of the halala with its tanween apart, before the line.
    const QString read = arabic ? Letters(words).chopped(1) : Letters(words);
    // Both the words and the figure are required, because either could be right while the other is
    // wrong.
    if (Letters(text).contains(read) && figure)
        say(QStringLiteral("words %1 ok").arg(step));
    else
        fault(QStringLiteral("%1: the printed adjustment does not say \"%2\" beside 497.50; it reads: %3")
                  .arg(step, words, text.simplified()));
}

// Sets the tax rate in General Setting, presses Recalc Lease and compares the lease total in three
// places: the editor as it stands, the leases list, and the editor after Refresh. The values from
// before are kept, so that a recalculation without any effect is noticed too.
void TTourLease::recalc(QWidget *screen, const QString &label, const QString &percent, const QString &step)
{
    QPointer<QWidget> guard(screen);
    // Read at the start, since the row in the list is found by this number.
    const QString leaseId = EditText(screen, "ELease_ID");
    const QString before = editorFigures(screen);
    const QString listBefore = listFigure(leaseId);
    // Which window General Setting opens over (the lease editor, after the steps before).
    if (QMdiSubWindow *active = m_tour.m_area->activeSubWindow(); active != screen->parentWidget())
        say(QStringLiteral("before %1/%2/settings the window in front is %3")
                .arg(label, step,
                     active && active->widget() ? active->widget()->objectName() : QStringLiteral("none")));
    // The rate of General Setting, which a recalculation gives the lease.
    QPointer<QMdiSubWindow> settings = m_rows.openScreen(QStringLiteral("axSetting1"));
    if (!settings)
        return;
    const QString settingsLabel = label + QStringLiteral("/") + step + QStringLiteral("/settings");
    if (!m_rows.typeInto(settings->widget(), QStringLiteral("txtTaxpercentage"), percent, settingsLabel)) {
        // Closed here, or it would stay open over the lease editor for the steps that follow.
        settings->close();
        return;
    }
    if (m_tour.OnScreen)
        m_tour.OnScreen(settings->widget(), settingsLabel);
    m_rows.click(settings->widget(), QStringLiteral("BtnOk"), settingsLabel);
    // Closing may delete the window or only hide it; either counts. After a timeout the window is
    // therefore still there, so closing it below needs no further test for null.
    if (!SpinUntil([&] { return !settings || !settings->isVisible(); }, m_tour.WaitLimitMs)) {
        fault(QStringLiteral("%1: OK did not close General Setting").arg(settingsLabel));
        settings->close();
    }
    if (!guard)
        return;
    // The result is not used: a wrong window in front is reported inside, and the recalculation is
    // still tried.
    editorInFront(screen, label, step + QStringLiteral(" settings"));

    // The recomputation is done within the click; the editor and the list show its figures once
    // what it announced has been handled.
    m_rows.click(screen, QStringLiteral("btnRecalcLease"), label);
    AwaitWindowSystem();
    if (!guard)
        return;
    if (m_tour.OnScreen) {
        // A picture only.
        QTest::qWait(100);
        m_tour.OnScreen(screen, label + QStringLiteral("/") + step);
    }
    // The editor and the list must be read before refreshedFigures, whose Refresh click replaces
    // the shown figures with the stored ones and would hide a stale editor.
    const QString shown = editorFigures(screen);
    const QString listShown = listFigure(leaseId);
    const QString stored = refreshedFigures(screen, label);
    const QString what = label + QStringLiteral("/") + step;
    // Equality alone is not enough: if the recalculation had done nothing, old and stored figures
    // would agree as well. Hence the second condition.
    if (shown == stored && shown != before)
        say(QStringLiteral("figures %1 editor ok").arg(what));
    else
        fault(QStringLiteral("%1: the lease editor shows [%2] after Recalc Lease (before [%3]); Refresh reads [%4]")
                  .arg(what, shown, before, stored));
    // Read after Refresh, so this is the stored total and not the one the editor showed by itself.
    const double leaseTotal = Number(EditText(screen, "ERental_Total_A_Tax"));
    // Compared as numbers, because grid and editor may format differently: "1,150.00" and "1150"
    // are equal here. An empty text means the list, its column or the row was not found.
    if (!listShown.isEmpty() && listShown != listBefore && Number(listShown) == leaseTotal)
        say(QStringLiteral("figures %1 list ok").arg(what));
    else
        fault(QStringLiteral("%1: the leases list shows %2 as the lease's total with tax after Recalc Lease (before "
                             "%3); the server holds %4")
                  .arg(what, listShown, listBefore, QString::number(leaseTotal, 'f', 2)));
}

// Adds a damage charge of 1 x 200 through the Damages tab and checks that the lease editor's
// overall total follows without a Refresh.
void TTourLease::damage(QWidget *screen, const QString &label)
{
    const QString step = label + QStringLiteral("/damage");
    QPointer<QWidget> guard(screen);
    const QString before = EditText(screen, "ETotal_Cost");
    auto *tabs = screen->findChild<QTabWidget *>(QStringLiteral("LeaseLines"));
    QWidget *tab = screen->findChild<QWidget *>(QStringLiteral("TabDamages"));
    // Stays -1 if the tab widget or the page is missing, and indexOf gives -1 as well if the page
    // is not one of its tabs.
    const int index = tabs && tab ? tabs->indexOf(tab) : -1;
    if (index < 0) {
        fault(QStringLiteral("%1: no Damages tab").arg(step));
        return;
    }
    QTabBar *bar = tabs->tabBar();
    // Clicks the tab itself instead of setting the index, so the page changes the way it does for
    // a user.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    if (!SpinUntil([&] { return tabs->currentIndex() == index; }, m_tour.WaitLimitMs)) {
        fault(QStringLiteral("%1: a click on the tab did not show it").arg(step));
        return;
    }
    // The new editor is recognized as the visible window that is not in this list, so the list has
    // to be taken before the click.
    const QList<QMdiSubWindow *> open = m_tour.m_area->subWindowList();
    QPointer<QMdiSubWindow> charge;
    m_rows.click(screen, QStringLiteral("btnDamagesAdd"), step);
    // The result of the wait is not needed, because the condition stores the window it finds in
    // charge.
    SpinUntil(
        [&] {
            for (QMdiSubWindow *window : m_tour.m_area->subWindowList()) {
                if (!open.contains(window) && window->isVisible())
                    charge = window;
            }
            return !charge.isNull();
        },
        m_tour.WaitLimitMs);
    if (!charge) {
        fault(QStringLiteral("%1: the tab's Add opened no editor").arg(step));
        return;
    }
    QWidget *form = charge->widget();
    // The chain stops at the first field that cannot be filled, and then nothing is saved.
    const bool filled = m_rows.typeInto(form, QStringLiteral("EDescriptionA"), QStringLiteral("Broken door"), step)
        && m_rows.typeInto(form, QStringLiteral("EDescriptionE"), QStringLiteral("Broken door"), step)
        && m_rows.typeInto(form, QStringLiteral("EQty"), QStringLiteral("1"), step)
        && m_rows.typeInto(form, QStringLiteral("ECost"), QStringLiteral("200"), step);
    const bool saved = filled && charge && m_tour.save(charge, charge->widget(), step);
    if (charge && m_tour.OnScreen)
        m_tour.OnScreen(charge->widget(), step + QStringLiteral("/saved"));
    // Tested again because the save may already have closed the window. It is closed after a
    // failed entry as well, so the next step starts from the lease editor.
    if (charge)
        m_tour.closeWithEsc(charge, step);
    if (!guard)
        return;
    editorInFront(screen, label, QStringLiteral("damage esc"));
    // Without a saved charge there is no new total to wait for.
    if (!saved)
        return;
    // The charge's save announced the lease's new figures; the editor shows them once that has
    // been handled.
    AwaitWindowSystem();
    if (!guard)
        return;
    if (m_tour.OnScreen) {
        // A picture only.
        QTest::qWait(100);
        m_tour.OnScreen(screen, step);
    }
    const QString shown = EditText(screen, "ETotal_Cost");
    // Called only for its Refresh click; of the three figures just the overall total is compared
    // here.
    refreshedFigures(screen, label);
    const QString stored = EditText(screen, "ETotal_Cost");
    if (shown == stored && shown != before)
        say(QStringLiteral("figures %1 editor ok").arg(step));
    else
        fault(QStringLiteral("%1: Total All shows %2 after the damage's save (before %3); Refresh reads %4")
                  .arg(step, shown, before, stored));
}

// Double-clicks the lease in the list while its editor is already open. The existing editor should
// come to the front with the keyboard in it, and no second one should open.
void TTourLease::secondOpen(QWidget *screen, const QString &label)
{
    const QString step = label + QStringLiteral("/double-click again");
    const QString leaseId = EditText(screen, "ELease_ID");
    QMdiSubWindow *list = leasesList();
    QAbstractItemView *view = list ? gridOf(list->widget()) : nullptr;
    int row = -1;
    // Without a list the loop does not run and row stays -1, so a missing list and a missing row
    // end in the same fault. Column 0 holds the lease number.
    for (int r = 0; view && r < view->model()->rowCount(); ++r) {
        if (view->model()->index(r, 0).data().toString().trimmed() == leaseId)
            row = r;
    }
    if (row < 0) {
        fault(QStringLiteral("%1: the leases list does not show lease %2").arg(step, leaseId));
        return;
    }
    const QModelIndex cell = view->model()->index(row, 0);
    // A cell outside the visible part would give a point that does not lie on the grid.
    view->scrollTo(cell);
    // The events below go to the top-level window, so the cell's centre is converted from viewport
    // to window coordinates.
    const QPoint point = view->viewport()->mapTo(view->window(), view->visualRect(cell).center());
    QWindow *handle = view->window()->windowHandle();
    const QList<QMdiSubWindow *> before = m_tour.m_area->subWindowList();
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, point);
    QPointer<QWidget> editor = screen->parentWidget();
    SpinUntil([&] { return m_tour.m_area->activeSubWindow() == editor; }, m_tour.WaitLimitMs);
    // Time for a second editor to show, were one to come: a wait on a time, since whether
    // anything comes within the double click's time is what is checked.
    QTest::qWait(QApplication::doubleClickInterval() + 500);
    // Counts only visible editors with this lease's number; an editor of another lease is no
    // duplicate.
    int editors = 0;
    for (QMdiSubWindow *window : m_tour.m_area->subWindowList()) {
        if (window->isVisible() && window->widget() && window->widget()->objectName() == QLatin1String("Lease_Details")
            && EditText(window->widget(), "ELease_ID") == leaseId)
            ++editors;
    }
    if (m_tour.OnScreen && editor)
        m_tour.OnScreen(screen, step);
    const bool front = editor && m_tour.m_area->activeSubWindow() == editor;
    QWidget *focus = QApplication::focusWidget();
    // The focus must be on a control within the editor. The subwindow frame itself does not count,
    // since nothing can be typed there.
    const bool focused = focus && editor && focus != editor && editor->isAncestorOf(focus);
    if (editors == 1 && front && focused)
        say(QStringLiteral("one editor ") + step);
    else
        fault(QStringLiteral("%1: %2 editors of lease %3 open, the first %4, the keyboard in %5")
                  .arg(step)
                  .arg(editors)
                  .arg(leaseId, front ? QStringLiteral("in front") : QStringLiteral("behind"),
                       focus ? focus->objectName() + u':' + QLatin1String(focus->metaObject()->className())
                             : QStringLiteral("none")));
    // Another one is closed, so that the walk goes on with the editor it knows.
    for (QMdiSubWindow *window : m_tour.m_area->subWindowList()) {
        if (!before.contains(window) && window->isVisible())
            window->close();
    }
}

// Joins the figures in the fixed order of kFigureEdits, so that two readings can be compared as
// one text. A missing field leaves an empty place between the bars.
QString TTourLease::editorFigures(QWidget *screen)
{
    QStringList figures;
    for (const char *name : kFigureEdits)
        figures << EditText(screen, name);
    return figures.join(QStringLiteral(" | "));
}

// Gives the lease's total with tax as the list shows it, or an empty text if the list is not open
// or lacks the column or the row.
QString TTourLease::listFigure(const QString &leaseId) const
{
    QMdiSubWindow *list = leasesList();
    QAbstractItemView *view = list ? gridOf(list->widget()) : nullptr;
    if (!view)
        return QString();
    const QAbstractItemModel *model = view->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        // The column is found by its title because the heading may be the field name or a caption
        // in either language. Lower case makes the Latin forms comparable.
        const QString title = model->headerData(c, Qt::Horizontal).toString().trimmed().toLower();
        if (title == QLatin1String("rental_total_a_tax") || title == QLatin1String("total + tax")
            || title == QStringLiteral("القيمة + الضريبة"))
            column = c;
    }
    for (int r = 0; column >= 0 && r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString().trimmed() == leaseId)
            return model->index(r, column).data().toString().trimmed();
    }
    return QString();
}

// Presses Refresh and returns the figures read anew. It overwrites what the editor showed, so
// callers that need the earlier state must read it first.
QString TTourLease::refreshedFigures(QWidget *screen, const QString &label)
{
    // The lease is read again within the click.
    m_rows.click(screen, QStringLiteral("btnRefresh"), label);
    AwaitWindowSystem();
    return editorFigures(screen);
}

// Tells whether the lease editor became the active window again after another one closed. An
// editor in front without the keyboard is reported as a fault, but the answer is still true.
bool TTourLease::editorInFront(QWidget *screen, const QString &label, const QString &after)
{
    QMdiSubWindow *editor = qobject_cast<QMdiSubWindow *>(screen->parentWidget());
    // The window that comes back is chosen once the closed one has gone.
    SpinUntil([&] { return m_tour.m_area->activeSubWindow() == editor; }, 1000);
    // Focus may arrive later than activation, so it gets a wait of its own, up to one second.
    // Neither wait's result is used; the state is read afresh below.
    SpinUntil(
        [&] {
            const QWidget *focus = QApplication::focusWidget();
            return focus && editor && focus != editor && editor->isAncestorOf(focus);
        },
        1000);
    QMdiSubWindow *active = m_tour.m_area->activeSubWindow();
    const QWidget *focus = QApplication::focusWidget();
    if (m_tour.OnScreen)
        m_tour.OnScreen(screen, label + QStringLiteral("/after ") + after);
    if (active == editor && !(focus && focus != editor && editor->isAncestorOf(focus)))
        fault(QStringLiteral("%1: after %2 the lease editor is in front without the keyboard (in %3)")
                  .arg(label, after, focus ? focus->objectName() : QStringLiteral("none")));
    if (active == editor) {
        say(QStringLiteral("front %1/%2").arg(label, after));
        return true;
    }
    fault(QStringLiteral("%1: after %2 the window in front is %3, not the lease editor")
              .arg(label, after, active && active->widget() ? active->widget()->objectName() : QStringLiteral("none")));
    return false;
}

// The first visible window with the list's object name, or null if none is open.
QMdiSubWindow *TTourLease::leasesList() const
{
    for (QMdiSubWindow *window : m_tour.m_area->subWindowList()) {
        if (window->isVisible() && window->widget() && window->widget()->objectName() == QLatin1String("Leases_List"))
            return window;
    }
    return nullptr;
}

QAbstractItemView *TTourLease::gridOf(QWidget *list)
{
    // The search goes through all levels and also finds views that are not showing, such as the
    // popup list of a combo box; the visibility test passes over those.
    for (QAbstractItemView *view : list->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->model())
            return view;
    }
    return nullptr;
}
