#pragma once

namespace kalvix {

// Opening a download allocates texts and reading arrays of several megabytes and frees them
// again. By default the C library maps each block that large afresh and returns it to the
// system when it is freed, and it gives back the free top of its heap soon after, so every
// open pays again for the kernel to fault in fresh, zeroed pages (most of an open's time on a
// virtual machine). This keeps blocks up to 32 MB in the heap and lets up to 128 MB of free
// heap stay for the next open. Call once at start-up, before the first data file is opened:
// the program and the benchmarks do.
void keepLargeBlocksForReuse();

} // namespace kalvix
