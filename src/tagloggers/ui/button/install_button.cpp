/*
 * Lets the general issue dialog work with a 1-Wire button logger. The install function puts four
 * callbacks into a front shared with the serial code, and the dialog reaches the button through
 * them. A refresh reads the button into Logger_Collection, checks that it can be issued and copies
 * item 1 into the dialog's widgets. An issue goes the other way: the widgets are copied into a
 * plain request, which Issue_Button_Logger carries out with callbacks for pauses, progress and the
 * owner manifest. Both directions use the one logger from onewire::programLogger and return an
 * empty string for success or the message to show.
 */
#include "tagloggers/ui/button/install_button.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/onewire/onewire_logger.h"
#include "serial/ui/issue_tag_window.h"
#include "serial/ui/read_tag_dialog.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/helpers/temperature.h"
#include "shell/helpers/word_join.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/logger_types.h"
#include "shell/ui/form_utils.h"
#include "tagloggers/button/button_issue.h"
#include "tagloggers/button/button_read.h"
#include "serial/issue/issue_progress.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "serial/ui/issue_progress_window.h"
#include "serial/ui/owner_manifest_window.h"
#include "shell/ui/main_window.h"
#include "shell/ui/message_panel.h"
#include "serial/tag_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <memory>

namespace kalvix::button {

namespace {

QString lang(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

// The issue dialog filled with what the button holds (item 1 of Logger_Collection).
void fillIssueDialog(serial::IssueTagWindow& w, const iButton_Class& ds, bool loggingDisabled)
{
    App_Config& c = appConfig();
    const int t = ds.logger_type;
    const bool fahrenheit = c.Temperature_Scale == kScaleFahrenheit;
    const QString model = modelName(t);
    // The parameters and both channels are optional in the data set. A part the button did not
    // give is replaced by a default-constructed one, so the code below can read the fields without
    // testing each time.
    const iButton_Log_Params_Class p = ds.Log_Params.value_or(iButton_Log_Params_Class{});
    const Generic_TempRHClass temp = ds.iButton_Temp_Channel.value_or(Generic_TempRHClass{});
    const Generic_TempRHClass rh = ds.iButton_RH_Channel.value_or(Generic_TempRHClass{});
    // Items count from 1. Without a stored user calibration a neutral set of zeros and ones stands
    // in, so the calibration boxes still have something to show.
    const Button_User_Cal cal = ds.UserCal.isEmpty() ? Button_User_Cal{0, 1, 0, 1, 0} : ds.UserCal.item(1);

    w.setWindowTitle(resText(405) + QLatin1Char(' ') + model);
    w.cmbFactory_Info->clear();
    w.cmbFactory_Info->addItem(resText(227) + Display_Date_Text(ds.Date_Of_Manufacture, DateForm::Entry));
    w.lblManuf_Serial_No->setText(ds.Serial_No.trimmed());
    // Raised while the options, the rate list and the start time are set, and lowered again before
    // the alarm boxes are filled. A return added between the two points would leave the flag up
    // for the whole program.
    c.Issue_Form_Loading = true;
    w.lblCustomer_Serial->hide();

    for (QRadioButton* b : w.optMemoryMode)
        b->setEnabled(true);
    // Option 0 is the one requestFromDialog reads back as stopWhenFull, so a FIFO_Memory of 0
    // means that logging ends when the memory is full.
    w.optMemoryMode[p.FIFO_Memory == 0 ? 0 : 1]->setChecked(true);

    const bool highResolution = t == 12 || t == 13 || t == 19 || t == 22 || t == 23;
    w.optSampleRes[0]->setEnabled(true);
    w.optSampleRes[1]->setEnabled(highResolution);
    w.optSampleRes[temp.Resolution == 0 ? 0 : 1]->setChecked(true);
    const QString unit = Temperature_Unit_Text();
    const auto step = [&unit](double value) { return QLatin1Char('(') + formNumberText(value, 3) + unit + QLatin1Char(')'); };
    // A step is a difference between two temperatures, so in degrees F it is the Celsius step
    // times 1.8 with no 32 added: 0.5 becomes 0.9, and 0.063 becomes 0.1134, shown as 0.113.
    w.optSampleRes[0]->setText(joinWords({resText(1399), step(fahrenheit ? 0.9 : 0.5)}));
    w.optSampleRes[1]->setText(joinWords({resText(1400), step(fahrenheit ? 0.113 : 0.063)}));
    if (t == 19)
        w.lblHumidityResolution->setText(serial::issuedialog::humidityResolutionText(temp.Resolution == 0, false));

    w.cmbSensorType->clear();
    w.cmbSensorType->setEnabled(false);
    w.cboUnitType4SensorType->clear();
    w.cboUnitType4SensorType->setEnabled(true);
    w.cboUnitType4SensorType->addItem(model, t);
    w.cboUnitType4SensorType->setCurrentIndex(0);
    // The rate list has to be set up before the search below, which takes both its row count and
    // its fallback row from it.
    w.Setup_Sample_Rate_Combo();

    w.Delay_Start_DateTime_String = resText(212).trimmed();
    w.fraDelay_Logger_Start->setEnabled(true);
    for (QRadioButton* b : w.optDelay_Start)
        b->setEnabled(true);
    w.optDelay_Start[1]->setChecked(true);

    QComboBox* rates = w.cmbSample_Rate;
    // The last row is the fallback for a rate that no row matches. An empty list makes this -1.
    const int last = rates->count() - 1;
    int pick = last;
    if (t == 11) {
        // The basic button's rate taken as a time of day: whole minutes 1 to 255.
        const QTime time = QTime(0, 0).addSecs(int(std::llround(p.Sample_Rate * 86400.0)) % 86400);
        const int n = 60 * time.hour() + time.minute();
        // Row n - 1 stands for n minutes. A rate of 900 seconds gives n = 15 and row 14; 0
        // minutes, or 256 and more, falls back to the same row 14.
        pick = (n > 0 && n < 256) ? n - 1 : 14;
    } else {
        const qint64 seconds = std::llround(86400.0 * p.Sample_Rate);
        // Each row's data is expected to end in a star and the rate in seconds, so a button set to
        // 600 seconds picks the row whose data ends in "*600". A row without a star is passed
        // over, and without a match pick stays on the last row.
        for (int i = 0; i < rates->count(); ++i) {
            const QString item = rates->itemData(i).toString();
            const int star = item.lastIndexOf(QLatin1Char('*'));
            if (star >= 0 && item.mid(star + 1).trimmed().toLongLong() == seconds) {
                pick = i;
                break;
            }
        }
    }
    if (loggingDisabled)
        pick = last;
    // The minutes branch does not look at the length of the list, so the row is capped here. With
    // an empty list the result is -1, no selection, which requestFromDialog later raises to 0.
    rates->setCurrentIndex(std::min(pick, last));

    const QDateTime now = appClock().now();
    w.lblRead_Start_Date->setText(Display_Date_Text(now.date(), DateForm::Entry));
    w.lblRead_Start_Time->setText(Display_Time_Text(now.time()));
    c.Issue_Form_Loading = false;

    // The levels are written in the user's scale and with the form's decimal character.
    // requestFromDialog sends both along with the texts, so the issue can read them the same way.
    w.txtLow_Alarm_Point->setText(buttonLevelText(temp.Alarm_Lo, fahrenheit, formDecimalChar()));
    w.txtHigh_Alarm_Point->setText(buttonLevelText(temp.Alarm_Hi, fahrenheit, formDecimalChar()));
    w.cmbLow_Alarm_Period->setEnabled(true);
    w.cmbHigh_Alarm_Period->setEnabled(true);

    // The button has one trigger flag for both boxes, so they are ticked together; on the way back
    // either box alone is enough to set startOnAlarm.
    for (QCheckBox* b : w.chkStartonAlarm) {
        b->setEnabled(t != 11);
        b->setChecked(t != 11 && temp.Trigger_Start_Enabled);
    }

    // Offsets are differences: in degrees F they scale by 1.8 and take no 32.
    const double offset = fahrenheit ? cal.Temperature_Offset * 1.8 : cal.Temperature_Offset;
    // Gains are plain factors and read the same in both scales. Of the four values only the
    // temperature offset was converted: 0.5 degrees C is shown as 0.9 in degrees F.
    w.lblCurrentRHGain->setText(shortestSingleText(cal.Humidity_Gain));
    w.lblCurrentRHOffset->setText(formNumberText(cal.Humidity_Offset, 2));
    w.lblCurrentTemperatureGain->setText(shortestSingleText(cal.Temperature_Gain));
    w.lblCurrentTemperatureOffset->setText(formNumberText(offset, 2));
    w.optUserCal[0]->setEnabled(true);
    w.optUserCal[0]->setVisible(true);
    w.optUserCal[1]->setEnabled(t == 19);
    w.optUserCal[1]->setVisible(t == 19);
    w.optUserCal[t == 19 ? 1 : 0]->setChecked(true);
    // The boxes for the new calibration start with the same texts as the labels for the current
    // one. Both sets go into the request, so a box the user leaves alone carries the same text as
    // its label.
    w.txtNewRHGain->setText(w.lblCurrentRHGain->text());
    w.txtNewRHOffset->setText(w.lblCurrentRHOffset->text());
    w.txtNewTemperatureGain->setText(w.lblCurrentTemperatureGain->text());
    w.txtNewTemperatureOffset->setText(w.lblCurrentTemperatureOffset->text());

    const int humidityTab = 5;
    if (t == 19) {
        // Hiding a tab does not renumber the others, so the fixed index 4 used further down still
        // means the same page when this one is hidden.
        w.tabSettings->setTabVisible(humidityTab, true);
        w.chkEnableHumidityChannel->setChecked(rh.Channel_Enabled);
        for (QWidget* box : std::initializer_list<QWidget*>{w.txtHigh_Hum_Alarm_Point, w.txtLow_Hum_Alarm_Point,
                                                            w.lblHumidityResolution})
            box->setEnabled(rh.Channel_Enabled);
        // Every digit the button holds, so that the box issued again unchanged changes nothing.
        w.txtHigh_Hum_Alarm_Point->setText(shortestSingleText(rh.Alarm_Hi));
        w.txtLow_Hum_Alarm_Point->setText(shortestSingleText(rh.Alarm_Lo));
    } else {
        w.chkEnableHumidityChannel->setChecked(false);
        w.tabSettings->setTabVisible(humidityTab, false);
    }

    // The rate goes over in whole seconds, 900 for a quarter of an hour. The period lists are
    // hidden straight afterwards, and requestFromDialog reads no alarm delay.
    w.Fill_Alarm_Delay_Lists(std::llround(p.Sample_Rate * 86400.0));
    for (QWidget* hidden : std::initializer_list<QWidget*>{w.lblHighTime, w.lblLowTime, w.cmbLow_Alarm_Period,
                                                           w.cmbHigh_Alarm_Period})
        hidden->hide();

    w.tabManifest->setTabEnabled(0, true);
    w.tabManifest->setTabEnabled(1, true);
    w.tabManifest->setCurrentIndex(0);
    w.fraQM460_Manifest_Text->setVisible(true);
    w.fraQM461_Manifest_Text->setVisible(false);
    // The manifests as every window shows them: an erased or blank owner page "Not Set".
    for (int i = 0; i < 2; ++i) {
        // The limit is one memory page of the button, and it is set before the text so that it
        // already holds for what is put in.
        Set_Field_Limit(w.txtManifest_Text[i], onewire::kPageSize);
        w.txtManifest_Text[i]->setText(button::manifestLine(ds, i).shown);
    }
    w.txtOwner_Manifest->setText(ownerManifestText(ds.OwnerManifestText, onewire::kPageSize));

    for (QRadioButton* b : w.optBLEEP_RATE)
        b->setEnabled(false);
    w.tabSettings->setTabEnabled(4, false);

    w.cmbFactory_Info->addItem(lang("ISSUE_BUTTON", "STAN_SEC_BUTTON"));
    w.cmbFactory_Info->addItem(lang("ISSUE_BUTTON", "DATE_OF_CALIBRATION") + QStringLiteral("  ")
                               + (calibrationDateKnown(ds.Date_Of_Calibration)
                                      ? Display_Date_Text(ds.Date_Of_Calibration, DateForm::Entry)
                                      : lang("ISSUE_BUTTON", "NA")));
    // Row 0 is the date of manufacture added at the top of this function and row 2 the calibration
    // date; the row in between is the one shown at first.
    w.cmbFactory_Info->setCurrentIndex(1);
}

// The issue dialog's refresh: the button read (configuration only) with the read window as
// its progress, then the dialog filled. "" on success, else the message.
QString readForIssueDialog(serial::IssueTagWindow& w)
{
    appConfig().Data_From_File = false;
    // Owned by the function, so the progress window goes away on each of the returns below, failed
    // or not.
    const auto progress = std::make_unique<serial::ReadTagDialog>(w.parentWidget());
    Centre_Child_Form(progress.get());
    progress->setCaption(resText(232));
    progress->setProgressRange(0, 100);
    progress->showView();
    onewire::OneWireLogger& logger = onewire::programLogger();
    const QString error = readButtonLogger(logger, false);
    // Two kinds of failure: the read reports its own message, or it reports none but leaves the
    // collection empty, and then the general text is used.
    if (!error.isEmpty() || Logger_Collection().isEmpty())
        return error.isEmpty() ? resText(226) : error;
    progress->setProgressValue(100);
    // The collection can hold other kinds of data set. The pointer is null when item 1 is not a
    // button, and the dialog is then left as it was.
    const auto* ds = std::get_if<iButton_Class>(&Logger_Collection().item(1));
    if (!ds)
        return resText(226);
    // An issue the adapter cannot do is said before the form is offered, not after it is filled.
    if (const QString refused = issueRefusalBeforeTheForm(logger, *ds); !refused.isEmpty()) {
        // Without this the refused button would stay behind as item 1, the current data set of the
        // program.
        Logger_Collection().clear();
        return refused;
    }
    fillIssueDialog(w, *ds, logger.missionState().loggingDisabled);
    return {};
}

// What the dialog holds, for the issue (which never reads widgets itself).
ButtonIssueRequest requestFromDialog(const serial::IssueTagWindow& w)
{
    ButtonIssueRequest r;
    r.sampleRateText = w.cmbSample_Rate->currentText();
    r.sampleRateItem = w.cmbSample_Rate->currentData().toString();
    // A row without data of its own is known by its visible text.
    if (r.sampleRateItem.isEmpty())
        r.sampleRateItem = r.sampleRateText;
    r.sampleRateIndex = std::max(0, w.cmbSample_Rate->currentIndex());
    r.delayedStart = serial::issuedialog::parseDelayStartText(w.Delay_Start_DateTime_String);
    r.stopWhenFull = w.optMemoryMode[0]->isChecked();
    r.lowAlarmText = w.txtLow_Alarm_Point->text();
    r.highAlarmText = w.txtHigh_Alarm_Point->text();
    r.lowResolution = w.optSampleRes[0]->isChecked();
    r.startOnAlarm = w.chkStartonAlarm[0]->isChecked() || w.chkStartonAlarm[1]->isChecked();
    r.humidityChannel = w.chkEnableHumidityChannel->isChecked();
    r.lowHumidityAlarmText = w.txtLow_Hum_Alarm_Point->text();
    r.highHumidityAlarmText = w.txtHigh_Hum_Alarm_Point->text();
    r.currentTemperatureGain = w.lblCurrentTemperatureGain->text();
    r.currentTemperatureOffset = w.lblCurrentTemperatureOffset->text();
    r.currentHumidityGain = w.lblCurrentRHGain->text();
    r.currentHumidityOffset = w.lblCurrentRHOffset->text();
    r.newTemperatureGain = w.txtNewTemperatureGain->text();
    r.newTemperatureOffset = w.txtNewTemperatureOffset->text();
    r.newHumidityGain = w.txtNewRHGain->text();
    r.newHumidityOffset = w.txtNewRHOffset->text();
    r.manifest0 = w.txtManifest_Text[0]->text();
    r.manifest1 = w.txtManifest_Text[1]->text();
    const App_Config& c = appConfig();
    r.fahrenheit = c.Temperature_Scale == kScaleFahrenheit;
    r.limitFastRates = c.Limit_Fast_Rates;
    r.decimal = formDecimalChar();
    return r;
}

// The issue dialog's Issue for a button: the dialog hidden behind the progress window; a
// failure is shown on the message panel for 3 seconds. "" when the mission started, else why
// it did not.
QString issueFromDialog(serial::IssueTagWindow& w)
{
    // Taken before any events are processed, so the issue works from a copy that nothing done to
    // the dialog later can change.
    const ButtonIssueRequest request = requestFromDialog(w);
    QWidget* main = w.parentWidget();
    w.hide();
    serial::IssueProgressWindow progress(main);
    Centre_Child_Form(&progress);
    progress.showProgress();
    // Events are handled before the sleep so that the progress window is repainted; with 0 ms only
    // the events are served. The wait goes through the program clock, not the system directly.
    auto serve = [](int ms) {
        QCoreApplication::processEvents();
        if (ms > 0)
            appClock().sleepMs(ms);
    };
    serve(100);

    ButtonIssueContext ctx;
    ctx.pause = serve;
    ctx.progressLine = [&progress](const QString& line) {
        progress.printLine(line);
        serial::advanceProgress(progress, 8);
        QCoreApplication::processEvents();
    };
    // The result is always set: if the window closes without handing over a text, the caller gets
    // an empty string and not "no answer". The wait cursor is lifted while the user types and put
    // back after, which leaves the cursor stack as deep as it was only if the caller had set one.
    ctx.askOwnerManifest = [main]() -> std::optional<QString> {
        QString text;
        serial::OwnerManifestWindow owner(main, [&text](const QString& typed) { text = typed; }, -1,
                                          button::ownerManifestWritten(QString()));
        QApplication::restoreOverrideCursor();
        owner.exec();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return text;
    };
    // Runs to its end before returning. The callbacks hold references to local variables, so ctx
    // must not be kept beyond this call.
    const QString error = Issue_Button_Logger(onewire::programLogger(), request, ctx);
    if (error.isEmpty()) {
        serial::advanceProgress(progress, 2);
        serial::completeProgress(progress);
        progress.hideProgress();
        return {};
    }
    // As a failed serial issue: the transaction holds why, and the status bar's first panels
    // stay in view under the message panel.
    if (serial::TagLink* link = serial::tagLink()) {
        serial::Tag_Transaction& t = link->transaction();
        t.Error_Text = error;
        t.Done = true;
        t.Timed_Out = true;
    }
    // The dialog's parent need not be the main window itself, so the chain of parents is climbed
    // to the first one that is. If there is none, no panel is touched.
    for (QWidget* p = main; p; p = p->parentWidget())
        if (auto* frame = qobject_cast<MainWindow*>(p)) {
            for (int panel = 1; panel <= 3; ++panel)
                frame->statusPanel(panel)->setVisible(true);
            break;
        }
    Show_Message_Panel(main, error, 3);
    progress.hideProgress();
    return error;
}

bool loggingDisabledNow()
{
    // The readiness test comes first: with no button ready the answer is false and the mission
    // state is not consulted.
    onewire::OneWireLogger& logger = onewire::programLogger();
    return logger.deviceReady() && logger.missionState().loggingDisabled;
}

} // namespace

// The callbacks capture nothing and fetch the program's logger at each call, so no object has to
// be kept alive for them, and a second call just sets the same four again.
void installButtonIssueFront()
{
    serial::ButtonLoggerFront& front = serial::buttonLoggerFront();
    front.read = &readForIssueDialog;
    front.issue = &issueFromDialog;
    front.loggingDisabled = &loggingDisabledNow;
    front.storableAlarmLevel = [](const QString& text, QChar decimal, bool fahrenheit) -> std::optional<QString> {
        // The typed level is turned into the value the button would hold and then back into text,
        // so the user sees the rounded level before issuing. A text that gives no storable value
        // yields no result.
        const std::optional<float> held = storableAlarmValue(onewire::programLogger(), text, decimal, fahrenheit);
        if (!held)
            return std::nullopt;
        // As the dialog shows the level when it reopens on the button.
        return buttonLevelText(*held, fahrenheit, decimal);
    };
}

} // namespace kalvix::button
