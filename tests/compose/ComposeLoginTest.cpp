// The compose window logging in to a real server (aiosmtpd with STARTTLS and AUTH): the user
// name from the settings, the password from the keyring or asked once, a refused password
// corrected in the server dialog, and no password ever in the settings.

#include "AsyncResolver.h"
#include "BCRegistryKey.h"
#include "CSmtpServerDlg.h"
#include "ComposeFixture.h"
#include "FakeHost.h"
#include "PluginGlobals.h"
#include "SecretStore.h"
#include "ServerSecurity.h"
#include "SmtpSink.h"
#include "TestCertificates.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <zupemail.h>

namespace composetest {
namespace {

using Kind = zuptest::TestCertificates::Kind;
// The sink is started with this user and kPassword as the login it accepts, and SetUp stores this
// user as the settings' user name.
constexpr const char* kUser = "me@example.com";
// Tests search every settings file and each box's text for it, to show it never lands there.
constexpr const char* kPassword = "c0rrect-Horse";

const zuptest::TestCertificates& Certificates()
{
    // A function-local static, so the certificates are made once per process and every case shares
    // them; SetUp checks Ready before anything uses them.
    static const zuptest::TestCertificates certificates;
    return certificates;
}

// Every file below the settings folder that holds the text.
QStringList SettingsHolding(const std::string& text)
{
    QStringList holding;
    // The folder holding the settings file; every file below it, hidden ones and those in
    // subfolders included, is searched.
    const QString folder = QFileInfo(QString::fromStdString(BCRegistryKey::StorageFile())).absolutePath();
    for (QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        // A file that cannot be opened counts as not holding the text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text)))
            holding << file.fileName();
    }
    return holding;
}

class ComposeLogin : public ComposeTest {
protected:
    void SetUp() override
    {
        ComposeTest::SetUp();
        ASSERT_TRUE(Certificates().Ready()) << Certificates().Error();
        ASSERT_NE(m_sink.Port(), 0) << "aiosmtpd did not start";
        gHostCallback = &m_host;
        m_host.server = "localhost:" + std::to_string(m_sink.Port());
        // Every name resolves at once to the loopback address, so sends reach the local sink
        // without a real lookup.
        SetHostLookup([](const std::string&, HostLookupDone done) {
            done({QHostAddress(QHostAddress::LocalHost)}, 0);
        });
        SmtpSecurityOptions stored;
        stored.mode = SmtpSecurity::StartTls;
        stored.userName = kUser;
        // The test's CA is not the system's: its server certificate is trusted as it is.
        stored.trustedFingerprint = Certificates().Sha256(Kind::Good).toHex(':').toStdString();
        // Stored before any window opens, so each send uses STARTTLS and this user name.
        StoreServerSecurity(stored);
    }
    void TearDown() override
    {
        // The base tear-down deletes leftover windows while the host callback and the lookup are
        // still set; they are cleared only afterwards.
        ComposeTest::TearDown();
        SetHostLookup({});
        gHostCallback = nullptr;
    }
    // The keyring entry for this server and user; tests seed m_keyring->secrets under it before
    // sending.
    QString Key() const { return SecretStore::Key(m_host.server, kUser); }
    void Send(CSendMailDlg* dialog)
    {
        QTest::mouseClick(dynamic_cast<QPushButton*>(Item(dialog, IDOK)), Qt::LeftButton);
    }
    // Sends from a new window and waits until it has closed, delivered.
    void SendAndExpectDelivery(const char* subject)
    {
        CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = subject});
        const HWND handle = dialog->GetSafeHwnd();
        Send(dialog);
        // Thirty seconds leave room for TLS and login against the real server; on a timeout the
        // last box's text is shown to explain why.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(30)))
            << (m_boxes.Boxes().empty() ? "" : m_boxes.Boxes().back().text);
    }

    // A member, so the sink is already up when SetUp runs; a port of 0 there means it failed to
    // start.
    zuptest::SmtpSink m_sink{
        {"--starttls", QString::fromStdString(Certificates().CertificateFile(Kind::Good)),
         QString::fromStdString(Certificates().KeyFile(Kind::Good)), "--auth", kUser, kPassword}};
    zuptest::FakeHost m_host;
    zuptest::MessageBoxRecorder m_boxes;
};

TEST_F(ComposeLogin, ThePasswordFromTheKeyringLogsInAndTheMessageIsDelivered)
{
    m_keyring->secrets[Key()] = kPassword;
    int dialogs = 0;
    // Any dialog that comes up is cancelled and counted, so an unexpected password prompt shows as
    // a count, not a hang.
    zuptest::ModalDialogAnswerer none([&](CDialog& d) {
        ++dialogs;
        d.EndDialog(IDCANCEL);
    });
    SendAndExpectDelivery("From the keyring");
    EXPECT_EQ(dialogs, 0) << "nothing to ask";
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_NE(m_sink.Message(1).find("From the keyring"), std::string::npos);
    EXPECT_EQ(SettingsHolding(kPassword), QStringList());
}

TEST_F(ComposeLogin, NothingGoesOutBeforeTheKeyringHasAnswered)
{
    m_keyring->secrets[Key()] = kPassword;
    // With reads held, each keyring read waits in heldReads until ReleaseReads answers it.
    m_keyring->holdReads = true;
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "Waited for"});
    const HWND handle = dialog->GetSafeHwnd();
    Send(dialog);
    // Waits until the send has actually asked the keyring, so the checks below happen while that
    // read is pending.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !m_keyring->heldReads.empty(); }));
    // Long enough for a connection and a login with no password to have happened.
    QTest::qWait(500);
    EXPECT_TRUE(dialog->IsSending()) << "the window waits, locked";
    EXPECT_FALSE(dynamic_cast<QPushButton*>(Item(dialog, IDOK))->isEnabled());
    EXPECT_EQ(m_sink.Envelope(1), "");
    EXPECT_TRUE(m_boxes.Boxes().empty());
    m_keyring->ReleaseReads();
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(30)));
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_NE(m_sink.Message(1).find("Waited for"), std::string::npos);
}

TEST_F(ComposeLogin, WithoutAKeyringThePasswordIsAskedOnceForTheRun)
{
    // With no keyring the password can only come from the dialog.
    m_keyring->reachable = false;
    int dialogs = 0;
    zuptest::ModalDialogAnswerer answer([&](CDialog& d) {
        ++dialogs;
        auto* password = d.GetDlgItemAs<QLineEdit>(1003);
        EXPECT_EQ(d.GetDialog()->focusWidget(), password) << "the password is what is asked for";
        EXPECT_EQ(d.GetDlgItemAs<QLineEdit>(1002)->text(), kUser);
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !d.GetDlgItemAs<QCheckBox>(1004)->isEnabled(); }));
        QTest::keyClicks(password, kPassword);
        QTest::keyClick(password, Qt::Key_Return);
    });
    SendAndExpectDelivery("First");
    SendAndExpectDelivery("Second");
    // One dialog over two sends: the password typed the first time is kept for the rest of the
    // run, while the keyring stays empty.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(m_host.sent, 2);
    EXPECT_NE(m_sink.Message(2).find("Second"), std::string::npos);
    EXPECT_TRUE(m_keyring->secrets.empty());
    EXPECT_EQ(SettingsHolding(kPassword), QStringList());
}

TEST_F(ComposeLogin, CancellingThePasswordSendsNothingAndTheWindowStaysForEditing)
{
    int dialogs = 0;
    zuptest::ModalDialogAnswerer cancel([&](CDialog& d) {
        ++dialogs;
        d.EndDialog(IDCANCEL);
    });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "Kept"});
    Send(dialog);
    // Both conditions: the prompt was answered and the window has left its sending state, so the
    // checks see the end of the attempt.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return dialogs == 1 && !dialog->IsSending(); }));
    zuptest::PumpEvents();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_sink.Envelope(1), "") << "nothing reached the server";
    EXPECT_EQ(m_host.sent, 0);
}

TEST_F(ComposeLogin, ARefusedPasswordOpensTheServerDialogToCorrectItAndTheNextSendDelivers)
{
    // The sink refuses this password with 535, which must lead to the server dialog.
    m_keyring->secrets[Key()] = "wr0ng-Horse";
    int dialogs = 0;
    zuptest::ModalDialogAnswerer correct([&](CDialog& d) {
        ++dialogs;
        EXPECT_EQ(d.GetDlgItemAs<QLineEdit>(1002)->text(), kUser);
        auto* password = d.GetDlgItemAs<QLineEdit>(1003);
        EXPECT_EQ(d.GetDialog()->focusWidget(), password);
        // The refused password is there, selected, so typing replaces it.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return password->text() == "wr0ng-Horse"; }));
        EXPECT_EQ(password->selectedText(), "wr0ng-Horse");
        QTest::keyClicks(password, kPassword);
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDOK), Qt::LeftButton);
    });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com", .body = "Second try"});
    const HWND handle = dialog->GetSafeHwnd();
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return dialogs == 1; }, std::chrono::seconds(30)));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(m_boxes.Boxes()[0].text.find("Authentication failed: 535"), std::string::npos)
        << m_boxes.Boxes()[0].text;
    // The refused password must not appear in the box's text.
    EXPECT_EQ(m_boxes.Boxes()[0].text.find("wr0ng"), std::string::npos);
    EXPECT_EQ(m_sink.Envelope(1), "");
    // The corrected password reaches the keyring asynchronously, hence the wait.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets[Key()] == kPassword; }))
        << "the correction is remembered";
    // The second send waits for the first attempt to end, since OK stays disabled while sending.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !dialog->IsSending(); }));
    Send(dialog);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !IsWindow(handle); }, std::chrono::seconds(30)));
    // Still one dialog: the second send uses the stored correction without asking.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(m_host.sent, 1);
    EXPECT_NE(m_sink.Message(1).find("Second try"), std::string::npos);
    EXPECT_EQ(SettingsHolding(kPassword), QStringList());
    EXPECT_EQ(SettingsHolding("wr0ng-Horse"), QStringList());
}

TEST_F(ComposeLogin, APlainServerNeverGetsThePassword)
{
    SmtpSecurityOptions stored = StoredServerSecurity();
    stored.mode = SmtpSecurity::None;
    StoreServerSecurity(stored);
    m_keyring->secrets[Key()] = kPassword;
    int readsBeforeFailure = -1;
    // Records how many keyring reads had happened when the first box came up.
    m_boxes.OnBox([&](const MessageBoxRequest&) { readsBeforeFailure = m_keyring->reads; });
    // Cancels the server dialog that the failure opens, so the test can end.
    zuptest::ModalDialogAnswerer cancel([&](CDialog& d) { d.EndDialog(IDCANCEL); });
    CSendMailDlg* dialog = Open(1, {.to = "friend@example.com"});
    Send(dialog);
    // The server wants STARTTLS first and says so; the failure opens the server settings.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return readsBeforeFailure >= 0; }, std::chrono::seconds(30)));
    // Zero reads means no password was even looked up for a server without encryption.
    EXPECT_EQ(readsBeforeFailure, 0) << "the send never looked for a password";
    EXPECT_EQ(m_host.sent, 0);
    EXPECT_EQ(m_sink.Envelope(1), "");
}

struct TestConnectionCase {
    const char* name;
    const char* password;
    // Texts the box holds.
    std::vector<const char*> told;
};

// The login fixture's sink and stored settings, run once per row below.
class ServerDialogTest : public ComposeLogin, public ::testing::WithParamInterface<TestConnectionCase> {};

TEST_P(ServerDialogTest, TestConnectionLogsInAsEnteredAndSaysWhatItFound)
{
    const TestConnectionCase& row = GetParam();
    std::optional<MessageBoxRequest> told;
    m_boxes.OnBox([&](const MessageBoxRequest& box) { told = box; });
    // No parent window; DoModal runs its loop and the answerer acts inside it.
    CSmtpServerDlg dialog(nullptr);
    dialog.SetSenderAddress("me@example.com");
    zuptest::ModalDialogAnswerer test([&](CDialog& d) {
        auto* button = d.GetDlgItemAs<QPushButton>(1005);
        EXPECT_TRUE(button->isEnabled());
        QTest::keyClicks(d.GetDlgItemAs<QLineEdit>(1003), row.password);
        QTest::mouseClick(button, Qt::LeftButton);
        // Disabled right after the click and enabled again once the result box has come up, so two
        // tests never overlap.
        EXPECT_FALSE(button->isEnabled()) << "one test at a time";
        ASSERT_TRUE(zuptest::WaitUntil([&] { return told.has_value(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(d.IsModalRunning()) << "the dialog stays for OK or Cancel";
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->caption, "Test connection");
    for (const char* text : row.told)
        EXPECT_NE(told->text.find(text), std::string::npos) << text << " in\n" << told->text;
    EXPECT_EQ(told->text.find(row.password), std::string::npos) << "the password is never shown";
    EXPECT_EQ(m_sink.Envelope(1), "") << "a test sends no message";
    zuptest::PumpEvents();
    // Events are run first, so a store queued by the dialog would already show in writes.
    EXPECT_EQ(m_keyring->writes, 0) << "cancelled: nothing stored";
}

INSTANTIATE_TEST_SUITE_P(
    Login, ServerDialogTest,
    ::testing::Values(
        TestConnectionCase{"Right", kPassword, {"works as set", "Logged in as me@example.com."}},
        TestConnectionCase{"Wrong", "wr0ng-Horse", {"failed", "Authentication failed: 535"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace composetest
