#pragma once

#include <QString>

#include <sys/stat.h>

// A data file that no password of the program opens. Its first page carries an authentication
// code made with the file's key, and that code fails for every key the program knows: the
// page is damaged, or another program wrote the file. The cipher cannot tell the two apart, so
// the file is reported as unreadable and left where it is.
namespace kalvix {

// True when the file's first page fails the check of every password of the program's table.
// False when one may fit, and when the page cannot be judged (a short or unreadable file, a
// rollback journal beside it): the open itself decides then.
bool noProgramPasswordFits(const QString& path);

// What the user is told of such a file, naming it.
QString unreadableDataFileText(const QString& path);

// What a file found damaged at a logger file's name (it does not read: malformed, or without the
// tables of one) is, judged through the very file judged (its device and inode), never another
// standing at the name by then: one with another name too (a hard link: as likely a second name
// of a document as a logger file a backup linked), one whose first page none of the program's
// passwords made (a document or another program's file given that name, a file shorter than a
// page), or a logger file, damaged. Nothing but the last is a logger file to be set aside. A
// file no longer at the name, or whose first page cannot be read, is taken for the last: what is
// done to it afterwards asks for that very file anyway.
enum class FoundDamaged { LoggerFile, SecondName, NotALoggerFile };
FoundDamaged whatFoundDamagedIs(const QString& path, const struct stat& judged);

// The words of the listing that passed over a file at a logger file's name that does not read as
// a logger file (FoundDamaged::NotALoggerFile): what it is, that it was left as it is, and what
// the user can do.
QString notALoggerFileText(const QString& path);

} // namespace kalvix
