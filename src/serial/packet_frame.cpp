/*
 * Builds frames for sending and finds frames in received bytes, with one checksum routine for both
 * directions. The scanner holds what append() gave it until next() can settle it; call next()
 * until it returns nothing, since a call yields at most one frame. A frame with a wrong sum is
 * still returned, carrying both sums for the caller to compare.
 */
#include "serial/packet_frame.h"

namespace kalvix::serial {

quint16 frameChecksum(quint8 code, quint16 counter, const QByteArray& data)
{
    // An empty frame with code 5 and counter 0x0102 sums to 5 + 2 + 1 + 0 = 8.
    quint32 sum = code + (counter & 0xFF) + (counter >> 8) + quint32(data.size() & 0xFF);
    for (char c : data)
        sum += quint8(c);
    return quint16(sum & 0xFFFF);
}

namespace {
QByteArray frame(quint8 code, quint16 counter, const QByteArray& data)
{
    // Cut before the sum is taken, so that length byte, sum and data agree: 40 bytes go out as 32
    // with n = 32.
    const QByteArray d = data.left(kMaxFrameData);
    const quint16 sum = frameChecksum(code, counter, d);
    QByteArray out;
    out.reserve(d.size() + kFrameOverhead + 2);
    out.append(char(kFrameStart));
    out.append(char(code));
    out.append(char(counter & 0xFF));
    out.append(char(counter >> 8));
    out.append(char(d.size()));
    out.append(d);
    out.append(char(sum >> 8));
    out.append(char(sum & 0xFF));
    out.append(char(kFrameEnd));
    return out;
}
} // namespace

QByteArray buildHostPacket(quint8 code, quint16 counter, const QByteArray& data, bool preamble)
{
    QByteArray out;
    if (preamble) {
        out.append(char(kPreambleByte));
        out.append(char(kPreambleByte));
    }
    out.append(frame(code, counter, data));
    return out;
}

QByteArray buildReplyFrame(quint8 code, quint16 counter, const QByteArray& data) { return frame(code, counter, data); }

std::optional<ReplyFrame> ReplyScanner::next()
{
    // Skipped bytes are removed once at the end: removing them one by one would copy the rest
    // of a long run of noise for every start byte in it.
    qsizetype pos = 0;
    std::optional<ReplyFrame> found;
    for (;;) {
        const qsizetype start = m_buffer.indexOf(char(kFrameStart), pos);
        if (start < 0) {
            pos = m_buffer.size();
            break;
        }
        pos = start;
        // The length is the fifth byte; until it is there, pos stays on the start byte so the
        // partial frame is kept.
        if (m_buffer.size() - pos < 5)
            break;
        const int n = quint8(m_buffer[pos + 4]);
        const qsizetype total = qsizetype(n) + kFrameOverhead;
        // A frame never carries more than 32 data bytes: a longer count is noise.
        if (n > kMaxFrameData) {
            ++pos;
            continue;
        }
        if (m_buffer.size() - pos < total)
            break;
        if (quint8(m_buffer[pos + total - 1]) != kFrameEnd) {
            ++m_dropped;
            // Only the start byte is passed over, as a real frame may begin inside the false one.
            ++pos;
            continue;
        }
        ReplyFrame f;
        f.code = quint8(m_buffer[pos + 1]);
        f.counter = quint16(quint8(m_buffer[pos + 2]) | (quint8(m_buffer[pos + 3]) << 8));
        f.data = m_buffer.mid(pos + 5, n);
        f.receivedSum = quint16((quint8(m_buffer[pos + 5 + n]) << 8) | quint8(m_buffer[pos + 6 + n]));
        f.computedSum = frameChecksum(f.code, f.counter, f.data);
        pos += total;
        found = std::move(f);
        break;
    }
    m_buffer.remove(0, pos);
    return found;
}

} // namespace kalvix::serial
