// A dialog's slider and up-down control reach its WindowProc as WM_HSCROLL and WM_NOTIFY.

#include "CDialog.h"
#include "TestSupport.h"
#include "UpDownControl.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Control ids that also arrive as idFrom, as lParam of WM_HSCROLL and as wParam of WM_NOTIFY.
constexpr int SliderId = 300;
constexpr int SpinId = 400;

const DialogTemplate ScrollTemplate{
    901,
    "Scroll",
    120,
    40,
    DialogStyle::Caption,
    "MS Sans Serif",
    8,
    {
        {SliderId, ControlKind::Slider, {5, 5, 80, 11}, "", ControlStyle::TabStop},
        {SpinId, ControlKind::Spin, {5, 20, 30, 11}, "", 0},
    },
};

// One WM_HSCROLL as the dialog received it. Reading the slider inside the handler shows whether it
// had already moved when the message was sent.
struct Scroll {
    unsigned code;
    unsigned position;
    LPARAM source;
    int sliderValue; // where the slider stood when the message arrived
    bool operator==(const Scroll&) const = default;
};

// One WM_NOTIFY from the up-down control: the sender id and code from the header, the proposed
// delta, and wParam.
struct Step {
    UINT_PTR idFrom;
    UINT code;
    int delta;
    WPARAM wParam;
    bool operator==(const Step&) const = default;
};

class ScrollDialog : public CDialog {
public:
    ScrollDialog() : CDialog(ScrollTemplate) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL)
            scrolls.push_back({LOWORD(wParam), HIWORD(wParam), lParam, Slider()->sliderPosition()});
        if (message == WM_NOTIFY) {
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            steps.push_back({change->hdr.idFrom, change->hdr.code, change->iDelta, wParam});
            // Returning 1 consumes the notification here, so the base WindowProc never sees it.
            return 1;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

    QSlider* Slider() const { return GetDlgItemAs<QSlider>(SliderId); }
    QToolButton* Arrow(int index) const
    {
        // The up-down control's arrows are its QToolButton children; in the arrow test, index 1
        // proposes -1 and index 0 proposes +1.
        return GetDlgItemAs<UpDownControl>(SpinId)->findChildren<QToolButton*>().at(index);
    }

    std::vector<Scroll> scrolls;
    std::vector<Step> steps;
};

TEST(ControlNotifications, KeysOnASliderArriveWithTheSliderAlreadyMoved)
{
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QSlider* slider = dialog.Slider();
    slider->setValue(50);
    EXPECT_TRUE(dialog.scrolls.empty()) << "a move made by the program is not announced";

    // Starting at 50, each key moves the slider: Right gives 51 and Left 50, PageUp adds a page of
    // 10 for 60 and PageDown returns to 50, End jumps to 100 and Home to 0. The codes follow
    // trackbar naming, so PageUp reports TB_PAGEDOWN.
    const struct {
        Qt::Key key;
        Scroll expected;
    } cases[] = {
        {Qt::Key_Right, {TB_LINEDOWN, 51, SliderId, 51}},  {Qt::Key_Left, {TB_LINEUP, 50, SliderId, 50}},
        {Qt::Key_PageUp, {TB_PAGEDOWN, 60, SliderId, 60}}, {Qt::Key_PageDown, {TB_PAGEUP, 50, SliderId, 50}},
        {Qt::Key_End, {TB_BOTTOM, 100, SliderId, 100}},    {Qt::Key_Home, {TB_TOP, 0, SliderId, 0}},
    };
    for (const auto& c : cases) {
        dialog.scrolls.clear();
        QTest::keyClick(slider, c.key);
        // Exactly one message arrives per key, and its recorded slider value equals the new
        // position, so the move came first.
        ASSERT_EQ(dialog.scrolls.size(), 1u) << c.key;
        EXPECT_EQ(dialog.scrolls[0], c.expected) << c.key;
        EXPECT_EQ(slider->value(), static_cast<int>(c.expected.position));
    }
}

TEST(ControlNotifications, DraggingTracksAndReleasingGivesTheThumbPosition)
{
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QSlider* slider = dialog.Slider();
    // While the slider is held down, each position change reports TB_THUMBTRACK; releasing it
    // reports TB_THUMBPOSITION with the place where the thumb stopped.
    slider->setSliderDown(true);
    slider->setSliderPosition(30);
    slider->setSliderPosition(70);
    slider->setSliderDown(false);
    const std::vector<Scroll> expected{{TB_THUMBTRACK, 30, SliderId, 30},
                                       {TB_THUMBTRACK, 70, SliderId, 70},
                                       {TB_THUMBPOSITION, 70, SliderId, 70}};
    EXPECT_EQ(dialog.scrolls, expected);
}

TEST(ControlNotifications, TheUpDownArrowsProposeStepsAsItsDefaultRangeDoes)
{
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // Arrow 1 is clicked first, so its -1 step is first in the list.
    QTest::mouseClick(dialog.Arrow(1), Qt::LeftButton);
    QTest::mouseClick(dialog.Arrow(0), Qt::LeftButton);
    const std::vector<Step> expected{{SpinId, UDN_DELTAPOS, -1, SpinId}, {SpinId, UDN_DELTAPOS, 1, SpinId}};
    EXPECT_EQ(dialog.steps, expected);
    // The up-down control reports only through WM_NOTIFY; no WM_HSCROLL arrives from it.
    EXPECT_TRUE(dialog.scrolls.empty());
}

} // namespace
