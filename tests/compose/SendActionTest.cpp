// Send from the compose window: the checks before anything goes out, the server dialog, the
// sending state, and the outcome of a delivery to a scripted server and to a real one.

#include "AnimationControl.h"
#include "AsyncResolver.h"
#include "BCRegistryKey.h"
#include "CMailSession.h"
#include "CSmtpServerDlg.h"
#include "ComposeFixture.h"
#include "FakeHost.h"
#include "MailMessages.h"
#include "MimeParser.h"
#include "OutboxStore.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ScriptedSmtpServer.h"
#include "SendMailIds.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <zupemail.h>

namespace composetest {
namespace {

// This suffix follows the reason text in each connection failure box.
const std::string ErrorSuffix =
    " , check server settings, if the problem consists, please contact your Internet provider";

using zuptest::FakeHost;

// Each test starts with the fake host pointing at a scripted server by address and with a fresh
// message box recorder.
class SendTest : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        gHostCallback = &m_host;
        m_host.server = m_server.Address();
        // A look-up fails the test here, because the scripted server's address needs none. Tests
        // that use a host name install their own answer.
        SetHostLookup([](const std::string& name, HostLookupDone done) {
            ADD_FAILURE() << "look-up of " << name;
            done({}, WSAHOST_NOT_FOUND);
        });
    }
    void TearDown() override
    {
        ComposeTest::TearDown();
        SetHostLookup({});
        gHostCallback = nullptr;
    }

    static void Type(CSendMailDlg* dialog, int id, const QString& text)
    {
        // A field is either a line edit or a plain text edit; the helpers try the line edit first.
        if (auto* edit = dynamic_cast<QLineEdit*>(Item(dialog, id)))
            edit->setText(text);
        else
            dynamic_cast<QPlainTextEdit*>(Item(dialog, id))->setPlainText(text);
    }
    static QString Text(CSendMailDlg* dialog, int id)
    {
        if (auto* edit = dynamic_cast<QLineEdit*>(Item(dialog, id)))
            return edit->text();
        return dynamic_cast<QPlainTextEdit*>(Item(dialog, id))->toPlainText();
    }
    static void Send(CSendMailDlg* dialog)
    {
        // A mouse click on the Send button runs its handler as a user's click would.
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(dialog, IDOK)), Qt::LeftButton);
    }
    static void Status(CSendMailDlg* dialog, WPARAM code, LPARAM value = 0)
    {
        // SendMessage returns only once the window has handled the status, so checks can follow at
        // once.
        SendMessage(dialog->GetSafeHwnd(), WM_MAIL_STATUS, code, value);
    }

    FakeHost m_host;
    zuptest::ScriptedSmtpServer m_server;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(SendTest, NoRecipientSaysInvalidAddressAndStopsThere)
{
    int dialogs = 0;
    zuptest::ModalDialogAnswerer count([&](CDialog& d) {
        ++dialogs;
        d.EndDialog(IDCANCEL);
    });
    // None of these To values holds an address: empty, separators with spaces, or a lone
    // separator. Each gives one "Invalid Address" box and does not start sending.
    for (const char* to : {"", " ; ;", ";"}) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* dialog = Open(1, {.to = to});
        Send(dialog);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << '"' << to << '"';
        EXPECT_EQ(boxes.Boxes()[0].text, "Invalid Address");
        EXPECT_FALSE(dialog->IsSending());
    }
    EXPECT_EQ(dialogs, 0);
    // Events are pumped so that any connection that had been started would reach the server before
    // connections are counted.
    zuptest::PumpEvents();
    EXPECT_EQ(m_server.Connections(), 0);
}

TEST_F(SendTest, AnyBadAddressInAnyFieldSaysInvalidEmail)
{
    struct Case {
        const char* to;
        const char* cc;
    } cases[] = {
        {"a@b", ""}, {"ok@example.org; x", ""}, {"", "@b.c"}, {"a@b.c; ;d@e.f", ""}, {"a b@c.d", ""}};
    // Unlike the empty lists above, each case holds something that is not a whole address. The
    // cases are a domain without a dot, a bare word, an empty local part, an empty part between
    // two good addresses, and a space inside.
    for (const Case& c : cases) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* dialog = Open(1, {.to = c.to});
        Type(dialog, IDC_CC, c.cc);
        Send(dialog);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.to << " / " << c.cc;
        EXPECT_EQ(boxes.Boxes()[0].text, "Invalid Email");
        EXPECT_FALSE(dialog->IsSending());
    }
}

TEST_F(SendTest, WithoutAServerTheDialogAsksAndCancelSendsNothing)
{
    m_host.server.clear();
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    // The window is minimized so the answerer can see it restored before the server dialog is up.
    dialog->GetWidget()->showMinimized();
    bool restoredFirst = false;
    zuptest::ModalDialogAnswerer cancel([&](CDialog& d) {
        restoredFirst = !dialog->GetWidget()->isMinimized();
        EXPECT_NE(dynamic_cast<CSmtpServerDlg*>(&d), nullptr);
        d.EndDialog(IDCANCEL);
    });
    Send(dialog);
    EXPECT_TRUE(restoredFirst);
    EXPECT_FALSE(dialog->IsSending());
    // Cancel stores nothing with the host, shows no box and opens no connection.
    EXPECT_TRUE(m_host.stored.empty());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    zuptest::PumpEvents();
    EXPECT_EQ(m_server.Connections(), 0);
}

TEST_F(SendTest, AServerNamedInTheDialogIsKeptByTheHostAndUsed)
{
    m_host.server.clear();
    m_server.ReplyToDelivery(1);
    const std::string address = m_server.Address();
    // The answerer types the scripted server's address and presses OK. The host keeps it, the
    // session takes it, and the delivery goes there.
    zuptest::ModalDialogAnswerer answer([&](CDialog& d) {
        d.GetDlgItemAs<QLineEdit>(1000)->setText(QString::fromStdString(address));
        d.GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    const HWND handle = dialog->GetSafeHwnd();
    Send(dialog);
    EXPECT_EQ(m_host.stored, std::vector<std::string>{address});
    EXPECT_EQ(dialog->GetSession()->GetMailServerName(), address);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_NE(m_server.Received().find("RCPT TO:<friend@example.com>"), std::string::npos);
}

TEST_F(SendTest, AnInvalidSenderIsRefusedAfterTheServerIsKnown)
{
    // Each sender is refused: empty, no @, no dot in the domain, and angle brackets. The refusal
    // comes with one box only after the window has fetched the server, and no connection is made.
    for (const char* sender : {"", "me", "me@example", "<me@example.com>"}) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .sender = sender});
        Send(dialog);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << sender;
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Your Email address is invalid. Please check your Email address through the "
                  "ZUP menu, 'View/Change my Details'");
        EXPECT_FALSE(dialog->IsSending());
        EXPECT_EQ(dialog->GetMailServer(), m_server.Address()) << "the server was fetched first";
    }
    zuptest::PumpEvents();
    EXPECT_EQ(m_server.Connections(), 0);
}

TEST_F(SendTest, SendingLocksExactlyTheEditingControls)
{
    m_server.SetGreeting(""); // a silent server keeps the window sending
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    // Play's state is kept here to compare after the controls come back.
    const bool playBefore = Item(dialog, IDC_PLAY)->isEnabled();
    Send(dialog);
    ASSERT_TRUE(dialog->IsSending());
    // Every control that edits the message or toggles a section is disabled while sending; Cancel
    // stays enabled and the animation plays.
    const int locked[] = {IDOK,
                          IDC_TO,
                          IDC_CC,
                          IDC_SUBJECT,
                          IDC_BCC,
                          IDC_BODY,
                          IDC_ATTACH_LIST,
                          IDC_BROWSE,
                          IDC_TO_LABEL,
                          IDC_CC_LABEL,
                          IDC_VOICE_SLIDER,
                          IDC_PLAY,
                          IDC_RECORD,
                          IDC_DELETE_VOICE,
                          IDC_VOICE_STEP,
                          IDC_ATTACH_HEADER,
                          IDC_SHARED_ATTACH_HEADER,
                          IDC_VOICE_LEFT_CAP,
                          IDC_ATTACH_LEFT_CAP,
                          IDC_VOICE_HEADER,
                          IDC_VOICE_RIGHT_CAP,
                          IDC_ATTACH_RIGHT_CAP};
    for (const int id : locked)
        EXPECT_FALSE(Item(dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(dialog->GetDlgItemAs<AnimationControl>(IDC_ANIMATION)->IsPlaying());
    EXPECT_TRUE(Item(dialog, IDCANCEL)->isEnabled());
    // Stop is not in the locked list; its state is only compared before and after.
    const bool stopBefore = Item(dialog, IDC_STOP)->isEnabled();

    // The failure opens the server dialog, which is cancelled here.
    zuptest::ModalDialogAnswerer cancel([](CDialog& d) { d.EndDialog(IDCANCEL); });
    // A failure status ends the sending state. The animation stops and the editing controls
    // return, with Play and Stop as they were before.
    Status(dialog, MAIL_STATUS_FAILED, 421);
    EXPECT_FALSE(dialog->IsSending());
    EXPECT_FALSE(dialog->GetDlgItemAs<AnimationControl>(IDC_ANIMATION)->IsPlaying());
    EXPECT_TRUE(Item(dialog, IDOK)->isEnabled());
    EXPECT_TRUE(Item(dialog, IDC_TO)->isEnabled());
    EXPECT_EQ(Item(dialog, IDC_PLAY)->isEnabled(), playBefore) << "Play without a recording stays off";
    EXPECT_EQ(Item(dialog, IDC_STOP)->isEnabled(), stopBefore);
}

TEST_F(SendTest, EachStageShowsInTheStatusLine)
{
    CSendMailDlg* dialog = Open(1);
    // Each stage code sets both the window's status and the status label; three further raw codes
    // also read "Sending Mail Body".
    const std::pair<WPARAM, const char*> stages[] = {
        {MAIL_STATUS_RESOLVED, "Resolving Server name"},
        {MAIL_STATUS_CONNECTED, "Connecting To Mail Server"},
        {MAIL_STATUS_HELO, "Connected to Mail Server"},
        {MAIL_STATUS_SECURING, "Securing connection"},
        {MAIL_STATUS_AUTHENTICATING, "Authenticating"},
        {MAIL_STATUS_DATA_SENT, "Sending Mail Body"},
        {164, "Sending Mail Body"},
        {113, "Sending Mail Body"},
        {169, "Sending Mail Body"},
    };
    for (const auto& [code, text] : stages) {
        Status(dialog, code);
        EXPECT_EQ(dialog->GetStatus(), text) << code;
        EXPECT_EQ(dialog->GetDlgItemAs<QLabel>(IDC_STATUS)->text().toStdString(), text) << code;
    }
}

TEST_F(SendTest, AFailureRestoresTheWindowReportsAndOffersTheServer)
{
    struct Case {
        LPARAM value;
        std::string text;
    } cases[] = {{WSAHOST_NOT_FOUND, "Can't Resolve mail server name"},
                 {11004, "Can't Connect To Server"},
                 {554, "Can't Connect To Server"}};
    // WSAHOST_NOT_FOUND gives the resolve text, while 11004 and 554 both give the connect text.
    for (const Case& c : cases) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "kept text"});
        Type(dialog, IDC_SUBJECT, "kept subject");
        // The window is minimized so the box hook can see it restored first.
        dialog->GetWidget()->showMinimized();
        bool restoredBeforeBox = false;
        boxes.OnBox(
            [&](const MessageBoxRequest&) { restoredBeforeBox = !dialog->GetWidget()->isMinimized(); });
        // The server dialog after the box is given a new server and accepted, and both the window
        // and the host take that server.
        zuptest::ModalDialogAnswerer answer([](CDialog& d) {
            d.GetDlgItemAs<QLineEdit>(1000)->setText("smtp.example.net:587");
            d.GetDlgItemAs<QPushButton>(IDOK)->click();
        });
        Status(dialog, MAIL_STATUS_FAILED, c.value);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text + ErrorSuffix);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
        EXPECT_TRUE(restoredBeforeBox);
        EXPECT_EQ(dialog->GetMailServer(), "smtp.example.net:587");
        EXPECT_EQ(m_host.server, "smtp.example.net:587");
        // After the dialog the status returns to Ready, and the typed subject and body are kept.
        EXPECT_EQ(dialog->GetStatus(), "Ready");
        EXPECT_EQ(Text(dialog, IDC_SUBJECT), "kept subject");
        EXPECT_EQ(Text(dialog, IDC_BODY), "kept text");
    }
}

TEST_F(SendTest, EachSecureFailureHasItsOwnStatusAndBox)
{
    const struct {
        LPARAM reason;
        const char* status;
        const char* box;
    } cases[] = {
        {MAIL_FAILURE_CERTIFICATE, "Server certificate refused", "The server's certificate failed the check"},
        {MAIL_FAILURE_INSECURE, "Connection not secure", "could not be made secure"},
        {MAIL_FAILURE_TOO_LARGE, "Message too large", "does not take a message this large"},
        {MAIL_FAILURE_NEEDS_SMTPUTF8, "Address not accepted", "cannot take this address"},
    };
    // Certificate, insecure, too-large and SMTPUTF8 failures each set their own status and box
    // text, and none falls back to the connect text.
    for (const auto& c : cases) {
        zuptest::MessageBoxRecorder boxes;
        CSendMailDlg* dialog = Open(1);
        zuptest::ModalDialogAnswerer cancel([](CDialog& d) { d.EndDialog(IDCANCEL); });
        Status(dialog, MAIL_STATUS_FAILED, c.reason);
        EXPECT_EQ(dialog->GetStatus(), c.status);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.status;
        EXPECT_NE(boxes.Boxes()[0].text.find(c.box), std::string::npos) << boxes.Boxes()[0].text;
        EXPECT_EQ(boxes.Boxes()[0].text.find("Can't Connect"), std::string::npos) << boxes.Boxes()[0].text;
    }
}

TEST_F(SendTest, CancellingTheServerDialogKeepsTheErrorAndTheServer)
{
    CSendMailDlg* dialog = Open(1);
    zuptest::ModalDialogAnswerer cancel([](CDialog& d) { d.EndDialog(IDCANCEL); });
    // Value 0 gives the connect text, which stays as the status when the dialog is cancelled; no
    // server is stored.
    Status(dialog, MAIL_STATUS_FAILED, 0);
    EXPECT_EQ(dialog->GetStatus(), "Can't Connect To Server");
    EXPECT_TRUE(m_host.stored.empty());
}

TEST_F(SendTest, ACloseRequestDuringTheServerDialogClosesTheWindow)
{
    CSendMailDlg* dialog = Open(1);
    const HWND handle = dialog->GetSafeHwnd();
    // The close request is posted while the server dialog is up, with a server typed but not
    // accepted. The window closes and the host stores nothing.
    zuptest::ModalDialogAnswerer close([&](CDialog& d) {
        d.GetDlgItemAs<QLineEdit>(1000)->setText("not.taken.example");
        PostMessage(handle, WM_ZUP_CLOSE_REQUEST, 0, 0);
    });
    Status(dialog, MAIL_STATUS_FAILED, 0);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_TRUE(m_host.stored.empty());
}

TEST_F(SendTest, SendAtOnceDeliversAsTheWindowOpens)
{
    m_server.ReplyToDelivery(1);
    // With sendAtOnce the window is sending as soon as Open returns, and it closes once the
    // message is delivered, with no box.
    CSendMailDlg* dialog = Open(0, {.to = "friend@example.com", .sendAtOnce = 1});
    const HWND handle = dialog->GetSafeHwnd();
    EXPECT_TRUE(dialog->IsSending());
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(SendTest, AfterAFailureNothingIsLostAndSendWorksAgain)
{
    // The first HELO gets a temporary refusal.
    m_server.Reply("421 4.3.2 Try again later\r\n"); // the first HELO
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "First line\nSecond line"});
    const HWND handle = dialog->GetSafeHwnd();
    Type(dialog, IDC_SUBJECT, "Twice");
    // The server dialog that follows the failure is cancelled, so the window stays with its
    // fields.
    zuptest::ModalDialogAnswerer keep([](CDialog& d) { d.EndDialog(IDCANCEL); });
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !m_boxes.Boxes().empty(); }));
    EXPECT_FALSE(dialog->IsSending());
    EXPECT_EQ(Text(dialog, IDC_TO), "friend@example.com");
    EXPECT_EQ(Text(dialog, IDC_SUBJECT), "Twice");
    EXPECT_EQ(Text(dialog, IDC_BODY), "First line\nSecond line");
    // The message waits in the outbox, held by the window so that nothing else sends it now.
    const OutboxStore outbox;
    ASSERT_EQ(outbox.Items().size(), 1u);
    EXPECT_EQ(outbox.Items()[0].state, OutboxState::Queued);
    EXPECT_EQ(outbox.Items()[0].lastError, "server replied 421");
    EXPECT_EQ(outbox.TryLock(outbox.Items()[0].id), nullptr);

    m_server.ReplyToDelivery(1);
    // The second send makes a new connection and delivers the message.
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_EQ(m_server.Connections(), 2);
    EXPECT_TRUE(outbox.Items().empty()) << "sent again, it replaced the first; delivered, it left";
    EXPECT_NE(m_server.Received().find("Subject: Twice\r\n"), std::string::npos);
    // Line breaks typed in the body go out as CRLF.
    EXPECT_NE(m_server.Received().find("First line\r\nSecond line"), std::string::npos);
}

TEST_F(SendTest, AWindowClosedWhileItsMessageIsOutLeavesItToTheOutbox)
{
    // Replies come for HELO, MAIL FROM and RCPT TO, then nothing after DATA, so the window is
    // mid-delivery when it is closed.
    m_server.Reply("250 hi\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply(""); // no answer to DATA
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "Still here"});
    const HWND handle = dialog->GetSafeHwnd();
    Type(dialog, IDC_SUBJECT, "Closed early");
    Send(dialog);
    // The close is posted only once DATA has reached the server.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_server.Received().ends_with("DATA\r\n"); }));
    PostMessage(handle, WM_CLOSE, 0, 0);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    zuptest::PumpEvents();
    const OutboxStore outbox;
    const std::vector<OutboxItem> items = outbox.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subject, "Closed early");
    EXPECT_EQ(items[0].state, OutboxState::Queued) << "the text never went: it may go again";
    // Once the window is gone, TryLock succeeds on the item.
    EXPECT_NE(outbox.TryLock(items[0].id), nullptr) << "the closed window let go of it";
    EXPECT_EQ(m_host.sent, 0);
}

TEST_F(SendTest, AfterARefusedHeloTheNextSendDeliversOnlyTheNewMessageOnce)
{
    m_server.Reply("550 HELO rejected\r\n"); // the first connection's HELO
    CSendMailDlg* dialog = Open(1, {.to = "alice@example.com", .body = "Alice's text"});
    const HWND handle = dialog->GetSafeHwnd();
    Type(dialog, IDC_SUBJECT, "For Alice only");
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer keep([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    Send(dialog);
    // The test waits for the box and the end of sending, then for the client to leave, so the
    // first connection is over before anything is counted.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !m_boxes.Boxes().empty() && !dialog->IsSending(); }));
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_server.ClientGone(); }));
    zuptest::PumpEvents();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Can't Connect To Server" + ErrorSuffix);
    EXPECT_EQ(serverDialogs, 1);
    EXPECT_EQ(Text(dialog, IDC_SUBJECT), "For Alice only");
    EXPECT_EQ(Text(dialog, IDC_BODY), "Alice's text");
    const std::string firstBytes = m_server.Received();
    // The first connection carried nothing but HELO.
    EXPECT_EQ(firstBytes, "HELO example.com\r\n");

    // The user readdresses the message and writes it anew.
    Type(dialog, IDC_TO, "bob@example.com");
    Type(dialog, IDC_SUBJECT, "For Bob");
    Type(dialog, IDC_BODY, "Bob's text");
    m_server.ReplyToDelivery(1);
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_server.Connections(), 2);
    // The second connection's text starts where the first ended. It must hold one HELO and one
    // transaction for Bob.
    const std::string second = m_server.Received().substr(firstBytes.size());
    EXPECT_TRUE(
        second.starts_with("HELO example.com\r\nMAIL FROM:<me@example.com>\r\nRCPT TO:<bob@example.com>\r\n"
                           "DATA\r\nTo: <bob@example.com>\r\nCc: \r\nSubject: For Bob\r\n"))
        << second;
    EXPECT_NE(second.find("\r\n\r\nBob's text"), std::string::npos) << second;
    EXPECT_EQ(second.find("MAIL FROM", second.find("MAIL FROM") + 1), std::string::npos) << "one transaction";
    // "lice" matches Alice and alice alike, so neither the first address nor the first text went
    // out.
    EXPECT_EQ(m_server.Received().find("lice"), std::string::npos) << m_server.Received();
}

TEST_F(SendTest, AnUnresolvableServerGivesOneBoxAndOneServerDialog)
{
    m_host.server = "no-such-host.invalid";
    // The look-up fails at once for any name.
    SetHostLookup([](const std::string&, HostLookupDone done) { done({}, WSAHOST_NOT_FOUND); });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "kept text"});
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer keep([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }));
    zuptest::PumpEvents();
    // One box and one server dialog follow; the status keeps the resolve text, the body is kept
    // and Send is enabled again.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Can't Resolve mail server name" + ErrorSuffix);
    EXPECT_EQ(serverDialogs, 1);
    EXPECT_EQ(dialog->GetStatus(), "Can't Resolve mail server name");
    EXPECT_EQ(Text(dialog, IDC_BODY), "kept text");
    EXPECT_TRUE(Item(dialog, IDOK)->isEnabled());
}

TEST_F(SendTest, EveryRecipientRefusedNamesThemAndOffersNoServerDialog)
{
    // The script answers HELO and MAIL FROM, then refuses both RCPT TO commands with different
    // codes.
    m_server.Reply("250 scripted.example\r\n");
    m_server.Reply("250 2.1.0 Ok\r\n");
    m_server.Reply("550 5.1.1 No such user\r\n");
    m_server.Reply("553 5.1.3 Bad address\r\n");
    CSendMailDlg* dialog = Open(1, {.to = "nobody@example.com", .body = "kept text"});
    Type(dialog, IDC_CC, "gone@example.com");
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer count([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }));
    zuptest::PumpEvents();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    // The box lists each refused address with its code, no server dialog opens, and DATA is never
    // sent.
    EXPECT_EQ(m_boxes.Boxes()[0].text, "The server refused every recipient:\nnobody@example.com (550)\n"
                                       "gone@example.com (553)");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Error");
    EXPECT_EQ(serverDialogs, 0);
    EXPECT_EQ(m_host.sent, 0);
    EXPECT_EQ(m_server.Received().find("DATA"), std::string::npos);
    EXPECT_EQ(Text(dialog, IDC_TO), "nobody@example.com");
    EXPECT_EQ(Text(dialog, IDC_BODY), "kept text");
}

TEST_F(SendTest, ARealServerRefusingEveryRecipientThenGetsOnlyTheReaddressedMessageOnce)
{
    zuptest::SmtpSink sink;
    // SmtpSink runs aiosmtpd; port 0 means the server did not start.
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    m_host.server = "127.0.0.1:" + std::to_string(sink.Port());
    CSendMailDlg* dialog = Open(1, {.to = "nobody@example.com", .body = "For nobody"});
    const HWND handle = dialog->GetSafeHwnd();
    Type(dialog, IDC_SUBJECT, "First");
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer count([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    Send(dialog);
    // The real server needs longer, so the waits here allow 20 seconds.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }, std::chrono::seconds(20)));
    zuptest::PumpEvents();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "The server refused every recipient:\nnobody@example.com (550)");
    EXPECT_EQ(serverDialogs, 0);
    EXPECT_EQ(Text(dialog, IDC_BODY), "For nobody");

    Type(dialog, IDC_TO, "friend@example.com");
    Type(dialog, IDC_SUBJECT, "Second");
    Type(dialog, IDC_BODY, "For a friend");
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_host.sent, 1);
    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), "Second");
    EXPECT_EQ(parsed["to"].toString(), "friend@example.com");
    EXPECT_EQ(parsed["body"].toString().replace("\r\n", "\n"), "For a friend\n");
    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    // The sink holds one message, and its envelope names only the new recipient.
    EXPECT_EQ(envelope["rcpt_tos"].toArray(), QJsonArray({"friend@example.com"}));
    EXPECT_TRUE(sink.Message(2).empty()) << "one message, once";
}

TEST_F(SendTest, TwoWindowsDeliverEachWithItsOwnSenderAndServer)
{
    // The first window's server name is still being looked up when the second window sends.
    std::vector<HostLookupDone> pending;
    // The look-up is held in pending, so the first window stays in its look-up.
    SetHostLookup([&](const std::string& name, HostLookupDone done) {
        EXPECT_EQ(name, "first.example");
        pending.push_back(std::move(done));
    });
    zuptest::ScriptedSmtpServer second;
    m_server.ReplyToDelivery(1);
    second.ReplyToDelivery(1);
    CSendMailDlg* one = Open(1, {.to = "friend@example.com", .sender = "ann@first.example"});
    CSendMailDlg* two = Open(1, {.to = "friend@example.com", .sender = "bob@second.example"});
    const HWND oneHandle = one->GetSafeHwnd();
    const HWND twoHandle = two->GetSafeHwnd();
    // Each window takes the host's server at its own Send: the first gets a name with the scripted
    // port, the second gets the other server's address.
    m_host.server = "first.example:" + std::to_string(m_server.Port());
    Send(one);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return pending.size() == 1; }));
    m_host.server = second.Address();
    Send(two);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(twoHandle); }));
    // The first look-up is answered with loopback only after the second window has delivered and
    // closed.
    pending[0]({QHostAddress(QHostAddress::LocalHost)}, 0);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(oneHandle); }));
    EXPECT_EQ(m_host.sent, 2);
    // Each server saw its own sender's domain in HELO and its own MAIL FROM, and nothing of the
    // other window's sender.
    EXPECT_TRUE(m_server.Received().starts_with("HELO first.example\r\nMAIL FROM:<ann@first.example>\r\n"))
        << m_server.Received();
    EXPECT_TRUE(second.Received().starts_with("HELO second.example\r\nMAIL FROM:<bob@second.example>\r\n"))
        << second.Received();
    EXPECT_EQ(m_server.Received().find("bob@"), std::string::npos);
    EXPECT_EQ(second.Received().find("ann@"), std::string::npos);
}

TEST_F(SendTest, RefusedRecipientsAreNamedBeforeTheWindowCloses)
{
    // The script accepts the first RCPT TO, refuses the second, and then takes the data.
    m_server.Reply("250 scripted.example\r\n");
    m_server.Reply("250 2.1.0 Ok\r\n");
    m_server.Reply("250 2.1.5 Ok\r\n");
    m_server.Reply("550 5.1.1 No such user\r\n");
    m_server.Reply("354 Go ahead\r\n");
    m_server.Reply("250 2.0.0 Ok: queued\r\n");
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com; nobody@example.com"});
    const HWND handle = dialog->GetSafeHwnd();
    bool told = false;
    // The hook records, while the box is up, whether the host has already counted the delivery and
    // the window is still open.
    m_boxes.OnBox([&](const MessageBoxRequest&) { told = m_host.sent == 1 && IsWindow(handle); });
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(told) << "the host hears of the delivery first, and the window is still open";
    EXPECT_NE(m_boxes.Boxes()[0].text.find("nobody@example.com"), std::string::npos)
        << m_boxes.Boxes()[0].text;
    EXPECT_NE(m_boxes.Boxes()[0].text.find("550"), std::string::npos) << m_boxes.Boxes()[0].text;
    // The box names only the refused recipient.
    EXPECT_EQ(m_boxes.Boxes()[0].text.find("friend@example.com"), std::string::npos);
}

// A few MiB of attachment go out in hundreds of slices: the bar along the status line rises to
// the whole message and is gone before the outcome is shown, whichever it is; the status texts
// stay those of the stages, and the host hears the same shares and then the end.
TEST_F(SendTest, ProgressOfALargeAttachmentRisesToTheWholeAndHidesBeforeTheOutcome)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("large.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 6 MiB of random words from a fixed seed fill every byte, so the file is the same on each
        // run.
        QByteArray bytes(6 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(17).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
    }
    const QByteArray attachment = path.toUtf8();
    struct Case {
        const char* finalReply;
        bool delivered;
    } cases[] = {{"250 2.0.0 Ok: queued\r\n", true}, {"554 5.3.4 Message too big\r\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finalReply);
        zuptest::MessageBoxRecorder boxes;
        zuptest::ModalDialogAnswerer cancel([](CDialog& d) { d.EndDialog(IDCANCEL); });
        // Host calls are recorded afresh for each case.
        zuptest::RecordHostCalls();
        m_server.Reply("250 scripted.example\r\n");
        m_server.Reply("250 2.1.0 Ok\r\n");
        m_server.Reply("250 2.1.5 Ok\r\n");
        // A refused recipient makes a delivered message show a box too, while the window is up.
        m_server.Reply("550 5.1.1 No such user\r\n");
        m_server.Reply("354 Go ahead\r\n");
        m_server.Reply(c.finalReply);
        CSendMailDlg* dialog =
            Open(1, {.to = "friend@example.com; nobody@example.com", .attachment = attachment.constData()});
        const HWND handle = dialog->GetSafeHwnd();
        auto* const status = dialog->GetDlgItemAs<QLabel>(IDC_STATUS);
        // The bar is a child of the status label, found by name, and it starts hidden.
        auto* const bar = status->findChild<QProgressBar*>("SendProgress");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isHidden());
        const QString idleTip = status->toolTip();
        // The window, and the bar with it, may be gone once the outcome is shown.
        const int whole = bar->maximum();
        std::vector<int> values;
        QString wholeTip;
        std::vector<std::string> statusesSeen;
        // On every value change the bar must be showing and the status tooltip must hold the
        // bar's. The tooltip at the whole is kept, and each status text seen is recorded.
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            values.push_back(value);
            EXPECT_FALSE(bar->isHidden());
            EXPECT_TRUE(status->toolTip().contains(bar->toolTip())) << status->toolTip().toStdString();
            if (value == whole)
                wholeTip = bar->toolTip();
            statusesSeen.push_back(status->text().toStdString());
        });
        bool hiddenAtOutcome = false;
        // The first box shows the outcome, and the bar must already be hidden then.
        boxes.OnBox([&](const MessageBoxRequest&) { hiddenAtOutcome = bar->isHidden(); });
        QElapsedTimer clock;
        clock.start();
        Send(dialog);
        ASSERT_TRUE(zuptest::WaitUntil([&] { return boxes.Boxes().size() >= 1; }, std::chrono::seconds(60)));
        const qint64 elapsedMs = clock.elapsed();
        EXPECT_TRUE(hiddenAtOutcome);

        ASSERT_GE(values.size(), 2u) << "the first slice and the last are always shown";
        // The values only rise, start low and end at the bar's maximum.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_LT(values.front(), 100);
        EXPECT_EQ(values.back(), whole);
        EXPECT_TRUE(wholeTip.startsWith("100% sent (")) << wholeTip.toStdString();
        for (const std::string& text : statusesSeen)
            EXPECT_EQ(text, "Sending Mail Body");

        // The host heard rising shares of the same size, the whole last, then the end.
        const std::vector<zuptest::HostCall>& calls = zuptest::ProgressCalls();
        ASSERT_GE(calls.size(), 3u);
        // Every call but the last reports d as 0 and the same total b, with a never falling. The
        // call before the last has a equal to b, and the last has d as 1.
        for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].d, 0);
            EXPECT_EQ(calls[i].b, calls.front().b);
            EXPECT_GE(calls[i].a, i > 0 ? calls[i - 1].a : 0);
        }
        EXPECT_EQ(calls[calls.size() - 2].a, calls[calls.size() - 2].b);
        // The total b counts the whole message, which is more than the 6 MiB file alone.
        EXPECT_GT(calls.front().b, 6 * 1024 * 1024);
        EXPECT_EQ(calls.back().d, 1);
        // A few notices a second, not one per slice of the hundreds.
        EXPECT_LE(static_cast<qint64>(calls.size()), elapsedMs / 250 + 3);
        if (c.delivered) {
            ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
        } else {
            // On refusal the window stays open, the bar is hidden, the tooltip is back to its idle
            // text, and the status shows the connect failure.
            ASSERT_TRUE(IsWindow(handle));
            EXPECT_TRUE(bar->isHidden());
            EXPECT_EQ(status->toolTip(), idleTip);
            EXPECT_EQ(dialog->GetStatus(), "Can't Connect To Server");
        }
    }
}

TEST_F(SendTest, ARealServerReceivesTheFieldsWithTheFooter)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    m_host.server = "127.0.0.1:" + std::to_string(sink.Port());
    BCRegistryKey prefs;
    // A footer is written to the user's default preferences before the window opens, and it is
    // expected after the body.
    ASSERT_TRUE(prefs.Create(HKEY_CURRENT_USER, "Software\\Corvanta\\ZUP\\", "DefaultPrefs"));
    prefs.WriteString("Email Message", "\n-- \nsent with ZUP");
    prefs.Close();

    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    const HWND handle = dialog->GetSafeHwnd();
    // A trailing separator after the CC address is accepted.
    Type(dialog, IDC_CC, "other@example.org; ");
    Type(dialog, IDC_SUBJECT, QString::fromUtf8("Grüße"));
    // A line starting with a dot must arrive unchanged.
    Type(dialog, IDC_BODY, QString::fromUtf8("Hallo Jürgen,\n.leading dot\nbye"));
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_host.sent, 1);
    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    // The parser must report no defects in the received message.
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), QString::fromUtf8("Grüße"));
    EXPECT_TRUE(parsed["to"].toString().contains("friend@example.com"))
        << parsed["to"].toString().toStdString();
    EXPECT_TRUE(parsed["cc"].toString().contains("other@example.org"))
        << parsed["cc"].toString().toStdString();
    EXPECT_EQ(parsed["body"].toString().replace("\r\n", "\n").toStdString(),
              "Hallo Jürgen,\n.leading dot\nbye\n-- \nsent with ZUP\n")
        << "the line end before the final dot ends the last line";
    const std::string envelope = sink.Envelope(1);
    // The envelope's sender is the configured address.
    EXPECT_NE(envelope.find("\"me@example.com\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("other@example.org"), std::string::npos) << envelope;
}

TEST_F(SendTest, LongAndForeignTextArrivesIntactInSevenBitLinesWithinTheLimit)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    m_host.server = "127.0.0.1:" + std::to_string(sink.Port());
    QTemporaryDir folder;
    const QString attachmentPath = folder.filePath(QString::fromUtf8("Grüße.txt"));
    QFile attachment(attachmentPath);
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write("abc");
    attachment.close();
    QString paragraph;
    // This builds about 3500 characters of non-ASCII text without a line break.
    for (int i = 0; paragraph.size() < 3500; ++i)
        paragraph += QString::fromUtf8("Grüße Nr. %1, ").arg(i);
    paragraph.truncate(3500);
    // The body then carries lines shaped like a part boundary and part header, and a line holding
    // only a dot; all of these must arrive as body text.
    const QString body = paragraph + "\n--EndOfContentPart\nContent-Type: application/octet-stream;\n"
                                     "\tname=\"evil.exe\"\nContent-Transfer-Encoding: base64\n\nTVqQ\n"
                                     "--EndOfContentPart--\n.\nend";
    QString subject;
    // The subject is exactly 1200 characters and ends in x.
    for (int i = 0; subject.size() < 1200; ++i)
        subject += QString::fromUtf8("Köln ✓ %1 ").arg(i);
    subject.truncate(1199);
    subject += "x";
    QStringList to;
    // Forty recipients are built, person00 to person39.
    for (int i = 0; i < 40; ++i)
        to << QString("person%1@example.org").arg(i, 2, 10, QChar('0'));
    const QByteArray attachmentList = attachmentPath.toUtf8();

    CSendMailDlg* dialog = Open(
        1, {.to = "", .attachment = attachmentList.constData(), .fromText = "M\xc3\xbcller, J\xc3\xb6rg"});
    const HWND handle = dialog->GetSafeHwnd();
    Type(dialog, IDC_TO, to.join("; "));
    Type(dialog, IDC_SUBJECT, subject);
    Type(dialog, IDC_BODY, body);
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(20)));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    const std::string raw = sink.Message(1);
    // Whatever went in, no line may exceed 998 characters and every byte must be 7-bit.
    EXPECT_LE(zuptest::LongestLine(raw), 998u);
    EXPECT_TRUE(zuptest::IsSevenBitText(raw));
    const QJsonObject parsed = zuptest::ParseMessage(raw);
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), subject);
    const QJsonArray from = parsed["from_addresses"].toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject()["name"].toString(), QString::fromUtf8("Müller, Jörg"));
    EXPECT_EQ(from[0].toObject()["address"].toString(), "me@example.com");
    QStringList received;
    for (const QJsonValue& address : parsed["to_addresses"].toArray())
        received << address.toObject()["address"].toString();
    // Every To address arrives, in order.
    EXPECT_EQ(received, to);
    EXPECT_EQ(parsed["body"].toString().replace("\r\n", "\n"), body + "\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1) << "the body's lines made no part of their own";
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), QString::fromUtf8("Grüße.txt"));
    // The three bytes abc arrive base64-encoded as YWJj.
    EXPECT_EQ(attachments[0].toObject()["data"].toString(), "YWJj");
    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    EXPECT_EQ(envelope["rcpt_tos"].toVariant().toStringList(), to);
}

} // namespace
} // namespace composetest
