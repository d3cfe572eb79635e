/*
 * Builds the text behind an invoice's QR code and gathers the data for it. A filler replaces the
 * caller's TQrReq with a fresh one, reads the date and amounts through the lookup it is handed,
 * and sets the bill number. The damage, maintenance and service fillers differ only in a TLineKind
 * constant and share readLineReq. BuildInvoiceQr then turns the filled request into five records,
 * appended in tag order, and encodes the bytes as Base64. No state is kept between calls, so a
 * request can be filled and encoded at different times.
 */
#include "client/syQRcode.h"

#include "core/Amount_Text.h"
#include "core/Common_Types_Convert.h"
#include "core/Pellix11.h"

namespace {

// The largest length that fits the single length byte appendRecord writes.
constexpr int MaxValueBytes = 255;

// The value's UTF-8 bytes, cut to 255 at a character boundary: a cut inside a character would
// leave bytes no reader can decode.
QByteArray valueBytes(int tag, const QString &value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.size() <= MaxValueBytes)
        return bytes;
    // bytes[end] is the first byte to be dropped. While it is a continuation byte (binary
    // 10xxxxxx) the cut lies inside a character, so end moves back to that character's lead byte,
    // which is dropped too. For example, 128 two-byte letters take 256 bytes: byte 255 is the
    // second half of the last letter, end becomes 254, and 127 whole letters remain.
    qsizetype end = MaxValueBytes;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    // Logged before the truncation, while bytes.size() is still the full length.
    WriteLog(QStringLiteral("BuildInvoiceQr: tag %1 cut from %2 to %3 bytes").arg(tag).arg(bytes.size()).arg(end));
    bytes.truncate(end);
    return bytes;
}

void appendRecord(QByteArray &payload, int tag, const QString &value)
{
    const QByteArray bytes = valueBytes(tag, value);
    payload.append(static_cast<char>(tag));
    // One byte is enough because valueBytes never returns more than 255 bytes. The cast keeps the
    // bit pattern, so lengths above 127 are stored correctly even where char is signed. An empty
    // value still gets its record, with length 0.
    payload.append(static_cast<char>(bytes.size()));
    payload.append(bytes);
}

QString timeStamp(int billDate, const QTime &printTime)
{
    // The seconds of printTime are dropped here: 14:05:59 gives 14 * 60 + 5 = 845 minutes and is
    // written as 14:05:00.
    const int minutes = printTime.hour() * 60 + printTime.minute();
    return DateIntToYMDText(billDate) + QLatin1Char(' ') + MinutesToHHMM(minutes) + QStringLiteral(":00");
}

TQrReq emptyRequest(const TAppSetupDataRec &setup)
{
    TQrReq req;
    req.firmName = setup.FirmInfo.FirmName;
    req.VatNo = setup.VatNumber;
    return req;
}

// The three lookups of a filler: the date, the total and the tax of the row.
void readRow(TQrReq &req, const TQrLookup &lookup, const QString &table, const QString &criteria,
             const QString &dateField, const QString &totalField, const QString &taxField)
{
    req.BillDate = VarAsIntDef(lookup(table, dateField, criteria));
    req.BillAmoun = VarAsCurrDef(lookup(table, totalField, criteria));
    req.Taxamount = VarAsCurrDef(lookup(table, taxField, criteria));
}

// What tells the three kinds of invoice line apart.
struct TLineKind
{
    const char *table;
    const char *keyField;
    const char *dateField;
    const char *totalExpression;
    const char *billIdDigit; // between the lease number and the line's number in BillID
};

// These strings go to the lookup as they stand, so their spelling has to match the server's tables
// and columns. The total is an expression passed where a field name would go.
const TLineKind DamageLine{"Damages", "Damage_Id", "Damage_date", "Qty *(Cost+ Added_Tax_amount)", "2"};
const TLineKind MaintLine{"Mantenance", "Mantain_id", "Mantain_date", "Qty* (Cost+ Added_Tax_amount)", "3"};
const TLineKind ServiceLine{"Bills_c", "Row_id", "Service_date", "Qty* (Cost+ Added_Tax_amount)", "1"};

// Added_Tax_amount is the tax of one unit, so the line's VAT is Qty times it, as its total is.
void readLineReq(TQrReq &req, const TQrLookup &lookup, const TAppSetupDataRec &setup, const TLineKind &kind,
                 int leaseId, int rowId)
{
    req = emptyRequest(setup);
    const QString lease = QString::number(leaseId);
    const QString row = QString::number(rowId);
    const QString criteria = QStringLiteral("(Lease_ID=") + lease + QStringLiteral(" )and (")
        + QLatin1String(kind.keyField) + QLatin1Char('=') + row + QLatin1Char(')');
    readRow(req, lookup, QLatin1String(kind.table), criteria, QLatin1String(kind.dateField),
            QLatin1String(kind.totalExpression), QStringLiteral("Qty * Added_Tax_amount"));
    req.BillID = lease + QLatin1String(kind.billIdDigit) + row;
}

} // namespace

QString BuildInvoiceQr(const TQrReq &Req, const QTime &printTime)
{
    QByteArray payload;
    appendRecord(payload, 1, Req.firmName);
    appendRecord(payload, 2, Req.VatNo);
    appendRecord(payload, 3, timeStamp(Req.BillDate, printTime));
    // The amounts as the invoice prints them (two decimals), not the stored ten-thousandths.
    appendRecord(payload, 4, ShownAmount(Req.BillAmoun).toString());
    appendRecord(payload, 5, ShownAmount(Req.Taxamount).toString());
    return BytesToBase64(payload);
}

QString BuildInvoiceQr(const TQrReq &Req)
{
    // The date in the stamp comes from the request but the time from the clock, so printing the
    // same invoice again in another minute gives a different payload.
    return BuildInvoiceQr(Req, QTime::currentTime());
}

QString BytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString HexToBase64(const QString &hex)
{
    QByteArray bytes;
    // The test on i + 1 makes sure a pair is complete: "4A6" yields the byte 4A, and the loop ends
    // at i = 2 because 3 is not below 3.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(static_cast<char>(hex.mid(i, 2).toInt(nullptr, 16)));
    return BytesToBase64(bytes);
}

QString BytesToBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

void GetLeaseQrReq(int Lease_ID, bool Simple, TQrReq &Req, const TQrLookup &Lookup, const TAppSetupDataRec &Setup)
{
    Req = emptyRequest(Setup);
    const QString id = QString::number(Lease_ID);
    readRow(Req, Lookup, QStringLiteral("Lease"), QStringLiteral("(Lease_ID=") + id + QStringLiteral(" ) "),
            QStringLiteral("Trans_Date"), QStringLiteral("Rental_Total_A_Tax"), QStringLiteral("Added_Tax_amount"));
    Req.BillID = (Simple ? QStringLiteral("SP") : QStringLiteral("S")) + id;
}

void GetDamageQrReq(int Lease_ID, int Damage_Id, TQrReq &Req, const TQrLookup &Lookup, const TAppSetupDataRec &Setup)
{
    readLineReq(Req, Lookup, Setup, DamageLine, Lease_ID, Damage_Id);
}

void GetMaintQrReq(int Lease_ID, int Mantain_id, TQrReq &Req, const TQrLookup &Lookup, const TAppSetupDataRec &Setup)
{
    readLineReq(Req, Lookup, Setup, MaintLine, Lease_ID, Mantain_id);
}

void GetServiceQrReq(int Lease_ID, int Row_id, TQrReq &Req, const TQrLookup &Lookup, const TAppSetupDataRec &Setup)
{
    readLineReq(Req, Lookup, Setup, ServiceLine, Lease_ID, Row_id);
}
