#pragma once

#include <QString>

// The read-only attribute of the data files: the program leaves its data files read-only
// between saves and makes them writable while it works on them.
namespace kalvix::multichannel {

// Adds (writable) or removes (read-only) the write permissions of the file; false when the
// file does not exist or its permissions cannot be changed. The read-only mark waits while a
// save may still need the write (jet::markReadOnly).
bool setFileWritable(const QString& path, bool writable);

} // namespace kalvix::multichannel
