#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// Frames of the serial logger protocol.
//
// Host packet:   [0x55 0x55] 0xAA code ctrLo ctrHi n data[n] sumHi sumLo 0x55
// Logger packet:             0xAA code ctrLo ctrHi n data[n] sumHi sumLo 0x55
// The sum is code + ctrLo + ctrHi + n + data bytes, modulo 65536, sent high byte first.
namespace kalvix::serial {

inline constexpr quint8 kFrameStart = 0xAA;
inline constexpr quint8 kFrameEnd = 0x55;
inline constexpr quint8 kPreambleByte = 0x55;
inline constexpr int kMaxFrameData = 32;
// Frame bytes besides the data: start, code, two counter bytes, length, two sum bytes, end.
inline constexpr int kFrameOverhead = 8;

// Codes the host sends besides the commands.
enum HostCode : quint8 { HostAck = 1, HostNak = 2, HostDone = 3, HostNextChunk = 7 };

// Codes of the logger's replies.
enum ReplyCode : quint8 {
    ReplyAck = 1,
    ReplyNak = 2,
    ReplyDone = 3,
    ReplyId = 4,
    ReplyAvailable = 6,
    ReplyData = 7,
    ReplyError = 49,
};

// Identity command: sent without preamble.
inline constexpr quint8 kIdentityCommand = 5;

quint16 frameChecksum(quint8 code, quint16 counter, const QByteArray& data);

// The host packet; data beyond 32 bytes is left out.
QByteArray buildHostPacket(quint8 code, quint16 counter, const QByteArray& data, bool preamble);

// A logger reply frame (no preamble).
QByteArray buildReplyFrame(quint8 code, quint16 counter, const QByteArray& data);

// A reply frame as the parser found it.
struct ReplyFrame {
    quint8 code = 0;
    quint16 counter = 0;
    QByteArray data;
    quint16 receivedSum = 0;
    quint16 computedSum = 0;
    bool checksumOk() const { return receivedSum == computedSum; }
};

// Finds frames in a byte stream. Bytes before a start byte are skipped; a frame whose end
// byte is wrong, or whose length byte is above 32, is dropped (its start byte is skipped and
// the search goes on after it); an
// incomplete frame at the end waits for more bytes. Handled bytes are consumed, so several
// frames in one read are all found, one after the other.
class ReplyScanner {
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    void clear() { m_buffer.clear(); }
    // The next complete frame, consuming its bytes (and any noise before it).
    std::optional<ReplyFrame> next();
    // Bytes held (an incomplete frame, or noise not yet skipped).
    const QByteArray& pending() const { return m_buffer; }
    // Frames dropped for a wrong end byte since the last clear.
    int droppedFrames() const { return m_dropped; }

private:
    QByteArray m_buffer;
    int m_dropped = 0;
};

} // namespace kalvix::serial
