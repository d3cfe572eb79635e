/*
 * Checks the message boxes and the speech calls through what a user would see or find in the trace
 * log. The box calls do not return until the box is answered, so each test first sets up a
 * ModalAnswer whose callback receives the open box, may record it with look(), and closes it. The
 * checks follow once the call has returned. One test makes the same calls from a worker thread,
 * where the text must go to the log and no box may appear.
 */
#include <gtest/gtest.h>

#include "core/Pellix11.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix60_Widgets.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using ModalAnswer = vhtest::ModalAnswer<QMessageBox>;

// What the user sees of a message box.
struct BoxView
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Sorted by enum value, so expected lists must be written in that order: Yes (0x4000) before
    // No (0x10000).
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool rightToLeft = false;
    // The side the text is really drawn on, after mirroring for the layout direction.
    bool textAtRight = false;
};

// Copies plain values while the box is open, so the checks do not touch the box after the call has
// returned.
BoxView look(QMessageBox *box)
{
    BoxView view;
    view.title = box->windowTitle();
    view.text = box->text();
    view.icon = box->icon();
    const auto buttons = box->buttons();
    for (QAbstractButton *b : buttons)
        view.buttons << box->standardButton(b);
    // The order of buttons() is not part of what is tested; sorting makes the comparison
    // independent of it.
    std::sort(view.buttons.begin(), view.buttons.end());
    // A box without a default button gives null here, and the view keeps NoButton.
    if (QPushButton *d = box->defaultButton())
        view.defaultButton = box->standardButton(d);
    view.rightToLeft = box->layoutDirection() == Qt::RightToLeft;
    // The name is the one Qt gives the text label inside QMessageBox. visualAlignment turns a left
    // alignment into right for a right-to-left layout, as the screen does. If no such label is
    // found, textAtRight stays false.
    if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        view.textAtRight = QStyle::visualAlignment(box->layoutDirection(), label->alignment()) & Qt::AlignRight;
    return view;
}

// ---------------------------------------------------------------------------------------------

struct ErrorBoxCase
{
    const char *name;
    const char *text;
    const char *title;
    bool rightToLeft;
};

TEST(SystemBoxes, ErrorBoxTakesItsLanguageFromTheLettersOfTheText)
{
    // A single Arabic letter is enough to make the whole box Arabic, and text with no letters at
    // all counts as English.
    const ErrorBoxCase cases[] = {
        {"English text", "Disk full", " Error ", false},
        {"Arabic text", "القرص ممتلئ", " خطأ ", true},
        {"one Arabic letter among Latin ones", "Unit ب is locked", " خطأ ", true},
        {"digits only", "404", " Error ", false},
    };
    for (const ErrorBoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The reading order does not decide the language of these boxes.
        vhtest::ReadingOrderScope order(!c.rightToLeft);
        BoxView view;
        // Has to exist before ShowErrorBox, which blocks until the click inside this callback
        // closes the box.
        ModalAnswer answer([&](QMessageBox *box) {
            view = look(box);
            box->button(QMessageBox::Ok)->click();
        });
        ShowErrorBox(QString::fromUtf8(c.text));

        // Stops here if no box appeared, since view would then hold just its defaults.
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(view.title, QString::fromUtf8(c.title));
        EXPECT_EQ(view.text, QString::fromUtf8(c.text));
        EXPECT_EQ(view.icon, QMessageBox::Critical);
        EXPECT_EQ(view.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        EXPECT_EQ(view.rightToLeft, c.rightToLeft);
        EXPECT_EQ(view.textAtRight, c.rightToLeft);
    }
}

struct QuestionBoxCase
{
    const char *name;
    const char *text;
    bool yesIsDefault;
    QMessageBox::StandardButton answer; // NoButton: press Esc
    const char *title;
    bool result;
};

TEST(SystemBoxes, YesNoBoxReturnsTheAnswerWithTheRequestedDefault)
{
    // The Esc row preselects Yes on purpose: the expected false shows that Esc means No and does
    // not pick the default button.
    const QuestionBoxCase cases[] = {
        {"English, No preselected, answered Yes", "Print the voucher?", false, QMessageBox::Yes, " Alert ", true},
        {"English, Yes preselected, answered No", "Print the voucher?", true, QMessageBox::No, " Alert ", false},
        {"Arabic, answered Yes", "طباعة السند؟", false, QMessageBox::Yes, " تنبيه ", true},
        {"Esc answers No", "Print the voucher?", true, QMessageBox::NoButton, " Alert ", false},
    };
    for (const QuestionBoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        BoxView view;
        ModalAnswer answer([&](QMessageBox *box) {
            view = look(box);
            if (c.answer == QMessageBox::NoButton) {
                // sendEvent delivers at once, so an event on the stack is enough.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &esc);
            } else {
                box->button(c.answer)->click();
            }
        });
        const bool result = AskYesNoBox(QString::fromUtf8(c.text), c.yesIsDefault);

        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(view.title, QString::fromUtf8(c.title));
        EXPECT_EQ(view.icon, QMessageBox::Question);
        EXPECT_EQ(view.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        EXPECT_EQ(view.defaultButton, c.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
        // The expected direction is derived from the title: right-to-left exactly when the Arabic
        // title is shown.
        EXPECT_EQ(view.rightToLeft, view.title == QStringLiteral(" تنبيه "));
    }
}

TEST(SystemBoxes, ErrorBoxAbortShowsTheBoxThenAborts)
{
    ModalAnswer answer([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    // EAbort must leave the call after the box was answered, so the count below is checked as well
    // as the exception.
    EXPECT_THROW(ShowErrorBoxAbort(QStringLiteral("Disk full")), EAbort);
    EXPECT_EQ(answer.seen(), 1);
}

TEST(SystemBoxes, ErrorLogSwitchAppendsTheDatedText)
{
    vhtest::TraceLogScope log;
    ModalAnswer answer([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    // Shown while logging is still off. The exact comparison at the end fails if this text reaches
    // the log.
    ShowErrorBox(QStringLiteral("not logged"));
    SetErrorLogEnabled(true);
    ShowErrorBox(QStringLiteral("Disk full"));

    // Uses the default locale's short format, so the expected text follows the settings of the
    // machine running the test.
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_EQ(log.text(), QStringLiteral("Error (") + date + QStringLiteral("): Disk full\r\n"));
}

// Boxes asked for on a worker thread must not open a window there: they log the text and
// answer No at once.
TEST(SystemBoxes, OffTheWindowThreadNothingIsShownAndQuestionsAreAnsweredNo)
{
    vhtest::TraceLogScope log;
    // No box is expected; if one does appear, it is closed and counted by seen().
    ModalAnswer answer([](QMessageBox *box) { box->close(); });
    // Each starts as the opposite of the expected result, so a call that did not run cannot pass
    // unnoticed.
    bool no = true, yes = true, aborted = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ShowErrorBox(QStringLiteral("Disk full"));
        no = AskYesNoBox(QStringLiteral("Print?"), false);
        yes = AskYesNoBox(QStringLiteral("Post?"), true);
        // Caught inside the worker, because an exception that escapes a thread's function ends the
        // program.
        try {
            ShowErrorBoxAbort(QStringLiteral("Locked"));
        } catch (const EAbort &) {
            aborted = true;
        }
        SpeakText(QStringLiteral("Hello"));
    }));
    worker->start();
    // The worker writes the captured locals by reference, so they may be read only after it has
    // finished.
    ASSERT_TRUE(worker->wait(10000));
    // Gives a box that was queued to the window thread the chance to open, so that seen() would
    // count it.
    QCoreApplication::processEvents();

    EXPECT_FALSE(no);
    EXPECT_FALSE(yes);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(answer.seen(), 0);
    EXPECT_FALSE(SpeechEnabled());
    // The full log in call order. The aborting variant logs under ShowErrorBox, and SpeakText adds
    // no line.
    EXPECT_EQ(log.text(),
              QStringLiteral("ShowErrorBox: Disk full\r\nAskYesNoBox: Print?\r\nAskYesNoBox: Post?\r\n"
                             "ShowErrorBox: Locked\r\n"));
}

TEST(Speech, WithoutAnEngineEnablingReportsWhyAndSpeechStaysOff)
{
    QStringList shown;
    ModalAnswer answer([&](QMessageBox *box) {
        shown << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EnableTextToSpeech();
    // The rest holds just for machines without an engine, so the test is skipped where speech did
    // start.
    if (SpeechEnabled())
        GTEST_SKIP() << "this machine has a speech engine";
    SpeakText(QStringLiteral("The voucher was posted"));
    EXPECT_FALSE(SpeechEnabled());

    // Two messages are expected from the EnableTextToSpeech and SpeakText calls together. Only
    // their prefix is compared, as the reason after it may differ between machines.
    ASSERT_EQ(shown.size(), 2);
    for (const QString &text : shown)
        EXPECT_TRUE(text.startsWith(QStringLiteral("EnableTextToSpeech: "))) << text.toStdString();
}

} // namespace
