// Draws the plug-in's pictures into src/res/images. Run it after changing the artwork:
//   cmake --build build --target zup_make_artwork && build/bin/zup_make_artwork src/res/images
// Transparent areas of bitmaps are magenta (255, 0, 255), the mask colour the plug-in uses.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {
const QColor Mask(255, 0, 255);
const QColor Navy(16, 42, 92);
const QColor Steel(70, 110, 170);
const QColor Paper(250, 250, 246);

// Makes an ARGB32 image filled with one colour: Mask for bitmaps, transparent for the icons and
// the animation.
QImage Canvas(int width, int height, const QColor& fill)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// A failed save is reported on stderr and drawing goes on; main still returns 0.
void Save(const QImage& image, const QString& path)
{
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// 9 bold pixels fit the 13-pixel height of a bar.
QFont BarFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    return font;
}

// A section bar: a navy-to-steel gradient with an optional disclosure triangle (open points
// down) and a title. The caps round off its two ends.
QImage Bar(int width, const QString& title, int disclosure)
{
    QImage image = Canvas(width, 13, Mask);
    QPainter p(&image);
    // The gradient runs left to right over the full width and fills the whole image, so no mask
    // shows in a bar.
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, Navy);
    gradient.setColorAt(1, Steel);
    p.fillRect(image.rect(), gradient);
    int x = 4;
    // A disclosure above 0 draws a triangle pointing down, below 0 one pointing right, and 0 none.
    // With a triangle, the title moves from x 4 to x 13 to clear it.
    if (disclosure != 0) {
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        const QPolygon triangle = disclosure > 0 ? QPolygon({QPoint(4, 4), QPoint(10, 4), QPoint(7, 8)})
                                                 : QPolygon({QPoint(5, 3), QPoint(9, 6), QPoint(5, 9)});
        p.drawPolygon(triangle);
        x = 13;
    }
    p.setPen(Qt::white);
    p.setFont(BarFont());
    // The title box leaves 4 pixels at the right and centres the text in the 13-pixel height.
    p.drawText(QRect(x, 0, width - x - 4, 13), Qt::AlignLeft | Qt::AlignVCenter, title);
    return image;
}

// The rounded ends of a bar, in the bar's end colours; the mask shows through the corners.
QImage Cap(bool right)
{
    QImage image = Canvas(12, 13, Mask);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(right ? Steel : Navy);
    // Two fills, not one path: overlapping subpaths of a path would leave a hole.
    p.drawRoundedRect(QRectF(0, 0, 12, 13), 5, 5);
    // The square half covers the rounded corners on the side that joins the bar: the left half for
    // the right cap, the right half for the left cap. The outer corners stay magenta. No
    // antialiasing is turned on here, so each pixel is either the cap colour or exactly the mask.
    p.drawRect(right ? QRectF(0, 0, 6, 13) : QRectF(6, 0, 6, 13));
    return image;
}

void Envelope(QPainter& p, const QRectF& r, const QColor& paper, const QColor& line)
{
    // The line and corners scale with the width: a 40-pixel envelope gets a 2.5-pixel pen and
    // corners of 40/14; below 16 pixels wide the pen stays at 1.
    p.setPen(QPen(line, std::max(1.0, r.width() / 16)));
    p.setBrush(paper);
    p.drawRoundedRect(r, r.width() / 14, r.width() / 14);
    QPainterPath flap;
    flap.moveTo(r.left() + 1, r.top() + 1);
    // The flap is an open V from near the top corners down to 58% of the height, drawn without
    // fill so the body shows through.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - 1, r.top() + 1);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

QImage Picture()
{
    QImage image = Canvas(54, 50, QColor(232, 238, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Envelope(p, QRectF(5, 14, 40, 28), Paper, Navy);
    // A sound wave: the message may speak.
    p.setPen(QPen(QColor(200, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    // Every arc is centred at (39, 13): for each i the box starts at 34 − 5i, 8 − 5i and is 10 +
    // 10i wide, giving radii 5, 10 and 15. Angles are in sixteenths of a degree, so each arc runs
    // from 20° to 70°, up and to the right.
    for (int i = 0; i < 3; ++i)
        p.drawArc(QRectF(34 - i * 5, 2 - i * 5 + 6, 10 + i * 10, 10 + i * 10), 20 * 16, 50 * 16);
    return image;
}

void ButtonImage(QPainter& p, int index)
{
    // Each button takes a 16-pixel slot in the strip. Even indices get the enabled look and odd
    // ones the grey disabled look, except the arrow pair, which differs by direction.
    const int x = index * 16;
    const bool enabled = index % 2 == 0;
    const QColor grey(150, 150, 150);
    // Save and restore undo the translation and pen, so the next button starts from the origin
    // again.
    p.save();
    p.translate(x, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (index / 2) {
    case 0: // delete
        p.setPen(QPen(enabled ? QColor(190, 30, 30) : grey, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case 1: { // arrows: out of the source list (2), back into it (3)
        const bool out = index == 2;
        p.setBrush(QColor(30, 80, 170));
        QPolygonF arrow = out ? QPolygonF({QPointF(3, 6), QPointF(8, 6), QPointF(8, 2.5), QPointF(13.5, 8),
                                           QPointF(8, 13.5), QPointF(8, 10), QPointF(3, 10)})
                              : QPolygonF({QPointF(13, 6), QPointF(8, 6), QPointF(8, 2.5), QPointF(2.5, 8),
                                           QPointF(8, 13.5), QPointF(8, 10), QPointF(13, 10)});
        p.drawPolygon(arrow);
        break;
    }
    case 2: // play
        p.setBrush(enabled ? QColor(30, 140, 60) : grey);
        p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 8), QPointF(4, 13.5)}));
        break;
    case 3: // stop
        p.setBrush(enabled ? QColor(40, 40, 40) : grey);
        p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
        break;
    case 4: // record
        p.setBrush(enabled ? QColor(210, 30, 30) : grey);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    }
    p.restore();
}

QImage ButtonImages()
{
    // Ten 16-pixel buttons make the 160-pixel strip: delete, arrows, play, stop and record, two of
    // each.
    QImage image = Canvas(160, 16, Mask);
    QPainter p(&image);
    for (int i = 0; i < 10; ++i)
        ButtonImage(p, i);
    return image;
}

QImage Icon(int size)
{
    QImage image = Canvas(size, size, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are drawn on a 16-unit grid scaled by m, so the 16, 32 and 48 pixel icons share one
    // shape; at 32, m is 2.
    const double m = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawRoundedRect(QRectF(0, 0, size, size), 3 * m, 3 * m);
    Envelope(p, QRectF(2.5 * m, 4 * m, 11 * m, 8 * m), Paper, Navy);
    return image;
}

// A ring of eight dots with a bright one going round: the message is on its way.
QImage Animation()
{
    constexpr int side = 32;
    constexpr int frames = 8;
    QImage image = Canvas(side * frames, side, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int frame = 0; frame < frames; ++frame) {
        for (int dot = 0; dot < frames; ++dot) {
            // Dot 0 sits at the top, and because y grows downward the dots go clockwise, 45° apart
            // on a circle of radius 11 around the frame's centre.
            const double angle = 2 * M_PI * dot / frames - M_PI / 2;
            // Age counts how many frames ago the bright dot passed this dot: the dot whose index
            // equals the frame is 0 and the one before it is 1. Alpha falls by 0.18 per frame of
            // age, for example 0.82 at 1, and never goes below 0.15, which holds from age 5 on.
            const int age = (frame - dot + frames) % frames;
            QColor colour = Navy;
            colour.setAlphaF(std::max(0.15, 1.0 - age * 0.18));
            p.setBrush(colour);
            // The current dot is also larger, 3.4 against 2.6.
            const double radius = age == 0 ? 3.4 : 2.6;
            p.drawEllipse(QPointF(frame * side + 16 + 11 * std::cos(angle), 16 + 11 * std::sin(angle)),
                          radius, radius);
        }
    }
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    // The application object comes first because Qt needs it before fonts and text can be used.
    QApplication app(argc, argv);
    // Without exactly one output folder, the tool prints its usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates each subfolder and any missing parent, and succeeds if the folder already
    // exists.
    for (const char* folder : {"bitmaps", "icons", "animations"})
        out.mkpath(QLatin1String(folder));
    // Bitmaps are named only by number, for example bitmaps/131.png.
    const auto bitmap = [&](int id) { return out.filePath(QStringLiteral("bitmaps/%1.png").arg(id)); };
    Save(Bar(144, QStringLiteral("Address"), 0), bitmap(131));
    Save(Bar(144, QStringLiteral("Message"), 0), bitmap(133));
    // The same title is drawn with both disclosure states: -1 pointing right, 1 pointing down.
    Save(Bar(130, QStringLiteral("Voice Message"), -1), bitmap(134));
    Save(Bar(130, QStringLiteral("Voice Message"), 1), bitmap(152));
    Save(Bar(130, QStringLiteral("File Attachment"), -1), bitmap(132));
    Save(Bar(130, QStringLiteral("File Attachment"), 1), bitmap(151));
    Save(Cap(false), bitmap(153));
    Save(Cap(true), bitmap(154));
    Save(Picture(), bitmap(135));
    Save(ButtonImages(), bitmap(147));
    // One icon per size, named icons/128-16.png and so on.
    for (const int size : {16, 32, 48})
        Save(Icon(size), out.filePath(QStringLiteral("icons/128-%1.png").arg(size)));
    Save(Animation(), out.filePath(QStringLiteral("animations/145.png")));
    return 0;
}
