// The report engine on a 10,000-row list: Prepare and export to PDF, beside the bare QPainter
// drawing of the same lines into a QPdfWriter with the same page breaks (each value formatted and
// each line drawn into its box), one of each per iteration: the counters project_us, bare_us and
// their ratio beside the goal, the same in processor time (cpu_ratio), and the two PDFs' sizes.
//
// In one process the bare side draws on a heap the report left with a hole of several MiB (its
// prepared pages, freed): the PDF writer's per-page buffers (64 KiB pieces beside two of 16 MiB)
// land there, while the report, whose pages are alive while it draws, takes them from the top of
// the heap, which is given back after every page and faulted in again. A bare painter alone in
// its process has no such hole either. So each side is also timed in a child process of its own,
// forked from the same warmed parent before either has drawn a whole list, five of each in turn:
// the counters with the prefix fresh_.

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
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 10000;
// A4 with 10 mm margins: 277 mm of which the page header and footer take 16; 5 mm a row.
constexpr int kRowsPerPage = 52;
// The report's wall time beside the bare painter's.
constexpr double kGoal = 1.3;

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
                                // Rounded as the report rounds money (half to even), so that
                                // both print the same digits.
                                data.FieldByName(QStringLiteral("Balance"))->AsCurrency().roundTo(2).toDouble(),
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
// drawn into its box, left and at the top, as the report's text items are by default.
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

// The processor time (user and system) this process has used, in microseconds.
double CpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The work's wall and processor time in microseconds.
struct Times
{
    double Wall = 0;
    double Cpu = 0;
};

template <class F>
Times TimesOf(F &&work)
{
    const double cpu = CpuMicros();
    const double wall = MicrosOf(work);
    return {wall, CpuMicros() - cpu};
}

// The work's times in a child process forked from this one, which starts from this process's
// heap and leaves nothing behind in it; zeros when the child failed.
template <class F>
Times TimesInChild(F &&work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const Times times = TimesOf(work);
        const bool written = write(pipeEnds[1], &times, sizeof times) == ssize_t(sizeof times);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    Times times;
    if (child < 0 || read(pipeEnds[0], &times, sizeof times) != ssize_t(sizeof times))
        times = {};
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? times : Times{};
}

// Medians of the sides' times and their ratios beside the goal, under the prefix.
void ReportTimes(benchmark::State &state, const std::string &prefix, const std::vector<Times> &project,
                 const std::vector<Times> &bare)
{
    const auto median = [](const std::vector<Times> &times, double Times::*part) {
        std::vector<double> values;
        for (const Times &t : times)
            values.push_back(t.*part);
        return Median(values);
    };
    const double wallP = median(project, &Times::Wall), wallB = median(bare, &Times::Wall);
    const double cpuP = median(project, &Times::Cpu), cpuB = median(bare, &Times::Cpu);
    state.counters[prefix + "project_us"] = wallP;
    state.counters[prefix + "bare_us"] = wallB;
    ReportRatio(state, prefix + "ratio", wallB > 0 ? wallP / wallB : 0, kGoal);
    state.counters[prefix + "project_cpu_us"] = cpuP;
    state.counters[prefix + "bare_cpu_us"] = cpuB;
    state.counters[prefix + "cpu_ratio"] = cpuB > 0 ? cpuP / cpuB : 0;
}

// Each side alone in a child of the same parent, which has warmed the fonts and the PDF writer on
// one page and has drawn no full list yet (this benchmark runs first): five of each, in turn.
void BM_ListToPdf_FreshProcess(benchmark::State &state)
{
    const std::vector<PlainRow> rows = Data().Rows();
    const QString bare = Data().pdf + QStringLiteral(".bare.pdf");
    BarePainter(bare, std::vector<PlainRow>(rows.begin(), rows.begin() + kRowsPerPage));
    std::vector<Times> project, bareTimes;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            if (round % 2 == 0)
                project.push_back(TimesInChild(ReportToPdf));
            bareTimes.push_back(TimesInChild([&] { BarePainter(bare, rows); }));
            if (round % 2 == 1)
                project.push_back(TimesInChild(ReportToPdf));
        }
        state.SetIterationTime(Median([&] {
                                   std::vector<double> walls;
                                   for (const Times &t : project)
                                       walls.push_back(t.Wall);
                                   return walls;
                               }())
                               / 1e6);
    }
    ReportTimes(state, "fresh_", project, bareTimes);
}
BENCHMARK(BM_ListToPdf_FreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One of each per iteration, in turn, so that both sides meet the same moment of the machine; the
// sizes of the two PDFs and their ratio beside.
void BM_ListToPdf_Report(benchmark::State &state)
{
    const std::vector<PlainRow> rows = Data().Rows();
    const QString bare = Data().pdf + QStringLiteral(".bare.pdf");
    std::vector<Times> project, bareTimes;
    SideBySide(
        state, [&] { project.push_back(TimesOf(ReportToPdf)); },
        [&] { bareTimes.push_back(TimesOf([&] { BarePainter(bare, rows); })); });
    ReportTimes(state, "", project, bareTimes);
    const double reportSize = double(QFileInfo(Data().pdf).size());
    const double bareSize = double(QFileInfo(bare).size());
    state.counters["pdf_kb"] = reportSize / 1024;
    state.counters["bare_pdf_kb"] = bareSize / 1024;
    ReportRatio(state, "x_pdf_size", bareSize > 0 ? reportSize / bareSize : 0, 1.2);
}
BENCHMARK(BM_ListToPdf_Report)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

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
