/*
 * Records texts and rectangles as a painter draws them, mapped through the transform last seen in
 * updateState, and finds a text again by its place.
 */
#include "support/drawn_texts.h"

#include <QTextItem>

#include <cmath>

namespace kalvix::test {

TextCaptureEngine::TextCaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

void TextCaptureEngine::updateState(const QPaintEngineState& s)
{
    // Other state changes leave the stored transform as it is for later draws.
    if (s.state() & DirtyTransform)
        transform = s.transform();
}

void TextCaptureEngine::drawRects(const QRectF* r, int n)
{
    for (int i = 0; i < n; ++i)
        rects << transform.mapRect(r[i]);
}

void TextCaptureEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    texts.append({transform.map(p), item.text()});
}

int TextCaptureDevice::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return m_width;
    case PdmHeight: return m_height;
    case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 600;
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 100;
    }
}

QString drawnTextAt(const QList<DrawnText>& texts, int x, int y, int lineHeight)
{
    // The first match in drawing order wins. With y 100 and lineHeight 60, baselines at 101 and
    // 159 fit, 100 and 160 do not.
    for (const DrawnText& t : texts)
        if (std::abs(t.at.x() - x) < 1 && t.at.y() > y && t.at.y() < y + lineHeight)
            return t.text;
    return {};
}

} // namespace kalvix::test
