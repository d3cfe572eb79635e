/*
 * Runs the window in which one lease is entered, changed, saved, ended and printed, over a single
 * client data set. The rules hang on that data set's events: before a post the row is completed
 * and checked, after it the row is applied to the server, recomputed and read again. m_leaseId
 * names the stored lease and stays 0 until a new one is saved. m_busy keeps the tax recomputation
 * from answering its own writes, and m_resumingEdit lets a refused save go back to editing without
 * a second right check. Pickers and toolbar commands work on the row shown.
 */
#include "client/lease/Lease_Details.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/lease/Lease_Lines.h"
#include "client/lease/Lease_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Select_Lists.h"
#include "client/voucher/Lease_Vouchers.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The provider the lease is read and applied through, and the ones of its side queries.
const QString kRemarksProvider = QStringLiteral("Lease_Detailsss");
// Handed to PrintLeaseContract, since the contract has no provider prefix of its own.
const QString kContractProvider = QStringLiteral("Lease_DetailsDbInvoice");

// The Pick methods name their key and shown columns from these queries, so a column renamed here
// has to be renamed there too.
const QString kEstatesSql = QStringLiteral(
    "Select [Estates].[Estate_id] , [Estates].[Section] , [Estates].[Address]  From [Estates]");
const QString kTenantsSql = QStringLiteral(
    "Select [Tenants].[Tenant_id] , [Tenants].[Name_a] , [Tenants].[Name_e]  From [Tenants]");
const QString kSponsorsSql = QStringLiteral(
    "Select [Sponsers].[Sponser_id] , [Sponsers].[Name_a] , [Sponsers].[Name_e]  From [Sponsers]");

// Shared by PickUnit's count and by the picker's query, so the test for an empty list and the list
// itself cannot disagree.
QString EmptyUnitsCriteria(int estateId)
{
    return QStringLiteral("(Status=%1)and  (Estate_id =%2)").arg(UnitStatusEmpty).arg(estateId);
}

QString EmptyUnitsSql(int estateId)
{
    // The criteria begin with a bracket, so they can follow the word Where without a space.
    return QStringLiteral("Select [Units].[Unit_id] , [Units].[Floor_id] , [Units].[Rooms] , [Units].[Rent_price]  "
                          "From [Units] Where")
        + EmptyUnitsCriteria(estateId);
}

// The header fields whose change recomputes the taxes.
const char *const kTaxFields[] = {"Rental_Val",     "Added_Tax_amount2", "Added_Tax_Perc2", "Added_Tax_amount",
                                  "Added_Tax_Perc", "Tax_Balady_amount", "Tax_Balady_Perc", "Rental_Total_A_Tax"};

// The date integers the window shows as day-month-year.
const char *const kDateFields[] = {"Trans_date", "PayDate", "Date_in", "Date_Out"};

bool Arabic()
{
    // The interface language is told by its direction: right to left means Arabic.
    return IsRightToLeft();
}

int Today()
{
    // The current day in the integer form in which the lease's date fields are stored.
    return DateToDateInt(QDateTime::currentDateTime());
}

// Collects the rent, the three rates, the three amounts and the total into one value, so that the
// rules can work without the data set. The rates come from the lease's row and not from the firm's
// settings.
TLeaseTaxes ReadTaxes(const TClientDataSet &lease)
{
    auto money = [&](const char *name) { return lease.FieldByName(QLatin1String(name))->AsCurrency(); };
    TLeaseTaxes taxes;
    taxes.rent = money("Rental_Val");
    taxes.vatPercent = money("Added_Tax_Perc");
    taxes.vat = money("Added_Tax_amount");
    taxes.tourismPercent = money("Added_Tax_Perc2");
    taxes.tourism = money("Added_Tax_amount2");
    taxes.baladyPercent = money("Tax_Balady_Perc");
    taxes.balady = money("Tax_Balady_amount");
    taxes.total = money("Rental_Total_A_Tax");
    return taxes;
}

// Writes back only the three amounts and the total; the rent and the rates are input and stay as
// they are.
void WriteTaxes(TClientDataSet &lease, const TLeaseTaxes &taxes)
{
    auto set = [&](const char *name, Money value) {
        TField *field = lease.FieldByName(QLatin1String(name));
        // An amount that has not changed is left alone, which spares a needless change of the
        // field. A null amount is written even when the computed value is 0, so it does not stay
        // null.
        if (field->IsNull() || field->AsCurrency() != value)
            field->SetAsCurrency(value);
    };
    set("Added_Tax_amount", taxes.vat);
    set("Added_Tax_amount2", taxes.tourism);
    set("Tax_Balady_amount", taxes.balady);
    set("Rental_Total_A_Tax", taxes.total);
}

// A new row counts as editing too, since its fields can be written in the same way.
bool IsEditing(const TClientDataSet &data)
{
    return data.State() == dsEdit || data.State() == dsInsert;
}

} // namespace

// The data set and its source are made before BuildControls runs, because the toolbar and the
// edits bind to m_source. A lease number of 0 opens the window on a new lease.
TLeaseDetails::TLeaseDetails(int leaseId, QWidget *parent)
    : TDetailWindow(parent),
      m_leaseId(leaseId),
      m_lease(KeepDataSet()),
      m_source(KeepSource(m_lease.get()))
{
    setObjectName(LeaseDetailsKey);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("بيانات العقد"));
    m_fx->SetCaption_e(QStringLiteral("Lease Details"));
    BuildControls();
    BindEvents();
    // A recomputation or an ended lease, from this window, its tabs, a voucher, the leases list
    // or a charge's editor: the stored figures are shown at once.
    OnProviderApplied(this, {LeaseFiguresChanged}, [this] { ReadFiguresAgain(); });
    SaysSaved({LeaseDetailsKey});
    m_fx->Loaded();
}

// Reads the boxes at the moment of the call, so a printout follows what is ticked then.
TInvoiceOptions TLeaseDetails::InvoiceOptions() const
{
    TInvoiceOptions options;
    options.design = m_showDesign->Checked();
    options.arabic = m_arabicInvoice->Checked();
    options.simple = m_simpleInvoice->Checked();
    return options;
}

// ---------------------------------------------------------------------------------------------
// Building the window
// ---------------------------------------------------------------------------------------------

void TLeaseDetails::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("بيانات العقد"),
                                           QStringLiteral("Lease Details"));
    // Save and Cancel carry an action kind in place of a handler. What a save or a cancel has to
    // do beyond that is in BeforePost, AfterPost and AfterCancel.
    TsGradientPanelMod *toolBar = NewToolBar(
        this,
        {
            {"btnSave", QStringLiteral("تخزين"), QStringLiteral("Save"), {}, {}, atSave},
            {"btnUndo", QStringLiteral("تراجع"), QStringLiteral("Cancel"), {}, {}, atCancel},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape), atUserOnClick, txBrowsing},
            {"btnRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"), [this] { LoadLease(); },
             QKeySequence(Qt::Key_F4)},
            {"btnInvoices", QStringLiteral("طباعة الفاتورة"), QStringLiteral("Print Invoice"),
             [this] { PrintInvoice(); }, QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnPrintLease",
             QStringLiteral("طباعة العقد"),
             QStringLiteral("Print Lease"),
             [this] { PrintLease(); },
             {},
             atUserOnClick,
             txBrowsing},
            {"btnEndLease", QStringLiteral("انهاء العقد"), QStringLiteral("End Lease"), [this] { EndLease(); }},
            {"btnRecalcLease",
             QStringLiteral("اعادة حساب العقد"),
             QStringLiteral("Recalc Lease"),
             [this] { RecalcLease(); },
             {},
             atUserOnClick,
             txBrowsingNotEmpty},
            ToolBarLineBreak(),
            {"btnCollect", QStringLiteral("تحصيل"), QStringLiteral("Collect"), [this] { Collect(); }},
            {"BtnCollectInsur", QStringLiteral("تحصيل تأمين"), QStringLiteral("Collect Insur"),
             [this] { CollectInsurance(); }},
            {"btnOutlay", QStringLiteral("صرف"), QStringLiteral("Outlay"), [this] { Outlay(); }},
            {"btnOutlayInsur", QStringLiteral("صرف تأمين"), QStringLiteral("Outlay Insur"),
             [this] { OutlayInsurance(); }},
            {"btnAdjust", QStringLiteral("تسوية"), QStringLiteral("Adjust"), [this] { Adjust(); }},
        },
        {.source = m_source.get()});
    auto checkBox = [&](const char *name, const QString &arabic, const QString &english, bool checked) {
        auto *box = NewBiControl<Tx11CheckBox>(toolBar, name, arabic, english);
        box->SetChecked(checked);
        AddToToolBarLine(toolBar, box);
        return box;
    };
    // The starting states of the three boxes match the defaults of TInvoiceOptions: only the
    // simplified invoice is on.
    m_arabicInvoice = checkBox("CBArabicInvoice", QStringLiteral("فاتورة عربى "), QStringLiteral("Arabic Invoice"),
                               false);
    m_showDesign = checkBox("CBShowDesign", QStringLiteral("اظهار التصميم"), QStringLiteral("Show Design"), false);
    m_simpleInvoice = checkBox("CBSimpleInvoice", QStringLiteral("فاتورة مبسطة "), QStringLiteral("Simple Invoice"),
                               true);
    QWidget *fields = BuildFields();
    m_lines = new TLeaseLines(this);
    m_lines->setObjectName(QStringLiteral("LeaseLines"));
    // The tabs get a function instead of a copy, so that they can read the boxes as they stand
    // later on.
    m_lines->SetInvoiceOptions([this] { return InvoiceOptions(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(toolBar);
    layout->addWidget(fields);
    // The stretch gives the tabs the height that is left when the window grows.
    layout->addWidget(m_lines, 1);
    resize(1180, 760);
}

QWidget *TLeaseDetails::BuildFields()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFields"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    // Place and note below share this position, so the order of their calls is the layout of the
    // panel.
    int row = 0;
    int column = 0;
    // Each entry takes a label and a cell of two columns (the edit and what stands beside it).
    auto place = [&](const char *labelName, const QString &arabic, const QString &english, QWidget *cell) {
        // Three entries fill a row and each takes three grid columns. The fifth entry lands in row
        // 1 with its label in column 3 and its cell over columns 4 and 5.
        grid->addWidget(NewBiControl<Tx11Label>(panel, labelName, arabic, english), row, column * 3);
        grid->addWidget(cell, row, column * 3 + 1, 1, 2);
        if (++column == 3) {
            column = 0;
            ++row;
        }
    };
    auto bound = [&](auto *edit, const char *field) {
        // The object name is the field's name behind an E, such as ERental_Val.
        edit->setObjectName(QStringLiteral("E") + QLatin1String(field));
        edit->SetDataSource(m_source.get());
        edit->SetDataField(QLatin1String(field));
        return edit;
    };
    auto edit = [&](const char *field, bool readOnly) {
        auto *made = bound(new Tx11dbEdit(panel), field);
        made->setReadOnly(readOnly);
        return made;
    };
    // A read-only code edit with its picker, and the picked name beside it when there is one.
    auto picked = [&](const char *field, void (TLeaseDetails::*pick)(), Tx11Label **name) {
        auto *cell = new QWidget(panel);
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        auto *made = bound(new Tx11dbEditButton(panel), field);
        // The code cannot be typed, so it changes through the picker, which offers existing rows.
        made->setReadOnly(true);
        // The member function to call is passed in as a pointer, so one builder serves the four
        // code fields.
        made->OnButtonClick = [this, pick](QObject *) { RunGuarded([this, pick] { (this->*pick)(); }); };
        line->addWidget(made);
        // Without a name label a stretch takes its place and keeps the edit at the near end of the
        // line.
        if (name) {
            *name = new Tx11Label(cell);
            (*name)->setObjectName(QStringLiteral("LName") + QLatin1String(field));
            (*name)->setMinimumWidth(140);
            line->addWidget(*name, 1);
        } else {
            line->addStretch(1);
        }
        return cell;
    };
    // A date edit with its calendar button.
    auto dated = [&](const char *field, void (TLeaseDetails::*pick)()) {
        // Unlike the codes, a date is not made read-only here: it can be typed as well as picked.
        // That is why the lease's start and end get exit handlers further down.
        auto *made = bound(new Tx11dbEditButton(panel), field);
        made->OnButtonClick = [this, pick](QObject *) { RunGuarded([this, pick] { (this->*pick)(); }); };
        return made;
    };
    // A tax: its percentage and amount, both read-only.
    auto tax = [&](const char *percent, const char *amount) {
        auto *cell = new QWidget(panel);
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        // The rates are filled in by NewRecord and the amounts by WriteTaxes, so neither is open
        // to typing.
        line->addWidget(edit(percent, true));
        line->addWidget(edit(amount, true));
        line->addStretch(1);
        return cell;
    };

    place("LLease_ID", QStringLiteral("رقم العقد"), QStringLiteral("Trans ID"), edit("Lease_ID", true));
    place("LTrans_date", QStringLiteral("تاريخ العقد"), QStringLiteral("Trans date"),
          dated("Trans_date", &TLeaseDetails::PickTransDate));
    place("LPayDate", QStringLiteral("تاريخ المباشرة"), QStringLiteral("Affect Date"),
          dated("PayDate", &TLeaseDetails::PickAffectDate));
    place("LEstate_id", QStringLiteral("رقم العقار"), QStringLiteral("Estate ID"),
          picked("Estate_id", &TLeaseDetails::PickEstate, &m_estateName));
    // The unit is shown by its number alone, hence no name label.
    place("LUnit_id", QStringLiteral("رقم الوحدة"), QStringLiteral("Unit ID"),
          picked("Unit_id", &TLeaseDetails::PickUnit, nullptr));
    place("LPhone_No", QStringLiteral("رقم الهاتف"), QStringLiteral("Phone No"), edit("Phone_No", false));
    place("LTenant_id", QStringLiteral("المستأجر"), QStringLiteral("Tenant"),
          picked("Tenant_id", &TLeaseDetails::PickTenant, &m_tenantName));
    place("LSponser_ID", QStringLiteral("الكفيل"), QStringLiteral("Sponser"),
          picked("Sponser_ID", &TLeaseDetails::PickSponsor, &m_sponsorName));
    auto *period = new QWidget(panel);
    auto *periodLine = new QHBoxLayout(period);
    periodLine->setContentsMargins(0, 0, 0, 0);
    // Kept in a variable because its exit handler is attached at the end of this method.
    auto *periodEdit = edit("Lease_Period", false);
    periodLine->addWidget(periodEdit, 1);
    periodLine->addWidget(NewBiControl<Tx11Label>(period, "LMonth", QStringLiteral("شهر"), QStringLiteral("Month")));
    place("LLease_Period", QStringLiteral("مدة العقد"), QStringLiteral("Period"), period);
    auto *dateIn = dated("Date_in", &TLeaseDetails::PickStartDate);
    place("LDate_in", QStringLiteral("تاريخ بداية العقد"), QStringLiteral("Start date"), dateIn);
    auto *dateOut = dated("Date_Out", &TLeaseDetails::PickEndDate);
    place("LDate_Out", QStringLiteral("تاريخ نهاية العقد"), QStringLiteral("End date"), dateOut);
    place("LRental_Val", QStringLiteral("قيمة الإيجار"), QStringLiteral("Amount"), edit("Rental_Val", false));
    place("LIns_Val", QStringLiteral("قيمة التأمين"), QStringLiteral("Insur. Amount"), edit("Ins_Val", false));
    place("LAdded_Tax", QStringLiteral("ضريبة  :"), QStringLiteral("Tax :"), tax("Added_Tax_Perc", "Added_Tax_amount"));
    place("LAdded_Tax2", QStringLiteral("ضريبة السياحة  :"), QStringLiteral("Tourism fee : "),
          tax("Added_Tax_Perc2", "Added_Tax_amount2"));
    place("LTax_Balady", QStringLiteral(" اشغال مرافق الايواء:"), QStringLiteral("Municipality fee  :"),
          tax("Tax_Balady_Perc", "Tax_Balady_amount"));
    place("LRental_Total_A_Tax", QStringLiteral("اجمالى العقد"), QStringLiteral("Lease Total"),
          edit("Rental_Total_A_Tax", true));
    place("LTotal_Cost", QStringLiteral("اجمالى الكل"), QStringLiteral("Total All"), edit("Total_Cost", true));
    place("Lremark", QStringLiteral("ملحوظة"), QStringLiteral("Remark"), edit("remark", false));
    // Closes a row that is only partly filled. The 19 entries above fill six rows and one place of
    // the seventh, so the notes begin in the eighth.
    if (column != 0) {
        column = 0;
        ++row;
    }
    // The contract notes take a whole line each.
    auto note = [&](const char *labelName, const QString &arabic, const QString &english, const char *field) {
        grid->addWidget(NewBiControl<Tx11Label>(panel, labelName, arabic, english), row, 0);
        Tx11dbEdit *text = edit(field, false);
        // Free of the edits' fixed width, also when a skin's style sizes the edits again.
        text->SetFixedSize(0);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The label has column 0 and the edit spans the other eight, the full width of three
        // entries.
        grid->addWidget(text, row, 1, 1, 8);
        ++row;
    };
    note("LNote1", QStringLiteral("ملحوظة1 "), QStringLiteral("Note 1"), "Note1");
    note("LNote2", QStringLiteral("ملحوظة2 "), QStringLiteral("Note 2"), "Note2");
    note("LNote3", QStringLiteral("ملحوظة3 "), QStringLiteral("Note 3"), "Note3");
    // Columns 1, 4 and 7 are where the cells of the three entries begin, so the spare width goes
    // to the edits and not to the labels.
    for (int c : {1, 4, 7})
        grid->setColumnStretch(c, 1);

    // The period and the start pass one kind of entry and the end date another, which tells
    // CompleteLeasePeriod what the user has just left. Both edits are cast to their common base so
    // that one loop can serve them.
    for (Tx11dbEdit *exitChecked : {static_cast<Tx11dbEdit *>(periodEdit), static_cast<Tx11dbEdit *>(dateIn)})
        exitChecked->OnExit = [this](QObject *) { RunGuarded([this] { FieldExit(TLeaseDateEntry::PeriodOrStart); }); };
    dateOut->OnExit = [this](QObject *) { RunGuarded([this] { FieldExit(TLeaseDateEntry::EndOrSave); }); };
    return panel;
}

void TLeaseDetails::BindEvents()
{
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // The rights are checked in the data set's events and not in the buttons, so a picker that
    // starts an edit passes the same check.
    m_lease->BeforeInsert = [](TDataSet &) { CheckMasterRight(LeaseDetailsKey, QStringLiteral("Add")); };
    m_lease->BeforeEdit = [this](TDataSet &) {
        // AfterPost reopens the edit of a refused save with this flag set; the user had already
        // been let into that edit.
        if (!m_resumingEdit)
            CheckMasterRight(LeaseDetailsKey, QStringLiteral("Edit"));
    };
    m_lease->OnNewRecord = [this](TDataSet &) { NewRecord(); };
    m_lease->BeforePost = [this](TDataSet &) { BeforePost(); };
    m_lease->AfterPost = [this](TDataSet &) { AfterPost(); };
    m_lease->AfterCancel = [this](TDataSet &) { AfterCancel(); };
    // Also after the open and after the new record.
    m_lease->AfterScroll = [this](TDataSet &) {
        // A new lease has only a proposed number, so its tabs are loaded for lease 0 and not for
        // that number. The unit is passed in both cases.
        if (m_lease->Active())
            m_lines->LoadLeaseLines(m_lease->State() == dsInsert ? 0 : IntField("Lease_ID"), IntField("Unit_id"));
    };
}

// ---------------------------------------------------------------------------------------------
// Opening and reading the lease
// ---------------------------------------------------------------------------------------------

void TLeaseDetails::FormOpen()
{
    // The window starts on its first tab.
    if (m_lines->count() > 0)
        m_lines->setCurrentIndex(0);
    RunMasterOpening(this, {m_lease.get()}, [this] {
        OpenLease();
        if (!m_lease->Active())
            return;
        // A stored lease needs only its names looked up. For number 0 the insert runs NewRecord,
        // which fills in the starting values.
        if (m_leaseId != 0)
            ShowNames();
        else
            m_lease->Insert();
    });
}

void TLeaseDetails::OpenLease()
{
    QString sql;
    // For a new lease this asks for number 0; the open is still needed, because it gives the data
    // set the fields that the insert fills.
    ProviderSql(QStringLiteral("Lease"), QStringLiteral("Where Lease_ID=") + QString::number(m_leaseId), sql);
    OpenClientDataSet(m_lease, LeaseDetailsKey, sql);
    if (m_lease->Active())
        AttachFieldHandlers();
}

// Opening makes the fields anew: the recomputation and the dates' day-month-year text are
// attached to each opening's fields.
void TLeaseDetails::AttachFieldHandlers()
{
    for (const char *name : kTaxFields) {
        // A field missing from the result is passed over, so the window still opens, only without
        // the recomputation on that field.
        if (TField *field = m_lease->FindField(QLatin1String(name)))
            field->OnChange = [this](TField &changed) { FieldChange(changed); };
    }
    // The edits have shown the opened row already: they show it again with the date texts.
    m_lease->DisableControls();
    for (const char *name : kDateFields)
        ShowDateIntField(m_lease->FindField(QLatin1String(name)));
    m_lease->EnableControls();
}

// Reads the lease named by m_leaseId and not the number in the fields, so AfterPost has to set
// m_leaseId before it calls this.
void TLeaseDetails::LoadLease()
{
    OpenLease();
    if (m_lease->Active())
        ShowNames();
}

void TLeaseDetails::ShowNames()
{
    auto name = [](const QString &table, const QString &field, const QString &keyField, int key) {
        // A code of 0 means nothing is chosen; the name is then empty and the server is not asked.
        return key == 0 ? QString() : LookupText(table, field, keyField + QStringLiteral("=") + QString::number(key));
    };
    // Tenants and sponsors have a name in each language, while the estate is shown by its Section
    // in both.
    const QString nameField = LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    ShowCodeName(
        m_estateName,
        name(QStringLiteral("Estates"), QStringLiteral("Section"), QStringLiteral("Estate_id"), IntField("Estate_id")));
    ShowCodeName(m_tenantName,
                 name(QStringLiteral("Tenants"), nameField, QStringLiteral("Tenant_id"), IntField("Tenant_id")));
    ShowCodeName(m_sponsorName,
                 name(QStringLiteral("Sponsers"), nameField, QStringLiteral("Sponser_id"), IntField("Sponser_ID")));
}

// The stored lease is read again (its lines with it) unless the user is changing it: a lease or a
// service line in editing keeps what was typed, and shows the figures after its own save.
void TLeaseDetails::ReadFiguresAgain()
{
    // An unsaved new lease has m_leaseId 0 and nothing stored to read. Pending updates are a
    // change the server has refused, which a reload would throw away.
    if (!HasLease() || m_leaseId == 0 || m_lease->State() != dsBrowse || m_lease->UpdatesPending()
        || m_lines->Editing())
        return;
    LoadLease();
}

// The commands act on the lease shown; a lease that did not open has nothing to act on.
bool TLeaseDetails::HasLease() const
{
    return m_lease->Active() && !m_lease->IsEmpty();
}

int TLeaseDetails::IntField(const char *name) const
{
    return m_lease->FieldByName(QLatin1String(name))->AsInteger();
}

// ---------------------------------------------------------------------------------------------
// The record's rules
// ---------------------------------------------------------------------------------------------

void TLeaseDetails::NewRecord()
{
    TClientDataSet &lease = *m_lease;
    auto set = [&](const char *name, const QVariant &value) {
        lease.FieldByName(QLatin1String(name))->SetAsVariant(value);
    };
    auto money = [&](const char *name, Money value) { lease.FieldByName(QLatin1String(name))->SetAsCurrency(value); };
    // The proposed number goes into the row at once, but m_leaseId stays 0 until the save
    // succeeds; the other methods recognise a new lease by that.
    QVariant next;
    ServerNextId(QStringLiteral("Lease"), QStringLiteral("Lease_ID"), QString(), next);
    set("Lease_ID", next.toInt());
    money("InsuranceCredits", Money());
    money("InsuranceDebits", Money());
    // Zero stands for not chosen or not entered. ShowNames and the date rules test for it, so
    // these fields must not stay null.
    for (const char *name : {"Unit_id", "Tenant_id", "Sponser_ID", "Date_in", "Date_Out", "Lease_Period"})
        set(name, 0);
    money("Ins_Val", Money());
    money("Rental_Val", Money());
    set("Checked_Out", false);
    set("Trans_date", Today());
    set("User_id", UserInfo().User_id);
    // The firm's rates are copied into the row, and later recomputations take them from there.
    money("Added_Tax_Perc", FirmInfo.Taxpercentage);
    money("Added_Tax_Perc2", FirmInfo.Taxpercentage2);
    money("Tax_Balady_Perc", FirmInfo.TaxbaladyPercent);
    // The rules run again once the three rates are in the row, so that no total rests on a rate
    // that was still missing.
    for (const char *name : {"Added_Tax_Perc", "Added_Tax_Perc2", "Tax_Balady_Perc"})
        FieldChange(*lease.FieldByName(QLatin1String(name)));
    money("Total_Cost", Money());
}

void TLeaseDetails::FieldChange(TField &field)
{
    // WriteTaxes changes fields that carry this same handler, so without m_busy a recomputation
    // would start another one inside itself. Outside an edit or insert the fields cannot be
    // written, so nothing is computed.
    if (m_busy || !IsEditing(*m_lease))
        return;
    m_busy = true;
    try {
        TLeaseTaxes taxes = ReadTaxes(*m_lease);
        // The name of the changed field goes along because the rule depends on which figure was
        // entered. The row is written only when the rule reports a change.
        if (RecomputeLeaseTaxes(taxes, field.FieldName()))
            WriteTaxes(*m_lease, taxes);
    } catch (...) {
        // Without this reset a single failure would leave the flag set, and later changes would no
        // longer recompute the taxes.
        m_busy = false;
        throw;
    }
    m_busy = false;
}

void TLeaseDetails::EditLease()
{
    // Calling Edit runs the right check in BeforeEdit, so a row already in editing or being
    // inserted is left as it is.
    if (!IsEditing(*m_lease))
        m_lease->Edit();
}

// On leaving the period or either date: the end date from the period, or the period from the
// dates; an end date entered before the start stays as entered. Only a lease that changes goes
// into editing, so moving through a saved lease asks for no right.
void TLeaseDetails::FieldExit(TLeaseDateEntry entry)
{
    // An edit can lose the focus while no lease is open, and then there are no fields to read.
    if (m_lease->Active())
        CompletePeriod(entry);
}

// The end date from the period, or the period from the dates (Lease_Rules).
void TLeaseDetails::CompletePeriod(TLeaseDateEntry entry)
{
    // Period and end date are worked out in local copies, so that the row stays untouched until it
    // is known that something differs.
    int period = IntField("Lease_Period");
    int dateOut = IntField("Date_Out");
    CompleteLeasePeriod(IntField("Date_in"), period, dateOut, entry);
    // Nothing differs, so the lease does not enter editing and no right is asked for.
    if (period == IntField("Lease_Period") && dateOut == IntField("Date_Out"))
        return;
    EditLease();
    if (period != IntField("Lease_Period"))
        m_lease->FieldByName(QStringLiteral("Lease_Period"))->SetAsInteger(period);
    if (dateOut != IntField("Date_Out"))
        m_lease->FieldByName(QStringLiteral("Date_Out"))->SetAsInteger(dateOut);
}

void TLeaseDetails::BeforePost()
{
    TClientDataSet &lease = *m_lease;
    const bool arabic = Arabic();
    // Has to come first: it may still fill in the period or the end date, and the two dates read
    // below have to be the completed ones.
    CompletePeriod(TLeaseDateEntry::EndOrSave);
    const int dateIn = IntField("Date_in");
    const int dateOut = IntField("Date_Out");

    TLeaseSaveFields fields;
    fields.unitId = IntField("Unit_id");
    fields.tenantId = IntField("Tenant_id");
    fields.dateIn = dateIn;
    fields.dateOut = dateOut;
    fields.rent = lease.FieldByName(QStringLiteral("Rental_Val"))->AsCurrency();
    fields.insurance = lease.FieldByName(QStringLiteral("Ins_Val"))->AsCurrency();
    // Checked once and reported in two steps around the contract date. For example, a lease with
    // no unit is refused before a blank Trans_date takes today's date.
    const TLeaseSaveError error = CheckLeaseSave(fields);
    if (error == TLeaseSaveError::NoUnit || error == TLeaseSaveError::NoTenant)
        ShowErrorAbort(LeaseSaveErrorText(error, arabic), nullptr);
    if (IntField("Trans_date") == 0)
        lease.FieldByName(QStringLiteral("Trans_date"))->SetAsInteger(Today());
    // The remaining refusals come after the contract date was filled in, so the row keeps that
    // date when the user goes on correcting.
    if (error != TLeaseSaveError::None)
        ShowErrorAbort(LeaseSaveErrorText(error, arabic), nullptr);
    RefuseUnitOutsideEstate(arabic);
    // The server is asked about the period only when the fields have passed their own checks. The
    // lease's number goes along with the unit and the dates.
    if (!MethodAdminClient->CheckUnitStatus(dateIn, dateOut, QString::number(fields.unitId), IntField("Lease_ID")))
        ShowErrorAbort(UnitConflictText(arabic), nullptr);

    // The save recomputes the full set of taxes, so the stored figures do not depend on the order
    // in which the fields were typed.
    TLeaseTaxes taxes = ReadTaxes(lease);
    RecomputeAllLeaseTaxes(taxes);
    // Each write would otherwise set off the single-field recomputation while the other amounts
    // are still the old ones.
    m_busy = true;
    try {
        WriteTaxes(lease, taxes);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    // Comes last because the notes quote the unit and the completed dates.
    FillDefaultNotes();
}

// A new lease, or one whose estate or unit changed, names a unit of its estate: an estate picked
// again without picking the unit again is refused here, as the server refuses it. A lease that
// keeps both is not checked (its unit may have moved to another estate since).
void TLeaseDetails::RefuseUnitOutsideEstate(bool arabic)
{
    const TField *estate = m_lease->FieldByName(QStringLiteral("Estate_id"));
    const TField *unit = m_lease->FieldByName(QStringLiteral("Unit_id"));
    // A new row has no earlier values to compare with, so it is checked in every case.
    const bool changed = m_lease->State() == dsInsert || estate->OldValue().toInt() != estate->AsInteger()
        || unit->OldValue().toInt() != unit->AsInteger();
    if (!changed)
        return;
    // With unit 7 in estate 2 and the lease moved to estate 3, the lookup gives 2 and the save is
    // refused. A unit that is not found reads as 0 and is refused for any other estate number.
    const QString unitEstate = LookupText(QStringLiteral("Units"), QStringLiteral("Estate_ID"),
                                          QStringLiteral("Unit_Id=") + QString::number(unit->AsInteger()));
    if (unitEstate.trimmed().toInt() != estate->AsInteger())
        ShowErrorAbort(UnitNotInEstateText(estate->AsInteger(), unit->AsInteger(), arabic), nullptr);
}

// The contract notes from the estate and the dates, when all three are empty.
void TLeaseDetails::FillDefaultNotes()
{
    TClientDataSet &lease = *m_lease;
    auto text = [&](const char *name) { return lease.FieldByName(QLatin1String(name))->AsString(); };
    // One filled note is enough to leave all three alone, so text the user typed is not mixed with
    // the defaults.
    if (!text("Note3").isEmpty() || !text("Note2").isEmpty() || !text("Note1").isEmpty())
        return;
    std::unique_ptr<TClientDataSet> remarks = std::make_unique<TClientDataSet>();
    OpenClientDataSet(remarks, kRemarksProvider, EstateRemarksSql(IntField("Estate_id")));
    auto remark = [&](const char *name) {
        // An estate without a row, or a query that did not open, gives empty texts; the notes are
        // still written with the unit and the dates.
        if (!remarks->Active() || remarks->IsEmpty())
            return QString();
        TField *field = remarks->FindField(QLatin1String(name));
        return field ? field->AsString() : QString();
    };
    lease.FieldByName(QStringLiteral("Note1"))
        ->SetAsString(LeaseNote1(remark("unittype"), IntField("Unit_id"), remark("Section"), remark("AreaName")));
    lease.FieldByName(QStringLiteral("Note2"))->SetAsString(LeaseNote2(IntField("Date_in"), IntField("Date_Out")));
    lease.FieldByName(QStringLiteral("Note3"))->SetAsString(LeaseNote3());
}

void TLeaseDetails::AfterPost()
{
    // The post has only changed the local row; this sends it to the server, and the steps below
    // depend on its success.
    if (!ApplyProviderUpdates(*m_lease, LeaseDetailsKey, true)) {
        // The server's reason is on screen; the lease stays as typed, in editing, for the user
        // to correct and save again or to cancel. Nothing is recomputed or read back.
        m_resumingEdit = true;
        try {
            // Runs BeforeEdit again, which skips the right check because the flag is set.
            m_lease->Edit();
        } catch (...) {
            // Left set, the flag would let later edits through without the right check.
            m_resumingEdit = false;
            throw;
        }
        m_resumingEdit = false;
        return;
    }
    // Read now, while the row is still the one just saved; LoadLease replaces it.
    const int leaseId = IntField("Lease_ID");
    // An ended lease has freed its unit; saving it again does not take the unit back.
    if (!m_lease->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean())
        MethodAdminClient->ChangeUnitStatus(QString::number(IntField("Unit_id")), 1);
    // For a new lease this is the change from 0 to a real number, and LoadLease below selects by
    // it.
    m_leaseId = leaseId;
    // The recomputation has to come before the reload, or the window would show the figures from
    // before it.
    RecomputeLease(leaseId);
    LoadLease();
}

// Cancelling the edit of a lease the server refused drops the refused change too: the window
// is back at the lease as the server holds it, or at a fresh new lease.
void TLeaseDetails::AfterCancel()
{
    // After an ordinary cancel nothing is pending and there is nothing more to undo.
    if (!m_lease->UpdatesPending())
        return;
    m_lease->CancelUpdates();
    // Dropping a refused new lease leaves the data set empty, so a new row is started for the
    // window to show.
    if (m_leaseId == 0 && m_lease->IsEmpty())
        m_lease->Insert();
}

// ---------------------------------------------------------------------------------------------
// Pickers
// ---------------------------------------------------------------------------------------------

void TLeaseDetails::PickEstate()
{
    QString text;
    int key = 0;
    // The edit starts only after a choice was made, so closing the picker changes nothing and asks
    // for no right.
    if (!m_lease->Active()
        || !SelectFromQuery(kEstatesSql, QStringLiteral("Estate_id"), QStringLiteral("Section"), text, key))
        return;
    EditLease();
    // The unit is not cleared here. One that does not belong to the new estate is stopped by
    // RefuseUnitOutsideEstate at the save.
    m_lease->FieldByName(QStringLiteral("Estate_id"))->SetAsInteger(key);
    ShowCodeName(m_estateName, text);
}

void TLeaseDetails::PickUnit()
{
    if (!m_lease->Active())
        return;
    // A picker with nothing to offer says why instead of opening empty.
    const int estate = IntField("Estate_id");
    // The units offered are limited to one estate, so without an estate there is no list to show.
    if (estate == 0) {
        ShowError(LangText(QStringLiteral("من فضلك اختر العقار أولاً: الوحدات المعروضة هي الوحدات الفارغة في العقار."),
                           QStringLiteral("Please select the estate first: the units offered are the estate's empty "
                                          "units.")));
        return;
    }
    // Counts with the same condition as the picker's query. An estate whose units are all taken
    // gets the explanation below.
    if (ServerDCount(QStringLiteral("Units"), EmptyUnitsCriteria(estate)) == 0) {
        ShowError(LangText(QStringLiteral("لا توجد وحدة فارغة في العقار رقم (%1). العقد يؤجر وحدة حالتها فارغة: غيّر "
                                          "حالة الوحدة من شاشة الوحدات."),
                           QStringLiteral("Estate number (%1) has no empty unit. A lease takes a unit whose status is "
                                          "Empty: change the unit's status in the units' screen."))
                      .arg(estate));
        return;
    }
    QString text;
    int key = 0;
    if (!SelectFromQuery(EmptyUnitsSql(IntField("Estate_id")), QStringLiteral("Unit_id"), QStringLiteral("Floor_id"),
                         text, key))
        return;
    EditLease();
    m_lease->FieldByName(QStringLiteral("Unit_id"))->SetAsInteger(key);
}

void TLeaseDetails::PickTenant()
{
    QString text;
    int key = 0;
    // The column shown follows the interface language, and its text comes back with the key, so
    // the name label needs no second lookup.
    if (!m_lease->Active()
        || !SelectFromQuery(kTenantsSql, QStringLiteral("Tenant_id"),
                            LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), text, key))
        return;
    EditLease();
    m_lease->FieldByName(QStringLiteral("Tenant_id"))->SetAsInteger(key);
    ShowCodeName(m_tenantName, text);
}

void TLeaseDetails::PickSponsor()
{
    QString text;
    int key = 0;
    if (!m_lease->Active()
        || !SelectFromQuery(kSponsorsSql, QStringLiteral("Sponser_id"),
                            LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e")), text, key))
        return;
    EditLease();
    // The key column in the sponsors' table and the lease's own field differ only in the case of
    // their last letter.
    m_lease->FieldByName(QStringLiteral("Sponser_ID"))->SetAsInteger(key);
    ShowCodeName(m_sponsorName, text);
}

// The calendar opens on the field's date (today when it has none). With spanFromDates the
// period follows from the two dates when the other one is set and the end is not before the
// start. A date the record does not take is left out: the calendar never fails the window.
void TLeaseDetails::PickDateInto(const char *field, bool spanFromDates)
{
    if (!m_lease->Active())
        return;
    int date = IntField(field);
    // The variable is both the day the calendar opens on and the day it returns; a closed calendar
    // leaves the lease alone.
    if (!PickDate(date, false))
        return;
    // Stands outside the try block, so a refused right to edit is not swallowed with the date
    // errors below.
    EditLease();
    try {
        m_lease->FieldByName(QLatin1String(field))->SetAsInteger(date);
        // A start above 0 and an end not before it also prove that the end is set. With a start
        // but an end of 0 the test fails and the period stays as typed.
        if (spanFromDates && IntField("Date_in") > 0 && IntField("Date_Out") >= IntField("Date_in"))
            m_lease->FieldByName(QStringLiteral("Lease_Period"))
                ->SetAsInteger(SpanMonths(IntField("Date_in"), IntField("Date_Out")));
    } catch (const EAbort &) {
        // An abort goes on to the caller; the handler after this one is for the other errors.
        throw;
    } catch (const std::exception &) {}
}

void TLeaseDetails::PickStartDate()
{
    // Picking a start can change the period too: with an end already set, the months between the
    // two are written to Lease_Period.
    PickDateInto("Date_in", true);
}

void TLeaseDetails::PickEndDate()
{
    PickDateInto("Date_Out", true);
}

void TLeaseDetails::PickTransDate()
{
    // The contract's date is not an end of the rental period, so the period stays as it is.
    PickDateInto("Trans_date", false);
}

void TLeaseDetails::PickAffectDate()
{
    PickDateInto("PayDate", false);
}

// ---------------------------------------------------------------------------------------------
// Toolbar commands
// ---------------------------------------------------------------------------------------------

// The collections test no right of their own: their openers check "Open".
void TLeaseDetails::Collect()
{
    if (!HasLease())
        return;
    // The lambda reads the lease's fields when RunVoucher calls it, which is before the lease is
    // read again.
    RunVoucher([&] { ShowVoucherCollect(IntField("Lease_ID"), IntField("Tenant_id"), IntField("Unit_id"), 0); });
}

void TLeaseDetails::CollectInsurance()
{
    if (!HasLease())
        return;
    RunVoucher([&] {
        // The insurance figures come from the row shown, which is why RunVoucher reads the lease
        // again after a dialog.
        ShowVoucherInsurCollect(IntField("Lease_ID"), IntField("Tenant_id"), IntField("Unit_id"),
                                m_lease->FieldByName(QStringLiteral("InsuranceCredits"))->AsCurrency(),
                                m_lease->FieldByName(QStringLiteral("InsuranceDebits"))->AsCurrency(), 0);
    });
}

void TLeaseDetails::Outlay()
{
    if (!HasLease())
        return;
    // The right is checked before RunVoucher, so a refusal shows no dialog and causes no reload.
    CheckMasterRight(QStringLiteral("Voucher_Outlay"), QStringLiteral("Add"));
    RunVoucher([&] { ShowVoucherOutlay(IntField("Lease_ID"), IntField("Tenant_id"), IntField("Unit_id"), 0); });
}

void TLeaseDetails::Adjust()
{
    if (!HasLease())
        return;
    CheckMasterRight(QStringLiteral("Voucher_Adjust"), QStringLiteral("Add"));
    RunVoucher([&] { ShowVoucherAdjust(IntField("Lease_ID"), IntField("Tenant_id"), IntField("Unit_id"), 0); });
}

void TLeaseDetails::OutlayInsurance()
{
    if (!HasLease())
        return;
    CheckMasterRight(QStringLiteral("Voucher_Insur_Outlay"), QStringLiteral("Add"));
    RunVoucher([&] {
        ShowVoucherInsurOutlay(IntField("Lease_ID"), IntField("Tenant_id"), IntField("Unit_id"),
                               m_lease->FieldByName(QStringLiteral("InsuranceCredits"))->AsCurrency(),
                               m_lease->FieldByName(QStringLiteral("InsuranceDebits"))->AsCurrency(), 0);
    });
}

// A voucher dialog runs; once it has closed, the lease's figures are read again, so that the next
// dialog proposes what is really due or held. A lease being edited keeps what the user typed. An
// editor closed while the dialog ran (a key the closing dialog passed on) is not read again.
void TLeaseDetails::RunVoucher(const std::function<void()> &show)
{
    QPointer<TLeaseDetails> self(this);
    show();
    // The guarded pointer is tested first, because the members may be touched only while the
    // window still exists.
    if (self && m_lease->Active() && m_lease->State() == dsBrowse)
        LoadLease();
}

void TLeaseDetails::RecalcLease()
{
    if (!HasLease())
        return;
    // Recomputing changes the stored figures, so it asks for the right to edit although nothing is
    // typed.
    CheckMasterRight(LeaseDetailsKey, QStringLiteral("Edit"));
    RecomputeLease(IntField("Lease_ID"));
    // Used instead of a plain reload, so that a lease in editing keeps what was typed.
    ReadFiguresAgain();
}

void TLeaseDetails::EndLease()
{
    if (!HasLease())
        return;
    CheckMasterRight(LeaseDetailsKey, QStringLiteral("Edit"));
    if (!Sure(EndLeaseQuestion(Arabic()), false))
        return;
    // The server ends the lease; nothing is changed in the local row, so a failure leaves the
    // window as it was.
    if (!MethodAdminClient->EndUnitLease(QString::number(IntField("Unit_id")), IntField("Lease_ID"))) {
        const QString reason = MethodAdminClient->ErrorMessage();
        // The server's own reason is preferred, and the general sentence appears only when that
        // reason is blank.
        ShowError(reason.trimmed().isEmpty()
                      ? LangText(QStringLiteral("لم يتم انهاء العقد"), QStringLiteral("The lease was not ended"))
                      : LangErrorText(reason));
        return;
    }
    // This window reads the ended lease first, and the announcement after it lets the others
    // follow.
    LoadLease();
    AnnounceLeaseFigures();
}

void TLeaseDetails::PrintInvoice()
{
    if (!HasLease())
        return;
    // Checked before the recomputation, so a user without the right does not set it off. The
    // printout then makes its own check.
    CheckMasterRight(QStringLiteral("Print_Invoice"), QStringLiteral("Open"));
    // The invoice is read from the server and not from this window, so the stored figures are
    // brought up to date first.
    RecomputeLease(IntField("Lease_ID"));
    PrintLeaseInvoice(IntField("Lease_ID"), InvoiceOptions());
}

void TLeaseDetails::PrintLease()
{
    if (!HasLease())
        return;
    // The contract is printed from the stored figures without a recomputation, and this window is
    // passed as its parent.
    PrintLeaseContract(IntField("Lease_ID"), InvoiceOptions(), kContractProvider, this);
}

void ShowLeaseDetails(int leaseId)
{
    // One lease, one editor: a lease already open comes to the front as it is.
    const auto sameLease = [leaseId](QWidget *form) {
        // The cast gives null for windows of another kind, so they never match.
        const auto *editor = qobject_cast<TLeaseDetails *>(form);
        return editor && editor->LeaseId() == leaseId;
    };
    // Number 0 is left out of the search, because it asks for a new lease and not for one that is
    // already open.
    if (leaseId != 0 && BringSubWindowToFront(MainMdiArea(), sameLease))
        return;
    ShowMasterForm(LeaseDetailsKey, [leaseId] { return new TLeaseDetails(leaseId); });
}
