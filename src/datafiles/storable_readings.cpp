/*
 * Decides whether a download has enough readings for a logger file, from a count or from the trace
 * itself, and supplies the text shown when it has not.
 */
#include "datafiles/storable_readings.h"

#include "shell/language_text.h"

namespace kalvix {

bool enoughReadingsToKeep(qint64 readings) { return readings >= kFewestStoredReadings; }

bool enoughReadingsToKeep(const TraceRecord& trace)
{
    // The count is tested first, so XData[0] and XData[1] are read only when both exist.
    return enoughReadingsToKeep(trace.XData.size()) && trace.XData[0] != 0 && trace.XData[1] != 0;
}

QString tooFewReadingsToSaveText()
{
    return Language_Text_Or("DATA_FILE", "TOO_FEW_READINGS",
                            "The download holds fewer than two readings: a logger file keeps only downloads that "
                            "it can show as a graph, so nothing was saved.");
}

} // namespace kalvix
