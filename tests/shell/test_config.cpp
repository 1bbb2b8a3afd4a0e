/*
 * Runs the settings code against a real ini file and compares three things afterwards: the global
 * record from appConfig(), the values now in the file, and the log text. A test first prepares the
 * file, the start-language file or the supplied facts, then calls Load_Config, because loading
 * both fills the record and writes defaults back. Save_Config is tested the other way round, by
 * changing the record and reading the file. The record, the facts provider and the current
 * language offset are process-wide, so the fixture resets them around each test. Number parsing
 * and per-user settings are tested at the end without that fixture.
 */
#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/config.h"
#include "shell/log.h"
#include "shell/strings.h"
#include "support/fake_clock.h"
#include "support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace kalvix {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders must exist before a test writes an ini file, since put and
        // writeStartLanguage assert that their writes succeed.
        QDir().mkpath(paths::dataRoot() + QStringLiteral("/Config"));
        QDir().mkpath(paths::dataRoot() + QStringLiteral("/Lang"));
        QDir().mkpath(paths::programDir());
        appConfig() = App_Config{};
        // The lambda reads the fixture's facts when it is called, not when it is installed, so a
        // test may change them right up to its Load_Config call.
        setConfigFactsProvider([this] { return facts; });
    }
    void TearDown() override
    {
        // The installed lambda holds a pointer to this fixture, so it has to be dropped before the
        // fixture is destroyed.
        setConfigFactsProvider({});
        appConfig() = App_Config{};
        // Load_Config sets this offset besides the one in the record, so resetting the record
        // alone would carry a language such as 9000 into the next test.
        setCurrentLanguageOffset(0);
    }

    QString ini() const { return Main_Ini_Path(); }
    QString get(const char* section, const char* key) const
    {
        return Read_Ini_String(ini(), QLatin1String(section), QLatin1String(key));
    }
    // Writes one key ahead of a load. ASSERT_NE leaves just this helper: after a failed write the
    // test counts as failed, but its body still runs on.
    void put(const char* section, const char* key, const QString& value)
    {
        ASSERT_NE(Write_Ini_String(ini(), QLatin1String(section), QLatin1String(key), value), 0);
    }
    void writeStartLanguage(const QString& value)
    {
        ASSERT_NE(Write_Ini_String(Start_Language_Ini_Path(), QStringLiteral("START_LANG"), QStringLiteral("LANG"), value), 0);
    }
    // Returns an empty text when the log cannot be opened, so a missing log shows up as a failed
    // contains check in the calling test.
    QString logText() const
    {
        QFile f(Log_File_Path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    // Members are built before SetUp and destroyed after TearDown, so the temporary root exists
    // for as long as the fixture creates folders or resets state.
    test::TempDataRoot root;
    test::FakeClock clock;
    // The blanks around the user name are there for the trimming test. The two empty texts leave
    // organisation and owner unknown, which is why a plain first start ends with the company name
    // "Kalvix User" and not "jdoe".
    ConfigFacts facts{QStringLiteral("  jdoe  "), QString(), QString()};
};

// What a first start writes into an empty settings file, key by key.
struct DefaultKey {
    const char* section;
    const char* key;
    const char* value;   // as the file holds it; "?" for a key written empty
};

// The texts are compared exactly, so number formatting is part of the expectation: 121.11 must not
// appear with the extra digits of a float. The logger file path is not in this table because it
// depends on the program folder; the test checks it in the record instead.
const DefaultKey kFirstStartFile[] = {
    {"CONFIG", "PROMPT_FOR_PASSCODE", "0"},
    {"CONFIG", "DEFAULT_FILE_PERIOD", "120"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_A_ENABLED", "0"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_B_ENABLED", "0"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_A_VALUE", "8"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_B_VALUE", "2"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_A_COMMENT", "?"},
    {"HORZ_LINE_CONFIG", "HOR_LINE_B_COMMENT", "?"},
    {"QM20_CONFIG", "QM2x_LIMIT_FAST_RATES", "1"},
    {"QM20_CONFIG", "QM20_CORRECTION", "0"},
    {"MAIN_CONFIG", "COMPANY_NAME", "Kalvix User"},
    {"MAIN_CONFIG", "PASSCODE", "?"},   // a secret: kept in the pass-code store, never here
    {"MAIN_CONFIG", "CAL_INTERVAL", "12"},
    {"MAIN_CONFIG", "SERIAL_PORT", "1"},
    {"MAIN_CONFIG", "SERIAL_PORT_NAME", "?"},
    {"MAIN_CONFIG", "TRACE_COLOR", "16711680"},
    {"MAIN_CONFIG", "TEMPERATURE_SCALE", "0"},
    {"MAIN_CONFIG", "GRAPH_SCALING", "0"},
    {"MAIN_CONFIG", "GRAPH_SCALE_MIN", "-40"},
    {"MAIN_CONFIG", "GRAPH_SCALE_MAX", "85"},
    {"MAIN_CONFIG", "LOGGER_TYPE", "11"},
    {"MAIN_CONFIG", "TRACE_WIDTH", "1"},
    {"MAIN_CONFIG", "LANGUAGE", "0"},
    {"GRAPH_CALCULATIONS", "REFERENCE_DEGC", "121.11"},
    {"GRAPH_CALCULATIONS", "MINIMUM_DEGC", "90"},
    {"GRAPH_CALCULATIONS", "CALCULATION_TYPE", "0"},
    {"GRAPH_CALCULATIONS", "Z_LOGSLOPE", "10"},
    {"GRAPH_CALCULATIONS", "ENABLED", "0"},
    {"GRAPH_CALCULATIONS", "UNITS", "??"},
    {"GRAPH_CALCULATIONS", "DESCRIPTION", "Not Set"},
    {"GRAPH_CALCULATIONS2", "SECONDS", "180"},
    {"GRAPH_CALCULATIONS2", "DEGC", "134"},
    {"GRAPH_CALCULATIONS2", "ENABLED", "0"},
    {"MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT", "83.144"},
    {"MAIN_CONFIG", "GRAPH_SHOW_MAX", "1"},
    {"MAIN_CONFIG", "GRAPH_SHOW_MIN", "1"},
    {"MAIN_CONFIG", "GRAPH_SHOW_MEAN", "1"},
    {"MAIN_CONFIG", "GRAPH_SHOW_RANGE", "1"},
    {"MAIN_CONFIG", "GRAPH_SHOW_MKT", "1"},
    {"MAIN_CONFIG", "GRAPH_SHOW_AE", "1"},
    {"ONEWIRE", "ADAPTER", "6"},
    {"ONEWIRE", "PORT", "1"},
};

// Loads with no settings file prepared, then checks the same defaults in the file, in the record
// and in the log.
TEST_F(ConfigTest, FirstStartWritesEveryDefaultIntoTheFile)
{
    Load_Config();

    for (const DefaultKey& k : kFirstStartFile)
        EXPECT_EQ(get(k.section, k.key), QLatin1String(k.value)) << k.section << " " << k.key;
    // Empty texts are written as keys of their own, so the file names every setting.
    QFile f(ini());
    // The raw text is searched too, because get compares just the value handed back and does not
    // show that the key itself stands in the file.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("HOR_LINE_A_COMMENT=")));
    EXPECT_TRUE(text.contains(QStringLiteral("SERIAL_PORT_NAME=")));

    // Five numbers times three media give 15 sections, the first being QM20_ACC01_COR_WATER, and
    // each is read for three keys, so 45 values are checked. The section header is looked up in
    // the raw text for the same reason as the empty keys above.
    for (const char* nn : {"01", "03", "06", "08", "10"})
        for (const char* medium : {"WATER", "AIR", "STEAM"})
            for (const char* key : {"KR", "KF", "FF"}) {
                const QString section = QStringLiteral("QM20_ACC%1_COR_%2").arg(QLatin1String(nn), QLatin1String(medium));
                EXPECT_TRUE(text.contains(QStringLiteral("[%1]").arg(section))) << section.toStdString();
                EXPECT_EQ(Read_Ini_String(ini(), section, QLatin1String(key)), QStringLiteral("?"));
            }

    const App_Config& c = appConfig();
    EXPECT_EQ(c.Company_Name, QStringLiteral("Kalvix User"));
    EXPECT_EQ(c.Reader_Family, 11);
    EXPECT_EQ(c.Serial_Port, 1);
    EXPECT_EQ(c.Default_File_Period, 120);
    EXPECT_TRUE(c.Limit_Fast_Rates);
    EXPECT_EQ(c.Calc_Units, QStringLiteral("??"));
    // The float comparison allows for rounding, as 121.11 has no exact binary form. The activation
    // energy below is compared as a double.
    EXPECT_FLOAT_EQ(c.Calc_Reference_DegC, 121.11f);
    EXPECT_DOUBLE_EQ(c.MKT_Activation_Energy, 83.144);
    EXPECT_EQ(c.Logger_File_Path, paths::programDir() + QStringLiteral("/Logger Files"));
    EXPECT_TRUE(c.Graph_Show_Max && c.Graph_Show_AE);
    EXPECT_FLOAT_EQ(c.Value_Scale, 1.0f);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Read QM20 correction = 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Did not locate start lang ini file")));
    EXPECT_TRUE(log.contains(QStringLiteral("Start Lang = 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Set config defaults before opening database")));
    EXPECT_TRUE(log.contains(QStringLiteral("Config closed and read ok")));
    // Looks for a run of 44 asterisks; a longer run would satisfy the check as well.
    EXPECT_TRUE(log.contains(QString(44, QLatin1Char('*'))));
}

// Compares the file byte for byte around a second load: the defaults written by the first load
// must be accepted as they stand, with no value reformatted, reordered or added.
TEST_F(ConfigTest, SecondLoadOfTheWrittenFileGivesTheSameRecord)
{
    Load_Config();
    // The file object lives inside the lambda, so it is closed again before the next load opens
    // the same file.
    const QByteArray first = [&] { QFile f(ini()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Emptying the record makes the second load depend on the file and not on values left in
    // memory.
    appConfig() = App_Config{};
    Load_Config();
    const QByteArray second = [&] { QFile f(ini()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(first, second);
}

struct StartLanguageCase {
    const char* fileValue;   // nullptr: no start-language file
    int expected;
};

// Inherits the fixture as well as the parameter, so the parameterised test can use the same
// helpers and gets the same reset between cases.
class StartLanguageTest : public ConfigTest, public ::testing::WithParamInterface<StartLanguageCase> {};

// No LANGUAGE key exists yet, so the offset comes from the start-language file. It must arrive in
// four places: the record, the settings file, the process-wide offset and the log.
TEST_P(StartLanguageTest, FirstStartTakesTheLanguageOfTheInstaller)
{
    const StartLanguageCase& tc = GetParam();
    // With nullptr the file is not created at all, which is a different case from a file holding
    // an unusable value, though both end at 0.
    if (tc.fileValue)
        writeStartLanguage(QLatin1String(tc.fileValue));
    Load_Config();
    EXPECT_EQ(appConfig().Language_Offset, tc.expected);
    EXPECT_EQ(get("MAIN_CONFIG", "LANGUAGE"), QString::number(tc.expected));
    EXPECT_EQ(currentLanguageOffset(), tc.expected);
    EXPECT_TRUE(logText().contains(QStringLiteral("Start Lang = %1").arg(tc.expected)));
}

// 9000, 3000 and 11000 are taken over as they are. A number that is no known offset (7, 12000) and
// a text that is no number (abc) both give 0, the same as a missing file.
INSTANTIATE_TEST_SUITE_P(Values, StartLanguageTest,
                         ::testing::Values(StartLanguageCase{nullptr, 0}, StartLanguageCase{"9000", 9000},
                                           StartLanguageCase{"3000", 3000}, StartLanguageCase{"11000", 11000},
                                           StartLanguageCase{"7", 0}, StartLanguageCase{"abc", 0},
                                           StartLanguageCase{"12000", 0}));

// A key present in the file, what the record holds afterwards and what the file holds then.
struct ReadCase {
    const char* section;
    const char* key;
    const char* stored;     // value put into the file before loading ("" = key with nothing after "=")
    // Reads one field and widens it to double, so a single table can hold integer, flag and real
    // settings; a flag that is set compares as 1.
    std::function<double(const App_Config&)> field;
    double expected;
    const char* fileAfter;  // the file's value after loading
};

class ReadRuleTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

// Puts a single key into an otherwise empty file and loads it. The record and the file are checked
// separately because they may differ: a period of 500 gives 120 in the record while the file still
// says 500, whereas an activation energy of 30 is replaced by 83.144 in both.
TEST_P(ReadRuleTest, ValueIsClampedOrDefaulted)
{
    const ReadCase& tc = GetParam();
    put(tc.section, tc.key, QLatin1String(tc.stored));
    Load_Config();
    EXPECT_DOUBLE_EQ(tc.field(appConfig()), tc.expected);
    EXPECT_EQ(get(tc.section, tc.key), QLatin1String(tc.fileAfter));
}

// Makes a reader for one member of the record. Float members pass through double unrounded and are
// compared as doubles, so a row for such a member needs a value that a float holds exactly, such
// as 8.5 or -3.25; 121.11 would fail.
#define FIELD(name) [](const App_Config& c) { return double(c.name); }

// Each key has its own rule for unusable values. A trace width of 12 is limited to 10, but a file
// period of 500 goes back to 120 and one of 0 becomes 1. A correction of 62 gives 0 although 61
// and 63 are kept. Scale limits become whole numbers: -12.5 gives -12 and 2.5 gives 2, so halves
// are not rounded away from zero. An activation energy of 125 is accepted and 126 is not. Text
// that is no number restores the default for SERIAL_PORT, yet gives 0 for GRAPH_SCALE_MAX and
// stays in the file.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadRuleTest,
    ::testing::Values(
        // A port number is never replaced by another port; below 0 means "not set".
        ReadCase{"MAIN_CONFIG", "SERIAL_PORT", "20", FIELD(Serial_Port), 20, "20"},
        ReadCase{"MAIN_CONFIG", "SERIAL_PORT", "-3", FIELD(Serial_Port), 0, "-3"},
        ReadCase{"MAIN_CONFIG", "SERIAL_PORT", "", FIELD(Serial_Port), 1, "1"},
        ReadCase{"MAIN_CONFIG", "SERIAL_PORT", "COM3", FIELD(Serial_Port), 1, "1"},
        ReadCase{"MAIN_CONFIG", "TRACE_WIDTH", "12", FIELD(Trace_Width), 10, "12"},
        ReadCase{"MAIN_CONFIG", "TRACE_WIDTH", "0", FIELD(Trace_Width), 0, "0"},
        ReadCase{"MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT", "30", FIELD(MKT_Activation_Energy), 83.144, "83.144"},
        ReadCase{"MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT", "126", FIELD(MKT_Activation_Energy), 83.144, "83.144"},
        ReadCase{"MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT", "42", FIELD(MKT_Activation_Energy), 42, "42"},
        ReadCase{"MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT", "125", FIELD(MKT_Activation_Energy), 125, "125"},
        ReadCase{"CONFIG", "DEFAULT_FILE_PERIOD", "0", FIELD(Default_File_Period), 1, "0"},
        ReadCase{"CONFIG", "DEFAULT_FILE_PERIOD", "500", FIELD(Default_File_Period), 120, "500"},
        ReadCase{"CONFIG", "DEFAULT_FILE_PERIOD", "6", FIELD(Default_File_Period), 6, "6"},
        ReadCase{"QM20_CONFIG", "QM20_CORRECTION", "62", FIELD(Enclosure_Correction), 0, "62"},
        ReadCase{"QM20_CONFIG", "QM20_CORRECTION", "61", FIELD(Enclosure_Correction), 61, "61"},
        ReadCase{"QM20_CONFIG", "QM20_CORRECTION", "63", FIELD(Enclosure_Correction), 63, "63"},
        ReadCase{"QM20_CONFIG", "QM20_CORRECTION", "x", FIELD(Enclosure_Correction), 0, "0"},
        ReadCase{"QM20_CONFIG", "QM2x_LIMIT_FAST_RATES", "0", FIELD(Limit_Fast_Rates), 0, "0"},
        ReadCase{"QM20_CONFIG", "QM2x_LIMIT_FAST_RATES", "yes", FIELD(Limit_Fast_Rates), 1, "yes"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SCALING", "1", FIELD(Graph_Scaling), 1, "1"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SCALE_MIN", "-12.5", FIELD(Graph_Scale_Min), -12, "-12.5"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SCALE_MIN", "2.5", FIELD(Graph_Scale_Min), 2, "2.5"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SCALE_MAX", "high", FIELD(Graph_Scale_Max), 0, "high"},
        ReadCase{"MAIN_CONFIG", "TEMPERATURE_SCALE", "2", FIELD(Temperature_Scale), 0, "2"},
        ReadCase{"MAIN_CONFIG", "TEMPERATURE_SCALE", "1", FIELD(Temperature_Scale), 1, "1"},
        // Only the known language offsets; anything else falls back to the start language.
        ReadCase{"MAIN_CONFIG", "LANGUAGE", "6000", FIELD(Language_Offset), 6000, "6000"},
        ReadCase{"MAIN_CONFIG", "LANGUAGE", "4000", FIELD(Language_Offset), 0, "0"},
        ReadCase{"MAIN_CONFIG", "LANGUAGE", "", FIELD(Language_Offset), 0, "0"},
        ReadCase{"GRAPH_CALCULATIONS", "CALCULATION_TYPE", "300", FIELD(Calc_Type), 0, "0"},
        ReadCase{"GRAPH_CALCULATIONS", "CALCULATION_TYPE", "2", FIELD(Calc_Type), 2, "2"},
        ReadCase{"GRAPH_CALCULATIONS", "Z_LOGSLOPE", "1e60", FIELD(Calc_Z_Slope), 10, "10"},
        ReadCase{"GRAPH_CALCULATIONS2", "SECONDS", "99999999999", FIELD(TAT_Seconds), 180, "180"},
        ReadCase{"ONEWIRE", "ADAPTER", "0", FIELD(OneWire_Adapter), 6, "0"},
        ReadCase{"ONEWIRE", "ADAPTER", "5", FIELD(OneWire_Adapter), 5, "5"},
        ReadCase{"ONEWIRE", "PORT", "99", FIELD(OneWire_Port), 99, "99"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SHOW_MKT", "0", FIELD(Graph_Show_MKT), 0, "0"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SHOW_MKT", "2", FIELD(Graph_Show_MKT), 0, "2"},
        ReadCase{"MAIN_CONFIG", "GRAPH_SHOW_MKT", "no", FIELD(Graph_Show_MKT), 1, "1"},
        // Real numbers: "." or "," as decimal character, whatever the locale wrote.
        ReadCase{"HORZ_LINE_CONFIG", "HOR_LINE_A_VALUE", "8,5", FIELD(Hor_Line_A_Value), 8.5, "8,5"},
        ReadCase{"HORZ_LINE_CONFIG", "HOR_LINE_B_VALUE", "-3.25", FIELD(Hor_Line_B_Value), -3.25, "-3.25"},
        ReadCase{"GRAPH_CALCULATIONS", "REFERENCE_DEGC", "121,5", FIELD(Calc_Reference_DegC), 121.5, "121,5"},
        ReadCase{"GRAPH_CALCULATIONS2", "DEGC", "1.2.3", FIELD(TAT_DegC), 134, "134"}));

// The table above has no start-language file, so its fallback of 0 cannot be told from a fixed 0.
// Here the file says 9000, and the unknown offset 1234 must be replaced by 9000 in the record and
// in the settings file.
TEST_F(ConfigTest, LanguageFallsBackToTheStartLanguageNotToEnglish)
{
    writeStartLanguage(QStringLiteral("9000"));
    put("MAIN_CONFIG", "LANGUAGE", QStringLiteral("1234"));
    Load_Config();
    EXPECT_EQ(appConfig().Language_Offset, 9000);
    EXPECT_EQ(get("MAIN_CONFIG", "LANGUAGE"), QStringLiteral("9000"));
}

// A name counts by its length after trimming, and a single letter is too short. " A " is therefore
// passed over for "Jo Bloggs", and with "J" as owner the fixed name is used.
TEST_F(ConfigTest, CompanyNameTakesOrganisationThenOwnerThenFixedName)
{
    struct Case {
        const char* organisation;
        const char* owner;
        const char* expected;
    } const cases[] = {
        {"Acme Ltd", "Jo", "Acme Ltd"},
        {" A ", "Jo Bloggs", "Jo Bloggs"},
        {"", "J", "Kalvix User"},
        {"  ", "  ", "Kalvix User"},
    };
    for (const Case& tc : cases) {
        // The name chosen in the previous round is stored in the file and would be read back as an
        // existing setting, so the file has to go before each load.
        QFile::remove(ini());
        facts.registeredOrganisation = QLatin1String(tc.organisation);
        facts.registeredOwner = QLatin1String(tc.owner);
        Load_Config();
        EXPECT_EQ(appConfig().Company_Name, QLatin1String(tc.expected)) << tc.organisation;
        EXPECT_EQ(get("MAIN_CONFIG", "COMPANY_NAME"), QLatin1String(tc.expected));
    }
}

// Set_Config_Start_Values fills the record it is given, before any file is read. Its values differ
// from those after a first load: the company is the user name here and "Kalvix User" there, and
// the serial port is 0 here and 1 there.
TEST_F(ConfigTest, StartValueOfCompanyIsTheTrimmedUserName)
{
    App_Config c;
    Set_Config_Start_Values(c);
    EXPECT_EQ(c.Company_Name, QStringLiteral("jdoe"));
    EXPECT_EQ(c.Pass_Code, 517293651);
    EXPECT_EQ(c.OneWire_Adapter, 6);
    EXPECT_EQ(c.Serial_Port, 0);
}

// A configured folder that does not exist is replaced in the record by the one under the program
// folder, while the file keeps the configured path and the log names it.
TEST_F(ConfigTest, MissingDataFolderIsReplacedForThisRunOnly)
{
    const QString gone = root.path() + QStringLiteral("/deleted folder");
    put("MAIN_CONFIG", "LOGGER_FILE_PATH", gone);
    Load_Config();
    EXPECT_EQ(appConfig().Logger_File_Path, paths::programDir() + QStringLiteral("/Logger Files"));
    EXPECT_EQ(get("MAIN_CONFIG", "LOGGER_FILE_PATH"), gone);
    EXPECT_TRUE(logText().contains(QStringLiteral("Local file path not found, path = ") + gone));

    const QString present = root.path() + QStringLiteral("/data");
    // The folder must exist before the settings are read again, or this path would be replaced
    // like the first one.
    QDir().mkpath(present);
    put("MAIN_CONFIG", "LOGGER_FILE_PATH", present);
    // Reading the main settings alone is enough to pick up the changed path; the whole load is not
    // repeated.
    Read_Main_Config();
    EXPECT_EQ(appConfig().Logger_File_Path, present);
}

// Changes the loaded record, saves it, checks the file, and then loads the file into an empty
// record to see that the values survive the round trip.
TEST_F(ConfigTest, SaveWritesPortableNumbersAndItsOwnRules)
{
    Load_Config();
    // This is a reference to the global record, the one Save_Config writes, so the checks after
    // saving also see what saving changes in it.
    App_Config& c = appConfig();
    c.Company_Name = QStringLiteral("   ");
    c.Graph_Scaling = 1;
    c.Serial_Port = 20;
    c.Serial_Port_Name = QStringLiteral("/dev/ttyUSB1");
    c.Hor_Line_A_Value = 8.5f;
    c.Hor_Line_A_Comment = QStringLiteral("  fridge  ");
    c.Calc_Units = QStringLiteral("F");
    c.MKT_Activation_Energy = 90.5;
    c.Language_Offset = 3000;

    EXPECT_TRUE(Save_Config());

    EXPECT_EQ(get("MAIN_CONFIG", "SERIAL_PORT"), QStringLiteral("20"));
    EXPECT_EQ(c.Serial_Port, 20);
    EXPECT_EQ(get("MAIN_CONFIG", "SERIAL_PORT_NAME"), QStringLiteral("/dev/ttyUSB1"));
    // Graph scaling does not outlive a save: the 1 set above becomes 0 in the file and in the
    // record, although a load accepts a stored 1.
    EXPECT_EQ(get("MAIN_CONFIG", "GRAPH_SCALING"), QStringLiteral("0"));
    EXPECT_EQ(c.Graph_Scaling, 0);
    EXPECT_EQ(get("HORZ_LINE_CONFIG", "HOR_LINE_A_VALUE"), QStringLiteral("8.5"));
    EXPECT_EQ(get("HORZ_LINE_CONFIG", "HOR_LINE_A_COMMENT"), QStringLiteral("fridge"));
    EXPECT_EQ(get("GRAPH_CALCULATIONS", "REFERENCE_DEGC"), QStringLiteral("121.11"));
    // Units are filled up to two characters, so "F" is stored as "F ". The trailing blank must
    // also survive reading, as the check after the reload shows.
    EXPECT_EQ(get("GRAPH_CALCULATIONS", "UNITS"), QStringLiteral("F "));
    EXPECT_EQ(get("MAIN_CONFIG", "MKT_ACTIVATION_ENERGY_CONSTANT"), QStringLiteral("90.5"));
    EXPECT_EQ(get("MAIN_CONFIG", "LANGUAGE"), QStringLiteral("3000"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Write QM20 correction = 0")));

    // A blank company name is kept as one blank in the file, so it is not "absent" next time.
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("COMPANY_NAME= ")));

    // What was saved reads back the same.
    appConfig() = App_Config{};
    Load_Config();
    EXPECT_EQ(appConfig().Serial_Port, 20);
    EXPECT_EQ(appConfig().Serial_Port_Name, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_FLOAT_EQ(appConfig().Hor_Line_A_Value, 8.5f);
    EXPECT_EQ(appConfig().Calc_Units, QStringLiteral("F "));
    EXPECT_EQ(appConfig().Language_Offset, 3000);
}

TEST_F(ConfigTest, SaveReportsAFileThatCannotBeWritten)
{
    Load_Config();
    // The settings file from the load has to go first, because a folder cannot be created under a
    // name that a file already holds.
    QDir(paths::dataRoot() + QStringLiteral("/Config")).removeRecursively();
    // A folder in place of the file: nothing can be written there.
    QDir().mkpath(ini());
    EXPECT_FALSE(Save_Config());
    QDir(ini()).removeRecursively();
}

// A comma is a decimal character and never a thousands separator, so "8,5" is 8.5 and "1,234.5" is
// refused. Blanks around the number and an exponent are allowed, while "0x10" and "inf" are
// refused even though the C library's own conversion takes them.
TEST(ConfigNumberText, ParsesBothDecimalCharactersAndNothingElse)
{
    struct Case {
        const char* text;
        // An empty optional means "no number", which keeps unusable text apart from a real 0.
        std::optional<double> expected;
    } const cases[] = {
        {"12", 12.0},    {" 8,5 ", 8.5}, {"-3.25", -3.25}, {"1e3", 1000.0}, {"?", std::nullopt},
        {"", std::nullopt}, {"1.2.3", std::nullopt}, {"1,234.5", std::nullopt}, {"0x10", std::nullopt},
        {"inf", std::nullopt}, {"abc", std::nullopt},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(Parse_Config_Number(QLatin1String(tc.text)), tc.expected) << tc.text;

    // Widened to double, 121.11f is about 121.11000061. The text must still be the short form, or
    // the file would show digits nobody entered. A whole number such as 8.0 is written without a
    // decimal part.
    EXPECT_EQ(Config_Real_Text(121.11f), QStringLiteral("121.11"));
    EXPECT_EQ(Config_Real_Text(83.144), QStringLiteral("83.144"));
    EXPECT_EQ(Config_Real_Text(8.0f), QStringLiteral("8"));
}

// Has its own temporary root because it does not use the fixture, and creates it before the first
// settings call.
TEST(UserSettings, AreKeptUnderTheDataRootInTests)
{
    test::TempDataRoot root;
    EXPECT_TRUE(User_Settings_File(kAppTitle).startsWith(root.path()));
    EXPECT_EQ(Get_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), 0).toInt(), 0);
    Save_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), 1);
    // The default passed here is again 0, so a result of 1 can come only from the saved value.
    EXPECT_EQ(Get_User_Setting(kAppTitle, QStringLiteral("Table"), QStringLiteral("Show_Table"), 0).toInt(), 1);
}

} // namespace
} // namespace kalvix
