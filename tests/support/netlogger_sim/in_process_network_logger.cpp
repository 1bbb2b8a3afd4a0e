#include "support/netlogger_sim/in_process_network_logger.h"

namespace kalvix::test {

InProcessNetworkLogger::InProcessNetworkLogger(SimulatedNetworkBus& bus, QObject* parent)
    : NetworkLoggerControl(parent), m_bus(bus)
{
    m_bus.onProgress = [this](qint32 max, qint32 min, qint32 value) { emit UpgradeProgressBar(max, min, value); };
    m_bus.onListChanged = [this] { emit ListNotify(); };
}

InProcessNetworkLogger::~InProcessNetworkLogger()
{
    m_bus.onProgress = nullptr;
    m_bus.onListChanged = nullptr;
}

} // namespace kalvix::test
