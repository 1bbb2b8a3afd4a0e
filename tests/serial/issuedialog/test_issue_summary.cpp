/*
 * Checks the texts and decisions that stand between the Issue button and the logger: the summary
 * put to the user, the delayed start check, the search for double quotes in the manifests, and the
 * timeout of an unanswered summary. The current time is passed in or comes from a fake clock, so
 * no case waits in real time. The summary cases start from one plain input and change only the
 * fields they are about.
 */
#include "issue_dialog_fixture.h"

#include "serial/issuedialog/issue_summary.h"
#include "shell/helpers/number_texts.h"
#include "support/fake_clock.h"

using namespace kalvix::serial::issuedialog;

namespace {
class IssueSummary : public kalvix::test::IssueDialogTexts {};

// An immediate mission without alarms. The rate item keeps its padding and "*600", and the log
// size its blanks, because the summary has to strip them.
SummaryInput baseInput()
{
    SummaryInput in;
    in.modelName = "QM341T";
    in.sampleRateItem = "10 mins" + QString(34, u' ') + "*600";
    in.resolutionCaption = "Low";
    in.logSizeCaption = " 16384 ";
    in.highAlarmText = "Not Set";
    in.lowAlarmText = "Not Set";
    return in;
}
} // namespace

TEST_F(IssueSummary, TextOfAnImmediateMission)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    const QString text = buildIssueSummaryText(baseInput(), now);
    // The whole text is compared, blank lines included. The count goes through countText, as its
    // written form need not be plain digits.
    EXPECT_EQ(text,
              "\r\nSummary of New Journey\r\n\r\n"
              "The QM341T has been configured to start logging immediately. "
              "You have chosen a sample rate of 10 mins. "
              "You have selected Low resolution and the data logger will take " + kalvix::countText(16384)
              + " readings and Stop when full. "
              "\r\n\r\n\r\n\r\nAll alarms are disabled.\r\n\r\n");
}

TEST_F(IssueSummary, StartWordsAlarmsAndBuzzer)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    // A start only 60 s ahead is worded as immediate, while one 180 s ahead is named by its shown
    // text. Start on alarm wins over a start time that is also set.
    const struct {
        std::optional<QDateTime> start;
        bool onAlarm;
        const char* words;
    } cases[] = {
        {now.addSecs(180), false, "14 Dec 2026 10:03:00"},
        {now.addSecs(60), false, "immediately"},
        {std::nullopt, false, "immediately"},
        {now.addSecs(180), true, "on alarm"},
    };
    for (const auto& c : cases) {
        SummaryInput in = baseInput();
        in.shownStart = c.start;
        in.shownStartText = "14 Dec 2026 10:03:00";
        in.startOnAlarm = c.onAlarm;
        EXPECT_TRUE(buildIssueSummaryText(in, now).contains(QString("start logging ") + c.words + ". ")) << c.words;
    }
    SummaryInput in = baseInput();
    // One alarm is enough for the summary to say that alarms have been set; the low one stays "Not
    // Set".
    in.highAlarmText = "30";
    in.stopWhenFull = false;
    in.bleepCapableSerial = true;
    in.bleepOff = false;
    const QString text = buildIssueSummaryText(in, now);
    EXPECT_TRUE(text.contains("Alarms have been set.\r\n\r\nAlarm buzzer are enabled.\r\n"));
    EXPECT_TRUE(text.contains("Wrap when full. "));

    // A rate whose text ends in its own abbreviation's point ("10 Min." in German) gets no second
    // stop; the blanks the string table's pieces bring are not doubled.
    in.sampleRateItem = "10 Min." + QString(34, u' ') + "*600";
    in.resolutionCaption = "12 Bit (0,06°C)";
    const QString german = buildIssueSummaryText(in, now);
    EXPECT_TRUE(german.contains("sample rate of 10 Min. You have")) << german.toStdString();
    EXPECT_FALSE(german.contains("..")) << german.toStdString();
    EXPECT_FALSE(german.contains("  ")) << german.toStdString();
}

TEST_F(IssueSummary, DelayedStartChecks)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    // The result tells a start that is too near from one already gone by, even by a single second.
    EXPECT_EQ(checkDelayedStart(now.addSecs(60), now), DelayedStartCheck::TooSoon);
    EXPECT_EQ(checkDelayedStart(now.addSecs(180), now), DelayedStartCheck::Ok);
    EXPECT_EQ(checkDelayedStart(now.addSecs(-1), now), DelayedStartCheck::InThePast);
}

TEST_F(IssueSummary, ManifestDoubleQuotes)
{
    // The result is the zero-based index of the first line with a double quote, or -1 for none; an
    // apostrophe is allowed. The message counts from 1, so index 1 is named "Manifest Text 2".
    EXPECT_EQ(firstManifestLineWithQuote({"a\"b", ""}), 0);
    EXPECT_EQ(firstManifestLineWithQuote({"clean", "x\""}), 1);
    EXPECT_EQ(firstManifestLineWithQuote({"\"", "\""}), 0);
    EXPECT_EQ(firstManifestLineWithQuote({"", "it's fine"}), -1);
    EXPECT_EQ(manifestQuoteMessage(1), "Invalid Characters in Manifest Text 2.\nDouble quotes are not allowed.");
}

TEST_F(IssueSummary, UnansweredSummaryCancelsAtFirstTickAfter30Seconds)
{
    kalvix::test::FakeClock clock;
    // First tick at 10 ms, then every second: 30.010 s is the first tick past 30 s.
    EXPECT_EQ(runUnansweredSummary(), 30010);

    SummaryTimeout timeout;
    EXPECT_EQ(timeout.nextTickMs(), 10);
    // The timeout goes by the clock, not by the number of ticks: two ticks are enough here, and it
    // ends only once more than 30000 ms have passed.
    clock.advance(30000);
    EXPECT_FALSE(timeout.tick()) << "exactly 30 s is not yet past";
    EXPECT_EQ(timeout.nextTickMs(), 1000);
    clock.advance(1);
    EXPECT_TRUE(timeout.tick());
}
