/*
 * Answers control calls by passing them straight to a SimulatedNetworkBus held by reference, so a
 * caller gets the bus's status codes and output records unchanged. Traffic the other way comes
 * through two callbacks that the constructor installs on the bus and turns into the control's
 * signals. Both directions run inside the calling thread: a signal raised by a bus call is emitted
 * before that call returns. An injected fault comes back as a plain status, even kSilent, which
 * the TCP server would turn into a missing reply.
 */
#pragma once

#include "platform/netlogger/network_logger_control.h"
#include "support/netlogger_sim/network_bus_sim.h"

// The simulated bus as a control in the same thread, without the socket: for benchmarks and
// for tests of the program's logic that need no link. The program itself always goes through
// SocketNetworkLogger.
namespace kalvix::test {

// The bus clock the tests fix (a day value).
inline constexpr double kBusNow = 46005.5;

// The bus has a single slot for each callback, so it can serve one such control at a time; a
// second one would take over the signals of the first.
class InProcessNetworkLogger : public NetworkLoggerControl {
    Q_OBJECT
public:
    // Takes over onProgress and onListChanged of the bus. A progress report is dropped whole if
    // one of its numbers does not fit 32 bits, for example a maximum of 2147483648.
    explicit InProcessNetworkLogger(SimulatedNetworkBus& bus, QObject* parent = nullptr);
    // Clears both callbacks, since they capture this object and the bus lives on after it.
    ~InProcessNetworkLogger() override;

    QStringList Net_Get_Devices() override { return m_bus.getDevices(); }
    qint32 Net_Read_Type(const QString& s, std::array<quint8, 6>& o) override { return m_bus.readType(s, o); }
    qint32 Net_Read_Version(const QString& s, std::array<quint8, 10>& o) override { return m_bus.readVersion(s, o); }
    qint32 Net_Read_Version_Text(const QString& s, QString& o) override { return m_bus.readVersionText(s, o); }
    qint32 Net_Read_Status(const QString& s, NetworkStatusRecord& o) override { return m_bus.readStatus(s, o); }
    qint32 Net_Read_Log_Setup(const QString& s, NetworkLogSetupRecord& o) override { return m_bus.readLogSetup(s, o); }
    qint32 Net_Read_Channels(const QString& s, NetworkChannelRecord& o) override { return m_bus.readChannels(s, o); }
    qint32 Net_Read_Alarm_States(const QString& s, NetworkAlarmStates& o) override { return m_bus.readAlarmStates(s, o); }
    qint32 Net_Read_Hardware(const QString& s, NetworkHardwareRecord& o) override { return m_bus.readHardware(s, o); }
    qint32 Net_Read_Calibration(const QString& s, NetworkCalibrationRecord& o) override
    {
        return m_bus.readCalibration(s, o);
    }
    qint32 Net_Read_User_Cal(const QString& s, NetworkUserCalRecord& o) override { return m_bus.readUserCal(s, o); }
    qint32 Net_Read_Realtime(const QString& s, NetworkRealtimeRecord& o) override { return m_bus.readRealtime(s, o); }
    qint32 Net_Write_Log_Setup(const QString& s, const NetworkLogSetupRecord& r) override
    {
        return m_bus.writeLogSetup(s, r);
    }
    qint32 Net_Write_Channels(const QString& s, const NetworkChannelRecord& r) override
    {
        return m_bus.writeChannels(s, r);
    }
    qint32 Net_Write_User_Cal(const QString& s, const NetworkUserCalRecord& r) override
    {
        return m_bus.writeUserCal(s, r);
    }
    qint32 Net_Read_User_Manifest(const QString& s, QString& o) override { return m_bus.readUserManifest(s, o); }
    qint32 Net_Read_Owner_Manifest(const QString& s, QString& o) override { return m_bus.readOwnerManifest(s, o); }
    qint32 Net_Write_User_Manifest(const QString& s, const QString& t) override
    {
        return m_bus.writeUserManifest(s, t);
    }
    qint32 Net_Write_Owner_Manifest(const QString& s, const QString& t) override
    {
        return m_bus.writeOwnerManifest(s, t);
    }
    qint32 Net_Write_Battery_Date(const QString& s, double d) override { return m_bus.writeBatteryDate(s, d); }
    qint32 Net_Stop_Logging(const QString& s, qint32& r) override { return m_bus.stopLogging(s, r); }
    qint32 Net_Set_Disabled(const QString& s, qint32 v) override { return m_bus.setDisabled(s, v); }
    // When the right code unlocks a protected logger the status is kStatusPassCodeAccepted, not
    // kStatusOk; callers have to accept both.
    qint32 Net_Send_Pass_Code(const QString& s, qint32 p) override { return m_bus.sendPassCode(s, p); }
    qint32 Net_Start_Logging(const QString& s, double d, qint32 p) override { return m_bus.startLogging(s, d, p); }
    // UpgradeProgressBar is emitted while this call is still running.
    qint32 Net_Dump_Log(const QString& s, NetworkLogArrays& a, NetworkLogInfo& i) override
    {
        return m_bus.dumpLog(s, a, i);
    }
    void setSetting(const ControlSetting& setting) override { m_bus.applySetting(setting); }
    QString Net_Company_Text() const override { return QStringLiteral("Kestraven Ltd"); }
    QString Net_Control_Version() const override { return QStringLiteral("simulated bus"); }
    QString Net_Library_Version() const override { return QStringLiteral("in process"); }
    QString Net_Driver_Version() const override { return QStringLiteral("none"); }

private:
    // Not owned. The bus must outlive this object, because the destructor still writes to it.
    SimulatedNetworkBus& m_bus;
};

} // namespace kalvix::test
