/*
 * Tests OutboxStore. The store keeps each item in one folder as an envelope file named by its id
 * with a .json ending, beside its message text and an optional saved window. The tests add items
 * through writer callbacks and read them back with Find and Items. They also check the final-dot
 * marker, removal, per-item locks and the saved window. Several tests pass ids containing ".." to
 * check that every operation stays inside the folder.
 */
#include "OutboxStore.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills every envelope field, including a password and a subject with a tab and non-ASCII letters,
// so the round trip exercises each one.
OutboxItem Sample()
{
    OutboxItem item;
    item.envelope.senderAddress = "alice@example.com";
    item.envelope.serverName = "smtp.example.com:465";
    item.envelope.to = {"bob@example.com", "carol@example.com"};
    item.envelope.cc = {"dan@example.com"};
    item.envelope.bcc = {"eve@example.com"};
    item.envelope.security.mode = SmtpSecurity::Tls;
    item.envelope.security.caFile = "/etc/ca.pem";
    item.envelope.security.trustedFingerprint = "ab:cd";
    item.envelope.security.userName = "alice";
    item.envelope.security.password = "never stored";
    item.subject = "Grüße\tand more";
    item.messageId = "<1.2@example.com>";
    return item;
}

// Wraps fixed bytes as a MessageWriter that succeeds only when every byte was written.
OutboxStore::MessageWriter Writes(const QByteArray& text)
{
    return [text](QIODevice& out) { return out.write(text) == text.size(); };
}

class Store : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    OutboxStore m_store{m_dir.filePath("outbox")};
};

TEST_F(Store, AnItemReadsBackAsWrittenWithoutItsPassword)
{
    std::string error;
    const std::optional<OutboxItem> added =
        m_store.Add(Sample(), Writes("To: <bob@example.com>\r\n\r\nHi\r\n"), &error);
    ASSERT_TRUE(added) << error;
    const std::optional<OutboxItem> found = m_store.Find(added->id);
    ASSERT_TRUE(found);
    OutboxItem expected = Sample();
    // The expected item has no password, because the store must not keep one in what it writes.
    expected.envelope.security.password.clear();
    EXPECT_EQ(found->envelope.senderAddress, expected.envelope.senderAddress);
    EXPECT_EQ(found->envelope.serverName, expected.envelope.serverName);
    EXPECT_EQ(found->envelope.to, expected.envelope.to);
    EXPECT_EQ(found->envelope.cc, expected.envelope.cc);
    EXPECT_EQ(found->envelope.bcc, expected.envelope.bcc);
    EXPECT_EQ(found->envelope.security, expected.envelope.security);
    EXPECT_EQ(found->subject, expected.subject);
    EXPECT_EQ(found->messageId, expected.messageId);
    // 29 is the length of the message text above: 23 bytes for the To line with its CRLF, 2 for
    // the blank line, and 4 for the last line with its CRLF.
    EXPECT_EQ(found->size, 29u);
    EXPECT_EQ(found->state, OutboxState::Queued);
    // RecipientsText joins To, Cc and Bcc in that order, separated by a comma and a space.
    EXPECT_EQ(found->RecipientsText(),
              "bob@example.com, carol@example.com, dan@example.com, eve@example.com");
    QFile message(QString::fromStdString(m_store.MessagePath(added->id)));
    ASSERT_TRUE(message.open(QIODevice::ReadOnly));
    EXPECT_EQ(message.readAll(), "To: <bob@example.com>\r\n\r\nHi\r\n");
}

TEST_F(Store, AWriterThatFailsLeavesNothingBehind)
{
    std::string error;
    // The writer does put bytes into the file before failing, so the later checks show that a
    // partly written file is removed.
    const auto failing = [](QIODevice& out) { return out.write("To: half") > 0 && false; };
    EXPECT_FALSE(m_store.Add(Sample(), failing, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(m_store.Items().empty());
    // QDir::Hidden makes dot files count too, so no hidden leftover may remain either.
    EXPECT_TRUE(QDir(m_store.Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Store, ItemsAreOldestFirstAndWhatIsNotAnItemIsLeftOut)
{
    std::string error;
    const auto first = m_store.Add(Sample(), Writes("one"), &error);
    const auto second = m_store.Add(Sample(), Writes("two"), &error);
    ASSERT_TRUE(first && second);
    // An envelope that is not ours, one without its message, a name that is no id.
    QFile broken(m_store.Folder() + "/20260101-000000000-00000001.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    broken.close();
    ASSERT_TRUE(QFile::copy(m_store.Folder() + "/" + QString::fromStdString(first->id) + ".json",
                            m_store.Folder() + "/20260101-000000000-00000002.json"));
    ASSERT_TRUE(QFile::copy(m_store.Folder() + "/" + QString::fromStdString(first->id) + ".json",
                            m_store.Folder() + "/..evil.json"));
    const std::vector<OutboxItem> items = m_store.Items();
    // Only the two genuine items are listed, the earlier Add first, despite the three extra files.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, first->id);
    EXPECT_EQ(items[1].id, second->id);
    // Find and Remove refuse ids that climb out of the folder, even a path that leads back into
    // the same folder.
    EXPECT_FALSE(m_store.Find("../outbox/" + first->id));
    EXPECT_FALSE(m_store.Remove("../" + first->id));
}

TEST_F(Store, TheFinalDotMarkerMakesAnItemUncertainUntilAnOutcomeIsRecorded)
{
    std::string error;
    const auto item = m_store.Add(Sample(), Writes("text"), &error);
    ASSERT_TRUE(item);
    // Marking the final dot makes Find report the item as Uncertain, and clearing the mark returns
    // it to Queued.
    ASSERT_TRUE(m_store.MarkFinalDot(item->id));
    EXPECT_EQ(m_store.Find(item->id)->state, OutboxState::Uncertain);
    m_store.ClearFinalDot(item->id);
    EXPECT_EQ(m_store.Find(item->id)->state, OutboxState::Queued);
    EXPECT_TRUE(m_store.Remove(item->id));
    EXPECT_FALSE(m_store.Find(item->id));
    // A second Remove of the same id returns false.
    EXPECT_FALSE(m_store.Remove(item->id));
}

TEST_F(Store, OneHolderOfAnItemsLockAtATimeInThisProcessToo)
{
    std::string error;
    const auto item = m_store.Add(Sample(), Writes("text"), &error);
    ASSERT_TRUE(item);
    // The lock lasts as long as the returned handle lives; reset releases it.
    auto held = m_store.TryLock(item->id);
    ASSERT_NE(held, nullptr);
    // A second store object in the same process is refused while the first handle is held.
    EXPECT_EQ(OutboxStore(m_store.Folder()).TryLock(item->id), nullptr);
    held.reset();
    EXPECT_NE(m_store.TryLock(item->id), nullptr);
    EXPECT_EQ(m_store.TryLock("../outside"), nullptr) << "an id names a file in the folder only";
    // The rejected id must not even create a lock file outside the folder.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("outside.lock")));
}

TEST_F(Store, TheWindowAMessageCameFromIsKeptWithItAndGoesWithIt)
{
    std::string error;
    // The explicit length of 32 keeps the bytes after the embedded NUL, so the window round trip
    // covers binary data.
    const QByteArray window("{\"body\": \"as typed\"}\0and binary", 32);
    const auto fromWindow = m_store.Add(Sample(), Writes("text"), &error, nullptr, window);
    const auto fromScript = m_store.Add(Sample(), Writes("text"), &error);
    ASSERT_TRUE(fromWindow && fromScript) << error;
    EXPECT_EQ(m_store.Window(fromWindow->id), window);
    // Only the item added with window bytes has a window to read back; the other gives an empty
    // result.
    EXPECT_FALSE(m_store.Window(fromScript->id));
    // The .window file may grant no read permission to group or others.
    EXPECT_EQ(
        QFile(m_store.Folder() + "/" + QString::fromStdString(fromWindow->id) + ".window").permissions() &
            (QFile::ReadGroup | QFile::ReadOther),
        0)
        << "the user's words are the user's alone";
    EXPECT_TRUE(m_store.Remove(fromWindow->id));
    EXPECT_FALSE(m_store.Window(fromWindow->id));
    // A path that climbs out of the folder gives no window, just as Find refuses one.
    EXPECT_FALSE(m_store.Window("../../etc/passwd"));
}

} // namespace
