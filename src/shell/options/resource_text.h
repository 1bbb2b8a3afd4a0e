#pragma once

#include <QString>

namespace kalvix::options {

// Text of a resource string for the options, password and system information windows, in the
// current language (the id plus the language offset of App_Config). Falls back to the English
// text when the string table has no entry for the language.
QString Resource_Text(int englishId);

} // namespace kalvix::options
