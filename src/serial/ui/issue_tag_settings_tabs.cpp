// The mission settings tabs (general, alarms, delayed start, humidity) and their handlers.

#include "serial/ui/issue_tag_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/issue/serial_issue.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/issuedialog/user_calibration.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window_internal.h"
#include "serial/ui/owner_manifest_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kalvix::serial {

using namespace issuedialog;
using namespace issuetag;

// Builds the page top to bottom on a four-column grid, with r as the running row, so a new row
// needs its own ++r or it lands on its neighbour. The member pointers set here are what the click
// handlers below read, so none of those may run before this page is built. The option lists are
// appended to, not replaced: a second call would leave indexes 0 and 1 pointing at the old page's
// buttons.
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
    // A QLabel has no clicked signal, so the window watches the label's events itself; the hand
    // cursor shows the user that it can be clicked. lblLog_Size further down is set up the same
    // way.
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
    // activated fires for a choice made by the user, not for setCurrentIndex() from code. Code
    // that changes the rate itself must therefore refresh the alarm delay lists on its own.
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
    // Radio buttons exclude each other within one parent widget. The memory mode pair and the
    // resolution pair each get a container of their own; placed straight on the page, the four
    // would form one group and picking a resolution would clear the memory mode.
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
        // The humidity resolution text follows the temperature resolution chosen here: button 0
        // passes true, button 1 false. The label belongs to the humidity page, so that page must
        // exist before the user can click.
        connect(o, &QRadioButton::clicked, this, [this, i] {
            lblHumidityResolution->setText(humidityResolutionText(i == 0, false));
            Enable_Issue_Buttons(false);
        });
    }
    g->addWidget(res, r, 1, 1, 3);
    ++r;
    g->addWidget(named(new QLabel(QStringLiteral("Type")), QStringLiteral("lblUnitTypeforSensor")), r, 0);
    cboUnitType4SensorType = named(new QComboBox, QStringLiteral("cboUnitType4SensorType"));
    g->addWidget(cboUnitType4SensorType, r, 1);
    // Unlike the sample rate list, this one listens to currentIndexChanged, so filling it or
    // selecting in it from code also refills the sensor list. The combo is still empty at this
    // point, which is why nothing can fire before cmbSensorType is created just below.
    connect(cboUnitType4SensorType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cboUnitType4SensorType_Click(); });
    g->addWidget(named(new QLabel(QStringLiteral("Sensor")), QStringLiteral("lblSensorType")), r, 2);
    cmbSensorType = named(new QComboBox, QStringLiteral("cmbSensorType"));
    g->addWidget(cmbSensorType, r, 3);
    ++r;
    // The empty row r takes the spare height, which keeps the fields together at the top and the
    // button row at the bottom.
    g->setRowStretch(r, 1);
    g->addWidget(buttonRow(3), r + 1, 0, 1, 4);
    return page;
}

// Must run before buildDelayTab() and buildHumidityTab(). It creates both start-on-alarm check
// boxes and all four unit labels, but places just one check box and two labels here; the delay
// page takes chkStartonAlarm[0] and the humidity page takes lblAlarmUnits[2] and [3]. In the other
// order those pages would index empty lists.
QWidget* IssueTagWindow::buildAlarmTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* alarms = named(new QGroupBox(resTextOr(1345, "Alarm Settings")), QStringLiteral("fraAlarm_Settings"));
    auto* g = new QGridLayout(alarms);
    for (int i = 0; i < 4; ++i)
        lblAlarmUnits.append(named(new QLabel, elementName("lblAlarmUnits", i)));
    g->addWidget(named(new QLabel(QStringLiteral("High Alarm Setpoint:")), QStringLiteral("lblHighTemp_0")), 0, 0);
    txtHigh_Alarm_Point = named(new QLineEdit, QStringLiteral("txtHigh_Alarm_Point"));
    Set_Field_Limit(txtHigh_Alarm_Point, 16);
    txtHigh_Alarm_Point->setAlignment(Qt::AlignCenter);
    g->addWidget(txtHigh_Alarm_Point, 0, 1);
    g->addWidget(lblAlarmUnits[0], 0, 2);
    lblHighTime = named(new QLabel(QStringLiteral("High Alarm Delay:")), QStringLiteral("lblHighTime"));
    g->addWidget(lblHighTime, 0, 3);
    cmbHigh_Alarm_Period = named(new QComboBox, QStringLiteral("cmbHigh_Alarm_Period"));
    g->addWidget(cmbHigh_Alarm_Period, 0, 4);
    g->addWidget(named(new QLabel(QStringLiteral("Low Alarm Setpoint:")), QStringLiteral("lblLowTemp_0")), 1, 0);
    txtLow_Alarm_Point = named(new QLineEdit, QStringLiteral("txtLow_Alarm_Point"));
    Set_Field_Limit(txtLow_Alarm_Point, 16);
    txtLow_Alarm_Point->setAlignment(Qt::AlignCenter);
    g->addWidget(txtLow_Alarm_Point, 1, 1);
    g->addWidget(lblAlarmUnits[1], 1, 2);
    lblLowTime = named(new QLabel(QStringLiteral("Low Alarm Delay:")), QStringLiteral("lblLowTime"));
    g->addWidget(lblLowTime, 1, 3);
    cmbLow_Alarm_Period = named(new QComboBox, QStringLiteral("cmbLow_Alarm_Period"));
    g->addWidget(cmbLow_Alarm_Period, 1, 4);
    cmdClear_High = named(new QPushButton(QStringLiteral("Disable Alarms")), QStringLiteral("cmdClear_High"));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter in a setpoint
    // box could then press it and wipe the alarms.
    cmdClear_High->setAutoDefault(false);
    g->addWidget(cmdClear_High, 2, 0);
    connect(cmdClear_High, &QPushButton::clicked, this, &IssueTagWindow::cmdClear_High_Click);
    // Two boxes stand for one setting: [1] is shown here, [0] on the delay page.
    // chkStartonAlarm_Click() keeps them equal.
    for (int i = 0; i < 2; ++i)
        chkStartonAlarm.append(named(new QCheckBox(QStringLiteral("Start logging on alarm")), elementName("chkStartonAlarm", i)));
    g->addWidget(chkStartonAlarm[1], 2, 1, 1, 3);
    // The setpoints and delays have no signal connected on this page; their events go to the
    // window through the filter.
    for (QLineEdit* box : {txtHigh_Alarm_Point, txtLow_Alarm_Point})
        box->installEventFilter(this);
    for (QComboBox* list : {cmbHigh_Alarm_Period, cmbLow_Alarm_Period})
        list->installEventFilter(this);
    v->addWidget(alarms);

    auto* leds = named(new QGroupBox(QStringLiteral("Select LED Blink Rate")), QStringLiteral("fraLED_Flash"));
    auto* lh = new QHBoxLayout(leds);
    // A null placeholder fills index 0 so that list index, element name and kLedBlinkSeconds index
    // agree for 1 to 4. Loops over this list must start at 1, and a range-for would dereference
    // the null.
    optLED_FLASH.append(nullptr);
    for (int i = 1; i <= 4; ++i) {
        auto* o = named(new QRadioButton(rateChoiceText(kLedBlinkSeconds[i])), elementName("optLED_FLASH", i));
        optLED_FLASH.append(o);
        lh->addWidget(o);
        connect(o, &QRadioButton::clicked, this, [this, i] { optLED_FLASH_Click(i); });
    }
    v->addWidget(leds);
    auto* bleeps = named(new QGroupBox(QStringLiteral("Select In-Alarn Audio Bleep Rate")), QStringLiteral("fraBleep_Rate"));
    auto* bh = new QHBoxLayout(bleeps);
    // The bleep list has a real button at index 0, the silent choice, so it needs no placeholder
    // and its loops run from 0 to 4.
    for (int i = 0; i <= 4; ++i) {
        auto* o = named(new QRadioButton(rateChoiceText(kBleepSeconds[i])), elementName("optBLEEP_RATE", i));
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

// Index 0 of optDelay_Start is Enable and index 1 is Disable, the reverse of what a boolean
// reading suggests; the handlers test these positions directly.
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
    // Adding the check box to this layout also makes the group box its parent, so this page owns
    // it from here on although buildAlarmTab() created it.
    g->addWidget(chkStartonAlarm[0], 1, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Time/Date Now")), QStringLiteral("lblTime_Now_Title")), 2, 0);
    picTime_Now = named(new QLabel, QStringLiteral("picTime_Now"));
    picTime_Now->setFrameShape(QFrame::Box);
    picTime_Now->setAutoFillBackground(true);
    g->addWidget(picTime_Now, 2, 1);
    g->addWidget(named(new QLabel(QStringLiteral("Time/Date Start")), QStringLiteral("lblStart_Time_Title")), 3, 0);
    picStart_Time = named(new QLabel, QStringLiteral("picStart_Time"));
    picStart_Time->setFrameShape(QFrame::Box);
    // Without a filled background the label would not paint its Window colour, and the white or
    // green that optDelay_Start_Click() sets would stay invisible.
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

// Needs the unit labels from buildAlarmTab(). The object names lblHighTemp_1 and lblLowTemp_1
// matter beyond this method: humidityRefusal() finds the captions by them, so renaming one would
// drop the field name from the refusal message.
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
    Set_Field_Limit(txtHigh_Hum_Alarm_Point, 16);
    txtHigh_Hum_Alarm_Point->installEventFilter(this);
    g->addWidget(txtHigh_Hum_Alarm_Point, 1, 1);
    g->addWidget(lblAlarmUnits[2], 1, 2);
    g->addWidget(named(new QLabel(QStringLiteral("Low Alarm Setpoint:")), QStringLiteral("lblLowTemp_1")), 2, 0);
    txtLow_Hum_Alarm_Point = named(new QLineEdit, QStringLiteral("txtLow_Hum_Alarm_Point"));
    Set_Field_Limit(txtLow_Hum_Alarm_Point, 16);
    txtLow_Hum_Alarm_Point->installEventFilter(this);
    g->addWidget(txtLow_Hum_Alarm_Point, 2, 1);
    g->addWidget(lblAlarmUnits[3], 2, 2);
    // clicked is not emitted by setChecked(), so code that switches the channel on or off must set
    // the enabled state of these three widgets itself.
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

// Rebuilds the sensor list for the selected type. It starts out empty and disabled, and is enabled
// again when buildSensorList() names an entry to select; with a negative selection the entries are
// still listed but cannot be changed. With no type selected, currentData() is invalid and its
// toInt() gives 0, so 0 is the type passed on.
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

// Returns the button number from 1 to 4, or -1 when none is checked. Index 0 is skipped because it
// holds a null pointer.
int IssueTagWindow::selectedLed() const
{
    for (int i = 1; i <= 4; ++i) {
        if (optLED_FLASH[i]->isChecked())
            return i;
    }
    return -1;
}

// Here 0 is a valid answer, the silent choice, and -1 means that none is checked; callers have to
// test for a negative value, not for zero.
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
        // A cancelled prompt is checked as empty text, so it passes through the same test as a
        // typed answer, and answer itself is kept to tell the two apart afterwards.
        const QString text = answer.value_or(QString());
        const LogSizeAnswer a = checkCustomLogSize(t, text);
        if (a == LogSizeAnswer::Accepted) {
            lblLog_Size->setText(text.trimmed());
            return;
        }
        showProgramMessage(resText(a == LogSizeAnswer::NotNumeric ? 1273 : 1274), PromptIcon::Exclamation);
        // The label is reset on each refusal, before the cancel test, so leaving the loop that way
        // shows the maximum and not the refused entry or the earlier size.
        lblLog_Size->setText(QString::number(m));
        if (!answer)
            return;     // the user cancelled: the maximum stands
    }
}

// The tag number passes three gates before anything is stored: a non-empty answer,
// customerTagNumber() accepting it, and a Yes to the confirmation. Leaving at any of them keeps
// both TAG_SETUP and the label as they were, though Enable_Issue_Buttons(false) has already been
// called.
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
        showProgramMessage(resText(298) + QStringLiteral("\n\n") + resText(263), PromptIcon::Information);
        return;
    }
    MessageRequest confirm;
    confirm.text = resText(299) + QStringLiteral("\n\n\"") + *number + u'"';
    confirm.buttons = PromptButtons::YesNo;
    confirm.icon = PromptIcon::Information;
    if (prompts().message(confirm) != PromptResult::Yes)
        return;
    TAG_SETUP.Customer_Tag_Number = number->toInt();
    // The label is written from the stored integer and not from the text, so the two agree: an
    // accepted 0042 would be shown as 42.
    lblCustomer_Serial->setText(QString::number(TAG_SETUP.Customer_Tag_Number));
}

// Also usable from code, since it checks the button itself. Disable clears the period and puts the
// trimmed text of string 212 in the start text; Enable proposes a start time and opens the
// calendar button. The start text is thus not always a date.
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

// Lets the user type over the start time, but just while delayed start is enabled and
// chosenDelayedStart() yields a time; otherwise the click is ignored.
void IssueTagWindow::picStart_Time_Click()
{
    if (!optDelay_Start[0]->isChecked() || !chosenDelayedStart())
        return;
    InputRequest q;
    q.prompt = resText(1643);
    q.defaultText = Delay_Start_DateTime_String;
    const std::optional<QString> answer = prompts().input(q);
    const std::optional<QDateTime> typed = answer ? parseDelayStartText(*answer) : std::nullopt;
    // The limit is nine minutes from the moment the prompt closes, while the proposal lies ten
    // minutes ahead, which leaves about a minute to confirm it unchanged. Proposed at 10:00 for
    // 10:10, it still passes at 10:00:30, when the limit is 10:09:30. A cancel, unreadable text
    // and a time that is too early share the message below, and the old text is kept.
    if (typed && *typed >= appClock().now().addSecs(9 * 60)) {
        Delay_Start_DateTime_String = delayStartText(*typed);
        return;
    }
    showProgramMessage(resText(1644), PromptIcon::None);
}

void IssueTagWindow::cmdShow_Calander_Click()
{
    Enable_Issue_Buttons(false);
    // The widgets are collected once and walked twice, so what is switched off before the calendar
    // opens is the same set that is switched on after it closes.
    QList<QWidget*> off{tabSettings, cmdShow_Calander, optDelay_Start[0], optDelay_Start[1]};
    for (QPushButton* b : cmdIssue_Tag)
        off.append(b);
    for (QPushButton* b : cmdExit_Form)
        off.append(b);
    for (QWidget* w : off)
        w->setEnabled(false);
    // The hook, when set, replaces the calendar window. It has to return after the choice is
    // finished, as exec() does, because the controls are enabled again right after it.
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
    // 1 - index is the twin box: 0 gives 1 and 1 gives 0. setChecked() does not emit clicked, so
    // the two handlers cannot call each other in a loop.
    chkStartonAlarm[1 - index]->setChecked(chkStartonAlarm[index]->isChecked());
}

// For the one-wire family both modes are open, and some logger types also get their sample rate
// list rebuilt. For other loggers the choice falls back to button 0 and button 1 is disabled,
// whichever was clicked. The button is checked first so that code run during the rebuild sees the
// new mode.
void IssueTagWindow::optMemoryMode_Click(int index)
{
    Enable_Issue_Buttons(false);
    optMemoryMode[index]->setChecked(true);
    // While these two flags are set, cmbSample_Rate_Click() returns before touching the alarm
    // delay lists. Both are lowered at the end, so an early return added in between would leave
    // that handler dead.
    appConfig().Issue_Form_Loading = true;
    m_filling = true;
    const int t = currentLoggerType();
    if (oneWireFamily()) {
        optMemoryMode[0]->setEnabled(true);
        optMemoryMode[1]->setEnabled(true);
        if (t == 12 || t == 13 || t == 19 || t == 22 || t == 23) {
            const int pos = cmbSample_Rate->currentIndex();
            // The rate is remembered by its item data and not by its position, because the rebuilt
            // list may hold other entries and the same position could then mean another rate. With
            // nothing selected the key is empty.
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

// Refills the alarm delay lists for the chosen interval, since a delay is counted in sample
// intervals. It does nothing further during a fill, for the one-wire family, or with no rate
// selected.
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
    // For types 1 and 2 the position itself is the rate in minutes, counted from one: position 0
    // gives 60 seconds and position 4 gives 300. These lists must therefore stay in order and
    // without gaps. Other types carry the interval as text in the item data.
    if (t == 1 || t == 2)
        seconds = qint64(pos + 1) * 60;
    else
        seconds = intervalSecondsFromText(cmbSample_Rate->itemData(pos).toString());
    Fill_Alarm_Delay_Lists(seconds);
}

// Repaints the four LED choices to match index; it does not check the button, so a caller from
// code must do that too. An index outside 1 to 4, such as the -1 from selectedLed(), marks none as
// chosen. Disabled buttons take the window's own button colour instead of yellow or white.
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

// Shows the chosen bleep rate, or locks the choice when the logger cannot bleep. In the locked
// case index is ignored, rates 1 to 4 are disabled and the silent picture is marked. A negative
// index on a capable logger leaves the checked button alone and marks no picture.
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
    // An earlier call for a logger without bleep may have disabled buttons 1 to 4, so they are
    // enabled again after a change of type.
    for (QRadioButton* o : optBLEEP_RATE)
        o->setEnabled(true);
    if (index >= 0)
        optBLEEP_RATE[index]->setChecked(true);
    for (int i = 0; i <= 4; ++i) {
        // Index 0 has its own pair of pictures and the rest share another. With index 2, button 0
        // gets NO_SOUND, button 2 gets SOUND_YELL, and 1, 3 and 4 get SOUND.
        const char* picture = i == 0 ? (index == 0 ? "NO_SOUND_YELL" : "NO_SOUND") : (i == index ? "SOUND_YELL" : "SOUND");
        optBLEEP_RATE[i]->setProperty("picture", picture);
        optBLEEP_RATE[i]->setIcon(Program_Icon(QLatin1String(picture)));
    }
}

// ---- Alarms --------------------------------------------------------------------------------

namespace {

// One alarm check's working copy. boxes holds the state of the controls, which the check may
// change and which is then written back; ctx holds the facts about logger and units and is not
// written back.
struct AlarmSession {
    AlarmBoxes boxes;
    AlarmContext ctx;
};

} // namespace

// Takes a snapshot of the alarm controls and settings, so that the rules in alarm_limits work on
// plain values instead of widgets. Both sides are read even when one is checked, because high and
// low are compared with each other.
static AlarmSession alarmSession(const IssueTagWindow& w, QChar dec, bool oneWire)
{
    AlarmSession s;
    s.boxes.highText = w.txtHigh_Alarm_Point->text();
    s.boxes.lowText = w.txtLow_Alarm_Point->text();
    // An empty list reports index -1; it is raised to 0 so that the rules see the first delay and
    // not a negative one.
    s.boxes.highDelay = std::max(0, w.cmbHigh_Alarm_Period->currentIndex());
    s.boxes.lowDelay = std::max(0, w.cmbLow_Alarm_Period->currentIndex());
    s.boxes.highDelayEnabled = w.cmbHigh_Alarm_Period->isEnabled();
    s.boxes.lowDelayEnabled = w.cmbLow_Alarm_Period->isEnabled();
    // One flag covers both start-on-alarm boxes: it is read from the first and applyAlarmSession()
    // writes it to both, so they must be enabled and disabled together.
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
    // type and scale are captured by value because the function is stored in the returned session
    // and outlives this call; references to the locals would dangle.
    s.ctx.defaultLimit = [type, scale](int which, const QString& text) {
        return Default_Alarm_Limit(which, text, type, scale);
    };
    // A button holds its levels at a resolution of its own: the box shows what it will hold.
    const ButtonLoggerFront& front = buttonLoggerFront();
    // storableText is left unset for other loggers and when the front offers no such function, so
    // its user has to test it before calling.
    if (oneWire && front.storableAlarmLevel) {
        s.ctx.storableText = [ask = front.storableAlarmLevel, dec, fahrenheit = scale == kScaleFahrenheit](
                                  const QString& text) { return ask(text, dec, fahrenheit); };
    }
    return s;
}

// Writes the checked state back to the controls, the counterpart of alarmSession(). A new field in
// the boxes has to be added to both, or a change made by the check is lost.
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

// Turns a check result into at most one message; None shows nothing. It does not decide
// acceptance, which the callers take from r.accepted.
static void showAlarmMessage(const AlarmCheckResult& r, AlarmSide side, QChar dec)
{
    switch (r.message) {
    case AlarmMessage::None: break;
    case AlarmMessage::NotNumeric:
        showProgramMessage(alarmNotANumberText(side, r.typed, dec), PromptIcon::Exclamation);
        break;
    case AlarmMessage::OutOfRange:
        showProgramMessage(langText("ISSUE_BUTTONS", "OUT_OF_RANGE") + QStringLiteral("\n\n")
                               + langText("ISSUE_BUTTONS", "RANGE") + labelColon(QStringLiteral(": ")) + r.rangeText,
                           PromptIcon::Exclamation);
        break;
    case AlarmMessage::HighNotAboveLow: showProgramMessage(resText(304), PromptIcon::Information); break;
    case AlarmMessage::LowNotBelowHigh: showProgramMessage(resText(305), PromptIcon::Information); break;
    case AlarmMessage::DelayNotSet:
        showProgramMessage(resourceText(1810, "An alarm level is set: its delay must be at least one sample interval."),
                           PromptIcon::Exclamation);
        break;
    case AlarmMessage::NotStorable:
        showProgramMessage(resourceText(1811, "This logger cannot store an alarm level between %1 (exclusive). Please enter another "
                                              "level.")
                               .arg(r.rangeText),
                           PromptIcon::Exclamation);
        break;
    }
}

// The sequence is snapshot, check, write back, then message. Writing back comes first so that the
// boxes already show the resulting values while the message is open. The result tells the caller
// whether the level was accepted.
bool IssueTagWindow::txtHigh_Alarm_Point_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmLevel(s.boxes, AlarmSide::High, s.ctx);
    applyAlarmSession(*this, s);
    showAlarmMessage(r, AlarmSide::High, decimalChar());
    return r.accepted;
}

// The same sequence for the low side. The high level travels in the same snapshot, which is what
// lets the check report a low level that is not below it.
bool IssueTagWindow::txtLow_Alarm_Point_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmLevel(s.boxes, AlarmSide::Low, s.ctx);
    applyAlarmSession(*this, s);
    showAlarmMessage(r, AlarmSide::Low, decimalChar());
    return r.accepted;
}

// Checks the delay against the level beside it. Just this side's index is written back, not the
// whole session, so the level texts and the enabled states stay as the user left them.
// levelNotANumber is separate from r.message and does not alter the returned value.
bool IssueTagWindow::cmbHigh_Alarm_Period_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmDelay(s.boxes, AlarmSide::High, s.ctx);
    cmbHigh_Alarm_Period->setCurrentIndex(s.boxes.highDelay);
    showAlarmMessage(r, AlarmSide::High, decimalChar());
    // The level box holds no number: said in words, the focus staying where the user sent it.
    if (r.levelNotANumber)
        showProgramMessage(alarmNotANumberText(AlarmSide::High, txtHigh_Alarm_Point->text(), decimalChar()), PromptIcon::Exclamation);
    return r.accepted;
}

// Mirrors the high side, and likewise leaves the other controls untouched.
bool IssueTagWindow::cmbLow_Alarm_Period_Validate()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    const AlarmCheckResult r = checkAlarmDelay(s.boxes, AlarmSide::Low, s.ctx);
    cmbLow_Alarm_Period->setCurrentIndex(s.boxes.lowDelay);
    showAlarmMessage(r, AlarmSide::Low, decimalChar());
    // The level box holds no number: said in words, the focus staying where the user sent it.
    if (r.levelNotANumber)
        showProgramMessage(alarmNotANumberText(AlarmSide::Low, txtLow_Alarm_Point->text(), decimalChar()), PromptIcon::Exclamation);
    return r.accepted;
}

// Resets both sides in one go, despite the name. disableAlarms() decides the new box contents, and
// the whole session is written back because texts, delays and enabled states may change together.
void IssueTagWindow::cmdClear_High_Click()
{
    Enable_Issue_Buttons(false);
    AlarmSession s = alarmSession(*this, decimalChar(), oneWireFamily());
    disableAlarms(s.boxes, s.ctx);
    applyAlarmSession(*this, s);
    // Both boxes are cleared directly, since setChecked() does not run the handler that would copy
    // one to the other.
    for (QCheckBox* b : chkStartonAlarm)
        b->setChecked(false);
    if (oneWireFamily()) {
        cmbHigh_Alarm_Period->hide();
        cmbLow_Alarm_Period->hide();
    }
}

// The check gets a copy of the text that it may rewrite, plus the low level to compare with.
// Unlike the temperature alarms, this needs no session.
bool IssueTagWindow::txtHigh_Hum_Alarm_Point_Validate()
{
    QString high = txtHigh_Hum_Alarm_Point->text();
    const bool ok = checkHumidityHigh(high, txtLow_Hum_Alarm_Point->text(), decimalChar());
    if (!ok)
        showProgramMessage(humidityRefusal(true), PromptIcon::Exclamation);
    // This has to follow the message: humidityRefusal() quotes the text still in the box, and
    // writing back earlier would make it quote the rewritten value instead of what the user typed.
    txtHigh_Hum_Alarm_Point->setText(high);
    return ok;
}

// Mirrors the high side, including the order of message first and write-back second.
bool IssueTagWindow::txtLow_Hum_Alarm_Point_Validate()
{
    QString low = txtLow_Hum_Alarm_Point->text();
    const bool ok = checkHumidityLow(low, txtHigh_Hum_Alarm_Point->text(), decimalChar());
    if (!ok)
        showProgramMessage(humidityRefusal(false), PromptIcon::Exclamation);
    txtLow_Hum_Alarm_Point->setText(low);
    return ok;
}

// Builds the refusal from what is on screen: the field's caption, its unit and the text in the
// box. With the caption High Alarm Setpoint: the name is that text, a space and the unit. A
// caption that is not found leaves the name with the unit alone and does not crash. The unit comes
// from the high row's label for both sides.
QString IssueTagWindow::humidityRefusal(bool high) const
{
    const auto* caption = findChild<QLabel*>(high ? QStringLiteral("lblHighTemp_1") : QStringLiteral("lblLowTemp_1"));
    const QString name = (caption ? caption->text().trimmed() : QString()) + QLatin1Char(' ') + lblAlarmUnits[2]->text().trimmed();
    const QLineEdit* box = high ? txtHigh_Hum_Alarm_Point : txtLow_Hum_Alarm_Point;
    return langText("ISSUE_BUTTONS", "NUMERIC") + QLatin1Char('\n') + formNumberRefusal(name, box->text(), decimalChar());
}

} // namespace kalvix::serial
