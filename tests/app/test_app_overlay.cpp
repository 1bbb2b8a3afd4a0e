// The overlay graph as the program reaches it: Open Record of several marked multi-channel
// records shows them on one plot, and its bar, grid and pop-up items work there.
#include "app/connect_subsystems.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/overlay_graph_window.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/dispatcher.h"
#include "shell/menu_commands.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

namespace kalvix {
namespace {

using namespace test::multi;

struct Program {
    serial::TagLink link;
    serial::ReaderControl reader;
    MainWindow window;
    Program() { connectSubsystems(window, reader, link); }
    ~Program()
    {
        window.setEndingWithoutShutdown(true);
        window.close();
        setCommandHost(nullptr);
        setMainActionContext({});
    }
};

void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class OverlayWiring : public MultiFileTest {
protected:
    void TearDown() override
    {
        pump();
        MultiFileTest::TearDown();
    }
    QString store(const Download& d)
    {
        makeCurrent(d);
        EXPECT_EQ(multichannel::Save_Multi_Data_File(readings()), -1);
        Release_Logger_Collections();
        return multichannel::multiDataFilePath(folder(), loggerType(d.dataSet), typeString(d.dataSet),
                                               serialNo(d.dataSet));
    }
};

TEST_F(OverlayWiring, OpenRecordOfThreeMarkedRecordsOverlaysThemAndShiftsThem)
{
    const std::vector<Download> downloads = {networkDownload(60), humidityDownload(40), mk3Download(20, 25)};
    QList<records::RecordRef> marked;
    int shown = 0;
    for (const Download& d : downloads) {
        marked.append({store(d), 1});
        const auto& info = graphInfo(d.dataSet);
        for (int n = 1; n <= info.count(); ++n)
            shown += info.item(n).ShowOnGraph ? 1 : 0;
    }
    Program p;
    ASSERT_EQ(records::Open_Records(marked), records::OpenOutcome::Opened)
        << m_prompts.messageTexts().join('|').toStdString();
    auto* w = graphs::OverlayGraphWindow::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
    const chart::PlotModel& plot = w->plot()->model();
    EXPECT_EQ(w->document().fileCount(), 3);
    EXPECT_EQ(plot.subsetCount(), shown);
    EXPECT_EQ(plot.pointsPerSubset(), 60);
    EXPECT_EQ(w->grid()->rowCount(), 4);
    // The plot holds the readings now.
    EXPECT_EQ(Trace_Data().size(), 1u);

    // A click on file 2's graph start opens the panel; a move of the bar shifts that file.
    const int s = w->document().subsetOf(2, 1);
    ASSERT_GE(s, 0);
    const double before = plot.x(s, 0);
    const int s3 = w->document().subsetOf(3, 1);
    const double before3 = plot.x(s3, 0);
    w->grid()->cellClicked(2, 4);
    EXPECT_TRUE(w->shiftPanel()->isVisibleTo(w));
    w->shiftBar()->setValue(-30);
    EXPECT_NEAR(plot.x(s, 0), before - 30.0 / 1440, 1e-9);
    EXPECT_TRUE(w->document().cell(2, 4).shifted);
    EXPECT_EQ(w->grid()->item(2, 4)->background().color(), QColor(255, 0, 0));
    EXPECT_TRUE(plot.table.shown);

    // Sync Traces (item 12) lines files 2 and 3 up with file 1 and closes the panel.
    w->barButton(12)->click();
    EXPECT_FALSE(w->shiftPanel()->isVisibleTo(w));
    const graphs::OverlayDocument& d = w->document();
    EXPECT_NEAR(plot.x(s, 0), before + d.fileStart(1) - d.fileStart(2), 1e-9);
    EXPECT_NEAR(plot.x(s3, 0), before3 + d.fileStart(1) - d.fileStart(3), 1e-9);
    for (int f : {2, 3})
        EXPECT_EQ(w->grid()->item(f, 4)->text(), w->grid()->item(1, 4)->text()) << f;

    // The pop-up's title item: Cancel keeps the title, an answer replaces it.
    const QString title = plot.title;
    m_prompts.answerInput(std::nullopt);
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuOverLay_Graph_Title")));
    EXPECT_EQ(plot.title, title);
    m_prompts.answerInput(QStringLiteral("  Three runs  "));
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuOverlay_Graph_Sub_title")));
    EXPECT_EQ(plot.subtitle, QStringLiteral("Three runs"));

    w->parentWidget()->close();
    pump();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
    EXPECT_EQ(graphs::OverlayGraphWindow::instance(), nullptr);
}

} // namespace
} // namespace kalvix
