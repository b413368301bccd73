#pragma once
// A row of equal-width pictures cut from one bitmap; pixels of the mask colour are transparent.
// The images are kept as QImage, so a list can be made before the application runs.

#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <vector>

class CImageList {
public:
    // Cuts the bitmap into images of imageWidth; false for an empty bitmap or a width that does
    // not fit it. growBy is kept for the callers' sake; the list never grows here.
    bool Create(const QImage& bitmap, int imageWidth, int growBy, QRgb maskColour);
    bool Create(int bitmapId, int imageWidth, int growBy, QRgb maskColour);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const;
    // The image with its mask applied; null for an index out of range.
    QImage Image(int index) const;
    QPixmap Pixmap(int index) const;

private:
    std::vector<QImage> m_images;
};
