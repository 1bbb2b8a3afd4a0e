#pragma once

#include "platform/jet/jet_types.h"

#include <QList>
#include <QString>

#include <sys/stat.h>

// A new database file that appears only whole.
namespace kalvix::jet {

// Makes a new database file at path holding the given tables (empty), whole before it appears:
// it is made under a hidden name of this process's own beside it (creatingPathOf), its tables
// created in one transaction, flushed, and only then given its name, never over a file that
// stands there (AlreadyExists). A process that dies meanwhile leaves no file at path, only the
// hidden one, which the next save of the file removes. localeText is stored with the file.
// named, where given, receives the identity of the file given the name (so that only that file is
// ever removed again, should what follows fail).
bool createDatabaseFile(const QString& path, const QString& localeText, const QString& password,
                        const QList<TableDef>& tables, Error& error, struct stat* named = nullptr);

// The hidden name a new file is made under by the process pid; where something not left by this
// user stands at it (or at its journal's or marker's name), another of the process's own with a
// random part nobody can guess beside its number (".<name>.<pid>r<16 hex digits>.creating").
QString creatingPathOf(const QString& path, qint64 pid);
QString unguessableCreatingPathOf(const QString& path, qint64 pid);

} // namespace kalvix::jet
