/*
 * Paints the three windows' pictures with QPainter, mostly from a six-colour palette. Small
 * builders stack up: blank and filled give the base pixmap, vertical gives the top-to-bottom
 * shade, and key draws one round-cornered key in a given state around a glyph painter. keys calls
 * key three times to fill a ButtonSet. Glyph painters such as triangle and speaker draw inside the
 * area that key hands them, in the colour it picks for the state. The three title bar pieces go
 * through once, which paints on the first call and returns the kept pixmap after that; every other
 * function paints anew on each call.
 */
#include "player_pictures.h"

#include "skin/image_button.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace Pictures {

namespace {

// The greys run from darkest to lightest: deep, base, raised and edge shade surfaces and outlines.
// ink is the glyph colour and accent the green used for hover and highlights.
const QColor deep(20, 23, 27);
const QColor base(35, 39, 45);
const QColor raised(52, 58, 66);
const QColor edge(70, 78, 89);
const QColor ink(214, 220, 227);
const QColor accent(97, 242, 89);

// The three pictures each button gets, in the order that ButtonSet and keys keep them.
enum class State { Normal, Hover, Pressed };

// A QPixmap's contents start undefined, so the transparent fill is what keeps the corners outside
// a rounded shape clear.
QPixmap blank(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// The gradient runs from y 0 to h in the painter's coordinates, so it spans a pixmap of height h
// painted from its top.
QLinearGradient vertical(int h, QColor top, QColor bottom)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// No transparent fill is needed here: the gradient covers every pixel, so the pixmap comes out
// fully opaque.
QPixmap filled(int w, int h, QColor top, QColor bottom)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.fillRect(pm.rect(), vertical(h, top, bottom));
    return pm;
}

using GlyphPainter = std::function<void(QPainter&, const QRectF& area, QColor ink)>;

// A round-cornered dark key with a glyph; hover lights the glyph, pressed sinks the key.
QPixmap key(int w, int h, State s, const GlyphPainter& glyph, qreal radius = 4)
{
    QPixmap pm = blank(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp under
    // antialiasing and fits inside w by h.
    QRectF r(0.5, 0.5, w - 1, h - 1);
    // Normal shades raised to deep, and hover lifts the top to edge. Pressed turns it into deep
    // over base, which reads as a sunken key.
    QColor top = s == State::Pressed ? deep : (s == State::Hover ? edge : raised);
    QColor bottom = s == State::Pressed ? base : deep;
    p.setPen(QPen(s == State::Hover ? accent.darker(160) : edge.darker(130), 1));
    p.setBrush(vertical(h, top, bottom));
    p.drawRoundedRect(r, radius, radius);
    // The glyph takes the middle 44 percent of each side. For play's 37 x 34 key the insets are
    // 10.36 and 9.52, giving a 15.28 x 13.96 area at (10.86, 10.02).
    QRectF area = r.adjusted(w * 0.28, h * 0.28, -w * 0.28, -h * 0.28);
    // The glyph moves half a pixel right and one pixel down with the sunken key.
    if (s == State::Pressed)
        area.translate(0.5, 1);
    glyph(p, area, s == State::Hover ? accent : ink);
    return pm;
}

ButtonSet keys(int w, int h, const GlyphPainter& glyph, qreal radius = 4)
{
    // The brace order matches the fields normal, hover and pressed; swapping two of them would
    // show a picture in the wrong state.
    return {key(w, h, State::Normal, glyph, radius), key(w, h, State::Hover, glyph, radius),
            key(w, h, State::Pressed, glyph, radius)};
}

// Pointing right, the base runs down the area's left edge and the tip sits at the middle of its
// right edge; pointing left mirrors this.
void triangle(QPainter& p, const QRectF& a, QColor c, bool pointsRight = true)
{
    QPainterPath t;
    if (pointsRight) {
        t.moveTo(a.left(), a.top());
        t.lineTo(a.right(), a.center().y());
        t.lineTo(a.left(), a.bottom());
    } else {
        t.moveTo(a.right(), a.top());
        t.lineTo(a.left(), a.center().y());
        t.lineTo(a.right(), a.bottom());
    }
    t.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(t);
}

// Every x offset is a fraction of the height, so the speaker is 0.7 h wide whatever the area's
// width: a box from 0.32 h to 0.68 h, then a cone widening to the full height.
void speaker(QPainter& p, const QRectF& a, QColor c)
{
    QPainterPath s;
    const qreal h = a.height();
    s.moveTo(a.left(), a.top() + h * 0.32);
    s.lineTo(a.left() + h * 0.3, a.top() + h * 0.32);
    s.lineTo(a.left() + h * 0.7, a.top());
    s.lineTo(a.left() + h * 0.7, a.bottom());
    s.lineTo(a.left() + h * 0.3, a.top() + h * 0.68);
    s.lineTo(a.left(), a.top() + h * 0.68);
    s.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(s);
}

// A round knob with a light rim and a green core.
QPixmap knob(int w, int h, State s)
{
    QPixmap pm = blank(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is 3 pixels smaller than the shorter side and centred. An 18 x 18 knob gets d 15
    // at (1.5, 1.5); a 17 x 18 knob gets d 14 at (1.5, 2).
    const qreal d = std::min(w, h) - 3;
    QRectF r((w - d) / 2, (h - d) / 2, d, d);
    // The bright centre sits d/5 up and left of the middle (3 pixels for d 15), so the knob is lit
    // from the top left.
    QRadialGradient g(r.center() - QPointF(d / 5, d / 5), d);
    g.setColorAt(0, s == State::Pressed ? ink.darker(130) : QColor(250, 252, 255));
    g.setColorAt(1, s == State::Hover ? QColor(170, 178, 188) : QColor(120, 128, 138));
    p.setPen(QPen(deep, 1));
    p.setBrush(g);
    p.drawEllipse(r);
    // The core is d/3.2 across, about 4.7 pixels for d 15.
    const qreal c = d / 3.2;
    p.setPen(Qt::NoPen);
    p.setBrush(s == State::Hover ? accent : accent.darker(125));
    p.drawEllipse(QRectF(r.center().x() - c / 2, r.center().y() - c / 2, c, c));
    return pm;
}

// A bordered strip: the outer pixel column darker, so the window gets a clean edge.
QPixmap sideStrip(int w, int h)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    // The gradient runs across the width, so each pixel column keeps one colour and the strip
    // repeats downward without seams.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, deep);
    g.setColorAt(0.45, raised);
    g.setColorAt(1, base);
    p.fillRect(pm.rect(), g);
    return pm;
}

// A null slot means the picture is not yet painted, so a make that returned a null pixmap would be
// called again on every use. QPixmap is implicitly shared, so the returned copy is cheap.
QPixmap once(const std::function<QPixmap()>& make, QPixmap& slot)
{
    if (slot.isNull())
        slot = make();
    return slot;
}

} // namespace

// Hands the three pictures to the button in the order normal, hover, pressed.
void apply(ImageButton* button, const ButtonSet& set)
{
    button->setPictures(set.normal, set.hover, set.pressed);
}

QIcon appIcon()
{
    QPixmap pm = blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1));
    p.setBrush(vertical(32, raised, deep));
    // A 29-pixel tile, inset 1.5 from each side, with corners rounded by 7.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 7, 7);
    triangle(p, QRectF(11, 8, 13, 16), accent);
    return QIcon(pm);
}

QPixmap titleLeft()
{
    // As a function-local static this lives until the program ends; once fills it on the first
    // call.
    static QPixmap pm;
    return once(
        [] {
            // All three pieces share the 26-pixel raised-to-base shade and the edge-coloured top
            // row, so they join into one bar.
            QPixmap t = filled(95, 26, raised, base);
            QPainter p(&t);
            p.setPen(edge);
            p.drawLine(0, 0, 95, 0);
            // A thin accent under the icon and the caption, clear of both.
            p.fillRect(QRect(4, 24, 60, 1), accent.darker(140));
            return t;
        },
        pm);
}

QPixmap titleMiddle()
{
    static QPixmap pm;
    return once(
        [] {
            // At 8 pixels wide, with only the shade and the top row, it can be repeated or
            // stretched across the width without a visible seam.
            QPixmap t = filled(8, 26, raised, base);
            QPainter p(&t);
            p.setPen(edge);
            p.drawLine(0, 0, 8, 0);
            return t;
        },
        pm);
}

QPixmap titleRight()
{
    static QPixmap pm;
    return once(
        [] {
            QPixmap t = filled(118, 26, raised, base);
            QPainter p(&t);
            p.setPen(edge);
            p.drawLine(0, 0, 118, 0);
            p.setPen(deep);
            // Only the right piece gets a deep bottom row, at y 25.
            p.drawLine(0, 25, 118, 25);
            return t;
        },
        pm);
}

QPixmap borderTop(int height)
{
    // Starts from the side strip and adds a white haze that fades from alpha 30 at the top to
    // nothing at the bottom, so its last row nearly matches borderStrip.
    QPixmap pm = sideStrip(7, height);
    QPainter p(&pm);
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, QColor(255, 255, 255, 30));
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), fade);
    return pm;
}

QPixmap borderStrip()
{
    return sideStrip(7, 8);
}

QPixmap statusLeft()
{
    QPixmap pm = filled(14, 24, base, deep);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accent.darker(140));
    // A 5-pixel dim accent dot at (5, 9).
    p.drawEllipse(QRectF(5, 9, 5, 5));
    return pm;
}

QPixmap statusRight()
{
    QPixmap pm = filled(13, 24, base, deep);
    QPainter p(&pm);
    p.setPen(edge);
    // Three strokes ending on x 11: (4,20)-(11,13), (7,20)-(11,10) and (10,20)-(11,7).
    for (int i = 0; i < 3; ++i)
        p.drawLine(4 + 3 * i, 20, 11, 13 - 3 * i + 0);
    return pm;
}

QPixmap statusTile()
{
    QPixmap pm = filled(8, 24, base, deep);
    QPainter p(&pm);
    // A black band over rows 6 to 18 across the whole 8-pixel width.
    p.fillRect(QRect(0, 6, 8, 13), Qt::black);
    return pm;
}

QPixmap buttonsBackground()
{
    // Same raised-to-deep shade and edge top row as track and volumeArea, so the control strip
    // reads as one surface.
    QPixmap pm = filled(143, 41, raised, deep);
    QPainter p(&pm);
    p.setPen(edge);
    p.drawLine(0, 0, 143, 0);
    return pm;
}

QPixmap track()
{
    QPixmap pm = filled(179, 41, raised, deep);
    QPainter p(&pm);
    p.setPen(edge);
    p.drawLine(0, 0, 179, 0);
    // The groove that the played part fills: rows 24 to 26.
    p.fillRect(QRect(1, 24, 177, 3), Qt::black);
    // A slightly darker line at row 27, under the groove.
    p.setPen(edge.darker(120));
    p.drawLine(1, 27, 177, 27);
    return pm;
}

QPixmap volumeArea()
{
    QPixmap pm = filled(117, 41, raised, deep);
    QPainter p(&pm);
    p.setPen(edge);
    p.drawLine(0, 0, 117, 0);
    p.setPen(deep);
    // A deep line down column 0, over rows 4 to 37, marks the area's left side.
    p.drawLine(0, 4, 0, 37);
    return pm;
}

QPixmap volumeBar()
{
    // Plain black with a darker line on its bottom row, like the track's groove.
    QPixmap pm(68, 3);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setPen(edge.darker(120));
    p.drawLine(0, 2, 67, 2);
    return pm;
}

ButtonSet play()
{
    // A radius of 17, half the 34-pixel height, gives the play and pause keys round ends.
    return keys(
        37, 34,
        [](QPainter& p, const QRectF& a, QColor c) {
            // Trimming 15 percent of the area's width at the left nudges the triangle right.
            triangle(p, a.adjusted(a.width() * 0.15, 0, 0, 0), c);
        },
        17);
}

ButtonSet pause()
{
    return keys(
        34, 34,
        [](QPainter& p, const QRectF& a, QColor c) {
            // Each bar takes 32 percent of the area's width, which leaves a 36 percent gap between
            // the two.
            const qreal bar = a.width() * 0.32;
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(a.left(), a.top(), bar, a.height()), 1, 1);
            p.drawRoundedRect(QRectF(a.right() - bar, a.top(), bar, a.height()), 1, 1);
        },
        17);
}

ButtonSet stop()
{
    return keys(27, 25, [](QPainter& p, const QRectF& a, QColor c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The square takes the shorter side of the area and is centred in it.
        qreal s = std::min(a.width(), a.height());
        p.drawRoundedRect(QRectF(a.center().x() - s / 2, a.center().y() - s / 2, s, s), 1, 1);
    });
}

ButtonSet previous()
{
    return keys(26, 25, [](QPainter& p, const QRectF& a, QColor c) {
        // A 2-pixel bar at the left, with the left-pointing triangle filling the rest of the area;
        // next mirrors this.
        p.fillRect(QRectF(a.left(), a.top(), 2, a.height()), c);
        triangle(p, a.adjusted(2, 0, 0, 0), c, false);
    });
}

ButtonSet next()
{
    return keys(27, 25, [](QPainter& p, const QRectF& a, QColor c) {
        triangle(p, a.adjusted(0, 0, -2, 0), c, true);
        p.fillRect(QRectF(a.right() - 2, a.top(), 2, a.height()), c);
    });
}

ButtonSet progressKnob()
{
    return {knob(18, 18, State::Normal), knob(18, 18, State::Hover), knob(18, 18, State::Pressed)};
}

ButtonSet volumeKnob()
{
    return {knob(17, 18, State::Normal), knob(17, 18, State::Hover), knob(17, 18, State::Pressed)};
}

ButtonSet mute()
{
    return keys(24, 21, [](QPainter& p, const QRectF& a0, QColor c) {
        // The speaker and its arcs need more room than the inset area, so the area grows by 2
        // pixels at each side and 1 at the top and bottom.
        QRectF a = a0.adjusted(-2, -1, 2, 1);
        speaker(p, a, c);
        p.setPen(QPen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        // The arcs centre on the cone's wide end at 0.7 h. Qt's angles are sixteenths of a degree,
        // so each arc spans 100 degrees, from 50 below to 50 above the right-hand horizontal.
        const QPointF o(a.left() + a.height() * 0.7, a.center().y());
        p.drawArc(QRectF(o.x() - 3, o.y() - 3, 6, 6), -50 * 16, 100 * 16);
        p.drawArc(QRectF(o.x() - 6, o.y() - 6, 12, 12), -50 * 16, 100 * 16);
    });
}

ButtonSet unmute()
{
    return keys(24, 21, [](QPainter& p, const QRectF& a0, QColor c) {
        QRectF a = a0.adjusted(-2, -1, 2, 1);
        speaker(p, a, c.darker(115));
        // A red cross from 0.85 h to the right edge, kept 2 pixels clear of the top and bottom.
        p.setPen(QPen(QColor(235, 90, 80), 1.5));
        const qreal x = a.left() + a.height() * 0.85;
        p.drawLine(QPointF(x, a.top() + 2), QPointF(a.right(), a.bottom() - 2));
        p.drawLine(QPointF(x, a.bottom() - 2), QPointF(a.right(), a.top() + 2));
    });
}

ButtonSet home()
{
    return keys(
        21, 22,
        [](QPainter& p, const QRectF& a0, QColor c) {
            QRectF a = a0.adjusted(-1.5, -1.5, 1.5, 1.5);
            QPainterPath roof;
            // The roof's eaves meet the body at the vertical middle. The body spans half the
            // height and is inset 2 pixels at each side.
            roof.moveTo(a.left(), a.center().y());
            roof.lineTo(a.center().x(), a.top());
            roof.lineTo(a.right(), a.center().y());
            p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(roof);
            p.drawRect(QRectF(a.left() + 2, a.center().y(), a.width() - 4, a.height() / 2));
        },
        3);
}

ButtonSet back()
{
    // The portal keys use a radius of 3, which makes them squarer than the player's keys.
    return keys(
        20, 22, [](QPainter& p, const QRectF& a, QColor c) { triangle(p, a, c, false); }, 3);
}

ButtonSet forward()
{
    return keys(
        19, 22, [](QPainter& p, const QRectF& a, QColor c) { triangle(p, a, c, true); }, 3);
}

ButtonSet refresh()
{
    return keys(
        21, 22,
        [](QPainter& p, const QRectF& a0, QColor c) {
            QRectF a = a0.adjusted(-1, -1, 1, 1);
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Starting at 60 degrees and sweeping 280 counter-clockwise leaves an 80-degree gap on
            // the right. The 4 x 5 arrowhead sits at the top, just right of centre, pointing
            // right.
            p.drawArc(a, 60 * 16, 280 * 16);
            triangle(p, QRectF(a.center().x() + 1, a.top() - 2.5, 4, 5), c, true);
        },
        3);
}

ButtonSet halt()
{
    return keys(
        20, 22,
        [](QPainter& p, const QRectF& a, QColor c) {
            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a.topLeft(), a.bottomRight());
            p.drawLine(a.topRight(), a.bottomLeft());
        },
        3);
}

QPixmap bottomBarLeft()
{
    QPixmap pm = filled(127, 31, base, Qt::black);
    QPainter p(&pm);
    p.setPen(edge);
    p.drawLine(0, 0, 127, 0);
    // A dim 80-pixel bar on rows 13 to 15, with its first 30 pixels drawn brighter.
    p.fillRect(QRect(8, 13, 80, 3), accent.darker(170));
    p.fillRect(QRect(8, 13, 30, 3), accent.darker(120));
    return pm;
}

QPixmap bottomBarFill()
{
    QPixmap pm = filled(8, 31, base, Qt::black);
    QPainter p(&pm);
    p.setPen(edge);
    p.drawLine(0, 0, 8, 0);
    return pm;
}

QPixmap contact()
{
    QPixmap pm = blank(22, 22);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 3.5, 17, 12), 5, 5);
    // The tail is a separate subpath from the rounded box; simplified() merges the two into one
    // outline, so the pen draws no line where they overlap.
    bubble.moveTo(6, 15);
    bubble.lineTo(5, 20);
    bubble.lineTo(11, 15);
    p.setPen(QPen(accent.darker(110), 1.2));
    p.setBrush(raised);
    p.drawPath(bubble.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Three dots 4 pixels apart, at x 6.5, 10.5 and 14.5.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(6.5 + 4 * i, 8.5, 2.2, 2.2));
    return pm;
}

QPixmap noticeBox()
{
    QPixmap pm(317, 162);
    pm.fill(QColor(222, 224, 227));
    QPainter p(&pm);
    // A dark outline with a light one directly inside it, on a light grey ground.
    p.setPen(QColor(64, 70, 78));
    p.drawRect(QRect(7, 11, 302, 142));
    p.setPen(QColor(250, 250, 251));
    p.drawRect(QRect(8, 12, 300, 140));
    return pm;
}

ButtonSet okButton()
{
    auto make = [](State s) {
        QPixmap pm = blank(65, 23);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The same shading as key: raised over deep, turned into deep over base when pressed.
        p.setPen(QPen(s == State::Pressed ? deep : edge, 1));
        p.setBrush(
            vertical(23, s == State::Pressed ? deep : raised, s == State::Pressed ? base : deep));
        p.drawRoundedRect(QRectF(0.5, 0.5, 64, 22), 4, 4);
        QFont f;
        // Listing several families lets a fallback be used where the first is not installed.
        f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(s == State::Hover ? accent : ink);
        // In the pressed state the caption moves one pixel down, as key sinks its glyph.
        p.drawText(QRectF(0, s == State::Pressed ? 1 : 0, 65, 23), Qt::AlignCenter,
                   QStringLiteral("确定"));
        return pm;
    };
    return {make(State::Normal), make(State::Normal), make(State::Pressed)};
}

} // namespace Pictures
