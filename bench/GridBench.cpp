// Figures for the record, not a test: the data grid with a totals footer over 100,000 rows, against
// bare work of the same kind measured side by side in one run (offscreen): the item model alone,
// a plain QTableView over the same rows, the data set without a grid. The counters named x_...
// are the ratios (each with its goal beside it) and are the figures to compare; the times
// themselves depend on the machine.
// Run: bench_grid [--benchmark_filter=...]

#include "bench/BenchData.h"
#include "bench/BenchSideBySide.h"
#include "data/ClientDataSet.h"
#include "data/DataSetModel.h"
#include "data/Provider.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

constexpr int kRows = 100000;

const TDataPacket &Packet()
{
    static const TDataPacket packet = OwnersPacket(kRows, ftInteger);
    return packet;
}

class PacketProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &) override { return Packet(); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

struct Owners
{
    PacketProvider provider;
    TClientDataSet data;
    TDataSource source{&data};
    Owners()
    {
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
    }
};

// The same rows as plain texts behind a plain table model, for the bare QTableView.
class PlainModel : public QAbstractTableModel
{
public:
    PlainModel()
    {
        for (const QVariantList &row : Packet().Rows) {
            m_rows.push_back({row[0].toString(), row[1].toString(),
                              row[2].isValid() ? row[2].value<Money>().toString() : QString(), row[3].toString()});
        }
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_rows[size_t(index.row())][size_t(index.column())];
    }

private:
    std::vector<std::array<QString, 4>> m_rows;
};

// A shown window with a plain QTableView over PlainModel, the size of GridWindow's.
struct PlainTableWindow
{
    PlainModel model;
    QTableView view;

    PlainTableWindow()
    {
        view.setModel(&model);
        for (int column = 0; column < 4; ++column)
            view.setColumnWidth(column, 120);
        view.resize(640, 480);
        view.show();
        QCoreApplication::processEvents();
    }
    // The current row moved to `row` and shown, as the grid follows its data set's cursor.
    void MoveTo(int row)
    {
        const QModelIndex index = model.index(row, 0);
        view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.scrollTo(index);
        view.viewport()->repaint();
    }
};

// A shown window with the grid and its footer; the balance column is totalled.
struct GridWindow
{
    QWidget window;
    Tx11dbGrid *grid = new Tx11dbGrid(&window);
    Tx11dbGridFooter *footer = new Tx11dbGridFooter(&window);

    explicit GridWindow(TDataSource &source)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(footer);
        grid->SetDataSource(&source);
        grid->Set_Footer(footer);
        for (const char *name : {"Id", "Name", "Balance", "City"}) {
            TxGridColumn *column = grid->AddColumn();
            column->SetFieldName_a(QString::fromLatin1(name));
            column->SetFieldName_e(QString::fromLatin1(name));
            column->SetTitleCaption_e(QString::fromLatin1(name));
            column->SetWidth(120);
        }
        grid->Column(2)->SetTotalValue(true);
        window.resize(640, 480);
        window.show();
        QCoreApplication::processEvents();
    }
    void Paint()
    {
        grid->viewport()->repaint();
        footer->repaint();
    }
};

// Opening the data set under the shown grid (model, columns, footer totals, first paint) beside
// opening it under the model alone (x_model).
void BM_OpenInGrid(benchmark::State &state)
{
    Ratio ratio;
    for (auto _ : state) {
        double project = 0;
        {
            Owners owners;
            GridWindow window(owners.source);
            project = Seconds([&] {
                owners.data.Open();
                window.Paint();
            });
        }
        Owners owners;
        TDataSetModel model(&owners.source);
        const double bare = Seconds([&] { owners.data.Open(); });
        state.SetIterationTime(project);
        ratio.project += project;
        ratio.bare += bare;
    }
    ReportRatio(state, "x_model", ratio.Value(), 2);
}
BENCHMARK(BM_OpenInGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// From the first record to the last and back, painted, beside a plain QTableView over the same
// rows making the same moves and repaints (x_table_view).
void BM_ScrollToEnd(benchmark::State &state)
{
    Owners shown;
    GridWindow window(shown.source);
    shown.data.Open();
    PlainTableWindow plain;
    Ratio ratio;
    for (auto _ : state) {
        const double project = Seconds([&] {
            shown.data.Last();
            window.Paint();
            shown.data.First();
            window.Paint();
        });
        const double bare = Seconds([&] {
            plain.MoveTo(kRows - 1);
            plain.MoveTo(0);
        });
        state.SetIterationTime(project);
        ratio.project += project;
        ratio.bare += bare;
    }
    ReportRatio(state, "x_table_view", ratio.Value(), 1.2);
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A steady loop of edits: one balance edited and posted, kPosts times, with the grid and footer
// following each, beside the same loop on the data set without a grid (x_no_grid), the two loops
// in turn, each side first in every other iteration; and the footer's full re-sum of every row
// beside one post (x_full_sum). The time shown is one post's with the grid.
constexpr int kPosts = 500;

void BM_FooterAfterEdit(benchmark::State &state)
{
    Owners shown;
    GridWindow window(shown.source);
    shown.data.Open();
    shown.data.SetRecNo(kRows / 2);
    TField *balance = shown.data.FieldByName(QStringLiteral("Balance"));
    Owners alone;
    alone.data.Open();
    alone.data.SetRecNo(kRows / 2);
    TField *aloneBalance = alone.data.FieldByName(QStringLiteral("Balance"));
    Ratio toBare, toFull;
    qint64 step = 0;
    const auto posts = [&step](TDataSet &data, TField &field) {
        return Seconds([&] {
                   for (int i = 0; i < kPosts; ++i) {
                       data.Edit();
                       field.SetAsCurrency(Money(++step));
                       data.Post();
                   }
               })
            / kPosts;
    };
    bool projectFirst = true;
    for (auto _ : state) {
        double project = 0;
        if (projectFirst) {
            project = posts(shown.data, *balance);
            toBare.bare += posts(alone.data, *aloneBalance);
        } else {
            toBare.bare += posts(alone.data, *aloneBalance);
            project = posts(shown.data, *balance);
        }
        projectFirst = !projectFirst;
        const double full = Seconds([&] { window.footer->CalcFooterTotals(); });
        state.SetIterationTime(project);
        toBare.project += project;
        toFull.project += project;
        toFull.bare += full;
    }
    ReportRatio(state, "x_no_grid", toBare.Value(), 5);
    state.counters["x_full_sum"] = toFull.Value();
}
BENCHMARK(BM_FooterAfterEdit)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
