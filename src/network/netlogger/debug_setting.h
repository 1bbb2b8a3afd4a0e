#pragma once

#include <QString>

// The network-logger control's debug switch: value "DebugToFile" of the machine-wide key
// "Software\Kestraven-UK\QM9000ActiveX", kept as an INI file of the system's configuration
// (QSettings, system scope): /etc/xdg/Kestraven-UK/QM9000ActiveX.conf on Linux.
namespace kalvix::network {

// On only when the value is exactly the text "1" ("1 " or "01" leave it off).
bool debugSwitchOn(const QString& value);

// The value from the given settings file (empty: the system's); off when the file or the
// value is missing.
bool Read_Debug_Setting(const QString& settingsFile = QString());

} // namespace kalvix::network
