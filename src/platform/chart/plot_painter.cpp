#include "platform/chart/plot_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLine>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALVIX_CHART_SSE2 1
#endif

namespace kalvix::chart {

namespace {

QPen scaledPen(const QColor& colour, const LinePen& lp, double scale)
{
    QPen pen(colour, std::max(1.0, std::round(lp.width * scale)), lp.style);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

// Distinct dash patterns for the traces of a monochrome plot.
Qt::PenStyle monoStyle(int n)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    return styles[n % 5];
}

QColor traceColour(const PlotModel& m, int s)
{
    return m.monochrome ? QColor(Qt::black) : m.subset(s).colour;
}

void drawMarker(QPainter& p, QPointF at, double size, int shape)
{
    const QRectF box(at.x() - size / 2, at.y() - size / 2, size, size);
    switch (shape % 4) {
    case 0: p.drawRect(box); break;
    case 1: p.drawEllipse(box); break;
    case 2: {
        const QPointF tri[3] = {{at.x(), box.top()}, {box.right(), box.bottom()}, {box.left(), box.bottom()}};
        p.drawPolygon(tri, 3);
        break;
    }
    default:
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
}

// The scan lines of the image a painter draws on, where whole-pixel bars can be stored directly:
// the raster engine spends most of a repaint setting up one-pixel-wide rectangles. Only taken
// where the result is the same pixels the engine would give: a 32-bit image painted without
// scaling, blending or antialiasing, an opaque colour, and the painter's clip a whole-pixel
// rectangle of our own. The image is the painter's own device, or the backing store a widget's
// paint event is redirected to (the plot on screen), whose exposed part (the engine's system
// clip) must then be one rectangle. Other devices (pixmaps, printers, PDF) go through the engine.
struct ScanLines {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    QRect clip;        // device pixels
    QPoint offset;     // logical to device
    quint32 pixel = 0;
};

bool directScanLines(QPainter& p, const QRectF& clip, const QColor& colour, ScanLines& out)
{
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = p.device();
    if (!engine || !device || engine->type() != QPaintEngine::Raster || !engine->paintDevice())
        return false;
    QPaintDevice* target = engine->paintDevice();
    const bool own = device->devType() == QInternal::Image && target == device;
    const bool widget = device->devType() == QInternal::Widget && target->devType() == QInternal::Image;
    if (!own && !widget)
        return false;
    const QRegion exposed = engine->systemClip();
    if (own ? !exposed.isEmpty() : exposed.rectCount() != 1)
        return false;
    auto* image = static_cast<QImage*>(target);
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    default: return false;
    }
    if (colour.alpha() != 255 || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || p.testRenderHint(QPainter::Antialiasing) || image->devicePixelRatio() != 1.0)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate)
        return false;
    const QRectF deviceClip = clip.translated(t.dx(), t.dy());
    const double edges[] = {t.dx(), t.dy(), deviceClip.left(), deviceClip.top(), deviceClip.right(), deviceClip.bottom()};
    for (double e : edges)
        if (e != std::round(e) || std::abs(e) > 1e6)
            return false;
    out.clip = QRect(QPoint(int(deviceClip.left()), int(deviceClip.top())),
                     QPoint(int(deviceClip.right()) - 1, int(deviceClip.bottom()) - 1))
                   .intersected(image->rect());
    if (widget)
        out.clip = out.clip.intersected(exposed.boundingRect());
    out.offset = QPoint(int(t.dx()), int(t.dy()));
    // Written where the engine itself writes, without detaching the image it holds.
    out.bits = const_cast<uchar*>(image->constBits());
    out.stride = image->bytesPerLine();
    out.pixel = colour.rgba();
    return true;
}

// Bars come one per pixel column, left to right. Filled bar by bar, each pixel of a tall bar
// lands on its own cache line (a scan line is several kilobytes on), and the lines of one bar
// fall on a handful of cache sets, so the next column finds them evicted: at 10^7 readings a
// channel, where every bar spans the whole swing of the trace, that was most of a repaint.
// So the bars go down the image a strip of columns at a time, a row at once: each cache line
// is fetched once per strip and every store of that row hits it.
constexpr int kStrip = 16;   // 64 bytes of a scan line

// Bars one pixel wide, at most one per column: the rows each column of a strip covers are
// compared with the row all at once, and the row's pixels of the strip are written in one go
// (the colour where covered, what was there elsewhere).
void fillColumns(const ScanLines& s, const std::vector<QRect>& bars)
{
    const int width = s.clip.width();
    if (width <= 0)
        return;
    std::vector<int> tops(std::size_t(width), std::numeric_limits<int>::max());
    std::vector<int> bottoms(std::size_t(width), std::numeric_limits<int>::min());
    for (const QRect& bar : bars) {
        const QRect r = bar.translated(s.offset).intersected(s.clip);
        if (r.isEmpty())
            continue;
        tops[std::size_t(r.left() - s.clip.left())] = r.top();
        bottoms[std::size_t(r.left() - s.clip.left())] = r.bottom();
    }
    const quint32 pixel = s.pixel;
    for (int x = 0; x < width; x += kStrip) {
        const int n = std::min(kStrip, width - x);
        const int* top = tops.data() + x;
        const int* bottom = bottoms.data() + x;
        const int first = *std::min_element(top, top + n);
        const int last = *std::max_element(bottom, bottom + n);
        if (first > last)
            continue;
        uchar* line = s.bits + qsizetype(first) * s.stride + qsizetype(s.clip.left() + x) * 4;
        for (int y = first; y <= last; ++y, line += s.stride) {
            auto* row = reinterpret_cast<quint32*>(line);
#ifdef KALVIX_CHART_SSE2
            if (n == kStrip) {
                const __m128i at = _mm_set1_epi32(y);
                const __m128i colour = _mm_set1_epi32(int(pixel));
                for (int q = 0; q < kStrip; q += 4) {
                    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + q));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + q));
                    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(t, at), _mm_cmpgt_epi32(at, b));
                    auto* px = reinterpret_cast<__m128i*>(row + q);
                    const __m128i old = _mm_loadu_si128(px);
                    _mm_storeu_si128(px, _mm_or_si128(_mm_and_si128(outside, old), _mm_andnot_si128(outside, colour)));
                }
                continue;
            }
#endif
            for (int k = 0; k < n; ++k)
                row[k] = y >= top[k] && y <= bottom[k] ? pixel : row[k];
        }
    }
}

// Bars of any width, in order of their left edges, a strip of them at a time.
void fillBars(const ScanLines& s, const std::vector<QRect>& bars)
{
    struct Bar {
        int left, right, top, bottom;   // device pixels, inclusive, inside the clip
    };
    std::vector<Bar> clipped;
    clipped.reserve(bars.size());
    bool columns = true;   // one pixel wide, each right of the one before
    for (const QRect& bar : bars) {
        const QRect r = bar.translated(s.offset).intersected(s.clip);
        if (r.isEmpty())
            continue;
        columns = columns && r.width() == 1 && (clipped.empty() || r.left() > clipped.back().left);
        clipped.push_back({r.left(), r.right(), r.top(), r.bottom()});
    }
    if (columns) {
        fillColumns(s, bars);
        return;
    }
    const quint32 pixel = s.pixel;
    for (std::size_t from = 0; from < clipped.size();) {
        std::size_t to = from + 1;
        int top = clipped[from].top, bottom = clipped[from].bottom;
        while (to < clipped.size() && clipped[to].left >= clipped[from].left
               && clipped[to].left < clipped[from].left + kStrip) {
            top = std::min(top, clipped[to].top);
            bottom = std::max(bottom, clipped[to].bottom);
            ++to;
        }
        const Bar* group = clipped.data() + from;
        const int count = int(to - from);
        uchar* line = s.bits + qsizetype(top) * s.stride;
        for (int y = top; y <= bottom; ++y, line += s.stride) {
            auto* row = reinterpret_cast<quint32*>(line);
            for (int k = 0; k < count; ++k) {
                const Bar& b = group[k];
                if (y >= b.top && y <= b.bottom)
                    std::fill(row + b.left, row + b.right + 1, pixel);
            }
        }
        from = to;
    }
}

// Column bounds already worked out in this paint, by the X values they were found on: the
// channels of one data set share one time base.
struct BoundsCache {
    const double* x = nullptr;
    int count = 0;
    std::vector<int> bounds;
};

// One trace inside its axis band (the painter is clipped to the band).
void paintTrace(QPainter& p, const PlotGeometry& g, const PlotModel& m, int s, int order, BoundsCache& cache,
                const QRectF& clip)
{
    const Subset& sub = m.subset(s);
    const auto ix = m.index(s);
    if (ix->pointCount() == 0)
        return;
    const AxisGeometry* ag = g.axisGeometry(sub.axis);
    if (!ag)
        return;
    LinePen lp = linePenFor(sub.lineType);
    if (m.monochrome)
        lp.style = monoStyle(order);
    const QColor colour = traceColour(m, s);
    const QPen pen = scaledPen(colour, lp, g.scale);
    const bool lines = sub.style != TraceStyle::Points;
    const bool marks = m.pointMarks || sub.style != TraceStyle::Line;
    const double* xs = sub.x.constData();
    const float* ys = sub.y.constData();

    // y = ky * v + y0 and x = kx * t + x0, one multiply-add per reading.
    const double ySpan = ag->range.max - ag->range.min;
    const double ky = ySpan == 0 ? 0 : -ag->band.height() / ySpan;
    const double y0 = ag->band.bottom() - ky * ag->range.min;
    const double xSpan = g.x.max - g.x.min;
    const double kx = xSpan == 0 ? 0 : g.plot.width() / xSpan;
    const double x0 = g.plot.left() - kx * g.x.min;
    auto px = [&](int i) { return x0 + kx * xs[i]; };
    auto py = [&](int i) { return y0 + ky * ys[i]; };

    int first = 0, last = ix->pointCount();   // readings to look at: [first, last)
    if (ix->searchable()) {
        first = std::max(ix->validBegin(), ix->lowerBound(g.x.min) - 1);
        last = ix->lowerBound(g.x.max);
        while (last < ix->validEnd() && xs[last] <= g.x.max)
            ++last;
        last = std::min(ix->validEnd(), last + 1);   // one beyond each edge joins the trace to it
    }
    const int columns = std::max(1, int(g.plot.width()));
    const bool decimate = ix->searchable() && (last - first) > 2 * columns;

    if (decimate && lines) {
        const double xEnd = std::nextafter(g.x.max, std::numeric_limits<double>::infinity());
        if (cache.x != ix->xData() || cache.count != ix->pointCount()) {
            cache.x = ix->xData();
            cache.count = ix->pointCount();
            cache.bounds = ix->columnBounds(g.x.min, xEnd, columns);
        }
        const std::vector<ColumnSpan> cols = ix->columns(cache.bounds);
        const int barWidth = std::max(1, int(std::lround(lp.width * g.scale)));
        // Whole-pixel rectangles: the raster engine fills those without the path rasteriser.
        std::vector<QRect> bars;
        std::vector<QLineF> joins;
        bars.reserve(cols.size());
        joins.reserve(cols.size() + 2);
        const double left = g.plot.left();
        auto colX = [&](int c) { return left + c + 0.5; };
        // Into the window from the reading before it.
        int firstIn = -1, lastIn = -1, lastCol = -1;
        for (int c = 0; c < columns; ++c) {
            const ColumnSpan& col = cols[std::size_t(c)];
            if (!col.hasPoints())
                continue;
            if (lastIn >= 0 && ix->drawn(lastIn) && ix->drawn(col.first))
                joins.emplace_back(colX(lastCol), py(lastIn), colX(c), py(col.first));
            if (firstIn < 0)
                firstIn = col.first;
            if (!col.value.empty()) {
                const double a = y0 + ky * col.value.hi, b = y0 + ky * col.value.lo;
                const int top = int(std::lround(std::clamp(std::min(a, b), -1e6, 1e6))) - barWidth / 2;
                const int bottom = int(std::lround(std::clamp(std::max(a, b), -1e6, 1e6))) + (barWidth - 1) / 2;
                bars.emplace_back(int(left) + c - barWidth / 2, top, barWidth, bottom - top + 1);
            }
            lastIn = col.last - 1;
            lastCol = c;
        }
        if (firstIn > 0 && ix->drawn(firstIn - 1) && ix->drawn(firstIn))
            joins.emplace_back(px(firstIn - 1), py(firstIn - 1), colX(0), py(firstIn));
        if (lastIn >= 0 && lastIn + 1 < ix->validEnd() && ix->drawn(lastIn) && ix->drawn(lastIn + 1))
            joins.emplace_back(colX(lastCol), py(lastIn), px(lastIn + 1), py(lastIn + 1));
        ScanLines direct;
        if (!bars.empty() && directScanLines(p, clip, colour, direct)) {
            fillBars(direct, bars);
        } else if (!bars.empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRects(bars.data(), int(bars.size()));
            p.setBrush(Qt::NoBrush);
        }
        if (!joins.empty()) {
            QPen solid = pen;
            solid.setStyle(Qt::SolidLine);
            p.setPen(solid);
            p.drawLines(joins.data(), int(joins.size()));
        }
        return;
    }

    // Few enough readings to draw each: runs of drawn readings as polylines.
    std::vector<QPointF> run;
    std::vector<QPointF> points;
    p.setPen(pen);
    auto flush = [&]() {
        if (lines && run.size() >= 2)
            p.drawPolyline(run.data(), int(run.size()));
        if (marks || run.size() == 1)
            points.insert(points.end(), run.begin(), run.end());
        run.clear();
    };
    for (int i = first; i < last; ++i) {
        if (!ix->drawn(i)) {
            flush();
            continue;
        }
        run.emplace_back(px(i), py(i));
    }
    flush();
    if (!points.empty()) {
        if (marks) {
            QPen mp = pen;
            mp.setStyle(Qt::SolidLine);
            mp.setWidthF(std::max(1.0, std::round(g.scale)));
            p.setPen(mp);
            p.setBrush(m.monochrome ? QBrush() : QBrush(colour));
            const double size = std::max(3.0, 5 * g.scale);
            const bool tooMany = points.size() > std::size_t(columns) * 2;
            for (const QPointF& pt : points) {
                if (tooMany)
                    p.drawPoint(pt);
                else
                    drawMarker(p, pt, size, m.monochrome ? order : 0);
            }
            p.setBrush(Qt::NoBrush);
        } else {
            // A lone reading between gaps shows as a dot the width of the line.
            QPen dot = pen;
            dot.setCapStyle(Qt::SquareCap);
            p.setPen(dot);
            p.drawPoints(points.data(), int(points.size()));
        }
    }
}

void paintGrid(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    if (m.grid == GridMode::None)
        return;
    QPen pen(QColor(200, 200, 200), std::max(1.0, std::round(g.scale)), Qt::DotLine);
    p.setPen(pen);
    if (m.grid == GridMode::Both || m.grid == GridMode::XOnly)
        for (const Tick& t : g.xTicks)
            p.drawLine(QLineF(t.pos, g.plot.top(), t.pos, g.plot.bottom()));
    if (m.grid == GridMode::Both || m.grid == GridMode::YOnly) {
        // Overlaid axes share the plot: the first axis's ticks rule it.
        const bool stacked = m.axisLayout() == AxisLayout::Stacked;
        bool ruled = false;
        for (std::size_t a = 0; a < g.axes.size(); ++a) {
            if (!g.axes[a].shown || (!stacked && ruled))
                continue;
            ruled = true;
            for (const Tick& t : g.axes[a].ticks)
                p.drawLine(QLineF(g.plot.left(), t.pos, g.plot.right(), t.pos));
        }
    }
}

void paintAxes(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    p.setFont(g.font);
    const QFontMetricsF fm(g.font);
    const double tick = 4 * g.scale;
    const QPen frame(m.ink, std::max(1.0, std::round(g.scale)));
    for (int a = 0; a < int(g.axes.size()); ++a) {
        const AxisGeometry& ag = g.axes[std::size_t(a)];
        if (!ag.shown)
            continue;
        const bool right = m.axisLayout() != AxisLayout::Stacked && m.axis(a).side == AxisSide::Right;
        const double edge = right ? ag.labels.left() : ag.labels.right();
        p.setPen(frame);
        p.drawLine(QLineF(edge, ag.band.top(), edge, ag.band.bottom()));
        for (const Tick& t : ag.ticks) {
            p.setPen(frame);
            p.drawLine(QLineF(edge, t.pos, right ? edge + tick : edge - tick, t.pos));
            if (t.label.isEmpty())
                continue;
            p.setPen(m.ink);
            p.drawText(QPointF(t.label.left(), t.pos + (fm.ascent() - fm.descent()) / 2), yLabelFor(t.value, ag.decimals));
        }
        if (!ag.titleText.isEmpty()) {
            p.save();
            p.translate(ag.title.center());
            p.rotate(right ? 90 : -90);
            p.setPen(m.ink);
            p.setFont(ag.titleFont);
            const double length = ag.title.height(), thickness = ag.title.width();
            p.drawText(QRectF(-length / 2, -thickness / 2, length, thickness), Qt::AlignCenter, ag.titleText);
            p.restore();
        }
    }
    // X axis: ticks and date/time labels under the plot.
    p.setPen(frame);
    p.drawLine(QLineF(g.plot.left(), g.plot.bottom(), g.plot.right(), g.plot.bottom()));
    for (const Tick& t : g.xTicks) {
        p.setPen(frame);
        p.drawLine(QLineF(t.pos, g.plot.bottom(), t.pos, g.plot.bottom() + tick));
        if (t.label.isEmpty())
            continue;
        p.setPen(m.ink);
        double y = g.xLabelRect.top() + fm.ascent();
        for (const QString& l : xLabelFor(m, t.value, g.xStepDays)) {
            p.drawText(QPointF(t.pos - fm.horizontalAdvance(l) / 2, y), l);
            y += fm.height();
        }
    }
    if (!m.xTitle.isEmpty())
        p.drawText(QRectF(g.plot.left(), g.xLabelRect.bottom(), g.plot.width(), fm.height()), Qt::AlignCenter,
                   m.xTitle);
}

void paintHorizontalLines(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    if (!m.horizontalLinesShown)
        return;
    const QFontMetricsF fm(g.font);
    p.setFont(g.font);
    struct Shown {
        const HorizontalLine* line;
        double y;
    };
    std::vector<Shown> shown;
    std::vector<LineLabel> labels;
    for (int i = 0; i < PlotModel::kHorizontalLines; ++i) {
        const HorizontalLine& h = m.horizontalLine(i);
        if (!h.used)
            continue;
        const AxisGeometry* ag = g.axisGeometry(h.axis);
        if (!ag || !ag->shown)
            continue;
        const double y = std::round(g.yToPixel(h.axis, h.value));
        if (y < ag->band.top() - 0.5 || y > ag->band.bottom() + 0.5)
            continue;
        const QColor colour = m.monochrome ? QColor(Qt::black) : h.colour;
        p.setPen(scaledPen(colour, linePenFor(h.type), g.scale));
        p.drawLine(QLineF(ag->band.left(), y, ag->band.right(), y));
        if (!h.text.isEmpty()) {
            shown.push_back({&h, y});
            labels.push_back({y, QSizeF(fm.horizontalAdvance(h.text), fm.height()), ag->band.left(), ag->band.right()});
        }
    }
    // The labels after every line, so that no line is drawn through a label, and apart from
    // each other however close their lines lie.
    const std::vector<QRectF> places = placeLineLabels(labels, 4 * g.scale, 2 * g.scale);
    for (size_t i = 0; i < shown.size(); ++i) {
        p.setPen(m.monochrome ? QColor(Qt::black) : shown[i].line->colour);
        p.drawText(QPointF(places[i].left(), places[i].top() + fm.ascent()), shown[i].line->text);
    }
}

void paintVerticalLines(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    const QFontMetricsF fm(g.font);
    p.setFont(g.font);
    for (int i = 0; i < PlotModel::kVerticalLines; ++i) {
        const VerticalLine& v = m.verticalLine(i);
        if (!v.shown)
            continue;
        const double x = std::round(g.xToPixel(v.x)) + 0.5;
        if (x < g.plot.left() || x > g.plot.right() + 1)
            continue;
        const QColor colour = m.monochrome ? QColor(Qt::black) : v.colour;
        p.setPen(scaledPen(colour, linePenFor(v.lineType), g.scale));
        p.drawLine(QLineF(x, g.plot.top(), x, g.plot.bottom()));
        if (!v.label.isEmpty()) {
            p.setPen(colour);
            // Beside the line, on its left where the right would run past the plot (T2 at the
            // end of the readings) and be cut off.
            const double gap = 3 * g.scale;
            const double width = fm.horizontalAdvance(v.label);
            const double left = x + gap + width > g.plot.right() ? x - gap - width : x + gap;
            p.drawText(QPointF(std::max(g.plot.left(), left), g.plot.top() + fm.ascent()), v.label);
        }
    }
}

void paintAnnotations(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    if (!m.annotationsShown)
        return;
    const QFontMetricsF fm(g.font);
    p.setFont(g.font);
    for (const auto& [i, box] : g.annotationBoxes) {
        const Annotation& an = m.annotation(i);
        const QColor colour = m.monochrome ? QColor(Qt::black) : an.colour;
        const QPointF pointer(g.xToPixel(an.x), g.yToPixel(an.axis, an.y));
        p.setPen(QPen(colour, std::max(1.0, std::round(g.scale))));
        // The leader from the text to its pointer, ending in a small ring on the reading.
        const QPointF from(std::clamp(pointer.x(), box.left(), box.right()),
                           std::clamp(pointer.y(), box.top(), box.bottom()));
        p.drawLine(from, pointer);
        const double r = 3 * g.scale;
        p.drawEllipse(pointer, r, r);
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, an.text);
    }
}

void paintTitlesLegendTable(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    p.setPen(m.ink);
    if (!g.titleRect.isEmpty()) {
        p.setFont(g.titleFont);
        p.drawText(g.titleRect, Qt::AlignCenter, m.title);
    }
    p.setFont(g.font);
    const QFontMetricsF fm(g.font);
    if (!g.subtitleRect.isEmpty())
        p.drawText(g.subtitleRect, Qt::AlignCenter, m.subtitle);
    if (!g.legendRect.isEmpty()) {
        const double swatch = 24 * g.scale, margin = 6 * g.scale;
        double x = g.legendRect.left(), y = g.legendRect.top();
        int order = 0;
        for (int s : m.drawnSubsets()) {
            const QString label = m.subset(s).label;
            const double w = swatch + fm.horizontalAdvance(label) + 2 * margin;
            if (x > g.legendRect.left() && x + w > g.legendRect.right()) {
                x = g.legendRect.left();
                y += fm.height();
            }
            LinePen lp = linePenFor(m.subset(s).lineType);
            if (m.monochrome)
                lp.style = monoStyle(order);
            p.setPen(scaledPen(traceColour(m, s), lp, g.scale));
            const double mid = y + fm.height() / 2;
            p.drawLine(QLineF(x, mid, x + swatch - margin / 2, mid));
            p.setPen(m.ink);
            p.drawText(QPointF(x + swatch, y + fm.ascent()), label);
            x += w;
            ++order;
        }
    }
    if (!g.tableRect.isEmpty()) {
        const TableAnnotation& t = m.table;
        p.fillRect(g.tableRect, t.background);
        const double rowH = g.tableRect.height() / t.rows;
        // Each column as wide as its longest text, the room left over shared out in the same
        // proportion (or all narrowed alike when the texts do not fit): a date and time column
        // is not cut while a short value column has room to spare.
        std::vector<double> colW(std::size_t(t.columns), 0.0);
        const auto measure = [&](const QFontMetricsF& metrics) {
            double total = 0;
            for (int c = 0; c < t.columns; ++c) {
                double w = 8 * g.scale;
                for (int r = 0; r < t.rows; ++r)
                    w = std::max(w, metrics.horizontalAdvance(t.cell(r, c)) + 8 * g.scale);
                colW[std::size_t(c)] = w;
                total += w;
            }
            return total;
        };
        double natural = measure(fm);
        // Texts wider than the table (a printed page, a narrow window) are written smaller
        // rather than cut: times and headings stay whole down to two thirds of the font.
        QFont tableFont = g.font;
        if (natural > g.tableRect.width()) {
            const double shrink = std::max(2.0 / 3.0, g.tableRect.width() / natural);
            if (tableFont.pointSizeF() > 0)
                tableFont.setPointSizeF(tableFont.pointSizeF() * shrink);
            else if (tableFont.pixelSize() > 0)
                tableFont.setPixelSize(std::max(1, int(tableFont.pixelSize() * shrink)));
        }
        const QFontMetricsF tableMetrics(tableFont);
        if (tableFont != g.font)
            natural = measure(tableMetrics);
        p.setFont(tableFont);
        for (double& w : colW)
            w *= g.tableRect.width() / natural;
        p.setPen(QPen(QColor(160, 160, 160), std::max(1.0, std::round(g.scale))));
        p.drawRect(g.tableRect);
        for (int r = 0; r < t.rows; ++r) {
            double left = g.tableRect.left();
            for (int c = 0; c < t.columns; ++c) {
                const QRectF cell(left, g.tableRect.top() + r * rowH, colW[std::size_t(c)], rowH);
                left += colW[std::size_t(c)];
                const QColor ink = t.textColours.value(r * t.columns + c);
                p.setPen(ink.isValid() ? ink : m.ink);
                p.drawText(cell.adjusted(3 * g.scale, 0, -3 * g.scale, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           tableMetrics.elidedText(t.cell(r, c), Qt::ElideRight, cell.width() - 6 * g.scale));
            }
        }
    }
}

} // namespace

std::vector<QRectF> placeLineLabels(const std::vector<LineLabel>& labels, double inset, double gap)
{
    std::vector<QRectF> placed(labels.size());
    std::vector<QRectF> taken;
    // From the top down, so that a label moved below its line meets the ones further down.
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return labels[a].lineY < labels[b].lineY; });
    const auto clash = [&taken](const QRectF& r) -> const QRectF* {
        for (const QRectF& t : taken)
            if (t.intersects(r))
                return &t;
        return nullptr;
    };
    for (size_t i : order) {
        const LineLabel& l = labels[i];
        const double x0 = l.left + inset;
        const QRectF above(QPointF(x0, l.lineY - gap - l.size.height()), l.size);
        const QRectF below(QPointF(x0, l.lineY + gap), l.size);
        QRectF r = above;
        if (clash(r))
            r = below;
        if (clash(r)) {
            // Beside the labels in the way, above the line, while the band has room; with no
            // room left it stays above its line.
            QRectF beside = above;
            while (const QRectF* in = clash(beside)) {
                beside.moveLeft(in->right() + 4 * gap);
                if (beside.right() > l.right)
                    break;
            }
            r = beside.right() <= l.right ? beside : above;
        }
        placed[i] = r;
        taken.push_back(r);
    }
    return placed;
}

double deviceScale(const QPainter& painter)
{
    const QPaintDevice* d = painter.device();
    if (!d)
        return 1;
    return std::max(1.0, d->logicalDpiY() / 96.0);
}

void paint(QPainter& p, const QRectF& rect, const PlotModel& m)
{
    paint(p, layoutPlot(m, rect, deviceScale(p)), m);
}

void paint(QPainter& p, const PlotGeometry& g, const PlotModel& m)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(g.outer, m.background);
    p.fillRect(g.plot, m.plotBackground);
    paintGrid(p, g, m);

    // Traces, each clipped to its axis band.
    int order = 0;
    BoundsCache cache;
    for (int s : m.drawnSubsets()) {
        const AxisGeometry* ag = g.axisGeometry(m.subset(s).axis);
        if (!ag)
            continue;
        const QRectF clip = ag->band.adjusted(0, 0, 1, 1);
        p.setClipRect(clip);
        paintTrace(p, g, m, s, order++, cache, clip);
    }
    p.setClipRect(g.plot.adjusted(0, 0, 1, 1));
    paintHorizontalLines(p, g, m);
    paintVerticalLines(p, g, m);
    p.setClipping(false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    paintAnnotations(p, g, m);
    paintAxes(p, g, m);
    paintTitlesLegendTable(p, g, m);
    p.restore();
}

QImage renderImage(const PlotModel& m, QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // 96 dots per inch: one device pixel per layout pixel.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(m.background);
    QPainter p(&image);
    paint(p, QRectF(QPointF(0, 0), QSizeF(image.size())), m);
    p.end();
    return image;
}

bool saveImage(const PlotModel& m, QSize size, const QString& path, const char* format, int quality)
{
    if (path.isEmpty() || size.isEmpty())
        return false;
    QImage image = renderImage(m, size);
    // JPEG and BMP have no alpha channel.
    return image.convertToFormat(QImage::Format_RGB32).save(path, format, quality);
}

} // namespace kalvix::chart
