/*
 * Checks how channels are given vertical axes and scales, and how those axes are counted and
 * titled and the traces coloured. The tests describe channels as short rows of scale, axis, shown
 * flag and units. Where the code under test wants a whole data set, the rows are wrapped in a
 * button data set, because the logger type can change the answer.
 */
#include "graphs/graph_axes.h"

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::graphs;

namespace {

QString keyText(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

struct Ch {
    qint32 scale;
    int axis;
    bool shown = true;
    QString units = {};
};

// Keys follow the position in the list and start at 1, so the first row is channel 1. An axis of 0
// stands for a channel with no axis yet.
KeyedCollection<Graph_Information> channels(std::initializer_list<Ch> list)
{
    KeyedCollection<Graph_Information> c;
    int n = 0;
    for (const Ch& ch : list) {
        Graph_Information g;
        g.GraphScale = ch.scale;
        g.YaxisIndex = Byte(ch.axis);
        g.ShowOnGraph = ch.shown;
        g.Custom_Units = ch.units;
        c.add(g, channelKey(++n));
    }
    return c;
}

DataSet buttonWith(int type, KeyedCollection<Graph_Information> c)
{
    iButton_Class b;
    b.logger_type = type;
    b.Graph_Info = std::move(c);
    return DataSet(std::move(b));
}

} // namespace

TEST(GraphAxes, NextAxisIsSharedOnlyWithAShownChannelOfTheSameScale)
{
    // A scale without an axis to share gets one above the highest in use, and gaps stay open: with
    // axes 1 and 3 taken, scale 5 gets 4, not 2.
    struct Case {
        const char* name;
        KeyedCollection<Graph_Information> existing;
        qint32 scale;
        int axis;
    } cases[] = {
        {"empty collection", channels({}), 0, 1},
        {"second temperature channel", channels({{0, 1}, {1, 2}}), 0, 1},
        {"hidden temperature channel is not shared", channels({{0, 1, false}, {1, 2}}), 0, 3},
        {"new quantity gets the next free axis", channels({{0, 1}, {1, 3}}), 5, 4},
        {"unassigned entries are skipped", channels({{0, 0}, {1, 1}}), 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Next_Yaxis_Index(c.existing, c.scale), c.axis) << c.name;
}

TEST(GraphAxes, CustomUnitsTakeTheirScaleOrTheFirstFreeOne)
{
    // Units already in use keep their scale, even when a lower one is free. Otherwise the search
    // goes up from 8 to the first free scale, so 8 to 11 taken gives 12.
    struct Case {
        const char* name;
        KeyedCollection<Graph_Information> existing;
        qint32 scale;
    } cases[] = {
        {"same units as scale 9", channels({{8, 1, true, "bar"}, {9, 2, true, "rpm"}}), 9},
        {"scale 8 taken by other units", channels({{8, 1, true, "bar"}}), 9},
        {"units compared with case", channels({{8, 1, true, "RPM"}}), 9},
        {"8 to 11 all taken", channels({{8, 1, true, "a"}, {9, 2, true, "b"}, {10, 3, true, "c"}, {11, 4, true, "d"}}), 12},
        {"none in use", channels({{0, 1}}), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Custom_Units_Scale(c.existing, QStringLiteral("rpm")), c.scale) << c.name;
}

TEST(GraphAxes, ScalesProfilesAndTitles)
{
    // A button logger keeps one axis whatever its channels say; others count their axes.
    EXPECT_EQ(Number_Of_Scales(buttonWith(12, channels({{0, 1}, {1, 2}}))), 1);
    EXPECT_EQ(Number_Of_Scales(buttonWith(19, channels({{0, 1}, {1, 2}, {14, 3}}))), 3);
    // A channel without an axis still gives one scale; the count does not drop to 0.
    EXPECT_EQ(Number_Of_Scales(buttonWith(19, channels({{0, 0}}))), 1);
    EXPECT_EQ(Number_Of_Profiles(buttonWith(19, channels({{0, 1, false}}))), 1);
    // Channel 2 is not shown, so three channels give 3 - 1 = 2 profiles.
    EXPECT_EQ(Number_Of_Profiles(buttonWith(19, channels({{0, 1}, {1, 2, false}, {14, 3}}))), 2);

    const DataSet ds = buttonWith(
        18, channels({{0, 1}, {4, 2}, {9, 3, true, "  rpm "}, {10, 4, true, "  "}, {1, 6}, {14, 7}}));
    struct Case {
        int axis;
        QString title;
        int decimals;
    } cases[] = {
        {1, QStringLiteral("MULTI_GRAPH/TEMPERATURE (°F)"), 3},
        {2, QStringLiteral("4 to 20mA"), 4},
        {3, QStringLiteral("rpm"), 6},
        {4, QStringLiteral("?"), -7},   // blank custom units: no title, decimals untouched
        {5, QStringLiteral("?"), -7},   // no channel on that axis
        // The humidity axes name their unit, as the temperature axis does.
        {6, QStringLiteral("MULTI_GRAPH/HUMIDITY (%RH)"), 2},
        {7, QStringLiteral("MULTI_GRAPH/ABSOLUTE_HUMIDITY (g/m3)"), 2},
    };
    for (const Case& c : cases) {
        // No case expects -7 as a real number of decimals, so a value left untouched can be told
        // from one that was set.
        int decimals = -7;
        EXPECT_EQ(Axis_Title_Text(ds, c.axis, decimals, keyText, QStringLiteral("°F")), c.title) << c.axis;
        EXPECT_EQ(decimals, c.decimals) << c.axis;
    }
}

TEST(GraphAxes, DefaultTraceColoursRepeatEverySixteenSubsets)
{
    // The argument is passed by reference and brought back into the cycle of sixteen: 17 - 16 = 1.
    int n = 17;
    EXPECT_EQ(Default_Trace_Colour(n), QColor(0, 155, 0));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(defaultTraceColour(6), QColor(239, 156, 14));
    EXPECT_EQ(defaultTraceColour(9), QColor(0, 0, 0));
}
