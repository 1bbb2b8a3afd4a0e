#include "support/netlogger_sim/in_process_network_logger.h"

namespace kalvix::test {

InProcessNetworkLogger::InProcessNetworkLogger(SimulatedNetworkBus& bus, QObject* parent)
    : NetworkLoggerControl(parent), m_bus(bus)
{
    // The event's numbers are Longs: a logger's numbers beyond them are not passed on.
    m_bus.onProgress = [this](qint64 max, qint64 min, qint64 value) {
        const auto fits = [](qint64 v) { return v == qint64(qint32(v)); };
        if (fits(max) && fits(min) && fits(value))
            emit UpgradeProgressBar(qint32(max), qint32(min), qint32(value));
    };
    m_bus.onListChanged = [this] { emit ListNotify(); };
}

InProcessNetworkLogger::~InProcessNetworkLogger()
{
    m_bus.onProgress = nullptr;
    m_bus.onListChanged = nullptr;
}

} // namespace kalvix::test
