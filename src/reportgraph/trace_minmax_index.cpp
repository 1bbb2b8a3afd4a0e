/*
 * Boils the report trace down to lowest and highest values per pen, in levels of ever larger
 * blocks, so that the range of a long stretch comes from a few nodes. build() makes the levels
 * bottom-up from segment(), and query() climbs them from both ends of the stretch asked for. The
 * finished index is handed out as const, and describes() tells its holder when the readings or the
 * marker call for a new one.
 */
#include "reportgraph/trace_minmax_index.h"

#include "reportgraph/report_graph_view.h"

#include <algorithm>

namespace kalvix::reportgraph {

// An empty Range (lo INT32_MAX, hi INT32_MIN) changes nothing here, so gaps and unused pens are
// merged without a test.
void TraceMinMaxIndex::Range::add(const Range& o)
{
    for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], o.lo[k]);
        hi[k] = std::max(hi[k], o.hi[k]);
    }
}

std::shared_ptr<const TraceMinMaxIndex> TraceMinMaxIndex::build(const QVector<Tag_Reading>& readings,
                                                                 std::optional<qint32> missingMarker)
{
    auto index = std::make_shared<TraceMinMaxIndex>();
    index->m_missing = missingMarker;
    index->m_shared = readings;
    // constData() leaves the buffer shared. A non-const data() would detach m_shared, and
    // describes() would then fail for the very readings passed in.
    index->m_data = index->m_shared.constData();
    index->m_count = int(readings.size());
    for (int i = 1; i < index->m_count; ++i) {
        if (index->m_data[i].Reading_Time < index->m_data[i - 1].Reading_Time) {
            index->m_ascending = false;
            break;
        }
    }
    const int segments = std::max(0, index->m_count - 1);
    // Level 1 from the segments, every further level from the one below.
    int below = segments;
    int level = 0;
    // 1001 readings give 1000 segments, then 63 nodes, then 4, where the loop stops. With 16
    // segments or fewer there are no levels and query() reads the segments directly.
    while (below > kFanOut) {
        const int nodes = (below + kFanOut - 1) / kFanOut;
        std::vector<Range> current(static_cast<size_t>(nodes));
        for (int i = 0; i < nodes; ++i) {
            Range r;
            const int from = i * kFanOut, to = std::min(below, from + kFanOut);
            for (int c = from; c < to; ++c)
                r.add(level == 0 ? index->segment(c) : index->m_levels[size_t(level - 1)][size_t(c)]);
            current[size_t(i)] = r;
        }
        index->m_levels.push_back(std::move(current));
        below = nodes;
        ++level;
    }
    return index;
}

bool TraceMinMaxIndex::describes(const QVector<Tag_Reading>& readings, std::optional<qint32> missingMarker) const
{
    return readings.constData() == m_data && int(readings.size()) == m_count && missingMarker == m_missing;
}

TraceMinMaxIndex::Range TraceMinMaxIndex::segment(int j) const
{
    Range r;
    if (j < 0 || j + 1 >= m_count)
        return r;
    const Tag_Reading& a = m_data[j];
    const Tag_Reading& b = m_data[j + 1];
    if (isMissingReading(a.Value, m_missing) || isMissingReading(b.Value, m_missing))
        return r;
    const int pen = (a.Alarm_Bits & 0x0A) ? 1 : 0;
    r.lo[pen] = std::min(a.Value, b.Value);
    r.hi[pen] = std::max(a.Value, b.Value);
    return r;
}

TraceMinMaxIndex::Range TraceMinMaxIndex::query(int a, int b) const
{
    Range acc;
    a = std::max(a, 0);
    b = std::min(b, std::max(0, m_count - 1));
    int level = 0;   // 0: single segments; k: m_levels[k - 1]
    auto node = [&](int lv, int i) { return lv == 0 ? segment(i) : m_levels[size_t(lv - 1)][size_t(i)]; };
    while (a < b) {
        // Trimming to multiples of 16 takes at most 15 nodes from each end, so from a width of 32
        // a whole parent node remains. With 1000 segments, query(5, 100) reads segments 5 to 15
        // and 96 to 99, then nodes 1 to 5 one level up: 20 look-ups instead of 95.
        if (level < int(m_levels.size()) && b - a >= 2 * kFanOut) {
            while (a < b && a % kFanOut != 0)
                acc.add(node(level, a++));
            while (a < b && b % kFanOut != 0)
                acc.add(node(level, --b));
            a /= kFanOut;
            b /= kFanOut;
            ++level;
        } else {
            for (; a < b; ++a)
                acc.add(node(level, a));
        }
    }
    return acc;
}

} // namespace kalvix::reportgraph
