#pragma once

#include <QString>

// Names of data files. Parts of a name that come from a device (serial numbers, model texts)
// pass through one function, so that no reply of a logger can make a name that leaves the data
// folder; and one function builds each full path, so that testing for a file, creating it and
// opening it always use the very same name on a case-sensitive file system.
namespace kalvix {

// A device text made safe as part of a file name: blanks at both ends removed; "/", "\",
// control characters and ':', '*', '?', '"', '<', '>', '|' become "_"; dots at the start
// become "_", and so does every second dot of "..". Other characters are kept.
QString Data_File_Name_Part(const QString& deviceText);

// folder + "/" + fileName with the file name in upper case (the folder as given, trailing
// separators removed). fileName must already be a single name (see Data_File_Name_Part).
QString Data_File_Path(const QString& folder, const QString& fileName);

// Name of the single-trace file of a serial logger: model name, "_V2_", the serial number
// (made safe) and ".SDB", in upper case. Example: type 3, "12345-001" -> QM461T_V2_12345-001.SDB.
// tagSecurity 1 names types 3 and 4 by their high-security model.
QString Single_Trace_File_Name(int loggerType, const QString& serialNumber, int tagSecurity = 0);
QString Single_Trace_File_Path(const QString& dataFolder, int loggerType, const QString& serialNumber,
                               int tagSecurity = 0);

} // namespace kalvix
