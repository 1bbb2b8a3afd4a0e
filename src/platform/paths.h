#pragma once

#include <QString>

namespace kalvix::paths {

// The folder that stands for the platform's "common application data": the user's generic
// data location, or KALVIX_DATA_ROOT when set (every test sets it to a temporary folder).
QString commonAppData();

// commonAppData() + "/Kestraven Ltd/Kalvix": Config, Lang, RMA and 1wire live here.
QString dataRoot();

// The writable half of the program folder (log, Res, TEMP, HS, the default "Logger Files").
QString programDir();

// The read-only files shipped with the program (string tables, language files as shipped,
// help, the data-file password table). KALVIX_RESOURCES overrides; then the installed
// share/kalvix4 beside the executable; then the source tree's resources folder.
QString resourcesDir();

} // namespace kalvix::paths
