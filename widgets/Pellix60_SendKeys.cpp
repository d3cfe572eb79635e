#include "widgets/Pellix60_SendKeys.h"

#include "core/Pellix11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWidget>

#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("SendKeys");
const QString kInvalidKeyName = QStringLiteral("Invalid Key Name");
const QString kInvalidCharacter = QStringLiteral("Invalid KeyName");
const QString kNoClose = QStringLiteral("No Close");

constexpr qsizetype kMaxKeyNameLength = 20;

// The key NUMLOCK names: accepted, but it sends nothing.
constexpr int kNoEventKey = Qt::Key_NumLock;

struct NamedKey
{
    const char *name;
    int key;
};

constexpr NamedKey kNamedKeys[] = {
    {"BKSP", Qt::Key_Backspace},
    {"BS", Qt::Key_Backspace},
    {"BACKSPACE", Qt::Key_Backspace},
    {"BREAK", Qt::Key_Cancel},
    {"CAPSLOCK", Qt::Key_CapsLock},
    {"CLEAR", Qt::Key_Clear},
    {"DEL", Qt::Key_Delete},
    {"DELETE", Qt::Key_Delete},
    {"DOWN", Qt::Key_Down},
    {"END", Qt::Key_End},
    {"ENTER", Qt::Key_Return},
    {"ESC", Qt::Key_Escape},
    {"ESCAPE", Qt::Key_Escape},
    {"HELP", Qt::Key_Help},
    {"HOME", Qt::Key_Home},
    {"INS", Qt::Key_Insert},
    {"LEFT", Qt::Key_Left},
    {"NUMLOCK", kNoEventKey},
    {"PGDN", Qt::Key_PageDown},
    {"PGUP", Qt::Key_PageUp},
    {"PRTSC", Qt::Key_Print},
    {"RIGHT", Qt::Key_Right},
    {"SCROLLLOCK", Qt::Key_ScrollLock},
    {"TAB", Qt::Key_Tab},
    {"UP", Qt::Key_Up},
};

// The key for an upper-case name, 0 when there is none. F1 to F16 are read here too.
int KeyForName(const QString &name)
{
    for (const NamedKey &entry : kNamedKeys) {
        if (name == QLatin1String(entry.name))
            return entry.key;
    }
    static const QRegularExpression functionKey(QStringLiteral("^F([1-9]|1[0-6])$"));
    const QRegularExpressionMatch match = functionKey.match(name);
    if (match.hasMatch())
        return Qt::Key_F1 + match.captured(1).toInt() - 1;
    return 0;
}

// The text a key types, as the keyboard gives it for these keys.
QString TextOfKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    default:
        return QString();
    }
}

// Letters a-z become A-Z; nothing else changes.
QString AsciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

// The control characters that have a key of their own.
int KeyForControl(char32_t c)
{
    switch (c) {
    case U'\t':
        return Qt::Key_Tab;
    case U'\r':
    case U'\n':
        return Qt::Key_Return;
    case U'\b':
        return Qt::Key_Backspace;
    case U'\x1b':
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

struct ModifierKey
{
    Qt::KeyboardModifier modifier;
    int key;
};

// Also the order in which modifiers are pressed and released.
constexpr ModifierKey kModifierKeys[] = {
    {Qt::ShiftModifier, Qt::Key_Shift},
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::AltModifier, Qt::Key_Alt},
};

// Turns the items of a key text into strokes, keeping track of which modifiers are down.
class ScriptBuilder
{
public:
    // "+", "^", "%": press the modifier and keep it down until the next key or ")".
    void hold(Qt::KeyboardModifier modifier)
    {
        if (m_held.testFlag(modifier))
            return;
        m_held |= modifier;
        press(modifier);
    }

    void openGroup() { m_inGroup = true; }

    void closeGroup()
    {
        m_inGroup = false;
        releaseHeld();
    }

    // Called after each key item: outside a group the held modifiers go up.
    void keyDone()
    {
        if (!m_inGroup)
            releaseHeld();
    }

    // Presses and releases the key count times, with the modifiers it needs beyond the held
    // ones pressed around each press.
    void tap(int key, const QString &text, int count = 1, Qt::KeyboardModifiers needed = Qt::NoModifier)
    {
        for (int i = 0; i < count; ++i) {
            const Qt::KeyboardModifiers extra = needed & ~m_down;
            forEachModifier(extra, [this](Qt::KeyboardModifier m) { press(m); });
            stroke(key, true, typedText(text));
            stroke(key, false, typedText(text));
            forEachModifier(extra, [this](Qt::KeyboardModifier m) { release(m); });
        }
    }

    // Types one character (a whole surrogate pair), or reports that no key types it.
    void typeCharacter(const QString &character)
    {
        const char32_t c = character.toUcs4().value(0);
        const bool lonePart = character.size() == 1 && character.front().isSurrogate();
        if (const int control = KeyForControl(c)) {
            tap(control, TextOfKey(control));
        } else if (lonePart || QChar::category(c) == QChar::Other_Control) {
            error(kInvalidCharacter);
        } else {
            const Qt::KeyboardModifiers needed = QChar::isUpper(c) ? Qt::ShiftModifier : Qt::NoModifier;
            tap(int(QChar::toUpper(c)), character, 1, needed);
        }
    }

    void error(const QString &message) { m_script.errors.append({m_script.strokes.size(), message}); }

    // Ends the text: whatever is still held goes up, an open group included.
    TKeyScript finish(bool complete)
    {
        m_inGroup = false;
        releaseHeld();
        m_script.complete = complete;
        return m_script;
    }

private:
    template <typename F>
    static void forEachModifier(Qt::KeyboardModifiers set, F f)
    {
        for (const ModifierKey &m : kModifierKeys) {
            if (set.testFlag(m.modifier))
                f(m.modifier);
        }
    }

    static int keyOf(Qt::KeyboardModifier modifier)
    {
        for (const ModifierKey &m : kModifierKeys) {
            if (m.modifier == modifier)
                return m.key;
        }
        return 0;
    }

    void press(Qt::KeyboardModifier modifier)
    {
        m_down |= modifier;
        stroke(keyOf(modifier), true, QString());
    }

    void release(Qt::KeyboardModifier modifier)
    {
        m_down &= ~Qt::KeyboardModifiers(modifier);
        stroke(keyOf(modifier), false, QString());
    }

    void releaseHeld()
    {
        const Qt::KeyboardModifiers held = m_held;
        m_held = Qt::NoModifier;
        forEachModifier(held, [this](Qt::KeyboardModifier m) { release(m); });
    }

    // With Shift down a letter types its capital.
    QString typedText(const QString &text) const
    {
        const QList<uint> codes = text.toUcs4();
        if (!m_down.testFlag(Qt::ShiftModifier) || codes.size() != 1)
            return text;
        const char32_t upper = QChar::toUpper(char32_t(codes.front()));
        return QString::fromUcs4(&upper, 1);
    }

    void stroke(int key, bool down, const QString &text) { m_script.strokes.append({key, down, m_down, text}); }

    TKeyScript m_script;
    Qt::KeyboardModifiers m_held;
    Qt::KeyboardModifiers m_down;
    bool m_inGroup = false;
};

// The text between "{" and its "}". "{}}" stands for "}", so a "}" right after the "{" belongs
// to the name when another follows. Returns false when there is no closing brace; `pos` is then
// left where it was, else it is moved past the "}".
bool CutBraced(const QString &keys, qsizetype &pos, QString &inner)
{
    const qsizetype start = pos + 1;
    qsizetype close;
    if (keys.mid(start, 2) == QLatin1String("}}"))
        close = start + 1;
    else
        close = keys.indexOf(u'}', start);
    if (close < 0)
        return false;
    inner = keys.mid(start, close - start);
    pos = close + 1;
    return true;
}

// A braced item: a brace character, or a name with an optional count. False when the count is
// not a number, which ends the text.
bool AddBraced(ScriptBuilder &builder, const QString &inner)
{
    if (inner == QLatin1String("{") || inner == QLatin1String("}")) {
        builder.typeCharacter(inner);
        return true;
    }
    const qsizetype space = inner.indexOf(u' ');
    const QString fullName = space < 0 ? inner : inner.left(space);
    const QString name = AsciiUpper(fullName.left(kMaxKeyNameLength));
    const int key = KeyForName(name);
    if (key == 0) {
        builder.error(kInvalidKeyName);
        return true;
    }
    int count = 1;
    if (space >= 0) {
        const QString countText = inner.mid(space + 1);
        bool ok = false;
        count = countText.toInt(&ok);
        if (!ok) {
            builder.error(
                BiText(QStringLiteral("'%1' ليس عددا صحيحا"), QStringLiteral("'%1' is not a valid integer value"))
                    .arg(countText));
            return false;
        }
    }
    if (key != kNoEventKey)
        builder.tap(key, TextOfKey(key), count);
    return true;
}

// The next character of the text, a whole surrogate pair when there is one.
QString NextCharacter(const QString &keys, qsizetype pos)
{
    const bool pair = keys.at(pos).isHighSurrogate() && pos + 1 < keys.size() && keys.at(pos + 1).isLowSurrogate();
    return keys.mid(pos, pair ? 2 : 1);
}

SendKeysErrorHook &ErrorHook()
{
    static SendKeysErrorHook hook;
    return hook;
}

void ReportError(const QString &message)
{
    if (ErrorHook()) {
        ErrorHook()(kTitle, message);
        return;
    }
    const QString line = kTitle + QStringLiteral(": ") + message;
    WriteLog(line);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// QKeyEvent::modifiers() flips the modifier a modifier key stands for (a keyboard reports the
// state before such a key), so the event is built with the state before the stroke.
Qt::KeyboardModifiers StateBefore(const TKeyStroke &stroke)
{
    for (const ModifierKey &m : kModifierKeys) {
        if (m.key == stroke.key)
            return stroke.modifiers ^ m.modifier;
    }
    return stroke.modifiers;
}

void Deliver(const TKeyStroke &stroke, bool wait)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    const QEvent::Type type = stroke.down ? QEvent::KeyPress : QEvent::KeyRelease;
    if (wait) {
        QKeyEvent event(type, stroke.key, StateBefore(stroke), stroke.text);
        QCoreApplication::sendEvent(target, &event);
    } else {
        QCoreApplication::postEvent(target, new QKeyEvent(type, stroke.key, StateBefore(stroke), stroke.text));
    }
}

} // namespace

TKeyScript ParseKeyScript(const QString &keys)
{
    ScriptBuilder builder;
    qsizetype pos = 0;
    while (pos < keys.size()) {
        const QChar c = keys.at(pos);
        if (c == u'+' || c == u'^' || c == u'%') {
            builder.hold(c == u'+' ? Qt::ShiftModifier : c == u'^' ? Qt::ControlModifier : Qt::AltModifier);
            ++pos;
        } else if (c == u'(') {
            builder.openGroup();
            ++pos;
        } else if (c == u')') {
            builder.closeGroup();
            ++pos;
        } else if (c == u'~') {
            builder.tap(Qt::Key_Return, TextOfKey(Qt::Key_Return));
            builder.keyDone();
            ++pos;
        } else if (c == u'{') {
            QString inner;
            if (!CutBraced(keys, pos, inner)) {
                builder.error(kNoClose);
                return builder.finish(false);
            }
            if (!AddBraced(builder, inner))
                return builder.finish(false);
            builder.keyDone();
        } else {
            const QString character = NextCharacter(keys, pos);
            builder.typeCharacter(character);
            builder.keyDone();
            pos += character.size();
        }
    }
    return builder.finish(true);
}

void DeliverKeyScript(const TKeyScript &script, bool wait)
{
    qsizetype nextError = 0;
    const auto reportErrorsBefore = [&](qsizetype strokeIndex) {
        while (nextError < script.errors.size() && script.errors.at(nextError).before <= strokeIndex)
            ReportError(script.errors.at(nextError++).message);
    };
    for (qsizetype i = 0; i < script.strokes.size(); ++i) {
        reportErrorsBefore(i);
        Deliver(script.strokes.at(i), wait);
    }
    reportErrorsBefore(script.strokes.size());
}

bool SendKeys(const QString &keys, bool wait)
{
    if (keys.isEmpty())
        return false;
    const TKeyScript script = ParseKeyScript(keys);
    DeliverKeyScript(script, wait);
    return script.complete;
}

void SetSendKeysErrorHook(SendKeysErrorHook hook)
{
    ErrorHook() = std::move(hook);
}
