#pragma once

#include <unistd.h>

// A superuser reads and writes whatever the file modes say: a check of what file modes refuse
// holds only for another user (a test of it runs as one: withoutSuperuser(), own_namespaces.h).
namespace kalvix::test {

inline bool fileModesBind() { return ::geteuid() != 0; }

} // namespace kalvix::test
