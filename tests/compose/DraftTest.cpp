// A compose window's draft as the user meets it: typing gets saved a moment later, the host's
// close request saves at once, Cancel and Send remove it, a failed save is told in the status
// line, and a window reopened from a draft is the window that was left.

#include "AsyncResolver.h"
#include "CAttachmentListCtrl.h"
#include "ComposeFixture.h"
#include "DraftFile.h"
#include "DraftKeeper.h"
#include "DraftStore.h"
#include "FakeHost.h"
#include "FileSizeLimit.h"
#include "OutboxStore.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"
#include "VoicePanel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace composetest {
namespace {

using namespace std::chrono_literals;

// Long enough for a save on a loaded machine, however the quiet time is set.
constexpr auto SaveWait = 20s;

// Builds an in-memory WAV file of 8-bit mono PCM at 8000 samples per second, with fmt, fact and
// data chunks, so a draft can carry a voice message. The RIFF size counts everything after its own
// field: 4 for WAVE, 26 for the fmt chunk header and its 18 bytes, 12 for the fact chunk, 8 for
// the data header, then the samples and a pad byte when the count is odd. For 16001 samples that
// is 4+26+12+8+16001+1 = 16052.
std::vector<char> WaveBytes(std::uint32_t samples)
{
    QByteArray wave;
    // Appends value as size bytes, lowest byte first, which is the little-endian order RIFF fields
    // use.
    const auto number = [&wave](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            wave.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // A chunk's data must end on an even offset, so an odd sample count gets one zero byte after
    // the samples; the data size field still counts only the samples.
    const std::uint32_t pad = samples % 2;
    wave.append("RIFF");
    number(4 + 26 + 12 + 8 + samples + pad, 4);
    wave.append("WAVEfmt ");
    number(18, 4);
    number(1, 2);    // PCM
    number(1, 2);    // mono
    number(8000, 4); // samples per second
    number(8000, 4); // bytes per second
    number(1, 2);    // block
    number(8, 2);    // bits
    number(0, 2);    // extra size
    wave.append("fact");
    number(4, 4);
    number(samples, 4);
    wave.append("data");
    number(samples, 4);
    // Each sample is 128 plus a repeating 0 to 63, so the bytes sit around the unsigned 8-bit
    // midpoint and are not constant.
    for (std::uint32_t i = 0; i < samples; ++i)
        wave.append(static_cast<char>(128 + (i * 13 % 64)));
    if (pad != 0)
        wave.append('\0');
    return {wave.begin(), wave.end()};
}

// Typed key by key, as a keyboard does, whatever the characters.
void TypeText(QWidget* widget, const QString& text)
{
    // A newline goes as Return, the key that breaks a line in the editor. Every other character
    // goes as a key event that carries only its text, so letters such as ü arrive as typed without
    // needing a key code.
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Gives each test empty draft and outbox folders. It also provides helpers that reach the window's
// controls by id, read draft files back from disk, and write attachment files into a temporary
// folder that goes with the fixture.
class DraftTest : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        // Clearing both folders first is what lets the tests count files: any draft, lock or
        // queued message found later comes from this test's windows.
        QDir(DraftStore::DefaultFolder()).removeRecursively();
        QDir(OutboxStore::DefaultFolder()).removeRecursively();
    }

    // Returns names only, matched in the draft folder, so *.draft counts saved drafts and *.lock
    // counts windows holding one.
    static QStringList Files(const QString& pattern)
    {
        return QDir(DraftStore::DefaultFolder()).entryList({pattern}, QDir::Files);
    }
    // Reads id.draft straight from the draft folder; a missing or unreadable file gives nullopt,
    // as does anything Decode refuses.
    static std::optional<Draft> Saved(const std::string& id)
    {
        QFile file(DraftStore::DefaultFolder() + "/" + QString::fromStdString(id) + ".draft");
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return DraftFile::Decode(file.readAll(), nullptr);
    }
    // The window's one draft file once it holds the condition.
    static std::optional<Draft> WaitSaved(const CSendMailDlg* dialog,
                                          const std::function<bool(const Draft&)>& condition)
    {
        std::optional<Draft> draft;
        zuptest::WaitUntil(
            [&] {
                // A draft without an id has not been saved yet, so there is nothing to read. The
                // id is read again on each poll because the first save sets it.
                draft = dialog->GetDraft()->Id().empty() ? std::nullopt : Saved(dialog->GetDraft()->Id());
                return draft && condition(*draft);
            },
            SaveWait);
        // The condition is checked once more after the wait, so a timeout returns nullopt rather
        // than a draft that never met it.
        return draft && condition(*draft) ? draft : std::nullopt;
    }
    static QLineEdit* Line(CSendMailDlg* dialog, int id)
    {
        return dynamic_cast<QLineEdit*>(Item(dialog, id));
    }
    static QPlainTextEdit* Body(CSendMailDlg* dialog)
    {
        return dynamic_cast<QPlainTextEdit*>(Item(dialog, IDC_BODY));
    }
    static QString Status(CSendMailDlg* dialog)
    {
        return dynamic_cast<QLabel*>(Item(dialog, IDC_STATUS))->text();
    }
    static void Press(CSendMailDlg* dialog, int id)
    {
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(dialog, id)), Qt::LeftButton);
    }
    // Writes into m_files; a failed open or short write fails the test, but the path is still
    // returned.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    QTemporaryDir m_files;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(DraftTest, TypingIsSavedAMomentLaterWithEverythingTheWindowHolds)
{
    CSendMailDlg* dialog = Open(1, {.to = "alice@example.org"});
    ASSERT_NE(dialog->GetDraft(), nullptr);
    EXPECT_FALSE(dialog->GetDraft()->IsSavePending()) << "opening is no change";

    TypeText(Line(dialog, IDC_CC), "bob@example.org");
    TypeText(Body(dialog), "Grüße,\nzweite Zeile");
    // Typing marks a save as pending but writes nothing yet; the file appears only after the
    // keeper's quiet time.
    EXPECT_TRUE(dialog->GetDraft()->IsSavePending());
    EXPECT_TRUE(Files("*.draft").isEmpty()) << "saved at every key rather than after a pause";

    // Any saved content will do here; the fields are checked one by one below.
    std::optional<Draft> draft = WaitSaved(dialog, [](const Draft&) { return true; });
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->to, "alice@example.org");
    EXPECT_EQ(draft->cc, "bob@example.org");
    EXPECT_EQ(draft->subject, "Subject");
    // Lines typed with Return come back joined by CR LF in the saved body.
    EXPECT_EQ(draft->body, "Grüße,\r\nzweite Zeile");
    EXPECT_EQ(draft->fromText, "Me <me@example.com>");
    EXPECT_EQ(draft->senderAddress, "me@example.com");
    EXPECT_TRUE(draft->fullWindow);
    EXPECT_EQ(Files("*.lock").size(), 1) << "the window holds its draft";

    // A file attached later, and the change after it, reach the same draft.
    const QString report = WriteFile("report.txt", "report");
    // Adding to the list control counts as a change to the draft, which is what the wait below
    // looks for.
    dynamic_cast<CAttachmentListCtrl*>(Item(dialog, IDC_ATTACH_LIST))->AddPath(report.toStdString());
    // Waits for a save that includes the attachment, since the earlier draft on disk would satisfy
    // any weaker condition.
    draft = WaitSaved(dialog, [](const Draft& d) { return d.attachments.size() == 1; });
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->attachments[0], report.toStdString());
    EXPECT_EQ(Files("*.draft").size(), 1) << "one draft per window";
    // Nothing on this path may raise a message box.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(DraftTest, AWindowNobodyWroteInLeavesNoDraft)
{
    CSendMailDlg* dialog = Open(1, {.to = "alice@example.org", .body = "From the host"});
    // The body came from the host, not the user, so closing finds nothing to keep. Files("*")
    // being empty also shows that no lock file was left.
    PostMessage(dialog->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(Files("*").isEmpty());
}

TEST_F(DraftTest, TheHostsCloseRequestSavesWhatWasTypedAtOnce)
{
    CSendMailDlg* dialog = Open(1);
    QTest::keyClicks(Body(dialog), "typed just before the host closed");
    const std::string id = [&] {
        // The first save fixes the id; typing after it is what the close must not lose.
        EXPECT_TRUE(WaitSaved(dialog, [](const Draft&) { return true; }));
        return dialog->GetDraft()->Id();
    }();
    // This is typed inside the quiet time after the first save, so only the close request can have
    // written it.
    QTest::keyClicks(Body(dialog), " and more");
    const HWND window = dialog->GetSafeHwnd();
    PostMessage(window, WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    // The window's object is gone once the posted request has been handled.
    EXPECT_EQ(CWnd::FromHandle(window), nullptr);
    const std::optional<Draft> draft = Saved(id);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->body, "typed just before the host closed and more");
    EXPECT_TRUE(Files("*.lock").isEmpty()) << "a closed window holds nothing";
}

TEST_F(DraftTest, CancelDiscardsTheDraft)
{
    CSendMailDlg* dialog = Open(1);
    QTest::keyClicks(Line(dialog, IDC_SUBJECT), " to throw away");
    ASSERT_TRUE(WaitSaved(dialog, [](const Draft&) { return true; }));
    // Leaves a save due when Cancel is pressed, so the later check covers a timer that outlives
    // the window.
    QTest::keyClicks(Body(dialog), "pending");
    Press(dialog, IDCANCEL);
    zuptest::PumpEvents();
    // Cancel removes the saved draft and its lock together.
    EXPECT_TRUE(Files("*").isEmpty());
    // Nor does a save that was due come back later.
    QTest::qWait(CDraftKeeper::QuietMs + 500);
    EXPECT_TRUE(Files("*").isEmpty());
}

class DraftSendTest : public DraftTest {
protected:
    // Routes sending through a fake host pointed at the scripted SMTP server, and makes every
    // host-name lookup fail at once with WSAHOST_NOT_FOUND.
    void SetUp() override
    {
        DraftTest::SetUp();
        gHostCallback = &m_host;
        m_host.server = m_server.Address();
        SetHostLookup([](const std::string&, HostLookupDone done) { done({}, WSAHOST_NOT_FOUND); });
    }
    // Undoes SetUp, so the global callback no longer points at m_host, which goes with the
    // fixture, and the lookup hook is cleared.
    void TearDown() override
    {
        DraftTest::TearDown();
        SetHostLookup({});
        gHostCallback = nullptr;
    }
    zuptest::FakeHost m_host;
    zuptest::ScriptedSmtpServer m_server;
};

TEST_F(DraftSendTest, AFailedDeliveryLeavesTheMessageToTheOutboxUntilTheUserChangesIt)
{
    // Any modal dialog opened during this test is ended with Cancel, so none can block the test.
    zuptest::ModalDialogAnswerer cancelServerDialog([](CDialog& d) { d.EndDialog(IDCANCEL); });
    CSendMailDlg* dialog = Open(1, {.to = "alice@example.org"});
    QTest::keyClicks(Body(dialog), "worth keeping");
    ASSERT_TRUE(WaitSaved(dialog, [](const Draft&) { return true; }));
    const std::string id = dialog->GetDraft()->Id();

    // With the server closed before Send, delivery cannot succeed.
    m_server.Close();
    Press(dialog, IDOK);
    // Checked straight after Send: the draft file is already gone while delivery runs.
    EXPECT_FALSE(Saved(id)) << "the draft stays beside the message handed to delivery";
    // IsSending turning false marks the end of delivery; the message boxes show that it ended in
    // failure.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }, SaveWait)) << "no failure came";
    EXPECT_FALSE(m_boxes.Boxes().empty()) << "the failure was not told";

    // The outbox retries the message; a draft of it too would have it sent twice.
    const std::vector<OutboxItem> items = OutboxStore(OutboxStore::DefaultFolder()).Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().state, OutboxState::Queued);
    // With what the window held, so that the user can take it back there.
    const std::optional<QByteArray> window =
        OutboxStore(OutboxStore::DefaultFolder()).Window(items.front().id);
    ASSERT_TRUE(window);
    const std::optional<Draft> taken = DraftFile::Decode(*window, nullptr);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, "worth keeping");
    EXPECT_EQ(taken->to, "alice@example.org");
    // Waits past the quiet time, so a save still due from before Send would have shown up by now.
    QTest::qWait(CDraftKeeper::QuietMs + 500);
    EXPECT_TRUE(Files("*.draft").isEmpty());

    // What the user writes from here is theirs to keep, under the same id.
    QTest::keyClicks(Body(dialog), ", and more");
    const std::optional<Draft> again = WaitSaved(dialog, [](const Draft&) { return true; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "worth keeping, and more");
    // The new draft reuses the id the window had before Send.
    EXPECT_EQ(dialog->GetDraft()->Id(), id);
}

TEST_F(DraftTest, AFailedSaveIsToldInTheStatusLineWithoutABoxAndNothingIsLost)
{
    CSendMailDlg* dialog = Open(1);
    {
        // While full lives, draft writes fail. It ends at the closing brace, which is what lets
        // the later save succeed.
        const zuptest::FileSizeLimit full(64);
        QTest::keyClicks(Body(dialog), "first words on a full disk");
        ASSERT_TRUE(
            zuptest::WaitUntil([&] { return Status(dialog).startsWith("Draft not saved: "); }, SaveWait))
            << Status(dialog).toStdString();
        // More typing tries again without telling again.
        dynamic_cast<QLabel*>(Item(dialog, IDC_STATUS))->setText("Ready");
        QTest::keyClicks(Body(dialog), ", more");
        // Waits past the longest time the keeper puts a save off, so the retry after this typing
        // has had time to run.
        QTest::qWait(CDraftKeeper::MaxWaitMs + 1000);
        EXPECT_EQ(Status(dialog), "Ready") << "the same failure told twice";
        // The failure is still recorded on the keeper even though the status line was not told
        // again.
        EXPECT_FALSE(dialog->GetDraft()->LastError().isEmpty());
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Body(dialog)->toPlainText(), "first words on a full disk, more");
    EXPECT_TRUE(Files("*.draft").isEmpty());

    // Space again: the next change is saved whole, and the status line says so.
    QTest::keyClicks(Body(dialog), "!");
    // The saved body includes the words typed while saves were failing, so nothing typed then was
    // dropped.
    const std::optional<Draft> draft =
        WaitSaved(dialog, [](const Draft& d) { return d.body == "first words on a full disk, more!"; });
    EXPECT_TRUE(draft);
    EXPECT_EQ(Status(dialog), "Draft saved");
}

TEST_F(DraftTest, AReopenedDraftIsTheWindowThatWasLeft)
{
    // Builds a draft with several hard cases at once: non-ASCII names and addresses, a body line
    // starting with a dot, and an empty line. It also has a missing attachment between two that
    // exist, a file name with a space, and a voice message with an odd sample count and so a pad
    // byte.
    Draft draft;
    draft.id = DraftStore::NewId();
    draft.fromText = "Jörg <me@example.com>";
    draft.senderAddress = "me@example.com";
    draft.to = "zoë@example.org";
    draft.cc = "bob@example.org";
    draft.bcc = "hidden@example.org";
    draft.subject = "Subject";
    draft.body = "Hällo\r\n.zweite Zeile\r\n\r\nEnde";
    const QString first = WriteFile("first.txt", "1");
    const QString second = WriteFile("second file.bin", QByteArray(3000, 'x'));
    draft.attachments = {first.toStdString(), m_files.filePath("gone.txt").toStdString(),
                         second.toStdString()};
    draft.voiceWave = WaveBytes(16001);
    draft.voiceOpen = true;
    draft.attachOpen = true;
    QString error;
    // Saved to the store first, so the window reopens a draft that already exists on disk under
    // this id.
    ASSERT_TRUE(DraftStore().Save(draft, &error)) << error.toStdString();

    CSendMailDlg* dialog =
        Open(1, {.to = "zoë@example.org", .body = draft.body.c_str(), .fromText = draft.fromText.c_str()});
    // RestoreDraft fills the window from the draft and takes hold of its id; it returns false when
    // it cannot.
    ASSERT_TRUE(dialog->RestoreDraft(draft));
    dialog->GetWidget()->show();
    EXPECT_EQ(dialog->GetDraft()->Id(), draft.id);
    EXPECT_EQ(Line(dialog, IDC_CC)->text(), "bob@example.org");
    EXPECT_EQ(Line(dialog, IDC_BCC)->text(), "hidden@example.org");
    // The editor shows LF where the draft holds CR LF.
    EXPECT_EQ(Body(dialog)->toPlainText(), "Hällo\n.zweite Zeile\n\nEnde");
    EXPECT_TRUE(VoiceOpen(dialog));
    EXPECT_TRUE(AttachmentsOpen(dialog));
    std::vector<std::string> attached;
    // Only active records count; the missing file is expected not to be among them.
    for (const auto& record : dialog->GetAttachments())
        if (record->bActive)
            attached.push_back(record->strPath);
    EXPECT_EQ(attached, (std::vector<std::string>{first.toStdString(), second.toStdString()}));
    EXPECT_EQ(Status(dialog), "Not restored: gone.txt") << "a file gone since is not passed over in silence";

    // The voice message is back, ready to play and to travel.
    ASSERT_TRUE(dialog->GetVoicePanel().HasVoice());
    QFile voice(QString::fromStdString(dialog->GetVoicePanel().VoiceFilePath()));
    ASSERT_TRUE(voice.open(QIODevice::ReadOnly));
    const QByteArray wave = voice.readAll();
    // The voice file written for the panel holds exactly the draft's bytes, pad byte included.
    EXPECT_EQ(std::vector<char>(wave.begin(), wave.end()), draft.voiceWave);
    EXPECT_TRUE(Item(dialog, IDC_PLAY)->isEnabled());
    EXPECT_TRUE(Item(dialog, IDC_DELETE_VOICE)->isEnabled());
    // The label reflects the restored recording rather than the 00:00 a fresh window shows.
    EXPECT_EQ(dynamic_cast<QLabel*>(Item(dialog, IDC_VOICE_TOTAL))->text(), "02:00");

    // Another window cannot take the same draft while this one holds it.
    CSendMailDlg* other = Open(1);
    // Returns false and leaves the draft with the first window.
    EXPECT_FALSE(other->RestoreDraft(draft));

    // Closed by the host, it is saved as it stands: the same draft, without the file that is gone.
    Body(dialog)->moveCursor(QTextCursor::End);
    QTest::keyClicks(Body(dialog), "!");
    PostMessage(dialog->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    const std::optional<Draft> saved = Saved(draft.id);
    ASSERT_TRUE(saved);
    // The expected draft is the original with two changes: the missing attachment is dropped and
    // the typed character is added. operator== then checks that every other field survived the
    // trip through the window.
    Draft expected = draft;
    expected.attachments = attached;
    expected.body += "!";
    EXPECT_EQ(saved->body, expected.body);
    EXPECT_EQ(saved->attachments, expected.attachments);
    EXPECT_TRUE(*saved == expected) << "a field changed on its way through the window";
    EXPECT_EQ(saved->voiceWave, draft.voiceWave);
    // Still one file: the close saved over the original rather than making a new draft.
    EXPECT_EQ(Files("*.draft").size(), 1);
}

TEST_F(DraftTest, AVoiceMessageThatCannotComeBackIsToldAndStaysInTheDraft)
{
    Draft draft;
    draft.id = DraftStore::NewId();
    draft.to = "friend@example.com";
    draft.subject = "Subject";
    // These bytes are not a WAV file, so the panel cannot load them.
    draft.voiceWave = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'};
    CSendMailDlg* dialog = Open(1);
    ASSERT_TRUE(dialog->RestoreDraft(draft));
    EXPECT_EQ(Status(dialog), "Not restored: the voice message");
    EXPECT_FALSE(dialog->GetVoicePanel().HasVoice()) << "Send would attach what is not a recording";
    QTest::keyClicks(Body(dialog), "typed after reopening");
    PostMessage(dialog->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    const std::optional<Draft> saved = Saved(draft.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, "typed after reopening");
    EXPECT_EQ(saved->voiceWave, draft.voiceWave) << "the next save lost what the window could not show";
}

TEST_F(DraftTest, AWindowThatSendsAtOnceKeepsNoDraft)
{
    // sendAtOnce makes a window that keeps no draft at all, so GetDraft returns nullptr and
    // closing writes no file.
    CSendMailDlg* dialog = Open(1, {.to = "", .sendAtOnce = 1});
    EXPECT_EQ(dialog->GetDraft(), nullptr);
    QTest::keyClicks(Body(dialog), "typed by a script's person");
    PostMessage(dialog->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(Files("*").isEmpty());
}

} // namespace
} // namespace composetest
