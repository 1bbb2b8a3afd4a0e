// The checks the driver runs before it changes a logger: battery age or voltage, calibration date, clock.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "serial/blocks/block_bytes.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/tag_link.h"
#include "shell/helpers/calibration_due.h"
#include "shell/helpers/word_join.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

namespace kalvix::serial {

using namespace issuesteps;

bool SerialIssue::checkBattery(int type)
{
    const QDate today = appClock().now().date();
    const int weeks = batteryWeeks(oledate::toDate(m_record.Date_Of_Manufacture), today);
    // An invalid or future date of manufacture counts as 0 weeks and so passes.
    if (weeks > batteryWeekLimit(type)) {
        // Shown in years with one decimal: 270 weeks / 52 gives 5.2.
        print(rt(1032, " Battery now ") + QString::number(weeks / 52.0, 'f', 1)
              + rt(1033, " years old, please contact you supplier."));
        // The normal pointer is restored while the box waits for the user, then the busy one
        // returns because the issue is still running.
        busy(false);
        showProgramMessage(rt(573, "Tag now older than 4 years."), PromptIcon::Exclamation);
        busy(true);
        return false;
    }
    print(rt(572, "Battery age check passed.") + QLatin1Char(' '));
    return true;
}

// Gives a warning only: there is no result, so a type 1 issue goes on whatever the battery's age.
void SerialIssue::checkBatteryType1()
{
    const int weeks = batteryWeeks(oledate::toDate(m_record.Date_Of_Manufacture), appClock().now().date());
    if (weeks > batteryWeekLimit(1)) {
        print(rt(1032, " Battery now ") + QString::number(weeks / 52.0, 'f', 1)
              + rt(1033, " years old, please contact you supplier."));
        busy(false);
        showProgramMessage(rt(1034, "Logger now older than 4 years."), PromptIcon::Exclamation);
        busy(true);
        return;
    }
    print(rt(1035, " Battery age checked passed"));
}

std::optional<qint64> SerialIssue::calibrationDaysLeft() const
{
    const std::optional<QDate> due = calibrationDueDate(m_record.Date_Of_Calibration, m_config.Cal_Interval);
    if (!due)
        return std::nullopt;
    // Positive before the due date, 0 on the day itself and negative after it. Due on the 10th
    // with today the 1st gives 9.
    return appClock().now().date().daysTo(*due);
}

// Said once, with the logger it is about; the step log says it too rather than counting
// negative days.
void SerialIssue::reportCalibrationOverdue(const QString& text)
{
    // The serial number goes into the box but not into the step log line below.
    showProgramMessage(text + QStringLiteral("\n\n") + rt(184, "Serial Number:") + QLatin1Char(' ')
                           + m_record.Manufacturer_Serial_No.trimmed(),
                       PromptIcon::Information);
    print(QLatin1Char(' ') + text);
}

void SerialIssue::printCalibrationDaysLeft(qint64 days)
{
    print(rt(1039, " Calibration due in") + QLatin1Char(' ') + QString::number(days) + rt(1040, " days"));
}

void SerialIssue::checkCalibrationType1()
{
    // The due day itself (0) already counts as overdue, so the countdown line starts at 1. None of
    // the three outcomes stops the issue.
    const std::optional<qint64> days = calibrationDaysLeft();
    if (!days)
        print(rt(1036, " Calibration interval checking disabled"));
    else if (*days < 1)
        reportCalibrationOverdue(rt(1038, "Logger calibration is now due, please return to your supplier"));
    else
        printCalibrationDaysLeft(*days);
}

bool SerialIssue::checkCalibration()
{
    // Without a due date the issue goes on. Below 1 day the user is told and the issue goes on, 1
    // to 29 days need a Yes, and from 30 days the step log alone mentions it.
    const std::optional<qint64> days = calibrationDaysLeft();
    if (!days) {
        print(rt(1036, " Calibration interval checking disabled"));
        return true;
    }
    if (*days < 1) {
        reportCalibrationOverdue(rt(571, "Logger Calibration is now due, please return to your supplier."));
        return true;
    }
    if (*days < 30) {
        const QString text = joinWords({rt(638, "Calibration due in "), QString::number(*days), rt(639, " days.")})
                             + QStringLiteral("\n\n") + rt(640, "Continue with issue?");
        // Any answer but Yes ends the issue. The driver runs this check before it powers the
        // reader and wakes the logger, so the logger has not been contacted by then.
        if (showProgramMessage(text, PromptIcon::Question, PromptButtons::YesNo) != PromptResult::Yes) {
            showProgramMessage(rt(637, "Issue Aborted."), PromptIcon::Information);
            return false;
        }
    }
    printCalibrationDaysLeft(*days);
    return true;
}

bool SerialIssue::checkClock()
{
    // The buffer is read only after a successful send, since it is the answer to this command that
    // fills it.
    if (send('f')) {
        const quint32 counter = blockbytes::u32(m_link.tagDataBuffer(), 0, false);
        // A counter of 119 is reported as a fault, while 120 passes.
        if (counter <= 119) {
            showProgramMessage(rt(565, "The logger has developed an internal fault.") + QLatin1Char('\n')
                                   + rt(566, "Please return your logger to your supplier for investigation.") + QStringLiteral("\n\n")
                                   + rt(567, "Error Code: RTC-LOW"),
                               PromptIcon::Exclamation);
            showProgramMessage(rt(564, "Logger Issue Failed."), PromptIcon::Exclamation);
            return false;
        }
        return true;
    }
    // Keeps a more exact reason if the send left one. A failed read shows no box here; it only
    // leaves the text for the caller.
    if (errorText().isEmpty())
        errorText() = rt(568, "Error reading Tag Clock.");
    return false;
}

} // namespace kalvix::serial
