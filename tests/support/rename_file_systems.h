#pragma once

#include "platform/jet/jet_faults.h"

#include <cerrno>

// The file systems a move to a new name must work on: a local disk, and shares whose rename
// takes no flags (NFS answers EINVAL, some FUSE and SMB mounts ENOENT or ENOSYS), some of them
// without hard links. A test runs its case on each with `UseFileSystem`.
namespace kalvix::test {

struct RenameFileSystem {
    const char* name;
    int flagsRefused;
    bool hardLinks;
};

inline constexpr RenameFileSystem kRenameFileSystems[] = {
    {"local", 0, true},
    {"NFS (EINVAL)", EINVAL, true},
    {"FUSE (ENOENT)", ENOENT, true},
    {"SMB without hard links (ENOSYS)", ENOSYS, false},
    {"FUSE without hard links (ENOENT)", ENOENT, false},
};

// Renames and links behave as on that file system until the end of the scope.
class UseFileSystem {
public:
    explicit UseFileSystem(const RenameFileSystem& fs) { use(fs.flagsRefused, !fs.hardLinks); }
    ~UseFileSystem() { use(0, false); }
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;

private:
    static void use(int flagsRefused, bool linksRefused)
    {
        jet::faults::setRenameFlagsRefused(flagsRefused);
        jet::faults::setHardLinksRefused(linksRefused);
    }
};

} // namespace kalvix::test
