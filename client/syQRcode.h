#pragma once

// The QR payload of printed tax invoices: the request record, its four fillers (one per kind of
// invoice) and the builder of the Base64 text the invoice's QR code carries.
//
// The payload is five tag-length-value records, then standard Base64: tag 1 the seller name,
// 2 the VAT number, 3 the time stamp "yyyy-mm-dd hh:mm:00", 4 the invoice total including tax,
// 5 its VAT. Each record is one tag byte, one byte holding the value's length in bytes, and the
// value in UTF-8. The payload is read by machines: amounts are written with "." and without
// grouping whatever the user's locale, and the time is on the 24-hour clock.

#include "client/Common_Client.h"
#include "core/Money.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>

struct TQrReq
{
    QString firmName; // seller name
    QString VatNo; // seller's VAT registration number
    int BillDate = 0; // invoice date as a date integer
    Money BillAmoun; // invoice total including tax
    Money Taxamount; // VAT of the invoice
    QString BillID; // invoice number printed beside the code; not in the payload
};

// The single-value lookup of the server, in ServerDLookup's argument order: table, field (or
// expression), criteria; the answer is the server's text.
using TQrLookup = std::function<QVariant(const QString &Table, const QString &Field, const QString &Criteria)>;

// The Base64 payload of the request, stamped with the invoice date and the given time of day
// (seconds are written as ":00"), the total and the VAT as the invoice prints them (ShownAmount,
// written without trailing zeros: "14100.59" for a stored 14100.5875, "172.5"). A value longer than 255 bytes is cut at
// the last whole UTF-8 character that fits, and the cut is written to the trace log.
QString BuildInvoiceQr(const TQrReq &Req, const QTime &printTime);
// The same, stamped with the current time of day.
QString BuildInvoiceQr(const TQrReq &Req);

// Two upper-case hexadecimal digits per byte.
QString BytesToHex(const QByteArray &bytes);
// One byte per pair of hexadecimal digits (an odd last digit is dropped; a pair that is not
// hexadecimal gives 0), in Base64.
QString HexToBase64(const QString &hex);
// Standard Base64 with "=" padding.
QString BytesToBase64(const QByteArray &bytes);

// The fillers start from an empty request, take firm name and VAT number from the setup record
// and read the date and the two amounts with one lookup each. A row that is missing gives date
// 0 and amounts 0. A lookup that raises passes the exception on.

// Lease rent invoice: table "Lease"; the total is Rental_Total_A_Tax, the VAT Added_Tax_amount.
// BillID is "S" + id, or "SP" + id for the simple invoice.
void GetLeaseQrReq(int Lease_ID, bool Simple, TQrReq &Req, const TQrLookup &Lookup,
                   const TAppSetupDataRec &Setup = SetupData);
// Damage line (table "Damages"), maintenance line ("Mantenance") and service line ("Bills_c"):
// the total is Qty * (Cost + Added_Tax_amount) and the VAT Qty * Added_Tax_amount, Added_Tax_amount
// being the tax of one unit. BillID is the lease number, "2", "3" or "1" by kind, and the line's
// number.
void GetDamageQrReq(int Lease_ID, int Damage_Id, TQrReq &Req, const TQrLookup &Lookup,
                    const TAppSetupDataRec &Setup = SetupData);
void GetMaintQrReq(int Lease_ID, int Mantain_id, TQrReq &Req, const TQrLookup &Lookup,
                   const TAppSetupDataRec &Setup = SetupData);
void GetServiceQrReq(int Lease_ID, int Row_id, TQrReq &Req, const TQrLookup &Lookup,
                     const TAppSetupDataRec &Setup = SetupData);
