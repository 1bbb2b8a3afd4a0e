/*
 * Checks the conversions between day values and calendar moments, local date-times and second
 * counts. A day value is a double whose whole part counts days from 30 December 1899 and whose
 * fraction is the time of day. It holds calendar fields and no zone, which is why the tests that
 * depend on clock changes or UTC offsets set a zone before building any QDateTime. Second counts
 * are rounded, so fractions that binary cannot hold exactly still return the second they came
 * from.
 */
#include "shell/ole_date.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace kalvix;
using namespace kalvix::oledate;
using kalvix::test::ZoneScope;

namespace {

struct DayCase {
    double day;
    QDate date;
    QTime time;
};

} // namespace

TEST(OleDate, EpochsAreLocalMidnights)
{
    EXPECT_EQ(originDate(), QDate(1899, 12, 30));
    // Whole days are exact in a double, so these compare with EXPECT_EQ; values with a fraction
    // need EXPECT_DOUBLE_EQ.
    EXPECT_EQ(fromMoment(QDate(2000, 1, 1), QTime(0, 0)), kE2000);
    EXPECT_EQ(fromMoment(QDate(2005, 1, 1), QTime(0, 0)), kE2005);
    EXPECT_EQ(fromMoment(QDate(1899, 12, 30), QTime(0, 0)), kOrigin);
}

TEST(OleDate, DayValuesToCalendarAndBack)
{
    const DayCase cases[] = {
        {0.0, QDate(1899, 12, 30), QTime(0, 0)},
        {1.5, QDate(1899, 12, 31), QTime(12, 0)},
        {36526.25, QDate(2000, 1, 1), QTime(6, 0)},
        {46370.0 + (10 * 3600 + 30 * 60 + 15) / 86400.0, QDate(2026, 12, 14), QTime(10, 30, 15)},
        // Before the origin the fraction still counts forward from midnight.
        {-1.25, QDate(1899, 12, 29), QTime(6, 0)},
        {-0.25, QDate(1899, 12, 30), QTime(6, 0)},
        {-2.0, QDate(1899, 12, 28), QTime(0, 0)},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.day);
        // The sign belongs to the whole part only: -1.25 is day -1, 29 December, plus 0.25 of a
        // day, 06:00. Rounding down to -2 and adding 0.75 would wrongly give 28 December 18:00.
        const auto m = toMoment(c.day);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->date, c.date);
        EXPECT_EQ(m->time, c.time);
        if (c.day != -0.25) { // -0.25 and 0.25 name the same moment; 0.25 is the canonical value
            EXPECT_DOUBLE_EQ(fromMoment(c.date, c.time), c.day);
        }
    }
}

TEST(OleDate, RoundsToTheNearestSecondAndCarriesMidnight)
{
    // At 0.4 s before midnight the time is 86399.6 s, which rounds to 86400. That is no valid
    // QTime, so the date must move on to the 15th.
    const double almostMidnight = 46370.0 + (86400.0 - 0.4) / 86400.0;
    const auto m = toMoment(almostMidnight);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->date, QDate(2026, 12, 15));
    EXPECT_EQ(m->time, QTime(0, 0));

    const auto half = toMoment(46370.0 + 10.6 / 86400.0);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->time, QTime(0, 0, 11));
}

TEST(OleDate, RefusesValuesWithoutADate)
{
    EXPECT_FALSE(toMoment(std::nan("")).has_value());
    EXPECT_FALSE(toMoment(INFINITY).has_value());
    EXPECT_FALSE(toDateTime(std::nan("")).isValid());
    // An invalid date-time gives 0.0, which is also the origin's own value, so the result alone
    // cannot show that the input was invalid.
    EXPECT_EQ(fromDateTime(QDateTime()), 0.0);
}

TEST(OleDate, EverySecondOfADayRoundTrips)
{
    // Samples each seventh second, 0 to 86394. Since 7 shares no factor with 60, all seconds of
    // the minute occur.
    for (int s = 0; s < 86400; s += 7) {
        const QTime t = QTime(0, 0).addSecs(s);
        const double v = fromMoment(QDate(2026, 6, 30), t);
        const auto m = toMoment(v);
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(m->time, t) << s;
    }
}

TEST(OleDate, DaylightSavingDaysKeepTheirCalendarFields)
{
    ZoneScope zone("Europe/London");
    // 29 Mar 2026 the clocks go forward at 01:00; 25 Oct 2026 back at 02:00.
    const struct {
        QDate date;
        QTime time;
    } cases[] = {
        {QDate(2026, 3, 29), QTime(0, 30)}, {QDate(2026, 3, 29), QTime(3, 0)},  {QDate(2026, 3, 29), QTime(12, 0, 1)},
        {QDate(2026, 3, 29), QTime(23, 59, 59)}, {QDate(2026, 10, 25), QTime(0, 59, 59)},
        {QDate(2026, 10, 25), QTime(1, 30)}, {QDate(2026, 10, 25), QTime(18, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.date.toString(Qt::ISODate) + QLatin1Char(' ') + c.time.toString()).toStdString());
        // Counting elapsed hours from midnight would make 03:00 on 29 March 2/24 of a day; the
        // calendar fields must give 3/24.
        const double v = fromDateTime(QDateTime(c.date, c.time, Qt::LocalTime));
        EXPECT_DOUBLE_EQ(v, fromMoment(c.date, c.time));
        const QDateTime back = toDateTime(v);
        EXPECT_EQ(back.date(), c.date);
        EXPECT_EQ(back.time(), c.time);
    }
    // A day value is a calendar day: the short spring day still spans exactly 1.0.
    EXPECT_DOUBLE_EQ(fromMoment(QDate(2026, 3, 30), QTime(0, 0)) - fromMoment(QDate(2026, 3, 29), QTime(0, 0)), 1.0);
    // The skipped hour exists as a day value even though no local QDateTime can hold it.
    const auto gap = toMoment(fromMoment(QDate(2026, 3, 29), QTime(1, 30)));
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->time, QTime(1, 30));
}

TEST(OleDate, NonLocalDateTimesAreTakenAsLocalTime)
{
    ZoneScope zone("Europe/Berlin");
    const QDateTime utc(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC); // 12:00 in Berlin (summer time)
    // Copying the UTC fields unconverted would give 10:00, two hours too low.
    EXPECT_DOUBLE_EQ(fromDateTime(utc), fromMoment(QDate(2026, 7, 1), QTime(12, 0)));
}

TEST(OleDate, SecondsFromEpochsRoundHalvesToEven)
{
    EXPECT_EQ(secondsSince(kE2000, kE2000), 0);
    EXPECT_EQ(secondsSince(kE2000, kE2000 - 1.0 / 86400.0), -1);
    EXPECT_EQ(secondsSince(kE2000, kE2000 + 1.0), 86400);
    // Half a second goes to the even neighbour 0, and 1.5 to 2; rounding halves up would make the
    // first 1.
    EXPECT_EQ(secondsBetween(0.0, 0.5 / 86400.0), 0);
    EXPECT_EQ(secondsBetween(0.0, 1.5 / 86400.0), 2);
    EXPECT_DOUBLE_EQ(fromSecondsSince(kE2005, 86400), kE2005 + 1.0);
    EXPECT_EQ(secondsSince(kE2005, fromSecondsSince(kE2005, 123456789)), 123456789);
}

TEST(OleDate, LoggerClockSecondsSpanTheUnsignedRange)
{
    EXPECT_EQ(toLoggerSeconds(0.0), 0u);
    // This is 3155846400, above the signed 32-bit limit of 2147483647, hence the unsigned factors.
    EXPECT_EQ(toLoggerSeconds(kE2000), quint32(36526u * 86400u));
    // Values before the origin are refused here, although toMoment() accepts negative days.
    EXPECT_FALSE(toLoggerSeconds(-1.0 / 86400.0).has_value());
    // The largest logger date: 5 Feb 2036 06:28:15.
    const double last = fromMoment(QDate(2036, 2, 5), QTime(6, 28, 15));
    // 49710 days and 23295 s make 4294967295; one second more must be refused, not wrap to 0.
    EXPECT_EQ(toLoggerSeconds(last), 0xFFFFFFFFu);
    EXPECT_FALSE(toLoggerSeconds(last + 1.0 / 86400.0).has_value());
    const QDateTime back = loggerSecondsToDateTime(0xFFFFFFFFu);
    EXPECT_EQ(back.date(), QDate(2036, 2, 5));
    EXPECT_EQ(back.time(), QTime(6, 28, 15));
    const QDateTime t(QDate(2026, 12, 14), QTime(10, 0, 1), Qt::LocalTime);
    const auto s = toLoggerSeconds(t);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(loggerSecondsToDateTime(*s), t);
}
