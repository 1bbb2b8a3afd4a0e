// The issue sequence of a type-2 logger.
#include "serial/issue/serial_issue.h"

#include "platform/clock.h"
#include "serial/blocks/block_bytes.h"
#include "serial/issue/config_block_builder.h"
#include "serial/issue/serial_issue_steps.h"
#include "serial/serial_texts.h"
#include "shell/language_text.h"
#include "serial/tag_link.h"
#include "shell/msgbox.h"
#include "shell/types/app_config.h"

namespace kalvix::serial {

using namespace issuesteps;

// The pass-code flag decides the way in. A logger that already has a pass-code must prove it
// before it is stopped; a new one may be asked for its first. Both then go through stop,
// configuration, customer number and start.
bool SerialIssue::Program_QM460T_Mk2_Logger(const IssueRequest& request)
{
    errorText().clear();
    m_previouslySet = false;
    m_useDefault = false;
    const bool fahrenheit = m_config.Temperature_Scale == 1;
    // A level the block cannot hold is refused before the logger is touched.
    if (const Block81Result check = buildConfigBlock81(request, 2, fahrenheit, appClock().now()); check.block.isEmpty()) {
        errorText() = check.error;
        return failureEnd();
    }
    if (!send('h')) {
        errorText() = passwordCheckText();
        return failureEnd();
    }
    // Any value but 0 means a pass-code is set, and the user is not asked. At a first issue with
    // prompting turned off, the configured pass-code is used as it is.
    if (blockbytes::u8(m_link.tagDataBuffer(), 0) != 0) {
        print(rt(1073, " Password previously set"));
        m_previouslySet = true;
    } else if (m_config.Prompt_For_Passcode) {
        const QString prompt = rt(1133, "Enter the pass-code for this logger?") + QStringLiteral("\n\n") + rt(1134, "Default: ")
                               + QStringLiteral(" 517293651") + QStringLiteral("\n\n")
                               + rt(1135, "(note: once set this pass-code cannot be changed!)");
        if (!askFirstPassCode(Language_Text_Or("ISSUE_NOTICES", "PASSCODE", "Passcode"), prompt)) {
            showProgramMessage(tagNotIssuedText(), PromptIcon::Information);
            errorText() = tagNotIssuedText();
            return failureEnd();
        }
    }
    pause();
    print(rt(1014, " Requested Pass-Code from user"));
    advance(4);

    if (!wakeOrReport(5, rt(569, "No response from logger.")))
        return failureEnd();
    errorText().clear();
    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;
    // The proof may start the logger, so it has to stay ahead of the 'Y' below, which ends that
    // log again.
    if (m_previouslySet && !provePassCodeBeforeChanges())
        return failureEnd();
    // Either answer is fine: a refusal is reported as a logger that was not logging. Type 1
    // differs here, where a failed stop ends the issue.
    if (send('Y'))
        print(rt(1075, " Current Tag log stopped"));
    else
        print(rt(1074, " Tag is not logging"));
    errorText().clear();

    // The same 81-byte block writer as for type 1, but with type 2 and the command 'd' in place of
    // '?'.
    if (!writeConfigBlock81(request, 2, 'd', fahrenheit))
        return failureEnd();
    errorText().clear();

    if (!send('b', longBytes(request.customerTagNumber))) {
        errorText() = rt(1068, "Unable to set customer tag number");
        return failureEnd();
    }
    errorText().clear();
    pause();
    advance(2);
    print(rt(1069, " Setting Customer Tag Number"));

    // Can only turn the flag on; a value set earlier in the sequence is not taken back.
    if (m_config.Pass_Code == kDefaultPassCode)
        m_useDefault = true;
    // The same command as in the proof above, this time to leave the logger running, so it comes
    // after the configuration and the customer number.
    if (!sendWithPassCode('X', rt(1943, " Current PASSCODE in configuration window is incorrect.")))
        return failureEnd();
    pause();
    advance(2);
    print(rt(1071, " Initialising Tag Memory"));
    return true;
}

} // namespace kalvix::serial
