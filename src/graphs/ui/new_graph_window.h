// The multi-channel graph window: the bar, column tree, plot and readings table of one data set.
#pragma once

#include "datafiles/save_file.h"
#include "graphs/cursors/graph_cursors.h"
#include "graphs/graph_button_bar.h"
#include "graphs/new_graph_document.h"
#include "graphs/ui/graph_bar_widget.h"
#include "shell/menu_commands.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QSplitter;
class QStackedWidget;
class QModelIndex;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalvix::chart {
class PlotWidget;
}

namespace kalvix::graphs {

class ReadingsTableModel;

// frmNewGraph: the multi-channel graph of item 1 of Logger_Collection. The button bar down the
// left, the column tree above the plot (a splitter between them) and the reading table that
// takes the plot's place when shown. What it shows lives in document(); the window lays it out
// and turns clicks into calls there.
class NewGraphWindow : public QWidget, public MultiChannelGraphWindow {
    Q_OBJECT
public:
    explicit NewGraphWindow(QWidget* parent = nullptr);
    ~NewGraphWindow() override;

    // The load steps; false when the data could not be loaded (Graph_Load_Failed is set).
    bool loadGraph();
    static NewGraphWindow* instance();

    NewGraphDocument& document() { return m_doc; }
    chart::PlotWidget* plot() const { return m_plot; }
    QTreeWidget* tree() const { return m_tree; }
    QTableView* table() const { return m_table; }
    ReadingsTableModel& tableModel() const { return *m_tableModel; }
    // The cursors T1 and T2, the values under the mouse and the table under the plot.
    GraphCursors& cursors() { return m_cursors; }
    const ButtonBar& buttonBar() const { return m_bar; }
    // The button of bar item k (from 1), nullptr when there is none.
    QToolButton* barButton(int item) const;

    bool GraphIsZoomed = false;
    bool tableShown() const { return m_tableShown; }
    void setTableShown(bool shown);

    // Carries out a bar command (the click of its item), then redraws the annotations and the
    // cursor table.
    void runCommand(GraphCommand command, int channel = 0);
    // The date search of the readings table: the row of a date the user enters.
    void dateSearch();
    // Commands this window leaves to other parts of the program: return true when handled.
    using CommandHandler = std::function<bool(NewGraphWindow&, GraphCommand, int channel)>;
    static void setCommandHandler(CommandHandler handler);
    // The action of one command, in place of the window's own (nullptr: the window's own).
    // Registering again replaces the earlier action.
    using CommandAction = std::function<void(NewGraphWindow&, int channel)>;
    static void setCommandAction(GraphCommand command, CommandAction action);
    // What other parts of the program do once a window has loaded its data set, by owner name;
    // registering again under the same owner replaces it (nullptr removes it).
    using LoadedAction = std::function<void(NewGraphWindow&)>;
    static void setLoadedAction(const QString& owner, LoadedAction action);

    // A bar item (from 1) to change, then updateBarItem to show the change.
    ButtonBarItem& barItem(int item) { return m_bar.items.at(std::size_t(item - 1)); }
    void updateBarItem(int item) { m_barView->applyItem(item); }
    // Set_Visible_Traces with its effect on the alarm and channel items, then a redraw.
    void setVisibleTraces();
    // The graph's context menu (a mouse button down on the plot).
    void graphContextMenu(Qt::MouseButton button, QPoint globalPos);

    // The trace colour of a channel (the colour picker's choice); white is refused (false).
    bool setTraceColour(int channel, const QColor& colour);
    // One step of the alarm-row flashing; returns the interval to the next step.
    int flashAlarmRows();

    // Writes the document's tree rows into the tree again (after a recalculation).
    void refreshTree();
    // Applies the plot's settings and redraws.
    void redraw();
    // Closes without the closing steps (a failed load).
    void discard();
    // Whether closing would ask to save the download first.
    bool unsaved() const { return m_unsaved; }
    // The comments, lines or sub-title of a download stored in a data file were changed: until
    // they are saved back, closing asks first. Called while this graph is the current one, so
    // the data file and title it keeps are its own.
    void annotationsEdited();
    bool annotationsUnsaved() const { return m_annotationsUnsaved; }

    // The window's words in the interface language now chosen (a change in the options): bar,
    // tree, table, titles and labels; zoom, hidden channels, cursors and annotations stay.
    void followLanguage(int languageOffset);

    // MultiChannelGraphWindow
    const multichannel::GraphReadingsSource& graphReadings() const override { return m_doc; }
    void showSavedState(const QString& saveChangesCaption) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Items of the bar.
    static constexpr int kSaveItem = 2;
    static constexpr int kAlarmItem = 14;

    void buildBar();
    void setupTreeColumns();
    void applyAlarmItem(const AlarmItemState& s);
    void applyVisibleTraces(const VisibleTracesOutcome& o);
    void channelRowDoubleClicked(QTreeWidgetItem* item);
    bool runOwnCommand(GraphCommand command, int channel);
    void loadTable();
    // The plot's zoom, cursor and mouse signals to their handlers (new_graph_cursor_handlers.cpp).
    void connectPlotHandlers();
    void onZoomed();
    void onUnzoomed();
    void pointerMoved(QPointF pos);
    void cursorReleased(int line);
    void saveCommand();
    void releaseManualScales();
    void showTextViewer(const QString& title, const QString& text);
    // The question before closing over unsaved annotations; false: the window stays.
    bool askToSaveAnnotations();
    bool saveEditedAnnotations();

    chart::PlotWidget* m_plot = nullptr;
    NewGraphDocument m_doc;
    ButtonBar m_bar;
    GraphBarWidget* m_barView = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableView* m_table = nullptr;
    ReadingsTableModel* m_tableModel = nullptr;
    GraphCursors m_cursors{m_doc};
    QStackedWidget* m_stack = nullptr;
    QSplitter* m_splitter = nullptr;
    QTimer m_flashTimer;
    bool m_flashPhase = false;
    bool m_tableShown = false;
    bool m_discarding = false;
    // A download not yet saved: closing asks first. Kept by the window, since the program's
    // flags describe whatever data set is current.
    bool m_unsaved = false;
    // Changed annotations of a stored download, with the file and title they belong to.
    bool m_annotationsUnsaved = false;
    QString m_annotationFile;
    QString m_annotationTitle;
    // The language the window's words were made in.
    int m_textsLanguage = 0;
};

// Opens the multi-channel graph for item 1 of Logger_Collection and element 0 of Trace_Data
// (Open Record, the button, Mk3 and network downloads). False when loading failed: the window
// is closed again and Logger_Collection and Trace_Data are emptied.
bool Show_New_Graph();

// Installs the window behind the program's seams (Open Record, the shell's hooks) and returns
// the menu items it carries out.
MenuCommandList registerNewGraph();

} // namespace kalvix::graphs
