/*
 * Turns a logger's stored setup into the contents of the issue dialog, and the user's choices back
 * into an issue request. fillFromSetup does the first half, collecting the results of the smaller
 * functions for delays, rates, alarm levels and scaling in one IssueFill; buildIssueRequest does
 * the second. An alarm delay is a position in the list from alarmDelayEntries, which counts sample
 * periods, so that list depends on the sample rate and reselectDelayPosition fits a remembered
 * position into a list of another length. No state is kept between calls.
 */
#include "serial/issuedialog/issue_fill.h"

#include "shell/helpers/number_texts.h"
#include "serial/blocks/config_blocks.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"


#include <cmath>
#include <limits>

namespace kalvix::serial::issuedialog {

// buildSensorList spells out the same types for itself, so a type added here belongs there too.
bool isButtonLoggerType(int t)
{
    return t == 11 || t == 12 || t == 13 || t == 19 || t == 22 || t == 23;
}

namespace {
// Each count with its unit's singular or plural, as the interface language writes them.
QString minuteUnit(qint64 n) { return resText(countTakesSingular(double(n)) ? 354 : 223); }
QString issueHourUnit(qint64 n) { return resText(countTakesSingular(double(n)) ? 1020 : 1019); }
QString issueDayUnit(qint64 n) { return resText(countTakesSingular(double(n)) ? 1022 : 1021); }
} // namespace

// Builds the list so that position i stands for a delay of i sample periods of p seconds, with
// position 0 for no alarm. Callers use the position itself as the delay, so entries must not be
// skipped or reordered. With p = 900 the list ends at position 95, 23 hours 45 minutes, because 96
// periods make a full day.
QStringList alarmDelayEntries(qint64 p)
{
    QStringList out;
    out.append(resText(212).toUpper());
    // Without a usable period only the "no alarm" entry is offered.
    if (p <= 0)
        return out;
    for (int i = 1; i <= 255; ++i) {
        const qint64 d = qint64(i) * p;
        if (d >= 86400)
            break;
        QStringList e{QString::number(d / 3600), issueHourUnit(d / 3600), QString::number((d % 3600) / 60), minuteUnit((d % 3600) / 60)};
        // Seconds are written only for periods under a minute, and then in each entry: with p =
        // 10, position 6 reads 1 minute and 0 seconds.
        if (p < 60)
            e << QString::number(d % 60) << resText(373);
        out.append(joinWords(e));
    }
    // Reached with one entry only when the period itself is a day or longer, as the loop then
    // stops at its first step. One delay of a single period is offered instead, counted in days: p
    // = 90000 gives 1 day, 1 hour, 0 minutes.
    if (out.size() == 1) {
        out.append(joinWords({QString::number(p / 86400), issueDayUnit(p / 86400), QString::number((p % 86400) / 3600),
                              issueHourUnit((p % 86400) / 3600), QString::number((p % 3600) / 60), minuteUnit((p % 3600) / 60)}));
    }
    return out;
}

// A position that the new list lacks goes back to 0, the "no alarm" entry, not to the nearest
// delay.
int reselectDelayPosition(int remembered, int count)
{
    return (remembered < 1 || remembered >= count) ? 0 : remembered;
}

SerialLayout serialLayout(int t)
{
    SerialLayout l;
    l.engineeringTab = takesProcessLevels(t);
    l.delayedStart = delayedStartOffered(t);
    l.ledChoice = t == 4 || t == 6 || t == 10 || t == 15 || t == 17;
    l.ledFixedSixSeconds = t == 3;
    l.bleep = t == 6 || t == 10 || t == 15 || t == 17;
    // A maximum of 0 means there is no size to choose, and the layout then carries a fixed log
    // size instead.
    l.maximumLogSize = maximumLogSize(t);
    if (l.maximumLogSize == 0)
        l.fixedLogSize = serialLogSize(t, QString());
    return l;
}

// Returns -1 only for an empty list; in all other cases the result is a valid position in items.
int ratePositionFor(int t, double sampleRateDays, const QStringList& items, bool loggingDisabled)
{
    if (items.isEmpty())
        return -1;
    // For these types the position follows from the minutes alone, without looking at the texts:
    // 15 minutes is position 14. Rates outside 1 to 255 minutes also take 14, and a shorter list
    // caps the result at its last entry.
    if (t == 1 || t == 2) {
        const QDateTime dt = oledate::toDateTime(sampleRateDays);
        const int m = dt.isValid() ? dt.time().hour() * 60 + dt.time().minute() : 0;
        const int pos = (m >= 1 && m < 256) ? m - 1 : 14;
        return std::min<int>(pos, int(items.size()) - 1);
    }
    // A day fraction seldom holds whole seconds exactly, so the product is rounded before it is
    // compared. A rate that is not finite or too large counts as 14400 seconds, four hours.
    const double raw = std::round(sampleRateDays * 86400.0);
    const qint64 s = (std::isfinite(raw) && std::fabs(raw) < double(std::numeric_limits<qint32>::max())) ? qint64(raw) : 14400;
    int pos = int(items.size()) - 1;
    // Only entries marked with an asterisk can match; without a match the last entry stays chosen.
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].contains(u'*') && intervalSecondsFromText(items[i]) == s) {
            pos = i;
            break;
        }
    }
    // Disabled logging overrides a match found above. Types 1 and 2 have already returned and are
    // not affected.
    if (loggingDisabled)
        pos = int(items.size()) - 1;
    return pos;
}

// Takes the level in degrees Celsius and returns text 212 when no alarm is set. The scale counts
// only for temperature readings; other levels are shown unconverted.
QString alarmLevelText(float c, bool set, bool temperatureReadings, int scale, QChar dec, int loggerType)
{
    if (!set)
        return resText(212);
    const bool fahrenheit = temperatureReadings && scale == 1;
    // The level's own shortest text (in degrees F the one that gives the very single back):
    // typed again, the logger is given the single it holds.
    if (loggerType != 1 && loggerType != 2) {
        const QString text = temperatureLevelFormText(c, fahrenheit, 1, dec);
        return text.isEmpty() ? formFixedText(double(c), 1, dec) : text;
    }
    // Types 1 and 2 keep their levels in the 81-byte block's steps of 1/256: the fewest decimals
    // whose text gives the logger the step it holds.
    const double v = fahrenheit ? celsiusToFahrenheit(double(c)) : double(c);
    // Runs a typed number through the whole path to the logger and back: to the stored level, into
    // the block's bytes and out again. The result is empty if the level cannot be encoded.
    const auto kept = [&](double typed) -> std::optional<double> {
        const std::optional<Level81Bytes> bytes = encodeAlarmLevel81(alarmLevelToStored(typed, loggerType, scale == 1));
        return bytes ? std::optional<double>(decodeAlarmLevel81(*bytes)) : std::nullopt;
    };
    const std::optional<Level81Bytes> heldBytes = encodeAlarmLevel81(double(c));
    const std::optional<double> held =
        heldBytes ? std::optional<double>(decodeAlarmLevel81(*heldBytes)) : std::nullopt;
    // Stops at the first text that leads back to the held step. A level of 5.00390625, one step
    // above 5, reads 5.00 with two decimals and needs more to be told apart. As held is set inside
    // the loop, an empty result from kept cannot match it.
    for (int decimals = 1; decimals <= 9 && held; ++decimals) {
        const QString text = formFixedText(v, decimals, dec);
        const std::optional<double> typed = parseLocaleNumber(text, dec);
        if (typed && kept(*typed) == held)
            return text;
    }
    // Used when the level cannot be encoded or no text of up to nine decimals gives it back.
    return formFixedText(v, 1, dec);
}

void showEngScaling(int t, float zero, float span, QChar dec, const std::optional<EngEndValues>& typed, QString& elLow,
                    QString& elHigh, QString& engLow, QString& engHigh)
{
    const EngBoxes boxes = reopenedEngBoxes(t, zero, span, dec, typed);
    elLow = boxes.electricalLow;
    elHigh = boxes.electricalHigh;
    engLow = boxes.engineeringLow;
    engHigh = boxes.engineeringHigh;
}

// Without typed ends the boxes show the ends of the type's electrical range and the engineering
// values worked out there.
void showEngScaling(int t, float zero, float span, QChar dec, QString& elLow, QString& elHigh, QString& engLow,
                    QString& engHigh)
{
    showEngScaling(t, zero, span, dec, std::nullopt, elLow, elHigh, engLow, engHigh);
}

namespace {

// Removes spaces at the end only, so an indent typed at the start of a manifest line survives.
QString trimEnd(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

QString shortDate(double day) { return Display_Date_Text(day, DateForm::Entry); }

} // namespace

// The factory lines are shown in the order they are appended, and some depend on the type, so a
// later line has no fixed position.
IssueFill fillFromSetup(const TagSetup& s, const FillContext& ctx)
{
    IssueFill f;
    const int t = s.logger_type;
    f.caption = resText(405) + u' ' + Logger_Type_Name(t);

    // Factory information.
    f.factoryLines.append(resText(227) + shortDate(s.Date_Of_Manufacture));
    f.factoryLines.append(resText(228) + s.Software_Version);
    if (t == 2)
        f.factoryLines.append(resText(229) + s.Hardware_Version);
    f.manufacturerSerial = s.Manufacturer_Serial_No.trimmed();
    f.customerSerial = QString::number(s.Customer_Tag_Number);
    f.factoryLines.append(resText(s.Tag_Security == 1 ? 240 : 241));
    if (t >= 5 && t <= 8 && !s.Thermistor_Name.trimmed().isEmpty())
        f.factoryLines.append(QStringLiteral("Sensor= ") + s.Thermistor_Name.trimmed());
    f.factoryLines.append(resText(242) + QStringLiteral("  ") + formFixedText(s.Calibration_Constant_1, 3, ctx.decimalChar));
    // The second constant has two fixed decimals for temperature loggers and scientific notation
    // for the rest. QString::number writes a point, which is replaced by the user's decimal sign.
    f.factoryLines.append(resText(243) + QStringLiteral("  ")
                          + (ctx.temperatureReadings
                                 ? formFixedText(s.Calibration_Constant_2, 2, ctx.decimalChar)
                                 : QString::number(double(s.Calibration_Constant_2), 'E', 5).replace(u'.', ctx.decimalChar)));
    if (t == 1)
        f.factoryLines.append(resText(244) + QString::number(s.OKI_Counter_A));
    f.factoryLines.append(resText(245) + (calibrationDateKnown(s.Date_Of_Calibration) ? shortDate(s.Date_Of_Calibration) : resText(212)));
    // Position 1 is the software version, as the two lines before it are not conditional. A known
    // date of first use replaces this choice below, by its actual position.
    f.factorySelected = 1;
    {
        const QString head = Language_Text(QStringLiteral("QM340_ISSUE_FORM"), QStringLiteral("DATE_OF_FIRST_USE"))
                             + labelColon(QStringLiteral(":  "));
        const QDate first = oledate::toDate(s.Date_Of_First_Use);
        // An unset OLE date of 0 is 30 December 1899, so days before 2000 are shown as not
        // available.
        if (first.isValid() && first >= QDate(2000, 1, 1)) {
            f.factoryLines.append(head + shortDate(s.Date_Of_First_Use));
            f.factorySelected = int(f.factoryLines.size()) - 1;
        } else {
            f.factoryLines.append(head + Language_Text(QStringLiteral("QM340_ISSUE_FORM"), QStringLiteral("NA")));
        }
    }

    // Resolution caption.
    const bool f_ = ctx.temperatureScale == 1;
    const auto step = [&ctx](double value) {
        return QLatin1Char('(') + formNumberText(value, 2, ctx.decimalChar) + ctx.unitText + QLatin1Char(')');
    };
    // The Fahrenheit steps are the Celsius ones times 1.8, without the offset of 32 because a step
    // is a difference: 0.06 becomes 0.108, shown as 0.11, and 0.1 becomes 0.18.
    if (t >= 1 && t <= 4)
        f.resolutionCaption = joinWords({resText(1401), step(f_ ? 0.11 : 0.06)});
    else if (t == 5 || t == 6)
        f.resolutionCaption = joinWords({resText(1401), step(f_ ? 0.18 : 0.1)});
    else if (t >= 7 && t <= 10)
        f.resolutionCaption = resText(1401);
    else
        f.resolutionCaption = resText(353);

    // Unit types.
    int code = t;
    // Paired types share one entry, so its code can differ from the logger's own type: type 1 is
    // listed as 2 and type 8 as 7. Types 5 and 6 keep their code and gain a second entry, 121,
    // which buildSensorList takes as the sign to list the probes.
    if (t == 1 || t == 2)
        code = 2;
    else if (t == 3 || t == 4)
        code = 4;
    else if (t == 7 || t == 8)
        code = 7;
    f.unitTypes.append({Logger_Type_Name(code), code});
    if (t == 5)
        f.unitTypes.append({QStringLiteral("QM340TR"), 121});
    else if (t == 6)
        f.unitTypes.append({QStringLiteral("QM341TR"), 121});

    const SerialLayout layout = serialLayout(t);
    f.delayedStartEnabled = layout.delayedStart;
    f.ratePosition = ratePositionFor(t, s.Sample_Rate, ctx.rateItems, ctx.loggingDisabled && t >= 3);

    // Alarms.
    f.lowAlarmText = alarmLevelText(s.Alarm_Min_Temperature, s.Alarm_Min_Time != 0, ctx.temperatureReadings,
                                    ctx.temperatureScale, ctx.decimalChar, t);
    f.highAlarmText = alarmLevelText(s.Alarm_Max_Temperature, s.Alarm_Max_Time != 0, ctx.temperatureReadings,
                                     ctx.temperatureScale, ctx.decimalChar, t);
    // A stored time of 0 means the alarm is off. The same test decides whether the level text
    // above shows a number.
    f.lowDelayEnabled = s.Alarm_Min_Time != 0;
    f.highDelayEnabled = s.Alarm_Max_Time != 0;
    // Rounded to whole seconds as in ratePositionFor. A period that is not finite or is 1e9
    // seconds or more becomes 0, which leaves only the "no alarm" entry.
    const double period = std::round(s.Sample_Rate * 86400.0);
    f.delayEntries = alarmDelayEntries(std::isfinite(period) && period < 1e9 ? qint64(period) : 0);
    const int n = int(f.delayEntries.size());
    // The stored time counts sample periods and so is itself the position in the list. One past
    // the end, such as 96 at a 900 second period, falls back to 0.
    f.lowDelay = (s.Alarm_Min_Time >= 0 && s.Alarm_Min_Time < n) ? s.Alarm_Min_Time : 0;
    f.highDelay = (s.Alarm_Max_Time >= 0 && s.Alarm_Max_Time < n) ? s.Alarm_Max_Time : 0;

    // Manifests.
    f.fourManifests = keepsFourUserManifests(t);
    if (f.fourManifests) {
        const QString u = s.User_Manifest_Text;
        // The text is one run of fixed-width fields at 0, 64, 128 and 192. A short text leaves the
        // later fields empty, and the lengths below repeat the widths so that typed text fits its
        // field.
        f.manifests = {u.mid(0, 64).trimmed(), u.mid(64, 64).trimmed(), u.mid(128, 64).trimmed(), u.mid(192, 258).trimmed()};
        f.manifestMaxLengths = {64, 64, 64, 258};
        f.ownerManifest = ownerManifestText(s.Owner_Manifest_Text);
    } else {
        // Two fields of 35 and 32 characters, trimmed only at the end, unlike the four above.
        f.manifests = {trimEnd(s.manifest_text.mid(0, 35)), trimEnd(s.manifest_text.mid(35, 32))};
        f.manifestMaxLengths = {35, 32};
    }

    f.bleepEnabled = layout.bleep;
    // The tab follows the kind of readings in the context, and the scaling boxes are filled only
    // when it is shown.
    f.engineeringTab = !ctx.temperatureReadings;
    if (f.engineeringTab)
        showEngScaling(t, s.Eng_Zero, s.Eng_Span, ctx.decimalChar, ctx.typedEngEnds, f.electricalLow,
                       f.electricalHigh, f.engineeringLow, f.engineeringHigh);
    f.engUnits = s.Eng_Units.trimmed();
    f.engDescriptor = s.Eng_Descriptor.trimmed();
    if (t == 9 || t == 10)
        f.electricalRangeInfoId = 1527;
    else if (t == 14 || t == 15)
        f.electricalRangeInfoId = 1637;
    else if (t == 16 || t == 17)
        f.electricalRangeInfoId = 1638;
    return f;
}

// ---- Delayed start text ----

QString delayStartText(const QDateTime& start) { return Display_Date_Time_Text(start, DateForm::Entry); }

// The text for "none" is compared without regard to case, because the same resource also appears
// in capitals, as in the first entry of alarmDelayEntries.
std::optional<QDateTime> parseDelayStartText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(resText(212).trimmed(), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return Parse_Entry_Date_Time(t);
}

// ---- Request ----

IssueRequest buildIssueRequest(const DialogSettings& s)
{
    IssueRequest r;
    r.sampleRateText = s.rateItem;
    r.sampleRateIndex = s.ratePosition;
    r.delayedStart = s.delayedStart;
    const auto high = parseLocaleNumber(s.highAlarmText, s.decimalChar);
    const auto low = parseLocaleNumber(s.lowAlarmText, s.decimalChar);
    // The alarms go out as a pair: both levels must parse and both delays must be above 0. With a
    // high alarm of 30 and delay 3 but a low delay of 0, both delays are sent as 0 and neither
    // level is copied.
    if (high && low && s.highDelay > 0 && s.lowDelay > 0) {
        r.highAlarmLevel = *high;
        r.lowAlarmLevel = *low;
        r.highAlarmDelay = s.highDelay;
        r.lowAlarmDelay = s.lowDelay;
    } else {
        r.highAlarmDelay = 0;
        r.lowAlarmDelay = 0;
    }
    r.customerTagNumber = s.customerTag;
    r.logSize = s.logSize;
    r.ledFlashOption = s.ledOption;
    r.bleepOption = s.bleepOption;
    r.manifests = s.manifests;
    r.probeCode = s.probeCode;
    r.engineering = s.engineering;
    return r;
}

} // namespace kalvix::serial::issuedialog
