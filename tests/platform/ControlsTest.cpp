/*
 * Tests the image list and the picture, coloured label and picture button that show its images.
 * CImageList::Create cuts a bitmap, given directly or by resource id, into images of one width and
 * makes the mask colour transparent. The widgets then take a list and an index and draw that
 * image.
 */
#include "BCBitmapButton.h"
#include "BCColorStatic.h"
#include "BCStaticBitmap.h"
#include "CImageList.h"
#include "ResourceIds.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The mask colour as an RGB value without alpha, the same colour that fills the test bitmap.
constexpr QRgb Magenta = 0xFF00FF;

TEST(ImageList, CutsTheBitmapIntoImagesWithTheMaskTransparent)
{
    // An 8-by-2 bitmap cut 4 pixels wide gives two images, and pixel (6,0) lands in the second
    // image at x 2.
    QImage bitmap(8, 2, QImage::Format_RGB32);
    bitmap.fill(QColor(255, 0, 255));
    bitmap.setPixelColor(1, 1, Qt::red);
    bitmap.setPixelColor(6, 0, Qt::blue);

    CImageList list;
    ASSERT_TRUE(list.Create(bitmap, 4, 1, Magenta));
    ASSERT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(list.ImageSize(), QSize(4, 2));
    const QImage first = list.Image(0);
    // Mask-coloured pixels become fully transparent, while the other pixels keep their colours.
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(first.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(list.Image(1).pixelColor(2, 0), QColor(Qt::blue));
    // Indexes past the end or below zero give a null image instead of failing.
    EXPECT_TRUE(list.Image(2).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
}

TEST(ImageList, RefusesWhatCannotBeCut)
{
    CImageList list;
    EXPECT_FALSE(list.Create(QImage(), 16, 1, Magenta));
    // A width of 9 cannot be cut from 8 pixels, and 999 names no resource; after these refusals
    // the list still holds no images.
    EXPECT_FALSE(list.Create(QImage(8, 8, QImage::Format_RGB32), 9, 1, Magenta));
    EXPECT_FALSE(list.Create(999, 16, 1, Magenta));
    EXPECT_EQ(list.GetImageCount(), 0);
}

TEST(ImageList, TheButtonPicturesAreTenSquares)
{
    CImageList list;
    ASSERT_TRUE(list.Create(IDB_BUTTON_IMAGES, 16, 1, Magenta));
    EXPECT_EQ(list.GetImageCount(), ButtonImageCount);
    EXPECT_EQ(list.ImageSize(), QSize(16, 16));
}

TEST(StaticBitmap, AFixedBitmapSizesTheControlAndAListIsShownUnowned)
{
    QWidget window;
    BCStaticBitmap picture(&window);
    picture.setGeometry(0, 0, 300, 40);
    QPixmap bitmap(30, 13);
    bitmap.fill(Qt::blue);
    // Setting a fixed bitmap resizes the picture to 30 by 13, replacing the 300 by 40 set before.
    picture.SetBitmap(bitmap);
    EXPECT_EQ(picture.size(), QSize(30, 13));

    CImageList list;
    ASSERT_TRUE(list.Create(IDB_VOICE_BAR_OPEN, 130, 1, Magenta));
    // The picture keeps the list's address, and the list stays owned by the test.
    picture.SetImageList(&list);
    EXPECT_EQ(picture.GetImageList(), &list);
    const QImage shown = picture.grab().toImage();
    EXPECT_EQ(shown.pixelColor(20, 6), list.Image(0).pixelColor(20, 6)) << "image 0 at the top-left corner";
}

TEST(ColorStatic, TakesTheColoursItIsGiven)
{
    BCColorStatic label;
    label.setText("To:");
    label.resize(40, 16);
    label.SetColor(Qt::white, QColor(0, 0, 128));
    EXPECT_EQ(label.TextColor(), QColor(Qt::white));
    EXPECT_EQ(label.BackgroundColor(), QColor(0, 0, 128));
    // Pixel (1,1) shows the given background, not a default one.
    EXPECT_EQ(label.grab().toImage().pixelColor(1, 1), QColor(0, 0, 128));
}

TEST(BitmapButton, ShowsTheChosenImageAndFitsIt)
{
    CImageList list;
    ASSERT_TRUE(list.Create(IDB_BUTTON_IMAGES, 16, 1, Magenta));
    BCBitmapButton button;
    button.resize(100, 100);
    button.SetImageList(0, &list, ImagePlay, 1);
    // SizeToFit shrinks the 100-pixel button to at least the 16-pixel icon and less than 40
    // pixels.
    button.SizeToFit();
    EXPECT_EQ(button.GetImageIndex(), ImagePlay);
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_LT(button.width(), 40);
    EXPECT_GE(button.width(), 16);
}

} // namespace
