#pragma once

#include <QDateTime>
#include <QString>

// Where the graph and overlay reports are written and how their files are named, and the
// preparation of the file before a report is drawn.
namespace kalvix::output {

// The user's documents folder + "/Data Logger PDF Prints".
QString PDF_Prints_Folder();

// Model name, "_", serial number, "_", the local time as DDMMYYYY_HHMMSS and ".pdf"; model and
// serial number pass through the one safe-name function, so no text read from a logger or a
// data file can lead the file out of its folder.
QString PDF_Report_File_Name(int loggerType, const QString& serialNo, const QDateTime& when);

// Makes the folder when missing and removes an earlier file of the same name. error receives
// the reason when false ("uable to overwrite file" when the old file stays).
bool Prepare_Report_File(const QString& folder, const QString& fileName, QString& path, QString& error);

// Shows a report failure to the user: title and text in a warning box.
void Show_Report_Failure(const QString& text);

// The hourglass pointer for the life of the object, restored on every way out.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_set = false;
};

} // namespace kalvix::output
