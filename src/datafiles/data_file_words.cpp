/*
 * Turns error kinds, save results and journal notices into the words a user reads, looking at the
 * disk again for owners and for what stands at a path now. A failed save enters through
 * saveSurroundingsText or saveOpenFailureText, a failed open or read through
 * dataFileOpenFailureText or dataFileReadFailureText, and all of these can reach
 * journalFailureText for trouble beside the file. An empty string means that a function has no
 * words for the error, and its caller then tries the next text or a general one. The order of the
 * tests matters for that reason: the special case has to be asked before the general one. Nothing
 * here changes a file.
 */
#include "datafiles/safe_update.h"

#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_new_file.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// The words a user reads of a data file's surroundings: a save or open stopped by what lies
// beside the file, a journal rolled back or set aside.
namespace kalvix {

namespace {

// "Owner: <name>" as a line under a path: by the user's name, or number where the system knows no
// name for it.
QString ownerLineOf(uid_t uid)
{
    // The line brings its own line feed in front, so it can be appended directly behind a path. A
    // text that appends nothing here keeps its layout, which is why ownerOf may return "" without
    // leaving a blank line.
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "OWNER", "Owner:") + QLatin1Char(' ') + jet::userNameOf(uid);
}

// The owner of the file at path, as a line under its path ("" when the path cannot be looked at).
QString ownerOf(const QString& path)
{
    // lstat looks at the name itself and does not follow a link: for a link the owner shown is the
    // link's own, who is the one to ask for its removal, and not the owner of the file it points
    // at.
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return ownerLineOf(st.st_uid);
}

// This user may remove the file at path (fileModes::thisUserMayRemove).
bool mayRemove(const QString& path) { return fileModes::thisUserMayRemove(path); }

// The data file a journal's path belongs to (the path itself where it names no journal).
QString dataFileOfJournal(const QString& journal)
{
    // "/data/A.SDB-journal" gives "/data/A.SDB", while "/data/A.SDB" comes back as it is. The
    // caller can therefore pass either path, and the comparison is case-sensitive.
    const QString suffix = QStringLiteral("-journal");
    return journal.endsWith(suffix) ? journal.chopped(suffix.size()) : journal;
}

// The data file a path beside it belongs to: its journal, marker or lock, a copy or new file's
// hidden name (".<data file>.<pid>.new") and their journals.
QString dataFileOfSidePath(const QString& path)
{
    // The first group takes as little as it can, and the end of the pattern must match one of the
    // known endings. ".A.SDB.812.new", ".A.SDB.812r3f.creating", ".A.SDB.lock" and
    // ".A.SDB.journal-mark" all give "A.SDB".
    static const QRegularExpression hidden(QStringLiteral("^\\.(.+?)\\.(?:\\d+(?:r[0-9a-f]+)?\\.(?:new|compacting|creating)|lock|journal-mark)$"));
    // A trailing "-journal" goes first, so the journal of a hidden copy is found too:
    // ".A.SDB.812.new-journal" becomes ".A.SDB.812.new", which the pattern then reads as belonging
    // to "A.SDB".
    const QFileInfo info(dataFileOfJournal(path));
    const QRegularExpressionMatch m = hidden.match(info.fileName());
    // The name found is put back into the folder of the side path. A name that does not match the
    // pattern comes back without its "-journal", which makes a data file's own path its own
    // answer; isDataFileItself rests on that.
    return m.hasMatch() ? info.dir().filePath(m.captured(1)) : info.filePath();
}

// Only the owner of the path (or the superuser) may change what it lets this user do.
bool ownedByAnother(const QString& path)
{
    // False for an empty path, for one that cannot be looked at and for the superuser.
    // journalFailureText then uses the words that ask this user to make the path writable, since
    // no other owner has to be asked.
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid()
        && ::geteuid() != 0;
}

// The system's user database knows uid: only then can the user be asked to find its owner.
bool userKnown(uid_t uid)
{
    // getpwuid_r returns 0 with a null result when the user has no entry, so both the return value
    // and the pointer are tested. A lookup that fails counts as not known as well, which leads to
    // the advice to ask an administrator. The strings of the entry live in this buffer, and
    // nothing of them is used after the return.
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    return ::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found;
}

// The owner of the file at path is a user the system's user database does not know.
bool ownerUnknown(const QString& path)
{
    // A path that cannot be looked at gives false: the words say "unknown to this computer" after
    // an owner was really read from the path and then not found in the user database.
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !userKnown(st.st_uid);
}

// A regular file at path with more than one name, whether it is this user's, and whether it
// begins as a journal the engine would play back (or is some other file of the user's).
struct SecondName {
    // Set in each result that gets past the first test of secondNameAt. While it is false the
    // other two fields are false too, so own or journal can be tested without asking for linked
    // first.
    bool linked = false;
    // Compared with the effective user alone: the superuser does not count as the owner of another
    // user's file here, unlike in ownsDataFile.
    bool own = false;
    // Stays false when the file cannot be opened or is shorter than a journal header, so "no
    // journal" also covers a file whose beginning could not be read.
    bool journal = false;
};
// Looks at the path when it is called and keeps nothing, so two calls for one path may differ if
// the disk changed between them. An empty path, a missing file, a link, a folder and a file with a
// single name all give a result with every field false.
SecondName secondNameAt(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return {};
    SecondName found{true, st.st_uid == ::geteuid(), false};
    // The name may lead elsewhere since the lstat above. O_NOFOLLOW makes the open fail on a link
    // put there meanwhile, and O_NONBLOCK keeps the open of a FIFO from waiting for a writer,
    // which would hang the program while it is making a message.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char header[jet::detail::kJournalHeaderSize];
        // One read of the header's size is enough, because a result short of it counts as no
        // journal. The file's full length, which the judgement needs besides the header, comes
        // from the lstat above.
        const ssize_t n = ::read(fd, header, sizeof header);
        found.journal = n == ssize_t(sizeof header) && jet::detail::journalPlayable(QByteArray(header, int(n)), st.st_size);
        ::close(fd);
    }
    return found;
}

// What stands at a path at the moment the words are made.
enum class Standing { Nothing, File, Link, Folder, Fifo, Device, Socket, Unknown };

// Uses lstat, so a link is told as a link even when it leads to a regular file or to nothing. The
// answer holds for the moment of the call, and callers that found an obstacle earlier use it to
// see whether that still stands.
Standing standingAt(const QString& path)
{
    struct stat st {};
    // ENOENT says that the name is missing, ENOTDIR that a part of the path before it is not a
    // folder: either way nothing stands there. Any other failure, such as refused access or a disk
    // error, becomes Unknown, so that no text claims that the file is gone.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Standing::Nothing : Standing::Unknown;
    if (S_ISREG(st.st_mode))
        return Standing::File;
    if (S_ISLNK(st.st_mode))
        return Standing::Link;
    if (S_ISDIR(st.st_mode))
        return Standing::Folder;
    if (S_ISFIFO(st.st_mode))
        return Standing::Fifo;
    if (S_ISSOCK(st.st_mode))
        return Standing::Socket;
    // Regular files, links, folders, FIFOs and sockets have returned above, which leaves the
    // character and block devices.
    return Standing::Device;
}

// What stands at path as a line under it ("What stands there: a folder"); "" for a regular
// file, nothing, or what cannot be looked at.
QString standingLineOf(const QString& path)
{
    // Set by each case that does not return, so the last line has a word to show. Unlike the owner
    // line, this one is left out for a regular file, since the surrounding texts already speak of
    // a file.
    QString what;
    switch (standingAt(path)) {
    case Standing::Link: what = Language_Text_Or("DATA_FILE", "STANDS_LINK", "a link"); break;
    case Standing::Folder: what = Language_Text_Or("DATA_FILE", "STANDS_FOLDER", "a folder"); break;
    case Standing::Fifo: what = Language_Text_Or("DATA_FILE", "STANDS_FIFO", "a named pipe (FIFO)"); break;
    case Standing::Device: what = Language_Text_Or("DATA_FILE", "STANDS_DEVICE", "a device"); break;
    case Standing::Socket: what = Language_Text_Or("DATA_FILE", "STANDS_SOCKET", "a socket"); break;
    case Standing::Nothing:
    case Standing::File:
    case Standing::Unknown: return QString();
    }
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "STANDS_THERE", "What stands there:") + QLatin1Char(' ') + what;
}

} // namespace

namespace {

// The logger file's own path under a word that says so, after the other path a text names.
QString loggerFileLine(const QString& dataFile)
{
    // Starts with a single line feed, which puts it directly under the path before it. A text that
    // wants a blank line between the two adds a line feed of its own, as journalNoticeText does.
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "LOGGER_FILE", "Logger file:") + QLatin1Char(' ')
         + QDir::toNativeSeparators(dataFile);
}

// This user owns the logger file, and may move it into a folder of their own.
bool ownsDataFile(const QString& dataFile)
{
    // The superuser counts as owner here, because moving the file is open to that user as well. A
    // logger file that is missing gives false, so nobody is advised to move a file that is not
    // there.
    struct stat st {};
    return ::lstat(QFile::encodeName(dataFile).constData(), &st) == 0 && (st.st_uid == ::geteuid() || ::geteuid() == 0);
}

// What the owner of the logger file can do while a file of another user blocks a name its saves
// use: that file's own removal where the folder lets this user do it, else move the logger file
// away from it (only where what stands there can be no way back for the file), else ask (an
// administrator alone where the system knows no such owner).
QString blockedNameAdvice(const QString& blocking, const QString& dataFile, bool mayMoveAway)
{
    // The cheapest way out is asked first: if this user can remove the blocking file, no owner or
    // administrator is needed and the logger file can stay where it is.
    if (mayRemove(blocking))
        return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_REMOVE", "You may remove it yourself.");
    // Decides between two wordings in both branches below: an owner missing from the user database
    // cannot be asked, so those texts name an administrator alone.
    const bool unknown = ownerUnknown(blocking);
    if (mayMoveAway && ownsDataFile(dataFile))
        return unknown ? Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_MOVE_ADMIN",
                                          "To save again, move the logger file into a folder of your own and save there, or "
                                          "ask an administrator to remove that file: its owner is unknown to this computer.")
                       : Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_MOVE",
                                          "To save again, move the logger file into a folder of your own and save there, or "
                                          "ask the owner of that file or an administrator to remove it.");
    // Reached when this user can neither remove the blocking file nor is offered to move the
    // logger file, for instance because the logger file belongs to somebody else. Someone with
    // more rights then has to act.
    return unknown ? Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_ASK_ADMIN",
                                      "Its owner is unknown to this computer: only an administrator can remove it.")
                   : Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_ASK", "Only its owner or an administrator can remove it.");
}

// A file with a second name at a journal's name: the user's own journal (a backup made with hard
// links leaves such names), a second name of another file of the user's, or a file of another
// user, which is not called a journal. context says what became of the logger file; the words
// end with what the user can do.
QString linkedJournalText(const QString& journal, const QString& context)
{
    // Path and owner go between the statement and the advice in all three texts. The owner matters
    // most in the last one, where the file belongs to another user.
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    // Looks at the file again rather than relying on what the engine reported, because the three
    // texts depend on the owner and on the first bytes, neither of which is passed in.
    const SecondName found = secondNameAt(journal);
    // Both conditions are needed. The advice below has the user remove the other name and keep
    // this one, which would be wrong for a file that is not a journal: there the name beside the
    // logger file is the one to go.
    if (found.own && found.journal)
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN",
                                "The rollback journal beside this logger file is yours, but a second name of it stands "
                                "elsewhere on the disk (as a backup made with hard links leaves), so it was not used.")
             + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
             + Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_ADVICE",
                                "Remove that second name (not the journal beside the file), then open the file again: a save "
                                "cut short is then undone.");
    // The user's own file whose beginning does not read as a playable journal. The advice is the
    // reverse of the one above: the name here goes, and the content survives under its other name.
    if (found.own)
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_FILE",
                                "A second name of another file of yours stands at the name of this logger file's rollback "
                                "journal: it is no journal, and it was not used.")
             + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
             + Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OWN_FILE_ADVICE",
                                "Remove this name (the file keeps its other name), then save again.");
    // What is left belongs to another user. Whether it begins as a journal is not told, and the
    // advice comes from blockedNameAdvice, since this user may be unable to remove it.
    return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_OTHER",
                            "A file of another user, which has a second name elsewhere on the disk, stands at the name of "
                            "this logger file's rollback journal, so it was not used.")
         + QLatin1Char(' ') + context + named + QStringLiteral("\n\n")
         + blockedNameAdvice(journal, dataFileOfJournal(journal), true);
}

// path is a logger file's own name, no name beside one.
bool isDataFileItself(const QString& path) { return !path.isEmpty() && dataFileOfSidePath(path) == QFileInfo(path).filePath(); }

// The same path, however it was written.
bool samePath(const QString& a, const QString& b)
{
    // Compares text and does not resolve links: both paths are made absolute and cleaned, so
    // "/data/./A.SDB" equals "/data/x/../A.SDB". Both callers test for an empty obstacle path
    // before they ask.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// What to do about something other than a logger file at a logger file's name: only its owner
// (or an administrator) can take it away where the folder does not let this user.
QString notAFileAdvice(const QString& path)
{
    // saveAtDataFileNameText asks this after it has dealt with a link, a regular file and an empty
    // name, so the words are about a folder, FIFO, device or socket. They speak of renaming or
    // moving it away, not of deleting it.
    return mayRemove(path) ? Language_Text_Or("DATA_FILE", "NOT_A_FILE_MOVE_AWAY", "Rename it or move it elsewhere, then save again.")
                           : Language_Text_Or("DATA_FILE", "NOT_A_FILE_ASK",
                                              "Ask its owner or an administrator to rename it or move it elsewhere, then save again.");
}

// A file at the logger file's name that does not read as one (no password of the program's opens
// it, or it is malformed) and has another name too: as likely a second name of another file (a
// document linked there) as a logger file, so it is never called damaged nor offered for
// deletion; "" for any other file or error. save: the words of a save, else of an open.
QString secondNameAtDataFileText(const jet::Error& error, const QString& dataFile, bool save)
{
    // These three kinds say that the content was looked at and did not read as a logger file. A
    // disk error or refused access says nothing about the content, so it is left to the other
    // texts.
    const bool unreadable = error.kind == jet::ErrorKind::Damaged || error.kind == jet::ErrorKind::BadPassword
                         || error.kind == jet::ErrorKind::NoSuchTable;
    // The kind is tested first, so the file is opened again and its owner and links are read just
    // for the errors that need it. A file with a single name also ends here and may then be called
    // damaged by the caller.
    if (!unreadable || !secondNameAt(dataFile).linked)
        return QString();
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile) + ownerOf(dataFile) + QStringLiteral("\n\n");
    // Whether the name can be removed depends on the folder's rules, not on who owns the file, so
    // mayRemove is asked and not the owner.
    const QString advice = mayRemove(dataFile)
                             ? Language_Text_Or("DATA_FILE", "SECOND_NAME_REMOVE",
                                                "Remove this name (the file keeps its other name); if it is a logger file of yours "
                                                "that a backup linked here, restore it from that backup.")
                             : Language_Text_Or("DATA_FILE", "SECOND_NAME_ASK",
                                                "Ask its owner or an administrator to remove this name (the file keeps its other "
                                                "name).");
    // Shared by both texts and worded as a possibility: a link count above one shows that another
    // name exists, but not where it is or which of the names came first.
    const QString what = Language_Text_Or("DATA_FILE", "SECOND_NAME_WHAT", "It may be a second name of another file, such as a document.");
    if (save)
        return Language_Text_Or("DATA_FILE", "SAVE_ONTO_SECOND_NAME",
                                "Nothing was saved: what stands at the logger file's name does not read as a logger file, and it "
                                "has another name too (a hard link). It was left as it is:")
             + named + what + QLatin1Char(' ') + advice;
    return Language_Text_Or("DATA_FILE", "OPEN_SECOND_NAME",
                            "The logger file was not opened: what stands at its name does not read as a logger file, and it has "
                            "another name too (a hard link). It was left as it is:")
         + named + what + QLatin1Char(' ') + advice;
}

QString openReadErrorText(const QString& dataFile)
{
    // Used where the state of the file is not known: by openAtDataFileNameText when the name
    // cannot be looked at, and by dataFileReadFailureText for read errors and refused access. It
    // therefore says nothing about damage.
    return Language_Text_Or("DATA_FILE", "OPEN_READ_ERROR",
                            "The logger file could not be read now (a disk or network error). Nothing was changed: please "
                            "try again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

// A save cut short beside something that is no journal at the journal's name, from what stands
// there now.
QString journalNameBlockedText(const QString& journal)
{
    const QString dataFile = dataFileOfJournal(journal);
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal);
    // Looked at once and kept, so that the choice of the text rests on one answer. The error was
    // raised earlier, and what blocked the name may have been removed or replaced by now.
    const Standing now = standingAt(journal);
    // A regular file or an empty name no longer blocks anything. Opening the file again lets the
    // journal, if one is there, be judged from the beginning, so no advice about the obstacle is
    // given.
    if (now == Standing::File || now == Standing::Nothing)
        return Language_Text_Or("DATA_FILE", "JOURNAL_NAME_FREED",
                                "The logger file does not read whole as it lies, and what stood at its rollback journal's name a "
                                "moment ago was no journal. Nothing was changed: open the file again:")
             + named + loggerFileLine(dataFile);
    // Link, folder, FIFO, device and socket end here, each with its own line from standingLineOf.
    // So does a name that cannot be looked at; its path then stands without that line.
    return Language_Text_Or("DATA_FILE", "JOURNAL_NAME_BLOCKED",
                            "The logger file does not read whole as it lies, and what stands at its rollback journal's name is "
                            "no journal that could undo a save cut short. Both were left as they are:")
         + named + standingLineOf(journal) + ownerOf(journal) + loggerFileLine(dataFile) + QStringLiteral("\n\n")
         + Language_Text_Or("DATA_FILE", "JOURNAL_NAME_BLOCKED_ADVICE",
                            "If the save's journal was put elsewhere, bring it back to that name once what stands there is "
                            "gone, and open the file again; otherwise restore the logger file from a backup.");
}

} // namespace

// The path an obstacle or journal error names: carried with the error, or read from its
// description ("'<path>' is not a file this program made.", a path may hold quotes itself).
QString obstaclePathOf(const jet::Error& error)
{
    // The path carried with the error wins, because it needs no reading of text. Callers take ""
    // to mean that the error names no path, and most of them then fall back to a path they know.
    if (!error.path.isEmpty())
        return error.path;
    static const QString tail = QStringLiteral("' is not a file this program made.");
    const QString& d = error.description;
    // Only the two ends are tested, so quotes inside the path do no harm. For "'/d/A' is not a
    // file this program made." the length is 39 and the tail has 34 characters: 39 - 1 - 34 leaves
    // the 4 characters of "/d/A". A change of the sentence has to be made in tail too, or the path
    // is no longer found.
    return d.startsWith(QLatin1Char('\'')) && d.endsWith(tail) ? d.mid(1, d.size() - 1 - tail.size()) : QString();
}

QString savePathFailureText(const jet::Error& error, const QString& path)
{
    // Names the path as given, which may be a hidden side name. Cases that need the logger file
    // instead work it out from the path with dataFileOfSidePath, so path must be the full path
    // including its folder.
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    switch (error.kind) {
    case jet::ErrorKind::NotAFile:
        // Something other than a file at the logger file's own name needs other advice than an
        // obstacle beside it: the name itself has to be freed, and moving the logger file away
        // would make no sense.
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
    // The computer's limit and this program's own limit lead to the same words, since closing
    // programs is the one thing the user can try in either case.
    case jet::ErrorKind::TooManyFiles:
        return Language_Text_Or("DATA_FILE", "TOO_MANY_FILES",
                                "Nothing was saved: too many files are open, in this program or on the computer, so the file "
                                "below could not be opened. Close some programs and try again:")
             + named;
    // The caller has to bring its own words for any other kind. saveSurroundingsText and
    // newFileFailureText pass the empty text on, and holdFailureText replaces it by a general one.
    default:
        return QString();
    }
}

QString newFileFailureText(const jet::Error& error, const QString& dataFile)
{
    // The new file was made, but something was put at the logger file's name meanwhile.
    if (error.kind == jet::ErrorKind::AlreadyExists)
        return newFileNameTakenText(dataFile);
    // An obstacle named by the error goes first, as it may be a side file or the journal of the
    // new file rather than the new file itself.
    QString path = obstaclePathOf(error);
    // Without a path in the error the hidden name of this process is taken, made from the data
    // file and the process number. savePathFailureText can lead it back to the logger file through
    // dataFileOfSidePath where the user should read that name.
    if (path.isEmpty())
        path = jet::creatingPathOf(dataFile, QCoreApplication::applicationPid());
    return savePathFailureText(error, path);
}

namespace {

QString stillOpenSaveAgainText()
{
    // replacedWhileSavedText puts this sentence in its words, and saveRefusedText looks for the
    // same sentence to avoid saying it twice. Both call this function so that the two stay equal
    // in each language. It ends with a colon because the path follows.
    return Language_Text_Or("DATA_FILE", "STILL_OPEN_SAVE_AGAIN", "The download is still open: save it again:");
}

} // namespace

QString replacedWhileSavedText(const QString& dataFile, bool savedUnnamed, const QString& keptAt)
{
    // As things stand when the words are made: another file at the name, or none at all.
    struct stat st {};
    // Reads errno directly after the lstat, before another call can change it. Only ENOENT counts
    // as gone; a name that cannot be looked at for another reason is told as replaced.
    const bool gone = ::lstat(QFile::encodeName(dataFile).constData(), &st) != 0 && errno == ENOENT;
    // The first sentence is borrowed from dataFileErrorReason through an error made for this
    // purpose, so that a missing or replaced file is described in the same words as elsewhere.
    QString words = dataFileErrorReason(jet::makeError(gone ? jet::ErrorKind::FileNotFound : jet::ErrorKind::FileReplaced, dataFile));
    // Four cases meet here. Gone and not saved: nothing was saved. Gone but saved into the file
    // that has lost its name: no sentence is added, as "nothing was saved" would be untrue.
    // Another file at the name: savedUnnamed decides whether the user reads that this file lacks
    // the download or that nothing was saved at all.
    if (gone && !savedUnnamed)
        words += QLatin1Char(' ') + Language_Text_Or("DATA_FILE", "NOTHING_SAVED", "Nothing was saved, and nothing was changed.");
    else if (!gone)
        words += QLatin1Char(' ')
               + (savedUnnamed ? Language_Text_Or("DATA_FILE", "SAVED_NOT_AT_NAME", "The file now at its name does not hold the download.")
                               : Language_Text_Or("DATA_FILE", "SAVE_REPLACED",
                                                  "Nothing was saved, and the file now at its name was left as it is."));
    // keptAt is the place where the original logger file lies now, or empty when it was not set
    // aside. It is the one hint to where the earlier downloads are, so it comes before the request
    // to save again.
    if (!keptAt.isEmpty())
        words += QLatin1Char(' ')
               + Language_Text_Or("DATA_FILE", "KEPT_SET_ASIDE",
                                  "The logger file itself was kept whole, and lies here:")
               + QStringLiteral("\n") + QDir::toNativeSeparators(keptAt) + QStringLiteral("\n\n");
    else
        words += QLatin1Char(' ');
    // Ends with the logger file's own name even when keptAt was shown, because that is the name
    // the next save goes to.
    return words + stillOpenSaveAgainText() + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

// Gives "" when the failure has nothing to do with the file's surroundings, and holdFailureText
// then uses its general words. The kinds tested before the switch have to stay there: further
// down, any kind that journalFailureText does not know, except a disk error, is told as an
// obstacle at the path.
QString saveSurroundingsText(const SafeUpdateResult& result)
{
    // Whatever stopped the save, a process out of file descriptors, or a system without /proc,
    // is told so.
    if (result.error.kind == jet::ErrorKind::TooManyFiles)
        return savePathFailureText(result.error, result.obstacle.isEmpty() ? result.error.path : result.obstacle);
    // Goes through saveOpenFailureText, which names the logger file and first looks for a link at
    // its name. With no path to name, the failure is left to the switch below.
    if (result.error.kind == jet::ErrorKind::NoDescriptorPaths && !result.obstacle.isEmpty())
        return saveOpenFailureText(result.error, result.obstacle);
    // Two failures have words here. The rest, such as a full disk, concern the save itself and are
    // explained through the error's reason.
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
        // Must come before journalFailureText, which also has an answer for a replaced file, but
        // in the words of an open. Here the user has to learn what became of the download and
        // where the old file lies.
        if (result.error.kind == jet::ErrorKind::FileReplaced)
            return replacedWhileSavedText(result.obstacle, result.savedUnnamed, result.keptAt);
        if (const QString words = journalFailureText(result.error, result.obstacle); !words.isEmpty())
            return words;
        // A disk error looking at a path of the save is no obstacle to remove.
        return savePathFailureText(result.error.kind == jet::ErrorKind::Io ? result.error : jet::notAFileError(result.obstacle),
                                   result.obstacle);
    // The empty text tells the caller that nothing beside the file was the cause.
    default:
        return QString();
    }
}

// The outermost text of a failed save: what the surroundings explain goes first, otherwise a
// heading is followed by the reason. dataFileErrorReason has a sentence for kinds it does not
// list, so the second part does not stay empty.
QString holdFailureText(const SafeUpdateResult& failure)
{
    if (const QString words = saveSurroundingsText(failure); !words.isEmpty())
        return words;
    // The obstacle is added under the reason when the result carries one, since the general reason
    // names no path of its own.
    return Language_Text_Or("LOGGER_FILE", "SAVE_ERROR", "Save error") + QStringLiteral("\r\n\r\n")
         + dataFileErrorReason(failure.error)
         + (failure.obstacle.isEmpty() ? QString() : QStringLiteral("\n\n") + QDir::toNativeSeparators(failure.obstacle));
}

QString journalInTheWayText(const QString& journal)
{
    // The folder beside the journal's file, as for any file of that folder.
    const QString badFiles = badFilesFolderOf(journal);
    // A missing folder passes, as it can be made. Something else at its name is asked first,
    // because the user must rename that, and the advice about a folder's owner or its writers
    // would not fit.
    if (jet::sidePathAt(badFiles) != jet::SidePath::Absent && !isRealFolder(badFiles))
        return Language_Text_Or("DATA_FILE", "JOURNAL_IN_THE_WAY_NOT_A_FOLDER",
                                "A rollback journal beside the logger file is not from its last save and could not be put into "
                                "the Bad Files folder: what stands at that name is not a folder. The file was left as it was. "
                                "Rename that away and try again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(badFiles);
    // A folder whose owner or writers could take the journal away: whose it is, and what to do.
    if (const QString refused = folderForMovesText(badFiles); !refused.isEmpty())
        return Language_Text_Or("DATA_FILE", "SET_ASIDE_JOURNAL",
                                "A rollback journal beside the logger file is not from its last save, and it must be set aside "
                                "in the Bad Files folder before the file can be opened or saved:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + QStringLiteral("\n\n") + refused;
    // Neither the kind of thing at the folder's name nor its owner and writers explain the
    // failure, so what remains to advise is to make the folder writable. This text names the
    // journal, while the first one names the folder.
    return Language_Text_Or("DATA_FILE", "JOURNAL_IN_THE_WAY",
                            "A rollback journal beside the logger file is not from its last save, and it could not be put "
                                "into the Bad Files folder, so the file was left as it was. Make that folder writable for you "
                                "and try again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(journal);
}


QString foreignJournalText(const QString& journal, jet::SideFileMaker maker)
{
    // Worked out from the journal's name for blockedNameAdvice, which has to know whether this
    // user owns the logger file before it can suggest moving it.
    const QString dataFile = dataFileOfJournal(journal);
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    // maker says why the journal was not used. The unknown owner is told apart first, since the
    // usual advice to remove or get round the file could cost the way back of a save cut short.
    switch (maker) {
    case jet::SideFileMaker::OwnerUnknown:
        // It may be a crash journal of a user who could write the file: nothing may send it away.
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN",
                                "The rollback journal beside this logger file belongs to a user unknown to this computer, so it "
                                "cannot be told if it is the file's own. The file opens read-only. Ask an administrator:")
             + named;
    case jet::SideFileMaker::MoreLinks:
        // Looked at again, because the finer text depends on whose file it is and how it begins.
        // While the second name stands, linkedJournalText tells the user which of the names to
        // remove.
        if (secondNameAt(journal).linked)
            return linkedJournalText(journal, Language_Text_Or("DATA_FILE", "OPENS_READ_ONLY",
                                                               "The logger file opens read-only, as it lies."));
        // Reached when the second name has gone since the journal was judged, or when the path can
        // no longer be looked at. The general words then name no step that might hit the wrong
        // file.
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED",
                                "The rollback journal beside this logger file has a second name elsewhere, through which it may have "
                                "been changed, so it was not used. The file opens read-only. Ask an administrator:")
             + named;
    // Neither value has special words here; they leave the switch for the text about a user who
    // may not write the logger file.
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN",
                            "A user who may not write this logger file put a file at the name of its rollback "
                            "journal: it was not used, and the logger file is untouched and opens read-only. Nothing "
                            "can be saved while it stands there:")
         + named + QStringLiteral("\n\n") + blockedNameAdvice(journal, dataFile, true);
}

QString foreignJournalRefusalText(const QString& journal, jet::SideFileMaker maker)
{
    // Path and owner for the two texts written here. The other ways out build their own, since
    // linkedJournalText and foreignJournalText place the path differently.
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(journal) + ownerOf(journal);
    // The counterpart of foreignJournalText for a refused save: an unknown owner and a second name
    // get words beginning with the save, not with the file opening read-only.
    switch (maker) {
    case jet::SideFileMaker::OwnerUnknown:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN_REFUSED",
                                "Nothing was saved: the rollback journal beside this logger file belongs to a user unknown to "
                                "this computer, so it cannot be told if it is the file's own. It was left as it is. Ask an "
                                "administrator:")
             + named;
    case jet::SideFileMaker::MoreLinks:
        // The same second look as in foreignJournalText, but with the context that nothing was
        // saved, so one set of advice serves both opening and saving.
        if (secondNameAt(journal).linked)
            return linkedJournalText(journal, Language_Text_Or("DATA_FILE", "NOTHING_SAVED", "Nothing was saved, and nothing was changed."));
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_REFUSED",
                                "Nothing was saved: the rollback journal beside this logger file has a second name elsewhere, "
                                "through which it may have been changed, so it was not used. Ask an administrator:")
             + named;
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    // For the remaining makers the words of the open will do, because they already say that
    // nothing can be saved while the file stands there.
    return foreignJournalText(journal, maker);
}

// Takes one path, as from openAtDataFileNameText, or several joined by line feeds. The line feed
// is the sole sign of a list, so a caller must not end a single path with one.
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

namespace {

// What the user can do about a link at the logger file's name (the words begin by saying that
// the download is still open).
QString saveOntoLinkAdvice(bool mayRemoveIt)
{
    // saveRefusedText recognises the words of a link by looking for either of these two sentences.
    // Both begin by saying that the download is still open, and a new variant would have to be
    // searched for there too.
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
    // The owner line names the owner of the link, who is also the one the second advice sends the
    // user to. The target is left out, so the user does not take the linked file for the logger
    // file.
    return Language_Text_Or("DATA_FILE", "SAVE_ONTO_LINK",
                            "Nothing was saved: a link stands at the logger file's name. Logger files are never made, "
                            "opened or written through a link, which may point at any file:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(link) + ownerOf(link) + QStringLiteral("\n\n")
         + saveOntoLinkAdvice(mayRemove(link));
}

// Chooses by what stands at the name now, not by what the save met, since that may have gone or
// changed in between. It fits when the logger file's own name was the obstacle; names beside it
// belong to savePathFailureText.
QString saveAtDataFileNameText(const QString& dataFile)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    switch (standingAt(dataFile)) {
    case Standing::Link:
        return saveOntoLinkText(dataFile);
    // A regular file is no obstacle, so the cause has gone by itself and saving again is the whole
    // advice.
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
    // Borrows the words of a disk error by making such an error. savePathFailureText answers that
    // kind directly and does not come back here, so the two functions cannot call each other
    // without end.
    case Standing::Unknown:
        return savePathFailureText(jet::makeError(jet::ErrorKind::Io, QString()), dataFile);
    case Standing::Folder:
    case Standing::Fifo:
    case Standing::Device:
    case Standing::Socket:
        break;
    }
    // Kind and owner are both shown, as the user has to recognise a thing the program did not make
    // before moving it.
    return Language_Text_Or("DATA_FILE", "SAVE_ONTO_NOT_A_FILE",
                            "Nothing was saved: what stands at the logger file's name is no logger file. It was left as it is:")
         + named + standingLineOf(dataFile) + ownerOf(dataFile) + QStringLiteral("\n\n") + notAFileAdvice(dataFile);
}

QString newFileNameTakenText(const QString& dataFile)
{
    // The name was taken when the new file should have got it, but it may hold something else by
    // now. A link, a folder or an empty name is told in its own words, and the text below is left
    // for a regular file.
    if (standingAt(dataFile) != Standing::File)
        return saveAtDataFileNameText(dataFile);
    return Language_Text_Or("DATA_FILE", "NEW_NAME_TAKEN",
                            "Nothing was saved: while the new logger file was being made, another file was put at its name. "
                            "That file was left as it is:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile) + ownerOf(dataFile);
}

// Looks for a link first and for an obstacle at the file's own name next, then tries the second
// name, and last the words of an open. The result may be empty, and the caller then explains the
// error itself. An obstacle beside the file is not caught by the first test, because its path
// differs from the data file's.
QString saveOpenFailureText(const jet::Error& error, const QString& dataFile)
{
    // A link standing there now is what the save met, whatever the open said.
    if (standingAt(dataFile) == Standing::Link
        || (error.kind == jet::ErrorKind::NotAFile && (obstaclePathOf(error).isEmpty() || samePath(obstaclePathOf(error), dataFile))))
        return saveAtDataFileNameText(dataFile);
    // Asked before the general words, so that a file which may be a document linked to this name
    // is not treated as a broken logger file.
    if (const QString words = secondNameAtDataFileText(error, dataFile, true); !words.isEmpty())
        return words;
    // dataFileOpenFailureText has words for this kind too, but they speak of an open and do not
    // say that nothing was saved, so the kind is answered before that call.
    if (error.kind == jet::ErrorKind::NoDescriptorPaths)
        return Language_Text_Or("DATA_FILE", "NO_DESCRIPTOR_PATHS_SAVE",
                                "Nothing was saved: logger files are read and written through the system's /proc file system, "
                                "which is missing here. Ask your administrator to mount it (mount -t proc proc /proc), then "
                                "save again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    return dataFileOpenFailureText(error, dataFile);
}

// Adds the reminder that the download is still open to words made elsewhere, unless they say so
// already. It finds that out by searching for whole sentences, so it works on words made in the
// language in use now. Empty words stay empty, and a caller can still test the result for "no
// words".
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

QString fileGoneText(const QString& dataFile)
{
    // Uses the same text as dataFileErrorReason does for a missing file, with the path added, so a
    // translation has to be made once.
    return Language_Text_Or("DATA_FILE", "REASON_GONE", "The logger file is no longer there.") + QStringLiteral("\n\n")
         + QDir::toNativeSeparators(dataFile);
}

// Takes the side file's path and the logger file it belongs to. Callers that know just the first
// get the second from dataFileOfSidePath.
QString sideFileTakenText(const QString& path, const QString& dataFile)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path) + ownerOf(path);
    // A new file's hidden names: no logger file stands there yet, and the next save that meets
    // such a file makes the new file under a name nobody can guess (jet::createDatabaseFile).
    if (path.contains(QLatin1String(".creating"))) {
        // The advice is the same for either owner, because saving again avoids the name
        // altogether. The separate text tells the user why the owner line below shows no user the
        // computer knows.
        if (ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN_NEW_ADMIN",
                                    "Nothing was saved: a file this program did not make, of an owner unknown to this "
                                    "computer, stood at a name the new logger file was made under. It was left as it is. Save "
                                    "again: the new file is then made under another name:")
                 + named;
        // Names no logger file and gives no advice about removing the file that is in the way: the
        // next attempt does not need that name.
        return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN_NEW",
                                "Nothing was saved: a file this program did not make stood at a name the new logger file was "
                                "made under. It was left as it is. Save again: the new file is then made under another name:")
             + named;
    }
    // These side names are derived from the logger file's name, so the next save would meet the
    // same file again. The user therefore gets the logger file's path and the advice on how to
    // free the name.
    return Language_Text_Or("DATA_FILE", "SIDE_FILE_TAKEN",
                            "Nothing was saved: a file this program did not make stands at a name the save uses beside the logger "
                                "file. It was not used, and nothing was changed:")
         + named + loggerFileLine(dataFile) + QStringLiteral("\n\n") + blockedNameAdvice(path, dataFile, true);
}

namespace {

// Why a journal, beside a file that does not read without it, cannot be used.
QString unusableJournalReason(jet::SideFileMaker maker)
{
    // Gives the middle sentence of the text for a logger file that does not read by itself. It
    // sends the user to an administrator in each case and suggests no removal, as the journal may
    // be the one way back.
    switch (maker) {
    case jet::SideFileMaker::MoreLinks:
        return Language_Text_Or("DATA_FILE", "JOURNAL_LINKED_REASON",
                                "The journal has a second name elsewhere on the disk, through which it may be changed. Ask an "
                                "administrator for help.");
    case jet::SideFileMaker::OwnerUnknown:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OWNER_UNKNOWN_REASON",
                                "The journal belongs to a user unknown to this computer, so it cannot be told whether it is the "
                                "file's own. Ask an administrator for help.");
    case jet::SideFileMaker::Writer:
    case jet::SideFileMaker::OtherUser:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_REASON",
                            "The journal was made by a user who may not write the file. Ask an administrator for help.");
}

} // namespace

// Answers for the kinds that concern a journal or another name beside the file, and gives "" for
// the rest. path is the side path itself, not the logger file; cases that need the logger file
// derive it from the path. saveSurroundingsText and dataFileOpenFailureText both come through
// here, so most texts avoid saying whether a save or an open was stopped.
QString journalFailureText(const jet::Error& error, const QString& path)
{
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    switch (error.kind) {
    case jet::ErrorKind::JournalInTheWay:
        return journalInTheWayText(path);
    case jet::ErrorKind::JournalUnreadable:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNREADABLE",
                                "A rollback journal beside the logger file could not be read or judged now (a disk or network "
                                "error). Nothing was changed: please try again; a save cut short is then undone:")
             + named;
    case jet::ErrorKind::JournalReadOnly:
        // Only its owner can make a path of another writable for this user; a user the system
        // does not know cannot be asked.
        if (ownedByAnother(path) && ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY_ADMIN",
                                    "A save cut short in this logger file cannot be undone yet: you may not write to the path "
                                    "named below, whose owner is unknown to this computer. Nothing was changed. Ask an "
                                    "administrator to make it writable for you:")
                 + named + ownerOf(path);
        // Another owner whom the computer knows: besides changing the rights, that user can simply
        // open the logger file once, which undoes the save under their own rights.
        if (ownedByAnother(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY_OWNER",
                                    "A save cut short in this logger file cannot be undone yet: you may not write to the path "
                                    "named below, and only its owner can change that. Nothing was changed. Ask its owner to make "
                                    "it writable for you, or to open the logger file once:")
                 + named + ownerOf(path);
        // The path belongs to this user, or the superuser is at work, so the user is told to make
        // it writable without asking anybody.
        return Language_Text_Or("DATA_FILE", "JOURNAL_READ_ONLY",
                                "A save cut short in this logger file cannot be undone yet: you may not write to the path named "
                                "below. Nothing was changed. Make it writable for you and open the file again:")
             + named + ownerOf(path);
    case jet::ErrorKind::JournalNoRoom:
        return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ROOM",
                                "A save cut short in this logger file cannot be undone now: there is no room for a copy of its "
                                "journal in the data folder, the temporary folder or memory. Nothing was changed. Free space on the "
                                "data folder's disk and open the file again:")
             + named;
    case jet::ErrorKind::JournalChanged:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CHANGED",
                                "The rollback journal beside the logger file was replaced by another program while the file was being "
                                "opened, so it was not played back. Nothing was changed: open the file again, and the journal is "
                                "checked anew:")
             + named;
    // Not being allowed to read the journal differs from a read error: trying again does not help.
    // An owner unknown to the computer cannot open the file either, which leaves an administrator.
    case jet::ErrorKind::JournalNoAccess:
        if (ownerUnknown(path))
            return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ACCESS_ADMIN",
                                    "A save cut short left a rollback journal beside the logger file that you may not read, and "
                                    "its owner is unknown to this computer, so it cannot be undone now. Nothing was changed. Ask "
                                    "an administrator for help:")
                 + named + ownerOf(path);
        return Language_Text_Or("DATA_FILE", "JOURNAL_NO_ACCESS",
                                "A save cut short left a rollback journal beside the logger file that you may not read, so it "
                                "cannot be undone now. Nothing was changed. Ask its owner to open the logger file once, or to "
                                "make the journal readable for you:")
             + named + ownerOf(path);
    // Whether the journal belongs to the last save is open in this case. The words therefore
    // neither suggest removing it nor call the logger file damaged.
    case jet::ErrorKind::JournalUndecided:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNDECIDED",
                                "A save into this file was cut short; the journal beside it has no seal (an earlier "
                                "release's, or the seal was lost), so it may not be that save's. Both were left as "
                                "they are: open the file with the release that saved last, or ask for help:")
             + named;
    case jet::ErrorKind::JournalDamaged:
        // Only what the user can do: a copy of the file alone reads no better than the file.
        return Language_Text_Or("DATA_FILE", "JOURNAL_DAMAGED",
                                "A save into this logger file was cut short and its rollback journal is damaged: the save cannot be "
                                "undone, and the file's downloads cannot be read. Both were left as they are.")
             + QLatin1Char(' ')
             + Language_Text_Or("DATA_FILE", "JOURNAL_DAMAGED_ADVICE", "Keep both, and restore the logger file from a backup if you have one.")
             + QStringLiteral("\n\n") + Language_Text_Or("DATA_FILE", "JOURNAL_PATH", "Journal:") + QLatin1Char(' ')
             + QDir::toNativeSeparators(path) + loggerFileLine(dataFileOfJournal(path));
    // Running out of time is no verdict on the file or its journal, so the advice is to try again
    // or to work on a faster disk.
    case jet::ErrorKind::JournalCheckUnfinished:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CHECK_UNFINISHED",
                                "The logger file could not be checked in the time allowed (a slow disk or network), "
                                "so its rollback journal was not judged. Nothing was changed: try again, or copy the "
                                "logger folder to a local disk:")
             + named;
    // Goes to the words of an open, which already say that nothing can be saved. The two kinds
    // after it go through foreignJournalRefusalText, which has words of its own for a save.
    case jet::ErrorKind::JournalForeign:
        return foreignJournalText(path, jet::SideFileMaker::OtherUser);
    case jet::ErrorKind::JournalOwnerUnknown:
        return foreignJournalRefusalText(path, jet::SideFileMaker::OwnerUnknown);
    case jet::ErrorKind::JournalLinked:
        return foreignJournalRefusalText(path, jet::SideFileMaker::MoreLinks);
    // Both facts have to hold at this moment: the file is this user's own, and it begins as a
    // playable journal. Then removing the other name is enough to let the journal be used, and the
    // usual refusal would hide a way out.
    case jet::ErrorKind::JournalForeignFileDamaged:
        // The user's own journal kept from the file only by a second name: that name's removal
        // lets it be judged.
        if (const SecondName found = secondNameAt(path); found.own && found.journal)
            return linkedJournalText(path, Language_Text_Or("DATA_FILE", "STAYS_CLOSED",
                                                            "The logger file does not read without it, so it stays closed; "
                                                            "nothing was changed."));
        // Nothing tells whether that journal is the file's way back: no advice sends it away.
        return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_FILE_DAMAGED",
                                "A save into this logger file was cut short: the file does not read whole as it lies, and its "
                                "rollback journal may not be used to undo it. Both were kept; nothing of the file is shown.")
             + QLatin1Char(' ') + unusableJournalReason(error.maker) + named + ownerOf(path) + loggerFileLine(dataFileOfJournal(path));
    // The words depend on what stands at the journal's name now, so that look is left to
    // journalNameBlockedText.
    case jet::ErrorKind::JournalNameBlocked:
        return journalNameBlockedText(path);
    // Owner and logger file are both named, because the remedy is that this owner, or an
    // administrator, opens that file.
    case jet::ErrorKind::JournalOthersSave:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHERS_SAVE",
                                "A save into this logger file by the user below was cut short, and you may not undo it: that user or "
                                "an administrator can, by opening the file once. Until then nothing can be saved into it:")
             + named + ownerOf(path) + loggerFileLine(dataFileOfJournal(path));
    case jet::ErrorKind::SideFileTaken:
        return sideFileTakenText(path, dataFileOfSidePath(path));
    // dataFileOpenFailureText answers this kind before it would ask journalFailureText, so the
    // call does not come back here. It needs the logger file, hence the way from the side path to
    // the file.
    case jet::ErrorKind::FileReplaced:
        return dataFileOpenFailureText(error, dataFileOfSidePath(path));
    case jet::ErrorKind::JournalSealFails:
        return Language_Text_Or("DATA_FILE", "JOURNAL_SEAL_FAILS",
                                "A save into this logger file was cut short, and the rollback journal beside it is damaged: it "
                                "cannot be told if it is that save's. Both were left as they are and the file stays closed. "
                                "Keep a copy of the logger folder and ask for help:")
             + named;
    // Empty for a kind that has no words here. saveSurroundingsText then treats the path as an
    // obstacle or a disk error, so a new journal kind without a case would be told to the user as
    // something in the way.
    default:
        return QString();
    }
}

// The counterpart of saveAtDataFileNameText for an open, chosen in the same way by what stands at
// the name now. It gives no advice on freeing the name, since nothing is waiting to be saved
// there.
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
    // An obstacle that has gone leaves no logger file behind, so an open can report just that the
    // file is missing. A save, in contrast, may try again at the free name.
    case Standing::Nothing:
        return fileGoneText(dataFile);
    // Not being able to look is not the same as the file being gone, so the user is told of a read
    // error and asked to try again.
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

// Covers what stops an open around the file: its name, the system, another program, or something
// beside it. For other errors the result is empty, and dataFileReadFailureText then looks at the
// content. Words given here take precedence over calling the file damaged.
QString dataFileOpenFailureText(const jet::Error& error, const QString& dataFile)
{
    switch (error.kind) {
    case jet::ErrorKind::NotAFile: {
        const QString path = obstaclePathOf(error);
        // An error that names no path is taken to mean the logger file's own name. Paths are
        // compared in cleaned form, since the error may carry the same path written in another
        // way.
        if (path.isEmpty() || samePath(path, dataFile))
            return openAtDataFileNameText(dataFile);
        // The obstacle is beside the file and blocks later saves, so the user gets its kind, its
        // owner and the same advice as after a failed save.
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
    // The kind tells of a file held by another program for the moment, so waiting is the whole
    // advice and no side file is named.
    case jet::ErrorKind::FileInUse:
        return Language_Text_Or("DATA_FILE", "OPEN_IN_USE",
                                "The logger file is being saved by another program and could not be opened now: please "
                                "try again in a moment.")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    // The remaining kinds are sorted after the switch by jet::besideTheFile, which separates
    // trouble beside the file from errors of the file itself.
    default:
        break;
    }
    // What lies beside the file: its journal, marker or lock, named by its path.
    if (!jet::besideTheFile(error.kind))
        return QString();
    const QString path = obstaclePathOf(error);
    // Without a path in the error the file's usual journal name is used, so that the texts, which
    // end with a path, still have one to show.
    return journalFailureText(error, path.isEmpty() ? jet::journalPathOf(dataFile) : path);
}

// Tries the most certain cause first: the surroundings, then a second name, then the content. An
// empty result means that there was no error, or that no password fitted and nothing else explains
// it.
QString dataFileReadFailureText(const jet::Error& error, const QString& dataFile)
{
    if (const QString words = dataFileOpenFailureText(error, dataFile); !words.isEmpty())
        return words;
    // Has to come before the case of a damaged file below, and before the password test too: a
    // document linked to this name can fail in either way and should not be called a damaged
    // logger file.
    if (const QString words = secondNameAtDataFileText(error, dataFile, false); !words.isEmpty())
        return words;
    // No password of the program's opens it: the caller's own words say so.
    if (error.ok() || error.kind == jet::ErrorKind::BadPassword)
        return QString();
    const QString file = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
    switch (error.kind) {
    // A missing table counts as damage here: the file was opened, but it does not hold what a
    // logger file must hold. A file that has a second name has been dealt with above.
    case jet::ErrorKind::Damaged:
    case jet::ErrorKind::NoSuchTable:
        return Language_Text_Or("DATA_FILE", "OPEN_DAMAGED", "The logger file could not be read: it is damaged (its contents are malformed):")
             + file;
    // Refused access gets the words of a read error as well. What they have in common is that
    // nothing is known about the content and nothing was changed.
    case jet::ErrorKind::Io:
    case jet::ErrorKind::AccessDenied:
        return openReadErrorText(dataFile);
    case jet::ErrorKind::FileNotFound:
        return fileGoneText(dataFile);
    // Kinds without a text of their own get a general heading with the reason under it, so a
    // failure that reaches this switch does not end without words.
    default:
        return Language_Text_Or("LOGGER_FILE", "NOT_READ", "Error Reading selected file") + QStringLiteral("\r\n\r\n")
             + dataFileErrorReason(error) + file;
    }
}

jet::Error ownWordsError(const QString& words)
{
    // Carries a finished sentence through code that passes errors on. Kind Other together with
    // number 0 is the mark by which dataFileErrorReason knows it; with another number the
    // description would be taken for the engine's and not shown.
    jet::Error e;
    e.kind = jet::ErrorKind::Other;
    e.number = 0;
    e.description = words;
    return e;
}

// Gives one reason without a path, so that it can stand under any heading; callers add the path
// themselves. Any kind gets a sentence, since the default covers those not listed.
QString dataFileErrorReason(const jet::Error& error)
{
    // All three conditions are needed. Kind Other with a number belongs to the engine, and its
    // text is not meant for the user; an empty description would leave the message without a
    // reason. Both go on to the default below.
    if (error.kind == jet::ErrorKind::Other && error.number == 0 && !error.description.isEmpty())
        return error.description;
    switch (error.kind) {
    case jet::ErrorKind::DiskFull:
    // No room for the copy of a journal is a full disk to the user as well, so the two kinds share
    // a sentence. Where the journal matters, journalFailureText has the longer words.
    case jet::ErrorKind::JournalNoRoom:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ROOM", "There is no room left on the disk.");
    case jet::ErrorKind::Io:
    case jet::ErrorKind::JournalUnreadable:
        return Language_Text_Or("SYSTEM_ERRORS", "IO_ERROR", "The disk or network failed to read or write (an input/output error).");
    case jet::ErrorKind::AccessDenied:
        return Language_Text_Or("SYSTEM_ERRORS", "NO_ACCESS", "You have no access to this file or folder.");
    case jet::ErrorKind::Damaged:
    case jet::ErrorKind::NoSuchTable:
    // A missing table or field means that the contents do not have the expected form, and the user
    // can do no more about that than about damage proper.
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
    // Not a failure that another try would cure: the record is there already. The words therefore
    // send the user to the records instead of asking for a new save.
    case jet::ErrorKind::DuplicateKey:
        return Language_Text_Or("DATA_FILE", "REASON_DUPLICATE",
                                "The logger file holds this download already (stored meanwhile by another save or program), so it "
                                "was not added again. Open the logger file's records to see what it holds.");
    case jet::ErrorKind::TooManyFiles:
        return Language_Text_Or("DATA_FILE", "REASON_TOO_MANY_FILES",
                                "This program (or the computer) has as many files open as it may: close some programs, then "
                                "try again.");
    // Two things come together in this kind: the file cannot be written in place, and a new copy
    // cannot be put there without risk. Curing either one is enough, and so the advice offers
    // both.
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

QString savedUnconfirmedText(const QString& dataFile)
{
    // The one text here for a save that did take place but was not confirmed. It does not say that
    // nothing was saved, and asks for another save only if the download turns out to be missing.
    return Language_Text_Or("DATA_FILE", "SAVED_UNCONFIRMED",
                            "The download was written into the logger file, but the disk did not confirm that it is "
                            "stored safely. If it is missing after a restart, save it again:")
         + QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile);
}

// What movedTo means depends on the notice. After a move it is the journal's new path; for a
// foreign journal, another user's save or a blocked side name it is the path that still stands
// where it was. The three rolled-back notices and the removed or cut journal do not use it.
QString journalNoticeText(jet::JournalNotice notice, const QString& dataFile, const QString& movedTo)
{
    const QString file = QDir::toNativeSeparators(dataFile);
    // Adds a line feed before loggerFileLine, which brings one itself, so a blank line separates
    // the moved journal from the logger file.
    const QString moved = QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + QStringLiteral("\n") + loggerFileLine(dataFile);
    switch (notice) {
    case jet::JournalNotice::RolledBack:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK",
                                "A save into this logger file was cut short (the program or the computer stopped during "
                                "it). The unfinished save was undone, so the file holds what it held before that save:")
             + QStringLiteral("\n\n") + file;
    // The undo itself went through, but the file does not read whole afterwards. It is kept apart
    // from the plain case, whose words would let the user believe that the file is in order.
    case jet::JournalNotice::RolledBackDamaged:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK_DAMAGED",
                                "A save into this logger file was cut short (the program or the computer stopped during it). It "
                                "was undone, but the file is still damaged:")
             + QStringLiteral("\n\n") + file;
    // Neither good nor damaged can be claimed here, because the reading back failed. The words
    // name the disk error and leave the state open.
    case jet::JournalNotice::RolledBackUnchecked:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ROLLED_BACK_UNCHECKED",
                                "A save into this logger file was cut short (the program or the computer stopped during it). It "
                                "was undone, but the file could not be read back to check it (a disk error):")
             + QStringLiteral("\n\n") + file;
    case jet::JournalNotice::OtherFile:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHER_FILE",
                                "A rollback journal beside the logger file belongs to another file, so it was not applied "
                                "(the file was left as it was). It was moved to:")
             + moved;
    case jet::JournalNotice::WithoutFile:
        return Language_Text_Or("DATA_FILE", "JOURNAL_WITHOUT_FILE",
                                "A rollback journal lay beside a logger file that is no longer there, so it had nothing to be "
                                "applied to. It was moved to:")
             + moved;
    // The file opens, but part of a save may be in it. The user is told so, because nothing else
    // would show that a download or comment is incomplete.
    case jet::JournalNotice::Unvouched:
        return Language_Text_Or("DATA_FILE", "JOURNAL_UNVOUCHED",
                                "A rollback journal beside the logger file is damaged or not shown to be its own: it "
                                "was not applied. The file reads whole without it and opens as it lies, perhaps with "
                                "part of a save cut short (a download or comments). Moved to:")
             + moved;
    // The logger file alone is named: the journal no longer exists at its place, and the copy
    // played back was the program's own.
    case jet::JournalNotice::RemovedAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_REMOVED_AFTER_CHECK",
                                "Another program removed the rollback journal of a save cut short in this logger file "
                                "after it was checked. The copy this program had kept was played back instead:")
             + QStringLiteral("\n\n") + file;
    case jet::JournalNotice::CutAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_CUT_AFTER_CHECK",
                                "Another program cut off the rollback journal of a save cut short in this logger file "
                                "after it was checked. The copy this program had kept was played back instead:")
             + QStringLiteral("\n\n") + file;
    // Here movedTo is the file that took the journal's place. The words announce that it is judged
    // next, so a further notice about it may follow.
    case jet::JournalNotice::ReplacedAfterJudgement:
        return Language_Text_Or("DATA_FILE", "JOURNAL_REPLACED_AFTER_CHECK",
                                "Another program replaced the rollback journal of a save cut short in this logger "
                                "file after it was checked. The copy this program had kept was played back; the file "
                                "below is checked next:")
             + moved;
    // These three reuse the words for a journal that could not be used, with movedTo as the path
    // where it still stands. The notice decides which maker is passed on.
    case jet::JournalNotice::Foreign:
        return foreignJournalText(movedTo, jet::SideFileMaker::OtherUser);
    case jet::JournalNotice::ForeignOwnerUnknown:
        return foreignJournalText(movedTo, jet::SideFileMaker::OwnerUnknown);
    case jet::JournalNotice::ForeignLinked:
        return foreignJournalText(movedTo, jet::SideFileMaker::MoreLinks);
    // The file can be opened without the unfinished save, unlike in the error of the same cause.
    // The owner shown is the user who can undo it.
    case jet::JournalNotice::OthersSaveCutShort:
        return Language_Text_Or("DATA_FILE", "JOURNAL_OTHERS_SAVE_AS_IT_LIES",
                                "A save into this logger file by the user below was cut short, and you may not undo it: that user or "
                                "an administrator can, by opening the file once. Until then it opens read-only, without that save:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + ownerOf(movedTo) + loggerFileLine(dataFile);
    // The file itself opens, so this is a warning ahead of the next save. The advice is the one a
    // failed save would give.
    case jet::JournalNotice::SideNameBlocked:
        return Language_Text_Or("DATA_FILE", "SIDE_NAME_BLOCKED",
                                "A link, folder or device that this program did not make stands at a name this logger file's saves "
                                "use. The file opens read-only as it lies; nothing can be saved while that stands there:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(movedTo) + ownerOf(movedTo) + loggerFileLine(dataFile)
             + QStringLiteral("\n\n") + blockedNameAdvice(movedTo, dataFile, true);
    case jet::JournalNotice::AlreadyUndone:
        return Language_Text_Or("DATA_FILE", "JOURNAL_ALREADY_UNDONE",
                                "A save cut short in this logger file had been undone already. Its rollback journal, found beside the "
                                "file again, was not applied. It was moved to:")
             + moved;
    // Leaves the switch for the text at the end, which says that the journal was moved and the
    // file left alone.
    case jet::JournalNotice::EarlierSave:
        break;
    }
    return Language_Text_Or("DATA_FILE", "JOURNAL_EARLIER_SAVE",
                            "A rollback journal beside the logger file is left from an earlier save of this file, so "
                            "it was not applied (the file was left as it was). It was moved to:")
         + moved;
}

// Works from a judgement made by the caller, so the words fit the very reason for which the move
// was refused. The verdict chooses what is said, the folder's owner chooses the advice, and ""
// means that there is no obstacle to tell.
QString folderForMovesText(const fileModes::FolderForMoves& found, const QString& folder)
{
    using Verdict = fileModes::FolderForMoves::Verdict;
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(folder);
    QString words;
    switch (found.verdict) {
    // A missing folder is no reason to refuse a move, since it is made when a file is to go there.
    // journalInTheWayText relies on the empty text to go on to its last explanation.
    case Verdict::Fit:
    case Verdict::Absent:
        return QString();
    // Returns at once, without owner and advice: who may write to the folder could not be read, so
    // sending the user to its owner would be a guess. The three verdicts after it go on to the
    // lines below the switch.
    case Verdict::Unclear:
        return Language_Text_Or("DATA_FILE", "FOLDER_UNCLEAR",
                                "Nothing was moved into the folder below: who may write to it could not be read now (its "
                                "access list, or a disk or network error). The file stays where it was. Please try again:")
             + named;
    case Verdict::NotAFolder:
        words = Language_Text_Or("DATA_FILE", "FOLDER_NOT_A_FOLDER",
                                 "Nothing was moved: what stands at the folder's name below is not a folder (a link or a "
                                 "file). The file stays where it was, unchanged:");
        break;
    case Verdict::AnotherOwner:
        words = Language_Text_Or("DATA_FILE", "FOLDER_OF_ANOTHER_USER",
                                 "Nothing was moved into the folder below: it belongs to another user, who could delete "
                                 "what is put there. The file stays where it was, unchanged:");
        break;
    case Verdict::OthersMayWrite:
        words = Language_Text_Or("DATA_FILE", "FOLDER_OTHERS_MAY_WRITE",
                                 "Nothing was moved into the folder below: other users may write to it (it has no sticky "
                                 "bit), so they could delete what is put there. The file stays where it was, unchanged:");
        break;
    }
    // Only its owner (or an administrator) can change what stands there.
    QString advice;
    // Ownership goes before the verdict. With this user as 1000, a folder of the known user 1002
    // gives the advice to ask its owner, and one of a number without an entry to ask an
    // administrator. If the owner is 1000, the verdict decides between renaming what stands there
    // and taking away the write of others.
    if (found.owner != ::geteuid() && !userKnown(found.owner))
        advice = Language_Text_Or("DATA_FILE", "FOLDER_ASK_ADMIN",
                                  "Its owner is unknown to this computer: have an administrator remove or rename it, then try "
                                  "again.");
    else if (found.owner != ::geteuid())
        advice = Language_Text_Or("DATA_FILE", "FOLDER_ASK_OWNER",
                                  "Have its owner or an administrator remove or rename it, then try again.");
    else if (found.verdict == Verdict::NotAFolder)
        advice = Language_Text_Or("DATA_FILE", "FOLDER_RENAME_AWAY", "Rename or remove what stands there, then try again.");
    else
        advice = Language_Text_Or("DATA_FILE", "FOLDER_YOUR_OWN",
                                  "Rename that folder, or take away the write of other users to it, then try again.");
    // The three verdicts that come this far all show the owner by name or number, because each of
    // the advices depends on who that is.
    return words + named + ownerLineOf(found.owner) + QStringLiteral("\n\n") + advice;
}

// Judges the folder at the time of the call, for callers that hold no judgement. If the folder was
// changed since a move was refused, the words describe its present state and may be empty.
QString folderForMovesText(const QString& folder) { return folderForMovesText(fileModes::judgeFolderForMoves(folder), folder); }

} // namespace kalvix
