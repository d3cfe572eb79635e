/*
 * Implements the bilingual check box, bitmap button, colour button and data button, together with
 * the anchor mirroring they share. A reading-order switch enters each control through
 * BiDiModeChanged, which picks caption and font from the control's pairs and then passes the mode
 * to FollowReadingOrder. The data button adds two paths: a data link reports state changes that
 * set its enabled state, and a click runs a data set action before the inherited focus step. Its
 * set-up must end with Loaded(), because the link exists only from then on.
 */
#include "widgets/Pellix60_Ctrls.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix60_Widgets.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace {

// The buttons switch caption and font only when both captions are set: the pair of the new
// language, or nothing.
TxPairChoice choiceWithBothCaptions(const TxBiPairs &pairs, TBiDiMode mode)
{
    // The empty choice fails both tests in the callers, so a button with one blank caption keeps
    // the caption and font it shows.
    if (IsBlank(pairs.Caption_a) || IsBlank(pairs.Caption_e))
        return {};
    return ChoosePair(pairs, mode, TxMixedOrder::Ignore, false);
}

QFont boldened(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Anchors
// ---------------------------------------------------------------------------------------------

TxAnchors MirroredAnchors(TxAnchors anchors)
{
    const bool left = anchors.testFlag(akLeft);
    const bool right = anchors.testFlag(akRight);
    if (left == right)
        return anchors;
    // Both sides were read before either is written, so the first write cannot spoil the second.
    // Example: akLeft | akTop (0x1 | 0x2 = 0x3) becomes akTop | akRight (0x2 | 0x4 = 0x6); top and
    // bottom are never touched.
    anchors.setFlag(akLeft, right);
    anchors.setFlag(akRight, left);
    return anchors;
}

// Reads the reading order of a live widget, so a control must list its widget base before this
// class, as the controls here do.
TxMirroredAnchors::TxMirroredAnchors(const QWidget *self)
    : m_self(self),
      m_rightToLeft(BiDiModeOf(self) == bdRightToLeft)
{}

void TxMirroredAnchors::SetAnchors(TxAnchors anchors)
{
    m_anchors = anchors;
    // Ties the new anchors to the direction of this moment; with an older direction kept, the next
    // notice of the same order would mirror them wrongly.
    m_rightToLeft = BiDiModeOf(m_self) == bdRightToLeft;
}

void TxMirroredAnchors::FollowReadingOrder(TBiDiMode mode)
{
    const bool rightToLeft = mode == bdRightToLeft;
    if (rightToLeft == m_rightToLeft)
        return;
    // With ChangeAnchors off the direction below is still recorded, so turning it on later does
    // not make up for a switch that has already passed.
    if (m_changeAnchors)
        m_anchors = MirroredAnchors(m_anchors);
    m_rightToLeft = rightToLeft;
}

// ---------------------------------------------------------------------------------------------
// Tx60CheckBox
// ---------------------------------------------------------------------------------------------

Tx60CheckBox::Tx60CheckBox(QWidget *parent)
    : QCheckBox(parent),
      TxBiPairControl(this, TxMixedOrder::Ignore, false),
      TxMirroredAnchors(this)
{
    m_pairs.Font_e = boldened(m_pairs.Font_e);
}

void Tx60CheckBox::SetDataStore(Tx60DataStore *store)
{
    m_dataStore = store;
    // The text names the Q_PROPERTY declared in the header; renaming that property means changing
    // it here too.
    if (store)
        store->AddControl(this, QStringLiteral("Checked"));
}

void Tx60CheckBox::BiDiModeChanged(TBiDiMode mode)
{
    TxBiPairControl::BiDiModeChanged(mode);
    FollowReadingOrder(mode);
}

void Tx60CheckBox::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call keeps the box from acting on the key, and accepting the
    // event keeps it from the parent, where a QDialog would press its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!isWindow())
            focusNextChild();
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void Tx60CheckBox::changeEvent(QEvent *event)
{
    PairChangeEvent(event);
    QCheckBox::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx60BitBtn
// ---------------------------------------------------------------------------------------------

Tx60BitBtn::Tx60BitBtn(QWidget *parent) : Tx11CustomBitBtn(parent), TxMirroredAnchors(this)
{
    m_pairs.Font_e = boldened(m_pairs.Font_e);
}

void Tx60BitBtn::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = choiceWithBothCaptions(m_pairs, mode);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.font)
        ApplyFont(*choice.font);
    // Runs even when the choice is empty: the anchors depend on the direction alone, not on the
    // captions.
    FollowReadingOrder(mode);
}

void Tx60BitBtn::AfterClickHandlers()
{
    Tx11CustomBitBtn::AfterClickHandlers();
    // Read after the base call, since the QPointer turns null once its control is destroyed.
    QWidget *control = m_focusControl;
    // Focusing is a courtesy: a control that cannot take the focus now is left alone.
    if (FocusesAfterClick() && control && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Tx60ColorButton
// ---------------------------------------------------------------------------------------------

QRect ColorButtonFaceRect(const QRect &item, bool framed, bool down)
{
    // Example with an item of 100 x 30 at (0,0), framed: the frame leaves 98 x 28 at (1,1). Up,
    // the face is 94 x 24 at (3,3); down, it is 96 x 26 at (3,3).
    QRect rect = item;
    if (framed)
        rect.adjust(1, 1, -1, -1);
    if (down)
        return rect.adjusted(1, 1, -1, -1).translated(1, 1);
    return rect.adjusted(2, 2, -2, -2);
}

Tx60ColorButton::Tx60ColorButton(QWidget *parent)
    : Tx11CustomBitBtn(parent),
      TxMirroredAnchors(this),
      m_backColor(TxColorToQColor(clBtnFace)),
      m_foreColor(TxColorToQColor(clBtnText)),
      m_hoverColor(TxColorToQColor(clBtnFace))
{
    m_pairs.Font_e = boldened(m_pairs.Font_e);
}

void Tx60ColorButton::SetBackColor(const QColor &color)
{
    // The hover methods change the face through this setter too, so with the starting colours,
    // where face and hover are equal, the pointer passing over causes no repaint from here.
    if (color == m_backColor)
        return;
    m_backColor = color;
    update();
}

void Tx60ColorButton::SetForeColor(const QColor &color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    update();
}

void Tx60ColorButton::SetHoverColor(const QColor &color)
{
    if (color == m_hoverColor)
        return;
    m_hoverColor = color;
    update();
}

void Tx60ColorButton::Click()
{
    // Tested before the focus is taken, so the hot key of a disabled button does not interrupt an
    // editor.
    if (!isEnabled())
        return;
    TakeFocusFromFormEditor(this);
    Tx11CustomBitBtn::Click();
}

void Tx60ColorButton::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = choiceWithBothCaptions(m_pairs, mode);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.font)
        ApplyFont(*choice.font);
    FollowReadingOrder(mode);
}

void Tx60ColorButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A mouse click does not pass through Click(), so the focus step is repeated here. It must
    // precede the base call, where a Qt button turns the release into a click; a release outside
    // the button leaves the focus alone.
    if (event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint()))
        TakeFocusFromFormEditor(this);
    Tx11CustomBitBtn::mouseReleaseEvent(event);
}

void Tx60ColorButton::paintEvent(QPaintEvent *)
{
    const bool down = isDown();
    const bool focus = hasFocus();
    const bool framed = isDefault() || focus;
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    QRect rect = this->rect();
    if (framed) {
        painter.setPen(TxColorToQColor(clWindowFrame));
        painter.setBrush(Qt::NoBrush);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, hence the -1 on the right and bottom.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    if (down) {
        painter.setPen(TxColorToQColor(clBtnShadow));
        painter.setBrush(TxColorToQColor(clBtnFace));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        qDrawWinButton(&painter, rect, palette(), false, nullptr);
    }
    // Takes the whole widget rectangle, not the reduced rect: ColorButtonFaceRect takes off the
    // dark frame itself, and would otherwise count it twice.
    const QRect face = ColorButtonFaceRect(this->rect(), framed, down);
    painter.fillRect(face, m_backColor);

    painter.setFont(font());
    TxTextLook look;
    look.color = m_foreColor;
    look.enabled = isEnabled();
    // Centred in the face, so the text moves one pixel right and down with it when the button is
    // pressed.
    DrawStyledText(painter, face, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text(), look);

    if (isDefault() && focus) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = this->rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void Tx60ColorButton::enterEvent(QEnterEvent *event)
{
    // A second enter without a leave between would save the hover colour as the face colour, and
    // the real one would be lost.
    if (!m_hovering) {
        m_hovering = true;
        m_savedBackColor = m_backColor;
        SetBackColor(m_hoverColor);
    }
    Tx11CustomBitBtn::enterEvent(event);
}

void Tx60ColorButton::leaveEvent(QEvent *event)
{
    if (m_hovering) {
        m_hovering = false;
        SetBackColor(m_savedBackColor);
    }
    Tx11CustomBitBtn::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Tx60DBBitBtn
// ---------------------------------------------------------------------------------------------

// Tells the button each change of its data source's state, as the source's OnStateChange would,
// without taking that event from the form.
class Tx60StateLink : public TDataLink
{
public:
    explicit Tx60StateLink(Tx60DBBitBtn *button) : m_button(button) {}

    // Links to the source taking its state now as the one last seen: the button hears only the
    // changes from here on.
    void Start(TDataSource *source)
    {
        // Taken before linking, so a notification raised by SetDataSource itself finds no change.
        // The source must not be null.
        m_last = source->State();
        SetDataSource(source);
    }

protected:
    void ActiveChanged() override { check(); }
    void EditingChanged() override { check(); }
    void DataSetChanged() override { check(); }

private:
    void check()
    {
        // A missing source counts as dsInactive, which no rule accepts, so losing an active source
        // disables the button.
        const TDataSetState state = DataSource() ? DataSource()->State() : dsInactive;
        if (state == m_last)
            return;
        // Stored before the call, so a notification arriving during it is compared with the new
        // state.
        m_last = state;
        m_button->StateChanged(state);
    }

    Tx60DBBitBtn *m_button;
    TDataSetState m_last = dsInactive;
};

Tx60DBBitBtn::Tx60DBBitBtn(QWidget *parent) : Tx60BitBtn(parent)
{
    ::OnClick(this, [this] { ActionHandler(); });
}

// Defined here because the unique_ptr needs the complete Tx60StateLink to delete it, and the
// header only declares that class.
Tx60DBBitBtn::~Tx60DBBitBtn() = default;

bool Tx60DBBitBtn::StateEnabled(TxEnabledWhenType when, TDataSetState state, int recordCount)
{
    switch (when) {
    case Editing:
        return state == dsEdit || state == dsInsert;
    case Browsing:
        return state == dsBrowse;
    case BrowsingNotEmpty:
        return state == dsBrowse && recordCount > 0;
    }
    return false;
}

Tx60DBBitBtn::TxEnabledWhenType Tx60DBBitBtn::EnabledWhenForAction(TxActionType action, TxEnabledWhenType current)
{
    switch (action) {
    case at_UserOnClick:
        return current;
    case at_Save:
    case at_Cancel:
        return Editing;
    case at_Delete:
        return BrowsingNotEmpty;
    // Takes in at_CloseForm as well as adding, editing and moving, so such a button is disabled
    // during an edit unless another rule is set.
    default:
        return Browsing;
    }
}

void Tx60DBBitBtn::RunDataAction(TxActionType action, TDataSet *dataSet)
{
    if (!dataSet)
        return;
    switch (action) {
    case at_Save:
        dataSet->Post();
        break;
    case at_Cancel:
        dataSet->Cancel();
        break;
    case at_Add:
        dataSet->Insert();
        break;
    case at_Edit:
        dataSet->Edit();
        break;
    case at_Delete:
        dataSet->Delete();
        break;
    case at_First:
        dataSet->First();
        break;
    case at_Prior:
        dataSet->Prior();
        break;
    case at_Next:
        dataSet->Next();
        break;
    case at_Last:
        dataSet->Last();
        break;
    case at_UserOnClick:
    case at_CloseForm:
        break;
    }
}

void Tx60DBBitBtn::SetDataAction(TxActionType action)
{
    m_dataAction = action;
    // Replaces a rule set earlier, so a rule of one's own must be set after the action. The
    // enabled state itself follows only at the next state change.
    m_enabledWhen = EnabledWhenForAction(action, m_enabledWhen);
}

void Tx60DBBitBtn::Loaded()
{
    // Disabling comes before the test for a source, so a button without one stays disabled.
    // Dropping the old link lets a repeated call start afresh with the present source.
    setEnabled(false);
    m_link.reset();
    if (!m_dataSource)
        return;
    m_link = std::make_unique<Tx60StateLink>(this);
    m_link->Start(m_dataSource);
}

void Tx60DBBitBtn::StateChanged(TDataSetState state)
{
    const TDataSet *dataSet = m_link ? m_link->DataSet() : nullptr;
    setEnabled(StateEnabled(m_enabledWhen, state, dataSet ? dataSet->RecordCount() : 0));
    update();
}

void Tx60DBBitBtn::ActionHandler()
{
    // Cleared at every click, since FocusesAfterClick reads it once the handlers are done.
    m_closed = false;
    // Handled outside the try block below, so what the user's handler raises passes on to the
    // caller.
    if (m_dataAction == at_UserOnClick) {
        if (OnClick)
            OnClick();
        return;
    }
    if (m_dataAction == at_CloseForm) {
        m_closed = true;
        window()->close();
        return;
    }
    // Pressing the button made an editor refuse its text: shown already, the action would only
    // fail on it again.
    if (TakeExitRefusal(this))
        return;
    // EAbort ends the action without a message. As errors stop here, the click goes on to its
    // focus step even after a failed action.
    try {
        // The data set comes from the link, so before Loaded() it is null and the action does
        // nothing.
        RunDataAction(m_dataAction, m_link ? m_link->DataSet() : nullptr);
    } catch (const EAbort &) {
    } catch (const Exception &error) {
        if (m_dataAction != at_Cancel)
            ShowErrorBox(error.message());
    }
}
