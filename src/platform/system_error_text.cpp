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

struct Words {
    std::mutex mutex;
    std::function<QString(SystemError)> words;
};

Words& installedWords()
{
    static Words w;
    return w;
}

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

QString systemErrorTextOf(const QString& qtText)
{
    const QString text = qtText.trimmed();
    if (text.isEmpty())
        return qtText;
    for (const auto& e : kErrors)
        if (text == qt_error_string(e.err))
            return systemErrorText(e.err);
    return qtText;
}

QString fileErrorText(const QFileDevice& file) { return systemErrorTextOf(file.errorString()); }

} // namespace kalvix
