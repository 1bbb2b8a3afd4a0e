/*
 * Picks a message for the user by the kind of a jet::Error. dataFileReadFailureText covers the
 * most: it asks dataFileOpenFailureText first, then secondNameAtDataFileText, and words only what
 * those two leave. An empty string means that the function has no words for the error, so a caller
 * has to test for it and use its own; dataFileErrorReason instead has a sentence for every kind.
 * Where the error concerns the data file's own name, that name is looked at again while the text
 * is made, so the message can describe a newer state than the error does. Nothing is remembered
 * between calls.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/data_file_words_parts.h"

#include "shell/language_text.h"

#include <QDir>

// The words of an open or a read of a data file, and why a data file could not be read or written.
namespace kalvix {

using namespace dataFileWords;

namespace {

// Shared by a read that failed with Io or AccessDenied and by a name that cannot be looked at now
// (Standing::Unknown). The text ends in a colon, so the path has to come last.
QString openReadErrorText(const QString& dataFile)
{
    return Language_Text_Or("DATA_FILE", "OPEN_READ_ERROR",
                            "The logger file could not be read now (a disk or network error). Nothing was changed: please "
                            "try again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

} // namespace

// link is one path or several joined by line feeds: "/d/a" alone picks the singular text, while
// "/d/a" and "/d/b" on two lines pick the plural one and are put under it as the same two lines.
QString linkNotOpenedText(const QString& link)
{
    // One name a line: more than one is said as such.
    const QString words = link.contains(QLatin1Char('\n'))
        ? Language_Text_Or("DATA_FILE", "LINKS_NOT_OPENED",
                           "These names in the logger folder are links to other files. Logger files are neither listed nor "
                           "opened through links, which may be pointed at any file:")
        : Language_Text_Or("DATA_FILE", "LINK_NOT_OPENED",
                           "This name in the logger folder is a link to another file. Logger files are neither listed nor "
                           "opened through links, which may be pointed at any file:");
    return words + QStringLiteral("\n\n") + QDir::toNativeSeparators(link);
}

QString fileGoneText(const QString& dataFile)
{
    return Language_Text_Or("DATA_FILE", "REASON_GONE", "The logger file is no longer there.") + QStringLiteral("\n\n")
         + QDir::toNativeSeparators(dataFile);
}

// The error that led here is older than this text, so the choice goes by a fresh standingAt: a
// NotAFile error can end as the link text, as "open it again" when a regular file is back, or as
// the file being gone. The switch has no default: the four kinds that break, and any value added
// to Standing later, reach the text at the end.
QString openAtDataFileNameText(const QString& dataFile)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    switch (standingAt(dataFile)) {
    case Standing::Link:
        return linkNotOpenedText(dataFile);
    case Standing::File:
        return Language_Text_Or("DATA_FILE", "NAME_BACK_OPEN",
                                "The logger file was not opened: for a moment a link, folder or device stood at its name. A file "
                                "stands there again now: open it again:")
             + named;
    case Standing::Nothing:
        return fileGoneText(dataFile);
    case Standing::Unknown:
        return openReadErrorText(dataFile);
    case Standing::Folder:
    case Standing::Fifo:
    case Standing::Device:
    case Standing::Socket:
        break;
    }
    return Language_Text_Or("DATA_FILE", "OPEN_NOT_A_FILE", "The logger file was not opened: what stands at its name is no logger file:")
         + named + standingLineOf(dataFile) + ownerOf(dataFile);
}

// Returns "" for an error that neither the switch nor jet::besideTheFile claims.
// dataFileReadFailureText relies on this to go on to its own words; a catch-all text here would
// hide those for damage, a disk error or a missing file.
QString dataFileOpenFailureText(const jet::Error& error, const QString& dataFile)
{
    switch (error.kind) {
    case jet::ErrorKind::NotAFile: {
        const QString path = obstaclePathOf(error);
        // An error that names no path is taken to mean the data file itself. Only a different path
        // gets the obstacle text and the advice on freeing that name.
        if (path.isEmpty() || samePath(path, dataFile))
            return openAtDataFileNameText(dataFile);
        return Language_Text_Or("DATA_FILE", "OPEN_OBSTACLE",
                                "The logger file was not opened: a link, folder or device that this program did not make stands at a "
                                "name its saves use:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(path) + standingLineOf(path) + ownerOf(path)
             + QStringLiteral("\n\n") + blockedNameAdvice(path, dataFile, true);
    }
    case jet::ErrorKind::NoDescriptorPaths:
        return Language_Text_Or("DATA_FILE", "NO_DESCRIPTOR_PATHS_OPEN",
                                "The logger file was not opened: logger files are read through the system's /proc file system, "
                                "which is missing here. Ask your administrator to mount it (mount -t proc proc /proc), then try "
                                "again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    case jet::ErrorKind::FileReplaced:
        return Language_Text_Or("DATA_FILE", "FILE_REPLACED",
                                "The logger file was replaced by another file while it was open. Nothing more was read from it or "
                                "written into it: open it again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    case jet::ErrorKind::FileInUse:
        return Language_Text_Or("DATA_FILE", "OPEN_IN_USE",
                                "The logger file is being saved by another program and could not be opened now: please "
                                "try again in a moment.")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    default:
        break;
    }
    // What lies beside the file: its journal, marker or lock, named by its path.
    if (!jet::besideTheFile(error.kind))
        return QString();
    const QString path = obstaclePathOf(error);
    // When the error names no path, the data file's journal path is used, so that the text still
    // has a file to name.
    return journalFailureText(error, path.isEmpty() ? jet::journalPathOf(dataFile) : path);
}

// The order of the steps matters. secondNameAtDataFileText has to run before the password and
// damage checks: a file with another name that no password opens, or that is malformed, gets its
// words there, while the later steps would return "" for it or call it damaged.
QString dataFileReadFailureText(const jet::Error& error, const QString& dataFile)
{
    if (const QString words = dataFileOpenFailureText(error, dataFile); !words.isEmpty())
        return words;
    if (const QString words = secondNameAtDataFileText(error, dataFile, false); !words.isEmpty())
        return words;
    // No password of the program's opens it: the caller's own words say so.
    if (error.ok() || error.kind == jet::ErrorKind::BadPassword)
        return QString();
    const QString file = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    switch (error.kind) {
    case jet::ErrorKind::Damaged:
    case jet::ErrorKind::NoSuchTable:
        return Language_Text_Or("DATA_FILE", "OPEN_DAMAGED", "The logger file could not be read: it is damaged (its contents are malformed):")
             + file;
    case jet::ErrorKind::Io:
    case jet::ErrorKind::AccessDenied:
        return openReadErrorText(dataFile);
    case jet::ErrorKind::FileNotFound:
        return fileGoneText(dataFile);
    default:
        // What is left gets a general heading, then the reason, then the path. Words packed by
        // ownWordsError would appear unchanged as the reason.
        return Language_Text_Or("LOGGER_FILE", "NOT_READ", "Error Reading selected file") + QStringLiteral("\r\n\r\n")
             + dataFileErrorReason(error) + file;
    }
}

// Packs finished words into an error, so that they can go wherever a jet::Error is expected. Kind
// Other with number 0 is the mark that dataFileErrorReason looks for: ownWordsError("Folder is
// full") comes back from it as "Folder is full". Empty words do not pass that test and end as the
// text for unforeseen errors.
jet::Error ownWordsError(const QString& words)
{
    jet::Error e;
    e.kind = jet::ErrorKind::Other;
    e.number = 0;
    e.description = words;
    return e;
}

// Gives the reason alone, with no heading and no path, because callers set it inside longer texts:
// dataFileReadFailureText and holdFailureText put a heading before it, and replacedWhileSavedText
// adds sentences after it.
QString dataFileErrorReason(const jet::Error& error)
{
    // An Other error with a number that is not 0 fails this test, so its description stays out of
    // the text and the default below answers.
    if (error.kind == jet::ErrorKind::Other && error.number == 0 && !error.description.isEmpty())
        return error.description;
    switch (error.kind) {
    case jet::ErrorKind::DiskFull:
    case jet::ErrorKind::JournalNoRoom:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ROOM", "There is no room left on the disk.");
    case jet::ErrorKind::Io:
    case jet::ErrorKind::JournalUnreadable:
        return Language_Text_Or("SYSTEM_ERRORS", "IO_ERROR", "The disk or network failed to read or write (an input/output error).");
    case jet::ErrorKind::AccessDenied:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ACCESS", "You have no access to this file or folder.");
    case jet::ErrorKind::Damaged:
    case jet::ErrorKind::NoSuchTable:
    case jet::ErrorKind::NoSuchField:
        return Language_Text_Or("DATA_FILE", "REASON_DAMAGED", "The logger file is damaged: its contents are malformed.");
    case jet::ErrorKind::BadPassword:
        return Language_Text_Or("DATA_FILE", "REASON_NO_PASSWORD", "None of the program's passwords opens the logger file.");
    case jet::ErrorKind::FileInUse:
        return Language_Text_Or("DATA_FILE", "REASON_IN_USE", "The logger file is in use by another program.");
    case jet::ErrorKind::FileNotFound:
        return Language_Text_Or("DATA_FILE", "REASON_GONE", "The logger file is no longer there.");
    case jet::ErrorKind::FileReplaced:
        return Language_Text_Or("DATA_FILE", "REASON_REPLACED", "The logger file was replaced by another file while it was open.");
    case jet::ErrorKind::DuplicateKey:
        return Language_Text_Or("DATA_FILE", "REASON_DUPLICATE",
                                "The logger file holds this download already (stored meanwhile by another save or program), so it "
                                "was not added again. Open the logger file's records to see what it holds.");
    case jet::ErrorKind::TooManyFiles:
        return Language_Text_Or("DATA_FILE", "REASON_TOO_MANY_FILES",
                                "This program (or the computer) has as many files open as it may: close some programs, then "
                                "try again.");
    case jet::ErrorKind::NoSafePut:
        return Language_Text_Or("DATA_FILE", "REASON_NO_SAFE_PUT",
                                "The logger file cannot be written where it lies, and the network share it lies on cannot put a "
                                "new copy in its place without risk to a file another program puts there.")
             + QLatin1Char(' ')
             + Language_Text_Or("DATA_FILE", "NO_SAFE_PUT_ADVICE",
                                "Keep the logger files on a local disk, or have the logger file made writable for you.");
    case jet::ErrorKind::NoDescriptorPaths:
        return Language_Text_Or("DATA_FILE", "REASON_NO_PROC",
                                "Logger files are read and written through the system's /proc file system, which is missing "
                                "here: ask your administrator to mount it (mount -t proc proc /proc).");
    default:
        // What the engine said goes to the log, with its number.
        return Language_Text_Or("DATA_FILE", "REASON_UNFORESEEN",
                                "The work on the logger file stopped for a reason this program did not foresee (the program's "
                                "log tells it). Nothing was changed.")
             + QLatin1Char(' ')
             + Language_Text_Or("DATA_FILE", "UNFORESEEN_ADVICE",
                                "Try again; if it happens again, keep a copy of the logger file and ask for help.");
    }
}

} // namespace kalvix
