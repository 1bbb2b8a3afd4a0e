// The issue sequence's checks and failures: battery, calibration and clock checks before the
// logger is written, and a logger that stops answering part-way.
#include "serial/issue/serial_issue_bench.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::serial;
using kalvix::test::IssueBench;
using kalvix::test::SimMission;
using kalvix::test::requestFor;

TEST(SerialIssueChecks, BatteryVoltage)
{
    struct Case { float volts; bool warned; bool answers; };
    // 2.88 V warns and 2.89 V does not, so the limit lies between them. In the third case the
    // battery question fails: there is no warning and no level line, yet the issue still goes
    // through to its end.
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
            // Armed from the progress callback, since a fault set any earlier would meet a
            // different command.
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
    // Weeks turn over on Sunday, not seven days after the start: from Sunday 5 January, 7 * 261 =
    // 1827 days give 261 weeks and 1826 give 260, while Saturday the 4th to Sunday the 5th already
    // counts as 1.
    const QDate made(2020, 1, 5);   // a Sunday
    EXPECT_EQ(SerialIssue::batteryWeeks(made, made.addDays(7 * 261)), 261);
    EXPECT_EQ(SerialIssue::batteryWeeks(made, made.addDays(7 * 261 - 1)), 260);
    EXPECT_EQ(SerialIssue::batteryWeeks(QDate(2020, 1, 4), QDate(2020, 1, 5)), 1);
    // The limit depends on the type: 261 weeks are just over five years of 52 weeks, 209 just over
    // four.
    EXPECT_EQ(SerialIssue::batteryWeekLimit(5), 261);
    EXPECT_EQ(SerialIssue::batteryWeekLimit(2), 209);
    EXPECT_EQ(SerialIssue::batteryWeekLimit(15), 209);

    // 262 weeks: the issue warns and goes on. So it does for a logger made on a day whose local
    // midnight the zone skips: its date of manufacture is that date all the same.
    const struct {
        const char* zone;
        QDate made;   // none: 262 weeks before today
    } old[] = {{"UTC", QDate()}, {"America/Santiago", QDate(2016, 8, 14)}};
    for (const auto& o : old) {
        SCOPED_TRACE(o.zone);
        // Declared before the bench, so the zone is in force while dates are set and read, and
        // stays so until the bench has been destroyed.
        const test::ZoneScope zone(o.zone);
        if (o.made.isValid() && !test::skipsMidnight(o.made))
            GTEST_SKIP() << "no zone data for " << o.zone;
        IssueBench b(5);
        const QDate today = appClock().now().date();   // the bench's clock
        const QDate madeOn = o.made.isValid() ? o.made : today.addDays(-7 * 262);
        b.sim().state().manufactureDate = madeOn;
        ASSERT_TRUE(b.read());
        b.prompts.answer(PromptResult::Yes);   // the warning
        b.prompts.answer(PromptResult::No);
        EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Issued);
        EXPECT_TRUE(b.prompts.messageTexts().contains(QStringLiteral("Tag now older than 4 years.")));
        // Weeks become years of 52 weeks with one decimal: 262 / 52 prints as 5.0, and the 539
        // weeks since 14 August 2016 print as 10.4.
        const QString years = QString::number(SerialIssue::batteryWeeks(madeOn, today) / 52.0, 'f', 1);
        EXPECT_TRUE(b.progress.lines.first().startsWith(QStringLiteral(" Battery now %1 years old").arg(years)))
            << b.progress.lines.first().toStdString();
    }
}

TEST(SerialIssueChecks, CalibrationDue)
{
    struct Case { int months; bool question; bool answerYes; bool overdue; IssueResult result; const char* line; };
    // Calibrated 1 Jun 2025, today 14 Dec 2026.
    const Case cases[] = {
        // Due 1 Dec 2026, or a year before: told once which logger it is, and the issue goes on;
        // the step log says so rather than counting days below zero.
        {18, false, false, true, IssueResult::Issued, " Logger Calibration is now due, please return to your supplier."},
        {6, false, false, true, IssueResult::Issued, " Logger Calibration is now due, please return to your supplier."},
        {19, true, true, false, IssueResult::Issued, " Calibration due in 18 days"},   // asked, continues
        {19, true, false, false, IssueResult::Aborted, nullptr},                      // asked, stops
        {20, false, false, false, IssueResult::Issued, " Calibration due in 49 days"}, // printed only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.months);
        IssueBench b(4);
        appConfig().Cal_Interval = qint16(c.months);
        ASSERT_TRUE(b.read());
        const QByteArray before = b.sim().state().config;
        // Answers are used up in the order they are queued: the calibration question comes first,
        // then the owner manifest offer, which an aborted issue does not reach.
        if (c.question)
            b.prompts.answer(c.answerYes ? PromptResult::Yes : PromptResult::No);
        b.prompts.answer(PromptResult::No);   // owner manifest offer
        EXPECT_EQ(b.issue(requestFor(4)), c.result);
        const QStringList texts = b.prompts.messageTexts();
        const QString due = QStringLiteral("Logger Calibration is now due, please return to your supplier.\n\nSerial Number: ")
                            + b.sim().state().serialNumber;
        // The exact text is counted first, then anything containing its wording, so that a second
        // notice phrased a little differently would be noticed too.
        EXPECT_EQ(texts.count(due), c.overdue ? 1 : 0) << texts.join('|').toStdString();
        EXPECT_EQ(texts.filter(QStringLiteral("Calibration is now due")).size(), c.overdue ? 1 : 0);
        bool asked = false;
        for (const QString& m : texts)
            asked = asked || m.endsWith(QStringLiteral("Continue with issue?"));
        EXPECT_EQ(asked, c.question);
        if (c.line) {
            EXPECT_TRUE(b.progress.hasLine(QString::fromLatin1(c.line))) << b.progress.lines.join('|').toStdString();
        }
        EXPECT_TRUE(b.progress.lines.filter(QStringLiteral("due in -")).isEmpty());
        // Stopping at the calibration question leaves the logger as it was: the reader is off and
        // the configuration is the same byte for byte.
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
    // The pair pins the limit from both sides: 120 is accepted, while 119 aborts and shows the
    // RTC-LOW code.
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
        // The alarm line is already out when the silence begins, yet the configuration still
        // equals the old one: the step is announced before the configuration is sent. The old
        // mission was stopped earlier and nothing can start a new one, so the logger ends up
        // Stopped.
        b.progress.onLine = [&b](const QString& l) {
            if (l == QStringLiteral(" Setting up alarm levels and periods"))
                b.sim().faults().silence = 1000;
        };
        EXPECT_EQ(b.issue(requestFor(t)), IssueResult::Failed);
        EXPECT_EQ(b.sim().missionNow(), SimMission::Stopped);
        EXPECT_EQ(b.sim().state().config, before);
        // One panel only: the sequence ends at the first write that gets no answer, and the panel
        // names that step.
        EXPECT_EQ(b.panels, QStringList{QStringLiteral("Unable to set Tag Manifest")});
        EXPECT_EQ(b.prompts.messageTexts().last(), t == 1 ? QStringLiteral("QM460T Issue Failed") : QStringLiteral("Logger Issue Failed."));
        EXPECT_FALSE(b.progress.visible);
    }
}

TEST(SerialIssueFailures, NoAnswerToTheWake)
{
    IssueBench b(5);
    ASSERT_TRUE(b.read());
    // Set after the read, so that the read succeeds and the silence meets the issue's wake-up.
    // readerOn is raised by hand next, so that finding it false afterwards proves the issue
    // switched it off.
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
    // The thermistor block is the next thing written after the battery level is printed, so the
    // fault armed on that line hits it. A count of 0 for 'o' shows that the sequence ends there,
    // with no configuration sent.
    b.progress.onLine = [&b](const QString& l) {
        if (l.startsWith(QStringLiteral(" Battery Level = ")))
            b.sim().faults().errorData = QByteArray(1, char(5));
    };
    EXPECT_EQ(b.issue(requestFor(5)), IssueResult::Failed);
    EXPECT_EQ(b.panels, QStringList{QStringLiteral(" Unable to set thermistor linearisation")});
    EXPECT_EQ(b.count('o'), 0);
}
