/*
 * Drives whole SMTP deliveries through CMailSession against the fixture's scripted server. Each
 * test checks the exact bytes on the wire, the sequence of status codes posted to the owner
 * window, and what the outbox keeps afterwards. A parameterized suite fails a first delivery at
 * each protocol stage, then checks that a second Send goes out alone and clean. Further tests
 * cover refused recipients, queued jobs sharing one connection, a server-name change, and an abort
 * mid-transaction. A real aiosmtpd sink parses one delivered message end to end.
 */
#include "DeliveryFixture.h"
#include "MimeParser.h"
#include "SmtpSink.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The HELO-mode commands for one job with To, Cc and Bcc: every recipient, the Bcc one included,
// gets its own RCPT.
const std::string kCommands = "HELO example.com\r\n"
                              "MAIL FROM:<alice@example.com>\r\n"
                              "RCPT TO:<bob@example.com>\r\n"
                              "RCPT TO:<carol@example.com>\r\n"
                              "RCPT TO:<dave@example.com>\r\n"
                              "DATA\r\n";

using Delivery = DeliveryFixture;

TEST_F(Delivery, WireBytesAndStatusOfANormalDelivery)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("notes.txt").toStdString();
    std::ofstream(path) << std::string(40000, 'n');
    m_session.AddAttachment(path);
    // The argument matches the number of RCPT commands the job sends: three here, one and two in
    // later tests.
    m_server.ReplyToDelivery(3);
    const std::string text =
        Send("bob@example.com", "carol@example.com", "dave@example.com", "Hi", ".\r\nHello");
    ASSERT_TRUE(WaitForEnd());
    // Lets any status still posted arrive before the full list is compared.
    zuptest::PumpEvents();

    // Received holds only what the client wrote: commands, stuffed text, then QUIT.
    EXPECT_EQ(m_server.Received(), kCommands + text + "QUIT\r\n");
    // The header lines come first, in the classic order, as the composer wrote them.
    EXPECT_TRUE(text.starts_with("To: <bob@example.com>\r\nCc: <carol@example.com>\r\nSubject: Hi\r\n"
                                 "From: Alice <alice@example.com>\r\nDate: "))
        << text;
    EXPECT_EQ(text.find("dave@"), std::string::npos) << "Bcc must not appear in the text";
    EXPECT_NE(text.find("\r\n..\r\nHello"), std::string::npos);
    // The whole list is compared, so an extra or missing status fails the test.
    const std::vector<WPARAM> expected{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                       MAIL_STATUS_DATA_SENT, MAIL_STATUS_DELIVERED};
    EXPECT_EQ(m_owner.Codes(), expected);
    EXPECT_EQ(m_owner.Messages().back().lParam, JobValue());
    EXPECT_TRUE(m_session.Outbox().Items().empty()) << "a delivered message leaves the outbox";
    EXPECT_TRUE(m_lookups.empty()) << "a dotted address is never looked up";
    // QUIT after the last job, answered, and the connection ends.
    EXPECT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
    // The socket object outlives the closed connection and reports Closed.
    EXPECT_EQ(SocketsWindow().Socket()->GetSmtpState(), SmtpState::Closed);
}

// The option that sends short writes at once must be on the connection itself: set before the
// connect it was lost, and the terminator after a short message waited for the server's delayed
// acknowledgement.
TEST_F(Delivery, TheConnectionSendsShortWritesAtOnce)
{
    // QUIT goes unanswered, so the connection is still there to look at.
    m_server.Reply("250 scripted.example\r\n");
    // One reply each for HELO, MAIL, RCPT and DATA, then the final one; nothing is scripted for
    // QUIT.
    m_server.Reply("250 2.1.0 Ok\r\n");
    m_server.Reply("250 2.1.5 Ok\r\n");
    m_server.Reply("354 Go ahead\r\n");
    m_server.Reply("250 2.0.0 Ok: queued\r\n");
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_server.Received().ends_with("QUIT\r\n"); }));
    int clients = 0;
    // Walks this process's own descriptors in /proc; anything that is not a connected socket fails
    // getpeername and is skipped.
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // An IPv6 peer, truncated into this buffer, is then rejected by the family check.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != m_server.Port())
            continue;
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_NE(noDelay, 0);
        ++clients;
    }
    // The server's accepted socket lives in this same process, but the port there is local, not
    // peer, so only the client side is counted.
    EXPECT_EQ(clients, 1) << "the delivery's connection, waiting for QUIT's answer";
}

TEST_F(Delivery, AHostNameIsResolvedFirst)
{
    // A name rather than a dotted address, so the session must resolve it before connecting.
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    // RESOLVED comes first only because a lookup ran.
    const std::vector<WPARAM> expected{MAIL_STATUS_RESOLVED, MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO,
                                       MAIL_STATUS_HELO,     MAIL_STATUS_DATA_SENT, MAIL_STATUS_DELIVERED};
    EXPECT_EQ(m_owner.Codes(), expected);
    EXPECT_EQ(m_lookups, std::vector<std::string>{"localhost"});
}

TEST_F(Delivery, OddButValidRepliesStillDeliver)
{
    // A multi-line greeting, a multi-line HELO reply, a reply split over two writes, a reply of
    // only its code, and two replies in one segment.
    m_server.SetGreeting("220-scripted.example\r\n220-more text\r\n220 ready\r\n");
    // Bare LF line endings, still a valid three-line reply.
    m_server.Reply("250-first\n250-second\n250 last\n");
    // The two pieces go out as separate writes, splitting the reply's code.
    m_server.Reply("25", "0 sender ok\r\n");
    // A code-only reply for bob's RCPT and carol's reply share one segment.
    m_server.Reply("250\r\n250 carol ok\r\n");
    // The turn for carol's RCPT sends nothing, because her reply already went out.
    m_server.Reply("");
    m_server.Reply("250 dave ok\r\n");
    m_server.Reply("354 go\r\n");
    m_server.Reply("250 queued\r\n");
    const std::string text = Send("bob@example.com", "carol@example.com", "dave@example.com");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    EXPECT_EQ(m_server.Received(), kCommands + text + "QUIT\r\n");
}

TEST_F(Delivery, RefusedRecipientDoesNotStopTheTransaction)
{
    m_server.Reply("250 hi\r\n");
    m_server.Reply("250 ok\r\n");
    // Bob is refused, carol is accepted, so there is still a recipient and DATA follows.
    m_server.Reply("550 5.1.1 no such user\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("354 go\r\n");
    m_server.Reply("250 queued\r\n");
    Send("bob@example.com", "carol@example.com", "");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    // Each refusal is kept as the address with the reply code in brackets.
    EXPECT_EQ(m_session.CurrentJob()->RefusedRecipients(), std::vector<std::string>{"bob@example.com (550)"});
}

// A failure at one stage of a first Send, then a second Send with other recipients and text.
struct FailureStage {
    // How much of the first message text the server got.
    enum class Text { None, Part, Whole };
    const char* name;
    // Scripts the first attempt; the server's steps for the second are added after it failed.
    std::function<void(zuptest::ScriptedSmtpServer&, CMailSession&)> script;
    // The first job's failure code.
    int code;
    // The commands the server receives from the first attempt, then the text.
    const char* commands;
    Text text = Text::None;
    // What the outbox keeps of the first message: tried again later, refused for good, or
    // perhaps delivered.
    OutboxState kept = OutboxState::Queued;
};

// Lets gtest print a stage by its name in failure messages.
void PrintTo(const FailureStage& stage, std::ostream* out)
{
    *out << stage.name;
}

class DeliveryAfterFailure : public DeliveryFixture, public ::testing::WithParamInterface<FailureStage> {};

TEST_P(DeliveryAfterFailure, TheFailedJobLeavesEveryQueueAndTheNextSendGoesOutAloneOnce)
{
    const FailureStage& stage = GetParam();
    // Scripts the server before Send, since the connection starts as soon as the job is handed
    // over.
    stage.script(m_server, m_session);
    const std::string firstText = Send("bob@example.com", "", "", "For Bob only", "Bob's text\r\n");
    MessageJob* const first = m_session.CurrentJob();
    // Failures are seen when they happen: 5 s is far below every default time-out.
    ASSERT_TRUE(WaitForEnd());
    // Waits for the connection to end so that queue and outbox checks see the final state.
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
    zuptest::PumpEvents();
    const std::vector<WPARAM> firstCodes = m_owner.Codes();
    // Exactly one failure: a second FAILED for the same job would be counted here.
    ASSERT_EQ(std::count(firstCodes.begin(), firstCodes.end(), MAIL_STATUS_FAILED), 1);
    EXPECT_EQ(m_owner.Messages().back().wParam, MAIL_STATUS_FAILED);
    EXPECT_EQ(m_owner.Messages().back().lParam, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(first->GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(first->FailureCode(), stage.code);
    const std::vector<OutboxItem> kept = m_session.Outbox().Items();
    ASSERT_EQ(kept.size(), 1u);
    // A close seen only after the last slice went out may come once the dot was handed over.
    if (stage.text == FailureStage::Text::Part && first->FinalDotSent()) {
        EXPECT_EQ(kept[0].state, OutboxState::Uncertain);
    } else {
        EXPECT_EQ(kept[0].state, stage.kept);
    }
    EXPECT_EQ(kept[0].attempts, 1);
    EXPECT_FALSE(kept[0].lastError.empty());
    if (kept[0].state == OutboxState::Queued) {
        // 50 rather than 60 leaves slack for the seconds between the failure and this check.
        EXPECT_GE(kept[0].nextTry, QDateTime::currentSecsSinceEpoch() + 50) << "a minute's wait first";
    }
    // No socket exists when the attempt failed before connecting, as in the resolver case.
    if (const CSmtpSocket* socket = SocketsWindow().Socket()) {
        EXPECT_TRUE(socket->Queue().empty());
    }
    const std::string firstBytes = m_server.Received();
    const std::string commands = stage.commands;
    ASSERT_TRUE(firstBytes.starts_with(commands)) << firstBytes;
    // Whatever follows the stage's commands is the message text the server got.
    const std::string textSent = firstBytes.substr(commands.size());
    switch (stage.text) {
    case FailureStage::Text::None:
        EXPECT_EQ(textSent, "");
        break;
    case FailureStage::Text::Part:
        EXPECT_TRUE(firstText.starts_with(textSent)) << textSent;
        break;
    case FailureStage::Text::Whole:
        EXPECT_EQ(textSent, firstText);
        break;
    }

    // Clears what the stage's script changed; the server is named by its dotted address, so no
    // lookup is needed.
    CSmtpSocket::SetTimeouts({});
    SetHostLookup({});
    // Remembers where the second job's statuses begin in the recorder's list.
    const std::size_t before = firstCodes.size();
    m_session.SetMailServerName(m_server.Address());
    m_server.ReplyToDelivery(2);
    const std::string text =
        Send("carol@example.com", "dave@example.com", "", "For Carol", "Carol's text\r\n");
    MessageJob* const second = m_session.CurrentJob();
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_owner.Codes().back() == MAIL_STATUS_DELIVERED; }));
    zuptest::PumpEvents();
    const std::vector<WPARAM> codes = m_owner.Codes();
    // No RESOLVED here, since the dotted address is used as it stands.
    EXPECT_EQ(std::vector<WPARAM>(codes.begin() + static_cast<std::ptrdiff_t>(before), codes.end()),
              (std::vector<WPARAM>{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                   MAIL_STATUS_DATA_SENT, MAIL_STATUS_DELIVERED}));
    EXPECT_EQ(m_owner.Messages().back().lParam, reinterpret_cast<LPARAM>(second));
    // A fresh HELO shows the second job runs on its own conversation, with none of bob's
    // recipients.
    EXPECT_EQ(m_server.Received().substr(firstBytes.size()), "HELO example.com\r\n"
                                                             "MAIL FROM:<alice@example.com>\r\n"
                                                             "RCPT TO:<carol@example.com>\r\n"
                                                             "RCPT TO:<dave@example.com>\r\n"
                                                             "DATA\r\n" +
                                                                 text + "QUIT\r\n");
    EXPECT_EQ(text.find("Bob"), std::string::npos);
    EXPECT_NE(text.find("Carol's text"), std::string::npos);
    // The failed job was removed, so only the second remains.
    EXPECT_EQ(m_session.JobCount(), 1u) << "the failed job is gone";
    EXPECT_TRUE(SocketsWindow().Socket()->Queue().empty());
    // The second Send took the first one's place, and went: nothing is left to go again.
    EXPECT_TRUE(m_session.Outbox().Items().empty());
}

// The pointer-to-member picks which one time-out to shorten; every other stays at its default.
void ShortTimeout(std::chrono::milliseconds SmtpTimeouts::*stage)
{
    SmtpTimeouts timeouts;
    timeouts.*stage = std::chrono::milliseconds(300);
    CSmtpSocket::SetTimeouts(timeouts);
}

// The first attempt's replies, all accepted, up to the one to DATA.
void AcceptUpToData(zuptest::ScriptedSmtpServer& server)
{
    server.Reply("250 hi\r\n");
    server.Reply("250 ok\r\n");
    server.Reply("250 ok\r\n");
}

// The commands the server has seen when each stage fails, compared against the start of Received.
const char* const kHelo = "HELO example.com\r\n";
const char* const kUpToRcpt = "HELO example.com\r\n"
                              "MAIL FROM:<alice@example.com>\r\n"
                              "RCPT TO:<bob@example.com>\r\n";
const char* const kUpToData = "HELO example.com\r\n"
                              "MAIL FROM:<alice@example.com>\r\n"
                              "RCPT TO:<bob@example.com>\r\n"
                              "DATA\r\n";

using Text = FailureStage::Text;

// Test names come from each stage's name, so those names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Stages, DeliveryAfterFailure,
    ::testing::Values(
        FailureStage{"GreetingRefusedConnectionLeftOpen",
                     [](auto& server, auto&) { server.GreetFirstConnection("554 No service\r\n"); }, 554, "",
                     Text::None, OutboxState::Failed},
        FailureStage{"GarbledGreeting",
                     [](auto& server, auto&) { server.GreetFirstConnection("Welcome, friend\r\n"); },
                     MAIL_FAILURE_NO_REPLY, ""},
        FailureStage{"ServiceClosingAtGreeting",
                     [](auto& server, auto&) { server.GreetFirstConnection("421 Try later\r\n", true); }, 421,
                     ""},
        FailureStage{"SilentGreeting",
                     [](auto& server, auto&) {
                         // With no greeting sent and the greeting time-out at 300 ms, the wait
                         // ends quickly in NO_REPLY.
                         server.GreetFirstConnection("");
                         ShortTimeout(&SmtpTimeouts::greeting);
                     },
                     MAIL_FAILURE_NO_REPLY, ""},
        FailureStage{"HeloRefused", [](auto& server, auto&) { server.Reply("550 HELO rejected\r\n"); }, 550,
                     kHelo, Text::None, OutboxState::Failed},
        FailureStage{"HeloAnswered421", [](auto& server, auto&) { server.Reply("421 4.3.2 Bye\r\n"); }, 421,
                     kHelo},
        FailureStage{"ClosedBeforeHeloReply", [](auto& server, auto&) { server.Close(); },
                     MAIL_FAILURE_NO_REPLY, kHelo},
        FailureStage{"BrokenReplyLine", [](auto& server, auto&) { server.Reply("250*broken\r\n"); }, 220,
                     kHelo},
        FailureStage{"ReplyLongerThanTheBuffer",
                     [](auto& server, auto&) { server.Reply("250 " + std::string(3000, 'x') + "\r\n"); }, 220,
                     kHelo},
        FailureStage{"SilentAfterHelo",
                     [](auto& server, auto&) {
                         server.Reply("");
                         // Only the command-reply time-out is shortened, so HELO's silence ends
                         // the attempt.
                         ShortTimeout(&SmtpTimeouts::command);
                     },
                     MAIL_FAILURE_NO_REPLY, kHelo},
        FailureStage{"MailFromRefused",
                     [](auto& server, auto&) {
                         server.Reply("250 hi\r\n");
                         server.Reply("553 5.7.1 Sender refused\r\n");
                     },
                     553, "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n", Text::None,
                     OutboxState::Failed},
        FailureStage{"EveryRecipientRefused",
                     [](auto& server, auto&) {
                         server.Reply("250 hi\r\n");
                         server.Reply("250 ok\r\n");
                         server.Reply("550 5.1.1 No such user\r\n");
                     },
                     550, kUpToRcpt, Text::None, OutboxState::Failed},
        FailureStage{"DataRefused",
                     [](auto& server, auto&) {
                         AcceptUpToData(server);
                         server.Reply("554 No\r\n");
                     },
                     554, kUpToData, Text::None, OutboxState::Failed},
        FailureStage{"ClosedMidData",
                     [](auto& server, auto&) {
                         AcceptUpToData(server);
                         server.Reply("354 go\r\n");
                         server.Close();
                     },
                     MAIL_FAILURE_NO_REPLY, kUpToData, Text::Part},
        FailureStage{"FinalReplyRefused",
                     [](auto& server, auto&) {
                         AcceptUpToData(server);
                         server.Reply("354 go\r\n");
                         server.Reply("552 Too big\r\n");
                     },
                     552, kUpToData, Text::Whole, OutboxState::Failed},
        FailureStage{"SilentAfterTheMessage",
                     [](auto& server, auto&) {
                         AcceptUpToData(server);
                         server.Reply("354 go\r\n");
                         server.Reply("");
                         // Silence after the whole text leaves the server's state unknown, hence
                         // Uncertain.
                         ShortTimeout(&SmtpTimeouts::finalReply);
                     },
                     MAIL_FAILURE_NO_REPLY, kUpToData, Text::Whole, OutboxState::Uncertain},
        FailureStage{"ResolverFailure",
                     [](auto&, CMailSession& session) {
                         session.SetMailServerName("no-such-host.invalid");
                         SetHostLookup(
                             [](const std::string&, HostLookupDone done) { done({}, WSAHOST_NOT_FOUND); });
                     },
                     WSAHOST_NOT_FOUND, ""},
        FailureStage{"ConnectRefused",
                     [](auto&, CMailSession& session) {
                         QTcpServer probe;
                         // A port nobody listens on: take one, then free it.
                         probe.listen(QHostAddress::LocalHost, 0);
                         // The port is read while the probe holds it; the probe closes when the
                         // lambda returns, before Send connects.
                         session.SetMailServerName("127.0.0.1:" + std::to_string(probe.serverPort()));
                     },
                     MAIL_FAILURE_NO_REPLY, ""}),
    [](const ::testing::TestParamInfo<FailureStage>& info) { return std::string(info.param.name); });

TEST_F(Delivery, QueuedJobsGoOutOneAfterAnotherOnOneConnectionThenQuit)
{
    // One HELO reply, then four replies for each of the two jobs, then 221 for the single QUIT.
    m_server.Reply("250 scripted.example\r\n");
    for (int i = 0; i < 2; ++i) {
        m_server.Reply("250 ok\r\n");
        m_server.Reply("250 ok\r\n");
        m_server.Reply("354 go\r\n");
        m_server.Reply("250 queued\r\n");
    }
    m_server.Reply("221 2.0.0 Bye\r\n");
    m_session.ComposeAndSend("bob@example.com", "", "", "First", "one");
    MessageJob* const first = m_session.CurrentJob();
    m_session.ComposeAndSend("bob@example.com", "", "", "Second", "two");
    // The second job is made while the first is still running.
    MessageJob* const second = m_session.CurrentJob();
    // The second waits for the first, then follows it at once: no further Send is needed.
    ASSERT_TRUE(zuptest::WaitUntil([&] {
        return !m_owner.Messages().empty() && m_owner.Messages().back().wParam == MAIL_STATUS_DELIVERED &&
               m_owner.Messages().back().lParam == reinterpret_cast<LPARAM>(second);
    }));
    EXPECT_EQ(first->GetOutcome(), MessageJob::Outcome::Delivered);
    const std::string& received = m_server.Received();
    const std::size_t firstAt = received.find("Subject: First\r\n");
    const std::size_t secondAt = received.find("Subject: Second\r\n");
    ASSERT_NE(firstAt, std::string::npos);
    ASSERT_NE(secondAt, std::string::npos);
    EXPECT_LT(firstAt, secondAt);
    EXPECT_TRUE(received.ends_with("\r\n.\r\nQUIT\r\n")) << received;
    // The first QUIT found is the last six bytes, so there is only one.
    EXPECT_EQ(received.find("QUIT"), received.size() - 6) << "one QUIT, after the last job";
    EXPECT_EQ(m_server.Connections(), 1);
    EXPECT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
}

TEST_F(Delivery, ANewServerNameIsUsedEvenWithAConnectionOpen)
{
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "", "First");
    ASSERT_TRUE(WaitForEnd());
    zuptest::ScriptedSmtpServer other;
    other.ReplyToDelivery(1);
    m_session.SetMailServerName(other.Address());
    Send("bob@example.com", "", "", "Second");
    // Ten statuses are five per delivery (CONNECTED, HELO, HELO, DATA_SENT, DELIVERED); neither
    // needs RESOLVED.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_owner.Messages().size() == 10; }));
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    EXPECT_NE(other.Received().find("Subject: Second\r\n"), std::string::npos);
    EXPECT_EQ(m_server.Received().find("Subject: Second"), std::string::npos);
}

TEST_F(Delivery, CloseRequestDuringATransactionFailsTheRunningJob)
{
    // Only HELO is answered, so MAIL FROM waits and the job stays in progress.
    m_server.Reply("250 hi\r\n");
    Send("bob@example.com", "", "");
    // MAIL FROM goes unanswered: the job is the running one, no longer queued.
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return m_server.Received().find("MAIL FROM") != std::string::npos; }));
    zuptest::PumpEvents();
    m_session.Abort();
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    // No DATA_SENT: the abort came before DATA.
    EXPECT_EQ(m_owner.Codes(), (std::vector<WPARAM>{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                                    MAIL_STATUS_FAILED}));
    EXPECT_EQ(m_owner.Messages().back().lParam, JobValue());
    EXPECT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
}

// A plain TEST without the fixture, so no lookup hook is installed and the dotted address connects
// directly.
TEST(RealServer, MessageArrivesIntactAtAiosmtpd)
{
    zuptest::SmtpSink sink;
    // A port of 0 means the sink process did not start.
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    zuptest::MessageRecorder owner(WM_MAIL_STATUS);
    CMailSession session(owner.GetSafeHwnd());
    session.SetSenderAddress("alice@example.com");
    session.SetMailServerName("127.0.0.1:" + std::to_string(sink.Port()));
    session.SetFromText("Jörg Müller <alice@example.com>");
    QTemporaryDir dir;
    std::string binary(70001, '\0');
    // A generated pattern of every byte value, NUL included; 70001 leaves a remainder of 2 when
    // divided by 3, so its base64 form ends in padding.
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 31 + 7);
    const std::string path = dir.filePath("Grüße.bin").toStdString();
    std::ofstream(path, std::ios::binary) << binary;
    session.AddAttachment(path);
    // A lone dot line, a line starting with two dots, and a non-ASCII line, all of which must come
    // through unchanged.
    const std::string body = "Hello,\r\n.\r\n..two dots\r\nÄ line\r\n";
    session.ComposeAndSend("bob@example.com", "carol@example.com", "dave@example.com", "Grüße ✓", body);
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] {
            // Any code from DELIVERED to FAILED counts as an end here; the exact one is checked
            // after.
            return !owner.Codes().empty() && owner.Codes().back() >= MAIL_STATUS_DELIVERED &&
                   owner.Codes().back() <= MAIL_STATUS_FAILED;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(owner.Codes().back(), MAIL_STATUS_DELIVERED);

    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    EXPECT_EQ(envelope["mail_from"].toString(), "alice@example.com");
    EXPECT_EQ(envelope["helo"].toString(), "example.com");
    // Dave, the Bcc recipient, is in the envelope but not in the To or Cc headers checked below.
    EXPECT_EQ(envelope["rcpt_tos"].toArray(),
              QJsonArray({"bob@example.com", "carol@example.com", "dave@example.com"}));
    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), QString::fromUtf8("Grüße ✓"));
    EXPECT_EQ(parsed["from"].toString(), QString::fromUtf8("Jörg Müller <alice@example.com>"));
    EXPECT_EQ(parsed["to"].toString(), "bob@example.com");
    EXPECT_EQ(parsed["cc"].toString(), "carol@example.com");
    // The parsed body ends with one more CRLF than the body handed to ComposeAndSend.
    EXPECT_EQ(parsed["body"].toString().toStdString(), body + "\r\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), QString::fromUtf8("Grüße.bin"));
    EXPECT_EQ(QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()).toStdString(),
              binary);
}

} // namespace
