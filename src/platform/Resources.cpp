/*
 * Turns resource numbers into paths in the compiled-in Qt resources and loads them; a missing file
 * gives a null pixmap or image, an empty icon or no frames.
 */
#include "Resources.h"

#include <QString>

namespace {
constexpr int HandCursorId = 144;

QString ResourcePath(const char* folder, int id)
{
    return QStringLiteral(":/zupemail/%1/%2.png").arg(QLatin1String(folder)).arg(id);
}
} // namespace

QPixmap LoadBitmap(int id)
{
    return QPixmap(ResourcePath("bitmaps", id));
}

QImage LoadBitmapImage(int id)
{
    return QImage(ResourcePath("bitmaps", id));
}

QIcon LoadIcon(int id)
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        const QString path = QStringLiteral(":/zupemail/icons/%1-%2.png").arg(id).arg(size);
        const QPixmap pixmap(path);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

QCursor LoadCursor(int id)
{
    // Every other id gets the default arrow cursor.
    return id == HandCursorId ? QCursor(Qt::PointingHandCursor) : QCursor();
}

std::vector<QPixmap> LoadAnimationFrames(int id)
{
    const QPixmap strip(ResourcePath("animations", id));
    std::vector<QPixmap> frames;
    // The strip's height is the frame side, e.g. a 16-high, 50-wide strip gives frames at x 0, 16
    // and 32 and drops the 2 leftover columns; a null strip has height 0 and gives none.
    const int side = strip.height();
    if (side <= 0)
        return frames;
    for (int x = 0; x + side <= strip.width(); x += side)
        frames.push_back(strip.copy(x, 0, side, side));
    return frames;
}
