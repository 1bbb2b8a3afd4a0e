#pragma once

#include "shell/types/tag_setup.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The single-trace data file of a serial logger: one encrypted database per logger, one row
// of Logger_Table per download (see single_trace_schema.h for the layout).
//
// The routines work on the current serial download (TAG_SETUP, Raw_Log_Bytes,
// Reader_Log_Bytes) and on appConfig(); each opens the file, uses it and closes it before it
// returns, with Database_Busy set meanwhile. Failures the user must act on are shown through
// kalvix::prompts(); no password ever appears in a message or the log.
namespace kalvix {

// The save flow of a serial download into the data folder (App_Config.Logger_File_Path):
// asks for a log descriptor on the first save of a download, creates the logger's file or
// adds the row, replacing an earlier copy of the same download in one step (the earlier copy
// survives when the new row cannot be written). Sets Download_Saved. True when stored.
bool Store_Logger_Download(const QString& dataFolder);

// Creates a new file with its table and index (generation 2). Never replaces or deletes an
// existing file; a file it started itself is removed again when the creation fails.
// Types 11 to 13 and 18 to 23 create nothing and give false.
bool Create_Logger_File(const QString& path, qint32 loggerType);

// Adds the current download as a row and compacts the file (the compacted copy replaces the
// file only once it is complete and verified). False, with a message, when the row could not
// be written; the file then holds exactly what it held before.
bool Write_Logger_Record(const QString& path, qint32 loggerType);

// Whether the file holds a row of the current download (trimmed serial number and start time).
bool Logger_Record_Exists(const QString& path, qint32 loggerType);
// Deletes that row. True when a row was deleted.
bool Delete_Logger_Record(const QString& path, qint32 loggerType);

// Closes the single-trace connection (each routine does so itself) and clears Database_Busy.
void Close_Logger_Database();

// Opens download number recordNumber (from 1, in table order) of a data file. A single-trace
// file is recognised by its password, which also tells its generation and logger group
// (App_Config.File_Generation, Opened_Logger_Type); the row's record checksum is verified
// (a mismatch asks whether to go on) and the row is loaded into TAG_SETUP, Raw_Log_Bytes and
// Reader_Log_Bytes. A file no single-trace password opens is handed to the multi-channel
// opener. True when a download was loaded.
bool Open_Logger_File(const QString& path, qint64 recordNumber);

// The multi-channel opener that Open_Logger_File hands other files to (path, record number).
// The program's default is the multi-channel reader; tests install their own. nullptr
// restores the default.
using OpenSelectedDbHandler = std::function<bool(const QString& path, qint32 recordNumber)>;
void setOpenSelectedDbHandler(OpenSelectedDbHandler handler);

// Whether the raw log matches Temp_Log_Checksum (low byte of the sum of its bytes).
bool Raw_Log_Checksum_Matches(const QByteArray& rawLog, qint16 tempLogChecksum);

// Bytes per reading of a logger type's raw log (4 for types 1, 7 and 8, else 2).
int Raw_Log_Bytes_Per_Reading(qint32 loggerType);

} // namespace kalvix
