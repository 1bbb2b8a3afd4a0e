#pragma once

#include "platform/netlogger/net_records.h"

#include <QObject>
#include <QStringList>

#include <array>

// The network-logger control: every call to a QM9000 network logger on the bus. Device calls
// take the logger's serial text first and return a status (0 success, 2 device not found,
// 19 time-out, 20 pass-code accepted, 24 invalid pass-code; others are the link's own); a
// caller keeps it in Device_Status and stops its sequence at the first non-zero status.
// Records are filled only on success.
//
// Two implementations: SocketNetworkLogger, which talks to a bus server over a TCP socket,
// and the simulator in the test support tree, which is such a server.
namespace kalvix::netlogger {

// The most loggers one bus may list. A real bus holds a few dozen; a list beyond this comes
// from a faulty or hostile server and is cut here, so one scan stays bounded.
inline constexpr int kMaxBusLoggers = 1000;

// What the device list shows of one logger: the type, status, log set-up, alarm states,
// hardware and calibration records, read in that order. status is that of the first call
// that failed (the records after it are left as they were), 0 when all succeeded.
struct DeviceSummary {
    qint32 status = kStatusOk;
    std::array<quint8, 6> type{};
    NetworkStatusRecord state;
    NetworkLogSetupRecord setup;
    NetworkAlarmStates alarms;
    NetworkHardwareRecord hardware;
    NetworkCalibrationRecord calibration;
};

class NetworkLoggerControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkLoggerControl() override = default;

    // The serials of the loggers on the bus now (empty when the bus cannot be reached), at
    // most kMaxBusLoggers of them; listCut() tells whether the bus listed more.
    virtual QStringList Net_Get_Devices() = 0;
    bool listCut() const { return m_listCut; }

    // The device list's records of each logger, one summary per serial in the same order.
    // This one makes the six calls logger by logger; a control that can ask for many
    // records at once does so.
    virtual QList<DeviceSummary> readSummaries(const QStringList& serials);

    virtual qint32 Net_Read_Type(const QString& serial, std::array<quint8, 6>& type) = 0;
    virtual qint32 Net_Read_Version(const QString& serial, std::array<quint8, 10>& version) = 0;
    virtual qint32 Net_Read_Version_Text(const QString& serial, QString& version) = 0;
    virtual qint32 Net_Read_Status(const QString& serial, NetworkStatusRecord& record) = 0;
    virtual qint32 Net_Read_Log_Setup(const QString& serial, NetworkLogSetupRecord& record) = 0;
    virtual qint32 Net_Read_Channels(const QString& serial, NetworkChannelRecord& record) = 0;
    virtual qint32 Net_Read_Alarm_States(const QString& serial, NetworkAlarmStates& record) = 0;
    virtual qint32 Net_Read_Hardware(const QString& serial, NetworkHardwareRecord& record) = 0;
    virtual qint32 Net_Read_Calibration(const QString& serial, NetworkCalibrationRecord& record) = 0;
    virtual qint32 Net_Read_User_Cal(const QString& serial, NetworkUserCalRecord& record) = 0;
    virtual qint32 Net_Read_Realtime(const QString& serial, NetworkRealtimeRecord& record) = 0;
    virtual qint32 Net_Write_Log_Setup(const QString& serial, const NetworkLogSetupRecord& record) = 0;
    virtual qint32 Net_Write_Channels(const QString& serial, const NetworkChannelRecord& record) = 0;
    virtual qint32 Net_Write_User_Cal(const QString& serial, const NetworkUserCalRecord& record) = 0;
    virtual qint32 Net_Read_User_Manifest(const QString& serial, QString& text) = 0;
    virtual qint32 Net_Read_Owner_Manifest(const QString& serial, QString& text) = 0;
    virtual qint32 Net_Write_User_Manifest(const QString& serial, const QString& text) = 0;
    virtual qint32 Net_Write_Owner_Manifest(const QString& serial, const QString& text) = 0;
    virtual qint32 Net_Write_Battery_Date(const QString& serial, double date) = 0;
    virtual qint32 Net_Stop_Logging(const QString& serial, qint32& result) = 0;
    virtual qint32 Net_Set_Disabled(const QString& serial, qint32 value) = 0;
    // The pass-code is a secret: implementations never log it.
    virtual qint32 Net_Send_Pass_Code(const QString& serial, qint32 passCode) = 0;
    virtual qint32 Net_Start_Logging(const QString& serial, double startDate, qint32 passCode) = 0;
    // Raises UpgradeProgressBar (maximum, minimum, value) while it reads, before it returns.
    virtual qint32 Net_Dump_Log(const QString& serial, NetworkLogArrays& arrays, NetworkLogInfo& info) = 0;

    // Settings by number (their meaning is the control's own).
    virtual void setSetting(const ControlSetting& setting) = 0;

    // Texts for the diagnostic log and the system information window.
    virtual QString Net_Company_Text() const = 0;
    virtual QString Net_Control_Version() const = 0;
    virtual QString Net_Library_Version() const = 0;
    virtual QString Net_Driver_Version() const = 0;

signals:
    void UpgradeProgressBar(qint32 maximum, qint32 minimum, qint32 value);
    // The loggers on the bus changed (one plugged in or removed).
    void ListNotify();
    // A log dump still waits for its logger: raised a few times a second while it does, so
    // the windows can repaint and show the time run between progress events (a control
    // whose dump never waits need not raise it).
    void DumpWaiting();

protected:
    bool m_listCut = false;
};

// The six settings the device list applies at each load, in the order it applies them.
QList<ControlSetting> deviceListSettings();
// The setting applied once at start-up.
ControlSetting startupSetting();

} // namespace kalvix::netlogger
