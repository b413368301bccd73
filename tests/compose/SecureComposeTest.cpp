// The compose window with a protected server: the stored mode and trusted certificate reach
// delivery, a refused certificate is told with its fingerprint, and the server dialog's mode is
// stored by its caller.

#include "AsyncResolver.h"
#include "CSmtpServerDlg.h"
#include "ComposeFixture.h"
#include "FakeHost.h"
#include "PluginGlobals.h"
#include "ScriptedSmtpServer.h"
#include "ServerSecurity.h"
#include "TestCertificates.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <zupemail.h>

namespace composetest {
namespace {

using Kind = zuptest::TestCertificates::Kind;

const zuptest::TestCertificates& Certificates()
{
    // The certificates are built once on first use and shared by every test in the file.
    static const zuptest::TestCertificates certificates;
    return certificates;
}

class SecureCompose : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        // No test here can run without the certificates, so SetUp fails with their error.
        ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
        // The plugin's host callbacks go to the fake host, which holds the server name. TearDown
        // clears the pointer after the base teardown.
        gHostCallback = &m_host;
        m_host.server = "localhost:" + std::to_string(m_server.Port());
        // Look-ups are answered at once with the loopback address, and any other name fails the
        // test.
        SetHostLookup([](const std::string& name, HostLookupDone done) {
            EXPECT_EQ(name, "localhost");
            done({QHostAddress(QHostAddress::LocalHost)}, 0);
        });
        m_server.SetTls(Certificates().ServerConfiguration(Kind::Good), false);
        // The scripted server advertises STARTTLS in its EHLO reply. It then answers STARTTLS and
        // starts TLS with the good certificate before its delivery replies.
        m_server.Reply("250-scripted.example\r\n250 STARTTLS\r\n");
        m_server.ReplyAndStartTls("220 2.0.0 Ready to start TLS\r\n");
        m_server.ReplyToDelivery(1);
    }
    void TearDown() override
    {
        // The base teardown runs first, while the fake host and the look-up are still in place for
        // whatever it closes.
        ComposeTest::TearDown();
        SetHostLookup({});
        gHostCallback = nullptr;
    }
    void Send(CSendMailDlg* dialog)
    {
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(dialog, IDOK)), Qt::LeftButton);
    }

    zuptest::FakeHost m_host;
    zuptest::ScriptedSmtpServer m_server;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(SecureCompose, TheStoredModeAndTrustedCertificateDeliverOverStartTls)
{
    SmtpSecurityOptions stored;
    stored.mode = SmtpSecurity::StartTls;
    // Trusted as it is: the test's CA is not among the system's.
    stored.trustedFingerprint = Certificates().Sha256(Kind::Good).toHex(':').toStdString();
    // The stored fingerprint is the lowercase, colon-separated SHA-256 of the server certificate,
    // stored before the window opens.
    StoreServerSecurity(stored);
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    const HWND handle = dialog->GetSafeHwnd();
    Send(dialog);
    // A delivered message closes the window, so waiting for the handle to go waits for the
    // delivery.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // Only EHLO and STARTTLS went in the clear; MAIL FROM shows up only in the whole received
    // text, after the handshake.
    EXPECT_EQ(m_server.ReceivedInClear(), "EHLO example.com\r\nSTARTTLS\r\n");
    EXPECT_NE(m_server.Received().find("MAIL FROM:<me@example.com>"), std::string::npos);
}

TEST_F(SecureCompose, ARefusedCertificateIsToldWithItsFingerprintAndNothingIsSent)
{
    SmtpSecurityOptions stored;
    stored.mode = SmtpSecurity::StartTls;
    // No fingerprint is stored, so the certificate issued by the test's CA is refused.
    StoreServerSecurity(stored);
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer cancel([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !m_boxes.Boxes().empty(); }));
    const std::string& text = m_boxes.Boxes()[0].text;
    // The first box names the host and the reason, and it carries the fingerprint in uppercase.
    EXPECT_NE(text.find("The certificate of localhost was refused: its issuer is unknown."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(Certificates().Sha256(Kind::Good).toHex(':').toUpper().toStdString()),
              std::string::npos)
        << text;
    ASSERT_EQ(m_boxes.Boxes().size(), 2u) << "the error, then the question";
    EXPECT_NE(m_boxes.Boxes()[1].text.find("Trust this server certificate"), std::string::npos);
    EXPECT_TRUE(m_boxes.Boxes()[1].type & MB_DEFBUTTON2) << "Enter must not trust it";
    // The recorder answers the question with its default button, so no fingerprint is stored.
    EXPECT_TRUE(StoredServerSecurity().trustedFingerprint.empty()) << "answered with the default, No";
    EXPECT_EQ(serverDialogs, 1) << "the server settings open to be corrected";
    EXPECT_EQ(m_host.sent, 0);
    // The server received nothing after STARTTLS.
    EXPECT_EQ(m_server.Received(), "EHLO example.com\r\nSTARTTLS\r\n");
    EXPECT_FALSE(dialog->IsSending());
}

TEST_F(SecureCompose, ACertificateTheUserTrustsIsStoredAndTheNextSendDelivers)
{
    SmtpSecurityOptions stored;
    stored.mode = SmtpSecurity::StartTls;
    StoreServerSecurity(stored);
    // Answers go to the boxes in order: OK to the error box, then Yes to the question.
    m_boxes.Answer(IDOK);
    m_boxes.Answer(IDYES);
    int serverDialogs = 0;
    zuptest::ModalDialogAnswerer count([&](CDialog& d) {
        ++serverDialogs;
        d.EndDialog(IDCANCEL);
    });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    const HWND handle = dialog->GetSafeHwnd();
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_boxes.Boxes().size() == 2; }));
    const std::string expected = Certificates().Sha256(Kind::Good).toHex(':').toUpper().toStdString();
    // Answering Yes stores the fingerprint in the uppercase form shown in the box.
    EXPECT_EQ(StoredServerSecurity().trustedFingerprint, expected);
    EXPECT_EQ(serverDialogs, 0) << "trusting it is the correction";
    // The same certificate on a server with a fresh script.
    zuptest::ScriptedSmtpServer second;
    second.SetTls(Certificates().ServerConfiguration(Kind::Good), false);
    second.Reply("250-scripted.example\r\n250 STARTTLS\r\n");
    second.ReplyAndStartTls("220 2.0.0 Ready to start TLS\r\n");
    second.ReplyToDelivery(1);
    m_host.server = "localhost:" + std::to_string(second.Port());
    // The window must leave its sending state before Send is clicked again.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }));
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_EQ(second.ReceivedInClear(), "EHLO example.com\r\nSTARTTLS\r\n");
    EXPECT_NE(second.Received().find("MAIL FROM:<me@example.com>"), std::string::npos);
}

TEST_F(SecureCompose, TheServerDialogShowsTheStoredModeAndItsCallerStoresTheChoice)
{
    SmtpSecurityOptions stored;
    stored.mode = SmtpSecurity::StartTls;
    StoreServerSecurity(stored);
    // With no server known, Send opens the server dialog before any delivery starts.
    m_host.server.clear();
    ASSERT_EQ(StoredServerSecurity().mode, SmtpSecurity::StartTls);
    int dialogs = 0;
    zuptest::ModalDialogAnswerer choose([&](CDialog& d) {
        // The second is the one a failed delivery opens: it shows what was stored.
        if (++dialogs == 2) {
            EXPECT_EQ(d.GetDlgItemAs<QComboBox>(1001)->currentText(), "SSL/TLS");
            d.EndDialog(IDCANCEL);
            return;
        }
        auto* security = d.GetDlgItemAs<QComboBox>(1001);
        ASSERT_NE(security, nullptr);
        EXPECT_EQ(security->currentText(), "STARTTLS");
        // The security box offers three modes; the first dialog picks SSL/TLS, names a new server
        // and presses OK.
        EXPECT_EQ(security->count(), 3);
        security->setCurrentIndex(security->findText("SSL/TLS"));
        d.GetDlgItemAs<QLineEdit>(1000)->setText("smtp.example.org");
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDOK), Qt::LeftButton);
    });
    // The look-up fails, so delivery fails and opens the server dialog a second time.
    SetHostLookup([](const std::string&, HostLookupDone done) { done({}, WSAHOST_NOT_FOUND); });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    Send(dialog);
    // Send has returned past the first dialog, and by then the host holds the new server and the
    // mode is stored.
    EXPECT_EQ(m_host.server, "smtp.example.org");
    EXPECT_EQ(StoredServerSecurity().mode, SmtpSecurity::Tls);
    EXPECT_TRUE(zuptest::WaitUntil([&] { return dialogs == 2; }));
}

TEST(ServerSecurityNames, ReadBothTheDialogsAndTheCommandLinesNames)
{
    // tls and starttls are read in either case, "ssl" is not a name, and each mode's name reads
    // back to that mode.
    EXPECT_EQ(SecurityFromName("SSL/TLS"), SmtpSecurity::Tls);
    EXPECT_EQ(SecurityFromName("tls"), SmtpSecurity::Tls);
    EXPECT_EQ(SecurityFromName("STARTTLS"), SmtpSecurity::StartTls);
    EXPECT_EQ(SecurityFromName("starttls"), SmtpSecurity::StartTls);
    EXPECT_EQ(SecurityFromName("None"), SmtpSecurity::None);
    EXPECT_EQ(SecurityFromName("ssl"), std::nullopt);
    for (const SmtpSecurity mode : {SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None})
        EXPECT_EQ(SecurityFromName(SecurityName(mode)), mode);
}

} // namespace
} // namespace composetest
