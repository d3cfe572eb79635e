#include "ScreenTour.h"

#include "TourLease.h"
#include "TourRefusals.h"
#include "TourRows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// A visible window of the area that was not among those before.
QMdiSubWindow *OpenedSince(const QMdiArea &area, const QList<QMdiSubWindow *> &before)
{
    for (QMdiSubWindow *window : area.subWindowList()) {
        if (!before.contains(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

// The entries the walk leaves alone: they end the session or the program.
const QStringList kNotScreens = {QStringLiteral("mChangeUser"), QStringLiteral("mEndProgram")};
const QString kEntryPrefix = QStringLiteral("Entry_");
const QString kTyped = QStringLiteral("7");
const char *const kHandled = "vhScreenTourHandled";

// The dialogs the walk opens from a screen once it has been walked: the check box ticked first
// (nullptr for none) and the button pressed ("EditButton": the first picker or date button
// inside an edit). They are measured and pictured, not typed into, and closed with Esc.
struct DialogButton
{
    const char *entry;
    const char *check;
    const char *button;
};
const DialogButton kDialogButtons[] = {
    {"mLeases", nullptr, "EditButton"}, // a list picker
    {"mLeases", nullptr, "btnPrint"}, // the print preview
    {"mLeases", "cbShowDesign", "btnPrint"}, // the report designer
    {"mLeases/btnAdd", nullptr, "EditButton"}, // the calendar
};

// The text a control shows; a null string for a control the walk does not type into.
QString TypableText(QWidget *widget)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return QString();
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // A spin box's own line edit is typed into through its box.
        if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            return QString();
        return edit->text().isNull() ? QStringLiteral("") : edit->text();
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->isReadOnly() ? QString() : spin->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->isReadOnly() ? QString() : plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->isReadOnly() ? QString() : rich->toPlainText();
    return QString();
}

// The lists whose rows open no editor: a transfer is made by its dialog and never edited.
const QStringList kListsWithoutRowEditor = {QStringLiteral("mCashTransfer"), QStringLiteral("mCashInsuranceTransfer")};

// The editors' Save buttons.
const QString kSaveButton = QStringLiteral("btnSave");

bool IsChoice(const QAbstractButton *button)
{
    return button->isCheckable()
        && (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)
            || button->inherits("Tx11CheckBox"));
}

QString ControlName(QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    // An editable combo box's edit is known by its box.
    if (auto *box = qobject_cast<QComboBox *>(widget->parentWidget()); box && !box->objectName().isEmpty())
        return box->objectName();
    return QString::fromLatin1(widget->metaObject()->className());
}

// The room a button's caption needs beside its picture (or its check box), and the room the
// button gives it. A push or tool button gives its width less the frame it draws round it.
struct CaptionRoom
{
    int needed = 0;
    int given = 0;
};

// A tool button showing only its picture keeps its caption for the tool tip.
bool ShowsCaption(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    if (!tool || tool->icon().isNull())
        return true;
    Qt::ToolButtonStyle shown = tool->toolButtonStyle();
    if (shown == Qt::ToolButtonFollowStyle)
        shown = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
    return shown != Qt::ToolButtonIconOnly;
}

CaptionRoom RoomOfCaption(const QAbstractButton *button)
{
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    CaptionRoom room;
    const QFontMetrics metrics(button->font());
    for (const QString &line : text.split(u'\n'))
        room.needed = std::max(room.needed, metrics.horizontalAdvance(line.trimmed()));
    room.given = button->width();
    const QStyle *style = button->style();
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button)) {
        room.needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        return room;
    }
    const auto *tool = qobject_cast<const QToolButton *>(button);
    const bool pictureBeside = !button->icon().isNull()
        && !(tool
             && (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                 || tool->toolButtonStyle() == Qt::ToolButtonTextOnly));
    if (pictureBeside)
        room.needed += button->iconSize().width() + 4;
    if (auto *push = qobject_cast<const QPushButton *>(button)) {
        // The style's own room for the contents: the frame, and a skin's border and padding.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        room.given = style->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        return room;
    }
    if (tool) {
        // The style's (and a skin's) margins round the contents.
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.text = tool->text();
        option.icon = tool->icon();
        option.iconSize = tool->iconSize();
        option.toolButtonStyle = tool->toolButtonStyle();
        if (tool->autoRaise())
            option.state |= QStyle::State_AutoRaise;
        const QSize contents(room.needed, metrics.height());
        room.needed = style->sizeFromContents(QStyle::CT_ToolButton, &option, contents, tool).width();
        return room;
    }
    room.given -= 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) + 4;
    return room;
}

} // namespace

bool SpinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void AwaitWindowSystem()
{
    QGuiApplication::sync();
    QCoreApplication::sendPostedEvents();
}

TWindowSays::TWindowSays(QObject *window, const char *signal)
{
    if (window && window->metaObject()->indexOfSignal(signal) >= 0)
        m_spy = std::make_unique<QSignalSpy>(window, QByteArray(QByteArrayLiteral("2") + signal).constData());
}

void ActivateWindowOf(QWidget *widget, int timeoutMs)
{
    QPointer<QWidget> top = widget->window();
    top->activateWindow();
    SpinUntil([&top] { return !top || top->isActiveWindow(); }, timeoutMs);
}

TScreenTour::Step::Step(TScreenTour *t, QString w) : tour(t), what(std::move(w))
{
    clock.start();
}

TScreenTour::Step::~Step()
{
    if (clock.elapsed() > tour->StepLimitMs)
        tour->slow(what, clock.elapsed());
}

TScreenTour::TScreenTour(QWidget *mainForm, SayFn say)
    : m_main(mainForm),
      m_area(mainForm->findChild<QMdiArea *>(QStringLiteral("MdiArea"))),
      m_say(std::move(say)),
      m_rows(std::make_unique<TTourRows>(*this)),
      m_refusals(std::make_unique<TTourRefusals>(*this, *m_rows)),
      m_lease(std::make_unique<TTourLease>(*this))
{}

TScreenTour::~TScreenTour() = default;

void TScreenTour::fault(const QString &text)
{
    m_say(QStringLiteral("fault: ") + text);
}

void TScreenTour::slow(const QString &what, qint64 ms)
{
    m_say(QStringLiteral("slow: %1 took %2 ms").arg(what).arg(ms));
}

QList<QAbstractButton *> TScreenTour::groupButtons() const
{
    QList<QAbstractButton *> buttons;
    for (int group = 0;; ++group) {
        auto *button = m_main->findChild<QAbstractButton *>(QStringLiteral("GroupButton%1").arg(group));
        if (!button)
            return buttons;
        buttons << button;
    }
}

// Opens the group in the side panel: the panel shows, and the group's button is checked while
// the panel lists its entries (pressing an entry hides the panel and leaves the button checked).
// A group opened while the panel shows another gets its entries shown from the event loop.
void TScreenTour::showGroup(int group)
{
    QAbstractButton *button = groupButtons().value(group);
    auto *panel = m_main->findChild<QWidget *>(QStringLiteral("sSplitView2"));
    if (!button || !panel)
        return;
    const auto shown = [button, panel] {
        if (!button->isChecked() || !panel->isVisible())
            return false;
        const QList<QToolButton *> entries = panel->findChildren<QToolButton *>();
        return std::any_of(entries.begin(), entries.end(), [](const QToolButton *entry) {
            return entry->isVisible() && entry->objectName().startsWith(kEntryPrefix);
        });
    };
    for (int tries = 0; tries < 2 && !shown(); ++tries) {
        button->click();
        SpinUntil(shown, WaitLimitMs);
    }
}

QAbstractButton *TScreenTour::entryButton(int group, const QString &name)
{
    showGroup(group);
    for (QToolButton *button : m_main->findChildren<QToolButton *>(kEntryPrefix + name)) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

QStringList TScreenTour::entryNames(int group)
{
    showGroup(group);
    QStringList names;
    for (QToolButton *button : m_main->findChildren<QToolButton *>()) {
        if (button->isVisible() && button->objectName().startsWith(kEntryPrefix))
            names << button->objectName().mid(kEntryPrefix.size());
    }
    return names;
}

QMdiSubWindow *TScreenTour::openEntry(int group, const QString &name)
{
    QAbstractButton *button = entryButton(group, name);
    if (!button) {
        fault(QStringLiteral("no side-bar entry %1").arg(name));
        return nullptr;
    }
    return press(button, name, WaitLimitMs);
}

QMdiSubWindow *TScreenTour::press(QAbstractButton *button, const QString &label, int waitMs,
                                  const std::function<bool()> &done)
{
    const QList<QMdiSubWindow *> before = m_area->subWindowList();
    const auto opened = [&] { return OpenedSince(*m_area, before); };
    m_currentEntry = label;
    m_modalScreen = nullptr;
    m_modalDone = false;
    m_expecting = true;
    m_pressClock.start();
    // Pressed from the event loop: a modal screen runs its own loop, in which the driver hands
    // it to ExerciseModal.
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    SpinUntil([&] { return opened() || m_modalDone || (done && done()); }, waitMs);
    m_expecting = false;
    QMdiSubWindow *window = opened();
    if (window && m_pressClock.elapsed() > StepLimitMs)
        slow(QStringLiteral("opening ") + label, m_pressClock.elapsed());
    return window;
}

bool TScreenTour::answerDialog(const std::function<void()> &open, const QString &label,
                               std::function<void(QWidget *)> answer)
{
    m_currentEntry = label;
    m_modalScreen = nullptr;
    m_modalDone = false;
    m_modalAnswer = std::move(answer);
    m_expecting = true;
    m_pressClock.start();
    // From the event loop: the dialog runs its own loop, in which the driver hands it over.
    QTimer::singleShot(0, m_main, open);
    const bool answered = SpinUntil([this] { return m_modalDone; }, WaitLimitMs);
    m_expecting = false;
    m_modalAnswer = nullptr;
    if (!answered)
        fault(QStringLiteral("%1 opened no dialog").arg(label));
    return answered;
}

void TScreenTour::maximizeAndRestore(QWidget *window, const QString &entry, bool picture)
{
    {
        Step step(this, QStringLiteral("maximizing ") + entry);
        window->showMaximized();
        if (!SpinUntil([window] { return window->isMaximized(); }, WaitLimitMs))
            fault(QStringLiteral("%1 does not maximize").arg(entry));
    }
    frameInside(window, entry);
    if (picture && OnScreen)
        OnScreen(window, entry + QStringLiteral("/maximized"));
    {
        Step step(this, QStringLiteral("restoring ") + entry);
        window->showNormal();
        if (!SpinUntil([window] { return !window->isMaximized(); }, WaitLimitMs))
            fault(QStringLiteral("%1 does not restore").arg(entry));
    }
}

void TScreenTour::typeIntoControls(QWidget *screen, const QString &entry)
{
    QPointer<QWidget> guard(screen);
    // Guarded from the start: typing may rebuild parts of the screen.
    QList<QPointer<QWidget>> controls;
    for (QWidget *child : screen->findChildren<QWidget *>())
        controls << child;
    for (const QPointer<QWidget> &control : std::as_const(controls)) {
        if (!guard || !control)
            return;
        const QString before = TypableText(control);
        if (before.isNull())
            continue;
        const QString name = entry + u'/' + ControlName(control);
        Step step(this, QStringLiteral("typing into ") + name);
        control->setFocus(Qt::TabFocusReason);
        // A spin or date box types into the section its focus selected: under a window manager the
        // focus arrives once its window is active, which a busy machine makes a while later.
        if (qobject_cast<QAbstractSpinBox *>(control) && control->focusPolicy() != Qt::NoFocus
            && !SpinUntil([&] { return !control || control->hasFocus(); }, WaitLimitMs))
            fault(QStringLiteral("%1 did not take the focus").arg(name));
        if (!control)
            continue;
        if (qobject_cast<QLineEdit *>(control))
            QTest::keyClick(control, Qt::Key_End);
        QTest::keyClicks(control, kTyped);
        if (!control)
            continue;
        const QString after = TypableText(control);
        // A line or text edit gains the character; a spin or date box shows it in its section.
        const bool arrived = qobject_cast<QAbstractSpinBox *>(control) ? after.contains(kTyped)
                                                                       : after.count(kTyped) > before.count(kTyped);
        m_say(QStringLiteral("typed %1 %2").arg(name, arrived ? QStringLiteral("ok") : QStringLiteral("lost")));
        if (!arrived)
            fault(QStringLiteral("%1 lost the typed key: \"%2\" became \"%3\"").arg(name, before, after));
    }
}

void TScreenTour::cancelChanges(QWidget *screen, const QString &entry)
{
    QPointer<QWidget> guard(screen);
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *child : screen->findChildren<QAbstractButton *>())
        buttons << child;
    for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
        if (button && button->isVisible() && button->isEnabled()
            && (button->objectName().contains(QStringLiteral("cancel"), Qt::CaseInsensitive)
                || button->objectName().contains(QStringLiteral("undo"), Qt::CaseInsensitive))) {
            // From the event loop: a question it asks runs a loop of its own. Done once its click
            // has run through.
            QSignalSpy clicked(button.data(), &QAbstractButton::clicked);
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            if (!SpinUntil([&] { return !button || !clicked.isEmpty(); }, WaitLimitMs))
                fault(QStringLiteral("%1/%2 was not clicked").arg(entry, button->objectName()));
            QCoreApplication::processEvents();
        }
    }
    if (!guard || !guard->isVisible())
        m_say(QStringLiteral("cancel closed ") + entry);
}

void TScreenTour::closeWithEsc(QWidget *window, const QString &entry)
{
    QPointer<QWidget> guard(window);
    const auto closed = [&guard] { return !guard || !guard->isVisible(); };
    if (closed())
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window))
        m_area->setActiveSubWindow(sub);
    // Without a window manager nothing gives the main window the keyboard back when a dialog
    // closes; a person's desktop does.
    QPointer<QWidget> top = window->window();
    ActivateWindowOf(top, WaitLimitMs);
    if (closed() || !top)
        return;
    {
        Step step(this, QStringLiteral("Esc on ") + entry);
        // As the keyboard sends it: to the window, which gives it to its focused control after
        // the window's shortcuts.
        QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
        SpinUntil(closed, WaitLimitMs);
    }
    m_say((closed() ? QStringLiteral("esc closed ") : QStringLiteral("esc kept ")) + entry);
    if (closed())
        return;
    Step step(this, QStringLiteral("closing ") + entry);
    guard->close();
    if (!SpinUntil(closed, WaitLimitMs))
        fault(QStringLiteral("%1 stays open").arg(entry));
}

// The frame the window manager drew round the window (title bar and borders) lies inside the
// free area of its screen; a fault otherwise, or when no window manager framed the window.
bool TScreenTour::frameInside(QWidget *window, const QString &entry)
{
    QPointer<QWidget> top = window->window();
    // The frame as the window system has it now: a widget keeps the frame it read when it last
    // moved or resized, which is none when it read before the manager framed it.
    const auto frameOf = [&top] {
        const QWindow *handle = top->windowHandle();
        return handle ? handle->frameGeometry() : top->frameGeometry();
    };
    // The manager frames a window a moment after it shows.
    const bool framed = top->windowFlags().testFlag(Qt::FramelessWindowHint)
        || SpinUntil([&] { return !top || frameOf() != top->geometry(); }, WaitLimitMs);
    if (!top)
        return true;
    const QRect area = top->screen() ? top->screen()->availableGeometry() : QRect();
    // A maximized or restored window's frame changes in steps as the manager redraws it.
    SpinUntil([&] { return !top || area.contains(frameOf()); }, WaitLimitMs);
    if (!top)
        return true;
    const QRect frame = frameOf();
    const QString state = top->isMaximized() ? QStringLiteral(", maximized") : QString();
    if (!framed) {
        fault(QStringLiteral("%1: the window %2%3 has no frame: no window manager framed it")
                  .arg(entry, Text(frame), state));
        return false;
    }
    if (area.contains(frame))
        return true;
    fault(
        QStringLiteral(
            "%1: the window's frame %2 (title bar included) is not inside the screen's free area %3; it needs at least %4x%5%6")
            .arg(entry, Text(frame), Text(area))
            .arg(top->minimumSizeHint().expandedTo(top->minimumSize()).width())
            .arg(top->minimumSizeHint().expandedTo(top->minimumSize()).height())
            .arg(state));
    return false;
}

// The window's frame lies inside the screen, an MDI window inside its area, and every caption of
// a button shows whole.
void TScreenTour::CheckFits(QWidget *window, const QString &entry)
{
    bool fits = frameInside(window, entry);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window); sub && sub->parentWidget()) {
        const QRect area(QPoint(0, 0), sub->parentWidget()->size());
        if (!area.contains(sub->geometry())) {
            fault(QStringLiteral("%1: the window %2 is not inside its area %3")
                      .arg(entry, Text(sub->geometry()), Text(area)));
            fits = false;
        }
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->text().trimmed().isEmpty() || !ShowsCaption(button))
            continue;
        const CaptionRoom room = RoomOfCaption(button);
        if (room.needed > room.given) {
            fault(QStringLiteral("%1: the caption \"%2\" of %3 is cut: it needs %4 px and has %5")
                      .arg(entry, button->text(), ControlName(const_cast<QAbstractButton *>(button)))
                      .arg(room.needed)
                      .arg(room.given));
            fits = false;
        }
    }
    if (fits)
        m_say(QStringLiteral("fits ") + entry);
}

QString TScreenTour::Text(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Marked on the widget itself: a new dialog may take the address of one that is gone.
bool TScreenTour::Handles(QWidget *modal) const
{
    return modal->property(kHandled).toBool();
}

void TScreenTour::ExerciseModal(QWidget *modal)
{
    if (!modal || Handles(modal))
        return;
    modal->setProperty(kHandled, true);
    if (!m_expecting || m_modalScreen) {
        // A dialog a screen opened by itself, or one the typing opened: not the walk's.
        m_say(QStringLiteral("dialog closed: ") + modal->windowTitle());
        modal->close();
        return;
    }
    m_modalScreen = modal;
    const QString label = m_currentEntry;
    if (m_pressClock.elapsed() > StepLimitMs)
        slow(QStringLiteral("opening ") + label, m_pressClock.elapsed());
    // The walk goes on in this dialog's loop; what it presses here is not the screen expected.
    m_expecting = false;
    if (m_modalAnswer) {
        const std::function<void(QWidget *)> answer = std::exchange(m_modalAnswer, nullptr);
        QPointer<QWidget> guard(modal);
        answer(modal);
        if (guard && guard->isVisible()) {
            fault(QStringLiteral("%1 stays open after its answer").arg(label));
            closeWithEsc(guard, label);
        }
        m_modalDone = true;
        return;
    }
    if (m_dialogOnly) {
        ++m_screens;
        m_say(QStringLiteral("screen %1: %2").arg(label, modal->windowTitle()));
        // One the user can size (the report designer, the print preview) also maximized.
        if (modal->minimumSize() != modal->maximumSize())
            maximizeAndRestore(modal, label, false);
        CheckFits(modal, label);
        if (OnScreen)
            OnScreen(modal, label);
        if (modal->objectName() == QLatin1String("TFormCalendar"))
            typeCalendarKeys(modal, label);
    } else {
        const bool editor = label.contains(QLatin1String("/btnAdd")) || label.contains(QLatin1String("/btnNew"));
        m_modalSaved = exercise(modal, modal, label, editor ? Kind::Editor : Kind::Dialog);
    }
    closeWithEsc(modal, label);
    m_modalDone = true;
}

void TScreenTour::openDialogs(QWidget *screen, const QString &entry)
{
    QPointer<QWidget> guard(screen);
    for (const DialogButton &step : kDialogButtons) {
        if (!guard || entry != QLatin1String(step.entry))
            continue;
        QPointer<QAbstractButton> check = step.check ? visibleButton(screen, QLatin1String(step.check)) : nullptr;
        if (check && !check->isChecked())
            check->click();
        QAbstractButton *button = visibleButton(screen, QLatin1String(step.button));
        const QString label = entry + u'/' + (step.check ? QLatin1String(step.check) + u'+' : QString())
            + QLatin1String(step.button);
        if (!button) {
            fault(QStringLiteral("no button for the dialog %1").arg(label));
            continue;
        }
        m_dialogOnly = true;
        press(button, label, WaitLimitMs);
        m_dialogOnly = false;
        if (!m_modalDone)
            fault(QStringLiteral("%1 opened no dialog").arg(label));
        if (check && check->isChecked())
            check->click();
    }
}

QAbstractButton *TScreenTour::visibleButton(QWidget *screen, const QString &name)
{
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>(name)) {
        if (button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

// A screen (or an editor) open: counted, maximized and restored, typed into, its changes
// cancelled; a list screen's Add or New then opens its editor, which gets the same, has its
// choices clicked and is saved, and is closed; the list must then show the saved row.
bool TScreenTour::exercise(QWidget *window, QWidget *screen, const QString &label, Kind kind)
{
    ++m_screens;
    m_say(QStringLiteral("screen %1: %2").arg(label, window->windowTitle()));
    QPointer<QWidget> guard(window);
    if (kind == Kind::Editor)
        awaitEditorShown(screen, label);
    maximizeAndRestore(window, label, kind == Kind::Editor);
    if (guard)
        CheckFits(window, label);
    if (guard && OnScreen)
        OnScreen(screen, label);
    if (kind == Kind::Editor && guard)
        openDialogs(screen, label);
    if (guard)
        typeIntoControls(screen, label);
    bool saved = false;
    // Pictured once the X server has drawn what was typed.
    const auto picture = [&](const QString &step) {
        if (!guard || !guard->isVisible() || !OnScreen)
            return;
        // A picture only: the X server is given a moment to draw; no step waits on it.
        QTest::qWait(100);
        if (guard && guard->isVisible())
            OnScreen(screen, label + step);
    };
    if (kind == Kind::Editor && guard && m_rows->Fill(screen, label))
        picture(QStringLiteral("/filled"));
    if (kind == Kind::Editor && guard)
        m_refusals->InEditor(screen, label);
    if (kind == Kind::Editor && guard) {
        clickChoices(screen, label);
        saved = save(window, screen, label);
        if (saved)
            picture(QStringLiteral("/saved"));
        if (saved && guard)
            m_rows->Receipts(screen, label);
        if (saved && guard)
            m_lease->Steps(screen, label);
    }
    if (guard)
        cancelChanges(screen, label);
    if (kind != Kind::Editor && guard)
        openDialogs(screen, label);
    if (!guard || kind != Kind::Screen)
        return saved;
    for (QAbstractButton *add : screen->findChildren<QAbstractButton *>()) {
        const QString name = add->objectName();
        if ((name != QLatin1String("btnAdd") && name != QLatin1String("btnNew")) || !add->isVisible()
            || !add->isEnabled())
            continue;
        const QString editor = label + QStringLiteral("/") + name;
        const int rowsBefore = listRows(screen);
        const TWindowSays refreshed(screen, "Refreshed()");
        m_modalSaved = false;
        QPointer<QMdiSubWindow> editorWindow = press(add, editor, WaitLimitMs,
                                                     [&] { return guard && listRows(screen) != rowsBefore; });
        const bool inPlace = !editorWindow && !m_modalDone;
        bool editorSaved = false;
        if (editorWindow) {
            editorSaved = exercise(editorWindow, editorWindow->widget(), editor, Kind::Editor);
            // Its Cancel may have closed it already.
            if (editorWindow)
                closeWithEsc(editorWindow, editor);
        } else if (!m_modalDone) {
            // An Add that inserts a row in place: what it began is cancelled.
            m_say(QStringLiteral("in place ") + editor);
            if (guard)
                cancelChanges(screen, label);
        } else {
            editorSaved = m_modalSaved;
        }
        if (editorSaved && guard)
            checkListed(screen, rowsBefore, refreshed, editor);
        if (editorSaved && guard)
            m_rows->AfterSaved(screen, editor);
        // The list's rows, the one saved or those the walk made at its start; a list that edits
        // its rows in place has no editor to open.
        if (guard && !inPlace)
            openCurrentRow(screen, label);
        break;
    }
    return false;
}

// Every check box and radio button the editor shows is clicked with the mouse, as a person
// ticks them.
void TScreenTour::clickChoices(QWidget *screen, const QString &entry)
{
    QPointer<QWidget> guard(screen);
    QList<QPointer<QAbstractButton>> choices;
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
        if (IsChoice(button))
            choices << button;
    }
    for (const QPointer<QAbstractButton> &choice : std::as_const(choices)) {
        if (!guard)
            return;
        if (!choice || !choice->isVisible() || !choice->isEnabled())
            continue;
        Step step(this, QStringLiteral("clicking ") + entry + u'/' + ControlName(choice));
        QTest::mouseClick(choice, Qt::LeftButton, Qt::NoModifier, choice->rect().center());
        if (choice)
            m_say(QStringLiteral("clicked %1/%2 %3")
                      .arg(entry, ControlName(choice),
                           choice->isChecked() ? QStringLiteral("on") : QStringLiteral("off")));
    }
}

// Save pressed with the mouse: taken when the editor closed or its Save went back to disabled
// (its record posted) and no message came with it; a refusal has been shown (and answered by
// the driver) meanwhile, and the editor keeps what was typed.
bool TScreenTour::save(QWidget *window, QWidget *screen, const QString &entry)
{
    QPointer<QAbstractButton> button = visibleButton(screen, kSaveButton);
    if (!button) {
        m_say(QStringLiteral("not saved ") + entry);
        return false;
    }
    QPointer<QWidget> guard(window);
    const int messagesBefore = m_messages;
    // An editor of the windows' frame says when its record is saved; another is taken as posted
    // once its Save goes back to disabled.
    const TWindowSays saved(screen, "Saved()");
    {
        Step step(this, QStringLiteral("saving ") + entry);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    const auto refused = [&] { return m_messages != messagesBefore; };
    const auto gone = [&] { return !guard || !guard->isVisible(); };
    const auto posted = [&] { return saved.Listening() ? saved.Count() > 0 : !button || !button->isEnabled(); };
    // A refusal's message has been answered within the click; a taken save is said.
    if (!SpinUntil([&] { return gone() || posted() || refused(); }, WaitLimitMs))
        fault(QStringLiteral("saving %1: neither saved nor refused").arg(entry));
    const bool taken = gone() || posted();
    if (saved.Count() > 0)
        m_say(QStringLiteral("heard Saved ") + entry);
    m_say((taken && !refused() ? QStringLiteral("saved ")
               : refused()     ? QStringLiteral("refused ")
                               : QStringLiteral("not saved "))
          + entry);
    return taken && !refused();
}

// A double click on the list's current row, as a person makes it with the mouse (a click on the
// row, then two presses the window system joins into a double click), opens its editor in front
// of the list, with the keyboard in the editor and no cell of the list edited behind it (also
// once a double click's time has passed); one Esc, sent as the keyboard sends it, then closes the
// editor and the list stays. The lists whose rows have no editor open nothing.
void TScreenTour::openCurrentRow(QWidget *list, const QString &entry)
{
    QAbstractItemView *view = nullptr;
    for (QAbstractItemView *found : list->findChildren<QAbstractItemView *>()) {
        if (found->isVisible() && found->model() && found->model()->rowCount() > 0) {
            view = found;
            break;
        }
    }
    if (!view)
        return;
    QModelIndex current = view->currentIndex();
    if (!current.isValid())
        current = view->model()->index(0, 0);
    view->scrollTo(current);
    const QRect cell = view->visualRect(current);
    QWindow *handle = view->window()->windowHandle();
    if (cell.isEmpty() || !handle)
        return;
    const QPoint point = view->viewport()->mapTo(view->window(), cell.center());
    const QString label = entry + QStringLiteral("/double-click");
    const bool opensNothing = kListsWithoutRowEditor.contains(entry);
    const QList<QMdiSubWindow *> before = m_area->subWindowList();
    const auto opened = [&] { return OpenedSince(*m_area, before); };
    const auto editing = [view] {
        for (QLineEdit *edit : view->viewport()->findChildren<QLineEdit *>()) {
            if (edit->isVisible())
                return true;
        }
        return false;
    };
    QPointer<QWidget> guard(list);
    m_currentEntry = label;
    m_modalScreen = nullptr;
    m_modalDone = false;
    // A modal window is no editor of a row: it is closed as it comes and is a fault.
    m_modalAnswer = [](QWidget *modal) { modal->close(); };
    m_expecting = true;
    {
        Step step(this, QStringLiteral("double-clicking ") + label);
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, point);
        if (!opensNothing)
            SpinUntil([&] { return opened() || m_modalDone; }, WaitLimitMs);
    }
    // What a cell put into editing by the clicks would do comes after the double click's time:
    // the one wait on a time, since the time is what is checked.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    m_expecting = false;
    m_modalAnswer = nullptr;
    QPointer<QMdiSubWindow> window = opened();
    const bool listEdits = guard && editing();
    if (listEdits)
        fault(QStringLiteral("%1: the list's cell is being edited").arg(label));
    if (m_modalDone)
        fault(QStringLiteral("%1 opened a dialog, not a window").arg(label));
    if (opensNothing || !window) {
        if (window)
            fault(QStringLiteral("%1 opened a window where the list has no editor").arg(label));
        else if (!opensNothing)
            fault(QStringLiteral("%1 opened no editor").arg(label));
        else if (!listEdits)
            m_say(QStringLiteral("no editor ") + label);
        if (window)
            window->close();
        return;
    }
    const bool front = m_area->activeSubWindow() == window;
    QWidget *focus = QApplication::focusWidget();
    const bool focused = focus && window->isAncestorOf(focus);
    if (front && focused && !listEdits)
        m_say(QStringLiteral("front ") + label);
    if (!front)
        fault(QStringLiteral("%1: the editor is behind the list").arg(label));
    if (!focused)
        fault(QStringLiteral("%1: the keyboard is not in the editor but in %2")
                  .arg(label, focus ? ControlName(focus) : QStringLiteral("no control")));
    // On a tenant's editor: Esc over what is typed and not left asks, and Cancel undoes it, a
    // date the edit would refuse included (TourRefusals.h).
    if (entry == QLatin1String("mSetupTenants") && window)
        m_refusals->UndoInEditor(window->widget(), label);
    // One Esc as the keyboard sends it, the windows left as the double click left them.
    QPointer<QWidget> top = window->window();
    ActivateWindowOf(top, WaitLimitMs);
    if (top) {
        Step step(this, QStringLiteral("Esc on ") + label);
        QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
        SpinUntil([&] { return !window || !window->isVisible(); }, WaitLimitMs);
    }
    const bool closed = !window || !window->isVisible();
    m_say((closed ? QStringLiteral("esc closed ") : QStringLiteral("esc kept ")) + label);
    if (!guard || !guard->isVisible())
        fault(QStringLiteral("%1: Esc closed the list too").arg(label));
    if (window && window->isVisible()) {
        window->close();
        if (!SpinUntil([&] { return !window || !window->isVisible(); }, WaitLimitMs))
            fault(QStringLiteral("%1 stays open").arg(label));
    }
}

void TScreenTour::awaitEditorShown(QWidget *screen, const QString &entry)
{
    // An editor of the windows' frame says when it is shown with its record; it may have said so
    // before the walk came to listen.
    const TWindowSays shown(screen, "EditorShown()");
    if (!shown.Listening())
        return;
    if (screen->property("editorShown").toBool() || SpinUntil([&] { return shown.Count() > 0; }, WaitLimitMs))
        m_say(QStringLiteral("heard EditorShown ") + entry);
    else
        fault(QStringLiteral("%1 did not say it was shown").arg(entry));
}

int TScreenTour::listRows(QWidget *list)
{
    for (QAbstractItemView *view : list->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->model())
            return view->model()->rowCount();
    }
    return -1;
}

void TScreenTour::checkListed(QWidget *list, int rowsBefore, const TWindowSays &refreshed, const QString &editor)
{
    int rows = rowsBefore;
    // A list of the windows' frame says when it has read its rows again; another is watched.
    if (refreshed.Listening()) {
        if (SpinUntil([&] { return refreshed.Count() > 0; }, WaitLimitMs))
            m_say(QStringLiteral("heard Refreshed ") + editor);
        else
            fault(QStringLiteral("%1 saved, but its list did not read its rows again").arg(editor));
    }
    const bool listed = rowsBefore >= 0
        && (refreshed.Listening() ? (rows = listRows(list)) > rowsBefore
                                  : SpinUntil([&] { return (rows = listRows(list)) > rowsBefore; }, WaitLimitMs));
    if (listed)
        m_say(QStringLiteral("listed %1 %2").arg(editor).arg(rows));
    else
        fault(QStringLiteral("%1 saved, but its list still shows %2 rows").arg(editor).arg(rows));
}

// The editing keys in the calendar's boxes: each step must leave the text given.
void TScreenTour::typeCalendarKeys(QWidget *calendar, const QString &entry)
{
    struct Keys
    {
        const char *name;
        QList<QPair<int, Qt::KeyboardModifiers>> keys;
        const char *typed;
        const char *expected;
    };
    const Keys steps[] = {
        {"Ctrl+A", {{Qt::Key_A, Qt::ControlModifier}}, "1", "1"},
        {"digits", {}, "2", "12"},
        {"Backspace", {{Qt::Key_End, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier}}, "", "1"},
        {"Delete", {{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier}}, "", ""},
    };
    for (const char *name : {"edtDay", "edtMonth", "edtYear"}) {
        QPointer<QLineEdit> box = calendar->findChild<QLineEdit *>(QLatin1String(name));
        if (!box) {
            fault(QStringLiteral("%1: the calendar has no box %2").arg(entry, QLatin1String(name)));
            continue;
        }
        for (const Keys &step : steps) {
            if (!box)
                break;
            box->setFocus(Qt::OtherFocusReason);
            for (const auto &[key, modifiers] : step.keys)
                QTest::keyClick(box, Qt::Key(key), modifiers);
            QTest::keyClicks(box, QLatin1String(step.typed));
            const QString label = QLatin1String(name) + u'/' + QLatin1String(step.name);
            if (box && box->text() == QLatin1String(step.expected))
                m_say(QStringLiteral("calendar %1 ok").arg(label));
            else
                fault(QStringLiteral("%1: the calendar's %2 left \"%3\"")
                          .arg(entry, label, box ? box->text() : QString()));
        }
    }
}

void TScreenTour::Run()
{
    CheckFits(m_main, QStringLiteral("main"));
    m_rows->Make();
    if (Only.isEmpty() || Only.contains(QStringLiteral("mSetupSponsers")))
        m_refusals->InGrid();
    QPointer<QMdiSubWindow> previous;
    QString previousEntry;
    const int groups = int(groupButtons().size());
    for (int group = 0; group < groups; ++group) {
        for (const QString &name : entryNames(group)) {
            if (kNotScreens.contains(name) || (!Only.isEmpty() && !Only.contains(name)))
                continue;
            // Opened while the screen before is still maximized.
            QMdiSubWindow *window = openEntry(group, name);
            if (previous)
                closeWithEsc(previous, previousEntry);
            previous = nullptr;
            if (!window) {
                if (!m_modalDone)
                    fault(QStringLiteral("%1 opened no screen").arg(name));
                continue;
            }
            QPointer<QMdiSubWindow> guard(window);
            exercise(window, window->widget(), name, Kind::Screen);
            if (!guard)
                continue;
            Step step(this, QStringLiteral("maximizing ") + name);
            window->showMaximized();
            SpinUntil([window] { return window->isMaximized(); }, WaitLimitMs);
            previous = window;
            previousEntry = name;
        }
    }
    if (previous)
        closeWithEsc(previous, previousEntry);
    m_say(QStringLiteral("tour done %1 screens").arg(m_screens));
}
