// A date alone carries no time, on every day of every zone. Some zones put their clocks forward
// at midnight, so that the day has no local midnight (Santiago, Havana, Beirut, São Paulo until
// 2019, Tehran until 2022): every writer of a date alone writes such a day as any other, and a
// moment of the skipped hour is written with its date and time as a day value holds them.
#include "shell/helpers/date_texts.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/ole_date.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvix;

namespace {

// Every date-only writer's text of a date, in a fixed order.
QStringList dateOnlyTexts(const QDate& date, const DateLocaleFacts& facts)
{
    const double day = oledate::fromMoment(date, QTime(0, 0));
    QStringList out;
    out << Local_Date_Text(day, false) << Local_Date_Text(date, facts) << Local_Date_Text(date)
        << Local_Date_Text(QDateTime(date, QTime(0, 0), Qt::LocalTime), false, facts)
        << Local_Date_Text(QDateTime(date, QTime(0, 0), Qt::LocalTime), false);
    for (const DateForm form : {DateForm::Short, DateForm::Long, DateForm::Entry, DateForm::Named})
        out << Display_Date_Text(date, form, facts) << Display_Date_Text(date, form) << Display_Date_Text(day, form);
    return out;
}

TEST(DateAlone, CarriesNoTimeOnAnyDayOfAZoneThatSkipsMidnight)
{
    const DateLocaleFacts facts = dateLocaleFacts(QLocale(QLocale::English, QLocale::UnitedKingdom), QDate(2026, 12, 14));
    const QDate first(2016, 1, 1), last(2022, 12, 31);
    // The texts where every day has its midnight.
    std::vector<QStringList> expected;
    {
        const test::ZoneScope utc("UTC");
        for (QDate d = first; d <= last; d = d.addDays(1))
            expected.push_back(dateOnlyTexts(d, facts));
    }
    const QStringList missing = test::inEachZoneThatSkipsMidnight([&](const test::SkippedMidnight& z) {
        SCOPED_TRACE(z.zone);
        int skipped = 0;
        std::size_t i = 0;
        for (QDate d = first; d <= last; d = d.addDays(1), ++i) {
            skipped += test::skipsMidnight(d) ? 1 : 0;
            const QStringList texts = dateOnlyTexts(d, facts);
            ASSERT_EQ(texts, expected[i]) << d.toString(Qt::ISODate).toStdString();
        }
        EXPECT_GT(skipped, 0);

        // A moment of the skipped hour: its date and its time, as the day value holds them.
        const double inGap = oledate::fromMoment(z.day, QTime(0, 30));
        const QString date = Local_Date_Text(z.day, facts);
        EXPECT_EQ(Local_Date_Text(oledate::toDateTime(inGap), true, facts), date + QStringLiteral(" 00:30:00"));
        EXPECT_EQ(DateTimeTexts(facts).text(inGap), date + QStringLiteral(" 00:30:00"));
        EXPECT_EQ(Display_Date_Time_Text(inGap), Display_Date_Text(z.day) + QLatin1Char(' ')
                                                     + Display_Time_Text(QTime(0, 30)));
    });
    if (!missing.isEmpty())
        GTEST_SKIP() << "no zone data for " << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
