/*
 * Holds the readings, looks, axes and zoom of a plot and works out from them the X and Y ranges to
 * show. The shape is set first: it fixes the number of subsets and one point count for them all,
 * and later writes outside it are ignored or refused. A write of readings drops the cached index
 * of the subset it touches, and index() builds it again on demand. Automatic ranges are merged
 * from the indexes of the drawn subsets; a zoom, or manual limits for Y, takes precedence.
 */
#include "platform/chart/plot_model.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kalvix::chart {

LinePen linePenFor(int code)
{
    switch (code) {
    case 1: return {1, Qt::DashLine};
    case 2: return {1, Qt::DotLine};
    case 3: return {1, Qt::DashDotLine};
    case 4: return {1, Qt::DashDotDotLine};
    // Thin to extra thick, in the order the Line Thickness command steps through them.
    case 9: return {2, Qt::SolidLine};
    case 5: return {3, Qt::SolidLine};
    case 10: return {4, Qt::SolidLine};
    case 6: return {5, Qt::SolidLine};
    case 11: return {6, Qt::SolidLine};
    // Code 0 and codes without a case of their own fall back to the thin solid line.
    default: return {1, Qt::SolidLine};
    }
}

QString TableAnnotation::cell(int r, int c) const
{
    const int i = r * columns + c;
    // The check against cells.size() is needed beside the row and column checks because rows,
    // columns and cells are public and can be set apart from each other.
    return (r >= 0 && c >= 0 && r < rows && c < columns && i < cells.size()) ? cells[i] : QString();
}

void TableAnnotation::resize(int r, int c)
{
    rows = std::max(0, r);
    columns = std::max(0, c);
    cells = QStringList();
    for (int i = 0; i < rows * columns; ++i)
        cells << QString();
    textColours = QVector<QColor>(rows * columns);
}

void TableAnnotation::setCell(int r, int c, const QString& text, const QColor& colour)
{
    if (r < 0 || c < 0 || r >= rows || c >= columns)
        return;
    // Indexes both lists directly, so they must hold rows * columns entries, as resize() leaves
    // them.
    cells[r * columns + c] = text;
    textColours[r * columns + c] = colour;
}

AnnotationText AnnotationText::parse(const QString& text)
{
    AnnotationText out;
    const qsizetype lastBar = text.lastIndexOf(QLatin1Char('|'));
    const qsizetype h = text.indexOf(QLatin1Char('H'));
    // Without an H before the last bar the whole text is body and no place is set. Past this test
    // lastBar is at least 1 and a bar follows the H, so the searches below start at valid
    // positions.
    if (lastBar < 0 || h < 0 || h > lastBar) {
        out.body = text;
        return out;
    }
    out.body = text.mid(lastBar + 1);
    const qsizetype xEnd = text.indexOf(QLatin1Char('|'), h + 1);
    const QLocale c = QLocale::c();
    bool ok = false;
    const double px = c.toDouble(text.mid(h + 1, xEnd - h - 1).trimmed(), &ok);
    if (ok)
        out.placeX = px;
    // For "H45000.5|12.5|Pump on" the bars are at 8 and 13: X is read from 1 to 7, Y from 9 to 12.
    // "H5|Pump on" has no earlier bar, so only placeX is set. A field that is not a number leaves
    // its place unset.
    const qsizetype yStart = text.lastIndexOf(QLatin1Char('|'), lastBar - 1);
    if (yStart >= 0) {
        const double py = c.toDouble(text.mid(yStart + 1, lastBar - yStart - 1).trimmed(), &ok);
        if (ok)
            out.placeY = py;
    }
    return out;
}

QString AnnotationText::compose(double placeX, double placeY, const QString& body)
{
    const QLocale c = QLocale::c();
    return QLatin1Char('H') + c.toString(placeX, 'f', 8) + QLatin1Char('|') + c.toString(placeY, 'g', 9)
           + QLatin1Char('|') + body;
}

QDateTime dayValueToDateTime(double day)
{
    // NaN, infinity and values beyond three million days either way give an invalid QDateTime,
    // which also keeps the integer conversions below in range.
    if (!std::isfinite(day) || std::abs(day) > 3e6)
        return {};
    // The integer part counts the days from 30 Dec 1899, the fraction is the time after
    // midnight whatever the sign (-1.25 is 29 Dec 1899 06:00); rounded to the second.
    double whole = std::trunc(day);
    qint64 seconds = qint64(std::llround(std::abs(day - whole) * 86400.0));
    // Rounding can reach a full day, which QTime cannot hold, so it carries into the date. For
    // -1.999999 the whole part is -1 and the seconds round to 86400, giving day 0 at 00:00. Adding
    // one is right for negative days too, since the fraction counts forward from midnight.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1;
    }
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(whole)), QTime(0, 0).addSecs(int(seconds)));
}

// One axis exists from the start, and setAxisCount() keeps at least one, so axis 0 can be relied
// on.
PlotModel::PlotModel() : m_axes(1) {}

void PlotModel::reset() { *this = PlotModel(); }

// ---- data

void PlotModel::touch(int s)
{
    if (s >= 0 && s < int(m_indexes.size()))
        m_indexes[std::size_t(s)].reset();
}

void PlotModel::setShape(int subsets, int points)
{
    subsets = std::max(0, subsets);
    points = std::max(0, points);
    m_subsets.resize(std::size_t(subsets));
    // All cached indexes go, as any subset may change its length here.
    m_indexes.assign(std::size_t(subsets), nullptr);
    m_points = points;
    // Subsets without points of their own share one array of zeros until they are written to
    // or given their readings: a shape of millions of points then costs one array, not one per
    // subset, before setSubsetData replaces it.
    QVector<double> zeroX;
    QVector<float> zeroY;
    for (Subset& s : m_subsets) {
        if (s.x.size() != points) {
            if (s.x.isEmpty()) {
                if (zeroX.size() != points)
                    zeroX = QVector<double>(points);
                s.x = zeroX;
            } else {
                // Readings already present are kept up to the new count; points added at the end
                // are zero.
                s.x.resize(points);
            }
        }
        if (s.y.size() != points) {
            if (s.y.isEmpty()) {
                if (zeroY.size() != points)
                    zeroY = QVector<float>(points);
                s.y = zeroY;
            } else {
                s.y.resize(points);
            }
        }
    }
}

void PlotModel::setShape(int subsets, const QVector<double>& x)
{
    subsets = std::max(0, subsets);
    for (Subset& s : m_subsets)
        s.x = {};
    m_subsets.resize(std::size_t(subsets));
    for (Subset& s : m_subsets)
        s.x = x;
    // The X arrays already have the right size, so this call leaves them shared and only sizes Y,
    // drops the indexes and records the point count.
    setShape(subsets, int(x.size()));
}

double PlotModel::x(int s, int p) const
{
    if (s < 0 || s >= subsetCount() || p < 0 || p >= m_points)
        return 0;
    return m_subsets[std::size_t(s)].x[p];
}

float PlotModel::y(int s, int p) const
{
    if (s < 0 || s >= subsetCount() || p < 0 || p >= m_points)
        return 0;
    return m_subsets[std::size_t(s)].y[p];
}

void PlotModel::setX(int s, int p, double value)
{
    if (s < 0 || s >= subsetCount() || p < 0 || p >= m_points)
        return;
    touch(s);
    // QVector copies its data on a write while it is shared, so other subsets on the same time
    // base keep their values and only this one needs its index dropped.
    m_subsets[std::size_t(s)].x[p] = value;
}

void PlotModel::setY(int s, int p, float value)
{
    if (s < 0 || s >= subsetCount() || p < 0 || p >= m_points)
        return;
    touch(s);
    m_subsets[std::size_t(s)].y[p] = value;
}

std::vector<double> PlotModel::xBlock() const
{
    std::vector<double> out;
    out.reserve(std::size_t(subsetCount()) * std::size_t(m_points));
    for (const Subset& s : m_subsets)
        out.insert(out.end(), s.x.cbegin(), s.x.cend());
    return out;
}

std::vector<float> PlotModel::yBlock() const
{
    std::vector<float> out;
    out.reserve(std::size_t(subsetCount()) * std::size_t(m_points));
    for (const Subset& s : m_subsets)
        out.insert(out.end(), s.y.cbegin(), s.y.cend());
    return out;
}

namespace {
template <class T, class Member>
bool writeBlock(std::vector<Subset>& subsets, int points, const T* values, int count, int first, Member member,
                const std::function<void(int)>& touched)
{
    const qint64 total = qint64(subsets.size()) * points;
    // The sum is taken in 64 bits so that it cannot overflow. With no points the total is 0 and
    // only a count of 0 passes, so the division below is never reached with a zero divisor.
    if (!values || count < 0 || first < 0 || qint64(first) + count > total)
        return false;
    for (int i = 0; i < count;) {
        const int e = first + i;
        const int s = e / points, p = e % points;
        // Copies up to the end of the current subset, then goes on in the next. With 100 points
        // per subset, 120 values from element 250 fill points 50 to 99 of subset 2, then 0 to 69
        // of subset 3.
        const int n = std::min(count - i, points - p);
        auto& target = subsets[std::size_t(s)].*member;
        std::copy(values + i, values + i + n, target.begin() + p);
        touched(s);
        i += n;
    }
    return true;
}
} // namespace

bool PlotModel::setXBlock(const double* values, int count, int first)
{
    return writeBlock(m_subsets, m_points, values, count, first, &Subset::x, [this](int s) { touch(s); });
}

bool PlotModel::setYBlock(const float* values, int count, int first)
{
    return writeBlock(m_subsets, m_points, values, count, first, &Subset::y, [this](int s) { touch(s); });
}

bool PlotModel::setSubsetData(int s, QVector<double> x, QVector<float> y)
{
    // Both arrays must match the current point count, because x() and y() check a point only
    // against m_points before indexing.
    if (s < 0 || s >= subsetCount() || x.size() != m_points || y.size() != m_points)
        return false;
    touch(s);
    m_subsets[std::size_t(s)].x = std::move(x);
    m_subsets[std::size_t(s)].y = std::move(y);
    return true;
}

void PlotModel::setSubsetLabel(int s, const QString& label)
{
    if (s >= 0 && s < subsetCount())
        m_subsets[std::size_t(s)].label = label;
}

void PlotModel::setSubsetColour(int s, const QColor& colour)
{
    if (s >= 0 && s < subsetCount())
        m_subsets[std::size_t(s)].colour = colour;
}

QColor PlotModel::subsetColour(int s) const
{
    return (s >= 0 && s < subsetCount()) ? m_subsets[std::size_t(s)].colour : QColor();
}

void PlotModel::setSubsetLineType(int s, int code)
{
    if (s >= 0 && s < subsetCount())
        m_subsets[std::size_t(s)].lineType = code;
}

void PlotModel::setSubsetStyle(int s, TraceStyle style)
{
    if (s >= 0 && s < subsetCount())
        m_subsets[std::size_t(s)].style = style;
}

void PlotModel::setSubsetAxis(int s, int axis)
{
    // There is no upper limit here; automaticYRange() counts a subset whose axis number is too
    // high under axis 0.
    if (s >= 0 && s < subsetCount())
        m_subsets[std::size_t(s)].axis = std::max(0, axis);
}

std::vector<int> PlotModel::drawnSubsets() const
{
    std::vector<int> out;
    if (m_drawn.empty()) {
        for (int s = 0; s < subsetCount(); ++s)
            out.push_back(s);
        return out;
    }
    // Unknown numbers and repeats are skipped: {2, 0, 2, 9} with three subsets gives {2, 0}. A
    // list holding only unknown numbers draws nothing, unlike an empty list.
    for (int s : m_drawn)
        if (s >= 0 && s < subsetCount() && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    return out;
}

bool PlotModel::isDrawn(int s) const
{
    if (s < 0 || s >= subsetCount())
        return false;
    return m_drawn.empty() || std::find(m_drawn.begin(), m_drawn.end(), s) != m_drawn.end();
}

std::shared_ptr<const SeriesIndex> PlotModel::index(int s) const
{
    if (s < 0 || s >= subsetCount())
        return nullptr;
    if (m_indexes.size() != m_subsets.size())
        m_indexes.resize(m_subsets.size());
    auto& cached = m_indexes[std::size_t(s)];
    const Subset& sub = m_subsets[std::size_t(s)];
    // setNullValue() does not clear the cache, so a changed null value is noticed only by this
    // check. The method is const but writes m_indexes, so simultaneous calls on one model need a
    // lock.
    if (!cached || !cached->describes(sub.x, sub.y, m_null))
        cached = SeriesIndex::build(sub.x, sub.y, m_null);
    return cached;
}

// ---- axes and ranges

void PlotModel::setAxisCount(int n)
{
    m_axes.resize(std::size_t(std::max(1, n)));
}

namespace {
ValueRange withMargin(const ValueSpan& span)
{
    if (span.empty())
        return {0, 1};
    double lo = span.lo, hi = span.hi;
    if (hi - lo <= 0) {
        // A flat trace gets 5% of its value on each side so that the range has a height: 200 gives
        // 190 to 210, and 0 gives a millionth each way. Otherwise the margin is 5% of the span, so
        // 20 to 60 becomes 18 to 62.
        const double pad = std::max(1e-6, std::abs(lo) * 0.05);
        return {lo - (pad > 0 ? pad : 1), hi + (pad > 0 ? pad : 1)};
    }
    const double pad = (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}
} // namespace

ValueRange PlotModel::automaticYRange(int a) const
{
    ValueSpan span;
    for (int s : drawnSubsets())
        if (m_subsets[std::size_t(s)].axis == a || (a == 0 && m_subsets[std::size_t(s)].axis >= axisCount()))
            span.add(index(s)->valueSpan());
    return withMargin(span);
}

ValueSpan PlotModel::readingSpan(int a) const
{
    ValueSpan span;
    for (int s = 0; s < subsetCount(); ++s)
        if (m_subsets[std::size_t(s)].axis == a)
            span.add(index(s)->valueSpan());
    return span;
}

ValueRange PlotModel::yRange(int a) const
{
    if (a < 0 || a >= axisCount())
        return {0, 1};
    // The list can be shorter than the axis count if axes were added after the zoom. An axis
    // without a zoom range of its own falls through to its manual or automatic range.
    if (m_zoom && a < int(m_zoom->y.size()) && m_zoom->y[std::size_t(a)])
        return *m_zoom->y[std::size_t(a)];
    const YAxis& ax = m_axes[std::size_t(a)];
    // Equal limits would give a range of no height, so they count as automatic; reversed limits
    // are put in order.
    if (ax.scale == ScaleMode::Manual && ax.manualMax != ax.manualMin)
        return {std::min(ax.manualMin, ax.manualMax), std::max(ax.manualMin, ax.manualMax)};
    return automaticYRange(a);
}

ValueRange PlotModel::fullXRange() const
{
    bool any = false;
    double lo = 0, hi = 0;
    for (int s : drawnSubsets()) {
        auto ix = index(s);
        // A subset without valid readings is left out, so that it cannot stretch the range.
        if (ix->validBegin() >= ix->validEnd())
            continue;
        lo = any ? std::min(lo, ix->xMin()) : ix->xMin();
        hi = any ? std::max(hi, ix->xMax()) : ix->xMax();
        any = true;
    }
    if (!any)
        return {0, 1};
    if (hi <= lo)
        return {lo - 0.5, hi + 0.5};   // one reading: half a day each side
    return {lo, hi};
}

ValueRange PlotModel::xRange() const
{
    // A zoom window without width leaves the full X range in place, while its Y ranges still
    // apply.
    if (m_zoom && m_zoom->xMax > m_zoom->xMin)
        return {m_zoom->xMin, m_zoom->xMax};
    return fullXRange();
}

// ---- zoom

void PlotModel::zoomTo(const ZoomWindow& w)
{
    ZoomWindow z = w;
    if (z.xMax < z.xMin)
        std::swap(z.xMin, z.xMax);
    // Gives one entry per axis: missing ones become nullopt and keep their range, surplus ones are
    // dropped.
    z.y.resize(std::size_t(axisCount()));
    for (auto& r : z.y)
        if (r && r->max < r->min)
            std::swap(r->min, r->max);
    m_zoom = z;
    m_zoomAcknowledged = false;
}

void PlotModel::unzoom() { m_zoom.reset(); }

// ---- lines and annotations

void PlotModel::clearHorizontalLines()
{
    // Every slot returns to its defaults, with used false; horizontalLinesShown is left as it is.
    m_hLines.fill(HorizontalLine());
}

void PlotModel::clearAnnotations()
{
    m_annotations.fill(Annotation());
}

} // namespace kalvix::chart
