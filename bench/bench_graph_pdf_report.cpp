// The graph report of a 9-channel download of 10^5 readings with all its readings pages
// (1252 pages at 9 value columns), written to a PDF file: pages printed per second. The
// snapshot (plot, tree rows, table texts) is built once, as the window's command does before
// the report is drawn.
#include "support/bench_main.h"

#include "output/graph_pdf_report.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace kalvix;
using namespace kalvix::output;

namespace {

constexpr int kChannels = 9;

// Fills the plot first, then takes the table texts from it, so both show the same values. The
// table ends with readings + 1 rows, the first being the headings.
GraphWindowSnapshot download(int readings)
{
    GraphWindowSnapshot w;
    QVector<double> x(readings);
    for (int i = 0; i < readings; ++i)
        x[i] = 46000.0 + i / 1440.0;
    w.plot.setShape(kChannels, readings);
    w.plot.setAxisCount(1);
    w.readingsTable.reserve(readings + 1);
    QStringList headings{QStringLiteral("#"), QStringLiteral("Date/Time")};
    for (int c = 0; c < kChannels; ++c) {
        QVector<float> y(readings);
        for (int i = 0; i < readings; ++i)
            y[i] = float(5 + 3 * c + 4 * std::sin(i / (300.0 + 40 * c)));
        w.plot.setSubsetData(c, x, y);
        // Hues step by 40 from 0 to 320, which stays below 360 and keeps the nine colours
        // distinct. The channel row below repeats the same colour.
        w.plot.setSubsetColour(c, QColor::fromHsv(c * 40, 255, 200));
        w.plot.setSubsetLabel(c, QStringLiteral("CH%1").arg(c + 1));
        headings << QStringLiteral("CH%1").arg(c + 1);
        w.channelRows.push_back({{QStringLiteral("CH%1").arg(c + 1), QStringLiteral("Probe %1").arg(c + 1)},
                                 QColor::fromHsv(c * 40, 255, 200)});
    }
    w.readingsTable.push_back(headings);
    for (int i = 0; i < readings; ++i) {
        // The minute is padded to two digits and starts again after 59: i = 65 gives 09:05.
        QStringList row{QString::number(i + 1), QStringLiteral("07/05/2024 09:%1").arg(i % 60, 2, 10, QLatin1Char('0'))};
        // Reads back through the plot because each channel's y array was local to the loop above;
        // setSubsetData must therefore have run for all channels. Each row has 11 cells, matching
        // the headings.
        for (int c = 0; c < kChannels; ++c)
            row << QString::number(double(w.plot.y(c, i)), 'f', 2);
        w.readingsTable.push_back(row);
    }
    w.treeRows = {QStringLiteral("Logger Type: QM9000"), QStringLiteral("Serial Number: 1"), QStringLiteral("Readings"),
                  QStringLiteral("Calibrated"), QStringLiteral("Manifest"), QStringLiteral("Sample Rate"),
                  QStringLiteral("Inputs"), QStringLiteral("CHANNELS")};
    // Nine channel rows follow the eight fixed ones, 17 in all.
    for (int c = 0; c < kChannels; ++c)
        w.treeRows << QStringLiteral("CH%1").arg(c + 1);
    w.treeHeadings = {QString(), QStringLiteral("Description")};
    return w;
}

void BM_GraphReport_9x1e5(benchmark::State& state)
{
    const int readings = benchSmoke() ? 400 : 100000;
    const GraphWindowSnapshot w = download(readings);
    GraphReportContext ctx;
    ctx.title = QStringLiteral("Kalvix4 PDF");
    // The directory is deleted with its contents when dir goes out of scope, so the file size has
    // to be read before the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    int pages = 0;
    for (auto _ : state) {
        const ReportOutcome out = writeGraphReport(w, ctx, path);
        // A failed write marks the run as an error and leaves the loop, so pages keeps its earlier
        // value.
        if (!out.written) {
            state.SkipWithError(out.error.toUtf8().constData());
            break;
        }
        pages = out.pages;
    }
    state.counters["pages"] = pages;
    // kIsRate divides by the elapsed time, so the counter needs the total over all iterations.
    // Each one prints the same snapshot, hence pages times iterations.
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}

} // namespace

// One iteration is enough, as a single report already prints over a thousand pages outside smoke
// mode.
BENCHMARK(BM_GraphReport_9x1e5)->Unit(benchmark::kMillisecond)->Iterations(1);

KALVIX_BENCH_MAIN()
