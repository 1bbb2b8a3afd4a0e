#include "platform/file_modes.h"

#include "platform/file_identity.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kalvix::fileModes {

namespace {

// A POSIX access list as Linux keeps it in the "system.posix_acl_access" attribute: a 4-byte
// version (2), then entries of a tag, permission bits (2 bytes each) and an id (4 bytes), all
// little-endian.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr quint32 kAccessListVersion = 2;
constexpr quint16 kNamedUserTag = 0x02;
constexpr quint16 kGroupObjTag = 0x04;
constexpr quint16 kNamedGroupTag = 0x08;
constexpr quint16 kMaskTag = 0x10;
constexpr quint16 kOtherTag = 0x20;
constexpr quint16 kWritePermission = 02;
constexpr quint16 kAllPermissions = 07;
// What replacing a file in a folder takes: writing the folder and searching it.
constexpr quint16 kReplacePermissions = 03;
constexpr int kHeaderSize = 4;
constexpr int kEntrySize = 8;

quint32 littleEndian(const unsigned char* p, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// What the access list at path says. Absent: none (the file system has none, or the path has
// only its mode bits), so the mode's group bits are the owning group's; otherwise whether the
// owning group's own entry (not the mask the mode's group bits show) lets it replace a file in
// the folder, whether every named user and named group entry does (each as the mask leaves it:
// such an entry, not the owning group's or others', decides for whom it names), and whether the
// list has entries beyond the mode's (named users or groups, with a mask). Unclear: it could not
// be read or does not read as one.
struct AccessList {
    enum class State { Absent, Read, Unclear } state = State::Unclear;
    bool groupMayReplace = false;
    bool namedMayReplace = true;
    bool extended = false;
};

struct Entry {
    quint32 tag;
    quint16 permissions;
    quint32 id;
};
enum class ListState { Absent, Read, Unclear };

// Where an access list is read: at a path (its last link followed or not), or through a
// descriptor (fd >= 0), which is then what was judged.
struct ListSource {
    QByteArray path;
    bool followLink = false;
    int fd = -1;
};

ssize_t readAccessList(const ListSource& from, void* buffer, size_t size)
{
    if (from.fd >= 0)
        return ::fgetxattr(from.fd, kAccessListAttribute, buffer, size);
    return from.followLink ? ::getxattr(from.path.constData(), kAccessListAttribute, buffer, size)
                           : ::lgetxattr(from.path.constData(), kAccessListAttribute, buffer, size);
}

// The entries of the access list at from; Absent where it has none, Unclear where it could not
// be read or does not read as one.
ListState entriesOf(const ListSource& from, std::vector<Entry>& entries)
{
    unsigned char buffer[kHeaderSize + 64 * kEntrySize];
    const ssize_t n = readAccessList(from, buffer, sizeof buffer);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP ? ListState::Absent : ListState::Unclear;
    if (n < kHeaderSize || (n - kHeaderSize) % kEntrySize != 0 || littleEndian(buffer, 4) != kAccessListVersion)
        return ListState::Unclear;
    entries.clear();
    for (int i = 0; i < int(n - kHeaderSize) / kEntrySize; ++i) {
        const unsigned char* e = buffer + kHeaderSize + i * kEntrySize;
        entries.push_back({littleEndian(e, 2), quint16(littleEndian(e + 2, 2)), littleEndian(e + 4, 4)});
    }
    return ListState::Read;
}

AccessList accessListOf(const ListSource& from)
{
    AccessList list;
    std::vector<Entry> entries;
    switch (entriesOf(from, entries)) {
    case ListState::Absent: list.state = AccessList::State::Absent; return list;
    case ListState::Unclear: return list;
    case ListState::Read: break;
    }
    std::optional<quint16> group;
    quint16 mask = kAllPermissions;
    quint16 named = kAllPermissions;   // what every named entry has in common
    for (const Entry& e : entries) {
        if (e.tag == kGroupObjTag)
            group = e.permissions;
        else if (e.tag == kMaskTag)
            mask = e.permissions;
        else if (e.tag == kNamedUserTag || e.tag == kNamedGroupTag)
            named &= e.permissions;
    }
    if (!group)
        return list;
    list.state = AccessList::State::Read;
    list.groupMayReplace = (*group & mask & kReplacePermissions) == kReplacePermissions;
    list.namedMayReplace = (named & mask & kReplacePermissions) == kReplacePermissions;
    list.extended = entries.size() > 3;
    return list;
}

std::function<void(const QString& path)>& modeChangeHook()
{
    static std::function<void(const QString& path)> hook;
    return hook;
}

void lookedAt(const QString& path)
{
    if (modeChangeHook())
        modeChangeHook()(path);
}

// The file held for its mode, changed: add and then remove permission bits of its mode as it is
// now. The hook runs between the look and the change.
bool changeHeld(const HeldFile& file, const QString& path, mode_t add, mode_t remove)
{
    const int now = file.mode();
    if (now < 0)
        return false;
    const mode_t mode = mode_t(now);
    const mode_t wanted = (mode | add) & ~remove;
    lookedAt(path);
    return wanted == mode || file.set(wanted);
}

// The write bits beyond the owner's that the file's folder lets have: the group's, where its
// members may replace the file anyway (they may write and search the folder, which has no
// sticky bit, by the owning group's own entry where an access list has one; the file has the
// folder's group and they may read it), and others' likewise. Under an access list, neither
// where an entry naming a user or group keeps its holders from replacing the file: the entry
// decides for them, and they would reach the file through its group's or others' bits. None
// where an access list leaves it unclear, and no group bit where the file has an access list of
// its own (its group bits are its mask, which would give write to every user and group it names).
mode_t writeTheFolderLets(const HeldFile& file, const QString& folderPath)
{
    const struct stat& st = file.stat();
    struct stat folder {};
    const QByteArray folderNative = QFile::encodeName(folderPath);
    if (::stat(folderNative.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) || (folder.st_mode & S_ISVTX))
        return 0;
    const AccessList folderList = accessListOf({folderNative, true});
    if (folderList.state == AccessList::State::Unclear || !folderList.namedMayReplace)
        return 0;
    mode_t add = 0;
    const bool groupMayReplace = folderList.state == AccessList::State::Absent
                                     ? (folder.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP)
                                     : folderList.groupMayReplace;
    if (groupMayReplace && folder.st_gid == st.st_gid && (st.st_mode & S_IRGRP)) {
        const AccessList fileList = accessListOf({file.ownPath(), true});
        if (fileList.state == AccessList::State::Absent || (fileList.state == AccessList::State::Read && !fileList.extended))
            add |= S_IWGRP;
    }
    if ((folder.st_mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH) && (st.st_mode & S_IROTH))
        add |= S_IWOTH;
    return add;
}

// The groups uid belongs to, as the system's user database gives them (its primary group
// first); empty for a user it does not know.
std::vector<gid_t> groupsOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0 && n > int(groups.size()) && n < 65536)
        groups.resize(size_t(n));
    groups.resize(size_t(std::max(n, 0)));
    if (groups.empty())
        groups.push_back(found->pw_gid);
    return groups;
}

// Whether the user uid may do what `wanted` asks (permission bits, 07) to the file or folder at
// from, as the system would decide for that user's groups (from the user database), by its mode
// and access list (as userMayWrite() decides write, for any bits).
bool permits(const ListSource& from, const struct stat& st, uid_t uid, quint16 wanted)
{
    if (uid == st.st_uid)
        return ((st.st_mode >> 6) & wanted) == wanted;
    const std::vector<gid_t> groups = groupsOf(uid);
    const auto member = [&](gid_t g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); };
    std::vector<Entry> entries;
    switch (entriesOf(from, entries)) {
    case ListState::Unclear: return false;
    case ListState::Absent:
        if (member(st.st_gid))
            return ((st.st_mode >> 3) & wanted) == wanted;
        return (st.st_mode & wanted) == wanted;
    case ListState::Read: break;
    }
    // The order of the access check: a named entry for the user, then every group entry the user
    // is a member of (any one that grants, after the mask), then others.
    quint16 mask = kAllPermissions;
    std::optional<bool> named;
    std::optional<bool> byGroup;
    std::optional<bool> others;
    for (const Entry& e : entries) {
        const bool grants = (e.permissions & wanted) == wanted;
        if (e.tag == kMaskTag)
            mask = e.permissions;
        else if (e.tag == kNamedUserTag && e.id == uid)
            named = grants;
        else if ((e.tag == kGroupObjTag && member(st.st_gid)) || (e.tag == kNamedGroupTag && member(gid_t(e.id))))
            byGroup = byGroup.value_or(false) || grants;
        else if (e.tag == kOtherTag)
            others = grants;
    }
    const bool maskGrants = (mask & wanted) == wanted;
    if (named)
        return *named && maskGrants;
    if (byGroup)
        return *byGroup && maskGrants;
    return others.value_or(false);
}

// A user or group an access list names.
struct NamedEntry {
    quint32 tag;
    quint32 id;
    bool operator==(const NamedEntry&) const = default;
};

// Who besides its owner may write and search (remove or replace an entry of) the folder at
// from, by its mode and access list: its owning group, others, and each user or group the list
// names (each as the mask leaves it). read is false where the list could not be read.
struct FolderWriters {
    bool read = false;
    bool group = false;
    bool others = false;
    std::vector<NamedEntry> named;   // those that may
    bool everyNamed = true;          // every entry naming a user or group may
};

FolderWriters writersOf(const ListSource& from, const struct stat& st)
{
    FolderWriters w;
    const auto may = [](unsigned bits) { return (bits & kReplacePermissions) == kReplacePermissions; };
    std::vector<Entry> entries;
    switch (entriesOf(from, entries)) {
    case ListState::Unclear: return w;
    case ListState::Absent:
        w.read = true;
        w.group = may(st.st_mode >> 3);
        w.others = may(st.st_mode);
        return w;
    case ListState::Read: break;
    }
    quint16 mask = kAllPermissions;
    for (const Entry& e : entries)
        if (e.tag == kMaskTag)
            mask = e.permissions;
    w.read = true;
    for (const Entry& e : entries) {
        if (e.tag == kGroupObjTag)
            w.group = may(e.permissions & mask);
        else if (e.tag == kOtherTag)
            w.others = may(e.permissions);
        else if ((e.tag == kNamedUserTag && e.id != st.st_uid) || e.tag == kNamedGroupTag) {
            // The owner's own entry, not one naming the owner, decides for the owner.
            if (may(e.permissions & mask))
                w.named.push_back({e.tag, e.id});
            else
                w.everyNamed = false;
        }
    }
    return w;
}

} // namespace

void setModeChangeHook(std::function<void(const QString& path)> hook) { modeChangeHook() = std::move(hook); }

HeldFile::HeldFile(const QString& path)
    : m_path(path), m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
{
    if (m_fd >= 0 && (::fstat(m_fd, &m_st) != 0 || !S_ISREG(m_st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HeldFile::~HeldFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HeldFile::isFile(const struct stat& st) const { return ok() && fileIdentity::sameFile(st, m_st); }

int HeldFile::mode() const
{
    struct stat now {};
    if (!ok() || ::fstat(m_fd, &now) != 0)
        return -1;
    return int(now.st_mode & 07777);
}

QByteArray HeldFile::ownPath() const { return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_fd); }

bool HeldFile::set(mode_t mode) const
{
    // Only while the descriptor's own path leads to the file held (no /proc: nothing is changed).
    const QByteArray own = ownPath();
    if (!ok() || !fileIdentity::ownPathLeadsTo(own.constData(), m_st))
        return false;
    return ::chmod(own.constData(), mode & 07777) == 0;
}

bool HeldFile::change(mode_t add, mode_t remove) const { return changeHeld(*this, m_path, add, remove); }

bool HeldFile::giveWriteBack() const
{
    if (!ok())
        return false;
    struct stat now {};
    if (::fstat(m_fd, &now) != 0)
        return false;
    // A file with more names than this one has its mode changed under every one of them, in
    // folders that may let nobody else replace it.
    const mode_t shared = now.st_nlink == 1 ? writeTheFolderLets(*this, QFileInfo(m_path).absolutePath()) : 0;
    return changeHeld(*this, m_path, S_IWUSR | shared, 0);
}

bool set(const QString& path, mode_t mode, const struct stat* judged)
{
    const HeldFile file(path);
    if (!file.ok() || (judged && !file.isFile(*judged)))
        return false;
    lookedAt(path);
    return file.set(mode);
}

bool change(const QString& path, mode_t add, mode_t remove) { return HeldFile(path).change(add, remove); }

bool giveWriteBack(const QString& path) { return HeldFile(path).giveWriteBack(); }

bool thisUserMayRemove(const QString& path, const struct stat* found)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat dir {};
    struct stat entry {};
    if (found)
        entry = *found;
    else if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return false;
    if (::stat(folder.constData(), &dir) != 0 || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const uid_t me = ::geteuid();
    return !(dir.st_mode & S_ISVTX) || me == 0 || entry.st_uid == me || dir.st_uid == me;
}

bool userMayWrite(const QString& path, uid_t uid)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && permits({native, false}, st, uid, kWritePermission);
}

namespace {

// The folder for moves at `folder`, opened in the folder parent (held by its descriptor, which
// this takes) without following a link, and judged through the two descriptors: the one rule for
// what stands there, and the folder held for the moves into it.
FolderForMoves judgeIn(int parent, const QString& folder)
{
    FolderForMoves found;
    const QByteArray name = QFile::encodeName(QFileInfo(folder).fileName());
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool looked = fd >= 0 ? ::fstat(fd, &st) == 0 : ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int lookError = looked ? 0 : errno;
    if (fd >= 0)
        found.held = std::make_shared<const folderMoves::HeldFolder>(folder, parent, fd);
    const auto judged = [&](FolderForMoves::Verdict verdict) {
        found.verdict = verdict;
        if (!found.held)
            ::close(parent);
        return found;
    };
    if (!looked)
        return judged(lookError == ENOENT ? FolderForMoves::Verdict::Absent : FolderForMoves::Verdict::Unclear);
    found.owner = st.st_uid;
    if (!S_ISDIR(st.st_mode))
        return judged(FolderForMoves::Verdict::NotAFolder);
    // The folder that holds the files where they lie is the one it was found in, as the moves
    // reach it: a data folder may be named through a link, and whatever stands at the folder's
    // name later is never what is judged.
    struct stat parentSt {};
    const ListSource inParentList{{}, false, parent};
    if (::fstat(parent, &parentSt) != 0)
        return judged(FolderForMoves::Verdict::Unclear);
    const FolderWriters inParent = writersOf(inParentList, parentSt);
    if (!inParent.read)
        return judged(FolderForMoves::Verdict::Unclear);
    const bool parentOpen = !(parentSt.st_mode & S_ISVTX);
    const uid_t me = ::geteuid();
    const bool ownerMayAlready = st.st_uid == me || st.st_uid == 0 || st.st_uid == parentSt.st_uid
                              || (parentOpen && permits(inParentList, parentSt, st.st_uid, kReplacePermissions));
    if (!ownerMayAlready)
        return judged(FolderForMoves::Verdict::AnotherOwner);
    // A folder this user cannot open is none that files could be moved into through it.
    if (!found.held)
        return judged(FolderForMoves::Verdict::Unclear);
    const FolderWriters inFolder = writersOf({{}, false, fd}, st);
    if (!inFolder.read)
        return judged(FolderForMoves::Verdict::Unclear);
    // With the sticky bit only an entry's owner, the folder's owner and the superuser remove it.
    if (st.st_mode & S_ISVTX)
        return judged(FolderForMoves::Verdict::Fit);
    const bool everyoneInParent = parentOpen && inParent.group && inParent.others && inParent.everyNamed;
    const bool groupInParent = parentOpen && inParent.group && inParent.everyNamed && parentSt.st_gid == st.st_gid;
    if (inFolder.others && !everyoneInParent)
        found.harmfulWrite |= S_IWOTH;
    if (inFolder.group && !everyoneInParent && !groupInParent)
        found.harmfulWrite |= S_IWGRP;
    for (const NamedEntry& e : inFolder.named) {
        const bool inBoth = parentOpen && inParent.everyNamed
                         && std::find(inParent.named.begin(), inParent.named.end(), e) != inParent.named.end();
        if (!everyoneInParent && !inBoth)
            found.harmfulWrite |= S_IWGRP;   // the mask, which bounds every named entry
    }
    return judged(found.harmfulWrite ? FolderForMoves::Verdict::OthersMayWrite : FolderForMoves::Verdict::Fit);
}

// The folder that holds `folder`, as the files reach it (through a link in its path, where a data
// folder is named through one): its descriptor, or -1 with errno.
int parentOf(const QString& folder)
{
    return ::open(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

FolderForMoves judgeFolderForMoves(const QString& folder)
{
    const int parent = parentOf(folder);
    if (parent < 0) {
        FolderForMoves found;
        if (errno == ENOENT)
            found.verdict = FolderForMoves::Verdict::Absent;
        return found;
    }
    return judgeIn(parent, folder);
}

int makeFolderForMoves(const QString& folder)
{
    const int parent = parentOf(folder);
    if (parent < 0)
        return errno;
    if (::mkdirat(parent, QFile::encodeName(QFileInfo(folder).fileName()).constData(), 0777) != 0) {
        const int err = errno;
        ::close(parent);
        return err;
    }
    // What stands there now is opened and judged as any folder for moves is, and the write the
    // judgement refuses is taken back through that descriptor, never through a link put at its
    // name meanwhile.
    const FolderForMoves made = judgeIn(parent, folder);
    struct stat st {};
    if (made.verdict == FolderForMoves::Verdict::OthersMayWrite && made.held && ::fstat(made.held->fd(), &st) == 0
        && st.st_uid == ::geteuid())
        ::fchmod(made.held->fd(), st.st_mode & 07777 & ~made.harmfulWrite);
    return 0;
}

} // namespace kalvix::fileModes
