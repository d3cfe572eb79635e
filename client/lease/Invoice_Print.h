#pragma once

// The lease's printouts: the lease invoice (full or simplified), the invoice of one damage, of one
// maintenance row and of one service row, and the contract. Each checks its "Open" right itself
// and prints nothing, silently, without it. The printed report goes where the master screens'
// printouts go (SetMasterReportOutput: the preview, or a test's PDF).

#include <QString>

class QWidget;

// The callers' three check boxes: "Show Design", "Arabic Invoice" and "Simple Invoice".
struct TInvoiceOptions
{
    bool design = false;
    bool arabic = false;
    bool simple = true;
};

void PrintLeaseInvoice(int leaseId, const TInvoiceOptions &options);
void PrintDamageInvoice(int leaseId, int damageId, const TInvoiceOptions &options);
void PrintMaintenanceInvoice(int leaseId, int maintenanceId, const TInvoiceOptions &options);
void PrintServiceInvoice(int leaseId, int serviceRowId, const TInvoiceOptions &options);

// The contract of the lease ("Contract" when options.arabic, else "eContract"), its data read
// with the contract query under the caller's provider name.
void PrintLeaseContract(int leaseId, const TInvoiceOptions &options, const QString &providerName,
                        QWidget *parent = nullptr);
