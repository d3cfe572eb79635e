// The report engine on a 10,000-row list: Prepare and export to PDF, beside the bare QPainter
// drawing of the same lines into a QPdfWriter with the same page breaks (each value formatted and
// each line drawn into its box), one of each per iteration: the counters project_us, bare_us and
// their ratio, and the two PDFs' sizes.

#include "bench/BenchData.h"
#include "bench/BenchSideBySide.h"
#include "data/ClientDataSet.h"
#include "data/Provider.h"
#include "report/Report.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kRows = 10000;
// A4 with 10 mm margins: 277 mm of which the page header and footer take 16; 5 mm a row.
constexpr int kRowsPerPage = 52;

const char kLayout[] = R"({
  "page": {"size": "A4", "margins": [10, 10, 10, 10]},
  "font": {"family": "DejaVu Sans", "size": 8},
  "mainDataSet": "Owners",
  "bands": [
    {"type": "pageHeader", "height": 8, "items": [
      {"type": "text", "width": 190, "height": 6, "text": "Owners"}]},
    {"type": "masterData", "height": 5, "items": [
      {"type": "text", "width": 190, "height": 5,
       "text": "[Owners.\"Id\"] [Owners.\"Name\"] [Owners.\"Balance\"|#,##0.00] [Owners.\"City\"]"}]},
    {"type": "pageFooter", "height": 8, "items": [
      {"type": "text", "width": 190, "height": 6, "text": "Page [Page] of [TotalPages]"}]}
  ]
})";

class PacketProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &) override { return OwnersPacket(kRows, ftInteger); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

struct PlainRow
{
    int Id;
    QString Name;
    double Balance;
    QString City;
};

struct Owners
{
    PacketProvider provider;
    TClientDataSet data;
    QTemporaryDir dir;
    QString layout = dir.filePath(QStringLiteral("owners.fr3"));
    QString pdf = dir.filePath(QStringLiteral("owners.pdf"));

    Owners()
    {
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
        data.Open();
        QFile file(layout);
        file.open(QIODevice::WriteOnly);
        file.write(kLayout);
    }

    // The rows' values, read once for the bare drawing (which formats them itself).
    std::vector<PlainRow> Rows()
    {
        std::vector<PlainRow> rows;
        for (int row = 0; row < data.RowCount(); ++row)
            data.WithRow(row, [&] {
                rows.push_back({data.FieldByName(QStringLiteral("Id"))->AsInteger(),
                                data.FieldByName(QStringLiteral("Name"))->AsString(),
                                data.FieldByName(QStringLiteral("Balance"))->AsCurrency().toDouble(),
                                data.FieldByName(QStringLiteral("City"))->AsString()});
            });
        return rows;
    }
};

Owners &Data()
{
    static Owners owners;
    return owners;
}

// Each line's text made as the report makes it (the amount with thousands and two decimals) and
// drawn into its box, left and vertically centred, as the report's text items are.
void BarePainter(const QString &pdf, const std::vector<PlainRow> &rows)
{
    QPdfWriter writer(pdf);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const double mm = 300 / 25.4;
    const auto box = [&](double top, double height, const QString &text) {
        painter.drawText(QRectF(10 * mm, top * mm, 190 * mm, height * mm), Qt::AlignLeft | Qt::AlignTop, text);
    };
    const int count = int(rows.size());
    const int pages = (count + kRowsPerPage - 1) / kRowsPerPage;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        box(10, 6, QStringLiteral("Owners"));
        for (int i = 0; i < kRowsPerPage && page * kRowsPerPage + i < count; ++i) {
            const PlainRow &row = rows[size_t(page * kRowsPerPage + i)];
            box(18 + 5 * i, 5,
                QStringLiteral("%1 %2 %3 %4")
                    .arg(QString::number(row.Id), row.Name, english.toString(row.Balance, 'f', 2), row.City));
        }
        box(279, 6, QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
}

void ReportToPdf()
{
    TReport report;
    report.LoadFromFile(Data().layout);
    report.SetDataSet(QStringLiteral("Owners"), &Data().data);
    if (!report.Prepare() || !report.ExportToPdf(Data().pdf))
        qFatal("%s", qPrintable(report.LastError()));
}

// One of each per iteration, so that both sides meet the same moment of the machine; the sizes of
// the two PDFs and their ratio beside.
void BM_ListToPdf_Report(benchmark::State &state)
{
    const std::vector<PlainRow> rows = Data().Rows();
    const QString bare = Data().pdf + QStringLiteral(".bare.pdf");
    SideBySide(state, ReportToPdf, [&] { BarePainter(bare, rows); });
    state.counters["ratio_goal"] = 1.5;
    const double reportSize = double(QFileInfo(Data().pdf).size());
    const double bareSize = double(QFileInfo(bare).size());
    state.counters["pdf_kb"] = reportSize / 1024;
    state.counters["bare_pdf_kb"] = bareSize / 1024;
    ReportRatio(state, "x_pdf_size", bareSize > 0 ? reportSize / bareSize : 0, 1.2);
}
BENCHMARK(BM_ListToPdf_Report)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
