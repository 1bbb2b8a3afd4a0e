// The figures the multi-channel graph gives a user, through the program main() puts together:
// the statistics in the tree from the first moment, a zoom in one pane, and the sample rate in
// the e-mail text.
#include "app/multichannel_load.h"
#include "datafiles/multi/multi_fixture.h"
#include "graphs/channel_rows.h"
#include "graphs/ui/new_graph_window.h"
#include "output/ui/email_window.h"
#include "platform/mail/mail.h"
#include "support/recording_mail.h"
#include "platform/chart/plot_geometry.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/types/app_config.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <map>

namespace kalvix {
namespace {

using namespace test::multi;
using test::pump;

// Both kinds of check go through show(): a test gets the live graph window from it, then compares
// the tree's cells with readings, or the plot's value ranges before and after a drag.
class GraphFigures : public test::MultiChannelLoadThenDiscard {
protected:
    // Returns null when the download could not be put on the graph, so callers assert on the
    // result before using it. The pump lets queued events run before the window is looked up.
    graphs::NewGraphWindow* show(const Download& d)
    {
        if (!showOnGraph(d, test::GraphReadings::UnsavedDownload))
            return nullptr;
        pump();
        return graphs::NewGraphWindow::instance();
    }
};

// The statistics cells (maximum to MKT) of each channel row as the tree shows them.
std::map<int, QStringList> statisticsCells(graphs::NewGraphWindow& w)
{
    // Tree items carry only a row key, in the user role of column 0, so the document's rows supply
    // the way from key to channel. Items whose key belongs to no positive channel are passed over.
    std::map<QString, int> channelOfKey;
    for (const graphs::TreeRow& r : w.document().treeRows())
        if (r.channel > 0)
            channelOfKey[r.key] = r.channel;
    std::map<int, QStringList> cells;
    for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
        const auto found = channelOfKey.find((*it)->data(0, Qt::UserRole).toString());
        if (found == channelOfKey.end())
            continue;
        QStringList row;
        for (int c = graphs::kColMax; c <= graphs::kColMkt; ++c)
            row << (*it)->text(c);
        cells[found->second] = row;
    }
    return cells;
}

// Reads the text by the default locale's rules. Text that is no number fails the test but does not
// stop it, and counts as 0.
double cellNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

// "21.37" has 5 characters and its point at index 2, which gives 5 - 2 - 1 = 2. Text without a
// point has 0 decimals.
int decimalsOf(const QString& text)
{
    const qsizetype point = text.indexOf(QLocale().decimalPoint());
    return point < 0 ? 0 : int(text.size() - point - 1);
}

TEST_F(GraphFigures, StatisticsShownAtLoadAreTheWholeRangesOwn)
{
    // Set before any graph is built, because the expected MKT below is worked out with this same
    // number.
    appConfig().MKT_Activation_Energy = 83.14472;
    for (const Download& d : {humidityDownload(40), mk3Download(20, 40), networkDownload(40)}) {
        SCOPED_TRACE(typeString(d.dataSet).toStdString());
        test::ProgramByHandlers p;
        graphs::NewGraphWindow* w = show(d);
        ASSERT_NE(w, nullptr);
        // Taken before unzoom(), so that the comparison after it shows whether the first figures
        // already covered the full range.
        const auto atLoad = statisticsCells(*w);
        ASSERT_FALSE(atLoad.empty());
        w->plot()->unzoom();
        EXPECT_EQ(statisticsCells(*w), atLoad);

        // Channel 1 is a temperature channel in every family: its figures from its readings.
        ASSERT_TRUE(atLoad.count(1));
        const QStringList& cells = atLoad.at(1);
        const QVector<float>& v = d.trace.y(1);
        // The starting values lie beyond what a finite float can hold, so the first reading
        // replaces both.
        double hi = -1e300, lo = 1e300, sum = 0, arrhenius = 0;
        for (float x : v) {
            hi = std::max(hi, double(x));
            lo = std::min(lo, double(x));
            sum += x;
            arrhenius += std::exp(-83.14472 / (0.0083144 * (double(x) + 273.15)));
        }
        const double mean = sum / v.size();
        // Undoes the exponential of the averaged terms. If every reading were 20, each term would
        // be exp(-E/(R * 293.15)), and the logarithm and division would lead back to 293.15, hence
        // 20.
        const double mkt = (83.14472 / 0.0083144) / -std::log(arrhenius / v.size()) - 273.15;
        // Cells run from maximum to MKT and are rounded to two decimals, so they may differ by
        // half a hundredth: 21.374 shown as 21.37 is off by 0.004.
        EXPECT_NEAR(cellNumber(cells[0]), hi, 0.005);
        EXPECT_NEAR(cellNumber(cells[1]), lo, 0.005);
        EXPECT_NEAR(cellNumber(cells[2]), mean, 0.005);
        EXPECT_NEAR(cellNumber(cells[3]), hi - lo, 0.0051);
        EXPECT_NEAR(cellNumber(cells[4]), mkt, 0.005);
        // The gap is twice the tolerance, so a cell that held the mean could not also pass as the
        // MKT.
        EXPECT_GT(std::abs(mkt - mean), 0.01);   // the MKT is not the mean
        for (const QString& c : cells)
            EXPECT_LE(decimalsOf(c), 2) << c.toStdString();
        // The graph is discarded and its events are run while p still exists, before the next pass
        // builds its own program.
        w->discard();
        pump();
    }
}

// Sends the three events straight to the widget, so the whole gesture has been handled on return.
// The move reports the left button as held, and the release reports it as no longer held.
void drag(QWidget* plot, QPointF from, QPointF to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, plot->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(plot, &release);
}

TEST_F(GraphFigures, ABoxDraggedInOnePaneLeavesTheOtherPanesValueRanges)
{
    test::ProgramByHandlers p;
    graphs::NewGraphWindow* w = show(networkDownload(120));
    ASSERT_NE(w, nullptr);
    chart::PlotModel& m = w->plot()->model();
    ASSERT_EQ(m.axisLayout(), chart::AxisLayout::Stacked);
    ASSERT_GT(m.axisCount(), 1);
    std::vector<chart::ValueRange> before;
    for (int a = 0; a < m.axisCount(); ++a)
        before.push_back(m.yRange(a));
    const chart::PlotGeometry& g = w->plot()->plotGeometry();
    const QRectF top = g.axes[0].band;
    // From the middle of the top pane, a little way into the pane below.
    const double x0 = g.plot.left() + g.plot.width() * 0.3;
    const double x1 = g.plot.left() + g.plot.width() * 0.6;
    // The box ends 6 pixels inside the second pane, so it crosses the border between panes. That
    // is the case where a zoom could wrongly reach the lower pane's values.
    drag(w->plot(), QPointF(x0, top.center().y()), QPointF(x1, g.axes[1].band.top() + 6));
    ASSERT_TRUE(m.isZoomed());
    EXPECT_LT(m.yRange(0).max - m.yRange(0).min, before[0].max - before[0].min);
    for (int a = 1; a < m.axisCount(); ++a) {
        // Compared exactly, since a range that is left alone keeps the very same numbers.
        EXPECT_EQ(m.yRange(a).min, before[std::size_t(a)].min) << a;
        EXPECT_EQ(m.yRange(a).max, before[std::size_t(a)].max) << a;
    }
    // The other panes show the zoomed time: their channels get that time's figures.
    auto& channels = graphInfo(*w->document().dataSet());
    int checked = 0;
    for (const auto& [channel, row] : statisticsCells(*w)) {
        // YaxisIndex counts from 1, so this leaves out the channels of the top pane, whose values
        // were zoomed as well.
        if (channels.item(channelKey(channel)).YaxisIndex <= 1)
            continue;
        EXPECT_NE(row[0], QStringLiteral("N/A")) << channel;
        ++checked;
    }
    // Without this the loop would pass even if it had skipped every channel.
    EXPECT_GT(checked, 0);
}

TEST_F(GraphFigures, TheEmailTextGivesTheRecordsRealSampleRate)
{
    test::ProgramByHandlers p;
    // Readings every 10 s, every sixth one stored: one a minute.
    ASSERT_NE(show(networkDownload(20)), nullptr);
    auto backend = std::make_unique<test::RecordingMail>();
    // The plain pointer is kept because ownership moves to the mail backend on the next line; it
    // is read only before that backend is replaced.
    test::RecordingMail* mail = backend.get();
    mail::setMailBackend(std::move(backend));
    // Answers are queued ahead of the trigger, as the prompts come up while it is running.
    m_prompts.answer(PromptResult::Ok);
    m_prompts.answer(PromptResult::Yes);
    // The trigger does not return while the modal e-mail window is open, so the timer fills in and
    // sends the form from inside that window's event loop.
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<output::EmailWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->signOn();
        window->addressBox()->setText(QStringLiteral("qa@example.org"));
        window->send();
    });
    p.trigger("mnuMulti_ExportEMAIL");
    ASSERT_EQ(mail->sent.size(), 1) << m_prompts.messageTexts().join('|').toStdString();
    const QStringList lines = QString(mail->sent[0].body).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // Matches a whole line, which is why carriage returns are stripped first. Six readings of 10 s
    // make 60 s, so the reading interval, 00:00:10, would fail here.
    EXPECT_TRUE(lines.contains(QStringLiteral("Sample Rate: 00:01:00 (hh:mm:ss)"))) << mail->sent[0].body.toStdString();
    mail::setMailBackend(nullptr);
}

} // namespace
} // namespace kalvix
