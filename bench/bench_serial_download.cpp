// The full download of a 16384-reading type-4 logger from a simulated logger that keeps the
// timing of a 9600-baud line, through a pseudo-terminal: the configuration read, the download
// with its checks and the decode. The figure is the download's elapsed time against the wire
// minimum (every byte of both directions at 960 bytes per second).
#include "support/bench_main.h"

#include "platform/serialport/qt_serial_byte_port.h"
#include "serial/decode/report_seam.h"
#include "serial/download/logger_read.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "support/serial_sim/pty_logger_server.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

// Each pass first reads the configuration untimed, then times the download alone. A failed setup
// step returns before any global is changed; a failure inside the loop breaks instead, so the
// cleanup at the end still runs.
void BM_FullDownloadType4(benchmark::State& state)
{
    using namespace kalvix;
    const bool smoke = benchSmoke();
    const int readings = smoke ? 64 : 16384;
    test::PtyLoggerServer server(4);
    // Without pacing the simulator does not hold to line speed, so the ratio of a smoke run says
    // nothing about the target.
    server.setPacing(!smoke);
    server.withSimulator([&](test::LoggerSimulator& sim) { sim.preloadMission(readings, 60); });
    if (!server.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    QtSerialBytePort port(server.devicePath());
    if (!port.open()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    serial::TagLink link(&port);
    link.setLogSink({});
    // The read functions take no link argument and work through this global pointer to a local
    // object.
    serial::setTagLink(&link);
    serial::setReadDialog(nullptr);
    serial::readEnvironment() = serial::ReadEnvironment{};
    serial::readEnvironment().showMessagePanel = [](const QString& text, int) {
        std::fprintf(stderr, "read message: %s\n", qPrintable(text));
    };
    appConfig().Company_Name = QStringLiteral("Bench Ltd");

    double elapsedSum = 0;
    double wireSum = 0;
    for (auto _ : state) {
        bool mk3 = false;
        serial::Read_Logger_Setup(mk3);
        // The outcome of the configuration read is judged by the transaction's error text, empty
        // on success.
        if (!link.transaction().Error_Text.isEmpty()) {
            state.SkipWithError("configuration read failed");
            break;
        }
        // Drops the bytes of the configuration read, so that the byte counts and the timer cover
        // the same span.
        server.resetCounters();
        QElapsedTimer t;
        t.start();
        const bool ok = serial::Download_Logged_Data();
        const double elapsed = double(t.nsecsElapsed()) / 1e9;
        if (!ok || Tag_Readings.size() != readings) {
            state.SkipWithError("download failed");
            break;
        }
        // Both directions are added as if they never overlap: 33600 bytes in total give 35 s.
        const double wire = double(server.bytesFromHost() + server.bytesToHost()) / 960.0;
        state.SetIterationTime(elapsed);
        elapsedSum += elapsed;
        wireSum += wire;
    }
    // At least 1, so the averages never divide by zero.
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["elapsed_s"] = elapsedSum / n;
    state.counters["wire_min_s"] = wireSum / n;
    state.counters["ratio"] = wireSum > 0 ? elapsedSum / wireSum : 0.0;
    // The target is only printed, not enforced: 35 s on the wire would allow 40.25 s elapsed.
    std::printf("download of %d readings: %.2f s elapsed, wire minimum %.2f s (ratio %.3f, target <= 1.15)%s\n", readings,
                elapsedSum / n, wireSum / n, wireSum > 0 ? elapsedSum / wireSum : 0.0,
                smoke ? " [smoke run, no pacing]" : "");
    // Cleared before link and port go out of scope, or the global would dangle.
    serial::setTagLink(nullptr);
    serial::readEnvironment() = serial::ReadEnvironment{};
    port.close();
    server.stop();
}
// Manual time makes the reported figure the value given to SetIterationTime, leaving out the
// configuration read.
BENCHMARK(BM_FullDownloadType4)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

KALVIX_BENCH_MAIN()
