// AUTH XOAUTH2 and OAUTHBEARER with the token a command prints: the exact exchange, the error
// challenge answered with an empty line, and a command that gives no token.

#include "DeliveryFixture.h"
#include "OAuthSasl.h"
#include "TestCertificates.h"

#include <functional>

namespace {

using Kind = zuptest::TestCertificates::Kind;

// Builds the test certificates on first call and shares them across every parameterised case; the
// test checks Ready() before it uses them.
const zuptest::TestCertificates& Certificates()
{
    static const zuptest::TestCertificates certificates;
    return certificates;
}

// "user=bob^Aauth=Bearer tok-123^A^A" and "n,a=bob,^Aauth=Bearer tok-123^A^A".
const std::string kXoauth2 = "AUTH XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9rLTEyMwEB\r\n";
// The OAUTHBEARER counterpart of kXoauth2, in the exact line form the server must receive; only
// the mechanism name and the GS2 header in front of the user differ.
const std::string kOauthBearer = "AUTH OAUTHBEARER bixhPWJvYiwBYXV0aD1CZWFyZXIgdG9rLTEyMwEB\r\n";
// Prints the token and then a second line; the expected exchanges carry only tok-123, so only the
// first line of output may become the token.
const char* const kTokenCommand = "printf 'tok-123\\nnot the token\\n'";

// One scenario: the command that yields the token, the server's scripted replies, and what the
// wire and the job's failure must show.
struct OAuthCase {
    const char* name;
    const char* tokenCommand;
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    // What the server receives up to the transaction (delivered) or in all (failed).
    std::string exchange;
    // 0: delivered.
    int failureCode;
    // Texts that must each appear in the failure detail; empty for delivered rows.
    std::vector<std::string> failure;
};

// Scripts the replies to MAIL FROM, RCPT TO, DATA, the end of the message and QUIT, in that order,
// so that a row that authenticates can finish a whole delivery.
void Transaction(zuptest::ScriptedSmtpServer& server)
{
    server.Reply("250 2.1.0 Ok\r\n");
    server.Reply("250 2.1.5 Ok\r\n");
    server.Reply("354 Go ahead\r\n");
    server.Reply("250 2.0.0 Ok: queued\r\n");
    server.Reply("221 2.0.0 Bye\r\n");
}

const OAuthCase kCases[] = {
    {"Xoauth2WhenOffered",
     kTokenCommand,
     [](auto& server) {
         // Both token methods are offered here and XOAUTH2 is expected; the next row offers only
         // OAUTHBEARER, so the two rows together fix which method is chosen.
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN XOAUTH2 OAUTHBEARER\r\n");
         server.Reply("235 2.7.0 Accepted\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\n" + kXoauth2,
     0,
     {}},
    {"OAuthBearerWhenOnlyThatIsOffered",
     kTokenCommand,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH PLAIN OAUTHBEARER\r\n");
         server.Reply("235 2.7.0 Accepted\r\n");
         Transaction(server);
     },
     "EHLO example.com\r\n" + kOauthBearer,
     0,
     {}},
    {"ErrorChallengeIsAnsweredWithAnEmptyLine",
     kTokenCommand,
     [](auto& server) {
         server.Reply("250-scripted.example\r\n250 AUTH XOAUTH2\r\n");
         // A 334 after the initial response is an error challenge; the client answers it with an
         // empty line, which is why this row's exchange ends with an extra CRLF, and the server
         // then refuses with 535.
         server.Reply("334 eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJtYWlsIn0=\r\n");
         server.Reply("535 5.7.8 Username and Password not accepted\r\n");
     },
     "EHLO example.com\r\n" + kXoauth2 + "\r\n",
     535,
     {"Authentication failed: 535 5.7.8 Username and Password not accepted", "\"status\":\"401\""}},
    {"FailingCommandSendsNothing",
     "echo 'no token today' >&2; exit 3",
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH XOAUTH2\r\n"); },
     "EHLO example.com\r\n",
     MAIL_FAILURE_TOKEN,
     {"exit status 3"}},
    {"SilentCommandSendsNothing",
     "true",
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH XOAUTH2\r\n"); },
     "EHLO example.com\r\n",
     MAIL_FAILURE_TOKEN,
     {"printed no token"}},
    {"NoTokenMethodOffered",
     kTokenCommand,
     [](auto& server) { server.Reply("250-scripted.example\r\n250 AUTH PLAIN LOGIN\r\n"); },
     "EHLO example.com\r\n",
     MAIL_FAILURE_INSECURE,
     {"no way of logging in with a token"}},
};

// Runs the test body once for each row of kCases.
class OAuthDelivery : public DeliveryFixture, public ::testing::WithParamInterface<OAuthCase> {};

TEST_P(OAuthDelivery, LogsInWithTheTokenOrFailsClearly)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const OAuthCase& row = GetParam();
    // The server speaks TLS from the first byte, so the AUTH line never travels in the clear.
    m_server.SetTls(Certificates().ServerConfiguration(Kind::Good), true);
    row.script(m_server);
    SmtpSecurityOptions security;
    security.mode = SmtpSecurity::Tls;
    security.caFile = Certificates().CaFile();
    security.userName = "bob";
    security.tokenCommand = row.tokenCommand;
    m_session.SetSecurity(security);
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    const std::string text = Send("bob@example.com", "", "");
    // Allows up to 20 seconds because the token command runs as its own process before the job can
    // end.
    ASSERT_TRUE(zuptest::WaitUntil(
        [this] { return m_session.CurrentJob()->GetOutcome() != MessageJob::Outcome::Pending; },
        std::chrono::seconds(20)));

    const MessageJob& job = *m_session.CurrentJob();
    // Authenticating starts with the token command, once there is a method to use it with.
    EXPECT_EQ(std::ranges::count(m_owner.Codes(), MAIL_STATUS_AUTHENTICATING),
              row.failureCode == MAIL_FAILURE_INSECURE ? 0 : 1);
    // Delivered rows compare the whole received text: the row's exchange up to authentication,
    // then the fixed transaction, the message text that Send returned, and QUIT.
    if (row.failureCode == 0) {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        ASSERT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
        EXPECT_EQ(m_server.Received(),
                  row.exchange + "MAIL FROM:<alice@example.com>\r\nRCPT TO:<bob@example.com>\r\nDATA\r\n" +
                      text + "QUIT\r\n");
        return;
    }
    // Failed rows must leave the server with exactly the row's exchange, so nothing follows the
    // failed step.
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(job.FailureCode(), row.failureCode);
    for (const std::string& expected : row.failure)
        EXPECT_NE(job.FailureDetail().find(expected), std::string::npos) << job.FailureDetail();
    // The token must never show up in the failure detail that the user sees.
    EXPECT_EQ(job.FailureDetail().find("tok-123"), std::string::npos);
    // Only the server's 535 counts as an authentication failure; a token command that fails, or no
    // usable method, does not.
    EXPECT_EQ(job.IsAuthenticationFailure(), row.failureCode == 535);
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));
    EXPECT_EQ(m_server.Received(), row.exchange);
}

// The row's name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, OAuthDelivery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One expected initial response: which mechanism, for which user, and the exact bytes that
// OAuthInitialResponse must build.
struct ResponseCase {
    bool xoauth2;
    const char* user;
    std::string response;
};

TEST(OAuthSasl, InitialResponsesAndTheirUserNames)
{
    // The 0x01 byte that separates the fields of both responses.
    const std::string a(1, '\x01');
    const ResponseCase cases[] = {
        {true, "bob@example.com", "user=bob@example.com" + a + "auth=Bearer T" + a + a},
        {false, "bob@example.com", "n,a=bob@example.com," + a + "auth=Bearer T" + a + a},
        // The GS2 header escapes what would end its field.
        {false, "a=b,c", "n,a=a=3Db=2Cc," + a + "auth=Bearer T" + a + a},
    };
    for (const ResponseCase& c : cases)
        EXPECT_EQ(OAuthInitialResponse(c.xoauth2, c.user, "T"), c.response) << c.user;
    // The challenge is base64 text that must decode to its JSON.
    EXPECT_EQ(DecodeOAuthChallenge("eyJzdGF0dXMiOiI0MDEifQ=="), "{\"status\":\"401\"}");
    // Control characters of a hostile server do not reach the user's text.
    EXPECT_EQ(DecodeOAuthChallenge(QByteArray("a\x1b[2Jb\nc").toBase64().toStdString()), "a[2Jbc");
}

} // namespace
