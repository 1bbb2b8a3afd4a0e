#pragma once

#include "platform/file_modes.h"

#include <QString>

#include <sys/stat.h>

namespace kalvix::jet {
class Database;
}

// The read-only attribute of the data files: the program leaves its data files read-only
// between saves and makes them writable while it works on them.
namespace kalvix::multichannel {

// The write a look at a data file (an open of a download, the listing) or a save's search gives
// the file for as long as it needs it: both the give-back and what follows it go through the one
// file held from the give-back on (fileModes::HeldFile), never through the name again, where
// another file may stand by then. Only a file the routine judged a logger file (the file its
// connection holds, judged()) gets what a logger file gets at the end: the read-only mark after a
// look, the write kept after a save's search (the save writes it); any other (a second name of
// another file put at the name, a file no key opens) gets back the mode it had: only what the
// give-back added is taken again.
class WritableWhileRead {
public:
    enum class AtEnd {
        MarkReadOnly,   // a look: the read-only mark (jet::markReadOnly) once it has read the file
        KeepWrite,      // a save's search: the save that follows writes the file judged
    };
    explicit WritableWhileRead(const QString& path, AtEnd atEnd = AtEnd::MarkReadOnly);
    ~WritableWhileRead() { end(); }
    WritableWhileRead(const WritableWhileRead&) = delete;
    WritableWhileRead& operator=(const WritableWhileRead&) = delete;

    // The routine opened the file db holds as a logger file.
    void judged(const jet::Database& db);
    // ... or the file st shows (its device and inode: what a connection on another thread held).
    void judged(const struct stat& st);
    // The mark, the write kept or the mode given back, once (the end of its life does it where not
    // called).
    void end();

private:
    QString m_path;
    AtEnd m_atEnd;
    fileModes::HeldFile m_file;
    int m_before = -1;   // the mode before the give-back
    bool m_judged = false;
    bool m_ended = false;
};

// The read-only mark (jet::markReadOnly), given to the file at path only where it is the file
// judged (its device and inode: the file a save wrote, or its search judged), through that file;
// whatever else stands at the name keeps its mode. False where nothing was marked.
bool markReadOnlyIfJudged(const QString& path, const struct stat& judged);

} // namespace kalvix::multichannel
