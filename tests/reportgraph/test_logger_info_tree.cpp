/*
 * Checks the tree of titles and values that describes one logger. A test fills a TagSetup record
 * and a LoggerInfoInputs, passes both to Build_Logger_Info_Tree, and then looks nodes up by key or
 * compares the child texts under a title. The logger type in the record decides which nodes exist
 * and how their values are worded, so most cases are tables that vary the type. Building can also
 * change the record it is given, and it reads global settings such as the default locale and the
 * decimal character, which the tests put back.
 */
#include "reportgraph/logger_info_tree.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QDateTime>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

// A plain temperature logger of the given type, downloaded and not yet saved.
TagSetup loggerOfType(int type)
{
    TagSetup s;
    s.logger_type = type;
    // The blanks on both sides are deliberate: the SERIALNO node must show A12345 without them.
    s.Manufacturer_Serial_No = QStringLiteral("  A12345  ");
    s.Customer_Tag_Number = 42;
    // Times in the record are in days, so a sample rate of 60 / 86400 is one minute. The end lies
    // one day after the start, which matches the 1440 one-minute readings set below.
    s.Sample_Rate = 60 / 86400.0;
    s.Start_DateTime = oledate::fromDateTime(QDateTime(QDate(2026, 5, 4), QTime(9, 0, 0)));
    s.End_DateTime = s.Start_DateTime + 1;
    s.Temperature_log_Size = 1440;
    s.Alarm_Max_Temperature = 8.0f;
    s.Alarm_Min_Temperature = 2.0f;
    // The alarm delays are in minutes: 120 is shown as 2 hours and 150 as 2 hours 30 minutes. Both
    // must be non-zero, or the alarm nodes read Not Set.
    s.Alarm_Max_Time = 120;
    s.Alarm_Min_Time = 150;
    s.Log_Checksum_OK = true;
    return s;
}

LoggerInfoInputs celsius()
{
    // Everything except the unit text keeps its default, so a test changes just the inputs it is
    // about.
    LoggerInfoInputs in;
    in.unitText = QStringLiteral("°C");
    return in;
}

// Returns a marker text for a key that is not in the tree, so a missing node shows up as a failed
// comparison instead of a null pointer being followed.
QString textOf(const LoggerInfoTree& t, const char* key)
{
    const InfoNode* n = t.find(QLatin1String(key));
    return n ? n->text : QStringLiteral("<missing>");
}

// Reader log of `entries` entries, entry i read by "READER i".
QByteArray loggerReaderLog(int entries)
{
    // An entry takes 32 bytes: a four-byte time, then the reader's name from byte 4, with the rest
    // left as NUL. Entry 2, for example, starts at byte 64 and its name at byte 68.
    QByteArray bytes(entries * 32, '\0');
    for (int i = 0; i < entries; ++i) {
        // 46000 days are 3,974,400,000 seconds, which fits an unsigned 32-bit number but not a
        // signed one, hence the unsigned factors. Entries follow one another by an hour.
        const quint32 seconds = quint32(46000u * 86400u / 1u) + quint32(i) * 3600u;
        // The time is stored with its lowest byte first.
        for (int b = 0; b < 4; ++b)
            bytes[i * 32 + b] = char((seconds >> (8 * b)) & 0xFF);
        const QByteArray who = "READER " + QByteArray::number(i);
        // The replaced length equals the length of the name, so the bytes are overwritten in place
        // and the later entries keep their offsets.
        bytes.replace(i * 32 + 4, who.size(), who);
    }
    return bytes;
}

} // namespace

TEST(LoggerInfoTree, TopLevelDeviceAndOrder)
{
    TagSetup s = loggerOfType(3);
    const LoggerInfoTree t = Build_Logger_Info_Tree(s, celsius());
    ASSERT_FALSE(t.nodes.empty());
    EXPECT_EQ(t.nodes.front().key, QStringLiteral("MAIN"));
    // The child texts are compared as a list, so the order of the four main branches is checked as
    // well as their presence.
    EXPECT_EQ(t.childTexts(QStringLiteral("MAIN")),
              QStringList({"Device", "Setup", "Stats", "Security"}));
    EXPECT_EQ(textOf(t, "SERIALNO"), QStringLiteral("A12345"));
    EXPECT_EQ(textOf(t, "TAGNO"), QStringLiteral("42"));
    EXPECT_EQ(t.childTexts(QStringLiteral("SETUP_MAIN")),
              QStringList({"Tag Number:", "Sample Rate:", "Alarm Settings", "Manifest Text", "Owner"}));
    EXPECT_EQ(textOf(t, "SENSOR"), QStringLiteral("Semiconductor Sensor"));
    EXPECT_EQ(textOf(t, "CAL_DATE"), QStringLiteral("Not Set"));
    // Every node follows its parent.
    for (size_t i = 1; i < t.nodes.size(); ++i) {
        // The search covers just the nodes placed before node i, so a parent that comes later
        // counts as missing. This order lets a reader of the list build the tree in one pass. The
        // loop starts at 1 because the first node, MAIN, is the root.
        bool parentBefore = false;
        for (size_t j = 0; j < i; ++j)
            parentBefore = parentBefore || t.nodes[j].key == t.nodes[i].parent;
        EXPECT_TRUE(parentBefore) << t.nodes[i].key.toStdString();
    }
    // The keys to open are compared in order, and they include value titles such as SERIALNO_TITLE
    // as well as the main branches.
    EXPECT_EQ(t.expanded, QStringList({"MAIN", "DEVICE_MAIN", "SETUP_MAIN", "DATA_MAIN", "TYPE_TITLE", "SERIALNO_TITLE",
                                       "TAGNO_TITLE", "SAMPLE_RATE_TITLE", "MANIFEST_TITLE", "SAMPLES_TITLE",
                                       "ISSUED_TIME_TITLE", "START_TIME_TITLE", "STOP_TIME_TITLE"}));
}

TEST(LoggerInfoTree, ButtonLoggers)
{
    for (int type : {11, 12, 13, 22, 23}) {
        SCOPED_TRACE(type);
        TagSetup s = loggerOfType(type);
        s.Owner_Manifest_Text = QStringLiteral("  Cold store 4  ");
        // Three log entries are supplied on purpose: these types must leave out the reader log
        // branch even when there is data for it.
        s.Reader_log_Size = 3;
        LoggerInfoInputs in = celsius();
        in.readerLog = loggerReaderLog(3);
        const LoggerInfoTree t = Build_Logger_Info_Tree(s, in);
        EXPECT_EQ(t.find(QStringLiteral("TAGNO_TITLE")), nullptr);
        EXPECT_EQ(t.find(QStringLiteral("TAGNO")), nullptr);
        // The record still holds delays of 120 and 150 minutes, but for these types the text is
        // fixed and the delays are not shown.
        EXPECT_EQ(textOf(t, "HI_TIME"), QStringLiteral("Alarm on first out of range value"));
        EXPECT_EQ(textOf(t, "LO_TIME"), QStringLiteral("Alarm on first out of range value"));
        EXPECT_EQ(t.find(QStringLiteral("READ_LOG_TITLE")), nullptr);
        EXPECT_EQ(textOf(t, "OWNER"), QStringLiteral("Cold store 4"));
        // A missing tag number does not stop the nodes after it from opening.
        EXPECT_FALSE(t.expanded.contains(QStringLiteral("TAGNO_TITLE")));
        EXPECT_TRUE(t.expanded.contains(QStringLiteral("STOP_TIME_TITLE")));
    }
}

TEST(LoggerInfoTree, AlarmSetpointsAndDelays)
{
    // One row is one logger view: the type and the three view flags choose the format, hi and lo
    // are the stored setpoints, the delays are in minutes, and the last four texts are what the
    // nodes must say.
    struct Case {
        const char* name;
        int type;
        bool temperature, fahrenheit, electrical;
        float hi, lo;
        qint16 hiDelay, loDelay;
        const char* units;
        const char *hiText, *loText, *hiTime, *loTime;
    };
    // In Fahrenheit 8.0 becomes 8 x 1.8 + 32 = 46.4 and -2.5 becomes 27.5. A delay of 1500 minutes
    // is 1440 + 60, so 1 day 1 hour. Electrical views show three decimals, engineering units just
    // the decimals the value has. The last two rows have one delay at 0, and that makes all four
    // nodes Not Set, not just the side without a delay.
    const Case cases[] = {
        {"celsius", 3, true, false, false, 8.0f, 2.0f, 120, 150, "", "+8.0°C", "+2.0°C", "0 Days 2 Hours 0 mins 0 Secs",
         "0 Days 2 Hours 30 mins 0 Secs"},
        {"fahrenheit", 3, true, true, false, 8.0f, -2.5f, 1, 1, "", "+46.4°F", "+27.5°F", "0 Days 0 Hours 1 min 0 Secs",
         "0 Days 0 Hours 1 min 0 Secs"},
        // -30.25 is a halfway point: to the even digit, as every window rounds a level.
        {"negative celsius", 6, true, false, false, -18.0f, -30.25f, 1500, 1, "", "-18.0°C", "-30.2°C",
         "1 Day 1 Hour 0 mins 0 Secs", "0 Days 0 Hours 1 min 0 Secs"},
        {"current electrical", 9, false, false, true, 16.0f, 4.0f, 1, 1, "", "16.000 mA", "4.000 mA",
         "0 Days 0 Hours 1 min 0 Secs", "0 Days 0 Hours 1 min 0 Secs"},
        {"voltage electrical", 15, false, false, true, 1.25f, 0.5f, 1, 1, "", "1.250 V", "0.500 V",
         "0 Days 0 Hours 1 min 0 Secs", "0 Days 0 Hours 1 min 0 Secs"},
        {"engineering units", 10, false, false, false, 12.5f, 0.1f, 1, 1, " bar ", "12.5 bar", "0.1 bar",
         "0 Days 0 Hours 1 min 0 Secs", "0 Days 0 Hours 1 min 0 Secs"},
        {"engineering units of a QM340i", 9, false, false, false, 25.0f, 5.0f, 1, 1, "%", "25 %", "5 %",
         "0 Days 0 Hours 1 min 0 Secs", "0 Days 0 Hours 1 min 0 Secs"},
        {"only the high alarm", 3, true, false, false, 8.0f, 2.0f, 5, 0, "", "Not Set", "Not Set", "Not Set", "Not Set"},
        {"only the low alarm", 9, false, false, true, 8.0f, 2.0f, 0, 5, "", "Not Set", "Not Set", "Not Set", "Not Set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagSetup s = loggerOfType(c.type);
        s.Alarm_Max_Temperature = c.hi;
        s.Alarm_Min_Temperature = c.lo;
        s.Alarm_Max_Time = c.hiDelay;
        s.Alarm_Min_Time = c.loDelay;
        s.Eng_Units = QString::fromUtf8(c.units);
        // With zero 0 and span 1 the engineering rows show the stored setpoint unchanged, so 12.5
        // reads as 12.5 bar.
        s.Eng_Zero = 0;
        s.Eng_Span = 1;
        LoggerInfoInputs in = celsius();
        in.temperatureReadings = c.temperature;
        in.fahrenheit = c.fahrenheit;
        in.electricalView = c.electrical;
        // The flag that converts the value and the text of the unit are separate inputs, so a
        // Fahrenheit case has to set both.
        if (c.fahrenheit)
            in.unitText = QStringLiteral("°F");
        const LoggerInfoTree t = Build_Logger_Info_Tree(s, in);
        EXPECT_EQ(textOf(t, "HI_SETPOINT"), QString::fromUtf8(c.hiText));
        EXPECT_EQ(textOf(t, "LO_SETPOINT"), QString::fromUtf8(c.loText));
        EXPECT_EQ(textOf(t, "HI_TIME"), QString::fromUtf8(c.hiTime));
        EXPECT_EQ(textOf(t, "LO_TIME"), QString::fromUtf8(c.loTime));
        EXPECT_EQ(t.find(QStringLiteral("HI_SETPOINT"))->parent, QStringLiteral("HI_SETPOINT_TITLE"));
        EXPECT_EQ(t.find(QStringLiteral("LO_TIME"))->parent, QStringLiteral("LO_TIME_TITLE"));
    }
}

TEST(LoggerInfoTree, ReaderLogEntriesAndFullNote)
{
    struct Case {
        int type, stored, shown;
        bool full;
    };
    // Type 1 shows at most 5 entries and type 2 at most 16, so 7 stored gives 5 plus the note and
    // 20 stored gives 16 plus the note. Type 8 gets the note as soon as 16 are stored. Types 14
    // and 19 show 5 of 9 entries without a note.
    const Case cases[] = {{3, 0, 0, false}, {3, 1, 1, false}, {1, 4, 4, false},  {1, 7, 5, true},
                          {2, 20, 16, true}, {8, 16, 16, true}, {14, 9, 5, false}, {19, 9, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.stored << " stored");
        TagSetup s = loggerOfType(c.type);
        s.Reader_log_Size = qint16(c.stored);
        LoggerInfoInputs in = celsius();
        in.readerLog = loggerReaderLog(c.stored);
        const LoggerInfoTree t = Build_Logger_Info_Tree(s, in);
        // The title must be there even with no entries stored, in which case it has no children.
        ASSERT_NE(t.find(QStringLiteral("READ_LOG_TITLE")), nullptr);
        QStringList expected;
        // The visible numbers start at 1, while the node keys such as READ_LOG_DATA0 start at 0.
        for (int i = 0; i < c.shown; ++i)
            expected << QString::number(i + 1);
        if (c.full)
            expected << QStringLiteral("Reader Log Full");
        EXPECT_EQ(t.childTexts(QStringLiteral("READ_LOG_TITLE")), expected);
        if (c.shown > 0) {
            const QString entry = textOf(t, "READ_LOG_DATA0");
            // Just the leading blank and the reader's name are compared; the date text between
            // them is left open.
            EXPECT_TRUE(entry.endsWith(QStringLiteral(" - READER 0"))) << entry.toStdString();
            EXPECT_TRUE(entry.startsWith(QLatin1Char(' '))) << entry.toStdString();
            EXPECT_EQ(t.find(QStringLiteral("READ_LOG_DATA0"))->parent, QStringLiteral("READ_LOG_INDEX0"));
        }
    }
}

TEST(LoggerInfoTree, SamplesFullAndRolloverNotes)
{
    struct Case {
        int type;
        qint32 count;
        qint16 memorySize;
        bool rollover, loggerFull;
        int memoryUse;
        const char* expected;
    };
    // Types 1, 3, 5 and 11 turn full at a count of their own: 1948, 16384, 2048 and 2048. Types 6
    // and 7 compare with the memory size in the record, so 8000 of 8000 is full and 7999 is not.
    // Type 22 follows the LOGGER_FULL flag. For type 11 a rollover is noted with memory use 1,
    // while the row with memory use 0 and the full flag says FULL. Type 9 shows the bare count
    // although its flags are set.
    const Case cases[] = {
        {3, 16384, 0, false, false, 0, "16384  (FULL)"},
        {3, 16383, 0, false, false, 0, "16383"},
        {1, 1948, 0, false, false, 0, "1948  (FULL)"},
        {2, 1947, 0, false, false, 0, "1947"},
        {5, 2048, 0, false, false, 0, "2048  (FULL)"},
        {6, 8000, 8000, false, false, 0, "8000  (FULL)"},
        {7, 7999, 8000, false, false, 0, "7999"},
        {11, 100, 0, true, false, 1, "100 (ROLLOVER OCCURED)"},
        {11, 100, 0, true, true, 0, "100  (FULL)"},
        {11, 2048, 0, false, false, 0, "2048  (FULL)"},
        {12, 5000, 0, false, false, 0, "5000"},
        {22, 5000, 0, false, true, 0, "5000  (FULL)"},
        {9, 99999, 0, true, true, 1, "99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TagSetup s = loggerOfType(c.type);
        s.Temperature_log_Size = c.count;
        // The memory size travels in this field, whatever its name suggests; the rows for types 6
        // and 7 depend on it.
        s.Spare_in_TAG_SETUP_Structure = c.memorySize;
        s.RollOver_Occured = c.rollover;
        s.LOGGER_FULL = c.loggerFull;
        s.Memory_Useage = c.memoryUse;
        EXPECT_EQ(textOf(Build_Logger_Info_Tree(s, celsius()), "SAMPLES"), QString::fromUtf8(c.expected));
    }
}

TEST(LoggerInfoTree, SampleRateTexts)
{
    struct Case {
        int type;
        int seconds;
        const char* expected;
    };
    // Units are whole and any remainder is dropped: 90000 seconds are 25 hours and read 1 Day.
    // Exactly 86400 seconds still read 24 Hours. Type 19 stays in minutes, so its 7200 seconds
    // read 120 mins where other types would change to hours.
    const Case cases[] = {{3, 30, "30 Sec(s)"},  {3, 60, "1 min"},       {4, 600, "10 mins"},  {5, 3600, "1 Hour"},
                          {3, 86400, "24 Hours"}, {17, 172800, "2 Days"}, {22, 90000, "1 Day"}, {1, 60, "1 min"},
                          {2, 900, "15 mins"},   {19, 7200, "120 mins"}, {19, 30, "30 Sec(s)"},
                          {21, 86400, "24 Hours"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TagSetup s = loggerOfType(c.type);
        // The rate is stored as a fraction of a day, and 30 / 86400 has no exact binary form, yet
        // the text must come back to whole seconds.
        s.Sample_Rate = c.seconds / 86400.0;
        EXPECT_EQ(infoSampleRateText(s), QString::fromUtf8(c.expected));
    }
}

TEST(LoggerInfoTree, SecurityAndChecksums)
{
    struct Case {
        bool fromFile, saved, recordBad, logOk;
        const char *security, *file, *log;
    };
    // The record checksum matters just for data from a file; downloaded data reads n/a even when
    // recordBad is set. The saved flag matters just for downloaded data, as the file rows have it
    // false and still read STANDARD SECURITY. The log checksum is shown in both situations.
    const Case cases[] = {
        {true, false, true, true, "STANDARD SECURITY", "Checksum Failed", "Checksum Passed"},
        {true, false, false, true, "STANDARD SECURITY", "Checksum Passed", "Checksum Passed"},
        {true, false, false, false, "STANDARD SECURITY", "Checksum Passed", "Checksum Failed"},
        {true, false, true, false, "STANDARD SECURITY", "Checksum Failed", "Checksum Failed"},
        {false, false, false, true, "DATA NOT SAVED.", "n/a (dowloaded data).", "Checksum Passed"},
        {false, false, true, false, "DATA NOT SAVED.", "n/a (dowloaded data).", "Checksum Failed"},
        {false, true, false, true, "STANDARD SECURITY", "n/a (dowloaded data).", "Checksum Passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromFile << c.saved << c.recordBad << c.logOk);
        TagSetup s = loggerOfType(4);
        s.Record_Checksum_Bad = c.recordBad;
        s.Log_Checksum_OK = c.logOk;
        LoggerInfoInputs in = celsius();
        in.dataFromFile = c.fromFile;
        in.dataSaved = c.saved;
        const LoggerInfoTree t = Build_Logger_Info_Tree(s, in);
        EXPECT_EQ(textOf(t, "SECURITY"), QString::fromUtf8(c.security));
        EXPECT_EQ(textOf(t, "CHECKSUM_FILE"), QString::fromUtf8(c.file));
        EXPECT_EQ(textOf(t, "CHECKSUM_LOG"), QString::fromUtf8(c.log));
    }
}

TEST(LoggerInfoTree, ManifestsAndOwner)
{
    // Types 3 to 10: four pieces of the user manifest.
    TagSetup s = loggerOfType(5);
    // The manifest is cut into pieces of 64 characters. The second piece is 2 blanks, 12 letters
    // and blanks of text and 50 blanks, the third is 64 blanks, and the fourth holds the last
    // words. The blank third piece gets no node, but the fourth keeps its own number, MANIFEST_4.
    s.User_Manifest_Text = QString(64, QLatin1Char('a')) + QStringLiteral("  second piece") + QString(50, QLatin1Char(' ')) +
                           QString(64, QLatin1Char(' ')) + QStringLiteral("hidden field");
    // This string has length 1, so it is not empty before the build. The build changes the record
    // it is given, which is why the same record is inspected afterwards.
    s.Owner_Manifest_Text = QString(QChar(0));
    LoggerInfoTree t = Build_Logger_Info_Tree(s, celsius());
    EXPECT_EQ(t.childTexts(QStringLiteral("MANIFEST_TITLE")),
              QStringList({QString(64, QLatin1Char('a')), QStringLiteral("second piece"), QStringLiteral("hidden field")}));
    EXPECT_EQ(textOf(t, "MANIFEST_4"), QStringLiteral("hidden field"));
    EXPECT_EQ(t.find(QStringLiteral("MANIFEST_3")), nullptr);
    EXPECT_EQ(textOf(t, "OWNER"), QStringLiteral("Not Set"));
    EXPECT_TRUE(s.Owner_Manifest_Text.isEmpty());   // the lone NUL is gone from the record

    // With no piece left to show, the title gets a single Not Set child instead of none.
    s.User_Manifest_Text = QString(QChar(0));
    t = Build_Logger_Info_Tree(s, celsius());
    EXPECT_EQ(t.childTexts(QStringLiteral("MANIFEST_TITLE")), QStringList({"Not Set"}));
    EXPECT_TRUE(s.User_Manifest_Text.isEmpty());

    // Types 1 and 2: the 67-character manifest in two lines; no owner.
    TagSetup old = loggerOfType(1);
    // The first line takes 35 characters, which leaves 32 of the 67 for the second. Padding to 35
    // makes the second text start exactly at the cut.
    old.manifest_text = QStringLiteral("Line one").leftJustified(35, QLatin1Char(' ')) + QStringLiteral("Line two");
    old.Owner_Manifest_Text = QStringLiteral("ignored");
    t = Build_Logger_Info_Tree(old, celsius());
    EXPECT_EQ(t.childTexts(QStringLiteral("MANIFEST_TITLE")), QStringList({"Line one", "Line two"}));
    EXPECT_EQ(textOf(t, "OWNER"), QStringLiteral("Not Set"));

    // A button logger with no owner text: "Not Set", as in every window and export.
    TagSetup button = loggerOfType(13);
    t = Build_Logger_Info_Tree(button, celsius());
    EXPECT_EQ(textOf(t, "OWNER"), QStringLiteral("Not Set"));
    EXPECT_EQ(t.childTexts(QStringLiteral("MANIFEST_TITLE")), QStringList({"Not Set"}));
}

TEST(LoggerInfoTree, SensorInternalTemperatureAndTimes)
{
    TagSetup s = loggerOfType(7);
    s.Thermistor_Name = QStringLiteral("NTC 10k");
    // 25.25 is exact in a float and lies halfway between 25.2 and 25.3, so it shows which way
    // halves are rounded.
    s.Max_Internal_Temp = 25.25f;
    s.Min_Internal_Temp = -3.0f;
    // The delay is in seconds. One hour after the issue at 09:00 plus the one-minute period gives
    // the first reading at 10:01:00.
    s.Delay_Start_Period = 3600;
    s.Date_Of_Calibration = oledate::fromDateTime(QDateTime(QDate(2026, 1, 15), QTime(0, 0)));
    // The page's dates, each in the user's long date form and the one time format.
    const QLocale previous;
    // The default locale is global. The node texts are made during the build, so it can be
    // restored before they are compared.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    LoggerInfoTree t = Build_Logger_Info_Tree(s, celsius());
    QLocale::setDefault(previous);
    EXPECT_EQ(textOf(t, "SENSOR"), QStringLiteral("Thermistor NTC 10k"));
    // The internal temperatures read as every window writes a level of one decimal: halves to
    // even, with the interface language's decimal character.
    EXPECT_EQ(textOf(t, "INT_MAX"), QStringLiteral("25.2°C"));
    EXPECT_EQ(textOf(t, "INT_MIN"), QStringLiteral("-3.0°C"));
    // The decimal character is global as well. It is changed for one build and put back at once,
    // so the earlier tree keeps its point and this one has a comma.
    const qint16 decimalBefore = appConfig().Decimal_Char;
    appConfig().Decimal_Char = ',';
    const LoggerInfoTree comma = Build_Logger_Info_Tree(s, celsius());
    appConfig().Decimal_Char = decimalBefore;
    EXPECT_EQ(textOf(comma, "INT_MAX"), QStringLiteral("25,2°C"));
    EXPECT_EQ(textOf(comma, "INT_MIN"), QStringLiteral("-3,0°C"));
    EXPECT_EQ(textOf(t, "CAL_DATE"), QStringLiteral("Thursday, 15 January 2026"));
    EXPECT_EQ(textOf(t, "ISSUED_TIME"), QStringLiteral("Monday, 4 May 2026 09:00:00"));
    // First reading: issue + delay + one period.
    EXPECT_EQ(textOf(t, "START_TIME"), QStringLiteral("Monday, 4 May 2026 10:01:00"));
    EXPECT_EQ(textOf(t, "STOP_TIME"), QStringLiteral("Tuesday, 5 May 2026 09:00:00"));

    LoggerInfoInputs f = celsius();
    f.fahrenheit = true;
    f.unitText = QStringLiteral("°F");
    t = Build_Logger_Info_Tree(s, f);
    // -3.0 x 1.8 + 32 = 26.6.
    EXPECT_EQ(textOf(t, "INT_MIN"), QStringLiteral("26.6°F"));

    LoggerInfoInputs badCal = celsius();
    // A failed calibration checksum replaces the date, although the record still holds a valid
    // one.
    badCal.calibrationChecksumOk = false;
    EXPECT_EQ(textOf(Build_Logger_Info_Tree(s, badCal), "CAL_DATE"), QStringLiteral("Checksum Fail"));

    // A type 4 logger gets no internal temperature branch, not even its title.
    TagSetup semi = loggerOfType(4);
    t = Build_Logger_Info_Tree(semi, celsius());
    EXPECT_EQ(t.find(QStringLiteral("INTERNAL_TEMP_TITLE")), nullptr);

    TagSetup process = loggerOfType(16);
    LoggerInfoInputs p = celsius();
    p.temperatureReadings = false;
    EXPECT_EQ(textOf(Build_Logger_Info_Tree(process, p), "SENSOR"), QStringLiteral("Process Input"));
}
