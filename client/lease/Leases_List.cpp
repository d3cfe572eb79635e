/*
 * Shows the leases in a read-only grid under a panel of filters and starts the work done on one of
 * them: opening, deleting, recomputing, ending, issuing vouchers and printing. The constructor
 * builds the controls, FormOpen reads the leases with ContractSql, and Search closes the same data
 * set and opens it with the SQL made from Filter. Pickers and typing change the edits alone; the
 * rows follow when Search runs. The handlers ask HasRow before they read the current row with
 * CurrentInt, then hand the work to the server or to another window.
 */
#include "client/lease/Leases_List.h"

#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/lease/Invoice_Print.h"
#include "client/lease/Lease_Details.h"
#include "client/lease/Lease_Rules.h"
#include "client/lease/Leases_List_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/master/Select_Lists.h"
#include "client/voucher/Lease_Voucher_Rules.h"
#include "client/voucher/Lease_Vouchers.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kLeaseDetailsKey = QStringLiteral("Lease_Details");
const QString kPrintInvoiceKey = QStringLiteral("Print_Invoice");

const QString kAreasSql = QStringLiteral(
    "Select  [Areas].[Area_id] , [Areas].[Area_Code] , [Areas].[Name_a] , [Areas].[Name_e] From [Areas]");
// There is no Name_e here, so the filter that uses this query has to name its display column
// itself.
const QString kTypesSql = QStringLiteral(
    "Select  [Estate_Types].[Type_Id] , [Estate_Types].[Name_a] From [Estate_Types] ");
// The condition is completed with SqlTrue where the owner filter is made; this text is no query by
// itself.
const QString kOwnersSql = QStringLiteral(
    "Select  [Owners].[Owner_Id] , [Owners].[Name_a] , [Owners].[Name_e] From [Owners] where [Owners].[Is_active]=");
const QString kStatusSql = QStringLiteral(
    "Select [Lists].[Item_Id] , [Lists].[Name_a] , [Lists].[Name_e]  From  [Lists] where  [Lists].[List_Id]=5");
const QString kTenantsSql = QStringLiteral(
    "Select [Tenants].[Tenant_id] , [Tenants].[Name_a] , [Tenants].[Name_e]  From [Tenants]");

} // namespace

// One code filter of the panel: its edit (with the picker button), the name of the picked code,
// and its picker: a program list, or a query with its key and display columns.
struct TLeasesList::TCodeFilter
{
    Tx11EditButton *edit = nullptr;
    Tx11Label *name = nullptr;
    // Above 0 the picker is the program list of that number and sql stays unset; at 0 sql must be
    // set, as PickCode calls it.
    int programList = 0;
    std::function<QString()> sql;
    QString keyField;
    // The display column; empty: Name_a or Name_e by the user's language.
    QString displayField;
};

// One date filter: the date integer in the code edit, its text beside it.
struct TLeasesList::TDateFilter
{
    Tx11EditButton *edit = nullptr;
    Tx11Edit *shown = nullptr;
};

// A value added here needs its screen key and its dialog in IssueVoucher, which has a switch for
// each.
enum class TLeasesList::TVoucher {
    Collect,
    Outlay,
    Adjust,
    CollectInsurance,
    OutlayInsurance,
};

// The source is made from the data set, so m_leases must be declared before m_source in the class:
// members are initialized in the order of their declaration. The leases are not read here but in
// FormOpen.
TLeasesList::TLeasesList(QWidget *parent)
    : TListWindow(parent),
      m_leases(KeepDataSet()),
      m_source(KeepSource(m_leases.get()))
{
    setObjectName(LeasesListKey);
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("قائمة العقود"));
    m_fx->SetCaption_e(QStringLiteral("Leases list"));
    BuildControls();
    m_fx->BeforeOpen = [this](QObject *, bool &) { FormOpen(); };
    // A lease saved, a voucher made for one (from here or from the lease editor), or a lease
    // recomputed or ended anywhere shows its figures at once.
    ListRows(*m_leases);
    RefreshAfterSaves(*m_leases, QStringList{LeaseDetailsKey, LeaseFiguresChanged} + LeaseVoucherScreenKeys());
    m_fx->Loaded();
}

void TLeasesList::BuildControls()
{
    auto *header = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("قائمة العقود"),
                                           QStringLiteral("Leases list"));
    QWidget *toolBar = NewToolBar(
        this,
        {
            {"btnAdd", QStringLiteral("إضافة"), QStringLiteral("Add"), [this] { AddLease(); }},
            {"btnDelete", QStringLiteral("إلغاء"), QStringLiteral("Delete"), [this] { DeleteLease(); }},
            {"btnRecalcLease", QStringLiteral("اعادة حساب العقد"), QStringLiteral("Recalc Lease"),
             [this] { RecalcLease(); }},
            {"btnEndLease", QStringLiteral("انهاء العقد"), QStringLiteral("End Lease"), [this] { EndLease(); }},
            // Ctrl+P on the list's printout only: Qt fires nothing on a shortcut two buttons share.
            {"btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { Print(); },
             QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnPrintLease", QStringLiteral("طباعة العقد"), QStringLiteral("Print Lease"), [this] { PrintLease(); }},
            {"btnInvoices", QStringLiteral("طباعة الفاتورة"), QStringLiteral("Print Invoice"),
             [this] { PrintInvoice(); }},
            {"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [this] { CloseMasterForm(this); },
             QKeySequence(Qt::Key_Escape)},
            {"btnCollect", QStringLiteral("تحصيل"), QStringLiteral("Collect"),
             [this] { IssueVoucher(TVoucher::Collect); }},
            {"btnOutlay", QStringLiteral("صرف"), QStringLiteral("Outlay"), [this] { IssueVoucher(TVoucher::Outlay); }},
            {"btnAdjust", QStringLiteral("تسوية"), QStringLiteral("Adjust"),
             [this] { IssueVoucher(TVoucher::Adjust); }},
            {"btnCollectIns", QStringLiteral("تحصيل تأمين"), QStringLiteral("Collect Insur"),
             [this] { IssueVoucher(TVoucher::CollectInsurance); }},
            {"btnOutlayInsur", QStringLiteral("صرف تأمين"), QStringLiteral("Outlay Insur"),
             [this] { IssueVoucher(TVoucher::OutlayInsurance); }},
        },
        {.columns = 8});
    QWidget *filters = BuildFilterPanel();
    QWidget *options = BuildOptions();
    // BuildGrid sets m_g, so it has to run before the parts are stacked, where the grid is passed
    // as a part and again as the last argument.
    BuildGrid();
    StackWindowParts(this, {header, toolBar, filters, options, m_g}, m_g);
    resize(1200, 640);
}

QWidget *TLeasesList::BuildFilterPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PFilter"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    int placed = 0;
    // Three filters a line, each a caption, an edit and what it shows.
    auto place = [&](const char *label, const QString &arabic, const QString &english, QWidget *edit, QWidget *shown) {
        const int row = placed / 3;
        const int column = (placed % 3) * 3;
        grid->addWidget(NewBiControl<Tx11Label>(panel, label, arabic, english), row, column);
        grid->addWidget(edit, row, column + 1);
        if (shown)
            grid->addWidget(shown, row, column + 2);
        ++placed;
    };
    auto code = [&](const char *label, const char *edit, const QString &arabic, const QString &english,
                    TCodeFilter filter) {
        // The filter has to outlive this function, since the picker's lambda and m_codes keep its
        // address. Keep holds the object for the window, where a pointer to the parameter would
        // dangle.
        TCodeFilter *made = Keep(std::make_unique<TCodeFilter>(std::move(filter))).get();
        made->edit = NewCodeFilterEdit(panel, edit, [this, made](Tx11EditButton *) { PickCode(*made); });
        made->name = new Tx11Label(panel);
        made->name->setObjectName(QLatin1String(edit) + QStringLiteral("Name"));
        made->name->setMinimumWidth(150);
        m_codes.append(made);
        place(label, arabic, english, made->edit, made->name);
    };
    const auto query = [](const QString &sql, const char *key, const char *display = nullptr) {
        TCodeFilter filter;
        // The text is captured by copy, as the parameter is a reference that may end with the
        // call.
        filter.sql = [sql] { return sql; };
        filter.keyField = QLatin1String(key);
        if (display)
            filter.displayField = QLatin1String(display);
        return filter;
    };
    const auto list = [](int listId) {
        TCodeFilter filter;
        filter.programList = listId;
        return filter;
    };
    TCodeFilter owners;
    owners.sql = []() -> QString { return kOwnersSql + QString::number(SqlTrue); };
    owners.keyField = QStringLiteral("Owner_Id");

    // The order of these calls is the index Filter reads by: nationality is 0 and tenant is 8. A
    // filter moved or put in between shifts the ones after it, and Filter must change with it.
    code("LNation", "xNationID", QStringLiteral("الجنسية "), QStringLiteral("Nationalilty"), list(3));
    code("LReligion", "xReligionID", QStringLiteral("الديانه"), QStringLiteral("Religion"), list(2));
    code("LIDType", "xIDType", QStringLiteral("نوع الهوية"), QStringLiteral("Identity type"), list(4));
    code("LJob", "xJobId", QStringLiteral("الوظيفة"), QStringLiteral("Job"), list(9));
    code("LArea", "xAreaID", QStringLiteral("المنطقة"), QStringLiteral("Area "), query(kAreasSql, "Area_id"));
    code("LEstateType", "xEstateType", QStringLiteral("نوع العقار"), QStringLiteral("Estate Type"),
         query(kTypesSql, "Type_Id", "Name_a"));
    code("LOwner", "xOwnerID", QStringLiteral("المالك"), QStringLiteral("Owner"), owners);
    code("LStatus", "statusId", QStringLiteral("حالة الوحدة"), QStringLiteral("Unit Status"),
         query(kStatusSql, "Item_Id"));
    code("LTenant", "xtenantID", QStringLiteral("المستأجر"), QStringLiteral("Tenant"), query(kTenantsSql, "Tenant_id"));

    // The section is free text with no picker, so it takes a place in the grid but none in
    // m_codes.
    m_section = new Tx11Edit(panel);
    m_section->setObjectName(QStringLiteral("SectionName"));
    place("LSection", QStringLiteral("الحى "), QStringLiteral("Section"), m_section, nullptr);

    auto date = [&](const char *label, const char *edit, const char *shown, const QString &arabic,
                    const QString &english) {
        TDateFilter *made = Keep(std::make_unique<TDateFilter>()).get();
        made->edit = NewCodeFilterEdit(panel, edit, [this, made](Tx11EditButton *) { PickDate(*made); });
        made->shown = new Tx11Edit(panel);
        made->shown->setObjectName(QLatin1String(shown));
        made->shown->setReadOnly(true);
        made->shown->setFocusPolicy(Qt::NoFocus);
        Tx11Edit *display = made->shown;
        // The date integer typed or picked shows as a date beside it.
        connect(made->edit, &QLineEdit::textChanged, display, [display](const QString &text) {
            // Text that is no number, blank text and 0 give 0 here and empty the date beside the
            // edit, as a value below 0 does.
            const int value = text.trimmed().toInt();
            display->setText(value > 0 ? DateIntToShownText(value) : QString());
        });
        m_dates.append(made);
        place(label, arabic, english, made->edit, made->shown);
    };
    // Filter reads these by position too: 0 goes to transDate, 1 to dateIn and 2 to dateOut.
    date("LTransDate", "TransDate", "TransDateText", QStringLiteral("بداية العقد"), QStringLiteral("Start date"));
    date("LStartDate", "XstartDate", "XstartDateText", QStringLiteral("بداية العقد"), QStringLiteral("Start date"));
    date("LEndDate", "xEndDate", "xEndDateText", QStringLiteral("نهاية "), QStringLiteral("End"));

    auto *status = NewBiControl<Tx11GroupBox>(panel, "GLeaseStatus", QStringLiteral("حالة العقد"),
                                              QStringLiteral("Lease Status"));
    auto *statusLayout = new QHBoxLayout(status);
    // The two buttons share the group box as their parent, which is what makes Qt let at most one
    // be checked.
    m_checkedOut = NewBiControl<Tx11RadioButton>(status, "rbcheckedout", QStringLiteral("منتهى"),
                                                 QStringLiteral("Check out"));
    m_running = NewBiControl<Tx11RadioButton>(status, "rbRunning", QStringLiteral("جارى"), QStringLiteral("Runnning"));
    statusLayout->addWidget(m_checkedOut);
    statusLayout->addWidget(m_running);
    const int lastRow = (placed + 2) / 3;
    grid->addWidget(status, lastRow, 0, 1, 3);

    auto *search = NewBiControl<Tx11BitBtn>(panel, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    auto *clear = NewBiControl<Tx11BitBtn>(panel, "btnClear", QStringLiteral("مسح"), QStringLiteral("Clear"));
    connect(search, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { Search(); }); });
    // Clearing resets the panel alone; the grid keeps the rows it has until Search runs again.
    connect(clear, &QAbstractButton::clicked, this, &TLeasesList::ClearFilter);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search);
    buttons->addWidget(clear);
    buttons->addStretch();
    grid->addLayout(buttons, lastRow, 3, 1, 6);
    grid->setColumnStretch(9, 1);
    return panel;
}

QWidget *TLeasesList::BuildOptions()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("POptions"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 0, 6, 4);
    m_design = NewBiControl<Tx11CheckBox>(panel, "cbShowDesign", QStringLiteral("اظهار التصميم"),
                                          QStringLiteral("Show Design"));
    m_arabicInvoice = NewBiControl<Tx11CheckBox>(panel, "cbArabicInvoice", QStringLiteral("فاتورة عربى "),
                                                 QStringLiteral("Arabic Invoice"));
    m_simpleInvoice = NewBiControl<Tx11CheckBox>(panel, "cbSimpleInvoice", QStringLiteral("فاتورة مبسطة "),
                                                 QStringLiteral("Simple Invoice"));
    // Printing from here therefore asks for the simple invoice unless the box is unticked;
    // InvoiceOptions reads the boxes at each print.
    m_simpleInvoice->SetChecked(true);
    for (QWidget *box : {static_cast<QWidget *>(m_design), static_cast<QWidget *>(m_arabicInvoice),
                         static_cast<QWidget *>(m_simpleInvoice)})
        layout->addWidget(box);
    layout->addStretch();
    return panel;
}

void TLeasesList::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("G"));
    struct TColumn
    {
        const char *fieldA;
        const char *fieldE;
        QString arabic;
        QString english;
    };
    // The first name is the field for Arabic and the second the field for English; a field with no
    // second language is named twice. The names are those the query gives, such as TenantNameA
    // from ContractSql, so a rename there must be followed here.
    const TColumn columns[] = {
        {"Lease_ID", "Lease_ID", QStringLiteral("#"), QStringLiteral("#")},
        {"Trans_Date", "Trans_Date", QStringLiteral("تاريخ العقد"), QStringLiteral("Lease date")},
        {"Estate_id", "Estate_id", QStringLiteral("رقم العقار"), QStringLiteral("Estate ID")},
        {"Unit_id", "Unit_id", QStringLiteral("رقم الوحدة"), QStringLiteral("Unit ID")},
        {"TenantNameA", "TenantNameE", QStringLiteral("المستأجر"), QStringLiteral("Tenant")},
        {"Rental_Val", "Rental_Val", QStringLiteral("قيمة الإيجار"), QStringLiteral("Rental Val")},
        {"Rental_Total_A_Tax", "Rental_Total_A_Tax", QStringLiteral("القيمة + الضريبة"), QStringLiteral("Total + Tax")},
        {"Credits", "Credits", QStringLiteral("المسدد"), QStringLiteral("Credits")},
        {"Ins_Val", "Ins_Val", QStringLiteral("قيمة التامين"), QStringLiteral("Ins_Val")},
        {"InsuranceDebits", "InsuranceDebits", QStringLiteral("تامين مدين"), QStringLiteral("InsuranceDebits")},
        {"InsuranceCredits", "InsuranceCredits", QStringLiteral("تامين دائن"), QStringLiteral("InsuranceCredits")},
        {"StatusNameA", "StatusNameE", QStringLiteral("الحالة"), QStringLiteral("Status")},
        {"NationNameA", "NationNameE", QStringLiteral("الجنسية"), QStringLiteral("Nationality")},
        {"Section", "Section", QStringLiteral("الحى"), QStringLiteral("Section")},
        {"AreaNameA", "AreaNameE", QStringLiteral("المنطقة"), QStringLiteral("Area")},
        {"User_name", "User_name", QStringLiteral("المستخدم"), QStringLiteral("User Name")},
    };
    for (const TColumn &column : columns)
        m_g->AddColumn(QLatin1String(column.fieldA), column.arabic, column.english)
            ->SetFieldName_e(QLatin1String(column.fieldE));
    // Rows are changed in the lease's own window, which a double click opens.
    m_g->SetReadOnly(true);
    m_g->SetDataSource(m_source.get());
    OnGridDoubleClick(m_g, [this] { OpenCurrentLease(); });
}

void TLeasesList::FormOpen()
{
    RunMasterOpening(this, {m_leases.get()}, [this] {
        // The filters are cleared first so that the panel agrees with ContractSql, which has no
        // condition and brings in the whole Lease table.
        ClearFilter();
        OpenClientDataSet(m_leases, LeasesListKey, ContractSql());
        ShowDateIntField(m_leases->FindField(QStringLiteral("Trans_Date")));
    });
}

TLeasesFilter TLeasesList::Filter() const
{
    // The code edits in the panel's order: nationality, religion, identity type, job, area,
    // estate type, owner, unit status, tenant; then the dates.
    const auto text = [this](int index) { return m_codes[index]->edit->text(); };
    // The texts go over as typed, with no conversion here. After ClearFilter the codes and dates
    // read "0" and the section is empty. With neither radio button checked both flags are false.
    TLeasesFilter filter;
    filter.nation = text(0);
    filter.religion = text(1);
    filter.idType = text(2);
    filter.job = text(3);
    filter.area = text(4);
    filter.estateType = text(5);
    filter.owner = text(6);
    filter.status = text(7);
    filter.tenant = text(8);
    filter.section = m_section->text();
    filter.transDate = m_dates[0]->edit->text();
    filter.dateIn = m_dates[1]->edit->text();
    filter.dateOut = m_dates[2]->edit->text();
    filter.checkedOut = m_checkedOut->isChecked();
    filter.running = m_running->isChecked();
    return filter;
}

void TLeasesList::Search()
{
    // The data set is closed before it is opened with other SQL. Reading again, rather than
    // filtering the rows held, also finds leases that the previous search left out.
    m_leases->Close();
    OpenClientDataSet(m_leases, LeasesListKey, LeasesListSql(Filter(), SqlTrue));
    ShowDateIntField(m_leases->FindField(QStringLiteral("Trans_Date")));
}

void TLeasesList::ClearFilter()
{
    for (TCodeFilter *filter : std::as_const(m_codes)) {
        filter->edit->setText(QStringLiteral("0"));
        ShowCodeName(filter->name, QString());
    }
    // No date text has to be cleared here: setting "0" fires the edit's textChanged, whose handler
    // empties the text beside it.
    for (TDateFilter *filter : std::as_const(m_dates))
        filter->edit->setText(QStringLiteral("0"));
    m_section->clear();
    // Two radio buttons of one group clear only with the group's exclusivity off.
    for (QRadioButton *button : {m_checkedOut, m_running}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

void TLeasesList::PickCode(const TCodeFilter &filter)
{
    QString text;
    int key = 0;
    // A picker that returns false ends the method before anything is written, so the earlier code
    // and its name stay together.
    if (filter.programList > 0) {
        if (!SelectFromProgramList(filter.programList, key, text))
            return;
    } else {
        const QString display = filter.displayField.isEmpty()
            ? LangText(QStringLiteral("Name_a"), QStringLiteral("Name_e"))
            : filter.displayField;
        // The two pickers give their results in opposite order, the key first above and the text
        // first here.
        if (!SelectFromQuery(filter.sql(), filter.keyField, display, text, key))
            return;
    }
    filter.edit->setText(QString::number(key));
    ShowCodeName(filter.name, text);
}

void TLeasesList::PickDate(const TDateFilter &filter)
{
    int date = 0;
    // The leading :: is needed, since inside the class the plain name finds this method and not
    // the global function. Setting the edit also updates the date shown beside it, through
    // textChanged.
    if (::PickDate(date, false))
        filter.edit->setText(QString::number(date));
}

TInvoiceOptions TLeasesList::InvoiceOptions() const
{
    TInvoiceOptions options;
    options.design = m_design->Checked();
    options.arabic = m_arabicInvoice->Checked();
    options.simple = m_simpleInvoice->Checked();
    return options;
}

bool TLeasesList::HasRow() const
{
    // Active is tested first, so a closed data set is not asked for its rows. Handlers call this
    // before CurrentInt, which makes no check of its own.
    return m_leases->Active() && !m_leases->IsEmpty();
}

int TLeasesList::CurrentInt(const char *field) const
{
    return m_leases->FieldByName(QLatin1String(field))->AsInteger();
}

void TLeasesList::AddLease()
{
    // The right asked for is that of the lease editor, not of this list. No result is looked at,
    // so a refusal can stop what follows only by an exception.
    CheckMasterRight(kLeaseDetailsKey, QStringLiteral("Add"));
    ShowLeaseDetails(0);
}

void TLeasesList::OpenCurrentLease()
{
    if (HasRow())
        ShowLeaseDetails(CurrentInt("Lease_ID"));
}

// The server refuses a lease that vouchers or lines name and says why (in the session's
// language); a deleted lease leaves the list read again.
void TLeasesList::DeleteLease()
{
    CheckMasterRight(LeasesListKey, QStringLiteral("Delete"));
    if (!HasRow() || !Sure(DeleteLeaseQuestion(IsRightToLeft()), false))
        return;
    // For lease 25 the condition reads [Lease_ID]=25. On a refusal the list is not read again.
    if (!ServerDeleteRecord(QStringLiteral("Lease"),
                            QStringLiteral("[Lease_ID]=") + QString::number(CurrentInt("Lease_ID")))) {
        ShowError(MethodAdminClient->ErrorMessage());
        return;
    }
    m_leases->Refresh();
}

void TLeasesList::RecalcLease()
{
    CheckMasterRight(LeasesListKey, QStringLiteral("Edit"));
    // No Refresh follows as it does in EndLease: the list relies on the RefreshAfterSaves set up
    // in the constructor to show the new figures.
    if (HasRow())
        RecomputeLease(CurrentInt("Lease_ID"));
}

void TLeasesList::EndLease()
{
    CheckMasterRight(LeasesListKey, QStringLiteral("Edit"));
    if (!HasRow() || !Sure(EndLeaseQuestion(IsRightToLeft()), false))
        return;
    if (!MethodAdminClient->EndUnitLease(QString::number(CurrentInt("Unit_id")), CurrentInt("Lease_ID"))) {
        // The reason is read straight after the failed call and kept, so the test for blank and
        // the text shown use the same words. A blank one gives way to a message in the user's
        // language.
        const QString reason = MethodAdminClient->ErrorMessage();
        ShowError(reason.trimmed().isEmpty()
                      ? LangText(QStringLiteral("لم يتم انهاء العقد"), QStringLiteral("The lease was not ended"))
                      : LangErrorText(reason));
        return;
    }
    // This reads the list itself again; the announcement after it is for whatever else shows the
    // figures of leases.
    m_leases->Refresh();
    AnnounceLeaseFigures();
}

void TLeasesList::IssueVoucher(TVoucher voucher)
{
    // Each voucher has a right of its own: for TVoucher::Adjust the user needs Add on
    // Voucher_Adjust, whatever the rights on this list.
    const auto key = [voucher] {
        switch (voucher) {
        case TVoucher::Collect:
            return QStringLiteral("Voucher_Collect");
        case TVoucher::Outlay:
            return QStringLiteral("Voucher_Outlay");
        case TVoucher::Adjust:
            return QStringLiteral("Voucher_Adjust");
        case TVoucher::CollectInsurance:
            return QStringLiteral("Voucher_Insur_Collect");
        case TVoucher::OutlayInsurance:
            return QStringLiteral("Voucher_Insur_Outlay");
        }
        return QString();
    };
    CheckMasterRight(key(), QStringLiteral("Add"));
    if (!HasRow())
        return;
    // Taken before the dialog opens, so the voucher is for the row current at the click, even if
    // the list is read again while the dialog is open.
    const int lease = CurrentInt("Lease_ID");
    const int tenant = CurrentInt("Tenant_id");
    const int unit = CurrentInt("Unit_id");
    const auto money = [this](const char *field) { return m_leases->FieldByName(QLatin1String(field))->AsCurrency(); };
    switch (voucher) {
    case TVoucher::Collect:
        ShowVoucherCollect(lease, tenant, unit, 0);
        break;
    case TVoucher::Outlay:
        ShowVoucherOutlay(lease, tenant, unit, 0);
        break;
    case TVoucher::Adjust:
        ShowVoucherAdjust(lease, tenant, unit, 0);
        break;
    case TVoucher::CollectInsurance:
        // Credits come before debits, here and in the next case; both are of one type, so a swap
        // would compile unnoticed.
        ShowVoucherInsurCollect(lease, tenant, unit, money("InsuranceCredits"), money("InsuranceDebits"), 0);
        break;
    case TVoucher::OutlayInsurance:
        ShowVoucherInsurOutlay(lease, tenant, unit, money("InsuranceCredits"), money("InsuranceDebits"), 0);
        break;
    }
    // The dialog has closed: the list's figures are read again, so that the next dialog proposes
    // what is really due or held.
    if (m_leases->Active())
        m_leases->Refresh();
}

void TLeasesList::Print()
{
    // Prints the data set as it is open, so filters typed but not yet searched have no effect.
    PrintMasterList(*m_leases, QStringLiteral("LeaseList"), m_design->Checked(), this);
}

void TLeasesList::PrintLease()
{
    if (HasRow())
        PrintLeaseContract(CurrentInt("Lease_ID"), InvoiceOptions(), LeasesListKey, this);
}

// The invoice as the lease stands: it is not recomputed first.
void TLeasesList::PrintInvoice()
{
    // The row is tested before the right here, so with no current row the button does nothing at
    // all.
    if (!HasRow())
        return;
    CheckMasterRight(kPrintInvoiceKey, QStringLiteral("Open"));
    PrintLeaseInvoice(CurrentInt("Lease_ID"), InvoiceOptions());
}

void ShowLeasesList()
{
    // The lambda makes the window, so ShowMasterForm decides when, and whether, a new one is
    // built.
    ShowMasterForm(LeasesListKey, [] { return new TLeasesList; });
}
