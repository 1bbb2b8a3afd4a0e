/*
 * Computes the byte layout of a download without touching the link. parseDownloadHeader turns the
 * first bytes into counts, expectedDownloadBytes turns those into the exact answer length, and
 * splitDownload cuts the buffer only when it has that length. The header keeps two sizes apart:
 * what the logger sends, which fixes offsets, and the capped readings, which fix how much is kept.
 */
#include "serial/download/download_layout.h"

#include "serial/byte_arrays.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"

#include <algorithm>
#include <cmath>

namespace kalvix::serial {

QByteArray buildReaderStamp(double now, const QString& companyName)
{
    QByteArray stamp(kReaderStampLength, ' ');
    Date_To_Bytes(now, 0, stamp, false);
    QString name = companyName;
    Put_Text_Bytes(name, kReaderStampNameLength, 4, stamp);
    return stamp;
}

DownloadHeader parseDownloadHeader(int t, const QByteArray& b, bool limitOthers)
{
    DownloadHeader h;
    const bool serial = (t >= 1 && t <= 10) || (t >= 14 && t <= 17);
    if (!serial)
        return h;
    auto at = [&b](int i) { return i < b.size() ? int(quint8(b[i])) : 0; };
    if (t == 1) {
        h.headerBytes = 5;
        h.sampleSize = 4;
        if (b.size() < h.headerBytes)
            return h;
        h.sentSampleBytes = at(1) * 256 + at(2);
        h.sentReadings = qint32(h.sentSampleBytes / 4);
        // High byte first, in bytes: 0x01 0x90 is 400 bytes, so 100 readings; the entry count is a
        // byte length too.
        h.entries = (at(3) * 256 + at(4)) / 32;
        h.readings = h.sentReadings;
        h.overLimit = h.readings > kMaxReadingsType1;
        h.valid = true;
        return h;
    }
    h.headerBytes = t == 2 ? 10 : 12;
    h.sampleSize = (t == 7 || t == 8) ? 4 : 2;
    if (b.size() < h.headerBytes)
        return h;
    // Low byte first here, unlike type 1: 0xE8 0x03 is 1000.
    const int count = at(1) + 256 * at(2);
    h.entries = at(3);
    if (t >= 3)
        h.checksum = quint8(at(10));
    if (t == 7 || t == 8) {
        // Counted in 2-byte words: two words per reading.
        h.sentSampleBytes = qint64(count) * 2;
        h.sentReadings = count / 2;
        h.readings = std::min<qint32>(qint32(roundHalfEvenToInteger(count / 2.0)), 8192);
    } else {
        h.sentSampleBytes = qint64(count) * 2;
        h.sentReadings = count;
        h.readings = count;
        if (t == 2)
            h.readings = std::min(count, 1948);
        else if (t == 3 || t == 4 || t == 6 || t == 10)
            h.readings = std::min(count, 16384);
    }
    // Rounding may exceed what was sent: 2003 words give 1002 readings, but 4006 bytes hold only
    // 1001.
    h.readings = std::min<qint32>(h.readings, qint32(h.sentSampleBytes / h.sampleSize));
    h.overLimit = limitOthers && h.readings > kMaxReadingsOthers;
    h.valid = true;
    return h;
}

qint64 expectedDownloadBytes(const DownloadHeader& h)
{
    return h.headerBytes + h.sentSampleBytes + qint64(h.entries) * 32;
}

int downloadProgressPercent(const DownloadHeader& h, qint64 received, int t)
{
    const int k = (t == 1 || t == 7 || t == 8) ? 4 : 2;
    // The fixed 5 stands for the header of every type, so longer headers can push the result
    // slightly past 100; the caller must cap it.
    const double whole = double(h.readings) * k + double(h.entries) * 32 + 5;
    return int(roundHalfEvenToInteger(double(received - 1) * 100.0 / whole));
}

DownloadSplit splitDownload(const DownloadHeader& h, const QByteArray& buffer)
{
    DownloadSplit s;
    if (!h.valid || buffer.size() != expectedDownloadBytes(h))
        return s;
    const qint64 sampleBytes = qint64(h.readings) * h.sampleSize;
    if (sampleBytes > h.sentSampleBytes)
        return s;
    s.samples = buffer.mid(h.headerBytes, sampleBytes);
    // The log starts after all samples sent, not after those kept: type 2 with 2000 readings keeps
    // 1948 (3896 bytes), yet its log begins at 10 + 4000.
    s.readerLog = buffer.mid(h.headerBytes + h.sentSampleBytes, qint64(h.entries) * 32);
    s.ok = true;
    return s;
}

quint8 logChecksum(const QByteArray& samples)
{
    unsigned sum = 0;
    for (char c : samples)
        sum += quint8(c);
    return quint8(sum & 0xFF);
}

} // namespace kalvix::serial
