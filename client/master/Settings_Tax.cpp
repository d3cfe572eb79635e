/*
 * Builds the tax settings window, fills it from the global SetupData and FirmInfo, and writes the
 * edits back on Ok. The edits are kept in lists in the order of the tables they are built from,
 * and filling and storing find an edit's field by its index. OkClick wraps the private methods in
 * callbacks for RunTaxSettingsSave; checkInput leaves the parsed percentages in m_percents, where
 * storeSetupValues picks them up. The records have to be loaded before the constructor runs, which
 * ShowSettingsTax takes care of.
 */
#include "client/master/Settings_Tax.h"

#include "client/Client_Settings.h"
#include "client/Common_Client.h"
#include "client/Common_Client_Style.h"
#include "client/DM.h"
#include "client/Login_Session.h"
#include "client/UnitDataModule.h"
#include "client/master/Master_Forms.h"
#include "client/master/Settings_Firm.h"
#include "client/master/Settings_Rules.h"
#include "client/master/Settings_Vouchers.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kScreenKey = QStringLiteral("Settings_Tax");
const QPoint kPlace(37, 90);

// Key of a message in the form's own text table: the constructor adds it and saveAllSettings reads
// it.
constexpr int kSettingsNotSaved = 1;

// The "L" + control name of an edit's label.
Tx11Label *NewLabel(QWidget *parent, const char *control, const QString &arabic, const QString &english)
{
    // "txtIDno" gives "LtxtIDno". The array needs a name of its own so that constData() stays
    // valid during the call below.
    const QByteArray name = QByteArray("L") + control;
    return NewBiControl<Tx11Label>(parent, name.constData(), arabic, english);
}

Tx11TabSheet *NewPage(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    return NewBiControl<Tx11TabSheet>(parent, name, arabic, english);
}

} // namespace

TSettingstax::TSettingstax(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Settingstax"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new Tx11PageControl(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The firm page has to be added first, since checkInput switches to index 0 to show a refused
    // percentage.
    m_pages->AddPage(buildFirmPage());
    Tx11TabSheet *vouchers = NewPage(m_pages, "TabVouchers", QStringLiteral("  إعدادات السندات"),
                                     QStringLiteral("  Vouchers settings"));
    // These edits get their texts from FirmInfo right here; showValues does not touch them.
    m_footers = AddFooterEdits(vouchers);
    m_pages->AddPage(vouchers);
    m_pages->AddPage(buildMenuPage());
    layout->addWidget(m_pages, 1);
    layout->addWidget(NewOkCancelBar(
        this, [this] { OkClick(); }, [this] { CancelClick(); }));
    resize(860, 560);

    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("اعدادات الضريبة"));
    m_fx->SetCaption_e(QStringLiteral("Tax Setting "));
    m_fx->SetOptions(TxFormOptions()); // the window opens at its fixed place
    m_fx->BiStrings().Add(kSettingsNotSaved, QStringLiteral("لم يتم حفظ كل الإعدادات، حاول مرة أخرى."),
                          QStringLiteral("Not all the settings were saved; try again."), TxAddPolicy::Replace);
    m_fx->Loaded();
    ApplyFormStyle(this, false);
    // Needs the edits, boxes and lists made by the page builders above, so it runs after them.
    showValues();
}

// Lays out two columns, firm texts and percentages in one and tax-invoice texts in the other, with
// the compliance switch and its note below. Each loop appends to its list in table order, which
// showValues, checkInput and storeSetupValues depend on.
Tx11TabSheet *TSettingstax::buildFirmPage()
{
    Tx11TabSheet *page = NewPage(m_pages, "TabFirm", QStringLiteral("اعدادات الشركة"), QStringLiteral("Firm Setting"));
    auto *rows = new QVBoxLayout(page);
    auto *columns = new QHBoxLayout;
    rows->addLayout(columns);
    auto *firm = new QFormLayout;
    for (const TSettingsTextEdit<TFirmInfo> &text : FirmTextEdits()) {
        Tx11Edit *edit = NewSettingsEdit(page, text.Control, text.MaxLength);
        firm->addRow(NewLabel(page, text.Control, text.Arabic, text.English), edit);
        m_firmEdits << edit;
    }
    for (const TPercentEdit &percent : PercentEdits()) {
        Tx11Edit *edit = NewSettingsEdit(page, percent.Control, PercentMaxLength);
        edit->setMinimumWidth(60);
        edit->setMaximumWidth(80);
        firm->addRow(NewLabel(page, percent.Control, percent.Arabic, percent.English), edit);
        m_percentEdits << edit;
    }
    columns->addLayout(firm, 1);

    auto *invoice = new QFormLayout;
    const QList<TSettingsTextEdit<TAppSetupDataRec>> &texts = TaxInvoiceTextEdits();
    for (int i = 0; i < texts.size(); ++i) {
        Tx11Edit *edit = NewSettingsEdit(page, texts[i].Control, texts[i].MaxLength);
        edit->setMinimumWidth(160);
        invoice->addRow(NewLabel(page, texts[i].Control, texts[i].Arabic, texts[i].English), edit);
        m_invoiceEdits << edit;
        // The box belongs to the VAT number, the first row. It stays out of m_invoiceEdits, as an
        // extra entry there would shift the index of every later field.
        if (i == 0) {
            m_customerTaxNo = NewBiControl<Tx11CheckBox>(page, "ChAddTaxNoForCustomer",
                                                         QStringLiteral("تسجيل الرقم الضريبى للعميل"),
                                                         QStringLiteral("Registering the customer's tax number "));
            m_customerTaxNo->setMinimumSize(240, 20);
            invoice->addRow(m_customerTaxNo);
        }
    }
    columns->addLayout(invoice, 1);
    m_compliance = NewBiControl<Tx11CheckBox>(
        page, "ChUseZakateRestriction", QStringLiteral("الالتزام بمتطلبات هيئة الزكاه و الضريبة  والجمارك"),
        QStringLiteral("Compliance with the requirements of the Zakat, Tax and Customs Authority "));
    m_compliance->setMinimumSize(600, 20);
    auto *note = NewBiControl<Tx11Label>(
        page, "LZakateNote",
        QStringLiteral(
            "يجب تفعيل هذا الخيار لعملاء الممكلة العربية السعودية ولا يمكن الغاء تفعيل هذا الاختيار اذا تم تفعيله"),
        QStringLiteral("This option must be activated for customers of the Kingdom of Saudi Arabia, and this option "
                       "cannot be deactivated if it is activated "));
    note->SetWordWrap(true);
    note->setMinimumSize(780, 34);
    rows->addSpacing(12);
    rows->addWidget(m_compliance);
    rows->addWidget(note);
    rows->addStretch(1);
    return page;
}

Tx11TabSheet *TSettingstax::buildMenuPage()
{
    Tx11TabSheet *page = NewPage(m_pages, "TabMenue", QStringLiteral("القائمة"), QStringLiteral("Menue"));
    auto *fields = new QFormLayout(page);
    m_styles = new QComboBox(page);
    m_styles->setObjectName(QStringLiteral("StyleList"));
    // Disabled, so the user cannot change the style here; the selection is the one showValues
    // makes.
    m_styles->setEnabled(false);
    fields->addRow(NewBiControl<Tx11Label>(page, "LStyle", QStringLiteral("Style:"), QStringLiteral("Style:")),
                   m_styles);
    m_stylePanel = new QLabel(page);
    m_stylePanel->setObjectName(QStringLiteral("StylePanel"));
    m_stylePanel->setFrameShape(QFrame::StyledPanel);
    m_stylePanel->setAlignment(Qt::AlignCenter);
    m_stylePanel->setMinimumHeight(60);
    fields->addRow(m_stylePanel);
    m_skins = new QComboBox(page);
    m_skins->setObjectName(QStringLiteral("SkinList"));
    fields->addRow(NewBiControl<Tx11Label>(page, "LSkin", QStringLiteral("المظهر:"), QStringLiteral("Skin:")), m_skins);
    // activated is emitted for a choice of the user and not for setCurrentIndex, so filling the
    // list in showValues does not set a skin. The item data holds the skin's name, which may
    // differ from the caption shown.
    connect(m_skins, &QComboBox::activated, this,
            [this](int index) { skinChosen(m_skins->itemData(index).toString()); });
    return page;
}

void TSettingstax::showValues()
{
    FillStyleList(m_styles);
    // A stored index that does not fit the list is ignored, and the selection stays as
    // FillStyleList left it.
    if (SetupData.MSStylei >= 0 && SetupData.MSStylei < m_styles->count())
        m_styles->setCurrentIndex(SetupData.MSStylei);
    // The skin in use comes before the saved one, as the two can differ after a choice that was
    // not saved.
    m_skinName = FormData ? FormData->SkinName() : SetupData.BorderSkinName;
    m_skins->clear();
    for (const TxSkin &skin : InternalSkins())
        m_skins->addItem(SkinCaption(skin), skin.name);
    // External skins have no separate caption, so the name serves as both text and data.
    if (FormData) {
        for (const QString &name : FormData->ExternalSkinNames())
            m_skins->addItem(name, name);
    }
    const TxSkin *skin = SkinForName(m_skinName);
    // The match ignores case. With no match findData gives -1 and nothing is selected, but
    // m_skinName keeps the name, so Ok still stores it.
    m_skins->setCurrentIndex(m_skins->findData(skin ? skin->name : m_skinName, Qt::UserRole, Qt::MatchFixedString));
    previewLayout();

    for (int i = 0; i < m_invoiceEdits.size(); ++i)
        m_invoiceEdits[i]->setText(SetupData.*(TaxInvoiceTextEdits()[i].Field));
    m_compliance->SetChecked(SetupData.UseZakateRestriction);
    // Depends on the stored value and not on the box, so a fresh tick can still be taken back
    // until it is saved.
    m_compliance->setEnabled(ComplianceSwitchEnabled(SetupData.UseZakateRestriction));
    m_customerTaxNo->SetChecked(SetupData.AddTaxNoForCustomer);
    for (int i = 0; i < m_percentEdits.size(); ++i)
        m_percentEdits[i]->setText(PercentText(FirmInfo.*(PercentEdits()[i].Field)));
    // SetupData.FirmInfo is a record of its own, separate from the global FirmInfo that supplies
    // the percentages above.
    for (int i = 0; i < m_firmEdits.size(); ++i)
        m_firmEdits[i]->setText(SetupData.FirmInfo.*(FirmTextEdits()[i].Field));
}

// The chosen style goes into SetupData and is shown on the panel.
void TSettingstax::previewLayout()
{
    const int index = m_styles->currentIndex();
    // With nothing selected the record keeps its style. The three fields describe one choice and
    // are set together.
    if (index >= 0) {
        SetupData.MSStyle = m_styles->itemData(index).toInt();
        SetupData.MSStyleName = m_styles->itemText(index);
        SetupData.MSStylei = index;
    }
    m_stylePanel->setText(m_styles->currentText());
}

void TSettingstax::skinChosen(const QString &name)
{
    // The name is only remembered here; it reaches SetupData through storeAppearance when Ok is
    // pressed.
    m_skinName = name;
    if (FormData)
        FormData->SetSkinName(name);
}

void TSettingstax::OkClick()
{
    TTaxSaveSteps steps;
    steps.CheckInput = [this] { return checkInput(); };
    steps.StoreAppearance = [this] { storeAppearance(); };
    steps.SaveVoucherFooter = [this] { SaveVoucherFooters(m_footers); };
    // Sends the texts of the global FirmInfo. The firm edits of this window go to
    // SetupData.FirmInfo in the next step.
    steps.SaveFirmInfo = [] { SendFirmTexts(FirmInfo); };
    steps.StoreSetupValues = [this] { storeSetupValues(); };
    steps.SaveAllSettings = [this] { return saveAllSettings(); };
    // An exception skips the closing as well and goes on to the handler of the Ok button.
    if (RunTaxSettingsSave(steps))
        CloseMasterForm(this);
}

void TSettingstax::CancelClick()
{
    CloseMasterForm(this);
}

bool TSettingstax::checkInput()
{
    // Ok can be pressed again after a refusal. If "15" was read and "abc" refused, one value is
    // left over; without the clearing, the next try would end with four values for three fields,
    // each stored one field too late.
    m_percents.clear();
    for (int i = 0; i < m_percentEdits.size(); ++i) {
        const std::optional<Money> percent = ParsePercent(m_percentEdits[i]->text());
        if (!percent) {
            // Brings the page with the refused edit to the front before the message points to it.
            m_pages->setCurrentIndex(0);
            ShowError(BadPercentMessage(PercentEdits()[i]), m_percentEdits[i]);
            return false;
        }
        m_percents << *percent;
    }
    return true;
}

void TSettingstax::storeAppearance()
{
    // Called for what it writes to SetupData; the panel text is merely set again.
    previewLayout();
    SetupData.BorderSkinName = m_skinName;
}

void TSettingstax::storeSetupValues()
{
    // A blank firm edit keeps its old text, while a blank tax-invoice edit in the loop below
    // empties its field.
    StoreFirmTexts(EditTexts(m_firmEdits), SetupData.FirmInfo);
    for (int i = 0; i < m_invoiceEdits.size(); ++i)
        SetupData.*(TaxInvoiceTextEdits()[i].Field) = m_invoiceEdits[i]->text();
    // The old value is an input too, so it must not be overwritten before this line.
    SetupData.UseZakateRestriction = ComplianceSwitchValue(SetupData.UseZakateRestriction, m_compliance->Checked());
    SetupData.AddTaxNoForCustomer = m_customerTaxNo->Checked();
    // m_percents holds what checkInput read in this same save, so the check has to run first. The
    // values go into the global FirmInfo.
    for (int i = 0; i < m_percents.size(); ++i)
        FirmInfo.*(PercentEdits()[i].Field) = m_percents[i];
}

bool TSettingstax::saveAllSettings()
{
    if (SaveAllSettings())
        return true;
    ShowError(m_fx->GetText(kSettingsNotSaved));
    return false;
}

void ShowSettingsTax()
{
    const auto make = [] {
        // Both loads come before the constructor, which copies the records into the edits. If one
        // raises, no window is built.
        LoadAllSettings();
        LoadVoucherFooters(QString());
        return new TSettingstax;
    };
    // make is handed over, not run here, so that ShowSettingsWindow can catch and show its errors.
    ShowSettingsWindow(kScreenKey, make, kPlace);
}
