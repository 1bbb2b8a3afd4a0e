// The issue sequence of a type-1 logger.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/serial_texts.h"
#include "serial/tag_link.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"
#include "shell/types/tag_setup.h"

namespace kalvix::serial {

using namespace issuesteps;

// Offers the configured pass-code to the logger with '2'. On refusal it adds to the error text
// already there, but both callers in the type 1 sequence replace that with a message of their own.
bool SerialIssue::Send_Logger_Passcode()
{
    if (send('2', longBytes(m_config.Pass_Code)))
        return true;
    errorText() = errorText() + QLatin1Char('\r') + rt(1136, " Access Denied!");
    return false;
}

// Leaves the configured pass-code untouched. A refusal tells the caller that the logger already
// holds a pass-code of its own.
bool SerialIssue::Try_Default_Passcode() { return send('2', longBytes(kDefaultPassCode)); }

// Two ways lead to the same point, a stopped logger that knows the configured pass-code. A logger
// in state 5 is given a new pass-code; one in another state proves its pass-code, is stopped and
// has its state read again. Configuration, customer number and start are then common to both.
bool SerialIssue::Program_QM460T_Logger(const IssueRequest& request)
{
    errorText().clear();
    const bool fahrenheit = m_config.Temperature_Scale == 1;
    // A level the block cannot hold is refused before the logger is touched.
    if (const Block81Result check = buildConfigBlock81(request, 1, fahrenheit, appClock().now()); check.block.isEmpty()) {
        // The block built for this check is used only for its error; writeConfigBlock81 is handed
        // the request again later.
        errorText() = check.error;
        return failureEnd();
    }

    // The state comes from what the transaction already holds, not from a new read, so it must
    // have been filled before this method is called.
    if (m_link.transaction().Logger_State == 5) {
        // Not logging: a new logger (or one stopped and never given a pass-code of its own).
        if (m_record.WatchDog_Flag || m_record.Error_Flag) {
            showProgramMessage(rt(1127, "An error has occurred during normal operation of this logger.") + QStringLiteral("\n\n")
                                   + rt(1128, "The Issue process can not continue, and you should contact your supplier for more information")
                                   + QStringLiteral("\n\n") + rt(1129, "Error Code: WDTFLG"),
                               PromptIcon::Exclamation);
            errorText() = tagErrorFlagText();
            return failureEnd();
        }
        // The reader is off while the message boxes wait for the user. That is why power is
        // switched on and the logger woken again before the first command below.
        readerPower(false);
        showProgramMessage(rt(1130, "You are about to issue this logger for the first time.") + QStringLiteral("\n\n")
                               + rt(1131, "During this operation you will be prompted for a 'Pass-code'.") + QLatin1Char('\n')
                               + rt(1132, "The logger cannot be issued without this number"),
                           PromptIcon::Information);
        const QString prompt = rt(1133, "Enter the pass-code for this logger?") + QStringLiteral("\n\n") + rt(1134, "Default: ")
                               + QStringLiteral("517293651") + QStringLiteral("\n\n")
                               + rt(1135, "(note: once set this pass-code cannot be changed!)");
        const auto code = askPassCode(tagPassCodeTitle(), prompt);
        // Cancelling ends the issue before the configuration's pass-code is replaced and before
        // any command has been sent.
        if (!code) {
            showProgramMessage(rt(564, "Logger Issue Failed."), PromptIcon::Information);
            errorText() = rt(564, "Logger Issue Failed.");
            return failureEnd();
        }
        pause();
        print(rt(1014, " Requested Pass-Code from user"));
        advance(4);
        // Stored before the logger has accepted it, because both the '=' command and the later
        // Send_Logger_Passcode take the pass-code from the configuration.
        m_config.Pass_Code = *code;

        readerPower(true);
        pause();
        if (!wakeOrReport(5, rt(974, "No communication with Tag.")))
            return failureEnd();
        // Only a logger still on the factory default takes a pass-code of its own.
        if (!Try_Default_Passcode()) {
            errorText() = rt(1053, "Tag already issued with a pass-code. Operation failed");
            return failureEnd();
        }
        // Must follow the accepted default pass-code directly above; that check is what keeps a
        // logger with its own pass-code from being given another.
        if (!send('=', longBytes(m_config.Pass_Code))) {
            errorText() = rt(1808, "Unable to set the logger's pass-code");
            return failureEnd();
        }
        pause();
        advance(4);
        print(rt(1054, " Setting Customer Pass-Code"));
    } else {
        // The pass-code is proven before the logger is stopped, so a wrong one changes nothing.
        if (!Send_Logger_Passcode()) {
            errorText() = rt(1055, "Incorrect Pass-Code");
            return failureEnd();
        }
        if (!send('D')) {
            errorText() = rt(1057, "Unable to stop tag logging");
            return failureEnd();
        }
        print(rt(1058, " Stop current log"));
        // The factory data is read again after the stop to learn which state the logger is really
        // in, rather than trusting that 'D' worked.
        if (!send('7')) {
            errorText() = rt(1059, "Unable to read factory data");
            return failureEnd();
        }
        const QByteArray factory = m_link.tagDataBuffer();
        // Checked before byte 10 is touched, so a short reply cannot be read past its end.
        if (factory.size() != 12) {
            errorText() = rt(1060, "Error reading tag");
            return failureEnd();
        }
        m_record.Tag_Status = qint16(quint8(factory[10]));
        // Only the low three bits are the state; the record keeps the whole byte. A byte of 0x2D
        // is stored as 45 and gives state 5, which lets the issue continue.
        const quint8 state = quint8(factory[10]) & 0x07;
        m_link.transaction().Logger_State = state;
        if (state == 6) {
            errorText() = rt(1061, "Unable to select the correct tag mode");
            return failureEnd();
        }
        // State 6 has its own message above. Whatever else is not 5 stops here, so nothing is
        // configured on a logger that is not in the stopped state.
        if (state != 5) {
            showProgramMessage(Language_Text_Or("ISSUE_ERRORS", "UNEXPECTED_STATE",
                                                "You shouldn't ever get this error message!!  mmmmm"),
                               PromptIcon::Critical);
            errorText() = Language_Text_Or("ISSUE_ERRORS", "UNEXPECTED_STATE_SHORT", "Oh NO");
            return failureEnd();
        }
    }

    // After a first issue this is also the first use of the new pass-code, so one that was not
    // taken shows up before the configuration is written.
    if (!Send_Logger_Passcode()) {
        errorText() = rt(1065, "Invalid Pass-Code");
        return failureEnd();
    }
    if (!writeConfigBlock81(request, 1, '?', fahrenheit))
        return failureEnd();
    // The customer number goes in before 'B' starts the log. If either write fails the logger
    // stays stopped instead of logging with half a set-up.
    if (!send('>', longBytes(request.customerTagNumber))) {
        errorText() = rt(1068, "Unable to set customer tag number");
        return failureEnd();
    }
    pause();
    advance(2);
    print(rt(1069, " Setting Customer Tag Number"));
    if (!send('B')) {
        errorText() = rt(1070, "Unable to start log");
        return failureEnd();
    }
    pause();
    advance(2);
    print(rt(1071, " Initialising Tag Memory"));
    print(rt(1946, " Initialising Logger Memory"));
    errorText().clear();
    return true;
}

// Uses the start command 'X' as the test of the pass-code, since it carries one. The logger may
// therefore be running when this returns true, and the caller must send a stop next, as the type 2
// and type 3 sequences do with 'Y'.
bool SerialIssue::provePassCodeBeforeChanges()
{
    if (sendWithPassCode('X', rt(1943, " Current PASSCODE in configuration window is incorrect.")))
        return true;   // a stopped logger has started: the stop that follows ends it again
    // The cause is recognised by comparing the message itself, so sendWithPassCode must leave
    // exactly this text for a refused pass-code. With different wording a wrong pass-code would be
    // taken as accepted.
    if (errorText() == passCodeRefusedText())
        return false;  // refused and the user chose to stop
    // Any other refusal (a logger already logging will not start again) came after the
    // pass-code was accepted.
    errorText().clear();
    return true;
}

} // namespace kalvix::serial
