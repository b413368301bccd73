// AUTH PLAIN and LOGIN inside TLS: the exact exchange, a refusal told with the server's text, and
// credentials that never cross a connection that is not secure.

#include "DeliveryFixture.h"
#include "TestCertificates.h"

#include <functional>

namespace {

using Kind = zuptest::TestCertificates::Kind;

const zuptest::TestCertificates& Certificates()
{
    static const zuptest::TestCertificates certificates;
    return certificates;
}

const std::string kTransaction = "MAIL FROM:<alice@example.com>\r\nRCPT TO:<bob@example.com>\r\nDATA\r\n";

struct AuthCase {
    const char* name;
    SmtpSecurity mode;
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    // What the server receives from the client's first EHLO up to the transaction, all of it.
    std::string exchange;
    // Empty: delivered; else a text the failure must contain.
    const char* failure;
};

void Transaction(zuptest::ScriptedSmtpServer& server)
{
    server.Reply("250 2.1.0 Ok\r\n");
    server.Reply("250 2.1.5 Ok\r\n");
    server.Reply("354 Go ahead\r\n");
    server.Reply("250 2.0.0 Ok: queued\r\n");
}

const AuthCase kCases[] = {
    {"PlainWithInitialResponse", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH LOGIN PLAIN\r\n");
         server.Reply("235 2.7.0 Authentication successful\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n", ""},
    {"LoginWhenPlainIsNotOffered", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH LOGIN\r\n");
         server.Reply("334 VXNlcm5hbWU6\r\n");
         server.Reply("334 UGFzc3dvcmQ6\r\n");
         server.Reply("235 2.7.0 Authentication successful\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nAUTH LOGIN\r\nYm9i\r\nczNjcmV0IQ==\r\n", ""},
    {"RefusedIsAuthenticationFailedWithTheServersText", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n");
         server.Reply("535 5.7.8 Authentication credentials invalid\r\n");
     },
     "EHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n",
     "Authentication failed: 535 5.7.8 Authentication credentials invalid"},
    {"NoKnownMethod", SmtpSecurity::Tls,
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH CRAM-MD5\r\n"); },
     "EHLO example.com\r\n", "no way of logging in"},
    {"OnlyAfterStartTls", SmtpSecurity::StartTls,
     [](auto& server) {
         // Offered in the clear as well: it must wait for TLS.
         server.Reply("250-scripted.example\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n");
         server.ReplyAndStartTls("220 2.0.0 Ready\r\n");
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n");
         server.Reply("235 2.7.0 Ok\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nSTARTTLS\r\nEHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n", ""},
    {"NeverWithoutTls", SmtpSecurity::None, [](auto&) {}, "", "would go in the clear"},
};

class AuthDelivery : public DeliveryFixture, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthDelivery, ExchangesExactlyAndFailsClearly)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const AuthCase& row = GetParam();
    if (row.mode != SmtpSecurity::None)
        m_server.SetTls(Certificates().ServerConfiguration(Kind::Good), row.mode == SmtpSecurity::Tls);
    row.script(m_server);
    SmtpSecurityOptions security;
    security.mode = row.mode;
    security.caFile = Certificates().CaFile();
    security.userName = "bob";
    security.password = "s3cret!";
    m_session.SetSecurity(security);
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    const std::string text = Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();

    const MessageJob& job = *m_session.CurrentJob();
    // Nothing of the credentials in the clear, whatever happened.
    EXPECT_EQ(m_server.ReceivedInClear().find("AUTH"), std::string::npos) << m_server.ReceivedInClear();
    if (*row.failure == '\0') {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        EXPECT_EQ(m_server.Received(), row.exchange + kTransaction + text);
        return;
    }
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(m_server.Received(), row.exchange);
    EXPECT_NE(job.FailureDetail().find(row.failure), std::string::npos) << job.FailureDetail();
    EXPECT_EQ(job.FailureDetail().find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthDelivery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
