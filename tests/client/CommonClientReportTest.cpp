/*
 * Checks how a report layout is picked from the Reports folder, which common values it receives
 * and what a failed load leaves behind. The first tests call the steps singly on plain arguments:
 * candidate names, file choice, error text, phone line, print date, variable list and printer
 * name. The LoadReportFile tests then run these steps together on a TReport, with real layout
 * files on disk and the process-wide SetupData and FirmInfo as input. The language is not an
 * argument anywhere, so a ReadingOrderScope has to be alive around each call whose result depends
 * on it.
 */
#include "client/Common_Client_Report.h"

#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A Reports folder holding empty files of the given names.
class ReportsFolder
{
public:
    // The temporary folder exists before this body runs because m_dir is a member. Opening a file
    // for writing is enough to create it empty, which will do here since the choice goes by name.
    // EXPECT stands in place of ASSERT because ASSERT returns from the function around it, which a
    // constructor does not permit.
    explicit ReportsFolder(const QStringList &files)
    {
        QDir().mkpath(path());
        for (const QString &name : files) {
            QFile file(path() + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
    }
    // Ends in a slash, so that a file name can be appended directly. The path is good for as long
    // as this object lives; QTemporaryDir deletes the folder with it.
    QString path() const { return m_dir.path() + QStringLiteral("/Reports/"); }
    QString outside() const { return m_dir.path() + QLatin1Char('/'); }

private:
    QTemporaryDir m_dir;
};

TEST(ReportFileChoiceTest, CandidatesByKindAndLanguage)
{
    struct Case
    {
        const char *name;
        QString report;
        int kind;
        bool rtl;
        QStringList expected;
    };
    // A kind of 1 or 2 fixes the language, while -1 and 0 follow the reading order. English puts
    // the name with a leading "e" first and then goes on through the Arabic list, so "Contract"
    // gives eContract.fr3, Contract.fr3, Contract. The bare name at the end is what serves a
    // caller who passes the extension: "EInvoice.fr3" first yields two names with a doubled ".fr3"
    // and then itself.
    const Case cases[] = {
        {"screens in English",
         QStringLiteral("Contract"),
         -1,
         false,
         {QStringLiteral("eContract.fr3"), QStringLiteral("Contract.fr3"), QStringLiteral("Contract")}},
        {"screens in Arabic",
         QStringLiteral("Contract"),
         -1,
         true,
         {QStringLiteral("Contract.fr3"), QStringLiteral("Contract")}},
        {"kind 1 is Arabic in English mode",
         QStringLiteral("5"),
         1,
         false,
         {QStringLiteral("5.fr3"), QStringLiteral("5")}},
        {"kind 2 is English in Arabic mode",
         QStringLiteral("5"),
         2,
         true,
         {QStringLiteral("e5.fr3"), QStringLiteral("5.fr3"), QStringLiteral("5")}},
        {"other kinds follow the language",
         QStringLiteral("5"),
         0,
         false,
         {QStringLiteral("e5.fr3"), QStringLiteral("5.fr3"), QStringLiteral("5")}},
        {"name with its extension",
         QStringLiteral("EInvoice.fr3"),
         -1,
         false,
         {QStringLiteral("eEInvoice.fr3.fr3"), QStringLiteral("EInvoice.fr3.fr3"), QStringLiteral("EInvoice.fr3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must stay in scope until the call below has returned, as that call takes the language
        // from the current reading order.
        const vhtest::ReadingOrderScope order(c.rtl);
        EXPECT_EQ(ReportFileCandidates(c.report, c.kind), c.expected);
    }
}

TEST(ReportFileChoiceTest, FirstPresentCandidateAnyLetterCase)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QString report;
        int kind;
        bool rtl;
        QString expected; // file name in the folder; empty for none
    };
    const QString contract = QStringLiteral("Contract.fr3");
    const QString eContract = QStringLiteral("eContract.fr3");
    // The order of the candidates counts for more than the exact letter case. For "Invoice" in
    // English the first candidate is eInvoice.fr3; EInvoice.fr3 matches it when case is ignored,
    // so it wins over Invoice.fr3, which is an exact match but for the second candidate. Within
    // one candidate the exact spelling goes first, as the case twin row shows.
    const Case cases[] = {
        {"English design in English mode", {contract, eContract}, QStringLiteral("Contract"), -1, false, eContract},
        {"Arabic design when the English one is missing", {contract}, QStringLiteral("Contract"), -1, false, contract},
        {"Arabic design in Arabic mode", {contract, eContract}, QStringLiteral("Contract"), -1, true, contract},
        {"kind 2 in Arabic mode", {contract, eContract}, QStringLiteral("Contract"), 2, true, eContract},
        {"kind 1 in English mode", {contract, eContract}, QStringLiteral("Contract"), 1, false, contract},
        {"name passed with its extension",
         {QStringLiteral("EInvoice.fr3")},
         QStringLiteral("EInvoice.fr3"),
         -1,
         false,
         QStringLiteral("EInvoice.fr3")},
        {"capital E serves for e",
         {QStringLiteral("EInvoice.fr3"), QStringLiteral("Invoice.fr3")},
         QStringLiteral("Invoice"),
         -1,
         false,
         QStringLiteral("EInvoice.fr3")},
        {"letter case of the whole name",
         {QStringLiteral("ECONTRACT.FR3")},
         QStringLiteral("Contract"),
         -1,
         false,
         QStringLiteral("ECONTRACT.FR3")},
        {"exact name before a case twin",
         {QStringLiteral("EContract.fr3"), eContract},
         QStringLiteral("Contract"),
         -1,
         false,
         eContract},
        {"neither design", {QStringLiteral("Other.fr3")}, QStringLiteral("Contract"), -1, false, QString()},
        {"a folder of the name is no file", {}, QStringLiteral("Contract"), -1, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vhtest::ReadingOrderScope order(c.rtl);
        const ReportsFolder folder(c.files);
        // Every case gets a folder called Contract, the same as the bare last candidate. A check
        // for mere existence would return that folder in the rows that expect no file.
        QDir(folder.path()).mkdir(QStringLiteral("Contract"));
        // No match has to give an empty string. Joining the folder path to an empty name would
        // instead expect the path of the folder itself.
        const QString expected = c.expected.isEmpty() ? QString() : folder.path() + c.expected;
        EXPECT_EQ(ChooseReportFile(folder.path(), c.report, c.kind), expected);
    }
}

// The name goes into a path; one that climbs out of the Reports folder or into a subfolder is
// refused even when the file it points at exists.
TEST(ReportFileChoiceTest, NamesLeavingTheFolderAreRefused)
{
    const ReportsFolder folder({QStringLiteral("Contract.fr3")});
    // These two files are real targets for the names below: "../Secret" and "sub/Contract" with
    // ".fr3" added would reach them. Without them an empty result would prove nothing, since a
    // missing file gives the same.
    QFile(folder.outside() + QStringLiteral("Secret.fr3")).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    QFile(folder.path() + QStringLiteral("sub/Contract.fr3")).open(QIODevice::WriteOnly);

    // Both kinds of slash are refused on every platform, even where a backslash is an ordinary
    // character in a file name. The name ".." has no separator at all and is refused as well. Each
    // name goes through the check alone and through ChooseReportFile, so the choice cannot skip
    // the check unnoticed.
    for (const QString &name :
         {QStringLiteral("../Secret"), QStringLiteral("..\\Secret"), QStringLiteral("sub/Contract"),
          QStringLiteral("sub\\Contract"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsReportNameAllowed(name));
        EXPECT_EQ(ChooseReportFile(folder.path(), name, -1), QString());
    }
    // Dots as such are allowed, or a name passed with its extension could not be loaded.
    EXPECT_TRUE(IsReportNameAllowed(QStringLiteral("EInvoice.fr3")));
}

TEST(ReportLoadErrorTest, TextNamesTheFolderAndTheNameAsPassed)
{
    // The second line is the folder joined to the name as the caller gave it, without the "e" or
    // ".fr3" of a candidate. The reason is optional and takes a third line; when it is left out,
    // no trailing line break may remain.
    for (const bool rtl : {false, true}) {
        const vhtest::ReadingOrderScope order(rtl);
        const QString first = rtl ? QStringLiteral("لم يمكن تحميل ملف التقرير.")
                                  : QStringLiteral("Can't load report file.");
        EXPECT_EQ(ReportLoadErrorText(QStringLiteral("/opt/varnhold/Reports/"), QStringLiteral("Contract")),
                  first + QStringLiteral("\n/opt/varnhold/Reports/Contract"));
        EXPECT_EQ(ReportLoadErrorText(QStringLiteral("/opt/varnhold/Reports/"), QStringLiteral("Contract"),
                                      QStringLiteral("line 2, column 5: garbage")),
                  first + QStringLiteral("\n/opt/varnhold/Reports/Contract\nline 2, column 5: garbage"));
    }
}

TEST(ReportVariablesTest, PhoneLine)
{
    struct Case
    {
        const char *name;
        QString phone, fax;
        bool rtl;
        QString expected;
    };
    // Each part appears with its label when its text is more than blanks, and the two blanks
    // belong between the parts, not to the fax. Thus a phone of "   " with fax "5" gives "Fax: 5"
    // with nothing in front, and a firm with neither gives an empty line without labels.
    const Case cases[] = {
        {"phone only", QStringLiteral("0112345678"), QString(), false, QStringLiteral("Phone: 0112345678")},
        {"fax only has no leading blanks", QString(), QStringLiteral("0119876543"), false,
         QStringLiteral("Fax: 0119876543")},
        {"both with two blanks between", QStringLiteral("011 1"), QStringLiteral("011 2"), false,
         QStringLiteral("Phone: 011 1  Fax: 011 2")},
        {"Arabic labels", QStringLiteral("0112345678"), QStringLiteral("0119876543"), true,
         QStringLiteral("هاتف: 0112345678  فاكس: 0119876543")},
        {"blank phone counts as none", QStringLiteral("   "), QStringLiteral("5"), false, QStringLiteral("Fax: 5")},
        {"neither", QString(), QString(), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vhtest::ReadingOrderScope order(c.rtl);
        TFirmInfo firm;
        firm.Phone = c.phone;
        firm.Fax = c.fax;
        EXPECT_EQ(ReportPhoneLine(firm), c.expected);
    }
}

TEST(ReportVariablesTest, PrintDateOnThe24HourClock)
{
    struct Case
    {
        QDateTime now;
        QString expected;
    };
    // Seconds are cut off, not rounded: 09:07:59 prints as 09:07. Day, month and hour keep their
    // leading zeros, midnight is 00:00 and one in the afternoon is 13:00.
    const Case cases[] = {
        {QDateTime(QDate(2026, 1, 5), QTime(9, 7, 59)), QStringLiteral("05/01/2026 09:07")},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QStringLiteral("31/12/2026 23:59")},
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0)), QStringLiteral("01/03/2026 00:00")},
        {QDateTime(QDate(2026, 3, 1), QTime(13, 0)), QStringLiteral("01/03/2026 13:00")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportPrintDate(c.now), c.expected);
}

// The letterhead values of a firm whose voucher-footer record (the process-wide FirmInfo) differs
// from the firm record inside the setup: the footers must come from the former.
TEST(ReportVariablesTest, NamesValuesAndOrder)
{
    // The labelled phone values expected below are the English ones, so the reading order is fixed
    // here and not inherited from the process.
    const vhtest::ReadingOrderScope order(false);
    TAppSetupDataRec setup;
    setup.FirmInfo.FirmName = QStringLiteral("O'Brien's Estates");
    setup.FirmInfo.Address = QStringLiteral("King Road 1");
    setup.FirmInfo.Phone = QStringLiteral("0112345678");
    // A decoy: if the footers were read from the setup's own firm record, CRFooter1 would show
    // this text in place of "c1".
    setup.FirmInfo.CRFooter.Footer1 = QStringLiteral("not this one");
    setup.VatNumber = QStringLiteral("300000000000003");
    setup.idNo = QStringLiteral("7001");
    setup.Build_No = QStringLiteral("12");
    setup.street_Name = QStringLiteral("Olaya");
    setup.District = QStringLiteral("Malaz");
    setup.City = QStringLiteral("Riyadh");
    setup.Country = QStringLiteral("SA");
    setup.Postal_code = QStringLiteral("12345");
    setup.Aditional_No = QStringLiteral("6789");
    TFirmInfo firmInfo;
    firmInfo.CRFooter = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"),
                         QStringLiteral("c5")};
    // The other four footers of this group stay empty. They must still be listed, with empty
    // values, so that a layout naming them finds a variable.
    firmInfo.DebFoorer.Footer5 = QStringLiteral("d5");

    const QList<TReportVariable> list = CommonReportVariables(setup, firmInfo, QStringLiteral("Varnhold"),
                                                              QDateTime(QDate(2026, 2, 3), QTime(16, 4)));

    // The names are what layouts refer to, so odd spellings such as street_Name and Aditional_No
    // are part of the contract. Several values appear under more than one name: FirmName with an
    // underscore before, after or not at all, and the VAT number as both VatNo and VatNumber.
    // Phone carries the label, whereas FirmPhone holds the bare number.
    const QList<QPair<QString, QString>> expected = {
        {"FirmName", "O'Brien's Estates"},
        {"FirmName_", "O'Brien's Estates"},
        {"_FirmName", "O'Brien's Estates"},
        {"Address", "King Road 1"},
        {"_Address", "King Road 1"},
        {"Address_", "King Road 1"},
        {"Phone", "Phone: 0112345678"},
        {"_Phone", "Phone: 0112345678"},
        {"Phone_", "Phone: 0112345678"},
        {"AppName", "Varnhold"},
        {"_AppName", "Varnhold"},
        {"AppName_", "Varnhold"},
        {"CRFooter1", "c1"},
        {"CRFooter2", "c2"},
        {"CRFooter3", "c3"},
        {"CRFooter4", "c4"},
        {"CRFooter5", "c5"},
        {"DebFooter1", ""},
        {"DebFooter2", ""},
        {"DebFooter3", ""},
        {"DebFooter4", ""},
        {"DebFooter5", "d5"},
        {"Build_No", "12"},
        {"street_Name", "Olaya"},
        {"District", "Malaz"},
        {"City", "Riyadh"},
        {"Country", "SA"},
        {"Postal_code", "12345"},
        {"Aditional_No", "6789"},
        {"VatNo", "300000000000003"},
        {"idNo", "7001"},
        {"FirmPhone", "0112345678"},
        {"VatNumber", "300000000000003"},
        {"PrintDate", "03/02/2026 16:04"},
    };
    // Has to stop the test on a mismatch, because the loop runs to the size of one list while
    // indexing both.
    ASSERT_EQ(list.size(), expected.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(list[i].Name, expected[i].first);
        // toString would hide a value stored as a number, and a number would lose the leading zero
        // of 0112345678. The type is therefore checked apart from the text.
        EXPECT_EQ(list[i].Value.typeId(), QMetaType::QString);
        EXPECT_EQ(list[i].Value.toString(), expected[i].second);
    }
}

TEST(ReportPrinterTest, IndexFallsBackToTheFirstEntry)
{
    struct Case
    {
        const char *name;
        QStringList printers;
        int index;
        QString expected;
    };
    const QStringList three = {QStringLiteral("Office"), QStringLiteral("Labels"), QStringLiteral("PDF")};
    // Just -1 means that no printer is chosen. Any other index outside the list falls back to
    // entry 0, so with three printers both 3 and -2 give "Office". An empty list has no entry to
    // fall back to and gives an empty name.
    const Case cases[] = {
        {"-1 keeps the design's printer", three, -1, QString()},
        {"first", three, 0, QStringLiteral("Office")},
        {"last", three, 2, QStringLiteral("PDF")},
        {"past the end", three, 3, QStringLiteral("Office")},
        {"other negative", three, -2, QStringLiteral("Office")},
        {"no printers", {}, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportPrinterName(c.printers, c.index), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// LoadReportFile on the report engine
// ---------------------------------------------------------------------------------------------

// A program folder of its own with a Reports folder, fresh setup records, and the error boxes
// the loader shows (answered at once, their texts kept).
class LoadReportFileTest : public ::testing::Test
{
protected:
    // The callback runs for each error box: it keeps the text first and then presses OK, which
    // lets the loader's call go on without a user. The setup values are filled in the body, after
    // the m_setup member has been built.
    LoadReportFileTest()
        : m_answer([this](TPellix11FormMsg *box) {
              m_errors << box->InfoLabel()->text();
              box->OkButton()->click();
          })
    {
        QDir().mkpath(reports());
        SetupData.FirmInfo.FirmName = QStringLiteral("O'Brien's Estates");
        SetupData.FirmInfo.Phone = QStringLiteral("0112345678");
        SetupData.VatNumber = QStringLiteral("300000000000003");
        FirmInfo.DebFoorer.Footer2 = QStringLiteral("Received by");
    }
    // The names source is process-wide and PrinterByIndex replaces it. Clearing it here works even
    // when an ASSERT ends that test early, and it keeps a list of made-up printers from reaching
    // later tests.
    ~LoadReportFileTest() override { SetReportPrinterNamesSource(nullptr); }

    static QString reports() { return AppPaths().ReportsPath; }

    // A layout that declares which design it is, and a firm name of its own that the loader
    // must replace.
    static void writeLayout(const QString &fileName, const QString &design)
    {
        // An ASSERT in this helper leaves the helper alone; the calling test carries on with the
        // failure recorded. The design text takes the place of %1 and can be read back as the
        // variable Design, which tells a test which file was loaded.
        QFile file(reports() + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({ "variables": { "Design": "%1", "FirmName": "from the design" },
  "bands": [ { "type": "title", "height": 20, "items": [
    { "type": "text", "name": "Firm", "left": 0, "top": 0, "width": 90, "height": 10, "text": "[FirmName]" } ] } ] })")
                       .arg(design)
                       .toUtf8());
    }

    // The errors shown so far, after the box of the last call has been answered.
    QStringList errors()
    {
        // Events still pending are run before the list is read, so that a box waiting in the queue
        // is counted too.
        QCoreApplication::processEvents();
        return m_errors;
    }

    // Members are built in this order and destroyed in reverse. The program folder comes first, as
    // the constructor body creates Reports in it, and m_answer comes last, so that its callback is
    // gone before the m_errors list it writes to.
    const vhtest::TraceLogScope m_programFolder;
    const vhtest::ClientSetupScope m_setup;
    QStringList m_errors;
    vhtest::ModalAnswer<TPellix11FormMsg> m_answer;
};

TEST_F(LoadReportFileTest, LoadsTheChosenDesignWithoutAMessage)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QString report;
        bool rtl;
        QString design;
    };
    const Case cases[] = {
        {"English design in English mode", {"Contract.fr3", "eContract.fr3"}, "Contract", false, "eContract.fr3"},
        {"Arabic design when the English one is missing", {"Contract.fr3"}, "Contract", false, "Contract.fr3"},
        {"Arabic design in Arabic mode", {"Contract.fr3", "eContract.fr3"}, "Contract", true, "Contract.fr3"},
        {"name with its extension", {"EInvoice.fr3"}, "EInvoice.fr3", false, "EInvoice.fr3"},
        {"capital E for the English invoice", {"EInvoice.fr3", "Invoice.fr3"}, "Invoice", false, "EInvoice.fr3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the pass before would spoil the next one: a left-over eContract.fr3 would win
        // in the second case, which needs it to be missing. The call removes the folder too, hence
        // the new mkpath.
        QDir(reports()).removeRecursively();
        QDir().mkpath(reports());
        for (const QString &file : c.files)
            writeLayout(file, file);
        const vhtest::ReadingOrderScope order(c.rtl);
        TReport report;
        // The third argument is the printer index and the fourth the kind. With -1 for both, the
        // printer of the design stays and the language decides which design is taken.
        EXPECT_TRUE(LoadReportFile(report, c.report, -1, -1));
        EXPECT_EQ(report.Variable(QStringLiteral("Design")).toString(), c.design);
        EXPECT_EQ(report.FileName(), reports() + c.design);
    }
    // The list is not cleared between the passes, so this one check covers the whole table.
    EXPECT_EQ(errors(), QStringList());
}

// A failed load leaves no trace of the report loaded before it, so a screen that went on would
// print nothing stale; the box names the folder and the name exactly as passed.
TEST_F(LoadReportFileTest, FailureShowsOneErrorAndEmptiesTheReport)
{
    writeLayout(QStringLiteral("Contract.fr3"), QStringLiteral("arabic"));
    QFile damaged(reports() + QStringLiteral("Broken.fr3"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ \"bands\": [ ");
    damaged.close();
    // Lands beside the Reports folder, not in it. The last case thus fails because its name is
    // refused, although the file is there and readable.
    writeLayout(QStringLiteral("../Secret.fr3"), QStringLiteral("outside the folder"));

    struct Case
    {
        const char *name;
        QString report;
        bool rtl;
        QString firstLine;
        QString reason = {}; // the last line, after the folder and name
    };
    const Case cases[] = {
        {"neither design", "Lease", false, "Can't load report file."},
        {"neither design in Arabic", "Lease", true, "لم يمكن تحميل ملف التقرير."},
        {"damaged layout: where reading stopped", "Broken", false, "Can't load report file.",
         QStringLiteral("Damaged report layout %1: line 1, column 14: ").arg(reports() + QStringLiteral("Broken.fr3"))},
        {"damaged layout in Arabic", "Broken", true, "لم يمكن تحميل ملف التقرير.",
         QStringLiteral("تصميم التقرير %1 تالف: السطر 1، العمود 14: ").arg(reports() + QStringLiteral("Broken.fr3"))},
        {"name climbing out of the folder", "../Secret", false, "Can't load report file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.clear();
        const vhtest::ReadingOrderScope order(c.rtl);
        TReport report;
        // Kind 1 picks Contract.fr3 in either language, so the report always holds a Design and a
        // FirmName before the failing load. Otherwise the checks for their absence at the end
        // would pass on a report that was never filled.
        ASSERT_TRUE(LoadReportFile(report, QStringLiteral("Contract"), -1, 1));
        EXPECT_FALSE(LoadReportFile(report, c.report, -1, -1));
        const QStringList shown = errors();
        ASSERT_EQ(shown.size(), 1);
        const QString expected = c.firstLine + QLatin1Char('\n') + reports() + c.report;
        // A damaged layout is compared by its beginning, up to the column number, since the
        // parser's own wording follows. Where no reason is expected the whole text must match,
        // which also rules out a stray third line.
        if (c.reason.isEmpty())
            EXPECT_EQ(shown.first(), expected);
        else
            EXPECT_TRUE(shown.first().startsWith(expected + QLatin1Char('\n') + c.reason))
                << shown.first().toStdString();
        // Design came from the layout and FirmName from the loader, so together they show that
        // both sources of variables were emptied.
        EXPECT_FALSE(report.HasVariable(QStringLiteral("Design")));
        EXPECT_FALSE(report.HasVariable(QStringLiteral("FirmName")));
    }
}

TEST_F(LoadReportFileTest, SetsTheCommonVariablesAsPlainValues)
{
    writeLayout(QStringLiteral("eContract.fr3"), QStringLiteral("english"));
    const vhtest::ReadingOrderScope order(false);
    TReport report;
    // The print date has minutes but no seconds, and the minute may change during the load.
    // Starting at 10:04:59 and ending at 10:05:00, either text is right, so both are accepted.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(LoadReportFile(report, QStringLiteral("Contract"), -1, -1));
    const QDateTime after = QDateTime::currentDateTime();

    // The apostrophes must arrive unchanged: the name is handed over as a value and not as a
    // quoted expression. It also replaces the "from the design" that the layout sets for FirmName.
    EXPECT_EQ(report.Variable(QStringLiteral("FirmName")), QVariant(QStringLiteral("O'Brien's Estates")));
    EXPECT_EQ(report.Variable(QStringLiteral("_FirmName")), QVariant(QStringLiteral("O'Brien's Estates")));
    EXPECT_EQ(report.Variable(QStringLiteral("Phone_")), QVariant(QStringLiteral("Phone: 0112345678")));
    EXPECT_EQ(report.Variable(QStringLiteral("AppName")), QVariant(QStringLiteral("Varnhold")));
    EXPECT_EQ(report.Variable(QStringLiteral("DebFooter2")), QVariant(QStringLiteral("Received by")));
    EXPECT_EQ(report.Variable(QStringLiteral("CRFooter1")), QVariant(QString()));
    EXPECT_EQ(report.Variable(QStringLiteral("VatNumber")), QVariant(QStringLiteral("300000000000003")));
    const QString printDate = report.Variable(QStringLiteral("PrintDate")).toString();
    EXPECT_TRUE(printDate == ReportPrintDate(before) || printDate == ReportPrintDate(after)) << printDate.toStdString();
    EXPECT_EQ(report.Variable(QStringLiteral("Design")), QVariant(QStringLiteral("english")));
    // Compares names and not values, so the empty application name and the earlier time passed
    // here do not matter. A variable added to the common list is covered without a change to this
    // test.
    for (const TReportVariable &variable : CommonReportVariables(SetupData, FirmInfo, QString(), before))
        EXPECT_TRUE(report.HasVariable(variable.Name)) << variable.Name.toStdString();
}

TEST_F(LoadReportFileTest, PrinterByIndex)
{
    writeLayout(QStringLiteral("Contract.fr3"), QStringLiteral("arabic"));
    SetReportPrinterNamesSource([] { return QStringList{QStringLiteral("Office"), QStringLiteral("Labels")}; });
    struct Case
    {
        int index;
        QString expected;
    };
    // Index 7 is past the end of the two names and falls back to "Office". With -1 the name stays
    // empty, because the layout written above names no printer. Each pass uses a new report, so no
    // printer is carried over.
    for (const Case &c : {Case{-1, QString()}, Case{1, QStringLiteral("Labels")}, Case{7, QStringLiteral("Office")}}) {
        SCOPED_TRACE(c.index);
        TReport report;
        ASSERT_TRUE(LoadReportFile(report, QStringLiteral("Contract"), c.index, 1));
        EXPECT_EQ(report.PrinterName(), c.expected);
    }
}

} // namespace
