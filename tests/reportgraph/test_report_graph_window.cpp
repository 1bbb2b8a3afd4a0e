#include "reportgraph/axis_settings.h"
#include "reportgraph/ui/report_graph_window.h"
#include "serial/decode/readings_table.h"
#include "shell/types/app_config.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>

using namespace kalvix;
using namespace kalvix::reportgraph;

namespace {

// Fills TAG_SETUP and Tag_Readings with a 100-reading download, saved state as given.
class ReportWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldSetup = TAG_SETUP;
        m_oldReadings = Tag_Readings;
        TAG_SETUP = TagSetup();
        TAG_SETUP.logger_type = 3;
        TAG_SETUP.Sample_Rate = 10 / 1440.0;
        TAG_SETUP.Start_DateTime = 46174.0;
        TAG_SETUP.Alarm_Max_Temperature = 8.0f;
        TAG_SETUP.Alarm_Max_Time = 1;
        TAG_SETUP.Log_Checksum_OK = true;
        Tag_Readings.clear();
        for (int i = 0; i < 100; ++i)
            Tag_Readings.push_back({2000 + (i % 20) * 400, 0, 46174.0 + (i + 1) * TAG_SETUP.Sample_Rate});
        TAG_SETUP.End_DateTime = Tag_Readings.last().Reading_Time;
        appConfig().Value_Scale = 1;
        appConfig().Temperature_Readings = true;
        appConfig().Data_From_File = true;
        appConfig().Show_Table = true;
    }
    void TearDown() override
    {
        TAG_SETUP = m_oldSetup;
        Tag_Readings = m_oldReadings;
    }

    static serial::ReadingsTable table()
    {
        serial::ReadingsTable t;
        t.headers = {QStringLiteral("Sample"), QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Value"),
                     QStringLiteral("Alarm")};
        for (int i = 0; i < Tag_Readings.size(); ++i)
            t.rows.push_back({QString::number(i + 1), QStringLiteral("d"), QStringLiteral("t"),
                              QString::number(Tag_Readings[i].Value / 1000.0), QString()});
        return t;
    }

    test::ScriptedPrompts m_prompts;
    TagSetup m_oldSetup;
    QVector<Tag_Reading> m_oldReadings;
};

} // namespace

TEST_F(ReportWindowFixture, OpensDrawsAndUnzooms)
{
    ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    w->resize(1200, 800);
    const QImage shot = w->grab().toImage();
    shot.save(QDir::tempPath() + QStringLiteral("/kalvix_report_window.png"));
    EXPECT_EQ(w->table()->rowCount(), 100);
    EXPECT_TRUE(w->fullView());

    w->zoomTo(QRect(QPoint(100, 50), QPoint(500, 300)));
    EXPECT_FALSE(w->fullView());
    w->unzoom();
    EXPECT_TRUE(w->fullView());
    w->setDataSaved(true);
    w->close();
}

TEST_F(ReportWindowFixture, TooFewReadingsOpenNothing)
{
    Tag_Readings.resize(1);
    EXPECT_EQ(Show_Report_Graph(), nullptr);
    ASSERT_EQ(m_prompts.messageTexts().size(), 1);
    EXPECT_EQ(m_prompts.messageTexts().first(), QStringLiteral("Not enough points to graph."));
}

TEST_F(ReportWindowFixture, UnmarkingEveryRowDisablesSelectedPrint)
{
    ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    w->fillTable(table());
    EXPECT_FALSE(w->tableSelected());
    w->markTableRows(3, 7);
    EXPECT_TRUE(w->tableSelected());
    w->markTableRows(7, 3);   // the same rows again: black, nothing marked
    EXPECT_FALSE(w->tableSelected());
    w->markTableRows(1, 2);
    w->markTableRows(5, 5);
    w->markTableRows(1, 2);
    EXPECT_TRUE(w->tableSelected());   // row 5 still marked
    w->setDataSaved(true);
    w->close();
}

TEST_F(ReportWindowFixture, ClosingAnUnsavedDownloadAsks)
{
    appConfig().Data_From_File = false;
    ReportGraphWindow* w = Show_Report_Graph();
    ASSERT_NE(w, nullptr);
    m_prompts.answer(PromptResult::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(m_prompts.messageTexts().last().contains(QStringLiteral("Save Graph now?")));
    m_prompts.answer(PromptResult::No);
    EXPECT_TRUE(w->close());
}

TEST(ReportGraphAxisEntries, ARefusedEntryChangesNothing)
{
    TagSetup setup;
    setup.logger_type = 3;
    setup.Sample_Rate = 10 / 1440.0;
    setup.Start_DateTime = 46174.0;
    QVector<Tag_Reading> readings;
    for (int i = 0; i < 50; ++i)
        readings.push_back({i * 100, 0, 46174.0 + (i + 1) * setup.Sample_Rate});
    setup.End_DateTime = readings.last().Reading_Time;
    GraphData data;
    data.setup = &setup;
    data.readings = &readings;
    Report_Graph_View view;
    QString error;
    ASSERT_TRUE(loadView(view, setup, data, &error));
    const AxisEntries good = axisEntriesFor(view, data);

    struct Case { AxisEntries e; const char* message; };
    const Case refused[] = {
        {{QStringLiteral("x"), good.minimum, good.start, good.end}, "Max value must be numeric"},
        {{good.maximum, QStringLiteral("?"), good.start, good.end}, "Min value must be numeric"},
        {{QStringLiteral("1"), QStringLiteral("2"), good.start, good.end}, "Max value must be higher than Min value"},
        {{QStringLiteral("5.005"), QStringLiteral("5.00"), good.start, good.end}, "Span must be greater than 0.01"},
        {{QStringLiteral("5"), QStringLiteral("5"), good.start, good.end}, "Span must be greater than 0.01"},
        {{QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("soon"), good.end}, "Date format not recognised"},
        {{QStringLiteral("9"), QStringLiteral("1"), good.end, good.start}, "Start time must be prior to end time"},
    };
    for (const Case& c : refused) {
        Report_Graph_View copy = view;
        EXPECT_EQ(applyAxisEntries(copy, c.e, data), QString::fromUtf8(c.message));
        EXPECT_EQ(copy.Y_Min, view.Y_Min) << c.message;
        EXPECT_EQ(copy.Y_Max, view.Y_Max) << c.message;
        EXPECT_EQ(copy.X_Start, view.X_Start) << c.message;
    }

    AxisEntries ok = good;
    ok.maximum = QStringLiteral("5.01");
    ok.minimum = QStringLiteral("5.00");
    EXPECT_EQ(applyAxisEntries(view, ok, data), QString());
    EXPECT_EQ(view.Y_Min, 5000);
    EXPECT_NEAR(view.Y_Max, 5010, 0.01);
}
