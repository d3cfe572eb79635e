/*
 * Checks how controls that hold an English and an Arabic caption, font and hint choose which to
 * show, and how the radio button and the two push button kinds act when used. The choice is tested
 * first on ChoosePair alone, then on a whole form whose reading order is switched with SetBiDiMode
 * and reaches the controls through their parents. What a control shows can depend on the orders it
 * went through before, because an order that chooses nothing leaves the last texts standing. Tests
 * that call exec() hand their actions to vhtest::ModalAnswer first, since exec() blocks until the
 * dialog closes.
 */
#include "widgets/Pellix11_Controls.h"

#include "core/Pellix11.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_HotKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kArabic = QStringLiteral("حفظ");
const QString kEnglish = QStringLiteral("Save");

// A left click at the middle of the widget, as the mouse delivers it.
void clickWidget(QWidget *widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    // sendEvent delivers at once, so whatever the press does directly is finished before the
    // release is built.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The left button is named as the cause but is no longer among the buttons held, which is how
    // Qt describes a release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Differs from the 9-point Arial of the English side in family, size and weight, so the two fonts
// cannot compare equal in the table below.
QFont arabicFont()
{
    QFont font(QStringLiteral("Tahoma"), 14);
    font.setBold(true);
    return font;
}

// ---------------------------------------------------------------------------------------------
// The pair rules
// ---------------------------------------------------------------------------------------------

TEST(PairRules, Table)
{
    // For caption and hint an empty optional means "leave what the control shows", while one with
    // a value is the text to set. font tells just whether a font is chosen; which one it must be
    // is worked out from the mode in the loop.
    struct Case
    {
        const char *name;
        TxMixedOrder mixed;
        bool withHints;
        TBiDiMode mode;
        const char *captionArabic;
        std::optional<QString> caption;
        bool font;
        std::optional<QString> hint;
    };
    const QString english = QStringLiteral("English");
    const QString arabic = QStringLiteral("عربي");
    const QString hintArabic = QStringLiteral("تلميح");
    const QString hintEnglish = QStringLiteral("Hint");
    // Two settings interact here. With Ignore, bdRightToLeftNoAlign chooses nothing at all; with
    // AsLeftToRight the same order gives the English caption, font and hint. A blank Arabic
    // caption holds back caption and font together, but not the hint.
    const Case cases[] = {
        {"Arabic pair in right-to-left", TxMixedOrder::Ignore, false, bdRightToLeft, "عربي", arabic, true, {}},
        {"English pair in left-to-right", TxMixedOrder::Ignore, false, bdLeftToRight, "عربي", english, true, {}},
        {"blank Arabic caption keeps caption and font",
         TxMixedOrder::Ignore,
         false,
         bdRightToLeft,
         "  ",
         {},
         false,
         {}},
        {"empty Arabic caption keeps caption and font",
         TxMixedOrder::AsLeftToRight,
         false,
         bdRightToLeft,
         "",
         {},
         false,
         {}},
        {"radio button ignores the mixed orders",
         TxMixedOrder::Ignore,
         false,
         bdRightToLeftNoAlign,
         "عربي",
         {},
         false,
         {}},
        {"group box reads mixed orders as English",
         TxMixedOrder::AsLeftToRight,
         false,
         bdRightToLeftReadingOnly,
         "عربي",
         english,
         true,
         {}},
        {"button sets the hint of its order", TxMixedOrder::Ignore, true, bdRightToLeft, "عربي", arabic, true,
         hintArabic},
        {"button sets the hint even with a blank caption",
         TxMixedOrder::Ignore,
         true,
         bdRightToLeft,
         " ",
         {},
         false,
         hintArabic},
        {"button ignores the mixed orders, hint too",
         TxMixedOrder::Ignore,
         true,
         bdRightToLeftReadingOnly,
         "عربي",
         {},
         false,
         {}},
        {"mixed as English for a button reading them so", TxMixedOrder::AsLeftToRight, true, bdRightToLeftNoAlign,
         "عربي", english, true, hintEnglish},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TxBiPairs pairs;
        // The Arabic captions are narrow literals and must be decoded as UTF-8; read as Latin-1,
        // each letter would become two wrong characters.
        pairs.Caption_a = QString::fromUtf8(c.captionArabic);
        pairs.Caption_e = english;
        pairs.Font_a = arabicFont();
        pairs.Font_e = QFont(QStringLiteral("Arial"), 9);
        // Both hints are filled in for every row, so a missing hint in the result comes from
        // withHints or from the order, not from an absent text.
        pairs.Hint_a = hintArabic;
        pairs.Hint_e = hintEnglish;
        const TxPairChoice choice = ChoosePair(pairs, c.mode, c.mixed, c.withHints);
        EXPECT_EQ(choice.caption, c.caption);
        EXPECT_EQ(choice.font.has_value(), c.font);
        // The font is read only when one was chosen. Of the orders in the table, bdRightToLeft
        // must give the Arabic font and any other that chooses a font the English one.
        if (choice.font) {
            EXPECT_EQ(*choice.font, c.mode == bdRightToLeft ? pairs.Font_a : pairs.Font_e);
        }
        EXPECT_EQ(choice.hint, c.hint);
    }
}

// Hint_e stays empty, and the choice must still hold a value, namely an empty string. A control
// can then clear a hint left over from the other language; with no value it would keep the old
// one.
TEST(PairRules, ButtonHintIsSetEvenWhenBlank)
{
    TxBiPairs pairs;
    pairs.Caption_e = kEnglish;
    const TxPairChoice choice = ChoosePair(pairs, bdLeftToRight, TxMixedOrder::Ignore, true);
    // An ASSERT, because the next line reads the optional and must not run when it is empty.
    ASSERT_TRUE(choice.hint.has_value());
    EXPECT_TRUE(choice.hint->isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Controls on a form switching language
// ---------------------------------------------------------------------------------------------

struct ControlsForm
{
    // The reading order is fixed before the children exist, so they start out in English whatever
    // order the application has. The radio button is put inside the group box, so a change made on
    // the form has to pass through two levels to reach it.
    ControlsForm()
    {
        SetBiDiMode(&form, bdLeftToRight);
        auto *layout = new QVBoxLayout(&form);
        group = new Tx11GroupBox(&form);
        radio = new Tx11RadioButton(group);
        button = new Tx11BitBtn(&form);
        speed = new Tx11SpeedButton(&form);
        pages = new Tx11PageControl(&form);
        // The sheet has no parent and already carries both captions when AddPage receives it, so
        // the text read later from tab 0 comes from the sheet's pair.
        sheet = new Tx11TabSheet;
        sheet->SetCaption_e(QStringLiteral("General"));
        sheet->SetCaption_a(QStringLiteral("عام"));
        pages->AddPage(sheet);
        for (QWidget *w : {static_cast<QWidget *>(group), static_cast<QWidget *>(button), static_cast<QWidget *>(speed),
                           static_cast<QWidget *>(pages)})
            layout->addWidget(w);
        group->SetCaption_e(QStringLiteral("Options"));
        group->SetCaption_a(QStringLiteral("خيارات"));
        radio->SetCaption_e(QStringLiteral("Daily"));
        radio->SetCaption_a(QStringLiteral("يومي"));
        button->SetCaption_e(kEnglish);
        button->SetCaption_a(kArabic);
        button->SetFont_a(arabicFont());
        button->SetHint_e(QStringLiteral("Save the record"));
        button->SetHint_a(QStringLiteral("حفظ السجل"));
        speed->SetCaption_e(QStringLiteral("Find"));
        speed->SetCaption_a(QStringLiteral("  ")); // no Arabic caption
        // Set although the Arabic caption is blank: the switch to Arabic must hold this font back
        // along with the caption.
        speed->SetFont_a(arabicFont());
    }

    // Owns the controls through Qt's parent links, so the pointers below are valid just as long as
    // this member.
    QWidget form;
    Tx11GroupBox *group = nullptr;
    Tx11RadioButton *radio = nullptr;
    Tx11BitBtn *button = nullptr;
    Tx11SpeedButton *speed = nullptr;
    Tx11PageControl *pages = nullptr;
    Tx11TabSheet *sheet = nullptr;
};

TEST(BilingualControls, FollowTheFormsLanguageBothWays)
{
    ControlsForm f;
    // Taken before the first switch. No English font is ever set, so going back to English must
    // restore this one. The speed button is compared with it too, which needs both kinds to start
    // with equal fonts.
    const QFont englishFont = f.button->font();
    // Built left-to-right: the English pair is shown, the Arabic one waits.
    EXPECT_EQ(f.button->text(), kEnglish);
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("Save the record"));

    // Only the form is told; each control has to pick up the new order from its parent.
    SetBiDiMode(&f.form, bdRightToLeft);
    EXPECT_EQ(f.group->title(), QStringLiteral("خيارات"));
    EXPECT_EQ(f.radio->text(), QStringLiteral("يومي"));
    EXPECT_EQ(f.button->text(), kArabic);
    EXPECT_EQ(f.button->font(), arabicFont());
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("حفظ السجل"));
    EXPECT_EQ(f.pages->tabText(0), QStringLiteral("عام"));
    EXPECT_EQ(f.button->layoutDirection(), Qt::RightToLeft);
    // No Arabic caption: the English caption and font stay.
    EXPECT_EQ(f.speed->text(), QStringLiteral("Find"));
    EXPECT_EQ(f.speed->font(), englishFont);

    // Going back proves that showing the Arabic texts did not overwrite the stored English ones.
    SetBiDiMode(&f.form, bdLeftToRight);
    EXPECT_EQ(f.group->title(), QStringLiteral("Options"));
    EXPECT_EQ(f.radio->text(), QStringLiteral("Daily"));
    EXPECT_EQ(f.button->text(), kEnglish);
    EXPECT_EQ(f.button->font(), englishFont);
    EXPECT_EQ(f.pages->tabText(0), QStringLiteral("General"));
}

// The form passes through right-to-left first, so Arabic is on show when the mixed order arrives.
// Coming straight from left-to-right, a control that ignores mixed orders would keep its English
// text and look just like the group box, which changes to English.
TEST(BilingualControls, MixedOrdersPerMember)
{
    ControlsForm f;
    SetBiDiMode(&f.form, bdRightToLeft);
    SetBiDiMode(&f.form, bdRightToLeftNoAlign);
    // The group box reads it as English; the radio button, tab sheet and buttons keep Arabic.
    EXPECT_EQ(f.group->title(), QStringLiteral("Options"));
    EXPECT_EQ(f.radio->text(), QStringLiteral("يومي"));
    EXPECT_EQ(f.pages->tabText(0), QStringLiteral("عام"));
    EXPECT_EQ(f.button->text(), kArabic);
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("حفظ السجل"));
}

// The button has no parent, so the order is set on the button itself. In left-to-right the Arabic
// setters store their values without showing them; the tooltip stays empty because no English hint
// was given.
TEST(BilingualControls, PairSettersShowOnlyTheCurrentLanguage)
{
    Tx11BitBtn button;
    SetBiDiMode(&button, bdLeftToRight);
    button.SetCaption_e(kEnglish);
    button.SetCaption_a(kArabic);
    button.SetHint_a(QStringLiteral("عربي"));
    EXPECT_EQ(button.text(), kEnglish);
    EXPECT_TRUE(button.toolTip().isEmpty());

    // A switch to this order chooses nothing for a button, yet the setter below shows its text at
    // once: setters and switches treat mixed orders differently.
    SetBiDiMode(&button, bdRightToLeftReadingOnly);
    // The English setters apply in any order but right-to-left.
    button.SetCaption_e(QStringLiteral("Store"));
    EXPECT_EQ(button.text(), QStringLiteral("Store"));
}

// Both captions are set while the button has no parent. setParent alone must then make it take
// over the form's order and choose again, with no further call to SetBiDiMode. From that point the
// form also deletes the button.
TEST(BilingualControls, ControlMadeInCodeTakesTheReadingOrderOfItsNewParent)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *button = new Tx11BitBtn;
    button->SetCaption_e(kEnglish);
    button->SetCaption_a(kArabic);
    EXPECT_EQ(button->text(), kEnglish);
    button->setParent(&form);
    EXPECT_EQ(button->text(), kArabic);
}

// A hint made of a single space counts as blank and gives way to the key's name, while "Delete" is
// left alone.
TEST(BilingualControls, HotKeyFillsOnlyABlankHint)
{
    struct Case
    {
        const char *name;
        QString hint;
        QString expected;
    };
    const Case cases[] = {
        {"blank hint shows the key", QStringLiteral(" "), QStringLiteral("Ctrl+D")},
        {"a hint stays", QStringLiteral("Delete"), QStringLiteral("Delete")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        // Declared after the form so that it is destroyed first and leaves the form's list of
        // children. The other way round, the form would try to delete an object on the stack.
        Tx11SpeedButton button(&form);
        button.setToolTip(c.hint);
        button.SetHotKey(QKeySequence(Qt::CTRL | Qt::Key_D));
        EXPECT_EQ(button.toolTip(), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Radio button
// ---------------------------------------------------------------------------------------------

TEST(RadioButton, LinkedControlFollowsTheCheckedState)
{
    // The two radio buttons share a parent, which makes Qt uncheck one when the other is checked.
    // The tests of the linked edits rest on that.
    QWidget form;
    auto *daily = new Tx11RadioButton(&form);
    auto *monthly = new Tx11RadioButton(&form);
    auto *dailyEdit = new QLineEdit(&form);
    auto *monthlyEdit = new QLineEdit(&form);
    // Checked before any control is linked, so SetControl has to apply the present state itself.
    // For the same reason monthlyEdit is disabled merely by being linked to an unchecked button.
    daily->setChecked(true);
    daily->SetControl(dailyEdit);
    monthly->SetControl(monthlyEdit);
    EXPECT_TRUE(dailyEdit->isEnabled());
    EXPECT_FALSE(monthlyEdit->isEnabled());

    // Checking the sibling unchecks the first, which disables its control.
    monthly->setChecked(true);
    EXPECT_FALSE(dailyEdit->isEnabled());
    EXPECT_TRUE(monthlyEdit->isEnabled());

    // The edit is deleted while still linked. Checking daily must not touch it, Control() must
    // read null, and the change must still reach monthly, whose edit is disabled.
    delete dailyEdit;
    daily->setChecked(true);
    EXPECT_EQ(daily->Control(), nullptr);
    EXPECT_FALSE(monthlyEdit->isEnabled());
}

// setText changes what is shown without changing the stored pair, and the next paint must bring
// the pair's caption back.
TEST(RadioButton, PaintShowsThePairAgain)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    auto *radio = new Tx11RadioButton(&form);
    radio->SetCaption_a(QStringLiteral("يومي"));
    radio->setText(QStringLiteral("set directly"));
    radio->resize(120, 30);
    // grab() renders the widget into a pixmap straight away, so the paint code runs although the
    // form is not shown.
    radio->grab();
    EXPECT_EQ(radio->text(), QStringLiteral("يومي"));
}

// ---------------------------------------------------------------------------------------------
// Bit button
// ---------------------------------------------------------------------------------------------

struct ModalDialog
{
    // What the click handler does.
    enum class Handler { Accepts, Aborts, Fails };

    // The click handler looks at handler afresh on each click, so a test can change the outcome
    // between two clicks of one dialog.
    ModalDialog()
    {
        auto *layout = new QVBoxLayout(&dialog);
        edit = new QLineEdit(&dialog);
        ok = new Tx11BitBtn(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        ok->SetModalResult(QDialog::Accepted);
        OnClick(ok, [this] {
            // Counted before anything can be thrown, so a click whose handler raises counts too.
            ++clicks;
            // Noted inside the handler to prove that the dialog is still open while it runs and is
            // closed only afterwards.
            visibleInHandler = dialog.isVisible();
            if (handler == Handler::Aborts)
                throw EAbort();
            if (handler == Handler::Fails)
                throw Exception(QStringLiteral("Amount is required"));
        });
    }

    QDialog dialog;
    QLineEdit *edit = nullptr;
    Tx11BitBtn *ok = nullptr;
    int clicks = 0;
    bool visibleInHandler = false;
    Handler handler = Handler::Accepts;
};

// With a modal result set, the hot key closes the dialog with that result and passes over the
// click handler, so clicks stays 0. The key is sent from the edit, as when the user is typing in a
// field.
TEST(BitBtn, HotKeyWithAModalResultClosesTheDialogWithoutTheClick)
{
    ModalDialog d;
    d.ok->SetHotKey(Qt::Key_Return);
    vhtest::ModalAnswer<QDialog> answer(
        [&](QDialog *) { EXPECT_TRUE(TxHotKeys::Dispatch(d.edit, QKeyCombination(Qt::Key_Return))); });
    EXPECT_EQ(d.dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(d.clicks, 0);
}

TEST(BitBtn, HotKeyWithoutAModalResultClicks)
{
    ModalDialog d;
    // Takes back the Accepted set by the constructor. With it, the key would close the dialog and
    // the handler would not run.
    d.ok->SetModalResult(0);
    d.ok->SetHotKey(Qt::Key_F2);
    vhtest::ModalAnswer<QDialog> answer([&](QDialog *) { TxHotKeys::Dispatch(d.edit, QKeyCombination(Qt::Key_F2)); });
    EXPECT_EQ(d.dialog.exec(), QDialog::Rejected); // closed by the helper afterwards
    EXPECT_EQ(d.clicks, 1);
}

// Each row clicks once. If the handler returns normally, the modal result closes the dialog with
// Accepted and the callback finds it hidden. If the handler throws, the dialog must still be
// visible, and the Rejected comes from the callback's own reject().
TEST(BitBtn, ModalResultClosesAfterTheHandlersAndNotWhenOneRaises)
{
    struct Case
    {
        const char *name;
        ModalDialog::Handler handler;
        int result;
        const char *shown; // the error the user sees, if any
    };
    const Case cases[] = {
        {"handler accepts", ModalDialog::Handler::Accepts, QDialog::Accepted, ""},
        {"handler aborts silently", ModalDialog::Handler::Aborts, QDialog::Rejected, ""},
        {"handler fails with a message", ModalDialog::Handler::Fails, QDialog::Rejected, "Amount is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        // Collects the messages meant for the user: EAbort must leave the list empty, while
        // Exception must add its text.
        SetErrorDisplayHook([&shown](const QString &text) { shown << text; });
        ModalDialog d;
        d.handler = c.handler;
        // Nothing the handler raises reaches the caller of click(): it ends inside OnClick.
        vhtest::ModalAnswer<QDialog> answer([&](QDialog *) {
            d.ok->click();
            if (d.dialog.isVisible())
                d.dialog.reject();
        });
        EXPECT_EQ(d.dialog.exec(), c.result);
        // The hook refers to a list that lives for one pass of the loop, so it has to be taken off
        // before the pass ends.
        SetErrorDisplayHook(nullptr);
        EXPECT_EQ(d.clicks, 1);
        EXPECT_TRUE(d.visibleInHandler);
        // An empty string in the table stands for no message, so the list itself must be empty,
        // not hold one empty entry.
        EXPECT_EQ(shown, *c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList());
    }
}

// Both clicks happen within one exec(). The first is counted and leaves the dialog open; it must
// leave nothing behind that stops the second from closing it.
TEST(BitBtn, AClickAfterAnAbortedOneClosesTheDialog)
{
    ModalDialog d;
    d.handler = ModalDialog::Handler::Aborts;
    vhtest::ModalAnswer<QDialog> answer([&](QDialog *) {
        d.ok->click();
        d.handler = ModalDialog::Handler::Accepts;
        d.ok->click();
    });
    EXPECT_EQ(d.dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(d.clicks, 2);
}

TEST(BitBtn, GlyphSideFollowsTheReadingOrderAndRepeatsChangeNothing)
{
    struct Case
    {
        const char *name;
        TxGlyphLayout layout;
        TBiDiMode mode;
        bool onRight;
    };
    const Case cases[] = {
        {"left in English", blGlyphLeft, bdLeftToRight, false},
        {"left mirrors in Arabic", blGlyphLeft, bdRightToLeft, true},
        {"right in English", blGlyphRight, bdLeftToRight, true},
        {"right mirrors in Arabic", blGlyphRight, bdRightToLeft, false},
        {"mixed orders do not mirror", blGlyphLeft, bdRightToLeftNoAlign, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto *button = new Tx11BitBtn(&form);
        button->SetLayout(c.layout);
        SetBiDiMode(&form, c.mode);
        // The repeat catches a side that is flipped on every call instead of worked out from
        // layout and order: blGlyphLeft in right-to-left would flip to the right and then back to
        // the left.
        SetBiDiMode(&form, c.mode);
        EXPECT_EQ(button->GlyphOnRight(), c.onRight);
    }
}

// The hot key is not found even though the search starts at the button itself, because the button
// stands on no form.
TEST(BitBtn, ButtonsNotOnAFormAreSkipped)
{
    Tx11BitBtn lone;
    lone.SetModalResult(QDialog::Accepted);
    lone.SetHotKey(Qt::Key_F11);
    EXPECT_FALSE(TxHotKeys::Dispatch(&lone, QKeyCombination(Qt::Key_F11)));
    lone.click(); // no dialog to close: nothing happens
    // Getting here is the whole check on click().
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------
// Speed button
// ---------------------------------------------------------------------------------------------

TEST(SpeedButton, TakesTheFocusFromTheEditorBeforeTheClick)
{
    // A click handler that reads the editor must find the entry finished, so the edit has to lose
    // the focus and report editingFinished before clicked is raised.
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *button = new Tx11SpeedButton(&form);
    layout->addWidget(edit);
    layout->addWidget(button);
    ASSERT_TRUE(vhtest::ShowActive(form));
    edit->setFocus();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return edit->hasFocus(); }));
    edit->setText(QStringLiteral("12"));
    // finished records that the edit reported; finishedFirst copies it at the moment of the click.
    // The starting values of finishedFirst and editHadFocus make both checks fail if clicked never
    // arrives.
    bool finishedFirst = false;
    bool editHadFocus = true;
    bool finished = false;
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { finished = true; });
    QObject::connect(button, &QToolButton::clicked, [&] {
        finishedFirst = finished;
        editHadFocus = edit->hasFocus();
    });

    clickWidget(button);

    EXPECT_TRUE(finishedFirst);
    EXPECT_FALSE(editHadFocus);
}

TEST(SpeedButton, PopupMenuOpensUnderTheButtonInsteadOfTheClick)
{
    QWidget form;
    SetBiDiMode(&form, bdRightToLeft);
    // Leaves room to the left, where a right-aligned menu wider than the 80-pixel button extends.
    form.setGeometry(200, 200, 300, 100);
    auto *button = new Tx11SpeedButton(&form);
    button->setGeometry(100, 20, 80, 30);
    QMenu menu;
    menu.addAction(QStringLiteral("بند طويل في القائمة"));
    button->SetPopupMenu(&menu);
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&] { ++clicks; });
    form.show();

    clickWidget(button);

    EXPECT_EQ(clicks, 0);
    // The menu need not be open yet when clickWidget returns, so the test waits before reading its
    // geometry.
    ASSERT_TRUE(vhtest::WaitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(BiDiModeOf(&menu), bdRightToLeft);
    const QPoint anchor = button->mapToGlobal(QPoint(0, 0));
    // QRect::right() is left + width - 1, so 1 is added to get the edge that lines up with the
    // button's.
    EXPECT_EQ(menu.geometry().right() + 1, anchor.x() + button->width());
    // The menu overlaps the button by one pixel: with a height of 30 it starts 29 below the
    // button's top.
    EXPECT_EQ(menu.pos().y(), anchor.y() + button->height() - 1);
    menu.close();
}

// The same placement as plain arithmetic. The top is 200 + 30 - 1 = 229 both ways. In
// right-to-left the left edge is 100 + 80 - 150 = 30, so button and menu both end at 180.
TEST(PopupMenu, PointUnderTheControl)
{
    struct Case
    {
        const char *name;
        bool rightToLeft;
        QPoint expected;
    };
    const Case cases[] = {
        {"left-to-right: left edges line up", false, QPoint(100, 229)},
        {"right-to-left: right edges line up", true, QPoint(100 + 80 - 150, 229)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupMenuPoint(QPoint(100, 200), QSize(80, 30), QSize(150, 60), c.rightToLeft), c.expected);
    }
}

} // namespace
