#pragma once

#include "shell/qt_translations.h"
#include "shell/strings.h"

namespace kalvix::test {

// Puts the default locale back to the one the test programs start with, as the program sets
// it: the interface language's form. Never QLocale::system(), which follows the machine's LANG
// and would make the tests that follow depend on it.
inline void restoreProgramLocale() { Apply_Interface_Locale(currentLanguageOffset()); }

} // namespace kalvix::test
