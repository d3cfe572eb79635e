/*
 * Lets the lease's service rows be edited directly in the grid, with the data set's events
 * carrying the work. A new row is filled by NewService, checked by CheckService before it is
 * posted, and then sent to the server by ApplyAndRecompute, which has the lease recomputed; a
 * deletion is likewise applied after it is made. Load must have set the lease and unit first,
 * because the new row's values, the checks and the recomputation use them. A second data set holds
 * the service names that the rows look up.
 */
#include "client/lease/Lease_Lines_Services.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Server_Calls.h"
#include "client/lease/Lease_Lines_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/voucher/Lease_Voucher_Rules.h"
#include "core/Common_Types.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "data/Fields.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The grid's "Svc no." column, where a new row starts.
constexpr int kServiceColumn = 4;

// Keeps an empty field apart from a zero. The checks need the difference: a cost of 0 is accepted,
// an empty cost is refused.
std::optional<Money> MoneyOrEmpty(const TField *field)
{
    if (field->IsNull())
        return std::nullopt;
    return field->AsCurrency();
}

} // namespace

// Shared with the damages and maintenance tabs, so all of them have the same layout. The grid's
// stretch of 1 gives it the height the toolbar leaves.
void SetUpLinesTab(Tx11TabSheet *tab, const QString &name, const QString &arabic, const QString &english,
                   QWidget *toolBar, QWidget *grid)
{
    tab->setObjectName(name);
    tab->SetCaption_a(arabic);
    tab->SetCaption_e(english);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(grid, 1);
}

TLeaseServicesTab::TLeaseServicesTab(QWidget *parent)
    : Tx11TabSheet(parent),
      TWindowKeep(this),
      m_names(KeepDataSet()),
      m_services(KeepDataSet()),
      m_source(KeepSource(m_services.get()))
{
    // The fields are made before the grid, whose columns refer to them by name, and the grid
    // before SetUpLinesTab, which lays it out.
    BuildFields();
    BuildGrid();
    // Save, Cancel, Delete and Add have no handler of their own, only an action kind and the
    // toolbar's data source. Their rules therefore sit in the data set events set by BindEvents,
    // which also cover changes made in the grid.
    SetUpLinesTab(
        this, QStringLiteral("TabExpenses"), QStringLiteral("المصروفات"), QStringLiteral("Expenses"),
        NewToolBar(
            this,
            {
                {"btnServicesSave", QStringLiteral("تخزين"), QStringLiteral("Save"), {}, {}, atSave},
                {"btnServicesCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"), {}, {}, atCancel},
                {"btnServicesDelete", QStringLiteral("إلغاء"), QStringLiteral("Delete"), {}, {}, atDelete},
                {"btnServicesAdd", QStringLiteral("إضافة"), QStringLiteral("Add"), {}, {}, atAdd},
                {"btnServicesRefresh", QStringLiteral("تحديث"), QStringLiteral("Refresh"),
                 [this] { RefreshServices(); }},
                {"btnServicesPrint", QStringLiteral("طباعة"), QStringLiteral("Print"), [this] { PrintService(); }},
            },
            {.name = QStringLiteral("ServicesToolBar"), .source = m_source.get()}),
        m_g);
    // Bound before the first Load, so that Gross is already calculated for the first rows opened.
    BindEvents();
}

// The service's names looked up from list 11, and the gross of the row.
void TLeaseServicesTab::BuildFields()
{
    const struct
    {
        const char *name;
        const char *result;
    } names[] = {{"ServiceNameA", "name_a"}, {"ServiceNameE", "name_e"}};
    for (const auto &name : names) {
        auto *field = new TStringField(m_services.get());
        field->SetFieldName(QLatin1String(name.name));
        // The name is not stored in the service row: it is found by matching the row's Service_id
        // with item_id in m_names, so it follows when the number changes.
        field->SetFieldKind(fkLookup);
        field->SetSize(100);
        field->SetKeyFields(QStringLiteral("Service_id"));
        field->SetLookupDataSet(m_names.get());
        field->SetLookupKeyFields(QStringLiteral("item_id"));
        field->SetLookupResultField(QLatin1String(name.result));
    }
    auto *gross = new TCurrencyField(m_services.get());
    gross->SetFieldName(QStringLiteral("Gross"));
    // A calculated field gets its value from OnCalcFields and is not a column of Bills_c.
    gross->SetFieldKind(fkCalculated);
}

void TLeaseServicesTab::BuildGrid()
{
    m_g = new Tx11dbGrid(this);
    m_g->setObjectName(QStringLiteral("GServices"));
    const struct
    {
        const char *fieldA;
        const char *fieldE;
        QString arabic, english;
        bool readOnly;
        int width; // 0: shares the width the others leave
    } columns[] = {
        {"Row_id", "Row_id", QStringLiteral("م."), QStringLiteral("No."), true, 45},
        {"Service_date", "Service_date", QStringLiteral("التاريخ"), QStringLiteral("Date"), false, 85},
        {"Service_dateH", "Service_dateH", QStringLiteral("التاريخ هـ"), QStringLiteral("Date H"), false, 85},
        {"Service_time", "Service_time", QStringLiteral("الوقت"), QStringLiteral("Time"), false, 55},
        {"Service_id", "Service_id", QStringLiteral("ر.الخدمة"), QStringLiteral("Svc no."), false, 65},
        {"ServiceNameA", "ServiceNameE", QStringLiteral("نوع الخدمة"), QStringLiteral("Description"), false, 0},
        {"Qty", "Qty", QStringLiteral("الكمية"), QStringLiteral("Qty"), false, 60},
        {"Cost", "Cost", QStringLiteral("التكلفة"), QStringLiteral("Cost"), false, 85},
        {"Gross", "Gross", QStringLiteral("الإجمالي"), QStringLiteral("Gross"), true, 95},
    };
    for (const auto &c : columns) {
        TxGridColumn *column = m_g->AddColumn(QLatin1String(c.fieldA), c.arabic, c.english);
        column->SetFieldName_e(QLatin1String(c.fieldE));
        // Only the row number and the gross are closed to typing: the first is given by
        // NewService, the second is calculated.
        column->SetReadOnly(c.readOnly);
        if (c.width > 0)
            column->SetWidth(c.width);
        else
            column->SetAutoSize(true);
    }
    m_g->SetDataSource(m_source.get());
}

void TLeaseServicesTab::BindEvents()
{
    // The lease editor's right, and the Expenses right besides.
    const auto both = [](const QString &operation) {
        // The operation is captured by value because the handler outlives this call; a reference
        // to the parameter would dangle.
        return [operation](TDataSet &) {
            CheckMasterRight(LeaseLinesScreenKey, operation);
            CheckMasterRight(ExpensesScreenKey, operation);
        };
    };
    // The rights are checked in the Before events, so a refused insert stops before NewService
    // asks the server for numbers.
    m_services->BeforeInsert = both(QStringLiteral("Add"));
    m_services->BeforeEdit = both(QStringLiteral("Edit"));
    m_services->BeforeDelete = both(QStringLiteral("Delete"));
    m_services->OnNewRecord = [this](TDataSet &) { NewService(); };
    m_services->AfterInsert = [this](TDataSet &) {
        m_g->setFocus();
        // The index counts from 0 in the order BuildGrid adds the columns: Row_id is 0, the two
        // dates 1 and 2, the time 3 and Service_id 4. Moving or adding a column before it means
        // changing the constant too.
        m_g->SetSelectedIndex(kServiceColumn);
    };
    // CheckService stops the post by raising an abort, so AfterPost, and with it the server, sees
    // only rows that passed.
    m_services->BeforePost = [this](TDataSet &) { CheckService(); };
    m_services->AfterPost = [this](TDataSet &) { ApplyAndRecompute(); };
    m_services->AfterDelete = [this](TDataSet &) { ApplyDeleteAndRecompute(); };
    // Runs whenever the data set recalculates a row, so Gross follows the quantity and cost while
    // they are typed. With a quantity of 3 and a cost of 25 it shows 75.
    m_services->OnCalcFields = [this](TDataSet &) {
        m_services->FieldByName(QStringLiteral("Gross"))
            ->SetAsCurrency(ServiceGross(m_services->FieldByName(QStringLiteral("Qty"))->AsCurrency(),
                                         m_services->FieldByName(QStringLiteral("Cost"))->AsCurrency()));
    };
}

void TLeaseServicesTab::Load(int leaseId, int unitId)
{
    m_leaseId = leaseId;
    m_unitId = unitId;
    if (leaseId == 0) {
        // The services are closed before the names, since their lookup fields read from m_names.
        m_services->Close();
        m_names->Close();
        return;
    }
    // The names are opened first, so the lookup fields find their list when the service rows
    // arrive.
    OpenClientDataSet(m_names, ServicesListProvider, ServicesListSql());
    OpenClientDataSet(m_services, LeaseServicesProvider, LeaseServicesSql(leaseId));
    ShowDateIntField(m_services->FindField(QStringLiteral("Service_date")));
    ShowDateIntField(m_services->FindField(QStringLiteral("Service_dateH")));
    FollowWithHijri(m_services->FindField(QStringLiteral("Service_date")),
                    m_services->FindField(QStringLiteral("Service_dateH")));
    ShowAsTime(m_services->FindField(QStringLiteral("Service_time")));
}

void TLeaseServicesTab::RefreshServices()
{
    // Opens both data sets again for the same lease, so a change in the list of services shows as
    // well.
    Load(m_leaseId, m_unitId);
}

void TLeaseServicesTab::PrintService()
{
    // Without a current row there is no Row_id to print, so the button then does nothing.
    if (!m_services->Active() || m_services->IsEmpty())
        return;
    PrintServiceInvoice(m_leaseId, m_services->FieldByName(QStringLiteral("Row_id"))->AsInteger(),
                        m_options ? m_options() : TInvoiceOptions());
}

void TLeaseServicesTab::NewService()
{
    QVariant inLease;
    QVariant inUnit;
    // The two questions differ only in their condition, the lease or the unit, and
    // NextServiceRowId picks the larger answer. An answer left unset converts to 0 and so loses to
    // the other.
    ServerNextId(QStringLiteral("Bills_c"), QStringLiteral("Row_id"), LeaseCriteria(m_leaseId), inLease);
    ServerNextId(QStringLiteral("Bills_c"), QStringLiteral("Row_id"), UnitCriteria(m_unitId), inUnit);
    // The number is settled when the row is begun, not when it is posted. The clock, the user and
    // the firm's settings are read here and passed on, as the rule function reads none of them
    // itself.
    const TNewServiceRow row = NewServiceRow(m_leaseId, m_unitId, NextServiceRowId(inLease.toInt(), inUnit.toInt()),
                                             DateToDateInt(QDateTime::currentDateTime()),
                                             TimeToTimeInt(QTime::currentTime()), UserInfo().User_id, FirmInfo);
    const auto setInteger = [this](const char *field, int value) {
        m_services->FieldByName(QLatin1String(field))->SetAsInteger(value);
    };
    const auto setMoney = [this](const char *field, Money value) {
        m_services->FieldByName(QLatin1String(field))->SetAsCurrency(value);
    };
    // Neither the lease nor the unit has a column in the grid, so they must be set here. Without
    // Lease_ID the saved row would not come back in the lease's query.
    setInteger("Lease_ID", row.leaseId);
    setInteger("Unit_ID", row.unitId);
    setInteger("Row_id", row.rowId);
    setInteger("Service_date", row.serviceDate);
    setInteger("Service_dateH", row.serviceDateH);
    setInteger("Service_time", row.serviceTime);
    setMoney("Qty", row.qty);
    setInteger("User_id", row.userId);
    setMoney("Added_Tax_Perc", row.vatPercent);
    // No cost has been typed yet, so there is no tax to state. CheckService fills in this amount
    // when the row is posted.
    setMoney("Added_Tax_amount", Money());
    setMoney("Added_Tax_Perc2", row.tourismPercent);
    setMoney("Added_Tax_amount2", Money());
    setMoney("Tax_Balady_Perc", row.baladyPercent);
    setMoney("Tax_Balady_amount", Money());
}

void TLeaseServicesTab::CheckService()
{
    // The row's values are copied out first, so the rule works on plain data and asks the server
    // only through the two callbacks set below.
    TServiceRowFields row;
    row.serviceId = m_services->FieldByName(QStringLiteral("Service_id"))->AsInteger();
    row.serviceDate = m_services->FieldByName(QStringLiteral("Service_date"))->AsInteger();
    row.qty = MoneyOrEmpty(m_services->FieldByName(QStringLiteral("Qty")));
    row.cost = MoneyOrEmpty(m_services->FieldByName(QStringLiteral("Cost")));
    TServiceRowLookups lookups;
    lookups.serviceListed = [](int serviceId) {
        return ServerDCount(QStringLiteral("lists"), ServiceListedCriteria(serviceId)) != 0;
    };
    // Filled by the callback as a side result, so the message about a wrong date can name the
    // lease's start without asking the server again. Capturing it by reference holds because
    // lookups is used only within this call.
    int leaseDateIn = 0;
    lookups.leaseDateIn = [this, &leaseDateIn] {
        QVariant dateIn;
        ServerDLookup(QStringLiteral("Lease"), QStringLiteral("Date_in"), LeaseCriteria(m_leaseId), dateIn);
        leaseDateIn = dateIn.toInt();
        return leaseDateIn;
    };
    const TServiceRowError error = CheckServiceRow(row, lookups);
    // The date's refusal is shown first because its text needs both dates. ShowErrorAbort does not
    // return, so the general message below is not shown on top of it.
    if (error == TServiceRowError::BadDate)
        ShowErrorAbort(ServiceDateErrorText(row.serviceDate, leaseDateIn, IsRightToLeft()), m_g);
    if (error != TServiceRowError::None)
        ShowErrorAbort(ServiceRowErrorText(error, IsRightToLeft()), m_g);
    // Reached only by a row that passed, so row.cost is known to hold a value. The tax is written
    // before the post, and so goes to the server with the same row: a cost of 200 at 15 percent
    // stores 30.
    TField *percent = m_services->FieldByName(QStringLiteral("Added_Tax_Perc"));
    m_services->FieldByName(QStringLiteral("Added_Tax_amount"))
        ->SetAsCurrency(ServiceVatAmount(*row.cost, percent->AsCurrency()));
}

// A row the server refuses stays in the change log as typed, its reason shown; the lease is
// recomputed only once the server holds the row.
void TLeaseServicesTab::ApplyAndRecompute()
{
    // A refused row remains a pending update, and TLeaseLines::Editing keeps reporting it until it
    // is applied or cancelled.
    if (ApplyMasterPost(*m_services, LeaseServicesProvider))
        RecomputeLease(m_leaseId);
}

// A delete the server refuses brings the row back.
void TLeaseServicesTab::ApplyDeleteAndRecompute()
{
    // The lease comes from m_leaseId because the deleted row is no longer there to be read.
    if (ApplyMasterDelete(*m_services, LeaseServicesProvider))
        RecomputeLease(m_leaseId);
}
