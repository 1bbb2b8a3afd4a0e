#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

// The scaling calculator frmEngCalc without its widgets: the electrical range of an input
// type, and the engineering values at the two ends of that range from two points the user
// gives (electrical high/low and the engineering values wanted there).
namespace kalvix::network {

struct CalculatorRange {
    double low = 0;
    double high = 100;
    QString unit;   // " (V)", " (mA)" ...
};
CalculatorRange calculatorRange(qint32 inputType);

struct ScalingResult {
    double high = 0;   // engineering value at the range's top
    double low = 0;    // ... and at its bottom
};

// Calculate_Scaling: nullopt ("Err") when a box holds no number, an electrical point lies
// outside the range by more than 5 % of its span, or either pair of points is equal.
std::optional<ScalingResult> calculateScaling(const CalculatorRange& range, const QString& electricalHigh,
                                              const QString& electricalLow, const QString& wantedHigh,
                                              const QString& wantedLow, const QLocale& locale = QLocale());

} // namespace kalvix::network
