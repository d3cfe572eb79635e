/*
 * Drives Tx60SpeedButton through keys sent to an edit on the same dialog, mouse clicks, Click
 * calls and changes of reading order. ButtonDialog supplies the dialog and records each click by
 * button name, so a test can check which button answered and in what order. The language tests use
 * a bare QWidget instead and switch it with SetBiDiMode, which the buttons on it must follow
 * without a call of their own.
 */
#include "widgets/Pellix60_SpeedButton.h"

#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_Widgets.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A dialog with an edit and the buttons the test adds, each counting its clicks.
struct ButtonDialog
{
    // Declared first because the initialisers of edit and layout take its address; as their parent
    // it also deletes them.
    QDialog dialog;
    QLineEdit *edit = new QLineEdit(&dialog);
    QVBoxLayout *layout = new QVBoxLayout(&dialog);
    QStringList clicks;

    ButtonDialog() { layout->addWidget(edit); }

    // Buttons are set up in call order, which matters when two share a key. An empty key skips
    // SetHotKey, so the caller can set one later or leave the button without.
    Tx60SpeedButton *add(const QString &name, const QKeySequence &key)
    {
        auto *button = new Tx60SpeedButton(&dialog);
        button->setObjectName(name);
        button->SetCaption_e(name);
        layout->addWidget(button);
        if (!key.isEmpty())
            button->SetHotKey(key);
        QObject::connect(button, &QAbstractButton::clicked, [this, name] { clicks << name; });
        return button;
    }
};

TEST(SpeedButton, ShortcutsWorkAnywhereOnTheFormAndGoNoFurther)
{
    ButtonDialog d;
    d.add(QStringLiteral("Ok"), QKeySequence(Qt::Key_Return));
    Tx60SpeedButton *cancel = d.add(QStringLiteral("Cancel"), QKeySequence(Qt::Key_Escape));
    d.dialog.show();
    d.edit->setFocus();
    QTest::keyClick(d.edit, Qt::Key_Return);
    QTest::keyClick(d.edit, Qt::Key_Escape);
    EXPECT_EQ(d.clicks, (QStringList{QStringLiteral("Ok"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(d.dialog.isVisible()) << "Esc went to the button, not to the dialog";

    cancel->setEnabled(false);
    QTest::keyClick(d.edit, Qt::Key_Escape);
    EXPECT_EQ(d.clicks.size(), 2) << "a disabled button does not answer its key";
}

TEST(SpeedButton, TheButtonSetUpLastSeesTheKeyFirst)
{
    ButtonDialog d;
    d.add(QStringLiteral("Older"), QKeySequence(Qt::Key_F5));
    Tx60SpeedButton *newer = d.add(QStringLiteral("Newer"), QKeySequence(Qt::Key_F5));
    d.dialog.show();
    QTest::keyClick(d.edit, Qt::Key_F5);
    // With the newer button disabled the same key passes on to the older one, hence one click
    // each, newer first.
    newer->setEnabled(false);
    QTest::keyClick(d.edit, Qt::Key_F5);
    EXPECT_EQ(d.clicks, (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
}

TEST(SpeedButton, ShortcutFillsOnlyABlankHint)
{
    ButtonDialog d;
    Tx60SpeedButton *plain = d.add(QStringLiteral("Plain"), QKeySequence());
    plain->SetHotKey(QKeySequence(Qt::Key_F2));
    Tx60SpeedButton *hinted = d.add(QStringLiteral("Hinted"), QKeySequence());
    hinted->setToolTip(QStringLiteral("[Enter]"));
    hinted->SetHotKey(QKeySequence(Qt::Key_Return));
    EXPECT_EQ(plain->toolTip(), QStringLiteral("F2"));
    EXPECT_EQ(hinted->toolTip(), QStringLiteral("[Enter]"));
    EXPECT_EQ(plain->About(), QStringLiteral("v7.XE.2013-10-21"));
    plain->SetAbout(QStringLiteral("other"));
    EXPECT_EQ(plain->About(), QStringLiteral("v7.XE.2013-10-21"));
}

TEST(SpeedButton, FocusControlGetsTheFocusAfterEveryKindOfClick)
{
    ButtonDialog d;
    Tx60SpeedButton *button = d.add(QStringLiteral("Go"), QKeySequence(Qt::Key_F3));
    auto *target = new QLineEdit(&d.dialog);
    d.layout->addWidget(target);
    button->SetFocusControl(target);
    d.dialog.show();
    d.dialog.activateWindow();
    // A widget has the focus only while its window is active, so the hasFocus checks below depend
    // on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog));

    bool focusedInHandler = false;
    // Samples the focus while clicked is being delivered: false here, with the target focused
    // after the click, proves the order.
    const QMetaObject::Connection watch = QObject::connect(button, &QAbstractButton::clicked,
                                                           [&] { focusedInHandler = target->hasFocus(); });
    const std::function<void()> clicks[] = {
        [&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&] { QTest::keyClick(d.edit, Qt::Key_F3); },
        [&] { button->Click(); },
    };
    for (const auto &click : clicks) {
        // Puts the focus back on the edit, since the previous round left it on the target and
        // would let the next one pass unearned.
        d.edit->setFocus();
        click();
        EXPECT_TRUE(target->hasFocus());
        EXPECT_FALSE(focusedInHandler) << "the focus moves after the click handlers";
    }
    EXPECT_EQ(d.clicks.size(), 3);

    // The watching handler reads target by reference, so it must go before target is deleted and
    // the button is clicked again.
    QObject::disconnect(watch);
    delete target;
    // The button forgets a deleted focus control, and a click without one still reaches its
    // handlers.
    EXPECT_EQ(button->FocusControl(), nullptr);
    button->Click();
    EXPECT_EQ(d.clicks.size(), 4);
}

TEST(SpeedButton, LanguageSwitchShowsThePairOnlyWhenBothCaptionsAreSet)
{
    QWidget form;
    auto *both = new Tx60SpeedButton(&form);
    both->SetCaption_a(QStringLiteral("موافق"));
    both->SetCaption_e(QStringLiteral("Ok"));
    auto *oneBlank = new Tx60SpeedButton(&form);
    oneBlank->SetCaption_e(QStringLiteral("Cancel"));
    // Taken before the switch: a button without an Arabic caption must keep its font as well as
    // its text.
    const QFont plainFont = oneBlank->font();
    EXPECT_TRUE(both->Font_e().bold()) << "the English font starts bold";
    EXPECT_FALSE(both->Font_a().bold());

    SetBiDiMode(&form, bdRightToLeft);
    EXPECT_EQ(both->text(), QStringLiteral("موافق"));
    EXPECT_EQ(oneBlank->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(oneBlank->font(), plainFont);
    SetBiDiMode(&form, bdLeftToRight);
    EXPECT_EQ(both->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(both->font().bold());
    SetBiDiMode(&form, bdRightToLeftReadingOnly);
    EXPECT_EQ(both->text(), QStringLiteral("Ok")) << "a mixed reading order changes nothing";
}

TEST(SpeedButton, TwoLanguageSwitchesBringTheAnchorsBack)
{
    struct Case
    {
        const char *name;
        TxAnchors start;
        TxAnchors afterOne;
        bool changeAnchors;
    };
    // A switch swaps left and right and leaves top and bottom alone: left and top become right and
    // top, and the next switch brings them back. With both sides or neither set there is nothing
    // to swap.
    const Case cases[] = {
        {"left", akLeft | akTop, akRight | akTop, true},
        {"right", akRight | akBottom, akLeft | akBottom, true},
        {"both sides stay both", akLeft | akRight | akTop, akLeft | akRight | akTop, true},
        {"neither", TxAnchors(akTop), TxAnchors(akTop), true},
        {"anchors that do not change", akLeft | akTop, akLeft | akTop, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        // Fixes the starting order before the button exists, so the switch below is a real change
        // whatever order the application has.
        SetBiDiMode(&form, bdLeftToRight);
        auto *button = new Tx60SpeedButton(&form);
        button->SetChangeAnchors(c.changeAnchors);
        button->SetAnchors(c.start);
        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(button->Anchors(), c.afterOne);
        SetBiDiMode(&form, bdRightToLeft);
        EXPECT_EQ(button->Anchors(), c.afterOne) << "the same order again changes nothing";
        SetBiDiMode(&form, bdLeftToRight);
        EXPECT_EQ(button->Anchors(), c.start);
    }
}

} // namespace
