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

// The same on the current serial download: TAG_SETUP's sizes and type, Raw_Log_Bytes and
// Reader_Log_Bytes, and the transfer buffer of the serial transaction.
SplitDownloadResult Split_Download_Buffer(QByteArray& tagDataBuffer);

// Resets the current serial record before a logger is read: empties Raw_Log_Bytes,
// Reader_Log_Bytes and the transfer buffer (when given), blanks the texts (manifest_text to 67
// blanks), zeroes alarm setpoints and delays, calibration constants, log sizes and Eng_Zero,
// clears HS_Validation, and sets the thermistor range to -100..1700 and Eng_Span to 1.
void Clear_Logger_Record(QByteArray* tagDataBuffer = nullptr);

} // namespace kalvix
