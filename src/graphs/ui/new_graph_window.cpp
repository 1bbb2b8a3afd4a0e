// The multi-channel graph window: its layout, loading, bar commands and closing.
#include "graphs/graph_button_bar.h"
#include "graphs/ui/new_graph_window.h"

#include "datafiles/annotations/annotation_save.h"
#include "datafiles/records/open_records.h"
#include "graphs/channel_rows.h"
#include "graphs/graph_axes.h"
#include "graphs/graph_commands.h"
#include "graphs/table/graph_readings_table.h"
#include "graphs/ui/graph_bar_widget.h"
#include "graphs/ui/graph_loading_notice.h"
#include "graphs/ui/graph_window_commands.h"
#include "platform/clock.h"
#include "platform/date_forms.h"
#include "platform/profile/ini_file.h"
#include "platform/prompt.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_hooks.h"
#include "shell/log.h"
#include "shell/msgbox.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/helpers/date_texts.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <map>

namespace kalvix::graphs {

namespace {

// The window that last began a load. loadGraph sets it; closing, discarding and destroying clear
// it, each only when it still points to the window concerned, so an older window cannot unregister
// a newer one.
NewGraphWindow* g_window = nullptr;
NewGraphWindow::CommandHandler& commandHandler()
{
    static NewGraphWindow::CommandHandler handler;
    return handler;
}

const QString kTree = QStringLiteral("GRAPH_TREE");

MainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            return frame;
    return nullptr;
}

} // namespace

// m_doc works directly on the plot's model, so the plot must be constructed before it; the
// members' order of declaration decides that, not this list. The constructor only builds and
// connects the widgets: data arrives with loadGraph.
NewGraphWindow::NewGraphWindow(QWidget* parent) : QWidget(parent), m_plot(new chart::PlotWidget), m_doc(m_plot->model())
{
    setObjectName(QStringLiteral("frmNewGraph"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Language_Text_Or("MULTI_GRAPH", "CAPTION", "Multi-channel graph"));
    m_plot->setObjectName(QStringLiteral("Pesgo1"));

    m_barView = new GraphBarWidget;
    connect(m_barView, &GraphBarWidget::itemClicked, this, [this](int item) {
        const ButtonBarItem& it = m_bar.items[std::size_t(item - 1)];
        // Any use of the bar acknowledges the last zoom.
        m_plot->model().setZoomAcknowledged(true);
        runCommand(it.command, it.channel);
    });

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("vbalColumnTreeView1"));
    m_tree->setColumnCount(kTreeColumnCount);
    m_tree->setFont(QFont(QStringLiteral("Arial Narrow"), 8));
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("MSFlexGrid1"));
    // The table is the model's parent and deletes it; the window's own pointer is only for access.
    m_tableModel = new ReadingsTableModel(m_table);
    m_table->setModel(m_tableModel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_table, &QTableView::doubleClicked, this, [this] { dateSearch(); });
    // The right button offers Copy of the selected cells (the main window's table popup).
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](QPoint at) {
        if (MainWindow* frame = mainWindow())
            if (QMenu* menu = frame->popupMenu(QStringLiteral("mnuPopShowCopy")))
                menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    m_stack = new QStackedWidget;
    m_stack->addWidget(m_plot);
    m_stack->addWidget(m_table);
    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("Split"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_stack);
    m_splitter->setHandleWidth(5);
    // The band starts at a quarter of the height.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_barView);
    layout->addWidget(m_splitter, 1);

    connectPlotHandlers();
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { channelRowDoubleClicked(item); });
    // The last column takes the rest of the width.
    m_tree->header()->setStretchLastSection(true);
    // Needed for the calculation column, which setupTreeColumns narrows to one pixel while the
    // calculation is off.
    m_tree->header()->setMinimumSectionSize(1);
    // The band between tree and plot stays between 10 % and 90 % of the height.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        const int h = m_splitter->height();
        if (h <= 0)
            return;
        // At a height of 600 the limits are 60 and 540: a handle dragged to 30 gives the sizes 60
        // and 540, one dragged to 570 gives 540 and 60.
        if (pos < h / 10 || pos > h * 9 / 10)
            m_splitter->setSizes({std::clamp(pos, h / 10, h * 9 / 10), h - std::clamp(pos, h / 10, h * 9 / 10)});
    });
    m_flashTimer.setSingleShot(true);
    // The timer fires once and is started again with the interval flashAlarmRows returns, because
    // the two phases of the flash last differently long.
    connect(&m_flashTimer, &QTimer::timeout, this, [this] { m_flashTimer.start(flashAlarmRows()); });
}

NewGraphWindow::~NewGraphWindow()
{
    // closeEvent and discard normally unregister the window before this; the check covers a window
    // destroyed without either. The shared pointer is cleared only if it still names this window.
    if (g_window == this) {
        g_window = nullptr;
        if (multiChannelGraphWindow() == this)
            setMultiChannelGraphWindow(nullptr);
    }
}

NewGraphWindow* NewGraphWindow::instance() { return g_window; }

void NewGraphWindow::setCommandHandler(CommandHandler handler) { commandHandler() = std::move(handler); }

namespace {
std::map<GraphCommand, NewGraphWindow::CommandAction>& commandActions()
{
    static std::map<GraphCommand, NewGraphWindow::CommandAction> actions;
    return actions;
}
} // namespace

// An empty action removes the entry, so an entry found by runCommand can be called without a
// further test and the command falls back to the general handler.
void NewGraphWindow::setCommandAction(GraphCommand command, CommandAction action)
{
    if (action)
        commandActions()[command] = std::move(action);
    else
        commandActions().erase(command);
}

namespace {
std::map<QString, NewGraphWindow::LoadedAction>& loadedActions()
{
    static std::map<QString, NewGraphWindow::LoadedAction> actions;
    return actions;
}
} // namespace

// One action per owner: setting it again replaces the earlier one instead of running both after a
// load. The actions run in the order of the owner names, as the map sorts them.
void NewGraphWindow::setLoadedAction(const QString& owner, LoadedAction action)
{
    if (action)
        loadedActions()[owner] = std::move(action);
    else
        loadedActions().erase(owner);
}

// The document decides which traces show and what that means for the alarm button; the bar takes
// over that outcome before the plot is applied.
void NewGraphWindow::setVisibleTraces()
{
    applyVisibleTraces(m_doc.setVisibleTraces());
    m_plot->apply();
}

// The menu belongs to the main window, so its items are set for this graph each time just before
// it pops up. Commands that act on existing comments or lines are on only when there are some.
void NewGraphWindow::graphContextMenu(Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::RightButton)
        return;
    CommandHost* host = commandHost();
    // Without a command host no item states are sent, but the menu may still appear.
    auto set = [host](const char* item, bool on) {
        if (host)
            host->applyCommand(CommandSetting{QLatin1String(item), on, std::nullopt});
    };
    const bool annotations = m_doc.annotationsEnabled;
    const bool comments = annotations && m_doc.Count_Comments() > 0;
    set("mnuCommentSettings", annotations);
    set("mnuGraphSubTitle", annotations);
    set("mnuEditComment", comments);
    set("mnuClearAllComments", comments);
    // The test for a data set comes first because the second operand dereferences it; with no data
    // set all three line commands are off.
    const bool lines = m_doc.dataSet() && dbSupportsHorizontalLines(*m_doc.dataSet());
    const bool anyLine = lines && m_doc.Any_Horizontal_Line_Shown();
    set("mnuAddHorzLine", lines);
    set("mnuEditHorzLine", anyLine);
    set("mnuClearHorzLine", anyLine);
    if (MainWindow* frame = mainWindow())
        if (QMenu* menu = frame->popupMenu(QStringLiteral("mnuPopGraphComment")))
            menu->popup(globalPos);
}

QToolButton* NewGraphWindow::barButton(int item) const { return m_barView->button(item); }

void NewGraphWindow::setupTreeColumns()
{
    const LanguageTexts texts = currentLanguageTexts();
    const App_Config& c = appConfig();
    // This word stands in the calculation column's header while the calculation is off; the column
    // is then one pixel wide, so it is not readable.
    QString calc = QStringLiteral("cows");
    if (c.Calc_Enabled) {
        static const char* keys[] = {"F0_VALUE", "PU_VALUE", "A0_VALUE", "CUSTOM_VALUE"};
        // Calculation types above 3 share the last key: type 5 is limited to 3 and takes
        // CUSTOM_VALUE.
        calc = texts(QStringLiteral("GRAPH_CALC"), QLatin1String(keys[std::min<int>(c.Calc_Type, 3)])).trimmed();
    }
    const QStringList headers = {texts(kTree, QStringLiteral("MAIN")),
                                 texts(kTree, QStringLiteral("DESCRIPTION")).trimmed(),
                                 texts(kTree, QStringLiteral("INPUT_TYPE")).trimmed(),
                                 texts(kTree, QStringLiteral("CURSOR")).trimmed(),
                                 texts(kTree, QStringLiteral("MAX")).trimmed(),
                                 texts(kTree, QStringLiteral("MIN")).trimmed(),
                                 texts(kTree, QStringLiteral("MEAN")).trimmed(),
                                 texts(kTree, QStringLiteral("DEVIATION")).trimmed(),
                                 texts(kTree, QStringLiteral("MKT")).trimmed(),
                                 calc,
                                 texts(kTree, QStringLiteral("ALARM")).trimmed()};
    m_tree->setHeaderLabels(headers);
    const QFontMetrics fm(m_tree->font());
    // Column widths are given as a number of blanks in the tree's own font, so they follow the
    // font's size.
    auto blanks = [&fm](int n) { return fm.horizontalAdvance(QString(n, QLatin1Char(' '))); };
    m_tree->setColumnWidth(kColText, blanks(75));
    m_tree->setColumnWidth(kColDescription, fm.horizontalAdvance(headers[1]) + blanks(13));
    m_tree->setColumnWidth(kColInputType, fm.horizontalAdvance(headers[2]) + blanks(16));
    m_tree->setColumnWidth(kColCursor, blanks(16));
    for (int col = kColMax; col <= kColAlarm; ++col)
        m_tree->setColumnWidth(col, blanks(15));
    // This stands after the loop above, which gives the calculation column a normal width too; the
    // loop below leaves it out for the same reason.
    if (!c.Calc_Enabled)
        m_tree->setColumnWidth(kColCalculation, 1);
    // The columns are wider than blanks suggest in a proportional font: at least the header.
    for (int col = kColDescription; col < kTreeColumnCount; ++col)
        if (col != kColCalculation || c.Calc_Enabled)
            m_tree->setColumnWidth(col, std::max(m_tree->columnWidth(col), fm.horizontalAdvance(headers[col]) + 12));
}

// Builds the bar from the current language, settings and data set. loadGraph calls it after a
// failed load as well, so it has to work without a data set.
void NewGraphWindow::buildBar()
{
    bool showAlarm = true;
    std::optional<int> type;
    if (DataSet* ds = m_doc.dataSet())
        type = loggerType(*ds);
    // An empty collection stands in for the channels when there is no data set. It is static, so a
    // reference to it stays valid after this call.
    static const KeyedCollection<Graph_Information> none;
    m_bar = newGraphButtonBar(currentLanguageTexts(), Line_Thickness_Setting(),
                              m_doc.dataSet() ? graphInfo(*m_doc.dataSet()) : none, type, &showAlarm);
    // The bar's builder reports through its last argument whether alarm levels are shown, and the
    // document takes that over, so button and plot start out alike.
    m_doc.showAlarm = showAlarm;
    // The widget keeps the address of m_bar. Rebuilding assigns to the same member, so the address
    // stays the same, but the buttons are made anew and pointers to the old ones are dead.
    m_barView->setBar(m_bar, true);
}

// Only the fields that hold a value are applied; the others leave the button as it is. Caption and
// icon go through the bar's item, so a later applyItem shows them again, while the enabled state
// and tool tip are set on the button alone.
void NewGraphWindow::applyAlarmItem(const AlarmItemState& s)
{
    // Guards the direct index below: before the bar is built there are no items, and the call does
    // nothing.
    if (m_bar.items.size() < std::size_t(kAlarmItem))
        return;
    ButtonBarItem& it = m_bar.items[kAlarmItem - 1];
    if (s.caption)
        it.caption = *s.caption;
    if (s.icon)
        it.icon = *s.icon;
    m_barView->applyItem(kAlarmItem);
    if (s.enabled)
        barButton(kAlarmItem)->setEnabled(*s.enabled);
    if (s.toolTip)
        barButton(kAlarmItem)->setToolTip(*s.toolTip);
}

void NewGraphWindow::applyVisibleTraces(const VisibleTracesOutcome& o)
{
    applyAlarmItem(o.alarmItem);
    // In the fallback case the buttons of channels 1 to 9 are put back to their "not hidden"
    // caption and icon, and each is visible only if its channel is marked for the graph.
    if (o.fallback && m_doc.dataSet()) {
        const LanguageTexts texts = currentLanguageTexts();
        const auto& channels = graphInfo(*m_doc.dataSet());
        for (int n = 1; n <= channels.count() && n <= 9; ++n) {
            // Item numbers start at 1, so 0 means the bar has no button for this channel and the
            // loop goes on with the next.
            const int item = m_bar.itemNumber(GraphCommand::Channel, n);
            if (item == 0)
                continue;
            ButtonBarItem& it = m_bar.items[std::size_t(item - 1)];
            it.caption = channelButtonCaption(texts, n, false);
            it.icon = 14;
            it.visible = channels.item(n).ShowOnGraph;
            m_barView->applyItem(item);
        }
    }
}

// Creates the tree items only when the tree is empty and otherwise updates their texts in place,
// which keeps the selection and the expanded rows. A change in the number or order of rows
// therefore needs the tree cleared first, as followLanguage does.
void NewGraphWindow::refreshTree()
{
    const auto& rows = m_doc.treeRows();
    if (m_tree->topLevelItemCount() == 0) {
        QHash<QString, QTreeWidgetItem*> byKey;
        for (const TreeRow& r : rows) {
            // A parent row has to come before its children in the list: a key not met yet gives
            // nullptr, and the row then becomes a top-level item.
            QTreeWidgetItem* parent = byKey.value(r.parentKey);
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setData(0, Qt::UserRole, r.key);
            byKey.insert(r.key, item);
        }
        m_tree->expandAll();
    }
    // The iterator walks the tree depth first, parent before children, and rows are matched to
    // items by position alone. The document must list its rows in that same order or texts would
    // land on the wrong items.
    QTreeWidgetItemIterator it(m_tree);
    for (const TreeRow& r : rows) {
        if (!*it)
            break;
        QTreeWidgetItem* item = *it;
        for (int c = 0; c < kTreeColumnCount && c < r.columns.size(); ++c)
            item->setText(c, r.columns[c]);
        if (r.colour.isValid())
            for (int c = 0; c < kTreeColumnCount; ++c)
                item->setForeground(c, r.colour);
        ++it;
    }
    // A channel's description, input type, numbers and alarm text are never cut short (the
    // calculation column stays hidden while the calculation is off).
    const QFontMetrics fm(m_tree->font());
    for (int c = kColDescription; c < kTreeColumnCount; ++c) {
        if (c == kColCalculation && !appConfig().Calc_Enabled)
            continue;
        int widest = 0;
        // Rows with channel 0 do not count here, so their texts cannot widen the number columns.
        for (const TreeRow& r : rows)
            if (r.channel != 0 && c < r.columns.size())
                widest = std::max(widest, fm.horizontalAdvance(r.columns[c]) + 12);
        // Columns only grow: a width the user enlarged, or one needed by an earlier, longer text,
        // is not taken back.
        if (widest > m_tree->columnWidth(c))
            m_tree->setColumnWidth(c, widest);
    }
}

void NewGraphWindow::redraw() { m_plot->apply(); }

// Loads the first data set and the first trace record into the document, then fills bar, table,
// tree and plot from it. The bar is rebuilt before the result is tested, so the steps after a
// success can rely on its buttons. On failure the shared data is released and false is returned;
// removing the window is left to the caller.
bool NewGraphWindow::loadGraph()
{
    m_tableShown = false;
    GraphIsZoomed = false;
    LoggerCollection& collection = Logger_Collection();
    // Sets are removed from the end until one is left, since only the first is loaded below.
    while (collection.count() > 1)
        collection.remove(collection.count());
    // Lives until the function returns, so the loading window is closed on the failure path as
    // well.
    const GraphLoadingNotice loading;
    m_table->setVisible(true);
    setupTreeColumns();
    m_plot->model().reset();
    m_textsLanguage = currentLanguageOffset();
    // The window is registered before the load is known to succeed; Show_New_Graph takes that back
    // with discard when it fails.
    g_window = this;
    setMultiChannelGraphWindow(this);
    const QString dll = appConfig().Graph_Language_Dll.trimmed();
    Write_Log(dll.isEmpty() ? QStringLiteral("No language set for graph engine")
                            : QStringLiteral("graph engine set to:") + dll);

    LoadEnvironment env = LoadEnvironment::current();
    const int width = parentWidget() ? parentWidget()->width() : this->width();
    // Three classes by width: 699 gives 0, 700 and 899 give 1, and 900 gives 2. The parent's width
    // is used when there is one.
    env.widthClass = width < 700 ? 0 : width < 900 ? 1 : 2;
    bool ok = false;
    if (collection.count() >= 1 && !Trace_Data().empty()) {
        ok = m_doc.load(collection.shared(1), Trace_Data()[0], env);
    }
    // The bar and texts follow the data set (channel buttons, reader log).
    buildBar();
    Set_Main_Commands(objectName(), false, true);
    if (!ok) {
        // The title names the step that failed, in the interface language; the description is
        // the fault's own (a program error's text, for its maker).
        showProgramMessage(Language_Text_Or("MULTI_GRAPH", "LOAD_FAILED", "NewGraph - Load Data Info Graph"),
                           (m_doc.error().isEmpty() ? Language_Text_Or("MULTI_GRAPH", "NO_DATA_SET", "No data set") : m_doc.error())
                               + QStringLiteral("  -  0"),
                           PromptIcon::Exclamation);
        // Show_New_Graph reads this flag besides the return value, and resets it at its start.
        Graph_Load_Failed() = true;
        Reset_Trace_Data();
        Release_Logger_Collections();
        return false;
    }
    Reset_Trace_Data();
    // The graph's sub-title is the graph title (a network logger's location), which its
    // comments keep and the sub-title dialog offers.
    appConfig().Graph_Title = m_doc.environment().graphTitle;
    // Unsaved means downloaded and not yet saved; data read from a file never counts. closeEvent
    // and Show_New_Graph rely on this.
    m_unsaved = !appConfig().Data_From_File && !appConfig().Download_Saved;
    applyAlarmItem(m_doc.alarmItemAfterLoad());
    m_cursors.setSettings(CursorSettings::current());
    m_cursors.setTexts(currentLanguageTexts());
    // A loaded graph starts with Measure off, as its rebuilt bar shows.
    if (m_cursors.measureMode())
        m_cursors.endMeasure();
    // The table goes in before the final apply, and the tree after the document has its rows.
    loadTable();
    refreshTree();
    // A window not yet laid out can have a very small height, from which a division into quarters
    // would make no sense. At 800 the tree gets 200 and the plot 600.
    if (height() > 100)
        m_splitter->setSizes({height() / 4, height() - height() / 4});
    m_plot->apply();

    // The graph is up: its loading window does not stay behind the alarm summary.
    closeGraphLoadingWindow();
    const QString warning = m_doc.alarmWarningText();
    if (!warning.isEmpty()) {
        MessageRequest m;
        m.title = kAppTitle;
        m.text = warning;
        m.icon = PromptIcon::Information;
        prompts().message(m);
    }
    m_tree->setToolTip(currentLanguageTexts()(kTree, QStringLiteral("TOOLTIP")));
    // Starts the flashing; after this first interval each call of flashAlarmRows sets the next.
    m_flashTimer.start(333);
    // Back to the whole data; the rows already hold the whole range's statistics.
    m_plot->model().unzoom();
    m_plot->apply();

    const App_Config& c = appConfig();
    if (c.Data_From_File) {
        if (CommandHost* host = commandHost())
            host->applyCommand(CommandSetting{QStringLiteral("mnuSave_Graph_File"), false, std::nullopt});
        if (QToolButton* save = barButton(kSaveItem))
            save->setEnabled(false);
    }
    if (CommandHost* host = commandHost())
        host->applyCommand(CommandSetting{QStringLiteral("mnu_Export_File"), false, std::nullopt});
    // Run last, when the document, bar, table and plot are complete. An action must not remove its
    // own entry from the map, because this loop is still standing on it.
    for (const auto& [owner, action] : loadedActions())
        action(*this);
    return true;
}

void NewGraphWindow::setTableShown(bool shown)
{
    m_tableShown = shown;
    // The cast gives both branches a common pointer type, which the conditional operator needs.
    m_stack->setCurrentWidget(shown ? static_cast<QWidget*>(m_table) : m_plot);
}

// A command is offered first to the action set for it, then to the general handler, and only if
// that is missing or returns false to runOwnCommand. A command may close this window, so the
// refresh at the end is skipped when the window is neither registered nor visible any more.
void NewGraphWindow::runCommand(GraphCommand command, int channel)
{
    if (const auto it = commandActions().find(command); it != commandActions().end())
        it->second(*this, channel);
    else if (!(commandHandler() && commandHandler()(*this, command, channel)))
        runOwnCommand(command, channel);
    // Whatever the command: the annotations and the cursor table follow the new settings.
    if (g_window != this && !isVisible())
        return;
    m_cursors.buildTable(true);
    m_plot->apply();
}

bool NewGraphWindow::runOwnCommand(GraphCommand command, int channel)
{
    // The switches work on this copy of the flag. When it differs from the member afterwards,
    // setTableShown changes the stacked view and the member together.
    bool tableShown = m_tableShown;
    GraphSwitches switches{m_plot->model(), m_bar, currentLanguageTexts(), tableShown, m_cursors};
    std::optional<int> lineType;
    // The plain switches are handled in one place; a command that is not among them falls through
    // to the cases below.
    if (applyGraphSwitch(switches, command, &lineType)) {
        m_barView->applyAll();
        if (tableShown != m_tableShown)
            setTableShown(tableShown);
        if (lineType)
            Write_Ini_String(Main_Ini_Path(), QStringLiteral("MULTI_GRAPH"), QStringLiteral("LINE_THICKNESS"),
                             QString::number(*lineType));
        return true;
    }
    switch (command) {
    case GraphCommand::Unzoom:
        // With alarm levels on, setVisibleTraces sets up the traces again; with them off, the
        // alarm lines are hidden and the axes a zoom had fixed are released. Both happen before
        // the plot is unzoomed.
        if (m_doc.showAlarm) {
            setVisibleTraces();
        } else {
            m_doc.hideAlarmLines();
            releaseManualScales();
        }
        m_plot->unzoom();
        break;
    case GraphCommand::Save:
        saveCommand();
        break;
    case GraphCommand::StandardPrint: {
        // The page carries the legend; a print that did not happen (Cancel) leaves the legend
        // on screen as it was.
        const bool legendWas = m_plot->model().legendShown;
        m_plot->model().legendShown = true;
        if (const int item = m_bar.itemNumber(GraphCommand::ShowLegend)) {
            barItem(item).caption = currentLanguageTexts()(kGraphButtonBarSection, QStringLiteral("HIDE_LEGEND"));
            m_barView->applyItem(item);
        }
        // Also reached when printing failed, since printGraph returns false for that too. Going
        // through the ShowLegend command instead of setting the flag lets the bar's button follow.
        if (!printGraph(*this) && !legendWas)
            runOwnCommand(GraphCommand::ShowLegend, 0);
        break;
    }
    case GraphCommand::Export:
        exportMenu(*this);
        break;
    case GraphCommand::ReaderLog: {
        const int item = m_bar.itemNumber(GraphCommand::ReaderLog);
        DataSet* ds = m_doc.dataSet();
        if (!ds || !loggerTypeHasReaderLog(loggerType(*ds)))
            break;
        const KeyedCollection<ReaderLogClass>* log = std::visit(
            [](auto& d) -> const KeyedCollection<ReaderLogClass>* {
                // Decided at compile time for each logger type in the variant: a type without a
                // READERLOG member gives nullptr, which is treated below like an empty log.
                if constexpr (requires { d.READERLOG; })
                    return &d.READERLOG;
                else
                    return nullptr;
            },
            *ds);
        if (!log || log->count() == 0) {
            MessageRequest m;
            m.title = kAppTitle;
            m.text = Language_Text_Or("MULTI_GRAPH", "NO_READER_LOG", "No reader log available");
            m.icon = PromptIcon::Information;
            prompts().message(m);
            break;
        }
        if (QToolButton* b = barButton(item))
            b->setEnabled(true);
        showTextViewer(currentLanguageTexts()(kGraphButtonBarSection, QStringLiteral("READER_LOG")),
                       readerLogText(*log, [](double d) { return Local_Date_Text(d, true); }));
        break;
    }
    case GraphCommand::Manifest: {
        QString text = m_doc.dataSet() ? manifestText(*m_doc.dataSet()) : QString();
        // An empty manifest, or no data set at all, shows the "not set" text instead of an empty
        // window.
        if (text.isEmpty())
            text = currentLanguageTexts()(kGraphButtonBarSection, QStringLiteral("NOT_SET"));
        showTextViewer(currentLanguageTexts()(kGraphButtonBarSection, QStringLiteral("MANIFEST")), text);
        break;
    }
    case GraphCommand::Channel: {
        DataSet* ds = m_doc.dataSet();
        if (!ds)
            return false;
        Graph_Information* g = graphInfo(*ds).find(channelKey(channel));
        const int item = m_bar.itemNumber(GraphCommand::Channel, channel);
        if (!g || item == 0)
            return false;
        // The flag is flipped first because the caption and icon are made from it and
        // setVisibleTraces works on the channels afterwards. A channel just hidden gets icon 13,
        // one shown again icon 14.
        g->HIDE = !g->HIDE;
        ButtonBarItem& it = m_bar.items[std::size_t(item - 1)];
        it.caption = channelButtonCaption(currentLanguageTexts(), channel, g->HIDE);
        it.icon = g->HIDE ? 13 : 14;
        m_barView->applyItem(item);
        setVisibleTraces();
        break;
    }
    case GraphCommand::Alarm: {
        m_doc.showAlarm = !m_doc.showAlarm;
        const LanguageTexts texts = currentLanguageTexts();
        if (m_doc.showAlarm) {
            applyVisibleTraces(m_doc.setVisibleTraces());
            // The first field and the tool tip are left empty, so applyAlarmItem changes only the
            // caption and the icon. The caption names what the next click does: it offers hiding
            // while the levels are shown.
            applyAlarmItem({std::nullopt, texts(kGraphButtonBarSection, QStringLiteral("HIDE_ALARM_LEVEL")), 29});
        } else {
            m_doc.hideAlarmLines();
            releaseManualScales();
            applyAlarmItem({std::nullopt, texts(kGraphButtonBarSection, QStringLiteral("SHOW_ALARM_LEVEL")), 28});
        }
        // Stored as a user setting right away, whichever way the switch went.
        Save_User_Setting(kAppTitle, QStringLiteral("GRAPH"), QStringLiteral("SHOWALARM"),
                          m_doc.showAlarm ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        m_plot->unzoom();
        break;
    }
    default:
        return false;
    }
    return true;
}

void NewGraphWindow::releaseManualScales()
{
    // Axes held to a manual range (a zoom keeps its range that way) go back to their own:
    // 0 to 100 for relative humidity (wider where readings lie outside), automatic for
    // anything else.
    chart::PlotModel& m = m_plot->model();
    DataSet* ds = m_doc.dataSet();
    if (!ds)
        return;
    const auto& channels = graphInfo(*ds);
    for (int i = 1; i <= channels.count(); ++i) {
        const Graph_Information& g = channels.item(i);
        // YaxisIndex counts from 1 and the model's axes from 0: index 3 is axis 2, and index 0
        // gives -1, which the next test skips along with axes beyond the model's count.
        const int a = int(g.YaxisIndex) - 1;
        if (a < 0 || a >= m.axisCount() || m.axis(a).scale != chart::ScaleMode::Manual)
            continue;
        if (g.GraphScale == kScaleHumidity) {
            setHumidityAxisRange(m, a);
        } else {
            m.axis(a).scale = chart::ScaleMode::Automatic;
        }
    }
}

// The save button has three uses: saving changed annotations to the opened file, doing nothing but
// switching itself off when the data is already in a file, and saving a new download through the
// main action.
void NewGraphWindow::saveCommand()
{
    const LanguageTexts texts = currentLanguageTexts();
    const ButtonBarItem* item = m_bar.find(GraphCommand::Save);
    // The button's caption tells which of the uses applies, so it has to be compared in the
    // language the bar was last captioned in. Upper and lower case make no difference.
    const bool saveChanges =
        item && item->caption.toUpper() == texts(kGraphButtonBarSection, QStringLiteral("SAVE_CHANGES")).toUpper();
    App_Config& c = appConfig();
    if (saveChanges && c.Data_From_File) {
        // The comments' current places go with them.
        if (shellHooks().keepNewGraphCommentPositions)
            shellHooks().keepNewGraphCommentPositions();
        const ::kalvix::annotations::AnnotationSaveOutcome outcome = ::kalvix::annotations::Save_Changed_Annotations();
        if (outcome == ::kalvix::annotations::AnnotationSaveOutcome::Saved)
            m_annotationsUnsaved = false;
        // Saved, or nothing to save: the item rests until the next edit gives it back.
        if (outcome == ::kalvix::annotations::AnnotationSaveOutcome::Saved
            || outcome == ::kalvix::annotations::AnnotationSaveOutcome::NothingChanged) {
            ButtonBarItem& it = barItem(kSaveItem);
            it.caption = texts(kGraphButtonBarSection, QStringLiteral("SAVE"));
            it.icon = 15;
            m_barView->applyItem(kSaveItem);
            // applyItem sets caption, icon and visibility only, so the enabled state is changed on
            // the button itself.
            barButton(kSaveItem)->setEnabled(false);
        }
        return;
    }
    if (c.Download_Saved || c.Data_From_File) {
        if (QToolButton* b = barButton(kSaveItem))
            b->setEnabled(false);
        if (CommandHost* host = commandHost())
            host->applyCommand(CommandSetting{QStringLiteral("mnuSave_Graph_File"), false, std::nullopt});
        return;
    }
    Do_Main_Action(2);
}

void NewGraphWindow::showTextViewer(const QString& title, const QString& text)
{
    showGraphTextViewer(this, title, text);
}

void NewGraphWindow::loadTable()
{
    ReadingsTable table = readingsTableOf(m_doc, currentLanguageTexts(), currentReadingsLethality());
    // The model gets its table first, because the column count and the texts measured below come
    // from it.
    m_tableModel->setTable(std::move(table));
    const QFontMetrics fm(m_table->font());
    const int columns = m_tableModel->columnCount();
    if (columns > 0) {
        m_table->setColumnWidth(0, int(fm.horizontalAdvance(QStringLiteral("128000")) * 1.5));
        const QString sample = shortDateText(appClock().now().date()) +
                               QStringLiteral(" - 00:00:00");
        m_table->setColumnWidth(1, int(fm.horizontalAdvance(sample) * 1.2));
        // Each reading column as wide as its widest text: a large reading or total is never
        // cut to "6586000…".
        const ReadingsTable& t = m_tableModel->table();
        for (int c = 2; c < columns; ++c) {
            // The start width is the larger of a typical number and the column's heading; after
            // that only the rows the table names as widest are measured, which spares a pass over
            // all readings.
            int width = std::max(int(fm.horizontalAdvance(QStringLiteral("999.99")) * 1.8), fm.horizontalAdvance(t.heading(c)) + 12);
            for (int row : t.widestRows(c))
                width = std::max(width, fm.horizontalAdvance(t.cell(row, c)) + 2 * fm.averageCharWidth() + 12);
            m_table->setColumnWidth(c, width);
        }
    }
}

// Asks for a date and selects the matching row. It asks again until the text can be read as a date
// or the user gives up; an empty table ends it at once.
void NewGraphWindow::dateSearch()
{
    const ReadingsTable& t = m_tableModel->table();
    if (t.rowCount() == 0)
        return;
    const QModelIndex current = m_table->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    std::optional<double> day;
    while (!day) {
        InputRequest in;
        in.title = Language_Text_Or("MULTI_GRAPH", "SEARCH", "Search");
        in.prompt = Language_Text_Or("MULTI_GRAPH", "SEARCH_PROMPT", "Enter Date/Time");
        // The box opens with the date of the current row, or of the first row when none is
        // current.
        in.defaultText = t.cell(row, 1);
        const std::optional<QString> answer = prompts().input(in);
        if (!answer)
            return;   // the box's own Cancel
        day = parseSearchDate(*answer, QLocale());
        if (day)
            break;
        // A text that is no date: the user is told so, and may give up or try again.
        MessageRequest m;
        m.title = kAppTitle;
        m.text = searchDateNotReadText(*answer);
        m.buttons = PromptButtons::YesNo;
        m.icon = PromptIcon::Question;
        // The answers in the program's words too, not in those of the toolkit's translation
        // (which has none for some languages, or another country's).
        m.buttonLabels = {resTextOr(1630, "Yes"), resTextOr(1631, "No")};
        // Only No leads back to the input box; Yes and any other result end the search.
        if (prompts().message(m) != PromptResult::No)
            return;
    }
    const QVector<double>& x = m_plot->model().subset(0).x;
    // The search runs over the x values of the first subset, limited to the table's row count, and
    // gives the row at or after the wanted time.
    const int found = rowAtOrAfter(x, t.rowCount(), *day);
    m_table->selectRow(found);
    m_table->setCurrentIndex(m_tableModel->index(found, 0));
    // Leaves three rows of context above the hit: for row 10, row 7 is scrolled to the top.
    if (found > 2)
        m_table->scrollTo(m_tableModel->index(found - 3, 0), QAbstractItemView::PositionAtTop);
    m_table->setFocus();
}

int NewGraphWindow::flashAlarmRows()
{
    // An alarm row shows its trace colour for 100 ms every 2.1 s.
    m_flashPhase = !m_flashPhase;
    // The phase just entered decides both the colour below and how long it stays: white for 2000
    // ms, then the trace colour for 100 ms.
    const int next = m_flashPhase ? 2000 : 100;
    QTreeWidgetItemIterator it(m_tree);
    int index = 0;
    for (; *it; ++it, ++index) {
        QTreeWidgetItem* item = *it;
        // The first three items of the tree are never flashed, and neither is a row whose alarm
        // column is blank.
        if (index < 3 || item->text(kColAlarm).trimmed().isEmpty())
            continue;
        // The trace colour is read back from the text colour that refreshTree gave the row.
        const QColor own = item->foreground(0).color();
        for (int c = 0; c < kTreeColumnCount; ++c)
            item->setBackground(c, m_flashPhase ? QBrush(Qt::white) : QBrush(own));
    }
    return next;
}

// Only a row whose first column starts with the channel word and ends in a number opens the colour
// picker. If the word were "Channel", "Channel 4" would give 4, while "Channel" alone would be
// left out as not numeric.
void NewGraphWindow::channelRowDoubleClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString header = currentLanguageTexts()(kTree, QStringLiteral("CHANNELS"));
    const QString text = item->text(0).trimmed();
    if (!text.startsWith(header))
        return;
    bool numeric = false;
    const int channel = text.mid(header.size()).trimmed().toInt(&numeric);
    const int subset = m_doc.subsetOfChannel(channel);
    if (!numeric || subset < 0)
        return;
    m_tree->setCurrentItem(item);
    const QColor now = m_plot->model().subsetColour(subset);
    // The picker's answer may come after this window has gone; the guarded pointer is then null
    // and no trace is recoloured.
    QPointer<NewGraphWindow> self(this);
    // The picker handles colours as numbers in blue-green-red order, so they are converted on the
    // way in and out.
    Show_Colour_Picker(colourToBgr(now), quint32(appConfig().Trace_Color), [self, channel](quint32 bgr) {
        if (!Trace_Colour_Picked(bgr)) {
            showProgramMessage(kAppTitle, resText(1622), PromptIcon::Exclamation);
            return;
        }
        if (QWidget* report = Find_Loaded_Form(QStringLiteral("frmGraphRpt")))
            report->update();
        if (self)
            self->setTraceColour(channel, colourFromBgr(Picked_Colour()));
    });
}

// Returns false only for a colour that is refused. A channel without a trace gives true, as there
// is nothing to change.
bool NewGraphWindow::setTraceColour(int channel, const QColor& colour)
{
    // White would not show on the white plot.
    if (colour.rgb() == QColor(Qt::white).rgb())
        return false;
    const int subset = m_doc.subsetOfChannel(channel);
    if (subset < 0)
        return true;
    m_plot->model().setSubsetColour(subset, colour);
    // The row keeps its own copy of the colour, and refreshTree paints from that; without this
    // line the tree would stay in the old colour.
    if (TreeRow* row = m_doc.channelRow(channel))
        row->colour = colour;
    refreshTree();
    m_plot->apply();
    return true;
}

void NewGraphWindow::showSavedState(const QString& saveChangesCaption)
{
    if (m_bar.items.size() < std::size_t(kSaveItem))
        return;
    // The download is in its file: from now on the item saves its annotations alone, and it
    // offers that only while there are changes of them to save.
    ButtonBarItem& it = m_bar.items[kSaveItem - 1];
    m_unsaved = false;
    it.caption = m_annotationsUnsaved ? saveChangesCaption
                                      : currentLanguageTexts()(kGraphButtonBarSection, QStringLiteral("SAVE"));
    it.icon = 15;
    m_barView->applyItem(kSaveItem);
    // With no annotation changes pending the button rests, matching the plain caption chosen
    // above.
    barButton(kSaveItem)->setEnabled(m_annotationsUnsaved);
}

// Notes the file and title the changes belong to. By the time they are saved the program's
// settings may already describe another record, and saveEditedAnnotations puts these two back for
// the save.
void NewGraphWindow::annotationsEdited()
{
    const App_Config& c = appConfig();
    m_annotationsUnsaved = true;
    m_annotationFile = c.Opened_File_Path;
    m_annotationTitle = c.Graph_Title;
}

// True means the closing may go on: the user declined, or the save worked. Cancel, a closed box
// and a failed save give false, and closeEvent then keeps the window open.
bool NewGraphWindow::askToSaveAnnotations()
{
    MessageRequest m;
    m.title = kAppTitle;
    // A language file from before the question existed has no text for it.
    m.text = Language_Text_Or("GRAPH_COMMENTS", "UNSAVED_CHANGES",
                              "The comments, horizontal lines or sub-title of this graph have changed and are not saved. "
                              "Save the changes now?");
    m.buttons = PromptButtons::YesNoCancel;
    m.icon = PromptIcon::Question;
    switch (prompts().message(m)) {
    case PromptResult::No:
        return true;
    case PromptResult::Yes:
        return saveEditedAnnotations();
    default:
        return false;
    }
}

// Saves this graph's annotations through the shared save routine, which works on the program's own
// data set and settings. Those are swapped for this graph's, then put back.
bool NewGraphWindow::saveEditedAnnotations()
{
    DataSet* ds = m_doc.dataSet();
    if (!ds)
        return true;
    // The hook is called only while this is the registered graph.
    if (g_window == this && shellHooks().keepNewGraphCommentPositions)
        shellHooks().keepNewGraphCommentPositions();
    // The program's data set and flags may already be those of a record or download waiting to
    // replace this graph: the save sees this graph's own for its duration.
    App_Config& c = appConfig();
    // Everything replaced below is copied here first. No return may be added before the values are
    // put back, or the waiting record would be lost and the settings would describe the wrong
    // file.
    const LoggerCollection waiting = Logger_Collection();
    const QString path = c.Opened_File_Path;
    const QString title = c.Graph_Title;
    const bool fromFile = c.Data_From_File;
    const bool changed = c.Annotations_Changed;
    Logger_Collection().clear();
    Logger_Collection().add(*ds, QStringLiteral("graph"));
    c.Opened_File_Path = m_annotationFile;
    c.Graph_Title = m_annotationTitle;
    c.Data_From_File = true;
    // Set by force, so the save routine sees changes to save whatever the shared flag says at the
    // moment.
    c.Annotations_Changed = true;
    const bool saved = ::kalvix::annotations::Save_Changed_Annotations() == ::kalvix::annotations::AnnotationSaveOutcome::Saved;
    Logger_Collection() = waiting;
    c.Opened_File_Path = path;
    c.Graph_Title = title;
    c.Data_From_File = fromFile;
    c.Annotations_Changed = changed;
    if (saved)
        m_annotationsUnsaved = false;
    return saved;
}

// Removes the window without any question. The mark is set first, so a close event arriving before
// the deletion is accepted at once.
void NewGraphWindow::discard()
{
    m_discarding = true;
    m_flashTimer.stop();
    if (g_window == this) {
        g_window = nullptr;
        setMultiChannelGraphWindow(nullptr);
    }
    hide();
    // Inside the main window the graph sits in a sub-window; deleting that takes the graph along
    // as its child. deleteLater lets calls still running on this object finish first.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    (frame ? frame : static_cast<QWidget*>(this))->deleteLater();
}

void NewGraphWindow::closeEvent(QCloseEvent* event)
{
    if (m_discarding) {
        event->accept();
        return;
    }
    App_Config& c = appConfig();
    // The question is left out when this registered graph's download has been saved since loading.
    // The annotation question is asked only if this one is not.
    if (m_unsaved && !(g_window == this && c.Download_Saved)) {
        MessageRequest m;
        m.title = kAppTitle;
        m.text = resText(641) + QStringLiteral("\n\n") + resText(642);
        m.buttons = PromptButtons::YesNoCancel;
        m.icon = PromptIcon::Question;
        const PromptResult answer = prompts().message(m);
        if (answer == PromptResult::Cancel) {
            event->ignore();
            return;
        }
        // Only a result of -1 lets the closing go on; with any other the window stays open, so the
        // download is not lost.
        if (answer == PromptResult::Yes && Save_Logger_File() != -1) {
            event->ignore();
            return;
        }
    } else if (m_annotationsUnsaved && !askToSaveAnnotations()) {
        event->ignore();
        return;
    }
    event->accept();
    // Closed once: a second close on the way out (the main window's own unload of the graph)
    // neither asks again nor repeats the closing steps.
    m_discarding = true;
    m_flashTimer.stop();
    c.Annotations_Changed = false;
    m_doc.annotationsEnabled = false;
    if (g_window == this) {
        g_window = nullptr;
        setMultiChannelGraphWindow(nullptr);
        // The data set goes with its graph: the next record or download starts from nothing.
        Release_Logger_Collections();
    }
    // Undoes the call with the opposite flags that loadGraph made.
    Set_Main_Commands(objectName(), true, false);
}

// Opens a graph window for the last data set added, after closing the one on screen. False means
// there was nothing to show or the load failed; true is also returned when the user kept the old
// graph.
bool Show_New_Graph()
{
    Graph_Load_Failed() = false;
    if (Logger_Collection().isEmpty())
        return false;
    if (NewGraphWindow* old = g_window) {
        // The new data set (the last one added) waits while the graph on screen closes through
        // its own close handling, which may save it (with the program's flags as they were for
        // it) or be cancelled.
        LoggerCollection& sets = Logger_Collection();
        const QString key = sets.keyAt(sets.count());
        // Data set and readings are copied, not referenced, because closing the old graph releases
        // the shared collections.
        const DataSet incoming = sets.item(sets.count());
        const TraceRecord readings = Trace_Data().empty() ? TraceRecord::empty() : Trace_Data().back();
        sets.remove(sets.count());
        if (Trace_Data().size() > 1)
            Trace_Data().pop_back();
        App_Config& c = appConfig();
        const bool fromFile = c.Data_From_File;
        const bool saved = c.Download_Saved;
        // Both flags are set to match the old graph while it closes: false for an unsaved
        // download, so that its question is asked, and true otherwise.
        c.Data_From_File = !old->unsaved();
        c.Download_Saved = !old->unsaved();
        // Inside the main window the sub-window has to be closed, so that the frame goes together
        // with the graph.
        QWidget* frame = qobject_cast<QMdiSubWindow*>(old->parentWidget());
        const bool closed = frame ? frame->close() : old->close();
        if (!closed) {
            // The user kept the graph on screen: the new data set is not shown.
            return true;
        }
        c.Data_From_File = fromFile;
        c.Download_Saved = saved;
        Release_Logger_Collections();
        sets.add(incoming, key);
        // The list now holds the new readings alone, which matters because loadGraph reads the
        // first entry.
        Trace_Data() = {readings};
    }
    MainWindow* frame = mainWindow();
    auto* w = new NewGraphWindow;
    if (frame) {
        frame->addChildWindow(w);
        if (QWidget* sub = w->parentWidget())
            sub->showMaximized();
    } else {
        w->showMaximized();
    }
    // The window is placed and shown before loading, since loadGraph measures its height and its
    // parent's width. After a failure it is discarded and the shared data emptied, so the next
    // attempt starts clean.
    if (!w->loadGraph() || Graph_Load_Failed()) {
        w->discard();
        Logger_Collection().clear();
        Reset_Trace_Data();
        return false;
    }
    return true;
}

// Connects the graph to the shell through hooks. Each one looks at g_window when it is called, not
// now, so it does nothing while no graph is open.
MenuCommandList registerNewGraph()
{
    records::openRecordSeams().showMultiChannelGraph = [] { return Show_New_Graph(); };
    ShellHooks& hooks = shellHooks();
    hooks.undoNewGraphZoom = [] {
        if (g_window)
            g_window->plot()->unzoom();
    };
    hooks.releaseNewGraph = [] {
        // Empties the plot and unregisters the graph with the shell, but leaves the window and
        // g_window in place; closing the window clears the latter.
        if (g_window) {
            setMultiChannelGraphWindow(nullptr);
            g_window->plot()->model().reset();
        }
    };
    return {};
}

} // namespace kalvix::graphs
