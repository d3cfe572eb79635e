#include "client/lease/Lease_Lines.h"

// Placeholder until the tabs land.
TLeaseLines::TLeaseLines(QWidget *parent) : QTabWidget(parent) {}
TLeaseLines::~TLeaseLines() = default;
void TLeaseLines::SetInvoiceOptions(std::function<TInvoiceOptions()> options) { m_options = std::move(options); }
void TLeaseLines::LoadLeaseLines(int leaseId, int unitId)
{
    m_leaseId = leaseId;
    m_unitId = unitId;
}
