#include "platform/memory_tuning.h"

#include <cstdlib>   // defines __GLIBC__ with the GNU C library: test for it only after this

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kalvix {

void keepLargeBlocksForReuse()
{
#if defined(__GLIBC__)
    // 32 MB is the largest threshold the C library accepts on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace kalvix
