// The overlay graph over 4 stored downloads of 4 channels and 250 000 readings each: loading
// them onto one plot, one move of the time-shift bar (every X value of the plot read and
// written once) and the values at the mouse (a search in every file, as on each mouse move).
// Each is shown beside one plain pass over the same values (one_pass_ms).
#include "support/bench_main.h"

#include "graphs/overlay/overlay_document.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>
#include <vector>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

constexpr int kFiles = 4;
constexpr int kChannels = 4;
constexpr double kMinute = 1.0 / 1440.0;

int readings() { return benchSmoke() ? 2000 : 250000; }

struct Downloads {
    std::vector<std::shared_ptr<DataSet>> sets;
    TraceDataArray traces;
};

// File f starts f weeks after the first, one reading a minute.
const Downloads& downloads()
{
    static const Downloads d = [] {
        Downloads out;
        const int n = readings();
        for (int f = 0; f < kFiles; ++f) {
            const double start = 46000.0 + 7 * f;
            iButton_Class b;
            b.TypeString = QStringLiteral("BENCH LOGGER");
            b.Serial_No = QStringLiteral("BENCH%1").arg(f);
            iButton_Log_Params_Class p;
            p.Sample_Rate = kMinute;
            p.Start_Time_Stamp = start;
            p.Readings = n;
            b.Log_Params = p;
            TraceRecord t = TraceRecord::empty();
            t.XData.resize(n);
            for (int i = 0; i < n; ++i)
                t.XData[i] = start + i * kMinute;
            for (int c = 1; c <= kChannels; ++c) {
                Graph_Information g;
                g.GraphScale = c % 2 == 1 ? 0 : 1;
                g.YaxisIndex = Byte(c % 2 == 1 ? 1 : 2);
                g.ShowOnGraph = true;
                b.Graph_Info.add(g, channelKey(c));
                auto& y = t.y(c);
                y.resize(n);
                for (int i = 0; i < n; ++i)
                    y[i] = float(20 + 5 * std::sin(i / (300.0 + 40 * c)) + f);
            }
            out.sets.push_back(std::make_shared<DataSet>(std::move(b)));
            out.traces.push_back(std::move(t));
        }
        return out;
    }();
    return d;
}

OverlayEnvironment environment()
{
    OverlayEnvironment e;
    e.texts = [](const QString&, const QString& key) { return key; };
    e.temperatureUnit = QStringLiteral("C");
    e.dateTimeText = [](double day) { return QString::number(day, 'f', 5); };
    return e;
}

// The data sets are shared with the loaded document, whose load writes their subsets: each
// load gets copies.
std::vector<std::shared_ptr<DataSet>> copies()
{
    std::vector<std::shared_ptr<DataSet>> out;
    for (const auto& s : downloads().sets)
        out.push_back(std::make_shared<DataSet>(*s));
    return out;
}

// One pass over every reading of every file: the floor the steps are measured against.
double onePassMs()
{
    QElapsedTimer t;
    t.start();
    double sum = 0;
    for (const TraceRecord& r : downloads().traces) {
        for (double x : r.XData)
            sum += x;
        for (int c = 1; c <= kChannels; ++c)
            for (float v : r.y(c))
                sum += v;
    }
    benchmark::DoNotOptimize(sum);
    return t.nsecsElapsed() / 1e6;
}

void BM_OverlayLoad(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TraceDataArray traces = downloads().traces;
        auto sets = copies();
        state.ResumeTiming();
        chart::PlotModel plot;
        OverlayDocument doc(plot);
        doc.load(std::move(sets), traces, environment());
        benchmark::DoNotOptimize(plot.pointsPerSubset());
    }
    state.counters["one_pass_ms"] = onePassMs();
}

void BM_OverlayShiftOneFile(benchmark::State& state)
{
    chart::PlotModel plot;
    OverlayDocument doc(plot);
    TraceDataArray traces = downloads().traces;
    doc.load(copies(), traces, environment());
    int minutes = 0;
    for (auto _ : state) {
        minutes = minutes >= 59 ? -59 : minutes + 1;
        doc.setCounter(2, ShiftUnit::Minutes, minutes);
    }
    state.counters["one_pass_ms"] = onePassMs();
}

void BM_OverlayValuesAtTheMouse(benchmark::State& state)
{
    chart::PlotModel plot;
    OverlayDocument doc(plot);
    TraceDataArray traces = downloads().traces;
    doc.load(copies(), traces, environment());
    const double first = 46000.0;
    const double span = 7.0 * kFiles;
    int step = 0;
    for (auto _ : state) {
        // The mouse sweeps the plot in 1000 steps.
        doc.valuesAtCursor(first + span * (step % 1000) / 1000.0);
        ++step;
    }
}

} // namespace

BENCHMARK(BM_OverlayLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayShiftOneFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayValuesAtTheMouse)->Unit(benchmark::kMicrosecond);

KALVIX_BENCH_MAIN()
