#pragma once

#include "datafiles/model/data_sets.h"
#include "datafiles/model/keyed_collection.h"
#include "datafiles/model/logger_collection.h"

#include <QString>

#include <span>

// The times of a download against what its data file holds: every read (button, Mk3, network)
// refuses a download with a time its save would refuse, so nothing is kept that cannot be
// saved and opened again. The limits are the file's own (column_codecs.h).
namespace kalvix {

// Why the download cannot be kept, in the user's words, naming the first time that does not
// fit: a sample time, or a date of the reader log. "" when every time fits.
QString timesBeyondFileRefusal(std::span<const double> sampleTimes,
                               const KeyedCollection<ReaderLogClass>* readerLog = nullptr);
// The same for the times of a download's readings: the first `readings` of its trace (none
// without a trace), and its reader log.
QString timesBeyondFileRefusal(const TraceRecord* trace, qint64 readings, const KeyedCollection<ReaderLogClass>& readerLog);

} // namespace kalvix
