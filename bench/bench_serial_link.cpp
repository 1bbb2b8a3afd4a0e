// Identification plus the 480-byte configuration read from a simulated logger that keeps the
// timing of a 9600-baud line, through a pseudo-terminal. The figure of merit is the elapsed
// time against the wire minimum (every byte of both directions at 960 bytes per second): the
// host should add no idle time of its own.

#include "support/bench_main.h"

#include "platform/serialport/qt_serial_byte_port.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/serial_sim/pty_logger_server.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

void BM_IdentifyAndReadConfiguration(benchmark::State& state)
{
    using namespace kalvix;
    const bool smoke = benchSmoke();
    test::PtyLoggerServer server(4);
    server.setPacing(!smoke);
    if (!server.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    QtSerialBytePort port(server.devicePath());
    if (!port.open()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    TagSetup record;
    App_Config config;
    serial::TagLink link(&port);
    link.setRecord(&record);
    link.setConfig(&config);
    link.setLogSink({});

    double elapsedSum = 0;
    double wireSum = 0;
    for (auto _ : state) {
        server.resetCounters();
        QElapsedTimer t;
        t.start();
        record.logger_type = 2;
        const bool ok = link.Send_Tag_Command(5) && link.Send_Tag_Command('m');
        const double elapsed = double(t.nsecsElapsed()) / 1e9;
        if (!ok || link.Tag_Data_Count() != 480) {
            state.SkipWithError("transaction failed");
            break;
        }
        const double wire = double(server.bytesFromHost() + server.bytesToHost()) / 960.0;
        state.SetIterationTime(elapsed);
        elapsedSum += elapsed;
        wireSum += wire;
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["elapsed_ms"] = 1000.0 * elapsedSum / n;
    state.counters["wire_min_ms"] = 1000.0 * wireSum / n;
    state.counters["ratio"] = wireSum > 0 ? elapsedSum / wireSum : 0.0;
    std::printf("identify + 480-byte read: %.1f ms elapsed, wire minimum %.1f ms (ratio %.3f)%s\n",
                1000.0 * elapsedSum / n, 1000.0 * wireSum / n, wireSum > 0 ? elapsedSum / wireSum : 0.0,
                smoke ? " [smoke run, no pacing]" : "");
    port.close();
    server.stop();
}

BENCHMARK(BM_IdentifyAndReadConfiguration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSmoke() ? 1 : 3);

} // namespace

KALVIX_BENCH_MAIN()
