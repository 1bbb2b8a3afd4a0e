/*
 * Chooses the text for a save that did not go through as planned, from a jet::Error with a path or
 * from a whole SafeUpdateResult. holdFailureText asks saveSurroundingsText first and adds a
 * general text if that has none; saveSurroundingsText in turn hands paths and errors to the
 * narrower functions. An empty string means "no words for this" and lets the caller go on. Texts
 * about the logger file's own name rest on a new look at the disk, not on the error alone.
 * saveRefusedText adds the closing sentence about the open download, and recognises texts that
 * already have one by searching for their exact phrases.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/data_file_words_parts.h"

#include "platform/jet/jet_new_file.h"
#include "shell/language_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

// The words of a save refused or failed: what stopped it, what became of the file at the name,
// and that the download is still open.
namespace kalvix {

using namespace dataFileWords;

// path is whatever stopped the save: the logger file itself or a name beside it. For a name beside
// it, dataFileOfSidePath finds the logger file that the advice is about. Kinds without a case give
// "".
QString savePathFailureText(const jet::Error& error, const QString& path)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    switch (error.kind) {
    case jet::ErrorKind::NotAFile:
        // This cannot loop: saveAtDataFileNameText calls back here only when the name cannot be
        // looked at, and then with kind Io, which is answered below without another look.
        if (isDataFileItself(path))
            return saveAtDataFileNameText(path);
        return Language_Text_Or("DATA_FILE", "OBSTACLE",
                                "Nothing was saved: a link, folder or device that this program did not make stands at a name the save "
                                "uses beside the logger file:")
             + named + standingLineOf(path) + ownerOf(path) + QStringLiteral("\n\n")
             + blockedNameAdvice(path, dataFileOfSidePath(path), true);
    case jet::ErrorKind::Io:
        return Language_Text_Or("DATA_FILE", "SAVE_PATH_ERROR",
                                "Nothing was saved: a file that the save keeps beside the logger file could not be read or "
                                "written now (a disk or network error). Please try again:")
             + named;
    case jet::ErrorKind::SideFileTaken:
        return sideFileTakenText(path, dataFileOfSidePath(path));
    case jet::ErrorKind::NoDescriptorPaths:
        return Language_Text_Or("DATA_FILE", "NO_DESCRIPTOR_PATHS",
                                "Nothing was saved: a new logger file is made through the system's /proc file system, "
                                "which is missing here. Ask your administrator to mount it (mount -t proc proc "
                                "/proc), then try again:")
             // The logger file the user knows, not the hidden name it is made under.
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFileOfSidePath(path));
    case jet::ErrorKind::TooManyFiles:
        return Language_Text_Or("DATA_FILE", "TOO_MANY_FILES",
                                "Nothing was saved: too many files are open, in this program or on the computer, so the file "
                                "below could not be opened. Close some programs and try again:")
             + named;
    default:
        return QString();
    }
}

// Returns "" for kinds that savePathFailureText does not word, so the caller still needs words of
// its own.
QString newFileFailureText(const jet::Error& error, const QString& dataFile)
{
    // The new file was made, but something was put at the logger file's name meanwhile.
    if (error.kind == jet::ErrorKind::AlreadyExists)
        return newFileNameTakenText(dataFile);
    QString path = obstaclePathOf(error);
    // Without a path in the error, the name this process makes the new file under is used; it
    // depends on the process id, so it has to be worked out in the process that made the save.
    if (path.isEmpty())
        path = jet::creatingPathOf(dataFile, QCoreApplication::applicationPid());
    return savePathFailureText(error, path);
}

namespace {

// Kept in one place because replacedWhileSavedText writes this sentence and saveRefusedText
// searches for it: if the two differed, the user would be told twice that the download is still
// open.
QString stillOpenSaveAgainText()
{
    return Language_Text_Or("DATA_FILE", "STILL_OPEN_SAVE_AGAIN", "The download is still open: save it again:");
}

} // namespace

// Two facts pick the middle sentence. With no file at the name and savedUnnamed false, nothing was
// saved or changed; with no file and savedUnnamed true, the reason stands alone, since "nothing
// was saved" would be untrue. With another file at the name, savedUnnamed true says that this file
// lacks the download, and false says that it was left as it is.
QString replacedWhileSavedText(const QString& dataFile, bool savedUnnamed, const QString& keptAt)
{
    // As things stand when the words are made: another file at the name, or none at all.
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as something at
    // the name. Only ENOENT means gone: a failure such as EACCES proves nothing about the name and
    // is worded as a replaced file. errno is read only after lstat has failed, as it means nothing
    // otherwise.
    const bool gone = ::lstat(QFile::encodeName(dataFile).constData(), &st) != 0 && errno == ENOENT;
    QString words = dataFileErrorReason(jet::makeError(gone ? jet::ErrorKind::FileNotFound : jet::ErrorKind::FileReplaced, dataFile));
    if (gone && !savedUnnamed)
        words += QLatin1Char(' ') + Language_Text_Or("DATA_FILE", "NOTHING_SAVED", "Nothing was saved, and nothing was changed.");
    else if (!gone)
        words += QLatin1Char(' ')
               + (savedUnnamed ? Language_Text_Or("DATA_FILE", "SAVED_NOT_AT_NAME", "The file now at its name does not hold the download.")
                               : Language_Text_Or("DATA_FILE", "SAVE_REPLACED",
                                                  "Nothing was saved, and the file now at its name was left as it is."));
    // An empty keptAt means there is no set-aside file to name. Otherwise its path gets a line of
    // its own, and a blank line parts it from the closing sentence.
    if (!keptAt.isEmpty())
        words += QLatin1Char(' ')
               + Language_Text_Or("DATA_FILE", "KEPT_SET_ASIDE",
                                  "The logger file itself was kept whole, and lies here:")
               + QStringLiteral("\n") + QDir::toNativeSeparators(keptAt) + QStringLiteral("\n\n");
    else
        words += QLatin1Char(' ');
    return words + stillOpenSaveAgainText() + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

// The two error kinds tested first win over result.failure, because freeing descriptors or
// mounting /proc is what helps, whichever step failed. Failures other than Busy and Obstacle give
// "".
QString saveSurroundingsText(const SafeUpdateResult& result)
{
    // Whatever stopped the save, a process out of file descriptors, or a system without /proc,
    // is told so.
    if (result.error.kind == jet::ErrorKind::TooManyFiles)
        return savePathFailureText(result.error, result.obstacle.isEmpty() ? result.error.path : result.obstacle);
    if (result.error.kind == jet::ErrorKind::NoDescriptorPaths && !result.obstacle.isEmpty())
        return saveOpenFailureText(result.error, result.obstacle);
    switch (result.failure) {
    case SafeUpdateFailure::Busy:
        // A save of ours holds the file's lock; anyone else (a reader, a writer that is no save
        // of ours) holds the engine's lock on it.
        if (!result.heldByAnotherConnection)
            return Language_Text_Or("DATA_FILE", "IN_USE",
                                    "The logger file is in use by another save. Nothing was saved: please try again in a moment.");
        return Language_Text_Or("DATA_FILE", "IN_USE_READER",
                                "The logger file is being read or written by another program. Nothing was saved: please "
                                "try again in a moment.");
    case SafeUpdateFailure::Obstacle:
        // Tested before the journal words: here the obstacle is the logger file's own name, and
        // the text needs savedUnnamed and keptAt from the result.
        if (result.error.kind == jet::ErrorKind::FileReplaced)
            return replacedWhileSavedText(result.obstacle, result.savedUnnamed, result.keptAt);
        // If the journal has no words for it, any kind but Io is passed on as a NotAFile error for
        // the obstacle. savePathFailureText words both kinds, so an Obstacle failure does not come
        // back empty.
        if (const QString words = journalFailureText(result.error, result.obstacle); !words.isEmpty())
            return words;
        // A disk error looking at a path of the save is no obstacle to remove.
        return savePathFailureText(result.error.kind == jet::ErrorKind::Io ? result.error : jet::notAFileError(result.obstacle),
                                   result.obstacle);
    default:
        return QString();
    }
}

QString holdFailureText(const SafeUpdateResult& failure)
{
    if (const QString words = saveSurroundingsText(failure); !words.isEmpty())
        return words;
    // The fallback for what saveSurroundingsText leaves, so this function does not return "". The
    // obstacle's path is added only if there is one.
    return Language_Text_Or("LOGGER_FILE", "SAVE_ERROR", "Save error") + QStringLiteral("\r\n\r\n")
         + dataFileErrorReason(failure.error)
         + (failure.obstacle.isEmpty() ? QString() : QStringLiteral("\n\n") + QDir::toNativeSeparators(failure.obstacle));
}

namespace {

// What the user can do about a link at the logger file's name (the words begin by saying that
// the download is still open).
QString saveOntoLinkAdvice(bool mayRemoveIt)
{
    // saveRefusedText searches for both variants, so a third one would have to be added there too.
    return mayRemoveIt ? Language_Text_Or("DATA_FILE", "SAVE_ONTO_LINK_REMOVE",
                                          "The download is still open: remove the link, or move the logger file itself to that name, "
                                          "then save again.")
                       : Language_Text_Or("DATA_FILE", "SAVE_ONTO_LINK_ASK",
                                          "The download is still open: ask the link's owner or an administrator to remove it, then "
                                          "save again.");
}

} // namespace

QString saveOntoLinkText(const QString& link)
{
    return Language_Text_Or("DATA_FILE", "SAVE_ONTO_LINK",
                            "Nothing was saved: a link stands at the logger file's name. Logger files are never made, "
                            "opened or written through a link, which may point at any file:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(link) + ownerOf(link) + QStringLiteral("\n\n")
         + saveOntoLinkAdvice(mayRemove(link));
}

// Looks at the name afresh, since what stopped the save may have gone: a regular file or a free
// name now leads to "save again", and only something still in the way gets its owner and advice on
// removing it.
QString saveAtDataFileNameText(const QString& dataFile)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    switch (standingAt(dataFile)) {
    case Standing::Link:
        return saveOntoLinkText(dataFile);
    case Standing::File:
        return Language_Text_Or("DATA_FILE", "NAME_BACK_SAVE",
                                "Nothing was saved: for a moment a link, folder or device stood at the logger file's name. The "
                                "logger file stands there again now: save again:")
             + named;
    case Standing::Nothing:
        return Language_Text_Or("DATA_FILE", "NAME_FREED_SAVE",
                                "Nothing was saved: for a moment a link, folder or device stood at the logger file's name. "
                                "Nothing stands there now: save again:")
             + named;
    // The error carries no path because savePathFailureText names the one given as its second
    // argument.
    case Standing::Unknown:
        return savePathFailureText(jet::makeError(jet::ErrorKind::Io, QString()), dataFile);
    case Standing::Folder:
    case Standing::Fifo:
    case Standing::Device:
    case Standing::Socket:
        break;
    }
    return Language_Text_Or("DATA_FILE", "SAVE_ONTO_NOT_A_FILE",
                            "Nothing was saved: what stands at the logger file's name is no logger file. It was left as it is:")
         + named + standingLineOf(dataFile) + ownerOf(dataFile) + QStringLiteral("\n\n") + notAFileAdvice(dataFile);
}

QString newFileNameTakenText(const QString& dataFile)
{
    // Only a regular file gets the text below. It cannot be left to saveAtDataFileNameText, which
    // would say that the logger file is back, while this is another file put there during the
    // save.
    if (standingAt(dataFile) != Standing::File)
        return saveAtDataFileNameText(dataFile);
    return Language_Text_Or("DATA_FILE", "NEW_NAME_TAKEN",
                            "Nothing was saved: while the new logger file was being made, another file was put at its name. "
                            "That file was left as it is:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile) + ownerOf(dataFile);
}

// The checks run from the most telling to the most general: what stands at the name, then a second
// name of the file, then /proc in the words of a save, since dataFileOpenFailureText would speak
// of an open. The result can still be "".
QString saveOpenFailureText(const jet::Error& error, const QString& dataFile)
{
    // A link standing there now is what the save met, whatever the open said.
    if (standingAt(dataFile) == Standing::Link
        || (error.kind == jet::ErrorKind::NotAFile && (obstaclePathOf(error).isEmpty() || samePath(obstaclePathOf(error), dataFile))))
        return saveAtDataFileNameText(dataFile);
    if (const QString words = secondNameAtDataFileText(error, dataFile, true); !words.isEmpty())
        return words;
    if (error.kind == jet::ErrorKind::NoDescriptorPaths)
        return Language_Text_Or("DATA_FILE", "NO_DESCRIPTOR_PATHS_SAVE",
                                "Nothing was saved: logger files are read and written through the system's /proc file system, "
                                "which is missing here. Ask your administrator to mount it (mount -t proc proc /proc), then "
                                "save again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    return dataFileOpenFailureText(error, dataFile);
}

// Empty words stay empty, so a caller can still see that there was no text. "In use by another
// save" gets the closing sentence added, while the text of saveOntoLinkText comes back unchanged
// because it holds one of the two advices.
QString saveRefusedText(const QString& words)
{
    // The words of a link at the file's name, and of a file replaced while it was saved, say so
    // themselves.
    if (words.isEmpty() || words.contains(saveOntoLinkAdvice(true)) || words.contains(saveOntoLinkAdvice(false))
        || words.contains(stillOpenSaveAgainText()))
        return words;
    return words + QStringLiteral("\n\n")
         + Language_Text_Or("DATA_FILE", "DOWNLOAD_STILL_OPEN",
                            "The download is still open: it can be saved again once this is dealt with.");
}

QString sideFileTakenText(const QString& path, const QString& dataFile)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path) + ownerOf(path);
    // A new file's hidden names: no logger file stands there yet, and the next save that meets
    // such a file makes the new file under a name nobody can guess (jet::createDatabaseFile).
    if (path.contains(QLatin1String(".creating"))) {
        // Neither variant asks the user to remove the file, since the next save avoids that name;
        // an owner the system does not know only changes how the file is described.
        if (ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN_NEW_ADMIN",
                                    "Nothing was saved: a file this program did not make, of an owner unknown to this "
                                    "computer, stood at a name the new logger file was made under. It was left as it is. Save "
                                    "again: the new file is then made under another name:")
                 + named;
        return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN_NEW",
                                "Nothing was saved: a file this program did not make stood at a name the new logger file was "
                                "made under. It was left as it is. Save again: the new file is then made under another name:")
             + named;
    }
    // Other side names stay blocked until the file there is dealt with, so this text also names
    // the logger file and gives advice.
    return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN",
                            "Nothing was saved: a file this program did not make stands at a name the save uses beside the logger "
                                "file. It was not used, and nothing was changed:")
         + named + loggerFileLine(dataFile) + QStringLiteral("\n\n") + blockedNameAdvice(path, dataFile, true);
}

// Unlike the refusals above, this tells of a write that was done, so it must not say that nothing
// was saved.
QString savedUnconfirmedText(const QString& dataFile)
{
    return Language_Text_Or("DATA_FILE", "SAVED_UNCONFIRMED",
                            "The download was written into the logger file, but the disk did not confirm that it is "
                            "stored safely. If it is missing after a restart, save it again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

} // namespace kalvix
