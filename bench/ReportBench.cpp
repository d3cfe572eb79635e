// The report engine on a 10,000-row list: Prepare and export to PDF, beside the bare QPainter
// drawing of the same lines into a QPdfWriter with the same page breaks, one of each per
// iteration: the counters project_us, bare_us and their ratio.

#include "bench/BenchData.h"
#include "bench/BenchSideBySide.h"
#include "data/ClientDataSet.h"
#include "data/Provider.h"
#include "report/Report.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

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

    // The lines the report prints, made once for the bare drawing.
    QStringList Lines()
    {
        QStringList lines;
        for (int row = 0; row < data.RowCount(); ++row)
            data.WithRow(row, [&] {
                lines.append(QStringLiteral("%1 %2 %3 %4")
                                 .arg(data.FieldByName(QStringLiteral("Id"))->AsString(),
                                      data.FieldByName(QStringLiteral("Name"))->AsString(),
                                      data.FieldByName(QStringLiteral("Balance"))->AsString(),
                                      data.FieldByName(QStringLiteral("City"))->AsString()));
            });
        return lines;
    }
};

Owners &Data()
{
    static Owners owners;
    return owners;
}

void BarePainter(const QString &pdf, const QStringList &lines)
{
    QPdfWriter writer(pdf);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    painter.setFont(font);
    const double mm = 300 / 25.4;
    const int pages = (int(lines.size()) + kRowsPerPage - 1) / kRowsPerPage;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(10 * mm, 15 * mm), QStringLiteral("Owners"));
        for (int i = 0; i < kRowsPerPage && page * kRowsPerPage + i < lines.size(); ++i)
            painter.drawText(QPointF(10 * mm, (22 + 5 * i) * mm), lines[page * kRowsPerPage + i]);
        painter.drawText(QPointF(10 * mm, 283 * mm), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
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

// One of each per iteration, so that both sides meet the same moment of the machine.
void BM_ListToPdf_Report(benchmark::State &state)
{
    const QStringList lines = Data().Lines();
    const QString bare = Data().pdf + QStringLiteral(".bare.pdf");
    SideBySide(state, ReportToPdf, [&] { BarePainter(bare, lines); });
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
