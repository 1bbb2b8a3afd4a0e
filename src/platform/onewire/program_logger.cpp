/*
 * Holds the one logger shared by its callers, built on first use by the factory that was set, or
 * else as an OwfsLogger.
 */
#include "platform/onewire/onewire_logger.h"
#include "platform/onewire/owfs_logger.h"

namespace kalvix::onewire {

namespace {

LoggerFactory& factory()
{
    static LoggerFactory f;
    return f;
}

std::unique_ptr<OneWireLogger>& instance()
{
    static std::unique_ptr<OneWireLogger> logger;
    return logger;
}

} // namespace

void setLoggerFactory(LoggerFactory f)
{
    factory() = std::move(f);
    // References handed out earlier by programLogger() dangle from here on.
    instance().reset();
}

OneWireLogger& programLogger()
{
    if (!instance())
        instance() = factory() ? factory()() : std::make_unique<OwfsLogger>();
    return *instance();
}

void resetProgramLogger() { instance().reset(); }

} // namespace kalvix::onewire
