#pragma once

// The skinned bilingual buttons and panels: the screens' caption bars and tool bars (gradient
// panels), the main and login forms' buttons and the cash books' search button. Each keeps an
// Arabic and an English caption, hint and font beside the visible ones and shows one set when
// its reading order changes (widgets/Pellix11_Controls.h). Buttons switch caption and hint but keep
// their font; panels switch caption and font but keep their hint. Only right-to-left and
// left-to-right switch anything; the mixed orders change nothing. A blank caption (empty or
// spaces and control characters only) never replaces the shown caption (nor, for panels, the
// font); a button's hint is replaced even by a blank one.
//
// The data-action buttons (TsDBSpeedButtonMod, TsDBButtonMod) add a data set operation to a
// click and enable themselves from the data set's state; the protocol they share with the
// library's own data buttons (widgets/Pellix11_dbControls.h) is here, its rules as functions
// that need no window.
//
// Skins are style sheets. Every control carries its skin section as the dynamic property
// "skinSection" (e.g. QPushButton[skinSection="BUTTON_HUGE"] in a skin's sheet), and the look
// the appearance settings give it (colours, gradient, hover colour, corner radius) is a
// TxSkinLook that overrides the skin for that control.

#include "data/DataSource.h"
#include "widgets/Pellix11_Controls.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QKeySequence>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Skin look
// ---------------------------------------------------------------------------------------------

// An invalid colour or a radius of 0 leaves that part to the skin.
struct TxSkinLook
{
    QColor color; // face or background
    QColor gradientFrom; // with gradientTo: a gradient from top to bottom in place of the colour
    QColor gradientTo;
    QColor hoverColor; // buttons: the face while the pointer is over them
    QColor textColor;
    int cornerRadius = 0;

    bool operator==(const TxSkinLook &) const = default;
    bool HasGradient() const { return gradientFrom.isValid() && gradientTo.isValid(); }
};

// The style sheet rules that give widgets matching the selector the look; empty when the look
// sets nothing.
QString SkinStyleSheet(const QString &selector, const TxSkinLook &look);

// The skin section and look of a skinned control.
class TxSkinned
{
public:
    TxSkinned(const TxSkinned &) = delete;
    TxSkinned &operator=(const TxSkinned &) = delete;

    const QString &SkinSection() const { return m_section; }
    void SetSkinSection(const QString &section);
    const TxSkinLook &SkinLook() const { return m_look; }
    void SetSkinLook(const TxSkinLook &look);

protected:
    // sheet: the look is applied as the control's own style sheet (buttons); otherwise the
    // control paints it (panels).
    TxSkinned(QWidget *self, const QString &section, bool sheet);
    virtual ~TxSkinned() = default;

private:
    void applyLook();

    QWidget *m_self;
    QString m_section;
    TxSkinLook m_look;
    bool m_sheet;
};

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

// The three buttons: a hot key (widgets/Pellix11_HotKeys.h; pressing it clicks the enabled button
// and consumes the key); SetFont_a and SetFont_e store the pair font and show it when the
// reading order matches, but a switch keeps the button's font.

// A flat-capable tool button; skin section "SPEEDBUTTON".
class TsSpeedButtonMod : public QToolButton, public TxBiButton, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsSpeedButtonMod(QWidget *parent = nullptr);

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    void ShowCaption(const QString &caption) override { setText(caption); }
    void HotKeyPressed() override { click(); }
    void changeEvent(QEvent *event) override;
};

// A bitmap button: glyph side and modal result as the library's bit button; its hot key runs
// the whole click (handlers, then the modal result). Skin section "BITBTN".
class TsBitBtnMod : public Tx11CustomBitBtn, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsBitBtnMod(QWidget *parent = nullptr);

    void BiDiModeChanged(TBiDiMode mode) override;

protected:
    TsBitBtnMod(QWidget *parent, const QString &section);
    void HotKeyPressed() override { Click(); }
};

// A push button, as the bitmap button; skin section "BUTTON_HUGE".
class TsButtonMod : public TsBitBtnMod
{
    Q_OBJECT

public:
    explicit TsButtonMod(QWidget *parent = nullptr);
};

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

// A panel with a centred caption; skin section "PANEL". Hint_a shows at once while the panel
// reads right-to-left, Hint_e in any other order; Font_a shows at once while it reads
// right-to-left, Font_e only while it reads exactly left-to-right. It fills itself with the
// look's gradient or colour (else the palette's window colour) and draws the caption in the
// look's text colour (else the palette's).
class TsPanelMod : public QFrame, public TxBiDiAware, public TxSkinned
{
    Q_OBJECT

public:
    explicit TsPanelMod(QWidget *parent = nullptr);

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

    const QString &Caption_a() const { return m_pairs.Caption_a; }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_pairs.Caption_e; }
    void SetCaption_e(const QString &caption);
    const QString &Hint_a() const { return m_pairs.Hint_a; }
    void SetHint_a(const QString &hint);
    const QString &Hint_e() const { return m_pairs.Hint_e; }
    void SetHint_e(const QString &hint);
    const QFont &Font_a() const { return m_pairs.Font_a; }
    void SetFont_a(const QFont &font);
    const QFont &Font_e() const { return m_pairs.Font_e; }
    void SetFont_e(const QFont &font);

    void BiDiModeChanged(TBiDiMode mode) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    TsPanelMod(QWidget *parent, const QString &section);
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool readsRightToLeft() const;
    void applyFont(const QFont &font);

    TxBiPairs m_pairs;
    QString m_caption;
};

// The gradient panel of caption bars and tool bars; skin section "GRADIENTPANEL". Its look
// starts as a gradient from white to the button face.
class TsGradientPanelMod : public TsPanelMod
{
    Q_OBJECT

public:
    explicit TsGradientPanelMod(QWidget *parent = nullptr);
};

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

// What a data-action button does to the data set of its data source when it is clicked.
enum TxActionType {
    atUserOnClick, // the button's own click handler (OnClick)
    atSave, // Post
    atCancel, // Cancel
    atAdd, // Append
    atEdit, // Edit
    atDelete, // Delete
    atCloseForm, // closes the button's window
    atFirst,
    atPrior,
    atNext,
    atLast,
    atRefresh, // Refresh
    atApplyUpdates // ApplyUpdates(0) of a client data set
};

// When a data-action button is enabled (always only while its data source is open).
enum TxEnabledWhenType { txAllways, txEditing, txBrowsing, txBrowsingNotEmpty };

// What the enabling rule reads from a button's link and its data set.
struct TxDataLinkState
{
    bool active = false; // the data source is open
    bool canModify = false; // the data set can be modified
    bool editing = false; // the data set is in edit or insert
    bool bof = false;
    bool eof = false;
};

TxDataLinkState DataLinkState(const TDataLink &link);

// txAllways: active; txEditing: active, can modify and editing; txBrowsing: active and not
// editing; txBrowsingNotEmpty: as txBrowsing and not empty (Bof and Eof together).
bool DataButtonEnabled(TxEnabledWhenType when, const TxDataLinkState &state);

// The enabling rule an action brings with it: txEditing for save and cancel, txBrowsing for add,
// edit, close, the moves and refresh, txBrowsingNotEmpty for delete, txAllways for applying the
// updates; atUserOnClick keeps the current rule. Setting the action after the rule (as a form
// built in code does) therefore keeps a rule set by hand only on atUserOnClick buttons.
TxEnabledWhenType EnabledWhenForAction(TxActionType action, TxEnabledWhenType current);

// True for the actions after which the button applies the cached updates when asked to: the
// user's click, save, delete and the four moves.
bool ActionAppliesUpdates(TxActionType action);

// Applies the change log of a client data set (any other data set, or none, is left alone) with
// no error allowed. The change log stays when the server refuses a row; the refusal raises
// Exception with the server's messages, one a line, so that it is never taken for success.
void ApplyCachedUpdates(TDataSet *dataSet);

// What an action needs from the window side.
struct TxActionHooks
{
    std::function<void()> userClick; // atUserOnClick
    std::function<void()> closeForm; // atCloseForm
};

// Runs the action on the data set (no data set: only the user's click and the close run), then,
// with applyUpdates and a marked action, ApplyCachedUpdates. Add appends. Raises what the action
// or the apply raises; after a failed action nothing is applied.
void DoDataAction(TxActionType action, TDataSet *dataSet, bool applyUpdates, const TxActionHooks &hooks);

class TxDataActionButton;

// The link of a data-action button: the data set opening or closing runs the button's
// active-change step, every change of its rows or editing state its enabling rule. The button
// holds it, so either end going away unlinks them.
class TdsdbButtonDataLinkMod : public TDataLink
{
public:
    explicit TdsdbButtonDataLinkMod(TxDataActionButton *button) : m_button(button) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TxDataActionButton *m_button;
};

// The data-action protocol the skinned buttons and the library's own data buttons share. A
// click moves the focus off the editor first (when the button does so), so that its text
// reaches the field; then runs DoDataAction. A failure of the action or of the apply is shown
// with the library's error dialog and leaves the data set and its change log as the failed call
// left it; a failed Cancel is shown only by buttons that say so. The silent abort shows nothing.
class TxDataActionButton
{
public:
    TxDataActionButton(const TxDataActionButton &) = delete;
    TxDataActionButton &operator=(const TxDataActionButton &) = delete;

    bool ApplyUpdates() const { return m_applyUpdates; }
    void SetApplyUpdates(bool on) { m_applyUpdates = on; }
    // Not owned; a destroyed source unlinks itself. Setting it runs the active-change step.
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    TxEnabledWhenType EnabledWhen() const { return m_enabledWhen; }
    void SetEnabledWhen(TxEnabledWhenType when);
    // Also sets EnabledWhen (EnabledWhenForAction).
    TxActionType DataAction() const { return m_dataAction; }
    void SetDataAction(TxActionType action);

    // The button's own click for atUserOnClick.
    std::function<void()> OnClick;

    // Ends the set-up: the active-change step.
    void Loaded() { ActiveChangeStep(); }
    // What a click does (see above); false when the action or the apply failed.
    bool ActionStep();

    // Not active: disabled; otherwise the enabling rule.
    void ActiveChangeStep();
    void ApplyEnablingRule();

protected:
    struct Options
    {
        bool focusOff = true; // take the focus from the form's editor before acting
        bool showCancelFailure = false; // show a failed Cancel (else it is ignored)
    };
    TxDataActionButton(QAbstractButton *self, Options options);
    virtual ~TxDataActionButton() = default;

private:
    void focusOff();

    QAbstractButton *m_self;
    Options m_options;
    TdsdbButtonDataLinkMod m_link{this};
    bool m_applyUpdates = false;
    TxEnabledWhenType m_enabledWhen = txAllways;
    TxActionType m_dataAction = atUserOnClick;
};

// The tool-bar button of the list and detail screens with the data-action protocol.
class TsDBSpeedButtonMod : public TsSpeedButtonMod, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit TsDBSpeedButtonMod(QWidget *parent = nullptr);
};

// A command button of a window's tool bar, named, with its Arabic and English captions and an
// optional hot key, running the command under RunGuarded's policy (a refused right has been
// shown and ends the command there); added to the tool bar's box layout when it has one.
TsSpeedButtonMod *NewToolButton(QWidget *toolBar, const char *name, const QString &arabic, const QString &english,
                                const QKeySequence &hotKey, std::function<void()> command);

// A tool-bar button of the parent, named, with its Arabic and English captions, running the
// action on the source's data set; loaded, so it follows the data set from the start.
TsDBSpeedButtonMod *NewDBSpeedButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                                     TxActionType action, TDataSource *source);

// The push button with the data-action protocol; a modal result still closes its dialog after
// the action.
class TsDBButtonMod : public TsButtonMod, public TxDataActionButton
{
    Q_OBJECT

public:
    explicit TsDBButtonMod(QWidget *parent = nullptr);
};
