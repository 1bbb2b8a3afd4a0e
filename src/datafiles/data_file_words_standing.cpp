/*
 * Looks at names with lstat and turns the findings into translated lines and sentences for
 * messages about data files. Small questions (owner, kind of entry, hard links, whether this user
 * may remove it) feed the longer advice texts, while dataFileOfSidePath and obstaclePathOf lead
 * from a side file or an error back to a path. The line builders begin with their own newline, and
 * ownerOf and standingLineOf give empty text when there is nothing to tell, so results can be
 * joined without checks. No result is kept between calls, so two questions about one path may see
 * different states of the disk.
 */
#include "datafiles/data_file_words.h"
#include "datafiles/data_file_words_parts.h"

#include "platform/file_modes.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"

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

// What the words say of what stands at a name and who owns it, looked at when the words are made.
namespace kalvix::dataFileWords {

QString ownerLineOf(uid_t uid)
{
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "OWNER", "Owner:") + QLatin1Char(' ') + jet::userNameOf(uid);
}

QString ownerOf(const QString& path)
{
    struct stat st {};
    // lstat reports on the entry itself, so for a link this is the owner of the link, not of its
    // target.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return ownerLineOf(st.st_uid);
}

bool mayRemove(const QString& path) { return fileModes::thisUserMayRemove(path); }

QString dataFileOfJournal(const QString& journal)
{
    const QString suffix = QStringLiteral("-journal");
    return journal.endsWith(suffix) ? journal.chopped(suffix.size()) : journal;
}

QString dataFileOfSidePath(const QString& path)
{
    // The journal suffix is taken off before matching, so "/d/.Log.sdb.412.new-journal" becomes
    // "/d/.Log.sdb.412.new" and then "/d/Log.sdb". The last part must be one of the listed
    // endings, so a hidden file such as ".Log.sdb" does not match and keeps its name.
    static const QRegularExpression hidden(QStringLiteral("^\\.(.+?)\\.(?:\\d+(?:r[0-9a-f]+)?\\.(?:new|compacting|creating)|lock|journal-mark)$"));
    const QFileInfo info(dataFileOfJournal(path));
    const QRegularExpressionMatch m = hidden.match(info.fileName());
    return m.hasMatch() ? info.dir().filePath(m.captured(1)) : info.filePath();
}

bool ownedByAnother(const QString& path)
{
    struct stat st {};
    // Root is never told that a file belongs to another, since ownership does not hold it back. A
    // name that cannot be looked up also gives false.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid()
        && ::geteuid() != 0;
}

bool userKnown(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 even when no entry exists and then leaves found null, so both have to
    // be tested.
    return ::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found;
}

bool ownerUnknown(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !userKnown(st.st_uid);
}

SecondName secondNameAt(const QString& path)
{
    struct stat st {};
    // Only a regular file with a link count of at least 2 has a second name. Folders are ruled out
    // by type, as their link count can exceed 1 without any hard link.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return {};
    SecondName found{true, st.st_uid == ::geteuid(), false};
    // The entry may change after the lstat: O_NOFOLLOW refuses a link put there since, and
    // O_NONBLOCK keeps the open from waiting on a FIFO. If the open fails, the second name is
    // still reported, with journal left false.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char header[jet::detail::kJournalHeaderSize];
        const ssize_t n = ::read(fd, header, sizeof header);
        // A file shorter than a journal header gives a short read and does not count as a journal.
        found.journal = n == ssize_t(sizeof header) && jet::detail::journalPlayable(QByteArray(header, int(n)), st.st_size);
        ::close(fd);
    }
    return found;
}

Standing standingAt(const QString& path)
{
    struct stat st {};
    // Only these two errors show that the name is free. Any other, such as a folder that may not
    // be searched, leaves the answer open.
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
    // With the other types ruled out, character and block devices remain.
    return Standing::Device;
}

QString standingLineOf(const QString& path)
{
    QString what;
    switch (standingAt(path)) {
    case Standing::Link: what = Language_Text_Or("DATA_FILE", "STANDS_LINK", "a link"); break;
    case Standing::Folder: what = Language_Text_Or("DATA_FILE", "STANDS_FOLDER", "a folder"); break;
    case Standing::Fifo: what = Language_Text_Or("DATA_FILE", "STANDS_FIFO", "a named pipe (FIFO)"); break;
    case Standing::Device: what = Language_Text_Or("DATA_FILE", "STANDS_DEVICE", "a device"); break;
    case Standing::Socket: what = Language_Text_Or("DATA_FILE", "STANDS_SOCKET", "a socket"); break;
    // These three add no line: there is no obstacle of a special kind to name, or it could not be
    // determined.
    case Standing::Nothing:
    case Standing::File:
    case Standing::Unknown: return QString();
    }
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "STANDS_THERE", "What stands there:") + QLatin1Char(' ') + what;
}

QString loggerFileLine(const QString& dataFile)
{
    return QStringLiteral("\n") + Language_Text_Or("DATA_FILE", "LOGGER_FILE", "Logger file:") + QLatin1Char(' ')
         + QDir::toNativeSeparators(dataFile);
}

bool ownsDataFile(const QString& dataFile)
{
    struct stat st {};
    // Root counts as owner here, matching ownedByAnother, but the file must exist.
    return ::lstat(QFile::encodeName(dataFile).constData(), &st) == 0 && (st.st_uid == ::geteuid() || ::geteuid() == 0);
}

// Picks the advice the user can act on most directly: remove the blocking file, else move the
// logger file if the caller allows it and the user owns it, else ask someone. An owner without an
// account cannot be asked, so those texts name only an administrator.
QString blockedNameAdvice(const QString& blocking, const QString& dataFile, bool mayMoveAway)
{
    if (mayRemove(blocking))
        return Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_REMOVE", "You may remove it yourself.");
    const bool unknown = ownerUnknown(blocking);
    if (mayMoveAway && ownsDataFile(dataFile))
        return unknown ? Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_MOVE_ADMIN",
                                          "To save again, move the logger file into a folder of your own and save there, or "
                                          "ask an administrator to remove that file: its owner is unknown to this computer.")
                       : Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_MOVE",
                                          "To save again, move the logger file into a folder of your own and save there, or "
                                          "ask the owner of that file or an administrator to remove it.");
    return unknown ? Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_ASK_ADMIN",
                                      "Its owner is unknown to this computer: only an administrator can remove it.")
                   : Language_Text_Or("DATA_FILE", "JOURNAL_FOREIGN_ASK", "Only its owner or an administrator can remove it.");
}

// True when the side-file mapping leaves the path unchanged: "/d/Log.sdb" passes,
// "/d/Log.sdb-journal" does not. Comparing with QFileInfo's filePath puts both sides in the same
// form.
bool isDataFileItself(const QString& path) { return !path.isEmpty() && dataFileOfSidePath(path) == QFileInfo(path).filePath(); }

bool samePath(const QString& a, const QString& b)
{
    // Compares text only: "/d/x/../Log.sdb" equals "/d/Log.sdb", but links are not resolved, so
    // two routes to one file can differ.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString notAFileAdvice(const QString& path)
{
    return mayRemove(path) ? Language_Text_Or("DATA_FILE", "NOT_A_FILE_MOVE_AWAY", "Rename it or move it elsewhere, then save again.")
                           : Language_Text_Or("DATA_FILE", "NOT_A_FILE_ASK",
                                              "Ask its owner or an administrator to rename it or move it elsewhere, then save again.");
}

QString secondNameAtDataFileText(const jet::Error& error, const QString& dataFile, bool save)
{
    const bool unreadable = error.kind == jet::ErrorKind::Damaged || error.kind == jet::ErrorKind::BadPassword
                         || error.kind == jet::ErrorKind::NoSuchTable;
    // A second name explains only content that does not read as a logger file. For other errors,
    // or a file with a single name, the empty result tells the caller that this text does not
    // apply.
    if (!unreadable || !secondNameAt(dataFile).linked)
        return QString();
    const QString named = QStringLiteral("\n\n") + QDir::toNativeSeparators(dataFile) + ownerOf(dataFile) + QStringLiteral("\n\n");
    const QString advice = mayRemove(dataFile)
                             ? Language_Text_Or("DATA_FILE", "SECOND_NAME_REMOVE",
                                                "Remove this name (the file keeps its other name); if it is a logger file of yours "
                                                "that a backup linked here, restore it from that backup.")
                             : Language_Text_Or("DATA_FILE", "SECOND_NAME_ASK",
                                                "Ask its owner or an administrator to remove this name (the file keeps its other "
                                                "name).");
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

} // namespace kalvix::dataFileWords

namespace kalvix {

// The path an obstacle or journal error names: carried with the error, or read from its
// description ("'<path>' is not a file this program made.", a path may hold quotes itself).
QString obstaclePathOf(const jet::Error& error)
{
    if (!error.path.isEmpty())
        return error.path;
    static const QString tail = QStringLiteral("' is not a file this program made.");
    const QString& d = error.description;
    // Only the first quote and the fixed ending are cut off, so quotes inside survive: "'/d/a'b'
    // is not a file this program made." gives "/d/a'b". Text of another form gives an empty path.
    return d.startsWith(QLatin1Char('\'')) && d.endsWith(tail) ? d.mid(1, d.size() - 1 - tail.size()) : QString();
}

} // namespace kalvix
