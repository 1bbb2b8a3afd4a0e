#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// Whether a name still leads to the file a routine holds or judged. A name in a shared folder may
// lead to another file between any two looks (a backup restored there, a sync tool's copy, a
// second name of another file a group member put there), so whatever is done by a name after a
// file was judged or made is done only while the name leads to that file, asked here, by the
// file's identity (its device and inode, which no other file takes while it is held open). A look
// at a name never follows a link at its last step: a link put there never counts, whatever it
// points at. Nothing stands at the name, or it cannot be looked at: it leads to no file held. The
// rules of file modes, the folders held for moves and the database layer all stand on this, and it
// asks nothing of them.
namespace kalvix::fileIdentity {

// A file by its identity: its device and inode.
struct FileId {
    dev_t dev;
    ino_t ino;
    static FileId of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
    bool operator==(const FileId&) const = default;
};

// Two looks (at names or descriptors) show one file.
inline bool sameFile(const struct stat& a, const struct stat& b) { return FileId::of(a) == FileId::of(b); }

// What must stand at a name besides the file's identity, as the caller knows the file it holds.
enum class Entry { Any, File, Folder };

// What a look showed is the file, and an entry of that kind.
bool shows(const struct stat& look, const FileId& file, Entry entry = Entry::File);
inline bool shows(const struct stat& look, const struct stat& file, Entry entry = Entry::File)
{
    return shows(look, FileId::of(file), entry);
}

// The identity of what stands at path, not following a link at its last step (lstat), where it is
// an entry of that kind; none where nothing is, or what is cannot be looked at.
std::optional<FileId> idAt(const char* path, Entry entry = Entry::File);
// ... at name in the folder open as the descriptor folder (fstatat, AT_SYMLINK_NOFOLLOW).
std::optional<FileId> idAt(int folder, const char* name, Entry entry = Entry::File);
// The identity of the file the descriptor fd holds (fstat), where it is an entry of that kind.
std::optional<FileId> idOf(int fd, Entry entry = Entry::Any);

// The name path still leads to file (looked at as idAt does).
bool namesFile(const char* path, const FileId& file, Entry entry = Entry::File);
bool namesFile(const QString& path, const FileId& file, Entry entry = Entry::File);
inline bool namesFile(const char* path, const struct stat& file, Entry entry = Entry::File)
{
    return namesFile(path, FileId::of(file), entry);
}
inline bool namesFile(const QString& path, const struct stat& file, Entry entry = Entry::File)
{
    return namesFile(path, FileId::of(file), entry);
}
// ... name in the folder open as the descriptor folder (AT_FDCWD: a path).
bool namesFileAt(int folder, const char* name, const FileId& file, Entry entry = Entry::File);
inline bool namesFileAt(int folder, const char* name, const struct stat& file, Entry entry = Entry::File)
{
    return namesFileAt(folder, name, FileId::of(file), entry);
}

// A descriptor's own path (/proc/self/fd/N) still leads to file: the system's link to the very
// file the descriptor holds, which only a look that follows it reaches (stat). false where the
// system offers no such path (no /proc).
bool ownPathLeadsTo(const char* ownPath, const FileId& file, Entry entry = Entry::Any);
inline bool ownPathLeadsTo(const char* ownPath, const struct stat& file, Entry entry = Entry::Any)
{
    return ownPathLeadsTo(ownPath, FileId::of(file), entry);
}

} // namespace kalvix::fileIdentity
