#include "shell/helpers/number_texts.h"

#include "shell/helpers/decimal_digits.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/shortest_digits.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kalvix {

namespace {

// The most steps a reading's text is counted in: below 10^15, where a double still holds every
// whole number and its steps.
constexpr unsigned long long kMostSteps = 999999999999999ULL;

// The most a count may be for it times 10^i (i from 0 to 15) to stay within kMostSteps.
constexpr auto kMostBeforeScaling = [] {
    std::array<unsigned long long, 16> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = kMostSteps / kDecimalPowers[i];
    return t;
}();

// Division of a 32-bit count by 10^k (k from 1 to 9) as a multiplication: by the power's
// reciprocal rounded up to 33 bits, ceil(2^(32 + l) / 10^k) with 2^l the first power of two not
// below 10^k, which gives the exact quotient of every 32-bit count (Granlund and Montgomery).
struct PowerOfTenDivider {
    unsigned long long multiplier = 0;
    int shift = 0;
    std::uint32_t quotient(std::uint32_t n) const
    {
        return std::uint32_t((static_cast<unsigned __int128>(n) * multiplier) >> shift);
    }
};
constexpr auto kDividers = [] {
    std::array<PowerOfTenDivider, 10> t{};
    for (std::size_t k = 1; k < t.size(); ++k) {
        int l = 0;
        while ((1ULL << l) < kDecimalPowers[k])
            ++l;
        const unsigned __int128 power = static_cast<unsigned __int128>(1) << (32 + l);
        t[k] = {static_cast<unsigned long long>((power + kDecimalPowers[k] - 1) / kDecimalPowers[k]), 32 + l};
    }
    return t;
}();

// digits / 10^places rounded to a whole number, halves to even.
unsigned long long dropDigits(unsigned long long digits, int places)
{
    if (places <= 0)
        return digits;
    if (places > 19)
        return 0;
    const unsigned long long divisor = kDecimalPowers[std::size_t(places)];
    unsigned long long kept = digits / divisor;
    const unsigned long long rest = digits % divisor;
    if (rest > divisor - rest || (rest == divisor - rest && (kept & 1)))
        ++kept;
    return kept;
}

// The reading's shown value worked out on its shortest text's digits, as a whole number of
// 10^-places (places from 0 to the decimals), its magnitude only; false where that is 10^16 or
// more. The digits are taken as they are when they have no more decimals than the column (most
// of a single's text has fewer decimals than a 6-decimal column), and rounded once when they have.
bool decimalFromDigits(float reading, int decimals, std::uint64_t* value, int* places)
{
    if (reading == 0) {
        *value = 0;
        *places = 0;
        return true;
    }
    const ShortestDigits shortest = shortestDigits(std::fabs(reading));
    const int shift = shortest.exponent + decimals;   // steps = digits x 10^shift
    if (shift < 0) {
        *places = decimals;
        *value = 0;
        if (shift > -10) {
            // The one rounding: the shortest text's digits (fewer than ten) to the decimals.
            const std::uint32_t divisor = std::uint32_t(kDecimalPowers[std::size_t(-shift)]);
            std::uint32_t kept = kDividers[std::size_t(-shift)].quotient(shortest.digits);
            const std::uint32_t rest = shortest.digits - kept * divisor;
            kept += rest > divisor - rest || (rest == divisor - rest && (kept & 1));
            *value = kept;
        }
        return true;
    }
    if (shortest.exponent <= 0) {
        *value = shortest.digits;
        *places = -shortest.exponent;
        return true;
    }
    if (shortest.exponent > 15 || shortest.digits >= kDecimalPowers[std::size_t(16 - shortest.exponent)])
        return false;
    *value = shortest.digits * kDecimalPowers[std::size_t(shortest.exponent)];
    *places = 0;
    return true;
}

} // namespace

bool readingStepsFromText(float reading, int decimals, long long* steps)
{
    if (!std::isfinite(reading) || decimals < 0 || decimals > 15)
        return false;
    std::uint64_t value = 0;
    int places = 0;
    if (!decimalFromDigits(reading, decimals, &value, &places))
        return false;
    const std::size_t scaling = std::size_t(decimals - places);
    if (value > kMostBeforeScaling[scaling])
        return false;
    const unsigned long long magnitude = value * kDecimalPowers[scaling];
    *steps = std::signbit(reading) ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

bool countedReadingSteps(long long count, int countDecimals, int decimals, long long* steps)
{
    if (countDecimals < 0 || countDecimals > 15 || decimals < 0 || decimals > 15)
        return false;
    const unsigned long long magnitude =
        count < 0 ? 0ULL - static_cast<unsigned long long>(count) : static_cast<unsigned long long>(count);
    unsigned long long kept = 0;
    if (decimals >= countDecimals) {
        if (magnitude > kMostBeforeScaling[std::size_t(decimals - countDecimals)])
            return false;
        kept = magnitude * kDecimalPowers[std::size_t(decimals - countDecimals)];
    } else {
        kept = dropDigits(magnitude, countDecimals - decimals);
        if (kept > kMostSteps)
            return false;
    }
    *steps = count < 0 ? -static_cast<long long>(kept) : static_cast<long long>(kept);
    return true;
}

char* writeFixedStepsText(char* out, long long steps, int decimals, char decimalChar)
{
    decimals = std::clamp(decimals, 0, kMostStepDecimals);
    *out = '-';
    out += steps < 0;
    const unsigned long long magnitude =
        steps < 0 ? 0ULL - static_cast<unsigned long long>(steps) : static_cast<unsigned long long>(steps);
    char digits[20];
    const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    if (count > decimals) {
        const int whole = count - decimals;
        std::memcpy(out, digits, std::size_t(whole));
        out += whole;
        if (decimals == 0)
            return out;
        *out++ = decimalChar;
        std::memcpy(out, digits + whole, std::size_t(decimals));
        return out + decimals;
    }
    // No whole part: "0", the decimal character, the zeros before the digits.
    *out++ = '0';
    *out++ = decimalChar;
    std::memset(out, '0', std::size_t(decimals - count));
    out += decimals - count;
    std::memcpy(out, digits, std::size_t(count));
    return out + count;
}

char* writeShortestText(char* out, float value, char decimalChar)
{
    if (!std::isfinite(value))
        return nullptr;
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    *out = '-';
    out += std::signbit(value);
    const ShortestDigits shortest = shortestDigits(std::fabs(value));
    if (shortest.exponent < 0)
        return writeFixedStepsText(out, shortest.digits, -shortest.exponent, decimalChar);
    out = std::to_chars(out, out + 10, shortest.digits).ptr;
    std::memset(out, '0', std::size_t(shortest.exponent));
    return out + shortest.exponent;
}

static_assert(1 + kDecimalWriteBytes <= kReadingTextBytes, "a sign and the digits' copies");

char* writeReadingText(char* p, float reading, int decimals, char decimalChar)
{
    if (!std::isfinite(reading))
        return nullptr;
    decimals = std::clamp(decimals, 0, 15);
    // Most readings: the single's own value decides.
    long long steps = 0;
    if (nearestReadingSteps(reading, decimals, &steps)) {
        const std::uint64_t value =
            steps < 0 ? 0ULL - static_cast<unsigned long long>(steps) : static_cast<unsigned long long>(steps);
        *p = '-';
        p += value != 0 && std::signbit(reading);
        return writeDecimal(p, value, decimals, decimalChar);
    }
    return writeReadingTextFromDigits(p, reading, decimals, decimalChar);
}

char* writeReadingTextFromDigits(char* p, float reading, int decimals, char decimalChar)
{
    if (!std::isfinite(reading))
        return nullptr;
    decimals = std::clamp(decimals, 0, 15);
    std::uint64_t value = 0;
    int places = 0;
    if (decimalFromDigits(reading, decimals, &value, &places)) {
        *p = '-';
        p += value != 0 && std::signbit(reading);
        return writeDecimal(p, value, places, decimalChar);
    }
    // Too large for its steps to be counted: a single that large has no digits beyond the
    // decimals, so its shortest text is its text ("3.4e+38" is 34 and 37 zeros, not the single's
    // exact binary value).
    return writeShortestText(p, reading, decimalChar);
}

namespace {

// A number's ASCII text written with "." as a string with the decimal character.
QString numberText(const char* begin, const char* end, QChar decimalChar)
{
    QString text = QString::fromLatin1(begin, end - begin);
    if (decimalChar != u'.')
        text.replace(u'.', decimalChar);
    return text;
}

} // namespace

QString readingText(float reading, int decimals, QChar decimalChar)
{
    char buf[kReadingTextBytes];
    const char* const end = writeReadingText(buf, reading, decimals, '.');
    return end ? numberText(buf, end, decimalChar) : QString();
}

QString fixedReadingText(float reading, int decimals, bool withSign, QChar decimalChar)
{
    decimals = std::clamp(decimals, 0, 15);
    QString text;
    long long steps = 0;
    if (readingSteps(reading, decimals, &steps)) {
        char buf[kReadingTextBytes];
        text = numberText(buf, writeFixedStepsText(buf, steps, decimals, '.'), decimalChar);
    } else {
        // Too many steps to count (or not finite): its shortest text, padded to the decimals.
        text = readingText(reading, decimals, decimalChar);
        if (text.isEmpty())
            return text;
        if (decimals > 0) {
            const qsizetype point = text.indexOf(decimalChar);
            if (point < 0)
                text += decimalChar;
            const qsizetype kept = point < 0 ? 0 : text.size() - point - 1;
            text += QString(std::max<qsizetype>(0, decimals - kept), u'0');
        }
    }
    if (withSign && !text.startsWith(u'-'))
        text.prepend(u'+');
    return text;
}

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

QChar shownDecimalChar()
{
    const QString point = shownNumberLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QChar formDecimalChar()
{
    const qint16 c = appConfig().Decimal_Char;
    if (c == '.' || c == ',')
        return QChar(c);
    const QString d = QLocale().decimalPoint();
    return d == QLatin1String(",") ? QChar(u',') : QChar(u'.');
}

namespace {

// A typed text by the grammar: the number as plain ASCII ("-12.5": sign, digits, a point), or
// the fault. A point is the decimal character wherever the comma is one; never the other way
// round.
struct PlainNumber {
    FormNumberFault fault = FormNumberFault::NotANumber;
    QByteArray text;
};

PlainNumber plainNumber(const QString& typed, QChar decimalChar)
{
    PlainNumber out;
    const QString t = typed.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == u'-';
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    const auto isDecimal = [decimalChar](QChar c) { return c == decimalChar || (decimalChar == u',' && c == u'.'); };
    qsizetype wholeDigits = 0;
    qsizetype fractionDigits = 0;
    qsizetype decimalAt = -1;
    QByteArray& plain = out.text;
    plain.reserve(t.size() + 1);
    if (negative)
        plain += '-';
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            (decimalAt < 0 ? wholeDigits : fractionDigits) += 1;
            plain += char(c.unicode());
        } else if (isDecimal(c) && decimalAt < 0) {
            decimalAt = i;
            plain += '.';
        } else {
            return out;
        }
    }
    if (wholeDigits + fractionDigits == 0)
        return out;
    // In a comma language "1.000" is a thousand to many a reader: a point between a first group
    // of thousands (one to three digits, not led by 0) and three digits is refused, not guessed.
    if (decimalChar == u',' && decimalAt >= 0 && t[decimalAt] == u'.' && fractionDigits == 3 && wholeDigits >= 1
        && wholeDigits <= 3 && t[decimalAt - wholeDigits] != u'0') {
        out.fault = FormNumberFault::AmbiguousPoint;
        return out;
    }
    out.fault = FormNumberFault::None;
    return out;
}

// The plain text as a number of type T, rounded once: beyond T's range OutOfRange, and a
// number too small for T its zero of the same sign.
template <typename T>
FormNumberFault plainValue(const QByteArray& plain, T* value)
{
    const char* const begin = plain.constData();
    const char* const end = begin + plain.size();
    const bool negative = plain.startsWith('-');
    const char* digits = begin + (negative ? 1 : 0);
    T v = 0;
    const std::from_chars_result r = std::from_chars(digits, end, v, std::chars_format::fixed);
    if (r.ptr != end)
        return FormNumberFault::NotANumber;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it rounds to zero: the digits before the point say which.
        const char* p = digits;
        while (p < end && *p == '0')
            ++p;
        if (p < end && *p != '.')
            return FormNumberFault::OutOfRange;
        v = 0;
    } else if (r.ec != std::errc()) {
        return FormNumberFault::NotANumber;
    }
    *value = negative ? -v : v;
    return FormNumberFault::None;
}

template <typename Read, typename T>
Read readAs(const QString& text, QChar decimalChar)
{
    Read out;
    PlainNumber plain = plainNumber(text, decimalChar);
    if (plain.fault == FormNumberFault::NotANumber)
        return out;
    T v = 0;
    const FormNumberFault fault = plainValue<T>(plain.text, &v);
    out.fault = plain.fault == FormNumberFault::AmbiguousPoint && fault == FormNumberFault::None ? plain.fault : fault;
    if (fault == FormNumberFault::None)
        out.value = v;
    return out;
}

} // namespace

FormNumber readFormNumber(const QString& text, QChar decimalChar)
{
    return readAs<FormNumber, double>(text, decimalChar);
}

FormSingle readFormSingle(const QString& text, QChar decimalChar)
{
    return readAs<FormSingle, float>(text, decimalChar);
}

std::optional<double> parseLocaleNumber(const QString& text, QChar decimalChar)
{
    const FormNumber n = readFormNumber(text, decimalChar);
    return n.ok() ? std::optional<double>(n.value) : std::nullopt;
}

std::optional<float> parseSingleNumber(const QString& text, QChar decimalChar)
{
    const FormSingle n = readFormSingle(text, decimalChar);
    return n.ok() ? std::optional<float>(n.value) : std::nullopt;
}

FormRange singleRange()
{
    const double top = double(std::numeric_limits<float>::max());
    return {-top, top};
}

QString formDecimalRule(QChar decimalChar)
{
    return resTextOr(1901, "Type the number with \"%1\" as the decimal character, for example %2.")
        .arg(QString(decimalChar), formFixedText(12.5, 1, decimalChar));
}

namespace {

QString rangeEnd(double v, QChar decimalChar)
{
    return shortestSingleText(float(v), decimalChar);
}

// Why the text is refused, in words, without the box's caption.
QString refusalBody(const QString& typed, QChar decimalChar)
{
    const QString shown = typed.trimmed();
    const FormNumber asDouble = readFormNumber(typed, decimalChar);
    switch (asDouble.fault) {
    case FormNumberFault::AmbiguousPoint:
        return Language_Text_Or("FORM_NUMBERS", "AMBIGUOUS_POINT",
                                "\"%1\" could be a thousand or a decimal: a point before three digits also separates "
                                "thousands. Type a thousand without a separator (1000) and decimals with \"%2\", for "
                                "example %3.")
            .arg(shown, QString(decimalChar), formFixedText(12.5, 1, decimalChar));
    case FormNumberFault::OutOfRange:
        return Language_Text_Or("FORM_NUMBERS", "TOO_LARGE", "\"%1\" is out of range: the number is too large.").arg(shown);
    case FormNumberFault::None: {
        // A number, refused by a box that keeps a single: beyond what a single holds.
        const FormRange r = singleRange();
        return Language_Text_Or("FORM_NUMBERS", "OUT_OF_RANGE", "\"%1\" is out of range: this box holds %2 to %3.")
            .arg(shown, rangeEnd(r.minimum, decimalChar), rangeEnd(r.maximum, decimalChar));
    }
    case FormNumberFault::NotANumber:
        break;
    }
    return resTextOr(1900, "\"%1\" is not a number.").arg(shown) + QLatin1Char('\n') + formDecimalRule(decimalChar);
}

QString captionHead(const QString& caption)
{
    QString head = caption.trimmed();
    if (head.endsWith(u':'))
        head = head.chopped(1).trimmed();
    return head;
}

} // namespace

QString formNumberRefusal(const QString& typed, QChar decimalChar)
{
    return refusalBody(typed, decimalChar);
}

QString formNumberRefusal(const QString& caption, const QString& typed, QChar decimalChar)
{
    const QString head = captionHead(caption);
    const QString body = refusalBody(typed, decimalChar);
    return head.isEmpty() ? body : head + QLatin1Char('\n') + body;
}

QString formRangeRefusal(const QString& caption, const QString& typed, const FormRange& range, const QString& unitText,
                         QChar decimalChar)
{
    const QString head = captionHead(caption);
    const QString body =
        Language_Text_Or("FORM_NUMBERS", "OUT_OF_RANGE", "\"%1\" is out of range: this box holds %2 to %3.")
            .arg(typed.trimmed(), rangeEnd(range.minimum, decimalChar), rangeEnd(range.maximum, decimalChar) + unitText);
    return head.isEmpty() ? body : head + QLatin1Char('\n') + body;
}

QString shortestSingleText(float value, QChar decimalChar)
{
    char buf[kShortestTextBytes];
    const char* const end = writeShortestText(buf, value, '.');
    return end ? numberText(buf, end, decimalChar) : QString();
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

namespace {

constexpr unsigned long long kMostDecimalSteps = 999999999999999999ULL;

// The steps written with exactly `decimals` places and the decimal character; never "-0".
QString exactStepsText(long long steps, int decimals, QChar decimalChar)
{
    char buf[kFixedStepsTextBytes];
    return numberText(buf, writeFixedStepsText(buf, steps, decimals, '.'), decimalChar);
}

// The magnitude times 10^places; false where it passes kMostDecimalSteps.
bool scaleUp(unsigned long long* magnitude, int places)
{
    for (; places > 0; --places) {
        if (*magnitude > kMostDecimalSteps / 10)
            return false;
        *magnitude *= 10;
    }
    return true;
}

} // namespace

std::optional<DecimalSteps> shortestSteps(float value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    unsigned long long digits = 0;
    int decimals = 0;
    if (value != 0) {
        const ShortestDigits shortest = shortestDigits(std::fabs(value));
        digits = shortest.digits;
        decimals = -shortest.exponent;
    }
    DecimalSteps out;
    if (decimals < 0 && !scaleUp(&digits, -decimals))
        return std::nullopt;
    decimals = std::max(decimals, 0);
    if (digits == 0)
        decimals = 0;
    if (decimals > kMostStepDecimals || digits >= 1000000000000000ULL)
        return std::nullopt;
    out.steps = std::signbit(value) ? -static_cast<long long>(digits) : static_cast<long long>(digits);
    out.decimals = decimals;
    return out;
}

std::optional<long long> stepsAt(const DecimalSteps& number, int decimals)
{
    if (decimals < 0 || decimals > 15 || number.decimals < 0 || number.decimals > kMostStepDecimals)
        return std::nullopt;
    const bool negative = number.steps < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(number.steps)
                                            : static_cast<unsigned long long>(number.steps);
    if (decimals < number.decimals)
        magnitude = dropDigits(magnitude, number.decimals - decimals);
    else if (!scaleUp(&magnitude, decimals - number.decimals))
        return std::nullopt;
    if (magnitude > kMostDecimalSteps)
        return std::nullopt;
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

std::optional<DecimalSteps> stepsDifference(const DecimalSteps& a, const DecimalSteps& b)
{
    if (a.decimals < 0 || a.decimals > kMostStepDecimals || b.decimals < 0 || b.decimals > kMostStepDecimals)
        return std::nullopt;
    const int decimals = std::max(a.decimals, b.decimals);
    // Both at the finer decimals, then the difference of the two magnitudes with their signs.
    const auto magnitudeAt = [decimals](const DecimalSteps& n, unsigned long long* m) {
        *m = n.steps < 0 ? 0ULL - static_cast<unsigned long long>(n.steps) : static_cast<unsigned long long>(n.steps);
        return *m <= kMostDecimalSteps && scaleUp(m, decimals - n.decimals);
    };
    unsigned long long ma = 0, mb = 0;
    if (!magnitudeAt(a, &ma) || !magnitudeAt(b, &mb))
        return std::nullopt;
    const long long sa = a.steps < 0 ? -static_cast<long long>(ma) : static_cast<long long>(ma);
    const long long sb = b.steps < 0 ? -static_cast<long long>(mb) : static_cast<long long>(mb);
    const long long difference = sa - sb;   // each below 10^18: no overflow
    const unsigned long long magnitude = difference < 0 ? 0ULL - static_cast<unsigned long long>(difference)
                                                        : static_cast<unsigned long long>(difference);
    if (magnitude > kMostDecimalSteps)
        return std::nullopt;
    return DecimalSteps{difference, decimals};
}

QString fixedStepsText(const DecimalSteps& number, int decimals, bool withSign, QChar decimalChar)
{
    decimals = std::clamp(decimals, 0, 15);
    const std::optional<long long> steps = stepsAt(number, decimals);
    if (!steps)
        return QString();
    const QString text = exactStepsText(*steps, decimals, decimalChar);
    return withSign && *steps >= 0 ? u'+' + text : text;
}

QString stepsText(const DecimalSteps& number, int minDecimals, QChar decimalChar)
{
    if (number.decimals >= minDecimals)
        return exactStepsText(number.steps, number.decimals, decimalChar);
    return fixedStepsText(number, minDecimals, false, decimalChar);
}

QString fixedLevelText(float level, int decimals, bool withSign, QChar decimalChar)
{
    if (const std::optional<DecimalSteps> shortest = shortestSteps(level))
        return fixedStepsText(*shortest, decimals, withSign, decimalChar);
    if (!std::isfinite(level))
        return QString();
    // A level too large for its steps to be counted has no decimals of its own: its digits,
    // then the zeros of the window's decimals.
    char buf[kReadingTextBytes];
    const char* const end = writeReadingText(buf, level, 0, '.');
    QString text = QString::fromLatin1(buf, end - buf);
    decimals = std::clamp(decimals, 0, 15);
    if (decimals > 0)
        text += decimalChar + QString(decimals, u'0');
    return withSign && level >= 0 ? u'+' + text : text;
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
