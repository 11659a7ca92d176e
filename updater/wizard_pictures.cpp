/*
 * Paints the updater's artwork with QPainter onto pixmaps created at the requested size, with no
 * image files. drawUpdaterPicture fills a sky gradient, then places the globe, the computer and
 * the arrow by fractions of the width and height. The arrow is painted last so that it lies over
 * both. Each icon helper starts from a transparent 16 x 16 pixmap and paints antialiased shapes.
 * Many of the shapes are stroked twice, first wide and dark, then narrow and light, to give them
 * an outline.
 */
#include "wizard_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

void drawGlobe(QPainter& p, QPointF centre, qreal r)
{
    // The focus sits up and to the left, so the sphere looks lit from there. The far rim lies
    // about 1.49 r from that point, beyond the 1.4 r radius, so it takes the last, darkest colour.
    QRadialGradient sea(centre - QPointF(r * 0.35, r * 0.35), r * 1.4);
    sea.setColorAt(0, QColor(150, 210, 255));
    sea.setColorAt(0.6, QColor(40, 120, 210));
    sea.setColorAt(1, QColor(10, 50, 130));
    p.setPen(QPen(QColor(10, 40, 110), 1.2));
    p.setBrush(sea);
    p.drawEllipse(centre, r, r);

    // Two continents, clipped to the sphere.
    p.save();
    QPainterPath sphere;
    sphere.addEllipse(centre, r, r);
    // The continents' curves reach past the circle, and the clip cuts them off at the rim;
    // restore() removes the clip again before the grid is drawn.
    p.setClipPath(sphere);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 165, 70));
    QPainterPath land;
    land.moveTo(centre + QPointF(-r * 0.7, -r * 0.5));
    land.cubicTo(centre + QPointF(-r * 0.2, -r * 0.9), centre + QPointF(r * 0.1, -r * 0.4),
                 centre + QPointF(-r * 0.1, -r * 0.1));
    land.cubicTo(centre + QPointF(-r * 0.3, r * 0.2), centre + QPointF(-r * 0.6, r * 0.1),
                 centre + QPointF(-r * 0.7, -r * 0.5));
    p.drawPath(land);
    QPainterPath land2;
    land2.moveTo(centre + QPointF(r * 0.3, r * 0.05));
    land2.cubicTo(centre + QPointF(r * 0.8, -r * 0.1), centre + QPointF(r * 0.9, r * 0.5),
                  centre + QPointF(r * 0.45, r * 0.75));
    land2.cubicTo(centre + QPointF(r * 0.2, r * 0.6), centre + QPointF(r * 0.1, r * 0.3),
                  centre + QPointF(r * 0.3, r * 0.05));
    p.drawPath(land2);
    p.restore();

    // Meridians and parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 110), 0.8));
    // Each meridian is an ellipse with the sphere's full height and a fraction of its width, so
    // the meridians bunch together towards the rim.
    for (qreal f : {0.35, 0.7})
        p.drawEllipse(centre, r * f, r);
    p.drawLine(centre - QPointF(0, r), centre + QPointF(0, r));
    for (qreal f : {-0.5, 0.0, 0.5}) {
        qreal y = centre.y() + f * r;
        // Half the chord at height f * r, so each parallel ends exactly on the outline: with r =
        // 40 and f = 0.5 this gives sqrt(1600 - 400) ≈ 34.6.
        qreal half = std::sqrt(r * r - (f * r) * (f * r));
        p.drawLine(QPointF(centre.x() - half, y), QPointF(centre.x() + half, y));
    }
}

void drawComputer(QPainter& p, QRectF area)
{
    // Monitor with a blue screen, a stand, and a keyboard in front.
    QRectF monitor(area.left(), area.top(), area.width(), area.height() * 0.62);
    QLinearGradient casing(monitor.topLeft(), monitor.bottomLeft());
    casing.setColorAt(0, QColor(235, 235, 228));
    casing.setColorAt(1, QColor(185, 185, 175));
    p.setPen(QPen(QColor(90, 90, 85), 1));
    p.setBrush(casing);
    p.drawRoundedRect(monitor, 4, 4);
    // The screen is inset 11 px at the bottom, leaving a wider bezel. The light at bottom - 5.5
    // sits in the middle of that bezel.
    QRectF screen = monitor.adjusted(7, 6, -7, -11);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(120, 190, 250));
    glass.setColorAt(1, QColor(20, 70, 160));
    p.setBrush(glass);
    p.drawRect(screen);
    p.setBrush(QColor(60, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(monitor.right() - 10, monitor.bottom() - 5.5), 2, 2);

    p.setPen(QPen(QColor(90, 90, 85), 1));
    p.setBrush(QColor(200, 200, 192));
    QPointF foot(monitor.center().x(), monitor.bottom());
    // The stand is a trapezoid 16 px wide under the monitor, widening to 28 px and 9 px tall. The
    // keyboard starts 13 px below the monitor, which leaves a 4 px gap under the stand.
    QPolygonF stand;
    stand << foot + QPointF(-8, 0) << foot + QPointF(8, 0) << foot + QPointF(14, 9)
          << foot + QPointF(-14, 9);
    p.drawPolygon(stand);

    QRectF keyboard(area.left() + 4, monitor.bottom() + 13, area.width() - 8, area.height() * 0.16);
    QPolygonF keys;
    keys << keyboard.topLeft() + QPointF(6, 0) << keyboard.topRight() - QPointF(6, 0)
         << keyboard.bottomRight() << keyboard.bottomLeft();
    p.drawPolygon(keys);
    p.setPen(QPen(QColor(140, 140, 132), 0.8));
    for (int row = 1; row < 3; ++row) {
        qreal y = keyboard.top() + keyboard.height() * row / 3;
        p.drawLine(QPointF(keyboard.left() + 5, y), QPointF(keyboard.right() - 5, y));
    }
}

void drawArrow(QPainter& p, QPointF from, QPointF control1, QPointF control2, QPointF to)
{
    QPainterPath curve;
    curve.moveTo(from);
    curve.cubicTo(control1, control2, to);
    p.setBrush(Qt::NoBrush);
    // The curve is stroked twice, a 7 px orange stroke under a 3 px yellow one, so it shows as a
    // yellow band with an orange edge.
    p.setPen(QPen(QColor(255, 140, 0), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);
    p.setPen(QPen(QColor(255, 210, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);

    // The head points along the curve's last direction.
    QPointF dir = to - control2;
    qreal len = std::hypot(dir.x(), dir.y());
    dir /= len;
    QPointF normal(-dir.y(), dir.x());
    QPolygonF head;
    head << to + dir * 12 << to + normal * 9 << to - normal * 9;
    p.setPen(QPen(QColor(200, 90, 0), 1));
    p.setBrush(QColor(255, 140, 0));
    p.drawPolygon(head);
}

QPixmap blankIcon()
{
    // A new QPixmap holds undefined pixels until it is filled, so each icon needs this transparent
    // fill first.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

QIcon hourglass()
{
    QPixmap pm = blankIcon();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 40, 140), 1));
    p.setBrush(QColor(40, 90, 220));
    // The half-pixel coordinates put the 1 px outlines on pixel centres, so they stay sharp under
    // antialiasing.
    p.drawRect(QRectF(3.5, 1.5, 9, 1.5));
    p.drawRect(QRectF(3.5, 13, 9, 1.5));
    QPolygonF glass;
    glass << QPointF(4.5, 3) << QPointF(11.5, 3) << QPointF(8.7, 8) << QPointF(11.5, 13)
          << QPointF(4.5, 13) << QPointF(7.3, 8);
    p.setBrush(QColor(200, 225, 255));
    p.drawPolygon(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 210));
    QPolygonF sand;
    sand << QPointF(5.8, 4) << QPointF(10.2, 4) << QPointF(8, 7.5);
    p.drawPolygon(sand);
    QPolygonF heap;
    heap << QPointF(8, 10) << QPointF(10.8, 12.6) << QPointF(5.2, 12.6);
    p.drawPolygon(heap);
    return QIcon(pm);
}

QIcon tick()
{
    QPixmap pm = blankIcon();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(2.5, 8.5);
    path.lineTo(6.5, 12.5);
    path.lineTo(13.5, 3.5);
    p.setPen(QPen(QColor(0, 90, 0), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(40, 200, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return QIcon(pm);
}

QIcon cross()
{
    QPixmap pm = blankIcon();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (auto [width, color] : {std::pair{3.8, QColor(130, 0, 0)}, {2.2, QColor(235, 30, 30)}}) {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    return QIcon(pm);
}

QIcon information()
{
    QPixmap pm = blankIcon();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath balloon;
    balloon.addRoundedRect(QRectF(1, 1, 14, 10.5), 4, 4);
    QPolygonF tail;
    tail << QPointF(4, 10) << QPointF(3, 15) << QPointF(8, 10.5);
    balloon.addPolygon(tail);
    // simplified() merges the tail into the rounded rectangle, so the outline goes around the
    // outside only and does not cross the balloon.
    balloon = balloon.simplified();
    p.setPen(QPen(QColor(0, 50, 150), 1));
    p.setBrush(QColor(255, 255, 235));
    p.drawPath(balloon);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 80, 220));
    p.drawEllipse(QPointF(8, 3.6), 1.2, 1.2);
    p.drawRect(QRectF(7, 5.5, 2, 4.5));
    return QIcon(pm);
}

} // namespace

QPixmap drawUpdaterPicture(QSize size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(235, 244, 255));
    sky.setColorAt(1, QColor(190, 212, 240));
    p.fillRect(pm.rect(), sky);

    const qreal w = size.width();
    const qreal h = size.height();
    // For example, a width of 164 gives r ≈ 55.8, so the globe spans from 0.16 w to 0.84 w across.
    QPointF globe(w * 0.5, h * 0.2);
    qreal r = w * 0.34;
    drawGlobe(p, globe, r);
    QRectF computer(w * 0.14, h * 0.6, w * 0.72, h * 0.37);
    drawComputer(p, computer);
    // The first control point lies at 1.05 w, outside the picture, so the curve swings out to the
    // right before it turns back. It ends 8 px below the top of the computer's area, on the
    // monitor.
    drawArrow(p, globe + QPointF(r * 0.9, r * 0.5), QPointF(w * 1.05, h * 0.5),
              QPointF(w * 0.15, h * 0.38), QPointF(w * 0.42, h * 0.6 + 8));
    return pm;
}

QList<QIcon> drawStateImages()
{
    // Each icon's position in this list is its state's index in the file list, so the order must
    // match those indices.
    return {hourglass(), tick(), cross(), information()};
}
