/*
 * Tests the payload of an invoice QR code, its Base64 text, and the functions that fill the
 * request for it from a lookup. The first half starts from one worked example, changes single
 * values, passes the request to BuildInvoiceQr and takes the answer apart with decode and
 * splitRecords, so that records are compared rather than Base64 letters. The second half runs the
 * fillers against a fake lookup that answers by field name and logs its calls, which fixes both
 * the questions asked and the values stored. Tests that write the process-wide SetupData or depend
 * on the default locale first open a scope object from the test support.
 */
#include "client/syQRcode.h"

#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Takes text, not a double, because a figure such as 1800.075 has no exact binary form and would
// reach the rounding cases below already altered.
Money amount(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// One tag-length-value record. The length byte is not kept, since value.size() gives the same
// number, and tag 0 is the mark splitRecords uses for a truncated tail.
struct TlvRecord
{
    int tag = 0;
    QByteArray value;
    bool operator==(const TlvRecord &) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TlvRecord. The byte count shows differences that the text hides, such as an Arabic value of
// the wrong length.
void PrintTo(const TlvRecord &record, std::ostream *os)
{
    *os << "tag " << record.tag << " (" << record.value.size() << " bytes) \"" << record.value.toStdString() << '"';
}

// The records of a decoded payload; a record whose length runs past the end ends the list with
// tag 0, so a wrong length byte shows in the comparison.
std::vector<TlvRecord> splitRecords(const QByteArray &payload)
{
    std::vector<TlvRecord> records;
    qsizetype at = 0;
    while (at < payload.size()) {
        // The first test must come first: it makes sure that the length byte exists before the
        // second one reads it. The cast matters from 128 upwards, because where char is signed a
        // length of 255 would otherwise count as -1. With 10 bytes left after a header that
        // announces 15, the remainder becomes the tag 0 record.
        if (at + 2 > payload.size() || at + 2 + static_cast<unsigned char>(payload[at + 1]) > payload.size()) {
            records.push_back({0, payload.mid(at)});
            break;
        }
        const int length = static_cast<unsigned char>(payload[at + 1]);
        records.push_back({static_cast<unsigned char>(payload[at]), payload.mid(at + 2, length)});
        // Two header bytes plus the value, so a record of length 0 still moves on by 2 and the
        // loop ends.
        at += 2 + length;
    }
    return records;
}

QByteArray decode(const QString &base64)
{
    // The strict option makes a foreign character fail the decoding; Qt's default would skip it
    // silently. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    const auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_TRUE(result) << "not Base64: " << base64.toStdString();
    return result.decoded;
}

// Returned by value, so each test alters its own copy. The date is an integer of the form year,
// month, day: 20220619 must come out as 2022-06-19.
TQrReq workedExample()
{
    TQrReq req;
    req.firmName = QStringLiteral("ABC");
    req.VatNo = QStringLiteral("310122393500003");
    req.BillDate = 20220619;
    req.BillAmoun = amount("1150");
    req.Taxamount = amount("150");
    req.BillID = QStringLiteral("S12");
    return req;
}

// The first twenty letters of the Arabic alphabet, two UTF-8 bytes each.
const QString ArabicLetters20 = QStringLiteral("ابتثجحخدذرزسشصضطظعغف");

TEST(InvoiceQrTest, WorkedExampleByteForByte)
{
    // The 37 seconds are there to be dropped: the expected stamp ends in 14:05:00.
    const QString payload = BuildInvoiceQr(workedExample(), QTime(14, 5, 37));

    // Header bytes and text are separate literals because a hex escape swallows every hex digit
    // after it: "\x03ABC" would be one escape, not a 3 before "ABC". The sizes are the two header
    // bytes plus the value: 2 + 3 = 5, 2 + 15 = 17, 2 + 19 = 21.
    const QByteArray expected = QByteArray("\x01\x03"
                                           "ABC",
                                           5)
        + QByteArray("\x02\x0F"
                     "310122393500003",
                     17)
        + QByteArray("\x03\x13"
                     "2022-06-19 14:05:00",
                     21)
        + QByteArray("\x04\x04"
                     "1150",
                     6)
        + QByteArray("\x05\x03"
                     "150",
                     5);
    EXPECT_EQ(decode(payload), expected);
    // Compares the text itself as well, since decoding alone does not fix how the Base64 is
    // written.
    EXPECT_EQ(payload, QString::fromLatin1(expected.toBase64()));
}

TEST(InvoiceQrTest, RecordsOfEachValue)
{
    // The first case below is named for 20 letters and 40 bytes; this stops the test if the
    // literal is ever edited to another count.
    ASSERT_EQ(ArabicLetters20.size(), 20);
    // Each case applies one change to a fresh worked example and names the one record, by tag,
    // whose bytes it expects.
    struct Case
    {
        const char *name;
        std::function<void(TQrReq &)> change;
        QTime time;
        int tag;
        QByteArray expected;
    };
    // The time cases show that seconds are cut, not rounded: 0:01:59 gives 00:01:00. The amount
    // cases show rounding to two decimals first and then the loss of trailing zeros: 14100.5875
    // gives 14100.59, while 172.50 gives 172.5.
    const Case cases[] = {
        {"Arabic seller of 20 letters is 40 UTF-8 bytes", [](TQrReq &r) { r.firmName = ArabicLetters20; }, QTime(14, 5),
         1, ArabicLetters20.toUtf8()},
        {"Arabic VAT text in UTF-8", [](TQrReq &r) { r.VatNo = QStringLiteral("٣١٠"); }, QTime(14, 5), 2,
         QStringLiteral("٣١٠").toUtf8()},
        {"midnight is 00:00", [](TQrReq &) {}, QTime(0, 0), 3, "2022-06-19 00:00:00"},
        {"one minute past midnight", [](TQrReq &) {}, QTime(0, 1, 59), 3, "2022-06-19 00:01:00"},
        {"afternoon on the 24-hour clock", [](TQrReq &) {}, QTime(23, 59), 3, "2022-06-19 23:59:00"},
        {"total with a fraction drops trailing zeros", [](TQrReq &r) { r.BillAmoun = amount("172.50"); }, QTime(9, 0),
         4, "172.5"},
        {"total of thousands has no grouping", [](TQrReq &r) { r.BillAmoun = amount("1234567.25"); }, QTime(9, 0), 4,
         "1234567.25"},
        {"zero tax", [](TQrReq &r) { r.Taxamount = Money(); }, QTime(9, 0), 5, "0"},
        // The figures the invoice prints (14,100.59 and 1,800.08), not the stored ten-thousandths.
        {"a total as printed", [](TQrReq &r) { r.BillAmoun = amount("14100.5875"); }, QTime(9, 0), 4, "14100.59"},
        {"a tax as printed, a half up", [](TQrReq &r) { r.Taxamount = amount("1800.075"); }, QTime(9, 0), 5, "1800.08"},
        {"empty VAT number keeps its record", [](TQrReq &r) { r.VatNo.clear(); }, QTime(9, 0), 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQrReq req = workedExample();
        c.change(req);
        const std::vector<TlvRecord> records = splitRecords(decode(BuildInvoiceQr(req, c.time)));
        // ASSERT, because the indexing below is valid only with five records.
        ASSERT_EQ(records.size(), 5u);
        // Tags must run from 1 to 5 in this order whichever value was changed, so an empty value
        // may not drop or shift a record.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(records[i].tag, i + 1);
        EXPECT_EQ(records[c.tag - 1], (TlvRecord{c.tag, c.expected}));
    }
}

// The AM/PM option of the setup record shapes the clock on screens, never the machine-read time
// stamp: "02:05p:00" is no time a reader of the code understands.
TEST(InvoiceQrTest, TimeStampIgnoresTheAmPmOption)
{
    const vhtest::ClientSetupScope setup;
    SetupData.TimeAM_PM = true;
    // Runs in both reading orders, since the stamp may depend on neither the clock option nor the
    // layout direction. Index 2 is tag 3, the time stamp.
    for (const bool rtl : {false, true}) {
        const vhtest::ReadingOrderScope order(rtl);
        const auto records = splitRecords(decode(BuildInvoiceQr(workedExample(), QTime(14, 5))));
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[2].value, QByteArray("2022-06-19 14:05:00"));
    }
}

// Amounts are machine text: a user whose locale writes "172,5" still gets "172.5" in the code.
TEST(InvoiceQrTest, AmountsIgnoreTheDecimalCommaOfTheLocale)
{
    // German has a decimal comma. Arabic for Egypt adds Arabic-Indic digits and separators of its
    // own, so digits translated by the locale would show as well.
    for (const QLocale &locale : {QLocale(QLocale::German), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const vhtest::DefaultLocaleScope scope(locale);
        TQrReq req = workedExample();
        // Large enough that a grouping separator of the locale would appear in the text too.
        req.BillAmoun = amount("11500.75");
        req.Taxamount = amount("1500.1");
        const auto records = splitRecords(decode(BuildInvoiceQr(req, QTime(14, 5))));
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[3].value, QByteArray("11500.75"));
        EXPECT_EQ(records[4].value, QByteArray("1500.1"));
    }
}

// One length byte holds at most 255: a longer value is cut where a whole character ends (a cut
// inside an Arabic letter would leave a byte no reader can decode), and the cut is logged.
TEST(InvoiceQrTest, LongValueIsCutAtACharacterBoundary)
{
    struct Case
    {
        const char *name;
        QString seller;
        QByteArray expected;
    };
    const QString arabic = QString(200, QChar(0x0645)); // 400 bytes
    const QString mixed = QStringLiteral("A") + arabic; // 401 bytes: 255 falls after a whole letter
    // A letter of two bytes fits 127 times into 255, which gives 254 bytes. With one Latin letter
    // in front the same 127 letters end exactly at 1 + 254 = 255, so the limit is reached without
    // splitting one.
    const Case cases[] = {
        {"Latin letters", QString(300, QLatin1Char('x')), QByteArray(255, 'x')},
        {"Arabic letters of two bytes", arabic, QString(127, QChar(0x0645)).toUtf8()},
        {"Arabic after one Latin letter", mixed, (QStringLiteral("A") + QString(127, QChar(0x0645))).toUtf8()},
        {"exactly 255 bytes stays whole", QString(255, QLatin1Char('y')), QByteArray(255, 'y')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case and before the code is built: the last case expects no message
        // about a cut, although the three before it do.
        const vhtest::TraceLogScope log;
        TQrReq req = workedExample();
        req.firmName = c.seller;
        const auto records = splitRecords(decode(BuildInvoiceQr(req, QTime(14, 5))));
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[0], (TlvRecord{1, c.expected}));
        // The record after the cut one must still be found in its place, which holds only if the
        // length byte counts the bytes really written.
        EXPECT_EQ(records[1].value, QByteArray("310122393500003"));
        // The limit counts UTF-8 bytes, not characters: 200 Arabic letters are 400 bytes and get
        // cut.
        const bool cut = c.seller.toUtf8().size() > 255;
        EXPECT_EQ(log.text().contains(QStringLiteral("BuildInvoiceQr: tag 1 cut")), cut) << log.text().toStdString();
    }
}

TEST(InvoiceQrTest, Base64AndHexPieces)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString hex;
        QString base64;
    };
    // The expected texts follow from groups of six bits. The byte 01 is 000000 01(0000), indexes 0
    // and 16, so "AQ" and two pad signs. FB FF is 111110 111111 1111(00), indexes 62, 63 and 60,
    // so "+/8" and one.
    const Case cases[] = {
        {"empty", QByteArray(), QString(), QString()},
        {"one byte pads with ==", QByteArray("\x01", 1), QStringLiteral("01"), QStringLiteral("AQ==")},
        {"two bytes pad with =", QByteArray("\x01\xFF", 2), QStringLiteral("01FF"), QStringLiteral("Af8=")},
        {"three bytes need no padding", QByteArray("Man"), QStringLiteral("4D616E"), QStringLiteral("TWFu")},
        {"the last alphabet letters", QByteArray("\xFB\xFF", 2), QStringLiteral("FBFF"), QStringLiteral("+/8=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BytesToHex(c.bytes), c.hex);
        EXPECT_EQ(BytesToBase64(c.bytes), c.base64);
        EXPECT_EQ(HexToBase64(c.hex), c.base64);
        // Hex digits are read in either case, although BytesToHex writes capitals.
        EXPECT_EQ(HexToBase64(c.hex.toLower()), c.base64);
    }
    // Only the whole pair 4D is encoded: 010011 01(0000) gives indexes 19 and 16, "TQ".
    EXPECT_EQ(HexToBase64(QStringLiteral("4D6")), QStringLiteral("TQ==")) << "an odd last digit is dropped";
}

// ---------------------------------------------------------------------------------------------
// Fillers
// ---------------------------------------------------------------------------------------------

struct LookupCall
{
    QString table, field, criteria;
    bool operator==(const LookupCall &) const = default;
};

// Brackets and bars make stray blanks in a criteria text visible, and the expected texts do
// contain some, as in "(Lease_ID=17 ) ".
void PrintTo(const LookupCall &call, std::ostream *os)
{
    *os << '[' << call.table.toStdString() << " | " << call.field.toStdString() << " | " << call.criteria.toStdString()
        << ']';
}

// A server that answers by field and records what it was asked.
struct FakeLookup
{
    // Keyed by field alone: a question with the wrong table or criteria still gets its answer, and
    // the mistake shows in calls instead.
    std::map<QString, QVariant> answers;
    std::vector<LookupCall> calls;

    // The returned function holds a pointer to this object, so the FakeLookup must outlive it and
    // stay where it is.
    TQrLookup function()
    {
        return [this](const QString &table, const QString &field, const QString &criteria) {
            // Logged before the search, so questions without an answer are recorded too.
            calls.push_back({table, field, criteria});
            const auto found = answers.find(field);
            return found == answers.end() ? QVariant() : found->second;
        };
    }
};

TAppSetupDataRec firmSetup()
{
    TAppSetupDataRec setup;
    setup.FirmInfo.FirmName = QStringLiteral("مؤسسة الأمل");
    setup.VatNumber = QStringLiteral("300000000000003");
    return setup;
}

// One row of the filler tests. The fill member wraps functions with different arguments under one
// signature; the other fields give the questions expected from it and the bill number it must
// form.
struct FillerCase
{
    const char *name;
    std::function<void(TQrReq &, const TQrLookup &, const TAppSetupDataRec &)> fill;
    QString table, criteria, dateField, totalField;
    QString billId;
};

// Charges other than the lease ask for an expression in place of a column. These texts are keys of
// the fake's map, so each blank counts: damage has "Qty *(Cost+", the other two "Qty* (Cost+".
const QString TaxOfLine = QStringLiteral("Qty * Added_Tax_amount");

// The expected bill numbers of the charges are the lease, one digit for the kind, and the row:
// damage 4 of lease 17 is 17-2-4, "1724"; maintenance 40 is 17-3-40, "17340"; service 12 of lease
// 3 is 3-1-12, "3112". Leases have the prefix S, or SP for the simple invoice.
const FillerCase FillerCases[] = {
    {"lease", [](TQrReq &r, const TQrLookup &l, const TAppSetupDataRec &s) { GetLeaseQrReq(17, false, r, l, s); },
     QStringLiteral("Lease"), QStringLiteral("(Lease_ID=17 ) "), QStringLiteral("Trans_Date"),
     QStringLiteral("Rental_Total_A_Tax"), QStringLiteral("S17")},
    {"simple lease invoice",
     [](TQrReq &r, const TQrLookup &l, const TAppSetupDataRec &s) { GetLeaseQrReq(5, true, r, l, s); },
     QStringLiteral("Lease"), QStringLiteral("(Lease_ID=5 ) "), QStringLiteral("Trans_Date"),
     QStringLiteral("Rental_Total_A_Tax"), QStringLiteral("SP5")},
    {"damage", [](TQrReq &r, const TQrLookup &l, const TAppSetupDataRec &s) { GetDamageQrReq(17, 4, r, l, s); },
     QStringLiteral("Damages"), QStringLiteral("(Lease_ID=17 )and (Damage_Id=4)"), QStringLiteral("Damage_date"),
     QStringLiteral("Qty *(Cost+ Added_Tax_amount)"), QStringLiteral("1724")},
    {"maintenance", [](TQrReq &r, const TQrLookup &l, const TAppSetupDataRec &s) { GetMaintQrReq(17, 40, r, l, s); },
     QStringLiteral("Mantenance"), QStringLiteral("(Lease_ID=17 )and (Mantain_id=40)"), QStringLiteral("Mantain_date"),
     QStringLiteral("Qty* (Cost+ Added_Tax_amount)"), QStringLiteral("17340")},
    {"service", [](TQrReq &r, const TQrLookup &l, const TAppSetupDataRec &s) { GetServiceQrReq(3, 12, r, l, s); },
     QStringLiteral("Bills_c"), QStringLiteral("(Lease_ID=3 )and (Row_id=12)"), QStringLiteral("Service_date"),
     QStringLiteral("Qty* (Cost+ Added_Tax_amount)"), QStringLiteral("3112")},
};

// The lease row stores its tax in one column, while the other tables need quantity times tax per
// piece.
QString taxFieldOf(const FillerCase &c)
{
    return c.table == QLatin1String("Lease") ? QStringLiteral("Added_Tax_amount") : TaxOfLine;
}

TEST(InvoiceQrFillersTest, AskForTheDateTotalAndTaxOfTheRow)
{
    for (const FillerCase &c : FillerCases) {
        SCOPED_TRACE(c.name);
        FakeLookup server;
        server.answers = {{c.dateField, QStringLiteral("20220619")},
                          {c.totalField, QStringLiteral("1150.0000")},
                          {taxFieldOf(c), QStringLiteral("150.0000")}};
        TQrReq req;
        // A value already in the request must be replaced, not kept or added to.
        req.BillID = QStringLiteral("left over");
        c.fill(req, server.function(), firmSetup());

        // Comparing the whole list fixes the number and order of the questions: date, total, tax,
        // and no fourth.
        const std::vector<LookupCall> expectedCalls = {{c.table, c.dateField, c.criteria},
                                                       {c.table, c.totalField, c.criteria},
                                                       {c.table, taxFieldOf(c), c.criteria}};
        EXPECT_EQ(server.calls, expectedCalls);
        EXPECT_EQ(req.firmName, QStringLiteral("مؤسسة الأمل"));
        EXPECT_EQ(req.VatNo, QStringLiteral("300000000000003"));
        EXPECT_EQ(req.BillDate, 20220619);
        EXPECT_EQ(req.BillAmoun, amount("1150"));
        EXPECT_EQ(req.Taxamount, amount("150"));
        EXPECT_EQ(req.BillID, c.billId);
    }
}

TEST(InvoiceQrFillersTest, MissingRowGivesZeros)
{
    // Three forms of nothing: an invalid variant, an empty text and a zero as text.
    for (const QVariant &missing : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("0"))}) {
        for (const FillerCase &c : FillerCases) {
            SCOPED_TRACE(c.name);
            FakeLookup server;
            server.answers = {{c.dateField, missing}, {c.totalField, missing}, {taxFieldOf(c), missing}};
            TQrReq req;
            // Values other than zero are set first, so the zeros checked below can only come from
            // the filler.
            req.BillDate = 1;
            req.BillAmoun = Money(9);
            c.fill(req, server.function(), firmSetup());
            EXPECT_EQ(req.BillDate, 0);
            EXPECT_EQ(req.BillAmoun, Money());
            EXPECT_EQ(req.Taxamount, Money());
            // The bill number is formed from the arguments and does not depend on the row being
            // found.
            EXPECT_EQ(req.BillID, c.billId);
        }
    }
}

TEST(InvoiceQrFillersTest, SellerComesFromTheProcessSetupByDefault)
{
    const vhtest::ClientSetupScope scope;
    SetupData.FirmInfo.FirmName = QStringLiteral("Gulf Estates");
    SetupData.VatNumber = QStringLiteral("399999999900003");
    FakeLookup server;
    TQrReq req;
    // The setup argument is left out, which makes the default apply. The fake has no answers, so
    // the seller's data cannot come from the lookup.
    GetDamageQrReq(1, 2, req, server.function());
    EXPECT_EQ(req.firmName, QStringLiteral("Gulf Estates"));
    EXPECT_EQ(req.VatNo, QStringLiteral("399999999900003"));
}

} // namespace
