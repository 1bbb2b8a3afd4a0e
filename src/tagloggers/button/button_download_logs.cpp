/*
 * Reads the logged samples, accepts them only if they fit the mission's sample count, and turns
 * them into a trace with times, statistics and alarm flags. Both readers loop over up to three
 * tries: startLogRead clears the trace, the logger delivers the values, checkLog compares them
 * with the count, and judgeLog decides whether to go on, read again or give up. An accepted log
 * then gets its wrap state, start delay and last-reading time, and is walked from the newest
 * reading back to the oldest. The log parameters and channels must already be filled by the
 * configuration step. NextAttempt asks for a fresh attempt after an implausible step between
 * readings, while Failed leaves its reason in m_message.
 */
#include "tagloggers/button/button_download_steps.h"

#include "shell/download_refusals.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/types/app_config.h"
#include "serial/decode/report_seam.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvix::button::downloadsteps {

namespace {

// A log read against the download's count, read once from the mission state: the memory
// holds the newest min(count, capacity) samples, and a read that claims another count or gives
// other values is not this mission's log.
std::optional<LogProblem> checkLog(const onewire::LogRead& read, qint32 count, int capacity, int loggerType)
{
    // Too many values is tested first because it is the one problem that rules out a second read.
    const qint64 held = read.values.size();
    if (held > capacity)
        return LogProblem{true, readingsBeyondMemoryText(loggerType, held, capacity)};
    if (read.count != count)
        return LogProblem{false, readingsNotAsCountedText(count, read.count)};
    // With a capacity of 2048, a count of 500 must bring 500 values and a count of 3000 must bring
    // 2048. A negative count is taken as 0.
    const qint64 expected = std::clamp<qint64>(count, 0, capacity);
    if (held != expected)
        return LogProblem{false, readingsNotAsCountedText(expected, held)};
    return std::nullopt;
}

// Seconds as the data set's 32-bit field keeps them, rounded (halves away from zero); nullopt
// for a value it cannot hold (or no number), which device values can give.
std::optional<qint32> wholeSeconds(double seconds)
{
    // A value of -2.5 becomes -3. The range test below is written as a negated "inside" so that
    // NaN, for which both comparisons are false, also ends in nullopt.
    const double s = std::round(seconds);
    if (!(s >= double(std::numeric_limits<qint32>::min()) && s <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    return qint32(s);
}

} // namespace

Outcome Download::readTemperatureLogs()
{
    const bool basic = m_variant == Variant::Basic;
    iButton_Log_Params_Class& p = *m_ds.Log_Params;
    // A local copy, because judgeLog updates it along with m_mission when the log has to be read
    // again; the times below rely on the count that the accepted log matched.
    qint32 missionCount = m_mission.missionSampleCount;
    const int capacity = p.Memory_Size_In_Readings;
    onewire::LogRead read;
    // The loop has no end condition of its own: it is left by the break on a sound log or by a
    // return.
    for (int tries = 3;; ) {
        startLogRead(missionCount);
        read = basic ? m_logger.readBasicLog(appConfig().Company_Name)
                     : m_logger.readTemperatureLog(appConfig().Company_Name);
        // The count doubles as the failure flag, and the basic read has its own failure value, so
        // the comparison must use the one that belongs to the call made.
        const int failure = basic ? onewire::kBasicLogReadFailed : onewire::kLogReadFailed;
        // Why the backend could not give the log, where it can tell.
        const onewire::CallFailure why = read.count == failure ? m_logger.lastFailure() : onewire::CallFailure::None;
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
        // When only the configuration is wanted, the first unsuccessful read already ends the
        // step. For a download, three tries mean two repeats.
        if (--tries > 0 && m_download) {
            log((basic ? QStringLiteral("Try and download QM21 again, Err=")
                       : QStringLiteral("Try and download QM21/22/23/25 again, Err=")) + error);
            pause(5);
            continue;
        }
        m_message = withReason(error, why);
        return Outcome::Failed;
    }
    caption(lang("READ_BUTTON", "PROCESSING_READINGS"));

    // Wrap and full.
    const int held = int(read.values.size());
    int n = read.count;
    // Wrapping and being full are separate facts. With a capacity of 2048, a count of 2048 is full
    // but not wrapped, while 3000 is wrapped and, once n is cut to the values held, full as well.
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

    // A mission without samples gets no readings, which skips the trace and statistics below.
    p.Readings = missionCount < 1 ? 0 : held;
    p.Issued_Time_Stamp = m_mission.programmedTime;
    // The difference of two day values times 86400 gives seconds. Issued_Time_Stamp has to be set
    // first.
    if (!setStartDelay(p, (m_mission.startTime - p.Issued_Time_Stamp) * 86400.0))
        return Outcome::Failed;
    QVector<float> values = read.values;
    // Done before the statistics so that they agree with what a reopened data file shows; 100 is
    // the input type given to the first channel.
    for (float& v : values)
        v = quantise(v, 100);

    // Times.
    if (basic) {
        // The lower bound is applied before the wrap shift below: a negative delay becomes 0 for a
        // basic button, and anything under 1 becomes 1 for the others.
        if (p.Delayed_Start_Secs < 0)
            p.Delayed_Start_Secs = 0;
        log(QStringLiteral("Real Mission Start= ") + Local_Date_Text(p.Issued_Time_Stamp, true));
    } else if (p.Delayed_Start_Secs < 1) {
        log(QStringLiteral("delayed start was -ve, correct it"));
        p.Delayed_Start_Secs = 1;
    }
    // After a wrap the first held reading is later than the first one taken, so the delay grows by
    // the overwritten samples. With a count of 3000, 2048 held and a rate of 600 seconds, that is
    // 952 samples or 571200 seconds.
    if (p.FIFO_Memory == 1 && p.Roll_Over_Occured
        && !setStartDelay(p, p.Delayed_Start_Secs + std::round((double(missionCount) - n) * p.Sample_Rate * 86400.0)))
        return Outcome::Failed;
    pause(5);
    // The first reading falls on the delay itself, hence n - 1 intervals: ten readings at 600
    // seconds end 5400 seconds after the first.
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
        // Times are counted back from the last reading, so index Readings - 1 carries Last_Reading
        // and index 0 is the oldest.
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
            // Two thresholds keep small swings from counting twice. With 60 and 30, the readings
            // 25, 65, 50, 62, 28, 61 are walked from the end: 61 counts, 28 releases, 62 counts,
            // 50 and 65 change nothing, 25 releases, which makes two cycles.
            if (!armed && v >= limits.cycleHigh) {
                ++cycles;
                armed = true;
            } else if (armed && v <= limits.cycleLow) {
                armed = false;
            }
        }
        // The loop has moved t one interval past the oldest reading, so one interval is added
        // back.
        p.Start_Time_Stamp = t + p.Sample_Rate;
        m_record.temperatureMaximum = round2(maximum);
        m_record.temperatureMinimum = round2(minimum);
        m_record.temperatureMean = round2(sum / p.Readings);
        m_record.temperatureCycles = cycles;
        m_ds.Enclosure_Compensated = 0;

        // A jump of more than 55 between neighbours, such as 20 to 80, is treated as a doubtful
        // read. While m_counter is above 1 it is cut to at most 2 and the attempt is given up; at
        // 1 or below the log is accepted as it is.
        if (!basic && largestStep > 55) {
            if (m_counter > 1) {
                m_counter = std::min(m_counter, 2);
                log(QStringLiteral("Temperature step is very big???. tStep = ") + QString::number(largestStep, 'f', 2));
                return Outcome::NextAttempt;
            }
            log(QStringLiteral("Step is big, but continue anyway"));
        }
        Graph_Information& ch1 = m_ds.Graph_Info.item(1);
        // A reading exactly on an alarm level does not raise the alarm.
        if (ch1.AlarmsEnabled && (maximum > ch1.AlarmHi || minimum < ch1.AlarmLo))
            ch1.AlarmOccured = true;
    }
    // Comes after the step test, so an attempt that is given up does not report its record.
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
        startLogRead(missionCount);
        bool failed = false;
        onewire::CallFailure why = onewire::CallFailure::None;
        // Both logs are emptied for each try, so that values from an earlier try cannot be paired
        // with those of a later one.
        temps = {};
        hums = {};
        if (m_temperatureLogged) {
            caption(lang("READ_BUTTON", "DOWNLOAD_TEMP_READINGS"), false);
            pause(10);
            temps = m_logger.readTemperatureLog(appConfig().Company_Name);
            nt = temps.count;
            failed = nt == onewire::kLogReadFailed;
            if (failed)
                why = m_logger.lastFailure();
            if (!failed) {
                // Temperatures are rounded to their stored form first, because the humidity
                // compensation and the derived quantities below are worked out from them.
                for (float& v : temps.values)
                    v = quantise(v, 100);
                log(QStringLiteral("Got temperature logged data, flag = %1").arg(nt));
            }
        }
        pause(5);
        // Both logs are needed, so a failed temperature read skips the humidity read and goes
        // straight to the next try.
        if (!failed && m_humidityLogged) {
            // RH_Read is raised only while the humidity log is being read with the read window
            // open, and is lowered again right after.
            if (serial::readDialog())
                appConfig().RH_Read = true;
            caption(lang("READ_BUTTON", "DOWNLOAD_RH_READINGS"), false);
            pause(10);
            hums = m_logger.readHumidityLog();
            appConfig().RH_Read = false;
            nh = hums.count;
            failed = nh == onewire::kLogReadFailed;
            if (failed)
                why = m_logger.lastFailure();
            if (!failed)
                log(QStringLiteral("Got humidity logged data, flag = %1").arg(nh));
        }
        appConfig().RH_Read = false;
        QString error = logReadError();
        if (!failed) {
            // A quantity that was not logged borrows the count of the other, so the comparison
            // below holds and later code can use either count.
            if (!m_temperatureLogged)
                nt = nh;
            if (!m_humidityLogged)
                nh = nt;
            // Temperature and humidity are paired by index, so both logs must agree in count and
            // in size. A mismatch uses up a try without going through judgeLog, and the mission
            // state is therefore not read again.
            if (nt == nh && (!m_temperatureLogged || !m_humidityLogged || temps.values.size() == hums.values.size())) {
                std::optional<LogProblem> problem;
                if (m_temperatureLogged)
                    problem = checkLog(temps, missionCount, p.Memory_Size_In_Readings, m_type);
                // The humidity log is checked only when the temperature log passed, so one problem
                // at a time reaches judgeLog.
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
        m_message = withReason(error, why);
        return Outcome::Failed;
    }
    caption(lang("READ_BUTTON", "PROCESSING_READINGS"));
    pause(5);

    const QVector<float>& primary = m_temperatureLogged ? temps.values : hums.values;
    const int held = int(primary.size());
    QVector<float> dew, absolute;
    // A reference, so the compensation below rewrites the humidity log in place and the trace
    // later receives the compensated values.
    QVector<float>& rh = hums.values;
    if (m_temperatureLogged && m_humidityLogged) {
        dew.resize(held);
        absolute.resize(held);
        for (int i = 0; i < held; ++i) {
            const float t = temps.values[i];
            // The order matters: humidity is compensated and rounded first, then dew point and
            // absolute humidity are taken from that stored value. The numbers 8, 101 and 102 are
            // the input types of channels 2 to 4.
            rh[i] = quantise(m_logger.compensateHumidity(t, rh[i]), 8);
            dew[i] = quantise(Dew_Point(t, rh[i]), 101);
            absolute[i] = quantise(Absolute_Humidity(t, rh[i]), 102);
        }
    }

    // Wrap and full.
    const int capacity = p.Memory_Size_In_Readings;
    p.Roll_Over_Occured = nt > capacity;
    // From here on nh stands for the readings held, while nt keeps the full count. With a capacity
    // of 4096 and a count of 5000, nh becomes 4096, and the 904 overwritten samples shift the
    // start delay below.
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
    // The lower bound is applied to the delay after the wrap shift: -30 seconds with a shift of
    // 6000 stays at 5970 and is not raised.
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
    // Traces 3 and 4 exist only when both quantities were logged, which is also when dew and
    // absolute were filled.
    if (m_temperatureLogged && m_humidityLogged) {
        tr.y(3).resize(p.Readings);
        tr.y(4).resize(p.Readings);
    }
    // The extremes start beyond the opposite end so that the first reading replaces them. A
    // quantity not logged keeps these start values, which is why the record is written under the
    // same flags as the loop.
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

    // No test for logged temperature is needed, as tStep stays 0 without it.
    if (tStep > 55) {
        if (m_counter > 1) {
            m_counter = 2;
            log(QStringLiteral("Temperature step is very big???. tStep = ") + QString::number(tStep, 'f', 2));
            return Outcome::NextAttempt;
        }
        log(QStringLiteral("Step is big, but continue anyway"));
    }
    // Unlike the temperature step, a large humidity step is passed over without a log line once
    // m_counter is down to 1.
    if (m_humidityLogged && hStep > 55 && m_counter > 1) {
        m_counter = std::min(m_counter, 2);
        log(QStringLiteral("Humidity step is very big???. tStep = ") + QString::number(hStep, 'f', 1));
        return Outcome::NextAttempt;
    }

    Graph_Information& ch1 = m_ds.Graph_Info.item(1);
    Graph_Information& ch2 = m_ds.Graph_Info.item(2);
    // The flags are settled from the readings that were kept, so a value removed by
    // dropFastReadings cannot raise an alarm.
    ch1.AlarmOccured = m_temperatureLogged && m_ds.iButton_Temp_Channel->Alarm_Enabled
                       && (tMax > ch1.AlarmHi || tMin < ch1.AlarmLo);
    ch2.AlarmOccured = m_humidityLogged && m_ds.iButton_RH_Channel->Alarm_Enabled
                       && (hMax > ch2.AlarmHi || hMin < ch2.AlarmLo);
    readReaderLog();
    return Outcome::Done;
}

void Download::startLogRead(qint32 missionCount)
{
    // Gives m_trace its value; the readers dereference it without a test, so this has to run
    // before they fill the trace.
    m_trace = TraceRecord::empty();
    m_trace->Trace_Serial_No = m_serial;
    m_record.rollover = false;
    m_record.loggerFull = false;
    m_record.missionCount = missionCount;
}

// A mission at a fast rate keeps no reading of its last few samples: the newest are dropped,
// the last reading moving back by as many sample intervals.
void Download::dropFastReadings(iButton_Log_Params_Class& p) const
{
    // The values themselves are not touched: the readers walk back from Readings - 1 and so never
    // reach the dropped tail. Dropping 3 of 100 readings at 10 seconds leaves 97 and moves the
    // last reading back by 30 seconds, while the start time stays where it was.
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
    // The text goes into the string of the current try, so the final message carries the problem
    // of the last try and not those of earlier ones.
    error += QStringLiteral("\r\n\r\n") + problem->text;
    // If the count was 100 and the logger has taken a sample since, the read reports 101 and fails
    // the check; with the state read again the next try expects 101. The start and programmed
    // times are then taken from this same state.
    m_mission = m_logger.missionState();
    missionCount = m_mission.missionSampleCount;
    return LogVerdict::Retry;
}

bool Download::setStartDelay(iButton_Log_Params_Class& p, double seconds)
{
    // On failure Delayed_Start_Secs keeps its earlier value, and the callers return Failed. The
    // field reaches about 68 years either way.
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
    // Six entries at most, stored under the keys "0" to "5": entry 9 becomes "0". A date of 0
    // marks an empty entry.
    for (int index = 9; index <= 14; ++index) {
        const std::optional<onewire::ReaderLogEntry> e = m_logger.readReaderLogEntry(index);
        if (!e || e->date == 0)
            break;
        m_ds.READERLOG.add(ReaderLogClass{e->date, e->name.trimmed()}, QString::number(index - 9));
    }
    // The hook is optional and is called even when no entry was found. It receives the record with
    // the statistics already filled in, so this stays the last step of a log read.
    if (buttonSeams().logRead)
        buttonSeams().logRead(m_record);
}

} // namespace kalvix::button::downloadsteps
