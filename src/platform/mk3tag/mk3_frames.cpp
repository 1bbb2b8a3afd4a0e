/*
 * Builds and picks apart the checksummed frames of the tag's serial link. Encoding wraps a payload
 * in lead, command, length and sum; takeFrame does the reverse on a buffer that the reader keeps
 * filling, so it is called again after each read while it answers Incomplete.
 */
#include "platform/mk3tag/mk3_frames.h"

#include "platform/mk3tag/mk3_records.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kalvix::mk3tag {

namespace {

QByteArray frame(quint8 lead, quint8 command, const QByteArray& body)
{
    QByteArray b;
    b.reserve(body.size() + 5);
    b.append(char(lead));
    b.append(char(command));
    b.append(char(body.size() & 0xFF));
    b.append(char((body.size() >> 8) & 0xFF));
    b.append(body);
    quint8 sum = 0;
    for (char c : b)
        sum = quint8(sum + quint8(c));
    // The identity request sums to A5 + 01 = A6, so its last byte is 5A and the total is 100 hex,
    // 0 in a byte.
    b.append(char(quint8(0x100 - sum)));
    return b;
}

} // namespace

QByteArray encodeRequest(Command command, const QByteArray& payload)
{
    return frame(kRequestLead, quint8(command), payload);
}

QByteArray encodeAnswer(quint8 command, qint32 code, const QByteArray& data)
{
    QByteArray body(4, '\0');
    putI32(body, 0, code);
    body.append(data);
    return frame(kAnswerLead, command, body);
}

TakeStatus takeFrame(QByteArray& buffer, quint8 lead, Frame& out)
{
    const qsizetype start = buffer.indexOf(char(lead));
    if (start < 0) {
        buffer.clear();
        return TakeStatus::Incomplete;
    }
    buffer.remove(0, start);
    if (buffer.size() < 4)
        return TakeStatus::Incomplete;
    const int length = quint8(buffer[2]) | (quint8(buffer[3]) << 8);
    // The 4 extra bytes make room for an answer's code. Only the lead is dropped here, so the next
    // call searches on from the byte after it.
    if (length > kMaxPayload + 4) {
        buffer.remove(0, 1);
        return TakeStatus::Corrupt;
    }
    // The 5 bytes around the payload are the lead, the command, two length bytes and the sum.
    if (buffer.size() < length + 5)
        return TakeStatus::Incomplete;
    quint8 sum = 0;
    for (int i = 0; i < length + 5; ++i)
        sum = quint8(sum + quint8(buffer[i]));
    if (sum != 0) {
        buffer.remove(0, length + 5);
        return TakeStatus::Corrupt;
    }
    out.command = quint8(buffer[1]);
    out.payload = buffer.mid(4, length);
    buffer.remove(0, length + 5);
    return TakeStatus::Taken;
}

QByteArray textBytes(const QString& text)
{
    QStringEncoder encode("windows-1252");
    return encode(text);
}

QString bytesText(const QByteArray& bytes)
{
    QStringDecoder decode("windows-1252");
    return decode(bytes);
}

} // namespace kalvix::mk3tag
