#pragma once

#include <QByteArray>
#include <QString>

// The layout of a serial download: the reader stamp sent with the download command, the
// header at the front of the answer, the exact length a complete answer has, and the split
// into samples and reader log. Pure functions.
namespace kalvix::serial {

inline constexpr int kReaderStampLength = 32;
inline constexpr int kReaderStampNameLength = 28;
// Counts beyond these end the transfer at its first packet.
inline constexpr int kMaxReadingsType1 = 32368;
inline constexpr int kMaxReadingsOthers = 19999;

// Bytes 0-3 the time (logger seconds, low byte first), bytes 4-31 the company name filled
// with spaces to 28 characters.
QByteArray buildReaderStamp(double nowDayValue, const QString& companyName);

struct DownloadHeader {
    bool valid = false;          // a serial type and a header of its full length
    int headerBytes = 0;
    int sampleSize = 0;          // bytes per reading as sent (4 for types 1, 7, 8)
    qint32 sentReadings = 0;     // readings the logger sends
    qint64 sentSampleBytes = 0;  // sample bytes the logger sends
    qint32 readings = 0;         // after the per-type cap (Temperature_log_Size)
    qint32 entries = 0;          // reader-log entries of 32 bytes
    quint8 checksum = 0;         // types 3-17: byte 10
    bool overLimit = false;      // too many readings: the transfer is ended at once
};

// limitOthers: the 19999-reading limit of types 2-17 applies (it is tested while the read
// dialog is open); type 1's limit always applies.
DownloadHeader parseDownloadHeader(int loggerType, const QByteArray& buffer, bool limitOthers = true);

// Bytes of a complete answer: header + samples + entries x 32.
qint64 expectedDownloadBytes(const DownloadHeader& header);

// The download's progress in percent (rounded, halves to even) after `received` bytes.
int downloadProgressPercent(const DownloadHeader& header, qint64 received, int loggerType);

struct DownloadSplit {
    bool ok = false;             // false: the buffer is not exactly as long as the header says
    QByteArray samples;          // readings x sample size
    QByteArray readerLog;        // entries x 32
};
// Takes the samples of the capped readings and the reader log that follows all the samples
// sent. Only a buffer of exactly expectedDownloadBytes is split; anything else is refused.
DownloadSplit splitDownload(const DownloadHeader& header, const QByteArray& buffer);

// The low byte of the sum of the samples.
quint8 logChecksum(const QByteArray& samples);

} // namespace kalvix::serial
