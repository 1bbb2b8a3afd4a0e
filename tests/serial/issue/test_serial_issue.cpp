// The issue sequence of every serial logger type, end to end: what is written reads back, the
// steps it prints, the check reading, and the new mission on the logger and through a port.
#include "serial/issue/serial_issue_bench.h"
#include "serial/blocks/block_bytes.h"
#include "serial/blocks/config_blocks.h"
#include "shell/helpers/date_texts.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "support/serial_sim/pty_logger_server.h"
#include "platform/serialport/qt_serial_byte_port.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::IssueBench;
using kalvix::test::LoggerSimulator;
using kalvix::test::SimMission;
using kalvix::test::delayedType;
using kalvix::test::processType;
using kalvix::test::requestFor;


// Every serial type: the issued configuration reads back field by field and the mission runs
// from the new issue time.
TEST(SerialIssue, EveryTypeReadsBackWhatWasIssued)
{
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        IssueBench b(t);   // a new logger: first issue, owner manifest offered
        appConfig().Pass_Code = 246810;   // not asked for: the first start sets it (type 1 asks)
        ASSERT_TRUE(b.read()) << b.link.transaction().Error_Text.toStdString();
        const IssueRequest r = requestFor(t);
        // Type 1 shows a notice and wants the pass-code typed in. The typed value equals the
        // configured one, so the check for 246810 further down holds for every type.
        if (t == 1) {
            b.prompts.answer(PromptResult::Ok);   // first-issue notice
            b.prompts.answerInput(QStringLiteral("246810"));
        }
        if (t >= 3)
            b.prompts.answer(PromptResult::Yes);   // owner manifest offer
        // Taken before the issue starts. The clock may move on while the sequence runs, so the
        // times the logger holds are compared with this one within two seconds.
        const QDateTime issuedAt = appClock().now();
        ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString() << " / "
                                                    << b.panels.join('|').toStdString();
        EXPECT_TRUE(b.panels.isEmpty());
        // A delayed start leaves the logger waiting: the message says when it starts logging.
        const QString logging =
            t == 1 ? QStringLiteral(" Logger Issued and Logging") : QStringLiteral("Logger Issued and Logging.");
        EXPECT_EQ(b.prompts.messageTexts().last(),
                  delayedType(t) ? QStringLiteral("Logger issued. It waits and starts logging at ")
                                       + Display_Date_Time_Text(*r.delayedStart, DateForm::Entry) + QLatin1Char('.')
                                 : logging);
        // The step log ends as the box says, a waiting logger included.
        ASSERT_FALSE(b.progress.lines.isEmpty());
        EXPECT_EQ(b.progress.lines.last().trimmed(), b.prompts.messageTexts().last().trimmed());
        EXPECT_EQ(b.progress.value, 100);
        EXPECT_FALSE(b.progress.visible);

        // Emptied first, so that the values compared below must come from the second read and not
        // from what the issue left in the global record.
        TAG_SETUP = TagSetup{};
        ASSERT_TRUE(b.read()) << b.link.transaction().Error_Text.toStdString();
        const test::SimLoggerState& s = b.sim().state();
        EXPECT_EQ(TAG_SETUP.Customer_Tag_Number, r.customerTagNumber);
        EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 3);
        EXPECT_EQ(TAG_SETUP.Alarm_Min_Time, 7);
        EXPECT_NEAR(TAG_SETUP.Alarm_Max_Temperature, r.highAlarmLevel, 1e-4);
        EXPECT_NEAR(TAG_SETUP.Alarm_Min_Temperature, r.lowAlarmLevel, 1e-4);
        EXPECT_NEAR(TAG_SETUP.Start_DateTime, oledate::fromDateTime(issuedAt), 2.0 / 86400);
        EXPECT_EQ(s.mission == SimMission::Stopped, false);
        EXPECT_EQ(s.passCode, 246810);
        EXPECT_TRUE(s.passCodeSet);
        EXPECT_EQ(b.count('r') > 0, t >= 5);   // battery voltage of the probe and process loggers
        if (t <= 2) {
            if (t == 1) {
                EXPECT_EQ(s.customerTag, r.customerTagNumber);
                EXPECT_EQ(b.link.transaction().Logger_State, 6);
            }
            // Sample_Rate is a fraction of a day, so 600 s is 600 / 86400. Types 1 and 2 keep both
            // manifest lines in one text, the first padded to 35 characters and the second to 32,
            // 67 in all. The checks after the continue are for the other types.
            EXPECT_NEAR(TAG_SETUP.Sample_Rate, 600.0 / 86400, 1e-9);
            EXPECT_EQ(TAG_SETUP.manifest_text, QStringLiteral("Line one of the manifest").leftJustified(35) + QStringLiteral("Line two").leftJustified(32));
            EXPECT_EQ(s.intervalSeconds, 600u);
            continue;
        }
        EXPECT_NEAR(TAG_SETUP.Sample_Rate, 300.0 / 86400, 1e-9);
        EXPECT_EQ(s.intervalSeconds, 300u);
        // The manifest lines sit at fixed places, here 0, 128 and 192, all multiples of 64. The
        // last comparison takes everything from 192 on, so the text has to end right after Route
        // B, without padding.
        const QString um = TAG_SETUP.User_Manifest_Text;
        EXPECT_EQ(um.left(8), QStringLiteral("Vaccines"));
        EXPECT_EQ(um.mid(128, 11), QStringLiteral("Cold room 4"));
        EXPECT_EQ(um.mid(192), QStringLiteral("Route B"));
        EXPECT_EQ(s.ownerManifest, QByteArray("Owned by Kestraven").leftJustified(64, ' '));
        // The log size reads back through Spare_in_TAG_SETUP_Structure. Type 3 gets 16384, types
        // 5, 9, 14 and 16 get 2048, and the others that reach this point 4000.
        const int expectedLog = t == 3 ? 16384 : (t == 5 || t == 9 || t == 14 || t == 16) ? 2048 : 4000;
        EXPECT_EQ(TAG_SETUP.Spare_in_TAG_SETUP_Structure, expectedLog);
        // QByteArray hands out char, which is signed on many platforms: without the quint8 cast a
        // stored 150 would compare as -106 and 250 as -6.
        EXPECT_EQ(quint8(s.config[28]), t == 3 ? 0 : 150);
        EXPECT_EQ(quint8(s.config[29]), (t == 6 || t == 10 || t == 15 || t == 17) ? 50 : 250);
        if (delayedType(t)) {
            // Measured from the issue time written into the block.
            const qint64 delay = qint64(LoggerSimulator::toLoggerSeconds(*r.delayedStart)) - qint64(s.issueTime);
            EXPECT_EQ(TAG_SETUP.Delay_Start_Period, delay);
            EXPECT_EQ(s.delaySeconds, quint32(delay));
            EXPECT_EQ(b.sim().missionNow(), SimMission::Delayed);
        } else {
            EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
        }
        EXPECT_NEAR(double(s.issueTime), double(LoggerSimulator::toLoggerSeconds(issuedAt)), 2.0);
        if (processType(t)) {
            EXPECT_EQ(TAG_SETUP.Eng_Units, QStringLiteral("kPa"));
            EXPECT_EQ(TAG_SETUP.Eng_Descriptor, QStringLiteral("Line pressure"));
            EXPECT_FLOAT_EQ(TAG_SETUP.Eng_Span, 3.25f);
            EXPECT_FLOAT_EQ(TAG_SETUP.Eng_Zero, -12.5f);
        }
        if (t == 5 || t == 6) {
            EXPECT_EQ(s.thermistorBlock, encodeThermistorBlock(2));
            EXPECT_EQ(TAG_SETUP.Thermistor_Name.trimmed(), probeName(2));
        }
        // 'X' goes out exactly once in an issue that starts the logger. The test with a disabled
        // sample rate below expects none.
        EXPECT_EQ(b.count('X'), 1);
    }
}

// Pins the full order of the steps, which other tests lean on: those that arm a fault when a
// certain line is printed depend on both the wording and the place of that line, such as the
// battery level coming before the thermistor step.
TEST(SerialIssue, StepLogOfAType6Issue)
{
    IssueBench b(6);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    const IssueRequest request = requestFor(6);
    ASSERT_EQ(b.issue(request), IssueResult::Issued);
    const QStringList expected = {
        QStringLiteral("Battery age check passed. "),
        QStringLiteral(" Calibration interval checking disabled"),
        QStringLiteral(" Requested Pass-Code from user"),
        QStringLiteral(" Battery Level = 3.05 Volts"),
        QStringLiteral(" T = 163.79 C (counts: 2000)"),
        QStringLiteral(" Thermistor linearisation set"),
        QStringLiteral(" Setting Sample Rate"),
        QStringLiteral(" Setting Issue Time"),
        QStringLiteral(" Setting LED Flash Rate."),
        QStringLiteral(" Setting Log Size"),
        QStringLiteral(" Audio Bleeper Set"),
        QStringLiteral(" Setting up alarm levels and periods"),
        QStringLiteral(" Manifest Issued"),
        QStringLiteral(" Owner manifest set"),
        QStringLiteral(" Setting Customer Tag Number"),
        QStringLiteral(" Initialising Tag Memory"),
        // Its start is delayed: the logger waits, as the box says too.
        QStringLiteral("Logger issued. It waits and starts logging at ")
            + Display_Date_Time_Text(*request.delayedStart, DateForm::Entry) + QStringLiteral(". "),
    };
    QStringList got = b.progress.lines;
    // Taken out by position, after the battery age and calibration lines. A step added ahead of it
    // would make this remove the wrong line, and the language test below relies on the same index.
    got.removeAt(2);   // the model line
    EXPECT_EQ(got, expected) << b.progress.lines.join('|').toStdString();
    // Offer declined: the owner manifest is still written once, as spaces.
    EXPECT_EQ(b.sim().state().ownerManifest, QByteArray(64, ' '));
}

// The step log of a type-6 issue (a probe logger with a battery) in another interface
// language: not one line left in English, and the battery's voltage and the check reading with
// the language's decimal character.
TEST(SerialIssue, TheStepLogSpeaksTheInterfaceLanguage)
{
    // Runs one whole issue in the given language and returns its step lines. Language and decimal
    // character are global, so they are set before the bench is built and put back before
    // returning. The checks inside are EXPECTs because a GoogleTest ASSERT returns without a
    // value, which a lambda returning a list does not allow.
    const auto stepLog = [](int language, char decimalChar) {
        setCurrentLanguageOffset(language);
        appConfig().Decimal_Char = decimalChar;
        IssueBench b(6);
        EXPECT_TRUE(b.read());
        b.prompts.answer(PromptResult::No);
        EXPECT_EQ(b.issue(requestFor(6)), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        setCurrentLanguageOffset(kLanguageEnglish);
        appConfig().Decimal_Char = '.';
        QStringList lines = b.progress.lines;
        lines.removeAt(2);   // the model's name
        lines.removeLast();  // the closing line gives the start time in the language's form
        return lines;
    };
    const QStringList english = stepLog(kLanguageEnglish, '.');
    ASSERT_TRUE(english.contains(QStringLiteral(" Battery Level = 3.05 Volts"))) << english.join('|').toStdString();
    ASSERT_TRUE(english.contains(QStringLiteral(" T = 163.79 C (counts: 2000)"))) << english.join('|').toStdString();
    const struct {
        int language;
        const char* battery;
        const char* check;
    } cases[] = {
        {kLanguageFrench, "3,05", "163,79"},
        {kLanguagePortuguese, "3,05", "163,79"},
        {kLanguageGerman, "3,05", "163,79"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QStringList lines = stepLog(c.language, ',');
        ASSERT_EQ(lines.size(), english.size()) << lines.join('|').toStdString();
        // Both runs issue the same request to the same type, so line i is the same step in each
        // and has to differ in wording. This is why the model line had to go: a name reads the
        // same in both.
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i], english[i]);
        const QString all = lines.join(QLatin1Char('|'));
        EXPECT_TRUE(all.contains(QLatin1String(c.battery))) << all.toStdString();
        EXPECT_TRUE(all.contains(QLatin1String(c.check))) << all.toStdString();
        EXPECT_FALSE(all.contains(QLatin1String("3.05")) || all.contains(QLatin1String("163.79"))) << all.toStdString();
    }
}

// The check reading after the linearisation is written: the counts the logger reports, read
// through the chosen probe's polynomial. Expected temperatures were worked out by exact
// (rational) evaluation of the polynomials with the published coefficients, then rounded to
// 2 decimals; °F is 9/5 C + 32 of that.
TEST(SerialIssue, ThermistorCheckReading)
{
    // Each row gives type, probe code, raw counts, scale and the exact line. Scale 1 is °F, worked
    // out from the rounded Celsius value: 57.17 °C gives 57.17 * 9 / 5 + 32 = 134.906, hence the
    // three decimals. 513 is 2 * 256 + 1, so its two bytes differ and swapping them would read as
    // 258.
    const struct {
        int type, probe, counts, scale;
        const char* line;
    } cases[] = {
        {5, 1, 2000, 0, " T = 26.19°C (counts: 2000)"},
        {5, 1, 1000, 1, " T = 134.906°F (counts: 1000)"},
        {6, 1, 3500, 0, " T = -15.7°C (counts: 3500)"},
        {5, 3, 1500, 0, " T = 39.94°C (counts: 1500)"},    // any other code: the first table
        {5, 2, 1000, 0, " T = 213.31°C (counts: 1000)"},
        {6, 2, 0, 0, " T = 258.87°C (counts: 0)"},
        {5, 2, 2000, 1, " T = 326.822°F (counts: 2000)"},
        {6, 4, 2000, 0, " T = 26.22°C (counts: 2000)"},
        {5, 4, 3000, 0, " T = -0.14°C (counts: 3000)"},
        {5, 4, 1000, 1, " T = 136.094°F (counts: 1000)"},
        {6, 4, 513, 0, " T = 85.42°C (counts: 513)"},      // low and high count bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        IssueBench b(c.type);
        ASSERT_TRUE(b.read());
        appConfig().Temperature_Scale = c.scale;
        appConfig().Single_Byte_Code_Page = true;
        b.sim().state().sensorCounts = quint16(c.counts);
        b.prompts.answer(PromptResult::No);
        IssueRequest r = requestFor(c.type);
        r.probeCode = c.probe;
        // The alarm levels are given in the chosen scale: 46.4 and 13.55 °F are 8 and -10.25 °C.
        if (c.scale == 1) {
            r.highAlarmLevel = 46.4;
            r.lowAlarmLevel = 13.55;
        }
        ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        const qsizetype at = b.progress.lines.indexOf(QString::fromUtf8(c.line));
        ASSERT_GE(at, 0) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.progress.lines.value(at + 1), QStringLiteral(" Thermistor linearisation set"));
        EXPECT_EQ(b.sim().state().thermistorBlock, encodeThermistorBlock(c.probe));
        // 'q' must be the very next command after the first 's'. value() gives 0 past the end of
        // the list, so a missing 'q' shows as a plain mismatch instead of an out-of-range access.
        const QList<quint8> cmds = b.sim().commands();
        EXPECT_EQ(cmds.value(cmds.indexOf('s') + 1), 'q');
    }
    appConfig().Temperature_Scale = 0;
    appConfig().Single_Byte_Code_Page = false;
}

// The check reading is informative only: with the sensor busy the issue prints no T line, but
// still reports the linearisation as set and ends as Issued.
TEST(SerialIssue, SensorNotReadableStillSetsTheLinearisation)
{
    IssueBench b(5);
    ASSERT_TRUE(b.read());
    b.sim().faults().sensorBusy = true;
    b.prompts.answer(PromptResult::No);
    ASSERT_EQ(b.issue(requestFor(5)), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
    EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Thermistor linearisation set")));
    for (const QString& l : b.progress.lines)
        EXPECT_FALSE(l.startsWith(QStringLiteral(" T = "))) << l.toStdString();
}

TEST(SerialIssue, EmptyEngineeringTextsAreWrittenAndKeptAsPercentAndPV)
{
    IssueBench b(9);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    IssueRequest r = requestFor(9);
    // Two kinds of empty input, units made of blanks and a descriptor without characters. Each is
    // replaced before the block is written, by % and PV.
    r.engineering.units = QStringLiteral("  ");
    r.engineering.descriptor.clear();
    ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
    EXPECT_EQ(TAG_SETUP.Eng_Units, QStringLiteral("%"));
    EXPECT_EQ(TAG_SETUP.Eng_Descriptor, QStringLiteral("PV"));
    const QByteArray block = b.sim().state().engineeringBlock;
    // In the block the units take 5 bytes from offset 8 and the descriptor 18 bytes from 8 + 5 =
    // 13, both filled up with spaces.
    EXPECT_EQ(block.mid(8, 5), QByteArray("%    "));
    EXPECT_EQ(block.mid(13, 18), QByteArray("PV").leftJustified(18, ' '));
}

TEST(SerialIssue, DisabledSampleRateConfiguresWithoutStarting)
{
    IssueBench b(7);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    IssueRequest r = requestFor(7);
    r.sampleRateText = QStringLiteral("Disabled");
    EXPECT_EQ(b.issue(r), IssueResult::IssuedSleeping);
    // 'o' still goes out once and the configuration is written, but neither 'n' nor 'X' is sent
    // and the mission stays stopped.
    EXPECT_EQ(b.count('o'), 1);
    EXPECT_EQ(b.count('n'), 0);
    EXPECT_EQ(b.count('X'), 0);
    EXPECT_EQ(b.sim().missionNow(), SimMission::Stopped);
    // A disabled rate is stored as an interval of 86400 seconds, one whole day, rather than as 0.
    EXPECT_EQ(blockbytes::u32(b.sim().state().config, 0, false), 86400u);
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issued and sleeping."));
    EXPECT_EQ(b.prompts.messages().last().icon, PromptIcon::None);
}

// ---- The new mission -----------------------------------------------------------------------------

// A later issue of a logger that was logging: once the clock has moved on, the download holds
// only readings of the new mission, stamped from the new issue time (and start delay).
TEST(SerialIssue, MissionRunsFromTheNewStartTime)
{
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        IssueBench b(t);
        // The old mission differs from the new one in both numbers, 40 and 900 against 25 readings
        // at 300 or 600 s, so leftovers would show in the count and in the times.
        b.sim().preloadMission(40, 900);
        b.sim().state().passCode = 5555;
        appConfig().Pass_Code = 5555;
        ASSERT_TRUE(b.read());
        ASSERT_EQ(b.issue(requestFor(t)), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.prompts.messages().size(), 1);   // only the closing message: nothing to ask
        const test::SimLoggerState& s = b.sim().state();
        const quint32 interval = t <= 2 ? 600 : 300;
        const quint32 delay = delayedType(t) ? LoggerSimulator::toLoggerSeconds(*requestFor(t).delayedStart) - s.issueTime : 0;
        EXPECT_EQ(s.intervalSeconds, interval);
        EXPECT_EQ(s.delaySeconds, delay);
        // A copy, because s refers to the simulator's live state, which the clock step and the
        // download that follow may change.
        const quint32 issueTime = s.issueTime;

        appConfig().Show_Table = false;
        appConfig().Ask_Log_Descriptor = false;
        // Half an interval is added so that the clock stands clearly between two readings: at 300
        // s without a delay this is 25 * 300 + 150 = 7650 s, late enough for reading 25 and too
        // early for 26. Widening to qint64 before the * 1000 keeps the milliseconds from wrapping,
        // which 32 bits would do after about 49 days.
        b.clock.advance(qint64(delay + 25 * interval + interval / 2) * 1000);
        TAG_SETUP = TagSetup{};
        Tag_Readings.clear();
        ASSERT_TRUE(b.read());
        ASSERT_TRUE(b.download());
        ASSERT_EQ(Tag_Readings.size(), 25);
        const double start = (issueTime + delay) / 86400.0;
        for (int i = 0; i < 25; ++i) {
            // The first reading falls one interval after the start, not on it: at 300 s, i = 0 is
            // due at start + 300 s and i = 24 at start + 7500 s. The tolerance of 1e-7 days is
            // under 9 ms.
            EXPECT_NEAR(Tag_Readings[i].Reading_Time, start + (i + 1) * interval / 86400.0, 1e-7) << i;
        }
    }
}

// ---- Through a serial device -----------------------------------------------------------------------

// The same issue through a pseudo-terminal, with the serial port's own timing and reads.
TEST(SerialIssue, IssuesThroughAPseudoTerminal)
{
    for (int t : {1, 6}) {
        SCOPED_TRACE(t);
        test::ScriptedPrompts prompts;
        test::PtyLoggerServer server(t);
        if (!server.start())
            GTEST_SKIP() << "no pseudo-terminal: " << server.error().toStdString();
        QtSerialBytePort port(server.devicePath());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        TagLink link(&port);
        link.setLogSink({});
        // The link, the read environment and the settings are globals that the read works from.
        // IssueBench is not used here, so the test sets up what it needs itself.
        setTagLink(&link);
        readEnvironment() = ReadEnvironment{};
        QStringList panels;
        readEnvironment().showMessagePanel = [&](const QString& text, int) { panels.append(text); };
        readEnvironment().issueDialogOpen = [] { return true; };
        TAG_SETUP = TagSetup{};
        App_Config& c = appConfig();
        c.Reader_Family = t <= 4 ? 1 : 5;
        c.Temperature_Scale = 0;
        c.Pass_Code = 4711;
        c.Prompt_For_Passcode = false;
        c.Cal_Interval = 0;

        bool mk3 = false;
        Read_Logger_Setup(mk3);
        ASSERT_TRUE(link.transaction().Error_Text.isEmpty()) << link.transaction().Error_Text.toStdString();
        if (t == 1)
            prompts.answerInput(QStringLiteral("4711"));
        prompts.answer(t == 1 ? PromptResult::Ok : PromptResult::No);   // notice, or no owner manifest
        const IssueRequest r = requestFor(t);
        RecordingIssueProgress progress;
        IssueEnvironment env;
        env.showMessagePanel = [&](const QString& text, int) { panels.append(text); };
        SerialIssue issue(link, progress, env);
        EXPECT_EQ(issue.issueLogger(r), IssueResult::Issued) << panels.join('|').toStdString();

        TAG_SETUP = TagSetup{};
        Read_Logger_Setup(mk3);
        // link and panels are local to this pass, while the global link pointer and the read
        // environment outlive it. Both are cleared here so that nothing later reaches destroyed
        // objects through them.
        setTagLink(nullptr);
        readEnvironment() = ReadEnvironment{};
        port.close();
        server.stop();
        EXPECT_TRUE(panels.isEmpty()) << panels.join('|').toStdString();
        EXPECT_EQ(TAG_SETUP.Customer_Tag_Number, r.customerTagNumber);
        EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 3);
        EXPECT_NEAR(TAG_SETUP.Alarm_Min_Temperature, r.lowAlarmLevel, 1e-4);
        EXPECT_NEAR(TAG_SETUP.Sample_Rate, (t == 1 ? 600.0 : 300.0) / 86400, 1e-9);
        // Looks at the simulator behind the device once the server has stopped. The mission only
        // has to be other than Stopped, since a delayed type may still be waiting.
        server.withSimulator([](LoggerSimulator& sim) {
            EXPECT_EQ(sim.state().passCode, 4711);
            EXPECT_NE(sim.state().mission, SimMission::Stopped);
        });
    }
}
