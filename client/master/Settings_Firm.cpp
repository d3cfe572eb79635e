/*
 * Edits the firm's texts in a small window and holds the helpers that settings windows share. The
 * window is built from the FirmTextEdits table and filled from the global FirmInfo; Ok collects
 * the edits into a copy, sends it to the server and then replaces FirmInfo. ShowSettingsFirm opens
 * it through ShowSettingsWindow, which fixes the window's size and places it in the main form's
 * area.
 */
#include "client/master/Settings_Firm.h"

#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "client/DM.h"
#include "client/master/Master_Forms.h"
#include "client/master/Settings_Rules.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Window_Fit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QString kScreenKey = QStringLiteral("Settings_Firm");
const QPoint kPlace(37, 90);

} // namespace

TSettingsFirm::TSettingsFirm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsFirm"));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    // Each table row gives the control name, length limit, labels and a pointer to the TFirmInfo
    // member that fills the edit. The edits join m_edits in table order, which matters because
    // EditTexts later returns bare texts that only their position identifies.
    for (const TSettingsTextEdit<TFirmInfo> &text : FirmTextEdits()) {
        Tx11Edit *edit = NewSettingsEdit(this, text.Control, text.MaxLength);
        edit->setText(FirmInfo.*(text.Field));
        // Kept in a variable so that the bytes behind constData live through the call. The label
        // takes the edit's name with an "L" in front.
        const QByteArray label = QByteArray("L") + text.Control;
        fields->addRow(NewBiControl<Tx11Label>(this, label.constData(), text.Arabic, text.English), edit);
        m_edits << edit;
    }
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addWidget(NewOkCancelBar(
        this, [this] { OkClick(); }, [this] { CancelClick(); }));
    resize(430, 210);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("  بيانات المنشأة"));
    m_fx->SetCaption_e(QStringLiteral("  Firm information"));
    m_fx->SetOptions(TxFormOptions()); // the window opens at its fixed place
    m_fx->Loaded();
    ApplyFormStyle(this, false);
}

// The texts go to the server first; FirmInfo takes them only when the server has them.
void TSettingsFirm::OkClick()
{
    // Starts from the present FirmInfo, so members without an edit keep their values. If sending
    // throws, the lines after it are skipped: FirmInfo is unchanged and the window stays open with
    // the typed texts.
    TFirmInfo firm = FirmInfo;
    StoreFirmTexts(EditTexts(m_edits), firm);
    SendFirmTexts(firm);
    FirmInfo = firm;
    CloseMasterForm(this);
}

void TSettingsFirm::CancelClick()
{
    // Nothing needs undoing, since typed texts live only in the edits until OkClick.
    CloseMasterForm(this);
}

void ShowSettingsFirm()
{
    ShowSettingsWindow(
        kScreenKey, [] { return new TSettingsFirm; }, kPlace);
}

// ---- Shared by the settings windows -------------------------------------------------------

QWidget *NewOkCancelBar(QWidget *form, std::function<void()> ok, std::function<void()> cancel)
{
    auto *bar = new QWidget(form);
    bar->setObjectName(QStringLiteral("PButtons"));
    auto *line = new QHBoxLayout(bar);
    auto *okButton = NewBiControl<Tx11BitBtn>(bar, "BtnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    auto *cancelButton = NewBiControl<Tx11BitBtn>(bar, "BtnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    line->addStretch(1);
    line->addWidget(okButton);
    line->addWidget(cancelButton);
    line->addStretch(1);
    OnClick(okButton, std::move(ok));
    OnClick(cancelButton, std::move(cancel));
    // Within this window only: other child windows of the main form have the same keys.
    const auto key = [form](int code, QAbstractButton *button) {
        auto *shortcut = new QShortcut(QKeySequence(code), form);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut clicks the button instead of calling the handler, so keys and mouse take
        // one path and a disabled button ignores its key too.
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    };
    // Qt gives the main Return key and the keypad's Enter separate codes, so Ok needs both.
    key(Qt::Key_Return, okButton);
    key(Qt::Key_Enter, okButton);
    key(Qt::Key_Escape, cancelButton);
    return bar;
}

Tx11Edit *NewSettingsEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *edit = new Tx11Edit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetFixedSize(0);
    edit->setMinimumWidth(220);
    // Zero or a negative length means no limit of ours; the edit keeps its default.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QStringList EditTexts(const QList<Tx11Edit *> &edits)
{
    QStringList texts;
    for (const Tx11Edit *edit : edits)
        texts << edit->text();
    return texts;
}

void SendFirmTexts(const TFirmInfo &firm)
{
    // The values are matched by position, with the fax ahead of the phone.
    UserSecurityClient->SaveFirmInfo(QString(), firm.FirmName, firm.Fax, firm.Phone, firm.Address);
}

void ShowSettingsWindow(const QString &screenKey, const std::function<QWidget *()> &make, const QPoint &place)
{
    QWidget *form = nullptr;
    const auto fixedSize = [&make] {
        QWidget *made = make();
        // Takes the larger of the window's size and its layout's minimum in each direction, so
        // longer labels are not cut. A 430 by 210 window whose layout needs 460 by 190 is fixed at
        // 460 by 210.
        made->setFixedSize(made->size().expandedTo(made->minimumSizeHint()));
        return made;
    };
    // The form stays null when opening throws, and a null result is handled the same way: there is
    // nothing to place.
    if (!RunGuarded([&] { form = ShowMasterForm(screenKey, fixedSize); }) || !form)
        return;
    // Placing applies only when the form sits directly in an MDI frame. The move comes before the
    // fitting, so that the frame is fitted from its final place and not from where it first
    // appeared.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        frame->move(place);
        FitWindowIntoArea(frame);
    }
}
