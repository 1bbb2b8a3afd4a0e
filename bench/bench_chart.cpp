// Repaint of the plot at 1920 x 1080 with 9 channels of 10^4 to 10^7 readings each, beside the
// 16 ms frame budget (target_ms; ratio_to_frame is the median repaint over it, the target being
// <= 1 at 9 x 10^7 readings), and the same data drawn as one full polyline per
// channel for comparison. The level-of-detail index is built once per data set, not per
// frame: its build time for all channels is shown apart (index_build_ms). WidgetRepaint is the
// same plot on screen: the plot widget, inside a window, repainted into the window's backing
// store.
#include "support/bench_main.h"

#include "platform/chart/plot_painter.h"
#include "platform/ui/chart/plot_widget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

using namespace kalvix::chart;

namespace {

constexpr int kChannels = 9;
const QSize kFrame(1920, 1080);

PlotModel makeModel(int n)
{
    PlotModel m;
    m.setShape(kChannels, n);
    m.setAxisCount(2);
    m.axis(1).side = AxisSide::Right;
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 46000.0 + i / 1440.0;   // one reading a minute, shared by every channel
    for (int c = 0; c < kChannels; ++c) {
        QVector<float> y(n);
        for (int i = 0; i < n; ++i)
            y[i] = float(5 + c * 3 + 4 * std::sin(i / (300.0 + 40 * c)) + (i % 7) * 0.05);
        m.setSubsetData(c, x, y);
        m.setSubsetColour(c, QColor::fromHsv(c * 40, 255, 200));
        m.setSubsetAxis(c, c % 2);
        m.setSubsetLabel(c, QStringLiteral("CH%1").arg(c + 1));
    }
    m.title = QStringLiteral("Benchmark");
    m.legendShown = true;
    return m;
}

// A repaint's median and best time beside the 16 ms frame.
void frameCounters(benchmark::State& state, const std::vector<double>& ms)
{
    const BenchSpread spread = benchSpread(ms);
    state.counters["median_ms"] = spread.median;
    state.counters["best_ms"] = spread.low;
    state.counters["ratio_to_frame"] = spread.median / 16.0;
    state.counters["target_ms"] = 16.0;
}

void repaint(benchmark::State& state, int n)
{
    PlotModel m = makeModel(n);
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer build;
    build.start();
    for (int c = 0; c < kChannels; ++c)
        m.index(c);
    const double buildMs = build.nsecsElapsed() / 1e6;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        paint(p, QRectF(QPointF(0, 0), QSizeF(kFrame)), m);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    frameCounters(state, ms);
    state.counters["index_build_ms"] = buildMs;
    state.counters["points_per_channel"] = n;
}

void widgetRepaint(benchmark::State& state, int n)
{
    QWidget window;
    window.resize(kFrame + QSize(20, 20));
    auto* plot = new PlotWidget(&window);
    plot->setGeometry(QRect(QPoint(10, 10), kFrame));
    plot->model() = makeModel(n);
    for (int c = 0; c < kChannels; ++c)
        plot->model().index(c);
    plot->apply();
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        plot->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    frameCounters(state, ms);
    state.counters["points_per_channel"] = n;
}

// Every reading of every channel as one polyline: what painting costs without the index.
void naive(benchmark::State& state, int n)
{
    PlotModel m = makeModel(n);
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    const PlotGeometry g = layoutPlot(m, QRectF(QPointF(0, 0), QSizeF(kFrame)));
    std::vector<QPointF> line(static_cast<std::size_t>(n));
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setClipRect(g.plot);
        for (int c = 0; c < kChannels; ++c) {
            const Subset& s = m.subset(c);
            for (int i = 0; i < n; ++i)
                line[std::size_t(i)] = QPointF(g.xToPixel(s.x[i]), g.yToPixel(s.axis, s.y[i]));
            p.setPen(QPen(s.colour, 1));
            p.drawPolyline(line.data(), n);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["target_ms"] = 16.0;
    state.counters["points_per_channel"] = n;
}

int points(int full) { return benchSmoke() ? std::min(full, 2000) : full; }

void BM_Repaint_9x1e4(benchmark::State& s) { repaint(s, points(10000)); }
void BM_Repaint_9x1e5(benchmark::State& s) { repaint(s, points(100000)); }
void BM_Repaint_9x1e6(benchmark::State& s) { repaint(s, points(1000000)); }
void BM_Repaint_9x1e7(benchmark::State& s) { repaint(s, points(10000000)); }
void BM_WidgetRepaint_9x1e6(benchmark::State& s) { widgetRepaint(s, points(1000000)); }
void BM_WidgetRepaint_9x1e7(benchmark::State& s) { widgetRepaint(s, points(10000000)); }
void BM_NaivePolyline_9x1e4(benchmark::State& s) { naive(s, points(10000)); }
void BM_NaivePolyline_9x1e5(benchmark::State& s) { naive(s, points(100000)); }
void BM_NaivePolyline_9x1e6(benchmark::State& s) { naive(s, points(1000000)); }

} // namespace

BENCHMARK(BM_Repaint_9x1e4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_9x1e5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_9x1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_9x1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetRepaint_9x1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetRepaint_9x1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaivePolyline_9x1e4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaivePolyline_9x1e5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaivePolyline_9x1e6)->Unit(benchmark::kMillisecond);

KALVIX_BENCH_MAIN()
