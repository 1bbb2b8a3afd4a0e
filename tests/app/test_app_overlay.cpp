// The overlay graph as the program reaches it: Open Record of several marked multi-channel
// records shows them on one plot, and its bar, grid and pop-up items work there.
#include "app/multichannel_load.h"
#include "datafiles/multi/multi_fixture.h"
#include "datafiles/multichannel/multi_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/ui/graph_window_commands.h"
#include "graphs/ui/overlay_graph_window.h"
#include "output/pdf_report_file.h"
#include "platform/chart/plot_export_options.h"
#include "platform/ui/chart/plot_widget.h"
#include "serial/reader_control.h"
#include "serial/tag_link.h"
#include "shell/dispatcher.h"
#include "shell/menu_commands.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "support/fake_clock.h"
#include "support/scripted_file_dialogs.h"
#include "support/pdf/pdf_read_back.h"
#include "support/temp_data_root.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QGroupBox>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace kalvix {
namespace {

using namespace test::multi;

using test::pump;

// Runs the overlay graph end to end: multi-channel downloads are stored as records, opened
// together through Open_Records, and the resulting window's grid, shift bar, buttons and menu
// commands are worked as a user would. Typically storeAll gives the record references, open turns
// them into a window, and the test compares that window's plot model, document and grid with each
// other or with a file it wrote. The window is found through a static instance, so it is state
// shared between tests and has to be closed after each one. Each test builds its AppProgram before
// it opens the records.
class OverlayWiring : public test::MultiChannelLoad {
protected:
    void TearDown() override
    {
        // The print dialog handler is global and the tests' lambdas capture their locals by
        // reference, so it is emptied here before another test could call into variables that are
        // gone.
        graphs::setGraphPrintDialog({});
        // The instance may already be null, because a test can close the window itself and its
        // local AppProgram is destroyed before TearDown runs.
        if (auto* w = graphs::OverlayGraphWindow::instance())
            w->parentWidget()->close();
        MultiChannelLoad::TearDown();
    }
    // Stores downloads of different loggers, each the first record of its file.
    QList<records::RecordRef> storeAll(const std::vector<Download>& downloads)
    {
        QList<records::RecordRef> marked;
        // The order of the list matters to callers: they address the files afterwards by their
        // place in it, counting from 1.
        for (const Download& d : downloads)
            marked.append({store(d), 1});
        return marked;
    }
    // Opens stored records overlaid from Open Record.
    graphs::OverlayGraphWindow* open(const QList<records::RecordRef>& marked)
    {
        // A fatal ASSERT cannot be used in a function that returns a value, so a refused open is
        // recorded as a failure with the prompts shown, and the caller's own null check stops the
        // test.
        if (records::Open_Records(marked) != records::OpenOutcome::Opened)
            ADD_FAILURE() << m_prompts.messageTexts().join('|').toStdString();
        return graphs::OverlayGraphWindow::instance();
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
        // Channel items count from 1. Only channels flagged ShowOnGraph are added up, since the
        // plot is expected to have one subset for each of them.
        for (int n = 1; n <= info.count(); ++n)
            shown += info.item(n).ShowOnGraph ? 1 : 0;
    }
    test::AppProgram p;
    ASSERT_EQ(records::Open_Records(marked), records::OpenOutcome::Opened)
        << m_prompts.messageTexts().join('|').toStdString();
    auto* w = graphs::OverlayGraphWindow::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
    // A reference to the live model, not a copy: the checks below read it again after each shift,
    // sync and title change.
    const chart::PlotModel& plot = w->plot()->model();
    EXPECT_EQ(w->document().fileCount(), 3);
    EXPECT_EQ(plot.subsetCount(), shown);
    // The longest record sets the length of every subset: 60 from the first download, not the sum
    // of the three.
    EXPECT_EQ(plot.pointsPerSubset(), 60);
    // Row 0 comes before the files, so three files make four rows and file n sits in row n.
    EXPECT_EQ(w->grid()->rowCount(), 4);
    // The plot holds the readings now.
    EXPECT_EQ(Trace_Data().size(), 1u);

    // A click on file 2's graph start opens the panel; a move of the bar shifts that file.
    const int s = w->document().subsetOf(2, 1);
    // A negative subset means the channel has no trace; stopping here keeps it from being used as
    // an index into the plot.
    ASSERT_GE(s, 0);
    const double before = plot.x(s, 0);
    const int s3 = w->document().subsetOf(3, 1);
    const double before3 = plot.x(s3, 0);
    // Emitting the table's own signal stands in for the mouse click; row 2 is file 2 and column 4
    // its graph start.
    w->grid()->cellClicked(2, 4);
    // isVisibleTo asks whether the panel would show once w is shown, so the check does not depend
    // on the main window being on screen.
    EXPECT_TRUE(w->shiftPanel()->isVisibleTo(w));
    w->shiftBar()->setValue(-30);
    // The bar counts minutes and the plot's x axis counts days, so -30 moves the trace by 30 /
    // 1440, about 0.0208 day, to the left.
    EXPECT_NEAR(plot.x(s, 0), before - 30.0 / 1440, 1e-9);
    EXPECT_TRUE(w->document().cell(2, 4).shifted);
    EXPECT_EQ(w->grid()->item(2, 4)->background().color(), QColor(255, 0, 0));
    EXPECT_TRUE(plot.table.shown);

    // Sync Traces (item 12) lines files 2 and 3 up with file 1 and closes the panel.
    w->barButton(12)->click();
    EXPECT_FALSE(w->shiftPanel()->isVisibleTo(w));
    const graphs::OverlayDocument& d = w->document();
    // The expected place is built from the position before the bar was moved, so Sync replaces the
    // 30 minute shift instead of adding to it. A file that started 0.5 day after file 1 ends up
    // 0.5 day left of its original place.
    EXPECT_NEAR(plot.x(s, 0), before + d.fileStart(1) - d.fileStart(2), 1e-9);
    EXPECT_NEAR(plot.x(s3, 0), before3 + d.fileStart(1) - d.fileStart(3), 1e-9);
    for (int f : {2, 3})
        EXPECT_EQ(w->grid()->item(f, 4)->text(), w->grid()->item(1, 4)->text()) << f;

    // The pop-up's title item: Cancel keeps the title, an answer replaces it.
    const QString title = plot.title;
    // An empty optional scripts the Cancel button. Answers are queued before the command runs,
    // because the prompt is answered while the command is still executing.
    m_prompts.answerInput(std::nullopt);
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuOverLay_Graph_Title")));
    EXPECT_EQ(plot.title, title);
    m_prompts.answerInput(QStringLiteral("  Three runs  "));
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuOverlay_Graph_Sub_title")));
    // This answer went to the subtitle item, and the spaces around it are dropped before it is
    // stored.
    EXPECT_EQ(plot.subtitle, QStringLiteral("Three runs"));

    w->parentWidget()->close();
    // Pending events are run before the checks, as closing the window may only be completed by
    // them.
    pump();
    EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmOverlayGraph")));
    EXPECT_EQ(graphs::OverlayGraphWindow::instance(), nullptr);
}

TEST_F(OverlayWiring, StandardPrintPutsThePlotWithItsLegendOnThePrinter)
{
    test::AppProgram p;
    auto* w = open(storeAll({networkDownload(30), humidityDownload(20)}));
    ASSERT_NE(w, nullptr);
    m_prompts.answerInput(QStringLiteral("Cold room runs"));
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuOverLay_Graph_Title")));
    QToolButton* print = w->barButton(5);
    ASSERT_NE(print, nullptr);
    QTemporaryDir dir;

    // Cancel in the print dialog prints nothing and leaves the legend off, as it was; the
    // dialog was shown with the legend on for the page.
    ASSERT_FALSE(w->plot()->model().legendShown);
    const QString showCaption = w->barButton(2)->text();
    int asked = 0;
    bool legendOnPage = false;
    // The handler takes the place of the print dialog: false means Cancel, true means print with
    // the printer as the handler left it.
    graphs::setGraphPrintDialog([&](QPrinter&) {
        ++asked;
        legendOnPage = w->plot()->model().legendShown;
        return false;
    });
    print->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(legendOnPage);
    EXPECT_FALSE(w->plot()->model().legendShown);
    EXPECT_EQ(w->barButton(2)->text(), showCaption);
    // Bar buttons count from 1 but the items list from 0, so button 2 is items[1].
    EXPECT_EQ(w->barButton(2)->text(), w->document().bar().items[1].caption);
    EXPECT_FALSE(logText().contains(QLatin1String("Overlay printed")));

    // A printer that cannot be opened: the user is told, and nothing counts as printed.
    const qsizetype messages = m_prompts.messageTexts().size();
    graphs::setGraphPrintDialog([&dir](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The folder is never created inside the temporary directory, so the printer has no way to
        // open its output file.
        printer.setOutputFileName(dir.filePath(QStringLiteral("no such folder/overlay.pdf")));
        return true;
    });
    print->click();
    ASSERT_EQ(m_prompts.messageTexts().size(), messages + 1);
    EXPECT_TRUE(m_prompts.messageTexts().last().contains(QLatin1String("could not be printed")));
    EXPECT_FALSE(logText().contains(QLatin1String("Overlay printed")));

    // The page: the plot with its title and one legend entry per trace.
    const QString path = dir.filePath(QStringLiteral("overlay.pdf"));
    graphs::setGraphPrintDialog([&path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    print->click();
    // The count is still the one left by the failed print, so a successful print adds no message
    // of its own.
    EXPECT_EQ(m_prompts.messageTexts().size(), messages + 1) << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_TRUE(logText().contains(QLatin1String("Overlay printed")));
    test::keepForViewing(path, QStringLiteral("overlay-standard-print.pdf"));
    auto pdf = test::PdfReadBack::open(path);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 1);
    EXPECT_GT(pdf->pageSize(0).width(), pdf->pageSize(0).height());   // landscape
    EXPECT_TRUE(pdf->find(0, QStringLiteral("Cold room runs"))) << pdf->text(0).toStdString();
    const chart::PlotModel& plot = w->plot()->model();
    for (int s = 0; s < plot.subsetCount(); ++s)
        EXPECT_TRUE(pdf->find(0, plot.subset(s).label)) << plot.subset(s).label.toStdString();
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(OverlayWiring, ThePleaseWaitNoticeShowsOnlyOverTheNetworkDeviceList)
{
    test::AppProgram p;
    test::FakeClock clock;
    const QList<records::RecordRef> marked = storeAll({networkDownload(20), mk3Download(20, 10)});
    // Indexed by the loop's bool: 0 is the run without the device list, 1 the run with it.
    qint64 waited[2] = {};
    for (bool deviceList : {false, true}) {
        // Stays null in the run without a list, and would also turn null if the list were
        // destroyed, so the check below covers both.
        QPointer<QWidget> list;
        if (deviceList)
            list = test::deviceListStandIn(p);
        const qint64 before = clock.elapsedMs();
        ASSERT_NE(open(marked), nullptr);
        pump();
        waited[deviceList] = clock.elapsedMs() - before;
        EXPECT_FALSE(Is_Form_Loaded(QStringLiteral("frmNewGraphLoading")));
        if (list) {
            // The list stays disabled until its own users enable it again.
            EXPECT_FALSE(list->isEnabled());
            list->parentWidget()->close();
        }
        // The window is closed between the rounds so that the second open starts from the same
        // state as the first.
        graphs::OverlayGraphWindow::instance()->parentWidget()->close();
        pump();
    }
    // The notice stands for 1.5 s, and only over the list.
    EXPECT_EQ(waited[1] - waited[0], 1500);
}

TEST_F(OverlayWiring, FontStepFollowsTheMaximisedWidthAndTheGridTakesAQuarter)
{
    test::AppProgram p;
    p.window.show();
    const QList<records::RecordRef> marked = storeAll({humidityDownload(20), mk3Download(20, 10)});
    const struct {
        int width;
        int step;
    } cases[] = {{650, 0}, {800, 1}, {1280, 2}};
    for (const auto& c : cases) {
        // The main window gets its width before the graph is opened, and the graph is opened anew
        // for each case, so each step is chosen for that width.
        p.window.resize(c.width, 900);
        pump();
        auto* w = open(marked);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->plot()->model().fontStep, c.step) << c.width << " wide, window " << w->width();
        const auto* splitter = w->findChild<QSplitter*>();
        ASSERT_NE(splitter, nullptr);
        const QList<int> sizes = splitter->sizes();
        ASSERT_EQ(sizes.size(), 2);
        // The sizes are pixels, so the first pane's share is taken of their sum; 200 beside 600
        // gives 0.25, and 0.23 to 0.27 is accepted.
        EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.25, 0.02) << c.width;
        w->parentWidget()->close();
        pump();
    }
}

TEST_F(OverlayWiring, ValuesAtTheMouseStayReadableOnTheirTraceColour)
{
    test::AppProgram p;
    auto* w = open(storeAll({humidityDownload(20), mk3Download(20, 10)}));
    ASSERT_NE(w, nullptr);
    w->showValuesAt(w->document().fileStart(1));
    // The cells are read straight away without running the event loop, so the grid is refreshed
    // explicitly; the next test pumps events instead.
    w->refreshGrid();
    // Subset 0 is pure blue: its value is written in white.
    const int s = w->document().subsetOf(1, 1);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(w->grid()->item(1, 5)->background().color(), QColor(0, 0, 255));
    EXPECT_EQ(w->grid()->item(1, 5)->foreground().color(), QColor(Qt::white));
    EXPECT_FALSE(w->grid()->item(1, 5)->text().isEmpty());
}

// The values at the mouse are shown whole, on one line, wherever the mouse goes: a column
// narrower than its value widens, none is cut or broken at its decimal character.
TEST_F(OverlayWiring, ValuesAtTheMouseAreShownWholeOnOneLine)
{
    test::AppProgram p;
    p.window.show();
    auto* w = open(storeAll({humidityDownload(20), mk3Download(20, 10)}));
    ASSERT_NE(w, nullptr);
    QTableWidget* grid = w->grid();
    EXPECT_FALSE(grid->wordWrap());
    const double start = w->document().fileStart(1);
    int shown = 0;
    // Times are in days: the start itself, then 28.8 and 72 minutes after it.
    for (double day : {start, start + 0.02, start + 0.05}) {
        w->showValuesAt(day);
        pump();
        for (int r = 1; r < grid->rowCount(); ++r)
            for (int c = graphs::OverlayDocument::kFirstChannelCol; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                // A cell can be missing or blank, and then there is no text whose width could be
                // checked.
                if (!item || item->text().isEmpty())
                    continue;
                ++shown;
                const int textWidth = QFontMetrics(grid->font()).horizontalAdvance(item->text());
                EXPECT_GE(grid->columnWidth(c), textWidth) << item->text().toStdString() << " in column " << c;
            }
    }
    // Without this count the test would pass even if every cell were blank and no width had been
    // compared.
    EXPECT_GT(shown, 0);
}

TEST_F(OverlayWiring, EnhancedPrintWritesTheOverlayReportWithTheShiftedStartMarked)
{
    test::TempDataRoot root;
    // A fixed time makes the report's file name predictable, since the name is built from
    // clock.now() below.
    test::FakeClock clock{QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3))};
    test::AppProgram p;
    // Kept in a variable because the report is named after the first file's serial number,
    // although file 2 is the one shifted.
    const Download first = networkDownload(30);
    auto* w = open(storeAll({first, humidityDownload(20)}));
    ASSERT_NE(w, nullptr);
    w->grid()->cellClicked(2, 4);
    w->shiftBar()->setValue(15);
    // Read after the shift, so the page is searched for the moved start; the report adds " *" to
    // it as the mark.
    const QString shifted = w->grid()->item(2, 4)->text();
    w->barButton(6)->click();
    pump();
    const QString path = output::PDF_Prints_Folder() + QLatin1Char('/')
                         + output::PDF_Report_File_Name(18, serialNo(first.dataSet), clock.now());
    auto pdf = test::PdfReadBack::open(path);
    ASSERT_TRUE(pdf) << path.toStdString() << " " << m_prompts.messageTexts().join('|').toStdString();
    EXPECT_EQ(pdf->pageCount(), 1);
    EXPECT_TRUE(pdf->find(0, shifted + QStringLiteral(" *"))) << pdf->text(0).toStdString();
    EXPECT_TRUE(w->isEnabled());
}

} // namespace
} // namespace kalvix

namespace kalvix {
namespace {

// CUSTOM EXPORT acts on the overlay graph: its picture, and its traces' readings as text, each
// trace beside its own times (the overlaid records were taken at different times).
TEST_F(OverlayWiring, CustomExportWritesTheOverlaysPictureAndReadings)
{
    const QList<records::RecordRef> marked = storeAll({networkDownload(30), humidityDownload(20)});
    test::AppProgram p;
    graphs::OverlayGraphWindow* w = open(marked);
    ASSERT_NE(w, nullptr);
    test::ScriptedFileDialogs files;
    QTemporaryDir dir;
    std::vector<chart::ExportChoice> answers;
    // Each call hands out the next queued choice and removes it; once the queue is empty the
    // caller gets an empty optional. The lambda refers to the local answers, so the handler is
    // reset before the test ends.
    chart::setExportDialog([&answers](chart::ExportDialogKind, const chart::ExportChoice&) {
        std::optional<chart::ExportChoice> a;
        if (!answers.empty()) {
            a = answers.front();
            answers.erase(answers.begin());
        }
        return a;
    });
    chart::ExportChoice bmp;
    bmp.format = chart::ExportFormat::Bmp;
    bmp.size = QSize(500, 300);
    chart::ExportChoice text;
    text.format = chart::ExportFormat::Text;
    // Choices and file names are used up in order, so both queues must match the commands below:
    // the picture first, then the text.
    answers = {bmp, text};
    files.answer(dir.filePath(QStringLiteral("overlay.bmp")));
    files.answer(dir.filePath(QStringLiteral("overlay.txt")));
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuSpecialExport")));
    ASSERT_TRUE(menuCommands().run(QStringLiteral("mnuMulti_ExportCustomText")));
    chart::setExportDialog({});

    // A missing or unreadable file gives a null image of size 0 x 0, so this also proves that the
    // picture was written.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("overlay.bmp"))).size(), QSize(500, 300));
    QFile f(dir.filePath(QStringLiteral("overlay.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    const chart::PlotModel& plot = w->plot()->model();
    ASSERT_GT(lines.size(), 2);
    // Each trace takes two columns, times and readings, and tabs stand only between columns: 3
    // traces make 6 columns and 5 tabs.
    EXPECT_EQ(lines[0].count('\t'), 2 * plot.subsetCount() - 1);
    // split also counts the empty piece after a closing newline, so the total is two above the
    // points: 30 points make 32 pieces.
    EXPECT_EQ(lines.size(), plot.pointsPerSubset() + 2);
}

} // namespace
} // namespace kalvix
