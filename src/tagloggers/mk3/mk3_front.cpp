/*
 * Connects the Mk3 reader and issuer to the program's windows, serial link and shared data. A read
 * builds a context from the configuration and the seams, runs Mk3Reader, puts its data set into
 * Logger_Collection as item 1, and then shows the warnings. An issue later takes that same item 1
 * as its template, so it needs a successful read before it. The window entry points wrap the read,
 * give the reader's port back and turn the tag's state into an outcome. The installed tag, the
 * seams and the life window flag are shared by the whole program.
 */
#include "tagloggers/mk3/mk3_front.h"

#include "datafiles/model/logger_collection.h"
#include "datafiles/records/open_records.h"
#include "datafiles/storable_readings.h"
#include "platform/clock.h"
#include "platform/mk3tag/serial_mk3_tag.h"
#include "serial/decode/report_seam.h"
#include "serial/download/logger_read.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/download_refusals.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/rounding.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/strings.h"
#include "shell/text_in_language.h"
#include "shell/types/app_config.h"
#include "tagloggers/mk3/mk3_read.h"

#include <QLocale>

#include <cmath>
#include <memory>

namespace kalvix::mk3 {

namespace {

// Not owned. An installed tag must outlive its use here, and setProgramTag(nullptr) has to come
// before it is destroyed.
mk3tag::Mk3Tag* g_installed = nullptr;
bool g_lifeAutoMode = false;

mk3tag::Mk3Tag& serialDriver()
{
    // Built on the first call, so a program that runs with an installed tag throughout does not
    // construct the serial driver.
    static mk3tag::SerialMk3Tag driver;
    return driver;
}

void setErrorText(const QString& text)
{
    // Without a serial link there is nowhere to keep the text, and it is dropped.
    if (serial::TagLink* link = serial::tagLink())
        link->transaction().Error_Text = text;
}

QString languageText(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

// The reader's device: the configured name, or the number's /dev/ttyS device.
QString readerDevice()
{
    const App_Config& c = appConfig();
    if (!c.Serial_Port_Name.isEmpty())
        return c.Serial_Port_Name;
    // The configured number counts from 1 and the device from 0: port 1 is /dev/ttyS0. With
    // neither a name nor a positive number the device name is empty.
    return c.Serial_Port > 0 ? QStringLiteral("/dev/ttyS%1").arg(c.Serial_Port - 1) : QString();
}

// The tag's events go to the read window and the status bar, whichever tag is installed.
void attachEvents(mk3tag::Mk3Tag& tag)
{
    tag.readProgress = [](const mk3tag::ReadProgress& p) { showReadProgress(p); };
    tag.lineStateChanged = [](bool high) { showLineState(high); };
}

Mk3ReadContext readContext()
{
    // The handlers are attached each time a context is made, so a tag installed since the last
    // read or issue reports its events too.
    attachEvents(programTag());
    const App_Config& c = appConfig();
    Mk3Seams& s = mk3Seams();
    Mk3ReadContext ctx;
    ctx.portName = readerDevice();
    ctx.companyName = c.Company_Name;
    ctx.calibrationIntervalMonths = c.Cal_Interval;
    ctx.statusPanel = s.statusPanel1;
    ctx.log = [](const QString& line) { serial::logLine(line); };
    ctx.closeSerialPort = s.closeSerialPort;
    return ctx;
}

// Runs after the data set is in Logger_Collection, which the life window test below relies on. The
// checks only tell the user something; none of them makes the read fail.
void checksAfterRead(const QM46xMk3TagClass& ds, const mk3tag::SystemStateRecord& state)
{
    const QDate today = appClock().now().date();
    if (clockFaultOnRead(state.Clock_Counter))
        showProgramMessage(serial::resourceText(224, "Logger Error"),
                           serial::resourceText(206, "Your logger has developed an internal fault.") + QLatin1Char('\n')
                               + serial::resourceText(207, "Please return your logger to your supplier for investigation.")
                               + QStringLiteral("\n\n") + serial::resourceText(225, "Error Code: RTC-LOW"),
                           PromptIcon::Exclamation);

    if (mk3Seams().showLifeWindow && !Logger_Collection().isEmpty()) {
        // The flag is up only while the call runs, so code inside the life window can ask
        // lifeAutoMode() whether a read opened it.
        g_lifeAutoMode = true;
        mk3Seams().showLifeWindow(true);
        g_lifeAutoMode = false;
    }

    const QString serialLine = QStringLiteral("\n\n") + languageText("MULTI_GRAPH", "SERIAL") + QLatin1Char(' ') + ds.Serial_No;
    // No value means there is nothing to check, because the interval or the calibration date is 0.
    // That differs from 0 days, which is overdue.
    if (const auto days = calibrationDueDays(ds.Date_Of_Calibration, appConfig().Cal_Interval, today)) {
        switch (calibrationNotice(*days)) {
        case CalibrationNotice::Overdue:
            showProgramMessage(serial::resourceText(571, "Logger Calibration is now due, please return to your supplier.") + serialLine,
                               PromptIcon::Exclamation);
            break;
        case CalibrationNotice::DueSoon:
            showProgramMessage(serial::resourceText(214, "Calibration due:") + QString::number(*days)
                                   + serial::resourceText(639, " days.") + serialLine,
                               PromptIcon::Information);
            break;
        case CalibrationNotice::None:
            break;
        }
    }

    if (const auto months = batteryWarningMonths(ds.logger_type, ds.Date_of_first_use, today)) {
        // The age is shown in years to one decimal: 42 months gives 3.5 and 43 months gives 3.6.
        const double years = roundHalfEven(*months / 12.0, 1);
        showProgramMessage(serial::resourceText(1032, " Battery now ") + QString::number(years)
                               + serial::resourceText(1033, " years old, please contact you supplier."),
                           PromptIcon::Exclamation);
    }
}

} // namespace

// The choice is made at each call, so installing another tag takes effect at the next call. A
// reference obtained earlier still points to the former tag.
mk3tag::Mk3Tag& programTag() { return g_installed ? *g_installed : serialDriver(); }
void setProgramTag(mk3tag::Mk3Tag* tag) { g_installed = tag; }

Mk3Seams& mk3Seams()
{
    static Mk3Seams seams;
    return seams;
}

bool lifeAutoMode() { return g_lifeAutoMode; }

bool Mk3_Logger_Present()
{
    Mk3Reader reader(programTag(), readContext());
    const bool present = reader.present();
    // The link's text is written only when the probe fails; a successful probe leaves whatever
    // text was there.
    if (!present)
        setErrorText(reader.errorText());
    return present;
}

bool Read_Mk3_Logger(bool download, mk3tag::SystemStateRecord& state, double& nextSample, double* delayedStart)
{
    Mk3Reader reader(programTag(), readContext());
    const bool ok = reader.read(download);
    // These results are handed over before success is tested, so the caller's variables are
    // overwritten by a failed read too.
    state = reader.systemState();
    nextSample = reader.nextSampleTime();
    if (delayedStart)
        *delayedStart = reader.delayedStartTime();
    // Cleared even when the read failed. Otherwise an issue could take the data set of an earlier
    // tag as its template.
    Logger_Collection().clear();
    if (!ok) {
        setErrorText(reader.errorText());
        return false;
    }
    QM46xMk3TagClass& ds = reader.dataSet();
    Logger_Collection().add(ds, ds.Serial_No);
    if (reader.trace()) {
        TraceDataArray& traces = Trace_Data();
        traces.clear();
        // The trace is moved out of the reader, so reader.trace() must not be used for its
        // contents after this.
        traces.push_back(std::move(*reader.trace()));
    }
    serial::serialReadState().New_Download = true;
    checksAfterRead(ds, state);

    // From here the result depends on the issue dialog as well. If it can't be shown the function
    // returns false, although the data set stays in the collection and New_Download stays set.
    if (!download) {
        const Mk3Seams& s = mk3Seams();
        if (!s.showIssueDialog || !s.showIssueDialog()) {
            showProgramMessage(Language_Text_Or("ISSUE_ERRORS", "ISSUE_FORM_NOT_LOADED", "Error loading issue form"), PromptIcon::Exclamation);
            return false;
        }
    }
    return true;
}

qint32 Issue_Mk3_Logger(const Mk3IssueForm& form, QString& errorText, bool* keepForm)
{
    errorText.clear();
    if (keepForm)
        *keepForm = false;
    LoggerCollection& loggers = Logger_Collection();
    // Items count from 1. A data set of another logger type gives a null pointer here and is
    // refused like an empty collection.
    const QM46xMk3TagClass* ds = loggers.isEmpty() ? nullptr : std::get_if<QM46xMk3TagClass>(&loggers.item(1));
    if (!ds) {
        errorText = QStringLiteral("No Mk3 tag has been read for this issue.");
        // The code is 0 although nothing was issued, so a caller must look at errorText as well as
        // the code.
        return 0;
    }
    const Mk3Seams& s = mk3Seams();
    Mk3IssueContext ctx;
    ctx.read = readContext();
    ctx.promptForPassCode = appConfig().Prompt_For_Passcode;
    ctx.progressLine = s.issueProgressLine;
    ctx.showProgress = s.showIssueProgress;
    ctx.closeProgress = s.closeIssueProgress;
    ctx.askOwnerManifest = s.askOwnerManifest;
    ctx.reopenSerialPort = s.reopenSerialPort;
    Mk3Issuer issuer(programTag(), *ds, ctx);
    const qint32 code = issuer.issue(form);
    errorText = issuer.errorText();
    if (keepForm)
        *keepForm = issuer.endedAtPassCode();
    return code;
}

ReadOutcome readMk3ForReadWindow()
{
    mk3tag::SystemStateRecord state;
    double next = 0, delayedStart = 0;
    // The read sends its failure text to the link's Error_Text, where the failure branch below
    // picks it up.
    const bool ok = Read_Mk3_Logger(true, state, next, &delayedStart);
    if (!ok)
        showProgramMessage(resTextOr(303, "Error"), PromptIcon::Exclamation);
    // The port is given back after success and failure alike, before any of the returns below.
    if (mk3Seams().reopenSerialPort)
        mk3Seams().reopenSerialPort();
    if (!ok) {
        const serial::TagLink* link = serial::tagLink();
        return ReadOutcome::failed(Text_Following_Language(link ? link->transaction().Error_Text : QString()));
    }

    // Each outcome's words, said again in the language of the moment by the status bar.
    const auto tell = [](const std::function<QString()>& words, bool waiting) {
        // The words are shown once now, and the function that makes them goes into the outcome.
        // The lambdas passed in capture their times by value because they are called again after
        // this function has returned.
        showProgramMessage(words(), PromptIcon::Information);
        return waiting ? ReadOutcome::waiting(words) : ReadOutcome::failed(words);
    };
    switch (state.Logging_State) {
    case 0:
        return tell([] { return languageText("READ_BUTTON", "LOGGER_DISABLE") + QStringLiteral("\n\n")
                                + languageText("READ_BUTTON", "USE_ISSUE"); },
                    false);
    case 2:
        return tell([] { return waitingForTriggerText(); }, true);
    case 1: {
        // The successful read has just stored a Mk3 data set as item 1; std::get would throw on
        // any other type.
        const auto& ds = std::get<QM46xMk3TagClass>(Logger_Collection().item(1));
        const qint32 readings = ds.Log_Params ? ds.Log_Params->Readings : 0;
        // Tested before the plain case of no readings, which would also match and would announce a
        // first reading instead of the delayed start. A delayedStart of 0 means there is none.
        if (readings == 0 && delayedStart > 0)
            return tell([delayedStart] { return waitingForStartText(delayedStart); }, true);
        if (readings == 0)
            return tell([next] { return languageText("READ_BUTTON", "WAITING_FOR_FIRST") + QStringLiteral("\n\n")
                                        + languageText("READ_TAG", "DUE_AT") + QLatin1Char(' ') + Local_Date_Text(next, true); },
                        true);
        if (!enoughReadingsToKeep(readings))
            return tell([next] { return tooFewReadingsText(next); }, true);
        // An empty showDownload falls back to the graph used for opened records. The test below
        // covers both being empty and a graph that reports failure.
        const auto& show = mk3Seams().showDownload ? mk3Seams().showDownload
                                                   : records::openRecordSeams().showMultiChannelGraph;
        if (!show || !show()) {
            const QString error = QStringLiteral("The download could not be shown: the multi-channel graph is not available.");
            setErrorText(error);
            return ReadOutcome::failed(Text_Following_Language(error));
        }
        return ReadOutcome::downloaded();
    }
    // A state other than 0, 1 or 2 gets no message and counts as downloaded.
    default:
        return ReadOutcome::downloaded();
    }
}

bool readMk3ForIssueWindow()
{
    mk3tag::SystemStateRecord state;
    double next = 0;
    const bool ok = Read_Mk3_Logger(false, state, next);
    // Comes after the whole call, in which the issue dialog has already been asked for, and runs
    // on failure too.
    if (mk3Seams().reopenSerialPort)
        mk3Seams().reopenSerialPort();
    return ok;
}

void showReadProgress(const mk3tag::ReadProgress& p)
{
    serial::ReadProgressView* view = serial::readDialog();
    if (!view)
        return;
    view->setProgressRange(int(p.minimum), int(p.maximum));
    view->setProgressValue(p.value);
    // At the start of the range the caption says 0, whatever current holds.
    const qint32 current = p.value == p.minimum ? 0 : p.current;
    // The remaining time is a number of days: 0.25 is six hours and converts to a moment at six
    // o'clock, whose time part is shown.
    const QDateTime remaining = oledate::toDateTime(p.remaining);
    // A duration under a day reads as a time of day, as a general date-time shows it.
    const QString left = p.remaining < 1.0 ? QLocale().toString(remaining.time(), QLocale::ShortFormat)
                                           : Local_Date_Text(p.remaining, true);
    view->setCaption(QStringLiteral("Downloading reading %1 of %2, %3 remaining.").arg(current).arg(p.total).arg(left));
    view->refresh();
}

void showLineState(bool high)
{
    // Events that arrive when the tag's port is closed leave the panel as it is.
    if (!programTag().portOpen() || !mk3Seams().statusPanel2)
        return;
    mk3Seams().statusPanel2(high ? QStringLiteral("H") : QStringLiteral("L"));
}

QString driverVersionText() { return programTag().driverVersion(); }

} // namespace kalvix::mk3
