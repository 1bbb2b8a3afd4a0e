#pragma once

#include <QByteArray>
#include <QtGlobal>

// Splitting a serial download into readings and reader log.
namespace kalvix {

struct SplitDownloadResult {
    bool handled = false;     // false: a type without a serial download layout, nothing changed
    qint64 bytesMissing = 0;  // target bytes that the buffer did not supply (left 0)
    qint64 bytesNoPlace = 0;  // buffer bytes beyond the reader log's e x 32 bytes (dropped)
};

// With n readings (`Temperature_log_Size`) and e reader-log entries (`Reader_log_Size`):
// n = 0 empties both targets and keeps the buffer; otherwise, for a serial type, raw receives
// the n x k reading bytes after the type's header, readerLog the following bytes (e x 32
// long), and the buffer is emptied. Other types change nothing. A short or over-long buffer
// shows one warning (not one per byte) and the copy keeps what fits.
SplitDownloadResult splitDownloadBuffer(int loggerType, qint32 readingCount, qint32 readerLogCount,
                                        QByteArray& buffer, QByteArray& raw, QByteArray& readerLog);

} // namespace kalvix
