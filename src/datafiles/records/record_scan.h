#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <span>

// Filling the Open Record list: every stored download of the data files of one folder whose
// end lies in a date range becomes one row of 13 texts. Widget-free; the window shows the rows.
namespace kalvix::records {

inline constexpr int kRecordColumns = 13;
enum RecordColumn {
    ColMark = 0, ColType, ColSerial, ColIssued, ColLastReading, ColAlarms, ColTagNo, ColDescriptor,
    ColReadings, ColManifest, ColFilePath, ColRecordNo, ColFileVersion
};

// One password tried on a file: the T/G entry of the password table, and the type and
// generation a success records (recordedType 0: single-trace files, the type comes per row).
struct PasswordCandidate {
    int passwordType;
    int passwordGeneration;
    int recordedType;
    int recordedGeneration;
};

// The candidates of a filter group (1 to 15) in trial order; group 1's for unknown groups.
std::span<const PasswordCandidate> Scan_Candidates(int filterGroup);

enum class RowLayout { SingleTrace, Button, Network, Qm24th, Mk3 };
RowLayout Row_Layout_Of(int recordedType, int recordedGeneration);

// A text made fit for one line of a list cell: line breaks, NUL and character 255 become
// blanks, the ends are trimmed and runs of four or more blanks shrink to two.
QString Clean_Grid_Text(const QString& text);

struct RecordRow {
    std::array<QString, kRecordColumns> cells;
    bool alarm = false;          // the alarm cell is shown in red
    bool unknownAlarm = false;   // ... or in blue, for a stored alarm value the program does not know
};

// The header texts of the 13 columns.
QStringList Record_Header_Texts();

// What the scan reports to its window while it works. Every member may be empty.
struct ScanObserver {
    std::function<void(int index, int count)> fileCounter;   // before each file (index from 0)
    std::function<void(const QString& folder, const QString& name)> fileName;
    std::function<bool()> cancelRequested;                    // true stops the scan
};

struct ScanResult {
    QList<RecordRow> rows;
    QStringList movedToBadFiles;   // target paths of files moved away
    QStringList leftInPlace;       // files that could not be read now and were left alone
    bool gaveUp = false;           // a second bad file ended the scan
    bool cancelled = false;
    int filesRead = 0;
};

// Outcome of one file's listing.
enum class ListOutcome {
    Read,          // opened and walked (with or without rows), or skipped by its password/code page
    LeftInPlace,   // could not be read now (permission, lock...): reported, not moved
    BadFile,       // definitely damaged: reported and moved to "Bad Files" (or left when its path holds "bad")
    NoneReadable,  // no logger file can be read on this system now (it has no /proc): reported for the folder
};

// Lists one file (name without folder; folder with its trailing separator) into rows.
ListOutcome List_Logger_File(const QString& fileName, const QString& folder, double firstDay, double lastDay,
                             QList<RecordRow>& rows, QString* movedTo = nullptr);

// Walks the ".sdb" files of folder modified from firstDay to lastDay (day values, both
// included) and lists them, with App_Config.Open_Filter_Group choosing the passwords. The walk ends where
// no logger file can be read at all (NoneReadable).
ScanResult Scan_Logger_Files(const QString& folder, double firstDay, double lastDay, const ScanObserver& observer = {});

// The ".sdb" data files of a folder (any case of the extension), sorted by name. A link standing
// at such a name is none (whoever owns it may point it at any file); links, when given, receives
// the full paths of those links.
QStringList Data_Files_In(const QString& folder, QStringList* links = nullptr);

// A stored date as the list shows it (the displayed short date and time); "" for no date.
QString Record_Date_Text(double dayValue);

} // namespace kalvix::records
