// The cursor calculations and the readings table over 9 channels of 10^6 readings: lethality
// and time above between cursors at the two ends, Range_Statistics of every channel, and
// building the readings table (its lethality and sum columns worked out, the first screen of
// cells made). Each is shown beside one plain pass over the same values (one_pass_ms).
#include "support/bench_main.h"

#include "graphs/channel_rows.h"
#include "graphs/cursors/cursor_calc.h"
#include "graphs/table/readings_table.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>
#include <vector>

using namespace kalvix::graphs;

namespace {

constexpr int kChannels = 9;

struct Data {
    std::shared_ptr<QVector<double>> x = std::make_shared<QVector<double>>();
    std::vector<std::shared_ptr<QVector<float>>> y;
};

int readings() { return benchSmoke() ? 2000 : 1000000; }

const Data& data()
{
    static const Data d = [] {
        Data out;
        const int n = readings();
        out.x->resize(n);
        for (int i = 0; i < n; ++i)
            (*out.x)[i] = 46000.0 + i / 1440.0;
        for (int c = 0; c < kChannels; ++c) {
            auto y = std::make_shared<QVector<float>>(n);
            for (int i = 0; i < n; ++i)
                (*y)[i] = float(100 + 25 * std::sin(i / (500.0 + 30 * c)) + c);
            out.y.push_back(y);
        }
        return out;
    }();
    return d;
}

// One pass over every value of every channel: the floor the calculations are measured against.
double onePassMs()
{
    QElapsedTimer t;
    t.start();
    double sum = 0;
    for (const auto& y : data().y)
        for (float v : *y)
            sum += v;
    benchmark::DoNotOptimize(sum);
    return t.nsecsElapsed() / 1e6;
}

void BM_CursorLethalityAndTimeAbove(benchmark::State& state)
{
    const Data& d = data();
    std::vector<CursorTrace> traces;
    for (const auto& y : d.y)
        traces.push_back({y.get(), true, 200, false});
    const double t1 = d.x->first();
    const double t2 = d.x->last();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lethalityBetweenCursors(*d.x, t1, t2, traces, 1.0, {10, 90, 121.11}));
        benchmark::DoNotOptimize(timeAboveBetweenCursors(*d.x, t1, t2, traces, 1.0, 110));
    }
    state.counters["one_pass_ms"] = onePassMs();
}

void BM_RangeStatistics(benchmark::State& state)
{
    const Data& d = data();
    StatsSettings s;
    s.calcEnabled = true;
    for (auto _ : state)
        for (const auto& y : d.y)
            benchmark::DoNotOptimize(Range_Statistics(*y, 0, int(y->size()) - 1, true, 1.0, false, s));
    state.counters["one_pass_ms"] = onePassMs();
}

void BM_OpenReadingsTable(benchmark::State& state)
{
    const Data& d = data();
    ReadingsLethality l{true, 0, 121.11, 10, 90, QStringLiteral("F0")};
    for (auto _ : state) {
        std::vector<ReadingsColumn> columns;
        for (int c = 0; c < kChannels; ++c) {
            ReadingsColumn col;
            col.channel = c + 1;
            col.header = QStringLiteral("CH%1").arg(c + 1);
            col.values = d.y[std::size_t(c)];
            col.lethality = c < 4;
            col.maxRecordedDegC = 130;
            col.counter = c == 8;
            columns.push_back(std::move(col));
        }
        ReadingsTable table(d.x, std::move(columns), l, QStringLiteral("Date/Time"),
                            [](double day) { return QString::number(day, 'f', 5); });
        // The first screen of a view: 40 rows of every column.
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < table.columnCount(); ++c)
                benchmark::DoNotOptimize(table.cell(r, c));
    }
    state.counters["one_pass_ms"] = onePassMs();
}

} // namespace

BENCHMARK(BM_CursorLethalityAndTimeAbove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenReadingsTable)->Unit(benchmark::kMillisecond);

KALVIX_BENCH_MAIN()
