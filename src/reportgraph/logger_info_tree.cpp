/*
 * Turns one logger's setup record into a flat list of keyed text nodes for an information page.
 * Build_Logger_Info_Tree works down the page through a Builder, which links a node to its parent
 * by key and drops it when that parent is not there yet, so parents have to be added before their
 * children. The setup comes from the caller, and the display choices and reader log come in
 * LoggerInfoInputs, which fromProgramState can fill from the program's global state. Small helpers
 * write the setpoints, sample notes, rates and delays. The keys to show open are collected last,
 * when the nodes are all there to be looked up.
 */
#include "reportgraph/logger_info_tree.h"

#include "reportgraph/report_graph_view.h"
#include "serial/byte_arrays.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/manifest_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/sample_rate_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"

#include <QDateTime>

#include <algorithm>


namespace kalvix::reportgraph {

namespace {

// These type codes take their own path in several sections: no tag number and no reader log are
// listed, the stored owner text is shown, and the alarm delays read as "first out of range value"
// instead of a period. A code added here changes all of these together.
bool isButtonCode(int t) { return t == 11 || t == 12 || t == 13 || t == 22 || t == 23; }

// The information page shows a few dates at a time: each in the locale's long form.
QString longDateText(double day) { return Display_Date_Text(day, DateForm::Long); }
QString stampText(double day) { return Display_Date_Time_Text(day, DateForm::Long); }

// Collects the nodes in display order. Nothing checks for a key used twice: both nodes would be
// kept, and find() would return only the first.
class Builder {
public:
    LoggerInfoTree tree;
    void add(const QString& key, const QString& parent, const QString& text)
    {
        // A node whose parent is missing is missing too.
        if (!parent.isEmpty() && !tree.find(parent))
            return;
        tree.nodes.push_back({key, parent, text});
    }
    // A title with its value as the title's child, not its sibling. When the parent is missing the
    // title is dropped, and the value then goes with it because add() cannot find the title.
    void pair(const QString& titleKey, const QString& parent, const QString& title, const QString& valueKey,
              const QString& value)
    {
        add(titleKey, parent, title);
        add(valueKey, titleKey, value);
    }
};

// The temperature form is tried first, so electricalView counts only when temperature readings are
// off. shown is set on each path, which lets the caller use one flag for the high and the low
// setpoint in turn.
QString setpointText(float setpoint, const TagSetup& s, const LoggerInfoInputs& in, bool* shown)
{
    *shown = true;
    const int t = s.logger_type;
    if (in.temperatureReadings)
        return setpointTemperatureText(setpoint, 1, true, in.fahrenheit, in.unitText);
    // A type without an electrical value has no setpoint to show in that view.
    if (in.electricalView && electricalUnitText(t).isEmpty()) {
        *shown = false;
        // The empty text is not meant for display: with shown false the caller adds no value node,
        // and the setpoint title stays without a child.
        return {};
    }
    // As Logger Information, the prints and the e-mail write the level ("12.000 mA", "25 %").
    return processLevelText(setpoint, s, in.electricalView);
}

// The note appended to the sample count, hence the blanks that start its texts. The fixed limits
// are the highest counts still without a note: for type 3, 16383 samples give none and 16384 give
// "(FULL)". Types not listed get no note.
QString samplesNote(const TagSetup& s)
{
    const int t = s.logger_type;
    const qint32 n = s.Temperature_log_Size;
    const QString full = text(273, "  (FULL)");
    const QString rollover = text(1469, " (ROLLOVER OCCURED)");
    switch (t) {
    case 1:
    case 2:
        return n > 1947 ? full : QString();
    case 3:
        return n > 16383 ? full : QString();
    case 5:
        return n > 2047 ? full : QString();
    case 4:
    case 6:
    case 7:
    case 8:
        // Here the limit comes from the setup record and is itself already full, unlike the fixed
        // limits above, which have to be exceeded.
        return n >= s.Spare_in_TAG_SETUP_Structure ? full : QString();
    case 11:
        // Tested before the full note, so a logger that has both rolled over and filled up shows
        // only the rollover. The flag alone is not enough: Memory_Useage must be 1 as well.
        if (s.RollOver_Occured && s.Memory_Useage == 1)
            return rollover;
        // Type 11 is full by its flag or by its count, whichever says so; the types below go by
        // the flag alone.
        return (s.LOGGER_FULL || n > 2047) ? full : QString();
    case 12:
    case 13:
    case 22:
    case 23:
        if (s.RollOver_Occured && s.Memory_Useage == 1)
            return rollover;
        return s.LOGGER_FULL ? full : QString();
    default:
        return {};
    }
}

} // namespace

// Reads the global state in one place, so that the builder gets these choices as an argument and a
// caller can also fill them in by hand.
LoggerInfoInputs LoggerInfoInputs::fromProgramState()
{
    const App_Config& c = appConfig();
    LoggerInfoInputs in;
    in.readerLog = Reader_Log_Bytes;
    in.temperatureReadings = c.Temperature_Readings;
    in.fahrenheit = c.Temperature_Scale == 1;
    in.electricalView = c.Electrical_Units_Shown;
    in.dataFromFile = c.Data_From_File;
    in.dataSaved = c.Download_Saved;
    in.calibrationChecksumOk = c.Calibration_Valid;
    in.unitText = Temperature_Unit_Text();
    return in;
}

// A linear search that returns the first match, or null when no node has the key. The pointer
// leads into nodes, so it must not outlive the tree.
const InfoNode* LoggerInfoTree::find(const QString& key) const
{
    for (const InfoNode& n : nodes)
        if (n.key == key)
            return &n;
    return nullptr;
}

// Direct children only, in the order they were added. An unknown key gives an empty list, and an
// empty key gives the top-level nodes, whose parent is empty.
QStringList LoggerInfoTree::childTexts(const QString& key) const
{
    QStringList out;
    for (const InfoNode& n : nodes)
        if (n.parent == key)
            out << n.text;
    return out;
}

QString infoSampleRateText(const TagSetup& setup)
{
    const int t = setup.logger_type;
    // Types 1 and 2, and the other codes outside these ranges, get the minutes form.
    const bool rounded = (t >= 3 && t <= 17) || t == 22 || t == 23;
    return sampleRateText(setup.Sample_Rate, rounded ? SampleRateForm::Rounded : SampleRateForm::Minutes);
}

QString alarmDelayText(int samples, double sampleRateDays)
{
    // The rate is a fraction of a day, so the product is brought to whole seconds before it is
    // split; cutting off the fraction could turn 89999.9999 into one second too few. For 100
    // samples at 15 minutes the total is 90000: 1 day, 25 % 24 = 1 hour, 1500 % 60 = 0 minutes and
    // 0 seconds.
    const qint64 total = roundHalfEvenToInteger(double(samples) * sampleRateDays * 86400.0);
    const qint64 d = total / 86400, h = (total / 3600) % 24, m = (total / 60) % 60, sec = total % 60;
    // The units in the interface language, each in the number its count takes ("0 Days 2 Hours
    // 30 mins 1 Sec" in English).
    const QChar blank(QLatin1Char(' '));
    // Takes the singular and plural texts as two separate messages, since countTakesSingular
    // decides between them for each count. The English texts start with a blank because they
    // follow the number directly.
    const auto unit = [](qint64 n, int one, const char* oneEnglish, int many, const char* manyEnglish) {
        return countTakesSingular(double(n)) ? text(one, oneEnglish) : text(many, manyEnglish);
    };
    return QString::number(d) + unit(d, 1022, " Day", 1021, " Days") + blank + QString::number(h)
           + unit(h, 1020, " Hour", 1019, " Hours") + blank + QString::number(m) + unit(m, 354, " min", 223, " mins") + blank
           + QString::number(sec) + unit(sec, 1016, " Sec", 1015, " Secs");
}

// The setup is not const: for types that keep four user manifests, section 5 may clear its
// manifest texts, and the caller's record keeps that change. The sections rely on their order, as
// a node added before its parent would be lost without a message.
LoggerInfoTree Build_Logger_Info_Tree(TagSetup& s, const LoggerInfoInputs& in)
{
    Builder b;
    const int t = s.logger_type;
    const QString notSet = text(212, "Not Set");
    b.tree.caption = Logger_Type_Name(t);

    // 1. Top level.
    b.add(QStringLiteral("MAIN"), {}, text(1338, "Logger Information"));
    b.add(QStringLiteral("DEVICE_MAIN"), QStringLiteral("MAIN"), text(1339, "Device"));
    b.add(QStringLiteral("SETUP_MAIN"), QStringLiteral("MAIN"), text(1340, "Setup"));
    b.add(QStringLiteral("DATA_MAIN"), QStringLiteral("MAIN"), text(1341, "Stats"));
    b.add(QStringLiteral("SECURITY_MAIN"), QStringLiteral("MAIN"), text(1342, "Security"));

    // 2. Device.
    b.pair(QStringLiteral("TYPE_TITLE"), QStringLiteral("DEVICE_MAIN"), text(151, "Type:"), QStringLiteral("TYPE"),
           Logger_Type_Name(t));
    b.pair(QStringLiteral("SERIALNO_TITLE"), QStringLiteral("DEVICE_MAIN"), text(184, "Serial Number:"),
           QStringLiteral("SERIALNO"), showableText(s.Manufacturer_Serial_No).trimmed());
    b.add(QStringLiteral("FACTORY_MAIN"), QStringLiteral("DEVICE_MAIN"), text(1343, "Factory"));

    // 3. Factory.
    const QString factory = QStringLiteral("FACTORY_MAIN");
    // A failed calibration checksum hides the stored date altogether, even one that looks valid.
    // With a good checksum, a date of 0 stands for none and reads "Not Set".
    QString calDate;
    if (in.calibrationChecksumOk)
        calDate = s.Date_Of_Calibration == 0 ? notSet : longDateText(s.Date_Of_Calibration);
    else
        calDate = text(213, "Checksum Fail");
    b.pair(QStringLiteral("CAL_DATE_TITLE"), factory, text(410, "Last Calibration:"), QStringLiteral("CAL_DATE"), calDate);
    b.pair(QStringLiteral("SOFTWARE_VER_TITLE"), factory, text(228, "Software Version: "), QStringLiteral("SOFTWARE_VER"),
           s.Software_Version);
    b.pair(QStringLiteral("HARDWARE_VER_TITLE"), factory, text(229, "Hardware Version: "), QStringLiteral("HARDWARE_VER"),
           s.Hardware_Version);
    b.pair(QStringLiteral("DOM_TITLE"), factory, text(1323, "Date of Manufacture"), QStringLiteral("DOM"),
           longDateText(s.Date_Of_Manufacture));
    // Only temperature readings name a sensor, with the thermistor's name for types 5 to 8.
    // Otherwise the text is "Process Input" whatever the type.
    QString sensor;
    if (in.temperatureReadings)
        sensor = (t >= 5 && t <= 8) ? text(1309, "Thermistor ") + s.Thermistor_Name : text(1308, "Semiconductor Sensor");
    else
        sensor = text(1344, "Process Input");
    b.pair(QStringLiteral("SENSOR_TITLE"), factory, text(1307, "Sensor Type"), QStringLiteral("SENSOR"), sensor);

    // 4. Setup.
    const QString setup = QStringLiteral("SETUP_MAIN");
    if (!isButtonCode(t))
        b.pair(QStringLiteral("TAGNO_TITLE"), setup, text(185, "Tag Number:"), QStringLiteral("TAGNO"),
               QString::number(s.Customer_Tag_Number));
    b.pair(QStringLiteral("SAMPLE_RATE_TITLE"), setup, text(186, "Sample Rate:"), QStringLiteral("SAMPLE_RATE"),
           infoSampleRateText(s));
    b.add(QStringLiteral("ALARM_SETUP"), setup, text(1345, "Alarm Settings"));
    b.add(QStringLiteral("MANIFEST_TITLE"), setup, text(434, "Manifest Text"));
    b.add(QStringLiteral("OWNER_TITLE"), setup, text(413, "Owner"));

    // 5. Manifests and owner.
    const QString manifest = QStringLiteral("MANIFEST_TITLE");
    if (keepsFourUserManifests(t)) {
        // A string holding a single null character is neither empty nor blank to trimmed(), so it
        // would pass the emptiness checks as if it were a text. It is cleared before the manifest
        // lines and the owner are read.
        if (s.User_Manifest_Text == QString(QChar(0)))
            s.User_Manifest_Text.clear();
        if (s.Owner_Manifest_Text == QString(QChar(0)))
            s.Owner_Manifest_Text.clear();
    }
    const QStringList lines = userManifestLines(s);
    // This also holds for an empty list, so a logger without any lines gets "Not Set" too.
    if (std::all_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed().isEmpty(); })) {
        b.add(QStringLiteral("MANIFEST_1"), manifest, notSet);
    } else {
        // Blank lines are skipped but still counted in the key: with the second of three lines
        // blank, the keys are MANIFEST_1 and MANIFEST_3.
        for (int k = 0; k < lines.size(); ++k)
            if (!lines[k].trimmed().isEmpty())
                b.add(QStringLiteral("MANIFEST_%1").arg(k + 1), manifest, lines[k].trimmed());
    }
    // Types in neither group read "Not Set" whatever their owner field holds.
    const QString owner = keepsFourUserManifests(t) || isButtonCode(t) ? ownerManifestText(s.Owner_Manifest_Text) : notSet;
    b.add(QStringLiteral("OWNER"), QStringLiteral("OWNER_TITLE"), owner);

    // 6. Alarm titles.
    b.add(QStringLiteral("HI_ALARM_INFO"), QStringLiteral("ALARM_SETUP"), text(416, "High Alarm Information"));
    b.add(QStringLiteral("LO_ALARM_INFO"), QStringLiteral("ALARM_SETUP"), text(417, "Low Alarm Information"));
    b.add(QStringLiteral("HI_SETPOINT_TITLE"), QStringLiteral("HI_ALARM_INFO"), text(414, "Setpoint:"));
    b.add(QStringLiteral("HI_TIME_TITLE"), QStringLiteral("HI_ALARM_INFO"), text(415, "Delay Period:"));
    b.add(QStringLiteral("LO_SETPOINT_TITLE"), QStringLiteral("LO_ALARM_INFO"), text(414, "Setpoint:"));
    b.add(QStringLiteral("LO_TIME_TITLE"), QStringLiteral("LO_ALARM_INFO"), text(415, "Delay Period:"));

    // 7. Alarm values.
    if (s.Alarm_Max_Time != 0 && s.Alarm_Min_Time != 0) {
        // Reached only when both alarm times are nonzero.
        bool shown = false;
        const QString hi = setpointText(s.Alarm_Max_Temperature, s, in, &shown);
        if (shown)
            b.add(QStringLiteral("HI_SETPOINT"), QStringLiteral("HI_SETPOINT_TITLE"), hi);
        const QString lo = setpointText(s.Alarm_Min_Temperature, s, in, &shown);
        if (shown)
            b.add(QStringLiteral("LO_SETPOINT"), QStringLiteral("LO_SETPOINT_TITLE"), lo);
        if (isButtonCode(t)) {
            const QString first = text(1441, "Alarm on first out of range value");
            b.add(QStringLiteral("HI_TIME"), QStringLiteral("HI_TIME_TITLE"), first);
            b.add(QStringLiteral("LO_TIME"), QStringLiteral("LO_TIME_TITLE"), first);
        } else {
            // The alarm times are counts of samples, so the delay depends on the sample rate: 3
            // samples at 10 minutes make 1800 seconds, shown as 30 minutes.
            b.add(QStringLiteral("HI_TIME"), QStringLiteral("HI_TIME_TITLE"), alarmDelayText(s.Alarm_Max_Time, s.Sample_Rate));
            b.add(QStringLiteral("LO_TIME"), QStringLiteral("LO_TIME_TITLE"), alarmDelayText(s.Alarm_Min_Time, s.Sample_Rate));
        }
    } else {
        // One zero time is enough to come here: a high time of 3 with a low time of 0 shows all
        // four values as "Not Set".
        b.add(QStringLiteral("HI_SETPOINT"), QStringLiteral("HI_SETPOINT_TITLE"), notSet);
        b.add(QStringLiteral("LO_SETPOINT"), QStringLiteral("LO_SETPOINT_TITLE"), notSet);
        b.add(QStringLiteral("HI_TIME"), QStringLiteral("HI_TIME_TITLE"), notSet);
        b.add(QStringLiteral("LO_TIME"), QStringLiteral("LO_TIME_TITLE"), notSet);
    }

    // 8. Data.
    const QString data = QStringLiteral("DATA_MAIN");
    b.pair(QStringLiteral("SAMPLES_TITLE"), data, text(406, "Samples:"), QStringLiteral("SAMPLES"),
           QString::number(s.Temperature_log_Size) + samplesNote(s));
    b.pair(QStringLiteral("ISSUED_TIME_TITLE"), data, text(407, "Issued:"), QStringLiteral("ISSUED_TIME"),
           stampText(s.Start_DateTime));
    // The first reading falls one sample interval after the start, later still by a start delay.
    // The delay is in seconds and the other values in days, hence the division: a start at
    // 45000.0, a rate of 0.25 and a delay of 43200 give 45000.75.
    double first = s.Start_DateTime + s.Sample_Rate;
    if (s.Delay_Start_Period != 0)
        first += s.Delay_Start_Period / 86400.0;
    b.pair(QStringLiteral("START_TIME_TITLE"), data, text(408, "First Reading:"), QStringLiteral("START_TIME"),
           stampText(first));
    b.pair(QStringLiteral("STOP_TIME_TITLE"), data, text(409, "Last Reading:"), QStringLiteral("STOP_TIME"),
           stampText(s.End_DateTime));

    // 9. Internal temperature.
    if (t == 7 || t == 8) {
        // The titles appear for both types in either view, but the values only with temperature
        // readings, so in the electrical view Maximum and Minimum have no children.
        b.add(QStringLiteral("INTERNAL_TEMP_TITLE"), data, text(1310, "Internal Logger Temperature"));
        b.add(QStringLiteral("MAX_TITLE"), QStringLiteral("INTERNAL_TEMP_TITLE"), text(1311, "Maximum"));
        b.add(QStringLiteral("MIN_TITLE"), QStringLiteral("INTERNAL_TEMP_TITLE"), text(1312, "Minimum"));
        if (in.temperatureReadings) {
            // Levels the logger kept, written as every window writes a level of one decimal.
            auto internal = [&](float c) { return setpointTemperatureText(c, 1, false, in.fahrenheit, in.unitText); };
            b.add(QStringLiteral("INT_MAX"), QStringLiteral("MAX_TITLE"), internal(s.Max_Internal_Temp));
            b.add(QStringLiteral("INT_MIN"), QStringLiteral("MIN_TITLE"), internal(s.Min_Internal_Temp));
        }
    }

    // 10. Reader log.
    if (!isButtonCode(t)) {
        b.add(QStringLiteral("READ_LOG_TITLE"), data, text(378, "Reader Log"));
        // The highest entry index shown: 16 entries for types 2 to 10, 5 for the others. The loop
        // also stops at the number of entries the logger reports, so unused slots are not listed.
        const int lastIndex = (t >= 2 && t <= 10) ? 15 : 4;
        const int fullAt = t == 1 ? 4 : 15;
        for (int i = 0; i <= lastIndex && i < s.Reader_log_Size; ++i) {
            // The byte offset of entry i: its date is read from the entry's start and its text
            // from 4 bytes further on.
            const int at = kReaderLogEntrySize * i;
            const QString when = QLatin1Char(' ') + stampText(Bytes_To_Date(at, in.readerLog, false));
            const QString who = Bytes_To_Text(at + 4, at + 31, in.readerLog, true, true);
            const QString indexKey = QStringLiteral("READ_LOG_INDEX%1").arg(i);
            // Keys count from 0 but the shown number from 1, so READ_LOG_INDEX0 reads "1".
            b.add(indexKey, QStringLiteral("READ_LOG_TITLE"), QString::number(i + 1));
            b.add(QStringLiteral("READ_LOG_DATA%1").arg(i), indexKey, when + QStringLiteral(" - ") + who);
            // True only when the last slot is in use: the fifth entry for type 1, the sixteenth
            // for types 2 to 10. Types beyond 10 stop at index 4 and never reach 15, so they get
            // no such node.
            if (i == fullAt)
                b.add(QStringLiteral("READ_LOG_FULL"), QStringLiteral("READ_LOG_TITLE"), text(1313, "Reader Log Full"));
        }
    }

    // 11 and 12. Security.
    const QString security = QStringLiteral("SECURITY_MAIN");
    b.add(QStringLiteral("CHECKSUM_TITLE"), security, text(1319, "Checksum"));
    b.add(QStringLiteral("CHECKSUM_FILE_TITLE"), QStringLiteral("CHECKSUM_TITLE"), text(1317, "Record Checksum"));
    b.add(QStringLiteral("CHECKSUM_LOG_TITLE"), QStringLiteral("CHECKSUM_TITLE"), text(1318, "Temperature Log Checksum"));
    b.pair(QStringLiteral("SECURITY_TITLE"), security, text(1315, "Type"), QStringLiteral("SECURITY"),
           (in.dataSaved || in.dataFromFile) ? text(283, "STANDARD SECURITY") : text(627, "DATA NOT SAVED."));
    const QString failed = text(1320, "Checksum Failed"), passed = text(1321, "Checksum Passed");
    // The record checksum has a result only for data read from a file. Mind the opposite senses of
    // the two flags: Record_Checksum_Bad is true on failure, Log_Checksum_OK on success.
    const QString fileText = in.dataFromFile ? (s.Record_Checksum_Bad ? failed : passed)
                                             : text(1322, "n/a (dowloaded data).");
    b.add(QStringLiteral("CHECKSUM_FILE"), QStringLiteral("CHECKSUM_FILE_TITLE"), fileText);
    b.add(QStringLiteral("CHECKSUM_LOG"), QStringLiteral("CHECKSUM_LOG_TITLE"), s.Log_Checksum_OK ? passed : failed);

    // 13. Nodes shown open.
    for (const char* key : {"MAIN", "DEVICE_MAIN", "SETUP_MAIN", "DATA_MAIN", "TYPE_TITLE", "SERIALNO_TITLE",
                            "TAGNO_TITLE", "SAMPLE_RATE_TITLE", "MANIFEST_TITLE", "SAMPLES_TITLE", "ISSUED_TIME_TITLE",
                            "START_TIME_TITLE", "STOP_TIME_TITLE"}) {
        // Some of these nodes depend on the type, such as TAGNO_TITLE, which is left out for the
        // button codes; the check keeps keys without a node out of expanded.
        if (b.tree.find(QLatin1String(key)))
            b.tree.expanded << QLatin1String(key);
    }
    return b.tree;
}

} // namespace kalvix::reportgraph
