#pragma once

#include "datafiles/model/keyed_collection.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The data sets of the button loggers, Mk3 tags and the network logger: plain records with
// public fields and no behaviour. A new record has every number 0, every text empty, every
// flag false and every part absent (an empty optional / an empty collection); builders set
// what they know, and a data set loaded from a file carries only what the file holds.
// Dates are day values (days since 30 Dec 1899 00:00 local time); temperatures degrees C.
namespace kalvix {

// Integer widths of the stored fields: Byte, Integer (16-bit), Long (32-bit).
using Byte = quint8;

// One entry of a logger's reader log.
struct ReaderLogClass {
    double nDate = 0;        // when the logger was read
    QString nName;           // name of the reader that read it (at most 28 characters)
    bool operator==(const ReaderLogClass&) const = default;
};

// Settings of a temperature or humidity channel as configured in the logger.
struct Generic_TempRHClass {
    Byte Channel_ID = 0;
    bool Channel_Enabled = false;
    bool Visual_On = false;
    QString ID_String;
    bool Trigger_Start_Enabled = false;
    float Trigger_Hi = 0;
    float Trigger_Lo = 0;
    bool Alarm_Enabled = false;
    float Alarm_Hi = 0;
    float Alarm_Lo = 0;
    Byte Alarm_Time = 0;
    Byte Alarm_Time2 = 0;
    qint32 Resolution = 0;   // 1 high-resolution temperature logging, 0 normal
    bool operator==(const Generic_TempRHClass&) const = default;
};

// A universal input of the network logger (channels 5 to 8).
struct UniversalInputClass {
    Byte Channel_ID = 0;
    bool Channel_Enabled = false;
    bool Visual_On = false;
    QString ID_String;
    qint32 ipType = 0;
    qint32 ipLin = 0;
    bool Scaling_Enabled = false;
    QString Scaled_Units;
    float Eng_Hi = 0;
    float Eng_Lo = 0;
    qint32 Custom_Icon = 0;
    bool Trigger_Start_Enabled = false;
    float Trigger_Hi = 0;
    float Trigger_Lo = 0;
    bool Alarm_Enabled = false;
    float Alarm_Hi = 0;
    float Alarm_Lo = 0;
    Byte Alarm_Time = 0;
    bool operator==(const UniversalInputClass&) const = default;
};

// The frequency input of the network logger (channel 9).
struct QM9000_Frequency_Class {
    Byte Channel_ID = 0;
    bool Channel_Enabled = false;
    QString ID_String;
    bool Scaling_Enabled = false;
    float Eng_Hi = 0;
    float Eng_Lo = 0;
    QString Scaled_Units;
    bool operator==(const QM9000_Frequency_Class&) const = default;
};

// User calibration of one network channel.
struct QM9000_USER_CAL {
    float Gain = 0;
    float offset = 0;
    bool operator==(const QM9000_USER_CAL&) const = default;
};

// The user calibration record the 1-Wire control returns for a button logger.
struct Button_User_Cal {
    float Temperature_Offset = 0;
    float Temperature_Gain = 0;
    float Humidity_Offset = 0;
    float Humidity_Gain = 0;
    qint16 Checksum_Good = 0;
    bool operator==(const Button_User_Cal&) const = default;
};

// Mission parameters of a button logger or Mk3 tag.
struct iButton_Log_Params_Class {
    double Sample_Rate = 0;          // days between readings
    qint32 Delayed_Start_Secs = 0;
    double Issued_Time_Stamp = 0;    // with the serial number, identifies a download in a file
    bool LoggerFull = false;
    Byte ParameterCount = 0;
    qint32 Readings = 0;
    double Start_Time_Stamp = 0;
    qint32 FIFO_Memory = 0;          // 1 when the memory wraps
    qint32 Alarm_Flags = 0;          // bit 0 temperature alarm, bit 1 humidity alarm
    double Last_Reading = 0;
    qint32 Delay_Count_Down = 0;     // minutes
    qint32 Memory_Size_In_Readings = 0;
    bool Roll_Over_Occured = false;
    bool operator==(const iButton_Log_Params_Class&) const = default;
};

// Log set-up and state of the network logger.
struct QM9000_Log_Params_Class {
    qint32 Sample_Rate = 0;          // seconds
    qint32 log_type = 0;
    double Issued_Time_Stamp = 0;
    qint32 Delayed_Start = 0;
    Byte StoreMultiplier = 0;
    Byte ScanRate = 0;
    qint32 LogSizeinReadings = 0;
    bool LoggerFull = false;
    Byte ParameterCount = 0;
    qint32 MaxReadings = 0;
    qint32 PositionofOldestData = 0;
    qint32 Readings = 0;
    double Start_Time_Stamp = 0;
    double Last_reading_Time_Stamp = 0;
    qint32 System_State = 0;
    bool FIFO_Memory = false;
    bool Magnetic_Start = false;
    bool Digital_Start = false;
    qint32 Alarm_Flags = 0;          // bit n - 1: alarm of channel n (1 to 8)
    bool WhenFullStopReading = false;
    bool operator==(const QM9000_Log_Params_Class&) const = default;
};

// Display settings and results of one channel, under key "CH1".."CH9" of Graph_Info.
struct Graph_Information {
    qint32 GraphScale = 0;
    bool ShowOnGraph = false;        // the channel has readings; only such channels are stored
    bool HIDE = false;
    qint32 InputType = 0;
    QString Custom_Units;
    Byte YaxisIndex = 0;
    QString Descriptor;
    qint32 lin = 0;
    Byte SubSet = 0;
    float AlarmHi = 0;
    float AlarmLo = 0;
    bool AlarmOccured = false;
    bool AlarmsEnabled = false;
    float MaxRecordedValue = 0;
    float MinRecordedValue = 0;
    QString Comment1;
    QString Comment2;
    double Comment1PositionX = 0;        // -1 unplaced
    float Comment1PositionY_DegC = 0;    // -1 unplaced
    double Comment2PositionX = 0;
    float Comment2PositionY_DegC = 0;
    Byte Comment1index = 0;
    Byte Comment2index = 0;
    bool Comment1showPosition = false;
    bool Comment2showPosition = false;
    QString Comment1LegendPositionXY_DegC;
    QString Comment2LegendPositionXY_DegC;
    bool operator==(const Graph_Information&) const = default;
};

// The reference lines A and B of one Y axis. -99999 marks a missing line.
struct Horizontal_Lines {
    Byte YaxisIndex = 0;
    float Horizontal_Line_A_Value = 0;
    float Horizontal_Line_B_Value = 0;
    QString Horizontal_Line_A_Comment;
    QString Horizontal_Line_B_Comment;
    Byte Horizontal_Line_A_Index = 0;
    Byte Horizontal_Line_B_Index = 0;
    bool Horizontal_Line_A_Show_On_Graph = false;
    bool Horizontal_Line_B_Show_On_Graph = false;
    bool Horizontal_Line_A_Show_Values_In_Comment = false;
    bool Horizontal_Line_B_Show_Values_In_Comment = false;
    qint32 Horizontal_Line_A_Color = 0;
    qint32 Horizontal_Line_B_Color = 0;
    qint32 GraphScale = 0;
    bool operator==(const Horizontal_Lines&) const = default;
};

inline constexpr float kNoHorizontalLine = -99999.0f;
inline constexpr double kUnplacedComment = -1.0;

// Data set of a 1-Wire button logger (types 11, 12, 13, 19, 22, 23).
struct iButton_Class {
    QString Serial_No;
    double Date_Of_Manufacture = 0;
    QString TypeString;
    qint32 logger_type = 0;
    double Date_Of_Calibration = 0;
    std::optional<iButton_Log_Params_Class> Log_Params;
    std::optional<Generic_TempRHClass> iButton_Temp_Channel;
    std::optional<Generic_TempRHClass> iButton_RH_Channel;
    KeyedCollection<Graph_Information> Graph_Info;
    KeyedCollection<Horizontal_Lines> HorzLine_Info;
    bool dB_Supports_Horizontal_Lines = false;
    qint32 Enclosure_Compensated = 0;
    QString UserManifestText;
    QString OwnerManifestText;
    qint32 Total_Samples_Since_New = 0;
    KeyedCollection<Button_User_Cal> UserCal;       // set by downloads only
    KeyedCollection<ReaderLogClass> READERLOG;
    bool operator==(const iButton_Class&) const = default;
};

// Data set of a Mk3 tag (types 20, 21).
struct QM46xMk3TagClass {
    QString Serial_No;
    QString TypeString;
    qint32 TagNumber = 0;
    QString Firmware;
    double Date_Of_Manufacture = 0;                 // set by downloads only
    bool HighSecurity = false;
    qint32 logger_type = 0;
    double Date_Of_Calibration = 0;
    float Calibration_Low = 0;
    float Calibration_High = 0;
    QString OwnerManifestText;
    QString UserManifestText;
    std::optional<Generic_TempRHClass> Temp_Channel; // set by downloads only
    std::optional<iButton_Log_Params_Class> Log_Params;
    KeyedCollection<Graph_Information> Graph_Info;
    KeyedCollection<Horizontal_Lines> HorzLine_Info;
    bool dB_Supports_Horizontal_Lines = false;
    KeyedCollection<ReaderLogClass> READERLOG;
    double Date_of_first_use = 0;
    bool MagneticStart = false;
    qint32 StartKick = 0;
    Byte TempChecksum = 0;
    qint16 LEDblinkRate = 0;
    bool PassCodeSet = false;
    qint32 SystemState = 0;
    bool operator==(const QM46xMk3TagClass&) const = default;
};

// Data set of the network logger (type 18).
struct QM9000_Class {
    QString Serial_No;
    double Date_Of_Manufacture = 0;
    QString SoftwareVersion;
    QString TypeString;
    qint32 logger_type = 0;
    QString Location;
    double Date_Of_Calibration = 0;
    qint32 TEMPERATURE_UNITS = 0;
    bool Low_Battery = false;
    bool OnBoardADC_Fitted = false;
    bool ExpansionADC_Fitted = false;
    bool LCD_Fitted = false;
    double BatteryDate = 0;
    bool OnBoardRH_Fitted = false;
    KeyedCollection<UniversalInputClass> Universal_Input;   // keys "5".."8"
    KeyedCollection<Generic_TempRHClass> Temp_Hum_Input;    // keys "1".."4"
    std::optional<QM9000_Log_Params_Class> Log_Params;
    std::optional<QM9000_Frequency_Class> Frequency;
    KeyedCollection<QM9000_USER_CAL> USER_CALIBRATION;      // keys "1".."9"; set by downloads only
    bool OnBoard_Eeprom_Fitted = false;
    bool Expansion_Eeprom_Fitted = false;
    KeyedCollection<Graph_Information> Graph_Info;
    bool dB_Supports_Horizontal_Lines = false;
    KeyedCollection<Horizontal_Lines> HorzLine_Info;
    QString UserManifestText;
    QString OwnerManifestText;
    bool bad_cal = false;
    bool operator==(const QM9000_Class&) const = default;
};

// Key of a channel's entry in Graph_Info: "CH1".."CH9".
inline QString channelKey(int channel) { return QStringLiteral("CH%1").arg(channel); }

} // namespace kalvix
