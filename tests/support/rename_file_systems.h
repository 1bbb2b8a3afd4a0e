#pragma once

#include "platform/jet/jet_faults.h"

#include <cerrno>

// The file systems a move to a new name must work on: a local disk, and shares whose rename
// takes no flags (NFS answers EINVAL, some FUSE and SMB mounts ENOENT or ENOSYS), some of them
// without hard links, or takes the flag that refuses to replace but not the exchange (a FUSE
// mount whose file system has no exchange). A test runs its case on each with `UseFileSystem`.
namespace kalvix::test {

struct RenameFileSystem {
    const char* name;
    int flagsRefused;
    bool hardLinks;
    int exchangeRefused = 0;
    // Something can take a file's place there without replacing what another program puts at its
    // name: an exchange, a rename that refuses to replace, or a hard link.
    bool safePut() const { return flagsRefused == 0 || hardLinks; }
};

inline constexpr RenameFileSystem kRenameFileSystems[] = {
    {"local", 0, true},
    {"NFS (EINVAL)", EINVAL, true},
    {"FUSE (ENOENT)", ENOENT, true},
    {"SMB without hard links (ENOSYS)", ENOSYS, false},
    {"FUSE without hard links (ENOENT)", ENOENT, false},
    {"FUSE without exchange (EINVAL)", 0, true, EINVAL},
};

// Renames and links behave as on that file system until the end of the scope.
class UseFileSystem {
public:
    explicit UseFileSystem(const RenameFileSystem& fs) { use(fs.flagsRefused, !fs.hardLinks, fs.exchangeRefused); }
    ~UseFileSystem() { use(0, false, 0); }
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;

private:
    static void use(int flagsRefused, bool linksRefused, int exchangeRefused)
    {
        jet::faults::setRenameFlagsRefused(flagsRefused);
        jet::faults::setHardLinksRefused(linksRefused);
        jet::faults::setExchangeRefused(exchangeRefused);
    }
};

} // namespace kalvix::test
