#pragma once

// The lease editor's three line tabs: "Expenses" (the lease's services, edited in the grid),
// "Damages" and "Maintenance" (read-only lists edited in their detail windows). Every change to a
// line is applied at once and followed by the server's recomputation of the lease.

#include "client/lease/Invoice_Print.h"

#include "widgets/Pellix11_Controls.h"

#include <functional>

class TLeaseChargesTab;
class TLeaseServicesTab;

class TLeaseLines : public Tx11PageControl
{
    Q_OBJECT
public:
    explicit TLeaseLines(QWidget *parent = nullptr);
    ~TLeaseLines() override;

    // Where the tabs' print buttons read the editor's three check boxes.
    void SetInvoiceOptions(std::function<TInvoiceOptions()> options);

    // Reopens the tabs' data sets for the lease (0: empty tabs); unitId is the lease's unit,
    // given to new damage and maintenance rows.
    void LoadLeaseLines(int leaseId, int unitId);

    // True while a tab's line is being changed (in editing, or with changes not yet applied).
    bool Editing() const;

    int LeaseId() const { return m_leaseId; }
    int UnitId() const { return m_unitId; }

    TLeaseServicesTab *ServicesTab() const { return m_services; }
    TLeaseChargesTab *DamagesTab() const { return m_damages; }
    TLeaseChargesTab *MaintenanceTab() const { return m_maintenance; }

private:
    int m_leaseId = 0;
    int m_unitId = 0;
    std::function<TInvoiceOptions()> m_options;
    TLeaseServicesTab *m_services = nullptr;
    TLeaseChargesTab *m_damages = nullptr;
    TLeaseChargesTab *m_maintenance = nullptr;
};
