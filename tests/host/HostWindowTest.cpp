// The host window meets the plug-in only through its four functions: here they are stand-ins
// that record what the window hands over.
#include "HostWindow.h"

#include "HostBridge.h"
#include "PluginLoader.h"
#include "TestSupport.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

struct OpenCall {
    std::string fromText, sender, to, attachments;
    int fullWindow, sendAtOnce, startMinimized;
};
struct UserCall {
    std::string name1, name2, name3, userNumber, email;
};
std::vector<OpenCall> g_opened;
int g_closeCalls = 0;
std::vector<UserCall> g_users;
HWND const FakeWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1234});

HWND FakeOpen(const char* fromText, const char* sender, const char* to, const char*, const char*,
              const char* attachments, std::int32_t full, std::int32_t atOnce, std::int32_t minimized)
{
    g_opened.push_back({fromText, sender, to, attachments, full, atOnce, minimized});
    return FakeWindow;
}

void FakeAddUser(HWND window, const char* n1, const char* n2, const char* n3, const char* number,
                 const char* email)
{
    EXPECT_EQ(window, FakeWindow);
    g_users.push_back({n1, n2, n3, number, email});
}

void FakeClose()
{
    ++g_closeCalls;
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_opened.clear();
        g_users.clear();
        g_closeCalls = 0;
        m_plugin.OpenSendMailDialog = FakeOpen;
        m_plugin.AddUsersDetails = FakeAddUser;
        m_plugin.CloseZUPEmail = FakeClose;
    }
    PluginLoader m_plugin;
    HostBridge m_bridge;
};

TEST_F(HostWindowTest, ComposeIsAddressedToTheSelectionAndGetsEveryContact)
{
    HostWindow window(m_plugin, m_bridge);
    window.Contacts().SetContacts({
        Contact{"Anna Müller", {"Müller", "Anna", "", "", ""}, "Annie", "anna@example.org", 4711},
        Contact{"No Address", {}, "", "", 12},
        Contact{"Bob", {}, "", "bob@example.net", 1002},
    });
    QItemSelectionModel* selection = window.ContactView()->selectionModel();
    for (const int row : {0, 1, 2})
        selection->select(window.Contacts().index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.OpenCompose(false, {"/tmp/a.txt", "/tmp/b c.txt"});

    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].to, "anna@example.org; bob@example.net")
        << "contacts without an address are left out";
    EXPECT_EQ(g_opened[0].attachments, "/tmp/a.txt;/tmp/b c.txt");
    EXPECT_EQ(g_opened[0].fullWindow, 0);
    EXPECT_EQ(g_opened[0].sendAtOnce, 0);
    ASSERT_EQ(g_users.size(), 3u);
    EXPECT_EQ(g_users[0].name1, "Anna Müller");
    EXPECT_EQ(g_users[0].name2, "Anna Müller");
    EXPECT_EQ(g_users[0].name3, "Annie");
    EXPECT_EQ(g_users[0].userNumber, "4711");
    EXPECT_EQ(g_users[0].email, "anna@example.org");
    EXPECT_EQ(g_users[2].userNumber, "1002");
}

TEST_F(HostWindowTest, TheServerTheHostKeepsIsWhatThePlugInGets)
{
    HostWindow window(m_plugin, m_bridge);
    m_bridge.SetMailServer("smtp.example.org:25");
    EXPECT_STREQ(m_bridge.GetMailServer(), "smtp.example.org:25");
    HostSettings settings;
    EXPECT_EQ(settings.MailServer(), "smtp.example.org:25") << "kept for the next start";
}

TEST_F(HostWindowTest, QuittingAsksTheComposeWindowsToCloseAndGoesWhenTheyAreGone)
{
    HostWindow window(m_plugin, m_bridge);
    window.show();
    window.OpenCompose(true);
    // A compose window may close only after this returns (from a box's loop): no waiting inside.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_FALSE(window.close()) << "asked once";
    EXPECT_EQ(g_closeCalls, 1);
    EXPECT_TRUE(window.isVisible());

    emit m_bridge.allWindowsClosed();
    EXPECT_TRUE(zuptest::WaitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(g_closeCalls, 1);
}

} // namespace
