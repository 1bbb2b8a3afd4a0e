/*
 * Turns text ids and system errors into the wording the serial code shows, and passes diagnostic
 * lines to the program's log. Texts come from two sources: numbered resources through resourceText
 * and named language entries through Language_Text_Or, both with an English fallback written here.
 * portSystemErrorText sits on top of these and picks one sentence for a failed port from the errno
 * behind Qt's text. Nothing is stored here, so each call looks its text up anew.
 */
#include "serial/serial_texts.h"

#include "platform/system_error_text.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/strings.h"

#include <cerrno>

namespace kalvix::serial {

void logLine(const QString& message) { Write_Log(message); }

// An entry that exists but is empty counts as absent, so a user never gets a blank message. The
// fallback is read as Latin-1, so it must not hold UTF-8 sequences.
QString resourceText(int id, const char* english)
{
    const std::optional<QString> text = resString(id);
    return text && !text->isEmpty() ? *text : QString::fromLatin1(english);
}

QString portMissingText()
{
    return resourceText(1782, "The device does not exist: the adapter may be unplugged or the name mistyped.");
}

QString portBusyText() { return resourceText(1784, "The device is busy: another program is using it."); }

QString portSystemErrorText(const QString& systemText)
{
    // A text that matches no errno becomes 0 and drops through to the last return. The default
    // branch can therefore dereference err, since a nonzero value there came from a filled
    // optional.
    switch (const std::optional<int> err = errnoOfQtText(systemText); err.value_or(0)) {
    case 0:
        // Qt's own words, not the text of an errno: given as they are, named as the system's.
        break;
    case EIO:
        // What a port name without a port behind it (or an adapter that failed) answers.
        return Language_Text_Or("SYSTEM_ERRORS", "PORT_NO_ANSWER",
                                "The port does not answer: there may be no serial port behind this name, or the adapter "
                                "has failed. Check the reader's port in Options, Device.");
    case ENOTTY:
    case EINVAL:
        return Language_Text_Or("SYSTEM_ERRORS", "PORT_NOT_SERIAL",
                                "The device is not a serial port, or does not take a reader's settings (9600 baud, 8 "
                                "data bits, no parity, 1 stop bit). Choose the reader's port in Options, Device.");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return portMissingText();
    case EBUSY:
        return portBusyText();
    default:
        if (userSystemError(*err))
            return systemErrorText(*err);
        break;
    }
    // The resource text needs its %1, or the system's reason is lost from the message. With the
    // English text, "Strange fault " gives "The system reports: Strange fault".
    return resourceText(1785, "The system reports: %1").arg(systemText.trimmed());
}

QString tagPassCodeTitle() { return Language_Text_Or("ISSUE_NOTICES", "TAG_PASS_CODE", "Tag Pass-code"); }
QString tagNotIssuedText() { return Language_Text_Or("ISSUE_NOTICES", "TAG_NOT_ISSUED", "Tag Not Issued"); }
QString settingLoggerTitle() { return Language_Text_Or("ISSUE_NOTICES", "SETTING_LOGGER", "Setting Logger"); }

QString unknownLoggerText() { return Language_Text_Or("GENERIC_ERRORS", "UNKNOWN_LOGGER", "Unknown Logger"); }
QString passwordCheckText() { return Language_Text_Or("ISSUE_ERRORS", "PASSWORD_CHECK", "Password Check"); }
QString tagErrorFlagText() { return Language_Text_Or("ISSUE_ERRORS", "TAG_ERROR_FLAG", "Tag Error Flag"); }
QString unknownLoggerTypeFoundText()
{
    return Language_Text_Or("GENERIC_ERRORS", "UNKNOWN_LOGGER_TYPE_FOUND", "Unknown Logger Type Found");
}
QString unknownLoggerTypeText() { return Language_Text_Or("GENERIC_ERRORS", "UNKNOWN_LOGGER_TYPE", "Unknown Logger type"); }

QString badCalibrationText() { return Language_Text_Or("READ_TAG", "BAD_CALIBRATION", "Bad Calibration"); }
// The statement and the question are looked up separately and joined by a blank line, so either
// one can fall back to English alone.
QString logChecksumQuestion()
{
    return Language_Text_Or("READ_TAG", "LOG_CHECKSUM_QUESTION", "Temperature Log checksum has fail, this data may contain errors.")
           + QStringLiteral("\n\n") + Language_Text_Or("READ_TAG", "CONTINUE_ANYWAY", "Continue anyway?");
}
QString logChecksumFailText() { return Language_Text_Or("READ_TAG", "LOG_CHECKSUM_FAIL", "Temperature Log Checksum Fail"); }

} // namespace kalvix::serial
