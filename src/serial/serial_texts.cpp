#include "serial/serial_texts.h"

#include "shell/log.h"
#include "shell/strings.h"

namespace kalvix::serial {

void logLine(const QString& message) { Write_Log(message); }

QString resourceText(int id, const char* english)
{
    const std::optional<QString> text = resString(id);
    return text && !text->isEmpty() ? *text : QString::fromLatin1(english);
}

} // namespace kalvix::serial
