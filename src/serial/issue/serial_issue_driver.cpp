// The driver: which sequence issues which logger type, with the checks, messages and ends around it.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/tag_link.h"
#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/types/logger_types.h"
#include "shell/types/tag_setup.h"

#include <QCoreApplication>

namespace kalvix::serial {

using namespace issuesteps;

QString issuedMessage(const std::optional<QDateTime>& delayedStart, const QString& logging)
{
    if (!delayedStart)
        return logging;
    // The %1 marks where the start time goes, so a translated text must keep it.
    return Language_Text_Or("ISSUE_NOTICES", "STARTS_AT", "Logger issued. It waits and starts logging at %1.")
        .arg(Display_Date_Time_Text(*delayedStart, DateForm::Entry));   // as the issue dialog showed it
}

IssueResult SerialIssue::issueLogger(const IssueRequest& request)
{
    // Types that neither sequence knows also go to Issue_Mk2_Logger, which refuses them itself.
    return m_record.logger_type == 1 ? Issue_QM460T_Logger(request) : Issue_Mk2_Logger(request);
}

IssueResult SerialIssue::Issue_QM460T_Logger(const IssueRequest& request)
{
    errorText().clear();
    // This method is public and can be called without issueLogger, so it checks the type itself.
    if (m_record.logger_type != 1) {
        errorText() = unknownLoggerText();
        showProgramMessage(rt(1051, "QM460T Issue Failed"), PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    // Done before startProgress, so an early return has no progress window or busy pointer to
    // undo.
    if (!storedPassCodeReadable(rt(1051, "QM460T Issue Failed")))
        return IssueResult::Aborted;
    startProgress();

    checkBatteryType1();
    pause();
    // The bar is set to 4 outright, then two advances of 4 bring it to 12 before the logger is
    // woken.
    m_progress.setProgressValue(4);
    checkCalibrationType1();
    pause();
    advance(4);
    print(m_record.Tag_Security != 0 ? rt(1042, " High Security QM460T detected") : rt(1041, " Standard QM460T detected"));
    pause();
    advance(4);

    // Clears what the previous transaction left, before the reader is powered for the wake.
    m_link.transaction().Done = true;
    errorText().clear();
    readerPower(true);
    pause();
    // Up to 8 wake attempts. On failure wakeOrReport has already told the user and switched the
    // reader off, so only the window and the pointer remain.
    if (!wakeOrReport(8, rt(569, "No response from logger."))) {
        m_progress.hideProgress();
        busy(false);
        return IssueResult::Aborted;
    }

    IssueResult result = IssueResult::Failed;
    // From here on a failure gives Failed rather than Aborted, because the sequence may already
    // have changed the logger.
    if (Program_QM460T_Logger(request)) {
        unloadIssueDialog();
        completeProgress(m_progress);
        // The step log ends as the box says: a logger with a delayed start waits.
        const QString text = issuedMessage(request.delayedStart, rt(1052, " Logger Issued and Logging"));
        print(text);
        // The pointer goes back to normal before the box, which waits for the user.
        busy(false);
        showProgramMessage(text, PromptIcon::Information);
        result = IssueResult::Issued;
    } else {
        busy(false);
        showProgramMessage(rt(1051, "QM460T Issue Failed"), PromptIcon::Exclamation);
    }
    m_progress.hideProgress();
    return result;
}

IssueResult SerialIssue::Issue_Mk2_Logger(const IssueRequest& request)
{
    const int type = m_record.logger_type;
    errorText().clear();
    // Accepts 2 to 10 and 14 to 17, so type 1 and types 11 to 13 are refused here.
    if (type != 2 && !(type >= 3 && type <= 10) && !(type >= 14 && type <= 17)) {
        errorText() = unknownLoggerText();
        showProgramMessage(rt(564, "Logger Issue Failed."), PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    if (!storedPassCodeReadable(rt(564, "Logger Issue Failed.")))
        return IssueResult::Aborted;
    // The dialog validates the sample rate; a text without an interval must not reach a logger.
    if (type != 2 && !sampleRateSeconds(request.sampleRateText)) {
        errorText() = rt(1947, "Invalid sample rate: ") + request.sampleRateText;
        showProgramMessage(errorText(), PromptIcon::Exclamation);
        return IssueResult::Aborted;
    }
    // From here on every return must hide the progress window and reset the pointer. The earlier
    // returns need neither.
    startProgress();

    checkBattery(type);
    pause();
    m_progress.setProgressValue(4);
    if (!checkCalibration()) {
        // Unloads the dialog, switches the reader off and hides the progress window; the pointer
        // is reset separately below.
        abortEnd();
        busy(false);
        return IssueResult::Aborted;
    }
    pause();
    advance(4);
    if (m_record.Tag_Security != 0) {
        print((type == 3 || type == 4 ? rt(388, "High Security QM461T detected.") : rt(387, "High Security QM460T detected."))
              + QLatin1Char(' '));
    } else {
        print(rt(1639, " Standard ") + modelName(type, 0) + rt(1640, " detected."));
    }
    pause();
    advance(4);

    m_link.transaction().Done = true;
    errorText().clear();
    readerPower(true);
    QCoreApplication::processEvents();
    // The reader gets 200 ms between power-on and the first wake, twice the wait of pause().
    appClock().sleepMs(200);

    // Types 2 to 4 get up to 8 wake attempts, the later types a single one.
    if (!wakeOrReport(type <= 4 ? 8 : 1, rt(569, "No response from logger."))) {
        m_progress.hideProgress();
        busy(false);
        return IssueResult::Aborted;
    }
    // Runs once the logger answers but before the programming sequence, so a failure still counts
    // as Aborted.
    if (!checkClock()) {
        abortEnd();
        busy(false);
        return IssueResult::Aborted;
    }

    IssueResult result = IssueResult::Failed;
    if (type == 2) {
        if (Program_QM460T_Mk2_Logger(request)) {
            unloadIssueDialog();
            completeProgress(m_progress);
            const QString text = issuedMessage(request.delayedStart, rt(563, "Logger Issued and Logging."));
            print(text + QLatin1Char(' '));
            busy(false);
            showProgramMessage(text, PromptIcon::Information);
            result = IssueResult::Issued;
        } else {
            busy(false);
            showProgramMessage(rt(564, "Logger Issue Failed."), PromptIcon::Exclamation);
        }
    } else {
        if (Program_QM461T_Logger(request)) {
            completeProgress(m_progress);
            // A disabled request takes precedence over a delayed start: the text says sleeping and
            // the result is IssuedSleeping even if a start time was chosen.
            const bool sleeping = request.disabled();
            const QString text = sleeping ? rt(1653, "Logger Issued and sleeping.")
                                          : issuedMessage(request.delayedStart, rt(563, "Logger Issued and Logging."));
            print(text + QLatin1Char(' '));
            // Lets the last step line be painted and stay in view for half a second before the box
            // opens.
            QCoreApplication::processEvents();
            appClock().sleepMs(500);
            busy(false);
            showProgramMessage(text, sleeping ? PromptIcon::None : PromptIcon::Information);
            result = sleeping ? IssueResult::IssuedSleeping : IssueResult::Issued;
        } else {
            busy(false);
            showProgramMessage(rt(564, "Logger Issue Failed."), PromptIcon::Exclamation);
        }
        // These types unload the issue dialog after success and failure alike, once the closing
        // box is done. Type 2 unloads it only on success, before the bar is filled.
        unloadIssueDialog();
    }
    // Reached after success and failure alike, so the step log stays up behind the closing box.
    m_progress.hideProgress();
    return result;
}

} // namespace kalvix::serial
