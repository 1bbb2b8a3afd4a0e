// The type 1 loggers' own issue sequence: the pass-code against the logger's states, its step
// log, no alarms, the checks that warn and go on, and a logger that does not wake.
#include "serial/issue/serial_issue_bench.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::IssueBench;
using kalvix::test::SimMission;
using kalvix::test::requestFor;

// commands is the exact list of packet codes the issue sends, so both order and number count.
// panel is the one panel a failed row shows, and an input of nullopt means the user cancelled the
// box.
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

// The logger's state decides the path: stopped on the factory default is a first issue that asks
// for a code, stopped with another code is refused, and logging is a later issue that proves the
// program's stored code without asking.
TEST(SerialIssueType1, PassCodesAndLoggerStates)
{
    // A first issue wakes the logger again after the pass-code was typed.
    const QList<quint8> firstIssue = {5, 5, '2', '=', '2', '?', '>', 'B'};
    // Nothing is typed in a later issue, so one wake is enough. The first '2' must be accepted
    // before 'D' goes out: the row with the wrong pass-code ends right after it, with {5, '2'}.
    const QList<quint8> laterIssue = {5, '2', 'D', '7', '2', '?', '>', 'B'};
    // The accepted range includes both ends, 0 and 999999999. An entry that is no pass-code brings
    // the box back, but a blank one counts as giving up, so that row has a single input and no
    // second wake. For the stopped logger with its own code even the matching 4242 does not help:
    // the issue ends after the first '2'.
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
        // The flag follows from the code here, so a row on the factory default looks like a logger
        // that was never given a pass-code.
        b.sim().state().passCodeSet = c.loggerCode != kDefaultPassCode;
        b.sim().state().watchdogFlag = c.watchdog;
        appConfig().Pass_Code = c.programCode;
        ASSERT_TRUE(b.read()) << b.link.transaction().Error_Text.toStdString();
        // Makes sure the read saw the state the row asks for, 6 for logging and 5 for stopped,
        // since the issue chooses its path from it.
        EXPECT_EQ(b.link.transaction().Logger_State, c.logging ? 6 : 5);
        const QByteArray before = b.sim().state().config;
        const qint32 tagBefore = b.sim().state().customerTag;
        // Without this the packets of the read would stand in front of the issue's own, and the
        // comparison with the exact list would fail.
        b.sim().clearRecord();
        for (const auto& in : c.inputs)
            b.prompts.answerInput(in);

        const IssueResult r = b.issue(requestFor(1));
        EXPECT_EQ(r == IssueResult::Issued, c.issued) << b.progress.lines.join('|').toStdString();
        EXPECT_EQ(b.sim().commands(), c.commands);
        EXPECT_EQ(b.sim().state().passCode, c.codeAfter);
        EXPECT_EQ(b.prompts.unansweredCount(), 0);
        // As many boxes as scripted inputs: the later issue rows and the watchdog row have none,
        // so they must not ask at all.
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
            // Each path leaves a line of its own, which shows that a logging logger took the later
            // issue and a stopped one the first issue.
            EXPECT_TRUE(b.progress.hasLine(c.logging ? QStringLiteral(" Stop current log") : QStringLiteral(" Setting Customer Pass-Code")));
            continue;
        }
        EXPECT_EQ(b.panels, QStringList{c.panel});
        EXPECT_EQ(b.sim().state().config, before);
        EXPECT_EQ(b.sim().state().customerTag, tagBefore);
        EXPECT_EQ(b.sim().missionNow(), c.logging ? SimMission::Logging : SimMission::Stopped);
        // Type 1 closes a failed issue with this text, where the other types end with "Logger
        // Issue Failed."
        EXPECT_EQ(b.prompts.messageTexts().last(), QStringLiteral("QM460T Issue Failed"));
        if (c.watchdog) {
            EXPECT_TRUE(b.prompts.messageTexts().contains(
                QStringLiteral("An error has occurred during normal operation of this logger.\n\nThe Issue process can not "
                               "continue, and you should contact your supplier for more information\n\nError Code: WDTFLG")));
        }
    }
}

// The whole list is compared, so a step that is added, dropped or moved fails the test. The
// pass-code is set before the first setting is written, and the line about alarm levels appears
// because requestFor(1) asks for alarms.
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

// Zero delays on both sides are what turns the alarms off; the levels in the request are left as
// they are. The issue then marks this in byte 80 and leaves the eight bytes from 72 on at zero.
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
    // The cast matters: where char is signed, the byte 0x80 would read as -128 and never equal
    // 128.
    EXPECT_EQ(quint8(config[80]), 0x80);
    EXPECT_EQ(config.mid(72, 8), QByteArray(8, '\0'));
    EXPECT_FALSE(b.progress.hasLine(QStringLiteral(" Setting up alarm levels and periods")));
    // The global still holds values from before, so it is cleared first; the zeros checked below
    // can then only be judged together with a fresh read of the logger.
    TAG_SETUP = TagSetup{};
    ASSERT_TRUE(b.read());
    EXPECT_EQ(TAG_SETUP.Alarm_Max_Time, 0);
    EXPECT_EQ(TAG_SETUP.Alarm_Min_Time, 0);
    EXPECT_EQ(TAG_SETUP.Alarm_Max_Temperature, 0.0f);
}

TEST(SerialIssueType1, BatteryAgeAndCalibrationWarnButGoOn)
{
    // The battery limit is four years of 52 weeks: 208 weeks pass, 209 warn. Calibrated on 1 Jun
    // 2025, 18 months end on 1 Dec 2026, which is past and gives one box; 19 months end on 1 Jan
    // 2027, 18 days ahead, and give none. An interval of 0 gives no box either.
    struct Case { int weeks; int calMonths; bool oldWarning; int dueBoxes; };
    // Today is Monday 14 Dec 2026; calibrated 1 Jun 2025.
    for (const Case c : {Case{208, 0, false, 0}, Case{209, 0, true, 0}, Case{10, 18, false, 1}, Case{10, 19, false, 0}}) {
        // Packs both numbers into one label: 209 weeks and 0 months show as 20900, 10 weeks and 19
        // months as 1019.
        SCOPED_TRACE(c.weeks * 100 + c.calMonths);
        IssueBench b(1);
        // Counted back from the bench's today, so 209 weeks put the date 1463 days earlier.
        b.sim().state().manufactureDate = QDate(2026, 12, 14).addDays(-7 * c.weeks);
        appConfig().Cal_Interval = qint16(c.calMonths);
        ASSERT_TRUE(b.read());
        b.prompts.answerInput(QStringLiteral("31337"));
        EXPECT_EQ(b.issue(requestFor(1)), IssueResult::Issued);
        const QStringList texts = b.prompts.messageTexts();
        EXPECT_EQ(texts.contains(QStringLiteral("Logger now older than 4 years.")), c.oldWarning);
        // Once, naming the logger.
        EXPECT_EQ(texts.filter(QStringLiteral("calibration is now due")).size(), c.dueBoxes);
        EXPECT_EQ(texts.count(QStringLiteral("Logger calibration is now due, please return to your supplier\n\nSerial Number: 1234-005")),
                  c.dueBoxes);
        // An overdue calibration must not be logged as a negative number of days; for 18 months
        // that would be 13 days below zero.
        EXPECT_TRUE(b.progress.lines.filter(QStringLiteral("due in -")).isEmpty());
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
    // Set only after the read has succeeded, so the issue's own wake is the first thing to meet
    // the silence.
    b.sim().faults().silence = 100000;
    EXPECT_EQ(b.issue(requestFor(1)), IssueResult::Aborted);
    // Eight attempts, each sent again after every time-out of its reply.
    const int packetsPerAttempt = 1 + Tag_Transaction{}.Retries_Left;
    // The round brackets build a list of that many fives; braces would make a list of two
    // elements.
    EXPECT_EQ(b.sim().commands(), QList<quint8>(8 * packetsPerAttempt, 5));
    EXPECT_EQ(b.panels, QStringList{QStringLiteral("No response from logger.")});
    // Giving up leaves the reader off, unlike a finished issue, and the user has not been asked
    // for a pass-code that could not be sent.
    EXPECT_FALSE(b.readerOn);
    EXPECT_TRUE(b.prompts.inputs().isEmpty());
}
