#pragma once

#include <QString>

#include <functional>

// What the button read and download reach outside their own subsystem. Every member may be
// left empty: the read then does without it (no pause, no device history).
namespace kalvix::button {

// The device read record a download hands to the device history (the history key each field
// goes to is noted).
struct ButtonReadRecord {
    QString serial;                   // the history file
    double dateOfManufacture = 0;     // DOM
    double dateOfCalibration = 0;     // DOC
    qint32 familyCode = 0;            // which history file; humidity fields only for 9
    qint32 sampleRateSeconds = 0;     // SAMPLERATE
    qint32 memoryMode = 0;            // MEM_MODE: 1 rollover enabled
    qint32 resolution = 0;            // RESOLUTION
    double issueTimeStamp = 0;        // STARTTIME
    double lastReading = 0;           // LASTREADING
    bool humidityEnabled = false;     // RH_ENABLED
    float temperatureMaximum = -9999; // TEMP_MAX
    float temperatureMinimum = 9999;  // TEMP_MIN
    float humidityMaximum = 0;        // RH_MAX
    float humidityMinimum = 0;        // RH_MIN
    float temperatureMean = 0;        // TEMP_AVE
    float humidityMean = 0;           // RH_AVE
    qint32 missionCount = 0;          // MISSION_COUNT
    bool rollover = false;            // ROLLOVEROCCURED
    qint32 samplesSinceNew = 0;       // DALLAS
    bool loggerFull = false;          // LOGGER_FULL
    qint32 temperatureCycles = 0;     // CYCLES
    bool operator==(const ButtonReadRecord&) const = default;
};

struct ButtonSeams {
    // Lets the windows repaint and waits ms milliseconds (the read's pauses).
    std::function<void(int ms)> pause;
    // RMA_Log_Read: the device history of a download.
    std::function<void(const ButtonReadRecord&)> logRead;
    // RMA_Log_Error: an error the 1-Wire control reported for a device.
    std::function<void(const QString& identity, const QString& error, double when)> logError;
    // Panel 1 of the main window's status bar: the adapter's name and a picture.
    std::function<void(const QString& text, const QString& picture)> statusPanel;
};

// The program's seams, filled when the program is put together.
ButtonSeams& buttonSeams();

} // namespace kalvix::button
