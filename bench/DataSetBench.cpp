// Figures for the record, not a test: the cost of the client data set against the same work done
// on a plain std::vector of the rows (a walk, a scan, building a hash and looking a key up in it,
// a sort), measured side by side in one run. The counters named x_... are the ratios (data set time over
// bare time) and are the figures to compare; the times themselves depend on the machine.
// Run: bench_dataset [--benchmark_filter=...]

#include "bench/BenchData.h"
#include "bench/BenchSideBySide.h"
#include "data/ClientDataSet.h"
#include "data/FieldValue.h"
#include "data/Provider.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRows = 100000;
// Locates timed together once the index is there: one alone is too short to time.
constexpr int kLookups = 2000;

struct PlainRow
{
    int Id;
    QString Name;
    Money Balance;
    QString City;
};

const TDataPacket &Packet()
{
    static const TDataPacket packet = OwnersPacket(kRows, ftInteger);
    return packet;
}

const QByteArray &PacketJson()
{
    static const QByteArray json = Packet().ToJson();
    return json;
}

const std::vector<PlainRow> &PlainRows()
{
    static const std::vector<PlainRow> rows = [] {
        std::vector<PlainRow> out;
        out.reserve(kRows);
        for (const QVariantList &row : Packet().Rows)
            out.push_back({row[0].toInt(), row[1].toString(), row[2].value<Money>(), row[3].toString()});
        return out;
    }();
    return rows;
}

// The walk's bare rows: the three fields the walks read, and nothing more.
struct WalkRow
{
    int Id;
    Money Balance;
    QString City;
};

const std::vector<WalkRow> &WalkRows()
{
    static const std::vector<WalkRow> rows = [] {
        std::vector<WalkRow> out;
        out.reserve(kRows);
        for (const PlainRow &row : PlainRows())
            out.push_back({row.Id, row.Balance, row.City});
        return out;
    }();
    return rows;
}

class PacketProvider : public IDataProvider
{
public:
    TDataPacket GetRecords(const QString &) override { return Packet(); }
    TApplyResult ApplyUpdates(const QString &, const TDelta &, int) override { return {}; }
};

struct OpenDataSet
{
    PacketProvider provider;
    TClientDataSet data;
    OpenDataSet()
    {
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
        data.Open();
    }
};

void BM_OpenFromPacket(benchmark::State &state)
{
    PacketProvider provider;
    for (auto _ : state) {
        TClientDataSet data;
        data.SetProvider(&provider);
        data.SetProviderName(QStringLiteral("Owners"));
        data.Open();
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OpenFromPacket)->Unit(benchmark::kMillisecond);

void BM_LoadFromJson(benchmark::State &state)
{
    state.counters["bytes"] = double(PacketJson().size());
    for (auto _ : state) {
        TClientDataSet data;
        data.LoadFromBytes(PacketJson());
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadFromJson)->Unit(benchmark::kMillisecond);

// Every row once, reading an integer, an amount and a text, beside the same loop over a vector of
// rows of those three fields. The time shown is the data set's; x_vector is the ratio of the two sides' medians over
// the iterations, so that a walk another process cut into does not move it.
template <class Project, class Bare>
void RunWalk(benchmark::State &state, Project readRow, Bare readPlainRow)
{
    OpenDataSet open;
    TDataSet &data = open.data;
    TField *id = data.FieldByName(QStringLiteral("Id"));
    TField *balance = data.FieldByName(QStringLiteral("Balance"));
    TField *city = data.FieldByName(QStringLiteral("City"));
    const std::vector<WalkRow> &rows = WalkRows();
    std::vector<double> projectTimes;
    std::vector<double> bareTimes;
    bool projectFirst = true;
    for (auto _ : state) {
        const auto project = [&] {
            return Seconds([&] {
                // The data set and its fields held in locals of the loop, as a screen's loop holds
                // them: read through the captured references, every row would first fetch them
                // again (the calls out of the loop may change what a reference points at), work
                // the bare loop, whose vector's bounds are taken once, does not do.
                TDataSet &walked = data;
                const TField &idField = *id;
                const TField &balanceField = *balance;
                const TField &cityField = *city;
                qsizetype size = 0;
                for (walked.First(); !walked.Eof(); walked.Next())
                    size += readRow(idField, balanceField, cityField);
                benchmark::DoNotOptimize(size);
            });
        };
        const auto bare = [&] {
            return Seconds([&] {
                qsizetype size = 0;
                for (const WalkRow &row : rows)
                    size += readPlainRow(row);
                benchmark::DoNotOptimize(size);
            });
        };
        double projectTime = 0;
        if (projectFirst) {
            projectTime = project();
            bareTimes.push_back(bare());
        } else {
            bareTimes.push_back(bare());
            projectTime = project();
        }
        projectFirst = !projectFirst;
        state.SetIterationTime(projectTime);
        projectTimes.push_back(projectTime);
    }
    const double bareMedian = Median(bareTimes);
    ReportRatio(state, "x_vector", bareMedian > 0 ? Median(projectTimes) / bareMedian : 0, 4);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The text a screen reads of each field and keeps: AsString (as editors and reports take it) or
// DisplayText (as a grid shows it, no display format set), beside the vector's values turned into
// the same texts.
template <class Text>
void BM_WalkText(benchmark::State &state, Text text)
{
    RunWalk(
        state,
        [text](const TField &id, const TField &balance, const TField &city) {
            const QString idText = text(id);
            const QString balanceText = text(balance);
            const QString cityText = text(city);
            return idText.size() + balanceText.size() + cityText.size();
        },
        [](const WalkRow &row) {
            return QString::number(row.Id).size() + row.Balance.toString().size() + QString(row.City).size();
        });
}
BENCHMARK_CAPTURE(BM_WalkText, AsString, [](const TField &field) { return field.AsString(); })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_WalkText, DisplayText, [](const TField &field) { return field.DisplayText(); })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);

// The reads the screens make of a row, each taken as a screen takes it (a text read where it is
// stored, not kept), beside the same members read from the vector's rows; held to 4x.
void BM_WalkTyped(benchmark::State &state)
{
    RunWalk(
        state,
        [](const TField &idField, const TField &balanceField, const TField &cityField) {
            const int id = idField.AsInteger();
            const Money balance = balanceField.AsCurrency();
            const QString &city = cityField.AsString();
            return qsizetype(id) + qsizetype(balance.raw() & 1) + city.size();
        },
        [](const WalkRow &row) {
            const int id = row.Id;
            const Money balance = row.Balance;
            const QString &city = row.City;
            return qsizetype(id) + qsizetype(balance.raw() & 1) + city.size();
        });
}
BENCHMARK(BM_WalkTyped)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// What Locate on one field is measured against: the same key conversion and work on the vector.
struct LocateCase
{
    QString field;
    TLocateOptions options;
    // The key the first two locates look for (the last row's), and the keys of the timed batch.
    QVariant lastKey;
    std::vector<QVariant> keys;
    // The bare work: a scan for a key, building the hash of every row's key, and a lookup in it
    // keyed by the located variant's value that moves a cursor.
    std::function<int(const QVariant &)> scan;
    std::function<void()> build;
    std::function<int(const QVariant &)> lookup;
};

// Per iteration, on a freshly opened data set: the first Locate on the field beside a vector scan
// (x_scan), the second beside building an std::unordered_map of the keys (x_build), and a batch
// of later ones beside hash lookups (x_lookup). The time shown is the data set's, all three.
void RunLocate(benchmark::State &state, const LocateCase &c)
{
    Ratio scan, build, lookup;
    for (auto _ : state) {
        OpenDataSet open;
        TDataSet &data = open.data;
        double project = 0;
        const auto locate = [&](const QVariant &key) {
            if (!data.Locate(c.field, key, c.options))
                state.SkipWithError("key not found");
        };
        const double first = Seconds([&] { locate(c.lastKey); });
        scan.project += first;
        scan.bare += Seconds([&] { benchmark::DoNotOptimize(c.scan(c.lastKey)); });
        const double second = Seconds([&] { locate(c.lastKey); });
        build.project += second;
        build.bare += Seconds(c.build);
        const double later = Seconds([&] {
            for (const QVariant &key : c.keys)
                locate(key);
        });
        lookup.project += later;
        lookup.bare += Seconds([&] {
            for (const QVariant &key : c.keys)
                benchmark::DoNotOptimize(c.lookup(key));
        });
        project = first + second + later;
        state.SetIterationTime(project);
    }
    state.counters["x_scan"] = scan.Value();
    state.counters["x_build"] = build.Value();
    ReportRatio(state, "x_lookup", lookup.Value(), 10);
}

std::vector<QVariant> BatchKeys(const std::function<QVariant(int)> &keyOfRow)
{
    std::vector<QVariant> keys;
    for (int i = 0; i < kLookups; ++i)
        keys.push_back(keyOfRow(int((qint64(i) * 7919) % kRows)));
    return keys;
}

void BM_LocateKey(benchmark::State &state)
{
    const std::vector<PlainRow> &rows = PlainRows();
    std::unordered_map<int, int> index;
    int cursor = 0;
    const QString fieldName = QStringLiteral("Id");
    const QString typeName = QStringLiteral("Integer");
    LocateCase c;
    c.field = fieldName;
    c.options = 0;
    c.lastKey = kRows;
    c.keys = BatchKeys([](int row) { return QVariant(row + 1); });
    c.scan = [&](const QVariant &key) {
        const int id = ConvertFieldValue(key, QMetaType::Int, fieldName, typeName).toInt();
        for (int row = 0; row < int(rows.size()); ++row) {
            if (rows[row].Id == id)
                return cursor = row;
        }
        return -1;
    };
    c.build = [&] {
        index.clear();
        for (int row = 0; row < int(rows.size()); ++row)
            index.emplace(rows[row].Id, row);
    };
    c.lookup = [&](const QVariant &key) {
        const auto it = index.find(key.toInt());
        return cursor = it == index.end() ? cursor : it->second;
    };
    RunLocate(state, c);
}
BENCHMARK(BM_LocateKey)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_LocateNameCaseInsensitive(benchmark::State &state)
{
    const std::vector<PlainRow> &rows = PlainRows();
    std::unordered_map<QString, int> index;
    int cursor = 0;
    const QString fieldName = QStringLiteral("Name");
    const QString typeName = QStringLiteral("String");
    LocateCase c;
    c.field = fieldName;
    c.options = loCaseInsensitive;
    c.lastKey = QStringLiteral("OWNER %1").arg(kRows);
    c.keys = BatchKeys([](int row) { return QVariant(QStringLiteral("OWNER %1").arg(row + 1)); });
    c.scan = [&](const QVariant &key) {
        const QString name = ConvertFieldValue(key, QMetaType::QString, fieldName, typeName).toString();
        for (int row = 0; row < int(rows.size()); ++row) {
            if (rows[row].Name.compare(name, Qt::CaseInsensitive) == 0)
                return cursor = row;
        }
        return -1;
    };
    c.build = [&] {
        index.clear();
        for (int row = 0; row < int(rows.size()); ++row)
            index.emplace(rows[row].Name.toCaseFolded(), row);
    };
    c.lookup = [&](const QVariant &key) {
        const auto it = index.find(key.toString().toCaseFolded());
        return cursor = it == index.end() ? cursor : it->second;
    };
    RunLocate(state, c);
}
BENCHMARK(BM_LocateNameCaseInsensitive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Sorting the rows shown by one text field (case-insensitive, nulls first) from their natural order,
// beside std::stable_sort of the vector's rows with the same comparison (x_stable_sort). The
// time shown is the data set's.
void RunSort(benchmark::State &state, const QString &field, QString PlainRow::*member)
{
    OpenDataSet open;
    TDataSet &data = open.data;
    const std::vector<PlainRow> &rows = PlainRows();
    const auto less = [member](const PlainRow *a, const PlainRow *b) {
        const QString &x = a->*member;
        const QString &y = b->*member;
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        return x.compare(y, Qt::CaseInsensitive) < 0;
    };
    Ratio ratio;
    for (auto _ : state) {
        const double project = Seconds([&] { data.SetIndexFieldNames(field); });
        const double bare = Seconds([&] {
            std::vector<const PlainRow *> order;
            order.reserve(rows.size());
            for (const PlainRow &row : rows)
                order.push_back(&row);
            std::stable_sort(order.begin(), order.end(), less);
            benchmark::DoNotOptimize(order.data());
        });
        data.SetIndexFieldNames(QString());
        state.SetIterationTime(project);
        ratio.project += project;
        ratio.bare += bare;
    }
    ReportRatio(state, "x_stable_sort", ratio.Value(), 2);
}

void BM_SortByName(benchmark::State &state)
{
    RunSort(state, QStringLiteral("Name"), &PlainRow::Name);
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SortByCity(benchmark::State &state)
{
    RunSort(state, QStringLiteral("City"), &PlainRow::City);
}
BENCHMARK(BM_SortByCity)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
