#include "datafiles/data_file_moves.h"

#include "platform/file_identity.h"
#include "platform/folder_moves.h"
#include "platform/jet/jet_compact.h"
#include "platform/jet/jet_journal_format.h"
#include "platform/jet/jet_rename.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace kalvix {

fileModes::FolderForMoves readyFolderForMoves(const QString& folder)
{
    fileModes::FolderForMoves found = fileModes::judgeFolderForMoves(folder);
    if (found.verdict == fileModes::FolderForMoves::Verdict::Absent) {
        // Another process may make it meanwhile: what stands there then is judged as found.
        if (const int err = fileModes::makeFolderForMoves(folder); err != 0 && err != EEXIST) {
            Write_Log(QStringLiteral("Folder could not be made: %1 (%2)").arg(folder, QString::fromLocal8Bit(strerror(err))));
            return found;
        }
        found = fileModes::judgeFolderForMoves(folder);
    }
    if (!found.fit())
        Write_Log(QStringLiteral("Folder not fit to take files moved into it (%1, owner %2), nothing moved: %3")
                      .arg(int(found.verdict))
                      .arg(found.owner)
                      .arg(folder));
    return found;
}

QString moveToFolder(const QString& file, const QString& folder, const QString& asName, const struct stat* judged)
{
    // Only the file judged goes (the one a check found damaged, say): where the name leads to
    // another file by now, nothing is moved.
    const fileModes::HeldFile moving(file);
    if (judged && !moving.isFile(*judged)) {
        Write_Log(QStringLiteral("Not the file judged at its name any more, nothing moved: %1").arg(file));
        return QString();
    }
    // Never into a link in the folder's place (what is set aside stays in the data folder), nor
    // into a folder whose owner or writers could take it away; and only into the folder judged,
    // through its descriptor, while it stands at its name.
    const fileModes::FolderForMoves found = readyFolderForMoves(folder);
    if (!found.fit())
        return QString();
    const folderMoves::HeldFolder& held = *found.held;
    const QString name = asName.isEmpty() ? QFileInfo(file).fileName() : asName;
    // The next name after the last one tried at which nothing stands ("_2" before its extension,
    // as Archive numbers them). A name that cannot be looked at (a disk error) ends the search
    // rather than being taken for a name in use, again and again.
    int tried = 1;
    const auto nextFree = [&]() -> std::optional<QString> {
        for (;; ++tried) {
            const QString chosen = tried == 1 ? name : folderMoves::numberedName(name, tried);
            const int err = held.look(chosen);
            if (err == ENOENT) {
                ++tried;
                return chosen;
            }
            if (err != 0) {
                Write_Log(QStringLiteral("Not looked at, nothing moved into it: %1").arg(held.pathOf(chosen)));
                return std::nullopt;
            }
        }
    };
    std::optional<QString> chosen = nextFree();
    if (!chosen)
        return QString();
    // Before a file is moved into another folder: its owner's write alone (whom the data folder
    // lets write it means nothing there).
    if (moving.ok())
        moving.change(S_IWUSR, 0);
    int err = folderMoves::renameInto(held, file, *chosen);
    // Never over what stands there: a name taken since the look gives way to the next free one.
    while (err == EEXIST && (chosen = nextFree()))
        err = folderMoves::renameInto(held, file, *chosen);
    if (!chosen)
        return QString();
    if (err == ESTALE) {
        Write_Log(QStringLiteral("Folder moved away or replaced after its judgement, nothing moved into it: %1").arg(folder));
        return QString();
    }
    if (err == 0 && judged) {
        // Another file put at the name between the look and the move goes back where it was.
        if (!fileIdentity::namesFile(held.pathOf(*chosen), *judged)) {
            const int back = jet::renameNoReplaceAt(held.fd(), *chosen, AT_FDCWD, file);
            Write_Log(QStringLiteral("Another file at %1 than the one judged, %2: %3")
                          .arg(file, back == 0 ? QStringLiteral("put back") : QStringLiteral("left"), held.pathOf(*chosen)));
            return QString();
        }
    }
    if (err != 0) {
        // Another file system, or a share that can neither rename without replacing nor link: a
        // copy, made and named through the folder held, never over what stands there, and the file
        // removed only once the copy is there (the file held only, read through its descriptor, and
        // removed only while its name leads to it).
        QFile in(file);
        folderMoves::CopyIntoFolder copy(held, *chosen);
        struct stat read {};
        if (!in.open(QIODevice::ReadOnly) || ::fstat(in.handle(), &read) != 0 || !moving.isFile(read) || !copy.fill(in))
            return QString();
        auto renamed = copy.rename();
        while (renamed == folderMoves::CopyIntoFolder::Renamed::NameTaken && (chosen = nextFree()))
            renamed = copy.rename(*chosen);
        if (renamed != folderMoves::CopyIntoFolder::Renamed::Done)
            return QString();
        if (!jet::removeIfStillThere(file, read)) {
            copy.withdraw();
            return QString();
        }
    }
    jet::fsyncPath(QFileInfo(file).absolutePath(), true);
    // Where it lies as the caller tells it: the folder may have been moved on since.
    const QString now = held.whereNow();
    return now.isEmpty() ? held.pathOf(*chosen) : now + QLatin1Char('/') + *chosen;
}

QString moveJournalAlong(const QString& dataFile, const QString& movedFile)
{
    const QString journal = jet::journalPathOf(dataFile);
    if (movedFile.isEmpty() || jet::sidePathAt(journal) != jet::SidePath::File)
        return QString();
    const QString moved = moveToFolder(journal, QFileInfo(movedFile).absolutePath(), QFileInfo(jet::journalPathOf(movedFile)).fileName());
    Write_Log(QStringLiteral("Journal of the damaged data file %1 moved with it: %2").arg(dataFile, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
    if (moved.isEmpty())
        return QString();
    // The journal's marker goes with it only where it is this user's own plain file: a link, FIFO
    // or another user's file at that name stays, and without its journal it decides nothing.
    jet::removeOwnLeftover(jet::journalMarkPathOf(dataFile));
    showProgramMessage(Language_Text_Or("DATA_FILE", "JOURNAL_MOVED_WITH_FILE",
                                        "The rollback journal beside the damaged logger file was moved with it, unapplied, to:")
                           + QStringLiteral("\n\n") + QDir::toNativeSeparators(moved) + QStringLiteral("\n\n")
                           + Language_Text_Or("DATA_FILE", "LOGGER_FILE", "Logger file:") + QLatin1Char(' ')
                           + QDir::toNativeSeparators(movedFile),
                       PromptIcon::Exclamation);
    return moved;
}

} // namespace kalvix
