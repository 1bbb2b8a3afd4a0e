// CSV export of a multi-channel reading table of 9 channels x 10^6 readings (one row per
// reading: number, date/time and nine values), against a plain buffered write of the same
// bytes. Both figures are MB/s of the file written; the export should reach at least half the
// plain write (ratio_to_plain_write >= 0.5). The export flushes its temporary file to disk before
// it replaces the old one, so the plain write is timed both ways: ratio_to_plain_write against a
// plain write flushed to disk the same way (like for like), ratio_to_unflushed_write against one
// left in the page cache. The cells variant reads every cell text from the table; the row-bytes
// variant formats the readings straight from arrays of values into the file's bytes.
#include "support/bench_main.h"

#include "graphs/exports/table_csv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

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
    in.tableRowBytes = [](int row, QByteArray& out) {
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
    return in;
}

const TableCsvTexts kTexts{"Exported", "Created", "Type", "Serial", "Readings", "End of file"};

double fileMb(const QString& path) { return QFile(path).size() / 1e6; }

// MB/s of writing bytes to a new file 1 MB at a time, flushed to disk before closing or not.
double plainWriteMbPerS(const QString& path, const QByteArray& bytes, bool flushToDisk)
{
    QElapsedTimer t;
    int rounds = 0;
    t.start();
    do {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        for (qsizetype at = 0; at < bytes.size(); at += 1 << 20)
            out.write(bytes.constData() + at, std::min<qsizetype>(1 << 20, bytes.size() - at));
        out.flush();
        if (flushToDisk)
            ::fsync(out.handle());
        out.close();
        ++rounds;
    } while (t.elapsed() < 500 && rounds < 20);
    return bytes.size() / 1e6 * rounds / (t.nsecsElapsed() / 1e9);
}

void exportBenchmark(benchmark::State& state, const TableCsvInput& in)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    double seconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        const std::clock_t cpu = std::clock();
        t.start();
        QString error;
        if (writeTableCsv(path, in, kTexts, QLatin1Char(','), &error) != TableCsvWrite::Written)
            state.SkipWithError(error.toUtf8().constData());
        seconds += t.nsecsElapsed() / 1e9;
        cpuSeconds += double(std::clock() - cpu) / CLOCKS_PER_SEC;
    }
    const double mb = fileMb(path);
    const double mbPerS = mb * double(state.iterations()) / seconds;
    state.counters["MB"] = mb;
    state.counters["MB_per_s"] = mbPerS;
    state.counters["MB_per_cpu_s"] = mb * double(state.iterations()) / cpuSeconds;

    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    const double flushed = plainWriteMbPerS(plainPath, bytes, true);
    const double unflushed = plainWriteMbPerS(plainPath, bytes, false);
    state.counters["plain_write_MB_per_s"] = flushed;
    state.counters["unflushed_write_MB_per_s"] = unflushed;
    state.counters["ratio_to_plain_write"] = mbPerS / flushed;
    state.counters["ratio_to_unflushed_write"] = mbPerS / unflushed;
}

void BM_TableCsvExport_9ch(benchmark::State& state) { exportBenchmark(state, table(readings())); }
void BM_TableCsvExport_9ch_RowBytes(benchmark::State& state)
{
    exportBenchmark(state, tableWithRowBytes(readings()));
}

} // namespace

BENCHMARK(BM_TableCsvExport_9ch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableCsvExport_9ch_RowBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

KALVIX_BENCH_MAIN()
