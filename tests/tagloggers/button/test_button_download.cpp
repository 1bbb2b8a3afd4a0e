/*
 * Runs downloadButton() against a simulated button and checks the data set, the trace and the read
 * record that come out. A test sets up a mission, starts it at a given day, lets the simulator
 * take samples, sets faults where it needs them and then downloads; the boolean argument chooses
 * between the readings and the configuration alone. Expected readings mostly come from the
 * simulator's own stored values, passed through the reading codec by q(). The fixture resets the
 * configuration and the seams and collects the read records, but it leaves the interface language
 * alone, so a test that changes the language must put it back.
 */
#include "support/onewire_sim/button_simulator.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include "datafiles/codecs/column_codecs.h"
#include "platform/netlogger/reading_codec.h"
#include "shell/download_refusals.h"
#include "shell/helpers/temperature.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "tagloggers/button/button_download.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvix::button {
namespace {

using test::ButtonSimulator;

// Gives v as it comes back from the reading codec, so that an expected value carries the same
// rounding as a reading in the trace. Both results are dereferenced unchecked, so v must be a
// value the codec can encode for inputType.
float q(float v, int inputType)
{
    return *netlogger::Decode_Reading(*netlogger::Encode_Reading(v, inputType, 0), inputType, 0);
}

// The root member is constructed before SetUp() runs, so the data root already points at the
// temporary folder when the language files are installed. A test that downloads several times and
// counts records has to clear the list itself between downloads.
class ButtonDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Install_Language_Files();
        appConfig() = App_Config{};
        appConfig().Company_Name = QStringLiteral("Kestraven Test");
        // The reset comes first because it would wipe the hook set on the next line. The hook
        // captures this fixture, which is why TearDown() replaces the seams again before the
        // fixture is destroyed.
        buttonSeams() = ButtonSeams{};
        buttonSeams().logRead = [this](const ButtonReadRecord& r) { records.append(r); };
    }
    void TearDown() override { buttonSeams() = ButtonSeams{}; }

    // A mission of `samples` samples at `rate` seconds, programmed at day 46000.25 with a
    // 10-minute delay.
    static onewire::MissionSettings mission(int rate, bool rollover, int resolution = 0)
    {
        // Humidity logging is not touched here; the tests of type 19 switch it on themselves. The
        // alarm levels are defaults that a test overrides when its temperatures or its type call
        // for others.
        onewire::MissionSettings s;
        s.sampleRateSeconds = rate;
        s.startDelayMinutes = 10;
        s.rolloverEnabled = rollover;
        s.temperatureResolution = resolution;
        s.temperatureAlarmHigh = 30;
        s.temperatureAlarmLow = 2;
        s.temperatureAlarmsEnabled = true;
        return s;
    }

    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    QList<ButtonReadRecord> records;
};

TEST_F(ButtonDownloadTest, EveryTypeDownloadsItsMissionFieldByField)
{
    // Records are cleared for each type, since the check near the end of the loop expects exactly
    // one record from the download just made.
    for (int type : {11, 12, 13, 22, 23}) {
        SCOPED_TRACE(type);
        records.clear();
        ButtonSimulator sim(type);
        // The resolution decides how many readings fit: the types other than 11 use resolution 1
        // here and are expected to hold 4096, while type 12 at resolution 0 holds 8192 in
        // WrappedAndFullMemories.
        onewire::MissionSettings s = mission(600, false, type == 11 ? 0 : 1);
        // The levels enclose the simulated temperatures. Types 22 and 23 run from 60 to 60 + 19 *
        // 0.7 = 73.3 degrees, between 20 and 120; the others run from 10 to 23.3, between 2 or 5
        // and 30.
        s.temperatureAlarmHigh = type >= 22 ? 120 : 30;
        s.temperatureAlarmLow = type >= 22 ? 20 : (type == 13 ? 5 : 2);
        sim.startMissionAt(46000.25, s);
        sim.state().temperature = [type](int i) { return (type >= 22 ? 60.0 : 10.0) + (i % 20) * 0.7; };
        sim.takeSamples(100);
        const QVector<float> stored = sim.storedTemperatures();

        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, type);
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        ASSERT_TRUE(d.dataSet && d.trace);
        const iButton_Class& ds = *d.dataSet;
        EXPECT_EQ(ds.logger_type, type);
        EXPECT_EQ(ds.TypeString, modelName(type));
        EXPECT_EQ(ds.Serial_No, sim.state().serial);
        EXPECT_EQ(ds.Total_Samples_Since_New, 15100);
        EXPECT_DOUBLE_EQ(ds.Date_Of_Manufacture, 45000.0);
        EXPECT_DOUBLE_EQ(ds.Date_Of_Calibration, 45500.0);
        // Two text fields padded to 32 characters each, so the manifest is 64 characters long and
        // its trailing blanks are kept.
        EXPECT_EQ(ds.UserManifestText, QStringLiteral("Cold store 4").leftJustified(32) + QStringLiteral("Route B").leftJustified(32));
        ASSERT_EQ(ds.UserCal.count(), 1);
        // The collections of the data set count their items from 1, as the loops over Graph_Info
        // do too.
        EXPECT_EQ(ds.UserCal.item(1), (Button_User_Cal{0.25f, 1.0f, -1.5f, 1.02f, -1}));
        const iButton_Log_Params_Class& p = *ds.Log_Params;
        EXPECT_EQ(p.Memory_Size_In_Readings, type == 11 ? 2048 : 4096);
        EXPECT_DOUBLE_EQ(p.Sample_Rate, 600 / 86400.0);
        EXPECT_EQ(p.Readings, 100);
        EXPECT_FALSE(p.Roll_Over_Occured);
        EXPECT_FALSE(p.LoggerFull);
        EXPECT_DOUBLE_EQ(p.Issued_Time_Stamp, 46000.25);
        EXPECT_EQ(p.Delayed_Start_Secs, 600);
        // The first reading falls at the end of the 600 s delay and the hundredth 99 intervals
        // later: 600 + 99 * 600 = 60,000 s after programming. The tolerance of 1e-9 day is about
        // 0.09 ms.
        EXPECT_NEAR(p.Last_Reading, 46000.25 + 600 / 86400.0 + 99 * 600 / 86400.0, 1e-9);
        EXPECT_NEAR(p.Start_Time_Stamp, 46000.25 + 600 / 86400.0, 1e-9);
        EXPECT_EQ(ds.iButton_Temp_Channel->Resolution, type == 11 ? 0 : 1);
        EXPECT_EQ(ds.Graph_Info.count(), 4);
        QList<int> axes;
        for (int i = 1; i <= 4; ++i)
            axes.append(ds.Graph_Info.item(i).YaxisIndex);
        // The third channel shares axis 1 with the temperature. HumidityLoggerWithOneQuantity
        // shows the other layout, where each channel has an axis of its own.
        EXPECT_EQ(axes, (QList<int>{1, 2, 1, 3}));
        EXPECT_EQ(ds.HorzLine_Info.count(), 1);
        EXPECT_EQ(ds.HorzLine_Info.item(1).Horizontal_Line_A_Index, 2);

        const TraceRecord& tr = *d.trace;
        ASSERT_EQ(tr.XData.size(), 100);
        // Both start values lie far outside the simulated range, so the first reading replaces
        // them. The extremes are taken from the trace, not from the stored values, because the
        // alarm and the record are checked against the rounded readings.
        float maximum = -1e9f, minimum = 1e9f;
        for (int i = 0; i < 100; ++i) {
            EXPECT_FLOAT_EQ(tr.y(1)[i], q(stored[i], 100));
            EXPECT_NEAR(tr.XData[i], 46000.25 + (600 + i * 600) / 86400.0, 1e-9);
            maximum = std::max(maximum, tr.y(1)[i]);
            minimum = std::min(minimum, tr.y(1)[i]);
        }
        const Graph_Information& ch1 = ds.Graph_Info.item(1);
        // The comparisons are strict: a reading that equals a level raises no alarm.
        EXPECT_EQ(ch1.AlarmOccured, maximum > ch1.AlarmHi || minimum < ch1.AlarmLo);
        ASSERT_EQ(records.size(), 1);
        // The record holds the maximum rounded to two decimals, so the expected value is rounded
        // the same way before the comparison.
        EXPECT_FLOAT_EQ(records[0].temperatureMaximum, float(std::round(maximum * 100) / 100));
        EXPECT_EQ(records[0].missionCount, 100);
        EXPECT_EQ(records[0].familyCode, loggerTypeInfo(type)->oneWireFamily);
    }
}

TEST_F(ButtonDownloadTest, WrappedAndFullMemories)
{
    // The last four fields are expectations: the readings held, the two flags, and the seconds
    // from programming to the oldest reading still held, which grows as older samples are
    // overwritten.
    struct Case {
        int type, rate, samples;
        bool rollover;
        int resolution, readings;
        bool rolled, full;
        qint32 delay;
    };
    // In the third case 3000 samples in 2048 places overwrite 952, so the oldest held reading lies
    // 600 + 952 * 600 = 571,800 s after programming. The last case fills the memory exactly: it
    // counts as full but not as rolled over, and the delay stays at 600 s.
    const Case cases[] = {
        // 9000 samples in 8192: wrapped and full; the first held reading is sample 808.
        {12, 600, 9000, true, 0, 8192, true, true, 600 + 808 * 600},
        // Without rollover the button stops when full.
        {13, 600, 9000, false, 1, 4096, false, true, 600},
        {11, 600, 3000, true, 0, 2048, true, true, 600 + 952 * 600},
        {11, 600, 2048, false, 0, 2048, false, true, 600},
    };
    for (const Case& c : cases) {
        // The sample count is part of the number so that the two cases of type 11 can be told
        // apart: 1103000 and 1102048.
        SCOPED_TRACE(c.type * 100000 + c.samples);
        ButtonSimulator sim(c.type);
        sim.startMissionAt(46000.25, mission(c.rate, c.rollover, c.resolution));
        sim.takeSamples(c.samples);
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        const iButton_Log_Params_Class& p = *d.dataSet->Log_Params;
        EXPECT_EQ(p.Readings, c.readings);
        EXPECT_EQ(p.Roll_Over_Occured, c.rolled);
        EXPECT_EQ(p.LoggerFull, c.full);
        EXPECT_EQ(p.Delayed_Start_Secs, c.delay);
        // The walk back from the last reading adds up rounding: well under a millisecond.
        EXPECT_NEAR(d.trace->XData.first(), 46000.25 + c.delay / 86400.0, 1e-7);
        // After a wrap the simulator's first stored value is the oldest one still held, so this
        // also catches a trace that starts at the wrong place in the ring.
        EXPECT_FLOAT_EQ(d.trace->y(1).first(), q(sim.storedTemperatures().first(), 100));
    }
}

TEST_F(ButtonDownloadTest, FailedLogReadsAreRetriedThenReported)
{
    ButtonSimulator sim(12);
    sim.startMissionAt(46000.25, mission(600, false));
    sim.takeSamples(50);
    // Two failures leave the third try to succeed. The count of 3 below includes the failed reads.
    sim.faults().failLogReads = 2;
    ButtonDownload d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_EQ(d.trace->XData.size(), 50);
    EXPECT_EQ(sim.logReads(), 3);

    // Three failures use up the tries: the download then reports the general error and gives no
    // data set, rather than an empty one.
    sim.faults().failLogReads = 3;
    d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_EQ(d.error, QStringLiteral("Error obtaining logged data"));
    EXPECT_FALSE(d.dataSet);

    // Type 11 has to give up in the same way, with the same text.
    ButtonSimulator basic(11);
    basic.startMissionAt(46000.25, mission(600, false));
    basic.takeSamples(50);
    basic.faults().failLogReads = 3;
    d = downloadButton(basic, true, basic.state().serial, 11);
    EXPECT_EQ(d.error, QStringLiteral("Error obtaining logged data"));
    EXPECT_FALSE(d.dataSet);
}

TEST_F(ButtonDownloadTest, BigStepRetriesOnceAndRechecksTheSerial)
{
    ButtonSimulator sim(12);
    sim.startMissionAt(46000.25, mission(600, false));
    sim.takeSamples(40);
    // With one faulty attempt the jump at sample 20 is in the first log read and gone from the
    // second. The download must notice it, read again and keep the second result, hence two log
    // reads and the plain stored value at index 20.
    sim.faults().stepAtSample = 20;
    sim.faults().stepAttempts = 1;
    ButtonDownload d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_EQ(sim.logReads(), 2);
    EXPECT_FLOAT_EQ(d.trace->y(1)[20], q(sim.storedTemperatures()[20], 100));

    // The step stays: the second attempt keeps it.
    sim.faults().stepAttempts = 5;
    d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_TRUE(d.error.isEmpty());
    // storedTemperatures() gives the values without the fault, so the 60 degrees of the step are
    // added here. A step that is still there on the second read is taken as a real change of
    // temperature and is not an error.
    EXPECT_FLOAT_EQ(d.trace->y(1)[20], q(sim.storedTemperatures()[20] + 60, 100));

    // Another button on the adapter at the second attempt.
    const QString first = sim.state().serial;
    ButtonSimulator swap(12);
    swap.startMissionAt(46000.25, mission(600, false));
    swap.takeSamples(40);
    swap.faults().stepAtSample = 20;
    swap.faults().stepAttempts = 1;
    // The serial changes after the first log read. The step at sample 20 is needed as well,
    // because it is what brings about the second attempt, and with it the second look at the
    // serial.
    swap.faults().swapSerialAfterLogReads = 1;
    d = downloadButton(swap, true, first, 12);
    EXPECT_EQ(d.error, QStringLiteral("Device serial number mismatch"));
    EXPECT_FALSE(d.dataSet);
    // In the interface language.
    ButtonSimulator again(12);
    again.startMissionAt(46000.25, mission(600, false));
    again.takeSamples(40);
    again.faults().stepAtSample = 20;
    again.faults().stepAttempts = 1;
    again.faults().swapSerialAfterLogReads = 1;
    // The language outlives the download, so it is set back to English right after the call and
    // before the check, for the tests that follow.
    setCurrentLanguageOffset(kLanguageFrench);
    d = downloadButton(again, true, again.state().serial, 12);
    setCurrentLanguageOffset(kLanguageEnglish);
    EXPECT_EQ(d.error, QString::fromUtf8("Le num\xC3\xA9ro de s\xC3\xA9rie de l'appareil ne correspond pas"));
}

TEST_F(ButtonDownloadTest, ShortMissionsAndConfigurationOnly)
{
    // Too few readings is a message and not an error: the data set still comes back with its
    // configuration, but with a reading count of 0, no trace and no read record.
    ButtonSimulator sim(12);
    sim.startMissionAt(46000.25, mission(2, false));
    sim.takeSamples(5);   // 6 needed at 2 s
    ButtonDownload d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_EQ(d.message, Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("TOO_FEW_READINGS")));
    EXPECT_EQ(d.dataSet->Log_Params->Readings, 0);
    EXPECT_FALSE(d.trace);
    EXPECT_TRUE(records.isEmpty());

    // The button now holds 105 samples, yet a download of the configuration alone reports 0
    // readings. The log read count of 0 covers both downloads, so the short mission did not touch
    // the log either.
    sim.takeSamples(100);
    d = downloadButton(sim, false, sim.state().serial, 12);
    EXPECT_TRUE(d.error.isEmpty() && d.message.isEmpty());
    EXPECT_EQ(d.dataSet->Log_Params->Readings, 0);
    EXPECT_FALSE(d.trace);
    EXPECT_EQ(sim.logReads(), 0);
}

TEST_F(ButtonDownloadTest, FastReadingsDropTheNewest)
{
    // At 1 s five of 100 readings are dropped, at 45 s one, and at 60 s none. Six readings at 1 s
    // would leave one after dropping five, but two are kept.
    struct Case { int rate, readings, expected; };
    for (const Case c : {Case{1, 100, 95}, Case{45, 100, 99}, Case{60, 100, 100}, Case{1, 6, 2}}) {
        // The rate and the count together name the case: the two at 1 s give 1100 and 1006.
        SCOPED_TRACE(c.rate * 1000 + c.readings);
        ButtonSimulator sim(12);
        sim.startMissionAt(46000.25, mission(c.rate, false));
        sim.takeSamples(c.readings);
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, 12);
        EXPECT_EQ(d.dataSet->Log_Params->Readings, c.expected);
        EXPECT_EQ(d.trace->XData.size(), c.expected);
    }
}

// After the fast-reading trim, the last-reading time and every statistic describe the readings
// kept. Readings rise by one degree (and one %RH) a sample, so the dropped newest ones would be
// the highest: kept readings 0..m-1 have maximum base + m - 1 and mean base + (m - 1) / 2.
TEST_F(ButtonDownloadTest, FastReadingTrimLeavesTimesAndStatisticsOfTheKeptReadings)
{
    // The cases drop 5, 2 and 4 readings at intervals of 1, 20 and 5 s. The last one logs humidity
    // as well, so that both quantities are shown to be trimmed alike.
    struct Case { int type, rate, readings, kept; };
    for (const Case c : {Case{12, 1, 60, 55}, Case{22, 20, 50, 48}, Case{19, 5, 40, 36}}) {
        SCOPED_TRACE(c.type);
        records.clear();
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(c.rate, false);
        // For 55 kept readings the level is 75: the highest kept reading is 20 + 54 = 74, while
        // the newest dropped one is 79. An alarm evaluated before the trim would therefore show up
        // in the check on AlarmOccured below.
        s.temperatureAlarmHigh = 20.0f + c.kept;   // above every kept reading, below the dropped
        s.temperatureAlarmLow = 15;
        s.humidityLogging = c.type == 19;
        sim.state().temperature = [](int i) { return 20.0 + i; };
        sim.state().humidity = [](int i) { return 30.0 + i; };
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(c.readings);
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        const iButton_Log_Params_Class& p = *d.dataSet->Log_Params;
        // The first reading falls at the end of the delay, so the last kept one is kept - 1
        // intervals later. For 55 readings at 1 s that is 600 + 54 = 654 s after programming.
        const double last = 46000.25 + (600.0 + (c.kept - 1) * c.rate) / 86400.0;
        EXPECT_EQ(p.Readings, c.kept);
        ASSERT_EQ(d.trace->XData.size(), c.kept);
        EXPECT_NEAR(p.Last_Reading, last, 1e-9);
        EXPECT_NEAR(d.trace->XData.last(), last, 1e-9);
        EXPECT_NEAR(d.trace->XData.first(), 46000.25 + 600.0 / 86400.0, 1e-9);
        ASSERT_EQ(records.size(), 1);
        const ButtonReadRecord& r = records.front();
        EXPECT_NEAR(r.lastReading, last, 1e-9);
        EXPECT_FLOAT_EQ(r.temperatureMaximum, 20.0f + (c.kept - 1));
        EXPECT_FLOAT_EQ(r.temperatureMinimum, 20.0f);
        // For 55 kept readings from 20 to 74 the mean is 20 + 54 / 2 = 47. With the five dropped
        // ones it would be 49.5.
        EXPECT_FLOAT_EQ(r.temperatureMean, 20.0f + (c.kept - 1) / 2.0f);
        EXPECT_FALSE(d.dataSet->Graph_Info.item(1).AlarmOccured);
        if (c.type == 19) {
            // The stored humidity goes through the sensor's correction and back: within 0.1 %RH.
            EXPECT_NEAR(r.humidityMaximum, 30.0 + (c.kept - 1), 0.15);
            EXPECT_NEAR(r.humidityMean, 30.0 + (c.kept - 1) / 2.0, 0.15);
            EXPECT_EQ(d.trace->y(2).size(), c.kept);
        }
    }
}

TEST_F(ButtonDownloadTest, AlarmLevelsAreClampedToTheFamilyRange)
{
    struct Case { int type; float hi, lo, wantHi, wantLo; };
    // A level outside the range goes to its own end of it, not to the nearest: for type 13 a high
    // level of -5 becomes 125 and a low level of 130 becomes 0. Equal levels are pulled apart by
    // raising the high one, so 50 and 50 become 51 and 50.
    const Case cases[] = {
        {12, 50, 50, 51, 50}, {13, -5, 130, 125, 0}, {22, 200, 10, 140, 15}, {11, 90, -50, 85, -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(600, false);
        s.temperatureAlarmHigh = c.hi;
        s.temperatureAlarmLow = c.lo;
        sim.startMissionAt(46000.25, s);
        // The levels belong to the configuration, so no samples are taken and no readings are
        // asked for.
        const ButtonDownload d = downloadButton(sim, false, sim.state().serial, c.type);
        EXPECT_FLOAT_EQ(d.dataSet->iButton_Temp_Channel->Alarm_Hi, c.wantHi);
        EXPECT_FLOAT_EQ(d.dataSet->iButton_Temp_Channel->Alarm_Lo, c.wantLo);
        // The graph's copy of the level must be the corrected one too, because the alarm check
        // compares readings with it.
        EXPECT_FLOAT_EQ(d.dataSet->Graph_Info.item(1).AlarmHi, c.wantHi);
    }
}

TEST_F(ButtonDownloadTest, ReaderLogStopsAtTheFirstFailedOrEmptyEntry)
{
    ButtonSimulator sim(12);
    sim.startMissionAt(46000.25, mission(600, false));
    sim.takeSamples(20);
    // The trailing blanks are there on purpose: the name is expected back without them.
    sim.state().readerLog[0] = {QStringLiteral("Depot A   "), 45990.5};
    sim.state().readerLog[1] = {QStringLiteral("Depot B"), 45995.5};
    sim.state().readerLog[2] = {QStringLiteral("Depot C"), 45996.5};
    // The fault cuts the log after its second entry, so Depot C is missing from the result
    // although the button holds it. What was read before the failure is kept, and the download
    // itself does not fail.
    sim.faults().failReaderLogAt = 11;
    ButtonDownload d = downloadButton(sim, true, sim.state().serial, 12);
    ASSERT_EQ(d.dataSet->READERLOG.count(), 2);
    // Reader log entries are looked up by a text key that counts from 0, unlike the items of the
    // other collections, which count from 1.
    EXPECT_EQ(d.dataSet->READERLOG.item(QStringLiteral("0")), (ReaderLogClass{45990.5, QStringLiteral("Depot A")}));
    EXPECT_EQ(d.dataSet->READERLOG.item(QStringLiteral("1")).nName, QStringLiteral("Depot B"));

    // The fault is cleared first, so that the empty entry alone can end the log. A date of 0 marks
    // an entry as empty, and reading stops there even though the two entries after it still hold
    // dates.
    sim.faults().failReaderLogAt = 0;
    sim.state().readerLog[0].date = 0;
    d = downloadButton(sim, true, sim.state().serial, 12);
    EXPECT_EQ(d.dataSet->READERLOG.count(), 0);
}

TEST_F(ButtonDownloadTest, HumidityLoggerDerivesItsChannels)
{
    ButtonSimulator sim(19);
    onewire::MissionSettings s = mission(300, false);
    s.humidityLogging = true;
    s.humidityResolution = 1;
    s.humidityAlarmsEnabled = true;
    // Both levels lie outside what relative humidity can be; they are expected back as 100 and 0.
    s.humidityAlarmHigh = 120;
    s.humidityAlarmLow = -5;
    sim.startMissionAt(46000.25, s);
    sim.takeSamples(60);
    const QVector<float> temps = sim.storedTemperatures();
    const QVector<float> raw = sim.storedHumidities();
    const ButtonDownload d = downloadButton(sim, true, sim.state().serial, 19);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    const iButton_Class& ds = *d.dataSet;
    // With both quantities logged and the humidity at resolution 1 the button holds 2048 readings.
    // ALogBeyondTheMemoryIsRefusedAtOnce has 4096 without that resolution, and a single quantity
    // has 8192.
    EXPECT_EQ(ds.Log_Params->Memory_Size_In_Readings, 2048);
    EXPECT_EQ(ds.Log_Params->ParameterCount, 2);
    EXPECT_FLOAT_EQ(ds.iButton_RH_Channel->Alarm_Hi, 100);
    EXPECT_FLOAT_EQ(ds.iButton_RH_Channel->Alarm_Lo, 0);
    QList<int> axes;
    for (int i = 1; i <= 4; ++i) {
        axes.append(ds.Graph_Info.item(i).YaxisIndex);
        EXPECT_TRUE(ds.Graph_Info.item(i).ShowOnGraph);
    }
    EXPECT_EQ(axes, (QList<int>{1, 2, 1, 3}));
    ASSERT_EQ(ds.HorzLine_Info.count(), 3);
    EXPECT_EQ(ds.HorzLine_Info.item(3).GraphScale, 14);
    EXPECT_EQ(ds.HorzLine_Info.item(2).Horizontal_Line_A_Index, 4);

    const TraceRecord& tr = *d.trace;
    // Every seventh reading is checked, from 0 to 56. The order of the steps matters: the
    // temperature is rounded first, the humidity is corrected with that rounded temperature and
    // then rounded, and dew point and absolute humidity are worked out from the two rounded
    // values. Starting from unrounded values could end on a neighbouring step of the codec.
    for (int i = 0; i < 60; i += 7) {
        const float t = q(temps[i], 100);
        const float rh = q(ButtonSimulator::compensate(t, raw[i]), 8);
        EXPECT_FLOAT_EQ(tr.y(1)[i], t);
        EXPECT_FLOAT_EQ(tr.y(2)[i], rh);
        EXPECT_FLOAT_EQ(tr.y(3)[i], q(Dew_Point(t, rh), 101));
        EXPECT_FLOAT_EQ(tr.y(4)[i], q(Absolute_Humidity(t, rh), 102));
    }
    // Corrected humidity is near the true one (the model's correction round trip).
    EXPECT_NEAR(tr.y(2)[3], sim.state().humidity(3), 0.1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].humidityEnabled);
    EXPECT_EQ(records[0].temperatureCycles, 0);
}

TEST_F(ButtonDownloadTest, HumidityLoggerWithOneQuantity)
{
    // Humidity only: raw values as read, temperature statistics left unset, no temperature alarm.
    ButtonSimulator sim(19);
    // The same settings object serves both halves of the test, so the second half has to switch
    // both logging flags over.
    onewire::MissionSettings s = mission(600, false);
    s.temperatureLogging = false;
    s.humidityLogging = true;
    s.temperatureAlarmLow = 5;   // would fire on a fake 0 reading
    sim.startMissionAt(46000.25, s);
    sim.takeSamples(30);
    ButtonDownload d = downloadButton(sim, true, sim.state().serial, 19);
    ASSERT_TRUE(d.error.isEmpty());
    const iButton_Class& ds = *d.dataSet;
    EXPECT_EQ(ds.Log_Params->Memory_Size_In_Readings, 8192);
    EXPECT_FALSE(ds.Graph_Info.item(1).ShowOnGraph);
    EXPECT_TRUE(ds.Graph_Info.item(2).ShowOnGraph);
    EXPECT_FALSE(ds.Graph_Info.item(1).AlarmOccured);
    QList<int> axes;
    for (int i = 1; i <= 4; ++i)
        axes.append(ds.Graph_Info.item(i).YaxisIndex);
    // Without a temperature log the third channel no longer shares axis 1, and there are four
    // horizontal lines where the logger with both quantities has three.
    EXPECT_EQ(axes, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(ds.HorzLine_Info.count(), 4);
    // The correction needs a temperature for each reading. None was logged, so the stored humidity
    // is expected unchanged.
    EXPECT_FLOAT_EQ(d.trace->y(2)[4], sim.storedHumidities()[4]);
    // The temperature column holds a single element instead of 30, so code that walks the trace
    // must not assume columns of equal length.
    EXPECT_EQ(d.trace->y(1).size(), 1);
    ASSERT_EQ(records.size(), 1);
    // A maximum far below the minimum shows that no reading entered the statistics; a real reading
    // would have replaced both numbers.
    EXPECT_FLOAT_EQ(records[0].temperatureMaximum, -9999);
    EXPECT_FLOAT_EQ(records[0].temperatureMinimum, 9999);

    // Temperature only: no humidity log is read.
    ButtonSimulator t(19);
    s.temperatureLogging = true;
    s.humidityLogging = false;
    t.startMissionAt(46000.25, s);
    t.takeSamples(30);
    d = downloadButton(t, true, t.state().serial, 19);
    // One log read shows that the second log is left alone when humidity is not logged. With both
    // quantities a sound download needs two reads.
    EXPECT_EQ(t.logReads(), 1);
    EXPECT_EQ(d.dataSet->Log_Params->Memory_Size_In_Readings, 8192);
    EXPECT_TRUE(d.dataSet->Graph_Info.item(2).HIDE);
}

TEST_F(ButtonDownloadTest, HumidityLoggerWrapsWithBothLogs)
{
    ButtonSimulator sim(19);
    onewire::MissionSettings s = mission(600, true);
    s.humidityLogging = true;
    s.humidityResolution = 1;
    sim.startMissionAt(46000.25, s);
    sim.takeSamples(3000);   // 2048 held of each
    const ButtonDownload d = downloadButton(sim, true, sim.state().serial, 19);
    ASSERT_TRUE(d.error.isEmpty());
    const iButton_Log_Params_Class& p = *d.dataSet->Log_Params;
    EXPECT_EQ(p.Readings, 2048);
    EXPECT_TRUE(p.Roll_Over_Occured);
    EXPECT_FALSE(p.LoggerFull);   // the count is above the memory, not equal to it
    // Of 3000 samples the oldest 952 are gone, so the delay grows from 600 to 600 + 952 * 600 =
    // 571,800 s.
    EXPECT_EQ(p.Delayed_Start_Secs, 600 + 952 * 600);
    EXPECT_NEAR(d.trace->XData.first(), 46000.25 + (600 + 952 * 600) / 86400.0, 1e-7);
    // The wrap does not move the newest reading: it stays 2999 intervals after the first sample,
    // whatever part of the log has been overwritten.
    EXPECT_NEAR(p.Last_Reading, 46000.25 + (600 + 2999 * 600) / 86400.0, 1e-9);
    EXPECT_EQ(d.trace->y(4).size(), 2048);
    EXPECT_FLOAT_EQ(d.trace->y(1).first(), q(sim.storedTemperatures().first(), 100));
}

TEST_F(ButtonDownloadTest, HumidityCountMismatchFailsAfterThreeTries)
{
    ButtonSimulator sim(19);
    onewire::MissionSettings s = mission(600, false);
    s.humidityLogging = true;
    sim.startMissionAt(46000.25, s);
    sim.takeSamples(30);
    // The humidity log now gives 29 readings where the mission counted 30. The temperature log is
    // sound, so it takes a check of the second log to find this.
    sim.faults().humidityCountOffset = -1;
    const ButtonDownload d = downloadButton(sim, true, sim.state().serial, 19);
    EXPECT_EQ(d.error, QStringLiteral("Error obtaining logged data"));
    EXPECT_FALSE(d.dataSet);
    // Three tries, each reading the temperature log and then the humidity log again, make six
    // reads.
    EXPECT_EQ(sim.logReads(), 6);
}

// The download reads the mission's count once, from the mission state, and checks each log
// against it: a log read that counts otherwise (none where the mission state said 40) fails the
// read after its tries, with the reason, and never gives readings without their trace.
TEST_F(ButtonDownloadTest, ALogThatDisagreesWithTheCountFailsTheRead)
{
    struct Case {
        int type;
        bool humidity;
        int logReads;
    };
    // The last field is the number of log reads for three tries: one read a try with a single
    // quantity, two with humidity.
    for (const Case c : {Case{11, false, 3}, Case{12, false, 3}, Case{19, true, 6}}) {
        SCOPED_TRACE(c.type);
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(600, false);
        s.humidityLogging = c.humidity;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(40);
        // The logs claim to hold nothing, while the mission state goes on saying 40.
        sim.faults().logCountOverride = 0;
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        // The text gives the counted number first and the delivered one second, below the general
        // error.
        EXPECT_EQ(d.error, QStringLiteral("Error obtaining logged data\r\n\r\n") + readingsNotAsCountedText(40, 0));
        EXPECT_FALSE(d.dataSet);
        EXPECT_FALSE(d.trace);
        EXPECT_EQ(sim.logReads(), c.logReads);
    }
}

// A log of more values than the button's memory holds is not its log: refused at once with
// what the memory holds, whatever the button counts.
TEST_F(ButtonDownloadTest, ALogBeyondTheMemoryIsRefusedAtOnce)
{
    struct Case {
        int type;
        bool humidity;
        int memory;
    };
    // The memory sizes belong to resolution 0, which mission() sets by default. Type 19 logs two
    // quantities and so holds half of what type 12 does.
    for (const Case c : {Case{11, false, 2048}, Case{12, false, 8192}, Case{19, true, 4096}}) {
        SCOPED_TRACE(c.type);
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(600, true);
        s.humidityLogging = c.humidity;
        sim.startMissionAt(46000.25, s);
        // The sample counts below are built on this size, so a wrong entry in the table has to
        // stop the test here.
        ASSERT_EQ(sim.memorySize(), c.memory);
        sim.takeSamples(c.memory + 952);
        // The log hands over 952 values more than fit: 3000 for type 11, 9144 for type 12 and 5048
        // for type 19.
        sim.faults().heldBeyondMemory = 952;
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        EXPECT_EQ(d.error, readingsBeyondMemoryText(c.type, c.memory + 952, c.memory));
        EXPECT_FALSE(d.dataSet);
        // No tries are repeated, unlike with a wrong count: one log read, or two where the
        // humidity log is read as well.
        EXPECT_EQ(sim.logReads(), c.humidity ? 2 : 1);
    }
}

// The start delay and the roll-over correction come from the button's own numbers: a sum the
// data set's 32-bit seconds cannot hold (a 16,777,215-minute delay and two billion samples at
// 255 minutes, or a delay past 2^31 seconds) fails the read with the reason, in both variants;
// the largest delay that fits is kept to the second.
TEST_F(ButtonDownloadTest, StartDelaysBeyondTheDataSetFailTheRead)
{
    struct Case {
        int type, delayMinutes, rate, samples;
        bool rollover, fits;
    };
    // The limit is 2,147,483,647 s. A delay of 40,000,000 minutes is 2,400,000,000 s and exceeds
    // it with no roll-over at all. In the first three cases the delay alone, 1,006,632,900 s,
    // would fit, and it is the overwritten samples at 15,300 s each that exceed it.
    const Case cases[] = {
        {12, 16777215, 15300, 2000000000, true, false},
        {11, 16777215, 15300, 2000000000, true, false},
        {19, 16777215, 15300, 2000000000, true, false},
        {12, 40000000, 600, 100, false, false},
        {19, 40000000, 600, 100, false, false},
        {12, 16777215, 60, 10000, true, true},
    };
    const QString text = Language_Text(QStringLiteral("READ_BUTTON"), QStringLiteral("START_DELAY_OUT_OF_RANGE"));
    // The message is split at its placeholder, so that the text around the number can be checked
    // without repeating how the number is written. The size check then shows that something longer
    // than the two characters of the placeholder was put in.
    const QString before = text.section(QStringLiteral("%1"), 0, 0);
    const QString after = text.section(QStringLiteral("%1"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.samples);
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(c.rate, c.rollover);
        s.startDelayMinutes = c.delayMinutes;
        s.humidityLogging = c.type == 19;
        sim.startMissionAt(46000.25, s);
        sim.takeSamples(c.samples);
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        if (c.fits) {
            ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
            // 1,006,632,900 s of delay and 1808 overwritten samples at 60 s, which is 108,480 s,
            // make 1,006,741,380 s.
            EXPECT_EQ(d.dataSet->Log_Params->Delayed_Start_Secs, 16777215 * 60 + (10000 - 8192) * 60);
            continue;
        }
        EXPECT_TRUE(d.error.startsWith(before) && d.error.endsWith(after) && d.error.size() > text.size())
            << d.error.toStdString();
        EXPECT_FALSE(d.dataSet);
    }
}

// A button's clock gives any date: a download whose readings or reader log the data file
// cannot hold fails the read, naming the first such time, in every variant; one whose newest
// reading is the last second the file holds is kept.
TEST_F(ButtonDownloadTest, TimesTheDataFileCannotHoldFailTheRead)
{
    const double y2068 = oledate::fromMoment(QDate(2068, 6, 1), QTime(0, 0));
    const double y1931 = oledate::fromMoment(QDate(1931, 6, 1), QTime(0, 0));
    // With its 10-minute delay, the 40th reading at 600 s falls on the file's last second.
    const double lastFits = lastStorableSampleTime() - (10 + 39 * 10) / 1440.0;
    enum class Named { Nothing, OldestReading, NewestReading, ReaderLogDate };
    struct Case {
        int type;
        double programmed;
        double readerLogDate;   // 0: no entry
        Named named;
    };
    // The fifth and sixth cases lie one second apart on either side of the limit. In the sixth the
    // oldest reading still fits, so the newest is the one named. The last two use a sound mission
    // and test the reader log's own limit, which reaches further than that of the readings: June
    // 2072 is accepted there, while readings of 2068 are refused.
    const Case cases[] = {
        {11, y2068, 0, Named::OldestReading},
        {12, y2068, 0, Named::OldestReading},
        {19, y2068, 0, Named::OldestReading},
        {12, y1931, 0, Named::OldestReading},
        {12, lastFits, 0, Named::Nothing},
        {12, lastFits + 1.0 / 86400, 0, Named::NewestReading},
        {12, 46000.25, oledate::fromMoment(QDate(2073, 6, 1), QTime(0, 0)), Named::ReaderLogDate},
        {12, 46000.25, oledate::fromMoment(QDate(2072, 6, 1), QTime(0, 0)), Named::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("type %1, programmed %2").arg(c.type).arg(c.programmed, 0, 'f', 6).toStdString());
        ButtonSimulator sim(c.type);
        onewire::MissionSettings s = mission(600, false);
        s.humidityLogging = c.type == 19;
        sim.startMissionAt(c.programmed, s);
        sim.takeSamples(40);
        if (c.readerLogDate != 0)
            sim.state().readerLog[0] = {QStringLiteral("Depot A"), c.readerLogDate};
        const ButtonDownload d = downloadButton(sim, true, sim.state().serial, c.type);
        // The expected text is built from the start time the simulator reports, so it names the
        // same moment that the download was given.
        const double oldest = sim.missionState().startTime;
        switch (c.named) {
        case Named::Nothing:
            ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
            ASSERT_TRUE(d.trace);
            // The data file's own encoder has the last word: a download that was let through must
            // also be one that can be written.
            EXPECT_TRUE(encodeXData(d.trace->XData));
            // This continues the loop over the cases and so skips the two checks after the switch,
            // which hold for refused downloads.
            continue;
        case Named::OldestReading:
            EXPECT_EQ(d.error, timeBeyondFileText(oldest, firstStorableSampleTime(), lastStorableSampleTime()));
            break;
        case Named::NewestReading:
            // The newest of 40 readings lies 39 intervals of 10 minutes, or 390 minutes, after the
            // oldest.
            EXPECT_EQ(d.error,
                      timeBeyondFileText(oldest + 390 / 1440.0, firstStorableSampleTime(), lastStorableSampleTime()));
            break;
        case Named::ReaderLogDate:
            EXPECT_EQ(d.error, timeBeyondFileText(c.readerLogDate, firstStorableReaderLogDate(), lastStorableReaderLogDate()));
            break;
        }
        EXPECT_FALSE(d.dataSet);
        EXPECT_FALSE(d.trace);
    }
}

TEST_F(ButtonDownloadTest, BadCalibrationFallsBackToTheNeutralRecord)
{
    ButtonSimulator sim(12);
    sim.startMissionAt(46000.25, mission(600, false));
    sim.faults().badCalibrationReads = 2;   // the third read is sound
    ButtonDownload d = downloadButton(sim, false, sim.state().serial, 12);
    // Checksum_Good is -1 for a sound record and 0 for the neutral one.
    EXPECT_EQ(d.dataSet->UserCal.item(1).Checksum_Good, -1);
    sim.state().calibrationCorrupt = true;
    d = downloadButton(sim, false, sim.state().serial, 12);
    // The corruption is in the button's state and not a fault that passes, so reading again does
    // not help. The record then carries 0 and 1 for both points, and its last field tells it from
    // a real calibration.
    EXPECT_EQ(d.dataSet->UserCal.item(1), (Button_User_Cal{0, 1, 0, 1, 0}));
}

// A stand-in for a backend that cannot read the mission's sample count, for the reason given.
class UncountedMission final : public onewire::OneWireLogger {
public:
    // The simulator is borrowed and must outlive this object. Its identity, pages and settings are
    // passed through, so a download gets as far as the count before anything goes wrong.
    explicit UncountedMission(ButtonSimulator& sim) : m_sim(sim) {}
    // Set by the test before a download; lastFailure() hands it on as the reason.
    onewire::CallFailure failure = onewire::CallFailure::None;
    onewire::CallFailure lastFailure() const override { return failure; }
    void setAdapter(int t, int p) override { m_sim.setAdapter(t, p); }
    int setUpAdapter() override { return m_sim.setUpAdapter(); }
    void closeSession() override {}
    QString controlVersion() const override { return {}; }
    QString driverVersion() const override { return {}; }
    QString lastError() const override { return QStringLiteral("mission/samples: not available"); }
    void selectDevice() override {}
    bool deviceReady() override { return true; }
    QString serialNumber() override { return m_sim.serialNumber(); }
    int familyCode() override { return m_sim.familyCode(); }
    bool adapterWithoutDevice() override { return false; }
    bool isMakersLogger() override { return true; }
    std::optional<QByteArray> readPage(int page) override { return m_sim.readPage(page); }
    bool writePage(int, const QByteArray&) override { return false; }
    // No calibration comes this way, so the sound one that the test expects at its end has to come
    // from the pages, which are passed through to the simulator.
    std::optional<onewire::UserCalibration> userCalibration() override { return std::nullopt; }
    bool setUserCalibration(const onewire::UserCalibration&) override { return false; }
    onewire::MissionState missionState() override
    {
        // Starts from the simulator's real state and changes two things: the count becomes 0 and
        // the state is marked incomplete. That mark is what tells a count that could not be read
        // from a mission with too few readings.
        onewire::MissionState m = m_sim.missionState();
        m.missionSampleCount = 0;
        m.complete = false;
        return m;
    }
    onewire::MissionSettings missionSettings() override { return m_sim.missionSettings(); }
    bool setMissionSettings(const onewire::MissionSettings&) override { return false; }
    bool stopMission() override { return false; }
    bool clearMemory() override { return false; }
    bool startMission() override { return false; }
    std::optional<bool> canDo(onewire::IssueStep, int, int) override { return false; }
    // The log reads fail as well, so no readings could be had by going round the missing count.
    onewire::LogRead readTemperatureLog(const QString&) override { return {onewire::kLogReadFailed, {}}; }
    onewire::LogRead readBasicLog(const QString&) override { return {onewire::kBasicLogReadFailed, {}}; }
    onewire::LogRead readHumidityLog() override { return {onewire::kLogReadFailed, {}}; }
    float compensateHumidity(float, float h) override { return h; }
    std::optional<onewire::ReaderLogEntry> readReaderLogEntry(int) override { return std::nullopt; }
    std::optional<float> storableAlarmValue(double) override { return std::nullopt; }

private:
    ButtonSimulator& m_sim;
};

// The failure says, in the interface language, what the backend could tell of why: an adapter
// that offers no log of the type, one that did not answer, or nothing more.
TEST_F(ButtonDownloadTest, AMissionTheAdapterCannotCountIsAnErrorNotTooFewReadings)
{
    ButtonSimulator sim(19);
    UncountedMission logger(sim);
    using F = onewire::CallFailure;
    // In the German text the literal is split after the escape of its umlaut, because the f that
    // follows is a hexadecimal digit and would be read as part of the escape.
    const struct {
        int language;
        F failure;
        const char* text;
    } cases[] = {
        {kLanguageEnglish, F::None, "Error obtaining logged data"},
        {kLanguageEnglish, F::NotOffered,
         "Error obtaining logged data\r\n\r\nThis 1-Wire adapter cannot read the readings of a QM24TH logger, so they "
         "cannot be downloaded through it. They stay on the logger, which was left as it was."},
        {kLanguageDutch, F::NotOffered,
         "Fout bij het ophalen van de geregistreerde gegevens\r\n\r\nDeze 1-Wire-adapter kan de metingen van een "
         "QM24TH-logger niet lezen, dus ze kunnen er niet mee worden gedownload. Ze blijven in de logger, die is "
         "gelaten zoals hij was."},
        {kLanguageGerman, F::NoAnswer,
         "Fehler beim Abrufen der aufgezeichneten Daten\r\n\r\nDer 1-Wire-Adapter oder der Logger darauf hat nicht "
         "geantwortet. Pr\xC3\xBC" "fen Sie, ob der Logger auf dem Adapter liegt und der Adapter angeschlossen ist, "
         "und versuchen Sie es erneut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The language has to be set before the download, since the error text is put together
        // during the call.
        setCurrentLanguageOffset(c.language);
        logger.failure = c.failure;
        const ButtonDownload d = downloadButton(logger, true, sim.state().serial, 19);
        EXPECT_EQ(d.error, QString::fromUtf8(c.text));
        EXPECT_FALSE(d.dataSet);
    }
    // The checks in the loop do not leave the test when they fail, so this line is reached and
    // later tests get English back.
    setCurrentLanguageOffset(kLanguageEnglish);
    ButtonDownload d;
    // The configuration alone still reads.
    d = downloadButton(logger, false, sim.state().serial, 19);
    // The backend still reports the failure of the last case, but a configuration download does
    // not need the sample count and must not trip over it.
    EXPECT_TRUE(d.error.isEmpty());
    EXPECT_EQ(d.dataSet->UserCal.item(1).Checksum_Good, -1);
}

TEST(ButtonPages, DatesAndTexts)
{
    // Button dates are seconds, turned into days by dividing by 86,400.
    EXPECT_DOUBLE_EQ(Bytes_To_Button_Date(test::buttonDatePage(45000.5), 0), 45000.5);
    // The four bytes are read as an unsigned number: the highest value gives about 49,710 days and
    // not a negative date.
    EXPECT_DOUBLE_EQ(Bytes_To_Button_Date(QByteArray::fromHex("FFFFFFFF"), 0), 4294967295.0 / 86400.0);
    // Three bytes are one too few for a date, and the result is 0 instead of a read past the end.
    EXPECT_DOUBLE_EQ(Bytes_To_Button_Date(QByteArray(3, '\1'), 0), 0);
    // The text is taken as Latin-1, so the byte FF becomes one character; as UTF-8 it would be
    // invalid.
    EXPECT_EQ(Bytes_To_Button_Text(QByteArray("AB\xFF", 3)), QString::fromLatin1("AB\xFF"));
}

} // namespace
} // namespace kalvix::button
