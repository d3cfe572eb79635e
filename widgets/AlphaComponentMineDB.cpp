/*
 * Gives buttons and panels a skin, a pair of Arabic and English texts, and buttons that run an
 * action on a data set. A TxSkinLook becomes a style sheet on the buttons, while the panels paint
 * it themselves. A change of layout direction leads to BiDiModeChanged, which takes the texts to
 * show from ChoosePair. For the data buttons, link callbacks re-evaluate the enabling rule, and a
 * click goes through ActionStep to DoDataAction, which works on the data set and may then apply
 * cached updates. Errors raised on that path are caught and shown in ActionStep.
 */
#include "widgets/AlphaComponentMineDB.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_Widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QVariant>

namespace {

// Style sheets select on this property by name, so renaming it here would silently stop their
// rules from matching.
constexpr const char *kSkinSectionProperty = "skinSection";

// Gives #rrggbb, so any alpha in the colour is dropped.
QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// The face colour a border is drawn a shade darker than.
QColor faceOf(const TxSkinLook &look)
{
    // The lower gradient colour wins even when a plain colour is set too, just as the gradient
    // wins for the background.
    return look.HasGradient() ? look.gradientTo : look.color;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Skin look
// ---------------------------------------------------------------------------------------------

QString SkinStyleSheet(const QString &selector, const TxSkinLook &look)
{
    // Collects declarations for the normal state and joins them into one rule. For a selector X
    // and a look with only the text colour red, the result is X { color: #ff0000; }. A look with
    // nothing set gives an empty string, which clears the widget's sheet and hands it back to the
    // style.
    QStringList face;
    if (look.HasGradient()) {
        face << QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                    .arg(colorText(look.gradientFrom), colorText(look.gradientTo));
    } else if (look.color.isValid()) {
        face << QStringLiteral("background-color: %1").arg(colorText(look.color));
    }
    // Frame and padding come only with a face colour; a look that sets just the text colour keeps
    // the native bevel.
    if (faceOf(look).isValid()) {
        // A style sheet background replaces the style's bevel: the button keeps a frame.
        face << QStringLiteral("border: 1px solid %1").arg(colorText(faceOf(look).darker(150)));
        face << QStringLiteral("padding: 2px 6px");
    }
    if (look.textColor.isValid())
        face << QStringLiteral("color: %1").arg(colorText(look.textColor));
    if (look.cornerRadius > 0)
        face << QStringLiteral("border-radius: %1px").arg(look.cornerRadius);

    QStringList rules;
    if (!face.isEmpty())
        rules << selector + QStringLiteral(" { ") + face.join(QStringLiteral("; ")) + QStringLiteral("; }");
    // A rule of its own, written even when the normal state has no declarations.
    if (look.hoverColor.isValid())
        rules << selector + QStringLiteral(":hover { background: %1; }").arg(colorText(look.hoverColor));
    return rules.join(QLatin1Char('\n'));
}

// Uses self at once through SetSkinSection, so the widget base must already be constructed when
// this runs. No look is applied yet: that waits for SetSkinLook.
TxSkinned::TxSkinned(QWidget *self, const QString &section, bool sheet) : m_self(self), m_sheet(sheet)
{
    SetSkinSection(section);
}

void TxSkinned::SetSkinSection(const QString &section)
{
    m_section = section;
    m_self->setProperty(kSkinSectionProperty, section);
    // Property selectors are matched when the widget is polished: a polished widget is
    // polished again, a new one will be when it is first shown.
    if (m_self->testAttribute(Qt::WA_WState_Polished)) {
        m_self->style()->unpolish(m_self);
        m_self->style()->polish(m_self);
    }
    m_self->update();
}

void TxSkinned::SetSkinLook(const TxSkinLook &look)
{
    m_look = look;
    applyLook();
}

void TxSkinned::applyLook()
{
    // The selector is the run-time class name, so a derived class gets a rule under its own name.
    // Without a sheet only a repaint is asked for, and the widget reads the look while painting,
    // as TsPanelMod does.
    if (m_sheet)
        m_self->setStyleSheet(SkinStyleSheet(QString::fromLatin1(m_self->metaObject()->className()), m_look));
    m_self->update();
}

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

TsSpeedButtonMod::TsSpeedButtonMod(QWidget *parent)
    : QToolButton(parent),
      TxBiButton(this, TxMixedOrder::Ignore),
      TxSkinned(this, QStringLiteral("SPEEDBUTTON"), true)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TsSpeedButtonMod::BiDiModeChanged(TBiDiMode mode)
{
    // A part that ChoosePair leaves empty is not touched, so the shown caption or hint stays. The
    // font is not applied here, unlike in TsPanelMod.
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

void TsSpeedButtonMod::changeEvent(QEvent *event)
{
    // Lets the language pair react to the event first; the base class still receives it
    // afterwards.
    PairChangeEvent(event);
    QToolButton::changeEvent(event);
}

TsBitBtnMod::TsBitBtnMod(QWidget *parent) : TsBitBtnMod(parent, QStringLiteral("BITBTN"))
{}

TsBitBtnMod::TsBitBtnMod(QWidget *parent, const QString &section)
    : Tx11CustomBitBtn(parent),
      TxSkinned(this, section, true)
{
    // Drops any cursor set by the base constructor, so the button takes its parent's.
    unsetCursor();
}

void TsBitBtnMod::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, true);
    if (choice.caption)
        ShowCaption(*choice.caption);
    if (choice.hint)
        setToolTip(*choice.hint);
}

TsButtonMod::TsButtonMod(QWidget *parent) : TsBitBtnMod(parent, QStringLiteral("BUTTON_HUGE"))
{}

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------

TsPanelMod::TsPanelMod(QWidget *parent) : TsPanelMod(parent, QStringLiteral("PANEL"))
{}

// Passes false for the sheet because paintEvent draws the look. Both fonts start as the widget's
// own, so a language switch before any font is set changes nothing.
TsPanelMod::TsPanelMod(QWidget *parent, const QString &section) : QFrame(parent), TxSkinned(this, section, false)
{
    m_pairs.Font_a = font();
    m_pairs.Font_e = font();
}

bool TsPanelMod::readsRightToLeft() const
{
    // Only the full right-to-left mode counts. In the mixed orders the answer is false, so there
    // the English caption and hint setters show their text and the Arabic ones only store it.
    return BiDiModeOf(this) == bdRightToLeft;
}

void TsPanelMod::applyFont(const QFont &font)
{
    // Skips setFont for an equal font and so avoids a needless font change; the size hints depend
    // on the font, so the layout is told in either case.
    if (this->font() != font)
        setFont(font);
    updateGeometry();
}

void TsPanelMod::SetCaption(const QString &caption)
{
    // The shown caption is kept apart from the stored pair and may be set directly, until a pair
    // setter or a language switch replaces it. The layout is told because minimumSizeHint measures
    // this text.
    m_caption = caption;
    updateGeometry();
    update();
}

void TsPanelMod::SetCaption_a(const QString &caption)
{
    // The text is stored in any mode and shown at once only if its language is the current one;
    // otherwise BiDiModeChanged picks it up at the next switch.
    m_pairs.Caption_a = caption;
    if (readsRightToLeft())
        SetCaption(caption);
    update();
}

void TsPanelMod::SetCaption_e(const QString &caption)
{
    m_pairs.Caption_e = caption;
    if (!readsRightToLeft())
        SetCaption(caption);
    update();
}

void TsPanelMod::SetHint_a(const QString &hint)
{
    m_pairs.Hint_a = hint;
    if (readsRightToLeft())
        setToolTip(hint);
}

void TsPanelMod::SetHint_e(const QString &hint)
{
    m_pairs.Hint_e = hint;
    if (!readsRightToLeft())
        setToolTip(hint);
}

void TsPanelMod::SetFont_a(const QFont &font)
{
    m_pairs.Font_a = font;
    if (readsRightToLeft())
        applyFont(font);
    update();
}

void TsPanelMod::SetFont_e(const QFont &font)
{
    m_pairs.Font_e = font;
    // Stricter than the caption test: in a mixed order the English font is only stored, while the
    // English caption is shown.
    if (BiDiModeOf(this) == bdLeftToRight)
        applyFont(font);
    update();
}

void TsPanelMod::BiDiModeChanged(TBiDiMode mode)
{
    const TxPairChoice choice = ChoosePair(m_pairs, mode, TxMixedOrder::Ignore, false);
    if (choice.caption)
        SetCaption(*choice.caption);
    if (choice.font)
        applyFont(*choice.font);
}

QSize TsPanelMod::sizeHint() const
{
    // Without a layout the panel asks for 185 by 41, but never for less than its caption needs.
    const QSize own = layout() ? QFrame::sizeHint() : QSize(185, 41);
    return own.expandedTo(minimumSizeHint());
}

QSize TsPanelMod::minimumSizeHint() const
{
    QSize least = layout() ? QFrame::minimumSizeHint() : QSize(0, 0);
    if (!m_caption.isEmpty()) {
        const QFontMetrics metrics(font());
        // Leaves 8 in width and 6 in height round one line of text: a caption 60 wide and 16 high
        // needs at least 68 by 22. With a layout the larger value wins in each direction.
        least = least.expandedTo(QSize(metrics.horizontalAdvance(m_caption), metrics.height()) + QSize(8, 6));
    }
    return least;
}

void TsPanelMod::paintEvent(QPaintEvent *event)
{
    const TxSkinLook &look = SkinLook();
    QPainter painter(this);
    // The palette's window colour is the fallback; a gradient comes before a plain colour.
    QBrush face = palette().window();
    if (look.HasGradient()) {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, look.gradientFrom);
        gradient.setColorAt(1, look.gradientTo);
        face = QBrush(gradient);
    } else if (look.color.isValid()) {
        face = QBrush(look.color);
    }
    // Rounded panels do not fill the area outside their corners, so what lies behind shows there.
    if (look.cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(rect()), look.cornerRadius, look.cornerRadius);
    } else {
        painter.fillRect(rect(), face);
    }
    // Only one painter may be active on a widget at a time, and the base class opens its own for
    // the frame. The caption then gets a second painter, so it lies above face and frame.
    painter.end();
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter text(this);
    // Gives the text the panel's direction, which decides how mixed Arabic and Latin runs and
    // their punctuation are ordered.
    text.setLayoutDirection(layoutDirection());
    text.setFont(font());
    text.setPen(look.textColor.isValid() ? look.textColor : palette().color(QPalette::WindowText));
    text.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

void TsPanelMod::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        BiDiModeChanged(BiDiModeOf(this));
    QFrame::changeEvent(event);
}

TsGradientPanelMod::TsGradientPanelMod(QWidget *parent) : TsPanelMod(parent, QStringLiteral("GRADIENTPANEL"))
{
    TxSkinLook look;
    look.gradientFrom = Qt::white;
    look.gradientTo = TxColorToQColor(clBtnFace);
    SetSkinLook(look);
}

// ---------------------------------------------------------------------------------------------
// Data-action buttons
// ---------------------------------------------------------------------------------------------

TxDataLinkState DataLinkState(const TDataLink &link)
{
    TxDataLinkState state;
    state.active = link.Active();
    state.editing = link.Editing();
    // Without a data set the remaining fields keep the defaults of TxDataLinkState.
    if (const TDataSet *dataSet = link.DataSet()) {
        state.canModify = dataSet->CanModify();
        state.bof = dataSet->Bof();
        state.eof = dataSet->Eof();
    }
    return state;
}

bool DataButtonEnabled(TxEnabledWhenType when, const TxDataLinkState &state)
{
    // An inactive link disables the button under every rule, even txAllways.
    if (!state.active)
        return false;
    switch (when) {
    case txAllways:
        return true;
    case txEditing:
        return state.canModify && state.editing;
    case txBrowsing:
        return !state.editing;
    case txBrowsingNotEmpty:
        // A cursor at both the beginning and the end means there are no records. In that state,
        // while not editing, txBrowsing enables the button and txBrowsingNotEmpty does not.
        return !state.editing && !(state.bof && state.eof);
    }
    return false;
}

TxEnabledWhenType EnabledWhenForAction(TxActionType action, TxEnabledWhenType current)
{
    switch (action) {
    case atUserOnClick:
        // A user-defined action has no rule of its own, so the one already set stays.
        return current;
    case atSave:
    case atCancel:
        return txEditing;
    case atDelete:
        return txBrowsingNotEmpty;
    case atApplyUpdates:
        return txAllways;
    default:
        // Covers adding, editing, moving, refreshing and closing the form: all wait until no edit
        // is open.
        return txBrowsing;
    }
}

bool ActionAppliesUpdates(TxActionType action)
{
    switch (action) {
    case atUserOnClick:
    case atSave:
    case atDelete:
    case atFirst:
    case atPrior:
    case atNext:
    case atLast:
        return true;
    // atApplyUpdates belongs here because runOnDataSet already applies the updates; answering true
    // would apply them twice.
    default:
        return false;
    }
}

void ApplyCachedUpdates(TDataSet *dataSet)
{
    // The cast gives null for a null pointer as well as for another kind of data set, so both are
    // quietly left alone.
    auto *client = dynamic_cast<TClientDataSet *>(dataSet);
    if (!client)
        return;
    // The result is the number of errors, so 0 is success. Otherwise the messages are joined one
    // per line and thrown, which ActionStep shows to the user.
    if (client->ApplyUpdates(0) == 0)
        return;
    QStringList messages;
    for (const TUpdateError &error : client->LastApplyErrors())
        messages << error.Message;
    throw Exception(messages.join(QLatin1Char('\n')));
}

namespace {

void runOnDataSet(TxActionType action, TDataSet &dataSet)
{
    switch (action) {
    case atSave:
        dataSet.Post();
        break;
    case atCancel:
        dataSet.Cancel();
        break;
    case atAdd:
        dataSet.Append();
        break;
    case atEdit:
        dataSet.Edit();
        break;
    case atDelete:
        dataSet.Delete();
        break;
    case atFirst:
        dataSet.First();
        break;
    case atPrior:
        dataSet.Prior();
        break;
    case atNext:
        dataSet.Next();
        break;
    case atLast:
        dataSet.Last();
        break;
    case atRefresh:
        dataSet.Refresh();
        break;
    case atApplyUpdates:
        ApplyCachedUpdates(&dataSet);
        break;
    // DoDataAction deals with these two before it gets here; they are listed so that the switch
    // names each action.
    case atUserOnClick:
    case atCloseForm:
        break;
    }
}

} // namespace

// A user click goes on to the update step below, while closing the form returns before it. With
// applyUpdates set, atSave posts and then applies the cached updates; if the post throws, nothing
// is applied. A null data set makes the data actions do nothing.
void DoDataAction(TxActionType action, TDataSet *dataSet, bool applyUpdates, const TxActionHooks &hooks)
{
    if (action == atUserOnClick) {
        if (hooks.userClick)
            hooks.userClick();
    } else if (action == atCloseForm) {
        if (hooks.closeForm)
            hooks.closeForm();
        return;
    } else if (dataSet) {
        runOnDataSet(action, *dataSet);
    }
    if (applyUpdates && ActionAppliesUpdates(action))
        ApplyCachedUpdates(dataSet);
}

void TdsdbButtonDataLinkMod::ActiveChanged()
{
    // The button goes through ActiveChangeStep because a link that has closed must disable it
    // whatever its rule says.
    m_button->ActiveChangeStep();
}

void TdsdbButtonDataLinkMod::DataSetChanged()
{
    m_button->ApplyEnablingRule();
}

void TdsdbButtonDataLinkMod::EditingChanged()
{
    m_button->ApplyEnablingRule();
}

TxDataActionButton::TxDataActionButton(QAbstractButton *self, Options options) : m_self(self), m_options(options)
{}

void TxDataActionButton::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    // The state is worked out here as well, so the button is right at once without waiting for a
    // callback from the link.
    ActiveChangeStep();
}

void TxDataActionButton::SetEnabledWhen(TxEnabledWhenType when)
{
    m_enabledWhen = when;
    ApplyEnablingRule();
}

void TxDataActionButton::SetDataAction(TxActionType action)
{
    m_dataAction = action;
    // Choosing an action replaces the enabling rule, except for atUserOnClick. A caller that wants
    // another rule must call SetEnabledWhen after this.
    SetEnabledWhen(EnabledWhenForAction(action, m_enabledWhen));
}

void TxDataActionButton::ActiveChangeStep()
{
    if (!m_link.Active())
        m_self->setEnabled(false);
    else
        ApplyEnablingRule();
}

void TxDataActionButton::ApplyEnablingRule()
{
    m_self->setEnabled(DataButtonEnabled(m_enabledWhen, DataLinkState(m_link)));
}

// Returns true only when the action ran to its end. A refused editor, an abort or a reported error
// gives false, which TsDBButtonMod uses to stop the click.
bool TxDataActionButton::ActionStep()
{
    // Pressing the button, or the form taking the focus here, made an editor refuse its text: it
    // has shown why and holds the focus again, and the action would only fail on the same text.
    if (TakeExitRefusal(m_self))
        return false;
    if (m_options.focusOff) {
        // Moving the focus can itself make an editor refuse its text, so the refusal is asked for
        // a second time.
        focusOff();
        if (TakeExitRefusal(m_self))
            return false;
    }
    TxActionHooks hooks;
    hooks.userClick = OnClick;
    // The guarded pointer turns null if the button is deleted while the action runs, so closeForm
    // then does nothing.
    const QPointer<QAbstractButton> self(m_self);
    hooks.closeForm = [self] {
        if (self && self->window())
            self->window()->close();
    };
    try {
        DoDataAction(m_dataAction, m_link.DataSet(), m_applyUpdates, hooks);
        // Nothing of the button is touched after the action, which may have closed the form.
        return true;
    } catch (const EAbort &) {
        // An abort ends the action without a message.
        return false;
    } catch (const Exception &error) {
        // A failed cancel is shown only if the option asks for it; failures of the other actions
        // are always shown.
        if (m_dataAction != atCancel || m_options.showCancelFailure)
            ShowError(error.message());
        return false;
    }
}

void TxDataActionButton::focusOff()
{
    QWidget *form = ParentForm(m_self);
    QWidget *focused = QApplication::focusWidget();
    // Nothing to do when no widget has the focus, the form itself has it, or it lies outside this
    // form: no editor here holds unsaved text.
    if (!form || !focused || focused == form || !form->isAncestorOf(focused))
        return;
    // The form takes the focus: a bound editor gets its focus-out and writes its text into its
    // field before the action runs.
    form->setFocus(Qt::OtherFocusReason);
}

// The leading :: names the free function, because TxDataActionButton has a member OnClick. The
// result of ActionStep is ignored here, unlike in TsDBButtonMod.
TsDBSpeedButtonMod::TsDBSpeedButtonMod(QWidget *parent) : TsSpeedButtonMod(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] { ActionStep(); });
}

TsSpeedButtonMod *NewToolButton(QWidget *toolBar, const char *name, const QString &arabic, const QString &english,
                                const QKeySequence &hotKey, std::function<void()> command)
{
    auto *button = NewBiControl<TsSpeedButtonMod>(toolBar, name, arabic, english);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (!hotKey.isEmpty())
        button->SetHotKey(hotKey);
    // The button is the context object, so the connection ends with it. RunGuarded wraps each run
    // of the command, which the handler owns.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [command = std::move(command)] { RunGuarded(command); });
    // A tool bar with no layout, or with one that is not a box layout, gets no item added; the
    // caller must then place the button.
    if (auto *box = qobject_cast<QBoxLayout *>(toolBar->layout()))
        box->addWidget(button);
    return button;
}

TsDBSpeedButtonMod *NewDBSpeedButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                                     TxActionType action, TDataSource *source)
{
    auto *button = new TsDBSpeedButtonMod(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption_a(arabic);
    button->SetCaption_e(english);
    // The action comes before the source so that its enabling rule is in place when SetDataSource
    // works out the state. Loaded comes last, once captions, action and source are set.
    button->SetDataAction(action);
    button->SetDataSource(source);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->Loaded();
    return button;
}

TsDBButtonMod::TsDBButtonMod(QWidget *parent) : TsButtonMod(parent), TxDataActionButton(this, Options{})
{
    ::OnClick(this, [this] {
        // A step that did not finish aborts the click, so what would follow a successful click
        // does not go ahead.
        if (!ActionStep())
            AbortClick();
    });
}
