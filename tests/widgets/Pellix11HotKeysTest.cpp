#include "widgets/Pellix11_HotKeys.h"

#include "core/Pellix11.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The focused widget of a test form; counts the keys that reach it.
class KeySink : public QWidget
{
public:
    explicit KeySink(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
};

// Presses a key on the receiver as the window system delivers it: first the shortcut
// override (accepted when the receiver's window wants the key before any shortcut), then the
// key press and release. Returns whether the override was accepted.
// A repeated key is one the keyboard sends again while it is held down.
bool pressKey(QWidget *receiver, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeated = false)
{
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QString(), repeated);
    override.ignore();
    QApplication::sendEvent(receiver, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeated);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeated);
    QApplication::sendEvent(receiver, &release);
    return override.isAccepted();
}

// A form with a focused key sink.
struct HotKeyForm
{
    HotKeyForm()
    {
        auto *layout = new QVBoxLayout(&form);
        sink = new KeySink(&form);
        layout->addWidget(sink);
    }

    // A button on the form whose hot key counts into runs.
    QPushButton *button(QKeySequence key, int &runs)
    {
        auto *b = new QPushButton(&form);
        TxHotKeys::Join(b, key, [&runs] { ++runs; });
        return b;
    }

    // True when the key was taken from the shortcuts.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return pressKey(sink, key, modifiers); }

    QWidget form;
    KeySink *sink = nullptr;
};

TEST(HotKeys, EnterAndEscOfADialogAnswerBeforeTheDialogAndTheLineEdit)
{
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expectedResult;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, 7},
        {"Enter of the keypad", Qt::Key_Enter, Qt::KeypadModifier, 7},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *edit = new QLineEdit(&dialog);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        ok->setDefault(true);
        int okClicks = 0;
        QObject::connect(ok, &QPushButton::clicked, [&okClicks] { ++okClicks; });
        int returnPressed = 0;
        QObject::connect(edit, &QLineEdit::returnPressed, [&returnPressed] { ++returnPressed; });
        TxHotKeys::Join(ok, Qt::Key_Return, [&dialog] { dialog.done(7); });
        TxHotKeys::Join(cancel, Qt::Key_Escape, [&dialog] { dialog.done(8); });
        edit->setFocus();

        vhtest::ModalAnswer<QDialog> answer([&](QDialog *) { pressKey(edit, c.key, c.modifiers); });
        EXPECT_EQ(dialog.exec(), c.expectedResult);
        EXPECT_EQ(returnPressed, 0);
        EXPECT_EQ(okClicks, 0); // the dialog's own default button did not see the key
    }
}

// An Esc held down closes the window it was pressed in, not the windows the keyboard goes to
// next: its repeats reach neither a form's Esc button nor a dialog's own Esc; the press does.
TEST(HotKeys, AnEscHeldDownCountsOnce)
{
    HotKeyForm form;
    int runs = 0;
    form.button(Qt::Key_Escape, runs);
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    dialog.show();
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&rejected] { ++rejected; });
    for (const bool repeated : {true, false}) {
        SCOPED_TRACE(repeated ? "repeated" : "pressed");
        form.sink->keys = 0;
        pressKey(form.sink, Qt::Key_Escape, Qt::NoModifier, repeated);
        EXPECT_EQ(runs, repeated ? 0 : 1);
        EXPECT_EQ(form.sink->keys, 0);
        pressKey(edit, Qt::Key_Escape, Qt::NoModifier, repeated);
        EXPECT_EQ(rejected, repeated ? 0 : 1);
    }
    // A repeat the window system did not mark: a keyboard's release and press at one moment
    // (keys a program makes up, without a scan code, may come at one moment and count).
    const auto send = [&form](QEvent::Type type, quint64 time, quint32 scanCode) {
        QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier, scanCode, 0, 0);
        event.setTimestamp(time);
        QApplication::sendEvent(form.sink, &event);
    };
    const quint32 kEscScanCode = 9;
    runs = 0;
    send(QEvent::KeyRelease, 5000, kEscScanCode);
    send(QEvent::KeyPress, 5000, kEscScanCode);
    EXPECT_EQ(runs, 0);
    send(QEvent::KeyPress, 5090, kEscScanCode);
    EXPECT_EQ(runs, 1);
    send(QEvent::KeyRelease, 6000, 0);
    send(QEvent::KeyPress, 6000, 0);
    EXPECT_EQ(runs, 2);
    // Other keys repeat as they always do.
    form.sink->keys = 0;
    pressKey(form.sink, Qt::Key_A, Qt::NoModifier, true);
    EXPECT_EQ(form.sink->keys, 1);
}

TEST(HotKeys, NewestEnabledButtonAnswersAndConsumesTheKey)
{
    struct Case
    {
        const char *name;
        bool newerEnabled;
        bool newerVisible;
        int olderRuns;
        int newerRuns;
    };
    const Case cases[] = {
        {"newest is asked first", true, true, 0, 1},
        {"a disabled button passes the key on", false, true, 1, 0},
        {"a hidden but enabled button still answers", true, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HotKeyForm f;
        int olderRuns = 0;
        int newerRuns = 0;
        f.button(Qt::Key_F5, olderRuns);
        QPushButton *newer = f.button(Qt::Key_F5, newerRuns);
        newer->setEnabled(c.newerEnabled);
        newer->setVisible(c.newerVisible);

        EXPECT_TRUE(f.press(Qt::Key_F5));

        EXPECT_EQ(olderRuns, c.olderRuns);
        EXPECT_EQ(newerRuns, c.newerRuns);
        EXPECT_EQ(f.sink->keys, 0);
    }
}

TEST(HotKeys, AKeyNoEnabledButtonAnswersReachesTheWidgets)
{
    HotKeyForm f;
    int runs = 0;
    QPushButton *b = f.button(Qt::Key_F5, runs);
    b->setEnabled(false);
    EXPECT_FALSE(f.press(Qt::Key_F5));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(f.sink->keys, 1);
}

TEST(HotKeys, AButtonInsideADisabledContainerPassesTheKeyOn)
{
    HotKeyForm f;
    auto *panel = new QWidget(&f.form);
    int runs = 0;
    auto *b = new QPushButton(panel);
    TxHotKeys::Join(b, Qt::Key_F7, [&runs] { ++runs; });
    panel->setEnabled(false);
    f.press(Qt::Key_F7);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(f.sink->keys, 1);
}

TEST(HotKeys, ButtonsMadeInCodeJoinAndDestroyedButtonsLeave)
{
    HotKeyForm f;
    int olderRuns = 0;
    f.button(Qt::Key_F8, olderRuns);
    int runs = 0;
    auto later = std::make_unique<QPushButton>(&f.form);
    TxHotKeys::Join(later.get(), QKeySequence(Qt::CTRL | Qt::Key_D), [&runs] { ++runs; });
    EXPECT_EQ(TxHotKeys::Buttons(&f.form).size(), 2);

    f.press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);

    later.reset();
    EXPECT_EQ(TxHotKeys::Buttons(&f.form).size(), 1);
    f.press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.sink->keys, 1);
}

TEST(HotKeys, ChangingAKeyKeepsThePlaceAndAnEmptyKeyLeaves)
{
    HotKeyForm f;
    int firstRuns = 0;
    int secondRuns = 0;
    QPushButton *first = f.button(Qt::Key_F2, firstRuns);
    f.button(Qt::Key_F3, secondRuns);

    // The first button now has F3 too, but the second joined later and is asked first.
    TxHotKeys::Join(first, Qt::Key_F3, [&firstRuns] { ++firstRuns; });
    f.press(Qt::Key_F3);
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(secondRuns, 1);

    TxHotKeys::Join(first, QKeySequence(), [&firstRuns] { ++firstRuns; });
    EXPECT_EQ(TxHotKeys::Buttons(&f.form).size(), 1);
}

TEST(HotKeys, OnlyTheButtonsOfTheKeysFormAnswer)
{
    HotKeyForm f;
    HotKeyForm other;
    int otherRuns = 0;
    other.button(Qt::Key_F9, otherRuns);
    int loneRuns = 0;
    QPushButton lone; // not on a form
    TxHotKeys::Join(&lone, Qt::Key_F9, [&loneRuns] { ++loneRuns; });

    f.press(Qt::Key_F9);
    EXPECT_EQ(otherRuns, 0);
    EXPECT_EQ(f.sink->keys, 1);
    pressKey(&lone, Qt::Key_F9);
    EXPECT_EQ(loneRuns, 0);
}

TEST(HotKeys, AnErrorInTheActionIsShownAndTheKeyStillConsumed)
{
    HotKeyForm f;
    auto *b = new QPushButton(&f.form);
    TxHotKeys::Join(b, Qt::Key_F4, [] { throw EAbort(); });
    f.press(Qt::Key_F4);
    EXPECT_EQ(f.sink->keys, 0);
}

TEST(HotKeys, NormalizedKeys)
{
    EXPECT_EQ(NormalizedHotKey(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)), QKeyCombination(Qt::Key_Return));
    EXPECT_EQ(NormalizedHotKey(QKeyCombination(Qt::ControlModifier | Qt::GroupSwitchModifier, Qt::Key_D)),
              QKeyCombination(Qt::ControlModifier, Qt::Key_D));
}

} // namespace
