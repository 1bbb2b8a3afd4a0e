// The overlay graph window: every data set of the collection on one plot, with their grid.
#pragma once

#include "graphs/overlay/overlay_document.h"
#include "shell/menu_commands.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGroupBox;
class QPlainTextEdit;
class QRadioButton;
class QScrollBar;
class QSplitter;
class QTableWidget;
class QToolButton;
class QPushButton;

namespace kalvix::chart {
class PlotWidget;
}

namespace kalvix::graphs {

class GraphBarWidget;

// frmOverlayGraph: every data set of Logger_Collection on one plot. The button bar and its
// notes down the left; the logger grid (with the time-shift panel under it) above the plot,
// a splitter between them. What it shows lives in document().
class OverlayGraphWindow : public QWidget {
    Q_OBJECT
public:
    explicit OverlayGraphWindow(QWidget* parent = nullptr);
    ~OverlayGraphWindow() override;

    // Loads Logger_Collection and Trace_Data (emptied) onto the plot.
    void loadGraph();
    static OverlayGraphWindow* instance();

    OverlayDocument& document() { return m_doc; }
    chart::PlotWidget* plot() const { return m_plot; }
    QTableWidget* grid() const { return m_grid; }
    QGroupBox* shiftPanel() const { return m_panel; }
    QScrollBar* shiftBar() const { return m_scroll; }
    QRadioButton* unitOption(ShiftUnit unit) const { return m_units.at(std::size_t(unit)); }
    QToolButton* barButton(int item) const;

    // A bar item's click: the panel closes, then the command runs.
    void runCommand(GraphCommand command);
    // What a bar command leaves to the rest of the program (printing, exports): true when handled.
    using CommandAction = std::function<void(OverlayGraphWindow&)>;
    static void setCommandAction(GraphCommand command, CommandAction action);

    // A click on a grid cell: the file of that row is selected and the panel opens on minutes.
    void cellClicked(int row, int col);
    // The values of every channel at a time on the plot.
    void showValuesAt(double day);
    // The graph's main title or subtitle from an input box (Cancel keeps it).
    void askTitle(bool subtitle);

    // Writes the document's grid into the table again.
    void refreshGrid();

private:
    // Lays the window out at its current size now, not at the next event.
    void settleLayout();
    void buildBar();
    void unitChosen(ShiftUnit unit);
    void barMoved(int value);
    void resetShift();
    void closePanel();
    void channelColour(int row, int col);

    chart::PlotWidget* m_plot = nullptr;
    OverlayDocument m_doc;
    GraphBarWidget* m_barView = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    QTableWidget* m_grid = nullptr;
    QGroupBox* m_panel = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::vector<QRadioButton*> m_units;
    QPushButton* m_reset = nullptr;
    QPushButton* m_close = nullptr;
    QSplitter* m_splitter = nullptr;
    ShiftUnit m_unit = ShiftUnit::Seconds;
    // Set while the panel's controls are changed from code, so their handlers stay still.
    bool m_shiftBusy = false;
};

// Opens the overlay window over every data set of Logger_Collection (Open Record of several
// multi-channel records). A window already open is closed first.
bool Show_Overlay_Graph();

// Installs the window behind the program's seams (Open Record) and returns the menu items it
// carries out (the title items of its pop-up).
MenuCommandList registerOverlayGraph();

} // namespace kalvix::graphs

namespace kalvix {
class MainWindow;
}

namespace kalvix::graphs {
// The overlay graph as the picture exports see it, and its Export command (the main window's
// export popup without the table and e-mail entries).
void connectOverlayGraphExports(MainWindow& mainWindow);
} // namespace kalvix::graphs
