/*
 * Reads one value through QSettings, from the named INI file or else the system-wide one, and lets
 * debugSwitchOn compare its text.
 */
#include "network/netlogger/debug_setting.h"

#include <QSettings>

namespace kalvix::network {

bool debugSwitchOn(const QString& value) { return value == QLatin1String("1"); }

bool Read_Debug_Setting(const QString& settingsFile)
{
    const QString key = QStringLiteral("DebugToFile");
    if (!settingsFile.isEmpty()) {
        QSettings s(settingsFile, QSettings::IniFormat);
        // A missing file or key gives an invalid QVariant, whose type is not QString, so the
        // switch stays off.
        const QVariant v = s.value(key);
        // A number in the file is not the text the switch asks for.
        return v.typeId() == QMetaType::QString && debugSwitchOn(v.toString());
    }
    QSettings s(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Kestraven-UK"),
                QStringLiteral("QM9000ActiveX"));
    const QVariant v = s.value(key);
    return v.typeId() == QMetaType::QString && debugSwitchOn(v.toString());
}

} // namespace kalvix::network
