/*
 * Runs OutboxSender against a scripted SMTP server over a temporary outbox. The fixture's Add
 * stores an item addressed to that server, which can be deferred or need a login. RunOnce starts
 * one run, checks that a second Start is refused, and waits up to 30 seconds for the finished
 * callback's counts. The tests then compare what reached the server with what the store still
 * holds.
 */
#include "OutboxSender.h"

#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Sender : public ::testing::Test {
protected:
    // Returns the new item's id, or an empty string if the store refused it. A non-empty user asks
    // for a login, and no password is ever supplied here.
    std::string Add(const std::string& subject, std::int64_t nextTry = 0, const std::string& user = {})
    {
        OutboxItem item;
        item.envelope = {"alice@example.com", m_server.Address(), {"bob@example.com"}, {}, {}, {}};
        item.envelope.security.userName = user;
        item.subject = subject;
        item.nextTry = nextTry;
        // The body line starts with a dot so that the test can look for dot-stuffing on the wire.
        const QByteArray text = QByteArray::fromStdString("Subject: " + subject + "\r\n\r\n.dot\r\n");
        std::string error;
        auto added = m_store.Add(
            item, [&](QIODevice& out) { return out.write(text) == text.size(); }, &error);
        EXPECT_TRUE(added) << error;
        if (added && nextTry != 0) {
            // Add starts every item at once; this one failed before.
            added->nextTry = nextTry;
            // added is a local value, because auto drops the reference, so the new time reaches
            // the store only through Save.
            m_store.Save(*added);
        }
        return added ? added->id : std::string();
    }
    OutboxSender::RunResult RunOnce(OutboxSender::Scope scope)
    {
        OutboxSender sender(m_store);
        std::optional<OutboxSender::RunResult> result;
        sender.SetFinished([&](const OutboxSender::RunResult& finished) { result = finished; });
        EXPECT_TRUE(sender.Start(scope));
        EXPECT_FALSE(sender.Start(scope)) << "one run at a time";
        EXPECT_TRUE(zuptest::WaitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
        // If the wait timed out, the -1 counts make the later count checks fail instead of reading
        // an empty optional.
        return result.value_or(OutboxSender::RunResult{-1, -1});
    }

    QTemporaryDir m_dir;
    // Members are built in declaration order, so the temporary folder exists before the store is
    // given its path.
    OutboxStore m_store{m_dir.filePath("outbox")};
    zuptest::ScriptedSmtpServer m_server;
};

TEST_F(Sender, DeliversWhatIsDueOneAfterAnotherAndLeavesTheRest)
{
    const std::string first = Add("First");
    const std::string later = Add("Later", QDateTime::currentSecsSinceEpoch() + 3600);
    const std::string held = Add("Held");
    const std::string second = Add("Second");
    const std::string login = Add("Login", 0, "alice");
    // Another process is sending this one.
    const auto lock = OutboxStore(m_store.Folder()).TryLock(held);
    ASSERT_NE(lock, nullptr);
    // Each item is a delivery of its own, ended with QUIT: the next one connects again.
    m_server.ReplyToDelivery(1);
    m_server.ReplyToDelivery(1);

    const OutboxSender::RunResult result = RunOnce(OutboxSender::Scope::Due);
    EXPECT_EQ(result.delivered, 2);
    // left counts only items within the run's scope, so Later, which is not yet due, is not among
    // the two.
    EXPECT_EQ(result.left, 2) << "the held item and the one that needs a password";
    const std::string& wire = m_server.Received();
    EXPECT_LT(wire.find("Subject: First"), wire.find("Subject: Second"));
    // The body's leading dot is doubled on the wire, then a lone dot ends the data and QUIT
    // follows.
    EXPECT_NE(wire.find("\r\n..dot\r\n.\r\nQUIT\r\n"), std::string::npos);
    EXPECT_EQ(m_server.Connections(), 2);
    EXPECT_EQ(wire.find("Subject: Later"), std::string::npos);
    EXPECT_EQ(wire.find("Subject: Held"), std::string::npos);
    EXPECT_EQ(wire.find("Subject: Login"), std::string::npos);
    EXPECT_FALSE(m_store.Find(first));
    EXPECT_FALSE(m_store.Find(second));
    EXPECT_TRUE(m_store.Find(later));
    EXPECT_TRUE(m_store.Find(held));
    EXPECT_EQ(m_store.Find(login)->lastError, "needs the password of alice");
}

TEST_F(Sender, AFlushTakesEveryQueuedItemAndRecordsAFailure)
{
    // AllQueued takes even an item that is still an hour away from its next try.
    Add("Later", QDateTime::currentSecsSinceEpoch() + 3600);
    // The server greets the sender, then answers 451, so the run ends with no delivery and one
    // recorded attempt that names the code.
    m_server.Reply("250 hi\r\n");
    m_server.Reply("451 4.3.0 Try again later\r\n");
    const OutboxSender::RunResult result = RunOnce(OutboxSender::Scope::AllQueued);
    EXPECT_EQ(result.delivered, 0);
    EXPECT_EQ(result.left, 1);
    const std::vector<OutboxItem> items = m_store.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, OutboxState::Queued);
    EXPECT_EQ(items[0].attempts, 1);
    EXPECT_EQ(items[0].lastError, "server replied 451");
}

} // namespace
