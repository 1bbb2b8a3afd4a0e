// Save figures: each save timed beside a baseline (a plain flushed write, an export), the
// ratios gathered over the rounds and printed with the cores and the build type.
#pragma once

#include "support/bench_main.h"

#include "datafiles/safe_update.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

inline double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The cores this process may run on, and the build the figures come from.
inline int benchCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

inline const char* benchBuildType()
{
#ifdef KALVIX_BENCH_BUILD_TYPE
    return KALVIX_BENCH_BUILD_TYPE[0] ? KALVIX_BENCH_BUILD_TYPE : "unnamed build type";
#else
    return "unnamed build type";
#endif
}

// Writing bytes alone: a new file in the folder, written, flushed to the disk, closed.
inline double plainWriteMs(const QString& folder, qint64 bytes)
{
    const QByteArray block(qsizetype(bytes), 'x');
    const QString path = folder + QStringLiteral("/plain-write.bin");
    QElapsedTimer t;
    t.start();
    QFile f(path);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(block) == bytes && f.flush();
    ok = ok && ::fsync(f.handle()) == 0;
    f.close();
    const double ms = msSince(t);
    QFile::remove(path);
    return ok ? ms : -1;
}

// One save and how long it took. With KALVIX_BENCH_STEPS set, the time at each step of the
// data file's update is printed too, to see where a save's time goes.
template <class Save>
auto timedSave(Save&& save, double& ms)
{
    QElapsedTimer t;
    t.start();
    std::vector<double> marks;
    kalvix::setSafeUpdateStepHook([&](kalvix::SafeUpdateStep) { marks.push_back(msSince(t)); });
    auto result = save();
    ms = msSince(t);
    kalvix::setSafeUpdateStepHook({});
    if (qEnvironmentVariableIsSet("KALVIX_BENCH_STEPS")) {
        std::fprintf(stderr, "steps:");
        for (double m : marks)
            std::fprintf(stderr, " %.1f", m);
        std::fprintf(stderr, " end %.1f\n", ms);
    }
    return result;
}

// The smallest of the sizes saveSizes gives.
inline int smallestSaveSize() { return benchSmoke() ? 2 : 5; }

// What a save into a larger file may cost, the same round's save into the smallest file taken
// as 1. The file grows a hundredfold: a save that read or rewrote it whole would cost tens of
// times more, where a loaded disk's flushes alone move the figure by half.
inline constexpr double kFlatSaveTarget = 2.0;

// The rounds of one save benchmark: the save's time beside its baseline's.
class SaveRounds {
public:
    // baseline names the counters ("write" gives write_ms and save_per_write).
    explicit SaveRounds(std::string baseline) : m_baseline(std::move(baseline)) {}

    // Takes one round; false (the benchmark skipped) when the save or its baseline failed.
    // smallestMs: the same round's save into the smallest file of the sizes, where this round's
    // file is a larger one; timed in the same round, a load that comes and goes weighs on both.
    bool take(benchmark::State& state, bool saved, double saveMs, double baselineMs, double smallestMs = 0)
    {
        if (!saved || baselineMs < 0 || smallestMs < 0) {
            std::fprintf(stderr, "save %s, %s %.1f ms, into the smallest file %.1f ms\n", saved ? "done" : "failed",
                         m_baseline.c_str(), baselineMs, smallestMs);
            state.SkipWithError("save or baseline failed");
            return false;
        }
        m_saves.push_back(saveMs);
        m_baselines.push_back(baselineMs);
        m_ratios.push_back(saveMs / baselineMs);
        if (smallestMs > 0)
            m_acrossSizes.push_back(saveMs / smallestMs);
        return true;
    }

    // Sets the counters and prints "<what>: <save> beside <beside> <baseline>: <ratio>, n runs;
    // cores, build type".
    void report(benchmark::State& state, const QString& what, const char* beside) const
    {
        const BenchSpread s = setCounters(state);
        std::printf("%s: %.1f ms [%.1f-%.1f] beside %s, %zu runs; %d cores, %s\n", what.toUtf8().constData(), s.median,
                    s.low, s.high, besideText(beside).c_str(), m_ratios.size(), benchCores(), benchBuildType());
    }

    // For a save at one of the sizes: the figure that matters, the save beside the same rounds'
    // saves into the smallest file (target kFlatSaveTarget), then beside the baseline for
    // information only. A save of a few bytes commits durably, flushing the journal, the file
    // and the folder where the plain write flushes once, so that ratio has no target.
    void reportAcrossSizes(benchmark::State& state, const QString& what, const char* beside) const
    {
        const BenchSpread s = setCounters(state);
        std::string across = ", the reference for the larger files";
        if (!m_acrossSizes.empty()) {
            const BenchSpread a = benchSpread(m_acrossSizes);
            state.counters["save_per_smallest_file"] = a.median;
            char text[160];
            std::snprintf(text, sizeof text, ": %.2fx [%.2f-%.2f] the save into a file of %d downloads (target <= %gx)",
                          a.median, a.low, a.high, smallestSaveSize(), kFlatSaveTarget);
            across = text;
        }
        std::printf("%s: %.1f ms [%.1f-%.1f]%s; beside %s (for information, no target), %zu runs; %d cores, %s\n",
                    what.toUtf8().constData(), s.median, s.low, s.high, across.c_str(), besideText(beside).c_str(),
                    m_ratios.size(), benchCores(), benchBuildType());
    }

private:
    BenchSpread setCounters(benchmark::State& state) const
    {
        const BenchSpread s = benchSpread(m_saves);
        state.counters["save_ms"] = s.median;
        state.counters[m_baseline + "_ms"] = benchSpread(m_baselines).median;
        state.counters["save_per_" + m_baseline] = benchSpread(m_ratios).median;
        return s;
    }

    // "<beside> <baseline>: <ratio>", each with its spread.
    std::string besideText(const char* beside) const
    {
        const BenchSpread b = benchSpread(m_baselines), r = benchSpread(m_ratios);
        char text[200];
        std::snprintf(text, sizeof text, "%s %.1f ms [%.1f-%.1f]: %.2fx [%.2f-%.2f]", beside, b.median, b.low, b.high,
                      r.median, r.low, r.high);
        return text;
    }

    std::string m_baseline;
    std::vector<double> m_saves, m_baselines, m_ratios, m_acrossSizes;
};

// The file sizes the save benchmarks run at: 5, 50 and 500 downloads (2 and 3 in a smoke run).
inline void saveSizes(benchmark::internal::Benchmark* b)
{
    if (benchSmoke())
        b->Arg(2)->Arg(3)->Iterations(1);
    else
        b->Arg(5)->Arg(50)->Arg(500)->Iterations(7);
}
