#include "shell/helpers/number_texts.h"

#include "shell/helpers/rounding.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == u'-';
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    // A point is a decimal character wherever the comma is one; never the other way round.
    const auto isDecimal = [decimalChar](QChar c) { return c == decimalChar || (decimalChar == u',' && c == u'.'); };
    bool digits = false;
    bool seenDecimal = false;
    QByteArray plain;
    plain.reserve(t.size() + 1);
    if (negative)
        plain += '-';
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            plain += char(c.unicode());
        } else if (isDecimal(c) && !seenDecimal) {
            seenDecimal = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(QLatin1String(plain), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<float> parseSingleNumber(const QString& text, QChar decimalChar)
{
    const std::optional<double> v = parseLocaleNumber(text, decimalChar);
    if (!v || std::fabs(*v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*v);
}

QString formDecimalRule(QChar decimalChar)
{
    return resTextOr(1901, "Type the number with \"%1\" as the decimal character, for example %2.")
        .arg(QString(decimalChar), formFixedText(12.5, 1, decimalChar));
}

QString formNumberRefusal(const QString& typed, QChar decimalChar)
{
    return resTextOr(1900, "\"%1\" is not a number.").arg(typed.trimmed()) + QLatin1Char('\n')
        + formDecimalRule(decimalChar);
}

QString formNumberRefusal(const QString& caption, const QString& typed, QChar decimalChar)
{
    QString head = caption.trimmed();
    if (head.endsWith(u':'))
        head = head.chopped(1).trimmed();
    return head.isEmpty() ? formNumberRefusal(typed, decimalChar) : head + QLatin1Char('\n') + formNumberRefusal(typed, decimalChar);
}

namespace {

// The value with the given significant digits, written out in full (no exponent).
QString plainDecimal(double value, int significant)
{
    // "-d.ddde+XX": the digits and where the decimal point goes.
    const QString e = QString::number(value, 'e', significant - 1);
    const qsizetype at = e.indexOf(u'e');
    const int exponent = e.mid(at + 1).toInt();
    const bool negative = e.startsWith(u'-');
    QString digits = e.left(at);
    digits.remove(u'-');
    digits.remove(u'.');
    QString whole;
    QString fraction;
    if (exponent >= 0) {
        const qsizetype wholeDigits = qsizetype(exponent) + 1;
        whole = digits.left(wholeDigits);
        if (whole.size() < wholeDigits)
            whole += QString(wholeDigits - whole.size(), u'0');
        fraction = digits.mid(wholeDigits);
    } else {
        whole = QStringLiteral("0");
        fraction = QString(-exponent - 1, u'0') + digits;
    }
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString out = whole;
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    if (negative && out != QLatin1String("0"))
        out.prepend(u'-');
    return out;
}

} // namespace

QString shortestSingleText(float value, QChar decimalChar)
{
    if (!std::isfinite(value))
        return QString();
    const double v = static_cast<double>(value);
    QString s;
    // Nine significant digits give every single back; fewer do for most.
    for (int significant = 1; significant <= 9; ++significant) {
        s = plainDecimal(v, significant);
        const std::optional<double> back = parseLocaleNumber(s, u'.');
        if (back && static_cast<float>(*back) == value)
            break;
    }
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

QString groupedNumberText(double value, int maxDecimals)
{
    const QChar dec = formDecimalChar();
    const QString plain = formNumberText(value, maxDecimals, dec);
    const qsizetype point = plain.indexOf(dec);
    const QString whole = point < 0 ? plain : plain.left(point);
    bool read = false;
    const qint64 units = whole.toLongLong(&read);
    // A number too long for a count, a "-0" part before the decimals, or a grouping character
    // that is the decimal one stays ungrouped.
    if (!read || (units == 0 && whole.startsWith(QLatin1Char('-'))) || QLocale().groupSeparator() == QString(dec))
        return plain;
    return countText(units) + (point < 0 ? QString() : plain.mid(point));
}

} // namespace kalvix
