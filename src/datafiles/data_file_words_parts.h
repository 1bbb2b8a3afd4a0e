// What the files of the words (data_file_words.h) share among themselves, and nothing outside them
// includes: what stands at a name and who owns it, looked at when the words are made. The parts:
//  - data_file_words_standing.cpp: these looks, and the path an error names;
//  - data_file_words_saves.cpp: a save refused or failed;
//  - data_file_words_journals.cpp: a journal beside a data file, and its notices;
//  - data_file_words_opens.cpp: an open or a read of a data file, and why it failed;
//  - data_file_words_folders.cpp: a folder that is not fit to take the files moved into it.
#pragma once

#include "platform/jet/jet_types.h"

#include <QString>

#include <sys/types.h>

namespace kalvix::dataFileWords {

// "Owner: <name>" as a line under a path: by the user's name, or number where the system knows no
// name for it.
QString ownerLineOf(uid_t uid);
// The owner of the file at path, as a line under its path ("" when the path cannot be looked at).
QString ownerOf(const QString& path);
// This user may remove the file at path (fileModes::thisUserMayRemove).
bool mayRemove(const QString& path);
// The data file a journal's path belongs to (the path itself where it names no journal).
QString dataFileOfJournal(const QString& journal);
// The data file a path beside it belongs to: its journal, marker or lock, a copy or new file's
// hidden name (".<data file>.<pid>.new") and their journals.
QString dataFileOfSidePath(const QString& path);
// Only the owner of the path (or the superuser) may change what it lets this user do.
bool ownedByAnother(const QString& path);
// The system's user database knows uid: only then can the user be asked to find its owner.
bool userKnown(uid_t uid);
// The owner of the file at path is a user the system's user database does not know.
bool ownerUnknown(const QString& path);

// A regular file at path with more than one name, whether it is this user's, and whether it
// begins as a journal the engine would play back (or is some other file of the user's).
struct SecondName {
    bool linked = false;
    bool own = false;
    bool journal = false;
};
SecondName secondNameAt(const QString& path);

// What stands at a path at the moment the words are made.
enum class Standing { Nothing, File, Link, Folder, Fifo, Device, Socket, Unknown };
Standing standingAt(const QString& path);
// What stands at path as a line under it ("What stands there: a folder"); "" for a regular
// file, nothing, or what cannot be looked at.
QString standingLineOf(const QString& path);

// The logger file's own path under a word that says so, after the other path a text names.
QString loggerFileLine(const QString& dataFile);
// This user owns the logger file, and may move it into a folder of their own.
bool ownsDataFile(const QString& dataFile);
// What the owner of the logger file can do while a file of another user blocks a name its saves
// use: that file's own removal where the folder lets this user do it, else move the logger file
// away from it (only where what stands there can be no way back for the file), else ask (an
// administrator alone where the system knows no such owner).
QString blockedNameAdvice(const QString& blocking, const QString& dataFile, bool mayMoveAway);
// path is a logger file's own name, no name beside one.
bool isDataFileItself(const QString& path);
// The same path, however it was written.
bool samePath(const QString& a, const QString& b);
// What to do about something other than a logger file at a logger file's name: only its owner
// (or an administrator) can take it away where the folder does not let this user.
QString notAFileAdvice(const QString& path);
// A file at the logger file's name that does not read as one (no password of the program's opens
// it, or it is malformed) and has another name too: as likely a second name of another file (a
// document linked there) as a logger file, so it is never called damaged nor offered for
// deletion; "" for any other file or error. save: the words of a save, else of an open.
QString secondNameAtDataFileText(const jet::Error& error, const QString& dataFile, bool save);

} // namespace kalvix::dataFileWords
