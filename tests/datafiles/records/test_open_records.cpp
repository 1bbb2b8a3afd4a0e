/*
 * Checks how marked records are opened: one record goes to its serial decoder or to the
 * multi-channel graph, several become an overlay, and a failed or refused overlay leaves nothing
 * in the collection. Fake seams log the paths, decoders and graphs they are asked for, and the
 * logger type is read from the path, as 12 in f-12. State passes through globals such as
 * appConfig() and Logger_Collection(), so the fixture restores or empties them. The last tests
 * check sort order, date texts and stored column widths alone.
 */
#include "datafiles/model/logger_collection.h"
#include "datafiles/records/open_record_logic.h"
#include "datafiles/records/open_records.h"
#include "datafiles/records/record_scan.h"
#include "shell/helpers/logger_names.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "support/scripted_prompts.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace kalvix;
using namespace kalvix::records;
using kalvix::test::ScriptedPrompts;

namespace {

// Seams that stand for the data files and graphs: every path names the logger type its open
// reports; "fail" paths do not open. Multi-channel opens add a data set, as the real one does.
class OpenRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = appConfig();
        m_savedSetup = TAG_SETUP;
        Release_Logger_Collections();
        seams.openFile = [this](const QString& path, qint64 record) {
            // Logged before the failure check, so opened also holds the attempt that failed.
            opened << QStringLiteral("%1#%2").arg(path).arg(record);
            if (path.startsWith("fail"))
                return false;
            const int type = path.section('-', 1, 1).toInt();
            appConfig().Opened_Logger_Type = type;
            if (Is_Multi_Channel_Type(type)) {
                iButton_Class set;
                // Keys run K1, K2 and so on from the current count; after the add, count() - 1 is
                // the index of the new set, for which the trace element is prepared.
                Logger_Collection().add(DataSet(set), QStringLiteral("K%1").arg(Logger_Collection().count() + 1));
                Prepare_Trace_Element(Logger_Collection().count() - 1);
            } else {
                TAG_SETUP.logger_type = type;
            }
            return true;
        };
        seams.decodeSingleTrace = [this](SingleTraceDecoder d, int range) {
            decoded << QStringLiteral("%1/%2").arg(int(d)).arg(range);
            return true;
        };
        seams.showMultiChannelGraph = [this] {
            graphs << "multi";
            return true;
        };
        seams.showOverlayGraph = [this] {
            graphs << QStringLiteral("overlay of %1").arg(Logger_Collection().count());
            return true;
        };
    }
    void TearDown() override
    {
        Release_Logger_Collections();
        appConfig() = m_saved;
        TAG_SETUP = m_savedSetup;
    }

    ScriptedPrompts prompts;
    OpenRecordSeams seams;
    QStringList opened, decoded, graphs;
    App_Config m_saved;
    TagSetup m_savedSetup;
};

TEST_F(OpenRecordsTest, NothingMarkedAsksForASelection)
{
    EXPECT_EQ(Open_Records({}, seams), OpenOutcome::NothingMarked);
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_EQ(prompts.messageTexts().first(), resText(311));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpenRecordsTest, OneRecordGoesToTheGraphOfItsFamily)
{
    const struct {
        int type;
        QString decoder;     // "" for the multi-channel graph
        bool temperature;    // Temperature_Readings afterwards (single-trace only)
    } cases[] = {
        {1, "0/0", true},   {2, "1/0", true},  {5, "2/0", true},  {8, "2/0", true},  {9, "3/0", false},
        {10, "3/0", false}, {14, "4/0", false}, {15, "4/0", false}, {16, "4/1", false}, {17, "4/1", false},
        {3, "1/0", true},   {11, "", false},  {18, "", false},  {20, "", false},  {21, "", false}, {23, "", false},
    };
    // A decoder text is the enumerator's number and the range: types 14 to 17 share decoder 4, but
    // 16 and 17 ask for range 1. Type 3 uses decoder 1, as type 2 does.
    for (const auto& c : cases) {
        decoded.clear();
        graphs.clear();
        // Set to false each time, so a true left by the case before cannot pass for a new one.
        appConfig().Temperature_Readings = false;
        EXPECT_EQ(Open_Records({{QStringLiteral("f-%1").arg(c.type), 40000}}, seams), OpenOutcome::Opened) << c.type;
        if (c.decoder.isEmpty()) {
            EXPECT_EQ(graphs, QStringList{"multi"}) << c.type;
            EXPECT_TRUE(decoded.isEmpty());
            EXPECT_TRUE(appConfig().Data_From_File);
        } else {
            EXPECT_EQ(decoded, QStringList{c.decoder}) << c.type;
            EXPECT_EQ(appConfig().Temperature_Readings, c.temperature) << c.type;
            EXPECT_TRUE(graphs.isEmpty());
        }
        Release_Logger_Collections();
    }
    // Record numbers beyond 16 bits reach the open unchanged.
    EXPECT_EQ(opened.first(), "f-1#40000");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_F(OpenRecordsTest, FailedOpenKeepsTheWindow)
{
    // Starts true so that the check shows the failed open clearing it.
    appConfig().Data_From_File = true;
    EXPECT_EQ(Open_Records({{"fail-12", 1}}, seams), OpenOutcome::Failed);
    EXPECT_FALSE(appConfig().Data_From_File);
    EXPECT_EQ(prompts.messageTexts(), QStringList{resText(312)});
    EXPECT_TRUE(graphs.isEmpty());
}

TEST_F(OpenRecordsTest, MissingGraphIsReportedAndLeavesNothingLoaded)
{
    seams.showMultiChannelGraph = nullptr;
    seams.showOverlayGraph = nullptr;
    seams.decodeSingleTrace = nullptr;
    // One multi-channel record, one single-trace record and two multi-channel records take the
    // three routes, and each meets one of the seams set to null.
    for (const QList<RecordRef>& records : {QList<RecordRef>{{"f-12", 1}}, QList<RecordRef>{{"f-6", 1}},
                                            QList<RecordRef>{{"f-12", 1}, {"f-13", 2}}}) {
        const qsizetype before = prompts.messages().size();
        EXPECT_EQ(Open_Records(records, seams), OpenOutcome::Failed);
        EXPECT_EQ(prompts.messages().size(), before + 1);
        EXPECT_EQ(Logger_Collection().count(), 0);
    }
}

TEST_F(OpenRecordsTest, FailedGraphLoadEmptiesTheCollection)
{
    seams.showMultiChannelGraph = [] { return false; };
    // The record was opened and handed on, so the outcome is Opened although the graph returned
    // false; the data set is still released, and Trace_Data() is left with one element.
    EXPECT_EQ(Open_Records({{"f-20", 3}}, seams), OpenOutcome::Opened);
    EXPECT_EQ(Logger_Collection().count(), 0);
    EXPECT_EQ(Trace_Data().size(), 1u);
}

TEST_F(OpenRecordsTest, OverlayOpensEveryRecordInRowOrder)
{
    EXPECT_EQ(Open_Records({{"a-11", 1}, {"b-19", 2}, {"c-22", 3}}, seams), OpenOutcome::Opened);
    EXPECT_EQ(opened, (QStringList{"a-11#1", "b-19#2", "c-22#3"}));
    EXPECT_EQ(graphs, QStringList{"overlay of 3"});
    EXPECT_TRUE(appConfig().Data_From_File);
    EXPECT_TRUE(appConfig().Download_Saved);
}

TEST_F(OpenRecordsTest, OverlayRefusesASingleTraceRecord)
{
    // The two multi-channel records are opened first, then type 3 is refused; the fourth is not
    // tried, and the sets already added for a-12 and b-13 are released.
    EXPECT_EQ(Open_Records({{"a-12", 1}, {"b-13", 1}, {"c-3", 1}, {"d-12", 2}}, seams), OpenOutcome::Refused);
    EXPECT_EQ(opened.size(), 3);   // the refusal stops the walk
    EXPECT_TRUE(graphs.isEmpty());
    EXPECT_EQ(Logger_Collection().count(), 0);
    EXPECT_EQ(Trace_Data().size(), 1u);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messageTexts().first().endsWith(Logger_Type_Name(3)));
}

TEST_F(OpenRecordsTest, OverlayStopsAtAFailedOpen)
{
    EXPECT_EQ(Open_Records({{"a-12", 1}, {"fail-12", 1}, {"c-12", 1}}, seams), OpenOutcome::Failed);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(Logger_Collection().count(), 0);
    EXPECT_FALSE(appConfig().Data_From_File);
    EXPECT_EQ(prompts.messageTexts(), QStringList{resText(312)});
}

TEST(RecordSort, NumbersAsNumbersAndTheRestAsText)
{
    const struct {
        QStringList keys;
        bool ascending;
        // Lists source positions: 3, 0, 1, 2 puts key 2 first, then 9, 10 and 100.
        QList<int> order;
    } cases[] = {
        {{"9", "10", "100", "2"}, true, {3, 0, 1, 2}},
        {{"9", "10", "100", "2"}, false, {2, 1, 0, 3}},
        {{"b", "a", "c"}, true, {1, 0, 2}},
        {{"5", "5", "1"}, true, {2, 0, 1}},     // equal keys keep their order
        {{"5", "5", "9"}, false, {2, 0, 1}},
        {{"40000", "32767", "32768"}, true, {1, 2, 0}},
    };
    // Descending is not ascending reversed: for 5, 5, 9 a reversal would give 2, 1, 0, but equal
    // keys keep their order and the result is 2, 0, 1.
    for (const auto& c : cases)
        EXPECT_EQ(Record_Sort_Order(c.keys, c.ascending, false), c.order) << c.keys.join(',').toStdString();
}

TEST(RecordSort, DatesAsDatesLatestFirstByDefault)
{
    const double base = oledate::fromMoment(QDate(2026, 1, 5), QTime(9, 30));
    // Texts that sort one way as text and another as dates, plus one that is no date.
    const QStringList keys{Record_Date_Text(base), Record_Date_Text(base + 300), Record_Date_Text(base - 40), "none"};
    // base + 300 is 1 November 2026 and base - 40 is 26 November 2025. Text that is no date counts
    // as 0.0, so it comes last in descending order and first in ascending.
    EXPECT_EQ(Record_Sort_Order(keys, false, true), (QList<int>{1, 0, 2, 3}));
    EXPECT_EQ(Record_Sort_Order(keys, true, true), (QList<int>{3, 2, 0, 1}));
    EXPECT_EQ(Record_Date_Value("none"), 0.0);
    EXPECT_EQ(Record_Date_Value(""), 0.0);
}

// 50 is a lower bound: 30 is raised to it, while 50 itself and 1200 pass unchanged.
TEST(RecordColumnWidths, TheStoredFloor)
{
    EXPECT_EQ(Stored_Column_Width(30), 50);
    EXPECT_EQ(Stored_Column_Width(50), 50);
    EXPECT_EQ(Stored_Column_Width(1200), 1200);
}

} // namespace
