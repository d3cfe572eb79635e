#pragma once

// The single-line entry edits of the screens: fixed widths in steps, a height of 21 (more when
// the font needs it), an enabled and a disabled colour, Enter and the arrow keys moving between
// fields, and a filter of typed characters per field. Tx11Edit filters and checks integers or
// decimal numbers; Tx11EditButton adds a small "..." button inside the edit's trailing edge;
// Tx11TimeEdit takes a time of day and writes it as "HH:MM" when the field is left.

#include "widgets/Pellix11_Controls.h"

#include <QColor>
#include <QKeySequence>
#include <QLineEdit>

#include <functional>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Arithmetic and checks
// ---------------------------------------------------------------------------------------------

enum TxDataEntry { DeAnything, DeInteger, DeFloat };

// The width of a fixed-size step: 101, 205, 309, 413, 517, 621 for 1 to 6 (101 + 104 per step);
// no width for any other value (the width is free).
std::optional<int> EditFixedWidth(int fixedSize);

// True when the character typed into an edit holding the text may go in: control characters
// always (editing keys, paste); DeAnything everything; DeInteger the digits 0-9 and "-" into an
// empty edit; DeFloat as DeInteger, and "." while the text holds none.
bool EditAcceptsChar(TxDataEntry entry, const QString &text, QChar c);

// The text, trimmed, as a signed 64-bit decimal integer.
std::optional<qint64> EditIntegerValue(const QString &text);
// True when the trimmed text is a decimal number with "." as the decimal mark (an optional sign,
// digits, an optional fraction and exponent), whatever the locale.
bool IsDecimalText(const QString &text);
// True when the edit's text passes its exit check: a blank text always; otherwise a 64-bit
// integer for DeInteger, a decimal number for DeFloat.
bool EditTextValid(TxDataEntry entry, const QString &text);

// True when a character typed into a time edit holding the text may go in: digits, one "." and
// one ":" , and Backspace; no other control character (paste included).
bool TimeEditAcceptsChar(const QString &text, QChar c);

// The time a time edit's text stands for, as hours * 100 + minutes: four digits without a
// separator are HHMM ("0930" is 930); otherwise the text is cut into fields at "." or ":", the
// hours are the first two characters of the first field with a "0" put in front of a shorter
// one, the minutes the first two of the second field with a "0" put behind a shorter one, so
// "9:5" is 950 and "7" is 700. No value when a field holds anything but digits.
std::optional<int> TimeEditValue(const QString &text);
// A valid time of day: 0 to 2359 with minutes 0 to 59.
bool IsValidTimeValue(int value);
// The value as "HH:MM", four digits with leading zeros ("25:00" for 2500).
QString TimeEditText(int value);

// ---------------------------------------------------------------------------------------------
// Tx11CustomEdit
// ---------------------------------------------------------------------------------------------

// What the three edits share. The text stands at the right in a right-to-left edit and at the
// left otherwise, whatever its own direction. Up and Down without modifiers move the focus to
// the previous and next control, Enter to the next one (the key goes no further). Leaving the edit for another
// control of its window runs the edit's exit check and then OnExit (the time edit the other way
// round); switching to another window or opening a menu is not leaving it, nor is leaving for a
// control that gives up editing (SetGivesUpEditing).
// Whether the last exit check of an edit refused because the button, or its form (ParentForm)
// or the MDI window that holds the form, took the focus: the button was pressed while the edit
// held a text it refuses, the message has been shown and the focus is back in the edit, so the
// button's action should not run. Asking forgets the refusal.
bool TakeExitRefusal(const QWidget *button);
// An editor refused its text as the focus went to the taker (nullptr: the focus stayed), as an
// edit's exit check does: the refusal is for the taker (TakeExitRefusal).
void NoteExitRefusal(QWidget *taker);

// Marks a control that gives up or leaves what its form's edits hold (an editor's Cancel, its
// Exit): an edit left for it skips its exit check, whether the focus goes to the control or, as a
// window manager first hands it to the window a click activates, anywhere while the mouse is
// pressed on it. A text the edit would refuse never stands in the way of undoing or leaving it;
// the control's action decides what becomes of the typing (Cancel drops it, Exit asks).
void SetGivesUpEditing(QWidget *control);
// Whether the control, or one it lies in inside its window (a button's own parts), is so marked.
bool GivesUpEditing(const QWidget *control);

class Tx11CustomEdit : public QLineEdit
{
    Q_OBJECT

public:
    bool Readonly() const { return isReadOnly(); }
    void SetReadonly(bool on) { setReadOnly(on); }

    // 1 to 6 fix the width at EditFixedWidth; other values leave it free.
    int FixedSize() const { return m_fixedSize; }
    void SetFixedSize(int fixedSize);

    // The background shows ColorEnabled while the edit is enabled, ColorDisabled while not;
    // setting either shows at the next change of the enabled state.
    const QColor &ColorEnabled() const { return m_colorEnabled; }
    void SetColorEnabled(const QColor &color);
    const QColor &ColorDisabled() const { return m_colorDisabled; }
    void SetColorDisabled(const QColor &color);
    QColor Color() const;
    void SetColor(const QColor &color);

    // Raised when the edit is left (sender: the edit).
    std::function<void(QObject *sender)> OnExit;

protected:
    explicit Tx11CustomEdit(QWidget *parent);

    // Whether the character typed into the edit holding the text goes in.
    virtual bool AcceptsChar(const QString &text, QChar c) const = 0;
    // The edit is being left for another control: the exit check and OnExit.
    virtual void DoExit() = 0;
    // Runs a failed exit check's message: the focus comes back to the edit first, the message
    // is shown, and the focus is given back to the edit afterwards.
    void ReportExitError(const QString &arabic, const QString &english);
    // Whether Enter needs a visible window to move the focus on.
    virtual bool EnterNeedsVisibleForm() const { return true; }
    // Re-applies the fixed height (after the font or the text margins changed).
    void ApplySize();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool acceptsTyped(const QString &typed) const;
    void alignForReadingOrder();

    int m_fixedSize = 1;
    QColor m_colorEnabled;
    QColor m_colorDisabled;
    bool m_hasFocus = false;
    // How the focus left the edit for the exit check running now.
    Qt::FocusReason m_exitReason = Qt::OtherFocusReason;
};

// ---------------------------------------------------------------------------------------------
// Tx11Edit, Tx11EditButton, Tx11TimeEdit
// ---------------------------------------------------------------------------------------------

// An edit with a filter of typed characters (DataEntry). Leaving a DeInteger or DeFloat edit
// whose text does not convert shows "Incorrect number." (Arabic "الرقم غير صحيح.") and gives it
// the focus back; the text stays as it is. Defaults: width 101 (FixedSize 1), white, grey
// (15790320) while disabled, "Microsoft Sans Serif" 8 pt.
class Tx11Edit : public Tx11CustomEdit
{
    Q_OBJECT

public:
    explicit Tx11Edit(QWidget *parent = nullptr);

    TxDataEntry DataEntry() const { return m_dataEntry; }
    void SetDataEntry(TxDataEntry entry) { m_dataEntry = entry; }

    // 0 for a blank text or one that is no 64-bit integer; writing puts the number's digits.
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    // True when the text is empty or spaces only.
    bool IsEmpty() const;

protected:
    bool AcceptsChar(const QString &text, QChar c) const override;
    void DoExit() override;

private:
    TxDataEntry m_dataEntry = DeAnything;
};

class Tx11BitBtn;

// A "..." button inside an edit's trailing edge (right, or left when right-to-left); the text
// stops 2 pixels short of the button. The button takes no focus. Clicking it (or pressing its
// hot key) raises OnButtonClick with the edit as sender and gives the edit the focus, while the
// edit is enabled. The edit that carries it places it again when it is resized and when its
// reading order or style changes.
class TxEditButton
{
public:
    static constexpr int ButtonWidth = 18;

    TxEditButton(const TxEditButton &) = delete;
    TxEditButton &operator=(const TxEditButton &) = delete;

    Tx11BitBtn *Button() const { return m_button; }

    std::function<void(QObject *sender)> OnButtonClick;

    // The button's hot key: it joins the form's hot keys and presses the button.
    QKeySequence HotKey() const;
    void SetHotKey(const QKeySequence &key);

    virtual void ButtonClick();

protected:
    explicit TxEditButton(QLineEdit *edit);
    virtual ~TxEditButton() = default;

    void placeButton();

private:
    QLineEdit *m_edit;
    Tx11BitBtn *m_button;
};

// An edit with the "..." button (TxEditButton).
class Tx11EditButton : public Tx11Edit, public TxEditButton
{
    Q_OBJECT

public:
    explicit Tx11EditButton(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A time of day. Accepts digits, one "." and one ":"; on leaving it OnExit runs first, then the
// text becomes "HH:MM" (TimeEditValue). A text that is no time, or with CheckTime an invalid
// time of day (IsValidTimeValue), shows "Incorrect time." (Arabic "الوقت غير صحيح."), keeps the
// text and gives the edit the focus back.
class Tx11TimeEdit : public Tx11CustomEdit
{
    Q_OBJECT

public:
    explicit Tx11TimeEdit(QWidget *parent = nullptr);

    bool CheckTime() const { return m_checkTime; }
    void SetCheckTime(bool on) { m_checkTime = on; }

protected:
    bool AcceptsChar(const QString &text, QChar c) const override;
    void DoExit() override;
    bool EnterNeedsVisibleForm() const override { return false; }
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_checkTime = false;
};
