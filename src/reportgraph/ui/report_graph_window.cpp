// The report graph window: its layout, loading, labels, table and window events.
#include "reportgraph/ui/report_graph_window.h"

#include "datafiles/save_file.h"
#include "platform/clock.h"
#include "platform/profile/ini_file.h"
#include "platform/prompt.h"
#include "reportgraph/report_graph_renderer.h"
#include "reportgraph/ui/report_graph_window_internal.h"
#include "serial/decode/readings_table.h"
#include "serial/decode/report_seam.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/helpers/download_buffer.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "shell/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvix::reportgraph {

using detail::g_window;

namespace detail {

// A QPointer turns null by itself when the window is destroyed, so a stale window is never reached
// through it.
QPointer<ReportGraphWindow> g_window;

} // namespace detail

namespace {

// What "Save File" sees of the open report graph.
class SaveSeam : public ::kalvix::ReportGraphWindow {
public:
    // Forwards to whichever window is current at the time of the call, and does nothing when none
    // is open.
    void showDataSecurity(const QString& securityText, const QString& methodText, const QColor& colour) override
    {
        if (g_window)
            g_window->showDataSecurity(securityText, methodText, colour);
    }
};
// Static, so the pointer given to setReportGraphWindow does not depend on the lifetime of one
// window.
SaveSeam g_saveSeam;

// Counts up before each use: the first window gets number 1, and closing a window does not give
// its number back.
quint64 g_windowsMade = 0;

} // namespace

// ---------------------------------------------------------------- window

ReportGraphWindow::ReportGraphWindow(QWidget* parent) : QWidget(parent), m_windowNumber(++g_windowsMade)
{
    setObjectName(QStringLiteral("frmGraphRpt"));
    // An accepted close also destroys the window, so it must be created with new and not be used
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The newest window takes over here. An older one still being destroyed then finds that it is
    // no longer current and leaves the registration alone.
    g_window = this;
    // Both are pointers to the program's shared record and readings, not copies. Whatever clears
    // or changes those globals changes what this window draws.
    m_data.setup = &TAG_SETUP;
    m_data.readings = &Tag_Readings;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_strip = new QTabWidget(this);
    m_strip->setObjectName(QStringLiteral("tabLogger_Info"));

    // The labels are made without a parent; adding them to a page's layout gives them their owner.
    auto titleLabel = [](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption));
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };

    // Page 0: data security.
    auto* security = new QWidget;
    auto* secLayout = new QGridLayout(security);
    secLayout->addWidget(titleLabel("lblTitleData_Security", "DATA SECURITY:"), 0, 0);
    m_security = new QLabel;
    m_security->setObjectName(QStringLiteral("lblData_Security"));
    QFont strong = m_security->font();
    strong.setBold(true);
    m_security->setFont(strong);
    m_securityMethod = new QLabel;
    m_securityMethod->setObjectName(QStringLiteral("lblData_Security_Method"));
    m_securityMethod->setFont(strong);
    secLayout->addWidget(m_security, 0, 1);
    secLayout->addWidget(m_securityMethod, 1, 1);
    // Signature labels of high-security files: kept hidden on this page.
    for (const char* name : {"lblValidated1", "lblValidated_Issuer", "lblValidated_2", "lblValidated_Reader"}) {
        QLabel* l = titleLabel(name, "");
        l->hide();
        secLayout->addWidget(l, 2, 0);
    }
    secLayout->setColumnStretch(2, 1);
    m_strip->addTab(security, text(1316, "Data Security"));

    // Page 1: divisions and statistics of the visible window.
    auto* info = new QWidget;
    auto* infoLayout = new QGridLayout(info);
    // Takes the member pointer by reference and fills it in. Each pair uses two columns, caption
    // at col and value at col + 1, so the callers step by two: 0, 2, 4, 6.
    auto addPair = [&](QGridLayout* g, int row, int col, QLabel* caption, QLabel*& value, const char* name) {
        g->addWidget(caption, row, col);
        value = new QLabel;
        value->setObjectName(QString::fromLatin1(name));
        value->setMinimumWidth(90);
        g->addWidget(value, row, col + 1);
    };
    addPair(infoLayout, 0, 0, titleLabel("lblHighest_Temp_Title", "Maximum:"), m_highest, "lblHighest_Temp");
    addPair(infoLayout, 1, 0, titleLabel("lblLowest_Temp_Title", "Minimum:"), m_lowest, "lblLowest_Temp");
    addPair(infoLayout, 0, 2, titleLabel("lblAverage_Title", "Mean:"), m_mean, "lblAverage_Temp");
    addPair(infoLayout, 1, 2, titleLabel("lblRange_Degrees_Title", "Range of Readings:"), m_range, "lblRange_Degrees");
    addPair(infoLayout, 0, 4, titleLabel("lblTitle_Y_Axis_Info_Large", "Large Y Div:"), m_yLarge, "lbl_Y_Axis_Info_Large");
    addPair(infoLayout, 1, 4, titleLabel("lblTitle_Y_Axis_Info_Small", "Small Y Div:"), m_ySmall, "lbl_Y_Axis_Info_Small");
    addPair(infoLayout, 0, 6, titleLabel("lblTitle_X_Axis_Info_Large", "Large X Div:"), m_xLarge, "lbl_X_Axis_Info_Large");
    addPair(infoLayout, 1, 6, titleLabel("lblTitle_X_Axis_Info_Small", "Small X Div:"), m_xSmall, "lbl_X_Axis_Info_Small");
    // Column 8 is the first one after the four pairs; it takes the spare width and keeps captions
    // next to their values.
    infoLayout->setColumnStretch(8, 1);
    m_strip->addTab(info, text(379, "Graph Info"));

    // Page 2: the snap points; element 0 of each array the value, 1 the time.
    auto* points = new QWidget;
    auto* pointLayout = new QGridLayout(points);
    // One name gives two object names: lblCursor_Point1 becomes lblCursor_Point1_0 for the value
    // and lblCursor_Point1_1 for the time.
    auto addPoint = [&](int row, QLabel* caption, QLabel*& value, QLabel*& time, const char* name) {
        pointLayout->addWidget(caption, row, 0);
        value = new QLabel;
        value->setObjectName(QStringLiteral("%1_0").arg(QLatin1String(name)));
        value->setMinimumWidth(110);
        time = new QLabel;
        time->setMinimumWidth(240);
        time->setObjectName(QStringLiteral("%1_1").arg(QLatin1String(name)));
        pointLayout->addWidget(value, row, 1);
        pointLayout->addWidget(time, row, 2);
    };
    addPoint(0, titleLabel("lblTitle_Point1", "Point 1"), m_p1Value, m_p1Time, "lblCursor_Point1");
    addPoint(1, titleLabel("lblTitle_Point2", "Point 2"), m_p2Value, m_p2Time, "lblCursor_Point2");
    addPoint(2, titleLabel("lblTitle_Difference", "Difference"), m_dValue, m_dTime, "lblCursor_Delta");
    pointLayout->setColumnStretch(3, 1);
    m_strip->addTab(points, text(377, "Cursor Info"));
    // The gaps between the strip, the graph and the table are the window's splitters.
    m_vertical = new QSplitter(Qt::Vertical, this);
    m_vertical->setObjectName(QStringLiteral("picLogger_Info_Area_Splitter"));
    // The user can narrow the panes but not drag one down to nothing.
    m_vertical->setChildrenCollapsible(false);
    m_vertical->addWidget(m_strip);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("graphTableSplitter"));
    m_splitter->setChildrenCollapsible(false);
    // A handle wide enough to find and drag.
    m_splitter->setHandleWidth(std::max(m_splitter->handleWidth(), 6));
    auto* graphArea = new QWidget;
    graphArea->setObjectName(QStringLiteral("picGraph_Area"));
    auto* g = new QGridLayout(graphArea);
    // No gap between the cells: the time axis shares the plot's column and so its width, the value
    // axis shares its row and so its height. The axis labels rely on that to line up with the
    // plot.
    g->setSpacing(0);
    m_cursorText = new QLabel;
    m_cursorText->setObjectName(QStringLiteral("lblCursor_Position"));
    m_plot = new PlotWidget(this);
    m_axisX = new AxisWidget(this, true);
    m_axisY = new AxisWidget(this, false);
    g->addWidget(m_cursorText, 0, 1);
    g->addWidget(m_axisY, 1, 0);
    g->addWidget(m_plot, 1, 1);
    g->addWidget(m_axisX, 2, 1);
    g->setRowStretch(1, 1);
    g->setColumnStretch(1, 1);
    m_splitter->addWidget(graphArea);

    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("FlxGrid"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_splitter->addWidget(m_table);
    m_vertical->addWidget(m_splitter);
    m_vertical->setStretchFactor(1, 1);
    layout->addWidget(m_vertical, 1);
    // Has to come after the controls are built and named, since the texts address them by object
    // name.
    Apply_Form_Texts(this, reportGraphFormTexts());

    // The row is -1 when the table has no current cell, for instance after it is cleared, and
    // there is then nothing to snap to.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            snapFromTable(row);
    });
    // Remembers where a possible drag began; eventFilter compares it with the row under the
    // pointer at release.
    connect(m_table, &QTableWidget::cellPressed, this, [this](int row) { m_dragStartRow = row; });
    // An item view gets its mouse events on its viewport, so a filter on the table itself would
    // miss the release.
    m_table->viewport()->installEventFilter(this);
    // Moving the handle changes the plot's width, so the snap points go, as they do on a resize.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        storeGraphFraction();
        clearSnapPointsAndRedraw();
    });
    connect(m_vertical, &QSplitter::splitterMoved, this, [this] { clearSnapPointsAndRedraw(); });
    setReportGraphWindow(&g_saveSeam);
}

// After an accepted close the window is already unregistered and this does nothing. It matters
// when the window is destroyed without a close event, for instance along with its parent.
ReportGraphWindow::~ReportGraphWindow()
{
    if (g_window == this) {
        g_window = nullptr;
        setReportGraphWindow(nullptr);
    }
}

void ReportGraphWindow::storeGraphFraction()
{
    // Kept between sessions only while the table is shown; a hidden table leaves it alone.
    const int total = m_splitter->width();
    // A width of zero would make the division below meaningless. With a splitter 1000 wide and a
    // graph pane of 700 the stored text is 0.7, which loadGraph reads back.
    if (total > 0 && appConfig().Show_Table && m_table->isVisible())
        Write_Ini_String(Main_Ini_Path(), QStringLiteral("GRAPH"), QStringLiteral("SIZE"),
                         QString::number(double(m_splitter->sizes().value(0)) / total));
}

// Tab entries carry the page index, captions carry -1 and are found by name. The indices 0, 1 and
// 2 must follow the order in which the constructor adds the pages, and the names must match its
// object names.
std::vector<FormText> reportGraphFormTexts()
{
    auto caption = [](const char* control, int id, const char* english) {
        return FormText{QString::fromLatin1(control), TextTarget::Caption, -1, text(id, english)};
    };
    auto tab = [](int index, int id, const char* english) {
        return FormText{QStringLiteral("tabLogger_Info"), TextTarget::TabCaption, index, text(id, english)};
    };
    return {
        tab(0, 1316, "Data Security"),
        tab(1, 379, "Graph Info"),
        tab(2, 377, "Cursor Info"),
        caption("lblTitleData_Security", 411, "DATA SECURITY:"),
        FormText{QStringLiteral("lblValidated1"), TextTarget::Caption, -1, QString()},
        FormText{QStringLiteral("lblValidated_2"), TextTarget::Caption, -1, QString()},
        caption("lblTitle_Point1", 420, "Point 1"),
        caption("lblTitle_Point2", 421, "Point 2"),
        caption("lblTitle_Difference", 422, "Difference"),
        caption("lblTitle_X_Axis_Info_Large", 423, "Large X Div:"),
        caption("lblTitle_X_Axis_Info_Small", 424, "Small X Div:"),
        caption("lblTitle_Y_Axis_Info_Large", 425, "Large Y Div:"),
        caption("lblTitle_Y_Axis_Info_Small", 426, "Small Y Div:"),
        caption("lblHighest_Temp_Title", 427, "Maximum:"),
        caption("lblLowest_Temp_Title", 428, "Minimum:"),
        caption("lblAverage_Title", 429, "Mean:"),
        caption("lblRange_Degrees_Title", 430, "Range of Readings:"),
    };
}

// Null when no graph window is open, so callers have to check.
ReportGraphWindow* ReportGraphWindow::instance() { return g_window.data(); }

// Measured from the start of loadGraph: true at 1999 ms, false from 2000 ms on. The plot ignores
// presses and moves meanwhile, so the readout stands still as well.
bool ReportGraphWindow::justOpened() const
{
    // The click that opened the graph (or its double-click) must not zoom or snap it.
    return std::llabs(appClock().elapsedMs() - m_loadTimeMs) < 2000;
}

// Settings are read before loadView because it works on m_data, and the statistics come before the
// repaint because the legend is built from them. On failure the user has already seen the message,
// and the caller only has to act on false.
bool ReportGraphWindow::loadGraph()
{
    // Taken first, so the time spent loading counts towards the two seconds of justOpened.
    m_loadTimeMs = appClock().elapsedMs();
    m_data.settings = GraphSettings::fromAppConfig();
    QString error;
    if (!loadView(m_view, TAG_SETUP, m_data, &error)) {
        showProgramMessage(error, PromptIcon::Exclamation);
        return false;
    }
    displayLoggerInformation();
    const App_Config& c = appConfig();
    // Graph fraction of the window width, kept between sessions.
    bool ok = false;
    double f = Read_Ini_String(Main_Ini_Path(), QStringLiteral("GRAPH"), QStringLiteral("SIZE")).toDouble(&ok);
    // Text that is not a number gives the graph nine tenths of the width.
    if (!ok)
        f = 0.9;
    // Keeps both panes usable: a stored 0.97 becomes 0.9, a stored 0 becomes 0.1.
    f = std::clamp(f, 0.1, 0.9);
    if (!c.Show_Table) {
        m_table->hide();
    } else {
        // Splitter sizes work as proportions and are scaled to the real width: a fraction of 0.75
        // asks for 750 to 250.
        m_splitter->setSizes({int(f * 1000), int((1 - f) * 1000)});
    }
    m_vertical->setSizes({155, 845});
    recalculateStats();
    refreshAll();
    return true;
}

// Besides setting the labels this changes the shared record: for logger types 1 and 2 it marks the
// log checksum as good, which must happen before the checksum texts are chosen below.
void ReportGraphWindow::displayLoggerInformation()
{
    const App_Config& c = appConfig();
    for (const char* name : {"lblValidated1", "lblValidated_Issuer", "lblValidated_2", "lblValidated_Reader"})
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->hide();
    // Any one of the three is enough: the download was saved, this window was told of a save, or
    // the data came from a file.
    const bool saved = c.Download_Saved || m_dataSaved || c.Data_From_File;
    m_security->setText(saved ? text(283, "STANDARD SECURITY") : text(627, "DATA NOT SAVED."));
    m_security->setStyleSheet(saved ? QString() : QStringLiteral("color: red"));
    m_securityMethod->clear();
    m_securityMethod->setStyleSheet(QStringLiteral("color: blue"));
    m_securityMethod->hide();
    // The oldest loggers carry no log checksum: their log counts as good.
    if (TAG_SETUP.logger_type == 1 || TAG_SETUP.logger_type == 2)
        TAG_SETUP.Log_Checksum_OK = true;
    if (c.Data_From_File) {
        // Stays empty, and the label hidden, when nothing is wrong. Both checksums bad gives the
        // combined text; a bad log checksum alone is reported only for logger types 3 to 8.
        QString method;
        if (TAG_SETUP.Record_Checksum_Bad && !TAG_SETUP.Log_Checksum_OK)
            method = text(1286, "FILE AND TEMPERATURE LOG CHECKSUM INVALID");
        else if (TAG_SETUP.Record_Checksum_Bad)
            method = text(1117, "TAG FILE CHECKSUM INVALID");
        else if (!TAG_SETUP.Log_Checksum_OK && TAG_SETUP.logger_type >= 3 && TAG_SETUP.logger_type <= 8)
            method = text(1118, "TEMPERATURE LOG CHECKSUM INVALID");
        m_securityMethod->setText(method);
        m_securityMethod->setStyleSheet(QStringLiteral("color: red"));
        m_securityMethod->setVisible(!method.isEmpty());
    }
}

void ReportGraphWindow::showDataSecurity(const QString& securityText, const QString& methodText, const QColor& colour)
{
    // From here on closeEvent no longer asks whether to save the graph.
    m_dataSaved = true;
    // An empty text leaves the current caption and its colour as they are.
    if (!securityText.isEmpty()) {
        m_security->setText(securityText);
        m_security->setStyleSheet(QString());
    }
    m_securityMethod->setText(methodText);
    // The name of a colour has the form #rrggbb, which style sheets accept: pure red gives color:
    // #ff0000.
    m_securityMethod->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    m_securityMethod->setVisible(!methodText.isEmpty());
}

// Works on the view as it stands, so after a pan in time Visible_Index_Range has to run first. It
// renews the labels but not the painting; callers follow it with refreshAll.
void ReportGraphWindow::recalculateStats()
{
    m_stats = computeGraphStats(m_view, m_data);
    // Written back to the shared record, so other readers of TAG_SETUP see the value for the view
    // now shown.
    TAG_SETUP.Mean_Kinetic_Temperature = m_stats.mkt;
    updateLabels();
}

void ReportGraphWindow::applyDisplaySettings()
{
    // Only what changes the drawing of the same readings: the rest was fixed by the decode.
    const GraphSettings now = GraphSettings::fromAppConfig();
    m_data.settings.Trace_Color = now.Trace_Color;
    m_data.settings.Reading_Markers = now.Reading_Markers;
    refreshAll();
}

// Statistics come from the last recalculateStats, while the snap texts are worked out afresh from
// the view. After a change of snap points alone, this call is enough.
void ReportGraphWindow::updateLabels()
{
    m_highest->setText(m_stats.highestText);
    m_lowest->setText(m_stats.lowestText);
    m_mean->setText(m_stats.meanText);
    m_range->setText(m_stats.rangeText);
    m_yLarge->setText(m_view.Y_Large_Caption);
    m_ySmall->setText(m_view.Y_Small_Caption);
    m_xLarge->setText(m_view.X_Large_Caption);
    m_xSmall->setText(m_view.X_Small_Caption);
    const PointLabels l = snapLabels(m_view, m_data);
    m_p1Value->setText(l.value1);
    m_p1Time->setText(l.time1);
    m_p2Value->setText(l.value2);
    m_p2Time->setText(l.time2);
    m_dValue->setText(l.deltaValue);
    m_dTime->setText(l.deltaTime);
}

// update() only queues a repaint, and Qt merges repeated requests, so calling this on every mouse
// move of a drag is cheap. The text labels are not part of it.
void ReportGraphWindow::refreshAll()
{
    m_plot->update();
    m_axisX->update();
    m_axisY->update();
}

// Flips each row by itself instead of setting all alike: dragging over rows 3 to 6 with row 4
// already marked leaves 3, 5 and 6 marked. An upward drag is swapped into order, and rows outside
// the table are skipped.
void ReportGraphWindow::markTableRows(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    bool anyMarked = false;
    for (int row = std::max(0, from); row <= to && row < m_table->rowCount(); ++row) {
        const bool mark = !tableRowMarked(row);
        for (int col = 0; col < m_table->columnCount(); ++col) {
            QTableWidgetItem* item = m_table->item(row, col);
            if (!item)
                continue;
            // The mark goes on every cell of the row, so column 1, which tableRowMarked reads,
            // always agrees with the others.
            item->setData(kPrintMarkRole, mark);
            // The alarm column keeps its own colour.
            if (col >= 1 && col < m_table->columnCount() - 1)
                item->setForeground(mark ? Qt::blue : Qt::black);
        }
    }
    // Looks at the whole table, because rows outside this drag may still be marked; it stops at
    // the first one found.
    for (int row = 0; row < m_table->rowCount() && !anyMarked; ++row)
        anyMarked = tableRowMarked(row);
    // Un-marking every row disables "Print Selected Table" again.
    m_tableSelected = anyMarked;
    if (CommandHost* host = commandHost()) {
        if (anyMarked)
            host->applyCommand({QStringLiteral("mnuPrint_Selected_Table"), true, true});
        else
            host->applyCommand({QStringLiteral("mnuPrint_Selected_Table"), false, std::nullopt});
    }
}

// Column 1 answers for the whole row. A missing cell, or one that never had the role set, counts
// as unmarked.
bool ReportGraphWindow::tableRowMarked(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, 1);
    return item && item->data(kPrintMarkRole).toBool();
}

// Events are processed during the fill, so the caller must keep t alive and unchanged until this
// returns.
void ReportGraphWindow::fillTable(const serial::ReadingsTable& t)
{
    // The analysis window stays up for the whole fill: closing the graph meanwhile is refused.
    setEnabled(false);
    serial::AnalysisProgressView* analysis = serial::analysisProgress();
    const int n = int(t.rows.size());
    // The last row index is the end of the scale; an empty table gives 0 instead of -1.
    if (analysis)
        analysis->openAnalysis(text(391, "Loading Table Data.......Please Wait"), std::max(0, n - 1));
    // clear() drops cells and headers but keeps the dimensions. The column count has to be set
    // before the header labels, since labels beyond the existing columns are ignored.
    m_table->clear();
    m_table->setColumnCount(serial::ReadingsTable::kColumns);
    m_table->setHorizontalHeaderLabels(t.headers);
    m_table->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < serial::ReadingsTable::kColumns; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(t.rows[r][size_t(c)]));
        // Progress moves every 200 rows, so reporting does not slow the fill.
        if (analysis && r % 200 == 0)
            analysis->setAnalysisValue(r);
        // Lets the windows repaint after rows 1999, 3999 and so on; a shorter table is filled
        // without a pause.
        if (r % 2000 == 1999)
            QCoreApplication::processEvents();
    }
    // The new cells carry no print marks, so the flag from the previous contents must not survive.
    m_tableSelected = false;
    if (analysis)
        analysis->closeAnalysis();
    setEnabled(true);
    widenTableToContents();
}

void ReportGraphWindow::widenTableToContents()
{
    const QFontMetrics fm(m_table->font());
    const QFontMetrics headFm(m_table->horizontalHeader()->font());
    // The texts of one column share their form: the first and last rows stand for all.
    const int rows = m_table->rowCount();
    // Starts with what the table needs besides its columns: the frame on both sides and the
    // vertical scroll bar.
    int needed = m_table->frameWidth() * 2 + m_table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_table->columnCount(); ++c) {
        int w = 0;
        if (const QTableWidgetItem* head = m_table->horizontalHeaderItem(c))
            w = headFm.horizontalAdvance(head->text());
        // Jumps over the middle of a long table. With 1000 rows it measures 0 to 200, then goes on
        // from 800 to 999; up to 400 rows are all measured.
        for (int r = 0; r < rows; r = r < 200 || r >= rows - 200 ? r + 1 : rows - 200)
            if (const QTableWidgetItem* item = m_table->item(r, c))
                w = std::max(w, fm.horizontalAdvance(item->text()));
        // The 16 extra pixels leave room around the text, and they are counted in the total as
        // well.
        m_table->setColumnWidth(c, w + 16);
        needed += w + 16;
    }
    const int total = m_splitter->width();
    // The column widths are set even for a hidden table; only the sharing of the splitter needs it
    // on screen.
    if (total <= 0 || !m_table->isVisible())
        return;
    // The graph keeps at least a third: with 1200 in all and 900 needed, the table gets 800 and
    // the graph 400.
    const int table = std::min(needed, total * 2 / 3);
    const QList<int> sizes = m_splitter->sizes();
    // Only ever widens the table; a pane that is already wide enough stays as the user left it.
    if (sizes.size() == 2 && sizes[1] < table)
        m_splitter->setSizes({total - table, table});
}

// Gathers what the printed pages need. Legend and point texts come from the same functions and the
// same statistics as on screen, so paper and window agree. The print time is the moment of this
// call.
PageInputs ReportGraphWindow::pageInputs() const
{
    PageInputs in;
    in.data = m_data;
    in.view = m_view;
    in.legend = legendLines(m_stats, m_data);
    in.points = snapLabels(m_view, m_data);
    in.printedAt = appClock().now();
    const App_Config& c = appConfig();
    in.companyName = c.Company_Name;
    in.calIntervalMonths = c.Cal_Interval;
    in.lowAlarmEvents = c.Low_Alarm_Events;
    in.highAlarmEvents = c.High_Alarm_Events;
    in.calibrationChecksumOK = c.Calibration_Valid;
    return in;
}

// Uses the plot's size, not the caller's, so the value axis can place its labels against the
// header the plot really has.
PlotHeader ReportGraphWindow::plotHeaderNow() const
{
    return plotHeader(m_data, legendLines(m_stats, m_data), {m_plot->width(), m_plot->height(), false});
}

// Draws with the statistics last calculated; it does not renew them for the size asked for.
void ReportGraphWindow::paintGraphPicture(QPainter& painter, const QSize& size) const
{
    paintGraph(painter, m_view, m_data, legendLines(m_stats, m_data), size);
}

QSize ReportGraphWindow::graphPictureSize() const
{
    // The layout made the graph area the plot's parent, so this size takes in both axes and the
    // cursor text, not just the plot.
    const QWidget* area = m_plot->parentWidget();
    return area ? area->size() : m_plot->size();
}

bool ReportGraphWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The position is already in viewport coordinates, as rowAt expects. Released below the
        // last row it gives -1, and the drag then marks nothing.
        const int endRow = m_table->rowAt(int(me->position().y()));
        // A drag over rows marks them for printing; a plain click only selects.
        if (me->button() == Qt::LeftButton && m_dragStartRow >= 0 && endRow >= 0 && endRow != m_dragStartRow)
            markTableRows(m_dragStartRow, endRow);
        // Forgotten after every release, so a later release without a press on a cell cannot mark
        // rows from an old start.
        m_dragStartRow = -1;
    }
    // The event is passed on, so the table still does its own selecting.
    return QWidget::eventFilter(watched, event);
}

void ReportGraphWindow::resizeEvent(QResizeEvent* e)
{
    // Also arrives before a graph is loaded and while closing, hence the two extra conditions
    // below.
    QWidget::resizeEvent(e);
    // A new layout moves every pixel: the snap points would no longer sit on their readings.
    if (m_view.Graph_Loaded && !m_closing && (m_view.Snap1_Set || m_view.Snap2_Set))
        clearSnapPointsAndRedraw();
}

// Escape is used up here even when no snap point is set; other keys get Qt's normal handling.
void ReportGraphWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        clearSnapPointsAndRedraw();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Refusals come first and leave the window as it was, apart from the info window, which is closed
// in any case. Only after accept() are the shared data cleared and the window unregistered.
void ReportGraphWindow::closeEvent(QCloseEvent* e)
{
    if (QWidget* info = Find_Loaded_Form(QStringLiteral("frmGraph_Info")))
        info->close();
    // fillTable lets events through while it runs, so a close can arrive with the table half
    // filled.
    if (Is_Form_Loaded(QStringLiteral("frmAnalysis"))) {
        MessageRequest m;
        m.title = QStringLiteral("Kalvix4");
        m.text = text(1160, "Please wait until all data is graphed.");
        m.icon = PromptIcon::Information;
        prompts().message(m);
        e->ignore();
        return;
    }
    App_Config& c = appConfig();
    if (!c.Data_From_File && !c.Download_Saved && !m_dataSaved) {
        MessageRequest m;
        m.title = QStringLiteral("Kalvix4");
        m.text = text(641, "Graph not yet saved. ") + QStringLiteral("\n\n") + text(642, "Save Graph now?");
        m.buttons = PromptButtons::YesNoCancel;
        m.icon = PromptIcon::Question;
        const PromptResult answer = prompts().message(m);
        // Closing the question without choosing counts as Cancel, and the graph stays open.
        if (answer != PromptResult::Yes && answer != PromptResult::No) {
            e->ignore();
            return;
        }
        // Of the results of Save_Logger_File only -1 lets the close go on; with any other the
        // window stays, so unsaved data is not lost.
        if (answer == PromptResult::Yes && Save_Logger_File() != -1) {
            e->ignore();
            return;
        }
    }
    e->accept();
    // Keeps resizeEvent from redrawing the snap points once the readings may be gone.
    m_closing = true;
    // The logger record goes with the graph, unless the options window or a redraw of the
    // graph still needs it.
    if (!Is_Form_Loaded(QStringLiteral("frmConfig")) && !c.Redraw_Busy) {
        Clear_Logger_Record();
        // m_data.readings points at this same table, so the trace index built for it has to go
        // too.
        Tag_Readings.clear();
        m_data.traceIndex.reset();
    }
    // Done now and not left to the destructor, because deletion on close comes later and a new
    // graph may be opened in between.
    if (g_window == this) {
        g_window = nullptr;
        setReportGraphWindow(nullptr);
    }
    Set_Main_Commands(objectName(), true, false);
}

} // namespace kalvix::reportgraph
