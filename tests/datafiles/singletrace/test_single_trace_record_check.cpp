// A stored row changed behind the program's back: the record check reports it, the high-security
// mark is kept only for clean rows, a row written under one decimal form checks clean under
// another, and counts and numbers beyond what a download can hold are reported as damage.
#include "single_trace_fixture.h"

#include "support/raw_field.h"

using namespace kalvix;
using namespace kalvix::singletrace;
using namespace kalvix::test::singletrace;

TEST_F(SingleTraceFile, ChangedRowsAreReportedByTheRecordCheck)
{
    struct Case {
        const char* column;
        jet::Value value;
        PromptResult answer;
    };
    const Case cases[] = {
        {"Temperature_Log", jet::Value(QStringLiteral("00FF").repeated(20)), PromptResult::Yes},
        {"Alarm_Max_Temperature", jet::Value(40.0), PromptResult::No},
        {"Company_Name", jet::Value("Someone else"), PromptResult::Yes},
        {"RecordSet_Creation_Date", jet::Value(46000.5), PromptResult::No},
        {"Logger_Type", jet::Value(4), PromptResult::Yes},
    };
    // One clear check per case on its own file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        makeDownload(3, 45500.0);
        ASSERT_TRUE(save());
        tamper(pathOf(3), 3, QString::fromLatin1(c.column), c.value);
        const qsizetype before = prompts.messages().size();
        prompts.answer(c.answer);
        const bool loaded = Open_Logger_File(pathOf(3), 1);
        ASSERT_GT(prompts.messages().size(), before);
        EXPECT_TRUE(prompts.messages().at(before).text.contains(QStringLiteral("tampered")));
        EXPECT_EQ(loaded, c.answer == PromptResult::Yes);
        if (loaded) {
            EXPECT_TRUE(TAG_SETUP.Record_Checksum_Bad);
            EXPECT_FALSE(TAG_SETUP.HS_Validation);
        }
    }
}

TEST_F(SingleTraceFile, HighSecurityValidationIsKeptOnlyForCleanRows)
{
    makeDownload(4, 45600.0);
    ASSERT_TRUE(save());
    tamper(pathOf(4), 4, QStringLiteral("HS_Validation"), jet::Value(true));   // the flag itself is summed
    prompts.answer(PromptResult::Yes);
    ASSERT_TRUE(Open_Logger_File(pathOf(4), 1));
    EXPECT_FALSE(TAG_SETUP.HS_Validation);
    EXPECT_EQ(appConfig().Opened_Logger_Type, 3);   // a type-4 row opens with the 3/4 group's password
}

TEST_F(SingleTraceFile, ARowWrittenUnderADecimalCommaChecksCleanUnderAPoint)
{
    for (const auto& [writeLocale, readLocale] :
         {std::pair{QLocale(QLocale::German, QLocale::Germany), QLocale::c()},
          std::pair{QLocale::c(), QLocale(QLocale::French, QLocale::France)}}) {
        QLocale::setDefault(writeLocale);
        makeDownload(9, 45700.123456789);   // fractional seconds in the dates
        TAG_SETUP.Eng_Zero = 0.5f;
        TAG_SETUP.Alarm_Max_Temperature = 12.5f;
        ASSERT_TRUE(save());
        QLocale::setDefault(readLocale);
        const qsizetype before = prompts.messages().size();
        ASSERT_TRUE(Open_Logger_File(pathOf(9), 1));
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
        EXPECT_EQ(prompts.messages().size(), before);
        QFile::setPermissions(pathOf(9), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(pathOf(9));
    }
}

TEST_F(SingleTraceFile, CapacityIsClampedToTheLoggerType)
{
    struct Case {
        QString stored;
        qint16 capacity;
        qint32 size;
    };
    const Case cases[] = {
        {QStringLiteral("-500"), 500, 500},
        {QStringLiteral("abc"), 8192, 8192},
        {QStringLiteral("2"), 8192, 8192},
        {QStringLiteral("9000"), 8192, 8192},
        {QStringLiteral("6000"), 6000, 6000},
        {QStringLiteral("4e58"), 8192, 8192},     // beyond any integer: clamped, not converted
        {QStringLiteral("-1e300"), 8192, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        makeDownload(7, 45800.0, 9000);
        ASSERT_TRUE(save());
        tamper(pathOf(7), 7, QStringLiteral("Spare_in_TAG_SETUP_Structure"), jet::Value(c.stored));
        prompts.answer(PromptResult::Yes);
        ASSERT_TRUE(Open_Logger_File(pathOf(7), 1));
        EXPECT_EQ(TAG_SETUP.Spare_in_TAG_SETUP_Structure, c.capacity);
        EXPECT_EQ(TAG_SETUP.Temperature_log_Size, c.size);
        EXPECT_EQ(Raw_Log_Bytes.size(), 9000 * 4);   // the raw log keeps every reading
    }
}


// The row's counts size the loaded buffers; a tampered count asked for gigabytes and a stored
// real beyond every integer was converted anyway. Each is a damaged row now: one message, the
// file as it was, nothing loaded.
TEST_F(SingleTraceFile, TamperedCountsAndNumbersAreReportedAsDamage)
{
    struct Case {
        const char* name;
        int type;
        const char* column;
        const char* literal;
    };
    const Case cases[] = {
        {"readings beyond any download", 3, "Temperature_log_Size", "2000000000"},
        {"readings beyond a type-1 download", 1, "Temperature_log_Size", "70000"},
        {"readings beyond the stored text", 5, "Temperature_log_Size", "21"},
        {"reader-log entries beyond a byte", 6, "Reader_log_Size", "256"},
        {"reader-log entries beyond the text", 6, "Reader_log_Size", "3"},
        {"a real beyond every integer as a count", 7, "Temperature_log_Size", "1e20"},
        {"a real beyond every integer elsewhere", 2, "Alarm_Max_Time", "-1e300"},
        {"a number text beyond every integer", 9, "Tag_Status", "'1e300'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDownload(c.type, 46100.0, 20);
        ASSERT_TRUE(save());
        const QString path = pathOf(c.type);
        ASSERT_TRUE(test::setStoredRaw(path, *m_passwords.password(Single_Trace_Family(c.type), 2), kTableName,
                                       QString::fromLatin1(c.column), QString::fromLatin1(c.literal)));
        const QByteArray before = fileHash(path);
        TAG_SETUP = TagSetup{};
        TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("earlier");
        const qsizetype shown = prompts.messages().size();
        EXPECT_FALSE(Open_Logger_File(path, 1));
        ASSERT_EQ(prompts.messages().size(), shown + 1);
        EXPECT_TRUE(prompts.messages().last().text.startsWith(QStringLiteral("Error Reading selected file")));
        EXPECT_TRUE(prompts.messages().last().text.contains(QStringLiteral("3343")));
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(TAG_SETUP.Manufacturer_Serial_No, QStringLiteral("earlier"));
        EXPECT_TRUE(Raw_Log_Bytes.isEmpty());
        EXPECT_TRUE(Reader_Log_Bytes.isEmpty());
        EXPECT_FALSE(appConfig().Database_Busy);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
    }
}
