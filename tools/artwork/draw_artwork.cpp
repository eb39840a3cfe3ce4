// draw-artwork OUTPUT_FOLDER
// draw-artwork --icons NAME OUTPUT_FOLDER
//
// Draws the pictures of Vantrel with QPainter and writes them as PNG files:
//   splash.png        the splash window, 402 x 302
//   logo_vantrel.png  the product logo of the Info tab, 64 x 48
//   logo_maveron.png  the publisher's logo of the Info tab, 64 x 48
//   vantrel_16.png    the product icon, 16 x 16
//   vantrel_32.png    the product icon, 32 x 32
//   reboot_32.png     the icon of the "System is rebooting now !" window
//
// With --icons it writes the program's icon for the desktop instead, as
// the freedesktop icon theme lays it out: NxN/apps/NAME.png for N = 16,
// 32 (the pixel icons above), 48, 64, 128 and 256 (the safe of the logo,
// drawn at that size). The build runs it so, with the application id.
//
// The large pictures are drawn with antialiased vector shapes. The icons are
// pixel work in the manner of Windows 95: a small fixed palette, a black
// outline and light falling from the top left; they are drawn without
// antialiasing, partly from character maps.
//
// Exits with 0 when done, 1 after an error and 2 for bad arguments.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QFont pixelFont(const QString& family, int pixels, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---------------------------------------------------------------------------
// The product mark: a wall safe with a combination dial and a three-spoke
// handle, drawn in a 100 x 100 box of design units and scaled onto `box`.
// `pixel` is the width of one screen pixel in design units.

void strokeBevel(QPainter& p, const QRectF& r, double radius, double width, int lightAlpha, int darkAlpha, bool inset)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    const QColor light(255, 255, 255, lightAlpha);
    const QColor dark(0, 0, 0, darkAlpha);
    g.setColorAt(0.0, inset ? dark : light);
    g.setColorAt(0.45, QColor(128, 128, 128, 0));
    g.setColorAt(0.55, QColor(128, 128, 128, 0));
    g.setColorAt(1.0, inset ? light : dark);
    p.setPen(QPen(QBrush(g), width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
}

QRadialGradient goldBall(QPointF centre, double radius)
{
    QRadialGradient g(centre, radius, centre + QPointF(-radius * 0.45, -radius * 0.45));
    g.setColorAt(0.0, QColor(255, 250, 215));
    g.setColorAt(0.35, QColor(245, 205, 80));
    g.setColorAt(0.8, QColor(190, 135, 25));
    g.setColorAt(1.0, QColor(120, 80, 10));
    return g;
}

QRadialGradient steelBall(QPointF centre, double radius)
{
    QRadialGradient g(centre, radius, centre + QPointF(-radius * 0.45, -radius * 0.45));
    g.setColorAt(0.0, QColor(255, 255, 255));
    g.setColorAt(0.4, QColor(200, 206, 212));
    g.setColorAt(1.0, QColor(90, 98, 108));
    return g;
}

void drawSafeMark(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(box.topLeft());
    p.scale(box.width() / 100.0, box.height() / 100.0);
    const double pixel = 100.0 / box.width();
    const double outline = std::max(1.0 * pixel, 1.2);
    const QColor ink(6, 28, 32);

    // Feet.
    for (double x : {12.0, 70.0}) {
        QLinearGradient g(QPointF(x, 0), QPointF(x + 18, 0));
        g.setColorAt(0.0, QColor(96, 104, 112));
        g.setColorAt(1.0, QColor(30, 34, 40));
        p.setPen(QPen(ink, outline));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(x, 84, 18, 13), 2, 2);
    }

    // Body.
    const QRectF body(2, 2, 96, 86);
    QLinearGradient bodyFill(body.topLeft(), body.bottomRight());
    bodyFill.setColorAt(0.0, QColor(58, 170, 166));
    bodyFill.setColorAt(0.5, QColor(20, 120, 122));
    bodyFill.setColorAt(1.0, QColor(8, 66, 74));
    p.setPen(QPen(ink, outline));
    p.setBrush(bodyFill);
    p.drawRoundedRect(body, 6, 6);
    strokeBevel(p, body.adjusted(1.6 * outline, 1.6 * outline, -1.6 * outline, -1.6 * outline), 5, 2.2 * outline, 200,
                150, false);

    // Door, set into the body.
    const QRectF door(11, 10, 78, 70);
    QLinearGradient doorFill(door.topLeft(), door.bottomRight());
    doorFill.setColorAt(0.0, QColor(26, 136, 136));
    doorFill.setColorAt(1.0, QColor(14, 88, 96));
    p.setPen(QPen(QColor(4, 40, 44), outline));
    p.setBrush(doorFill);
    p.drawRoundedRect(door, 3, 3);
    strokeBevel(p, door.adjusted(-1.2 * outline, -1.2 * outline, 1.2 * outline, 1.2 * outline), 4, 1.6 * outline, 190,
                170, true);
    strokeBevel(p, door.adjusted(1.4 * outline, 1.4 * outline, -1.4 * outline, -1.4 * outline), 2, 1.4 * outline, 120,
                90, false);

    // Hinges on the left edge of the door.
    for (double y : {18.0, 60.0}) {
        const QRectF hinge(6, y, 8, 13);
        QLinearGradient g(hinge.topLeft(), hinge.topRight());
        g.setColorAt(0.0, QColor(250, 250, 250));
        g.setColorAt(0.5, QColor(176, 182, 190));
        g.setColorAt(1.0, QColor(70, 76, 86));
        p.setPen(QPen(ink, outline));
        p.setBrush(g);
        p.drawRoundedRect(hinge, 2.5, 2.5);
    }

    // Rivets in the corners of the door.
    if (box.width() >= 60) {
        for (QPointF c : {QPointF(18, 16), QPointF(82, 16), QPointF(18, 74), QPointF(82, 74)}) {
            p.setPen(QPen(ink, outline * 0.7));
            p.setBrush(steelBall(c, 2.3));
            p.drawEllipse(c, 2.3, 2.3);
        }
    }

    // Combination dial.
    const QPointF dial(38, 45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 20, 24, 110));
    p.drawEllipse(dial + QPointF(1.8, 2.2), 21, 21);
    QLinearGradient ring(dial + QPointF(-20, -20), dial + QPointF(20, 20));
    ring.setColorAt(0.0, QColor(255, 255, 255));
    ring.setColorAt(0.5, QColor(186, 192, 200));
    ring.setColorAt(1.0, QColor(74, 82, 92));
    p.setPen(QPen(ink, outline));
    p.setBrush(ring);
    p.drawEllipse(dial, 20, 20);
    QLinearGradient face(dial + QPointF(-15, -15), dial + QPointF(15, 15));
    face.setColorAt(0.0, QColor(14, 18, 24));
    face.setColorAt(1.0, QColor(58, 70, 84));
    p.setBrush(face);
    p.setPen(QPen(QColor(40, 46, 54), outline * 0.8));
    p.drawEllipse(dial, 15.5, 15.5);
    // Graduations: one every 9 degrees, a long one every 45.
    const int ticks = box.width() >= 80 ? 40 : (box.width() >= 40 ? 8 : 0);
    for (int i = 0; i < ticks; ++i) {
        const double a = 2 * pi * i / ticks - pi / 2;
        const bool major = ticks == 8 || i % 5 == 0;
        const double inner = major ? 11.0 : 13.0;
        const QPointF dir(std::cos(a), std::sin(a));
        p.setPen(QPen(QColor(236, 240, 244), major ? 1.3 * pixel : 0.8 * pixel, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(dial + dir * inner, dial + dir * 15.0);
    }
    // Knurled knob.
    p.setPen(QPen(QColor(80, 52, 6), outline * 0.8));
    p.setBrush(goldBall(dial, 9.5));
    p.drawEllipse(dial, 9.5, 9.5);
    if (box.width() >= 80) {
        p.setPen(QPen(QColor(120, 80, 10, 150), 0.7 * pixel));
        for (int i = 0; i < 24; ++i) {
            const double a = 2 * pi * i / 24;
            const QPointF dir(std::cos(a), std::sin(a));
            p.drawLine(dial + dir * 7.6, dial + dir * 9.3);
        }
    }
    p.setPen(QPen(QColor(110, 74, 8), outline * 0.6));
    p.setBrush(goldBall(dial, 5));
    p.drawEllipse(dial, 4.6, 4.6);
    // Index mark above the dial.
    QPainterPath index;
    index.moveTo(dial + QPointF(-3.2, -23.5));
    index.lineTo(dial + QPointF(3.2, -23.5));
    index.lineTo(dial + QPointF(0, -17.0));
    index.closeSubpath();
    p.setPen(QPen(QColor(60, 0, 0), outline * 0.7));
    p.setBrush(QColor(222, 36, 24));
    p.drawPath(index);

    // Three-spoke handle.
    const QPointF hub(74, 45);
    const double spoke = 12.5;
    for (double deg : {-90.0, 30.0, 150.0}) {
        const double a = deg * pi / 180;
        const QPointF end = hub + QPointF(std::cos(a), std::sin(a)) * spoke;
        p.setPen(QPen(ink, 4.2 + 2 * outline, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hub, end);
        QLinearGradient bar(hub + QPointF(-3, -3), hub + QPointF(3, 3));
        bar.setColorAt(0.0, QColor(255, 236, 150));
        bar.setColorAt(1.0, QColor(176, 122, 20));
        p.setPen(QPen(QBrush(bar), 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hub, end);
    }
    for (double deg : {-90.0, 30.0, 150.0}) {
        const double a = deg * pi / 180;
        const QPointF end = hub + QPointF(std::cos(a), std::sin(a)) * spoke;
        p.setPen(QPen(ink, outline));
        p.setBrush(goldBall(end, 3.8));
        p.drawEllipse(end, 3.8, 3.8);
    }
    p.setPen(QPen(ink, outline));
    p.setBrush(steelBall(hub, 5.2));
    p.drawEllipse(hub, 5.2, 5.2);

    p.restore();
}

// ---------------------------------------------------------------------------
// Pixel work for the icons.

struct Palette {
    std::map<char, QColor> colours;
    QColor operator[](char c) const
    {
        const auto it = colours.find(c);
        return it == colours.end() ? QColor(Qt::transparent) : it->second;
    }
};

// The icon palette: the sixteen colours of the VGA plus a few shades of the
// safe's teal and of brass.
const Palette iconPalette {{
    {'K', QColor(0, 0, 0)},       {'W', QColor(255, 255, 255)}, {'L', QColor(192, 192, 192)},
    {'D', QColor(128, 128, 128)}, {'d', QColor(64, 64, 64)},    {'N', QColor(0, 0, 128)},
    {'B', QColor(0, 0, 255)},     {'C', QColor(0, 255, 255)},   {'T', QColor(0, 128, 128)},
    {'h', QColor(64, 184, 176)},  {'s', QColor(0, 72, 76)},     {'Y', QColor(255, 255, 0)},
    {'y', QColor(224, 176, 0)},   {'O', QColor(128, 128, 0)},   {'R', QColor(255, 0, 0)},
    {'M', QColor(128, 0, 0)},     {'G', QColor(0, 128, 0)},     {'g', QColor(0, 192, 0)},
    {'E', QColor(0, 255, 0)},
}};

// A canvas that sets whole pixels only.
class Pixels {
public:
    explicit Pixels(QImage& image)
        : image_(image)
        , painter_(&image)
    {
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setCompositionMode(QPainter::CompositionMode_Source);
    }

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    void dot(int x, int y, char c) { dot(x, y, iconPalette[c]); }
    void dot(int x, int y, const QColor& colour)
    {
        if (x >= 0 && y >= 0 && x < width() && y < height())
            painter_.fillRect(x, y, 1, 1, colour);
    }
    // Inclusive corners.
    void box(int x0, int y0, int x1, int y1, char c)
    {
        painter_.fillRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, iconPalette[c]);
    }
    void hline(int x0, int x1, int y, char c) { box(x0, y, x1, y, c); }
    void vline(int x, int y0, int y1, char c) { box(x, y0, x, y1, c); }
    // A rectangle with an edge of `top` on its top and left and `bottom` on
    // its bottom and right.
    void frame(int x0, int y0, int x1, int y1, char top, char bottom)
    {
        hline(x0, x1, y0, top);
        vline(x0, y0, y1, top);
        hline(x0 + 1, x1, y1, bottom);
        vline(x1, y0 + 1, y1, bottom);
    }
    // Characters of `rows` drawn from (x, y); a '.' is left as it is.
    void map(int x, int y, const std::vector<std::string_view>& rows)
    {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
                if (rows[r][c] != '.')
                    dot(x + c, y + r, rows[r][c]);
    }
    // Every pixel for which `shade` names a colour (not '.').
    void shape(const std::function<char(double x, double y)>& shade)
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                const char c = shade(x + 0.5, y + 0.5);
                if (c != '.')
                    dot(x, y, c);
            }
    }
    bool opaque(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width() && y < height() && qAlpha(image_.pixel(x, y)) != 0;
    }
    // A one-pixel outline around everything drawn so far.
    void outline(char c)
    {
        std::vector<std::pair<int, int>> edge;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                if (opaque(x, y))
                    continue;
                bool next = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        next = next || opaque(x + dx, y + dy);
                if (next)
                    edge.emplace_back(x, y);
            }
        for (auto [x, y] : edge)
            dot(x, y, c);
    }
    QPainter& painter() { return painter_; }

private:
    QImage& image_;
    QPainter painter_;
};

// How much a surface with normal (nx, ny) faces the light from the top left.
double lit(double nx, double ny) { return (-nx - ny) / std::sqrt(2.0); }

// The product icon, 16 x 16.
QImage drawIcon16()
{
    QImage image = transparentImage(16, 16);
    Pixels px(image);
    px.map(0, 0,
           {
               "................",
               ".KKKKKKKKKKKKKK.",
               ".KhhhhhhhhhhhTK.",
               ".KhssssssssshsK.",
               ".KhsTTTRTTTThsK.",
               ".KhsTTKKKTTKhsK.",
               ".KhsTKWWLKTYhsK.",
               ".KhsTKLYDKTLhsK.",
               ".KhsTKLDDKTOhsK.",
               ".KhsTTKKKTTKhsK.",
               ".KhsTTTTTTTThsK.",
               ".KhhhhhhhhhhhsK.",
               ".KssssssssssssK.",
               ".KKKKKKKKKKKKKK.",
               "..KDK......KDK..",
               "..KKK......KKK..",
           });
    return image;
}

// The product icon, 32 x 32.
QImage drawIcon32()
{
    QImage image = transparentImage(32, 32);
    Pixels px(image);

    // Feet.
    for (int x : {4, 23}) {
        px.box(x, 27, x + 4, 29, 'K');
        px.hline(x + 1, x + 3, 28, 'd');
    }
    // Body with its rim.
    px.box(1, 2, 30, 27, 'K');
    px.box(2, 3, 29, 26, 'T');
    px.frame(2, 3, 29, 26, 'h', 's');
    px.dot(29, 3, 'T');
    px.dot(2, 26, 'T');
    // Door, set into the body.
    px.frame(4, 5, 27, 24, 's', 'h');
    px.frame(5, 6, 26, 23, 'K', 'T');
    px.dot(26, 6, 'T');
    // Hinges.
    for (int y : {8, 19}) {
        px.box(3, y, 5, y + 3, 'K');
        px.vline(4, y + 1, y + 2, 'W');
    }

    // Combination dial: a steel ring around a brass knob.
    const double cx = 13.0, cy = 15.0;
    px.shape([&](double x, double y) {
        const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        if (d > 5.9)
            return '.';
        if (d > 4.9)
            return 'K';
        const double l = lit(dx / d, dy / d);
        if (d > 3.0) {
            if (l > 0.5)
                return 'W';
            return l < -0.5 ? 'D' : 'L';
        }
        if (d > 2.2)
            return 'K';
        return l > 0.3 ? 'Y' : 'y';
    });
    // Index mark and graduations.
    px.hline(12, 13, 8, 'K');
    px.hline(12, 13, 9, 'R');
    px.hline(12, 13, 10, 'M');
    for (auto [x, y] : std::array<std::pair<int, int>, 6> {{{8, 14}, {8, 15}, {17, 14}, {17, 15}, {12, 19}, {13, 19}}})
        px.dot(x, y, 'd');

    // Handle: a brass lever on a steel hub.
    px.map(20, 8,
           {
               ".KKKK.",
               "KYYYyK",
               "KYyyOK",
               ".KYOK.",
               ".KYOK.",
               "KKWLKK",
               "KWLLDK",
               "KLLDDK",
               "KKDDKK",
               ".KYOK.",
               ".KYOK.",
               "KYyyOK",
               "KyOOOK",
               ".KKKK.",
           });
    return image;
}

// The icon of the window that says the system is rebooting: a monitor
// showing the desktop, and a circular arrow turning clockwise.
QImage drawReboot32()
{
    QImage image = transparentImage(32, 32);
    {
        Pixels px(image);
        // Monitor case.
        px.box(0, 1, 24, 19, 'K');
        px.box(1, 2, 23, 18, 'L');
        px.frame(1, 2, 23, 18, 'W', 'D');
        // Screen.
        px.frame(3, 4, 21, 15, 'D', 'W');
        px.box(4, 5, 20, 14, 'K');
        px.box(5, 6, 19, 13, 'T');
        // A window on the desktop.
        px.box(7, 7, 15, 12, 'W');
        px.hline(7, 15, 7, 'N');
        px.hline(7, 15, 8, 'N');
        px.frame(7, 7, 15, 12, 'N', 'K');
        px.dot(14, 8, 'L');
        // Power light.
        px.dot(4, 17, 'E');
        // Neck and foot.
        px.box(8, 19, 16, 21, 'K');
        px.hline(9, 15, 20, 'D');
        px.box(5, 21, 19, 24, 'K');
        px.box(6, 22, 18, 23, 'L');
        px.hline(6, 18, 22, 'W');
    }

    // The arrow on a layer of its own, outlined, then laid over the monitor.
    QImage arrow = transparentImage(32, 32);
    {
        Pixels px(arrow);
        const double cx = 22.5, cy = 22.0, inner = 4.6, outer = 7.4, middle = (inner + outer) / 2;
        // From the right, down, round the left to the top, where the head
        // points right, back at where the turn began.
        const double start = -12 * pi / 180, end = 268 * pi / 180;
        px.shape([&](double x, double y) {
            const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
            if (d < inner || d > outer)
                return '.';
            double a = std::atan2(dy, dx);
            if (a < start)
                a += 2 * pi;
            if (a > end)
                return '.';
            const double l = lit(dx / d, dy / d);
            if (d > outer - 1.2 && l > 0.2)
                return 'E';
            if ((d > outer - 1.2 && l < -0.4) || (d < inner + 1.0 && l > 0.4))
                return 'G';
            return 'g';
        });
        QPainter& p = px.painter();
        QPolygonF head;
        head << QPointF(cx - 0.6, cy - outer - 2.2) << QPointF(cx + 4.6, cy - middle)
             << QPointF(cx - 0.6, cy - inner + 2.2);
        p.setPen(Qt::NoPen);
        p.setBrush(iconPalette['g']);
        p.drawPolygon(head);
        px.outline('K');
        // Light on the upper edge of the head.
        for (int x = 22; x <= 24; ++x)
            if (px.opaque(x, 14) && !px.opaque(x, 13))
                px.dot(x, 14, 'E');
    }
    QPainter p(&image);
    p.drawImage(0, 0, arrow);
    return image;
}

// ---------------------------------------------------------------------------
// Logos of the Info tab.

QImage drawLogoVantrel()
{
    QImage image = transparentImage(64, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Three configuration files fanned out behind the safe.
    const std::array<double, 3> angles {-5.0, 4.5, 14.0};
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(37, 43);
        p.rotate(angles[i]);
        const QRectF sheet(-2.5, -36.5, 19, 25);
        p.setPen(QPen(QColor(32, 32, 32), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(sheet);
        // A section heading and its lines.
        p.setPen(QPen(QColor(0, 0, 160), 1.2));
        p.drawLine(QPointF(sheet.left() + 3, sheet.top() + 4), QPointF(sheet.left() + 11, sheet.top() + 4));
        p.setPen(QPen(QColor(96, 104, 150), 1));
        for (int line = 0; line < 5; ++line) {
            const double y = sheet.top() + 8.5 + line * 3.2;
            const double width = (line % 3 == 1) ? 9 : 13;
            p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.left() + 3 + width, y));
        }
        p.restore();
    }
    drawSafeMark(p, QRectF(0, 6, 42, 42));
    return image;
}

QImage drawLogoMaveron()
{
    QImage image = transparentImage(64, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // The swoosh: a crescent rising from the lower left to the upper right.
    QPainterPath swoosh;
    swoosh.moveTo(2, 31);
    swoosh.cubicTo(18, 43, 46, 38, 62, 5);
    swoosh.cubicTo(44, 30, 22, 35, 2, 31);
    QLinearGradient sweep(QPointF(3, 34), QPointF(62, 6));
    sweep.setColorAt(0.0, QColor(160, 0, 0));
    sweep.setColorAt(0.6, QColor(236, 60, 20));
    sweep.setColorAt(1.0, QColor(255, 190, 40));
    p.setPen(QPen(QColor(90, 0, 0, 200), 0.8));
    p.setBrush(sweep);
    p.drawPath(swoosh);

    // The monogram.
    QFont mFont = pixelFont("Liberation Serif", 38, true, true);
    QPainterPath m;
    m.addText(0, 0, mFont, "M");
    const QRectF bounds = m.boundingRect();
    m.translate(32 - bounds.center().x(), 30 - bounds.bottom());
    QLinearGradient blue(QPointF(0, 4), QPointF(0, 31));
    blue.setColorAt(0.0, QColor(70, 110, 230));
    blue.setColorAt(0.5, QColor(16, 40, 160));
    blue.setColorAt(1.0, QColor(0, 10, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(m.translated(1.2, 1.2));
    p.setPen(QPen(QColor(0, 0, 40), 0.9));
    p.setBrush(blue);
    p.drawPath(m);

    // On the right the swoosh passes in front of the monogram.
    p.save();
    p.setClipRect(QRectF(41, 0, 23, 48));
    p.setPen(QPen(QColor(90, 0, 0, 200), 0.8));
    p.setBrush(sweep);
    p.drawPath(swoosh);
    p.restore();

    // The name.
    QFont nameFont = pixelFont("DejaVu Sans", 8, true);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(nameFont);
    p.setPen(QColor(0, 0, 96));
    p.drawText(QRectF(0, 38, 64, 10), Qt::AlignHCenter | Qt::AlignVCenter, "MAVERON");
    return image;
}

// ---------------------------------------------------------------------------
// The splash window.

void drawShadowedText(QPainter& p, const QFont& font, const QPointF& baseline, const QString& text, const QBrush& fill,
                      const QColor& edge, double edgeWidth, const QPointF& shadowOffset)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 16, 150));
    p.drawPath(path.translated(shadowOffset));
    p.setPen(edgeWidth > 0 ? QPen(edge, edgeWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

QImage drawSplash()
{
    const int w = 402, h = 302;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Background: deep navy at the top left to teal at the bottom right.
    QLinearGradient sky(QPointF(0, 0), QPointF(w * 0.6, h));
    sky.setColorAt(0.0, QColor(0, 0, 52));
    sky.setColorAt(0.55, QColor(0, 40, 96));
    sky.setColorAt(1.0, QColor(0, 104, 120));
    p.fillRect(image.rect(), sky);

    // A glow behind the safe, and the rings of a vault door around it.
    const QPointF glowCentre(92, 144);
    QRadialGradient glow(glowCentre, 150);
    glow.setColorAt(0.0, QColor(90, 200, 220, 110));
    glow.setColorAt(0.5, QColor(40, 120, 180, 40));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(image.rect(), glow);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 9; ++i) {
        const double r = 84 + i * 22;
        p.setPen(QPen(QColor(150, 220, 255, 34 - i * 3), 1.0));
        p.drawEllipse(glowCentre, r, r);
    }
    // Bolt studs on the innermost ring.
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * pi * i / 16;
        const QPointF c = glowCentre + QPointF(std::cos(a), std::sin(a)) * 95;
        if (c.x() > 160)
            continue; // behind the text
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 220, 255, 30));
        p.drawEllipse(c, 4, 4);
    }
    // Fine horizontal lines, as on an engraved plate.
    for (int y = 0; y < h; y += 3) {
        p.fillRect(0, y, w, 1, QColor(0, 0, 0, 26));
    }

    // Publisher line at the top.
    QFont publisherFont = pixelFont("Liberation Sans", 11, true);
    publisherFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    p.setFont(publisherFont);
    p.setPen(QColor(140, 200, 220));
    p.drawText(QRectF(16, 12, w - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, "MAVERON SOFTWARE");

    // The safe, with its shadow.
    const QRectF safeBox(30, 84, 124, 124);
    QRadialGradient shadow(QPointF(safeBox.center().x() + 6, safeBox.bottom() + 2), 70);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 150));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.save();
    p.translate(safeBox.center().x() + 6, safeBox.bottom() + 1);
    p.scale(1.0, 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(0, 0), 72, 72);
    p.restore();
    drawSafeMark(p, safeBox);

    // The name.
    const double textLeft = 172;
    QFont titleFont = pixelFont("Liberation Serif", 50, true);
    QLinearGradient silver(QPointF(0, 94), QPointF(0, 128));
    silver.setColorAt(0.0, QColor(255, 255, 255));
    silver.setColorAt(0.55, QColor(214, 230, 246));
    silver.setColorAt(0.56, QColor(160, 190, 220));
    silver.setColorAt(1.0, QColor(236, 244, 255));
    const QPointF titleBase(textLeft, 128);
    drawShadowedText(p, titleFont, titleBase, "Vantrel", silver, QColor(0, 16, 48), 1.0, QPointF(3, 3));
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance("Vantrel");

    QFont yearFont = pixelFont("Liberation Sans", 30, true, true);
    QLinearGradient gold(QPointF(0, 78), QPointF(0, 100));
    gold.setColorAt(0.0, QColor(255, 246, 190));
    gold.setColorAt(0.5, QColor(250, 200, 60));
    gold.setColorAt(1.0, QColor(200, 120, 10));
    drawShadowedText(p, yearFont, QPointF(textLeft + titleWidth + 2, 100), "98", gold, QColor(60, 30, 0), 0.8,
                     QPointF(2, 2));

    // Rule and subtitle.
    QLinearGradient rule(QPointF(textLeft, 0), QPointF(w - 16, 0));
    rule.setColorAt(0.0, QColor(250, 200, 60, 255));
    rule.setColorAt(1.0, QColor(250, 200, 60, 0));
    p.fillRect(QRectF(textLeft, 140, w - 16 - textLeft, 2), rule);

    QFont subtitleFont = pixelFont("Liberation Serif", 20, false, true);
    p.setFont(subtitleFont);
    p.setPen(QColor(0, 0, 20, 160));
    p.drawText(QPointF(textLeft + 1, 167), "Configuration Safe");
    p.setPen(QColor(240, 246, 255));
    p.drawText(QPointF(textLeft, 166), "Configuration Safe");
    QFont forFont = pixelFont("Liberation Sans", 14);
    p.setFont(forFont);
    p.setPen(QColor(150, 214, 230));
    p.drawText(QPointF(textLeft, 186), "for Windows 95");

    QFont versionFont = pixelFont("Liberation Sans", 12, true);
    p.setFont(versionFont);
    p.setPen(QColor(230, 236, 244));
    p.drawText(QPointF(textLeft, 216), "Version Beta2 - Build 110");

    // A band at the bottom with the copyright.
    const QRectF band(0, 258, w, h - 258);
    p.fillRect(band, QColor(0, 8, 28, 170));
    QLinearGradient bandRule(QPointF(0, 0), QPointF(w, 0));
    bandRule.setColorAt(0.0, QColor(250, 200, 60, 0));
    bandRule.setColorAt(0.5, QColor(250, 200, 60, 220));
    bandRule.setColorAt(1.0, QColor(250, 200, 60, 0));
    p.fillRect(QRectF(0, 258, w, 1), bandRule);
    QFont copyrightFont = pixelFont("Liberation Sans", 11);
    p.setFont(copyrightFont);
    p.setPen(QColor(200, 214, 228));
    p.drawText(QRectF(0, 259, w, h - 261), Qt::AlignCenter,
               "Copyright (c) 1997 Maveron Software. All rights reserved.");

    // A corner ribbon: this is a beta.
    p.save();
    p.translate(w, 0);
    p.rotate(45);
    QPolygonF ribbonShape;
    ribbonShape << QPointF(-60, 36) << QPointF(60, 36) << QPointF(60, 56) << QPointF(-60, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPolygon(ribbonShape.translated(0, 3));
    QLinearGradient red(QPointF(0, 36), QPointF(0, 56));
    red.setColorAt(0.0, QColor(240, 60, 40));
    red.setColorAt(1.0, QColor(150, 10, 10));
    p.setBrush(red);
    p.drawPolygon(ribbonShape);
    p.setPen(QPen(QColor(255, 220, 120, 200), 1));
    p.drawLine(QPointF(-60, 38), QPointF(60, 38));
    p.drawLine(QPointF(-60, 54), QPointF(60, 54));
    QFont betaFont = pixelFont("Liberation Sans", 11, true);
    betaFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    p.setFont(betaFont);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(-60, 36, 120, 20), Qt::AlignCenter, "BETA 2");
    p.restore();

    // A raised border, two pixels wide.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(224, 236, 248));
    p.drawLine(0, 0, w - 2, 0);
    p.drawLine(0, 0, 0, h - 2);
    p.setPen(QColor(0, 0, 0));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.setPen(QColor(110, 150, 190));
    p.drawLine(1, 1, w - 3, 1);
    p.drawLine(1, 1, 1, h - 3);
    p.setPen(QColor(0, 20, 40));
    p.drawLine(1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, 1, w - 2, h - 2);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// The desktop icon at `size` pixels: the pixel icons where there is one,
// else the vector safe with a small margin, as icon themes leave it.
QImage drawDesktopIcon(int size)
{
    if (size == 16)
        return drawIcon16();
    if (size == 32)
        return drawIcon32();
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    const double margin = size / 32.0;
    drawSafeMark(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    p.end();
    return image;
}

bool save(const QImage& image, const QDir& folder, const QString& name)
{
    if (const QString sub = QFileInfo(name).path(); sub != QStringLiteral(".") && !folder.mkpath(sub)) {
        std::cerr << "draw-artwork: cannot create " << folder.filePath(sub).toStdString() << '\n';
        return false;
    }
    const QString path = folder.filePath(name);
    if (!image.save(path, "PNG")) {
        std::cerr << "draw-artwork: cannot write " << path.toStdString() << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown: draw without a display unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool icons = argc == 4 && std::string_view(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::cerr << "usage: draw-artwork [--icons NAME] OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[argc - 1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::cerr << "draw-artwork: cannot create " << folder.path().toStdString() << '\n';
        return 1;
    }
    if (icons) {
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QString name = QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(QString::fromLocal8Bit(argv[2]));
            if (!save(drawDesktopIcon(size), folder, name))
                return 1;
        }
        return 0;
    }
    const bool ok = save(drawSplash(), folder, "splash.png") && save(drawLogoVantrel(), folder, "logo_vantrel.png")
                 && save(drawLogoMaveron(), folder, "logo_maveron.png") && save(drawIcon16(), folder, "vantrel_16.png")
                 && save(drawIcon32(), folder, "vantrel_32.png") && save(drawReboot32(), folder, "reboot_32.png");
    return ok ? 0 : 1;
}
