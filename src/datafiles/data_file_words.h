#pragma once

#include "datafiles/safe_update_result.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_types.h"

#include <QString>

// The words a user reads of a data file and what lies around it, in the interface language: a save
// refused or failed, a journal and its notices, an open or a read, a folder files are moved into.
// They are made from the error and the paths they are given, and from what stands at those paths
// when they are made; they stand below every route that saves, opens, lists or moves a data file
// (safe_update, records/, multichannel/, singletrace/, annotations/) and call none of them.
namespace kalvix {

// ---- A save refused or failed (data_file_words_saves.cpp).

// The words for a save that failed for what lies around the data file rather than in it (in
// use by another save or another program, an obstacle at a side path or a disk error looking at
// one, a journal that could not be moved aside, too many files open, no /proc); "" for every
// other result.
QString saveSurroundingsText(const SafeUpdateResult& result);
// The words for a save that found the data file's name leading to another file than the one it
// copied or held (a backup restored there meanwhile, say): that the file was replaced, and that
// nothing was saved (the file at the name left as it is) or, where the download went into the
// file held before the name changed (savedUnnamed), that the file at the name does not hold it;
// either way that the download is still open, to save again; and where the file held was kept
// elsewhere (keptAt), where it lies.
QString replacedWhileSavedText(const QString& dataFile, bool savedUnnamed, const QString& keptAt = {});
// The words for a data file that could not be held for a save (DataFileHold::failure()): those
// of its surroundings, else that the save failed, why, and the path it failed at.
QString holdFailureText(const SafeUpdateResult& failure);
// The words for a save stopped at a path it makes or writes beside the data file (a new file's
// hidden name, a copy, a lock), naming path: something other than a file of the program's stands
// there (NotAFile; at the data file's own name, as saveAtDataFileNameText says), it could not be
// looked at or written (Io), too many files are open (TooManyFiles), the system offers no path to
// a file made (NoDescriptorPaths); "" for any other error.
QString savePathFailureText(const jet::Error& error, const QString& path);
// The same for the first save's making of a new data file (the path named is the one the error
// names, else the hidden name the file is made under; the logger file's name taken meanwhile,
// AlreadyExists, as newFileNameTakenText says).
QString newFileFailureText(const jet::Error& error, const QString& dataFile);
// The words of a save that found a link at the logger file's name (pointing at a file or at
// nothing): nothing was saved, whose link it is, that the download is still open, and what the
// user can do.
QString saveOntoLinkText(const QString& link);
// The words of a save that met something other than a logger file at the logger file's own name
// (a link, folder, FIFO, device), made from what stands there now: that thing named, or that it
// stood there only for a moment (the file is back, or nothing stands there), or a link's words.
QString saveAtDataFileNameText(const QString& dataFile);
// The same for a first save whose new file was made, but found the logger file's name taken when
// it was to be named: another file put there meanwhile (with its owner), or what saveAtDataFileNameText says.
QString newFileNameTakenText(const QString& dataFile);
// The words of a save whose open of the data file was refused: a link standing at the file's name
// now, what stands there where the open met no file, that the system offers no /proc, or what
// dataFileOpenFailureText says.
QString saveOpenFailureText(const jet::Error& error, const QString& dataFile);
// The words of a save that was refused, ending with the download's being still open (unless they
// say so already).
QString saveRefusedText(const QString& words);
// The words of a save stopped by a file the program did not make (another user's, or one with a
// second name) at a name it makes beside the logger file dataFile: whose it is, and what can be done.
QString sideFileTakenText(const QString& path, const QString& dataFile);
// The words of a stored download whose last flush failed ("Data Saved" is not said then).
QString savedUnconfirmedText(const QString& dataFile);

// ---- A journal beside a data file, and its notices (data_file_words_journals.cpp).

// A journal not the file's last save's that could not be moved aside.
QString journalInTheWayText(const QString& journal);
// The words for a journal that stopped an open or a save (JournalInTheWay, JournalUnreadable,
// JournalReadOnly, JournalNoAccess, JournalUndecided, JournalSealFails, JournalDamaged,
// JournalCheckUnfinished, JournalNoRoom, JournalChanged, JournalForeign), naming path; "" for any
// other error. None of them tells the user to move or remove a journal that may be the file's own
// way back.
QString journalFailureText(const jet::Error& error, const QString& path);
// The words of a journal that decides nothing, beside a file opened read-only as it lies: another
// user who may not write the data file put it there (its path and owner, that the file is
// untouched, and what the file's owner can do), its maker cannot be told (no advice that would
// part the file from it), or it has a second name (the user's own journal: that the name keeps
// a save cut short from being undone, and that its removal lets it be; another user's file: that
// it is none of the file's, and what can be done).
QString foreignJournalText(const QString& journal, jet::SideFileMaker maker);
// The same where a save (or a write) was refused beside it: nothing is said of how the file
// opens, which the file decides (it may not read without the journal).
QString foreignJournalRefusalText(const QString& journal, jet::SideFileMaker maker);
// What the user is told of a journal rolled back or set aside.
QString journalNoticeText(jet::JournalNotice notice, const QString& dataFile, const QString& movedTo);

// ---- An open or a read of a data file, and why one could not be read or written
// (data_file_words_opens.cpp).

// The same for a data file that could not be opened (an obstacle, a journal that could not be
// judged, rolled back or moved aside, another save holding it all the wait, no /proc); "" for
// every other error.
QString dataFileOpenFailureText(const jet::Error& error, const QString& dataFile);
// The words for a stored file that could not be read (Open Record): what dataFileOpenFailureText
// says, or that the file is damaged or gone, or that a read failed, naming the file; "" for a
// file no password opens and no error at all.
QString dataFileReadFailureText(const jet::Error& error, const QString& dataFile);
// The words of an open that met something other than a file at the logger file's name, from what
// stands there now (a link's words; what it is; that a file stands there again; that it is gone).
QString openAtDataFileNameText(const QString& dataFile);
// The words of a link standing at a logger file's name (or names, one a line: "these names"),
// which the program neither lists nor opens.
QString linkNotOpenedText(const QString& link);
// A logger file that is no longer there, naming it.
QString fileGoneText(const QString& dataFile);
// Why a data file could not be read or written, in one sentence of the interface language (the
// engine's own words go to the log): no room, a disk error, no access, damage, no password, in
// use, gone, or an unexpected error by its number.
QString dataFileErrorReason(const jet::Error& error);
// An error the program found itself (a download it cannot store), already in the interface
// language: its number, 0, is no engine error's, and dataFileErrorReason() says its words.
jet::Error ownWordsError(const QString& words);

// ---- A folder the program moves a user's files into (data_file_words_folders.cpp).

// The words for a folder that is not fit to take a file moved into it: which folder, whose it is,
// that nothing was moved, and what the user can do; "" for a fit or missing folder.
QString folderForMovesText(const fileModes::FolderForMoves& found, const QString& folder);
QString folderForMovesText(const QString& folder);

// ---- What an error names (data_file_words_standing.cpp).

// The path an obstacle or journal error names ("" when it names none).
QString obstaclePathOf(const jet::Error& error);

} // namespace kalvix
