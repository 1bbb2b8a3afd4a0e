/*
 * Holds the one settings record, built on first use, and derives its INI path.
 */
#include "shell/types/app_config.h"

#include "platform/paths.h"

namespace kalvix {

App_Config& appConfig()
{
    static App_Config config;
    return config;
}

QString Main_Ini_Path() { return paths::dataRoot() + QStringLiteral("/Config/Kalvix4.ini"); }

} // namespace kalvix
