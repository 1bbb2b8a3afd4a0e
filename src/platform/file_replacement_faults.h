#pragma once

// The fault seam for tests of the files that replace the user's (exports, settings files):
// every sync fileReplacement makes asks it first. Nothing here is set by the program itself.
namespace kalvix::fileReplacement::faults {

// Every sync fails with err (EIO, ENOSPC...), as a disk that failed to keep the bytes answers,
// though they were written; 0 lifts it.
void setSyncFails(int err);

// Lifts it on destruction.
class ScopedSyncFails {
public:
    explicit ScopedSyncFails(int err) { setSyncFails(err); }
    ~ScopedSyncFails() { setSyncFails(0); }
    ScopedSyncFails(const ScopedSyncFails&) = delete;
    ScopedSyncFails& operator=(const ScopedSyncFails&) = delete;
};

} // namespace kalvix::fileReplacement::faults
