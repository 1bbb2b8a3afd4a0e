#pragma once

#include "network/netlogger/device_list.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The device list window frmUSB_MAP ("Explorer"): one row per network logger the control
// reports, refilled by Scan and by the control's list notification; a mouse press refreshes
// the row, a right press opens the main window's network popup for it.
namespace kalvix::network {

// A text of the device list's language section (USB_MAP_FORM), also the words of its popup.
QString mapText(const QString& key);

class frmUSB_MAP : public QWidget {
    Q_OBJECT
public:
    // popup: the main window's menu mnuPopQM9000 (its items carry the chosen serial).
    frmUSB_MAP(NetworkLoggerControl& control, QMenu* popup, QWidget* parent = nullptr);
    ~frmUSB_MAP() override;

    // Asks the control for its loggers and fills the list again.
    void Get_Map();
    // The serial of the logger last chosen with the right button (read by the real-time view).
    QString RealTimeSerial;

    // The download's progress on ProgressBar11 and lblDownload_info1.
    void showProgress(qint32 maximum, qint32 minimum, qint32 value, const QString& label);
    // ProgressBar11 to its minimum and the SELECT prompt.
    void resetProgress();
    // Unloads the window 200 ms later (after a command opened another window).
    void startUnloadTimer() { m_unload.start(); }

    // A mouse press on the list (1 left, 2 right) on the selected row. For a right press the
    // popup is prepared and, unless showPopup is false (tests), shown at the mouse.
    void Device_Item_Action(int button, bool showPopup = true);
    const QList<DeviceRow>& rows() const { return m_rows; }
    QTreeWidget* list() const { return m_list; }
    QSize sizeHint() const override { return {620, 400}; }
    // Hides the window with its child-window frame (after a download opened the graph).
    void hideWithFrame();
    // Gives the window back to the user once a window over it has gone: shown with its frame,
    // in front of the other child windows and the active one, in the active main window.
    void showInFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDeviceList();
    void applyColumnWidths();
    int columnNeed(int column) const;
    void widenToShow(int columnsWidth);
    void showRow(int index);

    NetworkLoggerControl& m_control;
    QMenu* m_popup = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_scan = nullptr;
    QLabel* m_info = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer m_unload;
    QStringList m_devices;   // Network_Devices
    QList<DeviceRow> m_rows;
};

// The window when it is open.
frmUSB_MAP* openDeviceList();

} // namespace kalvix::network
