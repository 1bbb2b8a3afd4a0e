/*
 * Holds the parts of the logger control that need no link of their own: two fixed sets of settings
 * and a device-list read built only on the virtual Net_Read calls.
 */
#include "platform/netlogger/network_logger_control.h"

namespace kalvix::netlogger {

QList<ControlSetting> deviceListSettings()
{
    using K = ControlSetting::Kind;
    return {{0x0B, K::Int32, 76800}, {0x07, K::Int32, 0}, {0x05, K::Int16, 50},
            {0x06, K::Int16, 50},    {0x0C, K::Int32, 248}, {0x0A, K::Double, 0.7}};
}

QList<DeviceSummary> NetworkLoggerControl::readSummaries(const QStringList& serials)
{
    QList<DeviceSummary> out;
    out.reserve(serials.size());
    for (const QString& serial : serials) {
        DeviceSummary d;
        d.status = Net_Read_Type(serial, d.type);
        // The status doubles as the guard of the chain: a 19 here skips the five reads below and
        // is what the caller sees.
        if (d.status == kStatusOk)
            d.status = Net_Read_Status(serial, d.state);
        if (d.status == kStatusOk)
            d.status = Net_Read_Log_Setup(serial, d.setup);
        if (d.status == kStatusOk)
            d.status = Net_Read_Alarm_States(serial, d.alarms);
        if (d.status == kStatusOk)
            d.status = Net_Read_Hardware(serial, d.hardware);
        if (d.status == kStatusOk)
            d.status = Net_Read_Calibration(serial, d.calibration);
        // Appended even after a failure, so out[i] stays paired with serials[i].
        out << d;
    }
    return out;
}

ControlSetting startupSetting() { return {0x09, ControlSetting::Kind::Int32, 0}; }

} // namespace kalvix::netlogger
