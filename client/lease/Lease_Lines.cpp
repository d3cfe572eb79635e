/*
 * Puts the three line tabs on one page control and hands them the lease, its unit and the print
 * options. No rows are kept here; the editing state is read from the tabs' own data sets.
 */
#include "client/lease/Lease_Lines.h"

#include "client/lease/Lease_Lines_Charges.h"
#include "client/lease/Lease_Lines_Services.h"
#include "data/ClientDataSet.h"

TLeaseLines::TLeaseLines(QWidget *parent)
    : Tx11PageControl(parent),
      m_services(new TLeaseServicesTab(this)),
      m_damages(new TLeaseChargesTab(LeaseDamagesKind(), this)),
      m_maintenance(new TLeaseChargesTab(LeaseMaintenanceKind(), this))
{
    setObjectName(QStringLiteral("LeaseLines"));
    AddPage(m_services);
    AddPage(m_damages);
    AddPage(m_maintenance);
    setCurrentIndex(0);
}

TLeaseLines::~TLeaseLines() = default;

void TLeaseLines::SetInvoiceOptions(std::function<TInvoiceOptions()> options)
{
    m_options = std::move(options);
    // The tabs get a reader, not the options themselves, so a print takes the settings of that
    // moment. With no source set, it yields default options.
    const auto read = [this] { return m_options ? m_options() : TInvoiceOptions(); };
    m_services->SetInvoiceOptions(read);
    m_damages->SetInvoiceOptions(read);
    m_maintenance->SetInvoiceOptions(read);
}

void TLeaseLines::LoadLeaseLines(int leaseId, int unitId)
{
    m_leaseId = leaseId;
    m_unitId = unitId;
    m_services->Load(leaseId, unitId);
    m_damages->Load(leaseId, unitId);
    m_maintenance->Load(leaseId, unitId);
}

bool TLeaseLines::Editing() const
{
    // The state alone is not enough: a posted row that is not yet applied is back in dsBrowse but
    // still counts as a pending update.
    for (const TClientDataSet *lines : {m_services->Services(), m_damages->Rows(), m_maintenance->Rows()}) {
        if (lines && lines->Active() && (lines->State() != dsBrowse || lines->UpdatesPending()))
            return true;
    }
    return false;
}
