#pragma once

#include "platform/chart/summary_pyramid.h"

#include <QVector>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The level-of-detail index of one plotted series, built once from its readings and kept
// until they change, so that a repaint of a million readings costs a few look-ups per pixel
// column. The readings themselves stay exact and untouched: only painting is decimated.
//
// A reading is drawn when its X (a day value) is neither 0 (no reading: padding of a shorter
// file in the overlay) nor NaN/infinite, and its Y is finite and not the series' null value.
// A reading that is not drawn breaks the trace.
namespace kalvix::chart {

struct ValueSpan {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(lo <= hi); }
    void add(const ValueSpan& o)
    {
        lo = o.lo < lo ? o.lo : lo;
        hi = o.hi > hi ? o.hi : hi;
    }
    void add(float v)
    {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
};

// The readings of one pixel column: indexes [first, last) and the value span of the drawn
// ones among them (empty when none is drawn).
struct ColumnSpan {
    int first = 0;
    int last = 0;
    ValueSpan value;
    bool hasPoints() const { return last > first; }
};

class SeriesIndex {
public:
    static std::shared_ptr<const SeriesIndex> build(const QVector<double>& x, const QVector<float>& y,
                                                    float nullValue);

    // True while the index still describes these readings: it shares their buffers, so any
    // change to them detaches the owner's copy and this turns false.
    bool describes(const QVector<double>& x, const QVector<float>& y, float nullValue) const;

    int pointCount() const { return m_count; }
    bool drawn(int i) const { return i >= 0 && i < m_count && !std::isnan(m_v[i]); }
    static bool validX(double x);

    // The X values of the readings with a valid X never fall and no reading with an invalid X
    // lies between them, so columns are found by binary search. Otherwise painting falls back
    // to one pass over all readings.
    bool searchable() const { return m_searchable; }
    // Readings with a valid X: indexes [validBegin, validEnd).
    int validBegin() const { return m_validBegin; }
    int validEnd() const { return m_validEnd; }
    // Lowest and highest valid X (0, 0 when there is none).
    double xMin() const { return m_xMin; }
    double xMax() const { return m_xMax; }
    // Value span of all drawn readings.
    ValueSpan valueSpan() const { return m_all; }
    // Value span of the drawn readings among [first, last).
    ValueSpan span(int first, int last) const;
    // Value span of the drawn readings whose X lies in [x0, x1] (any order of series).
    ValueSpan spanInX(double x0, double x1) const;

    // Searchable series only: first index in [validBegin, validEnd) whose X is >= x
    // (validEnd when none).
    int lowerBound(double x) const;

    // Left edge of column c of n columns over [x0, x1): the one formula painting and the
    // column search share.
    static double columnEdge(double x0, double x1, int n, int c) { return x0 + (x1 - x0) * c / n; }
    // The readings of each of n columns over [x0, x1) (searchable series only; an empty list
    // otherwise). Column c holds the readings with columnEdge(c) <= X < columnEdge(c + 1).
    std::vector<ColumnSpan> columns(double x0, double x1, int n) const;
    // The same in two steps: the first reading of each column (n + 1 entries, the last one
    // past the last column), which depends on the X values only and so serves every series
    // sharing them; then the value spans of the columns.
    std::vector<int> columnBounds(double x0, double x1, int n) const;
    std::vector<ColumnSpan> columns(const std::vector<int>& bounds) const;
    // The X values the index was built on (series sharing them share column bounds).
    const double* xData() const { return m_x; }

    std::size_t bytes() const { return m_pyramid.bytes() + std::size_t(m_clean.size()) * sizeof(float); }

private:
    ValueSpan leaf(int i) const;
    bool drawnFromReadings(int i) const;

    const double* m_x = nullptr;
    const float* m_y = nullptr;
    const float* m_v = nullptr;      // values the pyramid reads: NaN where not drawn
    QVector<float> m_clean;
    int m_count = 0;
    float m_null = 0;
    bool m_searchable = true;
    int m_validBegin = 0;
    int m_validEnd = 0;
    double m_xMin = 0;
    double m_xMax = 0;
    ValueSpan m_all;
    // Sixteen readings to a node: their values fill one cache line, and the index costs half a
    // byte per reading.
    SummaryPyramid<ValueSpan, 16> m_pyramid;
    // Shared (not copied) holds on the readings: they keep m_x and m_y valid, and make a later
    // write by the owner detach from them.
    QVector<double> m_sharedX;
    QVector<float> m_sharedY;
};

} // namespace kalvix::chart
