// The host's "My details" login rows: the mode and user name where the plug-in reads them, the
// password in the keyring entry the plug-in's server dialog uses, never in the settings.

#include "BCRegistryKey.h"
#include "FakeSecretBackend.h"
#include "HostBridge.h"
#include "HostWindow.h"
#include "PluginLoader.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using zuptest::FakeKeyring;

// Every file below the settings folder that holds the text.
QStringList SettingsHolding(const QByteArray& text)
{
    QStringList holding;
    // Searches the folder that holds BCRegistryKey's storage file, hidden files and subfolders
    // included; files that cannot be opened are passed over.
    const QString folder = QFileInfo(QString::fromStdString(BCRegistryKey::StorageFile())).absolutePath();
    for (QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            holding << file.fileName();
    }
    return holding;
}

// What the plug-in reads beside the server name.
std::string PluginReads(const char* value)
{
    BCRegistryKey key;
    std::string text;
    // Reads from the "Mail Server Security" key under the host's base key, at most 1024
    // characters; an unopened key or a missing value yields an empty string.
    if (key.Open(HKEY_CURRENT_USER, HostSettings::BaseRegistryKey(), "Mail Server Security"))
        key.ReadString(value, text, 1024);
    return text;
}

class HostLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dataHome.isValid());
        // Each test gets a fresh data folder, and clearing the settings store means no security
        // mode or user name is left from an earlier test.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        QSettings storage(QString::fromStdString(BCRegistryKey::StorageFile()), QSettings::IniFormat);
        storage.clear();
        storage.sync();
        // The host part "smtp.example.org" is the one Key() builds the keyring entry from.
        HostSettings().SetMailServer("smtp.example.org:587");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    std::unique_ptr<HostWindow> Open()
    {
        // The fake backend shares m_keyring, so the test reads the stored secrets and write count
        // after the window has gone, and a second window sees what the first stored.
        auto window = std::make_unique<HostWindow>(m_plugin, m_bridge, nullptr,
                                                   std::make_unique<zuptest::FakeSecretBackend>(m_keyring));
        m_security = window->findChild<QComboBox*>("security");
        m_user = window->findChild<QLineEdit*>("userName");
        m_password = window->findChild<QLineEdit*>("password");
        m_remember = window->findChild<QCheckBox*>("rememberPassword");
        m_note = window->findChild<QLabel*>("loginNote");
        // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions returning
        // void.
        EXPECT_TRUE(m_security && m_user && m_password && m_remember && m_note);
        return window;
    }
    // Types into the field and leaves it, as Tab does.
    static void Enter(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
        // keyClicks alone does not finish editing, so editingFinished is raised by hand as leaving
        // the field would.
        emit field->editingFinished();
    }
    // The keyring entry is keyed by the server host without its port and the user name.
    QString Key() const { return SecretStore::Key("smtp.example.org", "me@example.org"); }

    QTemporaryDir m_dataHome;
    PluginLoader m_plugin;
    HostBridge m_bridge;
    const std::shared_ptr<FakeKeyring> m_keyring = std::make_shared<FakeKeyring>();
    QComboBox* m_security = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_note = nullptr;
};

TEST_F(HostLogin, TheLoginIsKeptWhereThePlugInFindsItAndThePasswordOnlyInTheKeyring)
{
    {
        // The window is destroyed at the end of this block, before the plug-in's settings are read
        // below.
        const auto window = Open();
        EXPECT_EQ(m_security->currentText(), "None") << "nothing stored: the plain server of old";
        EXPECT_EQ(m_password->echoMode(), QLineEdit::Password);
        m_security->setCurrentText("STARTTLS");
        Enter(m_user, "me@example.org");
        Enter(m_password, "h0st-Secret");
        // The keyring is written only after events are processed, so the test polls instead of
        // checking at once.
        ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.count(Key()) == 1; }));
        EXPECT_EQ(m_keyring->secrets[Key()], "h0st-Secret");
        EXPECT_TRUE(m_note->isHidden());
    }
    EXPECT_EQ(PluginReads("Security"), "STARTTLS");
    EXPECT_EQ(PluginReads("User Name"), "me@example.org");
    // The password must appear in no settings file, hidden ones included.
    EXPECT_EQ(SettingsHolding("h0st-Secret"), QStringList());

    // The next start shows it from the keyring; unticking Remember takes it out.
    const auto window = Open();
    EXPECT_EQ(m_user->text(), "me@example.org");
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_password->text() == "h0st-Secret"; }));
    EXPECT_TRUE(m_remember->isChecked());
    // Taking the entry out must not count as a keyring write, so the count is saved first.
    const int writes = m_keyring->writes;
    m_remember->click();
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.empty(); }));
    EXPECT_EQ(m_keyring->writes, writes);
    EXPECT_FALSE(m_note->isHidden());
    // The note must now tell the user the password is asked for again.
    EXPECT_TRUE(m_note->text().contains("asks for it once")) << m_note->text().toStdString();
}

TEST_F(HostLogin, APasswordForAPlainServerIsRefusedAndNeverKept)
{
    const auto window = Open();
    Enter(m_user, "me@example.org");
    Enter(m_password, "plain-Secret");
    // Lets pending work run, so a zero write count means the password really was held back.
    zuptest::PumpEvents();
    EXPECT_FALSE(m_note->isHidden());
    EXPECT_TRUE(m_note->text().contains("only over SSL/TLS or STARTTLS")) << m_note->text().toStdString();
    EXPECT_EQ(m_keyring->writes, 0);
    // Choosing a secure mode keeps it.
    m_security->setCurrentText("SSL/TLS");
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.count(Key()) == 1; }));
    EXPECT_TRUE(m_note->isHidden());
    EXPECT_EQ(SettingsHolding("plain-Secret"), QStringList());
}

TEST_F(HostLogin, ARenamedUserTakesThePasswordAlongAndLeavesNothingBehind)
{
    const auto window = Open();
    m_security->setCurrentText("SSL/TLS");
    Enter(m_user, "old@example.org");
    Enter(m_password, "m0ving-Secret");
    // The entry is stored under the old user first; after the rename the size of one shows the old
    // entry has gone.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.size() == 1; }));
    Enter(m_user, "me@example.org");
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.count(Key()) == 1; }));
    zuptest::PumpEvents();
    EXPECT_EQ(m_keyring->secrets.size(), 1u) << "the old login's entry is gone";
    EXPECT_EQ(m_keyring->secrets[Key()], "m0ving-Secret");
}

} // namespace
