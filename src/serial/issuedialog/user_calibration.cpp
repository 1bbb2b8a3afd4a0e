/*
 * Turns two reference readings and two logger readings into a gain and an offset, and decides
 * whether a calibration may be used. generateCalibration parses the texts, works in °C or % RH,
 * runs its checks in a fixed order and stops at the first failure; calibrationMessageKey turns the
 * message it leaves into a language key. The box checks and the check at issue time take typed
 * gains and offsets instead. They all draw on calibrationLimits, so a change there moves them
 * together. Nothing is kept between calls.
 */
#include "serial/issuedialog/user_calibration.h"

#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

#include <cmath>

namespace kalvix::serial::issuedialog {

CalibrationLimits calibrationLimits(CalQuantity q)
{
    // The narrower of the generator's and the new-value boxes' limits, so a result that the
    // generator accepts is never refused later, and nothing outside reaches the logger.
    if (q == CalQuantity::Temperature)
        return {0.95f, 1.05f, 5.0f};
    return {0.9f, 1.1f, 10.0f};
}

QString calibrationMessageKey(CalMessage m, CalQuantity q)
{
    const bool rh = q == CalQuantity::Humidity;
    // Only the two span-too-small messages have a key of their own for humidity, as the minimum
    // span differs: 20 % RH against 2 °C.
    switch (m) {
    case CalMessage::None: return QString();
    case CalMessage::RefNotNumeric: return QStringLiteral("REF_NOT_NUMERIC");
    case CalMessage::DeviceNotNumeric: return QStringLiteral("DEVICE_NOT_NUMERIC");
    case CalMessage::RefOutOfRange: return QStringLiteral("REF_OUT_OF_RANGE");
    case CalMessage::RefSame: return QStringLiteral("REF_SAME");
    case CalMessage::RefSpanError: return QStringLiteral("REF_SPAN_ERROR");
    case CalMessage::RefSpanTooSmall: return rh ? QStringLiteral("REF_SPAN_TO_SMALL_RH") : QStringLiteral("REF_SPAN_TO_SMALL");
    case CalMessage::DevOutOfRange: return QStringLiteral("DEV_OUT_OF_RANGE");
    case CalMessage::DevSame: return QStringLiteral("DEV_SAME");
    case CalMessage::DevSpanError: return QStringLiteral("DEV_SPAN_ERROR");
    case CalMessage::DevSpanTooSmall: return rh ? QStringLiteral("REV_SPAN_TO_SMALL_RH") : QStringLiteral("DEV_SPAN_TO_SMALL");
    case CalMessage::OffsetOutOfRange: return QStringLiteral("OFFSET_OUT_OF_RANGE");
    case CalMessage::GainOutOfRange: return QStringLiteral("GAIN_OUT_OF_RANGE");
    }
    return QString();
}

namespace {

float fToC(float f) { return singleFahrenheitToCelsius(f); }
float r2(float v) { return static_cast<float>(roundHalfEven(static_cast<double>(v), 2)); }

bool gainWithin(const CalibrationLimits& l, float gain) { return gain >= l.minGain && gain <= l.maxGain; }

} // namespace

bool calibrationWithinLimits(CalQuantity q, bool fahrenheit, float gain, float offset)
{
    const CalibrationLimits l = calibrationLimits(q);
    if (!std::isfinite(gain) || !std::isfinite(offset))
        return false;
    float offsetC = offset;
    // An offset is a difference, so only the 5/9 scale applies and no 32 is subtracted: 9 °F
    // becomes 5 °C, just on the limit.
    if (q == CalQuantity::Temperature && fahrenheit)
        offsetC = offset * 5.0f / 9.0f;
    // The slack of 1e-6 keeps an offset on the limit from being refused for a single-precision
    // error of the conversion.
    return gainWithin(l, gain) && std::fabs(offsetC) <= l.maxAbsOffset + 1e-6f;
}

CalibrationResult generateCalibration(CalQuantity q, bool fahrenheit, const QString& refHigh,
                                      const QString& refLow, const QString& devHigh,
                                      const QString& devLow, QChar dec)
{
    CalibrationResult r;
    const auto rh = parseLocaleNumber(refHigh, dec);
    const auto rl = parseLocaleNumber(refLow, dec);
    if (!rh || !rl) {
        r.message = CalMessage::RefNotNumeric;
        return r;
    }
    const auto dh = parseLocaleNumber(devHigh, dec);
    const auto dl = parseLocaleNumber(devLow, dec);
    if (!dh || !dl) {
        r.message = CalMessage::DeviceNotNumeric;
        return r;
    }
    float Rh = static_cast<float>(*rh), Rl = static_cast<float>(*rl);
    float Dh = static_cast<float>(*dh), Dl = static_cast<float>(*dl);
    const bool temp = q == CalQuantity::Temperature;
    if (temp && fahrenheit) {
        Rh = fToC(Rh); Rl = fToC(Rl); Dh = fToC(Dh); Dl = fToC(Dl);
    }
    // Rounding comes before the checks, so they judge the two-decimal values: 20.001 and 20.004
    // both become 20 and count as the same reading.
    Rh = r2(Rh); Rl = r2(Rl); Dh = r2(Dh); Dl = r2(Dl);
    const float lo = temp ? -40.0f : -5.0f;
    const float hi = temp ? 140.0f : 105.0f;
    const float minSpan = temp ? 2.0f : 20.0f;
    auto out = [&](float v) { return v < lo || v > hi; };
    if (out(Rh) || out(Rl)) { r.message = CalMessage::RefOutOfRange; return r; }
    // Same and reversed readings are sorted out before the span test, so each gets its own
    // message; for the logger pair below this also keeps the divisor of the gain above zero.
    if (Rh == Rl) { r.message = CalMessage::RefSame; return r; }
    if (Rh < Rl) { r.message = CalMessage::RefSpanError; return r; }
    if (Rh - Rl < minSpan) { r.message = CalMessage::RefSpanTooSmall; return r; }
    if (out(Dh) || out(Dl)) { r.message = CalMessage::DevOutOfRange; return r; }
    if (Dh == Dl) { r.message = CalMessage::DevSame; return r; }
    if (Dh < Dl) { r.message = CalMessage::DevSpanError; return r; }
    if (Dh - Dl < minSpan) { r.message = CalMessage::DevSpanTooSmall; return r; }

    // With references 100 and 0 and logger readings 99 and 1, the gain is 100 / 98 = 1.020408 and
    // the offset 100 - 99 x 1.020408 = -1.020392, given as -1.02. The offset uses the rounded
    // gain, so the two values fit each other.
    const float gain = static_cast<float>(roundHalfEven(static_cast<double>((Rh - Rl) / (Dh - Dl)), 6));
    float offset = Rh - Dh * gain;
    const CalibrationLimits l = calibrationLimits(q);
    // The offset is tested first and still in °C, the unit of its limit; when both values are out,
    // the offset message is the one given.
    if (std::fabs(offset) > l.maxAbsOffset) { r.message = CalMessage::OffsetOutOfRange; return r; }
    if (!gainWithin(l, gain)) { r.message = CalMessage::GainOutOfRange; return r; }
    // Back to a °F difference, again by scale alone: -1.020392 °C becomes -1.8367, then -1.84.
    if (temp && fahrenheit)
        offset = offset * 9.0f / 5.0f;
    offset = r2(offset);
    r.gain = gain;
    r.offset = offset;
    r.gainText = shortestSingleText(gain, dec);
    r.offsetText = shortestSingleText(offset, dec);
    return r;
}

bool calibrationFitForIssue(CalQuantity q, bool fahrenheit, const QString& gainText,
                            const QString& offsetText, QChar dec)
{
    const auto gain = parseLocaleNumber(gainText, dec);
    const auto offset = parseLocaleNumber(offsetText, dec);
    if (!gain || !offset)
        return false;
    return calibrationWithinLimits(q, fahrenheit, static_cast<float>(*gain), static_cast<float>(*offset));
}

NewValueCheck checkNewGain(CalQuantity q, QString& text, QChar dec)
{
    const auto v = parseLocaleNumber(text, dec);
    if (!v)
        return NewValueCheck::NotNumeric;
    // A refused gain is overwritten in the caller's text with the neutral 1, while text that is no
    // number stays as typed.
    if (!gainWithin(calibrationLimits(q), static_cast<float>(*v))) {
        text = QStringLiteral("1");
        return NewValueCheck::OutOfRange;
    }
    return NewValueCheck::Accepted;
}

NewValueCheck checkNewOffset(CalQuantity q, bool fahrenheit, QString& text, QChar dec)
{
    const auto v = parseLocaleNumber(text, dec);
    if (!v)
        return NewValueCheck::NotNumeric;
    // A gain of 1 lies inside both ranges, so only the offset decides here.
    if (!calibrationWithinLimits(q, fahrenheit, 1.0f, static_cast<float>(*v))) {
        text = QStringLiteral("0");
        return NewValueCheck::OutOfRange;
    }
    return NewValueCheck::Accepted;
}

} // namespace kalvix::serial::issuedialog
