// The issue dialog's flow: opening, refreshing each tick, the summary and the issue itself.

#include "serial/ui/issue_tag_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "serial/download/logger_read.h"
#include "serial/issue/serial_issue.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "shell/helpers/number_texts.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/issuedialog/user_calibration.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/issue_tag_window_internal.h"
#include "serial/ui/owner_manifest_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/command_states.h"
#include "shell/dispatcher_hooks.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/logger_names.h"
#include "shell/helpers/temperature.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/security/password_guard.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/reader_family.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kalvix::serial {

using namespace issuedialog;
using namespace issuetag;

// A function-local static, built on the first call and the same object for every caller
// afterwards. It is handed out by reference, so functions put into it are seen by the dialog's
// read and issue steps. Its members may be empty, which is why each is tested before it is called.
ButtonLoggerFront& buttonLoggerFront()
{
    static ButtonLoggerFront front;
    return front;
}

// ---- Construction --------------------------------------------------------------------------

IssueTagWindow::IssueTagWindow(QWidget* parent, IssueTagHooks hooks)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_hooks(std::move(hooks))
{
    // This object name is also the key by which installIssueTagWindow finds a dialog already open
    // and under which the main window's commands are locked and given back; the places must agree.
    setObjectName(QStringLiteral("frmIssue_Tag"));
    setWindowTitle(QStringLiteral("Issue Tag"));
    // Closing does not delete a window made directly with this constructor, so its creator keeps
    // it. openIssueDialog turns deletion on for the windows it makes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();
    Keep_Contents_Size(this);
    // The timer is only prepared here. It first runs when tick() starts it at its end, after
    // cmdUpdate_Data_Click has read the logger, so no caption is worked out from a half-built
    // dialog.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrCaption_Update"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &IssueTagWindow::tick);
    load();
}

IssueTagWindow::~IssueTagWindow()
{
    // The timer is a child object and would outlive this class's own members by a little; stopped
    // first, it cannot call tick() on a window being torn down.
    m_timer->stop();
}

// Makes one tab's Issue and Cancel pair and files both buttons under the tab's index, so that they
// can be switched together on every tab. The lists must already have a slot for the index. The row
// comes back without a parent: the caller has to put it in a layout.
QWidget* IssueTagWindow::buttonRow(int index)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    auto* issue = named(new QPushButton(QStringLiteral("Issue Logger")), elementName("cmdIssue_Tag", index));
    auto* exit = named(new QPushButton(QStringLiteral("Cancel")), elementName("cmdExit_Form", index));
    // Inside a QDialog push buttons are auto-default, so Enter in a text box would press one. Off,
    // Enter in a box neither issues the logger nor cancels.
    issue->setAutoDefault(false);
    exit->setAutoDefault(false);
    h->addWidget(issue);
    h->addWidget(exit);
    cmdIssue_Tag[index] = issue;
    cmdExit_Form[index] = exit;
    connect(issue, &QPushButton::clicked, this, [this] {
        // While m_refused is set one click is swallowed and the mark cleared, so the next click
        // goes through. tick() clears it as well once no manifest line holds a quote.
        if (m_refused) {
            m_refused = nullptr;
            return;
        }
        // The box being edited is checked first; cmdIssue_Tag_Click runs only if that passes, and
        // then makes its own checks over the whole dialog.
        if (validateFocusedBox())
            cmdIssue_Tag_Click();
    });
    connect(exit, &QPushButton::clicked, this, &IssueTagWindow::cmdExit_Form_Click);
    return row;
}

void IssueTagWindow::buildWindow()
{
    // One slot for each of the seven tabs, made before the tabs are built because buttonRow
    // assigns by index. Later loops call through every entry without a null test, so a new tab
    // needs both a slot here and a button row of its own.
    for (int i = 0; i < 7; ++i) {
        cmdIssue_Tag.append(nullptr);
        cmdExit_Form.append(nullptr);
    }
    auto* layout = new QVBoxLayout(this);
    tabSettings = named(new QTabWidget(this), QStringLiteral("tabSettings"));
    // Every tab caption whole, in every language: the window widens to the tabs rather than
    // hiding some behind scroll arrows or cutting their words.
    tabSettings->setUsesScrollButtons(false);
    tabSettings->setElideMode(Qt::ElideNone);
    // The kTab constants are used as positions in this control, so the order of these calls has to
    // match them. A tab put in between shifts all those after it.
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
        // Put off to the next turn of the event loop, so that the control has finished changing
        // page first. Otherwise a refused password's return to the general tab could be undone by
        // the click still being handled.
        QTimer::singleShot(0, this, [this, i] { tabSettings_Click(i); });
    });
    // The floor sits on the pages, not on the window or the tab control: the window's minimum
    // then follows the layout, which grows it when a language's tab captions need more room.
    for (int i = 0; i < tabSettings->count(); ++i)
        tabSettings->widget(i)->setMinimumSize(590, 420);
}

// ---- Load, refresh, unload -----------------------------------------------------------------

bool IssueTagWindow::oneWireFamily() const
{
    return isOneWireReaderCode(appConfig().Reader_Family);
}

QChar IssueTagWindow::decimalChar() const { return formDecimalChar(); }

// Asked afresh on each use rather than stored, because the type changes when a logger is read.
// Until a button logger is in the collection, even the 1-Wire family falls back on TAG_SETUP.
int IssueTagWindow::currentLoggerType() const
{
    // Under the 1-Wire reader family the dialog works on the button logger's data set.
    if (oneWireFamily() && !Logger_Collection().isEmpty())
        return std::visit([](const auto& set) { return int(set.logger_type); }, Logger_Collection().item(1));
    return TAG_SETUP.logger_type;
}

// Puts the dialog in its starting state without reading a logger; that follows in
// cmdUpdate_Data_Click. Texts are applied before the individual labels are set, so the values
// written below are the ones that stay.
void IssueTagWindow::load()
{
    m_calibrationUnlocked = false;
    for (const char* name : {"frmIssue_Progress", "frmGraphRpt", "frmOpen_tag_file"}) {
        if (QWidget* w = Find_Loaded_Form(QLatin1String(name)); w && w != this)
            w->close();
    }
    m_ledCounter = 0;
    // This text stands for "no delayed start": delayedStartChosen compares against the same
    // resource, so the two must use the same number.
    Delay_Start_DateTime_String = resText(212).trimmed();
    Apply_Form_Texts(this, issueTagFormTexts(appConfig().Reader_Family, TAG_SETUP.logger_type));
    txtUserCalCalc_Gain->setText(QStringLiteral("?"));
    txtUserCalCalc_Offset->setText(QStringLiteral("?"));
    cmdApplyCal->setEnabled(false);
    Write_Log(QStringLiteral("Issue Tag Form Loaded"));
    // An abort left from an earlier exchange is cleared, so that it does not carry over into the
    // read about to start.
    if (TagLink* link = tagLink())
        link->transaction().Aborted = false;
    // Power goes on here, ahead of the read, and off again when the read is over, when an issue
    // ends and when the window closes.
    if (m_hooks.readerPower)
        m_hooks.readerPower(true);
    // Alarm limits carry the temperature unit or, for other readings, the logger's own engineering
    // units. tick() keeps them up to date afterwards from the units box.
    const QString units = appConfig().Temperature_Readings ? Temperature_Unit_Text() : TAG_SETUP.Eng_Units.trimmed();
    lblAlarmUnits[0]->setText(units);
    lblAlarmUnits[1]->setText(units);
    // The read enables the engineering tab for the current and voltage loggers only.
    tabSettings->setTabEnabled(kTabEngineering, false);
    tabSettings->setCurrentIndex(kTabGeneral);
}

// Reads the logger, fills the dialog and shows it. There are three ways to read: the button logger
// front, the readLogger hook, or the tag link directly. All report through error, where empty
// means success; anything else closes the dialog instead of showing it.
void IssueTagWindow::cmdUpdate_Data_Click()
{
    // No tick may run while the settings are being replaced. The direct call to tick() further
    // down starts the timer again once the new values are in.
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
                           : Language_Text_Or("ISSUE_ERRORS", "BUTTON_ISSUE_MISSING",
                                              "Button loggers cannot be issued from this installation.");
    } else if (m_hooks.readLogger) {
        if (!m_hooks.readLogger())
            error = tagLink() ? tagLink()->transaction().Error_Text : resText(226);
    } else if (TagLink* link = tagLink()) {
        ReadEnvironment& env = readEnvironment();
        // For the length of the read the shared environment is told that the issue dialog is open,
        // and its own fill callback is taken out because fillFromRead does that work below. Both
        // are put back straight after the read, before any path that returns early.
        const auto savedOpen = env.issueDialogOpen;
        const auto savedFill = env.fillIssueDialog;
        env.issueDialogOpen = [] { return true; };
        env.fillIssueDialog = nullptr;
        // The outcome of the read is taken from this text afterwards, so a message left from an
        // earlier exchange would look like a failure and close the dialog.
        link->transaction().Error_Text.clear();
        // The read shows its progress in the read window, whose Cancel gives up on the read
        // (a logger slow to answer need not be waited out).
        auto progress = std::make_unique<ReadTagDialog>(parentWidget());
        Centre_Child_Form(progress.get());
        progress->setCancelEnabled(true);
        bool mk3 = false;
        Read_Logger_Setup(mk3);
        // Destroyed before the outcome is looked at, so the progress window is gone when a message
        // or another dialog appears.
        progress.reset();
        env.issueDialogOpen = savedOpen;
        env.fillIssueDialog = savedFill;
        error = link->transaction().Error_Text;
        // The mk3 flag matters only together with an error. If the Mk3 reader takes over, this
        // dialog closes without a message; if it is not there or returns false, the failure is
        // reported as a time-out.
        if (!error.isEmpty() && mk3) {
            link->transaction().Error_Text.clear();
            // The Mk3 issue dialog takes this dialog's place.
            if (env.readMk3ForIssue && env.readMk3ForIssue()) {
                if (m_hooks.readerPower)
                    m_hooks.readerPower(false);
                closeDialog();
                return;
            }
            error = resTextOr(319, "Tag message time out.");
        }
        // An extra question after a good read, for types 3 and up: a reply of exactly one byte,
        // zero, means logging is disabled. A missing or different reply leaves the flag false.
        if (error.isEmpty() && TAG_SETUP.logger_type >= 3) {
            // Logging disabled: the rate list stands on its last entry ("Disabled").
            if (link->Send_Tag_Command('y') && link->tagDataBuffer().size() == 1 && link->tagDataBuffer().at(0) == 0)
                loggingDisabled = true;
            // The extra question must not count against the read, which has already succeeded:
            // whatever error it left is wiped and the transaction is marked as done.
            link->transaction().Error_Text.clear();
            link->transaction().Done = true;
        }
    } else {
        error = resText(226);
    }
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);

    // The dialog closes before the message is shown, and error is a local copy, so the text does
    // not depend on the window. The resource 226 text closes without a message box.
    if (!error.isEmpty()) {
        closeDialog();
        if (error != resText(226))
            showProgramMessage(error, PromptIcon::Exclamation);
        return;
    }
    // Only serial loggers are filled from here; the button logger front was handed the dialog
    // itself when it was asked to read.
    if (!oneWireFamily())
        fillFromRead(loggingDisabled);
    // Sizing and centring happen after the first successful read only. A later refresh leaves the
    // window where the user has moved it.
    const bool first = !m_placed;
    m_placed = true;
    // The first tick decides which tabs the logger has and fills the times: the window takes
    // the size of what it then holds before it is drawn, rather than being drawn first at the
    // size of its full set of tabs (or a language's longer words) and shrinking or growing
    // after. Centred at that size, wholly on the screen in every language.
    tick();
    if (first) {
        measureAsShown();
        adjustSize();
        Centre_Over_Main_Window(this, parentWidget());
    }
    show();
    appClock().sleepMs(400);
    Enable_Issue_Buttons(true);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(true);
    cmdUpdate_Data->setEnabled(true);
}

void IssueTagWindow::measureAsShown()
{
    Measure_Lists_As_Shown(this);
    // Tabs shown or hidden while the window is hidden leave the tab control at the size the
    // layout last took for it.
    tabSettings->tabBar()->updateGeometry();
    tabSettings->updateGeometry();
    // Layout changes normally wait for the event loop. Activated now, the layout gives the
    // adjustSize() that follows the new measurements instead of the old ones.
    if (layout())
        layout()->activate();
}

// Makes the window, locks the main window's commands and runs the whole read before returning. If
// the read fails the window has already closed itself and, being deleted on close, will soon be
// gone, so callers should not hold on to the returned pointer.
IssueTagWindow* IssueTagWindow::openIssueDialog(QWidget* parent, IssueTagHooks hooks)
{
    auto* w = new IssueTagWindow(parent, std::move(hooks));
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    // Locked before the read starts, not when the window appears. closeEvent gives the commands
    // back, which also covers a read that fails before anything was shown.
    Set_Main_Commands(QStringLiteral("frmIssue_Tag"), false, false);
    Centre_Child_Form(w);
    w->cmdUpdate_Data_Click();
    return w;
}

void IssueTagWindow::closeDialog()
{
    // Set before close() so that code run while the window goes down can already see that the user
    // is leaving; the pending engineering edit is dropped for the same reason.
    m_leaving = true;
    m_engEditPending = false;
    m_timer->stop();
    close();
}

void IssueTagWindow::closeEvent(QCloseEvent* event)
{
    // Every way out (Cancel, Escape, the X, the end of an issue) comes here, and nothing stands
    // in its way: no box is checked on the way, and the main window's commands come back.
    m_leaving = true;
    // A window can be closed more than once, for instance by code that closes an already closed
    // dialog. The guard makes the power-off and the return of the main commands happen a single
    // time.
    if (!m_closed) {
        // tick() looks at this flag before it restarts the timer, so a tick still under way during
        // the close does not set it going again.
        m_closed = true;
        m_calibrationUnlocked = false;
        m_timer->stop();
        if (m_hooks.readerPower)
            m_hooks.readerPower(false);
        Set_Main_Commands(QStringLiteral("frmIssue_Tag"), true, false);
    }
    // Not the dialog's own close handling: that would reject, which comes back here.
    event->accept();
}

void IssueTagWindow::reject()
{
    // Hidden by the dialog's own reject the window would stay loaded, its timer running and the
    // main window's commands locked: Escape closes it as Cancel does.
    cmdExit_Form_Click();
}

void IssueTagWindow::cmdExit_Form_Click()
{
    m_engEditPending = false;
    closeDialog();
}

// Switching off lasts only until the next tick that finds no quote in the manifest, about half a
// second. To keep the buttons off for longer, stop the timer first, as dispatchIssue does.
void IssueTagWindow::Enable_Issue_Buttons(bool enabled)
{
    for (QPushButton* b : cmdIssue_Tag)
        b->setEnabled(enabled);
}

bool IssueTagWindow::issueButtonsEnabled() const
{
    for (QPushButton* b : cmdIssue_Tag) {
        // Asked relative to the parent, this looks at the button's own state only. A disabled tab
        // disables its whole page, so a plain isEnabled() would report false for the engineering
        // page's button whenever that tab is off.
        if (!b->isEnabledTo(b->parentWidget()))
            return false;
    }
    return true;
}

// A click on any tab turns the Issue buttons off until the next tick turns them on again. The
// calibration tab also asks for a password, once per opening of the dialog: after it is accepted,
// later clicks return at the test below.
void IssueTagWindow::tabSettings_Click(int index)
{
    Enable_Issue_Buttons(false);
    if (index != kTabCalibration || m_calibrationUnlocked)
        return;
    // The page is already in view behind the password box, so its fields are locked before the box
    // opens and released only if the password is accepted.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdGenerateUserCal, txtNewRHGain, txtNewRHOffset,
                                                      txtNewTemperatureGain, txtNewTemperatureOffset})
        w->setEnabled(false);
    optUserCal[0]->setChecked(true);
    // setChecked() does not emit clicked(), so the handler is called directly to bring the page in
    // line with the option.
    optUserCal_Click(0);
    // The password box is modal over this window, which stays on screen behind it: hidden
    // meanwhile, the window the user was working in seemed gone. The box belongs to the
    // active window.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    const bool accepted = Show_Software_Password(1);
    if (accepted) {
        m_calibrationUnlocked = true;
        for (QWidget* w : std::initializer_list<QWidget*>{cmdGenerateUserCal, txtNewRHGain, txtNewRHOffset,
                                                          txtNewTemperatureGain, txtNewTemperatureOffset})
            w->setEnabled(true);
    } else {
        // m_calibrationUnlocked stays false, so the next click on the tab asks again.
        tabSettings->setCurrentIndex(kTabGeneral);
    }
}

// ---- Caption timer -------------------------------------------------------------------------

std::optional<QDateTime> IssueTagWindow::chosenDelayedStart() const
{
    // Gives no value when the text is not a date, which includes the "no delay" text. Callers ask
    // delayedStartChosen first to tell "none chosen" from "chosen but unreadable".
    return parseDelayStartText(Delay_Start_DateTime_String);
}

// True for any text other than the "no delay" one, ignoring case and outer spaces. It does not
// promise a readable date: a text that cannot be parsed still counts as chosen.
bool IssueTagWindow::delayedStartChosen() const
{
    return Delay_Start_DateTime_String.trimmed().compare(resText(212).trimmed(), Qt::CaseInsensitive) != 0;
}

int IssueTagWindow::logSizeNow() const
{
    // The label is both input and result: its present text goes into the calculation, and tick()
    // writes the answer back to it.
    return serialLogSize(currentLoggerType(), lblLog_Size->text());
}

// Works out everything the dialog displays from the present state of its controls: tab visibility,
// units, start and end, LED preview and manifest counts. The timer runs it, and
// cmdUpdate_Data_Click calls it directly so that the window is complete before it is measured and
// drawn.
void IssueTagWindow::tick()
{
    const App_Config& c = appConfig();
    const int t = currentLoggerType();
    const QDateTime now = appClock().now();
    // The tab's enabled state serves as the mark of a logger with engineering units; the issue
    // step and rememberEngEnds test the same thing.
    if (tabSettings->isTabEnabled(kTabEngineering)) {
        tabSettings->setTabVisible(kTabCalibration, false);
        for (QLabel* l : lblElectrical_Units)
            l->setText(c.Electrical_Unit.trimmed());
        // While an edit is pending the scaling is left alone, so that half-typed numbers are not
        // worked on twice a second.
        if (!m_engEditPending)
            Calculate_Eng_Scaling();
    }
    tabSettings->setTabVisible(kTabEngineering, tabSettings->isTabEnabled(kTabEngineering) && !c.Temperature_Readings);
    if (c.Temperature_Readings) {
        lblAlarmUnits[0]->setText(Temperature_Unit_Text());
        lblAlarmUnits[1]->setText(Temperature_Unit_Text());
        lblHumidityResolution->setText(humidityResolutionText(optSampleRes[0]->isChecked(), true));
    } else {
        tabSettings->setTabVisible(kTabHumidity, false);
        lblAlarmUnits[0]->setText(txtEng_Units->text().trimmed());
        lblAlarmUnits[1]->setText(txtEng_Units->text().trimmed());
    }
    picTime_Now->setText(Display_Date_Time_Text(now, DateForm::Entry));
    // A chosen text that cannot be parsed ends up empty here and is displayed like no delay at
    // all; the issue step is where it gets refused.
    const std::optional<QDateTime> chosen = delayedStartChosen() ? chosenDelayedStart() : std::nullopt;
    picStart_Time->setText(chosen ? Display_Date_Time_Text(*chosen, DateForm::Entry) : resText(212) + u' ');

    // Stopped here and started again at the end, so the half second is counted from the end of one
    // pass to the start of the next.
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
        // r is the seconds between readings. Type 11 takes it from the list position in whole
        // minutes: position 0 gives 60, position 4 gives 300. With nothing selected the position
        // is -1 and r becomes 0.
        r = t == 11 ? (pos + 1) * 60 : intervalSecondsFromText(item);
        delayed = chosen;
    } else {
        tabSettings->setTabVisible(kTabHumidity, false);
        tabSettings->setTabVisible(kTabCalibration, false);
        // A delay is used only where the logger type offers one. For other types delayed stays
        // empty and the start below is the present moment.
        if (delayedStartOffered(t))
            delayed = chosen;
        n = logSizeNow();
        r = (t == 1 || t == 2) ? (pos + 1) * 60 : intervalSecondsFromText(item);
    }
    lblLog_Size->setText(QString::number(n));
    // Without a delay the start is now, so the displayed start and end move forward with each
    // tick.
    const QDateTime start = delayed ? *delayed : now;
    // Kept for the summary, which then names the same start the user last saw in the dialog.
    m_shownStart = start;
    // The same list of types stands in summaryText; change both together, or the dialog and the
    // summary will disagree about the start.
    const bool onAlarm = oneWireFamily() && (t == 12 || t == 13 || t == 19 || t == 22 || t == 23)
        && chkStartonAlarm[0]->isChecked();
    if (onAlarm) {
        lblRead_Start_Date->setText(resText(1437));
        lblRead_Start_Time->setText(resText(1437));
    } else {
        lblRead_Start_Date->setText(dateText(start));
        lblRead_Start_Time->setText(timeText(start));
    }
    // Characters still free on the line: with a limit of 20 and 5 typed, the label says 15.
    lblLine1->setText(resText(300) + QString::number(txtManifest_Text[0]->maxLength() - txtManifest_Text[0]->text().size())
                      + resText(302));
    lblLine2->setText(resText(301) + QString::number(txtManifest_Text[1]->maxLength() - txtManifest_Text[1]->text().size())
                      + resText(302));
    // In this memory mode the logger does not stop when full, so there is no end to work out and a
    // fixed text stands in place of the date and time.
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
            // A checked radio button in an exclusive group cannot be unchecked by code, so
            // exclusivity is lifted for the moment it takes to clear it.
            optLED_FLASH[i]->setAutoExclusive(false);
            optLED_FLASH[i]->setChecked(false);
            optLED_FLASH[i]->setAutoExclusive(true);
            optLED_FLASH[i]->setEnabled(false);
        }
    } else {
        const SerialLayout layout = serialLayout(t);
        // Counts ticks, not time, and only for loggers that have an LED preview.
        if (layout.ledFixedSixSeconds || layout.ledChoice)
            ++m_ledCounter;
        if (layout.ledFixedSixSeconds) {
            for (int i : {1, 3, 4})
                optLED_FLASH[i]->setEnabled(false);
            optLED_FLASH[2]->setEnabled(true);
            optLED_FLASH[2]->setChecked(true);
            // The thirteenth tick lights the LED and sets the counter back to 0. At half a second
            // a tick that is about six seconds dim, then half a second lit.
            const bool on = m_ledCounter >= 13;
            optLED_FLASH[2]->setProperty("picture", on ? "LED_ON" : "LED_DIM");
            optLED_FLASH[2]->setIcon(Program_Icon(on ? QStringLiteral("LED_ON") : QStringLiteral("LED_DIM")));
            if (on)
                m_ledCounter = 0;
        } else if (layout.ledChoice) {
            for (int i = 1; i <= 4; ++i)
                optLED_FLASH[i]->setEnabled(true);
            int k = selectedLed();
            // With no option selected the fourth is chosen, so that k is a valid index into the
            // limits below.
            if (k < 1) {
                optLED_FLASH[4]->setChecked(true);
                k = 4;
            }
            // Ticks per blink for options 1 to 4; entry 0 only fills the place so that the option
            // number can be the index. Option 1 is dim for 8 ticks, about 4 seconds, and lit on
            // the ninth; option 4 is dim for 20, about 10 seconds.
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
    // isHidden() reflects whether the group itself was hidden, not whether its tab is in front, so
    // a quote is caught from any tab. If both lines hold one, the second ends up with the focus.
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

// ---- Issue ---------------------------------------------------------------------------------

IssueRequest IssueTagWindow::currentRequest() const
{
    // Collects the controls and TAG_SETUP into plain values and leaves the building of the request
    // to buildIssueRequest. The engineering values come from TAG_SETUP, so cmdIssue_Tag_Click must
    // have stored them there before this runs.
    DialogSettings s;
    s.loggerType = currentLoggerType();
    s.ratePosition = cmbSample_Rate->currentIndex();
    s.rateItem = s.ratePosition >= 0 ? cmbSample_Rate->itemData(s.ratePosition).toString() : QString();
    if (delayedStartOffered(s.loggerType) && delayedStartChosen())
        s.delayedStart = chosenDelayedStart();
    s.highAlarmText = txtHigh_Alarm_Point->text();
    s.lowAlarmText = txtLow_Alarm_Point->text();
    // A list with nothing selected reports -1, which is raised to 0, the first entry.
    s.highDelay = std::max(0, cmbHigh_Alarm_Period->currentIndex());
    s.lowDelay = std::max(0, cmbLow_Alarm_Period->currentIndex());
    s.customerTag = TAG_SETUP.Customer_Tag_Number;
    s.logSize = logSizeNow();
    s.ledOption = selectedLed();
    s.bleepOption = selectedBleep();
    s.manifests = manifestTexts();
    s.probeCode = cmbSensorType->currentIndex() >= 0 ? cmbSensorType->currentData().toInt() : 1;
    // With no sensor selected, or a code of zero or below, the probe code sent is 1.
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
    // Both conditions are needed because a disabled option can still be checked; then the first
    // resolution's caption is used.
    in.resolutionCaption = (optSampleRes[1]->isEnabled() && optSampleRes[1]->isChecked()) ? optSampleRes[1]->text()
                                                                                         : optSampleRes[0]->text();
    in.logSizeCaption = lblLog_Size->text();
    in.stopWhenFull = optMemoryMode[0]->isChecked();
    in.oneWireHumidityLogger = oneWireFamily() && t == 19;
    if (in.oneWireHumidityLogger) {
        // The order matters: a disabled channel is reported as such, whatever resolution is
        // selected.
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

// Checks the entries, shows the summary and, if that is confirmed, issues. After the engineering
// checks, which return on their own, each check runs only while nothing has been refused, so the
// user gets one message at a time.
void IssueTagWindow::cmdIssue_Tag_Click()
{
    m_engEditPending = false;
    m_timer->stop();
    bool refused = false;
    if (tabSettings->isTabEnabled(kTabEngineering)) {
        // A box beyond its range is said in words and nothing is issued: never the previous
        // scaling in place of the one shown.
        if (!Calculate_Eng_Scaling(true, true)) {
            // The timer was stopped at the top, so every way back to the dialog has to start it
            // again; without that the captions would freeze.
            m_timer->start(500);
            return;
        }
        if (txtEng_Units->text().trimmed().isEmpty()) {
            showProgramMessage(resText(1356), PromptIcon::Exclamation);
            m_timer->start(500);
            return;
        }
        TAG_SETUP.Eng_Units = txtEng_Units->text().trimmed();
        TAG_SETUP.Eng_Descriptor = txtEng_Descriptor->text().trimmed();
        // Span and zero stay as worked out (TAG_SETUP), every digit: the labels show them to
        // six decimals only.
    }
    if (delayedStartChosen()) {
        const QDateTime now = appClock().now();
        const std::optional<QDateTime> start = chosenDelayedStart();
        // A chosen start that cannot be read is handled like one in the past and refused, so it
        // never goes out as an immediate start.
        const DelayedStartCheck check = start ? checkDelayedStart(*start, now) : DelayedStartCheck::InThePast;
        if (check == DelayedStartCheck::InThePast) {
            showProgramMessage(resText(1415), PromptIcon::Exclamation);
            tabSettings->setCurrentIndex(kTabDelay);
            refused = true;
        } else if (check == DelayedStartCheck::TooSoon) {
            showProgramMessage(resText(389) + QStringLiteral("\n\n") + resText(390), PromptIcon::Exclamation);
            tabSettings->setCurrentIndex(kTabDelay);
            refused = true;
        }
    }
    if (!refused && refuseUnreadableNumbers())
        refused = true;
    // Manifest lines with a double quote never reach the logger.
    const int quoteLine = !fraQM460_Manifest_Text->isHidden()
        ? firstManifestLineWithQuote({txtManifest_Text[0]->text(), txtManifest_Text[1]->text()})
        : -1;
    if (!refused && quoteLine >= 0) {
        showProgramMessage(manifestQuoteMessage(quoteLine), PromptIcon::Exclamation);
        refused = true;
    }
    // A user calibration outside its limits never reaches a button logger, whatever filled it.
    if (!refused && oneWireFamily() && isButtonLoggerType(currentLoggerType())) {
        const bool f = appConfig().Temperature_Scale == 1;
        const bool tempOk = calibrationFitForIssue(CalQuantity::Temperature, f, txtNewTemperatureGain->text(),
                                                   txtNewTemperatureOffset->text(), decimalChar());
        // Only type 19 has humidity calibration; for other types this half of the check passes.
        const bool rhOk = currentLoggerType() != 19
            || calibrationFitForIssue(CalQuantity::Humidity, f, txtNewRHGain->text(), txtNewRHOffset->text(), decimalChar());
        if (!tempOk || !rhOk) {
            showProgramMessage(langText("BUTTON_CALIBRATION", "GAIN_OUT_OF_RANGE"), PromptIcon::Exclamation);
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
    // The text is built once, before the question is asked, so ticks during the wait do not change
    // what the user is confirming. A refusal brings the dialog back with its entries as they were.
    SummaryOK = IssueSummaryWindow::ask(summaryText(), parentWidget(), m_hooks.summaryShown);
    show();
    if (!SummaryOK) {
        m_timer->start(500);
        return;
    }
    dispatchIssue();
}

// The engineering ends as typed, for the logger to reopen with: it keeps only the zero and span
// they give. A logger that did not take the issue still holds its own scaling, which these ends
// do not give, and reopens with that.
void IssueTagWindow::rememberEngEnds() const
{
    if (!tabSettings->isTabEnabled(kTabEngineering))
        return;
    const QChar dec = decimalChar();
    const FormSingle el = readFormSingle(txtElectrical_Low->text(), dec);
    const FormSingle eh = readFormSingle(txtElectrical_High->text(), dec);
    const FormSingle gl = readFormSingle(txtEngineering_Low->text(), dec);
    const FormSingle gh = readFormSingle(txtEngineering_High->text(), dec);
    // All four ends must be readable, as zero and span depend on every one of them; with a single
    // bad end nothing is stored. The zero and span go in alongside, for matching against what the
    // logger holds later.
    if (el.ok() && eh.ok() && gl.ok() && gh.ok())
        rememberTypedEngEnds(TAG_SETUP.Manufacturer_Serial_No, currentLoggerType(), {el.value, eh.value, gl.value, gh.value},
                             TAG_SETUP.Eng_Zero, TAG_SETUP.Eng_Span);
}

// Looks for number boxes whose text cannot be read and stops at the first, returning true once the
// user has been told. Boxes that do not apply to the present logger are passed over, so leftover
// text in them cannot block an issue.
bool IssueTagWindow::refuseUnreadableNumbers()
{
    const QChar dec = decimalChar();
    // Shown on its tab with the focus in it, the text as typed: what stays to be mended, where.
    const auto refuse = [this](int tab, QLineEdit* box, const QString& message) {
        // The tab comes forward before the message so the user sees which box is meant, and the
        // focus is set afterwards because the message box takes it while open.
        tabSettings->setCurrentIndex(tab);
        showProgramMessage(message, PromptIcon::Exclamation);
        box->setFocus();
        box->selectAll();
        return true;
    };
    const std::pair<QLineEdit*, AlarmSide> alarms[] = {{txtHigh_Alarm_Point, AlarmSide::High},
                                                       {txtLow_Alarm_Point, AlarmSide::Low}};
    // An alarm limit may be left at its "not set" text; any other text has to be a number.
    for (const auto& [box, side] : alarms)
        if (!isNotSetText(box->text()) && !parseLocaleNumber(box->text(), dec))
            return refuse(kTabAlarm, box, alarmNotANumberText(side, box->text(), dec));
    const int t = currentLoggerType();
    const bool buttonLogger = oneWireFamily() && isButtonLoggerType(t);
    // Checked only while the humidity channel is on. Unlike the alarm points above, these boxes
    // have no "not set" exception.
    if (buttonLogger && t == 19 && chkEnableHumidityChannel->isChecked()) {
        for (const bool high : {true, false}) {
            QLineEdit* box = high ? txtHigh_Hum_Alarm_Point : txtLow_Hum_Alarm_Point;
            if (!parseLocaleNumber(box->text(), dec))
                return refuse(kTabHumidity, box, humidityRefusal(high));
        }
    }
    if (buttonLogger) {
        QList<QLineEdit*> calibration{txtNewTemperatureGain, txtNewTemperatureOffset};
        if (t == 19)
            calibration << txtNewRHGain << txtNewRHOffset;
        for (QLineEdit* box : calibration) {
            if (parseLocaleNumber(box->text(), dec))
                continue;
            if (box == txtNewRHGain || box == txtNewRHOffset) {
                // The humidity boxes belong to the second calibration option, so it is selected
                // first; the focus would otherwise go to a box not in use.
                optUserCal[1]->setChecked(true);
                optUserCal_Click(1);
            }
            return refuse(kTabCalibration, box, newCalibrationRefusal(box));
        }
    }
    return false;
}

// Sends the confirmed settings to the logger and closes the dialog at the end, whether or not the
// issue succeeded. Buttons and timer are off first, so nothing is changed or issued twice while it
// runs.
void IssueTagWindow::dispatchIssue()
{
    // Qt keeps override cursors on a stack, so this call needs the matching restore near the end,
    // and a busyPointer(true) needs its busyPointer(false).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_timer->stop();
    cmdUpdate_Data->setEnabled(false);
    Enable_Issue_Buttons(false);
    for (QPushButton* b : cmdExit_Form)
        b->setEnabled(false);
    const int t = currentLoggerType();
    if (oneWireFamily()) {
        ButtonLoggerFront& front = buttonLoggerFront();
        // An empty answer means success; any other text is the reason for failure. Without an
        // issue function the general failure text is used, and the test further down keeps it from
        // being shown twice.
        const QString why = front.issue ? front.issue(*this) : resText(564);
        if (why.isEmpty()) {
            const bool sleeping = front.loggingDisabled && front.loggingDisabled();
            const std::optional<QDateTime> start = delayedStartChosen() ? chosenDelayedStart() : std::nullopt;
            showProgramMessage(sleeping ? resText(1653) : issuedMessage(start, resText(563)), PromptIcon::Information);
        } else {
            // The failure with its reason: what was refused, or where the issue stopped.
            showProgramMessage(why == resText(564) ? why : resText(564) + QStringLiteral("\n\n") + why,
                               PromptIcon::Exclamation);
        }
    } else if ((t >= 1 && t <= 10) || (t >= 14 && t <= 17)) {
        // Reached by types 1 to 10 and 14 to 17; a type such as 12 outside the 1-Wire family gets
        // the message further down instead.
        if (TagLink* link = tagLink()) {
            IssueProgressWindow progress(parentWidget());
            IssueEnvironment env;
            env.readerPower = m_hooks.readerPower;
            // This captures the dialog, which is sound because env lives only inside this block,
            // while the window still exists.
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
            rememberEngEnds();
            SerialIssue issue(*link, progress, env);
            // Type 1 has an issue routine of its own; the other serial types share the Mk2 one.
            if (t == 1)
                issue.Issue_QM460T_Logger(request);
            else
                issue.Issue_Mk2_Logger(request);
            progress.close();
        }
    } else {
        showProgramMessage(resText(210) + QStringLiteral("\n\n") + resText(296), PromptIcon::Exclamation);
    }
    if (m_hooks.readerPower)
        m_hooks.readerPower(false);
    QApplication::restoreOverrideCursor();
    closeDialog();
}

// ---- Installation --------------------------------------------------------------------------

void installIssueTagWindow(QWidget* mainWindow, std::function<void(bool on)> readerPower)
{
    // Connects the shell's command to this dialog. The closure keeps the main window's pointer and
    // is called later, so the main window must live as long as the hook can be used.
    shellHooks().openIssueDialog = [mainWindow, readerPower] {
        // One dialog at a time: a second request brings the open one forward, rather than starting
        // another read on the same reader.
        if (QWidget* open = Find_Loaded_Form(QStringLiteral("frmIssue_Tag"))) {
            open->activateWindow();
            return;
        }
        IssueTagHooks hooks;
        // Only the power hook is filled in. Opened this way, a serial logger is therefore read
        // through the tag link, and the owner manifest uses the dialog's own fallback.
        hooks.readerPower = readerPower;
        IssueTagWindow::openIssueDialog(mainWindow, hooks);
    };
}

} // namespace kalvix::serial
