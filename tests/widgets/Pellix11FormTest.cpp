/*
 * Drives a form controller attached to real widgets and checks how it switches language, restores
 * and saves the layout, opens, activates, closes, paints a texture and guards data sets.
 * CustomersForm builds its children first, then the controller, then runs the test's setup and
 * last Loaded(), so a test configures the controller in the gap before loading. FormTest points
 * the settings at a temporary directory, so a test can destroy a form and then read what it left,
 * directly or through a second form. Message boxes and modal dialogs block, so the ModalAnswer
 * that answers them has to exist before the blocking call.
 */
#include "widgets/Pellix11_Form.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/ClientDataSet.h"
#include "data/DataSetObserver.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs the event loop until the condition holds (at most five seconds); never sleeps blindly.
// Lets deleteLater() and posted calls run.
void processPosted()
{
    // The first call runs timers and posted calls, which may themselves call deleteLater(). The
    // deferred deletes are then sent explicitly, because processEvents() called outside a running
    // event loop leaves them in the queue.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A customers form: two buttons side by side, a menu with one item, and its controller. The
// setup runs after the controller is created and before Loaded().
class CustomersForm : public QWidget
{
public:
    using Setup = std::function<void(Tx11Form &)>;

    // designedArabic: the form is built right-to-left (before its controller exists).
    explicit CustomersForm(const Setup &setup = {}, bool callLoaded = true, bool designedArabic = false)
    {
        // This name and the controller's name "Fx" make up the settings section "CustomersForm.Fx"
        // that iniValue() reads, so renaming the form breaks the layout tests.
        setObjectName(QStringLiteral("CustomersForm"));
        if (designedArabic)
            SetBiDiMode(this, bdRightToLeft);
        auto *layout = new QHBoxLayout(this);
        auto *bar = new QMenuBar(this);
        layout->setMenuBar(bar);
        QMenu *menu = bar->addMenu(QStringLiteral("File"));
        print = menu->addAction(QStringLiteral("Print"));
        // The object name ties the action to its entry in BiMenuItems below; both have to say
        // "mPrint" for the item to change its text.
        print->setObjectName(QStringLiteral("mPrint"));
        save = new Tx11BitBtn(this);
        closeButton = new Tx11BitBtn(this);
        save->SetCaption_e(QStringLiteral("Save"));
        save->SetCaption_a(QStringLiteral("حفظ"));
        closeButton->SetCaption_e(QStringLiteral("Close"));
        closeButton->SetCaption_a(QStringLiteral("إغلاق"));
        layout->addWidget(save);
        layout->addWidget(closeButton);
        // Gives the form an explicit size of 300 by 200. Tests that expect another size come to it
        // by a resize, a stored layout or a larger minimum size.
        resize(300, 200);

        // The form is the controller's parent, so the controller dies with the form and fx is
        // never deleted by hand.
        fx = new Tx11Form(this);
        fx->SetCaption_e(QStringLiteral("Customers"));
        fx->SetCaption_a(QStringLiteral("العملاء"));
        fx->BiMenuItems().Add(QStringLiteral("mPrint"), QStringLiteral("طباعة"), QStringLiteral("Print"));
        // Options have to be set before Loaded(), because loading already applies the stored
        // layout. fx is assigned by now, so handlers installed here can reach it through the form.
        if (setup)
            setup(*fx);
        if (callLoaded)
            fx->Loaded();
    }

    Tx11Form *fx = nullptr;
    Tx11BitBtn *save = nullptr;
    Tx11BitBtn *closeButton = nullptr;
    QAction *print = nullptr;
    // Read in closeEvent(): true makes the form's own handler withdraw the deletion that
    // FoAutoFree asks for.
    bool keepOnClose = false;
    // Counts the close events that reach the widget itself; a close refused by the controller
    // leaves it unchanged.
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        // Qt looks at WA_DeleteOnClose after the close event has been delivered, so clearing it
        // here still keeps the form alive.
        if (keepOnClose)
            setAttribute(Qt::WA_DeleteOnClose, false);
        QWidget::closeEvent(event);
    }
};

// A form without children whose own painting is a blue corner.
class PaintedForm : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        // The corner covers only pixels 0 and 1 in both directions, so a texture stays visible at
        // the pixels further in that the texture test probes.
        QPainter painter(this);
        painter.fillRect(0, 0, 2, 2, Qt::blue);
    }
};

// Every test of a form controller keeps its settings in a settings file of its own.
class FormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old paths have to be read before they are replaced, so that TearDown() can put them
        // back for other tests.
        m_saved = AppPaths();
        SetAppPaths(AppPathsFor(m_dir.filePath(QStringLiteral("Client"))));
    }
    // Runs after the forms local to the test body are gone, so their last settings still go to the
    // temporary directory, and before m_dir is destroyed.
    void TearDown() override { SetAppPaths(m_saved); }

    static QString iniValue(const QString &key)
    {
        // The default text tells a key that was never written from one that was written with an
        // empty value.
        return ReadIni(QStringLiteral("CustomersForm.Fx"), key, QStringLiteral("<missing>")).toString();
    }

    static QRect screenRect(const QWidget &form)
    {
        // Falls back to the primary screen when the widget reports none, so the centring checks
        // have a rectangle to calculate with.
        return (form.screen() ? form.screen() : QGuiApplication::primaryScreen())->geometry();
    }

private:
    // Removes its directory and the settings in it when the test object is destroyed, so one
    // test's stored layout can't reach the next.
    QTemporaryDir m_dir;
    TAppPaths m_saved;
};

// ---------------------------------------------------------------------------------------------
// Language
// ---------------------------------------------------------------------------------------------

TEST_F(FormTest, SwitchesBetweenArabicAndEnglishWithMirroredLayoutCaptionsAndMenus)
{
    // Fixes the application's reading order to left-to-right. It has to stand before the form,
    // because the form takes the application's language when it is loaded.
    vhtest::ReadingOrderScope english(false);
    CustomersForm form;
    form.show();
    EXPECT_EQ(form.fx->Language(), bdLeftToRight);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Customers"));
    // The layout places the buttons while events are processed, so their positions are awaited
    // rather than read at once. The comparison also fixes the starting order that the switch has
    // to reverse.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return form.save->x() < form.closeButton->x(); }));

    form.fx->SetLanguage(bdRightToLeft);
    EXPECT_EQ(form.fx->Language(), bdRightToLeft);
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("العملاء"));
    EXPECT_EQ(form.save->text(), QStringLiteral("حفظ"));
    EXPECT_EQ(form.print->text(), QStringLiteral("طباعة"));
    EXPECT_TRUE(vhtest::WaitUntil([&] { return form.save->x() > form.closeButton->x(); }))
        << "the buttons change sides";

    // Switching back shows that the first switch kept the English captions and menu text instead
    // of overwriting them.
    form.fx->SetLanguage(bdLeftToRight);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Customers"));
    EXPECT_EQ(form.closeButton->text(), QStringLiteral("Close"));
    EXPECT_EQ(form.print->text(), QStringLiteral("Print"));
    EXPECT_TRUE(vhtest::WaitUntil([&] { return form.save->x() < form.closeButton->x(); }));
}

TEST_F(FormTest, TakesTheApplicationsLanguageWhenLoaded)
{
    struct Case
    {
        const char *name;
        bool designedArabic;
        bool applicationArabic;
        bool callLoaded; // otherwise the first show loads the form
        TBiDiMode language;
        const char *title;
    };
    // The application's order wins over the designed one: the first row is built right-to-left and
    // still ends left-to-right with the title "Customers". The last row repeats it with the
    // loading left to the first show.
    const Case cases[] = {
        {"designed Arabic, English application", true, false, true, bdLeftToRight, "Customers"},
        {"designed English, Arabic application", false, true, true, bdRightToLeft, "العملاء"},
        {"designed Arabic, Arabic application", true, true, true, bdRightToLeft, "العملاء"},
        {"loaded by the first show", true, false, false, bdLeftToRight, "Customers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.applicationArabic);
        CustomersForm form({}, c.callLoaded, c.designedArabic);
        // The controller counts as loading from its construction until Loaded() has run, so this
        // is true just for the row that leaves loading to show().
        EXPECT_EQ(form.fx->IsLoading(), !c.callLoaded);
        form.show();
        EXPECT_FALSE(form.fx->IsLoading());
        EXPECT_EQ(form.fx->Language(), c.language);
        // The controller's language and the widget's own reading order are separate values that
        // have to agree after loading.
        EXPECT_EQ(BiDiModeOf(&form), c.language);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
    }
}

TEST_F(FormTest, ControllerSeedsTheCaptionOfTheFormsReadingOrder)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("الإعدادات"));
    // The title and the reading order have to be set before the controller is created, because its
    // constructor reads both to decide which caption the title belongs to.
    SetBiDiMode(&form, bdRightToLeft);
    auto *fx = new Tx11Form(&form);
    EXPECT_EQ(fx->Caption_a(), QStringLiteral("الإعدادات"));
    // The title goes to one language only; the other caption stays empty instead of receiving a
    // copy.
    EXPECT_TRUE(fx->Caption_e().isEmpty());
    EXPECT_EQ(fx->Language(), bdRightToLeft);
    EXPECT_EQ(fx->Options(), TxFormOptions(FoAutoCenter));
    // Without a name of its own the controller is called "Fx", which is the second half of its
    // settings section.
    EXPECT_EQ(fx->objectName(), QStringLiteral("Fx"));
}

TEST_F(FormTest, LanguageSwitchRules)
{
    struct Case
    {
        const char *name;
        bool locked;
        bool show;
        bool activate;
        TBiDiMode target;
        TBiDiMode expected;
        // Expected number of OnLangChange calls; 0 is also right for a switch that takes place but
        // isn't reported.
        int langChanges;
    };
    // The rows separate two questions: whether the language changes and whether the change is
    // reported. The hidden form ends right-to-left with 0 reports, while the locked form keeps
    // left-to-right with 0 reports.
    const Case cases[] = {
        {"active form switches and reports it", false, true, true, bdRightToLeft, bdRightToLeft, 1},
        {"locked form never switches", true, true, true, bdRightToLeft, bdLeftToRight, 0},
        {"same language: nothing", false, true, true, bdLeftToRight, bdLeftToRight, 0},
        {"hidden form switches quietly and stays hidden", false, false, false, bdRightToLeft, bdRightToLeft, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope english(false);
        int langChanges = 0;
        CustomersForm form([&](Tx11Form &fx) {
            fx.SetLangLocked(c.locked);
            fx.OnLangChange = [&](QObject *sender) {
                // The sender is the controller, unlike in BeforeOpen and OnActivate, where the
                // other tests expect the form.
                EXPECT_EQ(sender, form.fx);
                ++langChanges;
            };
        });
        // Being active is more than being visible, and the report depends on it, so the rows that
        // expect one have to wait for the activation.
        if (c.activate)
            EXPECT_TRUE(vhtest::ShowActive(form));
        else if (c.show)
            form.show();

        form.fx->SetLanguage(c.target);

        EXPECT_EQ(form.fx->Language(), c.expected);
        EXPECT_EQ(BiDiModeOf(&form), c.expected);
        // A switch must neither show a hidden form nor leave a visible one hidden.
        EXPECT_EQ(form.isVisible(), c.show);
        EXPECT_EQ(langChanges, c.langChanges);
        // A form left with updates disabled would stop repainting, so this is checked after the
        // switch and also after the locked and same-language rows, where nothing changes.
        EXPECT_TRUE(form.updatesEnabled());
    }
}

TEST_F(FormTest, InactiveFormSwitchesWithoutReportingIt)
{
    vhtest::ReadingOrderScope english(false);
    int langChanges = 0;
    CustomersForm form([&](Tx11Form &fx) { fx.OnLangChange = [&](QObject *) { ++langChanges; }; });
    EXPECT_TRUE(vhtest::ShowActive(form));
    QWidget other;
    EXPECT_TRUE(vhtest::ShowActive(other));
    // Stops the test if the second window did not take the activation; the form would then still
    // be active and a report would be correct.
    ASSERT_FALSE(form.isActiveWindow());
    form.fx->SetLanguage(bdRightToLeft);
    EXPECT_EQ(form.fx->Language(), bdRightToLeft);
    EXPECT_EQ(langChanges, 0);
}

TEST_F(FormTest, ModalDialogStaysOpenWhileItSwitchesLanguage)
{
    vhtest::ReadingOrderScope english(false);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("AskDialog"));
    auto *fx = new Tx11Form(&dialog);
    fx->SetCaption_a(QStringLiteral("سؤال"));
    fx->Loaded();
    bool stillModal = false;
    // Installed before exec(), which blocks. The callback runs inside the dialog's own event loop,
    // so the language changes while the dialog is modal.
    vhtest::ModalAnswer<QDialog> answer([&](QDialog *shown) {
        fx->SetLanguage(bdRightToLeft);
        // Hiding a modal dialog ends its exec(), so a switch that hid and showed the window again
        // would lose the modal state. Both conditions are read before done() closes it.
        stillModal = shown->isVisible() && QApplication::activeModalWidget() == shown;
        // The result 5 is neither Accepted (1) nor Rejected (0), so getting it back from exec()
        // proves that the loop ended here and not earlier.
        shown->done(5);
    });
    EXPECT_EQ(dialog.exec(), 5);
    EXPECT_TRUE(stillModal);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("سؤال"));
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

TEST(RestoreFormLayout, Table)
{
    struct Case
    {
        const char *name;
        TxFormOptions options;
        QRect current;
        // Left, top, width, height and the maximized flag, in this order; empty braces stand for
        // nothing stored.
        TxFormLayout stored;
        // Its origin matters as well as its size: on the screen that starts at x = 1920 the
        // centred left is 1920 + (1000 - 400) / 2 = 2220.
        QRect screen;
        // The bounds are the normal ones even when the form is to be maximized, so that it has a
        // size to return to.
        TxRestoredLayout expected;
    };
    const QRect screen(0, 0, 1000, 800);
    // Centring takes (1000 - 400) / 2 = 300 across and (800 - 300) / 3 = 166 down, with the
    // fraction dropped. It truncates towards zero for negative values too: (1000 - 1201) / 2 gives
    // -100, not -101. With a stored size of 600 by 500 the place becomes 200, 100, because the
    // size is settled before the place is calculated.
    const Case cases[] = {
        {"centred: half across, a third down",
         FoAutoCenter,
         QRect(50, 60, 400, 300),
         {},
         screen,
         {QRect(300, 166, 400, 300), false}},
        {"stored place and size",
         FoSavePosition | FoSaveSize,
         QRect(50, 60, 400, 300),
         {120, 80, 500, 350, false},
         screen,
         {QRect(120, 80, 500, 350), false}},
        {"nothing stored: left and top 0 centre the form",
         FoSavePosition,
         QRect(50, 60, 400, 300),
         {},
         screen,
         {QRect(300, 166, 400, 300), false}},
        {"centring uses the stored size",
         FoAutoCenter | FoSaveSize,
         QRect(0, 0, 400, 300),
         {120, 80, 600, 500, false},
         screen,
         {QRect(200, 100, 600, 500), false}},
        {"a stored size of 0 keeps the current size",
         FoSaveSize | FoSavePosition,
         QRect(0, 0, 400, 300),
         {10, 20, 0, 0, false},
         screen,
         {QRect(10, 20, 400, 300), false}},
        {"without FoSavePosition the current place stays",
         FoSaveSize,
         QRect(50, 60, 400, 300),
         {120, 80, 500, 350, false},
         screen,
         {QRect(50, 60, 500, 350), false}},
        {"wider than the screen: negative left, truncated",
         FoAutoCenter,
         QRect(0, 0, 1201, 803),
         {},
         screen,
         {QRect(-100, -1, 1201, 803), false}},
        {"maximized with FoSaveSize",
         FoSaveSize | FoSavePosition,
         QRect(0, 0, 400, 300),
         {120, 80, 500, 350, true},
         screen,
         {QRect(120, 80, 500, 350), true}},
        {"maximized ignored without FoSaveSize",
         FoSavePosition,
         QRect(0, 0, 400, 300),
         {120, 80, 500, 350, true},
         screen,
         {QRect(120, 80, 400, 300), false}},
        {"a second screen centres on itself",
         FoAutoCenter,
         QRect(0, 0, 400, 300),
         {},
         QRect(1920, 0, 1000, 800),
         {QRect(2220, 166, 400, 300), false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The calculation takes values and returns values, so screens of a chosen size and origin
        // can be tested without a window.
        const TxRestoredLayout result = RestoreFormLayout(c.options, c.current, c.stored, c.screen);
        EXPECT_EQ(result.bounds, c.expected.bounds);
        EXPECT_EQ(result.maximized, c.expected.maximized);
    }
}

TEST_F(FormTest, KeepsItsPlaceAndSizeAcrossARestart)
{
    // Both forms use the same options, because they decide what the first form writes and also
    // what the second one reads.
    const auto options = [](Tx11Form &fx) { fx.SetOptions(FoSavePosition | FoSaveSize); };
    {
        // The form is never closed here; leaving the block destroys it, and that alone has to
        // write the settings read below.
        CustomersForm form(options);
        form.show();
        form.move(120, 80);
        form.resize(420, 310);
    }
    EXPECT_EQ(iniValue(QStringLiteral("Left")), QStringLiteral("120"));
    EXPECT_EQ(iniValue(QStringLiteral("Top")), QStringLiteral("80"));
    EXPECT_EQ(iniValue(QStringLiteral("Width")), QStringLiteral("420"));
    EXPECT_EQ(iniValue(QStringLiteral("Height")), QStringLiteral("310"));
    // The flag is written even when it is false, as the text "False".
    EXPECT_EQ(iniValue(QStringLiteral("Maximized")), QStringLiteral("False"));

    CustomersForm again(options);
    // Checked before show() because Loaded() has already applied the layout, and again afterwards
    // because showing must not move or resize the form.
    EXPECT_EQ(again.pos(), QPoint(120, 80));
    EXPECT_EQ(again.size(), QSize(420, 310));
    again.show();
    EXPECT_EQ(again.pos(), QPoint(120, 80));
    EXPECT_EQ(again.size(), QSize(420, 310));
}

TEST_F(FormTest, OptionsChooseTheKeysThatAreKept)
{
    {
        // This form is never shown, so the test also covers that a size is saved for a form that
        // was only created and resized.
        CustomersForm form([](Tx11Form &fx) { fx.SetOptions(FoSaveSize); });
        form.resize(420, 310);
    }
    EXPECT_EQ(iniValue(QStringLiteral("Left")), QStringLiteral("<missing>"));
    EXPECT_EQ(iniValue(QStringLiteral("Width")), QStringLiteral("420"));
    {
        CustomersForm form([](Tx11Form &fx) { fx.SetOptions(FoAutoCenter); });
    }
    // The second form was 300 by 200, so finding 420 here means that it left the earlier value
    // alone.
    EXPECT_EQ(iniValue(QStringLiteral("Width")), QStringLiteral("420")) << "nothing written without the options";
}

TEST_F(FormTest, MaximizedFormKeepsItsNormalBoundsAndComesBackMaximized)
{
    const auto options = [](Tx11Form &fx) { fx.SetOptions(FoSavePosition | FoSaveSize); };
    {
        CustomersForm form(options);
        form.show();
        form.move(130, 90);
        form.resize(410, 305);
        form.showMaximized();
        // The state may change before the window has grown, so the width is awaited too. Otherwise
        // the form could be destroyed while it still has its normal size, and the check would
        // prove nothing.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.isMaximized() && form.width() > 410; }));
    }
    // The saved numbers are those from before the maximizing, not the screen-filling bounds that
    // the form had when it was destroyed.
    EXPECT_EQ(iniValue(QStringLiteral("Left")), QStringLiteral("130"));
    EXPECT_EQ(iniValue(QStringLiteral("Width")), QStringLiteral("410"));
    EXPECT_EQ(iniValue(QStringLiteral("Maximized")), QStringLiteral("True"));

    CustomersForm again(options);
    again.show();
    EXPECT_TRUE(again.isMaximized());
    // Leaving the maximized state has to lead to the stored place and size, which shows that they
    // were restored underneath it.
    again.showNormal();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return !again.isMaximized(); }));
    EXPECT_EQ(again.pos(), QPoint(130, 90));
    EXPECT_EQ(again.size(), QSize(410, 305));
}

TEST_F(FormTest, NothingStoredOpensCentredAtTheMinimumSize)
{
    CustomersForm form([](Tx11Form &fx) {
        fx.SetOptions(FoSavePosition | FoSaveSize);
        // Larger than the 300 by 200 of the constructor, so the form grows to 350 by 250 before
        // Loaded() centres it.
        fx.Form()->setMinimumSize(350, 250);
    });
    form.show();
    const QRect screen = screenRect(form);
    EXPECT_EQ(form.size(), QSize(350, 250));
    // The same rule as in the RestoreFormLayout table, here on the real screen: with 1000 by 800
    // at the origin it would give 325, 183.
    EXPECT_EQ(form.pos(), QPoint(screen.x() + (screen.width() - 350) / 2, screen.y() + (screen.height() - 250) / 3));
}

TEST_F(FormTest, AFormNobodySizedIsCentredAtItsNaturalSize)
{
    QWidget form;
    form.setObjectName(QStringLiteral("NaturalForm"));
    auto *layout = new QHBoxLayout(&form);
    auto *content = new QLabel(QStringLiteral("content"), &form);
    // The minimum size of the label drives the form's size hint; resize() is never called on the
    // form, so its size has to come from the layout.
    content->setMinimumSize(333, 222);
    layout->addWidget(content);
    auto *fx = new Tx11Form(&form);
    fx->Loaded();
    form.show();
    const QSize natural = form.sizeHint();
    const QRect screen = screenRect(form);
    EXPECT_EQ(form.size(), natural);
    // The place has to be calculated from the natural size; centring with a size from before the
    // layout was taken into account would put the form elsewhere.
    EXPECT_EQ(form.pos(),
              QPoint(screen.x() + (screen.width() - natural.width()) / 2,
                     screen.y() + (screen.height() - natural.height()) / 3));
}

// ---------------------------------------------------------------------------------------------
// Creation, opening, activation, closing
// ---------------------------------------------------------------------------------------------

TEST_F(FormTest, RefusesASecondControllerAndAnOwnerThatIsNoForm)
{
    QWidget form;
    // The first controller is accepted and stays as a child of the form, which makes the form a
    // refused owner in the first row.
    new Tx11Form(&form);
    QObject notAForm;
    struct Case
    {
        const char *name;
        QObject *owner;
        const char *message;
    };
    const Case cases[] = {
        {"second controller", &form, ".Create: Only one TxForm class is allowed for each form."},
        {"owner is no form", &notAForm, ".Create: Only Allowed for TForm classes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        // The constructor shows the message box and waits for it, so the answer has to be ready
        // before the constructor is called.
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
            shown = box->InfoLabel()->text();
            box->OkButton()->click();
        });
        // The refusal takes two steps: the box is answered first, then EAbort leaves the
        // constructor, so the caller never receives a controller.
        EXPECT_THROW(new Tx11Form(c.owner), EAbort);
        EXPECT_EQ(shown, QString::fromUtf8(c.message));
    }
    // The refused attempt must not leave a half-built controller among the form's children.
    EXPECT_EQ(form.findChildren<Tx11Form *>().size(), 1);
}

TEST_F(FormTest, BeforeOpenCancelClosesTheShownForm)
{
    struct Case
    {
        const char *name;
        bool cancel;
        bool raise;
        bool closed;
    };
    const Case cases[] = {
        {"opened", false, false, false},
        {"cancelled", true, false, true},
        {"failed", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject *sender = nullptr;
        CustomersForm form([&](Tx11Form &fx) {
            fx.BeforeOpen = [&](QObject *s, bool &cancel) {
                sender = s;
                cancel = c.cancel;
                // An exception from the handler has the same effect as setting cancel: the form is
                // closed again.
                if (c.raise)
                    throw EAbort();
            };
        });
        // Stands for a caller that shows a wait cursor while it opens the form. A cancelled
        // opening has to remove it, while a successful one leaves it alone.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        form.show();
        // A cancelled form is still visible when show() returns, because the closing is posted and
        // takes effect in processPosted().
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(sender, &form);
        processPosted();
        EXPECT_EQ(!form.isVisible(), c.closed);
        EXPECT_EQ(QGuiApplication::overrideCursor() == nullptr, c.closed);
        // Empties the stack of override cursors, since the "opened" row leaves one behind that
        // would falsify the next row.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

TEST_F(FormTest, FirstActivationAndRepeatedShowsFollowFoAutoCenter)
{
    struct Case
    {
        const char *name;
        TxFormOptions options;
        int activations;
        int opens;
    };
    // The second activation makes the difference: with FoAutoCenter it is not reported, so the
    // count stays at 1, and without it the count reaches 2. BeforeOpen runs once in both rows.
    const Case cases[] = {
        {"FoAutoCenter: first activation and first show only", FoAutoCenter, 1, 1},
        {"without it: every activation, the first show only", FoSavePosition, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int activations = 0;
        int opens = 0;
        CustomersForm form([&](Tx11Form &fx) {
            fx.SetOptions(c.options);
            fx.OnActivate = [&](QObject *sender) {
                EXPECT_EQ(sender, &form);
                ++activations;
            };
            fx.BeforeOpen = [&](QObject *, bool &) { ++opens; };
        });
        QWidget other;
        EXPECT_TRUE(vhtest::ShowActive(form));
        // The other window takes the activation, so that showing the form again below is a second
        // activation and not a continuation of the first.
        EXPECT_TRUE(vhtest::ShowActive(other));
        form.hide();
        EXPECT_TRUE(vhtest::ShowActive(form));
        EXPECT_EQ(activations, c.activations);
        EXPECT_EQ(opens, c.opens);
    }
}

// Maximizing and restoring a window, or opening one while the MDI area shows its windows
// maximized, shows the window again: the form opens once, and the opening's own maximizing
// does not show it into a loop.
TEST_F(FormTest, MaximizeAndRestoreOpenTheFormOnce)
{
    struct Case
    {
        const char *name;
        bool inMdiArea;
        bool storedMaximized;
    };
    const Case cases[] = {
        {"a window of its own", false, false},
        {"a window of its own stored maximized", false, true},
        {"an MDI window", true, false},
        {"an MDI window stored maximized", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written for false as well: the forms of earlier rows save to the same section, and the
        // first one is destroyed while maximized.
        WriteIni(QStringLiteral("CustomersForm.Fx"), QStringLiteral("Maximized"), c.storedMaximized);
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        // A window already maximized in the area: the area maximizes the next one it shows.
        QMdiSubWindow *first = area.addSubWindow(new QLabel(QStringLiteral("first")));
        first->showMaximized();
        int opens = 0;
        // Created on the heap because the MDI area takes over the form that is added to it.
        auto *form = new CustomersForm([&](Tx11Form &fx) {
            fx.SetOptions(FoSavePosition | FoSaveSize);
            fx.BeforeOpen = [&](QObject *, bool &) { ++opens; };
        });
        QWidget *window = form;
        // Inside the area the window is the sub-window that wraps the form, so showing and
        // maximizing have to go to it and not to the form.
        if (c.inMdiArea)
            window = area.addSubWindow(form);
        window->show();
        // Runs work that the opening has posted, so that a repeated opening would show up in the
        // count.
        processPosted();
        EXPECT_EQ(opens, 1);
        window->showMaximized();
        processPosted();
        EXPECT_TRUE(window->isMaximized());
        window->showNormal();
        processPosted();
        window->showMaximized();
        processPosted();
        EXPECT_EQ(opens, 1);
        // A form of its own has no parent and is deleted here; the one in the area dies with the
        // area at the end of the pass.
        if (!c.inMdiArea)
            delete form;
    }
}

TEST_F(FormTest, AutoFreeFreesTheClosedFormUnlessItsCloseHandlerKeepsIt)
{
    struct Case
    {
        const char *name;
        TxFormOptions options;
        bool keepOnClose;
        bool freed;
    };
    const Case cases[] = {
        {"FoAutoFree frees", FoAutoCenter | FoAutoFree, false, true},
        {"the form's handler wins", FoAutoCenter | FoAutoFree, true, false},
        {"without FoAutoFree the form stays", FoAutoCenter, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer becomes null by itself when the form is destroyed, so freed and kept forms
        // can be told apart without touching a dead object.
        QPointer<CustomersForm> form = new CustomersForm([&](Tx11Form &fx) { fx.SetOptions(c.options); });
        form->keepOnClose = c.keepOnClose;
        form->show();
        EXPECT_TRUE(form->close());
        // WA_DeleteOnClose leads to deleteLater(), so the form still exists when close() returns
        // and goes only here.
        processPosted();
        EXPECT_EQ(form.isNull(), c.freed);
        // Deletes the form in the rows that keep it; when it has already been freed the pointer is
        // null and this does nothing.
        delete form.data();
    }
}

TEST_F(FormTest, TextureUnderTheFormsOwnPainting)
{
    // Two pixels side by side, green on the left and red on the right, so the colour of a column
    // tells how the texture was laid out.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(0, 255, 0));
    picture.setPixel(1, 0, qRgb(255, 0, 0));
    struct Case
    {
        const char *name;
        QPixmap texture;
        bool tile;
        // Expected colours in columns 10 and 11 of row 20. Zero means that neither green nor red
        // may show; qRgb() sets alpha to 255, so a real colour is never zero.
        QRgb at10;
        QRgb at11;
    };
    const QRgb green = qRgb(0, 255, 0);
    const QRgb red = qRgb(255, 0, 0);
    // Tiled, column 10 falls on picture column 10 % 2 = 0, green, and column 11 on red. Stretched
    // to the form's width of 100, the green pixel covers columns 0 to 49, so both are green.
    const Case cases[] = {
        {"tiled: columns repeat", QPixmap::fromImage(picture), true, green, red},
        {"stretched: left half green", QPixmap::fromImage(picture), false, green, green},
        {"a texture without width paints nothing", QPixmap(0, 5), true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaintedForm form;
        auto *fx = new Tx11Form(&form);
        fx->SetTexture(c.texture);
        fx->SetTile(c.tile);
        fx->Loaded();
        form.resize(100, 50);
        // grab() paints the widget without showing it, so neither a window nor an activation is
        // needed.
        const QImage shot = form.grab().toImage();
        EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 255)) << "the form's own painting runs after the texture";
        if (c.at10 != 0) {
            EXPECT_EQ(shot.pixel(10, 20), c.at10);
            EXPECT_EQ(shot.pixel(11, 20), c.at11);
        } else {
            EXPECT_NE(shot.pixel(10, 20), green);
            EXPECT_NE(shot.pixel(10, 20), red);
        }
    }
}

TEST_F(FormTest, ParentFormIsTheNearestWidgetWithAController)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *inner = new QWidget(panel);
    // Puts a controller on a widget inside the window, while the window itself has none.
    new Tx11Form(inner);
    auto *field = new QWidget(inner);
    EXPECT_EQ(ParentForm(field), inner);
    // No widget from the panel upwards has a controller, so the search ends at the top-level
    // window.
    EXPECT_EQ(ParentForm(panel), &window);
    EXPECT_EQ(ParentForm(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Data sets
// ---------------------------------------------------------------------------------------------

// An open client data set with one text field "Name" and one merged row.
std::unique_ptr<TClientDataSet> namesDataSet()
{
    auto dataSet = std::make_unique<TClientDataSet>();
    dataSet->FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    dataSet->CreateDataSet();
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Alia"));
    dataSet->Post();
    // A posted row still counts as a change until the log is merged. Without this line a data set
    // would refuse to close before the test had changed it.
    dataSet->MergeChangeLog();
    return dataSet;
}

// The kinds differ in where the change is held: Editing and Inserting leave a record open, while
// Posted closes it and leaves an entry in the change log.
enum class Change { None, Editing, Inserting, Posted };

void makeChange(TClientDataSet &dataSet, Change change)
{
    switch (change) {
    case Change::None:
        break;
    case Change::Editing:
        dataSet.Edit();
        break;
    case Change::Inserting:
        dataSet.Append();
        break;
    case Change::Posted:
        dataSet.Edit();
        // The value has to differ from the stored "Alia", so that the post really records a
        // change.
        dataSet.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Basma"));
        dataSet.Post();
        break;
    }
}

TEST_F(FormTest, RefusesToCloseOverUnsavedChanges)
{
    struct Case
    {
        const char *name;
        TxFormOptions options;
        bool arabic;
        Change owners;
        Change estates;
        const char *message; // nullptr: the form closes
    };
    const TxFormOptions check = FoAutoCenter | FoCheckModified;
    // When both data sets are being edited the message names Owners, because it was added first.
    // The second row shows that the search goes on past a data set without changes.
    const Case cases[] = {
        {"nothing changed", check, false, Change::None, Change::None, nullptr},
        {"record being inserted", check, false, Change::None, Change::Inserting,
         "Estates\r\nPlease save or cancel changes first."},
        {"two edited: the first is named", check, false, Change::Editing, Change::Editing,
         "Owners\r\nPlease save or cancel changes first."},
        {"posted but not applied", check, false, Change::Posted, Change::None,
         "Owners\r\nPlease save or cancel changes first."},
        {"Arabic form, Arabic text", check, true, Change::Editing, Change::None,
         "Owners\r\nمن فضلك قم بحفظ أو إهمال التعديلات أولاً."},
        {"without FoCheckModified", FoAutoCenter, false, Change::Editing, Change::None, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.arabic);
        // Declared before the form, so the data sets outlive the controller that refers to them.
        auto owners = namesDataSet();
        auto estates = namesDataSet();
        CustomersForm form([&](Tx11Form &fx) {
            fx.SetOptions(c.options);
            fx.AddDataSet(owners.get(), QStringLiteral("Owners"));
            fx.AddDataSet(estates.get(), QStringLiteral("Estates"));
        });
        form.show();
        // Made after loading and showing, so the changes arise while the form is already open.
        makeChange(*owners, c.owners);
        makeChange(*estates, c.estates);
        QString shown;
        vhtest::ModalAnswer<TPellix11FormMsg> answer([&](TPellix11FormMsg *box) {
            shown = box->InfoLabel()->text();
            box->OkButton()->click();
        });

        const bool closed = form.close();

        EXPECT_EQ(closed, c.message == nullptr);
        EXPECT_EQ(form.isVisible(), c.message != nullptr);
        // The text stays empty when no box appears, so a form that closes must also do so without
        // asking.
        EXPECT_EQ(shown, c.message ? QString::fromUtf8(c.message) : QString());
        // A refused close does not reach the form's own close handler.
        EXPECT_EQ(form.closeEvents, c.message ? 0 : 1);
    }
}

TEST_F(FormTest, ModalResultButtonAsksTheCloseChecksFirst)
{
    auto owners = namesDataSet();
    QDialog dialog;
    auto *fx = new Tx11Form(&dialog);
    fx->SetOptions(FoAutoCenter | FoCheckModified);
    fx->AddDataSet(owners.get(), QStringLiteral("Owners"));
    fx->Loaded();
    auto *ok = new Tx11BitBtn(&dialog);
    ok->SetModalResult(QDialog::Accepted);
    // An open record is enough to make the close check refuse, without a value having been
    // changed.
    owners->Edit();
    int boxes = 0;
    bool clicked = false;
    bool openAfterClick = false;
    // Called for the dialog and also for the message box on top of it, so the callback first has
    // to find out which of the two it was given.
    vhtest::ModalAnswer<QDialog> answer([&](QDialog *shown) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
            ++boxes;
            box->OkButton()->click();
        } else if (!clicked) {
            // The dialog can be offered again once the box has gone; the flag keeps a second click
            // from being scheduled.
            clicked = true;
            // Clicked from a timer of its own, so that the helper can answer the message box.
            QTimer::singleShot(0, ok, [&] {
                // Returns after the message box has been answered. The state of the dialog has to
                // be noted before reject() closes it.
                ok->click();
                openAfterClick = dialog.isVisible();
                dialog.reject();
            });
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(openAfterClick);
    // One box for the button and none for reject(), which leaves the dialog although the record is
    // still open.
    EXPECT_EQ(boxes, 1);
}

TEST_F(FormTest, FirstActivationRefreshesTheDataSetsWithoutChanges)
{
    struct Counter : TDataSetObserver
    {
        int changes = 0;
        void DataSetChanged(TDataSet &) override { ++changes; }
    };
    auto clean = namesDataSet();
    auto edited = namesDataSet();
    auto destroyed = namesDataSet();
    Counter cleanCount;
    Counter editedCount;
    clean->AddObserver(&cleanCount);
    edited->AddObserver(&editedCount);
    CustomersForm form([&](Tx11Form &fx) {
        fx.SetOptions(FoAutoCenter | FoRefreshData | FoCheckModified);
        // Added first and destroyed before the activation, so the refresh would meet the dead data
        // set at once if it stayed in the list.
        fx.AddDataSet(destroyed.get(), QStringLiteral("Gone"));
        fx.AddDataSet(clean.get(), QStringLiteral("Clean"));
        fx.AddDataSet(edited.get(), QStringLiteral("Edited"));
    });
    // A posted but unmerged change makes this data set count as modified, so the refresh has to
    // pass over it.
    makeChange(*edited, Change::Posted);
    destroyed.reset();
    // The edit has itself notified the observer; only notifications from the activation may count.
    editedCount.changes = 0;

    EXPECT_TRUE(vhtest::ShowActive(form));

    EXPECT_EQ(cleanCount.changes, 1);
    EXPECT_EQ(editedCount.changes, 0);
    // Removes the last unsaved change, since FoCheckModified would otherwise refuse the close.
    edited->MergeChangeLog();
    EXPECT_TRUE(form.close()) << "the destroyed data set left the list";
    // The counters are destroyed before the data sets, being declared later, so they have to be
    // taken off while both still exist.
    clean->RemoveObserver(&cleanCount);
    edited->RemoveObserver(&editedCount);
}

} // namespace
