/*
 * Draws the small pictures of the network windows with QPainter on a 32 by 32 transparent pixmap
 * and hands each back as a QIcon. Both public functions start from the same blank canvas and paint
 * in layers, so what is drawn later covers what lies beneath.
 */
#include "network/ui/network_icons.h"

#include "network/netlogger/realtime_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kalvix::network {

namespace {

QPixmap canvas()
{
    // A new QPixmap holds undefined pixels until it is filled, so the transparent fill must come
    // before any drawing.
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

QIcon loggerIcon(bool alarm)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(40, 40, 40), 2));
    g.setBrush(QColor(220, 225, 235));
    g.drawRoundedRect(QRectF(5, 7, 22, 18), 3, 3);
    g.setBrush(QColor(70, 140, 70));
    g.drawRect(QRectF(9, 11, 14, 6));
    // Drawn last so that the red disc, from (18, 16) to (31, 29), covers the body's lower right
    // corner at (27, 25) and still fits the canvas.
    if (alarm) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(220, 0, 0));
        g.drawEllipse(QRectF(18, 16, 13, 13));
    }
    return QIcon(p);
}

QIcon realtimeIcon(int image)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    QPainterPath path;
    switch (image) {
    case kAlarmImage:
        g.setBrush(QColor(220, 0, 0));
        g.drawEllipse(QRectF(6, 6, 20, 20));
        // The pen is set only after the disc is drawn, which leaves the disc without an outline;
        // the same pen then draws the white stroke and the dot below it.
        g.setPen(QPen(Qt::white, 3));
        g.drawLine(QPointF(16, 10), QPointF(16, 18));
        g.drawPoint(QPointF(16, 22));
        break;
    case kRisingImage:
        g.setBrush(QColor(200, 60, 0));
        path.addPolygon(QPolygonF({QPointF(16, 4), QPointF(28, 26), QPointF(4, 26)}));
        g.drawPath(path);
        break;
    case kSteadyImage:
        g.setBrush(QColor(0, 140, 0));
        g.drawRect(QRectF(4, 12, 24, 8));
        break;
    case kFallingImage:
        g.setBrush(QColor(0, 80, 200));
        path.addPolygon(QPolygonF({QPointF(4, 6), QPointF(28, 6), QPointF(16, 28)}));
        g.drawPath(path);
        break;
    case kOutOfRangeImage:
        g.setPen(QPen(QColor(220, 0, 0), 5));
        g.drawLine(QPointF(7, 7), QPointF(25, 25));
        g.drawLine(QPointF(25, 7), QPointF(7, 25));
        break;
    // An unlisted image number gives a null icon, not a blank picture.
    default: return QIcon();
    }
    return QIcon(p);
}

} // namespace kalvix::network
