#include "datafiles/multichannel/multi_schema.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/multichannel/multi_passwords.h"
#include "platform/jet/jet_database.h"
#include "platform/prompt.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"

#include <QFile>

namespace kalvix::multichannel {

using jet::FieldDef;
using jet::FieldType;

namespace {

using Fields = QList<FieldDef>;

void add(Fields& f, const QString& name, FieldType type) { f.append(FieldDef{name, type, 0}); }

QString ch(int n, const char* suffix) { return QStringLiteral("CH%1_%2").arg(n).arg(QLatin1String(suffix)); }

void buttonChannelBlock(Fields& f, int n)
{
    add(f, ch(n, "Channel_ID"), FieldType::Byte);
    add(f, ch(n, "Channel_Enabled"), FieldType::Boolean);
    add(f, ch(n, "Trigger_Start_Enabled"), FieldType::Boolean);
    add(f, ch(n, "Alarm_Enabled"), FieldType::Boolean);
    add(f, ch(n, "Hi_Resolution"), FieldType::Boolean);
    add(f, ch(n, "Alarm_Max"), FieldType::Single);
    add(f, ch(n, "Alarm_Min"), FieldType::Single);
}

void displayBlock(Fields& f, int n)
{
    add(f, ch(n, "GraphScale"), FieldType::Byte);
    add(f, ch(n, "ShowOnGraph"), FieldType::Boolean);
    add(f, ch(n, "HIDE"), FieldType::Boolean);
    add(f, ch(n, "InputType"), FieldType::Byte);
    add(f, ch(n, "Custom_Units"), FieldType::Memo);
    add(f, ch(n, "YaxisIndex"), FieldType::Byte);
    add(f, ch(n, "Descriptor"), FieldType::Memo);
    add(f, ch(n, "Lin"), FieldType::Byte);
    add(f, ch(n, "SubSet"), FieldType::Byte);
}

void commentBlock(Fields& f, int n)
{
    add(f, ch(n, "COM1"), FieldType::Memo);
    add(f, ch(n, "COM2"), FieldType::Memo);
    add(f, ch(n, "COM1_POSX"), FieldType::Double);
    add(f, ch(n, "COM1_POSY"), FieldType::Single);
    add(f, ch(n, "COM2_POSX"), FieldType::Double);
    add(f, ch(n, "COM2_POSY"), FieldType::Single);
    add(f, ch(n, "COM1_INDEX"), FieldType::Byte);
    add(f, ch(n, "COM2_INDEX"), FieldType::Byte);
    add(f, ch(n, "COM1_SHOW_POS"), FieldType::Boolean);
    add(f, ch(n, "COM2_SHOW_POS"), FieldType::Boolean);
    add(f, ch(n, "COM1_LEGEND_XY"), FieldType::Memo);
    add(f, ch(n, "COM2_LEGEND_XY"), FieldType::Memo);
}

void networkChannelBlock(Fields& f, int n)
{
    add(f, ch(n, "ID"), FieldType::Byte);
    add(f, ch(n, "enabled"), FieldType::Boolean);
    add(f, ch(n, "on_LCD"), FieldType::Boolean);
    add(f, ch(n, "ID_string"), FieldType::Memo);
    add(f, ch(n, "Trigger_Start"), FieldType::Boolean);
    add(f, ch(n, "Trigger_Hi"), FieldType::Single);
    add(f, ch(n, "Trigger_Lo"), FieldType::Single);
    add(f, ch(n, "Alarm_Enabled"), FieldType::Boolean);
    add(f, ch(n, "Alarm_Hi"), FieldType::Single);
    add(f, ch(n, "Alarm_Lo"), FieldType::Single);
    add(f, ch(n, "Alarm_Time"), FieldType::Byte);
}

void universalInputBlock(Fields& f, int n)
{
    add(f, ch(n, "ipType"), FieldType::Byte);
    add(f, ch(n, "ipLin"), FieldType::Byte);
    add(f, ch(n, "Scale_Enabled"), FieldType::Boolean);
    add(f, ch(n, "Eng_Hi"), FieldType::Single);
    add(f, ch(n, "Eng_Lo"), FieldType::Single);
    add(f, ch(n, "Scaled_Units"), FieldType::Memo);
    add(f, ch(n, "Custom_Icon"), FieldType::Byte);
}

void channel9Block(Fields& f)
{
    add(f, ch(9, "ID"), FieldType::Byte);
    add(f, ch(9, "enabled"), FieldType::Boolean);
    add(f, ch(9, "ID_string"), FieldType::Memo);
    add(f, ch(9, "Scale_Enabled"), FieldType::Boolean);
    add(f, ch(9, "Eng_Hi"), FieldType::Single);
    add(f, ch(9, "Eng_Lo"), FieldType::Single);
    add(f, ch(9, "Scaled_Units"), FieldType::Memo);
}

void axisBlock(Fields& f, int k)
{
    const auto ax = [k](const char* s) { return QStringLiteral("AXIS_%1_%2").arg(k).arg(QLatin1String(s)); };
    add(f, ax("YAXISINDEX"), FieldType::Byte);
    add(f, ax("GRAPH_SCALE"), FieldType::Byte);
    for (const char* line : {"A", "B"}) {
        const QString p = QLatin1String(line);
        add(f, ax(qPrintable(p + "_VALUE")), FieldType::Single);
        add(f, ax(qPrintable(p + "_COMMENT")), FieldType::Memo);
        add(f, ax(qPrintable(p + "_SHOW_ON_GRAPH")), FieldType::Boolean);
        add(f, ax(qPrintable(p + "_INDEX")), FieldType::Byte);
        add(f, ax(qPrintable(p + "_SHOW_VALUE_IN_COMMENT")), FieldType::Boolean);
        add(f, ax(qPrintable(p + "_COLOR")), FieldType::Long);
    }
}

// Header columns 3 to 21 of the button layout (Manufacturer_Serial_No .. ParameterCount).
void buttonHeaderTail(Fields& f)
{
    add(f, "Manufacturer_Serial_No", FieldType::Memo);
    add(f, "Date_of_Manufacture", FieldType::Double);
    add(f, "User_Manifest_Text", FieldType::Memo);
    add(f, "Owner_Manifest_Text", FieldType::Memo);
    add(f, "Total_Samples_New", FieldType::Long);
    add(f, "Date_of_Calibration", FieldType::Double);
    add(f, "Issued_DateTime", FieldType::Double);
    add(f, "Start_DateTime", FieldType::Double);
    add(f, "End_DateTime", FieldType::Double);
    add(f, "GraphTitle", FieldType::Memo);
    add(f, "Sample_Rate", FieldType::Double);
    add(f, "RollOver_Occured", FieldType::Boolean);
    add(f, "Logger_Full", FieldType::Boolean);
    add(f, "Memory_Useage", FieldType::Integer);
    add(f, "Delayed_Start_Secs", FieldType::Long);
    add(f, "Readings", FieldType::Long);
    add(f, "Alarm_Flags", FieldType::Byte);
    add(f, "Memory_Size_In_Readings", FieldType::Long);
    add(f, "ParameterCount", FieldType::Byte);
}

Fields buttonLoggerTable()
{
    Fields f;
    add(f, "TypeString", FieldType::Memo);
    add(f, "Logger_Type", FieldType::Byte);
    buttonHeaderTail(f);
    buttonChannelBlock(f, 1);
    displayBlock(f, 1);
    add(f, "LOGGED_DATA_Y_CH1", FieldType::Memo);
    add(f, "CH1_CHECK", FieldType::Long);
    add(f, "LOGGED_DATA_X", FieldType::Memo);
    add(f, "DATE_CHECK", FieldType::Long);
    add(f, "READER_LOG", FieldType::Memo);
    return f;
}

Fields humidityLoggerTable()
{
    Fields f;
    buttonHeaderTail(f);
    for (int n = 1; n <= 2; ++n) {
        buttonChannelBlock(f, n);
        displayBlock(f, n);
    }
    for (int n = 3; n <= 4; ++n) {
        add(f, ch(n, "Channel_ID"), FieldType::Byte);
        displayBlock(f, n);
    }
    for (int n = 1; n <= 4; ++n)
        commentBlock(f, n);
    add(f, "GRAPH_TITLE", FieldType::Memo);
    for (int n = 1; n <= 4; ++n) {
        add(f, QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), FieldType::Memo);
        add(f, ch(n, "CHECK"), FieldType::Long);
    }
    add(f, "LOGGED_DATA_X", FieldType::Memo);
    add(f, "DATE_CHECK", FieldType::Long);
    add(f, "READER_LOG", FieldType::Memo);
    return f;
}

Fields mk3LoggerTable()
{
    Fields f;
    add(f, "Manufacturer_Serial_No", FieldType::Memo);
    add(f, "TypeString", FieldType::Memo);
    add(f, "HS_TAG", FieldType::Boolean);
    add(f, "Logger_Type", FieldType::Byte);
    add(f, "Firmware", FieldType::Memo);
    add(f, "Date_of_Calibration", FieldType::Double);
    add(f, "Calibration_Low", FieldType::Single);
    add(f, "Calibration_High", FieldType::Single);
    add(f, "User_Manifest_Text", FieldType::Memo);
    add(f, "Owner_Manifest_Text", FieldType::Memo);
    add(f, "Date_of_First_Use", FieldType::Double);
    add(f, "TagNo", FieldType::Long);
    add(f, "MagneticStart", FieldType::Boolean);
    add(f, "StartType", FieldType::Byte);
    add(f, "Sample_Rate", FieldType::Double);
    add(f, "Issued_DateTime", FieldType::Double);
    add(f, "Start_DateTime", FieldType::Double);
    add(f, "End_DateTime", FieldType::Double);
    add(f, "Logger_Full", FieldType::Boolean);
    add(f, "Readings", FieldType::Long);
    add(f, "Memory_Size_In_Readings", FieldType::Long);
    add(f, "Alarm_Flags", FieldType::Byte);
    buttonChannelBlock(f, 1);
    displayBlock(f, 1);
    add(f, "LOGGED_DATA_Y", FieldType::Memo);
    add(f, "LOG_CHECK", FieldType::Long);
    add(f, "LOGGED_DATA_X", FieldType::Memo);
    add(f, "DATE_CHECK", FieldType::Long);
    add(f, "READER_LOG", FieldType::Memo);
    return f;
}

Fields networkLoggerTable()
{
    Fields f;
    add(f, "Serial_No", FieldType::Memo);
    add(f, "DOM", FieldType::Double);
    add(f, "SW_VER", FieldType::Memo);
    add(f, "TypeString", FieldType::Memo);
    add(f, "LoggerType", FieldType::Byte);
    add(f, "DOC", FieldType::Double);
    add(f, "Temp_Units", FieldType::Byte);
    add(f, "Location", FieldType::Memo);
    add(f, "Battery_Date", FieldType::Double);
    add(f, "User_Text", FieldType::Memo);
    add(f, "Owner_Text", FieldType::Memo);
    add(f, "Alarm_Flags", FieldType::Long);
    add(f, "Issued_DateTime", FieldType::Double);
    add(f, "sample_rate", FieldType::Long);
    add(f, "StoreMultiplier", FieldType::Byte);
    add(f, "LogType", FieldType::Byte);
    add(f, "LogSizeinReadings", FieldType::Long);
    add(f, "LoggerFull", FieldType::Boolean);
    add(f, "ParameterCount", FieldType::Byte);
    add(f, "MaxReadings", FieldType::Long);
    add(f, "PositionofOldestData", FieldType::Long);
    add(f, "Readings", FieldType::Long);
    add(f, "Start_Time_Stamp", FieldType::Double);
    add(f, "Last_Time_Stamp", FieldType::Double);
    add(f, "System_State", FieldType::Byte);
    add(f, "FIFO_Memory", FieldType::Boolean);
    add(f, "Magnetic_Start", FieldType::Boolean);
    add(f, "Digital_Start", FieldType::Boolean);
    for (int n = 1; n <= 4; ++n)
        networkChannelBlock(f, n);
    for (int n = 5; n <= 8; ++n) {
        networkChannelBlock(f, n);
        universalInputBlock(f, n);
    }
    channel9Block(f);
    for (int n = 1; n <= 9; ++n)
        displayBlock(f, n);
    add(f, "GRAPH_TITLE", FieldType::Memo);
    for (int n = 1; n <= 9; ++n) {
        add(f, QStringLiteral("LOGGED_DATA_Y_CH%1").arg(n), FieldType::Memo);
        add(f, ch(n, "CHECK"), FieldType::Long);
    }
    add(f, "LOGGED_DATA_X", FieldType::Memo);
    add(f, "DATE_CHECK", FieldType::Long);
    return f;
}

} // namespace

int commentChannelCount(int loggerType)
{
    switch (loggerType) {
    case 18: return 9;
    case 19: return 4;
    case 11: case 12: case 13: case 20: case 21: case 22: case 23: return 1;
    default: return 0;
    }
}

int lineAxisCount(int loggerType)
{
    switch (loggerType) {
    case 18: return 7;
    case 19: return 3;
    case 11: case 12: case 13: case 20: case 21: case 22: case 23: return 1;
    default: return 0;
    }
}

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
        commentBlock(comments, n);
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

bool Create_Multi_dB(const QString& path, qint32 loggerType)
{
    Write_Log(QStringLiteral("Create dB, Filename = %1, Logger Type = %2").arg(path).arg(loggerType));
    auto& config = appConfig();
    config.Database_Busy = true;
    const auto password = currentFilePassword(loggerType);
    const auto layout = multiLayout(loggerType);
    if (!password || !layout) {
        config.Database_Busy = false;
        return false;
    }

    jet::Error error;
    auto db = jet::Database::create(path, kMultiLocaleText, *password, error);
    if (!db) {
        // The layer never leaves a file behind a failed create, and never touches one it did
        // not create.
        config.Database_Busy = false;
        return false;
    }

    const auto fail = [&](const jet::Error& e) {
        db->close();
        db.reset();
        QFile::remove(path);
        MessageRequest box;
        box.title = kApplicationTitle;
        box.text = e.description;
        box.icon = PromptIcon::Exclamation;
        prompts().message(box);
        config.Database_Busy = false;
        return false;
    };

    if (!db->createTable(layout->loggerTable))
        return fail(db->lastError());
    Write_Log(QStringLiteral("Done Logger Table"));
    if (!db->createTable(layout->commentTable))
        return fail(db->lastError());
    Write_Log(QStringLiteral("Comment_Table done,  %1").arg(path));
    if (!db->createTable(layout->horizontalLineTable))
        return fail(db->lastError());
    Write_Log(QStringLiteral("Horizontal Line Table done,  %1").arg(path));
    db->close();
    db.reset();

    if (!Logger_Collection().isEmpty())
        dbSupportsHorizontalLines(Logger_Collection().item(1)) = true;
    config.Database_Busy = false;
    return true;
}

} // namespace kalvix::multichannel
