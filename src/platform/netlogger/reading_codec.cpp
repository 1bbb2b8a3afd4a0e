/*
 * Converts channel values to and from 16-bit counts. Both directions take low and step from
 * inputScale, so a decode undoes an encode only when given the same input type and linearisation.
 */
#include "platform/netlogger/reading_codec.h"

#include <cmath>

namespace kalvix::netlogger {

std::optional<InputScale> inputScale(qint32 inputType, qint32 linearisation)
{
    switch (inputType) {
    case 0: return InputScale{-1.0, 0.0002, 3};
    case 1: return InputScale{-0.1, 0.00002, 4};
    case 2: return InputScale{-50.0, 0.0025, 2};
    case 3: return InputScale{0.0, 0.0004, 3};
    case 4:
    case 9:
        if (linearisation == 12)
            return InputScale{0.0, 0.01, 2};
        return InputScale{-200.0, 0.018, 2};
    case 5: return InputScale{-5.0, 0.0017, 3};
    case 6: return InputScale{-200.0, 0.01, 2};
    case 7:
        if (linearisation == 22)
            return InputScale{-15.0, 0.0015, 3};
        return InputScale{-270.0, 0.035, 1};
    case 8: return InputScale{0.0, 0.002, 2};
    case 99: return InputScale{0.0, 1.0, 0};
    case 100:
    case 101: return InputScale{-200.0, 0.01, 2};
    case 102: return InputScale{0.0, 0.01, 2};
    default: return std::nullopt;
    }
}

std::optional<qint32> Encode_Reading(float value, qint32 inputType, qint32 linearisation)
{
    const auto scale = inputScale(inputType, linearisation);
    // NaN would fail both end checks below and reach the integer cast.
    if (!scale || !std::isfinite(value))
        return std::nullopt;
    // For type 0, 5.0 V gives (5 + 1) / 0.0002 = 30000, which decodes to 5.0 again.
    const double counts = std::round((double(value) - scale->low) / scale->step);
    // The ends are tested while counts is still a double, because casting one beyond qint32 is
    // undefined.
    if (counts <= 0)
        return 0;
    if (counts >= 65535)
        return 65535;
    return qint32(counts);
}

std::optional<float> Decode_Reading(qint32 raw, qint32 inputType, qint32 linearisation)
{
    const auto scale = inputScale(inputType, linearisation);
    if (!scale)
        return std::nullopt;
    // A sign-extended count is undone here: -1 becomes 65535.
    const quint16 count = quint16(raw & 0xFFFF);
    return float(scale->low + double(count) * scale->step);
}

} // namespace kalvix::netlogger
