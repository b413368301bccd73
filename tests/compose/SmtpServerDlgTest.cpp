/*
 * Tests for the SMTP server dialog that run it modally with a scripted action inside its loop,
 * then check the result code and what the dialog exposes afterwards. Before each test the fixture
 * empties the INI settings file, sets the base registry key and installs a fake secret store
 * backed by a shared fake keyring. After each test it clears the host callback and the store.
 * Small helpers fetch controls by dialog item id. The login tests trace where the user name and
 * password end up: in the settings, in the keyring, or only in the store's memory for this run.
 */
#include "BCRegistryKey.h"
#include "CSmtpServerDlg.h"
#include "FakeHost.h"
#include "FakeSecretBackend.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ServerSecurity.h"
#include "TestSupport.h"
#include "ZUPMsgAPI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <zupemail.h>

namespace {

using zuptest::FakeHost;

class SmtpServerDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptying the settings file keeps security options stored by an earlier test from showing
        // up in this one, and sync writes the empty state to disk.
        QSettings storage(QString::fromStdString(BCRegistryKey::StorageFile()), QSettings::IniFormat);
        storage.clear();
        storage.sync();
        gBaseRegistryKey = "Software\\Corvanta\\ZUP\\";
        // The store is built around m_keyring, so tests can seed secrets and count keyring writes
        // and removals directly.
        gSecretStore = zuptest::MakeFakeStore(m_keyring);
    }
    void TearDown() override
    {
        // Each FakeHost lives on its test's stack, so the global is cleared here and never points
        // at a destroyed host.
        gHostCallback = nullptr;
        gSecretStore.reset();
    }

    // Runs the dialog with the action inside its loop; returns the result.
    INT_PTR Run(CSmtpServerDlg& dialog, std::function<void(CSmtpServerDlg&)> action)
    {
        // The answerer must exist before DoModal so the action runs once the loop has started;
        // every action in this file ends the dialog itself, by a key, a click, EndDialog or a
        // close request.
        zuptest::ModalDialogAnswerer answer([&](CDialog& d) { action(static_cast<CSmtpServerDlg&>(d)); });
        return dialog.DoModal();
    }

    // Shared with the fake store, so what the dialog saves through gSecretStore can be read back
    // here.
    const std::shared_ptr<zuptest::FakeKeyring> m_keyring = std::make_shared<zuptest::FakeKeyring>();
};

// Item 1000 is the server name edit; IDOK is the default button.
QLineEdit* Edit(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QLineEdit>(1000);
}
QPushButton* Ok(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QPushButton>(IDOK);
}

TEST_F(SmtpServerDlgTest, WithoutAHostItOpensEmptyAndOkFollowsTheText)
{
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        EXPECT_EQ(d.GetDialog()->windowTitle(), "Setup your outgoing (SMTP) mail server");
        EXPECT_TRUE(Edit(d)->text().isEmpty());
        EXPECT_FALSE(Ok(d)->isEnabled());
        QTest::keyClicks(Edit(d), "s");
        EXPECT_TRUE(Ok(d)->isEnabled());
        QTest::keyClick(Edit(d), Qt::Key_Backspace);
        EXPECT_FALSE(Ok(d)->isEnabled());
        QTest::keyClick(Edit(d), Qt::Key_Return); // the disabled default button does nothing
        // Return on the disabled default button did not end the modal loop.
        EXPECT_TRUE(d.IsModalRunning());
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(3), Qt::LeftButton); // help without a host
        QTest::keyClicks(Edit(d), "smtp.example.org:587");
        QTest::keyClick(Edit(d), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.ServerName(), "smtp.example.org:587");
}

TEST_F(SmtpServerDlgTest, TestConnectionNeedsAServerAndASender)
{
    // The test button, item 1005, is enabled only when there is both server text and a sender
    // address; with sender false it stays disabled after the server is typed.
    for (const bool sender : {false, true}) {
        CSmtpServerDlg dialog(nullptr);
        if (sender)
            dialog.SetSenderAddress("me@example.org");
        Run(dialog, [&](CSmtpServerDlg& d) {
            auto* test = d.GetDlgItemAs<QPushButton>(1005);
            EXPECT_FALSE(test->isEnabled()) << "no server";
            QTest::keyClicks(Edit(d), "smtp.example.org");
            EXPECT_EQ(test->isEnabled(), sender);
            // This case ends with IDCANCEL, so no result is checked.
            d.EndDialog(IDCANCEL);
        });
    }
}

TEST_F(SmtpServerDlgTest, StartsFromTheHostsNameAndAsksTheHostForHelp)
{
    FakeHost host;
    host.server = "mail.example.net";
    gHostCallback = &host;
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        EXPECT_EQ(Edit(d)->text(), "mail.example.net");
        EXPECT_TRUE(Ok(d)->isEnabled());
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(3), Qt::LeftButton);
        EXPECT_TRUE(d.IsModalRunning()) << "help leaves the dialog open";
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(host.helpShown, 1);
    // Help goes to the host callback, but the chosen name is only read back through ServerName.
    EXPECT_EQ(host.server, "mail.example.net") << "the dialog never stores the name itself";
}

TEST_F(SmtpServerDlgTest, TakesAtMost260Characters)
{
    CSmtpServerDlg dialog(nullptr);
    Run(dialog, [](CSmtpServerDlg& d) {
        // 300 characters are inserted in one step; the edit keeps 260 of them, and that is exactly
        // what ServerName returns.
        Edit(d)->insert(QString(300, u'x'));
        QTest::keyClick(Edit(d), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ServerName(), std::string(260, 'x'));
}

TEST_F(SmtpServerDlgTest, ACloseRequestEndsItWithZero)
{
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        QTest::keyClicks(Edit(d), "typed.example.org");
        // The close request is posted to the dialog's own window and ends the loop with 0 rather
        // than IDCANCEL.
        PostMessage(d.GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    });
    EXPECT_EQ(result, 0);
}

QLineEdit* UserName(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QLineEdit>(1002);
}
QLineEdit* Password(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QLineEdit>(1003);
}
QCheckBox* Remember(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QCheckBox>(1004);
}
// findText returns -1 for a name that is not in the list, which leaves the combo with no
// selection.
void ChooseSecurity(CSmtpServerDlg& d, const char* name)
{
    auto* security = d.GetDlgItemAs<QComboBox>(1001);
    security->setCurrentIndex(security->findText(name));
}

// Every file below the settings folder that holds the text.
QStringList SettingsHolding(const std::string& text)
{
    QStringList holding;
    // The search starts at the folder that holds the settings file and takes in hidden files and
    // every subfolder.
    const QString folder = QFileInfo(QString::fromStdString(BCRegistryKey::StorageFile())).absolutePath();
    for (QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        // Files that cannot be opened are skipped, and the match is on raw bytes.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text)))
            holding << file.fileName();
    }
    return holding;
}

// One row per Remember state; name becomes the test suffix.
struct LoginCase {
    const char* name;
    bool remember;
    // What the keyring holds afterwards.
    const char* inKeyring;
};

class ServerDialogLogin : public SmtpServerDlgTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ServerDialogLogin, OkStoresTheUserNameAndThePasswordOnlyWhereRememberSays)
{
    const LoginCase& row = GetParam();
    FakeHost host;
    host.server = "smtp.example.org:587";
    gHostCallback = &host;
    // An older password under the same key shows that Ticked replaces it and Unticked removes it.
    m_keyring->secrets[SecretStore::Key("smtp.example.org", "me@example.org")] = "old-Pw7";
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CSmtpServerDlg& d) {
        EXPECT_TRUE(UserName(d)->text().isEmpty());
        EXPECT_EQ(Password(d)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(Remember(d)->isChecked()) << "a keyring is there";
        ChooseSecurity(d, "STARTTLS");
        QTest::keyClicks(UserName(d), "me@example.org");
        QTest::keyClicks(Password(d), "n3w-Secret");
        if (Remember(d)->isChecked() != row.remember)
            QTest::mouseClick(Remember(d), Qt::LeftButton, {}, QPoint(5, Remember(d)->height() / 2));
        EXPECT_EQ(Remember(d)->isChecked(), row.remember);
        QTest::mouseClick(Ok(d), Qt::LeftButton);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.Security().userName, "me@example.org");
    EXPECT_EQ(dialog.Security().password, "n3w-Secret");
    // Storing goes through StoreServerSecurity; the dialog itself only hands its choices back
    // through Security.
    StoreServerSecurity(dialog.Security());
    EXPECT_EQ(StoredServerSecurity().userName, "me@example.org");
    EXPECT_EQ(StoredServerSecurity().mode, SmtpSecurity::StartTls);
    // The key uses the host without the ":587" port that host.server carries.
    const QString key = SecretStore::Key("smtp.example.org", "me@example.org");
    // Keyring changes happen asynchronously, so the test waits for the first write or removal and
    // then pumps events so any remaining work finishes.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->writes + m_keyring->removals > 0; }));
    zuptest::PumpEvents();
    // A missing key reads as an empty string, which is what the Unticked row expects.
    EXPECT_EQ(m_keyring->secrets.count(key) ? m_keyring->secrets[key] : "", row.inKeyring);
    // Either way this run has it, without asking again.
    std::optional<SecretStore::Found> found;
    QObject context;
    // Find answers through the callback, tied to context, so the test waits for found to be set.
    PasswordStore().Find(key, &context, [&](auto answer) { found = answer; });
    ASSERT_TRUE(zuptest::WaitUntil([&] { return found.has_value(); }));
    EXPECT_EQ(found->password, "n3w-Secret");
    EXPECT_EQ(found->remembered, row.remember);
    EXPECT_EQ(SettingsHolding("n3w-Secret"), QStringList()) << "never in the settings";
    // This check shows SettingsHolding really reads the settings files, so the empty result for
    // the password above means something.
    EXPECT_FALSE(SettingsHolding("me@example.org").isEmpty()) << "the search does look at the settings";
}

// The name lambda gives the suffixes Ticked and Unticked.
INSTANTIATE_TEST_SUITE_P(Remember, ServerDialogLogin,
                         ::testing::Values(LoginCase{"Ticked", true, "n3w-Secret"},
                                           LoginCase{"Unticked", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpServerDlgTest, ItShowsTheStoredLoginAndLeavesAnUntouchedPasswordAlone)
{
    FakeHost host;
    host.server = "smtp.example.org";
    gHostCallback = &host;
    SmtpSecurityOptions stored;
    // Tls is shown in the combo as "SSL/TLS".
    stored.mode = SmtpSecurity::Tls;
    stored.userName = "me";
    StoreServerSecurity(stored);
    m_keyring->secrets[SecretStore::Key("smtp.example.org", "me")] = "kept-Pw";
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CSmtpServerDlg& d) {
        EXPECT_EQ(UserName(d)->text(), "me");
        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(1001)->currentText(), "SSL/TLS");
        // The password arrives from the keyring after the dialog opens, so the test waits until
        // the field is filled.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !Password(d)->text().isEmpty(); }));
        EXPECT_EQ(Password(d)->text(), "kept-Pw");
        EXPECT_TRUE(Remember(d)->isChecked());
        // Return in the password field triggers the default OK button.
        QTest::keyClick(Password(d), Qt::Key_Return);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.Security().password, "kept-Pw");
    zuptest::PumpEvents();
    // Because the password was taken unchanged from the keyring, OK makes no keyring write and no
    // removal.
    EXPECT_EQ(m_keyring->writes + m_keyring->removals, 0) << "nothing changed, nothing written";
}

TEST_F(SmtpServerDlgTest, ALoginOverAPlainConnectionIsRefusedAndNothingIsKept)
{
    // The recorder captures message boxes instead of showing them, so the test can read their
    // text.
    zuptest::MessageBoxRecorder boxes;
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CSmtpServerDlg& d) {
        QTest::keyClicks(Edit(d), "relay.example.org");
        ChooseSecurity(d, "None");
        QTest::keyClicks(UserName(d), "me");
        QTest::keyClicks(Password(d), "plain-Pw");
        // A user name and password with security set to None make OK show a warning and keep the
        // dialog open.
        QTest::mouseClick(Ok(d), Qt::LeftButton);
        EXPECT_TRUE(d.IsModalRunning()) << "refused";
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_NE(boxes.Boxes()[0].text.find("sent only over a secure connection"), std::string::npos);
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDCANCEL);
    zuptest::PumpEvents();
    EXPECT_EQ(m_keyring->writes, 0);
    EXPECT_EQ(SettingsHolding("plain-Pw"), QStringList());
}

TEST_F(SmtpServerDlgTest, WithoutAKeyringRememberIsOffAndThePasswordStaysForThisRun)
{
    // An unreachable keyring makes the store answer that no secrets can be kept.
    m_keyring->reachable = false;
    FakeHost host;
    host.server = "smtp.example.org";
    gHostCallback = &host;
    SmtpSecurityOptions stored;
    stored.mode = SmtpSecurity::StartTls;
    stored.userName = "me";
    StoreServerSecurity(stored);
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [&](CSmtpServerDlg& d) {
        // The store learns there is no keyring from its first answer.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return !Remember(d)->isEnabled(); }));
        EXPECT_FALSE(Remember(d)->isChecked());
        QTest::keyClicks(Password(d), "memory-Pw");
        QTest::mouseClick(Ok(d), Qt::LeftButton);
    });
    ASSERT_EQ(result, IDOK);
    std::optional<SecretStore::Found> found;
    QObject context;
    PasswordStore().Find(SecretStore::Key("smtp.example.org", "me"), &context,
                         [&](auto answer) { found = answer; });
    ASSERT_TRUE(zuptest::WaitUntil([&] { return found.has_value(); }));
    EXPECT_EQ(found->password, "memory-Pw");
    EXPECT_FALSE(found->remembered);
    // The password lives only in the store's memory for this run; the keyring stays empty.
    EXPECT_TRUE(m_keyring->secrets.empty());
}

} // namespace
