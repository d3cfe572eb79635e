/*
 * Checks two steps: key text such as "+(ab)" becoming a list of strokes, and those strokes
 * reaching the focused widget. The parsing tests run a table of texts through ParseKeyScript and
 * compare strokes, errors and the complete flag. The sending tests show a window, give one widget
 * the focus, call SendKeys and look at what the widget received. With a false second argument the
 * events are queued, so the event loop has to run before the result is checked. Errors go to a
 * hook that the fixture sets before each test and clears after it.
 */
#include "widgets/Pellix60_SendKeys.h"

#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this one stands
// outside the anonymous namespace. std::hex stays in force on a stream, which is why std::dec
// follows each number.
void PrintTo(const TKeyStroke &s, std::ostream *os)
{
    *os << (s.down ? "down " : "up ") << "key 0x" << std::hex << s.key << std::dec << " mods 0x" << std::hex
        << s.modifiers.toInt() << std::dec << " text ";
    PrintTo(s.text, os);
}

namespace {

using Mods = Qt::KeyboardModifiers;
constexpr Mods kNone = Qt::NoModifier;
constexpr Mods kShift = Qt::ShiftModifier;
constexpr Mods kCtrl = Qt::ControlModifier;
constexpr Mods kAlt = Qt::AltModifier;

TKeyStroke Down(int key, Mods mods = kNone, const QString &text = QString())
{
    return {key, true, mods, text};
}

// The modifiers are the state the event reports. The release of a modifier leaves out its own
// flag, so Up(Qt::Key_Shift) reports none while the matching press reports kShift.
TKeyStroke Up(int key, Mods mods = kNone, const QString &text = QString())
{
    return {key, false, mods, text};
}

// A press and release of the key.
std::vector<TKeyStroke> Tap(int key, Mods mods = kNone, const QString &text = QString())
{
    // The release carries the same modifiers and text as the press, so the expected lists require
    // both events to match in full.
    return {Down(key, mods, text), Up(key, mods, text)};
}

// Keeps the order of the parts. A single stroke takes part as a list of one, as in {shiftDown}.
std::vector<TKeyStroke> Join(std::initializer_list<std::vector<TKeyStroke>> parts)
{
    std::vector<TKeyStroke> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Repeat(tab, 3) gives six strokes, a press and release three times over; a count of 0 gives an
// empty list.
std::vector<TKeyStroke> Repeat(const std::vector<TKeyStroke> &part, int times)
{
    std::vector<TKeyStroke> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Messages are compared exactly, and these two differ by a space: this one is for an unknown name
// in braces, the next for a character that has no key.
const QString kInvalidKeyName = QStringLiteral("Invalid Key Name");
const QString kInvalidKeyChar = QStringLiteral("Invalid KeyName");
const QString kNoClose = QStringLiteral("No Close");

// ---------------------------------------------------------------------------------------------
// Reading the key text
// ---------------------------------------------------------------------------------------------

struct ParseCase
{
    // Also becomes the test's name once other characters are replaced by underscores, so two rows
    // must still differ after that; GoogleTest rejects duplicates.
    const char *name;
    QString keys;
    std::vector<TKeyStroke> strokes;
    // Expected errors in order; "before" is the number of strokes that come ahead of the error.
    // Rows that leave this out expect none.
    std::vector<TKeyScriptError> errors = {};
    // False for texts where reading stops early, such as an unclosed brace. An unknown name is an
    // error too, but leaves this true because the rest is still read.
    bool complete = true;
};

std::vector<ParseCase> ParseCases()
{
    // A modifier's press already reports its own flag, and its release no longer does.
    const auto shiftDown = Down(Qt::Key_Shift, kShift);
    const auto shiftUp = Up(Qt::Key_Shift);
    // Keys that produce a control character carry it as their text, so "{BS}" must give "\b" and
    // not an empty string.
    const auto backspace = Tap(Qt::Key_Backspace, kNone, QStringLiteral("\b"));
    const auto tab = Tap(Qt::Key_Tab, kNone, QStringLiteral("\t"));
    // To work out a row, count strokes from the left. In "+{FOO}a" Shift goes down (1 stroke), the
    // name fails with before = 1, Shift still goes up, then a is pressed and released: four
    // strokes. In "a{TAB x" the a gives two strokes, so the error has before = 2 and nothing
    // follows. In "%^+{DEL}" the modifiers go down in text order, each adding its flag, but come
    // up as Shift, Ctrl, Alt.
    return {
        {"alt down opens a drop-down",
         QStringLiteral("%{Down}"),
         {Down(Qt::Key_Alt, kAlt), Down(Qt::Key_Down, kAlt), Up(Qt::Key_Down, kAlt), Up(Qt::Key_Alt)}},
        {"shift held over a group", QStringLiteral("+(ab)"),
         Join({{shiftDown}, Tap(Qt::Key_A, kShift, "A"), Tap(Qt::Key_B, kShift, "B"), {shiftUp}})},
        {"shift held for the next key only", QStringLiteral("+ab"),
         Join({{shiftDown}, Tap(Qt::Key_A, kShift, "A"), {shiftUp}, Tap(Qt::Key_B, kNone, "b")})},
        {"capital letter presses shift for itself", QStringLiteral("Ab"),
         Join({{shiftDown}, Tap(Qt::Key_A, kShift, "A"), {shiftUp}, Tap(Qt::Key_B, kNone, "b")})},
        {"capital letter under held shift presses it once", QStringLiteral("+A"),
         Join({{shiftDown}, Tap(Qt::Key_A, kShift, "A"), {shiftUp}})},
        {"ctrl with a letter", QStringLiteral("^c"),
         Join({{Down(Qt::Key_Control, kCtrl)}, Tap(Qt::Key_C, kCtrl, "c"), {Up(Qt::Key_Control)}})},
        {"modifiers go up shift, ctrl, alt", QStringLiteral("%^+{DEL}"),
         Join({{Down(Qt::Key_Alt, kAlt), Down(Qt::Key_Control, kAlt | kCtrl),
                Down(Qt::Key_Shift, kAlt | kCtrl | kShift)},
               Tap(Qt::Key_Delete, kAlt | kCtrl | kShift, QStringLiteral("\x7f")),
               {Up(Qt::Key_Shift, kAlt | kCtrl), Up(Qt::Key_Control, kAlt), Up(Qt::Key_Alt)}})},
        {"a group ends at the closing bracket", QStringLiteral("(^a)b"),
         Join({{Down(Qt::Key_Control, kCtrl)},
               Tap(Qt::Key_A, kCtrl, "a"),
               {Up(Qt::Key_Control)},
               Tap(Qt::Key_B, kNone, "b")})},
        {"count repeats the key", QStringLiteral("{TAB 3}"), Repeat(tab, 3)},
        {"count of zero sends nothing", QStringLiteral("{TAB 0}x"), Tap(Qt::Key_X, kNone, "x")},
        {"BS", QStringLiteral("{BS}"), backspace},
        {"BKSP", QStringLiteral("{BKSP}"), backspace},
        {"BACKSPACE", QStringLiteral("{BACKSPACE}"), backspace},
        {"names are read in capitals", QStringLiteral("{pgDn}"), Tap(Qt::Key_PageDown)},
        {"function keys", QStringLiteral("{F1}{F16}"), Join({Tap(Qt::Key_F1), Tap(Qt::Key_F16)})},
        {"tilde is enter", QStringLiteral("~"), Tap(Qt::Key_Return, kNone, QStringLiteral("\r"))},
        {"ENTER is enter", QStringLiteral("{ENTER}"), Tap(Qt::Key_Return, kNone, QStringLiteral("\r"))},
        {"open brace", QStringLiteral("{{}"), Tap(Qt::Key_BraceLeft, kNone, "{")},
        {"close brace", QStringLiteral("{}}"), Tap(Qt::Key_BraceRight, kNone, "}")},
        {"tab character", QStringLiteral("a\tb"), Join({Tap(Qt::Key_A, kNone, "a"), tab, Tap(Qt::Key_B, kNone, "b")})},
        {"arabic letter", QStringLiteral("ب"), Tap(0x628, kNone, QStringLiteral("ب"))},
        {"character outside the basic plane is one key", QStringLiteral("\U0001F600"),
         Tap(0x1F600, kNone, QStringLiteral("\U0001F600"))},
        {"num lock sends nothing but ends the held shift", QStringLiteral("+{NUMLOCK}a"),
         Join({{shiftDown, shiftUp}, Tap(Qt::Key_A, kNone, "a")})},
        {"unknown name is left out, the rest is sent",
         QStringLiteral("+{FOO}a"),
         Join({{shiftDown, shiftUp}, Tap(Qt::Key_A, kNone, "a")}),
         {{1, kInvalidKeyName}}},
        {"empty name", QStringLiteral("{}"), {}, {{0, kInvalidKeyName}}},
        {"F0 and F17 are not keys", QStringLiteral("{F0}{F17}"), {}, {{0, kInvalidKeyName}, {0, kInvalidKeyName}}},
        {"long name is cut and unknown", QStringLiteral("{DOWNDOWNDOWNDOWNDOWNDOWN}"), {}, {{0, kInvalidKeyName}}},
        {"control character has no key",
         QStringLiteral("a\x01z"),
         Join({Tap(Qt::Key_A, kNone, "a"), Tap(Qt::Key_Z, kNone, "z")}),
         {{2, kInvalidKeyChar}}},
        {"unclosed brace releases shift and stops",
         QStringLiteral("+{DOWN"),
         {shiftDown, shiftUp},
         {{1, kNoClose}},
         false},
        {"unclosed brace after keys", QStringLiteral("a{TAB x"), Tap(Qt::Key_A, kNone, "a"), {{2, kNoClose}}, false},
        // Left open, the group would leave Shift down in the receiving widget.
        {"unclosed group still releases its modifiers", QStringLiteral("+(a"),
         Join({{shiftDown}, Tap(Qt::Key_A, kShift, "A"), {shiftUp}})},
        {"count that is not a number stops",
         QStringLiteral("+{TAB x}a"),
         {shiftDown, shiftUp},
         {{1, QStringLiteral("'x' is not a valid integer value")}},
         false},
        {"empty text", QString(), {}},
    };
}

// Makes a failing row show its name in GoogleTest's output in place of the raw bytes of the
// struct.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParseKeyScriptTest : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(ParseKeyScriptTest, Strokes)
{
    // The count error's wording follows the reading order, and the table holds the English text,
    // so left-to-right is fixed here for each row.
    vhtest::ReadingOrderScope ltr(false);
    const ParseCase &c = GetParam();
    const TKeyScript script = ParseKeyScript(c.keys);
    // Copied into a vector so that both sides have the same type and a mismatch prints stroke by
    // stroke through PrintTo.
    EXPECT_EQ(std::vector<TKeyStroke>(script.strokes.begin(), script.strokes.end()), c.strokes);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the expected
    // count.
    ASSERT_EQ(script.errors.size(), qsizetype(c.errors.size()));
    for (size_t i = 0; i < c.errors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.errors.at(i).message, c.errors.at(i).message);
        EXPECT_EQ(script.errors.at(i).before, c.errors.at(i).before);
    }
    EXPECT_EQ(script.complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(KeyTexts, ParseKeyScriptTest, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase> &info) {
                             // GoogleTest accepts just letters, digits and underscores here, so
                             // "ctrl with a letter" becomes "ctrl_with_a_letter".
                             std::string name;
                             // isalnum is undefined for negative values, which a plain char can
                             // hold; hence the cast to unsigned char.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A plain TEST may share this suite name: the table's tests run as KeyTexts/ParseKeyScriptTest, so
// the two kinds of fixture do not mix in one suite.
TEST(ParseKeyScriptTest, CountErrorInArabic)
{
    vhtest::ReadingOrderScope rtl(true);
    const TKeyScript script = ParseKeyScript(QStringLiteral("{TAB x}"));
    ASSERT_EQ(script.errors.size(), 1);
    // Checks for Arabic letters and the offending x, not the full sentence, so the wording can
    // change without breaking the test.
    EXPECT_TRUE(AnyArabicChar(script.errors.front().message));
    EXPECT_TRUE(script.errors.front().message.contains(u'x'));
}

// ---------------------------------------------------------------------------------------------
// Sending to widgets
// ---------------------------------------------------------------------------------------------

// Records every key event that reaches it, Tab included.
class KeyRecorder : public QWidget
{
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

    std::vector<TKeyStroke> strokes;

protected:
    // Overrides event() and not keyPressEvent(), because QWidget::event uses Tab to move the focus
    // before keyPressEvent would see it. Returning true without calling the base keeps the focus
    // here, so later strokes still arrive.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const auto *k = static_cast<QKeyEvent *>(e);
            // The values are copied out because the event object does not outlive its delivery.
            strokes.push_back({k->key(), e->type() == QEvent::KeyPress, k->modifiers(), k->text()});
            return true;
        }
        return QWidget::event(e);
    }
};

// One shown, active window with a line edit and a recorder; the errors reported go to a list,
// with the number of key events the recorder had seen at the time.
class SendKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Adding a widget to the window's layout makes the window its parent, so the raw pointers
        // below need no delete; they go with the window.
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit;
        recorder = new KeyRecorder;
        combo = new QComboBox;
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        layout->addWidget(edit);
        layout->addWidget(recorder);
        layout->addWidget(combo);
        window.show();
        window.activateWindow();
        // The stroke count is taken inside the hook, which lets a test tell an error reported
        // between two keys from one reported at the end.
        SetSendKeysErrorHook([this](const QString &title, const QString &text) {
            errors.push_back({title, text, recorder->strokes.size()});
        });
    }

    // The hook captures this fixture, so it has to be cleared before the fixture is destroyed.
    // SendKeysDefaultErrorTest also relies on no hook being set.
    void TearDown() override { SetSendKeysErrorHook(nullptr); }

    // Gives the widget the focus and waits until the application reports it.
    bool Focus(QWidget *widget)
    {
        widget->setFocus();
        // Window activation can finish some time after show(), so the focus is polled while events
        // run, for up to 5 seconds. On timeout the result is false and the calling test stops at
        // its ASSERT.
        const QDeadlineTimer deadline(5000);
        while (QApplication::focusWidget() != widget && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return QApplication::focusWidget() == widget;
    }

    struct Reported
    {
        QString title;
        QString text;
        // Key events the recorder held when the error came, counting presses and releases
        // separately.
        size_t strokesBefore;
    };

    QWidget window;
    QLineEdit *edit = nullptr;
    KeyRecorder *recorder = nullptr;
    QComboBox *combo = nullptr;
    std::vector<Reported> errors;
};

TEST_F(SendKeysTest, TypesIntoTheFocusedLineEdit)
{
    const struct
    {
        const char *name;
        bool wait;
    } cases[] = {{"waiting", true}, {"queued", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second round would find "abab", since both rounds type into the same
        // line edit.
        edit->clear();
        ASSERT_TRUE(Focus(edit));
        EXPECT_TRUE(SendKeys(QStringLiteral("ab"), c.wait));
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    }
}

TEST_F(SendKeysTest, NamedKeysAndCapitalsEditTheText)
{
    ASSERT_TRUE(Focus(edit));
    // Left puts the cursor between a and b, BS removes the a, X and y go in front of the b.
    EXPECT_TRUE(SendKeys(QStringLiteral("ab{LEFT}{BS}X+y"), true));
    // Both capitals come from Shift: X presses it for itself, and the plus sign holds it for the
    // y.
    EXPECT_EQ(edit->text(), QStringLiteral("XYb"));
}

TEST_F(SendKeysTest, FocusedWidgetSeesTheEventsInOrder)
{
    ASSERT_TRUE(Focus(recorder));
    // The expected strokes come from the parser itself, so this test covers delivery and order
    // alone: 4 for Alt+Down, 6 for the group, 4 for the tabs and 2 for Enter, 16 in all.
    const TKeyScript script = ParseKeyScript(QStringLiteral("%{Down}+(ab){TAB 2}~"));
    const std::vector<TKeyStroke> expected(script.strokes.begin(), script.strokes.end());

    EXPECT_TRUE(SendKeys(QStringLiteral("%{Down}+(ab){TAB 2}~"), true));
    EXPECT_EQ(recorder->strokes, expected);

    // Emptied so that the queued round is compared on its own and not after the first 16 strokes.
    recorder->strokes.clear();
    EXPECT_TRUE(SendKeys(QStringLiteral("%{Down}+(ab){TAB 2}~"), false));
    EXPECT_TRUE(recorder->strokes.empty()) << "queued events arrive only from the event loop";
    QApplication::processEvents();
    EXPECT_EQ(recorder->strokes, expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SendKeysTest, ErrorsAreReportedWhereTheyHappenAndTheRestIsSent)
{
    ASSERT_TRUE(Focus(recorder));
    EXPECT_TRUE(SendKeys(QStringLiteral("a{FOO}b"), true));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, QStringLiteral("SendKeys"));
    EXPECT_EQ(errors[0].text, kInvalidKeyName);
    // The press and release of a have arrived before the error is reported; b then brings the
    // total to 4. This needs the waiting mode, where events are delivered during the call.
    EXPECT_EQ(errors[0].strokesBefore, 2u);
    EXPECT_EQ(recorder->strokes.size(), 4u);
}

TEST_F(SendKeysTest, UnclosedBraceReleasesShiftAndFails)
{
    ASSERT_TRUE(Focus(recorder));
    // Fails because reading stopped early, yet Shift still gets its release; otherwise the widget
    // would go on seeing it held.
    EXPECT_FALSE(SendKeys(QStringLiteral("+{DOWN"), true));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, kNoClose);
    // The extra parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(recorder->strokes, (std::vector<TKeyStroke>{Down(Qt::Key_Shift, kShift), Up(Qt::Key_Shift)}));
}

TEST_F(SendKeysTest, EmptyTextSendsNothingAndFails)
{
    ASSERT_TRUE(Focus(recorder));
    // ParseKeyScript counts empty text as complete, but SendKeys returns false for it and reports
    // no error.
    EXPECT_FALSE(SendKeys(QString(), true));
    EXPECT_TRUE(recorder->strokes.empty());
    EXPECT_TRUE(errors.empty());
}

// The data grid's use: Alt+Down opens the list of the focused combo box.
TEST_F(SendKeysTest, AltDownOpensTheComboList)
{
    ASSERT_TRUE(Focus(combo));
    EXPECT_TRUE(SendKeys(QStringLiteral("%{Down}"), false));
    QApplication::processEvents();
    ASSERT_NE(combo->view(), nullptr);
    EXPECT_TRUE(combo->view()->isVisible());
    // Closes the popup so that it does not stay open past the test.
    combo->hidePopup();
}

TEST(SendKeysDefaultErrorTest, ErrorGoesToTheTraceLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The paths are global, so they are saved here and put back before the first ASSERT that could
    // leave the test early.
    const TAppPaths saved = AppPaths();
    SetAppPaths(AppPathsFor(dir.filePath(QStringLiteral("Varnhold"))));

    EXPECT_TRUE(SendKeys(QStringLiteral("{FOO}"), true));

    // Has to read LogFileName before the saved paths return, or it would open the log of the
    // normal location.
    QFile log(AppPaths().LogFileName);
    SetAppPaths(saved);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    // Title and message are joined by a colon; contains() leaves room for whatever else the log
    // holds.
    EXPECT_TRUE(logText.contains(QStringLiteral("SendKeys: Invalid Key Name")));
}

} // namespace
