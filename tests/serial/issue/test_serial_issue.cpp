#include "serial/blocks/block_bytes.h"
#include "serial/blocks/config_blocks.h"
#include "serial/download/logger_read.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue.h"
#include "serial/tag_link.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_readings.h"
#include "shell/types/tag_setup.h"
#include "support/fake_clock.h"
#include "support/scripted_prompts.h"
#include "support/serial_sim/in_process_logger.h"
#include "support/serial_sim/pty_logger_server.h"
#include "platform/serialport/qt_serial_byte_port.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::LoggerSimulator;
using kalvix::test::SimMission;

namespace {

bool processType(int t) { return t == 9 || t == 10 || (t >= 14 && t <= 17); }
bool delayedType(int t) { return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17; }

// A progress view that can act on a printed step (to make the logger fail right after it).
class StepProgress final : public IssueProgressView {
public:
    void showProgress() override { visible = true; }
    void hideProgress() override { visible = false; }
    bool progressVisible() const override { return visible; }
    void printLine(const QString& line) override
    {
        lines.append(line);
        if (onLine)
            onLine(line);
    }
    double progressValue() const override { return value; }
    void setProgressValue(double v) override { value = v; }
    bool hasLine(const QString& l) const { return lines.contains(l); }

    bool visible = false;
    double value = 0;
    QStringList lines;
    std::function<void(const QString&)> onLine;
};

// One simulated logger on the reader, read as the issue dialog would have read it.
class IssueBench {
public:
    explicit IssueBench(int type) : logger(type), link(&logger.host(), logger.loop())
    {
        logger.host().open();
        setTagLink(&link);
        logger.sim().setClockSource([] { return LoggerSimulator::toLoggerSeconds(appClock().now()); });
        TAG_SETUP = TagSetup{};
        App_Config& c = appConfig();
        c.Company_Name = QStringLiteral("Kestraven Test Ltd");
        c.Reader_Family = type <= 4 ? 1 : 5;
        c.Temperature_Scale = 0;
        c.Pass_Code = kDefaultPassCode;
        c.Prompt_For_Passcode = false;
        c.Cal_Interval = 0;
        readEnvironment() = ReadEnvironment{};
        readEnvironment().showMessagePanel = [this](const QString& text, int) { readPanels.append(text); };
        env.showMessagePanel = [this](const QString& text, int) { panels.append(text); };
        env.readerPower = [this](bool on) { readerOn = on; };
        env.showOwnerManifest = [this] { TAG_SETUP.Owner_Manifest_Text = ownerText; };
        // A type-1 logger that is not logging is read for its settings only for the issue.
        if (type == 1)
            readEnvironment().issueDialogOpen = [] { return true; };
    }
    ~IssueBench()
    {
        setTagLink(nullptr);
        readEnvironment() = ReadEnvironment{};
    }

    bool read()
    {
        bool mk3 = false;
        Read_Logger_Setup(mk3);
        return link.transaction().Error_Text.isEmpty();
    }

    IssueResult issue(const IssueRequest& r)
    {
        SerialIssue issue(link, progress, env);
        return issue.issueLogger(r);
    }

    // The log as the read dialog downloads it; true when it was decoded.
    bool download() { return Download_Logged_Data(); }

    LoggerSimulator& sim() { return logger.sim(); }
    int count(quint8 code) { return int(sim().commands().count(code)); }

    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    test::InProcessLogger logger;
    TagLink link;
    StepProgress progress;
    IssueEnvironment env;
    QStringList panels;
    QStringList readPanels;
    bool readerOn = false;
    QString ownerText = QStringLiteral("Owned by Kestraven");
};

IssueRequest requestFor(int type)
{
    IssueRequest r;
    r.sampleRateText = QStringLiteral("5 Minutes *300");
    r.sampleRateIndex = 9;     // 10 minutes in the list of types 1 and 2
    r.highAlarmLevel = processType(type) ? 17.5 : 8.0;
    r.lowAlarmLevel = processType(type) ? 4.25 : -10.25;
    r.highAlarmDelay = 3;
    r.lowAlarmDelay = 7;
    r.customerTagNumber = 90210 + type;
    r.logSize = 4000;
    r.ledFlashOption = 2;      // 6 s
    r.bleepOption = 2;         // 12 s
    if (type <= 2)
        r.manifests = {QStringLiteral("Line one of the manifest"), QStringLiteral("Line two")};
    else
        r.manifests = {QStringLiteral("Vaccines"), QStringLiteral(""), QStringLiteral("Cold room 4"), QStringLiteral("Route B")};
    r.probeCode = 2;
    r.engineering = EngineeringBlock{-12.5f, 3.25f, QStringLiteral("kPa"), QStringLiteral("Line pressure")};
    if (delayedType(type))
        r.delayedStart = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0));
    return r;
}

} // namespace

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
        if (t == 1) {
            b.prompts.answer(PromptResult::Ok);   // first-issue notice
            b.prompts.answerInput(QStringLiteral("246810"));
        }
        if (t >= 3)
            b.prompts.answer(PromptResult::Yes);   // owner manifest offer
        const QDateTime issuedAt = appClock().now();
        ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString() << " / "
                                                    << b.panels.join('|').toStdString();
        EXPECT_TRUE(b.panels.isEmpty());
        EXPECT_EQ(b.prompts.messageTexts().last(),
                  t == 1 ? QStringLiteral(" Logger Issued and Logging") : QStringLiteral("Logger Issued and Logging."));
        EXPECT_EQ(b.progress.value, 100);
        EXPECT_FALSE(b.progress.visible);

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
            EXPECT_NEAR(TAG_SETUP.Sample_Rate, 600.0 / 86400, 1e-9);
            EXPECT_EQ(TAG_SETUP.manifest_text, QStringLiteral("Line one of the manifest").leftJustified(35) + QStringLiteral("Line two").leftJustified(32));
            EXPECT_EQ(s.intervalSeconds, 600u);
            continue;
        }
        EXPECT_NEAR(TAG_SETUP.Sample_Rate, 300.0 / 86400, 1e-9);
        EXPECT_EQ(s.intervalSeconds, 300u);
        const QString um = TAG_SETUP.User_Manifest_Text;
        EXPECT_EQ(um.left(8), QStringLiteral("Vaccines"));
        EXPECT_EQ(um.mid(128, 11), QStringLiteral("Cold room 4"));
        EXPECT_EQ(um.mid(192), QStringLiteral("Route B"));
        EXPECT_EQ(s.ownerManifest, QByteArray("Owned by Kestraven").leftJustified(64, ' '));
        const int expectedLog = t == 3 ? 16384 : (t == 5 || t == 9 || t == 14 || t == 16) ? 2048 : 4000;
        EXPECT_EQ(TAG_SETUP.Spare_in_TAG_SETUP_Structure, expectedLog);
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
        EXPECT_EQ(b.count('X'), 1);
    }
}

TEST(SerialIssue, StepLogOfAType6Issue)
{
    IssueBench b(6);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    ASSERT_EQ(b.issue(requestFor(6)), IssueResult::Issued);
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
        QStringLiteral("Logger Issued and Logging. "),
    };
    QStringList got = b.progress.lines;
    got.removeAt(2);   // the model line
    EXPECT_EQ(got, expected) << b.progress.lines.join('|').toStdString();
    // Offer declined: the owner manifest is still written once, as spaces.
    EXPECT_EQ(b.sim().state().ownerManifest, QByteArray(64, ' '));
}

// The check reading after the linearisation is written: the counts the logger reports, read
// through the chosen probe's polynomial. Expected temperatures were worked out by exact
// (rational) evaluation of the polynomials with the published coefficients, then rounded to
// 2 decimals; °F is 9/5 C + 32 of that.
TEST(SerialIssue, ThermistorCheckReading)
{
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
        if (c.scale == 1) {
            r.highAlarmLevel = 46.4;
            r.lowAlarmLevel = 13.55;
        }
        ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        const qsizetype at = b.progress.lines.indexOf(QString::fromUtf8(c.line));
        ASSERT_GE(at, 0) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.progress.lines.value(at + 1), QStringLiteral(" Thermistor linearisation set"));
        EXPECT_EQ(b.sim().state().thermistorBlock, encodeThermistorBlock(c.probe));
        const QList<quint8> cmds = b.sim().commands();
        EXPECT_EQ(cmds.value(cmds.indexOf('s') + 1), 'q');
    }
    appConfig().Temperature_Scale = 0;
    appConfig().Single_Byte_Code_Page = false;
}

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
    r.engineering.units = QStringLiteral("  ");
    r.engineering.descriptor.clear();
    ASSERT_EQ(b.issue(r), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
    EXPECT_EQ(TAG_SETUP.Eng_Units, QStringLiteral("%"));
    EXPECT_EQ(TAG_SETUP.Eng_Descriptor, QStringLiteral("PV"));
    const QByteArray block = b.sim().state().engineeringBlock;
    EXPECT_EQ(block.mid(8, 5), QByteArray("%    "));
    EXPECT_EQ(block.mid(13, 18), QByteArray("PV").leftJustified(18, ' '));
}

// ---- Pass-codes ------------------------------------------------------------------------------

TEST(SerialIssuePassCode, FirstIssueSetsTheEnteredPassCode)
{
    struct Case { int type; const char* title; };
    for (const Case c : {Case{2, "Passcode"}, Case{4, "Tag Pass-code"}, Case{16, "Tag Pass-code"}}) {
        SCOPED_TRACE(c.type);
        IssueBench b(c.type);
        appConfig().Prompt_For_Passcode = true;
        appConfig().Pass_Code = 424242;   // stored pass-code: never offered as the box's text
        ASSERT_TRUE(b.read());
        b.prompts.answer(PromptResult::Yes);   // enter a pass-code
        b.prompts.answerInput(QStringLiteral("12a"));
        b.prompts.answerInput(QStringLiteral("1000000000"));
        b.prompts.answerInput(QStringLiteral("-1"));
        b.prompts.answerInput(QStringLiteral("123456"));
        if (c.type != 2)
            b.prompts.answer(PromptResult::No);    // no owner manifest
        ASSERT_EQ(b.issue(requestFor(c.type)), IssueResult::Issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        EXPECT_TRUE(b.sim().state().passCodeSet);
        EXPECT_EQ(b.sim().state().passCode, 123456);
        EXPECT_EQ(appConfig().Pass_Code, 123456);
        ASSERT_EQ(b.prompts.inputs().size(), 4);
        for (const InputRequest& in : b.prompts.inputs()) {
            EXPECT_TRUE(in.masked);
            EXPECT_TRUE(in.defaultText.isEmpty());
            EXPECT_EQ(in.title, QString::fromLatin1(c.title));
            EXPECT_FALSE(in.prompt.contains(QStringLiteral("424242")));
        }
        // A first issue sends no stop with a pass-code, and type 4 no stop at all.
        EXPECT_EQ(b.count('['), 0);
        EXPECT_EQ(b.count('Y'), c.type == 2 ? 1 : 0);
    }
}

TEST(SerialIssuePassCode, DecliningThePromptUsesTheFactoryDefault)
{
    IssueBench b(3);
    appConfig().Prompt_For_Passcode = true;
    appConfig().Pass_Code = 777;
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);   // no pass-code of my own
    b.prompts.answer(PromptResult::No);   // no owner manifest
    ASSERT_EQ(b.issue(requestFor(3)), IssueResult::Issued);
    EXPECT_EQ(b.sim().state().passCode, kDefaultPassCode);
    EXPECT_EQ(appConfig().Pass_Code, kDefaultPassCode);
    EXPECT_EQ(b.count('Y'), 1);   // type 3 stops with 'Y'
    EXPECT_EQ(b.count('['), 0);
}

TEST(SerialIssuePassCode, CancelledPassCodeLeavesTheLoggerAlone)
{
    IssueBench b(5);
    appConfig().Prompt_For_Passcode = true;
    ASSERT_TRUE(b.read());
    const QByteArray before = b.sim().state().config;
    b.prompts.answer(PromptResult::Yes);
    b.prompts.answerInput(std::nullopt);
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Failed);
    EXPECT_TRUE(b.prompts.messageTexts().contains(QStringLiteral("Tag Not Issued")));
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
    EXPECT_EQ(b.sim().state().config, before);
    EXPECT_FALSE(b.sim().state().passCodeSet);
}

struct LaterIssueCase {
    const char* name;
    qint32 loggerCode;
    qint32 programCode;
    std::vector<PromptResult> answers;
    std::vector<QString> inputs;
    bool issued;
    int stopsSent;
};

TEST(SerialIssuePassCode, LaterIssues)
{
    const LaterIssueCase cases[] = {
        {"right pass-code", 123456, 123456, {}, {}, true, 1},
        {"wrong pass-code, user stops", 123456, 999, {PromptResult::Cancel}, {}, false, 1},
        {"wrong pass-code, user enters the right one", 123456, 999, {PromptResult::Yes}, {QStringLiteral("123456")}, true, 2},
        {"wrong pass-code, factory default chosen and refused", 123456, 999, {PromptResult::No, PromptResult::Cancel}, {}, false, 2},
        {"logger on the factory default, user chooses it", kDefaultPassCode, 999, {PromptResult::No}, {}, true, 2},
    };
    for (const LaterIssueCase& c : cases) {
        SCOPED_TRACE(c.name);
        IssueBench b(7);
        b.sim().state().passCode = c.loggerCode;
        b.sim().state().passCodeSet = true;
        b.sim().preloadMission(20, 600);
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        for (PromptResult a : c.answers)
            b.prompts.answer(a);
        for (const QString& in : c.inputs)
            b.prompts.answerInput(in);
        const IssueResult result = b.issue(requestFor(7));
        EXPECT_EQ(result == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.count('['), c.stopsSent);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        if (c.issued) {
            EXPECT_NE(b.sim().state().config, before);
            EXPECT_EQ(b.sim().state().passCode, c.loggerCode);
        } else {
            // Refused: the logger keeps its settings and its mission, and the user is told why.
            EXPECT_EQ(b.sim().state().config, before);
            EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
            EXPECT_EQ(b.count('o'), 0);
            EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Current PASSCODE in configuration window is incorrect.")));
            EXPECT_TRUE(b.progress.hasLine(QStringLiteral("PASSCODE Incorrect")));
            EXPECT_EQ(b.panels, QStringList{QStringLiteral("PASSCODE Incorrect")});
            EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
        }
        for (const InputRequest& in : b.prompts.inputs()) {
            EXPECT_TRUE(in.masked);
            EXPECT_TRUE(in.defaultText.isEmpty());
        }
    }
}

// ---- Checks and failures -----------------------------------------------------------------------

TEST(SerialIssueChecks, BatteryVoltage)
{
    struct Case { float volts; bool warned; bool answers; };
    for (const Case c : {Case{2.88f, true, true}, Case{2.89f, false, true}, Case{3.3f, false, false}}) {
        SCOPED_TRACE(c.volts);
        IssueBench b(5);
        b.sim().state().batteryVolts = c.volts;
        ASSERT_TRUE(b.read());
        b.prompts.answer(PromptResult::No);
        if (!c.answers) {
            // A later issue: the stop is the step right before the battery question.
            b.sim().state().passCodeSet = true;
            b.sim().preloadMission(10, 600);
            b.progress.onLine = [&b](const QString& l) {
                if (l == QStringLiteral(" Current Tag log stopped"))
                    b.sim().faults().errorData = QByteArray(1, char(1));
            };
        }
        ASSERT_EQ(b.issue(requestFor(5)), IssueResult::Issued);
        bool warned = false;
        for (const QString& m : b.prompts.messageTexts())
            warned = warned || m.contains(QStringLiteral("The internal battery is now low, and will expire soon."));
        EXPECT_EQ(warned, c.warned);
        bool line = false;
        for (const QString& l : b.progress.lines)
            line = line || l.startsWith(QStringLiteral(" Battery Level = "));
        EXPECT_EQ(line, c.answers);
    }
}

TEST(SerialIssueChecks, BatteryAgeLimits)
{
    const QDate made(2020, 1, 5);   // a Sunday
    EXPECT_EQ(SerialIssue::batteryWeeks(made, made.addDays(7 * 261)), 261);
    EXPECT_EQ(SerialIssue::batteryWeeks(made, made.addDays(7 * 261 - 1)), 260);
    EXPECT_EQ(SerialIssue::batteryWeeks(QDate(2020, 1, 4), QDate(2020, 1, 5)), 1);
    EXPECT_EQ(SerialIssue::batteryWeekLimit(5), 261);
    EXPECT_EQ(SerialIssue::batteryWeekLimit(2), 209);
    EXPECT_EQ(SerialIssue::batteryWeekLimit(15), 209);

    // 262 weeks: the issue warns and goes on.
    IssueBench b(5);
    b.sim().state().manufactureDate = appClock().now().date().addDays(-7 * 262);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::Yes);   // the warning
    b.prompts.answer(PromptResult::No);
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Issued);
    EXPECT_TRUE(b.prompts.messageTexts().contains(QStringLiteral("Tag now older than 4 years.")));
    EXPECT_TRUE(b.progress.lines.first().startsWith(QStringLiteral(" Battery now 5.0 years old")));
}

TEST(SerialIssueChecks, CalibrationDue)
{
    struct Case { int months; bool question; bool answerYes; bool dueTwice; IssueResult result; };
    // Calibrated 1 Jun 2025, today 14 Dec 2026.
    const Case cases[] = {
        {18, false, false, true, IssueResult::Issued},     // due 1 Dec 2026: told twice, goes on
        {19, true, true, false, IssueResult::Issued},      // 18 days left: asked, continues
        {19, true, false, false, IssueResult::Aborted},    // asked, stops
        {20, false, false, false, IssueResult::Issued},    // 49 days: printed only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.months);
        IssueBench b(4);
        appConfig().Cal_Interval = qint16(c.months);
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        if (c.question)
            b.prompts.answer(c.answerYes ? PromptResult::Yes : PromptResult::No);
        b.prompts.answer(PromptResult::No);   // owner manifest offer
        EXPECT_EQ(b.issue(requestFor(4)), c.result);
        const QStringList texts = b.prompts.messageTexts();
        EXPECT_EQ(texts.count(QStringLiteral("Logger Calibration is now due, please return to your supplier.")), c.dueTwice ? 2 : 0);
        bool asked = false;
        for (const QString& m : texts)
            asked = asked || m.endsWith(QStringLiteral("Continue with issue?"));
        EXPECT_EQ(asked, c.question);
        if (c.result == IssueResult::Aborted) {
            EXPECT_TRUE(texts.contains(QStringLiteral("Issue Aborted.")));
            EXPECT_FALSE(b.readerOn);
            EXPECT_EQ(b.sim().state().config, before);
            EXPECT_EQ(b.count(5), 1);   // only the read's identity
        }
    }
}

TEST(SerialIssueChecks, ClockBelowItsMinimumStopsTheIssue)
{
    for (quint32 counter : {119u, 120u}) {
        SCOPED_TRACE(counter);
        IssueBench b(9);
        b.sim().state().clockCounter = counter;
        ASSERT_TRUE(b.read());
        b.prompts.answer(PromptResult::No);
        const IssueResult r = b.issue(requestFor(9));
        EXPECT_EQ(r, counter == 119 ? IssueResult::Aborted : IssueResult::Issued);
        bool rtc = false;
        for (const QString& m : b.prompts.messageTexts())
            rtc = rtc || m.endsWith(QStringLiteral("Error Code: RTC-LOW"));
        EXPECT_EQ(rtc, counter == 119);
    }
}

TEST(SerialIssueFailures, LoggerSilentMidSequenceIsLeftStoppedAndTheStepNamed)
{
    // A later issue of a logging logger that falls silent once it has been stopped.
    for (int t : {1, 2, 4, 6, 9, 16}) {
        SCOPED_TRACE(t);
        IssueBench b(t);
        b.sim().preloadMission(30, 600);
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        b.progress.onLine = [&b](const QString& l) {
            if (l == QStringLiteral(" Setting up alarm levels and periods"))
                b.sim().faults().silence = 1000;
        };
        EXPECT_EQ(b.issue(requestFor(t)), IssueResult::Failed);
        EXPECT_EQ(b.sim().missionNow(), SimMission::Stopped);
        EXPECT_EQ(b.sim().state().config, before);
        EXPECT_EQ(b.panels, QStringList{QStringLiteral("Unable to set Tag Manifest")});
        EXPECT_EQ(b.prompts.messageTexts().last(), t == 1 ? QStringLiteral("QM460T Issue Failed") : QStringLiteral("Logger Issue Failed."));
        EXPECT_FALSE(b.progress.visible);
    }
}

TEST(SerialIssueFailures, NoAnswerToTheWake)
{
    IssueBench b(5);
    ASSERT_TRUE(b.read());
    b.sim().faults().silence = 100000;
    b.readerOn = true;
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Aborted);
    EXPECT_EQ(b.panels, QStringList{QStringLiteral("No response from logger.")});
    EXPECT_FALSE(b.readerOn);
}

TEST(SerialIssueFailures, ThermistorBlockRefusedBeforeTheConfiguration)
{
    IssueBench b(5);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    b.progress.onLine = [&b](const QString& l) {
        if (l.startsWith(QStringLiteral(" Battery Level = ")))
            b.sim().faults().errorData = QByteArray(1, char(5));
    };
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Failed);
    EXPECT_EQ(b.panels, QStringList{QStringLiteral(" Unable to set thermistor linearisation")});
    EXPECT_EQ(b.count('o'), 0);
}

TEST(SerialIssue, DisabledSampleRateConfiguresWithoutStarting)
{
    IssueBench b(7);
    ASSERT_TRUE(b.read());
    b.prompts.answer(PromptResult::No);
    IssueRequest r = requestFor(7);
    r.sampleRateText = QStringLiteral("Disabled");
    EXPECT_EQ(b.issue(r), IssueResult::IssuedSleeping);
    EXPECT_EQ(b.count('o'), 1);
    EXPECT_EQ(b.count('n'), 0);
    EXPECT_EQ(b.count('X'), 0);
    EXPECT_EQ(b.sim().missionNow(), SimMission::Stopped);
    EXPECT_EQ(blockbytes::u32(b.sim().state().config, 0, false), 86400u);
    EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issued and sleeping."));
    EXPECT_EQ(b.prompts.messages().last().icon, PromptIcon::None);
}

// ---- Block builders ------------------------------------------------------------------------------

TEST(ConfigBlockBuilder, Block480Fields)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    IssueRequest r;
    r.sampleRateText = QStringLiteral("Disabled");
    r.delayedStart = now.addSecs(30);
    r.highAlarmDelay = 0;           // "Not Set": the level is written as 0
    r.highAlarmLevel = 40;
    r.lowAlarmDelay = 2;
    r.lowAlarmLevel = 32;           // Fahrenheit
    const QByteArray b3 = *buildConfigBlock480(r, 3, true, now);
    EXPECT_EQ(blockbytes::u32(b3, 0, false), 86400u);
    EXPECT_EQ(blockbytes::u32(b3, 4, false), 60u);
    EXPECT_EQ(blockbytes::f32(b3, 12, false), 0.0f);
    EXPECT_FLOAT_EQ(blockbytes::f32(b3, 16, false), 0.0f);
    EXPECT_EQ(quint8(b3[21]), 2);
    EXPECT_EQ(quint8(b3[26]), 0);
    EXPECT_EQ(quint8(b3[27]), 0);
    EXPECT_EQ(quint8(b3[28]), 0);
    EXPECT_EQ(quint8(b3[29]), 250);
    // Process loggers keep the level as typed.
    const QByteArray b9 = *buildConfigBlock480(r, 9, true, now);
    EXPECT_FLOAT_EQ(blockbytes::f32(b9, 16, false), 32.0f);
    // No delayed start writes 0; a text without an interval builds nothing.
    r.delayedStart.reset();
    r.sampleRateText = QStringLiteral("10 Minutes *600");
    EXPECT_EQ(blockbytes::u32(*buildConfigBlock480(r, 4, false, now), 4, false), 0u);
    r.sampleRateText = QStringLiteral("10 Minutes");
    EXPECT_FALSE(buildConfigBlock480(r, 4, false, now).has_value());
    EXPECT_EQ(buildOwnerManifestBlock(QStringLiteral("  Kestraven  ")), QByteArray("Kestraven").leftJustified(64, ' '));
}

TEST(ConfigBlockBuilder, Block81Alarms)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    IssueRequest r;
    r.sampleRateIndex = -1;
    Block81Result none = buildConfigBlock81(r, 2, false, now);
    ASSERT_EQ(none.block.size(), 81);
    EXPECT_EQ(quint8(none.block[0]), 15);
    EXPECT_EQ(quint8(none.block[80]), 0x80);
    EXPECT_EQ(none.block.mid(72, 8), QByteArray(8, '\0'));
    r.highAlarmDelay = 3;
    r.highAlarmLevel = 21.5;
    r.lowAlarmLevel = -10.25;
    Block81Result set = buildConfigBlock81(r, 2, false, now);
    EXPECT_EQ(quint8(set.block[72]), 128);
    EXPECT_EQ(quint8(set.block[73]), 21);
    EXPECT_EQ(quint8(set.block[74]), 3);
    EXPECT_EQ(quint8(set.block[76]), 192);
    EXPECT_EQ(quint8(set.block[77]), 246);
    EXPECT_EQ(quint8(set.block[80]), 0x81);
}

TEST(IssueBlocks, EveryWholeFahrenheitLevelOfTypes1And2)
{
    // Expected bytes by integer arithmetic: the level in 1/256 °C steps is
    // 256 x 5 x (F - 32) / 9 rounded to nearest (a tie is impossible with 9 odd); the
    // integer byte is the whole degrees toward zero, the fraction byte the remaining steps
    // with a negative remainder kept as 256 plus it.
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    int refused = 0;
    for (int f = -22; f <= 158; ++f) {
        const int num = 1280 * (f - 32);
        const int q = num / 9, rem = num % 9;     // both truncated toward zero
        const int steps = q + (2 * std::abs(rem) > 9 ? (num < 0 ? -1 : 1) : 0);
        const int whole = steps / 256, fracSteps = steps % 256;
        const bool storable = !(whole == 0 && fracSteps < 0);
        IssueRequest r;
        r.highAlarmDelay = r.lowAlarmDelay = 2;
        r.highAlarmLevel = f;
        r.lowAlarmLevel = -22;                    // -30 °C: bytes 0, 226
        for (int type : {1, 2}) {
            const Block81Result b = buildConfigBlock81(r, type, true, now);
            if (!storable) {
                EXPECT_TRUE(b.block.isEmpty()) << f;
                EXPECT_FALSE(b.error.isEmpty()) << f;
                continue;
            }
            ASSERT_EQ(b.block.size(), 81) << f;
            EXPECT_EQ(quint8(b.block[72]), fracSteps & 0xFF) << f << " type " << type;
            EXPECT_EQ(quint8(b.block[73]), whole & 0xFF) << f << " type " << type;
            EXPECT_EQ(quint8(b.block[76]), 0) << f;
            EXPECT_EQ(quint8(b.block[77]), 226) << f;
            TagSetup read;
            ASSERT_TRUE(decodeConfigBlock81(b.block, read));
            EXPECT_NEAR(read.Alarm_Max_Temperature, (f - 32) * 5.0 / 9.0, 1.0 / 512 + 0.005) << f;
        }
        refused += storable ? 0 : 1;
    }
    EXPECT_EQ(refused, 1);   // 31 °F, -0.56 °C, is the only whole °F level the block can't hold
    IssueRequest r;
    r.highAlarmDelay = 1;
    r.highAlarmLevel = 71;
    r.lowAlarmLevel = 30;
    const Block81Result b = buildConfigBlock81(r, 1, true, now);
    EXPECT_EQ(quint8(b.block[72]), 171);
    EXPECT_EQ(quint8(b.block[73]), 21);
    EXPECT_EQ(quint8(b.block[76]), 228);  // 30 °F = -1.111 °C: -284 steps = -1 and -28
    EXPECT_EQ(quint8(b.block[77]), 255);
}

TEST(IssueProgress, CompletingTheBar)
{
    test::FakeClock clock;
    RecordingIssueProgress p;
    p.setProgressValue(100);
    completeProgress(p);
    EXPECT_EQ(clock.elapsedMs(), 0);
    p.setProgressValue(0);
    completeProgress(p);
    EXPECT_EQ(p.progressValue(), 100);
    EXPECT_EQ(clock.elapsedMs(), 200);   // 100 steps of 2 ms
    p.setProgressValue(97.99);
    advanceProgress(p, 2);
    EXPECT_EQ(p.progressValue(), 97.99);
}

// Types 2 and 3 stop without a pass-code: a later issue proves the pass-code with a start
// before the logger is stopped or written, so a refusal leaves it logging as it was.
TEST(SerialIssuePassCode, TypesThatStopWithoutPassCodeProveItFirst)
{
    struct Case {
        const char* name;
        int type;
        bool loggerLogging;
        qint32 loggerCode;
        qint32 programCode;
        std::vector<PromptResult> answers;
        std::vector<QString> inputs;
        bool issued;
        int startsSent;
    };
    const Case cases[] = {
        {"type 2, right pass-code", 2, true, 5555, 5555, {}, {}, true, 2},
        {"type 2, wrong, user stops", 2, true, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
        {"type 2, wrong, default chosen and refused", 2, true, 5555, 999, {PromptResult::No, PromptResult::Cancel}, {}, false, 2},
        {"type 2 on the default, user chooses it", 2, true, kDefaultPassCode, 999, {PromptResult::No}, {}, true, 3},
        {"type 2 stopped, right pass-code", 2, false, 5555, 5555, {}, {}, true, 2},
        {"type 3, wrong, user stops", 3, true, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
        {"type 3, wrong, user enters the right one", 3, true, 5555, 999, {PromptResult::Yes}, {QStringLiteral("5555")}, true, 3},
        {"type 3 stopped, wrong, user stops", 3, false, 5555, 999, {PromptResult::Cancel}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueBench b(c.type);
        b.sim().preloadMission(20, 600);
        b.sim().state().passCode = c.loggerCode;
        if (!c.loggerLogging) {
            b.sim().state().mission = SimMission::Stopped;
            b.sim().state().frozenReadings = 20;
        }
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        const qint32 tagBefore = b.sim().state().customerTag;
        const quint32 issuedBefore = b.sim().state().issueTime;
        for (PromptResult a : c.answers)
            b.prompts.answer(a);
        for (const QString& in : c.inputs)
            b.prompts.answerInput(in);
        const IssueResult r = b.issue(requestFor(c.type));
        EXPECT_EQ(r == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        EXPECT_EQ(b.count('X'), c.startsSent);
        if (c.issued) {
            EXPECT_EQ(b.sim().missionNow(), c.type == 3 ? SimMission::Delayed : SimMission::Logging);
            EXPECT_NE(b.sim().state().config, before);
            EXPECT_EQ(b.sim().state().passCode, c.loggerCode);
            EXPECT_EQ(b.sim().state().customerTag, requestFor(c.type).customerTagNumber);
            continue;
        }
        // Refused: nothing on the logger changed and the user was told why.
        EXPECT_EQ(b.sim().state().config, before);
        EXPECT_EQ(b.sim().state().customerTag, tagBefore);
        EXPECT_EQ(b.sim().state().issueTime, issuedBefore);
        EXPECT_EQ(b.sim().missionNow(), c.loggerLogging ? SimMission::Logging : SimMission::Stopped);
        EXPECT_EQ(b.count('Y'), 0);
        EXPECT_EQ(b.count('d') + b.count('o') + b.count('b'), 0);
        EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Current PASSCODE in configuration window is incorrect.")));
        EXPECT_EQ(b.panels, QStringList{QStringLiteral("PASSCODE Incorrect")});
        EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("Logger Issue Failed."));
    }
}

// ---- Type 1 --------------------------------------------------------------------------------------

struct Type1Case {
    const char* name;
    bool logging;
    qint32 loggerCode;
    qint32 programCode;
    bool watchdog;
    std::vector<std::optional<QString>> inputs;
    bool issued;
    QString panel;
    QList<quint8> commands;   // after the read
    qint32 codeAfter;
};

TEST(SerialIssueType1, PassCodesAndLoggerStates)
{
    // A first issue wakes the logger again after the pass-code was typed.
    const QList<quint8> firstIssue = {5, 5, '2', '=', '2', '?', '>', 'B'};
    const QList<quint8> laterIssue = {5, '2', 'D', '7', '2', '?', '>', 'B'};
    const Type1Case cases[] = {
        {"first issue, asked until the answer is a pass-code", false, kDefaultPassCode, 777, false,
         {QStringLiteral("12a"), QStringLiteral("-1"), QStringLiteral("1000000000"), QStringLiteral("999999999")},
         true, QString(), firstIssue, 999999999},
        {"first issue, zero is a pass-code", false, kDefaultPassCode, 777, false, {QStringLiteral("0")}, true, QString(),
         firstIssue, 0},
        {"first issue cancelled", false, kDefaultPassCode, 777, false, {std::nullopt}, false,
         QStringLiteral("Logger Issue Failed."), {5}, kDefaultPassCode},
        {"first issue left empty", false, kDefaultPassCode, 777, false, {QStringLiteral("  ")}, false,
         QStringLiteral("Logger Issue Failed."), {5}, kDefaultPassCode},
        {"watchdog flag", false, kDefaultPassCode, 777, true, {}, false, QStringLiteral("Tag Error Flag"), {5},
         kDefaultPassCode},
        {"stopped logger with a pass-code of its own", false, 4242, 4242, false, {QStringLiteral("4242")}, false,
         QStringLiteral("Tag already issued with a pass-code. Operation failed"), {5, 5, '2'}, 4242},
        {"later issue, right pass-code", true, 4242, 4242, false, {}, true, QString(), laterIssue, 4242},
        {"later issue, wrong pass-code", true, 4242, 999, false, {}, false, QStringLiteral("Incorrect Pass-Code"), {5, '2'},
         4242},
    };
    for (const Type1Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueBench b(1);
        if (c.logging)
            b.sim().preloadMission(40, 600);
        b.sim().state().passCode = c.loggerCode;
        b.sim().state().passCodeSet = c.loggerCode != kDefaultPassCode;
        b.sim().state().watchdogFlag = c.watchdog;
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read()) << b.link.transaction().Error_Text.toStdString();
        EXPECT_EQ(b.link.transaction().Logger_State, c.logging ? 6 : 5);
        const QByteArray before = b.sim().state().config;
        const qint32 tagBefore = b.sim().state().customerTag;
        b.sim().clearRecord();
        for (const auto& in : c.inputs)
            b.prompts.answerInput(in);

        const IssueResult r = b.issue(requestFor(1));
        EXPECT_EQ(r == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.sim().commands(), c.commands);
        EXPECT_EQ(b.sim().state().passCode, c.codeAfter);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        EXPECT_EQ(b.prompts.inputs().size(), qsizetype(c.inputs.size()));
        for (const InputRequest& in : b.prompts.inputs()) {
            EXPECT_EQ(in.title, QStringLiteral("Tag Pass-code"));
            EXPECT_TRUE(in.masked);
            EXPECT_TRUE(in.defaultText.isEmpty());
            EXPECT_FALSE(in.prompt.contains(QString::number(c.programCode)));
        }
        if (c.issued) {
            EXPECT_TRUE(b.panels.isEmpty());
            EXPECT_EQ(appConfig().Pass_Code, c.codeAfter);
            EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
            EXPECT_EQ(b.sim().state().customerTag, requestFor(1).customerTagNumber);
            EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral(" Logger Issued and Logging"));
            EXPECT_TRUE(b.progress.hasLine(c.logging ? QStringLiteral(" Stop current log") : QStringLiteral(" Setting Customer Pass-Code")));
            continue;
        }
        EXPECT_EQ(b.panels, QStringList{c.panel});
        EXPECT_EQ(b.sim().state().config, before);
        EXPECT_EQ(b.sim().state().customerTag, tagBefore);
        EXPECT_EQ(b.sim().missionNow(), c.logging ? SimMission::Logging : SimMission::Stopped);
        EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("QM460T Issue Failed"));
        if (c.watchdog) {
            EXPECT_TRUE(b.prompts.messageTexts().contains(
                QStringLiteral("An error has occurred during normal operation of this logger.\n\nThe Issue process can not "
                               "continue, and you should contact your supplier for more information\n\nError Code: WDTFLG")));
        }
    }
}

TEST(SerialIssueType1, StepLogOfAFirstIssue)
{
    IssueBench b(1);
    ASSERT_TRUE(b.read());
    b.prompts.answerInput(QStringLiteral("31337"));
    ASSERT_EQ(b.issue(requestFor(1)), IssueResult::Issued);
    const QStringList expected = {
        QStringLiteral(" Battery age checked passed"),
        QStringLiteral(" Calibration interval checking disabled"),
        QStringLiteral(" Standard QM460T detected"),
        QStringLiteral(" Requested Pass-Code from user"),
        QStringLiteral(" Setting Customer Pass-Code"),
        QStringLiteral(" Setting Sample Rate"),
        QStringLiteral(" Setting Issue Time"),
        QStringLiteral(" Setting up alarm levels and periods"),
        QStringLiteral(" Manifest Issued"),
        QStringLiteral(" Setting Customer Tag Number"),
        QStringLiteral(" Initialising Tag Memory"),
        QStringLiteral(" Initialising Logger Memory"),
        QStringLiteral(" Logger Issued and Logging"),
    };
    EXPECT_EQ(b.progress.lines, expected);
    EXPECT_EQ(b.progress.value, 100);
    EXPECT_EQ(b.prompts.messageTexts().first(),
              QStringLiteral("You are about to issue this logger for the first time.\n\nDuring this operation you will be "
                             "prompted for a 'Pass-code'.\nThe logger cannot be issued without this number"));
    // The reader is off while the user types the pass-code, and on again for the logger.
    EXPECT_TRUE(b.readerOn);
}

TEST(SerialIssueType1, WithoutAlarmsTheFlagSaysSoAndNoLevelsAreWritten)
{
    IssueBench b(1);
    ASSERT_TRUE(b.read());
    b.prompts.answerInput(QStringLiteral("31337"));
    IssueRequest r = requestFor(1);
    r.highAlarmDelay = 0;
    r.lowAlarmDelay = 0;
    ASSERT_EQ(b.issue(r), IssueResult::Issued);
    const QByteArray& config = b.sim().state().config;
    EXPECT_EQ(quint8(config[80]), 0x80);
    EXPECT_EQ(config.mid(72, 8), QByteArray(8, '\0'));
    EXPECT_FALSE(b.progress.hasLine(QStringLiteral(" Setting up alarm levels and periods")));
    TAG_SETUP = TagSetup{};
    ASSERT_TRUE(b.read());
    EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 0);
    EXPECT_EQ(TAG_SETUP.Alarm_Min_Time, 0);
    EXPECT_EQ(TAG_SETUP.Alarm_Max_Temperature, 0.0f);
}

TEST(SerialIssueType1, BatteryAgeAndCalibrationWarnButGoOn)
{
    struct Case { int weeks; int calMonths; bool oldWarning; int dueBoxes; };
    // Today is Monday 14 Dec 2026; calibrated 1 Jun 2025.
    for (const Case c : {Case{208, 0, false, 0}, Case{209, 0, true, 0}, Case{10, 18, false, 2}, Case{10, 19, false, 0}}) {
        SCOPED_TRACE(c.weeks * 100 + c.calMonths);
        IssueBench b(1);
        b.sim().state().manufactureDate = QDate(2026, 12, 14).addDays(-7 * c.weeks);
        appConfig().Cal_Interval = qint16(c.calMonths);
        ASSERT_TRUE(b.read());
        b.prompts.answerInput(QStringLiteral("31337"));
        EXPECT_EQ(b.issue(requestFor(1)), IssueResult::Issued);
        const QStringList texts = b.prompts.messageTexts();
        EXPECT_EQ(texts.contains(QStringLiteral("Logger now older than 4 years.")), c.oldWarning);
        EXPECT_EQ(texts.count(QStringLiteral("Logger calibration is now due, please return to your supplier")), c.dueBoxes);
        EXPECT_EQ(b.progress.lines.first(), c.oldWarning ? QStringLiteral(" Battery now 4.0 years old, please contact you supplier.")
                                                         : QStringLiteral(" Battery age checked passed"));
        if (c.calMonths == 19) {
            EXPECT_TRUE(b.progress.hasLine(QStringLiteral(" Calibration due in 18 days")));
        }
    }
}

TEST(SerialIssueType1, NoAnswerToTheWake)
{
    IssueBench b(1);
    ASSERT_TRUE(b.read());
    b.sim().clearRecord();
    b.sim().faults().silence = 100000;
    EXPECT_EQ(b.issue(requestFor(1)), IssueResult::Aborted);
    // Eight attempts, each sent again after every time-out of its reply.
    const int packetsPerAttempt = 1 + Tag_Transaction{}.Retries_Left;
    EXPECT_EQ(b.sim().commands(), QList<quint8>(8 * packetsPerAttempt, 5));
    EXPECT_EQ(b.panels, QStringList{QStringLiteral("No response from logger.")});
    EXPECT_FALSE(b.readerOn);
    EXPECT_TRUE(b.prompts.inputs().isEmpty());
}

// ---- The new mission -----------------------------------------------------------------------------

// A later issue of a logger that was logging: once the clock has moved on, the download holds
// only readings of the new mission, stamped from the new issue time (and start delay).
TEST(SerialIssue, MissionRunsFromTheNewStartTime)
{
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        IssueBench b(t);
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
        const quint32 issueTime = s.issueTime;

        appConfig().Show_Table = false;
        appConfig().Ask_Log_Descriptor = false;
        b.clock.advance(qint64(delay + 25 * interval + interval / 2) * 1000);
        TAG_SETUP = TagSetup{};
        Tag_Readings.clear();
        ASSERT_TRUE(b.read());
        ASSERT_TRUE(b.download());
        ASSERT_EQ(Tag_Readings.size(), 25);
        const double start = (issueTime + delay) / 86400.0;
        for (int i = 0; i < 25; ++i) {
            EXPECT_NEAR(Tag_Readings[i].Reading_Time, start + (i + 1) * interval / 86400.0, 1e-7) << i;
        }
    }
}

// A later issue with a pass-code the logger refuses, on every type: after the user stops, the
// logger still logs its old mission with its old settings.
TEST(SerialIssuePassCode, WrongPassCodeChangesNothingOnAnyType)
{
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) {
        SCOPED_TRACE(t);
        IssueBench b(t);
        b.sim().preloadMission(40, 900);
        b.sim().state().passCode = 5555;
        appConfig().Pass_Code = 999;
        ASSERT_TRUE(b.read());
        const test::SimLoggerState before = b.sim().state();
        const int readingsBefore = b.sim().readingCount();
        if (t != 1)
            b.prompts.answer(PromptResult::Cancel);   // how to go on after the refusal
        EXPECT_EQ(b.issue(requestFor(t)), IssueResult::Failed);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        const test::SimLoggerState& after = b.sim().state();
        EXPECT_EQ(after.config, before.config);
        EXPECT_EQ(after.customerTag, before.customerTag);
        EXPECT_EQ(after.ownerManifest, before.ownerManifest);
        EXPECT_EQ(after.thermistorBlock, before.thermistorBlock);
        EXPECT_EQ(after.engineeringBlock, before.engineeringBlock);
        EXPECT_EQ(after.passCode, 5555);
        EXPECT_EQ(b.sim().missionNow(), SimMission::Logging);
        EXPECT_EQ(b.sim().readingCount(), readingsBefore);
        EXPECT_EQ(b.panels, QStringList{t == 1 ? QStringLiteral("Incorrect Pass-Code") : QStringLiteral("PASSCODE Incorrect")});
        // Never retried with the factory default behind the user's back.
        for (const LoggerSimulator::HostPacket& p : b.sim().packets()) {
            if (p.data.size() == 4 && (p.code == 'X' || p.code == '[' || p.code == '2')) {
                EXPECT_NE(blockbytes::u32(p.data, 0, false), quint32(kDefaultPassCode)) << char(p.code);
            }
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
        setTagLink(nullptr);
        readEnvironment() = ReadEnvironment{};
        port.close();
        server.stop();
        EXPECT_TRUE(panels.isEmpty()) << panels.join('|').toStdString();
        EXPECT_EQ(TAG_SETUP.Customer_Tag_Number, r.customerTagNumber);
        EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 3);
        EXPECT_NEAR(TAG_SETUP.Alarm_Min_Temperature, r.lowAlarmLevel, 1e-4);
        EXPECT_NEAR(TAG_SETUP.Sample_Rate, (t == 1 ? 600.0 : 300.0) / 86400, 1e-9);
        server.withSimulator([](LoggerSimulator& sim) {
            EXPECT_EQ(sim.state().passCode, 4711);
            EXPECT_NE(sim.state().mission, SimMission::Stopped);
        });
    }
}
