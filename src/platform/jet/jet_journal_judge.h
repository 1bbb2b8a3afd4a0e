#pragma once

#include "platform/jet/jet_file_layer.h"
#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_journal_format.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

// A journal judged with one key by the rule of jet_journal.h: what the settlement of a journal
// and judgeJournal() stand on.
namespace kalvix::jet::detail {

struct Judgement {
    JournalVerdict verdict;
    qint64 extent = 0;   // of a LastTransaction journal: the bytes the engine will read
    // ... and the marker beside it that was judged (absent where none was read): the one its
    // playback's end may remove.
    std::optional<struct stat> marker;
};
// check is asked only where the file is to decide (the journal is not played back).
Judgement judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey,
                           const CheckAsItLies& check);
// The same, the file beside it read through file (an open keeps it for every password it tries).
Judgement judgeOpenJournal(const SideFile& journal, const EngineFile& file, const QString& databaseFile,
                           const QByteArray& rawKey, const CheckAsItLies& check);

} // namespace kalvix::jet::detail
