/*
 * Exercises the plug-in's exported functions in-process, without loading it as a library. Each
 * test builds a CEmailPluginApp, starts it and calls InitZUPEmail, then opens compose windows
 * through OpenSendMailDialog and inspects them with FindSendMailDlg and the gSendMailDialogs
 * registry. Host calls are recorded, so WindowsClosedCalls counts how often the host was told that
 * the last window had gone. Close requests and Cancel commands only delete a window once events
 * are pumped, so tests pump before checking what is gone. TearDown unloads the module unless the
 * test already did, and then stops recording.
 */
#include "CEmailPluginApp.h"
#include "CSendMailDlg.h"
#include "HostCalls.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "SendMailRegistry.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "UserDetails.h"
#include "ZUPMsgAPI.h"
#include "zupemail.h"

#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using zuptest::WindowsClosedCalls;

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recording starts before the app exists, so any notice sent while starting or unloading
        // is counted.
        zuptest::RecordHostCalls();
        m_app = std::make_unique<CEmailPluginApp>();
        // An assertion in SetUp stops the test here if the module fails to start.
        ASSERT_TRUE(m_app->InitInstance());
        InitZUPEmail(nullptr);
    }
    void TearDown() override
    {
        // Unload returns at once when the test has already unloaded, so ExitInstance runs at most
        // once for each app.
        Unload();
        zuptest::StopRecordingHostCalls();
    }
    void Unload()
    {
        if (!m_app)
            return;
        m_app->ExitInstance();
        m_app.reset();
    }
    // Only the To address varies. Every other text is fixed, and the handle returned is nullptr
    // when nothing opens.
    static HWND Open(const char* to = "friend@example.com")
    {
        return OpenSendMailDialog("Me", "me@example.com", to, "Subject", "", "", 1, 0, 0);
    }

    std::unique_ptr<CEmailPluginApp> m_app;
};

TEST_F(ExportsTest, TwoOpensGiveTwoWindowsAndContactsLandInTheirOwn)
{
    const HWND first = Open();
    const HWND second = Open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Each open registers its own dialog, so two opens give a count of 2.
    EXPECT_EQ(gSendMailDialogs.Count(), 2);
    EXPECT_TRUE(FindSendMailDlg(first)->GetWidget()->isVisible());

    // Contacts are routed by handle: only the second window gets one, and the first stays at zero.
    AddUsersDetails(second, "a", "b", "c", "123", "e@example.com");
    EXPECT_EQ(FindSendMailDlg(first)->GetContacts().Count(), 0);
    const PtrVector<UserDetails>& contacts = FindSendMailDlg(second)->GetContacts();
    ASSERT_EQ(contacts.Count(), 1);
    const UserDetails& contact = *contacts.At(0);
    EXPECT_EQ(contact.Name1, "a");
    EXPECT_EQ(contact.Name2, "b");
    EXPECT_EQ(contact.Name3, "c");
    EXPECT_EQ(contact.UserNumber, "123");
    EXPECT_EQ(contact.Email, "e@example.com");
    EXPECT_EQ(contact.Target, 0);
}

TEST_F(ExportsTest, StaleAndUnknownHandlesDoNothing)
{
    const HWND closed = Open();
    const HWND open = Open();
    // SendMessage runs synchronously, so the window has closed before the next call, but its
    // object is deleted only by the event loop.
    SendMessage(closed, WM_ZUP_CLOSE_REQUEST, 0, 0);
    // Closed, but the object still waits for the event loop: its handle is already stale.
    AddUsersDetails(closed, "a", "b", "c", "1", "x@example.com");
    zuptest::PumpEvents();
    // After the pump the object is gone. The same stale handle, a null handle and the unknown
    // value 0x7777 must all be ignored, and none of them may reach the window that is still open.
    AddUsersDetails(closed, "a", "b", "c", "1", "x@example.com");
    AddUsersDetails(nullptr, "a", "b", "c", "1", "x@example.com");
    AddUsersDetails(reinterpret_cast<HWND>(0x7777), "a", "b", "c", "1", "x@example.com");
    EXPECT_EQ(FindSendMailDlg(closed), nullptr);
    EXPECT_EQ(FindSendMailDlg(open)->GetContacts().Count(), 0);
    EXPECT_EQ(gSendMailDialogs.Count(), 1);
}

TEST_F(ExportsTest, TheHostHearsOnceWhenTheLastWindowCloses)
{
    const HWND first = Open();
    const HWND second = Open();
    // Closing one of two windows must not notify the host.
    SendMessage(first, WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    EXPECT_EQ(WindowsClosedCalls(), 0) << "one window is still open";
    // A Cancel command ends the window the same way a close request does, and this time it is the
    // last window.
    SendMessage(second, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    zuptest::PumpEvents();
    EXPECT_EQ(WindowsClosedCalls(), 1);
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());

    // A new window and a new last close: the host hears again.
    SendMessage(Open(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    EXPECT_EQ(WindowsClosedCalls(), 2);
}

TEST_F(ExportsTest, CloseZUPEmailPostsOneCloseRequestToEachWindow)
{
    const HWND windows[] = {Open(), Open(), Open()};
    // CloseZUPEmail posts its requests, so every window must still exist until the pump.
    CloseZUPEmail();
    for (const HWND window : windows)
        EXPECT_TRUE(IsWindow(window)) << "posted, not sent";
    zuptest::PumpEvents();
    for (const HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
    EXPECT_EQ(WindowsClosedCalls(), 1);
    // A second CloseZUPEmail with no windows left must not produce a second notice.
    CloseZUPEmail();
    zuptest::PumpEvents();
    EXPECT_EQ(WindowsClosedCalls(), 1);
}

TEST_F(ExportsTest, UnloadDestroysEveryOpenWindowOnceAndTellsTheHostOnce)
{
    const HWND windows[] = {Open(), Open(), Open()};
    // One of them has just closed and waits for the event loop to delete it.
    SendMessage(windows[1], WM_ZUP_CLOSE_REQUEST, 0, 0);
    // The folder path is taken before the unload so its removal can be checked afterwards.
    const std::string folder = TempFolder::Path();
    ASSERT_FALSE(folder.empty());
    Unload();
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
    for (const HWND window : windows)
        EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(WindowsClosedCalls(), 1);
    EXPECT_EQ(gSharedImageList, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the private folder goes at unload";
    // Pumping after the unload checks that nothing left queued sends a second notice.
    zuptest::PumpEvents();
    EXPECT_EQ(WindowsClosedCalls(), 1);
}

TEST_F(ExportsTest, InitZUPEmailRestartsTheVoiceFileNumbers)
{
    Open();
    Open();
    // The two earlier opens used up voice file numbers, and InitZUPEmail starts the numbering
    // again at 1.
    InitZUPEmail(nullptr);
    EXPECT_EQ(FindSendMailDlg(Open())->GetVoiceFileNumber(), 1);
    EXPECT_EQ(FindSendMailDlg(Open())->GetVoiceFileNumber(), 2);
}

TEST_F(ExportsTest, AModuleWhoseStartFailedOpensNothing)
{
    // Once ExitInstance has run, the module counts as not started, so the open fails and registers
    // nothing.
    Unload();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
}

TEST_F(ExportsTest, NullTextsCountAsEmpty)
{
    // All six texts are null, and they must be read as empty strings rather than crash the open.
    const HWND window = OpenSendMailDialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindSendMailDlg(window)->GetSenderAddress(), "");
    AddUsersDetails(window, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(FindSendMailDlg(window)->GetContacts().At(0)->Email, "");
}

} // namespace
