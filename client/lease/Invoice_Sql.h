#pragma once

// What the lease's printouts read: for each kind of printout the right it needs, the layout file
// it prints with and the data sets it opens, in their order, with the SQL and the provider of
// each. Plain functions, so that the choice of file and every query can be checked without a
// window.

#include <QList>
#include <QString>

enum class TInvoiceKind { Lease, Damage, Maintenance, Service, Contract };

// One row of the printouts' table.
struct TInvoiceKindInfo
{
    // The screen key whose "Open" right the printout needs; empty: the caller checks its own.
    QString screenKey;
    // The front of the provider names of the printout's data sets ("Print_Invoice").
    QString providerPrefix;
    // The layout files in Arabic and English; the lease invoice has a simplified pair too.
    QString arabicFile;
    QString englishFile;
    QString simpleArabicFile;
    QString simpleEnglishFile;
    // The data set holding the printed line and the line's key field there; empty for the lease
    // invoice and the contract, which print the lease itself.
    QString lineDataSet;
    QString lineKeyField;
};
const TInvoiceKindInfo &InvoiceKindInfo(TInvoiceKind kind);

// The layout file: the Arabic or the English design by the Arabic flag, whatever the interface
// language; the simplified design only for the lease invoice.
QString InvoiceReportFile(TInvoiceKind kind, bool arabic, bool simple);

// The data sets of an invoice, in the order they open.
enum class TInvoiceData { Lease, Vouchers, VoucherIns, Damages, Maintenance, ServiceNames, Services };

struct TInvoiceDataSet
{
    TInvoiceData data;
    // The name the layouts read it by; empty for the service names, which only feed the
    // services' name fields.
    QString reportName;
    QString provider;
    QString sql;
};

// The seven data sets of the invoice of the lease. Every one holds all rows of the lease except
// the damages of a damage invoice, which hold the printed damage alone (lineId).
QList<TInvoiceDataSet> InvoiceDataSets(TInvoiceKind kind, int leaseId, int lineId);

// The lease with its tenant, estate, area and estate type.
QString InvoiceLeaseSql();
// A voucher with its type, user and pay method names.
QString InvoiceVoucherSql();
