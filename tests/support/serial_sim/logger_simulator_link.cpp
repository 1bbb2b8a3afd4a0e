// The serial logger's side of the line: packets taken from the host's bytes, the frames it
// answers with (and the line faults a test asks for), ACK, NAK and DONE, long reads in DATA
// packets and writes gathered from the host's chunks.
#include "support/serial_sim/logger_simulator.h"

#include "support/serial_sim/logger_simulator_wire.h"

#include <algorithm>

namespace kalvix::test {

using namespace loggerwire;

namespace {

// Adds the code, both counter bytes, the length and the data; the start and end bytes stay out. A
// host packet reaches at most 8957 (32 data bytes, every byte 0xFF), well inside 16 bits. The cast
// to quint8 matters where char is signed: 0xFF would otherwise count as -1.
quint16 sumOf(quint8 code, quint16 counter, const QByteArray& data)
{
    quint32 s = code + (counter & 0xFF) + (counter >> 8) + quint32(data.size());
    for (char c : data)
        s += quint8(c);
    return quint16(s);
}

} // namespace

// Includes packets the logger ignored or answered with NAK, because they are recorded before any
// check. The 7 is the numeric chunk code, not type 1's '7' command.
QList<quint8> LoggerSimulator::commands() const
{
    QList<quint8> out;
    for (const HostPacket& p : m_packets)
        if (p.code != kAck && p.code != kNak && p.code != kDone && p.code != 7)
            out.append(p.code);
    return out;
}

// The chunk's delay is lost here, so nextChunkLateByMs must be asked first.
QByteArray LoggerSimulator::takeChunk() { return m_output.isEmpty() ? QByteArray() : m_output.takeFirst().bytes; }

QByteArray LoggerSimulator::takeAllOutput()
{
    QByteArray all;
    for (const OutputChunk& c : m_output)
        all.append(c.bytes);
    m_output.clear();
    return all;
}

// Collects bytes across calls and handles every complete packet in the buffer, so a call may yield
// none or several. An impossible length or a wrong end byte discards only up to that start byte,
// and the search goes on behind it, where a real packet may begin. A wrong checksum still yields a
// packet, which handlePacket answers with NAK.
void LoggerSimulator::receive(const QByteArray& bytes)
{
    m_in.append(bytes);
    for (;;) {
        const qsizetype start = m_in.indexOf(char(kStart));
        if (start < 0) {
            // Keep a trailing preamble byte: it may belong to the next packet.
            m_in = m_in.right(std::min<qsizetype>(m_in.size(), 2));
            return;
        }
        // Five bytes are needed before the length byte can be read.
        if (m_in.size() < start + 5)
            return;
        const int n = quint8(m_in[start + 4]);
        if (n > 32) {
            m_in.remove(0, start + 1);
            continue;
        }
        // Eight bytes surround the data: start, code, two of counter, length, two of checksum and
        // end. Four data bytes make a packet of 12.
        const qsizetype total = n + 8;
        if (m_in.size() < start + total)
            return;
        if (quint8(m_in[start + total - 1]) != kEnd) {
            m_in.remove(0, start + 1);
            continue;
        }
        HostPacket p;
        p.preamble = start >= 2 && quint8(m_in[start - 1]) == 0x55 && quint8(m_in[start - 2]) == 0x55;
        p.code = quint8(m_in[start + 1]);
        p.counter = quint16(quint8(m_in[start + 2]) | (quint8(m_in[start + 3]) << 8));
        p.data = m_in.mid(start + 5, n);
        // The checksum travels high byte first, the counter low byte first.
        const quint16 got = quint16((quint8(m_in[start + 5 + n]) << 8) | quint8(m_in[start + 6 + n]));
        p.checksumOk = got == sumOf(p.code, p.counter, p.data);
        m_in.remove(0, start + total);
        handlePacket(p);
    }
}

// Builds a frame, keeps it in m_lastFrame for a resend, then applies the line faults to a copy.
// The replaced code is the exception: it is set before the checksum and the copy, so that frame
// passes its sum and a resend carries the same code.
void LoggerSimulator::emitFrame(quint8 code, quint16 counter, const QByteArray& data)
{
    if (m_faults.unknownCode > 0) {
        --m_faults.unknownCode;
        code = 9;
    }
    QByteArray f;
    f.append(char(kStart));
    f.append(char(code));
    f.append(char(counter & 0xFF));
    f.append(char(counter >> 8));
    f.append(char(data.size()));
    f.append(data);
    const quint16 sum = sumOf(code, counter, data);
    f.append(char(sum >> 8));
    f.append(char(sum & 0xFF));
    f.append(char(kEnd));
    m_lastFrame = f;

    QByteArray wire = f;
    if (m_faults.flipBit > 0) {
        --m_faults.flipBit;
        // A bit of the checksum's low byte: the frame stays a frame but fails its sum.
        wire[wire.size() - 2] = char(quint8(wire[wire.size() - 2]) ^ 0x04);
    }
    // Takes out the middle byte; in an empty frame of 8 bytes that is index 4, the length byte.
    if (m_faults.dropByte > 0) {
        --m_faults.dropByte;
        wire.remove(wire.size() / 2, 1);
    }
    if (m_faults.badEndByte > 0) {
        --m_faults.badEndByte;
        wire[wire.size() - 1] = char(0x5A);
    }
    QByteArray prefix = m_faults.noisePrefix;
    if (m_faults.availableFirst > 0 && code != kAvailable) {
        --m_faults.availableFirst;
        // Two frames reach the host in one read: AVAILABLE and the answer itself.
        const quint16 s = sumOf(kAvailable, 0, QByteArray());
        QByteArray a;
        a.append(char(kStart));
        a.append(char(kAvailable));
        a.append(char(0)).append(char(0)).append(char(0));
        a.append(char(s >> 8)).append(char(s & 0xFF)).append(char(kEnd));
        prefix.append(a);
    }
    // Added after the faults above, so they damage only the answer and not the noise or the
    // AVAILABLE frame before it.
    wire.prepend(prefix);
    int late = 0;
    // Counts down per emitted frame: with 1 this frame is late, with 3 the third from now.
    if (m_faults.lateFrame > 0 && --m_faults.lateFrame == 0)
        late = m_faults.lateByMs;
    if (m_faults.splitEvery > 0) {
        // Only the first piece carries the delay; the others queue behind it. An 8-byte frame
        // split every 3 arrives as 3, 3 and 2 bytes.
        for (qsizetype at = 0; at < wire.size(); at += m_faults.splitEvery)
            m_output.append({wire.mid(at, m_faults.splitEvery), at == 0 ? late : 0});
    } else {
        m_output.append({wire, late});
    }
}

void LoggerSimulator::emitError(quint8 code, quint8 detail)
{
    QByteArray d(5, '\0');
    d[0] = char(code);
    d[4] = char(detail);
    emitFrame(kError, 0, d);
    m_lastFinalFrame = m_lastFrame;
    m_lastCommandFinished = true;
}

// A short read is one DATA packet and finishes the command at once; the host's ACK to it brings
// nothing more. A long read sends its first packet here and the rest one per ACK, then DONE: 81
// bytes go as 32, 32 and 17. An empty long read is answered with DONE straight away.
void LoggerSimulator::sendRead(const QByteArray& data, bool shortRead)
{
    m_pendingData.clear();
    m_awaitFinalAck = false;
    m_dataCounter = 0;
    QByteArray d = data;
    if (shortRead) {
        if (m_faults.shortReply > 0 && !d.isEmpty()) {
            --m_faults.shortReply;
            d.chop(1);
        } else if (m_faults.longReply > 0) {
            --m_faults.longReply;
            d.append('\0');
        }
        emitFrame(kData, 1, d);
        m_lastFinalFrame = m_lastFrame;
        m_lastCommandFinished = true;
        return;
    }
    for (qsizetype at = 0; at < d.size(); at += 32)
        m_pendingData.append(d.mid(at, 32));
    sendNextData();
}

void LoggerSimulator::sendNextData()
{
    // Must come before the DONE branch. m_awaitFinalAck stays true after the last real packet, so
    // each further ACK fetches another packet of zeros until the fault is switched off.
    if (m_pendingData.isEmpty() && m_faults.endlessData) {
        ++m_dataCounter;
        emitFrame(kData, m_dataCounter, QByteArray(32, '\0'));
        return;
    }
    if (m_pendingData.isEmpty()) {
        emitFrame(kDone, 0, QByteArray());
        m_awaitFinalAck = false;
        m_lastFinalFrame = m_lastFrame;
        m_lastCommandFinished = true;
        return;
    }
    ++m_dataCounter;
    emitFrame(kData, m_dataCounter, m_pendingData.takeFirst());
    // With nothing left to send, this flag is what lets the next ACK bring DONE.
    m_awaitFinalAck = m_pendingData.isEmpty();
}

// Records the packet, applies the faults on host packets, then routes by code. The order decides
// which fault wins when several are set, and ACK, NAK and DONE packets use up the counters as
// commands do. A packet caught by a fault changes nothing in the transfer under way.
void LoggerSimulator::handlePacket(const HostPacket& p)
{
    m_packets.append(p);
    if (m_faults.silence > 0) {
        --m_faults.silence;
        return;
    }
    if (m_faults.nakReplies > 0) {
        --m_faults.nakReplies;
        emitFrame(kNak, 0, QByteArray());
        return;
    }
    if (!p.checksumOk) {
        emitFrame(kNak, 0, QByteArray());
        return;
    }
    if (m_faults.availableThenNak > 0) {
        --m_faults.availableThenNak;
        // The busy answer resets the host's NAK count, so only a limit of its own ends this.
        emitFrame(kAvailable, 0, QByteArray());
        emitFrame(kNak, 0, QByteArray());
        return;
    }
    if (m_faults.availableThenSilence > 0) {
        --m_faults.availableThenSilence;
        emitFrame(kAvailable, 0, QByteArray());
        return;
    }
    switch (p.code) {
    case kAck:
        if (!m_pendingData.isEmpty() || m_awaitFinalAck)
            sendNextData();
        return;
    case kNak:
        if (!m_lastFrame.isEmpty()) {
            // Resend the last frame as it was (without the faults of its first sending).
            m_output.append({m_lastFrame});
        }
        return;
    case kDone:
        // DONE closes an open write. Without one it gets a plain ACK, so a host that lost the ACK
        // of a successful write can repeat its DONE and see the same answer.
        if (m_writeCode != 0) {
            finishWrite();
        } else {
            emitFrame(kAck, 0, QByteArray());
        }
        return;
    case 7:
        if (m_writeCode == 0) {
            emitError(kErrSequence);
            return;
        }
        // Only the expected counter is stored. A chunk that skips ahead is acknowledged but
        // dropped, and the length check in finishWrite then refuses the write.
        if (p.counter == m_nextChunkCounter) {
            m_writeData.append(p.data);
            ++m_nextChunkCounter;
        }
        // A chunk sent again (our ACK was lost) is acknowledged without being stored twice.
        emitFrame(kAck, 0, QByteArray());
        return;
    default:
        handleCommand(p);
        return;
    }
}

} // namespace kalvix::test
