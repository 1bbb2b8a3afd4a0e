/*
 * Drives a PlotWidget through synthetic mouse events and checks the model state, signals,
 * clipboard image and pixels that come out. A test names a point in data units, the fixture turns
 * it into a pixel through the widget's current geometry, and the event is delivered synchronously,
 * so results can be checked on the next line. After a zoom the geometry follows only at a paint,
 * so a test that needs new pixel positions repaints first. The last test leaves the mouse aside
 * and compares rendered pixels with the paint engine's own output.
 */
#include "platform/ui/chart/plot_widget.h"

#include "platform/chart/plot_painter.h"
#include "support/literal_values.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include <gtest/gtest.h>

using namespace kalvix::chart;

namespace {

using kalvix::test::kDay0;

// The single subset is a straight line, so expected results can be worked out by hand: reading i
// lies at kDay0 + i * 0.01 with value i. Reading 42, for example, is at kDay0 + 0.42 with value
// 42, and the last one, 100, at kDay0 + 1.0.
class PlotWidgetTest : public ::testing::Test {
protected:
    PlotWidget w;
    int zooms = 0;
    int unzooms = 0;

    void SetUp() override
    {
        PlotModel& m = w.model();
        m.setShape(1, 101);
        QVector<double> x(101);
        QVector<float> y(101);
        for (int i = 0; i <= 100; ++i) {
            x[i] = kDay0 + i * 0.01;
            y[i] = float(i);
        }
        m.setSubsetData(0, x, y);
        m.axis(0).scale = ScaleMode::Manual;
        m.axis(0).manualMin = 0;
        m.axis(0).manualMax = 100;
        w.resize(800, 500);
        w.show();
        QObject::connect(&w, &PlotWidget::zoomed, [this] { ++zooms; });
        QObject::connect(&w, &PlotWidget::unzoomed, [this] { ++unzooms; });
    }

    // For a press, held includes the button just pressed; for a release it no longer does; a move
    // carries NoButton and only the held buttons. This is how Qt itself reports them, so the
    // handlers see a normal sequence.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, at, w.mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(&w, &e);
    }
    // Sends two moves, to the midpoint and then to the end, before the release, so the widget also
    // has to cope with a position on the way.
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, from, button, button, mods);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, mods);
        send(QEvent::MouseMove, to, Qt::NoButton, button, mods);
        send(QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
    }
    // The result holds only for the geometry at the time of the call: after a zoom and a repaint
    // the same data point gives another pixel.
    QPointF at(double day, double value) const
    {
        const PlotGeometry& g = w.plotGeometry();
        return {g.xToPixel(day), g.yToPixel(0, value)};
    }
};

} // namespace

TEST_F(PlotWidgetTest, RubberBandZoomsAndUnzoomRestores)
{
    // The drag starts at the higher value and ends at the lower one, yet the zoomed range must
    // come out ordered, 40 to 80.
    drag(at(kDay0 + 0.2, 80), at(kDay0 + 0.6, 40));
    EXPECT_EQ(zooms, 1);
    ASSERT_TRUE(w.model().isZoomed());
    const ValueRange x = w.model().xRange();
    EXPECT_NEAR(x.min, kDay0 + 0.2, 0.002);
    EXPECT_NEAR(x.max, kDay0 + 0.6, 0.002);
    EXPECT_NEAR(w.model().yRange(0).min, 40, 0.5);
    EXPECT_NEAR(w.model().yRange(0).max, 80, 0.5);
    EXPECT_EQ(w.model().zoom()->firstAxis, 0);
    // The shown window follows at the next paint.
    w.repaint();
    EXPECT_NEAR(w.plotGeometry().x.min, kDay0 + 0.2, 0.002);

    // Shift-drag pans the zoomed window.
    const double before = w.model().xRange().min;
    const PlotGeometry& g = w.plotGeometry();
    // Dragging left by a quarter of the plot width moves the window right by a quarter of its
    // span: 0.4 / 4 = 0.1 day. The pan emits zoomed as well, which brings the count to 2.
    drag(g.plot.center(), g.plot.center() + QPointF(-g.plot.width() / 4, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(w.model().xRange().min, before + 0.1, 0.002);
    EXPECT_EQ(zooms, 2);

    // One call takes back both the zoom and the pan, and the axis returns to its manual range.
    w.unzoom();
    EXPECT_EQ(unzooms, 1);
    EXPECT_FALSE(w.model().isZoomed());
    EXPECT_EQ(w.model().yRange(0), (ValueRange{0, 100}));
}

TEST_F(PlotWidgetTest, ClickIsNoZoomAndDragZoomOffLeavesTheView)
{
    // A press and release one pixel apart in each direction still counts as a click.
    drag(at(kDay0 + 0.2, 80), at(kDay0 + 0.2, 80) + QPointF(1, 1));
    EXPECT_EQ(zooms, 0);
    w.model().setDragZoomEnabled(false);
    drag(at(kDay0 + 0.2, 80), at(kDay0 + 0.6, 40));
    EXPECT_FALSE(w.model().isZoomed());
}

TEST_F(PlotWidgetTest, CursorLinesAreGrabbedDraggedAndReleased)
{
    w.model().verticalLine(0) = VerticalLine{true, kDay0 + 0.3, QStringLiteral("   T1"), 0, Qt::darkRed};
    std::vector<int> grabbed, released;
    QObject::connect(&w, &PlotWidget::cursorGrabbed, [&](int i) { grabbed.push_back(i); });
    QObject::connect(&w, &PlotWidget::cursorReleased, [&](int i) { released.push_back(i); });
    // The press lands 2 pixels beside the line and must still grab it. A grabbed line takes the
    // drag for itself, so no zoom may follow.
    drag(at(kDay0 + 0.3, 50) + QPointF(2, 0), at(kDay0 + 0.7, 50));
    EXPECT_EQ(grabbed, std::vector<int>{0});
    EXPECT_EQ(released, std::vector<int>{0});
    EXPECT_NEAR(w.model().verticalLine(0).x, kDay0 + 0.7, 0.003);
    EXPECT_EQ(zooms, 0);
    // Dragged past the data's end it stops at the last reading.
    drag(at(kDay0 + 0.7, 50), QPointF(w.width() - 2, at(kDay0, 50).y()));
    EXPECT_DOUBLE_EQ(w.model().verticalLine(0).x, kDay0 + 1.0);
}

TEST_F(PlotWidgetTest, CommentClickAndTextDragWriteThePositionPrefix)
{
    w.model().annotation(2) =
        Annotation{AnnotationKind::Pointer, kDay0 + 0.5, 50, QStringLiteral("Door"), 0, Qt::darkGreen};
    // The text box is read from the geometry below, so the annotation has to be painted first. Its
    // box is entry 0 although the annotation has index 2.
    w.repaint();
    int clicked = -1, moved = -1;
    // As the graph window does: a click on a comment switches drag zoom off to move its text.
    QObject::connect(&w, &PlotWidget::annotationClicked, [&](int i) {
        clicked = i;
        w.model().setDragZoomEnabled(false);
    });
    QObject::connect(&w, &PlotWidget::annotationMoved, [&](int i) { moved = i; });
    const QRectF box = w.plotGeometry().annotationBoxes.at(0).second;
    const QPointF target = at(kDay0 + 0.1, 20);
    // Press and release are both shifted by (3, 3), so the grip inside the box cancels out and its
    // top left corner should land on the target. The click handler turns drag zoom off during the
    // press, and the text must go on moving all the same.
    drag(box.topLeft() + QPointF(3, 3), target + QPointF(3, 3));
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(moved, 2);
    const Annotation& an = w.model().annotation(2);
    EXPECT_EQ(an.text, QStringLiteral("Door"));
    // Both positions are optional; the check has to stop the test before they are dereferenced.
    ASSERT_TRUE(an.textX && an.textY);
    EXPECT_NEAR(*an.textX, kDay0 + 0.1, 0.002);
    EXPECT_NEAR(*an.textY, 20, 0.5);
    EXPECT_FALSE(w.model().isZoomed());
}

TEST_F(PlotWidgetTest, MouseSignalsHoverAndContextMenu)
{
    std::vector<std::pair<int, int>> hovered;
    int menus = 0, presses = 0, releases = 0;
    QObject::connect(&w, &PlotWidget::readingHovered, [&](int s, int p) { hovered.emplace_back(s, p); });
    QObject::connect(&w, &PlotWidget::contextMenuRequested, [&](QPoint) { ++menus; });
    QObject::connect(&w, &PlotWidget::mousePressed, [&](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) { ++presses; });
    QObject::connect(&w, &PlotWidget::mouseReleased, [&](Qt::MouseButton, Qt::KeyboardModifiers, QPointF) { ++releases; });
    send(QEvent::MouseMove, at(kDay0 + 0.42, 42), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(hovered.empty());
    EXPECT_EQ(hovered.back(), std::make_pair(0, 42));
    EXPECT_EQ(w.lastMousePosition(), at(kDay0 + 0.42, 42));
    // Goes back from pixel to data. The tolerance of 1e-9 leaves no room for rounding to whole
    // pixels on the way.
    const QPointF data = w.pixelToData(0, at(kDay0 + 0.42, 42));
    EXPECT_NEAR(data.x(), kDay0 + 0.42, 1e-9);
    EXPECT_NEAR(data.y(), 42, 1e-9);
    send(QEvent::MouseButtonPress, at(kDay0 + 0.5, 10), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, at(kDay0 + 0.5, 10), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(w.model().isZoomed());

    EXPECT_TRUE(w.copyToClipboard(QSize(400, 300)));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 300));
}

// The plot on screen, painted into the window's backing store where the widget sits inside it,
// and only part of it exposed, shows the very pixels the paint engine gives on a pixmap of its
// own: long traces, thin and thick, whose bars are written straight into the store.
TEST(PlotWidgetPainting, OnScreenPixelsAreTheEnginesPixels)
{
    // At one reading a minute this covers about 139 days, so on an 800 pixel wide widget at least
    // 250 readings share each pixel column. The first trace swings from about -38 to 138 and is
    // cut off by the 0 to 100 axis; the second stays within 20 to 80.
    const int n = 200000;
    QVector<double> x(n);
    QVector<float> y0(n), y1(n);
    for (int i = 0; i < n; ++i) {
        x[i] = kDay0 + i / 1440.0;
        y0[i] = float(50 + 80 * std::sin(i / 3000.0) + (i * 7919LL % 17) - 8);
        y1[i] = float(20 + (i * 104729LL % 61));
    }
    QWidget window;
    window.resize(840, 540);
    auto* plot = new PlotWidget(&window);
    // The offset from the window's corner makes window and widget coordinates differ, so mixing
    // them up would shift the pixels.
    plot->setGeometry(13, 7, 800, 500);
    PlotModel& m = plot->model();
    m.setShape(2, n);
    m.setSubsetData(0, x, y0);
    m.setSubsetData(1, x, y1);
    m.setSubsetColour(0, QColor(200, 0, 0));
    m.setSubsetColour(1, QColor(0, 90, 200));
    m.setSubsetLineType(1, 9);
    m.axis(0).scale = ScaleMode::Manual;
    m.axis(0).manualMin = 0;
    m.axis(0).manualMax = 100;
    m.grid = GridMode::None;   // dotted rules start their dots where the exposed part starts
    plot->apply();
    window.show();

    QPixmap reference(plot->size());
    // Gray here and magenta below: a pixel that neither drawing touched would count as differing.
    reference.fill(Qt::gray);
    {
        QPainter p(&reference);
        paint(p, QRectF(QPointF(0, 0), QSizeF(plot->size())), m);
    }
    const QImage expected = reference.toImage().convertToFormat(QImage::Format_RGB32);
    for (const QRect part : {QRect(QPoint(0, 0), plot->size()), QRect(150, 40, 333, 222)}) {
        SCOPED_TRACE(testing::Message() << "exposed " << part.x() << "," << part.y() << " " << part.width() << "x"
                                        << part.height());
        QImage shown(window.size(), QImage::Format_RGB32);
        shown.fill(Qt::magenta);
        // The screen's resolution, which the fonts follow.
        shown.setDotsPerMeterX(int(std::lround(reference.logicalDpiX() / 0.0254)));
        // At 96 dots per inch, for example, 96 / 0.0254 = 3779.5 is rounded to 3780 dots per
        // metre.
        shown.setDotsPerMeterY(int(std::lround(reference.logicalDpiY() / 0.0254)));
        const QRect inWindow = part.translated(plot->pos());
        // The target offset equals the region's own corner, so window coordinates match image
        // coordinates. The smaller part, at (150, 40) in the widget, is drawn at (163, 47).
        window.render(&shown, inWindow.topLeft(), QRegion(inWindow));
        // Mismatches are counted and checked once, since a check per pixel could report up to
        // 400000 failures.
        int differing = 0, outside = 0;
        for (int row = 0; row < plot->height(); ++row) {
            for (int col = 0; col < plot->width(); ++col) {
                const QRgb pixel = shown.pixel(plot->x() + col, plot->y() + row);
                if (part.contains(col, row))
                    differing += pixel != expected.pixel(col, row);
                else
                    outside += pixel != QColor(Qt::magenta).rgb();
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
    }
}
