/*
 * Checks the times of a download against the limits of the file's columns and stops at the first
 * that does not fit, sample times before reader log dates. The form that takes a trace turns it
 * into a span and passes it to the other.
 */
#include "datafiles/storable_times.h"

#include "datafiles/codecs/column_codecs.h"
#include "shell/download_refusals.h"

#include <algorithm>

namespace kalvix {

QString timesBeyondFileRefusal(std::span<const double> sampleTimes, const KeyedCollection<ReaderLogClass>* readerLog)
{
    for (const double t : sampleTimes)
        if (!sampleTimeStorable(t))
            return timeBeyondFileText(t, firstStorableSampleTime(), lastStorableSampleTime());
    if (readerLog)
        for (const ReaderLogClass& e : *readerLog)
            if (!readerLogDateStorable(e.nDate))
                return timeBeyondFileText(e.nDate, firstStorableReaderLogDate(), lastStorableReaderLogDate());
    return {};
}

QString timesBeyondFileRefusal(const TraceRecord* trace, qint64 readings, const KeyedCollection<ReaderLogClass>& readerLog)
{
    // The count is held to what the trace has: 500 readings against 300 times checks 300, and a
    // negative count checks none. The span therefore never runs past the data.
    const qsizetype timed = trace ? qsizetype(std::clamp<qint64>(readings, 0, trace->XData.size())) : 0;
    return timesBeyondFileRefusal(std::span<const double>(trace ? trace->XData.constData() : nullptr, size_t(timed)),
                                  &readerLog);
}

} // namespace kalvix
