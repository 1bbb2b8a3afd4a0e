#pragma once

namespace kalvix {

// Opening a download allocates texts and reading arrays of several megabytes and frees them
// again. By default the C library maps each such block afresh and hands it back to the system
// when freed, so every open pays for faulting in new pages; this keeps blocks up to 32 MB in the
// heap and lets up to 128 MB of free heap stay for the next open. Call once, first thing in main().
void keepLargeBlocksForReuse();

} // namespace kalvix
