#pragma once

#include <QByteArray>
#include <QtGlobal>

// The records the Mk3 tag exchanges, with their byte images: little-endian, 4-byte aligned,
// the bytes not listed left zero. The images are what travels in a frame (mk3_frames.h), so a
// tag on the wire and a tag in the same process give the program the same fields.
namespace kalvix::mk3tag {

struct SystemStateRecord {                 // 12 bytes
    qint32 Clock_Counter = 0;              // @0: below 180 the clock is faulty
    qint32 Logging_State = 0;              // @4: 0 stopped, 1 logging, 2 waiting for its trigger
    bool operator==(const SystemStateRecord&) const = default;
};

struct LogStatusRecord {                   // 64 bytes
    qint16 Passcode_Set = 0;               // @18: issued before
    qint32 Secs_Since_Sample = 0;          // @24
    qint32 Reading_Count = 0;              // @40
    qint32 Start_Kick = 0;                 // @44
    qint32 Log_Checksum = 0;               // @52
    quint8 Reader_Log_Count = 0;           // @56
    bool operator==(const LogStatusRecord&) const = default;
};

struct CalibrationRecord {                 // 20 bytes
    float Cal_Low = 0;                     // @0
    float Cal_High = 0;                    // @4
    double Cal_Date = 0;                   // @8, day value
    bool operator==(const CalibrationRecord&) const = default;
};

struct FactoryRecord {                     // 20 bytes
    qint32 Serial_Number = 0;              // @0
    double Manufacture_Date = 0;           // @4 (unaligned in the image, as the tag keeps it)
    qint32 Model_Code = 0;                 // @12: 1 the 2048-reading QM460T, else QM461T
    qint16 High_Security = 0;              // @16
    bool operator==(const FactoryRecord&) const = default;
};

struct ConfigRecord {                      // 28 bytes
    float Alarm_High = 0;                  // @0, degrees C
    float Alarm_Low = 0;                   // @4
    quint8 High_Delay = 0;                 // @8: samples over the limit before the alarm; 0 disabled
    quint8 Low_Delay = 0;                  // @9
    qint32 Log_Size = 0;                   // @12, readings
    qint32 Tag_Number = 0;                 // @16
    qint32 Rate_Secs = 0;                  // @20
    qint32 Led_Blink = 0;                  // @24: tenths of a second, 0 off
    bool operator==(const ConfigRecord&) const = default;
};

struct StartRecord {                       // 24 bytes
    double Issue_Time = 0;                 // @0, day value
    qint32 Delay_Secs = 0;                 // @8
    float Level_High = 0;                  // @12, degrees C
    float Level_Low = 0;                   // @16
    qint16 Magnet_Start = 0;               // @20
    qint16 Level_Start = 0;                // @22
    bool operator==(const StartRecord&) const = default;
};

QByteArray toBytes(const SystemStateRecord& r);
QByteArray toBytes(const LogStatusRecord& r);
QByteArray toBytes(const CalibrationRecord& r);
QByteArray toBytes(const FactoryRecord& r);
QByteArray toBytes(const ConfigRecord& r);
QByteArray toBytes(const StartRecord& r);

// False (the record untouched) when the image has the wrong size.
bool fromBytes(const QByteArray& b, SystemStateRecord& r);
bool fromBytes(const QByteArray& b, LogStatusRecord& r);
bool fromBytes(const QByteArray& b, CalibrationRecord& r);
bool fromBytes(const QByteArray& b, FactoryRecord& r);
bool fromBytes(const QByteArray& b, ConfigRecord& r);
bool fromBytes(const QByteArray& b, StartRecord& r);

// Little-endian pieces, shared by the records and the frames.
void putI16(QByteArray& b, int at, qint16 v);
void putI32(QByteArray& b, int at, qint32 v);
void putF32(QByteArray& b, int at, float v);
void putF64(QByteArray& b, int at, double v);
qint16 getI16(const QByteArray& b, int at);
qint32 getI32(const QByteArray& b, int at);
float getF32(const QByteArray& b, int at);
double getF64(const QByteArray& b, int at);

} // namespace kalvix::mk3tag
