/*
 * Checks that a file name picked for saving can be written, asks again until one can, and reports
 * the outcome of the write in a message box. The empty text from saveFileNameProblem means "no
 * problem", and chooseSaveFile ends its loop on it. The check only looks at the disk and creates
 * nothing, so a write that follows can still fail.
 */
#include "shell/helpers/save_file_choice.h"

#include "shell/language_text.h"
#include "shell/msgbox.h"

#include <QDir>
#include <QFileInfo>

namespace kalvix {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

QString saveFileNameProblem(const QString& path)
{
    const QFileInfo file(path);
    if (path.trimmed().isEmpty() || path.endsWith(QLatin1Char('/')) || file.isDir())
        return Language_Text_Or("MESSAGES", "SAVE_IS_FOLDER", "This is a folder, not a file name:") + QLatin1Char('\n')
               + shown(path);
    const QFileInfo folder(file.absolutePath());
    // With "1/2.csv" typed in /home, the folder looked for is /home/1; if that is missing, the
    // hint about the slash explains why.
    if (!folder.isDir())
        return Language_Text_Or("MESSAGES", "SAVE_NO_FOLDER", "The file cannot be written there: this folder does not exist:")
               + QLatin1Char('\n') + shown(folder.absoluteFilePath()) + QStringLiteral("\n\n")
               + Language_Text_Or("MESSAGES", "SAVE_NO_SLASH", "A \"/\" in a file name separates folders: choose a name without one.");
    // An existing file needs its own write permission, a new one that of its folder, which is
    // known to exist by now.
    if ((file.exists() && !file.isWritable()) || (!file.exists() && !folder.isWritable()))
        return Language_Text_Or("MESSAGES", "SAVE_NOT_WRITABLE", "This file may not be written:") + QLatin1Char('\n') + shown(path);
    return QString();
}

QString fileTypeFilter(const char* key, const char* english, const QString& patterns)
{
    return Language_Text_Or("EXPORT_FILE", key, english) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

std::optional<QString> chooseSaveFile(SaveFileRequest request)
{
    for (;;) {
        const std::optional<QString> name = fileDialogs().saveFileName(request);
        if (!name)
            return std::nullopt;
        const QString problem = saveFileNameProblem(*name);
        if (problem.isEmpty())
            return name;
        showProgramMessage(problem, PromptIcon::Exclamation);
        // The request is a copy, so the caller's start name stays as it was.
        request.startName = *name;
    }
}

void showFileWritten(const QString& path)
{
    showProgramMessage(Language_Text_Or("MESSAGES", "FILE_WRITTEN", "The file was written to:") + QLatin1Char('\n') + shown(path),
                       PromptIcon::Information);
}

void showFileNotWritten(const QString& path, const QString& reason)
{
    showProgramMessage(Language_Text_Or("MESSAGES", "FILE_NOT_WRITTEN", "The file could not be written:") + QLatin1Char('\n')
                           + shown(path) + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason),
                       PromptIcon::Exclamation);
}

} // namespace kalvix
