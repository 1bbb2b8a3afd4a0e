/*
 * Builds the text table of the decoded readings and tells the alarm summary once per download.
 * buildReadingsTable works from the readings and a settings record, while the Fill procedures
 * supply Tag_Readings and the settings that currentTableSettings gathers from the application and
 * TAG_SETUP. The logger type in those settings chooses the table's form, its value format and its
 * range limits. The summary depends on a single flag: a decode sets it, and Show_Alarm_Summary,
 * called after the table has been filled, clears it.
 */
#include "serial/decode/readings_table.h"

#include "platform/prompt.h"
#include "serial/serial_texts.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

namespace kalvix::serial {

// A type that is neither 1 nor a process logger gets the Report form, in line with decoderOfType,
// which sends unlisted types to Mk2.
ReadingsTableKind tableKindOfType(int t)
{
    if (t == 1)
        return ReadingsTableKind::Analysis;
    if (takesProcessLevels(t))
        return ReadingsTableKind::AnalysisPV;
    return ReadingsTableKind::Report;
}

// Only one text is returned, so the order of the tests is the priority: low before high, and alarm
// before mere crossing of the point. Bits 3 give "Low Alarm", and so do bits 10, where both alarms
// are set.
QString alarmBitsText(quint16 bits)
{
    if (bits & 2)
        return resourceText(362, "Low Alarm");
    if (bits & 1)
        return resourceText(361, "Below Low Point");
    if (bits & 8)
        return resourceText(364, "High Alarm");
    if (bits & 4)
        return resourceText(363, "Above High Point");
    return QString();
}

QString temperatureValueText(qint32 milliCelsius, const ReadingsTableSettings& s)
{
    return temperatureReadingText(milliCelsius, s.temperatureScale == kScaleFahrenheit, s.locale.decimalPoint().front())
           + Temperature_Unit_Text(s.singleByteCodePage, s.temperatureScale);
}

ReadingsTable buildReadingsTable(const QVector<Tag_Reading>& readings, const ReadingsTableSettings& s)
{
    ReadingsTable table;
    table.kind = tableKindOfType(s.loggerType);
    QString channel = resourceText(360, "Channel ") + QStringLiteral("1");
    switch (table.kind) {
    case ReadingsTableKind::Analysis:
        table.widthTemplates = {QStringLiteral(" Sample "), QStringLiteral(" dd mmm yyyy "), QStringLiteral(" hh:mm:ss AM "),
                                QStringLiteral("  Channel 999    "), QStringLiteral("  ABove High Point   ")};
        break;
    case ReadingsTableKind::Report:
        table.widthTemplates = {QStringLiteral(" Sample     "), QStringLiteral(" ddd mmmm yyyy    "),
                                QStringLiteral(" hh:mm:ss AM     "), QStringLiteral("  Channel 999.99     "),
                                QStringLiteral("  ABove High Point 3453534345   ")};
        table.leftCentreFirstFourColumns = true;
        break;
    case ReadingsTableKind::AnalysisPV:
        table.widthTemplates = {QStringLiteral(" Sample "), QStringLiteral(" dd mmm yyyy "), QStringLiteral(" hh:mm:ss "),
                                QStringLiteral("  Channel 999    "), QStringLiteral("  ABove High Point   ")};
        if (s.electricalUnitsView)
            channel = s.electricalUnitText.trimmed();
        else
            channel = s.engUnits.trimmed().isEmpty() ? QStringLiteral("PV ") : s.engUnits.trimmed();
        break;
    }
    table.headers = {resourceText(356, "Sample"), resourceText(357, "Date"), resourceText(358, "Time"), channel,
                     resourceText(359, "Alarms")};

    const QString faulty = resourceText(366, "Faulty Reading");
    const QString lowRange = resourceText(367, "Low Range Exceeded");
    const QString highRange = resourceText(368, "High Range Exceeded");
    // The limit for types 7 and 8 is lower than the decoder's own: 150000, or 150 degrees, is a
    // valid reading there but is reported as above range, while for type 5 it is an ordinary
    // value.
    const bool wideProbe = s.loggerType == 7 || s.loggerType == 8;
    // The temperature types' readings are thousandths of a degree C (their multiplier is 1).
    const qint32 reportHigh = wideProbe ? 145000 : 280000;
    const QChar decimalChar = s.locale.decimalPoint().front();

    // Every kind of table writes a reading's date and time as the other windows do.
    const auto dateText = [&s](double day) { return s.reportDate ? s.reportDate(day) : Display_Date_Text(day); };
    // An empty std::function would throw when called, so the default text is used when none is
    // supplied.
    const auto timeText = [&s](double day) {
        return s.reportTime ? s.reportTime(day) : Display_Time_Text(oledate::toDateTime(day).time());
    };
    table.rows.resize(readings.size());
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const Tag_Reading& reading = readings[i];
        std::array<QString, ReadingsTable::kColumns>& row = table.rows[i];
        const qint32 r = reading.Value;
        row[0] = QString::number(i + 1);
        row[1] = dateText(reading.Reading_Time);
        row[2] = timeText(reading.Reading_Time);
        // Each value is the text its CSV writes as well.
        switch (table.kind) {
        case ReadingsTableKind::Analysis:
            // The decoder's "no reading" value of -128 is stored as -128000 and so shows as
            // faulty. The alarm text has a narrower range than the value: 72000 shows its
            // temperature with an empty alarm cell.
            row[3] = (r < -40000 || r > 75000) ? faulty : temperatureValueText(r, s);
            row[4] = (r >= -40000 && r <= 70000) ? alarmBitsText(reading.Alarm_Bits) : QString();
            break;
        case ReadingsTableKind::Report:
            // The range texts take precedence over the alarm bits: -36000 shows "Low Range
            // Exceeded" even with a low alarm set, while exactly -35000 still shows its alarm
            // text.
            row[3] = r == kInvalidReadingValue ? faulty : temperatureValueText(r, s);
            if (r < -35000)
                row[4] = lowRange;
            else if (r > reportHigh)
                row[4] = highRange;
            else
                row[4] = alarmBitsText(reading.Alarm_Bits);
            break;
        case ReadingsTableKind::AnalysisPV:
            // Process values need the multiplier they were stored with, because the integer alone
            // does not fix the decimal point: 2200000 stands for 220 at a multiplier of 0.1.
            row[3] = processReadingText(r, s.storeMultiplier, s.electricalUnitsView, s.loggerType, decimalChar);
            row[4] = alarmBitsText(reading.Alarm_Bits);
            break;
        }
    }
    return table;
}

// Grid row 0 holds the headers, so 100 readings need 101 rows. Column 4 is not checked, since a
// reading without an alarm leaves it empty. With no readings, the header row alone is complete.
bool readingsGridComplete(int rowCount, const std::function<QString(int, int)>& cell, int readings)
{
    if (rowCount != readings + 1)
        return false;
    for (int row = 1; row <= readings; ++row)
        for (int column = 1; column <= 3; ++column)
            if (cell(row, column).isEmpty())
                return false;
    return true;
}

QString alarmSummaryText(int lowEvents, int highEvents)
{
    // The table's texts, which end without a stop, stand alone in the box as its sentence.
    if (lowEvents > 0 && highEvents > 0)
        return asSentence(resourceText(1198, "High and Low Alarms Triggered"));
    if (lowEvents > 0)
        return asSentence(resourceText(1199, "Low Alarm Triggered"));
    if (highEvents > 0)
        return asSentence(resourceText(1200, "High Alarm Triggered"));
    return QString();
}

ReadingsTableSettings currentTableSettings()
{
    const App_Config& c = appConfig();
    ReadingsTableSettings s;
    s.loggerType = TAG_SETUP.logger_type;
    // A scale of 0 is replaced by 1, so the value texts are not worked out with a zero multiplier.
    s.storeMultiplier = c.Value_Scale == 0.0f ? 1.0f : c.Value_Scale;
    s.temperatureScale = c.Temperature_Scale;
    s.singleByteCodePage = c.Single_Byte_Code_Page;
    s.electricalUnitsView = c.Electrical_Units_Shown;
    s.electricalUnitText = c.Electrical_Unit;
    s.engUnits = TAG_SETUP.Eng_Units;
    // The locale is read once for the whole table, not once per reading.
    const DateLocaleFacts facts = currentDateLocaleFacts();
    // The locale facts are captured by value because these functions are called after this one has
    // returned.
    s.reportDate = [facts](double day) { return Display_Date_Text(oledate::toDateTime(day).date(), DateForm::Short, facts); };
    s.reportTime = [facts](double day) { return Local_Time_Text(oledate::toDateTime(day).time(), facts); };
    return s;
}

namespace {
// The type given here replaces the download's own in a copy of the settings, so the caller decides
// the form of the table and TAG_SETUP stays unchanged.
ReadingsTable fillAs(int typeForKind)
{
    ReadingsTableSettings s = currentTableSettings();
    s.loggerType = typeForKind;
    return buildReadingsTable(Tag_Readings, s);
}
} // namespace

ReadingsTable Fill_Analysis_Table() { return fillAs(1); }
ReadingsTable Fill_Report_Table()
{
    const int t = TAG_SETUP.logger_type;
    // The real type is passed on where it fits, since types 7 and 8 have their own upper limit.
    // Any other type is replaced by 2, which keeps the result in the Report form.
    return fillAs(tableKindOfType(t) == ReadingsTableKind::Report ? t : 2);
}
ReadingsTable Fill_Analysis_Table_PV()
{
    const int t = TAG_SETUP.logger_type;
    // Type 9 stands in for a type that is not a process logger, so that the result still has the
    // process form.
    return fillAs(tableKindOfType(t) == ReadingsTableKind::AnalysisPV ? t : 9);
}

namespace {
bool& alarmSummaryDue()
{
    // Starts as false, so a table filled before any decode has set the flag tells nothing.
    static bool due = false;
    return due;
}
} // namespace

void Set_Alarm_Summary_Due(bool due) { alarmSummaryDue() = due; }

void Show_Alarm_Summary()
{
    if (!alarmSummaryDue())
        return;
    // Cleared before the box opens, so a table filled while it is showing does not tell the
    // summary again. It is also used up when both counts are 0 and no box appears.
    alarmSummaryDue() = false;
    const QString text = alarmSummaryText(appConfig().Low_Alarm_Events, appConfig().High_Alarm_Events);
    if (text.isEmpty())
        return;
    MessageRequest box;
    box.text = text;
    box.icon = PromptIcon::Information;
    prompts().message(box);
}

} // namespace kalvix::serial
