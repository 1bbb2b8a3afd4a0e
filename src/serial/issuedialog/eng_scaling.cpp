/*
 * Computes a process logger's span and zero from four box texts, finds box texts for a span and
 * zero already held, and builds the sensor list of a logger type. Both directions share
 * engZeroSpan, so a candidate pair of ends is tested by computing it forward and comparing with
 * ==. Ends typed at an issue go into the user's settings through rememberTypedEngEnds, come back
 * through typedEngEnds, and are checked once more by reopenedEngBoxes before they are shown.
 * Nothing but those settings lasts from one call to the next.
 */
#include "serial/issuedialog/eng_scaling.h"

#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/config.h"
#include "shell/language_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kalvix::serial::issuedialog {

// The braces give only the three electrical values, so the engineering ends stay at the struct's 0
// and 100 for every type.
EngDefaults engDefaults(int t)
{
    if (t == 14 || t == 15)
        return {0.0f, 1.0f, 0.01f};
    if (t == 16 || t == 17)
        return {0.0f, 10.0f, 0.1f};
    return {4.0f, 20.0f, 0.1f};
}

// Each maximum lies above the same type's default high end (22 over 20, 1.5 over 1, 11 over 10),
// so the defaults that calculateEngScaling writes into the boxes pass its own range check.
float electricalInputMaximum(int t)
{
    switch (t) {
    case 9: case 10: return 22.0f;
    case 14: case 15: return 1.5f;
    case 16: case 17: return 11.0f;
    default: return 100.0f;
    }
}

FormRange electricalRange(int loggerType) { return {0.0, double(electricalInputMaximum(loggerType))}; }

FormRange engineeringRange() { return {-9999.0, 9999.0}; }

namespace {

// QString::number writes a point whatever the locale, hence the replacement. Rounding half to even
// comes first, so the formatting has no tie left to decide.
QString sixDecimals(float v, QChar dec)
{
    return QString::number(roundHalfEven(static_cast<double>(v), 6), 'f', 6).replace(u'.', dec);
}

// Compares texts, not numbers: "4" and "4.0" differ here and lead to a fresh calculation, while
// spaces around a text do not count.
bool sameTexts(const EngBoxes& a, const EngBoxes& b)
{
    return a.electricalLow.trimmed() == b.electricalLow.trimmed() && a.electricalHigh.trimmed() == b.electricalHigh.trimmed()
           && a.engineeringLow.trimmed() == b.engineeringLow.trimmed()
           && a.engineeringHigh.trimmed() == b.engineeringHigh.trimmed();
}

} // namespace

// Works in three stages: refuse, keep the held scaling, or compute. The boxes are changed only in
// the last stage, so a refusal leaves every typed text as it was and span and zero at 0.
EngScaling calculateEngScaling(int t, EngBoxes& b, QChar dec, const std::optional<EngHeld>& held)
{
    EngScaling out;
    const std::pair<const QString*, EngBox> boxes[] = {{&b.electricalLow, EngBox::ElectricalLow},
                                                       {&b.electricalHigh, EngBox::ElectricalHigh},
                                                       {&b.engineeringLow, EngBox::EngineeringLow},
                                                       {&b.engineeringHigh, EngBox::EngineeringHigh}};
    // The first faulty box in this order is the one reported. This check has its own loop because
    // the reading further down overwrites boxes, which must not happen before all four have
    // passed.
    for (const auto& [text, box] : boxes) {
        const bool electrical = box == EngBox::ElectricalLow || box == EngBox::ElectricalHigh;
        const FormRange range = electrical ? electricalRange(t) : engineeringRange();
        const FormSingle n = readFormSingle(*text, dec);
        const bool beyond = n.ok() && !range.holds(n.value);
        // Other faults, such as a text that is no number, are let through here and get the box's
        // default later.
        if (beyond || n.fault == FormNumberFault::AmbiguousPoint || n.fault == FormNumberFault::OutOfRange) {
            out.refusal = EngRefusal{box, *text, beyond ? FormNumberFault::OutOfRange : n.fault, range};
            return out;
        }
    }
    // Comes after the range check, so even unchanged texts are refused when they lie outside the
    // range of type t.
    if (held && sameTexts(b, held->shown)) {
        out.span = held->span;
        out.zero = held->zero;
        out.spanText = sixDecimals(out.span, dec);
        out.zeroText = sixDecimals(out.zero, dec);
        return out;
    }
    const EngDefaults d = engDefaults(t);
    // Three passes are enough, as each repair leaves a valid pair behind. For type 9 with 4 and 4
    // electrical and 0 and 0 engineering, pass one adds 1357 and writes 4 and 20, pass two adds
    // 1358 and writes 0 and 100, and pass three gives span 100 / 16 = 6.25 and zero 0 - 6.25 x 4 =
    // -25.
    for (int pass = 0; pass < 3; ++pass) {
        // Each box read once, straight to the single the logger keeps: a text that is no number
        // takes its default.
        const auto read = [dec](QString& text, const QString& fallback) {
            FormSingle n = readFormSingle(text, dec);
            if (!n.ok()) {
                text = fallback;
                n = readFormSingle(text, dec);
            }
            return n.value;
        };
        const float gLow = read(b.engineeringLow, QStringLiteral("0"));
        const float gHigh = read(b.engineeringHigh, shortestSingleText(d.engineeringHigh, dec));
        // A default can meet the other typed end: on type 9 an empty low box becomes 4, and with 4
        // typed as the high end the span is 0 and the repair below follows.
        const float eLow = read(b.electricalLow, shortestSingleText(d.electricalLow, dec));
        const float eHigh = read(b.electricalHigh, shortestSingleText(d.electricalHigh, dec));
        const float eSpan = eHigh - eLow;
        // The absolute value lets reversed ends through, such as 20 to 4. The limit also keeps the
        // division in engZeroSpan away from zero.
        if (std::fabs(eSpan) < d.smallestElectricalSpan) {
            out.messages << 1357;
            b.electricalLow = shortestSingleText(d.electricalLow, dec);
            b.electricalHigh = shortestSingleText(d.electricalHigh, dec);
            continue;
        }
        const float gSpan = gHigh - gLow;
        if (std::fabs(gSpan) < 0.01f) {
            out.messages << 1358;
            b.engineeringLow = QStringLiteral("0");
            b.engineeringHigh = QStringLiteral("100");
            continue;
        }
        const EngZeroSpan scaling = engZeroSpan(eLow, eHigh, gLow, gHigh);
        out.span = scaling.span;
        out.zero = scaling.zero;
        out.spanText = sixDecimals(out.span, dec);
        out.zeroText = sixDecimals(out.zero, dec);
        break;
    }
    return out;
}

// The electrical ends must differ; each caller in this file checks that first. Other functions
// compare the results with ==, so a change to the order or precision of these two steps changes
// which texts they accept.
EngZeroSpan engZeroSpan(float electricalLow, float electricalHigh, float engineeringLow, float engineeringHigh)
{
    EngZeroSpan s;
    s.span = (engineeringHigh - engineeringLow) / (electricalHigh - electricalLow);
    s.zero = engineeringLow - s.span * electricalLow;
    return s;
}

// Tries every split of a total digit count between the two ends, from 1 and 1 up to 9 and 9, at
// most 81 pairs, and returns the first that gives zero and span back exactly. With zero -25, span
// 6.25 and ends 4 and 20 the first pair, 0 and 100, already fits.
EngEnds shownEngineeringEnds(float zero, float span, float electricalLow, float electricalHigh, QChar dec)
{
    const double low = double(zero) + double(span) * double(electricalLow);
    const double high = double(zero) + double(span) * double(electricalHigh);
    // The ends with s and t significant digits, the fewest digits first.
    const auto digits = [](double v, int significant) {
        // The 'g' format may write 100 as "1e+02"; that text is only parsed again here and never
        // shown.
        return QString::number(v, 'g', significant).toFloat();
    };
    // Equal electrical ends would divide by zero, and infinite or NaN ends have no digits to try;
    // both cases go straight to the rounded texts at the end.
    if (electricalHigh != electricalLow && std::isfinite(low) && std::isfinite(high)) {
        for (int total = 2; total <= 18; ++total)
            for (int s = std::max(1, total - 9); s <= std::min(9, total - 1); ++s) {
                const float l = digits(low, s);
                const float h = digits(high, total - s);
                const EngZeroSpan back = engZeroSpan(electricalLow, electricalHigh, l, h);
                if (back.zero == zero && back.span == span)
                    return {shortestSingleText(l, dec), shortestSingleText(h, dec)};
            }
    }
    return {shortestSingleText(float(roundHalfEven(low, 6)), dec), shortestSingleText(float(roundHalfEven(high, 6)), dec)};
}

namespace {

const QString kTypedEndsSection = QStringLiteral("ENG_SCALING_TYPED_ENDS");

// Exact equality is needed: with a tolerance, ends could be shown that give the logger a slightly
// different scaling when issued again.
bool givesScaling(const EngEndValues& e, float zero, float span)
{
    if (e.electricalHigh == e.electricalLow)
        return false;
    const EngZeroSpan back = engZeroSpan(e.electricalLow, e.electricalHigh, e.engineeringLow, e.engineeringHigh);
    return back.zero == zero && back.span == span;
}

// Within the boxes' ranges for the type: ends kept for another type of logger under the same
// serial number are not its ends.
bool fitsType(int loggerType, const EngEndValues& e)
{
    const FormRange electrical = electricalRange(loggerType);
    const FormRange engineering = engineeringRange();
    return electrical.holds(e.electricalLow) && electrical.holds(e.electricalHigh) && engineering.holds(e.engineeringLow)
           && engineering.holds(e.engineeringHigh);
}

} // namespace

// When a condition fails nothing is written, and an entry kept earlier under this serial number
// stays. The check in reopenedEngBoxes keeps such an entry from being shown for a different
// scaling.
void rememberTypedEngEnds(const QString& serialNumber, int loggerType, const EngEndValues& ends, float zero, float span)
{
    const QString key = serialNumber.trimmed();
    if (key.isEmpty() || !fitsType(loggerType, ends) || !givesScaling(ends, zero, span))
        return;
    // typedEngEnds relies on this order: the type first, then the four ends in the order of
    // EngEndValues.
    const QStringList texts{QString::number(loggerType), Config_Real_Text(ends.electricalLow),
                            Config_Real_Text(ends.electricalHigh), Config_Real_Text(ends.engineeringLow),
                            Config_Real_Text(ends.engineeringHigh)};
    Save_User_Setting(kAppTitle, kTypedEndsSection, key, texts.join(u';'));
}

std::optional<EngEndValues> typedEngEnds(const QString& serialNumber, int loggerType)
{
    const QString key = serialNumber.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    // An empty setting splits into one empty piece, so the size test below also covers a serial
    // number with nothing kept.
    const QStringList texts = Get_User_Setting(kAppTitle, kTypedEndsSection, key).toString().split(u';');
    if (texts.size() != 5 || texts[0] != QString::number(loggerType))
        return std::nullopt;
    float v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> n = Parse_Config_Number(texts[i + 1]);
        // Written as a negated <= so that NaN, for which every comparison is false, is rejected
        // too. A number beyond the single range must not reach the cast below.
        if (!n || !(std::fabs(*n) <= double(std::numeric_limits<float>::max())))
            return std::nullopt;
        v[i] = float(*n);
    }
    const EngEndValues ends{v[0], v[1], v[2], v[3]};
    return fitsType(loggerType, ends) ? std::optional<EngEndValues>(ends) : std::nullopt;
}

EngBoxes reopenedEngBoxes(int t, float zero, float span, QChar dec, const std::optional<EngEndValues>& typed)
{
    if (typed && fitsType(t, *typed) && givesScaling(*typed, zero, span))
        return {shortestSingleText(typed->electricalLow, dec), shortestSingleText(typed->electricalHigh, dec),
                shortestSingleText(typed->engineeringLow, dec), shortestSingleText(typed->engineeringHigh, dec)};
    // Types outside the three groups keep both ends at 0. shownEngineeringEnds then skips its
    // search and shows the zero, rounded to six decimals, at both ends.
    float low = 0;
    float high = 0;
    if (t == 9 || t == 10) {
        low = 4;
        high = 20;
    } else if (t == 14 || t == 15) {
        high = 1;
    } else if (t == 16 || t == 17) {
        high = 10;
    }
    const EngEnds ends = shownEngineeringEnds(zero, span, low, high, dec);
    return {shortestSingleText(low, dec), shortestSingleText(high, dec), ends.low, ends.high};
}

// Rounds after the conversion, so -30 and 60 °C appear as -22 and 140 in °F without stray digits
// from single precision.
QString sensorRangeText(float lowC, float highC, bool fahrenheit, const QString& unitText, QChar dec)
{
    auto conv = [&](float c) {
        const float v = fahrenheit ? float(celsiusToFahrenheit(double(c))) : c;
        return shortestSingleText(static_cast<float>(roundHalfEven(static_cast<double>(v), 1)), dec);
    };
    return u'(' + conv(lowC) + QStringLiteral(" ~ ") + conv(highC) + unitText + u')';
}

SensorList buildSensorList(int t, bool dataSetLoaded, int unitTypeItemData, const QString& thermistorName,
                           bool fahrenheit, const QString& unit, QChar dec)
{
    SensorList out;
    auto add = [&](const QString& name, float lo, float hi, int data) {
        out.entries.append({name + sensorRangeText(lo, hi, fahrenheit, unit, dec), data});
    };
    // The sensors' names in the interface language; the probes' model names are the same in all.
    auto sensor = [](const char* key, const char* english) {
        return Language_Text_Or("QM460_ISSUE_FORM", key, english) + QLatin1Char(' ');
    };
    const QString internalTemperature = sensor("SENSOR_INTERNAL_TEMPERATURE", "Internal Temperature");
    // The same types as isButtonLoggerType in issue_fill.cpp; the two lists have to change
    // together.
    const bool button = t == 11 || t == 12 || t == 13 || t == 19 || t == 22 || t == 23;
    // Button types get their list only with a data set loaded, the others only without one.
    // Otherwise the list stays empty and selected stays -1.
    if (button != dataSetLoaded)
        return out;
    switch (t) {
    case 1: case 2: case 3: case 4: case 20: case 21:
        add(internalTemperature, -30, 60, 0);
        break;
    case 5: case 6:
        // The probe is preselected by its thermistor name, ignoring case, and an unknown name
        // takes the first entry. The early return keeps the last-entry rule at the end from
        // replacing that choice.
        if (unitTypeItemData == 121) {
            add(QStringLiteral("PRB340-01 "), -40, 125, 1);
            add(QStringLiteral("PRB340-02 "), 60, 250, 2);
            add(QStringLiteral("PRB340-04 "), -40, 105, 4);
            const QString probe = thermistorName.toUpper();
            out.selected = probe == QLatin1String("ET086") ? 1 : probe == QLatin1String("ATC_103AP-2") ? 2 : 0;
            return out;
        }
        if (unitTypeItemData == 5 || unitTypeItemData == 6)
            add(sensor("SENSOR_INTERNAL", "Internal Sensor"), -40, 70, 1);
        break;
    case 7: case 8: add(internalTemperature, -30, 140, 0); break;
    case 9: case 10:
        out.entries.append({sensor("SENSOR_EXTERNAL_CURRENT", "External current") + QStringLiteral("(4~20mA)"), 0});
        break;
    case 14: case 15:
        out.entries.append({sensor("SENSOR_EXTERNAL_VOLTAGE", "External Voltage") + QStringLiteral("(0~1Vdc)"), 0});
        break;
    case 16: case 17:
        out.entries.append({sensor("SENSOR_EXTERNAL_VOLTAGE", "External Voltage") + QStringLiteral("(0~10Vdc)"), 0});
        break;
    case 11: case 12: add(internalTemperature, -40, 85, 0); break;
    case 13: add(internalTemperature, 0, 125, 0); break;
    case 19:
        add(sensor("SENSOR_INTERNAL_TEMP_RH", "Internal Temp/RH"), -20, 85, 0);
        // sensorRangeText writes a single range, so the humidity range is added to the entry just
        // appended.
        out.entries.last().text += QStringLiteral("(0~100%RH)");
        break;
    case 22: case 23: add(internalTemperature, 15, 140, 0); break;
    default: break;
    }
    // The cases that get here add at most one entry, so this gives 0, or -1 for an empty list.
    out.selected = static_cast<int>(out.entries.size()) - 1;
    return out;
}

} // namespace kalvix::serial::issuedialog
