#pragma once

#include "platform/netlogger/net_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>

// A bus of simulated QM9000 network loggers: each a device model with its set-up, its
// mission state (Nap, Logging, Monitor, Calibrate, Trigger, Full, New) and a memory that
// fills as the clock runs: one reading every sample interval x store multiplier seconds from
// the start, stopping (and going to Full, or to Nap when set so) at the log size, or wrapping
// over the oldest readings when the memory is a ring. Readings and live values follow smooth
// curves of time, so a dump and a real-time read agree and the graph looks like a process.
//
// Not thread-safe by itself: the bus server holds a lock around every call.
namespace kalvix::test {

using namespace kalvix::netlogger;

// The largest memory of the loggers, in readings per channel.
inline constexpr qint32 kSimMaxMemoryReadings = 65536;

struct SimNetLogger {
    QString serial;
    QByteArray typeBytes = "QM9000";          // six bytes
    QByteArray versionBytes = "QM9K 01.18";   // ten bytes; the last two are the firmware number
    QString versionText = QStringLiteral("1.18");
    NetworkChannelRecord channels;
    NetworkLogSetupRecord setup;
    NetworkHardwareRecord hardware;
    NetworkCalibrationRecord calibration;
    NetworkUserCalRecord userCal;
    QString userManifest;
    QString ownerManifest;
    qint32 passCode = 0;                       // 0: none set
    bool unlocked = false;
    qint32 state = kStateNew;
    double startTime = 0;
    double issueTime = 0;
    qint32 frozenReadings = 0;                 // the count once logging stopped (Nap, Full)
    std::array<qint32, 8> alarmStates{};       // latched alarm per channel CH1-8 (4 = occurred)
    double curvePhase = 0;                     // shifts this logger's curves
    bool ignoresStop = false;                  // acknowledges a stop but goes on logging
    // How long a dump takes the logger to gather its log (ms): it reports its progress, rising,
    // as it goes, and answers with the whole log at the end (0: at once).
    int dumpGatherMs = 0;
    // Added to every number of the dump's progress (0 .. count): a firmware whose counter runs
    // beyond the 32 bits of the event's numbers.
    qint64 dumpProgressOffset = 0;
};

// A logger with every channel enabled and plausible settings, never issued (state New).
SimNetLogger makeSimLogger(const QString& serial);

// Engineering value of a channel at a time (day value): the curve a logger samples.
// CH1/CH3 degrees C, CH2/CH4 %RH, CH5-8 in the units of their input type, CH9 a count.
double simChannelValue(const SimNetLogger& logger, int channel, double day);

class SimulatedNetworkBus {
public:
    // A fault on one operation ("" for every operation) of one logger ("" for every logger):
    // the call returns the status without acting. Status kSilent: the call gets no reply at
    // all (the client times out). times -1: every call from now on.
    static constexpr qint32 kSilent = -1;
    void injectFault(const QString& serial, const QString& op, qint32 status, int times = 1);
    void clearFaults() { m_faults.clear(); }

    // Hot-plug: a logger joins or leaves the bus; the bus tells its listeners.
    void plug(SimNetLogger logger);
    bool unplug(const QString& serial);
    SimNetLogger* logger(const QString& serial);
    QStringList serials() const;

    // The bus clock (day values); the system's local time unless set.
    void setClock(std::function<double()> now) { m_now = std::move(now); }
    double now() const;

    // Starts a mission as the issue would: set-up written, logging from startDay (Trigger
    // until then). Net_Start_Logging adds the set-up's delayed start, and a logger set to start
    // on a trigger (magnetic, digital, a channel's trigger level) waits in Trigger.
    void startMission(const QString& serial, double startDay);

    std::function<void()> onListChanged;
    std::function<void(qint64 max, qint64 min, qint64 value)> onProgress;

    // The status a call gets from the fault table first; kStatusOk when none applies.
    // Consumes a counted fault.
    qint32 faultFor(const QString& serial, const QString& op);

    // The control's operations (statuses as the control returns them).
    QStringList getDevices() const { return serials(); }
    qint32 readType(const QString& s, std::array<quint8, 6>& out);
    qint32 readVersion(const QString& s, std::array<quint8, 10>& out);
    qint32 readVersionText(const QString& s, QString& out);
    qint32 readStatus(const QString& s, NetworkStatusRecord& out);
    qint32 readLogSetup(const QString& s, NetworkLogSetupRecord& out);
    qint32 readChannels(const QString& s, NetworkChannelRecord& out);
    qint32 readAlarmStates(const QString& s, NetworkAlarmStates& out);
    qint32 readHardware(const QString& s, NetworkHardwareRecord& out);
    qint32 readCalibration(const QString& s, NetworkCalibrationRecord& out);
    qint32 readUserCal(const QString& s, NetworkUserCalRecord& out);
    qint32 readRealtime(const QString& s, NetworkRealtimeRecord& out);
    qint32 writeLogSetup(const QString& s, const NetworkLogSetupRecord& r);
    qint32 writeChannels(const QString& s, const NetworkChannelRecord& r);
    qint32 writeUserCal(const QString& s, const NetworkUserCalRecord& r);
    qint32 readUserManifest(const QString& s, QString& out);
    qint32 readOwnerManifest(const QString& s, QString& out);
    qint32 writeUserManifest(const QString& s, const QString& text);
    qint32 writeOwnerManifest(const QString& s, const QString& text);
    qint32 writeBatteryDate(const QString& s, double date);
    qint32 stopLogging(const QString& s, qint32& result);
    qint32 setDisabled(const QString& s, qint32 value);
    qint32 sendPassCode(const QString& s, qint32 passCode);
    qint32 startLogging(const QString& s, double startDate, qint32 passCode);
    qint32 dumpLog(const QString& s, NetworkLogArrays& arrays, NetworkLogInfo& info);
    void applySetting(const ControlSetting& setting) { m_settings << setting; }
    const QList<ControlSetting>& settingsReceived() const { return m_settings; }

private:
    struct Fault {
        QString serial;
        QString op;
        qint32 status = 0;
        int times = 1;
    };
    // The logger, its mission brought up to the bus clock; nullptr with status 2 when it is
    // not on the bus, or the injected status.
    SimNetLogger* begin(const QString& serial, const char* op, qint32& status);
    void advance(SimNetLogger& l) const;
    qint32 readingsNow(const SimNetLogger& l) const;
    bool writable(SimNetLogger& l, qint32& status) const;

    QList<SimNetLogger> m_loggers;
    QList<Fault> m_faults;
    QList<ControlSetting> m_settings;
    std::function<double()> m_now;
};

} // namespace kalvix::test
