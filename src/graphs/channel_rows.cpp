#include "graphs/channel_rows.h"

#include "shell/helpers/decimal_digits.h"
#include "shell/helpers/digit_pairs.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace kalvix::graphs {

namespace {

const QString kTree = QStringLiteral("GRAPH_TREE");

// A single's value as the decimal number it prints as, so that 0.01234567f rounds as
// 0.01234567 and not as its binary neighbour.
double decimalOf(double value)
{
    const float f = float(value);
    if (double(f) != value || !std::isfinite(f))
        return value;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = value;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// The value as steps of 10^-decimals by the one rule: a single (a reading, or a figure kept as
// one) by the readings' rule, its shortest text rounded once, halves to even; any other double by
// its own value, halves to even. False where the steps reach 10^15.
bool figureSteps(double value, int decimals, long long* steps)
{
    const float single = float(value);
    if (double(single) == value)
        return readingSteps(single, decimals, steps);
    const double scaled = value * powerOfTen(decimals);
    if (!(std::fabs(scaled) < 1e15))
        return false;
    *steps = roundHalfEvenToInteger(scaled);
    return true;
}

QString linearisationText(const LanguageTexts& texts, qint32 lin)
{
    switch (lin) {
    case 0: return texts(kTree, QStringLiteral("LINEAR"));
    case 1: return texts(kTree, QStringLiteral("SQRT"));
    case 16: return texts(kTree, QStringLiteral("ROOT_3_2"));
    case 17: return texts(kTree, QStringLiteral("ROOT_5_2"));
    default: return QString();
    }
}

bool scalingEnabled(const DataSet& dataSet, int channel, qint32 inputType)
{
    const auto* net = std::get_if<QM9000_Class>(&dataSet);
    if (!net)
        return false;
    if (inputType == 99)
        return net->Frequency && net->Frequency->Scaling_Enabled;
    const int position = channel - 4;
    if (position < 1 || position > net->Universal_Input.count())
        return false;
    return net->Universal_Input.item(position).Scaling_Enabled;
}

} // namespace

QString rowNumber(double value, int decimals)
{
    const int d = decimals < 0 ? 10 : decimals;
    long long steps = 0;
    const double v = figureSteps(value, d, &steps) ? double(steps) / powerOfTen(d) : roundHalfEven(decimalOf(value), d);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(v == 0 ? 0.0 : v, 'f', d);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

int channelReadingDecimals(const DataSet& dataSet, int channel, const Graph_Information& g)
{
    if (channel >= 5 && channel <= 8)
        return (g.InputType == 4 || g.InputType == 6 || g.InputType == 7 || g.InputType == 9) ? 2 : 6;
    if (channel == 9) {
        const auto* net = std::get_if<QM9000_Class>(&dataSet);
        return net && net->Frequency && net->Frequency->Scaling_Enabled ? 6 : 2;
    }
    return 2;
}

namespace {

// The decimals of a figure beside readings of readingDecimals: no more digits than a single holds.
int figureDecimals(double value, int readingDecimals)
{
    const double magnitude = std::abs(value);
    const int integerDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const int d = readingDecimals < 0 ? 10 : readingDecimals;
    return std::clamp(std::numeric_limits<float>::digits10 - integerDigits, 0, d);
}

} // namespace

QString channelFigureText(double value, int readingDecimals)
{
    if (!std::isfinite(value))
        return QString();
    return rowNumber(value, figureDecimals(value, readingDecimals));
}

QString channelDifferenceText(float from, float to, int readingDecimals)
{
    const std::optional<DecimalSteps> a = shortestSteps(to);
    const std::optional<DecimalSteps> b = shortestSteps(from);
    const std::optional<DecimalSteps> difference = a && b ? stepsDifference(*a, *b) : std::nullopt;
    if (!difference)
        return channelFigureText(double(to) - double(from), readingDecimals);
    const int decimals = figureDecimals(double(difference->steps) / powerOfTen(difference->decimals), readingDecimals);
    const std::optional<long long> steps = stepsAt(*difference, decimals);
    return steps ? rowNumber(double(*steps) / powerOfTen(decimals), decimals) : QString();
}

QString notApplicableText() { return resTextOr(353, "N/A"); }

RowNumberWriter::RowNumberWriter()
{
    const QLocale locale;
    const QString point = locale.decimalPoint();
    if (locale.zeroDigit() == QLatin1String("0") && locale.negativeSign() == QLatin1String("-") && point.size() == 1
        && point[0].unicode() < 0x80 && !point[0].isDigit() && point[0] != QLatin1Char('-'))
        m_point = char(point[0].unicode());
}

char* RowNumberWriter::write(char* out, double value, int decimals) const
{
    const int d = decimals < 0 ? 10 : decimals;
    long long steps = 0;
    return figureSteps(value, d, &steps) ? writeSteps(out, steps, d) : nullptr;
}

namespace {

// 10^1 to 10^7: a value below 10^8 has one digit more than the steps it reaches.
constexpr std::uint32_t kDigitCountSteps[] = {10, 100, 1000, 10000, 100000, 1000000, 10000000};

char* writeWhole(char* out, unsigned long long value)
{
    // Below 100 without a branch, as numbers around 10 come one and two digits long at random:
    // a one-digit value is the second byte of its pair (the byte after it is left over).
    if (value < 100) {
        const unsigned oneDigit = value < 10;
        std::memcpy(out, &kDigitPairs[2 * value + oneDigit], 2);
        return out + 2 - oneDigit;
    }
    if (value >= 100000000)
        return std::to_chars(out, out + 20, value).ptr;
    // Nor a branch on the number of digits above: all eight are stored, the leading zeros
    // shifted out (the bytes after the text are left over).
    int digits = 1;
    for (const std::uint32_t step : kDigitCountSteps)
        digits += value >= step;
    const std::uint64_t text = eightDigits(std::uint32_t(value)) >> (8 * (8 - digits));
    std::memcpy(out, &text, 8);
    return out + digits;
}

// The decimal character and the D decimals (D from 3 to 8) of a fraction below 10^D, without
// their trailing zeros; nothing at all for 0. The bytes after the text are left over.
template <int D>
char* writeFraction(char* out, std::uint32_t fraction, char point)
{
    *out = point;
    const std::uint64_t digits = eightDigits(fraction) >> (8 * (8 - D));
    std::memcpy(out + 1, &digits, 8);
    // The last decimal that is not a zero: the highest of the D bytes that differs from '0'.
    constexpr std::uint64_t kDecimalBytes = D == 8 ? ~0ULL : (1ULL << (8 * D)) - 1;
    const std::uint64_t nonZero = (digits ^ 0x3030303030303030ULL) & kDecimalBytes;
    const int kept = 8 - std::countl_zero(nonZero) / 8;   // 0 for 0: countl_zero gives 64
    return out + (kept != 0) * (1 + kept);
}

// Steps of 10^-D as rowNumber writes them: the whole part, then the decimal character and the
// decimals without their trailing zeros (none at all when nothing is left of them). A fixed D
// lets the compiler divide by multiplying, which is most of the time of writing many numbers.
template <int D>
char* writeStepsOf(char* out, unsigned long long steps, char point)
{
    constexpr unsigned long long kScale = [] {
        unsigned long long s = 1;
        for (int i = 0; i < D; ++i)
            s *= 10;
        return s;
    }();
    out = writeWhole(out, steps / kScale);
    unsigned long long fraction = steps % kScale;
    if (D == 2) {
        // The decimal character and both decimals are written; the length keeps what stays.
        out[0] = point;
        std::memcpy(out + 1, &kDigitPairs[2 * fraction], 2);
        return out + (fraction != 0) * (2 + (fraction % 10 != 0));
    }
    if constexpr (D >= 3 && D <= 8)
        return writeFraction<D>(out, std::uint32_t(fraction), point);
    if (D == 0 || fraction == 0)
        return out;
    *out++ = point;
    if (D == 1) {
        *out = char('0' + fraction);
        return out + 1;
    }
    int digits = D;
    for (; fraction % 10 == 0; --digits)
        fraction /= 10;
    char* const end = out + digits;
    for (char* p = end; p > out; fraction /= 10)
        *--p = char('0' + fraction % 10);
    return end;
}

template <int... D>
char* writeStepsWith(std::integer_sequence<int, D...>, char* out, unsigned long long steps, int decimals, char point)
{
    using Writer = char* (*)(char*, unsigned long long, char);
    static constexpr Writer kWriters[] = {&writeStepsOf<D>...};
    return kWriters[decimals](out, steps, point);
}

} // namespace

char* RowNumberWriter::writeSteps(char* out, long long steps, int decimals) const
{
    if (!m_point || decimals > 15 || decimals < 0)
        return nullptr;
    *out = '-';
    out += steps < 0;
    const unsigned long long magnitude =
        steps < 0 ? 0ULL - static_cast<unsigned long long>(steps) : static_cast<unsigned long long>(steps);
    return writeStepsWith(std::make_integer_sequence<int, 16>(), out, magnitude, decimals, m_point);
}

QString rangeText(const LanguageTexts& texts, const QString& low, const QString& high)
{
    const QString form = texts ? texts(QStringLiteral("MULTI_GRAPH"), QStringLiteral("RANGE")).trimmed() : QString();
    const bool usable = form.contains(QLatin1String("%1")) && form.contains(QLatin1String("%2"));
    return (usable ? form : QStringLiteral("%1 to %2")).arg(low, high);
}

QString Scaled_Units_Text(const QM9000_Class& logger, int channel, bool singleByteCodePage, const LanguageTexts& texts)
{
    // A plain number in the interface language's form, never an exponent ("1E+10").
    const QChar point = QLocale().decimalPoint().front();
    auto number = [point](float v) { return shortestSingleText(v, point); };
    if (channel == 9)
        return logger.Frequency && logger.Frequency->Scaling_Enabled ? logger.Frequency->Scaled_Units.trimmed()
                                                                     : QString();
    const int position = channel - 4;
    if (position < 1 || position > logger.Universal_Input.count())
        return QString();
    const UniversalInputClass& u = logger.Universal_Input.item(position);
    if (!u.Scaling_Enabled)
        return QString();
    QString unit;
    switch (u.Custom_Icon) {
    case 0: unit = QStringLiteral(" mA"); break;
    case 1: unit = QStringLiteral(" V"); break;
    case 2: unit = singleByteCodePage ? QStringLiteral("°C") : QStringLiteral(" C"); break;
    case 3: unit = singleByteCodePage ? QStringLiteral("°F") : QStringLiteral(" F"); break;
    case 4: unit = QStringLiteral(" %"); break;
    case 5: unit = u.Scaled_Units.trimmed(); break;
    default: break;
    }
    // One blank between the number and its unit, whichever unit it is ("100 %", "100 °C").
    unit = unit.trimmed();
    return rangeText(texts, number(u.Eng_Lo), number(u.Eng_Hi) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit))
        .trimmed();
}

InputDescription describeInput(const DataSet& dataSet, int channel, const LanguageTexts& texts, bool singleByteCodePage)
{
    const Graph_Information& g = graphInfo(dataSet).item(channelKey(channel));
    auto t = [&](const char* key) { return texts(kTree, QLatin1String(key)); };
    const QString comma = QStringLiteral(", ");
    // An electrical input and its linearisation: the English texts have always set two blanks
    // after the comma; a language's own form where its file has one.
    const auto withLinearisation = [&t](const char* input, const QString& linearisation) {
        QString form = t("INPUT_LINEARISATION");
        if (!form.contains(QLatin1String("%2")))
            form = QStringLiteral("%1,  %2");
        return form.arg(t(input), linearisation);
    };
    InputDescription d;
    switch (g.InputType) {
    case 0: d.text = withLinearisation("VOLTAGE_10V", linearisationText(texts, g.lin)); break;
    case 1: d.text = withLinearisation("VOLTAGE_1V", linearisationText(texts, g.lin)); break;
    case 2: d.text = withLinearisation("VOLTAGE_100mV", linearisationText(texts, g.lin)); break;
    case 3: d.text = withLinearisation("CURRENT_4_20mA", linearisationText(texts, g.lin)); break;
    case 4:
    case 9: {
        d.text = t("RTD") + comma;
        static const std::pair<qint32, const char*> rtd[] = {{9, "RTD_EURO"},    {10, "RTD_JISC"},   {13, "NICKEL_100"},
                                                             {14, "COPPER_100"}, {15, "NICKEL_120"}, {18, "COPPER_10"}};
        if (g.lin == 12) {
            d.text += t("RTD_OHMS");
            break;
        }
        for (const auto& [lin, key] : rtd)
            if (g.lin == lin) {
                d.text += t(key);
                d.temperature = true;
            }
        break;
    }
    case 5: d.text = t("SLIDEWIRE") + comma + t("LINEAR"); break;
    case 6: {
        static const std::pair<qint32, const char*> th[] = {{11, "TH001"}, {19, "TH002"}, {20, "TH003"}, {21, "TH004"}};
        d.text = t("THERMISTOR") + comma;
        QString name = t("UNKNOWN");
        for (const auto& [lin, key] : th)
            if (g.lin == lin) {
                name = t(key);
                d.temperature = true;
            }
        d.text += name;
        break;
    }
    case 7: {
        static const std::pair<qint32, const char*> tc[] = {{2, "TC_K"}, {3, "TC_J"}, {4, "TC_R"}, {5, "TC_S"},
                                                            {6, "TC_N"}, {7, "TC_T"}, {8, "TC_B"}};
        d.text = t("THERMOCOUPLE") + comma;
        if (g.lin == 22) {
            d.text += QStringLiteral(" mV");
            break;
        }
        QString name = t("UNKNOWN");
        for (const auto& [lin, key] : tc)
            if (g.lin == lin) {
                name = t(key);
                d.temperature = true;
            }
        d.text += name;
        break;
    }
    case 8: d.text = t("HUMIDITY"); break;
    case 99: d.text = withLinearisation("FREQUENCY", t("LINEAR")); break;
    case 100: d.text = t("TEMPERATURE"); d.temperature = true; break;
    case 101: d.text = t("DEW_POINT"); break;
    case 102: d.text = t("ABSOLUTE_HUMIDITY"); break;
    default: break;
    }
    const bool scalable = g.InputType <= 3 || g.InputType == 5 || g.InputType == 99;
    if (scalable && scalingEnabled(dataSet, channel, g.InputType)) {
        const QString range = Scaled_Units_Text(std::get<QM9000_Class>(dataSet), channel, singleByteCodePage, texts);
        // The range and the input text in brackets, one blank between them whatever the input.
        d.text = range + QStringLiteral(" [") + d.text + QStringLiteral("]");
    }
    return d;
}

StatsSettings StatsSettings::fromAppConfig()
{
    const App_Config& c = appConfig();
    StatsSettings s;
    s.activationEnergy = c.MKT_Activation_Energy;
    s.calcEnabled = c.Calc_Enabled;
    s.calcType = c.Calc_Type;
    s.referenceDegC = c.Calc_Reference_DegC;
    s.zSlope = c.Calc_Z_Slope;
    s.minimumDegC = c.Calc_Minimum_DegC;
    return s;
}

RangeStats Range_Statistics(const QVector<float>& values, int start, int end, bool temperature,
                            double intervalMinutes, bool valuesInFahrenheit, const StatsSettings& settings)
{
    RangeStats s;
    if (values.isEmpty())
        return s;
    if (end < start)
        std::swap(start, end);
    start = std::max(start, 0);
    end = std::min(end, int(values.size()) - 1);
    auto celsius = [valuesInFahrenheit](double v) { return valuesInFahrenheit ? fahrenheitToCelsius(v) : v; };
    constexpr double R = 0.0083144;
    const double H = settings.activationEnergy;
    double sum = 0;
    double arrhenius = 0;
    double lethality = 0;
    for (int i = start; i <= end; ++i) {
        const float v = values[i];
        if (std::isnan(v))
            continue;
        ++s.count;
        sum += v;
        s.max = std::max(s.max, double(v));
        s.min = std::min(s.min, double(v));
        if (!temperature)
            continue;
        arrhenius += std::exp(-H / (R * (celsius(v) + 273.15)));
        // Each reading pairs with the one before it, the range's first reading included: the
        // interval that ends at it is inside the range.
        if (settings.calcEnabled && i >= 1 && !std::isnan(values[i - 1])) {
            const double t = roundHalfEven((celsius(v) + celsius(values[i - 1])) / 2.0, 3);
            if (t >= settings.minimumDegC) {
                const double step = intervalMinutes * std::pow(10.0, (t - settings.referenceDegC) / settings.zSlope);
                lethality += std::isfinite(step) ? step : 1000000.0;
            }
        }
    }
    s.mean = sum / std::max(s.count, 1);
    if (temperature && s.count > 0) {
        const double mktC = roundHalfEven(-(H / R) / std::log(arrhenius / s.count) - 273.15, 2);
        s.mkt = valuesInFahrenheit ? celsiusToFahrenheit(mktC) : mktC;
        s.lethality = roundHalfEven(std::min(lethality, 10080.0), 3);
    }
    return s;
}

namespace {

// A button's dew point and absolute humidity are named by the read, in the language of that read
// (and stored so): shown in the interface language, whichever of the program's languages gave
// the name. Any other descriptor is the logger's or the user's, shown as written, each control
// character a blank (as every text of a record is shown).
QString descriptorShown(const DataSet& dataSet, const Graph_Information& g, const LanguageTexts& texts)
{
    const QString key = g.InputType == 101 ? QStringLiteral("DEW_POINT")
                        : g.InputType == 102 ? QStringLiteral("ABSOLUTE_HUMIDITY")
                                             : QString();
    if (key.isEmpty() || !std::holds_alternative<iButton_Class>(dataSet))
        return showableText(g.Descriptor);
    const QString english = key == QLatin1String("DEW_POINT") ? QStringLiteral("Dew Point") : QStringLiteral("Absolute Humidity");
    const QString stored = g.Descriptor.trimmed();
    bool programs = stored == english;
    for (const int language : {kLanguageEnglish, kLanguageDutch, kLanguageFrench, kLanguageGerman, kLanguagePortuguese})
        programs = programs || stored == languageTextsOf(language)(kTree, key).trimmed();
    const QString shown = texts(kTree, key);
    return programs && !shown.trimmed().isEmpty() && shown != QLatin1String("?") ? shown : showableText(g.Descriptor);
}

} // namespace

QString channelRowKey(const LanguageTexts& texts, int channel)
{
    return texts(kTree, QStringLiteral("CHANNELS")) + QLatin1Char(' ') + QString::number(channel);
}

QStringList channelRowAtLoad(const DataSet& dataSet, const ChannelRowValues& v, const LanguageTexts& texts,
                             bool singleByteCodePage, bool calcEnabled, const AlarmFacts& facts)
{
    const Graph_Information& g = graphInfo(dataSet).item(channelKey(v.channel));
    const InputDescription in = describeInput(dataSet, v.channel, texts, singleByteCodePage);
    QStringList row(kTreeColumnCount);
    row[kColText] = channelRowKey(texts, v.channel);
    row[kColDescription] = descriptorShown(dataSet, g, texts);
    row[kColInputType] = in.text;
    // The figures as the channel's readings show, the same as every recalculation gives them.
    const int decimals = channelReadingDecimals(dataSet, v.channel, g);
    row[kColCursor] = channelFigureText(v.cursor, decimals);
    row[kColMax] = channelFigureText(v.maximum, decimals);
    row[kColMin] = channelFigureText(v.minimum, decimals);
    row[kColMean] = channelFigureText(v.mean, decimals);
    row[kColDeviation] = channelFigureText(v.deviation, decimals);
    row[kColMkt] = in.temperature ? channelFigureText(v.mkt, decimals) : notApplicableText();
    row[kColCalculation] = calcEnabled ? QStringLiteral("0") : notApplicableText();
    // The cells speak the interface language; a language file installed before these texts
    // existed gives the English ones.
    const auto treeText = [&texts](const char* key, const char* english) {
        const QString t = texts(kTree, QLatin1String(key));
        return t.trimmed().isEmpty() || t == QLatin1String("?") ? QString::fromLatin1(english) : t;
    };
    const QString triggered = treeText("ALARM_TRIGGERED", "Yes");
    const QString badChecksum = treeText("ALARM_BAD_CHECKSUM", "Bad Checksum");
    if (!facts.dataFromFile && v.alarm)
        row[kColAlarm] = triggered;
    else if (facts.fileChecksumFailed)
        row[kColAlarm] = v.alarm ? triggered + QStringLiteral(" [") + badChecksum + QLatin1Char(']') : badChecksum;
    else if (v.alarm)
        row[kColAlarm] = triggered;
    return row;
}

void recalculateRow(QStringList& row, const Graph_Information& channel, const RangeStats& stats, bool notApplicable,
                    const StatsSettings& settings, int readingDecimals)
{
    if (row.size() < kTreeColumnCount)
        row.resize(kTreeColumnCount);
    const QString na = notApplicableText();
    if (notApplicable) {
        for (int c = kColCursor; c <= kColMkt; ++c)
            row[c] = na;
        return;
    }
    row[kColCursor].clear();
    const qint32 type = channel.InputType;
    const bool measured = type == 4 || type == 6 || type == 7 || type == 8 || type == 9 || type == 99 || type == 100;
    const auto cell = [readingDecimals](double v) { return channelFigureText(v, readingDecimals); };
    const bool empty = stats.count == 0;
    row[kColMax] = empty ? na : cell(stats.max);
    row[kColMin] = empty ? na : cell(stats.min);
    row[kColMean] = empty ? na : cell(stats.mean);
    row[kColDeviation] = empty ? na : cell(std::abs(stats.max - stats.min));
    const bool temperatureRow =
        type == 6 || type == 7 || type == 100 || ((type == 4 || type == 9) && channel.lin != 12);
    if (!measured || !temperatureRow) {
        row[kColMkt] = na;
        row[kColCalculation] = na;
        return;
    }
    row[kColMkt] = stats.mkt ? cell(*stats.mkt) : na;
    if (!settings.calcEnabled)
        row[kColCalculation] = na;
    else if (settings.calcType == 2)
        row[kColCalculation] = rowNumber(stats.lethality * 60.0, 1);
    else
        row[kColCalculation] = rowNumber(stats.lethality, 3);
}

} // namespace kalvix::graphs
