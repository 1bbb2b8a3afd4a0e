/*
 * Turns a logger's setup and the reason its read ended into the display texts of an information
 * window, and works out the countdown to its next reading. tagInfoTexts fills the texts, decides
 * between an immediate close and a running countdown, and derives the start delay in days. That
 * delay must then be passed to tagInfoTick, which compares the next reading's time with the
 * current time on each call. loggerAwaitsReadings chains the two to tell a waiting logger from a
 * failed read. No state is kept between calls.
 */
#include "serial/download/tag_info_texts.h"

#include "serial/blocks/config_blocks.h"
#include "serial/serial_texts.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"

#include <QLocale>

#include <cmath>

namespace kalvix::serial {

namespace {

QString na() { return resourceText(353, "N/A"); }
// The unit texts bring their own leading space, so callers append them directly to the number.
QString minUnit(qint64 n) { return countTakesSingular(double(n)) ? resourceText(354, " min") : resourceText(223, " mins"); }
QString hourUnit(qint64 n) { return countTakesSingular(double(n)) ? resourceText(369, " Hour") : resourceText(370, " Hours"); }
QString dayUnit(qint64 n) { return countTakesSingular(double(n)) ? resourceText(371, " Day") : resourceText(372, " Days"); }
bool delayedType(int t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }

// Doubles as a key: tagInfoTexts compares the reason with this text, so both must come from the
// same resource entry and language.
QString notLogging() { return resourceText(209, "Logger not logging."); }


} // namespace

qint64 effectiveStartDelaySeconds(qint32 d)
{
    if (d <= 0)
        return 0;
    if (d >= 32768)
        return d;
    // An exact minute also gains a full one: 90 becomes 120, and 120 becomes 180.
    return qint64(d) + 60 - (d % 60);
}

QString sampleRateText(int t, double rateDays)
{
    // The unit is chosen from the seconds, but each figure is rounded from the unit below it. So
    // 90 s shows as 2 minutes, and exactly 86400 s still shows as 24 hours because days need more
    // than that.
    if (t >= 3) {
        const qint64 s = roundHalfEvenToInteger(rateDays * 86400.0);
        const qint64 m = roundHalfEvenToInteger(s / 60.0);
        const qint64 h = roundHalfEvenToInteger(m / 60.0);
        if (s < 60)
            return QString::number(s) + resourceText(373, " Sec(s)");
        if (s < 3600)
            return QString::number(m) + minUnit(m);
        if (s > 86400) {
            // Days are cut, not rounded: 1.5 days shows as 1. The small addition keeps a whole
            // number of days, stored a hair too low as a fraction, from dropping to the day
            // before.
            const qint64 d = qint64(std::floor(rateDays + 1e-9));
            return QString::number(d) + dayUnit(d);
        }
        return QString::number(h) + hourUnit(h);
    }
    // For types below 3, whole days fall away and leftover seconds are cut, so 5430 s gives 60 +
    // 30 = 90 minutes.
    const qint64 seconds = roundHalfEvenToInteger(rateDays * 86400.0) % 86400;
    const qint64 minutes = seconds / 3600 * 60 + (seconds % 3600) / 60;
    return QString::number(minutes) + minUnit(minutes);
}

QString delayedStartText(qint64 eff)
{
    const qint64 withinDay = eff % 86400;
    const qint64 h = withinDay / 3600;
    const qint64 m = (withinDay % 3600) / 60;
    QString text = QString::number(h) + hourUnit(h) + QStringLiteral(" ") + QString::number(m) + minUnit(m);
    // The day part is added only from a full day on, and then the text starts with a space. 93780
    // s splits into 1 day, 2 hours and 3 minutes.
    if (eff >= 86400) {
        const qint64 d = eff / 86400;
        text = QStringLiteral(" ") + QString::number(d) + dayUnit(d) + QStringLiteral(" ") + text;
    }
    return text;
}

TagInfoTexts tagInfoTexts(const TagInfoInputs& in)
{
    const TagSetup& s = in.setup;
    const int t = s.logger_type;
    const bool stopped = in.reason == notLogging();
    TagInfoTexts out;
    out.loggerType = Logger_Type_Name(t, s.Tag_Security);
    out.info = in.reason;
    out.tagNumber = QString::number(s.Customer_Tag_Number);
    out.startDate = stopped ? na() : QLatin1Char(' ') + Display_Date_Time_Text(s.Start_DateTime, DateForm::Long);
    out.sampleRate = stopped ? na() : sampleRateText(t, s.Sample_Rate);

    if (delayedType(t)) {
        if (stopped) {
            out.delayedStart = na();
        } else if (s.Delay_Start_Period == 0) {
            out.delayedStart = resourceText(212, "Not Set");
        } else {
            const qint64 eff = effectiveStartDelaySeconds(s.Delay_Start_Period);
            // Stays 0 for a stopped logger, a type without delayed start or a period of 0, so the
            // countdown then runs from the start date alone.
            out.effectiveStartDelayDays = eff / 86400.0;
            out.delayedStart = delayedStartText(eff);
        }
    } else {
        out.delayedStart = na();
    }
    out.serialNumber = showableText(s.Manufacturer_Serial_No).trimmed();

    // A delay of 0 marks the alarm as not set, whatever level is stored beside it.
    auto setpoint = [&](float value, qint16 delay) {
        if (delay == 0)
            return na();
        if (in.temperatureReadings)
            return setpointTemperatureText(value, 1, false, in.temperatureScale == 1,
                                           Temperature_Unit_Text(in.singleByteCodePage, in.temperatureScale));
        return processLevelText(value, s, in.electricalUnitsView);
    };
    out.highSetpoint = setpoint(s.Alarm_Max_Temperature, s.Alarm_Max_Time);
    out.lowSetpoint = setpoint(s.Alarm_Min_Temperature, s.Alarm_Min_Time);

    // The manifests as every window and print shows them.
    QStringList manifest = userManifestLines(s);
    for (QString& line : manifest)
        line = line.trimmed();
    out.manifest = manifest.join(QLatin1Char('\n'));
    out.ownerManifest = keepsFourUserManifests(t) ? ownerManifestText(s.Owner_Manifest_Text) : na();

    // Only these two reasons can lead to a countdown. They are recognised by their text, so the
    // reason must be the unaltered resource text.
    const bool waiting = in.reason == resourceText(203, "Logger Contains No Readings")
        || in.reason == resourceText(204, "Logger Contains Too Few Readings.");
    // Without a start date there is nothing to count from, so the window may close at once.
    // Exactly one of closeEnabled and countdown is set here.
    if (s.Start_DateTime == 0.0 || !waiting) {
        out.closeEnabled = true;
    } else {
        out.countdown = true;
    }
    return out;
}

TagInfoTick tagInfoTick(const TagSetup& s, double effectiveDelayDays, double nowDay)
{
    TagInfoTick tick;
    // Readings fall one interval apart after the delayed start, the first a full interval after
    // it. With 3 readings stored, the next is due 4 intervals after start plus delay.
    const double next = effectiveDelayDays + s.Start_DateTime + s.Sample_Rate * (s.Temperature_log_Size + 1);
    const qint64 seconds = roundHalfEvenToInteger((next - nowDay) * 86400.0);
    const bool later = s.logger_type >= 3;
    // Decided on the unrounded times, so a reading less than half a second ahead is not yet due
    // although its seconds may round to 0.
    if (!(next > nowDay)) {
        tick.due = true;
        tick.nextReading = resourceText(190, "Reading Due");
        tick.colour = later ? TagInfoTick::Colour::Red : TagInfoTick::Colour::Default;
        return tick;
    }
    tick.nextReading = Display_Date_Time_Text(next);
    if (later)
        tick.colour = TagInfoTick::Colour::Blue;
    auto bracket = [](const QString& inner) { return QStringLiteral("( ") + inner + QStringLiteral(" )"); };
    if (!later) {
        // Types 1 and 2 count in minutes, and in seconds during the last half minute.
        const qint64 m = roundHalfEvenToInteger(seconds / 60.0);
        // The seconds display adds 3, so 20 s left shows as 23 and the figure stays at 3 or more
        // until the reading is due.
        tick.countdown = m >= 1 ? bracket(QString::number(m) + minUnit(m))
                                : bracket(QString::number(seconds + 3) + resourceText(373, " Sec(s)"));
    } else if (seconds < 3600) {
        // The branch is chosen before rounding, so 3599 s shows as 60 minutes and not as 1 hour.
        const qint64 m = roundHalfEvenToInteger(seconds / 60.0);
        tick.countdown = m >= 1 ? bracket(QString::number(m) + minUnit(m))
                                : bracket(QStringLiteral("< 1") + resourceText(354, " min"));
    } else if (seconds < 86400) {
        const qint64 h = roundHalfEvenToInteger(seconds / 3600.0);
        tick.countdown = bracket(QString::number(h) + hourUnit(h));
    } else {
        // Rounded, unlike the days of the sample rate: 1.8 days left shows as 2.
        const qint64 d = roundHalfEvenToInteger(seconds / 86400.0);
        tick.countdown = bracket(QString::number(d) + dayUnit(d));
    }
    return tick;
}

bool loggerAwaitsReadings(const TagSetup& setup, const QString& reason, double nowDay)
{
    // The display options can stay at their defaults, because the countdown flag and the start
    // delay used below do not depend on them.
    TagInfoInputs in;
    in.setup = setup;
    in.reason = reason;
    const TagInfoTexts texts = tagInfoTexts(in);
    return texts.countdown && !tagInfoTick(setup, texts.effectiveStartDelayDays, nowDay).due;
}

} // namespace kalvix::serial
