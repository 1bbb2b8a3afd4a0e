#pragma once

#include "platform/system_error_text.h"

#include <QString>

namespace kalvix {

// The interface language's words for a system error a user meets ([SYSTEM_ERRORS] of the
// language file), which the program's wiring gives platform's systemErrorText.
QString System_Error_Words(SystemError error);

} // namespace kalvix
