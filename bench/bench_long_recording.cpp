// A long recording through the readings table: 9 channels x 129,000 readings (what a network
// logger holds), each step timed beside its baseline, the same step at 9 x 65,534 readings (the
// most rows the table held when it had a limit). The ratio full / baseline shows what the rows
// past the old limit cost; per_reading_ratio divides it by the ratio of the readings (1.97), so
// 1.0 means the step grows in step with the recording. Each line's label gives the build type
// and the number of cores the figures were taken with.
//
// - TableFill: the table as the graph window makes it from the plot: the readings copied per
//   channel and the running lethality columns of the nine temperature channels worked out.
// - TableCsv: the CSV export of that table (writeTableCsv with the table's row writer).
// - PdfReadingsPages: the graph report with every readings page: the table's texts taken as the
//   report command takes them, then the PDF file written.
#include "support/bench_main.h"

#include "graphs/exports/table_csv.h"
#include "graphs/table/graph_readings_table.h"
#include "graphs/table/readings_table.h"
#include "output/graph_pdf_report.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/ole_date.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <thread>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

constexpr int kChannels = 9;
constexpr int kOldRowLimit = 65534;

int fullReadings() { return benchSmoke() ? 2000 : 129000; }
int baselineReadings() { return benchSmoke() ? 1000 : kOldRowLimit; }
// A page of the report takes long under the sanitizers: the smoke run draws a few.
int pdfFullReadings() { return benchSmoke() ? 160 : fullReadings(); }
int pdfBaselineReadings() { return benchSmoke() ? 80 : baselineReadings(); }

// A recording's readings as the plot holds them: one reading a minute, nine channels of a
// sterilising cycle (50 to 125 degrees C), so lethality accumulates.
struct Recording {
    std::shared_ptr<QVector<double>> x;
    std::vector<QVector<float>> y;
};

Recording recording(int readings)
{
    Recording r;
    r.x = std::make_shared<QVector<double>>(readings);
    const double start = oledate::fromMoment(QDate(2026, 1, 5), QTime(8, 0));
    for (int i = 0; i < readings; ++i)
        (*r.x)[i] = oledate::addSeconds(start, qint64(i) * 60);
    for (int c = 0; c < kChannels; ++c) {
        QVector<float> y(readings);
        for (int i = 0; i < readings; ++i)
            y[i] = float(std::round((87.5 + 37.5 * std::sin(i / (90.0 + 7 * c))) * 100.0) / 100.0);
        r.y.push_back(std::move(y));
    }
    return r;
}

ReadingsTable fillTable(const Recording& r, bool lethality)
{
    std::vector<ReadingsColumn> columns;
    for (int c = 0; c < kChannels; ++c) {
        ReadingsColumn column;
        column.channel = c + 1;
        column.header = QStringLiteral("Channel %1").arg(c + 1);
        column.values = std::make_shared<QVector<float>>(r.y[std::size_t(c)]);
        column.lethality = lethality;
        column.maxRecordedDegC = 125;
        columns.push_back(std::move(column));
    }
    ReadingsLethality l;
    l.enabled = lethality;
    l.units = QStringLiteral("F0");
    ReadingsTable t(std::make_shared<QVector<double>>(*r.x), std::move(columns), l, QStringLiteral("Date/Time"), {});
    t.setDateTexts(std::make_shared<DateTimeTexts>());
    return t;
}

double msOf(const std::function<void()>& step)
{
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

double medianOf(int rounds, const std::function<double()>& once)
{
    std::vector<double> v;
    for (int i = 0; i < rounds; ++i)
        v.push_back(once());
    return benchSpread(v).median;
}

// The full recording's figure beside its baseline's, as counters and the label.
void report(benchmark::State& state, double fullMs, double baselineMs, int full = fullReadings(),
            int baseline = baselineReadings())
{
    const double ratio = baselineMs > 0 ? fullMs / baselineMs : 0;
    state.counters["readings_per_channel"] = full;
    state.counters["full_ms"] = fullMs;
    state.counters["baseline_ms"] = baselineMs;
    state.counters["ratio"] = ratio;
    state.counters["per_reading_ratio"] = ratio / (double(full) / baseline);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.SetLabel(std::string(KALVIX_BENCH_BUILD_TYPE) + ", " + std::to_string(std::thread::hardware_concurrency())
                   + " cores");
}

void BM_LongRecording_TableFill(benchmark::State& state)
{
    const Recording full = recording(fullReadings());
    const Recording base = recording(baselineReadings());
    double fullMs = 0, baselineMs = 0;
    for (auto _ : state) {
        baselineMs = medianOf(3, [&] { return msOf([&] { benchmark::DoNotOptimize(fillTable(base, true)); }); });
        fullMs = medianOf(3, [&] {
            int rows = 0;
            const double ms = msOf([&] { rows = fillTable(full, true).rowCount(); });
            if (rows != fullReadings())
                state.SkipWithError("the table does not hold every reading");
            return ms;
        });
    }
    report(state, fullMs, baselineMs);
}

const TableCsvTexts kTexts{"Exported", "Created", "Type", "Serial", "Readings", "End of file"};

double csvMs(const ReadingsTable& t, const QString& path, benchmark::State& state)
{
    TableCsvInput in;
    in.typeString = QStringLiteral("QM9000");
    in.serialNo = QStringLiteral("N00042");
    in.pointsPerChannel = t.rowCount();
    in.treeCaptions = {"Channel", "Max", "Min"};
    for (int c = 1; c <= kChannels; ++c)
        in.channelRows << QStringList{QStringLiteral("Channel %1").arg(c), "125.00", "50.00"};
    setCsvTable(in, t);
    return msOf([&] {
        QString error;
        if (writeTableCsv(path, in, kTexts, QLatin1Char(','), &error) != TableCsvWrite::Written)
            state.SkipWithError(error.toUtf8().constData());
    });
}

void BM_LongRecording_TableCsv(benchmark::State& state)
{
    const ReadingsTable full = fillTable(recording(fullReadings()), false);
    const ReadingsTable base = fillTable(recording(baselineReadings()), false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    double fullMs = 0, baselineMs = 0;
    for (auto _ : state) {
        baselineMs = medianOf(3, [&] { return csvMs(base, path, state); });
        fullMs = medianOf(3, [&] { return csvMs(full, path, state); });
    }
    // Every reading row is in the file: its last row starts with the last reading's number.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains("\n" + QByteArray::number(fullReadings()) + ","))
        state.SkipWithError("the export does not hold every reading");
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    report(state, fullMs, baselineMs);
}

output::GraphWindowSnapshot snapshot(const Recording& r)
{
    output::GraphWindowSnapshot w;
    const int readings = int(r.x->size());
    w.plot.setShape(kChannels, readings);
    w.plot.setAxisCount(1);
    for (int c = 0; c < kChannels; ++c) {
        w.plot.setSubsetData(c, *r.x, r.y[std::size_t(c)]);
        w.plot.setSubsetLabel(c, QStringLiteral("Channel %1").arg(c + 1));
        w.channelRows.push_back({{QStringLiteral("CH%1").arg(c + 1), QStringLiteral("Probe %1").arg(c + 1)},
                                 QColor::fromHsv(c * 40, 255, 200)});
    }
    w.treeRows = {QStringLiteral("Logger Type: QM9000"), QStringLiteral("Serial Number: 1"), QStringLiteral("Readings"),
                  QStringLiteral("Calibrated"), QStringLiteral("Manifest"), QStringLiteral("Sample Rate"),
                  QStringLiteral("Inputs"), QStringLiteral("CHANNELS")};
    for (int c = 0; c < kChannels; ++c)
        w.treeRows << QStringLiteral("CH%1").arg(c + 1);
    w.treeHeadings = {QString(), QStringLiteral("Description")};
    return w;
}

// The report as its command makes it: the table's texts taken, then the file written.
double pdfMs(output::GraphWindowSnapshot& w, const ReadingsTable& t, const QString& path, benchmark::State& state,
             int* pages)
{
    output::GraphReportContext ctx;
    ctx.title = QStringLiteral("Kalvix4 PDF");
    return msOf([&] {
        w.readingsTable = t.rows();
        const output::ReportOutcome out = output::writeGraphReport(w, ctx, path);
        if (!out.written)
            state.SkipWithError(out.error.toUtf8().constData());
        *pages = out.pages;
        w.readingsTable = {};
    });
}

void BM_LongRecording_PdfReadingsPages(benchmark::State& state)
{
    const Recording fullRecording = recording(pdfFullReadings());
    const Recording baseRecording = recording(pdfBaselineReadings());
    const ReadingsTable full = fillTable(fullRecording, false);
    const ReadingsTable base = fillTable(baseRecording, false);
    output::GraphWindowSnapshot fullWindow = snapshot(fullRecording);
    output::GraphWindowSnapshot baseWindow = snapshot(baseRecording);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    double fullMs = 0, baselineMs = 0;
    int fullPages = 0, basePages = 0;
    for (auto _ : state) {
        baselineMs = pdfMs(baseWindow, base, path, state, &basePages);
        fullMs = pdfMs(fullWindow, full, path, state, &fullPages);
    }
    // The readings pages of every reading: 80 rows a block.
    const int wantReadingPages = (pdfFullReadings() + output::kTableRowsPerBlock - 1) / output::kTableRowsPerBlock;
    if (fullPages < wantReadingPages)
        state.SkipWithError("the report does not hold every reading");
    state.counters["pages"] = fullPages;
    state.counters["baseline_pages"] = basePages;
    state.counters["pages_per_s"] = fullPages / (fullMs / 1e3);
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    report(state, fullMs, baselineMs, pdfFullReadings(), pdfBaselineReadings());
}

} // namespace

BENCHMARK(BM_LongRecording_TableFill)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongRecording_TableCsv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongRecording_PdfReadingsPages)->Unit(benchmark::kMillisecond)->Iterations(1);

KALVIX_BENCH_MAIN()
