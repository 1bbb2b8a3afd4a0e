// The multi-channel graph as the program reaches it: Open Record of a stored multi-channel
// record shows it, and Save File of a download on that graph goes to the multi-channel writer.
#include "app/multichannel_load.h"
#include "app/connect_subsystems.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "datafiles/save_file.h"
#include "graphs/ui/new_graph_window.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "support/fake_clock.h"
#include "serial/tag_link.h"
#include "shell/command_states.h"
#include "shell/dispatcher.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <set>
#include <QToolButton>
#include <QTreeWidget>

namespace kalvix {
namespace {

using namespace test::multi;

using test::GraphReadings;

using test::pump;

// Drives the multi-channel graph window through the calls a running program makes: stored records
// are opened, downloads are put on the graph, and the save, close, channel button and context menu
// paths are followed from there. The window, the data set in Logger_Collection(), the traces in
// Trace_Data() and the flags in appConfig() are shared global state, so each check reads them back
// after the step that should have changed them. A test that needs a prompt answered scripts the
// answer before the step that raises it. Closing or discarding the window is followed by pump()
// wherever a later check or step needs it gone.
class MultiChannelWiring : public test::MultiChannelLoad {
protected:
    // The data file keeps sample times to the second.
    static void expectSameTimes(const QVector<double>& got, const QVector<double>& want)
    {
        // A fatal assertion leaves only this helper, not the test that called it. It still has to
        // come first, because the loop indexes both vectors by the size of got.
        ASSERT_EQ(got.size(), want.size());
        // Times are in days, so 0.5 / 86400 is half a second, about 0.0000058 days. That is the
        // furthest rounding to the nearest second can move a time; a time cut down to the second
        // could miss by more and would fail.
        for (int i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 0.5 / 86400.0) << i;
    }
};

TEST_F(MultiChannelWiring, OpenRecordOfAStoredRecordShowsItsChannels)
{
    // The three downloads differ in type but each has 60 readings, which is why one
    // pointsPerSubset check of 60 serves them all.
    for (const Download& d : {networkDownload(60), humidityDownload(60), mk3Download(20, 60)}) {
        SCOPED_TRACE(typeString(d.dataSet).toStdString());
        const QString path = store(d);
        test::AppProgram p;
        ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened)
            << m_prompts.messageTexts().join('|').toStdString();
        auto* w = graphs::NewGraphWindow::instance();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
        EXPECT_EQ(multiChannelGraphWindow(), w);
        // Every shown channel is a subset of the plot with its readings, and a tree row.
        const auto& info = graphInfo(Logger_Collection().item(1));
        QStringList expectedRows;
        int shown = 0;
        // Items count from 1. The key carries two characters before the channel number, and mid(2)
        // drops them to build the text that the rows are compared with.
        for (int n = 1; n <= info.count(); ++n)
            if (info.item(n).ShowOnGraph) {
                ++shown;
                expectedRows << QStringLiteral("Channel %1").arg(info.keyAt(n).mid(2));
            }
        const chart::PlotModel& plot = w->plot()->model();
        EXPECT_EQ(plot.subsetCount(), shown);
        EXPECT_EQ(plot.pointsPerSubset(), 60);
        expectSameTimes(w->document().xData(), d.trace.XData);
        QStringList rows;
        // Channel 0 marks tree rows that stand for no channel, so they are left out here but still
        // counted in the item check below.
        for (const auto& r : w->document().treeRows())
            if (r.channel != 0)
                rows << QStringLiteral("Channel %1").arg(r.channel);
        // Both lists are sorted as text, so the order of the rows in the tree is not tested. A
        // missing or repeated channel still shows up as a difference.
        std::sort(rows.begin(), rows.end());
        std::sort(expectedRows.begin(), expectedRows.end());
        EXPECT_EQ(rows, expectedRows);
        int items = 0;
        // The iterator walks nested items too, so the count covers the whole tree and must match
        // the document's rows one for one.
        for (QTreeWidgetItemIterator it(w->tree()); *it; ++it)
            ++items;
        EXPECT_EQ(items, int(w->document().treeRows().size()));
        // The plot holds the readings now.
        EXPECT_EQ(Trace_Data().size(), 1u);
        // One trace stays in the global data, cut to a single time. Code that wants the readings
        // after the load has to take them from the window's document or plot.
        EXPECT_EQ(Trace_Data()[0].XData.size(), 1);
        // Opened from a file: nothing to save on the bar.
        EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("ButtonBar1_Item2"))->isEnabled());
        w->parentWidget()->close();
        pump();
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
        EXPECT_EQ(multiChannelGraphWindow(), nullptr);
    }
}

TEST_F(MultiChannelWiring, SaveFileOfADownloadOnTheGraphWritesTheMultiChannelFile)
{
    test::AppProgram p;
    const Download d = buttonDownload(12, 50);
    ASSERT_TRUE(showOnGraph(d, GraphReadings::UnsavedDownload));
    // The path is built from the same type, type string and serial number as the download. It must
    // not exist yet, or finding it after the save would prove nothing.
    const QString path = multichannel::multiDataFilePath(folder(), 12, typeString(d.dataSet), serialNo(d.dataSet));
    ASSERT_FALSE(QFile::exists(path));
    Do_Main_Action(2);
    EXPECT_TRUE(QFile::exists(path)) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(appConfig().Download_Saved);
    // The saved record opens again with the same readings.
    graphs::NewGraphWindow::instance()->parentWidget()->close();
    pump();
    ASSERT_EQ(records::Open_Records({{path, 1}}), records::OpenOutcome::Opened);
    // Fetched afresh, because the window that showed the download was closed before the record was
    // opened.
    auto* w = graphs::NewGraphWindow::instance();
    ASSERT_NE(w, nullptr);
    expectSameTimes(w->document().xData(), d.trace.XData);
    // The document counts its traces from 0 and the download from 1, so these are the same
    // channel. Readings must match exactly; only times get a tolerance.
    EXPECT_EQ(w->document().yData(0), d.trace.y(1));
}

TEST_F(MultiChannelWiring, ClosingAnUnsavedDownloadAsksFirst)
{
    test::AppProgram p;
    const Download d = buttonDownload(12, 30);
    struct Case {
        PromptResult answer;
        bool closes;
    };
    // Cancel must leave the window loaded and No must let it go. Cancel runs first, so the window
    // it leaves has to be cleared before the next round.
    for (const Case c : {Case{PromptResult::Cancel, false}, Case{PromptResult::No, true}}) {
        ASSERT_TRUE(showOnGraph(d, GraphReadings::UnsavedDownload));
        m_prompts.answer(c.answer);
        graphs::NewGraphWindow::instance()->parentWidget()->close();
        pump();
        EXPECT_EQ(Is_Form_Loaded(QStringLiteral("frmNewGraph")), !c.closes);
        if (!c.closes) {
            // Takes the window down with no further answer scripted, so the next round starts
            // without a graph on screen.
            graphs::NewGraphWindow::instance()->discard();
            pump();
        }
    }
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

using namespace test::multi;

// Keeps one program alive for the whole test, as a member, so the tests below start directly from
// a shown graph.
class MultiChannelWindow : public test::MultiChannelLoadThenDiscard {
protected:
    // Gives null when the load fails, which the failed load test relies on; the other callers
    // assert on the result before using it.
    graphs::NewGraphWindow* show(const Download& d) { return shownGraph(d, GraphReadings::FromFile); }
    test::AppProgram p;
};

TEST_F(MultiChannelWindow, ChannelButtonsChooseTheDrawnTracesAndAllHiddenShowsAllAgain)
{
    Download d = humidityDownload(20);
    // Clearing HIDE on all four channels fixes the starting point: every trace is drawn, so the
    // first click on a button hides its channel.
    for (int n = 1; n <= 4; ++n)
        graphInfo(d.dataSet).item(n).HIDE = false;
    auto* w = show(d);
    ASSERT_NE(w, nullptr);
    const chart::PlotModel& plot = w->plot()->model();
    // Finds the button by command and channel rather than by a fixed position on the bar.
    auto button = [w](int channel) {
        return w->barButton(w->buttonBar().itemNumber(graphs::GraphCommand::Channel, channel));
    };
    QToolButton* alarm = w->barButton(14);
    EXPECT_FALSE(alarm->isEnabled());
    // Hiding 2, 3 and 4 leaves channel 1 as the only drawn trace. The alarm button was disabled
    // with four traces drawn and becomes enabled with this one.
    for (int n : {2, 3, 4})
        button(n)->click();
    EXPECT_EQ(plot.drawnSubsets(), std::vector<int>{w->document().subsetOfChannel(1)});
    EXPECT_TRUE(alarm->isEnabled());
    EXPECT_TRUE(plot.horizontalLinesShown);   // channel 1 has alarms
    EXPECT_EQ(button(2)->property("imageIndex").toInt(), 13);
    button(1)->click();
    // Nothing left: every shown channel is drawn again and its button offers to hide it.
    EXPECT_EQ(plot.drawnSubsets().size(), std::size_t(plot.subsetCount()));
    // The reset must reach the HIDE flags of the data set in the collection as well as the plot.
    // Image 14 goes with a drawn trace, and image 13, seen above on channel 2, with a hidden one.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(graphInfo(Logger_Collection().item(1)).item(n).HIDE) << n;
        EXPECT_EQ(button(n)->property("imageIndex").toInt(), 14) << n;
    }
}

TEST_F(MultiChannelWindow, WhiteTracesAreRefusedAndAlarmRowsFlash)
{
    auto* w = show(humidityDownload(20));
    ASSERT_NE(w, nullptr);
    const int subset = w->document().subsetOfChannel(2);
    const QColor before = w->plot()->model().subsetColour(subset);
    EXPECT_FALSE(w->setTraceColour(2, Qt::white));
    EXPECT_EQ(w->plot()->model().subsetColour(subset), before);
    // An accepted colour has to land in two places, the plot's subset and the document's row for
    // the channel; a refused one leaves the plot as it was.
    EXPECT_TRUE(w->setTraceColour(2, QColor(10, 20, 30)));
    EXPECT_EQ(w->plot()->model().subsetColour(subset), QColor(10, 20, 30));
    EXPECT_EQ(w->document().channelRow(2)->colour, QColor(10, 20, 30));

    // Rows with an alarm text change colour in 100 ms and 2000 ms steps; others never do.
    QTreeWidgetItem* alarmed = nullptr;
    QTreeWidgetItem* quiet = nullptr;
    for (QTreeWidgetItemIterator it(w->tree()); *it; ++it) {
        // The space before the digit matters: a row ending in "11" does not match " 1".
        if ((*it)->text(0).endsWith(QLatin1String(" 1")))
            alarmed = *it;
        if ((*it)->text(0).endsWith(QLatin1String(" 3")))
            quiet = *it;
    }
    ASSERT_TRUE(alarmed && quiet);
    ASSERT_FALSE(alarmed->text(graphs::kColAlarm).isEmpty());
    ASSERT_TRUE(quiet->text(graphs::kColAlarm).isEmpty());
    const int first = w->flashAlarmRows();
    const QColor firstColour = alarmed->background(0).color();
    const int second = w->flashAlarmRows();
    // Each call returns one of the two steps. The set accepts them in either order, but two equal
    // values would collapse into one element and fail.
    EXPECT_EQ(std::set<int>({first, second}), (std::set<int>{100, 2000}));
    EXPECT_NE(alarmed->background(0).color(), firstColour);
    EXPECT_EQ(quiet->background(0).style(), Qt::NoBrush);
}

TEST_F(MultiChannelWindow, AFailedLoadClosesTheWindowAndEmptiesTheData)
{
    Download d = buttonDownload(12, 10);
    // Ten times but only four readings on channel 1: the mismatch is what makes the load fail.
    d.trace.y(1).resize(4);
    EXPECT_EQ(show(d), nullptr);
    pump();
    EXPECT_TRUE(graphs::Graph_Load_Failed());
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraph")));
    EXPECT_TRUE(Logger_Collection().isEmpty());
    EXPECT_EQ(multiChannelGraphWindow(), nullptr);
    ASSERT_FALSE(m_prompts.messages().isEmpty());
    EXPECT_EQ(m_prompts.messages().last().title, QStringLiteral("NewGraph - Load Data Info Graph"));
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

using namespace test::multi;

class MultiChannelMenus : public MultiChannelWiring {};

TEST_F(MultiChannelMenus, RightClickOnThePlotSetsTheCommentAndLineItems)
{
    test::AppProgram p;
    Download d = humidityDownload(20);
    makeCurrent(d);
    // The graph is set up by hand here: current data set, its trace, and flags describing a
    // download that is already saved. All of it must be in place before Show_New_Graph() runs.
    Trace_Data() = {d.trace};
    appConfig().Data_From_File = false;
    appConfig().Download_Saved = true;
    ASSERT_TRUE(graphs::Show_New_Graph());
    auto* w = graphs::NewGraphWindow::instance();
    auto enabled = [&p](const char* item) { return p.window.commandAction(QLatin1String(item))->isEnabled(); };
    w->graphContextMenu(Qt::RightButton, QPoint(10, 10));
    for (const char* on : {"mnuCommentSettings", "mnuGraphSubTitle", "mnuEditComment", "mnuClearAllComments",
                           "mnuAddHorzLine", "mnuEditHorzLine", "mnuClearHorzLine"})
        EXPECT_TRUE(enabled(on)) << on;
    p.window.popupMenu(QStringLiteral("mnuPopGraphComment"))->close();
    // Without comments, lines or annotations.
    DataSet& ds = Logger_Collection().item(1);
    for (int n = 1; n <= 4; ++n)
        graphInfo(ds).item(n).Comment1.clear();
    dbSupportsHorizontalLines(ds) = false;
    w->document().annotationsEnabled = false;
    w->graphContextMenu(Qt::RightButton, QPoint(10, 10));
    for (const char* off : {"mnuCommentSettings", "mnuGraphSubTitle", "mnuEditComment", "mnuClearAllComments",
                            "mnuAddHorzLine", "mnuEditHorzLine", "mnuClearHorzLine"})
        EXPECT_FALSE(enabled(off)) << off;
    p.window.popupMenu(QStringLiteral("mnuPopGraphComment"))->close();
    w->discard();
}

TEST_F(MultiChannelMenus, ANewRecordReplacesTheGraphOnScreen)
{
    const QString first = store(buttonDownload(12, 20, QStringLiteral("21000001AAAAAA")));
    const QString second = store(buttonDownload(12, 30, QStringLiteral("21000001BBBBBB")));
    test::AppProgram p;
    ASSERT_EQ(records::Open_Records({{first, 1}}), records::OpenOutcome::Opened);
    // No answer is scripted, since the graph being replaced came from a file. The 30 points and
    // the second serial number tell the new record from the first, which has 20.
    ASSERT_EQ(records::Open_Records({{second, 1}}), records::OpenOutcome::Opened);
    pump();
    auto* w = graphs::NewGraphWindow::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->plot()->model().pointsPerSubset(), 30);
    EXPECT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(serialNo(Logger_Collection().item(1)), QStringLiteral("21000001BBBBBB"));
    w->discard();
}

TEST_F(MultiChannelMenus, AnUnsavedDownloadOnScreenIsOfferedForSavingBeforeARecordReplacesIt)
{
    const QString stored = store(buttonDownload(12, 30, QStringLiteral("21000001BBBBBB")));
    test::AppProgram p;
    const Download download = buttonDownload(12, 20, QStringLiteral("21000001AAAAAA"));
    ASSERT_TRUE(showOnGraph(download, GraphReadings::UnsavedDownload));
    auto* first = graphs::NewGraphWindow::instance();
    // Remembers how many messages came before, so that at(asked) below is the first one raised by
    // opening the record.
    const int asked = m_prompts.messages().size();

    // Cancel keeps the download on screen and drops the record.
    m_prompts.answer(PromptResult::Cancel);
    // The outcome is Opened even though the user cancels, so it does not tell whether the record
    // reached the screen; the checks that follow do.
    ASSERT_EQ(records::Open_Records({{stored, 1}}), records::OpenOutcome::Opened);
    pump();
    ASSERT_EQ(graphs::NewGraphWindow::instance(), first);
    EXPECT_EQ(m_prompts.messages().at(asked).buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(serialNo(Logger_Collection().item(1)), QStringLiteral("21000001AAAAAA"));
    EXPECT_TRUE(first->unsaved());

    // No lets the record take its place.
    m_prompts.answer(PromptResult::No);
    ASSERT_EQ(records::Open_Records({{stored, 1}}), records::OpenOutcome::Opened);
    pump();
    auto* second = graphs::NewGraphWindow::instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->plot()->model().pointsPerSubset(), 30);
    EXPECT_EQ(Logger_Collection().count(), 1);
    EXPECT_EQ(serialNo(Logger_Collection().item(1)), QStringLiteral("21000001BBBBBB"));
    EXPECT_FALSE(second->unsaved());
    second->discard();
}

TEST_F(MultiChannelMenus, ThePleaseWaitWindowShowsOnlyOverTheNetworkDeviceList)
{
    test::AppProgram p;
    test::FakeClock clock;
    const Download d = buttonDownload(12, 20);
    for (bool deviceList : {false, true}) {
        // A QPointer turns null if the widget is destroyed meanwhile, so the cleanup below closes
        // the list only if it still exists.
        QPointer<QWidget> list;
        if (deviceList)
            list = test::deviceListStandIn(p);
        makeCurrent(d);
        Trace_Data() = {d.trace};
        appConfig().Data_From_File = true;
        appConfig().Download_Saved = true;
        const qint64 before = clock.elapsedMs();
        ASSERT_TRUE(graphs::Show_New_Graph());
        pump();
        // Measured on the fake clock: 1500 ms pass with the device list open and none without it.
        // The loading window must be gone again in both cases.
        EXPECT_EQ(clock.elapsedMs() - before, deviceList ? 1500 : 0);
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")));
        graphs::NewGraphWindow::instance()->discard();
        if (list)
            list->parentWidget()->close();
        pump();
    }
}

} // namespace
} // namespace kalvix
