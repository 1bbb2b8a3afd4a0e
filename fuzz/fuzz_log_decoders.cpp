// The serial log decoders over any raw log and any record fields: the record comes from the
// logger or from a data file, whose numbers a damaged or tampered file may set to anything
// (NaN, infinities, huge counts). The decode ends, and gives at most one reading per sample.
#include "fuzz_support.h"

#include "serial/decode/log_decoders.h"
#include "shell/types/tag_setup.h"

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    TagSetup s;
    s.logger_type = in.byte() % 19;
    const quint8 flags = in.byte();
    s.Temperature_log_Size = in.value<qint32>();
    s.Sample_Rate = in.value<double>();
    s.Start_DateTime = in.value<double>();
    s.Delay_Start_Period = in.value<qint32>();
    s.Calibration_Constant_1 = in.value<float>();
    s.Calibration_Constant_2 = in.value<float>();
    s.Thermistor_Scaled_Int_Low = in.value<qint16>();
    s.Thermistor_Scaled_Int_High = in.value<qint16>();
    s.Eng_Zero = in.value<float>();
    s.Eng_Span = in.value<float>();
    s.Alarm_Max_Temperature = in.value<float>();
    s.Alarm_Min_Temperature = in.value<float>();
    s.Alarm_Max_Time = in.value<qint16>();
    s.Alarm_Min_Time = in.value<qint16>();
    const QByteArray raw = in.rest();

    DecodeOptions options;
    options.electricalUnitsView = (flags & 1) != 0;
    int progressCalls = 0;
    options.progress = [&](int i, int n) {
        KALVIX_FUZZ_CHECK(i >= 0 && i <= n);
        ++progressCalls;
    };
    const DecodeResult r = decodeSerialLog(s, raw, options);
    if (r.ok) {
        const int sampleSize = std::max(decoderSampleSize(s.logger_type), 1);
        KALVIX_FUZZ_CHECK(r.readings.size() <= raw.size() / sampleSize);
        KALVIX_FUZZ_CHECK(r.logSize >= 0);
    }

    const DualChannelSplit split = splitDualChannel(raw);
    KALVIX_FUZZ_CHECK(split.probe.size() + split.internal.size() <= raw.size());
    const InternalRange range = internalTempRange(raw, s.logger_type, s.Thermistor_Scaled_Int_Low,
                                                  s.Thermistor_Scaled_Int_High);
    KALVIX_FUZZ_CHECK(!std::isnan(range.minimum) && !std::isnan(range.maximum));
    (void)processStoreMultiplier(s.logger_type, options.electricalUnitsView, s.Eng_Zero, s.Eng_Span);
    return 0;
}
