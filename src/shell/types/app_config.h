#pragma once

#include <QString>
#include <QtGlobal>

namespace kalvix {

// The program's settings and its shared application state, one record for the whole process.
// Settings fields are filled from "Kalvix4.ini" by Load_Config / Read_Main_Config and written
// by Save_Config; state flags live only in memory and are written only by their owners.
// Temperatures are held in degrees C whatever the display scale.
// Flags are bool here; they become "1"/"0" in the settings file.
struct App_Config {
    qint16 Low_Alarm_Events = 0;            // serial decoders
    double Low_Alarm_Samples = 0;           // serial decoders
    qint16 High_Alarm_Events = 0;           // serial decoders
    double High_Alarm_Samples = 0;          // serial decoders
    QString Company_Name;                   // [MAIN_CONFIG] COMPANY_NAME
    qint32 Pass_Code = 0;                   // this session's pass-code, from the pass-code store (start 517293651)
    bool Pass_Code_Unreadable = false;      // the store could not be read: Pass_Code is only the default
    qint32 Trace_Color = 0;                 // [MAIN_CONFIG] TRACE_COLOR, 0x00BBGGRR (start 16711680)
    qint32 Temperature_Scale = 0;           // [MAIN_CONFIG] TEMPERATURE_SCALE: 0 C, 1 F
    QString Electrical_Unit;                // "mA", "V" or empty; serial identification
    qint32 Graph_Scaling = 0;               // [MAIN_CONFIG] GRAPH_SCALING: 1 fixed limits
    qint16 Graph_Scale_Min = 0;             // [MAIN_CONFIG] GRAPH_SCALE_MIN, degrees C
    qint16 Graph_Scale_Max = 0;             // [MAIN_CONFIG] GRAPH_SCALE_MAX, degrees C
    qint16 Serial_Port = 0;                 // [MAIN_CONFIG] SERIAL_PORT, 1..16; 0 = not set
    QString Serial_Port_Name;               // [MAIN_CONFIG] SERIAL_PORT_NAME, e.g. "/dev/ttyUSB0"; empty = use the number
    QString Logger_File_Path;               // [MAIN_CONFIG] LOGGER_FILE_PATH
    qint32 Reader_Family = 0;               // [MAIN_CONFIG] LOGGER_TYPE: 1, 5, 11 or 18
    qint16 Cal_Interval = 0;                // [MAIN_CONFIG] CAL_INTERVAL, months; 0 = disabled
    bool Data_From_File = false;
    bool Download_Saved = false;
    bool Calibration_Valid = true;          // the serial logger's calibration block was accepted
    double Snap_Value = 0;                  // report graph snap point, thousandths of the unit
    double Snap_Time = 0;                   // minutes
    bool Print_Graph_Chosen = false;
    bool Print_Table_Chosen = false;
    bool Print_Whole_Table = false;
    bool Database_Busy = false;             // a data file is being written: shutdown refused
    qint16 Trace_Width = 0;                 // [MAIN_CONFIG] TRACE_WIDTH: 1 normal, 2 heavy, at most 10
    bool Issue_Form_Loading = false;
    bool Password_Accepted = false;
    qint32 Language_Offset = 0;             // [MAIN_CONFIG] LANGUAGE: 0, 3000, 6000, 9000, 11000
    bool Download_Checksum_Ok = false;
    qint16 Decimal_Char = 0;                // character code of the locale's decimal character
    qint16 Open_Filter_Group = 0;
    double MKT_Activation_Energy = 0;       // [MAIN_CONFIG] MKT_ACTIVATION_ENERGY_CONSTANT, 42..125
    bool Graph_Show_Max = false;            // [MAIN_CONFIG] GRAPH_SHOW_MAX
    bool Graph_Show_Min = false;            // [MAIN_CONFIG] GRAPH_SHOW_MIN
    bool Graph_Show_Mean = false;           // [MAIN_CONFIG] GRAPH_SHOW_MEAN
    bool Graph_Show_Range = false;          // [MAIN_CONFIG] GRAPH_SHOW_RANGE
    bool Graph_Show_MKT = false;            // [MAIN_CONFIG] GRAPH_SHOW_MKT
    bool Graph_Show_AE = false;             // [MAIN_CONFIG] GRAPH_SHOW_AE
    bool Show_Table = false;
    bool Redraw_Busy = false;
    bool Electrical_Units_Shown = false;
    float Value_Scale = 0;                  // store multiplier of the current serial logger (start 1)
    bool Temperature_Readings = false;
    qint16 OneWire_Adapter = 0;             // [ONEWIRE] ADAPTER: 1, 2, 5, 6
    qint16 OneWire_Port = 0;                // [ONEWIRE] PORT: 0..15; 99 = not set
    qint16 File_Generation = 0;
    bool Single_Byte_Code_Page = false;
    bool Ask_Log_Descriptor = false;
    bool Reading_Markers = false;
    bool RH_Read = false;
    bool File_Checksum_Failed = false;
    qint32 Opened_Logger_Type = 0;
    bool Prompt_For_Passcode = false;       // [CONFIG] PROMPT_FOR_PASSCODE
    bool Annotations_Changed = false;
    QString Opened_File_Path;
    QString Graph_Title;
    bool Calc_Enabled = false;              // [GRAPH_CALCULATIONS] ENABLED
    float Calc_Z_Slope = 0;                 // [GRAPH_CALCULATIONS] Z_LOGSLOPE
    float Calc_Minimum_DegC = 0;            // [GRAPH_CALCULATIONS] MINIMUM_DEGC
    float Calc_Reference_DegC = 0;          // [GRAPH_CALCULATIONS] REFERENCE_DEGC
    quint8 Calc_Type = 0;                   // [GRAPH_CALCULATIONS] CALCULATION_TYPE: 0 F0, 1 PU, 2 A0, 3 custom
    QString Calc_Units;                     // [GRAPH_CALCULATIONS] UNITS: always two characters once loaded
    QString Calc_Description;               // [GRAPH_CALCULATIONS] DESCRIPTION
    bool UAC_Enabled = false;
    bool Limit_Fast_Rates = false;          // [QM20_CONFIG] QM2x_LIMIT_FAST_RATES
    qint32 Enclosure_Correction = 0;        // [QM20_CONFIG] QM20_CORRECTION: 0, 61, 63
    qint32 TAT_Seconds = 0;                 // [GRAPH_CALCULATIONS2] SECONDS
    float TAT_DegC = 0;                     // [GRAPH_CALCULATIONS2] DEGC
    bool TAT_Enabled = false;               // [GRAPH_CALCULATIONS2] ENABLED
    quint8 Default_File_Period = 0;         // [CONFIG] DEFAULT_FILE_PERIOD, months 1..120
    bool Hor_Line_A_Enabled = false;        // [HORZ_LINE_CONFIG] HOR_LINE_A_ENABLED
    float Hor_Line_A_Value = 0;             // [HORZ_LINE_CONFIG] HOR_LINE_A_VALUE
    QString Hor_Line_A_Comment;             // [HORZ_LINE_CONFIG] HOR_LINE_A_COMMENT
    bool Hor_Line_B_Enabled = false;        // [HORZ_LINE_CONFIG] HOR_LINE_B_ENABLED
    float Hor_Line_B_Value = 0;             // [HORZ_LINE_CONFIG] HOR_LINE_B_VALUE
    QString Hor_Line_B_Comment;             // [HORZ_LINE_CONFIG] HOR_LINE_B_COMMENT
    QString Graph_Language_Dll;             // set by Language_Ini_Path
};

// The one record of the process. Starts zeroed; Load_Config fills the settings.
App_Config& appConfig();

// Full path of "Kalvix4.ini": <data root>/Config/Kalvix4.ini. Follows the data root, so it is
// right as soon as the data root is known (tests point it at a temporary folder).
QString Main_Ini_Path();

} // namespace kalvix
