/*
 * Checks the resources loaded by id: bitmap sizes, the magenta mask behind the button images, the
 * icon, the hand cursor, the sending animation and the string table. An id with no resource gives
 * a null bitmap or icon, a failed animation Open, or an empty string.
 */
#include "Resources.h"

#include "AnimationControl.h"
#include "ResourceIds.h"
#include "StringTable.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct BitmapCase {
    int id;
    QSize size;
};

TEST(Resources, EveryBitmapHasItsStatedSize)
{
    // Sizes are width by height in pixels. The bars and caps share a height of 13, so they can be
    // drawn side by side.
    const BitmapCase cases[] = {
        {IDB_ADDRESS_BAR, {144, 13}},     {IDB_ATTACH_BAR_CLOSED, {130, 13}},
        {IDB_MESSAGE_BAR, {144, 13}},     {IDB_VOICE_BAR_CLOSED, {130, 13}},
        {IDB_PICTURE, {54, 50}},          {IDB_BUTTON_IMAGES, {160, 16}},
        {IDB_ATTACH_BAR_OPEN, {130, 13}}, {IDB_VOICE_BAR_OPEN, {130, 13}},
        {IDB_LEFT_CAP, {12, 13}},         {IDB_RIGHT_CAP, {12, 13}},
    };
    for (const BitmapCase& c : cases)
        EXPECT_EQ(LoadBitmap(c.id).size(), c.size) << c.id;
    // Id 999 has no bitmap, so a null pixmap is returned instead of an error.
    EXPECT_TRUE(LoadBitmap(999).isNull());
}

TEST(Resources, ButtonImagesStandOnAMagentaMask)
{
    // The strip holds one 16-pixel-wide slot per button image, with image i starting at column
    // i*16.
    const QImage images = LoadBitmap(IDB_BUTTON_IMAGES).toImage();
    for (int i = 0; i < ButtonImageCount; ++i) {
        // Each slot's top-left pixel must be the mask colour, and its centre pixel, at x = i*16 +
        // 8 and y = 8, must not be. This shows every slot holds a drawn image on the mask.
        EXPECT_EQ(images.pixelColor(i * 16, 0), QColor(255, 0, 255)) << "corner of image " << i;
        EXPECT_NE(images.pixelColor(i * 16 + 8, 8), QColor(255, 0, 255)) << "centre of image " << i;
    }
}

TEST(Resources, IconCursorAndAnimation)
{
    EXPECT_FALSE(LoadIcon(IDI_ZUPEMAIL).isNull());
    EXPECT_TRUE(LoadIcon(1).isNull());
    // IDC_HAND maps to Qt's pointing-hand cursor shape.
    EXPECT_EQ(LoadCursor(IDC_HAND).shape(), Qt::PointingHandCursor);

    AnimationControl animation;
    // The animation must have at least two frames to animate. Stop both ends playing and returns
    // to frame 0. Id 1 does not open.
    ASSERT_TRUE(animation.Open(IDR_SENDING_ANIMATION));
    EXPECT_GE(animation.FrameCount(), 2);
    animation.Play();
    EXPECT_TRUE(animation.IsPlaying());
    animation.Stop();
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_EQ(animation.CurrentFrame(), 0);
    EXPECT_FALSE(animation.Open(1));
}

TEST(StringTable, TextsAsTheUserSeesThem)
{
    // Each pair is a string id and the exact text expected. Id 110's text contains a literal
    // backslash.
    const std::pair<int, const char*> cases[] = {
        {102, "Play"},
        {103, "Record"},
        {104, "Stop"},
        {105, "Move Step"},
        {107, "Delete"},
        {110, "Move\\Remove From List"},
        {111, "Invalid Address"},
        {112, "Invalid Email"},
        {113, "Another audio application is recording. Stop working with this other application and begin "
              "recording again."},
        {114, "Another Recording Application"},
        {115, "Another Playing Application"},
        {116,
         "Another audio application is playing. Stop working with this other application and begin playing "
         "again."},
        {117, "Your Email address is invalid. Please check your Email address through the ZUP menu, "
              "'View/Change my Details'"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(LoadString(id), text) << id;
    // An id with no string gives an empty string instead of failing.
    EXPECT_EQ(LoadString(106), "");
}

} // namespace
