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

} // namespace kalvix::serial
