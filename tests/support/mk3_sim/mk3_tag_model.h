#pragma once

#include "platform/mk3tag/mk3_frames.h"
#include "platform/mk3tag/mk3_tag.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

namespace kalvix::test {

struct Mk3ReaderLogEntry {
    QString name;
    double date = 0;
};

// What a Mk3 tag holds: its factory data, settings, mission, clock and pass-code.
struct Mk3SimState {
    int loggerType = 21;                  // 20 QM460T (2048 readings) or 21 QM461T
    QString identityOverride;             // answered instead of the type's identity when set
    QString firmware = QStringLiteral("KF-1023-03");
    mk3tag::FactoryRecord factory;
    mk3tag::CalibrationRecord calibration;
    mk3tag::ConfigRecord config;
    mk3tag::StartRecord start;
    qint32 clockCounter = 1000;           // the tag's clock health counter
    bool passCodeSet = false;
    qint32 passCode = 0;
    QString ownerManifest;
    QString userManifest;                 // 128 characters
    double firstUse = mk3tag::kNeverUsed;
    qint32 loggingState = 0;              // 0 stopped, 1 logging, 2 waiting for its trigger
    double firstSampleTime = 0;           // day value of sample 0 of the mission
    qint32 frozenCount = 0;               // readings kept when the mission was stopped
    qint32 startKick = 0;
    QVector<Mk3ReaderLogEntry> readerLog; // newest last, at most kReaderLogSize
    // Temperature of sample i in degrees C.
    std::function<double(int index)> temperature = [](int i) { return 20.0 + (i % 40) * 0.25 - 5.0; };
};

// Faults the tag shows on demand.
struct Mk3SimFaults {
    bool silent = false;                  // no tag on the reader: nothing answers
    QMap<quint8, qint32> failCodes;       // command -> code answered instead of the work (every time)
    QMap<quint8, int> failCounts;         // command -> how many of the next calls fail (then 0 = always)
    int corruptAnswers = 0;               // the next n answers carry a bad sum
};

// A Mk3 tag: a device model answering the request frames of the serial line. It keeps its
// mission in real (or injected) time: readings appear at the sample rate from the mission's
// start and stop when the log is full.
class Mk3TagModel {
public:
    static constexpr int kReaderLogSize = 16;

    explicit Mk3TagModel(int loggerType = 21);

    Mk3SimState& state() { return m_state; }
    const Mk3SimState& state() const { return m_state; }
    Mk3SimFaults& faults() { return m_faults; }
    // Where "now" comes from (default: appClock().now()).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // A tag issued count readings ago at interval seconds, logging since, with pass-code pass.
    void preloadMission(int count, int intervalSecs, qint32 pass = 4711);
    // Starts a tag waiting for its trigger (a magnet swiped, a level reached).
    void trigger();

    // Every command the host sent, in order.
    const QVector<mk3tag::Command>& commandsSeen() const { return m_seen; }
    void clearCommandsSeen() { m_seen.clear(); }

    // Bytes from the host in; answer bytes out (empty when the tag stays silent).
    QByteArray receive(const QByteArray& bytes);

    // The readings of the running mission now, and the samples' raw values.
    qint32 readingCount() const;
    qint32 rawSample(int index) const;
    QString identity() const;
    double now() const;

private:
    QByteArray answer(const mk3tag::Frame& request);
    qint32 failure(quint8 command);

    Mk3SimState m_state;
    Mk3SimFaults m_faults;
    std::function<QDateTime()> m_now;
    QByteArray m_inbox;
    QVector<mk3tag::Command> m_seen;
    // The log as fixed by the last LogHeader, served block by block.
    QVector<qint32> m_logSnapshot;
};

} // namespace kalvix::test
