#include "serial/serial_texts.h"

#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/strings.h"

namespace kalvix::serial {

void logLine(const QString& message) { Write_Log(message); }

QString resourceText(int id, const char* english)
{
    const std::optional<QString> text = resString(id);
    return text && !text->isEmpty() ? *text : QString::fromLatin1(english);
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
QString logChecksumQuestion()
{
    return Language_Text_Or("READ_TAG", "LOG_CHECKSUM_QUESTION", "Temperature Log checksum has fail, this data may contain errors.")
           + QStringLiteral("\n\n") + Language_Text_Or("READ_TAG", "CONTINUE_ANYWAY", "Continue anyway?");
}
QString logChecksumFailText() { return Language_Text_Or("READ_TAG", "LOG_CHECKSUM_FAIL", "Temperature Log Checksum Fail"); }

} // namespace kalvix::serial
