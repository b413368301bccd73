// AUTH PLAIN and LOGIN inside TLS: the exact exchange, a refusal told with the server's text, and
// credentials that never cross a connection that is not secure.

#include "DeliveryFixture.h"
#include "SmtpSink.h"
#include "TestCertificates.h"

#include <functional>

namespace {

using Kind = zuptest::TestCertificates::Kind;

const zuptest::TestCertificates& Certificates()
{
    // The certificates are built once, on first use, and shared by every case in this file. Each
    // test checks Ready before using them.
    static const zuptest::TestCertificates certificates;
    return certificates;
}

// The commands the client must send after logging in, for the fixture's sender and bob as the
// recipient.
const std::string kTransaction = "MAIL FROM:<alice@example.com>\r\nRCPT TO:<bob@example.com>\r\nDATA\r\n";

struct AuthCase {
    const char* name;
    SmtpSecurity mode;
    // Queues the server's replies in order, one per command the client sends.
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    // What the server receives from the client's first EHLO up to the transaction, all of it.
    std::string exchange;
    // Null: delivered; else a text the failure must contain ("": no text).
    const char* failure;
};

// The four replies for MAIL, RCPT, DATA and the end of the message, in that order.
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
         // Both methods are offered and PLAIN is chosen, sending its credentials on the AUTH line
         // itself.
         server.Reply("250-scripted.example\r\n250 AUTH LOGIN PLAIN\r\n");
         server.Reply("235 2.7.0 Authentication successful\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n", nullptr},
    {"LoginWhenPlainIsNotOffered", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH LOGIN\r\n");
         // LOGIN takes two 334 prompts, and the client answers each on a line of its own.
         server.Reply("334 VXNlcm5hbWU6\r\n");
         server.Reply("334 UGFzc3dvcmQ6\r\n");
         server.Reply("235 2.7.0 Authentication successful\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nAUTH LOGIN\r\nYm9i\r\nczNjcmV0IQ==\r\n", nullptr},
    {"RefusedIsAuthenticationFailedWithTheServersText", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n");
         server.Reply("535 5.7.8 Authentication credentials invalid\r\n");
     },
     "EHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n",
     "Authentication failed: 535 5.7.8 Authentication credentials invalid"},
    {"ClosedInsteadOfAReply", SmtpSecurity::Tls,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n");
         // The connection closes instead of answering AUTH. The empty failure text only requires a
         // failed job, and nothing follows AUTH.
         server.Close();
     },
     "EHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n", ""},
    {"NoKnownMethod", SmtpSecurity::Tls,
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH CRAM-MD5\r\n"); },
     "EHLO example.com\r\n", "no way of logging in"},
    {"OnlyAfterStartTls", SmtpSecurity::StartTls,
     [](auto& server) {
         // Offered in the clear as well: it must wait for TLS.
         server.Reply("250-scripted.example\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n");
         // After this reply the scripted server switches to TLS, and the client has to greet again
         // with EHLO before it may send AUTH.
         server.ReplyAndStartTls("220 2.0.0 Ready\r\n");
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN\r\n");
         server.Reply("235 2.7.0 Ok\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\nSTARTTLS\r\nEHLO example.com\r\nAUTH PLAIN AGJvYgBzM2NyZXQh\r\n", nullptr},
    {"NeverWithoutTls", SmtpSecurity::None, [](auto&) {}, "", "would go in the clear"},
};

class AuthDelivery : public DeliveryFixture, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthDelivery, ExchangesExactlyAndFailsClearly)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const AuthCase& row = GetParam();
    // The second argument is true for TLS from the first byte, and false when TLS is to start with
    // STARTTLS.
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
    if (row.failure == nullptr) {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        // A delivery is the exact exchange, the transaction, the message text and QUIT, with
        // nothing else in between.
        EXPECT_EQ(m_server.Received(), row.exchange + kTransaction + text + "QUIT\r\n");
        return;
    }
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    // After a failure the server has received exactly the exchange, with no transaction and no
    // QUIT.
    EXPECT_EQ(m_server.Received(), row.exchange);
    EXPECT_NE(job.FailureDetail().find(row.failure), std::string::npos) << job.FailureDetail();
    // The password must never appear in the failure detail.
    EXPECT_EQ(job.FailureDetail().find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthDelivery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Against aiosmtpd, a server not written here, demanding STARTTLS or speaking TLS at once, and
// AUTH only inside TLS.
struct RealServerCase {
    const char* name;
    const char* tlsOption;
    SmtpSecurity mode;
    const char* password;
    bool delivered;
};

const RealServerCase kRealCases[] = {
    {"StartTlsRightPassword", "--starttls", SmtpSecurity::StartTls, "s3cret!", true},
    {"ImplicitTlsRightPassword", "--implicit-tls", SmtpSecurity::Tls, "s3cret!", true},
    {"StartTlsWrongPassword", "--starttls", SmtpSecurity::StartTls, "guess", false},
};

class RealSecureServer : public DeliveryFixture, public ::testing::WithParamInterface<RealServerCase> {};

TEST_P(RealSecureServer, DeliversOnlyWithTheRightPassword)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const RealServerCase& row = GetParam();
    // The server accepts only bob with the right password, using the good certificate and key for
    // TLS.
    zuptest::SmtpSink sink({row.tlsOption, QString::fromStdString(Certificates().CertificateFile(Kind::Good)),
                            QString::fromStdString(Certificates().KeyFile(Kind::Good)), "--auth", "bob",
                            "s3cret!"});
    ASSERT_NE(sink.Port(), 0) << "aiosmtpd did not start";
    SmtpSecurityOptions security;
    security.mode = row.mode;
    security.caFile = Certificates().CaFile();
    security.userName = "bob";
    security.password = row.password;
    m_session.SetSecurity(security);
    m_session.SetMailServerName("localhost:" + std::to_string(sink.Port()));
    Send("bob@example.com", "", "", "Secure", "Hello over TLS\r\n");
    // A real server runs at its own pace, so the wait allows 30 seconds for the job to leave
    // Pending.
    ASSERT_TRUE(zuptest::WaitUntil(
        [this] {
            const MessageJob* job = m_session.CurrentJob();
            return job != nullptr && job->GetOutcome() != MessageJob::Outcome::Pending;
        },
        std::chrono::seconds(30)));
    const MessageJob& job = *m_session.CurrentJob();
    if (row.delivered) {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        EXPECT_NE(sink.Message(1).find("Hello over TLS"), std::string::npos);
    } else {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
        // The failure code is the server's 535 refusal.
        EXPECT_EQ(job.FailureCode(), 535);
        EXPECT_NE(job.FailureDetail().find("Authentication failed: 535"), std::string::npos)
            << job.FailureDetail();
        // Nothing is accepted, because the refused login comes before any message.
        EXPECT_TRUE(sink.Message(1).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RealSecureServer, ::testing::ValuesIn(kRealCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
