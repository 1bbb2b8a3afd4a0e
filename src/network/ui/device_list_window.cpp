/*
 * Shows the network loggers found on the bus as rows of a tree and offers commands on the chosen
 * one. Get_Map asks the control for the devices, and fillDeviceList turns them into DeviceRow
 * entries and paints them through showRow. A mouse press reaches Device_Item_Action through the
 * viewport's event filter, which reads that one logger again and, for a right press, loads the
 * shared popup's actions with its serial. Rows and tree items are paired by index, so both must
 * keep the same order. The window deletes itself on close, so other code finds it through
 * openDeviceList, which gives null when it is not open.
 */
#include "network/ui/device_list_window.h"

#include "graphs/ui/graph_loading_notice.h"
#include "network/ui/network_icons.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/command_states.h"
#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/please_wait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace kalvix::network {

namespace {

// Serves as object name, as lookup key in openDeviceList and as the name passed to
// Set_Main_Commands, so the three cannot drift apart.
const QString kListName = QStringLiteral("frmUSB_MAP");
const QString kPleaseWait = QStringLiteral("frmPleaseWait");

// Can be called at any time and more than once: when no such window is found, deleting the null
// pointer does nothing.
void unloadPleaseWait()
{
    delete Find_Loaded_Form(kPleaseWait);
}

const QColor kRed(255, 0, 0);
const QColor kOrange(255, 105, 0);

} // namespace

QString mapText(const QString& key) { return Language_Text(QStringLiteral("USB_MAP_FORM"), key); }

frmUSB_MAP* openDeviceList() { return qobject_cast<frmUSB_MAP*>(Find_Loaded_Form(kListName)); }

// Builds the widgets and passes the list's settings to the control, but asks for no devices: the
// list stays empty until Get_Map runs.
frmUSB_MAP::frmUSB_MAP(NetworkLoggerControl& control, QMenu* popup, QWidget* parent)
    : QWidget(parent), m_control(control), m_popup(popup)
{
    setObjectName(kListName);
    setWindowTitle(Language_Text_Or("USB_MAP_FORM", "CAPTION", "Explorer"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("USBListView"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse presses on an item view arrive at its viewport, not at the tree itself, so the filter
    // has to sit there.
    m_list->viewport()->installEventFilter(this);
    m_scan = new QPushButton(QStringLiteral("Scan"), this);
    m_scan->setObjectName(QStringLiteral("cmdScan"));
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblDownload_info1"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar11"));
    m_progress->setTextVisible(false);
    m_unload.setObjectName(QStringLiteral("tmrUnload"));
    // One shot per start; starting it again while it runs counts the 200 ms anew.
    m_unload.setSingleShot(true);
    m_unload.setInterval(200);
    connect(&m_unload, &QTimer::timeout, this, [this] { close(); });
    connect(m_scan, &QPushButton::clicked, this, [this] {
        m_progress->setValue(m_progress->minimum());
        Get_Map();
    });

    // Load.
    appConfig().Graph_Title.clear();
    resize(620, 400);
    m_scan->setText(mapText(QStringLiteral("cmdScan")));
    m_devices.clear();
    for (const ControlSetting& s : deviceListSettings())
        m_control.setSetting(s);
    Set_Main_Commands(kListName, false, true);
}

frmUSB_MAP::~frmUSB_MAP() = default;

// Runs a whole search: wait window, device query, refill, then the notice about a cut list.
// Override cursors stack, so the one set here and the one set in fillDeviceList are each taken
// back by their own restore call.
void frmUSB_MAP::Get_Map()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Asking every logger on the bus takes a while: the please-wait window says so meanwhile,
    // in words of its own (no graph is loading yet).
    if (!Is_Form_Loaded(kPleaseWait)) {
        auto* wait = new frmPleaseWait(window(), Language_Text_Or("USB_MAP_FORM", "PLEASE_WAIT",
                                                                  "Please wait, looking for loggers..."));
        wait->show();
        // Paints at once instead of waiting for the event loop, because the device query follows
        // directly and would otherwise start before the window has drawn its text.
        wait->repaint();
    }
    m_info->setText(mapText(QStringLiteral("SELECT")));
    m_devices = m_control.Net_Get_Devices();
    fillDeviceList();
    QApplication::restoreOverrideCursor();
    unloadPleaseWait();
    if (m_control.listCut())
        prompts().message({QString(), busListCutMessage(), PromptButtons::Ok, PromptIcon::Exclamation});
}

void frmUSB_MAP::fillDeviceList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_list->clear();
    const char* const headings[] = {"Serial", "Description", "Location", "Status", "Readings", "BATTERY", "CAL_DATE"};
    QStringList labels;
    for (const char* h : headings)
        labels << mapText(QLatin1String(h));
    m_list->setHeaderLabels(labels);
    const int interval = appConfig().Cal_Interval;
    // The namespace prefix is needed: inside the class the plain name finds the member function,
    // which hides the free one.
    const DeviceListFill fill = network::fillDeviceList(m_control, m_devices, interval, appClock().now(), mapText,
                                                        [](double d) { return Local_Date_Text(d, false); });
    // From here on m_rows[i] belongs to top-level item i. Device_Item_Action and showRow depend on
    // this, so the tree must not be sorted or changed without m_rows.
    m_rows = fill.rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(0, Qt::UserRole, m_rows[i].key);
        showRow(i);
    }
    // A list too narrow for its headings and texts ("Batterie", "Mesures" in other languages)
    // widens its window, as far as the main window has room, so that no column is cut at the
    // right edge.
    int needed = 0;
    for (int c = 0; c < m_list->columnCount(); ++c)
        needed += columnNeed(c);
    widenToShow(needed);
    // Called even after widening, since the window may have kept its size, and a hidden widget
    // gets its resize event only when it is shown.
    applyColumnWidths();
    show();
    QApplication::restoreOverrideCursor();
    // The search is over once the list is filled: its please-wait window does not stay behind
    // the calibration notice.
    unloadPleaseWait();
    const QString warning = network::calibrationWarning(
        fill, Language_Text(QStringLiteral("CALIBRATION_WARNINGS"), QStringLiteral("OVERDUE")),
        Language_Text(QStringLiteral("CALIBRATION_WARNINGS"), QStringLiteral("DUESOON")), mapText(QStringLiteral("Serial")));
    if (!warning.isEmpty())
        prompts().message({QString(), warning, PromptButtons::Ok, PromptIcon::Information});
}

// Paints one row from its DeviceRow, on filling and again after a refresh. Both colours are set
// each time, so a row whose battery or calibration mark has cleared goes back to the palette's
// text colour.
void frmUSB_MAP::showRow(int index)
{
    QTreeWidgetItem* item = m_list->topLevelItem(index);
    const DeviceRow& r = m_rows.at(index);
    item->setText(0, r.serialText);
    item->setIcon(0, loggerIcon(r.alarm));
    item->setText(1, r.typeText);
    item->setText(2, r.location);
    item->setText(3, r.stateText);
    item->setText(4, r.readingsText);
    item->setText(5, r.batteryText);
    item->setForeground(5, r.batteryLow ? QBrush(kRed) : m_list->palette().text());
    item->setText(6, r.calibrationText);
    item->setForeground(6, r.calibration == CalibrationMark::Overdue   ? QBrush(kRed)
                           : r.calibration == CalibrationMark::DueSoon ? QBrush(kOrange)
                                                                       : m_list->palette().text());
}

// Accepts the limits in either order and pulls the value into them, because QProgressBar ignores a
// value outside its range. A maximum of 0, a minimum of 100 and a value of 120 give the range 0 to
// 100 with the bar at 100.
void frmUSB_MAP::showProgress(qint32 maximum, qint32 minimum, qint32 value, const QString& label)
{
    m_progress->setRange(std::min(minimum, maximum), std::max(minimum, maximum));
    m_progress->setValue(std::clamp(value, m_progress->minimum(), m_progress->maximum()));
    m_info->setText(label);
}

void frmUSB_MAP::hideWithFrame()
{
    // Inside an MDI area the frame has to be hidden, or it would stay behind empty.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->hide();
    else
        hide();
}

void frmUSB_MAP::showInFront()
{
    show();
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame) {
        if (frame->isMinimized())
            frame->showNormal();
        else
            frame->show();
        if (QMdiArea* area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    }
    (frame ? static_cast<QWidget*>(frame) : this)->raise();
    // A window manager may have minimised the main window together with the modal window that
    // stood over the list, or given the focus elsewhere when that window closed: the main
    // window comes back as it was (maximised or not) and active.
    QWidget* top = window();
    // Clears only the minimised flag; showNormal would also lose a maximised state.
    if (top->isMinimized())
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
    m_list->setFocus();
}

void frmUSB_MAP::resetProgress()
{
    m_progress->setValue(m_progress->minimum());
    m_info->setText(mapText(QStringLiteral("SELECT")));
}

// Puts the popup's actions back to plain captions without a serial, then refreshes the current row
// for either button. Only a right press on a row whose status stays kStatusOk goes on to fill the
// actions and show the menu.
void frmUSB_MAP::Device_Item_Action(int button, bool showPopup)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto action = [this](const char* name) {
        return m_popup ? m_popup->findChild<QAction*>(QLatin1String(name)) : nullptr;
    };
    // Skips an action the popup lacks, and leaves the enabled state as it is when no value is
    // given.
    auto set = [&](const char* name, const QString& caption, const QString& serial, std::optional<bool> enabled) {
        if (QAction* a = action(name)) {
            a->setText(caption);
            a->setData(serial);
            if (enabled)
                a->setEnabled(*enabled);
        }
    };
    set("mnuQM9000_RealTime", mapText(QStringLiteral("REALTIME")), QString(), false);
    set("mnuQM9000_Download", mapText(QStringLiteral("Download")), QString(), std::nullopt);
    set("mnuQM9000_Config", mapText(QStringLiteral("Configure")), QString(), std::nullopt);

    const int index = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    QString serial;
    if (index >= 0 && index < m_rows.size()) {
        const QString key = m_rows[index].key;
        // Takes what follows the first equals sign: "x=1001" gives "1001". Without a sign indexOf
        // returns -1, so the whole key is used.
        serial = key.mid(key.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    qint32 status = kStatusOk;
    if (!serial.isEmpty()) {
        if (refreshDeviceRow(m_control, m_rows[index], status, mapText))
            showRow(index);
    }
    if (!serial.isEmpty() && status == kStatusOk && button == 2) {
        m_progress->setValue(m_progress->minimum());
        graphs::resetGraphLoadingProgress();
        // Set before the menu opens, because a chosen action runs while exec is still waiting.
        RealTimeSerial = serial;
        const DeviceRow& r = m_rows[index];
        const PopupEnabling e = popupEnabling(r.systemState, r.readingsShown, r.wrapWhenFull);
        const QString tail = QStringLiteral("  ") + serial;
        set("mnuQM9000_Download", mapText(QStringLiteral("Download")) + tail, serial, e.download);
        set("mnuQM9000_Config", mapText(QStringLiteral("Configure")) + tail, serial, true);
        set("mnuQM9000_RealTime", mapText(QStringLiteral("REALTIME")) + tail, serial, e.realtime);
        set("mnuQM9000_Manifest",
            Language_Text(QStringLiteral("GRAPH_TREE"), QStringLiteral("USER_MANIFEST")) + tail, serial, e.manifest);
        // Restored before exec so that the menu does not appear under the wait cursor; this branch
        // returns early and so skips the restore at the end.
        QApplication::restoreOverrideCursor();
        if (showPopup && m_popup)
            m_popup->exec(QCursor::pos());
        // Reached once the menu has closed: if the configuration or graph window is open by then,
        // the list closes shortly after.
        if (Is_Form_Loaded(QStringLiteral("frmNew_Config")) || Is_Form_Loaded(QStringLiteral("frmNewGraph")))
            startUnloadTimer();
        return;
    }
    QApplication::restoreOverrideCursor();
}

bool frmUSB_MAP::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        unloadPleaseWait();
        auto* e = static_cast<QMouseEvent*>(event);
        // Selects the pressed row first, since Device_Item_Action works on the current item. A
        // press on empty space keeps the earlier selection.
        if (QTreeWidgetItem* item = m_list->itemAt(e->position().toPoint()))
            m_list->setCurrentItem(item);
        const int button = e->button() == Qt::RightButton ? 2 : 1;
        Device_Item_Action(button);
        // A right press ends here because its selection and menu are already handled; other
        // presses go on to the tree.
        return button == 2;
    }
    return QWidget::eventFilter(watched, event);
}

// What a column's heading and texts need ("1001 [Overwritten]", a longer state in another
// language).
int frmUSB_MAP::columnNeed(int column) const
{
    const QFontMetrics fm(m_list->font());
    int need = m_list->header()->sectionSizeHint(column);
    // Only the first column carries an icon. An unset icon size has a negative width, hence the
    // floor of 16. With an indentation of 20, a text 80 wide needs 80 + 16 + 16 + 20 = 132.
    const int icon = column == 0 ? std::max(16, m_list->iconSize().width()) + m_list->indentation() : 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        need = std::max(need, fm.horizontalAdvance(m_list->topLevelItem(i)->text(column)) + 16 + icon);
    return need;
}

// Grows the window by the missing width, limited by the room to the right of it in its parent.
// With 100 missing and 30 free it grows by 30; without a parent it grows by the full amount. It
// never shrinks.
void frmUSB_MAP::widenToShow(int columnsWidth)
{
    const int missing = columnsWidth - m_list->viewport()->width();
    if (missing <= 0)
        return;
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const QWidget* area = frame->parentWidget();
    const int room = area ? area->width() - frame->x() - frame->width() : missing;
    if (room > 0)
        frame->resize(frame->width() + std::min(missing, room), frame->height());
}

// The columns share the list's width out (the first and last half as wide again as the
// others), each at least as wide as its texts; only when they cannot all fit does the list
// scroll sideways.
void frmUSB_MAP::applyColumnWidths()
{
    const int columns = m_list->columnCount();
    std::vector<int> needs;
    for (int c = 0; c < columns; ++c)
        needs.push_back(columnNeed(c));
    const std::vector<int> widths = deviceListColumnWidths(needs, m_list->viewport()->width());
    for (int c = 0; c < columns; ++c)
        m_list->setColumnWidth(c, widths[std::size_t(c)]);
}

// Lays the window out from the bottom up: bar and Scan button, then the text line, then the list
// in what remains. Scan takes a quarter of the width up to 100, so 620 gives 100 and 200 gives 50.
// The list's height stops at 0 in a very low window.
void frmUSB_MAP::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int barHeight = m_scan->sizeHint().height();
    const int scanWidth = std::min(100, W / 4);
    const int barTop = H - (barHeight + 2);
    m_progress->setGeometry(0, barTop, W - (scanWidth + 1), barHeight);
    m_scan->setGeometry(W - scanWidth, barTop, scanWidth, barHeight);
    const int labelHeight = m_info->sizeHint().height() + 4;
    m_info->setGeometry(0, barTop - (labelHeight + 1), W, labelHeight);
    m_list->setGeometry(0, 0, W, std::max(0, barTop - labelHeight - 2));
    applyColumnWidths();
}

void frmUSB_MAP::closeEvent(QCloseEvent* event)
{
    m_devices.clear();
    // Makes the counterpart of the constructor's Set_Main_Commands call, but not while a graph or
    // configuration window is open.
    if (!Is_Form_Loaded(QStringLiteral("frmNewGraph")) && !Is_Form_Loaded(QStringLiteral("frmNew_Config")))
        Set_Main_Commands(kListName, true, true);
    QWidget::closeEvent(event);
}

} // namespace kalvix::network
