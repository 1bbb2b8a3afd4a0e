/*
 * Builds the column lists of the three tables in a multi-channel data file, per logger family, and
 * creates new files from them. Constant runs of columns are joined by one builder per family,
 * which puts a channel or axis prefix before the names as it appends them. multiLayout() picks the
 * builder by logger type and adds the comment and line tables, sized by the per-type counts.
 * createMultiFile() hands that layout and the type's password to the Jet layer in a single call,
 * with Database_Busy set meanwhile, and Create_Multi_dB() wraps it to tell the user about a
 * failure.
 */
#include "datafiles/multichannel/multi_schema.h"

#include "datafiles/data_file_words.h"
#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_new_file.h"
#include "platform/prompt.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"

#include <QFile>

#include <initializer_list>

namespace kalvix::multichannel {

using jet::FieldDef;
using jet::FieldType;

namespace {

using Fields = QList<FieldDef>;

// Appends at the end, so the order of the calls is the order of the columns in the table
// definition. The third FieldDef value is 0 for every column made here, Memo columns included.
void add(Fields& f, const QString& name, FieldType type) { f.append(FieldDef{name, type, 0}); }


// A run of columns: named as they stand, or after a channel's or axis line's prefix.
struct SchemaColumn {
    const char* name;
    FieldType type;
};
using Columns = std::initializer_list<SchemaColumn>;

// Columns is a std::initializer_list, which only points at its elements. The constants below live
// as long as the program and a braced list in a call lasts until that call ends, so passing by
// value is fine, but a list must not be kept beyond its source.
void addColumns(Fields& f, Columns columns, const QString& prefix = QString())
{
    for (const SchemaColumn& c : columns)
        add(f, prefix + QLatin1String(c.name), c.type);
}

// For n = 2 the column "Alarm_Max" becomes "CH2_Alarm_Max". channelColumn() builds its names on
// the same pattern, and the two must stay alike because both fill the same tables.
void addChannelColumns(Fields& f, int n, Columns columns) { addColumns(f, columns, QStringLiteral("CH%1_").arg(n)); }

const Columns kButtonChannel = {{"Channel_ID", FieldType::Byte},         {"Channel_Enabled", FieldType::Boolean},
                                {"Trigger_Start_Enabled", FieldType::Boolean}, {"Alarm_Enabled", FieldType::Boolean},
                                {"Hi_Resolution", FieldType::Boolean},   {"Alarm_Max", FieldType::Single},
                                {"Alarm_Min", FieldType::Single}};

// Nine columns per channel, used by all four families, so one column added here grows the network
// table by nine.
const Columns kDisplay = {{"GraphScale", FieldType::Byte}, {"ShowOnGraph", FieldType::Boolean},
                          {"HIDE", FieldType::Boolean},    {"InputType", FieldType::Byte},
                          {"Custom_Units", FieldType::Memo}, {"YaxisIndex", FieldType::Byte},
                          {"Descriptor", FieldType::Memo}, {"Lin", FieldType::Byte},
                          {"SubSet", FieldType::Byte}};

// Twelve columns per channel, for two comments. The humidity family has them in Logger_Table as
// well as in the comment table; the other families have them in the comment table only.
const Columns kComment = {{"COM1", FieldType::Memo},           {"COM2", FieldType::Memo},
                          {"COM1_POSX", FieldType::Double},    {"COM1_POSY", FieldType::Single},
                          {"COM2_POSX", FieldType::Double},    {"COM2_POSY", FieldType::Single},
                          {"COM1_INDEX", FieldType::Byte},     {"COM2_INDEX", FieldType::Byte},
                          {"COM1_SHOW_POS", FieldType::Boolean}, {"COM2_SHOW_POS", FieldType::Boolean},
                          {"COM1_LEGEND_XY", FieldType::Memo}, {"COM2_LEGEND_XY", FieldType::Memo}};

const Columns kNetworkChannel = {{"ID", FieldType::Byte},            {"enabled", FieldType::Boolean},
                                 {"on_LCD", FieldType::Boolean},     {"ID_string", FieldType::Memo},
                                 {"Trigger_Start", FieldType::Boolean}, {"Trigger_Hi", FieldType::Single},
                                 {"Trigger_Lo", FieldType::Single},  {"Alarm_Enabled", FieldType::Boolean},
                                 {"Alarm_Hi", FieldType::Single},    {"Alarm_Lo", FieldType::Single},
                                 {"Alarm_Time", FieldType::Byte}};

// Added to channels 5 to 8 of the network family on top of kNetworkChannel, which gives those
// channels 18 columns of their own before the display ones.
const Columns kUniversalInput = {{"ipType", FieldType::Byte},         {"ipLin", FieldType::Byte},
                                 {"Scale_Enabled", FieldType::Boolean}, {"Eng_Hi", FieldType::Single},
                                 {"Eng_Lo", FieldType::Single},       {"Scaled_Units", FieldType::Memo},
                                 {"Custom_Icon", FieldType::Byte}};

// Channel 9 takes this run in place of kNetworkChannel: it has the scaling columns but no trigger,
// alarm or on_LCD columns, so code that loops over all nine channels can't expect those for n = 9.
const Columns kChannel9 = {{"ID", FieldType::Byte},          {"enabled", FieldType::Boolean},
                           {"ID_string", FieldType::Memo},   {"Scale_Enabled", FieldType::Boolean},
                           {"Eng_Hi", FieldType::Single},    {"Eng_Lo", FieldType::Single},
                           {"Scaled_Units", FieldType::Memo}};

const Columns kAxis = {{"YAXISINDEX", FieldType::Byte}, {"GRAPH_SCALE", FieldType::Byte}};
const Columns kAxisLine = {{"VALUE", FieldType::Single},        {"COMMENT", FieldType::Memo},
                           {"SHOW_ON_GRAPH", FieldType::Boolean}, {"INDEX", FieldType::Byte},
                           {"SHOW_VALUE_IN_COMMENT", FieldType::Boolean}, {"COLOR", FieldType::Long}};

// Adds 14 columns for axis k: two for the axis itself and six for each of its lines A and B. For k
// = 1 the names run from "AXIS_1_YAXISINDEX" to "AXIS_1_B_COLOR".
void axisBlock(Fields& f, int k)
{
    const QString axis = QStringLiteral("AXIS_%1_").arg(k);
    addColumns(f, kAxis, axis);
    for (const char* line : {"A_", "B_"})
        addColumns(f, kAxisLine, axis + QLatin1String(line));
}

// Header columns 3 to 21 of the button layout (Manufacturer_Serial_No .. ParameterCount).
const Columns kButtonHeaderTail = {
    {"Manufacturer_Serial_No", FieldType::Memo}, {"Date_of_Manufacture", FieldType::Double},
    {"User_Manifest_Text", FieldType::Memo},     {"Owner_Manifest_Text", FieldType::Memo},
    {"Total_Samples_New", FieldType::Long},      {"Date_of_Calibration", FieldType::Double},
    {"Issued_DateTime", FieldType::Double},      {"Start_DateTime", FieldType::Double},
    {"End_DateTime", FieldType::Double},         {"GraphTitle", FieldType::Memo},
    {"Sample_Rate", FieldType::Double},          {"RollOver_Occured", FieldType::Boolean},
    {"Logger_Full", FieldType::Boolean},         {"Memory_Useage", FieldType::Integer},
    {"Delayed_Start_Secs", FieldType::Long},     {"Readings", FieldType::Long},
    {"Alarm_Flags", FieldType::Byte},            {"Memory_Size_In_Readings", FieldType::Long},
    {"ParameterCount", FieldType::Byte}};

// Holds the same kind of data as the button header, but the order differs and some columns exist
// in only one of them. TypeString and Logger_Type are part of this run, while buttonLoggerTable()
// adds them separately.
const Columns kMk3Header = {
    {"Manufacturer_Serial_No", FieldType::Memo}, {"TypeString", FieldType::Memo},
    {"HS_TAG", FieldType::Boolean},              {"Logger_Type", FieldType::Byte},
    {"Firmware", FieldType::Memo},               {"Date_of_Calibration", FieldType::Double},
    {"Calibration_Low", FieldType::Single},      {"Calibration_High", FieldType::Single},
    {"User_Manifest_Text", FieldType::Memo},     {"Owner_Manifest_Text", FieldType::Memo},
    {"Date_of_First_Use", FieldType::Double},    {"TagNo", FieldType::Long},
    {"MagneticStart", FieldType::Boolean},       {"StartType", FieldType::Byte},
    {"Sample_Rate", FieldType::Double},          {"Issued_DateTime", FieldType::Double},
    {"Start_DateTime", FieldType::Double},       {"End_DateTime", FieldType::Double},
    {"Logger_Full", FieldType::Boolean},         {"Readings", FieldType::Long},
    {"Memory_Size_In_Readings", FieldType::Long}, {"Alarm_Flags", FieldType::Byte}};

// Several names differ from the other families: Serial_No for Manufacturer_Serial_No, LoggerType
// for Logger_Type, Start_Time_Stamp for Start_DateTime. Alarm_Flags and sample_rate are Long here,
// where the others use Byte and Double. Code that reads a header column by name has to choose it
// by family.
const Columns kNetworkHeader = {
    {"Serial_No", FieldType::Memo},           {"DOM", FieldType::Double},
    {"SW_VER", FieldType::Memo},              {"TypeString", FieldType::Memo},
    {"LoggerType", FieldType::Byte},          {"DOC", FieldType::Double},
    {"Temp_Units", FieldType::Byte},          {"Location", FieldType::Memo},
    {"Battery_Date", FieldType::Double},      {"User_Text", FieldType::Memo},
    {"Owner_Text", FieldType::Memo},          {"Alarm_Flags", FieldType::Long},
    {"Issued_DateTime", FieldType::Double},   {"sample_rate", FieldType::Long},
    {"StoreMultiplier", FieldType::Byte},     {"LogType", FieldType::Byte},
    {"LogSizeinReadings", FieldType::Long},   {"LoggerFull", FieldType::Boolean},
    {"ParameterCount", FieldType::Byte},      {"MaxReadings", FieldType::Long},
    {"PositionofOldestData", FieldType::Long}, {"Readings", FieldType::Long},
    {"Start_Time_Stamp", FieldType::Double},  {"Last_Time_Stamp", FieldType::Double},
    {"System_State", FieldType::Byte},        {"FIFO_Memory", FieldType::Boolean},
    {"Magnetic_Start", FieldType::Boolean},   {"Digital_Start", FieldType::Boolean}};

// The readings of channels 1..channels, each followed by its check value (the single-channel
// layouts name their one column without a channel), then the sample times and, for the
// families that keep one, the reader log.
void readingsColumns(Fields& f, int channels, const char* singleY, const char* singleCheck, bool readerLog)
{
    // With singleY given, channels is not looked at and singleCheck must be given too. With
    // nullptr the names are numbered: channel 3 gets "LOGGED_DATA_Y_CH3" followed by "CH3_CHECK".
    if (singleY) {
        add(f, QLatin1String(singleY), FieldType::Memo);
        add(f, QLatin1String(singleCheck), FieldType::Long);
    } else {
        for (int n = 1; n <= channels; ++n) {
            add(f, QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), FieldType::Memo);
            add(f, channelColumn(n, "CHECK"), FieldType::Long);
        }
    }
    // One column of sample times serves all channels, so it stands outside the loop and has a
    // check column of its own.
    addColumns(f, {{"LOGGED_DATA_X", FieldType::Memo}, {"DATE_CHECK", FieldType::Long}});
    if (readerLog)
        add(f, "READER_LOG", FieldType::Memo);
}

// Comes to 42 columns: 2 + 19 header, 7 + 9 for the channel and 5 for the readings. The names
// passed for the readings are the ones the numbered form would give for channel 1.
Fields buttonLoggerTable()
{
    Fields f;
    addColumns(f, {{"TypeString", FieldType::Memo}, {"Logger_Type", FieldType::Byte}});
    addColumns(f, kButtonHeaderTail);
    addChannelColumns(f, 1, kButtonChannel);
    addChannelColumns(f, 1, kDisplay);
    readingsColumns(f, 1, "LOGGED_DATA_Y_CH1", "CH1_CHECK", true);
    return f;
}

// Starts straight with kButtonHeaderTail, so this table has no TypeString or Logger_Type column.
// GraphTitle from that run and GRAPH_TITLE added further down are two separate columns.
Fields humidityLoggerTable()
{
    Fields f;
    addColumns(f, kButtonHeaderTail);
    for (int n = 1; n <= 2; ++n) {
        addChannelColumns(f, n, kButtonChannel);
        addChannelColumns(f, n, kDisplay);
    }
    // Channels 3 and 4 have only an ID and the display columns; the enable, trigger, alarm and
    // resolution columns exist for channels 1 and 2 alone.
    for (int n = 3; n <= 4; ++n) {
        add(f, channelColumn(n, "Channel_ID"), FieldType::Byte);
        addChannelColumns(f, n, kDisplay);
    }
    for (int n = 1; n <= 4; ++n)
        addChannelColumns(f, n, kComment);
    add(f, "GRAPH_TITLE", FieldType::Memo);
    readingsColumns(f, 4, nullptr, nullptr, true);
    return f;
}

// The single readings column is "LOGGED_DATA_Y" with "LOG_CHECK", not the "_CH1" and "CH1_" names
// of the button table, so a reader has to tell the two families apart.
Fields mk3LoggerTable()
{
    Fields f;
    addColumns(f, kMk3Header);
    addChannelColumns(f, 1, kButtonChannel);
    addChannelColumns(f, 1, kDisplay);
    readingsColumns(f, 1, "LOGGED_DATA_Y", "LOG_CHECK", true);
    return f;
}

// Comes to 253 columns: 28 header, 44 for channels 1 to 4, 72 for 5 to 8, 7 for channel 9, 81
// display, 1 title and 20 for the readings. Jet allows 255 in a table, so only two more fit; the
// comment columns (9 x 12) would not, and are found in the comment table alone.
Fields networkLoggerTable()
{
    Fields f;
    addColumns(f, kNetworkHeader);
    for (int n = 1; n <= 4; ++n)
        addChannelColumns(f, n, kNetworkChannel);
    for (int n = 5; n <= 8; ++n) {
        addChannelColumns(f, n, kNetworkChannel);
        addChannelColumns(f, n, kUniversalInput);
    }
    addChannelColumns(f, 9, kChannel9);
    // The display columns follow after the settings of all nine channels, whereas the humidity
    // table puts them beside each channel's own settings.
    for (int n = 1; n <= 9; ++n)
        addChannelColumns(f, n, kDisplay);
    add(f, "GRAPH_TITLE", FieldType::Memo);
    readingsColumns(f, 9, nullptr, nullptr, false);
    return f;
}

} // namespace

// Sets how many CHn_ comment runs the comment table gets: type 18 has 3 + 9 x 12 = 111 columns,
// type 19 has 51. A new logger type has to be added to this switch and to the four below together;
// left out here, its comment table would be made without any comment columns.
int commentChannelCount(int loggerType)
{
    switch (loggerType) {
    case 18: return 9;
    case 19: return 4;
    case 11: case 12: case 13: case 20: case 21: case 22: case 23: return 1;
    default: return 0;
    }
}

// Counts axes, not lines: each axis carries two lines, so type 18 gets 7 x 14 axis columns plus
// the 3 leading ones, 101 in all. This differs from the channel count, as type 19 has 4 channels
// but 3 axes.
int lineAxisCount(int loggerType)
{
    switch (loggerType) {
    case 18: return 7;
    case 19: return 3;
    case 11: case 12: case 13: case 20: case 21: case 22: case 23: return 1;
    default: return 0;
    }
}

// The digit matches currentGeneration() for the same type, such as "V7_" and 7 for type 19. An
// empty string means the type has no multi-channel file.
QString familyPrefix(int loggerType)
{
    switch (loggerType) {
    case 11: case 12: case 13: case 22: case 23: return QStringLiteral("V6_");
    case 19: return QStringLiteral("V7_");
    case 20: case 21: return QStringLiteral("V5_");
    case 18: return QStringLiteral("V3_");
    default: return QString();
    }
}

int currentGeneration(int loggerType)
{
    switch (loggerType) {
    case 11: case 12: case 13: case 22: case 23: return 6;
    case 19: return 7;
    case 20: case 21: return 5;
    case 18: return 3;
    default: return 0;
    }
}

// The logger table is built first so that an unknown type leaves with nullopt before anything else
// is made. All three tables are indexed on Issued_DateTime, and the comment and line tables also
// carry Serial_No, since an issue time alone need not belong to one logger.
std::optional<MultiLayout> multiLayout(int loggerType)
{
    Fields logger;
    switch (loggerType) {
    case 11: case 12: case 13: case 22: case 23: logger = buttonLoggerTable(); break;
    case 19: logger = humidityLoggerTable(); break;
    case 20: case 21: logger = mk3LoggerTable(); break;
    case 18: logger = networkLoggerTable(); break;
    default: return std::nullopt;
    }
    MultiLayout layout;
    layout.loggerTable = jet::TableDef{kLoggerTable, logger, QStringLiteral("Main Index"), QStringLiteral("Issued_DateTime")};

    Fields comments;
    add(comments, "Issued_DateTime", FieldType::Double);
    add(comments, "Serial_No", FieldType::Memo);
    add(comments, "GRAPH_TITLE", FieldType::Memo);
    for (int n = 1; n <= commentChannelCount(loggerType); ++n)
        addChannelColumns(comments, n, kComment);
    layout.commentTable = jet::TableDef{kCommentTable, comments, QStringLiteral("Comment_Index"), QStringLiteral("Issued_DateTime")};

    Fields lines;
    add(lines, "Issued_DateTime", FieldType::Double);
    add(lines, "Serial_No", FieldType::Memo);
    add(lines, "No_Axis_to_create", FieldType::Byte);
    for (int k = 1; k <= lineAxisCount(loggerType); ++k)
        axisBlock(lines, k);
    layout.horizontalLineTable =
        jet::TableDef{kHorizontalLineTable, lines, QStringLiteral("HorzLine_Index"), QStringLiteral("Issued_DateTime")};
    return layout;
}

// Returns false in two ways that the caller tells apart by error: cleared when the type has no
// password or layout, filled in when the file could not be made. Database_Busy is set before the
// first check, so every return has to clear it; one that didn't would leave the program marked as
// busy.
bool createMultiFile(const QString& path, qint32 loggerType, jet::Error& error, struct stat* made)
{
    Write_Log(QStringLiteral("Create dB, Filename = %1, Logger Type = %2").arg(path).arg(loggerType));
    auto& config = appConfig();
    config.Database_Busy = true;
    const auto password = currentFilePassword(loggerType);
    const auto layout = multiLayout(loggerType);
    if (!password || !layout) {
        // Clears whatever the caller's error held before, so that an old failure isn't taken for
        // one of this call.
        error = {};
        config.Database_Busy = false;
        return false;
    }

    // The file appears only with all its tables: a save cut short leaves none, never a file
    // without its comment or line table. Nothing is left at the path: an existing file is never
    // touched.
    if (!jet::createDatabaseFile(path, kMultiLocaleText, *password,
                                 {layout->loggerTable, layout->commentTable, layout->horizontalLineTable}, error, made)) {
        Write_Log(QStringLiteral("Create dB failed: %1 - %2").arg(error.description).arg(error.number));
        config.Database_Busy = false;
        return false;
    }
    // The tables are made together in the one call above, so these three lines are written only
    // once all of them exist and don't mark separate steps.
    Write_Log(QStringLiteral("Done Logger Table"));
    Write_Log(QStringLiteral("Comment_Table done,  %1").arg(path));
    Write_Log(QStringLiteral("Horizontal Line Table done,  %1").arg(path));

    // A file made here has the line table, so the current download, item 1, is marked as
    // supporting lines. A file can also be created with no download loaded, and then there is no
    // item 1 to mark.
    if (!Logger_Collection().isEmpty())
        dbSupportsHorizontalLines(Logger_Collection().item(1)) = true;
    config.Database_Busy = false;
    return true;
}

// Gives false without a message for a type that has no file and for a path already taken, so a
// caller that needs to tell these apart should use createMultiFile() and look at the error.
bool Create_Multi_dB(const QString& path, qint32 loggerType)
{
    jet::Error error;
    if (createMultiFile(path, loggerType, error))
        return true;
    // A type without a file, and a file already there, are no failure to tell.
    if (!error.ok() && error.kind != jet::ErrorKind::AlreadyExists) {
        // What stood in the way is named (and left where it is); anything else said as such.
        const QString words = newFileFailureText(error, path);
        // newFileFailureText() gives an empty text when it has no specific wording for the error;
        // the general sentence is then shown, with the reason below it after a blank line.
        showProgramMessage(words.isEmpty() ? Language_Text_Or("LOGGER_FILE", "NEW_FILE_NOT_MADE", "Error creating new file!")
                                                 + QStringLiteral("\r\n\r\n") + dataFileErrorReason(error)
                                           : words,
                           PromptIcon::Exclamation);
    }
    return false;
}

// channelColumn(2, "CHECK") gives "CH2_CHECK". The suffix is read as Latin-1 and n is not checked
// against the family's channel count.
QString channelColumn(int n, const char* suffix) { return QStringLiteral("CH%1_%2").arg(n).arg(QLatin1String(suffix)); }

} // namespace kalvix::multichannel
