/*
 * Runs the issue of a button logger, which stops its mission, clears it, programs it and starts it
 * again, and checks what the button, the user and the device history are left with. The usual path
 * is: readButton starts a simulated mission and reads it into the shared Logger_Collection,
 * request builds what the dialog would hold, and issue passes both to Issue_Button_Logger. The
 * tests then look at the simulator's state, the progress lines and the history file. The order
 * matters: the issue works on a logger already read, and an answer to the owner question has to be
 * queued before the issue asks it. One test replaces the simulator with a fake owserver, to drive
 * the real 1-Wire backend.
 */
#include "support/fake_clock.h"
#include "support/onewire_sim/button_simulator.h"
#include "support/owserver_sim/fake_owserver.h"
#include "support/scripted_prompts.h"
#include "support/temp_data_root.h"

#include "datafiles/model/logger_collection.h"
#include "platform/onewire/owfs_logger.h"
#include "platform/profile/ini_file.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "tagloggers/button/button_issue.h"
#include "tagloggers/button/button_read.h"
#include "tagloggers/button/button_seams.h"
#include "tagloggers/history/device_history.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kalvix::button {
namespace {

using test::ButtonSimulator;

// Googletest builds a new fixture for each test, so these members start fresh there, but not
// between the rows of a table inside one test. Rows that share a test therefore clear lines, or
// remove the history file, where an earlier row could be mistaken for their own result.
class ButtonIssueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Install_Language_Files();
        appConfig() = App_Config{};
        appConfig().OneWire_Adapter = 6;
        appConfig().OneWire_Port = 1;
        // The seams and the logger collection are reached through functions and outlive the
        // fixture, so they are reset before and after each test. Otherwise a replaced seam or a
        // leftover logger would carry over into the next one.
        buttonSeams() = ButtonSeams{};
        Logger_Collection().clear();
    }
    void TearDown() override
    {
        buttonSeams() = ButtonSeams{};
        Logger_Collection().clear();
    }

    // A button of the type with a running mission, read as the issue dialog reads it.
    void readButton(int type)
    {
        // Each call builds a new simulator, so faults and state set on the previous one are gone.
        // References into the old sim->state() must not be kept across a call.
        sim = std::make_unique<ButtonSimulator>(type);
        sim->startMissionAt(46000.25, sim->missionSettings());
        // The 30 samples give the mission a count other than 0, which is how later checks tell a
        // cleared button from one that was not cleared.
        sim->takeSamples(30);
        // ASSERT_ macros return from the function they stand in, which is why this helper returns
        // void. They end the helper, not the test that called it.
        ASSERT_EQ(readButtonLogger(*sim, false), QString());
        ASSERT_FALSE(Logger_Collection().isEmpty());
    }
    // The dialog as the read filled it, with a 10-minute rate.
    ButtonIssueRequest request(int type) const
    {
        ButtonIssueRequest r;
        r.sampleRateText = QStringLiteral("10 Minutes");
        // The list item carries the interval in seconds after the asterisk. Type 11 goes by the
        // index instead: position 9 is the tenth entry, (9 + 1) * 60 = 600 seconds. Text, item and
        // index must agree, so that one request suits each type.
        r.sampleRateItem = QStringLiteral("10 Minutes                                  *600");
        r.sampleRateIndex = 9;
        r.stopWhenFull = false;
        r.lowAlarmText = QStringLiteral("2.0");
        r.highAlarmText = QStringLiteral("30.0");
        r.lowResolution = false;
        // Type 11 is asked for without start on alarm, and the table of issued settings expects
        // false for it alone.
        r.startOnAlarm = type != 11;
        r.humidityChannel = type == 19;
        r.lowHumidityAlarmText = QStringLiteral("20");
        r.highHumidityAlarmText = QStringLiteral("80");
        // The current values are the dialog's labels and the new ones its edit boxes. Equal texts
        // mean that the user edited nothing, so a test that wants a temperature calibration
        // written must make a pair differ.
        r.currentTemperatureGain = r.newTemperatureGain = QStringLiteral("1");
        r.currentTemperatureOffset = r.newTemperatureOffset = QStringLiteral("0.25");
        r.currentHumidityGain = r.newHumidityGain = QStringLiteral("1.02");
        r.currentHumidityOffset = r.newHumidityOffset = QStringLiteral("-1.5");
        r.manifest0 = QStringLiteral("Freezer 2");
        r.manifest1 = QStringLiteral("Ward 7");
        return r;
    }
    // Issues the simulated button and returns the message for the user, which is empty on success.
    // Progress is appended to lines and never cleared here, so a caller that counts lines over
    // several issues has to clear them itself.
    QString issue(const ButtonIssueRequest& r)
    {
        ButtonIssueContext ctx;
        ctx.progressLine = [this](const QString& l) { lines << l; };
        ctx.askOwnerManifest = [this]() -> std::optional<QString> { return ownerTyped; };
        return Issue_Button_Logger(*sim, r, ctx);
    }
    // Looks up one value in the button's history file, which is found by serial and family. The
    // serial is taken from the simulator at the time of the call. A "?" comes back where nothing
    // was recorded.
    QString history(int family, const QString& section, const char* key)
    {
        return Read_Ini_String(history::RMA_Model_Folder(family) + history::RMA_File_Name(sim->state().serial, family),
                               section, QLatin1String(key));
    }

    // Members are destroyed in reverse order, so the data root outlives the simulator, the clock
    // and the prompts declared after it.
    test::TempDataRoot root;
    test::ScriptedPrompts prompts;
    // With a fake clock the history's STAMP can be compared with a fixed date, and a delayed start
    // can be set an exact number of seconds ahead.
    test::FakeClock clock;
    std::unique_ptr<ButtonSimulator> sim;
    QStringList lines;
    // The answer given when the issue asks for the owner's text. Empty stands for a user who
    // agreed to enter an owner but then typed nothing.
    std::optional<QString> ownerTyped;
};

TEST_F(ButtonIssueTest, EveryTypeIsIssuedAndReadsBack)
{
    struct Case { int type; int family; qint32 rate; int resolution; bool startOnAlarm; float low, high; };
    // The expected values differ from the request where the type has its own rule. The request
    // asks for a low alarm of 2, which types 22 and 23 store as 15, and for lowResolution false,
    // which still gives resolution 0 on type 11.
    const Case cases[] = {
        {11, 0, 600, 0, false, 2, 30},  // the basic button: rate by list position, low resolution
        {12, 1, 600, 1, true, 2, 30},
        {13, 2, 600, 1, true, 2, 30},   // family 2: alarms from 0
        {19, 9, 600, 1, true, 2, 30},
        {22, 10, 600, 1, true, 15, 30}, // families 10/11: the low alarm raised to 15
        {23, 11, 600, 1, true, 15, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        readButton(c.type);
        // Cleared for each type, since the checks below search the whole list and look at its last
        // entry. Lines from the previous type would satisfy them.
        lines.clear();
        prompts.answer(PromptResult::No);   // the owner manifest question of a blank page
        ASSERT_EQ(issue(request(c.type)), QString());
        // An issue empties the collection, whether it succeeds or fails. A logger must be read
        // again before anything is looked up in it or issued.
        EXPECT_TRUE(Logger_Collection().isEmpty());

        const test::ButtonSimState& s = sim->state();
        EXPECT_TRUE(s.running);
        EXPECT_EQ(s.missionSamples, 0);
        // Clearing the mission sets its own sample count to 0 but leaves the count since new
        // alone. The same 15030 is expected under DALLAS in the history.
        EXPECT_EQ(s.samplesSinceNew, 15030);
        EXPECT_EQ(s.settings.sampleRateSeconds, c.rate);
        EXPECT_EQ(s.settings.temperatureResolution, c.resolution);
        EXPECT_EQ(s.settings.startOnAlarm, c.startOnAlarm);
        // The request has stopWhenFull false, which comes out as rollover enabled. It sets no
        // delayedStart, so the delay is 0 minutes.
        EXPECT_TRUE(s.settings.rolloverEnabled);
        EXPECT_TRUE(s.settings.temperatureAlarmsEnabled);
        EXPECT_EQ(s.settings.startDelayMinutes, 0);
        EXPECT_FLOAT_EQ(s.settings.temperatureAlarmLow, c.low);
        EXPECT_FLOAT_EQ(s.settings.temperatureAlarmHigh, c.high);
        EXPECT_EQ(s.settings.humidityLogging, c.type == 19);
        if (c.type == 19) {
            EXPECT_FLOAT_EQ(s.settings.humidityAlarmLow, 20);
            EXPECT_FLOAT_EQ(s.settings.humidityAlarmHigh, 80);
        }
        // Nothing edited, a sound record: the calibration is left as it was.
        EXPECT_FLOAT_EQ(s.calibration.temperatureOffset, 0.25f);
        // Page 3 holds the owner manifest. The question was answered No, so the page gets the
        // standard text of resource 212 rather than staying blank.
        EXPECT_EQ(s.pages[3], buttonPageBytes(resText(212).trimmed()));
        EXPECT_TRUE(lines.contains(resText(1460)));
        EXPECT_TRUE(lines.contains(resText(1464)));
        EXPECT_TRUE(lines.contains(resText(1474)));
        // The lines above need only be present, in whatever order, but this one must close the
        // progress report.
        EXPECT_EQ(lines.last(), resText(1071));

        // Read back as the next read sees it.
        ASSERT_EQ(readButtonLogger(*sim, false), QString());
        const auto& ds = std::get<iButton_Class>(Logger_Collection().item(1));
        // The user manifest is two fields of 32 characters, manifest0 and then manifest1. Page
        // text is padded with spaces on the left, hence the trimming of each half.
        EXPECT_EQ(ds.UserManifestText.left(32).trimmed(), QStringLiteral("Freezer 2"));
        EXPECT_EQ(ds.UserManifestText.mid(32).trimmed(), QStringLiteral("Ward 7"));
        EXPECT_EQ(ds.OwnerManifestText, resText(212).trimmed());

        // The history of the issue.
        EXPECT_EQ(history(c.family, QStringLiteral("LAST_UPDATE"), "TYPE"), QStringLiteral("ISSUE"));
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "SAMPLERATE"), QString::number(c.rate));
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "MEM_MODE"), QStringLiteral("1"));
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "RESOLUTION"), QString::number(c.resolution));
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "STARTonAlarm"), c.startOnAlarm ? "1" : "0");
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "DALLAS"), QStringLiteral("15030"));
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "STAMP"), QStringLiteral("2026-12-14 10:00:00"));
        EXPECT_EQ(history(c.family, QStringLiteral("LAST_UPDATE"), "DOM"), QStringLiteral("2023-03-15"));
        // Only the humidity logger records this key. For the other types the lookup gives "?",
        // meaning not stored, rather than "0".
        EXPECT_EQ(history(c.family, QStringLiteral("ISSUE_HISTORY1"), "RH_ENABLED"), c.type == 19 ? "1" : "?");
    }
}

// Checks the interval calculation alone, without a button. Type 11 counts list positions in
// minutes: index 254 gives 255 * 60 = 15300 seconds, even with an empty item. The other types take
// the seconds after the asterisk.
TEST_F(ButtonIssueTest, SampleIntervalsByType)
{
    struct Case { int type; const char* text; const char* item; int index; bool limit; qint32 want; };
    // "Disabled", in either letter case, gives the longest interval: 15300 seconds on type 11 and
    // 86400 on the others shown, which is also where 2 days (172800) is cut off. An interval that
    // is too short becomes 120 seconds on types 12 and 22, while type 19 goes to its minimum: 2
    // seconds, or 30 with the limit on.
    const Case cases[] = {
        {11, "Disabled", "Disabled", 255, false, 15300},
        {11, "1 Minute", "1 Minute *60", 0, false, 60},
        {11, "255 Minutes", "", 254, false, 15300},
        {12, "Disabled", "Disabled", 20, false, 86400},
        {19, "DISABLED", "Disabled", 20, false, 86400},
        {12, "1 Second", "1 Second *1", 0, false, 120},   // family 1's minimum is 2 s
        {13, "1 Second", "1 Second *1", 0, false, 1},
        {22, "1 Second", "1 Second *1", 0, true, 120},    // fast rates limited to 30 s
        {19, "1 Second", "1 Second *1", 0, false, 2},     // the humidity logger takes its minimum
        {19, "10 Seconds", "10 Seconds *10", 0, true, 30},
        {23, "2 Days", "2 Days *172800", 0, false, 86400},
        {13, "1 Hour", "1 Hour   *3600", 0, false, 3600},
    };
    for (const Case& c : cases) {
        ButtonIssueRequest r;
        r.sampleRateText = QLatin1String(c.text);
        r.sampleRateItem = QLatin1String(c.item);
        r.sampleRateIndex = c.index;
        r.limitFastRates = c.limit;
        // EXPECT rather than ASSERT, so a wrong row does not hide the rows after it. The streamed
        // type and text say which row it was.
        EXPECT_EQ(issueSampleInterval(c.type, r), c.want) << c.type << " " << c.text;
    }
}

// An offset in degrees F is only scaled, 1.8 / 1.8 = 1, whereas an alarm level also has 32 taken
// off, (35.6 - 32) / 1.8 = 2. Treating the offset as a level would give (1.8 - 32) / 1.8, about
// -16.8.
TEST_F(ButtonIssueTest, CalibrationInEitherScale)
{
    struct Case {
        const char* name; int type; bool fahrenheit; bool corrupt;
        const char* labelOffset; const char* newOffset; const char* newGain;
        float wantOffset, wantGain;
    };
    // The halves used here, 0.125, 0.375 and 0.625, are exact in binary, so they are true ties:
    // 12.5 hundredths goes to 12, 37.5 to 38 and 62.5 to 62. The simulated button starts with
    // offset 0.25 and gain 1, which is what unedited values keep.
    const Case cases[] = {
        // An offset is a difference: 1.8 degrees F is 1 degree C, never -16.8.
        {"F offset edited", 12, true, false, "0.45", "1.8", "1", 1.0f, 1.0f},
        {"C offset edited", 12, false, false, "0.25", "-0.5", "1", -0.5f, 1.0f},
        // A zero offset shows as 0 in degrees F and, unedited, is not written.
        {"F unedited", 13, true, false, "0.45", "0.45", "1", 0.25f, 1.0f},
        {"basic gain edited", 11, false, false, "0.25", "0.25", "1.05", 0.25f, 1.05f},
        // Offsets to two decimals, halves to the even neighbour.
        {"half down to even", 12, false, false, "0.25", "0.125", "1", 0.12f, 1.0f},
        {"half up to even", 12, false, false, "0.25", "-0.375", "1", -0.38f, 1.0f},
        {"negative half to even", 12, false, false, "0.25", "-0.625", "1", -0.62f, 1.0f},
        // An unsound stored record starts from gain 1, offset 0.
        {"unsound record", 12, false, true, "0", "0", "1", 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readButton(c.type);
        if (c.corrupt) {
            sim->state().calibrationCorrupt = true;
            // The record is spoilt after readButton has read it, so a second read is needed to
            // bring the failed check into the collection.
            ASSERT_EQ(readButtonLogger(*sim, false), QString());
        }
        ButtonIssueRequest r = request(c.type);
        r.fahrenheit = c.fahrenheit;
        // Both scales name the same levels, 2 and 30 degrees C, so one pair of checks below serves
        // each row.
        r.lowAlarmText = c.fahrenheit ? QStringLiteral("35.6") : QStringLiteral("2");
        r.highAlarmText = c.fahrenheit ? QStringLiteral("86") : QStringLiteral("30");
        r.currentTemperatureOffset = QLatin1String(c.labelOffset);
        r.newTemperatureOffset = QLatin1String(c.newOffset);
        r.newTemperatureGain = QLatin1String(c.newGain);
        prompts.answer(PromptResult::No);
        ASSERT_EQ(issue(r), QString());
        // The tolerance is far below a hundredth, so an offset left at 0.125, or rounded the other
        // way to 0.13, would fail.
        EXPECT_NEAR(sim->state().calibration.temperatureOffset, c.wantOffset, 1e-5);
        EXPECT_NEAR(sim->state().calibration.temperatureGain, c.wantGain, 1e-5);
        EXPECT_NEAR(sim->state().settings.temperatureAlarmLow, 2, 1e-4);
        EXPECT_NEAR(sim->state().settings.temperatureAlarmHigh, 30, 1e-4);
    }

    // The humidity logger writes its humidity values from their boxes.
    readButton(19);
    ButtonIssueRequest r = request(19);
    // As 2.345 is held slightly above the half it is no tie, and rounds up to 2.35. A rule working
    // on the decimal text would go to the even neighbour, 2.34.
    r.newHumidityOffset = QStringLiteral("2.345");
    r.newHumidityGain = QStringLiteral("0.98");
    prompts.answer(PromptResult::No);
    ASSERT_EQ(issue(r), QString());
    EXPECT_FLOAT_EQ(sim->state().calibration.humidityOffset, 2.35f);   // 2.345 is held as 2.34500000000000019...
    EXPECT_FLOAT_EQ(sim->state().calibration.humidityGain, 0.98f);
    EXPECT_FLOAT_EQ(sim->state().calibration.temperatureOffset, 0.25f);
}

// A written calibration is read back and compared, and the issue is given up when it still differs
// after the third write. By then the mission has been stopped, so a failure here leaves the button
// not running.
TEST_F(ButtonIssueTest, CalibrationThatDoesNotReadBackFailsTheIssue)
{
    // The stored gain above or below the written one: both fail (three writes each).
    for (float drift : {0.01f, -0.01f}) {
        SCOPED_TRACE(drift);
        readButton(12);
        sim->faults().calibrationGainDrift = drift;
        ButtonIssueRequest r = request(12);
        // The gain has to differ from the label "1", or no calibration would be written and the
        // fault would never show.
        r.newTemperatureGain = QStringLiteral("1.1");
        prompts.answer(PromptResult::No);
        EXPECT_EQ(issue(r), QStringLiteral("User Calibration update failed"));
        EXPECT_FALSE(sim->state().running);
        EXPECT_EQ(lines.count(QStringLiteral(" Sending new user calibration information")), 3);
        // The count of three above is for one issue, so the lines are dropped before the next
        // drift value is tried.
        lines.clear();
        EXPECT_TRUE(Logger_Collection().isEmpty());
        // A failed issue is recorded too, with the same text the user gets, and becomes the
        // button's last update.
        EXPECT_EQ(history(1, QStringLiteral("ERROR_HISTORY1"), "ERROR"), QStringLiteral("User Calibration update failed"));
        EXPECT_EQ(history(1, QStringLiteral("LAST_UPDATE"), "TYPE"), QStringLiteral("ERROR"));
    }
    // An offset read back with the other sign is as wrong as its size: the issue fails too.
    readButton(12);
    sim->faults().calibrationOffsetSignLost = true;
    ButtonIssueRequest flipped = request(12);
    // A comparison of sizes alone would accept an offset that came back as -0.5 for 0.5. The sign
    // must be part of the check.
    flipped.newTemperatureOffset = QStringLiteral("0.5");
    prompts.answer(PromptResult::No);
    EXPECT_EQ(issue(flipped), QStringLiteral("User Calibration update failed"));
    EXPECT_FALSE(sim->state().running);
    sim->faults().calibrationOffsetSignLost = false;

    // Within the tolerance it is good.
    readButton(12);
    // A drift of 0.001 passes where 0.01 failed, so the accepted difference lies between the two.
    sim->faults().calibrationGainDrift = 0.001f;
    ButtonIssueRequest r = request(12);
    r.newTemperatureGain = QStringLiteral("1.1");
    prompts.answer(PromptResult::No);
    EXPECT_EQ(issue(r), QString());
}

// The three flags of each row show how far the issue got. The owner page is written first, then
// the mission is stopped, cleared and started, and the user manifest comes last. A failed stop
// therefore leaves the owner written and the old mission running, and a failed start leaves a
// button that is cleared but idle.
TEST_F(ButtonIssueTest, EveryWayOutLeavesTheButtonAsSaid)
{
    struct Case {
        const char* name; int type;
        std::function<void(ButtonSimulator&)> fault;
        QString message; bool running; bool cleared; bool ownerWritten;
    };
    // Type 11 gets three tries at clearing: two failures are overcome and a third ends the issue.
    // Two failed starts are overcome as well. On types 12 and 13 the first failed clear or start
    // is final. A message of "*" accepts any text that is not empty.
    const Case cases[] = {
        {"another button", 12, [](ButtonSimulator& s) { s.state().serial = QStringLiteral("7A000000ABCDEF41"); },
         resText(1425), true, false, false},
        {"owner page unreadable", 12, [](ButtonSimulator& s) { s.faults().unreadablePage = 3; },
         resText(1459), true, false, false},
        {"owner page unwritable", 12, [](ButtonSimulator& s) { s.faults().unwritablePage = 3; },
         resText(1472), true, false, false},
        {"stop fails", 12, [](ButtonSimulator& s) { s.faults().failStops = 1; }, resText(1459), true, false, true},
        {"clear fails", 12, [](ButtonSimulator& s) { s.faults().failClears = 1; }, resText(1463), false, false, true},
        {"basic clear retried", 11, [](ButtonSimulator& s) { s.faults().failClears = 2; }, QString(), true, true, true},
        {"basic clear fails", 11, [](ButtonSimulator& s) { s.faults().failClears = 3; }, resText(1463), false, false, true},
        {"start fails", 13, [](ButtonSimulator& s) { s.faults().failStarts = 1; }, resText(1466), false, true, true},
        {"basic start retried", 11, [](ButtonSimulator& s) { s.faults().failStarts = 2; }, QString(), true, true, true},
        {"manifest unwritable", 19, [](ButtonSimulator& s) { s.faults().unwritablePage = 5; },
         resText(1473), true, true, true},
        {"no button", 12, [](ButtonSimulator& s) { s.state().buttonPresent = false; }, QStringLiteral("*"), true, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readButton(c.type);
        const QByteArray ownerBefore = sim->state().pages[3];
        // The fault is set after the read, so the read succeeds and the issue is what meets it.
        c.fault(*sim);
        prompts.answer(PromptResult::No);
        const QString result = issue(request(c.type));
        if (c.message == QLatin1String("*"))
            EXPECT_FALSE(result.isEmpty());
        else
            EXPECT_EQ(result, c.message);
        EXPECT_TRUE(Logger_Collection().isEmpty());
        EXPECT_EQ(sim->state().running, c.running);
        // The count was 30 after readButton, so 0 can only mean that the clear took place.
        EXPECT_EQ(sim->state().missionSamples == 0, c.cleared);
        EXPECT_EQ(sim->state().pages[3] != ownerBefore, c.ownerWritten);
        // The history gets an issue only for a mission that started.
        const bool started = c.message.isEmpty() || c.message == resText(1473);
        EXPECT_EQ(history(loggerTypeInfo(c.type)->oneWireFamily, QStringLiteral("ISSUE_HISTORY1"), "STAMP") != "?",
                  started);
        // Several rows use the same type, and a STAMP left by a successful one would make a later
        // failed issue look recorded.
        QFile::remove(history::RMA_Model_Folder(loggerTypeInfo(c.type)->oneWireFamily)
                      + history::RMA_File_Name(sim->state().serial, loggerTypeInfo(c.type)->oneWireFamily));
    }
}

// The adapter is asked what it can do before the first write, so an issue is either refused with
// the button unchanged or goes ahead. The refusal names each missing step, not just the first one
// met.
TEST_F(ButtonIssueTest, AnIssueTheAdapterCannotDoInFullLeavesTheButtonUntouched)
{
    using onewire::IssueStep;
    // Everything of the button an issue could change.
    auto snapshot = [this] {
        const test::ButtonSimState& s = sim->state();
        QByteArray b;
        for (const QByteArray& page : s.pages)
            b += page + '|';
        const onewire::MissionSettings& m = s.settings;
        const onewire::UserCalibration& c = s.calibration;
        // The programmed time is written with 17 significant digits, enough to tell any two
        // doubles apart. The default of 6 would turn 46000.25 into 46000.2 or 46000.3 and hide a
        // change of a few minutes.
        b += QByteArray::number(s.running) + ',' + QByteArray::number(s.missionSamples) + ','
            + QByteArray::number(s.samplesSinceNew) + ',' + QByteArray::number(s.programmedTime, 'g', 17) + ','
            + QByteArray::number(m.sampleRateSeconds) + ',' + QByteArray::number(m.startDelayMinutes) + ','
            + QByteArray::number(m.rolloverEnabled) + ',' + QByteArray::number(m.temperatureAlarmLow) + ','
            + QByteArray::number(m.temperatureAlarmHigh) + ',' + QByteArray::number(m.temperatureResolution) + ','
            + QByteArray::number(c.temperatureGain) + ',' + QByteArray::number(c.temperatureOffset) + ','
            + QByteArray::number(c.humidityGain) + ',' + QByteArray::number(c.humidityOffset) + ','
            + QByteArray::number(s.calibrationCorrupt);
        return b;
    };
    const QString nothingWritten = QStringLiteral("\n\nNothing was written to the logger: it goes on as it was.");
    struct Case {
        const char* name; int type;
        std::function<void(ButtonSimulator&, ButtonIssueRequest&)> setUp;
        QString message;   // "" when the issue goes ahead
    };
    // A calibration step counts only if the request needs it. With the humidity offset edited from
    // -1.5 to -1 the issue is refused, with the advice to leave it alone. With nothing edited, the
    // same adapter issues the logger.
    const Case cases[] = {
        {"no mission start", 12, [](ButtonSimulator& s, ButtonIssueRequest&) { s.state().cannotDo = {IssueStep::StartMission}; },
         QStringLiteral("This 1-Wire adapter cannot issue a QM22T logger. It cannot:\n  \u2022 start its mission") + nothingWritten},
        {"only reads", 11,
         [](ButtonSimulator& s, ButtonIssueRequest&) {
             s.state().cannotDo = {IssueStep::ClearMemory, IssueStep::MissionSettings, IssueStep::StartMission};
         },
         QStringLiteral("This 1-Wire adapter cannot issue a QM21T logger. It cannot:\n  \u2022 clear its memory\n"
                        "  \u2022 program its mission settings\n  \u2022 start its mission") + nothingWritten},
        {"asked-for calibration", 19,
         [](ButtonSimulator& s, ButtonIssueRequest& r) {
             s.state().cannotDo = {IssueStep::UserCalibration};
             r.newHumidityOffset = QStringLiteral("-1");
         },
         QStringLiteral("This 1-Wire adapter cannot issue a QM24TH logger. It cannot:\n  \u2022 write a new user calibration")
             + nothingWritten
             + QStringLiteral("\nLeave the user calibration as it is to issue the logger through this adapter.")},
        {"calibration not asked for", 19,
         [](ButtonSimulator& s, ButtonIssueRequest&) { s.state().cannotDo = {IssueStep::UserCalibration}; }, QString()},
        {"user manifest page", 13, [](ButtonSimulator& s, ButtonIssueRequest&) { s.state().cannotWritePages = {5}; },
         QStringLiteral("This 1-Wire adapter cannot issue a QM23T logger. It cannot:\n  \u2022 write its user manifest") + nothingWritten},
        {"no answer part-way", 12, [](ButtonSimulator& s, ButtonIssueRequest&) { s.faults().failCanDoAt = 3; },
         QStringLiteral("The 1-Wire adapter did not say whether it can issue a QM22T logger: it did not answer. Check "
                        "that the adapter is connected, then try again.") + nothingWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readButton(c.type);
        ButtonIssueRequest r = request(c.type);
        c.setUp(*sim, r);
        // Taken after setUp, so that the row's own changes to the simulator are not counted as
        // changes made by the issue.
        const QByteArray before = snapshot();
        // The message list grows over the rows, and the row that goes ahead adds its owner
        // question. The check below therefore compares with the count before this issue, not with
        // 0.
        const qsizetype asked = prompts.messages().size();
        const int family = loggerTypeInfo(c.type)->oneWireFamily;
        if (c.message.isEmpty()) {
            // An answer is queued only where the issue goes ahead, because a refused one must end
            // before it asks the user anything.
            prompts.answer(PromptResult::No);
            EXPECT_EQ(issue(r), QString());
            EXPECT_TRUE(sim->state().running);
            EXPECT_NE(snapshot(), before);
        } else {
            EXPECT_EQ(issue(r), c.message);
            EXPECT_EQ(snapshot(), before);
            // Nothing asked of the user, nothing in the device history.
            EXPECT_EQ(prompts.messages().size(), asked);
            EXPECT_EQ(history(family, QStringLiteral("ISSUE_HISTORY1"), "STAMP"), QStringLiteral("?"));
        }
        // Shows that the adapter really was asked, also in the row where the issue succeeds.
        EXPECT_GT(sim->canDoQuestions(), 0);
        EXPECT_TRUE(Logger_Collection().isEmpty());
        QFile::remove(history::RMA_Model_Folder(family) + history::RMA_File_Name(sim->state().serial, family));
    }
}

// The real backend end to end: an issue of a DS1921 on owserver programs, starts and reads back
// its mission and writes the device history; a DS1922 issue is refused before any write.
TEST_F(ButtonIssueTest, OnOwserverADs1921IsIssuedAndOtherButtonsAreRefusedUntouched)
{
    test::FakeOwserver server;
    onewire::OwfsLogger owfs(server.address(), std::chrono::milliseconds(2000));
    ASSERT_EQ(readButtonLogger(owfs, false), QString());
    // get_if gives a null pointer when the logger read is of another kind, and the ASSERT stops
    // the test before it is used.
    iButton_Class* ds = std::get_if<iButton_Class>(&Logger_Collection().item(1));
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->logger_type, 11);
    ButtonIssueContext ctx;
    // No askOwnerManifest is given here: with the question answered No, no owner text is asked
    // for.
    ctx.progressLine = [this](const QString& l) { lines << l; };
    prompts.answer(PromptResult::No);
    EXPECT_EQ(Issue_Button_Logger(owfs, request(11), ctx), QString()) << owfs.lastError().toStdString();
    EXPECT_EQ(server.property(QStringLiteral("mission/running")).trimmed(), QByteArray("1"));
    // owserver holds the interval in minutes, so the 600 seconds of the request appear as 10. Its
    // values come as padded text, hence the trimming.
    EXPECT_EQ(server.property(QStringLiteral("mission/frequency")).trimmed(), QByteArray("10"));
    EXPECT_EQ(server.property(QStringLiteral("mission/rollover")).trimmed(), QByteArray("1"));
    EXPECT_EQ(server.property(QStringLiteral("undertemp/temperature")).trimmed().toDouble(), 2.0);
    EXPECT_EQ(server.property(QStringLiteral("overtemp/temperature")).trimmed().toDouble(), 30.0);
    // Page 5 is the second field of the user manifest, with the text at the right end of the page.
    EXPECT_EQ(server.property(QStringLiteral("pages/page.5")), buttonPageBytes(QStringLiteral("Ward 7")));
    const QString serial = server.property(QStringLiteral("address"));
    EXPECT_EQ(Read_Ini_String(history::RMA_Model_Folder(0) + history::RMA_File_Name(serial, 0),
                              QStringLiteral("ISSUE_HISTORY1"), QLatin1String("SAMPLERATE")),
              QStringLiteral("600"));

    // The same button taken for a DS1922: this owserver holds nothing of that family.
    ASSERT_EQ(readButtonLogger(owfs, false), QString());
    // The issue emptied the collection, so the earlier pointer is no longer valid and must be
    // fetched again after the new read.
    ds = std::get_if<iButton_Class>(&Logger_Collection().item(1));
    ASSERT_TRUE(ds);
    // The type is changed through the pointer, in the collection itself, so the issue takes this
    // logger for a DS1922.
    ds->logger_type = 12;
    const int writes = server.writes();
    const QString refused = Issue_Button_Logger(owfs, request(12), ctx);
    EXPECT_EQ(refused, QStringLiteral("This 1-Wire adapter cannot issue a QM22T logger. It cannot:\n"
                                      "  \u2022 stop the mission it is logging\n"
                                      "  \u2022 clear its memory\n"
                                      "  \u2022 program its mission settings\n"
                                      "  \u2022 start its mission\n"
                                      "  \u2022 write its user manifest\n\n"
                                      "Nothing was written to the logger: it goes on as it was."));
    // An unchanged count shows that no write was even tried, which comparing the values on the
    // server would not prove.
    EXPECT_EQ(server.writes(), writes);
}

// Before the dialog is offered, the steps every issue of the button takes are asked about: a
// stored user calibration that failed its check is among them (any issue replaces it), so an
// adapter that cannot write one refuses then, without advice to leave the calibration alone.
TEST_F(ButtonIssueTest, BeforeTheFormAnUnsoundCalibrationIsAStepEveryIssueTakes)
{
    readButton(12);
    sim->state().cannotDo = {onewire::IssueStep::UserCalibration};
    // A copy, so spoiling the checksum below does not touch the logger in the collection.
    iButton_Class ds = std::get<iButton_Class>(Logger_Collection().item(1));
    // With a sound calibration the step depends on what the user will edit, so the missing ability
    // is no reason to refuse yet.
    EXPECT_EQ(issueRefusalBeforeTheForm(*sim, ds), QString());
    ds.UserCal.item(1).Checksum_Good = 0;
    EXPECT_EQ(issueRefusalBeforeTheForm(*sim, ds),
              QStringLiteral("This 1-Wire adapter cannot issue a QM22T logger. It cannot:\n  \u2022 write a new user "
                             "calibration\n\nNothing was written to the logger: it goes on as it was."));
    EXPECT_EQ(sim->state().running, true);
}

TEST_F(ButtonIssueTest, OwnerManifestAskedOnlyWhileTheOwnerPageIsBlank)
{
    struct Case { const char* name; QByteArray page; bool asked; PromptResult answer; std::optional<QString> typed;
                  QString written; };
    const QString notSet = resText(212).trimmed();
    // A page counts as blank when it is filled with the letter U, with zeros or with 0xFF bytes.
    // Each of these leads to the question, and either a No or a Yes with nothing typed stores the
    // standard text.
    const Case cases[] = {
        {"all U, declined", QByteArray(32, 'U'), true, PromptResult::No, std::nullopt, notSet},
        {"all zero, owner typed", QByteArray(32, '\0'), true, PromptResult::Yes, QStringLiteral("ACME Cold Chain"),
         QStringLiteral("ACME Cold Chain")},
        {"yes but nothing typed", QByteArray(32, char(0xFF)), true, PromptResult::Yes, std::nullopt, notSet},
        {"owner set", test::buttonTextPage(QStringLiteral("Hospital Trust")), false, PromptResult::No, std::nullopt,
         QStringLiteral("Hospital Trust")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readButton(12);
        // The page is changed after the read, so the issue has to look at the button itself, not
        // at the owner text already in the collection, to decide whether to ask.
        sim->state().pages[3] = c.page;
        ownerTyped = c.typed;
        const int before = int(prompts.messages().size());
        if (c.asked)
            prompts.answer(c.answer);
        ASSERT_EQ(issue(request(12)), QString());
        EXPECT_EQ(int(prompts.messages().size()) - before, c.asked ? 1 : 0);
        // An owner already set must come through byte for byte, so it is compared with the
        // original page and not with an encoded text.
        EXPECT_EQ(sim->state().pages[3], c.asked ? buttonPageBytes(c.written) : c.page);
    }
    // Short text is filled with spaces on the left to 32 bytes. Text that is too long keeps its
    // end: the "yz" after 40 other characters survives.
    EXPECT_EQ(buttonPageBytes(QStringLiteral("ab")), QByteArray(30, ' ') + "ab");
    EXPECT_EQ(buttonPageBytes(QString(40, QLatin1Char('x')) + "yz").right(2), QByteArray("yz"));
}

// A level typed in the issue dialog, as the button will hold it: read by the forms' grammar in
// the shown scale, at the button's half degrees within its family's range; issued as typed, the
// button is given exactly that. A text that is no number, a level beyond the family's range and
// a bus without the button tell nothing (the box keeps the text, and the dialog's range check
// speaks).
TEST_F(ButtonIssueTest, TheStorableLevelOfATypedTextIsWhatTheIssueGivesTheButton)
{
    // The value is rounded to half degrees with ties away from zero: 28.25 is 56.5 halves, which
    // becomes 57, or 28.5. The range is checked before the rounding, so 85.2 on type 12 and 14.9
    // on type 22 give nothing, although they would round to 85 and 15. In degrees F, 82.85 is
    // first turned into 28.25.
    const struct {
        int type;
        const char* text;
        char decimal;
        bool fahrenheit;
        std::optional<float> heldCelsius;
    } cases[] = {
        {12, "28.25", '.', false, 28.5f},
        {12, "28,25", ',', false, 28.5f},
        {12, "28.25", ',', false, 28.5f},     // a point in a comma language is the decimal character
        {12, "-2,75", ',', false, -3.0f},
        {12, " 28,2 ", ',', false, 28.0f},
        {12, "82.85", '.', true, 28.5f},      // 28.25 °C: the same level as typed in degrees C
        {12, "27,05", ',', true, -3.0f},
        {12, "185", '.', true, 85.0f},
        {11, "-40,2", ',', false, std::nullopt},
        {13, "0,2", ',', false, 0.0f},
        {13, "-0,5", ',', false, std::nullopt},
        {19, "84,8", ',', false, 85.0f},
        {22, "15,2", ',', false, 15.0f},
        {22, "14,9", ',', false, std::nullopt},
        {23, "139,75", ',', false, 140.0f},
        {12, "85,2", ',', false, std::nullopt},
        {12, "185.5", '.', true, std::nullopt},
        {12, "99999999999999999999", '.', false, std::nullopt},
        {12, "-1000000000000000000000000000000000000000", '.', false, std::nullopt},  // beyond a single
        {12, "28,25", '.', false, std::nullopt},  // a comma in a point language is no decimal character
        {12, "1.000", ',', false, std::nullopt},  // a thousand, or one?
        {12, "abc", '.', false, std::nullopt},
        {12, "nan", '.', false, std::nullopt},
        {12, "-inf", '.', false, std::nullopt},
        {12, "1e300", '.', false, std::nullopt},
        {12, "", '.', false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.type);
        readButton(c.type);
        const QString text = QString::fromLatin1(c.text);
        const QChar decimal = QLatin1Char(c.decimal);
        const std::optional<float> told = storableAlarmValue(*sim, text, decimal, c.fahrenheit);
        // Rows without a level end here, as there is nothing to compare an issue with.
        if (!c.heldCelsius) {
            EXPECT_EQ(told, std::nullopt);
            continue;
        }
        // Half degrees are exact in a float, so both comparisons in this loop can ask for
        // equality.
        EXPECT_EQ(told, *c.heldCelsius);
        ButtonIssueRequest r = request(c.type);
        r.highAlarmText = text;
        r.decimal = decimal;
        r.fahrenheit = c.fahrenheit;
        // The button's offset of 0.25 degrees C shows as 0.25 * 1.8 = 0.45 in degrees F. Both
        // boxes get the same text, so the calibration stays unedited.
        r.currentTemperatureOffset = r.newTemperatureOffset = c.fahrenheit ? QStringLiteral("0.45") : r.newTemperatureOffset;
        prompts.answer(PromptResult::No);
        ASSERT_EQ(issue(r), QString());
        EXPECT_EQ(sim->state().settings.temperatureAlarmHigh, *c.heldCelsius);
    }
    readButton(12);
    // The level depends on the button being on the bus, so text that was good above now gives
    // nothing.
    sim->state().buttonPresent = false;
    EXPECT_EQ(storableAlarmValue(*sim, QStringLiteral("28.25"), QLatin1Char('.'), false), std::nullopt);
}

// Where storableAlarmValue gives nothing for text that is no number or out of range, the issue
// itself falls back to the family's limits. On type 12 "Not Set" and an empty text become -40 and
// 85, and 212 degrees F, which is 100 degrees C, is cut to 85.
TEST_F(ButtonIssueTest, AlarmAndDelayClamps)
{
    struct Case {
        const char* name; int type; QString low, high; bool fahrenheit; std::optional<qint64> delaySeconds;
        float wantLow, wantHigh; qint32 wantDelay;
    };
    // A start in the past gives a delay of 0, so the mission starts at once. On type 11 a start
    // 70000 minutes ahead is cut to 65535.
    const Case cases[] = {
        {"not numbers", 12, QStringLiteral("Not Set"), QStringLiteral(""), false, std::nullopt, -40, 85, 0},
        {"family 2 range", 13, QStringLiteral("-10"), QStringLiteral("200"), false, std::nullopt, 0, 125, 0},
        {"fahrenheit", 12, QStringLiteral("32"), QStringLiteral("212"), true, std::nullopt, 0, 85, 0},
        {"past start", 12, QStringLiteral("2"), QStringLiteral("30"), false, -3600, 2, 30, 0},
        {"start in 90.4 min", 12, QStringLiteral("2"), QStringLiteral("30"), false, 5424, 2, 30, 90},
        // Whole minutes, halves to the even neighbour: 13:30:30 from 12:00:00 is 90 minutes.
        {"start in 90.5 min", 12, QStringLiteral("2"), QStringLiteral("30"), false, 5430, 2, 30, 90},
        {"start in 91.5 min", 12, QStringLiteral("2"), QStringLiteral("30"), false, 5490, 2, 30, 92},
        {"start in 2.5 min", 12, QStringLiteral("20"), QStringLiteral("30"), false, 150, 20, 30, 2},
        {"basic delay limit", 11, QStringLiteral("2"), QStringLiteral("30"), false, qint64(70000) * 60, 2, 30, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readButton(c.type);
        ButtonIssueRequest r = request(c.type);
        r.lowAlarmText = c.low;
        r.highAlarmText = c.high;
        r.fahrenheit = c.fahrenheit;
        r.currentTemperatureOffset = r.newTemperatureOffset = c.fahrenheit ? QStringLiteral("0.45") : r.newTemperatureOffset;
        // Without a value delayedStart stays unset. The start is reckoned from the fake clock, so
        // no time passes between this line and the issue that could shift a case lying exactly on
        // a half minute.
        if (c.delaySeconds)
            r.delayedStart = clock.now().addSecs(*c.delaySeconds);
        prompts.answer(PromptResult::No);
        ASSERT_EQ(issue(r), QString());
        // The levels are compared with a small tolerance because those typed in degrees F pass
        // through a conversion, while the delay is a whole number of minutes and must match
        // exactly.
        EXPECT_NEAR(sim->state().settings.temperatureAlarmLow, c.wantLow, 1e-4);
        EXPECT_NEAR(sim->state().settings.temperatureAlarmHigh, c.wantHigh, 1e-4);
        EXPECT_EQ(sim->state().settings.startDelayMinutes, c.wantDelay);
    }
}

} // namespace
} // namespace kalvix::button
