#pragma once

#include <QString>

// Moving a file to another folder so that no failure can lose it: the copy goes to a
// temporary name beside the target, its size and SHA-256 are checked against the source, it is
// renamed to the target, and only then is the source removed. A full disk, a missing folder or
// a short copy leaves the source untouched and no partial target behind.
namespace kalvix::records {

struct SafeMoveResult {
    bool copied = false;        // the target holds a verified copy
    bool sourceRemoved = false; // the source was deleted afterwards
    QString error;              // why the move stopped; empty on success
    bool ok() const { return copied && sourceRemoved; }
};

// Copies source to target (replacing an existing target only once the new copy is verified),
// then deletes source. When readOnlyTarget is true the target is left read-only.
SafeMoveResult Safe_Move_File(const QString& source, const QString& target, bool readOnlyTarget);

// SHA-256 of a file's content; empty when it cannot be read.
QByteArray File_Content_Hash(const QString& path);

} // namespace kalvix::records
