#include "platform/date_forms.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/helpers/decimal_digits.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/reading_texts.h"
#include "shell/helpers/shortest_digits.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace kalvix;

namespace {

const QDateTime kWhen(QDate(2026, 3, 5), QTime(14, 7, 9));

DateLocaleFacts ukFacts()
{
    DateLocaleFacts f;
    f.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    f.shortDateFormat = QStringLiteral("DD/MM/YYYY");
    f.dateSeparator = QStringLiteral("/");
    f.timeFormat = QStringLiteral("HH:mm:ss");
    f.languageEnglish = QStringLiteral("English");
    f.today = QDate(2026, 12, 14);
    f.localeYearOfToday = QStringLiteral("2026");
    return f;
}

// A locale that counts years in another calendar (today's year reads 2569).
DateLocaleFacts otherCalendar(const QString& picture, const QString& sep)
{
    DateLocaleFacts f = ukFacts();
    f.shortDateFormat = picture;
    f.dateSeparator = sep;
    f.localeYearOfToday = QStringLiteral("2569");
    return f;
}

QString words(const QString& section, const QString& key) { return section + QLatin1Char(':') + key; }

} // namespace

TEST(LocalDateText, FormatsWithTheLocalePicture)
{
    const struct {
        const char* picture;
        const char* sep;
        const char* expected;
    } cases[] = {
        {"DD/MM/YYYY", "/", "05/03/2026"}, {"MM/DD/YYYY", "/", "03/05/2026"}, {"D.M.YY", ".", "5.3.26"},
        {"DD MMM YYYY", "/", "05 Mar 2026"}, {"DDDD D MMMM YYYY", "/", "Thursday 5 March 2026"},
        // Year first with the Gregorian calendar: the picture is used, not the hand-built form.
        {"YYYY-M-D", "-", "2026-3-5"},
        // "/" in a picture stands for the locale's separator.
        {"DD/MM/YYYY", ".", "05.03.2026"},
    };
    for (const auto& c : cases) {
        DateLocaleFacts f = ukFacts();
        f.shortDateFormat = QString::fromLatin1(c.picture);
        f.dateSeparator = QString::fromLatin1(c.sep);
        EXPECT_EQ(Local_Date_Text(kWhen, false, f), QString::fromUtf8(c.expected)) << c.picture;
    }
}

TEST(LocalDateText, BuildsTheDateByHandForAnotherCalendar)
{
    const struct {
        const char* picture;
        const char* sep;
        const char* expected;
    } cases[] = {
        {"D/M/YYYY", "/", "05/03/2026"}, {"M/D/YYYY", "/", "03/05/2026"}, {"YYYY/MM/DD", "/", "2026/03/05"},
        {"YYYY-DD-MM", "-", "2026-05-03"}, {"YY.M.D", ".", "2026.03.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Local_Date_Text(kWhen, false, otherCalendar(QString::fromLatin1(c.picture), QString::fromLatin1(c.sep))),
                  QString::fromLatin1(c.expected))
            << c.picture;

    DateLocaleFacts thai = otherCalendar(QStringLiteral("D/M/YYYY"), QStringLiteral("/"));
    thai.languageEnglish = QStringLiteral("Thai");
    EXPECT_EQ(Local_Date_Text(QDateTime(QDate(1960, 3, 5), QTime(0, 0)), false, thai), QStringLiteral("05/03/2503"));
    EXPECT_EQ(Local_Date_Text(QDateTime(QDate(1990, 3, 5), QTime(0, 0)), false, thai), QStringLiteral("05/03/1990"));
}

TEST(LocalDateText, TimeIsAppended)
{
    DateLocaleFacts f = ukFacts();
    EXPECT_EQ(Local_Date_Text(kWhen, true, f), QStringLiteral("05/03/2026 14:07:09"));
    f.timeFormat = QStringLiteral("h:mm:ss AP");
    EXPECT_EQ(Local_Date_Text(kWhen, true, f), QStringLiteral("05/03/2026 2:07:09 PM"));
    // A time picture whose text does not read back as a time: "HH:MM:SS".
    f.timeFormat = QString();
    EXPECT_EQ(Local_Date_Text(kWhen, true, f), QStringLiteral("05/03/2026 14:07:09"));
    f.timeFormat = QStringLiteral("'at noon'");
    EXPECT_EQ(Local_Date_Text(kWhen, true, f).right(8), QStringLiteral("14:07:09"));
}

// The displayed forms: one short and one long date, one time, per locale. The short one keeps
// its year in full where the locale's own writes two digits (German, Portuguese).
TEST(DisplayDateText, ShortAndLongFormsOfTheLocaleWithTheOneTimeFormat)
{
    const struct {
        QLocale locale;
        const char* shortDateTime;
        const char* longDateTime;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "05/03/2026 14:07:09", "Thursday, 5 March 2026 14:07:09"},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.2026 14:07:09", "Donnerstag, 5. März 2026 14:07:09"},
        {QLocale(QLocale::French, QLocale::France), "05/03/2026 14:07:09", "jeudi 5 mars 2026 14:07:09"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "05/03/2026 14:07:09", "quinta-feira, 5 de março de 2026 14:07:09"},
    };
    for (const auto& c : cases) {
        const DateLocaleFacts f = dateLocaleFacts(c.locale, kWhen.date());
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(Display_Date_Time_Text(kWhen, DateForm::Short, f), QString::fromUtf8(c.shortDateTime));
        EXPECT_EQ(Display_Date_Time_Text(kWhen, DateForm::Long, f), QString::fromUtf8(c.longDateTime));
        // The date alone is the same date; the short one is what the status bar and the log show.
        EXPECT_EQ(Display_Date_Text(kWhen.date(), DateForm::Short, f), Local_Date_Text(kWhen, false, f));
        EXPECT_TRUE(QString::fromUtf8(c.longDateTime).startsWith(Display_Date_Text(kWhen.date(), DateForm::Long, f)));
    }
    const DateLocaleFacts uk = ukFacts();
    EXPECT_EQ(Display_Date_Text(QDate(), DateForm::Long, uk), QString());
    EXPECT_EQ(Display_Date_Time_Text(QDateTime(), DateForm::Short, uk), QString());
}

TEST(LocalDateText, FallsBackToTheShortDateAndTime)
{
    DateLocaleFacts f = ukFacts();
    f.shortDateFormat.clear();
    // The time only where it is asked for: a date alone never carries one.
    EXPECT_EQ(Local_Date_Text(kWhen, true, f), QStringLiteral("05/03/2026 14:07:09"));
    EXPECT_EQ(Local_Date_Text(kWhen, false, f), QStringLiteral("05/03/2026"));
}

TEST(LocalDateText, AgreesWithTheLocaleShortDateToday)
{
    // The start-up calendar check compares these two.
    const DateLocaleFacts f = currentDateLocaleFacts();
    EXPECT_EQ(Local_Date_Text(QDateTime(f.today, QTime(0, 0)), false, f),
              f.locale.toString(f.today, fullYearDatePicture(f.locale)));
}

TEST(LocalDateText, AgreesWithTheShortDateOfManyLocales)
{
    // Start-up stops when these differ, so every locale must pass.
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::German, QLocale::Germany),       QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::Dutch, QLocale::Netherlands),    QLocale(QLocale::Portuguese, QLocale::Brazil),
        QLocale(QLocale::Japanese, QLocale::Japan),       QLocale(QLocale::Chinese, QLocale::China),
        QLocale(QLocale::Korean, QLocale::SouthKorea),    QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Persian, QLocale::Iran),         QLocale(QLocale::Thai, QLocale::Thailand),
        QLocale(QLocale::Russian, QLocale::Russia),       QLocale(QLocale::Hungarian, QLocale::Hungary),
        QLocale(QLocale::Bulgarian, QLocale::Bulgaria),   QLocale(QLocale::Hindi, QLocale::India),
        QLocale(QLocale::German, QLocale::Switzerland),   QLocale(QLocale::Swedish, QLocale::Sweden),
    };
    for (const QDate today : {QDate(2026, 12, 14), QDate(2027, 1, 5)}) {
        for (const QLocale& l : locales) {
            const DateLocaleFacts f = dateLocaleFacts(l, today);
            EXPECT_EQ(Local_Date_Text(QDateTime(today, QTime(0, 0)), false, f), l.toString(today, fullYearDatePicture(l)))
                << l.name().toStdString();
        }
    }
}

TEST(Durations, MinutesAndSeconds)
{
    const QLocale c(QLocale::English, QLocale::UnitedKingdom);
    const struct {
        qint32 seconds;
        const char* text;
    } cases[] = {{150, "2m 30s"}, {120, "2m 0s"}, {59, "0m 59s"}, {61, "1m 1s"}, {0, "0m 0s"}, {3601, "60m 1s"}};
    for (const auto& k : cases)
        EXPECT_EQ(Seconds_To_Min_Sec_Text(k.seconds, c), QString::fromLatin1(k.text)) << k.seconds;
}

TEST(Durations, TimeSpan)
{
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {0.5, "12:00:00"},
        {1.25, "1  Day 06:00:00"},
        {2.0, "2 Days 00:00:00"},
        {13.75, "13 Days 18:00:00"},
        {14.5, "2 Weeks 0 Days 12:00:00"},
        {15.0 + 1.0 / 86400.0, "2 Weeks 1 Days 00:00:01"},
        {-3.5, "-3 Days 12:00:00"},
        {-0.25, "-06:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Time_Span_Text(c.days, SpanWords()), QString::fromLatin1(c.text)) << c.days;
}

TEST(Durations, MinutesToText)
{
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const struct {
        qint32 minutes;
        const char* text;
    } cases[] = {
        {-5, "0 QM9000_ISSUE_FORM:Min"},       {1, "0 QM9000_ISSUE_FORM:Min"},
        {2, "2 QM9000_ISSUE_FORM:Mins"},       {60, "60 QM9000_ISSUE_FORM:Mins"},
        {90, "1.5 QM9000_ISSUE_FORM:hours"},   {1439, "23.98 QM9000_ISSUE_FORM:hours"},
        {1440, "1 QM9000_ISSUE_FORM:Day"},     {2880, "2 QM9000_ISSUE_FORM:Days"},
        {525599, "365 QM9000_ISSUE_FORM:Days"}, {525600, "1 QM9000_ISSUE_FORM:Years"},
        {788400, "1.5 QM9000_ISSUE_FORM:Years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Minutes_To_Text(c.minutes, words, uk), QString::fromLatin1(c.text)) << c.minutes;
    EXPECT_EQ(Minutes_To_Text(90, words, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("1,5 QM9000_ISSUE_FORM:hours"));
}

TEST(Durations, SecondsToText)
{
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const struct {
        qint32 seconds;
        const char* text;
    } cases[] = {
        {1, "0 TIME:Sec"},          {0, "0 TIME:Sec"},        {2, "2 TIME:Secs"},
        {180, "180 TIME:Secs"},     {181, "3.02 TIME:Mins"},  {3599, "59.98 TIME:Mins"},
        {3600, "1 TIME:Hour"},      {5400, "1.5 TIME:Hours"}, {86400, "1 TIME:Day"},
        {172800, "2 TIME:Days"},    {31536000, "1 TIME:Years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Seconds_To_Text(c.seconds, words, uk), QString::fromLatin1(c.text)) << c.seconds;
}

// Many dates in a row must read exactly as one by one: every kind of locale picture (12-hour
// clocks, native digits, other calendars, names of months), the rounding of a day value to
// the next midnight, values the calendar cannot hold, and the days on which the clock is put
// forward or back (Berlin), where the date part is not the same all day.
TEST(DateTimeTexts, GiveLocalDateTextForEveryDayValue)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    std::vector<double> days;
    const double start = oledate::fromMoment(QDate(2026, 3, 27), QTime(0, 0));
    for (int i = 0; i < 400; ++i)
        days.push_back(start + i * 0.0213457);   // every 30 min 44 s, over the spring change
    const double autumn = oledate::fromMoment(QDate(2026, 10, 25), QTime(0, 0));
    for (int i = 0; i < 100; ++i)
        days.push_back(autumn + i * 0.00998);
    days.insert(days.end(), {0.0, -1.25, 46000.999999999, 45000.5, 1e12, std::nan(""), 2958465.99999});
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_CA", "ja_JP", "th_TH", "ar_EG", "fa_IR", "ko_KR"}) {
        SCOPED_TRACE(name);
        const DateLocaleFacts facts = dateLocaleFacts(QLocale(QLatin1String(name)), QDate(2026, 12, 14));
        DateTimeTexts texts(facts);
        for (const double day : days) {
            const QString expected = Local_Date_Text(oledate::toDateTime(day), true, facts);
            EXPECT_EQ(texts.text(day), expected) << day;
            char buf[200];
            char* end = texts.writeAscii(day, buf, buf + sizeof buf);
            bool ascii = true;
            for (const QChar c : expected)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                ASSERT_NE(end, nullptr) << day;
                EXPECT_EQ(QByteArray(buf, end - buf), expected.toLatin1()) << day;
            } else {
                EXPECT_EQ(end, nullptr) << day;
            }
            // As a cell of separated values: the same text, unless it would need quotes.
            for (const char separator : {',', ';', '\t', '.', '/', ':', ' ', '0'}) {
                const bool plain = ascii && !expected.contains(QLatin1Char(separator));
                char* cell = texts.writeCsvCell(day, buf, buf + sizeof buf, separator);
                if (plain) {
                    ASSERT_NE(cell, nullptr) << day << " " << separator;
                    EXPECT_EQ(QByteArray(buf, cell - buf), expected.toLatin1()) << day << " " << separator;
                } else {
                    EXPECT_EQ(cell, nullptr) << day << " " << separator;
                }
            }
        }
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// The digits of a single's shortest text, worked out without a text: those std::to_chars writes,
// without trailing zeros, for singles of every size (a spread of bit patterns, the smallest
// subnormals, whose bounds lie furthest apart, the powers of two either side, the largest).
TEST(ShortestDigits, AreTheDigitsOfTheShortestTextStdToCharsWrites)
{
    std::vector<std::uint32_t> patterns = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x007FFFFF, 0x00800000, 0x00800001, 0x7F7FFFFF};
    for (std::uint32_t u = 3; u < 0x7F800000; u += 65521)
        patterns.push_back(u);
    for (std::uint32_t e = 1; e < 255; ++e)
        for (const std::uint32_t m : {0u, 1u, 0x7FFFFFu})
            patterns.push_back((e << 23) | m);
    for (const float f : {0.1f, 0.3f, 1.0f, 9.999999f, 16777216.0f, 123456789.0f, 1e10f, 3.4e38f, 1.0e-7f, 7.0f / 3.0f})
        patterns.push_back(std::bit_cast<std::uint32_t>(f));
    for (const std::uint32_t bits : patterns) {
        const float f = std::bit_cast<float>(bits);
        char buf[64];
        char* const end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific).ptr;
        // "d.ddde+XX": its digits as a whole number without trailing zeros, and the power of
        // ten of the last one.
        const char* const e = std::find(buf, end, 'e');
        unsigned long long digits = 0;
        int count = 0;
        for (const char* p = buf; p < e; ++p)
            if (*p != '.') {
                digits = digits * 10 + unsigned(*p - '0');
                ++count;
            }
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
        exponent -= count - 1;
        for (; digits % 10 == 0; digits /= 10)
            ++exponent;
        const ShortestDigits shortest = shortestDigits(f);
        ASSERT_EQ(shortest.digits, digits) << std::string(buf, end);
        ASSERT_EQ(shortest.exponent, exponent) << std::string(buf, end);
    }
}

// A whole number of 10^-places as text, for every length and number of places: the whole part
// (at least "0"), the decimals without trailing zeros, no point where none is left.
TEST(DecimalText, EveryLengthAndPlacesIsWrittenWithoutTrailingZeros)
{
    const auto expected = [](std::uint64_t value, int places) {
        char digits[32];
        char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        std::string text(digits, end);
        if (int(text.size()) <= places)
            text.insert(0, std::size_t(places + 1) - text.size(), '0');
        text.insert(text.size() - std::size_t(places), 1, ',');
        while (places > 0 && text.back() == '0') {
            text.pop_back();
            --places;
        }
        if (text.back() == ',')
            text.pop_back();
        return text;
    };
    std::vector<std::uint64_t> values = {0, 1, 5, 10, 100, 99999999, 100000000, 100000001, 9999999999999999ULL};
    std::uint64_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Every length from 1 to 16 digits, often with zeros at the end.
        const int length = 1 + int((seed >> 33) % 16);
        std::uint64_t v = (seed >> 8) % kDecimalPowers[std::size_t(length)];
        if ((seed >> 5) % 3 == 0)
            v -= v % kDecimalPowers[std::size_t((seed >> 40) % std::uint64_t(length))];
        values.push_back(v);
    }
    for (const std::uint64_t v : values)
        for (int places = 0; places <= 15; ++places) {
            char buf[kDecimalWriteBytes + 8];
            const char* const end = writeDecimal(buf, v, places, ',');
            ASSERT_EQ(std::string(buf, std::size_t(end - buf)), expected(v, places)) << v << " at " << places;
        }
}

// A reading stored as an exact count is rounded on its own digits, halves to even, and written
// with every one of a fixed format's decimals, never "-0".
TEST(CountedReadings, RoundOnTheirDigitsAndKeepAFixedFormatsDecimals)
{
    const struct {
        long long count;
        int countDecimals, decimals;
        long long steps;
    } counted[] = {
        {20015, 3, 2, 2002}, {20025, 3, 2, 2002}, {20055, 3, 2, 2006}, {-20015, 3, 2, -2002}, {-5, 3, 2, 0},
        {-15, 3, 2, -2},     {680450, 4, 2, 6804}, {680451, 4, 2, 6805}, {123, 0, 2, 12300},  {7, 3, 3, 7},
    };
    for (const auto& c : counted) {
        long long steps = 0;
        ASSERT_TRUE(countedReadingSteps(c.count, c.countDecimals, c.decimals, &steps)) << c.count;
        EXPECT_EQ(steps, c.steps) << c.count << " at " << c.decimals;
    }
    long long steps = 0;
    EXPECT_FALSE(countedReadingSteps(100000000000000LL, 0, 2, &steps));
    EXPECT_FALSE(countedReadingSteps(1, 3, 16, &steps));

    const struct {
        long long steps;
        int decimals;
        const char* text;
    } fixed[] = {{2000, 3, "2.000"}, {-1080, 3, "-1.080"}, {0, 3, "0.000"}, {5, 0, "5"}, {-7, 2, "-0.07"},
                 {123456789012345, 4, "12345678901.2345"}};
    for (const auto& f : fixed) {
        char buf[kReadingTextBytes];
        EXPECT_EQ(std::string(buf, writeFixedStepsText(buf, f.steps, f.decimals, '.')), f.text);
    }
    // The readings' rule on a single: its shortest text rounded once (-1.0795 to -1.080).
    EXPECT_EQ(fixedReadingText(-1.0795f, 3, false, u','), QStringLiteral("-1,080"));
    EXPECT_EQ(fixedReadingText(1.99995f, 4, false, u'.'), QStringLiteral("2.0000"));
    EXPECT_EQ(fixedReadingText(-0.0004f, 3, false, u'.'), QStringLiteral("0.000"));
    EXPECT_EQ(fixedReadingText(std::numeric_limits<float>::quiet_NaN(), 3, false, u'.'), QString());
}

TEST(SingleValueText, ShowsTheDecimalsTheValueHasWithoutTheSinglesNoise)
{
    struct Case {
        double value;
        int maxDecimals;
        const char* expected;
    };
    const Case cases[] = {
        {double(15.000001f), 6, "15"},
        {double(83.1439972f), 6, "83.144"},
        {double(83.1439972f), 2, "83.14"},
        {double(-12.345678f), 6, "-12.34568"},
        {double(0.1f), 6, "0.1"},
        {double(0.1f) * 3, 6, "0.3"},               // a computation on singles, carried in double
        {double(1.1f) * 1000.0, 6, "1100"},
        {double(123456.79f), 6, "123456.8"},
        {double(12345678.0f), 6, "12345680"},       // no exponent, beyond a single's digits
        {double(0.000012345f), 15, "0.000012345"},
        {double(0.000012345f), 6, "0.000012"},
        {double(-0.0000001f), 6, "0"},              // never "-0"
        {0.0, 6, "0"},
        {double(2.5f), 0, "2"},                     // halves to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(singleValueText(c.value, c.maxDecimals).toStdString(), c.expected) << c.value << " " << c.maxDecimals;
    EXPECT_EQ(singleValueText(double(-1234.5677f), 6, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("-1234,568"));
}

// The forms' one number rule: in a comma language a point is the decimal character too (these
// fields hold no thousands, so "23.5" is never 235); in a point language a comma is refused;
// never two decimal characters, an exponent or a word.
TEST(FormNumbers, OneRuleReadsWhatEitherKindOfUserTypes)
{
    const std::optional<double> none;
    const struct {
        const char* text;
        QChar decimal;
        std::optional<double> read;
    } cases[] = {
        {"23.5", u',', 23.5},   {"23,5", u',', 23.5},    {" -1,5 ", u',', -1.5}, {"+3", u',', 3.0},
        {",5", u',', 0.5},      {"5.", u',', 5.0},       {"72.5", u'.', 72.5},   {"-0.25", u'.', -0.25},
        {"1.000", u'.', 1.0},   {"23,5", u'.', none},    {"1,000", u'.', none},  {"1.000,5", u',', none},
        {"1,2.3", u',', none},  {"1.2.3", u'.', none},   {"1e5", u'.', none},    {"1E5", u',', none},
        {"inf", u'.', none},    {"nan", u',', none},     {"", u'.', none},       {"-", u',', none},
        {".", u'.', none},      {"Not Set", u'.', none}, {"1 000", u',', none},  {"--1", u'.', none},
        {"\u0661\u0662", u'.', none},                    // digits of another script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + char(c.decimal.unicode()));
        EXPECT_EQ(parseLocaleNumber(QString::fromUtf8(c.text), c.decimal), c.read);
    }
    // A number of any length is read; one beyond a double's range is none, one beyond a
    // single's range is none for a box that keeps a single.
    EXPECT_EQ(parseLocaleNumber(QStringLiteral("1") + QString(299, u'0'), u','), 1e299);
    EXPECT_FALSE(parseLocaleNumber(QStringLiteral("1") + QString(400, u'0'), u','));
    EXPECT_FALSE(parseSingleNumber(QStringLiteral("1") + QString(39, u'0'), u'.'));
    EXPECT_EQ(parseSingleNumber(QStringLiteral("-3,5"), u','), -3.5f);
}

// In a comma language a point before exactly three digits may be a thousands separator ("1.000"
// is a thousand to a German reader): refused, with the reason, rather than guessed. Where no
// grouping can be meant (a first group led by 0 or longer than three digits, other than three
// digits after it) the point is the decimal character, as it is in a point language.
TEST(FormNumbers, APointThatCouldSeparateThousandsIsRefusedInAcommaLanguage)
{
    const std::optional<double> none;
    const struct {
        const char* text;
        QChar decimal;
        std::optional<double> read;
        FormNumberFault fault;
    } cases[] = {
        {"1.000", u',', none, FormNumberFault::AmbiguousPoint},     {"-12.500", u',', none, FormNumberFault::AmbiguousPoint},
        {"+123.456", u',', none, FormNumberFault::AmbiguousPoint},  {"0.125", u',', 0.125, FormNumberFault::None},
        {"1234.567", u',', 1234.567, FormNumberFault::None},        {"1.0005", u',', 1.0005, FormNumberFault::None},
        {"1.50", u',', 1.5, FormNumberFault::None},                 {".125", u',', 0.125, FormNumberFault::None},
        {"1,000", u',', 1.0, FormNumberFault::None},                {"1.000", u'.', 1.0, FormNumberFault::None},
        {"1.000.000", u',', none, FormNumberFault::NotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + char(c.decimal.unicode()));
        EXPECT_EQ(parseLocaleNumber(QString::fromUtf8(c.text), c.decimal), c.read);
        EXPECT_EQ(readFormNumber(QString::fromUtf8(c.text), c.decimal).fault, c.fault);
        EXPECT_EQ(readFormSingle(QString::fromUtf8(c.text), c.decimal).fault, c.fault);
    }
    // The refusal says why, in the interface language's words, with the decimal character meant.
    EXPECT_EQ(formNumberRefusal(QStringLiteral("Max value:"), QStringLiteral("1.000"), u','),
              QStringLiteral("Max value\n\"1.000\" could be a thousand or a decimal: a point before three digits also "
                             "separates thousands. Type a thousand without a separator (1000) and decimals with \",\", "
                             "for example 12,5."));
}

// A box that keeps a single reads the text straight into the nearest single, rounding once (via
// a double, "16777217,000000001" would land on 16777216 by a second rounding), takes the largest
// single's own text back, and calls a number beyond a single's range out of range, never "not a
// number"; a number too small for a single is its zero.
TEST(FormNumbers, ASingleIsTheTextRoundedOnceAndBeyondItsRangeIsOutOfRange)
{
    const float top = std::numeric_limits<float>::max();
    const struct {
        QString text;
        std::optional<float> read;
        FormNumberFault fault;
    } cases[] = {
        {QStringLiteral("16777217,000000001"), 16777218.0f, FormNumberFault::None},
        {QStringLiteral("16777217"), 16777216.0f, FormNumberFault::None},   // a tie: to the even single
        {QStringLiteral("340282350000000000000000000000000000000"), top, FormNumberFault::None},
        {QStringLiteral("-340282356779733661637539395458142568447"), -top, FormNumberFault::None},
        {QStringLiteral("340282356779733661637539395458142568448"), std::nullopt, FormNumberFault::OutOfRange},
        {QStringLiteral("-1") + QString(40, u'0'), std::nullopt, FormNumberFault::OutOfRange},
        {QStringLiteral("0,") + QString(60, u'0') + QStringLiteral("1"), 0.0f, FormNumberFault::None},
        {QStringLiteral("1e39"), std::nullopt, FormNumberFault::NotANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseSingleNumber(c.text, u','), c.read);
        EXPECT_EQ(readFormSingle(c.text, u',').fault, c.fault);
    }
    EXPECT_EQ(shortestSingleText(top, u','), QStringLiteral("340282350000000000000000000000000000000"));
    EXPECT_EQ(readFormNumber(QStringLiteral("1") + QString(400, u'0'), u',').fault, FormNumberFault::OutOfRange);

    // The words: out of range with what the box holds, never "not a number".
    const QString beyond = QStringLiteral("1") + QString(39, u'0');
    EXPECT_EQ(formNumberRefusal(QStringLiteral("Channel 1 - User Gain"), beyond, u'.'),
              QStringLiteral("Channel 1 - User Gain\n\"") + beyond
                  + QStringLiteral("\" is out of range: this box holds -340282350000000000000000000000000000000 to "
                                   "340282350000000000000000000000000000000."));
    EXPECT_EQ(formNumberRefusal(QStringLiteral("1") + QString(400, u'0'), u'.').right(34),
              QStringLiteral("is out of range: the number is too large.").right(34));
    EXPECT_EQ(formRangeRefusal(QStringLiteral("Engineering High:"), QStringLiteral(" 12000 "), {-9999, 9999}, QString(), u','),
              QStringLiteral("Engineering High\n\"12000\" is out of range: this box holds -9999 to 9999."));
    EXPECT_EQ(formRangeRefusal(QString(), QStringLiteral("70,5"), {-40, 60}, QStringLiteral("\u00B0C"), u','),
              QStringLiteral("\"70,5\" is out of range: this box holds -40 to 60\u00B0C."));
}

// A refusal says what was typed and which decimal character the form reads, with an example,
// in the interface language.
TEST(FormNumbers, RefusalNamesTheDecimalCharacterExpected)
{
    EXPECT_EQ(formNumberRefusal(QStringLiteral("High Alarm Setpoint:"), QStringLiteral(" 2x5 "), u','),
              QStringLiteral("High Alarm Setpoint\n\"2x5\" is not a number.\n"
                             "Type the number with \",\" as the decimal character, for example 12,5."));
    EXPECT_EQ(formNumberRefusal(QStringLiteral("1,5"), u'.'),
              QStringLiteral("\"1,5\" is not a number.\nType the number with \".\" as the decimal character, for "
                             "example 12.5."));
}

// Every single is written as the shortest text without an exponent that the forms read back to
// the same single: what a form shows it writes back unchanged.
TEST(FormNumbers, ShortestSingleTextReadsBackTheSameSingle)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {30.0012341f, "30,001234"}, {0.00005f, "0,00005"}, {1e10f, "10000000000"}, {-0.0f, "0"},
        {5e-5f, "0,00005"},         {1.008065f, "1,008065"}, {-0.3f, "-0,3"},    {100000.0f, "100000"},
        {0.1f, "0,1"},              {16777217.0f, "16777216"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortestSingleText(c.value, u','), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(shortestSingleText(std::numeric_limits<float>::max(), u'.').size(), 39);
    // Singles across the whole range, from their bits: each reads back exactly, never through an
    // exponent, in both decimal characters.
    quint32 bits = 0x00000001u;
    for (int i = 0; i < 50000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float v = 0;
        static_assert(sizeof v == sizeof bits);
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            continue;
        for (const QChar dec : {QChar(u'.'), QChar(u',')}) {
            const QString t = shortestSingleText(v, dec);
            const std::optional<float> back = parseSingleNumber(t, dec);
            ASSERT_TRUE(back) << t.toStdString();
            ASSERT_EQ(*back, v) << t.toStdString();
            ASSERT_FALSE(t.contains(u'e') || t.contains(u'E')) << t.toStdString();
        }
    }
}

// The shortest text of a single is the standard library's shortest form (std::to_chars without
// a precision: the fewest digits that read back, of those the nearest to the single, a tie to the
// even digit) written out without an exponent, for every class of single: ties at the last digit
// (4040566.25 is "4040566.2", where the single's value rounded to eight digits is "4040566.3"),
// powers of two (whose spacing below is half that above) and their neighbours, subnormals, and a
// spread of bit patterns over the whole range.
TEST(FormNumbers, ShortestSingleTextIsTheStandardLibrarysShortestForm)
{
    // std::to_chars's shortest scientific text ("d.ddde+XX") with its point moved into place.
    const auto standardText = [](float v) {
        char buf[64];
        char* const end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
        const char* const e = std::find(buf, end, 'e');
        std::string digits;
        for (const char* p = buf; p < e; ++p)
            if (*p >= '0' && *p <= '9')
                digits += *p;
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
        const int wholeDigits = exponent + 1;
        std::string text;
        if (wholeDigits <= 0)
            text = "0." + std::string(std::size_t(-wholeDigits), '0') + digits;
        else if (wholeDigits >= int(digits.size()))
            text = digits + std::string(std::size_t(wholeDigits) - digits.size(), '0');
        else
            text = digits.substr(0, std::size_t(wholeDigits)) + "." + digits.substr(std::size_t(wholeDigits));
        return (v < 0 ? "-" : "") + text;
    };
    std::vector<std::pair<const char*, std::vector<float>>> classes;
    // Between 2^21 and 2^23 the spacing is a quarter or a half: x.25 and x.75 lie halfway
    // between two texts of one decimal.
    std::vector<float> ties = {4040566.25f, 4040566.75f, 2097152.25f, 8388607.5f, 5000000.5f};
    for (int i = 0; i < 4000; ++i)
        ties.push_back(2097152.25f + 0.5f * float(i * 977));
    classes.emplace_back("ties at the last digit", ties);
    std::vector<float> powers;
    for (int k = -149; k <= 127; ++k) {
        const float p = std::ldexp(1.0f, k);
        for (const float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY)})
            if (std::isfinite(v) && v != 0)
                powers.insert(powers.end(), {v, -v});
    }
    classes.emplace_back("powers of two and their neighbours", powers);
    std::vector<float> subnormals;
    for (std::uint32_t bits = 1; bits < 3000; ++bits)
        subnormals.push_back(std::bit_cast<float>(bits));
    for (std::uint32_t bits = 0x007FFFFFu; bits > 0x007FFFFFu - 3000; --bits)
        subnormals.push_back(-std::bit_cast<float>(bits));
    classes.emplace_back("subnormals", subnormals);
    std::vector<float> spread = {0.0f, -0.0f, 0.1f, 26.45f, -0.3f, 1e10f, 16777217.0f, 1.008065f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::min()};
    for (std::uint32_t bits = 3; bits < 0x7F800000u; bits += 40009)
        spread.insert(spread.end(), {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)});
    classes.emplace_back("a spread of the whole range", spread);

    for (const auto& [name, values] : classes) {
        SCOPED_TRACE(name);
        for (const float v : values) {
            const std::string expected = standardText(v);
            ASSERT_EQ(shortestSingleText(v, u'.').toStdString(), expected);
            std::string comma = expected;
            std::replace(comma.begin(), comma.end(), '.', ',');
            ASSERT_EQ(shortestSingleText(v, u',').toStdString(), comma);
        }
    }
    EXPECT_EQ(shortestSingleText(4040566.25f, u','), QStringLiteral("4040566,2"));
    EXPECT_EQ(shortestSingleText(std::numeric_limits<float>::denorm_min(), u'.'),
              QStringLiteral("0.") + QString(44, u'0') + QStringLiteral("1"));
}

// A figure that is zero in its column is written as zero, without a minus: -0.005 at two decimals
// rounds to the even 0 ("+0.00" where the column writes a sign), in every writer of the rule.
TEST(ReadingTexts, AFigureThatRoundsToZeroIsWrittenAsZero)
{
    const struct {
        const char* writer;
        QString text;
        const char* expected;
    } cases[] = {
        {"temperature reading -0.005 °C", temperatureReadingText(-5, false, u'.'), "+0.00"},
        {"temperature reading -0.004 °C", temperatureReadingText(-4, false, u','), "+0,00"},
        {"temperature reading -0.006 °C", temperatureReadingText(-6, false, u'.'), "-0.01"},
        {"temperature reading -0.015 °C", temperatureReadingText(-15, false, u'.'), "-0.02"},
        {"temperature reading -17.78 °C, -0.004 °F", temperatureReadingText(-17780, true, u','), "+0,00"},
        {"temperature reading 0", temperatureReadingText(0, true, u'.'), "+32.00"},
        {"reading with its sign", fixedReadingText(-0.005f, 2, true, u'.'), "+0.00"},
        {"reading without a sign", fixedReadingText(-0.005f, 2, false, u','), "0,00"},
        {"reading without trailing zeros", readingText(-0.005f, 2, u'.'), "0"},
        {"reading -0.0", readingText(-0.0f, 2, u'.'), "0"},
        {"level", fixedLevelText(-0.005f, 2, true, u'.'), "+0.00"},
        {"temperature level", temperatureLevelText(-0.005f, 2, false, false, u'.'), "0.00"},
        {"steps", fixedStepsText(DecimalSteps{-5, 3}, 2, false, u'.'), "0.00"},
        {"form", formFixedText(-0.005, 2, u'.'), "0.00"},
        {"shortest text of -0.0", shortestSingleText(-0.0f, u'.'), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.writer;
    char buf[kReadingTextBytes];
    EXPECT_EQ(std::string(buf, writeFixedStepsText(buf, 0, 2, '.')), "0.00");
    EXPECT_EQ(std::string(buf, writeReadingText(buf, -0.005f, 2, '.')), "0");
}

// A form reads back every number it wrote, in either decimal character.
TEST(FormNumbers, WrittenAndReadBackWithTheFormsDecimalCharacter)
{
    EXPECT_EQ(shortestSingleText(1.008065f, u'.'), "1.008065");
    EXPECT_EQ(shortestSingleText(-0.3f, u','), "-0,3");
    EXPECT_EQ(shortestSingleText(100000.0f, u'.'), "100000");
    EXPECT_EQ(shortestSingleText(158.0f, u'.'), "158");

    struct Case {
        double value;
        int decimals;
        const char* fixed;    // formFixedText
        const char* shortest; // formNumberText
    };
    const Case cases[] = {
        {30.0, 1, "30,0", "30"},
        {-1.5, 2, "-1,50", "-1,5"},
        {1.02, 2, "1,02", "1,02"},
        {0.25, 1, "0,2", "0,2"},       // halves to even
        {-0.04, 1, "0,0", "0"},        // never a signed zero
        {double(25.55f), 1, "25,5", "25,6"},   // 25.549999: the shortest text takes the single's own digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formFixedText(c.value, c.decimals, u','), QString::fromLatin1(c.fixed));
        EXPECT_EQ(formNumberText(c.value, c.decimals, u','), QString::fromLatin1(c.shortest));
        // What the form writes it reads back, in both decimal characters.
        for (const QChar dec : {QChar(u','), QChar(u'.')}) {
            const QString written = formFixedText(c.value, c.decimals, dec);
            ASSERT_TRUE(parseLocaleNumber(written, dec)) << written.toStdString();
            EXPECT_EQ(formFixedText(*parseLocaleNumber(written, dec), c.decimals, dec), written);
        }
    }
}

// Counts are grouped as a reader of the language reads them.
TEST(FormNumbers, CountsInTheLanguagesGrouping)
{
    const QLocale before;
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "24,576"},
        {QLocale(QLocale::French, QLocale::France), "24\u202f576"},
        {QLocale(QLocale::German, QLocale::Germany), "24.576"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "24.576"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "24\u00a0576"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(countText(24576), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

// A range in a message is grouped as counts are, with the form's decimal character; where the
// grouping character would be the decimal one, the number stays ungrouped rather than ambiguous.
TEST(FormNumbers, RangesInMessagesAreGroupedWithTheFormsDecimalCharacter)
{
    const QLocale before;
    const auto decimalBefore = appConfig().Decimal_Char;
    const struct {
        QLocale locale;
        char decimal;
        double value;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), '.', -1000000, "-1,000,000"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), '.', 1999.5, "1,999.5"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), '.', -0.5, "-0.5"},
        {QLocale(QLocale::German, QLocale::Germany), ',', 1999.5, "1.999,5"},
        {QLocale(QLocale::German, QLocale::Germany), ',', 31536000, "31.536.000"},
        {QLocale(QLocale::German, QLocale::Germany), '.', 1999.5, "1999.5"},   // "1.999.5" would mislead
        {QLocale(QLocale::French, QLocale::France), ',', 0.1, "0,1"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        appConfig().Decimal_Char = c.decimal;
        EXPECT_EQ(groupedNumberText(c.value, 2), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
    appConfig().Decimal_Char = decimalBefore;
}

// The dialogs' one date form: the short picture with the year in full, and back again, also
// from a year typed in two digits.
TEST(DisplayDateText, EntryFormHasTheYearInFullAndReadsBack)
{
    const struct {
        QLocale locale;
        const char* dateTime;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "05/03/2026 14:07:09"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/5/2026 2:07:09\u202fPM"},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.2026 14:07:09"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "05/03/2026 14:07:09"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "05-03-2026 14:07:09"},
        {QLocale::c(), "5 Mar 2026 14:07:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const DateLocaleFacts f = dateLocaleFacts(c.locale, kWhen.date());
        const QString text = Display_Date_Time_Text(kWhen, DateForm::Entry, f);
        if (c.locale.territory() != QLocale::UnitedStates) {   // the AM/PM spacing varies with ICU
            EXPECT_EQ(text, QString::fromUtf8(c.dateTime));
        }
        EXPECT_EQ(Parse_Entry_Date_Time(text, f), kWhen) << text.toStdString();
        // The network form lines its labels up with more blanks between date and time.
        EXPECT_EQ(Parse_Entry_Date_Time(Display_Date_Text(kWhen.date(), DateForm::Entry, f) + QStringLiteral("   ")
                                            + Local_Time_Text(kWhen.time(), f),
                                        f),
                  kWhen);
        EXPECT_EQ(Parse_Entry_Date(Display_Date_Text(kWhen.date(), DateForm::Entry, f), f), kWhen.date());
    }
    const DateLocaleFacts de = dateLocaleFacts(QLocale(QLocale::German, QLocale::Germany), kWhen.date());
    EXPECT_EQ(Parse_Entry_Date_Time(QStringLiteral("05.03.26 14:07:09"), de), kWhen);   // the short form as typed
    EXPECT_EQ(Parse_Entry_Date(QStringLiteral("05.03.26"), de), kWhen.date());
    EXPECT_EQ(Parse_Entry_Date_Time(QStringLiteral("2026-03-05 14:07:09"), de), kWhen);
    EXPECT_FALSE(Parse_Entry_Date_Time(QStringLiteral("soon"), de));
    EXPECT_FALSE(Parse_Entry_Date_Time(QString(), de));
}

// String-table pieces that carry their own blanks join with one blank, never two, and a
// sentence gets one stop.
TEST(WordJoin, OneBlankAtEachJoinAndOneStop)
{
    EXPECT_EQ(joinWords({"24", " Weeks"}), "24 Weeks");
    EXPECT_EQ(joinWords({"3", " Tage", "8", " Stunden"}), "3 Tage 8 Stunden");
    EXPECT_EQ(joinWords({"Calibration due in ", "18", " days."}), "Calibration due in 18 days.");
    EXPECT_EQ(joinWords({"12 Bit ", "(0.06°C)"}), "12 Bit (0.06°C)");
    EXPECT_EQ(joinWords({" The table print requires ", "11", " pages to print in total."}),
              "The table print requires 11 pages to print in total.");
    EXPECT_EQ(joinWords({"0", "", " Hour", "20"}), "0 Hour 20");
    EXPECT_EQ(asSentence("Alarms have been set"), "Alarms have been set.");
    EXPECT_EQ(asSentence("You have chosen a sample rate of 10 Min."), "You have chosen a sample rate of 10 Min.");
    EXPECT_EQ(asSentence(" All alarms are disabled. "), "All alarms are disabled.");
}

// French puts a blank before a label's colon, the other translations none; English keeps the
// form its texts give, and the blanks after the colon stay in every language.
TEST(WordJoin, EachLanguageWritesALabelsColonItsOwnWay)
{
    const struct {
        const char* english;
        int language;
        const char* expected;
    } cases[] = {
        {":  ", kLanguageFrench, " :  "},     {":  ", kLanguageGerman, ":  "},
        {" :", kLanguagePortuguese, ":"},     {" :", kLanguageDutch, ":"},
        {" :", kLanguageFrench, " :"},        {" :", kLanguageEnglish, " :"},
        {":", kLanguageEnglish, ":"},         {"", kLanguageFrench, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labelColon(QString::fromLatin1(c.english), c.language), QString::fromLatin1(c.expected))
            << c.english << " " << c.language;
}
