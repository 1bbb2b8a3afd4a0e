/*
 * Drives the download of a network logger against a simulated bus and checks the records,
 * readings, data set, log lines and refusals that come back. The fixture plugs in one simulated
 * logger under a fixed clock; a test adjusts that logger, starts a mission in the past and calls
 * the download through the bus or through a control that alters the dump. Expected values are
 * worked out from the simulator's own curves, apart from the program's scaling. The last two tests
 * leave the fixture: one decodes hand-made arrays directly, the other runs the command's entry,
 * which works on process-wide collections and settings that it must set up and put back.
 */
#include "network/netlogger/network_download.h"

#include "datafiles/codecs/column_codecs.h"

#include "platform/netlogger/reading_codec.h"
#include "shell/download_refusals.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/netlogger_sim/in_process_network_logger.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace kalvix;
using namespace kalvix::network;
using namespace kalvix::test;

namespace {

// Times are day counts, so a minute is 1/1440 of a day.
constexpr double kMinute = 1.0 / 1440.0;
const QString kSerial = QStringLiteral("QM9-0001");

// Each test gets a fresh bus with one plugged logger, and hooks that collect the log lines and
// progress steps for later comparison.
class NetworkDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus and the download settings share one fixed moment, so the newest reading of a
        // logging logger can be compared with kBusNow almost exactly.
        bus.setClock([] { return kBusNow; });
        bus.plug(makeSimLogger(kSerial));
        settings.now = kBusNow;
        hooks.log = [this](const QString& line) { logLines << line; };
        hooks.progress = [this](qint32 p) { progress << p; };
    }
    // Gives the logger inside the bus itself, so changes made through it are seen by the next
    // download. The pointer is not checked: the serial must be plugged in.
    SimNetLogger& logger() { return *bus.logger(kSerial); }
    // Starts a mission of sample 10 s x store 6 (a reading a minute) that many minutes ago.
    void logFor(int minutes, qint32 logSize = 43000, bool wrap = false)
    {
        // The setup is written before the mission starts. The reading at the start counts too, so
        // n minutes give n + 1 readings: 1440 give 1441, and 0 give one. The default size leaves
        // room for the longest mission used with it.
        logger().setup.logSize = logSize;
        logger().setup.wrapWhenFull = wrap;
        bus.startMission(kSerial, kBusNow - minutes * kMinute);
    }
    // With dump false only the configuration is read, and the result carries a data set but no
    // trace.
    NetworkDownloadResult download(bool dump = true)
    {
        return downloadNetworkLogger(control, kSerial, dump, settings, hooks);
    }

    SimulatedNetworkBus bus;
    // Built on the bus, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    InProcessNetworkLogger control{bus};
    DataSetSettings settings;
    NetworkDownloadHooks hooks;
    QStringList logLines;
    QList<qint32> progress;
};

// The bus's dump, altered on its way to the program as a logger that does not behave may send it.
class AlteredDump final : public InProcessNetworkLogger {
public:
    using InProcessNetworkLogger::InProcessNetworkLogger;
    // The real dump runs first and fills the arrays and the info; alter then changes them in
    // place, before the download sees them. The status is passed on unchanged.
    qint32 Net_Dump_Log(const QString& s, NetworkLogArrays& a, NetworkLogInfo& i) override
    {
        const qint32 st = InProcessNetworkLogger::Net_Dump_Log(s, a, i);
        if (alter)
            alter(a, i);
        return st;
    }
    // May be left empty, in which case the dump goes through as the bus made it.
    std::function<void(NetworkLogArrays&, NetworkLogInfo&)> alter;
};

// The value a channel's reading should come back as: the logger's curve at the reading's
// time, quantised by the logger's converter, decoded, and for a scaled input spread over its
// engineering range (computed here, not by the program's scaling).
double expectedValue(const SimNetLogger& l, int ch, double t)
{
    const double v = simChannelValue(l, ch, t);
    // CH9 is a plain count: it is rounded and held within 0..65535, and does not go through the
    // codec.
    if (ch == 9)
        return std::clamp(double(std::lround(v)), 0.0, 65535.0);
    // CH1 and CH3 keep type 6, and CH2 and CH4 take type 8. From CH5 on, the type and
    // linearisation come from the logger's arrays, where CH5 is at index 0 and CH8 at index 3.
    int type = 6, lin = 0;
    if (ch == 2 || ch == 4)
        type = 8;
    if (ch >= 5) {
        type = l.channels.inputType.at(size_t(ch - 5));
        lin = l.channels.linearisation.at(size_t(ch - 5));
    }
    // Encoding and decoding again gives the value the same rounding as the logger's converter, so
    // the tolerance need not allow for it. Both results are dereferenced unchecked, which requires
    // types the codec knows.
    const double decoded = *netlogger::Decode_Reading(*netlogger::Encode_Reading(float(v), type, lin), type, lin);
    // Only a scaled linear 4 to 20 input on CH5 is spread. A decoded 12 gives (12 - 4) / 16 = 0.5,
    // the middle of the engineering range.
    if (ch == 5 && l.channels.scalingEnabled.at(0) && type == 3 && lin == 0)
        return l.channels.engLow.at(0)
               + (l.channels.engHigh.at(0) - l.channels.engLow.at(0)) * (decoded - 4.0) / 16.0;
    return decoded;
}

TEST_F(NetworkDownload, LoggingLoggerReadingsFieldByField)
{
    logFor(1440);   // one day: 1441 readings
    const NetworkDownloadResult r = download();
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(r.trace && r.dataSet);
    const TraceRecord& t = *r.trace;
    ASSERT_EQ(t.XData.size(), 1441);
    EXPECT_EQ(t.Trace_Serial_No, kSerial);
    // Times step back a minute at a time from the newest reading, which is now.
    EXPECT_NEAR(t.XData.last(), kBusNow, 1e-9);
    // The tolerance of 1e-7 day is about 9 ms, looser than the one for the newest reading but far
    // below the one-minute step.
    EXPECT_NEAR(t.XData.first(), kBusNow - 1440 * kMinute, 1e-7);
    EXPECT_NEAR(t.XData[700] - t.XData[699], kMinute, 1e-9);
    for (int ch = 1; ch <= 9; ++ch) {
        ASSERT_EQ(t.y(ch).size(), 1441) << ch;
        // Both ends and a reading in the middle are compared. Each expected value is taken at the
        // trace's own time, so values shifted against their times show up as differences.
        for (int i : {0, 1, 700, 1440})
            EXPECT_NEAR(t.y(ch)[i], expectedValue(logger(), ch, t.XData[i]), 2e-3) << "CH" << ch << " reading " << i;
    }
    EXPECT_EQ(r.dataSet->Log_Params->Readings, 1441);
    // The whole list is compared, so a missing, repeated or extra step fails. The steps go from 80
    // straight to 100.
    EXPECT_EQ(progress, (QList<qint32>{0, 10, 20, 30, 40, 50, 60, 70, 80, 100}));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Read all QM9000 Configuration OK. Device = QM9000. Version = QM9K 01.18")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Dumped QM9000 Log sucessfully. Device = QM9000. Version = QM9K 01.18")));
}

TEST_F(NetworkDownload, TheDataSetFromTheRecords)
{
    logFor(60);
    // States stand in channel order, so the two entries of 4 are CH1 and CH5. They come back as
    // bits 0 and 4 of Alarm_Flags, and as AlarmOccured on those two channels.
    logger().alarmStates = {4, 0, 0, 0, 4, 0, 0, 0};
    logger().channels.alarmEnabled.fill(true);
    logger().userManifest = QStringLiteral("  Cold store  ");
    logger().hardware.lowBattery = -1;
    logger().hardware.onboardAdc = false;   // the expansion ADC counts only with the on-board one
    logger().calibration.calibrationDate = 45000;
    // Index 8 is channel 9, which the data set files under the key 9.
    logger().userCal.offset.at(8) = 2.5f;
    const NetworkDownloadResult r = download(false);
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(r.trace);
    const QM9000_Class& ds = *r.dataSet;
    EXPECT_EQ(ds.Serial_No, kSerial);
    EXPECT_EQ(ds.logger_type, 18);
    EXPECT_EQ(ds.TypeString, QStringLiteral("QM9000"));
    EXPECT_EQ(ds.SoftwareVersion, QStringLiteral("QM9K 01.18"));
    EXPECT_EQ(ds.Date_Of_Calibration, 45000);
    EXPECT_EQ(ds.Date_Of_Manufacture, kBusNow);
    EXPECT_EQ(ds.UserManifestText, QStringLiteral("Cold store"));
    EXPECT_TRUE(ds.Low_Battery);
    EXPECT_FALSE(ds.OnBoardADC_Fitted);
    EXPECT_FALSE(ds.ExpansionADC_Fitted);
    EXPECT_TRUE(ds.dB_Supports_Horizontal_Lines);
    EXPECT_EQ(ds.Location, QStringLiteral("Laboratory"));
    EXPECT_FLOAT_EQ(ds.USER_CALIBRATION.item(QStringLiteral("9")).offset, 2.5f);
    // The logger holds 61 readings by now, but none is counted when the dump is left out.
    EXPECT_EQ(ds.Log_Params->Readings, 0);   // configuration only
    EXPECT_EQ(ds.Log_Params->Alarm_Flags, 0b10001);
    EXPECT_EQ(ds.Log_Params->Sample_Rate, 10);
    EXPECT_EQ(ds.Log_Params->StoreMultiplier, 6);
    EXPECT_EQ(ds.Log_Params->System_State, kStateLogging);

    // Graph_Info: fixed rows for CH1-4, the universal inputs by their type, CH9 a count.
    struct Row {
        int scale;
        int type;
        int lin;
        const char* units;
        int axis;
        const char* descriptor;
    };
    // Channels of equal scale share an axis, and axes are numbered in the order their scales first
    // appear: scale 0 takes axis 1, 1 takes 2, 8 takes 3, 2 takes 4 and 7 takes 5. CH3 and CH7
    // therefore fall back on axis 1.
    const Row rows[] = {
        {0, 6, 11, "?", 1, "Room"},      {1, 8, 0, "?", 2, "Room RH"},   {0, 6, 11, "?", 1, "Outside"},
        {1, 8, 0, "?", 2, "Outside RH"}, {8, 3, 0, "%", 3, "Flow"},      {2, 0, 0, "V", 4, "Level"},
        {0, 4, 9, "\u00B0C", 1, "Oven RTD"}, {0, 7, 2, "\u00B0C", 1, "Kiln TC"}, {7, 99, 0, "?", 5, "Pulses"},
    };
    ASSERT_EQ(ds.Graph_Info.count(), 9);
    for (int ch = 1; ch <= 9; ++ch) {
        const Graph_Information& g = ds.Graph_Info.item(channelKey(ch));
        const Row& w = rows[ch - 1];
        EXPECT_EQ(g.GraphScale, w.scale) << ch;
        EXPECT_EQ(g.InputType, w.type) << ch;
        EXPECT_EQ(g.lin, w.lin) << ch;
        // Read as UTF-8 because of the degree sign in the temperature units.
        EXPECT_EQ(g.Custom_Units, QString::fromUtf8(w.units)) << ch;
        EXPECT_EQ(g.YaxisIndex, w.axis) << ch;
        EXPECT_EQ(g.Descriptor, QString::fromUtf8(w.descriptor)) << ch;
        EXPECT_TRUE(g.ShowOnGraph);
        EXPECT_EQ(g.AlarmOccured, ch == 1 || ch == 5) << ch;
    }
    EXPECT_FLOAT_EQ(ds.Graph_Info.item(QStringLiteral("CH9")).AlarmHi, 1000);
    // CH9 comes back with its alarm off, although the enabled flags above were all filled with
    // true.
    EXPECT_FALSE(ds.Graph_Info.item(QStringLiteral("CH9")).AlarmsEnabled);
    // One pair of reference lines per axis, indices 2j and 2j + 1, each axis's scale.
    ASSERT_EQ(ds.HorzLine_Info.count(), 5);
    // The scales in axis order, matching the numbering in the rows above. The settings enable no
    // reference line here, so each axis holds the marker for no line.
    const int axisScales[] = {0, 1, 8, 2, 7};
    for (int j = 1; j <= 5; ++j) {
        const Horizontal_Lines& h = ds.HorzLine_Info.item(j);
        EXPECT_EQ(h.YaxisIndex, j);
        EXPECT_EQ(h.Horizontal_Line_A_Index, 2 * j);
        EXPECT_EQ(h.Horizontal_Line_B_Index, 2 * j + 1);
        EXPECT_EQ(h.GraphScale, axisScales[j - 1]) << j;
        EXPECT_FLOAT_EQ(h.Horizontal_Line_A_Value, kNoHorizontalLine);
        EXPECT_EQ(h.Horizontal_Line_A_Color, 198);
    }
}

TEST_F(NetworkDownload, TemperatureAxesTakeTheConfiguredReferenceLines)
{
    logFor(10);
    settings.horLineAEnabled = true;
    // The value is rounded to two decimals on its way into the data set: 37.456 becomes 37.46.
    settings.horLineAValue = 37.456f;
    // Blanks are trimmed before the comment is judged, so two spaces count as no comment.
    settings.horLineAComment = QStringLiteral("  ");
    settings.horLineBEnabled = true;
    settings.horLineBValue = 2;
    settings.horLineBComment = QStringLiteral(" Low ");
    const NetworkDownloadResult r = download(false);
    const Horizontal_Lines& t = r.dataSet->HorzLine_Info.item(1);
    EXPECT_TRUE(t.Horizontal_Line_A_Show_On_Graph);
    EXPECT_FLOAT_EQ(t.Horizontal_Line_A_Value, 37.46f);
    EXPECT_TRUE(t.Horizontal_Line_A_Show_Values_In_Comment);   // no comment: the value is shown
    EXPECT_EQ(t.Horizontal_Line_B_Comment, QStringLiteral("Low"));
    EXPECT_FALSE(t.Horizontal_Line_B_Show_Values_In_Comment);
    EXPECT_FALSE(r.dataSet->HorzLine_Info.item(2).Horizontal_Line_A_Show_On_Graph);   // humidity axis
}

TEST_F(NetworkDownload, FullAndWrappedMemories)
{
    // Full: 600 readings held, the logger stopped taking more 2 days ago.
    logFor(3000, 600, false);
    NetworkDownloadResult r = download();
    ASSERT_EQ(r.status, 0);
    // The simulated logger reports the full state by itself once its 600 readings are in, without
    // the test setting it.
    EXPECT_EQ(r.records.status.systemState, kStateFull);
    EXPECT_TRUE(r.records.status.full);
    ASSERT_EQ(r.trace->XData.size(), 600);
    // The first reading is at minute 0, so the 600th is at minute 599, which is 2401 minutes
    // before now. Times must count back from that last reading and not from the moment of the
    // download.
    EXPECT_NEAR(r.trace->XData.last(), kBusNow - 3000 * kMinute + 599 * kMinute, 1e-7);
    EXPECT_FALSE(logLines.contains(QStringLiteral("FIFO: Memory Wrap occured")));

    // Wrapped: still logging, the memory holds the newest 600 of 1441.
    logLines.clear();
    logFor(1440, 600, true);
    r = download();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.records.status.systemState, kStateLogging);
    ASSERT_EQ(r.trace->XData.size(), 600);
    EXPECT_NEAR(r.trace->XData.last(), kBusNow, 1e-9);
    EXPECT_NEAR(r.trace->XData.first(), kBusNow - 599 * kMinute, 1e-7);
    // The first value has to be the oldest reading still held, 599 minutes old. Data left in the
    // memory's wrapped order would put another reading here.
    EXPECT_NEAR(r.trace->y(1).first(), expectedValue(logger(), 1, r.trace->XData.first()), 2e-3);
    EXPECT_TRUE(logLines.contains(QStringLiteral("FIFO: Memory Wrap occured")));
}

// With every channel off the readings are times only: no download. The configuration still
// reads, with one axis of the default scale.
TEST_F(NetworkDownload, NoEnabledChannelIsNoDownloadAndConfiguresOneDefaultAxis)
{
    logFor(30);
    // The mission itself is sound and no call fails; the refusal comes only from there being no
    // channel to show.
    logger().channels.enabled.fill(false);
    NetworkDownloadResult r = download();
    EXPECT_EQ(r.status, kStatusUnexpected);
    EXPECT_EQ(r.error, noChannelLoggedText());
    EXPECT_FALSE(r.trace || r.dataSet);
    r = download(false);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.dataSet->HorzLine_Info.count(), 1);
    EXPECT_EQ(r.dataSet->HorzLine_Info.item(1).GraphScale, 0);
    // No channel belongs to the default axis: the index is 0, while axes are numbered from 1.
    EXPECT_EQ(r.dataSet->Graph_Info.item(1).YaxisIndex, 0);
}

// A dump of fewer readings than a graph takes is refused at the read, nothing of it kept; its
// words say what the logger waits for and when, as far as its status tells.
TEST_F(NetworkDownload, ADumpOfFewerThanTwoReadingsIsRefusedSayingWhatTheLoggerWaitsFor)
{
    using Reason = TooFewReadings::Reason;
    const double inAnHour = kBusNow + 60 * kMinute;
    // Each case prepares the logger in its own way and names the reason expected, with the moment
    // the logger waits for, or 0 where no time can be told.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::optional<Reason> reason;   // nullopt: downloaded
        double due;
    } cases[] = {
        {"waiting for its delayed start",
         [=, this] { bus.startMission(kSerial, inAnHour); }, Reason::DelayedStart, inAnHour},
        {"waiting for its trigger",
         [this] {
             // A logger waiting for its trigger has no start time yet, so no due time can be
             // given.
             logger().state = kStateTrigger;
             logger().startTime = 0;
         },
         Reason::Trigger, 0},
        {"one reading, logging", [this] { logFor(0); }, Reason::NextReading, kBusNow + kMinute},
        {"one reading, stopped",
         [this] {
             logFor(0);
             // Put to rest with one reading held, the logger will take no more, so there is
             // nothing to wait for.
             logger().state = kStateNap;
             logger().frozenReadings = 1;
         },
         Reason::NotLogging, 0},
        {"two readings", [this] { logFor(1); }, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh logger for each case, so that a state or frozen count set by the one before does
        // not carry over.
        bus.plug(makeSimLogger(kSerial));
        c.prepare();
        const NetworkDownloadResult r = download();
        // Two readings are the least that is accepted, so this case must come through as a normal
        // download.
        if (!c.reason) {
            ASSERT_EQ(r.status, kStatusOk) << r.error.toStdString();
            EXPECT_FALSE(r.refused);
            EXPECT_EQ(r.trace->XData.size(), 2);
            EXPECT_EQ(r.dataSet->Log_Params->Readings, 2);
            continue;
        }
        EXPECT_EQ(r.status, kStatusUnexpected);
        EXPECT_TRUE(r.refused);
        EXPECT_FALSE(r.dataSet);
        EXPECT_FALSE(r.trace);
        ASSERT_TRUE(r.tooFew);
        EXPECT_EQ(r.tooFew->reason, *c.reason);
        // The tolerance of 1e-6 day is just under a tenth of a second.
        EXPECT_NEAR(r.tooFew->due, c.due, 1e-6);
        EXPECT_EQ(r.tooFew->waiting(), *c.reason != Reason::NotLogging);
        EXPECT_EQ(r.error, tooFewReadingsWords(*r.tooFew));
    }
    // The wording follows the reason: a delayed start has its own text, while a next reading
    // extends the plain text for too few readings with the time.
    EXPECT_EQ(tooFewReadingsWords({Reason::DelayedStart, inAnHour}), waitingForStartText(inAnHour));
    EXPECT_EQ(tooFewReadingsWords({Reason::NextReading, inAnHour}), tooFewReadingsText(inAnHour));
    EXPECT_TRUE(tooFewReadingsText(inAnHour).startsWith(tooFewReadingsText()));
}

TEST_F(NetworkDownload, DefaultChannelSettingsByStateAndFirmware)
{
    struct Case {
        qint32 state;
        const char* version;
        bool defaults;
    };
    // Among these cases the defaults replace the logger's settings for a new logger at 01.18 and
    // for a resting one at 01.17. The same states with the versions exchanged keep what the logger
    // holds, as does a logging one.
    const Case cases[] = {{kStateNew, "QM9K 01.18", true},  {kStateNap, "QM9K 01.17", true},
                          {kStateNew, "QM9K 01.17", false}, {kStateNap, "QM9K 01.18", false},
                          {kStateLogging, "QM9K 01.05", false}};
    for (const Case& c : cases) {
        logger().state = c.state;
        logger().versionBytes = c.version;
        // The default rate is 10, so 30 tells the logger's own setting from the default.
        logger().setup.sampleSeconds = 30;
        // Index 1 is CH6. The four 0xFF characters stand for units never written.
        logger().channels.scaledUnits.at(1) = QString(4, QChar(0xFF));
        logger().userManifest = QStringLiteral("kept");
        const NetworkDownloadResult r = download(false);
        ASSERT_EQ(r.status, 0) << c.version;
        const QM9000_Class& ds = *r.dataSet;
        EXPECT_EQ(ds.Log_Params->Sample_Rate, c.defaults ? 10 : 30) << c.state << c.version;
        EXPECT_EQ(ds.Log_Params->ScanRate, c.defaults ? 8 : 8);
        const UniversalInputClass& ch8 = ds.Universal_Input.item(QStringLiteral("8"));
        EXPECT_EQ(ch8.Scaling_Enabled, c.defaults) << c.state << c.version;
        EXPECT_EQ(ch8.ipType, c.defaults ? 4 : 7);
        EXPECT_EQ(ds.Temp_Hum_Input.item(QStringLiteral("1")).ID_String, c.defaults ? "CH1" : "Room");
        EXPECT_EQ(ds.Temp_Hum_Input.item(QStringLiteral("2")).Alarm_Hi, c.defaults ? 95 : 95);
        // Four unwritten bytes read as "?".
        EXPECT_EQ(ds.Universal_Input.item(QStringLiteral("6")).Scaled_Units, QStringLiteral("?"));
        // A never-issued logger has no manifests.
        EXPECT_EQ(ds.UserManifestText, c.state == kStateNew ? QString() : QStringLiteral("kept"));
        // Reached only by the resting logger at 01.18. CH5 then carries its channel name in place
        // of its own, while CH6 keeps the name the logger holds.
        if (!c.defaults && c.state == kStateNap) {
            EXPECT_EQ(ds.Universal_Input.item(QStringLiteral("5")).ID_String, QStringLiteral("CH5"));
            EXPECT_EQ(ds.Universal_Input.item(QStringLiteral("6")).ID_String, QStringLiteral("Level"));
        }
    }
}

// A dump that claims more readings than a QM9000 holds (the type's 129,000, whatever the
// logger says of its own memory), its arrays as long as the claim; a dump whose channels hold
// other counts than it claims; readings with every channel off (16,777,216 of times only): none
// is a download, nothing is built, and the user is told why.
TEST_F(NetworkDownload, ADumpTheOpenWouldRefuseIsRefusedAtTheRead)
{
    struct Case {
        const char* name;
        qint32 count;
        qint32 arraysShort;
        bool channelsOff;
        QString refusal;
    };
    // The last two cases fix the order of the checks: with every channel off, a count beyond the
    // type's memory is refused for its size, and only a count within it for the missing channels.
    // An empty refusal marks the one case that must be downloaded, although its logger is set to
    // hold just 600.
    const Case cases[] = {
        {"the type's memory, beyond the logger's own log size", 129000, 0, false, {}},
        {"one past the type's memory", 129001, 0, false, readingsBeyondMemoryText(18, 129001, 129000)},
        {"a count its arrays do not hold", 31, -1, false, readingsNotAsCountedText(31, 30)},
        {"a count below its arrays", 30, 1, false, readingsNotAsCountedText(30, 31)},
        {"every channel off", 16777216, 0, true, readingsBeyondMemoryText(18, 16777216, 129000)},
        {"every channel off, a count in the memory", 5000, 0, true, noChannelLoggedText()},
    };
    logFor(30, 600);
    AlteredDump altered(bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger().channels.enabled.fill(!c.channelsOff);
        // The case is captured by reference, which holds because the download runs within the same
        // turn of the loop. Arrays that are empty stay empty, so a channel without readings does
        // not gain any.
        altered.alter = [&c](NetworkLogArrays& a, NetworkLogInfo& i) {
            i.count = c.count;
            // The arrays hold arraysShort readings more than the count.
            for (QVector<qint32>& raw : a.raw)
                if (!raw.isEmpty())
                    raw.resize(c.count + c.arraysShort);
        };
        logLines.clear();
        const NetworkDownloadResult r = downloadNetworkLogger(altered, kSerial, true, settings, hooks);
        EXPECT_EQ(r.status, c.refusal.isEmpty() ? kStatusOk : kStatusUnexpected);
        EXPECT_EQ(r.error, c.refusal);
        EXPECT_EQ(r.trace.has_value(), c.refusal.isEmpty());
        EXPECT_EQ(r.dataSet.has_value(), c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            // The readings added by the resize are zeros. They decode like others, so the trace
            // has the full claimed length.
            EXPECT_EQ(r.trace->XData.size(), c.count);
        }
    }
}

// The logger's clock gives the dump's newest time, and the times step back from it: a dump
// with a time the data file cannot hold is refused at the read, naming the first such time.
TEST_F(NetworkDownload, ReadingTimesTheDataFileCannotHoldAreRefusedAtTheRead)
{
    const double first = firstStorableSampleTime(), last = lastStorableSampleTime(), second = 1.0 / 86400;
    const double y2070 = oledate::fromMoment(QDate(2070, 1, 1), QTime(0, 0));
    struct Case {
        const char* name;
        double newest;
        QString refusal;
    };
    // The 31 readings span 30 minutes, and the refusal names the earliest time that does not fit.
    // With the newest in 2070 that is the oldest reading, 30 minutes before; with the newest one
    // second past the end, only the newest itself is out. A time that is not a number is named as
    // it is.
    const Case cases[] = {
        {"a newest time of 1 Jan 2070", y2070, timeBeyondFileText(y2070 - 30 * kMinute, first, last)},
        {"the newest reading on the file's last second", last, {}},
        {"the newest reading a second later", last + second, timeBeyondFileText(last + second, first, last)},
        {"the oldest reading a second before the file's first", first + 30 * kMinute - second,
         timeBeyondFileText(first - second, first, last)},
        {"no time at all", std::nan(""), timeBeyondFileText(std::nan(""), first, last)},
    };
    logFor(30);
    AlteredDump dated(bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the newest time is replaced. The download works out the others from it, so this one
        // value moves the whole series.
        dated.alter = [&c](NetworkLogArrays&, NetworkLogInfo& i) { i.newestTime = c.newest; };
        const NetworkDownloadResult r = downloadNetworkLogger(dated, kSerial, true, settings, hooks);
        EXPECT_EQ(r.status, c.refusal.isEmpty() ? kStatusOk : kStatusUnexpected);
        EXPECT_EQ(r.error, c.refusal);
        EXPECT_EQ(r.trace.has_value(), c.refusal.isEmpty());
        EXPECT_EQ(r.dataSet.has_value(), c.refusal.isEmpty());
    }
}

TEST_F(NetworkDownload, FailuresStopTheReadsAndBuildNothing)
{
    struct Case {
        const char* op;
        qint32 status;
        const char* logged;
    };
    // The logged line shows how far the reads came: device and version stand as ERROR until each
    // has been read. The status returned is the one from the failed call, unchanged.
    const Case cases[] = {
        {"Net_Read_Type", 2, "failed to read all QM9000 Configuration. Device = ERROR. Version = ERROR"},
        {"Net_Read_Version", 19, "failed to read all QM9000 Configuration. Device = QM9000. Version = ERROR"},
        {"Net_Read_Log_Setup", 19, "failed to read all QM9000 Configuration. Device = QM9000. Version = QM9K 01.18"},
        {"Net_Read_Owner_Manifest", 7, "failed to read all QM9000 Configuration. Device = QM9000. Version = QM9K 01.18"},
        {"Net_Dump_Log", 19, "Failed to download QM9000 Log. Device = QM9000. Version = QM9K 01.18"},
    };
    logFor(100);
    for (const Case& c : cases) {
        logLines.clear();
        // The fault is used up by one call. The next case relies on that, since its earlier reads
        // must succeed again before its own one fails.
        bus.injectFault(kSerial, QLatin1String(c.op), c.status);
        const NetworkDownloadResult r = download();
        EXPECT_EQ(r.status, c.status) << c.op;
        EXPECT_FALSE(r.dataSet) << c.op;
        EXPECT_FALSE(r.trace) << c.op;
        EXPECT_TRUE(logLines.contains(QLatin1String(c.logged))) << c.op << "\n" << logLines.join('\n').toStdString();
    }
    // A failure before the dump skips it, and says so.
    logLines.clear();
    // The status is read before the dump, so this fault means the dump is never asked for, yet the
    // log still reports the download as failed.
    bus.injectFault(kSerial, QStringLiteral("Net_Read_Status"), 19);
    download();
    EXPECT_TRUE(logLines.contains(QStringLiteral("Failed to download QM9000 Log. Device = QM9000. Version = QM9K 01.18")));
}

TEST_F(NetworkDownload, DeviceListClosedGivesTwoWithoutAnyCall)
{
    hooks.deviceListOpen = [] { return false; };
    bus.injectFault(QString(), QString(), 99, -1);   // any call would fail with 99
    const NetworkDownloadResult r = download();
    // A result of 2 instead of 99 proves that no call reached the bus. The flag tells this apart
    // from a logger call that itself returned 2.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.deviceListClosed);
}

TEST(NetworkDumpDecode, AShortOrUndecodableDumpIsAnErrorNotZeros)
{
    // Only the channel records of a simulated logger are needed; the arrays are made by hand and
    // no bus takes part.
    NetworkChannelRecord c = makeSimLogger(QStringLiteral("X")).channels;
    NetworkLogSetupRecord setup;
    setup.sampleSeconds = 10;
    setup.storeMultiplier = 1;
    NetworkLogArrays a;
    for (int ch = 1; ch <= 9; ++ch)
        a.channel(ch) = QVector<qint32>(5, 1000);
    // One channel a single reading short is enough to refuse the whole dump.
    a.channel(7).resize(4);
    DecodedDump d = decodeNetworkDump(QStringLiteral("X"), c, setup, a, {5, 46000});
    EXPECT_FALSE(d.trace);
    EXPECT_EQ(d.error, readingsNotAsCountedText(5, 4));

    // The length is put right before the type is spoiled, so each step has just one thing wrong
    // with it.
    a.channel(7).resize(5);
    c.inputType.at(1) = 42;   // CH6: an input type the codec does not know
    d = decodeNetworkDump(QStringLiteral("X"), c, setup, a, {5, 46000});
    EXPECT_FALSE(d.trace);
    EXPECT_TRUE(d.error.contains(QStringLiteral("CH6")));

    c.inputType.at(1) = 0;
    d = decodeNetworkDump(QStringLiteral("X"), c, setup, a, {5, 46000});
    ASSERT_TRUE(d.trace);
    // Five readings have four steps between them, 10 s x 1 each, so the first is 40 s before the
    // newest time.
    EXPECT_NEAR(d.trace->XData.first(), 46000 - 40.0 / 86400, 1e-9);
}

// The command's entry: the data set becomes the only item of Logger_Collection, the readings
// element 0 of Trace_Data; failures leave Trace_Data as it was.
TEST(DownloadNetworkLoggerEntry, FillsTheCollectionsAndWarnsOfOverdueCalibration)
{
    TempDataRoot root;
    // The warning is compared with texts looked up from the language files, so these have to be
    // installed first.
    Install_Language_Files();
    FakeClock clock(QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
    ScriptedPrompts prompts;
    SimulatedNetworkBus bus;
    const double now = oledate::fromDateTime(clock.now());
    bus.setClock([now] { return now; });
    SimNetLogger l = makeSimLogger(kSerial);
    // At 400 days the calibration is older than the interval of 12 set below, which is what brings
    // up the warning.
    l.calibration.calibrationDate = now - 400;   // over a year ago
    bus.plug(l);
    bus.startMission(kSerial, now - 10 * kMinute);
    InProcessNetworkLogger control(bus);
    // The process keeps a pointer to this local control, so it has to be cleared before the test
    // ends.
    setNetworkControl(&control);
    appConfig().Cal_Interval = 12;
    // Set to true beforehand, so that finding it false afterwards shows the download changed it.
    // The old item in the collection serves the same purpose.
    appConfig().Data_From_File = true;
    Logger_Collection().clear();
    Logger_Collection().add(QM9000_Class{}, QStringLiteral("old"));

    EXPECT_EQ(Download_Network_Logger(kSerial, true), 0);
    EXPECT_EQ(Device_Status(), 0);
    ASSERT_EQ(Logger_Collection().count(), 1);
    EXPECT_TRUE(Logger_Collection().contains(kSerial));
    ASSERT_EQ(Trace_Data().size(), 1u);
    // Ten minutes at one reading a minute, with the one at the start, make 11.
    EXPECT_EQ(Trace_Data()[0].XData.size(), 11);
    EXPECT_FALSE(appConfig().Data_From_File);
    EXPECT_EQ(TAG_SETUP.logger_type, 18);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].icon, PromptIcon::Information);
    // The logger it is about is named.
    EXPECT_TRUE(prompts.messages()[0].text.startsWith(Language_Text("CALIBRATION_WARNINGS", "OVERDUE")));
    EXPECT_TRUE(prompts.messages()[0].text.endsWith("\n\n" + Language_Text("MULTI_GRAPH", "SERIAL") + ' ' + kSerial));

    // A failed read: no message, nothing in the collection, the readings kept.
    bus.injectFault(kSerial, QStringLiteral("Net_Read_Hardware"), 19);
    EXPECT_EQ(Download_Network_Logger(kSerial, true), 19);
    EXPECT_EQ(Device_Status(), 19);
    // A failure still empties the collection, so the data set of the earlier download is gone
    // while its 11 readings stay in Trace_Data.
    EXPECT_TRUE(Logger_Collection().isEmpty());
    EXPECT_EQ(Trace_Data()[0].XData.size(), 11);
    EXPECT_EQ(prompts.messages().size(), 1);

    // The control, the interval and the collections outlive the test, so they are put back for
    // whatever runs next.
    setNetworkControl(nullptr);
    appConfig().Cal_Interval = 0;
    Release_Logger_Collections();
}

} // namespace
