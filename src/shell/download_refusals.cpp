#include "shell/download_refusals.h"

#include "shell/helpers/date_texts.h"
#include "shell/language_text.h"
#include "shell/ole_date.h"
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

namespace {

// The date and time in the long form, whose year is whole in every locale (a short form may
// write 1931 and 2031 alike); a value that is no calendar date (a logger may send anything)
// as the number it is.
QString timeText(double day)
{
    // From the day value's own date and time: a moment the local clock skips is a time too.
    return oledate::toMoment(day) ? Display_Date_Time_Text(day, DateForm::Long) : QString::number(day);
}

} // namespace

QString timeBeyondFileText(double time, double first, double last)
{
    return Language_Text_Or("GENERIC_ERRORS", "TIME_BEYOND_FILE",
                            "The logger gives the time %1, which a data file cannot hold (it holds times from %2 "
                            "to %3). Nothing was kept: check the logger's clock.")
        .arg(timeText(time), timeText(first), timeText(last));
}

QString waitingForStartText(double firstReadingDue)
{
    return Language_Text_Or("READ_BUTTON", "WAITING_FOR_START",
                            "The logger is waiting for its delayed start: its first reading is due at %1.")
        .arg(Local_Date_Text(firstReadingDue, true));
}

QString waitingForTriggerText()
{
    return Language_Text_Or("READ_TAG", "WAITING_FOR_TRIGGER", "The logger is waiting for its start trigger.");
}

QString tooFewReadingsText(double nextReadingDue)
{
    const QString tooFew = Language_Text_Or("READ_BUTTON", "TOO_FEW_READINGS",
                                            "The logger holds too few readings to show a graph.");
    if (nextReadingDue <= 0)
        return tooFew;
    return tooFew + QLatin1Char(' ')
         + Language_Text_Or("READ_BUTTON", "NEXT_READING_DUE", "Its next reading is due at %1.")
               .arg(Local_Date_Text(nextReadingDue, true));
}

} // namespace kalvix
