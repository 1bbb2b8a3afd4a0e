// The overlay graph window: every data set on one plot, the logger grid and the time-shift panel.
#include "graphs/ui/overlay_graph_window.h"

#include "datafiles/records/open_records.h"
#include "graphs/ui/graph_bar_widget.h"
#include "graphs/ui/graph_loading_notice.h"
#include "graphs/ui/graph_window_commands.h"
#include "platform/prompt.h"
#include "platform/profile/ini_file.h"
#include "platform/ui/chart/plot_widget.h"
#include "shell/command_states.h"
#include "shell/config.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/main_window.h"
#include "shell/msgbox.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace kalvix::graphs {

namespace {

// The overlay window now open, or null. The constructor sets it as its last step and the
// destructor clears it.
OverlayGraphWindow* g_overlay = nullptr;
const QString kOverlaySection = QStringLiteral("OVERLAY_GRAPH");

// The static is created on the first call, so an action can be registered at any time. The actions
// belong to commands, not to a window, and so survive the overlay being closed and opened again.
std::map<GraphCommand, OverlayGraphWindow::CommandAction>& overlayCommandActions()
{
    static std::map<GraphCommand, OverlayGraphWindow::CommandAction> actions;
    return actions;
}

// Finds the main window by its type among the top-level widgets. The result can be null, so
// callers must test it.
MainWindow* mainFrame()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<MainWindow*>(w))
            return frame;
    return nullptr;
}

} // namespace

// m_doc is built from the plot's model, so m_plot has to exist first. The class declares m_plot
// before m_doc, and that order must stay, because members are initialised in declaration order.
OverlayGraphWindow::OverlayGraphWindow(QWidget* parent)
    : QWidget(parent), m_plot(new chart::PlotWidget), m_doc(m_plot->model())
{
    setObjectName(QStringLiteral("frmOverlayGraph"));
    // Closing the window deletes it, which runs the destructor and so clears g_overlay.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Language_Text_Or("OVERLAY_GRAPH", "OVERLAY_GRAPH", "Overlay Graph"));
    Set_Form_Icon(this);
    m_plot->setObjectName(QStringLiteral("Pesgo1"));

    m_barView = new GraphBarWidget;
    // The bar numbers its items from 1 and the vector from 0, so a click on item 1 runs items[0].
    connect(m_barView, &GraphBarWidget::itemClicked, this,
            [this](int item) { runCommand(m_doc.bar().items[std::size_t(item - 1)].command); });
    m_instructions = new QPlainTextEdit;
    m_instructions->setObjectName(QStringLiteral("txtInstructions"));
    m_instructions->setReadOnly(true);
    m_instructions->setStyleSheet(QStringLiteral("background: palette(dark); color: white;"));
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_barView);
    leftLayout->addWidget(m_instructions, 1);
    // The bar is as wide as its widest caption in the language of the moment (150 pixels at
    // the least): a caption cut at both ends ("Synchroniser les courbes") names no command. The
    // notes below take the bar's width, whatever their own text would ask for.
    m_instructions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    left->setMinimumWidth(150);
    left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_grid = new QTableWidget;
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setFont(QFont(QStringLiteral("Arial Narrow"), 8));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A cell holds one line: a number is never broken at its decimal character.
    m_grid->setWordWrap(false);
    // A click picks a file without painting over the cell: a shifted start stays red.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->verticalHeader()->hide();
    // The headings row stays in view above the files however far the grid scrolls: it is
    // shown as the table's own header (row 0 stays in the table, hidden, so row r is file r).
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: rgb(110, 180, 230); border: 0; "
                       "border-right: 1px solid rgb(231, 235, 247); padding: 2px; }"));
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_panel = new QGroupBox;
    m_panel->setObjectName(QStringLiteral("fraTimeShifting"));
    auto* panelLayout = new QGridLayout(m_panel);
    m_scroll = new QScrollBar(Qt::Horizontal);
    m_scroll->setObjectName(QStringLiteral("scrShiftTime"));
    panelLayout->addWidget(m_scroll, 0, 0, 2, 1);
    panelLayout->setColumnStretch(0, 1);
    const LanguageTexts texts = currentLanguageTexts();
    // The options fill two rows, column by column: unit 0 goes to row 0, column 1, unit 1 to row
    // 1, column 1, and unit 2 to row 0, column 2. They are appended in enum order, because m_units
    // is indexed by the ShiftUnit value.
    for (int u = 0; u < kShiftUnits; ++u) {
        auto* option = new QRadioButton(texts(QStringLiteral("TIME"), shiftUnitKey(ShiftUnit(u))));
        option->setObjectName(QStringLiteral("OptShiftBy_%1").arg(u));
        panelLayout->addWidget(option, u % 2, 1 + u / 2);
        // Choosing an option also toggles the previous one off; only the one switched on may
        // change the unit.
        connect(option, &QRadioButton::toggled, this, [this, u](bool on) {
            if (on)
                unitChosen(ShiftUnit(u));
        });
        m_units.push_back(option);
    }
    m_reset = new QPushButton(texts(kOverlaySection, QStringLiteral("RESET")));
    m_reset->setObjectName(QStringLiteral("cmdReset"));
    m_close = new QPushButton(resTextOr(872, "Close"));
    m_close->setObjectName(QStringLiteral("cmdCloseShift"));
    panelLayout->addWidget(m_reset, 0, 4);
    panelLayout->addWidget(m_close, 1, 4);
    m_panel->setTitle(texts(kOverlaySection, QStringLiteral("TIME_SHIFT")));
    m_scroll->setToolTip(texts(kOverlaySection, QStringLiteral("TIME_SHIFT")));
    // The panel wears the button-shadow colour, like the notes beside it.
    m_panel->setAutoFillBackground(true);
    QPalette shade = m_panel->palette();
    shade.setColor(QPalette::Window, shade.color(QPalette::Dark));
    m_panel->setPalette(shade);
    m_panel->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, &OverlayGraphWindow::barMoved);
    connect(m_reset, &QPushButton::clicked, this, &OverlayGraphWindow::resetShift);
    connect(m_close, &QPushButton::clicked, this, &OverlayGraphWindow::closePanel);

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_grid, 1);
    topLayout->addWidget(m_panel);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("Split"));
    m_splitter->addWidget(top);
    m_splitter->addWidget(m_plot);
    m_splitter->setHandleWidth(5);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);
    // Keeps the handle between a tenth and nine tenths of the height, so neither half can be
    // dragged out of sight. With a height of 500, a drag to 20 is set back to 50 and the sizes
    // become 50 and 450.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        const int h = m_splitter->height();
        if (h > 0 && (pos < h / 10 || pos > h * 9 / 10)) {
            const int p = std::clamp(pos, h / 10, h * 9 / 10);
            m_splitter->setSizes({p, h - p});
        }
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(m_splitter, 1);

    connect(m_grid, &QTableWidget::cellClicked, this, &OverlayGraphWindow::cellClicked);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &OverlayGraphWindow::channelColour);
    // Only the x value of the data point is used: it is the time that every file's values are
    // looked up for.
    connect(m_plot, &chart::PlotWidget::mouseMoved, this, [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPointF pos) {
        showValuesAt(m_plot->pixelToData(0, pos).x());
    });
    connect(m_plot, &chart::PlotWidget::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPointF pos) {
                if (button != Qt::RightButton)
                    return;
                if (CommandHost* host = commandHost()) {
                    host->applyCommand(CommandSetting{QStringLiteral("mnuOverLay_Graph_Title"), true, std::nullopt});
                    host->applyCommand(CommandSetting{QStringLiteral("mnuOverlay_Graph_Sub_title"), true, std::nullopt});
                }
                // popup returns at once, unlike exec, so the mouse handler does not wait for the
                // menu to close.
                if (MainWindow* frame = mainFrame())
                    if (QMenu* menu = frame->popupMenu(QStringLiteral("mnuOverLay_PopUp")))
                        menu->popup(m_plot->mapToGlobal(pos.toPoint()));
            });
    g_overlay = this;
}

OverlayGraphWindow::~OverlayGraphWindow()
{
    // Only the registered window gives up the pointer and switches the main commands back. If
    // another overlay has registered itself since, both are left to that one.
    if (g_overlay == this) {
        g_overlay = nullptr;
        Set_Main_Commands(objectName(), true, true);
    }
}

OverlayGraphWindow* OverlayGraphWindow::instance() { return g_overlay; }

// A second action for the same command replaces the first. A command with an action no longer
// reaches the document's own runCommand.
void OverlayGraphWindow::setCommandAction(GraphCommand command, CommandAction action)
{
    overlayCommandActions()[command] = std::move(action);
}

// Settles which channels are hidden, then loads the document, and only then fills the bar and the
// grid, which both read from it. The window should already be shown, since its width and height
// are measured on the way.
void OverlayGraphWindow::loadGraph()
{
    const GraphLoadingNotice notice;
    // The device list waits until its own users enable it again.
    if (QWidget* list = Find_Loaded_Form(QStringLiteral("frmUSB_MAP")))
        list->setEnabled(false);
    // The channels shown on the graph are the ones not hidden; a network logger's disabled
    // inputs stay hidden.
    std::vector<std::shared_ptr<DataSet>> sets;
    LoggerCollection& all = Logger_Collection();
    // The collection and its channels are counted from 1, hence the loops up to and including
    // count().
    for (int j = 1; j <= all.count(); ++j) {
        DataSet& ds = all.item(j);
        auto& channels = graphInfo(ds);
        const auto* net = std::get_if<QM9000_Class>(&ds);
        for (int i = 1; i <= channels.count(); ++i) {
            Graph_Information& g = channels.item(i);
            if (net) {
                // An input counts as disabled until it is found enabled. Channels 1 to 4 are
                // looked up in Temp_Hum_Input, 5 to 8 in Universal_Input and 9 is the frequency
                // input. The key is the channel number itself: channel 6 is sought under "6", not
                // "2". From channel 10 on nothing matches, so the channel is hidden.
                bool enabled = false;
                if (i <= 4) {
                    if (const auto* in = net->Temp_Hum_Input.find(QString::number(i)))
                        enabled = in->Channel_Enabled;
                } else if (i <= 8) {
                    if (const auto* in = net->Universal_Input.find(QString::number(i)))
                        enabled = in->Channel_Enabled;
                } else if (i == 9) {
                    enabled = net->Frequency && net->Frequency->Channel_Enabled;
                }
                // A disabled input is hidden even if ShowOnGraph is set. For an enabled one HIDE
                // is cleared only when ShowOnGraph is set; otherwise it keeps the value it had.
                if (!enabled)
                    g.HIDE = true;
                else if (g.ShowOnGraph)
                    g.HIDE = false;
            } else if (g.ShowOnGraph) {
                g.HIDE = false;
            }
        }
        sets.push_back(all.shared(j));
    }
    // A SyncTraces command may have left the flag set, which would keep the shift controls dead
    // after a reload.
    m_shiftBusy = false;
    OverlayEnvironment env = OverlayEnvironment::current();
    // The font step follows the width the window has once maximised, not its first size.
    settleLayout();
    const int w = width();
    // A width of 699 gives class 0, 700 to 899 gives 1, and 900 or more gives 2.
    env.widthClass = w < 700 ? 0 : w < 900 ? 1 : 2;
    m_doc.saveLineType = [](int type) {
        Write_Ini_String(Main_Ini_Path(), QStringLiteral("OVERLAY_GRAPH"), QStringLiteral("LINE_THICKNESS"),
                         QString::number(type));
    };
    m_doc.load(sets, Trace_Data(), env);
    // The plot holds the readings now.
    Reset_Trace_Data();
    buildBar();
    refreshGrid();
    m_instructions->setPlainText(env.texts(kOverlaySection, QStringLiteral("INSTRUCTIONS")) + QStringLiteral("\n\n")
                                 + env.texts(kOverlaySection, QStringLiteral("INSTRUCTION_TEXT")).left(1024));
    // The grid takes the top quarter, the plot the rest.
    settleLayout();
    // The height is read after the second settleLayout, because filling the grid and the notes can
    // change the layout. The plot gets h - h / 4 so that no pixel is lost to rounding: 602 splits
    // into 150 and 452. At 100 pixels or less the split is left alone.
    const int h = m_splitter->height();
    if (h > 100)
        m_splitter->setSizes({h / 4, h - h / 4});
    m_plot->apply();
    // The destructor makes the matching call with true, so the main commands change back when this
    // window goes.
    Set_Main_Commands(objectName(), false, false);
}

// The parent's layout goes first because it decides this window's size; the window's own layout
// then places its children within that size. In the other order the children would be laid out for
// the old size.
void OverlayGraphWindow::settleLayout()
{
    if (QWidget* frame = parentWidget())
        if (QLayout* l = frame->layout())
            l->activate();
    layout()->activate();
}

void OverlayGraphWindow::buildBar() { m_barView->setBar(m_doc.bar(), false); }

QToolButton* OverlayGraphWindow::barButton(int item) const { return m_barView->button(item); }

// An action registered through setCommandAction takes precedence; without one the document carries
// out the command. Either way the bar and the plot are brought up to date at the end, so an action
// need not do it.
void OverlayGraphWindow::runCommand(GraphCommand command)
{
    m_panel->hide();
    if (const auto it = overlayCommandActions().find(command); it != overlayCommandActions().end()) {
        // An action may run its own event loop, as the export menu does. Disabling the window
        // keeps a second click on the bar from starting another command in the meantime.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        it->second(*this);
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    } else {
        // Read before the command runs, since StandardPrint can turn the legend on. If the print
        // then fails and the legend was off, ShowLegend is run once more as a toggle to take it
        // away.
        const bool legendWas = m_doc.plot().legendShown;
        m_doc.runCommand(command);
        if (command == GraphCommand::Unzoom)
            m_plot->unzoom();
        if (command == GraphCommand::StandardPrint) {
            // The legend the command turned on is part of the page; a print that did not
            // happen (Cancel) leaves the legend on screen as it was.
            m_barView->applyItem(m_doc.bar().itemNumber(GraphCommand::ShowLegend));
            m_plot->apply();
            if (!printPlot(this, m_plot->model(), QStringLiteral("Overlay")) && !legendWas)
                m_doc.runCommand(GraphCommand::ShowLegend);
        }
        // cellClicked is what clears the flag again; until then unitChosen and barMoved return at
        // once.
        if (command == GraphCommand::SyncTraces) {
            // Until a file is chosen again the panel's controls do nothing.
            m_shiftBusy = true;
            refreshGrid();
        }
    }
    m_barView->applyAll();
    m_plot->apply();
}

// Cells are created only where the table has none and are otherwise reused. Text and both colours
// are therefore written every time, or an old value would remain in a reused cell.
void OverlayGraphWindow::refreshGrid()
{
    const auto& rows = m_doc.grid();
    m_grid->setRowCount(int(rows.size()));
    m_grid->setColumnCount(m_doc.columnCount());
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < m_doc.columnCount(); ++c) {
            const OverlayCell& cell = rows[std::size_t(r)][std::size_t(c)];
            QTableWidgetItem* item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_grid->setItem(r, c, item);
            }
            item->setText(cell.text);
            // The heading colour wins over the grey of an unavailable cell, and that grey wins
            // over the cell's own colour. An invalid colour becomes an empty brush, which takes
            // away a background set earlier.
            QColor back = cell.background;
            if (r == 0)
                back = QColor(110, 180, 230);
            else if (cell.unavailable)
                back = QColor(224, 224, 224);
            item->setBackground(back.isValid() ? QBrush(back) : QBrush());
            // A text colour set by the document is kept; only an unset one may turn white. The
            // weights add up to 1000, so the limit of 140000 means a brightness of 140 out of 255.
            // Pure blue gives 114 * 255 = 29070 and gets white text; gold (255, 215, 0) gives
            // 76245 + 126205 = 202450 and keeps the default.
            QColor ink = cell.textColour;
            // Values at the mouse stay readable on a dark trace colour (by perceived brightness:
            // pure blue is dark, gold is light).
            if (!ink.isValid() && back.isValid() && 299 * back.red() + 587 * back.green() + 114 * back.blue() < 140000)
                ink = Qt::white;
            item->setForeground(ink.isValid() ? QBrush(ink) : QBrush());
        }
    }
    QStringList headings;
    if (!rows.empty())
        for (const OverlayCell& cell : rows.front())
            headings.append(cell.text);
    m_grid->setHorizontalHeaderLabels(headings);
    m_grid->setRowHidden(0, true);
    m_grid->resizeColumnsToContents();
}

// Selects the file first, then sets the panel up for it with m_shiftBusy on. Without the flag,
// changing the range or the value would call barMoved, which would write a leftover position into
// the file just selected.
void OverlayGraphWindow::cellClicked(int row, int col)
{
    Q_UNUSED(col);
    m_doc.selectFile(row);
    m_shiftBusy = true;
    // The panel opens on minutes with the file's minutes counter on the bar.
    m_units[std::size_t(ShiftUnit::Minutes)]->setChecked(true);
    // Set by hand, because unitChosen returns early while the flag is on.
    m_unit = ShiftUnit::Minutes;
    const int range = shiftUnitRange(m_unit);
    m_scroll->setRange(-range, range);
    // Read back from the document instead of using the row, so a click that selects no file leaves
    // the panel closed and the bar at 0.
    const int file = m_doc.selectedFile();
    m_scroll->setValue(file > 0 ? m_doc.counters(file)[m_unit] : 0);
    m_panel->setVisible(file > 0);
    m_shiftBusy = false;
}

// Moves the bar to the counter the file holds for this unit. A counter outside the unit's range
// cannot be shown, so it is set to 0 in the document as well, which keeps the two in step. If the
// range were 60, a counter of -20 would be shown as it is and one of 75 would become 0.
void OverlayGraphWindow::unitChosen(ShiftUnit unit)
{
    if (m_shiftBusy)
        return;
    m_unit = unit;
    const int file = m_doc.selectedFile();
    const int range = shiftUnitRange(unit);
    // setRange can clamp the old position and emit valueChanged, which barMoved would take for a
    // move by the user.
    m_shiftBusy = true;
    m_scroll->setRange(-range, range);
    const int counter = file > 0 ? m_doc.counters(file)[unit] : 0;
    const bool fits = file > 0 && counter >= -range && counter <= range;
    m_scroll->setValue(fits ? counter : 0);
    m_shiftBusy = false;
    if (!fits && file > 0 && counter != 0) {
        m_doc.setCounter(file, unit, 0);
        refreshGrid();
        m_plot->apply();
    }
}

// The bar's position is the counter itself, not a step: moving from 3 to 5 stores 5 for m_unit.
void OverlayGraphWindow::barMoved(int value)
{
    if (m_shiftBusy)
        return;
    const int file = m_doc.selectedFile();
    if (file <= 0) {
        showProgramMessage(Language_Text_Or("OVERLAY_GRAPH", "INVALID_DEVICE", "Invalid device"), PromptIcon::Exclamation);
        return;
    }
    m_doc.setCounter(file, m_unit, value);
    refreshGrid();
    m_plot->apply();
}

void OverlayGraphWindow::resetShift()
{
    const int file = m_doc.selectedFile();
    if (file <= 0) {
        showProgramMessage(Language_Text_Or("OVERLAY_GRAPH", "INVALID_DEVICE", "Invalid device"), PromptIcon::Exclamation);
        return;
    }
    // The flag keeps the jump to 0 from passing through barMoved, which would set one counter and
    // redraw the plot before the document's own reset.
    m_shiftBusy = true;
    m_scroll->setValue(0);
    m_shiftBusy = false;
    m_doc.resetShift(file);
    m_panel->hide();
    refreshGrid();
    m_plot->apply();
}

// Closing the panel does not undo the shift; only resetShift does that.
void OverlayGraphWindow::closePanel()
{
    m_panel->hide();
    m_doc.showOffsetNotice();
    m_plot->apply();
}

// Channel 1 is in column 5, so the channel is the column less 4. Clicks on the heading row, on the
// columns before the channels and on a channel without a subset on the plot are ignored.
void OverlayGraphWindow::channelColour(int row, int col)
{
    const int channel = col - 4;
    if (row < 1 || channel < 1 || channel > m_doc.maxChannels() || m_doc.subsetOf(row, channel) < 0)
        return;
    const QColor now = m_plot->model().subsetColour(m_doc.subsetOf(row, channel));
    // The picker's callback may run after this window has been deleted; the QPointer is null by
    // then, where a plain pointer would dangle.
    QPointer<OverlayGraphWindow> self(this);
    Show_Colour_Picker(colourToBgr(now), quint32(appConfig().Trace_Color), [self, row, channel](quint32 bgr) {
        if (!self)
            return;
        // When the document refuses the colour a message is shown; the grid and the plot are still
        // redrawn from what the document holds.
        if (!self->m_doc.setChannelColour(row, channel, colourFromBgr(bgr)))
            showProgramMessage(resText(1622), PromptIcon::Exclamation);
        self->refreshGrid();
        self->m_plot->apply();
    });
}

// Runs on mouse moves over the plot, so it rewrites only the text of the channel cells and leaves
// the colours and the other columns to refreshGrid.
void OverlayGraphWindow::showValuesAt(double day)
{
    m_doc.valuesAtCursor(day);
    // The same offset of 4 as in channelColour: with 9 channels the last column is 13.
    const int last = m_doc.maxChannels() + 4;
    for (int r = 1; r <= m_doc.fileCount(); ++r)
        for (int c = OverlayDocument::kFirstChannelCol; c <= last; ++c)
            if (QTableWidgetItem* item = m_grid->item(r, c))
                item->setText(m_doc.cell(r, c).text);
    // A value wider than its column widens it (never narrows it while the mouse moves, so the
    // grid does not jump): a number is shown whole, never cut.
    // Measured without resizing: a column is resized only when a value needs more room.
    auto* view = static_cast<QAbstractItemView*>(m_grid);
    for (int c = OverlayDocument::kFirstChannelCol; c <= last && c < m_grid->columnCount(); ++c)
        if (const int wanted = view->sizeHintForColumn(c); wanted > m_grid->columnWidth(c))
            m_grid->setColumnWidth(c, wanted);
}

// The answer is trimmed before it is stored, so one made only of spaces clears the title too.
void OverlayGraphWindow::askTitle(bool subtitle)
{
    chart::PlotModel& model = m_plot->model();
    InputRequest request;
    request.title = QStringLiteral("Kalvix4");
    request.prompt = currentLanguageTexts()(kOverlaySection,
                                            subtitle ? QStringLiteral("ENTER_SUB_TITLE") : QStringLiteral("ENTER_TITLE"));
    request.defaultText = subtitle ? model.subtitle : model.title;
    // Cancel keeps the title; only an empty answer clears it.
    const std::optional<QString> answer = prompts().input(request);
    if (!answer)
        return;
    (subtitle ? model.subtitle : model.title) = answer->trimmed();
    m_plot->apply();
}

// With no data sets it returns false before touching an overlay that is already open.
bool Show_Overlay_Graph()
{
    if (Logger_Collection().count() < 1)
        return false;
    if (g_overlay) {
        // One overlay at a time: the new records replace what is shown.
        QPointer<OverlayGraphWindow> old(g_overlay);
        if (auto* frame = qobject_cast<QMdiSubWindow*>(old->parentWidget()))
            delete frame;
        if (old)
            delete old.data();
    }
    auto* w = new OverlayGraphWindow;
    if (MainWindow* frame = mainFrame()) {
        frame->addChildWindow(w);
        if (QWidget* sub = w->parentWidget())
            sub->showMaximized();
    } else {
        w->showMaximized();
    }
    // Comes after the window is maximised, because loadGraph picks the font step from the width.
    w->loadGraph();
    return true;
}

// The menu items can be triggered with no overlay open, so each tests g_overlay when it runs and
// does nothing if it is null.
MenuCommandList registerOverlayGraph()
{
    records::openRecordSeams().showOverlayGraph = [] { return Show_Overlay_Graph(); };
    MenuCommandList list;
    list.append({QStringLiteral("mnuOverLay_Graph_Title"), [] {
                     if (g_overlay)
                         g_overlay->askTitle(false);
                 }});
    list.append({QStringLiteral("mnuOverlay_Graph_Sub_title"), [] {
                     if (g_overlay)
                         g_overlay->askTitle(true);
                 }});
    return list;
}

} // namespace kalvix::graphs
