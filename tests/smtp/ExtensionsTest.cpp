// What the server's EHLO offers shapes MAIL FROM: SIZE and SMTPUTF8, and a job the
// server cannot take fails before MAIL with both sides named, while the connection serves on.

#include "DeliveryFixture.h"
#include "TestCertificates.h"

#include <QTemporaryDir>
#include <fstream>

namespace {

using Kind = zuptest::TestCertificates::Kind;

const zuptest::TestCertificates& Certificates()
{
    // Built once on first use and shared by every parameter case.
    static const zuptest::TestCertificates certificates;
    return certificates;
}

struct ExtensionCase {
    const char* name;
    // The capability lines after the greeting name.
    const char* capabilities;
    const char* recipient;
    const char* text;
    // Delivered: the MAIL FROM line, "{size}" standing for the message's size. Failed: empty.
    std::string mailFrom;
    int failureCode;
    // Texts the failure must hold, "{size}" as above.
    std::vector<std::string> failure;
};

// Each row scripts an EHLO capability list and expects either a shaped MAIL FROM or a failure code
// whose detail contains the listed texts.
const ExtensionCase kCases[] = {
    {"SizeWithinTheLimit",
     "250 SIZE 100000\r\n",
     "bob@example.com",
     "Hello\r\n",
     "MAIL FROM:<alice@example.com> SIZE={size}",
     0,
     {}},
    {"SizeWithoutFixedLimit",
     "250 SIZE\r\n",
     "bob@example.com",
     "Hello\r\n",
     "MAIL FROM:<alice@example.com> SIZE={size}",
     0,
     {}},
    {"SizeOverTheLimit",
     "250 SIZE 10\r\n",
     "bob@example.com",
     "Hello\r\n",
     "",
     MAIL_FAILURE_TOO_LARGE,
     {"The message is {size} bytes", "at most 10 bytes"}},
    {"NoSizeOffered",
     "250 8BITMIME\r\n",
     "bob@example.com",
     "Hello\r\n",
     "MAIL FROM:<alice@example.com>",
     0,
     {}},
    {"InternationalAddressWithSmtpUtf8",
     "250-SIZE 100000\r\n250 SMTPUTF8\r\n",
     "j\xc3\xb6rg@example.com",
     "Hello\r\n",
     "MAIL FROM:<alice@example.com> SIZE={size} SMTPUTF8",
     0,
     {}},
    {"InternationalAddressWithoutSmtpUtf8",
     "250 8BITMIME\r\n",
     "j\xc3\xb6rg@example.com",
     "Hello\r\n",
     "",
     MAIL_FAILURE_NEEDS_SMTPUTF8,
     {"does not offer SMTPUTF8"}},
};

// Replaces only the first "{size}", with the decimal size: "SIZE={size}" and 22 give "SIZE=22";
// text without it comes back unchanged.
std::string WithSize(std::string text, std::uint64_t size)
{
    if (const std::size_t at = text.find("{size}"); at != std::string::npos)
        text.replace(at, 6, std::to_string(size));
    return text;
}

// A job of the test's own, its message in a file as the outbox keeps one.
class OwnJob {
public:
    // m_folder and m_path are declared before m_job, so the folder exists and the path is set
    // before the comma expression writes the file and hands the path to MessageJob.
    OwnJob(MailEnvelope envelope, const std::string& text)
        : m_path(m_folder.filePath("message.eml").toStdString()),
          m_job(std::move(envelope), (std::ofstream(m_path, std::ios::binary) << text, m_path), text.size())
    {
    }
    MessageJob& Job() { return m_job; }

private:
    QTemporaryDir m_folder;
    const std::string m_path;
    MessageJob m_job;
};

class Extensions : public DeliveryFixture, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extensions, ShapeMailFromOrRefuseBeforeIt)
{
    ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
    const ExtensionCase& row = GetParam();
    // The scripted server runs with TLS and a certificate that the CA file set below can verify.
    m_server.SetTls(Certificates().ServerConfiguration(Kind::Good), true);
    // The greeting name line continues into the row's capability lines, whose last line starts
    // "250 ".
    m_server.Reply(std::string("250-scripted.example\r\n") + row.capabilities);
    const bool delivered = row.failureCode == 0;
    // Failing rows script no replies past EHLO, since the job is refused before MAIL.
    if (delivered) {
        m_server.Reply("250 2.1.0 Ok\r\n");
        m_server.Reply("250 2.1.5 Ok\r\n");
        m_server.Reply("354 Go ahead\r\n");
        m_server.Reply("250 2.0.0 Ok: queued\r\n");
    }
    // Every row ends with the reply to QUIT.
    m_server.Reply("221 2.0.0 Bye\r\n");
    SmtpSecurityOptions security;
    security.mode = SmtpSecurity::Tls;
    security.caFile = Certificates().CaFile();
    // A host name, so the fixture's lookup resolves it to loopback.
    m_session.SetMailServerName("localhost:" + std::to_string(m_server.Port()));

    OwnJob own({"alice@example.com", m_session.GetMailServerName(), {row.recipient}, {}, {}, security},
               std::string("Subject: Hi\r\n\r\n") + row.text);
    MessageJob& job = own.Job();
    const std::uint64_t size = job.MessageSize();
    // The header and blank line are 15 bytes: "Hello\r\n" gives 22.
    EXPECT_EQ(size, 15 + std::string(row.text).size());
    // Posts the job straight to the sockets window, bypassing ComposeAndSend; the job lives on
    // this stack, so the test waits below until the connection is gone.
    PostMessage(m_session.GetSocketsWindowHandle(), WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                reinterpret_cast<LPARAM>(&job));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(zuptest::WaitUntil([this] { return m_server.ClientGone(); }));

    const std::string& received = m_server.Received();
    if (delivered) {
        EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
        EXPECT_TRUE(received.starts_with("EHLO example.com\r\n" + WithSize(row.mailFrom, size) +
                                         "\r\nRCPT TO:<" + row.recipient + ">\r\nDATA\r\n"))
            << received;
        EXPECT_TRUE(received.ends_with(".\r\nQUIT\r\n")) << received;
        return;
    }
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_EQ(job.FailureCode(), row.failureCode);
    for (const std::string& text : row.failure)
        EXPECT_NE(job.FailureDetail().find(WithSize(text, size)), std::string::npos) << job.FailureDetail();
    // Refused before MAIL; the connection still ends in good order.
    EXPECT_EQ(received, "EHLO example.com\r\nQUIT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Extensions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain mode keeps its HELO conversation byte for byte: no parameters, whatever the job.
using PlainExtensions = DeliveryFixture;

TEST_F(PlainExtensions, HeloConversationKeepsMailFromBare)
{
    m_server.ReplyToDelivery(1);
    // Default security options give the plain mode, so even an international recipient is sent
    // with no parameters.
    OwnJob own({"alice@example.com", m_server.Address(), {"j\xc3\xb6rg@example.com"}, {}, {}, {}},
               "Subject: Hi\r\n\r\nHello\r\n");
    MessageJob& job = own.Job();
    PostMessage(m_session.GetSocketsWindowHandle(), WM_MAIL_REQUEST, MAIL_REQUEST_DELIVER,
                reinterpret_cast<LPARAM>(&job));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered) << job.FailureDetail();
    EXPECT_TRUE(m_server.Received().starts_with(
        "HELO example.com\r\nMAIL FROM:<alice@example.com>\r\nRCPT TO:<j\xc3\xb6rg@example.com>\r\n"))
        << m_server.Received();
}

} // namespace
