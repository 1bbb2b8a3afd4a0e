#pragma once

#include <QString>

namespace kalvix::helpers {

// The warning box of the helpers' failures: warning icon, OK, the given title (the program's
// title when empty). Goes through the prompt service, so tests can see it.
void showWarning(const QString& title, const QString& text);

} // namespace kalvix::helpers
