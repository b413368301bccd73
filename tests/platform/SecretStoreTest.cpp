// The password store: keyring and memory through a fake keyring, and once against a real secret
// service (gnome-keyring on a private session bus) where one starts without a desktop.

#include "SecretStore.h"

#include "FakeSecretBackend.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using zuptest::FakeKeyring;

class SecretStoreTest : public ::testing::Test {
protected:
    // The store's answer for key, waited for.
    std::optional<SecretStore::Found> Find(const QString& key)
    {
        bool answered = false;
        std::optional<SecretStore::Found> result;
        m_store->Find(key, &m_context, [&](std::optional<SecretStore::Found> found) {
            EXPECT_FALSE(answered) << "answered twice";
            answered = true;
            result = std::move(found);
        });
        EXPECT_FALSE(answered) << "answered from inside the call";
        EXPECT_TRUE(zuptest::WaitUntil([&] { return answered; }));
        return result;
    }

    const std::shared_ptr<FakeKeyring> m_keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<SecretStore> m_store = zuptest::MakeFakeStore(m_keyring);
    QObject m_context;
    const QString m_key = SecretStore::Key("smtp.example.org", "me");
};

TEST(SecretStoreKey, OneAccountWhateverThePortOrCase)
{
    const QString key = SecretStore::Key("smtp.example.org", "me@example.org");
    EXPECT_EQ(key, "smtp.example.org/me@example.org");
    EXPECT_EQ(SecretStore::Key("SMTP.Example.org:587", "me@example.org"), key);
    EXPECT_EQ(SecretStore::Key(" smtp.example.org:465 ", "me@example.org"), key);
    EXPECT_NE(SecretStore::Key("smtp.example.org", "Me@example.org"), key) << "the user name keeps its case";
    EXPECT_NE(SecretStore::Key("smtp.example.net", "me@example.org"), key);
    EXPECT_EQ(SecretStore::Key("[::1]:25", "me"), "[::1]/me");
    EXPECT_EQ(SecretStore::Key("::1", "me"), "::1/me") << "a bare IPv6 address has no port";
}

TEST_F(SecretStoreTest, ARememberedPasswordIsInTheKeyringAndOutlivesTheRun)
{
    m_store->Keep(m_key, "s3cret", true);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.count(m_key) == 1; }));
    EXPECT_EQ(m_keyring->secrets[m_key], "s3cret");
    // The next run has only the keyring.
    m_store = zuptest::MakeFakeStore(m_keyring);
    const auto found = Find(m_key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "s3cret");
    EXPECT_TRUE(found->remembered);
    EXPECT_EQ(m_keyring->reads, 1);
    // Known now: no second trip to the keyring.
    EXPECT_TRUE(Find(m_key));
    EXPECT_EQ(m_keyring->reads, 1);
}

TEST_F(SecretStoreTest, APasswordNotRememberedLeavesTheKeyringAndLivesOnlyThisRun)
{
    m_keyring->secrets[m_key] = "old";
    m_store->Keep(m_key, "fresh", false);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return m_keyring->secrets.empty(); })) << "removed from the keyring";
    const auto found = Find(m_key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "fresh");
    EXPECT_FALSE(found->remembered);
    m_store = zuptest::MakeFakeStore(m_keyring);
    EXPECT_FALSE(Find(m_key)) << "gone with the run";
}

TEST_F(SecretStoreTest, ForgetRemovesItFromMemoryAndKeyring)
{
    m_store->Keep(m_key, "s3cret", true);
    m_store->Forget(m_key);
    EXPECT_FALSE(Find(m_key));
    EXPECT_TRUE(m_keyring->secrets.empty());
    EXPECT_TRUE(m_store->KeyringReachable());
}

TEST_F(SecretStoreTest, WithoutAKeyringThePasswordIsAskedOnceAndKeptInMemory)
{
    m_keyring->reachable = false;
    // Nothing found: the caller asks the user, once.
    EXPECT_FALSE(Find(m_key));
    EXPECT_FALSE(m_store->KeyringReachable());
    m_store->Keep(m_key, "typed", true);
    for (int send = 0; send < 3; ++send) {
        const auto found = Find(m_key);
        ASSERT_TRUE(found) << "asked again on send " << send;
        EXPECT_EQ(found->password, "typed");
        EXPECT_FALSE(found->remembered) << "there was no keyring to remember it in";
    }
    EXPECT_EQ(m_keyring->reads, 1);
    EXPECT_TRUE(m_keyring->secrets.empty());
}

TEST_F(SecretStoreTest, AnAnswerForAContextThatIsGoneIsDropped)
{
    m_keyring->secrets[m_key] = "s3cret";
    int answers = 0;
    {
        QObject shortLived;
        m_store->Find(m_key, &shortLived, [&](auto) { ++answers; });
    }
    m_store->Find(m_key, &m_context, [&](auto) { ++answers; });
    ASSERT_TRUE(zuptest::WaitUntil([&] { return answers > 0; }));
    zuptest::PumpEvents();
    EXPECT_EQ(answers, 1);
}

TEST_F(SecretStoreTest, AnAnswerAfterTheStoreIsGoneReachesNoStore)
{
    m_keyring->secrets[m_key] = "s3cret";
    bool answered = false;
    m_store->Find(m_key, &m_context, [&](auto found) {
        answered = true;
        EXPECT_TRUE(found);
    });
    m_store.reset();
    EXPECT_TRUE(zuptest::WaitUntil([&] { return answered; }));
}

// The real keyring: QtKeychain's backend against gnome-keyring on a private session bus.
class RealKeyring : public ::testing::Test {
protected:
    // Runs the shell text inside a session bus of its own, with $PROBE the probe.
    QProcess& Run(const QString& script, const QByteArray& input = {})
    {
        m_process.setProcessEnvironment(m_environment);
        m_process.start("dbus-run-session", {"--", "sh", "-c", script});
        m_process.write(input);
        m_process.closeWriteChannel();
        EXPECT_TRUE(m_process.waitForFinished(60000));
        return m_process;
    }

    void SetUp() override
    {
        for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(m_home.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        // The keyring's files in a folder of the test's own.
        m_environment.insert("HOME", m_home.path());
        m_environment.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        m_environment.insert("XDG_RUNTIME_DIR", m_home.path());
        m_environment.insert("PROBE", KEYRING_PROBE);
        m_environment.remove("DISPLAY");
        m_environment.remove("WAYLAND_DISPLAY");
        // A throwaway password makes the login keyring without a prompt (an empty one asks).
        QProcess& started =
            Run("printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                "secret-tool store --label=probe service probe key probe </dev/null && echo started");
        if (!started.readAllStandardOutput().contains("started"))
            GTEST_SKIP() << "gnome-keyring does not start here without a desktop: "
                         << m_process.readAllStandardError().toStdString();
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

TEST_F(RealKeyring, APasswordIsStoredReadAndRemovedThroughTheSecretService)
{
    // Each probe is a process of its own: only the keyring carries the password between them.
    const std::string output = Run(R"(
        printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3
        "$PROBE" write smtp.example.org/me
        "$PROBE" read smtp.example.org/me
        secret-tool lookup server ZUPEmail-test user smtp.example.org/me; echo
        "$PROBE" remove smtp.example.org/me
        "$PROBE" read smtp.example.org/me
        )",
                                   "s3cret-Qz\n")
                                   .readAllStandardOutput()
                                   .toStdString();
    EXPECT_EQ(output, "done\nfound s3cret-Qz remembered\ns3cret-Qz\ndone\nnot found\n")
        << m_process.readAllStandardError().toStdString();
    // Written encrypted, never as text, and nowhere else in the test's home.
    QProcess grep;
    grep.start("grep", {"-rl", "s3cret-Qz", m_home.path()});
    ASSERT_TRUE(grep.waitForFinished());
    EXPECT_EQ(grep.readAllStandardOutput(), "");
}

TEST(NoKeyring, WithoutASessionBusTheStoreSaysSoAndKeepsNothing)
{
    // The test main points the session bus at a path where none listens.
    QProcess probe;
    probe.start(KEYRING_PROBE, {"read", "smtp.example.org/me"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.readAllStandardOutput(), "no keyring\n") << probe.readAllStandardError().toStdString();
    probe.start(KEYRING_PROBE, {"write", "smtp.example.org/me"});
    probe.write("s3cret\n");
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(60000));
    // QtKeychain reports a failed connection rather than a missing keyring.
    EXPECT_EQ(probe.readAllStandardOutput(), "failed\n") << "no plain-text fallback";
    EXPECT_EQ(
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList())
        << "nothing written beside the settings";
}

} // namespace
