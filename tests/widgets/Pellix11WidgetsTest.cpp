/*
 * Checks which errors reach the user, in which language, and that the reading order reaches the
 * core, the application and Qt's own texts. Errors escaping into the event loop are tried in a
 * child process: ApplicationObject starts this same program with a variable set, g_scenario's
 * initialiser sees it, plays the scenario on a TxApplication and prints the results, and the
 * parent compares them case by case. The other tests run in the test program itself and collect
 * errors through the display hook or read translated texts directly.
 */
#include <gtest/gtest.h>

#include "core/Pellix11.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using ModalAnswer = vhtest::ModalAnswer<>;

// Collects the texts given to the error display for the life of the object.
class RecordedErrors
{
public:
    RecordedErrors()
    {
        // The hook keeps a pointer to this object, so the object must stay where it was built
        // until its destructor runs.
        SetErrorDisplayHook([this](const QString &text) { texts << text; });
    }
    // Clears the hook and does not bring back an earlier one, so two of these objects must not
    // overlap.
    ~RecordedErrors() { SetErrorDisplayHook(nullptr); }
    QStringList texts;
};

// ---------------------------------------------------------------------------------------------
// The application object itself runs in a child process of this test program: a process holds
// one application object, and the test program's own is a plain QApplication. When the variable
// below is set, the program plays the scenario before main, prints one "case=what was shown"
// line per case and exits.
// ---------------------------------------------------------------------------------------------

constexpr char kScenarioVariable[] = "VH_TXAPPLICATION_SCENARIO";

// Holds the click count; the throwing is done by the handler that playScenario connects to it.
class Thrower : public QPushButton
{
public:
    int clicks = 0;
};

// Sends the events straight to the widget through the application object, so an error thrown by a
// click handler passes through its event delivery. The widget must cover the point (5, 5).
void pressAndRelease(QWidget *widget)
{
    const QPointF at(5, 5);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // On release the left button is the cause of the event but is no longer held, hence NoButton
    // for the state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// A file that cannot be opened reads as empty, so a log that was not written simply lacks the text
// searched for.
QString readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs each case on the given application and returns lines of the form "case=result". The reading
// order is switched on the way, so the order of the cases matters.
QStringList playScenario(TxApplication &app)
{
    QStringList out;
    out << QStringLiteral("start=") + (app.layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr");
    SetAppReadingOrder(false);

    // The log file goes below a temporary folder that is removed when the function returns, so the
    // log must be read before that.
    QTemporaryDir dir;
    SetAppPaths(AppPathsFor(dir.filePath(QStringLiteral("Varnhold"))));

    QStringList shown;
    ModalAnswer answer([&](QWidget *dialog) {
        const auto *info = dialog->findChild<QLabel *>(QStringLiteral("Info"));
        shown << dialog->windowTitle() + QLatin1Char('|') + (info ? info->text() : QString());
        if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOk")))
            ok->click();
    });
    // The call is queued and then run by processEvents, so its exception leaves a handler called
    // by the event loop and not this lambda. A case that shows nothing yields "abort=", with the
    // empty part kept.
    auto queued = [&](const char *name, const std::function<void()> &call) {
        shown.clear();
        QMetaObject::invokeMethod(&app, call, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        out << QLatin1String(name) + QLatin1Char('=') + shown.join(QLatin1Char(';'));
    };

    queued("abort", [] { throw EAbort(); });
    queued("exception", [] { throw Exception(QStringLiteral("The lease is locked")); });
    queued("std", [] { throw std::runtime_error("Disk full"); });
    queued("unknown", [] { throw 42; });
    // A message with "aborted" in it, here in capitals, is expected to stay silent like EAbort.
    queued("abort text", [] { throw Exception(QStringLiteral("operation ABORTED")); });
    queued("core error abort", [] { ShowErrorAbort(QStringLiteral("The date is not valid")); });
    SetAppReadingOrder(true);
    queued("unknown in Arabic", [] { throw 42; });
    SetAppReadingOrder(false);

    // A click whose handler throws: the error unwinds through the button and the signal.
    Thrower button;
    QObject::connect(&button, &QPushButton::clicked, [&button] {
        ++button.clicks;
        throw Exception(QStringLiteral("Cannot post"));
    });
    button.show();
    shown.clear();
    // Pressed twice to show that the button still works after its handler threw: both the message
    // and the count must come out as two.
    pressAndRelease(&button);
    pressAndRelease(&button);
    out << QStringLiteral("click=") + shown.join(QLatin1Char(';')) + QStringLiteral(" clicks ")
            + QString::number(button.clicks);

    // An error on a worker thread's event loop is caught there and logged, not shown.
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    shown.clear();
    // Blocks until the call has ended on the worker. This works only because the receiver lives on
    // another, running thread; on the caller's own thread it would deadlock.
    QMetaObject::invokeMethod(
        &onWorker, [] { throw Exception(QStringLiteral("Session failed")); }, Qt::BlockingQueuedConnection);
    // Read before quit, since afterwards the thread would be stopped in either case.
    const bool stillRunning = worker.isRunning();
    worker.quit();
    worker.wait();
    out << QStringLiteral("worker=") + shown.join(QLatin1Char(';')) + (stillRunning ? " running" : " stopped")
            + (readFile(AppPaths().LogFileName).contains(QStringLiteral("ShowError: Session failed")) ? " logged" : "");

    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    out << QStringLiteral("direction rtl=") + (IsRightToLeft() ? "rtl" : "ltr");
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    out << QStringLiteral("direction ltr=") + (IsRightToLeft() ? "rtl" : "ltr");
    return out;
}

// Returns 0 in a normal test run. When the variable is set it does not return: the process ends
// here with exit code 0.
int playScenarioWhenAsked()
{
    if (!qEnvironmentVariableIsSet(kScenarioVariable))
        return 0;
    // Static because QApplication keeps references to argc and argv, which must stay valid as long
    // as the application object.
    static int argc = 1;
    static char name[] = "scenario";
    static char *argv[] = {name, nullptr};
    SetRightToLeft(true); // the program's language chosen before the application object
    QStringList out;
    {
        // The inner block destroys the application object before the results are written.
        TxApplication app(argc, argv);
        out = playScenario(app);
    }
    const QByteArray text = out.join(QLatin1Char('\n')).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    // Leaves without running main, exit handlers or static destructors. It need not flush the
    // streams either, hence the explicit flush above.
    std::_Exit(0);
}

// Initialising this constant is what starts the scenario, ahead of main and so ahead of the test
// runner.
const int g_scenario = playScenarioWhenAsked();

TEST(ApplicationObject, CatchesErrorsThatReachTheEventLoop)
{
    (void)g_scenario;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kScenarioVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    QMap<QString, QString> seen;
    const auto lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Cuts at the first "=" only, so a result may hold further ones. The line "abort=" gives the
    // key "abort" with an empty value.
    for (const QString &line : lines)
        seen.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));

    const struct
    {
        const char *name;
        const char *shown;
    } cases[] = {
        {"start", "rtl"},
        {"abort", ""},
        {"exception", "Error|The lease is locked"},
        {"std", "Error|Disk full"},
        {"unknown", "Error|An unexpected error occurred"},
        {"abort text", ""},
        {"core error abort", "Error|The date is not valid"},
        {"unknown in Arabic", "خطأ|حدث خطأ غير متوقع"},
        {"click", "Error|Cannot post;Error|Cannot post clicks 2"},
        {"worker", " running logged"},
        {"direction rtl", "rtl"},
        {"direction ltr", "ltr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Tells a case that was not printed from one that printed nothing; both would read as an
        // empty value below.
        ASSERT_TRUE(seen.contains(QLatin1String(c.name)));
        EXPECT_EQ(seen.value(QLatin1String(c.name)), QString::fromUtf8(c.shown));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(CatchPolicy, RunGuardedShowsEveryErrorButTheSilentAbort)
{
    const struct
    {
        const char *name;
        std::function<void()> action;
        bool rtl;
        bool completed;
        QStringList shown;
    } cases[] = {
        {"no error", [] {}, false, true, {}},
        {"silent abort", [] { throw EAbort(); }, false, false, {}},
        {"library error",
         [] { throw Exception(QStringLiteral("The unit is rented")); },
         false,
         false,
         {QStringLiteral("The unit is rented")}},
        {"standard error", [] { throw std::out_of_range("index 7"); }, false, false, {QStringLiteral("index 7")}},
        {"anything else", [] { throw 3.5; }, false, false, {QStringLiteral("An unexpected error occurred")}},
        {"anything else in Arabic", [] { throw 3.5; }, true, false, {QStringLiteral("حدث خطأ غير متوقع")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order must be set before the action runs, because the text for an unknown error is
        // chosen while it is being caught.
        vhtest::ReadingOrderScope order(c.rtl);
        RecordedErrors errors;
        EXPECT_EQ(RunGuarded(c.action), c.completed);
        EXPECT_EQ(errors.texts, c.shown);
    }
}

TEST(CatchPolicy, AppReadingOrderSetsTheCoreAndTheApplication)
{
    // Ends with false, which leaves the process left to right for later tests.
    for (bool rtl : {true, false}) {
        SetAppReadingOrder(rtl);
        EXPECT_EQ(IsRightToLeft(), rtl);
        EXPECT_EQ(QGuiApplication::layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

} // namespace

namespace {

// Qt's own dialogs follow the program's language: the print preview's title, the standard
// Cancel button and the print dialog's "Pages" range (which Qt's Arabic catalogue lacks) read
// Arabic while the program reads right to left, English again after.
TEST(CatchPolicy, QtsOwnTextsFollowTheReadingOrder)
{
    // Lambdas, so that each call looks the text up again with the translators installed at that
    // moment.
    const auto preview = [] { return QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto pages = [] { return QCoreApplication::translate("QPrintSettingsOutput", "Pages"); };
    SetAppReadingOrder(true);
    EXPECT_NE(preview(), QStringLiteral("Print Preview")) << "Qt's Arabic translations (qt6-translations-l10n)";
    EXPECT_NE(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(pages(), QStringLiteral("الصفحات"));
    EXPECT_TRUE(preview().isRightToLeft()) << preview().toStdString();
    SetAppReadingOrder(true); // twice: one translator
    // A single switch back must undo both calls above. A translator installed twice would leave
    // Arabic texts behind.
    SetAppReadingOrder(false);
    EXPECT_EQ(preview(), QStringLiteral("Print Preview"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(pages(), QStringLiteral("Pages"));
}

} // namespace
