/*
 * Judges whether a file that does not read can be a logger file, and words the messages about it.
 * Both checks try the program's passwords on the first page alone, without opening the database:
 * noProgramPasswordFits goes by the path, whatFoundDamagedIs by the file whose device and inode
 * were judged earlier. Nothing here writes to the file.
 */
#include "datafiles/unreadable_file.h"

#include "datafiles/passwords/datafile_passwords.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"

#include <QDir>
#include <QFile>

namespace kalvix {

bool noProgramPasswordFits(const QString& path)
{
    const jet::FirstPage firstPage(path);
    for (const QString& password : dataFilePasswords().all())
        if (firstPage.mayFit(password))
            return false;
    // With an empty password table the loop has proved nothing, so the answer is false.
    return !dataFilePasswords().isEmpty();
}

QString unreadableDataFileText(const QString& path)
{
    return Language_Text_Or("DATA_FILE", "UNREADABLE",
                            "The logger file cannot be read: none of the program's passwords opens it (its first "
                            "page fails its check, as when the page is damaged or another program wrote the file). "
                            "It was left as it is:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
}

FoundDamaged whatFoundDamagedIs(const QString& path, const struct stat& judged)
{
    const fileModes::HeldFile held(path);
    if (!held.isFile(judged))
        return FoundDamaged::LoggerFile;
    if (held.stat().st_nlink > 1)
        return FoundDamaged::SecondName;
    // Page 1 read through the file held (its descriptor's own path opens that very file).
    QFile file(QFile::decodeName(held.ownPath()));
    if (!file.open(QIODevice::ReadOnly))
        return FoundDamaged::LoggerFile;
    const QByteArray page = file.read(jet::kCipherPageSize);
    // A short read without an error means a file smaller than one page. After a read error the
    // page stays unjudged, and the answer falls back to LoggerFile.
    if (page.size() < jet::kCipherPageSize)
        return file.error() == QFileDevice::NoError ? FoundDamaged::NotALoggerFile : FoundDamaged::LoggerFile;
    const jet::FirstPage first = jet::FirstPage::ofBytes(page);
    for (const QString& password : dataFilePasswords().all())
        if (first.mayFit(password))
            return FoundDamaged::LoggerFile;
    // No password fitted, which counts against the file only if there were passwords to try.
    return dataFilePasswords().isEmpty() ? FoundDamaged::LoggerFile : FoundDamaged::NotALoggerFile;
}

QString notALoggerFileText(const QString& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so the owner named is that of the link itself. If the
    // lookup fails, the owner line is left out.
    const bool looked = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    return Language_Text_Or("DATA_FILE", "LIST_NOT_A_LOGGER_FILE",
                            "This file was not listed: it has a logger file's name, but it does not read as one (none of the "
                            "program's passwords made it: it may be a document or another program's file). It was left as it is:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(path)
         + (looked ? QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "OWNER", "Owner:") + QLatin1Char(' ') + jet::userNameOf(st.st_uid)
                   : QString())
         + QStringLiteral("\n\n")
         + Language_Text_Or("DATA_FILE", "LIST_NOT_A_LOGGER_FILE_ADVICE",
                            "If it is no logger file, give it another name or move it elsewhere; if it is a logger file of yours, "
                            "restore it from a backup.");
}

} // namespace kalvix
