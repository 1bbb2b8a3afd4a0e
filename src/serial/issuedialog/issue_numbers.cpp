/*
 * Converts between typed text and numbers in the user's decimal character. Reading checks every
 * character and rebuilds the text with a point before converting it; writing works with a point
 * throughout and puts the user's character in last.
 */
#include "serial/issuedialog/issue_numbers.h"

#include <algorithm>
#include <cmath>

namespace kalvix::serial::issuedialog {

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
        // isDigit also accepts digits of other scripts, so the range test limits input to 0 to 9.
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
    // No precision read back exactly. The seven-digit text stands, and the count must match it for
    // the step below.
    if (precision > 7)
        precision = 7;
    if (s.contains(u'e')) {
        const double mag = std::fabs(v);
        const int intDigits = mag >= 1.0 ? static_cast<int>(std::floor(std::log10(mag))) + 1 : 0;
        const int lead = mag > 0.0 && mag < 1.0 ? -static_cast<int>(std::floor(std::log10(mag))) - 1 : 0;
        // Rewrites an exponent form with the same significant digits. For 20 the loop stops at
        // "2e+01" with precision 1; intDigits is 2, so no decimals are asked for and the text is
        // "20".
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

} // namespace kalvix::serial::issuedialog
