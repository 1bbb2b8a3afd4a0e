/*
 * Lets the user set up and issue a Mk3 tag in a window of four tabs. Show_Mk3_Setup finds or
 * creates the window and fill loads the current data set into it; from then on the widgets,
 * together with the delayed start kept as text, are the working state. A timer recalculates the
 * start, end and length labels while the window is open. Issue takes one snapshot with form, has
 * it checked, asks for confirmation and hands it to the tag code. The flags m_loading, m_checking
 * and m_closed keep signal and focus handlers quiet while the code itself fills, reports or
 * closes.
 */
#include "tagloggers/ui/mk3/mk3_issue_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "shell/helpers/date_texts.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/serial_texts.h"
#include "serial/ui/issue_tag_window.h"
#include "shell/command_states.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"
#include "tagloggers/mk3/mk3_form_texts.h"
#include "tagloggers/mk3/mk3_front.h"
#include "tagloggers/ui/mk3/logger_life_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvix::mk3 {

namespace {

// Hands the widget back so that one can be created, named and placed in a single expression.
template <typename W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}
// Builds the name of one element of a control array: "cmdIssue_Tag" and 2 give "cmdIssue_Tag_2".
QString el(const char* name, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i); }
QString res(int id, const char* english) { return serial::resourceText(id, english); }
QString notSet() { return res(212, "Not Set").trimmed(); }
// Blanks at the ends and the case of the letters do not count, so a user who types "not set" in
// the box means the same as the program's own text.
bool isNotSet(const QString& t) { return t.trimmed().compare(notSet(), Qt::CaseInsensitive) == 0; }

// Created without text or parent: the layout gives it a parent, and its words come from the form
// texts applied at the end of the constructor.
QLabel* caption(const char* name) { return named(new QLabel, QLatin1String(name)); }
QLabel* valueLabel(const char* name)
{
    auto* l = named(new QLabel, QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(110);
    return l;
}
// A label the user clicks to change it.
QPushButton* clickLabel(const char* name)
{
    auto* b = named(new QPushButton, QLatin1String(name));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; border: 1px inset gray; padding: 2px 4px;"));
    return b;
}

} // namespace

Mk3IssueWindow::Mk3IssueWindow(QWidget* parent, Hooks hooks) : QDialog(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmIssueQM46xMk3Tag"));
    // Closing the window destroys it, so no code may use it after close. Where it must survive, as
    // during an issue, it is hidden instead.
    setAttribute(Qt::WA_DeleteOnClose, true);
    m_fahrenheit = appConfig().Temperature_Scale == 1;
    Delay_Start_DateTime_String = notSet();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    tabSettings = named(new QTabWidget, QStringLiteral("tabSettings"));
    tabSettings->addTab(withButtons(buildGeneralTab(), 0), QStringLiteral("General Setup"));
    // The alarm tab has to be built before the start tab: it creates all four unit labels, and the
    // start tab places the last two of them.
    tabSettings->addTab(withButtons(buildAlarmTab(), 1), QStringLiteral("Alarm / LED Blink"));
    tabSettings->addTab(withButtons(buildStartTab(), 2), QStringLiteral("Start Method"));
    tabSettings->addTab(withButtons(buildManifestTab(), 3), QStringLiteral("Manifest Text"));
    layout->addWidget(tabSettings);
    // Every tab caption whole, in every language: the floor sits on the pages, so the window's
    // minimum follows the tab bar when a language makes the captions longer.
    tabSettings->setUsesScrollButtons(false);
    tabSettings->setElideMode(Qt::ElideNone);
    for (int i = 0; i < tabSettings->count(); ++i)
        tabSettings->widget(i)->setMinimumWidth(550);
    Keep_Contents_Size(this);
    tmrCaption_Update = new QTimer(this);
    // Only prepared here. fill sets the interval to 1000 ms and starts the timer, so nothing is
    // recalculated before a tag's data is in the widgets.
    tmrCaption_Update->setInterval(500);
    connect(tmrCaption_Update, &QTimer::timeout, this, &Mk3IssueWindow::periodicUpdate);

    Apply_Form_Texts(this, mk3IssueFormTexts());
    serial::logLine(QStringLiteral("QM46x Mk3 Tag Issue Form Loaded"));
    tabSettings->setCurrentIndex(0);
}

Mk3IssueWindow::~Mk3IssueWindow()
{
    // The dialog base hides the window as it goes: a box losing the focus then would run this
    // window's handlers (an alarm check, its message) on a window already half destroyed.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        // Two ways lead from a box back into this window, and both are cut: editingFinished, which
        // calls showLeftLevel, and the event filter, which calls alarmLeft.
        box->disconnect(this);
        box->removeEventFilter(this);
    }
}

// Each page gets its own Issue and Cancel button, and the four pairs lead to the same two slots.
// The index must differ from page to page: a repeated one would overwrite the stored pointers, and
// the lost buttons would stay enabled while an issue runs.
QWidget* Mk3IssueWindow::withButtons(QWidget* page, int index)
{
    auto* outer = new QWidget;
    auto* v = new QVBoxLayout(outer);
    v->addWidget(page);
    v->addStretch();
    auto* h = new QHBoxLayout;
    cmdIssue_Tag[index] = named(new QPushButton(QStringLiteral("Issue Logger")), el("cmdIssue_Tag", index));
    cmdExit_Form[index] = named(new QPushButton(QStringLiteral("Cancel")), el("cmdExit_Form", index));
    h->addStretch();
    h->addWidget(cmdIssue_Tag[index]);
    h->addWidget(cmdExit_Form[index]);
    v->addLayout(h);
    connect(cmdIssue_Tag[index], &QPushButton::clicked, this, &Mk3IssueWindow::issueClicked);
    connect(cmdExit_Form[index], &QPushButton::clicked, this, &QWidget::close);
    return outer;
}

QWidget* Mk3IssueWindow::buildGeneralTab()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    // The row number is advanced by the last widget placed in a row, so a widget added at the end
    // of a row has to take over the increment.
    int r = 0;
    lblManuf_Serial_No = valueLabel("lblManuf_Serial_No");
    g->addWidget(caption("lblMan_Serial"), r, 0);
    g->addWidget(lblManuf_Serial_No, r++, 1);
    lblCustomer_Tag = clickLabel("lblCustomer_Tag");
    g->addWidget(caption("lblTag_No"), r, 0);
    g->addWidget(lblCustomer_Tag, r++, 1);
    cmbFactory_Info = named(new QComboBox, QStringLiteral("cmbFactory_Info"));
    g->addWidget(caption("lblFactory_Info"), r, 0);
    g->addWidget(cmbFactory_Info, r++, 1, 1, 2);
    lblCalibrationDue_Title = caption("lblCalibrationDue_Title");
    lblCalibrationDue = valueLabel("lblCalibrationDue");
    // Needed for the colour that fill puts in the palette: a plain label does not paint its own
    // background.
    lblCalibrationDue->setAutoFillBackground(true);
    g->addWidget(lblCalibrationDue_Title, r, 0);
    g->addWidget(lblCalibrationDue, r, 1);
    auto* life = named(new QPushButton(QStringLiteral("LIFE")), QStringLiteral("cmdLife_QM461T"));
    g->addWidget(life, r++, 2);
    // Asked for by the user, so automatic mode is off and the window opens however much life is
    // left.
    connect(life, &QPushButton::clicked, this, [this] {
        if (!Logger_Collection().isEmpty())
            LoggerLifeWindow::showForCurrentLogger(this, false);
    });
    cmbSample_Rate = named(new QComboBox, QStringLiteral("cmbSample_Rate"));
    g->addWidget(caption("lblSample_INFO"), r, 0);
    g->addWidget(cmbSample_Rate, r++, 1);
    lblLog_Size = clickLabel("lblLog_Size");
    g->addWidget(caption("lblTemp_Log_Size_Title"), r, 0);
    g->addWidget(lblLog_Size, r++, 1);
    lblRead_Start_Date = valueLabel("lblRead_Start_Date");
    lblRead_Start_Time = valueLabel("lblRead_Start_Time");
    g->addWidget(caption("lblstartTime_INFO"), r, 0);
    g->addWidget(lblRead_Start_Date, r, 1);
    g->addWidget(lblRead_Start_Time, r++, 2);
    lblCalculated_End_Date = valueLabel("lblCalculated_End_Date");
    lblCalculated_End_Time = valueLabel("lblCalculated_End_Time");
    g->addWidget(caption("lblEnd_Date_Title"), r, 0);
    g->addWidget(lblCalculated_End_Date, r, 1);
    g->addWidget(lblCalculated_End_Time, r++, 2);
    lblLog_Length = valueLabel("lblLog_Length");
    g->addWidget(caption("lblLog_Duration_Title"), r, 0);
    g->addWidget(lblLog_Length, r++, 1, 1, 2);
    connect(lblCustomer_Tag, &QPushButton::clicked, this, &Mk3IssueWindow::tagNumberClicked);
    connect(lblLog_Size, &QPushButton::clicked, this, &Mk3IssueWindow::logSizeClicked);
    return page;
}

QWidget* Mk3IssueWindow::buildAlarmTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* alarms = named(new QGroupBox(QStringLiteral("Alarm / LED Blink")), QStringLiteral("fraAlarm_Settings"));
    auto* g = new QGridLayout(alarms);
    txtHigh_Alarm_Point = named(new QLineEdit, QStringLiteral("txtHigh_Alarm_Point"));
    txtLow_Alarm_Point = named(new QLineEdit, QStringLiteral("txtLow_Alarm_Point"));
    cmbHigh_Alarm_Period = named(new QComboBox, QStringLiteral("cmbHigh_Alarm_Period"));
    cmbLow_Alarm_Period = named(new QComboBox, QStringLiteral("cmbLow_Alarm_Period"));
    // Labels 0 and 1 belong to the alarm boxes here; 2 and 3 are placed beside the start levels by
    // buildStartTab.
    for (int i = 0; i < 4; ++i)
        lblAlarmUnits[i] = named(new QLabel, el("lblAlarmUnits", i));
    g->addWidget(named(new QLabel, QStringLiteral("lblHighTemp_0")), 0, 0);
    g->addWidget(txtHigh_Alarm_Point, 0, 1);
    g->addWidget(lblAlarmUnits[0], 0, 2);
    g->addWidget(caption("lblHighTime"), 1, 0);
    g->addWidget(cmbHigh_Alarm_Period, 1, 1);
    g->addWidget(named(new QLabel, QStringLiteral("lblLowTemp_0")), 2, 0);
    g->addWidget(txtLow_Alarm_Point, 2, 1);
    g->addWidget(lblAlarmUnits[1], 2, 2);
    g->addWidget(caption("lblLowTime"), 3, 0);
    g->addWidget(cmbLow_Alarm_Period, 3, 1);
    auto* clear = named(new QPushButton(QStringLiteral("Disable Alarms")), QStringLiteral("cmdClear_High"));
    g->addWidget(clear, 4, 1);
    v->addWidget(alarms);
    fraLED_Flash = named(new QGroupBox(QStringLiteral("Select LED Blink Rate")), QStringLiteral("fraLED_Flash"));
    auto* h = new QHBoxLayout(fraLED_Flash);
    const char* leds[] = {"OFF", "4 Sec", "10 Sec", "30 Sec", "60 Sec"};
    for (int i = 0; i < 5; ++i) {
        optLED_FLASH[i] = named(new QRadioButton(QLatin1String(leds[i])), el("optLED_FLASH", i));
        h->addWidget(optLED_FLASH[i]);
    }
    v->addWidget(fraLED_Flash);

    connect(clear, &QPushButton::clicked, this, &Mk3IssueWindow::disableAlarms);
    // textEdited comes only from the user's typing, not from setText. That is why fill,
    // disableAlarms and alarmTyped can write to these boxes without setting the alarms off again.
    connect(txtHigh_Alarm_Point, &QLineEdit::textEdited, this, [this] { alarmTyped(true); });
    connect(txtLow_Alarm_Point, &QLineEdit::textEdited, this, [this] { alarmTyped(false); });
    // Checked as the focus moves to another field of this window (eventFilter), not when a
    // message, another window or the way out takes it.
    txtHigh_Alarm_Point->installEventFilter(this);
    txtLow_Alarm_Point->installEventFilter(this);
    for (QLineEdit* box : {txtHigh_Alarm_Point, txtLow_Alarm_Point})
        connect(box, &QLineEdit::editingFinished, this, [this, box] { showLeftLevel(box); });
    // activated reports only a choice by the user, so the setCurrentIndex calls in disableAlarms
    // do not lead back here. Row 0 in either list turns both alarms off.
    for (QComboBox* list : {cmbHigh_Alarm_Period, cmbLow_Alarm_Period})
        connect(list, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
            if (index == 0)
                disableAlarms();
        });
    return page;
}

QWidget* Mk3IssueWindow::buildStartTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* modes = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        optImmediate_Start[i] = named(new QRadioButton(i == 0 ? QStringLiteral("Immediate") : QStringLiteral("Event")),
                                      el("optImmediate_Start", i));
        modes->addWidget(optImmediate_Start[i]);
        // A change of mode toggles both buttons, one off and one on. Only the one going on is
        // acted upon, so the change is handled once. The signal also comes from setChecked, which
        // is why startModeChanged tests m_loading.
        connect(optImmediate_Start[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                startModeChanged();
        });
    }
    v->addLayout(modes);
    fraMagnetic_Start = named(new QGroupBox, QStringLiteral("fraMagnetic_Start"));
    chkMagnetic_Start = named(new QCheckBox, QStringLiteral("chkMagnetic_Start"));
    (new QVBoxLayout(fraMagnetic_Start))->addWidget(chkMagnetic_Start);
    v->addWidget(fraMagnetic_Start);

    fraLevelStart = named(new QGroupBox, QStringLiteral("fraLevelStart"));
    auto* lg = new QGridLayout(fraLevelStart);
    chkLevel_Start = named(new QCheckBox, QStringLiteral("chkLevel_Start"));
    txtLevelStartHigh = named(new QLineEdit, QStringLiteral("txtLevelStartHigh"));
    txtLevelStartLow = named(new QLineEdit, QStringLiteral("txtLevelStartLow"));
    // These two boxes are filtered for the selection on a mouse press only; the check on leaving a
    // box is limited to the two alarm boxes.
    txtLevelStartHigh->installEventFilter(this);
    txtLevelStartLow->installEventFilter(this);
    for (QLineEdit* box : {txtLevelStartHigh, txtLevelStartLow})
        connect(box, &QLineEdit::editingFinished, this, [this, box] { showLeftLevel(box); });
    lg->addWidget(chkLevel_Start, 0, 0);
    lg->addWidget(caption("lblLevelHighTempTitle"), 1, 0);
    lg->addWidget(txtLevelStartHigh, 1, 1);
    lg->addWidget(lblAlarmUnits[2], 1, 2);
    lg->addWidget(caption("lblLevelLowTempTitle"), 2, 0);
    lg->addWidget(txtLevelStartLow, 2, 1);
    lg->addWidget(lblAlarmUnits[3], 2, 2);
    v->addWidget(fraLevelStart);

    fraDelay_Logger_Start = named(new QGroupBox, QStringLiteral("fraDelay_Logger_Start"));
    auto* dg = new QGridLayout(fraDelay_Logger_Start);
    chkDelayed_Start = named(new QCheckBox, QStringLiteral("chkDelayed_Start"));
    cmdShow_Calander = named(new QPushButton, QStringLiteral("cmdShow_Calander"));
    picTime_Now = valueLabel("picTime_Now");
    picStart_Time = clickLabel("picStart_Time");
    picStart_Time->setAutoFillBackground(true);
    dg->addWidget(chkDelayed_Start, 0, 0);
    dg->addWidget(cmdShow_Calander, 0, 1);
    dg->addWidget(caption("lblTime_Now_Title"), 1, 0);
    dg->addWidget(picTime_Now, 1, 1);
    dg->addWidget(caption("lblStart_Time_Title"), 2, 0);
    dg->addWidget(picStart_Time, 2, 1);
    dg->addWidget(caption("lblMaxDelayPeriod"), 3, 0, 1, 2);
    v->addWidget(fraDelay_Logger_Start);

    // Event mode needs at least one trigger. When the user clears the last one, the window goes
    // back to Immediate, which in turn hides the trigger frames. The delayed start box has the
    // same rule in delayedStartToggled.
    for (QCheckBox* c : {chkMagnetic_Start, chkLevel_Start})
        connect(c, &QCheckBox::clicked, this, [this] {
            if (!chkMagnetic_Start->isChecked() && !chkLevel_Start->isChecked() && !chkDelayed_Start->isChecked())
                optImmediate_Start[0]->setChecked(true);
        });
    // A level start needs at least one sample interval before the delayed start. With a start 600
    // seconds away a rate of 900 seconds is refused and the tick removed, while a rate of exactly
    // 600 is accepted.
    connect(chkLevel_Start, &QCheckBox::clicked, this, [this](bool on) {
        const auto start = serial::issuedialog::parseDelayStartText(Delay_Start_DateTime_String);
        if (on && chkDelayed_Start->isChecked() && start
            && appClock().now().secsTo(*start) < cmbSample_Rate->currentData().toInt()) {
            showProgramMessage(Language_Text_Or("QM460_ISSUE_FORM", "RATE_OVER_DELAY", "Sample rate > Delayed Start Period"),
                               PromptIcon::Exclamation);
            chkLevel_Start->setChecked(false);
        }
    });
    connect(chkDelayed_Start, &QCheckBox::clicked, this, &Mk3IssueWindow::delayedStartToggled);
    connect(cmdShow_Calander, &QPushButton::clicked, this, &Mk3IssueWindow::showCalendar);
    connect(picStart_Time, &QPushButton::clicked, this, [this] {
        // A click does something only while a delayed start is ticked and its text can be read as
        // a date.
        const auto current = serial::issuedialog::parseDelayStartText(Delay_Start_DateTime_String);
        if (!chkDelayed_Start->isChecked() || !current)
            return;
        InputRequest r;
        r.prompt = res(1643, "Enter new delay start date/time?");
        r.defaultText = Delay_Start_DateTime_String;
        const std::optional<QString> answer = prompts().input(r);
        if (!answer)
            return;
        const auto start = serial::issuedialog::parseDelayStartText(*answer);
        // A new start must be at least nine minutes ahead: at 10:00:00 an answer of 10:09:00 is
        // taken and 10:08:59 is refused, leaving the old start. Only the stored text is changed
        // here; the next periodicUpdate brings it to the button.
        if (start && *start >= appClock().now().addSecs(9 * 60))
            Delay_Start_DateTime_String = serial::issuedialog::delayStartText(*start);
        else
            showProgramMessage(res(1644, "Invalid Date or Time"), PromptIcon::Information);
    });
    return page;
}

// The two tag manifests can be edited, up to 64 characters each. The owner's line is for reading
// only, and form does not hand it back.
QWidget* Mk3IssueWindow::buildManifestTab()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    for (int i = 0; i < 2; ++i) {
        v->addWidget(named(new QLabel, el("lblQM461_Manifest_Title", i)));
        txtQM461_Manifest[i] = named(new QLineEdit, el("txtQM461_Manifest", i));
        Set_Field_Limit(txtQM461_Manifest[i], 64);
        v->addWidget(txtQM461_Manifest[i]);
    }
    v->addWidget(caption("lblOwner_Title"));
    txtOwner_Manifest = named(new QLineEdit, QStringLiteral("txtOwner_Manifest"));
    txtOwner_Manifest->setReadOnly(true);
    v->addWidget(txtOwner_Manifest);
    v->addWidget(caption("lblRead_Only_Field"));
    return page;
}

// Loads a data set over whatever the widgets held, so an already open window can be filled again.
// fillFromDataSet works out the texts, indexes and switches, and the code here only distributes
// them.
void Mk3IssueWindow::fill(const QM46xMk3TagClass& ds, double intervalSecs)
{
    // While this is up, startModeChanged and periodicUpdate return at once. It has to be lowered
    // before the periodicUpdate at the end, which would otherwise do nothing and leave the time
    // labels empty until the first tick.
    m_loading = true;
    m_loggerType = ds.logger_type;
    const Mk3DialogFill f = fillFromDataSet(ds, intervalSecs, appConfig().Cal_Interval, m_fahrenheit, appClock().now().date());
    const Mk3IssueForm& form = f.form;
    lblManuf_Serial_No->setText(f.serialText);
    lblCustomer_Tag->setText(form.tagNumberText);
    cmbFactory_Info->clear();
    cmbFactory_Info->addItems(f.factoryInfo);
    // Shows the fourth entry first; the list has to have that many, or the box shows no selection.
    cmbFactory_Info->setCurrentIndex(3);
    lblCalibrationDue->setVisible(f.calibration.visible);
    lblCalibrationDue_Title->setVisible(f.calibration.visible);
    lblCalibrationDue->setText(f.calibration.caption);
    QPalette pal = lblCalibrationDue->palette();
    pal.setColor(QPalette::Window, f.calibration.background);
    lblCalibrationDue->setPalette(pal);

    cmbSample_Rate->clear();
    // Each row carries its rate in seconds as data, which is what form and periodicUpdate read.
    // rateIndex counts rows of this list, so it is applied only after the list is filled.
    for (const RateItem& item : rateItems(ds.logger_type))
        cmbSample_Rate->addItem(item.text, item.seconds);
    cmbSample_Rate->setCurrentIndex(f.rateIndex);
    lblLog_Size->setText(form.logSizeText);

    // Toggling the option would normally reset the triggers and frames through startModeChanged.
    // With m_loading up they follow the data set instead, in the lines below.
    optImmediate_Start[form.triggerStart ? 1 : 0]->setChecked(true);
    chkMagnetic_Start->setChecked(form.magneticStart);
    chkLevel_Start->setChecked(form.levelStart);
    // A delayed start is not carried over from the tag: the box is cleared, and further down the
    // calendar button is disabled and the stored start set to "Not Set" to agree with it.
    chkDelayed_Start->setChecked(false);
    for (QGroupBox* frame : {fraLevelStart, fraMagnetic_Start, fraDelay_Logger_Start}) {
        frame->setEnabled(f.triggerFramesShown);
        frame->setVisible(f.triggerFramesShown);
    }
    fraLED_Flash->setEnabled(f.ledEnabled);
    for (QRadioButton* o : optLED_FLASH)
        o->setEnabled(f.ledEnabled);
    // A negative option means that none is known; the first one is then selected, since the index
    // must not go below 0.
    optLED_FLASH[std::max(0, form.ledOption)]->setChecked(true);
    txtLevelStartLow->setText(form.levelLowText);
    txtLevelStartHigh->setText(form.levelHighText);

    txtHigh_Alarm_Point->setText(form.highAlarmText);
    txtLow_Alarm_Point->setText(form.lowAlarmText);
    cmbHigh_Alarm_Period->setCurrentIndex(form.highDelayIndex);
    cmbLow_Alarm_Period->setCurrentIndex(form.lowDelayIndex);
    setAlarmListsEnabled(f.delayListsEnabled);

    txtOwner_Manifest->setText(f.ownerText);
    txtQM461_Manifest[0]->setText(form.manifest0);
    txtQM461_Manifest[1]->setText(form.manifest1);
    // Kept beside the editable lines and returned untouched by form, so the issue gets what the
    // tag held as well as what the user typed.
    m_heldManifests = form.heldManifests;

    setWindowTitle(f.caption);
    cmdShow_Calander->setEnabled(false);
    Delay_Start_DateTime_String = notSet();
    tmrCaption_Update->setInterval(1000);
    tmrCaption_Update->start();
    m_loading = false;
    periodicUpdate();
}

// Copies the widgets into a plain structure without checking anything; the texts go as typed, and
// checkIssue judges them afterwards.
Mk3IssueForm Mk3IssueWindow::form() const
{
    Mk3IssueForm f;
    // The data of the selected row, in seconds; with no row selected it is 0.
    f.rateSecs = cmbSample_Rate->currentData().toInt();
    f.logSizeText = lblLog_Size->text();
    f.tagNumberText = lblCustomer_Tag->text();
    f.triggerStart = optImmediate_Start[1]->isChecked();
    f.magneticStart = chkMagnetic_Start->isChecked();
    f.levelStart = chkLevel_Start->isChecked();
    f.delayedStart = chkDelayed_Start->isChecked();
    f.delayedStartAt = serial::issuedialog::parseDelayStartText(Delay_Start_DateTime_String);
    f.levelHighText = txtLevelStartHigh->text();
    f.levelLowText = txtLevelStartLow->text();
    // Stays -1 when no LED option is selected, the value fill accepts as "none".
    f.ledOption = -1;
    for (int i = 0; i < 5; ++i)
        if (optLED_FLASH[i]->isChecked()) {
            f.ledOption = i;
            break;
        }
    f.highAlarmText = txtHigh_Alarm_Point->text();
    f.lowAlarmText = txtLow_Alarm_Point->text();
    f.highDelayIndex = cmbHigh_Alarm_Period->currentIndex();
    f.lowDelayIndex = cmbLow_Alarm_Period->currentIndex();
    f.manifest0 = txtQM461_Manifest[0]->text();
    f.manifest1 = txtQM461_Manifest[1]->text();
    f.heldManifests = m_heldManifests;
    f.fahrenheit = m_fahrenheit;
    return f;
}

// Gathers the timing settings, lets the free function of the same name calculate, and writes the
// results to the labels. It runs on each tick and once at the end of fill, so a setting changed by
// the user shows its effect within about a second.
void Mk3IssueWindow::periodicUpdate()
{
    if (m_loading)
        return;
    const QString unit = Temperature_Unit_Text();
    for (QLabel* l : lblAlarmUnits)
        l->setText(unit);
    const QDateTime now = appClock().now();
    picTime_Now->setText(Display_Date_Time_Text(now, DateForm::Entry) + QStringLiteral("  "));
    TimingInput in;
    in.loggerType = m_loggerType;
    in.rateSecs = cmbSample_Rate->currentData().toInt();
    in.logSizeText = lblLog_Size->text();
    in.triggerStart = optImmediate_Start[1]->isChecked();
    in.delayedStart = chkDelayed_Start->isChecked();
    in.levelStart = chkLevel_Start->isChecked();
    in.delayedStartAt = serial::issuedialog::parseDelayStartText(Delay_Start_DateTime_String);
    // Stopped before the calculation because the message below runs its own event loop: a tick in
    // that time would enter this method again and could put a second message over the first.
    tmrCaption_Update->stop();
    // The namespace is needed: inside the class the plain name means this method.
    const TimingLabels t = mk3::periodicUpdate(in, now);
    // Written back so that any change the calculation makes to the size in its input is shown.
    lblLog_Size->setText(in.logSizeText);
    // The text is the one record of the delayed start, so a start moved by the calculation has to
    // be stored in it; without one the present text stays.
    if (t.delayedStart)
        Delay_Start_DateTime_String = serial::issuedialog::delayStartText(*t.delayedStart);
    picStart_Time->setText((isNotSet(Delay_Start_DateTime_String) ? notSet() : Delay_Start_DateTime_String) + QStringLiteral("  "));
    lblRead_Start_Date->setText(t.startDate);
    lblRead_Start_Time->setText(t.startTime);
    lblCalculated_End_Date->setText(t.endDate);
    lblCalculated_End_Time->setText(t.endTime);
    lblLog_Length->setText(t.length);
    // The tick is removed before the message is shown. setChecked does not send clicked, so the
    // handlers of the box are not run by it.
    if (t.uncheckLevelStart) {
        chkLevel_Start->setChecked(false);
        showProgramMessage(Language_Text_Or("QM460_ISSUE_FORM", "RATE_OVER_DELAY", "Sample rate > Delayed Start Period"),
                               PromptIcon::Exclamation);
    }
    // The window may have been closed in the meantime, and closeEvent has then stopped the timer
    // for good.
    if (!m_closed)
        tmrCaption_Update->start();
}

void Mk3IssueWindow::setAlarmListsEnabled(bool enabled)
{
    cmbHigh_Alarm_Period->setEnabled(enabled);
    cmbLow_Alarm_Period->setEnabled(enabled);
}

// High and low go off together, with both delay lists on row 0 and locked. Typing a level in
// either box brings them back through alarmTyped.
void Mk3IssueWindow::disableAlarms()
{
    txtHigh_Alarm_Point->setText(notSet());
    txtLow_Alarm_Point->setText(notSet());
    cmbHigh_Alarm_Period->setCurrentIndex(0);
    cmbLow_Alarm_Period->setCurrentIndex(0);
    setAlarmListsEnabled(false);
}

void Mk3IssueWindow::alarmTyped(bool high)
{
    QLineEdit* other = high ? txtLow_Alarm_Point : txtHigh_Alarm_Point;
    // Alarms come in pairs, so this acts only when the other side is off. The first character
    // typed in the high box gives the low box its default and puts both lists on row 1; at the
    // next character the low box holds a level and nothing more happens.
    if (!isNotSet(other->text()))
        return;
    // Typing a limit brings the alarms back: the other side gets its default.
    other->setText(defaultAlarmText(!high, m_fahrenheit));
    setAlarmListsEnabled(true);
    cmbHigh_Alarm_Period->setCurrentIndex(1);
    cmbLow_Alarm_Period->setCurrentIndex(1);
}

void Mk3IssueWindow::showLeftLevel(QLineEdit* box)
{
    // The tag is given its levels to one decimal: the box shows the level it will be given.
    const QString shown = leftLevelBoxText(box->text(), m_fahrenheit);
    // Written only when it differs, since setText moves the cursor and clears the undo history
    // even for the same text.
    if (shown != box->text())
        box->setText(shown);
}

// Checks the pair of limits when the focus leaves one of them. leaveAlarmBox decides: both alarms
// off, a refusal that changes nothing, or an acceptance that may fill in the other limit or
// correct this one. The result is false only for a refusal.
bool Mk3IssueWindow::alarmLeft(bool high)
{
    QLineEdit* mine = high ? txtHigh_Alarm_Point : txtLow_Alarm_Point;
    QLineEdit* other = high ? txtLow_Alarm_Point : txtHigh_Alarm_Point;
    QComboBox* myList = high ? cmbHigh_Alarm_Period : cmbLow_Alarm_Period;
    QComboBox* otherList = high ? cmbLow_Alarm_Period : cmbHigh_Alarm_Period;
    const AlarmLeave a = leaveAlarmBox(high, txtHigh_Alarm_Point->text(), txtLow_Alarm_Point->text(), m_fahrenheit);
    if (a.disableAlarms) {
        disableAlarms();
        return true;
    }
    if (!a.refusal.isEmpty()) {
        // The text stays and the focus goes where the user sent it; the words say which box
        // holds what, and Issue refuses it again while it stands.
        m_checking = true;
        // The message takes the focus from the boxes. With m_checking up the event filter ignores
        // that, so the check is not started again from inside its own message.
        showProgramMessage(a.refusal, PromptIcon::Exclamation);
        m_checking = false;
        return false;
    }
    myList->setEnabled(true);
    // Row 0 means no alarm and would contradict an accepted limit, so the list moves to row 1; a
    // delay already chosen stays.
    if (myList->currentIndex() == 0)
        myList->setCurrentIndex(1);
    if (a.otherText) {
        other->setText(*a.otherText);
        // The side filled in here takes over the delay of the side the user has just left, instead
        // of keeping row 0.
        otherList->setCurrentIndex(myList->currentIndex());
        otherList->setEnabled(true);
    }
    if (!a.message.isEmpty()) {
        showProgramMessage(a.message, PromptIcon::Information);
        // A message tells of a corrected value, so it has to come with thisText set, which is
        // dereferenced here.
        mine->setText(*a.thisText);
    }
    return true;
}

void Mk3IssueWindow::logSizeClicked()
{
    // Prevents an issue while the size is being asked for. All ways through the method meet at the
    // end, where the buttons are enabled again; a return added in between would leave them off.
    enableIssueButtons(false);
    if (m_loggerType == 20) {
        // Type 20 has a fixed size, so no question is asked.
        lblLog_Size->setText(QStringLiteral("2048"));
    } else {
        for (;;) {
            InputRequest r;
            r.title = res(1272, "Custom Log Size");
            r.prompt = res(1270, "Please enter the maximum number of readings required.") + QStringLiteral("\n\n")
                       + res(1271, "(Limits: ") + res(1632, "100 to ") + QStringLiteral("24576)");
            r.defaultText = QStringLiteral("24576");
            const std::optional<QString> answer = prompts().input(r);
            // Cancel keeps the size the dialog had.
            if (!answer)
                break;
            int size = 0;
            // The answer is converted into size by the check itself, and size is used only when
            // the result is Ok. Any other result leads to a message and the question again.
            const LogSizeAnswer check = checkLogSize(*answer, &size);
            if (check == LogSizeAnswer::Ok) {
                lblLog_Size->setText(QString::number(size));
                break;
            }
            showProgramMessage(check == LogSizeAnswer::NotNumeric ? res(1273, "Log size not a numeric value")
                                                                  : res(1274, "Log size out of range"),
                               PromptIcon::Exclamation);
            // After a refused answer the label shows the largest size while the question is asked
            // again.
            lblLog_Size->setText(QStringLiteral("24576"));
        }
    }
    enableIssueButtons(true);
}

void Mk3IssueWindow::tagNumberClicked()
{
    InputRequest r;
    r.prompt = res(297, "Enter required Tag number.") + QStringLiteral("\n\n") + res(260, "Maximum of nine digits in length.");
    r.defaultText = lblCustomer_Tag->text();
    const std::optional<QString> answer = prompts().input(r);
    if (!answer)
        return;
    // Filled by checkTagNumber. This value, not the raw answer, is what the user confirms and what
    // goes into the label.
    QString number;
    switch (checkTagNumber(*answer, &number)) {
    // An empty answer is treated like Cancel: no message, and the old number stays.
    case TagNumberAnswer::Empty:
        return;
    case TagNumberAnswer::Ok: {
        if (showProgramMessage(res(299, "Confirm the Tag number is correct.") + QStringLiteral("\n\n\"") + number
                                   + QLatin1Char('"'),
                               PromptIcon::Question, PromptButtons::YesNo)
            == PromptResult::Yes)
            lblCustomer_Tag->setText(number);
        return;
    }
    case TagNumberAnswer::Invalid:
        showProgramMessage(res(298, "Invalid Tag number!") + QStringLiteral("\n\n")
                               + res(263, "Only digits between 0 and 9 are allowed, and a maximum length of 9 digits."),
                           PromptIcon::Exclamation);
        return;
    }
}

// Puts the trigger boxes and frames in line with the chosen mode, dropping the triggers ticked
// before. Event starts out with the magnetic start ticked, Immediate with none.
void Mk3IssueWindow::startModeChanged()
{
    if (m_loading)
        return;
    bool trigger = optImmediate_Start[1]->isChecked();
    if (m_loggerType == 20 && trigger) {
        // Type 20 has no event start. Setting the option toggles it, so this method runs once more
        // inside this call; the outer run then goes on with trigger false and reaches the same
        // state.
        optImmediate_Start[0]->setChecked(true);
        trigger = false;
    }
    chkLevel_Start->setChecked(false);
    chkDelayed_Start->setChecked(false);
    // Must come before delayedStartToggled(false), which returns to Immediate when it finds no
    // trigger ticked. With the magnetic start set first, choosing Event stays chosen.
    chkMagnetic_Start->setChecked(trigger);
    // Called directly because setChecked above does not send clicked; it locks the calendar button
    // and clears the stored start.
    delayedStartToggled(false);
    for (QGroupBox* frame : {fraLevelStart, fraMagnetic_Start, fraDelay_Logger_Start}) {
        frame->setEnabled(trigger);
        frame->setVisible(trigger);
    }
}

void Mk3IssueWindow::delayedStartToggled(bool on)
{
    if (!on && !chkMagnetic_Start->isChecked() && !chkLevel_Start->isChecked() && !m_loading)
        optImmediate_Start[0]->setChecked(true);
    cmdShow_Calander->setEnabled(on);
    QPalette pal = picStart_Time->palette();
    pal.setColor(QPalette::Button, on ? QColor(192, 255, 192) : QColor(Qt::white));
    picStart_Time->setPalette(pal);
    // Ticking the box proposes a start ten minutes ahead, so at 10:00 it is 10:10. Clearing it
    // discards the start, and ticking it again begins with a new proposal.
    Delay_Start_DateTime_String = on ? serial::issuedialog::delayStartText(appClock().now().addSecs(600)) : notSet();
}

void Mk3IssueWindow::showCalendar()
{
    // The calendar is modal to the user but not to the timer, which keeps updating the labels
    // behind it. Both locks are released after it closes, whatever the user did there.
    tabSettings->setEnabled(false);
    enableIssueButtons(false);
    serial::CalendarWindow calendar(Delay_Start_DateTime_String, m_loggerType, this);
    calendar.exec();
    tabSettings->setEnabled(true);
    enableIssueButtons(true);
}

void Mk3IssueWindow::enableIssueButtons(bool enabled)
{
    for (QPushButton* b : cmdIssue_Tag)
        b->setEnabled(enabled);
}

// Leads one issue from the click to the end: snapshot, check, summary, then the transfer to the
// tag. A refusal or a "no" at the summary returns to the open window; after the transfer the
// window closes, unless the issue asks to keep it.
void Mk3IssueWindow::issueClicked()
{
    // No tick may move the delayed start between the snapshot and its check. Each way back to the
    // open form starts the timer again.
    tmrCaption_Update->stop();
    // The same snapshot is checked, shown in the summary and issued, so what the user confirms is
    // what is sent.
    Mk3IssueForm f = form();
    if (const auto refusal = checkIssue(f, appClock().now())) {
        // The tab is changed first so that the box focused below is in view. A negative tab means
        // that the refusal belongs to no page.
        if (refusal->tab >= 0)
            tabSettings->setCurrentIndex(refusal->tab);
        m_checking = true;
        showProgramMessage(refusal->message, PromptIcon::Exclamation);
        m_checking = false;
        // Stays null for a refusal that names none of the four boxes; the message is then all the
        // user gets.
        QLineEdit* box = refusal->box == Mk3Box::HighAlarm  ? txtHigh_Alarm_Point
                         : refusal->box == Mk3Box::LowAlarm  ? txtLow_Alarm_Point
                         : refusal->box == Mk3Box::LevelHigh ? txtLevelStartHigh
                         : refusal->box == Mk3Box::LevelLow  ? txtLevelStartLow
                                                             : nullptr;
        if (box) {
            // Named and shown with what it holds, where the user mends it.
            box->setFocus();
            box->selectAll();
        }
        tmrCaption_Update->start();
        return;
    }

    // Hidden so that the summary stands over the main window, its parent. The timer runs on during
    // the question and keeps the labels current, but f no longer changes.
    hide();
    tmrCaption_Update->start();
    SummaryOK = serial::IssueSummaryWindow::ask(
        summaryText(m_loggerType, f, chkDelayed_Start->isEnabled() && fraDelay_Logger_Start->isEnabled()),
        parentWidget(), m_hooks.summaryShown);
    show();
    if (!SummaryOK)
        return;

    // Balanced by the restore right after the issue, before any message is shown; a return between
    // the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tmrCaption_Update->stop();
    enableIssueButtons(false);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(false);
    hide();
    QString error;
    bool keepForm = false;
    // A hook, when set, takes the place of the real issue. Both report in the same three ways: the
    // code, the error text and the wish to keep the form.
    const qint32 code = m_hooks.issue ? m_hooks.issue(f, error, keepForm) : Issue_Mk3_Logger(f, error, &keepForm);
    QApplication::restoreOverrideCursor();
    if (mk3Seams().closeIssueProgress)
        mk3Seams().closeIssueProgress();
    // Either sign is enough for a failure, a text that is not blank or a code other than 0.
    if (!error.trimmed().isEmpty() || code != 0)
        showProgramMessage(issueFailureMessage(code, error, programTag().errorText(code)), PromptIcon::Exclamation);
    if (keepForm) {
        // Ended at the pass-code: the settings stay for another try.
        show();
        enableIssueButtons(true);
        for (QPushButton* b : cmdExit_Form)
            b->setEnabled(true);
        tmrCaption_Update->start();
        return;
    }
    // Reached after success and after a failure that does not keep the form. closeEvent hands the
    // reader and the main window's commands back, and the window is then deleted, so nothing may
    // follow that uses its members.
    close();
}

// Watches the four level boxes: a press selects the text in each of them, and a loss of focus is
// checked for the two alarm limits only.
bool Mk3IssueWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A press in a number box selects its whole text: what the user types next replaces it.
    if (event->type() == QEvent::MouseButtonPress) {
        // Put off until the press has been handled: the box itself sets the cursor on a press and
        // would undo a selection made now.
        for (QLineEdit* box : {txtHigh_Alarm_Point, txtLow_Alarm_Point, txtLevelStartHigh, txtLevelStartLow})
            if (watched == box)
                QTimer::singleShot(0, box, &QLineEdit::selectAll);
    }
    // Skipped while a message of this window is up, after closing, and while the window is hidden
    // for the summary or an issue; in those cases the user has not moved to another field.
    if (event->type() == QEvent::FocusOut && (watched == txtHigh_Alarm_Point || watched == txtLow_Alarm_Point)
        && !m_checking && !m_closed && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // At this point Qt already names the new holder of the focus. It is null when the focus
        // leaves the program, and a widget outside this window does not count as moving to another
        // field.
        QWidget* next = QApplication::focusWidget();
        // A user on the way to Cancel is not held up by a complaint about a limit that is about to
        // be discarded.
        const bool leaving = std::find(cmdExit_Form.begin(), cmdExit_Form.end(), next) != cmdExit_Form.end();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next && isAncestorOf(next)
            && !leaving)
            alarmLeft(watched == txtHigh_Alarm_Point);
    }
    // The filter only observes: the event goes on to the box, which needs it for its own cursor
    // and its editingFinished signal.
    return QDialog::eventFilter(watched, event);
}

// Escape arrives here through QDialog.
void Mk3IssueWindow::reject()
{
    // The dialog's own reject would only hide the window: its timer would run on and the main
    // window's commands stay locked.
    close();
}

void Mk3IssueWindow::closeEvent(QCloseEvent* event)
{
    // Makes the clean-up happen once, even if a second close event arrives. The flag goes up
    // before the hook is called, so the timer and the focus check are already out of action if the
    // hook handles events.
    if (!m_closed) {
        m_closed = true;
        tmrCaption_Update->stop();
        if (m_hooks.readerOff)
            m_hooks.readerOff();
        // Releases the lock that Show_Mk3_Setup set; the form name has to be the same in both
        // calls.
        Set_Main_Commands(QStringLiteral("frmIssueQM46xMk3Tag"), true, false);
    }
    event->accept();
}

// Opens the issue window for item 1 of the collection, or refills it when it is already open. It
// returns false, with nothing shown or locked, when that item is missing or is not a Mk3 tag.
bool Show_Mk3_Setup(QWidget* mainWindow, Mk3IssueWindow::Hooks hooks)
{
    LoggerCollection& loggers = Logger_Collection();
    const auto* ds = loggers.isEmpty() ? nullptr : std::get_if<QM46xMk3TagClass>(&loggers.item(1));
    if (!ds)
        return false;
    auto* window = qobject_cast<Mk3IssueWindow*>(Find_Loaded_Form(QStringLiteral("frmIssueQM46xMk3Tag")));
    const bool fresh = !window;
    // The hooks reach only a new window; one that is already open keeps those it was created with.
    if (fresh)
        window = new Mk3IssueWindow(mainWindow, std::move(hooks));
    // Sample_Rate is a fraction of a day, so 1/96 gives 900 seconds. A tag without log parameters
    // passes 0.
    const double intervalSecs = ds->Log_Params ? ds->Log_Params->Sample_Rate * 86400.0 : 0;
    window->fill(*ds, intervalSecs);
    window->show();
    // A window already on screen keeps the place and size the user gave it.
    if (fresh) {
        window->adjustSize();
        Centre_Child_Form(window);
    }
    // Locks the main window's commands for as long as the form is open; closeEvent unlocks them,
    // so the form must always end through close.
    Set_Main_Commands(QStringLiteral("frmIssueQM46xMk3Tag"), false, true);
    return true;
}

} // namespace kalvix::mk3
