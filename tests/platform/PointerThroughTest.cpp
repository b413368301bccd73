// A static or picture control without the Notify style lets the pointer through to its dialog,
// as a Windows static control is transparent to hit-testing. The pointer here goes through Qt's
// own dispatch (the window's hit-testing picks the child), never straight to the dialog.

#include "CDialog.h"
#include "TestSupport.h"

#include <QDialog>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Each control id is used both in the template and in the test case that targets that control.
enum : int { IdText = 10, IdPicture = 11, IdFrame = 12, IdGroup = 13, IdNotifyText = 14, IdEdit = 15 };

// IdNotifyText is the only control with the Notify style. It is shaped like the plain text
// control, so the style alone decides the outcome. The edit box stands for a control that takes
// the pointer by its kind.
const DialogTemplate PointerTemplate{
    902,
    "Pointer",
    160,
    100,
    DialogStyle::Caption | DialogStyle::SysMenu,
    "MS Sans Serif",
    8,
    {
        {IdText, ControlKind::Static, {5, 5, 60, 10}, "Text"},
        {IdPicture, ControlKind::Bitmap, {80, 5, 40, 12}},
        {IdFrame, ControlKind::Frame, {5, 20, 60, 8}},
        {IdGroup, ControlKind::GroupBox, {80, 20, 60, 30}, "Group"},
        {IdNotifyText, ControlKind::Static, {5, 55, 60, 10}, "Notify", ControlStyle::Notify},
        {IdEdit, ControlKind::Edit, {80, 55, 60, 12}, "", ControlStyle::TabStop | ControlStyle::Border},
    },
};

// Records mouse moves, presses and releases as they reach the dialog's own WindowProc. It then
// hands every message on to CDialog::WindowProc, so the dialog's normal handling still runs.
class PointerDialog : public CDialog {
public:
    PointerDialog() : CDialog(PointerTemplate) {}
    struct Seen {
        UINT message;
        QPoint point;
    };
    // Messages are kept in arrival order, and the test compares them as an exact sequence.
    std::vector<Seen> seen;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // GET_X_LPARAM and GET_Y_LPARAM take the signed x and y packed into lParam.
        if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            seen.push_back({message, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))});
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

struct PointerCase {
    const char* name;
    int id;
    bool reachesDialog;
};

class PointerThrough : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerThrough, MovesPressesAndReleasesOverAControlReachTheDialogUnlessItNotifies)
{
    const PointerCase c = GetParam();
    PointerDialog dialog;
    // Create builds the widget. It is shown and its window awaited as exposed, so the synthetic
    // mouse events go through the real window's hit-testing.
    ASSERT_TRUE(dialog.Create());
    dialog.GetWidget()->show();
    QWindow* window = dialog.GetWidget()->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The window's client area is the dialog's own coordinate space.
    const QPoint at = dialog.GetDlgItem(c.id)->geometry().center();
    // A move followed by a click yields a move, a press and a release, in that order.
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // The events are processed before seen is read. Without this, the list could still be empty.
    zuptest::PumpEvents();

    std::vector<UINT> messages;
    for (const auto& seen : dialog.seen) {
        messages.push_back(seen.message);
        // Every recorded point must equal the centre used. This shows the coordinates arrive in
        // the dialog's client space, not the control's own.
        EXPECT_EQ(seen.point, at);
    }
    const std::vector<UINT> all{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    // A pass-through control must deliver all three messages, the move included. A control that
    // takes the pointer must deliver none.
    if (c.reachesDialog)
        EXPECT_EQ(messages, all) << "a move without a button too";
    else
        EXPECT_TRUE(messages.empty()) << "the control takes the pointer itself";
}

// The lambda turns each case's name into the test name's suffix, for example
// ControlKinds/PointerThrough.MovesPressesAndReleasesOverAControlReachTheDialogUnlessItNotifies/Text.
INSTANTIATE_TEST_SUITE_P(
    ControlKinds, PointerThrough,
    ::testing::Values(PointerCase{"Text", IdText, true}, PointerCase{"Picture", IdPicture, true},
                      PointerCase{"Frame", IdFrame, true}, PointerCase{"GroupBox", IdGroup, true},
                      PointerCase{"NotifyingText", IdNotifyText, false}, PointerCase{"Edit", IdEdit, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
