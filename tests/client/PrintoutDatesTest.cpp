// Every printout of Reports/ prints its dates in the program's one form, in each language: each
// layout is printed (in the reading order of its language) with every data set it names bound
// to a row whose date fields hold the day, the variables the client sets (the common ones, and
// those the screens set: the user log's range, the invoice's date, the lease's note) and a text
// for the rest; every date-like text printed must be that day in the one form. With
// VH_SCREENSHOT_DIR set, each printout is kept there as a PDF (printouts/).

#include "client/Common_Client_Report.h"
#include "client/lease/Lease_Rules.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "report/Report.h"
#include "support/FakeProvider.h"
#include "support/TestSupport.h"
#include "tests/client/TourDates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kDay = 20261216;
constexpr int kEnd = 20271215;

// The data sets and fields a layout's placeholders name, and the variables it names.
struct Named
{
    QMap<QString, QSet<QString>> fields; // data set -> fields
    QSet<QString> variables;
};

Named NamesOf(const TReportLayout &layout)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\[([^\[\]|]+)(\|[^\]]*)?\])"));
    static const QRegularExpression field(QStringLiteral(R"re(^(?:SUM\()?\s*(\w+)\."([^"]+)"\)?$)re"));
    Named named;
    for (const TReportBand &band : layout.Bands) {
        for (const TReportItem &item : band.Items) {
            if (!item.DataSet.isEmpty())
                named.fields[item.DataSet].insert(item.DataField);
            for (auto it = placeholder.globalMatch(item.Text); it.hasNext();) {
                const QString body = it.next().captured(1).trimmed();
                const QRegularExpressionMatch ref = field.match(body);
                if (ref.hasMatch())
                    named.fields[ref.captured(1)].insert(ref.captured(2));
                else
                    named.variables.insert(body);
            }
        }
    }
    return named;
}

// A one-row data set of the fields: a date integer in each field named like a date, a short
// text in the others.
struct OneRow
{
    FakeProvider provider;
    TClientDataSet data;

    explicit OneRow(const QSet<QString> &fields)
    {
        TFieldDefs defs;
        QVariantList row;
        for (const QString &name : fields) {
            if (name.isEmpty())
                continue;
            const bool date = name.contains(QLatin1String("date"), Qt::CaseInsensitive);
            defs.Add(name, date ? ftInteger : ftString, date ? 0 : 20);
            row.append(date ? QVariant(kDay) : QVariant(QStringLiteral("x")));
        }
        provider.SetTable(QStringLiteral("Rows"), defs, {row});
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Rows"));
        data.Open();
    }
};

// The variables the screens set, as they set them.
QVariant ScreenVariable(const QString &name)
{
    if (name.compare(QLatin1String("DateFrom"), Qt::CaseInsensitive) == 0)
        return DateIntToShownText(kDay); // the user log's From and To edits
    if (name.compare(QLatin1String("DateTo"), Qt::CaseInsensitive) == 0)
        return DateIntToShownText(kEnd);
    if (name.compare(QLatin1String("InvoiceDate"), Qt::CaseInsensitive) == 0)
        return kDay; // the bill's date integer
    if (name.compare(QLatin1String("lin2"), Qt::CaseInsensitive) == 0)
        return LeaseNote2(kDay, kEnd);
    if (name.compare(QLatin1String("DateName"), Qt::CaseInsensitive) == 0)
        return DateIntToShownText(kDay); // the cash books' day
    return QStringLiteral("x");
}

TEST(PrintoutDates, EveryPrintoutShowsItsDatesInTheOneFormOfItsLanguage)
{
    const QDir reports(QStringLiteral(VH_SOURCE_DIR "/Reports"));
    const QStringList files = reports.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), 50);
    const QString keep = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    if (!keep.isEmpty())
        QDir().mkpath(keep + QStringLiteral("/printouts"));
    TAppSetupDataRec setup;
    TFirmInfo firm;
    const QList<TReportVariable> common = CommonReportVariables(setup, firm, QStringLiteral("Varnhold"),
                                                                QDateTime(QDate(2026, 12, 16), QTime(10, 30)));
    QMap<bool, int> datesPrinted; // by reading order
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        TReport report;
        ASSERT_TRUE(report.LoadFromFile(reports.filePath(file))) << report.LastError().toStdString();
        const bool arabic = report.Layout().RightToLeft;
        vhtest::ReadingOrderScope order(arabic);
        const Named named = NamesOf(report.Layout());
        std::vector<std::unique_ptr<OneRow>> rows;
        for (auto it = named.fields.cbegin(); it != named.fields.cend(); ++it) {
            rows.push_back(std::make_unique<OneRow>(it.value()));
            report.SetDataSet(it.key(), &rows.back()->data);
        }
        for (const QString &variable : named.variables)
            report.SetVariable(variable, ScreenVariable(variable));
        for (const TReportVariable &variable : common)
            report.SetVariable(variable.Name, variable.Value);
        QStringList printed;
        report.OnBeforePrint = [&printed](TReportItem &item) { printed << item.Text; };
        ASSERT_TRUE(report.Prepare()) << report.LastError().toStdString();
        for (const QString &text : std::as_const(printed)) {
            for (const QString &date : DatesIn(text)) {
                EXPECT_TRUE(date == DateIntToShownText(kDay) || date == DateIntToShownText(kEnd))
                    << (arabic ? "Arabic" : "English") << " printout prints " << date.toStdString() << " in \""
                    << text.toStdString() << "\"";
                ++datesPrinted[arabic];
            }
        }
        if (!keep.isEmpty()) {
            EXPECT_TRUE(report.ExportToPdf(keep + QStringLiteral("/printouts/") + QFileInfo(file).baseName()
                                           + QStringLiteral(".pdf")));
        }
    }
    // Both languages' printouts print dates (at least the print date of each).
    EXPECT_GT(datesPrinted[false], 20);
    EXPECT_GT(datesPrinted[true], 20);
}

} // namespace
