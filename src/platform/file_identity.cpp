/*
 * Turns one stat-family call per look into an identity, or into nothing when the call fails or the
 * kind is wrong. The name checks compare that optional with the wanted identity, so an empty one
 * comes out as false, not as an error. No state is kept: an answer describes only the moment of
 * its call.
 */
#include "platform/file_identity.h"

#include <QFile>

#include <fcntl.h>

namespace kalvix::fileIdentity {

namespace {

bool ofKind(const struct stat& look, Entry entry)
{
    // A link that was not followed is neither File nor Folder, so only Any accepts it.
    switch (entry) {
    case Entry::Any: return true;
    case Entry::File: return S_ISREG(look.st_mode);
    case Entry::Folder: return S_ISDIR(look.st_mode);
    }
    return false;
}

std::optional<FileId> idIf(int rc, const struct stat& look, Entry entry)
{
    // rc comes first: after a failed call the buffer describes no file.
    if (rc != 0 || !ofKind(look, entry))
        return std::nullopt;
    return FileId::of(look);
}

} // namespace

bool shows(const struct stat& look, const FileId& file, Entry entry) { return ofKind(look, entry) && FileId::of(look) == file; }

std::optional<FileId> idAt(const char* path, Entry entry)
{
    struct stat now {};
    return idIf(::lstat(path, &now), now, entry);
}

std::optional<FileId> idAt(int folder, const char* name, Entry entry)
{
    struct stat now {};
    return idIf(::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW), now, entry);
}

std::optional<FileId> idOf(int fd, Entry entry)
{
    struct stat now {};
    return idIf(::fstat(fd, &now), now, entry);
}

bool namesFile(const char* path, const FileId& file, Entry entry) { return idAt(path, entry) == file; }

bool namesFile(const QString& path, const FileId& file, Entry entry)
{
    return namesFile(QFile::encodeName(path).constData(), file, entry);
}

bool namesFileAt(int folder, const char* name, const FileId& file, Entry entry) { return idAt(folder, name, entry) == file; }

bool ownPathLeadsTo(const char* ownPath, const FileId& file, Entry entry)
{
    struct stat now {};
    return idIf(::stat(ownPath, &now), now, entry) == file;
}

} // namespace kalvix::fileIdentity
