/*
 * Works out the data and resource folders anew on each call, so a changed environment variable
 * takes effect at once; no folder is created here.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kalvix::paths {

QString commonAppData()
{
    const QString env = qEnvironmentVariable("KALVIX_DATA_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString dataRoot() { return commonAppData() + QStringLiteral("/Kestraven Ltd/Kalvix"); }

QString programDir() { return dataRoot() + QStringLiteral("/Program"); }

QString resourcesDir()
{
    const QString env = qEnvironmentVariable("KALVIX_RESOURCES");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    // applicationDirPath() needs an application object. The strings subfolder must exist too, or
    // the path compiled in as KALVIX_SOURCE_RESOURCES is used.
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kalvix4");
        if (QFileInfo(installed + QStringLiteral("/strings")).isDir())
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(KALVIX_SOURCE_RESOURCES);
}

} // namespace kalvix::paths
