#pragma once

#include "shell/types/tag_readings.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

// The readings table of a serial download: one row per reading with its sample number, date,
// time, value and alarm text, in the form of one of three builders (type 1; types 2-8; the
// process loggers). The report graph shows the table in its grid.
namespace kalvix::serial {

enum class ReadingsTableKind {
    Analysis,     // Fill_Analysis_Table: type 1
    Report,       // Fill_Report_Table: types 2-8
    AnalysisPV,   // Fill_Analysis_Table_PV: types 9, 10, 14-17
};
ReadingsTableKind tableKindOfType(int loggerType);

struct ReadingsTable {
    static constexpr int kColumns = 5;     // sample, date, time, value, alarms
    ReadingsTableKind kind = ReadingsTableKind::Report;
    QStringList headers;                   // row 0
    QStringList widthTemplates;            // each column's width is the text width of these
    bool leftCentreFirstFourColumns = false;
    QVector<std::array<QString, kColumns>> rows;   // grid rows 1..n
};

// What the texts depend on besides the readings.
struct ReadingsTableSettings {
    int loggerType = 2;
    float storeMultiplier = 1.0f;          // of the process types (the temperature types' is 1)
    int temperatureScale = 0;              // 0 C, 1 F
    bool singleByteCodePage = true;
    bool electricalUnitsView = false;
    QString electricalUnitText;            // "mA" or "V"
    QString engUnits;
    QLocale locale;
    // Date and time of a reading (default: the displayed short date and time of the user's locale).
    std::function<QString(double)> reportDate;
    std::function<QString(double)> reportTime;
};

// The text of an Alarm_Bits value: "", "Below Low Point", "Low Alarm", "Above High Point",
// "High Alarm".
QString alarmBitsText(quint16 bits);
// Temperature text of a stored reading (thousandths of a degree C): "+21.50°C"
// (temperatureReadingText in the shown scale, then the unit).
QString temperatureValueText(qint32 milliCelsius, const ReadingsTableSettings& settings);

ReadingsTable buildReadingsTable(const QVector<Tag_Reading>& readings, const ReadingsTableSettings& settings);

// The grid check after a fill: n + 1 rows and no empty date, time or value cell.
bool readingsGridComplete(int rowCount, const std::function<QString(int, int)>& cell, int readings);

// The alarm summary's text for the two event counts; "" when neither is above 0.
QString alarmSummaryText(int lowEvents, int highEvents);

// The settings of the current download (App_Config and TAG_SETUP).
ReadingsTableSettings currentTableSettings();

// The three builders on the current download (Tag_Readings).
ReadingsTable Fill_Analysis_Table();
ReadingsTable Fill_Report_Table();
ReadingsTable Fill_Analysis_Table_PV();

// The alarm summary is news of a download read from a logger: it is told once, at the end of
// the first table fill after that download was decoded. A rebuild of the same download (Show
// Table, Options, electrical units) and a record opened from a file (its alarms are in the
// Open Record list and in the table) do not tell it again.
// A decode of new data says whether its summary is still to be told.
void Set_Alarm_Summary_Due(bool due);
// The information box of the event counts of App_Config (nothing when both are 0) when the
// summary is due; afterwards it is not.
void Show_Alarm_Summary();

} // namespace kalvix::serial
