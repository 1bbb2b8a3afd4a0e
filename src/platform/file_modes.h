#pragma once

#include <QString>

#include <sys/types.h>

// Permission changes of the files in the data folders. They are made on a regular file itself
// and never through a symbolic link: the folders are shared, and a link put there would carry a
// change to a file elsewhere.
namespace kalvix::fileModes {

// Adds and then removes permission bits of the regular file at path; false when the path holds
// no regular file (nothing, a link, a folder, a device) or the change failed.
bool change(const QString& path, mode_t add, mode_t remove);

// Sets the permission bits of the regular file at path (the same refusals).
bool set(const QString& path, mode_t mode);

// The permission bits of the regular file at path; -1 when it holds none.
int of(const QString& path);

} // namespace kalvix::fileModes
