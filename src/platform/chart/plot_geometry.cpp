#include "platform/chart/plot_geometry.h"

#include "platform/date_forms.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kalvix::chart {

namespace {

constexpr double kMargin = 6;
constexpr double kStackGap = 8;
constexpr double kTickLength = 4;

double basePixelSize(int fontStep)
{
    switch (fontStep) {
    case 0: return 11;
    case 2: return 16;
    default: return 13;
    }
}

double niceStep(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double p = std::pow(10.0, std::floor(std::log10(rough)));
    const double f = rough / p;
    const double n = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return n * p;
}

QString valueLabel(double v, int decimals)
{
    if (std::abs(v) < 1e-12)
        v = 0;
    // No thousands separator: "1000" beside "800", as every other number of the graph.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimals);
}

// Steps of the date axis in days.
double dateStep(double spanDays, int maxTicks)
{
    static const double steps[] = {
        1 / 86400.0, 2 / 86400.0, 5 / 86400.0, 10 / 86400.0, 15 / 86400.0, 30 / 86400.0,
        1 / 1440.0, 2 / 1440.0, 5 / 1440.0, 10 / 1440.0, 15 / 1440.0, 30 / 1440.0,
        1 / 24.0, 2 / 24.0, 3 / 24.0, 6 / 24.0, 12 / 24.0,
        1, 2, 7, 14, 28, 56, 91, 182, 364, 728, 1820, 3640,
    };
    const double rough = spanDays / std::max(1, maxTicks);
    for (double s : steps)
        if (s >= rough)
            return s;
    return niceStep(rough / 365.0) * 365.0;
}

QStringList defaultXLabel(double day, double stepDays)
{
    const QDateTime when = dayValueToDateTime(day);
    if (!when.isValid())
        return {QString::number(day, 'f', 3)};
    const QString date = shortDateText(when.date());
    if (stepDays >= 1)
        return {date};
    const QString time = when.time().toString(stepDays < 1 / 1440.0 ? QStringLiteral("HH:mm:ss")
                                                                    : QStringLiteral("HH:mm"));
    return {date, time};
}

} // namespace

std::vector<double> niceTicks(double min, double max, int maxTicks, double* stepOut, int minTicks, int mostTicks)
{
    std::vector<double> out;
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max))
        return out;
    const auto ticksAt = [min, max](double step) {
        std::vector<double> ticks;
        const double first = std::ceil(min / step - 1e-9) * step;
        for (int i = 0; i < 1000; ++i) {
            const double v = first + i * step;
            if (v > max + step * 1e-9)
                break;
            ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
        }
        return ticks;
    };
    double step = niceStep((max - min) / std::max(1, maxTicks));
    out = ticksAt(step);
    // The coarsest step that fits can leave a short range with one label ("50" alone on a
    // range of 45 to 95): the next finer steps of the 1-2-2.5-5 series, while they stay within
    // mostTicks, until there are enough.
    for (int finer = 0; int(out.size()) < minTicks && finer < 8; ++finer) {
        const double p = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double f = step / p;
        const double next = f > 4 ? 2.5 * p : f > 2.2 ? 2 * p : f > 1.5 ? p : 0.5 * p;
        std::vector<double> ticks = ticksAt(next);
        if (mostTicks > 0 && int(ticks.size()) > mostTicks)
            break;
        step = next;
        out = std::move(ticks);
    }
    if (stepOut)
        *stepOut = step;
    return out;
}

int decimalsForStep(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    // The decimals that write the step itself out: 0.5 one, 0.25 two, 25 none.
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return d;
    }
    return 9;
}

double PlotGeometry::xToPixel(double v) const
{
    const double span = x.max - x.min;
    return span == 0 ? plot.left() : plot.left() + (v - x.min) / span * plot.width();
}

double PlotGeometry::pixelToX(double px) const
{
    return plot.width() == 0 ? x.min : x.min + (px - plot.left()) / plot.width() * (x.max - x.min);
}

const AxisGeometry* PlotGeometry::axisGeometry(int a) const
{
    if (axes.empty())
        return nullptr;
    return (a >= 0 && a < int(axes.size())) ? &axes[std::size_t(a)] : &axes[0];
}

double PlotGeometry::yToPixel(int a, double v) const
{
    const AxisGeometry* g = axisGeometry(a);
    if (!g)
        return plot.bottom();
    const double span = g->range.max - g->range.min;
    return span == 0 ? g->band.bottom() : g->band.bottom() - (v - g->range.min) / span * g->band.height();
}

double PlotGeometry::pixelToY(int a, double py) const
{
    const AxisGeometry* g = axisGeometry(a);
    if (!g)
        return 0;
    return g->band.height() == 0 ? g->range.min
                                 : g->range.min + (g->band.bottom() - py) / g->band.height() * (g->range.max - g->range.min);
}

int PlotGeometry::axisAt(QPointF p) const
{
    if (!plot.adjusted(0, 0, 1, 1).contains(p))
        return -1;
    for (std::size_t a = 0; a < axes.size(); ++a)
        if (axes[a].shown && p.y() >= axes[a].band.top() && p.y() <= axes[a].band.bottom() + 1)
            return int(a);
    return axes.empty() ? -1 : 0;
}

PlotGeometry layoutPlot(const PlotModel& m, const QRectF& rect, double scale)
{
    PlotGeometry g;
    g.outer = rect;
    g.scale = scale = std::max(0.1, scale);
    const double margin = kMargin * scale;
    const double px = basePixelSize(m.fontStep) * scale;
    g.font = QFont(m.fontFamily);
    g.font.setPixelSize(std::max(1, int(std::lround(px))));
    g.titleFont = g.font;
    g.titleFont.setPixelSize(std::max(1, int(std::lround(px * 1.35))));
    g.titleFont.setBold(true);
    const QFontMetricsF fm(g.font);
    const QFontMetricsF tfm(g.titleFont);
    const double line = fm.height();

    // Vertical: titles at the top; legend, table, X title and labels at the bottom.
    double top = rect.top() + margin;
    if (!m.title.isEmpty()) {
        g.titleRect = QRectF(rect.left(), top, rect.width(), tfm.height());
        top += tfm.height();
    }
    if (!m.subtitle.isEmpty()) {
        g.subtitleRect = QRectF(rect.left(), top, rect.width(), line);
        top += line;
    }
    top += line / 2;   // room for the top Y label's upper half
    double bottom = rect.bottom() - margin;
    if (m.legendShown) {
        // Entries wrap into rows across the width.
        const double swatch = 24 * scale;
        double rowWidth = 0;
        int rows = 1;
        for (int s : m.drawnSubsets()) {
            const double w = swatch + fm.horizontalAdvance(m.subset(s).label) + 2 * margin;
            if (rowWidth > 0 && rowWidth + w > rect.width() - 2 * margin) {
                ++rows;
                rowWidth = 0;
            }
            rowWidth += w;
        }
        const double h = rows * line;
        g.legendRect = QRectF(rect.left() + margin, bottom - h, rect.width() - 2 * margin, h);
        bottom -= h + margin / 2;
    }
    if (m.table.shown && m.table.rows > 0 && m.table.columns > 0) {
        const double h = m.table.rows * (line + 2 * scale);
        g.tableRect = QRectF(rect.left() + margin, bottom - h, rect.width() - 2 * margin, h);
        bottom -= h + margin / 2;
    }
    if (!m.xTitle.isEmpty())
        bottom -= line;
    // What a value label inks, from its baseline: digits, a sign, a decimal point or comma.
    // The label's baseline lies so that the font's box is centred on the tick.
    const QRectF digits = fm.tightBoundingRect(QStringLiteral("0123456789-.,"));
    const double baselineBelowTick = (fm.ascent() - fm.descent()) / 2;
    const double labelInk = digits.height();
    // The lowest value label reaches below the plot: the date labels start below its ink.
    const double xLabelGap =
        std::max(kTickLength * scale, baselineBelowTick + digits.bottom() - (fm.ascent() + digits.top()) + 2 * scale);
    const double xLabelHeight = 2 * line + xLabelGap;
    bottom -= xLabelHeight;
    const double plotTop = top;
    const double plotBottom = std::max(plotTop + 1, bottom);

    // Y axes: value ranges and ticks first (they set the label widths).
    const int axisCount = m.axisCount();
    g.axes.resize(std::size_t(axisCount));
    // Only an axis that holds a drawn trace gets a pane and labels (a plot without traces
    // keeps all its axes, so that it still shows a frame).
    const std::vector<int> drawn = m.drawnSubsets();
    if (!drawn.empty()) {
        for (AxisGeometry& ag : g.axes)
            ag.shown = false;
        for (int s : drawn) {
            const int a = m.subset(s).axis;
            g.axes[std::size_t(a >= 0 && a < axisCount ? a : 0)].shown = true;
        }
    }
    const int panes = int(std::count_if(g.axes.begin(), g.axes.end(), [](const AxisGeometry& ag) { return ag.shown; }));
    const bool stacked = m.axisLayout() == AxisLayout::Stacked && panes > 1;
    const double totalHeight = plotBottom - plotTop;
    // Panes lie far enough apart for the label at the foot of one and the label at the head of
    // the next, each on its tick at the pane's edge, to keep clear of each other.
    const double stackGap = std::max(kStackGap * scale, labelInk + 2 * scale);
    const double bandHeight = stacked ? std::max(1.0, (totalHeight - stackGap * (panes - 1)) / panes) : totalHeight;
    int pane = 0;
    for (int a = 0; a < axisCount; ++a) {
        AxisGeometry& ag = g.axes[std::size_t(a)];
        ag.range = m.yRange(a);
        if (!ag.shown) {
            ag.band = QRectF(0, plotBottom, 0, 0);
            continue;
        }
        const double bandTop = stacked ? plotTop + pane * (bandHeight + stackGap) : plotTop;
        ++pane;
        ag.band = QRectF(0, bandTop, 0, bandHeight);
        double step = 1;
        const int maxTicks = std::max(2, int(bandHeight / (line * 2.2)));
        // At least three labels, however short the pane, as far as they fit without touching.
        const int fit = std::max(2, int(bandHeight / (labelInk + 4 * scale)));
        const std::vector<double> values = niceTicks(ag.range.min, ag.range.max, maxTicks, &step, 3, fit);
        // The axis's decimals are the most its labels show: ticks at whole steps need no more
        // than the step has ("50", not "50.000000").
        ag.decimals = m.axis(a).decimals >= 0 ? std::min(m.axis(a).decimals, decimalsForStep(step)) : decimalsForStep(step);
        for (double v : values)
            ag.ticks.push_back({v, 0});
    }
    // Label column widths; in the overlaid layout left and right axes line up outwards.
    std::vector<double> widths(static_cast<std::size_t>(axisCount));
    for (int a = 0; a < axisCount; ++a) {
        const AxisGeometry& ag = g.axes[std::size_t(a)];
        if (!ag.shown)
            continue;
        double w = fm.horizontalAdvance(valueLabel(ag.range.min, ag.decimals));
        w = std::max(w, fm.horizontalAdvance(valueLabel(ag.range.max, ag.decimals)));
        for (const Tick& t : ag.ticks)
            w = std::max(w, fm.horizontalAdvance(valueLabel(t.value, ag.decimals)));
        // The title keeps half a margin from the column's outer edge, which is the axis line of
        // the next column out in the overlaid layout.
        widths[std::size_t(a)] = w + kTickLength * scale + margin + (m.axis(a).title.isEmpty() ? 0 : line + margin);
    }
    double left = rect.left() + margin, right = rect.right() - margin;
    // X labels may stick out half a label past the plot's ends.
    const double xLabelHalf = fm.horizontalAdvance(QStringLiteral("00/00/0000")) / 2;
    if (stacked) {
        double w = 0;
        for (double v : widths)
            w = std::max(w, v);
        for (int a = 0; a < axisCount; ++a)
            g.axes[std::size_t(a)].labels = QRectF(left, g.axes[std::size_t(a)].band.top(), g.axes[std::size_t(a)].shown ? w : 0,
                                                   g.axes[std::size_t(a)].band.height());
        left += w;
        right -= xLabelHalf;
    } else {
        double l = left, r = right;
        for (int a = 0; a < axisCount; ++a) {
            const double w = widths[std::size_t(a)];
            if (m.axis(a).side == AxisSide::Right) {
                r -= w;
                g.axes[std::size_t(a)].labels = QRectF(r, plotTop, w, totalHeight);
            } else {
                g.axes[std::size_t(a)].labels = QRectF(l, plotTop, w, totalHeight);
                l += w;
            }
        }
        // Left columns are laid out outwards from the plot: the first axis nearest to it.
        double edge = l;
        for (int a = 0; a < axisCount; ++a) {
            AxisGeometry& ag = g.axes[std::size_t(a)];
            if (m.axis(a).side == AxisSide::Left) {
                edge -= ag.labels.width();
                ag.labels.moveLeft(edge);
            }
        }
        double redge = r;
        for (int a = 0; a < axisCount; ++a) {
            AxisGeometry& ag = g.axes[std::size_t(a)];
            if (m.axis(a).side == AxisSide::Right) {
                ag.labels.moveLeft(redge);
                redge += ag.labels.width();
            }
        }
        left = l;
        right = r == right ? r - xLabelHalf : r;
    }
    right = std::max(left + 1, right);
    // Whole device pixels, so that a column of the plot is a column of the device.
    g.plot = QRectF(std::round(left), std::round(plotTop), std::max(1.0, std::round(right - left)),
                    std::max(1.0, std::round(plotBottom - plotTop)));
    for (AxisGeometry& ag : g.axes) {
        ag.band.setLeft(g.plot.left());
        ag.band.setWidth(g.plot.width());
        if (!stacked && ag.shown) {
            ag.band.setTop(g.plot.top());
            ag.band.setHeight(g.plot.height());
        }
    }
    for (int a = 0; a < axisCount; ++a) {
        AxisGeometry& ag = g.axes[std::size_t(a)];
        const bool right = !stacked && m.axis(a).side == AxisSide::Right;
        const double edge = right ? ag.labels.left() : ag.labels.right();
        // In a pane too short for them all, a label that would run into the one below it is left
        // out (its tick stays).
        QRectF below;
        for (Tick& t : ag.ticks) {
            t.pos = g.yToPixel(a, t.value);
            if (!ag.shown)
                continue;
            const double w = fm.horizontalAdvance(valueLabel(t.value, ag.decimals));
            const double baseline = t.pos + baselineBelowTick;
            const double x = right ? edge + kTickLength * scale + 2 * scale : edge - kTickLength * scale - 2 * scale - w;
            const QRectF label(x, baseline + digits.top(), w, labelInk);
            if (!below.isEmpty() && label.bottom() + scale > below.top())
                continue;
            t.label = label;
            below = label;
        }
        if (!ag.shown || m.axis(a).title.isEmpty())
            continue;
        // A title longer than its pane is short ("Température (°C)" beside a stacked pane) is
        // written smaller, down to two thirds, before it is cut.
        const double room = ag.band.height();
        ag.titleFont = g.font;
        const double wanted = fm.horizontalAdvance(m.axis(a).title);
        if (wanted > room && wanted > 0)
            ag.titleFont.setPixelSize(std::max(1, int(ag.titleFont.pixelSize() * std::max(2.0 / 3.0, room / wanted))));
        const QFontMetricsF titleMetrics(ag.titleFont);
        ag.titleText = titleMetrics.elidedText(m.axis(a).title, Qt::ElideRight, room);
        const double length = titleMetrics.horizontalAdvance(ag.titleText);
        const double cx = right ? ag.labels.right() - margin / 2 - line / 2 : ag.labels.left() + margin / 2 + line / 2;
        ag.title = QRectF(cx - titleMetrics.height() / 2, ag.band.center().y() - length / 2, titleMetrics.height(), length);
    }

    // X axis.
    g.x = m.xRange();
    g.xLabelRect = QRectF(g.plot.left(), g.plot.bottom() + xLabelGap, g.plot.width(), xLabelHeight - xLabelGap);
    const int xTicks = std::max(2, int(g.plot.width() / (fm.horizontalAdvance(QStringLiteral("00/00/0000")) * 1.6)));
    g.xStepDays = dateStep(g.x.max - g.x.min, xTicks);
    const double firstTick = std::ceil(g.x.min / g.xStepDays - 1e-9) * g.xStepDays;
    for (int i = 0; i < 500; ++i) {
        const double v = firstTick + i * g.xStepDays;
        if (v > g.x.max + g.xStepDays * 1e-9)
            break;
        g.xTicks.push_back({v, g.xToPixel(v), QRectF()});
    }
    // Each label centred under its tick; one that would run into the one before is left out.
    double lastRight = -1e9;
    for (Tick& t : g.xTicks) {
        const QStringList lines = xLabelFor(m, t.value, g.xStepDays);
        double w = 0;
        for (const QString& l : lines)
            w = std::max(w, fm.horizontalAdvance(l));
        if (t.pos - w / 2 < lastRight + 4 * scale)
            continue;
        lastRight = t.pos + w / 2;
        // The ink of its lines, each on its baseline.
        double baseline = g.xLabelRect.top() + fm.ascent();
        for (const QString& l : lines) {
            const QRectF ink = fm.tightBoundingRect(l).translated(t.pos - fm.horizontalAdvance(l) / 2, baseline);
            t.label = t.label.isEmpty() ? ink : t.label.united(ink);
            baseline += line;
        }
    }

    // Comment text boxes.
    if (m.annotationsShown) {
        for (int i = 0; i < PlotModel::kAnnotations; ++i) {
            const Annotation& an = m.annotation(i);
            if (an.kind == AnnotationKind::None || an.text.trimmed().isEmpty())
                continue;
            const QSizeF size(fm.horizontalAdvance(an.text) + 2 * scale * 3, line + 2 * scale);
            QRectF box;
            if (an.textX && an.textY) {
                box = QRectF(QPointF(g.xToPixel(*an.textX), g.yToPixel(an.axis, *an.textY)), size);
            } else {
                // Up and to the right of its reading; to the left where that would run past the
                // plot's right edge (a comment near the end of the readings).
                const QPointF pointer(g.xToPixel(an.x), g.yToPixel(an.axis, an.y));
                box = QRectF(pointer + QPointF(12 * scale, -12 * scale - size.height()), size);
                if (box.right() > g.plot.right())
                    box.moveRight(pointer.x() - 12 * scale);
            }
            // The text stays on the plot, whatever the size it is drawn at (a page, a picture).
            box.moveRight(std::min(box.right(), g.plot.right()));
            box.moveLeft(std::max(box.left(), g.plot.left()));
            box.moveBottom(std::min(box.bottom(), g.plot.bottom()));
            box.moveTop(std::max(box.top(), g.plot.top()));
            g.annotationBoxes.emplace_back(i, box);
        }
    }
    return g;
}

QStringList xLabelFor(const PlotModel& m, double day, double stepDays)
{
    return m.xLabelText ? m.xLabelText(day, stepDays) : defaultXLabel(day, stepDays);
}

QString yLabelFor(double v, int decimals) { return valueLabel(v, decimals); }

// ---- mouse mapping

std::optional<ReadingHit> nearestReading(const PlotModel& m, const PlotGeometry& g, QPointF pixel, double maxDistance)
{
    std::optional<ReadingHit> best;
    if (g.plot.width() <= 0)
        return best;
    const double dx = maxDistance / g.plot.width() * (g.x.max - g.x.min);
    const double x0 = g.pixelToX(pixel.x()) - dx, x1 = g.pixelToX(pixel.x()) + dx;
    for (int s : m.drawnSubsets()) {
        const auto ix = m.index(s);
        const Subset& sub = m.subset(s);
        auto consider = [&](int i) {
            if (!ix->drawn(i))
                return;
            const double d = std::hypot(g.xToPixel(sub.x[i]) - pixel.x(), g.yToPixel(sub.axis, sub.y[i]) - pixel.y());
            if (d <= maxDistance && (!best || d < best->distance))
                best = ReadingHit{s, i, sub.x[i], sub.y[i], d};
        };
        if (ix->searchable()) {
            const int a = ix->lowerBound(x0);
            for (int i = a; i < ix->validEnd() && sub.x[i] <= x1; ++i)
                consider(i);
        } else {
            for (int i = 0; i < ix->pointCount(); ++i)
                if (sub.x[i] >= x0 && sub.x[i] <= x1)
                    consider(i);
        }
    }
    return best;
}

int verticalLineAt(const PlotModel& m, const PlotGeometry& g, QPointF pixel, double tolerance)
{
    if (!g.plot.adjusted(-tolerance, 0, tolerance, 1).contains(pixel))
        return -1;
    int found = -1;
    double bestD = tolerance;
    for (int i = 0; i < PlotModel::kVerticalLines; ++i) {
        const VerticalLine& v = m.verticalLine(i);
        if (!v.shown)
            continue;
        const double d = std::abs(g.xToPixel(v.x) - pixel.x());
        if (d <= bestD) {
            bestD = d;
            found = i;
        }
    }
    return found;
}

int annotationAt(const PlotModel& m, const PlotGeometry& g, QPointF pixel)
{
    // The last painted box is on top.
    for (auto it = g.annotationBoxes.rbegin(); it != g.annotationBoxes.rend(); ++it)
        if (it->second.contains(pixel))
            return it->first;
    for (const auto& [i, box] : g.annotationBoxes) {
        const Annotation& an = m.annotation(i);
        const QPointF pointer(g.xToPixel(an.x), g.yToPixel(an.axis, an.y));
        if (std::hypot(pointer.x() - pixel.x(), pointer.y() - pixel.y()) <= 4 * g.scale)
            return i;
    }
    return -1;
}

std::optional<ZoomWindow> zoomWindowFor(const PlotModel& m, const PlotGeometry& g, const QRectF& bandIn,
                                        double minPixels)
{
    const QRectF band = bandIn.normalized().intersected(g.plot);
    if (band.width() < minPixels || band.height() < minPixels)
        return std::nullopt;
    ZoomWindow w;
    w.xMin = g.pixelToX(band.left());
    w.xMax = g.pixelToX(band.right());
    w.y.resize(std::size_t(m.axisCount()));
    w.firstAxis = -1;
    const bool stacked = m.axisLayout() == AxisLayout::Stacked && m.axisCount() > 1;
    if (stacked) {
        // The pane the drag began in; a drag begun between panes takes the one it covers most.
        const double startY = bandIn.top();
        int pane = -1;
        double most = 0;
        for (int a = 0; a < m.axisCount(); ++a) {
            const QRectF& paneBand = g.axes[std::size_t(a)].band;
            if (startY >= paneBand.top() && startY <= paneBand.bottom()) {
                pane = a;
                break;
            }
            const double covered = band.intersected(paneBand).height();
            if (covered > most) {
                most = covered;
                pane = a;
            }
        }
        if (pane < 0)
            return std::nullopt;
        const QRectF part = band.intersected(g.axes[std::size_t(pane)].band);
        if (part.height() < 1)
            return std::nullopt;
        w.y[std::size_t(pane)] = ValueRange{g.pixelToY(pane, part.bottom()), g.pixelToY(pane, part.top())};
        // Every pane shows the new time range: all of them count as zoomed in time.
        w.firstAxis = 0;
        w.lastAxis = m.axisCount() - 1;
        return w;
    }
    for (int a = 0; a < m.axisCount(); ++a) {
        const QRectF part = band.intersected(g.axes[std::size_t(a)].band);
        if (part.height() < 1)
            continue;
        w.y[std::size_t(a)] = ValueRange{g.pixelToY(a, part.bottom()), g.pixelToY(a, part.top())};
        if (w.firstAxis < 0)
            w.firstAxis = a;
        w.lastAxis = a;
    }
    if (w.firstAxis < 0)
        return std::nullopt;
    return w;
}

ZoomWindow pannedWindow(const PlotModel& m, const PlotGeometry& g, QPointF delta)
{
    ZoomWindow w;
    const double dx = g.plot.width() == 0 ? 0 : delta.x() / g.plot.width() * (g.x.max - g.x.min);
    w.xMin = g.x.min - dx;
    w.xMax = g.x.max - dx;
    w.y.resize(std::size_t(m.axisCount()));
    w.firstAxis = 0;
    w.lastAxis = m.axisCount() - 1;
    for (int a = 0; a < m.axisCount(); ++a) {
        const AxisGeometry& ag = g.axes[std::size_t(a)];
        const double dy = ag.band.height() == 0 ? 0 : delta.y() / ag.band.height() * (ag.range.max - ag.range.min);
        w.y[std::size_t(a)] = ValueRange{ag.range.min + dy, ag.range.max + dy};
    }
    return w;
}

} // namespace kalvix::chart
