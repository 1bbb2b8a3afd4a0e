#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The diagnostic log: one time-stamped line per noteworthy step, appended to "KALVIX_LOG.TXT"
// in the program folder. Each line is
//     <local date and time> ***    <message> CR LF
// and is written by opening the file for appending, writing and closing it again, so no
// handle stays open between lines and the log can be emptied between any two calls. Failures
// are ignored: a line that cannot be written is lost and the next call tries again.
namespace kalvix {

// Full path of the log: paths::programDir() + "/KALVIX_LOG.TXT".
QString Log_File_Path();

// Appends one line. The time stamp is appClock().now() made into text by the log's date
// formatter (see setLogDateFormatter).
void Write_Log(const QString& message);

// The text of a whole log line, without its line end (shared with the tests).
QString Log_Line_Text(const QDateTime& when, const QString& message);

// The log files that the maker's other programs keep in the program folder; start-up and the
// Clear Log command delete them together with the program's own log.
QStringList Other_Program_Log_Names();

// Deletes the log and the other programs' logs from the program folder and creates the log
// again empty. Used by start-up before its header lines. False when the empty log could not be
// created (the caller may go on: later lines are then lost).
bool Reset_Log_File();

// The Clear Log command after the user confirmed: Reset_Log_File, then "Log File Created".
void Clear_Log_File();

// The routine that makes the date-time text of a line. The default is Local_Date_Text with the
// time (the locale's short date, a blank and its time); tests install a fixed one. nullptr
// restores the default.
using LogDateFormatter = QString (*)(const QDateTime& when);
void setLogDateFormatter(LogDateFormatter formatter);
QString Default_Log_Date_Text(const QDateTime& when);

} // namespace kalvix
