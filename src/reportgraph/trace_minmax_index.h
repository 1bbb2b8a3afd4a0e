#pragma once

#include "shell/types/tag_readings.h"

#include <QVector>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// A min/max pyramid over the segments of the report trace, built once per download, so that a
// repaint of a long log costs a few look-ups per pixel column instead of one step per reading.
//
// Segment j joins reading j to reading j + 1. It is drawn with the alarm pen when reading j
// carries an alarm in force (flags 0x0A), else with the normal pen, and not at all when either
// end is a missing reading. The pyramid keeps, per pen, the lowest and highest reading value of
// the drawn segments of each block of 16, 256, 4096 ... segments.
namespace kalvix::reportgraph {

class TraceMinMaxIndex {
public:
    struct Range {
        // Per pen (0 normal, 1 alarm): lowest and highest value; lo > hi when the pen has none.
        qint32 lo[2] = {INT32_MAX, INT32_MAX};
        qint32 hi[2] = {INT32_MIN, INT32_MIN};
        bool empty(int pen) const { return lo[pen] > hi[pen]; }
        void add(const Range& o);
    };

    // missingMarker: the value that stands for "no reading" (isMissingReading).
    static std::shared_ptr<const TraceMinMaxIndex> build(const QVector<Tag_Reading>& readings,
                                                         std::optional<qint32> missingMarker);

    // True while the index still describes these readings with this marker. The index shares
    // the readings' buffer, so any change to them detaches the caller's copy and this turns false.
    bool describes(const QVector<Tag_Reading>& readings, std::optional<qint32> missingMarker) const;
    // Reading times never fall; the per-column search relies on it.
    bool timesAscending() const { return m_ascending; }
    int readingCount() const { return m_count; }

    // Range of segments [first, last) (segment indexes, so last may be readingCount() - 1).
    Range query(int first, int last) const;
    // The range of one segment from the readings themselves.
    Range segment(int j) const;

    static constexpr int kFanOut = 16;

private:
    const Tag_Reading* m_data = nullptr;
    int m_count = 0;
    bool m_ascending = true;
    std::optional<qint32> m_missing;
    // m_levels[k] holds the nodes of level k + 1: node i covers segments [i*16^(k+1), (i+1)*16^(k+1)).
    std::vector<std::vector<Range>> m_levels;
    // A shared (not copied) hold on the readings: keeps m_data valid and makes a later write
    // by the owner detach from it.
    QVector<Tag_Reading> m_shared;
};

} // namespace kalvix::reportgraph
