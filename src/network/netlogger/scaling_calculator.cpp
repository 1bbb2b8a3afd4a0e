#include "network/netlogger/scaling_calculator.h"

#include "network/netlogger/network_config.h"

#include <cmath>
#include <limits>

namespace kalvix::network {

namespace {

// The boxes hold what the calculator wrote (numberText) or the user typed: one rule reads both.
// The row keeps its scaling as singles, so a number beyond a single's range is none.
bool fitsSingle(double v) { return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()); }

std::optional<double> numberOf(const QString& text, const QLocale& locale)
{
    const std::optional<double> v = numberFromText(text, locale);
    return v && fitsSingle(*v) ? v : std::nullopt;
}

} // namespace

CalculatorRange calculatorRange(qint32 inputType)
{
    switch (inputType) {
    case 0: return {0, 10, QStringLiteral(" (V)")};
    case 1: return {0, 1, QStringLiteral(" (V)")};
    case 2: return {0, 100, QStringLiteral(" (mV)")};
    case 3: return {4, 20, QStringLiteral(" (mA)")};
    case 99: return {0, 65535, QStringLiteral(" (Counts)")};
    case 102: return {0, 100, QStringLiteral(" g/m3")};
    default: return {0, 100, QStringLiteral("(?)")};
    }
}

std::optional<ScalingResult> calculateScaling(const CalculatorRange& range, const QString& electricalHigh,
                                              const QString& electricalLow, const QString& wantedHigh,
                                              const QString& wantedLow, const QLocale& locale)
{
    const auto eH = numberOf(electricalHigh, locale);
    const auto eL = numberOf(electricalLow, locale);
    const auto EH = numberOf(wantedHigh, locale);
    const auto EL = numberOf(wantedLow, locale);
    if (!eH || !eL || !EH || !EL)
        return std::nullopt;
    const double t = std::fabs(range.high - range.low) * 0.05;
    auto inside = [&](double e) { return e >= range.low - t && e <= range.high + t; };
    if (!inside(*eH) || !inside(*eL) || *eH - *eL == 0 || *EH - *EL == 0)
        return std::nullopt;
    auto eng = [&](double r) { return (r - *eL) * (*EH - *EL) / (*eH - *eL) + *EL; };
    const ScalingResult result{eng(range.high), eng(range.low)};
    // A result the row cannot keep is no result.
    if (!fitsSingle(result.high) || !fitsSingle(result.low))
        return std::nullopt;
    return result;
}

} // namespace kalvix::network
