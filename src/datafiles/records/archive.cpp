#include "datafiles/records/archive.h"

#include "datafiles/passwords/datafile_passwords.h"
#include "datafiles/records/record_scan.h"
#include "datafiles/records/safe_move.h"
#include "datafiles/safe_update.h"
#include "platform/date_forms.h"
#include "platform/jet/jet_journal.h"
#include "shell/language_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace kalvix::records {

QString Archive_File_Name(const QString& fileName, const QDateTime& now)
{
    return QStringLiteral("BACK__") + fileName.left(qMax<qsizetype>(0, fileName.size() - 4)) + QStringLiteral("__")
           + now.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("_") + now.toString(QStringLiteral("HHmmss"))
           + QStringLiteral(".SDB");
}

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

ArchiveReport Archive_Files(const QString& loggerFolder, const QList<ArchiveEntry>& entries, const QDateTime& now)
{
    ArchiveReport report;
    const QDir source(loggerFolder);
    const QString archive = source.filePath(QStringLiteral("Archive"));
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
    for (const ArchiveEntry& e : entries) {
        if (!e.ticked)
            continue;
        const QString file = source.filePath(e.name);
        // A file a save left mid-way is made whole first (its journal judged and rolled back,
        // or set aside), under its lock: the archive holds the file, not a torn copy of it.
        std::optional<DataFileHold> hold;
        if (jet::sidePathAt(jet::journalPathOf(file)) != jet::SidePath::Absent
            || jet::sidePathAt(jet::journalMarkPathOf(file)) != jet::SidePath::Absent) {
            hold.emplace(file, dataFilePasswords().all());
            if (!hold->ok()) {
                report.failed << e.name + QStringLiteral(": ") + holdFailureText(hold->failure());
                continue;
            }
            // Still there: no password of the program's judged it (nothing was changed).
            if (const jet::JournalState left = jet::inspectJournal(file).state;
                left == jet::JournalState::Playable || left == jet::JournalState::Inert) {
                report.failed << e.name + QStringLiteral(": ")
                                     + journalFailureText(jet::makeError(jet::ErrorKind::JournalUnreadable, QString()),
                                                          jet::journalPathOf(file));
                continue;
            }
        }
        // Into the folder judged, through its descriptor: only what went there is reported archived.
        const SafeMoveResult r = Safe_Move_File(file, *found.held, Archive_File_Name(e.name, now), true);
        if (r.copied)
            report.archived << r.target;
        if (!r.ok())
            report.failed << e.name + QStringLiteral(": ") + r.error;
    }
    return report;
}

} // namespace kalvix::records
