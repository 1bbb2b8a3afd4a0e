#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A model of the serial data loggers (types 1 to 10 and 14 to 17): their memory blocks,
// clock, battery, pass-code, mission and readings, and the packet protocol they speak. It
// takes the bytes the host sends and produces the bytes a logger would answer, so the
// program can be tested against it in-process or through a pseudo-terminal.
namespace kalvix::test {

enum class SimMission { Stopped, Logging, Delayed };

// The logger's memory and state; tests may change any of it directly.
struct SimLoggerState {
    int type = 2;
    QString identity;                 // identity text (type 1: 18 characters)
    quint16 hardwareNumber = 3;       // type 1 identity: hardware version number
    quint16 softwareNumber = 12;      // type 1 identity: software version number

    // Factory block.
    QString serialNumber = QStringLiteral("QS-104711");   // types 2 to 17 (12 characters)
    quint16 serialPart1 = 1234;       // type 1: "1234-005"
    quint16 serialPart2 = 5;
    QDate manufactureDate = QDate(2024, 3, 15);
    QString hardwareVersion = QStringLiteral("HW2.1");
    QString softwareVersion = QStringLiteral("KF1014-3");
    bool watchdogFlag = false;        // type 1 status bits
    bool errorFlag = false;

    // Calibration block.
    float calibrationOffset = 0.25f;  // types 2-17
    float calibrationGain = 1.0f;
    // Type 1: T = C2 / (ln(A/B) - C1) - 273.15. With these constants -30 to +60 C keep the
    // 14-bit count A (against B = 400) inside its range.
    float constant1 = -13.7f;
    float constant2 = 3950.0f;
    QDate calibrationDate = QDate(2025, 6, 1);
    bool highSecurity = false;        // types 3 and 4
    quint32 calibrationCounter = 123456;   // type 1: six BCD digits
    bool corruptCalibrationCheck = false;  // the check byte is written wrong

    // Configuration (81 or 480 bytes), owner manifest (64), thermistor (64) and
    // engineering (32) blocks as the logger holds them.
    QByteArray config;
    QByteArray ownerManifest;
    QByteArray thermistorBlock;
    QByteArray engineeringBlock;
    qint32 customerTag = 4711;        // types 1 and 2

    quint32 clockCounter = 2592000;   // 'f': seconds the clock has run since reset
    float batteryVolts = 3.05f;
    // 'q': the probe's raw counts now. The logger's linearisation polynomial holds over a
    // few thousand counts; 2000 is 26.19 °C through the first probe's table, 163.79 °C
    // through the second's.
    quint16 sensorCounts = 2000;
    quint32 firstUseSeconds = 0;      // 'x', logger seconds
    qint32 passCode = 517293651;
    bool passCodeSet = false;         // 'h'

    // Mission.
    SimMission mission = SimMission::Stopped;
    quint32 issueTime = 0;            // logger seconds
    quint32 intervalSeconds = 600;
    quint32 delaySeconds = 0;
    int logCapacity = 16384;
    int frozenReadings = 0;           // readings held by a stopped logger
    // Value of reading i: degrees C for temperature types, mA or V for process types.
    std::function<double(int)> profile;

    QList<QByteArray> readerLog;      // 32-byte entries
    static constexpr int kReaderLogCapacity = 64;
};

// Faults injected into the conversation. Counters apply to the next packets or frames and
// count down; the other settings stay until changed.
struct SimFaults {
    int silence = 0;            // host packets ignored (no answer)
    int nakReplies = 0;         // host packets answered with NAK
    int flipBit = 0;            // reply frames with one data/checksum bit flipped
    int dropByte = 0;           // reply frames with one byte left out
    int badEndByte = 0;         // reply frames whose end byte is wrong
    int shortReply = 0;         // short-read replies one byte short
    int longReply = 0;          // short-read replies one byte long
    int availableFirst = 0;     // replies preceded by an AVAILABLE frame in the same read
    int availableThenSilence = 0; // answers that are only AVAILABLE, then nothing
    int availableThenNak = 0;   // host packets answered with AVAILABLE and then NAK
    bool endlessData = false;   // a long read never ends: DATA packets of zeros follow for ever
    int unknownCode = 0;        // replies sent with a code outside the protocol
    std::optional<QByteArray> errorData; // the next command is answered ERROR with these bytes
    bool sensorBusy = false;    // 'q' (real-time counts) is answered ERROR: sensor not readable
    int splitEvery = 0;         // > 0: every frame reaches the host in pieces of this size
    QByteArray noisePrefix;     // bytes sent before every reply frame (for example 0x55 0x55)
    // A logger or line held up (a loaded machine): the reply frame that many frames from now
    // (1: the next) reaches the host lateByMs after it was sent, the frames after it behind it.
    // The logger goes on meanwhile: what the host sends it in the wait is answered in turn.
    int lateFrame = 0;
    int lateByMs = 0;
};

class LoggerSimulator {
public:
    // One host packet as the logger received it.
    struct HostPacket {
        bool preamble = false;
        quint8 code = 0;
        quint16 counter = 0;
        QByteArray data;
        bool checksumOk = true;
    };

    explicit LoggerSimulator(int loggerType);

    // Bytes from the host.
    void receive(const QByteArray& bytes);
    // Output: one chunk per read the host should see.
    bool hasOutput() const { return !m_output.isEmpty(); }
    // How long after it was sent the next chunk reaches the host (0: at once; lateFrame).
    int nextChunkLateByMs() const { return m_output.isEmpty() ? 0 : m_output.first().lateByMs; }
    QByteArray takeChunk();
    QByteArray takeAllOutput();

    SimLoggerState& state() { return m_state; }
    const SimLoggerState& state() const { return m_state; }
    SimFaults& faults() { return m_faults; }
    const QList<HostPacket>& packets() const { return m_packets; }
    // The command codes received, in order (not ACK, NAK, DONE or payload chunks).
    QList<quint8> commands() const;
    void clearRecord() { m_packets.clear(); }

    // The logger's clock in logger seconds (seconds since 30 Dec 1899 local time). Manual by
    // default; setClockSource makes it follow another clock (the command-line tool uses
    // real time).
    quint32 now() const;
    void setNow(quint32 loggerSeconds) { m_manualNow = loggerSeconds; }
    void advance(qint64 seconds) { m_manualNow = quint32(qint64(m_manualNow) + seconds); }
    void setClockSource(std::function<quint32()> source) { m_clockSource = std::move(source); }

    // A logger that has been logging for `count` readings at this interval (the
    // configuration block is rewritten to match).
    void preloadMission(int count, quint32 intervalSeconds, quint32 delaySeconds = 0);
    // A logger issued just now whose mission waits `delaySeconds` for its start: no readings
    // yet (types with a delayed start).
    void issueWithDelayedStart(quint32 intervalSeconds, quint32 delaySeconds);
    int readingCount() const;
    double readingValue(int i) const;
    SimMission missionNow() const;

    // The encoded samples, the download header and the download stream (header + samples +
    // reader log) as the logger would send them now.
    QByteArray sampleBytes() const;
    QByteArray downloadHeader() const;
    int sampleSize() const;

    // Encoding of one value as the type stores it.
    QByteArray encodeSample(double value) const;

    // Block contents as the logger answers them.
    QByteArray factoryBlock() const;
    QByteArray calibrationBlock() const;
    QByteArray identityReply() const;

    static QString identityOf(int type);
    static quint32 toLoggerSeconds(const QDateTime& t);

private:
    void handlePacket(const HostPacket& p);
    void handleCommand(const HostPacket& p);
    void finishWrite();
    void emitFrame(quint8 code, quint16 counter, const QByteArray& data);
    void emitError(quint8 code, quint8 detail = 0);
    void sendRead(const QByteArray& data, bool shortRead);
    void sendNextData();
    bool knows(quint8 code) const;
    bool hasSideEffects(quint8 code) const;
    void startMission();
    void stopMission();
    void applyConfigToMission();
    QByteArray defaultConfig() const;
    void writeConfigMission();

    SimLoggerState m_state;
    SimFaults m_faults;
    QByteArray m_in;
    struct OutputChunk {
        QByteArray bytes;
        int lateByMs = 0;
    };
    QList<OutputChunk> m_output;
    QList<HostPacket> m_packets;

    // Conversation.
    QList<QByteArray> m_pendingData;   // DATA packets still to send (reads longer than 32 bytes)
    quint16 m_dataCounter = 0;
    bool m_awaitFinalAck = false;      // the last DATA was sent: its ACK is answered with DONE
    QByteArray m_lastFrame;            // the last frame sent (for a NAK)
    std::optional<HostPacket> m_lastCommand;
    bool m_lastCommandFinished = false;
    QByteArray m_lastFinalFrame;
    // A write in progress.
    quint8 m_writeCode = 0;
    int m_writeLength = 0;
    QByteArray m_writeData;
    quint16 m_nextChunkCounter = 0;
    bool m_type1PassValidated = false;

    quint32 m_manualNow = 0;
    std::function<quint32()> m_clockSource;
};

} // namespace kalvix::test
