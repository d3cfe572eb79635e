/*
 * Checks the edit fields that filter what is typed, judge the text when the focus leaves and move
 * the focus by key. The plain functions for widths, key filters, number checks and times come
 * first, then the widgets that show the same rules at work. Tests of leaving a field build an
 * EditForm, give the edit the focus and send the focus elsewhere, while vhtest::ModalAnswer
 * presses OK on any message. Typed keys pass through the filter but setText does not, so setText
 * is the way to plant a text that only the check on leaving can catch.
 */
#include "widgets/Pellix11_Edits.h"

#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_HotKeys.h"
#include "widgets/Pellix11_IniForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

// Returns false if the focus has not arrived by the end of the wait. Callers assert on the result,
// because a field that never had the focus cannot lose it and its exit check would not be tested.
bool focusOn(QWidget *widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    return vhtest::WaitUntil([&] { return widget->hasFocus(); });
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and checks
// ---------------------------------------------------------------------------------------------

TEST(EditChecks, FixedWidths)
{
    // Sizes 1 to 6 start at 101 and grow by 104, so size 4 gives 101 + 3 * 104 = 413. Size 0 and
    // numbers outside the range give no width.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {1, 101}, {2, 205},          {3, 309},           {4, 413},
        {5, 517},          {6, 621}, {7, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto &[size, width] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(EditFixedWidth(size), width);
    }
}

// One character is judged against the text already in the edit, so the same character can pass or
// fail: a minus passes into "" but not after "1", and a point passes after "1" but not after
// "1.5".
TEST(EditChecks, KeyFilter)
{
    struct Case
    {
        const char *name;
        TxDataEntry entry;
        const char *text;
        QChar c;
        bool accepted;
    };
    // Control characters have to pass or paste and backspace would stop working. Pasted text
    // therefore gets round this filter and is left to the check on exit. Unicode counts 0x0663 as
    // a digit, so a filter resting on QChar::isDigit alone would let it in.
    const Case cases[] = {
        {"anything takes letters", DeAnything, "ab", QLatin1Char('x'), true},
        {"integer takes a digit", DeInteger, "12", QLatin1Char('3'), true},
        {"integer refuses a letter", DeInteger, "12", QLatin1Char('a'), false},
        {"minus into an empty edit", DeInteger, "", QLatin1Char('-'), true},
        {"minus after a digit is refused", DeInteger, "1", QLatin1Char('-'), false},
        {"integer refuses the decimal mark", DeInteger, "1", QLatin1Char('.'), false},
        {"integer refuses a comma", DeInteger, "1", QLatin1Char(','), false},
        {"control characters pass (paste, backspace)", DeInteger, "1", QChar(0x16), true},
        {"float takes the first decimal mark", DeFloat, "1", QLatin1Char('.'), true},
        {"float refuses a second decimal mark", DeFloat, "1.5", QLatin1Char('.'), false},
        {"float refuses a comma whatever the locale", DeFloat, "1", QLatin1Char(','), false},
        {"float minus into an empty edit", DeFloat, "", QLatin1Char('-'), true},
        {"Arabic-Indic digits are not digits here", DeInteger, "", QChar(0x0663), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditAcceptsChar(c.entry, QString::fromUtf8(c.text), c.c), c.accepted);
    }
}

// The check on exit sees whole texts, so it catches what the key filter cannot: a lone minus may
// be typed as the start of a number but is not one. Blank text counts as no entry, not as an
// error. 9223372036854775807 is the largest qint64, and one more must be refused, not wrapped
// round.
TEST(EditChecks, ExitChecksAndIntegerValue)
{
    struct Case
    {
        const char *name;
        TxDataEntry entry;
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"blank is never reported", DeInteger, "   ", true},
        {"empty float is never reported", DeFloat, "", true},
        {"integer", DeInteger, "-42", true},
        {"integer with a letter", DeInteger, "12a", false},
        {"largest 64-bit integer", DeInteger, "9223372036854775807", true},
        {"past 64 bits", DeInteger, "9223372036854775808", false},
        {"integer refuses a fraction", DeInteger, "1.5", false},
        {"float with a point", DeFloat, "1.5", true},
        {"float with a comma", DeFloat, "1,5", false},
        {"float trailing point", DeFloat, "2.", true},
        {"float leading point", DeFloat, ".5", true},
        {"float lone point", DeFloat, ".", false},
        {"float lone minus", DeFloat, "-", false},
        {"float exponent", DeFloat, "1e3", true},
        {"anything is anything", DeAnything, "x.y.z", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditTextValid(c.entry, QString::fromUtf8(c.text)), c.valid);
    }
    // Spaces around the number are ignored. Unreadable text gives no value here, so a caller can
    // tell it from a real 0.
    EXPECT_EQ(EditIntegerValue(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(EditIntegerValue(QStringLiteral("abc")), std::nullopt);
}

// Colon and point are limited to one each but counted apart, so "12:3" still takes a point.
// Backspace passes while the paste character is refused, unlike in the number filter, which lets
// both through.
TEST(EditChecks, TimeKeyFilter)
{
    struct Case
    {
        const char *name;
        const char *text;
        QChar c;
        bool accepted;
    };
    const Case cases[] = {
        {"digit", "1", QLatin1Char('2'), true},
        {"first colon", "12", QLatin1Char(':'), true},
        {"second colon", "12:3", QLatin1Char(':'), false},
        {"point beside a colon", "12:3", QLatin1Char('.'), true},
        {"second point", "1.2", QLatin1Char('.'), false},
        {"backspace", "12", QLatin1Char('\b'), true},
        {"letter", "12", QLatin1Char('a'), false},
        {"paste character", "12", QChar(0x16), false},
        {"minus", "", QLatin1Char('-'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeEditAcceptsChar(QString::fromLatin1(c.text), c.c), c.accepted);
    }
}

// A time is one number, hours * 100 + minutes. Minutes are filled up with a zero on the right, so
// "9:5" is 9 and 50, giving 950. Longer parts are cut to two digits: "123:456" becomes 12 and 45,
// or 1245. Without a separator the first two digits are the hours, so "930" is read as 93 and 0,
// giving 9300. Values out of range are still returned; IsValidTimeValue judges them separately.
TEST(EditChecks, TimeParse)
{
    struct Case
    {
        const char *text;
        std::optional<int> value;
        bool valid;
    };
    const Case cases[] = {
        {"9:5", 950, true},     {"7", 700, true},
        {"0930", 930, true},    {"2359", 2359, true},
        {"23.59", 2359, true},  {"12:75", 1275, false},
        {"24:00", 2400, false}, {"25", 2500, false},
        {"9:", 900, true},      {"123:456", 1245, true},
        {"", 0, true},          {"930", 9300, false},
        {"0:0", 0, true},       {"1a:00", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<int> value = TimeEditValue(QString::fromLatin1(c.text));
        EXPECT_EQ(value, c.value);
        // Text that cannot be read has no value to judge, so the valid column of such a row is not
        // looked at.
        if (value) {
            EXPECT_EQ(IsValidTimeValue(*value), c.valid);
        }
    }
    // The text is made without a range check: 2500 becomes "25:00".
    EXPECT_EQ(TimeEditText(950), QStringLiteral("09:50"));
    EXPECT_EQ(TimeEditText(2500), QStringLiteral("25:00"));
    EXPECT_EQ(TimeEditText(0), QStringLiteral("00:00"));
}

// ---------------------------------------------------------------------------------------------
// Tx11Edit
// ---------------------------------------------------------------------------------------------

// Three fields one under the other, the middle one under test.
template <class Edit>
struct EditForm
{
    EditForm()
    {
        auto *layout = new QVBoxLayout(&form);
        before = new QLineEdit(&form);
        edit = new Edit(&form);
        edit->setObjectName(QStringLiteral("edtField"));
        after = new QLineEdit(&form);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        // Notes how many messages had been answered when OnExit ran, which tells whether the event
        // came before or after the check that reports a bad text.
        edit->OnExit = [this](QObject *sender) {
            ++exits;
            exitSender = sender;
            messagesAtExit = messages.size();
        };
    }

    // Leaves the field with Tab, answering any message; returns the messages shown.
    QStringList leaveWithTab()
    {
        // Has to exist before the key is sent, because a message may open while the key is being
        // handled. If the text is accepted, no box opens and both lists stay as they were.
        vhtest::ModalAnswer<TPellix11FormMsg> answer([this](TPellix11FormMsg *box) {
            messages.append(box->InfoLabel()->text());
            titles.append(box->windowTitle());
            box->OkButton()->click();
        });
        QTest::keyClick(edit, Qt::Key_Tab);
        // Waits for the last modal box to go, so that the caller can look at the focus and the
        // text afterwards.
        vhtest::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; });
        // The list is not cleared between calls, so a second call on the same form would return
        // the earlier messages as well.
        return messages;
    }

    QWidget form;
    QLineEdit *before = nullptr;
    Edit *edit = nullptr;
    QLineEdit *after = nullptr;
    int exits = 0;
    QObject *exitSender = nullptr;
    // Starts at -1, which no count can be, so 0 means that OnExit ran with no message answered
    // yet.
    qsizetype messagesAtExit = -1;
    QStringList messages;
    QStringList titles;
};

// A new edit starts at size 1. While a size is set, neither resize() nor the layout of the form
// may change the width.
TEST(Edit, FixedWidthAndHeight)
{
    EditForm<Tx11Edit> f;
    Tx11Edit *edit = f.form.findChild<Tx11Edit *>(QStringLiteral("edtField"));
    EXPECT_EQ(edit->FixedSize(), 1);
    EXPECT_EQ(edit->width(), 101);
    edit->SetFixedSize(2);
    edit->resize(500, 60);
    EXPECT_EQ(edit->width(), 205);
    // 21 high, or as high as the font needs: widened, never cut.
    const int height = std::max(21, edit->minimumSizeHint().height());
    EXPECT_EQ(edit->height(), height);
    f.form.resize(700, 300);
    // Showing the form makes the layout place its children, which would stretch the edit across
    // the 700-pixel form if its width were not fixed.
    f.form.show();
    EXPECT_EQ(edit->width(), 205);

    // Size 0 frees the width alone: 333 is taken, while the height of 60 is still refused.
    edit->SetFixedSize(0);
    edit->resize(333, 60);
    EXPECT_EQ(edit->width(), 333);
    EXPECT_EQ(edit->height(), height);
}

// Color() gives the colour for the present state. A colour for the enabled state set while the
// edit is disabled must be stored without showing, and appear once the edit is enabled again.
TEST(Edit, ColoursFollowTheEnabledState)
{
    Tx11Edit edit;
    EXPECT_EQ(edit.Color(), QColor(Qt::white));
    edit.setEnabled(false);
    EXPECT_EQ(edit.Color(), TxColorToQColor(15790320));
    edit.SetColorEnabled(Qt::yellow);
    EXPECT_EQ(edit.Color(), TxColorToQColor(15790320));
    edit.setEnabled(true);
    EXPECT_EQ(edit.Color(), QColor(Qt::yellow));
}

// Each refused character is dropped and typing goes on. In "-12-a3" the first minus meets an empty
// edit and passes, the second minus and the letter are refused, and the 3 follows, giving "-123".
TEST(Edit, TypedCharactersAreFiltered)
{
    struct Case
    {
        const char *name;
        TxDataEntry entry;
        const char *typed;
        const char *result;
    };
    const Case cases[] = {
        {"integer", DeInteger, "-12-a3", "-123"},
        {"float", DeFloat, "1.2.3x", "1.23"},
        {"anything", DeAnything, "a-1.b", "a-1.b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tx11Edit edit;
        edit.SetDataEntry(c.entry);
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.result));
    }
}

TEST(Edit, EnterAndArrowsMoveTheFocus)
{
    EditForm<Tx11Edit> f;
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    struct Case
    {
        Qt::Key key;
        QWidget *target;
    };
    const Case cases[] = {
        {Qt::Key_Down, f.after}, {Qt::Key_Up, f.before}, {Qt::Key_Return, f.after}, {Qt::Key_Enter, f.after}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Every key moves the focus away, so it has to be put back on the middle edit before the
        // next one.
        ASSERT_TRUE(focusOn(f.edit));
        QTest::keyClick(f.edit, c.key);
        EXPECT_TRUE(c.target->hasFocus());
    }
    // With a modifier the arrow stays in the edit.
    ASSERT_TRUE(focusOn(f.edit));
    QTest::keyClick(f.edit, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(f.edit->hasFocus());
}

// Tab takes the focus away, the check reports the text, and the focus must come back with the bad
// text still there for the user to correct.
TEST(Edit, BadNumberIsReportedOnExitInBothLanguagesAndTheFocusReturns)
{
    struct Case
    {
        bool arabic;
        const char *message;
    };
    const Case cases[] = {{false, "Incorrect number."}, {true, "الرقم غير صحيح."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Set before the form is built and undone after the form is gone, as locals are destroyed
        // in reverse order. The language of the message follows this order.
        vhtest::ReadingOrderScope order(c.arabic);
        EditForm<Tx11Edit> f;
        f.edit->SetDataEntry(DeInteger);
        ASSERT_TRUE(vhtest::ShowActive(f.form));
        ASSERT_TRUE(focusOn(f.edit));
        f.edit->setText(QStringLiteral("12a")); // as a paste leaves it
        EXPECT_EQ(f.leaveWithTab(), QStringList{QString::fromUtf8(c.message)});
        // The focus may come back some time after the message has closed, so the test waits for
        // it.
        EXPECT_TRUE(vhtest::WaitUntil([&] { return f.edit->hasFocus(); }));
        EXPECT_EQ(f.edit->text(), QStringLiteral("12a"));
        // OnExit runs after the check, with the edit as sender.
        EXPECT_EQ(f.exits, 1);
        EXPECT_EQ(f.messagesAtExit, 1);
        EXPECT_EQ(f.exitSender, f.edit);
    }
}

// Blank texts pass as well as good numbers. The focus must really have moved on to the next field,
// and OnExit still runs once although there was nothing to report.
TEST(Edit, GoodOrBlankNumbersLeaveQuietly)
{
    const char *texts[] = {"", "  ", "1.5", "-0.25"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EditForm<Tx11Edit> f;
        f.edit->SetDataEntry(DeFloat);
        ASSERT_TRUE(vhtest::ShowActive(f.form));
        ASSERT_TRUE(focusOn(f.edit));
        f.edit->setText(QString::fromLatin1(text));
        EXPECT_TRUE(f.leaveWithTab().isEmpty());
        EXPECT_TRUE(f.after->hasFocus());
        EXPECT_EQ(f.exits, 1);
    }
}

// Two bad fields side by side: the message about the first one must not make the second one
// report too (and the two must not pass the focus back and forth).
TEST(Edit, TwoBadFieldsGiveOneMessage)
{
    EditForm<Tx11Edit> f;
    auto *second = new Tx11Edit(&f.form);
    f.form.layout()->addWidget(second);
    // Makes Tab go from one bad field straight to the other. When the focus is sent back to the
    // first, the second loses it in turn, and that must not count as leaving it.
    QWidget::setTabOrder(f.edit, second);
    f.edit->SetDataEntry(DeInteger);
    second->SetDataEntry(DeInteger);
    second->setText(QStringLiteral("x2"));
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    ASSERT_TRUE(focusOn(f.edit));
    f.edit->setText(QStringLiteral("x1"));
    EXPECT_EQ(f.leaveWithTab().size(), 1);
    EXPECT_TRUE(vhtest::WaitUntil([&] { return f.edit->hasFocus(); }));
}

// A click that takes the focus from an edit holding a text it refuses: to a control that gives
// up editing (an editor's Cancel or Exit) nothing is checked and nothing is said; to any other
// control the check refuses as ever. Before, Cancel and Exit clicked over a refused partial date
// answered with the date's message again and did nothing.
TEST(Edit, LeavingForAControlThatGivesUpEditingChecksNothing)
{
    const struct
    {
        const char *name;
        bool givesUp;
        int messages;
    } cases[] = {{"Cancel", true, 0}, {"another button", false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditForm<Tx11Edit> f;
        auto *button = new QPushButton(QString::fromLatin1(c.name), &f.form);
        button->setFocusPolicy(Qt::StrongFocus); // a click takes the focus
        f.form.layout()->addWidget(button);
        // The mark is on the control that receives the focus, so the edit has to find out where
        // the focus is going before it checks anything.
        if (c.givesUp)
            SetGivesUpEditing(button);
        f.edit->SetDataEntry(DeInteger);
        ASSERT_TRUE(vhtest::ShowActive(f.form));
        ASSERT_TRUE(focusOn(f.edit));
        QTest::keyClicks(f.edit, QStringLiteral("-")); // a sign alone: no number
        int clicked = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });
        {
            // Answers as leaveWithTab does, for a focus that leaves by mouse instead. The block
            // removes the answer before the results are read.
            vhtest::ModalAnswer<TPellix11FormMsg> answer([&f](TPellix11FormMsg *box) {
                f.messages.append(box->InfoLabel()->text());
                box->OkButton()->click();
            });
            QTest::mouseClick(button, Qt::LeftButton);
            vhtest::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; });
        }
        EXPECT_EQ(f.messages.size(), c.messages) << f.messages.join(u'\n').toStdString();
        EXPECT_EQ(f.edit->text(), QStringLiteral("-"));
        // The click must get through in both rows, even when a message had to be answered on the
        // way.
        EXPECT_EQ(clicked, 1);
        // OnExit runs only after a check.
        EXPECT_EQ(f.exits, c.givesUp ? 0 : 1);
    }
}

// The edit loses the focus because another window becomes active, not because the user went to
// another field. OnExit must not run, although the text would fail the check.
TEST(Edit, SwitchingWindowsIsNoExit)
{
    EditForm<Tx11Edit> f;
    f.edit->SetDataEntry(DeInteger);
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    ASSERT_TRUE(focusOn(f.edit));
    f.edit->setText(QStringLiteral("bad"));
    QWidget other;
    ASSERT_TRUE(vhtest::ShowActive(other));
    EXPECT_EQ(f.exits, 0);
    EXPECT_TRUE(f.messages.isEmpty());
}

// The side depends on the reading order and not on the text: Arabic stays on the left in a
// left-to-right form, and digits stand on the right in a right-to-left one. AlignAbsolute is part
// of the expected value because without it Qt swaps left and right in a right-to-left widget.
TEST(Edit, TextStandsOnTheSideOfTheReadingOrder)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *edit = new Tx11Edit(&form);
    edit->setText(QStringLiteral("عربي"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft | Qt::AlignAbsolute);
    SetBiDiMode(&form, bdRightToLeft);
    edit->setText(QStringLiteral("1250.50"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
}

// AsInteger gives 0 for blank and for unreadable text alike. IsEmpty separates the two: "abc"
// reads as 0 but is not empty.
TEST(Edit, AsIntegerAndIsEmpty)
{
    Tx11Edit edit;
    struct Case
    {
        const char *text;
        qint64 value;
        bool empty;
    };
    const Case cases[] = {
        {"", 0, true},
        {"   ", 0, true},
        {"abc", 0, false},
        {" 42 ", 42, false},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit.AsInteger(), c.value);
        EXPECT_EQ(edit.IsEmpty(), c.empty);
    }
    // Beyond the range of 32 bits, so a conversion through int on the way in or out would change
    // the number.
    edit.SetAsInteger(-5000000000);
    EXPECT_EQ(edit.text(), QStringLiteral("-5000000000"));
    EXPECT_EQ(edit.AsInteger(), -5000000000);
}

// ---------------------------------------------------------------------------------------------
// Tx11EditButton
// ---------------------------------------------------------------------------------------------

TEST(EditButton, ButtonSideAndTextMarginsFollowTheReadingOrder)
{
    QWidget form;
    SetBiDiMode(&form, bdLeftToRight);
    auto *edit = new Tx11EditButton(&form);
    // Size 2 makes the edit 205 wide, so the two halves compared below meet at 102.
    edit->SetFixedSize(2);
    QPushButton *button = edit->findChild<QPushButton *>(QStringLiteral("EditButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("..."));
    EXPECT_TRUE(button->font().bold());
    // Without a focus policy a click on the button does not take the focus by itself, so using the
    // button while editing is no exit from the field.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    form.show();
    // The margin is on the button's side and 2 pixels wider than the 18-pixel button, which keeps
    // the text clear of it.
    EXPECT_EQ(edit->textMargins(), QMargins(0, 0, 20, 0));
    EXPECT_EQ(button->width(), 18);
    EXPECT_GT(button->x(), edit->width() / 2);

    SetBiDiMode(&form, bdRightToLeft);
    // The text stops 20 pixels short of the button, now on the left.
    EXPECT_EQ(edit->textMargins(), QMargins(20, 0, 0, 0));
    EXPECT_LT(button->x(), edit->width() / 2);
    EXPECT_EQ(button->text(), QStringLiteral("..."));
}

// The focus starts in another field, so the click has to bring it to the edit. The event names the
// edit as sender, not the button inside it.
TEST(EditButton, ClickRaisesTheEventAndFocusesTheEditOnlyWhenEnabled)
{
    EditForm<Tx11EditButton> f;
    int clicks = 0;
    QObject *sender = nullptr;
    f.edit->OnButtonClick = [&](QObject *s) {
        ++clicks;
        sender = s;
    };
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    ASSERT_TRUE(focusOn(f.after));
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, f.edit);
    EXPECT_TRUE(f.edit->hasFocus());

    f.edit->setEnabled(false);
    // Called directly, so the refusal has to come from ButtonClick itself and not from Qt, which
    // keeps mouse clicks from disabled widgets.
    f.edit->ButtonClick();
    EXPECT_EQ(clicks, 1);
}

TEST(EditButton, HotKeyPressesTheButton)
{
    EditForm<Tx11EditButton> f;
    int clicks = 0;
    f.edit->OnButtonClick = [&](QObject *) { ++clicks; };
    f.edit->SetHotKey(QKeySequence(Qt::Key_F9));
    EXPECT_EQ(f.edit->HotKey(), QKeySequence(Qt::Key_F9));
    // The key is sent from a different field of the form, so the button is reached without the
    // edit having the focus.
    EXPECT_TRUE(TxHotKeys::Dispatch(f.before, QKeyCombination(Qt::Key_F9)));
    EXPECT_EQ(clicks, 1);
    // With the edit disabled the key must count as not handled, which Dispatch tells its caller by
    // returning false.
    f.edit->setEnabled(false);
    EXPECT_FALSE(TxHotKeys::Dispatch(f.before, QKeyCombination(Qt::Key_F9)));
}

// ---------------------------------------------------------------------------------------------
// Tx11TimeEdit
// ---------------------------------------------------------------------------------------------

TEST(TimeEdit, TypedCharactersAreFilteredAndPasteIsRefused)
{
    Tx11TimeEdit edit;
    // The x, the second colon and the minus are refused; the point passes although a colon is
    // already there, leaving "9:3.0".
    QTest::keyClicks(&edit, QStringLiteral("9x:3.0:-"));
    EXPECT_EQ(edit.text(), QStringLiteral("9:3.0"));
    QApplication::clipboard()->setText(QStringLiteral("ab"));
    // Ctrl+V must change nothing, while the Backspace after it must still delete. A filter that
    // refused every control character would break the second.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("9:3.0"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("9:3."));
}

// Leaving rewrites an accepted text, so "0930" becomes "09:30". SetCheckTime decides about values
// out of range: "12:75" is accepted with it off and reported with it on. Text that cannot be read
// as a time, such as "1a", is reported either way.
TEST(TimeEdit, LeavingWritesTheTimeOrReportsIt)
{
    struct Case
    {
        const char *typed;
        bool check;
        const char *result;
        bool reported;
    };
    const Case cases[] = {
        {"23.59", true, "23:59", false}, {"9:5", true, "09:50", false},    {"0930", true, "09:30", false},
        {"25", false, "25:00", false},   {"12:75", false, "12:75", false}, {"24:00", true, "24:00", true},
        {"12:75", true, "12:75", true},  {"1a", false, "1a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.check ? " checked" : ""));
        EditForm<Tx11TimeEdit> f;
        f.edit->SetCheckTime(c.check);
        ASSERT_TRUE(vhtest::ShowActive(f.form));
        ASSERT_TRUE(focusOn(f.edit));
        f.edit->setText(QString::fromLatin1(c.typed));
        const QStringList messages = f.leaveWithTab();
        // A reported text must stay exactly as typed, without being put into the form hh:mm first.
        EXPECT_EQ(f.edit->text(), c.reported ? QString::fromLatin1(c.typed) : QString::fromLatin1(c.result));
        EXPECT_EQ(messages.size(), c.reported ? 1 : 0);
        // OnExit runs once whether or not the time is reported. Its place differs from Tx11Edit,
        // where the message comes first.
        EXPECT_EQ(f.exits, 1);
        // OnExit runs before the check.
        EXPECT_EQ(f.messagesAtExit, 0);
        if (c.reported) {
            EXPECT_EQ(messages.value(0), QStringLiteral("Incorrect time."));
            EXPECT_TRUE(vhtest::WaitUntil([&] { return f.edit->hasFocus(); }));
        }
    }
}

// "24:00" can be read and gives 2400, so it is reported only because the check is on. Both the
// text and the title of the message must be in Arabic.
TEST(TimeEdit, ArabicMessage)
{
    vhtest::ReadingOrderScope order(true);
    EditForm<Tx11TimeEdit> f;
    f.edit->SetCheckTime(true);
    ASSERT_TRUE(vhtest::ShowActive(f.form));
    ASSERT_TRUE(focusOn(f.edit));
    f.edit->setText(QStringLiteral("24:00"));
    EXPECT_EQ(f.leaveWithTab(), QStringList{QStringLiteral("الوقت غير صحيح.")});
    EXPECT_EQ(f.titles.value(0), QStringLiteral("خطأ"));
}

} // namespace
