/*
 * Converts the tag's records to fixed-size little-endian images and back, field by field, so the
 * layout depends neither on the host's byte order nor on struct padding. Each toBytes has a
 * fromBytes with the same size and offsets, and a change to one needs the same change in the
 * other. The put and get helpers do no bounds check: the caller sizes the buffer first.
 */
#include "platform/mk3tag/mk3_records.h"

#include <QtEndian>

#include <cstring>

namespace kalvix::mk3tag {

void putI16(QByteArray& b, int at, qint16 v) { qToLittleEndian(v, b.data() + at); }
void putI32(QByteArray& b, int at, qint32 v) { qToLittleEndian(v, b.data() + at); }
// The bits are copied into an integer of the same size, so they can be put in byte order without
// converting the value: 1.0f is 3F800000 and is stored as 00 00 80 3F.
void putF32(QByteArray& b, int at, float v)
{
    quint32 u;
    std::memcpy(&u, &v, 4);
    qToLittleEndian(u, b.data() + at);
}
void putF64(QByteArray& b, int at, double v)
{
    quint64 u;
    std::memcpy(&u, &v, 8);
    qToLittleEndian(u, b.data() + at);
}
qint16 getI16(const QByteArray& b, int at) { return qFromLittleEndian<qint16>(b.constData() + at); }
qint32 getI32(const QByteArray& b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }
float getF32(const QByteArray& b, int at)
{
    const quint32 u = qFromLittleEndian<quint32>(b.constData() + at);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}
double getF64(const QByteArray& b, int at)
{
    const quint64 u = qFromLittleEndian<quint64>(b.constData() + at);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// A Clock_Counter of 180 gives B4 00 00 00 at the front; the last 4 bytes stay zero.
QByteArray toBytes(const SystemStateRecord& r)
{
    QByteArray b(12, '\0');
    putI32(b, 0, r.Clock_Counter);
    putI32(b, 4, r.Logging_State);
    return b;
}

QByteArray toBytes(const LogStatusRecord& r)
{
    QByteArray b(64, '\0');
    putI16(b, 18, r.Passcode_Set);
    putI32(b, 24, r.Secs_Since_Sample);
    putI32(b, 40, r.Reading_Count);
    putI32(b, 44, r.Start_Kick);
    putI32(b, 52, r.Log_Checksum);
    b[56] = char(r.Reader_Log_Count);
    return b;
}

QByteArray toBytes(const CalibrationRecord& r)
{
    QByteArray b(20, '\0');
    putF32(b, 0, r.Cal_Low);
    putF32(b, 4, r.Cal_High);
    putF64(b, 8, r.Cal_Date);
    return b;
}

QByteArray toBytes(const FactoryRecord& r)
{
    QByteArray b(20, '\0');
    putI32(b, 0, r.Serial_Number);
    // This double starts at offset 4, which works because the helpers accept an offset of any
    // alignment.
    putF64(b, 4, r.Manufacture_Date);
    putI32(b, 12, r.Model_Code);
    putI16(b, 16, r.High_Security);
    return b;
}

QByteArray toBytes(const ConfigRecord& r)
{
    QByteArray b(28, '\0');
    putF32(b, 0, r.Alarm_High);
    putF32(b, 4, r.Alarm_Low);
    b[8] = char(r.High_Delay);
    b[9] = char(r.Low_Delay);
    // Bytes 10 and 11 stay zero as padding, which puts this field on a 4-byte boundary.
    putI32(b, 12, r.Log_Size);
    putI32(b, 16, r.Tag_Number);
    putI32(b, 20, r.Rate_Secs);
    putI32(b, 24, r.Led_Blink);
    return b;
}

// startLogging writes the pass-code at offset 24, directly after this image, so a change of size
// here must be followed there.
QByteArray toBytes(const StartRecord& r)
{
    QByteArray b(24, '\0');
    putF64(b, 0, r.Issue_Time);
    putI32(b, 8, r.Delay_Secs);
    putF32(b, 12, r.Level_High);
    putF32(b, 16, r.Level_Low);
    putI16(b, 20, r.Magnet_Start);
    putI16(b, 22, r.Level_Start);
    return b;
}

// The size is checked before the first assignment, which is what keeps r unchanged on failure.
// getRecord in the serial driver turns the false into NoComms.
bool fromBytes(const QByteArray& b, SystemStateRecord& r)
{
    if (b.size() != 12)
        return false;
    r.Clock_Counter = getI32(b, 0);
    r.Logging_State = getI32(b, 4);
    return true;
}

// Bytes between the listed fields are ignored, so an image decoded and encoded again comes back
// with zeros there.
bool fromBytes(const QByteArray& b, LogStatusRecord& r)
{
    if (b.size() != 64)
        return false;
    r.Passcode_Set = getI16(b, 18);
    r.Secs_Since_Sample = getI32(b, 24);
    r.Reading_Count = getI32(b, 40);
    r.Start_Kick = getI32(b, 44);
    r.Log_Checksum = getI32(b, 52);
    r.Reader_Log_Count = quint8(b[56]);
    return true;
}

bool fromBytes(const QByteArray& b, CalibrationRecord& r)
{
    if (b.size() != 20)
        return false;
    r.Cal_Low = getF32(b, 0);
    r.Cal_High = getF32(b, 4);
    r.Cal_Date = getF64(b, 8);
    return true;
}

bool fromBytes(const QByteArray& b, FactoryRecord& r)
{
    if (b.size() != 20)
        return false;
    r.Serial_Number = getI32(b, 0);
    r.Manufacture_Date = getF64(b, 4);
    r.Model_Code = getI32(b, 12);
    r.High_Security = getI16(b, 16);
    return true;
}

bool fromBytes(const QByteArray& b, ConfigRecord& r)
{
    if (b.size() != 28)
        return false;
    r.Alarm_High = getF32(b, 0);
    r.Alarm_Low = getF32(b, 4);
    // A plain char may be signed; read as quint8, a delay of 200 stays 200 and does not become
    // -56.
    r.High_Delay = quint8(b[8]);
    r.Low_Delay = quint8(b[9]);
    r.Log_Size = getI32(b, 12);
    r.Tag_Number = getI32(b, 16);
    r.Rate_Secs = getI32(b, 20);
    r.Led_Blink = getI32(b, 24);
    return true;
}

bool fromBytes(const QByteArray& b, StartRecord& r)
{
    if (b.size() != 24)
        return false;
    r.Issue_Time = getF64(b, 0);
    r.Delay_Secs = getI32(b, 8);
    r.Level_High = getF32(b, 12);
    r.Level_Low = getF32(b, 16);
    r.Magnet_Start = getI16(b, 20);
    r.Level_Start = getI16(b, 22);
    return true;
}

} // namespace kalvix::mk3tag
