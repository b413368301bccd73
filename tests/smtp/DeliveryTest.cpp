#include "DeliveryFixture.h"
#include "MimeParser.h"
#include "SmtpSink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <fstream>

namespace {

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
    m_server.ReplyToDelivery(3);
    const std::string text =
        Send("bob@example.com", "carol@example.com", "dave@example.com", "Hi", ".\r\nHello");
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();

    EXPECT_EQ(m_server.Received(), kCommands + text);
    // The header lines come first, in the classic order, as the composer wrote them.
    EXPECT_TRUE(text.starts_with("To: <bob@example.com>\r\nCc: <carol@example.com>\r\nSubject: Hi\r\n"
                                 "From: Alice <alice@example.com>\r\nDate: "))
        << text;
    EXPECT_EQ(text.find("dave@"), std::string::npos) << "Bcc must not appear in the text";
    EXPECT_NE(text.find("\r\n..\r\nHello"), std::string::npos);
    const std::vector<WPARAM> expected{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                       MAIL_STATUS_DATA_SENT, MAIL_STATUS_DELIVERED};
    EXPECT_EQ(m_owner.Codes(), expected);
    EXPECT_EQ(m_owner.Messages().back().lParam, JobValue());
    EXPECT_TRUE(m_session.CurrentJob()->Parts().empty());
    EXPECT_TRUE(m_lookups.empty()) << "a dotted address is never looked up";
    // No QUIT: the connection stays open and idle.
    EXPECT_FALSE(m_server.ClientGone());
    EXPECT_EQ(SocketsWindow().Socket()->GetSmtpState(), SmtpState::Idle);
}

TEST_F(Delivery, AHostNameIsResolvedFirst)
{
    CMailSession::SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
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
    m_server.Reply("250-first\n250-second\n250 last\n");
    m_server.Reply("25", "0 sender ok\r\n");
    m_server.Reply("250\r\n250 carol ok\r\n");
    m_server.Reply("");
    m_server.Reply("250 dave ok\r\n");
    m_server.Reply("354 go\r\n");
    m_server.Reply("250 queued\r\n");
    const std::string text = Send("bob@example.com", "carol@example.com", "dave@example.com");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    EXPECT_EQ(m_server.Received(), kCommands + text);
}

TEST_F(Delivery, RefusedRecipientDoesNotStopTheTransaction)
{
    m_server.Reply("250 hi\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("550 5.1.1 no such user\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("354 go\r\n");
    m_server.Reply("250 queued\r\n");
    Send("bob@example.com", "carol@example.com", "");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    EXPECT_EQ(m_session.CurrentJob()->RefusedRecipients(), std::vector<std::string>{"bob@example.com (550)"});
}

struct FailureCase {
    const char* name;
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    std::vector<WPARAM> codes;
    // The value of the final failure: a reply code, or -1 for the job.
    LPARAM value;
    const char* received;
};

class DeliveryFailure : public DeliveryFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeliveryFailure, ReachesTheComposeWindowAndClosesTheConnection)
{
    CSmtpSocket::SetTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                              std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                              std::chrono::milliseconds(300)});
    GetParam().script(m_server);
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    EXPECT_EQ(m_owner.Codes(), GetParam().codes);
    EXPECT_EQ(m_owner.Messages().back().lParam, GetParam().value == -1 ? JobValue() : GetParam().value);
    EXPECT_TRUE(m_server.Received().starts_with(GetParam().received)) << m_server.Received();
    EXPECT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
}

const std::vector<WPARAM> kAfterHelo{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_FAILED};
const std::vector<WPARAM> kAfterData{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                     MAIL_STATUS_DATA_SENT, MAIL_STATUS_FAILED};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, DeliveryFailure,
    ::testing::Values(FailureCase{"GreetingRefusedThenClosed",
                                  [](auto& server) {
                                      server.SetGreeting("554 go away\r\n");
                                      server.CloseAfterGreeting();
                                  },
                                  {MAIL_STATUS_CONNECTED, MAIL_STATUS_FAILED},
                                  -1,
                                  ""},
                      FailureCase{"SilentServer",
                                  [](auto& server) { server.SetGreeting(""); },
                                  {MAIL_STATUS_CONNECTED, MAIL_STATUS_FAILED},
                                  -1,
                                  ""},
                      FailureCase{"ClosedBeforeHeloReply", [](auto& server) { server.Close(); }, kAfterHelo,
                                  -1, "HELO example.com\r\n"},
                      FailureCase{"HeloRefused", [](auto& server) { server.Reply("501 no\r\n"); }, kAfterHelo,
                                  501, "HELO example.com\r\n"},
                      FailureCase{"BrokenReplyLine", [](auto& server) { server.Reply("250*broken\r\n"); },
                                  kAfterHelo, 220, "HELO example.com\r\n"},
                      FailureCase{
                          "ReplyLongerThanTheBuffer",
                          [](auto& server) { server.Reply("250 " + std::string(3000, 'x') + "\r\n"); },
                          kAfterHelo, 220, "HELO example.com\r\n"},
                      FailureCase{"DataRefused",
                                  [](auto& server) {
                                      server.Reply("250 hi\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("554 no\r\n");
                                  },
                                  kAfterData, 554, "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"},
                      FailureCase{"ClosedMidData",
                                  [](auto& server) {
                                      server.Reply("250 hi\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("354 go\r\n");
                                      server.Close();
                                  },
                                  kAfterData, -1, "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"},
                      FailureCase{"SilentAfterTheMessage",
                                  [](auto& server) {
                                      server.Reply("250 hi\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("354 go\r\n");
                                  },
                                  kAfterData, -1, "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"},
                      FailureCase{"FinalReplyRefused",
                                  [](auto& server) {
                                      server.Reply("250 hi\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("250 ok\r\n");
                                      server.Reply("354 go\r\n");
                                      server.Reply("552 too big\r\n");
                                  },
                                  kAfterData, 552, "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Delivery, ConnectRefusedFailsTheJob)
{
    const quint16 port = m_server.Port();
    QTcpServer probe;
    // A port nobody listens on: take one, then free it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    ASSERT_NE(closedPort, port);
    CMailSession::SetMailServerName("127.0.0.1:" + std::to_string(closedPort));
    Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    EXPECT_EQ(m_owner.Codes(), std::vector<WPARAM>{MAIL_STATUS_FAILED});
    EXPECT_EQ(m_owner.Messages().back().lParam, JobValue());
}

TEST_F(Delivery, SecondJobWaitsBehindTheFirstUntilAFurtherJob)
{
    m_server.ReplyToDelivery(1);
    m_session.ComposeAndSend("bob@example.com", "", "", "First", "one");
    MessageJob* const first = m_session.CurrentJob();
    m_session.ComposeAndSend("bob@example.com", "", "", "Second", "two");
    MessageJob* const second = m_session.CurrentJob();
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    EXPECT_EQ(m_owner.Messages().back().lParam, reinterpret_cast<LPARAM>(first));
    CSmtpSocket& socket = *SocketsWindow().Socket();
    ASSERT_EQ(socket.Queue().size(), 1u);
    EXPECT_EQ(socket.Queue()[0], second);
    const int connections = m_server.Connections();

    // A further job on the idle connection starts the one that waited.
    m_server.Reply("250 ok\r\n");
    m_server.Reply("250 ok\r\n");
    m_server.Reply("354 go\r\n");
    m_server.Reply("250 queued\r\n");
    m_session.ComposeAndSend("bob@example.com", "", "", "Third", "three");
    ASSERT_TRUE(zuptest::WaitUntil([&] {
        return m_owner.Messages().back().wParam == MAIL_STATUS_DELIVERED &&
               m_owner.Messages().back().lParam == reinterpret_cast<LPARAM>(second);
    }));
    EXPECT_NE(m_server.Received().find("Subject: Second\r\n"), std::string::npos);
    EXPECT_EQ(m_server.Connections(), connections);
}

TEST_F(Delivery, ANewServerNameIsUsedEvenWithAConnectionOpen)
{
    m_server.ReplyToDelivery(1);
    Send("bob@example.com", "", "", "First");
    ASSERT_TRUE(WaitForEnd());
    zuptest::ScriptedSmtpServer other;
    other.ReplyToDelivery(1);
    CMailSession::SetMailServerName(other.Address());
    Send("bob@example.com", "", "", "Second");
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_owner.Messages().size() == 10; }));
    EXPECT_EQ(m_owner.Codes().back(), MAIL_STATUS_DELIVERED);
    EXPECT_NE(other.Received().find("Subject: Second\r\n"), std::string::npos);
    EXPECT_EQ(m_server.Received().find("Subject: Second"), std::string::npos);
}

TEST_F(Delivery, CloseRequestDuringATransactionFailsTheRunningJob)
{
    m_server.Reply("250 hi\r\n");
    Send("bob@example.com", "", "");
    // MAIL FROM goes unanswered: the job is the running one, no longer queued.
    ASSERT_TRUE(
        zuptest::WaitUntil([&] { return m_server.Received().find("MAIL FROM") != std::string::npos; }));
    zuptest::PumpEvents();
    m_session.Abort();
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();
    EXPECT_EQ(m_owner.Codes(), (std::vector<WPARAM>{MAIL_STATUS_CONNECTED, MAIL_STATUS_HELO, MAIL_STATUS_HELO,
                                                    MAIL_STATUS_FAILED}));
    EXPECT_EQ(m_owner.Messages().back().lParam, JobValue());
    EXPECT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
}

TEST(RealServer, MessageArrivesIntactAtAiosmtpd)
{
    zuptest::SmtpSink sink;
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    zuptest::MessageRecorder owner(WM_MAIL_STATUS);
    CMailSession session(owner.GetSafeHwnd());
    CMailSession::SetSenderAddress("alice@example.com");
    CMailSession::SetMailServerName("127.0.0.1:" + std::to_string(sink.Port()));
    session.SetFromText("Jörg Müller <alice@example.com>");
    QTemporaryDir dir;
    std::string binary(70001, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 31 + 7);
    const std::string path = dir.filePath("Grüße.bin").toStdString();
    std::ofstream(path, std::ios::binary) << binary;
    session.AddAttachment(path);
    const std::string body = "Hello,\r\n.\r\n..two dots\r\nÄ line\r\n";
    session.ComposeAndSend("bob@example.com", "carol@example.com", "dave@example.com", "Grüße ✓", body);
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] {
            return !owner.Codes().empty() && owner.Codes().back() >= MAIL_STATUS_DELIVERED &&
                   owner.Codes().back() <= MAIL_STATUS_FAILED;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(owner.Codes().back(), MAIL_STATUS_DELIVERED);
    CMailSession::SetMailServerName("");

    const QJsonObject envelope =
        QJsonDocument::fromJson(QByteArray::fromStdString(sink.Envelope(1))).object();
    EXPECT_EQ(envelope["mail_from"].toString(), "alice@example.com");
    EXPECT_EQ(envelope["helo"].toString(), "example.com");
    EXPECT_EQ(envelope["rcpt_tos"].toArray(),
              QJsonArray({"bob@example.com", "carol@example.com", "dave@example.com"}));
    const QJsonObject parsed = zuptest::ParseMessage(sink.Message(1));
    ASSERT_FALSE(parsed.isEmpty());
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), QString::fromUtf8("Grüße ✓"));
    EXPECT_EQ(parsed["from"].toString(), QString::fromUtf8("Jörg Müller <alice@example.com>"));
    EXPECT_EQ(parsed["to"].toString(), "bob@example.com");
    EXPECT_EQ(parsed["cc"].toString(), "carol@example.com");
    EXPECT_EQ(parsed["body"].toString().toStdString(), body + "\r\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), QString::fromUtf8("Grüße.bin"));
    EXPECT_EQ(QByteArray::fromBase64(attachments[0].toObject()["data"].toString().toLatin1()).toStdString(),
              binary);
}

} // namespace
