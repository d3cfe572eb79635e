#pragma once

// Typing keys into the program's focused widget from a short text in a key language:
//
//   + ^ %          hold Shift, Ctrl or Alt down until after the next key (or group)
//   ( ... )        a group: the held modifiers stay down until ")"
//   ~              Enter
//   {NAME}         a named key (BS, BKSP, BACKSPACE, BREAK, CAPSLOCK, CLEAR, DEL, DELETE, DOWN,
//                  END, ENTER, ESC, ESCAPE, F1-F16, HELP, HOME, INS, LEFT, NUMLOCK, PGDN, PGUP,
//                  PRTSC, RIGHT, SCROLLLOCK, TAB, UP); names are read in capitals and cut to
//                  20 characters
//   {NAME count}   the named key pressed count times
//   {{}  {}}       the characters "{" and "}"
//   anything else  the character, typed with Shift when it is a capital letter
//
// The keys reach only this program's own widgets, as key events; NUMLOCK changes nothing.

#include <QList>
#include <QString>

#include <functional>

// One key event: a Qt::Key value going down or up, the modifiers in force once it has happened,
// and the text it types.
struct TKeyStroke
{
    int key = 0;
    bool down = true;
    Qt::KeyboardModifiers modifiers;
    QString text;

    bool operator==(const TKeyStroke &other) const = default;
};

// A problem met while reading the key text: its message, and the number of strokes that come
// before it, so that it is reported at the point where it happened.
struct TKeyScriptError
{
    qsizetype before = 0;
    QString message;

    bool operator==(const TKeyScriptError &other) const = default;
};

// The key events a text stands for. `complete` is false when reading stopped early (a "{"
// without its "}", a count that is not a number); the strokes then end with the release of
// the held modifiers.
struct TKeyScript
{
    QList<TKeyStroke> strokes;
    QList<TKeyScriptError> errors;
    bool complete = true;
};

// Reads a text of the key language. Unknown names ("Invalid Key Name") and characters no key
// can type ("Invalid KeyName") are left out and reading goes on; a "{" without "}" ("No Close")
// and a count that is not a number stop it. Modifiers held at the end are always released.
TKeyScript ParseKeyScript(const QString &keys);

// Delivers the strokes as key events to the focused widget of the moment, and reports the
// errors in order between them. With `wait` each event is handled before the next one is
// sent; otherwise the events are queued and the focused widget is looked up when each one is
// handled. Without a focused widget the events go nowhere.
void DeliverKeyScript(const TKeyScript &script, bool wait);

// Types the keys into the focused widget. True when the whole text was sent; false for an empty
// text and when reading stopped early (see ParseKeyScript). Problems are reported through the
// error hook with the title "SendKeys".
bool SendKeys(const QString &keys, bool wait);

// Where SendKeys reports its problems. The default writes them to the trace log and stderr; an
// empty hook restores the default.
using SendKeysErrorHook = std::function<void(const QString &title, const QString &text)>;
void SetSendKeysErrorHook(SendKeysErrorHook hook);
