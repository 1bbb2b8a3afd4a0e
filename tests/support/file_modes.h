#pragma once

#include <unistd.h>

// A superuser reads and writes whatever the file modes say: a test of what file modes refuse
// cannot run as one, and says so in the same words everywhere (scripts/test.sh counts them).
namespace kalvix::test {

inline constexpr const char* kFileModesDoNotBind = "file modes do not bind this user (root)";

inline bool fileModesBind() { return ::geteuid() != 0; }

} // namespace kalvix::test
