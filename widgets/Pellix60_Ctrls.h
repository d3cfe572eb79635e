#pragma once

// The library's plain 6.0 bilingual controls: a check box that can enable a dependent control,
// keep its state in a data store and move the focus on with Enter; a bitmap button with a hot
// key and a control that gets the focus after a click, also with a data action; and a colour
// button painted with its own face, text and hover colours that can drop a menu down. Each keeps
// an Arabic and an English caption and font (the English font starts bold) and can mirror its
// left and right anchors with the reading order.

#include "core/Pellix60_Classes.h"
#include "data/DataSource.h"
#include "widgets/Pellix11_Controls.h"

#include <QCheckBox>
#include <QColor>
#include <QFlags>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

// The version text the three controls report.
inline constexpr const char *kPellix60CtrlsAbout = "v7.XE.2013-10-21";

// ---------------------------------------------------------------------------------------------
// Anchors
// ---------------------------------------------------------------------------------------------

// The sides of its parent a control keeps its distance to, for screens that place controls by
// hand (layouts mirror themselves).
enum TxAnchorKind { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
Q_DECLARE_FLAGS(TxAnchors, TxAnchorKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TxAnchors)

// The anchors for the other reading direction: a control anchored on exactly one of left and
// right is anchored on the other one; anchored on both or neither, it keeps its anchors.
TxAnchors MirroredAnchors(TxAnchors anchors);

// The anchors of a control as they stand in its current reading direction. With ChangeAnchors
// on, a switch between right-to-left and any other reading order mirrors them; switching to the
// same direction again changes nothing.
class TxMirroredAnchors
{
public:
    TxAnchors Anchors() const { return m_anchors; }
    // The anchors meant for the control's current reading direction.
    void SetAnchors(TxAnchors anchors);
    bool ChangeAnchors() const { return m_changeAnchors; }
    void SetChangeAnchors(bool on) { m_changeAnchors = on; }

protected:
    explicit TxMirroredAnchors(const QWidget *self);
    void FollowReadingOrder(TBiDiMode mode);

private:
    const QWidget *m_self;
    TxAnchors m_anchors = akLeft | akTop;
    bool m_changeAnchors = true;
    bool m_rightToLeft = false;
};

// ---------------------------------------------------------------------------------------------
// Tx60CheckBox
// ---------------------------------------------------------------------------------------------

// A check box whose caption and font switch with the reading order when the caption of the new
// language is not blank (the mixed orders change nothing). Enter moves the focus to the next
// control without toggling the box. The linked control's enabled state follows the box's
// checked state, also when it changes in code.
class Tx60CheckBox : public QCheckBox, public TxBiPairControl, public TxMirroredAnchors
{
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)

public:
    explicit Tx60CheckBox(QWidget *parent = nullptr);

    QString About() const { return QString::fromLatin1(kPellix60CtrlsAbout); }
    void SetAbout(const QString &) {}

    // Assigning a control applies the checked state to it at once; a destroyed control is
    // forgotten.
    QWidget *Control() const { return m_linked.Control(); }
    void SetControl(QWidget *control) { m_linked.SetControl(control); }

    // Registers the box's "Checked" property with the store (its errors are the store's); a
    // destroyed store is forgotten.
    Tx60DataStore *DataStore() const { return m_dataStore; }
    void SetDataStore(Tx60DataStore *store);

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TxLinkedControl m_linked{this};
    QPointer<Tx60DataStore> m_dataStore;
};

// ---------------------------------------------------------------------------------------------
// Tx60BitBtn
// ---------------------------------------------------------------------------------------------

// A bitmap button (modal result, glyph side following the reading order, hot key: see
// Tx11BitBtn). Caption and font switch only when both captions are non-blank; the hint stays.
// After the click handlers, FocusControl (when set and still there) takes the focus; not after
// a click whose handler raised (OnClick), which leaves the focus where the handler put it.
class Tx60BitBtn : public Tx11CustomBitBtn, public TxMirroredAnchors
{
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)

public:
    explicit Tx60BitBtn(QWidget *parent = nullptr);

    QString About() const { return QString::fromLatin1(kPellix60CtrlsAbout); }
    void SetAbout(const QString &) {}

    QWidget *FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget *control) { m_focusControl = control; }

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void AfterClickHandlers() override;
    // Whether a click ends with the focus on FocusControl.
    virtual bool FocusesAfterClick() const { return true; }

private:
    QPointer<QWidget> m_focusControl;
};

// ---------------------------------------------------------------------------------------------
// Tx60ColorButton
// ---------------------------------------------------------------------------------------------

// The rectangle a colour button fills with its face colour inside the item rectangle: less 1
// for the dark frame of a default or focused button; then, down, less 1 for the shadow frame and
// moved 1 right and down; up, less 2 for the raised frame.
QRect ColorButtonFaceRect(const QRect &item, bool framed, bool down);

// A push button painted with BackColor, ForeColor and HoverColor: while the pointer is over it
// the face shows HoverColor and the colour it had comes back when the pointer leaves. A click
// first takes the focus from the form's focused control (so that an editor finishes its
// editing), then shows the popup menu under the button when one is set, else clicks once
// (handlers, then the modal result). The hot key does the same. Caption and font switch only
// when both captions are non-blank. FocusControl is kept for the form's code.
class Tx60ColorButton : public Tx11CustomBitBtn, public TxMirroredAnchors
{
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)

public:
    explicit Tx60ColorButton(QWidget *parent = nullptr);

    QString About() const { return QString::fromLatin1(kPellix60CtrlsAbout); }
    void SetAbout(const QString &) {}

    const QColor &BackColor() const { return m_backColor; }
    void SetBackColor(const QColor &color);
    const QColor &ForeColor() const { return m_foreColor; }
    void SetForeColor(const QColor &color);
    const QColor &HoverColor() const { return m_hoverColor; }
    void SetHoverColor(const QColor &color);

    QWidget *FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget *control) { m_focusControl = control; }

    void Click();

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void HotKeyPressed() override { Click(); }
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_backColor;
    QColor m_foreColor;
    QColor m_hoverColor;
    QColor m_savedBackColor;
    bool m_hovering = false;
    QPointer<QWidget> m_focusControl;
};

// ---------------------------------------------------------------------------------------------
// Tx60DBBitBtn
// ---------------------------------------------------------------------------------------------

class Tx60StateLink;

// The 6.0 bitmap button with a data action. Loaded() disables it; from then on each change of its
// data source's state enables it by its rule (it stays disabled without a source) without taking
// the source's own OnStateChange, which stays the form's; either end going away unlinks them. A
// click runs the action (Add inserts before the current row); a failure is shown in the error box
// (ShowErrorBox) and leaves the data set as the failed call left it (a failed Cancel is ignored);
// then, unless the action closed the window, FocusControl takes the focus.
class Tx60DBBitBtn : public Tx60BitBtn
{
    Q_OBJECT

public:
    enum TxActionType {
        at_UserOnClick, // OnClick
        at_Save,
        at_Cancel,
        at_Add, // Insert
        at_Edit,
        at_Delete,
        at_CloseForm, // closes the button's window
        at_First,
        at_Prior,
        at_Next,
        at_Last
    };
    enum TxEnabledWhenType { Editing, Browsing, BrowsingNotEmpty };

    explicit Tx60DBBitBtn(QWidget *parent = nullptr);
    ~Tx60DBBitBtn() override;

    // Editing: in edit or insert; Browsing: browsing; BrowsingNotEmpty: browsing with rows.
    static bool StateEnabled(TxEnabledWhenType when, TDataSetState state, int recordCount);
    // Editing for save and cancel, BrowsingNotEmpty for delete, Browsing for the rest;
    // at_UserOnClick keeps the current rule.
    static TxEnabledWhenType EnabledWhenForAction(TxActionType action, TxEnabledWhenType current);
    // Runs the action on the data set (nothing without one); raises what the data set raises.
    static void RunDataAction(TxActionType action, TDataSet *dataSet);

    // Read when Loaded() links the button to it.
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source) { m_dataSource = source; }
    TxEnabledWhenType EnabledWhen() const { return m_enabledWhen; }
    void SetEnabledWhen(TxEnabledWhenType when) { m_enabledWhen = when; }
    // Also sets EnabledWhen (EnabledWhenForAction).
    TxActionType DataAction() const { return m_dataAction; }
    void SetDataAction(TxActionType action);

    // The button's own click for at_UserOnClick.
    std::function<void()> OnClick;

    // Ends the set-up: disabled, then linked to the data source, whose next state change
    // enables the button by its rule (an open data set's state now does not).
    void Loaded();

protected:
    // Not when the click closed the window.
    bool FocusesAfterClick() const override { return !m_closed; }

private:
    friend class Tx60StateLink;
    void StateChanged(TDataSetState state);
    void ActionHandler();

    TDataSource *m_dataSource = nullptr;
    TxEnabledWhenType m_enabledWhen = Editing;
    TxActionType m_dataAction = at_UserOnClick;
    std::unique_ptr<Tx60StateLink> m_link;
    bool m_closed = false;
};
