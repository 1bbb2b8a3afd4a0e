// Filling the issue dialog from the setup the logger read returned.

#include "serial/ui/issue_tag_window.h"

#include "datafiles/model/logger_collection.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "serial/issue/serial_issue.h"
#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/eng_scaling.h"
#include "serial/issuedialog/issue_fill.h"
#include "serial/issuedialog/sample_rate_list.h"
#include "serial/issuedialog/start_settings.h"
#include "serial/tag_link.h"
#include "serial/ui/issue_tag_window_internal.h"
#include "shell/command_states.h"
#include "shell/helpers/temperature.h"
#include "shell/strings.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"
#include "shell/ui/form_utils.h"
#include "shell/ui/load_form_strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>

namespace kalvix::serial {

using namespace issuedialog;
using namespace issuetag;

// Rebuilds m_rateItems and the combo from the logger type, the one-wire family, the memory mode,
// the fast-rate limit and the software version. The two keep the same order, so a position in one
// is valid in the other. It ends with no rate selected; the caller picks the row.
void IssueTagWindow::Setup_Sample_Rate_Combo()
{
    SampleRateContext ctx;
    ctx.loggerType = currentLoggerType();
    ctx.oneWireFamily = oneWireFamily();
    ctx.wrapWhenFull = optMemoryMode[1]->isChecked();
    ctx.limitFastRates = appConfig().Limit_Fast_Rates;
    ctx.softwareVersion = TAG_SETUP.Software_Version;
    m_rateItems = buildSampleRateList(ctx);
    // Clearing, adding and deselecting would each emit index changes, so they are silenced until
    // the method returns.
    const QSignalBlocker block(cmbSample_Rate);
    cmbSample_Rate->clear();
    for (const QString& item : m_rateItems) {
        // Only the count and the unit show; the interval after the "*" stays in the item.
        const int cut = item.indexOf(QString(34, u' '));
        // The full item travels as the row's data. An item without a run of 34 spaces is shown
        // whole.
        cmbSample_Rate->addItem(cut >= 0 ? item.left(cut) : item, item);
    }
    cmbSample_Rate->setCurrentIndex(-1);
}

// Loggers of types 11, 12, 13, 22 and 23 get the delay lists and their labels hidden, with the
// contents left alone. For other types both lists are refilled with the same entries for this
// sample period, and each selection is carried over through reselectDelayPosition.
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
    // Both positions have to be read before the refill, because clear() resets the current index
    // to -1.
    const int high = cmbHigh_Alarm_Period->currentIndex();
    const int low = cmbLow_Alarm_Period->currentIndex();
    const QStringList entries = alarmDelayEntries(periodSeconds);
    for (QComboBox* list : {cmbHigh_Alarm_Period, cmbLow_Alarm_Period}) {
        // The block lasts for one pass of the loop, so the selections made after it do emit their
        // signals.
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(entries);
    }
    cmbHigh_Alarm_Period->setCurrentIndex(reselectDelayPosition(high, int(entries.size())));
    cmbLow_Alarm_Period->setCurrentIndex(reselectDelayPosition(low, int(entries.size())));
}

// Resets the options, lets fillFromSetup turn TAG_SETUP into an IssueFill, then copies that into
// the widgets. The order matters: the rate list must exist before the fill context takes it, and
// the delay lists must have rows before a delay can be selected.
void IssueTagWindow::fillFromRead(bool loggingDisabled)
{
    App_Config& c = appConfig();
    const int t = currentLoggerType();
    // Both flags stay up until the date labels are written, so that handlers testing them can tell
    // these changes from the user's.
    m_filling = true;
    c.Issue_Form_Loading = true;
    optSampleRes[0]->setEnabled(true);
    optSampleRes[0]->setChecked(true);
    optSampleRes[1]->setEnabled(false);
    optSampleRes[1]->setText(resText(353));
    lblCustomer_Serial->show();
    // The memory mode is reset before the rate list is built, since Setup_Sample_Rate_Combo reads
    // it for wrapWhenFull.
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
    // Looked up by the serial number and type of the logger just read, not by what the dialog
    // showed before.
    ctx.typedEngEnds = typedEngEnds(TAG_SETUP.Manufacturer_Serial_No, t);
    const IssueFill f = fillFromSetup(TAG_SETUP, ctx);

    setWindowTitle(f.caption);
    cmbFactory_Info->clear();
    cmbFactory_Info->addItems(f.factoryLines);
    cmbFactory_Info->setCurrentIndex(f.factorySelected);
    lblManuf_Serial_No->setText(f.manufacturerSerial);
    lblCustomer_Serial->setText(f.customerSerial);
    optSampleRes[0]->setText(f.resolutionCaption);

    {
        // The selection is made silently and the click handler is then called once by hand, after
        // the list is complete. The last entry is chosen; with an empty list count() - 1 is -1,
        // which means no selection.
        const QSignalBlocker block(cboUnitType4SensorType);
        cboUnitType4SensorType->clear();
        for (const UnitTypeEntry& e : f.unitTypes)
            cboUnitType4SensorType->addItem(e.text, e.itemData);
        cboUnitType4SensorType->setEnabled(true);
        cboUnitType4SensorType->setCurrentIndex(cboUnitType4SensorType->count() - 1);
    }
    cboUnitType4SensorType_Click();

    // A delayed start is not carried over from the record: the period is zeroed and option 1 is
    // checked, even where the logger allows a delay.
    TAG_SETUP.Delay_Start_Period = 0;
    Delay_Start_DateTime_String = resText(212).trimmed();
    cmdShow_Calander->setEnabled(false);
    optDelay_Start[1]->setChecked(true);
    fraDelay_Logger_Start->setEnabled(f.delayedStartEnabled);
    optDelay_Start[0]->setEnabled(f.delayedStartEnabled);
    optDelay_Start[1]->setEnabled(f.delayedStartEnabled);
    cmbSample_Rate->setCurrentIndex(f.ratePosition);

    const QDateTime now = appClock().now();
    lblRead_Start_Date->setText(dateText(now));
    lblRead_Start_Time->setText(timeText(now));
    // Handlers that test these flags treat the alarm, manifest and engineering fields below as
    // ordinary changes.
    m_filling = false;
    c.Issue_Form_Loading = false;

    txtLow_Alarm_Point->setText(f.lowAlarmText);
    txtHigh_Alarm_Point->setText(f.highAlarmText);
    cmbLow_Alarm_Period->setEnabled(f.lowDelayEnabled);
    cmbHigh_Alarm_Period->setEnabled(f.highDelayEnabled);
    for (QCheckBox* b : chkStartonAlarm)
        b->setEnabled(false);
    // With the lists empty, Fill_Alarm_Delay_Lists finds -1 for both old positions, so nothing
    // from the previous logger is carried over.
    cmbHigh_Alarm_Period->clear();
    cmbLow_Alarm_Period->clear();
    // Sample_Rate is in days. Five minutes is stored as about 0.00347222, which gives just about
    // 300 seconds, and rounding removes the floating-point error. A value that is not finite, or
    // reaches 1e9 seconds, is passed as 0.
    const double period = std::round(TAG_SETUP.Sample_Rate * 86400.0);
    Fill_Alarm_Delay_Lists(std::isfinite(period) && period < 1e9 ? qint64(period) : 0);
    // Replaces whatever the refill reselected with the delays that belong to this setup.
    cmbLow_Alarm_Period->setCurrentIndex(f.lowDelay);
    cmbHigh_Alarm_Period->setCurrentIndex(f.highDelay);

    tabSettings->setTabEnabled(kTabManifest, true);
    tabManifest->setTabEnabled(0, true);
    tabManifest->setTabEnabled(1, f.fourManifests);
    tabManifest->setCurrentIndex(0);
    // Just one of the two manifest frames is visible, and only the fields of that one are filled
    // below.
    fraQM460_Manifest_Text->setVisible(!f.fourManifests);
    fraQM461_Manifest_Text->setVisible(f.fourManifests);
    if (f.fourManifests) {
        for (int i = 0; i < 3; ++i) {
            Set_Field_Limit(txtQM461_Manifest[i], f.manifestMaxLengths[i]);
            txtQM461_Manifest[i]->setText(f.manifests[i]);
        }
        // The fourth manifest is a multi-line box, so it takes plain text and gets no field limit
        // here.
        txtQM461_Manifest3->setPlainText(f.manifests[3]);
        txtOwner_Manifest->setText(f.ownerManifest);
    } else {
        for (int i = 0; i < 2; ++i) {
            Set_Field_Limit(txtManifest_Text[i], f.manifestMaxLengths[i]);
            txtManifest_Text[i]->setText(f.manifests[i]);
        }
    }

    for (QRadioButton* o : optBLEEP_RATE)
        o->setEnabled(f.bleepEnabled);
    if (f.bleepEnabled)
        optBLEEP_RATE[4]->setChecked(true);
    // setChecked() does not emit clicked(), so the handler is called directly: with 4 when
    // bleeping is available, otherwise with 0, although no button is checked for it here.
    optBLEEP_RATE_Click(f.bleepEnabled ? 4 : 0);

    tabSettings->setTabEnabled(kTabEngineering, f.engineeringTab);
    if (f.engineeringTab)
        Show_Eng_Scaling();
    // An id of 0 means there is no range text, and the label keeps what it had.
    if (f.electricalRangeInfoId)
        lblElectrical_Range_Info->setText(resText(f.electricalRangeInfoId));
    // A fixed log size other than 0 wins; otherwise the maximum size is shown.
    lblLog_Size->setText(QString::number(serialLayout(t).fixedLogSize ? serialLayout(t).fixedLogSize
                                                                      : serialLayout(t).maximumLogSize));
    // Comes last so that the fill ends with the buttons off, whatever the handlers run above did
    // to them.
    Enable_Issue_Buttons(false);
}

} // namespace kalvix::serial
