#pragma once

// The bilingual standard controls. Each keeps an Arabic and an English caption and font (and,
// for buttons, hint) and shows the member of each pair that matches its reading order
// (widgets/Pellix11_ReadingOrder.h). A form switches language through its Tx11Form, which sets the
// form's reading order; every control that follows it then swaps its caption, font and hint.
//
// Pair setters: SetCaption_a, SetFont_a and SetHint_a store the value and show it at once when
// the control reads right-to-left; the _e setters when it reads any other way.
//
// A reading-order switch shows, by the table:
//   right-to-left: caption and font _a, when the caption _a is not blank; buttons: hint _a
//   left-to-right: caption and font _e, when the caption _e is not blank; buttons: hint _e
//   the mixed orders: nothing (radio button, tab sheet, speed and bit button), or as
//   left-to-right (group box and the members built on TxMixedOrder::AsLeftToRight)
// A blank caption (empty or spaces only) leaves the caption and font in place; a button's
// hint is set even when blank.

#include "widgets/Pellix11_ReadingOrder.h"

#include <QAbstractButton>
#include <QFont>
#include <QGroupBox>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <optional>

// ---------------------------------------------------------------------------------------------
// The pair rules
// ---------------------------------------------------------------------------------------------

// What the mixed reading orders (right-to-left without alignment, right-to-left reading only)
// do to a control.
enum class TxMixedOrder { Ignore, AsLeftToRight };

struct TxBiPairs
{
    QString Caption_a;
    QString Caption_e;
    QFont Font_a;
    QFont Font_e;
    QString Hint_a;
    QString Hint_e;
};

// What a reading-order switch puts on a control; an empty member is left as it is.
struct TxPairChoice
{
    std::optional<QString> caption;
    std::optional<QFont> font;
    std::optional<QString> hint;
};

// The table above. withHints: the control is a button.
TxPairChoice ChoosePair(const TxBiPairs &pairs, TBiDiMode mode, TxMixedOrder mixed, bool withHints);

// ---------------------------------------------------------------------------------------------
// The shared pair behaviour
// ---------------------------------------------------------------------------------------------

// The caption and font pairs of a bilingual control. A member derives from its Qt widget and
// from this class, shows captions through ShowCaption and passes its changeEvent here, so that
// it also follows a reading order it gets from a new parent.
class TxBiPairControl : public TxBiDiAware
{
public:
    TxBiPairControl(const TxBiPairControl &) = delete;
    TxBiPairControl &operator=(const TxBiPairControl &) = delete;

    const QString &Caption_a() const { return m_pairs.Caption_a; }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_pairs.Caption_e; }
    void SetCaption_e(const QString &caption);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);

    // Shows the pair of the reading order by the table.
    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    // Both pair fonts start as copies of the control's font.
    TxBiPairControl(QWidget *self, TxMixedOrder mixed, bool withHints);
    ~TxBiPairControl() override = default;

    // Both pair fonts become copies of the control's current font (after a member changed its
    // default font).
    void ResetPairFonts();
    // Call from the member's changeEvent: a new layout direction from the parent is a new
    // reading order.
    void PairChangeEvent(const QEvent *event);
    // Puts the caption on the control.
    virtual void ShowCaption(const QString &caption) = 0;

    QWidget *Self() const { return m_self; }
    bool ReadsRightToLeft() const { return BiDiModeOf(m_self) == bdRightToLeft; }
    void ApplyFont(const QFont &font);
    TxBiPairs m_pairs;

private:
    QWidget *m_self;
    TxMixedOrder m_mixed;
    bool m_withHints;
};

// Buttons add the hint pair and a hot key. The hot key joins the form's registry
// (widgets/Pellix11_HotKeys.h); the button leaves it when it is destroyed.
class TxBiButton : public TxBiPairControl
{
public:
    const QString &Hint_a() const { return m_pairs.Hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_pairs.Hint_e; }
    void SetHint_e(const QString &hint);

    // An empty sequence is no hot key. When the button's hint is blank it becomes the key's text
    // (e.g. "Ctrl+D").
    const QKeySequence &HotKey() const { return m_hotKey; }
    void SetHotKey(const QKeySequence &key);

    // The menu a click shows under the button instead of clicking; nullptr for none.
    QMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu *menu) { m_popupMenu = menu; }

protected:
    TxBiButton(QWidget *self, TxMixedOrder mixed);
    ~TxBiButton() override;

    // The button's hot key was pressed on its form while it is enabled.
    virtual void HotKeyPressed() = 0;

private:
    QKeySequence m_hotKey;
    QPointer<QMenu> m_popupMenu;
};

// ---------------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------------

// A radio button whose linked control is enabled while it is checked. Each paint shows the
// pair of its reading order again, so a caption set directly does not outlive the next paint.
// The control a check or radio button enables while it is checked (the `_Control` of those
// buttons): assigning it applies the checked state at once, and every change of the state
// (also a sibling radio button unchecking this one) is applied again. A destroyed control is
// forgotten.
class TxLinkedControl
{
public:
    explicit TxLinkedControl(QAbstractButton *button);

    QWidget *Control() const { return m_control; }
    void SetControl(QWidget *control);

private:
    QAbstractButton *m_button;
    QPointer<QWidget> m_control;
};

class Tx11RadioButton : public QRadioButton, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11RadioButton(QWidget *parent = nullptr);

    // The linked control takes the button's checked state as its enabled state now and at
    // every change (also when checking a sibling unchecks this one). A destroyed control is
    // skipped.
    QWidget *Control() const { return m_linked.Control(); }
    void SetControl(QWidget *control) { m_linked.SetControl(control); }

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TxLinkedControl m_linked{this};
};

// A group box; its title is the caption. The mixed orders act as left-to-right.
class Tx11GroupBox : public QGroupBox, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11GroupBox(QWidget *parent = nullptr);

protected:
    void ShowCaption(const QString &caption) override { setTitle(caption); }
    void changeEvent(QEvent *event) override;
};

// A flat button with the hand cursor. Before a click it takes the focus from the focused
// control of its form, so that an editor finishes its editing (focus out, editingFinished)
// before the click runs.
class Tx11SpeedButton : public QToolButton, public TxBiButton
{
    Q_OBJECT

public:
    explicit Tx11SpeedButton(QWidget *parent = nullptr);

    // What the mouse and the hot key do: take the focus away, then show the popup menu or click.
    void Click();

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void HotKeyPressed() override { Click(); }
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void focusOff();
};

// Where a bit button's glyph stands in left-to-right reading; right-to-left mirrors it.
enum TxGlyphLayout { blGlyphLeft, blGlyphRight };

// A push button with the hand cursor, a glyph (its icon) whose side follows the reading order,
// and a modal result. The modal result closes the button's dialog (QDialog::done) after the
// click handlers have run; a handler that raises (for instance the silent abort after an error
// message) keeps the dialog open, and so do the close checks of the dialog's Tx11Form. The hot
// key of a button with a modal result closes the dialog the same way without raising the
// click; without one it clicks.
//
// Tx11CustomBitBtn holds that behaviour for the library's bitmap buttons; Tx11BitBtn is the
// standard member, the other bitmap buttons (skinned, 6.0) derive from the base with rules of
// their own and are no Tx11BitBtn.
class Tx11CustomBitBtn : public QPushButton, public TxBiButton
{
    Q_OBJECT

public:
    // 0 for none; otherwise the result the dialog ends with (QDialog::Accepted, or any code
    // of the form's own).
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

    TxGlyphLayout Layout() const { return m_layout; }
    void SetLayout(TxGlyphLayout layout);
    // The side the glyph is drawn on now: the layout, mirrored when the button reads
    // right-to-left. Switching to the same reading order again changes nothing.
    bool GlyphOnRight() const;

    // What the mouse does: show the popup menu, or click.
    void Click();

    // Keeps the modal result of the click under way from closing the dialog: OnClick calls it
    // when a handler raises.
    void AbortClick() { m_clickAborted = true; }

protected:
    explicit Tx11CustomBitBtn(QWidget *parent);

    void ShowCaption(const QString &caption) override { setText(caption); }
    void HotKeyPressed() override;
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void connectNotify(const QMetaMethod &signal) override;

    // What follows the click handlers, kept after every one of them; skipped for a click whose
    // handler raised (see OnClick). Here: the modal result.
    virtual void AfterClickHandlers();

private:
    void connectAfterClickHandlers();
    void applyModalResult();

    int m_modalResult = 0;
    TxGlyphLayout m_layout = blGlyphLeft;
    QMetaObject::Connection m_afterClickConnection;
    bool m_reconnecting = false;
    bool m_clickAborted = false;
};

// Connects a click handler that may raise: the silent abort after a message, or any error. The
// handler runs inside a frame of the library, so nothing it raises passes through Qt's click
// handling: Qt is built without exception support, and an error crossing its frames skips their
// clean-up (leaked guards, half-updated state). An error other than the silent abort is shown
// as the application object shows it (ShowCurrentException). On a bit button, a handler that
// raised keeps the modal result from closing the dialog for that click. Handlers connected to
// clicked by other means must not raise.
QMetaObject::Connection OnClick(QAbstractButton *button, std::function<void()> handler);

class Tx11BitBtn : public Tx11CustomBitBtn
{
    Q_OBJECT

public:
    explicit Tx11BitBtn(QWidget *parent = nullptr);
};

// A page of a Tx11PageControl; its caption is its tab's text. Default font "Microsoft Sans
// Serif" 8 pt.
class Tx11TabSheet : public QWidget, public TxBiPairControl
{
    Q_OBJECT

public:
    explicit Tx11TabSheet(QWidget *parent = nullptr);

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { ShowCaption(caption); }

protected:
    void ShowCaption(const QString &caption) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_caption;
};

// A tab widget whose pages are Tx11TabSheets.
class Tx11PageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit Tx11PageControl(QWidget *parent = nullptr);

    // Appends the page with its caption as the tab's text; returns its index.
    int AddPage(Tx11TabSheet *page);
    // nullptr when the index is out of range or the page is not a Tx11TabSheet.
    Tx11TabSheet *Page(int index) const;
    Tx11TabSheet *ActivePage() const;
};

// ---------------------------------------------------------------------------------------------
// Popup menus under a control
// ---------------------------------------------------------------------------------------------

// The top-left corner of a menu popping up under a control whose top-left corner is at anchor
// (screen coordinates): at (anchor x, anchor y + control height - 1), or for a right-to-left
// menu with its right edge at anchor x + control width.
QPoint PopupMenuPoint(const QPoint &anchor, const QSize &control, const QSize &menu, bool rightToLeft);

// Gives the menu the control's reading order and pops it up under the control (not waiting).
void PopupUnderControl(QWidget *control, QMenu *menu);
