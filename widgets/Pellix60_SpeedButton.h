#pragma once

// The flat speed button of the server's dialogs in its bilingual form: an Arabic and an English
// caption and font, a keyboard shortcut that works anywhere on its form, a control that takes
// the focus after a click, and left and right anchors that follow the language.
//
// The language switch (a new reading order from the button's form) shows the pair of the new
// order only when both captions are non-blank: left-to-right the English caption and font,
// right-to-left the Arabic ones; the mixed reading orders change nothing. With ChangeAnchors on,
// the anchors mirror as the library's other 6.0 controls do (TxMirroredAnchors): a button
// anchored on one side moves to the other one, one anchored on both sides or neither keeps them,
// and switching to the same direction again changes nothing, so two switches always bring the
// anchors back.

#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix60_Ctrls.h"

#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QToolButton>

class Tx60SpeedButton : public QToolButton, public TxBiPairControl, public TxMirroredAnchors
{
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)

public:
    // Both fonts start as copies of the button's font; the English one is then made bold. The
    // button shows the hand cursor.
    explicit Tx60SpeedButton(QWidget *parent = nullptr);
    // Leaves its form's shortcuts.
    ~Tx60SpeedButton() override;

    // The component's version text; writing it changes nothing.
    QString About() const { return QString::fromLatin1(kPellix60CtrlsAbout); }
    void SetAbout(const QString &) {}

    // The shortcut, pressed anywhere on the button's form while the button is enabled, clicks
    // the button and goes no further; the button set up last sees every key first. An empty
    // sequence is none. When the button's hint (tooltip) is blank it becomes the key's text.
    const QKeySequence &HotKey() const { return m_hotKey; }
    void SetHotKey(const QKeySequence &key);

    // The control that gets the focus after each click; nullptr for none. A control that is
    // destroyed is forgotten.
    QWidget *FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget *control) { m_focusControl = control; }

    // Clicks the button (its clicked handlers run), then focuses the focus control.
    void Click();

    // The reading order was set: shows the pair of the order and mirrors the anchors.
    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Runs the platform's click handling, then focuses the focus control when it clicked.
    template <class Handler>
    void ClickThen(Handler handler);
    void FocusAfterClick();
    void ShowPair(TBiDiMode mode);

    QKeySequence m_hotKey;
    QPointer<QWidget> m_focusControl;
    bool m_clicked = false;
};
