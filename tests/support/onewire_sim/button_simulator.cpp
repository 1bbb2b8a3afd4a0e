/*
 * Answers logger calls from one in-memory state: a sample count and two functions of the sample
 * index stand in for a recorded log. Sampling only raises the count; readings are worked out when
 * a log is read, from the oldest index the memory still holds up to the count. Setting changes and
 * clearing are refused while a mission runs, so a new issue has to stop the old one first. Faults
 * are looked up inside the calls they disturb, and the counted ones are used up there, so a
 * repeated call can succeed.
 */
#include "support/onewire_sim/button_simulator.h"

#include "platform/onewire/alarm_levels.h"
#include "shell/types/logger_types.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kalvix::test {

using namespace onewire;

// Latin-1 gives one byte per character, so cutting to the page size first keeps the padding length
// from going negative: "Cold store 4" is 12 characters and gets 20 blanks.
QByteArray buttonTextPage(const QString& text)
{
    QByteArray page = text.left(kPageSize).toLatin1();
    page.append(QByteArray(kPageSize - page.size(), ' '));
    return page;
}

QByteArray buttonDatePage(double day)
{
    // The seconds need all 32 unsigned bits: day 45000 is 3888000000, past the signed limit, and
    // is stored as bytes 231, 190, 44, 0. Days beyond about 49710 no longer fit.
    const quint32 seconds = quint32(std::llround(day * 86400.0));
    QByteArray page(kPageSize, '\0');
    page[0] = char(seconds >> 24);
    page[1] = char(seconds >> 16);
    page[2] = char(seconds >> 8);
    page[3] = char(seconds);
    return page;
}

ButtonSimulator::ButtonSimulator(int loggerType)
{
    m_state.loggerType = loggerType;
    m_state.pages[1] = buttonDatePage(45000.0);    // 15 Mar 2023
    m_state.pages[2] = buttonDatePage(45500.0);
    m_state.pages[3] = QByteArray(kPageSize, char(0xFF));
    m_state.pages[4] = buttonTextPage(QStringLiteral("Cold store 4"));
    m_state.pages[5] = buttonTextPage(QStringLiteral("Route B"));
    MissionSettings& s = m_state.settings;
    s.temperatureAlarmHigh = 30;
    s.temperatureAlarmLow = 2;
    s.humidityAlarmHigh = 80;
    s.humidityAlarmLow = 20;
    s.temperatureAlarmsEnabled = true;
    s.humidityLogging = loggerType == 19;
    s.humidityAlarmsEnabled = loggerType == 19;
}

float ButtonSimulator::quantiseTemperature(double value, int resolution)
{
    const double step = resolution == 1 ? 0.0625 : 0.5;
    return float(std::round(value / step) * step);
}

float ButtonSimulator::compensate(float temperature, float rawHumidity)
{
    const double rh = rawHumidity / (1.0546 - 0.00216 * temperature);
    return float(std::clamp(rh, 0.0, 100.0));
}

// The raw value may exceed 100, hence the higher clamp. A true 45 at 20 degrees is 45 x 1.0114 =
// 45.513, stored as 45.44 in steps of 0.64; compensate then gives about 44.93, so expectations
// must allow for the rounding.
float ButtonSimulator::rawHumidity(float temperature, float trueHumidity, int resolution)
{
    const double step = resolution == 1 ? 0.04 : 0.64;
    const double raw = trueHumidity * (1.0546 - 0.00216 * temperature);
    return float(std::round(std::clamp(raw, 0.0, 110.0) / step) * step);
}

int ButtonSimulator::memorySize() const
{
    const MissionSettings& s = m_state.settings;
    if (m_state.loggerType == 19)
        return buttonMemorySize(19, s.humidityResolution == 1, s.temperatureLogging, s.humidityLogging);
    return buttonMemorySize(m_state.loggerType, s.temperatureResolution == 1);
}

// With room for 2048 readings and 2050 samples taken, samples 0 and 1 are overwritten and the
// oldest held is 2. Until the memory wraps this is 0.
int ButtonSimulator::oldestHeldSample() const { return std::max(0, m_state.missionSamples - memorySize()); }

QVector<float> ButtonSimulator::stored(bool humidity, int oldest) const
{
    const MissionSettings& s = m_state.settings;
    // Type 11 gives half-degree readings whatever resolution the settings ask for.
    const int res = m_state.loggerType == 11 ? 0 : s.temperatureResolution;
    QVector<float> v;
    for (int i = std::max(0, oldest); i < m_state.missionSamples; ++i)
        v.append(humidity ? rawHumidity(float(m_state.temperature(i)), float(m_state.humidity(i)), s.humidityResolution)
                          : quantiseTemperature(m_state.temperature(i), res));
    return v;
}

QVector<float> ButtonSimulator::storedTemperatures() const { return stored(false, oldestHeldSample()); }

QVector<float> ButtonSimulator::storedHumidities() const { return stored(true, oldestHeldSample()); }

void ButtonSimulator::startMissionAt(double programmedTime, const MissionSettings& settings)
{
    m_state.settings = settings;
    // The finished mission's samples move to the running total before the count is zeroed. After
    // clearMemory the count is already 0, so nothing is added twice.
    m_state.samplesSinceNew += m_state.missionSamples;
    m_state.missionSamples = 0;
    m_state.programmedTime = programmedTime;
    m_state.running = true;
}

void ButtonSimulator::takeSamples(int count)
{
    if (!m_state.running)
        return;
    m_state.missionSamples += count;
    // Without rollover the button stops logging when its memory is full.
    if (!m_state.settings.rolloverEnabled && m_state.missionSamples >= memorySize()) {
        // Surplus samples are dropped: with room for 2048 and 2000 held, taking 100 more leaves
        // 2048, and the oldest held sample stays 0.
        m_state.missionSamples = memorySize();
        m_state.running = false;
    }
}

void ButtonSimulator::setAdapter(int adapterType, int port)
{
    m_state.adapterType = adapterType;
    m_state.adapterPort = port;
}

int ButtonSimulator::setUpAdapter()
{
    ++m_state.setUpCalls;
    return m_state.setUpStatus;
}

QString ButtonSimulator::serialNumber() { return m_state.buttonPresent ? m_state.serial : QString(); }

// Leaves out familyOverride and buttonPresent, so a faked family code does not change how alarm
// levels are rounded.
int ButtonSimulator::chipFamily() const
{
    const LoggerTypeInfo* t = loggerTypeInfo(m_state.loggerType);
    return t ? t->oneWireFamily : -1;
}

int ButtonSimulator::familyCode()
{
    if (m_state.familyOverride >= 0)
        return m_state.familyOverride;
    if (!m_state.buttonPresent)
        return 0xFF;
    const LoggerTypeInfo* t = loggerTypeInfo(m_state.loggerType);
    return t ? t->oneWireFamily : 0xFF;
}

std::optional<QByteArray> ButtonSimulator::readPage(int page)
{
    if (!m_state.buttonPresent || page < 1 || page > 5 || page == m_faults.unreadablePage)
        return std::nullopt;
    return m_state.pages[size_t(page)];
}

bool ButtonSimulator::writePage(int page, const QByteArray& data)
{
    // Pages 1 and 2 can be read but not written, and a write must bring exactly one full page; a
    // refused write leaves the page as it was.
    if (!m_state.buttonPresent || page < 3 || page > 5 || data.size() != kPageSize || page == m_faults.unwritablePage
        || m_state.cannotWritePages.count(page) || m_state.cannotDo.count(IssueStep::WritePage))
        return false;
    m_state.pages[size_t(page)] = data;
    return true;
}

std::optional<UserCalibration> ButtonSimulator::userCalibration()
{
    if (!m_state.buttonPresent)
        return std::nullopt;
    UserCalibration c = m_state.calibration;
    // The check result comes from calibrationCorrupt, not from the flag inside the stored record.
    c.checksumGood = !m_state.calibrationCorrupt;
    if (m_faults.badCalibrationReads > 0) {
        --m_faults.badCalibrationReads;
        c.checksumGood = false;
    }
    return c;
}

bool ButtonSimulator::setUserCalibration(const UserCalibration& calibration)
{
    if (m_state.cannotDo.count(IssueStep::UserCalibration))
        return false;
    // The drift and sign faults alter only the stored copy and the call still reports success, so
    // they show up only when the record is read back.
    m_state.calibration = calibration;
    m_state.calibration.temperatureGain += m_faults.calibrationGainDrift;
    if (m_faults.calibrationOffsetSignLost)
        m_state.calibration.temperatureOffset = -m_state.calibration.temperatureOffset;
    m_state.calibrationCorrupt = false;
    return true;
}

MissionState ButtonSimulator::missionState()
{
    MissionState m;
    m.running = m_state.running;
    m.loggingDisabled = !m_state.settings.temperatureLogging && !m_state.settings.humidityLogging;
    m.missionSampleCount = m_state.missionSamples;
    // samplesSinceNew leaves out the current mission: 15000 before it and 100 in it give 15100.
    // Clearing the memory does not change this sum.
    m.deviceSampleCount = m_state.samplesSinceNew + m_state.missionSamples;
    m.programmedTime = m_state.programmedTime;
    // Minutes become a fraction of a day: a delay of 90 gives 0.0625.
    m.startTime = m_state.programmedTime + m_state.settings.startDelayMinutes / 1440.0;
    return m;
}

bool ButtonSimulator::setMissionSettings(const MissionSettings& settings)
{
    if (m_state.running || m_state.cannotDo.count(IssueStep::MissionSettings))
        return false;
    m_state.settings = settings;
    MissionSettings& held = m_state.settings;
    const int family = chipFamily();
    // A level for which heldAlarmLevel gives no value is kept as asked.
    held.temperatureAlarmHigh = heldAlarmLevel(settings.temperatureAlarmHigh, family).value_or(settings.temperatureAlarmHigh);
    held.temperatureAlarmLow = heldAlarmLevel(settings.temperatureAlarmLow, family).value_or(settings.temperatureAlarmLow);
    return true;
}

bool ButtonSimulator::stopMission()
{
    if (m_state.cannotDo.count(IssueStep::StopMission))
        return false;
    if (m_faults.failStops > 0) {
        --m_faults.failStops;
        return false;
    }
    m_state.running = false;
    return true;
}

bool ButtonSimulator::clearMemory()
{
    if (m_faults.failClears > 0) {
        --m_faults.failClears;
        return false;
    }
    if (m_state.cannotDo.count(IssueStep::ClearMemory))
        return false;
    if (m_state.running)
        return false;
    m_state.samplesSinceNew += m_state.missionSamples;
    m_state.missionSamples = 0;
    return true;
}

bool ButtonSimulator::startMission()
{
    if (m_faults.failStarts > 0) {
        --m_faults.failStarts;
        return false;
    }
    if (m_state.cannotDo.count(IssueStep::StartMission))
        return false;
    startMissionAt(m_state.now, m_state.settings);
    return true;
}

std::optional<bool> ButtonSimulator::canDo(IssueStep step, int, int page)
{
    // Questions are counted from 1, so a failCanDoAt of 0 never matches. No answer is distinct
    // from false, which means the adapter cannot do the step.
    if (++m_canDoQuestions == m_faults.failCanDoAt)
        return std::nullopt;
    if (step == IssueStep::WritePage && (page < 3 || page > 5 || m_state.cannotWritePages.count(page)))
        return false;
    return m_state.cannotDo.count(step) == 0;
}

void ButtonSimulator::writeErrorFile()
{
    if (m_state.errorFilePath.isEmpty() || m_faults.errorFileLine.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_state.errorFilePath).absolutePath());
    QFile f(m_state.errorFilePath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(m_faults.errorFileLine.toUtf8() + "\r\n");
    // The line is dropped even if the file could not be opened, so it serves one failed read only.
    m_faults.errorFileLine.clear();
}

LogRead ButtonSimulator::readLog(bool humidity, const QString& company, int failureCode)
{
    (void)company;
    ++m_logReads;
    // Failed reads count too, and the serial changes at the start of the read that reaches the
    // number. The mission data stay the same.
    if (m_faults.swapSerialAfterLogReads > 0 && m_logReads >= m_faults.swapSerialAfterLogReads)
        m_state.serial = m_faults.otherSerial;
    if (m_faults.failLogReads > 0) {
        --m_faults.failLogReads;
        writeErrorFile();
        return {failureCode, {}};
    }
    LogRead r;
    // The count covers the whole mission, so after a wrap it exceeds the number of values: 2050
    // against 2048, say. An override also replaces the humidity offset.
    r.count = m_faults.logCountOverride >= 0 ? m_faults.logCountOverride
                                             : m_state.missionSamples + (humidity ? m_faults.humidityCountOffset : 0);
    // Asking for older samples has no effect while the oldest held is 0, because stored does not
    // go below sample 0.
    r.values = stored(humidity, oldestHeldSample() - m_faults.heldBeyondMemory);
    // A reference, so temperature and humidity reads use up separate counters. An attempt is spent
    // even when the chosen sample is not among the values.
    int& stepAttempts = humidity ? m_faults.humidityStepAttempts : m_faults.stepAttempts;
    if (stepAttempts > 0) {
        --stepAttempts;
        const int at = m_faults.stepAtSample - oldestHeldSample();
        if (at >= 0 && at < r.values.size())
            r.values[at] += 60.0f;
    }
    const int n = int(r.values.size());
    // Four reports in whole numbers, ending at the full size: 10 values give 2, 5, 7 and 10.
    for (int k = 1; k <= 4; ++k)
        reportProgress(n, 0, n * k / 4);
    return r;
}

LogRead ButtonSimulator::readTemperatureLog(const QString& company)
{
    return readLog(false, company, kLogReadFailed);
}

// Gives the same readings as readTemperatureLog; only the failure code differs.
LogRead ButtonSimulator::readBasicLog(const QString& company) { return readLog(false, company, kBasicLogReadFailed); }

LogRead ButtonSimulator::readHumidityLog() { return readLog(true, {}, kLogReadFailed); }

float ButtonSimulator::compensateHumidity(float temperature, float humidity) { return compensate(temperature, humidity); }

std::optional<ReaderLogEntry> ButtonSimulator::readReaderLogEntry(int index)
{
    // Noted before the checks, so refused and failed reads appear in the list as well.
    m_readerLogRead.append(index);
    if (index < 9 || index > 14 || index == m_faults.failReaderLogAt || !m_state.buttonPresent)
        return std::nullopt;
    return m_state.readerLog[size_t(index - 9)];
}

std::optional<float> ButtonSimulator::storableAlarmValue(double celsius)
{
    if (!m_state.buttonPresent)
        return std::nullopt;
    return storableAlarmLevel(celsius, chipFamily());
}

} // namespace kalvix::test
