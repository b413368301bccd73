// The optional draft exports as a host uses them at start: count, reopen or discard what an
// earlier run left; a draft that cannot be read is named in one box and never offered again.
// And a host that unloads the plug-in with a window the user wrote in leaves that as a draft.

#include "CEmailPluginApp.h"
#include "CSendMailDlg.h"
#include "DraftKeeper.h"
#include "DraftStore.h"
#include "HostCalls.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "SendMailRegistry.h"
#include "TestSupport.h"
#include "zupemail.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

Draft Sample(const std::string& body)
{
    // Ids made one after the other: in the order of the calls, even within one millisecond.
    static int made = 0;
    Draft draft;
    draft.id = "20260101-120000-000-" + std::to_string(10000000 + ++made);
    draft.fromText = "Me";
    draft.senderAddress = "me@example.com";
    draft.to = "friend@example.com";
    draft.subject = "Left open";
    draft.body = body;
    return draft;
}

class DraftExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(DraftStore::DefaultFolder()).removeRecursively();
        zuptest::RecordHostCalls();
        m_app = std::make_unique<CEmailPluginApp>();
        ASSERT_TRUE(m_app->InitInstance());
        InitZUPEmail(nullptr);
    }
    void TearDown() override
    {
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
    static void Save(const Draft& draft)
    {
        QString error;
        ASSERT_TRUE(DraftStore().Save(draft, &error)) << error.toStdString();
    }
    static QStringList DraftFiles()
    {
        return QDir(DraftStore::DefaultFolder()).entryList({"*.draft"}, QDir::Files);
    }

    std::unique_ptr<CEmailPluginApp> m_app;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(DraftExportsTest, ReopenOpensEachDraftOnceAndHandsBackItsWindow)
{
    const Draft first = Sample("first");
    const Draft second = Sample("second");
    Save(first);
    Save(second);
    EXPECT_EQ(CountZUPEmailDrafts(), 2);

    HWND windows[2] = {};
    ASSERT_EQ(ReopenZUPEmailDrafts(windows, 2), 2);
    EXPECT_EQ(gSendMailDialogs.Count(), 2);
    std::vector<std::string> bodies;
    for (const HWND window : windows) {
        CSendMailDlg* dialog = FindSendMailDlg(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->GetWidget()->isVisible());
        EXPECT_EQ(dialog->GetSenderAddress(), "me@example.com");
        bodies.push_back(
            dynamic_cast<QPlainTextEdit*>(dialog->GetDlgItem(IDC_BODY))->toPlainText().toStdString());
        AddUsersDetails(window, "a", "b", "c", "1", "a@example.com");
        EXPECT_EQ(dialog->GetContacts().Count(), 1);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second"})) << "oldest first";

    // Held by their windows, they are not offered twice.
    EXPECT_EQ(CountZUPEmailDrafts(), 0);
    EXPECT_EQ(ReopenZUPEmailDrafts(windows, 2), 0);
    EXPECT_EQ(gSendMailDialogs.Count(), 2);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Closed by the host again, they stay drafts for the next start.
    CloseZUPEmail();
    zuptest::PumpEvents();
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
    EXPECT_EQ(CountZUPEmailDrafts(), 2);
}

TEST_F(DraftExportsTest, ReopenWithoutRoomForHandlesStillOpensEveryDraft)
{
    Save(Sample("one"));
    Save(Sample("two"));
    HWND window = nullptr;
    EXPECT_EQ(ReopenZUPEmailDrafts(&window, 1), 2);
    EXPECT_NE(FindSendMailDlg(window), nullptr);
    EXPECT_EQ(gSendMailDialogs.Count(), 2);
    EXPECT_EQ(ReopenZUPEmailDrafts(nullptr, 0), 0);
}

TEST_F(DraftExportsTest, DiscardDeletesTheDraftsNoWindowHolds)
{
    Save(Sample("kept by a window"));
    HWND window = nullptr;
    ASSERT_EQ(ReopenZUPEmailDrafts(&window, 1), 1);
    Save(Sample("left"));
    Save(Sample("left too"));
    EXPECT_EQ(DiscardZUPEmailDrafts(), 2);
    EXPECT_EQ(DraftFiles().size(), 1) << "the open window's draft stays";
    EXPECT_EQ(CountZUPEmailDrafts(), 0);
}

TEST_F(DraftExportsTest, UnreadableDraftsAreNamedInOneBoxAndSetAside)
{
    Save(Sample("good"));
    QDir().mkpath(DraftStore::DefaultFolder());
    for (const char* name : {"20260101-000000-000-00000001.draft", "20260101-000000-000-00000002.draft"}) {
        QFile file(DraftStore::DefaultFolder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\": \"zupemail-draft\", \"vers");
    }
    EXPECT_EQ(CountZUPEmailDrafts(), 1);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const std::string& text = m_boxes.Boxes()[0].text;
    EXPECT_NE(text.find("00000001.draft"), std::string::npos) << text;
    EXPECT_NE(text.find("00000002.draft"), std::string::npos) << text;
    EXPECT_NE(text.find("/unreadable/"), std::string::npos) << text;
    EXPECT_EQ(CountZUPEmailDrafts(), 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u) << "reported again";
}

TEST_F(DraftExportsTest, AnUnloadWithAWindowTheUserWroteInKeepsItsDraft)
{
    const HWND typed = OpenSendMailDialog("Me", "me@example.com", "friend@example.com", "", "", "", 1, 0, 0);
    const HWND untouched = OpenSendMailDialog("Me", "me@example.com", "x@example.com", "", "", "", 1, 0, 0);
    ASSERT_NE(untouched, nullptr);
    CSendMailDlg* dialog = FindSendMailDlg(typed);
    QTest::keyClicks(dynamic_cast<QPlainTextEdit*>(dialog->GetDlgItem(IDC_BODY)), "unsaved yet");
    ASSERT_TRUE(dialog->GetDraft()->IsSavePending());
    Unload();
    const DraftStore::Listing listing = DraftStore().Orphans();
    ASSERT_EQ(listing.drafts.size(), 1u);
    EXPECT_EQ(listing.drafts[0].body, "unsaved yet");
    EXPECT_EQ(listing.drafts[0].to, "friend@example.com");
}

} // namespace
