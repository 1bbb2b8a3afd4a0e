#pragma once

#include <QString>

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

} // namespace kalvix
