#pragma once

#include "tagloggers/button/button_seams.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The device history of the button loggers: one INI file per logger below the history folder
// ("RMA/Buttons/<model>/#<model>__<serial>.ini") with when it was created, its last operation
// and rings of the last ten issues, reads and errors. The issue, the download and the 1-Wire
// error file write it; the return-request window and its PDF read it.
//
// Dates are written in one fixed form ("yyyy-MM-dd HH:mm:ss", dates alone "yyyy-MM-dd") so a
// file stays readable when the user's date settings change; older files in the locale's short
// form are still read.
namespace kalvix::history {

// What an issue hands over once the mission has started.
struct IssueRecord {
    QString serial;
    double dateOfManufacture = 0;   // DOM
    double dateOfCalibration = 0;   // DOC
    qint32 familyCode = 0;
    qint32 sampleRateSeconds = 0;   // SAMPLERATE
    qint32 memoryMode = 0;          // MEM_MODE
    qint32 resolution = 0;          // RESOLUTION
    double issueTime = 0;           // STAMP: when the start command succeeded
    bool humidityEnabled = false;   // RH_ENABLED (family 9 only)
    bool startOnAlarm = false;      // STARTonAlarm
    qint32 samplesSinceNew = 0;     // DALLAS
};

// The history folder (with its trailing separator).
QString RMA_Folder();
// The model of a family code: "QM21" ... "QM26"; "" for any other code.
QString modelOfFamily(int familyCode);
// The model's folder, or "" for a family without a model.
QString RMA_Model_Folder(int familyCode);
// "#<model>__<serial>.ini" ("UNKNOWN" for a family without a model). Characters of the serial
// other than letters, digits, '-' and '_' become '_', so the name never leaves its folder.
QString RMA_File_Name(const QString& serial, int familyCode);
// The full path of the logger's history file, made with its CREATED and LOGGER sections when
// missing; "" when the family has no model or the folder or file cannot be made.
QString Open_RMA_Record(const QString& serial, int familyCode);

void RMA_Log_Issue(const IssueRecord& record);
void RMA_Log_Read(const button::ButtonReadRecord& record);
// Written only into the history file of exactly that device (its serial part of the file
// name equal to deviceId); a device without a history file gets none.
void RMA_Log_Error(const QString& deviceId, const QString& errorText, double when);

// The temperature cycle total after a read: total plus the cycles read, less the cycles of the
// same mission counted before. nullopt when a value is negative or the sum leaves the range:
// such a total is damaged and is left as it is rather than wrapped.
std::optional<qint64> cycleTotal(qint64 total, qint64 cycles, qint64 countedBefore);

// The texts dates are stored as, and their reading (also of the locale's short forms) as a day
// value.
QString historyDateTimeText(double dayValue);
QString historyDateText(double dayValue);
std::optional<double> parseHistoryDate(const QString& text);

} // namespace kalvix::history
