#include "client/lease/Invoice_Print.h"

// Placeholders until the printouts land.
void PrintLeaseInvoice(int, const TInvoiceOptions &) {}
void PrintDamageInvoice(int, int, const TInvoiceOptions &) {}
void PrintMaintenanceInvoice(int, int, const TInvoiceOptions &) {}
void PrintServiceInvoice(int, int, const TInvoiceOptions &) {}
void PrintLeaseContract(int, const TInvoiceOptions &, const QString &, QWidget *) {}
