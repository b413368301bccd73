#include "CMailSession.h"
#include "CMailSocketsWindow.h"
#include "MailMessages.h"
#include "MimeParser.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

// What the socket puts on the wire after DATA's 354, from the job as the socket reads it.
std::string WireText(const MessageJob& job)
{
    std::string text;
    for (const PartBuffer& part : job.Parts())
        text += part.Text();
    return text;
}

class MailSession : public ::testing::Test {
protected:
    MailSession()
    {
        if (const char* old = std::getenv("TZ"))
            m_oldZone = old;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        m_session.SetClock([] { return std::time_t{1796371507}; }); // 2026-12-04 08:05:07 UTC
        m_session.SetFromText("Alice <alice@example.com>");
    }
    ~MailSession() override
    {
        if (m_oldZone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_oldZone.c_str(), 1);
        tzset();
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    MessageJob& Send(const std::string& to, const std::string& cc, const std::string& subject,
                     const std::string& body)
    {
        EXPECT_EQ(m_session.ComposeAndSend(to, cc, "", subject, body), 1);
        return *m_session.CurrentJob();
    }

    std::string m_oldZone;
    QTemporaryDir m_dir;
    zuptest::MessageBoxRecorder m_boxes;
    CMailSession m_session{nullptr};
};

TEST_F(MailSession, WorkedExampleByteForByte)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    EXPECT_TRUE(m_session.IsMultipart());
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    EXPECT_EQ(WireText(job), "To: <bob@example.com>\r\n"
                             "Cc: \r\n"
                             "Subject: Hi\r\n"
                             "From: Alice <alice@example.com>\r\n"
                             "Date: Fri, 4 Dec 2026 09:05:07 +0100\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed;\r\n"
                             "\tboundary=\"EndOfContentPart\"\r\n"
                             "\r\n"
                             "\r\n"
                             "If you can see this you don't have mime Client\r\n"
                             "--EndOfContentPart\r\n"
                             "Content-Type: text/plain;\r\n"
                             "\tcharset=\"iso-8859-1\"\r\n"
                             "Content-Transfer-Encoding: 7bit\r\n"
                             "\r\n"
                             "Hello\r\n"
                             "\r\n"
                             "--EndOfContentPart\r\n"
                             "Content-Type: application/octet-stream;\r\n"
                             "\tname=\"a.txt\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment;\r\n"
                             "\tfilename=\"a.txt\"\r\n"
                             "\r\n"
                             "YWJj\r\n"
                             "\r\n"
                             "\r\n"
                             "--EndOfContentPart--");
    ASSERT_EQ(job.Parts().size(), 5u);
    EXPECT_EQ(job.Parts()[2].Text(), "YWJj\r\n");
    EXPECT_EQ(job.Parts()[4].Text(), "--");
}

TEST_F(MailSession, WithoutAttachmentOnePieceAndNoBoundary)
{
    MessageJob& job = Send("bob@example.com", "carol@example.com; dan@example.com", "Hi", "Hello\r\n");
    EXPECT_FALSE(m_session.IsMultipart());
    ASSERT_EQ(job.Parts().size(), 1u);
    const std::string text = WireText(job);
    EXPECT_EQ(text.find("EndOfContentPart"), std::string::npos);
    EXPECT_EQ(text.find("multipart"), std::string::npos);
    EXPECT_TRUE(text.starts_with("To: <bob@example.com>\r\nCc: <carol@example.com>, <dan@example.com>\r\n"));
    EXPECT_TRUE(
        text.ends_with("MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\nHello\r\n"))
        << text;
    EXPECT_EQ(m_session.GetHeaderText().find("To: <bob@example.com>\r\n"), 0u);
    EXPECT_TRUE(text.starts_with(m_session.GetHeaderText()));
}

TEST_F(MailSession, TwoAttachmentsGiveOnePlusThreePlusThreePlusOnePieces)
{
    m_session.AddAttachment(Write("one.bin", "first"));
    m_session.AddAttachment(Write("two.bin", "second"));
    EXPECT_EQ(m_session.PendingParts().size(), 6u);
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    ASSERT_EQ(job.Parts().size(), 8u);
    EXPECT_NE(job.Parts()[1].Text().find("name=\"one.bin\""), std::string::npos);
    EXPECT_EQ(job.Parts()[2].Text(), "Zmlyc3Q=\r\n");
    EXPECT_NE(job.Parts()[4].Text().find("name=\"two.bin\""), std::string::npos);
    EXPECT_EQ(job.Parts()[5].Text(), "c2Vjb25k\r\n");
    EXPECT_EQ(job.Parts()[7].Text(), "--");
}

TEST_F(MailSession, UnreadableFileAddsNothingTellsTheUserAndTheSendGoesOn)
{
    m_session.AddAttachment(m_dir.filePath("missing.txt").toStdString());
    EXPECT_FALSE(m_session.IsMultipart());
    EXPECT_TRUE(m_session.PendingParts().empty());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Can't open File");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Error");
    m_session.AddAttachment(Write("b.txt", "b"));
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    EXPECT_EQ(job.Parts().size(), 5u);
}

TEST_F(MailSession, ANewSendStartsFromEmptyListsAndParts)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    MessageJob& first = Send("bob@example.com", "carol@example.com", "Hi", "Hello");
    MessageJob* const firstJob = &first;
    // The first delivery failed; the user empties Cc and sends again without attachments.
    MessageJob& second = Send("dan@example.com", "", "Again", "Hello");
    EXPECT_NE(&second, firstJob);
    EXPECT_EQ(m_session.ToList(), RecipientList{"dan@example.com"});
    EXPECT_TRUE(m_session.CcList().empty());
    EXPECT_FALSE(m_session.IsMultipart());
    ASSERT_EQ(second.Parts().size(), 1u);
    EXPECT_EQ(second.Parts()[0].Text().find("EndOfContentPart"), std::string::npos);
    EXPECT_EQ(firstJob->Parts().size(), 5u) << "not ended yet: still the first job's own";
}

TEST_F(MailSession, EndedJobsAreFreedByTheNextSend)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    MessageJob& failed = Send("bob@example.com", "", "Hi", "Hello");
    failed.Fail(554);
    EXPECT_EQ(failed.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_TRUE(failed.Parts().empty()) << "a failed job's text goes at once";
    const LPARAM failedValue = reinterpret_cast<LPARAM>(&failed);
    EXPECT_EQ(m_session.FindJob(failedValue), &failed);
    MessageJob& pending = Send("carol@example.com", "", "Again", "Hello");
    EXPECT_EQ(m_session.JobCount(), 1u) << "the failed job is gone";
    // A job still under way is kept when another Send comes.
    Send("dan@example.com", "", "Third", "Hello");
    EXPECT_EQ(m_session.JobCount(), 2u);
    EXPECT_EQ(m_session.FindJob(reinterpret_cast<LPARAM>(&pending)), &pending);
}

TEST_F(MailSession, AttachmentsOfAStoppedSendCanBeDiscarded)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    // The send action stopped (no server name, no sender) and starts over.
    m_session.DiscardAttachments();
    EXPECT_FALSE(m_session.IsMultipart());
    m_session.AddAttachment(Write("b.txt", "b"));
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    ASSERT_EQ(job.Parts().size(), 5u);
    EXPECT_NE(job.Parts()[1].Text().find("name=\"b.txt\""), std::string::npos);
}

TEST_F(MailSession, BodyLinesAndHeaderTextsAreMadeSafe)
{
    MessageJob& job = Send("bob@example.com", "", "Hi\r\nBcc: eve@example.com", ".\n.x\rend");
    const std::string text = WireText(job);
    EXPECT_NE(text.find("Subject: Hi  Bcc: eve@example.com\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n\r\n..\r\n..x\r\nend")) << text;
}

TEST_F(MailSession, RequestGoesToTheHiddenSocketsWindowWhichAnswersTheOwner)
{
    zuptest::MessageRecorder owner(WM_MAIL_STATUS);
    CMailSession session(owner.GetSafeHwnd());
    auto* window = dynamic_cast<CMailSocketsWindow*>(CWnd::FromHandle(session.GetSocketsWindowHandle()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowText(), "Sockets Window");
    // No server name: the delivery fails at once, with the job, and no look-up starts.
    session.ComposeAndSend("bob@example.com", "", "", "Hi", "Hello");
    // Posted, not sent: nothing happens before the event loop runs.
    EXPECT_EQ(window->Socket(), nullptr);
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !owner.Messages().empty(); }));
    zuptest::PumpEvents();
    ASSERT_EQ(owner.Messages().size(), 1u);
    EXPECT_EQ(owner.Messages()[0].wParam, MAIL_STATUS_FAILED);
    EXPECT_EQ(owner.Messages()[0].lParam, reinterpret_cast<LPARAM>(session.CurrentJob()));
}

TEST_F(MailSession, AJobKeepsItsOwnCopiesWhateverChangesAfterwards)
{
    CMailSession other(nullptr);
    m_session.SetSenderAddress("first@example.com");
    m_session.SetMailServerName("first.example.com");
    other.SetSenderAddress("second@example.com");
    other.SetMailServerName("second.example.com:587");
    MessageJob& job = Send("bob@example.com; carol@example.com", "dan@example.com", "Hi", "Hello");
    // The next Send refills the session's lists; the window may change sender and server.
    other.ComposeAndSend("eve@example.com", "", "frank@example.com", "Other", "Text");
    m_session.SetSenderAddress("changed@example.com");
    m_session.SetMailServerName("changed.example.com");
    Send("gina@example.com", "", "Later", "Text");

    EXPECT_EQ(job.Envelope().senderAddress, "first@example.com");
    EXPECT_EQ(job.Envelope().serverName, "first.example.com");
    EXPECT_EQ(job.Envelope().to, (RecipientList{"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(job.Envelope().cc, RecipientList{"dan@example.com"});
    EXPECT_TRUE(job.Envelope().bcc.empty());
    EXPECT_TRUE(
        WireText(job).starts_with("To: <bob@example.com>, <carol@example.com>\r\nCc: <dan@example.com>\r\n"
                                  "Subject: Hi\r\n"));
    const MessageJob& otherJob = *other.CurrentJob();
    EXPECT_EQ(otherJob.Envelope().senderAddress, "second@example.com");
    EXPECT_EQ(otherJob.Envelope().serverName, "second.example.com:587");
    EXPECT_EQ(otherJob.Envelope().bcc, RecipientList{"frank@example.com"});
    EXPECT_EQ(m_session.CurrentJob()->Envelope().senderAddress, "changed@example.com");
}

TEST_F(MailSession, RealMimeParserReadsEveryPartBack)
{
    std::mt19937 random(7);
    std::string binary(100003, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    const std::string oddName = "Grüße \"quoted\" \\ name.bin";
    m_session.SetFromText("Jörg Müller <joerg@example.com>");
    m_session.AddAttachment(Write("data.bin", binary));
    m_session.AddAttachment(Write(oddName, "small text\n"));
    m_session.AddAttachment(Write("empty.txt", ""));
    const std::string body = "Hallo Jörg,\r\n.\r\n.x\r\n¡Olé! ✓";
    MessageJob& job = Send("bob@example.com", "carol@example.com", "Grüße aus Köln — ✓", body);

    const QJsonObject parsed = zuptest::ParseMessage(zuptest::RemoveDotStuffing(WireText(job)));
    ASSERT_FALSE(parsed.isEmpty()) << "python email parser did not run";
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["subject"].toString(), QString::fromUtf8("Grüße aus Köln — ✓"));
    EXPECT_EQ(parsed["from"].toString(), QString::fromUtf8("Jörg Müller <joerg@example.com>"));
    EXPECT_EQ(parsed["to"].toString(), "bob@example.com");
    EXPECT_EQ(parsed["cc"].toString(), "carol@example.com");
    EXPECT_TRUE(parsed["date"].toString().endsWith("Dec 2026 09:05:07 +0100"))
        << parsed["date"].toString().toStdString();
    EXPECT_TRUE(parsed["multipart"].toBool());
    EXPECT_EQ(parsed["body_charset"].toString(), "utf-8");
    // The line end before the boundary belongs to the body part.
    EXPECT_EQ(parsed["body"].toString().toStdString(), body + "\r\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 3);
    const std::pair<QString, std::string> expected[] = {
        {"data.bin", binary}, {QString::fromStdString(oddName), "small text\n"}, {"empty.txt", ""}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject attachment = attachments[i].toObject();
        EXPECT_EQ(attachment["filename"].toString(), expected[i].first);
        EXPECT_EQ(QByteArray::fromBase64(attachment["data"].toString().toLatin1()).toStdString(),
                  expected[i].second)
            << i;
    }
}

TEST_F(MailSession, ABodyCannotForgePartsTheBoundaryMovesAside)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    const std::string body = "Before\r\n--EndOfContentPart\r\nContent-Type: application/octet-stream;\r\n"
                             "\tname=\"evil.exe\"\r\nContent-Transfer-Encoding: base64\r\n\r\nTVqQ\r\n"
                             "--EndOfContentPart_1\r\nAfter";
    MessageJob& job = Send("bob@example.com", "", "Hi", body);
    const std::string text = WireText(job);
    EXPECT_NE(text.find("\tboundary=\"EndOfContentPart_2\"\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\n--EndOfContentPart_2--")) << text;
    ASSERT_EQ(job.Parts().size(), 5u);
    EXPECT_EQ(job.Parts()[3].Text(), "\r\n\r\n--EndOfContentPart_2");

    const QJsonObject parsed = zuptest::ParseMessage(zuptest::RemoveDotStuffing(text));
    ASSERT_FALSE(parsed.isEmpty()) << "python email parser did not run";
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    EXPECT_EQ(parsed["body"].toString().toStdString(), body + "\r\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "a.txt");
}

TEST_F(MailSession, WithoutSuchALineTheClassicBoundaryStays)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "a --EndOfContentPart\r\n"));
    EXPECT_NE(text.find("\tboundary=\"EndOfContentPart\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("EndOfContentPart_"), std::string::npos) << text;
}

TEST_F(MailSession, AFromTextWithoutAnAddressGetsTheSenders)
{
    m_session.SetSenderAddress("john@example.com");
    m_session.SetFromText("Smith, John");
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "Hello"));
    EXPECT_NE(text.find("\r\nFrom: \"Smith, John\" <john@example.com>\r\n"), std::string::npos) << text;
    m_session.SetSenderAddress("");
}

} // namespace
