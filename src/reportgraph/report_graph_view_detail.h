// The rounding the graph view's state and its drawing share: one rule for both.
#pragma once

#include "shell/helpers/rounding.h"

#include <QtGlobal>

#include <cmath>

namespace kalvix::reportgraph::detail {

inline qint64 rint(double v) { return roundHalfEvenToInteger(v); }

inline qint64 wholeMinutes(double dayValue) { return qint64(std::floor(dayValue * 1440.0 + 1e-9)); }

} // namespace kalvix::reportgraph::detail
