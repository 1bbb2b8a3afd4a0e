#include "platform/jet/jet_new_file.h"

#include "platform/file_identity.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_side_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvix::jet {

QString creatingPathOf(const QString& path, qint64 pid)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".%1.creating").arg(pid);
}

namespace {

// The hidden names of a making at temp (the name, its journal's and its marker's) free for it:
// only a leftover of this user's own is ever removed there (an earlier making of this very
// process id, cut short); another user's file there, or one with a second name, is left as it is
// and named (error), and nothing is made.
bool hiddenNamesFree(const QString& temp, Error& error)
{
    for (const QString& side : {temp, journalPathOf(temp), journalMarkPathOf(temp)}) {
        const SidePath found = sidePathAt(side);
        if (found == SidePath::Obstacle || found == SidePath::Unreadable) {
            error = found == SidePath::Obstacle ? notAFileError(side) : fileError(errno, side);
            return false;
        }
        struct stat standing {};
        if (found == SidePath::File && removeOwnLeftover(side, &standing) == Leftover::Kept) {
            error = S_ISREG(standing.st_mode) ? sideFileTakenError(side, standing) : notAFileError(side);
            return false;
        }
    }
    return true;
}

} // namespace

QString unguessableCreatingPathOf(const QString& path, qint64 pid)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName()
         + QStringLiteral(".%1r%2.creating").arg(pid).arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool createDatabaseFile(const QString& path, const QString& localeText, const QString& password,
                        const QList<TableDef>& tables, Error& error, struct stat* named)
{
    error = {};
    QString temp = creatingPathOf(path, ::getpid());
    // The process's number is no secret: where another user's file (or a link, FIFO...) stands at
    // one of those names first, the making takes a name nobody can guess instead, so that nobody
    // keeps another user's first save from being made.
    if (!hiddenNamesFree(temp, error)) {
        if (error.kind != ErrorKind::SideFileTaken && error.kind != ErrorKind::NotAFile)
            return false;
        error = {};
        temp = unguessableCreatingPathOf(path, ::getpid());
        if (!hiddenNamesFree(temp, error))
            return false;
    }
    const QString journal = journalPathOf(temp);
    const QString mark = journalMarkPathOf(temp);
    struct stat made {};
    // Whatever fails while something else stands at the hidden name than the file made failed
    // for what was put there: that is named, and left as it is.
    const auto takenByAnother = [&] {
        return made.st_ino != 0 && !fileIdentity::namesFile(temp, made) && sidePathAt(temp) != SidePath::Absent;
    };
    // What stands at the hidden name instead of the file made: another user's file is named with
    // its owner, anything else as no file of the program's.
    const auto takenAt = [&](const QString& side) {
        struct stat st {};
        if (::lstat(QFile::encodeName(side).constData(), &st) == 0 && S_ISREG(st.st_mode))
            return sideFileTakenError(side, st);
        return notAFileError(side);
    };
    // What the making left goes: the file made, and a journal or marker of this user's own.
    const auto discard = [&] {
        if (made.st_ino != 0)
            removeIfStillThere(temp, made);
        for (const QString& side : {journal, mark})
            removeOwnLeftover(side);
        return false;
    };
    {
        std::unique_ptr<Database> db = Database::create(temp, localeText, password, error, &made);
        if (!db) {
            // Something put at the hidden name between the look above and the making.
            if (error.kind == ErrorKind::AlreadyExists || takenByAnother())
                error = takenAt(temp);
            return false;
        }
        // Nothing of it counts until it is flushed and named below: its commits need not wait.
        const bool made = db->useAsScratch() && db->transaction([&] {
            for (const TableDef& table : tables)
                if (!db->createTable(table))
                    return false;
            return true;
        });
        if (!made) {
            error = db->lastError().ok() ? makeError(ErrorKind::Other, QStringLiteral("create")) : db->lastError();
            db.reset();
            if (takenByAnother())
                error = takenAt(temp);
            return discard();
        }
    }
    // The hidden name is flushed and moved only while it names the file made: a link or FIFO put
    // there meanwhile is neither followed, nor waited on, nor given the data file's name.
    if (const int err = flushMadeFile(temp, made); err != 0) {
        error = err == ESTALE ? notAFileError(temp) : fileError(err, temp);
        return discard();
    }
    if (const int err = renameMadeFileNoReplace(temp, made, path); err != 0) {
        error = err == ESTALE ? notAFileError(temp)
              : err == EEXIST ? makeError(ErrorKind::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(path))
              : err == ENOSPC ? makeError(ErrorKind::DiskFull, QStringLiteral("Not enough space on disk."))
                              : makeError(ErrorKind::Io, QStringLiteral("Could not name '%1': %2").arg(path, QString::fromLocal8Bit(strerror(err))));
        return discard();
    }
    // The new name survives a power cut only once the folder is flushed; should that fail, the
    // first durable commit into the file flushes the folder again.
    fsyncPath(QFileInfo(path).absolutePath(), true);
    if (named)
        *named = made;
    return true;
}

} // namespace kalvix::jet
