#include "platform/netlogger/network_logger_control.h"

namespace kalvix::netlogger {

QList<ControlSetting> deviceListSettings()
{
    using K = ControlSetting::Kind;
    return {{0x0B, K::Int32, 76800}, {0x07, K::Int32, 0}, {0x05, K::Int16, 50},
            {0x06, K::Int16, 50},    {0x0C, K::Int32, 248}, {0x0A, K::Double, 0.7}};
}

ControlSetting startupSetting() { return {0x09, ControlSetting::Kind::Int32, 0}; }

} // namespace kalvix::netlogger
