// Delivery in the secure modes against the scripted server with throwaway certificates: what
// goes out, what never goes out in the clear, and what the user is told.

#include "CertificateCheck.h"
#include "DeliveryFixture.h"
#include "SmtpCapabilities.h"
#include "TestCertificates.h"

#include <functional>

namespace {

using Kind = zuptest::TestCertificates::Kind;

// Builds the test certificates on first use and shares them with every case.
const zuptest::TestCertificates& Certificates()
{
    static const zuptest::TestCertificates certificates;
    return certificates;
}

// The EHLO reply after TLS; it advertises SIZE 10240000, which delivered rows expect as the parsed
// limit and as the SIZE= parameter of MAIL FROM.
const std::string kEhloReply = "250-scripted.example\r\n250-SIZE 10240000\r\n250-8BITMIME\r\n"
                               "250-AUTH PLAIN LOGIN\r\n250 ENHANCEDSTATUSCODES\r\n";
// The EHLO reply in the clear, offering STARTTLS; it is all the client learns before upgrading.
const std::string kEhloWithStartTls = "250-scripted.example\r\n250-STARTTLS\r\n250 8BITMIME\r\n";

// One row: security mode, the server's certificate, what the client trusts, the server's script,
// the expected failure and the exact clear text.
struct SecureCase {
    const char* name;
    SmtpSecurity mode;
    Kind certificate;
    // The CA file, the user's trusted fingerprint: what lets the certificate pass.
    bool withCaFile;
    // When set, the SHA-256 fingerprint of this certificate kind is given to the client as
    // trusted.
    std::optional<Kind> trusted;
    // Scripts the server's replies after its greeting.
    std::function<void(zuptest::ScriptedSmtpServer&)> script;
    // Empty: delivered; else a text the failure must contain.
    const char* failure;
    int failureCode;
    // What the server must have received in the clear, exactly.
    std::string inClear;
};

// STARTTLS delivery: EHLO in the clear, the 220 after which the server starts TLS, then a second
// EHLO and the transaction under encryption.
void ScriptStartTlsDelivery(zuptest::ScriptedSmtpServer& server)
{
    server.Reply(kEhloWithStartTls);
    server.ReplyAndStartTls("220 2.0.0 Ready to start TLS\r\n");
    server.Reply(kEhloReply);
    server.Reply("250 2.1.0 Ok\r\n");
    server.Reply("250 2.1.5 Ok\r\n");
    server.Reply("354 Go ahead\r\n");
    server.Reply("250 2.0.0 Ok: queued\r\n");
}

// Implicit TLS is encrypted from the start, so the script begins at the EHLO reply and nothing is
// sent in the clear.
void ScriptImplicitDelivery(zuptest::ScriptedSmtpServer& server)
{
    server.Reply(kEhloReply);
    server.Reply("250 2.1.0 Ok\r\n");
    server.Reply("250 2.1.5 Ok\r\n");
    server.Reply("354 Go ahead\r\n");
    server.Reply("250 2.0.0 Ok: queued\r\n");
}

// The exact clear text of every STARTTLS row that gets as far as sending STARTTLS.
const std::string kClearUpToStartTls = "EHLO example.com\r\nSTARTTLS\r\n";

// Certificate rows pair each mode with a good, misnamed, expired or unknown-issuer certificate,
// and with a CA file, a trusted fingerprint or neither.
const SecureCase kCases[] = {
    {"StartTlsGoodCertificate", SmtpSecurity::StartTls, Kind::Good, true, std::nullopt,
     ScriptStartTlsDelivery, "", 0, kClearUpToStartTls},
    {"ImplicitTlsGoodCertificate", SmtpSecurity::Tls, Kind::Good, true, std::nullopt, ScriptImplicitDelivery,
     "", 0, ""},
    {"StartTlsWrongName", SmtpSecurity::StartTls, Kind::OtherName, true, std::nullopt, ScriptStartTlsDelivery,
     "issued for another name", MAIL_FAILURE_CERTIFICATE, kClearUpToStartTls},
    {"ImplicitTlsWrongName", SmtpSecurity::Tls, Kind::OtherName, true, std::nullopt, ScriptImplicitDelivery,
     "issued for another name", MAIL_FAILURE_CERTIFICATE, ""},
    {"StartTlsExpired", SmtpSecurity::StartTls, Kind::Expired, true, std::nullopt, ScriptStartTlsDelivery,
     "expired", MAIL_FAILURE_CERTIFICATE, kClearUpToStartTls},
    {"ImplicitTlsUnknownIssuer", SmtpSecurity::Tls, Kind::UnknownIssuer, true, std::nullopt,
     ScriptImplicitDelivery, "issuer is unknown", MAIL_FAILURE_CERTIFICATE, ""},
    {"NoCaFileIsAnUnknownIssuer", SmtpSecurity::StartTls, Kind::Good, false, std::nullopt,
     ScriptStartTlsDelivery, "issuer is unknown", MAIL_FAILURE_CERTIFICATE, kClearUpToStartTls},
    {"TrustedFingerprintPasses", SmtpSecurity::StartTls, Kind::UnknownIssuer, false, Kind::UnknownIssuer,
     ScriptStartTlsDelivery, "", 0, kClearUpToStartTls},
    {"TrustedFingerprintOfAnotherCertificateDoesNot", SmtpSecurity::Tls, Kind::Expired, false, Kind::Good,
     [](zuptest::ScriptedSmtpServer& server) { ScriptImplicitDelivery(server); }, "expired",
     MAIL_FAILURE_CERTIFICATE, ""},
    {"InjectionAfterStartTlsReply", SmtpSecurity::StartTls, Kind::Good, true, std::nullopt,
     [](zuptest::ScriptedSmtpServer& server) {
         server.Reply(kEhloWithStartTls);
         // Extra EHLO lines arrive together with the 220, before TLS starts; the client must fail
         // as insecure rather than read them.
         server.ReplyAndStartTls("220 2.0.0 Ready to start TLS\r\n250-injected\r\n250 AUTH PLAIN\r\n");
     },
     "more than its reply to STARTTLS", MAIL_FAILURE_INSECURE, kClearUpToStartTls},
    {"StartTlsNotOffered", SmtpSecurity::StartTls, Kind::Good, true, std::nullopt,
     [](zuptest::ScriptedSmtpServer& server) { server.Reply(kEhloReply); }, "does not offer STARTTLS",
     MAIL_FAILURE_INSECURE, "EHLO example.com\r\n"},
    {"StartTlsRefused", SmtpSecurity::StartTls, Kind::Good, true, std::nullopt,
     [](zuptest::ScriptedSmtpServer& server) {
         server.Reply(kEhloWithStartTls);
         // A 454 refusal must fail the job with the code in its text instead of going on in the
         // clear.
         server.Reply("454 4.7.0 TLS not available\r\n");
     },
     "refused STARTTLS (454)", MAIL_FAILURE_INSECURE, kClearUpToStartTls},
    {"SecureModeNeverFallsBackToHelo", SmtpSecurity::StartTls, Kind::Good, true, std::nullopt,
     [](zuptest::ScriptedSmtpServer& server) { server.Reply("502 5.5.1 EHLO not implemented\r\n"); }, "", 502,
     "EHLO example.com\r\n"},
};

// Runs the test body once for each row of kCases.
class SecureDelivery : public DeliveryFixture, public ::testing::WithParamInterface<SecureCase> {};

TEST_P(SecureDelivery, DeliversOrFailsWithNothingInTheClear)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const SecureCase& row = GetParam();
    // The server starts TLS at once only for Tls rows; StartTls rows upgrade after the 220 reply.
    m_server.SetTls(Certificates().ServerConfiguration(row.certificate), row.mode == SmtpSecurity::Tls);
    row.script(m_server);
    SmtpSecurityOptions security;
    security.mode = row.mode;
    if (row.withCaFile)
        security.caFile = Certificates().CaFile();
    // With neither a CA file nor a fingerprint, the good certificate fails as an unknown issuer,
    // as the NoCaFileIsAnUnknownIssuer row expects.
    if (row.trusted)
        security.trustedFingerprint = FormatFingerprint(Certificates().Sha256(*row.trusted));
    m_session.SetSecurity(security);
    // The name the certificate must carry, resolved through the test's own look-up.
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));
    const std::string text = Send("bob@example.com", "", "");
    ASSERT_TRUE(WaitForEnd());
    zuptest::PumpEvents();

    const MessageJob& job = *m_session.CurrentJob();
    EXPECT_EQ(m_server.ReceivedInClear(), row.inClear);
    // A row counts as delivered only when both its failure text and its code are empty; the
    // EHLO-refused row has empty text but code 502, so it fails, and searching the detail for an
    // empty text always matches.
    if (*row.failure == '\0' && row.failureCode == 0) {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        // The server names its SIZE limit: MAIL FROM carries the message's size.
        const std::string transaction =
            "MAIL FROM:<alice@example.com> SIZE=" + std::to_string(job.MessageSize()) +
            "\r\nRCPT TO:<bob@example.com>\r\nDATA\r\n";
        // MessageSize is three bytes less than the sent text, for the final ".\r\n": a 500-byte
        // text means SIZE=497.
        EXPECT_EQ(job.MessageSize() + 3, text.size()) << "the pieces, without the final dot";
        // The clear part, then the encrypted EHLO, transaction, message and QUIT; Received holds
        // both parts together.
        EXPECT_EQ(m_server.Received(),
                  row.inClear + "EHLO example.com\r\n" + transaction + text + "QUIT\r\n");
        EXPECT_TRUE(m_server.Encrypted());
        // The capabilities kept on the socket come from the encrypted EHLO, so SIZE is 10240000.
        EXPECT_EQ(SocketsWindow().Socket()->Capabilities().size, 10240000u);
        return;
    }
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(job.FailureCode(), row.failureCode);
    EXPECT_NE(job.FailureDetail().find(row.failure), std::string::npos) << job.FailureDetail();
    // Nothing of the message, in the clear or not.
    EXPECT_EQ(m_server.Received().find("MAIL FROM"), std::string::npos) << m_server.Received();
    // A certificate failure names the fingerprint of the certificate presented, and the server
    // received nothing beyond the clear part.
    if (row.failureCode == MAIL_FAILURE_CERTIFICATE) {
        EXPECT_NE(job.FailureDetail().find("SHA-256 fingerprint: " +
                                           FormatFingerprint(Certificates().Sha256(row.certificate))),
                  std::string::npos)
            << job.FailureDetail();
        EXPECT_EQ(m_server.Received(), row.inClear);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureDelivery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CapabilityCase {
    const char* name;
    std::vector<std::string> lines;
    SmtpCapabilities expected;
};

// Builds an expected result from flags in this order: STARTTLS, 8BITMIME, SMTPUTF8,
// ENHANCEDSTATUSCODES, then SIZE and the AUTH methods.
SmtpCapabilities Expect(bool startTls, bool eightBit, bool utf8, bool enhanced,
                        std::optional<std::uint64_t> size, std::vector<std::string> auth)
{
    SmtpCapabilities capabilities;
    capabilities.startTls = startTls;
    capabilities.eightBitMime = eightBit;
    capabilities.smtpUtf8 = utf8;
    capabilities.enhancedStatusCodes = enhanced;
    capabilities.size = size;
    capabilities.authMethods = std::move(auth);
    return capabilities;
}

TEST(SmtpCapabilitiesParse, Table)
{
    // The first line is the greeting and is never read as a keyword; keywords match in any case;
    // AUTH methods are upper-cased and kept once each, with "AUTH=" accepted too; SIZE alone gives
    // 0, and a SIZE that is not a number stays unset.
    const CapabilityCase cases[] = {
        {"GreetingOnly", {"mail.example Hello"}, Expect(false, false, false, false, std::nullopt, {})},
        {"FirstLineNamesNothing", {"STARTTLS"}, Expect(false, false, false, false, std::nullopt, {})},
        {"All",
         {"mail.example", "starttls", "8BITMIME", "SMTPUTF8", "ENHANCEDSTATUSCODES", "SIZE 35882577",
          "AUTH PLAIN login XOAUTH2"},
         Expect(true, true, true, true, 35882577, {"PLAIN", "LOGIN", "XOAUTH2"})},
        {"SizeWithoutLimit", {"m", "SIZE"}, Expect(false, false, false, false, 0, {})},
        {"SizeNotANumber", {"m", "SIZE lots"}, Expect(false, false, false, false, std::nullopt, {})},
        {"AuthTwiceNoDuplicates",
         {"m", "AUTH PLAIN", "AUTH=PLAIN LOGIN", "AUTH LOGIN"},
         Expect(false, false, false, false, std::nullopt, {"PLAIN", "LOGIN"})},
        {"EmptyAndBlankLines", {"m", "", "   "}, Expect(false, false, false, false, std::nullopt, {})},
    };
    for (const CapabilityCase& row : cases) {
        const SmtpCapabilities found = SmtpCapabilities::Parse(row.lines);
        EXPECT_EQ(found.startTls, row.expected.startTls) << row.name;
        EXPECT_EQ(found.eightBitMime, row.expected.eightBitMime) << row.name;
        EXPECT_EQ(found.smtpUtf8, row.expected.smtpUtf8) << row.name;
        EXPECT_EQ(found.enhancedStatusCodes, row.expected.enhancedStatusCodes) << row.name;
        EXPECT_EQ(found.size, row.expected.size) << row.name;
        EXPECT_EQ(found.authMethods, row.expected.authMethods) << row.name;
    }
}

TEST(Fingerprint, ParsesWhatItFormats)
{
    // A 32-byte digest, the length of a SHA-256 fingerprint.
    const QByteArray digest =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const std::string text = FormatFingerprint(digest);
    // Formatted as lowercase hex pairs joined by colons.
    EXPECT_EQ(text.substr(0, 12), "00:11:22:33:");
    EXPECT_EQ(ParseFingerprint(text), digest);
    // Plain hex in either case, without colons, parses too.
    EXPECT_EQ(ParseFingerprint("00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff"), digest);
    // Two bytes, thirty-three bytes, or characters that are not hex all give an empty result.
    EXPECT_TRUE(ParseFingerprint("0011").isEmpty());
    EXPECT_TRUE(ParseFingerprint(text + ":00").isEmpty());
    EXPECT_TRUE(ParseFingerprint(std::string(64, 'g')).isEmpty());
}

} // namespace
