/*
 * Decides what the alarm and humidity boxes of the issue dialog may hold when the user leaves
 * them. The checks work directly on the caller's texts and delays: they correct a box, fill in the
 * opposite one, or refuse and say why in the result. A level passes through number reading, the
 * button's storable value, the range for the logger type, the limits of the 81-byte block and
 * finally the comparison with the other level. Nothing is kept between calls, so each check relies
 * on the boxes and context it is given.
 */
#include "serial/issuedialog/alarm_limits.h"

#include "serial/blocks/config_blocks.h"
#include "serial/issue/config_block_builder.h"
#include "shell/helpers/number_texts.h"
#include "serial/serial_texts.h"
#include "shell/language_text.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"

namespace kalvix::serial::issuedialog {

namespace {

float toF(float c) { return float(celsiusToFahrenheit(double(c))); }

// Types 1 and 2 keep their levels in the 81-byte block, which has no sign for a level
// between -1 and 0 °C.
bool levelFitsLogger(double typed, const AlarmContext& ctx)
{
    // Only temperature levels of types 1 and 2 outside the 1-Wire family are tested; for the rest
    // this check has nothing to refuse.
    if (ctx.oneWireFamily || !ctx.temperatureReadings || (ctx.loggerType != 1 && ctx.loggerType != 2))
        return true;
    return alarmLevelFitsBlock81(alarmLevelToStored(typed, ctx.loggerType, ctx.temperatureScale == 1));
}

} // namespace

// Picks the range in °C and converts it at the end, so the table needs one set of figures. Types
// without a case keep -40 to 70.
AlarmRange alarmRange(int loggerType, const QString& thermistorName, int temperatureScale,
                      bool temperatureReadings)
{
    if (!temperatureReadings)
        return {-100000.0f, 100000.0f};
    AlarmRange c{-40.0f, 70.0f};
    switch (loggerType) {
    case 5:
    case 6:
        // For types 5 and 6 the probe sets the range, by exact name. An unknown name returns 0 to
        // 0 before the scale is looked at, so it stays 0 to 0 in °F too and only a level of 0 is
        // within it.
        if (thermistorName == QLatin1String("IN-K010KC214"))
            c = {-40.0f, 125.0f};
        else if (thermistorName == QLatin1String("ET086"))
            c = {20.0f, 255.0f};
        else if (thermistorName == QLatin1String("ATC_103AP-2"))
            c = {-40.0f, 105.0f};
        else
            return {0.0f, 0.0f};
        break;
    case 8: c = {-30.0f, 140.0f}; break;
    case 11:
    case 12: c = {-40.0f, 85.0f}; break;
    case 13: c = {0.0f, 125.0f}; break;
    case 19: c = {-20.0f, 85.0f}; break;
    case 22:
    case 23: c = {15.0f, 140.0f}; break;
    default: break;
    }
    // For type 8 the limits -30 and 140 °C become -22 and 284 °F.
    if (temperatureScale == 1)
        return {toF(c.minimum), toF(c.maximum)};
    return c;
}

QString alarmRangeText(const AlarmRange& range, const QString& unitText, QChar decimalChar)
{
    return shortestSingleText(range.minimum, decimalChar) + QStringLiteral(" ~ ")
        + shortestSingleText(range.maximum, decimalChar) + unitText;
}

// Case is ignored, so "NOT SET" and "Not Set" are the same.
bool isNotSet(const QString& text, const QString& notSetText)
{
    return text.toUpper() == notSetText.toUpper();
}

QString alarmNotANumberText(AlarmSide side, const QString& typed, QChar decimalChar)
{
    const QString caption = side == AlarmSide::High ? resourceText(441, "High Alarm Setpoint:")
                                                    : resourceText(442, "Low Alarm Setpoint:");
    const QString valid = resourceText(292, "Please set a valid setpoint before proceeding.");
    // A number the reader will not guess at ("1.000" in a comma language) or one too large for
    // any box: said for what it is, not as "no number".
    if (readFormNumber(typed, decimalChar).fault != FormNumberFault::NotANumber)
        return formNumberRefusal(caption, typed, decimalChar) + QStringLiteral("\n\n") + valid;
    // Reached only for text that is no number at all, such as "two". The text is quoted without
    // its outer blanks, and the rule for the decimal character follows so the user sees what the
    // form can read.
    return caption.trimmed() + QStringLiteral(" \"") + typed.trimmed() + QStringLiteral("\"\n")
        + Language_Text_Or("ISSUE_BUTTONS", "NUMERIC", "The value must be a number.") + QLatin1Char('\n')
        + formDecimalRule(decimalChar) + QStringLiteral("\n\n") + valid;
}

// Refusals return at once with accepted false. Some of them also rewrite the box, so the caller
// has to show the boxes again whatever the result.
AlarmCheckResult checkAlarmLevel(AlarmBoxes& boxes, AlarmSide side, const AlarmContext& ctx)
{
    AlarmCheckResult r;
    const bool high = side == AlarmSide::High;
    // The references let one body serve both sides: "mine" is the box being left, and writing
    // through any of them changes the caller's boxes.
    QString& mine = high ? boxes.highText : boxes.lowText;
    QString& other = high ? boxes.lowText : boxes.highText;
    int& myDelay = high ? boxes.highDelay : boxes.lowDelay;
    int& otherDelay = high ? boxes.lowDelay : boxes.highDelay;
    bool& myDelayOn = high ? boxes.highDelayEnabled : boxes.lowDelayEnabled;
    bool& otherDelayOn = high ? boxes.lowDelayEnabled : boxes.highDelayEnabled;

    auto value = parseLocaleNumber(mine, ctx.decimalChar);
    if (!value) {
        // Text without a number is accepted only when both boxes are unset, which means no alarms.
        // One unset box beside a set one is refused as not numeric.
        if (isNotSet(boxes.highText, ctx.notSetText) && isNotSet(boxes.lowText, ctx.notSetText)) {
            boxes.highDelay = boxes.lowDelay = 0;
            boxes.highDelayEnabled = boxes.lowDelayEnabled = false;
            return r;
        }
        // What was typed stays: the message quotes it, and the user mends it in place.
        r.accepted = false;
        r.message = AlarmMessage::NotNumeric;
        r.typed = mine;
        return r;
    }
    if (ctx.oneWireFamily && ctx.storableText) {
        // Without a button on the adapter nobody can tell what it would hold: the text stays as
        // typed, is checked as it stands, and the issue (which needs the button) gives the
        // button the nearest level it holds, which the dialog then shows when it reopens.
        if (const std::optional<QString> stored = ctx.storableText(mine)) {
            // The button's text replaces the typed one only if it reads back as a number, so the
            // box and the value checked below always agree.
            if (const std::optional<double> held = parseLocaleNumber(*stored, ctx.decimalChar)) {
                mine = *stored;
                value = held;
            }
        }
    }
    const AlarmRange range = alarmRange(ctx.loggerType, ctx.thermistorName, ctx.temperatureScale,
                                        ctx.temperatureReadings);
    // Narrowed to float to compare in the same precision as the limits. The limits themselves are
    // allowed: for type 1 in °C, 70 passes and 70.1 does not.
    const float v = static_cast<float>(*value);
    if (v > range.maximum || v < range.minimum) {
        r.accepted = false;
        r.message = AlarmMessage::OutOfRange;
        r.rangeText = alarmRangeText(range, ctx.temperatureReadings ? ctx.unitText : QString(),
                                     ctx.decimalChar);
        // The replacement depends on the side, not on which limit was passed: a high level of -50
        // on a type 1 logger becomes 70, not -40.
        mine = shortestSingleText(high ? range.maximum : range.minimum, ctx.decimalChar);
        return r;
    }
    if (!levelFitsLogger(*value, ctx)) {
        // Refused here rather than at Issue, while the user can still change it.
        r.accepted = false;
        r.message = AlarmMessage::NotStorable;
        // The gap the block cannot hold, in the user's scale: -1 °C is -1 * 1.8 + 32 = 30.2 °F,
        // and 0 °C is 32 °F. The typed level stays in the box.
        r.rangeText = ctx.temperatureScale == 1
            ? shortestSingleText(30.2f, ctx.decimalChar) + QStringLiteral(" ~ 32") + ctx.unitText
            : QStringLiteral("-1 ~ 0") + ctx.unitText;
        return r;
    }
    myDelayOn = true;
    // Position 0 is "NOT SET", and a level that is set needs a delay, so the first real entry is
    // chosen.
    if (myDelay == 0)
        myDelay = 1;
    // Alarms are set in pairs. If a high level is entered with its delay at 1 and the low box is
    // unset, low gets its default limit, or 0 without a callback, and the delay 1 as well.
    if (isNotSet(other, ctx.notSetText)) {
        const float def = ctx.defaultLimit ? ctx.defaultLimit(high ? 0 : 1, other) : 0.0f;
        other = shortestSingleText(def, ctx.decimalChar);
        otherDelay = myDelay;
        otherDelayOn = true;
    }
    // Read only now, because the other box may just have been filled in. If it holds no number,
    // the comparison of the two levels is left out.
    const auto otherValue = parseLocaleNumber(other, ctx.decimalChar);
    if (otherValue) {
        const float o = static_cast<float>(*otherValue);
        // Equal levels are refused too: high 5 with low 5 puts the top of the range in the high
        // box.
        if (high && !(v > o)) {
            r.accepted = false;
            r.message = AlarmMessage::HighNotAboveLow;
            mine = shortestSingleText(range.maximum, ctx.decimalChar);
            return r;
        }
        if (!high && !(v < o)) {
            // Unlike the high side this is no refusal: accepted stays true, the low level is
            // replaced by its default, and the message only tells the user so.
            r.message = AlarmMessage::LowNotBelowHigh;
            const float def = ctx.defaultLimit ? ctx.defaultLimit(0, mine) : range.minimum;
            mine = shortestSingleText(def, ctx.decimalChar);
        }
    }
    // Goes by the loaded button data and not by loggerType. With no data set the type is 0 and the
    // choice is off. The earlier returns leave the choice as it was.
    const int t = ctx.collectionLoggerType;
    boxes.startOnAlarmEnabled = ctx.oneWireFamily
        && (t == 12 || t == 13 || t == 19 || t == 22 || t == 23);
    return r;
}

// A delay and its level belong together. A level without a delay is mended by choosing position 1
// and still accepted; a delay without a level is refused, since no level can be made up for it.
AlarmCheckResult checkAlarmDelay(AlarmBoxes& boxes, AlarmSide side, const AlarmContext& ctx)
{
    AlarmCheckResult r;
    const bool high = side == AlarmSide::High;
    const QString& level = high ? boxes.highText : boxes.lowText;
    int& delay = high ? boxes.highDelay : boxes.lowDelay;
    if (parseLocaleNumber(level, ctx.decimalChar)) {
        if (delay == 0) {
            r.message = AlarmMessage::DelayNotSet;
            delay = 1;
        }
        return r;
    }
    if (delay == 0)
        return r;
    r.accepted = false;
    // The message stays None in this case, so the caller has to look at this flag to know what to
    // say.
    r.levelNotANumber = true;
    return r;
}

void disableAlarms(AlarmBoxes& boxes, const AlarmContext& ctx)
{
    boxes.highText = boxes.lowText = ctx.notSetText;
    boxes.highDelay = boxes.lowDelay = 0;
    boxes.highDelayEnabled = boxes.lowDelayEnabled = false;
    boxes.startOnAlarmEnabled = false;
}

namespace {

// Rounds to one decimal, so 45.67 counts as 45.7. Text that is no number counts as 0, which
// matters for the opposite box in the two checks below.
double humidityValue(const QString& text, QChar decimalChar)
{
    const auto v = parseLocaleNumber(text, decimalChar);
    return v ? roundHalfEven(*v, 1) : 0.0;
}

} // namespace

bool checkHumidityLow(QString& lowText, const QString& highText, QChar decimalChar)
{
    // A text that is no number stays as typed (the refusal quotes it).
    if (!parseLocaleNumber(lowText, decimalChar))
        return false;
    double low = humidityValue(lowText, decimalChar);
    const double high = humidityValue(highText, decimalChar);
    // Both values are already rounded: low 55.04 against high 55 is 55.0 against 55.0, not below
    // it, and becomes 0. An opposite box without a number counts as 0 and so also brings low back
    // to 0.
    if (low <= 0.0 || low >= 100.0 || !(low < high))
        low = 0.0;
    lowText = shortestSingleText(static_cast<float>(low), decimalChar);
    return true;
}

bool checkHumidityHigh(QString& highText, const QString& lowText, QChar decimalChar)
{
    if (!parseLocaleNumber(highText, decimalChar))
        return false;
    double high = humidityValue(highText, decimalChar);
    const double low = humidityValue(lowText, decimalChar);
    // The mirror of the low check, falling back to 100: high 30 with low 45 becomes 100. A low box
    // without a number counts as 0 here and so does not stand in the way.
    if (high >= 100.0 || high <= 0.0 || !(low < high))
        high = 100.0;
    highText = shortestSingleText(static_cast<float>(high), decimalChar);
    return true;
}

} // namespace kalvix::serial::issuedialog
