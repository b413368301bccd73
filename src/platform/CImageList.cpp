/*
 * Cuts a bitmap into equal-width QImages after turning every pixel of the mask colour transparent.
 * The accessors then read that vector and give a null image or pixmap for an index out of range.
 */
#include "CImageList.h"

#include "Resources.h"

bool CImageList::Create(const QImage& bitmap, int imageWidth, int, QRgb maskColour)
{
    // Cleared first, so a failed Create leaves an empty list, not the images of an earlier call.
    m_images.clear();
    if (bitmap.isNull() || imageWidth <= 0 || imageWidth > bitmap.width())
        return false;
    QImage source = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = qRgb(qRed(maskColour), qGreen(maskColour), qBlue(maskColour));
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            if ((line[x] | 0xFF000000u) == mask)
                line[x] = qRgba(0, 0, 0, 0);
    }
    // Columns left over that are narrower than imageWidth are dropped: a 100-pixel bitmap with
    // width 16 gives 6 images and loses its last 4 columns.
    for (int x = 0; x + imageWidth <= source.width(); x += imageWidth)
        m_images.push_back(source.copy(x, 0, imageWidth, source.height()));
    return true;
}

bool CImageList::Create(int bitmapId, int imageWidth, int growBy, QRgb maskColour)
{
    return Create(LoadBitmapImage(bitmapId), imageWidth, growBy, maskColour);
}

QSize CImageList::ImageSize() const
{
    return m_images.empty() ? QSize() : m_images.front().size();
}

QImage CImageList::Image(int index) const
{
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<std::size_t>(index)] : QImage();
}

QPixmap CImageList::Pixmap(int index) const
{
    const QImage image = Image(index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}
