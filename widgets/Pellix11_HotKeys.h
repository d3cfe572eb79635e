#pragma once

// The hot keys of buttons. Every form has one registry that the buttons on it with a hot key
// join (when the key is set, whether the button was built with its form or later in code) and
// leave (when they are destroyed or their key is cleared). A key pressed anywhere in a form is
// offered to the form's registry before any widget sees it, ahead of a dialog's Enter and Esc
// handling, line edits and menu shortcuts:
//  - the buttons are asked newest first;
//  - a disabled button (or one inside a disabled container) passes the key on to older entries
//    and then to the widgets;
//  - the first enabled button with the key runs its action and the key is consumed.
// An Esc held down counts once: its repeats reach no widget of any window, so that it closes
// the window it was pressed in and not each window the keyboard goes to after it.
// A button that is hidden but enabled still answers its key, so a replaced button should be
// disabled as well as hidden. A button that is not on a form (a window of its own) is skipped.
// The form of a widget is ParentForm (widgets/Pellix11_Form.h): the nearest widget carrying a
// Tx11Form, else the window.

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>

#include <functional>

class QWidget;

class TxHotKeys
{
public:
    using Action = std::function<void()>;

    // The button joins its form's registry with the key (its first key combination) and the
    // action run when the key is pressed. A button already in the registry keeps its place and
    // gets the new key and action. An empty key leaves the registry.
    static void Join(QWidget *button, const QKeySequence &key, Action action);
    static void Leave(QWidget *button);

    // Offers a key press to the registry of the receiver's form: runs the action of the newest
    // enabled button with the key and returns true, or returns false when none answers. An
    // error raised by the action is shown (the silent abort is dropped); the key is still
    // consumed.
    static bool Dispatch(QWidget *receiver, QKeyCombination key);

    // The buttons in the registry of a form, newest first.
    static QList<QWidget *> Buttons(const QWidget *form);
};

// The key as the registry compares it: the keypad's Enter is Enter, and the keypad and
// keyboard-group flags are dropped.
QKeyCombination NormalizedHotKey(QKeyCombination key);
