#pragma once

#include "serial/issue/issue_request.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_summary.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QCalendarWidget;
class QFocusEvent;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace kalvix::serial {

class IssueTagWindow;
class IssueSummaryWindow;

// What the window needs from around it. Every member may be left empty; the defaults are
// noted.
struct IssueTagHooks {
    // The reader's power for the configured family (default: nothing).
    std::function<void(bool on)> readerPower;
    // The read that fills the dialog; true when it succeeded (default: Read_Logger_Setup on
    // the installed link, success = empty error text).
    std::function<bool()> readLogger;
    // The summary has been shown; tests answer it here (default: the user answers).
    std::function<void(IssueSummaryWindow&)> summaryShown;
    // The start-time calendar (default: frmCalander, modal).
    std::function<void(IssueTagWindow&)> showCalendar;
    // The one-time owner manifest window of a first issue (default: frmOwner_Manifest, modal).
    std::function<void()> showOwnerManifest;
};

// The button loggers (1-Wire reader family) are read and issued through this dialog, by the
// button-logger code, which installs its two routines here. read fills the dialog and returns
// the error text ("" on success); issue returns "" when the mission was started, else the words
// of why it was not. Empty: the dialog reports that button loggers are not available.
struct ButtonLoggerFront {
    std::function<QString(IssueTagWindow&)> read;
    std::function<QString(IssueTagWindow&)> issue;
    // After a good issue: the logger sleeps (logs nothing) rather than logs.
    std::function<bool()> loggingDisabled;
    // The level check: a temperature alarm level typed in a box (read with the decimal
    // character, in degrees F when fahrenheit) as the box shows the level the button will hold
    // ("28,5" for "28,25"); nullopt when no button answers to tell. Empty: the box keeps what
    // was typed.
    std::function<std::optional<QString>(const QString& text, QChar decimal, bool fahrenheit)> storableAlarmLevel;
};
ButtonLoggerFront& buttonLoggerFront();

// frmIssue_Tag: the issue dialog of the serial loggers (and the front of the button loggers).
class IssueTagWindow final : public QDialog {
    Q_OBJECT
public:
    explicit IssueTagWindow(QWidget* parent = nullptr, IssueTagHooks hooks = {});
    ~IssueTagWindow() override;

    // The main window's issue action: load the dialog hidden, read the logger and show it.
    static IssueTagWindow* openIssueDialog(QWidget* parent, IssueTagHooks hooks = {});

    // Public members of the dialog.
    void cmdUpdate_Data_Click();
    void Setup_Sample_Rate_Combo();
    void Fill_Alarm_Delay_Lists(qint64 periodSeconds);
    void Show_Eng_Scaling();
    // The scaling from the four boxes; false, with span and zero unknown, while a box holds a
    // number beyond its range or one that could be read two ways. tell: say so in words (not on
    // the periodic update), only when that box is `left` where one is given (the box the user
    // leaves, so that moving between the other boxes does not say it again); show: put that box
    // on show with the focus in it (at Issue).
    bool Calculate_Eng_Scaling(bool tell = false, bool show = false, const QLineEdit* left = nullptr);
    QString Delay_Start_DateTime_String;
    bool SummaryOK = false;

    // Fill from TAG_SETUP after a successful serial read.
    void fillFromRead(bool loggingDisabled);

    // Handlers (public so that tests drive them as the user would).
    void tick();                                  // tmrCaption_Update
    void cmdIssue_Tag_Click();
    void cmdExit_Form_Click();
    void tabSettings_Click(int index);
    void lblLog_Size_Click();
    void lblCustomer_Serial_Click();
    void optDelay_Start_Click(int index);
    void picStart_Time_Click();
    void cmdShow_Calander_Click();
    void chkStartonAlarm_Click(int index);
    void optMemoryMode_Click(int index);
    void cmbSample_Rate_Click();
    void optLED_FLASH_Click(int index);
    void optBLEEP_RATE_Click(int index);
    void cboUnitType4SensorType_Click();
    bool txtHigh_Alarm_Point_Validate();
    bool txtLow_Alarm_Point_Validate();
    bool cmbHigh_Alarm_Period_Validate();
    bool cmbLow_Alarm_Period_Validate();
    void cmdClear_High_Click();
    bool txtHigh_Hum_Alarm_Point_Validate();
    bool txtLow_Hum_Alarm_Point_Validate();
    void manifestLostFocus();
    void engineeringValidate(QLineEdit* box);
    void cmdGenerateUserCal_Click();
    void cmdApplyCal_Click();
    void optUserCal_Click(int index);
    bool newCalibrationValidate(QLineEdit* box);

    void Enable_Issue_Buttons(bool enabled);
    bool issueButtonsEnabled() const;
    int currentLoggerType() const;
    bool calibrationUnlocked() const { return m_calibrationUnlocked; }
    bool engEditPending() const { return m_engEditPending; }
    QTimer* captionTimer() const { return m_timer; }
    // The start the dialog shows and its mission end (from the last tick).
    QDateTime shownStart() const { return m_shownStart; }
    // The request the dialog would hand to the serial issue now.
    IssueRequest currentRequest() const;
    // The summary text for the present settings.
    QString summaryText() const;

    // Controls, by the names the texts and the tests use.
    QTabWidget* tabSettings = nullptr;
    QTabWidget* tabManifest = nullptr;
    QPushButton* cmdUpdate_Data = nullptr;
    QList<QPushButton*> cmdIssue_Tag;     // 0..6
    QList<QPushButton*> cmdExit_Form;     // 0..6
    // General
    QLabel* lblManuf_Serial_No = nullptr;
    QLabel* lblCustomer_Serial = nullptr;
    QComboBox* cmbFactory_Info = nullptr;
    QLabel* lblRead_Start_Date = nullptr;
    QLabel* lblRead_Start_Time = nullptr;
    QLabel* lblCalculated_End_Date = nullptr;
    QLabel* lblCalculated_End_Time = nullptr;
    QComboBox* cmbSample_Rate = nullptr;
    QLabel* lblLog_Size = nullptr;
    QLabel* lblLog_Length = nullptr;
    QList<QRadioButton*> optMemoryMode;   // 0..1
    QList<QRadioButton*> optSampleRes;    // 0..1
    QComboBox* cboUnitType4SensorType = nullptr;
    QComboBox* cmbSensorType = nullptr;
    // Alarms, LED, bleep
    QLineEdit* txtHigh_Alarm_Point = nullptr;
    QLineEdit* txtLow_Alarm_Point = nullptr;
    QComboBox* cmbHigh_Alarm_Period = nullptr;
    QComboBox* cmbLow_Alarm_Period = nullptr;
    QLabel* lblHighTime = nullptr;
    QLabel* lblLowTime = nullptr;
    QList<QLabel*> lblAlarmUnits;         // 0..3
    QPushButton* cmdClear_High = nullptr;
    QList<QCheckBox*> chkStartonAlarm;    // 0..1
    QList<QRadioButton*> optLED_FLASH;    // 0 unused, 1..4
    QList<QRadioButton*> optBLEEP_RATE;   // 0..4
    // Delayed start
    QGroupBox* fraDelay_Logger_Start = nullptr;
    QList<QRadioButton*> optDelay_Start;  // 0 Enable, 1 Disable
    QPushButton* cmdShow_Calander = nullptr;
    QLabel* picTime_Now = nullptr;
    QLabel* picStart_Time = nullptr;
    QLabel* lblMaxDelayPeriod = nullptr;
    // Manifests
    QGroupBox* fraQM460_Manifest_Text = nullptr;
    QGroupBox* fraQM461_Manifest_Text = nullptr;
    QList<QLineEdit*> txtManifest_Text;   // 0..1
    QLabel* lblLine1 = nullptr;
    QLabel* lblLine2 = nullptr;
    QList<QLineEdit*> txtQM461_Manifest;  // 0..2 (3 is the multi-line box)
    QPlainTextEdit* txtQM461_Manifest3 = nullptr;
    QLineEdit* txtOwner_Manifest = nullptr;
    // Engineering
    QLineEdit* txtElectrical_Low = nullptr;
    QLineEdit* txtElectrical_High = nullptr;
    QLineEdit* txtEngineering_Low = nullptr;
    QLineEdit* txtEngineering_High = nullptr;
    QLineEdit* txtEng_Units = nullptr;
    QLineEdit* txtEng_Descriptor = nullptr;
    QLabel* lblEng_Span = nullptr;
    QLabel* lblEng_Zero = nullptr;
    QLabel* lblElectrical_Range_Info = nullptr;
    QList<QLabel*> lblElectrical_Units;   // 0..1
    // Humidity
    QCheckBox* chkEnableHumidityChannel = nullptr;
    QLabel* lblHumidityResolution = nullptr;
    QLineEdit* txtHigh_Hum_Alarm_Point = nullptr;
    QLineEdit* txtLow_Hum_Alarm_Point = nullptr;
    // Calibration
    QList<QRadioButton*> optUserCal;      // 0 temperature, 1 humidity
    QGroupBox* fraTwoPointCal = nullptr;
    QGroupBox* fraTemperatureCal = nullptr;
    QGroupBox* fraRHCal = nullptr;
    QLineEdit* txtUserCalRef_High = nullptr;
    QLineEdit* txtUserCalRef_Low = nullptr;
    QLineEdit* txtUserCalDevice_High = nullptr;
    QLineEdit* txtUserCalDevice_Low = nullptr;
    QPushButton* cmdGenerateUserCal = nullptr;
    QLabel* txtUserCalCalc_Gain = nullptr;
    QLabel* txtUserCalCalc_Offset = nullptr;
    QPushButton* cmdApplyCal = nullptr;
    QLabel* lblCurrentTemperatureGain = nullptr;
    QLabel* lblCurrentTemperatureOffset = nullptr;
    QLineEdit* txtNewTemperatureGain = nullptr;
    QLineEdit* txtNewTemperatureOffset = nullptr;
    QLabel* lblCurrentRHGain = nullptr;
    QLabel* lblCurrentRHOffset = nullptr;
    QLineEdit* txtNewRHGain = nullptr;
    QLineEdit* txtNewRHOffset = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape: the same way out as Cancel and the window's X.
    void reject() override;

private:
    void buildWindow();
    QWidget* buildGeneralTab();
    QWidget* buildAlarmTab();
    QWidget* buildDelayTab();
    QWidget* buildManifestTab();
    QWidget* buildEngineeringTab();
    QWidget* buildHumidityTab();
    QWidget* buildCalibrationTab();
    QWidget* buttonRow(int index);
    // Brings the sizes its layout holds up to date with what it holds now, as showing would,
    // so that it can take its final size while still hidden.
    void measureAsShown();
    void load();
    void closeDialog();
    void dispatchIssue();
    bool oneWireFamily() const;
    QChar decimalChar() const;
    int selectedLed() const;
    int selectedBleep() const;
    QStringList manifestTexts() const;
    int logSizeNow() const;
    std::optional<QDateTime> chosenDelayedStart() const;
    bool delayedStartChosen() const;
    bool validateFocusedBox();
    bool runValidation(QObject* box);
    // Whether a box losing the focus is checked: only when the focus moves to another field of
    // this dialog; never on the way out (a Cancel button, Escape, the X) or to another window.
    bool checksOnLeaving(const QFocusEvent& event) const;
    // Issue's checks of the boxes that hold no number: the first is named in words, shown and
    // given the focus (true); false when all read.
    bool refuseUnreadableNumbers();
    void rememberEngEnds() const;
    QString humidityRefusal(bool high) const;
    QString newCalibrationRefusal(const QLineEdit* box) const;

    IssueTagHooks m_hooks;
    QTimer* m_timer = nullptr;
    int m_ledCounter = 0;
    bool m_engEditPending = false;
    // The logger's own scaling as Show_Eng_Scaling put it in the boxes.
    std::optional<issuedialog::EngHeld> m_engHeld;
    bool m_calibrationUnlocked = false;
    bool m_filling = false;
    bool m_inValidation = false;
    bool m_closed = false;
    bool m_leaving = false;  // Cancel, Escape or the X: no box is checked any more
    bool m_placed = false;   // centred over the main window at its first showing
    // A box whose check refused as the focus left it for an Issue button: that click is void
    // (its message has just been shown).
    QPointer<QWidget> m_refused;
    QDateTime m_shownStart;
    QStringList m_rateItems;
};

// frmIssue_Summary: the plain-language summary of the new mission; cancels itself when left
// unanswered for 30 seconds (time from appClock()).
class IssueSummaryWindow final : public QDialog {
    Q_OBJECT
public:
    IssueSummaryWindow(const QString& text, QWidget* parent = nullptr);

    // Shows the summary and waits, keeping its time-out running, until the user (or shown,
    // which tests use to answer it) has answered; true when the issue may go ahead.
    static bool ask(const QString& text, QWidget* parent,
                    const std::function<void(IssueSummaryWindow&)>& shown);

    void cmdOk_Click();
    void cmdCancel_Click();
    // Timer1: call whenever time may have passed; runs a tick when one is due.
    void pollTimer();
    bool answered() const { return m_answered; }
    bool accepted() const { return m_accepted; }
    QString text() const;

    QLabel* Label1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void reject() override
    {
        if (!m_answered)
            cmdCancel_Click();
    }

private:
    issuedialog::SummaryTimeout m_timeout;
    qint64 m_nextTickMs = 0;
    bool m_answered = false;
    bool m_accepted = false;
};

// frmCalander: picks the date and time of a delayed start and writes the result into the
// target text (the dialog's Delay_Start_DateTime_String).
class CalendarWindow final : public QDialog {
    Q_OBJECT
public:
    CalendarWindow(QString& target, int loggerType, QWidget* parent = nullptr);

    void Set_Max_Min_Date();
    void cmdReset_Click();
    // True when the calendar closed (an acceptable start was written).
    bool cmdClose_Click();
    void timer1Tick();
    void todayTick();
    // Leaving the time box: false (and the present time put in) when it is not a time.
    bool txtTime_Validate();

    QCalendarWidget* MonthView1 = nullptr;
    QLineEdit* txtTime = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* tmrToday = nullptr;

private:
    QString resultText() const;

    QString& m_target;
    int m_loggerType;
};

// Connects the main window's issue action (shellHooks().openIssueDialog) to this window.
void installIssueTagWindow(QWidget* mainWindow, std::function<void(bool on)> readerPower);

} // namespace kalvix::serial
