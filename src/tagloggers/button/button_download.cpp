#include "tagloggers/button/button_download.h"

#include "platform/netlogger/reading_codec.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/decode/report_seam.h"
#include "shell/config.h"
#include "shell/download_refusals.h"
#include "shell/language_text.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/ole_date.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::button {

using onewire::OneWireLogger;

ButtonSeams& buttonSeams()
{
    static ButtonSeams s;
    return s;
}

QString Bytes_To_Button_Text(const QByteArray& page)
{
    QString text;
    for (char c : page)
        text.append(QChar(uchar(c)));
    return text;
}

double Bytes_To_Button_Date(const QByteArray& page, int start)
{
    if (start < 0 || page.size() < start + 4)
        return 0;
    quint32 seconds = 0;
    for (int i = 0; i < 4; ++i)
        seconds = (seconds << 8) | uchar(page[start + i]);
    return seconds / 86400.0;
}

std::optional<FamilyLimits> familyLimits(int familyCode)
{
    switch (familyCode) {
    case 0: case 1: return FamilyLimits{-40, 85, 60, 30};
    case 2: return FamilyLimits{0, 125, 85, 40};
    case 10: case 11: return FamilyLimits{15, 140, 100, 50};
    default: return std::nullopt;
    }
}

int minimumMission(int rate)
{
    if (rate <= 2)
        return 6;
    if (rate <= 10)
        return 5;
    if (rate <= 30)
        return 4;
    if (rate <= 60)
        return 3;
    return 2;
}

int fastReadingTrim(int rate, int readings)
{
    if (rate >= 60)
        return 0;
    int k = rate <= 2 ? 5 : rate <= 6 ? 4 : rate < 10 ? 3 : rate < 30 ? 2 : 1;
    while (k + 1 >= readings && k > 0)
        --k;
    return k;
}

namespace {

enum class Variant { Basic, Temperature, Humidity };
enum class Outcome { Done, NextAttempt, Failed };

constexpr qint16 kTrue = -1;

void log(const QString& text) { Write_Log(text); }

void pause(int ms)
{
    if (buttonSeams().pause)
        buttonSeams().pause(ms);
}

QString lang(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

// The read window's caption, when it is open.
void caption(const QString& text, bool logged = true)
{
    if (serial::ReadProgressView* view = serial::readDialog()) {
        view->setCaption(text);
        view->refresh();
    }
    if (logged)
        log(text);
}

// A value as a saved and reopened data file gives it back.
float quantise(float value, qint32 inputType)
{
    const std::optional<qint32> raw = netlogger::Encode_Reading(value, inputType, 0);
    if (!raw)
        return value;
    return netlogger::Decode_Reading(*raw, inputType, 0).value_or(value);
}

// The alarm pair clamped into [low, high]: a high level outside becomes the top, a low level
// outside the bottom; equal levels are parted by one.
void clampAlarms(Generic_TempRHClass& ch, float low, float high)
{
    if (ch.Alarm_Hi < low || ch.Alarm_Hi > high)
        ch.Alarm_Hi = high;
    if (ch.Alarm_Lo < low || ch.Alarm_Lo > high)
        ch.Alarm_Lo = low;
    if (ch.Alarm_Hi == ch.Alarm_Lo)
        ch.Alarm_Hi = ch.Alarm_Lo + 1;
}

float round2(double v) { return float(roundHalfEven(v, 2)); }
float round1(double v) { return float(roundHalfEven(v, 1)); }

Graph_Information channel(const QString& descriptor, const QString& units, qint32 scale, qint32 inputType,
                          bool shown, bool hidden, bool alarmsEnabled, float hi, float lo, bool alarm)
{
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

// A log read against the download's count, read once from the mission state: the memory
// holds the newest min(count, capacity) samples, and a read that claims another count or gives
// other values is not this mission's log. beyondMemory: more values than the memory can hold,
// which no second read mends.
struct LogProblem {
    bool beyondMemory = false;
    QString text;
};
std::optional<LogProblem> checkLog(const onewire::LogRead& read, qint32 count, int capacity, int loggerType)
{
    const qint64 held = read.values.size();
    if (held > capacity)
        return LogProblem{true, readingsBeyondMemoryText(loggerType, held, capacity)};
    if (read.count != count)
        return LogProblem{false, readingsNotAsCountedText(count, read.count)};
    const qint64 expected = std::clamp<qint64>(count, 0, capacity);
    if (held != expected)
        return LogProblem{false, readingsNotAsCountedText(expected, held)};
    return std::nullopt;
}

// Seconds as the data set's 32-bit field keeps them, rounded (halves away from zero); nullopt
// for a value it cannot hold (or no number), which device values can give.
std::optional<qint32> wholeSeconds(double seconds)
{
    const double s = std::round(seconds);
    if (!(s >= double(std::numeric_limits<qint32>::min()) && s <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    return qint32(s);
}

class Download {
public:
    Download(OneWireLogger& logger, bool download, const QString& serial, int type)
        : m_logger(logger), m_download(download), m_serial(serial), m_type(type),
          m_variant(type == 11 ? Variant::Basic : type == 19 ? Variant::Humidity : Variant::Temperature)
    {
    }

    ButtonDownload run();

private:
    void reset();
    Outcome attempt();
    Outcome readConfiguration();
    Outcome readTemperatureLogs();
    Outcome readHumidityLogs();
    void dropFastReadings(iButton_Log_Params_Class& p) const;
    void readReaderLog();
    void finish();
    ButtonDownload fail(const QString& error, bool alsoMessage = false);
    // seconds (worked out from the device's times) as the start delay of the first held
    // reading; false, with m_message, when the data set cannot hold it.
    bool setStartDelay(iButton_Log_Params_Class& p, double seconds);
    // What a log check found: Sound to go on with the log; Refused (m_message set) for a log
    // beyond the memory; Retry with the reason added to error and the mission state read again
    // into missionCount (a running mission may have taken a sample meanwhile).
    enum class LogVerdict { Sound, Retry, Refused };
    LogVerdict judgeLog(const std::optional<LogProblem>& problem, QString& error, qint32& missionCount);
    QString logReadError() const
    {
        return m_download ? QStringLiteral("Error obtaining logged data")
                          : QStringLiteral("Error obtaining logger configuration");
    }

    OneWireLogger& m_logger;
    const bool m_download;
    const QString m_serial;
    const int m_type;
    const Variant m_variant;

    int m_counter = 4;
    iButton_Class m_ds;
    std::optional<TraceRecord> m_trace;
    ButtonReadRecord m_record;
    QString m_message;
    int m_family = 0;
    int m_rateSeconds = 0;
    onewire::MissionSettings m_settings;
    onewire::MissionState m_mission;
    bool m_temperatureLogged = true;
    bool m_humidityLogged = false;
};

ButtonDownload Download::fail(const QString& error, bool alsoMessage)
{
    ButtonDownload r;
    r.error = error;
    r.message = alsoMessage ? error : QString();
    return r;
}

void Download::reset()
{
    appConfig().Ask_Log_Descriptor = true;
    if (m_variant != Variant::Humidity)
        appConfig().RH_Read = false;
    m_ds = iButton_Class{};
    m_trace.reset();
    m_record = ButtonReadRecord{};
    pause(10);
}

ButtonDownload Download::run()
{
    if (m_variant == Variant::Basic)
        reset();
    for (;;) {
        if (m_variant != Variant::Basic) {
            --m_counter;
            if (m_counter < 3) {
                pause(1);
                m_logger.deviceReady();
                if (m_logger.serialNumber() != m_serial)
                    return fail(QStringLiteral("Device serial number mismatch"));
            }
            pause(1);
            log(QStringLiteral("Retries remaining = %1").arg(m_counter));
            if (m_counter < 1) {
                caption(QStringLiteral("Retrying....") + lang("READ_BUTTON", "DOWNLOAD_CONFIGURATION"));
                pause(100);
                log(QStringLiteral("Used all retries"));
                return fail(lang("QM20_SERIES_ERROR", "ERROR_READING") + QStringLiteral(", ")
                                + lang("QM20_SERIES_ERROR", "SERIAL") + m_serial,
                            true);
            }
            reset();
        }
        const Outcome o = attempt();
        if (o == Outcome::NextAttempt)
            continue;
        if (o == Outcome::Failed) {
            ButtonDownload r;
            r.error = m_message;
            return r;
        }
        break;
    }
    // The rule the open of the saved download applies: nothing is kept that would not open.
    const qint32 readings = m_ds.Log_Params ? m_ds.Log_Params->Readings : 0;
    if (!storableReadingCount(m_type, readings)) {
        const LoggerTypeInfo* info = loggerTypeInfo(m_type);
        return fail(readingsBeyondMemoryText(m_type, readings, info ? info->maxStoredReadings : 0));
    }
    finish();
    ButtonDownload r;
    r.message = m_message;
    r.dataSet = std::move(m_ds);
    r.trace = std::move(m_trace);
    return r;
}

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
    m_mission = m_logger.missionState();
    m_ds.Total_Samples_Since_New = m_mission.deviceSampleCount;
    m_record.samplesSinceNew = m_mission.deviceSampleCount;

    // A page that cannot be read is taken as 32 zero bytes.
    auto page = [this](int n) { return m_logger.readPage(n).value_or(QByteArray(onewire::kPageSize, '\0')); };
    m_ds.Date_Of_Calibration = Bytes_To_Button_Date(page(2), 0);
    m_record.dateOfCalibration = m_ds.Date_Of_Calibration;
    m_ds.Date_Of_Manufacture = Bytes_To_Button_Date(page(1), 0);
    m_record.dateOfManufacture = m_ds.Date_Of_Manufacture;
    m_ds.OwnerManifestText = Bytes_To_Button_Text(page(3)).trimmed();
    m_ds.UserManifestText = Bytes_To_Button_Text(page(4)) + Bytes_To_Button_Text(page(5));

    // User calibration: a record whose check fails is replaced by the neutral one (the read
    // then warns). A backend that cannot reach the record at all gives the neutral one too,
    // without the warning: nothing unsound was read.
    Button_User_Cal cal{0, 1, 0, 1, 0};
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
    if (basic)
        p.Memory_Size_In_Readings = 2048;
    else if (humidity)
        p.Memory_Size_In_Readings = buttonMemorySize(m_type, m_settings.humidityResolution == 1, m_temperatureLogged,
                                                     m_humidityLogged);
    else
        p.Memory_Size_In_Readings = buttonMemorySize(m_type, m_settings.temperatureResolution == 1);
    p.Sample_Rate = m_rateSeconds / 86400.0;
    p.FIFO_Memory = m_settings.rolloverEnabled ? 1 : 0;
    p.Delay_Count_Down = m_settings.startDelayMinutes;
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
            return Outcome::NextAttempt;
        }
        clampAlarms(t, limits->alarmMin, limits->alarmMax);
    }
    t.Trigger_Start_Enabled = basic ? false : m_settings.startOnAlarm;
    t.Alarm_Time = 1;
    t.Alarm_Time2 = 1;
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
        info.add(channel(QStringLiteral("CH2"), q, 1, 8, false, true, false, 110, -10, false), channelKey(2));
        info.add(channel(QStringLiteral("Dew Point"), q, 0, 101, false, false, false, basic ? 999999 : 99999, -999999,
                         false), channelKey(3));
        info.add(channel(QStringLiteral("Absolute Humidity"), QStringLiteral("g/m3"), 14, 102, false, true, false,
                         99999, -99999, false), channelKey(4));
    }
    assignAxes(info);
    m_ds.iButton_Temp_Channel = t;
    m_ds.iButton_RH_Channel = h;
    if (!humidity)
        log(basic ? QStringLiteral("done button log information read") : QStringLiteral("Done reading log information"));
    pause(basic ? 5 : 10);
    return Outcome::Done;
}

Outcome Download::attempt()
{
    const Outcome config = readConfiguration();
    if (config != Outcome::Done)
        return config;

    // A backend that cannot count the mission's samples cannot download them either: saying
    // "too few readings" would blame the logger.
    if (m_download && !m_mission.complete) {
        m_message = logReadError() + QStringLiteral(" (") + m_logger.lastError() + QLatin1Char(')');
        log(m_message);
        return Outcome::Failed;
    }

    // Minimum mission.
    const qint32 count = m_mission.missionSampleCount;
    if (m_variant == Variant::Basic) {
        if (!m_download || count <= 1)
            return Outcome::Done;
    } else {
        const int minimum = minimumMission(m_rateSeconds);
        log(QStringLiteral("Min Mission = %1").arg(minimum));
        if (!m_download || count < minimum) {
            if (m_download)
                m_message = lang("READ_BUTTON", "TOO_FEW_READINGS");
            return Outcome::Done;
        }
    }
    if (m_variant != Variant::Temperature)
        log(QStringLiteral("download data"));
    return m_variant == Variant::Humidity ? readHumidityLogs() : readTemperatureLogs();
}

Outcome Download::readTemperatureLogs()
{
    const bool basic = m_variant == Variant::Basic;
    iButton_Log_Params_Class& p = *m_ds.Log_Params;
    qint32 missionCount = m_mission.missionSampleCount;
    const int capacity = p.Memory_Size_In_Readings;
    onewire::LogRead read;
    for (int tries = 3;; ) {
        m_trace = TraceRecord::empty();
        m_trace->Trace_Serial_No = m_serial;
        m_record.rollover = false;
        m_record.loggerFull = false;
        m_record.missionCount = missionCount;
        read = basic ? m_logger.readBasicLog(appConfig().Company_Name)
                     : m_logger.readTemperatureLog(appConfig().Company_Name);
        const int failure = basic ? onewire::kBasicLogReadFailed : onewire::kLogReadFailed;
        QString error = logReadError();
        if (read.count != failure) {
            const LogVerdict v = judgeLog(checkLog(read, missionCount, capacity, m_type), error, missionCount);
            if (v == LogVerdict::Sound)
                break;
            if (v == LogVerdict::Refused)
                return Outcome::Failed;
        } else if (!m_logger.lastError().isEmpty()) {
            log(QStringLiteral("1-Wire: ") + m_logger.lastError());
        }
        if (--tries > 0 && m_download) {
            log((basic ? QStringLiteral("Try and download QM21 again, Err=")
                       : QStringLiteral("Try and download QM21/22/23/25 again, Err=")) + error);
            pause(5);
            continue;
        }
        m_message = error;
        return Outcome::Failed;
    }
    caption(lang("READ_BUTTON", "PROCESSING_READINGS"));

    // Wrap and full.
    const int held = int(read.values.size());
    int n = read.count;
    p.Roll_Over_Occured = n > capacity;
    if (p.Roll_Over_Occured)
        n = held;
    if (basic && n != 0)
        n = held;
    p.LoggerFull = n == capacity;
    m_record.rollover = p.Roll_Over_Occured;
    m_record.loggerFull = p.LoggerFull;
    log(QStringLiteral("%1%2, R-over= %3")
            .arg(basic ? QStringLiteral("Got logged data, flag = ") : QStringLiteral("Got temperature logged data, flag = "))
            .arg(n)
            .arg(p.Roll_Over_Occured ? QStringLiteral("True") : QStringLiteral("False")));

    p.Readings = missionCount < 1 ? 0 : held;
    p.Issued_Time_Stamp = m_mission.programmedTime;
    if (!setStartDelay(p, (m_mission.startTime - p.Issued_Time_Stamp) * 86400.0))
        return Outcome::Failed;
    QVector<float> values = read.values;
    for (float& v : values)
        v = quantise(v, 100);

    // Times.
    if (basic) {
        if (p.Delayed_Start_Secs < 0)
            p.Delayed_Start_Secs = 0;
        log(QStringLiteral("Real Mission Start= ") + Local_Date_Text(p.Issued_Time_Stamp, true));
    } else if (p.Delayed_Start_Secs < 1) {
        log(QStringLiteral("delayed start was -ve, correct it"));
        p.Delayed_Start_Secs = 1;
    }
    if (p.FIFO_Memory == 1 && p.Roll_Over_Occured
        && !setStartDelay(p, p.Delayed_Start_Secs + std::round((double(missionCount) - n) * p.Sample_Rate * 86400.0)))
        return Outcome::Failed;
    pause(5);
    p.Last_Reading = p.Issued_Time_Stamp + p.Delayed_Start_Secs / 86400.0 + (n - 1) * p.Sample_Rate;
    // The newest fast readings are dropped before anything is worked out from them, so the
    // last-reading time, the count and the statistics all describe the readings kept.
    if (!basic && !p.LoggerFull && n > 0 && p.Readings > 0)
        dropFastReadings(p);
    m_record.issueTimeStamp = p.Issued_Time_Stamp;
    m_record.lastReading = p.Last_Reading;

    float largestStep = 0;
    if (n > 0 && p.Readings > 0) {
        const FamilyLimits limits = basic ? FamilyLimits{-40, 85, 60, 30}
                                          : familyLimits(m_family).value_or(FamilyLimits{-40, 85, 60, 30});
        TraceRecord& tr = *m_trace;
        tr.XData.resize(p.Readings);
        tr.y(1).resize(p.Readings);
        double t = p.Last_Reading;
        float minimum = 99999, maximum = -99999;
        double sum = 0;
        int cycles = 0;
        bool armed = false;
        for (int i = p.Readings - 1; i >= 0; --i) {
            const float v = values[i];
            tr.y(1)[i] = v;
            tr.XData[i] = t;
            t -= p.Sample_Rate;
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
            sum += v;
            if (i < p.Readings - 1)
                largestStep = std::max(largestStep, std::abs(v - values[i + 1]));
            if (!armed && v >= limits.cycleHigh) {
                ++cycles;
                armed = true;
            } else if (armed && v <= limits.cycleLow) {
                armed = false;
            }
        }
        p.Start_Time_Stamp = t + p.Sample_Rate;
        m_record.temperatureMaximum = round2(maximum);
        m_record.temperatureMinimum = round2(minimum);
        m_record.temperatureMean = round2(sum / p.Readings);
        m_record.temperatureCycles = cycles;
        m_ds.Enclosure_Compensated = 0;

        if (!basic && largestStep > 55) {
            if (m_counter > 1) {
                m_counter = std::min(m_counter, 2);
                log(QStringLiteral("Temperature step is very big???. tStep = ") + QString::number(largestStep, 'f', 2));
                return Outcome::NextAttempt;
            }
            log(QStringLiteral("Step is big, but continue anyway"));
        }
        Graph_Information& ch1 = m_ds.Graph_Info.item(1);
        if (ch1.AlarmsEnabled && (maximum > ch1.AlarmHi || minimum < ch1.AlarmLo))
            ch1.AlarmOccured = true;
    }
    readReaderLog();
    return Outcome::Done;
}

Outcome Download::readHumidityLogs()
{
    iButton_Log_Params_Class& p = *m_ds.Log_Params;
    qint32 missionCount = m_mission.missionSampleCount;
    onewire::LogRead temps, hums;
    int nt = 0, nh = 0;
    for (int tries = 3;; ) {
        m_trace = TraceRecord::empty();
        m_trace->Trace_Serial_No = m_serial;
        m_record.rollover = false;
        m_record.loggerFull = false;
        m_record.missionCount = missionCount;
        bool failed = false;
        temps = {};
        hums = {};
        if (m_temperatureLogged) {
            caption(lang("READ_BUTTON", "DOWNLOAD_TEMP_READINGS"), false);
            pause(10);
            temps = m_logger.readTemperatureLog(appConfig().Company_Name);
            nt = temps.count;
            failed = nt == onewire::kLogReadFailed;
            if (!failed) {
                for (float& v : temps.values)
                    v = quantise(v, 100);
                log(QStringLiteral("Got temperature logged data, flag = %1").arg(nt));
            }
        }
        pause(5);
        if (!failed && m_humidityLogged) {
            if (serial::readDialog())
                appConfig().RH_Read = true;
            caption(lang("READ_BUTTON", "DOWNLOAD_RH_READINGS"), false);
            pause(10);
            hums = m_logger.readHumidityLog();
            appConfig().RH_Read = false;
            nh = hums.count;
            failed = nh == onewire::kLogReadFailed;
            if (!failed)
                log(QStringLiteral("Got humidity logged data, flag = %1").arg(nh));
        }
        appConfig().RH_Read = false;
        QString error = logReadError();
        if (!failed) {
            if (!m_temperatureLogged)
                nt = nh;
            if (!m_humidityLogged)
                nh = nt;
            if (nt == nh && (!m_temperatureLogged || !m_humidityLogged || temps.values.size() == hums.values.size())) {
                std::optional<LogProblem> problem;
                if (m_temperatureLogged)
                    problem = checkLog(temps, missionCount, p.Memory_Size_In_Readings, m_type);
                if (!problem && m_humidityLogged)
                    problem = checkLog(hums, missionCount, p.Memory_Size_In_Readings, m_type);
                const LogVerdict v = judgeLog(problem, error, missionCount);
                if (v == LogVerdict::Sound)
                    break;
                if (v == LogVerdict::Refused)
                    return Outcome::Failed;
            }
        }
        if (--tries > 0) {
            log(QStringLiteral("Try and download QM24TH again, Err=") + error);
            pause(5);
            continue;
        }
        m_message = error;
        return Outcome::Failed;
    }
    caption(lang("READ_BUTTON", "PROCESSING_READINGS"));
    pause(5);

    const QVector<float>& primary = m_temperatureLogged ? temps.values : hums.values;
    const int held = int(primary.size());
    QVector<float> dew, absolute;
    QVector<float>& rh = hums.values;
    if (m_temperatureLogged && m_humidityLogged) {
        dew.resize(held);
        absolute.resize(held);
        for (int i = 0; i < held; ++i) {
            const float t = temps.values[i];
            rh[i] = quantise(m_logger.compensateHumidity(t, rh[i]), 8);
            dew[i] = quantise(Dew_Point(t, rh[i]), 101);
            absolute[i] = quantise(Absolute_Humidity(t, rh[i]), 102);
        }
    }

    // Wrap and full.
    const int capacity = p.Memory_Size_In_Readings;
    p.Roll_Over_Occured = nt > capacity;
    if (p.Roll_Over_Occured)
        nh = held;
    p.LoggerFull = nt == capacity;
    m_record.rollover = p.Roll_Over_Occured;
    m_record.loggerFull = p.LoggerFull;
    p.Readings = missionCount < 1 ? 0 : held;
    p.Issued_Time_Stamp = m_mission.programmedTime;
    if (!setStartDelay(p, (m_mission.startTime - p.Issued_Time_Stamp) * 86400.0))
        return Outcome::Failed;
    pause(10);

    // Times.
    if (p.FIFO_Memory == 1 && p.Roll_Over_Occured
        && !setStartDelay(p, p.Delayed_Start_Secs + std::round((double(missionCount) - nh) * p.Sample_Rate * 86400.0)))
        return Outcome::Failed;
    if (p.Delayed_Start_Secs < 1) {
        log(QStringLiteral("delayed start was -ve, correct it"));
        p.Delayed_Start_Secs = 1;
    }
    p.Last_Reading = p.Issued_Time_Stamp + p.Delayed_Start_Secs / 86400.0 + (nh - 1) * p.Sample_Rate;
    if (!p.LoggerFull && nt >= 1 && p.Readings > 0)
        dropFastReadings(p);
    m_record.issueTimeStamp = p.Issued_Time_Stamp;
    m_record.lastReading = p.Last_Reading;
    if (nt < 1)
        return Outcome::Done;

    // Trace and statistics. A quantity that is not logged keeps its statistics unset.
    const int readings = std::min(p.Readings, nh);
    TraceRecord& tr = *m_trace;
    tr.XData.resize(p.Readings);
    if (m_temperatureLogged)
        tr.y(1).resize(p.Readings);
    if (m_humidityLogged)
        tr.y(2).resize(p.Readings);
    if (m_temperatureLogged && m_humidityLogged) {
        tr.y(3).resize(p.Readings);
        tr.y(4).resize(p.Readings);
    }
    float tMax = -9999, tMin = 9999, hMax = -999, hMin = 999;
    double tSum = 0, hSum = 0, t = p.Last_Reading;
    float tStep = 0, hStep = 0;
    for (int i = readings - 1; i >= 0; --i) {
        if (m_temperatureLogged) {
            const float v = temps.values[i];
            tr.y(1)[i] = v;
            if (i < readings - 1)
                tStep = std::max(tStep, std::abs(v - temps.values[i + 1]));
            tSum += v;
            tMax = std::max(tMax, v);
            tMin = std::min(tMin, v);
        }
        if (m_humidityLogged) {
            const float v = rh[i];
            tr.y(2)[i] = v;
            if (i < readings - 1)
                hStep = std::max(hStep, std::abs(v - rh[i + 1]));
            hSum += v;
            hMax = std::max(hMax, v);
            hMin = std::min(hMin, v);
        }
        if (m_temperatureLogged && m_humidityLogged) {
            tr.y(3)[i] = dew[i];
            tr.y(4)[i] = absolute[i];
        }
        tr.XData[i] = t;
        t -= p.Sample_Rate;
    }
    p.Start_Time_Stamp = t + p.Sample_Rate;
    if (m_temperatureLogged) {
        m_record.temperatureMaximum = round2(tMax);
        m_record.temperatureMinimum = round2(tMin);
        m_record.temperatureMean = round2(tSum / p.Readings);
    }
    if (m_humidityLogged) {
        m_record.humidityMaximum = round1(hMax);
        m_record.humidityMinimum = round1(hMin);
        m_record.humidityMean = round1(hSum / p.Readings);
    }
    m_record.temperatureCycles = 0;

    if (m_humidityLogged)
        log(QStringLiteral("rStep = ") + QString::number(hStep, 'f', 1));
    if (m_temperatureLogged)
        log(QStringLiteral("tStep = ") + QString::number(tStep, 'f', 2));
    m_ds.Enclosure_Compensated = 0;

    if (tStep > 55) {
        if (m_counter > 1) {
            m_counter = 2;
            log(QStringLiteral("Temperature step is very big???. tStep = ") + QString::number(tStep, 'f', 2));
            return Outcome::NextAttempt;
        }
        log(QStringLiteral("Step is big, but continue anyway"));
    }
    if (m_humidityLogged && hStep > 55 && m_counter > 1) {
        m_counter = std::min(m_counter, 2);
        log(QStringLiteral("Humidity step is very big???. tStep = ") + QString::number(hStep, 'f', 1));
        return Outcome::NextAttempt;
    }

    Graph_Information& ch1 = m_ds.Graph_Info.item(1);
    Graph_Information& ch2 = m_ds.Graph_Info.item(2);
    ch1.AlarmOccured = m_temperatureLogged && m_ds.iButton_Temp_Channel->Alarm_Enabled
                       && (tMax > ch1.AlarmHi || tMin < ch1.AlarmLo);
    ch2.AlarmOccured = m_humidityLogged && m_ds.iButton_RH_Channel->Alarm_Enabled
                       && (hMax > ch2.AlarmHi || hMin < ch2.AlarmLo);
    readReaderLog();
    return Outcome::Done;
}

// A mission at a fast rate keeps no reading of its last few samples: the newest are dropped,
// the last reading moving back by as many sample intervals.
void Download::dropFastReadings(iButton_Log_Params_Class& p) const
{
    const int k = fastReadingTrim(m_rateSeconds, p.Readings);
    if (k <= 0)
        return;
    log(QStringLiteral("Reduce log size by %1, because fast readings").arg(k));
    p.Readings -= k;
    p.Last_Reading -= k * p.Sample_Rate;
}

Download::LogVerdict Download::judgeLog(const std::optional<LogProblem>& problem, QString& error, qint32& missionCount)
{
    if (!problem)
        return LogVerdict::Sound;
    log(problem->text);
    if (problem->beyondMemory) {
        m_message = problem->text;
        return LogVerdict::Refused;
    }
    error += QStringLiteral("\r\n\r\n") + problem->text;
    m_mission = m_logger.missionState();
    missionCount = m_mission.missionSampleCount;
    return LogVerdict::Retry;
}

bool Download::setStartDelay(iButton_Log_Params_Class& p, double seconds)
{
    if (const std::optional<qint32> s = wholeSeconds(seconds)) {
        p.Delayed_Start_Secs = *s;
        return true;
    }
    m_message = Language_Text_Or("READ_BUTTON", "START_DELAY_OUT_OF_RANGE",
                                 "The logger puts its first reading %1 seconds after the mission was set up: "
                                 "more than a download can hold.")
                    .arg(QString::number(seconds, 'f', 0));
    log(m_message);
    return false;
}

// Entries 9 to 14 until the first that cannot be read or is empty.
void Download::readReaderLog()
{
    pause(5);
    for (int index = 9; index <= 14; ++index) {
        const std::optional<onewire::ReaderLogEntry> e = m_logger.readReaderLogEntry(index);
        if (!e || e->date == 0)
            break;
        m_ds.READERLOG.add(ReaderLogClass{e->date, e->name.trimmed()}, QString::number(index - 9));
    }
    if (buttonSeams().logRead)
        buttonSeams().logRead(m_record);
}

void Download::finish()
{
    appConfig().Ask_Log_Descriptor = true;
    if (serial::ReadProgressView* view = serial::readDialog())
        view->setProgressValue(view->progressMaximum());

    const QVariant stored = Get_User_Setting(kAppTitle, QStringLiteral("HorzLine"), QStringLiteral("Color"),
                                             QStringLiteral("198"));
    bool numeric = false;
    const int colour = stored.toString().trimmed().toInt(&numeric);
    const qint32 lineColour = numeric ? colour : 198;   // RGB(198, 0, 0)

    const App_Config& c = appConfig();
    const int axes = m_variant == Variant::Humidity ? Max_Yaxis_Index(DataSet(m_ds)) : 1;
    int from = 1;
    for (int v = 1; v <= axes; ++v) {
        Horizontal_Lines h;
        h.YaxisIndex = Byte(v);
        h.Horizontal_Line_A_Value = kNoHorizontalLine;
        h.Horizontal_Line_B_Value = kNoHorizontalLine;
        h.Horizontal_Line_A_Index = Byte(2 * v);
        h.Horizontal_Line_B_Index = Byte(2 * v + 1);
        h.Horizontal_Line_A_Color = lineColour;
        h.Horizontal_Line_B_Color = lineColour;
        for (int i = from; i <= m_ds.Graph_Info.count(); ++i) {
            if (m_ds.Graph_Info.item(i).YaxisIndex == v) {
                h.GraphScale = m_ds.Graph_Info.item(i).GraphScale;
                from = i + 1;
                break;
            }
        }
        if (h.GraphScale == 0) {
            if (c.Hor_Line_A_Enabled) {
                h.Horizontal_Line_A_Show_On_Graph = true;
                h.Horizontal_Line_A_Value = round2(c.Hor_Line_A_Value);
                h.Horizontal_Line_A_Comment = c.Hor_Line_A_Comment.trimmed();
                h.Horizontal_Line_A_Show_Values_In_Comment = h.Horizontal_Line_A_Comment.isEmpty();
            }
            if (c.Hor_Line_B_Enabled) {
                h.Horizontal_Line_B_Show_On_Graph = true;
                h.Horizontal_Line_B_Value = round2(c.Hor_Line_B_Value);
                h.Horizontal_Line_B_Comment = c.Hor_Line_B_Comment.trimmed();
                h.Horizontal_Line_B_Show_Values_In_Comment = h.Horizontal_Line_B_Comment.isEmpty();
            }
        }
        m_ds.HorzLine_Info.add(h);
    }
    m_ds.Enclosure_Compensated = 0;
    m_ds.dB_Supports_Horizontal_Lines = true;
    pause(10);

    const double today = oledate::fromDateTime(appClock().now());
    // A calibration date of 0 means none is known (OWFS cannot read the record): not overdue.
    if (c.Cal_Interval != 0 && calibrationDateKnown(m_ds.Date_Of_Calibration)
        && std::floor(today - m_ds.Date_Of_Calibration) / 30.0 > c.Cal_Interval) {
        MessageRequest box;
        box.title = kApplicationTitle;
        // Said with the logger it is about, as for the other families.
        box.text = resText(1457) + QLatin1Char('\n') + resText(1456) + QStringLiteral("\n\n")
                   + Language_Text(QStringLiteral("MULTI_GRAPH"), QStringLiteral("SERIAL")) + QLatin1Char(' ')
                   + m_ds.Serial_No.trimmed();
        box.icon = PromptIcon::Information;
        prompts().message(box);
    }
    if (m_ds.Total_Samples_Since_New >= 1000000) {
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = resText(1455) + QLatin1Char('\n') + resText(1456);
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
    }
    if (m_variant == Variant::Humidity)
        appConfig().Temperature_Readings = true;
}

// The download into the program's collections: item 1 and, with readings, Trace_Data(0).
QString store(ButtonDownload d, QString* message)
{
    Logger_Collection().clear();
    if (message && !d.message.isEmpty())
        *message = d.message;
    if (!d.dataSet)
        return d.error;
    const QString key = d.dataSet->Serial_No;
    Logger_Collection().add(std::move(*d.dataSet), key);
    if (d.trace) {
        Trace_Data().clear();
        Trace_Data().push_back(std::move(*d.trace));
    }
    return d.error;
}

} // namespace

ButtonDownload downloadButton(OneWireLogger& logger, bool download, const QString& serial, int loggerType)
{
    return Download(logger, download, serial, loggerType).run();
}

QString Download_Button_Basic(bool download, const QString& serial, int loggerType)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), nullptr);
}

QString Download_Button_Temperature(bool download, const QString& serial, int loggerType, QString& message)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), &message);
}

QString Download_Button_Humidity(bool download, const QString& serial, int loggerType, QString& message)
{
    return store(downloadButton(onewire::programLogger(), download, serial, loggerType), &message);
}

} // namespace kalvix::button
