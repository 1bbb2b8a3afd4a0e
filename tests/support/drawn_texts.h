#pragma once
// A page as a printer would get it, reduced to its texts and frames: a paint device whose engine
// records every text drawn (with the left end of its baseline) and every rectangle, in the
// painter's coordinates, so that a test reads back what a page record or a page renderer drew.
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

namespace kalvix::test {

struct DrawnText {
    QPointF at;
    QString text;
};

class TextCaptureEngine final : public QPaintEngine {
public:
    TextCaptureEngine();
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override;
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF* r, int n) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
    Type type() const override { return Type(User + 3); }

    QTransform transform;
    QList<DrawnText> texts;
    QList<QRectF> rects;
};

// A page of width x height units at 600 dots per inch.
class TextCaptureDevice final : public QPaintDevice {
public:
    TextCaptureDevice(int width, int height) : m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextCaptureEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    int m_width;
    int m_height;
};

// The text drawn at x in the line whose top is y (its baseline lies below the top, within
// lineHeight); empty when there is none.
QString drawnTextAt(const QList<DrawnText>& texts, int x, int y, int lineHeight = 60);

} // namespace kalvix::test
