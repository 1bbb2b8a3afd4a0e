// Decoding alone, in-process: raw sample words of a type-4 log (and a type-1 and a process
// log) into readings with times and alarm marks. Reference: 10^6 readings per second.
#include "support/bench_main.h"

#include "serial/decode/log_decoders.h"
#include "shell/types/tag_setup.h"

#include <cstdio>

namespace {

// Builds n little-endian words, 4 bytes each for type 1 and 2 bytes for other types. The values
// depend only on i, so each run decodes the same bytes.
QByteArray sampleWords(int type, int n)
{
    const int size = type == 1 ? 4 : 2;
    QByteArray raw(qsizetype(n) * size, '\0');
    for (int i = 0; i < n; ++i) {
        // A slow wave through the setpoints, with valid parity for the Mk2 words.
        const int c = 64 + (i * 7) % 400;
        quint16 w = quint16(c & 0x0FFF);
        // Bit 15 makes the count of set bits odd: c = 64 has one and stays 0x0040, while c = 71
        // has four and becomes 0x8047.
        if (__builtin_popcount(w & 0x1FFF) % 2 == 0)
            w |= 0x8000;
        if (type == 1) {
            raw[4 * i] = char(0x10);
            raw[4 * i + 1] = char(c & 0xFF);
            raw[4 * i + 2] = char(0x10);
            raw[4 * i + 3] = char(0x40);
        } else {
            raw[2 * i] = char(w & 0xFF);
            raw[2 * i + 1] = char(w >> 8);
        }
    }
    return raw;
}

void decodeBench(benchmark::State& state, int type)
{
    using namespace kalvix;
    // Without smoke mode the count comes from the registration's Arg, so each BENCHMARK line below
    // needs one.
    const int n = benchSmoke() ? 256 : int(state.range(0));
    TagSetup setup;
    setup.logger_type = type;
    setup.Temperature_log_Size = n;
    setup.Start_DateTime = 46000.0;
    // One minute as a fraction of a day: 60 / 86400 is about 0.000694.
    setup.Sample_Rate = 60.0 / 86400.0;
    setup.Alarm_Min_Temperature = 8.0f;
    setup.Alarm_Max_Temperature = 20.0f;
    setup.Alarm_Min_Time = 3;
    setup.Alarm_Max_Time = 2;
    setup.Calibration_Constant_1 = type == 1 ? -13.7f : 0.25f;
    setup.Calibration_Constant_2 = 3950.0f;
    setup.Eng_Span = 6.25f;
    setup.Eng_Zero = -25.0f;
    // Made before the loop, so the timing leaves out building the input.
    const QByteArray raw = sampleWords(type, n);
    qint64 decoded = 0;
    for (auto _ : state) {
        serial::DecodeResult r = serial::decodeSerialLog(setup, raw, {});
        benchmark::DoNotOptimize(r.readings.data());
        // Adds up what the decoder returned, not n, so the rates reflect readings really produced.
        decoded += r.readings.size();
    }
    state.SetItemsProcessed(decoded);
    state.counters["readings_per_s"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
    state.counters["reference_per_s"] = 1e6;
}

void BM_DecodeType4(benchmark::State& state) { decodeBench(state, 4); }
void BM_DecodeType1(benchmark::State& state) { decodeBench(state, 1); }
void BM_DecodeType9(benchmark::State& state) { decodeBench(state, 9); }

} // namespace

BENCHMARK(BM_DecodeType4)->Arg(16384);
BENCHMARK(BM_DecodeType1)->Arg(16384)->Arg(1 << 20);
BENCHMARK(BM_DecodeType9)->Arg(16384);

KALVIX_BENCH_MAIN()
