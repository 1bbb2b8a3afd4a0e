// The serial logger's memory and mission: its blocks as it answers them, its clock, and the
// readings of the mission it logs, as the simulator's commands find and change them.
#include "support/serial_sim/logger_simulator.h"

#include "serial/blocks/config_blocks.h"
#include "serial/logger_constants.h"
#include "support/serial_sim/logger_simulator_wire.h"

#include <QDateTime>

#include <cmath>

namespace kalvix::test {

using namespace loggerwire;

namespace {

// Writes exactly width bytes, cutting longer text and padding shorter text with spaces, so b must
// already hold at + width bytes.
void putText(QByteArray& b, int at, int width, const QString& text)
{
    const QByteArray t = text.toLatin1().left(width);
    for (int k = 0; k < width; ++k)
        b[at + k] = k < t.size() ? t[k] : ' ';
}

// Seconds from 30 December 1899 to the start of the day: 1 January 1900 is 2 days, 172800. An
// invalid date gives 0.
quint32 secondsOf(const QDate& d) { return d.isValid() ? quint32(QDate(1899, 12, 30).daysTo(d) * 86400) : 0; }

bool isDelayedStartType(int t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }

} // namespace

// Takes the date and time as t shows them, with no change of time zone, and drops the
// milliseconds. The count fits 32 bits until early February 2036.
quint32 LoggerSimulator::toLoggerSeconds(const QDateTime& t)
{
    return quint32(QDate(1899, 12, 30).daysTo(t.date()) * 86400 + t.time().msecsSinceStartOfDay() / 1000);
}

QString LoggerSimulator::identityOf(int type)
{
    switch (type) {
    case 1: return QStringLiteral("VORN-K BRANVEL - V");
    case 2: return QStringLiteral("Kestraven-QM460-v2--");
    case 3: return QStringLiteral("Kestraven-QM461-v1--");
    case 4: return QStringLiteral("Kestraven-QM461-v2--");
    case 5: return QStringLiteral("Kestraven-QM340-v1--");
    case 6: return QStringLiteral("Kestraven-QM341-v1--");
    case 7: return QStringLiteral("Kestraven-QM350-v1--");
    case 8: return QStringLiteral("Kestraven-QM350-v2--");
    case 9: return QStringLiteral("Kestraven-QM340i-V01");
    case 10: return QStringLiteral("Kestraven-QM341i-V01");
    case 14: return QStringLiteral("Kestraven-QM340V01--");
    case 15: return QStringLiteral("Kestraven-QM341V01--");
    case 16: return QStringLiteral("Kestraven-QM340V10--");
    case 17: return QStringLiteral("Kestraven-QM341V10--");
    default: return QStringLiteral("Kestraven-QM999-v9--");
    }
}

LoggerSimulator::LoggerSimulator(int loggerType)
{
    SimLoggerState& s = m_state;
    s.type = loggerType;
    s.identity = identityOf(loggerType);
    s.ownerManifest = QByteArray(64, char(0xFF));
    m_manualNow = toLoggerSeconds(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
    s.issueTime = m_manualNow;
    s.firstUseSeconds = secondsOf(QDate(2025, 7, 1));
    switch (loggerType) {
    case 1: case 2: s.logCapacity = 1948; break;
    case 5: case 9: case 14: case 16: s.logCapacity = 2048; break;
    case 7: case 8: s.logCapacity = 8192; break;
    default: s.logCapacity = 16384; break;
    }
    // The sine keeps the values between 0.2 and 0.8 of full, 4 to 16 for type 9, which stays
    // inside the range encodeSample can express for these types.
    if (loggerType >= 9)
        s.profile = [t = loggerType](int i) {
            const double full = (t == 9 || t == 10) ? 20.0 : (t == 14 || t == 15) ? 1.0 : 10.0;
            return full * (0.5 + 0.3 * std::sin(i / 10.0));
        };
    else
        s.profile = [](int i) { return 4.0 + 3.0 * std::sin(i / 12.0) + 0.0625 * (i % 3); };

    // Eleven coefficients fill bytes 0 to 43. The two floats after them are the ends of the scale
    // encodeSample reads back from offsets 44 and 48, so they must differ. The name's 12
    // characters end exactly at byte 63; a longer one would run past the block.
    if (loggerType >= 5 && loggerType <= 8) {
        static const double c[11] = {192.742991, -0.509166372, 0.00112974188, -1.6904481e-6, 1.65370346e-9,
                                     -1.07141877e-12, 4.61381287e-16, -1.30228721e-19, 2.30903897e-23,
                                     -2.32740648e-27, 1.01477003e-31};
        s.thermistorBlock = QByteArray(64, '\0');
        for (int k = 0; k < 11; ++k)
            putFloat(s.thermistorBlock, 4 * k, float(c[k]), false);
        putFloat(s.thermistorBlock, 44, -100.0f, false);
        putFloat(s.thermistorBlock, 48, 1700.0f, false);
        const QByteArray name("IN-K010KC214");
        for (int k = 0; k < name.size(); ++k)
            s.thermistorBlock[52 + k] = name[k];
    }
    if (loggerType >= 9) {
        s.engineeringBlock = QByteArray(32, '\0');
        putFloat(s.engineeringBlock, 0, -25.0f, true);
        putFloat(s.engineeringBlock, 4, 6.25f, true);
        putText(s.engineeringBlock, 8, 5, QStringLiteral("%"));
        putText(s.engineeringBlock, 13, 18, QStringLiteral("Tank level"));
    }
    // Comes last because the default configuration copies the type, issue time and log capacity
    // set above.
    s.config = defaultConfig();
}

quint32 LoggerSimulator::now() const { return m_clockSource ? m_clockSource() : m_manualNow; }

// The size of the result, 81 bytes for types 1 and 2 and 480 for the others, is what
// writeConfigMission and applyConfigToMission later tell the layout by.
QByteArray LoggerSimulator::defaultConfig() const
{
    const SimLoggerState& s = m_state;
    if (s.type == 1 || s.type == 2) {
        QByteArray b(81, '\0');
        b[0] = char(s.intervalSeconds / 60);
        putU32(b, 1, s.issueTime, false);
        putText(b, 5, 35, QStringLiteral("Simulated logger"));
        putText(b, 40, 32, QStringLiteral("Cold room 3"));
        // Levels in the same encoding the issue writes, so a read-back compares exactly.
        const serial::Level81Bytes high = *serial::encodeAlarmLevel81(25.5);
        const serial::Level81Bytes low = *serial::encodeAlarmLevel81(2.0);
        b[72] = char(high.fraction);
        b[73] = char(high.integer);
        b[74] = char(2);
        b[76] = char(low.fraction);
        b[77] = char(low.integer);
        b[78] = char(3);
        b[80] = char(0x81);
        return b;
    }
    QByteArray b(480, ' ');
    putU32(b, 0, s.intervalSeconds, false);
    putU32(b, 4, s.delaySeconds, false);
    putU32(b, 8, s.issueTime, false);
    putFloat(b, 12, 25.0f, false);
    putFloat(b, 16, 2.0f, false);
    b[20] = char(2);
    b[21] = char(3);
    putU32(b, 22, quint32(s.customerTag), false);
    // Stored low byte first: 8192 gives 0x00, 0x20. Type 3 stores 0, and applyConfigToMission
    // gives that type its capacity without reading the field.
    const int logSize = s.type == 3 ? 0 : std::min(s.logCapacity, 16384);
    b[26] = char(logSize & 0xFF);
    b[27] = char(logSize >> 8);
    b[28] = char(s.type == 3 ? 0 : 150);
    b[29] = char(250);
    // The four texts lie end to end, at 30, 94, 158 and 222, and the last ends at 222 + 258 = 480,
    // the end of the block.
    putText(b, 30, 64, QStringLiteral("Simulated logger"));
    putText(b, 94, 64, QStringLiteral("Cold room 3"));
    putText(b, 158, 64, QString());
    putText(b, 222, 258, QStringLiteral("Fourth manifest"));
    return b;
}

// Copies the mission's times into the configuration held, leaving its other bytes alone, so that a
// host reading it back sees the mission that runs. A configuration of neither size is left as it
// is.
void LoggerSimulator::writeConfigMission()
{
    SimLoggerState& s = m_state;
    if (s.config.size() == 81) {
        // An interval of 30 s would divide to 0, which applyConfigToMission reads as 15 minutes,
        // so the byte is kept at 1 or more.
        s.config[0] = char(std::clamp<quint32>(s.intervalSeconds / 60, 1, 255));
        putU32(s.config, 1, s.issueTime, false);
    } else if (s.config.size() == 480) {
        putU32(s.config, 0, s.intervalSeconds, false);
        putU32(s.config, 4, s.delaySeconds, false);
        putU32(s.config, 8, s.issueTime, false);
    }
}

// The way back from writeConfigMission: the configuration's bytes become the mission's state. With
// any size other than 81 or 480 the mission keeps what it had.
void LoggerSimulator::applyConfigToMission()
{
    SimLoggerState& s = m_state;
    if (s.config.size() == 81) {
        // Read as unsigned, since an interval of 200 minutes would be negative where char is
        // signed.
        const int minutes = quint8(s.config[0]);
        s.intervalSeconds = quint32(minutes == 0 ? 15 : minutes) * 60;
        s.issueTime = getU32(s.config, 1, false);
        s.delaySeconds = 0;
        s.logCapacity = 1948;
        return;
    }
    if (s.config.size() != 480)
        return;
    s.intervalSeconds = std::max<quint32>(1, getU32(s.config, 0, false));
    s.delaySeconds = isDelayedStartType(s.type) ? getU32(s.config, 4, false) : 0;
    s.issueTime = getU32(s.config, 8, false);
    const int logSize = quint8(s.config[26]) | (quint8(s.config[27]) << 8);
    // Some types have a fixed capacity whatever the field says. For the others it is held in
    // range: a field of 0 gives 1 reading, and 40000 gives 16384, or 8192 for types 7 and 8.
    switch (s.type) {
    case 3: s.logCapacity = 16384; break;
    case 5: case 9: case 14: case 16: s.logCapacity = 2048; break;
    case 7: case 8: s.logCapacity = std::clamp(logSize, 1, 8192); break;
    default: s.logCapacity = std::clamp(logSize, 1, 16384); break;
    }
    s.customerTag = qint32(getU32(s.config, 22, false));
}

// Sets the issue time back so that count readings have been logged by now. With 10 readings at 60
// s and a delay of 120 s it lies 720 s back; readingCount takes off the delay and gets 600 / 60 =
// 10. Unless the mission is stopped, more readings come as the clock moves on.
void LoggerSimulator::preloadMission(int count, quint32 intervalSeconds, quint32 delaySeconds)
{
    SimLoggerState& s = m_state;
    s.intervalSeconds = intervalSeconds;
    s.delaySeconds = isDelayedStartType(s.type) ? delaySeconds : 0;
    s.issueTime = now() - s.delaySeconds - quint32(count) * intervalSeconds;
    s.mission = SimMission::Logging;
    s.passCodeSet = true;
    writeConfigMission();
    if (s.config.size() == 480) {
        const int logSize = std::max(count, std::min(s.logCapacity, 16384));
        if (s.type != 3) {
            s.config[26] = char(logSize & 0xFF);
            s.config[27] = char(logSize >> 8);
        }
        s.logCapacity = std::max(s.logCapacity, count);
    }
    // Otherwise readingCount would cut the preloaded readings at the type's capacity: 3000 asked
    // of a type with 2048 would count as 2048.
    s.logCapacity = std::max(s.logCapacity, count);
}

// Uses an empty preload to set the interval and delay, then moves the issue time from now - delay
// to now, so the whole delay still lies ahead. A type without delayed start logs at once.
void LoggerSimulator::issueWithDelayedStart(quint32 intervalSeconds, quint32 delaySeconds)
{
    preloadMission(0, intervalSeconds, delaySeconds);
    m_state.issueTime = now();
    // Needed again: preloadMission wrote the configuration with the earlier issue time.
    writeConfigMission();
}

// Only a stop is taken from the stored mission; whether it is delayed or logging follows from the
// clock. At exactly issue time plus delay it is logging.
SimMission LoggerSimulator::missionNow() const
{
    const SimLoggerState& s = m_state;
    if (s.mission == SimMission::Stopped)
        return SimMission::Stopped;
    if (qint64(now()) < qint64(s.issueTime) + s.delaySeconds)
        return SimMission::Delayed;
    return SimMission::Logging;
}

// The first reading comes a full interval after the start: at 60 s, 59 s elapsed gives 0 and 150 s
// gives 2. A full log stops growing rather than wrapping round.
int LoggerSimulator::readingCount() const
{
    const SimLoggerState& s = m_state;
    if (s.mission == SimMission::Stopped)
        return s.frozenReadings;
    // Signed 64-bit arithmetic makes a clock still before the start give a negative number, not a
    // huge unsigned one.
    const qint64 elapsed = qint64(now()) - qint64(s.issueTime) - s.delaySeconds;
    if (elapsed <= 0 || s.intervalSeconds == 0)
        return 0;
    return int(std::min<qint64>(elapsed / s.intervalSeconds, s.logCapacity));
}

double LoggerSimulator::readingValue(int i) const { return m_state.profile ? m_state.profile(i) : 20.0; }

// Must agree with the number of bytes encodeSample appends for the type.
int LoggerSimulator::sampleSize() const
{
    const int t = m_state.type;
    return (t == 1 || t == 7 || t == 8) ? 4 : 2;
}

QByteArray LoggerSimulator::encodeSample(double value) const
{
    const SimLoggerState& s = m_state;
    const int t = s.type;
    QByteArray out;
    auto word = [&out](quint16 w) {
        out.append(char(w & 0xFF));
        out.append(char(w >> 8));
    };
    // Sets or clears bit 15 so that it and bits 0 to 12 together hold an odd number of ones; bits
    // 13 and 14 are not counted. 0x0140 has two ones and becomes 0x8140, while 0x0150 has three
    // and stays.
    auto withParity = [](quint16 w) {
        const int ones = std::popcount(unsigned(w & 0x1FFF));
        return quint16((ones % 2 == 0) ? (w | 0x8000) : (w & 0x7FFF));
    };
    // Maps the thermistor block's range onto 0 to 32767. From -100 to 1700, 21.5 is 121.5 / 1800
    // of the way, which gives 2212.
    auto scaled = [&s](double v) {
        float low = -100.0f;
        float high = 1700.0f;
        if (s.thermistorBlock.size() == 64) {
            low = std::bit_cast<float>(getU32(s.thermistorBlock, 44, false));
            high = std::bit_cast<float>(getU32(s.thermistorBlock, 48, false));
        }
        const double w = std::round((v - low) / double(high - low) * 32767.0);
        return quint16(std::clamp(w, 0.0, 32767.0));
    };
    if (t == 1) {
        // Type 1 sends two 14-bit counts, high byte first, and the temperature lies in the ratio
        // of a to b. A real value keeps a between 1 and 16383; NaN leaves it 0 and sets the top
        // bit of the first byte.
        const quint16 b = 400;
        quint16 a = 0;
        if (!std::isnan(value)) {
            const double ratio = std::exp(double(s.constant2) / (value + 273.15) + double(s.constant1));
            a = quint16(std::clamp(std::round(b * ratio), 1.0, 16383.0));
        }
        out.append(char(((a >> 8) & 0x3F) | (std::isnan(value) ? 0x80 : 0)));
        out.append(char(a & 0xFF));
        out.append(char((b >> 8) & 0x3F));
        out.append(char(b & 0xFF));
        return out;
    }
    if (t >= 2 && t <= 4) {
        if (std::isnan(value)) {
            // Bit 14 lies outside the 12 bits of a temperature, so no real value can produce this
            // word.
            word(withParity(0x4000));
            return out;
        }
        // The decoder adds the calibration offset; the logger keeps the raw sensor value.
        const double raw = value - double(s.calibrationOffset);
        // Sixteenths of a degree in 12-bit two's complement: -0.5 is -8, kept as 0xFF8. The
        // clamp's ends are -2048 and 2047, the limits of 12 bits.
        const qint32 c = qint32(std::lround(std::clamp(raw, -128.0, 127.9375) * 16.0)) & 0x0FFF;
        word(withParity(quint16(c)));
        return out;
    }
    if (t >= 5 && t <= 8) {
        word(scaled(value));
        if (t == 7 || t == 8)
            word(withParity(scaled(21.5)));
        return out;
    }
    // The value that gives the highest count, 65535; anything above it gives that count too. For
    // type 9, 11.0 is half of 22 and gives 32768.
    double full = 22.0;
    if (t == 14 || t == 15)
        full = 1.5;
    else if (t == 16 || t == 17)
        full = 11.0;
    word(quint16(std::clamp(std::round(value / full * 65535.0), 0.0, 65535.0)));
    return out;
}

// Encodes the readings afresh at each call, so the bytes follow the clock, the profile and the
// calibration offset; a stop freezes only their number.
QByteArray LoggerSimulator::sampleBytes() const
{
    QByteArray out;
    const int n = readingCount();
    out.reserve(n * sampleSize());
    for (int i = 0; i < n; ++i)
        out.append(encodeSample(readingValue(i)));
    return out;
}

// Type 1 counts bytes, high byte first; the others count 16-bit words, low byte first. For 300
// readings type 1 sends 1200 as 0x04, 0xB0, and type 7, with two words a reading, sends 600 as
// 0x58, 0x02. Bytes not set keep the filler value.
QByteArray LoggerSimulator::downloadHeader() const
{
    const SimLoggerState& s = m_state;
    const int n = readingCount();
    const int entries = int(s.readerLog.size());
    const quint8 u = serial::kUnusedHeaderByte;
    if (s.type == 1) {
        QByteArray h(5, char(u));
        const int sampleBytesCount = n * 4;
        h[1] = char(sampleBytesCount >> 8);
        h[2] = char(sampleBytesCount & 0xFF);
        h[3] = char((entries * 32) >> 8);
        h[4] = char((entries * 32) & 0xFF);
        return h;
    }
    const bool twelve = s.type >= 3;
    QByteArray h(twelve ? 12 : 10, char(u));
    const int count = (s.type == 7 || s.type == 8) ? n * 2 : n;
    h[1] = char(count & 0xFF);
    h[2] = char(count >> 8);
    h[3] = char(entries);
    if (twelve) {
        // The low 8 bits of the sum of the sample bytes. It matches the samples sent later only
        // while the readings stay the same.
        unsigned sum = 0;
        for (char c : sampleBytes())
            sum += quint8(c);
        h[10] = char(sum & 0xFF);
    }
    return h;
}

QByteArray LoggerSimulator::identityReply() const
{
    const SimLoggerState& s = m_state;
    if (s.type == 1) {
        QByteArray b(25, '\0');
        b[0] = char(s.hardwareNumber >> 8);
        b[1] = char(s.hardwareNumber & 0xFF);
        b[2] = char(s.softwareNumber >> 8);
        b[3] = char(s.softwareNumber & 0xFF);
        putText(b, 4, 18, s.identity);
        return b;
    }
    QByteArray b(20, ' ');
    putText(b, 0, 20, s.identity);
    return b;
}

QByteArray LoggerSimulator::factoryBlock() const
{
    const SimLoggerState& s = m_state;
    if (s.type == 1) {
        QByteArray b(12, '\0');
        b[0] = char(s.serialPart1 >> 8);
        b[1] = char(s.serialPart1 & 0xFF);
        b[2] = char(s.serialPart2 >> 8);
        b[3] = char(s.serialPart2 & 0xFF);
        b[5] = char(s.manufactureDate.day());
        b[6] = char(s.manufactureDate.month());
        b[7] = char(s.manufactureDate.year() % 100);
        // A delayed mission is reported as 6, like one that logs. The flags are added above these
        // bits: 6 with the watchdog flag is 14.
        const int state = missionNow() == SimMission::Stopped ? 5 : 6;
        b[10] = char(state | (s.watchdogFlag ? 0x08 : 0) | (s.errorFlag ? 0x10 : 0));
        return b;
    }
    QByteArray b(32, '\0');
    putText(b, 0, 12, s.serialNumber);
    putU32(b, 12, secondsOf(s.manufactureDate), false);
    putText(b, 16, 8, s.hardwareVersion);
    putText(b, 24, 8, s.softwareVersion);
    return b;
}

QByteArray LoggerSimulator::calibrationBlock() const
{
    const SimLoggerState& s = m_state;
    if (s.type == 1) {
        QByteArray b(27, '\0');
        putFloat(b, 0, s.constant1, false);
        putFloat(b, 4, s.constant2, false);
        putU32(b, 12, secondsOf(s.calibrationDate), false);
        // Six decimal digits, two to a byte: 123456 becomes 0x12, 0x34, 0x56. A higher counter
        // keeps its last six digits.
        const quint32 c = s.calibrationCounter % 1000000;
        const int digits[6] = {int(c / 100000), int(c / 10000 % 10), int(c / 1000 % 10), int(c / 100 % 10),
                               int(c / 10 % 10), int(c % 10)};
        for (int k = 0; k < 3; ++k)
            b[24 + k] = char((digits[2 * k] << 4) | digits[2 * k + 1]);
        return b;
    }
    QByteArray b(14, '\0');
    putFloat(b, 0, s.calibrationOffset, true);
    putFloat(b, 4, s.calibrationGain, true);
    putU32(b, 8, secondsOf(s.calibrationDate), false);
    b[12] = char((s.type == 3 || s.type == 4) && s.highSecurity ? 1 : 0);
    // Sums the 13 bytes before the check byte, so every field must be in place by now.
    unsigned sum = 0;
    for (int k = 0; k < 13; ++k)
        sum += quint8(b[k]);
    quint8 check = quint8((sum + serial::kCalibrationCheckAddend) & 0xFF);
    // One more than the right value, wrapping at 255, so it can never match by chance.
    if (s.corruptCalibrationCheck)
        check = quint8(check + 1);
    b[13] = char(check);
    return b;
}

void LoggerSimulator::startMission()
{
    SimLoggerState& s = m_state;
    applyConfigToMission();
    // Follows applyConfigToMission, which overwrites the issue time; a configuration that leaves
    // it 0 starts the mission now.
    s.issueTime = s.issueTime == 0 ? now() : s.issueTime;
    s.mission = SimMission::Logging;
    s.frozenReadings = 0;
}

void LoggerSimulator::stopMission()
{
    SimLoggerState& s = m_state;
    // Counted before the state changes, since readingCount returns frozenReadings itself once the
    // mission is stopped.
    s.frozenReadings = readingCount();
    s.mission = SimMission::Stopped;
}

} // namespace kalvix::test
