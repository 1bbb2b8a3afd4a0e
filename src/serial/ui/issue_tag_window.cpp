#include "serial/ui/issue_tag_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/download/logger_read.h"
#include "serial/issue/serial_issue.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "serial/issuedialog/issue_numbers.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/issuedialog/user_calibration.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/owner_manifest_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/temperature.h"
#include "shell/log.h"
#include "shell/security/password_guard.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kalvix::serial {

using namespace issuedialog;

ButtonLoggerFront& buttonLoggerFront()
{
    static ButtonLoggerFront front;
    return front;
}


namespace {

constexpr int kTabGeneral = 0, kTabAlarm = 1, kTabDelay = 2, kTabManifest = 3, kTabEngineering = 4,
              kTabHumidity = 5, kTabCalibration = 6;
// The Issue and Cancel buttons of each tab.
constexpr int kButtonOfTab[7] = {3, 2, 1, 0, 4, 5, 6};

void warn(const QString& text, PromptIcon icon = PromptIcon::Exclamation)
{
    MessageRequest m;
    m.text = text;
    m.icon = icon;
    prompts().message(m);
}

QString langText(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

template <typename W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

QString elementName(const char* base, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(i); }

bool isNotSetText(const QString& text) { return isNotSet(text, resText(212)); }

QString timeText(const QDateTime& t) { return QLocale().toString(t.time(), QStringLiteral("h:mm:ss AP")); }
QString dateText(const QDateTime& t) { return QLocale(QLocale::English).toString(t.date(), QStringLiteral("d MMM yyyy")); }

} // namespace

// ---- Construction --------------------------------------------------------------------------

IssueTagWindow::IssueTagWindow(QWidget* parent, IssueTagHooks hooks)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmIssue_Tag"));
    setWindowTitle(QStringLiteral("Issue Tag"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrCaption_Update"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &IssueTagWindow::tick);
    load();
}

IssueTagWindow::~IssueTagWindow()
{
    m_timer->stop();
}

QWidget* IssueTagWindow::buttonRow(int index)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    auto* issue = named(new QPushButton(QStringLiteral("Issue Logger")), elementName("cmdIssue_Tag", index));
    auto* exit = named(new QPushButton(QStringLiteral("Cancel")), elementName("cmdExit_Form", index));
    issue->setAutoDefault(false);
    exit->setAutoDefault(false);
    h->addWidget(issue);
    h->addWidget(exit);
    cmdIssue_Tag[index] = issue;
    cmdExit_Form[index] = exit;
    connect(issue, &QPushButton::clicked, this, [this] {
        if (m_refused) {
            m_refused = nullptr;
            return;
        }
        if (validateFocusedBox())
            cmdIssue_Tag_Click();
    });
    connect(exit, &QPushButton::clicked, this, &IssueTagWindow::cmdExit_Form_Click);
    return row;
}

void IssueTagWindow::buildWindow()
{
    for (int i = 0; i < 7; ++i) {
        cmdIssue_Tag.append(nullptr);
        cmdExit_Form.append(nullptr);
    }
    auto* layout = new QVBoxLayout(this);
    tabSettings = named(new QTabWidget(this), QStringLiteral("tabSettings"));
    tabSettings->addTab(buildGeneralTab(), QStringLiteral("General Setup"));
    tabSettings->addTab(buildAlarmTab(), QStringLiteral("Alarm / LED Blink"));
    tabSettings->addTab(buildDelayTab(), QStringLiteral("Delayed Start"));
    tabSettings->addTab(buildManifestTab(), QStringLiteral("Manifest Text"));
    tabSettings->addTab(buildEngineeringTab(), QStringLiteral("Engineering"));
    tabSettings->addTab(buildHumidityTab(), QStringLiteral("Humidity"));
    tabSettings->addTab(buildCalibrationTab(), QStringLiteral("Calibration"));
    layout->addWidget(tabSettings);
    cmdUpdate_Data = named(new QPushButton(QStringLiteral("Refresh"), this), QStringLiteral("cmdUpdate_Data"));
    cmdUpdate_Data->hide();
    cmdUpdate_Data->setEnabled(false);
    connect(tabSettings, &QTabWidget::tabBarClicked, this, [this](int i) {
        QTimer::singleShot(0, this, [this, i] { tabSettings_Click(i); });
    });
    setMinimumSize(620, 470);
}

QWidget* IssueTagWindow::buildGeneralTab()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    int r = 0;
    g->addWidget(named(new QLabel(QStringLiteral("Manufacturer Serial No:")), QStringLiteral("lblMan_Serial")), r, 0);
    lblManuf_Serial_No = named(new QLabel, QStringLiteral("lblManuf_Serial_No"));
    lblManuf_Serial_No->setFrameShape(QFrame::Panel);
    lblManuf_Serial_No->setFrameShadow(QFrame::Sunken);
    g->addWidget(lblManuf_Serial_No, r, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Factory Information:")), QStringLiteral("lblFactory_Info")), r, 2);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Customer Tag No:")), QStringLiteral("lblCustomer_Serial_Title")), r, 0);
    lblCustomer_Serial = named(new QLabel, QStringLiteral("lblCustomer_Serial"));
    lblCustomer_Serial->setFrameShape(QFrame::Panel);
    lblCustomer_Serial->setFrameShadow(QFrame::Sunken);
    lblCustomer_Serial->setCursor(Qt::PointingHandCursor);
    lblCustomer_Serial->installEventFilter(this);
    g->addWidget(lblCustomer_Serial, r, 1);
    cmbFactory_Info = named(new QComboBox, QStringLiteral("cmbFactory_Info"));
    g->addWidget(cmbFactory_Info, r, 2, 1, 2);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Tag Number:")), QStringLiteral("lblTag_No")), r, 0);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Start Date/Time:")), QStringLiteral("lblstartTime_INFO")), r, 0);
    lblRead_Start_Date = named(new QLabel, QStringLiteral("lblRead_Start_Date"));
    lblRead_Start_Time = named(new QLabel, QStringLiteral("lblRead_Start_Time"));
    g->addWidget(lblRead_Start_Date, r, 1);
    g->addWidget(lblRead_Start_Time, r, 2);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Calculated Full Time/Date:")), QStringLiteral("lblEnd_Date_Title")), r, 0);
    lblCalculated_End_Date = named(new QLabel, QStringLiteral("lblCalculated_End_Date"));
    lblCalculated_End_Time = named(new QLabel, QStringLiteral("lblCalculated_End_Time"));
    g->addWidget(lblCalculated_End_Date, r, 1);
    g->addWidget(lblCalculated_End_Time, r, 2);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Sample Rate:")), QStringLiteral("lblSample_INFO")), r, 0);
    cmbSample_Rate = named(new QComboBox, QStringLiteral("cmbSample_Rate"));
    cmbSample_Rate->setMaxVisibleItems(15);
    g->addWidget(cmbSample_Rate, r, 1);
    connect(cmbSample_Rate, qOverload<int>(&QComboBox::activated), this, [this] { cmbSample_Rate_Click(); });
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Log size (max):")), QStringLiteral("lblTemp_Log_Size_Title")), r, 0);
    lblLog_Size = named(new QLabel, QStringLiteral("lblLog_Size"));
    lblLog_Size->setFrameShape(QFrame::Panel);
    lblLog_Size->setFrameShadow(QFrame::Sunken);
    lblLog_Size->setCursor(Qt::PointingHandCursor);
    lblLog_Size->installEventFilter(this);
    g->addWidget(lblLog_Size, r, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Log duration")), QStringLiteral("lblLog_Duration_Title")), r, 2);
    lblLog_Length = named(new QLabel, QStringLiteral("lblLog_Length"));
    g->addWidget(lblLog_Length, r, 3);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Memory Mode:")), QStringLiteral("lblMemoryMode")), r, 0);
    auto* memory = new QWidget;
    auto* mh = new QHBoxLayout(memory);
    mh->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        auto* o = named(new QRadioButton(i == 0 ? QStringLiteral("Stop when full") : QStringLiteral("Wrap when full")),
                        elementName("optMemoryMode", i));
        optMemoryMode.append(o);
        mh->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optMemoryMode_Click(i); });
    }
    g->addWidget(memory, r, 1, 1, 3);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Sample Resolution:")), QStringLiteral("lblSampleRes_0")), r, 0);
    auto* res = new QWidget;
    auto* rh = new QHBoxLayout(res);
    rh->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        auto* o = named(new QRadioButton, elementName("optSampleRes", i));
        optSampleRes.append(o);
        rh->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] {
            lblHumidityResolution->setText(i == 0 ? QStringLiteral("8 Bit ( 0.64% )") : QStringLiteral("12 Bit ( 0.04% )"));
            Enable_Issue_Buttons(false);
        });
    }
    g->addWidget(res, r, 1, 1, 3);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Type")), QStringLiteral("lblUnitTypeforSensor")), r, 0);
    cboUnitType4SensorType = named(new QComboBox, QStringLiteral("cboUnitType4SensorType"));
    g->addWidget(cboUnitType4SensorType, r, 1);
    connect(cboUnitType4SensorType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cboUnitType4SensorType_Click(); });
    g->addWidget(named(new QLabel(QStringLiteral("Sensor")), QStringLiteral("lblSensorType")), r, 2);
    cmbSensorType = named(new QComboBox, QStringLiteral("cmbSensorType"));
    g->addWidget(cmbSensorType, r, 3);
    ++r;
    g->setRowStretch(r, 1);
    g->addWidget(buttonRow(3), r + 1, 0, 1, 4);
    return page;
}

QWidget* IssueTagWindow::buildAlarmTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* alarms = named(new QGroupBox(QStringLiteral("Alarm Settings")), QStringLiteral("fraAlarm_Settings"));
    auto* g = new QGridLayout(alarms);
    for (int i = 0; i < 4; ++i)
        lblAlarmUnits.append(named(new QLabel, elementName("lblAlarmUnits", i)));
    g->addWidget(named(new QLabel(QStringLiteral("High Alarm Setpoint:")), QStringLiteral("lblHighTemp_0")), 0, 0);
    txtHigh_Alarm_Point = named(new QLineEdit, QStringLiteral("txtHigh_Alarm_Point"));
    txtHigh_Alarm_Point->setMaxLength(16);
    txtHigh_Alarm_Point->setAlignment(Qt::AlignCenter);
    g->addWidget(txtHigh_Alarm_Point, 0, 1);
    g->addWidget(lblAlarmUnits[0], 0, 2);
    lblHighTime = named(new QLabel(QStringLiteral("High Alarm Delay:")), QStringLiteral("lblHighTime"));
    g->addWidget(lblHighTime, 0, 3);
    cmbHigh_Alarm_Period = named(new QComboBox, QStringLiteral("cmbHigh_Alarm_Period"));
    g->addWidget(cmbHigh_Alarm_Period, 0, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Low Alarm Setpoint:")), QStringLiteral("lblLowTemp_0")), 1, 0);
    txtLow_Alarm_Point = named(new QLineEdit, QStringLiteral("txtLow_Alarm_Point"));
    txtLow_Alarm_Point->setMaxLength(16);
    txtLow_Alarm_Point->setAlignment(Qt::AlignCenter);
    g->addWidget(txtLow_Alarm_Point, 1, 1);
    g->addWidget(lblAlarmUnits[1], 1, 2);
    lblLowTime = named(new QLabel(QStringLiteral("Low Alarm Delay:")), QStringLiteral("lblLowTime"));
    g->addWidget(lblLowTime, 1, 3);
    cmbLow_Alarm_Period = named(new QComboBox, QStringLiteral("cmbLow_Alarm_Period"));
    g->addWidget(cmbLow_Alarm_Period, 1, 4);
    cmdClear_High = named(new QPushButton(QStringLiteral("Disable Alarms")), QStringLiteral("cmdClear_High"));
    cmdClear_High->setAutoDefault(false);
    g->addWidget(cmdClear_High, 2, 0);
    connect(cmdClear_High, &QPushButton::clicked, this, &IssueTagWindow::cmdClear_High_Click);
    for (int i = 0; i < 2; ++i)
        chkStartonAlarm.append(named(new QCheckBox(QStringLiteral("Start logging on alarm")), elementName("chkStartonAlarm", i)));
    g->addWidget(chkStartonAlarm[1], 2, 1, 1, 3);
    for (QLineEdit* box : {txtHigh_Alarm_Point, txtLow_Alarm_Point})
        box->installEventFilter(this);
    for (QComboBox* list : {cmbHigh_Alarm_Period, cmbLow_Alarm_Period})
        list->installEventFilter(this);
    v->addWidget(alarms);

    auto* leds = named(new QGroupBox(QStringLiteral("Select LED Blink Rate")), QStringLiteral("fraLED_Flash"));
    auto* lh = new QHBoxLayout(leds);
    const char* ledTexts[] = {"", "4 Sec", "6 Sec", "8 Sec", "10 Sec"};
    optLED_FLASH.append(nullptr);
    for (int i = 1; i <= 4; ++i) {
        auto* o = named(new QRadioButton(QLatin1String(ledTexts[i])), elementName("optLED_FLASH", i));
        optLED_FLASH.append(o);
        lh->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optLED_FLASH_Click(i); });
    }
    v->addWidget(leds);
    auto* bleeps = named(new QGroupBox(QStringLiteral("Select In-Alarn Audio Bleep Rate")), QStringLiteral("fraBleep_Rate"));
    auto* bh = new QHBoxLayout(bleeps);
    const char* bleepTexts[] = {"OFF", "6 Sec", "12 Sec", "30 Sec", "60 Sec"};
    for (int i = 0; i <= 4; ++i) {
        auto* o = named(new QRadioButton(QLatin1String(bleepTexts[i])), elementName("optBLEEP_RATE", i));
        optBLEEP_RATE.append(o);
        bh->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optBLEEP_RATE_Click(i); });
    }
    v->addWidget(bleeps);
    for (int i = 0; i < 2; ++i)
        connect(chkStartonAlarm[i], &QCheckBox::clicked, this, [this, i] { chkStartonAlarm_Click(i); });
    v->addStretch();
    v->addWidget(buttonRow(2));
    return page;
}

QWidget* IssueTagWindow::buildDelayTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    fraDelay_Logger_Start = named(new QGroupBox(QStringLiteral("Delayed Start")), QStringLiteral("fraDelay_Logger_Start"));
    auto* g = new QGridLayout(fraDelay_Logger_Start);
    for (int i = 0; i < 2; ++i) {
        auto* o = named(new QRadioButton(i == 0 ? QStringLiteral("Enable") : QStringLiteral("Disable")),
                        elementName("optDelay_Start", i));
        optDelay_Start.append(o);
        g->addWidget(o, i, 0);
        connect(o, &QRadioButton::clicked, this, [this, i] { optDelay_Start_Click(i); });
    }
    cmdShow_Calander = named(new QPushButton(QStringLiteral("Select Time/Date")), QStringLiteral("cmdShow_Calander"));
    cmdShow_Calander->setAutoDefault(false);
    g->addWidget(cmdShow_Calander, 0, 1);
    connect(cmdShow_Calander, &QPushButton::clicked, this, &IssueTagWindow::cmdShow_Calander_Click);
    g->addWidget(chkStartonAlarm[0], 1, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Time/Date Now")), QStringLiteral("lblTime_Now_Title")), 2, 0);
    picTime_Now = named(new QLabel, QStringLiteral("picTime_Now"));
    picTime_Now->setFrameShape(QFrame::Box);
    picTime_Now->setAutoFillBackground(true);
    g->addWidget(picTime_Now, 2, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Time/Date Start")), QStringLiteral("lblStart_Time_Title")), 3, 0);
    picStart_Time = named(new QLabel, QStringLiteral("picStart_Time"));
    picStart_Time->setFrameShape(QFrame::Box);
    picStart_Time->setAutoFillBackground(true);
    picStart_Time->installEventFilter(this);
    g->addWidget(picStart_Time, 3, 1);
    lblMaxDelayPeriod = named(new QLabel, QStringLiteral("lblMaxDelayPeriod"));
    g->addWidget(lblMaxDelayPeriod, 4, 0, 1, 2);
    v->addWidget(fraDelay_Logger_Start);
    v->addStretch();
    v->addWidget(buttonRow(1));
    return page;
}

QWidget* IssueTagWindow::buildManifestTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    tabManifest = named(new QTabWidget, QStringLiteral("tabManifest"));
    auto* user = new QWidget;
    auto* uv = new QVBoxLayout(user);
    fraQM460_Manifest_Text = named(new QGroupBox, QStringLiteral("fraQM460_Manifest_Text"));
    auto* g460 = new QVBoxLayout(fraQM460_Manifest_Text);
    g460->addWidget(named(new QLabel(QStringLiteral("Manifest")), QStringLiteral("lblQM460_Manifest_Title")));
    lblLine1 = named(new QLabel, QStringLiteral("lblLine1"));
    lblLine2 = named(new QLabel, QStringLiteral("lblLine2"));
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QLineEdit, elementName("txtManifest_Text", i));
        box->setMaxLength(i == 0 ? 35 : 32);
        box->installEventFilter(this);
        txtManifest_Text.append(box);
        g460->addWidget(i == 0 ? lblLine1 : lblLine2);
        g460->addWidget(box);
    }
    uv->addWidget(fraQM460_Manifest_Text);
    fraQM461_Manifest_Text = named(new QGroupBox, QStringLiteral("fraQM461_Manifest_Text"));
    auto* g461 = new QVBoxLayout(fraQM461_Manifest_Text);
    const char* titles[] = {"Manifest 1: (64 Characters Max)", "Manifest 2: (64 Characters Max)",
                            "Manifest 3: (64 Characters Max)", "Manifest 4: (258 Characters Max) (None Printable Field)"};
    for (int i = 0; i < 4; ++i) {
        g461->addWidget(named(new QLabel(QLatin1String(titles[i])), elementName("lblQM461_Manifest_Title", i)));
        if (i < 3) {
            auto* box = named(new QLineEdit, elementName("txtQM461_Manifest", i));
            box->setMaxLength(64);
            box->installEventFilter(this);
            txtQM461_Manifest.append(box);
            g461->addWidget(box);
        } else {
            txtQM461_Manifest3 = named(new QPlainTextEdit, elementName("txtQM461_Manifest", 3));
            txtQM461_Manifest3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            txtQM461_Manifest3->setMaximumHeight(60);
            connect(txtQM461_Manifest3, &QPlainTextEdit::textChanged, this, [this] {
                const QString t = txtQM461_Manifest3->toPlainText();
                const int max = txtQM461_Manifest3->property("maxLength").toInt();
                if (max > 0 && t.size() > max)
                    txtQM461_Manifest3->setPlainText(t.left(max));
            });
            txtQM461_Manifest3->setProperty("maxLength", 258);
            g461->addWidget(txtQM461_Manifest3);
        }
    }
    uv->addWidget(fraQM461_Manifest_Text);
    tabManifest->addTab(user, QStringLiteral("User"));
    auto* owner = new QWidget;
    auto* ov = new QVBoxLayout(owner);
    txtOwner_Manifest = named(new QLineEdit, QStringLiteral("txtOwner_Manifest"));
    txtOwner_Manifest->setReadOnly(true);
    txtOwner_Manifest->setMaxLength(64);
    ov->addWidget(txtOwner_Manifest);
    ov->addWidget(named(new QLabel(QStringLiteral("Read Only Field")), QStringLiteral("lblRead_Only_Field")));
    ov->addStretch();
    tabManifest->addTab(owner, QStringLiteral("Owner"));
    v->addWidget(tabManifest);
    v->addWidget(buttonRow(0));
    return page;
}

QWidget* IssueTagWindow::buildEngineeringTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* fra = named(new QGroupBox(QStringLiteral("Process Logging Setup")), QStringLiteral("fraEngineering"));
    auto* g = new QGridLayout(fra);
    auto box = [this](const char* name, int max) {
        auto* b = named(new QLineEdit, QLatin1String(name));
        if (max > 0)
            b->setMaxLength(max);
        b->installEventFilter(this);
        return b;
    };
    txtElectrical_Low = box("txtElectrical_Low", 0);
    txtElectrical_High = box("txtElectrical_High", 0);
    txtEngineering_Low = box("txtEngineering_Low", 0);
    txtEngineering_High = box("txtEngineering_High", 0);
    txtEng_Units = box("txtEng_Units", 5);
    txtEng_Descriptor = box("txtEng_Descriptor", 18);
    for (int i = 0; i < 2; ++i)
        lblElectrical_Units.append(named(new QLabel, elementName("lblElectrical_Units", i)));
    g->addWidget(named(new QLabel(QStringLiteral("Electrical Low")), QStringLiteral("lblElectrical_Low")), 0, 0);
    g->addWidget(txtElectrical_Low, 0, 1);
    g->addWidget(lblElectrical_Units[0], 0, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Engineering Low")), QStringLiteral("lblEngineering_Low")), 0, 3);
    g->addWidget(txtEngineering_Low, 0, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Electrical High")), QStringLiteral("lblElectrical_High")), 1, 0);
    g->addWidget(txtElectrical_High, 1, 1);
    g->addWidget(lblElectrical_Units[1], 1, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Engineering High")), QStringLiteral("lblEngineering_High")), 1, 3);
    g->addWidget(txtEngineering_High, 1, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Units")), QStringLiteral("lblTitle_Engineering_Units")), 2, 3);
    g->addWidget(txtEng_Units, 2, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Channel Descriptor")), QStringLiteral("lblChannel_Descriptor")), 3, 3);
    g->addWidget(txtEng_Descriptor, 3, 4);
    lblElectrical_Range_Info = named(new QLabel, QStringLiteral("lblElectrical_Range_Info"));
    g->addWidget(lblElectrical_Range_Info, 4, 0, 1, 5);
    lblEng_Span = named(new QLabel(QStringLiteral("?")), QStringLiteral("lblEng_Span"));
    lblEng_Zero = named(new QLabel(QStringLiteral("?")), QStringLiteral("lblEng_Zero"));
    lblEng_Span->hide();
    lblEng_Zero->hide();
    g->addWidget(lblEng_Span, 5, 0);
    g->addWidget(lblEng_Zero, 5, 1);
    v->addWidget(fra);
    v->addStretch();
    v->addWidget(buttonRow(4));
    return page;
}

QWidget* IssueTagWindow::buildHumidityTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* fra = named(new QGroupBox, QStringLiteral("fraHumidity"));
    auto* g = new QGridLayout(fra);
    chkEnableHumidityChannel = named(new QCheckBox(QStringLiteral("Humidity channel")), QStringLiteral("chkEnableHumidityChannel"));
    g->addWidget(chkEnableHumidityChannel, 0, 0, 1, 2);
    lblHumidityResolution = named(new QLabel, QStringLiteral("lblHumidityResolution"));
    g->addWidget(lblHumidityResolution, 0, 2);
    g->addWidget(named(new QLabel(QStringLiteral("High Alarm Setpoint:")), QStringLiteral("lblHighTemp_1")), 1, 0);
    txtHigh_Hum_Alarm_Point = named(new QLineEdit, QStringLiteral("txtHigh_Hum_Alarm_Point"));
    txtHigh_Hum_Alarm_Point->setMaxLength(16);
    txtHigh_Hum_Alarm_Point->installEventFilter(this);
    g->addWidget(txtHigh_Hum_Alarm_Point, 1, 1);
    g->addWidget(lblAlarmUnits[2], 1, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Low Alarm Setpoint:")), QStringLiteral("lblLowTemp_1")), 2, 0);
    txtLow_Hum_Alarm_Point = named(new QLineEdit, QStringLiteral("txtLow_Hum_Alarm_Point"));
    txtLow_Hum_Alarm_Point->setMaxLength(16);
    txtLow_Hum_Alarm_Point->installEventFilter(this);
    g->addWidget(txtLow_Hum_Alarm_Point, 2, 1);
    g->addWidget(lblAlarmUnits[3], 2, 2);
    connect(chkEnableHumidityChannel, &QCheckBox::clicked, this, [this] {
        const bool on = chkEnableHumidityChannel->isChecked();
        txtHigh_Hum_Alarm_Point->setEnabled(on);
        txtLow_Hum_Alarm_Point->setEnabled(on);
        lblHumidityResolution->setEnabled(on);
    });
    v->addWidget(fra);
    v->addStretch();
    v->addWidget(buttonRow(5));
    return page;
}

QWidget* IssueTagWindow::buildCalibrationTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* choice = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* o = named(new QRadioButton(i == 0 ? QStringLiteral("Temperature") : QStringLiteral("Humidity")),
                        elementName("optUserCal", i));
        optUserCal.append(o);
        choice->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optUserCal_Click(i); });
    }
    optUserCal[0]->setChecked(true);
    optUserCal[1]->hide();
    v->addLayout(choice);
    fraTwoPointCal = named(new QGroupBox(QStringLiteral("Two Point Temperature Calibration")), QStringLiteral("fraTwoPointCal"));
    auto* g = new QGridLayout(fraTwoPointCal);
    auto calBox = [this](const char* name) {
        auto* b = named(new QLineEdit(QStringLiteral("?")), QLatin1String(name));
        b->setMaxLength(10);
        b->setAlignment(Qt::AlignCenter);
        b->installEventFilter(this);
        return b;
    };
    g->addWidget(named(new QLabel(QStringLiteral("Reference")), QStringLiteral("lblCal_Reference")), 0, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Logger")), QStringLiteral("lblCal_Device")), 0, 2);
    g->addWidget(named(new QLabel(QStringLiteral("High reading")), QStringLiteral("lblCal_HighReading")), 1, 0);
    g->addWidget(named(new QLabel(QStringLiteral("Low reading")), QStringLiteral("lblCal_LowReading")), 2, 0);
    txtUserCalRef_High = calBox("txtUserCalRef_High");
    txtUserCalRef_Low = calBox("txtUserCalRef_Low");
    txtUserCalDevice_High = calBox("txtUserCalDevice_High");
    txtUserCalDevice_Low = calBox("txtUserCalDevice_Low");
    g->addWidget(txtUserCalRef_High, 1, 1);
    g->addWidget(txtUserCalDevice_High, 1, 2);
    g->addWidget(txtUserCalRef_Low, 2, 1);
    g->addWidget(txtUserCalDevice_Low, 2, 2);
    cmdGenerateUserCal = named(new QPushButton(QStringLiteral("Generate")), QStringLiteral("cmdGenerateUserCal"));
    cmdGenerateUserCal->setAutoDefault(false);
    g->addWidget(cmdGenerateUserCal, 3, 0);
    connect(cmdGenerateUserCal, &QPushButton::clicked, this, &IssueTagWindow::cmdGenerateUserCal_Click);
    g->addWidget(named(new QLabel(QStringLiteral("Generated")), QStringLiteral("lblCal_Generated")), 3, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Gain")), QStringLiteral("lblCalibration_Title_Gain_0")), 4, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Offset")), QStringLiteral("lblCalibration_Title_Offset_0")), 4, 2);
    txtUserCalCalc_Gain = named(new QLabel(QStringLiteral("?")), QStringLiteral("txtUserCalCalc_Gain"));
    txtUserCalCalc_Offset = named(new QLabel(QStringLiteral("?")), QStringLiteral("txtUserCalCalc_Offset"));
    g->addWidget(txtUserCalCalc_Gain, 5, 1);
    g->addWidget(txtUserCalCalc_Offset, 5, 2);
    cmdApplyCal = named(new QPushButton(QStringLiteral("Apply")), QStringLiteral("cmdApplyCal"));
    cmdApplyCal->setAutoDefault(false);
    g->addWidget(cmdApplyCal, 5, 3);
    connect(cmdApplyCal, &QPushButton::clicked, this, &IssueTagWindow::cmdApplyCal_Click);
    v->addWidget(fraTwoPointCal);

    auto calFrame = [this](const char* frameName, const char* title, QLabel*& curGain, QLabel*& curOffset,
                           QLineEdit*& newGain, QLineEdit*& newOffset, const char* cg, const char* co, const char* ng,
                           const char* no, int titleIndex) {
        auto* fra = named(new QGroupBox(QLatin1String(title)), QLatin1String(frameName));
        auto* fg = new QGridLayout(fra);
        fg->addWidget(named(new QLabel(QStringLiteral("Gain")), elementName("lblCalibration_Title_Gain", titleIndex)), 0, 1);
        fg->addWidget(named(new QLabel(QStringLiteral("Offset")), elementName("lblCalibration_Title_Offset", titleIndex)), 0, 2);
        fg->addWidget(named(new QLabel(QStringLiteral("Current")), elementName("lblCal_Current", titleIndex - 1)), 1, 0);
        fg->addWidget(named(new QLabel(QStringLiteral("New")), elementName("lbl_Cal_New", titleIndex - 1)), 2, 0);
        curGain = named(new QLabel, QLatin1String(cg));
        curOffset = named(new QLabel, QLatin1String(co));
        newGain = named(new QLineEdit, QLatin1String(ng));
        newOffset = named(new QLineEdit, QLatin1String(no));
        newGain->setMaxLength(10);
        newOffset->setMaxLength(10);
        newGain->installEventFilter(this);
        newOffset->installEventFilter(this);
        fg->addWidget(curGain, 1, 1);
        fg->addWidget(curOffset, 1, 2);
        fg->addWidget(newGain, 2, 1);
        fg->addWidget(newOffset, 2, 2);
        return fra;
    };
    fraTemperatureCal = calFrame("fraTemperatureCal", "Temperature", lblCurrentTemperatureGain, lblCurrentTemperatureOffset,
                                 txtNewTemperatureGain, txtNewTemperatureOffset, "lblCurrentTemperatureGain",
                                 "lblCurrentTemperatureOffset", "txtNewTemperatureGain", "txtNewTemperatureOffset", 1);
    fraRHCal = calFrame("fraRHCal", "Humidity", lblCurrentRHGain, lblCurrentRHOffset, txtNewRHGain, txtNewRHOffset,
                        "lblCurrentRHGain", "lblCurrentRHOffset", "txtNewRHGain", "txtNewRHOffset", 2);
    // The two frames lie on top of each other; the Temperature/Humidity choice shows one.
    v->addWidget(fraTemperatureCal);
    v->addWidget(fraRHCal);
    fraRHCal->hide();
    v->addStretch();
    v->addWidget(buttonRow(6));
    return page;
}

// ---- Load, refresh, unload -----------------------------------------------------------------

bool IssueTagWindow::oneWireFamily() const
{
    return isOneWireReaderCode(appConfig().Reader_Family);
}

QChar IssueTagWindow::decimalChar() const
{
    const qint16 c = appConfig().Decimal_Char;
    if (c == '.' || c == ',')
        return QChar(c);
    const QString d = QLocale().decimalPoint();
    return d.isEmpty() ? QChar(u'.') : d.front();
}

int IssueTagWindow::currentLoggerType() const
{
    // Under the 1-Wire reader family the dialog works on the button logger's data set.
    if (oneWireFamily() && !Logger_Collection().isEmpty())
        return std::visit([](const auto& set) { return int(set.logger_type); }, Logger_Collection().item(1));
    return TAG_SETUP.logger_type;
}

void IssueTagWindow::load()
{
    m_calibrationUnlocked = false;
    for (const char* name : {"frmIssue_Progress", "frmGraphRpt", "frmOpen_tag_file"}) {
        if (QWidget* w = Find_Loaded_Form(QLatin1String(name)); w && w != this)
            w->close();
    }
    m_ledCounter = 0;
    Delay_Start_DateTime_String = resText(212).trimmed();
    Apply_Form_Texts(this, issueTagFormTexts(appConfig().Reader_Family, TAG_SETUP.logger_type));
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    cmdApplyCal->setEnabled(false);
    Write_Log(QStringLiteral("Issue Tag Form Loaded"));
    if (TagLink* link = tagLink())
        link->transaction().Aborted = false;
    if (m_hooks.readerPower)
        m_hooks.readerPower(true);
    const QString units = appConfig().Temperature_Readings ? Temperature_Unit_Text() : TAG_SETUP.Eng_Units.trimmed();
    lblAlarmUnits[0]->setText(units);
    lblAlarmUnits[1]->setText(units);
    // The read enables the engineering tab for the current and voltage loggers only.
    tabSettings->setTabEnabled(kTabEngineering, false);
    tabSettings->setCurrentIndex(kTabGeneral);
}

void IssueTagWindow::cmdUpdate_Data_Click()
{
    m_timer->stop();
    cmdUpdate_Data->setEnabled(false);
    Enable_Issue_Buttons(false);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(false);
    hide();

    QString error;
    bool loggingDisabled = false;
    if (oneWireFamily()) {
        ButtonLoggerFront& front = buttonLoggerFront();
        error = front.read ? front.read(*this)
                           : QStringLiteral("Button loggers cannot be issued from this installation.");
    } else if (m_hooks.readLogger) {
        if (!m_hooks.readLogger())
            error = tagLink() ? tagLink()->transaction().Error_Text : resText(226);
    } else if (TagLink* link = tagLink()) {
        ReadEnvironment& env = readEnvironment();
        const auto savedOpen = env.issueDialogOpen;
        const auto savedFill = env.fillIssueDialog;
        env.issueDialogOpen = [] { return true; };
        env.fillIssueDialog = nullptr;
        link->transaction().Error_Text.clear();
        // The read shows its progress in the read window, whose Cancel gives up on the read
        // (a logger slow to answer need not be waited out).
        auto progress = std::make_unique<ReadTagDialog>(parentWidget());
        Centre_Child_Form(progress.get());
        progress->setCancelEnabled(true);
        bool mk3 = false;
        Read_Logger_Setup(mk3);
        progress.reset();
        env.issueDialogOpen = savedOpen;
        env.fillIssueDialog = savedFill;
        error = link->transaction().Error_Text;
        if (!error.isEmpty() && mk3) {
            link->transaction().Error_Text.clear();
            // The Mk3 issue dialog takes this dialog's place.
            if (env.readMk3ForIssue && env.readMk3ForIssue()) {
                if (m_hooks.readerPower)
                    m_hooks.readerPower(false);
                closeDialog();
                return;
            }
            error = resText(319).isEmpty() ? QStringLiteral("Tag message time out.") : resText(319);
        }
        if (error.isEmpty() && TAG_SETUP.logger_type >= 3) {
            // Logging disabled: the rate list stands on its last entry ("Disabled").
            if (link->Send_Tag_Command('y') && link->tagDataBuffer().size() == 1 && link->tagDataBuffer().at(0) == 0)
                loggingDisabled = true;
            link->transaction().Error_Text.clear();
            link->transaction().Done = true;
        }
    } else {
        error = resText(226);
    }
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);

    if (!error.isEmpty()) {
        closeDialog();
        if (error != resText(226))
            warn(error);
        return;
    }
    if (!oneWireFamily())
        fillFromRead(loggingDisabled);
    show();
    m_timer->start(500);
    tick();
    appClock().sleepMs(400);
    Enable_Issue_Buttons(true);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(true);
    cmdUpdate_Data->setEnabled(true);
}

IssueTagWindow* IssueTagWindow::openIssueDialog(QWidget* parent, IssueTagHooks hooks)
{
    auto* w = new IssueTagWindow(parent, std::move(hooks));
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    Set_Main_Commands(QStringLiteral("frmIssue_Tag"), false, false);
    Centre_Child_Form(w);
    w->cmdUpdate_Data_Click();
    return w;
}

void IssueTagWindow::closeDialog()
{
    m_engEditPending = false;
    m_timer->stop();
    close();
}

void IssueTagWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        m_calibrationUnlocked = false;
        m_timer->stop();
        if (m_hooks.readerPower)
            m_hooks.readerPower(false);
        Set_Main_Commands(QStringLiteral("frmIssue_Tag"), true, false);
    }
    QDialog::closeEvent(event);
}

void IssueTagWindow::cmdExit_Form_Click()
{
    m_engEditPending = false;
    closeDialog();
}

void IssueTagWindow::Enable_Issue_Buttons(bool enabled)
{
    for (QPushButton* b : cmdIssue_Tag)
        b->setEnabled(enabled);
}

bool IssueTagWindow::issueButtonsEnabled() const
{
    for (QPushButton* b : cmdIssue_Tag) {
        if (!b->isEnabledTo(b->parentWidget()))
            return false;
    }
    return true;
}

void IssueTagWindow::tabSettings_Click(int index)
{
    Enable_Issue_Buttons(false);
    if (index != kTabCalibration || m_calibrationUnlocked)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{cmdGenerateUserCal, txtNewRHGain, txtNewRHOffset,
                                                      txtNewTemperatureGain, txtNewTemperatureOffset})
        w->setEnabled(false);
    optUserCal[0]->setChecked(true);
    optUserCal_Click(0);
    const bool wasVisible = isVisible();
    hide();
    const bool accepted = Show_Software_Password(1);
    if (wasVisible)
        show();
    if (accepted) {
        m_calibrationUnlocked = true;
        for (QWidget* w : std::initializer_list<QWidget*>{cmdGenerateUserCal, txtNewRHGain, txtNewRHOffset,
                                                          txtNewTemperatureGain, txtNewTemperatureOffset})
            w->setEnabled(true);
    } else {
        tabSettings->setCurrentIndex(kTabGeneral);
    }
}

// ---- Fill after a read ---------------------------------------------------------------------

void IssueTagWindow::Setup_Sample_Rate_Combo()
{
    SampleRateContext ctx;
    ctx.loggerType = currentLoggerType();
    ctx.oneWireFamily = oneWireFamily();
    ctx.wrapWhenFull = optMemoryMode[1]->isChecked();
    ctx.limitFastRates = appConfig().Limit_Fast_Rates;
    ctx.softwareVersion = TAG_SETUP.Software_Version;
    m_rateItems = buildSampleRateList(ctx);
    const QSignalBlocker block(cmbSample_Rate);
    cmbSample_Rate->clear();
    for (const QString& item : m_rateItems) {
        // Only the count and the unit show; the interval after the "*" stays in the item.
        const int cut = item.indexOf(QString(34, u' '));
        cmbSample_Rate->addItem(cut >= 0 ? item.left(cut) : item, item);
    }
    cmbSample_Rate->setCurrentIndex(-1);
}

void IssueTagWindow::Fill_Alarm_Delay_Lists(qint64 periodSeconds)
{
    const int t = currentLoggerType();
    if (t == 11 || t == 12 || t == 13 || t == 22 || t == 23) {
        for (QWidget* w : std::initializer_list<QWidget*>{cmbHigh_Alarm_Period, cmbLow_Alarm_Period, lblHighTime, lblLowTime})
            w->hide();
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cmbHigh_Alarm_Period, cmbLow_Alarm_Period, lblHighTime, lblLowTime})
        w->show();
    const int high = cmbHigh_Alarm_Period->currentIndex();
    const int low = cmbLow_Alarm_Period->currentIndex();
    const QStringList entries = alarmDelayEntries(periodSeconds);
    for (QComboBox* list : {cmbHigh_Alarm_Period, cmbLow_Alarm_Period}) {
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(entries);
    }
    cmbHigh_Alarm_Period->setCurrentIndex(reselectDelayPosition(high, int(entries.size())));
    cmbLow_Alarm_Period->setCurrentIndex(reselectDelayPosition(low, int(entries.size())));
}

void IssueTagWindow::Show_Eng_Scaling()
{
    QString el, eh, gl, gh;
    showEngScaling(currentLoggerType(), TAG_SETUP.Eng_Zero, TAG_SETUP.Eng_Span, decimalChar(), el, eh, gl, gh);
    txtElectrical_Low->setText(el);
    txtElectrical_High->setText(eh);
    txtEngineering_Low->setText(gl);
    txtEngineering_High->setText(gh);
    txtEng_Units->setText(TAG_SETUP.Eng_Units.trimmed());
    txtEng_Descriptor->setText(TAG_SETUP.Eng_Descriptor.trimmed());
}

void IssueTagWindow::Calculate_Eng_Scaling()
{
    lblEng_Span->setText(QStringLiteral("?"));
    lblEng_Zero->setText(QStringLiteral("?"));
    EngBoxes boxes{txtElectrical_Low->text(), txtElectrical_High->text(), txtEngineering_Low->text(),
                   txtEngineering_High->text()};
    const EngScaling s = calculateEngScaling(currentLoggerType(), boxes, decimalChar());
    txtElectrical_Low->setText(boxes.electricalLow);
    txtElectrical_High->setText(boxes.electricalHigh);
    txtEngineering_Low->setText(boxes.engineeringLow);
    txtEngineering_High->setText(boxes.engineeringHigh);
    for (int id : s.messages)
        warn(resText(id));
    TAG_SETUP.Eng_Span = s.span;
    TAG_SETUP.Eng_Zero = s.zero;
    lblEng_Span->setText(s.spanText);
    lblEng_Zero->setText(s.zeroText);
}

void IssueTagWindow::fillFromRead(bool loggingDisabled)
{
    App_Config& c = appConfig();
    const int t = currentLoggerType();
    m_filling = true;
    c.Issue_Form_Loading = true;
    optSampleRes[0]->setEnabled(true);
    optSampleRes[0]->setChecked(true);
    optSampleRes[1]->setEnabled(false);
    optSampleRes[1]->setText(resText(353));
    lblCustomer_Serial->show();
    optMemoryMode[0]->setChecked(true);
    optMemoryMode[0]->setEnabled(true);
    optMemoryMode[1]->setEnabled(false);
    Setup_Sample_Rate_Combo();

    FillContext ctx;
    ctx.temperatureScale = c.Temperature_Scale;
    ctx.temperatureReadings = c.Temperature_Readings;
    ctx.unitText = Temperature_Unit_Text();
    ctx.decimalChar = decimalChar();
    ctx.rateItems = m_rateItems;
    ctx.loggingDisabled = loggingDisabled;
    const IssueFill f = fillFromSetup(TAG_SETUP, ctx);

    setWindowTitle(f.caption);
    cmbFactory_Info->clear();
    cmbFactory_Info->addItems(f.factoryLines);
    cmbFactory_Info->setCurrentIndex(f.factorySelected);
    lblManuf_Serial_No->setText(f.manufacturerSerial);
    lblCustomer_Serial->setText(f.customerSerial);
    optSampleRes[0]->setText(f.resolutionCaption);

    {
        const QSignalBlocker block(cboUnitType4SensorType);
        cboUnitType4SensorType->clear();
        for (const UnitTypeEntry& e : f.unitTypes)
            cboUnitType4SensorType->addItem(e.text, e.itemData);
        cboUnitType4SensorType->setEnabled(true);
        cboUnitType4SensorType->setCurrentIndex(cboUnitType4SensorType->count() - 1);
    }
    cboUnitType4SensorType_Click();

    TAG_SETUP.Delay_Start_Period = 0;
    Delay_Start_DateTime_String = resText(212).trimmed();
    cmdShow_Calander->setEnabled(false);
    optDelay_Start[1]->setChecked(true);
    fraDelay_Logger_Start->setEnabled(f.delayedStartEnabled);
    optDelay_Start[0]->setEnabled(f.delayedStartEnabled);
    optDelay_Start[1]->setEnabled(f.delayedStartEnabled);
    cmbSample_Rate->setCurrentIndex(f.ratePosition);

    const QDateTime now = appClock().now();
    lblRead_Start_Date->setText(QLocale(QLocale::English).toString(now.date(), QStringLiteral("ddd d MMM yyyy")));
    lblRead_Start_Time->setText(timeText(now));
    m_filling = false;
    c.Issue_Form_Loading = false;

    txtLow_Alarm_Point->setText(f.lowAlarmText);
    txtHigh_Alarm_Point->setText(f.highAlarmText);
    cmbLow_Alarm_Period->setEnabled(f.lowDelayEnabled);
    cmbHigh_Alarm_Period->setEnabled(f.highDelayEnabled);
    for (QCheckBox* b : chkStartonAlarm)
        b->setEnabled(false);
    cmbHigh_Alarm_Period->clear();
    cmbLow_Alarm_Period->clear();
    const double period = std::round(TAG_SETUP.Sample_Rate * 86400.0);
    Fill_Alarm_Delay_Lists(std::isfinite(period) && period < 1e9 ? qint64(period) : 0);
    cmbLow_Alarm_Period->setCurrentIndex(f.lowDelay);
    cmbHigh_Alarm_Period->setCurrentIndex(f.highDelay);

    tabSettings->setTabEnabled(kTabManifest, true);
    tabManifest->setTabEnabled(0, true);
    tabManifest->setTabEnabled(1, f.fourManifests);
    tabManifest->setCurrentIndex(0);
    fraQM460_Manifest_Text->setVisible(!f.fourManifests);
    fraQM461_Manifest_Text->setVisible(f.fourManifests);
    if (f.fourManifests) {
        for (int i = 0; i < 3; ++i) {
            txtQM461_Manifest[i]->setMaxLength(f.manifestMaxLengths[i]);
            txtQM461_Manifest[i]->setText(f.manifests[i]);
        }
        txtQM461_Manifest3->setPlainText(f.manifests[3]);
        txtOwner_Manifest->setText(f.ownerManifest);
    } else {
        for (int i = 0; i < 2; ++i) {
            txtManifest_Text[i]->setMaxLength(f.manifestMaxLengths[i]);
            txtManifest_Text[i]->setText(f.manifests[i]);
        }
    }

    for (QRadioButton* o : optBLEEP_RATE)
        o->setEnabled(f.bleepEnabled);
    if (f.bleepEnabled)
        optBLEEP_RATE[4]->setChecked(true);
    optBLEEP_RATE_Click(f.bleepEnabled ? 4 : 0);

    tabSettings->setTabEnabled(kTabEngineering, f.engineeringTab);
    if (f.engineeringTab)
        Show_Eng_Scaling();
    if (f.electricalRangeInfoId)
        lblElectrical_Range_Info->setText(resText(f.electricalRangeInfoId));
    lblLog_Size->setText(QString::number(serialLayout(t).fixedLogSize ? serialLayout(t).fixedLogSize
                                                                      : serialLayout(t).maximumLogSize));
    Enable_Issue_Buttons(false);
}

void IssueTagWindow::cboUnitType4SensorType_Click()
{
    cmbSensorType->clear();
    cmbSensorType->setEnabled(false);
    const SensorList list = buildSensorList(currentLoggerType(), false, cboUnitType4SensorType->currentData().toInt(),
                                            TAG_SETUP.Thermistor_Name, appConfig().Temperature_Scale == 1,
                                            Temperature_Unit_Text(), decimalChar());
    for (const SensorEntry& e : list.entries)
        cmbSensorType->addItem(e.text, e.itemData);
    if (list.selected >= 0) {
        cmbSensorType->setCurrentIndex(list.selected);
        cmbSensorType->setEnabled(true);
    }
}

// ---- Caption timer -------------------------------------------------------------------------

std::optional<QDateTime> IssueTagWindow::chosenDelayedStart() const
{
    return parseDelayStartText(Delay_Start_DateTime_String);
}

bool IssueTagWindow::delayedStartChosen() const
{
    return Delay_Start_DateTime_String.trimmed().compare(resText(212).trimmed(), Qt::CaseInsensitive) != 0;
}

int IssueTagWindow::logSizeNow() const
{
    return serialLogSize(currentLoggerType(), lblLog_Size->text());
}

void IssueTagWindow::tick()
{
    const App_Config& c = appConfig();
    const int t = currentLoggerType();
    const QDateTime now = appClock().now();
    if (tabSettings->isTabEnabled(kTabEngineering)) {
        tabSettings->setTabVisible(kTabCalibration, false);
        for (QLabel* l : lblElectrical_Units)
            l->setText(c.Electrical_Unit.trimmed());
        if (!m_engEditPending)
            Calculate_Eng_Scaling();
    }
    tabSettings->setTabVisible(kTabEngineering, tabSettings->isTabEnabled(kTabEngineering) && !c.Temperature_Readings);
    if (c.Temperature_Readings) {
        lblAlarmUnits[0]->setText(Temperature_Unit_Text());
        lblAlarmUnits[1]->setText(Temperature_Unit_Text());
        lblHumidityResolution->setText(optSampleRes[0]->isChecked() ? QStringLiteral("0.64% ( 8 Bit )")
                                                                    : QStringLiteral("0.04% ( 12 Bit )"));
    } else {
        tabSettings->setTabVisible(kTabHumidity, false);
        lblAlarmUnits[0]->setText(txtEng_Units->text().trimmed());
        lblAlarmUnits[1]->setText(txtEng_Units->text().trimmed());
    }
    picTime_Now->setText(Local_Date_Text(now, true));
    const std::optional<QDateTime> chosen = delayedStartChosen() ? chosenDelayedStart() : std::nullopt;
    picStart_Time->setText(chosen ? Local_Date_Text(*chosen, true) : resText(212) + u' ');

    m_timer->stop();
    int n = 0;
    int r = 0;
    std::optional<QDateTime> delayed;
    const int pos = cmbSample_Rate->currentIndex();
    const QString item = pos >= 0 ? cmbSample_Rate->itemData(pos).toString() : QString();
    if (oneWireFamily()) {
        const bool eightBit = optSampleRes[0]->isChecked();
        const bool hum = chkEnableHumidityChannel->isChecked();
        tabSettings->setTabVisible(kTabEngineering, false);
        tabSettings->setTabVisible(kTabHumidity, t == 19);
        tabSettings->setTabVisible(kTabCalibration, isButtonLoggerType(t));
        if (t == 11)
            lblMaxDelayPeriod->setText(resText(1470));
        else if (isButtonLoggerType(t))
            lblMaxDelayPeriod->setText(resText(1471));
        n = isButtonLoggerType(t) ? buttonLogSize(t, eightBit, hum) : 2046;
        r = t == 11 ? (pos + 1) * 60 : intervalSecondsFromText(item);
        delayed = chosen;
    } else {
        tabSettings->setTabVisible(kTabHumidity, false);
        tabSettings->setTabVisible(kTabCalibration, false);
        if (delayedStartOffered(t))
            delayed = chosen;
        n = logSizeNow();
        r = (t == 1 || t == 2) ? (pos + 1) * 60 : intervalSecondsFromText(item);
    }
    lblLog_Size->setText(QString::number(n));
    const QDateTime start = delayed ? *delayed : now;
    m_shownStart = start;
    const bool onAlarm = oneWireFamily() && (t == 12 || t == 13 || t == 19 || t == 22 || t == 23)
        && chkStartonAlarm[0]->isChecked();
    if (onAlarm) {
        lblRead_Start_Date->setText(resText(1437));
        lblRead_Start_Time->setText(resText(1437));
    } else {
        lblRead_Start_Date->setText(dateText(start));
        lblRead_Start_Time->setText(timeText(start));
    }
    lblLine1->setText(resText(300) + QString::number(txtManifest_Text[0]->maxLength() - txtManifest_Text[0]->text().size())
                      + resText(302));
    lblLine2->setText(resText(301) + QString::number(txtManifest_Text[1]->maxLength() - txtManifest_Text[1]->text().size())
                      + resText(302));
    if (oneWireFamily() && optMemoryMode[1]->isChecked()) {
        lblCalculated_End_Date->setText(resText(353));
        lblCalculated_End_Time->setText(resText(353));
    } else {
        QDateTime end;
        if (oneWireFamily())
            end = start.addMSecs(qint64(n) * r * 1000);
        else
            end = serialMissionEnd(t, now, delayed, pos, r, n);
        lblCalculated_End_Date->setText(dateText(end));
        lblCalculated_End_Time->setText(timeText(end));
    }
    lblLog_Length->setText(logDurationText(r, n, oneWireFamily()));

    // LED preview.
    if (oneWireFamily()) {
        for (int i = 1; i <= 4; ++i) {
            optLED_FLASH[i]->setAutoExclusive(false);
            optLED_FLASH[i]->setChecked(false);
            optLED_FLASH[i]->setAutoExclusive(true);
            optLED_FLASH[i]->setEnabled(false);
        }
    } else {
        const SerialLayout layout = serialLayout(t);
        if (layout.ledFixedSixSeconds || layout.ledChoice)
            ++m_ledCounter;
        if (layout.ledFixedSixSeconds) {
            for (int i : {1, 3, 4})
                optLED_FLASH[i]->setEnabled(false);
            optLED_FLASH[2]->setEnabled(true);
            optLED_FLASH[2]->setChecked(true);
            const bool on = m_ledCounter >= 13;
            optLED_FLASH[2]->setProperty("picture", on ? "LED_ON" : "LED_DIM");
            optLED_FLASH[2]->setIcon(Program_Icon(on ? QStringLiteral("LED_ON") : QStringLiteral("LED_DIM")));
            if (on)
                m_ledCounter = 0;
        } else if (layout.ledChoice) {
            for (int i = 1; i <= 4; ++i)
                optLED_FLASH[i]->setEnabled(true);
            int k = selectedLed();
            if (k < 1) {
                optLED_FLASH[4]->setChecked(true);
                k = 4;
            }
            const int limits[] = {0, 9, 13, 17, 21};
            const bool on = m_ledCounter >= limits[k];
            optLED_FLASH[k]->setProperty("picture", on ? "LED_ON" : "LED_DIM");
            optLED_FLASH[k]->setIcon(Program_Icon(on ? QStringLiteral("LED_ON") : QStringLiteral("LED_DIM")));
            if (on)
                m_ledCounter = 0;
        } else {
            for (int i = 1; i <= 4; ++i) {
                optLED_FLASH[i]->setAutoExclusive(false);
                optLED_FLASH[i]->setChecked(false);
                optLED_FLASH[i]->setAutoExclusive(true);
                optLED_FLASH[i]->setEnabled(false);
            }
        }
    }

    // A manifest line holding a double quote keeps the focus and the Issue buttons off.
    bool quote = false;
    for (QLineEdit* line : txtManifest_Text) {
        if (line->text().contains(u'"') && !fraQM460_Manifest_Text->isHidden()) {
            quote = true;
            line->setFocus();
        }
    }
    if (!m_closed)
        m_timer->start(500);
    if (!quote) {
        m_refused = nullptr;
        Enable_Issue_Buttons(true);
    }
}

int IssueTagWindow::selectedLed() const
{
    for (int i = 1; i <= 4; ++i) {
        if (optLED_FLASH[i]->isChecked())
            return i;
    }
    return -1;
}

int IssueTagWindow::selectedBleep() const
{
    for (int i = 0; i <= 4; ++i) {
        if (optBLEEP_RATE[i]->isChecked())
            return i;
    }
    return -1;
}

// ---- Settings handlers ---------------------------------------------------------------------

void IssueTagWindow::lblLog_Size_Click()
{
    Enable_Issue_Buttons(false);
    const int t = currentLoggerType();
    const int m = maximumLogSize(t);
    if (m == 0) {
        lblLog_Size->setText(QString::number(logSizeNow()));
        return;
    }
    for (;;) {
        InputRequest q;
        q.title = resText(1272);
        q.prompt = resText(1270) + QStringLiteral("\n\n") + resText(1271) + resText(1632) + QString::number(m) + u')';
        q.defaultText = QString::number(m);
        const std::optional<QString> answer = prompts().input(q);
        const QString text = answer.value_or(QString());
        const LogSizeAnswer a = checkCustomLogSize(t, text);
        if (a == LogSizeAnswer::Accepted) {
            lblLog_Size->setText(text.trimmed());
            return;
        }
        warn(resText(a == LogSizeAnswer::NotNumeric ? 1273 : 1274));
        lblLog_Size->setText(QString::number(m));
        if (!answer)
            return;     // the user cancelled: the maximum stands
    }
}

void IssueTagWindow::lblCustomer_Serial_Click()
{
    Enable_Issue_Buttons(false);
    InputRequest q;
    q.prompt = resText(297) + QStringLiteral("\r\n\n") + resText(260);
    q.defaultText = lblCustomer_Serial->text();
    const std::optional<QString> answer = prompts().input(q);
    if (!answer || answer->isEmpty())
        return;
    const std::optional<QString> number = customerTagNumber(*answer);
    if (!number) {
        warn(resText(298) + QStringLiteral("\n\n") + resText(263), PromptIcon::Information);
        return;
    }
    MessageRequest confirm;
    confirm.text = resText(299) + QStringLiteral("\n\n\"") + *number + u'"';
    confirm.buttons = PromptButtons::YesNo;
    confirm.icon = PromptIcon::Information;
    if (prompts().message(confirm) != PromptResult::Yes)
        return;
    TAG_SETUP.Customer_Tag_Number = number->toInt();
    lblCustomer_Serial->setText(QString::number(TAG_SETUP.Customer_Tag_Number));
}

void IssueTagWindow::optDelay_Start_Click(int index)
{
    Enable_Issue_Buttons(false);
    optDelay_Start[index]->setChecked(true);
    QPalette pal = picStart_Time->palette();
    if (index == 1) {
        TAG_SETUP.Delay_Start_Period = 0;
        Delay_Start_DateTime_String = resText(212).trimmed();
        cmdShow_Calander->setEnabled(false);
        pal.setColor(QPalette::Window, Qt::white);
    } else {
        // A full date-time: ten minutes after 23:55 is the next day, not an impossible time.
        Delay_Start_DateTime_String = delayStartText(proposedDelayedStart(appClock().now()));
        cmdShow_Calander->setEnabled(true);
        pal.setColor(QPalette::Window, QColor(192, 255, 192));
    }
    picStart_Time->setPalette(pal);
}

void IssueTagWindow::picStart_Time_Click()
{
    if (!optDelay_Start[0]->isChecked() || !chosenDelayedStart())
        return;
    InputRequest q;
    q.prompt = resText(1643);
    q.defaultText = Delay_Start_DateTime_String;
    const std::optional<QString> answer = prompts().input(q);
    const std::optional<QDateTime> typed = answer ? parseDelayStartText(*answer) : std::nullopt;
    if (typed && *typed >= appClock().now().addSecs(9 * 60)) {
        Delay_Start_DateTime_String = delayStartText(*typed);
        return;
    }
    warn(resText(1644), PromptIcon::None);
}

void IssueTagWindow::cmdShow_Calander_Click()
{
    Enable_Issue_Buttons(false);
    QList<QWidget*> off{tabSettings, cmdShow_Calander, optDelay_Start[0], optDelay_Start[1]};
    for (QPushButton* b : cmdIssue_Tag)
        off.append(b);
    for (QPushButton* b : cmdExit_Form)
        off.append(b);
    for (QWidget* w : off)
        w->setEnabled(false);
    if (m_hooks.showCalendar) {
        m_hooks.showCalendar(*this);
    } else {
        CalendarWindow calendar(Delay_Start_DateTime_String, currentLoggerType(), this);
        calendar.exec();
    }
    for (QWidget* w : off)
        w->setEnabled(true);
}

void IssueTagWindow::chkStartonAlarm_Click(int index)
{
    Enable_Issue_Buttons(false);
    chkStartonAlarm[1 - index]->setChecked(chkStartonAlarm[index]->isChecked());
}

void IssueTagWindow::optMemoryMode_Click(int index)
{
    Enable_Issue_Buttons(false);
    optMemoryMode[index]->setChecked(true);
    appConfig().Issue_Form_Loading = true;
    m_filling = true;
    const int t = currentLoggerType();
    if (oneWireFamily()) {
        optMemoryMode[0]->setEnabled(true);
        optMemoryMode[1]->setEnabled(true);
        if (t == 12 || t == 13 || t == 19 || t == 22 || t == 23) {
            const int pos = cmbSample_Rate->currentIndex();
            const QString previous = pos >= 0 ? cmbSample_Rate->itemData(pos).toString() : QString();
            Setup_Sample_Rate_Combo();
            cmbSample_Rate->setCurrentIndex(reselectAfterRebuild(previous, m_rateItems));
        }
    } else {
        optMemoryMode[0]->setChecked(true);
        optMemoryMode[1]->setEnabled(false);
    }
    m_filling = false;
    appConfig().Issue_Form_Loading = false;
}

void IssueTagWindow::cmbSample_Rate_Click()
{
    Enable_Issue_Buttons(false);
    if (m_filling || appConfig().Issue_Form_Loading || oneWireFamily())
        return;
    const int t = currentLoggerType();
    const int pos = cmbSample_Rate->currentIndex();
    if (pos < 0)
        return;
    qint64 seconds = 0;
    if (t == 1 || t == 2)
        seconds = qint64(pos + 1) * 60;
    else
        seconds = intervalSecondsFromText(cmbSample_Rate->itemData(pos).toString());
    Fill_Alarm_Delay_Lists(seconds);
}

void IssueTagWindow::optLED_FLASH_Click(int index)
{
    Enable_Issue_Buttons(false);
    for (int i = 1; i <= 4; ++i) {
        QPalette pal = optLED_FLASH[i]->palette();
        if (!optLED_FLASH[i]->isEnabled())
            pal.setColor(QPalette::Button, palette().color(QPalette::Button));
        else
            pal.setColor(QPalette::Button, i == index ? Qt::yellow : Qt::white);
        optLED_FLASH[i]->setPalette(pal);
        optLED_FLASH[i]->setProperty("picture", i == index ? "LED_DIM" : "LED_OFF");
    }
}

void IssueTagWindow::optBLEEP_RATE_Click(int index)
{
    Enable_Issue_Buttons(false);
    const bool capable = serialLayout(currentLoggerType()).bleep && !oneWireFamily();
    if (!capable) {
        optBLEEP_RATE[0]->setProperty("picture", "NO_SOUND_YELL");
        for (int i = 1; i <= 4; ++i) {
            optBLEEP_RATE[i]->setProperty("picture", "SOUND");
            optBLEEP_RATE[i]->setEnabled(false);
        }
        return;
    }
    for (QRadioButton* o : optBLEEP_RATE)
        o->setEnabled(true);
    if (index >= 0)
        optBLEEP_RATE[index]->setChecked(true);
    for (int i = 0; i <= 4; ++i) {
        const char* picture = i == 0 ? (index == 0 ? "NO_SOUND_YELL" : "NO_SOUND") : (i == index ? "SOUND_YELL" : "SOUND");
        optBLEEP_RATE[i]->setProperty("picture", picture);
        optBLEEP_RATE[i]->setIcon(Program_Icon(QLatin1String(picture)));
    }
}

// ---- Alarms --------------------------------------------------------------------------------

namespace {

struct AlarmSession {
    AlarmBoxes boxes;
    AlarmContext ctx;
};

} // namespace

static AlarmSession alarmSession(const IssueTagWindow& w, QChar dec, bool oneWire)
{
    AlarmSession s;
    s.boxes.highText = w.txtHigh_Alarm_Point->text();
    s.boxes.lowText = w.txtLow_Alarm_Point->text();
    s.boxes.highDelay = std::max(0, w.cmbHigh_Alarm_Period->currentIndex());
    s.boxes.lowDelay = std::max(0, w.cmbLow_Alarm_Period->currentIndex());
    s.boxes.highDelayEnabled = w.cmbHigh_Alarm_Period->isEnabled();
    s.boxes.lowDelayEnabled = w.cmbLow_Alarm_Period->isEnabled();
    s.boxes.startOnAlarmEnabled = w.chkStartonAlarm[0]->isEnabled();
    const App_Config& c = appConfig();
    s.ctx.loggerType = w.currentLoggerType();
    s.ctx.thermistorName = TAG_SETUP.Thermistor_Name;
    s.ctx.temperatureScale = c.Temperature_Scale;
    s.ctx.temperatureReadings = c.Temperature_Readings;
    s.ctx.oneWireFamily = oneWire;
    s.ctx.collectionLoggerType = oneWire ? w.currentLoggerType() : 0;
    s.ctx.decimalChar = dec;
    s.ctx.unitText = Temperature_Unit_Text();
    s.ctx.notSetText = resText(212);
    const int type = s.ctx.loggerType;
    const int scale = c.Temperature_Scale;
    s.ctx.defaultLimit = [type, scale](int which, const QString& text) {
        return Default_Alarm_Limit(which, text, type, scale);
    };
    return s;
}

static void applyAlarmSession(IssueTagWindow& w, const AlarmSession& s)
{
    w.txtHigh_Alarm_Point->setText(s.boxes.highText);
    w.txtLow_Alarm_Point->setText(s.boxes.lowText);
    w.cmbHigh_Alarm_Period->setCurrentIndex(s.boxes.highDelay);
    w.cmbLow_Alarm_Period->setCurrentIndex(s.boxes.lowDelay);
    w.cmbHigh_Alarm_Period->setEnabled(s.boxes.highDelayEnabled);
    w.cmbLow_Alarm_Period->setEnabled(s.boxes.lowDelayEnabled);
    for (QCheckBox* b : w.chkStartonAlarm)
        b->setEnabled(s.boxes.startOnAlarmEnabled);
}

static void showAlarmMessage(const AlarmCheckResult& r)
{
    switch (r.message) {
    case AlarmMessage::None: break;
    case AlarmMessage::NotNumeric: warn(langText("ISSUE_BUTTONS", "NUMERIC")); break;
    case AlarmMessage::OutOfRange:
        warn(langText("ISSUE_BUTTONS", "OUT_OF_RANGE") + QStringLiteral("\n\n") + langText("ISSUE_BUTTONS", "RANGE")
             + QStringLiteral(": ") + r.rangeText);
        break;
    case AlarmMessage::HighNotAboveLow: warn(resText(304), PromptIcon::Information); break;
    case AlarmMessage::LowNotBelowHigh: warn(resText(305), PromptIcon::Information); break;
    case AlarmMessage::DelayNotSet:
        warn(resourceText(1810, "An alarm level is set: its delay must be at least one sample interval."));
        break;
    case AlarmMessage::NotStorable:
        warn(resourceText(1811, "This logger cannot store an alarm level between %1 (exclusive). Please enter another "
                                "level.")
                 .arg(r.rangeText));
        break;
    }
}

bool IssueTagWindow::txtHigh_Alarm_Point_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmLevel(s.boxes, AlarmSide::High, s.ctx);
    applyAlarmSession(*this, s);
    showAlarmMessage(r);
    return r.accepted;
}

bool IssueTagWindow::txtLow_Alarm_Point_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmLevel(s.boxes, AlarmSide::Low, s.ctx);
    applyAlarmSession(*this, s);
    showAlarmMessage(r);
    return r.accepted;
}

bool IssueTagWindow::cmbHigh_Alarm_Period_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmDelay(s.boxes, AlarmSide::High, s.ctx);
    cmbHigh_Alarm_Period->setCurrentIndex(s.boxes.highDelay);
    showAlarmMessage(r);
    if (r.focusToLevelBox) {
        txtHigh_Alarm_Point->setFocus();
        txtHigh_Alarm_Point->selectAll();
    }
    return r.accepted;
}

bool IssueTagWindow::cmbLow_Alarm_Period_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmDelay(s.boxes, AlarmSide::Low, s.ctx);
    cmbLow_Alarm_Period->setCurrentIndex(s.boxes.lowDelay);
    showAlarmMessage(r);
    if (r.focusToLevelBox) {
        txtLow_Alarm_Point->setFocus();
        txtLow_Alarm_Point->selectAll();
    }
    return r.accepted;
}

void IssueTagWindow::cmdClear_High_Click()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    disableAlarms(s.boxes, s.ctx);
    applyAlarmSession(*this, s);
    for (QCheckBox* b : chkStartonAlarm)
        b->setChecked(false);
    if (oneWireFamily()) {
        cmbHigh_Alarm_Period->hide();
        cmbLow_Alarm_Period->hide();
    }
}

bool IssueTagWindow::txtHigh_Hum_Alarm_Point_Validate()
{
    QString high = txtHigh_Hum_Alarm_Point->text();
    const bool ok = checkHumidityHigh(high, txtLow_Hum_Alarm_Point->text(), decimalChar());
    if (!ok)
        warn(langText("ISSUE_BUTTONS", "NUMERIC"));
    txtHigh_Hum_Alarm_Point->setText(high);
    return ok;
}

bool IssueTagWindow::txtLow_Hum_Alarm_Point_Validate()
{
    QString low = txtLow_Hum_Alarm_Point->text();
    const bool ok = checkHumidityLow(low, txtHigh_Hum_Alarm_Point->text(), decimalChar());
    if (!ok)
        warn(langText("ISSUE_BUTTONS", "NUMERIC"));
    txtLow_Hum_Alarm_Point->setText(low);
    return ok;
}

// ---- Manifests -----------------------------------------------------------------------------

void IssueTagWindow::manifestLostFocus()
{
    Enable_Issue_Buttons(false);
    const int line = firstManifestLineWithQuote({txtManifest_Text[0]->text(), txtManifest_Text[1]->text()});
    if (line < 0) {
        Enable_Issue_Buttons(true);
        return;
    }
    warn(manifestQuoteMessage(line));
    if (line == 0)
        tabSettings->setCurrentIndex(kTabManifest);
    txtManifest_Text[line]->selectAll();
    txtManifest_Text[line]->setFocus();
}

QStringList IssueTagWindow::manifestTexts() const
{
    if (!fraQM461_Manifest_Text->isHidden() || currentLoggerType() >= 3)
        return {txtQM461_Manifest[0]->text(), txtQM461_Manifest[1]->text(), txtQM461_Manifest[2]->text(),
                txtQM461_Manifest3->toPlainText()};
    return {txtManifest_Text[0]->text(), txtManifest_Text[1]->text()};
}

// ---- Engineering ---------------------------------------------------------------------------

void IssueTagWindow::engineeringValidate(QLineEdit* box)
{
    if (box == txtElectrical_High && !parseLocaleNumber(box->text(), decimalChar())) {
        const int t = currentLoggerType();
        box->setText(QString::number((t == 9 || t == 10) ? 20 : (t == 14 || t == 15) ? 1 : 10));
    }
    Calculate_Eng_Scaling();
    m_engEditPending = false;
}

// ---- User calibration ----------------------------------------------------------------------

void IssueTagWindow::cmdGenerateUserCal_Click()
{
    cmdApplyCal->setEnabled(false);
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    const CalQuantity q = optUserCal[1]->isChecked() ? CalQuantity::Humidity : CalQuantity::Temperature;
    const CalibrationResult r = generateCalibration(q, appConfig().Temperature_Scale == 1, txtUserCalRef_High->text(),
                                                    txtUserCalRef_Low->text(), txtUserCalDevice_High->text(),
                                                    txtUserCalDevice_Low->text(), decimalChar());
    if (!r.valid()) {
        warn(Language_Text(QStringLiteral("BUTTON_CALIBRATION"), calibrationMessageKey(r.message, q)));
        return;
    }
    txtUserCalCalc_Gain->setText(r.gainText);
    txtUserCalCalc_Offset->setText(r.offsetText);
    cmdApplyCal->setEnabled(true);
    warn(langText("BUTTON_CALIBRATION", "CAL_COMPLETE"), PromptIcon::Information);
}

void IssueTagWindow::cmdApplyCal_Click()
{
    MessageRequest m;
    m.text = langText("BUTTON_CALIBRATION", "APPLY_CAL");
    m.buttons = PromptButtons::YesNo;
    m.icon = PromptIcon::Question;
    if (prompts().message(m) != PromptResult::Yes)
        return;
    const bool rh = optUserCal[1]->isChecked();
    (rh ? txtNewRHGain : txtNewTemperatureGain)->setText(txtUserCalCalc_Gain->text());
    (rh ? txtNewRHOffset : txtNewTemperatureOffset)->setText(txtUserCalCalc_Offset->text());
}

void IssueTagWindow::optUserCal_Click(int index)
{
    cmdApplyCal->setEnabled(false);
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    optUserCal[index]->setChecked(true);
    fraTwoPointCal->setTitle(index == 0 ? QStringLiteral("Two Point Temperature Calibration")
                                        : QStringLiteral("Two Point Humidity Calibration"));
    fraTemperatureCal->setVisible(index == 0);
    fraRHCal->setVisible(index == 1);
    update();
}

bool IssueTagWindow::newCalibrationValidate(QLineEdit* box)
{
    const bool rh = box == txtNewRHGain || box == txtNewRHOffset;
    const CalQuantity q = rh ? CalQuantity::Humidity : CalQuantity::Temperature;
    QString text = box->text();
    NewValueCheck r;
    const bool gain = box == txtNewRHGain || box == txtNewTemperatureGain;
    if (gain)
        r = checkNewGain(q, text, decimalChar());
    else
        r = checkNewOffset(q, appConfig().Temperature_Scale == 1, text, decimalChar());
    if (r == NewValueCheck::OutOfRange) {
        warn(langText("BUTTON_CALIBRATION", gain ? "GAIN_OUT_OF_RANGE" : "OFFSET_OUT_OF_RANGE"));
        box->setText(text);
    }
    return r == NewValueCheck::Accepted;
}

// ---- Focus, keys and clicks ----------------------------------------------------------------

bool IssueTagWindow::runValidation(QObject* box)
{
    if (box == txtHigh_Alarm_Point)
        return txtHigh_Alarm_Point_Validate();
    if (box == txtLow_Alarm_Point)
        return txtLow_Alarm_Point_Validate();
    if (box == cmbHigh_Alarm_Period)
        return cmbHigh_Alarm_Period_Validate();
    if (box == cmbLow_Alarm_Period)
        return cmbLow_Alarm_Period_Validate();
    if (box == txtHigh_Hum_Alarm_Point)
        return txtHigh_Hum_Alarm_Point_Validate();
    if (box == txtLow_Hum_Alarm_Point)
        return txtLow_Hum_Alarm_Point_Validate();
    for (QLineEdit* e : {txtElectrical_Low, txtElectrical_High, txtEngineering_Low, txtEngineering_High}) {
        if (box == e) {
            engineeringValidate(e);
            return true;
        }
    }
    for (QLineEdit* e : {txtNewTemperatureGain, txtNewTemperatureOffset, txtNewRHGain, txtNewRHOffset}) {
        if (box == e)
            return newCalibrationValidate(e);
    }
    return true;
}

bool IssueTagWindow::validateFocusedBox()
{
    QWidget* f = focusWidget();
    if (!f || m_inValidation)
        return true;
    m_inValidation = true;
    const bool ok = runValidation(f);
    m_inValidation = false;
    return ok;
}

bool IssueTagWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        if (watched == lblCustomer_Serial) {
            lblCustomer_Serial_Click();
            return true;
        }
        if (watched == lblLog_Size) {
            lblLog_Size_Click();
            return true;
        }
        if (watched == picStart_Time) {
            picStart_Time_Click();
            return true;
        }
        if (watched == txtHigh_Alarm_Point || watched == txtLow_Alarm_Point) {
            Enable_Issue_Buttons(false);
            QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
        }
        for (QLineEdit* e : {txtUserCalRef_High, txtUserCalRef_Low, txtUserCalDevice_High, txtUserCalDevice_Low}) {
            if (watched == e) {
                cmdApplyCal->setEnabled(false);
                txtUserCalCalc_Gain->setText(QStringLiteral("?"));
                txtUserCalCalc_Offset->setText(QStringLiteral("?"));
            }
        }
        for (QLineEdit* e : txtManifest_Text) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
        for (QLineEdit* e : txtQM461_Manifest) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    } else if (type == QEvent::FocusIn) {
        for (QLineEdit* e : {txtElectrical_Low, txtElectrical_High, txtEngineering_Low, txtEngineering_High, txtEng_Units,
                             txtEng_Descriptor}) {
            if (watched == e) {
                Enable_Issue_Buttons(false);
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
            }
        }
        for (QLineEdit* e : {txtUserCalRef_High, txtUserCalRef_Low, txtUserCalDevice_High, txtUserCalDevice_Low}) {
            if (watched == e)
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    } else if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int t = currentLoggerType();
        const bool electrical = watched == txtElectrical_Low || watched == txtElectrical_High;
        const bool engineering = watched == txtEngineering_Low || watched == txtEngineering_High;
        if ((electrical || engineering) && !key->text().isEmpty() && key->text().front().isPrint()) {
            m_engEditPending = true;
            const double lo = electrical ? 0.0 : -9999.0;
            const double hi = electrical ? double(electricalInputMaximum(t)) : 9999.0;
            if (Numeric_Key_Filter(key->text().front().unicode(), static_cast<QLineEdit*>(watched), lo, hi, true) == 0)
                return true;
        }
    } else if (type == QEvent::FocusOut) {
        for (QLineEdit* e : txtManifest_Text) {
            if (watched == e && !m_inValidation) {
                QTimer::singleShot(0, this, &IssueTagWindow::manifestLostFocus);
                return false;
            }
        }
        if (!m_inValidation && isVisible()) {
            m_inValidation = true;
            const bool ok = runValidation(watched);
            m_inValidation = false;
            if (!ok) {
                if (auto* w = qobject_cast<QWidget*>(watched)) {
                    m_refused = w;
                    QTimer::singleShot(0, w, [w] { w->setFocus(); });
                }
            } else if (m_refused == watched) {
                m_refused = nullptr;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Issue ---------------------------------------------------------------------------------

IssueRequest IssueTagWindow::currentRequest() const
{
    DialogSettings s;
    s.loggerType = currentLoggerType();
    s.ratePosition = cmbSample_Rate->currentIndex();
    s.rateItem = s.ratePosition >= 0 ? cmbSample_Rate->itemData(s.ratePosition).toString() : QString();
    if (delayedStartOffered(s.loggerType) && delayedStartChosen())
        s.delayedStart = chosenDelayedStart();
    s.highAlarmText = txtHigh_Alarm_Point->text();
    s.lowAlarmText = txtLow_Alarm_Point->text();
    s.highDelay = std::max(0, cmbHigh_Alarm_Period->currentIndex());
    s.lowDelay = std::max(0, cmbLow_Alarm_Period->currentIndex());
    s.customerTag = TAG_SETUP.Customer_Tag_Number;
    s.logSize = logSizeNow();
    s.ledOption = selectedLed();
    s.bleepOption = selectedBleep();
    s.manifests = manifestTexts();
    s.probeCode = cmbSensorType->currentIndex() >= 0 ? cmbSensorType->currentData().toInt() : 1;
    if (s.probeCode <= 0)
        s.probeCode = 1;
    s.engineering.zero = TAG_SETUP.Eng_Zero;
    s.engineering.span = TAG_SETUP.Eng_Span;
    s.engineering.units = TAG_SETUP.Eng_Units.trimmed();
    s.engineering.descriptor = TAG_SETUP.Eng_Descriptor.trimmed();
    s.decimalChar = decimalChar();
    return buildIssueRequest(s);
}

QString IssueTagWindow::summaryText() const
{
    const int t = currentLoggerType();
    SummaryInput in;
    in.modelName = Logger_Type_Name(t);
    in.shownStart = m_shownStart.isValid() ? std::optional<QDateTime>(m_shownStart) : std::nullopt;
    in.shownStartText = lblRead_Start_Date->text() + u' ' + lblRead_Start_Time->text();
    in.startOnAlarm = oneWireFamily() && (t == 12 || t == 13 || t == 19 || t == 22 || t == 23)
        && chkStartonAlarm[0]->isChecked();
    in.sampleRateItem = cmbSample_Rate->currentIndex() >= 0 ? cmbSample_Rate->itemData(cmbSample_Rate->currentIndex()).toString()
                                                            : QString();
    in.resolutionCaption = (optSampleRes[1]->isEnabled() && optSampleRes[1]->isChecked()) ? optSampleRes[1]->text()
                                                                                         : optSampleRes[0]->text();
    in.logSizeCaption = lblLog_Size->text();
    in.stopWhenFull = optMemoryMode[0]->isChecked();
    in.oneWireHumidityLogger = oneWireFamily() && t == 19;
    if (in.oneWireHumidityLogger) {
        const char* key = !chkEnableHumidityChannel->isChecked() ? "HUMIDITY_DISABLED"
            : optSampleRes[0]->isChecked()                        ? "HUMIDITY_ENABLED_8BIT"
                                                                  : "HUMIDITY_ENABLED_12BIT";
        in.humidityText = langText("ISSUE_BUTTON", key);
    }
    in.highAlarmText = txtHigh_Alarm_Point->text();
    in.lowAlarmText = txtLow_Alarm_Point->text();
    in.bleepCapableSerial = !oneWireFamily() && serialLayout(t).bleep;
    in.bleepOff = optBLEEP_RATE[0]->isChecked();
    return buildIssueSummaryText(in, appClock().now());
}

void IssueTagWindow::cmdIssue_Tag_Click()
{
    m_engEditPending = false;
    m_timer->stop();
    bool refused = false;
    if (tabSettings->isTabEnabled(kTabEngineering)) {
        Calculate_Eng_Scaling();
        if (txtEng_Units->text().trimmed().isEmpty()) {
            warn(resText(1356));
            m_timer->start(500);
            return;
        }
        TAG_SETUP.Eng_Units = txtEng_Units->text().trimmed();
        TAG_SETUP.Eng_Descriptor = txtEng_Descriptor->text().trimmed();
        if (auto v = parseLocaleNumber(lblEng_Span->text(), decimalChar()))
            TAG_SETUP.Eng_Span = float(*v);
        if (auto v = parseLocaleNumber(lblEng_Zero->text(), decimalChar()))
            TAG_SETUP.Eng_Zero = float(*v);
    }
    if (delayedStartChosen()) {
        const QDateTime now = appClock().now();
        const std::optional<QDateTime> start = chosenDelayedStart();
        const DelayedStartCheck check = start ? checkDelayedStart(*start, now) : DelayedStartCheck::InThePast;
        if (check == DelayedStartCheck::InThePast) {
            warn(resText(1415));
            tabSettings->setCurrentIndex(kTabDelay);
            refused = true;
        } else if (check == DelayedStartCheck::TooSoon) {
            warn(resText(389) + QStringLiteral("\n\n") + resText(390));
            tabSettings->setCurrentIndex(kTabDelay);
            refused = true;
        }
    }
    const struct {
        QLineEdit* box;
        QComboBox* list;
        int message;
    } alarms[] = {{txtHigh_Alarm_Point, cmbHigh_Alarm_Period, 291}, {txtLow_Alarm_Point, cmbLow_Alarm_Period, 294}};
    for (const auto& a : alarms) {
        if (!isNotSetText(a.box->text()) && !parseLocaleNumber(a.box->text(), decimalChar())) {
            warn(resText(a.message) + QStringLiteral("\n\n") + resText(292));
            a.list->setCurrentIndex(0);
            a.box->setText(resText(212));
            a.box->setFocus();
            refused = true;
        }
    }
    // Manifest lines with a double quote never reach the logger.
    const int quoteLine = !fraQM460_Manifest_Text->isHidden()
        ? firstManifestLineWithQuote({txtManifest_Text[0]->text(), txtManifest_Text[1]->text()})
        : -1;
    if (!refused && quoteLine >= 0) {
        warn(manifestQuoteMessage(quoteLine));
        refused = true;
    }
    // A user calibration outside its limits never reaches a button logger, whatever filled it.
    if (!refused && oneWireFamily() && isButtonLoggerType(currentLoggerType())) {
        const bool f = appConfig().Temperature_Scale == 1;
        const bool tempOk = calibrationFitForIssue(CalQuantity::Temperature, f, txtNewTemperatureGain->text(),
                                                   txtNewTemperatureOffset->text(), decimalChar());
        const bool rhOk = currentLoggerType() != 19
            || calibrationFitForIssue(CalQuantity::Humidity, f, txtNewRHGain->text(), txtNewRHOffset->text(), decimalChar());
        if (!tempOk || !rhOk) {
            warn(langText("BUTTON_CALIBRATION", "GAIN_OUT_OF_RANGE"));
            refused = true;
        }
    }
    if (refused) {
        m_timer->start(500);
        return;
    }

    SummaryOK = false;
    hide();
    m_timer->start(500);
    SummaryOK = IssueSummaryWindow::ask(summaryText(), parentWidget(), m_hooks.summaryShown);
    show();
    if (!SummaryOK) {
        m_timer->start(500);
        return;
    }
    dispatchIssue();
}

void IssueTagWindow::dispatchIssue()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_timer->stop();
    cmdUpdate_Data->setEnabled(false);
    Enable_Issue_Buttons(false);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(false);
    const int t = currentLoggerType();
    if (oneWireFamily()) {
        ButtonLoggerFront& front = buttonLoggerFront();
        if (!front.issue) {
            warn(resText(564));
        } else if (front.issue(*this)) {
            const bool sleeping = front.loggingDisabled && front.loggingDisabled();
            warn(resText(sleeping ? 1653 : 563), PromptIcon::Information);
        } else {
            warn(resText(564));
        }
    } else if ((t >= 1 && t <= 10) || (t >= 14 && t <= 17)) {
        if (TagLink* link = tagLink()) {
            IssueProgressWindow progress(parentWidget());
            IssueEnvironment env;
            env.readerPower = m_hooks.readerPower;
            env.hideIssueDialog = [this] { hide(); };
            env.showOwnerManifest = m_hooks.showOwnerManifest ? m_hooks.showOwnerManifest
                                                              : std::function<void()>([this] { Show_Owner_Manifest(parentWidget()); });
            env.busyPointer = [](bool busy) {
                if (busy)
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                else
                    QApplication::restoreOverrideCursor();
            };
            const IssueRequest request = currentRequest();
            SerialIssue issue(*link, progress, env);
            if (t == 1)
                issue.Issue_QM460T_Logger(request);
            else
                issue.Issue_Mk2_Logger(request);
            progress.close();
        }
    } else {
        warn(resText(210) + QStringLiteral("\n\n") + resText(296));
    }
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);
    QApplication::restoreOverrideCursor();
    closeDialog();
}

// ---- Summary -------------------------------------------------------------------------------

IssueSummaryWindow::IssueSummaryWindow(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmIssue_Summary"));
    setWindowTitle(resText(1404));
    auto* v = new QVBoxLayout(this);
    Label1 = named(new QLabel(text), QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::Box);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(380);
    v->addWidget(Label1);
    auto* h = new QHBoxLayout;
    cmdOK = named(new QPushButton(resText(1405)), QStringLiteral("cmdOK"));
    cmdCancel = named(new QPushButton(resText(285)), QStringLiteral("cmdCancel"));
    h->addStretch();
    h->addWidget(cmdOK);
    h->addWidget(cmdCancel);
    v->addLayout(h);
    connect(cmdOK, &QPushButton::clicked, this, &IssueSummaryWindow::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &IssueSummaryWindow::cmdCancel_Click);
    setFixedSize(sizeHint());
    Centre_Child_Form(this);
    m_nextTickMs = m_timeout.openedAtMs() + m_timeout.nextTickMs();
}

QString IssueSummaryWindow::text() const { return Label1->text(); }

bool IssueSummaryWindow::ask(const QString& text, QWidget* parent,
                             const std::function<void(IssueSummaryWindow&)>& shown)
{
    IssueSummaryWindow summary(text, parent);
    summary.show();
    if (shown)
        shown(summary);
    while (!summary.answered()) {
        QCoreApplication::processEvents();
        summary.pollTimer();
        if (summary.answered())
            break;
        appClock().sleepMs(10);
    }
    return summary.accepted();
}

void IssueSummaryWindow::pollTimer()
{
    if (m_answered || appClock().elapsedMs() < m_nextTickMs)
        return;
    if (m_timeout.tick()) {
        cmdCancel_Click();
        return;
    }
    cmdOK->setFocus();
    m_nextTickMs = appClock().elapsedMs() + m_timeout.nextTickMs();
}

void IssueSummaryWindow::cmdOk_Click()
{
    m_answered = true;
    m_accepted = true;
    close();
}

void IssueSummaryWindow::cmdCancel_Click()
{
    m_answered = true;
    m_accepted = false;
    close();
}

// ---- Calendar ------------------------------------------------------------------------------

CalendarWindow::CalendarWindow(QString& target, int loggerType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_target(target), m_loggerType(loggerType)
{
    setObjectName(QStringLiteral("frmCalander"));
    Write_Log(QStringLiteral("Load Calander Window"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    MonthView1 = named(new QCalendarWidget, QStringLiteral("MonthView1"));
    MonthView1->setGridVisible(true);
    v->addWidget(MonthView1);
    auto* h = new QHBoxLayout;
    Label1 = named(new QLabel(resText(1518)), QStringLiteral("Label1"));
    txtTime = named(new QLineEdit, QStringLiteral("txtTime"));
    txtTime->setInputMask(QStringLiteral("99:99:99"));
    cmdReset = named(new QPushButton(QStringLiteral("Reset")), QStringLiteral("cmdReset"));
    cmdClose = named(new QPushButton(resText(1560)), QStringLiteral("cmdClose"));
    cmdClose->setEnabled(false);
    h->addWidget(Label1);
    h->addWidget(txtTime);
    h->addWidget(cmdReset);
    h->addWidget(cmdClose);
    v->addLayout(h);
    connect(cmdReset, &QPushButton::clicked, this, &CalendarWindow::cmdReset_Click);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(txtTime, &QLineEdit::editingFinished, this, [this] { txtTime_Validate(); });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    tmrToday = new QTimer(this);
    tmrToday->setObjectName(QStringLiteral("tmrToday"));
    connect(Timer1, &QTimer::timeout, this, &CalendarWindow::timer1Tick);
    connect(tmrToday, &QTimer::timeout, this, &CalendarWindow::todayTick);
    Timer1->start(1000);
    tmrToday->start(500);
    Set_Max_Min_Date();
    MonthView1->setSelectedDate(appClock().now().date());
    const std::optional<QDateTime> current = parseDelayStartText(m_target);
    txtTime->setText((current ? *current : appClock().now().addSecs(600)).time().toString(QStringLiteral("HH:mm:ss")));
    if (parent) {
        const QPoint below = parent->mapToGlobal(QPoint(parent->width() / 3, parent->height() / 3));
        move(below + QPoint(50, 50));
    }
}

void CalendarWindow::Set_Max_Min_Date()
{
    const QDate today = appClock().now().date();
    MonthView1->setMinimumDate(today);
    MonthView1->setMaximumDate(calendarMaximumDate(today, m_loggerType));
    MonthView1->setFirstDayOfWeek(Qt::Monday);
}

void CalendarWindow::cmdReset_Click()
{
    Set_Max_Min_Date();
    const QDateTime now = appClock().now();
    MonthView1->setSelectedDate(now.date());
    txtTime->setText(now.addSecs(600).time().toString(QStringLiteral("HH:mm:ss")));
}

QString CalendarWindow::resultText() const
{
    const std::optional<QTime> t = parseCalendarTime(txtTime->text());
    if (!t)
        return QString();
    return delayStartText(QDateTime(MonthView1->selectedDate(), *t));
}

void CalendarWindow::timer1Tick()
{
    Timer1->stop();
    cmdClose->setEnabled(true);
    cmdClose->setFocus();
    tmrToday->start(1000);
}

void CalendarWindow::todayTick()
{
    const QDateTime now = appClock().now();
    if (const std::optional<QTime> t = parseCalendarTime(txtTime->text())) {
        // Today less than ten minutes ahead: now + 10 minutes, as a full date-time, so the
        // date moves on with it when that passes midnight.
        const QDateTime kept = keepStartAhead(MonthView1->selectedDate(), *t, now);
        if (kept != QDateTime(MonthView1->selectedDate(), *t)) {
            if (kept.date() > MonthView1->maximumDate())
                MonthView1->setMaximumDate(kept.date());
            MonthView1->setSelectedDate(kept.date());
            txtTime->setText(kept.time().toString(QStringLiteral("HH:mm:ss")));
        }
    }
    const QString result = resultText();
    if (!result.isEmpty())
        m_target = result;
}

bool CalendarWindow::txtTime_Validate()
{
    if (parseCalendarTime(txtTime->text()))
        return true;
    warn(resText(381) + QStringLiteral("\n\n") + resText(382));
    txtTime->setText(appClock().now().time().toString(QStringLiteral("HH:mm:ss")));
    return false;
}

bool CalendarWindow::cmdClose_Click()
{
    if (!cmdClose->isEnabled())
        return false;
    const QDateTime now = appClock().now();
    const QString result = resultText();
    const std::optional<QDateTime> written = parseDelayStartText(result);
    m_target = written ? result : delayStartText(now.addSecs(600));
    const std::optional<QDateTime> start = parseDelayStartText(m_target);
    if (!start || *start < now) {
        warn(resText(383));
        txtTime->setText(now.addSecs(600).time().toString(QStringLiteral("HH:mm:ss")));
        return false;
    }
    Timer1->stop();
    tmrToday->stop();
    accept();
    return true;
}

// ---- Installation --------------------------------------------------------------------------

void installIssueTagWindow(QWidget* mainWindow, std::function<void(bool on)> readerPower)
{
    shellHooks().openIssueDialog = [mainWindow, readerPower] {
        if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmIssue_Tag"))) {
            open->activateWindow();
            return;
        }
        IssueTagHooks hooks;
        hooks.readerPower = readerPower;
        IssueTagWindow::openIssueDialog(mainWindow, hooks);
    };
}

} // namespace kalvix::serial
