#pragma once

#include "shell/types/app_config.h"

#include <QString>

// The serial loggers' pass-code lives in the pass-code store (the desktop keyring, or a file only
// the user can read), never in "Kalvix4.ini"; App_Config::Pass_Code is this session's copy,
// which a first issue may replace in memory. The value is never logged.
namespace kalvix {

// Fills config.Pass_Code from the store; the default pass-code when none is stored. First moves
// a PASSCODE left in [MAIN_CONFIG] of the settings file at iniPath into the store (only when
// the store holds none yet) and removes the key from the file; while the store cannot take
// it, the key stays where it is and its value is used.
// False when the store could not be read: Pass_Code then holds the default and
// Pass_Code_Unreadable is set, so no logger is issued with a code the user never chose.
bool Load_Pass_Code(App_Config& config, const QString& iniPath);

// Keeps a new pass-code in the store (the options dialog's OK). False, with the reason in
// error (never the value), when it could not be stored.
bool Save_Pass_Code(qint32 code, QString* error = nullptr);

} // namespace kalvix
