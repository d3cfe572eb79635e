/*
 * Runs the modal window in which one lease voucher is entered, edited, saved and printed. The
 * constructor builds fields, controls and events from the description of the voucher kind, and
 * FormOpen then loads the saved voucher or inserts a new one. User changes go through
 * EnsureEditing into the single data set, whose events fill defaults, check the row and calculate
 * the shown texts. The names and balances beside the voucher are kept in m_figures under a key
 * made of the ids they depend on, so they are asked again only when that key changes. Save posts,
 * applies, reloads, prints and closes, in that order.
 */
#include "client/voucher/Lease_Voucher_Dialog.h"

#include "client/Access_Fields.h"
#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "client/voucher/Voucher_Common.h"
#include "core/Amount_Text.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Voucher_Texts.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "data/Fields.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_ReadingOrder.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The program list of the card types.
constexpr int CardTypeList = 8;

const QString kVouchersTemplate = QStringLiteral("Vouchers");

// One row of the table from which BuildFields creates the calculated fields: the field name and
// its type. A name added here also needs a line in CalcFields, or the field stays without a value.
struct TCalcField
{
    const char *name;
    TFieldType type;
};

// The figures beside the voucher and the texts of its printout.
const TCalcField kCalcFields[] = {
    {"DeletedStatus", ftString}, {"TenantNAme", ftString},   {"TenantBalance", ftCurrency},
    {"Lease_dues", ftString},    {"Dues", ftCurrency},       {"AmountInWord", ftString},
    {"CreditsInWord", ftString}, {"DEbitsInWord", ftString}, {"UserName", ftString},
    {"PayMethodName", ftString}, {"CardName", ftString},     {"VoucherTimeText", ftString},
};

// Creates a control with its object name. The parent owns it, so no caller deletes it.
template <class W>
W *Named(QWidget *parent, const QString &name)
{
    auto *widget = new W(parent);
    widget->setObjectName(name);
    return widget;
}

// Reads Name_a or Name_e of one row, as LangText chooses. The criteria go in as plain text, and
// the callers here build them from integers only.
QString LookupName(const QString &table, const QString &criteria)
{
    return LookupText(table, LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), criteria);
}

} // namespace

// The kind's description must be in place before anything is built, because each Build step reads
// it. m_source takes the pointer of m_data, so m_data has to stay declared before it. BuildTexts
// creates m_fx, which BindEvents uses, and Loaded comes last, when the BeforeOpen handler is
// already set.
TLeaseVoucherDialog::TLeaseVoucherDialog(TLeaseVoucherKind kind, const TLeaseVoucherOpening &opening, QWidget *parent)
    : QDialog(parent),
      TWindowKeep(this),
      m_member(LeaseVoucherMember(kind)),
      m_opening(opening),
      m_data(KeepDataSet()),
      m_source(KeepSource(m_data.get()))
{
    setObjectName(m_member.ScreenKey);
    setModal(true);
    BuildFields();
    BuildControls();
    BuildTexts();
    BindEvents();
    m_fx->Loaded();
}

// Creates the calculated fields on the still closed data set, so they are there when OpenVoucher
// opens it and the controls can name them. Text fields get room for 250 characters, which the
// amounts in words need more than the names do.
void TLeaseVoucherDialog::BuildFields()
{
    for (const TCalcField &calc : kCalcFields) {
        TField *field = CreateField(calc.type, m_data.get());
        field->SetFieldName(QLatin1String(calc.name));
        field->SetFieldKind(fkCalculated);
        if (calc.type == ftString)
            field->SetSize(250);
    }
    // Balances in the one amount form: thousands grouped, two decimals.
    Field("TenantBalance")->SetDisplayFormat(VoucherBalanceFormat);
    Field("Dues")->SetDisplayFormat(VoucherBalanceFormat);
}

// Lays out the tool bar and a grid of three columns: label, control, and a name or spare width.
// The variable row runs through the whole method: a label is placed on the current row, and the
// last control of that row moves it on. Rows the voucher kind does not use are left out, so the
// others close up.
void TLeaseVoucherDialog::BuildControls()
{
    auto *toolBar = new TsGradientPanelMod(this);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 2, 2, 2);
    struct TButton
    {
        const char *name;
        QString arabic, english;
        QKeySequence key;
        TxEnabledWhenType when;
        std::function<void()> action;
    };
    // Save and Cancel work while the voucher is being edited and Print while it is browsed, so a
    // printout shows stored values. The actions capture only this, so they do not depend on this
    // local table after the method returns.
    const TButton buttons[] = {
        {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), QKeySequence(Qt::Key_F12), txEditing,
         [this] { Save(); }},
        {"btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"), QKeySequence(Qt::CTRL | Qt::Key_F12),
         txEditing, [this] { CancelEdit(); }},
        {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), QKeySequence(Qt::Key_F10), txBrowsing,
         [this] { Print(); }},
    };
    for (const TButton &def : buttons) {
        auto *button = NewBiControl<TsDBSpeedButtonMod>(toolBar, def.name, def.arabic, def.english);
        button->SetDataAction(atUserOnClick);
        button->SetEnabledWhen(def.when);
        button->OnClick = def.action;
        button->SetHotKey(def.key);
        button->SetDataSource(m_source.get());
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Compares the text of the names; comparing the two pointers would not be reliable.
        if (qstrcmp(def.name, "btnCancel") == 0)
            SetGivesUpEditing(button);
        tools->addWidget(button);
        button->Loaded();
    }
    // Close has no data source and no enabling state, so it can be used in browse and in edit
    // alike.
    auto *close = NewBiControl<TsSpeedButtonMod>(toolBar, "btnClose", QStringLiteral("خروج"), QStringLiteral("Close"));
    close->SetHotKey(QKeySequence(Qt::Key_Escape));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    tools->addWidget(close);
    tools->addStretch();

    auto *panel = Named<QWidget>(this, QStringLiteral("PFields"));
    auto *grid = new QGridLayout(panel);
    int row = 0;
    // This helper and the next ones capture by reference because they run only inside this method.
    auto label = [&](const char *name, const QString &arabic, const QString &english) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, name, arabic, english), row, 0);
    };
    // Controls marked read-only are only collected here. FormOpen locks them together, after the
    // form style has been applied.
    auto dbEdit = [&](const char *field, bool readOnly) {
        auto *edit = Named<Tx11dbEdit>(panel, QStringLiteral("x") + QLatin1String(field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(field));
        if (readOnly)
            m_shownOnly.append(edit);
        return edit;
    };
    // The picker is captured by value: the click comes long after this method and its parameters
    // are gone.
    auto buttonEdit = [&](const char *field, std::function<void()> pick) {
        auto *edit = Named<Tx11dbEditButton>(panel, QStringLiteral("x") + QLatin1String(field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(field));
        edit->OnButtonClick = [pick](QObject *) { pick(); };
        return edit;
    };
    auto dbText = [&](const char *field) {
        auto *text = Named<Tx11dbText>(panel, QStringLiteral("x") + QLatin1String(field));
        text->SetDataSource(m_source.get());
        text->SetDataField_a(QLatin1String(field));
        text->SetDataField_e(QLatin1String(field));
        return text;
    };

    grid->addWidget(dbText("DeletedStatus"), row++, 1, 1, 2);
    label("LLease_ID", QStringLiteral("رقم العقد"), QStringLiteral("Lease No"));
    grid->addWidget(dbEdit("Lease_ID", true), row++, 1);
    label("LTenantNAme", QStringLiteral("المستأجر"), QStringLiteral("Tenant"));
    grid->addWidget(dbEdit("TenantNAme", true), row++, 1, 1, 2);
    // A figure's box holds the widest figure whole, its balance word with it (a narrow box showed
    // the end of "14,503.38 Debitor" and cut its leading digits).
    const auto fitFigure = [](QWidget *edit) {
        int widest = 0;
        for (const bool owed : {true, false}) {
            for (const bool arabic : {true, false})
                widest = std::max(widest,
                                  edit->fontMetrics().horizontalAdvance(AmountText(Money(-999999999)) + u' '
                                                                        + BalanceWord(owed, arabic)));
        }
        // Fixed, not only a minimum: an edit keeps its narrow fixed width as its maximum, and the grid
        // sized its column by that, so the box ran over its label.
        edit->setFixedWidth(widest + 2 * edit->fontMetrics().averageCharWidth() + 8);
        return edit;
    };
    if (m_member.TenantBalance) {
        label("LTenantBalance", QStringLiteral("رصيد المستأجر"), QStringLiteral("Tenant balance"));
        grid->addWidget(fitFigure(dbEdit("TenantBalance", true)), row++, 1);
    }
    if (m_member.LeaseFigure != TLeaseFigure::None) {
        // The insurance vouchers show what the lease still owes on its insurance.
        if (m_member.LeaseFigure == TLeaseFigure::Insurance)
            label("LLease_dues", QStringLiteral("رصيد التأمين"), QStringLiteral("Insurance balance"));
        else
            label("LLease_dues", QStringLiteral("رصيد العقد"), QStringLiteral("Lease balance"));
        grid->addWidget(fitFigure(dbEdit("Lease_dues", true)), row++, 1, 1, 2);
    }
    label("LVoucher_id", QStringLiteral("رقم السند"), QStringLiteral("Voucher No"));
    grid->addWidget(dbEdit("Voucher_id", true), row++, 1);
    label("LVoucher_date", QStringLiteral("التاريخ"), QStringLiteral("Date"));
    auto *date = buttonEdit("Voucher_date", [this] { PickVoucherDate(); });
    // The date cannot be typed; PickVoucherDate is the way in.
    date->SetReadonly(true);
    date->SetHotKey(QKeySequence(Qt::CTRL | Qt::Key_D));
    grid->addWidget(date, row++, 1);
    label("LVoucherTime", QStringLiteral("الوقت"), QStringLiteral("Time"));
    m_time = Named<QTimeEdit>(panel, QStringLiteral("zVoucherTime"));
    SetUpVoucherClock(m_time);
    m_time->setEnabled(m_member.TimePicker);
    // Connected after SetUpVoucherClock, so the values set there do not reach TimeChanged. Later
    // changes made by the code itself are held back by m_loadingTime.
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { RunGuarded([this] { TimeChanged(); }); });
    grid->addWidget(m_time, row++, 1);

    auto amountEdit = [&](const char *field, const QString &arabic, const QString &english) {
        // The joined name is a temporary that lives until the end of this statement, long enough
        // for the call.
        label(QByteArray(QByteArray("L") + field).constData(), arabic, english);
        auto *edit = Named<TVoucherAmountEdit>(panel, QStringLiteral("x") + QLatin1String(field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(field));
        grid->addWidget(edit, row++, 1);
        return edit;
    };
    if (m_member.Amount != TVoucherAmountSide::Credits)
        m_amountEdit = amountEdit("Debits", QStringLiteral("مدين"), QStringLiteral("Debits"));
    if (m_member.Amount != TVoucherAmountSide::Debits) {
        QWidget *credits = amountEdit("Credits", QStringLiteral("دائن"), QStringLiteral("Credits"));
        // m_amountEdit is the control handed over with an amount error in BeforePost. With both
        // sides shown it stays on Debits; on a voucher with credits only it is Credits.
        if (!m_amountEdit)
            m_amountEdit = credits;
    }
    label("LAmountInWord", QStringLiteral("المبلغ كتابة"), QStringLiteral("In words"));
    // The same test in CalcFields decides which text fields are filled, so the two places must be
    // changed together.
    if (m_member.Amount == TVoucherAmountSide::Both) {
        grid->addWidget(dbText("DEbitsInWord"), row++, 1, 1, 2);
        grid->addWidget(dbText("CreditsInWord"), row++, 1, 1, 2);
    } else {
        grid->addWidget(dbText("AmountInWord"), row++, 1, 1, 2);
    }

    // An empty PayMethodSql means a voucher without payment details. None of these controls is
    // then created, and ApplyPayMethod and BeforePost test for that before they touch them.
    if (!m_member.PayMethodSql.isEmpty()) {
        label("LPay_method", QStringLiteral("طريقة الدفع"), QStringLiteral("Pay method"));
        m_payMethod = buttonEdit("Pay_method", [this] { PickPayMethod(); });
        // The method comes from its picker only: a typed code could name no method at all.
        m_payMethod->SetReadonly(true);
        grid->addWidget(m_payMethod, row, 1);
        m_payMethodName = Named<Tx11Label>(panel, QStringLiteral("x11Label1"));
        m_payMethodName->setMinimumWidth(120);
        grid->addWidget(m_payMethodName, row++, 2);
        label("LCheck_id", QStringLiteral("رقم الشيك / البطاقة"), QStringLiteral("Check / Card No"));
        m_checkId = dbEdit("Check_id", false);
        m_checkId->setMaxLength(20);
        grid->addWidget(m_checkId, row++, 1);
        label("LCheck_date", QStringLiteral("تاريخ الاستحقاق"), QStringLiteral("Check date"));
        m_checkDate = buttonEdit("Check_date", [this] { PickCheckDate(); });
        m_checkDate->SetHotKey(QKeySequence(Qt::CTRL | Qt::Key_D));
        grid->addWidget(m_checkDate, row++, 1);
        label("LCheck_bank", QStringLiteral("البنك"), QStringLiteral("Bank"));
        m_checkBank = buttonEdit("Check_bank", [this] { PickBank(); });
        m_checkBank->setMaxLength(50);
        grid->addWidget(m_checkBank, row++, 1, 1, 2);
        // The card type is optional even where a pay method exists, so m_cardType and m_cardName
        // need their own null test wherever they are used.
        if (m_member.CardTypePicker) {
            label("LCard_type", QStringLiteral("نوع البطاقة"), QStringLiteral("Card type"));
            m_cardType = buttonEdit("Card_type", [this] { PickCardType(); });
            m_cardType->SetReadonly(true);
            grid->addWidget(m_cardType, row, 1);
            m_cardName = Named<Tx11Label>(panel, QStringLiteral("CardName"));
            m_cardName->setMinimumWidth(120);
            grid->addWidget(m_cardName, row++, 2);
        }
    }
    label("LRemarks", QStringLiteral("ملاحظات"), QStringLiteral("Remarks"));
    auto *remarks = dbEdit("Remarks", false);
    remarks->setMaxLength(100);
    grid->addWidget(remarks, row++, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel, 1);
    layout->addWidget(toolBar);
    // The height follows the number of rows, and equal minimum and maximum sizes keep the window
    // fixed. A voucher with both amounts but no balance, figure or pay method uses 11 rows, which
    // gives 140 + 11 * 30 = 470 pixels.
    const QSize size(560, 140 + row * 30);
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

void TLeaseVoucherDialog::BuildTexts()
{
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(m_member.CaptionA);
    m_fx->SetCaption_e(m_member.CaptionE);
    m_fx->SetOptions(FoAutoCenter | FoSavePosition);
}

// Connects the data set's events to the methods of the dialog. The change event of Pay_method is
// not set here, because that field comes with the query; OpenVoucher sets it after opening.
// AfterScroll brings the payment controls in line with the row that has become current.
void TLeaseVoucherDialog::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &cancel) { FormOpen(cancel); };
    m_data->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    m_data->BeforeEdit = [this](TDataSet &) { BeforeEdit(); };
    m_data->BeforePost = [this](TDataSet &) { BeforePost(); };
    m_data->OnCalcFields = [this](TDataSet &) { CalcFields(); };
    m_data->AfterScroll = [this](TDataSet &) { ApplyPayMethod(); };
}

// For fields that have to exist. Amount uses FindField instead, because it accepts a missing one.
TField *TLeaseVoucherDialog::Field(const char *name) const
{
    return m_data->FieldByName(QLatin1String(name));
}

// A missing or null amount counts as zero, so the checks and the calculated texts need no null
// test of their own.
Money TLeaseVoucherDialog::Amount(const char *name) const
{
    const TField *field = m_data->FindField(QLatin1String(name));
    return field && !field->IsNull() ? field->AsCurrency() : Money();
}

// A voucher that cannot be loaded is shown (by OpenClientDataSet or here) and the dialog closes.
void TLeaseVoucherDialog::FormOpen(bool &cancel)
{
    // Refused until everything has worked: the early return and both handlers leave cancel set,
    // and only the last step of the try block clears it.
    cancel = true;
    try {
        ConvertFieldsForAccess({m_data.get()});
        ApplyFormStyle(this, false);
        SetControlsEditable(m_shownOnly, false);
        OpenVoucher();
        if (!m_data->Active())
            return;
        if (m_opening.VoucherNo == 0) {
            // Insert runs NewRecord. The pay method controls are set again afterwards, because the
            // change of Pay_method inside NewRecord came while m_settingNew was on and the
            // figures, with the method's name, were not loaded yet.
            m_data->Insert();
            ApplyPayMethod();
        }
        cancel = false;
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ShowError(ErrorText(error));
    }
}

// Loads the voucher named by m_opening.VoucherNo. It runs once when the window opens and again
// after a save, when the number is the one the server gave.
void TLeaseVoucherDialog::OpenVoucher()
{
    QString sql;
    ProviderSql(kVouchersTemplate, VoucherWhereClause(m_member.VoucherType, m_opening.VoucherNo), sql);
    m_data->Close();
    // Cleared before opening, because calculation may start during the open. An empty key never
    // equals FiguresKey, which always contains four separators, so the figures are asked afresh
    // even for the same voucher.
    m_figures = TFigures();
    OpenClientDataSet(m_data, m_member.ScreenKey, sql);
    if (!m_data->Active())
        return;
    for (const char *amount : {"Debits", "Credits"})
        SetVoucherAmountField(*Field(amount));
    for (const char *date : {"Voucher_date", "Check_date"})
        ShowDateIntField(Field(date));
    Field("Pay_method")->OnChange = [this](TField &) { ApplyPayMethod(); };
    if (m_opening.VoucherNo != 0 && !m_data->IsEmpty()) {
        // Setting the clock emits timeChanged. Without the flag, just opening a saved voucher
        // would put it into edit and ask for the "Edit" right.
        m_loadingTime = true;
        m_time->setTime(TimeIntToTime(Field("Voucher_time")->AsInteger()));
        m_loadingTime = false;
    }
    ApplyPayMethod();
}

// The voucher's tenant, lease, issuer and pay method go in first, without the figures they key;
// the figures are then asked once, before the amounts whose changes show them.
void TLeaseVoucherDialog::NewRecord()
{
    // Date and time are both taken from this one moment, so a voucher started at midnight cannot
    // get the date of one day and the time of the other.
    const QDateTime now = QDateTime::currentDateTime();
    // Each of the next assignments changes the figures' key. While the flag is on, CalcFields and
    // ApplyPayMethod do not reload, which saves a round of server calls for every half-filled
    // state.
    m_settingNew = true;
    Field("Voucher_type")->SetAsInteger(m_member.VoucherType);
    Field("Tenant_id")->SetAsInteger(m_opening.TenantId);
    Field("Lease_ID")->SetAsInteger(m_opening.LeaseId);
    Field("Unit_id")->SetAsInteger(m_opening.UnitId);
    Field("User_id")->SetAsInteger(UserInfo().User_id);
    Field("Pay_method")->SetAsInteger(PayCash);
    m_settingNew = false;
    LoadFigures();
    Field("Voucher_date")->SetAsInteger(DateToDateInt(now));
    Field("Voucher_time")->SetAsInteger(TimeToTimeInt(now.time()));
    m_loadingTime = true;
    m_time->setTime(now.time());
    m_loadingTime = false;
    for (const char *flag : {"Deleted", "Is_Transfer", "Is_insTransfer"})
        Field(flag)->SetAsBoolean(false);
    Field("Debits")->SetAsCurrency(Money());
    Field("Credits")->SetAsCurrency(Money());
    const Money held = InsuranceHeld(m_opening.InsuranceCredits, m_opening.InsuranceDebits);
    // Only the two insurance kinds propose an amount, and it goes in after the zeros above so that
    // they do not overwrite it. The collection credits and the refund debits; the user can still
    // change either figure.
    if (m_member.Kind == TLeaseVoucherKind::InsurCollect) {
        const Money value = VarAsCurrDef(
            LookupText(QStringLiteral("Lease"), QStringLiteral("Ins_Val"), LeaseCriteria(m_opening.LeaseId)));
        Field("Credits")->SetAsCurrency(InsurCollectProposal(value, held));
    } else if (m_member.Kind == TLeaseVoucherKind::InsurOutlay) {
        Field("Debits")->SetAsCurrency(InsurRefundProposal(held));
    }
}

// Editing a saved voucher takes the "Edit" right; a new one was allowed by its opener.
void TLeaseVoucherDialog::BeforeEdit()
{
    // Save stores the number only after the server has accepted the voucher. A new voucher whose
    // save was refused therefore still has 0 here and returns to edit without this right.
    if (m_opening.VoucherNo != 0)
        CheckMasterRight(m_member.ScreenKey, QStringLiteral("Edit"));
}

// Checks and completes the row before it is posted. A refusal aborts, so Post does not finish and
// Save goes no further. The order matters: empty amounts become zero before they are compared, and
// the payment is settled last.
void TLeaseVoucherDialog::BeforePost()
{
    // A date integer of 0 stands for no date.
    if (Field("Voucher_date")->AsInteger() == 0)
        ShowErrorAbort(VoucherInvalidDateText(), nullptr);
    for (const char *amount : {"Debits", "Credits"}) {
        if (Field(amount)->IsNull())
            Field(amount)->SetAsCurrency(Money());
    }
    if (!LeaseVoucherAmountsAccepted(m_member.Amount, Amount("Debits"), Amount("Credits")))
        ShowErrorAbort(m_member.AmountError(), m_amountEdit);
    // A new refund is checked against the insurance the opener found held, in the user's
    // language; the server checks every refund again.
    const Money held = InsuranceHeld(m_opening.InsuranceCredits, m_opening.InsuranceDebits);
    // The whole held amount may be refunded: with 500.00 held, 500.00 passes and 500.01 is
    // refused.
    if (m_member.Kind == TLeaseVoucherKind::InsurOutlay && m_data->State() == dsInsert && Amount("Debits") > held)
        ShowErrorAbort(RefundAboveHeldText(m_opening.LeaseId, held), m_amountEdit);
    // The server numbers a new voucher as it saves it and answers the number into the row: a
    // checked one goes with none of its own (0), without asking the server for one first.
    if (m_data->State() == dsInsert)
        Field("Voucher_id")->SetAsInteger(0);
    // Vouchers without a pay method keep the one the row already has, which is cash for a new one.
    if (m_member.PayMethodSql.isEmpty())
        return;
    TVoucherPayment payment;
    payment.PayMethod = Field("Pay_method")->IsNull() ? PayCash : Field("Pay_method")->AsInteger();
    payment.CheckId = Field("Check_id")->AsString();
    payment.CheckDate = Field("Check_date")->AsInteger();
    payment.CheckBank = Field("Check_bank")->AsString();
    // SettleVoucherPayment works on the copy and may alter it, so the row is not touched until the
    // payment has been accepted. The settled values are then written back below.
    const TPaymentRefusal refusal = SettleVoucherPayment(payment);
    // Both controls exist here, because BuildControls creates them under the same PayMethodSql
    // condition.
    if (refusal != TPaymentRefusal::None)
        ShowErrorAbort(PaymentRefusalText(refusal), refusal == TPaymentRefusal::Bank ? m_checkBank : m_checkId);
    Field("Pay_method")->SetAsInteger(payment.PayMethod);
    if (payment.CheckId != Field("Check_id")->AsString())
        Field("Check_id")->SetAsString(payment.CheckId);
    if (payment.CheckBank != Field("Check_bank")->AsString())
        Field("Check_bank")->SetAsString(payment.CheckBank);
    Field("Check_date")->SetAsInteger(payment.CheckDate);
}

// Joins the ids on which the figures depend. Tenant 12, lease 7, user 3, method 1 and card 2 give
// "12|7|3|1|2". The separator keeps pairs such as 1, 23 and 12, 3 apart. An id that a new figure
// depends on must be added here, or that figure will go stale.
QString TLeaseVoucherDialog::FiguresKey() const
{
    QStringList parts;
    for (const char *name : {"Tenant_id", "Lease_ID", "User_id", "Pay_method", "Card_type"})
        parts << m_data->FieldByName(QLatin1String(name))->AsString();
    return parts.join(u'|');
}

// The figures that ask the server: the tenant and the issuer are the voucher's own, so a
// reprint from the cash books (which passes no tenant) shows them too.
void TLeaseVoucherDialog::LoadFigures()
{
    ++m_figureLoads;
    m_figures = TFigures();
    // The key is stored before the server is asked. If a call below fails, the next calculation
    // finds the same key and does not repeat the failing calls for every repaint.
    m_figures.Key = FiguresKey();
    const int tenant = Field("Tenant_id")->AsInteger();
    const int lease = Field("Lease_ID")->AsInteger();
    if (tenant > 0) {
        m_figures.TenantName = LookupName(QStringLiteral("Tenants"), QStringLiteral("Tenant_id=%1").arg(tenant));
        if (m_member.TenantBalance) {
            m_figures.TenantBalance = MethodAdminClient->TenantBalance(Money(tenant), 0, 0);
            // Zero can be a real balance or the result of a failed call, so only then is the
            // server's error state looked at.
            if (m_figures.TenantBalance == Money())
                AbortOnServerError();
        }
    }
    if (lease > 0) {
        if (m_member.LeaseFigure == TLeaseFigure::Rent)
            m_figures.LeaseDues = MethodAdminClient->LeaseBalanceStr(Money(lease));
        else if (m_member.LeaseFigure == TLeaseFigure::Insurance)
            m_figures.LeaseDues = MethodAdminClient->LeaseInsBalanceStr(Money(lease));
        m_figures.LeaseDues = BalanceTextIn(m_figures.LeaseDues, IsRightToLeft());
        if (m_member.Dues)
            m_figures.Dues = VarAsCurrDef(
                LookupText(QStringLiteral("Lease"), LeaseDuesExpression(), LeaseCriteria(lease)));
    }
    const int user = Field("User_id")->AsInteger();
    // The signed-in user's name is already known and needs no query. A voucher issued by somebody
    // else, or a blank name, is looked up.
    m_figures.UserName = user == UserInfo().User_id && !UserInfo().User_name.isEmpty()
        ? UserInfo().User_name
        : LookupText(QStringLiteral("secUsers"), QStringLiteral("User_name"), QStringLiteral("User_id=%1").arg(user));
    if (!m_member.PayMethodSql.isEmpty()) {
        m_figures.PayMethodName = LookupName(QStringLiteral("PayMethods"),
                                             QStringLiteral("Pay_method=%1").arg(Field("Pay_method")->AsInteger()));
        const int card = Field("Card_type")->AsInteger();
        // Card 3 gives the criteria "List_Id=8 And Item_Id=3". Without a chosen card the name
        // stays empty and nothing is asked.
        if (m_member.CardTypePicker && card > 0)
            m_figures.CardName = LookupName(QStringLiteral("Lists"),
                                            QStringLiteral("List_Id=%1 And Item_Id=%2").arg(CardTypeList).arg(card));
    }
}

// Fills the calculated fields from the row and from m_figures. It can run very often, so it goes
// to the server only when the ids no longer match the stored key.
void TLeaseVoucherDialog::CalcFields()
{
    if (!m_settingNew && m_figures.Key != FiguresKey())
        LoadFigures();
    const bool rtl = IsRightToLeft();
    const Money debits = Amount("Debits");
    const Money credits = Amount("Credits");
    Field("DeletedStatus")->SetAsString(Field("Deleted")->AsBoolean() ? VoucherDeletedText() : QString());
    Field("TenantNAme")->SetAsString(m_figures.TenantName);
    Field("TenantBalance")->SetAsCurrency(m_figures.TenantBalance);
    Field("Lease_dues")->SetAsString(m_figures.LeaseDues);
    Field("Dues")->SetAsCurrency(m_figures.Dues);
    Field("UserName")->SetAsString(m_figures.UserName);
    Field("PayMethodName")->SetAsString(m_figures.PayMethodName);
    Field("CardName")->SetAsString(m_figures.CardName);
    const QTime time = TimeIntToTime(Field("Voucher_time")->AsInteger());
    // The text uses the 24-hour clock, for example 14:05; a time that is not valid leaves it
    // empty.
    Field("VoucherTimeText")->SetAsString(time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString());
    if (m_member.Amount == TVoucherAmountSide::Both) {
        // A zero side gets no words: with debits 0 and credits 250 only CreditsInWord is filled.
        Field("CreditsInWord")->SetAsString(credits > Money() ? VoucherAmountWords(credits, rtl) : QString());
        Field("DEbitsInWord")->SetAsString(debits > Money() ? VoucherAmountWords(debits, rtl) : QString());
    } else {
        Field("AmountInWord")->SetAsString(VoucherAmountInWords(credits, debits, rtl));
    }
}

// The cheque and card controls open under the voucher's pay method.
void TLeaseVoucherDialog::ApplyPayMethod()
{
    if (!m_payMethod || !m_data->Active() || (m_data->State() == dsBrowse && m_data->IsEmpty()))
        return;
    const int method = Field("Pay_method")->IsNull() ? PayCash : Field("Pay_method")->AsInteger();
    const TPaymentControls open = PaymentControlsEditable(method, m_member.CardTypePicker);
    SetControlsEditable({m_checkId}, open.CheckId);
    SetControlsEditable({m_checkDate}, open.CheckDate);
    SetControlsEditable({m_checkBank}, open.CheckBank);
    // The maturity date is picked, never typed.
    m_checkDate->SetReadonly(true);
    if (m_cardType) {
        SetControlsEditable({m_cardType}, open.CardType);
        // Opening the control for editing must not make it typeable, so read-only is set again
        // after SetControlsEditable.
        m_cardType->SetReadonly(true);
    }
    // The name shown below comes from m_figures, so the figures have to match the row first.
    if (!m_settingNew && m_figures.Key != FiguresKey())
        LoadFigures();
    // A new refund in cash shows the text of CashPayText. Once the row is no longer being
    // inserted, the looked-up name is shown.
    const bool newRefundInCash = m_member.Kind == TLeaseVoucherKind::InsurOutlay && m_data->State() == dsInsert
        && method == PayCash;
    ShowCodeName(m_payMethodName, newRefundInCash ? CashPayText() : m_figures.PayMethodName);
    if (m_cardName)
        ShowCodeName(m_cardName, m_figures.CardName);
}

// Puts the voucher into edit for a picker; false when that was refused (the refusal was shown).
bool TLeaseVoucherDialog::EnsureEditing()
{
    if (!m_data->Active())
        return false;
    if (m_data->State() == dsEdit || m_data->State() == dsInsert)
        return true;
    try {
        m_data->Edit();
    } catch (const EAbort &) {
        return false;
    }
    return true;
}

void TLeaseVoucherDialog::SetPayMethod(int payMethod, const QString &name)
{
    Field("Pay_method")->SetAsInteger(payMethod);
    // The picked name is stored together with the key that covers it, so the next calculation
    // keeps it without another lookup.
    m_figures.PayMethodName = name;
    m_figures.Key = FiguresKey();
    ApplyPayMethod();
    // Comes after ApplyPayMethod on purpose: for a new refund in cash that method shows its own
    // text, and this line puts the picked name in its place.
    ShowCodeName(m_payMethodName, name);
}

void TLeaseVoucherDialog::PickPayMethod()
{
    int method = 0;
    QString name;
    // The list comes first and edit mode second, so closing the list without a choice leaves a
    // browsed voucher in browse. The other pickers keep the same order.
    if (!SelectFromQuery(m_member.PayMethodSql, QStringLiteral("Pay_method"),
                         LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), name, method)
        || !EnsureEditing())
        return;
    SetPayMethod(method, name);
}

void TLeaseVoucherDialog::PickBank()
{
    // A bank belongs to a cheque only; under another pay method the button does nothing.
    if (!m_data->Active() || Field("Pay_method")->AsInteger() != PayCheque)
        return;
    int item = 0;
    QString name;
    if (!SelectFromQuery(BankPickSql(), QStringLiteral("Item_Id"),
                         LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), name, item)
        || !EnsureEditing())
        return;
    // The voucher stores the bank's name and not its number, which is why item is not used
    // further.
    Field("Check_bank")->SetAsString(name);
}

void TLeaseVoucherDialog::PickCardType()
{
    if (!m_data->Active() || Field("Pay_method")->AsInteger() != PayCard)
        return;
    int item = 0;
    QString name;
    if (!SelectFromProgramList(CardTypeList, item, name) || !EnsureEditing())
        return;
    Field("Card_type")->SetAsInteger(item);
    // Name and key are renewed together, as in SetPayMethod, so the stored figures stay valid for
    // the new card type.
    m_figures.CardName = name;
    m_figures.Key = FiguresKey();
    ShowCodeName(m_cardName, name);
}

void TLeaseVoucherDialog::PickVoucherDate()
{
    // The picker starts at the voucher's present date and returns the choice in the same variable.
    int date = m_data->Active() ? Field("Voucher_date")->AsInteger() : 0;
    if (!PickDate(date, false) || !EnsureEditing())
        return;
    Field("Voucher_date")->SetAsInteger(date);
}

void TLeaseVoucherDialog::PickCheckDate()
{
    if (!m_data->Active() || Field("Pay_method")->AsInteger() != PayCheque)
        return;
    int date = Field("Check_date")->AsInteger();
    if (!PickDate(date, false) || !EnsureEditing())
        return;
    Field("Check_date")->SetAsInteger(date);
}

void TLeaseVoucherDialog::TimeChanged()
{
    // Changes made by OpenVoucher and NewRecord are already in the row or are written there by
    // them, so only the user's own change goes further.
    if (m_loadingTime || !EnsureEditing())
        return;
    Field("Voucher_time")->SetAsInteger(TimeToTimeInt(m_time->time()));
}

// Post (the checks above), apply (the server numbers the voucher and checks it), then the lease
// recomputed, the voucher loaded again, printed, and the dialog closed. Any refusal is shown and
// leaves the voucher in edit as the user typed it.
void TLeaseVoucherDialog::Save()
{
    // A refusal in BeforePost leaves by exception, so nothing is applied.
    m_data->Post();
    if (!ApplyMasterPost(*m_data, m_member.ScreenKey, TAfterApply::Reopen)) {
        m_data->Edit();
        return;
    }
    // Read only now, because BeforePost sent a new voucher with number 0. OpenVoucher needs the
    // real number to find it again.
    m_opening.VoucherNo = Field("Voucher_id")->AsInteger();
    const int lease = Field("Lease_ID")->AsInteger();
    if (lease > 0)
        RecomputeLease(lease);
    // Loaded after the lease has been recomputed, so the balances on the printout include this
    // voucher.
    OpenVoucher();
    // The result is not tested: the voucher is saved by now, and the dialog closes whether or not
    // it was printed.
    Print();
    accept();
}

void TLeaseVoucherDialog::CancelEdit()
{
    const bool wasNew = m_opening.VoucherNo == 0;
    m_data->Cancel();
    // A new voucher has nothing left to show after Cancel, so its dialog closes. A saved one stays
    // open in browse when CancelClosesOnlyNew is set and closes otherwise.
    if (!m_member.CancelClosesOnlyNew || wasNew)
        reject();
}

// Returns false when there is no row to print or the printing failed, without showing a message
// itself.
bool TLeaseVoucherDialog::Print()
{
    if (!m_data->Active() || m_data->IsEmpty())
        return false;
    try {
        return PrintVoucher(*m_data, m_member.ReportName, this);
    } catch (const std::exception &) {
        // A failed printout leaves the saved voucher as it is.
        return false;
    }
}
