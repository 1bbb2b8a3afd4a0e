// Pass-codes: asking the user for one, the default at a first issue, and sending a command under one.
#include "serial/issue/serial_issue.h"

#include "serial/issue/serial_issue_steps.h"
#include "serial/serial_texts.h"
#include "shell/msgbox.h"
#include "shell/pass_code.h"
#include "shell/types/app_config.h"

namespace kalvix::serial {

using namespace issuesteps;

std::optional<qint32> SerialIssue::askPassCode(const QString& title, const QString& prompt)
{
    // The pass-code is a secret: the box starts empty, echoes bullets and is never logged.
    for (;;) {
        InputRequest r;
        r.title = title;
        r.prompt = prompt;
        r.masked = true;
        const std::optional<QString> answer = prompts().input(r);
        // Cancel and a blank entry mean the same: no pass-code given.
        if (!answer || answer->trimmed().isEmpty())
            return std::nullopt;
        bool ok = false;
        const qlonglong v = answer->trimmed().toLongLong(&ok);
        // Parsed as 64 bits, so a number too large for qint32 is compared with the limit before it
        // is narrowed. Entries such as "12a" or "-5" fail the test and the box simply opens again.
        if (ok && v >= 0 && v <= kMaxPassCode)
            return qint32(v);
    }
}

bool SerialIssue::askFirstPassCode(const QString& inputTitle, const QString& prompt)
{
    const QString question = rt(1130, "You are about to issue this logger for the first time.") + QStringLiteral("\n\n")
                             + rt(1131, "During this operation you will be prompted for a 'Pass-code'.") + QLatin1Char('\n')
                             + rt(1132, "The logger cannot be issued without this number") + QLatin1Char('\n')
                             + rt(1133, "Enter the pass-code for this logger?");
    if (showProgramMessage(question, PromptIcon::Question, PromptButtons::YesNo) == PromptResult::Yes) {
        // Giving up in this box returns false with the configured pass-code and m_useDefault
        // unchanged. It does not fall back to the default.
        const auto code = askPassCode(inputTitle, prompt);
        if (!code)
            return false;
        m_config.Pass_Code = *code;
        m_useDefault = false;
    } else {
        // Any answer but Yes chooses the default, and the pass-code held in the config is
        // overwritten with it.
        m_config.Pass_Code = kDefaultPassCode;
        m_useDefault = true;
    }
    return true;
}

bool SerialIssue::askAfterRefusal()
{
    MessageRequest r;
    r.title = rt(1641, "Issue Logger");
    r.text = rt(1802, "The logger refused the pass-code.") + QStringLiteral("\n\n")
             + rt(1803, "Yes: enter the logger's pass-code.") + QLatin1Char('\n')
             + rt(1804, "No: try the factory default pass-code.") + QLatin1Char('\n')
             + rt(1805, "Cancel: stop the issue (the logger keeps its present settings).");
    r.buttons = PromptButtons::YesNoCancel;
    r.icon = PromptIcon::Exclamation;
    // Makes Cancel the default button, so confirming without a choice stops the issue rather than
    // trying another code.
    r.defaultButton = 3;
    const PromptResult answer = prompts().message(r);
    if (answer == PromptResult::Yes) {
        const auto code = askPassCode(tagPassCodeTitle(), rt(1515, "Enter the pass-code for this tag:"));
        if (!code)
            return false;
        m_config.Pass_Code = *code;
        m_useDefault = false;
        return true;
    }
    if (answer == PromptResult::No) {
        // Only the flag changes: passCodePayload then sends the default, while the pass-code in
        // the config stays as it was. A code entered through Yes replaces it instead.
        m_useDefault = true;
        return true;
    }
    return false;
}

bool SerialIssue::storedPassCodeReadable(const QString& failedTitle)
{
    // Loading is tried only when the flag marks the pass-code as unreadable, and a success there
    // lets the issue go on.
    if (!m_config.Pass_Code_Unreadable || Load_Pass_Code(m_config, Main_Ini_Path()))
        return true;
    errorText() = rt(1807, "The stored pass-code could not be read.");
    showProgramMessage(errorText() + QStringLiteral("\n\n") + failedTitle, PromptIcon::Exclamation);
    return false;
}

// Built afresh for each send, so a choice made in askAfterRefusal takes effect on the next round
// of sendWithPassCode.
QByteArray SerialIssue::passCodePayload() const { return longBytes(m_useDefault ? kDefaultPassCode : m_config.Pass_Code); }

bool SerialIssue::sendWithPassCode(quint8 code, const QString& refusedLine)
{
    // There is no limit on rounds. The loop ends when the command succeeds, when it fails for
    // another reason, or when the user stops.
    for (;;) {
        if (send(code, passCodePayload())) {
            errorText().clear();
            return true;
        }
        // A refusal is recognised by its text alone, so the link must report exactly this wording.
        // Other failures return at once with their own reason kept.
        if (errorText() != passCodeRefusedText())
            return false;
        // A copy, because errorText() refers to the link's own string; it is put back if the user
        // stops, so the caller still finds the refusal as the reason.
        const QString refusal = errorText();
        print(refusedLine);
        if (!askAfterRefusal()) {
            errorText() = refusal;
            print(refusal);
            return false;
        }
        print(m_useDefault ? rt(1945, " Retry with default passcode.") : rt(1806, " Retry with the pass-code entered."));
        // Otherwise a following send that failed without setting a text would be taken for another
        // refusal.
        errorText().clear();
    }
}

} // namespace kalvix::serial
