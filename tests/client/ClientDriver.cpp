// A driver loaded into the installed client program (LD_PRELOAD) for the end-to-end tests: it
// answers the program's windows as a person would and writes what it sees to standard output,
// one line per event. The program itself knows nothing of it.
//
//   VH_DRIVER_PASSWORDS  the passwords to type into the login dialog, one per attempt,
//                        separated by commas (the user name is the remembered one, else Admin)
//   VH_DRIVER_AFTER      what to do each time the main form is logged in, in order, separated
//                        by commas: changeuser, language (the language button), end (Exit),
//                        tour (every screen of the side bar, ScreenTour.h, then Exit),
//                        rights:<user> (the user's editor, TourRights.h, then Exit),
//                        expenses (the Expenses of the lease editor and the cash book,
//                        TourRights.h, then Exit) or userlog (Users and security, the log of
//                        the user VH_DRIVER_LOG_USER: printed once the file VH_DRIVER_GO names
//                        exists, then closed, then Exit)
//   VH_DRIVER_SHOTS      a folder to save a picture of each logged-in main form in (on an X
//                        server, of the whole screen), of each message as it shows
//                        ("message-<n>.png"), and on the tour one of each screen as it opens
//                        ("<entry>.png", "<entry>-<button>.png" for an editor, and
//                        "<entry>-<button>-maximized|filled|saved.png" as it goes)
//   VH_DRIVER_GO         the file the userlog step waits for before it prints
//   VH_DRIVER_LOGIN_IDLE set: the first login dialog waits, untouched, until the server has
//                        ended the program's session for want of a login (its PreLoginTimeout;
//                        the program then holds no connected TCP socket), says "login idle
//                        ended" and only then types (a fault after 15 s)
//   VH_DRIVER_TOUR_ONLY  the side-bar entries the tour walks, separated by commas, when not
//                        every one: a step tried alone, again and again (the walk's test then
//                        misses the other screens' lines)
//
// Lines: "login", "connection dialog", "message: <text>", "main <ltr|rtl> <title>", the
// tour's (ScreenTour.h), on the tour "date <entry> <text> ok|other" for each date a screen
// shows as the walk pictures it (TourDates.h): ok when it has the screens' one form, likewise
// "amount <entry> <text> ok|other" for each amount (ok in the one amount form, "1,000.50"), and on the
// userlog step "user log <n> rows" when the log is open and "user log closed".
//
// The login is typed with key events: the name (when none is remembered), the password, Enter.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include "ScreenTour.h"
#include "TourDates.h"
#include "TourRights.h"

#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <utility>

namespace {

void Say(const QString &line)
{
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// Whether a TCP socket of this program is connected (ESTABLISHED in the kernel's tables): the
// sockets among the program's descriptors, looked up by their inodes.
bool HoldsConnectedTcpSocket()
{
    QSet<QString> inodes;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // A socket's descriptor links to "socket:[<inode>]".
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        const QLatin1String socket("socket:[");
        const int at = int(target.indexOf(socket));
        if (at >= 0 && target.endsWith(u']'))
            inodes.insert(target.mid(at + socket.size()).chopped(1));
    }
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QStringList columns = QString::fromLatin1(file.readLine()).simplified().split(u' ');
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
            if (columns.size() > 9 && columns.at(3) == QLatin1String("01") && inodes.contains(columns.at(9)))
                return true;
        }
    }
    return false;
}

QStringList ListOf(const char *variable)
{
    return qEnvironmentVariable(variable).split(u',', Qt::SkipEmptyParts);
}

class Driver : public QObject
{
public:
    Driver() : m_passwords(ListOf("VH_DRIVER_PASSWORDS")), m_after(ListOf("VH_DRIVER_AFTER"))
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(50);
    }

private:
    void poll()
    {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        QWidget *main = mainForm();
        if (!main || !main->isVisible())
            return;
        auto *status = main->findChild<QLabel *>(QStringLiteral("stat1"));
        const bool loggedIn = status && status->text().isEmpty() && m_loginSeen;
        if (!loggedIn)
            return;
        m_loginSeen = false;
        const QString title = main->findChild<QLabel *>(QStringLiteral("sTitleBar1"))->text();
        const QString direction = main->layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                             : QStringLiteral("ltr");
        Say(QStringLiteral("main ") + direction + u' ' + title);
        const QString shots = qEnvironmentVariable("VH_DRIVER_SHOTS");
        if (!shots.isEmpty())
            picture(main).save(QDir(shots).filePath(QStringLiteral("main-%1.png").arg(++m_shots)));
        m_answered = nullptr;
        const QString next = m_after.isEmpty() ? QStringLiteral("end") : m_after.takeFirst();
        if (next == QLatin1String("tour"))
            startTour(main, ListOf("VH_DRIVER_TOUR_ONLY"));
        else if (next.startsWith(QLatin1String("rights:")) || next == QLatin1String("expenses"))
            startRights(main, next);
        else if (next == QLatin1String("changeuser"))
            later(main->findChild<QAction *>(QStringLiteral("mChangeUser")), "trigger");
        else if (next == QLatin1String("userlog"))
            QTimer::singleShot(0, this, [this, main] { openUserLog(main); });
        else if (next == QLatin1String("language"))
            later(main->findChild<QAbstractButton *>(QStringLiteral("sBitBtnMod1")), "click");
        else
            later(main->findChild<QAbstractButton *>(QStringLiteral("btnExit")), "click");
    }

    void startTour(QWidget *main, const QStringList &only)
    {
        QTimer::singleShot(0, this, [this, main, only] {
            m_tour = std::make_unique<TScreenTour>(main, Say);
            m_tour->Only = only;
            const QString shots = qEnvironmentVariable("VH_DRIVER_SHOTS");
            m_tour->OnScreen = [shots](QWidget *screen, const QString &entry) {
                for (const QString &date : DatesShown(screen))
                    Say(QStringLiteral("date %1 %2 %3").arg(entry, date, IsShownDateForm(date) ? u"ok" : u"other"));
                for (const QString &amount : AmountsShown(screen))
                    Say(QStringLiteral("amount %1 %2 %3")
                            .arg(entry, amount, IsShownAmountForm(amount) ? u"ok" : u"other"));
                if (shots.isEmpty())
                    return;
                QString file = entry;
                file.replace(u'/', u'-');
                picture(screen).save(QDir(shots).filePath(file + QStringLiteral(".png")));
            };
            m_tour->Run();
            m_tour.reset();
            later(main->findChild<QAbstractButton *>(QStringLiteral("btnExit")), "click");
        });
    }

    // Users and security, then the log of the account VH_DRIVER_LOG_USER names, chosen in the
    // tree: the log opens as a modal dialog, which answer() takes on.
    void openUserLog(QWidget *main)
    {
        m_main = main;
        auto *group = main->findChild<QAbstractButton *>(QStringLiteral("GroupButton0"));
        if (group)
            group->click();
        QAbstractButton *entry = nullptr;
        spinUntil([&] {
            for (QAbstractButton *button : main->findChildren<QAbstractButton *>(QStringLiteral("Entry_mSecurity")))
                entry = button->isVisible() ? button : entry;
            return entry != nullptr;
        });
        if (!entry) {
            Say(QStringLiteral("fault: no entry mSecurity"));
            return;
        }
        entry->click();
        QTreeWidget *tree = nullptr;
        spinUntil([&] {
            tree = main->findChild<QTreeWidget *>(QStringLiteral("Tree"));
            return tree && tree->isVisible() && tree->topLevelItemCount() > 0;
        });
        if (!tree || tree->topLevelItemCount() == 0) {
            Say(QStringLiteral("fault: no accounts tree"));
            return;
        }
        const QString user = qEnvironmentVariable("VH_DRIVER_LOG_USER");
        const QList<QTreeWidgetItem *> found = tree->findItems(user, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) {
            Say(QStringLiteral("fault: no account ") + user);
            return;
        }
        tree->setCurrentItem(found.first());
        m_userLog = 1;
        later(main->findChild<QAction *>(QStringLiteral("mLog")), "trigger");
    }

    // The user log, each time it is the active modal window: first open (its rows told, and
    // printed once the go file exists), then back after what the print showed (closed, and the
    // program ended).
    void answerUserLog(QWidget *log)
    {
        if (m_userLog == 1) {
            m_userLog = 2;
            auto *grid = log->findChild<QAbstractItemView *>();
            const int rows = grid && grid->model() ? grid->model()->rowCount() : -1;
            Say(QStringLiteral("user log %1 rows").arg(rows));
            const QString go = qEnvironmentVariable("VH_DRIVER_GO");
            spinUntil([&go] { return go.isEmpty() || QFile::exists(go); }, 120000);
            later(log->findChild<QAbstractButton *>(QStringLiteral("btnPrint")), "click");
        } else if (m_userLog == 2) {
            m_userLog = 0;
            Say(QStringLiteral("user log closed"));
            log->close();
            later(m_main->findChild<QAbstractButton *>(QStringLiteral("btnExit")), "click");
        }
    }

    static void spinUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(20);
    }

    // The rights walk (TourRights.h) with the tour's steps, then Exit.
    void startRights(QWidget *main, const QString &what)
    {
        QTimer::singleShot(0, this, [this, main, what] {
            m_tour = std::make_unique<TScreenTour>(main, Say);
            TTourRights rights(*m_tour);
            if (what == QLatin1String("expenses"))
                rights.Expenses();
            else
                rights.UserEditor(what.section(u':', 1));
            Say(QStringLiteral("rights done"));
            m_tour.reset();
            later(main->findChild<QAbstractButton *>(QStringLiteral("btnExit")), "click");
        });
    }

    // A dialog that is not a message, while the tour runs: the tour's, from the dialog's own
    // event loop.
    bool tourDialog(QWidget *modal)
    {
        if (!m_tour || modal->objectName() == QLatin1String("SecLogin")
            || modal->findChild<QLabel *>(QStringLiteral("Info")))
            return false;
        if (!m_tour->Handles(modal)) {
            QPointer<QWidget> guard(modal);
            QTimer::singleShot(0, this, [this, guard] {
                if (guard && m_tour)
                    m_tour->ExerciseModal(guard);
            });
        }
        return true;
    }

    void answer(QWidget *modal)
    {
        if (tourDialog(modal))
            return;
        if (modal == m_answered)
            return;
        m_answered = modal;
        if (m_userLog != 0 && modal->objectName() == QLatin1String("UserLog")) {
            // From the event loop: the print runs a loop of its own, in which this timer answers.
            QPointer<QWidget> log(modal);
            QTimer::singleShot(0, this, [this, log] {
                if (log)
                    answerUserLog(log);
            });
        } else if (modal->objectName() == QLatin1String("SecLogin")) {
            m_loginSeen = true;
            Say(QStringLiteral("login"));
            QPointer<QLineEdit> name = modal->findChild<QLineEdit *>(QStringLiteral("XUserName"));
            QPointer<QLineEdit> password = modal->findChild<QLineEdit *>(QStringLiteral("XPassword"));
            const QString typed = m_passwords.isEmpty() ? QString() : m_passwords.takeFirst();
            const bool idle = std::exchange(m_loginIdle, false);
            // Typed from the event loop: Enter runs the login, which may show a message.
            QTimer::singleShot(0, this, [name, password, typed, idle] {
                if (idle) {
                    // The dialog left alone, as by a clerk who answers the phone first.
                    spinUntil([] { return !HoldsConnectedTcpSocket(); });
                    Say(HoldsConnectedTcpSocket()
                            ? QStringLiteral("fault: the server kept the session waiting for a login")
                            : QStringLiteral("login idle ended"));
                }
                if (!name || !password)
                    return;
                if (name->text().isEmpty())
                    QTest::keyClicks(name, QStringLiteral("Admin"));
                password->clear();
                QTest::keyClicks(password, typed);
                QTest::keyClick(password, Qt::Key_Return);
            });
        } else if (modal->objectName() == QLatin1String("SetupConnection")) {
            Say(QStringLiteral("connection dialog"));
            later(modal->findChild<QAbstractButton *>(QStringLiteral("btnCancel")), "click");
        } else {
            auto *info = modal->findChild<QLabel *>(QStringLiteral("Info"));
            const QString text = info ? info->text() : modal->windowTitle();
            Say(QStringLiteral("message: ") + text);
            const QString shots = qEnvironmentVariable("VH_DRIVER_SHOTS");
            if (!shots.isEmpty()) {
                // Once the window manager has shown it and it has painted.
                (void)QTest::qWaitForWindowExposed(modal, 5000);
                QTest::qWait(300);
                picture(modal).save(QDir(shots).filePath(QStringLiteral("message-%1.png").arg(++m_messageShots)));
            }
            if (m_tour)
                m_tour->NoteMessage(text);
            modal->close();
        }
    }

    // Pressed from the event loop, not from this timer: what it opens runs a loop of its own,
    // in which this timer must go on answering.
    static void later(QObject *target, const char *slot)
    {
        QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection);
    }

    // On an X server the screen as the server shows it; elsewhere the window as Qt paints it.
    static QPixmap picture(QWidget *main)
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return main->screen()->grabWindow(0);
        return main->grab();
    }

    static QWidget *mainForm()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("ClientMainForm"))
                return widget;
        }
        return nullptr;
    }

    std::unique_ptr<TScreenTour> m_tour;
    QStringList m_passwords;
    QStringList m_after;
    // Guarded: a new box may take the address of one that is gone.
    QPointer<QWidget> m_answered;
    bool m_loginSeen = false;
    bool m_loginIdle = qEnvironmentVariableIsSet("VH_DRIVER_LOGIN_IDLE");
    int m_shots = 0;
    int m_messageShots = 0;
    // The userlog step: 1 until the log first opens, 2 until it is back after its print.
    int m_userLog = 0;
    QPointer<QWidget> m_main;
};

// A crash of the program writes "crash: signal <n>" and the stack to standard output, then
// ends the program as the signal would.
void ReportCrash(int signal)
{
    char line[32];
    const int length = std::snprintf(line, sizeof line, "crash: signal %d\n", signal);
    (void)!::write(STDOUT_FILENO, line, size_t(length));
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDOUT_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void StartDriver()
{
    // Only the client program: a server started from the same environment is left alone.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QCoreApplication::applicationFilePath().section(u'/', -1) != QLatin1String("Varnhold"))
        return;
    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
        std::signal(signal, ReportCrash);
    QTimer::singleShot(0, [] { new Driver; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
