#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// The 1-Wire logger layer: a button logger on a 1-Wire adapter as the button read, download
// and issue use it. One interface, two backends: the real adapter through OWFS (owserver,
// owfs_logger.h) and the simulator the tests and the demo program use. Members keep the
// device's own vocabulary; dates are day values (days since 30 Dec 1899, local time).
// The write-guard code that page and calibration writes need is the backend's own business:
// callers never see it.
namespace kalvix::onewire {

// Adapter types by their settings code ([ONEWIRE] ADAPTER).
enum class AdapterType { DS9097E = 1, DS1410E = 2, DS9097U = 5, DS9490R = 6 };

// SetUpAdapter's answers. Anything else is a code the layer does not know (a failure).
namespace setup {
inline constexpr int Ready = 1;
inline constexpr int Failed = 0;
inline constexpr int Shorted = 2;
inline constexpr int NotConnected = 3;
inline constexpr int NotSupported = 4;
inline constexpr int UnsupportedLogger = -1;
inline constexpr int InvalidSession = -200;
inline constexpr int DriverNotFound = -201;
} // namespace setup

// Failure answers of the log reads (the count is otherwise the mission's sample count).
inline constexpr int kLogReadFailed = -999;
inline constexpr int kBasicLogReadFailed = -300;

inline constexpr int kPageSize = 32;

// The user calibration record the button keeps.
struct UserCalibration {
    float temperatureOffset = 0;
    float temperatureGain = 1;
    float humidityOffset = 0;
    float humidityGain = 1;
    bool checksumGood = false;   // the stored copy passed its check
};

// What the mission registers say (read only).
struct MissionState {
    bool running = false;
    bool loggingDisabled = false;
    qint32 missionSampleCount = 0;
    qint32 deviceSampleCount = 0;    // since new
    double programmedTime = 0;       // when the mission was set up
    double startTime = 0;            // when the first sample was due
    bool complete = true;            // false when the backend could not read the sample count
};

// Mission settings: read, and written by an issue before StartMission.
struct MissionSettings {
    qint32 sampleRateSeconds = 600;
    qint32 startDelayMinutes = 0;
    bool rolloverEnabled = false;
    bool startOnAlarm = false;
    bool temperatureLogging = true;
    bool humidityLogging = false;
    bool temperatureAlarmsEnabled = false;
    bool humidityAlarmsEnabled = false;
    int temperatureResolution = 0;   // 0 low, 1 high
    int humidityResolution = 0;
    float temperatureAlarmHigh = 0;  // degrees C
    float temperatureAlarmLow = 0;
    float humidityAlarmHigh = 0;     // %RH
    float humidityAlarmLow = 0;
};

// A log read: count is the mission's sample count (above the memory size when the memory
// wrapped) or a failure code; values holds at most the memory's readings, oldest first.
struct LogRead {
    int count = 0;
    QVector<float> values;
};

// The steps of an issue that write to a button, as a backend is asked about them before the
// first write (an issue goes ahead only when every step it needs can be done).
enum class IssueStep {
    StopMission,
    ClearMemory,
    UserCalibration,
    MissionSettings,
    StartMission,
    WritePage,          // with the page number
};

// What kept the last call from doing what was asked, as far as the backend can tell: the user
// is told it in words of the program's own (lastError() keeps the backend's detail for the log).
enum class CallFailure {
    None,        // it did not fail, or the backend cannot tell why
    NotOffered,  // the backend offers no such thing for a button of this family (OWFS: a property
                 // its server does not have), so no second try does better
    NoAnswer,    // the adapter, the server in front of it or the button did not answer
};

struct ReaderLogEntry {
    QString name;
    double date = 0;                 // 0: no entry
};

class OneWireLogger {
public:
    virtual ~OneWireLogger() = default;

    // Set-up (Configure_OneWire_Control): adapter type code and port number (0 = default).
    virtual void setAdapter(int adapterType, int port) = 0;
    // SetUpAdapter: one of the setup codes.
    virtual int setUpAdapter() = 0;
    virtual void closeSession() = 0;
    virtual QString controlVersion() const = 0;
    virtual QString driverVersion() const = 0;
    // Why the last call failed, for the diagnostic log ("" when it did not or nobody knows).
    virtual QString lastError() const { return {}; }
    // What kind of failure that was.
    virtual CallFailure lastFailure() const { return CallFailure::None; }

    // Device.
    virtual void selectDevice() = 0;
    virtual bool deviceReady() = 0;
    virtual QString serialNumber() = 0;
    virtual int familyCode() = 0;
    virtual bool adapterWithoutDevice() = 0;
    virtual bool isMakersLogger() = 0;

    // Pages of 32 bytes: 1 date of manufacture, 2 date of calibration, 3 owner manifest,
    // 4 and 5 user manifest. nullopt when the page could not be read.
    virtual std::optional<QByteArray> readPage(int page) = 0;
    // Pages 3 to 5 only.
    virtual bool writePage(int page, const QByteArray& data) = 0;

    // nullopt when this backend cannot reach the calibration record at all.
    virtual std::optional<UserCalibration> userCalibration() = 0;
    virtual bool setUserCalibration(const UserCalibration& calibration) = 0;

    virtual MissionState missionState() = 0;
    virtual MissionSettings missionSettings() = 0;
    virtual bool setMissionSettings(const MissionSettings& settings) = 0;
    virtual bool stopMission() = 0;
    virtual bool clearMemory() = 0;
    virtual bool startMission() = 0;
    // Whether this backend can do the step to a button of the family (the control's family
    // code); page is the page of WritePage. nullopt when it could not find out (lastError says
    // why). Asking writes nothing.
    virtual std::optional<bool> canDo(IssueStep step, int familyCode, int page = 0) = 0;

    // Logs; company is the reader's name, kept in the button's reader log.
    virtual LogRead readTemperatureLog(const QString& company) = 0;
    virtual LogRead readBasicLog(const QString& company) = 0;
    virtual LogRead readHumidityLog() = 0;
    virtual float compensateHumidity(float temperature, float humidity) = 0;
    // Entries 9 to 14; nullopt when the entry could not be read.
    virtual std::optional<ReaderLogEntry> readReaderLogEntry(int index) = 0;
    // StorableAlarmValue: a temperature alarm level (degrees C) as the button on the adapter
    // will hold it (alarm_levels.h). nullopt when no button of a served family answers, or when
    // the level lies beyond what the button holds. Reading a typed text in the shown scale is
    // the caller's (button::storableAlarmValue).
    virtual std::optional<float> storableAlarmValue(double celsius) = 0;

    // DownloadProgress(max, min, value) during the log reads.
    using ProgressHandler = std::function<void(int maximum, int minimum, int value)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

protected:
    void reportProgress(int maximum, int minimum, int value)
    {
        if (m_progress)
            m_progress(maximum, minimum, value);
    }

private:
    ProgressHandler m_progress;
};

// The program's logger: made on first use by the installed factory (the OWFS backend unless
// something else was installed, e.g. the simulator of the demo program).
using LoggerFactory = std::function<std::unique_ptr<OneWireLogger>()>;
void setLoggerFactory(LoggerFactory factory);
OneWireLogger& programLogger();
// Drops the program's logger (the next use makes a new one).
void resetProgramLogger();

} // namespace kalvix::onewire
