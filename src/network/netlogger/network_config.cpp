/*
 * Carries a logger's settings into an editable form and turns the edited form back into the
 * records for the logger. fillConfigForm loads the form; while the user edits, the change
 * functions keep dependent fields in step and configTick recomputes the log sizes and the start
 * and end texts. validateConfigForm gives the first reason to refuse, after which buildLogSetup,
 * buildChannels and buildUserCal make the records. The form is the shared state. A rate travels as
 * list text with its seconds after a "#", which rateSeconds reads back, and levels shown in
 * degrees F return to degrees C when the channels are built.
 */
#include "network/netlogger/network_config.h"

#include "network/netlogger/conversions.h"
#include "platform/clock.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/strings.h"

#include <cmath>
#include <limits>

namespace kalvix::network {

using namespace kalvix::netlogger;

namespace {

// These runs of blanks only set the distance between an item's words and its "#" value.
// rateSeconds looks for the "#", so their width has no effect on the value read back.
const QString kBlanks35(35, QLatin1Char(' '));
const QString kBlanks36(36, QLatin1Char(' '));
const QString kBlanks37(37, QLatin1Char(' '));

QString formText(const QString& key) { return Language_Text(QStringLiteral("QM9000_ISSUE_FORM"), key); }

// item("5", "Mins", "300") gives "5 Mins", 35 blanks and "#300". The tail holds the exact seconds,
// so the words in front may be translated or rounded freely.
QString item(const QString& count, const QString& word, const QString& seconds, const QString& blanks = kBlanks35)
{
    return count + QLatin1Char(' ') + word + blanks + QLatin1Char('#') + seconds;
}

// Writing and reading numbers both go through this choice, so a text the form shows can be read
// again. A locale whose separator is not a comma gets a point.
QChar decimalOf(const QLocale& locale) { return locale.decimalPoint() == QLatin1String(",") ? QChar(u',') : QChar(u'.'); }


// A whole number in a text (the log size boxes); nullopt when it is not one.
std::optional<qint64> wholeOf(const QString& text)
{
    // Blanks at the ends are dropped, but a fraction or a grouping mark such as in "1,000" makes
    // the conversion fail, and the caller then sees nullopt rather than a shortened number.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A temperature the logger holds (degrees C) as a row shows it: exactly, in degrees F where the
// display scale is F, converted in double so that the way back gives the same single. A level
// past what a single holds in degrees F (beyond about 1.89e38 C, only a garbled or hostile
// set-up has one) stays the level it is, never a stand-in: written back it is the logger's own.
double shownTemperature(float celsius, bool convert)
{
    return convert ? celsiusToFahrenheit(double(celsius)) : double(celsius);
}

DateLocaleFacts factsOf(const QLocale& locale) { return dateLocaleFacts(locale, appClock().now().date()); }

// A date and time of the form, in the forms' one form; the gap lines the labels up.
QString dateTimeText(const QDateTime& t, const QString& gap, const QLocale& locale)
{
    const DateLocaleFacts facts = factsOf(locale);
    return Display_Date_Text(t.date(), DateForm::Entry, facts) + gap + Local_Time_Text(t.time(), facts);
}

// Tells configTick that the start moment can't be foretold. The loop covers channels 1 to 8; the
// ninth row, the frequency input, is not asked.
bool triggerStarting(const NetworkConfigForm& f)
{
    for (int r = 0; r < 8; ++r)
        if (f.rows[size_t(r)].enabled && f.rows[size_t(r)].triggerStart)
            return true;
    return f.magneticStart || f.digitalStart;
}

// Channels 1 and 3 are set as temperature and 2 and 4 as humidity. The mode must be set before the
// levels are taken, because the conversion to degrees F applies to temperature rows alone; a
// humidity of 50 stays 50.
void fillTempHumRow(ChannelRow& row, const Generic_TempRHClass& c, int ch, bool fahrenheit)
{
    row.temperatureMode = ch == 1 || ch == 3;
    row.humidityMode = ch == 2 || ch == 4;
    row.enabled = c.Channel_Enabled;
    row.identity = c.ID_String.trimmed();
    row.triggerStart = c.Trigger_Start_Enabled;
    row.alarmEnabled = c.Alarm_Enabled;
    row.alarmTime = c.Alarm_Time;
    // Shown as held, every digit: writing back what the row shows changes nothing.
    auto shown = [&](float v) { return shownTemperature(v, row.temperatureMode && fahrenheit); };
    row.triggerLow = shown(c.Trigger_Lo);
    row.triggerHigh = shown(c.Trigger_Hi);
    row.alarmLow = shown(c.Alarm_Lo);
    row.alarmHigh = shown(c.Alarm_Hi);
    row.display = c.Visual_On;
}

// Takes a universal input into its row, with the levels in the display scale when the input
// measures a temperature. The row keeps its identity and levels even when the hardware is not
// fitted; availability is what buildChannels uses to switch it off.
void fillUniversalRow(ChannelRow& row, const UniversalInputClass& c, bool fitted, bool fahrenheit)
{
    row.universal = true;
    row.available = fitted;
    row.enabled = c.Channel_Enabled;
    row.identity = c.ID_String.trimmed();
    // Type and linearisation have to be in the row before rowIsTemperature is asked further down.
    // Moved below that call, they would leave the levels converted, or not, by the row's earlier
    // values.
    row.inputType = c.ipType;
    row.linearisation = c.ipLin;
    row.triggerStart = c.Trigger_Start_Enabled;
    row.alarmEnabled = c.Alarm_Enabled;
    row.alarmTime = c.Alarm_Time;
    // Without the hardware the row shows no scaling and no units, whatever the logger's object
    // holds for the input.
    row.scalingEnabled = fitted && c.Scaling_Enabled;
    row.units = fitted ? c.Scaled_Units.trimmed() : QString();
    // Shown as held, every digit (temperatures in the display scale): writing back what the row
    // shows changes nothing.
    const bool convert = fahrenheit && rowIsTemperature(row);
    row.triggerHigh = shownTemperature(c.Trigger_Hi, convert);
    row.triggerLow = shownTemperature(c.Trigger_Lo, convert);
    row.alarmHigh = shownTemperature(c.Alarm_Hi, convert);
    row.alarmLow = shownTemperature(c.Alarm_Lo, convert);
    // The engineering limits are not converted, even for a temperature input, and buildChannels
    // writes them back unconverted as well. Converting on one side alone would shift them at each
    // write.
    row.engHigh = c.Eng_Hi;
    row.engLow = c.Eng_Lo;
    row.customIcon = c.Custom_Icon;
    row.display = c.Visual_On;
}

// The value a row's temperature is written as: degrees C, converted back in double, so that a
// value shown in degrees F and left alone is written as the single it was shown from.
float written(double shown, bool convert)
{
    if (!convert)
        return float(shown);
    // Working in double keeps the round trip exact enough for the single to come back: 25 C is
    // shown as 77 F, and 77 F is written as 25 C.
    const double c = fahrenheitToCelsius(shown);
    return !std::isfinite(c) || std::fabs(c) <= double(std::numeric_limits<float>::max()) ? float(c)
                                                                                         : Fahrenheit_To_Celsius(float(shown));
}

// A level in degrees F past what a single holds, written out in full (no box reads an
// exponent) to its seven significant digits: "360000000000000000000000000000000000000".
QString beyondSingleText(double shown, const QLocale& locale)
{
    const QString e = QString::number(std::fabs(shown), 'e', 6);   // "3.600000e+38"
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    const int exponent = e.mid(at + 1).toInt();
    QString digits = e.left(at).remove(QLatin1Char('.'));
    // For 3.6e38 the digits are "3600000" and the exponent is 38, so 38 + 1 - 7 = 32 zeros are
    // added, giving the 39 digits of the whole number.
    digits += QString(std::max(0, exponent + 1 - int(digits.size())), QLatin1Char('0'));
    // The digits were made from the absolute value, so the sign is put back here, in the locale's
    // own form.
    return (shown < 0 ? locale.negativeSign() : QString()) + digits;
}

} // namespace

// The words are looked up when a list is built, not gathered beforehand, so one function serves
// singular and plural alike.
TimeWords languageTimeWords()
{
    return [](const QString& key) { return Language_Text(QStringLiteral("TIME"), key); };
}

ConfigTexts languageConfigTexts()
{
    ConfigTexts t;
    t.words = languageTimeWords();
    // The tick texts take the same resource, so a disabled rate reads the same in the list and in
    // the start and end texts.
    t.disabled = resText(609);
    t.spotReadings = formText(QStringLiteral("SpotReadings"));
    t.channelTitle = formText(QStringLiteral("ChannelTitle"));
    return t;
}

TickTexts languageTickTexts()
{
    TickTexts t;
    t.words = languageTimeWords();
    t.disabled = resText(609);
    t.updating = formText(QStringLiteral("UPDATING"));
    t.triggerStart = formText(QStringLiteral("TRIGGER_START"));
    t.wrapWhenFull = formText(QStringLiteral("WRAP_WHEN_FULL"));
    return t;
}

// Gives the seconds behind a list item: "1 Min ... #60" gives 60. The disabled item ends in
// "#DISABLED", which is no number, so nullopt is how the rest of the code recognises a rate that
// is switched off. A text without a "#" gives nullopt too.
std::optional<qint32> rateSeconds(const QString& item)
{
    const qsizetype hash = item.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return std::nullopt;
    bool ok = false;
    const double v = item.mid(hash + 1).trimmed().toDouble(&ok);
    // The range is checked before the cast, because converting a double outside the integer's
    // range is undefined in C++.
    if (!ok || v < -2147483648.0 || v > 2147483647.0)
        return std::nullopt;
    return qint32(std::nearbyint(v));
}

// Builds the fixed choice of sample rates from one second to 24 hours. The order matters to
// fillConfigForm, which falls back to the last item.
QStringList sampleRateItems(bool newFirmware, const TimeWords& words, const QString& disabledText)
{
    QStringList out;
    out << QStringLiteral("1 ") + words(QStringLiteral("Sec")) + kBlanks36 + QStringLiteral("#1");
    for (int s : {2, 3, 4, 5, 6, 8, 10, 15, 20, 25, 30, 40, 50})
        out << item(QString::number(s), words(QStringLiteral("Secs")), QString::number(s));
    out << item(QStringLiteral("1"), words(QStringLiteral("Min")), QStringLiteral("60"));
    for (int m : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 25, 30, 40, 50})
        out << item(QString::number(m), words(QStringLiteral("Mins")), QString::number(m * 60));
    out << item(QStringLiteral("1"), words(QStringLiteral("Hour")), QStringLiteral("3600"));
    for (int h = 2; h <= 24; ++h)
        out << item(QString::number(h), words(QStringLiteral("Hours")), QString::number(h * 3600));
    // The disabled item must stay last: fillConfigForm preselects the last item and relies on it
    // being this one for a napping logger with firmware above 17.
    if (newFirmware)
        out << disabledText + kBlanks35 + QStringLiteral("#DISABLED");
    return out;
}

// Lists the store intervals as multiples of the sample rate. Position 0 is the spot reading and
// position i stands for i + 1 samples, a relation that fillConfigForm, logTypeChanged and
// buildLogSetup depend on; leaving an entry out would shift the multipliers after it. The list
// ends at 254 samples or one day, whichever comes first.
QStringList storeRateItems(const QString& sampleItem, const TimeWords& words, const QString& spotText,
                           const QString& disabledText, const QLocale& locale)
{
    const std::optional<qint32> sample = rateSeconds(sampleItem);
    if (!sample)
        return {disabledText + kBlanks35 + QStringLiteral("#DISABLED")};
    // A rate of 0 would make every multiple 0 seconds, so at least one second is used. With a
    // sample rate of a whole day the loop adds nothing and the spot item stands alone, which
    // sampleRateChanged takes to mean that averaging is impossible.
    const qint64 s = std::clamp<qint64>(*sample, 1, 86400);
    QStringList out{spotText};
    for (qint64 k = 2; k <= 254 && k * s <= 86400; ++k) {
        const qint64 a = k * s;
        // The tail keeps the exact seconds while the words are rounded to two decimals: 2 samples
        // of 50 s give "1.67 Mins" with "#100".
        const QString secs = QString::number(a);
        if (a < 60)
            out << item(secs, words(QStringLiteral("Secs")), secs);
        else if (a == 60)
            out << item(QStringLiteral("1"), words(QStringLiteral("Min")), secs);
        else if (a < 3600)
            out << item(numberText(roundHalfEven(double(a) / 60.0, 2), locale), words(QStringLiteral("Mins")), secs);
        else if (a == 3600)
            out << item(QStringLiteral("1"), words(QStringLiteral("Hour")), secs);
        else if (a < 86400)
            out << item(numberText(roundHalfEven(double(a) / 3600.0, 2), locale), words(QStringLiteral("Hours")), secs);
        else
            out << item(QStringLiteral("1"), words(QStringLiteral("Day")), secs);
    }
    return out;
}

QStringList scanRateItems(const TimeWords& words)
{
    QStringList out;
    for (int n = 2; n <= 254; n += 2)
        out << item(QString::number(n), words(QStringLiteral("Secs")), QString::number(n), kBlanks37);
    return out;
}

// The list holds the even numbers from 2 to 254, so halving finds the place: 10 gives 4. An odd
// rate falls to the even one below, 7 giving place 2, "6 Secs". Rates under 2 take the first item
// and 255 takes the last, place 126.
int scanRateIndex(int scanRate)
{
    if (scanRate < 2)
        return 0;
    return std::min(scanRate, 254) / 2 - 1;
}

// The result is the total of readings for all channels together, later divided by the number of
// enabled ones. Both memories give 129000, not twice 63000. Zero means that no memory is fitted,
// and configTick then stops at once.
qint32 memoryLogSize(bool onboardEeprom, bool expansionEeprom)
{
    if (onboardEeprom && expansionEeprom)
        return 129000;
    return onboardEeprom || expansionEeprom ? 63000 : 0;
}

// Filling, showing and building all ask this one question to decide on degrees F. If they decided
// differently, a level would be converted in one direction only.
bool rowIsTemperature(const ChannelRow& row)
{
    if (row.temperatureMode)
        return true;
    return row.universal && Is_Temperature_Type(row.inputType, row.linearisation);
}

QString numberText(double value, const QLocale& locale)
{
    // The logger keeps singles: the box shows the shortest text that reads back to the single
    // written, in full (never "1e+10", which no box reads), so a value written back is unchanged.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return QString();
    return shortestSingleText(float(value), decimalOf(locale));
}

// Temperature and humidity levels are rounded for the box; the other inputs, and the frequency
// row, go to numberText with their digits kept. Values that are not finite give an empty text.
QString levelText(const ChannelRow& row, double shown, bool fahrenheit, const QLocale& locale)
{
    const bool oneOrTwoDecimals = !row.frequencyInput && (rowIsTemperature(row) || row.humidityMode);
    if (!oneOrTwoDecimals)
        return numberText(shown, locale);
    if (!std::isfinite(shown))
        return QString();
    // This case must come before the casts to float below. A level in degrees C can fit a single
    // while its figure in degrees F doesn't, and only then is the long text written; elsewhere so
    // large a value gives an empty box.
    if (std::fabs(shown) > double(std::numeric_limits<float>::max()))
        return fahrenheit && rowIsTemperature(row) ? beyondSingleText(shown, locale) : QString();
    // The level's own shortest text in the shown scale (in degrees F the one that gives the
    // logger's single back), rounded once to two decimals where it has more.
    const std::optional<DecimalSteps> own = fahrenheit && rowIsTemperature(row)
                                                ? temperatureLevelSteps(written(shown, true), true)
                                                : shortestSteps(float(shown));
    if (!own)
        return numberText(shown, locale);
    DecimalSteps figure = *own;
    if (figure.decimals > kLevelBoxDecimals) {
        const std::optional<long long> steps = stepsAt(figure, kLevelBoxDecimals);
        if (!steps)
            return numberText(shown, locale);
        figure = DecimalSteps{*steps, kLevelBoxDecimals};
        // Zeros left by the rounding are dropped, but one decimal stays: 2550 steps at two
        // decimals become 255 at one, shown as 25.5, while 2500 become 250, shown as 25.0.
        while (figure.decimals > 1 && figure.steps % 10 == 0) {
            figure.steps /= 10;
            --figure.decimals;
        }
    }
    return stepsText(figure, 1, decimalOf(locale));
}

std::optional<double> numberFromText(const QString& text, const QLocale& locale)
{
    return parseLocaleNumber(text, decimalOf(locale));
}

std::optional<float> singleFromText(const QString& text, const QLocale& locale)
{
    return parseSingleNumber(text, decimalOf(locale));
}

QString delayedStartText(const QDateTime& t, const QLocale& locale)
{
    return dateTimeText(t, QStringLiteral("  "), locale);
}

std::optional<QDateTime> parseDelayedStart(const QString& text, const QLocale& locale)
{
    return Parse_Entry_Date_Time(text, factsOf(locale));
}

std::optional<QDate> parseDateAnswer(const QString& text, const QLocale& locale)
{
    return Parse_Entry_Date(text, factsOf(locale));
}

// A date that calibrationDateKnown refuses is shown as the "not set" text and is never converted
// into a calendar date.
QString calibrationDateText(double calibrationDate, const QLocale& locale)
{
    return calibrationDateKnown(calibrationDate)
               ? Display_Date_Text(oledate::toDate(calibrationDate), DateForm::Entry, factsOf(locale))
               : resTextOr(212, "Not Set");
}

// Without a due day the answer is false, so a logger is not called overdue for want of a date. The
// comparison is strict: a due moment equal to now is not yet overdue.
bool calibrationOverdue(double calibrationDate, const ConfigSettings& s)
{
    const std::optional<double> due = calibrationDueDay(calibrationDate, s.calIntervalMonths);
    return due && *due < oledate::fromDateTime(s.now);
}

// Fills the form and also changes the logger's object: missing log parameters are created, alarm
// times are capped and a set-up without channels gets channel 1. The order is needed: the firmware
// number decides the sample list, the sample rate makes the store list, and the log type and
// multiplier can only be placed in a store list that exists.
NetworkConfigForm fillConfigForm(QM9000_Class& ds, const ConfigTexts& texts, const ConfigSettings& s)
{
    NetworkConfigForm f;
    f.fahrenheit = s.fahrenheit;
    f.firmware = Number_After_Hash(QLatin1Char('#') + ds.SoftwareVersion.right(2));
    f.serial = ds.Serial_No;
    // The reference taken next needs an object to refer to, and the defaults then stay in the
    // logger's object.
    if (!ds.Log_Params)
        ds.Log_Params = QM9000_Log_Params_Class{};
    QM9000_Log_Params_Class& p = *ds.Log_Params;

    // The rows.
    for (int r = 0; r < 9; ++r) {
        ChannelRow& row = f.rows[size_t(r)];
        row.title = texts.channelTitle + QLatin1Char(' ') + QString::number(r + 1);
        row.available = true;
    }
    for (int ch = 1; ch <= 4; ++ch) {
        const QString key = QString::number(ch);
        if (!ds.Temp_Hum_Input.contains(key))
            continue;
        Generic_TempRHClass& c = ds.Temp_Hum_Input.item(key);
        // A stored 255 becomes 254, the most validateConfigForm lets through. Without the cap an
        // untouched form could be refused.
        c.Alarm_Time = std::min<Byte>(c.Alarm_Time, 254);
        ChannelRow& row = f.rows[size_t(ch - 1)];
        // Only channel 2 depends on the humidity sensor being fitted; 1, 3 and 4 count as
        // available whenever the logger has the input.
        row.available = ch != 2 || ds.OnBoardRH_Fitted;
        fillTempHumRow(row, c, ch, s.fahrenheit);
    }
    for (int ch = 5; ch <= 8; ++ch) {
        ChannelRow& row = f.rows[size_t(ch - 1)];
        // Inputs 5 and 6 sit on the onboard converter and 7 and 8 on the expansion. Availability
        // is set before the look-up, so a row is right even when the logger has no record for its
        // input.
        const bool fitted = ch <= 6 ? ds.OnBoardADC_Fitted : ds.ExpansionADC_Fitted;
        row.universal = true;
        row.available = fitted;
        const QString key = QString::number(ch);
        if (!ds.Universal_Input.contains(key))
            continue;
        UniversalInputClass& c = ds.Universal_Input.item(key);
        c.Alarm_Time = std::min<Byte>(c.Alarm_Time, 254);
        fillUniversalRow(row, c, fitted, s.fahrenheit);
    }
    ChannelRow& freq = f.rows[8];
    freq.frequencyInput = true;
    if (ds.Frequency) {
        freq.enabled = ds.Frequency->Channel_Enabled;
        freq.scalingEnabled = ds.Frequency->Scaling_Enabled;
        freq.engHigh = ds.Frequency->Eng_Hi;
        freq.engLow = ds.Frequency->Eng_Lo;
        freq.identity = ds.Frequency->ID_String.trimmed();
        freq.units = ds.Frequency->Scaled_Units.trimmed();
    }

    // The user trim, locked.
    for (int ch = 1; ch <= 9; ++ch) {
        const QString key = QString::number(ch);
        const QM9000_USER_CAL cal = ds.USER_CALIBRATION.contains(key) ? ds.USER_CALIBRATION.item(key) : QM9000_USER_CAL{1, 0};
        f.gainText[size_t(ch - 1)] = numberText(cal.Gain, s.locale);
        f.offsetText[size_t(ch - 1)] = numberText(cal.offset, s.locale);
    }

    // The rates.
    f.sampleItems = sampleRateItems(f.firmware > 17, texts.words, texts.disabled);
    // The last item is the starting choice and stays when no item matches. A rate of 7 s, for
    // instance, is not in the list, so it ends as disabled on firmware above 17 and as 24 hours on
    // older firmware. A napping logger with the newer firmware skips the search, whatever rate it
    // still holds.
    f.sampleIndex = int(f.sampleItems.size()) - 1;
    if (!(f.firmware > 17 && p.System_State == kStateNap)) {
        for (int i = 0; i < f.sampleItems.size(); ++i)
            if (rateSeconds(f.sampleItems[i]) == p.Sample_Rate) {
                f.sampleIndex = i;
                break;
            }
    }
    // This builds the store list. logTypeChanged further down finds no averages in an empty list
    // and would set the log type back to point.
    sampleRateChanged(f, f.sampleIndex, texts, s.locale);

    f.napWhenFull = p.WhenFullStopReading;
    memoryModeChanged(f, p.FIFO_Memory);
    if (p.Digital_Start)
        startOptionClicked(f, false, true);
    logTypeChanged(f, std::clamp(p.log_type, 0, 3));
    if (p.Magnetic_Start)
        startOptionClicked(f, true, true);

    // Log size.
    f.enabledChannelCount = p.ParameterCount;
    // A count of 0 would be the divisor below. Row and logger object are both switched on, so that
    // they agree about channel 1.
    if (p.ParameterCount == 0) {
        p.ParameterCount = 1;
        f.rows[0].enabled = true;
        if (ds.Temp_Hum_Input.contains(QStringLiteral("1")))
            ds.Temp_Hum_Input.item(QStringLiteral("1")).Channel_Enabled = true;
    }
    f.memoryLogSize = memoryLogSize(ds.OnBoard_Eeprom_Fitted, ds.Expansion_Eeprom_Fitted);
    const qint32 perChannel = qint32(roundHalfEvenToInteger(double(f.memoryLogSize) / double(p.ParameterCount)));
    // The logger's own size is used when it is at least 1, but not in the nap and new states,
    // where the even share replaces it: 129000 readings over 4 channels give 32250 each.
    f.channelLogSize = p.LogSizeinReadings < 1 ? perChannel : p.LogSizeinReadings;
    if (p.System_State == kStateNap || p.System_State == kStateNew)
        f.channelLogSize = perChannel;
    // This text holds the whole memory until configTick puts the share per channel here.
    // buildLogSetup reads it when no custom size is chosen, so a tick has to come first.
    f.logSizeDefaultText = QString::number(f.memoryLogSize);
    f.logSizeCustomText = QString::number(f.channelLogSize);
    // A size differing from the even share can only have been set by hand, so the form opens with
    // the custom size chosen.
    f.customLogSize = perChannel != f.channelLogSize;

    f.scanItems = scanRateItems(texts.words);
    f.scanIndex = scanRateIndex(p.ScanRate);
    // The logger's texts as every window shows them (control characters as blanks, erased
    // memory empty); a box left alone gives the logger back what it holds.
    f.heldLocation = heldText(ds.Location);
    f.location = f.heldLocation.shown;
    // Done after logTypeChanged, which may have put the index on its own default of 3. A
    // multiplier of 6 selects index 5; one outside the list leaves the index as it is.
    if (p.StoreMultiplier >= 1 && p.StoreMultiplier <= f.storeItems.size())
        storeRateChanged(f, p.StoreMultiplier - 1);

    f.batteryDate = ds.BatteryDate;
    f.calibrationDateText = calibrationDateText(ds.Date_Of_Calibration, s.locale);
    f.calibrationOverdue = calibrationOverdue(ds.Date_Of_Calibration, s);

    // A logger in the new state leaves the manifest and the owner empty in the form.
    if (p.System_State != kStateNew) {
        f.heldUserManifest = heldLines(ds.UserManifestText);
        f.userManifest = f.heldUserManifest.shown;
        f.ownerName = fieldText(ds.OwnerManifestText);
    }
    f.issueEnabled = !ds.bad_cal;
    f.lowBattery = ds.Low_Battery;
    return f;
}

// Keeps log type and store index in agreement: point logging always goes with index 0. Returns
// "Error" when the store list is too short for averaging and an empty text otherwise, also when
// the list has a single item and the type quietly falls back to point.
QString logTypeChanged(NetworkConfigForm& f, int logType)
{
    f.logType = logType;
    if (logType == 0) {
        f.storeIndex = 0;
        f.storeEnabled = false;
        return QString();
    }
    if (f.storeItems.size() > 1) {
        f.storeEnabled = true;
        if (f.storeIndex == 0) {
            // Averages need at least a few samples a reading; a list too short for that
            // index is an error and the log type goes back to point.
            if (f.storeItems.size() <= 3) {
                // An 8 hour sample rate ends here: its list has only the spot item, 16 hours and
                // 24 hours, so there is no index 3.
                f.logType = 0;
                f.storeIndex = 0;
                f.storeEnabled = false;
                return QStringLiteral("Error");
            }
            // Index 3 stands for 4 samples a reading; with a 10 s sample rate that is a reading
            // every 40 s.
            f.storeIndex = 3;
        }
    } else {
        f.logType = 0;
    }
    return QString();
}

// Works in both directions: with point logging a chosen index is put back to 0, and choosing index
// 0 turns averaging into point logging. To start averaging, logTypeChanged has to run first.
void storeRateChanged(NetworkConfigForm& f, int index)
{
    f.storeIndex = index;
    if (f.logType == 0)
        f.storeIndex = 0;
    if (f.storeIndex == 0)
        f.logType = 0;
}

// Rebuilds the store list for the new sample rate and keeps the multiplier, not the interval: at
// index 3, going from 10 s to 60 s changes the reading interval from 40 s to 240 s. An index past
// the end of the new list becomes 0.
void sampleRateChanged(NetworkConfigForm& f, int index, const ConfigTexts& texts, const QLocale& locale)
{
    f.sampleIndex = index;
    const int previous = std::max(0, f.storeIndex);
    f.storeItems = storeRateItems(f.selectedSampleItem(), texts.words, texts.spotReadings, texts.disabled, locale);
    f.storeIndex = previous < f.storeItems.size() ? previous : 0;
    // A single item means a disabled rate or one of a whole day, and neither leaves anything to
    // average.
    if (f.storeItems.size() > 1) {
        f.logTypeEnabled = true;
    } else {
        f.logType = 0;
        f.logTypeEnabled = false;
        f.storeIndex = 0;
    }
}

// Delayed start and the magnetic and digital starts exclude each other. Only the enabling of those
// two is taken away here; their ticks stay and buildLogSetup ignores them while the delayed start
// is on.
void delayedStartClicked(NetworkConfigForm& f, bool ticked, const QDateTime& now)
{
    f.delayedStart = ticked;
    if (ticked) {
        f.magneticEnabled = f.digitalEnabled = false;
        const std::optional<QDateTime> at = parseDelayedStart(f.delayedStartText);
        // A readable date at least a minute ahead is kept; otherwise the box gets a start ten
        // minutes from now.
        if (!at || *at < now.addSecs(60))
            f.delayedStartText = delayedStartText(now.addSecs(600));
    } else {
        f.magneticEnabled = f.digitalEnabled = true;
    }
    for (ChannelRow& row : f.rows)
        row.delayedStart = ticked;
}

void startOptionClicked(NetworkConfigForm& f, bool magnetic, bool ticked)
{
    (magnetic ? f.magneticStart : f.digitalStart) = ticked;
    // Either option locks the delayed start, so clearing one while the other is still ticked must
    // not unlock it. That is why both are tested and not just the one clicked.
    if (f.magneticStart || f.digitalStart) {
        f.delayedStart = false;
        f.delayedStartEnabled = false;
        for (ChannelRow& row : f.rows)
            row.delayedStart = false;
    } else {
        f.delayedStartEnabled = true;
    }
}

// Needs the firmware number already in the form, since stopping when full is offered only from
// firmware 18 and only without wrapping.
void memoryModeChanged(NetworkConfigForm& f, bool wrap)
{
    f.wrapWhenFull = wrap;
    f.napWhenFullVisible = !wrap && f.firmware >= 18;
}

// Returns the key of a message, not its text, or an empty string when the start is good. In both
// failing cases the box is given a start ten minutes ahead, so it holds a usable date again.
QString delayedStartLeft(NetworkConfigForm& f, const QDateTime& now)
{
    const std::optional<QDateTime> at = parseDelayedStart(f.delayedStartText);
    QString key;
    if (!at)
        key = QStringLiteral("InvalidDate");
    else if (*at < now.addSecs(60))
        key = QStringLiteral("DelayStarttoShort");
    if (!key.isEmpty())
        f.delayedStartText = delayedStartText(now.addSecs(600));
    return key;
}

// The two limits are tested in this order because they act differently: below 100, or not a whole
// number, brings back the last channel size, while a number from 100 up to the written minimum is
// raised to it. Too large a size is left for configTick to cut.
QString customLogSizeLeft(NetworkConfigForm& f)
{
    const std::optional<qint64> v = wholeOf(f.logSizeCustomText);
    if (!v || *v < 100) {
        f.logSizeCustomText = QString::number(f.channelLogSize);
        return Language_Text_Or("ISSUE_NOTICES", "LOG_SIZE_RESTORED",
                                "A custom log size must be at least 100 readings: it was set back to %1.")
            .arg(f.logSizeCustomText);
    }
    if (*v < kMinimumWrittenLogSize) {
        f.logSizeCustomText = QString::number(kMinimumWrittenLogSize);
        return Language_Text_Or("ISSUE_NOTICES", "LOG_SIZE_RAISED",
                                "The logger keeps at least %1 readings per channel: the log size is set to %1.")
            .arg(kMinimumWrittenLogSize);
    }
    return QString();
}

// Reports the first row in question and no others. Equal limits pass. Rows that are unavailable,
// disabled or without an alarm are skipped, so limits nobody uses can't block the write. Comparing
// in the display scale is enough, as the change to degrees F keeps the order.
QString invertedAlarmMessage(const NetworkConfigForm& f)
{
    for (const ChannelRow& row : f.rows) {
        if (!row.available || !row.enabled || !row.alarmEnabled || !(row.alarmLow > row.alarmHigh))
            continue;
        return Language_Text_Or("ISSUE_NOTICES", "ALARM_LOW_ABOVE_HIGH",
                                "%1: the low alarm limit (%2) is above the high alarm limit (%3). Set the low "
                                "limit below the high limit; nothing has been written to the logger.")
            .arg(row.title.trimmed(), numberText(row.alarmLow), numberText(row.alarmHigh));
    }
    return QString();
}

// Channel 4 can't run without channel 3. Enabling row index 3 switches index 2 on as well, and
// clearing index 2 while index 3 is on puts it straight back. True tells the caller that row index
// 2 was forced on and its display has to follow.
bool channelEnableChanged(NetworkConfigForm& f, int row, bool enabled)
{
    f.rows[size_t(row)].enabled = enabled;
    const bool ch3 = f.rows[2].enabled;
    const bool ch4 = f.rows[3].enabled;
    if ((row == 2 && !enabled && ch4) || (row == 3 && enabled && !ch3)) {
        f.rows[2].enabled = true;
        return true;
    }
    return false;
}

void resetUserCalibration(NetworkConfigForm& f)
{
    // A gain of 1 with an offset of 0 leaves readings as they are. Only the box texts change here;
    // the numbers are made by buildUserCal.
    f.gainText.fill(QStringLiteral("1"));
    f.offsetText.fill(QStringLiteral("0"));
}

// Sorts a text while it is being typed: a character that can't belong is refused, and a text such
// as "1e" is merely incomplete. A minus is allowed for the offset alone, so a gain of "1e-3" is
// refused.
TrimText trimTextState(const QString& text, bool offset, const QLocale& locale)
{
    for (const QChar c : text) {
        const bool allowed = (c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'+' || c == u' '
                             || c == u'e' || c == u'E' || (offset && c == u'-');
        if (!allowed)
            return TrimText::Refused;
    }
    return singleFromText(text, locale) ? TrimText::Complete : TrimText::Incomplete;
}

// Recomputes what depends on the current choices, and may change the form: it can enable the first
// row, lower the custom size and reset a bad store index. The early returns go from the gravest
// case on, so a result may carry flags or texts while the rest is empty.
TickResult configTick(NetworkConfigForm& f, const TickTexts& texts, const QDateTime& now, const QLocale& locale)
{
    TickResult out;
    if (f.memoryLogSize == 0) {
        out.memoryMissing = true;
        return out;
    }
    int count = 0;
    for (const ChannelRow& row : f.rows)
        count += row.enabled && row.available ? 1 : 0;
    // At least one channel must log, and the count is the divisor just below.
    if (count == 0) {
        out.noChannelWarning = true;
        f.rows[0].enabled = true;
        count = 1;
    }
    f.enabledChannelCount = count;
    f.channelLogSize = qint32(roundHalfEvenToInteger(double(f.memoryLogSize) / double(count)));
    f.logSizeDefaultText = QString::number(f.channelLogSize);
    // Enabling another channel shrinks the share, and the custom size follows: from 2 to 3
    // channels 129000 readings go from 64500 to 43000 each, so a custom 50000 becomes 43000. A
    // smaller custom size is left alone.
    if (const auto custom = wholeOf(f.logSizeCustomText); custom && *custom > f.channelLogSize)
        f.logSizeCustomText = QString::number(f.channelLogSize);

    const std::optional<qint32> sample = rateSeconds(f.selectedSampleItem());
    if (!sample) {
        out.startText = out.endText = texts.disabled;
        return out;
    }
    const qint64 e = *sample;
    if (f.storeIndex < 0)
        f.storeIndex = 0;
    const qint64 m = f.storeIndex;
    // The seconds between stored readings, taken from the chosen item's tail; the sample interval
    // serves when that item has none.
    const qint64 fs = m == 0 ? e : rateSeconds(f.selectedStoreItem()).value_or(qint32(e));

    std::optional<QDateTime> start;
    // A delayed start takes precedence, so triggers ticked beside it don't count.
    const bool trigger = !f.delayedStart && triggerStarting(f);
    if (f.delayedStart) {
        if (const auto at = parseDelayedStart(f.delayedStartText, locale))
            start = at->addSecs((m > 0 ? e * m : 0) + 1);
        else
            out.startText = texts.updating + QStringLiteral(".....");
    } else if (trigger) {
        out.startText = texts.triggerStart;
    } else {
        // With averaging the first reading comes after its samples: 10 s at index 3 means four
        // samples spanning 30 s, so the start shown is 31 s from now. Point logging adds just the
        // one second.
        start = now.addSecs((m > 0 ? e * m : 0) + 1);
    }
    if (start)
        out.startText = dateTimeText(*start, QStringLiteral("   "), locale);

    // A logger that wraps never fills up, so there is no end to work out.
    if (f.wrapWhenFull) {
        out.endText = texts.wrapWhenFull;
        return out;
    }
    qint64 n = 600;
    if (!f.customLogSize) {
        n = wholeOf(f.logSizeDefaultText).value_or(600);
    } else if (const auto custom = wholeOf(f.logSizeCustomText)) {
        n = *custom;
        if (n < 1) {
            f.logSizeCustomText = QStringLiteral("600");
            n = 600;
        }
    }
    // Between n readings lie n - 1 intervals: 600 readings every 10 s end 5990 s after the first.
    const qint64 d = n - 1;
    const qint64 span = fs * d;
    if (trigger) {
        // After a trigger only the length is known. Seconds that no longer fit 32 bits are given
        // as minutes: 64500 readings a day apart make 5572713600 s, which becomes 92878560
        // minutes.
        const QString duration = span <= std::numeric_limits<qint32>::max()
                                     ? Seconds_To_Text(qint32(span))
                                     : Minutes_To_Text(qint32(roundHalfEvenToInteger(double(fs) / 60.0 * double(d))));
        out.endText = texts.triggerStart + QStringLiteral(" + ") + duration;
    } else if (start) {
        out.endText = dateTimeText(start->addSecs(span), QStringLiteral("    "), locale);
    } else {
        // No start known this tick: no end either.
        out.endText = texts.updating + QStringLiteral(".....");
    }
    return out;
}

// Returns the first reason to refuse the form, or an empty text. It changes nothing, so it can be
// called again after a correction.
QString validateConfigForm(const NetworkConfigForm& f, const QDateTime& now, const QLocale& locale)
{
    Q_UNUSED(now);
    if (f.sampleIndex < 0 || f.sampleIndex >= f.sampleItems.size())
        return QStringLiteral("No sample rate is chosen.");
    if (f.delayedStart && !parseDelayedStart(f.delayedStartText, locale))
        return formText(QStringLiteral("InvalidDate"));
    QString error;
    // Called for its check alone; the record is thrown away and built again for the write.
    if (!buildUserCal(f, &error, locale))
        return error;
    for (int r = 0; r < 9; ++r) {
        const ChannelRow& row = f.rows[size_t(r)];
        for (double v : {row.alarmHigh, row.alarmLow, row.triggerHigh, row.triggerLow, row.engHigh, row.engLow})
            if (!std::isfinite(v))
                return QStringLiteral("%1: a value is not a number.").arg(row.title);
        if (row.alarmTime < 0 || row.alarmTime > 254)
            return QStringLiteral("%1: the alarm delay must be 0 to 254.").arg(row.title);
    }
    // Comes after the test for finite values, because a comparison with a NaN is false and such a
    // limit would pass unnoticed here.
    return invertedAlarmMessage(f);
}

// Builds the log set-up without reporting errors: what can't be read is replaced by a default or a
// limit. Hence validateConfigForm has to be asked first if the user is to learn of a bad entry.
NetworkLogSetupRecord buildLogSetup(const NetworkConfigForm& f, const QDateTime& now, const QLocale& locale)
{
    NetworkLogSetupRecord r;
    const std::optional<qint32> scan = rateSeconds(f.selectedScanItem());
    r.scanSeconds = quint8(scan && *scan >= 0 && *scan <= 255 ? *scan : 255);
    r.delayedStart = 0;
    // The logger gets a waiting time in seconds, not a date: a start ten minutes ahead gives 599.
    // A moment already past gives 0.
    if (f.delayedStart)
        if (const auto at = parseDelayedStart(f.delayedStartText, locale))
            r.delayedStart = qint32(std::clamp<qint64>(now.secsTo(*at) - 1, 0, std::numeric_limits<qint32>::max()));
    // The delayed start wins over ticks that delayedStartClicked left in place.
    r.magneticStart = f.magneticStart && !f.delayedStart;
    r.digitalStart = f.digitalStart && !f.delayedStart;
    r.wrapWhenFull = f.wrapWhenFull;
    r.stopWhenFull = f.napWhenFull;
    // A location nobody edited goes back as the logger held it, not as the cleaned text on the
    // screen; only the blanks at its ends are cut.
    r.location = f.heldLocation.written(f.location).trimmed();
    const qint64 size = wholeOf(f.customLogSize ? f.logSizeCustomText : f.logSizeDefaultText).value_or(0);
    r.logSize = qint32(std::clamp<qint64>(size, kMinimumWrittenLogSize, std::numeric_limits<qint32>::max()));
    // A disabled rate has no seconds, so a figure depending on the firmware is written in its
    // place; a readable one is kept within one second and a day.
    if (const auto s = rateSeconds(f.selectedSampleItem()))
        r.sampleSeconds = *s <= 0 ? 60 : std::min(*s, 86400);
    else
        r.sampleSeconds = f.firmware > 17 ? 86400 : 600;
    // The multiplier is the store index plus one, so index 3 writes 4. It is never below 2 here,
    // because 1 is what point logging writes.
    if (f.logType == 0)
        r.storeMultiplier = 1;
    else
        r.storeMultiplier = quint8(std::clamp(f.storeIndex + 1, 2, 255));
    r.logType = f.logType;
    return r;
}

// The record has its own order, reached through slot and universal; indexing it by channel number
// would mix up the channels. The at calls throw on an index out of range instead of writing past
// the array.
NetworkChannelRecord buildChannels(const NetworkConfigForm& f)
{
    NetworkChannelRecord c;
    for (int ch = 1; ch <= 8; ++ch) {
        const ChannelRow& row = f.rows[size_t(ch - 1)];
        const size_t s = size_t(NetworkChannelRecord::slot(ch));
        const bool convert = f.fahrenheit && rowIsTemperature(row);
        // A channel whose hardware is missing is written as off even if its row is still ticked.
        c.enabled.at(s) = row.enabled && row.available;
        c.alarmEnabled.at(s) = row.alarmEnabled;
        c.alarm.at(s) = {written(row.alarmHigh, convert), written(row.alarmLow, convert)};
        c.trigger.at(s) = {written(row.triggerHigh, convert), written(row.triggerLow, convert)};
        c.alarmTime.at(s) = quint8(std::clamp(row.alarmTime, 0, 254));
        c.identity.at(s) = row.identity.trimmed();
        c.triggerStartEnabled.at(s) = row.triggerStart;
        c.shownOnDisplay.at(s) = row.display;
        if (ch >= 5) {
            const size_t u = size_t(NetworkChannelRecord::universal(ch));
            c.inputType.at(u) = row.inputType;
            c.linearisation.at(u) = row.linearisation;
            c.scalingEnabled.at(u) = row.scalingEnabled;
            c.engLow.at(u) = float(row.engLow);
            c.engHigh.at(u) = float(row.engHigh);
            c.customIcon.at(u) = row.customIcon;
            c.scaledUnits.at(u) = row.units.trimmed();
        }
    }
    const ChannelRow& freq = f.rows[8];
    c.channelEnabled(9) = freq.enabled && freq.available;
    c.ch9EngHigh = float(freq.engHigh);
    c.ch9EngLow = float(freq.engLow);
    c.scaledUnits.at(4) = freq.units.trimmed();
    c.ch9ScalingEnabled = freq.scalingEnabled;
    c.channelIdentity(9) = freq.identity.trimmed();
    // Only tells which scale to display; the levels above are in degrees C in either case.
    c.temperatureUnits = f.fahrenheit ? 1 : 0;
    return c;
}

// Gives all nine trims or none: the first text that can't be read ends the work. When both texts
// of a channel are bad the gain is the one reported. The error pointer may be null.
std::optional<NetworkUserCalRecord> buildUserCal(const NetworkConfigForm& f, QString* error, const QLocale& locale)
{
    NetworkUserCalRecord r;
    for (size_t i = 0; i < 9; ++i) {
        const std::optional<float> gain = singleFromText(f.gainText[i], locale);
        const std::optional<float> offset = singleFromText(f.offsetText[i], locale);
        if (!gain || !offset) {
            if (error)
                *error = trimRefusal(int(i), !gain, gain ? f.offsetText[i] : f.gainText[i], locale);
            return std::nullopt;
        }
        r.gain[i] = *gain;
        r.offset[i] = *offset;
    }
    return r;
}

// Index 2 with a bad gain gives the caption "Channel 3 - User Gain" when the language has no words
// of its own.
QString trimRefusal(int channelIndex, bool gain, const QString& typed, const QLocale& locale)
{
    const QString caption = Language_Text_Or("QM9000_ISSUE_FORM", "ChannelTitle", "Channel") + QLatin1Char(' ')
                            + QString::number(channelIndex + 1) + QStringLiteral(" - ")
                            + (gain ? Language_Text_Or("QM9000_ISSUE_FORM", "lblUserGain", "User Gain")
                                    : Language_Text_Or("QM9000_ISSUE_FORM", "lblUserOffset", "User Offset"));
    return formNumberRefusal(caption, typed, decimalOf(locale));
}

} // namespace kalvix::network

namespace kalvix::network {

// Pairs the code kept in the row with the key of its text, so the code should be taken from the
// entry and not from its position.
QList<CodeChoice> inputTypeChoices()
{
    return {{0, "VOLTAGE_10V"}, {1, "VOLTAGE_1V"}, {2, "VOLTAGE_100mV"}, {3, "CURRENT_4_20mA"}, {4, "RTD"},
            {5, "SLIDEWIRE"},   {6, "THERMISTOR"}, {7, "THERMOCOUPLE"},   {8, "HUMIDITY"}};
}

// The codes run on across the input types, so a position in a list is not a code: for type 6 the
// second entry is code 19. Type 9 shares the list of type 4, and an unknown type gets the linear
// entry, so the list is never empty.
QList<CodeChoice> linearisationChoices(qint32 inputType)
{
    switch (inputType) {
    case 0: case 1: case 2: case 3: return {{0, "LINEAR"}, {1, "SQRT"}, {16, "ROOT_3_2"}, {17, "ROOT_5_2"}};
    case 4: case 9:
        return {{9, "RTD_EURO"}, {10, "RTD_JISC"}, {12, "RTD_OHMS"}, {13, "NICKEL_100"}, {14, "COPPER_100"},
                {15, "NICKEL_120"}, {18, "COPPER_10"}};
    case 6: return {{11, "TH001"}, {19, "TH002"}, {20, "TH003"}, {21, "TH004"}};
    case 7: return {{2, "TC_K"}, {3, "TC_J"}, {4, "TC_R"}, {5, "TC_S"}, {6, "TC_N"}, {7, "TC_T"}, {8, "TC_B"}, {22, "MV"}};
    case 5: return {{0, "LINEAR"}};
    default: return {{0, "LINEAR"}};
    }
}

// The degree signs are written as escapes, so the texts don't depend on the encoding of the
// source.
QStringList customIconChoices()
{
    return {QStringLiteral("mA"), QStringLiteral("V"), QStringLiteral("\u00B0C"), QStringLiteral("\u00B0F"),
            QStringLiteral("%"), QStringLiteral("Units")};
}

} // namespace kalvix::network
