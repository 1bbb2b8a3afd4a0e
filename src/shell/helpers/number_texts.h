#pragma once

#include <QLocale>
#include <QString>

namespace kalvix {

// A value held in single precision with the decimals it has: rounded to its own 7 significant
// digits first (15.000001 and 83.1439972 are a single's binary noise around 15 and 83.144),
// then to at most maxDecimals; no exponent, no trailing zeros, no group separators, the
// locale's decimal character, never "-0".
QString singleValueText(double value, int maxDecimals, const QLocale& locale = QLocale::c());

// The locale numbers are shown in (the default one: its decimal character), without thousands
// separators.
QLocale shownNumberLocale();

} // namespace kalvix
