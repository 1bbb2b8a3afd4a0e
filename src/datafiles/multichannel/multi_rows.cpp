/*
 * Stores one multi-channel download as rows of an open logger file: a logger row with settings and
 * encoded readings, a comment row, and a horizontal-line row where the file supports it.
 * Add_Download_Rows checks the device type and issued time, then runs the builder of the data
 * set's family, followed by commentRow and lineRow. Builders fill a Row, which raises RowFailure
 * at the first refused column, so one failure ends the whole save and comes back as a jet::Error.
 * The readings texts may be made beforehand on another thread by encodeReadingsAhead;
 * readingsTexts then waits for them instead of encoding again.
 */
#include "datafiles/multichannel/multi_rows.h"

#include "datafiles/data_file_words.h"
#include "datafiles/multichannel/column_codecs_adapter.h"
#include "datafiles/multichannel/electrical_inputs_stored.h"
#include "datafiles/multichannel/multi_schema.h"
#include "datafiles/multichannel/y_column_codec.h"
#include "platform/jet/jet_database.h"
#include "platform/prompt.h"
#include "shell/helpers/logger_names.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kalvix::multichannel {

using jet::Value;

// Null and empty texts both become the marker. Text of blanks only passes unchanged, so callers
// that want it to count as empty must trim it first.
QString memoText(const QString& text) { return text.isEmpty() ? kEmptyColumnMarker : text; }

// The line set of an axis the user has put no lines on. Line indexes run in pairs by axis: axis 1
// gets 2 and 3, axis 3 gets 6 and 7. Both values are kNoHorizontalLine.
Horizontal_Lines defaultHorizontalLines(int axis, qint32 graphScale)
{
    Horizontal_Lines h;
    h.YaxisIndex = Byte(axis);
    h.Horizontal_Line_A_Value = kNoHorizontalLine;
    h.Horizontal_Line_B_Value = kNoHorizontalLine;
    h.Horizontal_Line_A_Index = Byte(2 * axis);
    h.Horizontal_Line_B_Index = Byte(2 * axis + 1);
    h.GraphScale = graphScale;
    return h;
}

namespace {

// Raised inside the row builders when the data set lacks a part a column needs, or a value
// does not fit; caught once at the top and turned into the error path.
// (May be raised on the thread that encodes the readings ahead: the words are made where it is
// caught.)
struct RowFailure {
    jet::Error engine;   // the engine's error, where it failed a write
    QString detail;      // for the log
    int channel = 0;     // a channel with a reading that cannot be stored, and that reading
    int reading = 0;

    // What the user is told, in the interface language.
    jet::Error error() const
    {
        // The order matters: an engine error wins, then a reading that could not be encoded, and
        // the general wording is the last resort. The detail text is not shown to the user here;
        // it goes to the log only.
        if (!engine.ok())
            return engine;
        if (reading > 0)
            return ownWordsError(Language_Text_Or("LOGGER_FILE", "READING_NOT_STORED",
                                                  "Channel %1: reading %2 cannot be encoded for the logger file, so the "
                                                  "download cannot be stored.")
                                     .arg(channel)
                                     .arg(reading));
        return ownWordsError(Language_Text_Or("LOGGER_FILE", "DOWNLOAD_INCOMPLETE",
                                              "The download lacks a part its logger file needs, so it cannot be stored."));
    }
};

// The download lacks a part a column needs.
[[noreturn]] void failWith(const QString& detail) { throw RowFailure{{}, detail}; }

// Unwraps an optional part or ends the save. The reference points into the data set, so it holds
// only as long as the data set does. The name ends up in the log text, not in the user's message.
template <class T>
const T& need(const std::optional<T>& part, const char* name)
{
    if (!part)
        failWith(QStringLiteral("The download has no %1.").arg(QLatin1String(name)));
    return *part;
}

// Channels count from 1, so a data set with 3 entries passes for n = 3 and fails for n = 4.
// Checking the count first keeps item(n) from being asked for an entry beyond the end.
const Graph_Information& needChannel(const DataSet& ds, int n)
{
    const auto& info = graphInfo(ds);
    if (info.count() < n)
        failWith(QStringLiteral("The download has no settings of channel %1.").arg(n));
    return info.item(n);
}


// One row being filled: every value is checked against its column as it is set.
class Row {
public:
    // Opens the table and begins the new record at once, so a Row must be filled and then stored.
    // A table that does not open raises the database's error before any column is set.
    Row(jet::Database& db, const QString& table) : m_table(table)
    {
        m_rs = db.openTable(table);
        if (!m_rs)
            throw RowFailure{db.lastError()};
        m_rs->addNew();
    }
    // A refused value throws straight away, so no later column is tried and store() is not reached
    // for this row.
    void set(const QString& column, const Value& value)
    {
        if (!m_rs->setField(column, value))
            throw RowFailure{m_rs->lastError()};
    }
    // For text columns that may be empty: memoText puts the marker in place of an empty text. Use
    // set() where the text must go in exactly as it is.
    void memo(const QString& column, const QString& text) { set(column, memoText(text)); }
    // A readings text and its check value in the column after it.
    void readings(const QString& column, const QString& checkColumn, const QString& text)
    {
        set(column, text);
        set(checkColumn, columnCrc(text));
    }
    // Must be the last call on a Row: it writes the record and then lets the recordset go, so a
    // set() after it would work on a null pointer.
    void store()
    {
        if (!m_rs->update())
            throw RowFailure{m_rs->lastError()};
        m_rs.reset();
    }

private:
    QString m_table;
    std::unique_ptr<jet::Recordset> m_rs;
};

// Encodes the shared time axis first, then channels 1 to channels, then the reader log. It stops
// at the first part that fails, so a caller gets a full set of texts or an exception, not a
// partial set. It touches no database, which is what lets it run on another thread.
ReadingsTexts encodeReadings(const DataSet& ds, qint32 loggerType, int channels, const RowSources& src)
{
    ReadingsTexts t;
    QString error;
    const auto x = xDataHex(src.readings.xData(), &error);
    if (!x)
        failWith(error);
    t.x = *x;
    for (int n = 1; n <= channels; ++n) {
        needChannel(ds, n);
        auto y = Get_YData_Hex(ds, n, src.readings, src.temperatureScale);
        // The channel is recorded only together with a reading number. A refusal at reading 57 of
        // channel 3 gives the user both numbers; one with reading 0 leaves the channel at 0 too,
        // and RowFailure::error() falls back to the general wording.
        if (!y.ok())
            throw RowFailure{{}, y.error, y.reading > 0 ? n : 0, y.reading};
        t.y[n] = y.text;
    }
    // A data set without a reader log is no failure: the text keeps its default. A log that is
    // there but cannot be turned into hex ends the save.
    if (const auto* log = readerLog(ds)) {
        const auto hex = readerLogHex(*log);
        if (!hex)
            failWith(QStringLiteral("The reader log cannot be stored."));
        t.readerLog = *hex;
    }
    (void)loggerType;
    return t;
}

// The number of readings channels a download's row stores.
int readingsChannels(const DataSet& ds, qint32 loggerType)
{
    // Among buttons, type 19 stores four readings channels and any other type one. The builders
    // index texts.y by the same counts, so a change here must be made in them as well.
    if (std::holds_alternative<iButton_Class>(ds))
        return loggerType == 19 ? 4 : 1;
    if (std::holds_alternative<QM46xMk3TagClass>(ds))
        return 1;
    return 9;
}

// The readings texts of the row: encoded ahead when the caller started that, else now.
ReadingsTexts readingsTexts(const DataSet& ds, qint32 loggerType, const RowSources& src)
{
    // get() waits until the other thread is done. The texts are then taken as they are, without a
    // look at src.readings or src.temperatureScale, so the encoding must have been started with
    // the same readings and scale.
    if (src.encoded.valid())
        return *src.encoded.get();   // an encoder's refusal is thrown again here
    return encodeReadings(ds, loggerType, readingsChannels(ds, loggerType), src);
}

// Columns on how channel n is drawn, shared by all three logger families. They come from the graph
// settings alone, so even a channel without logger settings of its own can be given them.
void displayColumns(Row& row, int n, const Graph_Information& g)
{
    row.set(channelColumn(n, "GraphScale"), g.GraphScale);
    row.set(channelColumn(n, "ShowOnGraph"), g.ShowOnGraph);
    row.set(channelColumn(n, "HIDE"), g.HIDE);
    row.set(channelColumn(n, "InputType"), g.InputType);
    row.memo(channelColumn(n, "Custom_Units"), g.Custom_Units);
    row.set(channelColumn(n, "YaxisIndex"), int(g.YaxisIndex));
    row.memo(channelColumn(n, "Descriptor"), g.Descriptor);
    row.set(channelColumn(n, "Lin"), g.lin);
    row.set(channelColumn(n, "SubSet"), int(g.SubSet));
}

// Takes the identity and trigger settings from the logger's channel c, but the alarm switch and
// limits from the graph settings g. The caller decides hiRes because the families differ: buttons
// test the resolution, while Mk3 rows pass true.
void buttonChannelColumns(Row& row, int n, const Generic_TempRHClass& c, const Graph_Information& g, bool hiRes)
{
    row.set(channelColumn(n, "Channel_ID"), int(c.Channel_ID));
    row.set(channelColumn(n, "Channel_Enabled"), c.Channel_Enabled);
    row.set(channelColumn(n, "Trigger_Start_Enabled"), c.Trigger_Start_Enabled);
    row.set(channelColumn(n, "Alarm_Enabled"), g.AlarmsEnabled);
    row.set(channelColumn(n, "Hi_Resolution"), hiRes);
    row.set(channelColumn(n, "Alarm_Max"), g.AlarmHi);
    row.set(channelColumn(n, "Alarm_Min"), g.AlarmLo);
}

// Gives one blank for an empty text, so that memo() stores that blank and not the empty-column
// marker.
QString trimmedOrBlank(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

// Fills the logger row of both button kinds. Type 19 adds a humidity channel and two further
// channels, and leaves out the type columns that the other kind gets. The readings are encoded
// before the Row is opened, so an encoding failure comes before any record is begun.
void buttonLoggerRow(jet::Database& db, const iButton_Class& b, const DataSet& ds, qint32 type, const RowSources& src)
{
    const bool humidity = type == 19;
    const auto& lp = need(b.Log_Params, "mission parameters");
    const auto& temp = need(b.iButton_Temp_Channel, "temperature channel");
    const int channels = humidity ? 4 : 1;
    const ReadingsTexts texts = readingsTexts(ds, type, src);

    Row row(db, kLoggerTable);
    if (!humidity) {
        row.set("Logger_Type", type);
        row.memo("TypeString", Logger_Type_Name(type));
    }
    row.memo("Manufacturer_Serial_No", b.Serial_No.trimmed());
    row.set("Date_of_Manufacture", b.Date_Of_Manufacture);
    row.memo("User_Manifest_Text", trimmedOrBlank(b.UserManifestText));
    row.memo("Owner_Manifest_Text", trimmedOrBlank(b.OwnerManifestText));
    row.set("Total_Samples_New", b.Total_Samples_Since_New);
    row.set("Date_of_Calibration", b.Date_Of_Calibration);
    row.set("Issued_DateTime", lp.Issued_Time_Stamp);
    row.set("Start_DateTime", lp.Issued_Time_Stamp);
    row.set("End_DateTime", lp.Last_Reading);
    // Only a blank goes in here; the title itself is written by commentRow from
    // sources.graphTitle.
    row.memo("GraphTitle", QStringLiteral(" "));
    row.set("Sample_Rate", lp.Sample_Rate);
    row.set("RollOver_Occured", lp.Roll_Over_Occured);
    row.set("Logger_Full", lp.LoggerFull);
    row.set("Memory_Useage", lp.FIFO_Memory);
    row.set("Delayed_Start_Secs", lp.Delayed_Start_Secs);
    row.set("Readings", lp.Readings);
    row.set("Memory_Size_In_Readings", lp.Memory_Size_In_Readings);
    row.set("ParameterCount", int(lp.ParameterCount));
    const auto& g1 = needChannel(ds, 1);
    buttonChannelColumns(row, 1, temp, g1, temp.Resolution == 1);
    displayColumns(row, 1, g1);
    // One bit for each measured channel: 1 for channel 1 and 2 for channel 2. Alarms on both give
    // 3, an alarm on humidity alone gives 2.
    int flags = g1.AlarmOccured ? 1 : 0;
    if (humidity) {
        const auto& rh = need(b.iButton_RH_Channel, "humidity channel");
        const auto& g2 = needChannel(ds, 2);
        buttonChannelColumns(row, 2, rh, g2, rh.Resolution == 1);
        displayColumns(row, 2, g2);
        // Channels 3 and 4 have no channel object in the button, so they get just a fixed ID, one
        // below the channel number, and their display columns.
        row.set("CH3_Channel_ID", 2);
        displayColumns(row, 3, needChannel(ds, 3));
        row.set("CH4_Channel_ID", 3);
        displayColumns(row, 4, needChannel(ds, 4));
        if (g2.AlarmOccured)
            flags |= 2;
    }
    // Each readings text is stored together with its check value. The count equals that of
    // readingsChannels, so every texts.y entry used here has been filled.
    for (int n = 1; n <= channels; ++n)
        row.readings(QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), channelColumn(n, "CHECK"), texts.y[n]);
    row.readings("LOGGED_DATA_X", "DATE_CHECK", texts.x);
    row.set("Alarm_Flags", flags);
    row.set("READER_LOG", texts.readerLog);
    row.store();
}

// The row of a Mk3 tag, which has a single channel. Its readings columns carry no channel number,
// unlike those of the other two families.
void mk3LoggerRow(jet::Database& db, const QM46xMk3TagClass& m, const DataSet& ds, qint32 type, const RowSources& src)
{
    const auto& lp = need(m.Log_Params, "mission parameters");
    const auto& temp = need(m.Temp_Channel, "temperature channel");
    const ReadingsTexts texts = readingsTexts(ds, type, src);
    // A manifest of blanks only becomes empty and is stored as the marker, while one with content
    // keeps its outer blanks. The button rows do it differently, through trimmedOrBlank.
    const auto manifest = [](const QString& t) { return t.trimmed().isEmpty() ? QString() : t; };

    Row row(db, kLoggerTable);
    row.set("Logger_Type", type);
    row.memo("TypeString", Logger_Type_Name(type));
    row.memo("Manufacturer_Serial_No", m.Serial_No.trimmed());
    row.memo("Firmware", m.Firmware.trimmed());
    row.set("TagNo", m.TagNumber);
    row.set("HS_TAG", m.HighSecurity);
    row.set("Date_of_Calibration", m.Date_Of_Calibration);
    row.set("MagneticStart", m.MagneticStart);
    row.set("StartType", m.StartKick);
    row.set("Calibration_Low", m.Calibration_Low);
    row.set("Calibration_High", m.Calibration_High);
    row.memo("User_Manifest_Text", manifest(m.UserManifestText));
    row.memo("Owner_Manifest_Text", manifest(m.OwnerManifestText));
    row.set("Date_of_First_Use", m.Date_of_first_use);
    row.set("Sample_Rate", lp.Sample_Rate);
    row.set("Issued_DateTime", lp.Issued_Time_Stamp);
    row.set("Start_DateTime", lp.Start_Time_Stamp);
    row.set("End_DateTime", lp.Last_Reading);
    row.set("Logger_Full", lp.LoggerFull);
    // Only the size of the count is stored, so -120 goes in as 120. Widening to 64 bits before
    // taking the absolute value keeps even -2147483648 in range.
    row.set("Readings", qint64(std::llabs(qint64(lp.Readings))));
    row.set("Memory_Size_In_Readings", qint64(std::llabs(qint64(lp.Memory_Size_In_Readings))));
    const auto& g1 = needChannel(ds, 1);
    row.set("Alarm_Flags", g1.AlarmOccured ? 1 : 0);
    buttonChannelColumns(row, 1, temp, g1, true);
    displayColumns(row, 1, g1);
    row.readings("LOGGED_DATA_Y", "LOG_CHECK", texts.y[1]);
    row.readings("LOGGED_DATA_X", "DATE_CHECK", texts.x);
    row.set("READER_LOG", texts.readerLog);
    row.store();
}

// A template because the temperature/humidity and universal inputs are different types that share
// these members. The alarm settings come from the logger's channel here, not from the graph
// settings as in buttonChannelColumns.
template <class C>
void networkChannelColumns(Row& row, int n, const C& c)
{
    row.set(channelColumn(n, "ID"), int(c.Channel_ID));
    row.set(channelColumn(n, "enabled"), c.Channel_Enabled);
    row.set(channelColumn(n, "on_LCD"), c.Visual_On);
    row.memo(channelColumn(n, "ID_string"), c.ID_String.trimmed());
    row.set(channelColumn(n, "Trigger_Start"), c.Trigger_Start_Enabled);
    row.set(channelColumn(n, "Trigger_Hi"), c.Trigger_Hi);
    row.set(channelColumn(n, "Trigger_Lo"), c.Trigger_Lo);
    row.set(channelColumn(n, "Alarm_Enabled"), c.Alarm_Enabled);
    row.set(channelColumn(n, "Alarm_Hi"), c.Alarm_Hi);
    row.set(channelColumn(n, "Alarm_Lo"), c.Alarm_Lo);
    row.set(channelColumn(n, "Alarm_Time"), int(c.Alarm_Time));
}

// Fills the nine-channel row of a network logger: columns 1 to 4 from the temperature/humidity
// inputs, 5 to 8 from the universal inputs and 9 from the frequency input.
void networkLoggerRow(jet::Database& db, const QM9000_Class& q, const DataSet& ds, qint32 type, const RowSources& src)
{
    const auto& lp = need(q.Log_Params, "log parameters");
    const auto& freq = need(q.Frequency, "frequency input");
    // The loops below ask for items 1 to 4 of both lists without a further check, so shorter lists
    // must be turned away here.
    if (q.Temp_Hum_Input.count() < 4 || q.Universal_Input.count() < 4)
        failWith(QStringLiteral("The download lacks channel settings."));
    const ReadingsTexts texts = readingsTexts(ds, type, src);

    Row row(db, kLoggerTable);
    row.memo("Serial_No", q.Serial_No.trimmed());
    row.set("DOM", q.Date_Of_Manufacture);
    row.memo("SW_VER", q.SoftwareVersion);
    row.memo("TypeString", q.TypeString);
    row.set("LoggerType", type);
    row.set("DOC", q.Date_Of_Calibration);
    row.set("Temp_Units", q.TEMPERATURE_UNITS);
    row.memo("Location", trimmedOrBlank(q.Location));
    row.set("Battery_Date", q.BatteryDate);
    row.memo("User_Text", q.UserManifestText.trimmed());
    row.memo("Owner_Text", q.OwnerManifestText.trimmed());
    row.set("Issued_DateTime", lp.Issued_Time_Stamp);
    row.set("StoreMultiplier", int(lp.StoreMultiplier));
    row.set("LogType", lp.log_type);
    row.set("LogSizeinReadings", lp.LogSizeinReadings);
    row.set("LoggerFull", lp.LoggerFull);
    row.set("ParameterCount", int(lp.ParameterCount));
    row.set("MaxReadings", lp.MaxReadings);
    row.set("PositionofOldestData", lp.PositionofOldestData);
    row.set("Readings", lp.Readings);
    row.set("Start_Time_Stamp", lp.Start_Time_Stamp);
    row.set("Last_Time_Stamp", lp.Last_reading_Time_Stamp);
    row.set("System_State", lp.System_State);
    row.set("FIFO_Memory", lp.FIFO_Memory);
    row.set("Magnetic_Start", lp.Magnetic_Start);
    row.set("Digital_Start", lp.Digital_Start);
    row.set("Sample_Rate", lp.Sample_Rate);
    row.set("Alarm_Flags", lp.Alarm_Flags);
    for (int n = 1; n <= 4; ++n)
        networkChannelColumns(row, n, q.Temp_Hum_Input.item(n));
    // Column numbers go on from the first list while the items start again at 1: column 5 takes
    // universal input 1 and column 8 takes input 4. These channels also have input type and
    // scaling columns.
    for (int n = 5; n <= 8; ++n) {
        const auto& u = q.Universal_Input.item(n - 4);
        networkChannelColumns(row, n, u);
        row.set(channelColumn(n, "ipType"), u.ipType);
        row.set(channelColumn(n, "ipLin"), u.ipLin);
        row.set(channelColumn(n, "Scale_Enabled"), u.Scaling_Enabled);
        row.set(channelColumn(n, "Eng_Hi"), u.Eng_Hi);
        row.set(channelColumn(n, "Eng_Lo"), u.Eng_Lo);
        row.memo(channelColumn(n, "Scaled_Units"), u.Scaled_Units.trimmed());
        row.set(channelColumn(n, "Custom_Icon"), u.Custom_Icon);
    }
    // The frequency input is written by hand because it gets fewer columns than the others: no
    // LCD, trigger or alarm columns are set for it.
    row.set("CH9_ID", int(freq.Channel_ID));
    row.set("CH9_enabled", freq.Channel_Enabled);
    row.memo("CH9_ID_string", freq.ID_String.trimmed());
    row.set("CH9_Scale_Enabled", freq.Scaling_Enabled);
    row.set("CH9_Eng_Hi", freq.Eng_Hi);
    row.set("CH9_Eng_Lo", freq.Eng_Lo);
    row.memo("CH9_Scaled_Units", freq.Scaled_Units);
    // Needs graph settings for all nine channels, enabled or not; a missing entry ends the save.
    for (int n = 1; n <= 9; ++n)
        displayColumns(row, n, needChannel(ds, n));
    for (int n = 1; n <= 9; ++n)
        row.readings(QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), channelColumn(n, "CHECK"), texts.y[n]);
    row.readings("LOGGED_DATA_X", "DATE_CHECK", texts.x);
    // Only a download read from the logger is saved, and every reading is stored as read.
    row.memo(QLatin1String(kElectricalAsReadColumn), QLatin1String(kElectricalAsReadMark));
    row.store();
}

// Writes the comments of every stored channel into one row, with the graph title. The data set is
// not const because blank comments are tidied in it on the way, which is why Add_Download_Rows may
// have to put it back.
void commentRow(jet::Database& db, DataSet& ds, double issued, const QString& graphTitle)
{
    Row row(db, kCommentTable);
    row.memo("Serial_No", serialNo(ds).trimmed());
    row.set("Issued_DateTime", issued);
    row.memo("GRAPH_TITLE", graphTitle.trimmed());
    const int type = loggerType(ds);
    // Type 18 has nine channels of comment columns, type 19 four and any other type one.
    const int channels = type == 18 ? 9 : type == 19 ? 4 : 1;
    auto& info = graphInfo(ds);
    for (int n = 1; n <= channels; ++n) {
        // Checked here and not through needChannel, since that returns a const reference and the
        // entry is changed below.
        if (info.count() < n)
            failWith(QStringLiteral("The download has no settings of channel %1.").arg(n));
        auto& g = info.item(n);
        // Index and legend position are reset before they are written further down, so a blank
        // comment is stored with index 0 and an empty legend. The order of these steps must stay.
        // A comment with content is stored untrimmed.
        if (g.Comment1.trimmed().isEmpty()) {
            g.Comment1index = 0;
            g.Comment1LegendPositionXY_DegC.clear();
            row.memo(channelColumn(n, "COM1"), QString());
        } else {
            row.memo(channelColumn(n, "COM1"), g.Comment1);
        }
        if (g.Comment2.trimmed().isEmpty()) {
            g.Comment2index = 0;
            g.Comment2LegendPositionXY_DegC.clear();
            row.memo(channelColumn(n, "COM2"), QString());
        } else {
            row.memo(channelColumn(n, "COM2"), g.Comment2);
        }
        row.set(channelColumn(n, "COM1_POSX"), g.Comment1PositionX);
        row.set(channelColumn(n, "COM1_POSY"), g.Comment1PositionY_DegC);
        row.set(channelColumn(n, "COM2_POSX"), g.Comment2PositionX);
        row.set(channelColumn(n, "COM2_POSY"), g.Comment2PositionY_DegC);
        row.set(channelColumn(n, "COM1_INDEX"), int(g.Comment1index));
        row.set(channelColumn(n, "COM2_INDEX"), int(g.Comment2index));
        row.set(channelColumn(n, "COM1_SHOW_POS"), g.Comment1showPosition);
        row.set(channelColumn(n, "COM2_SHOW_POS"), g.Comment2showPosition);
        // Legend texts under three characters count as empty: one of two characters is stored as
        // the marker, one of three is kept. The data set itself is left unchanged by this.
        const auto legend = [](const QString& t) { return t.size() >= 3 ? t : QString(); };
        row.memo(channelColumn(n, "COM1_LEGEND_XY"), legend(g.Comment1LegendPositionXY_DegC));
        row.memo(channelColumn(n, "COM2_LEGEND_XY"), legend(g.Comment2LegendPositionXY_DegC));
    }
    row.store();
}

// Writes the two horizontal lines, A and B, of every axis into one row. How many axes are filled
// depends on the logger type as well as on the lines the data set has.
void lineRow(jet::Database& db, const DataSet& ds, qint32 type, double issued)
{
    const auto& lines = horzLineInfo(ds);
    // At most seven axes are stored. With type 18, nine entries fill seven axes and none still
    // fills one. Type 19 fills three whatever the count, and other types fill one.
    const int entries = std::min(lines.count(), 7);
    int axes = 1;
    if (type == 18)
        axes = std::max(entries, 1);
    else if (type == 19)
        axes = 3;
    Row row(db, kHorizontalLineTable);
    row.memo("Serial_No", serialNo(ds).trimmed());
    row.set("Issued_DateTime", issued);
    // This is the data set's own count held within 1 to 7, not the number of axes filled below. A
    // type 19 data set with two entries stores 2 here, yet its third axis is still written with
    // default lines.
    row.set("No_Axis_to_create", std::clamp(lines.count(), 1, 7));
    const auto& info = graphInfo(ds);
    for (int k = 1; k <= axes; ++k) {
        // An axis the data set has no lines for is stored with the default (absent) lines.
        const Horizontal_Lines h = k <= lines.count()
            ? lines.item(k)
            : defaultHorizontalLines(k, k <= info.count() ? info.item(k).GraphScale : 0);
        const auto ax = [k](const char* s) { return QStringLiteral("AXIS_%1_%2").arg(k).arg(QLatin1String(s)); };
        row.set(ax("YAXISINDEX"), int(h.YaxisIndex));
        row.set(ax("GRAPH_SCALE"), h.GraphScale);
        const auto comment = [](const QString& t) { return t.trimmed().isEmpty() ? QString() : t; };
        row.set(ax("A_VALUE"), h.Horizontal_Line_A_Value);
        row.memo(ax("A_COMMENT"), comment(h.Horizontal_Line_A_Comment));
        row.set(ax("A_SHOW_ON_GRAPH"), h.Horizontal_Line_A_Show_On_Graph);
        row.set(ax("A_INDEX"), int(h.Horizontal_Line_A_Index));
        row.set(ax("A_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_A_Show_Values_In_Comment);
        row.set(ax("A_COLOR"), h.Horizontal_Line_A_Color);
        row.set(ax("B_VALUE"), h.Horizontal_Line_B_Value);
        row.memo(ax("B_COMMENT"), comment(h.Horizontal_Line_B_Comment));
        row.set(ax("B_SHOW_ON_GRAPH"), h.Horizontal_Line_B_Show_On_Graph);
        row.set(ax("B_INDEX"), int(h.Horizontal_Line_B_Index));
        row.set(ax("B_SHOW_VALUE_IN_COMMENT"), h.Horizontal_Line_B_Show_Values_In_Comment);
        row.set(ax("B_COLOR"), h.Horizontal_Line_B_Color);
    }
    row.store();
}

} // namespace

// Starts the encoding on its own thread so that the save need not wait for all of it. The data set
// is copied into the task, but the readings are held by reference and must stay alive and
// unchanged until it ends. A failure is kept in the future and comes out in readingsTexts. Letting
// go of the last copy of the future waits for the task.
EncodedReadings encodeReadingsAhead(const DataSet& dataSet, qint32 loggerType, const GraphReadingsSource& readings,
                                    int temperatureScale)
{
    return std::async(std::launch::async, [ds = dataSet, loggerType, &readings, temperatureScale] {
               const RowSources src{readings, temperatureScale, QString()};
               return std::make_shared<const ReadingsTexts>(encodeReadings(ds, loggerType, readingsChannels(ds, loggerType), src));
           })
        .share();
}

// Stores all rows of one download and returns an empty error on success. With inOpenTransaction
// the caller owns the transaction: rows written before a failure are not undone here, so the
// caller must roll back on an error. The data set is restored in either case.
jet::Error Add_Download_Rows(jet::Database& db, DataSet& dataSet, qint32 loggerType, const RowSources& sources,
                             bool inOpenTransaction)
{
    const qint32 ownType = kalvix::loggerType(dataSet);
    // Turned away before anything is written. The user sees a message box at once, and the caller
    // gets an error as well.
    if (!multiLayout(ownType)) {
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = Language_Text_Or("LOGGER_FILE", "UNKNOWN_DEVICE_SAVE", "Unknown device save?");
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        Write_Log(QStringLiteral("Rows not stored: unknown logger type %1").arg(ownType));
        return ownWordsError(Language_Text_Or("LOGGER_FILE", "UNKNOWN_LOGGER_TYPE", "Unknown logger type"));
    }
    // The comment and line rows both carry this time next to the serial number, so without it
    // nothing is begun.
    const auto issued = issuedTimeStamp(dataSet);
    if (!issued)
        return ownWordsError(Language_Text_Or("LOGGER_FILE", "DOWNLOAD_INCOMPLETE",
                                              "The download lacks a part its logger file needs, so it cannot be stored."));

    // The comment row clears blank comments in the data set; keep a copy to restore when the
    // rows are not stored after all.
    const DataSet before = dataSet;
    // Filled from inside the lambda, since writeRows can only return true or false.
    jet::Error error;
    const auto writeRows = [&]() {
        // RowFailure does not derive from std::exception, so it needs a handler of its own. Both
        // handlers turn the exception into an error and a false result.
        try {
            // The builder is chosen by the type the data set holds, not by loggerType. The last
            // branch expects a network logger; std::get throws for anything else, and the second
            // handler turns that into an error.
            if (const auto* b = std::get_if<iButton_Class>(&dataSet))
                buttonLoggerRow(db, *b, dataSet, loggerType, sources);
            else if (const auto* m = std::get_if<QM46xMk3TagClass>(&dataSet))
                mk3LoggerRow(db, *m, dataSet, loggerType, sources);
            else
                networkLoggerRow(db, std::get<QM9000_Class>(dataSet), dataSet, loggerType, sources);
            commentRow(db, dataSet, *issued, sources.graphTitle);
            if (dbSupportsHorizontalLines(dataSet))
                lineRow(db, dataSet, loggerType, *issued);
            return true;
        } catch (const RowFailure& f) {
            if (!f.detail.isEmpty())
                Write_Log(QStringLiteral("Rows not stored: %1").arg(f.detail));
            error = f.error();
            return false;
        } catch (const std::exception& e) {
            error = jet::makeError(jet::ErrorKind::Other, QString::fromUtf8(e.what()));
            return false;
        }
    };
    // Without an open transaction the rows are written inside a new one, with writeRows as its
    // body.
    const bool stored = inOpenTransaction ? writeRows() : db.transaction(writeRows);
    if (!stored) {
        dataSet = before;
        // The error is still empty when writeRows did not fail but the transaction around it did.
        // The database's own error is used then, or a general one if it has none, so a failed save
        // does not return an empty error.
        if (error.ok())
            error = db.lastError().ok() ? jet::makeError(jet::ErrorKind::Other, QStringLiteral("The rows were not stored."))
                                        : db.lastError();
        return error;
    }
    return {};
}

} // namespace kalvix::multichannel
