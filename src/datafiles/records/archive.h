#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Moving old data files into the "Archive" folder of the logger file folder.
namespace kalvix::records {

// "BACK__" + name less its last four characters + "__" + DDMMYYYY + "_" + HHMMSS + ".SDB".
QString Archive_File_Name(const QString& fileName, const QDateTime& now);

struct ArchiveEntry {
    QString name;
    QDate modified;
    bool ticked = false;
};

enum class ArchiveOption { AllFiles = 0, NotModifiedSince = 1, NoFiles = 2 };

// The ".sdb" files of the folder with their last-modified dates, by name. The links standing at
// such names, which are neither listed nor archived, go into links where given.
QList<ArchiveEntry> Archive_Candidates(const QString& loggerFolder, QStringList* links = nullptr);

// The words of links standing at logger files' names in the folder being archived: not listed,
// not archived, and left where they are with what they point at.
QString linksNotArchivedText(const QStringList& links);

// A cut-off date typed by the user in the short form (shortDateText); invalid when the text is
// no date.
QDate Parse_Short_Date(const QString& text);

enum class CutOffCheck { Valid, NotADate, InTheFuture };
CutOffCheck Check_Cut_Off(const QString& text, const QDate& today);

// Ticks the entries by the option; returns how many are ticked. A file modified on the cut-off
// day itself is ticked, one modified a day later is not.
int Select_Files_By_Option(QList<ArchiveEntry>& entries, ArchiveOption option, const QDate& cutOff);

struct ArchiveReport {
    QStringList archived;   // where the copies lie (as things stood once each was made)
    QStringList failed;     // "name: reason" of files left where they were, or moved with words to say
    QString folderError;    // the archive folder could not be made or entered: nothing copied
    // Each ticked file, in the list's order: where its copy lies ("" where none was made, or where
    // it lies cannot be told) and why it did not go as asked ("" where it did: copied, checked and
    // its original removed).
    struct File {
        QString name;
        QString copy;
        QString why;
    };
    QList<File> files;
    bool allWent() const { return folderError.isEmpty() && failed.isEmpty(); }
};

// Copies each ticked file into loggerFolder/Archive under its archived name (or, where a file has
// that name, a free one beside it: nothing there is ever replaced), read-only, and removes the
// original once the copy is verified, all under the file's lock. A file this user may not remove
// from the logger folder is passed over before anything is made for it (no lock file, no copy, no
// archive folder), with words saying so.
ArchiveReport Archive_Files(const QString& loggerFolder, const QList<ArchiveEntry>& entries, const QDateTime& now);

// What Archive Files tells the user when it is done: for each file, where its copy lies, or why it
// was not archived (and where a copy lies all the same); or why nothing could be archived.
QString archiveReportText(const ArchiveReport& report);

} // namespace kalvix::records
