#pragma once

#include "network/netlogger/network_config.h"
#include "platform/netlogger/network_logger_control.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// The configuration dialog frmNew_Config of one network logger: four pages (General, Input
// Setup, Manifest Text, Calibration) over the data set in Logger_Collection's item 1, a page
// bar, one Issue button a page and a one-second update of the derived texts. The rules live
// in network_config.h; the window shows a NetworkConfigForm and hands edits to those rules.
namespace kalvix::network {

class ChannelSetupRow;

class frmNew_Config : public QWidget {
    Q_OBJECT
public:
    frmNew_Config(netlogger::NetworkLoggerControl& control, QWidget* parent = nullptr);
    ~frmNew_Config() override;

    // The dialog's state with the user's edits taken in.
    const NetworkConfigForm& form();
    // The page shown: 0 General, 1 Input Setup, 2 Manifest Text, 3 Calibration.
    void showPage(int page);
    // One tick of tmrUpdate.
    void tick();
    // Any of the Issue buttons.
    void issue();
    // The lock button of the trim (the software password).
    void unlockTrim();
    // A click on the battery date.
    void batteryDateClicked();
    // Closes without the leave question and leaves Logger_Collection alone (another
    // Configure replaced the data set).
    void closeWithoutQuestion()
    {
        m_closing = true;
        close();
    }
    // A row's scaling request (opens the calculator).
    void scalingRequested(int row);
    QSize sizeHint() const override;

    // The scaling carried to and from the calculator.
    quint8 CalcChannelindex = 0;
    qint32 CalcChannelinputType = 0;
    double CalcCurrentEngOutHi = 0;
    double CalcCurrentEngOutLo = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneralPage();
    QWidget* buildInputPage();
    QWidget* buildManifestPage();
    QWidget* buildCalibrationPage();
    QPushButton* issueButton(QWidget* page);
    void pull();        // widgets -> m_form
    void push();        // m_form -> widgets
    void showTick(const TickResult& t);
    // Issue's first check: the first channel or trim box holding no number is named in words
    // and gets the focus (true); false when every box reads.
    bool refuseUnreadableNumber();

    netlogger::NetworkLoggerControl& m_control;
    NetworkConfigForm m_form;
    ConfigTexts m_texts;
    TickTexts m_tickTexts;
    bool m_closing = false;   // Is_Closing
    bool m_loading = true;    // Is_Loading
    QTimer m_update;

    QWidget* m_pageBar = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<QToolButton*, 5> m_bar{};
    QList<QPushButton*> m_issue;
    QLabel* m_serial = nullptr;
    QLineEdit* m_location = nullptr;
    QComboBox* m_logType = nullptr;
    QComboBox* m_sample = nullptr;
    QComboBox* m_store = nullptr;
    QComboBox* m_scan = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_end = nullptr;
    QLabel* m_battery = nullptr;
    QLabel* m_calDate = nullptr;
    QCheckBox* m_delayed = nullptr;
    QLineEdit* m_delayedText = nullptr;
    QCheckBox* m_magnetic = nullptr;
    QCheckBox* m_digital = nullptr;
    QRadioButton* m_stopWhenFull = nullptr;
    QRadioButton* m_wrap = nullptr;
    QCheckBox* m_nap = nullptr;
    QRadioButton* m_sizeDefault = nullptr;
    QRadioButton* m_sizeCustom = nullptr;
    QLabel* m_sizeDefaultText = nullptr;
    QLineEdit* m_sizeCustomText = nullptr;
    QLabel* m_owner = nullptr;
    QPlainTextEdit* m_manifest = nullptr;
    std::array<ChannelSetupRow*, 9> m_rows{};
    std::array<QLineEdit*, 9> m_gain{};
    std::array<QLineEdit*, 9> m_offset{};
    QPushButton* m_lock = nullptr;
    QPushButton* m_reset = nullptr;
};

// The dialog when it is open.
frmNew_Config* openConfigDialog();

} // namespace kalvix::network
