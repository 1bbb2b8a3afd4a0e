#pragma once

#include "platform/file_modes.h"

#include <QString>

namespace kalvix::jet {
class Database;
}

// The read-only attribute of the data files: the program leaves its data files read-only
// between saves and makes them writable while it works on them.
namespace kalvix::multichannel {

// Adds (writable) or removes (read-only) the write permissions of the file; false when the
// file does not exist or its permissions cannot be changed. The read-only mark waits while a
// save may still need the write (jet::markReadOnly).
bool setFileWritable(const QString& path, bool writable);

// The write a look at a data file (an open of a download, the listing) gives the file for as
// long as it reads it, taken again when it ends: both through the one file held from the
// give-back on (fileModes::HeldFile), never through the name again, where another file may stand
// by then. The read-only mark goes only to a file the look judged a logger file (the file its
// connection holds, judged()); any other (a second name of another file put at the name, a file
// no key opens) gets back the mode it had: only what the give-back added is taken again.
class WritableWhileRead {
public:
    explicit WritableWhileRead(const QString& path);
    ~WritableWhileRead() { end(); }
    WritableWhileRead(const WritableWhileRead&) = delete;
    WritableWhileRead& operator=(const WritableWhileRead&) = delete;

    // The look opened the file db holds as a logger file.
    void judged(const jet::Database& db);
    // The mark or the mode given back, once (the end of its life does it where not called).
    void end();

private:
    QString m_path;
    fileModes::HeldFile m_file;
    int m_before = -1;   // the mode before the give-back
    bool m_judged = false;
    bool m_ended = false;
};

} // namespace kalvix::multichannel
