#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// How a Mk3 tag call travels on the serial line between the program and the tag's reader
// interface: one request frame, one answer frame.
//
//   request  A5 cmd len(u16 LE) payload... sum
//   answer   5A cmd len(u16 LE) code(i32 LE) data... sum
//
// sum makes the byte sum of the whole frame 0 (mod 256). A frame longer than kMaxPayload is
// refused by both ends. Pure codec: bytes in, frame out, no port.
namespace kalvix::mk3tag {

enum class Command : quint8 {
    Identity = 0x01,
    Firmware = 0x02,
    FactoryRecord = 0x03,
    LogStatus = 0x04,
    SystemState = 0x05,
    Calibration = 0x06,
    Config = 0x07,
    StartSettings = 0x08,
    OwnerManifest = 0x09,
    UserManifest = 0x0A,       // payload: index, whole
    FirstUseDate = 0x0B,
    LogHeader = 0x0C,          // payload: reader name; data: count i32, issue, start, interval (f64)
    LogBlock = 0x0D,           // payload: first i32, count i32; data: count x u16 samples
    ReaderLogEntry = 0x0E,     // payload: index; data: date f64, name
    StopLogging = 0x20,        // payload: pass-code i32
    SetOwnerManifest = 0x21,   // payload: text
    SetConfig = 0x22,          // payload: config image
    SetUserManifest = 0x23,    // payload: index, whole, text
    StartLogging = 0x24,       // payload: start image, pass-code i32
};

inline constexpr quint8 kRequestLead = 0xA5;
inline constexpr quint8 kAnswerLead = 0x5A;
inline constexpr int kMaxPayload = 4096;
// Samples per LogBlock answer.
inline constexpr int kLogBlockSamples = 512;

struct Frame {
    quint8 command = 0;
    QByteArray payload;        // for an answer: the code and the data
};

QByteArray encodeRequest(Command command, const QByteArray& payload = QByteArray());
QByteArray encodeAnswer(quint8 command, qint32 code, const QByteArray& data = QByteArray());

enum class TakeStatus { Incomplete, Taken, Corrupt };
// Takes the first frame with this lead byte out of buffer. Bytes before the lead are dropped;
// a frame with a bad sum or length is dropped whole (Corrupt).
TakeStatus takeFrame(QByteArray& buffer, quint8 lead, Frame& frame);

// Texts cross the line in Windows-1252.
QByteArray textBytes(const QString& text);
QString bytesText(const QByteArray& bytes);

} // namespace kalvix::mk3tag
