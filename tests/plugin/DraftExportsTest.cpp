// The optional draft exports as a host uses them at start: count, reopen or discard what an
// earlier run left; a draft that cannot be read is named in one box and never offered again.
// And a host that unloads the plug-in with a window the user wrote in leaves that as a draft.

#include "CEmailPluginApp.h"
#include "CSendMailDlg.h"
#include "DraftFile.h"
#include "DraftKeeper.h"
#include "DraftStore.h"
#include "HostCalls.h"
#include "OutboxStore.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "SendMailRegistry.h"
#include "TestSupport.h"
#include "zupemail.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a filled-in draft with the given body and a new id; the other fields are fixed so tests
// can check them after a reopen.
Draft Sample(const std::string& body)
{
    // Ids made one after the other: in the order of the calls, even within one millisecond.
    static int made = 0;
    Draft draft;
    // The counter starts the numeric tail at 10000001 and keeps it at eight digits, so ids from
    // successive calls also sort in call order as strings.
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
    // Each test starts from empty draft and outbox folders, with host calls recorded and a newly
    // initialised plug-in; the ASSERT stops setup before InitZUPEmail if InitInstance fails.
    void SetUp() override
    {
        QDir(DraftStore::DefaultFolder()).removeRecursively();
        QDir(OutboxStore::DefaultFolder()).removeRecursively();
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
        // Tests may unload early to see what unloading leaves behind; the null check turns the
        // later TearDown call into a no-op.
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
    // An outbox item as a compose window's Send leaves it; window: what the window held, if any.
    static std::string Queue(const std::optional<Draft>& window)
    {
        OutboxItem item;
        item.envelope = {"me@example.com", "127.0.0.1:1", {"friend@example.com"}, {}, {}, {}};
        item.subject = "Left open";
        std::string error;
        // The writer callback supplies the message text. The last argument attaches the compose
        // window's encoded draft, and an empty array stands for a message that had no window.
        const auto added = OutboxStore().Add(
            item, [](QIODevice& out) { return out.write("Subject: Left open\r\n\r\nHi\r\n") > 0; }, &error,
            nullptr, window ? DraftFile::Encode(*window) : QByteArray());
        EXPECT_TRUE(added) << error;
        return added ? added->id : std::string();
    }
    static QStringList DraftFiles()
    {
        // Lists only top-level .draft files; QDir::Files leaves subfolders and their contents out.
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
    // There is room for two handles; the return value counts the windows opened.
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
        // AddUsersDetails sent to a reopened window's handle reaches that window, whose contact
        // list gains one entry.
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
    // Events are pumped before the check so that windows closed by CloseZUPEmail finish their
    // teardown.
    zuptest::PumpEvents();
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
    EXPECT_EQ(CountZUPEmailDrafts(), 2);
}

TEST_F(DraftExportsTest, ReopenWithoutRoomForHandlesStillOpensEveryDraft)
{
    Save(Sample("one"));
    Save(Sample("two"));
    HWND window = nullptr;
    // There is only one handle slot, yet both drafts open: the return counts windows opened, not
    // handles written back.
    EXPECT_EQ(ReopenZUPEmailDrafts(&window, 1), 2);
    EXPECT_NE(FindSendMailDlg(window), nullptr);
    EXPECT_EQ(gSendMailDialogs.Count(), 2);
    // Both drafts are now held by open windows, so nothing is left to reopen, and a null array
    // with no room is accepted.
    EXPECT_EQ(ReopenZUPEmailDrafts(nullptr, 0), 0);
}

TEST_F(DraftExportsTest, DiscardDeletesTheDraftsNoWindowHolds)
{
    Save(Sample("kept by a window"));
    HWND window = nullptr;
    ASSERT_EQ(ReopenZUPEmailDrafts(&window, 1), 1);
    Save(Sample("left"));
    Save(Sample("left too"));
    // Two files are deleted; the draft held by the open window is neither counted nor removed.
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
        // Each file stops partway through its text, so it cannot be read as a draft.
        file.write("{\"format\": \"zupemail-draft\", \"vers");
    }
    // The good draft is still counted, and the two bad ones are reported together in a single box.
    EXPECT_EQ(CountZUPEmailDrafts(), 1);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const std::string& text = m_boxes.Boxes()[0].text;
    EXPECT_NE(text.find("00000001.draft"), std::string::npos) << text;
    EXPECT_NE(text.find("00000002.draft"), std::string::npos) << text;
    // The box names where the files were moved, so the next count no longer finds them and shows
    // no new box.
    EXPECT_NE(text.find("/unreadable/"), std::string::npos) << text;
    EXPECT_EQ(CountZUPEmailDrafts(), 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u) << "reported again";
}

TEST_F(DraftExportsTest, AnUnloadWithAWindowTheUserWroteInKeepsItsDraft)
{
    const HWND typed = OpenSendMailDialog("Me", "me@example.com", "friend@example.com", "", "", "", 1, 0, 0);
    // A second window the user never types in; it must leave no draft on unload.
    const HWND untouched = OpenSendMailDialog("Me", "me@example.com", "x@example.com", "", "", "", 1, 0, 0);
    ASSERT_NE(untouched, nullptr);
    CSendMailDlg* dialog = FindSendMailDlg(typed);
    QTest::keyClicks(dynamic_cast<QPlainTextEdit*>(dialog->GetDlgItem(IDC_BODY)), "unsaved yet");
    // Typing starts a save that has not run yet, so this text can only reach disk through the
    // unload.
    ASSERT_TRUE(dialog->GetDraft()->IsSavePending());
    Unload();
    const DraftStore::Listing listing = DraftStore().Orphans();
    // Exactly one orphan is found: the typed window's, and nothing for the untouched one.
    ASSERT_EQ(listing.drafts.size(), 1u);
    EXPECT_EQ(listing.drafts[0].body, "unsaved yet");
    EXPECT_EQ(listing.drafts[0].to, "friend@example.com");
}

TEST_F(DraftExportsTest, AnOutboxMessageOpensInAWindowAsItWasSentAndLeavesTheOutbox)
{
    Draft sent = Sample("as it went");
    sent.cc = "copy@example.com";
    const std::string id = Queue(sent);

    HWND window = nullptr;
    // A return of 1 means a window was opened, and its handle comes back through the out
    // parameter.
    ASSERT_EQ(OpenZUPEmailOutboxItem(id.c_str(), &window), 1);
    CSendMailDlg* dialog = FindSendMailDlg(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetWidget()->isVisible());
    EXPECT_EQ(dynamic_cast<QPlainTextEdit*>(dialog->GetDlgItem(IDC_BODY))->toPlainText(), "as it went");
    EXPECT_EQ(dynamic_cast<QLineEdit*>(dialog->GetDlgItem(IDC_CC))->text(), "copy@example.com");
    EXPECT_FALSE(OutboxStore().Find(id)) << "the window has it now: it must not go out as well";
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // A draft from the start: a host that ends now loses nothing.
    CloseZUPEmail();
    zuptest::PumpEvents();
    const DraftStore::Listing listing = DraftStore().Orphans();
    ASSERT_EQ(listing.drafts.size(), 1u);
    EXPECT_EQ(listing.drafts[0].body, "as it went");
}

// What cannot be opened stays where it is, and the user is told why.
TEST_F(DraftExportsTest, AnOutboxMessageThatCannotBeOpenedStaysAndSaysWhy)
{
    struct Row {
        const char* name;
        std::function<std::string()> make;
        const char* reason;
        bool stays;
    };
    // Holds the outbox lock taken by the first row while that row's open is tried; it is reset
    // after each row to release it.
    std::unique_ptr<QLockFile> sending;
    const Row rows[] = {
        {"being sent",
         [&] {
             const std::string id = Queue(Sample("held"));
             // Holding the lock makes the item count as being sent, so opening it must be refused.
             sending = OutboxStore().TryLock(id);
             return id;
         },
         "it is being sent", true},
        {"queued by a script", [] { return Queue(std::nullopt); }, "not written in a compose window", true},
        {"gone", [] { return std::string("20260101-000000-000-0000abcd"); }, "no longer in the outbox",
         false},
        {"not an id", [] { return std::string("../../etc/passwd"); }, "no longer in the outbox", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t told = m_boxes.Boxes().size();
        // make runs here, inside the loop, so the first row's lock is taken just before its own
        // open attempt.
        const std::string id = row.make();
        HWND window = nullptr;
        EXPECT_EQ(OpenZUPEmailOutboxItem(id.c_str(), &window), 0);
        EXPECT_EQ(window, nullptr);
        // Every refusal shows exactly one new box, and its text must name the row's reason.
        ASSERT_EQ(m_boxes.Boxes().size(), told + 1);
        const std::string& text = m_boxes.Boxes().back().text;
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        // Items that exist stay in the outbox after a refused open; the last two rows name nothing
        // that was ever queued.
        EXPECT_EQ(OutboxStore().Find(id).has_value(), row.stays);
        sending.reset();
    }
    EXPECT_TRUE(gSendMailDialogs.IsEmpty());
    // No refused open may leave a compose window or a draft behind.
    EXPECT_TRUE(DraftFiles().isEmpty());
}

} // namespace
