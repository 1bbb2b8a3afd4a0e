#include "graphs/cursors/cursor_calc.h"
#include "graphs/cursors/cursor_table.h"
#include "shell/helpers/temperature.h"
#include "shell/options/graph_options_tree.h"
#include "shell/types/app_config.h"
#include "shell/strings.h"
#include "support/program_locale.h"
#include "support/temp_data_root.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

double dayOf(int year, int month, int day)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// n readings from `first`, one every `minutes`.
QVector<double> times(double first, int n, double minutes)
{
    QVector<double> x;
    for (int i = 0; i < n; ++i)
        x << first + i * minutes / 1440.0;
    return x;
}

// Lethality written out from its definition: pair means from i1 to i2 - 1, in degrees C.
double lethalityOf(const std::vector<double>& celsius, int i1, int i2, double interval, double tmin, double tref,
                   double z)
{
    double sum = 0;
    for (int k = i1; k < i2; ++k) {
        const double m = (celsius[std::size_t(k)] + celsius[std::size_t(k + 1)]) / 2;
        if (m >= tmin)
            sum = std::min(10080.0, sum + interval * std::pow(10.0, (m - tref) / z));
    }
    return sum;
}

} // namespace

TEST(Cursors, ReadingIndexAtTimeInAnyYear)
{
    // Readings in 1999 and in 2026: the search is not held to any span of years.
    for (const double first : {dayOf(1999, 6, 1), dayOf(2026, 3, 1), dayOf(2031, 1, 1)}) {
        const QVector<double> x = times(first, 20, 10);
        const double step = 10.0 / 1440.0;
        struct Case {
            double time;
            ReadingIndex want;
        } cases[] = {
            {first - 5, {0, 0}},                       // before the first reading
            {first, {0, 0}},                            // on the first
            {first + step * 0.5, {0, 1}},               // between 0 and 1
            {first + step * 7, {6, 7}},                 // on reading 7
            {first + step * 7.01, {7, 8}},
            {first + step * 19, {18, 19}},              // on the last
            {first + 30, {18, 19}},                     // beyond the last
        };
        for (const Case& c : cases)
            EXPECT_EQ(Reading_Index_At_Time(x, c.time), c.want) << first << " + " << c.time - first;
    }
    EXPECT_EQ(Reading_Index_At_Time({}, 5), (ReadingIndex{0, 0}));
    // A gap in the readings: the reading after the gap, not a count of nominal steps.
    const QVector<double> gap = {100.0, 100.1, 105.0, 105.1};
    EXPECT_EQ(Reading_Index_At_Time(gap, 104.0), (ReadingIndex{1, 2}));
}

TEST(Cursors, ValueAtTimeAtBetweenAndBeyondReadings)
{
    const double first = dayOf(2026, 3, 1);
    const QVector<double> x = times(first, 4, 60);
    const QVector<float> y = {10.0f, 20.0f, 15.0f, 15.5f};
    const double hour = 1.0 / 24;
    struct Case {
        double time;
        double want;
    } cases[] = {
        {first, 10},                     // on the first reading
        {first + hour, 20},              // on a reading
        {first + hour * 0.25, 12.5},     // a quarter of the way from 10 to 20
        {first + hour * 1.5, 17.5},
        {first - 3, 10},                 // left of the first: the first reading's value
        {first + 3, 15.5},               // right of the last: the last reading's value
        {first + hour * 2.0 + hour / 3, 15.16667},   // rounded to 5 decimals
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(valueAtTime(x, y, c.time, 5), c.want) << (c.time - first) * 24;
    QVector<float> missing = y;
    missing[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(valueAtTime(x, missing, first + hour * 0.5, 5)));
    EXPECT_DOUBLE_EQ(valueAtTime(x, missing, first + hour * 2.5, 5), 15.25);
    EXPECT_TRUE(std::isnan(valueAtTime({}, {}, first, 5)));
}

TEST(Cursors, LethalityBetweenCursorsAgainstTheFormula)
{
    const double first = dayOf(1999, 12, 31);   // runs into 2000
    const QVector<double> x = times(first, 8, 1);
    const std::vector<double> c = {80, 95, 121.11, 125, 130, 111.11, 89, 85};
    QVector<float> celsius, fahr;
    for (double v : c) {
        celsius << float(v);
        fahr << float(v * 1.8 + 32);
    }
    const QVector<float> cold = {20, 21, 22, 23, 24, 25, 26, 27};
    struct Preset {
        const char* name;
        LethalitySettings s;
    } presets[] = {
        {"F0", {10, 90, 121.11}},
        {"PU", {10, 90, 60}},
        {"A0", {10, 90, 80}},
        {"custom", {7.5, 100, 115}},
    };
    const double minute = 1.0 / 1440;
    for (const Preset& p : presets) {
        const std::vector<CursorTrace> traces = {
            {&celsius, true, 130, false},
            {&fahr, true, 130, true},          // shown in F: the same lethality
            {&celsius, false, 130, false},     // not eligible (input type, hidden)
            {&cold, true, 27, false},          // highest recorded below the minimum
            {&cold, true, 200, false},         // recorded hot once, cold between the cursors
        };
        // T1 on reading 1 and T2 on reading 7: before-indexes 0 and 6, pairs 0..5.
        for (const auto& [t1, t2] : {std::pair{x[1], x[7]}, std::pair{x[7], x[1]}}) {
            const auto got = lethalityBetweenCursors(x, t1, t2, traces, 1.0, p.s);
            const double want = lethalityOf(c, 0, 6, 1.0, p.s.minimumDegC, p.s.referenceDegC, p.s.z);
            ASSERT_EQ(got.size(), traces.size());
            EXPECT_NEAR(got[0], want, want * 1e-5) << p.name;
            EXPECT_NEAR(got[1], want, want * 1e-4) << p.name;
            EXPECT_EQ(got[2], kNoLethality) << p.name;
            EXPECT_EQ(got[3], kNoLethality) << p.name;
            EXPECT_EQ(got[4], 0.0f) << p.name;
        }
        // Cursors on one X, or both within one interval: nothing is worked out.
        for (const auto& [t1, t2] : {std::pair{x[3], x[3]}, std::pair{x[3] + minute * 0.2, x[3] + minute * 0.7}})
            for (float l : lethalityBetweenCursors(x, t1, t2, traces, 1.0, p.s))
                EXPECT_EQ(l, kNoLethality) << p.name;
    }
    // Hand values: a pair mean of 121.11 adds one interval, 111.11 a tenth, 89.99 nothing.
    const QVector<float> hand = {121.11f, 121.11f, 111.11f, 111.11f, 89.99f, 89.99f, 89.99f};
    const std::vector<CursorTrace> one = {{&hand, true, 122, false}};
    const QVector<double> hx = times(first, 7, 1);
    EXPECT_NEAR(lethalityBetweenCursors(hx, hx[1], hx[2], one, 1.0, {10, 90, 121.11})[0], 1.0, 1e-5);
    EXPECT_NEAR(lethalityBetweenCursors(hx, hx[3], hx[4], one, 1.0, {10, 90, 121.11})[0], 0.1, 1e-6);
    EXPECT_EQ(lethalityBetweenCursors(hx, hx[5], hx[6], one, 1.0, {10, 90, 121.11})[0], 0.0f);
}

TEST(Cursors, LethalityIsCappedAtAWeekAndAnOverflowCountsAsTheCap)
{
    const QVector<double> x = times(dayOf(2026, 1, 1), 5, 60);
    const QVector<float> hot = {300, 300, 300, 300, 300};                  // 10^17.9 per hour: cap
    const QVector<float> huge = {3e38f, 3e38f, 3e38f, 3e38f, 3e38f};       // 10^(huge): overflow
    const QVector<float> mild = {140, 140, 140, 140, 140};
    const std::vector<CursorTrace> traces = {{&hot, true, 300, false}, {&huge, true, 1e30f, false},
                                             {&mild, true, 140, false}};
    const auto got = lethalityBetweenCursors(x, x[0] - 1, x[4] + 1, traces, 1, {10, 90, 121.11});
    EXPECT_EQ(got[0], 10080.0f);
    EXPECT_EQ(got[1], 10080.0f);
    EXPECT_NEAR(got[2], 3 * std::pow(10.0, (140 - 121.11) / 10), 1e-3);
}

TEST(Cursors, TimeAboveCountsEachChannelsOwnIntervalsInWholeSeconds)
{
    const double first = dayOf(2026, 7, 1);
    const QVector<double> x = times(first, 6, 0.5);   // 30 s readings
    const QVector<float> a = {130, 136, 140, 133, 120, 138};   // pair means 133 138 136.5 126.5 129
    const QVector<float> b = {140, 140, 140, 140, 140, 140};
    QVector<float> bF;
    for (float v : b)
        bF << v * 1.8f + 32;
    const std::vector<CursorTrace> traces = {
        {&a, true, 140, false}, {&b, true, 140, false}, {&bF, true, 140, true},
        {&b, false, 140, false},        // input type 9 or hidden
        {&b, true, 130, false},          // highest recorded below the threshold
    };
    const auto got = timeAboveBetweenCursors(x, x[0], x[5] + 1, traces, 0.5, 134.0);
    // T1 on reading 0 (before 0), T2 beyond the last (before 4): pairs 0..3.
    EXPECT_EQ(got, (std::vector<qint32>{60, 120, 120, 0, 0}));
    for (qint32 s : timeAboveBetweenCursors(x, x[2], x[2], traces, 0.5, 134.0))
        EXPECT_EQ(s, 0);
    // An interval of 1.25 s rounds to whole seconds at each step (halves to even).
    const QVector<double> fast = times(first, 5, 1.25 / 60);
    const std::vector<CursorTrace> steady = {{&b, true, 140, false}};
    EXPECT_EQ(timeAboveBetweenCursors(fast, fast[0], fast[4] + 1, steady, 1.25 / 60, 134.0)[0], 3);
}

TEST(Cursors, InputTypesOfTheCalculations)
{
    for (int t : {100, 4, 6, 7, 9})
        EXPECT_TRUE(lethalityInputType(t)) << t;
    for (int t : {0, 1, 2, 3, 5, 8, 10, 99})
        EXPECT_FALSE(lethalityInputType(t)) << t;
    EXPECT_FALSE(timeAboveInputType(9));
    EXPECT_TRUE(timeAboveInputType(100));
}

TEST(Cursors, MeasurePlacesTheCursorsNearTheEnds)
{
    struct Case {
        int readings;
        MeasurePoints want;
    } cases[] = {{10, {0, 9}}, {25, {0, 24}}, {9, {0, 8}}, {1, {0, 0}}, {0, {0, 0}}, {100, {2, 98}}, {1000, {20, 980}}};
    for (const Case& c : cases)
        EXPECT_EQ(measurePoints(c.readings), c.want) << c.readings;
}

namespace {

CursorTableSettings tableSettings(bool calc, bool above)
{
    CursorTableSettings s;
    s.timeDateHeader = QStringLiteral("Date/Time");
    s.calcEnabled = calc;
    s.calcUnits = QStringLiteral("F0");
    s.zSlope = 10;
    s.timeAboveEnabled = above;
    s.requiredSeconds = 180;
    s.thresholdDegC = 134;
    s.temperatureUnit = QStringLiteral("°C");
    s.cursorTimeText = [](double d) { return QStringLiteral("t%1").arg(d); };
    s.elapsedText = [](double a, double b) { return QStringLiteral("%1-%2").arg(a).arg(b); };
    return s;
}

} // namespace

TEST(CursorTable, RowsByTheCalculationsAndColumnsByVisibleChannels)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        bool calc, above;
        int rows;
        int lethalityRow, thresholdRow;
    } cases[] = {{false, false, 4, -1, -1}, {true, false, 5, 4, -1}, {false, true, 5, -1, 4}, {true, true, 6, 4, 5}};
    for (const Case& c : cases) {
        chart::TableAnnotation t;
        CursorResults r;
        Construct_Table_Annotation(t, 1, 2, {}, r, tableSettings(c.calc, c.above), true);
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_EQ(t.columns, 2);
        EXPECT_EQ(t.cell(0, 0), QString(15, QLatin1Char('-')));
        EXPECT_EQ(t.cell(0, 1), QStringLiteral("Date/Time"));
        EXPECT_EQ(t.cell(1, 0), QStringLiteral("T1"));
        EXPECT_EQ(t.cell(3, 0), QStringLiteral("Diff"));
        EXPECT_EQ(t.cell(1, 1), QStringLiteral("t1"));
        EXPECT_EQ(t.cell(3, 1), QStringLiteral("2-1"));
        if (c.lethalityRow >= 0) {
            EXPECT_EQ(t.cell(c.lethalityRow, 0), QStringLiteral("F0(Z=10)"));
        }
        if (c.thresholdRow >= 0) {
            EXPECT_EQ(t.cell(c.thresholdRow, 0), QStringLiteral("Time >= 134.0°C"));
            EXPECT_EQ(t.cell(c.thresholdRow, 1), QString(15, QLatin1Char('-')));
        }
    }
    CursorTableSettings f = tableSettings(false, true);
    f.fahrenheit = true;
    f.temperatureUnit = QStringLiteral("°F");
    chart::TableAnnotation t;
    CursorResults r;
    Construct_Table_Annotation(t, 1, 2, {}, r, f, true);
    EXPECT_EQ(t.cell(4, 0), QStringLiteral("Time >= 273.2°F"));
    kalvix::test::restoreProgramLocale();
}

// The time-above heading writes the threshold the options tree shows for it, by the levels' one
// rule: its shortest text in the shown scale rounded once to one decimal, halves to even. A
// threshold typed as 26.45 °C (held as the single 26.4500007629) is headed 26.4, never the 26.5
// of its binary remainder; one that rounds to zero has no minus.
TEST(CursorTable, TimeAboveHeadingRoundsTheThresholdTheOptionsTreeShows)
{
    QLocale::setDefault(QLocale::c());
    const struct {
        int scale;
        const char* typed;
        const char* tree;     // the options tree's text of the stored threshold
        const char* heading;
    } cases[] = {
        {kScaleCelsius, "26.45", "26.45", "Time >= 26.4°C"},   {kScaleCelsius, "26.55", "26.55", "Time >= 26.6°C"},
        {kScaleCelsius, "121.15", "121.15", "Time >= 121.2°C"}, {kScaleCelsius, "134", "134", "Time >= 134.0°C"},
        {kScaleCelsius, "-0.05", "-0.05", "Time >= 0.0°C"},     {kScaleCelsius, "-0.15", "-0.15", "Time >= -0.2°C"},
        {kScaleFahrenheit, "79.61", "79.61", "Time >= 79.6°F"}, {kScaleFahrenheit, "32.45", "32.45", "Time >= 32.4°F"},
        {kScaleFahrenheit, "273.2", "273.2", "Time >= 273.2°F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        App_Config config;
        config.Temperature_Scale = c.scale;
        GraphOptionsTree tree(config);
        tree.Load_Graph_Options_Tree();
        tree.Set_Tree_Node_Text(QStringLiteral("TXtat_temperature"), QString::fromLatin1(c.typed));
        tree.readInto(config);
        tree.Load_Graph_Options_Tree();
        EXPECT_EQ(tree.Tree_Node_Text(QStringLiteral("TXtat_temperature")), QLatin1String(c.tree));

        CursorTableSettings s = tableSettings(false, true);
        s.thresholdDegC = config.TAT_DegC;
        s.fahrenheit = c.scale == kScaleFahrenheit;
        s.temperatureUnit = s.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        chart::TableAnnotation t;
        CursorResults r;
        Construct_Table_Annotation(t, 1, 2, {}, r, s, true);
        EXPECT_EQ(t.cell(4, 0), QString::fromUtf8(c.heading));
    }
    // In a comma language, the language's decimal character.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CursorTableSettings s = tableSettings(false, true);
    s.thresholdDegC = 26.45f;
    chart::TableAnnotation t;
    CursorResults r;
    Construct_Table_Annotation(t, 1, 2, {}, r, s, true);
    EXPECT_EQ(t.cell(4, 0), QStringLiteral("Time >= 26,4°C"));
    kalvix::test::restoreProgramLocale();
}

// The oracle of a heading: a tree's text ("-39.95", "134", "273.2") rounded to one decimal on
// its own digits, halves to even, with no minus on zero.
QString oneDecimalOf(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = (point < 0 ? QString() : digits.mid(point + 1)) + QStringLiteral("00");
    long long hundredths = 0;
    for (const QChar c : whole + fraction.left(2))
        hundredths = hundredths * 10 + (c.unicode() - u'0');
    long long tenths = hundredths / 10;
    const long long rest = hundredths % 10;
    if (rest > 5 || (rest == 5 && tenths % 2 == 1))
        ++tenths;
    return (negative && tenths != 0 ? QStringLiteral("-") : QString()) + QString::number(tenths / 10) + u'.'
           + QString::number(tenths % 10);
}

// Every threshold typed from -40 to 150 °F in hundredths (in °C, whose thresholds the tree keeps
// as typed, in tenths): the time-above heading is the tree's text rounded once to its one
// decimal (typed -39.95 °F: the tree shows -39.95, the heading -40.0).
TEST(CursorTable, TheTimeAboveHeadingReadsAsTheTreeForEveryTypedThreshold)
{
    // The tree's texts come from the language files, as in the program: without them every one
    // of the tree's reloads would log each missing text.
    const test::TempDataRoot root;
    ASSERT_GT(Install_Language_Files(), 0);
    QLocale::setDefault(QLocale::c());
    for (const int scale : {kScaleCelsius, kScaleFahrenheit}) {
        SCOPED_TRACE(scale);
        App_Config config;
        config.Temperature_Scale = scale;
        GraphOptionsTree tree(config);
        tree.Load_Graph_Options_Tree();
        CursorTableSettings s = tableSettings(false, true);
        s.fahrenheit = scale == kScaleFahrenheit;
        s.temperatureUnit = s.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
        int disagreeing = 0;
        const int step = scale == kScaleFahrenheit ? 1 : 10;
        for (int hundredths = -4000; hundredths <= 15000; hundredths += step) {
            const QString typed = QString::number(hundredths / 100.0, 'f', 2);
            tree.Set_Tree_Node_Text(QStringLiteral("TXtat_temperature"), typed);
            tree.readInto(config);
            tree.Load_Graph_Options_Tree();
            const QString shown = tree.Tree_Node_Text(QStringLiteral("TXtat_temperature"));
            s.thresholdDegC = config.TAT_DegC;
            chart::TableAnnotation t;
            CursorResults r;
            Construct_Table_Annotation(t, 1, 2, {}, r, s, true);
            const QString expected = QStringLiteral("Time >= ") + oneDecimalOf(shown) + s.temperatureUnit;
            if (t.cell(4, 0) != expected && ++disagreeing <= 5)
                ADD_FAILURE() << "typed " << typed.toStdString() << ": tree " << shown.toStdString() << ", heading "
                              << t.cell(4, 0).toStdString();
        }
        EXPECT_EQ(disagreeing, 0);
    }
    kalvix::test::restoreProgramLocale();
}

TEST(CursorTable, DifferenceRowInTheInterfaceLanguage)
{
    // A language file of an earlier release has no text for the row ("" or "?" when read).
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {{"Differenz", "Differenz"}, {"Écart", "Écart"}, {"", "Diff"}, {"?", "Diff"}, {" ", "Diff"}};
    for (const auto& c : cases) {
        CursorTableSettings s = tableSettings(false, false);
        s.differenceLabel = QString::fromUtf8(c.label);
        chart::TableAnnotation t;
        CursorResults r;
        Construct_Table_Annotation(t, 1, 2, {}, r, s, true);
        EXPECT_EQ(t.cell(3, 0), QString::fromUtf8(c.shown)) << c.label;
    }
}

TEST(CursorTable, ValueCellsLethalityAndPassFail)
{
    QLocale::setDefault(QLocale::c());
    const std::vector<CursorTableChannel> visible = {
        {QStringLiteral("Oven"), Qt::red, 0, 2, 100},
        {QStringLiteral("Humidity"), Qt::blue, 2, 1, 1},
    };
    CursorResults r;
    r.t1Values = {121.456f, 0, 50.25f};
    r.t2Values = {119.0f, 0, 40.0f};
    r.lethality = {20000, -999, 12.5f};
    r.timeAbove = {179, 0, 180};
    chart::TableAnnotation t;
    Construct_Table_Annotation(t, 2, 1, visible, r, tableSettings(true, true), true);
    EXPECT_EQ(t.columns, 4);
    EXPECT_EQ(t.cell(0, 2), QStringLiteral("Oven"));
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("121.46"));
    EXPECT_EQ(t.cell(2, 2), QStringLiteral("119"));
    EXPECT_EQ(t.cell(3, 2), QStringLiteral("-2.46"));         // T1 later: a fall
    EXPECT_EQ(t.cell(3, 3), QStringLiteral("-10.2"));
    EXPECT_EQ(t.cell(4, 2), QStringLiteral("10080m 0s"));
    EXPECT_EQ(r.lethality[0], 10080.0f);                     // stored back capped
    EXPECT_EQ(t.cell(4, 3), QStringLiteral("12m 30s"));
    EXPECT_EQ(t.cell(5, 2), QStringLiteral("2m 59s [FAIL]"));
    EXPECT_EQ(t.cell(5, 3), QStringLiteral("N/A"));         // humidity is no temperature
    EXPECT_EQ(t.textColours[std::size_t(1 * t.columns + 2)], QColor(Qt::red));

    // While the mouse moves only the layout changes: value cells keep their text.
    r.t1Values[0] = 5;
    Construct_Table_Annotation(t, 2, 1, visible, r, tableSettings(true, true), false);
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("121.46"));
    kalvix::test::restoreProgramLocale();
}

TEST(CursorTable, CellTexts)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        float minutes;
        int type;
        const char* text;
    } lethal[] = {{0, 0, "0m 0s"}, {0, 2, "0"}, {-1, 0, "N/A"}, {-999, 2, "N/A"}, {20000, 2, "604800"},
                  {12.5f, 2, "750"}, {3, 1, "3m 0s"}};
    for (const Case& c : lethal)
        EXPECT_EQ(lethalityCellText(c.minutes, c.type), QLatin1String(c.text)) << c.minutes;
    EXPECT_EQ(timeAboveCellText(180, 180, 4), QStringLiteral("3m 0s [PASS]"));
    EXPECT_EQ(timeAboveCellText(179, 180, 100), QStringLiteral("2m 59s [FAIL]"));
    EXPECT_EQ(timeAboveCellText(-1, 180, 100), QStringLiteral("N/A"));
    EXPECT_EQ(timeAboveCellText(500, 180, 9), QStringLiteral("8m 20s [PASS]"));
    EXPECT_EQ(timeAboveCellText(500, 180, 1), QStringLiteral("N/A"));
    kalvix::test::restoreProgramLocale();
}
