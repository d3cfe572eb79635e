/*
 * Prints a lease's invoice, the invoice of one of its charge lines, or its contract. Each public
 * function builds a TLeasePrintout and calls Run, which loads the layout, opens the data, reads
 * the QR request, sets the variables and hands the prepared report to the output. The open data
 * sets stay in m_sets while the report reads them through plain pointers. The QR text and the
 * printed figures come from one and the same request, so they have to be built after it and before
 * Prepare. Failures raised as Exception on the way end in one message box inside Run.
 */
#include "client/lease/Invoice_Print.h"

#include "client/Common_Client_Report.h"
#include "client/Common_Types_Client.h"
#include "client/Server_Calls.h"
#include "client/lease/Lease_Rules.h"
#include "client/master/Master_Forms.h"
#include "client/master/Master_Print.h"
#include "client/syQRcode.h"
#include "core/Amount_Text.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "data/ClientDataSet.h"
#include "data/Fields.h"
#include "report/Report.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <array>
#include <memory>

namespace {

// Has to equal the number of TInvoiceData values, because m_sets is indexed by them: Lease is 0
// and Services is 6. A new value without a larger count would index past the array.
constexpr int DataSetCount = 7;

// Turns ServerDLookup's output parameter into a return value, the form in which the QR request
// functions take their lookup.
QVariant ServerLookup(const QString &table, const QString &field, const QString &criteria)
{
    QVariant result;
    ServerDLookup(table, field, criteria, result);
    return result;
}

// The services' names from the service list, in both languages, by Service_id.
void AddServiceNameFields(TClientDataSet &services, TClientDataSet &names)
{
    // Each pair is the new field's name in the services set and the column of the names list it
    // shows.
    const std::pair<const char *, const char *> fields[] = {{"ServiceNameA", "name_a"}, {"ServiceNameE", "name_e"}};
    for (const auto &[fieldName, resultField] : fields) {
        auto *field = new TStringField(&services);
        field->SetFieldName(QLatin1String(fieldName));
        field->SetSize(50);
        // A lookup field is not part of the services' own query. Its text is found by matching the
        // row's Service_id with item_id in the names set, so that set has to be open when the
        // services are read.
        field->SetFieldKind(fkLookup);
        field->SetLookupDataSet(&names);
        field->SetKeyFields(QStringLiteral("Service_id"));
        field->SetLookupKeyFields(QStringLiteral("item_id"));
        field->SetLookupResultField(QLatin1String(resultField));
    }
}

// One printout from its loaded layout to its output: the data sets it reads, the QR text and the
// variables, then the output. Lives for one call.
class TLeasePrintout
{
public:
    TLeasePrintout(TInvoiceKind kind, int leaseId, int lineId, const TInvoiceOptions &options, QWidget *parent)
        : m_kind(kind),
          m_leaseId(leaseId),
          m_lineId(lineId),
          m_options(options),
          m_parent(parent)
    {}

    // providerName: the contract's data set's provider.
    void Run(const QString &providerName = QString())
    {
        const TInvoiceKindInfo &info = InvoiceKindInfo(m_kind);
        // The contract has an empty key and so passes this test without a check.
        if (!info.screenKey.isEmpty() && !CheckScreenRight(info.screenKey, QStringLiteral("Open")))
            return;
        // The layout comes before the data, so a layout that fails to load ends the printout
        // before a data set is opened.
        if (!LoadReportFile(m_report, InvoiceReportFile(m_kind, m_options.arabic, m_options.simple), -1, -1))
            return;
        try {
            const bool opened = m_kind == TInvoiceKind::Contract ? OpenContract(providerName) : OpenInvoiceData();
            if (!opened)
                return;
            // One request feeds both the QR text and the variables below, so the code and the
            // printed figures cannot come from two different reads.
            const TQrReq req = InvoiceQrRequest(m_kind, m_leaseId, m_lineId);
            const QString qrText = BuildInvoiceQr(req);
            SetInvoiceVariables(req);
            // The handler keeps its own copy of the text and does not depend on the local variable
            // when the report calls it.
            m_report.OnBeforePrint = [qrText](TReportItem &item) {
                if (item.Kind == TReportItemKind::QrCode)
                    item.Text = qrText;
            };
            // A failed preparation is turned into an exception so that it is reported in the same
            // way as the other failures here.
            if (!m_report.Prepare())
                throw Exception(m_report.LastError());
            ShowMasterReport(m_report, m_options.design, m_parent);
        } catch (const Exception &error) {
            // A line that GoToPrintedLine does not find also arrives here, and its text is shown
            // behind the prefix.
            ShowError(QStringLiteral("PrintRep401 : ") + error.message());
        }
    }

private:
    // Opens the seven data sets in order and binds them; false at the first that does not open
    // (the opener has shown why).
    bool OpenInvoiceData()
    {
        const QList<TInvoiceDataSet> dataSets = InvoiceDataSets(m_kind, m_leaseId, m_lineId);
        for (const TInvoiceDataSet &dataSet : dataSets) {
            // The slot follows from the data set's enum value and not from its place in the list,
            // so other methods can find it by name.
            std::unique_ptr<TClientDataSet> &set = m_sets[size_t(dataSet.data)];
            set = std::make_unique<TClientDataSet>();
            // The lookup fields are added before the set opens, and they need the names set to
            // exist already. This holds because InvoiceDataSets lists ServiceNames before
            // Services; the other way round, an empty pointer would be dereferenced here.
            if (dataSet.data == TInvoiceData::Services)
                AddServiceNameFields(*set, *m_sets[size_t(TInvoiceData::ServiceNames)]);
            OpenClientDataSet(set, dataSet.provider, dataSet.sql);
            if (!set->Active())
                return false;
            // The report gets a plain pointer, while ownership stays with m_sets.
            if (!dataSet.reportName.isEmpty())
                m_report.SetDataSet(dataSet.reportName, set.get());
        }
        // This reads the open lease row, so it has to wait for the loop to finish.
        SetLeaseLines(*m_sets[size_t(TInvoiceData::Lease)]);
        GoToPrintedLine();
        return true;
    }

    bool OpenContract(const QString &providerName)
    {
        // The contract uses slot 0 alone. Nothing is created in it beforehand, so the pointer
        // itself is tested as well as the open state.
        std::unique_ptr<TClientDataSet> &set = m_sets[0];
        OpenClientDataSet(set, providerName, ContractSqlFor(m_leaseId));
        if (!set || !set->Active())
            return false;
        m_report.SetDataSet(MasterRowsDataSet, set.get());
        m_report.SetDataSet(MasterRowDataSet, set.get(), true);
        for (const char *name : {"ServicesCost", "TotalCredits", "TotalDebits"})
            m_report.SetVariable(QLatin1String(name), 0);
        m_report.SetVariable(QStringLiteral("TenantPhone"), TenantPhone(*set));
        return true;
    }

    // The lease's telephone, else the tenant's mobile, else the tenant's telephone; the tenant's
    // numbers are asked for only when the lease has none of its own.
    static QString TenantPhone(TClientDataSet &lease)
    {
        const QString leasePhone = lease.FieldByName(QStringLiteral("Phone_No"))->AsString();
        const QString tenant =
            QStringLiteral("Tenant_id=%1").arg(lease.FieldByName(QStringLiteral("Tenant_id"))->AsInteger());
        // Both numbers are arguments of ContractPhone and are evaluated before it runs, so the
        // test inside the lambda is what saves the two server lookups. A lease phone of blanks
        // counts as none.
        auto tenantNumber = [&](const QString &field) {
            return leasePhone.trimmed().isEmpty() ? LookupText(QStringLiteral("Tenants"), field, tenant) : QString();
        };
        return ContractPhone(leasePhone, tenantNumber(QStringLiteral("Mobile_No")),
                             tenantNumber(QStringLiteral("Phone_No")));
    }

    // The unit and the period in words, as the lease's default notes read them.
    void SetLeaseLines(TClientDataSet &lease)
    {
        auto text = [&lease](const char *name) { return lease.FieldByName(QLatin1String(name))->AsString(); };
        auto number = [&lease](const char *name) { return lease.FieldByName(QLatin1String(name))->AsInteger(); };
        m_report.SetVariable(QStringLiteral("lin1"),
                             LeaseNote1(text("unittype"), number("Unit_id"), text("Section"), text("AreaName")));
        m_report.SetVariable(QStringLiteral("lin2"), LeaseNote2(number("Date_in"), number("Date_Out")));
        m_report.SetVariable(QStringLiteral("lin3"), QString());
    }

    // The line data sets hold every line of the lease; the layout prints the current row, which
    // must be the line the QR describes.
    void GoToPrintedLine()
    {
        const TInvoiceKindInfo &info = InvoiceKindInfo(m_kind);
        if (info.lineDataSet.isEmpty())
            return;
        // The set holds rows of m_leaseId only, so a line number that belongs to another lease is
        // not found and ends the printout.
        TDataSet *lines = m_report.DataSet(info.lineDataSet);
        if (!lines || !lines->Locate(info.lineKeyField, m_lineId))
            throw Exception(LangText(QStringLiteral("لا يوجد السطر رقم "), QStringLiteral("There is no line number "))
                            + QString::number(m_lineId));
    }

    void SetInvoiceVariables(const TQrReq &req)
    {
        m_report.SetVariable(QStringLiteral("InvoiceNo"), req.BillID);
        m_report.SetVariable(QStringLiteral("InvoiceDate"), req.BillDate);
        // The figures as printed, so that the net is the printed total less the printed VAT, as
        // the QR code carries them.
        const Money total = ShownAmount(req.BillAmoun);
        const Money vat = ShownAmount(req.Taxamount);
        m_report.SetVariable(QStringLiteral("InvoiceTotal"), QVariant::fromValue(total));
        m_report.SetVariable(QStringLiteral("InvoiceVat"), QVariant::fromValue(vat));
        // With a shown total of 115.00 and a shown VAT of 15.00 the net is 100.00, so net and VAT
        // add up to the total on paper.
        m_report.SetVariable(QStringLiteral("InvoiceNet"), QVariant::fromValue(total - vat));
    }

    TInvoiceKind m_kind;
    int m_leaseId;
    // The key of the printed line; 0 for the lease invoice and the contract, which do not use it.
    int m_lineId;
    TInvoiceOptions m_options;
    // Null for the invoices; the contract passes on its caller's window.
    QWidget *m_parent;
    TReport m_report;
    // Indexed by TInvoiceData; the contract's one data set is the first.
    std::array<std::unique_ptr<TClientDataSet>, DataSetCount> m_sets;
};

} // namespace

TQrReq InvoiceQrRequest(TInvoiceKind kind, int leaseId, int lineId)
{
    TQrReq req;
    // Lease and contract share one request because both describe the lease itself, and lineId
    // plays no part there. The other kinds need both numbers.
    switch (kind) {
    case TInvoiceKind::Lease:
    case TInvoiceKind::Contract:
        GetLeaseQrReq(leaseId, false, req, ServerLookup);
        break;
    case TInvoiceKind::Damage:
        GetDamageQrReq(leaseId, lineId, req, ServerLookup);
        break;
    case TInvoiceKind::Maintenance:
        GetMaintQrReq(leaseId, lineId, req, ServerLookup);
        break;
    case TInvoiceKind::Service:
        GetServiceQrReq(leaseId, lineId, req, ServerLookup);
        break;
    }
    return req;
}

void PrintLeaseInvoice(int leaseId, const TInvoiceOptions &options)
{
    // The temporary lives until the end of this statement, so the report and its data sets are
    // gone when the function returns.
    TLeasePrintout(TInvoiceKind::Lease, leaseId, 0, options, nullptr).Run();
}

void PrintDamageInvoice(int leaseId, int damageId, const TInvoiceOptions &options)
{
    // The damage number narrows the damages query itself as well as choosing the row and the QR
    // request.
    TLeasePrintout(TInvoiceKind::Damage, leaseId, damageId, options, nullptr).Run();
}

void PrintMaintenanceInvoice(int leaseId, int maintenanceId, const TInvoiceOptions &options)
{
    // The row is found by Mantain_id among the maintenance rows of the lease.
    TLeasePrintout(TInvoiceKind::Maintenance, leaseId, maintenanceId, options, nullptr).Run();
}

void PrintServiceInvoice(int leaseId, int serviceRowId, const TInvoiceOptions &options)
{
    // The number is the Row_id of a Bills_c row, not the Service_id of the service.
    TLeasePrintout(TInvoiceKind::Service, leaseId, serviceRowId, options, nullptr).Run();
}

void PrintLeaseContract(int leaseId, const TInvoiceOptions &options, const QString &providerName, QWidget *parent)
{
    TLeasePrintout(TInvoiceKind::Contract, leaseId, 0, options, parent).Run(providerName);
}
