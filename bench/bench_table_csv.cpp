// CSV export of a multi-channel reading table of 9 channels x 10^6 readings (one row per
// reading: number, date/time and nine values), against a plain buffered write of the same
// bytes. Both figures are MB/s of the file written; the export should reach at least half the
// plain write (ratio_to_plain_write >= 0.5).
#include "support/bench_main.h"

#include "graphs/exports/table_csv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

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

const TableCsvTexts kTexts{"Exported", "Created", "Type", "Serial", "Readings", "End of file"};

double fileMb(const QString& path) { return QFile(path).size() / 1e6; }

void BM_TableCsvExport_9ch(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const TableCsvInput in = table(readings());
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (writeTableCsv(path, in, kTexts, QLatin1Char(','), &error) != TableCsvWrite::Written)
            state.SkipWithError(error.toUtf8().constData());
        seconds += t.nsecsElapsed() / 1e9;
    }
    const double mb = fileMb(path);
    state.counters["MB"] = mb;
    state.counters["MB_per_s"] = mb * double(state.iterations()) / seconds;

    // The same bytes written plainly, 1 MB at a time.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    QElapsedTimer t;
    int rounds = 0;
    t.start();
    do {
        QFile out(plainPath);
        out.open(QIODevice::WriteOnly);
        for (qsizetype at = 0; at < bytes.size(); at += 1 << 20)
            out.write(bytes.constData() + at, std::min<qsizetype>(1 << 20, bytes.size() - at));
        out.close();
        ++rounds;
    } while (t.elapsed() < 500 && rounds < 20);
    const double plainMbPerS = mb * rounds / (t.nsecsElapsed() / 1e9);
    state.counters["plain_write_MB_per_s"] = plainMbPerS;
    state.counters["ratio_to_plain_write"] = (mb * double(state.iterations()) / seconds) / plainMbPerS;
}

} // namespace

BENCHMARK(BM_TableCsvExport_9ch)->Unit(benchmark::kMillisecond)->Iterations(3);

KALVIX_BENCH_MAIN()
