#pragma once

#include <QString>

namespace kalvix::test {

// A language-file lookup that answers with the key itself: what a window writes is then read by key.
inline QString keyOnly(const QString&, const QString& key) { return key; }

} // namespace kalvix::test
