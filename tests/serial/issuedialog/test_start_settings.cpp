/*
 * Pins down the arithmetic behind a serial logger's start settings: delayed start, log size,
 * duration text, mission end and tag number. Functions that depend on the current time take it as
 * an argument, so fixed dates give the same answers on any day. Loggers are told apart by a plain
 * type number, and many rules differ by type.
 */
#include "issue_dialog_fixture.h"

#include "serial/issuedialog/start_settings.h"

using namespace kalvix::serial::issuedialog;

namespace {
class StartSettings : public kalvix::test::IssueDialogTexts {};
} // namespace

TEST_F(StartSettings, DelayedStartOnlyForTypesThatTimeStampAfterTheDelay)
{
    for (int t = 1; t <= 23; ++t) {
        const bool expected = t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 15 || t == 17;
        EXPECT_EQ(delayedStartOffered(t), expected) << t;
    }
}

TEST_F(StartSettings, ProposedStartNearMidnightMovesToNextDay)
{
    // Ten minutes after 23:55 is 00:05, so the day, month and year must roll over together.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 55, 0));
    EXPECT_EQ(proposedDelayedStart(now), QDateTime(QDate(2027, 1, 1), QTime(0, 5, 0)));
    // The calendar keeps a start chosen for today ahead the same way.
    EXPECT_EQ(keepStartAhead(now.date(), QTime(23, 56, 0), now), QDateTime(QDate(2027, 1, 1), QTime(0, 5, 0)));
}

TEST_F(StartSettings, CalendarKeepsTodaysStartTenMinutesAhead)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    const struct {
        QDate date;
        QTime time;
        QDateTime expected;
    } cases[] = {
        {now.date(), QTime(10, 5, 0), QDateTime(now.date(), QTime(10, 10, 0))},
        {now.date(), QTime(10, 10, 0), QDateTime(now.date(), QTime(10, 10, 0))},
        {now.date(), QTime(12, 0, 0), QDateTime(now.date(), QTime(12, 0, 0))},
        {now.date().addDays(1), QTime(1, 0, 0), QDateTime(now.date().addDays(1), QTime(1, 0, 0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepStartAhead(c.date, c.time, now), c.expected) << c.time.toString().toStdString();
    // The current second itself still counts as a valid choice; one second earlier is refused.
    EXPECT_FALSE(calendarCloseStart(now.date(), QTime(9, 59, 59), now));
    EXPECT_TRUE(calendarCloseStart(now.date(), QTime(10, 0, 0), now));
    // Type 11 may start at most 45 days ahead (17 days to 31 December, then 28), type 5 a full
    // year.
    EXPECT_EQ(calendarMaximumDate(now.date(), 11), QDate(2027, 1, 28));
    EXPECT_EQ(calendarMaximumDate(now.date(), 5), QDate(2027, 12, 14));
    EXPECT_FALSE(parseCalendarTime("25:00:00"));
    EXPECT_FALSE(parseCalendarTime("ab:cd:ef"));
    EXPECT_EQ(parseCalendarTime("23:59:59"), QTime(23, 59, 59));
}

TEST_F(StartSettings, LogSizes)
{
    // A caption outside 100 to the type's maximum gives that maximum, not the nearest limit: "50"
    // becomes 16384 for type 4. Type 3 ignores its caption, and "250.6" rounds to 251.
    const struct {
        int type;
        const char* caption;
        int n;
    } cases[] = {
        {4, "50", 16384}, {4, "20000", 16384}, {4, "500", 500}, {4, "100", 100}, {4, "16384", 16384},
        {7, "8193", 8192}, {8, "99", 8192}, {6, "abc", 16384}, {10, "250.6", 251}, {3, "500", 16384},
        {5, "500", 2048}, {14, "", 2048}, {16, "", 2048}, {1, "", 1948}, {2, "", 1948},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialLogSize(c.type, c.caption), c.n) << c.type << " " << c.caption;
    EXPECT_EQ(checkCustomLogSize(4, ""), LogSizeAnswer::NotNumeric);
    EXPECT_EQ(checkCustomLogSize(4, "99"), LogSizeAnswer::OutOfRange);
    EXPECT_EQ(checkCustomLogSize(7, "8193"), LogSizeAnswer::OutOfRange);
    EXPECT_EQ(checkCustomLogSize(7, "8192"), LogSizeAnswer::Accepted);
    EXPECT_EQ(buttonLogSize(13, true, false), 8192);
    EXPECT_EQ(buttonLogSize(19, false, true), 2048);
    EXPECT_EQ(buttonLogSize(11, true, false), 2048);
}

TEST_F(StartSettings, DurationTexts)
{
    // 900 s x 1948 readings is 1,753,200 s, or 20.29 days. The 16384 days further down would be
    // over 44 years, so the text stops at 10.
    EXPECT_EQ(logDurationText(900, 1948, false), "20.3 Days");   // 487 hours
    EXPECT_EQ(logDurationText(60, 100, false), "100 Minutes");
    EXPECT_EQ(logDurationText(60, 121, false), "2 Hours");
    EXPECT_EQ(logDurationText(86400, 16384, false), "10 Years");
    EXPECT_EQ(logDurationText(3600, 4096, true), "24.4 Weeks");
    EXPECT_EQ(logDurationText(60, 2048, true), "34.13 Hours");
}

TEST_F(StartSettings, MissionEnd)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    const QDateTime start = now.addSecs(3600);
    // Type 1 takes its interval from the code 14, which stands for 900 s, and counts from now even
    // when a start is passed. Type 4 uses the 60 s given.
    EXPECT_EQ(serialMissionEnd(1, now, start, 14, 0, 1948), now.addSecs(1948LL * 900));
    EXPECT_EQ(serialMissionEnd(4, now, start, 0, 60, 100), start.addSecs(6000));
    EXPECT_EQ(serialMissionEnd(14, now, start, 0, 60, 100), now.addSecs(6000)) << "no delayed start for type 14";
    EXPECT_EQ(serialMissionEnd(4, now, std::nullopt, 0, 60, 100), now.addSecs(6000));
}

TEST_F(StartSettings, CustomerTagNumber)
{
    // Nine digits are kept, which fits a signed 32-bit number. One character that is not a digit
    // refuses the whole text.
    EXPECT_EQ(customerTagNumber("123456789012"), QString("123456789"));
    EXPECT_EQ(customerTagNumber("42"), QString("42"));
    EXPECT_FALSE(customerTagNumber("12a"));
    EXPECT_FALSE(customerTagNumber(""));
    EXPECT_FALSE(customerTagNumber("-5"));
}
