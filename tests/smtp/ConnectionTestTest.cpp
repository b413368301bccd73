// A connection test: the conversation up to the first MAIL, which never goes out, its report, and
// its failures told as a delivery's are.

#include "CertificateCheck.h"
#include "DeliveryFixture.h"
#include "SmtpSink.h"
#include "TestCertificates.h"

#include <functional>

namespace {

using Kind = zuptest::TestCertificates::Kind;

const zuptest::TestCertificates& Certificates()
{
    static const zuptest::TestCertificates certificates;
    return certificates;
}

// A multi-line EHLO reply that offers a size limit, two login methods and 8BITMIME, which the
// report is expected to describe.
const std::string kEhlo =
    "250-scripted.example\r\n250-SIZE 10485760\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n";
const std::string kAuthPlain = "AUTH PLAIN AGJvYgBzM2NyZXQh\r\n";

struct TestCase {
    const char* name;
    SmtpSecurity mode;
    // Who logs in; none without a user name.
    const char* user;
    // How the certificate passes: the CA file, or else the user's trust in its fingerprint.
    bool withCaFile;
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    // All the server receives, exactly.
    std::string received;
    // Delivered: texts the report must hold; failed: texts the failure detail must hold.
    std::vector<std::string> texts;
    // 0: delivered; else the failure code.
    int failureCode;
};

const TestCase kCases[] = {
    {"StartTlsAndLogin",
     SmtpSecurity::StartTls,
     "bob",
     true,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 STARTTLS\r\n");
         server.ReplyAndStartTls("220 2.0.0 Ready\r\n");
         server.Reply(kEhlo);
         server.Reply("235 2.7.0 Ok\r\n");
         // The conversation ends with QUIT straight after the login, and no MAIL is sent.
         server.Reply("221 2.0.0 Bye\r\n");
     },
     "EHLO example.com\r\nSTARTTLS\r\nEHLO example.com\r\n" + kAuthPlain + "QUIT\r\n",
     {"Secured with TLS 1.", "the certificate was verified", "Login methods offered: PLAIN, LOGIN.",
      "Largest message: 10485760 bytes.", "Logged in as bob."},
     0},
    {"ImplicitTlsWithoutUser",
     SmtpSecurity::Tls,
     "",
     true,
     [](auto& server) {
         // A SIZE keyword without a number makes the report say that there is no fixed size limit.
         server.Reply("250-scripted.example\r\n250 SIZE\r\n");
         server.Reply("221 2.0.0 Bye\r\n");
     },
     "EHLO example.com\r\nQUIT\r\n",
     {"Secured with TLS 1.", "The server offers no login.", "no fixed size limit", "not logged in"},
     0},
    {"TrustedFingerprint",
     SmtpSecurity::Tls,
     "",
     false,
     [](auto& server) {
         // With no SIZE keyword at all, the report says instead that the server names no size
         // limit.
         server.Reply("250 scripted.example\r\n");
         server.Reply("221 2.0.0 Bye\r\n");
     },
     "EHLO example.com\r\nQUIT\r\n",
     {"the certificate is the one you chose to trust", "names no size limit"},
     0},
    {"PlainKeepsHelo",
     SmtpSecurity::None,
     "",
     false,
     [](auto& server) {
         server.Reply("250 scripted.example\r\n");
         server.Reply("221 2.0.0 Bye\r\n");
     },
     "HELO example.com\r\nQUIT\r\n",
     {"Not secured", "not asked what it offers", "not logged in"},
     0},
    {"QuitUnansweredStillReports",
     SmtpSecurity::None,
     "",
     false,
     [](auto& server) { server.Reply("250 scripted.example\r\n"); },
     "HELO example.com\r\nQUIT\r\n",
     {"Not secured"},
     0},
    {"WrongPasswordIsTheServersRefusal",
     SmtpSecurity::Tls,
     "bob",
     true,
     [](auto& server) {
         // With implicit TLS the refused login fails the test with the server's 535, and no QUIT
         // follows.
         server.Reply(kEhlo);
         server.Reply("535 5.7.8 Authentication credentials invalid\r\n");
     },
     "EHLO example.com\r\n" + kAuthPlain,
     {"Authentication failed: 535 5.7.8 Authentication credentials invalid"},
     535},
    {"NoStartTlsOffered",
     SmtpSecurity::StartTls,
     "bob",
     true,
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n"); },
     "EHLO example.com\r\n",
     {"does not offer STARTTLS"},
     MAIL_FAILURE_INSECURE},
};

class ConnectionTest : public DeliveryFixture, public ::testing::WithParamInterface<TestCase> {};

TEST_P(ConnectionTest, RunsUpToMailAndReports)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const TestCase& row = GetParam();
    // Shortens the wait for a reply to QUIT, which keeps the unanswered-QUIT case quick.
    CSmtpSocket::SetTimeouts({.quitReply = std::chrono::milliseconds(300)});
    if (row.mode != SmtpSecurity::None)
        m_server.SetTls(Certificates().ServerConfiguration(Kind::Good), row.mode == SmtpSecurity::Tls);
    row.script(m_server);
    SmtpSecurityOptions security;
    security.mode = row.mode;
    // Without a CA file the certificate passes only through its trusted SHA-256 fingerprint. A
    // mode without TLS needs neither.
    if (row.withCaFile)
        security.caFile = Certificates().CaFile();
    else if (row.mode != SmtpSecurity::None)
        security.trustedFingerprint = FormatFingerprint(Certificates().Sha256(Kind::Good));
    security.userName = row.user;
    // A password is set only when there is a user name, so cases without a user send no AUTH.
    if (*row.user != '\0')
        security.password = "s3cret!";
    m_session.SetSecurity(security);
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    const MessageJob* const job = m_session.TestConnection();
    ASSERT_TRUE(WaitForEnd());
    // The owner's last message carries the job pointer as lParam, and FindJob maps that value back
    // to the job.
    EXPECT_EQ(m_owner.Messages().back().lParam, reinterpret_cast<LPARAM>(job));
    EXPECT_EQ(m_session.FindJob(reinterpret_cast<LPARAM>(job)), job);
    EXPECT_EQ(m_session.CurrentJob(), nullptr) << "a test is no Send";
    // Ended in good order: QUIT answered or timed out, then closed by one side.
    ASSERT_TRUE(zuptest::WaitUntil([this] {
        return m_server.ClientGone() || SocketsWindow().Socket()->GetSmtpState() == SmtpState::Closed;
    }));

    EXPECT_EQ(m_server.Received(), row.received);
    // Each stage the conversation went through is told to the owner.
    const std::vector<WPARAM> codes = m_owner.Codes();
    // The expected value is a bool, so each status must be told exactly once when its step took
    // place and never otherwise.
    EXPECT_EQ(std::ranges::count(codes, MAIL_STATUS_SECURING),
              row.received.find("STARTTLS") != std::string::npos);
    EXPECT_EQ(std::ranges::count(codes, MAIL_STATUS_AUTHENTICATING),
              row.received.find("AUTH ") != std::string::npos);
    const bool delivered = row.failureCode == 0;
    EXPECT_EQ(job->GetOutcome(), delivered ? MessageJob::Outcome::Delivered : MessageJob::Outcome::Failed)
        << job->FailureDetail();
    const std::string& text = delivered ? job->ConnectionReport() : job->FailureDetail();
    for (const std::string& expected : row.texts)
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in: " << text;
    if (!delivered) {
        EXPECT_EQ(job->FailureCode(), row.failureCode);
    }
    // The password must never appear in either the report or the failure detail.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ConnectionTestThenSend = DeliveryFixture;

TEST_F(ConnectionTestThenSend, ASendRightAfterATestGoesOutOnANewConnection)
{
    // No sender yet: the test still greets, with a name of its own.
    m_session.SetSenderAddress("");
    m_server.Reply("250 scripted.example\r\n");
    m_server.Reply("221 2.0.0 Bye\r\n");
    // This reply set serves the send's second connection, after the test's own conversation has
    // used the two replies above.
    m_server.ReplyToDelivery(1);
    const MessageJob* const test = m_session.TestConnection();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(test->GetOutcome(), MessageJob::Outcome::Delivered) << test->FailureDetail();
    m_owner.Clear();
    m_session.SetSenderAddress("alice@example.com");
    const std::string text = Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_session.CurrentJob()->GetOutcome(), MessageJob::Outcome::Delivered)
        << m_session.CurrentJob()->FailureDetail();
    EXPECT_EQ(m_server.Received(),
              "HELO localhost\r\nQUIT\r\nHELO example.com\r\nMAIL FROM:<alice@example.com>\r\n"
              "RCPT TO:<bob@example.com>\r\nDATA\r\n" +
                  text + "QUIT\r\n");
    // The test's connection closes after QUIT, so the send needs a second one.
    EXPECT_EQ(m_server.Connections(), 2);
}

// Against aiosmtpd, which demands STARTTLS and AUTH: the test logs in and sends no message.
TEST_F(ConnectionTestThenSend, RealServerLogsInAndTakesNoMessage)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    zuptest::SmtpSink sink({"--starttls", QString::fromStdString(Certificates().CertificateFile(Kind::Good)),
                            QString::fromStdString(Certificates().KeyFile(Kind::Good)), "--auth", "bob",
                            "s3cret!"});
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    SmtpSecurityOptions security;
    security.mode = SmtpSecurity::StartTls;
    security.caFile = Certificates().CaFile();
    security.userName = "bob";
    security.password = "s3cret!";
    m_session.SetSecurity(security);
    m_session.SetMailServerName("localhost:" + std::to_string(sink.Port()));
    const MessageJob* const job = m_session.TestConnection();
    // A real server runs at its own pace, so the wait allows 30 seconds for the job to leave
    // Pending.
    ASSERT_TRUE(zuptest::WaitUntil([job] { return job->GetOutcome() != MessageJob::Outcome::Pending; },
                                   std::chrono::seconds(30)));
    EXPECT_EQ(job->GetOutcome(), MessageJob::Outcome::Delivered) << job->FailureDetail();
    EXPECT_NE(job->ConnectionReport().find("Logged in as bob."), std::string::npos)
        << job->ConnectionReport();
    EXPECT_NE(job->ConnectionReport().find("Login methods offered: "), std::string::npos);
    // The test logged in without sending MAIL, so the server holds no message.
    EXPECT_TRUE(sink.Message(1).empty());
}

} // namespace
