#pragma once

// The lease's printouts: the lease invoice (full or simplified), the invoice of one damage, of one
// maintenance row and of one service row, and the contract. Each invoice checks its "Open" right
// itself and prints nothing, silently, without it. The printed report goes where the master
// screens' printouts go (SetMasterReportOutput: the preview, or a test's PDF).
//
// Every printout hands its layout the same values: the data sets of its kind (Invoice_Sql.h), the
// tax-invoice QR text on every QR object, and these variables besides the common ones of the
// loader:
//   lin1, lin2, lin3   the unit and the period in words (the lease's default notes); lin3 empty
//   InvoiceNo          the invoice's number as the QR request gives it
//   InvoiceDate        the invoice's date (a date integer)
//   InvoiceTotal       the total with tax, InvoiceVat its VAT and InvoiceNet the total before VAT:
//                      the very figures of the QR's tags 4 and 5
// The layouts of the line invoices print the printed line from the current row of its data set,
// which holds every line of the lease (the damages: the printed damage alone).
//
// A data set that does not open is shown by the opener and ends the printout, nothing printed. A
// layout that does not load is shown by the loader with the file's name. Any other failure is
// shown as "PrintRep401 : " and its text.

#include "client/lease/Invoice_Sql.h"

#include <QString>

class QWidget;
struct TQrReq;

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
// with the contract query under the caller's provider name and published as "frxDBDataset1" (all
// rows) and "FrDB" (the current row); ServicesCost, TotalCredits and TotalDebits are 0.
void PrintLeaseContract(int leaseId, const TInvoiceOptions &options, const QString &providerName,
                        QWidget *parent = nullptr);

// The QR request of the printout, read from the server: the lease's for the lease invoice and the
// contract (never the simplified one), the line's for the others.
TQrReq InvoiceQrRequest(TInvoiceKind kind, int leaseId, int lineId);
