#include "datafiles/unfinished_file.h"

#include "datafiles/data_file_moves.h"
#include "datafiles/data_folders.h"
#include "datafiles/multichannel/file_attributes.h"
#include "datafiles/safe_update.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_side_files.h"
#include "shell/language_text.h"
#include "shell/log.h"
#include "shell/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kalvix {

namespace {

// The file was empty when the transaction of the journal beside it began: the journal of the
// file's making.
bool journalOfTheMaking(const QString& dataFile)
{
    const jet::JournalInspection found = jet::inspectJournal(dataFile);
    return found.state == jet::JournalState::Playable && found.making;
}

// The file judged (judged: its device and inode) goes, never another put at its name since.
UnfinishedFile setAside(const QString& dataFile, const struct stat& judged)
{
    const QString badFiles = badFilesFolderOf(dataFile);
    const QString moved = moveToFolder(dataFile, badFiles, {}, &judged);
    Write_Log(QStringLiteral("Data file left unfinished by a first save set aside: %1 -> %2")
                  .arg(dataFile, moved.isEmpty() ? QStringLiteral("(failed)") : moved));
    if (moved.isEmpty())
        return UnfinishedFile::None;
    // Its journal goes with it: played back, it could only empty the file again.
    const QString journal = jet::journalPathOf(dataFile);
    if (jet::sidePathAt(journal) == jet::SidePath::File)
        moveToFolder(journal, badFiles, QFileInfo(jet::journalPathOf(moved)).fileName());
    // Its marker only where it is this user's own plain file (a link, FIFO or another user's file
    // there stays: without its journal it decides nothing).
    jet::removeOwnLeftover(jet::journalMarkPathOf(dataFile));
    showProgramMessage(Language_Text_Or("DATA_FILE", "UNFINISHED_SET_ASIDE",
                                "The logger file was left unfinished by a first save that was cut short, and it holds no "
                                "download. It was moved to the folder below, and the download is saved into a new file:")
                           + QStringLiteral("\n\n") + QDir::toNativeSeparators(moved) + QStringLiteral("\n\n")
                           + QDir::toNativeSeparators(dataFile),
                       PromptIcon::Information);
    return UnfinishedFile::SetAside;
}

} // namespace

UnfinishedFile settleUnfinishedFile(const QString& dataFile, const QString& password, const QList<jet::TableDef>& tables)
{
    const QFileInfo info(dataFile);
    if (!info.exists() || jet::sidePathAt(dataFile) != jet::SidePath::File || tables.isEmpty())
        return UnfinishedFile::None;
    if (const fileModes::HeldFile file(dataFile); file.ok() && file.stat().st_size == 0)
        return setAside(dataFile, file.stat());
    // Beside the journal of its making, the open finds the file no data file yet (see
    // JournalVerdict::KeptWithFile): written only in part by that transaction, or by it alone.
    const bool making = journalOfTheMaking(dataFile);
    // The save writes the file anyway, and a listing leaves it read-only: without write the
    // missing tables could not be made (the superuser alone would not notice). Given through the
    // file held, and kept only by the file opened here as a logger file: another that stands at
    // the name (a second name of another file) gets back the mode it had.
    multichannel::WritableWhileRead writable(dataFile, multichannel::WritableWhileRead::AtEnd::KeepWrite);
    jet::Error error;
    struct stat judged {};
    auto db = jet::Database::open(dataFile, password, jet::OpenMode::ReadWrite, error, &judged);
    if (db)
        writable.judged(*db);
    writable.end();
    if (!db)
        return making && judged.st_ino != 0 && (error.kind == jet::ErrorKind::Damaged || error.kind == jet::ErrorKind::BadPassword)
                   ? setAside(dataFile, judged)
                   : UnfinishedFile::None;
    QList<jet::TableDef> missing;
    for (const jet::TableDef& t : tables)
        if (!db->hasTable(t.name))
            missing << t;
    if (missing.isEmpty())
        return UnfinishedFile::None;
    // A file with downloads and without a table of its family is damaged, not unfinished.
    if (db->hasTable(tables.front().name) && db->recordCount(tables.front().name) != 0)
        return UnfinishedFile::None;
    const bool made = db->makeCommitsDurable() && db->transaction([&] {
        for (const jet::TableDef& t : std::as_const(missing))
            if (!db->createTable(t))
                return false;
        return true;
    });
    Write_Log(QStringLiteral("Data file left without %1 of its tables by a first save %2: %3")
                  .arg(missing.size())
                  .arg(made ? QStringLiteral("made whole") : QStringLiteral("could not be made whole (") + db->lastError().description + QLatin1Char(')'))
                  .arg(dataFile));
    return made ? UnfinishedFile::MadeWhole : UnfinishedFile::None;
}

} // namespace kalvix
