#pragma once

#include "platform/onewire/onewire_logger.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <set>

// A model of the button loggers (types 11, 12, 13, 19, 22, 23) on a 1-Wire adapter: the
// adapter's set-up, the button's pages, calibration record with its check, mission
// registers, the temperature and humidity logs in a memory that wraps or fills, the reader
// log the button keeps, and the control's error file. The mission runs on a sample count the
// test advances; every value comes from the mission, nothing is a canned reply.
namespace kalvix::test {

struct ButtonSimState {
    // Adapter.
    int setUpStatus = onewire::setup::Ready;   // what SetUpAdapter answers
    bool buttonPresent = true;                 // a button lies on the adapter
    int adapterType = 0;                       // as the program set it
    int adapterPort = -1;
    int setUpCalls = 0;

    // Identity.
    int loggerType = 12;
    int familyOverride = -1;                   // >= 0: FamilyCode answers this instead
    QString serial = QStringLiteral("7A00000012345641");
    bool makers = true;

    // Pages 1 to 5 (index 0 unused), 32 bytes each.
    std::array<QByteArray, 6> pages;

    // Calibration record as stored; its check value is kept beside it.
    onewire::UserCalibration calibration{0.25f, 1.0f, -1.5f, 1.02f, true};
    bool calibrationCorrupt = false;           // the stored check value does not match

    // Mission.
    onewire::MissionSettings settings;
    bool running = false;
    double programmedTime = 0;                 // day value
    qint32 missionSamples = 0;                 // samples taken in this mission (all of them)
    qint32 samplesSinceNew = 15000;            // before this mission
    double now = 46000.5;                      // the adapter's clock (StartMission takes it)
    // True values of sample i of the mission (degrees C, %RH).
    std::function<double(int)> temperature = [](int i) { return 20.0 + (i % 10) * 0.5; };
    std::function<double(int)> humidity = [](int i) { return 45.0 + (i % 7); };

    // Reader log entries 9 to 14 (names at most 28 characters); date 0 = empty slot.
    std::array<onewire::ReaderLogEntry, 6> readerLog;

    // Where the control writes its error file ("" = it writes none).
    QString errorFilePath;

    // Issue steps the modelled adapter cannot do (it says so when asked, and the step fails
    // when tried); pages it cannot write.
    std::set<onewire::IssueStep> cannotDo;
    std::set<int> cannotWritePages;
};

// Faults; counters count down with each use.
struct ButtonSimFaults {
    int failLogReads = 0;          // log reads answering the failure code
    int humidityCountOffset = 0;   // the humidity log reports this many samples more
    int logCountOverride = -1;     // >= 0: the log reads report this sample count (the mission state the true one)
    int heldBeyondMemory = 0;      // the log reads give this many older samples than the memory holds
    int badCalibrationReads = 0;   // calibration reads whose check fails although the record is sound
    int failReaderLogAt = 0;       // entry index (9..14) whose read fails; 0 none
    int swapSerialAfterLogReads = 0; // after this many log reads another button answers (0 never)
    QString otherSerial = QStringLiteral("7A000000ABCDEF41");
    int stepAtSample = -1;         // >= 0: this sample reads 60 degrees / %RH above the profile...
    int stepAttempts = 0;          // ...during this many temperature log reads
    int humidityStepAttempts = 0;  // the same for humidity log reads
    QString errorFileLine;         // written to the error file at the next failed log read
    int unreadablePage = 0;        // reads of this page fail (0 none)
    int unwritablePage = 0;        // writes of this page fail (0 none)
    int failStops = 0;             // StopMission, ClearMemory, StartMission answering a failure
    int failClears = 0;
    int failStarts = 0;
    float calibrationGainDrift = 0; // the stored gain differs from the one written by this much
    int failCanDoAt = 0;           // the n-th question of what the adapter can do gets no answer (0 none)
    bool calibrationOffsetSignLost = false;   // the stored temperature offset has the other sign
};

class ButtonSimulator final : public onewire::OneWireLogger {
public:
    explicit ButtonSimulator(int loggerType = 12);

    ButtonSimState& state() { return m_state; }
    ButtonSimFaults& faults() { return m_faults; }

    // Issues a mission as the issue would (settings, clear, start at programmedTime) and lets
    // it take samples.
    void startMissionAt(double programmedTime, const onewire::MissionSettings& settings);
    void takeSamples(int count);
    // The memory's size for the current settings.
    int memorySize() const;
    // The readings the memory holds now, oldest first, as the button stores them (quantised,
    // humidity uncorrected): what the log reads give.
    QVector<float> storedTemperatures() const;
    QVector<float> storedHumidities() const;
    // Index in the mission of the oldest sample the memory holds.
    int oldestHeldSample() const;

    // Calls made, for tests that check what was (not) done.
    int logReads() const { return m_logReads; }
    QList<int> readerLogIndexesRead() const { return m_readerLogRead; }

    // OneWireLogger
    void setAdapter(int adapterType, int port) override;
    int setUpAdapter() override;
    void closeSession() override { ++m_sessionsClosed; }
    int sessionsClosed() const { return m_sessionsClosed; }
    QString controlVersion() const override { return QStringLiteral("1-Wire simulator 1.0"); }
    QString driverVersion() const override { return QStringLiteral("simulated adapter"); }
    void selectDevice() override {}
    bool deviceReady() override { return m_state.buttonPresent; }
    QString serialNumber() override;
    int familyCode() override;
    bool adapterWithoutDevice() override { return !m_state.buttonPresent; }
    bool isMakersLogger() override { return m_state.buttonPresent && m_state.makers; }
    std::optional<QByteArray> readPage(int page) override;
    bool writePage(int page, const QByteArray& data) override;
    std::optional<onewire::UserCalibration> userCalibration() override;
    bool setUserCalibration(const onewire::UserCalibration& calibration) override;
    onewire::MissionState missionState() override;
    onewire::MissionSettings missionSettings() override { return m_state.settings; }
    // Takes the settings as the button's registers hold them: the alarm levels at its
    // resolution (alarm_levels.h).
    bool setMissionSettings(const onewire::MissionSettings& settings) override;
    bool stopMission() override;
    bool clearMemory() override;
    bool startMission() override;
    std::optional<bool> canDo(onewire::IssueStep step, int familyCode, int page = 0) override;
    int canDoQuestions() const { return m_canDoQuestions; }
    onewire::LogRead readTemperatureLog(const QString& company) override;
    onewire::LogRead readBasicLog(const QString& company) override;
    onewire::LogRead readHumidityLog() override;
    float compensateHumidity(float temperature, float humidity) override;
    std::optional<onewire::ReaderLogEntry> readReaderLogEntry(int index) override;
    std::optional<float> storableAlarmValue(double celsius) override;

    // The button's own humidity correction, shared with the tests that compute expectations.
    static float compensate(float temperature, float rawHumidity);
    // What the sensor stores for a true humidity at a temperature (the inverse of compensate,
    // quantised to the humidity resolution).
    static float rawHumidity(float temperature, float trueHumidity, int resolution);
    static float quantiseTemperature(double value, int resolution);

private:
    onewire::LogRead readLog(bool humidity, const QString& company, int failureCode);
    // The samples from `oldest` to the newest as the button stores them.
    QVector<float> stored(bool humidity, int oldest) const;
    void writeErrorFile();
    // The family of the chip the type is (what FamilyCode answers without a fault).
    int chipFamily() const;

    ButtonSimState m_state;
    ButtonSimFaults m_faults;
    int m_logReads = 0;
    int m_sessionsClosed = 0;
    int m_canDoQuestions = 0;
    QList<int> m_readerLogRead;
};

// A page as the button stores a text (blank-padded to 32 characters) or a date (seconds since
// 30 Dec 1899, big-endian, in bytes 0 to 3).
QByteArray buttonTextPage(const QString& text);
QByteArray buttonDatePage(double day);

} // namespace kalvix::test
