#include "shell/helpers/number_texts.h"

#include "shell/helpers/rounding.h"

#include <algorithm>
#include <cmath>

namespace kalvix {

QString singleValueText(double value, int maxDecimals, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    if (!std::isfinite(value))
        return l.toString(value);
    const double own = QString::number(value, 'g', 7).toDouble();
    // As many decimals as 7 significant digits leave: more would show the double's own noise.
    const int significantDecimals =
        own == 0.0 ? 0 : std::clamp(6 - int(std::floor(std::log10(std::fabs(own)))), 0, 15);
    const int decimals = std::clamp(maxDecimals, 0, significantDecimals);
    QString s = l.toString(roundHalfEven(own, decimals), 'f', decimals);
    const QString point = l.decimalPoint();
    if (decimals > 0 && !point.isEmpty() && s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(point.size());
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QLocale shownNumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace kalvix
