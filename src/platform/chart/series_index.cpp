#include "platform/chart/series_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALVIX_CHART_SSE2 1
#endif

namespace kalvix::chart {

bool SeriesIndex::validX(double x) { return x != 0 && std::isfinite(x); }

bool SeriesIndex::drawnFromReadings(int i) const
{
    const float v = m_y[i];
    return validX(m_x[i]) && std::isfinite(v) && v != m_null;
}

ValueSpan SeriesIndex::leaf(int i) const
{
    // NaN for a reading not drawn: it compares false both ways, so add() passes it over.
    const float v = m_v[i];
    return ValueSpan{v, v};
}

std::shared_ptr<const SeriesIndex> SeriesIndex::build(const QVector<double>& x, const QVector<float>& y,
                                                      float nullValue)
{
    auto index = std::make_shared<SeriesIndex>();
    index->m_sharedX = x;
    index->m_sharedY = y;
    index->m_x = index->m_sharedX.constData();
    index->m_y = index->m_sharedY.constData();
    index->m_count = int(std::min(x.size(), y.size()));
    index->m_null = nullValue;

    const int n = index->m_count;
    int begin = 0;
    while (begin < n && !validX(index->m_x[begin]))
        ++begin;
    int end = n;
    while (end > begin && !validX(index->m_x[end - 1]))
        --end;
    index->m_validBegin = begin;
    index->m_validEnd = end;
    bool searchable = true;
    double lo = 0, hi = 0;
    if (begin < end) {
        lo = hi = index->m_x[begin];
        double previous = lo;
        for (int i = begin; i < end; ++i) {
            const double v = index->m_x[i];
            if (!validX(v)) {
                searchable = false;
                continue;
            }
            if (v < previous)
                searchable = false;
            previous = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    index->m_searchable = searchable;
    // The pyramid reads values where every reading not drawn is NaN: the readings themselves
    // when that already holds (the usual case), else a cleaned copy.
    bool clean = true;
    for (int i = 0; i < n && clean; ++i) {
        const float v = index->m_y[i];
        clean = std::isnan(v) || index->drawnFromReadings(i);
    }
    if (clean) {
        index->m_v = index->m_y;
    } else {
        index->m_clean.resize(n);
        for (int i = 0; i < n; ++i)
            index->m_clean[i] = index->drawnFromReadings(i) ? index->m_y[i] : std::numeric_limits<float>::quiet_NaN();
        index->m_v = index->m_clean.constData();
    }
    index->m_xMin = lo;
    index->m_xMax = hi;
    const SeriesIndex* self = index.get();
    index->m_pyramid.build(n, [self](int i) { return self->leaf(i); });
    index->m_all = index->span(0, n);
    return index;
}

bool SeriesIndex::describes(const QVector<double>& x, const QVector<float>& y, float nullValue) const
{
    return x.constData() == m_x && y.constData() == m_y && int(std::min(x.size(), y.size())) == m_count
           && nullValue == m_null;
}

ValueSpan SeriesIndex::span(int first, int last) const
{
    const float* v = m_v;
    return m_pyramid.query(first, last, [v](int i) { return ValueSpan{v[i], v[i]}; });
}

ValueSpan SeriesIndex::spanInX(double x0, double x1) const
{
    if (x1 < x0)
        std::swap(x0, x1);
    if (m_searchable) {
        const int a = lowerBound(x0);
        int b = lowerBound(x1);
        while (b < m_validEnd && m_x[b] <= x1)
            ++b;
        return span(a, b);
    }
    ValueSpan s;
    for (int i = 0; i < m_count; ++i)
        if (drawn(i) && m_x[i] >= x0 && m_x[i] <= x1)
            s.add(m_y[i]);
    return s;
}

int SeriesIndex::lowerBound(double x) const
{
    const double* first = m_x + m_validBegin;
    const double* last = m_x + m_validEnd;
    return int(std::lower_bound(first, last, x) - m_x);
}

std::vector<int> SeriesIndex::columnBounds(double x0, double x1, int n) const
{
    std::vector<int> bounds;
    if (!m_searchable || n <= 0 || !(x1 > x0))
        return bounds;
    bounds.resize(std::size_t(n) + 1);
    int at = lowerBound(x0);
    bounds[0] = at;
    const int end = m_validEnd;
    // Readings mostly come at a steady rate, so a column usually holds as many as the one
    // before it: the search starts there and widens by doubling steps only when that misses.
    // Each probe far from the last is a cache miss, and one wide search per column over
    // millions of readings costs more than drawing them.
    int previousCount = 0;
    for (int c = 0; c < n; ++c) {
        const double edge = columnEdge(x0, x1, n, c + 1);
        auto before = [&](int i) { return m_x[i] < edge; };
        const int guess = std::min(end, at + previousCount);
        int lo = at, hi = end;   // the column's end lies in [lo, hi]
        if (guess < end && before(guess)) {
            lo = guess + 1;
            hi = lo;
            for (int step = 1; hi < end && before(hi); step *= 2) {
                lo = hi + 1;
                hi = std::min(end, hi + step);
            }
        } else {
            hi = guess;
            lo = guess;
            for (int step = 1; lo > at && !before(lo - 1); step *= 2) {
                hi = lo - 1;
                lo = std::max(at, hi - step);
            }
        }
        const int e = int(std::lower_bound(m_x + lo, m_x + hi, edge) - m_x);
        bounds[std::size_t(c) + 1] = e;
        previousCount = e - at;
        at = e;
    }
    return bounds;
}

namespace {

constexpr int kFanOut = 16;

#ifdef KALVIX_CHART_SSE2
// The entries of a block lying in [from, to) (offsets into the block) as all-ones lanes.
inline __m128 lanesIn(__m128i offsets, __m128i from, __m128i to)
{
    return _mm_castsi128_ps(_mm_andnot_si128(_mm_cmplt_epi32(offsets, from), _mm_cmplt_epi32(offsets, to)));
}

// Lanes outside the mask become all ones, a NaN, which min and max below pass over: they
// return their second operand, the running value, when the first is NaN.
inline __m128 keepIn(__m128 values, __m128 in)
{
    return _mm_or_ps(values, _mm_andnot_ps(in, _mm_castsi128_ps(_mm_set1_epi32(-1))));
}

inline float lowestLane(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}

inline float highestLane(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
#endif

// Values [from, to) of the sixteen at v (offsets into them); NaN is not drawn.
void addLeafBlock(ValueSpan& acc, const float* v, int from, int to)
{
#ifdef KALVIX_CHART_SSE2
    const __m128i f = _mm_set1_epi32(from), t = _mm_set1_epi32(to);
    __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (int q = 0; q < kFanOut; q += 4) {
        const __m128 x = keepIn(_mm_loadu_ps(v + q), lanesIn(_mm_setr_epi32(q, q + 1, q + 2, q + 3), f, t));
        lo = _mm_min_ps(x, lo);
        hi = _mm_max_ps(x, hi);
    }
    acc.add(ValueSpan{lowestLane(lo), highestLane(hi)});
#else
    for (int i = from; i < to; ++i)
        acc.add(v[i]);
#endif
}

// Nodes [from, to) of the sixteen at n.
void addNodeBlock(ValueSpan& acc, const ValueSpan* n, int from, int to)
{
#ifdef KALVIX_CHART_SSE2
    static_assert(sizeof(ValueSpan) == 2 * sizeof(float));
    const __m128i f = _mm_set1_epi32(from), t = _mm_set1_epi32(to);
    // Each vector holds two nodes, lo and hi: the lowest of the lo lanes and the highest of the
    // hi lanes are taken at the end.
    __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const auto* values = reinterpret_cast<const float*>(n);
    for (int q = 0; q < kFanOut; q += 2) {
        const __m128 x = keepIn(_mm_loadu_ps(values + 2 * q), lanesIn(_mm_setr_epi32(q, q, q + 1, q + 1), f, t));
        lo = _mm_min_ps(x, lo);
        hi = _mm_max_ps(x, hi);
    }
    lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));   // lanes 0 and 2
    hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));   // lanes 1 and 3
    acc.add(ValueSpan{_mm_cvtss_f32(lo), _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 1, 1)))});
#else
    for (int i = from; i < to; ++i)
        acc.add(n[i]);
#endif
}

} // namespace

std::vector<ColumnSpan> SeriesIndex::columns(const std::vector<int>& bounds) const
{
    std::vector<ColumnSpan> out;
    if (bounds.size() < 2)
        return out;
    const int n = int(bounds.size()) - 1;
    out.resize(std::size_t(n));
    std::vector<ValueSpan> spans(static_cast<std::size_t>(n));
    const float* v = m_v;
    static_assert(decltype(m_pyramid)::kFanOut == kFanOut);
    m_pyramid.queryRuns(bounds.data(), n, spans.data(), [v](int i) { return ValueSpan{v[i], v[i]}; },
                        [v](ValueSpan& acc, const ValueSpan* nodes, int start, int from, int to) {
                            if (nodes)
                                addNodeBlock(acc, nodes + start, from - start, to - start);
                            else
                                addLeafBlock(acc, v + start, from - start, to - start);
                        });
    for (int c = 0; c < n; ++c) {
        ColumnSpan& col = out[std::size_t(c)];
        col.first = std::clamp(bounds[std::size_t(c)], 0, m_count);
        col.last = std::clamp(bounds[std::size_t(c) + 1], col.first, m_count);
        col.value = spans[std::size_t(c)];
    }
    return out;
}

std::vector<ColumnSpan> SeriesIndex::columns(double x0, double x1, int n) const
{
    return columns(columnBounds(x0, x1, n));
}

} // namespace kalvix::chart
