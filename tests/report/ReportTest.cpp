// The report engine rendered offscreen: layouts loaded or refused, placeholders resolved, bands
// laid out into pages, and the pages read back from the PDF (by pdftotext) and from PNG pixels.

#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "report/Report.h"
#include "report/ReportPainter.h"
#include "support/FakeProvider.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The REPORT_LAYOUTS macro is a string literal, so the compiler joins it with the slash and only
// the file name is added at run time. The name is read as Latin-1.
QString Layout(const char *name)
{
    return QStringLiteral(REPORT_LAYOUTS "/") + QString::fromLatin1(name);
}

// Wraps an amount as the variant that data rows and report variables take. Money reads it from
// text, so "5.5" does not pass through a binary floating-point number on its way in.
QVariant M(const char *text)
{
    return QVariant::fromValue(Money::fromString(QString::fromLatin1(text)));
}

// The text of every page of a PDF, as poppler reads it back. Glyphs come back as what they show:
// ligatures ("fi") and the joined forms of Arabic letters, which compatibility normalisation
// turns back into plain letters; the direction marks poppler adds are dropped.
QStringList PdfPages(const QString &pdf)
{
    // The last argument "-" makes pdftotext write to its standard output, so no text file is left
    // to clean up.
    QProcess process;
    process.start(QStringLiteral(PDFTOTEXT),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // After a timeout of 30 seconds the test is marked as failed and the code goes on with
    // whatever output there is.
    EXPECT_TRUE(process.waitForFinished(30000));
    QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    // pdftotext ends each page with a form feed, so three pages split into four pieces, the last
    // one empty. That piece has to go, or the page counts in the tests would be one too high. Only
    // one piece is removed, so an empty page before it still counts.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines of a page's text that are not empty.
QStringList Lines(const QString &page)
{
    // Lines are trimmed because pdftotext may indent them to follow the layout. The tests can then
    // compare whole lines, but they say nothing about horizontal position.
    QStringList lines;
    for (const QString &line : page.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    return lines;
}

// Leases: Lease_ID, Tenant, Rental_Val (money), Trans_Date (date integer), open.
struct Leases
{
    // Declared before Data, which is given a pointer to it: members are destroyed in reverse
    // order, so the provider outlives the data set that uses it.
    FakeProvider Provider;
    TClientDataSet Data;

    explicit Leases(const QList<QVariantList> &rows)
    {
        // The order of the fields is the order of the values in each row passed to the
        // constructor. Dates are plain integers of the form yyyymmdd, so the layouts need a date
        // format to print them as dates.
        TFieldDefs defs;
        defs.Add(QStringLiteral("Lease_ID"), ftInteger);
        defs.Add(QStringLiteral("Tenant"), ftString, 40);
        defs.Add(QStringLiteral("Rental_Val"), ftCurrency);
        defs.Add(QStringLiteral("Trans_Date"), ftInteger);
        Provider.SetTable(QStringLiteral("Leases"), defs, rows);
        // The table is registered first, then the data set is told its provider and the table's
        // name, and it opens last, when all it needs to fetch the rows is in place.
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("Leases"));
        Data.Open();
    }

    // count rows: Lease_ID 1..count, tenant "Tenant <id>", rent id * 100.5.
    static QList<QVariantList> Numbered(int count)
    {
        QList<QVariantList> rows;
        // The raw money value counts ten-thousandths, so 1005000 is 100.5 and lease 2 gets 201.00.
        // The date is 20220601 plus the id, so lease 2 gets 3 June 2022. It stays a real date up
        // to id 29, and a longer list would run past the end of June.
        for (int id = 1; id <= count; ++id)
            rows.append({id, QStringLiteral("Tenant %1").arg(id), QVariant::fromValue(Money::fromRaw(id * 1005000LL)),
                         20220601 + id});
        return rows;
    }
};

// A layout file of one title band holding one text item "T", written to a temporary folder.
class OneItemLayout
{
public:
    OneItemLayout(const QString &text, const QString &format)
    {
        // Both values go into one arg call, which replaces %1 and %2 in a single pass. With two
        // chained calls, a "%2" inside the text would be taken for the place of the format.
        const QString json = QStringLiteral(R"({"bands": [{"type": "title", "height": 10, "items": [
            {"type": "text", "name": "T", "width": 100, "height": 8, "text": %1, "format": %2}]}]})")
                                 .arg(Quote(text), Quote(format));
        // The file is a local object, so it is flushed and closed when the constructor ends,
        // before a report opens the same path.
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json.toUtf8());
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("one.fr3")); }

private:
    static QString Quote(QString text)
    {
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // just put before a quote would be doubled too and the quote would end the JSON string.
        // [Leases."Nope"] becomes "[Leases.\"Nope\"]". Line breaks and other control characters
        // are not escaped, so the text must not hold them.
        text.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // Deletes the folder and the layout in it when the object goes, so the object has to live at
    // least until the report has loaded the file.
    QTemporaryDir m_dir;
};

// ---- Loading --------------------------------------------------------------------------------------

struct LoadFailure
{
    const char *name;
    const char *content; // nullptr: no file at all
    // A part of the message that is enough to show the cause. The test also looks for the path of
    // the file in the same message.
    const char *errorPart;
};

TEST(ReportLoad, AMissingOrDamagedLayoutLeavesAnEmptyReportAndSaysWhy)
{
    const LoadFailure cases[] = {
        {"missing file", nullptr, "Report file not found"},
        {"not JSON, with the line and column", "{\n  \"bands\": [\n    { \"type\": \"title\" \n  ]\n}", "line 4"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"unknown item type names the item",
         R"({"bands": [{"type": "title", "items": [{"type": "memo", "name": "Memo1"}]}]})", "item \"Memo1\""},
        {"unknown band type names the band", R"({"bands": [{"type": "detail", "items": []}]})", "band 1"},
        {"a height that is text", R"({"bands": [{"type": "title", "height": "ten", "items": []}]})", "\"height\""},
        {"a group header without a field", R"({"bands": [{"type": "groupHeader", "items": []}]})", "field"},
        {"a misspelt attribute", R"({"bands": [{"type": "title", "hieght": 5, "items": []}]})", "hieght"},
        {"bands missing", R"({"page": {"size": "A4"}})", "\"bands\""},
    };
    QTemporaryDir dir;
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("bad.fr3"));
        // All cases share one path, so the file of the case before is removed. Without this, a
        // case with no content would find an old file instead of a missing one.
        QFile::remove(path);
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        TReport report;
        // A good layout is loaded first so that the failed load has something to clear: FirmName
        // comes from the layout and Extra from the caller. Checking a new report would not show
        // whether old variables survive a failure.
        ASSERT_TRUE(report.LoadFromFile(Layout("list.fr3")));
        report.SetVariable(QStringLiteral("Extra"), 1);
        EXPECT_FALSE(report.LoadFromFile(path));
        EXPECT_TRUE(report.LastError().contains(QString::fromUtf8(c.errorPart))) << report.LastError().toStdString();
        EXPECT_TRUE(report.LastError().contains(path));
        EXPECT_FALSE(report.HasVariable(QStringLiteral("Extra")));
        EXPECT_FALSE(report.HasVariable(QStringLiteral("FirmName")));
        // After a failed load there is no earlier layout to fall back on, so Prepare refuses as
        // well and no pages are left.
        EXPECT_FALSE(report.Prepare());
        EXPECT_EQ(report.PageCount(), 0);
    }
}

TEST(ReportLoad, ErrorsComeInTheUsersLanguage)
{
    // A named object, so it lasts until the end of the test and both messages below are made while
    // it is in force.
    vhtest::ReadingOrderScope arabic(true);
    TReport report;
    // This path does not exist, while the folder used further down exists but cannot be read. The
    // two failures have different messages, so the user can tell a wrong path from an unreadable
    // file.
    EXPECT_FALSE(report.LoadFromFile(QStringLiteral("/nonexistent/Contract.fr3")));
    EXPECT_TRUE(report.LastError().startsWith(QStringLiteral("ملف التقرير غير موجود")))
        << report.LastError().toStdString();
    QTemporaryDir dir;
    EXPECT_FALSE(report.LoadFromFile(dir.path())); // a folder cannot be read as a file
    EXPECT_TRUE(report.LastError().contains(QStringLiteral("تعذرت قراءة ملف التقرير")))
        << report.LastError().toStdString();
}

TEST(ReportLoad, TheLayoutsVariablesAndMainDataSetAreTakenOverAndClearedByTheNextLoad)
{
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Layout("list.fr3")));
    EXPECT_EQ(report.Variable(QStringLiteral("firmname")), QVariant(QStringLiteral("Sample firm")));
    EXPECT_EQ(report.Variable(QStringLiteral("ServicesCost")).toInt(), 0);
    EXPECT_EQ(report.MainDataSet(), QStringLiteral("Leases"));
    // Variable names ignore case, so setting FIRMNAME must replace the layout's FirmName and not
    // add a second entry. The filter on the names would find two entries if it did.
    report.SetVariable(QStringLiteral("FIRMNAME"), QStringLiteral("Other"));
    EXPECT_EQ(report.VariableNames().filter(QStringLiteral("firmname"), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(report.Variable(QStringLiteral("FirmName")), QVariant(QStringLiteral("Other")));

    // The second layout defines neither FirmName nor a main data set, so anything still found here
    // would have leaked from the first load.
    ASSERT_TRUE(report.LoadFromFile(Layout("arabic.fr3")));
    EXPECT_FALSE(report.HasVariable(QStringLiteral("FirmName")));
    EXPECT_TRUE(report.MainDataSet().isEmpty());
}

// ---- Placeholders ---------------------------------------------------------------------------------

struct PlaceholderCase
{
    const char *name;
    const char *text;
    const char *format; // the item's format
    // The item's text as the print hook sees it, after the placeholders have been replaced.
    const char *expected;
};

TEST(ReportPlaceholders, ResolveToTheirValuesOrStayAsWritten)
{
    // A format written inside the brackets goes before the item's own, which applies to the other
    // placeholders of the text: with item format "0.0", "[Tax|0] [Total]" gives "150 1150.5". What
    // cannot be resolved stays in the text, so a mistake in a layout is visible on paper and does
    // not stop the report.
    const PlaceholderCase cases[] = {
        {"variable, name in any case", "[firmname]", "", "O'Brien & Sons"},
        {"a value is never read as an expression", "[Quoted]", "", "it's [Page] '+1"},
        {"several in one text", "[Phone] / [FirmName]!", "", "055 / O'Brien & Sons!"},
        {"number zero", "[ServicesCost]", "", "0"},
        {"money without a format: the one amount form", "[Total]", "", "1,150.50"},
        {"money in its own format", "[Total|#,##0.00]", "", "1,150.50"},
        {"the item's format for each placeholder", "[Total] [Tax]", "#,##0.00 SR", "1,150.50 SR 150.00 SR"},
        {"own format before the item's", "[Tax|0] [Total]", "0.0", "150 1150.5"},
        {"date integer", "[BillDate|date:dd/mm/yyyy]", "", "19/06/2022"},
        {"Hijri date integer", "[HijriDate|date:yyyy-mm-dd]", "", "1445-03-10"},
        {"date value", "[When|dd-mm-yyyy]", "", "05-01-2023"},
        {"date value without a format: the program's one form", "[When]", "", "05/01/2023"},
        {"date integer in the program's one form", "[BillDate|date]", "", "19/06/2022"},
        {"Hijri date integer in the program's one form", "[HijriDate|date]", "", "10/03/1445"},
        {"date value in the program's one form", "[When|date]", "", "05/01/2023"},
        {"field of the current row, names in any case", "[leases.\"TENANT\"] [Leases.\"Rental_Val\"|0.00]", "",
         "Tenant 2 201.00"},
        {"field with a date format", "[Leases.\"Trans_Date\"|date:dd.mm.yyyy]", "", "03.06.2022"},
        {"unknown variable stays as written", "a [Nope] b", "", "a [Nope] b"},
        {"unbound data set stays as written", "[Ghost.\"Name\"]", "", "[Ghost.\"Name\"]"},
        {"unknown field stays as written", "[Leases.\"Nope\"]", "", "[Leases.\"Nope\"]"},
        {"SUM of a data set that is not the main one", "[SUM(Ghost.\"X\")]", "", "[SUM(Ghost.\"X\")]"},
        {"an open bracket without its close", "50% [off", "", "50% [off"},
        {"page number", "Page [Page]", "", "Page 1"},
    };
    Leases leases(Leases::Numbered(3));
    // The one-item layout has a title band and no main data set, so its field placeholders read
    // the row the cursor is on. Row 2 gives Tenant 2, a rent of 2 * 100.5 = 201.00 and the date
    // 20220603.
    leases.Data.SetRecNo(2);
    for (const PlaceholderCase &c : cases) {
        SCOPED_TRACE(c.name);
        OneItemLayout layout(QString::fromUtf8(c.text), QString::fromUtf8(c.format));
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(layout.Path())) << report.LastError().toStdString();
        // Variables are set after the load, since a load clears those that were there before.
        report.SetVariable(QStringLiteral("FirmName"), QStringLiteral("O'Brien & Sons"));
        // The value itself holds a placeholder, a quote and an operator. It must be printed as it
        // is, which shows that replaced text is not scanned again for placeholders.
        report.SetVariable(QStringLiteral("Quoted"), QStringLiteral("it's [Page] '+1"));
        report.SetVariable(QStringLiteral("Phone"), QStringLiteral("055"));
        report.SetVariable(QStringLiteral("ServicesCost"), 0);
        report.SetVariable(QStringLiteral("Total"), M("1150.5"));
        report.SetVariable(QStringLiteral("Tax"), M("150"));
        report.SetVariable(QStringLiteral("BillDate"), 20220619);
        report.SetVariable(QStringLiteral("HijriDate"), 14450310);
        report.SetVariable(QStringLiteral("When"), QDate(2023, 1, 5));
        report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
        QString printed;
        // The layout has a single item, so the one call of the hook during Prepare gives the whole
        // result and no PDF has to be read back.
        report.OnBeforePrint = [&](TReportItem &item) { printed = item.Text; };
        ASSERT_TRUE(report.Prepare()) << report.LastError().toStdString();
        EXPECT_EQ(printed, QString::fromUtf8(c.expected));
    }
}

// ---- Lists ----------------------------------------------------------------------------------------

// 20 rows on a 100 x 80 mm page: 7 rows under the title on page 1, 9 on page 2, 4 and the summary
// on page 3.
class ReportList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(report.LoadFromFile(Layout("list.fr3"))) << report.LastError().toStdString();
        // The name is given in lower case although the layout's main data set is "Leases", so each
        // test of this fixture also relies on data set names ignoring case.
        report.SetDataSet(QStringLiteral("leases"), &leases.Data);
    }

    // Declared before the report, which keeps a pointer to its data set. The report is destroyed
    // first and does not outlive the data.
    Leases leases{Leases::Numbered(20)};
    TReport report;
    QTemporaryDir dir;
};

TEST_F(ReportList, RowsRepeatAndEveryPageHasItsHeaderFooterAndNumber)
{
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // Export prepares the pages itself, so no call of Prepare is needed before it, and PageCount
    // is valid afterwards.
    ASSERT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
    EXPECT_EQ(report.PageCount(), 3);
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3);

    const int rowsOnPage[] = {7, 9, 4};
    // Page sums: rows 1-7, 8-16, 17-20 at 100.50 a lease number.
    const char *pageSums[] = {"Page sum 2,814.00 of 7 rows", "Page sum 10,854.00 of 9 rows",
                              "Page sum 7,437.00 of 4 rows"};
    // Runs on across the pages. As each printed line is compared with the next lease number, a row
    // lost or repeated at a page break shows up as a mismatch.
    int row = 1;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        SCOPED_TRACE(pages[page].toStdString());
        const QStringList lines = Lines(pages[page]);
        // Compared with a condition, so it checks that the title is on page 1 and also that it is
        // missing from the later pages.
        EXPECT_EQ(lines.contains(QStringLiteral("Sample firm leases")), page == 0);
        EXPECT_TRUE(lines.contains(QStringLiteral("Tenant and rent")));
        // Page 1 already has to show the total of 3, a number that is known only when the last row
        // has been laid out.
        EXPECT_TRUE(lines.contains(QStringLiteral("Page %1 of 3").arg(page + 1)));
        EXPECT_TRUE(lines.contains(QString::fromLatin1(pageSums[page])));
        const QStringList rows = lines.filter(QRegularExpression(QStringLiteral("^Row ")));
        ASSERT_EQ(rows.size(), rowsOnPage[page]);
        for (const QString &line : rows) {
            // The expected rent is formatted by Qt and not by the report, with a fixed locale so
            // that the machine's settings do not matter. Row 10 gives 1,005.00.
            const QString rent = QLocale(QLocale::English, QLocale::UnitedStates).toString(row * 100.5, 'f', 2);
            // The first arg call fills both places marked %1, so the row number is also the number
            // in the tenant's name.
            EXPECT_EQ(line, QStringLiteral("Row %1: Tenant %1 %2").arg(row).arg(rent));
            ++row;
        }
    }
    // The sum of the lease numbers 1 to 20 is 210, and 210 * 100.5 is 21,105.00. It equals the
    // three page sums together.
    EXPECT_TRUE(Lines(pages[2]).contains(QStringLiteral("Total 21,105.00 of 20 rows")));
}

// Four-decimal rents, some rounding up and some down in the two decimals their field shows: the
// page's and the report's sums are the sums of the rents as printed (352.01), not of the exact
// values (352.015, printed 352.02), and the rows keep their values.
TEST(ReportSums, AddUpTheRowsAsTheyPrint)
{
    // An exact half goes to the even digit: 100.125 prints as 100.12, 200.375 as 200.38 and 50.505
    // as 50.50. With 0.00 and 1.01 for the other two, the printed rents add up to 352.01. Rounding
    // halves up would give 352.03, so the rents also pin down the rounding rule.
    QList<QVariantList> rows;
    int id = 0;
    for (const char *rent : {"100.125", "200.375", "0.0049", "1.0051", "50.505"}) {
        ++id;
        rows.append({id, QStringLiteral("Tenant %1").arg(id),
                     QVariant::fromValue(Money::fromString(QLatin1String(rent))), 20220601 + id});
    }
    Leases leases(rows);
    leases.Data.FieldByName(QStringLiteral("Rental_Val"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Layout("list.fr3"))) << report.LastError().toStdString();
    report.SetDataSet(QStringLiteral("leases"), &leases.Data);
    QHash<QString, QString> printed;
    // Keeps the last text printed under each item name. Five rows and the summary fit on one page,
    // so the page sum is printed once and is not overwritten.
    report.OnBeforePrint = [&](TReportItem &item) { printed[item.Name] = item.Text; };
    ASSERT_TRUE(report.Prepare()) << report.LastError().toStdString();
    EXPECT_EQ(printed.value(QStringLiteral("PageSum")), QStringLiteral("Page sum 352.01 of 5 rows"));
    EXPECT_EQ(printed.value(QStringLiteral("Total")), QStringLiteral("Total 352.01 of 5 rows"));
    // Rounding for the sums must not be written back, so the first lease is looked up again and
    // must still hold all its decimals.
    ASSERT_TRUE(leases.Data.Locate(QStringLiteral("Lease_ID"), 1));
    EXPECT_EQ(leases.Data.FieldByName(QStringLiteral("Rental_Val"))->AsCurrency(),
              Money::fromString(QStringLiteral("100.125")));
}

TEST_F(ReportList, PngExportWritesOneImageAPageAtTheChosenResolution)
{
    ASSERT_TRUE(report.ExportToPng(dir.filePath(QStringLiteral("list.png")), 96)) << report.LastError().toStdString();
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // The page number goes between the name and the extension: list.png becomes list-1.png,
        // list-2.png and list-3.png.
        const QImage image(dir.filePath(QStringLiteral("list-%1.png").arg(page)));
        ASSERT_FALSE(image.isNull());
        // 100 mm * 96 / 25.4 is 377.95 and 80 mm is 302.36, each rounded to the nearest pixel.
        // Column 189 below is the middle of the page.
        EXPECT_EQ(image.size(), QSize(378, 302)); // 100 x 80 mm at 96 dpi
        // The page footer's frame: its top edge 67 mm down, inside the margins.
        EXPECT_LT(qGray(image.pixel(189, qRound(67 * 96 / 25.4))), 128);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("list-4.png"))));
}

TEST_F(ReportList, TheBeforePrintHookRunsForEveryItemEachTimeItIsPrinted)
{
    QHash<QString, int> printed;
    report.OnBeforePrint = [&](TReportItem &item) { ++printed[item.Name]; };
    ASSERT_TRUE(report.Prepare());
    // Title and summary items count once, those of the page header and footer once a page, and the
    // row once a lease. A second pass over the items, for instance to fill in the number of pages,
    // would double the counts and run the form's hook twice.
    const QHash<QString, int> expected = {{QStringLiteral("Title"), 1},   {QStringLiteral("Heading"), 3},
                                          {QStringLiteral("PageNo"), 3},  {QStringLiteral("HeadLine"), 3},
                                          {QStringLiteral("Row"), 20},    {QStringLiteral("FootFrame"), 3},
                                          {QStringLiteral("PageSum"), 3}, {QStringLiteral("Total"), 1}};
    EXPECT_EQ(printed, expected);
}

TEST_F(ReportList, AnErrorInTheHookEndsPrepareWithItsText)
{
    // Total stands in the summary, so the hook throws when all the rows have already been laid
    // out. The pages made so far are dropped, and the exception's text becomes the report's error
    // instead of leaving Prepare.
    report.OnBeforePrint = [](TReportItem &item) {
        if (item.Name == QLatin1String("Total"))
            throw Exception(QStringLiteral("No totals today"));
    };
    EXPECT_FALSE(report.Prepare());
    EXPECT_EQ(report.LastError(), QStringLiteral("No totals today"));
    EXPECT_EQ(report.PageCount(), 0);
}

TEST_F(ReportList, AClearedMainDataSetPrintsTheMasterBandOnceWithTheCurrentRow)
{
    leases.Data.SetRecNo(5);
    // With no main data set there is nothing to repeat over. The master band prints once and reads
    // the cursor's row, so lease 5 gives 5 * 100.5 = 502.50.
    report.SetMainDataSet(QString());
    const QString pdf = dir.filePath(QStringLiteral("once.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf));
    const QStringList lines = Lines(PdfPages(pdf).join(QString()));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Row "))),
              QStringList{QStringLiteral("Row 5: Tenant 5 502.50")});
    EXPECT_EQ(leases.Data.RecNo(), 5); // printing never moves the cursor
}

TEST_F(ReportList, ABindingToTheCurrentRowOnlyPrintsThatRow)
{
    leases.Data.SetRecNo(9);
    // Binding the name again replaces the binding made in SetUp. The last argument limits the
    // report to the cursor's row, and the totals follow: one row and 904.50, not the sum of all
    // 20.
    report.SetDataSet(QStringLiteral("Leases"), &leases.Data, true);
    const QString pdf = dir.filePath(QStringLiteral("current.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf));
    const QStringList lines = Lines(PdfPages(pdf).join(QString()));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Row "))),
              QStringList{QStringLiteral("Row 9: Tenant 9 904.50")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Total 904.50 of 1 rows")));
}

TEST_F(ReportList, AnUnboundMainDataSetPrintsItsPlaceholdersAsWritten)
{
    // A null data set takes the binding away, but the layout still names Leases as its main data
    // set. The export succeeds with a single page, on which the master band is printed once.
    report.SetDataSet(QStringLiteral("Leases"), nullptr);
    const QString pdf = dir.filePath(QStringLiteral("unbound.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
    EXPECT_EQ(report.PageCount(), 1);
    const QStringList lines = Lines(PdfPages(pdf).join(QString()));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Row [Leases.\"Lease_ID\"]: [Leases.\"Tenant\"] [Leases.\"Rental_Val\"|#,##0.00]")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportList, ThePreviewIsModalAndDrawsThePreparedPages)
{
    int pagesShown = 0;
    // Set up before ShowPreview, because that call returns only when the dialog has closed. The
    // answer closes it with reject, and ShowPreview still returns true: leaving the preview is not
    // a failure. A count of -1 means the dialog had no preview widget, 0 that the answer did not
    // run.
    vhtest::ModalAnswer<QPrintPreviewDialog> answer([&](QPrintPreviewDialog *dialog) {
        const auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        pagesShown = preview ? preview->pageCount() : -1;
        dialog->reject();
    });
    EXPECT_TRUE(report.ShowPreview());
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(pagesShown, 3);
}

TEST_F(ReportList, PrintingOnAPrinterThatIsNotThereFailsAndSaysWhich)
{
    report.SetPrinterName(QStringLiteral("No such printer"));
    // An unknown printer name must be an error that the user sees, not a silent change to another
    // printer.
    EXPECT_FALSE(report.Print());
    EXPECT_TRUE(report.LastError().contains(QStringLiteral("No such printer"))) << report.LastError().toStdString();
}

// ---- Groups ---------------------------------------------------------------------------------------

TEST(ReportGroups, AHeaderOpensAndAFooterWithItsOwnTotalsClosesEachGroup)
{
    Leases leases({{1, QStringLiteral("Badr"), M("10"), 20220101},
                   {2, QStringLiteral("Ali"), M("5.5"), 20220101},
                   {3, QStringLiteral("Badr"), M("20"), 20220101},
                   {4, QStringLiteral("Ali"), M("1"), 20220101},
                   {5, QStringLiteral("Camil"), M("7"), 20220101}});
    // As given, the tenants alternate. The index brings the rows of each tenant together, in lease
    // order within the tenant: leases 2 and 4, then 1 and 3, then 5. The expected lines follow
    // this order.
    leases.Data.SetIndexFieldNames(QStringLiteral("Tenant;Lease_ID"));
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Layout("grouped.fr3")));
    report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grouped.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
    // The whole output is compared, so an extra or missing header would fail too. Each subtotal
    // starts again from zero (5.50 + 1.00 = 6.50 for Ali, then 30.00 for Badr), while the final
    // total runs over all five rows.
    const QStringList expected = {
        QStringLiteral("Tenant Ali"),
        QStringLiteral("Lease 2 5.50"),
        QStringLiteral("Lease 4 1.00"),
        QStringLiteral("Subtotal Ali 6.50 in 2"),
        QStringLiteral("Tenant Badr"),
        QStringLiteral("Lease 1 10.00"),
        QStringLiteral("Lease 3 20.00"),
        QStringLiteral("Subtotal Badr 30.00 in 2"),
        QStringLiteral("Tenant Camil"),
        QStringLiteral("Lease 5 7.00"),
        QStringLiteral("Subtotal Camil 7.00 in 1"),
        QStringLiteral("Total 43.50 in 5"),
    };
    EXPECT_EQ(Lines(PdfPages(pdf).join(QString())), expected);
}

// ---- Right to left --------------------------------------------------------------------------------

// Dark pixels in the rectangle of the image.
int DarkPixels(const QImage &image, const QRect &rect)
{
    // A gray value below 128 counts as dark, so the pale edge pixels of smoothed text do not. The
    // bottom and right of a QRect belong to it, hence the <= in the loops. The rectangle must lie
    // inside the image.
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

QRect MmRect(double left, double top, double width, double height, int dpi)
{
    // Position and size are rounded separately, and the size is then cut by one pixel so that
    // rounding does not reach past the area meant. At 150 dpi, a left of 5 mm and a width of 60 mm
    // give x = 30 and 353 pixels.
    const auto px = [dpi](double mm) { return qRound(mm * dpi / 25.4); };
    return QRect(px(left), px(top), px(width) - 1, px(height) - 1);
}

TEST(ReportRightToLeft, AnArabicLayoutIsMirroredWithItsAlignments)
{
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(Layout("arabic.fr3")));
    report.SetVariable(QStringLiteral("FirmName"), QStringLiteral("مؤسسة النور للعقارات"));
    report.SetVariable(QStringLiteral("Amount"), M("1234.5"));
    ASSERT_TRUE(report.Prepare());
    const int dpi = 150;
    const QImage page = report.PageImage(0, dpi);

    // The marker, laid out at the leading edge 20 mm wide, fills the right end of the 90 mm line.
    const QRect markerRtl = MmRect(5 + 70 + 1, 5 + 1, 18, 8, dpi);
    // The page has 5 mm margins around 90 mm of content, so a 20 mm marker at the leading edge
    // runs from 75 to 95 mm. The rectangle stays 1 mm inside it on each side, away from blurred
    // edges, so each of its pixels must be dark.
    EXPECT_EQ(DarkPixels(page, markerRtl), markerRtl.width() * markerRtl.height());
    EXPECT_EQ(DarkPixels(page, MmRect(5, 5, 60, 10, dpi)), 0);
    // The firm name, aligned "left" (leading), sits on the right half; the amount, aligned "right"
    // (trailing), on the left half: AlignRight in a right-to-left paragraph must not flip twice.
    EXPECT_GT(DarkPixels(page, MmRect(50, 20, 45, 10, dpi)), 0);
    // The strip between 35 and 50 mm is not checked in either direction, which leaves room for the
    // text to be somewhat wider or narrower with another font version.
    EXPECT_EQ(DarkPixels(page, MmRect(5, 20, 30, 10, dpi)), 0);
    EXPECT_GT(DarkPixels(page, MmRect(5, 35, 45, 10, dpi)), 0);
    EXPECT_EQ(DarkPixels(page, MmRect(65, 35, 30, 10, dpi)), 0);
}

TEST(ReportRightToLeft, ArabicTextIsShapedAndReadsBackInItsOwnOrder)
{
    const QString firm = QStringLiteral("مؤسسة النور للعقارات");
    // The same letters kept apart by zero-width non-joiners show their unjoined forms; shaped text
    // must look different.
    QString apart;
    // Spaces get no non-joiner, since letters do not join across them anyway. Both strings then
    // differ only in whether their letters may join.
    for (const QChar c : firm)
        apart += c + (c.isSpace() ? QString() : QString(QChar(0x200C)));
    QImage images[2];
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i) {
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(Layout("arabic.fr3")));
        report.SetVariable(QStringLiteral("FirmName"), i == 0 ? firm : apart);
        ASSERT_TRUE(report.Prepare());
        images[i] = report.PageImage(0, 150);
        // Only the plain text is exported and searched. It must come back in reading order, not in
        // the order in which the glyphs stand on the page from left to right.
        if (i == 0) {
            const QString pdf = dir.filePath(QStringLiteral("arabic.pdf"));
            ASSERT_TRUE(report.ExportToPdf(pdf));
            EXPECT_TRUE(PdfPages(pdf).join(QString()).contains(firm)) << PdfPages(pdf).join(QString()).toStdString();
        }
    }
    const QRect firmRow = MmRect(5, 20, 90, 10, 150);
    // Only the row of the firm name is compared, as nothing else differs between the two pages.
    // The check for dark pixels below makes sure that the difference does not come from a name
    // that was not drawn at all.
    EXPECT_NE(images[0].copy(firmRow), images[1].copy(firmRow));
    EXPECT_GT(DarkPixels(images[0], firmRow), 0);
}

// ---- Pictures ---------------------------------------------------------------------------------------

TEST(ReportPictures, APictureFromAVariablePathIsDrawnAndAMissingOneDrawsNothing)
{
    QTemporaryDir dir;
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::black);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    // The 5 mm margin, the picture's place in the layout (55 and 45 mm) and 2 mm more to stay
    // clear of its edges. The logo is plain black, so this square is either completely dark or
    // completely empty.
    const QRect logoArea = MmRect(5 + 55 + 2, 5 + 45 + 2, 16, 16, 96);
    const struct
    {
        const char *name;
        QString path;
        bool drawn;
    } cases[] = {
        {"existing", dir.filePath(QStringLiteral("logo.png")), true},
        {"missing", dir.filePath(QStringLiteral("none.png")), false},
        {"not a picture", QStringLiteral(REPORT_LAYOUTS "/qr.fr3"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(Layout("qr.fr3")));
        report.SetVariable(QStringLiteral("LogoPath"), c.path);
        ASSERT_TRUE(report.Prepare());
        const QImage page = report.PageImage(0, 96);
        EXPECT_EQ(DarkPixels(page, logoArea), c.drawn ? logoArea.width() * logoArea.height() : 0);
    }
}

// A logo in the page header, its path relative to the layout file: drawn on every page from one
// reading, so the PDF holds the picture once, not once a page.
TEST(ReportPictures, AHeaderLogoBesideTheLayoutIsOnEveryPageAndOnceInThePdf)
{
    QTemporaryDir dir;
    QImage logo(40, 40, QImage::Format_RGB32);
    // Dark blue has a gray value of about 20, far below the limit of 128, so DarkPixels counts the
    // logo as dark.
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    // 50 mm inside the margins: the 20 mm header and three 10 mm rows a page.
    QFile layout(dir.filePath(QStringLiteral("logo.fr3")));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    // In this raw string the backslashes before the quotes reach the file as they stand, where
    // they are the JSON escapes of the field name's quotes.
    layout.write(R"({"page": {"size": [100, 60], "margins": [5, 5, 5, 5]}, "mainDataSet": "Leases", "bands": [
        {"type": "pageHeader", "height": 20, "items": [
            {"type": "picture", "width": 15, "height": 15, "file": "logo.png"}]},
        {"type": "masterData", "height": 10, "items": [
            {"type": "text", "width": 50, "height": 8, "text": "[Leases.\"Tenant\"]"}]}]})");
    // Closed before the load, since what was written may still be in the buffer and the report
    // opens the file by its path.
    layout.close();
    Leases leases(Leases::Numbered(9));
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(layout.fileName())) << report.LastError().toStdString();
    report.SetDataSet(QStringLiteral("Leases"), &leases.Data);
    ASSERT_TRUE(report.Prepare());
    // The page is 60 mm high with margins of 5 mm, which leaves 50: a header of 20 and three rows
    // of 10. Nine leases therefore fill three pages, enough to show a picture stored once a page.
    ASSERT_EQ(report.PageCount(), 3);
    const QRect logoArea = MmRect(5 + 2, 5 + 2, 11, 11, 96);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_EQ(DarkPixels(report.PageImage(page, 96), logoArea), logoArea.width() * logoArea.height());
    }
    const QString pdf = dir.filePath(QStringLiteral("logo.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf));
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Counts the image dictionaries in the raw bytes of the PDF. The pages refer to the one image
    // object, so the count stays at 1 although the logo is drawn three times.
    EXPECT_EQ(written.readAll().count("/Subtype /Image"), 1);
}

// Each text item prints in its own font, however many items of other fonts share its page: the
// family, bold and italic by the fonts the PDF embeds, the size by the width of the ink.
TEST(ReportText, EachItemOnAPageKeepsItsOwnFont)
{
    QTemporaryDir dir;
    const QString layout = dir.filePath(QStringLiteral("fonts.fr3"));
    QFile file(layout);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first and the last item have the same text and take the layout's font. The last one
    // comes after items that change size, weight, slant and family, so a font that leaked from one
    // item to the next would show in it.
    file.write(R"({"font": {"family": "DejaVu Sans", "size": 8}, "bands": [{"type": "title", "height": 60, "items": [
        {"type": "text", "top": 0, "width": 150, "height": 8, "text": "MMMM"},
        {"type": "text", "top": 10, "width": 150, "height": 14, "text": "MMMM", "font": {"size": 16}},
        {"type": "text", "top": 25, "width": 150, "height": 8, "text": "Bold", "font": {"bold": true}},
        {"type": "text", "top": 35, "width": 150, "height": 8, "text": "Oblique", "font": {"italic": true}},
        {"type": "text", "top": 45, "width": 150, "height": 8, "text": "Mono", "font": {"family": "DejaVu Sans Mono"}},
        {"type": "text", "top": 55, "width": 150, "height": 5, "text": "MMMM"}]}]})");
    file.close();
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(layout)) << report.LastError().toStdString();
    const QString pdf = dir.filePath(QStringLiteral("fonts.pdf"));
    ASSERT_TRUE(report.ExportToPdf(pdf)) << report.LastError().toStdString();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The line break after each name is part of the search. Without it "/DejaVuSans" would also be
    // found in the names of the bold, oblique and mono fonts, and the check for the regular font
    // could not fail.
    for (const char *font : {"/DejaVuSans\n", "/DejaVuSans-Bold\n", "/DejaVuSans-Oblique\n", "/DejaVuSansMono\n"})
        EXPECT_TRUE(bytes.contains(font)) << font;

    // The ink's width in a band of the page (millimetres from the top of the printable area).
    const QImage page = report.PageImage(0, 150);
    const auto inkWidth = [&](double topMm, double heightMm) {
        const double pixelsPerMm = 150 / 25.4;
        // Starts with the edges crossed over, so a band without ink gives a negative width, which
        // the check on the first item catches. The result is the distance between the outermost
        // dark columns, one less than the number of columns.
        int left = page.width(), right = -1;
        // The layout sets no margins, and the 10 added here is the default top margin in
        // millimetres. Without it the bands would be measured too high on the page.
        for (int y = int((10 + topMm) * pixelsPerMm); y < int((10 + topMm + heightMm) * pixelsPerMm); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int small = inkWidth(0, 8);
    EXPECT_GT(small, 0);
    // 16 points against 8 should double the width. A fifth of the small width is allowed for, as
    // glyph edges and spacing do not scale to the exact pixel.
    EXPECT_NEAR(inkWidth(10, 14), 2 * small, small / 5.0);
    // Same text, font and left edge as the first item, so the width must match exactly, with no
    // tolerance.
    EXPECT_EQ(inkWidth(55, 5), small);
}

// A text item takes the direction of its own text; a text without letters takes the page's.
TEST(ReportText, EachItemTakesTheDirectionOfItsOwnText)
{
    // In a text of both directions the first letter decides, whatever the page's direction is.
    // Digits and brackets do not count as letters, so "(5)" before an Arabic word changes nothing,
    // and an amount or an empty text falls back to the page. The Hebrew case shows that the rule
    // is not tied to Arabic letters.
    const struct
    {
        const char *text;
        bool pageRightToLeft;
        Qt::LayoutDirection expected;
    } cases[] = {
        {"يدفع الإيجار مقدماً. Rent in advance", false, Qt::RightToLeft},
        {"(5) يدفع الإيجار", false, Qt::RightToLeft},
        {"Rent in advance. يدفع", true, Qt::LeftToRight},
        {"12,500.00", true, Qt::RightToLeft},
        {"12,500.00", false, Qt::LeftToRight},
        {"", true, Qt::RightToLeft},
        {"שלום", false, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The direction depends only on the text and the page's direction, so the function is
        // called directly, without a layout or a page.
        EXPECT_EQ(TextItemDirection(QString::fromUtf8(c.text), c.pageRightToLeft), c.expected);
    }
}

} // namespace
