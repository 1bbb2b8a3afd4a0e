#include "graphs/table/readings_table.h"

#include "graphs/channel_rows.h"
#include "graphs/exports/csv_text.h"
#include "platform/date_forms.h"
#include "graphs/exports/table_csv.h"
#include "graphs/table/graph_readings_table.h"
#include "shell/helpers/date_time_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"
#include "support/program_locale.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

struct CLocale {
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { kalvix::test::restoreProgramLocale(); }
};

std::shared_ptr<const QVector<double>> minutes(int n, double step = 1.0, double first = 46000.0)
{
    auto x = std::make_shared<QVector<double>>();
    for (int i = 0; i < n; ++i)
        x->push_back(first + i * step / 1440.0);
    return x;
}

ReadingsColumn column(int channel, QVector<float> values, bool lethality = false, bool fahrenheit = false)
{
    ReadingsColumn c;
    c.channel = channel;
    c.header = QStringLiteral("CH%1").arg(channel);
    c.values = std::make_shared<QVector<float>>(std::move(values));
    c.lethality = lethality;
    c.fahrenheit = fahrenheit;
    float top = -1e9f;
    for (float v : *c.values)
        top = std::max(top, fahrenheit ? (v - 32) * 5 / 9 : v);
    c.maxRecordedDegC = top;
    return c;
}

ReadingsLethality f0(int type = 0, double tref = 121.11)
{
    return {true, type, tref, 10, 90, QStringLiteral("F0")};
}

ReadingsTable table(std::shared_ptr<const QVector<double>> x, std::vector<ReadingsColumn> cols,
                    const ReadingsLethality& l = {})
{
    return ReadingsTable(std::move(x), std::move(cols), l, QStringLiteral("Date/Time"),
                         [](double d) { return QStringLiteral("d%1").arg(d, 0, 'f', 4); });
}

// Steps of 10^-decimals as a decimal text without trailing zeros ("-12.5"): how a cell writes
// a number it has come to, for the readings built here from their steps.
std::string expectedStepsText(long long steps, int decimals)
{
    std::string digits = std::to_string(steps < 0 ? -steps : steps);
    if (digits.size() <= std::size_t(decimals))
        digits.insert(0, std::size_t(decimals) + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - std::size_t(decimals));
    std::string fraction = digits.substr(digits.size() - std::size_t(decimals));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return (steps < 0 ? "-" : "") + text;
}

// The single nearest a decimal text, read whatever the C library's locale (a desktop's LANG
// with a decimal comma would refuse the point).
float singleOf(const std::string& text)
{
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    return v;
}

// The decimal text a single reads back as when written with std::to_chars: whether `text` is
// the single's own text.
bool singleHoldsText(const std::string& text)
{
    const float v = singleOf(text);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr) == text;
}

} // namespace

TEST(ReadingsTable, LayoutValuesAndRoundingOfTheChannelColumns)
{
    CLocale c;
    const ReadingsTable t = table(minutes(3), {column(1, {21.456f, 20.0f, -0.004f}), column(3, {70.6208f, 1, 2})});
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.heading(0), QString());
    EXPECT_EQ(t.heading(1), QStringLiteral("Date/Time"));
    EXPECT_EQ(t.heading(3), QStringLiteral("CH3"));
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(t.cell(2, 0), QStringLiteral("3"));
    EXPECT_EQ(t.cell(0, 1), QStringLiteral("d46000.0000"));
    EXPECT_EQ(t.cell(0, 2), QStringLiteral("21.46"));
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("20"));
    EXPECT_EQ(t.cell(2, 2), QStringLiteral("0"));
    EXPECT_EQ(t.cell(0, 3), QStringLiteral("70.62"));
    EXPECT_EQ(t.cell(5, 2), QString());
    const QVector<QStringList> rows = t.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (QStringList{QString(), QStringLiteral("Date/Time"), QStringLiteral("CH1"), QStringLiteral("CH3")}));
    EXPECT_EQ(rows[3][2], QStringLiteral("0"));
}

// A reading shows the digits it has, not its single's binary remainder, and is rounded once to
// its column: the single's shortest text (81.39f is 81.39, not 81.389999; the single after
// 80.8325f is 80.832504), rounded on that text, halves to even. The cell and the export's bytes
// alike, in 2-, 4- and 6-decimal columns and at the decimals of other inputs.
TEST(ReadingsTable, AReadingShowsItsOwnDigitsRoundedOnceToItsColumn)
{
    CLocale c;
    const struct {
        float value;
        const char* at2;
        const char* at4;
        const char* at6;
    } cases[] = {
        {81.39f, "81.39", "81.39", "81.39"},
        {std::nextafter(66.15f, 0.0f), "66.15", "66.15", "66.149994"},
        {std::nextafter(80.8325f, 100.0f), "80.83", "80.8325", "80.832504"},
        {12345.67f, "12345.67", "12345.67", "12345.67"},
        {99999.99f, "99999.99", "99999.99", "99999.99"},
        {101325.4f, "101325.4", "101325.4", "101325.4"},
        {12.345678f, "12.35", "12.3457", "12.345678"},
        {60529.469f, "60529.47", "60529.47", "60529.47"},
        {7027.548f, "7027.55", "7027.548", "7027.548"},
        {95.792511f, "95.79", "95.7925", "95.79251"},
        {-1.7437493f, "-1.74", "-1.7437", "-1.743749"},
        {1765303.12f, "1765303.1", "1765303.1", "1765303.1"},
        {99.995f, "100", "99.995", "99.995"},
        {0.125f, "0.12", "0.125", "0.125"},
        {-0.125f, "-0.12", "-0.125", "-0.125"},
        {-0.004f, "0", "-0.004", "-0.004"},
        {-0.005f, "0", "-0.005", "-0.005"},
        {0.0049999f, "0", "0.005", "0.005"},
        {0.000012345678f, "0", "0", "0.000012"},
        {1.0e-7f, "0", "0", "0"},
        {999999.9f, "999999.9", "999999.9", "999999.9"},
        {9999999.0f, "9999999", "9999999", "9999999"},
        {16777216.0f, "16777216", "16777216", "16777216"},
        {123456789.0f, "123456790", "123456790", "123456790"},
        {1.5e9f, "1500000000", "1500000000", "1500000000"},
        {3.4e38f, "340000000000000000000000000000000000000", "340000000000000000000000000000000000000",
         "340000000000000000000000000000000000000"},
    };
    // Readings at the decimals of other columns.
    const struct {
        float value;
        int decimals;
        const char* shown;
    } others[] = {
        {60529.469f, 0, "60529"}, {7027.548f, 1, "7027.5"}, {101325.4f, 1, "101325.4"}, {95.792511f, 3, "95.793"},
        {2.5f, 0, "2"},           {3.5f, 0, "4"},           {999999.9f, 0, "1000000"}, {12.345678f, 15, "12.345678"},
        {-0.4f, 0, "0"},          {0.05f, 1, "0"},          {0.15f, 1, "0.2"},
    };
    const auto check = [](float value, int decimals, const char* shown) {
        SCOPED_TRACE(std::string(shown) + " at " + std::to_string(decimals));
        ReadingsColumn col = column(5, {value});
        col.decimals = decimals;
        const ReadingsTable t = table(minutes(1), {col});
        EXPECT_EQ(t.cell(0, 2), QLatin1String(shown));
        QByteArray row;
        t.appendCsvRow(0, QLatin1Char(';'), RowNumberWriter(), nullptr, row);
        EXPECT_TRUE(row.endsWith(QByteArray(";") + shown + ';')) << row.toStdString();
    };
    for (const auto& k : cases) {
        check(k.value, 2, k.at2);
        check(k.value, 4, k.at4);
        check(k.value, 6, k.at6);
    }
    for (const auto& k : others)
        check(k.value, k.decimals, k.shown);
}

// Readings that are decimal numbers of up to seven digits (the single holds each as its own
// text) show those digits in every column that has room for them; on a halfway point of a
// column's steps they go to the even step, and the single just above or below it goes to the
// step on its side: the reading is rounded once, never first to fewer digits and then again.
TEST(ReadingsTable, ReadingsOfAnySizeKeepTheirDigitsAndRoundOnce)
{
    CLocale c;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const int decimals : {0, 1, 2, 3, 4, 6}) {
        QVector<float> values;
        std::vector<std::string> expected;
        // Most draws give a usable reading: the bound only keeps a broken draw from looping.
        for (int draws = 0; values.size() < 3000; ++draws) {
            ASSERT_LT(draws, 100000) << "too few readings a single holds at " << decimals << " decimals";
            // A decimal of 1 to 7 digits with `decimals` places, and sometimes a halfway point
            // one place further.
            const int digitCount = 1 + int(next() % 7);
            long long steps = 1 + (long long)(next() % 9);
            for (int i = 1; i < digitCount; ++i)
                steps = steps * 10 + (long long)(next() % 10);
            if (next() % 2)
                steps = -steps;
            const std::string text = expectedStepsText(steps, decimals);
            const std::string halfway = expectedStepsText(steps * 10 + (steps < 0 ? -5 : 5), decimals + 1);
            if (next() % 3 != 0 || !singleHoldsText(halfway)) {
                if (!singleHoldsText(text))
                    continue;
                values << singleOf(text);
                expected.push_back(text);
                continue;
            }
            // steps and steps +- 1 are the neighbours of the halfway point.
            const long long away = steps < 0 ? steps - 1 : steps + 1;
            const float h = singleOf(halfway);
            values << h << std::nextafter(h, steps < 0 ? -1e30f : 1e30f) << std::nextafter(h, 0.0f);
            expected.push_back(expectedStepsText(steps % 2 == 0 ? steps : away, decimals));
            expected.push_back(expectedStepsText(away, decimals));
            expected.push_back(expectedStepsText(steps, decimals));
        }
        ReadingsColumn col = column(5, values);
        col.decimals = decimals;
        const ReadingsTable t = table(minutes(int(values.size())), {col});
        const RowNumberWriter numbers;
        for (int r = 0; r < values.size(); ++r) {
            ASSERT_EQ(t.cell(r, 2).toStdString(), expected[std::size_t(r)]) << values[r] << " to " << decimals;
            QByteArray row;
            t.appendCsvRow(r, QLatin1Char(','), numbers, nullptr, row);
            ASSERT_TRUE(row.endsWith(QByteArray::fromStdString("," + expected[std::size_t(r)] + ",")))
                << row.toStdString();
        }
    }
}

// A network logger holds up to 129,000 readings a channel: the table has a row for every one,
// well past the 65,534 rows of grids that had a limit, the last row and the running sum included.
TEST(ReadingsTable, EveryReadingOfALongRecordingIsARow)
{
    CLocale c;
    for (const int readings : {0, 1, 65534, 65535, 65536, 129000}) {
        ReadingsColumn counter = column(9, QVector<float>(readings, 1.0f));
        counter.counter = true;
        const ReadingsTable t = table(minutes(readings), {column(1, QVector<float>(readings, 2.5f)), counter});
        ASSERT_EQ(t.rowCount(), readings);
        if (readings == 0)
            continue;
        EXPECT_EQ(t.cell(readings - 1, 0), QString::number(readings));
        EXPECT_EQ(t.cell(readings - 1, 2), QStringLiteral("2.5"));
        // The running sum of readings of 1: the row number, to one decimal from 10 on.
        EXPECT_EQ(t.cell(readings - 1, 4).toDouble(), double(readings));
        EXPECT_EQ(t.cell(readings, 0), QString());
    }
}

TEST(ReadingsTable, LethalityColumnsAgainstTheFormula)
{
    CLocale c;
    // One-minute readings: pair means 121.11 (adds 1), 111.11 (adds 0.1), 89.99 (adds 0).
    const ReadingsTable t = table(minutes(7), {column(1, {121.11f, 121.11f, 111.11f, 111.11f, 89.99f, 89.99f, 150}, true),
                                               column(2, {50, 50, 50, 50, 50, 50, 50})},
                                  f0());
    ASSERT_EQ(t.columnCount(), 5);
    EXPECT_EQ(t.lethalityColumns(), 1);
    EXPECT_EQ(t.heading(4), QStringLiteral("CH1:F0"));
    // The running total written out pair by pair.
    const double means[] = {121.11, 116.11, 111.11, 100.55, 89.99, 119.995};
    double total = 0;
    EXPECT_EQ(t.cell(0, 4), QStringLiteral("0"));
    for (int r = 1; r < 7; ++r) {
        if (means[r - 1] >= 90)
            total += std::pow(10, (means[r - 1] - 121.11) / 10);
        EXPECT_EQ(t.cell(r, 4), lethalityTotalText(total, false)) << r;
    }
    EXPECT_EQ(t.cell(1, 4), QStringLiteral("1"));
    EXPECT_EQ(t.cell(3, 4), QStringLiteral("1.416"));

    // Shown in F: the same totals.
    QVector<float> fahr;
    for (float v : {121.11f, 121.11f, 111.11f})
        fahr << v * 1.8f + 32;
    const ReadingsTable tf = table(minutes(3), {column(1, fahr, true, true)}, f0());
    EXPECT_EQ(tf.cell(1, 3), QStringLiteral("1"));
    // The shown F values are rounded first (250, 250, 232): 1.00026 + 0.31631.
    EXPECT_EQ(tf.cell(2, 3), QStringLiteral("1.317"));
}

TEST(ReadingsTable, LethalityPresetsCapsAndMissingColumns)
{
    CLocale c;
    // A0 with Tref 80: 0.5 minutes at the reference shows 30 seconds.
    ReadingsLethality a0Settings = f0(2, 80);
    a0Settings.minimumDegC = 70;
    const ReadingsTable a0 = table(minutes(2, 0.5), {column(1, {80, 80}, true)}, a0Settings);
    EXPECT_EQ(a0.cell(1, 3), QStringLiteral("30"));
    // A week at most.
    const ReadingsTable hot = table(minutes(3, 60 * 24 * 4), {column(1, {200, 200, 200}, true)}, f0());
    EXPECT_EQ(hot.cell(2, 3), QStringLiteral("10080"));
    // Never within 20 degrees of the minimum: no column at all.
    EXPECT_EQ(table(minutes(3), {column(1, {60, 60, 69}, true)}, f0()).columnCount(), 3);
    EXPECT_EQ(table(minutes(3), {column(1, {60, 60, 70}, true)}, f0()).columnCount(), 4);
    // Calculation off or no temperature channel: none either.
    EXPECT_EQ(table(minutes(3), {column(1, {121, 121, 121}, true)}).columnCount(), 3);
    EXPECT_EQ(table(minutes(3), {column(1, {121, 121, 121}, false)}, f0()).columnCount(), 3);
    // One reading: the column stands there empty, heading included.
    const ReadingsTable single = table(minutes(1), {column(1, {121}, true)}, f0());
    EXPECT_EQ(single.columnCount(), 4);
    EXPECT_EQ(single.heading(3), QString());
    EXPECT_EQ(single.cell(0, 3), QString());
    // A missing reading counts nothing and does not spoil the total.
    const float nan = std::nanf("");
    const ReadingsTable gap = table(minutes(4), {column(1, {121.11f, nan, 121.11f, 121.11f}, true)}, f0());
    EXPECT_EQ(gap.cell(1, 3), QStringLiteral("0"));
    EXPECT_EQ(gap.cell(3, 3), QStringLiteral("1"));
}

TEST(ReadingsTable, TotalTexts)
{
    CLocale c;
    struct Case {
        double value;
        bool seconds;
        const char* text;
    } cases[] = {{0.1, false, "0.1"}, {1.2346, false, "1.235"}, {12.346, false, "12.35"}, {0.12345, false, "0.1234"},
                 {0.5, true, "30"},   {2.345, true, "140.7"},   {0.01234, true, "0.74"}};
    for (const Case& k : cases)
        EXPECT_EQ(lethalityTotalText(k.value, k.seconds), QLatin1String(k.text)) << k.value;
    EXPECT_EQ(runningSumText(0.4567), QStringLiteral("0.457"));
    EXPECT_EQ(runningSumText(5.678), QStringLiteral("5.68"));
    EXPECT_EQ(runningSumText(12.34), QStringLiteral("12.3"));
}

TEST(ReadingsTable, CounterChannelsGetRunningSums)
{
    CLocale c;
    ReadingsColumn a = column(5, {0.25f, 0.2f, 5.0f, 7.33f});
    ReadingsColumn b = column(9, {1, 2, 3, 4});
    a.counter = b.counter = true;
    const ReadingsTable t = table(minutes(4), {column(1, {1, 2, 3, 4}), a, b}, f0());
    EXPECT_EQ(t.columnCount(), 7);
    EXPECT_EQ(t.sumColumns(), 2);
    EXPECT_EQ(t.heading(5), QStringLiteral("CH5:SUM"));
    EXPECT_EQ(t.heading(6), QStringLiteral("CH9:SUM"));
    EXPECT_EQ(t.cell(1, 5), QStringLiteral("0.45"));
    EXPECT_EQ(t.cell(2, 5), QStringLiteral("5.45"));
    EXPECT_EQ(t.cell(3, 5), QStringLiteral("12.8"));
    EXPECT_EQ(t.cell(0, 5), QStringLiteral("0.25"));
    EXPECT_EQ(t.cell(3, 6), QStringLiteral("10"));
}

// The rows a column is sized by hold its widest cell: a reading keeps only the decimals it has,
// so that cell may be neither the largest nor the smallest value's.
TEST(ReadingsTable, TheRowsAColumnIsSizedByHoldItsWidestCell)
{
    CLocale c;
    ReadingsColumn col = column(5, {100000.0f, 5.0f, 99999.125f, -1.0f, 0.5f});
    col.decimals = 3;
    const ReadingsTable t = table(minutes(5), {col});
    int widest = 0;
    for (int row = 0; row < t.rowCount(); ++row)
        widest = std::max(widest, int(t.cell(row, 2).size()));
    EXPECT_EQ(t.cell(2, 2), QStringLiteral("99999.125"));
    int sized = 0;
    for (int row : t.widestRows(2))
        sized = std::max(sized, int(t.cell(row, 2).size()));
    EXPECT_EQ(sized, widest);
}

TEST(ReadingsTable, DateSearchFindsTheFirstRowAtOrAfter)
{
    const QVector<double> x = {10, 11, 12, 13};
    EXPECT_EQ(rowAtOrAfter(x, 4, 5), 0);
    EXPECT_EQ(rowAtOrAfter(x, 4, 11), 1);
    EXPECT_EQ(rowAtOrAfter(x, 4, 11.5), 2);
    EXPECT_EQ(rowAtOrAfter(x, 4, 99), 3);
    EXPECT_EQ(rowAtOrAfter(x, 2, 99), 1);
    EXPECT_EQ(rowAtOrAfter({}, 0, 1), 0);
}

// Readings whose times carry parts of a second (a button mission starts when it is issued, to
// the millisecond): the table shows each time to the nearest second, and the search for what
// a row shows finds that row, in every interface language.
TEST(ReadingsTable, DateSearchFindsTheRowItShows)
{
    const double day = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 15)));
    // A mission's first reading as seconds of 15 Dec 2026, every ten minutes after it.
    const double starts[] = {10 * 3600 + 4 * 60 + 20.640, 10 * 3600 + 4 * 60 + 21.0,  10 * 3600 + 4 * 60 + 21.001,
                             10 * 3600 + 4 * 60 + 21.4,   10 * 3600 + 4 * 60 + 21.499, 10 * 3600 + 4 * 60 + 21.5,
                             10 * 3600 + 4 * 60 + 21.999, 23 * 3600 + 9 * 60 + 59.6};
    constexpr int kRows = 300;   // past midnight, over two days
    for (const int language : {kLanguageEnglish, kLanguageGerman, kLanguageFrench, kLanguageDutch, kLanguagePortuguese}) {
        const QLocale locale = Interface_Locale(language);
        DateTimeTexts texts(dateLocaleFacts(locale, QDate(2026, 12, 15)));
        for (const double start : starts) {
            QVector<double> x;
            for (int i = 0; i < kRows; ++i)
                x.push_back(day + (start + i * 600.0) / 86400.0);
            for (int row = 0; row < kRows; ++row) {
                const QString shown = texts.text(x[row]);
                const std::optional<double> typed = parseSearchDate(shown, locale);
                ASSERT_TRUE(typed.has_value()) << shown.toStdString();
                ASSERT_EQ(rowAtOrAfter(x, kRows, *typed), row) << language << " " << shown.toStdString() << " start " << start;
            }
        }
    }
    // The rows of 09:54:20.640, 10:04:20.640 and 10:14:20.640 show 09:54:21, 10:04:21 and 10:14:21.
    const QLocale english = Interface_Locale(kLanguageEnglish);
    QVector<double> x;
    for (int i = 0; i < 3; ++i)
        x.push_back(day + (9 * 3600 + 54 * 60 + 20.640 + i * 600.0) / 86400.0);
    const struct {
        const char* typed;
        int row;
    } cases[] = {
        {"15/12/26 10:04:21", 1},   {"15/12/2026 10:04:21", 1}, {"15 Dec 2026 10:04:21", 1},
        {"15/12/26 10:04:20", 1},   {"15/12/26 10:04:22", 2},   {"15/12/26 09:54:21", 0},
        {"15/12/26 09:00", 0},      {"15/12/26 10:14:22", 2},   {"15/12/26", 0},
    };
    for (const auto& c : cases) {
        const std::optional<double> typed = parseSearchDate(QString::fromUtf8(c.typed), english);
        ASSERT_TRUE(typed.has_value()) << c.typed;
        EXPECT_EQ(rowAtOrAfter(x, 3, *typed), c.row) << c.typed;
    }
}

namespace {

std::string isoDate(double day)
{
    const std::optional<oledate::LocalMoment> m = oledate::toMoment(day);
    return m ? m->date.toString(Qt::ISODate).toStdString() : std::string("no date");
}

} // namespace

// A two-digit year lies in one century however the date is typed: with any separator, with
// one-digit days and months, fitting the locale's short date or not, in every interface
// language (00-69 the 2000s, 70-99 the 1900s, as the Entry form reads a typed year).
TEST(ReadingsTable, SearchDatesReadATwoDigitYearByOneRule)
{
    const struct {
        const char* year;
        int want;
    } years[] = {{"00", 2000}, {"5", 2005}, {"26", 2026}, {"49", 2049}, {"50", 2050}, {"55", 2055}, {"69", 2069},
                 {"70", 1970}, {"99", 1999}, {"2055", 2055}, {"1955", 1955}, {"0055", 2055}};
    const char* separators[] = {".", "/", "-", " ", ". "};
    for (const int language : {kLanguageEnglish, kLanguageGerman, kLanguageFrench, kLanguageDutch, kLanguagePortuguese}) {
        // Every interface language writes day, month, year.
        const QLocale locale = Interface_Locale(language);
        for (const auto& y : years)
            for (const char* sep : separators)
                for (const auto& [day, dayNumber] : {std::pair{"15", 15}, {"5", 5}, {"05", 5}})
                    for (const char* month : {"06", "6"})
                        for (const char* time : {"", " 14:03:09"}) {
                            const QString text = QString::fromLatin1(day) + QLatin1String(sep) + QLatin1String(month)
                                                 + QLatin1String(sep) + QLatin1String(y.year) + QLatin1String(time);
                            const std::optional<double> got = parseSearchDate(text, locale);
                            ASSERT_TRUE(got.has_value()) << language << " " << text.toStdString();
                            const QDate want(y.want, 6, dayNumber);
                            EXPECT_EQ(isoDate(*got), want.toString(Qt::ISODate).toStdString())
                                << language << " " << text.toStdString();
                        }
    }
    // The same rule in the order of another locale's short date; where Qt's own reading of a
    // two-digit year has no such day (29 Feb 1900); no date for a year of three digits.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale ko(QLocale::Korean, QLocale::SouthKorea);
    const struct {
        const QLocale* locale;
        const char* text;
        QDate want;
    } cases[] = {
        {&us, "6/15/55", QDate(2055, 6, 15)},   {&us, "06-15-1955", QDate(1955, 6, 15)},
        {&ko, "55. 6. 15.", QDate(2055, 6, 15)}, {&de, "29.02.00", QDate(2000, 2, 29)},
        {&de, "29.2.00 10:00", QDate(2000, 2, 29)}, {&de, "15.06.155", QDate()},
        {&de, "15.06.20555", QDate()}, {&de, "15.106.55", QDate()},
        {&de, "15x06x55", QDate()}, {&de, "2055-06-15", QDate(2055, 6, 15)},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = parseSearchDate(QString::fromUtf8(c.text), *c.locale);
        ASSERT_EQ(got.has_value(), c.want.isValid()) << c.text;
        if (got) {
            EXPECT_EQ(isoDate(*got), c.want.toString(Qt::ISODate).toStdString()) << c.text;
        }
    }
}

TEST(ReadingsTable, SearchDatesInTheLocalesShortDate)
{
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const double day2026 = double(QDate(1899, 12, 30).daysTo(QDate(2026, 3, 5)));
    const double day1999 = double(QDate(1899, 12, 30).daysTo(QDate(1999, 12, 31)));
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale nl(QLocale::Dutch, QLocale::Netherlands);
    const QLocale pt(QLocale::Portuguese, QLocale::Portugal);
    const double day2026dec = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 15)));
    struct Case {
        const QLocale* locale;
        QString text;
        std::optional<double> want;
    } cases[] = {
        {&gb, QStringLiteral("05/03/2026 14:03:09"), day2026 + (14 * 3600 + 3 * 60 + 9) / 86400.0},
        {&gb, QStringLiteral("05/03/2026 - 14:03"), day2026 + (14 * 60 + 3) / 1440.0},
        {&gb, QStringLiteral("5/3/2026"), day2026},
        {&us, QStringLiteral("3/5/2026 14:03:09"), day2026 + (14 * 3600 + 3 * 60 + 9) / 86400.0},
        {&gb, QStringLiteral("31/12/1999 23:59:59"), day1999 + 86399 / 86400.0},
        {&gb, QStringLiteral("no date"), std::nullopt},
        {&gb, QString(), std::nullopt},
        {&gb, QStringLiteral("31/02/2026"), std::nullopt},
        {&gb, QStringLiteral("05/03/2026 25:00"), std::nullopt},
        // Two-digit years, as the German and Portuguese tables write them, lie in this century.
        {&de, QStringLiteral("15.12.26 02:20:33"), day2026dec + (2 * 3600 + 20 * 60 + 33) / 86400.0},
        {&de, QStringLiteral("15.12.2026"), day2026dec},
        {&pt, QStringLiteral("15/12/26 02:20"), day2026dec + (2 * 60 + 20) / 1440.0},
        {&nl, QStringLiteral("15-12-2026 02:20"), day2026dec + (2 * 60 + 20) / 1440.0},
        {&de, QStringLiteral("abc"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = parseSearchDate(c.text, *c.locale);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text.toStdString();
        if (got) {
            EXPECT_NEAR(*got, *c.want, 0.5 / 86400) << c.text.toStdString();
        }
    }
    // What the table shows reads back, whatever the length of the year it writes.
    const QLocale fr(QLocale::French, QLocale::France);
    for (const QLocale& l : {QLocale::c(), de, nl, fr, pt}) {
        for (const QString& date : {shortDateText(QDate(2026, 3, 5), l), l.toString(QDate(2026, 3, 5), QLocale::ShortFormat)}) {
            const QString shown = date + QStringLiteral(" 14:03:09");
            const std::optional<double> got = parseSearchDate(shown, l);
            ASSERT_TRUE(got.has_value()) << shown.toStdString();
            EXPECT_NEAR(*got, day2026 + (14 * 3600 + 3 * 60 + 9) / 86400.0, 0.5 / 86400) << shown.toStdString();
        }
    }
}

TEST(ReadingsTable, ModelServesCellsAndHeadings)
{
    CLocale c;
    ReadingsTableModel model;
    EXPECT_EQ(model.columnCount(), 0);
    model.setTable(table(minutes(3), {column(1, {1.5f, 2, 3})}));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CH1"));
}

namespace {

// Each reading row as the export writes it straight from the readings, and as the cells of the
// row written one by one.
struct RowBytes {
    QByteArray direct;
    QByteArray cells;
};

RowBytes rowBytes(const ReadingsTable& t, QChar sep)
{
    RowBytes b;
    const RowNumberWriter numbers;
    for (int r = 0; r < t.rowCount(); ++r) {
        t.appendCsvRow(r, sep, numbers, t.dateTexts().get(), b.direct);
        b.direct += '\n';
        for (int c = 0; c < t.columnCount(); ++c)
            appendCsvCellBytes(b.cells, t.cell(r, c), sep);
        b.cells += '\n';
    }
    return b;
}

ReadingsTable exportTable(int rows)
{
    // Values that round half way, are a single's exact value (21.5, 20), are missing, too
    // large for a short text, or negative and rounding to zero; a lethality and a counter sum.
    const QVector<float> pattern = {21.456f, 20.0f, -0.004f, NAN,    1e9f, 12345.678f, -0.5f, 0.125f, 99.995f,
                                    3.4e38f, 121.5f, 119.25f, 0.105f, -7.0f, 1.0e-7f, 110.0f, 90.55f};
    QVector<float> a, b, counts;
    for (int i = 0; i < rows; ++i) {
        a << pattern[i % pattern.size()];
        b << pattern[(i * 7 + 3) % pattern.size()] / 3.0f;
        counts << float(i % 5) * 0.25f;
    }
    std::vector<ReadingsColumn> cols = {column(1, a, true), column(2, b), column(9, counts)};
    cols[1].decimals = 6;
    cols[2].counter = true;
    ReadingsTable t(minutes(rows, 0.7), std::move(cols), f0(), QStringLiteral("Date/Time"), {});
    t.setDateTexts(std::make_shared<DateTimeTexts>());
    return t;
}

} // namespace

// The export's rows made from the readings are the bytes of the cells in every kind of locale
// (decimal comma, a minus sign outside ASCII, native digits, dates with names) and with every
// separator, the decimal comma quoted where it is the separator.
TEST(ReadingsTable, ExportRowsAreTheBytesOfTheirCells)
{
    for (const char* name : {"C", "en_US", "de_DE", "sv_SE", "ar_EG", "fr_CH", "ja_JP"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        const ReadingsTable t = exportTable(60);
        for (const QChar sep : {QChar(u','), QChar(u';'), QChar(u'\t'), QChar(0x00a7)}) {
            SCOPED_TRACE(std::string(name) + " separator " + std::to_string(sep.unicode()));
            const RowBytes b = rowBytes(t, sep);
            EXPECT_EQ(b.direct, b.cells);
        }
    }
    kalvix::test::restoreProgramLocale();
}

// A long table is made by several threads a block at a time: the file is the same as made row
// by row and as made from the cells.
TEST(ReadingsTable, LongExportIsTheSameWrittenByThreads)
{
    CLocale c;
    const ReadingsTable t = exportTable(5000);
    TableCsvInput in;
    in.typeString = QStringLiteral("QM9000");
    in.pointsPerChannel = t.rowCount();
    setCsvTable(in, t);
    ASSERT_TRUE(in.newTableRowBytes);
    const TableCsvTexts texts{"Exported", "Created", "Type", "Serial", "Readings", "End"};
    QTemporaryDir dir;
    auto written = [&](const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(writeTableCsv(path, in, texts, QLatin1Char(','), nullptr), TableCsvWrite::Written);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray threads = written(QStringLiteral("threads.csv"));
    in.newTableRowBytes = nullptr;
    const QByteArray rows = written(QStringLiteral("rows.csv"));
    in.tableRowBytes = nullptr;
    const QByteArray cells = written(QStringLiteral("cells.csv"));
    EXPECT_GT(cells.count('\n'), 5000);
    EXPECT_EQ(threads, cells);
    EXPECT_EQ(rows, cells);
}

// A long export, its rows made by several threads, against texts made one by one without the
// table: the number, Local_Date_Text of the reading's time and rowNumber of each reading rounded
// to its column's decimals (its own text, as the locale writes that number), in locales with
// other decimal characters and date pictures. The readings include singles whose shortest text
// has fewer decimals than the column (2097152.25 reads 2097152.2) beside values just inside the
// range where the steps are written straight.
TEST(ReadingsTable, ThreadedExportMatchesTextsMadeOneByOne)
{
    constexpr int kRows = 2100;   // enough for the rows to be made by threads
    const QVector<float> pattern = {21.456f, 20.0f,       -0.004f,      NAN,   65536.25f, -65536.25f,  2097152.25f,
                                    8.25f,   8.5f,        0.125f,       99.995f, 1e9f,    -7.0f,       4.5e8f,
                                    0.105f,  1234.5678f,  -20.05f,      100.0625f};
    const TableCsvTexts texts{"Exported", "Created", "Type", "Serial", "Readings", "End"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    for (const char* name : {"C", "de_DE", "fr_CH", "ja_JP", "ar_EG"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QLatin1String(name)));
        std::vector<ReadingsColumn> cols;
        const int decimals[] = {1, 2, 3, 6};
        for (int c = 0; c < 4; ++c) {
            QVector<float> v;
            for (int i = 0; i < kRows; ++i)
                v << pattern[(i + 5 * c) % pattern.size()];
            cols.push_back(column(c + 1, v));
            cols.back().decimals = decimals[c];
        }
        const std::vector<ReadingsColumn> reference = cols;
        const auto x = minutes(kRows, 0.37);
        ReadingsTable t(x, std::move(cols), {}, QStringLiteral("Date/Time"), {});
        t.setDateTexts(std::make_shared<DateTimeTexts>());
        TableCsvInput in;
        in.pointsPerChannel = t.rowCount();
        setCsvTable(in, t);
        ASSERT_TRUE(in.newTableRowBytes);
        const QChar sep = tableCsvSeparator(false, QLocale().decimalPoint().at(0));
        ASSERT_EQ(writeTableCsv(path, in, texts, sep, nullptr), TableCsvWrite::Written);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();

        QStringList lines = tableCsvLines(in, texts, sep);
        const qsizetype firstRow = lines.indexOf(t.heading(0) + sep + t.heading(1) + sep + t.heading(2) + sep + t.heading(3)
                                                 + sep + t.heading(4) + sep + t.heading(5) + sep) + 1;
        ASSERT_GT(firstRow, 0);
        ASSERT_GE(lines.size(), firstRow + kRows);
        for (int r = 0; r < kRows; ++r) {
            QStringList cells = {QString::number(r + 1), Local_Date_Text((*x)[r], true)};
            for (const ReadingsColumn& c : reference) {
                const float v = (*c.values)[r];
                // The reading's own text, in the locale's number form.
                cells << (std::isfinite(v) ? rowNumber(readingText(v, c.decimals, u'.').toDouble(), c.decimals) : QString());
            }
            QString line;
            for (const QString& cell : cells)
                line += csvField(cell, sep) + sep;
            lines[firstRow + r] = line;
        }
        QByteArray expected;
        for (const QString& l : lines)
            expected += toAnsi(l) + "\r\n";
        EXPECT_EQ(file.size(), expected.size());
        EXPECT_TRUE(file == expected);
        if (file != expected) {
            const QList<QByteArray> got = file.split('\n'), want = expected.split('\n');
            for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
                if (got[i] != want[i]) {
                    ADD_FAILURE() << "line " << i << ": " << got[i].toStdString() << " instead of " << want[i].toStdString();
                    break;
                }
        }
    }
    kalvix::test::restoreProgramLocale();
}

// An export over an earlier file replaces it whole, a long file by a short one and back again:
// nothing of the old file and nothing an earlier export left in the block buffers remains.
TEST(ReadingsTable, ExportOverAnEarlierFileReplacesItWhole)
{
    CLocale c;
    const TableCsvTexts texts{"Exported", "Created", "Type", "Serial", "Readings", "End"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    auto bytes = [&](int rows, bool threads) {
        const ReadingsTable t = exportTable(rows);
        TableCsvInput in;
        in.pointsPerChannel = t.rowCount();
        setCsvTable(in, t);
        if (!threads) {
            in.newTableRowBytes = nullptr;
            in.tableRowBytes = nullptr;
        }
        EXPECT_EQ(writeTableCsv(path, in, texts, QLatin1Char(','), nullptr), TableCsvWrite::Written);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray longFromCells = bytes(20000, false);
    ASSERT_GT(longFromCells.size(), 1 << 20);
    const QByteArray shortFromCells = bytes(3000, false);
    EXPECT_EQ(bytes(20000, true), longFromCells);
    EXPECT_EQ(bytes(3000, true), shortFromCells);
    EXPECT_EQ(bytes(20000, true), longFromCells);
}
