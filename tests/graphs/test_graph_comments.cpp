/*
 * Checks comments and horizontal lines from the data set, where they are stored, to the plot,
 * where they are drawn, and back. The usual path is to load a download, change the set through the
 * functions under test, call the update function and then look at the plot. The document and the
 * test share one data set, so a change needs an update but no new load. Temperatures are stored in
 * Celsius and shown in the chosen unit, so several tests run or convert in Fahrenheit; humidity
 * passes through unchanged.
 */
#include "datafiles/multi/multi_fixture.h"
#include "graphs/annotations/graph_comments.h"
#include "graphs/new_graph_document.h"

#include <gtest/gtest.h>

#include <functional>

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stand in the one QString
// lives in, which these macros open when Qt is built with a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace kalvix;
using namespace kalvix::graphs;
using namespace kalvix::graphs::annotations;
using namespace kalvix::test::multi;

namespace {

// A temperature scale of 0 gives Celsius and 1 gives Fahrenheit. Texts answer with their own key,
// so no language file is needed.
LoadEnvironment environment(int temperatureScale)
{
    LoadEnvironment e;
    e.texts = [](const QString&, const QString& key) { return key; };
    e.temperatureScale = temperatureScale;
    e.dataFromFile = true;
    e.dateText = [](double day) { return QString::number(day); };
    return e;
}

// Channel 1 temperature (axis 1), channel 2 relative humidity (axis 2); both drawn.
class GraphCommentsTest : public MultiFileTest {
protected:
    // Makes a new data set on each call, so a test can load once for each unit and start without
    // comments. Channels above 2 are hidden, not removed. A failed assertion in here ends only
    // this method, not the test that called it.
    void load(int scale = 0, int readings = 101)
    {
        Download d = humidityDownload(readings);
        m_set = std::make_shared<DataSet>(d.dataSet);
        for (int n = 1; n <= graphInfo(*m_set).count(); ++n) {
            Graph_Information& g = graphInfo(*m_set).item(n);
            g.HIDE = n > 2;
            g.Comment1.clear();
            g.Comment2.clear();
            g.Comment1index = g.Comment2index = 0;
            g.Comment1showPosition = g.Comment2showPosition = false;
            g.Comment1LegendPositionXY_DegC.clear();
            g.Comment2LegendPositionXY_DegC.clear();
        }
        m_trace = d.trace;
        ASSERT_TRUE(m_doc.load(m_set, m_trace, environment(scale))) << m_doc.error().toStdString();
    }
    // Looks a channel up by key, while the line records below go by position, counted from 1. Both
    // need load() to have run, as m_set is empty until then.
    Graph_Information& info(int channel) { return graphInfo(*m_set).item(channelKey(channel)); }
    Horizontal_Lines& line(int k) { return horzLineInfo(*m_set).item(k); }

    chart::PlotModel m_plot;
    // Takes the plot by reference when it is built, so m_plot has to be declared before it.
    NewGraphDocument m_doc{m_plot};
    std::shared_ptr<DataSet> m_set;
    TraceRecord m_trace;
};

TEST(PositionPrefix, StoredInTheCLocaleAndReadFromOlderFiles)
{
    const QString p = composePositionPrefix(46001.25, -3.5);
    // The date is written with eight decimals, the value with no more digits than it needs, and
    // each ends in a bar.
    EXPECT_EQ(p, QStringLiteral("H46001.25000000|-3.5|"));
    const auto back = parsePositionPrefix(p);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->x, 46001.25);
    EXPECT_DOUBLE_EQ(back->y, -3.5);
    // Written before with the locale's decimal comma in the value.
    const auto old = parsePositionPrefix(QStringLiteral("H46001.5|12|3,75|"));
    ASSERT_TRUE(old);
    // The value is the last field, so 3,75 is read and the 12 before it is passed over.
    EXPECT_DOUBLE_EQ(old->y, 3.75);
    EXPECT_FALSE(parsePositionPrefix(QString()));
    EXPECT_FALSE(parsePositionPrefix(QStringLiteral("plain text")));
}

TEST(PositionPrefix, ValueFieldConversions)
{
    // Only the last field is converted: in the third row 25 becomes 25 * 9 / 5 + 32 = 77 and the 2
    // before it stays. Text that is empty or has no number there comes back unchanged.
    struct Case {
        const char* in;
        bool toF;
        const char* out;
    } cases[] = {
        {"H46001.5|100|", true, "H46001.5|212|"},
        {"H46001.5|212|", false, "H46001.5|100|"},
        {"H1|2|25|", true, "H1|2|77|"},
        {"", true, ""},
        {"H1|abc|", true, "H1|abc|"},
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(c.toF ? Position_Text_To_DegF(in) : Position_Text_To_DegC(in), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST_F(GraphCommentsTest, AddedCommentGoesToTheMiddlePointAndIsStoredInCelsius)
{
    for (int scale : {0, 1}) {
        load(scale, 101);
        ASSERT_TRUE(addComment(*m_set, 1, QStringLiteral("  Door opened  "), false));
        EXPECT_EQ(info(1).Comment1, QStringLiteral("Door opened"));
        Update_Comments(m_doc);
        const chart::Annotation& an = m_plot.annotation(0);
        EXPECT_EQ(an.kind, chart::AnnotationKind::Pointer);
        const int subset = m_doc.subsetOfChannel(1);
        EXPECT_DOUBLE_EQ(an.x, m_plot.x(subset, 50));   // 50.5 rounds to the even 50
        EXPECT_FLOAT_EQ(float(an.y), m_plot.y(subset, 50));
        // The index was 0 after loading; it is drawing that sets it, not adding the comment.
        EXPECT_EQ(info(1).Comment1index, 1);
        EXPECT_DOUBLE_EQ(info(1).Comment1PositionX, an.x);
        // The drawn value is in the shown unit, so for Fahrenheit it is turned back before
        // comparing: 77 would be stored as 25.
        const float expectedC = scale == 1 ? (float(an.y) - 32) * 5 / 9 : float(an.y);
        EXPECT_NEAR(info(1).Comment1PositionY_DegC, expectedC, 1e-3) << scale;
    }
}

TEST_F(GraphCommentsTest, SlotsFillInOrderAndAChannelWithTwoIsNotOffered)
{
    load();
    // Channels 3 and 4 are offered as well, although load() hides them: hiding does not take a
    // slot.
    EXPECT_EQ(channelsWithFreeSlot(*m_set), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(addComment(*m_set, 2, QStringLiteral("a"), true));
    EXPECT_TRUE(addComment(*m_set, 2, QStringLiteral("b"), true));
    // Each channel has two slots, so a third comment is refused.
    EXPECT_FALSE(addComment(*m_set, 2, QStringLiteral("c"), true));
    EXPECT_EQ(channelsWithFreeSlot(*m_set), (std::vector<int>{1, 3, 4}));
    info(1).Comment1 = QStringLiteral("   ");   // blanks count as free
    EXPECT_TRUE(addComment(*m_set, 1, QStringLiteral("x"), false));
    EXPECT_EQ(info(1).Comment1, QStringLiteral("x"));
}

TEST_F(GraphCommentsTest, DraggedTextKeepsItsPlaceAndABarInTheTextStaysText)
{
    for (int scale : {0, 1}) {
        load(scale);
        // The text opens just like a stored position prefix. Positions have a field of their own,
        // so it must not be read as one.
        const QString text = QStringLiteral("H1|2| Grenze ≥ 5 °C | ok");
        ASSERT_TRUE(addComment(*m_set, 1, text, false));
        Update_Comments(m_doc);
        chart::Annotation& an = m_plot.annotation(0);
        EXPECT_EQ(an.text, text.trimmed());
        // The user drags the text and the pointer.
        an.textX = an.x + 0.01;
        // 212 °F and 100 °C are the same temperature, so both rounds must store 100.
        an.textY = scale == 1 ? 212.0 : 100.0;
        an.x += 0.02;
        // Carries the dragged positions from the plot into the data set. Without it the next
        // update would draw from the old ones.
        keepCommentPositions(m_doc);
        const auto p = parsePositionPrefix(info(1).Comment1LegendPositionXY_DegC);
        ASSERT_TRUE(p) << info(1).Comment1LegendPositionXY_DegC.toStdString();
        EXPECT_NEAR(p->y, 100.0, 1e-3);
        EXPECT_EQ(info(1).Comment1, text.trimmed());
        // Redrawn: the same text at the same place, in the shown unit.
        Update_Comments(m_doc);
        EXPECT_EQ(m_plot.annotation(0).text, text.trimmed());
        ASSERT_TRUE(m_plot.annotation(0).textY);
        EXPECT_NEAR(*m_plot.annotation(0).textY, scale == 1 ? 212.0 : 100.0, 1e-3);
        // The text was put at x + 0.01 and the pointer then moved by 0.02, so the text now lies
        // 0.01 to the left of the pointer.
        EXPECT_NEAR(*m_plot.annotation(0).textX, m_plot.annotation(0).x - 0.01, 1e-6);
    }
}

TEST_F(GraphCommentsTest, EditDeleteClearAndTheList)
{
    load(1);
    addComment(*m_set, 1, QStringLiteral("temp"), true);
    addComment(*m_set, 2, QStringLiteral("rh"), false);
    EXPECT_TRUE(commentRows(*m_set, 1).empty());   // listed once drawn
    Update_Comments(m_doc);
    auto rows = commentRows(*m_set, 1);
    ASSERT_EQ(rows.size(), 2u);
    // Ids count two slots to a channel, so the first comment of channel 2 is 2 * (2 - 1) + 1 = 3.
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 3);
    EXPECT_EQ(rows[1].channel, 2);

    // Gives the text a place of its own, so that the edit can be seen to clear it.
    info(1).Comment1LegendPositionXY_DegC = composePositionPrefix(1, 2);
    editComment(*m_set, 1, QStringLiteral("a much longer comment than the add dialog takes, kept"), 46000.5, 212,
                false, 1);
    // The edit takes its value in the shown unit: (212 - 32) * 5 / 9 = 100.
    EXPECT_FLOAT_EQ(info(1).Comment1PositionY_DegC, 100);
    EXPECT_TRUE(info(1).Comment1LegendPositionXY_DegC.isEmpty());
    editComment(*m_set, 3, QStringLiteral("rh"), 46000.5, 55, false, 1);
    EXPECT_FLOAT_EQ(info(2).Comment1PositionY_DegC, 55);   // humidity as typed
    rows = commentRows(*m_set, 1);
    // The list turns the stored 100 back into the shown unit.
    EXPECT_DOUBLE_EQ(rows[0].value, 212);

    deleteComment(*m_set, 3);
    EXPECT_TRUE(info(2).Comment1.isEmpty());
    EXPECT_EQ(info(2).Comment1index, 0);

    info(1).Comment1showPosition = true;
    clearAllComments(*m_set);
    EXPECT_TRUE(info(1).Comment1.isEmpty());
    // A cleared comment has -1 as its x position, not 0.
    EXPECT_DOUBLE_EQ(info(1).Comment1PositionX, -1);
    EXPECT_TRUE(info(1).Comment1showPosition);   // the flag stays
    Update_Comments(m_doc);
    EXPECT_EQ(m_plot.annotation(0).kind, chart::AnnotationKind::None);
}

TEST_F(GraphCommentsTest, HiddenChannelKeepsItsCommentButIsNotDrawn)
{
    load();
    addComment(*m_set, 1, QStringLiteral("x"), false);
    // A comment is listed once it has been drawn, so this first update is needed for the row
    // expected at the end.
    Update_Comments(m_doc);
    info(1).HIDE = true;
    Update_Comments(m_doc);
    EXPECT_EQ(m_plot.annotation(0).kind, chart::AnnotationKind::None);
    EXPECT_EQ(commentRows(*m_set, 0).size(), 1u);
}

TEST_F(GraphCommentsTest, LinesTakeAThenBAndConvertTemperatures)
{
    load(1);
    // Empties line A of every record, so the lines added below start from a known state. The
    // second part of the id is false for line A and true for line B.
    for (int k = 1; k <= 3; ++k)
        deleteHorizontalLine(*m_set, {k, false});
    ASSERT_TRUE(addHorizontalLine(*m_set, 1, 212, QStringLiteral(" Limit "), 255, true, 1));
    EXPECT_FLOAT_EQ(line(1).Horizontal_Line_A_Value, 100);
    EXPECT_EQ(line(1).Horizontal_Line_A_Comment, QStringLiteral("Limit"));
    ASSERT_TRUE(addHorizontalLine(*m_set, 1, 32, QString(), 255, false, 1));
    // Lines A and B of axis 1 are both taken, so a third is refused, and axis 1 drops out of the
    // free ones below.
    EXPECT_FALSE(addHorizontalLine(*m_set, 1, 50, QString(), 255, false, 1));
    EXPECT_EQ(axesWithFreeLine(*m_set), (std::vector<int>{2, 3}));
    deleteHorizontalLine(*m_set, {1, false});
    ASSERT_TRUE(addHorizontalLine(*m_set, 1, 50, QString(), 255, false, 1));
    // 50 °F is 10 °C. The freed A is filled again while B keeps its line.
    EXPECT_FLOAT_EQ(line(1).Horizontal_Line_A_Value, 10);   // A again
    ASSERT_TRUE(addHorizontalLine(*m_set, 2, 55, QString(), 255, false, 1));
    EXPECT_FLOAT_EQ(line(2).Horizontal_Line_A_Value, 55);   // humidity as typed
    ASSERT_TRUE(addHorizontalLine(*m_set, 9, 1, QString(), 255, false, 1));   // beyond: the last axis
    EXPECT_TRUE(line(3).Horizontal_Line_A_Show_On_Graph);

    const auto rows = lineRows(*m_set, 1, QStringLiteral("Axis"), [](int k) { return QStringLiteral("T%1").arg(k); });
    // Lines A and B of record 1, then line A of records 2 and 3. As with comments, ids count two
    // to a record, so B of record 1 is 2.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_DOUBLE_EQ(rows[1].value, 32);
    EXPECT_EQ(rows[1].axisText, QStringLiteral("T1 [Axis 1]"));
    // The record number is read back from the bracket at the end of the axis text; a text without
    // one gives no record.
    EXPECT_EQ(recordOfAxisText(rows[2].axisText, QStringLiteral("Axis")), 2);
    EXPECT_FALSE(recordOfAxisText(QStringLiteral("no axis"), QStringLiteral("Axis")));

    editHorizontalLine(*m_set, {1, true}, 212, QStringLiteral("edited"), 198, true, 1);
    EXPECT_FLOAT_EQ(line(1).Horizontal_Line_B_Value, 100);
    Update_Horizontal_Lines(m_doc);
    // The plot counts lines from 0, two to a record: A of record 1 is 0, B is 1, and A of record 2
    // is 2.
    EXPECT_TRUE(m_plot.horizontalLine(1).used);
    EXPECT_DOUBLE_EQ(m_plot.horizontalLine(1).value, 212);
    EXPECT_EQ(m_plot.horizontalLine(1).text, QStringLiteral("edited [212] "));

    clearHorizontalLines(*m_set);
    // Clearing takes the line off the graph but keeps its colour.
    EXPECT_EQ(line(1).Horizontal_Line_B_Color, 198);
    EXPECT_FALSE(line(1).Horizontal_Line_B_Show_On_Graph);
    Update_Horizontal_Lines(m_doc);
    EXPECT_FALSE(m_plot.horizontalLine(1).used);
}

// A comment as a data file holds it: a NUL in it is a blank on the graph and hides nothing after
// it, on a channel's pointer as on a horizontal line.
TEST_F(GraphCommentsTest, ANulInACommentHidesNothingOnTheGraph)
{
    const QString stored = QStringLiteral("Door") + QChar(0) + QStringLiteral("open");
    // Each place has one step that stores and draws the comment and one that reads the drawn text.
    // They capture the test itself, so they use the data set loaded just before they run.
    const struct {
        const char* place;
        std::function<void()> store;
        std::function<QString()> shown;
        QString text;
    } places[] = {
        {"a channel's comment",
         [this, &stored] {
             ASSERT_TRUE(addComment(*m_set, 1, QStringLiteral("x"), false));
             info(1).Comment1 = stored;
             Update_Comments(m_doc);
         },
         [this] { return m_plot.annotation(0).text; }, QStringLiteral("Door open")},
        {"a horizontal line's comment",
         [this, &stored] {
             line(1).Horizontal_Line_A_Value = 25.5f;
             line(1).Horizontal_Line_A_Comment = stored;
             Update_Horizontal_Lines(m_doc);
         },
         [this] { return m_plot.horizontalLine(0).text; }, QStringLiteral("Door open [25.5] ")},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        load(0);
        p.store();
        EXPECT_EQ(p.shown().toStdString(), p.text.toStdString());
    }
}

TEST_F(GraphCommentsTest, LineTextDecimalsByScale)
{
    // Decimals follow the scale of the record: scale 1 cuts 45.1234567 to 45.12, and scale 14
    // rounds 1.23456789 to 1.235. Zeros are not added, so 25.5 stays as it is.
    load(0);
    line(1).Horizontal_Line_A_Value = 25.5f;
    line(1).Horizontal_Line_A_Comment = QStringLiteral("Limit");
    line(2).Horizontal_Line_A_Value = 45.1234567f;
    line(2).GraphScale = 1;
    line(3).Horizontal_Line_A_Value = 1.23456789f;
    line(3).GraphScale = 14;
    Update_Horizontal_Lines(m_doc);
    EXPECT_EQ(m_plot.horizontalLine(0).text, QStringLiteral("Limit [25.5] "));
    EXPECT_TRUE(m_plot.horizontalLine(2).text.endsWith(QStringLiteral("[45.12] ")));
    EXPECT_TRUE(m_plot.horizontalLine(4).text.endsWith(QStringLiteral("[1.235] ")));

    // Lines and comments on the graph write their values as the interface does: "Grens [72,5]".
    const QLocale before;
    // The default locale holds for the whole process, so the earlier one is kept above and set
    // again at the end.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    line(1).Horizontal_Line_A_Value = 72.5f;
    Update_Horizontal_Lines(m_doc);
    EXPECT_EQ(m_plot.horizontalLine(0).text, QStringLiteral("Limit [72,5] "));
    ASSERT_TRUE(addComment(*m_set, 1, QStringLiteral("Deur open"), true));
    Update_Comments(m_doc);
    const QString comment = m_plot.annotation(0).text;
    EXPECT_TRUE(comment.startsWith(QStringLiteral("Deur open, "))) << comment.toStdString();
    // The last part after a comma and a blank is the value. The decimal comma has no blank after
    // it, so it does not split the number.
    EXPECT_FALSE(comment.section(QStringLiteral(", "), -1).contains(u'.')) << comment.toStdString();
    QLocale::setDefault(before);
}

} // namespace
