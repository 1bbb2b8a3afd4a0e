#pragma once

#include "reportgraph/axis_settings.h"
#include "reportgraph/report_graph_renderer.h"
#include "reportgraph/report_graph_view.h"
#include "reportgraph/report_page.h"
#include "shell/form_strings.h"
#include "shell/menu_commands.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QTreeWidget;

namespace kalvix::serial {
struct ReadingsTable;
class AnalysisProgressView;
}

namespace kalvix::reportgraph {

class ReportGraphWindow;

// The plot picGraph: rubber-band zoom, snap clicks, live read-out.
class PlotWidget : public QWidget {
    Q_OBJECT
public:
    explicit PlotWidget(ReportGraphWindow* owner);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ReportGraphWindow* m_owner;
    QPoint m_start;
    QRect m_band;
    bool m_dragging = false;
};

// The time axis (axisX) or the value axis (axisY); dragging pans the window.
class AxisWidget : public QWidget {
    Q_OBJECT
public:
    AxisWidget(ReportGraphWindow* owner, bool timeAxis);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ReportGraphWindow* m_owner;
    bool m_time;
    QPoint m_start;
    double m_startXCentre = 0;
    qint32 m_startYCentre = 0;
    bool m_dragging = false;
};

// frmGraphRpt: the report graph of one serial logger (TAG_SETUP with Tag_Readings).
class ReportGraphWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportGraphWindow(QWidget* parent = nullptr);
    ~ReportGraphWindow() override;

    // Builds the view from TAG_SETUP and Tag_Readings; false (with the message shown) when
    // there is nothing to draw.
    bool loadGraph();
    // The one open window, or nullptr.
    static ReportGraphWindow* instance();
    // Which window of this session this is, from 1: a rebuilt report is a new window, whatever
    // memory it happens to take.
    quint64 windowNumber() const { return m_windowNumber; }

    Report_Graph_View& view() { return m_view; }
    const GraphData& data() const { return m_data; }
    const GraphStats& stats() const { return m_stats; }
    PlotWidget* plot() const { return m_plot; }
    // The plot's header (statistics legend, model name) at the plot's present size; the
    // readings lie below it.
    PlotHeader plotHeaderNow() const;
    QTableWidget* table() const { return m_table; }

    // Operations of the window used by the main window and the menus.
    void recalculateStats();
    // Takes the display settings again from App_Config (trace colour, reading markers) and
    // redraws.
    void applyDisplaySettings();
    // The value-axis popup of the main window (axis dialog, markers, unzoom, trace colour).
    void showValueAxisPopup(const QPoint& globalPos);
    void unzoom();                       // Redraw_Report_Graph
    void clearSnapPointsAndRedraw();
    void showAxisDialog();
    void showLoggerInformation();
    void fillTable(const serial::ReadingsTable& table);
    PageInputs pageInputs() const;
    // The graph with both axes, as pictures of it show it (clipboard, e-mail, files).
    void paintGraphPicture(QPainter& painter, const QSize& size) const;
    // The size of the graph area on screen.
    QSize graphPictureSize() const;
    bool fullView() const { return m_view.X_Full_Range && m_view.Y_Full_Range; }
    bool paintSuspended() const { return m_closing; }
    // True for 2 s after the graph loaded: the plot ignores the mouse meanwhile.
    bool justOpened() const;
    // A download not yet saved asks before closing.
    void setDataSaved(bool saved) { m_dataSaved = saved; }
    bool tableSelected() const { return m_tableSelected; }
    // The data-security page (Display_Logger_Information).
    void displayLoggerInformation();
    // After "Save File": the security labels as the save reports them.
    void showDataSecurity(const QString& securityText, const QString& methodText, const QColor& colour);
    QLabel* securityLabel() const { return m_security; }
    QLabel* securityMethodLabel() const { return m_securityMethod; }
    QTabWidget* strip() const { return m_strip; }

    void zoomTo(const QRect& rect);
    void clickAt(int x, bool shift);
    void updateReadout(int x, int y);
    void refreshAll();

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The mark of a table row chosen for printing, held by the row's cells in the table's
    // model (true); the blue text only shows it.
    static constexpr int kPrintMarkRole = Qt::UserRole + 1;
    // Marks the rows between two table rows for printing, or unmarks them where marked.
    void markTableRows(int from, int to);
    // Whether a table row (from 0) is marked for printing.
    bool tableRowMarked(int row) const;

private:
    void updateLabels();
    void snapFromTable(int row);
    void storeGraphFraction();
    // Columns as wide as their texts, and the table at least as wide as its columns (up to
    // two thirds of the window): a first view shows the values, not a sliver of them.
    void widenTableToContents();
    void updateUnzoomCommands();

    const quint64 m_windowNumber;
    Report_Graph_View m_view;
    GraphData m_data;
    GraphStats m_stats;
    PlotWidget* m_plot = nullptr;
    AxisWidget* m_axisX = nullptr;
    AxisWidget* m_axisY = nullptr;
    QTabWidget* m_strip = nullptr;
    QSplitter* m_splitter = nullptr;
    QSplitter* m_vertical = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_cursorText = nullptr;
    QLabel* m_security = nullptr;
    QLabel* m_securityMethod = nullptr;
    QLabel *m_highest = nullptr, *m_lowest = nullptr, *m_mean = nullptr, *m_range = nullptr;
    QLabel *m_yLarge = nullptr, *m_ySmall = nullptr, *m_xLarge = nullptr, *m_xSmall = nullptr;
    QLabel *m_p1Value = nullptr, *m_p1Time = nullptr, *m_p2Value = nullptr, *m_p2Time = nullptr,
           *m_dValue = nullptr, *m_dTime = nullptr;
    bool m_dataSaved = false;
    bool m_closing = false;
    qint64 m_loadTimeMs = 0;   // from the accepted close on, the painters paint nothing
    bool m_tableSelected = false;
    int m_dragStartRow = -1;
};

// frmYaxis_Change: the four boxes of the axis dialog. Each box is checked as the user leaves
// it for another: a refused entry is restored (a text that is no number, or a number beyond
// the window's range, stays as typed) and the focus goes where the user sent it; OK checks all
// four again and puts the focus in the first refused.
class AxisDialog : public QDialog {
    Q_OBJECT
public:
    AxisDialog(ReportGraphWindow* owner);
    QLineEdit *start, *end, *maximum, *minimum;
    QLabel* lblUnits[2];       // beside the maximum and the minimum
    QPushButton* cmdCancel = nullptr;
    void accept() override;
    // The check of a box being left: false (after the warning, with the box restored, and
    // focused again when focusOnRefusal) when refused.
    bool leaveBox(QLineEdit* box, bool focusOnRefusal = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReportGraphWindow* m_owner;
    AxisLoaded m_loaded;
    bool m_checking = false;
};

// The texts the window takes in the current language, by control name.
std::vector<FormText> reportGraphFormTexts();

// Opens the report graph for TAG_SETUP and Tag_Readings (the decoders' entry point).
// Returns the window, or nullptr when the readings cannot be drawn.
ReportGraphWindow* Show_Report_Graph(QWidget* parent = nullptr);
// frmAnalysis behind the decoders' analysis progress (registered by registerReportGraph).
serial::AnalysisProgressView& analysisWindowProgress();
// Registers the window with the serial decoders' seam and the main window's hooks
// (unzoom, print, table-selected, full view), and returns the main window's menu items the
// report graph carries out (logger information, manual axis).
MenuCommandList registerReportGraph();

} // namespace kalvix::reportgraph
