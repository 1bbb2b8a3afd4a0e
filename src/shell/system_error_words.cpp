/*
 * Maps a kind of system error to one sentence for the user, looked up under its own key of
 * SYSTEM_ERRORS through Language_Text_Or, with an English wording passed along.
 */
#include "shell/system_error_words.h"

#include "shell/language_text.h"

namespace kalvix {

QString System_Error_Words(SystemError error)
{
    switch (error) {
    case SystemError::NoRoom:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ROOM", "There is no room left on the disk.");
    case SystemError::NoAccess:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ACCESS", "You have no access to this file or folder.");
    case SystemError::ReadOnly:
        return Language_Text_Or("SYSTEM_ERRORS", "READ_ONLY", "The disk or folder is read-only: nothing can be written to it.");
    case SystemError::InputOutput:
        return Language_Text_Or("SYSTEM_ERRORS", "IO_ERROR",
                                "The disk or network failed to read or write (an input/output error).");
    case SystemError::QuotaUsedUp:
        return Language_Text_Or("SYSTEM_ERRORS", "QUOTA", "Your disk quota is used up.");
    case SystemError::TooLarge:
        return Language_Text_Or("SYSTEM_ERRORS", "TOO_LARGE", "The file is too large for this disk or file system.");
    }
    // The switch has no default, so a value without a sentence of its own ends here as an empty
    // string; callers have to allow for that.
    return QString();
}

} // namespace kalvix
