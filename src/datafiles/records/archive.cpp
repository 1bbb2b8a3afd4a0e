#include "datafiles/records/archive.h"

#include "datafiles/data_file_moves.h"
#include "datafiles/data_file_words.h"
#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/safe_update.h"
#include "platform/date_forms.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_journal.h"
#include "shell/language_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

namespace kalvix::records {

QString Archive_File_Name(const QString& fileName, const QDateTime& now)
{
    return QStringLiteral("BACK__") + fileName.left(qMax<qsizetype>(0, fileName.size() - 4)) + QStringLiteral("__")
           + now.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("_") + now.toString(QStringLiteral("HHmmss"))
           + QStringLiteral(".SDB");
}

namespace {

// The lock could not be made or taken because none can be there (a read-only folder, something
// another user put at its name): no save can run on the file either.
bool noSaveCanRun(const SafeUpdateResult& failure, const QString& file)
{
    const jet::ErrorKind kind = failure.error.kind;
    return failure.obstacle == jet::lockPathOf(file)
        && (kind == jet::ErrorKind::AccessDenied || kind == jet::ErrorKind::NotAFile || kind == jet::ErrorKind::SideFileTaken);
}

// A journal or its marker stands beside the file: a save may have been cut short in it.
bool besideAJournal(const QString& file)
{
    return jet::sidePathAt(jet::journalPathOf(file)) != jet::SidePath::Absent
        || jet::sidePathAt(jet::journalMarkPathOf(file)) != jet::SidePath::Absent;
}

} // namespace

QList<ArchiveEntry> Archive_Candidates(const QString& loggerFolder, QStringList* links)
{
    QList<ArchiveEntry> out;
    for (const QString& name : Data_Files_In(loggerFolder, links)) {
        ArchiveEntry e;
        e.name = name;
        e.modified = QFileInfo(QDir(loggerFolder).filePath(name)).lastModified().date();
        out << e;
    }
    return out;
}

QString linksNotArchivedText(const QStringList& links)
{
    return linkNotOpenedText(links.join(QLatin1Char('\n'))) + QStringLiteral("\n\n")
         + Language_Text_Or("BASIC_ARCHIVE", "LINKS_NOT_ARCHIVED",
                            "A link is not archived: it stays where it is, and so does the file it points at.");
}

QDate Parse_Short_Date(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QLocale().toDate(t, fullYearDatePicture());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

CutOffCheck Check_Cut_Off(const QString& text, const QDate& today)
{
    const QDate d = Parse_Short_Date(text);
    if (!d.isValid())
        return CutOffCheck::NotADate;
    return d > today ? CutOffCheck::InTheFuture : CutOffCheck::Valid;
}

int Select_Files_By_Option(QList<ArchiveEntry>& entries, ArchiveOption option, const QDate& cutOff)
{
    int ticked = 0;
    for (ArchiveEntry& e : entries) {
        switch (option) {
        case ArchiveOption::AllFiles: e.ticked = true; break;
        case ArchiveOption::NotModifiedSince: e.ticked = cutOff.isValid() && e.modified.isValid() && cutOff >= e.modified; break;
        case ArchiveOption::NoFiles: e.ticked = false; break;
        }
        ticked += e.ticked ? 1 : 0;
    }
    return ticked;
}

namespace {

// Why a file whose save was cut short was not archived: without /proc its journal cannot be
// settled; anything else as a save is told it.
QString archiveHoldFailureText(const SafeUpdateResult& failure, const QString& file)
{
    if (failure.error.kind == jet::ErrorKind::NoDescriptorPaths)
        return Language_Text_Or("BASIC_ARCHIVE", "NO_DESCRIPTOR_PATHS",
                                "Not archived: a save cut short in it must be undone first, which needs the system's /proc file "
                                "system, missing here. Ask your administrator to mount it (mount -t proc proc /proc), then try "
                                "again:")
             + QStringLiteral("\n\n") + QDir::toNativeSeparators(file);
    return holdFailureText(failure);
}

} // namespace

ArchiveReport Archive_Files(const QString& loggerFolder, const QList<ArchiveEntry>& entries, const QDateTime& now)
{
    ArchiveReport report;
    const QDir source(loggerFolder);
    const QString archive = source.filePath(QStringLiteral("Archive"));
    const auto failed = [&](const QString& name, const QString& why, const QString& copy = {}) {
        report.failed << name + QStringLiteral(": ") + why;
        report.files.append({name, copy, why});
    };
    // A file this user may not remove stays, and nothing is made for it: no lock file beside it,
    // which would keep its owner's saves away, no copy in the archive, nor the archive folder.
    QStringList toMove;
    for (const ArchiveEntry& e : entries) {
        if (!e.ticked)
            continue;
        const QString file = source.filePath(e.name);
        if (QFileInfo(file).isFile() && !fileModes::thisUserMayRemove(file))
            failed(e.name, moveNotRemovableText(file));
        else
            toMove << e.name;
    }
    if (toMove.isEmpty())
        return report;
    // Nothing goes into a folder whose owner or writers could take the archived files away.
    using Verdict = fileModes::FolderForMoves::Verdict;
    // What stands at the folder's name and is no folder is named as such, with what to do.
    const fileModes::FolderForMoves found = readyFolderForMoves(archive);
    if (!found.fit()) {
        report.folderError = found.verdict == Verdict::Absent
                                 ? Language_Text_Or("BASIC_ARCHIVE", "FOLDER_NOT_MADE", "Unable to create archive folder, Path =")
                                       + QLatin1Char(' ') + QDir::toNativeSeparators(archive)
                                 : folderForMovesText(found, archive);
        return report;
    }
    if (::faccessat(found.held->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        report.folderError = Language_Text_Or("BASIC_ARCHIVE", "FOLDER_NOT_WRITABLE", "Unable to access archive folder, path =")
                           + QLatin1Char(' ') + QDir::toNativeSeparators(archive);
        return report;
    }
    for (const QString& name : std::as_const(toMove)) {
        const QString file = source.filePath(name);
        // Moved under the file's lock (made where none stands, as a save makes it, and taken away
        // again), waited for as a save waits: a save of another process lands before the copy is
        // taken, or waits and then finds the file gone (where no lock can be had, no save can run
        // either). A file a save left mid-way is made whole first (its journal judged and rolled
        // back, or set aside), under the lock only: the archive holds the file, not a torn copy.
        const DataFileHold hold(file, dataFilePasswords().all());
        if (!hold.ok() && !(noSaveCanRun(hold.failure(), file) && !besideAJournal(file))) {
            failed(name, hold.failure().failure == SafeUpdateFailure::Busy ? moveInUseText(file)
                                                                           : archiveHoldFailureText(hold.failure(), file));
            continue;
        }
        // Still there: no password of the program's judged it (nothing was changed).
        if (const jet::JournalState left = jet::inspectJournal(file).state;
            left == jet::JournalState::Playable || left == jet::JournalState::Inert) {
            failed(name, journalFailureText(jet::makeError(jet::ErrorKind::JournalUnreadable, QString()), jet::journalPathOf(file)));
            continue;
        }
        // Into the folder judged, through its descriptor, under a name no other file has there:
        // only what went there is reported archived, where it lies now.
        const SafeMoveResult r = Safe_Move_File(file, *found.held, Archive_File_Name(name, now), true);
        if (r.copied && !r.target.isEmpty())
            report.archived << r.target;
        if (!r.error.isEmpty())
            failed(name, r.error, r.copied && !r.folderMoved ? r.target : QString());
        else
            report.files.append({name, r.target, QString()});
    }
    return report;
}

QString archiveReportText(const ArchiveReport& report)
{
    // A file's name, and below it where its copy lies (a path that may wrap), a blank line apart.
    QString went;
    QString stayed;
    for (const ArchiveReport::File& f : report.files) {
        if (f.why.isEmpty()) {
            went += QStringLiteral("\n\n") + f.name + QLatin1Char('\n') + QDir::toNativeSeparators(f.copy);
            continue;
        }
        stayed += QStringLiteral("\n\n") + f.name + QStringLiteral(": ") + f.why;
        if (!f.copy.isEmpty())
            stayed += QLatin1Char('\n') + Language_Text_Or("BASIC_ARCHIVE", "COPY_LIES_AT", "A copy of it lies at:") + QLatin1Char('\n')
                    + QDir::toNativeSeparators(f.copy);
    }
    // Nothing went into an archive folder that could not be made or entered: that comes first.
    QString text = report.folderError;
    if (!went.isEmpty())
        text = Language_Text_Or("BASIC_ARCHIVE", "ARCHIVED_TO",
                                "Archived: each file below was copied, read-only, to the place under its name and removed "
                                "from the logger file folder.")
             + went;
    if (!stayed.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n"))
              + Language_Text_Or("BASIC_ARCHIVE", "NOT_ARCHIVED", "Not archived, and why:") + stayed;
    return text;
}

} // namespace kalvix::records
