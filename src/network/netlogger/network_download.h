#pragma once

#include "datafiles/model/logger_collection.h"
#include "platform/netlogger/network_logger_control.h"
#include "shell/read_outcome.h"

#include <QString>

#include <functional>
#include <optional>

// The download of a network logger: every record of its configuration, read in a fixed order
// with progress, and when asked its logged readings; from them the logger's data set
// (QM9000_Class) and its readings (one Trace_Data element).
//
// Flow: Download command / Configure command (ui) -> Download_Network_Logger (globals) ->
// downloadNetworkLogger (control, hooks) -> readNetworkRecords -> buildNetworkDataSet +
// decodeNetworkDump (pure).
namespace kalvix::network {

using namespace kalvix::netlogger;

// Everything read from one logger for its data set.
struct NetworkLoggerRecords {
    QString typeText;       // the six type bytes as characters ("ERROR" when not read)
    QString versionText;    // the ten version bytes as characters ("ERROR" when not read)
    NetworkChannelRecord channels;
    NetworkLogSetupRecord setup;
    NetworkAlarmStates alarms;
    NetworkStatusRecord status;
    NetworkHardwareRecord hardware;
    NetworkUserCalRecord userCal;
    NetworkCalibrationRecord calibration;
    QString userManifest;
    QString ownerManifest;
};

// Firmware newer than 17: the last two characters of the version text read as a number.
bool New_Firmware(const QString& versionText);
// The logger's stored channel and rate settings are not to be trusted: never issued with new
// firmware (state 6), or asleep with old firmware (state 0). Fixed defaults stand in for them.
bool Use_Channel_Defaults(qint32 systemState, bool newFirmware);

// What the data set takes from the program's settings.
struct DataSetSettings {
    double now = 0;                       // day value of the download
    qint32 defaultLineColour = 198;       // 0x00BBGGRR
    bool horLineAEnabled = false;
    float horLineAValue = 0;
    QString horLineAComment;
    bool horLineBEnabled = false;
    float horLineBValue = 0;
    QString horLineBComment;
};

// The data set of a logger from its records; dumpCount is the dump's reading count (0 without
// the readings). A logger with no enabled channel gets one axis of the default scale.
QM9000_Class buildNetworkDataSet(const QString& serial, const NetworkLoggerRecords& r, const DataSetSettings& s,
                                 qint32 dumpCount);

// What keeps a dump from being a download, as the user is told it ("" for none): more readings
// than a QM9000 holds (the type table's figure, never what the logger says of its memory), an
// enabled channel whose readings are not as many as the count, readings with every channel off,
// a reading time that a data file cannot hold (the logger's clock gives any date).
QString dumpRefusal(const NetworkChannelRecord& channels, const NetworkLogSetupRecord& setup,
                    const NetworkLogArrays& arrays, const NetworkLogInfo& info);

// A dump of fewer readings than a graph (and so a data file) takes: how the user is told it.
// A logger waiting to start, or logging with its next reading still ahead, is waiting (its
// readings are to come); any other holds too few readings.
struct TooFewReadings {
    enum class Reason { DelayedStart, Trigger, NextReading, NotLogging };
    Reason reason = Reason::NotLogging;
    double due = 0;   // the first or next reading's time (day value); 0 when unknown
    bool waiting() const { return reason != Reason::NotLogging; }
};
// nullopt when the dump's count is enough to keep. now: day value.
std::optional<TooFewReadings> tooFewReadings(const NetworkStatusRecord& status, const NetworkLogSetupRecord& setup,
                                             qint32 dumpCount, double now);
// Its words, in the current language.
QString tooFewReadingsWords(const TooFewReadings& tooFew);

// The readings of a dump as one Trace_Data element: times stepped back from the newest by the
// sample interval x store multiplier, values decoded (and scaled) by the channel record.
// An error (a dump refused by dumpRefusal, a value that cannot be decoded or scaled) gives
// nullopt and its description: nothing half-decoded is kept.
struct DecodedDump {
    std::optional<TraceRecord> trace;
    QString error;
};
DecodedDump decodeNetworkDump(const QString& serial, const NetworkChannelRecord& channels,
                              const NetworkLogSetupRecord& setup, const NetworkLogArrays& arrays,
                              const NetworkLogInfo& info);

// What the download tells the windows and the log while it runs; every member may be empty.
struct NetworkDownloadHooks {
    std::function<bool()> deviceListOpen;               // frmUSB_MAP loaded (empty: true)
    std::function<void(bool)> setDeviceListEnabled;
    std::function<void(qint32 percent)> progress;       // UpgradeProgressBar(100, 0, percent)
    std::function<void()> pumpEvents;                   // repaint, and wait 10 ms
    std::function<void(const QString&)> log;            // the diagnostic log
    std::function<void(double)> setDumpStartSeconds;    // Download_Start_Seconds
    std::function<void()> showProcessingText;           // DOWNLOAD_PROCESSING on the windows
};

struct NetworkDownloadResult {
    qint32 status = kStatusOk;
    NetworkLoggerRecords records;
    std::optional<QM9000_Class> dataSet;
    std::optional<TraceRecord> trace;      // only with the readings
    QString error;                         // an unexpected error's description (status 18)
    bool deviceListClosed = false;         // status 2 because the device list is not open
    // The dump was read and refused (status 18, error its words): another try reads the same.
    bool refused = false;
    std::optional<TooFewReadings> tooFew;  // ... for holding too few readings
};

// Reads one logger. Status 2 when the device list is not open; else the first non-zero
// status of the control (the sequence stops there), 18 after an unexpected error or a dump
// that cannot be decoded; 0 with the data set (and the readings when asked).
NetworkDownloadResult downloadNetworkLogger(NetworkLoggerControl& control, const QString& serial,
                                            bool dumpReadings, const DataSetSettings& settings,
                                            const NetworkDownloadHooks& hooks);

// The program's network-logger control (set once at start-up; nullptr before).
NetworkLoggerControl* networkControl();
void setNetworkControl(NetworkLoggerControl* control);
// Status of the last control call of a network operation.
qint32& Device_Status();
// The start of a running log dump on dumpClockSeconds(); 0 at all other times.
double& Download_Start_Seconds();
// The clock a dump's time taken is counted on: the program's clock in seconds of UTC, so that
// the local clock put forward or back (summer time) during a dump does not move it.
double dumpClockSeconds();
// The hooks the windows fill (connectSubsystems).
NetworkDownloadHooks& networkDownloadHooks();

// The settings of DataSetSettings from App_Config and the per-user store, with now.
DataSetSettings currentDataSetSettings();

// What the Download command says of a failed status, in the interface language: "FT Error = "
// and the status, with
// ", (TIMEOUT)" for 19 and ", (DEVICE NOT FOUND)" for 2.
QString networkStatusText(qint32 status);
// The title of the download's boxes, in the interface language.
QString networkDownloadTitle();

// How a download ended, for the command that started it.
struct NetworkDownloadEnd {
    ReadOutcome outcome;    // for the status bar
    bool refused = false;   // refused at the read and told so: another try would read the same
};

// The command's entry: downloads into Logger_Collection (the one data set, key = serial) and,
// with the readings, Trace_Data element 0; shows the calibration-overdue message, or why the
// readings are refused (a logger waiting for its first readings told as waiting); clears the
// "from a file" and "saved" flags and sets TAG_SETUP's logger type to 18. Returns the status,
// also kept in Device_Status (except 2: device list not open); end (when given) receives how
// the download ended.
qint32 Download_Network_Logger(const QString& serial, bool dumpReadings, NetworkDownloadEnd* end = nullptr);

} // namespace kalvix::network
