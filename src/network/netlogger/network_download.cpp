/*
 * Reads a network logger over a NetworkLoggerControl and turns the result into a data set and a
 * trace for the rest of the program. Download_Network_Logger is the outer layer: it gathers
 * settings and hooks, calls downloadNetworkLogger, reports the outcome and fills the shared
 * collections. The inner function does the reads in a fixed order, has a dump judged by
 * tooFewReadings and dumpRefusal, and then decodes it and builds the data set. One status value
 * runs through all reads, so the first failure stops the later ones. The control, device status,
 * dump start time and hooks are process-wide state.
 */
#include "network/netlogger/network_download.h"

#include "datafiles/storable_readings.h"
#include "datafiles/storable_times.h"
#include "network/netlogger/axis_choice.h"
#include "network/netlogger/conversions.h"
#include "platform/clock.h"
#include "platform/netlogger/reading_codec.h"
#include "platform/prompt.h"
#include "shell/config.h"
#include "shell/download_refusals.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/text_in_language.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QDateTime>

#include <cmath>
#include <exception>

namespace kalvix::network {

namespace {

// Goes into the data set and TAG_SETUP, and is also the key by which a dump's count is compared
// with the memory of this logger type.
constexpr qint32 kNetworkLoggerType = 18;

// Each byte becomes the character with the same code and a zero byte does not end the text, so the
// result has exactly N characters; callers trim the blanks where they need to.
template <size_t N> QString bytesText(const std::array<quint8, N>& bytes)
{
    QString s;
    for (quint8 b : bytes)
        s += QChar(b);
    return s;
}

// A stored text: trimmed, and "?" when empty or erased memory.
QString unitsText(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t.isEmpty() || isErasedMemoryText(t))
        return QStringLiteral("?");
    return t;
}

// A blank identity becomes the channel's number, so channel 3 without a stored name reads "CH3".
QString identityText(const QString& stored, int channel)
{
    const QString t = stored.trimmed();
    return t.isEmpty() ? QStringLiteral("CH%1").arg(channel) : t;
}

// Builds one of channels 1 to 4. The number and the enabled flag come from the record in both
// cases; with defaults set, the limits, alarm and trigger settings are replaced by fixed values
// instead of what the logger holds.
Generic_TempRHClass tempHumChannel(const NetworkChannelRecord& c, int ch, bool defaults)
{
    const size_t s = size_t(NetworkChannelRecord::slot(ch));
    Generic_TempRHClass o;
    o.Channel_ID = Byte(ch);
    o.Channel_Enabled = c.channelEnabled(ch);
    if (!defaults) {
        o.Alarm_Enabled = c.alarmEnabled.at(s);
        o.Alarm_Hi = c.alarm.at(s).high;
        o.Alarm_Lo = c.alarm.at(s).low;
        o.Alarm_Time = c.alarmTime.at(s);
        o.Visual_On = c.shownOnDisplay.at(s);
        o.ID_String = identityText(c.channelIdentity(ch), ch);
        o.Trigger_Hi = c.trigger.at(s).high;
        o.Trigger_Lo = c.trigger.at(s).low;
        o.Trigger_Start_Enabled = c.triggerStartEnabled.at(s);
        return o;
    }
    // Even channels are humidity with limits 95 and 5. Of the temperature channels, 1 gets 40 and
    // -20 while 3 gets 60 and -20.
    const bool humidity = ch == 2 || ch == 4;
    const float hi = humidity ? 95 : ch == 1 ? 40 : 60;
    const float lo = humidity ? 5 : -20;
    o.Alarm_Enabled = false;
    o.Alarm_Hi = o.Trigger_Hi = hi;
    o.Alarm_Lo = o.Trigger_Lo = lo;
    o.Alarm_Time = 1;
    // Channel 3 is the exception among the defaults: it keeps the logger's display setting, where
    // channel 1 is shown and channels 2 and 4 are not.
    o.Visual_On = ch == 1 ? true : ch == 3 ? c.shownOnDisplay.at(s) : false;
    // Channel 3 also keeps its stored identity here, and without the CH3 fallback, so a blank name
    // stays blank.
    o.ID_String = ch == 3 ? c.channelIdentity(ch).trimmed() : QStringLiteral("CH%1").arg(ch);
    o.Trigger_Start_Enabled = false;
    return o;
}

// Builds one of channels 5 to 8. As for the first four, the enabled flag survives the defaults;
// state matters only for the identity of a napping logger.
UniversalInputClass universalChannel(const NetworkChannelRecord& c, int ch, bool defaults, qint32 state)
{
    const size_t s = size_t(NetworkChannelRecord::slot(ch));
    // Two indexes are needed: s for the arrays shared with the other channel kinds, such as alarms
    // and triggers, and u for the input type, linearisation and scaling settings of the universal
    // inputs. Mixing them reads another channel's values.
    const size_t u = size_t(NetworkChannelRecord::universal(ch));
    UniversalInputClass o;
    o.Channel_ID = Byte(ch);
    o.Channel_Enabled = c.channelEnabled(ch);
    if (defaults) {
        o.Alarm_Enabled = false;
        o.Alarm_Hi = o.Trigger_Hi = 50;
        o.Alarm_Lo = o.Trigger_Lo = 0;
        o.Alarm_Time = 1;
        o.Custom_Icon = 4;
        o.Visual_On = false;
        o.Eng_Hi = 100;
        o.Eng_Lo = 0;
        o.ID_String = QStringLiteral("CH%1").arg(ch);
        o.ipLin = 9;
        o.ipType = 4;
        // Of the four defaulted inputs, channel 8 alone starts with scaling on, over the 0 to 100
        // range and with icon 4, which customIconUnits turns into "%".
        o.Scaling_Enabled = ch == 8;
        o.Trigger_Start_Enabled = false;
        o.Scaled_Units = QStringLiteral("?");
        return o;
    }
    o.Alarm_Enabled = c.alarmEnabled.at(s);
    o.Alarm_Hi = c.alarm.at(s).high;
    o.Alarm_Lo = c.alarm.at(s).low;
    o.Alarm_Time = c.alarmTime.at(s);
    o.Custom_Icon = c.customIcon.at(u);
    o.Visual_On = c.shownOnDisplay.at(s);
    o.Eng_Hi = c.engHigh.at(u);
    o.Eng_Lo = c.engLow.at(u);
    o.ID_String = identityText(c.channelIdentity(ch), ch);
    // In the nap state channel 6 keeps its stored identity and 5, 7 and 8 show their numbers.
    // buildNetworkDataSet gets here in that state with newer firmware only, because older firmware
    // in nap has already taken the defaults.
    if (state == kStateNap && ch != 6)
        o.ID_String = QStringLiteral("CH%1").arg(ch);
    o.ipLin = c.linearisation.at(u);
    o.ipType = c.inputType.at(u);
    o.Scaling_Enabled = c.scalingEnabled.at(u);
    o.Trigger_Hi = c.trigger.at(s).high;
    o.Trigger_Lo = c.trigger.at(s).low;
    o.Trigger_Start_Enabled = c.triggerStartEnabled.at(s);
    o.Scaled_Units = unitsText(c.scaledUnits.at(u));
    return o;
}

// Codes 0 to 4 have fixed units; any other code means the text stored in the logger, which
// unitsText has already made "?" if it was blank.
QString customIconUnits(qint32 icon, const QString& scaledUnits)
{
    switch (icon) {
    case 0: return QStringLiteral("mA");
    case 1: return QStringLiteral("V");
    case 2: return QStringLiteral("\u00B0C");
    case 3: return QStringLiteral("\u00B0F");
    case 4: return QStringLiteral("%");
    default: return scaledUnits;
    }
}

// Chooses the scale number by which a channel is later given its Y axis. A scaled input of type 0
// to 3 or 5 asks Custom_Units_Scale, which is handed the channels added so far; without scaling,
// types 0 and 1 give 2, type 2 gives 3, type 3 gives 4 and type 5 gives 6.
qint32 universalGraphScale(const UniversalInputClass& u, const KeyedCollection<Graph_Information>& info,
                           const QString& units)
{
    switch (u.ipType) {
    case 0: case 1: case 2: case 3: case 5:
        if (u.Scaling_Enabled)
            return Custom_Units_Scale(info, units);
        return u.ipType <= 1 ? 2 : u.ipType == 2 ? 3 : u.ipType == 3 ? 4 : 6;
    // From here on the scaling flag is not consulted. A defaulted channel 8 has type 4,
    // linearisation 9 and scaling on, and still lands on scale 0.
    case 4: case 9: return u.ipLin == 12 ? 5 : 0;
    case 6: return 0;
    case 7: return u.ipLin == 22 ? 3 : 0;
    case 8: return 1;
    default: return 0;
    }
}

// Completes a channel's graph entry and stores it under the channel's key. The axis is picked from
// the entries already in ds.Graph_Info, so the caller has to add channels in ascending order and
// set GraphScale beforehand. A disabled channel is hidden and gets axis 0, which no real axis
// uses.
void addGraphInfo(QM9000_Class& ds, int ch, Graph_Information g, bool enabled)
{
    g.ShowOnGraph = enabled;
    g.HIDE = !enabled;
    g.YaxisIndex = enabled ? Byte(Next_Yaxis_Index(ds.Graph_Info, g.GraphScale)) : Byte(0);
    g.Comment1PositionX = g.Comment2PositionX = kUnplacedComment;
    g.Comment1PositionY_DegC = g.Comment2PositionY_DegC = float(kUnplacedComment);
    ds.Graph_Info.add(std::move(g), channelKey(ch));
}

double roundTo2(float v) { return roundHalfEven(double(v), 2); }

// Adds one entry of two lines, A and B, for each axis in use. It reads the finished Graph_Info, so
// it must run after the last channel has been added.
void addHorizontalLines(QM9000_Class& ds, const DataSetSettings& s)
{
    // Starting at 1 gives the data set one axis entry even when every channel is disabled and has
    // axis 0.
    int axes = 1;
    for (int ch = 1; ch <= ds.Graph_Info.count(); ++ch)
        axes = std::max(axes, int(ds.Graph_Info.item(ch).YaxisIndex));
    int from = 1;
    for (int j = 1; j <= axes; ++j) {
        Horizontal_Lines h;
        h.YaxisIndex = Byte(j);
        h.Horizontal_Line_A_Value = h.Horizontal_Line_B_Value = kNoHorizontalLine;
        h.Horizontal_Line_A_Index = Byte(2 * j);
        h.Horizontal_Line_B_Index = Byte(2 * j + 1);
        h.Horizontal_Line_A_Color = h.Horizontal_Line_B_Color = s.defaultLineColour;
        // The axis's scale is its first channel's, searching on from the previous axis's
        // channel; an axis no channel uses (no channel enabled) keeps the default scale.
        for (int ch = from; ch <= ds.Graph_Info.count(); ++ch)
            if (ds.Graph_Info.item(ch).YaxisIndex == j) {
                h.GraphScale = ds.Graph_Info.item(ch).GraphScale;
                from = ch;
                break;
            }
        // The user's line values apply to scale 0, the one given to temperature channels 1 and 3.
        // Lines on other scales keep kNoHorizontalLine, since the same number would mean something
        // else there.
        if (h.GraphScale == 0) {
            if (s.horLineAEnabled) {
                h.Horizontal_Line_A_Show_On_Graph = true;
                h.Horizontal_Line_A_Value = float(roundTo2(s.horLineAValue));
                h.Horizontal_Line_A_Comment = s.horLineAComment.trimmed();
                // A line without a comment of its own shows its value instead; the trim above
                // makes a comment of blanks count as none.
                h.Horizontal_Line_A_Show_Values_In_Comment = h.Horizontal_Line_A_Comment.isEmpty();
            }
            if (s.horLineBEnabled) {
                h.Horizontal_Line_B_Show_On_Graph = true;
                h.Horizontal_Line_B_Value = float(roundTo2(s.horLineBValue));
                h.Horizontal_Line_B_Comment = s.horLineBComment.trimmed();
                h.Horizontal_Line_B_Show_Values_In_Comment = h.Horizontal_Line_B_Comment.isEmpty();
            }
        }
        ds.HorzLine_Info.add(h);
    }
}

} // namespace

// Judges the last two characters of the version text as a number by putting "#" before them for
// Number_After_Hash. A version ending in "18" counts as new, one ending in "17" does not.
bool New_Firmware(const QString& versionText)
{
    return Number_After_Hash(QLatin1Char('#') + versionText.right(2)) > 17;
}

// The state in which the channel records are set aside depends on the firmware: nap for the older,
// new for the newer. In any other combination the logger's own records are used.
bool Use_Channel_Defaults(qint32 systemState, bool newFirmware)
{
    return (systemState == kStateNap && !newFirmware) || (systemState == kStateNew && newFirmware);
}

// Assembles the data set from records already read, without talking to the logger. With defaults
// in force, channel settings and rates are fixed values, while the enabled flags, start options
// and status still come from the records. dumpCount is just the number of readings reported and
// does not alter anything else.
QM9000_Class buildNetworkDataSet(const QString& serial, const NetworkLoggerRecords& r, const DataSetSettings& s,
                                 qint32 dumpCount)
{
    const qint32 state = r.status.systemState;
    const bool defaults = Use_Channel_Defaults(state, New_Firmware(r.versionText));
    const NetworkChannelRecord& c = r.channels;

    QM9000_Class ds;
    ds.Serial_No = serial;
    // This is the time given in the settings, which currentDataSetSettings takes from the clock;
    // it is not read from the logger.
    ds.Date_Of_Manufacture = s.now;
    ds.Date_Of_Calibration = r.calibration.calibrationDate;
    ds.logger_type = kNetworkLoggerType;
    ds.SoftwareVersion = r.versionText.trimmed();
    ds.TypeString = r.typeText.trimmed();
    ds.dB_Supports_Horizontal_Lines = true;
    ds.TEMPERATURE_UNITS = c.temperatureUnits;
    ds.BatteryDate = r.hardware.batteryDate;
    ds.Location = r.setup.location;
    ds.Low_Battery = r.hardware.lowBattery != 0;
    ds.OnBoardADC_Fitted = r.hardware.onboardAdc;
    // The expansion converter counts only along with the onboard one. downloadNetworkLogger clears
    // the flag too, but records from another caller need the test here.
    ds.ExpansionADC_Fitted = r.hardware.onboardAdc && r.hardware.expansionAdc;
    ds.OnBoardRH_Fitted = r.hardware.onboardHumidity;
    ds.OnBoard_Eeprom_Fitted = r.hardware.onboardEeprom;
    ds.Expansion_Eeprom_Fitted = r.hardware.expansionEeprom;
    ds.LCD_Fitted = r.hardware.display;
    ds.bad_cal = r.hardware.badCalibration;
    // Matches the download, which does not read the manifests of a logger in the new state; both
    // texts then stay as the data set makes them.
    if (state != kStateNew) {
        ds.UserManifestText = r.userManifest.trimmed();
        ds.OwnerManifestText = r.ownerManifest.trimmed();
    }

    // An alarm shows on a channel's graph entry only if that channel's alarm is on in the data
    // set. Defaults switch alarms off, so an occurred alarm does not show there.
    auto alarmOccurred = [&](int ch, bool alarmsOn) { return alarmsOn && r.alarms.of(ch) == kAlarmOccurred; };

    // The ascending order matters: universal and frequency scales and the axis of each enabled
    // channel are worked out from the channels added before it.
    for (int ch = 1; ch <= 9; ++ch) {
        Graph_Information g;
        if (ch <= 4) {
            const Generic_TempRHClass o = tempHumChannel(c, ch, defaults);
            ds.Temp_Hum_Input.add(o, QString::number(ch));
            const bool humidity = ch == 2 || ch == 4;
            g.GraphScale = humidity ? 1 : 0;
            g.InputType = humidity ? 8 : 6;
            g.lin = humidity ? 0 : 11;
            g.Custom_Units = QStringLiteral("?");
            g.Descriptor = o.ID_String;
            g.AlarmsEnabled = o.Alarm_Enabled;
            g.AlarmHi = o.Alarm_Hi;
            g.AlarmLo = o.Alarm_Lo;
            g.AlarmOccured = alarmOccurred(ch, o.Alarm_Enabled);
        } else if (ch <= 8) {
            const UniversalInputClass o = universalChannel(c, ch, defaults, state);
            ds.Universal_Input.add(o, QString::number(ch));
            g.InputType = o.ipType;
            g.lin = o.ipLin;
            g.Custom_Units = customIconUnits(o.Custom_Icon, o.Scaled_Units);
            // Needs Custom_Units from the line above, because a scaled input is matched by its
            // units text.
            g.GraphScale = universalGraphScale(o, ds.Graph_Info, g.Custom_Units);
            g.Descriptor = o.ID_String;
            g.AlarmsEnabled = o.Alarm_Enabled;
            g.AlarmHi = o.Alarm_Hi;
            g.AlarmLo = o.Alarm_Lo;
            g.AlarmOccured = alarmOccurred(ch, o.Alarm_Enabled);
        } else {
            QM9000_Frequency_Class f;
            f.Channel_ID = 9;
            f.Channel_Enabled = c.channelEnabled(9);
            if (defaults) {
                f.ID_String = QStringLiteral("CH9");
                f.Eng_Hi = 100;
                f.Eng_Lo = 0;
                f.Scaling_Enabled = false;
                f.Scaled_Units = QStringLiteral("?");
            } else {
                f.ID_String = identityText(c.channelIdentity(9), 9);
                f.Eng_Hi = c.ch9EngHigh;
                f.Eng_Lo = c.ch9EngLow;
                f.Scaling_Enabled = c.ch9ScalingEnabled;
                // The frequency channel's units sit in slot 4, behind the slots of the four
                // universal inputs.
                f.Scaled_Units = unitsText(c.scaledUnits.at(4));
            }
            ds.Frequency = f;
            // The code for the frequency input, which no universal type supplies;
            // decodeNetworkDump passes the same 99 to scaleChannel.
            g.InputType = 99;
            g.lin = 0;
            g.Custom_Units = f.Scaling_Enabled ? f.Scaled_Units : QStringLiteral("?");
            // Unscaled frequency has scale 7, which no unscaled universal input returns, so it is
            // kept apart from their scales.
            g.GraphScale = f.Scaling_Enabled ? Custom_Units_Scale(ds.Graph_Info, g.Custom_Units) : 7;
            g.Descriptor = f.ID_String;
            g.AlarmsEnabled = false;
            g.AlarmOccured = false;
            // Channel 9 has no alarm settings in this code, so its limits are fixed and its alarm
            // is off.
            g.AlarmHi = 1000;
            g.AlarmLo = -1000;
        }
        addGraphInfo(ds, ch, std::move(g), c.channelEnabled(ch));
    }

    // The record counts channels from 0 and the collection is keyed from "1": channel 9's trim is
    // element 8 under key "9".
    for (int ch = 1; ch <= 9; ++ch)
        ds.USER_CALIBRATION.add({r.userCal.gain.at(size_t(ch - 1)), r.userCal.offset.at(size_t(ch - 1))},
                                QString::number(ch));

    QM9000_Log_Params_Class p;
    // The defaults make a stored reading every 60 seconds: a 10 second sample times a store
    // multiplier of 6. They affect what the data set shows; the times of a trace are computed from
    // the logger's own setup.
    p.Sample_Rate = defaults ? 10 : r.setup.sampleSeconds;
    p.ScanRate = defaults ? Byte(8) : r.setup.scanSeconds;
    p.StoreMultiplier = defaults ? Byte(6) : r.setup.storeMultiplier;
    p.Delayed_Start = r.setup.delayedStart;
    p.Digital_Start = r.setup.digitalStart;
    p.Magnetic_Start = r.setup.magneticStart;
    p.FIFO_Memory = r.setup.wrapWhenFull;
    p.LogSizeinReadings = r.setup.logSize;
    p.WhenFullStopReading = r.setup.stopWhenFull;
    p.log_type = r.setup.logType;
    p.Start_Time_Stamp = r.status.startTime;
    p.Issued_Time_Stamp = r.status.issueTime;
    p.Last_reading_Time_Stamp = r.status.lastReadingTime;
    p.LoggerFull = r.status.full;
    p.ParameterCount = r.status.parameterCount;
    p.PositionofOldestData = r.status.oldestPosition;
    p.MaxReadings = r.status.maxReadings;
    p.System_State = state;
    // The number of readings fetched in this download, and 0 when only the configuration was read,
    // even if the logger holds some.
    p.Readings = dumpCount;
    // Bit 0 stands for channel 1, so alarms on channels 1 and 3 give 1 + 4 = 5. Unlike the graph
    // entries, the flags do not ask whether the channel's alarm is on.
    for (int ch = 1; ch <= 8; ++ch)
        if (r.alarms.of(ch) == kAlarmOccurred)
            p.Alarm_Flags |= 1 << (ch - 1);
    ds.Log_Params = p;

    addHorizontalLines(ds, s);
    return ds;
}

namespace {

// The time of reading i of a dump of n: stepped back from the newest by the sample interval x
// store multiplier (seconds).
double dumpReadingTime(const NetworkLogInfo& info, double stepSeconds, qint32 n, qint32 i)
{
    // Times are in days, hence the division by 86400. Index 0 is the oldest: for three readings 60
    // seconds apart, reading 0 lies 120 seconds before newestTime and reading 2 exactly on it.
    return info.newestTime - double(n - 1 - i) * stepSeconds / 86400.0;
}

// A 10 second sample with multiplier 6 gives 60. Both factors are widened first, so the product
// cannot overflow an integer.
double dumpStepSeconds(const NetworkLogSetupRecord& setup)
{
    return double(setup.sampleSeconds) * double(setup.storeMultiplier);
}

} // namespace

// Returns the words for why a dump cannot be kept, or an empty text when it can. A count of zero
// or less passes as nothing to refuse, so a caller that cares about negative counts must test for
// them itself, as decodeNetworkDump does.
QString dumpRefusal(const NetworkChannelRecord& c, const NetworkLogSetupRecord& setup, const NetworkLogArrays& arrays,
                    const NetworkLogInfo& info)
{
    const qint32 n = info.count;
    if (n <= 0)
        return {};
    if (!storableReadingCount(kNetworkLoggerType, n))
        return readingsBeyondMemoryText(kNetworkLoggerType, n, loggerTypeInfo(kNetworkLoggerType)->maxStoredReadings);
    bool anyChannel = false;
    for (int ch = 1; ch <= 9; ++ch) {
        // Arrays of disabled channels may have any size, since the decoder does not read them. An
        // enabled one must match the count exactly, as the decoder indexes it up to that count.
        if (!c.channelEnabled(ch))
            continue;
        anyChannel = true;
        if (arrays.channel(ch).size() != n)
            return readingsNotAsCountedText(n, arrays.channel(ch).size());
    }
    if (!anyChannel)
        return noChannelLoggedText();
    // The times run evenly from the oldest to the newest: those two are the extremes.
    const double step = dumpStepSeconds(setup);
    const double ends[] = {dumpReadingTime(info, step, n, 0), dumpReadingTime(info, step, n, n - 1)};
    return timesBeyondFileRefusal(ends);
}

// Returns nullopt when the dump is large enough to keep; otherwise a result that says, where it
// can be known, what the logger is waiting for and until when. The log size is tested before the
// state, so a logger that could not hold enough is not reported as waiting.
std::optional<TooFewReadings> tooFewReadings(const NetworkStatusRecord& status, const NetworkLogSetupRecord& setup,
                                             qint32 dumpCount, double now)
{
    if (enoughReadingsToKeep(dumpCount))
        return std::nullopt;
    using Reason = TooFewReadings::Reason;
    TooFewReadings t;
    // A memory of fewer readings than a graph takes never holds enough.
    if (setup.logSize < kFewestStoredReadings)
        return t;
    const double start = status.startTime;
    switch (status.systemState) {
    case kStateTrigger:
        // A start time still ahead outranks the trigger: the user is told of the date first, and
        // of the trigger once that date has passed.
        if (start > now) {
            t.reason = Reason::DelayedStart;
            t.due = start;
        } else {
            t.reason = Reason::Trigger;
        }
        return t;
    case kStateLogging:
    case kStateMonitor: {
        if (start > now) {
            t.reason = Reason::DelayedStart;
            t.due = start;
            return t;
        }
        // The first reading is taken at the start, each next one a step later; the status
        // counts the readings taken (the dump may hold fewer, the memory's).
        const double step = dumpStepSeconds(setup) / 86400.0;
        // The larger count wins. If the status says 5 taken and the dump holds 3, the next reading
        // is the one after the fifth.
        const qint64 taken = std::max<qint64>(status.readings, dumpCount);
        // With a start at 12:00, a step of 60 seconds and 3 readings taken (12:00, 12:01, 12:02),
        // the next is due at 12:03. Asked at 12:02:30 this is a time to wait for; asked at 12:04
        // it has passed and no time is given.
        const double next = start + double(taken) * step;
        // A logger whose next reading is overdue has stopped, whatever its state says.
        if (start > 0 && step > 0 && std::isfinite(next) && next > now) {
            t.reason = Reason::NextReading;
            t.due = next;
        }
        return t;
    }
    default:
        return t;
    }
}

// Builds the words on each call and keeps none, which lets the status bar ask again after a change
// of language.
QString tooFewReadingsWords(const TooFewReadings& t)
{
    switch (t.reason) {
    case TooFewReadings::Reason::DelayedStart: return waitingForStartText(t.due);
    case TooFewReadings::Reason::Trigger: return waitingForTriggerText();
    case TooFewReadings::Reason::NextReading: return tooFewReadingsText(t.due);
    case TooFewReadings::Reason::NotLogging: break;
    }
    return tooFewReadingsText();
}

// Converts the raw readings of every enabled channel. Either trace is set or error says why not; a
// partly converted trace is not returned. A count of zero gives a trace without readings rather
// than an error.
DecodedDump decodeNetworkDump(const QString& serial, const NetworkChannelRecord& c, const NetworkLogSetupRecord& setup,
                              const NetworkLogArrays& arrays, const NetworkLogInfo& info)
{
    DecodedDump out;
    TraceRecord t = TraceRecord::empty();
    t.Trace_Serial_No = serial;
    const qint32 n = info.count;
    // Has to be tested here because dumpRefusal lets a negative count through without a word.
    if (n < 0) {
        out.error = QStringLiteral("reading count %1").arg(n);
        return out;
    }
    // The count sizes everything below: it is checked against the arrays received and the
    // type's memory before anything is sized by it.
    out.error = dumpRefusal(c, setup, arrays, info);
    if (!out.error.isEmpty())
        return out;
    if (n > 0) {
        const double step = dumpStepSeconds(setup);
        t.XData.resize(n);
        for (qint32 i = 0; i < n; ++i)
            t.XData[i] = dumpReadingTime(info, step, n, i);
        for (int ch = 1; ch <= 9; ++ch) {
            if (!c.channelEnabled(ch))
                continue;
            const QVector<qint32>& raw = arrays.channel(ch);
            // These start values are the ones for temperature channels 1 and 3, which is why no
            // branch below mentions them.
            qint32 type = 6, lin = 0;
            bool scale = false;
            float engLo = 0, engHi = 0;
            if (ch == 2 || ch == 4) {
                type = 8;
            } else if (ch >= 5 && ch <= 8) {
                const size_t u = size_t(NetworkChannelRecord::universal(ch));
                type = c.inputType.at(u);
                lin = c.linearisation.at(u);
                // The logger's scaling flag alone is not enough: an input type that takes no
                // engineering scaling is decoded without it, whatever the flag says.
                scale = c.scalingEnabled.at(u) && multichannel::takesEngineeringScaling(type);
                engLo = c.engLow.at(u);
                engHi = c.engHigh.at(u);
            } else if (ch == 9) {
                scale = c.ch9ScalingEnabled;
                engLo = c.ch9EngLow;
                engHi = c.ch9EngHigh;
            }
            QVector<float>& y = t.y(ch);
            y.resize(n);
            // A single reading without a value ends the whole decode, and the error names it
            // counting from 1, so index 0 is reported as reading 1.
            for (qint32 i = 0; i < n; ++i) {
                std::optional<float> v;
                if (ch == 9)
                    v = float(raw.at(i));
                else
                    v = Decode_Reading(raw.at(i), type, lin);
                if (v && scale)
                    v = scaleChannel(ch, ch == 9 ? 99 : type, lin, *v, engLo, engHi);
                if (!v) {
                    out.error = QStringLiteral("CH%1 reading %2 cannot be converted (input type %3, linearisation %4)")
                                    .arg(ch).arg(i + 1).arg(type).arg(lin);
                    return out;
                }
                y[i] = *v;
            }
        }
    }
    // The only place where the trace is handed over, so every earlier return leaves it unset for
    // the caller to test.
    out.trace = std::move(t);
    return out;
}

// Does the complete read without touching the shared collections or showing messages, leaving that
// to the caller. Any hook may be unset. On a refusal, a failed read or an exception the result
// carries a status and no data set.
NetworkDownloadResult downloadNetworkLogger(NetworkLoggerControl& control, const QString& serial, bool dumpReadings,
                                            const DataSetSettings& settings, const NetworkDownloadHooks& hooks)
{
    NetworkDownloadResult result;
    NetworkLoggerRecords& r = result.records;
    // A reference into the result, so every return below hands back the current status without
    // copying it.
    qint32& st = result.status;
    auto progress = [&](qint32 v) {
        if (hooks.progress)
            hooks.progress(v);
    };
    auto pump = [&] {
        if (hooks.pumpEvents)
            hooks.pumpEvents();
    };
    auto log = [&](const QString& line) {
        if (hooks.log)
            hooks.log(line);
    };
    auto setDumpStart = [&](double seconds) {
        if (hooks.setDumpStartSeconds)
            hooks.setDumpStartSeconds(seconds);
    };

    pump();
    setDumpStart(0);
    // Tested before the first read and before the list is disabled, so a closed list leaves the
    // logger untouched. deviceListClosed lets the caller tell this from a logger that was not
    // found.
    if (hooks.deviceListOpen && !hooks.deviceListOpen()) {
        st = kStatusDeviceNotFound;
        result.deviceListClosed = true;
        return result;
    }
    try {
        progress(0);
        if (hooks.setDeviceListEnabled)
            hooks.setDeviceListEnabled(false);
        st = kStatusOk;

        std::array<quint8, 6> type{};
        st = control.Net_Read_Type(serial, type);
        // The texts become "ERROR" when a read fails so that the log line further down has
        // something to print in either case.
        r.typeText = st == kStatusOk ? bytesText(type) : QStringLiteral("ERROR");
        r.versionText = QStringLiteral("ERROR");
        if (st == kStatusOk) {
            std::array<quint8, 10> version{};
            st = control.Net_Read_Version(serial, version);
            if (st == kStatusOk)
                r.versionText = bytesText(version);
        }
        // Runs a read only while all earlier ones succeeded, so the status of the first failure is
        // kept. A percent of -1 leaves the progress as it is.
        auto step = [&](auto&& read, qint32 percent) {
            if (st == kStatusOk)
                st = read();
            if (st == kStatusOk && percent >= 0)
                progress(percent);
        };
        step([&] { return control.Net_Read_Channels(serial, r.channels); }, 10);
        step([&] { return control.Net_Read_Log_Setup(serial, r.setup); }, 20);
        step([&] { return control.Net_Read_Alarm_States(serial, r.alarms); }, 30);
        step([&] { return control.Net_Read_Status(serial, r.status); }, 40);
        step([&] { return control.Net_Read_Hardware(serial, r.hardware); }, 50);
        // Depends on the hardware record just read: an expansion converter is not reported without
        // an onboard one.
        if (!r.hardware.onboardAdc)
            r.hardware.expansionAdc = false;
        step([&] { return control.Net_Read_User_Cal(serial, r.userCal); }, 60);
        step([&] { return control.Net_Read_Calibration(serial, r.calibration); }, 70);
        if (st == kStatusOk && r.status.systemState != kStateNew) {
            step([&] { return control.Net_Read_User_Manifest(serial, r.userManifest); }, 80);
            step([&] { return control.Net_Read_Owner_Manifest(serial, r.ownerManifest); }, -1);
        }
        if (st == kStatusOk)
            progress(100);

        const QString tail = r.typeText + QStringLiteral(". Version = ") + r.versionText;
        log((st == kStatusOk ? QStringLiteral("Read all QM9000 Configuration OK. Device = ")
                             : QStringLiteral("failed to read all QM9000 Configuration. Device = "))
            + tail);
        pump();

        NetworkLogArrays arrays;
        NetworkLogInfo info;
        if (dumpReadings) {
            // A start time other than 0 marks a dump in progress for whoever watches it; it goes
            // back to 0 after the call whether or not the dump succeeded.
            setDumpStart(dumpClockSeconds());
            if (st == kStatusOk)
                st = control.Net_Dump_Log(serial, arrays, info);
            log((st == kStatusOk ? QStringLiteral("Dumped QM9000 Log sucessfully. Device = ")
                                 : QStringLiteral("Failed to download QM9000 Log. Device = "))
                + tail);
            setDumpStart(0);
            // More readings taken than the log size means the oldest were overwritten: with a size
            // of 600 and 700 taken, the first 100 are gone.
            if (r.setup.wrapWhenFull && r.status.readings > r.setup.logSize)
                log(QStringLiteral("FIFO: Memory Wrap occured"));
        }
        if (hooks.showProcessingText)
            hooks.showProcessingText();

        if (st == kStatusOk) {
            // A dump the open of its data file would refuse is not kept: the user is told why.
            if (dumpReadings)
                result.tooFew = tooFewReadings(r.status, r.setup, info.count, settings.now);
            // Too few readings is reported ahead of any other refusal, as waiting may solve it.
            // When only the configuration is read, neither test runs.
            QString refusal = result.tooFew ? tooFewReadingsWords(*result.tooFew) : QString();
            if (refusal.isEmpty() && dumpReadings)
                refusal = dumpRefusal(r.channels, r.setup, arrays, info);
            if (!refusal.isEmpty()) {
                // The reads themselves succeeded, so the status has to be changed here; otherwise
                // the caller would take a result without a data set for a good download.
                st = kStatusUnexpected;
                result.error = refusal;
                result.refused = true;
                log(QStringLiteral("The readings of %1 are refused: %2").arg(serial, refusal));
                return result;
            }
            if (dumpReadings) {
                DecodedDump d = decodeNetworkDump(serial, r.channels, r.setup, arrays, info);
                if (!d.trace) {
                    st = kStatusUnexpected;
                    result.error = QStringLiteral("The readings of %1 cannot be decoded: %2").arg(serial, d.error);
                    log(result.error);
                    return result;
                }
                result.trace = std::move(d.trace);
            }
            result.dataSet = buildNetworkDataSet(serial, r, settings, dumpReadings ? info.count : 0);
            pump();
        }
    } catch (const std::exception& e) {
        // An unexpected error is a failure: nothing half-built is handed on.
        st = kStatusUnexpected;
        result.error = QString::fromLocal8Bit(e.what());
        // The trace is set before the data set is built, so an exception from the building would
        // otherwise leave readings without their configuration.
        result.dataSet.reset();
        result.trace.reset();
    }
    return result;
}

namespace {
// Not owned here: setNetworkControl just replaces the pointer, so the object must outlive its use
// or be replaced by null, which a download reports as device not found.
NetworkLoggerControl* g_control = nullptr;
} // namespace

NetworkLoggerControl* networkControl() { return g_control; }
void setNetworkControl(NetworkLoggerControl* control) { g_control = control; }

// Hands out the one shared value by reference, so callers assign through it as well as read it. It
// starts at 0.
qint32& Device_Status()
{
    static qint32 status = 0;
    return status;
}

double& Download_Start_Seconds()
{
    static double seconds = 0;
    return seconds;
}

double dumpClockSeconds() { return double(appClock().now().toMSecsSinceEpoch()) / 1000.0; }

// Shared and changeable through the reference. Download_Network_Logger works on a copy, so a
// change made while a download runs affects the next one.
NetworkDownloadHooks& networkDownloadHooks()
{
    static NetworkDownloadHooks hooks;
    return hooks;
}

// Takes the clock and the user's line settings once, so that one download judges due times and
// builds its data set against the same moment.
DataSetSettings currentDataSetSettings()
{
    const App_Config& c = appConfig();
    DataSetSettings s;
    s.now = oledate::fromDateTime(appClock().now());
    bool ok = false;
    const int colour = Get_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"),
                                        QStringLiteral("198"))
                           .toString()
                           .trimmed()
                           .toInt(&ok);
    // A stored colour that is not a whole number falls back to the same default as one that was
    // not stored.
    s.defaultLineColour = ok ? colour : 198;   // RGB(198, 0, 0)
    s.horLineAEnabled = c.Hor_Line_A_Enabled;
    s.horLineAValue = c.Hor_Line_A_Value;
    s.horLineAComment = c.Hor_Line_A_Comment;
    s.horLineBEnabled = c.Hor_Line_B_Enabled;
    s.horLineBValue = c.Hor_Line_B_Value;
    s.horLineBComment = c.Hor_Line_B_Comment;
    return s;
}

// The number is part of the text for every status; words are added just for a timeout and a device
// not found.
QString networkStatusText(qint32 status)
{
    QString text = Language_Text_Or("USB_MAP_FORM", "FT_ERROR", "FT Error") + QStringLiteral(" = ") + QString::number(status);
    if (status == kStatusTimeout)
        text += QStringLiteral(", (") + Language_Text_Or("USB_MAP_FORM", "TIMEOUT", "TIMEOUT") + QLatin1Char(')');
    else if (status == kStatusDeviceNotFound)
        text += QStringLiteral(", (") + Language_Text_Or("USB_MAP_FORM", "DEVICE_NOT_FOUND", "DEVICE NOT FOUND") + QLatin1Char(')');
    return text;
}

QString networkDownloadTitle() { return Language_Text_Or("USB_MAP_FORM", "DOWNLOAD_TITLE", "Download"); }

// Runs a download for the user and returns its status. The data set and trace are published on
// success, messages are shown here, and end, which may be null, receives the outcome for the
// status bar.
qint32 Download_Network_Logger(const QString& serial, bool dumpReadings, NetworkDownloadEnd* end)
{
    // Emptied before anything can fail, so a failed download does not leave the previous logger's
    // data set looking like the new one.
    Logger_Collection().clear();
    NetworkLoggerControl* control = networkControl();
    if (!control) {
        Device_Status() = kStatusDeviceNotFound;
        return Device_Status();
    }
    NetworkDownloadHooks hooks = networkDownloadHooks();
    hooks.setDumpStartSeconds = [](double s) { Download_Start_Seconds() = s; };
    const DataSetSettings settings = currentDataSetSettings();
    NetworkDownloadResult r = downloadNetworkLogger(*control, serial, dumpReadings, settings, hooks);
    if (r.deviceListClosed)
        return r.status;   // the device list is not open: Device_Status keeps its value
    // Set before any message is shown, so code that runs while the box is open already sees the
    // new status.
    Device_Status() = r.status;

    // Too few readings because the logger is still waiting is no fault, so it is shown as
    // information and recorded as waiting rather than failed.
    const bool waiting = r.tooFew && r.tooFew->waiting();
    if (!r.error.isEmpty())
        prompts().message({networkDownloadTitle(), r.error, PromptButtons::Ok,
                           waiting ? PromptIcon::Information : PromptIcon::Exclamation});
    if (end) {
        end->refused = r.refused;
        if (r.tooFew) {
            // Said again in the language of the moment whenever the status bar is made.
            const auto words = [tooFew = *r.tooFew] { return tooFewReadingsWords(tooFew); };
            end->outcome = waiting ? ReadOutcome::waiting(words) : ReadOutcome::failed(words);
        } else if (!r.error.isEmpty()) {
            end->outcome = ReadOutcome::failed(Text_Following_Language(r.error));
        } else if (r.status != kStatusOk) {
            // The status is captured by value because the words may be asked for after r is gone.
            end->outcome = ReadOutcome::failed([status = r.status] { return networkStatusText(status); });
        } else {
            end->outcome = ReadOutcome::downloaded();
        }
    }
    if (r.status == kStatusOk && r.dataSet) {
        // Copied first, because the data set is moved away in the next statement and the key is
        // needed again for the calibration message.
        const QString key = r.dataSet->Serial_No;
        Logger_Collection().add(std::move(*r.dataSet), key);
        if (r.trace) {
            // The old trace gives way only when a new one arrived; a read of the configuration
            // alone leaves it in place.
            Trace_Data().clear();
            Trace_Data().push_back(std::move(*r.trace));
        }
        const App_Config& c = appConfig();
        const double calDate = r.records.calibration.calibrationDate;
        // No due day means no warning. An overdue calibration is only announced: the data set and
        // trace are already stored and stay so.
        if (const std::optional<double> due = calibrationDueDay(calDate, c.Cal_Interval)) {
            if (*due < oledate::fromDateTime(appClock().now())) {
                const QString text = Language_Text(QStringLiteral("CALIBRATION_WARNINGS"), QStringLiteral("OVERDUE"))
                                     + QStringLiteral("\n\n")
                                     + Language_Text(QStringLiteral("CALIBRATION_WARNINGS"), QStringLiteral("DATEOFCAL"))
                                     + QLatin1Char(' ') + Local_Date_Text(calDate, false) + QLatin1Char(' ')
                                     + Language_Text(QStringLiteral("CALIBRATION_WARNINGS"), QStringLiteral("BECAMEDUE"))
                                     + QLatin1Char(' ') + Local_Date_Text(*due, false) + QStringLiteral("\n\n")
                                     + Language_Text(QStringLiteral("MULTI_GRAPH"), QStringLiteral("SERIAL"))
                                     + QLatin1Char(' ') + key;
                prompts().message({QString(), text, PromptButtons::Ok, PromptIcon::Information});
            }
        }
    }
    // Reached after failed reads and refusals as well as successes, but not when there was no
    // control or the device list was closed.
    App_Config& c = appConfig();
    c.Data_From_File = false;
    c.Download_Saved = false;
    TAG_SETUP.logger_type = kNetworkLoggerType;
    return r.status;
}

} // namespace kalvix::network
