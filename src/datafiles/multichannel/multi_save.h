#pragma once

#include "datafiles/multichannel/graph_readings.h"
#include "datafiles/multichannel/multi_rows.h"
#include "platform/jet/jet_types.h"

#include <QString>
#include <QtGlobal>

namespace kalvix::jet {
class Database;
}

// Saving the current download (item 1 of Logger_Collection) into its multi-channel data file.
namespace kalvix::multichannel {

// The data file of a data set in dataFolder: family prefix, TypeString, "_", "MK3_" for the
// Mk3 tags, the serial number and ".SDB", device texts made safe and the file name in upper
// case. "" for a logger type without a multi-channel file.
QString multiDataFilePath(const QString& dataFolder, qint32 loggerType, const QString& typeString,
                          const QString& serialNo);
// Its working copy in dataFolder/Temp (the Mk3 name without "MK3_").
QString multiWorkingCopyPath(const QString& dataFolder, qint32 loggerType, const QString& typeString,
                             const QString& serialNo);

// Save_Multi_Data_File: stores the current download, read back from readings, in its data
// file: creates the file when the logger has none, replaces an earlier copy of the same
// download (same serial number and issue time) or adds it, all through one safe update.
// Leftovers of an interrupted save are recovered or moved to "Bad Files" first. Shows "Data
// Saved" (timed) and sets Download_Saved on success. After a failed update of an existing
// file the file is checked: only when the check finds it damaged is the user offered to set
// it aside (moved to "Bad Files", never deleted) and start a new file. -1 stored, 0 otherwise.
qint16 Save_Multi_Data_File(const GraphReadingsSource& readings);

// Find_Matching_Logger_Record: -1 when the data file holds a Logger_Table row of the current
// download (trimmed serial number, issue time), 0 when it does not or cannot be read.
qint16 Find_Matching_Logger_Record(const QString& path, qint32 loggerType);

// Delete_Multi_data_in_Existing_Recordset: deletes the rows of the download (serial number
// trimmed, issue time) from the three tables of an open database (a working copy); tables a
// file lacks are passed over. Error NoCurrentRecord when Logger_Table has no such row.
jet::Error Delete_Multi_data_in_Existing_Recordset(jet::Database& db, qint32 loggerType, const QString& serialNo,
                                                   double issued);

// Test_Open_dB: -1 when the file opens with the connect text ("; pwd=" and the password) and
// its Logger_Table opens; 0 otherwise. Never shows a message.
qint16 Test_Open_dB(const QString& path, const QString& connectText);

// Add_Multi_Data_To_dB: adds the current download to dataFile through the safe update, with
// workingCopy as the working copy; with replaceExisting the download's earlier rows are
// deleted in the same update. -1 when the data file now holds the download; 0 otherwise (the
// data file then holds exactly what it held before). Records dataFile as the current
// data-file path. encoded: the readings texts already being encoded (encodeReadingsAhead() of
// the current download), else they are encoded here.
qint16 Add_Multi_Data_To_dB(const QString& dataFile, const QString& workingCopy, qint32 loggerType,
                            const GraphReadingsSource& readings, bool replaceExisting = false,
                            EncodedReadings encoded = {});

// Close_Multi_dB: every routine here closes its own database; this clears Database_Busy.
void Close_Multi_dB();

} // namespace kalvix::multichannel
