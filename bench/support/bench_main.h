#pragma once

#include "platform/memory_tuning.h"
#include "support/private_home.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <string>
#include <vector>

// KALVIX_BENCH_SMOKE=1 (set by CTest) asks a benchmark for tiny inputs: it only proves it runs.
inline bool benchSmoke() { return qEnvironmentVariableIntValue("KALVIX_BENCH_SMOKE") == 1; }

// Measurements that need a fresh process (nothing derived or cached before): a benchmark
// registers a named step; benchRunFresh() starts this program again to run only that step,
// which prints one number (milliseconds) on its standard output.
using BenchFreshStep = std::function<double(const QString& argument)>;
inline std::map<std::string, BenchFreshStep>& benchFreshSteps()
{
    static std::map<std::string, BenchFreshStep> steps;
    return steps;
}
struct BenchFreshRegistration {
    BenchFreshRegistration(const char* name, BenchFreshStep step) { benchFreshSteps()[name] = std::move(step); }
};

// What a fresh-process step took: wall-clock and processor time (every thread of the process,
// user and system) in milliseconds; negative when it failed. On a machine shared with other
// work the wall-clock time grows with the load, the processor time much less.
struct BenchFreshTime {
    double wallMs = -1;
    double cpuMs = -1;
};

// Runs the step in a new process.
inline BenchFreshTime benchRunFresh(const char* name, const QString& argument)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KALVIX_BENCH_FRESH_STEP"), QString::fromUtf8(name));
    env.insert(QStringLiteral("KALVIX_BENCH_FRESH_ARG"), argument);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "fresh-process step %s failed: %s\n", name, child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    BenchFreshTime t;
    bool ok = figures.size() == 3;
    if (ok)
        t.wallMs = figures[1].toDouble(&ok);
    if (ok)
        t.cpuMs = figures[2].toDouble(&ok);
    return ok ? t : BenchFreshTime{};
}

inline double benchCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The line a fresh-process step ends with, "fresh <wall ms> <processor ms>", with points
// whatever the desktop's language (the application has set the C library to it), so that
// benchRunFresh() reads it back.
inline void benchPrintFresh(double wallMs, double cpuMs)
{
    std::fputs("fresh", stdout);
    for (const double v : {wallMs, cpuMs}) {
        char figure[400];   // room for any double with 3 decimals
        const std::to_chars_result r = std::to_chars(figure, figure + sizeof figure, v, std::chars_format::fixed, 3);
        std::fputc(' ', stdout);
        std::fwrite(figure, 1, std::size_t(r.ptr - figure), stdout);
    }
    std::fputc('\n', stdout);
}

// Median, lowest and highest of a set of figures, for lines that show the spread.
struct BenchSpread {
    double median = 0, low = 0, high = 0;
};
inline BenchSpread benchSpread(std::vector<double> v)
{
    BenchSpread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.low = v.front();
    s.high = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

// A main for each benchmark program: an offscreen application and a temporary data root.
#define KALVIX_BENCH_MAIN()                                                                     \
    int main(int argc, char** argv)                                                             \
    {                                                                                           \
        /* The allocator as the program sets it up (runKalvix4()). */                           \
        if (qEnvironmentVariableIsEmpty("KALVIX_BENCH_DEFAULT_MALLOC"))                         \
            kalvix::keepLargeBlocksForReuse();                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                     \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                            \
        const kalvix::test::PrivateHome home;                                                   \
        QTemporaryDir root;                                                                     \
        qputenv("KALVIX_DATA_ROOT", root.path().toUtf8());                                      \
        /* Qt's runtime folder too, else it stays in the system's temporary folder. */          \
        QTemporaryDir runtime;                                                                  \
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))                                     \
            qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());                                \
        QApplication app(argc, argv);                                                           \
        const QByteArray fresh = qgetenv("KALVIX_BENCH_FRESH_STEP");                            \
        if (!fresh.isEmpty()) {                                                                 \
            const auto it = benchFreshSteps().find(fresh.toStdString());                        \
            if (it == benchFreshSteps().end())                                                  \
                return 2;                                                                       \
            const double cpu = benchCpuMs();                                                    \
            const double ms = it->second(qEnvironmentVariable("KALVIX_BENCH_FRESH_ARG"));       \
            benchPrintFresh(ms, benchCpuMs() - cpu);                                            \
            return ms < 0 ? 1 : 0;                                                              \
        }                                                                                       \
        ::benchmark::Initialize(&argc, argv);                                                   \
        ::benchmark::RunSpecifiedBenchmarks();                                                  \
        ::benchmark::Shutdown();                                                                \
        return 0;                                                                               \
    }
