#pragma once

#include "platform/mk3tag/mk3_records.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// The Mk3 tag as the program uses it: the tag on the QM46x reader's serial port, reached
// through its own port (the serial link lets go of the device first). Every call returns a
// result code, 0 for success (ResultCode); records are filled or read by reference.
namespace kalvix::mk3tag {

enum ResultCode : qint32 {
    Ok = 0,
    SyntaxError = 1,
    PasscodeIncorrect = 2,
    AccessDenied = 3,
    CommandSequenceError = 4,
    ParameterError = 5,
    BadCalibration = 6,
    IncorrectLoggerType = 7,
    NoReadingsTaken = 251,
    UnsupportedCommand = 252,
    BadFactoryPassword = 253,
    NoComms = 254,
    UnspecifiedError = 255,
};

// The text of a result code ("" for 0, "Unknown Error" for a code not listed).
QString resultText(qint32 code);

// The two identities a Mk3 tag answers with, and the logger type each stands for.
inline constexpr const char* kIdentityQM460T = "Kestraven-QM460T2007";
inline constexpr const char* kIdentityQM461T = "Kestraven-QM461T2007";
// 20 or 21 for a known identity, 0 otherwise (exact comparison).
int loggerTypeOfIdentity(const QString& identity);
// Firmware that keeps the user manifest as one 128-character text instead of two halves.
bool isLongManifestFirmware(const QString& firmware);

// The never-used first-use date, 1 Jan 2005.
inline constexpr double kNeverUsed = 38353.0;
// The largest log of a QM461T and the fixed log of a QM460T.
inline constexpr int kMaxLogSize = 24576;
inline constexpr int kQM460TLogSize = 2048;

// A raw sample is a 16-bit count of 1/400 degree above -50 degrees C; the multi-channel data
// files keep Mk3 readings in the same scale, so a download and its saved file agree.
float rawToTemperature(qint32 raw);
// The nearest count of a temperature, clamped to 0..65535.
qint32 temperatureToRaw(double celsius);

// What ReadLog gives back.
struct LogReadout {
    QVector<qint32> samples;       // first sample first
    double issueTime = 0;          // day values
    double startTime = 0;
    double intervalDays = 0;
};

// The ReadProgress event while a log is read.
struct ReadProgress {
    float maximum = 100;
    float minimum = 0;
    float value = 0;
    qint32 total = 0;              // readings in the log
    qint32 current = 0;            // readings received
    double remaining = 0;          // days still to go (a duration)
};

class Mk3Tag {
public:
    virtual ~Mk3Tag() = default;

    // Port (CommPort, PortOpen, LinePower). The device is the serial reader's port.
    virtual void setCommPort(const QString& deviceName) = 0;
    virtual QString commPort() const = 0;
    virtual bool openPort() = 0;
    virtual void closePort() = 0;
    virtual bool portOpen() const = 0;
    // The reader's line that powers the tag; each change raises lineStateChanged.
    virtual void setLinePower(bool on) = 0;
    virtual bool linePower() const = 0;

    virtual qint32 getIdentity(QByteArray& identity) = 0;
    virtual qint32 getFirmware(QByteArray& firmware) = 0;
    virtual qint32 getFactoryRecord(FactoryRecord& r) = 0;
    virtual qint32 getLogStatus(LogStatusRecord& r) = 0;
    virtual qint32 getSystemState(SystemStateRecord& r) = 0;
    virtual qint32 getCalibration(CalibrationRecord& r) = 0;
    virtual qint32 getConfig(ConfigRecord& r) = 0;
    virtual qint32 getStartSettings(StartRecord& r) = 0;
    virtual qint32 getOwnerManifest(QString& text) = 0;
    // index 0 or 1: that 64-character half; whole: the 128-character text.
    virtual qint32 getUserManifest(QString& text, int index, bool whole) = 0;
    virtual qint32 getFirstUseDate(double& date) = 0;
    // Raises readProgress while the samples arrive; readerName goes into the tag's reader log.
    virtual qint32 readLog(const QString& readerName, LogReadout& log) = 0;
    virtual qint32 getReaderLogEntry(int index, QString& name, double& date) = 0;

    virtual qint32 stopLogging(qint32 passCode) = 0;
    virtual qint32 setOwnerManifest(const QString& text) = 0;
    virtual qint32 setConfig(const ConfigRecord& r) = 0;
    virtual qint32 setUserManifest(const QString& text, int index, bool whole) = 0;
    virtual qint32 startLogging(const StartRecord& r, qint32 passCode) = 0;

    // RawToTemperature: a raw sample in degrees C.
    virtual float temperatureOf(qint32 raw) const { return rawToTemperature(raw); }
    // The tag's own text of a code (the same table as resultText).
    virtual QString errorText(qint32 code) const { return resultText(code); }
    // The version of this implementation, for the system information window.
    virtual QString driverVersion() const = 0;

    // Events; either may be left empty.
    std::function<void(const ReadProgress&)> readProgress;
    std::function<void(bool high)> lineStateChanged;
};

} // namespace kalvix::mk3tag
