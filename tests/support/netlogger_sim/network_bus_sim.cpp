/*
 * Simulates a bus of loggers whose missions advance by the clock alone: nothing ticks, and no
 * readings are stored. A call first goes through begin, which applies injected faults, finds the
 * logger and brings its state up to date; changes to a logger's records then have to pass
 * writable. How many readings exist follows from start time, interval and state, and their values
 * from simChannelValue, a fixed curve over time, so a dump and a realtime read agree about the
 * same moment. Callbacks run synchronously inside the call that raises them, and there is no
 * locking here.
 */
#include "support/netlogger_sim/network_bus_sim.h"

#include "datafiles/multichannel/channel_scaling.h"
#include "platform/netlogger/reading_codec.h"
#include "shell/ole_date.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace kalvix::test {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Time between stored readings: 10 s samples with a multiplier of 6 give 60 s. Both factors are at
// least 1, so callers can divide by the result.
double intervalSeconds(const SimNetLogger& l)
{
    return double(std::max(1, l.setup.sampleSeconds)) * double(std::max<quint8>(1, l.setup.storeMultiplier));
}

// The raw count a logger keeps for a channel's value.
qint32 rawOf(const SimNetLogger& l, int channel, double value)
{
    // Channel 9 keeps a plain count from 0 to 65535 and does not go through the reading codec.
    if (channel == 9)
        return qint32(std::clamp(std::lround(value), 0L, 65535L));
    // Channels 1 and 3 use this fixed input type, 2 and 4 the one below; only channels from 5 up
    // take theirs from the logger's channel record.
    qint32 type = 6;
    qint32 lin = 0;
    if (channel == 2 || channel == 4)
        type = 8;
    else if (channel >= 5) {
        const int u = NetworkChannelRecord::universal(channel);
        type = l.channels.inputType.at(size_t(u));
        lin = l.channels.linearisation.at(size_t(u));
    }
    // A value the codec cannot encode is kept as 0.
    return Encode_Reading(float(value), type, lin).value_or(0);
}

bool beyondAlarm(const SimNetLogger& l, int channel, double value)
{
    // Channel 9 has no alarm, and a disabled channel never raises one.
    if (channel > 8 || !l.channels.channelEnabled(channel))
        return false;
    const size_t s = size_t(NetworkChannelRecord::slot(channel));
    if (!l.channels.alarmEnabled.at(s))
        return false;
    const HighLow& a = l.channels.alarm.at(s);
    // A value exactly on a limit is still inside.
    return value > a.high || value < a.low;
}

} // namespace

// Gives a logger with all channels on and a complete set-up, but starts no mission; startMission
// or startLogging does that.
SimNetLogger makeSimLogger(const QString& serial)
{
    SimNetLogger l;
    l.serial = serial;
    NetworkChannelRecord& c = l.channels;
    c.enabled.fill(true);
    c.inputType = {3, 0, 4, 7};
    c.linearisation = {0, 0, 9, 2};
    c.temperatureUnits = 0;
    c.shownOnDisplay.fill(true);
    c.engLow = {0, 0, 0, 0};
    c.engHigh = {100, 10, 100, 100};
    c.scalingEnabled = {true, false, false, false};
    c.customIcon = {4, 1, 2, 2};
    c.ch9EngHigh = 100;
    c.ch9EngLow = 0;
    // Limits are 95 and 5 for channels 2 and 4, 500 and -50 for 5 to 8, 40 and -20 for 1 and 3.
    // The simulated curves of channels 1 to 4 stay inside them, so a test that wants an alarm
    // there has to narrow the limits.
    for (int ch = 1; ch <= 8; ++ch) {
        const size_t s = size_t(NetworkChannelRecord::slot(ch));
        const bool humidity = ch == 2 || ch == 4;
        c.alarm.at(s) = humidity ? HighLow{95, 5} : HighLow{ch >= 5 ? 500.0f : 40.0f, ch >= 5 ? -50.0f : -20.0f};
        c.trigger.at(s) = c.alarm.at(s);
        c.alarmTime.at(s) = 1;
    }
    c.identity = {QStringLiteral("Flow"), QStringLiteral("Level"), QStringLiteral("Oven RTD"),
                  QStringLiteral("Kiln TC"), QStringLiteral("Room"), QStringLiteral("Room RH"),
                  QStringLiteral("Outside"), QStringLiteral("Outside RH"), QStringLiteral("Pulses")};
    c.scaledUnits = {QStringLiteral("l/min"), QString(), QString(), QString(), QStringLiteral("Hz")};

    // A sample every 10 s, their average stored every sixth (a reading a minute): a set-up the
    // configuration window shows and an issue writes back as it is. A point log stores every
    // sample, so a multiplier above 1 goes with an averaging, minimum or maximum log only.
    l.setup.sampleSeconds = 10;
    l.setup.storeMultiplier = 6;
    l.setup.logType = 1;
    l.setup.scanSeconds = 8;
    // At a reading a minute this lasts just under 30 days (43000 / 1440 = 29.9).
    l.setup.logSize = 43000;
    l.setup.location = QStringLiteral("Laboratory");

    l.hardware = {0, true, true, true, true, true, true, 0, false};
    for (size_t i = 0; i < 9; ++i)
        l.userCal.gain.at(i) = 1;
    // Shifts the curves by a part of a cycle from 0 to 0.999 taken from the serial, so loggers
    // usually differ while one serial keeps its curve.
    l.curvePhase = double(qHash(serial) % 1000) / 1000.0;
    return l;
}

// Depends only on the logger's settings, the channel and the time, so asking twice gives the same
// value.
double simChannelValue(const SimNetLogger& l, int channel, double day)
{
    const double p = l.curvePhase * kTwoPi;
    const double slow = std::sin(kTwoPi * day * 4 + p);   // a six-hour cycle
    switch (channel) {
    case 1: return 21 + 3 * slow;
    // A cosine, a quarter cycle away from channel 1: humidity passes its middle value of 45 when
    // that temperature is at its peak.
    case 2: return 45 + 10 * std::cos(kTwoPi * day * 4 + p);
    case 3: return 4 + 1.5 * slow;
    case 4: return 55 + 8 * slow;
    case 9: return 1000 + 800 * slow;
    default: break;
    }
    const int u = NetworkChannelRecord::universal(channel);
    const qint32 type = l.channels.inputType.at(size_t(u));
    const qint32 lin = l.channels.linearisation.at(size_t(u));
    // Stays between 0.15 and 0.85, so the values below keep clear of both ends of an input's
    // range. Adding the channel number shifts the inputs against each other.
    const double f = 0.5 + 0.35 * std::sin(kTwoPi * day * 4 + p + channel);
    switch (type) {
    case 0: case 1: case 2: case 3: case 5: {
        const multichannel::ElectricalRange r = multichannel::inputRange(channel, type);
        return r.low + (r.high - r.low) * f;
    }
    // With f from 0.15 to 0.85 this gives 103 to 117 for linearisation 12 and 14.5 to 35.5 for the
    // others.
    case 4: case 9: return lin == 12 ? 100 + 20 * f : 10 + 30 * f;
    case 6: return 15 + 20 * f;
    case 7: return lin == 22 ? 0.5 + 2 * f : 100 + 200 * f;
    case 8: return 30 + 40 * f;
    default: return 0.5;
    }
}

double SimulatedNetworkBus::now() const
{
    // A clock set by the test takes precedence, which makes states and reading counts repeatable.
    return m_now ? m_now() : oledate::fromDateTime(QDateTime::currentDateTime());
}

// Faults queue up in the order they are added. An empty serial or op matches any, and a times of 0
// or less keeps the fault for good.
void SimulatedNetworkBus::injectFault(const QString& serial, const QString& op, qint32 status, int times)
{
    m_faults << Fault{serial, op, status, times};
}

// The first matching entry decides. With times 2, two calls get its status and the third goes on
// to the next match. An entry with kStatusOk lets its calls through and so delays the faults
// behind it.
qint32 SimulatedNetworkBus::faultFor(const QString& serial, const QString& op)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault& f = m_faults[i];
        if ((!f.serial.isEmpty() && f.serial != serial) || (!f.op.isEmpty() && f.op != op))
            continue;
        // Copied first, because removeAt below invalidates the reference f.
        const qint32 status = f.status;
        if (f.times > 0 && --f.times == 0)
            m_faults.removeAt(i);
        return status;
    }
    return kStatusOk;
}

void SimulatedNetworkBus::plug(SimNetLogger logger)
{
    // Keeps serials unique: a logger with the same serial is replaced, and onListChanged is then
    // called twice.
    unplug(logger.serial);
    m_loggers << std::move(logger);
    if (onListChanged)
        onListChanged();
}

bool SimulatedNetworkBus::unplug(const QString& serial)
{
    const auto n = m_loggers.removeIf([&](const SimNetLogger& l) { return l.serial == serial; });
    if (n && onListChanged)
        onListChanged();
    return n > 0;
}

// The pointer leads into the list, so it is good only until the next plug or unplug.
SimNetLogger* SimulatedNetworkBus::logger(const QString& serial)
{
    for (SimNetLogger& l : m_loggers)
        if (l.serial == serial)
            return &l;
    return nullptr;
}

QStringList SimulatedNetworkBus::serials() const
{
    QStringList out;
    for (const SimNetLogger& l : m_loggers)
        out << l.serial;
    return out;
}

// Sets the mission up directly, without faults or pass-code, and ignores an unknown serial.
void SimulatedNetworkBus::startMission(const QString& serial, double startDay)
{
    if (SimNetLogger* l = logger(serial)) {
        l->startTime = startDay;
        // A mission placed in the past counts as issued at its start, one that starts later as
        // issued now.
        l->issueTime = std::min(startDay, now());
        l->frozenReadings = 0;
        l->alarmStates.fill(0);
        l->state = startDay > now() ? kStateTrigger : kStateLogging;
        // A start far enough back fills the log at once: 40 days at a reading a minute is more
        // than 43000, so a log that does not wrap is already full here.
        advance(*l);
    }
}

qint32 SimulatedNetworkBus::readingsNow(const SimNetLogger& l) const
{
    switch (l.state) {
    case kStateLogging:
    case kStateMonitor: {
        // Day values carry rounding below a millisecond; the logger's clock counts whole ones.
        const double elapsed = std::round((now() - l.startTime) * 86400000.0) / 1000.0;
        if (elapsed < 0)
            return 0;
        // The first reading falls on the start itself, hence the + 1: 125 s into a mission with a
        // 60 s interval there are 3. The small addend keeps an exact multiple from being rounded
        // down to the interval before.
        const double n = std::floor(elapsed / intervalSeconds(l) + 1e-9) + 1;
        // Limited before the cast, since converting a larger double to qint32 is undefined.
        return qint32(std::min(n, 2147483647.0));
    }
    // These states no longer follow the clock. Whoever enters one must set frozenReadings.
    case kStateNap:
    case kStateCalibrate:
    case kStateFull: return l.frozenReadings;
    default: return 0;
    }
}

void SimulatedNetworkBus::advance(SimNetLogger& l) const
{
    // A start time of 0 marks a logger waiting for a trigger event, which the clock must not
    // start.
    if (l.state == kStateTrigger && l.startTime > 0 && l.startTime <= now())
        l.state = kStateLogging;
    // Comes after the step above, so one call can take a logger from waiting through logging to
    // full. A wrapping log never fills and goes on counting.
    if ((l.state == kStateLogging || l.state == kStateMonitor) && !l.setup.wrapWhenFull
        && readingsNow(l) >= l.setup.logSize) {
        l.frozenReadings = l.setup.logSize;
        l.state = l.setup.stopWhenFull ? kStateNap : kStateFull;
    }
}

// Returns a logger with kStatusOk, or null with the reason in status. Faults come before the
// lookup, so they also work for a serial that is not plugged in.
SimNetLogger* SimulatedNetworkBus::begin(const QString& serial, const char* op, qint32& status)
{
    status = faultFor(serial, QLatin1String(op));
    if (status != kStatusOk)
        return nullptr;
    SimNetLogger* l = logger(serial);
    if (!l) {
        status = kStatusDeviceNotFound;
        return nullptr;
    }
    advance(*l);
    return l;
}

bool SimulatedNetworkBus::writable(SimNetLogger& l, qint32& status) const
{
    // A pass-code of 0 means no protection. status is changed only on refusal, so callers can
    // return it either way.
    if (l.passCode != 0 && !l.unlocked) {
        status = kStatusInvalidPassCode;
        return false;
    }
    return true;
}

qint32 SimulatedNetworkBus::readType(const QString& s, std::array<quint8, 6>& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Type", st);
    if (!l)
        return st;
    // Shorter type bytes are filled up with spaces, longer ones cut at six. On failure the
    // caller's array is left untouched.
    for (size_t i = 0; i < 6; ++i)
        out[i] = quint8(i < size_t(l->typeBytes.size()) ? l->typeBytes.at(qsizetype(i)) : ' ');
    return kStatusOk;
}

qint32 SimulatedNetworkBus::readVersion(const QString& s, std::array<quint8, 10>& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Version", st);
    if (!l)
        return st;
    for (size_t i = 0; i < 10; ++i)
        out[i] = quint8(i < size_t(l->versionBytes.size()) ? l->versionBytes.at(qsizetype(i)) : ' ');
    return kStatusOk;
}

qint32 SimulatedNetworkBus::readVersionText(const QString& s, QString& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Version_Text", st);
    if (l)
        out = l->versionText;
    return st;
}

qint32 SimulatedNetworkBus::readStatus(const QString& s, NetworkStatusRecord& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Status", st);
    if (!l)
        return st;
    // Taken once, so the fields below agree even if the clock moves on meanwhile.
    const qint32 n = readingsNow(*l);
    NetworkStatusRecord r;
    r.startTime = l->startTime;
    r.readings = n;
    r.maxReadings = l->setup.logSize;
    int enabled = 0;
    for (bool e : l->channels.enabled)
        enabled += e ? 1 : 0;
    r.parameterCount = quint8(enabled);
    r.full = n >= l->setup.logSize && l->setup.logSize > 0;
    r.oldestPosition = l->setup.wrapWhenFull && l->setup.logSize > 0 ? n % l->setup.logSize : 0;
    // The first reading is at the start, so the third one, at a 60 s interval, lies 120 s after
    // it. Without readings the time is 0.
    r.lastReadingTime = n > 0 ? l->startTime + double(n - 1) * intervalSeconds(*l) / 86400.0 : 0;
    r.systemState = l->state;
    r.issueTime = l->issueTime;
    out = r;
    return kStatusOk;
}

qint32 SimulatedNetworkBus::readLogSetup(const QString& s, NetworkLogSetupRecord& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_Log_Setup", st))
        out = l->setup;
    return st;
}

qint32 SimulatedNetworkBus::readChannels(const QString& s, NetworkChannelRecord& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_Channels", st))
        out = l->channels;
    return st;
}

qint32 SimulatedNetworkBus::readAlarmStates(const QString& s, NetworkAlarmStates& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Alarm_States", st);
    if (!l)
        return st;
    // Alarms are looked for only at the moment of the call, and once set they stay until a new
    // mission clears them. A crossing between two calls shows up only when a dump goes through
    // those readings.
    if (l->state == kStateLogging || l->state == kStateMonitor)
        for (int ch = 1; ch <= 8; ++ch)
            if (beyondAlarm(*l, ch, simChannelValue(*l, ch, now())))
                l->alarmStates.at(size_t(ch - 1)) = kAlarmOccurred;
    out.state = l->alarmStates;
    return kStatusOk;
}

qint32 SimulatedNetworkBus::readHardware(const QString& s, NetworkHardwareRecord& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_Hardware", st))
        out = l->hardware;
    return st;
}

qint32 SimulatedNetworkBus::readCalibration(const QString& s, NetworkCalibrationRecord& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_Calibration", st))
        out = l->calibration;
    return st;
}

qint32 SimulatedNetworkBus::readUserCal(const QString& s, NetworkUserCalRecord& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_User_Cal", st))
        out = l->userCal;
    return st;
}

qint32 SimulatedNetworkBus::readRealtime(const QString& s, NetworkRealtimeRecord& out)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Read_Realtime", st);
    if (!l)
        return st;
    // One time for the whole record, so the channels belong to the same moment. The values are
    // given in any state and for disabled channels too.
    const double t = now();
    NetworkRealtimeRecord r;
    r.readTime = t;
    for (int ch = 5; ch <= 8; ++ch)
        r.universal.at(size_t(ch - 5)) = float(simChannelValue(*l, ch, t));
    r.temperature1 = float(simChannelValue(*l, 1, t));
    r.humidity1 = float(simChannelValue(*l, 2, t));
    r.temperature2 = float(simChannelValue(*l, 3, t));
    r.humidity2 = float(simChannelValue(*l, 4, t));
    r.frequencyCount = qint32(std::lround(simChannelValue(*l, 9, t)));
    out = r;
    return kStatusOk;
}

qint32 SimulatedNetworkBus::writeLogSetup(const QString& s, const NetworkLogSetupRecord& r)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_Log_Setup", st);
    // Replaces the whole set-up. Reading counts and times are worked out from it, so a change
    // during a mission also applies to the readings already counted.
    if (l && writable(*l, st))
        l->setup = r;
    return st;
}

qint32 SimulatedNetworkBus::writeChannels(const QString& s, const NetworkChannelRecord& r)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_Channels", st);
    // A dump goes by the channels enabled when it is made, so this also decides what a finished
    // mission delivers.
    if (l && writable(*l, st))
        l->channels = r;
    return st;
}

qint32 SimulatedNetworkBus::writeUserCal(const QString& s, const NetworkUserCalRecord& r)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_User_Cal", st);
    if (l && writable(*l, st))
        l->userCal = r;
    return st;
}

qint32 SimulatedNetworkBus::readUserManifest(const QString& s, QString& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_User_Manifest", st))
        out = l->userManifest;
    return st;
}

qint32 SimulatedNetworkBus::readOwnerManifest(const QString& s, QString& out)
{
    qint32 st;
    if (SimNetLogger* l = begin(s, "Net_Read_Owner_Manifest", st))
        out = l->ownerManifest;
    return st;
}

qint32 SimulatedNetworkBus::writeUserManifest(const QString& s, const QString& text)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_User_Manifest", st);
    if (l && writable(*l, st))
        l->userManifest = text;
    return st;
}

qint32 SimulatedNetworkBus::writeOwnerManifest(const QString& s, const QString& text)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_Owner_Manifest", st);
    if (l && writable(*l, st))
        l->ownerManifest = text;
    return st;
}

qint32 SimulatedNetworkBus::writeBatteryDate(const QString& s, double date)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Write_Battery_Date", st);
    if (l && writable(*l, st))
        l->hardware.batteryDate = date;
    return st;
}

qint32 SimulatedNetworkBus::stopLogging(const QString& s, qint32& result)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Stop_Logging", st);
    // Stopping needs no pass-code: the issue stops a logger before it unlocks it.
    if (!l)
        return st;
    result = 0;
    // Reports success while the logger keeps running, so a caller notices only by reading the
    // status again.
    if (l->ignoresStop)
        return kStatusOk;
    // Must come before the state changes, because readingsNow would then return the old frozen
    // count.
    l->frozenReadings = readingsNow(*l);
    if (!l->setup.wrapWhenFull)
        l->frozenReadings = std::min(l->frozenReadings, l->setup.logSize);
    // A logger that has never been started stays new.
    if (l->state != kStateNew)
        l->state = kStateNap;
    return kStatusOk;
}

// The value is ignored: either way the logger goes to sleep and its readings are dropped.
qint32 SimulatedNetworkBus::setDisabled(const QString& s, qint32)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Set_Disabled", st);
    if (!l || !writable(*l, st))
        return st;
    l->state = kStateNap;
    l->frozenReadings = 0;
    l->issueTime = now();
    return kStatusOk;
}

qint32 SimulatedNetworkBus::sendPassCode(const QString& s, qint32 passCode)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Send_Pass_Code", st);
    if (!l)
        return st;
    if (l->passCode == 0)
        return kStatusOk;
    if (passCode != l->passCode)
        return kStatusInvalidPassCode;
    // Stays unlocked for later writes until startLogging locks it again.
    l->unlocked = true;
    return kStatusPassCodeAccepted;
}

qint32 SimulatedNetworkBus::startLogging(const QString& s, double startDate, qint32 passCode)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Start_Logging", st);
    if (!l || !writable(*l, st))
        return st;
    // The new code replaces the old one, and 0 removes the protection. It is set only after
    // writable has checked the old lock.
    l->passCode = passCode;
    l->unlocked = false;
    // One enabled trigger is enough, and the start date is then left unused.
    bool trigger = l->setup.magneticStart || l->setup.digitalStart;
    for (int ch = 1; ch <= 8; ++ch)
        trigger = trigger
                  || (l->channels.channelEnabled(ch) && l->channels.triggerStartEnabled.at(size_t(NetworkChannelRecord::slot(ch))));
    if (trigger) {
        // Waits for its trigger, which never comes on the simulated bus.
        l->startTime = 0;
        l->issueTime = now();
        l->frozenReadings = 0;
        l->alarmStates.fill(0);
        l->state = kStateTrigger;
        return kStatusOk;
    }
    // A negative delay counts as none. startMission decides from the resulting time whether the
    // logger waits or logs at once.
    startMission(s, oledate::addSeconds(startDate, std::max(0, l->setup.delayedStart)));
    return kStatusOk;
}

qint32 SimulatedNetworkBus::dumpLog(const QString& s, NetworkLogArrays& arrays, NetworkLogInfo& info)
{
    qint32 st;
    SimNetLogger* l = begin(s, "Net_Dump_Log", st);
    if (!l)
        return st;
    const qint32 readings = readingsNow(*l);
    const qint32 count = std::max(0, std::min(readings, l->setup.logSize));
    // Number of readings already overwritten: with 43005 taken and room for 43000, the dump starts
    // at reading 5, counted from 0.
    const qint32 first = readings - count;
    const double step = intervalSeconds(*l) / 86400.0;
    // Filled locally and handed over at the end. Disabled channels are not resized.
    NetworkLogArrays a;
    for (int ch = 1; ch <= 9; ++ch)
        if (l->channels.channelEnabled(ch))
            a.channel(ch).resize(count);
    // Reports about every twentieth of the log, and after each reading when there are fewer than
    // 40.
    const qint32 report = std::max(1, count / 20);
    // A slow logger spends its gathering time evenly over the readings, reporting as it goes.
    const auto started = std::chrono::steady_clock::now();
    auto gathered = [&](qint32 readings) {
        // Sleeps until a point counted from the start, so time spent on the values is not added on
        // top: with 2000 ms for 100 readings, reading 50 is due at 1000 ms.
        if (l->dumpGatherMs > 0 && count > 0)
            std::this_thread::sleep_until(started + std::chrono::milliseconds(qint64(l->dumpGatherMs) * readings / count));
    };
    for (qint32 i = 0; i < count; ++i) {
        const double t = l->startTime + double(first + i) * step;
        for (int ch = 1; ch <= 9; ++ch) {
            if (!l->channels.channelEnabled(ch))
                continue;
            const double v = simChannelValue(*l, ch, t);
            a.channel(ch)[i] = rawOf(*l, ch, v);
            // A dump finds alarms that no readAlarmStates call happened to see.
            if (beyondAlarm(*l, ch, v))
                l->alarmStates.at(size_t(ch - 1)) = kAlarmOccurred;
        }
        if ((i + 1) % report == 0) {
            gathered(i + 1);
            // The offset moves all three numbers: with offset 1000 and 100 readings the first
            // report is 1100, 1000, 1005. The callback must not plug or unplug loggers, as l
            // points into the list.
            if (onProgress)
                onProgress(l->dumpProgressOffset + count, l->dumpProgressOffset, l->dumpProgressOffset + i + 1);
        }
    }
    // Brings the bar to its end when the steps do not: 107 readings report every 5, last at 105,
    // and then here at 107. An empty log reports nothing.
    if (count % report != 0) {
        gathered(count);
        if (onProgress)
            onProgress(l->dumpProgressOffset + count, l->dumpProgressOffset, l->dumpProgressOffset + count);
    }
    info.count = count;
    // Counted from all readings taken, not from those still held, so it is right for a wrapped log
    // too.
    info.newestTime = count > 0 ? l->startTime + double(readings - 1) * step : 0;
    arrays = std::move(a);
    return kStatusOk;
}

} // namespace kalvix::test
