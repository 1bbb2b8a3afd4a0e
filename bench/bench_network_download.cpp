// Download and decode of a full network log (nine channels at the largest memory) into a data
// set and its readings, beside one plain pass over the same raw buffer.

#include "support/bench_main.h"

#include "network/netlogger/network_download.h"
#include "support/netlogger_sim/in_process_network_logger.h"

using namespace kalvix;
using namespace kalvix::test;

namespace {

constexpr double kNow = 46005.5;

// A logger whose memory is full: every channel enabled, the largest log size, the readings
// taken a minute apart up to now.
SimulatedNetworkBus& fullBus(qint32 logSize)
{
    static SimulatedNetworkBus bus;
    static qint32 made = -1;
    if (made != logSize) {
        bus.setClock([] { return kNow; });
        SimNetLogger l = makeSimLogger(QStringLiteral("QM9-BENCH"));
        l.setup.logSize = logSize;
        l.setup.wrapWhenFull = true;
        bus.plug(l);
        bus.startMission(l.serial, kNow - double(logSize) / 1440.0);
        made = logSize;
    }
    return bus;
}

void BM_NetworkDownloadFullLog(benchmark::State& state)
{
    const qint32 logSize = benchSmoke() ? 500 : qint32(state.range(0));
    SimulatedNetworkBus& bus = fullBus(logSize);
    InProcessNetworkLogger control(bus);
    network::DataSetSettings settings;
    settings.now = kNow;
    qint64 readings = 0;
    for (auto _ : state) {
        const network::NetworkDownloadResult r =
            network::downloadNetworkLogger(control, QStringLiteral("QM9-BENCH"), true, settings, {});
        if (r.status != 0 || !r.trace) {
            state.SkipWithError("download failed");
            return;
        }
        readings += qint64(r.trace->XData.size()) * 9;
        benchmark::DoNotOptimize(r.trace->YData[0].data());
    }
    state.counters["readings_per_s"] = benchmark::Counter(double(readings), benchmark::Counter::kIsRate);
}

// The floor: one pass over the raw readings of the same dump (what any decode must at least do).
void BM_NetworkRawPass(benchmark::State& state)
{
    const qint32 logSize = benchSmoke() ? 500 : qint32(state.range(0));
    SimulatedNetworkBus& bus = fullBus(logSize);
    netlogger::NetworkLogArrays arrays;
    netlogger::NetworkLogInfo info;
    bus.dumpLog(QStringLiteral("QM9-BENCH"), arrays, info);
    qint64 readings = 0;
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QVector<qint32>& a : arrays.raw)
            for (qint32 v : a)
                sum += v;
        benchmark::DoNotOptimize(sum);
        for (const QVector<qint32>& a : arrays.raw)
            readings += a.size();
    }
    state.counters["readings_per_s"] = benchmark::Counter(double(readings), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_NetworkDownloadFullLog)->Arg(kSimMaxMemoryReadings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkRawPass)->Arg(kSimMaxMemoryReadings)->Unit(benchmark::kMillisecond);

KALVIX_BENCH_MAIN()
