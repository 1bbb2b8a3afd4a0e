#pragma once

#include "datafiles/model/data_sets.h"
#include "tagloggers/mk3/mk3_issue_dialog.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace kalvix::mk3 {

// frmIssueQM46xMk3Tag: the new settings of a Mk3 tag, filled from its read; Issue runs the
// summary and the issue. The rules live in mk3_issue_dialog.h; this window shows them.
class Mk3IssueWindow final : public QDialog {
    Q_OBJECT
public:
    // What the window needs besides the tag; each member may be left empty (defaults noted).
    struct Hooks {
        // The summary was shown; tests answer it here (default: the user answers).
        std::function<void(QDialog& summary)> summaryShown;
        // The issue itself (default: Issue_Mk3_Logger); keepForm: the window stays for another try.
        std::function<qint32(const Mk3IssueForm&, QString& errorText, bool& keepForm)> issue;
        // The reader's power, switched off when the window closes (default: nothing).
        std::function<void()> readerOff;
    };

    explicit Mk3IssueWindow(QWidget* parent = nullptr, Hooks hooks = {});
    ~Mk3IssueWindow() override;

    // Show_Mk3_Setup's fill from the data set a read has just built.
    void fill(const QM46xMk3TagClass& ds, double intervalSecs);
    // The settings as the controls hold them.
    Mk3IssueForm form() const;

    // Handlers a user reaches (public for tests).
    void periodicUpdate();
    void issueClicked();
    void disableAlarms();
    void alarmTyped(bool high);
    bool alarmLeft(bool high);
    void showLeftLevel(QLineEdit* box);
    void logSizeClicked();
    void tagNumberClicked();
    void startModeChanged();
    void delayedStartToggled(bool on);

    QString Delay_Start_DateTime_String;
    bool SummaryOK = false;

    QTabWidget* tabSettings = nullptr;
    QLabel* lblManuf_Serial_No = nullptr;
    QPushButton* lblCustomer_Tag = nullptr;
    QComboBox* cmbFactory_Info = nullptr;
    QLabel* lblCalibrationDue = nullptr;
    QLabel* lblCalibrationDue_Title = nullptr;
    QComboBox* cmbSample_Rate = nullptr;
    QPushButton* lblLog_Size = nullptr;
    QLabel* lblRead_Start_Date = nullptr;
    QLabel* lblRead_Start_Time = nullptr;
    QLabel* lblCalculated_End_Date = nullptr;
    QLabel* lblCalculated_End_Time = nullptr;
    QLabel* lblLog_Length = nullptr;
    QLineEdit* txtHigh_Alarm_Point = nullptr;
    QLineEdit* txtLow_Alarm_Point = nullptr;
    QComboBox* cmbHigh_Alarm_Period = nullptr;
    QComboBox* cmbLow_Alarm_Period = nullptr;
    std::array<QRadioButton*, 5> optLED_FLASH{};
    QGroupBox* fraLED_Flash = nullptr;
    std::array<QRadioButton*, 2> optImmediate_Start{};
    QGroupBox* fraMagnetic_Start = nullptr;
    QGroupBox* fraLevelStart = nullptr;
    QGroupBox* fraDelay_Logger_Start = nullptr;
    QCheckBox* chkMagnetic_Start = nullptr;
    QCheckBox* chkLevel_Start = nullptr;
    QCheckBox* chkDelayed_Start = nullptr;
    QLineEdit* txtLevelStartHigh = nullptr;
    QLineEdit* txtLevelStartLow = nullptr;
    QPushButton* cmdShow_Calander = nullptr;
    QLabel* picTime_Now = nullptr;
    QPushButton* picStart_Time = nullptr;
    std::array<QLineEdit*, 2> txtQM461_Manifest{};
    QLineEdit* txtOwner_Manifest = nullptr;
    std::array<QLabel*, 4> lblAlarmUnits{};
    std::array<QPushButton*, 4> cmdIssue_Tag{};
    std::array<QPushButton*, 4> cmdExit_Form{};
    QTimer* tmrCaption_Update = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape: the same way out as Cancel and the window's X.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneralTab();
    QWidget* buildAlarmTab();
    QWidget* buildStartTab();
    QWidget* buildManifestTab();
    QWidget* withButtons(QWidget* page, int index);
    void enableIssueButtons(bool enabled);
    void showCalendar();
    void setAlarmListsEnabled(bool enabled);

    Hooks m_hooks;
    bool m_loading = true;
    bool m_fahrenheit = false;
    std::array<HeldText, 2> m_heldManifests;   // what the tag holds of the manifest lines
    int m_loggerType = 21;
    bool m_closed = false;
    bool m_checking = false;   // an alarm box's check (and its message) is on
};

// Show_Mk3_Setup: opens the window for item 1 of Logger_Collection; false when it holds no
// Mk3 data set.
bool Show_Mk3_Setup(QWidget* mainWindow, Mk3IssueWindow::Hooks hooks = {});

} // namespace kalvix::mk3
