#pragma once

#include "platform/held_folder.h"

#include <QString>

#include <functional>
#include <sys/stat.h>

class QIODevice;

// Moves into a folder the program moves a user's files into (Bad Files, Archive), held by its
// descriptor from its judgement (fileModes::judgeFolderForMoves, which opens it without following
// a link) to the last move into it (held_folder.h): every copy, rename and flush goes relative to
// that descriptor, so that the folder judged is the folder written into. Another user who moves
// it away meanwhile, or puts a link to a folder elsewhere or a folder of his own at its name, gets
// nothing: each move first sees that the folder held still stands at its name, and otherwise
// moves nothing. The moves use the database layer's renames (platform/jet/jet_rename.h), which
// stands on the rules of file modes: they come after both.
namespace kalvix::folderMoves {

// A test seam: called with the folder's path between its judgement and each move into it, again
// between a copy's writing and its rename, and once the file is in it (before the original goes):
// tests move the folder away or put something else at its name there, as another user could, or
// act as another process on the file being moved. An empty hook lifts it.
enum class MoveStep { Starting, Renaming, Renamed };
using MoveHook = std::function<void(const QString& folder, MoveStep step)>;
void setMoveHook(MoveHook hook);

// The name a file moved into such a folder takes where `name` is taken: the n-th (from 2) of its
// kind, n put before its extension ("BACK__X__13122026_141502_2.SDB", "X_2.SDB"), so that it
// stays a name of its kind. The one way Archive and Bad Files number a taken name.
QString numberedName(const QString& name, int n);

// Moves the file at the path `file` into the folder as name, never over what stands there (with
// the fallbacks of file systems that refuse rename flags, jet_rename.h, but never a rename after a
// look). 0; ESTALE where the folder no longer stands at its name (nothing is moved); EEXIST where
// name is taken; EXDEV where the file lies on another file system, ENOTSUP where the file system
// has neither the rename's flags nor hard links (CopyIntoFolder then); or the errno of the move.
// The folder is flushed after the move.
int renameInto(const HeldFolder& folder, const QString& file, const QString& name);

// A copy made in a held folder, under a name of its own beside its final name
// ("<name>.partial"), created exclusively and never through a link (a file of that name left by
// an earlier copy is removed first), then renamed to its final name through the file made, never
// over what stands there: where the file system offers no rename that refuses to replace and no
// hard links, copied once more into a file made exclusively at its final name. A copy that is not
// renamed is removed, whatever stopped it.
class CopyIntoFolder {
public:
    enum class Renamed {
        Done,
        FolderChanged,   // the folder no longer stands at its name: nothing renamed, the copy goes
        NameTaken,       // something stands at the final name
        CopyChanged,     // the copy's name no longer names the file made
        Failed,          // the rename failed (error())
    };

    CopyIntoFolder(const HeldFolder& folder, const QString& name);
    ~CopyIntoFolder();
    CopyIntoFolder(const CopyIntoFolder&) = delete;
    CopyIntoFolder& operator=(const CopyIntoFolder&) = delete;

    // The folder no longer stood at its name when the copy was to be made or renamed: nothing
    // was made, or the copy made went again.
    bool folderChanged() const { return m_folderChanged; }
    bool made() const { return m_fd >= 0; }
    // The errno of the copy's making, writing or rename where one failed; 0 otherwise.
    int error() const { return m_error; }
    // The copy, open for reading and writing.
    int fd() const { return m_fd; }
    // Writes all that from holds into the copy and flushes it to the disk; false on any short
    // read or write, or a failed flush.
    bool fill(QIODevice& from);
    // Renames the copy to its final name, or to `name` where given (which then becomes its final
    // name: another try after NameTaken), never over what stands there, only while the folder
    // held still stands at its name; the folder is flushed after it.
    Renamed rename(const QString& name = {});
    // The copy's final name.
    const QString& name() const { return m_name; }
    // Removes the copy again after its rename (where the original could not be removed, say):
    // only the file made, at its final name.
    void withdraw();

private:
    void removeIfMade(const QString& name, const struct stat* file = nullptr) const;
    // Where the file system can neither rename without replacing nor link (a share): the copy is
    // made once more at its final name, created exclusively (never over a file put there), from the
    // copy made, flushed and compared with it; then the copy made goes.
    Renamed copiedToItsName();

    const HeldFolder& m_folder;
    QString m_name;
    QString m_partial;
    int m_fd = -1;
    int m_error = 0;
    bool m_folderChanged = false;
    struct stat m_made {};
    bool m_renamed = false;
};

} // namespace kalvix::folderMoves
