/*
 * Turns what the button holds besides its readings into the data set and the device history
 * record: identity, dates, manifests, user calibration, log parameters and channels. The family
 * code, mission state, settings, sample rate and logged quantities also stay in members, where the
 * log reads pick them up. Those reads dereference the log parameters and index the channels set
 * here, so this step has to come first. The alarm levels are clamped before the channels copy
 * them, and the axes are handed out once the four channels are in place.
 */
#include "tagloggers/button/button_download_steps.h"

#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/types/logger_types.h"

namespace kalvix::button::downloadsteps {

namespace {

// The alarm pair clamped into [low, high]: a high level outside becomes the top, a low level
// outside the bottom; equal levels are parted by one.
void clampAlarms(Generic_TempRHClass& ch, float low, float high)
{
    // The parting of equal levels comes last because clamping can itself make them equal. With the
    // range -40 to 85, a high of -40 and a low of -50 first become -40 and -40, then -39 and -40.
    if (ch.Alarm_Hi < low || ch.Alarm_Hi > high)
        ch.Alarm_Hi = high;
    if (ch.Alarm_Lo < low || ch.Alarm_Lo > high)
        ch.Alarm_Lo = low;
    if (ch.Alarm_Hi == ch.Alarm_Lo)
        ch.Alarm_Hi = ch.Alarm_Lo + 1;
}

Graph_Information channel(const QString& descriptor, const QString& units, qint32 scale, qint32 inputType,
                          bool shown, bool hidden, bool alarmsEnabled, float hi, float lo, bool alarm)
{
    // The axis and subset are left open here; assignAxes fills them once the earlier channels are
    // known.
    Graph_Information g;
    g.Descriptor = descriptor;
    g.Custom_Units = units;
    g.GraphScale = scale;
    g.InputType = inputType;
    g.ShowOnGraph = shown;
    g.HIDE = hidden;
    g.AlarmsEnabled = alarmsEnabled;
    g.AlarmHi = hi;
    g.AlarmLo = lo;
    g.AlarmOccured = alarm;
    g.lin = 0;
    return g;
}

// Y axes of the four channels: a channel shares the axis of an earlier channel of its scale
// that is shown on the graph, otherwise it gets the next axis.
void assignAxes(KeyedCollection<Graph_Information>& info)
{
    // Axis numbers start at 1, which lets 0 mean "no axis found yet" in the search below. With
    // scales 0, 1, 0, 14 and the first channel shown, the axes come out as 1, 2, 1, 3. In a
    // mission that logs humidity alone the first channel is not shown, so the third cannot share
    // with it and the result is 1, 2, 3, 4.
    int next = 0;
    for (int i = 1; i <= info.count(); ++i) {
        Graph_Information& g = info.item(i);
        int axis = 0;
        for (int j = 1; j < i && axis == 0; ++j) {
            const Graph_Information& earlier = info.item(j);
            if (earlier.ShowOnGraph && earlier.GraphScale == g.GraphScale)
                axis = earlier.YaxisIndex;
        }
        g.YaxisIndex = Byte(axis != 0 ? axis : ++next);
        g.SubSet = Byte(i - 1);
    }
}

} // namespace

// Fills m_ds and m_record side by side from one pass over the device. It ends in Done, or in
// NextAttempt for a temperature button whose family has no known limits.
Outcome Download::readConfiguration()
{
    const bool basic = m_variant == Variant::Basic;
    const bool humidity = m_variant == Variant::Humidity;
    if (!humidity)
        log(QStringLiteral("Get button configuration"));
    m_ds.logger_type = m_type;
    m_ds.TypeString = modelName(m_type);
    caption(m_ds.TypeString + QLatin1Char(' ') + lang("READ_BUTTON", "FOUND") + QStringLiteral(",  ") + m_serial);
    pause(basic ? 100 : humidity ? 10 : 20);

    m_ds.Serial_No = m_serial;
    m_record.serial = m_serial;
    m_family = m_logger.familyCode();
    m_record.familyCode = m_family;
    // This count is what the log reads are checked against later; judgeLog replaces the whole
    // state when a check fails.
    m_mission = m_logger.missionState();
    // The reason for an incomplete state is kept at once, before the page reads below make further
    // calls on the logger.
    m_countFailure = m_mission.complete ? onewire::CallFailure::None : m_logger.lastFailure();
    m_countError = m_mission.complete ? QString() : m_logger.lastError();
    m_ds.Total_Samples_Since_New = m_mission.deviceSampleCount;
    m_record.samplesSinceNew = m_mission.deviceSampleCount;

    // A page that cannot be read is taken as 32 zero bytes.
    auto page = [this](int n) { return m_logger.readPage(n).value_or(QByteArray(onewire::kPageSize, '\0')); };
    // Dates are day values: the bytes 00 01 51 80 are 86400 seconds and give 1.0. An unreadable
    // page, taken as zeros, gives 0.
    m_ds.Date_Of_Calibration = Bytes_To_Button_Date(page(2), 0);
    m_record.dateOfCalibration = m_ds.Date_Of_Calibration;
    m_ds.Date_Of_Manufacture = Bytes_To_Button_Date(page(1), 0);
    m_record.dateOfManufacture = m_ds.Date_Of_Manufacture;
    // A button never given its manifests holds erased pages: no manifest, not "ÿÿÿ…".
    m_ds.OwnerManifestText = Button_Manifest_Page_Text(page(3)).trimmed();
    // The two pages form one text of 64 characters and are joined untrimmed, since trimming the
    // first would shift the text of the second to the left.
    m_ds.UserManifestText = Button_Manifest_Page_Text(page(4)) + Button_Manifest_Page_Text(page(5));

    // User calibration: a record whose check fails is replaced by the neutral one (the read
    // then warns). A backend that cannot reach the record at all gives the neutral one too,
    // without the warning: nothing unsound was read.
    Button_User_Cal cal{0, 1, 0, 1, 0};
    // Another try is made only after a failed check; a record that cannot be reached ends the loop
    // at once. When the tries run out, cal is still the neutral record (offsets 0, gains 1) with
    // Checksum_Good at 0, which is how the failure is passed on.
    const int tries = m_variant == Variant::Temperature ? 3 : 1;
    for (int i = 0; i < tries; ++i) {
        if (i > 0)
            pause(10);
        const std::optional<onewire::UserCalibration> c = m_logger.userCalibration();
        if (!c) {
            log(QStringLiteral("User calibration not available through this adapter: ") + m_logger.lastError());
            cal.Checksum_Good = kTrue;
            break;
        }
        if (c->checksumGood) {
            cal = Button_User_Cal{c->temperatureOffset, c->temperatureGain, c->humidityOffset, c->humidityGain, kTrue};
            break;
        }
    }
    m_ds.UserCal.add(cal, QStringLiteral("UserCal"));
    if (!humidity)
        log(basic ? QStringLiteral("completed button configuration read")
                  : QStringLiteral("done reading button configuration"));

    // Log parameters.
    if (!humidity)
        log(basic ? QStringLiteral("get button log information") : QStringLiteral("Get log information"));
    m_settings = m_logger.missionSettings();
    m_rateSeconds = m_settings.sampleRateSeconds;
    m_temperatureLogged = humidity ? m_settings.temperatureLogging : true;
    m_humidityLogged = humidity && m_settings.humidityLogging;
    iButton_Log_Params_Class p;
    // This size is the capacity the log reads work with: more values than this are refused, and a
    // larger mission count means the log has wrapped. For humidity buttons it depends on the
    // resolution and on which quantities share the memory.
    if (basic)
        p.Memory_Size_In_Readings = 2048;
    else if (humidity)
        p.Memory_Size_In_Readings = buttonMemorySize(m_type, m_settings.humidityResolution == 1, m_temperatureLogged,
                                                     m_humidityLogged);
    else
        p.Memory_Size_In_Readings = buttonMemorySize(m_type, m_settings.temperatureResolution == 1);
    // The interval is held as a fraction of a day so that it can be added to the day-value time
    // stamps directly: 600 seconds become about 0.00694.
    p.Sample_Rate = m_rateSeconds / 86400.0;
    p.FIFO_Memory = m_settings.rolloverEnabled ? 1 : 0;
    p.Delay_Count_Down = m_settings.startDelayMinutes;
    // Logged humidity gives 2 here even when temperature logging is off.
    p.ParameterCount = Byte(m_humidityLogged ? 2 : 1);
    m_ds.Log_Params = p;
    m_record.sampleRateSeconds = m_rateSeconds;
    m_record.memoryMode = p.FIFO_Memory;
    m_record.humidityEnabled = m_humidityLogged;

    // Channels.
    Generic_TempRHClass t;
    t.Channel_ID = 0;
    t.Channel_Enabled = humidity ? m_temperatureLogged : true;
    t.Alarm_Enabled = humidity ? m_settings.temperatureAlarmsEnabled : true;
    t.Alarm_Hi = m_settings.temperatureAlarmHigh;
    t.Alarm_Lo = m_settings.temperatureAlarmLow;
    if (basic) {
        clampAlarms(t, -40, 85);
    } else if (humidity) {
        clampAlarms(t, -20, 85);
    } else {
        const std::optional<FamilyLimits> limits = familyLimits(m_family);
        if (!limits) {
            log(QStringLiteral("Unknow logger type %1").arg(m_family));
            // Leaving here means the data set has its log parameters but no channels yet, so no
            // log read may follow in this attempt.
            return Outcome::NextAttempt;
        }
        clampAlarms(t, limits->alarmMin, limits->alarmMax);
    }
    t.Trigger_Start_Enabled = basic ? false : m_settings.startOnAlarm;
    t.Alarm_Time = 1;
    t.Alarm_Time2 = 1;
    // A resolution setting other than 1 is stored as 0, and a basic button is stored as 0 whatever
    // its settings say.
    t.Resolution = (!basic && m_settings.temperatureResolution == 1) ? 1 : 0;
    m_record.resolution = t.Resolution;

    Generic_TempRHClass h;
    h.Channel_ID = 1;
    h.Alarm_Time = 1;
    h.Alarm_Time2 = 1;
    if (humidity) {
        h.Channel_Enabled = m_humidityLogged;
        h.Alarm_Enabled = m_settings.humidityAlarmsEnabled;
        h.Alarm_Hi = m_settings.humidityAlarmHigh;
        h.Alarm_Lo = m_settings.humidityAlarmLow;
        clampAlarms(h, 0, 100);
        h.Resolution = m_settings.humidityResolution == 1 ? 1 : 0;
    } else {
        h.Alarm_Hi = 100;
        h.Alarm_Lo = 0;
    }

    const QString q = QStringLiteral("?");
    KeyedCollection<Graph_Information>& info = m_ds.Graph_Info;
    if (humidity) {
        // Dew point and absolute humidity are worked out from a temperature and a humidity taken
        // together, so they are shown only when both were logged.
        const bool both = m_temperatureLogged && m_humidityLogged;
        info.add(channel(QStringLiteral("CH1"), q, 0, 100, m_temperatureLogged, false, m_settings.temperatureAlarmsEnabled,
                         t.Alarm_Hi, t.Alarm_Lo, false), channelKey(1));
        // The humidity alarm flag is settled by the readings; without them there is no alarm.
        info.add(channel(QStringLiteral("CH2"), q, 1, 8, m_humidityLogged, !m_humidityLogged,
                         m_settings.humidityAlarmsEnabled, h.Alarm_Hi, h.Alarm_Lo, false), channelKey(2));
        info.add(channel(lang("GRAPH_TREE", "DEW_POINT"), q, 0, 101, both, !both, false, 99999, -99999, false),
                 channelKey(3));
        info.add(channel(lang("GRAPH_TREE", "ABSOLUTE_HUMIDITY"), QStringLiteral("g/m3"), 14, 102, both, !both, false,
                         99999, -99999, false), channelKey(4));
    } else {
        info.add(channel(QStringLiteral("CH1"), q, 0, 100, true, false, true, t.Alarm_Hi, t.Alarm_Lo, false),
                 channelKey(1));
        // Channels that this variant does not log are added all the same, so that item numbers 1
        // to 4 mean the same quantity for each variant.
        info.add(channel(QStringLiteral("CH2"), q, 1, 8, false, true, false, 110, -10, false), channelKey(2));
        info.add(channel(QStringLiteral("Dew Point"), q, 0, 101, false, false, false, basic ? 999999 : 99999, -999999,
                         false), channelKey(3));
        info.add(channel(QStringLiteral("Absolute Humidity"), QStringLiteral("g/m3"), 14, 102, false, true, false,
                         99999, -99999, false), channelKey(4));
    }
    // Needs the complete collection with its ShowOnGraph flags set, as sharing is decided by
    // looking back at earlier channels.
    assignAxes(info);
    m_ds.iButton_Temp_Channel = t;
    m_ds.iButton_RH_Channel = h;
    if (!humidity)
        log(basic ? QStringLiteral("done button log information read") : QStringLiteral("Done reading log information"));
    pause(basic ? 5 : 10);
    return Outcome::Done;
}

} // namespace kalvix::button::downloadsteps
