#pragma once

#include "platform/jet/jet_types.h"

#include <QList>
#include <QString>

// A data file that a first save left unfinished. This program makes a new data file whole before
// it gives it its name; earlier releases made it in place, one table at a time, so a first save
// cut short could leave a file that never held a download: empty, written only in part, or
// without some of its tables. Such a file must not block every later save of its logger.
namespace kalvix {

enum class UnfinishedFile {
    None,        // no file, or one that is no first save's leftover (its own open tells the rest)
    SetAside,    // it never held a download: moved into Bad Files, the user told; its name is free
    MadeWhole,   // it held no download and lacked tables: they were added
};

// Called by a save under the file's hold, before it adds to the file. tables: every table a file
// of its family holds, the one that holds the downloads first.
UnfinishedFile settleUnfinishedFile(const QString& dataFile, const QString& password, const QList<jet::TableDef>& tables);

} // namespace kalvix
