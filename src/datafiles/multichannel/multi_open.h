#pragma once

#include <QString>
#include <QtGlobal>

namespace kalvix::jet {
class Database;
}

// Opening a stored download of a multi-channel data file into the data-set model.
namespace kalvix::multichannel {

// Open_Selected_dB: opens the data file at path (the password that opens it tells the logger
// type and generation) and loads download number record (from 1 in table order; 1 or less is
// the first) as a new data set at the end of Logger_Collection, with its readings in a new
// element of Trace_Data, its comments and (where the file keeps them) its horizontal lines
// (read by annotations::Read_Comment_Table and Read_HorzLine_Table).
// True when the download was loaded. False, with the collection as it was, when no password
// opens the file, the record does not exist, the download holds fewer than two readings, the
// user declines a download whose check values fail, or the file is of a generation no longer
// read. A row that cannot be read (a missing column, a value that does not decode) shows
// "Error Reading selected file" and empties Logger_Collection. A missing file shows the
// engine's description once. The file is left read-only; Database_Busy is clear afterwards.
// App_Config: File_Generation, Opened_Logger_Type, File_Checksum_Failed, Opened_File_Path
// (empty after a row that cannot be read), Data_From_File.
bool Open_Selected_dB(const QString& path, qint32 record);

} // namespace kalvix::multichannel
