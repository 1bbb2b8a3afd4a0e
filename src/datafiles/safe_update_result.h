#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <sys/stat.h>

// What a save's update (SafeUpdate, DataFileHold) ends with: plain data, which the routes that
// save and the words that tell the user of it (data_file_words.h) both read.
namespace kalvix {

// Where an update failed.
enum class SafeUpdateFailure {
    None,
    NoDataFile,          // the data file does not exist (nothing to update)
    WorkingCopy,         // the new file could not be made (folder)
    Open,                // the data file does not open with the password
    Edit,                // the edit failed: nothing of it reached the data file
    Compact,             // compaction failed (disk full...)
    Verify,              // the edited file failed its checks
    Replace,             // the rename over the data file failed
    Busy,                // another save held the data file all the wait
    Obstacle,            // something other than a regular file of ours stands at a side path, or
                         // (error FileReplaced) the data file's name no longer leads to the file
                         // the update copied or holds: nothing stands in its place, and what
                         // stands at the name is left as it is
};

struct SafeUpdateResult {
    SafeUpdateFailure failure = SafeUpdateFailure::None;
    jet::Error error;    // the engine's error of the failed step, where there was one
    QString obstacle;    // the path, for Obstacle
    // A stored download whose last flush (the folder's) failed: it is in the file, but a power
    // cut might still take it back.
    bool confirmed = true;
    // Busy: the engine's own lock on the file was held (a reader, or a writer that is no save
    // of ours), not the lock of another save.
    bool heldByAnotherConnection = false;
    // Obstacle (FileReplaced): the download went into the file the update held, but by the time
    // the update ended another file stood at the name, which does not hold it.
    bool savedUnnamed = false;
    // Obstacle (FileReplaced), where the file system cannot exchange and another file took the
    // name while the file the update held stood aside: where that file lies now (moved into Bad
    // Files, or at its hidden name where it could not be), whole.
    QString keptAt;
    // ok(): the file the download went into (its device and inode: the file held, or the copy put
    // in its place), for what is done to it afterwards through that file alone (its read-only mark).
    struct stat stored {};
    bool ok() const { return failure == SafeUpdateFailure::None; }
};

} // namespace kalvix
