/*
 * Turns an errno, or the text Qt made from one, into the words a user is shown. An errno is looked
 * up in a fixed table of error kinds, and the installed function is asked for that kind's words;
 * strerror answers when there is no kind, no function or an empty text. A Qt text is first traced
 * back to its errno and then takes the same path. The installed function is shared by the whole
 * program behind one mutex.
 */
#include "platform/system_error_text.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kalvix {

namespace {

// The errnos of each error, in the order they are looked for.
constexpr struct {
    int err;
    SystemError error;
} kErrors[] = {
    {ENOSPC, SystemError::NoRoom},   {EACCES, SystemError::NoAccess},    {EPERM, SystemError::NoAccess},
    {EROFS, SystemError::ReadOnly},  {EIO, SystemError::InputOutput},    {EDQUOT, SystemError::QuotaUsedUp},
    {EFBIG, SystemError::TooLarge},
};

// Above every errno of the systems the program runs on (Linux's highest is 133).
constexpr int kErrnoBound = 256;

struct Words {
    std::mutex mutex;
    std::function<QString(SystemError)> words;
};

Words& installedWords()
{
    static Words w;
    return w;
}

// Copies the function under the lock and calls it after the lock is released: the mutex is not
// recursive, so words that call back into these functions would otherwise deadlock.
QString wordsOf(SystemError error)
{
    std::function<QString(SystemError)> words;
    {
        const std::lock_guard<std::mutex> lock(installedWords().mutex);
        words = installedWords().words;
    }
    return words ? words(error) : QString();
}

} // namespace

std::optional<SystemError> userSystemError(int err)
{
    for (const auto& e : kErrors)
        if (e.err == err)
            return e.error;
    return std::nullopt;
}

void setSystemErrorWords(std::function<QString(SystemError)> words)
{
    const std::lock_guard<std::mutex> lock(installedWords().mutex);
    installedWords().words = std::move(words);
}

QString systemErrorText(int err)
{
    if (const std::optional<SystemError> error = userSystemError(err)) {
        const QString words = wordsOf(*error);
        if (!words.isEmpty())
            return words;
    }
    return QString::fromLocal8Bit(std::strerror(err)).trimmed();
}

std::optional<int> errnoOfQtText(const QString& qtText)
{
    const QString text = qtText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Past the errnos the system knows, strerror numbers its text ("Unknown error 300").
    for (int err = 1; err < kErrnoBound; ++err)
        if (text == qt_error_string(err))
            return err;
    return std::nullopt;
}

QString systemErrorTextOf(const QString& qtText)
{
    const std::optional<int> err = errnoOfQtText(qtText);
    // An errno outside the table keeps Qt's text: for ENOENT the search finds 2,
    // userSystemError(2) gives nullopt, and qtText returns untrimmed.
    return err && userSystemError(*err) ? systemErrorText(*err) : qtText;
}

QString fileErrorText(const QFileDevice& file) { return systemErrorTextOf(file.errorString()); }

} // namespace kalvix
