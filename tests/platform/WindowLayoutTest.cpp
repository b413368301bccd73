/*
 * Tests MCWindowLayout. At a registered client size it records each control's rectangle together
 * with an anchor mask. On Realign it places the control from that record by how far the client
 * area has grown, so repeated resizes cannot drift. It also writes only the limits that have been
 * set into a MINMAXINFO.
 */
#include "MCWindowLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A control at (10, 20) sized 30 x 40 in a 200 x 100 client area that grows by 50 x 30.
struct AnchorCase {
    unsigned mask;
    QRect expected;
};

TEST(WindowLayout, EachMaskMovesOrStretchesByItsEdges)
{
    // In these cases, bits 1 and 4 together stretch the width and bit 4 alone moves the control
    // right, by the growth of 50; bits 2 and 8 together stretch the height and bit 8 alone moves
    // it down by 30. For example, mask 13 (1|4|8) gives width 30+50=80 and y 20+30=50.
    const QRect start(10, 20, 30, 40);
    const AnchorCase cases[] = {
        {0, QRect(10, 20, 30, 40)},  {1 | 2, QRect(10, 20, 30, 40)}, {15, QRect(10, 20, 80, 70)},
        {13, QRect(10, 50, 80, 40)}, {12, QRect(60, 50, 30, 40)},    {8, QRect(10, 50, 30, 40)},
        {5, QRect(10, 20, 80, 40)},  {4, QRect(60, 20, 30, 40)},     {2 | 8, QRect(10, 20, 30, 70)},
    };
    for (const AnchorCase& c : cases)
        EXPECT_EQ(MCWindowLayout::Anchored(start, c.mask, QPoint(200, 100), QPoint(250, 130)), c.expected)
            << "mask " << c.mask;
}

TEST(WindowLayout, RealignWorksFromTheRegisteredRectanglesAndReRegisteringReplaces)
{
    QWidget window;
    window.resize(200, 100);
    auto* body = new QWidget(&window);
    auto* button = new QWidget(&window);
    body->setGeometry(5, 5, 190, 60);
    button->setGeometry(150, 70, 40, 20);

    MCWindowLayout layout;
    layout.SetClientSize(200, 100);
    ASSERT_TRUE(layout.AddToLayout(body, 15));
    ASSERT_TRUE(layout.AddToLayout(button, 12));
    EXPECT_FALSE(layout.AddToLayout(nullptr, 15));

    // Growth here is 60 by 60. The body, with mask 15, becomes 190+60 by 60+60; the button, with
    // mask 12, moves to (150+60, 70+60).
    layout.Realign(260, 160);
    EXPECT_EQ(body->geometry(), QRect(5, 5, 250, 120));
    EXPECT_EQ(button->geometry(), QRect(210, 130, 40, 20));
    // Back to the first size: no drift from repeated resizes.
    layout.Realign(300, 120);
    layout.Realign(200, 100);
    EXPECT_EQ(body->geometry(), QRect(5, 5, 190, 60));
    EXPECT_EQ(button->geometry(), QRect(150, 70, 40, 20));

    // Registering again at a new client size replaces the entry instead of adding one.
    body->setGeometry(5, 5, 190, 30);
    layout.SetClientSize(200, 100);
    layout.AddToLayout(body, 15);
    EXPECT_EQ(layout.Count(), 2);
    // The replacing entry recorded height 30 at 200 by 100, so 50 more client height gives 80.
    layout.Realign(200, 150);
    EXPECT_EQ(body->geometry(), QRect(5, 5, 190, 80));
}

TEST(WindowLayout, ConstraintsFillOnlyTheLimitsThatAreSet)
{
    MCWindowLayout layout;
    MINMAXINFO info{{1, 2}, {3000, 4000}};
    layout.ApplyConstraints(&info);
    EXPECT_EQ(info.ptMinTrackSize.x, 1);
    EXPECT_EQ(info.ptMaxTrackSize.y, 4000);

    // Only the limits that are set are written; no maximum width is set, so 3000 survives the
    // second call.
    layout.SetMinWidth(300);
    layout.SetMinHeight(200);
    layout.SetMaxHeight(700);
    layout.ApplyConstraints(&info);
    EXPECT_EQ(info.ptMinTrackSize.x, 300);
    EXPECT_EQ(info.ptMinTrackSize.y, 200);
    EXPECT_EQ(info.ptMaxTrackSize.x, 3000);
    EXPECT_EQ(info.ptMaxTrackSize.y, 700);
}

} // namespace
