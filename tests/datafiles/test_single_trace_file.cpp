#include "datafiles/codecs/column_codecs.h"
#include "datafiles/data_file_names.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/safe_update.h"
#include "datafiles/singletrace/single_trace_file.h"
#include "datafiles/singletrace/single_trace_schema.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_faults.h"
#include "platform/jet/jet_file_lock.h"
#include "platform/jet/jet_cipher_pages.h"
#include "platform/jet/jet_journal.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"

#include "support/raw_field.h"
#include "support/other_processes.h"
#include "support/journal_damage.h"
#include "support/save_kill.h"
#include "support/own_namespaces.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvix;
using namespace kalvix::singletrace;
using kalvix::test::randomKillMoments;
using kalvix::test::saveInKilledChild;

namespace {

// The tests' own password table: every T/G entry of the program, none of its values.
DataFilePasswordTable testPasswords()
{
    DataFilePasswordTable t;
    const int pairs[][2] = {{2, 1},  {2, 2},  {3, 1},  {3, 2},  {6, 1},  {6, 2},  {7, 1},  {7, 2},  {9, 1},  {9, 2},
                            {14, 2}, {16, 2}, {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}, {12, 1}, {12, 2},
                            {12, 3}, {12, 4}, {12, 5}, {12, 6}, {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 6},
                            {22, 4}, {22, 5}, {22, 6}, {23, 6}, {19, 1}, {19, 2}, {19, 5}, {19, 6}, {19, 7}, {18, 1},
                            {18, 2}, {18, 3}, {20, 2}, {20, 4}, {20, 5}, {21, 2}, {21, 4}, {21, 5}};
    for (const auto& p : pairs)
        t.insert(p[0], p[1], QStringLiteral("T%1G%2pw").arg(p[0]).arg(p[1]));
    return t;
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A plausible download of a serial logger of the given type.
void makeDownload(int type, double start, int readings = 20)
{
    TagSetup s;
    s.Manufacturer_Serial_No = QStringLiteral(" 12345-%1 ").arg(type, 3, 10, QLatin1Char('0'));
    s.Date_Of_Manufacture = 39000.5;
    s.Software_Version = QStringLiteral("V2.1");
    s.Hardware_Version = QStringLiteral("H3");
    s.Tag_Status = 6;
    s.logger_type = type;
    s.Alarm_Max_Temperature = 12.5f;
    s.Alarm_Min_Temperature = -3.3f;
    s.Alarm_Max_Time = 4;
    s.Alarm_Min_Time = 2;
    s.Customer_Tag_Number = 777;
    s.Sample_Rate = 1.0 / 1440;
    s.Start_DateTime = start;
    s.End_DateTime = start + readings / 1440.0;
    s.manifest_text = QStringLiteral("MANIFEST LINE ONE").leftJustified(TagSetup::kManifestTextLength, QLatin1Char(' '));
    s.User_Manifest_Text = QStringLiteral("user manifest");
    s.Owner_Manifest_Text = QStringLiteral("owner");
    s.Calibration_Constant_1 = 0.25f;
    s.Calibration_Constant_2 = 1.125f;
    s.OKI_Counter_A = type <= 2 ? 4321 : 0;
    s.Temperature_log_Size = readings;
    s.Reader_log_Size = 2;
    s.Input_Channels = 1;
    s.Date_Of_Calibration = 39500.0;
    s.Tag_Security = type == 4 ? 1 : 0;
    s.Memory_Useage = 1;
    s.Delay_Start_Period = 3600;
    s.WatchDog_Flag = true;
    s.Spare_in_TAG_SETUP_Structure = 8000;
    s.Signed_Issuer = QStringLiteral("ISSUER-ABC").leftJustified(20, QLatin1Char(' '));
    s.Thermistor_Name = QStringLiteral("NTC10K");
    s.Thermistor_Scaled_Int_Low = -120;
    s.Thermistor_Scaled_Int_High = 3000;
    s.Max_Internal_Temp = 31.5f;
    s.Min_Internal_Temp = 18.25f;
    s.Eng_Units = QStringLiteral("bar");
    s.Eng_Descriptor = QStringLiteral("Pressure");
    s.Eng_Zero = 0.5f;
    s.Eng_Span = 2.75f;
    s.GraphTitle = QStringLiteral("Cold room");

    QByteArray raw;
    for (int i = 0; i < readings * Raw_Log_Bytes_Per_Reading(type); ++i)
        raw.append(char((i * 37 + type) & 0xFF));
    quint32 sum = 0;
    for (const char b : raw)
        sum += quint8(b);
    s.Temp_Log_Checksum = qint16(sum & 0xFF);
    s.Log_Checksum_OK = true;

    QByteArray reader;
    for (int i = 0; i < 2 * kReaderLogEntrySize; ++i)
        reader.append(char(0x41 + i % 26));

    TAG_SETUP = s;
    Raw_Log_Bytes = raw;
    Reader_Log_Bytes = reader;
}

class SingleTraceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_passwords = testPasswords();
        setDataFilePasswords(&m_passwords);
        setOpenSelectedDbHandler([this](const QString& path, qint32 n) {
            m_handedOver.append(QStringLiteral("%1#%2").arg(QFileInfo(path).fileName()).arg(n));
            return false;
        });
        appConfig() = App_Config{};
        appConfig().Company_Name = QStringLiteral("Kestrel Foods");
        folder = dir.path() + QStringLiteral("/Logger Files");
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        setOpenSelectedDbHandler(nullptr);
        setDataFilePasswords(nullptr);
        setSafeUpdateCompactionShare(kCompactionShare);
        QLocale::setDefault(QLocale::c());
    }

    QString pathOf(int type) const
    {
        return Single_Trace_File_Path(folder, type, TAG_SETUP.Manufacturer_Serial_No, TAG_SETUP.Tag_Security);
    }

    // Saves the current download, answering no prompt beyond the timed confirmation.
    bool save() { return Store_Logger_Download(folder); }

    qint64 rowCount(const QString& path, int type)
    {
        jet::Error e;
        auto db = jet::Database::open(path, *m_passwords.password(Single_Trace_Family(type), 2), jet::OpenMode::ReadOnly, e);
        return db ? db->recordCount(kTableName) : -1;
    }

    // Changes one stored value of the first row behind the program's back.
    void tamper(const QString& path, int type, const QString& column, const jet::Value& value)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        jet::Error e;
        auto db = jet::Database::open(path, *m_passwords.password(Single_Trace_Family(type), 2), jet::OpenMode::ReadWrite, e);
        ASSERT_TRUE(db);
        auto rs = db->openTable(kTableName);
        ASSERT_TRUE(rs && rs->moveFirst());
        ASSERT_TRUE(rs->edit());
        ASSERT_TRUE(rs->setField(column, value));
        ASSERT_TRUE(rs->update());
    }

    QTemporaryDir dir;
    QString folder;
    DataFilePasswordTable m_passwords;
    QStringList m_handedOver;
    test::FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15))};
    test::ScriptedPrompts prompts;
};

} // namespace

TEST_F(SingleTraceFile, EverySerialTypeRoundTripsFieldByField)
{
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(type);
        makeDownload(type, 45000.25 + type);
        const TagSetup written = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        ASSERT_TRUE(save());
        EXPECT_TRUE(appConfig().Download_Saved);
        EXPECT_FALSE(appConfig().Database_Busy);
        const QString path = pathOf(type);

        TAG_SETUP = TagSetup{};
        Raw_Log_Bytes.clear();
        Reader_Log_Bytes.clear();
        ASSERT_TRUE(Open_Logger_File(path, 1));
        const TagSetup& r = TAG_SETUP;
        const int family = Single_Trace_Family(type);
        EXPECT_EQ(appConfig().Opened_Logger_Type, family);
        EXPECT_EQ(appConfig().File_Generation, 2);
        EXPECT_EQ(appConfig().Opened_File_Path, path);
        EXPECT_FALSE(r.Record_Checksum_Bad);
        EXPECT_EQ(Raw_Log_Bytes, raw);
        EXPECT_EQ(Reader_Log_Bytes, reader);

        EXPECT_EQ(r.Manufacturer_Serial_No, written.Manufacturer_Serial_No.trimmed());
        EXPECT_EQ(r.Start_DateTime, written.Start_DateTime);
        EXPECT_EQ(r.End_DateTime, written.End_DateTime);
        EXPECT_EQ(r.Date_Of_Manufacture, written.Date_Of_Manufacture);
        EXPECT_EQ(r.Software_Version, written.Software_Version);
        EXPECT_EQ(r.Hardware_Version, written.Hardware_Version);
        EXPECT_EQ(r.GraphTitle, written.GraphTitle + QChar(0));   // the stored NUL stays
        EXPECT_EQ(r.logger_type, type);
        EXPECT_EQ(r.Alarm_Max_Temperature, written.Alarm_Max_Temperature);
        EXPECT_EQ(r.Alarm_Min_Temperature, written.Alarm_Min_Temperature);
        EXPECT_EQ(r.Alarm_Max_Time, written.Alarm_Max_Time);
        EXPECT_EQ(r.Alarm_Min_Time, written.Alarm_Min_Time);
        EXPECT_EQ(r.Customer_Tag_Number, written.Customer_Tag_Number);
        EXPECT_EQ(r.Tag_Status, written.Tag_Status);
        EXPECT_EQ(r.Sample_Rate, written.Sample_Rate);
        EXPECT_EQ(r.Calibration_Constant_1, written.Calibration_Constant_1);
        EXPECT_EQ(r.Calibration_Constant_2, written.Calibration_Constant_2);
        EXPECT_EQ(r.Temperature_log_Size, written.Temperature_log_Size);
        EXPECT_EQ(r.Reader_log_Size, written.Reader_log_Size);
        EXPECT_EQ(r.Input_Channels, written.Input_Channels);
        EXPECT_EQ(r.Date_Of_Calibration, written.Date_Of_Calibration);
        EXPECT_EQ(r.Tag_Security, written.Tag_Security);
        EXPECT_EQ(r.Memory_Useage, written.Memory_Useage);
        EXPECT_EQ(r.Delay_Start_Period, type <= 2 ? 0 : written.Delay_Start_Period);
        EXPECT_EQ(r.Forced_Stop, written.OKI_Counter_A);
        EXPECT_EQ(r.Spare_in_TAG_SETUP_Structure, type <= 2 ? 1948 : 8000);   // clamped to the type's largest log
        EXPECT_EQ(r.Signed_Issuer, type == 4 ? written.Signed_Issuer : QStringLiteral("na").leftJustified(20, QLatin1Char(' ')));
        EXPECT_EQ(r.Signed_Reader, QStringLiteral("na").leftJustified(20, QLatin1Char(' ')));
        EXPECT_FALSE(r.HS_Validation);
        EXPECT_EQ(oledate::secondsBetween(r.RecordSet_Creation_Date, oledate::fromDateTime(clock.now())), 0);
        EXPECT_TRUE(r.Eng_Descriptor.isEmpty());
        if (family == 2) {
            EXPECT_EQ(r.manifest_text, written.manifest_text);
            EXPECT_EQ(r.OKI_Counter_A, written.OKI_Counter_A);
            EXPECT_EQ(r.WatchDog_Flag, written.WatchDog_Flag);
            EXPECT_TRUE(r.User_Manifest_Text.isEmpty());
        } else {
            // The file ends them with a NUL, which is no character of the text (shown, it is a box).
            EXPECT_EQ(r.User_Manifest_Text, written.User_Manifest_Text);
            EXPECT_EQ(r.Owner_Manifest_Text, written.Owner_Manifest_Text);
            EXPECT_EQ(r.Temp_Log_Checksum, written.Temp_Log_Checksum);
            EXPECT_TRUE(r.Log_Checksum_OK);
            EXPECT_EQ(r.manifest_text, QString(67, QLatin1Char(' ')));
        }
        EXPECT_EQ(r.Thermistor_Name, family == 6 || family == 7 ? written.Thermistor_Name : QString());
        if (family == 6 || family == 7) {
            EXPECT_EQ(r.Thermistor_Scaled_Int_Low, written.Thermistor_Scaled_Int_Low);
            EXPECT_EQ(r.Thermistor_Scaled_Int_High, written.Thermistor_Scaled_Int_High);
        }
        EXPECT_EQ(r.Max_Internal_Temp, family == 7 ? written.Max_Internal_Temp : 25.0f);
        EXPECT_EQ(r.Min_Internal_Temp, family == 7 ? written.Min_Internal_Temp : 25.0f);
        if (family == 9 || family == 14 || family == 16) {
            EXPECT_EQ(r.Eng_Zero, written.Eng_Zero);
            EXPECT_EQ(r.Eng_Span, written.Eng_Span);
            EXPECT_EQ(r.Eng_Units, written.Eng_Units);
        }
        EXPECT_FALSE(QFile::permissions(path) & QFile::WriteOwner);   // left read-only
    }
    EXPECT_TRUE(m_handedOver.isEmpty());
}

TEST_F(SingleTraceFile, FileNamesStayInTheDataFolderAndAreFoundAgain)
{
    struct Case {
        QString serial;
        QString fileName;
    };
    const Case cases[] = {
        {QStringLiteral("12345-001"), QStringLiteral("QM461T_V2_12345-001.SDB")},
        {QStringLiteral(" abc7 "), QStringLiteral("QM461T_V2_ABC7.SDB")},
        {QStringLiteral("../../etc/x"), QStringLiteral("QM461T_V2____.__ETC_X.SDB")},
        {QStringLiteral("a\\b/c"), QStringLiteral("QM461T_V2_A_B_C.SDB")},
        {QStringLiteral("x") + QChar(7) + QStringLiteral("y"), QStringLiteral("QM461T_V2_X_Y.SDB")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Single_Trace_File_Name(3, c.serial), c.fileName) << c.serial.toStdString();
        EXPECT_EQ(QFileInfo(Single_Trace_File_Path(folder, 3, c.serial)).absolutePath(), QDir(folder).absolutePath());
    }
    EXPECT_EQ(Data_File_Name_Part(QStringLiteral("..hidden")), QStringLiteral("__hidden"));

    // A lower-case serial: the second save finds the file the first one made and replaces the row.
    makeDownload(3, 45100.0);
    TAG_SETUP.Manufacturer_Serial_No = QStringLiteral("ab12");
    ASSERT_TRUE(save());
    ASSERT_TRUE(save());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("QM461T_V2_AB12.SDB")});
    EXPECT_EQ(rowCount(pathOf(3), 3), 1);
}

TEST_F(SingleTraceFile, SavingAgainReplacesTheRowAndKeepsTheLogCheck)
{
    appConfig().Ask_Log_Descriptor = true;
    prompts.answer(PromptResult::Yes);
    prompts.answerInput(QStringLiteral("  Truck 7  "));
    makeDownload(5, 45200.0);
    TAG_SETUP.Log_Checksum_OK = false;   // the download's own log check failed
    ASSERT_TRUE(save());
    EXPECT_EQ(TAG_SETUP.GraphTitle, QStringLiteral("Truck 7"));
    EXPECT_FALSE(appConfig().Ask_Log_Descriptor);
    const int asked = int(prompts.inputs().size());

    ASSERT_TRUE(save());   // the same download again: no second question, one row
    EXPECT_EQ(int(prompts.inputs().size()), asked);
    EXPECT_EQ(rowCount(pathOf(5), 5), 1);
    EXPECT_FALSE(TAG_SETUP.Log_Checksum_OK);

    makeDownload(5, 45201.0);   // another start time: a second row
    ASSERT_TRUE(save());
    EXPECT_EQ(rowCount(pathOf(5), 5), 2);
    ASSERT_TRUE(Open_Logger_File(pathOf(5), 2));
    EXPECT_EQ(TAG_SETUP.Start_DateTime, 45201.0);
    EXPECT_FALSE(Open_Logger_File(pathOf(5), 3));   // no such download: no message
    EXPECT_EQ(prompts.messageTexts().filter(QStringLiteral("Error")).size(), 0);
}

TEST_F(SingleTraceFile, DescriptorDeclinedStoresOneNul)
{
    appConfig().Ask_Log_Descriptor = true;
    prompts.answer(PromptResult::Yes);
    prompts.answerInput(std::nullopt);   // Cancel
    makeDownload(9, 45300.0);
    ASSERT_TRUE(save());
    EXPECT_EQ(TAG_SETUP.GraphTitle, QString(QChar(0)));
    ASSERT_FALSE(prompts.inputs().isEmpty());
    EXPECT_EQ(prompts.inputs().last().defaultText, QStringLiteral("QM340i for Kestrel Foods"));
}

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

TEST_F(SingleTraceFile, GenerationOneFilesAreRead)
{
    // An older file, built the way its layout says: dates as date-times, logs one character
    // per byte, no title, and the 1/2 group's extra flag.
    for (int type : {2, 3, 7}) {
        SCOPED_TRACE(type);
        makeDownload(type, 41000.5);
        const int family = Single_Trace_Family(type);
        const QString path = folder + QStringLiteral("/OLD_%1.SDB").arg(type);
        const QString password = *m_passwords.password(family, 1);
        jet::Error e;
        auto db = jet::Database::create(path, kLocaleText, password, e);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->createTable(Single_Trace_Table_Def(family, 1)));
        const QList<Column> columns = Single_Trace_Columns(family, 1);
        QHash<QString, jet::Value> v;
        const TagSetup& s = TAG_SETUP;
        v["manufacturer_serial_no"] = s.Manufacturer_Serial_No.trimmed();
        v["start_date/time"] = s.Start_DateTime;
        v["end_date/time"] = s.End_DateTime;
        v["date_of_manufacture"] = s.Date_Of_Manufacture;
        v["software_version"] = s.Software_Version;
        v["hardware_version"] = s.Hardware_Version;
        v["logger_type"] = type;
        v["alarm_max_temperature"] = s.Alarm_Max_Temperature;
        v["alarm_min_temperature"] = s.Alarm_Min_Temperature;
        v["alarm_max_time"] = 4;
        v["alarm_min_time"] = 2;
        v["sample_rate"] = s.Sample_Rate;
        v["user_manifest_text"] = QStringLiteral("um");
        v["owner_manifest_text"] = QStringLiteral("om");
        v["temp_log_checksum"] = int(s.Temp_Log_Checksum);
        v["thermistor_name"] = QStringLiteral("NTC");
        v["thermistor_scaled_int_low"] = QStringLiteral("-1");
        v["thermistor_scaled_int_high"] = QStringLiteral("99");
        v["min_internal_temp"] = 10.0;
        v["max_internal_temp"] = 30.0;
        v["manifest_text"] = s.manifest_text;
        v["oki_counter_a"] = 55;
        v["watchdog_flag"] = false;
        v["ram_corruption_flag"] = true;
        v["temperature_log_size"] = s.Temperature_log_Size;
        v["date_of_calibration"] = 40000.25;
        v["memory_useage"] = 0;
        v["delay_start_period"] = 60.0;
        v["temperature_log"] = bytesToCharText(Raw_Log_Bytes);
        v["company_name"] = QStringLiteral("Old Co").leftJustified(28, QLatin1Char(' '));
        v["alarm_flags"] = 3;
        v["file_security"] = 0;
        v["recordset_creation_date"] = 41001.0;
        v["customer_tag_number"] = 9;
        v["tag_status"] = 5;
        v["spare_in_tag_setup_structure"] = QStringLiteral("1000");
        v["input_channels"] = 1;
        v["tag_security"] = 0;
        v["reader_log"] = bytesToCharText(Reader_Log_Bytes);
        v["reader_log_size"] = 2;
        v["calibration_constant_1"] = 0.5;
        v["calibration_constant_2"] = 1.0;
        v["forced_stop"] = 0;
        v["spare_1"] = QStringLiteral("Not Used");
        v["hs_validation"] = true;
        v["signed_issuer"] = QStringLiteral("na");
        v["signed_reader"] = QStringLiteral("na");
        // The check value is summed by the same rules as the reader's, from what is stored.
        QHash<QString, jet::Value> stored;
        for (const Column& c : columns) {
            jet::Value out;
            ASSERT_EQ(jet::convertForField(jet::FieldDef{c.name, c.type, c.size}, v.value(c.name.toLower()), out),
                      jet::ErrorKind::None)
                << c.name.toStdString();
            stored[c.name.toLower()] = out;
        }
        v["recordset_checksum"] = Single_Trace_Record_Checksum(
            columns, [&](const QString& n) { return stored.value(n.toLower()); }, false);
        auto rs = db->openTable(kTableName);
        rs->addNew();
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (rs->hasField(it.key())) {
                ASSERT_TRUE(rs->setField(it.key(), it.value())) << it.key().toStdString();
            }
        }
        ASSERT_TRUE(rs->update());
        rs.reset();
        db.reset();

        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        TAG_SETUP = TagSetup{};
        const qsizetype before = prompts.messages().size();
        ASSERT_TRUE(Open_Logger_File(path, 1));
        EXPECT_EQ(prompts.messages().size(), before);
        EXPECT_EQ(appConfig().File_Generation, 1);
        EXPECT_EQ(appConfig().Opened_Logger_Type, family);
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
        EXPECT_TRUE(TAG_SETUP.HS_Validation);
        EXPECT_EQ(TAG_SETUP.Start_DateTime, 41000.5);
        EXPECT_EQ(TAG_SETUP.Spare_in_TAG_SETUP_Structure, 1000);
        EXPECT_EQ(Raw_Log_Bytes, raw);
        EXPECT_EQ(Reader_Log_Bytes, reader);
    }
}

TEST_F(SingleTraceFile, OtherFilesGoToTheMultiChannelReaderAndBadFilesAreLeftAlone)
{
    // A file of another family: none of the twelve passwords fits.
    {
        jet::Error e;
        auto db = jet::Database::create(folder + QStringLiteral("/V6_QM22T_1.SDB"), kLocaleText,
                                        *m_passwords.password(12, 6), e);
        ASSERT_TRUE(db);
    }
    EXPECT_FALSE(Open_Logger_File(folder + QStringLiteral("/V6_QM22T_1.SDB"), 4));
    EXPECT_EQ(m_handedOver, QStringList{QStringLiteral("V6_QM22T_1.SDB#4")});

    struct Case {
        QString name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("TEXT.SDB"), QByteArray("this is not a database\n").repeated(400)},
        {QStringLiteral("EMPTY.SDB"), QByteArray()},
        {QStringLiteral("PLAIN.SDB"), QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QByteArray before = fileHash(path);
        const qsizetype shown = prompts.messages().size();
        EXPECT_FALSE(Open_Logger_File(path, 1)) << c.name.toStdString();
        EXPECT_EQ(fileHash(path), before) << c.name.toStdString();
        EXPECT_EQ(prompts.messages().size(), shown + 1) << c.name.toStdString();
        EXPECT_TRUE(m_handedOver.size() == 1) << c.name.toStdString();
        EXPECT_FALSE(appConfig().Database_Busy);
    }
    // A truncated data file: a clear error, not a crash, and the bytes are untouched.
    makeDownload(3, 45900.0);
    ASSERT_TRUE(save());
    QFile::setPermissions(pathOf(3), QFile::ReadOwner | QFile::WriteOwner);
    {
        QFile f(pathOf(3));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(5000);
    }
    const QByteArray before = fileHash(pathOf(3));
    const qsizetype shown = prompts.messages().size();
    EXPECT_FALSE(Open_Logger_File(pathOf(3), 1));
    EXPECT_EQ(prompts.messages().size(), shown + 1);
    // Said as damage in the program's words, not in the engine's.
    EXPECT_TRUE(prompts.messages().last().text.contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::Damaged, {}))))
        << prompts.messages().last().text.toStdString();
    EXPECT_FALSE(prompts.messages().last().text.contains(QStringLiteral("Unrecognized database format")));
    EXPECT_EQ(fileHash(pathOf(3)), before);

    // A missing file: the engine's description.
    EXPECT_FALSE(Open_Logger_File(folder + QStringLiteral("/NONE.SDB"), 1));
    EXPECT_TRUE(prompts.messages().last().text.contains(QStringLiteral("NONE.SDB")));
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

TEST_F(SingleTraceFile, CreateNeverDeletesAnExistingFile)
{
    makeDownload(3, 46000.0);
    ASSERT_TRUE(save());
    const QByteArray before = fileHash(pathOf(3));
    EXPECT_FALSE(Create_Logger_File(pathOf(3), 3));
    EXPECT_EQ(fileHash(pathOf(3)), before);
    EXPECT_FALSE(Create_Logger_File(folder + QStringLiteral("/B.SDB"), 12));   // button types get no such file
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/B.SDB")));

    // The save flow reports the refusal and leaves the folder as it was.
    makeDownload(12, 46001.0);
    EXPECT_FALSE(save());
    EXPECT_TRUE(prompts.messageTexts().contains(QStringLiteral("Error creating new file!")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

// A link at the logger file's name, to a file or to nothing (the logger's first save): nothing is
// saved or written through it, and one box says so in the program's words; once the link is gone
// the download is saved.
TEST_F(SingleTraceFile, ASaveOntoALinkSavesNothingAndSaysSoOnce)
{
    makeDownload(3, 46000.0);
    const QString elsewhere = folder + QStringLiteral("/elsewhere.bin");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file the link points at");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(pathOf(3)).constData()), 0);
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
        if (dangling) {
            ASSERT_TRUE(QFile::remove(elsewhere));
        }
        const qsizetype shown = prompts.messages().size();
        EXPECT_FALSE(save());
        ASSERT_EQ(prompts.messages().size(), shown + 1) << prompts.messageTexts().join('|').toStdString();
        EXPECT_EQ(prompts.messages().last().text, saveOntoLinkText(pathOf(3)));
        EXPECT_EQ(prompts.messages().last().title, kApplicationTitle);
        EXPECT_EQ(QFileInfo::exists(elsewhere), !dangling);
        if (!dangling) {
            EXPECT_EQ(fileHash(elsewhere), QCryptographicHash::hash("a file the link points at", QCryptographicHash::Sha256));
        }
    }
    ASSERT_TRUE(QFile::remove(pathOf(3)));
    EXPECT_TRUE(save());
    EXPECT_TRUE(QFileInfo(pathOf(3)).isFile() && !QFileInfo(pathOf(3)).isSymLink());
}

TEST_F(SingleTraceFile, AFullDiskKeepsTheEarlierDownloads)
{
    for (int i = 0; i < 3; ++i) {
        makeDownload(16, 46100.0 + i, 2000);
        ASSERT_TRUE(save());
    }
    for (qint64 budget : {0, 3000, 12000}) {
        SCOPED_TRACE(budget);
        makeDownload(16, 46200.0 + double(budget), 4000);
        const qsizetype shown = prompts.messages().size();
        {
            jet::faults::ScopedWriteBudget full(budget);
            EXPECT_FALSE(save());
        }
        EXPECT_FALSE(appConfig().Database_Busy);
        EXPECT_GT(prompts.messages().size(), shown);
        EXPECT_TRUE(prompts.messageTexts().join("|").contains(dataFileErrorReason(jet::makeError(jet::ErrorKind::DiskFull, {}))))
            << prompts.messageTexts().join("|").toStdString();
        EXPECT_FALSE(prompts.messageTexts().join("|").contains(QStringLiteral("Not enough space on disk.")));
    }
    EXPECT_EQ(rowCount(pathOf(16), 16), 3);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(Open_Logger_File(pathOf(16), n));
        EXPECT_EQ(TAG_SETUP.Start_DateTime, 46100.0 + n - 1);
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
    }
    // A replacement that cannot be written keeps the earlier copy of the download.
    makeDownload(16, 46101.0, 4000);
    {
        jet::faults::ScopedWriteBudget full(1000);
        EXPECT_FALSE(save());
    }
    EXPECT_EQ(rowCount(pathOf(16), 16), 3);
    ASSERT_TRUE(Open_Logger_File(pathOf(16), 2));
    EXPECT_EQ(TAG_SETUP.Temperature_log_Size, 2000);
    // The data file and its lock: no journal, marker or copy is left.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(jet::lockPathOf(pathOf(16))).fileName(), QFileInfo(pathOf(16)).fileName()}));
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A single-trace save killed at any moment: the file opens, every earlier download is intact,
// and the new one is whole or absent; the next save then succeeds.
class SingleTraceCrash : public SingleTraceFile {
protected:
    static constexpr int kType = 16;

    void SetUp() override
    {
        SingleTraceFile::SetUp();
        for (int i = 0; i < 3; ++i) {
            makeDownload(kType, 46300.0 + i, 100);
            ASSERT_TRUE(save());
        }
        m_path = pathOf(kType);
        m_backup = dir.path() + QStringLiteral("/backup.sdb");
        ASSERT_TRUE(QFile::copy(m_path, m_backup));
        makeDownload(kType, 46399.0, 100);
    }

    void restore()
    {
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(m_backup, m_path));
    }

    bool saveInChild(int killAfterStep, qint64 killAfterMicroseconds)
    {
        return saveInKilledChild([this] { return save(); }, killAfterStep, killAfterMicroseconds);
    }

    // The start times of the stored downloads, each read back with a sound record check.
    std::set<double> intactDownloads()
    {
        std::set<double> starts;
        const qint64 rows = rowCount(m_path, kType);
        EXPECT_GE(rows, 3) << "the file opens and holds the earlier downloads";
        const TagSetup current = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        for (qint64 n = 1; n <= rows; ++n) {
            EXPECT_TRUE(Open_Logger_File(m_path, qint32(n)));
            EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
            EXPECT_EQ(TAG_SETUP.Temperature_log_Size, 100);
            starts.insert(TAG_SETUP.Start_DateTime);
        }
        TAG_SETUP = current;
        Raw_Log_Bytes = raw;
        Reader_Log_Bytes = reader;
        return starts;
    }

    void expectConsistentAndRecoverable(const std::string& when)
    {
        SCOPED_TRACE(when);
        const std::set<double> earlier{46300.0, 46301.0, 46302.0};
        std::set<double> withNew = earlier;
        withNew.insert(46399.0);
        const auto starts = intactDownloads();
        EXPECT_TRUE(starts == earlier || starts == withNew) << "the new download is whole or absent";
        ASSERT_TRUE(save());
        EXPECT_EQ(intactDownloads(), withNew);
        EXPECT_FALSE(QFile::exists(m_path + QStringLiteral("-journal")));
        // Nothing a killed save or compaction made stays beside the file (its lock stays).
        const QStringList hidden = QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(hidden, QStringList{QFileInfo(jet::lockPathOf(m_path)).fileName()});
    }

    void killAtRandomMoments()
    {
        const auto moments = randomKillMoments([this] { return save(); }, 12);
        restore();
        for (qint64 when : moments) {
            saveInChild(0, when);
            expectConsistentAndRecoverable("killed after " + std::to_string(when) + " us");
            restore();
        }
    }

    QString m_path;
    QString m_backup;
};

} // namespace

TEST_F(SingleTraceCrash, KilledAfterEveryStepOfTheSave)
{
    for (int step = 1; step <= kSafeUpdateStepCount; ++step) {
        ASSERT_TRUE(saveInChild(step, -1)) << "the child dies at step " << step;
        expectConsistentAndRecoverable("killed after step " + std::to_string(step));
        restore();
    }
}

TEST_F(SingleTraceCrash, KilledAtRandomMoments)
{
    killAtRandomMoments();
}

// A save killed in its commit after page 1 (a page it was writing torn, as a power cut leaves it,
// or not), its journal then damaged, its marker kept or lost: nothing of the journal is played
// back and "undone" is never said. Beside a file that reads whole as it lies the journal is set
// aside; beside one that does not it stays, the file unchanged, in the words of a damaged journal,
// until the intact journal put back undoes the save. The download is saved again afterwards.
TEST_F(SingleTraceCrash, ACrashJournalThatDoesNotReadWholeIsNeverPlayedInPart)
{
    installJournalHandling();
    const QString journal = jet::journalPathOf(m_path);
    const QString marker = jet::journalMarkPathOf(m_path);
    const QString name = QFileInfo(m_path).fileName();
    const auto heading = [](const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); };
    const QString undone = heading(journalNoticeText(jet::JournalNotice::RolledBack, QString(), QString()));
    const QString damagedWords = heading(journalFailureText(jet::makeError(jet::ErrorKind::JournalDamaged, QString()), QString()));
    const std::set<double> earlier{46300.0, 46301.0, 46302.0};
    for (const bool pageTorn : {false, true}) {
        for (const test::JournalDamage damage : test::kEveryJournalDamage) {
            for (const bool withMarker : {true, false}) {
                SCOPED_TRACE(testing::Message() << (pageTorn ? "a page torn, " : "") << test::journalDamageName(damage)
                                                << (withMarker ? "" : ", its marker lost"));
                restore();
                QFile::remove(marker);
                ASSERT_TRUE(saveInKilledChild(
                    [&] {
                        int writes = 0;
                        jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                            if (QFileInfo(path).fileName() == name && writes++ == 1)
                                ::raise(SIGKILL);
                        });
                        return save();
                    },
                    0, -1))
                    << "the save was not killed in its commit";
                const QByteArray crash = readAll(journal);
                const QByteArray mark = readAll(marker);
                ASSERT_FALSE(crash.isEmpty());
                if (pageTorn) {
                    const QByteArray torn = test::withAPageTorn(readAll(m_path), crash);
                    ASSERT_FALSE(torn.isEmpty());
                    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
                    QFile f(m_path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(torn);
                }
                const QByteArray damaged = test::damagedJournal(crash, damage);
                ASSERT_NE(damaged, crash);
                {
                    QFile j(journal);
                    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    j.write(damaged);
                }
                if (!withMarker) {
                    ASSERT_TRUE(QFile::remove(marker));
                }
                const QByteArray file = readAll(m_path);
                const int before = int(prompts.messages().size());
                const TagSetup download = TAG_SETUP;
                const QByteArray raw = Raw_Log_Bytes;
                const QByteArray reader = Reader_Log_Bytes;
                const bool opened = Open_Logger_File(m_path, 1);
                TAG_SETUP = download;
                Raw_Log_Bytes = raw;
                Reader_Log_Bytes = reader;
                const QString told = prompts.messageTexts().mid(before).join('\n');
                EXPECT_FALSE(told.contains(undone)) << told.toStdString();
                EXPECT_EQ(readAll(m_path), file) << "nothing played back";
                EXPECT_EQ(QFile::exists(journal), pageTorn) << "kept only where the file needs it";
                if (!QFile::exists(journal)) {
                    EXPECT_TRUE(opened);
                    EXPECT_EQ(intactDownloads(), earlier);
                } else {
                    EXPECT_FALSE(opened);
                    EXPECT_TRUE(told.contains(damagedWords)) << told.toStdString();
                    EXPECT_EQ(readAll(journal), damaged);
                    EXPECT_FALSE(save()) << "nothing is saved beside it";
                    EXPECT_EQ(readAll(m_path), file);
                    QFile j(journal);
                    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    j.write(crash);
                    j.close();
                    QFile m(marker);
                    ASSERT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    m.write(mark);
                    m.close();
                    // The open left the file read-only, as between every use: a save gives write back.
                    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::WriteOwner);
                    EXPECT_EQ(intactDownloads(), earlier) << "the intact journal undoes the save";
                }
                Close_Logger_Database();
                expectConsistentAndRecoverable("saved again");
            }
        }
    }
    jet::setJournalHandler({});
}

namespace {

// A crash journal read from its first byte to its last, for the single-trace family: a save cut
// short at its second write into the file, a page it was writing torn (the file does not read
// without the journal), then one bit of the journal's first header changed, or its record count
// lowered by one; and a journal set aside and brought back with its marker after one more save.
class SingleTraceJournalToItsEnd : public SingleTraceCrash {
protected:
    struct Crash {
        QByteArray file;
        QByteArray journal;
        QByteArray marker;
    };
    void SetUp() override
    {
        SingleTraceCrash::SetUp();
        installJournalHandling();
    }
    void TearDown() override
    {
        jet::setJournalHandler({});
        SingleTraceCrash::TearDown();
    }
    void killedAtWrite(int write)
    {
        const QString name = QFileInfo(m_path).fileName();
        ASSERT_TRUE(saveInKilledChild(
            [&] {
                int writes = 0;
                jet::faults::setDatabaseWriteHook([&](const QString& path, qint64) {
                    if (QFileInfo(path).fileName() == name && writes++ == write)
                        ::raise(SIGKILL);
                });
                return save();
            },
            0, -1))
            << "the save was not killed in its commit";
    }
    Crash crashTheFileNeeds(int write)
    {
        restore();
        QFile::remove(jet::journalMarkPathOf(m_path));
        killedAtWrite(write);
        Crash c;
        c.journal = readAll(jet::journalPathOf(m_path));
        c.marker = readAll(jet::journalMarkPathOf(m_path));
        c.file = test::withAPageTorn(readAll(m_path), c.journal);
        EXPECT_FALSE(c.file.isEmpty());
        return c;
    }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void put(const Crash& c, const QByteArray& journal, const QByteArray& marker)
    {
        writeFile(m_path, c.file);
        writeFile(jet::journalPathOf(m_path), journal);
        QFile::remove(jet::journalMarkPathOf(m_path));
        if (!marker.isEmpty())
            writeFile(jet::journalMarkPathOf(m_path), marker);
        QDir(folder + QStringLiteral("/Bad Files")).removeRecursively();
    }
    // What the program's open of the first download says; opened: whether it opened.
    QString openSays(bool& opened)
    {
        const int before = int(prompts.messages().size());
        const TagSetup download = TAG_SETUP;
        const QByteArray raw = Raw_Log_Bytes;
        const QByteArray reader = Reader_Log_Bytes;
        opened = Open_Logger_File(m_path, 1);
        TAG_SETUP = download;
        Raw_Log_Bytes = raw;
        Reader_Log_Bytes = reader;
        Close_Logger_Database();
        return prompts.messageTexts().mid(before).join('\n');
    }
    static QString heading(const QString& words) { return words.section(QStringLiteral("\n\n"), 0, 0); }
    static QString notice(jet::JournalNotice n) { return heading(journalNoticeText(n, QString(), QString())); }
    static QString failure(jet::ErrorKind k) { return heading(journalFailureText(jet::makeError(k, QString()), QString())); }
    QStringList setAside() const
    {
        return QDir(folder + QStringLiteral("/Bad Files")).entryList({QStringLiteral("*-journal*")}, QDir::Files | QDir::Hidden);
    }
    const std::set<double> m_earlier{46300.0, 46301.0, 46302.0};
};

} // namespace

// Every single bit of the first header's 28 bytes changed once, the marker kept and removed: the
// journal is never set aside or removed while the file needs it, and never played in part.
TEST_F(SingleTraceJournalToItsEnd, NoBitOfTheHeaderLetsTheJournalGoWhileTheFileNeedsIt)
{
    const Crash crash = crashTheFileNeeds(1);
    const QString journal = jet::journalPathOf(m_path);
    for (const bool withMarker : {true, false}) {
        for (int bit = 0; bit < jet::detail::kJournalHeaderSize * 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "bit " << bit << " of the header" << (withMarker ? "" : ", the marker removed"));
            QByteArray damaged = crash.journal;
            damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
            put(crash, damaged, withMarker ? crash.marker : QByteArray());
            bool opened = false;
            const QString told = openSays(opened);
            EXPECT_TRUE(setAside().isEmpty()) << told.toStdString();
            if (QFile::exists(journal)) {
                EXPECT_FALSE(opened);
                EXPECT_EQ(readAll(journal), damaged) << "the journal stays as it is";
                EXPECT_EQ(readAll(m_path), crash.file) << "nothing played back";
                EXPECT_FALSE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
            } else {
                EXPECT_TRUE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
                EXPECT_EQ(intactDownloads(), m_earlier) << "played whole, or not at all";
            }
            if (HasFailure())
                return;
        }
    }
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(intactDownloads(), m_earlier) << "the journal as the crash left it undoes the save";
}

// The header counting one record fewer than the journal holds, the marker removed or cut to the
// previous release's 4,096 bytes: the record past the count is the transaction's, so the journal is
// damaged and kept beside the file, never played in part; the whole journal undoes the save.
TEST_F(SingleTraceJournalToItsEnd, ARecordPastTheCountIsNeverLeftOut)
{
    const Crash crash = crashTheFileNeeds(2);
    const quint32 records = jet::detail::bigEndian32(crash.journal.constData() + 8);
    ASSERT_GE(records, 2u);
    QByteArray lowered = crash.journal;
    for (int i = 0; i < 4; ++i)
        lowered[8 + i] = char(((records - 1) >> (24 - 8 * i)) & 0xff);
    for (const bool cutMarker : {false, true}) {
        SCOPED_TRACE(cutMarker ? "the marker cut to 4,096 bytes" : "the marker removed");
        put(crash, lowered, cutMarker ? crash.marker.left(int(jet::detail::kMarkReach)) : QByteArray());
        bool opened = false;
        const QString told = openSays(opened);
        EXPECT_FALSE(opened);
        EXPECT_EQ(readAll(jet::journalPathOf(m_path)), lowered);
        EXPECT_EQ(readAll(m_path), crash.file) << "nothing played back";
        EXPECT_TRUE(told.contains(failure(jet::ErrorKind::JournalDamaged))) << told.toStdString();
        EXPECT_FALSE(save()) << "nothing is saved beside it";
        EXPECT_EQ(readAll(m_path), crash.file);
    }
    put(crash, crash.journal, crash.marker);
    EXPECT_EQ(intactDownloads(), m_earlier) << "the whole journal undoes the save";
}

// A save killed before it touched the file, its journal (one bit of a page changed) set aside by
// the next open, its marker removed; one save more; the journal and marker as the crash left them
// brought back: never played, the later save kept, told as an earlier save's journal.
TEST_F(SingleTraceJournalToItsEnd, AJournalSetAsideAndBroughtBackAfterALaterSaveIsNeverPlayed)
{
    restore();
    QFile::remove(jet::journalMarkPathOf(m_path));
    killedAtWrite(0);
    const QString journal = jet::journalPathOf(m_path);
    const QString marker = jet::journalMarkPathOf(m_path);
    const QByteArray intact = readAll(journal);
    const QByteArray mark = readAll(marker);
    ASSERT_FALSE(mark.isEmpty());
    writeFile(journal, test::damagedJournal(intact, test::JournalDamage::SampledBitChanged));
    bool opened = false;
    EXPECT_TRUE(openSays(opened).contains(notice(jet::JournalNotice::Unvouched)));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(marker)) << "its marker goes with it";
    ASSERT_TRUE(save());
    QDir(folder + QStringLiteral("/Bad Files")).removeRecursively();
    writeFile(journal, intact);
    writeFile(marker, mark);
    const QByteArray saved = readAll(m_path);
    const QString told = openSays(opened);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(told.contains(notice(jet::JournalNotice::RolledBack))) << told.toStdString();
    EXPECT_TRUE(told.contains(notice(jet::JournalNotice::EarlierSave))) << told.toStdString();
    EXPECT_EQ(readAll(m_path), saved) << "nothing played back";
    std::set<double> four = m_earlier;
    four.insert(46399.0);
    EXPECT_EQ(intactDownloads(), four) << "the later save is kept";
}

// Another user's empty file, which anyone may write, made at the journal's name between the
// save's open and its transaction (as a user watching the folder could): the save is refused
// before anything is written, in words naming that user; that file stays empty and the logger
// file as it was. Once it is gone, the save stores the download.
TEST_F(SingleTraceJournalToItsEnd, AFileMadeAtTheJournalsNameWhileSavingIsNeverWrittenInto)
{
    const QString journal = jet::journalPathOf(m_path);
    const QString why = test::asSuperuserOfOwnNamespaces(test::kOtherUsers, {dir.path()}, [&] {
        restore();
        const QByteArray before = readAll(m_path);
        bool made = false;
        jet::faults::setJournalMakingHook([&](const QString& j) {
            if (j != journal || made)
                return;
            const int fd = ::open(QFile::encodeName(j).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            made = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::fchown(fd, 65534, 65534) == 0;
            if (fd >= 0)
                ::close(fd);
        });
        const int told = int(prompts.messages().size());
        const bool saved = save();
        jet::faults::setJournalMakingHook({});
        const QString words = prompts.messageTexts().mid(told).join('\n');
        ASSERT_TRUE(made);
        EXPECT_FALSE(saved) << words.toStdString();
        EXPECT_TRUE(words.contains(heading(sideFileTakenText(journal, m_path)))) << words.toStdString();
        EXPECT_TRUE(readAll(journal).isEmpty()) << "never written into";
        EXPECT_EQ(readAll(m_path), before);
        // In a folder without the sticky bit whoever could make that file could replace the logger
        // file: an open with the file's key finds it an empty journal beside a whole file, and removes it.
        EXPECT_EQ(intactDownloads(), m_earlier);
        EXPECT_FALSE(QFile::exists(journal));
        ASSERT_TRUE(save());
        std::set<double> four = m_earlier;
        four.insert(46399.0);
        EXPECT_EQ(intactDownloads(), four);
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

// With a compaction after every save, the kills land in compactions too.
TEST_F(SingleTraceCrash, KilledAtRandomMomentsOfSavesThatCompact)
{
    setSafeUpdateCompactionShare(-1.0);
    killAtRandomMoments();
}

namespace {

// Two processes saving downloads of one serial logger at once, each into the logger's one
// file: every download reported saved is in the file, every one reported failed is absent;
// with a compaction after every save too (its rename never goes over another save's commit).
class SingleTraceTwoWriters : public SingleTraceFile, public ::testing::WithParamInterface<bool> {};

TEST_P(SingleTraceTwoWriters, EverySaveReportedSavedIsInTheFile)
{
    constexpr int kType = 16;
    constexpr int kRounds = 50;
    if (GetParam())
        setSafeUpdateCompactionShare(-1.0);
    makeDownload(kType, 46000.0, 10);
    ASSERT_TRUE(save());
    const QString path = pathOf(kType);
    const auto lines = test::linesOfWritersAtOnce(2, kRounds, dir.path(), [this](int writer, int i) {
        const double start = 46100.0 + writer * 1000 + i;
        makeDownload(kType, start, 10);
        return QStringLiteral("%1 %2").arg(start, 0, 'f', 1).arg(save() ? "saved" : "failed");
    });
    std::set<double> stored;
    const qint64 rows = rowCount(path, kType);
    for (qint64 n = 1; n <= rows; ++n) {
        ASSERT_TRUE(Open_Logger_File(path, qint32(n)));
        EXPECT_FALSE(TAG_SETUP.Record_Checksum_Bad);
        stored.insert(TAG_SETUP.Start_DateTime);
    }
    int saved = 0;
    for (const QStringList& writer : lines) {
        for (const QString& line : writer) {
            SCOPED_TRACE(line.toStdString());
            const QStringList f = line.split(QLatin1Char(' '));
            const bool reportedSaved = f[1] == QLatin1String("saved");
            saved += reportedSaved ? 1 : 0;
            EXPECT_EQ(stored.count(f[0].toDouble()) == 1, reportedSaved);
        }
    }
    EXPECT_GT(saved, 0);
    EXPECT_TRUE(stored.count(46000.0));
    const QStringList hidden = QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(hidden, QStringList{QFileInfo(jet::lockPathOf(path)).fileName()});
}

INSTANTIATE_TEST_SUITE_P(, SingleTraceTwoWriters, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Compacting" : "InPlace"; });

} // namespace
