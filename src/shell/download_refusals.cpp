#include "shell/download_refusals.h"

#include "shell/language_text.h"
#include "shell/types/logger_types.h"

namespace kalvix {

QString readingsBeyondMemoryText(int loggerType, qint64 readings, qint64 limit)
{
    return Language_Text_Or("GENERIC_ERRORS", "READINGS_BEYOND_MEMORY",
                            "The download claims %1 readings; a %2 logger holds at most %3.")
        .arg(readings)
        .arg(modelName(loggerType))
        .arg(limit);
}

QString readingsNotAsCountedText(qint64 expected, qint64 received)
{
    return Language_Text_Or("GENERIC_ERRORS", "READINGS_NOT_AS_COUNTED",
                            "The logger's readings do not match its count: %1 expected, %2 received.")
        .arg(expected)
        .arg(received);
}

QString noChannelLoggedText()
{
    return Language_Text_Or("GENERIC_ERRORS", "NO_CHANNEL_LOGGED",
                            "The download holds readings of no channel: every channel of the logger is switched off.");
}

} // namespace kalvix
