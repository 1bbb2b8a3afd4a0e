#pragma once

#include "platform/jet/jet_journal.h"
#include "platform/jet/jet_journal_format.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A journal judged with one key by the rule of jet_journal.h: what the settlement of a journal
// and judgeJournal() stand on.
namespace kalvix::jet::detail {

struct Judgement {
    JournalVerdict verdict;
    qint64 extent = 0;   // of a LastTransaction journal: the bytes the engine will read
};
// check is asked only where the file is to decide (the journal is not played back).
Judgement judgeOpenJournal(const SideFile& journal, const QString& databaseFile, const QByteArray& rawKey,
                           const CheckAsItLies& check);

} // namespace kalvix::jet::detail
