#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The header record of the current serial logger and the raw download beside it.
//
// The member names are the column names of the single-trace data file's Logger_Table, so
// they keep their historic spelling ("Memory_Useage", "RollOver_Occured"). Flags are bool in
// memory; they become -1/0 only where they cross a file. Dates are day values (days since
// 30 Dec 1899 00:00 local time, see shell/ole_date.h). Readers trim the text fields before use.
namespace kalvix {

struct TagSetup {
    // Width of the fixed-width text fields (space-filled where they are written).
    static constexpr int kManifestTextLength = 67;     // manifest_text: line 1 in 1-35, line 2 in 36-67
    static constexpr int kManifestLine1Length = 35;
    static constexpr int kSignatureLength = 20;        // Signed_Reader, Signed_Issuer
    static constexpr int kUserManifestLength = 258;    // four manifests at 1, 65, 129 (64 each), 193
    static constexpr int kOwnerManifestLength = 64;
    static constexpr int kEngUnitsMaxLength = 5;
    static constexpr int kEngDescriptorMaxLength = 18;
    // Value of Mean_Kinetic_Temperature when the visible window has none.
    static constexpr float kNoMeanKineticTemperature = -9999.0f;

    QString Manufacturer_Serial_No;
    double Date_Of_Manufacture = 0.0;
    QString Software_Version;
    QString Hardware_Version;
    // Type 1 factory status byte: bits 0-2 logger state (6 logging, 5 stopped, 1/3 fault),
    // bit 3 watchdog, bit 4 error.
    qint16 Tag_Status = 0;
    // Logger_Type_Code of the current logger; 0 after an identity that was not recognised.
    qint32 logger_type = 0;
    float Alarm_Max_Temperature = 0.0f;
    float Alarm_Min_Temperature = 0.0f;
    qint16 Alarm_Max_Time = 0;      // sample periods; 0 = high alarm not set
    qint16 Alarm_Min_Time = 0;      // sample periods; 0 = low alarm not set
    qint32 Customer_Tag_Number = 0;
    double Sample_Rate = 0.0;       // sample period in days
    double Start_DateTime = 0.0;    // issue time; the first reading is one period later
    double End_DateTime = 0.0;      // time of the last reading
    QString manifest_text;          // fixed 67 (types 1 and 2)
    QString User_Manifest_Text;     // types 3-17
    QString Owner_Manifest_Text;    // 64 characters; all 255 or empty = none
    float Calibration_Constant_1 = 0.0f;   // type 1: C1; types 2-17: offset
    float Calibration_Constant_2 = 0.0f;   // type 1: C2; 9, 10, 14-17: gain; others 1
    qint32 OKI_Counter_A = 0;              // type 1 calibration counter; others 0
    qint32 Temperature_log_Size = 0;       // readings in the log
    qint16 Reader_log_Size = 0;            // 32-byte reader-log entries
    qint16 Input_Channels = 0;             // 1 once an identity was accepted
    double Date_Of_Calibration = 0.0;      // 0 = none
    qint32 Tag_Security = 0;               // 1 = high-security logger
    qint32 Memory_Useage = 0;
    qint32 Delay_Start_Period = 0;         // start delay in seconds (types 3-17)
    qint32 Forced_Stop = 0;
    bool WatchDog_Flag = false;
    bool Error_Flag = false;               // not stored in files
    qint16 Spare_in_TAG_SETUP_Structure = 0;   // configured log size in readings (text in files)
    QString Signed_Reader;                 // fixed 20
    QString Signed_Issuer;                 // fixed 20
    double RecordSet_Creation_Date = 0.0;
    bool HS_Validation = false;
    bool Record_Checksum_Bad = false;
    float Mean_Kinetic_Temperature = kNoMeanKineticTemperature;
    qint16 Temp_Log_Checksum = 0;          // checksum byte of the download header (types 3-17)
    bool Log_Checksum_OK = false;
    QString Thermistor_Name;
    qint16 Thermistor_Scaled_Int_Low = 0;
    qint16 Thermistor_Scaled_Int_High = 0;
    float Max_Internal_Temp = 0.0f;
    float Min_Internal_Temp = 0.0f;
    QString Eng_Units;                     // up to 5
    QString Eng_Descriptor;                // up to 18
    float Eng_Zero = 0.0f;                 // engineering value at zero input
    float Eng_Span = 1.0f;                 // engineering value per unit of input
    bool RollOver_Occured = false;
    bool LOGGER_FULL = false;
    QString GraphTitle;
    double Date_Of_First_Use = 0.0;        // 0 = none

    bool operator==(const TagSetup&) const = default;
};

// The one record of the current serial logger, read and written directly by the serial
// read, the issue dialog, the decoders, the report graph and the single-trace data files.
inline TagSetup TAG_SETUP;

// The samples of the last download or loaded file: 4 bytes per reading for types 1, 7 and 8,
// 2 bytes for the others (the Temperature_log column of the data files).
inline QByteArray Raw_Log_Bytes;

// The reader-log entries of the last download, 32 bytes each: 4 bytes time of the read
// (little-endian logger seconds) and 28 characters of the company name (READER_LOG column).
inline QByteArray Reader_Log_Bytes;

// Size of one reader-log entry.
inline constexpr int kReaderLogEntrySize = 32;

} // namespace kalvix
