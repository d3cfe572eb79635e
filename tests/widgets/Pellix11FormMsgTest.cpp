/*
 * Checks the message, error and question dialogs by running them modally and answering them from
 * code. In the modal tests a ModalAnswer is set up first, because the dialog call does not return
 * until its callback has clicked a button or pressed a key. The callback copies what it needs into
 * locals such as a FormView, and the checks run on that copy once the call has returned. Tests of
 * size, picture and button placement build the form directly and read it without showing it. The
 * last tests cover aborting, focus, the trace log and calls from a worker thread.
 */
#include <gtest/gtest.h>

#include "core/Pellix11.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using ModalAnswer = vhtest::ModalAnswer<>;

// Finds the button by object name, so the caption's language does not matter. When no button has
// that name, nothing is clicked and nothing fails here. click() does not require the button to be
// visible, only enabled.
void click(QWidget *dialog, const char *button)
{
    if (auto *b = dialog->findChild<QPushButton *>(QLatin1String(button)))
        b->click();
}

// The event goes to the dialog itself, not to the button with the focus, so Enter is answered by
// the dialog's handling of its default button. sendEvent delivers at once, so the key has been
// handled when this returns.
void pressKey(QWidget *dialog, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(dialog, &press);
}

// What the user sees of a message form.
struct FormView
{
    QString title;
    QString text;
    QStringList buttons; // visible buttons, as they stand from left to right
    QStringList captions; // their captions, in the same order
    // Counted from the left edge of the buttons' parent, and so comparable with toolbarWidth only
    // while the buttons sit directly in the toolbar.
    QList<int> lefts; // their left edges in the toolbar
    int toolbarWidth = 0;
    QString icon; // the visible picture
    bool iconAtRight = false;
    bool bold = false;
    // Object name, like defaultButton; empty when no child holds the focus.
    QString focused;
    QString defaultButton;
    QSize size;
    QPoint pos;
};

// Copies everything by value, so the result can still be read after the dialog has closed. The
// dialog must contain the children named Info, Toolbar and the three pictures, since they are used
// without a null check.
FormView look(QWidget *dialog)
{
    FormView view;
    view.title = dialog->windowTitle();
    const auto *info = dialog->findChild<QLabel *>(QStringLiteral("Info"));
    view.text = info->text();
    view.bold = info->font().bold();
    view.toolbarWidth = dialog->findChild<QWidget *>(QStringLiteral("Toolbar"))->width();

    auto buttons = dialog->findChildren<QPushButton *>();
    // isHidden() is true only for a widget that is itself hidden, whatever the state of its
    // parent, so it picks out the buttons the form has turned off.
    buttons.erase(std::remove_if(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->isHidden(); }),
                  buttons.end());
    // findChildren returns the buttons in object tree order, which says nothing about their place.
    // Sorting by x makes the lists follow the screen: a form with No at 74 and Yes at 151 gives
    // btnNo, btnYes.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    for (QPushButton *b : buttons) {
        view.buttons << b->objectName();
        view.captions << b->text();
        view.lefts << b->x();
        if (b->isDefault())
            view.defaultButton = b->objectName();
    }
    for (const char *name : {"IcQuestion", "IcError", "IcInfo"}) {
        const auto *icon = dialog->findChild<QLabel *>(QLatin1String(name));
        // With no picture showing, icon stays empty and iconAtRight false. If several were
        // showing, the last name in the list would win.
        if (!icon->isHidden()) {
            view.icon = icon->objectName();
            view.iconAtRight = icon->x() > info->x();
        }
    }
    // Asks the dialog for its own focus child, which is set even when the window is not the active
    // one on the desktop.
    if (QWidget *focus = dialog->focusWidget())
        view.focused = focus->objectName();
    view.size = dialog->size();
    view.pos = dialog->pos();
    return view;
}

// The full geometry of the primary screen, including any area taken by a taskbar or panel; the
// expected positions are worked out from this size.
QSize screenSize()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

// ---------------------------------------------------------------------------------------------

struct SingleCase
{
    const char *name;
    // Sets the reading order for the case, and is also the expected value for a picture on the
    // right and for bold text.
    bool rtl;
    bool error;
    const char *title;
    const char *ok;
    const char *icon;
};

const SingleCase kSingleCases[] = {
    {"information in English", false, false, "Information", "Ok", "IcInfo"},
    {"information in Arabic", true, false, "معلومات", "موافق", "IcInfo"},
    {"error in English", false, true, "Error", "Ok", "IcError"},
    {"error in Arabic", true, true, "خطأ", "موافق", "IcError"},
};

TEST(MessageDialogs, InformationAndErrorShowOneCentredOkButtonInTheirLanguage)
{
    for (const SingleCase &c : kSingleCases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the dialog is opened, since language and layout are expected
        // to follow it. It ends with the loop pass, so the next case sets its own.
        vhtest::ReadingOrderScope order(c.rtl);
        FormView view;
        ModalAnswer answer([&](QWidget *dialog) {
            view = look(dialog);
            click(dialog, "btnOk");
        });
        const QString text = QStringLiteral("The lease was saved");
        if (c.error)
            ShowError(text);
        else
            ShowMsg(text);

        // The view is filled only inside the callback, so without a dialog the checks below would
        // compare empty values. ASSERT leaves the whole test here, skipping the remaining cases.
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(view.title, QString::fromUtf8(c.title));
        EXPECT_EQ(view.text, text);
        EXPECT_EQ(view.buttons, QStringList{QStringLiteral("btnOk")});
        EXPECT_EQ(view.captions, QStringList{QString::fromUtf8(c.ok)});
        // Centring leaves half of the spare width on the left: a toolbar of 300 and a button of 75
        // would give (300 - 75) / 2 = 112.
        EXPECT_EQ(view.lefts, QList<int>{(view.toolbarWidth - TPellix11FormMsg::ButtonWidth) / 2});
        EXPECT_EQ(view.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(view.iconAtRight, c.rtl);
        EXPECT_EQ(view.bold, c.rtl);
        EXPECT_EQ(view.focused, QStringLiteral("btnOk"));
    }
}

struct QuestionCase
{
    const char *name;
    bool rtl;
    // True calls Sure, which adds its own closing question to the text; false calls SelectYes,
    // which shows the text as given.
    bool sure;
    bool yesIsDefault;
    const char *answer; // button to click, or nullptr to press a key
    // Used only when answer is nullptr; 0 in the other rows.
    int key;
    const char *shownText;
    // Object names from left to right, so Yes comes first in English and No first in Arabic.
    QStringList order;
    // The preselected button, expected both to hold the focus and to be the dialog's default.
    const char *focused;
    bool result;
};

// Several rows answer against the preselected button, so a function that merely returned its
// default would fail. In the first row No is preselected and Yes is clicked, and the result must
// be true. In the Arabic Sure row only the added question changes language; the caller's text
// stays as passed.
const QuestionCase kQuestionCases[] = {
    {"Sure in English, No preselected, answered Yes",
     false,
     true,
     false,
     "btnYes",
     0,
     "Delete the unit? Are you sure?",
     {"btnYes", "btnNo"},
     "btnNo",
     true},
    {"Sure in English, answered No",
     false,
     true,
     true,
     "btnNo",
     0,
     "Delete the unit? Are you sure?",
     {"btnYes", "btnNo"},
     "btnYes",
     false},
    {"Sure in Arabic: Yes stands right of No",
     true,
     true,
     false,
     "btnYes",
     0,
     "Delete the unit? هل أنت متأكد؟",
     {"btnNo", "btnYes"},
     "btnNo",
     true},
    {"SelectYes adds no question",
     false,
     false,
     true,
     "btnNo",
     0,
     "Delete the unit?",
     {"btnYes", "btnNo"},
     "btnYes",
     false},
    {"Enter takes the preselected Yes",
     false,
     false,
     true,
     nullptr,
     Qt::Key_Return,
     "Delete the unit?",
     {"btnYes", "btnNo"},
     "btnYes",
     true},
    {"Enter takes the preselected No",
     true,
     false,
     false,
     nullptr,
     Qt::Key_Return,
     "Delete the unit?",
     {"btnNo", "btnYes"},
     "btnNo",
     false},
    {"Esc answers No even with Yes preselected",
     false,
     true,
     true,
     nullptr,
     Qt::Key_Escape,
     "Delete the unit? Are you sure?",
     {"btnYes", "btnNo"},
     "btnYes",
     false},
};

TEST(MessageDialogs, QuestionsPlaceYesAndNoByLanguageAndReturnTheAnswer)
{
    for (const QuestionCase &c : kQuestionCases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.rtl);
        FormView view;
        ModalAnswer answer([&](QWidget *dialog) {
            view = look(dialog);
            if (c.answer)
                click(dialog, c.answer);
            else
                pressKey(dialog, c.key);
        });
        const QString question = QStringLiteral("Delete the unit?");
        const bool result = c.sure ? Sure(question, c.yesIsDefault) : SelectYes(question, c.yesIsDefault);

        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(view.title, c.rtl ? QStringLiteral("تنبيه") : QStringLiteral("Alert"));
        EXPECT_EQ(view.text, QString::fromUtf8(c.shownText));
        EXPECT_EQ(view.icon, QStringLiteral("IcQuestion"));
        EXPECT_EQ(view.buttons, c.order);
        // The two buttons and a gap of 2 pixels are centred as one block. With a toolbar of 300
        // and buttons of 75 the first starts at (300 - 150 - 2) / 2 = 74 and the second at 74 + 75
        // + 2 = 151, leaving 74 on the right.
        const int left = (view.toolbarWidth - 2 * TPellix11FormMsg::ButtonWidth - 2) / 2;
        EXPECT_EQ(view.lefts, (QList<int>{left, left + TPellix11FormMsg::ButtonWidth + 2}));
        EXPECT_EQ(view.focused, QString::fromUtf8(c.focused));
        EXPECT_EQ(view.defaultButton, QString::fromUtf8(c.focused));
        // Listed from left to right to match view.captions, hence No before Yes in Arabic.
        const QStringList captions = c.rtl ? QStringList{QStringLiteral("لا"), QStringLiteral("نعم")}
                                           : QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
        EXPECT_EQ(view.captions, captions);
    }
}

// ---------------------------------------------------------------------------------------------

struct SizeCase
{
    const char *name;
    bool rtl;
    QString text;
    // True for text that must wrap: the form then has to pass the designed height and come close
    // to the width cap.
    bool taller;
};

TEST(MessageForm, SizesItselfToTheTextAndStandsCentredAtAThirdOfTheScreen)
{
    // The space at the end keeps the repeated sentences apart and gives the text a place to wrap.
    const QString sentence = QStringLiteral("The contract cannot be renewed while vouchers remain open. ");
    const SizeCase cases[] = {
        {"one line keeps the designed height", false, QStringLiteral("Saved"), false},
        {"one Arabic line keeps the designed height", true, QStringLiteral("تم الحفظ"), false},
        {"a long text is capped in width and grows taller", false, sentence.repeated(12), true},
        {"a long Arabic text too", true, QStringLiteral("لا يمكن تجديد العقد لوجود سندات مفتوحة ").repeated(14), true},
    };
    const QSize screen = screenSize();
    // The division comes first and drops the remainder: a screen 1280 wide gives 426 * 2 = 852,
    // not 853. The form may then be at most 852 + 96 = 948 wide.
    const int maxTextWidth = screen.width() / 3 * 2;
    const int margins = 96; // body margins, picture and text margins

    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.rtl);
        // The form is neither shown nor arranged further, so its size, position and font must be
        // settled by the constructor.
        TPellix11FormMsg form(nullptr, TPellix11FormMsg::KindInfo, c.text);

        EXPECT_LE(form.width(), maxTextWidth + margins);
        if (c.taller) {
            // Lines break between words and may stop short of the cap, so only three quarters of
            // it is required. For a cap of 852 the form must be wider than 639 + 96 = 735.
            EXPECT_GT(form.width(), maxTextWidth * 3 / 4 + margins);
            EXPECT_GT(form.height(), TPellix11FormMsg::DesignHeight);
        } else {
            EXPECT_LT(form.width(), TPellix11FormMsg::DesignWidth);
            EXPECT_EQ(form.height(), TPellix11FormMsg::DesignHeight);
        }
        // Centred across, but with one third of the spare height above it and two thirds below. A
        // form of 400 by 180 on a 1920 by 1080 screen stands at (760, 300).
        EXPECT_EQ(form.pos(), QPoint((screen.width() - form.width()) / 2, (screen.height() - form.height()) / 3));
        EXPECT_EQ(form.InfoLabel()->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(form.InfoLabel()->font().pointSize(), 12);
    }
}

TEST(MessageForm, ShownTextFitsTheLabelItWasMeasuredFor)
{
    const QString text = QStringLiteral("Rent for unit 12 is due on the first day of each month. ").repeated(8);
    FormView view;
    QSize labelSize;
    QSize needed;
    ModalAnswer answer([&](QWidget *dialog) {
        view = look(dialog);
        const auto *info = dialog->findChild<QLabel *>(QStringLiteral("Info"));
        labelSize = info->contentsRect().size();
        // heightForWidth gives the height the wrapped text needs at the label's real width, which
        // is then compared with the room the shown label has.
        needed = QSize(info->width(), info->heightForWidth(info->width()));
        click(dialog, "btnOk");
    });
    ShowMsg(text);

    ASSERT_EQ(answer.seen(), 1);
    // The text's margins lie inside the label, so that a letter drawn past its advance at the
    // label's edge (the first letter of an Arabic text) is not clipped.
    EXPECT_EQ(labelSize.width(), view.size.width() - 96);
    EXPECT_LE(needed.height(), labelSize.height()) << "the label would cut the last lines";
}

// A question of a few letters measured narrower than Yes and No together, which left both
// buttons cut at the form's edges.
TEST(MessageForm, ShortQuestionWidensTheFormToHoldYesAndNo)
{
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "Arabic" : "English");
        vhtest::ReadingOrderScope order(rtl);
        TPellix11FormMsg form(nullptr, TPellix11FormMsg::KindQuestion, QStringLiteral("Ok?"));
        // Yes and No get their places here, so the edges can be checked only after this call.
        form.ArrangeYesNo(QStringLiteral("Alert"), false);

        EXPECT_GE(form.YesButton()->x(), 0);
        EXPECT_GE(form.NoButton()->x(), 0);
        // right() is the last pixel inside the button, x + width - 1, so a button ending flush
        // with the form has right() equal to width - 1.
        EXPECT_LE(form.YesButton()->geometry().right(), form.width() - 1);
        EXPECT_LE(form.NoButton()->geometry().right(), form.width() - 1);
        // Widening the form must also move it; keeping the x worked out for the narrower width
        // would leave it off centre.
        EXPECT_EQ(form.pos().x(), (screenSize().width() - form.width()) / 2);
    }
}

TEST(MessageForm, KindPicksThePictureAndAnUnknownKindShowsNone)
{
    const struct
    {
        int kind;
        const char *visible;
    } cases[] = {{0, "IcQuestion"}, {1, "IcError"}, {2, "IcInfo"}, {7, ""}};
    // All three pictures must be loaded at 64 by 64 whatever the kind, which only decides the one
    // left unhidden. Kind 7 matches none of them, so visible stays empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        TPellix11FormMsg form(nullptr, c.kind, QStringLiteral("Text"));
        QString visible;
        for (const char *name : {"IcQuestion", "IcError", "IcInfo"}) {
            const auto *icon = form.findChild<QLabel *>(QLatin1String(name));
            EXPECT_EQ(icon->size(), QSize(64, 64));
            EXPECT_FALSE(icon->pixmap().isNull());
            if (!icon->isHidden())
                visible = QLatin1String(name);
        }
        EXPECT_EQ(visible, QLatin1String(c.visible));
    }
}

// The code comes from the button and not from the kind, so all four are clicked on a question
// form. QDialog's own Accepted is 1 and Rejected is 0, so a 2 tells No or Cancel apart from a
// plain reject().
TEST(MessageForm, ButtonsCloseWithOneForOkAndYesAndTwoForCancelAndNo)
{
    const struct
    {
        const char *button;
        int result;
    } cases[] = {{"btnOk", 1}, {"btnYes", 1}, {"btnCancel", 2}, {"btnNo", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        TPellix11FormMsg form(nullptr, TPellix11FormMsg::KindQuestion, QStringLiteral("Text"));
        ModalAnswer answer([&](QWidget *dialog) { click(dialog, c.button); });
        EXPECT_EQ(form.exec(), c.result);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(MessageDialogs, OperationAbortedIsNeverShownButStillAborts)
{
    // Kept ready although no dialog is expected: one that did open would be closed and counted,
    // instead of holding up the test.
    ModalAnswer answer([](QWidget *dialog) { click(dialog, "btnOk"); });
    // The spellings differ only in case, so the text has to be matched without regard to case.
    // ShowError returns quietly for it, while both ways of calling ShowErrorAbort still throw.
    for (const char *text : {"Operation aborted", "OPERATION ABORTED", "operation Aborted"}) {
        SCOPED_TRACE(text);
        ShowError(QLatin1String(text));
        EXPECT_THROW(ShowErrorAbort(QLatin1String(text), nullptr), EAbort);
        EXPECT_THROW(ShowErrorAbort(QLatin1String(text)), EAbort);
    }
    EXPECT_EQ(answer.seen(), 0);
}

TEST(MessageDialogs, ErrorAbortShowsTheErrorThenAborts)
{
    QString shown;
    ModalAnswer answer([&](QWidget *dialog) {
        shown = look(dialog).text;
        click(dialog, "btnOk");
    });
    EXPECT_THROW(ShowErrorAbort(QStringLiteral("The date is not valid"), nullptr), EAbort);
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(shown, QStringLiteral("The date is not valid"));
}

TEST(MessageDialogs, FocusMovesToTheGivenControlAndAVanishedControlIsIgnored)
{
    QWidget window;
    auto *name = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    window.show();
    // Puts the focus elsewhere first, so that finding it on name afterwards proves that ShowError
    // moved it.
    other->setFocus();

    {
        ModalAnswer answer([](QWidget *dialog) { click(dialog, "btnOk"); });
        ShowError(QStringLiteral("The name is required"), name);
        ASSERT_EQ(answer.seen(), 1);
        EXPECT_EQ(window.focusWidget(), name);
    }
    {
        // The control is alive when ShowMsg is called and is deleted while the dialog is open. The
        // QPointer turns null at that moment, and ShowMsg must return without touching the dead
        // control.
        QPointer<QLineEdit> doomed = new QLineEdit(&window);
        ModalAnswer answer([&](QWidget *dialog) {
            delete doomed;
            click(dialog, "btnOk");
        });
        ShowMsg(QStringLiteral("Saved"), doomed);
        EXPECT_EQ(answer.seen(), 1);
    }
}

TEST(MessageDialogs, DebugSwitchWritesEachDialogToTheTraceLog)
{
    vhtest::TraceLogScope log;
    SetDebugLogEnabled(true);
    // Escape closes the dialogs with a lone Ok as well as the questions, so one answer serves all
    // four calls.
    ModalAnswer answer([](QWidget *dialog) { pressKey(dialog, Qt::Key_Escape); });
    ShowMsg(QStringLiteral("one"));
    ShowError(QStringLiteral("two"));
    Sure(QStringLiteral("three"), false);
    SelectYes(QStringLiteral("four"), false);

    EXPECT_EQ(answer.seen(), 4);
    // The whole log is compared, which fixes the order, the CR LF line ends and one line per
    // dialog. Sure logs the caller's text without the question it adds on screen.
    EXPECT_EQ(log.text(), QStringLiteral("ShowMsg: one\r\nShowError: two\r\nSure: three\r\nSelectYes: four\r\n"));
}

// Dialogs asked for on a worker thread (the server's sessions) must not open a window there:
// they log the text and answer with the default at once.
TEST(MessageDialogs, OffTheWindowThreadNothingIsShownAndQuestionsAreAnsweredNo)
{
    vhtest::TraceLogScope log;
    // Counts top-level widgets whether shown or not, so a window that was created and left hidden
    // would also change the number.
    const auto windowsBefore = QApplication::topLevelWidgets().count();
    struct Results
    {
        // Each field starts at the opposite of its expected value, so a call that never ran cannot
        // pass for a correct answer.
        bool sureNo = true, sureYes = true, selectNo = true, selectYes = true;
        bool aborted = false;
    } r;
    // The caller owns the thread that QThread::create returns, so the unique_ptr deletes it.
    std::unique_ptr<QThread> worker(QThread::create([&r] {
        ShowMsg(QStringLiteral("Saved"));
        ShowError(QStringLiteral("Disk full"));
        r.sureNo = Sure(QStringLiteral("Delete?"), false);
        r.sureYes = Sure(QStringLiteral("Post?"), true);
        r.selectNo = SelectYes(QStringLiteral("Print?"), false);
        r.selectYes = SelectYes(QStringLiteral("Close?"), true);
        // Caught inside the worker, because an exception leaving the thread's function would end
        // the whole program.
        try {
            ShowErrorAbort(QStringLiteral("Bad date"), nullptr);
        } catch (const EAbort &) {
            r.aborted = true;
        }
    }));
    worker->start();
    // The main thread runs no event loop while it waits, so a call that passed its dialog over and
    // waited for an answer would use up the 10 seconds and fail here. Once wait() succeeds the
    // worker has finished, and r can be read without a lock.
    ASSERT_TRUE(worker->wait(10000));

    // Even where Yes is the default button: nobody confirmed anything.
    EXPECT_FALSE(r.sureNo);
    EXPECT_FALSE(r.sureYes);
    EXPECT_FALSE(r.selectNo);
    EXPECT_FALSE(r.selectYes);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), windowsBefore);
    const QString text = log.text();
    // Looks for each text anywhere in the log, so order and line ends are not checked here. The
    // last entry shows that ShowErrorAbort logs under the name ShowError.
    for (const char *line : {"ShowMsg: Saved", "ShowError: Disk full", "Sure: Delete?", "Sure: Post?",
                             "SelectYes: Print?", "SelectYes: Close?", "ShowError: Bad date"}) {
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    }
}

} // namespace
