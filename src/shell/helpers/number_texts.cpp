#include "shell/helpers/number_texts.h"

#include "shell/helpers/rounding.h"
#include "shell/types/app_config.h"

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

QChar formDecimalChar()
{
    const qint16 c = appConfig().Decimal_Char;
    if (c == '.' || c == ',')
        return QChar(c);
    const QString d = QLocale().decimalPoint();
    return d == QLatin1String(",") ? QChar(u',') : QChar(u'.');
}

std::optional<double> parseLocaleNumber(const QString& text, QChar decimalChar)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    if (t[0] == u'-' || t[0] == u'+')
        ++i;
    bool digits = false;
    bool seenDecimal = false;
    QString plain;
    plain.reserve(t.size());
    if (t[0] == u'-')
        plain += u'-';
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            plain += c;
        } else if (c == decimalChar && !seenDecimal) {
            seenDecimal = true;
            plain += u'.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString shortestSingleText(float value, QChar decimalChar)
{
    if (!std::isfinite(value))
        return QString();
    const double v = static_cast<double>(value);
    int precision = 1;
    QString s;
    for (; precision <= 7; ++precision) {
        s = QString::number(v, 'g', precision);
        if (static_cast<float>(s.toDouble()) == value)
            break;
    }
    if (precision > 7)
        precision = 7;
    if (s.contains(u'e')) {
        const double mag = std::fabs(v);
        const int intDigits = mag >= 1.0 ? static_cast<int>(std::floor(std::log10(mag))) + 1 : 0;
        const int lead = mag > 0.0 && mag < 1.0 ? -static_cast<int>(std::floor(std::log10(mag))) - 1 : 0;
        s = QString::number(v, 'f', std::max(0, precision - intDigits + lead));
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    s.replace(u'.', decimalChar);
    return s;
}

QString formFixedText(double value, int decimals, QChar decimalChar)
{
    if (!std::isfinite(value))
        return QString();
    decimals = std::clamp(decimals, 0, 15);
    const double r = roundHalfEven(value, decimals);
    // A value that rounds to zero has no sign.
    return QString::number(r == 0.0 ? 0.0 : r, 'f', decimals).replace(u'.', decimalChar);
}

QString formNumberText(double value, int maxDecimals, QChar decimalChar)
{
    if (!std::isfinite(value))
        return QString();
    return singleValueText(value, maxDecimals, QLocale::c()).replace(u'.', decimalChar);
}

QString countText(qint64 count)
{
    return QLocale().toString(count);
}

} // namespace kalvix
