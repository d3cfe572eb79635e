#pragma once

// The bilingual standard buttons (see widgets/Pellix11_Controls.h): the radio button with its
// linked control, the speed button and the bit buttons with their modal result.

#include "widgets/Pellix11_Controls_Pairs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QToolButton>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Buttons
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
