#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDevice;

// The words a user is shown for an error the system reports (an errno). The errors a user meets
// when a file is written or read are said in the program's interface language; the system's own
// text (strerror, which follows the desktop's language, not the program's) only for the rest, so
// a box never reads French first and Portuguese after.
namespace kalvix {

enum class SystemError {
    NoRoom,       // ENOSPC
    NoAccess,     // EACCES, EPERM
    ReadOnly,     // EROFS
    InputOutput,  // EIO
    QuotaUsedUp,  // EDQUOT
    TooLarge,     // EFBIG
};

// The error of those that err is, if it is one.
std::optional<SystemError> userSystemError(int err);

// The interface language's words for each, installed by the program's wiring. Unset, or
// answering an empty text, leaves the system's own text.
void setSystemErrorWords(std::function<QString(SystemError)> words);

// The text of errno err as the user is shown it.
QString systemErrorText(int err);

// The errno whose text Qt gives (qt_error_string, the system's text in the desktop's language)
// is exactly qtText, blanks around it aside; nullopt for any other text (Qt's own words).
std::optional<int> errnoOfQtText(const QString& qtText);

// A text Qt gave for a failed file operation: Qt keeps no errno, only its text of it
// (qt_error_string), so a text that is exactly Qt's text of one of the errors above is said as
// systemErrorText says that error; any other text (Qt's own words) is returned as it is.
QString systemErrorTextOf(const QString& qtText);

// The device's errorString(), said that way.
QString fileErrorText(const QFileDevice& file);

} // namespace kalvix
