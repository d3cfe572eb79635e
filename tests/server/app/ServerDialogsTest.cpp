/*
 * Drives the server's dialogs for ports, language, progress and a typed value, and checks what
 * they return, show and store. Where a call opens a modal dialog, the test first builds a
 * DialogScript, whose callback works the controls while the call waits, and only then makes the
 * call; returned values, collected messages and the settings file are compared afterwards. The
 * port and value tests take a new ProgramFolderScope for each case, so that nothing stored by one
 * is found by the next. Where captions are checked, AppLanguage is set before the window is built.
 */
#include "server/app/Ask_For.h"
#include "server/app/AskforLang.h"
#include "server/app/ProgressBar_Form.h"
#include "server/app/Setting_Port.h"

#include "core/Pellix11_IniFile.h"
#include "support/DialogScript.h"
#include "support/ModalAnswer.h"
#include "support/ServerTestSupport.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix60_SpeedButton.h"

#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

using vhtest::AppLanguage;

// Reads the port back as text, so the tests compare what is stored in the settings file and not
// the numbers the call handed out.
QString ReadPort(const char *key)
{
    return ReadIni(QStringLiteral("Port"), QString::fromLatin1(key)).toString();
}

using vhtest::DialogScript;

// ---------------------------------------------------------------------------------------------
// The port dialog
// ---------------------------------------------------------------------------------------------

TEST(PortSettings, StoredPortsNeedNoDialog)
{
    struct Case
    {
        const char *name;
        const char *tcp;
        const char *http;
        int expectedHttp;
    };
    // The stored TCP port alone decides that nothing is asked. A missing HTTP port is no reason to
    // open the dialog: the call still succeeds and hands out 0.
    const Case cases[] = {
        {"both stored", "3000", "3001", 3001},
        {"TCP stored, HTTP missing: HTTP port 0", "3000", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ProgramFolderScope folder;
        WriteIni(QStringLiteral("Port"), QStringLiteral("TCP"), QString::fromLatin1(c.tcp));
        // A null http leaves the key out altogether. This works only because the folder is new for
        // each case; otherwise the 3001 of the first case would still be there.
        if (c.http)
            WriteIni(QStringLiteral("Port"), QStringLiteral("HTTP"), QString::fromLatin1(c.http));
        vhtest::ModalAnswer<QWidget> answer([](QWidget *) {});
        // Starting at -1 shows that the call really sets both numbers: the 0 expected for a
        // missing HTTP port could not be told from an untouched variable that began at 0.
        int tcp = -1;
        int http = -1;
        EXPECT_TRUE(EnsurePortSettings(tcp, http, false));
        EXPECT_EQ(tcp, 3000);
        EXPECT_EQ(http, c.expectedHttp);
        EXPECT_EQ(answer.seen(), 0);
    }
}

// Nothing is stored beforehand, so the dialog opens even though the last argument does not force
// it.
TEST(PortSettings, FirstStartAsksAndOkStoresTheOfferedPorts)
{
    vhtest::ProgramFolderScope folder;
    QString offered;
    DialogScript<TSettingPort> script([&](TSettingPort *dialog) {
        // Read before Ok is pressed, so this is what the dialog offers by itself, joined as
        // "2013/8080".
        offered = dialog->TcpEdit()->text() + u'/' + dialog->HttpEdit()->text();
        dialog->OkButton()->click();
    });
    int tcp = 0;
    int http = 0;
    EXPECT_TRUE(EnsurePortSettings(tcp, http, false));
    EXPECT_EQ(offered, QStringLiteral("2013/8080"));
    EXPECT_EQ(tcp, 2013);
    EXPECT_EQ(http, 8080);
    // The accepted ports must reach both the variables and the settings file; the file is what
    // spares the next start the question.
    EXPECT_EQ(ReadPort("TCP"), QStringLiteral("2013"));
    EXPECT_EQ(ReadPort("HTTP"), QStringLiteral("8080"));
    EXPECT_TRUE(script.messages.isEmpty());
}

// With the last argument true the dialog opens although ports are stored. It offers 2013 and 8080,
// not the stored 3000 and 3001, so pressing Ok without editing would replace them.
TEST(PortSettings, ForcedDialogOffersTheDefaultsAndCancelKeepsTheStoredPorts)
{
    vhtest::ProgramFolderScope folder;
    WriteIni(QStringLiteral("Port"), QStringLiteral("TCP"), 3000);
    WriteIni(QStringLiteral("Port"), QStringLiteral("HTTP"), 3001);
    QString offered;
    DialogScript<TSettingPort> script([&](TSettingPort *dialog) {
        offered = dialog->TcpEdit()->text() + u'/' + dialog->HttpEdit()->text();
        // The edit before Cancel shows that neither the typed 4000 nor the offered 2013 reaches
        // the settings file.
        dialog->TcpEdit()->setText(QStringLiteral("4000"));
        dialog->CancelButton()->click();
    });
    int tcp = 0;
    int http = 0;
    EXPECT_FALSE(EnsurePortSettings(tcp, http, true));
    EXPECT_EQ(script.dialogs, 1);
    EXPECT_EQ(offered, QStringLiteral("2013/8080"));
    EXPECT_EQ(ReadPort("TCP"), QStringLiteral("3000"));
    EXPECT_EQ(ReadPort("HTTP"), QStringLiteral("3001"));
}

// Each case makes two attempts in the same dialog: the bad ports, which must be refused, and then
// 65535 and 1, the two ends of the range, which must be accepted. The second attempt also lets the
// call return.
TEST(PortSettings, BadPortsAreRefusedWithTheirMessageAndTheDialogStays)
{
    const QString missing = QStringLiteral("Please enter port numbers.");
    const QString range = QStringLiteral("Port numbers must be between 1 and 65535.");
    struct Case
    {
        const char *name;
        QString tcp;
        QString http;
        bool arabic;
        QString message;
    };
    // The cases sit just outside the range, 0 and 65536, and well outside it. Blanks count as
    // missing, so "  " gets the message for an empty field and not the one about the range.
    const Case cases[] = {
        {"TCP empty", QString(), QStringLiteral("8080"), false, missing},
        {"HTTP blank", QStringLiteral("2013"), QStringLiteral("  "), false, missing},
        {"empty, in Arabic", QString(), QString(), true, QStringLiteral("من فضلك أدخل أرقام المخارج.")},
        {"port 0", QStringLiteral("0"), QStringLiteral("8080"), false, range},
        {"above 65535", QStringLiteral("2013"), QStringLiteral("65536"), false, range},
        {"negative", QStringLiteral("-80"), QStringLiteral("8080"), false, range},
        {"out of range, in Arabic", QStringLiteral("70000"), QStringLiteral("8080"), true,
         QStringLiteral("أرقام المخارج يجب أن تكون بين 1 و 65535.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ProgramFolderScope folder;
        AppLanguage language(c.arabic);
        bool stayedOpen = false;
        DialogScript<TSettingPort> script([&](TSettingPort *dialog) {
            dialog->TcpEdit()->setText(c.tcp);
            dialog->HttpEdit()->setText(c.http);
            dialog->OkButton()->click();
            // Taken between the two attempts, after the refusal has been answered; once the second
            // Ok has been accepted it would say nothing about the first.
            stayedOpen = dialog->isVisible();
            dialog->TcpEdit()->setText(QStringLiteral("65535"));
            dialog->HttpEdit()->setText(QStringLiteral("1"));
            dialog->OkButton()->click();
        });
        int tcp = 0;
        int http = 0;
        EXPECT_TRUE(EnsurePortSettings(tcp, http, true));
        EXPECT_TRUE(stayedOpen);
        // Exactly one message: the refusal of the first attempt. The valid second attempt adds
        // none.
        EXPECT_EQ(script.messages, QStringList{c.message});
        EXPECT_EQ(tcp, 65535);
        EXPECT_EQ(http, 1);
        EXPECT_EQ(ReadPort("TCP"), QStringLiteral("65535"));
    }
}

TEST(PortSettings, DialogInBothLanguages)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::ProgramFolderScope folder;
        AppLanguage language(arabic);
        int tcp = 0;
        int http = 0;
        // Built directly and never run, so the captions can be read without answering a modal
        // dialog.
        auto *dialog = new TSettingPort(tcp, http);
        auto *label = dialog->findChild<Tx11Label *>(QStringLiteral("x11Label1"));
        // Stops the test here if the label is not found, as the next line uses the pointer.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), arabic ? QStringLiteral("مخرج TCP") : QStringLiteral("TCP port"));
        EXPECT_EQ(dialog->OkButton()->text(), arabic ? QStringLiteral("موافق") : QStringLiteral("Ok"));
        EXPECT_EQ(dialog->windowTitle(), arabic ? QStringLiteral("ضبط مخرج TCP") : QStringLiteral("Setting TCP Port"));
        EXPECT_EQ(dialog->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        delete dialog;
    }
}

// ---------------------------------------------------------------------------------------------
// The language dialog
// ---------------------------------------------------------------------------------------------

TEST(LanguageDialog, AnswersByButtonAndKey)
{
    struct Case
    {
        const char *name;
        std::function<void(TFormAskForLang *)> answer;
        // True is Arabic, false is English and no value means cancelled. A plain bool could not
        // tell a cancelled dialog from a choice of English.
        std::optional<bool> expected;
    };
    // The first case sends Enter without touching a choice, so its true comes from the dialog's
    // own starting state. The two cancelling cases must return no value although Arabic is still
    // chosen at that moment.
    const Case cases[] = {
        {"Enter takes Arabic, chosen at start", [](TFormAskForLang *d) { QTest::keyClick(d, Qt::Key_Return); }, true},
        {"English chosen, then Ok",
         [](TFormAskForLang *d) {
             d->R1()->setChecked(true);
             d->OkButton()->click();
         },
         false},
        {"Esc cancels", [](TFormAskForLang *d) { QTest::keyClick(d->R2(), Qt::Key_Escape); }, std::nullopt},
        {"Cancel cancels", [](TFormAskForLang *d) { d->CancelButton()->click(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool arabicAtStart = false;
        QString firstChoice;
        DialogScript<TFormAskForLang> script([&](TFormAskForLang *dialog) {
            // The starting state is read before the case's answer runs, because the answer may
            // change it.
            arabicAtStart = dialog->R2()->isChecked() && dialog->ArabicChosen();
            // Takes the first radio button in the order of the dialog's children, so the test
            // fixes that order and not the position on the screen.
            firstChoice = dialog->findChildren<QRadioButton *>().value(0)->objectName();
            c.answer(dialog);
        });
        EXPECT_EQ(AskForLanguageChoice(), c.expected);
        EXPECT_EQ(script.dialogs, 1);
        EXPECT_TRUE(arabicAtStart);
        EXPECT_EQ(firstChoice, QStringLiteral("R2"));
    }
}

TEST(LanguageDialog, ButtonsAndTheirHints)
{
    // The texts are compared in English, so the language is fixed first whatever an earlier test
    // left behind.
    AppLanguage language(false);
    TFormAskForLang dialog;
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog.OkButton()->toolTip(), QStringLiteral("[Enter]"));
    EXPECT_EQ(dialog.CancelButton()->toolTip(), QStringLiteral("[Escape]"));
    EXPECT_FALSE(dialog.OkButton()->ChangeAnchors());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// ---------------------------------------------------------------------------------------------
// The progress window
// ---------------------------------------------------------------------------------------------

TEST(ProgressWindow, PercentTable)
{
    struct Case
    {
        const char *name;
        int position;
        int maximum;
        int percent;
    };
    // The percent is rounded to the nearest whole number with halves going up: 1 of 8 is 12.5 and
    // gives 13, 1 of 3 is 33.3 and gives 33. A maximum of 0 or below gives 0, which avoids a
    // division by zero and a negative percent such as -25 for 1 of -4.
    const Case cases[] = {
        {"three of four", 3, 4, 75}, {"a half rounds up", 1, 8, 13}, {"just below a half rounds down", 1, 3, 33},
        {"two thirds", 2, 3, 67},    {"maximum 0 shows 0", 5, 0, 0}, {"negative maximum shows 0", 1, -4, 0},
        {"full", 7, 7, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TProgressBarForm::Percent(c.position, c.maximum), c.percent);
    }
}

TEST(ProgressWindow, StepsShowTheTextAndPercentInTheLanguage)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        AppLanguage language(arabic);
        // Created on the heap because CloseProgress destroys the window. The range is 0 to 4,
        // followed by the Arabic and then the English text.
        auto *window = new TProgressBarForm(0, 4, QStringLiteral("نسخ"), QStringLiteral("Copying"));
        // The constructor shows the window itself, and without blocking, so the caller can go on
        // working and report its steps.
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        // The waiting title stands only until the first step; from then on the title is the text
        // with the percent in brackets.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Please wait ............."));
        for (int i = 0; i < 3; ++i)
            window->Step(1);
        // Three steps of 1 in a range of 4 make 75 percent.
        EXPECT_EQ(window->windowTitle(), arabic ? QStringLiteral("نسخ[75%]") : QStringLiteral("Copying[75%]"));
        // From 3 this would lead to 8, so the position has to stop at the maximum of 4.
        window->Step(5);
        EXPECT_EQ(window->Position(), 4) << "never beyond the range";
        EXPECT_EQ(window->windowTitle(), arabic ? QStringLiteral("نسخ[100%]") : QStringLiteral("Copying[100%]"));
        // A QPointer turns null when its object is destroyed. Checking it right after the call
        // shows that the window is gone on return and not left for a later pass of the event loop;
        // window must not be used after that.
        QPointer<TProgressBarForm> guard(window);
        CloseProgress(window);
        EXPECT_TRUE(guard.isNull());
    }
}

TEST(ProgressWindow, MaximumZeroShowsZeroPercent)
{
    AppLanguage language(false);
    TProgressBarForm window(0, 0, QStringLiteral("نسخ"), QStringLiteral("Copying"));
    window.Step(1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Copying[0%]"));
    // Null must be accepted, so a caller need not check whether it ever opened a progress window.
    // The window above is on the stack and is therefore not passed here.
    CloseProgress(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The value question
// ---------------------------------------------------------------------------------------------

TEST(AskForValue, OkCancelAndEmptyAnswers)
{
    struct Case
    {
        const char *name;
        bool allowEmpty;
        std::function<void(TFormAskFor *)> answer;
        bool expected;
        QString value;
        QStringList messages;
    };
    // The refusal is a message on top of the open dialog, which then waits for another answer.
    const QString refused = QStringLiteral("Please enter a value.");
    const Case cases[] = {
        {"Esc cancels and keeps the value",
         false,
         [](TFormAskFor *d) {
             // Something is typed before Esc, so that the case shows the edit being thrown away;
             // without it, keeping the old value would prove nothing.
             d->F1()->setText(QStringLiteral("typed"));
             QTest::keyClick(d->F1(), Qt::Key_Escape);
         },
         false,
         QStringLiteral("Varnhold"),
         {}},
        {"Enter accepts the edited value",
         false,
         [](TFormAskFor *d) {
             d->F1()->setText(QStringLiteral("Rents2024"));
             QTest::keyClick(d->F1(), Qt::Key_Return);
         },
         true,
         QStringLiteral("Rents2024"),
         {}},
        {"an empty answer where allowed",
         true,
         [](TFormAskFor *d) {
             d->F1()->clear();
             d->OkButton()->click();
         },
         true,
         QString(),
         {}},
        {"a blank answer refused, then a real one",
         false,
         [](TFormAskFor *d) {
             // Three blanks count as empty where an empty answer is not allowed. The second Ok
             // then succeeds in the same dialog, so the call returns true with one message
             // recorded.
             d->F1()->setText(QStringLiteral("   "));
             d->OkButton()->click();
             d->F1()->setText(QStringLiteral("Archive"));
             d->OkButton()->click();
         },
         true,
         QStringLiteral("Archive"),
         {refused}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ProgramFolderScope folder; // the dialog keeps its place in the settings file
        AppLanguage language(false);
        QString shownValue;
        QString header;
        DialogScript<TFormAskFor> script([&](TFormAskFor *dialog) {
            // Both are read before the case's answer runs, since the answer overwrites the offered
            // value.
            shownValue = dialog->F1()->text();
            header = dialog->Header()->Caption_e();
            c.answer(dialog);
        });
        // Goes in as the offered value and comes out changed only when the dialog is accepted:
        // "Archive" after Ok, still "Varnhold" after Esc.
        QString value = QStringLiteral("Varnhold");
        EXPECT_EQ(AskForValue(QStringLiteral("Database name"), QStringLiteral("Name:"), value, c.allowEmpty),
                  c.expected);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(shownValue, QStringLiteral("Varnhold"));
        EXPECT_EQ(header, QStringLiteral("Database name"));
        EXPECT_EQ(script.messages, c.messages);
    }
}

} // namespace
