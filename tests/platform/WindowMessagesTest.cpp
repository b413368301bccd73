/*
 * Tests the window-message layer of CWnd: handles, queued posts, immediate sends, timers and
 * teardown. Posted messages wait in a queue drained by the Qt event loop, in posting order even
 * across threads, while SendMessage calls WindowProc at once and returns its result. Destroyed
 * windows stop receiving, and their handles are not given to new windows. A window that defers its
 * own deletion is deleted when the loop comes round, unless it is deleted first.
 */
#include "CWnd.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_PROBE = WM_USER + 50;

// Records what it receives and answers a sent message with twice its wParam.
class RecordingWindow : public zuptest::MessageRecorder {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        MessageRecorder::WindowProc(message, wParam, lParam);
        // The doubled wParam lets SendMessage's return value be checked: 21 comes back as 42.
        return static_cast<LRESULT>(wParam) * 2;
    }
};

TEST(WindowMessages, PostedMessagesArriveInPostingOrderAfterTheHandlerReturns)
{
    RecordingWindow window;
    // The window posts itself a follow-up from inside a handler, as the delivery code does.
    window.OnMessage([&](const zuptest::MessageRecorder::Message& message) {
        // The follow-up is posted while message 1 is being handled, so it lands behind 2 and 3,
        // which are already queued, and arrives fourth.
        if (message.message == WM_PROBE && message.wParam == 1)
            PostMessage(window.GetSafeHwnd(), WM_PROBE, 100, 0);
    });
    for (WPARAM i = 1; i <= 3; ++i)
        ASSERT_TRUE(PostMessage(window.GetSafeHwnd(), WM_PROBE, i, static_cast<LPARAM>(-i)));
    EXPECT_TRUE(window.Messages().empty()) << "posting never runs the handler at once";
    zuptest::PumpEvents();
    const std::vector<zuptest::MessageRecorder::Message> expected{
        {WM_PROBE, 1, -1}, {WM_PROBE, 2, -2}, {WM_PROBE, 3, -3}, {WM_PROBE, 100, 0}};
    EXPECT_EQ(window.Messages(), expected);
}

TEST(WindowMessages, SendMessageRunsTheHandlerAtOnce)
{
    RecordingWindow window;
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_PROBE, 21, 0), 42);
    ASSERT_EQ(window.Messages().size(), 1u);
}

TEST(WindowMessages, MessagesToADestroyedWindowAreDropped)
{
    auto window = std::make_unique<RecordingWindow>();
    const HWND handle = window->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(handle));
    PostMessage(handle, WM_PROBE, 1, 0);
    // The posted message is still queued when the window goes; pumping must drop it, and a send to
    // the dead handle returns 0.
    window.reset();
    EXPECT_FALSE(IsWindow(handle));
    zuptest::PumpEvents(); // nothing to crash on
    EXPECT_EQ(SendMessage(handle, WM_PROBE, 1, 0), 0);
}

TEST(WindowMessages, AStaleHandleNeverReachesTheWindowThatReusesItsSlot)
{
    auto first = std::make_unique<RecordingWindow>();
    const HWND stale = first->GetSafeHwnd();
    first->DestroyWindow();
    EXPECT_EQ(first->GetSafeHwnd(), nullptr);
    RecordingWindow second;
    // The new window gets a handle different from the destroyed one, so the stale handle matches
    // no window and both sends go nowhere.
    EXPECT_NE(second.GetSafeHwnd(), stale);
    PostMessage(stale, WM_PROBE, 1, 0);
    SendMessage(stale, WM_PROBE, 1, 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(second.Messages().empty());
    EXPECT_TRUE(first->Messages().empty());
}

TEST(WindowMessages, BadHandlesAreRefusedCleanly)
{
    EXPECT_FALSE(PostMessage(nullptr, WM_PROBE, 0, 0));
    EXPECT_EQ(SendMessage(nullptr, WM_PROBE, 1, 0), 0);
    // Numbers never handed out as handles are refused just like null: sends return 0 and
    // FromHandle finds no window.
    EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(std::uintptr_t{0xDEAD0000BEEF}), WM_PROBE, 1, 0), 0);
    EXPECT_EQ(CWnd::FromHandle(reinterpret_cast<HWND>(std::uintptr_t{12345})), nullptr);
}

TEST(WindowMessages, PostingFromAnotherThreadKeepsItsOrder)
{
    RecordingWindow window;
    const HWND handle = window.GetSafeHwnd();
    std::thread poster([handle] {
        for (WPARAM i = 0; i < 200; ++i)
            PostMessage(handle, WM_PROBE, i, 0);
    });
    poster.join();
    // Delivery needs this thread's event loop, so the test waits until all 200 messages have
    // arrived and then checks they came in posting order.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return window.Messages().size() == 200; }));
    for (WPARAM i = 0; i < 200; ++i)
        EXPECT_EQ(window.Messages()[i].wParam, i);
}

TEST(WindowMessages, TimersTickByIdUntilKilled)
{
    RecordingWindow window;
    // SetTimer returns the id it was given; 10 is the interval.
    EXPECT_EQ(window.SetTimer(0x3049, 10), 0x3049u);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return window.Messages().size() >= 2; }));
    for (const auto& tick : window.Messages()) {
        EXPECT_EQ(tick.message, WM_TIMER);
        EXPECT_EQ(tick.wParam, 0x3049u);
    }
    EXPECT_TRUE(window.KillTimer(0x3049));
    EXPECT_FALSE(window.KillTimer(0x3049));
    window.Clear();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(window.Messages().empty());
}

TEST(WindowMessages, AWindowMayDestroyItselfFromItsOwnTimer)
{
    RecordingWindow window;
    window.OnMessage([&](const zuptest::MessageRecorder::Message& message) {
        if (message.message == WM_TIMER)
            window.DestroyWindow();
    });
    window.SetTimer(7, 1);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return window.GetSafeHwnd() == nullptr; }));
    zuptest::PumpEvents();
    // Destroying the window inside its first tick stops the timer, so exactly one tick is
    // recorded.
    EXPECT_EQ(window.Messages().size(), 1u);
}

// A self-owned window, as the compose window is: destroyed from inside a handler that still
// runs, deleted only when that handler has returned to its event loop.
class SelfDeletingWindow : public RecordingWindow {
public:
    explicit SelfDeletingWindow(bool& deleted) : m_deleted(deleted) {}
    ~SelfDeletingWindow() override
    {
        EXPECT_FALSE(m_deleted) << "deleted twice";
        m_deleted = true;
    }

protected:
    // Runs once the window is destroyed; deletion is deferred to the event loop, so a handler
    // still running keeps a valid object.
    void PostNcDestroy() override { DeleteLater(); }

private:
    // Refers to a flag owned by the test, so the deletion stays visible after the object is gone.
    bool& m_deleted;
};

TEST(WindowMessages, DeletingADestroyedWindowBeforeTheLoopComesRoundCancelsItsDeferredDeletion)
{
    // The plug-in unloading deletes windows that closed a moment ago and wait for the loop.
    bool deleted = false;
    auto* window = new SelfDeletingWindow(deleted);
    window->DestroyWindow();
    EXPECT_FALSE(deleted);
    delete window;
    EXPECT_TRUE(deleted);
    // Pumping after the explicit delete must not run the cancelled deferred deletion, which would
    // trip the destructor's double-deletion check.
    zuptest::PumpEvents();
}

// A window with a widget whose limits come from its WM_GETMINMAXINFO answer.
class LimitedWindow : public CWnd {
public:
    LimitedWindow() { AttachWidget(std::make_unique<QWidget>(), "Limited"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_GETMINMAXINFO) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {120, 80};
            // Only the maximum height is set; the maximum width is left as the default answer had
            // it, which shows up as QWIDGETSIZE_MAX.
            info->ptMaxTrackSize.y = 300;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowMessages, SizeLimitsComeFromTheWindowsOwnAnswer)
{
    LimitedWindow window;
    window.GetWidget()->resize(50, 500);
    window.RefreshSizeLimits();
    EXPECT_EQ(window.GetWidget()->minimumSize(), QSize(120, 80));
    EXPECT_EQ(window.GetWidget()->maximumHeight(), 300);
    EXPECT_EQ(window.GetWidget()->maximumWidth(), QWIDGETSIZE_MAX);
    // The 50 by 500 size is clamped into the new limits: width up to the minimum of 120, height
    // down to the maximum of 300.
    EXPECT_EQ(window.GetWidget()->size(), QSize(120, 300));
}

TEST(WindowMessages, ASelfDeletingWindowOutlivesTheHandlerThatDestroysIt)
{
    bool deleted = false;
    auto* window = new SelfDeletingWindow(deleted);
    bool stillAliveAfterDestroy = false;
    window->OnMessage([&](const zuptest::MessageRecorder::Message&) {
        window->DestroyWindow();
        // Checked inside the handler, after DestroyWindow: the object must not be deleted yet and
        // still holds the one message being handled.
        stillAliveAfterDestroy = !deleted && window->Messages().size() == 1;
    });
    SendMessage(window->GetSafeHwnd(), WM_PROBE, 1, 0);
    EXPECT_TRUE(stillAliveAfterDestroy);
    zuptest::PumpEvents();
    EXPECT_TRUE(deleted);
}

} // namespace
