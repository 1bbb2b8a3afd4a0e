#pragma once

#include <QString>

namespace kalvix {

// [section] key of the current language file, or english (UTF-8) where the file lacks the text
// (a language file of a user's own or of an earlier release, made before the text existed).
QString Language_Text_Or(const char* section, const char* key, const char* english);

} // namespace kalvix
