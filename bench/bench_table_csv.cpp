// CSV export of a multi-channel reading table of 9 channels x 10^6 readings (one row per
// reading: number, date/time and nine values), against a plain buffered write of the same
// bytes. Both figures are MB/s of the file written; the export should reach at least half the
// plain write (ratio_to_plain_write >= 0.5). The export flushes its temporary file to disk before
// it replaces the old one, so the plain write is timed both ways: ratio_to_plain_write against a
// plain write flushed to disk the same way (like for like), ratio_to_unflushed_write against one
// left in the page cache.
//
// ReadingsTable is the export as the program makes it: the graph window's reading table over
// the recording (every reading a row), dates and numbers as the table shows them. Its
// AllDigits variant holds readings with all the digits a single carries, from 0.001 to 10^7,
// in 2- and 6-decimal columns: the texts are then worked out from the readings' own digits
// far more often than for readings of a few decimals.
// The other two write 10^6 rows from stand-in sources and measure the file writing itself: the
// cells variant hands out ready-made cell texts, the row-bytes variant formats the values
// straight into the file's bytes with std::to_chars.
// The Rows variants time the work of the cells alone: the reading rows of the ReadingsTable
// exports made one after another by one thread into memory, as one of the export's threads
// makes them, without the file (MB of rows per second, and the time of a row).
#include "support/bench_main.h"

#include "graphs/exports/table_csv.h"
#include "graphs/table/graph_readings_table.h"
#include "graphs/table/readings_table.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/ole_date.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

constexpr int kChannels = 9;

int readings() { return benchSmoke() ? 2000 : 1000000; }

// Cell texts as the table holds them: short number texts, shared like the grid's items.
TableCsvInput table(int rows)
{
    static std::vector<QString> values;
    static std::vector<QString> dates;
    if (values.empty()) {
        for (int i = 0; i < 1000; ++i)
            values.push_back(QString::number(-20.0 + i * 0.05, 'f', 2));
        for (int i = 0; i < 1440; ++i)
            dates.push_back(QStringLiteral("14/12/2026 %1:%2:00").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
    }
    TableCsvInput in;
    in.typeString = QStringLiteral("QM9000");
    in.serialNo = QStringLiteral("N00042");
    in.pointsPerChannel = rows;
    in.treeCaptions = {"Channel", "Max", "Min"};
    for (int c = 1; c <= kChannels; ++c)
        in.channelRows << QStringList{QStringLiteral("CH%1").arg(c), "30.00", "-20.00"};
    in.tableRowCount = rows + 1;
    in.tableColumnCount = kChannels + 2;
    in.tableCell = [](int row, int column) -> QString {
        if (row == 0)
            return column == 0 ? QStringLiteral("No.") : column == 1 ? QStringLiteral("Date/Time") : QStringLiteral("CH%1").arg(column - 1);
        if (column == 0)
            return QString::number(row);
        if (column == 1)
            return dates[std::size_t(row % 1440)];
        return values[std::size_t((row * 7 + column * 13) % 1000)];
    };
    return in;
}

// The same table with its reading rows formatted from arrays of values, as a row source does.
TableCsvInput tableWithRowBytes(int rows)
{
    static std::vector<double> values;
    static std::vector<int> minutes;
    TableCsvInput in = table(rows);
    if (int(values.size()) != rows * kChannels) {
        values.resize(std::size_t(rows) * kChannels);
        minutes.resize(std::size_t(rows));
        for (int r = 1; r <= rows; ++r) {
            minutes[std::size_t(r - 1)] = r % 1440;
            for (int c = 0; c < kChannels; ++c)
                values[std::size_t(r - 1) * kChannels + std::size_t(c)] = -20.0 + ((r * 7 + (c + 2) * 13) % 1000) * 0.05;
        }
    }
    in.tableRowBytes = [](int row, QChar, QByteArray& out) {
        char buf[64];
        const qsizetype at = out.size();
        out.resize(at + 16 + 20 + kChannels * 24);
        char* p = out.data() + at;
        p = std::to_chars(p, p + 16, row).ptr;
        *p++ = ',';
        const int m = minutes[std::size_t(row - 1)];
        std::memcpy(p, "14/12/2026 ", 11);
        p += 11;
        *p++ = char('0' + m / 600);
        *p++ = char('0' + m / 60 % 10);
        *p++ = ':';
        *p++ = char('0' + m % 60 / 10);
        *p++ = char('0' + m % 10);
        std::memcpy(p, ":00,", 4);
        p += 4;
        const double* v = values.data() + std::size_t(row - 1) * kChannels;
        for (int c = 0; c < kChannels; ++c) {
            char* e = std::to_chars(buf, buf + sizeof buf, v[c], std::chars_format::fixed, 2).ptr;
            std::memcpy(p, buf, std::size_t(e - buf));
            p += e - buf;
            *p++ = ',';
        }
        out.resize(p - out.constData());
    };
    // The formatting keeps no state: every thread can share it.
    in.newTableRowBytes = [f = in.tableRowBytes] { return f; };
    return in;
}

// The export as the multi-channel graph window makes it: its reading table over a recording of
// nine channels, one reading every 10 s, dates in the user's locale and numbers trimmed as the
// table shows them.
TableCsvInput readingsTableInput(int readingCount, bool allDigits = false)
{
    auto x = std::make_shared<QVector<double>>(readingCount);
    const double start = oledate::fromMoment(QDate(2026, 12, 14), QTime(8, 0));
    for (int i = 0; i < readingCount; ++i)
        (*x)[i] = oledate::addSeconds(start, qint64(i) * 10);
    std::vector<ReadingsColumn> columns;
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    for (int c = 1; c <= kChannels; ++c) {
        auto values = std::make_shared<QVector<float>>(readingCount);
        for (int i = 0; i < readingCount; ++i) {
            if (allDigits) {
                // Spread evenly over the decades from 10^-3 to 10^7, either sign.
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                const double unit = double(seed >> 11) * 0x1p-53;
                (*values)[i] = float((seed & 1 ? -1.0 : 1.0) * std::pow(10.0, -3.0 + 10.0 * unit));
            } else {
                (*values)[i] = float(-20.0 + ((i * 7 + c * 13) % 1000) * 0.05 + c * 0.001);
            }
        }
        ReadingsColumn column;
        column.decimals = allDigits && c >= 5 && c <= 8 ? 6 : 2;
        column.channel = c;
        column.header = QStringLiteral("Channel %1").arg(c);
        column.values = std::move(values);
        columns.push_back(std::move(column));
    }
    ReadingsTable t(std::move(x), std::move(columns), ReadingsLethality{}, QStringLiteral("Date/Time"), {});
    t.setDateTexts(std::make_shared<DateTimeTexts>());
    TableCsvInput in = table(1);
    in.pointsPerChannel = readingCount;
    setCsvTable(in, t);
    return in;
}

const TableCsvTexts kTexts{"Exported", "Created", "Type", "Serial", "Readings", "End of file"};

double fileMb(const QString& path) { return QFile(path).size() / 1e6; }

// Seconds to write bytes to a new file 1 MB at a time, flushed to disk before closing or not.
double plainWriteSeconds(const QString& path, const QByteArray& bytes, bool flushToDisk)
{
    QElapsedTimer t;
    t.start();
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    for (qsizetype at = 0; at < bytes.size(); at += 1 << 20)
        out.write(bytes.constData() + at, std::min<qsizetype>(1 << 20, bytes.size() - at));
    out.flush();
    if (flushToDisk)
        ::fsync(out.handle());
    out.close();
    return t.nsecsElapsed() / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round times the export and then plain writes of the bytes it wrote, so both meet the
// same load on a shared machine; the figures are the medians of the rounds.
void exportBenchmark(benchmark::State& state, const TableCsvInput& in)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    std::vector<double> exportS, cpuS, flushedS, unflushedS;
    QByteArray bytes;
    for (auto _ : state) {
        QElapsedTimer t;
        const std::clock_t cpu = std::clock();
        t.start();
        QString error;
        if (writeTableCsv(path, in, kTexts, QLatin1Char(','), &error) != TableCsvWrite::Written)
            state.SkipWithError(error.toUtf8().constData());
        exportS.push_back(t.nsecsElapsed() / 1e9);
        cpuS.push_back(double(std::clock() - cpu) / CLOCKS_PER_SEC);
        state.PauseTiming();
        // The export leaves the file it replaced to be freed after it returns: that and any
        // other writing still under way is let finish first, so the plain writes meet a quiet
        // disk as the export did.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::sync();
        if (bytes.isEmpty()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            bytes = f.readAll();
        }
        // The unflushed write first: the flushed one then replaces its pages, so none of its
        // unwritten bytes are left for the next export's flush to wait for.
        unflushedS.push_back(plainWriteSeconds(plainPath, bytes, false));
        flushedS.push_back(plainWriteSeconds(plainPath, bytes, true));
        state.ResumeTiming();
    }
    const double mb = fileMb(path);
    const double mbPerS = mb / median(exportS);
    const double flushed = mb / median(flushedS);
    const double unflushed = mb / median(unflushedS);
    state.counters["MB"] = mb;
    state.counters["MB_per_s"] = mbPerS;
    // Processor time of every thread of the process: the threads that make rows count too.
    state.counters["MB_per_cpu_s"] = mb / median(cpuS);
    state.counters["plain_write_MB_per_s"] = flushed;
    state.counters["unflushed_write_MB_per_s"] = unflushed;
    state.counters["ratio_to_plain_write"] = mbPerS / flushed;
    // The processors the export may use (taskset -c 0-1 ... for 2 of them) and the rows.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    state.counters["cores"] = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    state.counters["rows"] = in.tableRowCount - 1;
    state.counters["ratio_to_unflushed_write"] = mbPerS / unflushed;
}

// Each round makes every reading row once, into a buffer emptied every megabyte as the
// export's blocks are.
void rowsBenchmark(benchmark::State& state, const TableCsvInput& in)
{
    const TableCsvInput::RowBytes source = in.newTableRowBytes ? in.newTableRowBytes() : in.tableRowBytes;
    QByteArray out;
    out.reserve(2 << 20);
    double bytes = 0;
    for (auto _ : state) {
        for (int r = 1; r < in.tableRowCount; ++r) {
            source(r, QLatin1Char(','), out);
            if (out.size() >= (1 << 20)) {
                bytes += double(out.size());
                out.resize(0);
            }
        }
        bytes += double(out.size());
        out.resize(0);
    }
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.counters["s_per_row"] = benchmark::Counter(
        double(in.tableRowCount - 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TableCsvExport_9ch(benchmark::State& state) { exportBenchmark(state, table(readings())); }
void BM_TableCsvExport_9ch_RowBytes(benchmark::State& state)
{
    exportBenchmark(state, tableWithRowBytes(readings()));
}

void BM_TableCsvExport_9ch_ReadingsTable(benchmark::State& state)
{
    exportBenchmark(state, readingsTableInput(readings()));
}

void BM_TableCsvExport_9ch_ReadingsTable_AllDigits(benchmark::State& state)
{
    exportBenchmark(state, readingsTableInput(readings(), true));
}

void BM_TableCsvRows_9ch_ReadingsTable(benchmark::State& state)
{
    rowsBenchmark(state, readingsTableInput(readings()));
}

void BM_TableCsvRows_9ch_ReadingsTable_AllDigits(benchmark::State& state)
{
    rowsBenchmark(state, readingsTableInput(readings(), true));
}

// The export at the 65,534 rows the graph window's table has long shown.
void BM_TableCsvExport_9ch_ReadingsTable_65534(benchmark::State& state)
{
    exportBenchmark(state, readingsTableInput(benchSmoke() ? 2000 : 65534));
}

} // namespace

BENCHMARK(BM_TableCsvExport_9ch)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TableCsvExport_9ch_RowBytes)->Unit(benchmark::kMillisecond)->Iterations(9);

BENCHMARK(BM_TableCsvExport_9ch_ReadingsTable)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TableCsvExport_9ch_ReadingsTable_AllDigits)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TableCsvExport_9ch_ReadingsTable_65534)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TableCsvRows_9ch_ReadingsTable)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TableCsvRows_9ch_ReadingsTable_AllDigits)->Unit(benchmark::kMillisecond)->Iterations(9);

KALVIX_BENCH_MAIN()
