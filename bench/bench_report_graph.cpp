// Repaint of the report graph at 1920 x 1080: one ordinary log (16384 readings) and a long
// synthetic log (one million). The reference is the frame budget (target_ms, 16 ms); the
// one-off build of the trace's min/max index is shown beside it (index_build_ms).
#include "support/bench_main.h"

#include "reportgraph/report_graph_renderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cmath>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

struct Log {
    TagSetup setup;
    QVector<Tag_Reading> readings;
    GraphData data;
    Report_Graph_View view;
    GraphStats stats;

    explicit Log(int n)
    {
        setup.logger_type = 3;
        setup.Sample_Rate = 60 / 86400.0;
        setup.Start_DateTime = 46174.0;
        setup.Alarm_Max_Temperature = 8.0f;
        setup.Alarm_Max_Time = 1;
        setup.Alarm_Min_Temperature = 2.0f;
        setup.Alarm_Min_Time = 1;
        readings.reserve(n);
        for (int i = 0; i < n; ++i) {
            const qint32 v = qint32(5000 + 4000 * std::sin(i / 500.0) + (i % 7) * 50);
            readings.push_back({v, quint16(v > 8000 ? kHighAlarm : 0), setup.Start_DateTime + (i + 1) * setup.Sample_Rate});
        }
        setup.End_DateTime = readings.last().Reading_Time;
        data.setup = &setup;
        data.readings = &readings;
        QString error;
        loadView(view, setup, data, &error);
        stats = computeGraphStats(view, data);
    }
};

void repaint(benchmark::State& state, int n)
{
    Log log(n);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QStringList legend = legendLines(log.stats, log.data);
    // The min/max index is built once per download, not per frame: timed apart.
    QElapsedTimer build;
    build.start();
    traceIndexFor(log.data);
    const double buildMs = build.nsecsElapsed() / 1e6;
    for (auto _ : state) {
        QPainter p(&image);
        paintPlot(p, log.view, log.data, legend, {1920, 1080, false});
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["target_ms"] = 16.0;
    state.counters["index_build_ms"] = buildMs;
    state.counters["readings"] = n;
}

void BM_Repaint_16384(benchmark::State& state) { repaint(state, benchSmoke() ? 256 : 16384); }
void BM_Repaint_1M(benchmark::State& state) { repaint(state, benchSmoke() ? 1024 : 1000000); }

} // namespace

BENCHMARK(BM_Repaint_16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_1M)->Unit(benchmark::kMillisecond);

KALVIX_BENCH_MAIN()
