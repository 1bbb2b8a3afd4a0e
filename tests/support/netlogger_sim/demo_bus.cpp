#include "support/netlogger_sim/demo_bus.h"

#include <cmath>

namespace kalvix::test {

namespace {

// The curves (six-hour cycles) set to stand at the given point of their cycle (0 .. 1) at now,
// whatever the hour: what a logger shows at the start, an alarm or a quiet value, is the same
// whenever the bus starts.
void pinCurves(SimNetLogger& l, double now, double phaseAtNow)
{
    l.curvePhase = phaseAtNow - std::fmod(4 * now, 1.0);
}

} // namespace

void addDemoLoggers(SimulatedNetworkBus& bus)
{
    const double now = bus.now();

    SimNetLogger logging = makeSimLogger(QStringLiteral("QM9-1001"));
    logging.setup.location = QStringLiteral("Cold store 1");
    logging.userManifest = QStringLiteral("Vaccines, shelf 4");
    logging.calibration.calibrationDate = now - 200;
    logging.channels.alarmEnabled.at(size_t(NetworkChannelRecord::slot(1))) = true;
    logging.channels.alarm.at(size_t(NetworkChannelRecord::slot(1))) = {23, -20};
    // Channel 1 at the top of its curve (24 degrees C), beyond the alarm for the next 45 minutes.
    pinCurves(logging, now, 0.25);
    bus.plug(logging);
    bus.startMission(logging.serial, now - 2.0);

    SimNetLogger full = makeSimLogger(QStringLiteral("QM9-1002"));
    full.setup.location = QStringLiteral("Dispatch");
    full.setup.logSize = 2000;
    full.hardware.lowBattery = -1;
    full.calibration.calibrationDate = now - 100;
    pinCurves(full, now, full.curvePhase);
    bus.plug(full);
    bus.startMission(full.serial, now - 3.0);

    SimNetLogger wrapped = makeSimLogger(QStringLiteral("QM9-1003"));
    wrapped.setup.location = QStringLiteral("Kiln hall");
    wrapped.setup.logSize = 1000;
    wrapped.setup.wrapWhenFull = true;
    wrapped.calibration.calibrationDate = now - 340;   // due within the month
    pinCurves(wrapped, now, wrapped.curvePhase);
    bus.plug(wrapped);
    bus.startMission(wrapped.serial, now - 2.0);

    SimNetLogger fresh = makeSimLogger(QStringLiteral("QM9-1004"));
    fresh.setup.location = QStringLiteral("Spare");
    fresh.calibration.calibrationDate = now - 30;
    pinCurves(fresh, now, fresh.curvePhase);
    bus.plug(fresh);

    SimNetLogger asleep = makeSimLogger(QStringLiteral("QM9-1005"));
    asleep.setup.location = QStringLiteral("Warehouse");
    asleep.calibration.calibrationDate = now - 800;   // overdue
    pinCurves(asleep, now, asleep.curvePhase);
    bus.plug(asleep);
    bus.startMission(asleep.serial, now - 1.0);
    qint32 result = 0;
    bus.stopLogging(asleep.serial, result);

    SimNetLogger monitor = makeSimLogger(QStringLiteral("QM9-1006"));
    monitor.setup.location = QStringLiteral("Boiler room");
    monitor.calibration.calibrationDate = now - 10;
    pinCurves(monitor, now, monitor.curvePhase);
    bus.plug(monitor);
    bus.startMission(monitor.serial, now - 0.5);
    bus.logger(monitor.serial)->state = kStateMonitor;
}

SimNetLogger demoHotPlugLogger(double now)
{
    SimNetLogger l = makeSimLogger(QStringLiteral("QM9-1007"));
    l.setup.location = QStringLiteral("Loading bay");
    l.calibration.calibrationDate = now - 20;
    pinCurves(l, now, l.curvePhase);
    return l;
}

} // namespace kalvix::test
